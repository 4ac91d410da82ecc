/*
 * Builds a sampling network over a network of discrete and continuous nodes and runs likelihood
 * weighting, logic sampling, loopy propagation and an importance run guided by that propagation.
 * The constructor's Build checks every node, creates one sample node per network node, and links
 * parents and children with discrete ones first. It then marks evidence ancestors and the revise
 * chains that solve values back from observed deterministic nodes, fixes values that evidence
 * determines, and derives one visiting order. The build result stays in status, and each entry
 * point returns it first. Helpers report lack of memory by setting outOfMemory, and the entry
 * points turn that flag into one logged error. Accepted samples are gathered by Collect and
 * written back to the network by Finish and WriteAll.
 */
#include "inference/sampling/samplenethybrid.h"

#include "equations/defhybrid.h"
#include "equations/expression.h"
#include "equations/generalequation.h"
#include "equations/helement.h"
#include "foundation/errorstrings.h"
#include "foundation/intarray.h"
#include "inference/sampling/hbnsamplingadapter.h"
#include "inference/sampling/nosamples.h"
#include "inference/sampling/samplenodehybrid.h"
#include "network/node.h"
#include "network/nodedef.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>
#include <utility>

namespace {

const char* const kOutOfMemory = "Hybrid sampling: out of memory";
// Consecutive draws of weight 0, per sample asked for, after which the
// evidence counts as impossible.
constexpr std::int64_t kZeroDrawsPerSample = 100;
// Loopy propagation for beliefs draws each message from this fraction of
// the samples asked for (at least messageSamples).
constexpr int kSamplesPerMessageDraw = 4;

// Only a node with both the continuous and the deterministic type bits counts as deterministic.
bool IsDeterministicType(int type) {
  return (type & VYN_TYPE_CONTINUOUS) != 0 && (type & VYN_TYPE_DETERMINISTIC) != 0;
}

// Returns whatever ErrorH.LogError answers for the logged VYN_OUT_OF_RANGE.
int Refuse(const std::string& id, const std::string& what) {
  const std::string message = "Hybrid sampling: node " + id + " " + what;
  return ErrorH.LogError(VYN_OUT_OF_RANGE, message.c_str());
}

// The stored inverse of an equation element for a parent; null when there
// is none.
VYN_expression* InverseFor(VYN_Helement* element, const std::string& parent) {
  // Only equation elements carry inverses; any other element kind, or a failed lookup, gives null.
  auto* equation = dynamic_cast<VYN_equationElement*>(element);
  VYN_expression* inverse = nullptr;
  if (equation == nullptr || equation->GetInvEquation(parent, inverse) != VYN_NO_ERROR) return nullptr;
  return inverse;
}

// Whether the element is of a kind the node's kind can sample with.
bool ElementFits(int type, int states, VYN_Helement* e) {
  // A discrete node needs a softmax or vector element with exactly its state count. A
  // deterministic continuous node needs an equation element. Any other continuous node accepts
  // either an equation or a distribution element.
  if (e == nullptr) return false;
  if ((type & VYN_TYPE_DISCRETE) != 0) {
    if (const auto* s = dynamic_cast<const VYN_softmaxElement*>(e)) return s->GetNumStates() == states;
    if (const auto* v = dynamic_cast<const VYN_vectorElement*>(e)) return v->GetNumStates() == states;
    return false;
  }
  if (IsDeterministicType(type)) return dynamic_cast<const VYN_equationElement*>(e) != nullptr;
  return dynamic_cast<const VYN_equationElement*>(e) != nullptr ||
         dynamic_cast<const VYN_distributionElement*>(e) != nullptr;
}

bool Continuous(const VYN_hybridSampleNode& n) { return n.GetSampleNodeType() == VYN_SAMPLE_NODE_CONTINUOUS; }

// The cast assumes a continuous node; callers test Continuous first.
double& ValueOf(VYN_hybridSampleNode& n) { return static_cast<VYN_continuousSampleNode&>(n).value; }

// The weight of an observed node's evidence under the element that applies.
double EvidenceWeight(VYN_hybridSampleNode& n) {
  // Sets the node's current value or state to its evidence before weighing, and leaves it set
  // afterwards.
  if (Continuous(n)) {
    auto& c = static_cast<VYN_continuousSampleNode&>(n);
    c.value = c.evidenceValue;
  } else {
    auto& d = static_cast<VYN_discreteSampleNode&>(n);
    d.state = d.evidenceState;
  }
  return n.currentWeight();
}

// Lets every pi message of x draw but those from the parents at skip1 and
// skip2, setting the parents' current values.
void DrawParents(VYN_hybridSampleNode& x, int skip1, int skip2) {
  // Passing -1 for a skip index skips no parent.
  for (int k = 0; k < x.numParents; ++k) {
    if (k == skip1 || k == skip2) continue;
    VYN_hybridMessage* m = x.piFromParents[static_cast<std::size_t>(k)].get();
    if (m != nullptr) m->Sample();
  }
}

// The probability of the present value under m; 1 for a missing or uniform
// message.
double ProbabilityUnder(VYN_hybridMessage* m) {
  if (!VYN_hybridSampleNode::Informative(m)) return 1.0;
  const double p = m->GetCurrentProbability();
  // A negative probability is clamped to 0.
  return p >= 0.0 ? p : 0.0;
}

// A message about to be computed anew starts empty: neither an earlier
// version nor the entries of a uniform start count among its samples.
void ClearTarget(VYN_hybridMessage* t) {
  if (t != nullptr) t->Clear();
}

// The probability (density) with which m drew the present value; 1 for a
// missing or uniform message, whose draws are alike everywhere.
double DrawProbabilityUnder(VYN_hybridMessage* m) {
  if (!VYN_hybridSampleNode::Informative(m)) return 1.0;
  const double p = m->GetDrawProbability();
  return p >= 0.0 ? p : 0.0;
}

double Ratio(double num, double den) {
  // A zero denominator gives 0, and so does a quotient that comes out infinite or NaN, so no
  // infinite or NaN weight reaches a message.
  if (!(den != 0.0)) return 0.0;
  const double r = num / den;
  return std::isfinite(r) ? r : 0.0;
}

}  // namespace

VYN_hybridSampleNet::VYN_hybridSampleNet(HBNSamplingAdapter* hbnAdapter) : adapter(hbnAdapter) {
  // Containers inside Build may throw bad_alloc, which becomes VYN_OUT_OF_MEMORY.
  try {
    status = Build();
  } catch (const std::bad_alloc&) {
    status = VYN_OUT_OF_MEMORY;
  }
  // Refuse has already logged each structural refusal, so only lack of memory is logged here.
  if (status == VYN_OUT_OF_MEMORY) ErrorH.LogError(VYN_OUT_OF_MEMORY, kOutOfMemory);
  // After a failed build no sample node is kept. The non-zero status is then returned by every
  // sampling entry point.
  if (status != VYN_NO_ERROR) nodes.clear();
}

VYN_hybridSampleNet::~VYN_hybridSampleNet() = default;

VYN_hybridSampleNode* VYN_hybridSampleNet::GetNode(int handle) const {
  // A handle outside indexOf, or a gap in the handles marked -1, gives null.
  if (handle < 0 || static_cast<std::size_t>(handle) >= indexOf.size()) return nullptr;
  const int i = indexOf[static_cast<std::size_t>(handle)];
  return i >= 0 && static_cast<std::size_t>(i) < nodes.size() ? nodes[static_cast<std::size_t>(i)].get() : nullptr;
}

bool VYN_hybridSampleNet::IsDeterministic(const VYN_hybridSampleNode* node) const {
  // A node whose index is unset counts as not deterministic.
  return node != nullptr && node->index >= 0 && deterministic[static_cast<std::size_t>(node->index)] != 0;
}

