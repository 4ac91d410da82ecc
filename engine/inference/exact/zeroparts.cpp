#include "inference/exact/zeroparts.h"

#include "foundation/dmatrix.h"
#include "foundation/errorstrings.h"
#include "foundation/intarray.h"
#include "inference/exact/r_node.h"
#include "inference/exact/relevance.h"
#include "inference/exact/tsadapter.h"
#include "inference/exact/tsjointree.h"
#include "inference/updatescope.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodedef.h"
#include "network/nodeval.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace {

bool IsControlled(const VYN_network& net, int h) {
  const VYN_node* node = net.GetNode(h);
  const VYN_nodeValue* value = node != nullptr ? node->Value() : nullptr;
  return value != nullptr && (value->GetValueFlags() & VYN_VALUE_CONTROLLED) != 0;
}

}  // namespace

VYN_networkParts::VYN_networkParts(const VYN_network& net) {
  const int last = net.GetLastNode();
  part.assign(static_cast<std::size_t>(last < 0 ? 0 : last + 1), -1);
  std::vector<int> stack;
  for (int h = net.GetFirstNode(); h >= 0; h = net.GetNextNode(h)) {
    if (part[static_cast<std::size_t>(h)] >= 0) continue;
    part[static_cast<std::size_t>(h)] = count;
    stack.push_back(h);
    while (!stack.empty()) {
      const int x = stack.back();
      stack.pop_back();
      // A controlled node is cut from its parents: what they hold does not
      // reach it, nor anything below it.
      for (int side = 0; side < 2; ++side) {
        if (side == 0 && IsControlled(net, x)) continue;
        const VYN_intArray& next = side == 0 ? net.GetParents(x) : net.GetChildren(x);
        for (int k = 0; k < next.NumItems(); ++k) {
          const int y = next.Subscript(k);
          if (part[static_cast<std::size_t>(y)] >= 0 || (side == 1 && IsControlled(net, y))) continue;
          part[static_cast<std::size_t>(y)] = count;
          stack.push_back(y);
        }
      }
    }
    ++count;
  }
}

int VYN_networkParts::Of(int handle) const {
  return handle >= 0 && static_cast<std::size_t>(handle) < part.size() ? part[static_cast<std::size_t>(handle)] : -1;
}

std::vector<int> VYN_networkParts::Nodes(int which) const {
  std::vector<int> out;
  for (std::size_t h = 0; h < part.size(); ++h) {
    if (part[h] == which) out.push_back(static_cast<int>(h));
  }
  return out;
}

bool VYN_HasZeroColumn(VYN_network& net, int handle) {
  VYN_node* node = net.GetNode(handle);
  VYN_nodeDefinition* def = node != nullptr ? node->Definition() : nullptr;
  if (def == nullptr || (def->GetType() & (VYN_TYPE_DECISION | VYN_TYPE_UTILITY)) != 0) return false;
  // A controlled node's table is not read: it is set to its value.
  if (IsControlled(net, handle)) return false;
  VYN_Dmatrix* table = nullptr;
  if (def->GetDefinition(&table) != VYN_NO_ERROR || table == nullptr) return false;
  const int size = table->GetSize();
  const int dims = table->GetNumberOfDimensions();
  const int run = dims > 0 ? table->GetSizeOfDimension(dims - 1) : size;
  if (run < 1 || size % run != 0) return false;
  for (int start = 0; start < size; start += run) {
    double sum = 0.0;
    for (int i = start; i < start + run; ++i) sum += table->Subscript(i);
    if (!(sum > 0.0)) return true;
  }
  return false;
}

