/*
 * Holds one saved case of a network: a name, a description, a category, a list of target handles,
 * and evidence items. There is one item per node, holding an outcome, a number or a list of
 * (slice, outcome) pairs, depending on the node's kind. The evidence vector is kept in step with
 * the itemOf map from handle to index, and targets with targetSet, with room reserved before the
 * map or set is touched. Most changes run under VYN_AnswerOutOfMemory, so a std::bad_alloc becomes
 * VYN_OUT_OF_MEMORY. NetworkToCase copies the network's evidence and targets into the case;
 * CaseToNetwork writes them back under a memory guard that restores the network on failure. The
 * On... methods follow node deletion, outcome changes and type changes so stored indices stay
 * valid.
 */
#include "network/simplecase.h"

#include "foundation/errorstrings.h"
#include "foundation/intarray.h"
#include "network/casemanager.h"
#include "network/memoryguard.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodedef.h"
#include "network/nodeval.h"
#include "network/refusal.h"

#include <algorithm>
#include <new>
#include <string>
#include <utility>
#include <vector>

VYN_simpleCase::VYN_simpleCase(VYN_network& net) : network(&net) {}

// Copies the stored fields of other but binds the copy to net; manager is not among the copied
// fields.
VYN_simpleCase::VYN_simpleCase(VYN_network& net, const VYN_simpleCase& other)
    : network(&net),
      name(other.name),
      description(other.description),
      category(other.category),
      created(other.created),
      modified(other.modified),
      targets(other.targets),
      targetSet(other.targetSet),
      evidence(other.evidence),
      itemOf(other.itemOf) {}

namespace {

// What the calls on a case say they lacked memory for.
const char* const kChangeCase = "change a case of the network";

}  // namespace

int VYN_simpleCase::SetName(const std::string& newName) {
  return VYN_AnswerOutOfMemory(network, kChangeCase, -1, [&] {
    // An empty name is refused before the network is searched.
    if (newName.empty()) return VYN_Refuse(network, VYN_ILLEGAL_IDENTIFIER, "A case needs a name");
    const VYN_simpleCase* holder = network->GetCase(newName);
    // Finding this same case is allowed, so renaming a case to its own name succeeds.
    if (holder != nullptr && holder != this) {
      return VYN_Refuse(network, VYN_DUPLICATED_IDENTIFIER, "There is already a case named [" + newName + "]");
    }
    // The name is copied before the index takes it, and taken over last.
    std::string made(newName);
    // The manager is told while name still holds the old value, so it can find the old entry;
    // without a manager only the field changes.
    if (manager != nullptr) manager->OnCaseRenamed(this, name, newName);
    name.swap(made);
    return VYN_NO_ERROR;
  });
}

int VYN_simpleCase::SetDescription(const std::string& text) {
  return VYN_AnswerOutOfMemory(network, kChangeCase, -1, [&] {
    // A copy that cannot allocate throws, and the wrapper answers VYN_OUT_OF_MEMORY.
    description = text;
    return VYN_NO_ERROR;
  });
}

int VYN_simpleCase::SetCategory(const std::string& text) {
  return VYN_AnswerOutOfMemory(network, kChangeCase, -1, [&] {
    category = text;
    return VYN_NO_ERROR;
  });
}

// Node kinds

bool VYN_simpleCase::IsNode(int node) const { return network->GetNode(node) != nullptr; }

bool VYN_simpleCase::IsPlate(int node) const {
  return network->GetTemporalType(node) == VYN_TEMPORAL_PLATE;
}

bool VYN_simpleCase::IsEquation(int node) const {
  const VYN_node* n = network->GetNode(node);
  if (n == nullptr || n->Definition() == nullptr) return false;
  int type = n->Definition()->GetType();
  // Both equation kinds count, so either one takes a number as evidence.
  return type == VYN_EQUATION || type == VYN_EQUATION_SCC;
}

// The form of evidence that an item of the node holds, as the rest of the
// case reads it: a refused form would be stored and never applied.
VYN_simpleCase::Form VYN_simpleCase::FormOf(int node) const {
  // Plate is tested first, so a plate node takes slices whatever its definition type.
  if (IsPlate(node)) return Form::kSlices;
  return IsEquation(node) ? Form::kNumber : Form::kOutcome;
}

