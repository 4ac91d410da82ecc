/*
 * Keeps the diagnosis data of one node of a network. Per outcome it holds a fault flag, a
 * documentation record, a state description, a fault label, a fault name and repair information;
 * for the node as a whole it holds a default outcome, a trouble type, a question, a display format
 * and an optional SFO record. The lists stay at one entry per outcome: NodeGetsBigger,
 * NodeGetsSmaller and NodeChangedOrderOfStates follow each change to the node's outcomes, and
 * RemakeLists and FitToOutcomes rebuild the lists from the node's definition. Copies and rebuilds
 * are made in a scratch object and then swapped in, so running short of memory leaves the held
 * data unchanged. Fault labels must be unique across all nodes, except while the network reads a
 * file.
 */
#include "network/extradefinition.h"

#include "foundation/errorstrings.h"
#include "foundation/idarray.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodedef.h"
#include "network/refusal.h"
#include "network/sfodef.h"

#include <cstring>
#include <new>
#include <utility>

namespace {

// Item `index` of a text list, null outside the list.
const char* ItemOf(const VYN_stringArray& list, int index) {
  // Negative and past-the-end indexes give null here instead of reaching Subscript.
  if (index < 0 || index >= list.NumItems()) return nullptr;
  return list.Subscript(index);
}

// Whether an item stored as given (null as "") would equal the one held.
bool SameText(const char* given, const char* held) {
  // A null given text counts as "", because SetItemOf stores null as "". A null held item never
  // matches; for example (null, "") is true and ("", null) is false.
  return held != nullptr && std::strcmp(given != nullptr ? given : "", held) == 0;
}

// Replaces item `index` of a text list (null stores ""); -2 outside the list.
int SetItemOf(VYN_stringArray& list, int index, const char* text) {
  // Bounds are checked here so that a bad index gives VYN_OUT_OF_RANGE before the list is touched.
  if (index < 0 || index >= list.NumItems()) return VYN_OUT_OF_RANGE;
  return list.SetString(index, text != nullptr ? text : "");
}

}  // namespace

// With no network, as the copy constructors and the scratch objects pass, NumberOfOutcomes gives
// 0, so the lists start empty. The ready flag records whether that first build succeeded.
VYN_extraDefinition::VYN_extraDefinition(int nodeHandle, VYN_network* net)
    : network(net),
      handle(nodeHandle),
      defaultOutcome(0),
      faultLabels(true),
      trouble(VYN_TROUBLE_AUXILIARY),
      ranked(false),
      mandatory(false),
      setAsDefault(false),
      showAs(VYN_SHOWAS_INHERIT) {
  // Lists it could not make for lack of memory leave it not ready.
  SetFlagTo(VYN_OBJECT_READY, ReCreateFromNetworkStructure() == VYN_NO_ERROR);
}

// Starts as an unbound empty object and takes over everything from the source. A failed copy
// clears the ready flag. A source that is not ready leaves this object empty and ready.
VYN_extraDefinition::VYN_extraDefinition(VYN_extraDefinition& source)
    : VYN_extraDefinition(-1, nullptr) {
  if (source.IsReady() && &source != this && CopyWhole(source) != VYN_NO_ERROR) ClearFlag(VYN_OBJECT_READY);
}

// The bool only selects the light copy: the common fields, plus one empty text entry and one blank
// documentation record per outcome. No texts or records are taken from the source.
VYN_extraDefinition::VYN_extraDefinition(VYN_extraDefinition& source, bool)
    : VYN_extraDefinition(-1, nullptr) {
  if (source.IsReady() && &source != this && CopyLight(source) != VYN_NO_ERROR) ClearFlag(VYN_OBJECT_READY);
}

VYN_extraDefinition::~VYN_extraDefinition() = default;

int VYN_extraDefinition::CopyCommon(const VYN_extraDefinition& source) {
  // The array assignment answers a status, and that status is checked before any other field is
  // taken over. A failure later in this method leaves the object partly copied, which is why Clone
  // and FastCopy run it on a scratch object.
  int res = faultStates = source.faultStates;
  if (res != VYN_NO_ERROR) return res;
  network = source.network;
  handle = source.handle;
  defaultOutcome = source.defaultOutcome;
  trouble = source.trouble;
  ranked = source.ranked;
  mandatory = source.mandatory;
  setAsDefault = source.setAsDefault;
  showAs = source.showAs;
  // The SFO record is made fresh for the new network and handle and then cloned, so it stays bound
  // to the same node as this object. A source without one leaves none.
  sfo.reset();
  if (source.sfo != nullptr) {
    sfo.reset(new (std::nothrow) VYN_sfoDefinition(network, handle));
    if (sfo == nullptr) return VYN_OUT_OF_MEMORY;
    res = sfo->Clone(*source.sfo);
    if (res != VYN_NO_ERROR) return res;
  }
  return VYN_NO_ERROR;
}

