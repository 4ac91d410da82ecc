#include "network/network.h"

#include "definitions/defnoisymax.h"
#include "foundation/dmatrix.h"
#include "foundation/errorstrings.h"
#include "foundation/idarray.h"
#include "foundation/intarray.h"
#include "network/casemanager.h"
#include "network/dbnimpl.h"
#include "network/evidencetrial.h"
#include "network/node.h"
#include "network/nodedef.h"
#include "network/nodeval.h"
#include "network/refusal.h"
#include "network/tablecolumns.h"

#include <algorithm>
#include <climits>
#include <functional>
#include <new>
#include <cstddef>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

// The network's reactions to evidence and change: relevance-driven
// invalidation of beliefs, functional determination and the checks of
// entered evidence, the news of outcomes and types, and evidence over the
// whole network.

namespace {

// Where the invalidation walk goes on from a node (InvalidateStep).
constexpr int kWalkChildren = 0x1;
constexpr int kWalkParents = 0x2;

constexpr int kObservedBits = VYN_VALUE_EVIDENCE | VYN_VALUE_PROPAGATED_EVIDENCE;

// Values noted valid that are kept for a look before the next walk; beyond
// that many the network takes some value to be valid.
constexpr std::size_t kNewlyValidKept = 1024;

// 1 when some entry of the table at coords equals v, 0 when none does, or a
// negative code.
int TableHolds(const VYN_Dmatrix& table, double v, const std::vector<int>& coords) {
  const VYN_doubleArray& items = table.GetItems();
  const int res = VYN_ScanTableBox(table, coords, [v, &items](int i) { return items[i] != v; });
  return res < 0 ? res : 1 - res;
}

// "Outcome [o] of node [N]", the subject of the messages about an
// observation.
std::string OutcomeOfNode(VYN_node& node, int outcome) {
  const VYN_idArray* names = node.Definition() != nullptr ? node.Definition()->GetOutcomesNames() : nullptr;
  const char* name = names != nullptr ? names->Subscript(outcome) : nullptr;
  return std::string("Outcome [") + (name != nullptr ? name : "") + "] of node [" + node.GetId() + "]";
}

// "<subject> conflicts with the evidence already entered".
std::string EnteredConflict(const std::string& subject) {
  return subject + " conflicts with the evidence already entered";
}

}  // namespace

bool VYN_network::IsControlled(int node) const {
  const VYN_node* n = GetNode(node);
  return n != nullptr && n->Value() != nullptr && (n->Value()->GetValueFlags() & VYN_VALUE_CONTROLLED) != 0;
}

bool VYN_network::IsObserved(int node) const {
  const VYN_node* n = GetNode(node);
  return n != nullptr && n->Value() != nullptr && n->Value()->IsObserved();
}

void VYN_network::AutoUpdate() {
  if (networkFlags & VYN_NET_AUTO_UPDATE) UpdateBeliefs();
}

// Hints of the values

void VYN_network::NoteValueFlags(int handle, int valueFlags, int raised) {
  if (valueFlags & kObservedBits) {
    maybeObserved = true;
    try {
      if (observedListed && observedCandidates.insert(handle).second && (handle < 0 || handle >= capacity)) {
        observedListed = false;
      }
    } catch (const std::bad_alloc&) {
      observedListed = false;  // the parents are looked through instead
    }
  }
  if (raised & VYN_VALUE_PROPAGATED_EVIDENCE) maybePropagated = true;
  if (raised & VYN_VALUE_EVIDENCE) NoteEvidenceChange(handle);
  if (valueFlags & VYN_VALUE_SOFT_EVIDENCE) maybeSoft = true;
  // A run of walks ends when a value that a walk could invalidate becomes
  // valid: the values noted are looked at before the next walk.
  if ((raised & valueFlags & VYN_VALUE_VALID) == 0 || (maybeValid && walkRun == WalkRun::kNone)) return;
  if (!newlyValid.empty() && newlyValid.back() == handle) return;
  if (handle < 0 || handle >= capacity || newlyValid.size() >= kNewlyValidKept) {
    maybeValid = true;
    newlyValid.clear();
    EndWalkRun();
    return;
  }
  try {
    newlyValid.push_back(handle);
  } catch (const std::bad_alloc&) {
    maybeValid = true;
    newlyValid.clear();
    EndWalkRun();
  }
}

// Evidence that changes without its notification changes what a run of
// walks took to be observed: the run ends. A value tells of its own change
// right after it (EvidenceAnnounced).
void VYN_network::NoteEvidenceChange(int handle) {
  if (unannouncedEvidence >= 0 && unannouncedEvidence != handle) EndWalkRun();
  unannouncedEvidence = handle;
}

void VYN_network::EvidenceAnnounced(const std::vector<int>& nodes) {
  if (unannouncedEvidence >= 0 && std::find(nodes.begin(), nodes.end(), unannouncedEvidence) == nodes.end()) {
    EndWalkRun();
  }
  unannouncedEvidence = -1;
}

void VYN_network::NoteObservedValue() {
  maybeObserved = true;
  maybePropagated = true;
  deriveEverything = true;
  EndWalkRun();
}

bool VYN_network::ReachesParents(int node) const {
  const VYN_nodeEntry& entry = entries[node];
  return (!HasTypeBits(entry.node, VYN_TYPE_DECISION) && IsObserved(node)) ||
         (entry.entryFlags & (VYN_ENTRY_ANCESTOR | VYN_ENTRY_EVIDENCE_CLEARED)) != 0;
}

bool VYN_network::DefinitionUnreadWhileParentsGo(int) const {
  return !dbn && (networkFlags & VYN_NET_AUTO_UPDATE) == 0;
}

bool VYN_network::WalkMayInvalidate(int node) const {
  const VYN_node* n = GetNode(node);
  const VYN_nodeValue* value = n != nullptr ? n->Value() : nullptr;
  if (value == nullptr || !value->IsValueValid()) return false;
  return !value->IsObserved() || HasTypeBits(n, VYN_TYPE_DECISION);
}

bool VYN_network::SomeWalkableValueValid() {
  // Most values noted are observed ones, which no walk invalidates.
  for (int h : newlyValid) {
    if (WalkMayInvalidate(h)) {
      maybeValid = true;
      EndWalkRun();
      break;
    }
  }
  newlyValid.clear();
  return maybeValid;
}

void VYN_network::WalkInvalidate(VYN_nodeValue* value) {
  if (value == nullptr || !value->IsValueValid()) return;
  value->ClearValueFlag(VYN_VALUE_VALID);
  ++walkCleared;
}