int VYN_simpleCase::RefuseForm(int code, int node) const {
  // Indexed by the node's Form value, so the entries follow Form's order.
  static const char* const kForms[] = {"one outcome", "a number", "an outcome per time slice"};
  return VYN_Refuse(network, code,
                    VYN_NodeSubject(network, node) + " takes " + kForms[static_cast<int>(FormOf(node))] +
                        " as its evidence in a case");
}

int VYN_simpleCase::RefuseIndex(int index) const {
  return VYN_Refuse(network, VYN_OUT_OF_RANGE, "Case [" + name + "] has no evidence item " + std::to_string(index));
}

int VYN_simpleCase::ValidateOutcomeIndex(int node, int outcome) const {
  const VYN_node* n = network->GetNode(node);
  // Answers 1 or 0 rather than a status; a node without a definition has no valid outcome.
  if (n == nullptr || n->Definition() == nullptr) return 0;
  return outcome >= 0 && outcome < n->Definition()->GetNumberOfOutcomes() ? 1 : 0;
}

// Targets

int VYN_simpleCase::AddTarget(int node) {
  return VYN_AnswerOutOfMemory(network, kChangeCase, -1, [&] {
    if (!IsNode(node)) return VYN_RefuseHandle(network, node);
    // Room in the list first, so that the set and the list stay in step.
    targets.reserve(targets.size() + 1);
    // A handle already in targetSet is left as it is, so adding a target twice answers 0 and keeps
    // one entry. After the reserve, push_back cannot reallocate, so a set insert is never left
    // without its list entry.
    if (targetSet.insert(node).second) targets.push_back(node);
    return VYN_NO_ERROR;
  });
}

int VYN_simpleCase::RemoveTarget(int node) {
  // The set answers membership first, so the linear search runs only for a handle that is present.
  auto it = targetSet.count(node) != 0 ? std::find(targets.begin(), targets.end(), node) : targets.end();
  if (it == targets.end()) {
    return VYN_Refuse(network, VYN_OUT_OF_RANGE,
                      (IsNode(node) ? VYN_NodeSubject(network, node) : "Handle " + std::to_string(node)) +
                          " is not a target of case [" + name + "]");
  }
  targets.erase(it);
  targetSet.erase(node);
  return VYN_NO_ERROR;
}

int VYN_simpleCase::IsTarget(int node) const { return targetSet.count(node) != 0 ? 1 : 0; }

int VYN_simpleCase::GetTarget(int index) const {
  // An index outside the list answers VYN_OUT_OF_RANGE without a log record.
  if (index < 0 || index >= GetNumberOfTargets()) return VYN_OUT_OF_RANGE;
  return targets[static_cast<std::size_t>(index)];
}

// Adding evidence

int VYN_simpleCase::AddEvidenceHelper(int node) {
  if (!IsNode(node)) return VYN_RefuseHandle(network, node);
  // Only one item per node: further evidence for the node goes through SetEvidence or
  // AppendTemporalEvidence.
  if (HandleToIndex(node) >= 0) {
    return VYN_Refuse(network, VYN_DUPLICATED_IDENTIFIER,
                      VYN_NodeSubject(network, node) + " already has evidence in case [" + name + "]");
  }
  Item item;
  item.handle = node;
  // Answers the new item's index, which is not negative, or a negative refusal code; callers tell
  // them apart by sign.
  return AppendItem(std::move(item));
}

int VYN_simpleCase::AppendItem(Item item) {
  const int index = GetNumberOfEvidence();
  // Room in the list first, so that the index and the list stay in step.
  evidence.reserve(evidence.size() + 1);
  // The map entry is written before push_back: if the map cannot allocate, the list is untouched,
  // and after the reserve push_back does not reallocate.
  itemOf[item.handle] = index;
  evidence.push_back(std::move(item));
  return index;
}