int VYN_extraDefinition::Clone(VYN_extraDefinition& source) {
  return VYN_AnswerOutOfMemory(network, "copy the diagnosis data of", handle, [&] {
    // A source that is not ready is refused, and copying onto itself changes nothing. The lambda's
    // status is what the call answers.
    if (!source.IsReady()) return VYN_OBJECT_NOT_READY;
    if (&source == this) return VYN_NO_ERROR;
    // Built aside and taken over whole, so that a failure leaves this as it was.
    VYN_extraDefinition copy(-1, nullptr);
    int res = copy.CopyWhole(source);
    // After the swap, the scratch object holds the old contents and frees them when it goes out of
    // scope.
    if (res == VYN_NO_ERROR) SwapContents(copy);
    return res;
  });
}

int VYN_extraDefinition::CopyWhole(const VYN_extraDefinition& source) {
  // Documentation records are appended to whatever documentation already holds. Clone and the copy
  // constructor call this method only on a freshly made, empty object.
  int res = CopyCommon(source);
  if (res != VYN_NO_ERROR) return res;
  try {
    for (const std::unique_ptr<VYN_documentation>& record : source.documentation) {
      // The lists' copies are not ready when they could not be made.
      std::unique_ptr<VYN_documentation> made(new (std::nothrow) VYN_documentation(*record));
      if (made == nullptr || !made->titles.IsReady() || !made->paths.IsReady()) return VYN_OUT_OF_MEMORY;
      documentation.push_back(std::move(made));
    }
    // question is a std::string whose copy may throw; the catch turns that throw into
    // VYN_OUT_OF_MEMORY.
    question = source.question;
  } catch (const std::bad_alloc&) {
    return VYN_OUT_OF_MEMORY;
  }
  // Each list assignment answers a status, and the first failure stops the copy.
  if ((res = stateDescriptions = source.stateDescriptions) != VYN_NO_ERROR) return res;
  if ((res = faultLabels = source.faultLabels) != VYN_NO_ERROR) return res;
  if ((res = faultNames = source.faultNames) != VYN_NO_ERROR) return res;
  return stateRepairInfos = source.stateRepairInfos;
}

void VYN_extraDefinition::SwapContents(VYN_extraDefinition& other) {
  // Every data field is exchanged, and the SFO record moves with its pointer. The ready flag is
  // not exchanged.
  std::swap(network, other.network);
  std::swap(handle, other.handle);
  faultStates.Swap(other.faultStates);
  std::swap(defaultOutcome, other.defaultOutcome);
  documentation.swap(other.documentation);
  stateDescriptions.Swap(other.stateDescriptions);
  faultLabels.Swap(other.faultLabels);
  faultNames.Swap(other.faultNames);
  stateRepairInfos.Swap(other.stateRepairInfos);
  question.swap(other.question);
  std::swap(trouble, other.trouble);
  std::swap(ranked, other.ranked);
  std::swap(mandatory, other.mandatory);
  std::swap(setAsDefault, other.setAsDefault);
  std::swap(showAs, other.showAs);
  sfo.swap(other.sfo);
}

// Answers Clone's status instead of a reference, so chained assignment is not possible.
int VYN_extraDefinition::operator=(VYN_extraDefinition& source) { return Clone(source); }

int VYN_extraDefinition::FastCopy(VYN_extraDefinition& source) {
  // The same as Clone except that it copies through CopyLight, so the source's per-outcome texts
  // and records are not carried over.
  return VYN_AnswerOutOfMemory(network, "copy the diagnosis data of", handle, [&] {
    if (!source.IsReady()) return VYN_OBJECT_NOT_READY;
    if (&source == this) return VYN_NO_ERROR;
    VYN_extraDefinition copy(-1, nullptr);
    int res = copy.CopyLight(source);
    if (res == VYN_NO_ERROR) SwapContents(copy);
    return res;
  });
}

int VYN_extraDefinition::CopyLight(const VYN_extraDefinition& source) {
  int res = CopyCommon(source);
  if (res != VYN_NO_ERROR) return res;
  // Empty texts rather than none, so the lists keep one entry per outcome.
  return FillEmptyTexts(Count());
}

