#ifndef VYN_INFERENCE_EXACT_PEARL_H
#define VYN_INFERENCE_EXACT_PEARL_H

#include "inference/familysums.h"
#include "inference/scaledproduct.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class VYN_Dmatrix;
class VYN_network;
class VYN_node;

// Polytree propagation (Bayesian-network algorithm 2): exact beliefs of a
// singly connected network by Pearl's message passing on the whole network
// (no relevance reduction). Every node keeps a lambda vector (evidence from
// below) and a pi vector (evidence from above), one lambda message per child
// and one pi message per parent; its belief is the normalised product.
//
// Each polytree is propagated in two passes over an explicit work list: a
// collect from the leaves to a root and a distribute back, so every link
// carries one message each way and no step recurses. Messages are scaled
// (relative), and a message whose entries spread further than a double
// holds keeps a binary exponent per entry (scaledproduct.h), so no outcome
// is lost however far below the others it falls; the sums over a table are
// those that loopy propagation makes too (VYN_familySums). The product of
// a node's evidence and its children's messages is kept scaled outcome by
// outcome (VYN_scaledProduct), so that a node with any number of children
// gets its belief, and its message to each child is that product without
// the child's own message: linear in the number of children. Only a true 0 (a
// zero entry) makes an outcome impossible: impossible evidence is treated
// as the join trees treat it, the nodes whose beliefs sum to 0 stay not
// valid, and the call still answers 0.
//
// The beliefs are those of the default join tree on every polytree, tables
// that are not distributions included: the product of the tables that the
// relevance reduction keeps, over its weight. So an observed node passes
// its children only its outcome (its table clamped into theirs) and its
// parents only its own table's column at that outcome, whatever lies below
// it; a node that the reduction leaves out as barren, and a controlled
// node (cut from its parents), send their parents no weight; evidence that
// the reduction derives from deterministic tables counts as observed; and
// where the reduction finds the evidence impossible before it computes
// (an observed node left alone whose table gives its outcome probability
// 0), nothing is computed and every belief is left not valid.
//
// Results: 0; -1 for a network that is not singly connected ("PolyTree
// algorithm can not be applied to this network, because it is not singly
// connected." logged, nothing changed); -3 when a node is missing from its
// parent's child list; -2 when a node has no table that fits its parents and
// outcomes (logged; nothing changed).
int VYN_Infer_Pearl(VYN_network* net);

// The record of one network node during a propagation.
class P_node {
 public:
  // At most this many parents: a table with more could not be addressed.
  static constexpr int kMaxParents = 64;

  // One link to a parent or a child: the other record, this node's place in
  // the other's list of children (or parents), whether the message from it
  // has arrived, and where that message sits in `storage`.
  struct Link {
    P_node* node;
    int slot;
    int offset;
    bool received;
    bool wide;  // the message holds exponents (scaledproduct.h)
  };

  // The node's table is its definition's CPT (parents in order, its own
  // outcomes last), borrowed; null when the definition gives none.
  explicit P_node(VYN_node* node);
  P_node(P_node&&) = default;
  P_node(const P_node&) = delete;
  P_node& operator=(const P_node&) = delete;

  // Places the vectors once the links are made: lambda, pi and belief, then
  // one lambda message per child, then one pi message per parent, from
  // `offset` on in the pools of the propagation. Answers the next offset.
  std::size_t PlaceMessages(std::size_t offset);
  // Takes its part of the pools (every value 1, every exponent 0).
  void Attach(double* valuePool, std::int64_t* exponentPool) {
    values = valuePool + base;
    exponents = exponentPool + base;
  }