// An item added for evidence that memory could not be had for goes again.
template <class Set>
int VYN_simpleCase::AddItem(int node, Set&& set) {
  return VYN_AnswerOutOfMemory(network, kChangeCase, -1, [&] {
    int index = AddEvidenceHelper(node);
    if (index < 0) return index;
    // Starts as VYN_OUT_OF_MEMORY, so a bad_alloc thrown by set() is treated like a step that
    // answered -42.
    int res = VYN_OUT_OF_MEMORY;
    try {
      res = set(index);
    } catch (const std::bad_alloc&) {
    }
    if (res == VYN_OUT_OF_MEMORY) RemoveEvidence(index);
    return res;
  });
}

int VYN_simpleCase::AddEvidence(int node, int outcome) {
  // The outcome and the node's form are checked by SetEvidence, inside AddItem.
  return AddItem(node, [&](int index) { return SetEvidence(index, outcome); });
}

// A number is the evidence of an equation node only; the check comes first,
// so that nothing is added for a number that could never apply.
int VYN_simpleCase::AddEvidence(int node, double value) {
  if (IsNode(node) && FormOf(node) != Form::kNumber) return RefuseForm(VYN_WRONG_NODE_TYPE, node);
  return AddItem(node, [&](int index) { return SetEvidence(index, value); });
}

int VYN_simpleCase::AddEvidence(int node, const std::vector<std::pair<int, int>>& temporal) {
  if (IsNode(node) && FormOf(node) != Form::kSlices) return RefuseForm(VYN_WRONG_NODE_TYPE, node);
  return AddItem(node, [&](int index) { return SetEvidence(index, temporal); });
}

int VYN_simpleCase::AppendTemporalEvidence(int node, int outcome, int slice) {
  return VYN_AnswerOutOfMemory(network, kChangeCase, -1, [&] { return AppendSlice(node, outcome, slice); });
}

int VYN_simpleCase::AppendSlice(int node, int outcome, int slice) {
  int index = HandleToIndex(node);
  // A node without an item gets one through AddEvidence holding just this slice, which also checks
  // the node, its form and the outcome.
  if (index < 0) return AddEvidence(node, std::vector<std::pair<int, int>>{{slice, outcome}});
  if (FormOf(node) != Form::kSlices) return RefuseForm(VYN_WRONG_NODE_TYPE, node);
  if (!ValidateOutcomeIndex(node, outcome)) return VYN_RefuseOutcome(network, node, outcome);
  Item& item = evidence[static_cast<std::size_t>(index)];
  std::vector<std::pair<int, int>>& list = item.temporalEvidence;
  // Slices past the bound are new; only an earlier one is searched for.
  const bool taken = slice <= item.sliceBound &&
                     std::any_of(list.begin(), list.end(),
                                 [slice](const std::pair<int, int>& p) { return p.first == slice; });
  if (taken) {
    return VYN_Refuse(network, VYN_DUPLICATED_IDENTIFIER,
                      VYN_NodeSubject(network, node) + " already has evidence for time slice " +
                          std::to_string(slice) + " in case [" + name + "]");
  }
  list.emplace_back(slice, outcome);
  item.sliceBound = std::max(item.sliceBound, slice);
  return VYN_NO_ERROR;
}

// Items by index

int VYN_simpleCase::GetHandle(int index) const {
  if (!ValidIndex(index)) return VYN_OUT_OF_RANGE;
  return evidence[static_cast<std::size_t>(index)].handle;
}

int VYN_simpleCase::GetEvidence(int index, int& node, int& outcome) const {
  if (!ValidIndex(index)) return VYN_OUT_OF_RANGE;
  const Item& item = evidence[static_cast<std::size_t>(index)];
  node = item.handle;
  // Reads the field whatever the node's form; for an item of another form the answer is whatever
  // its outcome field holds.
  outcome = item.outcome;
  return VYN_NO_ERROR;
}

int VYN_simpleCase::GetEvidence(int index, int& node, double& value) const {
  if (!ValidIndex(index)) return VYN_OUT_OF_RANGE;
  const Item& item = evidence[static_cast<std::size_t>(index)];
  node = item.handle;
  value = item.value;
  return VYN_NO_ERROR;
}