void VYN_extraDefinition::CleanUp(int deep) {
  // A deep clean-up empties every list. In every case the SFO record is dropped and the object is
  // marked ready again.
  if (deep != 0) {
    faultStates.CleanUp();
    documentation.clear();
    stateDescriptions.CleanUp();
    faultLabels.CleanUp();
    faultNames.CleanUp();
    stateRepairInfos.CleanUp();
  }
  sfo.reset();
  CheckReadiness(0);
}

// The argument is ignored: the object is always marked ready.
void VYN_extraDefinition::CheckReadiness(int) { SetFlag(VYN_OBJECT_READY); }

void VYN_extraDefinition::SetNetworkAndHandle(VYN_network* net, int nodeHandle) {
  network = net;
  handle = nodeHandle;
  // The SFO record is rebound as well, so that it keeps pointing at the same node as this object.
  if (sfo != nullptr) sfo->SetNetworkAndHandle(net, nodeHandle);
}

int VYN_extraDefinition::SetNetwork(VYN_network* net) {
  // A null network gives VYN_OUT_OF_RANGE, and a network that is not ready gives
  // VYN_OBJECT_NOT_READY. The handle is kept.
  if (net == nullptr) return VYN_OUT_OF_RANGE;
  if (!net->IsReady()) return VYN_OBJECT_NOT_READY;
  network = net;
  if (sfo != nullptr) sfo->SetNetworkAndHandle(net, handle);
  return VYN_NO_ERROR;
}

int VYN_extraDefinition::NumberOfOutcomes() const {
  VYN_node* node = network != nullptr ? network->GetNode(handle) : nullptr;
  // Answers 0 when the object is unbound or the node or its definition is missing. Table and MAU
  // definitions also give 0, so their nodes carry no per-outcome lists. A negative count is
  // clamped to 0.
  if (node == nullptr || node->Definition() == nullptr) return 0;
  int type = node->Definition()->GetType();
  if (type == VYN_TABLE || type == VYN_MAU) return 0;
  int n = node->Definition()->GetNumberOfOutcomes();
  return n > 0 ? n : 0;
}

bool VYN_extraDefinition::ListsInStep() const {
  // True only when all six lists have exactly Count() entries. The outcome-news methods refuse to
  // act unless this holds.
  int n = Count();
  return static_cast<int>(documentation.size()) == n && stateDescriptions.NumItems() == n &&
         faultLabels.NumItems() == n && faultNames.NumItems() == n &&
         stateRepairInfos.NumItems() == n;
}

bool VYN_extraDefinition::Reading() const {
  // Nonzero reading flags mean a file is being read. The label setters then store texts as given,
  // skipping the uniqueness checks.
  return network != nullptr && network->GetReadingFlags() != 0;
}

// Per outcome

int VYN_extraDefinition::IsFaultState(int index) const {
  // Answers VYN_OUT_OF_RANGE for an index that InRange rejects, otherwise 1 or 0.
  if (!InRange(index)) return VYN_OUT_OF_RANGE;
  return faultStates.Subscript(index) != 0 ? 1 : 0;
}

int VYN_extraDefinition::RefuseIndex(int index) const { return VYN_RefuseOutcome(network, handle, index); }

int VYN_extraDefinition::RefuseCount(const char* what, int given) const {
  // Example message: "... takes one fault flag per outcome: 2 given for 3 outcomes".
  return VYN_Refuse(network, VYN_OUT_OF_RANGE,
                    VYN_NodeSubject(network, handle) + " takes one " + what + " per outcome: " + std::to_string(given) +
                        " given for " + std::to_string(Count()) + " outcomes");
}

int VYN_extraDefinition::SetFaultState(int index, int flag) {
  if (!InRange(index)) return RefuseIndex(index);
  // Any nonzero flag is stored as 1.
  faultStates.Subscript(index) = flag != 0 ? 1 : 0;
  return VYN_NO_ERROR;
}

int VYN_extraDefinition::SetFaultStates(const VYN_intArray& states) {
  int n = states.Length();
  // A count mismatch is refused before anything is written, so a refused call changes no flag.
  if (n != Count()) return RefuseCount("fault flag", n);
  for (int i = 0; i < n; i++) faultStates.Subscript(i) = states.Subscript(i) != 0 ? 1 : 0;
  return VYN_NO_ERROR;
}

int VYN_extraDefinition::SetDefaultOutcome(int outcome) {
  // The bound is checked against the node's definition, not against the lists. For example,
  // outcome 5 on a node with 3 outcomes sets the default to 0 and answers VYN_OUT_OF_RANGE with a
  // logged message.
  if (outcome < 0 || outcome >= NumberOfOutcomes()) {
    defaultOutcome = 0;
    return VYN_Refuse(network, VYN_OUT_OF_RANGE,
                      "Outcome " + std::to_string(outcome) + " of " + VYN_NodeRef(network, handle) +
                          " does not exist: the node has " + std::to_string(NumberOfOutcomes()) +
                          " outcomes, and its default outcome becomes 0");
  }
  defaultOutcome = outcome;
  return VYN_NO_ERROR;
}

