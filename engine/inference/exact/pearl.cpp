#include "inference/exact/pearl.h"

#include "foundation/dmatrix.h"
#include "foundation/errorstrings.h"
#include "foundation/intarray.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodedef.h"
#include "network/nodeval.h"

#include <cmath>
#include <memory>
#include <new>
#include <string>

namespace {

// Scales a message to sum 1; a message summing to 0 (impossible evidence)
// or to no finite number stays as it is.
void Normalize(std::vector<double>& v) {
  double sum = 0.0;
  for (double x : v) sum += x;
  if (!(sum > 0.0) || !std::isfinite(sum)) return;
  for (double& x : v) x /= sum;
}

// Walks the parent configurations (rows) of a table in order, the last
// parent fastest, keeping each parent's outcome in coords.
class RowWalker {
 public:
  explicit RowWalker(const std::vector<P_node*>& parents) : sizes(parents.size()), coords(parents.size(), 0) {
    for (std::size_t k = 0; k < parents.size(); ++k) sizes[k] = parents[k]->states;
  }
  const std::vector<int>& Coords() const { return coords; }
  void Next() {
    for (std::size_t k = sizes.size(); k-- > 0;) {
      if (++coords[k] < sizes[k]) return;
      coords[k] = 0;
    }
  }

 private:
  std::vector<int> sizes;
  std::vector<int> coords;
};

const char* IdOf(const VYN_node* node) {
  const char* id = node != nullptr ? node->GetId() : nullptr;
  return id != nullptr ? id : "";
}

int MissingMessage() {
  return ErrorH.LogError(VYN_NOT_FOUND, "Polytree propagation: a message was not received");
}

}  // namespace

P_node::P_node(VYN_node* n) : node(n) {
  VYN_nodeDefinition* def = n != nullptr ? n->Definition() : nullptr;
  if (def == nullptr) return;
  VYN_Dmatrix* m = nullptr;
  if (def->GetDefinition(&m) == VYN_NO_ERROR) table = m;
  int outcomes = def->GetNumberOfOutcomes();
  states = outcomes > 0 ? outcomes : 0;
  const VYN_nodeValue* value = n->Value();
  if (value != nullptr && value->IsObserved()) evidence = value->GetEvidence();
}

void P_node::RowLambdas(std::vector<double>& out) const {
  const int rows = states > 0 ? table->GetSize() / states : 0;
  out.assign(static_cast<std::size_t>(rows), 0.0);
  const double* t = &table->GetItems().Subscript(0);
  for (int r = 0; r < rows; ++r) {
    double sum = 0.0;
    for (int x = 0; x < states; ++x) sum += t[r * states + x] * lambda[static_cast<std::size_t>(x)];
    out[static_cast<std::size_t>(r)] = sum;
  }
}

int P_node::ComputeLambda() {
  lambda.assign(static_cast<std::size_t>(states), 1.0);
  if (evidence >= 0) {
    for (int x = 0; x < states; ++x) lambda[static_cast<std::size_t>(x)] = x == evidence ? 1.0 : 0.0;
  }
  for (std::size_t c = 0; c < children.size(); ++c) {
    if (!lambdaReceived[c]) return MissingMessage();
    const std::vector<double>& message = lambdaFromChildren[c];
    for (std::size_t x = 0; x < lambda.size(); ++x) lambda[x] *= message[x];
  }
  Normalize(lambda);
  return VYN_NO_ERROR;
}

int P_node::ComputePi() {
  for (std::size_t k = 0; k < parents.size(); ++k) {
    if (!piReceived[k]) return MissingMessage();
  }
  pi.assign(static_cast<std::size_t>(states), 0.0);
  const int rows = table->GetSize() / states;
  const double* t = &table->GetItems().Subscript(0);
  RowWalker walk(parents);
  for (int r = 0; r < rows; ++r, walk.Next()) {
    double w = 1.0;
    for (std::size_t k = 0; k < parents.size() && w != 0.0; ++k) {
      w *= piFromParents[k][static_cast<std::size_t>(walk.Coords()[k])];
    }
    if (w == 0.0) continue;
    for (int x = 0; x < states; ++x) pi[static_cast<std::size_t>(x)] += w * t[r * states + x];
  }
  Normalize(pi);
  return VYN_NO_ERROR;
}