int VYN_simpleCase::GetEvidence(int index, int& node,
                                std::vector<std::pair<int, int>>& temporal) const {
  if (!ValidIndex(index)) return VYN_OUT_OF_RANGE;
  const Item& item = evidence[static_cast<std::size_t>(index)];
  node = item.handle;
  temporal = item.temporalEvidence;
  return VYN_NO_ERROR;
}

int VYN_simpleCase::SetEvidence(int index, int outcome) {
  return VYN_AnswerOutOfMemory(network, "change a case of the network", -1, [&] {
    if (!ValidIndex(index)) return RefuseIndex(index);
    Item& item = evidence[static_cast<std::size_t>(index)];
    // An equation node has no outcomes to name.
    if (IsNode(item.handle) && FormOf(item.handle) == Form::kNumber) return RefuseForm(VYN_OUT_OF_RANGE, item.handle);
    if (!ValidateOutcomeIndex(item.handle, outcome)) return VYN_RefuseOutcome(network, item.handle, outcome);
    // An outcome node stores the index directly; only a plate node goes on to its slice list.
    if (FormOf(item.handle) != Form::kSlices) {
      item.outcome = outcome;
      return VYN_NO_ERROR;
    }
    // A plate node's own evidence, as its value takes it, is that of slice 0.
    std::vector<std::pair<int, int>>& list = item.temporalEvidence;
    // Example: the list {(2,1),(0,0)} with outcome 3 becomes {(2,1),(0,3)}; an empty list becomes
    // {(0,3)} with sliceBound 0.
    auto slice0 = std::find_if(list.begin(), list.end(), [](const std::pair<int, int>& p) { return p.first == 0; });
    if (slice0 != list.end()) {
      slice0->second = outcome;
    } else {
      list.emplace_back(0, outcome);
      item.sliceBound = std::max(item.sliceBound, 0);
    }
    return VYN_NO_ERROR;
  });
}

int VYN_simpleCase::SetEvidence(int index, double value) {
  if (!ValidIndex(index)) return RefuseIndex(index);
  Item& item = evidence[static_cast<std::size_t>(index)];
  // The IsNode test lets the item of a deleted node still take a number.
  if (IsNode(item.handle) && FormOf(item.handle) != Form::kNumber) return RefuseForm(VYN_WRONG_NODE_TYPE, item.handle);
  item.value = value;
  return VYN_NO_ERROR;
}

int VYN_simpleCase::SetEvidence(int index, const std::vector<std::pair<int, int>>& temporal) {
  return VYN_AnswerOutOfMemory(network, "change a case of the network", -1, [&] {
    if (!ValidIndex(index)) return RefuseIndex(index);
    Item& item = evidence[static_cast<std::size_t>(index)];
    if (IsNode(item.handle) && FormOf(item.handle) != Form::kSlices) return RefuseForm(VYN_WRONG_NODE_TYPE, item.handle);
    // Every pair is checked before anything is stored, so a refused list leaves the item as it
    // was.
    for (const std::pair<int, int>& p : temporal) {
      if (p.first < 0) {
        return VYN_Refuse(network, VYN_INVALID_VALUE,
                          "Time slice " + std::to_string(p.first) + " of " + VYN_NodeRef(network, item.handle) +
                              " does not exist: slices count from 0");
      }
      if (!ValidateOutcomeIndex(item.handle, p.second)) return VYN_RefuseOutcome(network, item.handle, p.second);
    }
    item.temporalEvidence = temporal;
    item.sliceBound = -1;
    // sliceBound is the greatest slice given, or -1 for an empty list; example: {(2,0),(0,1)}
    // gives 2.
    for (const std::pair<int, int>& p : temporal) item.sliceBound = std::max(item.sliceBound, p.first);
    return VYN_NO_ERROR;
  });
}

int VYN_simpleCase::RemoveEvidence(int index) {
  if (!ValidIndex(index)) return RefuseIndex(index);
  itemOf.erase(evidence[static_cast<std::size_t>(index)].handle);
  evidence.erase(evidence.begin() + index);
  // The later items have moved down by one.
  for (std::size_t i = static_cast<std::size_t>(index); i < evidence.size(); ++i) {
    // Example: items for handles 7, 4 and 9 at indices 0, 1 and 2; removing index 0 maps 4 to 0
    // and 9 to 1.
    itemOf[evidence[i].handle] = static_cast<int>(i);
  }
  return VYN_NO_ERROR;
}