int VYN_network::MarkEvidenceAncestors() {
  CleanFlag(VYN_ENTRY_VISITED | VYN_ENTRY_ANCESTOR | VYN_ENTRY_FROM_CHILD | VYN_ENTRY_FROM_PARENT);
  int valid = 0;
  bool soft = false;
  bool improper = false;
  walkDecisions = false;
  for (int i = 0; i < capacity; ++i) {
    const VYN_node* node = entries[i].node;
    if (node == nullptr || node->Value() == nullptr) continue;
    if (HasTypeBits(node, VYN_TYPE_DECISION)) walkDecisions = true;
    int bits = node->Value()->GetValueFlags();
    if (bits & VYN_VALUE_SOFT_EVIDENCE) soft = true;
    if ((bits & VYN_VALUE_VALID) != 0 && ((bits & kObservedBits) == 0 || HasTypeBits(node, VYN_TYPE_DECISION))) {
      ++valid;
    }
    if (entries[i].improperTable) improper = true;
    if (((bits & VYN_VALUE_SOFT_EVIDENCE) != 0 || entries[i].improperTable) && (bits & kObservedBits) == 0) {
      // Soft evidence weighs as an observed child of its node would, and so
      // does a table with a column that is not a distribution: the node and
      // its ancestors lie above evidence, and a change reaching it from one
      // parent reaches its other parents too.
      entries[i].entryFlags |= VYN_ENTRY_ANCESTOR;
      MarkParentsAncestors(i);
      continue;
    }
    if ((bits & VYN_VALUE_EVIDENCE) == 0 || (bits & VYN_VALUE_PROPAGATED_EVIDENCE) != 0) continue;
    MarkParentsAncestors(i);
  }
  maybeSoft = soft;
  maybeImproper = improper;
  return valid;
}

bool VYN_network::TableWeighsParents(int node) const {
  const VYN_node* n = GetNode(node);
  VYN_nodeDefinition* definition = n != nullptr ? n->Definition() : nullptr;
  return definition != nullptr && VYN_TableWeighsParents(*definition);
}

void VYN_network::NoteTableColumns(int node) {
  if (!IsOccupied(node)) return;
  const bool weighs = TableWeighsParents(node);
  if (weighs) maybeImproper = true;
  if (entries[node].improperTable == weighs) return;
  // The marks of a run of walks were made with the old flag.
  EndWalkRun();
  entries[node].improperTable = weighs;
}

void VYN_network::NoteTableNumbers(int node) {
  if (IsOccupied(node) && !entries[node].improperTable && TableWeighsParents(node)) NoteTableColumns(node);
}

void VYN_network::NoteAllTableColumns() {
  for (int i = 0; i < capacity; ++i) NoteTableColumns(i);
}

void VYN_network::NoteImproperTable(int node) {
  if (IsOccupied(node) && entries[node].improperTable) NoteTableColumns(node);
}

void VYN_network::NoteImproperChildren(int node) {
  const VYN_intArray& children = entries[node].children;
  for (int k = 0; k < children.NumItems(); ++k) NoteImproperTable(children.Subscript(k));
}

void VYN_network::MarkParentsAncestors(int node) {
  const VYN_intArray& parents = entries[node].parents;
  for (int k = 0; k < parents.NumItems(); ++k) {
    int parent = parents.Subscript(k);
    if (!IsOccupied(parent) || (entries[parent].entryFlags & VYN_ENTRY_ANCESTOR) != 0) continue;
    entries[parent].entryFlags |= VYN_ENTRY_ANCESTOR;
    MarkAncestorsAlong(parent);
  }
}

void VYN_network::BeginWalk(WalkRun kind, int node, bool markStart) {
  if (kind != WalkRun::kNone && walkRun == kind && !maybePropagated) {
    // The run goes on over the marks of its earlier walks. Evidence entered
    // makes its node's ancestors ancestors of evidence (soft evidence: the
    // node and its ancestors); cleared evidence leaves its ancestors marked,
    // where its own walk went both ways.
    if (kind == WalkRun::kEntered && markStart) MarkParentsAncestors(node);
    if (kind == WalkRun::kEntered && !markStart && (entries[node].entryFlags & VYN_ENTRY_ANCESTOR) == 0) {
      entries[node].entryFlags |= VYN_ENTRY_ANCESTOR;
      MarkAncestorsAlong(node);
    }
  } else {
    runValid = MarkEvidenceAncestors();
    // Propagated evidence and decisions stop the walk where ancestor marks
    // pass: the walk of evidence entered (or cleared) would not reach all
    // that its marks change, so no run goes on beside them.
    walkRun = maybePropagated || walkDecisions ? WalkRun::kNone : kind;
  }
  walkCleared = 0;
  // The start sends to both sides, whatever an earlier walk of the run left.
  if (markStart) entries[node].entryFlags = (entries[node].entryFlags | VYN_ENTRY_VISITED) & ~VYN_ENTRY_FROM_PARENT;
}

void VYN_network::EndWalk() {
  if (runValid < 0) return;
  runValid -= walkCleared;
  // The changes after this one skip their walks until a value is valid again.
  if (runValid <= 0) {
    maybeValid = false;
    EndWalkRun();
  }
}

void VYN_network::ClearWalkMarksBelow(int node) {
  constexpr int kMarks = VYN_ENTRY_VISITED | VYN_ENTRY_ANCESTOR | VYN_ENTRY_FROM_CHILD | VYN_ENTRY_FROM_PARENT;
  entries[node].entryFlags &= ~kMarks;
  WalkDescendants(node, [this](int c) {
    entries[c].entryFlags &= ~kMarks;
    return true;
  });
}

int VYN_network::InvalidateControl(int node, int direction, int& utilityTouched) {
  EndWalkRun();
  if (!IsOccupied(node)) return VYN_OUT_OF_RANGE;
  if (direction != VYN_ENTRY_FROM_PARENT && direction != VYN_ENTRY_FROM_CHILD) {
    return VYN_OUT_OF_RANGE;
  }
  try {
    SendWalkMessage(node, direction, utilityTouched);
  } catch (const std::bad_alloc&) {
    // The walk could not go on: every belief goes instead.
    InvalidateEveryBelief();
    utilityTouched = 1;
    return ErrorH.LogError(VYN_OUT_OF_MEMORY, "Not enough memory for the invalidation walk: every belief is invalidated");
  }
  return VYN_NO_ERROR;
}

void VYN_network::SendWalkMessage(int node, int direction, int& utilityTouched) {
  const int next = InvalidateStep(node, direction, utilityTouched);
  if (next != 0) {
    InvalidateFrom(node, (next & kWalkChildren) != 0, (next & kWalkParents) != 0, utilityTouched);
  }
}

int VYN_network::InvalidateStep(int node, int direction, int& utilityTouched) {
  if (!IsOccupied(node)) return 0;
  VYN_nodeEntry& entry = entries[node];
  bool fromChild = direction == VYN_ENTRY_FROM_CHILD;

  // A node seen before: only a node first reached from a parent (an
  // unobserved one, which has not yet sent to its parents) goes on, once, to
  // its parents when a child's message comes. The first visit settled the
  // rest: a decision, an observed node and a node behind propagated
  // evidence are never marked from a parent, and the walk's start node was
  // invalidated, if at all, when the walk began.
  if (entry.entryFlags & VYN_ENTRY_VISITED) {
    if (fromChild && (entry.entryFlags & VYN_ENTRY_FROM_PARENT) != 0) {
      entry.entryFlags &= ~VYN_ENTRY_FROM_PARENT;
      return kWalkParents;
    }
    return 0;
  }

  VYN_nodeValue* value = entry.node->Value();
  const bool observed = value != nullptr && value->IsObserved();
  const int type = entry.node->Definition() != nullptr ? entry.node->Definition()->GetType() : 0;
  // Messages never pass through a decision.
  if (type & VYN_TYPE_DECISION) {
    if (fromChild && !observed) WalkInvalidate(value);
    return 0;
  }
  if (value != nullptr && (value->GetValueFlags() & VYN_VALUE_PROPAGATED_EVIDENCE) != 0 &&
      (entry.entryFlags & VYN_ENTRY_ANCESTOR) == 0) {
    return 0;
  }
  // An observed node blocks the way down and through, but opens the way
  // between its parents.
  if (observed || (entry.entryFlags & VYN_ENTRY_EVIDENCE_CLEARED) != 0) {
    if (fromChild) return 0;
    entry.entryFlags |= VYN_ENTRY_VISITED;
    return kWalkParents;
  }
  entry.entryFlags |= direction | VYN_ENTRY_VISITED;
  WalkInvalidate(value);
  if (type & VYN_TYPE_UTILITY) utilityTouched = 1;
  if (fromChild || (entry.entryFlags & VYN_ENTRY_ANCESTOR) != 0) return kWalkChildren | kWalkParents;
  return kWalkChildren;
}

