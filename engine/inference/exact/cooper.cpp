#include "inference/exact/cooper.h"

#include "definitions/deftable.h"
#include "definitions/valexpectedutility.h"
#include "definitions/valmauexpectedutility.h"
#include "foundation/errorstrings.h"
#include "foundation/general.h"
#include "foundation/idarray.h"
#include "network/memoryguard.h"
#include "network/node.h"
#include "network/nodedef.h"
#include "network/nodeval.h"
#include "network/refusal.h"

#include <algorithm>
#include <cfloat>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>
#include <string>
#include <vector>

namespace {

bool IsDecision(const VYN_network& net, int h) { return (VYN_NodeTypeOf(net, h) & VYN_TYPE_DECISION) != 0; }

std::string IdOf(const VYN_network& net, int h) {
  const VYN_node* node = net.GetNode(h);
  return node != nullptr ? node->GetId() : std::to_string(h);
}

int OutcomeCount(const VYN_network& net, int h) {
  const VYN_node* node = net.GetNode(h);
  return node != nullptr && node->Definition() != nullptr ? node->Definition()->GetNumberOfOutcomes() : 0;
}

// The chance kinds whose beliefs are stored per scenario and which the
// roll-back averages over.
bool IsChanceKind(int type) {
  return type == VYN_CPT || type == VYN_TRUTHTABLE || type == VYN_NOISY_MAX || type == VYN_NOISY_ADDER ||
         type == VYN_CAST || type == VYN_DEMORGAN;
}

// A value made ready for its indexing parents: a table of one entry per
// outcome and no indexing parents. Soft evidence is the user's and stays
// (ReCreateFromNetworkStructure would drop it with every flag); the reset
// before the solve left such a value of that shape already.
int ResetForIndexing(const VYN_network& net, int h, VYN_nodeValue& value) {
  if ((value.GetValueFlags() & VYN_VALUE_SOFT_EVIDENCE) == 0) return value.ReCreateFromNetworkStructure();
  VYN_Dmatrix* table = nullptr;
  int res = value.GetValue(&table);
  if (res == VYN_NO_ERROR && table == nullptr) res = VYN_OUT_OF_RANGE;
  if (res != VYN_NO_ERROR) return res;
  int k = OutcomeCount(net, h);
  value.ClearIndexingParents();
  res = table->Setup(&k, 1);
  if (res != VYN_NO_ERROR) return res;
  table->FillWith(0.0);
  value.ClearValueFlag(VYN_VALUE_VALID);
  return VYN_NO_ERROR;
}

// One slot per handle of the network's table.
std::size_t Slots(const VYN_network& net) {
  return static_cast<std::size_t>(std::max(net.GetCapacity(), net.GetLastNode() + 1));
}

// Sets a network's change mask for a while.
class MaskSetting {
 public:
  MaskSetting(VYN_network& net, int mask) : network(net), saved(net.changeMask) { network.changeMask = mask; }
  ~MaskSetting() { network.changeMask = saved; }
  MaskSetting(const MaskSetting&) = delete;
  MaskSetting& operator=(const MaskSetting&) = delete;

 private:
  VYN_network& network;
  int saved;
};

// Counts of scenarios and table entries: they stop at kMostCount rather
// than wrap.
constexpr std::uint64_t kMostCount = std::numeric_limits<std::uint64_t>::max();

std::uint64_t Times(std::uint64_t a, std::uint64_t b) { return b != 0 && a > kMostCount / b ? kMostCount : a * b; }

std::uint64_t Plus(std::uint64_t a, std::uint64_t b) { return a > kMostCount - b ? kMostCount : a + b; }

std::string CountText(std::uint64_t count) {
  return count == kMostCount ? "at least " + std::to_string(count) : std::to_string(count);
}

// The entries that a node adds to a table it indexes: its outcomes, or 1.
std::uint64_t Entries(const VYN_network& net, int h) {
  return static_cast<std::uint64_t>(std::max(1, OutcomeCount(net, h)));
}

// The size of a value's own last dimension: the outcomes for beliefs and
// decisions, 1 for expected utilities.
std::uint64_t OwnEntries(const VYN_network& net, int h) {
  const VYN_node* node = net.GetNode(h);
  const int type = node != nullptr && node->Value() != nullptr ? node->Value()->GetType() : 0;
  return type == VYN_BELIEFVECTOR || type == VYN_LISTOFDECISIONS ? Entries(net, h) : 1;
}

// Sets evidence 0 again on a value whose evidence a probe cleared, without
// invalidating anything.
int RestoreProbeEvidence(VYN_network& copy, VYN_nodeValue& value) {
  copy.changeMask &= ~VYN_CHANGE_EVIDENCE_SET;
  int res = value.SetEvidence(0);
  copy.changeMask |= VYN_CHANGE_EVIDENCE_SET;
  return res;
}

}  // namespace

// Shared services

int VYN_NodeTypeOf(const VYN_network& net, int handle) {
  const VYN_node* node = net.GetNode(handle);
  return node != nullptr && node->Definition() != nullptr ? node->Definition()->GetType() : VYN_NO_DEFINITION;
}

VYN_nodeValue* VYN_NodeValueOf(const VYN_network& net, int handle) {
  const VYN_node* node = net.GetNode(handle);
  return node != nullptr ? node->Value() : nullptr;
}

bool VYN_IsNodeObserved(const VYN_network& net, int handle) {
  const VYN_nodeValue* value = VYN_NodeValueOf(net, handle);
  return value != nullptr && value->IsObserved();
}

VYN_solveScope::VYN_solveScope(VYN_network& net) : network(net), flags(net.networkFlags), mask(net.changeMask) {
  network.networkFlags &= ~VYN_NET_AUTO_UPDATE;
  network.changeMask = 0;
}

VYN_solveScope::~VYN_solveScope() {
  network.networkFlags = flags;
  network.changeMask = mask;
}