template <class Op>
void VYN_hybridSampleNet::ForAll(Op op) {
  for (auto& n : nodes) op(*n);
}

template <class Op>
void VYN_hybridSampleNet::ForUnobserved(Op op) {
  for (auto& n : nodes) {
    if (!n->IsObserved()) op(*n);
  }
}

// Construction

int VYN_hybridSampleNet::CheckNode(int h) const {
  const std::string id = adapter->GetId(h);
  const VYN_nodeDefinition* def = adapter->GetNodeDefinition(h);
  const int type = adapter->GetNodeType(h);
  const auto* hybrid = dynamic_cast<const VYN_defHybrid*>(def);
  if (hybrid == nullptr || (type & (VYN_TYPE_DISCRETE | VYN_TYPE_CONTINUOUS)) == 0) {
    const std::string kind = def != nullptr ? def->GetTypeName() : "without definition";
    return Refuse(id, "(" + kind + ") is not a node of a hybrid network");
  }
  // The element matrix: one dimension per discrete parent of its outcome
  // count, then one of size 1.
  const VYN_HelementMatrix& matrix = hybrid->GetHmatrix();
  const VYN_intArray& parents = adapter->GetParents(h);
  VYN_intArray discrete;
  for (int k = 0; k < parents.NumItems(); ++k) {
    if ((adapter->GetNodeType(parents.Subscript(k)) & VYN_TYPE_DISCRETE) == 0) continue;
    int res = discrete.Add(adapter->GetStateCount(parents.Subscript(k)));
    if (res != VYN_NO_ERROR) return res;
  }
  // Example: discrete parents with 2 and 3 states need a three-dimensional matrix of sizes 2, 3
  // and 1.
  bool fits = matrix.GetNumberOfDimensions() == discrete.NumItems() + 1 && matrix.GetSize() > 0;
  for (int d = 0; fits && d < discrete.NumItems(); ++d) {
    fits = matrix.GetDimensions().Subscript(d) == discrete.Subscript(d);
  }
  if (fits) fits = matrix.GetDimensions().Subscript(discrete.NumItems()) == 1;
  if (!fits) return Refuse(id, "has elements that do not fit its discrete parents");
  const int states = adapter->GetStateCount(h);
  for (int i = 0; i < matrix.GetSize(); ++i) {
    if (!ElementFits(type, states, matrix.GetElement(i))) return Refuse(id, "holds an element its kind cannot use");
  }
  if ((type & VYN_TYPE_DISCRETE) != 0) {
    int observed = -1;
    if (states < 1) return Refuse(id, "has no states");
    // A successful evidence lookup means the node is observed, and its observed state must lie
    // among its states.
    if (adapter->GetEvidence(h, observed) == VYN_NO_ERROR && (observed < 0 || observed >= states)) {
      return Refuse(id, "has evidence outside its states");
    }
    return VYN_NO_ERROR;
  }
  double lower = 0.0;
  double upper = 0.0;
  // The return values are ignored. A bound that cannot be read stays 0, so both bounds at 0 fail
  // the check below.
  adapter->GetLowerBound(h, lower);
  adapter->GetUpperBound(h, upper);
  if (!std::isfinite(lower) || !std::isfinite(upper) || !(upper > lower)) {
    return Refuse(id, "has a range whose upper bound is not above its lower bound");
  }
  return VYN_NO_ERROR;
}

int VYN_hybridSampleNet::Build() {
  // A negative node count is treated as an empty network.
  count = adapter->GetNodeCount();
  if (count < 0) count = 0;
  std::vector<int> handles;
  handles.reserve(static_cast<std::size_t>(count));
  // Handles may have gaps. The scan counts upward and collects existing nodes until count of them
  // are found.
  for (int h = 0; static_cast<int>(handles.size()) < count; ++h) {
    if (adapter->GetNode(h) != nullptr) handles.push_back(h);
  }
  // indexOf is sized to the highest handle plus one, and each gap holds -1.
  indexOf.assign(handles.empty() ? 0 : static_cast<std::size_t>(handles.back()) + 1, -1);
  // Every node is checked before any sample node is made, so a refusal leaves nothing half-built.
  for (int h : handles) {
    int res = CheckNode(h);
    if (res != VYN_NO_ERROR) return res;
  }
  // Every node exists before any is linked, so that parents may come in any
  // handle order.
  nodes.reserve(handles.size());
  deterministic.assign(handles.size(), 0);
  for (int h : handles) {
    const int type = adapter->GetNodeType(h);
    std::unique_ptr<VYN_hybridSampleNode> node;
    if ((type & VYN_TYPE_DISCRETE) != 0) {
      node = std::make_unique<VYN_discreteSampleNode>(this, h);
    } else {
      node = std::make_unique<VYN_continuousSampleNode>(this, h);
    }
    // index is the position in nodes, and indexOf maps each handle back to it.
    node->index = static_cast<int>(nodes.size());
    node->matrix = adapter->GetHmatrix(h);
    deterministic[nodes.size()] = IsDeterministicType(type) ? 1 : 0;
    indexOf[static_cast<std::size_t>(h)] = node->index;
    nodes.push_back(std::move(node));
  }
  // A node whose weights or histogram could not be had.
  if (outOfMemory) return VYN_OUT_OF_MEMORY;
  for (auto& n : nodes) {
    int res = LinkNode(*n);
    if (res != VYN_NO_ERROR) return res;
  }
  // positionInParent[k] is this node's slot among parent k's children, and positionInChild[e] is
  // its slot among child e's parents. The message code uses these slots to find the message this
  // node sends or receives on each arc.
  for (auto& n : nodes) {
    for (int k = 0; k < n->numParents; ++k) {
      const VYN_hybridSampleNode* p = n->parentNodes[static_cast<std::size_t>(k)];
      int e = 0;
      while (e < p->numChildren && p->childNodes[static_cast<std::size_t>(e)] != n.get()) ++e;
      n->positionInParent.push_back(e);
    }
    for (int e = 0; e < n->numChildren; ++e) {
      const VYN_hybridSampleNode* c = n->childNodes[static_cast<std::size_t>(e)];
      int k = 0;
      while (k < c->numParents && c->parentNodes[static_cast<std::size_t>(k)] != n.get()) ++k;
      n->positionInChild.push_back(k);
    }
    // Needs the neighbour counts and slot positions above, so it runs only after every node is
    // linked.
    n->InitAllNULLMessages();
  }
  // Evidence handling sets the revise flags that the sampling order is built from, so it must come
  // first.
  int res = PrepareEvidence();
  if (res != VYN_NO_ERROR) return res;
  return MakeSamplingOrder();
}