const char* VYN_extraDefinition::GetStateDescription(int index) const {
  return ItemOf(stateDescriptions, index);
}

int VYN_extraDefinition::SetStateDescription(int index, const char* text) {
  return VYN_AnswerOutOfMemory(network, "describe an outcome of", handle, [&] {
    // The index is checked against this list itself. A bad index is refused and logged through
    // RefuseIndex, while SetItemOf alone would answer without logging.
    if (index < 0 || index >= stateDescriptions.NumItems()) return RefuseIndex(index);
    return SetItemOf(stateDescriptions, index, text);
  });
}

const char* VYN_extraDefinition::GetStateRepairInfo(int index) const {
  return ItemOf(stateRepairInfos, index);
}

int VYN_extraDefinition::SetStateRepairInfo(int index, const char* text) {
  return VYN_AnswerOutOfMemory(network, "set the repair information of", handle, [&] {
    if (index < 0 || index >= stateRepairInfos.NumItems()) return RefuseIndex(index);
    return SetItemOf(stateRepairInfos, index, text);
  });
}

const char* VYN_extraDefinition::GetFaultName(int index) const { return ItemOf(faultNames, index); }

int VYN_extraDefinition::SetFaultName(int index, const char* name) {
  return VYN_AnswerOutOfMemory(network, "name a fault of", handle, [&] {
    if (index < 0 || index >= faultNames.NumItems()) return RefuseIndex(index);
    return SetItemOf(faultNames, index, name);
  });
}

VYN_documentation* VYN_extraDefinition::GetDocumentation(int index) {
  // Answers null outside the list. The record stays owned by this object.
  if (index < 0 || index >= static_cast<int>(documentation.size())) return nullptr;
  return documentation[static_cast<size_t>(index)].get();
}

// Labels

int VYN_extraDefinition::SetLabel(int index, const char* label) {
  return VYN_AnswerOutOfMemory(network, "label a fault of", handle, [&] {
    // An empty or null label skips the cross-node check below, since a blank entry clashes with
    // nothing.
    if (index < 0 || index >= faultLabels.NumItems()) return RefuseIndex(index);
    const char* text = label != nullptr ? label : "";
    // A file may hold anything; uniqueness is then the file's affair.
    if (Reading()) return faultLabels.VYN_stringArray::SetString(index, text);
    const std::string refused =
        std::string("Fault label [") + text + "] of " + VYN_NodeRef(network, handle) + " is refused: ";
    // IsLabelInUse skips this node. A clash with another outcome of the same node is left to
    // faultLabels.SetString.
    if (text[0] != '\0' && IsLabelInUse(text, handle) != 0) {
      return VYN_Refuse(network, VYN_OUT_OF_RANGE, refused + "another node has it");
    }
    int res = faultLabels.SetString(index, text);
    // VYN_OUT_OF_RANGE has two causes here. An identifier that is still refused must already be
    // held by another outcome of this node.
    if (res == VYN_OUT_OF_RANGE) {
      return VYN_Refuse(network, res,
                        refused + (VYN_idArray::IsValidIdentifier(text) ? "another outcome of the node has it"
                                                                        : "it is not an identifier"));
    }
    return res;
  });
}

