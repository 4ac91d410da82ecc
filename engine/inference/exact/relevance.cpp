#include "inference/exact/relevance.h"

#include "foundation/errorstrings.h"
#include "foundation/intarray.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodeval.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace {

bool IsBarrenCandidate(const VYN_rNode* v) {
  return v->evidence < 0 && !v->IsTargetNode() && v->mark != VYN_RMARK_BARREN;
}

// Clears all targets of a network that had none when the reduction began.
class TemporaryTargets {
 public:
  explicit TemporaryTargets(VYN_network* network) : net(network) {}
  TemporaryTargets(const TemporaryTargets&) = delete;
  TemporaryTargets& operator=(const TemporaryTargets&) = delete;
  ~TemporaryTargets() {
    if (net != nullptr) net->ClearAllTargets();
  }

 private:
  VYN_network* net;
};

// One pending step of Instantiate_Evidence: the node, the neighbours it
// still has to look at (a copy, since instantiation edits the lists) and
// whether it is in its forward (children) or backward (parents) phase.
struct InstantiationFrame {
  VYN_rNode* v;
  bool backward;
  std::vector<VYN_rNode*> pending;
  std::size_t next;
};

InstantiationFrame StartFrame(VYN_rNode* v) {
  v->mark = VYN_RMARK_VISITED;
  return InstantiationFrame{v, false, std::vector<VYN_rNode*>(v->children.begin(), v->children.end()), 0};
}

// The outcome that v's evidence forces on its child c (every column of c
// with v at its evidence forces it), or -1.
int ForcedChildOutcome(const VYN_rNode* c, VYN_rNode* v) { return c->Forced_State(v, v->evidence); }

// The only outcome of p that v's evidence allows, -1 when two or more do,
// -2 when none does.
int ForcedParentOutcome(const VYN_rNode* v, VYN_rNode* p) {
  int n = p->Get_Num_of_States();
  int found = -2;
  for (int l = 0; l < n; ++l) {
    if (!v->Is_State_Impossible(p, l, v->evidence)) {
      if (found >= 0) return -1;
      found = l;
    }
  }
  return found;
}

// Mark_Poly_Nuisance_Nodes with the status of the table operations: v is
// summed into its one child while it is an unobserved root that `kept`
// does not hold, and so on down.
template <typename Kept>
int SumOutNuisanceRoots(VYN_rNode* v, Kept kept) {
  while (v != nullptr) {
    if (v->evidence >= 0 || kept(v) || v->mark == VYN_RMARK_NUISANCE || !v->parents.Empty() ||
        v->children.Count() != 1) {
      return VYN_NO_ERROR;
    }
    VYN_rNode* c = v->children[0];
    // A sum whose products fall below the range of a double would lose
    // digits, or read as 0: the root stays, and the algorithm takes it in
    // with the rest.
    if (!c->Marginalizes_Exactly(v)) return VYN_NO_ERROR;
    int res = c->Marginalize(v);
    if (res != VYN_NO_ERROR) return res;
    v->mark = VYN_RMARK_NUISANCE;
    c->parents.Remove(v);
    v->children.Clear();
    v = c;
  }
  return VYN_NO_ERROR;
}

int SumOutNuisanceRoots(VYN_rNode* v) {
  return SumOutNuisanceRoots(v, [](const VYN_rNode* x) { return x->IsTargetNode(); });
}

// SumOutNuisanceRoots from every node in order.
int SumOutAllNuisanceRoots(VYN_rNetwork* temp) {
  int res = VYN_NO_ERROR;
  for (int i = 0; i < temp->GetNumberOfNodes() && res == VYN_NO_ERROR; ++i) {
    res = SumOutNuisanceRoots(temp->GetNode(i));
  }
  return res;
}

// Which components a reduction keeps: those holding a target (the beliefs
// reduction), or every one (the pieces of RelevantPieces).
enum class Keep { kTargets, kAll };