bool VYN_ObservedEntryIsZero(VYN_network& net, int handle) {
  VYN_node* node = net.GetNode(handle);
  VYN_nodeDefinition* def = node != nullptr ? node->Definition() : nullptr;
  if (def == nullptr || node->Value() == nullptr || !node->Value()->IsObserved()) return false;
  if (IsControlled(net, handle)) return false;
  VYN_Dmatrix* table = nullptr;
  if (def->GetDefinition(&table) != VYN_NO_ERROR || table == nullptr) return false;
  const VYN_intArray& parents = net.GetParents(handle);
  const int dims = parents.NumItems() + 1;
  if (table->GetNumberOfDimensions() != dims) return false;
  std::int64_t index = 0;
  for (int d = 0; d < dims; ++d) {
    VYN_node* x = d + 1 < dims ? net.GetNode(parents.Subscript(d)) : node;
    if (x == nullptr || x->Value() == nullptr || !x->Value()->IsObserved()) return false;
    const int e = x->Value()->GetEvidence();
    const int size = table->GetSizeOfDimension(d);
    if (e < 0 || e >= size) return false;
    index = index * size + e;
  }
  return index < table->GetSize() && table->Subscript(static_cast<int>(index)) == 0.0;
}

namespace {

// The part of a reduced network: that of its first node standing for a
// network node (the reduction only cuts parts, so all its nodes share it).
int PartOf(const VYN_rNetwork& rnet, const VYN_networkParts& parts) {
  for (int i = 0; i < rnet.GetNumberOfNodes(); ++i) {
    const VYN_rNode* x = rnet.GetNode(i);
    if (x->node != nullptr) return parts.Of(x->node->Handle());
  }
  return -1;
}

// Whether a reduced network holds a node flagged (by handle) in `flags`;
// with `unobserved`, one without evidence there (the algorithm computes its
// beliefs, and leaves them not valid when the piece has probability 0).
bool Holds(const VYN_rNetwork& rnet, const std::vector<char>& flags, bool unobserved) {
  for (int i = 0; i < rnet.GetNumberOfNodes(); ++i) {
    const VYN_rNode* x = rnet.GetNode(i);
    if (x->node == nullptr || (unobserved && x->evidence >= 0)) continue;
    const std::size_t h = static_cast<std::size_t>(x->node->Handle());
    if (h < flags.size() && flags[h]) return true;
  }
  return false;
}

// What the search for one configuration of positive weight finds.
enum class Witness { kFound, kNone, kUnknown };

std::size_t Pos(const VYN_rNode* x) { return static_cast<std::size_t>(x->GetPosition()); }

// By position, the outcomes each node of a reduced network may take: its
// evidence, or all. False for a table that does not have its node's shape.
bool StartOutcomes(const VYN_rNetwork& rnet, std::vector<std::vector<char>>& allowed) {
  const int n = rnet.GetNumberOfNodes();
  allowed.assign(static_cast<std::size_t>(n), {});
  for (int i = 0; i < n; ++i) {
    const VYN_rNode* v = rnet.GetNode(i);
    const int states = v->Get_Num_of_States();
    if (v->table == nullptr || states < 1 || v->evidence >= states ||
        v->table->GetNumberOfDimensions() != v->parents.Count() + 1 ||
        v->table->GetSizeOfDimension(v->parents.Count()) != states) {
      return false;
    }
    std::vector<char>& a = allowed[static_cast<std::size_t>(i)];
    a.assign(static_cast<std::size_t>(states), v->evidence < 0 ? 1 : 0);
    if (v->evidence >= 0) a[static_cast<std::size_t>(v->evidence)] = 1;
  }
  return true;
}

// Parents first, every node takes the first outcome allowed to it whose
// table entry at its parents' choices is above 0. True when every node
// finds one: a configuration of positive weight.
bool ChooseGreedily(const VYN_rNetwork& rnet, const std::vector<std::vector<char>>& allowed) {
  const int n = rnet.GetNumberOfNodes();
  std::vector<int> waiting(static_cast<std::size_t>(n));
  std::vector<const VYN_rNode*> ready;
  for (int i = 0; i < n; ++i) {
    waiting[static_cast<std::size_t>(i)] = rnet.GetNode(i)->parents.Count();
    if (waiting[static_cast<std::size_t>(i)] == 0) ready.push_back(rnet.GetNode(i));
  }
  std::vector<int> chosen(static_cast<std::size_t>(n), -1);
  int placed = 0;
  while (!ready.empty()) {
    const VYN_rNode* v = ready.back();
    ready.pop_back();
    const VYN_Dmatrix& t = *v->table;
    int row = 0;
    for (int d = 0; d < v->parents.Count(); ++d) row = row * t.GetSizeOfDimension(d) + chosen[Pos(v->parents[d])];
    const std::vector<char>& a = allowed[Pos(v)];
    const int states = static_cast<int>(a.size());
    for (int x = 0; x < states && chosen[Pos(v)] < 0; ++x) {
      if (a[static_cast<std::size_t>(x)] && t.Subscript(row * states + x) > 0.0) chosen[Pos(v)] = x;
    }
    if (chosen[Pos(v)] < 0) return false;
    ++placed;
    for (const VYN_rNode* c : v->children) {
      if (--waiting[Pos(c)] == 0) ready.push_back(c);
    }
  }
  return placed == n;
}

// Strikes out the outcomes that no table entry above 0 supports, given what
// the other variables of that table still allow (each table taken as a
// constraint on its node and parents), until nothing changes or the work
// passes a bound. kNone when a node is left no outcome: the probability is
// then 0.
Witness StrikeOut(const VYN_rNetwork& rnet, std::vector<std::vector<char>>& allowed) {
  const int n = rnet.GetNumberOfNodes();
  std::vector<int> coords;
  std::vector<std::vector<char>> supported;
  std::vector<const VYN_rNode*> scope;
  // The values of v's table's variables (its parents, then v) without an
  // allowed entry above 0; false when one is left empty.
  auto revise = [&](const VYN_rNode* v, bool& changed) {
    scope.assign(v->parents.begin(), v->parents.end());
    scope.push_back(v);
    const std::size_t k = scope.size();
    supported.resize(k);
    for (std::size_t d = 0; d < k; ++d) supported[d].assign(allowed[Pos(scope[d])].size(), 0);
    coords.assign(k, 0);
    const VYN_Dmatrix& t = *v->table;
    for (int e = 0; e < t.GetSize(); ++e) {
      bool inside = t.Subscript(e) > 0.0;
      for (std::size_t d = 0; inside && d < k; ++d) inside = allowed[Pos(scope[d])][static_cast<std::size_t>(coords[d])];
      for (std::size_t d = 0; inside && d < k; ++d) supported[d][static_cast<std::size_t>(coords[d])] = 1;
      for (std::size_t d = k; d-- > 0;) {
        if (++coords[d] < t.GetSizeOfDimension(static_cast<int>(d))) break;
        coords[d] = 0;
      }
    }
    changed = false;
    for (std::size_t d = 0; d < k; ++d) {
      std::vector<char>& a = allowed[Pos(scope[d])];
      bool any = false;
      for (std::size_t x = 0; x < a.size(); ++x) {
        if (a[x] && !supported[d][x]) {
          a[x] = 0;
          changed = true;
        }
        any = any || a[x];
      }
      if (!any) return false;
    }
    return true;
  };
  std::vector<const VYN_rNode*> queue;
  std::vector<char> queued(static_cast<std::size_t>(n), 1);
  for (int i = n - 1; i >= 0; --i) queue.push_back(rnet.GetNode(i));
  std::size_t work = 0;
  const std::size_t bound = 16 * static_cast<std::size_t>(n);
  while (!queue.empty()) {
    if (++work > bound) return Witness::kUnknown;
    const VYN_rNode* v = queue.back();
    queue.pop_back();
    queued[Pos(v)] = 0;
    bool changed = false;
    if (!revise(v, changed)) return Witness::kNone;
    if (!changed) continue;
    // The tables that hold a variable whose outcomes shrank look again.
    auto requeue = [&](const VYN_rNode* x) {
      if (queued[Pos(x)]) return;
      queued[Pos(x)] = 1;
      queue.push_back(x);
    };
    for (const VYN_rNode* x : scope) {
      requeue(x);
      for (const VYN_rNode* c : x->children) requeue(c);
    }
  }
  return Witness::kFound;  // nothing more to strike out
}

// Looks for one configuration of a reduced network (its observed nodes at
// their evidence) at which every table entry is above 0, which proves its
// probability above 0 without a join tree: greedily, and again once the
// outcomes that cannot be part of one are struck out, which may also prove
// the probability 0. kUnknown when neither is settled.
Witness FindWitness(const VYN_rNetwork& rnet) {
  std::vector<std::vector<char>> allowed;
  if (!StartOutcomes(rnet, allowed)) return Witness::kUnknown;
  if (ChooseGreedily(rnet, allowed)) return Witness::kFound;
  const Witness struck = StrikeOut(rnet, allowed);
  if (struck != Witness::kFound) return struck;
  return ChooseGreedily(rnet, allowed) ? Witness::kFound : Witness::kUnknown;
}

// Whether a reduced network of two nodes or more has probability 0: by a
// configuration of positive weight or a node left no outcome where one
// settles it, else by a join tree; a join tree that cannot be built
// decides nothing.
bool PieceIsZero(VYN_rNetwork& rnet) {
  const Witness w = FindWitness(rnet);
  if (w != Witness::kUnknown) return w == Witness::kNone;
  TsAdapter adapter(rnet);
  TsJoinTree tree(adapter);
  double logP = 0.0;
  return tree.CalcLogNormFactor(logP) && logP == -HUGE_VAL;
}

struct ListDeleter {
  void operator()(VYN_rNetworkList* list) const { DeleteRNetworkList(list); }
};

}  // namespace