int VYN_extraDefinition::SetLabels(const VYN_stringArray& labels) {
  return VYN_AnswerOutOfMemory(network, "label the faults of", handle, [&] {
    int n = faultLabels.NumItems();
    // A count mismatch is refused before any label changes.
    if (labels.NumItems() != n) return RefuseCount("fault label", labels.NumItems());
    bool reading = Reading();
    // A file mostly gives the labels the node has (all empty): nothing to do.
    if (reading) {
      int same = 0;
      while (same < n && SameText(labels.Subscript(same), faultLabels.Subscript(same))) same++;
      if (same == n) return VYN_NO_ERROR;
    }
    // Built apart and taken over at the end, so that a new label may be one
    // that another outcome of this node holds now.
    VYN_idArray work(true);
    for (int i = 0; i < n; i++) {
      // work starts with n blank entries. A new label is therefore checked only against the labels
      // placed before it in this call, not against the node's current labels.
      int res = work.AddBlank();
      if (res != VYN_NO_ERROR) return res;
    }
    bool replaced = false;
    for (int i = 0; i < n; i++) {
      const char* text = labels.Subscript(i) != nullptr ? labels.Subscript(i) : "";
      if (reading) {
        int res = work.VYN_stringArray::SetString(i, text);
        if (res != VYN_NO_ERROR) return res;
        continue;
      }
      if (text[0] == '\0') continue;
      // For example, labels ("a", "a"): the first "a" is stored, and the second is refused by
      // work.SetString as a duplicate. That sends it to the generated-label path below.
      if (IsLabelInUse(text, handle) == 0) {
        const int res = work.SetString(i, text);
        if (res == VYN_NO_ERROR) continue;
        if (res == VYN_OUT_OF_MEMORY) return res;
      }
      replaced = true;
      std::string generated;
      // Whether the generated text is an identifier is checked separately by ValidId.
      GenerateUniqueLabel(text, generated);
      // A label that is no identifier gives none either: the entry stays empty.
      if (work.ValidId(generated.c_str(), i)) {
        int res = work.SetString(i, generated.c_str());
        if (res != VYN_NO_ERROR) return res;
      }
    }
    // The labels are committed before the refusal below. A replaced label therefore stays, and the
    // VYN_OUT_OF_RANGE answer only reports that replacement.
    int res = faultLabels = work;
    if (res != VYN_NO_ERROR) return res;
    if (!replaced) return VYN_NO_ERROR;
    return VYN_Refuse(network, VYN_OUT_OF_RANGE,
                      "Fault labels of " + VYN_NodeRef(network, handle) +
                          " that another outcome or node has, or that are not identifiers,"
                          " were replaced by generated ones");
  });
}

int VYN_extraDefinition::IsLabelInUse(const char* label, int except) const {
  // Null and empty labels are never in use. Nodes are walked by handle, skipping `except`; -2
  // matches no handle, so every node is checked.
  if (label == nullptr || label[0] == '\0' || network == nullptr) return 0;
  for (int h = network->GetFirstNode(); h >= 0; h = network->GetNextNode(h)) {
    if (h == except) continue;
    VYN_node* node = network->GetNode(h);
    VYN_extraDefinition* extra = node != nullptr ? node->ExtraDefinition() : nullptr;
    if (extra != nullptr && extra->faultLabels.IsInList(label)) return 1;
  }
  return 0;
}

int VYN_extraDefinition::GenerateUniqueLabel(const char* label, std::string& out) const {
  const std::string stem = label != nullptr ? label : "";
  // The counter starts at 1 plus the total outcome count of all nodes. For example, with nodes of
  // 2 and 3 outcomes and stem "f", the tries are "f6", then "f7", and so on, until no node holds
  // the label.
  long long counter = 1;
  if (network != nullptr) {
    for (int h = network->GetFirstNode(); h >= 0; h = network->GetNextNode(h)) {
      VYN_node* node = network->GetNode(h);
      VYN_nodeDefinition* definition = node != nullptr ? node->Definition() : nullptr;
      int n = definition != nullptr ? definition->GetNumberOfOutcomes() : 0;
      if (n > 0) counter += n;
    }
  }
  // The loop ends only when a free label is found, so the method answers VYN_NO_ERROR in every
  // case.
  for (;; ++counter) {
    out = stem + std::to_string(counter);
    if (IsLabelInUse(out.c_str(), -2) == 0) return VYN_NO_ERROR;
  }
}

int VYN_extraDefinition::CreateAndInsertValidLabel(const char* label, int index) {
  return VYN_AnswerOutOfMemory(network, "label a fault of", handle, [&] {
    // A label is generated even when the given one is free anywhere. The result is inserted at
    // `index`, and Insert's status is answered.
    std::string generated;
    GenerateUniqueLabel(label, generated);
    return faultLabels.Insert(index, generated.c_str());
  });
}

// Fault names