void P_node::UpdateBelief() {
  belief.assign(static_cast<std::size_t>(states), 0.0);
  double sum = 0.0;
  for (int x = 0; x < states; ++x) {
    double b = lambda[static_cast<std::size_t>(x)] * pi[static_cast<std::size_t>(x)];
    belief[static_cast<std::size_t>(x)] = b;
    sum += b;
  }
  beliefSum = sum;
  if (sum > 0.0 && std::isfinite(sum)) {
    for (double& b : belief) b /= sum;
  }
}

int P_node::SendPiTo(int childSlot) {
  // pi times the evidence and the other children's lambda messages: no
  // division by the receiving child's own message.
  std::vector<double> message(pi);
  if (evidence >= 0) {
    for (int x = 0; x < states; ++x) {
      if (x != evidence) message[static_cast<std::size_t>(x)] = 0.0;
    }
  }
  for (std::size_t c = 0; c < children.size(); ++c) {
    if (static_cast<int>(c) == childSlot) continue;
    if (!lambdaReceived[c]) return MissingMessage();
    const std::vector<double>& from = lambdaFromChildren[c];
    for (std::size_t x = 0; x < message.size(); ++x) message[x] *= from[x];
  }
  Normalize(message);
  P_node* child = children[static_cast<std::size_t>(childSlot)];
  const std::size_t slot = static_cast<std::size_t>(slotInChild[static_cast<std::size_t>(childSlot)]);
  child->piFromParents[slot] = std::move(message);
  child->piReceived[slot] = 1;
  return VYN_NO_ERROR;
}

int P_node::SendLambdaTo(int parentSlot) {
  for (std::size_t k = 0; k < parents.size(); ++k) {
    if (static_cast<int>(k) != parentSlot && !piReceived[k]) return MissingMessage();
  }
  std::vector<double> rowLambda;
  RowLambdas(rowLambda);
  P_node* parent = parents[static_cast<std::size_t>(parentSlot)];
  std::vector<double> message(static_cast<std::size_t>(parent->states), 0.0);
  RowWalker walk(parents);
  for (std::size_t r = 0; r < rowLambda.size(); ++r, walk.Next()) {
    double w = rowLambda[r];
    for (std::size_t k = 0; k < parents.size() && w != 0.0; ++k) {
      if (static_cast<int>(k) != parentSlot) w *= piFromParents[k][static_cast<std::size_t>(walk.Coords()[k])];
    }
    message[static_cast<std::size_t>(walk.Coords()[static_cast<std::size_t>(parentSlot)])] += w;
  }
  Normalize(message);
  const std::size_t slot = static_cast<std::size_t>(slotInParent[static_cast<std::size_t>(parentSlot)]);
  parent->lambdaFromChildren[slot] = std::move(message);
  parent->lambdaReceived[slot] = 1;
  return VYN_NO_ERROR;
}

int P_node::Send_Lmesg(P_node* except) {
  for (std::size_t k = 0; k < parents.size(); ++k) {
    if (parents[k] == except) continue;
    int res = SendLambdaTo(static_cast<int>(k));
    if (res != VYN_NO_ERROR) return res;
  }
  return VYN_NO_ERROR;
}

int P_node::Send_Pmesg(P_node* except) {
  for (std::size_t c = 0; c < children.size(); ++c) {
    if (children[c] == except) continue;
    int res = SendPiTo(static_cast<int>(c));
    if (res != VYN_NO_ERROR) return res;
  }
  return VYN_NO_ERROR;
}

int P_node::SendTo(P_node* to) {
  for (std::size_t k = 0; k < parents.size(); ++k) {
    if (parents[k] != to) continue;
    int res = ComputeLambda();
    return res != VYN_NO_ERROR ? res : SendLambdaTo(static_cast<int>(k));
  }
  for (std::size_t c = 0; c < children.size(); ++c) {
    if (children[c] != to) continue;
    int res = ComputePi();
    return res != VYN_NO_ERROR ? res : SendPiTo(static_cast<int>(c));
  }
  return ErrorH.LogError(VYN_NOT_FOUND, "Polytree propagation: a message goes to a node that is no neighbour");
}