int VYN_FindIndexingCandidates(VYN_network& diagram, VYN_intArray& candidates) {
  candidates.Flush();
  VYN_intArray order;
  int res = diagram.TemporalOrder(order);
  if (res != VYN_NO_ERROR) return res;
  std::vector<char> listed(Slots(diagram), 0);
  for (int i = 0; i < order.NumItems(); ++i) {
    const int h = order.Subscript(i);
    if (VYN_IsNodeObserved(diagram, h) || listed[static_cast<std::size_t>(h)]) continue;
    bool candidate = VYN_NodeTypeOf(diagram, h) == VYN_LIST;
    const VYN_intArray& children = diagram.GetChildren(h);
    for (int c = 0; !candidate && c < children.NumItems(); ++c) candidate = IsDecision(diagram, children.Subscript(c));
    if (!candidate) continue;
    res = candidates.Add(h);
    if (res != VYN_NO_ERROR) return res;
    listed[static_cast<std::size_t>(h)] = 1;
  }
  return VYN_NO_ERROR;
}

namespace {

// The chunk of candidates that starts at position `start`.
int ChunkFrom(VYN_network& diagram, const VYN_intArray& candidates, int start, VYN_intArray& chunk) {
  chunk.Flush();
  for (int i = start; i < candidates.NumItems(); ++i) {
    const int h = candidates.Subscript(i);
    int res = chunk.Add(h);
    if (res != VYN_NO_ERROR) return res;
    if (IsDecision(diagram, h)) break;
  }
  return VYN_NO_ERROR;
}

}  // namespace

int VYN_NextTemporalChunk(VYN_network& diagram, const VYN_intArray& candidates, int after, VYN_intArray& chunk) {
  int start = 0;
  if (after != -1) {
    const int position = candidates.FindPosition(after);
    if (position < 0) {
      chunk.Flush();
      return VYN_NO_ERROR;
    }
    start = position + 1;
  }
  return ChunkFrom(diagram, candidates, start, chunk);
}

int VYN_LinkDecisionNodes(VYN_network& diagram, const VYN_intArray& candidates, VYN_intArray& addedArcs) {
  // The candidates are distinct: each chunk starts where the one before
  // ended, right after its decision.
  VYN_intArray chunk;
  int res = ChunkFrom(diagram, candidates, 0, chunk);
  if (res != VYN_NO_ERROR || chunk.NumItems() == 0) return res;
  int next = chunk.NumItems();
  int d = chunk.Subscript(chunk.NumItems() - 1);
  for (;;) {
    res = ChunkFrom(diagram, candidates, next, chunk);
    if (res != VYN_NO_ERROR) return res;
    next += chunk.NumItems();
    if (chunk.NumItems() == 0) return VYN_NO_ERROR;
    const int n = chunk.Subscript(chunk.NumItems() - 1);
    if (!IsDecision(diagram, d) || !IsDecision(diagram, n)) return VYN_NO_ERROR;
    bool adjacent = false;
    for (int i = 0; i < chunk.NumItems() && !adjacent; ++i) adjacent = diagram.Related(d, chunk.Subscript(i));
    if (!adjacent) {
      // The arc tells the solvers the order; when it cannot be added the
      // message still says which order was assumed.
      diagram.AddArc(d, n);
      res = addedArcs.Add(d);
      if (res == VYN_NO_ERROR) res = addedArcs.Add(n);
      if (res != VYN_NO_ERROR) return res;
      const std::string message =
          "Temporal order assumed: node [" + IdOf(diagram, d) + "] before node [" + IdOf(diagram, n) + "]";
      ErrorH.LogError(VYN_OUT_OF_RANGE, message.c_str());
    }
    d = n;
  }
}

int VYN_UtilityToChance(VYN_network& copy, int handle, double lowest) {
  VYN_node* node = copy.GetNode(handle);
  auto* table = node != nullptr ? dynamic_cast<VYN_table*>(node->Definition()) : nullptr;
  if (table == nullptr) return VYN_WRONG_NODE_TYPE;
  int res = table->NormalizeExpectedUtilities(0.0, 0.0, lowest, 1.0);
  if (res != VYN_NO_ERROR) return res;
  VYN_Dmatrix* utilities = nullptr;
  res = table->GetDefinition(&utilities);
  if (res != VYN_NO_ERROR || utilities == nullptr) return res != VYN_NO_ERROR ? res : VYN_OUT_OF_RANGE;
  VYN_doubleArray kept;
  res = (kept = utilities->GetItems());
  if (res != VYN_NO_ERROR) return res;
  const int columns = utilities->GetSize();

  res = node->ChangeType(VYN_CPT);
  if (res != VYN_NO_ERROR) return res;
  VYN_Dmatrix* cpt = nullptr;
  res = node->Definition()->GetDefinition(&cpt);
  if (res != VYN_NO_ERROR || cpt == nullptr) return res != VYN_NO_ERROR ? res : VYN_OUT_OF_RANGE;
  const int n = node->Definition()->GetNumberOfOutcomes();
  if (n < 2 || static_cast<long long>(columns) * n != cpt->GetSize()) return VYN_OUT_OF_RANGE;
  cpt->FillWith(0.0);
  for (int i = 0; i < columns; ++i) {
    const double u = kept.Subscript(i);
    cpt->Subscript(i * n) = u;
    cpt->Subscript(i * n + 1) = 1.0 - u;
  }
  // The table was filled in place: what the type change derived from the
  // one before goes.
  return node->Definition()->AfterDirectChange(VYN_DIRECT_CHANGE);
}

int VYN_ChanceToCpt(VYN_network& copy, int handle) {
  const int type = VYN_NodeTypeOf(copy, handle);
  if (type == VYN_CAST || type == VYN_DEMORGAN) return VYN_NO_ERROR;
  VYN_node* node = copy.GetNode(handle);
  return node != nullptr ? node->ChangeType(VYN_CPT) : VYN_OUT_OF_RANGE;
}