std::string VYN_extraDefinition::GetEffectiveFaultName(int outcome, showAsType format,
                                                       const char* stateName,
                                                       bool force) const {
  // Without force, the name is empty unless the node's trouble type is target and the outcome is
  // flagged as a fault.
  if (!force && (trouble != VYN_TROUBLE_TARGET || IsFaultState(outcome) != 1)) return "";
  int effective = format;
  if (effective == VYN_SHOWAS_INHERIT) {
    // An inherited format takes the network's format, or node-and-state when the object is
    // unbound.
    effective = network != nullptr ? network->GetFaultNameFormat() : VYN_SHOWAS_NODESTATE;
  }
  VYN_node* node = network != nullptr ? network->GetNode(handle) : nullptr;
  std::string state;
  // A given state name wins over the outcome's identifier from the definition. An outcome outside
  // the identifier list gives an empty state.
  if (stateName != nullptr) {
    state = stateName;
  } else if (node != nullptr && node->Definition() != nullptr) {
    const VYN_idArray* names = node->Definition()->GetOutcomesNames();
    const char* id = names != nullptr ? ItemOf(*names, outcome) : nullptr;
    if (id != nullptr) state = id;
  }
  const char* name = node != nullptr && node->Info() != nullptr ? node->Info()->header.GetName()
                                                                : nullptr;
  std::string nodeName = name != nullptr ? name : "";
  switch (effective) {
    case VYN_SHOWAS_USER: {
      const char* user = GetFaultName(outcome);
      return user != nullptr ? user : "";
    }
    case VYN_SHOWAS_NODE:
      return nodeName;
    case VYN_SHOWAS_STATE:
      return state;
    case VYN_SHOWAS_NODESTATE:
      // For example, node name "Pump" and state "Broken" give "Pump:Broken".
      return nodeName + ":" + state;
    // A format that matches no case answers the literal text "ERROR!".
    default:
      return "ERROR!";
  }
}

std::string VYN_extraDefinition::GetEffectiveFaultName(int outcome, bool force) const {
  // Uses the node's own display format and the outcome's identifier as the state name.
  return GetEffectiveFaultName(outcome, showAs, nullptr, force);
}

VYN_sfoDefinition* VYN_extraDefinition::SfoDef() {
  // Made on first request, bound to the current network and handle. The method answers null when
  // that allocation fails and will try again on the next call.
  if (sfo == nullptr) sfo.reset(new (std::nothrow) VYN_sfoDefinition(network, handle));
  return sfo.get();
}

// Outcome news

int VYN_extraDefinition::NodeGetsBigger(int index) {
  if (!IsReady()) return VYN_OBJECT_NOT_READY;
  // index may equal Count(), which appends. The record is allocated before any list changes, so
  // its failure leaves everything as it was.
  if (index < 0 || index > Count() || !ListsInStep()) return VYN_OUT_OF_RANGE;
  std::unique_ptr<VYN_documentation> record(new (std::nothrow) VYN_documentation());
  if (record == nullptr) return VYN_OUT_OF_MEMORY;
  // Each list takes its entry in turn; a failure takes the earlier ones out
  // again.
  int done = 0;
  int res = faultStates.Insert(index, 0);
  if (res == VYN_NO_ERROR) {
    done = 1;
    res = stateDescriptions.Insert(index, "");
  }
  if (res == VYN_NO_ERROR) {
    done = 2;
    res = faultLabels.Insert(index, "");
  }
  if (res == VYN_NO_ERROR) {
    done = 3;
    res = faultNames.Insert(index, "");
  }
  if (res == VYN_NO_ERROR) {
    done = 4;
    res = stateRepairInfos.Insert(index, "");
  }
  // A failed insert takes back the inserts that succeeded, in reverse order. `done` counts how
  // many lists took their entry.
  if (res != VYN_NO_ERROR) {
    if (done >= 4) faultNames.Delete(index);
    if (done >= 3) faultLabels.Delete(index);
    if (done >= 2) stateDescriptions.Delete(index);
    if (done >= 1) faultStates.Delete(index);
    return res;
  }
  documentation.insert(documentation.begin() + index, std::move(record));
  // A default at or after the insertion point moves up; for example, default 2 with an insert at 1
  // becomes 3.
  if (defaultOutcome >= index) defaultOutcome++;
  if (sfo != nullptr) sfo->NodeGetsBigger(index);
  return VYN_NO_ERROR;
}

int VYN_extraDefinition::NodeGetsSmaller(int index) {
  if (!InRange(index) || !ListsInStep()) return VYN_OUT_OF_RANGE;
  // A default on the deleted outcome falls back to 0. A later default moves down; for example,
  // default 3 with outcome 1 deleted becomes 2.
  if (defaultOutcome == index) defaultOutcome = 0;
  faultStates.Delete(index);
  documentation.erase(documentation.begin() + index);
  stateDescriptions.Delete(index);
  faultLabels.Delete(index);
  faultNames.Delete(index);
  stateRepairInfos.Delete(index);
  if (defaultOutcome > index) defaultOutcome--;
  if (sfo != nullptr) sfo->NodeGetsSmaller(index);
  return VYN_NO_ERROR;
}