void VYN_network::InvalidateFrom(int node, bool toChildren, bool toParents, int& utilityTouched) {
  // An explicit stack keeps the depth-first order of the recursive walk
  // without its depth limit; its storage stays for the next walk.
  std::vector<WalkFrame>& stack = walkStack;
  stack.clear();
  stack.push_back({node, toChildren, toParents, 0});
  while (!stack.empty()) {
    WalkFrame& frame = stack.back();
    const VYN_nodeEntry& entry = entries[frame.node];
    int numChildren = frame.toChildren ? entry.children.NumItems() : 0;
    int numParents = frame.toParents ? entry.parents.NumItems() : 0;
    if (frame.next >= numChildren + numParents) {
      stack.pop_back();
      continue;
    }
    int index = frame.next++;
    int target = index < numChildren ? entry.children.Subscript(index)
                                     : entry.parents.Subscript(index - numChildren);
    int direction = index < numChildren ? VYN_ENTRY_FROM_PARENT : VYN_ENTRY_FROM_CHILD;
    int next = InvalidateStep(target, direction, utilityTouched);  // frame may move after this
    if (next != 0) {
      stack.push_back({target, (next & kWalkChildren) != 0, (next & kWalkParents) != 0, 0});
    }
  }
}

VYN_familyColumns VYN_network::FittingColumns(int node) const {
  const VYN_node* n = GetNode(node);
  if (n == nullptr || n->Definition() == nullptr) return VYN_familyColumns();
  VYN_nodeDefinition* definition = n->Definition();
  VYN_familyColumns columns;
  const auto* noisy = definition->GetType() == VYN_NOISY_MAX ? dynamic_cast<const VYN_noisyMAX*>(definition) : nullptr;
  if (noisy != nullptr && noisy->DerivedCptEntries() > VYN_familyColumns::kWeightsOnlyEntries) {
    columns = VYN_familyColumns(*noisy);
  } else {
    VYN_Dmatrix* table = nullptr;
    const int res = definition->GetDefinition(&table);
    if (res == VYN_OUT_OF_MEMORY) return VYN_familyColumns::Unbuilt();
    if (res != VYN_NO_ERROR || table == nullptr) return VYN_familyColumns();
    columns = VYN_familyColumns(*table);
  }
  const VYN_intArray& parents = entries[node].parents;
  int numParents = parents.NumItems();
  if (!columns.HasColumns() || columns.GetNumberOfDimensions() != numParents + 1) return VYN_familyColumns();
  for (int k = 0; k < numParents; ++k) {
    const VYN_node* parent = GetNode(parents.Subscript(k));
    int count = parent != nullptr && parent->Definition() != nullptr
                    ? parent->Definition()->GetNumberOfOutcomes()
                    : VYN_OUT_OF_RANGE;
    if (count < 1 || columns.GetSizeOfDimension(k) != count) return VYN_familyColumns();
  }
  int own = definition->GetNumberOfOutcomes();
  if (own < 1 || columns.GetSizeOfDimension(numParents) != own) return VYN_familyColumns();
  return columns;
}

bool VYN_network::ReadsOtherSlice(int parent, int child) const {
  return entries[child].temporalType == VYN_TEMPORAL_TERMINAL &&
         entries[parent].temporalType == VYN_TEMPORAL_PLATE;
}

bool VYN_network::ObservedAt(int node, int& outcome) const {
  for (const EvidenceTrial* layer = trial; layer != nullptr; layer = layer->base) {
    auto assumed = layer->evidence.find(node);
    if (assumed != layer->evidence.end()) {
      outcome = assumed->second;
      return outcome >= 0;
    }
  }
  if (!IsObserved(node)) return false;
  outcome = entries[node].node->Value()->GetEvidence();
  return true;
}

bool VYN_network::ObservedCoordinates(int node, const VYN_familyColumns& table, int last,
                                      std::vector<int>& coords) const {
  const VYN_intArray& parents = entries[node].parents;
  int numParents = parents.NumItems();
  coords.assign(static_cast<std::size_t>(numParents) + 1, -1);
  for (int k = 0; k < numParents; ++k) {
    int parent = parents.Subscript(k);
    int e = -1;
    if (ReadsOtherSlice(parent, node) || !ObservedAt(parent, e)) continue;
    if (e < 0 || e >= table.GetSizeOfDimension(k)) return false;
    coords[static_cast<std::size_t>(k)] = e;
  }
  if (last < 0 || last >= table.GetSizeOfDimension(numParents)) return false;
  coords.back() = last;
  return true;
}

int VYN_network::CheckOutcomePossible(int node) const {
  // A controlled value is set, whatever its table says under its parents.
  if (IsControlled(node)) return VYN_NO_ERROR;
  VYN_node* n = entries[node].node;
  const VYN_familyColumns table = FittingColumns(node);
  // The table's own refusal said why.
  if (table.IsUnbuilt()) return VYN_OUT_OF_MEMORY;
  std::vector<int> coords;
  int e = VYN_OUT_OF_RANGE;
  if (!ObservedAt(node, e)) e = VYN_OUT_OF_RANGE;
  if (!table.HasColumns() || !ObservedCoordinates(node, table, e, coords)) return VYN_NO_ERROR;
  int res = table.Impossible(coords);
  if (res < 0) return res;
  if (res != 1) return VYN_NO_ERROR;
  return Report(VYN_OUT_OF_RANGE, OutcomeOfNode(*n, e) + " is impossible");
}

int VYN_network::Report(int code, const std::string& message) const {
  if (trial == nullptr) return ErrorH.LogError(code, message.c_str());
  trial->messages.emplace_back(code, message);
  return code;
}

int VYN_network::LogOutcomeConflict(int node, int outcome) const {
  VYN_node* n = GetNode(node);
  if (n == nullptr) return VYN_OUT_OF_RANGE;
  return Report(VYN_OUT_OF_RANGE, EnteredConflict(OutcomeOfNode(*n, outcome)));
}

int VYN_network::LogSoftEvidenceConflict(int node) const {
  VYN_node* n = GetNode(node);
  if (n == nullptr) return VYN_OUT_OF_RANGE;
  return Report(VYN_OUT_OF_RANGE, EnteredConflict(std::string("Soft evidence on node [") + n->GetId() + "]"));
}