void VYN_PrepareScenarioRuns(VYN_network& copy) {
  copy.networkFlags |= VYN_NET_RELEVANCE | VYN_NET_FUNCTION_DETERMINE;
  copy.changeMask = VYN_CHANGE_EVIDENCE_SET | VYN_CHANGE_EVIDENCE_CLEARED;
  copy.ClearAllTargets();
  copy.SetFlag(VYN_ENTRY_VISITED);
  copy.InvalidateAllBeliefs();
  // The reset before the solve took the valid flag from the observed values
  // too; the algorithms expect them to hold their observation as beliefs.
  for (int h = copy.GetFirstNode(); h >= 0; h = copy.GetNextNode(h)) {
    VYN_nodeValue* value = VYN_NodeValueOf(copy, h);
    VYN_Dmatrix* beliefs = nullptr;
    if (value == nullptr || !value->IsObserved() || value->GetType() != VYN_BELIEFVECTOR ||
        value->GetValue(&beliefs) != VYN_NO_ERROR || beliefs == nullptr) {
      continue;
    }
    const int outcome = value->GetEvidence();
    if (outcome < 0 || outcome >= beliefs->GetSize()) continue;
    beliefs->FillWith(0.0);
    beliefs->Subscript(outcome) = 1.0;
    value->SetValueFlag(VYN_VALUE_VALID);
  }
}

// Solver

VYN_CooperSolver::VYN_CooperSolver() = default;

int VYN_CooperSolver::Solve(VYN_network* net) {
  if (net == nullptr) return ErrorH.LogError(VYN_OUT_OF_RANGE, "Cooper's algorithm: no network to solve");
  diagram = net;
  beliefUpdates = 0;
  VYN_solveScope scope(*net);
  int res = VYN_NO_ERROR;
  try {
    res = Run();
  } catch (const std::bad_alloc&) {
    res = Fail(VYN_OUT_OF_MEMORY);
  }
  if (res != VYN_NO_ERROR || temporaryNode == 0) {
    DeleteTemporaryNode();
    return res;
  }
  // The temporary node's arcs go with the network's reactions to a change:
  // one that runs out of memory takes every value's validity, and the solve
  // then has no result to answer. One worked out changes no value the solve
  // wrote (the temporary node only summed the utilities), so what it
  // invalidates (every value, with relevance off) is valid again.
  std::vector<int> valid;
  try {
    for (int h = net->GetFirstNode(); h >= 0; h = net->GetNextNode(h)) {
      const VYN_nodeValue* value = net->GetNode(h)->Value();
      if (h != globalUtility && value != nullptr && value->IsValueValid()) valid.push_back(h);
    }
  } catch (const std::bad_alloc&) {
    DeleteTemporaryNode();
    return Fail(VYN_OUT_OF_MEMORY);
  }
  const long unworked = net->ChangesNotWorkedOut();
  DeleteTemporaryNode();
  if (net->ChangesNotWorkedOut() != unworked) return Fail(VYN_OUT_OF_MEMORY);
  for (int h : valid) {
    VYN_nodeValue* value = net->GetNode(h)->Value();
    if (!value->IsValueValid()) value->SetValueFlag(VYN_VALUE_VALID);
  }
  return res;
}

int VYN_CooperSolver::CleanUp(int deep) {
  if (deep != 0) {
    scenario.Flush();
    workingCopy.CleanUp(deep);
    utilityList.Flush();
    scenarioNodes.Flush();
  }
  DeleteTemporaryNode();
  diagram = nullptr;
  ordering.Flush();
  return VYN_NO_ERROR;
}

void VYN_CooperSolver::DeleteTemporaryNode() {
  if (temporaryNode == 0 || diagram == nullptr) return;
  MaskSetting quiet(*diagram, 0);
  diagram->DeleteNode(globalUtility);
  temporaryNode = 0;
}

int VYN_CooperSolver::Fail(int status) {
  diagram->InvalidateAllBeliefs();
  return ErrorH.LogError(status, "Error when running Cooper's algorithm");
}

int VYN_CooperSolver::RunBN() {
  ++beliefUpdates;
  return workingCopy.CallBNAlgorithm();
}

int VYN_CooperSolver::Run() {
  globalUtility = -1;
  temporaryNode = 0;
  decisionTree = 1;
  int res = FindGlobalUtility();
  if (res != VYN_NO_ERROR) {
    if (utilityList.NumItems() > 0 || res == VYN_OUT_OF_MEMORY) return Fail(res);
    ErrorH.LogError(res, "Utilities not specified. Policies cannot be evaluated");
    decisionTree = 0;
  }
  res = FindAllPossibleIndexingParents();
  if (res == VYN_NO_ERROR) res = LinkDecisionNodes();
  if (res == VYN_NO_ERROR) res = RefuseScenariosPastTheCap();
  if (res == VYN_NO_ERROR) res = workingCopy.Copy(*diagram, false);
  if (res != VYN_NO_ERROR) return Fail(res);
  // The solve's own edits of its copy (type changes that drop arcs) are no
  // news for the caller.
  workingCopy.networkFlags = (workingCopy.networkFlags & ~VYN_NET_AUTO_UPDATE) | VYN_NET_QUIET_REFUSALS;

  res = SetAllIndexingParents();
  if (res == VYN_NO_ERROR) res = PruneIrrelevantParts();
  if (res == VYN_NO_ERROR) res = TransformIntoBN();
  if (res != VYN_NO_ERROR) return Fail(res);

  // Per handle: where the diagram value's indexing parents are among the
  // scenario nodes, and which scenario nodes are chance nodes.
  const std::size_t slots = Slots(*diagram);
  written.assign(slots, 0);
  chanceScenario.assign(slots, 0);
  parentPositions.assign(slots, {});
  for (int i = 0; i < scenarioNodes.NumItems(); ++i) {
    const int h = scenarioNodes.Subscript(i);
    chanceScenario[static_cast<std::size_t>(h)] = IsDecision(*diagram, h) ? 0 : 1;
  }
  for (int h = diagram->GetFirstNode(); h >= 0; h = diagram->GetNextNode(h)) {
    const VYN_nodeValue* value = VYN_NodeValueOf(*diagram, h);
    if (value == nullptr) continue;
    const VYN_intArray& parents = value->GetIndexingParents();
    for (int i = 0; i < parents.NumItems(); ++i) {
      parentPositions[static_cast<std::size_t>(h)].push_back(scenarioNodes.FindPosition(parents.Subscript(i)));
    }
  }

  VYN_PrepareScenarioRuns(workingCopy);
  res = CalcExpectedUtilities(0);
  if (res != VYN_NO_ERROR) return Fail(res);

  res = DeNormalizeUtilityNodes();
  if (res == VYN_NO_ERROR) res = CalculateMAUNodes();
  if (res == VYN_NO_ERROR && decisionTree != 0) res = SolveDecisionTree();
  if (res != VYN_NO_ERROR) return Fail(res);

  MarkValues();
  if (decisionTree == 0) InvalidateDecisions(diagram);
  return VYN_NO_ERROR;
}