// Deletes every node of the flagged components from temp and takes
// VYN_VALUE_VALID from the beliefs of their network nodes that are not
// observed (beliefs that instantiation wrote included). The network nodes
// are appended to `handles`.
void DropComponents(VYN_rNetwork* temp, VYN_network* net, const VYN_rComponents& components,
                    const std::vector<char>& which, std::vector<int>& handles) {
  for (int h : components.Handles(which)) {
    handles.push_back(h);
    VYN_node* node = net != nullptr ? net->GetNode(h) : nullptr;
    VYN_nodeValue* value = node != nullptr ? node->Value() : nullptr;
    if (value != nullptr && !value->IsObserved()) value->ClearValueFlag(VYN_VALUE_VALID);
  }
  constexpr int kDropped = VYN_RMARK_BARREN;  // the barren nodes are gone already
  for (int i = 0; i < temp->GetNumberOfNodes(); ++i) {
    VYN_rNode* v = temp->GetNode(i);
    const int c = components.Of(v);
    if (c >= 0 && which[static_cast<std::size_t>(c)]) v->mark = kDropped;
  }
  temp->Delete_Marked_Nodes(kDropped);
}

// Numbers every component 1 to n in the marks (as Relevant_Network does
// for the components holding a target) and answers n.
int Number_All_Components(VYN_rNetwork* net) {
  net->Clean_Marks(VYN_RMARK_CLEAR);
  int j = 0;
  for (int i = 0; i < net->GetNumberOfNodes(); ++i) {
    VYN_rNode* v = net->GetNode(i);
    if (v->mark == VYN_RMARK_CLEAR) Mark_Relevant_Nodes(v, ++j);
  }
  return j;
}

// Relevant's steps 3 to 9 on the temporary network, made from `net`; the
// list, or null with status set. The parts whose evidence, used fully, has
// probability 0 are left out and their network nodes appended to
// `impossible`.
VYN_rNetworkList* Reduce(VYN_network* net, VYN_rNetwork* temp, bool deletePolyNuisance, bool useEvidenceFully,
                         Keep keep, int& status, std::vector<int>& impossible) {
  // The components as made, for the parts found impossible below; only
  // evidence can make one so.
  std::unique_ptr<VYN_rComponents> components;
  if (useEvidenceFully && temp->evidenceCount > 0) components = std::make_unique<VYN_rComponents>(*temp);
  Mark_All_Barren(temp);
  if (useEvidenceFully) {
    for (int i = 0; i < temp->GetNumberOfNodes(); ++i) {
      VYN_rNode* v = temp->GetNode(i);
      if (v->evidence >= 0 && v->mark == VYN_RMARK_CLEAR) Instantiate_Evidence(v);
    }
    Mark_All_Barren(temp);
  }
  temp->Delete_Marked_Nodes(VYN_RMARK_BARREN);
  status = Clamp_All_Evidences(temp);
  if (status != VYN_NO_ERROR) {
    return nullptr;
  }
  if (deletePolyNuisance) {
    status = SumOutAllNuisanceRoots(temp);
    if (status != VYN_NO_ERROR) return nullptr;
    temp->Delete_Marked_Nodes(VYN_RMARK_NUISANCE);
  }
  // An observed node without parents now stands alone: its evidence becomes
  // its beliefs and nothing weighs it. Evidence that instantiation derived
  // (soft evidence with one positive weight among it) was never checked
  // against the evidence of its node's parents, nor was evidence entered
  // with relevance off, so a table entry of 0 at it makes the probability
  // of the evidence of its part 0 here, also where no target needs that
  // piece of the part. A node that keeps parents is computed in its reduced
  // network, whose algorithm finds a probability of 0 itself.
  if (components != nullptr) {
    const std::vector<char> zero = ImpossibleComponents(*temp, *components);
    if (!zero.empty()) DropComponents(temp, net, *components, zero, impossible);
  }
  int n = keep == Keep::kAll ? Number_All_Components(temp) : Relevant_Network(temp);
  VYN_rNetworkList* list = Disjoint_Networks(temp, n);
  if (list == nullptr) {
    status = VYN_OUT_OF_MEMORY;
    return nullptr;
  }
  temp->ReleaseNodes();
  return list;
}