int VYN_hybridSampleNet::LinkNode(VYN_hybridSampleNode& node) {
  // Discrete neighbours first, then continuous ones, each in network order.
  auto link = [this](const VYN_intArray& list, std::vector<VYN_hybridSampleNode*>& out, VYN_intArray& handles,
                     VYN_intArray& states, int& discreteCount) {
    // Pass 0 takes the discrete neighbours and pass 1 the continuous ones. Example: parents C1,
    // D1, C2, D2 become D1, D2, C1, C2 with discreteCount 2. The element matrix and the inverse
    // code rely on this discrete-first order.
    for (int pass = 0; pass < 2; ++pass) {
      for (int k = 0; k < list.NumItems(); ++k) {
        VYN_hybridSampleNode* n = GetNode(list.Subscript(k));
        // A neighbour handle without a sample node refuses the link.
        if (n == nullptr) return VYN_OUT_OF_RANGE;
        const bool discrete = n->GetSampleNodeType() == VYN_SAMPLE_NODE_DISCRETE;
        if (discrete != (pass == 0)) continue;
        out.push_back(n);
        int res = handles.Add(n->handle);
        if (res == VYN_NO_ERROR && discrete) res = states.Add(static_cast<VYN_discreteSampleNode*>(n)->numStates);
        if (res != VYN_NO_ERROR) return res;
      }
      if (pass == 0) discreteCount = static_cast<int>(out.size());
    }
    return VYN_NO_ERROR;
  };
  int res = link(adapter->GetParents(node.handle), node.parentNodes, node.parents, node.parentStates,
                 node.numDiscreteParents);
  if (res != VYN_NO_ERROR) return res;
  res = link(adapter->GetChildren(node.handle), node.childNodes, node.children, node.childStates,
             node.numDiscreteChildren);
  if (res != VYN_NO_ERROR) return res;
  node.numParents = static_cast<int>(node.parentNodes.size());
  node.numChildren = static_cast<int>(node.childNodes.size());
  // One update bit per arc, cleared here and set before each propagation by
  // InitAllMessageUpdateFlags.
  node.lambdaToParent.assign(node.parentNodes.size(), 0);
  node.lambdaToParentNext.assign(node.parentNodes.size(), 0);
  node.piToChild.assign(node.childNodes.size(), 0);
  node.piToChildNext.assign(node.childNodes.size(), 0);
  return VYN_NO_ERROR;
}

int VYN_hybridSampleNet::PrepareEvidence() {
  std::vector<int> observed;
  for (auto& n : nodes) {
    if (n->IsObserved()) observed.push_back(n->handle);
  }
  std::vector<char> visited(nodes.size(), 0);
  // One visited set serves every observed node, so each node is walked at most once over all of
  // them.
  for (int h : observed) {
    VYN_hybridSampleNode* n = GetNode(h);
    for (VYN_hybridSampleNode* p : n->parentNodes) MarkAncestorsFrom(p->index, visited);
  }
  for (auto& n : nodes) {
    MarkAllEvidenceChildren(n.get());
    MarkAllEvidenceParents(n.get());
  }
  // Without evidence there are no revise chains or fixed values to prepare.
  if (observed.empty()) return VYN_NO_ERROR;
  for (int h : observed) {
    // A chain that cannot be resolved marks the network unusable. The sampling entry points then
    // refuse it, but the loopy propagation run does not check this flag.
    if (MarkSampleReviseNodes(h) == VYN_OUT_OF_RANGE) flags |= VYN_SNET_UNUSABLE;
  }
  // Runs only after all revise chains are marked.
  for (int h : observed) PrePropagateEvidence(h);
  return outOfMemory ? VYN_OUT_OF_MEMORY : VYN_NO_ERROR;
}

void VYN_hybridSampleNet::MarkAncestorsFrom(int start, std::vector<char>& visited) {
  std::vector<int> stack{start};
  while (!stack.empty()) {
    const int i = stack.back();
    stack.pop_back();
    VYN_hybridSampleNode& n = *nodes[static_cast<std::size_t>(i)];
    // A node already flagged had its ancestors pushed when it was flagged, so the walk stops
    // there.
    if (visited[static_cast<std::size_t>(i)] != 0 || n.Has(VYN_SNODE_EVIDENCE_ANCESTOR)) continue;
    visited[static_cast<std::size_t>(i)] = 1;
    // Observed nodes are walked through but not flagged, so their own ancestors still get flagged.
    if (!n.IsObserved()) n.flags |= VYN_SNODE_EVIDENCE_ANCESTOR;
    for (VYN_hybridSampleNode* p : n.parentNodes) stack.push_back(p->index);
  }
}

void VYN_hybridSampleNet::MarkEvidenceAncestors(const int& handle) {
  VYN_hybridSampleNode* n = GetNode(handle);
  if (n == nullptr) return;
  try {
    // The walk starts at the node itself, which is flagged unless it is observed.
    std::vector<char> visited(nodes.size(), 0);
    MarkAncestorsFrom(n->index, visited);
  } catch (const std::bad_alloc&) {
    outOfMemory = true;
  }
}

void VYN_hybridSampleNet::MarkAllEvidenceChildren(VYN_hybridSampleNode* node) {
  // A node with no children is never flagged.
  if (node == nullptr || node->numChildren == 0) return;
  for (const VYN_hybridSampleNode* c : node->childNodes) {
    if (!c->IsObserved()) return;
  }
  node->flags |= VYN_SNODE_CHILDREN_OBSERVED;
}

void VYN_hybridSampleNet::MarkAllEvidenceParents(VYN_hybridSampleNode* node) {
  if (node == nullptr || node->numParents == 0) return;
  for (const VYN_hybridSampleNode* p : node->parentNodes) {
    if (!p->IsObserved()) return;
  }
  node->flags |= VYN_SNODE_PARENTS_OBSERVED;
}

int VYN_hybridSampleNet::PrepareInverses(VYN_hybridSampleNode& node) {
  const VYN_HelementMatrix* matrix = node.matrix;
  // Every element of a deterministic node must be an equation element; anything else means no
  // inverse can be had.
  if (matrix == nullptr) return VYN_OUT_OF_RANGE;
  for (int i = 0; i < matrix->GetSize(); ++i) {
    auto* element = dynamic_cast<VYN_equationElement*>(matrix->GetElement(i));
    if (element == nullptr) return VYN_OUT_OF_RANGE;
    // Runs over the continuous parents only, which LinkNode placed after the discrete ones.
    for (int k = node.numParents - 1; k >= node.numDiscreteParents; --k) {
      const std::string& parent = node.parentNodes[static_cast<std::size_t>(k)]->id;
      VYN_expression* inverse = nullptr;
      if (element->GetInvEquation(parent, inverse) == VYN_NO_ERROR) continue;
      VYN_generalEquation equation;
      // A lack of memory is not a missing inverse.
      int res = equation.SetEquation(node.id + "=(" + element->GetEquation() + ")", nullptr, nullptr);
      if (res == VYN_NO_ERROR) res = equation.SolveFor(parent);
      if (res == VYN_OUT_OF_MEMORY) return res;
      if (res != VYN_NO_ERROR || equation.GetRHS() == nullptr) return VYN_OUT_OF_RANGE;
      std::string text;
      equation.GetRHS()->WriteExact(text);
      res = element->SetInvEquation(parent, text);
      if (res != VYN_NO_ERROR) return res;
      if (element->GetInvEquation(parent, inverse) != VYN_NO_ERROR) return VYN_OUT_OF_RANGE;
    }
  }
  return VYN_NO_ERROR;
}