int VYN_CooperSolver::FindAllUtilityNodes(VYN_network* net) {
  utilityList.Flush();
  const VYN_intArray& order = net->WholeOrdering();
  for (int i = 0; i < order.NumItems(); ++i) {
    const int h = order.Subscript(i);
    if ((VYN_NodeTypeOf(*net, h) & VYN_TYPE_UTILITY) == 0) continue;
    int res = utilityList.Add(h);
    if (res != VYN_NO_ERROR) return res;
  }
  return VYN_NO_ERROR;
}

int VYN_CooperSolver::FindGlobalUtility() {
  globalUtility = -1;
  temporaryNode = 0;
  int res = FindAllUtilityNodes(diagram);
  if (res != VYN_NO_ERROR) return res;
  if (utilityList.NumItems() == 0) return VYN_OUT_OF_RANGE;
  VYN_intArray terminal;
  for (int i = 0; i < utilityList.NumItems(); ++i) {
    const int u = utilityList.Subscript(i);
    if (diagram->NumChildren(u) == 0 && (res = terminal.Add(u)) != VYN_NO_ERROR) return res;
  }
  if (terminal.NumItems() == 0) return VYN_OUT_OF_RANGE;
  if (terminal.NumItems() == 1) {
    globalUtility = terminal.Subscript(0);
    return VYN_NO_ERROR;
  }
  // The terminal utilities add up in a multi-attribute node of weights 1.
  // The node takes its kind once its arcs are in, so that the weights are
  // made once for all the parents rather than reshaped for each.
  const int g = diagram->AddNode(VYN_NO_DEFINITION, nullptr);
  if (g < 0) return g;
  globalUtility = g;
  temporaryNode = 1;
  res = utilityList.Add(g);
  for (int i = 0; i < terminal.NumItems() && res == VYN_NO_ERROR; ++i) res = diagram->AddArc(terminal.Subscript(i), g);
  if (res == VYN_NO_ERROR) res = diagram->GetNode(g)->ChangeType(VYN_MAU);
  return res;
}

int VYN_CooperSolver::FindAllPossibleIndexingParents() { return VYN_FindIndexingCandidates(*diagram, candidates); }

int VYN_CooperSolver::GetNextTemporalChunk(int after, VYN_intArray& chunk) {
  return VYN_NextTemporalChunk(*diagram, candidates, after, chunk);
}

int VYN_CooperSolver::LinkDecisionNodes() { return VYN_LinkDecisionNodes(*diagram, candidates, addedArcs); }

int VYN_CooperSolver::AddIndexingParent(int node, int parent) {
  VYN_nodeValue* value = VYN_NodeValueOf(*diagram, node);
  if (value == nullptr) return VYN_NO_ERROR;
  const int res = value->AddIndexingParent(parent);
  if (res == VYN_NO_ERROR) return VYN_NO_ERROR;
  const std::string message =
      "The table of node [" + IdOf(*diagram, node) + "] over its indexing parents cannot be made";
  return ErrorH.LogError(res, message.c_str());
}

int VYN_CooperSolver::Probe(int candidate, int node, std::vector<char>& used, std::vector<int>& found) {
  VYN_nodeValue* target = VYN_NodeValueOf(workingCopy, node);
  VYN_nodeValue* probe = VYN_NodeValueOf(workingCopy, candidate);
  if (target == nullptr || probe == nullptr) return VYN_NO_ERROR;
  target->SetValueFlag(VYN_VALUE_VALID);
  const long unworked = workingCopy.ChangesNotWorkedOut();
  probe->ClearEvidence();
  // Without memory to work out what the evidence reaches, every value is
  // invalidated, which says nothing of this one.
  if (workingCopy.ChangesNotWorkedOut() != unworked) {
    RestoreProbeEvidence(workingCopy, *probe);
    return VYN_RefuseOutOfMemory(&workingCopy, "work out the indexing parents of", node);
  }
  if (!target->IsValueValid()) {
    found.push_back(candidate);
    used[static_cast<std::size_t>(candidate)] = 1;
  }
  return RestoreProbeEvidence(workingCopy, *probe);
}

// Step 3 of the probes (see SetAllIndexingParents): with exactly the used
// candidates observed, every value that the enumeration writes but the
// global utility, the decisions and the used candidates' own is probed for
// the used candidates.
int VYN_CooperSolver::ProbeOtherValues(std::vector<char>& used, std::vector<IndexedValue>& values) {
  VYN_network& copy = workingCopy;
  std::vector<char> candidate(used.size(), 0);
  int res = VYN_NO_ERROR;
  for (int i = 0; i < candidates.NumItems() && res == VYN_NO_ERROR; ++i) {
    const int h = candidates.Subscript(i);
    candidate[static_cast<std::size_t>(h)] = 1;
    if (used[static_cast<std::size_t>(h)]) res = RestoreProbeEvidence(copy, *VYN_NodeValueOf(copy, h));
  }
  const VYN_intArray order(copy.WholeOrdering());
  for (int i = 0; i < order.NumItems() && res == VYN_NO_ERROR; ++i) {
    const int h = order.Subscript(i);
    // Decisions get their tables from the roll-back.
    if (h == globalUtility || VYN_NodeValueOf(*diagram, h) == nullptr || VYN_IsNodeObserved(copy, h) ||
        IsDecision(*diagram, h) || (used[static_cast<std::size_t>(h)] && candidate[static_cast<std::size_t>(h)])) {
      continue;
    }
    values.push_back({h, {}, true});
    for (int k = 0; k < candidates.NumItems() && res == VYN_NO_ERROR; ++k) {
      const int c = candidates.Subscript(k);
      if (used[static_cast<std::size_t>(c)]) res = Probe(c, h, used, values.back().parents);
    }
  }
  return res;
}