int VYN_extraDefinition::NodeChangedOrderOfStates(const VYN_intArray& order) {
  int n = Count();
  // The order must hold one entry per outcome, and the lists must be in step.
  if (order.NumItems() != n || !ListsInStep()) return VYN_OUT_OF_RANGE;
  // Reordering a copy first checks that order is a permutation, so the other
  // lists can fail only for want of memory.
  VYN_intArray states;
  int res = states = faultStates;
  if (res != VYN_NO_ERROR) return res;
  if ((res = states.ChangeOrder(order)) != VYN_NO_ERROR) return res;
  if ((res = stateDescriptions.ChangeOrder(order)) != VYN_NO_ERROR) return res;
  if ((res = faultLabels.ChangeOrder(order)) != VYN_NO_ERROR) return res;
  if ((res = faultNames.ChangeOrder(order)) != VYN_NO_ERROR) return res;
  if ((res = stateRepairInfos.ChangeOrder(order)) != VYN_NO_ERROR) return res;
  faultStates.Swap(states);
  // The default follows its outcome to the new position i where order[i] equals the old default.
  // For example, order {2, 0, 1} moves default 0 to 1.
  int moved = order.FindPosition(defaultOutcome);
  if (moved >= 0) defaultOutcome = moved;
  std::vector<std::unique_ptr<VYN_documentation>> records(static_cast<size_t>(n));
  for (int i = 0; i < n; i++) {
    // New record i is old record order[i], the same rule the lists followed.
    records[static_cast<size_t>(i)] = std::move(documentation[static_cast<size_t>(order[i])]);
  }
  documentation.swap(records);
  if (sfo != nullptr) sfo->NodeChangedOrderOfStates(order);
  return VYN_NO_ERROR;
}

int VYN_extraDefinition::FillEmptyTexts(int n) {
  // All records are made before documentation is replaced. Running out of memory in this first
  // part leaves the object unchanged.
  std::vector<std::unique_ptr<VYN_documentation>> records;
  try {
    records.reserve(static_cast<size_t>(n));
  } catch (const std::bad_alloc&) {
    return VYN_OUT_OF_MEMORY;
  }
  for (int i = 0; i < n; i++) {
    std::unique_ptr<VYN_documentation> record(new (std::nothrow) VYN_documentation());
    if (record == nullptr) return VYN_OUT_OF_MEMORY;
    records.push_back(std::move(record));
  }
  documentation.swap(records);
  // The text lists are emptied and refilled with n blanks. A failure in the refill leaves them
  // with fewer than n entries; RemakeLists runs this on a scratch object.
  stateDescriptions.CleanUp();
  faultLabels.CleanUp();
  faultNames.CleanUp();
  stateRepairInfos.CleanUp();
  for (int i = 0; i < n; i++) {
    int res = stateDescriptions.Add("");
    if (res == VYN_NO_ERROR) res = faultLabels.AddBlank();
    if (res == VYN_NO_ERROR) res = faultNames.Add("");
    if (res == VYN_NO_ERROR) res = stateRepairInfos.Add("");
    if (res != VYN_NO_ERROR) return res;
  }
  return VYN_NO_ERROR;
}

bool VYN_extraDefinition::FreshFor(int n) const {
  // True only with no SFO record, n entries in step, and every entry in its empty state. That
  // state is a zero flag, a record without titles or paths, and "" in each text list.
  if (sfo != nullptr || Count() != n || !ListsInStep()) return false;
  auto empty = [](const VYN_stringArray& list, int i) {
    const char* text = list.Subscript(i);
    return text != nullptr && text[0] == '\0';
  };
  for (int i = 0; i < n; i++) {
    const VYN_documentation* record = documentation[static_cast<size_t>(i)].get();
    if (faultStates.Subscript(i) != 0 || record == nullptr || record->titles.GetSize() != 0 ||
        record->paths.GetSize() != 0 || !empty(stateDescriptions, i) || !empty(faultLabels, i) ||
        !empty(faultNames, i) || !empty(stateRepairInfos, i)) {
      return false;
    }
  }
  return true;
}

int VYN_extraDefinition::ReCreateFromNetworkStructure() {
  return VYN_AnswerOutOfMemory(network, "remake the diagnosis data of", handle, [&] { return RemakeLists(); });
}

