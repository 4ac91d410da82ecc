#include "inference/exact/pearl.h"

#include "foundation/dmatrix.h"
#include "foundation/errorstrings.h"
#include "foundation/intarray.h"
#include "inference/exact/r_node.h"
#include "inference/exact/relevance.h"
#include "inference/familysums.h"
#include "inference/scaledproduct.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodedef.h"
#include "network/nodeval.h"

#include <algorithm>
#include <new>
#include <string>

namespace {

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
  cut = value != nullptr && (value->GetValueFlags() & VYN_VALUE_CONTROLLED) != 0;
}

std::size_t P_node::PlaceMessages(std::size_t offset) {
  int own = 3 * states;
  for (Link& c : children) {
    c.offset = own;
    own += states;
  }
  for (Link& p : parents) {
    p.offset = own;
    own += p.node->states;
  }
  base = offset;
  return offset + static_cast<std::size_t>(own);
}

int P_node::LambdaProduct(int skipSlot) {
  product->Reset(states);
  if (evidence >= 0) {
    // The indicator of the observed outcome, built in the lambda slot that
    // the product is written to afterwards. What lies below an observed
    // node does not reach its parents: the reduction clamps its outcome
    // into its children's tables.
    double* indicator = Lambda();
    for (int x = 0; x < states; ++x) indicator[x] = x == evidence ? 1.0 : 0.0;
    product->Multiply(indicator);
    return VYN_NO_ERROR;
  }
  for (std::size_t c = 0; c < children.size(); ++c) {
    if (static_cast<int>(c) == skipSlot) continue;
    if (!children[c].received) return MissingMessage();
    product->Multiply(MessageView(children[c]));
  }
  return VYN_NO_ERROR;
}

int P_node::ComputeLambda() {
  int res = LambdaProduct(-1);
  if (res != VYN_NO_ERROR) return res;
  lambdaWide = product->Scaled(Lambda(), Exponents(0));
  return VYN_NO_ERROR;
}

void P_node::StartSums(bool withLambda) {
  sums->Start(&table->GetItems().Subscript(0), states, tableLow, tableHigh);
  for (const Link& p : parents) sums->AddParent(p.node->states, MessageView(p));
  if (withLambda) sums->SetLambda(LambdaView());
}

int P_node::ComputePi() {
  int res = CheckParents();
  if (res != VYN_NO_ERROR) return res;
  StartSums(false);
  piWide = sums->Pi(Pi(), Exponents(states));
  return VYN_NO_ERROR;
}

int P_node::CheckParents() const {
  for (const Link& p : parents) {
    if (!p.received) return MissingMessage();
  }
  return VYN_NO_ERROR;
}

void P_node::UpdateBelief() { hasBelief = product->Normalized(Belief(), PiView()); }

void P_node::SendOutcome(const Link& link) {
  Link& back = link.node->parents[static_cast<std::size_t>(link.slot)];
  double* message = link.node->Message(back);
  std::int64_t* exponent = link.node->Exponents(back.offset);
  for (int x = 0; x < states; ++x) {
    message[x] = x == evidence ? 1.0 : 0.0;
    exponent[x] = 0;
  }
  back.received = true;
  back.wide = false;
}

int P_node::SendPiTo(int childSlot) {
  const Link& link = children[static_cast<std::size_t>(childSlot)];
  if (evidence >= 0) {
    SendOutcome(link);
    return VYN_NO_ERROR;
  }
  Link& back = link.node->parents[static_cast<std::size_t>(link.slot)];
  back.wide = product->Scaled(link.node->Message(back), link.node->Exponents(back.offset), PiView(),
                              MessageView(link));
  back.received = true;
  return VYN_NO_ERROR;
}

int P_node::SendLambdaTo(int parentSlot) {
  const int k = static_cast<int>(parents.size());
  for (int j = 0; j < k; ++j) {
    if (j != parentSlot && !parents[static_cast<std::size_t>(j)].received) return MissingMessage();
  }
  const Link& link = parents[static_cast<std::size_t>(parentSlot)];
  P_node* parent = link.node;
  Link& back = parent->children[static_cast<std::size_t>(link.slot)];
  double* message = parent->Message(back);
  std::int64_t* exponent = parent->Exponents(back.offset);
  back.received = true;
  if (cut) {
    for (int u = 0; u < parent->states; ++u) {
      message[u] = 1.0;
      exponent[u] = 0;
    }
    back.wide = false;
    return VYN_NO_ERROR;
  }
  back.wide = sums->LambdaTo(parentSlot, message, exponent);
  return VYN_NO_ERROR;
}