// Reduces temp, just made from net, once its status shows it complete.
VYN_rNetworkList* ReduceMade(VYN_network* net, VYN_rNetwork& temp, bool deletePolyNuisance, bool useEvidenceFully,
                             Keep keep, int& status, std::vector<int>& impossible) {
  status = temp.GetStatus();
  if (status != VYN_NO_ERROR) return nullptr;  // logged by the reduced network
  VYN_rNetworkList* list = Reduce(net, &temp, deletePolyNuisance, useEvidenceFully, keep, status, impossible);
  if (list == nullptr && status != VYN_NO_ERROR) {
    ErrorH.LogError(status, "Relevance reduction failed");
  }
  return list;
}

// Makes every node a target for as long as it lives when the network has
// none (the reduction then computes every node), and clears them again; a
// network whose targets are all gone counts as having nothing to compute.
class AllTargetsWhenNone {
 public:
  explicit AllTargetsWhenNone(VYN_network* network) {
    if (network->GetNumberOfTargets() > 0) {
      for (int h = network->GetFirstNode(); h >= 0 && !any; h = network->GetNextNode(h)) {
        any = network->IsTarget(h) == 1;
      }
      return;
    }
    restore = std::make_unique<TemporaryTargets>(network);
    for (int h = network->GetFirstNode(); h >= 0; h = network->GetNextNode(h)) network->SetTarget(h);
    any = true;
  }
  bool Any() const { return any; }

 private:
  std::unique_ptr<TemporaryTargets> restore;
  bool any = false;
};

}  // namespace

VYN_rNetworkList* Relevant(VYN_network* net, bool deletePolyNuisance, bool useEvidenceFully) {
  int status = VYN_NO_ERROR;
  return Relevant(net, deletePolyNuisance, useEvidenceFully, useEvidenceFully, status);
}

VYN_rNetworkList* Relevant(VYN_network* net, bool deletePolyNuisance, bool useEvidenceFully,
                           bool allowNoisyMaxDecomposition, int& status) {
  status = VYN_NO_ERROR;
  if (net == nullptr || net->GetNumberOfNodes() == 0) return nullptr;
  AllTargetsWhenNone targets(net);
  if (!targets.Any()) return nullptr;
  auto temp = std::make_unique<VYN_rNetwork>(*net, useEvidenceFully, allowNoisyMaxDecomposition);
  std::vector<int> impossible;
  return ReduceMade(net, *temp, deletePolyNuisance, useEvidenceFully, Keep::kTargets, status, impossible);
}

VYN_rNetworkList* RelevantPieces(VYN_network* net, std::vector<int>& impossible, int& status) {
  status = VYN_NO_ERROR;
  impossible.clear();
  if (net == nullptr || net->GetNumberOfNodes() == 0) return nullptr;
  AllTargetsWhenNone targets(net);
  auto temp = std::make_unique<VYN_rNetwork>(*net, true, true);
  return ReduceMade(net, *temp, true, true, Keep::kAll, status, impossible);
}

VYN_rNetworkList* RelevantGroup(const VYN_rNetwork& part, const std::vector<int>& positions,
                                const std::vector<char>& keep, int& status,
                                const std::vector<VYN_Dmatrix*>* alone) {
  status = VYN_NO_ERROR;
  if (positions.empty() || keep.size() != positions.size()) return nullptr;
  VYN_rNetwork temp(part, positions, alone);
  status = temp.GetStatus();
  if (status != VYN_NO_ERROR) return nullptr;  // logged by the copy
  // Kept nodes carry a mark of their own until the components are numbered.
  constexpr int kKept = -1;
  for (int i = 0; i < temp.GetNumberOfNodes(); ++i) {
    temp.GetNode(i)->mark = keep[static_cast<std::size_t>(i)] ? kKept : VYN_RMARK_CLEAR;
  }
  auto kept = [](const VYN_rNode* x) { return x->mark == kKept; };
  for (int i = 0; i < temp.GetNumberOfNodes() && status == VYN_NO_ERROR; ++i) {
    status = SumOutNuisanceRoots(temp.GetNode(i), kept);
  }
  if (status != VYN_NO_ERROR) {
    ErrorH.LogError(status, "Relevance reduction failed");
    return nullptr;
  }
  temp.Delete_Marked_Nodes(VYN_RMARK_NUISANCE);
  int n = 0;
  for (int i = 0; i < temp.GetNumberOfNodes(); ++i) {
    VYN_rNode* v = temp.GetNode(i);
    if (v->mark == kKept) Mark_Relevant_Nodes(v, ++n);
  }
  temp.Delete_Marked_Nodes(VYN_RMARK_CLEAR);
  if (n == 0) return nullptr;
  VYN_rNetworkList* list = Disjoint_Networks(&temp, n);
  if (list == nullptr) {
    status = ErrorH.LogError(VYN_OUT_OF_MEMORY, "Relevance reduction failed");
    return nullptr;
  }
  temp.ReleaseNodes();
  return list;
}