int VYN_network::LogConflict(int first, int second) const {
  return Report(VYN_CONFLICTING_EVIDENCE, std::string("ERROR: conficting evidence between nodes [") +
                                              GetNode(first)->GetId() + "] and [" + GetNode(second)->GetId() + "]");
}

// Trials of evidence

bool VYN_network::EvidenceAllowed(int node, int outcome, const EvidenceTrial* assumed) {
  EvidenceTrial tried;
  tried.base = assumed;
  TrialScope scope(trial, tried);
  // An observation may only confirm what the node already shows.
  int shown = -1;
  if (ObservedAt(node, shown) && shown != outcome) return false;
  tried.evidence[node] = outcome;
  if (CheckOutcomePossible(node) != VYN_NO_ERROR) return false;
  if ((networkFlags & VYN_NET_FUNCTION_DETERMINE) == 0) return true;
  std::vector<std::pair<int, std::vector<double>>> unused;
  return DetermineFrom(node, unused, tried.visited) == VYN_NO_ERROR;
}

bool VYN_network::SomeOutcomeAllowed(int node, const std::vector<double>& weights, const EvidenceTrial* assumed) {
  for (std::size_t j = 0; j < weights.size(); ++j) {
    if (weights[j] > 0.0 && EvidenceAllowed(node, static_cast<int>(j), assumed)) return true;
  }
  return false;
}

int VYN_network::CheckSoftEvidencePossible(int node, const std::vector<double>& weights) {
  try {
    return SoftEvidencePossible(node, weights);
  } catch (const std::bad_alloc&) {
    return ErrorH.LogError(VYN_OUT_OF_MEMORY, "Not enough memory to check the soft evidence");
  }
}

int VYN_network::SoftEvidencePossible(int node, const std::vector<double>& weights) {
  if (!IsOccupied(node)) return VYN_OUT_OF_RANGE;
  SyncFlags();
  int shown = -1;
  const bool observed = ObservedAt(node, shown);
  if ((networkFlags & VYN_NET_RELEVANCE) == 0 || (changeMask & VYN_CHANGE_EVIDENCE_SET) == 0) {
    // Without the checks only propagated evidence still stands against it.
    const bool room = !observed || (shown >= 0 && static_cast<std::size_t>(shown) < weights.size() &&
                                    weights[static_cast<std::size_t>(shown)] > 0.0);
    return room ? VYN_NO_ERROR : LogSoftEvidenceConflict(node);
  }
  if (SomeOutcomeAllowed(node, weights, trial)) return VYN_NO_ERROR;
  return LogSoftEvidenceConflict(node);
}

int VYN_network::CheckSoftEvidenceKeepsRoom(int node, const EvidenceTrial& view) {
  if (!maybeSoft) return VYN_NO_ERROR;
  // The view holds what the new evidence forces.
  const std::vector<int> soft = SoftEvidenceReached(node, view);
  if (soft.empty()) return VYN_NO_ERROR;
  // Before the evidence: the values as they stand, the node unobserved.
  EvidenceTrial without;
  without.evidence[node] = -1;
  for (int s : soft) {
    std::vector<double> weights;
    if (entries[s].node->Value()->GetSoftEvidence(weights) != VYN_NO_ERROR) continue;
    if (SomeOutcomeAllowed(s, weights, &view)) continue;
    // Soft evidence that had no room before is not this evidence's doing.
    if (!SomeOutcomeAllowed(s, weights, &without)) continue;
    int e = -1;
    ObservedAt(node, e);
    return LogOutcomeConflict(node, e);
  }
  return VYN_NO_ERROR;
}

// A trial reads the observations of the nodes it enters, of their parents,
// of their children and of their children's parents; it enters its start
// and the nodes it forces, each an unobserved parent or child of a node it
// entered. Its answer can differ with the change only where it reads a
// changed observation, so only where it enters one of the nodes whose
// reading covers a changed node: the changed nodes themselves, their
// parents, their children and their children's parents. The soft evidence
// to try is that of these nodes, and of the nodes from which a chain of
// forcings can lead to one of them: the walk goes back from each unobserved
// node reached to the neighbours that a trial must have entered before it
// could force the node: a parent where its table holds a 1, a child where
// the child's table can pin it (SlicePinsParent), the parents observed
// outside the change taken as they are and any other one as if a trial
// could assume an outcome for it; and, through an observed child whose
// table can pin it, that child's other parents, whose entry takes the
// child's upward step. Each node a trial forces has such a neighbour
// entered before it, so the walk back from a node a trial enters meets the
// trial's start. Observations are read as the current trial sees them.
std::vector<int> VYN_network::SoftEvidenceReached(int node, const EvidenceTrial& forced) const {
  std::unordered_set<int> changed{node};
  for (const auto& f : forced.evidence) changed.insert(f.first);
  auto hasSoft = [this](int h) {
    const VYN_nodeValue* v = entries[h].node->Value();
    return v != nullptr && (v->GetValueFlags() & VYN_VALUE_SOFT_EVIDENCE) != 0;
  };
  std::unordered_set<int> reached;
  std::vector<int> pending;  // reached nodes that a chain of forcings may enter
  std::vector<int> soft;
  std::vector<int> coords;  // the slices' coordinates, one buffer for the walk
  int shown = -1;
  auto observed = [&](int h) { return ObservedAt(h, shown); };
  auto reach = [&](int h) {
    if (!IsOccupied(h) || !reached.insert(h).second) return;
    if (h != node && hasSoft(h)) soft.push_back(h);
    if (!observed(h)) pending.push_back(h);
  };
  for (int c : changed) {
    reach(c);
    const VYN_intArray& parents = entries[c].parents;
    for (int k = 0; k < parents.NumItems(); ++k) reach(parents.Subscript(k));
    const VYN_intArray& children = entries[c].children;
    for (int k = 0; k < children.NumItems(); ++k) {
      const int child = children.Subscript(k);
      reach(child);
      if (!IsOccupied(child)) continue;
      const VYN_intArray& coParents = entries[child].parents;
      for (int j = 0; j < coParents.NumItems(); ++j) reach(coParents.Subscript(j));
    }
  }
  // A node can start a trial (soft evidence) or be forced (unobserved).
  auto enterable = [&](int h) { return IsOccupied(h) && reached.count(h) == 0 && (!observed(h) || hasSoft(h)); };
  while (!pending.empty()) {
    const int y = pending.back();
    pending.pop_back();
    const VYN_node* target = entries[y].node;
    if (target->Value() == nullptr || HasTypeBits(target, VYN_TYPE_UTILITY | VYN_TYPE_DECISION)) continue;
    // Its parents, through a column of ones of its table: where the table
    // holds a 1 any parent may be the one whose assumed outcome completes it.
    const VYN_intArray& parents = entries[y].parents;
    bool down = false;
    bool downKnown = false;
    for (int k = 0; k < parents.NumItems(); ++k) {
      const int x = parents.Subscript(k);
      if (!enterable(x)) continue;
      if (!downKnown) {
        down = ObservedSliceHolds(y, 1.0, changed, coords);
        downKnown = true;
      }
      if (down) reach(x);
    }
    // Its children, through their tables; an observed child through its
    // other parents.
    const VYN_intArray& children = entries[y].children;
    for (int k = 0; k < children.NumItems(); ++k) {
      const int x = children.Subscript(k);
      if (!IsOccupied(x) || HasTypeBits(entries[x].node, VYN_TYPE_DECISION) || ReadsOtherSlice(y, x)) continue;
      const bool enter = enterable(x);
      if (!enter && !(observed(x) && !hasSoft(x))) continue;
      if (!SlicePinsParent(x, y, changed, coords)) continue;
      if (enter) {
        reach(x);
        continue;
      }
      const VYN_intArray& coParents = entries[x].parents;
      for (int j = 0; j < coParents.NumItems(); ++j) {
        const int f = coParents.Subscript(j);
        if (f != y && enterable(f)) reach(f);
      }
    }
  }
  std::sort(soft.begin(), soft.end());
  return soft;
}