// The indexing parents come from the copy's relevance bookkeeping: a probe
// clears one candidate's evidence and sees whether a value loses its valid
// flag. Each kind of value is probed in the evidence state of the
// enumeration in which its numbers are computed, so that every candidate
// its numbers depend on is found:
// 1. the global utility, with every candidate observed: the candidates it
//    depends on are needed;
// 2. each needed chance candidate, with the candidates before it observed
//    and the later ones not (its distribution is taken at that point of the
//    enumeration): the earlier candidates it depends on are needed too;
// 3. every other value that the enumeration writes, with exactly the
//    needed candidates observed (a complete scenario).
// The needed candidates, in candidate order, are the scenario nodes and
// index the global utility, so that the roll-back finds each of them in its
// table. The probes only gather the indexing parents; the diagram's tables
// are made once their sizes are known to be within the limit.
int VYN_CooperSolver::SetAllIndexingParents() {
  VYN_network& copy = workingCopy;
  std::vector<char> used(Slots(copy), 0);
  std::vector<IndexedValue> values;
  int res = VYN_NO_ERROR;
  {
    MaskSetting quiet(copy, 0);
    for (int i = 0; i < candidates.NumItems() && res == VYN_NO_ERROR; ++i) {
      VYN_nodeValue* value = VYN_NodeValueOf(copy, candidates.Subscript(i));
      if (value != nullptr) res = value->SetEvidence(0);
    }
    if (res != VYN_NO_ERROR) return res;
    const int flags = copy.networkFlags;
    copy.networkFlags = (flags & ~(VYN_NET_FUNCTION_DETERMINE | VYN_NET_AUTO_UPDATE)) | VYN_NET_RELEVANCE;
    MaskSetting probing(copy, VYN_CHANGE_EVIDENCE_SET | VYN_CHANGE_EVIDENCE_CLEARED);

    const bool global = globalUtility >= 0 && VYN_NodeValueOf(*diagram, globalUtility) != nullptr;
    // The scenario nodes are the candidates marked used, and the later
    // probes only add to them: once the ones marked here make more
    // scenarios than a 64-bit count holds, the solve is refused with the
    // counts it would reach at the end (both at their cap), and the probes
    // that remain are left out.
    bool pastCount = false;
    if (global) {
      // This pass only marks the candidates used; the global utility is
      // indexed by all of them, gathered below.
      std::vector<int> found;
      std::uint64_t scenarios = 1;
      for (int i = 0; i < candidates.NumItems() && res == VYN_NO_ERROR && !pastCount; ++i) {
        const int c = candidates.Subscript(i);
        res = Probe(c, globalUtility, used, found);
        if (used[static_cast<std::size_t>(c)]) scenarios = Times(scenarios, Entries(*diagram, c));
        pastCount = scenarios == kMostCount;
      }
    }

    for (int i = candidates.NumItems() - 1; i >= 0 && res == VYN_NO_ERROR && !pastCount; --i) {
      const int h = candidates.Subscript(i);
      VYN_nodeValue* own = VYN_NodeValueOf(copy, h);
      if (own != nullptr) own->ClearEvidence();
      if (!used[static_cast<std::size_t>(h)] || IsDecision(*diagram, h)) continue;
      values.push_back({h, {}, false});
      for (int k = 0; k < i && res == VYN_NO_ERROR; ++k) {
        res = Probe(candidates.Subscript(k), h, used, values.back().parents);
      }
    }

    if (global && res == VYN_NO_ERROR) {
      values.push_back({globalUtility, {}, true});
      for (int i = 0; i < candidates.NumItems(); ++i) {
        const int c = candidates.Subscript(i);
        if (used[static_cast<std::size_t>(c)]) values.back().parents.push_back(c);
      }
    }

    if (res == VYN_NO_ERROR && !pastCount) res = ProbeOtherValues(used, values);
    copy.networkFlags = flags & ~VYN_NET_AUTO_UPDATE;
  }
  if (res != VYN_NO_ERROR) return res;

  scenarioNodes.Flush();
  for (int i = 0; i < candidates.NumItems() && res == VYN_NO_ERROR; ++i) {
    if (used[static_cast<std::size_t>(candidates.Subscript(i))]) res = scenarioNodes.Add(candidates.Subscript(i));
  }
  if (res == VYN_NO_ERROR) res = CheckSize(values);
  if (res != VYN_NO_ERROR) return res;

  for (const IndexedValue& v : values) {
    VYN_nodeValue* value = VYN_NodeValueOf(*diagram, v.node);
    res = ResetForIndexing(*diagram, v.node, *value);
    for (std::size_t k = 0; k < v.parents.size() && res == VYN_NO_ERROR; ++k) {
      res = AddIndexingParent(v.node, v.parents[k]);
    }
    VYN_Dmatrix* table = nullptr;
    if (res == VYN_NO_ERROR && v.undefined && value->GetValue(&table) == VYN_NO_ERROR && table != nullptr) {
      table->FillWith(VYN_UNDEF);
    }
    if (res != VYN_NO_ERROR) return res;
  }

  res = scenario.SetSize(scenarioNodes.NumItems());
  if (res != VYN_NO_ERROR) return res;
  scenario.FillWith(0);
  MaskSetting quiet(copy, 0);
  for (int i = 0; i < candidates.NumItems(); ++i) {
    VYN_nodeValue* value = VYN_NodeValueOf(copy, candidates.Subscript(i));
    if (value != nullptr && (value->GetValueFlags() & VYN_VALUE_EVIDENCE) != 0) value->ClearEvidence();
  }
  return VYN_NO_ERROR;
}