int P_node::Send_Lmesg(P_node* except) {
  StartSums(true);
  return SendLambdas(except);
}

int P_node::SendLambdas(P_node* except) {
  for (std::size_t k = 0; k < parents.size(); ++k) {
    if (parents[k].node == except) continue;
    int res = SendLambdaTo(static_cast<int>(k));
    if (res != VYN_NO_ERROR) return res;
  }
  return VYN_NO_ERROR;
}

int P_node::Send_Pmesg(P_node* except) {
  for (std::size_t c = 0; c < children.size(); ++c) {
    if (children[c].node == except) continue;
    int res = SendPiTo(static_cast<int>(c));
    if (res != VYN_NO_ERROR) return res;
  }
  return VYN_NO_ERROR;
}

int P_node::SendTo(P_node* to) {
  for (std::size_t k = 0; k < parents.size(); ++k) {
    if (parents[k].node != to) continue;
    int res = ComputeLambda();
    if (res != VYN_NO_ERROR) return res;
    StartSums(true);
    return SendLambdaTo(static_cast<int>(k));
  }
  for (std::size_t c = 0; c < children.size(); ++c) {
    if (children[c].node != to) continue;
    const Link& link = children[c];
    if (evidence >= 0) {
      SendOutcome(link);
      return VYN_NO_ERROR;
    }
    // The message from `to` has not come yet: the product leaves it out.
    int res = ComputePi();
    if (res == VYN_NO_ERROR) res = LambdaProduct(static_cast<int>(c));
    if (res != VYN_NO_ERROR) return res;
    Link& back = to->parents[static_cast<std::size_t>(link.slot)];
    back.wide = product->Scaled(to->Message(back), to->Exponents(back.offset), PiView());
    back.received = true;
    return VYN_NO_ERROR;
  }
  return ErrorH.LogError(VYN_NOT_FOUND, "Polytree propagation: a message goes to a node that is no neighbour");
}