// Components as made

VYN_rComponents::VYN_rComponents(const VYN_rNetwork& net) {
  const int n = net.GetNumberOfNodes();
  component.assign(static_cast<std::size_t>(n), -1);
  handle.assign(static_cast<std::size_t>(n), -1);
  byNode.reserve(static_cast<std::size_t>(n));
  auto held = [&net](const VYN_rNode* x) { return x->network == &net && net.GetNode(x->GetPosition()) == x; };
  std::vector<const VYN_rNode*> stack;
  for (int i = 0; i < n; ++i) {
    if (component[static_cast<std::size_t>(i)] >= 0) continue;
    component[static_cast<std::size_t>(i)] = count;
    stack.push_back(net.GetNode(i));
    while (!stack.empty()) {
      const VYN_rNode* x = stack.back();
      stack.pop_back();
      auto visit = [&](const VYN_rNode* w) {
        if (!held(w) || component[static_cast<std::size_t>(w->GetPosition())] >= 0) return;
        component[static_cast<std::size_t>(w->GetPosition())] = count;
        stack.push_back(w);
      };
      for (const VYN_rNode* w : x->parents) visit(w);
      for (const VYN_rNode* w : x->children) visit(w);
    }
    ++count;
  }
  for (int i = 0; i < n; ++i) {
    const VYN_rNode* x = net.GetNode(i);
    if (x->node != nullptr) handle[static_cast<std::size_t>(i)] = x->node->Handle();
    byNode.emplace_back(x, component[static_cast<std::size_t>(i)]);
  }
  std::sort(byNode.begin(), byNode.end());
}

int VYN_rComponents::Of(const VYN_rNode* v) const {
  auto at = std::lower_bound(byNode.begin(), byNode.end(), std::make_pair(v, INT_MIN));
  return at != byNode.end() && at->first == v ? at->second : -1;
}

std::vector<int> VYN_rComponents::Handles(const std::vector<char>& which) const {
  std::vector<int> out;
  for (std::size_t i = 0; i < component.size(); ++i) {
    const int c = component[i];
    if (handle[i] >= 0 && c >= 0 && static_cast<std::size_t>(c) < which.size() && which[static_cast<std::size_t>(c)]) {
      out.push_back(handle[i]);
    }
  }
  return out;
}

std::vector<char> ImpossibleComponents(const VYN_rNetwork& net, const VYN_rComponents& components) {
  std::vector<char> zero;
  for (int i = 0; i < net.GetNumberOfNodes(); ++i) {
    const VYN_rNode* v = net.GetNode(i);
    if (!v->parents.Empty() || v->Is_Evidence_Possible()) continue;
    const int c = components.Of(v);
    if (c < 0) continue;
    if (zero.empty()) zero.assign(static_cast<std::size_t>(components.Count()), 0);
    zero[static_cast<std::size_t>(c)] = 1;
  }
  return zero;
}

// Barren nodes

void Mark_Barren(VYN_rNode* v) {
  if (v == nullptr) return;
  std::vector<VYN_rNode*> stack{v};
  while (!stack.empty()) {
    VYN_rNode* x = stack.back();
    stack.pop_back();
    if (!IsBarrenCandidate(x) || !x->children.Empty()) continue;
    x->mark = VYN_RMARK_BARREN;
    // Pushed in reverse so the parents are visited in their order.
    for (int i = x->parents.Count() - 1; i >= 0; --i) {
      x->parents[i]->children.Remove(x);
      stack.push_back(x->parents[i]);
    }
    x->parents.Clear();
  }
}