VYN_familyColumns VYN_network::ObservedSlice(int node, const std::unordered_set<int>& changed,
                                             std::vector<int>& coords) const {
  VYN_familyColumns table = FittingColumns(node);
  if (!table.HasColumns()) return VYN_familyColumns();
  const VYN_intArray& parents = entries[node].parents;
  coords.assign(static_cast<std::size_t>(parents.NumItems()) + 1, -1);
  for (int k = 0; k < parents.NumItems(); ++k) {
    const int parent = parents.Subscript(k);
    int e = -1;
    if (changed.count(parent) != 0 || ReadsOtherSlice(parent, node) || !ObservedAt(parent, e)) continue;
    if (e < 0 || e >= table.GetSizeOfDimension(k)) return VYN_familyColumns();
    coords[static_cast<std::size_t>(k)] = e;
  }
  return table;
}

// The weights' view of a noisy-MAX is not scanned: it may hold the value,
// and may pin the parent (the walk then reaches more, never less).
bool VYN_network::ObservedSliceHolds(int node, double v, const std::unordered_set<int>& changed,
                                     std::vector<int>& coords) const {
  const VYN_familyColumns columns = ObservedSlice(node, changed, coords);
  if (!columns.HasColumns()) return false;
  return columns.Table() == nullptr || TableHolds(*columns.Table(), v, coords) == 1;
}

bool VYN_network::SlicePinsParent(int child, int parent, const std::unordered_set<int>& changed,
                                  std::vector<int>& coords) const {
  const VYN_familyColumns columns = ObservedSlice(child, changed, coords);
  const int k = entries[child].parents.FindPosition(parent);
  if (!columns.HasColumns() || k < 0) return false;
  if (columns.Table() == nullptr) return coords[static_cast<std::size_t>(k)] < 0;
  const VYN_Dmatrix* table = columns.Table();
  // Each configuration of the other dimensions, with the parent's at 0;
  // along the parent's dimension one nonzero entry pins it.
  const std::size_t slot = static_cast<std::size_t>(k);
  if (coords[slot] >= 0) return false;  // observed: not to be forced
  coords[slot] = 0;
  const VYN_doubleArray& items = table->GetItems();
  const int stride = table->GetPreProd()[k];
  const int outcomes = table->GetSizeOfDimension(k);
  const int res = VYN_ScanTableBox(*table, coords, [&](int index) {
    int nonzero = 0;
    for (int i = 0; i < outcomes && nonzero < 2; ++i) {
      if (items[index + i * stride] != 0.0) ++nonzero;
    }
    return nonzero != 1;
  });
  return res == 0;
}

int VYN_network::FunctionDetermine(int node) {
  try {
    VYN_handleSet visited;
    return FunctionDetermine(node, visited);
  } catch (const std::bad_alloc&) {
    // What was forced before memory ran out is not known to be whole.
    DropAllForced(true);
    return ErrorH.LogError(VYN_OUT_OF_MEMORY, "Not enough memory to derive the propagated evidence");
  }
}

int VYN_network::FunctionDetermine(int node, VYN_handleSet& visited) {
  std::vector<std::pair<int, std::vector<double>>> dropped;
  int res = DetermineFrom(node, dropped, visited);
  if (res != VYN_NO_ERROR && !dropped.empty()) {
    SuspendChanges();
    for (const auto& d : dropped) {
      VYN_nodeValue* value = entries[d.first].node->Value();
      value->ClearPropagatedEvidence();
      value->SetSoftEvidence(d.second);
    }
    ResumeChanges();
  }
  return res;
}