int VYN_simpleCase::HandleToIndex(int node) const {
  auto it = itemOf.find(node);
  // The code is negative, so callers test index < 0.
  return it != itemOf.end() ? it->second : VYN_INVALID_VALUE;
}

int VYN_simpleCase::ValidateIndex(int index) const { return ValidIndex(index) ? 1 : 0; }

// Saving and restoring the network's evidence

int VYN_simpleCase::NetworkToCase() {
  return VYN_AnswerOutOfMemory(network, kChangeCase, -1, [&] {
    // Made aside and taken over whole.
    VYN_simpleCase made(*network);
    const int res = made.ReadNetwork();
    // On a refusal or a lack of memory, this case keeps its old contents.
    if (res != VYN_NO_ERROR) return res;
    evidence.swap(made.evidence);
    itemOf.swap(made.itemOf);
    targets.swap(made.targets);
    targetSet.swap(made.targetSet);
    return VYN_NO_ERROR;
  });
}

int VYN_simpleCase::ReadNetwork() {
  for (int h = network->GetFirstNode(); h >= 0; h = network->GetNextNode(h)) {
    // h comes from the network's own node list, so AddTarget can fail here only for lack of
    // memory.
    int res = network->IsTarget(h) == 1 ? AddTarget(h) : VYN_NO_ERROR;
    if (res != VYN_NO_ERROR) return res;
    const VYN_nodeValue* value = network->GetNode(h)->Value();
    if (value == nullptr) continue;

    if (IsPlate(h)) {
      if (!value->HasTemporalEvidence()) continue;
      Item item;
      item.handle = h;
      // Slices are read from 0 upward, so the pairs are in increasing order and sliceBound ends as
      // the last slice with evidence.
      for (int s = 0; s < network->GetNumberOfSlices(); ++s) {
        if (value->IsTemporalEvidence(s)) {
          item.temporalEvidence.emplace_back(s, value->GetTemporalEvidence(s));
          item.sliceBound = s;
        }
      }
      // Appended directly: the fresh case holds no item for this node yet, and AppendItem skips
      // the checks of AddEvidenceHelper.
      AppendItem(std::move(item));
      continue;
    }
    if (!value->IsObserved()) continue;
    if (IsEquation(h)) {
      // A value that cannot be read is not stored: a default of 0 would come
      // back as evidence the user never set.
      double number = 0.0;
      if (value->GetEvidence(number) != VYN_NO_ERROR) continue;
      int index = AddEvidenceHelper(h);
      if (index >= 0) res = SetEvidence(index, number);
    } else {
      int index = AddEvidenceHelper(h);
      if (index >= 0) res = SetEvidence(index, value->GetEvidence());
    }
    // Other refusals are passed over, so one refused node does not stop the rest; only
    // VYN_OUT_OF_MEMORY ends the read.
    if (res == VYN_OUT_OF_MEMORY) return res;
  }
  return VYN_NO_ERROR;
}

// The values the case's evidence changes (those with evidence now and those
// of its items) and the temporal extension are kept aside, and the targets
// listed: a lack of memory anywhere puts them back.
int VYN_simpleCase::CaseToNetwork() {
  // The guard is given VYN_KEEP_NESTED and the action text for a lack of memory; WriteNetwork
  // finds it again through VYN_memoryGuard::Holding.
  return VYN_Guarded(network, -1, "set the evidence of a case in the network", VYN_KEEP_NESTED, 0,
                     [&] { return WriteNetwork(); });
}