int VYN_hybridSampleNet::MarkSampleReviseNodes(const int& handle) {
  VYN_hybridSampleNode* n = GetNode(handle);
  // A chain of deterministic nodes is followed up to a chance node.
  while (n != nullptr) {
    // A chance node weighs its own evidence, so the chain ends there.
    if (!IsDeterministic(n)) return VYN_NO_ERROR;
    // Any failure to prepare inverses is reported as an unresolvable chain.
    if (PrepareInverses(*n) != VYN_NO_ERROR) return VYN_OUT_OF_RANGE;
    // The last free continuous chance parent: an observed one would lose its
    // evidence to the value solved for it.
    VYN_hybridSampleNode* chosen = nullptr;
    for (int k = n->numParents - 1; k >= n->numDiscreteParents && chosen == nullptr; --k) {
      VYN_hybridSampleNode* p = n->parentNodes[static_cast<std::size_t>(k)];
      if (!IsDeterministic(p) && !p->IsObserved()) chosen = p;
    }
    if (chosen != nullptr) {
      n->flags |= VYN_SNODE_REVISED;
      n->reviseParent = chosen->handle;
      chosen->flags |= VYN_SNODE_REVISE_PARENT;
      return VYN_NO_ERROR;
    }
    // A deterministic root has nothing to solve; its value is checked against its evidence.
    if (n->numParents == 0) return VYN_NO_ERROR;
    // Only a continuous parent can be solved from the node's equation; a
    // free discrete parent is drawn, and the node weighed by its element.
    bool freeDiscrete = false;
    // Only a free deterministic continuous parent can be chosen here, since a free chance one
    // would have been taken above. The walk then goes on with that parent. Example: if Y = X1 + X2
    // is observed, X1 is observed and X2 = 2Z, the chain runs Y, then X2, then Z.
    for (int k = n->numParents - 1; k >= 0 && chosen == nullptr; --k) {
      VYN_hybridSampleNode* p = n->parentNodes[static_cast<std::size_t>(k)];
      if (p->IsObserved()) continue;
      if (k >= n->numDiscreteParents) {
        chosen = p;
      } else {
        freeDiscrete = true;
      }
    }
    // If every parent is observed, nothing is left to solve, and the chain counts as unresolvable.
    if (chosen == nullptr) return freeDiscrete ? VYN_NO_ERROR : VYN_OUT_OF_RANGE;
    n->flags |= VYN_SNODE_REVISED;
    n->reviseParent = chosen->handle;
    chosen->flags |= VYN_SNODE_REVISE_PARENT;
    n = chosen;
  }
  return VYN_NO_ERROR;
}

void VYN_hybridSampleNet::PrePropagateEvidence(const int& handle) {
  VYN_hybridSampleNode* start = GetNode(handle);
  if (start == nullptr) return;
  auto fix = [](VYN_hybridSampleNode& n, double value) {
    auto& c = static_cast<VYN_continuousSampleNode&>(n);
    c.evidenceValue = c.value = value;
    c.flags |= VYN_SNODE_EVIDENCE;
  };
  try {
    std::vector<VYN_hybridSampleNode*> stack{start};
    while (!stack.empty()) {
      VYN_hybridSampleNode& n = *stack.back();
      stack.pop_back();
      // A free continuous parent solved from the node's equation.
      if (IsDeterministic(&n)) {
        VYN_hybridSampleNode* free = nullptr;
        // Solving needs exactly one free parent, and it must be continuous; a second free parent,
        // or a free discrete one, clears this.
        bool othersObserved = true;
        for (VYN_hybridSampleNode* p : n.parentNodes) {
          if (p->IsObserved()) continue;
          if (free == nullptr && Continuous(*p)) {
            free = p;
          } else {
            othersObserved = false;
          }
        }
        VYN_Helement* element = free != nullptr && othersObserved ? n.CurrentElement() : nullptr;
        VYN_expression* inverse = element != nullptr ? InverseFor(element, free->id) : nullptr;
        if (inverse != nullptr) {
          // The inverse takes the node's own value under its id. Example: if the inverse is B = Y
          // - A, with Y = 5 and A = 2, B is fixed at 3.
          inverse->Assign(n.id, ValueOf(n));
          fix(*free, inverse->Evaluate());
          // A node fixed here goes on the stack so its own parents and children can be fixed in
          // turn.
          stack.push_back(free);
        }
      }
      // Deterministic children whose parents are all known.
      for (VYN_hybridSampleNode* c : n.childNodes) {
        if (!IsDeterministic(c) || c->IsObserved()) continue;
        bool known = true;
        for (const VYN_hybridSampleNode* p : c->parentNodes) known = known && p->IsObserved();
        if (!known) continue;
        VYN_Helement* element = c->CurrentElement();
        double value = 0.0;
        if (element == nullptr || element->Evaluate(value) != VYN_NO_ERROR) continue;
        // The child's value is computed from its known parents and is then treated like evidence.
        fix(*c, value);
        stack.push_back(c);
      }
    }
  } catch (const std::bad_alloc&) {
    outOfMemory = true;
  }
}

int VYN_hybridSampleNet::MakeSamplingOrder() {
  const std::size_t n = nodes.size();
  // A revise parent's value is solved when its observed node (the head of
  // the chain of revise parents) is reached: the head comes after the
  // parents of the whole chain, and every chain member after the head.
  std::vector<int> head(n, -1);
  std::vector<std::vector<int>> chain(n);
  // Follows the reviseParent links from each observed revised node and records it as the head of
  // every member. The walk stops at a member that already has a head, or if the links lead back to
  // the head.
  for (auto& node : nodes) {
    if (!node->IsObserved() || !node->Has(VYN_SNODE_REVISED)) continue;
    for (VYN_hybridSampleNode* c = GetNode(node->reviseParent); c != nullptr;
         c = c->Has(VYN_SNODE_REVISED) ? GetNode(c->reviseParent) : nullptr) {
      if (head[static_cast<std::size_t>(c->index)] != -1 || c == node.get()) break;
      head[static_cast<std::size_t>(c->index)] = node->index;
      chain[static_cast<std::size_t>(node->index)].push_back(c->index);
    }
  }
  std::vector<std::vector<int>> deps(n);
  for (std::size_t i = 0; i < n; ++i) {
    const VYN_hybridSampleNode& node = *nodes[i];
    // A chain member depends only on its head, so it is placed after the head, whose visit solves
    // its value.
    if (head[i] >= 0) {
      deps[i].push_back(head[i]);
      continue;
    }
    // A head depends on its own parents and on the parents of every chain member, except the chain
    // members and itself.
    auto inChain = [&](int j) {
      return j != static_cast<int>(i) && head[static_cast<std::size_t>(j)] == static_cast<int>(i);
    };
    for (const VYN_hybridSampleNode* p : node.parentNodes) {
      if (!inChain(p->index)) deps[i].push_back(p->index);
    }
    for (int member : chain[i]) {
      for (const VYN_hybridSampleNode* p : nodes[static_cast<std::size_t>(member)]->parentNodes) {
        if (!inChain(p->index) && p->index != static_cast<int>(i)) deps[i].push_back(p->index);
      }
    }
  }
  // Depth first, dependencies before the node; an arc back into the walk
  // (possible only through the revise chains) is passed over.
  std::vector<char> colour(n, 0);
  std::vector<std::pair<int, std::size_t>> stack;
  order.clear();
  order.reserve(n);
  for (std::size_t root = 0; root < n; ++root) {
    if (colour[root] != 0) continue;
    colour[root] = 1;
    stack.emplace_back(static_cast<int>(root), 0);
    while (!stack.empty()) {
      auto& top = stack.back();
      const std::vector<int>& d = deps[static_cast<std::size_t>(top.first)];
      if (top.second < d.size()) {
        const int next = d[top.second++];
        if (colour[static_cast<std::size_t>(next)] == 0) {
          colour[static_cast<std::size_t>(next)] = 1;
          stack.emplace_back(next, 0);
        }
        continue;
      }
      colour[static_cast<std::size_t>(top.first)] = 2;
      order.push_back(top.first);
      stack.pop_back();
    }
  }
  return VYN_NO_ERROR;
}

// Sampling

double VYN_hybridSampleNet::OneImportanceSample() {
  double w = 1.0;
  for (int i : order) {
    VYN_hybridSampleNode& n = *nodes[static_cast<std::size_t>(i)];
    // An observed revised node solves its chain and weighs the end of it; another observed node
    // multiplies in its evidence weight.
    if (n.IsObserved()) {
      if (n.Has(VYN_SNODE_REVISED)) {
        EvaluateReviseParent(n.handle, w);
      } else {
        w *= n.currentWeight();
      }
    } else if (!n.Has(VYN_SNODE_REVISE_PARENT)) {
      w *= n.takeImportanceSample();
    }
    // A zero or NaN weight ends the sample at once.
    if (!(w > 0.0)) return 0.0;
  }
  return std::isfinite(w) ? w : 0.0;
}