int VYN_FindZeroParts(VYN_network& net, const VYN_networkParts& parts, const std::vector<char>& asked,
                      const std::vector<char>& wanted, const std::vector<int>& zeroColumns, VYN_zeroSearch search,
                      std::vector<char>& zero) {
  zero.assign(static_cast<std::size_t>(parts.Count()), 0);
  auto isWanted = [&](int p) { return p >= 0 && static_cast<std::size_t>(p) < wanted.size() && wanted[static_cast<std::size_t>(p)]; };
  // Zero columns that no target holds would be left out as barren (without
  // targets every node is asked for).
  std::vector<char> kept(asked.size(), 0);
  VYN_targetsKeeper restore(net);
  for (int h : zeroColumns) {
    if (asked[static_cast<std::size_t>(h)] || !isWanted(parts.Of(h))) continue;
    kept[static_cast<std::size_t>(h)] = 1;
    net.SetTarget(h);
  }

  std::vector<int> impossible;
  int status = VYN_NO_ERROR;
  std::unique_ptr<VYN_rNetworkList, ListDeleter> list(RelevantPieces(&net, impossible, status));
  for (int h : impossible) {
    const int p = parts.Of(h);
    if (isWanted(p)) zero[static_cast<std::size_t>(p)] = 1;
  }
  if (list == nullptr) return status;
  for (int k = 0; k < list->size; ++k) {
    std::unique_ptr<VYN_rNetwork> rnet(list->array[k]);
    list->array[k] = nullptr;
    const int p = PartOf(*rnet, parts);
    if (!isWanted(p) || zero[static_cast<std::size_t>(p)]) continue;
    if (rnet->GetNumberOfNodes() == 1) {
      // A node alone weighs its table's mass.
      if (rnet->GetNode(0)->Prior_Mass() == 0.0) zero[static_cast<std::size_t>(p)] = 1;
      continue;
    }
    // A piece that holds a kept zero column is settled whatever the search:
    // the algorithm leaves that node out, and would not see its weight.
    const bool compute = search == VYN_zeroSearch::kEverywhere || Holds(*rnet, kept, false) ||
                         (search == VYN_zeroSearch::kUntargeted && !Holds(*rnet, asked, true));
    if (compute && PieceIsZero(*rnet)) zero[static_cast<std::size_t>(p)] = 1;
  }
  return VYN_NO_ERROR;
}