int P_node::Distribute(P_node* from) {
  int res = ComputeLambda();
  if (res == VYN_NO_ERROR) res = CheckParents();
  if (res != VYN_NO_ERROR) return res;
  // pi and the lambda messages from one start of the sums.
  StartSums(true);
  piWide = sums->Pi(Pi(), Exponents(states));
  UpdateBelief();
  visited = true;
  res = SendLambdas(from);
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

// What the records of one propagation share: the product they work in, and
// the pools of their vectors' values and exponents.
struct Workspace {
  VYN_scaledProduct product;
  VYN_familySums sums;
  std::vector<double> values;
  std::vector<std::int64_t> exponents;
};

// Builds and links the records in partial order (in one block, so the
// pointers between them stay put), all working in `work`; 0, -3 (a node
// missing from its parent's child list) or -2 (a table that does not fit),
// logged.
int BuildRecords(VYN_network& net, std::vector<P_node>& records, Workspace& work, std::vector<int>& recordOf) {
  const VYN_intArray& order = net.WholeOrdering();
  const int last = net.GetLastNode();
  recordOf.assign(static_cast<std::size_t>(last < 0 ? 0 : last + 1), -1);
  records.reserve(static_cast<std::size_t>(order.NumItems()));
  for (int i = 0; i < order.NumItems(); ++i) {
    int h = order.Subscript(i);
    recordOf[static_cast<std::size_t>(h)] = static_cast<int>(records.size());
    records.emplace_back(net.GetNode(h));
    records.back().position = i;
    records.back().product = &work.product;
    records.back().sums = &work.sums;
  }
  auto recordFor = [&](int h) { return &records[static_cast<std::size_t>(recordOf[static_cast<std::size_t>(h)])]; };
  for (P_node& rec : records) {
    const VYN_intArray& parents = net.GetParents(rec.node->Handle());
    rec.parents.reserve(static_cast<std::size_t>(parents.NumItems()));
    for (int k = 0; k < parents.NumItems(); ++k) {
      rec.parents.push_back({recordFor(parents.Subscript(k)), -1, 0, false, false});
    }
  }
  for (P_node& rec : records) {
    const int h = rec.node->Handle();
    const VYN_intArray& children = net.GetChildren(h);
    rec.children.reserve(static_cast<std::size_t>(children.NumItems()));
    for (int c = 0; c < children.NumItems(); ++c) {
      int child = children.Subscript(c);
      int slot = net.GetParents(child).FindPosition(h);
      if (slot < 0) {
        std::string message = std::string("Polytree propagation: node [") + IdOf(net.GetNode(child)) +
                              "] does not list its parent [" + IdOf(rec.node) + "]";
        return ErrorH.LogError(VYN_NOT_FOUND, message.c_str());
      }
      P_node* target = recordFor(child);
      rec.children.push_back({target, slot, 0, false, false});
      target->parents[static_cast<std::size_t>(slot)].slot = c;
    }
  }
  for (P_node& rec : records) {
    for (const P_node::Link& p : rec.parents) {
      if (p.slot >= 0) continue;
      std::string message = std::string("Polytree propagation: node [") + IdOf(rec.node) +
                            "] is missing from the children of its parent [" + IdOf(p.node->node) + "]";
      return ErrorH.LogError(VYN_NOT_FOUND, message.c_str());
    }
    // The table must have one dimension per parent, of that parent's
    // outcome count, and the node's own outcomes last.
    const VYN_Dmatrix* t = rec.table;
    const int k = static_cast<int>(rec.parents.size());
    bool fits = t != nullptr && rec.states > 0 && rec.evidence < rec.states && k <= P_node::kMaxParents &&
                t->GetNumberOfDimensions() == k + 1 && t->GetSizeOfDimension(k) == rec.states;
    for (int j = 0; fits && j < k; ++j) {
      fits = t->GetSizeOfDimension(j) == rec.parents[static_cast<std::size_t>(j)].node->states;
    }
    if (!fits) {
      std::string message = std::string("Polytree propagation: the table of node [") + IdOf(rec.node) +
                            "] does not fit its parents and outcomes";
      return ErrorH.LogError(VYN_OUT_OF_RANGE, message.c_str());
    }
    VYN_PlainOrders(&t->GetItems().Subscript(0), t->GetSize(), rec.tableLow, rec.tableHigh);
  }
  std::size_t size = 0;
  for (P_node& rec : records) size = rec.PlaceMessages(size);
  work.values.assign(size, 1.0);
  work.exponents.assign(size, 0);
  for (P_node& rec : records) rec.Attach(work.values.data(), work.exponents.data());
  return VYN_NO_ERROR;
}

// Takes over what the relevance reduction of the default join tree makes
// of the network, by its own steps: the nodes it leaves out as barren send
// no weight, and the outcomes it derives from deterministic tables count
// as observed (it writes their beliefs). Without targets every node counts
// as one, so nothing is barren or summed out. `impossible` receives the
// nodes of the parts (connected components) whose evidence the reduction
// finds impossible: an observed node left alone (its observed parents
// clamped, its nuisance ancestors summed out) whose table is 0 at its
// outcome, also where no target needs that piece of the part. 0, or the
// reduction's failure (logged).
int TakeReduction(VYN_network& net, std::vector<P_node>& records, const std::vector<int>& recordOf,
                  std::vector<int>& impossible) {
  impossible.clear();
  const bool targets = net.GetNumberOfTargets() > 0;
  if (!targets && net.IsThereAnyEvidence() != 1) return VYN_NO_ERROR;
  VYN_rNetwork reduced(net, true);
  if (reduced.GetStatus() != VYN_NO_ERROR) return reduced.GetStatus();
  const VYN_rComponents parts(reduced);
  if (targets) Mark_All_Barren(&reduced);
  Propagate_Evidence(&reduced);
  if (targets) Mark_All_Barren(&reduced);
  for (int i = 0; i < reduced.GetNumberOfNodes(); ++i) {
    const VYN_rNode* r = reduced.GetNode(i);
    // Nodes of the noisy-MAX evidence decomposition stand for no node.
    if (r == nullptr || r->node == nullptr) continue;
    const int h = r->node->Handle();
    if (h < 0 || static_cast<std::size_t>(h) >= recordOf.size() || recordOf[static_cast<std::size_t>(h)] < 0) continue;
    P_node& rec = records[static_cast<std::size_t>(recordOf[static_cast<std::size_t>(h)])];
    if (r->mark == VYN_RMARK_BARREN) rec.cut = true;
    if (rec.evidence < 0 && r->evidence >= 0 && r->evidence < rec.states) rec.evidence = r->evidence;
  }
  reduced.Delete_Marked_Nodes(VYN_RMARK_BARREN);
  int res = Clamp_All_Evidences(&reduced);
  if (res != VYN_NO_ERROR) return ErrorH.LogError(res, "Polytree propagation: the evidence cannot be clamped");
  if (targets) {
    for (int i = 0; i < reduced.GetNumberOfNodes(); ++i) Mark_Poly_Nuisance_Nodes(reduced.GetNode(i));
    reduced.Delete_Marked_Nodes(VYN_RMARK_NUISANCE);
  }
  const std::vector<char> zero = ImpossibleComponents(reduced, parts);
  if (!zero.empty()) impossible = parts.Handles(zero);
  return VYN_NO_ERROR;
}

// Collect and distribute over every polytree, each rooted at its first node
// in partial order. 0 or -3.
int Propagate(std::vector<P_node>& records) {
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
    stack.push_back(&records[start]);
    while (!stack.empty()) {
      P_node* u = stack.back();
      stack.pop_back();
      order.push_back(u);
      for (int side = 0; side < 2; ++side) {
        for (const P_node::Link& link : side == 0 ? u->parents : u->children) {
          std::size_t at = static_cast<std::size_t>(link.node->position);
          if (reached[at]) continue;
          reached[at] = 1;
          treeParent[at] = u;
          stack.push_back(link.node);
        }
      }
    }
    for (std::size_t i = order.size(); i-- > 1;) {
      P_node* u = order[i];
      int res = u->SendTo(treeParent[static_cast<std::size_t>(u->position)]);
      if (res != VYN_NO_ERROR) return res;
    }
    for (P_node* u : order) {
      P_node* from = treeParent[static_cast<std::size_t>(u->position)];
      bool fromParent = from == nullptr;
      for (const P_node::Link& p : u->parents) fromParent = fromParent || p.node == from;
      int res = fromParent ? u->Propagate_Pi(from) : u->Propagate_Lambda(from);
      if (res != VYN_NO_ERROR) return res;
    }
  }
  return VYN_NO_ERROR;
}