void VYN_hybridSampleNet::EvaluateReviseParent(const int& handle, double& w) {
  VYN_hybridSampleNode* n = GetNode(handle);
  while (n != nullptr) {
    VYN_Helement* element = n->CurrentElement();
    // A missing element or a discrete node on the chain makes the sample worthless.
    if (element == nullptr || !Continuous(*n)) {
      w = 0.0;
      return;
    }
    const double x = ValueOf(*n);
    if (!n->Has(VYN_SNODE_REVISED)) {
      // At the end of the chain an equation must reproduce the solved value exactly, so any
      // floating-point mismatch gives weight 0. A distribution multiplies in its density at the
      // value. Example: if Y = 2Z is observed at 4, Z is solved as 2 and the weight is multiplied
      // by Z's density at 2.
      if (element->IsEquationType()) {
        double v = 0.0;
        if (element->Evaluate(v) != VYN_NO_ERROR || v != x) w = 0.0;
      } else {
        const double p = element->GetCurrentProbability(x);
        w *= p >= 0.0 ? p : 0.0;
      }
      return;
    }
    VYN_hybridSampleNode* r = GetNode(n->reviseParent);
    VYN_expression* inverse = r != nullptr ? InverseFor(element, r->id) : nullptr;
    if (inverse == nullptr || !Continuous(*r)) {
      w = 0.0;
      return;
    }
    // The inverse takes this node's value, which is the evidence at the head, and the result
    // becomes the revise parent's value before the walk moves on to that parent.
    inverse->Assign(n->id, x);
    ValueOf(*r) = inverse->Evaluate();
    n = r;
  }
}

double VYN_hybridSampleNet::OneLogicSample() {
  double w = 1.0;
  for (int i : order) {
    // Every node is drawn, observed ones included, which is why logic sampling refuses evidence.
    w *= nodes[static_cast<std::size_t>(i)]->takeSample();
    if (!(w > 0.0)) return 0.0;
  }
  return w;
}

bool VYN_hybridSampleNet::AnyEvidence() const {
  for (const auto& n : nodes) {
    if (n->IsObserved()) return true;
  }
  return false;
}

template <class Draw>
int VYN_hybridSampleNet::Collect(Draw draw) {
  const int wanted = adapter->GetNumberOfSamples();
  // The limit counts consecutive zero-weight draws. Example: 1000 wanted samples allow 100000 such
  // draws in a row before VYN_NO_USEFUL_SAMPLES. If wanted is 0 or less, nothing is drawn and the
  // result is VYN_NO_ERROR.
  const std::int64_t limit = kZeroDrawsPerSample * static_cast<std::int64_t>(wanted > 0 ? wanted : 0);
  std::int64_t zeros = 0;
  for (int counted = 0; counted < wanted;) {
    const double w = draw();
    if (!(w > 0.0) || !std::isfinite(w)) {
      if (++zeros >= limit) return VYN_NO_USEFUL_SAMPLES;
      continue;
    }
    // Any accepted sample resets the count of consecutive zero draws.
    zeros = 0;
    for (auto& n : nodes) {
      if (!n->IsObserved()) n->AddSample(w);
    }
    ++counted;
    // Lack of memory is checked after each accepted sample, so a run stops within one sample of
    // it.
    if (outOfMemory) return VYN_OUT_OF_MEMORY;
  }
  return VYN_NO_ERROR;
}

int VYN_hybridSampleNet::WriteAll() {
  // Weights gathered while memory ran out are not the run's: none is
  // written.
  if (outOfMemory) return VYN_OUT_OF_MEMORY;
  int result = VYN_NO_ERROR;
  for (auto& n : nodes) {
    VYN_node* node = adapter->GetNode(n->handle);
    if (node == nullptr) continue;
    // A node without weight stays not valid; the others are written.
    int res = n->WriteWeightsBack(node);
    // The first error is kept while the other nodes are still written.
    if (res != VYN_NO_ERROR && result == VYN_NO_ERROR) result = res;
  }
  // Checked again because memory may run out while weights are being written.
  return outOfMemory ? VYN_OUT_OF_MEMORY : result;
}

int VYN_hybridSampleNet::Finish() {
  // Weights are normalised before they are written.
  ForUnobserved([](VYN_hybridSampleNode& n) { n.NormalizeWeight(); });
  return WriteAll();
}

int VYN_hybridSampleNet::OutOfMemory() { return ErrorH.LogError(VYN_OUT_OF_MEMORY, kOutOfMemory); }

int VYN_hybridSampleNet::HBN_HLW_Sampling() {
  if (status != VYN_NO_ERROR) return status;
  // An unusable network is refused without logging.
  if ((flags & VYN_SNET_UNUSABLE) != 0) return VYN_OUT_OF_RANGE;
  // Reset at the start of each run, so a failure from an earlier run does not carry over.
  outOfMemory = false;
  try {
    ForUnobserved([](VYN_hybridSampleNode& n) { n.InitWeight(); });
    int res = Collect([this] { return OneImportanceSample(); });
    if (res == VYN_NO_ERROR) res = Finish();
    return res == VYN_OUT_OF_MEMORY ? OutOfMemory() : res;
  } catch (const std::bad_alloc&) {
    return OutOfMemory();
  }
}

int VYN_hybridSampleNet::HBN_HLogic_Sampling() {
  if (status != VYN_NO_ERROR) return status;
  // Observed values would only be drawn over: the result would be the
  // priors, not the beliefs the evidence asks for. Evidence that leaves the
  // network unusable is refused for the same reason; the refusal stays the
  // sample network's answer.
  if (AnyEvidence()) {
    // Stored in status, so from then on every entry point returns this refusal.
    status = ErrorH.LogError(VYN_NO_USEFUL_SAMPLES, kHybridLogicWithEvidence);
    return status;
  }
  if ((flags & VYN_SNET_UNUSABLE) != 0) return VYN_OUT_OF_RANGE;
  outOfMemory = false;
  try {
    ForUnobserved([](VYN_hybridSampleNode& n) { n.InitWeight(); });
    // Resets every node's messages to their null start, discarding any left by an earlier
    // propagation run.
    ForAll([](VYN_hybridSampleNode& n) { n.InitAllNULLMessages(); });
    int res = Collect([this] { return OneLogicSample(); });
    if (res == VYN_NO_ERROR) res = Finish();
    return res == VYN_OUT_OF_MEMORY ? OutOfMemory() : res;
  } catch (const std::bad_alloc&) {
    return OutOfMemory();
  }
}

int VYN_hybridSampleNet::HBN_HLBP(bool selective) {
  if (status != VYN_NO_ERROR) return status;
  if (selective) flags |= VYN_SNET_SELECTIVE;
  // While this flag is set, HLBP reruns on every call and skips the ICPTs.
  flags |= VYN_SNET_IN_LBP;
  outOfMemory = false;
  // Beliefs are no better than the messages they are drawn from: these
  // grow with the samples asked for.
  messageDraws = std::max(messageSamples, adapter->GetNumberOfSamples() / kSamplesPerMessageDraw);
  int res = VYN_NO_ERROR;
  try {
    ForUnobserved([](VYN_hybridSampleNode& n) { n.InitWeight(); });
    HLBP();
    ForUnobserved([](VYN_hybridSampleNode& n) { n.CalculateBelief(); });
    ForUnobserved([](VYN_hybridSampleNode& n) { n.NormalizeWeight(); });
    res = WriteAll();
  } catch (const std::bad_alloc&) {
    res = VYN_OUT_OF_MEMORY;
  }
  // Flags and messageDraws are restored even after lack of memory, since the catch above falls
  // through to here.
  flags &= ~VYN_SNET_IN_LBP;
  if (selective) flags &= ~VYN_SNET_SELECTIVE;
  messageDraws = messageSamples;
  return res == VYN_OUT_OF_MEMORY ? OutOfMemory() : res;
}