int VYN_extraDefinition::RemakeLists() {
  int n = NumberOfOutcomes();
  // A node given its outcome list right after its type (every file read)
  // would otherwise build the same empty lists twice.
  if (FreshFor(n)) return VYN_NO_ERROR;
  // Built apart and taken over whole: running short of memory changes
  // nothing.
  VYN_extraDefinition made(-1, nullptr);
  // The scratch object starts with empty lists, so it ends up with exactly n zero flags.
  for (int i = 0; i < n; i++) {
    int res = made.faultStates.Add(0);
    if (res != VYN_NO_ERROR) return res;
  }
  int res = made.FillEmptyTexts(n);
  if (res != VYN_NO_ERROR) return res;
  // The SFO record keeps one entry per outcome: fresh zeros for the new list.
  std::unique_ptr<VYN_sfoDefinition> fresh;
  if (sfo != nullptr) {
    fresh.reset(new (std::nothrow) VYN_sfoDefinition(network, handle));
    if (fresh == nullptr) return VYN_OUT_OF_MEMORY;
  }
  faultStates.Swap(made.faultStates);
  documentation.swap(made.documentation);
  stateDescriptions.Swap(made.stateDescriptions);
  faultLabels.Swap(made.faultLabels);
  faultNames.Swap(made.faultNames);
  stateRepairInfos.Swap(made.stateRepairInfos);
  // defaultOutcome is left as it is by this rebuild.
  if (sfo != nullptr) sfo = std::move(fresh);
  return VYN_NO_ERROR;
}

int VYN_extraDefinition::SetQuestion(const char* text) {
  return VYN_AnswerOutOfMemory(network, "set the question of", handle, [&] {
    // A null text stores "".
    question = text != nullptr ? text : "";
    return VYN_NO_ERROR;
  });
}

int VYN_extraDefinition::FitToOutcomes() {
  // Unbound, it cannot tell the node's outcomes: it stays as it is.
  if (network == nullptr || network->GetNode(handle) == nullptr) return VYN_NO_ERROR;
  const int n = NumberOfOutcomes();
  const bool sfoFits = sfo == nullptr || sfo->GetSFOStates().NumItems() == n;
  if (Count() == n && ListsInStep() && sfoFits) return VYN_NO_ERROR;
  // Built apart and taken over at the end: running short of memory while
  // building changes nothing.
  VYN_intArray states;
  VYN_stringArray descriptions;
  VYN_idArray labels(true);
  VYN_stringArray names;
  VYN_stringArray repairs;
  std::vector<std::unique_ptr<VYN_documentation>> fresh;
  auto textOf = [](const VYN_stringArray& list, int i) {
    const char* text = ItemOf(list, i);
    return text != nullptr ? text : "";
  };
  // Entries below n keep their old content, missing entries start empty or zero, and entries at n
  // or above are dropped. For example, 2 stored outcomes and 4 now: entries 0 and 1 are kept, 2
  // and 3 start empty, and two fresh records are made.
  for (int i = 0; i < n; i++) {
    int res = states.Add(i < faultStates.NumItems() && faultStates.Subscript(i) != 0 ? 1 : 0);
    if (res == VYN_NO_ERROR) res = descriptions.Add(textOf(stateDescriptions, i));
    // Labels are taken as they are: a file read may have stored any.
    if (res == VYN_NO_ERROR) res = labels.AddBlank();
    if (res == VYN_NO_ERROR) res = labels.VYN_stringArray::SetString(i, textOf(faultLabels, i));
    if (res == VYN_NO_ERROR) res = names.Add(textOf(faultNames, i));
    if (res == VYN_NO_ERROR) res = repairs.Add(textOf(stateRepairInfos, i));
    if (res != VYN_NO_ERROR) return res;
    // Records are allocated before anything is committed. One is made for each index that has no
    // record or a null one.
    if (i >= static_cast<int>(documentation.size()) || documentation[static_cast<size_t>(i)] == nullptr) {
      std::unique_ptr<VYN_documentation> record(new (std::nothrow) VYN_documentation());
      if (record == nullptr) return VYN_OUT_OF_MEMORY;
      fresh.push_back(std::move(record));
    }
  }
  // The SFO record is fitted before the lists are assigned.
  if (sfo != nullptr && !sfoFits) {
    int res = sfo->FitTo(n);
    if (res != VYN_NO_ERROR) return res;
  }
  int res = stateDescriptions = descriptions;
  if (res == VYN_NO_ERROR) res = faultLabels = labels;
  if (res == VYN_NO_ERROR) res = faultNames = names;
  if (res == VYN_NO_ERROR) res = stateRepairInfos = repairs;
  if (res != VYN_NO_ERROR) return res;
  faultStates.Swap(states);
  // After the resize, the null slots are exactly the indexes counted above, so fresh holds one
  // record for each slot, in ascending order.
  documentation.resize(static_cast<size_t>(n));
  size_t next = 0;
  for (std::unique_ptr<VYN_documentation>& record : documentation) {
    if (record == nullptr) record = std::move(fresh[next++]);
  }
  // A default that no longer names an outcome falls back to 0.
  if (defaultOutcome < 0 || defaultOutcome >= n) defaultOutcome = 0;
  return VYN_NO_ERROR;
}