void Mark_All_Barren(VYN_rNetwork* net) {
  if (net == nullptr) return;
  // Counting form of Mark_Barren on every node: a node becomes barren when
  // its last child does, and each parent's child list is filtered once at
  // the end, so the work is linear in the graph.
  int n = net->GetNumberOfNodes();
  auto held = [net](const VYN_rNode* x) {
    return x->network == net && net->GetNode(x->GetPosition()) == x;
  };
  std::vector<int> liveChildren(static_cast<std::size_t>(n), 0);
  std::vector<VYN_rNode*> stack;
  for (int i = 0; i < n; ++i) {
    VYN_rNode* x = net->GetNode(i);
    for (VYN_rNode* c : x->children) {
      if (c->mark != VYN_RMARK_BARREN) ++liveChildren[static_cast<std::size_t>(i)];
    }
  }
  for (int i = n - 1; i >= 0; --i) {
    VYN_rNode* x = net->GetNode(i);
    if (liveChildren[static_cast<std::size_t>(i)] == 0 && IsBarrenCandidate(x)) stack.push_back(x);
  }
  std::vector<VYN_rNode*> touched;
  std::vector<char> filtered(static_cast<std::size_t>(n), 0);
  while (!stack.empty()) {
    VYN_rNode* x = stack.back();
    stack.pop_back();
    if (!IsBarrenCandidate(x)) continue;
    x->mark = VYN_RMARK_BARREN;
    for (VYN_rNode* p : x->parents) {
      if (!held(p)) {
        p->children.Remove(x);
        continue;
      }
      int& live = liveChildren[static_cast<std::size_t>(p->GetPosition())];
      // Each parent's list is filtered once, however many children it loses.
      if (!filtered[static_cast<std::size_t>(p->GetPosition())]) {
        filtered[static_cast<std::size_t>(p->GetPosition())] = 1;
        touched.push_back(p);
      }
      if (--live == 0 && IsBarrenCandidate(p)) stack.push_back(p);
    }
    x->parents.Clear();
  }
  auto barren = [](const VYN_rNode* c) { return c->mark == VYN_RMARK_BARREN; };
  for (VYN_rNode* p : touched) p->children.RemoveIf(barren);
}

void Delete_All_Barren(VYN_rNetwork* net) {
  if (net == nullptr) return;
  Mark_All_Barren(net);
  net->Delete_Marked_Nodes(VYN_RMARK_BARREN);
}

// Evidence

int Instantiate_Evidence(VYN_rNode* start) {
  if (start == nullptr || start->evidence < 0) return VYN_OUT_OF_RANGE;
  int last = VYN_NO_ERROR;
  std::vector<InstantiationFrame> stack;
  stack.push_back(StartFrame(start));
  while (!stack.empty()) {
    InstantiationFrame& f = stack.back();
    VYN_rNode* v = f.v;
    if (f.next >= f.pending.size()) {
      if (f.backward) {
        stack.pop_back();
        continue;
      }
      // Children instantiated from here were kept in v's list while it was
      // walked; drop them in one pass.
      v->children.RemoveIf([v](const VYN_rNode* c) { return !c->parents.Contains(v); });
      f.backward = true;
      f.pending.assign(v->parents.begin(), v->parents.end());
      f.next = 0;
      continue;
    }
    VYN_rNode* w = f.pending[f.next++];
    if (w->mark == VYN_RMARK_BARREN || w->evidence >= 0) continue;
    if (!f.backward) {
      if (!w->parents.Contains(v)) continue;
      int k = ForcedChildOutcome(w, v);
      if (k < 0) continue;
      last = w->Set_Evidence(k);
      if (last != VYN_NO_ERROR) continue;
      for (VYN_rNode* p : w->parents) {
        if (p != v) p->children.Remove(w);
      }
      w->parents.Clear();
      last = w->Set_Probabilities_Table();
      stack.push_back(StartFrame(w));  // f is not used after this
      continue;
    }
    if (!v->parents.Contains(w)) continue;
    int l = ForcedParentOutcome(v, w);
    if (l < 0) continue;  // several outcomes possible, or impossible evidence
    last = w->Set_Evidence(l);
    if (last != VYN_NO_ERROR) continue;
    last = v->Clamp_Evidence(w);
    if (last != VYN_NO_ERROR) continue;  // the arc stays; clamping reports it later
    w->children.Remove(v);
    v->parents.Remove(w);
    stack.push_back(StartFrame(w));
  }
  return last;
}