int VYN_hybridSampleNet::HBN_HEPIS_Sampling(bool selective) {
  if (status != VYN_NO_ERROR) return status;
  if ((flags & VYN_SNET_UNUSABLE) != 0) return VYN_OUT_OF_RANGE;
  // Without evidence the logic sampler runs instead, and the selective choice is not used.
  if (!AnyEvidence()) return HBN_HLogic_Sampling();
  if (selective) flags |= VYN_SNET_SELECTIVE;
  flags |= VYN_SNET_EPIS;
  outOfMemory = false;
  int res = VYN_NO_ERROR;
  try {
    ForUnobserved([](VYN_hybridSampleNode& n) { n.InitWeight(); });
    // Outside a propagation run, HLBP computes the messages and ICPTs only on its first call;
    // later calls of this run reuse them.
    HLBP();
    // If memory ran out during propagation, no samples are drawn.
    res = outOfMemory ? VYN_OUT_OF_MEMORY : Collect([this] { return OneImportanceSample(); });
    if (res == VYN_NO_ERROR) res = Finish();
  } catch (const std::bad_alloc&) {
    res = VYN_OUT_OF_MEMORY;
  }
  flags &= ~VYN_SNET_EPIS;
  if (selective) flags &= ~VYN_SNET_SELECTIVE;
  return res == VYN_OUT_OF_MEMORY ? OutOfMemory() : res;
}

// Loopy propagation

void VYN_hybridSampleNet::InitAllMessageUpdateFlags() {
  const bool selective = (flags & VYN_SNET_SELECTIVE) != 0;
  const bool epis = (flags & VYN_SNET_EPIS) != 0;
  for (auto& x : nodes) {
    for (int e = 0; e < x->numChildren; ++e) {
      const VYN_hybridSampleNode* c = x->childNodes[static_cast<std::size_t>(e)];
      char bit = 0;
      // A pi bit is 0 where the child needs nothing from this node. In non-selective mode every
      // unobserved node sends. In selective mode only an unobserved root sends, and only to a
      // child that is observed or an evidence ancestor; during the importance run its other
      // children get nothing either.
      if (!c->NeedsPiFrom(x.get())) {
        bit = 0;
      } else if (!x->IsObserved() && !selective) {
        bit = 1;
      } else if (x->IsObserved() || x->numParents > 0) {
        bit = 0;
      } else if (c->Has(VYN_SNODE_EVIDENCE_ANCESTOR) || c->IsObserved()) {
        bit = 1;
      } else {
        bit = epis ? 0 : 1;
      }
      x->piToChild[static_cast<std::size_t>(e)] = bit;
      x->piToChildNext[static_cast<std::size_t>(e)] = 0;
    }
    for (int k = 0; k < x->numParents; ++k) {
      const bool parentObserved = x->parentNodes[static_cast<std::size_t>(k)]->IsObserved();
      // A lambda message goes only to an unobserved parent; in selective mode only observed nodes
      // send them.
      const bool bit = !parentObserved && (!selective || x->IsObserved());
      x->lambdaToParent[static_cast<std::size_t>(k)] = bit ? 1 : 0;
      x->lambdaToParentNext[static_cast<std::size_t>(k)] = 0;
    }
  }
}

void VYN_hybridSampleNet::CalculateChancePIMessages(VYN_hybridSampleNode* x) {
  if (x == nullptr) return;
  std::vector<int> targets;
  for (int e = 0; e < x->numChildren; ++e) {
    if (x->piToChild[static_cast<std::size_t>(e)] != 0) targets.push_back(e);
  }
  if (targets.empty()) return;
  auto target = [x](int e) -> VYN_hybridMessage* {
    VYN_hybridSampleNode* c = x->childNodes[static_cast<std::size_t>(e)];
    return c->piFromParentsNext[static_cast<std::size_t>(x->positionInChild[static_cast<std::size_t>(e)])].get();
  };
  // A root with one child, or whose lambda is uninformative, sends its own element exactly instead
  // of drawn samples.
  const bool exact = x->numParents == 0 && (x->numChildren == 1 || !VYN_hybridSampleNode::Informative(x->lambda.get()));
  if (exact) {
    // The element itself (a root has only one).
    VYN_Helement* element = x->CurrentElement();
    if (element == nullptr) return;
    for (int e : targets) {
      VYN_hybridMessage* t = target(e);
      if (t == nullptr) continue;
      x->childNodes[static_cast<std::size_t>(e)]->UpdateMessageFlags(x->handle, true);
      if (!Continuous(*x)) {
        // A discrete message holds one entry per state, weighted by the element's probability and
        // clamped at 0.
        t->Clear();
        const int states = static_cast<VYN_discreteSampleNode*>(x)->numStates;
        for (int g = 0; g < states; ++g) {
          const double p = element->GetCurrentProbability(g);
          t->AddSample(g, p >= 0.0 ? p : 0.0);
        }
        // The flags mark the message as freshly computed and neither uniform nor dirty.
        t->ClearFlag(VYN_MESSAGE_UNIFORM | VYN_MESSAGE_DIRTY | VYN_MESSAGE_UPDATED);
        t->SetFlag(VYN_MESSAGE_UPDATED);
        continue;
      }
      auto* message = dynamic_cast<VYN_continuousMessage*>(t);
      double mean = 0.0;
      double variance = 0.0;
      if (message == nullptr) continue;
      if (element->IsEquationType()) {
        // The evaluation's return is ignored, and variance stays 0, which makes the message a
        // point mass at the equation's value.
        element->Evaluate(mean);
      } else if (element->GetApproximateGaussian(mean, variance) != VYN_NO_ERROR) {
        continue;
      }
      // The message's component count is kept; only the first component carries the Gaussian, with
      // all of the weight.
      VYN_mixGaussian mixture = message->GetMixture();
      for (std::size_t k = 0; k < mixture.components.size(); ++k) {
        mixture.components[k] = k == 0 ? VYN_mixGaussian::Component(1.0, {mean, variance})
                                       : VYN_mixGaussian::Component(0.0, {0.0, 0.0});
      }
      if (mixture.components.empty()) mixture.components.emplace_back(1.0, std::make_pair(mean, variance));
      // Failing to store the mixture is reported as lack of memory.
      if (message->SetMG(mixture) != VYN_NO_ERROR) outOfMemory = true;
      t->ClearFlag(VYN_MESSAGE_DIRTY | VYN_MESSAGE_UNIFORM);
      t->SetFlag(VYN_MESSAGE_UPDATED);
    }
    return;
  }
  for (int e : targets) {
    x->childNodes[static_cast<std::size_t>(e)]->UpdateMessageFlags(x->handle, true);
    ClearTarget(target(e));
  }
  const bool ancestor = x->Has(VYN_SNODE_EVIDENCE_ANCESTOR);
  // Each draw samples the parents from their pi messages, then draws this node with its lambda and
  // adds the draw's weight to every target.
  for (int s = 0; s < messageDraws; ++s) {
    DrawParents(*x, -1, -1);
    VYN_Helement* element = x->CurrentElement();
    if (element == nullptr) continue;
    const double w = x->DrawWithLambda(element);
    for (int e : targets) {
      VYN_hybridMessage* t = target(e);
      if (t == nullptr) continue;
      double we = w;
      if (ancestor) {
        // For an evidence ancestor, the weight is divided by the lambda from that same child, so
        // the message to a child leaves out what the child itself sent.
        VYN_hybridMessage* from = x->lambdaFromChildren[static_cast<std::size_t>(e)].get();
        if (VYN_hybridSampleNode::Informative(from)) we = Ratio(w, from->GetCurrentProbability());
      }
      if (t->AddSample(we) != VYN_NO_ERROR) outOfMemory = true;
    }
  }
}