int VYN_network::DetermineFrom(int node, std::vector<std::pair<int, std::vector<double>>>& dropped,
                               VYN_handleSet& visitedNodes, int onlyChild, bool upward, bool coParents) {
  // The derivation recurses into every node that it forces; an explicit
  // stack of frames keeps that order without a depth limit. A frame first
  // looks at the children (downwards), then at the parents (upwards), then
  // pushes a frame for the upward step of each observed child, which reads
  // the node's observation.
  enum Stage { kDown, kUpStart, kUp, kCo, kDone };
  constexpr int kChildDone = INT_MAX;
  struct Frame {
    int node = -1;
    int evidence = -1;
    Stage stage = kDown;
    int index = 0;     // position in the child or parent list
    int outcome = -1;  // next outcome of the current child; -1 before its coordinates
    std::vector<int> coords;
    int only = kAllChildren;  // the one child to look at, kAllChildren or kNoChildren
    bool upward = true;       // whether the parents are looked at
    bool co = true;           // whether the observed children's upward steps are taken
  };
  // The frames below `depth` are the stack; those above keep their
  // coordinate buffers for the next push (a frame per forced node would
  // otherwise allocate its own).
  std::vector<Frame> frames;
  std::size_t depth = 0;
  // The buffers go back to the network's pool when the derivation ends.
  struct GiveBack {
    std::vector<Frame>& frames;
    std::vector<std::vector<int>>& pool;
    ~GiveBack() {
      try {
        for (Frame& f : frames) {
          if (f.coords.capacity() > 0) pool.push_back(std::move(f.coords));
        }
      } catch (const std::bad_alloc&) {
        // A buffer that finds no room in the pool is freed with its frame.
      }
    }
  } giveBack{frames, coordsPool};
  auto push = [this, &frames, &depth](int n, int e, Stage stage, int only, bool up, bool co) {
    if (depth == frames.size()) {
      frames.emplace_back();
      if (!coordsPool.empty()) {
        frames.back().coords = std::move(coordsPool.back());
        coordsPool.pop_back();
      }
    }
    Frame& f = frames[depth++];
    f.node = n;
    f.evidence = e;
    f.stage = stage;
    f.index = 0;
    f.outcome = -1;
    f.coords.clear();
    f.only = only;
    f.upward = up;
    f.co = co;
  };

  // The observation that starts the derivation, named when it is refused.
  int started = -1;
  if (IsOccupied(node)) ObservedAt(node, started);

  // Storing propagated evidence drops the node's soft evidence, which the
  // caller gives back when the derivation fails. Soft evidence that gives
  // the forced outcome no weight makes the evidence impossible: the
  // observation that started the derivation conflicts with it.
  auto force = [this, node, started, &dropped](int target, int outcome, int table) {
    VYN_nodeValue* value = entries[target].node->Value();
    std::vector<double> weights;
    if (value->GetSoftEvidence(weights) == VYN_NO_ERROR) {
      if (outcome < static_cast<int>(weights.size()) && !(weights[static_cast<std::size_t>(outcome)] > 0.0)) {
        return LogOutcomeConflict(node, started);
      }
      if (trial == nullptr) dropped.emplace_back(target, std::move(weights));
    }
    if (trial != nullptr) {
      trial->evidence[target] = outcome;
      trial->support[target] = table;
    } else if (value->SetPropagatedEvidence(outcome) == VYN_NO_ERROR) {
      entries[target].forcedBy = table;
    }
    return VYN_NO_ERROR;
  };

  auto visited = [&visitedNodes](int n) { return visitedNodes.count(n) > 0; };
  // A conflict ends the derivation, unless the trial passes over it.
  auto fails = [this](int res) {
    if (res == VYN_NO_ERROR) return false;
    if (trial == nullptr || !trial->passOver) return true;
    trial->conflicted = true;
    return false;
  };

  auto enter = [this, &push, &visitedNodes](int n, bool lookUp) {
    int e = -1;
    if (!IsOccupied(n) || !ObservedAt(n, e)) return VYN_OUT_OF_RANGE;
    visitedNodes.insert(n);
    push(n, e, kDown, kAllChildren, lookUp, true);
    return VYN_NO_ERROR;
  };

  // Observed parents force a child into outcome j when every column they
  // leave open forces it. The upward step of a child so forced finds
  // nothing (j has probability 1 under every outcome of a parent that is
  // not observed, and under the outcome of each that is) unless a parent
  // has a single outcome: `lookUp` says whether it is taken.
  auto down = [this, &force, &visited, &fails](Frame& f, int& next, bool& lookUp) {
    const VYN_intArray& children = entries[f.node].children;
    const int count = f.only == kAllChildren ? children.NumItems() : f.only == kNoChildren ? 0 : 1;
    while (f.index < count) {
      // A column forces one outcome at most: once one is, the child is done.
      if (f.outcome == kChildDone) {
        ++f.index;
        f.outcome = -1;
        continue;
      }
      int child = f.only == kAllChildren ? children.Subscript(f.index) : f.only;
      VYN_node* c = GetNode(child);
      VYN_familyColumns table;
      // A controlled child is cut from its parents: its table reads none.
      if (c != nullptr && c->Value() != nullptr && !HasTypeBits(c, VYN_TYPE_UTILITY | VYN_TYPE_DECISION) &&
          !IsControlled(child)) {
        table = FittingColumns(child);
        if (table.IsUnbuilt() && fails(VYN_OUT_OF_MEMORY)) return VYN_OUT_OF_MEMORY;
      }
      if (table.HasColumns() && f.outcome < 0) {
        if (ObservedCoordinates(child, table, 0, f.coords)) f.outcome = 0;
        else table = VYN_familyColumns();
      }
      if (!table.HasColumns()) {
        ++f.index;
        f.outcome = -1;
        continue;
      }
      int outcomes = table.GetSizeOfDimension(static_cast<int>(f.coords.size()) - 1);
      while (f.outcome < outcomes) {
        int j = f.outcome++;
        f.coords.back() = j;
        int res = table.Forced(f.coords);
        if (res < 0) return res;
        if (res != 1) continue;
        f.outcome = kChildDone;
        int shown = -1;
        if (ObservedAt(child, shown)) {
          if (shown != j && fails(LogConflict(f.node, child))) return VYN_CONFLICTING_EVIDENCE;
          continue;
        }
        res = force(child, j, child);
        if (res != VYN_NO_ERROR) {
          if (fails(res)) return res;
          continue;
        }
        if (!visited(child)) {
          next = child;
          lookUp = false;
          for (int k = 0; k + 1 < static_cast<int>(f.coords.size()) && !lookUp; ++k) {
            lookUp = table.GetSizeOfDimension(k) < 2;
          }
          return VYN_NO_ERROR;
        }
      }
      ++f.index;
      f.outcome = -1;
    }
    f.stage = kUpStart;
    return VYN_NO_ERROR;
  };

  // A parent is forced into outcome i when i is its only outcome under which
  // the node's observation has a non-zero probability.
  // A controlled value (an intervention) tells nothing of its parents.
  auto up = [this, node, started, &force, &visited, &fails](Frame& f, int& next) {
    VYN_node* n = entries[f.node].node;
    const VYN_familyColumns table = HasTypeBits(n, VYN_TYPE_DECISION) || !f.upward || IsControlled(f.node)
                                        ? VYN_familyColumns()
                                        : FittingColumns(f.node);
    if (table.IsUnbuilt() && fails(VYN_OUT_OF_MEMORY)) return VYN_OUT_OF_MEMORY;
    if (f.stage == kUpStart) {
      if (!table.HasColumns() || !ObservedCoordinates(f.node, table, f.evidence, f.coords)) {
        f.stage = kCo;
        f.index = 0;
        return VYN_NO_ERROR;
      }
      f.stage = kUp;
      f.index = 0;
    }
    if (!table.HasColumns()) {
      f.stage = kCo;
      f.index = 0;
      return VYN_NO_ERROR;
    }
    const VYN_intArray& parents = entries[f.node].parents;
    while (f.index < parents.NumItems()) {
      int k = f.index++;
      int parent = parents.Subscript(k);
      VYN_node* p = GetNode(parent);
      if (p == nullptr || HasTypeBits(p, VYN_TYPE_UTILITY | VYN_TYPE_DECISION) || ReadsOtherSlice(parent, f.node)) {
        continue;
      }
      int possible = 0;
      int found = -1;
      int outcomes = table.GetSizeOfDimension(k);
      std::size_t slot = static_cast<std::size_t>(k);
      // The tried coordinate goes back to what it was: an observed parent
      // stays known to the parents after it, whatever their order.
      const int held = f.coords[slot];
      for (int i = 0; i < outcomes && possible < 2; ++i) {
        f.coords[slot] = i;
        int res = table.Impossible(f.coords);
        f.coords[slot] = held;
        if (res < 0) return res;
        if (res != 1) {
          ++possible;
          found = i;
        }
      }
      if (possible != 1 || p->Value() == nullptr) continue;
      int shown = -1;
      if (ObservedAt(parent, shown)) {
        if (shown != found && fails(LogConflict(f.node, parent))) return VYN_CONFLICTING_EVIDENCE;
        continue;
      }
      int res = force(parent, found, f.node);
      if (res != VYN_NO_ERROR) {
        if (fails(res)) return res;
        continue;
      }
      // The parent's own table may give the forced outcome no chance: the
      // evidence is then as impossible as if it had been entered there. The
      // message says so and then names the observation refused for it.
      int allowed = CheckOutcomePossible(parent);
      if (allowed != VYN_NO_ERROR && fails(LogOutcomeConflict(node, started))) return VYN_OUT_OF_RANGE;
      if (!visited(parent)) {
        next = parent;
        return VYN_NO_ERROR;
      }
    }
    f.stage = kCo;
    f.index = 0;
    return VYN_NO_ERROR;
  };

  // An observed child with other parents: its upward step now reads this
  // node's observation.
  auto observedChild = [this](Frame& f) {
    if (!f.co) return -1;
    const VYN_intArray& children = entries[f.node].children;
    while (f.index < children.NumItems()) {
      const int child = children.Subscript(f.index++);
      if (!IsOccupied(child) || entries[child].parents.NumItems() < 2) continue;
      const VYN_node* c = GetNode(child);
      int e = -1;
      if (c->Value() == nullptr || HasTypeBits(c, VYN_TYPE_UTILITY | VYN_TYPE_DECISION) ||
          ReadsOtherSlice(f.node, child) || !ObservedAt(child, e) || IsControlled(child)) {
        continue;
      }
      return child;
    }
    return -1;
  };

  int res = enter(node, upward);
  if (res == VYN_NO_ERROR) {
    frames[depth - 1].only = onlyChild;
    frames[depth - 1].co = coParents;
  }
  while (res == VYN_NO_ERROR && depth > 0) {
    Frame& f = frames[depth - 1];
    int next = -1;
    bool lookUp = true;
    if (f.stage == kDown) res = down(f, next, lookUp);
    if (res == VYN_NO_ERROR && next < 0 && (f.stage == kUpStart || f.stage == kUp)) res = up(f, next);
    if (res != VYN_NO_ERROR) break;
    if (next >= 0) {
      res = enter(next, lookUp);  // f may move
      continue;
    }
    if (f.stage == kCo) {
      const int child = observedChild(f);
      if (child >= 0) {
        int e = -1;
        ObservedAt(child, e);
        push(child, e, kUpStart, kNoChildren, true, false);  // f may move
        continue;
      }
    }
    --depth;
  }
  return res;
}