// The scenarios are every combination of outcomes of the scenario nodes.
// The tables are those that SetAllIndexingParents makes and the decisions'
// option tables of the roll-back, each over the retained scenario nodes
// before its decision. Counts stop growing at the largest 64-bit number.
int VYN_CooperSolver::CheckSize(const std::vector<IndexedValue>& values) {
  std::uint64_t scenarios = 1;
  for (int i = 0; i < scenarioNodes.NumItems(); ++i) {
    scenarios = Times(scenarios, Entries(*diagram, scenarioNodes.Subscript(i)));
  }
  std::uint64_t entries = 0;
  const IndexedValue* global = nullptr;
  for (const IndexedValue& v : values) {
    std::uint64_t size = OwnEntries(*diagram, v.node);
    for (int p : v.parents) size = Times(size, Entries(*diagram, p));
    entries = Plus(entries, size);
    if (v.node == globalUtility) global = &v;
  }
  if (global != nullptr && decisionTree != 0) {
    std::uint64_t before = 1;
    for (int i = 0; i < candidates.NumItems(); ++i) {
      const int k = candidates.Subscript(i);
      if (IsDecision(*diagram, k)) entries = Plus(entries, Times(before, Entries(*diagram, k)));
      if (std::find(global->parents.begin(), global->parents.end(), k) != global->parents.end()) {
        before = Times(before, Entries(*diagram, k));
      }
    }
  }
  const auto limit = static_cast<std::uint64_t>(VYN_COOPER_LIMIT);
  if (scenarios <= limit && entries <= limit) return VYN_NO_ERROR;
  const std::string message = "Cooper's algorithm: the diagram needs " + CountText(scenarios) +
                              " scenarios (value tables of " + CountText(entries) +
                              " entries), more than the limit of " + std::to_string(VYN_COOPER_LIMIT);
  // A diagram past the limit is said to be, not a lack of memory.
  VYN_memoryGuard::Explained();
  return ErrorH.LogError(VYN_OUT_OF_MEMORY, message.c_str());
}

// The probe of the global utility marks every candidate whose evidence,
// cleared while the other candidates hold theirs, reaches the utility. A
// path of arcs from the candidate to the utility through nodes that are
// neither observed, decisions nor candidates always does (the invalidation
// walk passes down through them), so those candidates are scenario nodes
// whatever the probes find besides. When they alone make more scenarios
// than a 64-bit count holds, the solve is refused with the counts that the
// probes would reach (both at their cap), before the working copy is made.
int VYN_CooperSolver::RefuseScenariosPastTheCap() {
  if (globalUtility < 0 || VYN_NodeValueOf(*diagram, globalUtility) == nullptr ||
      VYN_IsNodeObserved(*diagram, globalUtility)) {
    return VYN_NO_ERROR;
  }
  const std::size_t slots = Slots(*diagram);
  std::vector<char> candidate(slots, 0);
  for (int i = 0; i < candidates.NumItems(); ++i) candidate[static_cast<std::size_t>(candidates.Subscript(i))] = 1;
  std::vector<char> reached(slots, 0);
  std::vector<int> stack{globalUtility};
  reached[static_cast<std::size_t>(globalUtility)] = 1;
  std::uint64_t scenarios = 1;
  while (!stack.empty() && scenarios != kMostCount) {
    const VYN_intArray& parents = diagram->GetParents(stack.back());
    stack.pop_back();
    for (int i = 0; i < parents.NumItems(); ++i) {
      const int p = parents.Subscript(i);
      const std::size_t slot = static_cast<std::size_t>(p);
      if (reached[slot]) continue;
      reached[slot] = 1;
      if (candidate[slot]) {
        scenarios = Times(scenarios, Entries(*diagram, p));
      } else if (VYN_NodeValueOf(*diagram, p) != nullptr && !VYN_IsNodeObserved(*diagram, p) &&
                 !IsDecision(*diagram, p)) {
        stack.push_back(p);
      }
    }
  }
  if (scenarios != kMostCount) return VYN_NO_ERROR;
  IndexedValue global{globalUtility, {}, true};
  scenarioNodes.Flush();
  for (int i = 0; i < candidates.NumItems(); ++i) {
    const int c = candidates.Subscript(i);
    if (!reached[static_cast<std::size_t>(c)]) continue;
    global.parents.push_back(c);
    int res = scenarioNodes.Add(c);
    if (res != VYN_NO_ERROR) return res;
  }
  return CheckSize({global});
}

int VYN_CooperSolver::PruneIrrelevantParts() {
  VYN_intArray all;
  int res = workingCopy.GetAllNodes(all);
  for (int i = 0; i < all.NumItems() && res == VYN_NO_ERROR; ++i) {
    if (VYN_NodeTypeOf(workingCopy, all.Subscript(i)) == VYN_MAU) res = workingCopy.DeleteNode(all.Subscript(i));
  }
  return res;
}

int VYN_CooperSolver::TransformIntoBN() {
  int res = (ordering = workingCopy.WholeOrdering());
  for (int i = 0; i < ordering.NumItems() && res == VYN_NO_ERROR; ++i) {
    const int h = ordering.Subscript(i);
    res = VYN_NodeTypeOf(workingCopy, h) == VYN_TABLE ? VYN_UtilityToChance(workingCopy, h, 0.0) : VYN_ChanceToCpt(workingCopy, h);
  }
  return res;
}

int VYN_CooperSolver::BuildCustomVector(int handle, VYN_intArray& coordinates) {
  coordinates.Flush();
  const VYN_nodeValue* value = VYN_NodeValueOf(*diagram, handle);
  if (value == nullptr) return VYN_OUT_OF_RANGE;
  const VYN_intArray& parents = value->GetIndexingParents();
  for (int i = 0; i < parents.NumItems(); ++i) {
    const int position = scenarioNodes.FindPosition(parents.Subscript(i));
    if (position < 0) return VYN_OUT_OF_RANGE;
    int res = coordinates.Add(scenario.Subscript(position));
    if (res != VYN_NO_ERROR) return res;
  }
  return VYN_NO_ERROR;
}