void Propagate_Evidence(VYN_rNetwork* net) {
  if (net == nullptr) return;
  for (int i = 0; i < net->GetNumberOfNodes(); ++i) {
    VYN_rNode* v = net->GetNode(i);
    if (v->evidence >= 0 && v->mark == VYN_RMARK_CLEAR) Instantiate_Evidence(v);
  }
}

int Clamp_All_Evidences(VYN_rNetwork* net) {
  if (net == nullptr) return VYN_OUT_OF_RANGE;
  int first = VYN_NO_ERROR;
  for (int i = 0; i < net->GetNumberOfNodes(); ++i) {
    VYN_rNode* v = net->GetNode(i);
    if (v->evidence < 0 || v->children.Empty()) continue;
    for (VYN_rNode* c : v->children) {
      int res = c->Clamp_Evidence(v);
      if (res == VYN_NO_ERROR) {
        c->parents.Remove(v);
      } else if (first == VYN_NO_ERROR) {
        first = res;
      }
    }
    v->children.RemoveIf([v](const VYN_rNode* c) { return !c->parents.Contains(v); });
  }
  return first;
}

// Nuisance roots, components

void Mark_Poly_Nuisance_Nodes(VYN_rNode* v) { SumOutNuisanceRoots(v); }

void Delete_Poly_Nuisance_Nodes(VYN_rNetwork* net) {
  if (net == nullptr) return;
  for (int i = 0; i < net->GetNumberOfNodes(); ++i) SumOutNuisanceRoots(net->GetNode(i));
  net->Delete_Marked_Nodes(VYN_RMARK_NUISANCE);
}

void Mark_Relevant_Nodes(VYN_rNode* v, int mark) {
  if (v == nullptr) return;
  std::vector<VYN_rNode*> stack{v};
  v->mark = mark;
  while (!stack.empty()) {
    VYN_rNode* x = stack.back();
    stack.pop_back();
    for (VYN_rNode* w : x->parents) {
      if (w->mark != mark) {
        w->mark = mark;
        stack.push_back(w);
      }
    }
    for (VYN_rNode* w : x->children) {
      if (w->mark != mark) {
        w->mark = mark;
        stack.push_back(w);
      }
    }
  }
}

int Relevant_Network(VYN_rNetwork* net) {
  if (net == nullptr) return 0;
  net->Clean_Marks(VYN_RMARK_CLEAR);
  int j = 0;
  for (int i = 0; i < net->GetNumberOfNodes(); ++i) {
    VYN_rNode* v = net->GetNode(i);
    if (v->mark == VYN_RMARK_CLEAR && v->IsTargetNode()) Mark_Relevant_Nodes(v, ++j);
  }
  net->Delete_Marked_Nodes(VYN_RMARK_CLEAR);
  return j;
}