void VYN_hybridSampleNet::CalculateEquationPIMessages(VYN_hybridSampleNode* x) {
  if (x == nullptr) return;
  std::vector<int> targets;
  for (int e = 0; e < x->numChildren; ++e) {
    if (x->piToChild[static_cast<std::size_t>(e)] != 0) targets.push_back(e);
  }
  // Only continuous deterministic nodes send pi messages here.
  if (targets.empty() || !Continuous(*x)) return;
  for (int e : targets) {
    VYN_hybridSampleNode* c = x->childNodes[static_cast<std::size_t>(e)];
    c->UpdateMessageFlags(x->handle, true);
    ClearTarget(c->piFromParentsNext[static_cast<std::size_t>(x->positionInChild[static_cast<std::size_t>(e)])].get());
  }
  const bool ancestor = x->Has(VYN_SNODE_EVIDENCE_ANCESTOR);
  for (int s = 0; s < messageDraws; ++s) {
    DrawParents(*x, -1, -1);
    VYN_Helement* element = x->CurrentElement();
    double v = 0.0;
    if (element == nullptr || element->Evaluate(v) != VYN_NO_ERROR) continue;
    ValueOf(*x) = v;
    // For an evidence ancestor, the evaluated value is weighed by its own lambda; otherwise every
    // draw weighs 1.
    const double w = ancestor && x->lambda ? x->lambda->GetCurrentProbability() : 1.0;
    for (int e : targets) {
      VYN_hybridSampleNode* c = x->childNodes[static_cast<std::size_t>(e)];
      VYN_hybridMessage* t =
          c->piFromParentsNext[static_cast<std::size_t>(x->positionInChild[static_cast<std::size_t>(e)])].get();
      if (t == nullptr) continue;
      double we = 1.0;
      if (ancestor) {
        VYN_hybridMessage* from = x->lambdaFromChildren[static_cast<std::size_t>(e)].get();
        // A missing lambda from the child leaves the weight undivided.
        we = from != nullptr ? Ratio(w, from->GetCurrentProbability()) : w;
      }
      if (t->AddSample(we) != VYN_NO_ERROR) outOfMemory = true;
    }
  }
}

// The frame shared by the lambda messages that draw the parent's value from
// the current message: for each parent with its bit set, messageSamples
// draws v from the current message q, each weighed by the mean of
// innerSamples weights (weight() after the other parents drew) divided by
// q's probability of v when q is informative.
template <class Weight>
void VYN_hybridSampleNet::SendLambdaMessages(VYN_hybridSampleNode* x, Weight weight) {
  if (x == nullptr) return;
  for (int k = 0; k < x->numParents; ++k) {
    if (x->lambdaToParent[static_cast<std::size_t>(k)] == 0) continue;
    VYN_hybridSampleNode* p = x->parentNodes[static_cast<std::size_t>(k)];
    p->UpdateMessageFlags(x->handle, false);
    const std::size_t e = static_cast<std::size_t>(x->positionInParent[static_cast<std::size_t>(k)]);
    // A slot beyond the parent's list of lambda messages is skipped.
    if (e >= p->lambdaFromChildren.size()) continue;
    VYN_hybridMessage* q = p->lambdaFromChildren[e].get();
    VYN_hybridMessage* t = p->lambdaFromChildrenNext[e].get();
    if (q == nullptr || t == nullptr) continue;
    ClearTarget(t);
    for (int s = 0; s < messageDraws; ++s) {
      // The draw sets the parent's current value to a sample from q.
      if (q->Sample() != VYN_NO_ERROR) outOfMemory = true;
      // The message is a likelihood over the values the parent can take: a
      // draw outside its range weighs nothing (weighed by 1/q there, one
      // such draw could outweigh all others and pull the fit off the range).
      if (Continuous(*p) && !static_cast<const VYN_continuousSampleNode&>(*p).InRange(ValueOf(*p))) {
        if (t->AddSample(0.0) != VYN_NO_ERROR) outOfMemory = true;
        continue;
      }
      const double qv = DrawProbabilityUnder(q);
      double sum = 0.0;
      // The other parents are drawn again for each inner sample. Example: with 4 inner samples,
      // weights 0.2, 0.4, 0 and 0.2, and qv 0.5, the ratios 0.4, 0.8, 0 and 0.4 average to 0.4. A
      // missing element adds nothing but still counts in the divisor, so innerSamples must be
      // positive.
      for (int i = 0; i < innerSamples; ++i) {
        DrawParents(*x, k, -1);
        VYN_Helement* element = x->CurrentElement();
        if (element == nullptr) continue;
        sum += VYN_hybridSampleNode::Informative(q) ? Ratio(weight(element), qv) : weight(element);
      }
      if (t->AddSample(sum / innerSamples) != VYN_NO_ERROR) outOfMemory = true;
    }
  }
}

void VYN_hybridSampleNet::CalculateChanceLambdaMessages(VYN_hybridSampleNode* x) {
  // The weight is the node's draw under its lambda, given the parents' values.
  SendLambdaMessages(x, [x](VYN_Helement* element) { return x->DrawWithLambda(element); });
}

void VYN_hybridSampleNet::CalculateEquationLambdaMessages(VYN_hybridSampleNode* x) {
  if (x == nullptr || !Continuous(*x)) return;
  // The weight is the node's own lambda at the value its equation gives.
  SendLambdaMessages(x, [x](VYN_Helement* element) {
    double v = 0.0;
    if (element->Evaluate(v) != VYN_NO_ERROR) return 0.0;
    ValueOf(*x) = v;
    return ProbabilityUnder(x->lambda.get());
  });
}

void VYN_hybridSampleNet::CalculateEvidenceChanceLambdaMessages(VYN_hybridSampleNode* x) {
  // The weight is the probability of the node's evidence under the element chosen by the parents'
  // draws.
  SendLambdaMessages(x, [x](VYN_Helement*) { return EvidenceWeight(*x); });
}

void VYN_hybridSampleNet::CalculateEvidenceEquationLambdaMessages(VYN_hybridSampleNode* x) {
  if (x == nullptr || !Continuous(*x)) return;
  const double observed = static_cast<VYN_continuousSampleNode*>(x)->evidenceValue;
  VYN_hybridSampleNode* revise = GetNode(x->reviseParent);
  int reviseAt = -1;
  // Finds the parent slot of the revise parent; it stays -1 when there is none.
  for (int k = 0; revise != nullptr && k < x->numParents; ++k) {
    if (x->parentNodes[static_cast<std::size_t>(k)] == revise) reviseAt = k;
  }
  for (int k = 0; k < x->numParents; ++k) {
    if (x->lambdaToParent[static_cast<std::size_t>(k)] == 0) continue;
    VYN_hybridSampleNode* p = x->parentNodes[static_cast<std::size_t>(k)];
    p->UpdateMessageFlags(x->handle, false);
    const std::size_t e = static_cast<std::size_t>(x->positionInParent[static_cast<std::size_t>(k)]);
    if (e >= p->lambdaFromChildrenNext.size() || !p->lambdaFromChildrenNext[e]) continue;
    VYN_hybridMessage* t = p->lambdaFromChildrenNext[e].get();
    ClearTarget(t);
    if (Continuous(*p)) {
      // The parent's value solved from the evidence and the others' draws.
      for (int s = 0; s < messageDraws; ++s) {
        DrawParents(*x, k, -1);
        VYN_Helement* element = x->CurrentElement();
        VYN_expression* inverse = element != nullptr ? InverseFor(element, p->id) : nullptr;
        if (inverse == nullptr) continue;
        inverse->Assign(x->id, observed);
        ValueOf(*p) = inverse->Evaluate();
        if (t->AddSample(1.0) != VYN_NO_ERROR) outOfMemory = true;
      }
      continue;
    }
    // A discrete parent is weighed only through a continuous revise parent solved for each of its
    // states.
    if (reviseAt < 0 || !Continuous(*revise)) continue;
    VYN_hybridMessage* from = x->piFromParents[static_cast<std::size_t>(reviseAt)].get();
    const int states = static_cast<VYN_discreteSampleNode*>(p)->numStates;
    for (int s = 0; s < messageDraws; ++s) {
      // Both the discrete parent and the revise parent are left out of the draw: the first is set
      // state by state, and the second is solved.
      DrawParents(*x, k, reviseAt);
      for (int state = 0; state < states; ++state) {
        p->SetCurrentState(state);
        VYN_Helement* element = x->CurrentElement();
        VYN_expression* inverse = element != nullptr ? InverseFor(element, revise->id) : nullptr;
        if (inverse == nullptr) continue;
        inverse->Assign(x->id, observed);
        const double r = inverse->Evaluate();
        // An observed revise parent keeps its evidence.
        if (!revise->IsObserved()) ValueOf(*revise) = r;
        // Each state's weight is the revise parent's pi message at the value solved for that
        // state.
        double w = from != nullptr ? from->GetCurrentProbability(r) : 0.0;
        if (!(w >= 0.0)) w = 0.0;
        if (t->AddSample(state, w) != VYN_NO_ERROR) outOfMemory = true;
      }
    }
  }
}