int VYN_simpleCase::WriteNetwork() {
  VYN_memoryGuard* holder = VYN_memoryGuard::Holding(network);
  // Without an active guard nothing could be put back, so the write is not tried.
  if (holder == nullptr) return VYN_OUT_OF_MEMORY;
  std::vector<int> wereTargets;
  auto keep = [&](int h) {
    // Plate nodes also hold their temporal part, since SetInNetwork sets their slice evidence.
    const int parts = IsPlate(h) ? VYN_KEEP_VALUE | VYN_KEEP_TEMPORAL : VYN_KEEP_VALUE;
    return holder->Hold(h, parts);
  };
  const int evidenceBits = VYN_VALUE_EVIDENCE | VYN_VALUE_SOFT_EVIDENCE | VYN_VALUE_PROPAGATED_EVIDENCE |
                           VYN_VALUE_CONTROLLED;
  for (int h = network->GetFirstNode(); h >= 0; h = network->GetNextNode(h)) {
    if (network->IsTarget(h) == 1) wereTargets.push_back(h);
    const VYN_nodeValue* value = network->GetNode(h)->Value();
    if (value == nullptr) continue;
    // A node with none of the evidence flags and no slice evidence is skipped; only nodes whose
    // evidence is about to change are held.
    if ((value->GetValueFlags() & evidenceBits) == 0 && !(IsPlate(h) && value->HasTemporalEvidence())) continue;
    const int res = keep(h);
    if (res != VYN_NO_ERROR) return res;
  }
  // Nodes that gain evidence from the case are held too, so their current values can come back.
  for (const Item& item : evidence) {
    const int res = IsNode(item.handle) ? keep(item.handle) : VYN_NO_ERROR;
    if (res != VYN_NO_ERROR) return res;
  }
  int res = SetInNetwork();
  if (res == VYN_OUT_OF_MEMORY || VYN_memoryGuard::Failed(network)) {
    // The values go back with the guard; the targets are flags.
    network->ClearAllTargets();
    // wereTargets was listed before SetInNetwork cleared the flags, so the old targets are set
    // again.
    for (int target : wereTargets) network->SetTarget(target);
    return VYN_OUT_OF_MEMORY;
  }
  return res;
}

int VYN_simpleCase::SetInNetwork() {
  // The network's evidence and targets are replaced, not merged: everything is cleared first.
  network->ClearAllEvidence();
  network->ClearAllTargets();
  for (const Item& item : evidence) {
    // With synchronising off a deleted node's item stays behind.
    VYN_node* node = network->GetNode(item.handle);
    if (node == nullptr || node->Value() == nullptr) continue;
    VYN_nodeValue* value = node->Value();
    int res = VYN_NO_ERROR;
    if (IsPlate(item.handle)) {
      for (const std::pair<int, int>& p : item.temporalEvidence) {
        // Each slice is set on its own; a refused slice is passed over and the next one is tried.
        res = value->SetTemporalEvidence(p.first, p.second);
        if (res == VYN_OUT_OF_MEMORY) return res;
      }
    } else if (IsEquation(item.handle)) {
      res = value->SetEvidence(item.value);
    } else if (item.outcome >= 0) {
      res = value->SetEvidence(item.outcome);
    }
    // Refused evidence is simply missing; a lack of memory fails the call.
    if (res == VYN_OUT_OF_MEMORY) return res;
  }
  for (int target : targets) {
    // A target whose node was deleted is passed over.
    if (IsNode(target)) network->SetTarget(target);
  }
  return VYN_NO_ERROR;
}

// News from the network

void VYN_simpleCase::OnNodeDeleted(int node) {
  // The handle may be reused by a later node, which must not inherit the
  // deleted node's target mark.
  if (IsTarget(node)) RemoveTarget(node);
  int index = HandleToIndex(node);
  // Removing the item shifts the later items down, as RemoveEvidence reindexes them.
  if (index >= 0) RemoveEvidence(index);
}

void VYN_simpleCase::OnOutcomeAdded(int node, int outcome) {
  int index = HandleToIndex(node);
  if (index < 0) return;
  Item& item = evidence[static_cast<std::size_t>(index)];
  if (IsPlate(node)) {
    for (std::pair<int, int>& p : item.temporalEvidence) {
      // Example: inserting outcome 2 moves a stored 2 to 3 and a stored 4 to 5; a stored 1 stays.
      if (p.second >= outcome) ++p.second;
    }
  } else if (item.outcome >= outcome) {
    ++item.outcome;
  }
}