int VYN_CooperSolver::UpdateNode(int handle) {
  VYN_nodeValue* target = VYN_NodeValueOf(*diagram, handle);
  VYN_nodeValue* source = VYN_NodeValueOf(workingCopy, handle);
  if (target == nullptr || source == nullptr || target->IsValueValid() || !source->IsValueValid()) {
    return VYN_NO_ERROR;
  }
  const int type = VYN_NodeTypeOf(*diagram, handle);
  const bool utility = type == VYN_TABLE;
  if (!utility && !IsChanceKind(type)) return VYN_NO_ERROR;
  VYN_Dmatrix* to = nullptr;
  VYN_Dmatrix* from = nullptr;
  if (target->GetValue(&to) != VYN_NO_ERROR || to == nullptr || source->GetValue(&from) != VYN_NO_ERROR ||
      from == nullptr) {
    return VYN_NO_ERROR;
  }
  const std::vector<int>& positions = parentPositions[static_cast<std::size_t>(handle)];
  const int dimensions = to->GetNumberOfDimensions();
  if (static_cast<int>(positions.size()) + 1 != dimensions) return VYN_OUT_OF_RANGE;
  int base = 0;
  for (std::size_t i = 0; i < positions.size(); ++i) {
    if (positions[i] < 0) return VYN_OUT_OF_RANGE;
    base += scenario.Subscript(positions[i]) * to->GetPreProd().Subscript(static_cast<int>(i));
  }
  const int run = utility ? 1 : std::min(to->GetSizeOfDimension(dimensions - 1), from->GetSize());
  for (int j = 0; j < run; ++j) to->Subscript(base + j) = from->Subscript(j);
  written[static_cast<std::size_t>(handle)] = 1;
  return VYN_NO_ERROR;
}

int VYN_CooperSolver::LogFailedScenario(int positions) {
  ErrorH.LogError(VYN_NO_USEFUL_SAMPLES, "The following scenario could not be evaluated:");
  for (int i = 0; i < positions; ++i) {
    const int h = scenarioNodes.Subscript(i);
    const VYN_node* node = diagram->GetNode(h);
    VYN_idArray* names = node->Definition()->GetOutcomesNames();
    const int outcome = scenario.Subscript(i);
    const char* name = names != nullptr && outcome < names->NumItems() ? names->Subscript(outcome) : "";
    const std::string line = IdOf(*diagram, h) + " = " + name;
    ErrorH.LogError(VYN_NO_USEFUL_SAMPLES, line.c_str());
  }
  return VYN_NO_USEFUL_SAMPLES;
}

// A chance scenario node's distribution given the earlier positions is
// computed before its outcomes are enumerated, so that outcomes of
// probability 0 are passed over like those whose evidence cannot be set: a
// scenario of probability 0 would make an exact algorithm fail.
int VYN_CooperSolver::CalcExpectedUtilities(int position) {
  const int count = scenarioNodes.NumItems();
  if (position >= count) {
    int res = RunBN();
    if (res == VYN_NO_USEFUL_SAMPLES) return LogFailedScenario(count);
    if (res != VYN_NO_ERROR) return res;
    for (int i = 0; i < ordering.NumItems(); ++i) {
      const std::size_t h = static_cast<std::size_t>(ordering.Subscript(i));
      // A chance scenario node holds its evidence here; its distribution
      // was stored before its outcomes were set. A node without indexing
      // parents is the same in every scenario.
      if (chanceScenario[h] || (parentPositions[h].empty() && written[h])) continue;
      res = UpdateNode(static_cast<int>(h));
      if (res != VYN_NO_ERROR) return res;
    }
    return VYN_NO_ERROR;
  }

  const int h = scenarioNodes.Subscript(position);
  VYN_nodeValue* value = VYN_NodeValueOf(workingCopy, h);
  const int outcomes = OutcomeCount(workingCopy, h);
  const bool chance = chanceScenario[static_cast<std::size_t>(h)] != 0;
  std::vector<double> probability;
  if (chance) {
    int res = RunBN();
    if (res == VYN_NO_USEFUL_SAMPLES) return LogFailedScenario(position);
    if (res != VYN_NO_ERROR) return res;
    res = UpdateNode(h);
    if (res != VYN_NO_ERROR) return res;
    VYN_Dmatrix* beliefs = nullptr;
    if (!value->IsValueValid() || value->GetValue(&beliefs) != VYN_NO_ERROR || beliefs == nullptr) {
      return VYN_NO_ERROR;
    }
    for (int i = 0; i < beliefs->GetSize(); ++i) probability.push_back(beliefs->Subscript(i));
  }
  bool failed = false;
  for (int i = 0; i < outcomes; ++i) {
    if (chance && (static_cast<std::size_t>(i) >= probability.size() || !(probability[static_cast<std::size_t>(i)] > 0.0))) {
      continue;
    }
    // An outcome the evidence rules out is no scenario; one that memory
    // cannot be had for fails the solve.
    const int set = value->SetEvidence(i);
    if (set == VYN_OUT_OF_MEMORY) return set;
    if (set != VYN_NO_ERROR) continue;
    scenario.Subscript(position) = i;
    const int res = CalcExpectedUtilities(position + 1);
    if (res == VYN_NO_USEFUL_SAMPLES) {
      failed = true;
    } else if (res != VYN_NO_ERROR) {
      return res;
    }
  }
  if ((value->GetValueFlags() & VYN_VALUE_EVIDENCE) != 0) value->ClearEvidence();
  return failed ? VYN_NO_USEFUL_SAMPLES : VYN_NO_ERROR;
}

int VYN_CooperSolver::DeNormalizeUtilityNodes() {
  int res = FindAllUtilityNodes(diagram);
  for (int i = 0; i < utilityList.NumItems() && res == VYN_NO_ERROR; ++i) {
    const VYN_node* node = diagram->GetNode(utilityList.Subscript(i));
    const auto* table = dynamic_cast<const VYN_table*>(node->Definition());
    auto* value = dynamic_cast<VYN_expectedUtility*>(node->Value());
    if (table == nullptr || value == nullptr) continue;
    value->NormalizeExpectedUtilities(0.0, 1.0, table->GetMinimumUtility(), table->GetMaximumUtility());
  }
  return res;
}

int VYN_CooperSolver::CalculateMAUNodes() {
  int res = FindAllUtilityNodes(diagram);
  for (int i = 0; i < utilityList.NumItems() && res == VYN_NO_ERROR; ++i) {
    const int h = utilityList.Subscript(i);
    auto* value = dynamic_cast<VYN_mauExpectedUtility*>(VYN_NodeValueOf(*diagram, h));
    if (VYN_NodeTypeOf(*diagram, h) != VYN_MAU || value == nullptr) continue;
    res = value->CalculateMAU();
    if (res != VYN_NO_ERROR) {
      const std::string message = "The multi-attribute utility of node [" + IdOf(*diagram, h) + "] cannot be computed";
      return ErrorH.LogError(res, message.c_str());
    }
    written[static_cast<std::size_t>(h)] = 1;
  }
  return res;
}