  // The local steps of the distribute pass: with every message in, compute
  // lambda, pi and the belief, and send messages to every neighbour but
  // `from` (a parent for Propagate_Pi, a child for Propagate_Lambda; null
  // for the root). 0, or -3 when a message is missing.
  int Propagate_Pi(P_node* from);
  int Propagate_Lambda(P_node* from);
  // Sends the lambda message to every parent but `except`, lambda made
  // before. 0 or -3.
  int Send_Lmesg(P_node* except);
  // Sends the pi message to every child but `except`, from the product
  // that ComputeLambda left. 0 or -3.
  int Send_Pmesg(P_node* except);
  // The collect step: the one message to `to`, a parent or a child. 0 or -3.
  int SendTo(P_node* to);

  // lambda(x) = the children's lambda messages, or the indicator of the
  // outcome of an observed node, kept in `product` and written scaled to a
  // largest entry of 1.
  int ComputeLambda();
  // pi(x) = sum over parent configurations of P(x | u) times the parents' pi
  // messages.
  int ComputePi();
  // belief = lambda (from `product`) times pi, normalised; hasBelief is
  // false when the product is 0 everywhere (impossible evidence).
  void UpdateBelief();

  // Lambda, pi and the messages are scaled vectors: values in `values`,
  // exponents at the same places in `exponents`.
  double* Lambda() { return values; }
  double* Pi() { return values + states; }
  double* Belief() { return values + 2 * states; }
  double* Message(const Link& link) { return values + link.offset; }
  std::int64_t* Exponents(int offset) { return exponents + offset; }
  VYN_scaledView LambdaView() { return View(0, lambdaWide); }
  VYN_scaledView PiView() { return View(states, piWide); }
  VYN_scaledView MessageView(const Link& link) { return View(link.offset, link.wide); }

  VYN_node* node;
  const VYN_Dmatrix* table = nullptr;
  int states = 0;
  // Observed outcome (evidence, propagated evidence, or derived by the
  // relevance reduction).
  int evidence = -1;
  // Sends its parents no weight: left out as barren, or controlled (an
  // intervention cuts the node from its parents).
  bool cut = false;
  std::vector<Link> parents;   // in the network's parent order
  std::vector<Link> children;  // in the network's child order
  // The node's part of the pools of values and exponents of one
  // propagation (PlaceMessages).
  double* values = nullptr;
  std::int64_t* exponents = nullptr;
  std::size_t base = 0;
  bool lambdaWide = false;
  bool piWide = false;
  // The binary orders of the table's positive entries (VYN_PlainOrders).
  int tableLow = 0;
  int tableHigh = 0;
  // The work space of the products of messages, shared by the records of
  // one propagation (each uses it only inside one step).
  VYN_scaledProduct* product = nullptr;
  // Likewise the sums over the node's table: its pi and its lambda messages.
  VYN_familySums* sums = nullptr;
  bool hasBelief = false;
  bool visited = false;
  int position = -1;  // in the records of one propagation

 private:
  // The lambda messages of every child but the one at skipSlot (-1: all)
  // into `product`; for an observed node the indicator of its outcome
  // alone. 0 or -3.
  int LambdaProduct(int skipSlot);
  // The lambda message to the parent at parentSlot, and to every parent
  // but `except`, from the sums started with lambda. 0 or -3.
  int SendLambdaTo(int parentSlot);
  int SendLambdas(P_node* except);
  // -3 (logged) when a parent's message has not come.
  int CheckParents() const;
  // With `product` holding every child's message: pi times the other
  // children's messages; an observed node's outcome alone.
  int SendPiTo(int childSlot);
  // The pi message of an observed node to the child at `link`: the
  // indicator of its outcome.
  void SendOutcome(const Link& link);
  int Distribute(P_node* from);
  VYN_scaledView View(int offset, bool wide) { return {values + offset, wide ? exponents + offset : nullptr}; }
  // Starts the sums over the table (familysums.h) from the parents'
  // messages, and lambda when withLambda.
  void StartSums(bool withLambda);
};

// The record standing for a network node among count records; null when
// none (used by no algorithm).
P_node* find_node(VYN_node* node, P_node** records, int count);

#endif