void VYN_simpleCase::OnOutcomeDeleted(int node, int outcome) {
  int index = HandleToIndex(node);
  if (index < 0) return;
  Item& item = evidence[static_cast<std::size_t>(index)];
  if (IsPlate(node)) {
    std::vector<std::pair<int, int>>& list = item.temporalEvidence;
    // Walks backwards so that erasing entry k does not skip the entry after it. Example: outcomes
    // {1,3,1} with outcome 1 deleted leave {2}.
    for (std::size_t k = list.size(); k-- > 0;) {
      if (list[k].second == outcome) {
        // A plate item keeps its other slices and stays even when its list becomes empty.
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(k));
      } else if (list[k].second > outcome) {
        --list[k].second;
      }
    }
  } else if (item.outcome == outcome) {
    // A non-plate item whose outcome is gone is removed as a whole.
    RemoveEvidence(index);
  } else if (item.outcome > outcome) {
    --item.outcome;
  }
}

void VYN_simpleCase::OnReorderOutcomes(int node, const VYN_intArray& order) {
  int index = HandleToIndex(node);
  if (index < 0) return;
  Item& item = evidence[static_cast<std::size_t>(index)];
  // An outcome that the order does not name keeps its index.
  auto newPosition = [&order](int old) {
    // FindPosition gives the new position i where order[i] is the old outcome. Example: order
    // {2,0,1} moves old outcome 0 to 1 and old outcome 2 to 0.
    int pos = order.FindPosition(old);
    return pos >= 0 ? pos : old;
  };
  if (IsPlate(node)) {
    for (std::pair<int, int>& p : item.temporalEvidence) p.second = newPosition(p.second);
  } else if (item.outcome >= 0) {
    item.outcome = newPosition(item.outcome);
  }
}

void VYN_simpleCase::OnTypeChanged(int node, int oldType) {
  int index = HandleToIndex(node);
  if (index < 0) return;
  const VYN_node* n = network->GetNode(node);
  const VYN_nodeDefinition* definition = n != nullptr ? n->Definition() : nullptr;
  int newType = definition != nullptr ? definition->GetType() : VYN_NO_DEFINITION;
  bool oldEquation = oldType == VYN_EQUATION || oldType == VYN_EQUATION_SCC;
  bool newEquation = newType == VYN_EQUATION || newType == VYN_EQUATION_SCC;
  bool keep;
  // Example: a chance node turned into an equation loses its item, and an equation staying an
  // equation keeps its number. Any other kind keeps its outcome only if the node still has at
  // least two outcomes.
  if (oldEquation != newEquation) {
    keep = false;
  } else if (oldEquation) {
    keep = true;
  } else {
    keep = definition != nullptr && definition->GetNumberOfOutcomes() > 1;
  }
  if (!keep) RemoveEvidence(index);
}

void VYN_simpleCase::OnTemporalTypeChanged(int node, int oldType) {
  int index = HandleToIndex(node);
  if (index < 0) return;
  Item& item = evidence[static_cast<std::size_t>(index)];
  bool wasPlate = oldType == VYN_TEMPORAL_PLATE;
  bool isPlate = IsPlate(node);
  if (!wasPlate && isPlate) {
    // The node's evidence becomes that of slice 0; an item without an
    // outcome has nothing to move.
    item.temporalEvidence.clear();
    item.sliceBound = -1;
    if (item.outcome >= 0) {
      item.temporalEvidence.emplace_back(0, item.outcome);
      item.sliceBound = 0;
    }
    // The outcome field is cleared, so the item reads as slice evidence only.
    item.outcome = -1;
  } else if (wasPlate && !isPlate) {
    // Leaving plate: only slice 0's outcome survives as the node's outcome, and the other slices
    // are dropped.
    item.outcome = -1;
    for (const std::pair<int, int>& p : item.temporalEvidence) {
      if (p.first == 0) {
        item.outcome = p.second;
        break;
      }
    }
    item.temporalEvidence.clear();
    item.sliceBound = -1;
    // An item with no slice 0 has nothing left to hold and is removed.
    if (item.outcome < 0) RemoveEvidence(index);
  }
}