// An added or deleted outcome goes to the temporal extension first, then
// to the cases; a reorder and a type change go to the cases first.
// The tables that the derivations of propagated evidence read change with
// the outcomes and the types.
// The node's own evidence follows its outcomes too: the change of outcomes
// that follows takes it as changed.
int VYN_network::OnOutcomeAdded(int node, int position) {
  EndWalkRun();
  // The temporal extension first: an outcome edit keeps it aside, so that
  // its lack of memory, or one below, leaves it as it was.
  if (dbn) {
    const int grown = dbn->OnInsertOutcome(node, position);
    if (grown != VYN_NO_ERROR) return grown;
  }
  // The new outcome takes no weight of the soft evidence.
  const int res = FitEvidence(
      node, [position](int e) { return e >= position ? e + 1 : e; },
      [position](std::vector<double>& w) {
        if (position < 0 || position > static_cast<int>(w.size())) return false;
        w.insert(w.begin() + position, 0.0);
        return true;
      });
  if (res != VYN_NO_ERROR) return res;
  caseManager->OnOutcomeAdded(node, position);
  return VYN_NO_ERROR;
}

int VYN_network::OnOutcomeDeleted(int node, int position) {
  EndWalkRun();
  if (dbn) {
    const int shrunk = dbn->OnDeleteOutcome(node, position);
    if (shrunk != VYN_NO_ERROR) return shrunk;
  }
  // Evidence at the outcome goes; soft evidence keeps the weights of the
  // others, or goes when none of them is positive.
  const int res = FitEvidence(
      node, [position](int e) { return e == position ? -1 : e > position ? e - 1 : e; },
      [position](std::vector<double>& w) {
        if (position < 0 || position >= static_cast<int>(w.size())) return false;
        w.erase(w.begin() + position);
        return std::any_of(w.begin(), w.end(), [](double x) { return x > 0.0; });
      });
  if (res != VYN_NO_ERROR) return res;
  caseManager->OnOutcomeDeleted(node, position);
  return VYN_NO_ERROR;
}

int VYN_network::FitEvidence(int node, const std::function<int(int)>& outcome,
                             const std::function<bool(std::vector<double>&)>& weights) {
  const VYN_node* n = GetNode(node);
  VYN_nodeValue* value = n != nullptr ? n->Value() : nullptr;
  if (value == nullptr) return VYN_NO_ERROR;
  const int bits = value->GetValueFlags();
  if ((bits & (VYN_VALUE_EVIDENCE | VYN_VALUE_SOFT_EVIDENCE | VYN_VALUE_PROPAGATED_EVIDENCE)) == 0) {
    return VYN_NO_ERROR;
  }
  // The new weights first: what needs memory comes before any change.
  std::vector<double> w;
  bool weightsKept = false;
  if (bits & VYN_VALUE_SOFT_EVIDENCE) {
    try {
      if (value->GetSoftEvidence(w) == VYN_OUT_OF_MEMORY) return VYN_OUT_OF_MEMORY;
      w.reserve(w.size() + 1);
      weightsKept = weights(w);
    } catch (const std::bad_alloc&) {
      return VYN_OUT_OF_MEMORY;
    }
  }
  // The change of outcomes that follows derives and walks from the node,
  // and forces it afresh over its new outcomes: a forced outcome moves with
  // the outcomes meanwhile, so that soft evidence beside it stays where the
  // derivation forces the node the same way again.
  SuspendChanges();
  int res = VYN_NO_ERROR;
  if (bits & VYN_VALUE_PROPAGATED_EVIDENCE) {
    const int e = value->GetEvidence();
    value->ClearPropagatedEvidence();
    entries[node].forcedBy = -1;
    const int moved = e >= 0 ? outcome(e) : -1;
    if (moved >= 0 && value->SetPropagatedEvidence(moved) == VYN_OUT_OF_MEMORY) res = VYN_OUT_OF_MEMORY;
  }
  if (bits & VYN_VALUE_EVIDENCE) {
    const int e = value->GetEvidence();
    const int moved = e >= 0 ? outcome(e) : -1;
    if (moved < 0) {
      value->ClearEvidence();
    } else {
      // Entered again also where it stays: the beliefs of an observed node
      // are its evidence over its outcomes as they now are.
      res = value->SetEvidence(moved);
      if (res == VYN_NO_ERROR && (bits & VYN_VALUE_CONTROLLED)) value->SetValueFlag(VYN_VALUE_CONTROLLED);
    }
  } else if ((bits & VYN_VALUE_SOFT_EVIDENCE) && res == VYN_NO_ERROR) {
    res = weightsKept ? value->SetSoftEvidence(w) : VYN_WRONG_NODE_TYPE;
    if (res != VYN_NO_ERROR && res != VYN_OUT_OF_MEMORY) value->ClearEvidence();
  }
  ResumeChanges();
  if (res != VYN_OUT_OF_MEMORY) return VYN_NO_ERROR;
  // The value kept its evidence; the forced outcome it lost is derived
  // afresh by the next change.
  deriveEverything = true;
  return VYN_OUT_OF_MEMORY;
}