void VYN_hybridSampleNet::HLBP() {
  // Outside a propagation run, the messages are computed once per sample network.
  if ((flags & VYN_SNET_IN_LBP) == 0) {
    if ((flags & VYN_SNET_LBP_DONE) != 0) return;
    flags |= VYN_SNET_LBP_DONE;
  }
  try {
    ForAll([](VYN_hybridSampleNode& n) { n.InitAllMessages(); });
    InitAllMessageUpdateFlags();
    // Each pass reads the messages from the previous pass and writes new ones to the Next slots.
    // The switch after the pass makes them current.
    for (int pass = 0; pass < iterations; ++pass) {
      for (int i : order) {
        VYN_hybridSampleNode* x = nodes[static_cast<std::size_t>(i)].get();
        const bool equation = IsDeterministic(x);
        if (!x->IsObserved()) {
          // Observed children get pi messages too where they need them
          // (the bits say which).
          if (x->numChildren > 0) equation ? CalculateEquationPIMessages(x) : CalculateChancePIMessages(x);
          // An unobserved node sends lambda messages only if it is an evidence ancestor and has
          // some unobserved parent.
          if (x->Has(VYN_SNODE_EVIDENCE_ANCESTOR) && x->numParents > 0 && !x->Has(VYN_SNODE_PARENTS_OBSERVED)) {
            equation ? CalculateEquationLambdaMessages(x) : CalculateChanceLambdaMessages(x);
          }
        } else if (x->numParents > 0 && !x->Has(VYN_SNODE_PARENTS_OBSERVED)) {
          equation ? CalculateEvidenceEquationLambdaMessages(x) : CalculateEvidenceChanceLambdaMessages(x);
        }
      }
      // Observed nodes take in the pi messages they received as well: their
      // lambda messages to one parent are drawn with the others'.
      ForAll([](VYN_hybridSampleNode& n) { n.NormalizeMessages(); });
      // Lambdas are combined only for unobserved nodes, after every message of the pass has been
      // normalised.
      ForUnobserved([](VYN_hybridSampleNode& n) { n.CalculateLambdaMessage(); });
      ForAll([](VYN_hybridSampleNode& n) { n.SwitchMessages(); });
      ForAll([](VYN_hybridSampleNode& n) { n.SwitchMessageFlags(); });
    }
    // The importance run needs ICPTs; the propagation run uses the beliefs instead.
    if ((flags & VYN_SNET_IN_LBP) == 0) ForAll([](VYN_hybridSampleNode& n) { n.CalculateICPT(); });
  } catch (const std::bad_alloc&) {
    outOfMemory = true;
  }
}

// Over all nodes

void VYN_hybridSampleNet::InitAllWeights() {
  ForUnobserved([](VYN_hybridSampleNode& n) { n.InitWeight(); });
}

void VYN_hybridSampleNet::InitAllMessages() {
  try {
    // Lack of memory sets outOfMemory instead of throwing out of this call.
    ForAll([](VYN_hybridSampleNode& n) { n.InitAllMessages(); });
  } catch (const std::bad_alloc&) {
    outOfMemory = true;
  }
}

void VYN_hybridSampleNet::NormalizeAllWeights() {
  ForUnobserved([](VYN_hybridSampleNode& n) { n.NormalizeWeight(); });
}

void VYN_hybridSampleNet::CalculateBeliefs() {
  ForUnobserved([](VYN_hybridSampleNode& n) { n.CalculateBelief(); });
}

void VYN_hybridSampleNet::CalculateLambdaMessages() {
  ForUnobserved([](VYN_hybridSampleNode& n) { n.CalculateLambdaMessage(); });
}

void VYN_hybridSampleNet::CalculateICPTs() {
  ForAll([](VYN_hybridSampleNode& n) { n.CalculateICPT(); });
}

void VYN_hybridSampleNet::AddSample(double w) {
  ForUnobserved([w](VYN_hybridSampleNode& n) { n.AddSample(w); });
}

void VYN_hybridSampleNet::SwitchAllMessages() {
  // Only unobserved nodes switch here, while HLBP switches every node.
  ForUnobserved([](VYN_hybridSampleNode& n) { n.SwitchMessages(); });
}

void VYN_hybridSampleNet::NormalizeAllMessages() {
  ForUnobserved([](VYN_hybridSampleNode& n) { n.NormalizeMessages(); });
}

void VYN_hybridSampleNet::InitAllNULLMessages() {
  try {
    ForAll([](VYN_hybridSampleNode& n) { n.InitAllNULLMessages(); });
  } catch (const std::bad_alloc&) {
    outOfMemory = true;
  }
}

void VYN_hybridSampleNet::SwitchMessageFlags() {
  ForAll([](VYN_hybridSampleNode& n) { n.SwitchMessageFlags(); });
}

void VYN_hybridSampleNet::ClearAllSamples() {
  ForUnobserved([](VYN_hybridSampleNode& n) { n.ClearSamples(); });
}

double VYN_hybridSampleNet::CalculateDistance(VYN_hybridSampleNet& other) {
  // Networks over different adapters cannot be compared, and the error code is returned as the
  // distance.
  if (other.adapter != adapter) return VYN_OUT_OF_RANGE;
  // NaN means no node was compared.
  if (nodes.empty()) return std::numeric_limits<double>::quiet_NaN();
  double sum = 0.0;
  int counted = 0;
  for (auto& n : nodes) {
    VYN_hybridSampleNode* o = other.GetNode(n->handle);
    if (n->IsObserved() || o == nullptr) continue;
    sum += n->CalculateDistance(*o);
    ++counted;
  }
  // The result is the mean distance over the unobserved nodes found in both networks.
  return counted > 0 ? sum / counted : std::numeric_limits<double>::quiet_NaN();
}

double VYN_hybridSampleNet::CalculateDistance(VYN_hybridSampleNet& other, const std::string& id) {
  if (other.adapter != adapter) return VYN_OUT_OF_RANGE;
  double sum = 0.0;
  for (auto& n : nodes) {
    VYN_hybridSampleNode* o = other.GetNode(n->handle);
    if (n->IsObserved() || o == nullptr || n->id != id) continue;
    sum += n->CalculateDistance(*o);
  }
  // The distances of every unobserved node with this id are summed; the result is 0 when none
  // matches.
  return sum;
}