int P_node::Distribute(P_node* from) {
  int res = ComputeLambda();
  if (res == VYN_NO_ERROR) res = ComputePi();
  if (res != VYN_NO_ERROR) return res;
  UpdateBelief();
  visited = true;
  res = Send_Lmesg(from);
  if (res == VYN_NO_ERROR) res = Send_Pmesg(from);
  return res;
}

int P_node::Propagate_Pi(P_node* from) { return Distribute(from); }

int P_node::Propagate_Lambda(P_node* from) { return Distribute(from); }

P_node* find_node(VYN_node* node, P_node** records, int count) {
  if (records == nullptr) return nullptr;
  for (int i = 0; i < count; ++i) {
    if (records[i] != nullptr && records[i]->node == node) return records[i];
  }
  return nullptr;
}

namespace {

// Builds and links the records in partial order; 0, -3 (a node missing from
// its parent's child list) or -2 (a table that does not fit), logged.
int BuildRecords(VYN_network& net, std::vector<std::unique_ptr<P_node>>& records, std::vector<int>& recordOf) {
  const VYN_intArray& order = net.PartialOrdering();
  const int last = net.GetLastNode();
  recordOf.assign(static_cast<std::size_t>(last < 0 ? 0 : last + 1), -1);
  for (int i = 0; i < order.NumItems(); ++i) {
    int h = order.Subscript(i);
    recordOf[static_cast<std::size_t>(h)] = static_cast<int>(records.size());
    records.push_back(std::make_unique<P_node>(net.GetNode(h)));
    records.back()->position = static_cast<int>(records.size()) - 1;
  }
  for (auto& rec : records) {
    const int h = rec->node->Handle();
    const VYN_intArray& parents = net.GetParents(h);
    const VYN_intArray& children = net.GetChildren(h);
    for (int k = 0; k < parents.NumItems(); ++k) {
      int at = recordOf[static_cast<std::size_t>(parents.Subscript(k))];
      rec->parents.push_back(records[static_cast<std::size_t>(at)].get());
    }
    for (int c = 0; c < children.NumItems(); ++c) {
      int child = children.Subscript(c);
      int slot = net.GetParents(child).FindPosition(h);
      if (slot < 0) {
        std::string message = std::string("Polytree propagation: node [") + IdOf(net.GetNode(child)) +
                              "] does not list its parent [" + IdOf(rec->node) + "]";
        return ErrorH.LogError(VYN_NOT_FOUND, message.c_str());
      }
      rec->children.push_back(records[static_cast<std::size_t>(recordOf[static_cast<std::size_t>(child)])].get());
      rec->slotInChild.push_back(slot);
    }
  }
  for (auto& rec : records) {
    // The table must have one dimension per parent, of that parent's
    // outcome count, and the node's own outcomes last.
    const VYN_Dmatrix* t = rec->table;
    bool fits = t != nullptr && rec->states > 0 && rec->evidence < rec->states &&
                t->GetNumberOfDimensions() == static_cast<int>(rec->parents.size()) + 1 &&
                t->GetSizeOfDimension(static_cast<int>(rec->parents.size())) == rec->states;
    for (std::size_t k = 0; fits && k < rec->parents.size(); ++k) {
      fits = t->GetSizeOfDimension(static_cast<int>(k)) == rec->parents[k]->states;
    }
    if (!fits) {
      std::string message = std::string("Polytree propagation: the table of node [") + IdOf(rec->node) +
                            "] does not fit its parents and outcomes";
      return ErrorH.LogError(VYN_OUT_OF_RANGE, message.c_str());
    }
    for (P_node* p : rec->parents) {
      std::size_t slot = 0;
      while (slot < p->children.size() && p->children[slot] != rec.get()) ++slot;
      if (slot == p->children.size()) {
        std::string message = std::string("Polytree propagation: node [") + IdOf(rec->node) +
                              "] is missing from the children of its parent [" + IdOf(p->node) + "]";
        return ErrorH.LogError(VYN_NOT_FOUND, message.c_str());
      }
      rec->slotInParent.push_back(static_cast<int>(slot));
    }
    const std::vector<double> ones(static_cast<std::size_t>(rec->states), 1.0);
    rec->lambdaFromChildren.assign(rec->children.size(), ones);
    rec->lambdaReceived.assign(rec->children.size(), 0);
    rec->piFromParents.resize(rec->parents.size());
    for (std::size_t k = 0; k < rec->parents.size(); ++k) {
      rec->piFromParents[k].assign(static_cast<std::size_t>(rec->parents[k]->states), 1.0);
    }
    rec->piReceived.assign(rec->parents.size(), 0);
  }
  return VYN_NO_ERROR;
}

// Collect and distribute over every polytree, each rooted at its first node
// in partial order. 0 or -3.
int Propagate(std::vector<std::unique_ptr<P_node>>& records) {
  const std::size_t n = records.size();
  std::vector<char> reached(n, 0);
  std::vector<P_node*> treeParent(n, nullptr);
  std::vector<P_node*> order;
  std::vector<P_node*> stack;
  for (std::size_t start = 0; start < n; ++start) {
    if (reached[start]) continue;
    // Depth-first over the undirected links: every node after its tree
    // parent in `order`.
    order.clear();
    reached[start] = 1;
    stack.push_back(records[start].get());
    while (!stack.empty()) {
      P_node* u = stack.back();
      stack.pop_back();
      order.push_back(u);
      for (int side = 0; side < 2; ++side) {
        for (P_node* w : side == 0 ? u->parents : u->children) {
          std::size_t at = static_cast<std::size_t>(w->position);
          if (reached[at]) continue;
          reached[at] = 1;
          treeParent[at] = u;
          stack.push_back(w);
        }
      }
    }
    for (std::size_t i = order.size(); i-- > 1;) {
      P_node* u = order[i];
      int res = u->SendTo(treeParent[static_cast<std::size_t>(u->position)]);
      if (res != VYN_NO_ERROR) return res;
    }
    for (std::size_t i = 0; i < order.size(); ++i) {
      P_node* u = order[i];
      P_node* from = treeParent[static_cast<std::size_t>(u->position)];
      bool fromParent = from == nullptr;
      for (P_node* p : u->parents) fromParent = fromParent || p == from;
      int res = fromParent ? u->Propagate_Pi(from) : u->Propagate_Lambda(from);
      if (res != VYN_NO_ERROR) return res;
    }
  }
  return VYN_NO_ERROR;
}

// The belief of an unobserved node into its value, marked valid; nothing
// for a belief that sums to 0 (impossible evidence) or to no finite number.
int StoreBelief(const P_node& rec) {
  if (rec.evidence >= 0 || !(rec.beliefSum > 0.0) || !std::isfinite(rec.beliefSum)) return VYN_NO_ERROR;
  VYN_nodeValue* value = rec.node->Value();
  VYN_Dmatrix* m = nullptr;
  if (value == nullptr || value->GetValue(&m) != VYN_NO_ERROR || m == nullptr) return VYN_NO_ERROR;
  if (m->GetNumberOfDimensions() != 1 || m->GetSize() != rec.states) {
    int res = m->Setup(&rec.states, 1);
    if (res != VYN_NO_ERROR) return res;
  }
  for (int x = 0; x < rec.states; ++x) m->Subscript(x) = rec.belief[static_cast<std::size_t>(x)];
  value->SetValueFlag(VYN_VALUE_VALID);
  return VYN_NO_ERROR;
}

int InferPearl(VYN_network& net) {
  std::vector<std::unique_ptr<P_node>> records;
  std::vector<int> recordOf;
  int res = BuildRecords(net, records, recordOf);
  if (res == VYN_NO_ERROR) res = Propagate(records);
  if (res != VYN_NO_ERROR) return res;
  for (const auto& rec : records) {
    res = StoreBelief(*rec);
    if (res != VYN_NO_ERROR) return ErrorH.LogError(res);
  }
  return VYN_NO_ERROR;
}

}  // namespace

int VYN_Infer_Pearl(VYN_network* net) {
  if (net == nullptr) return VYN_OUT_OF_RANGE;
  if (net->IsPolyTree() != 1) {
    const char* message = "PolyTree algorithm can not be applied to this network, because it is not singly connected.";
    return ErrorH.LogError(VYN_FAILED, message);
  }
  try {
    return InferPearl(*net);
  } catch (const std::bad_alloc&) {
    return ErrorH.LogError(VYN_OUT_OF_MEMORY, "Polytree propagation: out of memory");
  }
}