VYN_rNetworkList* Disjoint_Networks(VYN_rNetwork* net, int n) {
  if (net == nullptr || n < 0) return nullptr;
  int total = net->GetNumberOfNodes();
  std::vector<int> sizes(static_cast<std::size_t>(n) + 1, 0);
  for (int i = 0; i < total; ++i) {
    int m = net->GetNode(i)->mark;
    if (m >= 1 && m <= n) ++sizes[static_cast<std::size_t>(m)];
  }
  auto list = std::unique_ptr<VYN_rNetworkList>(new (std::nothrow) VYN_rNetworkList);
  if (!list) return nullptr;
  list->array = new (std::nothrow) VYN_rNetwork*[static_cast<std::size_t>(n) + 1];
  if (list->array == nullptr) return nullptr;
  list->capacity = n;
  bool ok = true;
  for (int k = 0; k < n && ok; ++k) {
    list->array[k] = new (std::nothrow) VYN_rNetwork(sizes[static_cast<std::size_t>(k) + 1]);
    ok = list->array[k] != nullptr;
    if (ok) list->size = k + 1;
  }
  for (int i = 0; i < total && ok; ++i) {
    VYN_rNode* v = net->GetNode(i);
    if (v->mark < 1 || v->mark > n) continue;
    VYN_rNetwork* part = list->array[v->mark - 1];
    ok = part->AddNode(v) == VYN_NO_ERROR;
    if (ok && v->evidence >= 0) ++part->evidenceCount;
  }
  if (!ok) {
    // The nodes go back to net, which still lists them all.
    for (int k = 0; k < list->size; ++k) {
      list->array[k]->ReleaseNodes();
      delete list->array[k];
    }
    net->ReclaimNodes();
    delete[] list->array;
    return nullptr;
  }
  int kept = 0;
  for (int k = 0; k < list->size; ++k) {
    VYN_rNetwork* part = list->array[k];
    VYN_rNode* only = part->GetNumberOfNodes() == 1 ? part->GetNode(0) : nullptr;
    if (only != nullptr && only->evidence >= 0) {
      only->Set_Evidence(only->evidence);
      delete part;
      continue;
    }
    list->array[kept++] = part;
  }
  list->size = kept;
  return list.release();
}

// Variant with nuisance identification

VYN_rNetworkList* Relevant_advanced(VYN_network* net) {
  if (net == nullptr) return nullptr;
  bool hadTargets = net->GetNumberOfTargets() > 0;
  int start = -1;
  for (int h = net->GetFirstNode(); h >= 0 && start < 0; h = net->GetNextNode(h)) {
    VYN_nodeValue* value = net->GetNode(h)->Value();
    if (value != nullptr && value->IsObserved()) continue;
    if (!hadTargets || net->IsTarget(h) == 1) start = h;
  }
  if (start < 0) return nullptr;
  if (!hadTargets) net->SetTarget(start);

  VYN_rNetwork temp(*net, true);
  if (temp.GetStatus() != VYN_NO_ERROR) return nullptr;
  Mark_All_Barren(&temp);
  Propagate_Evidence(&temp);
  Mark_All_Barren(&temp);
  temp.Delete_Marked_Nodes(VYN_RMARK_BARREN);
  int status = Clamp_All_Evidences(&temp);
  if (status != VYN_NO_ERROR) {
    ErrorH.LogError(status, "Relevance reduction failed");
    return nullptr;
  }
  int n = Relevant_Network(&temp);
  for (int i = 0; i < temp.GetNumberOfNodes(); ++i) {
    status = SumOutNuisanceRoots(temp.GetNode(i));
    if (status != VYN_NO_ERROR) {
      ErrorH.LogError(status, "Relevance reduction failed");
      return nullptr;
    }
  }
  temp.Delete_Marked_Nodes(VYN_RMARK_NUISANCE);
  VYN_rNetworkList* list = Disjoint_Networks(&temp, n);
  if (list == nullptr) {
    ErrorH.LogError(VYN_OUT_OF_MEMORY, "Relevance reduction failed");
    return nullptr;
  }
  temp.ReleaseNodes();
  for (int k = 0; k < list->size; ++k) {
    if (list->array[k]->evidenceCount > 0) Identify_Nuisance_Nodes(list->array[k]);
  }
  return list;
}