// The belief of an unobserved node into its value, marked valid; for a
// belief that sums to 0 (impossible evidence) or to no finite number, the
// value is left not valid.
int StoreBelief(P_node& rec) {
  if (rec.evidence >= 0) return VYN_NO_ERROR;
  VYN_nodeValue* value = rec.node->Value();
  if (!rec.hasBelief) {
    if (value != nullptr) value->ClearValueFlag(VYN_VALUE_VALID);
    return VYN_NO_ERROR;
  }
  VYN_Dmatrix* m = nullptr;
  if (value == nullptr || value->GetValue(&m) != VYN_NO_ERROR || m == nullptr) return VYN_NO_ERROR;
  if (m->GetNumberOfDimensions() != 1 || m->GetSize() != rec.states) {
    int res = m->Setup(&rec.states, 1);
    if (res != VYN_NO_ERROR) return res;
  }
  const double* belief = rec.Belief();
  for (int x = 0; x < rec.states; ++x) m->Subscript(x) = belief[x];
  value->SetValueFlag(VYN_VALUE_VALID);
  return VYN_NO_ERROR;
}

int InferPearl(VYN_network& net) {
  std::vector<P_node> records;
  std::vector<int> recordOf;
  Workspace work;
  std::vector<int> impossible;
  int res = BuildRecords(net, records, work, recordOf);
  if (res == VYN_NO_ERROR) res = TakeReduction(net, records, recordOf, impossible);
  if (res != VYN_NO_ERROR) return res;
  res = Propagate(records);
  if (res != VYN_NO_ERROR) return res;
  // As the reduction answers it: nothing of a part whose evidence it finds
  // impossible is kept, the beliefs it derived there included.
  std::vector<char> skip(records.size(), 0);
  for (int h : impossible) {
    const int r = h >= 0 && static_cast<std::size_t>(h) < recordOf.size() ? recordOf[static_cast<std::size_t>(h)] : -1;
    if (r < 0) continue;
    skip[static_cast<std::size_t>(r)] = 1;
    VYN_nodeValue* value = records[static_cast<std::size_t>(r)].node->Value();
    if (value != nullptr && !value->IsObserved()) value->ClearValueFlag(VYN_VALUE_VALID);
  }
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (skip[i]) continue;
    res = StoreBelief(records[i]);
    if (res != VYN_NO_ERROR) return ErrorH.LogError(res);
  }
  return VYN_NO_ERROR;
}

}  // namespace

int VYN_Infer_Pearl(VYN_network* net) {
  if (net == nullptr) return VYN_OUT_OF_RANGE;
  const int polyTree = net->IsPolyTree();
  if (polyTree == VYN_OUT_OF_MEMORY) return polyTree;
  if (polyTree != 1) {
    const char* message = "PolyTree algorithm can not be applied to this network, because it is not singly connected.";
    return ErrorH.LogError(VYN_FAILED, message);
  }
  try {
    return InferPearl(*net);
  } catch (const std::bad_alloc&) {
    return ErrorH.LogError(VYN_OUT_OF_MEMORY, "Polytree propagation: out of memory");
  }
}