int VYN_network::FitEvidenceToOutcomes(int node) {
  const VYN_node* n = GetNode(node);
  const VYN_nodeDefinition* def = n != nullptr ? n->Definition() : nullptr;
  VYN_nodeValue* value = n != nullptr ? n->Value() : nullptr;
  if (def == nullptr || value == nullptr || value->GetType() != VYN_BELIEFVECTOR) return 0;
  const int count = def->GetNumberOfOutcomes();
  if (count < 1) return 0;
  const int bits = value->GetValueFlags();
  bool fits = (bits & kObservedBits) == 0 || value->GetEvidence() < count;
  // The beliefs of an observed node are its evidence over its outcomes (a
  // plate node's are rows per slice, computed by an update).
  if (fits && (bits & kObservedBits) != 0 && entries[node].temporalType != VYN_TEMPORAL_PLATE) {
    fits = value->GetSize() == count;
  }
  if (fits && (bits & VYN_VALUE_SOFT_EVIDENCE) != 0) {
    std::vector<double> w;
    try {
      if (value->GetSoftEvidence(w) == VYN_NO_ERROR) fits = static_cast<int>(w.size()) == count;
    } catch (const std::bad_alloc&) {
      return VYN_OUT_OF_MEMORY;
    }
  }
  if (fits) return 0;
  const int res = FitEvidence(
      node, [count](int e) { return e < count ? e : -1; },
      [count](std::vector<double>& w) {
        w.resize(static_cast<std::size_t>(count), 0.0);
        return std::any_of(w.begin(), w.end(), [](double x) { return x > 0.0; });
      });
  return res == VYN_NO_ERROR ? 1 : res;
}

// The per-order definitions and the stored evidence of later slices follow a
// reorder as they follow inserted and deleted outcomes. The node's table and
// its children's are permuted, and its observation now names another
// outcome: a change of its outcomes.
int VYN_network::OnReorderOutcomes(int node, const VYN_intArray& order) {
  EndWalkRun();
  // New outcome i is old outcome order[i].
  const int res = FitEvidence(
      node, [&order](int e) { return order.FindPosition(e); },
      [&order](std::vector<double>& w) {
        if (static_cast<int>(w.size()) != order.NumItems()) return false;
        const std::vector<double> old = w;
        for (int i = 0; i < order.NumItems(); ++i) {
          const int from = order.Subscript(i);
          if (from < 0 || from >= static_cast<int>(old.size())) return false;
          w[static_cast<std::size_t>(i)] = old[static_cast<std::size_t>(from)];
        }
        return true;
      });
  if (res != VYN_NO_ERROR) return res;
  caseManager->OnReorderOutcomes(node, order);
  if (dbn) {
    const int moved = VYN_StatusOrOutOfMemory([&] { return dbn->OnReorderOutcomes(node, order); });
    if (moved != VYN_NO_ERROR) return moved;
  }
  // A change of a guarded call that cannot be worked out fails the call.
  if (IsOccupied(node) && TableChanged(node, VYN_CHANGE_OUTCOMES) == VYN_OUT_OF_MEMORY) return VYN_OUT_OF_MEMORY;
  return VYN_NO_ERROR;
}

// A new definition and value: the node's table, its children's (rebuilt for
// its outcomes) and its evidence (taken over by the new value) changed.
int VYN_network::OnTypeChanged(int node, int oldType) {
  EndWalkRun();
  if (IsOccupied(node)) NoteImproperChildren(node);
  // A valid observed value may now be a decision's, which a walk invalidates.
  const VYN_node* changed = GetNode(node);
  if (changed != nullptr && changed->Value() != nullptr) {
    NoteValueFlags(node, changed->Value()->GetValueFlags(), VYN_VALUE_VALID);
  }
  // (The temporal extension followed before the node's change was made.)
  caseManager->OnTypeChanged(node, oldType);
  if (IsOccupied(node)) TableChanged(node, VYN_CHANGE_OUTCOMES);
  return VYN_NO_ERROR;
}

// Evidence over the whole network

int VYN_network::ClearAllEvidence() {
  EndWalkRun();
  SyncFlags();
  // One change: the values' own notifications are held back.
  SuspendChanges();
  bool cleared = false;
  bool observedLeft = false;
  for (int i = 0; i < capacity; ++i) {
    VYN_node* node = entries[i].node;
    entries[i].forcedBy = -1;
    if (node == nullptr || node->Value() == nullptr) continue;
    VYN_nodeValue* value = node->Value();
    const int bits = value->GetValueFlags();
    if (bits & VYN_VALUE_PROPAGATED_EVIDENCE) {
      value->ClearPropagatedEvidence();
      // Soft evidence entered on a node that evidence forced stays beside
      // the forced outcome; it goes with the rest.
      if (value->GetValueFlags() & VYN_VALUE_SOFT_EVIDENCE) {
        cleared = true;
        value->ClearEvidence();
      }
    } else {
      if (bits & (VYN_VALUE_EVIDENCE | VYN_VALUE_SOFT_EVIDENCE)) cleared = true;
      value->ClearEvidence();
    }
    if (value->IsObserved()) observedLeft = true;
  }
  ResumeChanges();
  maybePropagated = false;
  // What stays observed (a kind that keeps its evidence) may force others.
  if (observedLeft) deriveEverything = true;
  if (dbn) {
    if (dbn->HasAnyEvidence()) cleared = true;
    dbn->ClearAllEvidence();
  }
  if (cleared) InvalidateAllBeliefs();
  if (networkFlags & VYN_NET_RELEVANCE) AutoUpdate();
  return VYN_NO_ERROR;
}

int VYN_network::ClearAllPropagatedEvidence() {
  DropAllForced(true);
  return VYN_NO_ERROR;
}

int VYN_network::GetAllEvidenceNodes(VYN_intArray& out) const {
  for (int i = 0; i < capacity; ++i) {
    if (!IsObserved(i)) continue;
    int res = out.Add(i);
    if (res != VYN_NO_ERROR) return res;
  }
  return VYN_NO_ERROR;
}

int VYN_network::IsThereAnyEvidence() const {
  for (int i = 0; i < capacity; ++i) {
    if (IsObserved(i)) return 1;
  }
  return 0;
}

int VYN_network::IsThereAnyDecision() const {
  for (int i = 0; i < capacity; ++i) {
    if (HasTypeBits(entries[i].node, VYN_TYPE_DECISION) && IsObserved(i)) return 1;
  }
  return 0;
}

int VYN_network::ClearAllDecision() {
  for (int i = 0; i < capacity; ++i) {
    VYN_node* node = entries[i].node;
    if (HasTypeBits(node, VYN_TYPE_DECISION) && node->Value() != nullptr) node->Value()->ClearEvidence();
  }
  return VYN_NO_ERROR;
}

int VYN_network::InvalidateDecisions() {
  for (int i = 0; i < capacity; ++i) {
    VYN_node* node = entries[i].node;
    if (HasTypeBits(node, VYN_TYPE_DECISION)) WalkInvalidate(node->Value());
  }
  return VYN_NO_ERROR;
}

int VYN_network::InvalidateAllBeliefs() {
  EndWalkRun();
  // Afterwards the only valid values are observed ones: of those a walk
  // could invalidate only decisions.
  bool validDecision = false;
  bool soft = false;
  for (int i = 0; i < capacity; ++i) {
    VYN_node* node = entries[i].node;
    if (node == nullptr || node->Value() == nullptr) continue;
    VYN_nodeValue* value = node->Value();
    value->InvalidateBeliefs();
    if (value->GetValueFlags() & VYN_VALUE_SOFT_EVIDENCE) soft = true;
    if (value->IsValueValid() && HasTypeBits(node, VYN_TYPE_DECISION)) validDecision = true;
  }
  maybeSoft = soft;
  maybeValid = validDecision;
  newlyValid.clear();
  return VYN_NO_ERROR;
}