void Identify_Nuisance_Nodes(VYN_rNetwork* net) {
  if (net == nullptr) return;
  int n = net->GetNumberOfNodes();
  net->Clean_Marks(VYN_RMARK_CLEAR);
  auto index = [net](const VYN_rNode* x) {
    return (x->network == net && net->GetNode(x->GetPosition()) == x) ? x->GetPosition() : -1;
  };

  // The relevant set: targets, observed nodes and their descendants.
  std::vector<char> relevant(static_cast<std::size_t>(n), 0);
  std::vector<VYN_rNode*> stack;
  for (int i = 0; i < n; ++i) {
    VYN_rNode* x = net->GetNode(i);
    if (x->evidence >= 0 || x->IsTargetNode()) {
      relevant[static_cast<std::size_t>(i)] = 1;
      stack.push_back(x);
    }
  }
  while (!stack.empty()) {
    VYN_rNode* x = stack.back();
    stack.pop_back();
    for (VYN_rNode* c : x->children) {
      int ci = index(c);
      if (ci >= 0 && !relevant[static_cast<std::size_t>(ci)]) {
        relevant[static_cast<std::size_t>(ci)] = 1;
        stack.push_back(c);
      }
    }
  }

  // Depth-first search over the undirected graph from relevant nodes with
  // discovery and low numbers: a subtree that its parent in the search
  // separates from the rest and that holds no relevant node hangs off the
  // relevant set through that single node.
  std::vector<int> disc(static_cast<std::size_t>(n), -1);
  std::vector<int> low(static_cast<std::size_t>(n), 0);
  std::vector<int> subtreeEnd(static_cast<std::size_t>(n), 0);
  std::vector<char> holdsRelevant(static_cast<std::size_t>(n), 0);
  std::vector<int> preorder;
  std::vector<char> dangling(static_cast<std::size_t>(n), 0);
  struct Frame {
    int node;
    int from;
    int next;
  };
  int clock = 0;
  for (int root = 0; root < n; ++root) {
    if (!relevant[static_cast<std::size_t>(root)] || disc[static_cast<std::size_t>(root)] >= 0) continue;
    std::vector<Frame> frames;
    auto enter = [&](int x, int from) {
      disc[static_cast<std::size_t>(x)] = low[static_cast<std::size_t>(x)] = clock++;
      holdsRelevant[static_cast<std::size_t>(x)] = relevant[static_cast<std::size_t>(x)];
      preorder.push_back(x);
      frames.push_back({x, from, 0});
    };
    enter(root, -1);
    while (!frames.empty()) {
      Frame& f = frames.back();
      VYN_rNode* x = net->GetNode(f.node);
      int np = x->parents.Count();
      int total = np + x->children.Count();
      if (f.next < total) {
        int i = f.next++;
        int w = index(i < np ? x->parents[i] : x->children[i - np]);
        if (w < 0 || w == f.from) continue;
        std::size_t xs = static_cast<std::size_t>(f.node);
        if (disc[static_cast<std::size_t>(w)] >= 0) {
          low[xs] = std::min(low[xs], disc[static_cast<std::size_t>(w)]);
          continue;
        }
        enter(w, f.node);  // f is not used after this
        continue;
      }
      int x0 = f.node;
      int parent = f.from;
      frames.pop_back();
      std::size_t xs = static_cast<std::size_t>(x0);
      subtreeEnd[xs] = static_cast<int>(preorder.size());
      if (parent < 0) continue;
      std::size_t ps = static_cast<std::size_t>(parent);
      low[ps] = std::min(low[ps], low[xs]);
      if (holdsRelevant[xs]) holdsRelevant[ps] = 1;
      if (low[xs] >= disc[ps] && !holdsRelevant[xs]) dangling[xs] = 1;
    }
  }
  // Preorder positions of every visited node, then each dangling subtree
  // (a contiguous run of the preorder) is marked.
  std::vector<int> where(static_cast<std::size_t>(n), -1);
  for (std::size_t k = 0; k < preorder.size(); ++k) where[static_cast<std::size_t>(preorder[k])] = static_cast<int>(k);
  for (std::size_t k = 0; k < preorder.size(); ++k) {
    int x = preorder[k];
    if (!dangling[static_cast<std::size_t>(x)] || net->GetNode(x)->mark == VYN_RMARK_NUISANCE) continue;
    for (int q = where[static_cast<std::size_t>(x)]; q < subtreeEnd[static_cast<std::size_t>(x)]; ++q) {
      net->GetNode(preorder[static_cast<std::size_t>(q)])->mark = VYN_RMARK_NUISANCE;
    }
  }
}