int VYN_CooperSolver::PropagateHighestUtilities(VYN_Dmatrix& table, int dimension) {
  const int size = table.GetSizeOfDimension(dimension);
  if (size < 1) return VYN_OUT_OF_RANGE;
  const int stride = table.GetPreProd().Subscript(dimension);
  const int block = stride * size;
  VYN_doubleArray& data = table.GetItems();
  for (int start = 0; start < table.GetSize(); start += block) {
    for (int inner = 0; inner < stride; ++inner) {
      // Options whose scenarios could not be set hold VYN_UNDEF: they are
      // not available, whatever the number.
      double best = -DBL_MAX;
      bool any = false;
      for (int s = 0; s < size; ++s) {
        const double u = data.Subscript(start + inner + s * stride);
        if (u == VYN_UNDEF) continue;
        if (!any || u > best) best = u;
        any = true;
      }
      for (int s = 0; s < size; ++s) data.Subscript(start + inner + s * stride) = any ? best : VYN_UNDEF;
    }
  }
  return VYN_NO_ERROR;
}

// The roll-back table keeps the global utility's last dimension of size 1,
// so that it never runs out of dimensions: at the end it holds the expected
// utility of the whole diagram.
int VYN_CooperSolver::SolveDecisionTree() {
  VYN_nodeValue* global = VYN_NodeValueOf(*diagram, globalUtility);
  VYN_Dmatrix* values = nullptr;
  if (global == nullptr || global->GetValue(&values) != VYN_NO_ERROR || values == nullptr) return VYN_OUT_OF_RANGE;
  VYN_Dmatrix tree;
  int res = (tree = *values);
  VYN_intArray parents;
  if (res == VYN_NO_ERROR) res = (parents = global->GetIndexingParents());
  VYN_intArray map;
  for (int c = candidates.NumItems() - 1; c >= 0 && res == VYN_NO_ERROR; --c) {
    const int k = candidates.Subscript(c);
    const int type = VYN_NodeTypeOf(*diagram, k);
    const int d = parents.FindPosition(k);
    if (d < 0) {
      // A decision that the utility does not depend on: every option is
      // worth what the rest of the diagram is worth.
      if ((type & VYN_TYPE_DECISION) != 0) res = SetDecisionTable(k, parents, tree, true);
      continue;
    }
    // The indexing parents follow the candidate order, so the node at hand
    // is always the table's last dimension but the utility's own.
    if (d != tree.GetNumberOfDimensions() - 2) return VYN_OUT_OF_RANGE;
    if (IsChanceKind(type)) {
      VYN_nodeValue* value = VYN_NodeValueOf(*diagram, k);
      VYN_Dmatrix* weights = nullptr;
      res = value->GetValue(&weights);
      if (res != VYN_NO_ERROR || weights == nullptr) return res != VYN_NO_ERROR ? res : VYN_OUT_OF_RANGE;
      const VYN_intArray& own = value->GetIndexingParents();
      map.Flush();
      for (int i = 0; i < own.NumItems() && res == VYN_NO_ERROR; ++i) {
        const int position = parents.FindPosition(own.Subscript(i));
        res = position >= 0 && position < d ? map.Add(position) : VYN_OUT_OF_RANGE;
      }
      if (res == VYN_NO_ERROR) res = map.Add(d);
      if (res == VYN_NO_ERROR) res = tree.RemoveDimension(d, *weights, map);
    } else if ((type & VYN_TYPE_DECISION) != 0) {
      res = SetDecisionTable(k, parents, tree, false);
      if (res == VYN_NO_ERROR) res = PropagateHighestUtilities(tree, d);
      if (res == VYN_NO_ERROR) res = tree.RemoveDimension(d);
    }
  }
  return res;
}

// The decision's table: the expected utility of each option for every
// combination of the retained scenario nodes before it, which become its
// indexing parents. The roll-back table ends with the decision's options
// (spread false) or without them (spread true: every option gets the same).
int VYN_CooperSolver::SetDecisionTable(int decision, const VYN_intArray& parents, const VYN_Dmatrix& tree,
                                       bool spread) {
  VYN_nodeValue* value = VYN_NodeValueOf(*diagram, decision);
  const int before = tree.GetNumberOfDimensions() - (spread ? 1 : 2);
  int res = value->ReCreateFromNetworkStructure();
  for (int i = 0; i < before && res == VYN_NO_ERROR; ++i) res = AddIndexingParent(decision, parents.Subscript(i));
  VYN_Dmatrix* table = nullptr;
  if (res == VYN_NO_ERROR) res = value->GetValue(&table);
  if (res != VYN_NO_ERROR || table == nullptr) return res != VYN_NO_ERROR ? res : VYN_OUT_OF_RANGE;
  const int options = table->GetSizeOfDimension(before);
  const int expected = spread ? tree.GetSize() * options : tree.GetSize();
  if (table->GetNumberOfDimensions() != before + 1 || table->GetSize() != expected) return VYN_OUT_OF_RANGE;
  for (int i = 0; i < table->GetSize(); ++i) table->Subscript(i) = tree.Subscript(spread ? i / options : i);
  written[static_cast<std::size_t>(decision)] = 1;
  return VYN_NO_ERROR;
}

int VYN_CooperSolver::InvalidateDecisions(VYN_network* net) {
  for (int h = net->GetFirstNode(); h >= 0; h = net->GetNextNode(h)) {
    VYN_nodeValue* value = VYN_NodeValueOf(*net, h);
    if (value != nullptr && IsDecision(*net, h)) value->ClearValueFlag(VYN_VALUE_VALID);
  }
  return VYN_NO_ERROR;
}

// A value is valid when it holds what the solve computed for it: beliefs
// and expected utilities taken from the working copy, multi-attribute
// utilities, and the option tables of the decisions that the roll-back
// reached.
void VYN_CooperSolver::MarkValues() {
  for (int h = diagram->GetFirstNode(); h >= 0; h = diagram->GetNextNode(h)) {
    VYN_nodeValue* value = VYN_NodeValueOf(*diagram, h);
    if (value != nullptr && written[static_cast<std::size_t>(h)]) value->SetValueFlag(VYN_VALUE_VALID);
  }
}
