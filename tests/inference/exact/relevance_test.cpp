// Reduced networks and the relevance reduction, on real CPT, CAST and
// noisy-MAX definitions. The small graphs of the cases (arcs point down):
//
//   chain:  A -> B -> C      diamond:  A -> B, A -> C, B -> D, C -> D
//
//   noisy-MAX split:  A   B   C
//                      \  |  /
//                         Y
//
// Exactness is checked against brute-force enumeration of the whole network:
// the product of the reduced networks' tables, enumerated over their nodes,
// must give every target's posterior (and, for the probability-of-evidence
// reduction, the probability of the evidence) to 1e-9.
#include "inference/exact/relevance.h"

#include "definitions/defcast.h"
#include "definitions/defnoisymax.h"
#include "definitions/valbeliefvector.h"
#include "foundation/dmatrix.h"
#include "foundation/doublearray.h"
#include "foundation/errorstrings.h"
#include "foundation/generalclases.h"
#include "foundation/intarray.h"
#include "inference/exact/r_node.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodedef.h"
#include "network/nodeval.h"
#include "bruteforce.h"
#include "netbuild.h"
#include "vyntest.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace relevance_test {
namespace {

using vyntest::BruteForce;
using vyntest::Builder;
using vyntest::Enumerate;
using vyntest::Cpt;
using vyntest::Doubles;
using vyntest::Outcomes;
using vyntest::Table;

std::vector<double> Data(const VYN_Dmatrix& m) {
  std::vector<double> out;
  for (int i = 0; i < m.GetSize(); ++i) out.push_back(m.GetItems()[i]);
  return out;
}

std::vector<int> Dims(const VYN_Dmatrix& m) {
  std::vector<int> out;
  for (int d = 0; d < m.GetNumberOfDimensions(); ++d) out.push_back(m.GetSizeOfDimension(d));
  return out;
}

// Oracles

struct ReducedResult {
  double mass = 0.0;                              // sum of the product of the tables
  std::map<int, std::vector<double>> marginal;    // handle -> normalised marginal
};

// Enumerates one reduced network: the product of its rNodes' tables, observed
// rNodes fixed at their evidence. Also checks that every table has the shape
// of the node's parents and outcomes.
ReducedResult EnumerateReduced(VYN_rNetwork& rn) {
  int count = rn.GetNumberOfNodes();
  std::vector<int> n(static_cast<size_t>(count)), s(static_cast<size_t>(count), 0);
  std::map<const VYN_rNode*, int> index;
  for (int i = 0; i < count; ++i) {
    VYN_rNode* x = rn.GetNode(i);
    index[x] = i;
    n[static_cast<size_t>(i)] = x->Get_Num_of_States();
    if (x->evidence >= 0) s[static_cast<size_t>(i)] = x->evidence;
  }
  for (int i = 0; i < count; ++i) {
    VYN_rNode* x = rn.GetNode(i);
    EXPECT_NE(x->table, nullptr);
    std::vector<int> expected;
    for (VYN_rNode* p : x->parents) {
      EXPECT_EQ(index.count(p), 1u) << "parent outside the network";
      expected.push_back(p->Get_Num_of_States());
    }
    expected.push_back(n[static_cast<size_t>(i)]);
    EXPECT_EQ(Dims(*x->table), expected) << "table shape of node " << i;
    for (VYN_rNode* c : x->children) {
      EXPECT_EQ(index.count(c), 1u) << "child outside the network";
      EXPECT_TRUE(c->parents.Contains(x));
    }
  }
  ReducedResult out;
  std::vector<std::vector<double>> acc(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) acc[static_cast<size_t>(i)].assign(static_cast<size_t>(n[static_cast<size_t>(i)]), 0.0);
  for (;;) {
    double p = 1.0;
    for (int i = 0; i < count; ++i) {
      VYN_rNode* x = rn.GetNode(i);
      int idx = 0;
      for (VYN_rNode* q : x->parents) idx = idx * q->Get_Num_of_States() + s[static_cast<size_t>(index[q])];
      idx = idx * n[static_cast<size_t>(i)] + s[static_cast<size_t>(i)];
      p *= x->table->GetItems()[idx];
    }
    out.mass += p;
    for (int i = 0; i < count; ++i) acc[static_cast<size_t>(i)][static_cast<size_t>(s[static_cast<size_t>(i)])] += p;
    int i = 0;
    for (; i < count; ++i) {
      if (rn.GetNode(i)->evidence >= 0) continue;
      if (++s[static_cast<size_t>(i)] < n[static_cast<size_t>(i)]) break;
      s[static_cast<size_t>(i)] = 0;
    }
    if (i == count) break;
  }
  for (int i = 0; i < count; ++i) {
    VYN_rNode* x = rn.GetNode(i);
    if (x->node == nullptr) continue;
    std::vector<double> m = acc[static_cast<size_t>(i)];
    if (out.mass > 0.0) {
      for (double& v : m) v /= out.mass;
    }
    out.marginal[x->node->Handle()] = m;
  }
  return out;
}

// Handles of every network node that a list holds.
std::set<int> HandlesIn(const VYN_rNetworkList* list) {
  std::set<int> out;
  for (int k = 0; list != nullptr && k < list->size; ++k) {
    for (int i = 0; i < list->array[k]->GetNumberOfNodes(); ++i) {
      VYN_rNode* x = list->array[k]->GetNode(i);
      if (x->node != nullptr) out.insert(x->node->Handle());
    }
  }
  return out;
}

std::vector<double> Beliefs(VYN_network& net, int h) {
  VYN_Dmatrix* m = nullptr;
  net.GetNode(h)->Value()->GetValue(&m);
  return Data(*m);
}

bool Valid(VYN_network& net, int h) { return net.GetNode(h)->Value()->IsValueValid(); }

void ExpectNear(const std::vector<double>& got, const std::vector<double>& expected, const std::string& what) {
  ASSERT_EQ(got.size(), expected.size()) << what;
  for (size_t k = 0; k < got.size(); ++k) EXPECT_NEAR(got[k], expected[k], 1e-9) << what << " entry " << k;
}

struct ListDeleter {
  void operator()(VYN_rNetworkList* list) const { DeleteRNetworkList(list); }
};
using ListPtr = std::unique_ptr<VYN_rNetworkList, ListDeleter>;

class RelevanceTest : public vyntest::VynTest {
 protected:
  VYN_network net;
  Builder b{net};
};

// Reduced network construction

TEST_F(RelevanceTest, CopiesStructureEvidenceAndTables) {
  net.networkFlags = 0;  // evidence set by hand, nothing derived
  int a = b.Cpt("A", 2, {}, {0.3, 0.7});
  int bb = b.Cpt("B", 3, {a}, {0.1, 0.2, 0.7, 0.5, 0.25, 0.25});
  int c = b.Cpt("C", 2, {a, bb}, {0.9, 0.1, 0.8, 0.2, 0.7, 0.3, 0.6, 0.4, 0.5, 0.5, 0.4, 0.6});
  b.Evidence(bb, 2);
  ASSERT_EQ(net.GetNode(c)->Value()->SetPropagatedEvidence(1), VYN_NO_ERROR);

  for (bool fully : {false, true}) {
    VYN_rNetwork rn(net, fully);
    ASSERT_EQ(rn.GetStatus(), VYN_NO_ERROR);
    ASSERT_EQ(rn.GetNumberOfNodes(), 3);
    EXPECT_EQ(rn.evidenceCount, 2);  // propagated evidence counts either way
    VYN_rNode* ra = rn.GetNode(0);
    VYN_rNode* rb = rn.GetNode(1);
    VYN_rNode* rc = rn.GetNode(2);
    EXPECT_EQ(ra->node, net.GetNode(a));
    EXPECT_EQ(rb->evidence, 2);
    EXPECT_EQ(rc->evidence, fully ? 1 : -1);
    ASSERT_EQ(rc->parents.Count(), 2);
    EXPECT_EQ(rc->parents[0], ra);
    EXPECT_EQ(rc->parents[1], rb);
    ASSERT_EQ(ra->children.Count(), 2);
    EXPECT_EQ(ra->children[0], rb);
    EXPECT_EQ(rc->tableKind, VYN_RNODE_DEFINITION_TABLE);
    EXPECT_EQ(rc->table, &Cpt(net, c));
    EXPECT_EQ(rn.FindThisNode(net.GetNode(c)), 2);
    VYN_intArray nos;
    EXPECT_EQ(rc->GetParentsNos(nos), VYN_NO_ERROR);
    ASSERT_EQ(nos.NumItems(), 2);
    EXPECT_EQ(nos.Subscript(0), 0);
    EXPECT_EQ(nos.Subscript(1), 1);
  }
}

TEST_F(RelevanceTest, ControlledNodeIsCutFromItsParents) {
  int p = b.Node(VYN_CAST, "P", 2, {});
  int q = b.Node(VYN_CAST, "Q", 2, {p});
  int r = b.Node(VYN_CAST, "R", 2, {q});
  auto* cast = dynamic_cast<VYN_cast*>(net.GetNode(q)->Definition());
  ASSERT_NE(cast, nullptr);
  ASSERT_EQ(cast->SetBaseline(0.3), VYN_NO_ERROR);
  auto* value = dynamic_cast<VYN_beliefVector*>(net.GetNode(q)->Value());
  ASSERT_NE(value, nullptr);
  ASSERT_EQ(value->ControlValue(0), VYN_NO_ERROR);

  VYN_rNetwork rn(net, true);
  ASSERT_EQ(rn.GetStatus(), VYN_NO_ERROR);
  VYN_rNode* rp = rn.GetNode(0);
  VYN_rNode* rq = rn.GetNode(1);
  VYN_rNode* rr = rn.GetNode(2);
  EXPECT_TRUE(rq->parents.Empty());
  EXPECT_TRUE(rp->children.Empty());
  ASSERT_EQ(rq->children.Count(), 1);
  EXPECT_EQ(rq->children[0], rr);
  EXPECT_EQ(rq->evidence, 0);
  EXPECT_EQ(rq->tableKind, VYN_RNODE_OWN_TABLE);
  // An intervention: a root set to its value, whatever its table holds.
  ExpectNear(Data(*rq->table), {1.0, 0.0}, "controlled CAST table");
  EXPECT_EQ(rr->tableKind, VYN_RNODE_DEFINITION_TABLE);
  EXPECT_EQ(rr->node->Handle(), r);
}

TEST_F(RelevanceTest, NodeWithoutProbabilityTableFailsCleanly) {
  ExpectMessages();
  b.Cpt("A", 2, {}, {0.5, 0.5});
  b.Node(VYN_LIST, "D", 2, {});
  int status = 0;
  ListPtr list(Relevant(&net, true, true, true, status));
  EXPECT_EQ(list, nullptr);
  EXPECT_EQ(status, VYN_OUT_OF_RANGE);
  EXPECT_STREQ(ErrorH.GetLastErrorMessage(), "Reduced network: node 'D' has no probability table");
  EXPECT_EQ(net.GetNumberOfTargets(), 0);
}

// Noisy-MAX decomposition

// Y (3 outcomes) over A[2], B[3], C[2]; Y observed.
struct SplitCase {
  const char* name;
  int parents;          // 1 or 3
  int outcome;          // observed outcome of Y
  bool propagated;      // evidence set as propagated evidence
  bool setting;         // the network's noisy-MAX relevance setting
  const char* property; // "VYN_NOISYMAXRELEVANCE", or null
  bool allow;           // allowNoisyMaxDecomposition
  bool fully;           // useEvidenceFully
  int added;            // expected evidence nodes
};

void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }

class NoisyMaxSplitTest : public RelevanceTest, public ::testing::WithParamInterface<SplitCase> {};

TEST_P(NoisyMaxSplitTest, DecomposesOnlyObservedLastOutcomeWithSeveralParents) {
  const SplitCase& sc = GetParam();
  net.networkFlags = 0;
  int a = b.Cpt("A", 2, {}, {0.4, 0.6});
  int bb = b.Cpt("B", 3, {}, {0.2, 0.3, 0.5});
  int c = b.Cpt("C", 2, {}, {0.7, 0.3});
  std::vector<int> parents = sc.parents == 1 ? std::vector<int>{a} : std::vector<int>{a, bb, c};
  Table weights = {0.5, 0.3, 0.2, 0, 0, 1};
  if (sc.parents == 3) {
    Table more = {0.6, 0.3, 0.1, 0.2, 0.5, 0.3, 0, 0, 1, 0.1, 0.1, 0.8, 0, 0, 1};
    weights.insert(weights.end(), more.begin(), more.end());
  }
  Table leak = {0.05, 0.15, 0.8};
  weights.insert(weights.end(), leak.begin(), leak.end());
  int y = b.Max("Y", 3, parents, weights);
  if (sc.propagated) {
    ASSERT_EQ(net.GetNode(y)->Value()->SetPropagatedEvidence(sc.outcome), VYN_NO_ERROR);
  } else {
    b.Evidence(y, sc.outcome);
  }
  net.noisyMAXRelevance = sc.setting;
  if (sc.property != nullptr) net.UserProperties().AddProperty("VYN_NOISYMAXRELEVANCE", sc.property);

  VYN_rNetwork rn(net, sc.fully, sc.allow);
  ASSERT_EQ(rn.GetStatus(), VYN_NO_ERROR);
  EXPECT_EQ(rn.GetNumberOfNodes(), 4 + sc.added);
  EXPECT_EQ(rn.evidenceCount, 1 + sc.added);
  // The pool was sized by the same test as the decomposition: it is full.
  VYN_rNode::VYN_rNodePool* pool = rn.GetNode(0)->pool;
  EXPECT_EQ(pool->GetHandedOut(), pool->GetCapacity());
  VYN_rNode* ry = rn.GetNode(3);
  for (int i = 0; i < rn.GetNumberOfNodes(); ++i) {
    EXPECT_NE(rn.GetNode(i)->tableKind, VYN_RNODE_NOISYMAX_WEIGHTS);
  }
  if (sc.added == 0) {
    EXPECT_EQ(ry->parents.Count(), sc.parents);
    EXPECT_EQ(ry->tableKind, VYN_RNODE_DEFINITION_TABLE);
    return;
  }
  EXPECT_TRUE(ry->parents.Empty());
  ASSERT_EQ(Dims(*ry->table), std::vector<int>{3});
  // Each new node observes Y's outcome under one parent; the product of
  // their likelihoods and the leak is Y's likelihood times one constant.
  std::vector<VYN_rNode*> split;
  for (int k = 0; k < 3; ++k) {
    VYN_rNode* s = rn.GetNode(4 + k);
    EXPECT_EQ(s->node, nullptr);
    EXPECT_EQ(s->evidence, 2);
    ASSERT_EQ(s->parents.Count(), 1);
    EXPECT_EQ(s->parents[0], rn.GetNode(parents[static_cast<size_t>(k)]));
    EXPECT_TRUE(s->parents[0]->children.Contains(s));
    EXPECT_FALSE(s->parents[0]->children.Contains(ry));
    EXPECT_EQ(s->Get_Num_of_States(), 3);
    split.push_back(s);
  }
  const VYN_Dmatrix& cpt = Cpt(net, y);
  double ratio = -1.0;
  for (int xa = 0; xa < 2; ++xa) {
    for (int xb = 0; xb < 3; ++xb) {
      for (int xc = 0; xc < 2; ++xc) {
        double product = ry->table->GetItems()[2] * split[0]->table->GetItems()[xa * 3 + 2] *
                         split[1]->table->GetItems()[xb * 3 + 2] * split[2]->table->GetItems()[xc * 3 + 2];
        double exact = cpt.GetItems()[((xa * 3 + xb) * 2 + xc) * 3 + 2];
        if (ratio < 0) ratio = product / exact;
        EXPECT_NEAR(product / exact, ratio, 1e-12);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NoisyMaxSplitTest,
    ::testing::Values(
        SplitCase{"OneParent", 1, 2, false, true, nullptr, true, true, 0},
        SplitCase{"NotLastOutcome", 3, 0, false, true, nullptr, true, true, 0},
        SplitCase{"Setting", 3, 2, false, true, nullptr, true, true, 3},
        SplitCase{"PropertyOn", 3, 2, false, false, "1", true, true, 3},
        SplitCase{"PropertyOff", 3, 2, false, true, "0", true, true, 0},
        SplitCase{"NotAllowed", 3, 2, false, true, nullptr, false, true, 0},
        SplitCase{"PropagatedUsed", 3, 2, true, true, nullptr, true, true, 3},
        SplitCase{"PropagatedNotUsed", 3, 2, true, true, nullptr, true, false, 0}),
    [](const ::testing::TestParamInfo<SplitCase>& param) { return std::string(param.param.name); });

// The pool never hands out more nodes than it was made for: a decomposition
// that would need more is refused and leaves the node as it was.
TEST_F(RelevanceTest, PoolIsNeverOverrun) {
  VYN_rNode::VYN_rNodePool* pool = VYN_rNode::VYN_rNodePool::Create(1);
  ASSERT_NE(pool, nullptr);
  VYN_rNode* first = pool->Create_Node();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(pool->Create_Node(), nullptr);
  first->Delete();  // the last reference frees the pool

  int a = b.Cpt("A", 2, {}, {0.4, 0.6});
  int bb = b.Cpt("B", 2, {}, {0.2, 0.8});
  int y = b.Max("Y", 2, {a, bb}, {0.7, 0.3, 0, 1, 0.6, 0.4, 0, 1, 0.1, 0.9});
  b.Evidence(y, 1);
  net.noisyMAXRelevance = true;
  VYN_rNetwork rn(net, true, false);  // sized without the decomposition
  VYN_rNode* ry = rn.GetNode(2);
  ASSERT_EQ(ry->parents.Count(), 2);
  EXPECT_EQ(ry->Decompose_NoisyMAX_Evidence(), VYN_OUT_OF_MEMORY);
  EXPECT_EQ(ry->parents.Count(), 2);
  EXPECT_EQ(rn.GetNumberOfNodes(), 3);
  EXPECT_EQ(ry->tableKind, VYN_RNODE_DEFINITION_TABLE);
}

// The probability-of-evidence reduction keeps an observed noisy-MAX node whole,
// so the product of the tables is the probability of the evidence; the
// beliefs reduction decomposes it and the beliefs stay exact.
TEST_F(RelevanceTest, ProbabilityOfEvidenceReductionKeepsNoisyMaxWhole) {
  int a = b.Cpt("A", 2, {}, {0.4, 0.6});
  int bb = b.Cpt("B", 3, {}, {0.2, 0.3, 0.5});
  int y = b.Max("Y", 2, {a, bb}, {0.7, 0.3, 0, 1, 0.6, 0.4, 0.2, 0.8, 0, 1, 0.1, 0.9});
  b.Evidence(y, 1);
  net.UserProperties().AddProperty("VYN_NOISYMAXRELEVANCE", "1");
  BruteForce truth = Enumerate(net);
  net.SetTarget(a);  // the parents of the observed node, as the caller sets them
  net.SetTarget(bb);

  ListPtr pe(Relevant(&net, true, false));
  ASSERT_NE(pe, nullptr);
  ASSERT_EQ(pe->size, 1);
  ASSERT_EQ(pe->array[0]->GetNumberOfNodes(), 3);
  EXPECT_NEAR(EnumerateReduced(*pe->array[0]).mass, truth.pe, 1e-9);

  // Given Y in its last outcome A and B are independent: each ends with the
  // evidence node made for it.
  ListPtr beliefs(Relevant(&net, true, true));
  ASSERT_NE(beliefs, nullptr);
  ASSERT_EQ(beliefs->size, 2);
  EXPECT_EQ(beliefs->array[0]->GetNumberOfNodes(), 2);
  EXPECT_EQ(beliefs->array[0]->GetNode(1)->node, nullptr);
  ExpectNear(EnumerateReduced(*beliefs->array[0]).marginal[a], truth.posterior[a], "A");
  ExpectNear(EnumerateReduced(*beliefs->array[1]).marginal[bb], truth.posterior[bb], "B");
  EXPECT_EQ(net.GetNumberOfTargets(), 2);
}

// Orderings and shape

TEST_F(RelevanceTest, PartialOrderingAndPolyTree) {
  // Chain given child first: C(0) <- B(1) <- A(2).
  int c = b.Node(VYN_CPT, "C", 2, {});
  int bb = b.Node(VYN_CPT, "B", 2, {});
  int a = b.Node(VYN_CPT, "A", 2, {});
  ASSERT_EQ(net.AddArc(a, bb), VYN_NO_ERROR);
  ASSERT_EQ(net.AddArc(bb, c), VYN_NO_ERROR);
  int lone = b.Node(VYN_CPT, "L", 2, {});
  {
    VYN_rNetwork rn(net, true);
    rn.Partial_Ordering();
    std::vector<int> order;
    for (int i = 0; i < rn.GetNumberOfNodes(); ++i) {
      order.push_back(rn.GetNode(i)->node->Handle());
      EXPECT_EQ(rn.GetNode(i)->GetPosition(), i);
    }
    EXPECT_EQ(order, (std::vector<int>{a, bb, c, lone}));
    EXPECT_EQ(rn.Is_PolyTree(), 1);  // a forest
  }
  // Diamond: A -> B, A -> C, B -> D, C -> D.
  b.Node(VYN_CPT, "D", 2, {bb, c});
  ASSERT_EQ(net.AddArc(a, c), VYN_NO_ERROR);
  VYN_rNetwork rn(net, true);
  EXPECT_EQ(rn.Is_PolyTree(), 0);
}

TEST_F(RelevanceTest, DeletingNodesUnlinksAndCompacts) {
  int a = b.Cpt("A", 2, {}, {0.3, 0.7});
  int bb = b.Cpt("B", 2, {a}, {0.9, 0.1, 0.4, 0.6});
  int c = b.Cpt("C", 2, {bb}, {0.5, 0.5, 0.2, 0.8});
  VYN_rNetwork rn(net, true);
  VYN_rNode* ra = rn.GetNode(0);
  VYN_rNode* rc = rn.GetNode(2);
  EXPECT_EQ(ra->node->Handle(), a);
  EXPECT_EQ(rn.GetNode(1)->node->Handle(), bb);
  rn.Delete_Node(rn.GetNode(1));
  ASSERT_EQ(rn.GetNumberOfNodes(), 2);
  EXPECT_EQ(rn.GetNode(1), rc);
  EXPECT_EQ(rc->GetPosition(), 1);
  EXPECT_TRUE(ra->children.Empty());
  EXPECT_TRUE(rc->parents.Empty());
  rn.Del_Node(ra);
  EXPECT_EQ(rn.GetNode(0), nullptr);
  rn.Clean_Marks(0);
  EXPECT_EQ(rn.Delete_Marked_Nodes(VYN_RMARK_BARREN), VYN_NO_ERROR);
  ASSERT_EQ(rn.GetNumberOfNodes(), 1);
  EXPECT_EQ(rn.GetNode(0)->node->Handle(), c);
}

// Observed nodes first, fewest zero table entries first, each after its
// ancestors: U(0) unobserved root, O1(1) observed root without zeros, O2(2)
// observed child of U with a quarter of zeros, O3(3) observed root with half.
TEST_F(RelevanceTest, PriorityOrderingPutsObservedNodesEarly) {
  net.networkFlags = 0;
  int u = b.Cpt("U", 2, {}, {0.5, 0.5});
  int o1 = b.Cpt("O1", 2, {}, {0.4, 0.6});
  int o2 = b.Cpt("O2", 2, {u}, {1, 0, 0.5, 0.5});
  int o3 = b.Cpt("O3", 2, {}, {1, 0});
  b.Evidence(o3, 0);
  b.Evidence(o2, 0);
  b.Evidence(o1, 1);
  VYN_rNetwork rn(net, true);
  rn.Priority_Partial_Ordering();
  std::vector<int> order;
  for (int i = 0; i < rn.GetNumberOfNodes(); ++i) order.push_back(rn.GetNode(i)->node->Handle());
  EXPECT_EQ(order, (std::vector<int>{o1, u, o2, o3}));
}

// Relevance reduction

TEST_F(RelevanceTest, BarrenChildIsRemoved) {
  int a = b.Cpt("A", 2, {}, {0.3, 0.7});
  b.Cpt("B", 2, {a}, {0.9, 0.1, 0.4, 0.6});
  net.SetTarget(a);
  ListPtr list(Relevant(&net, true, true));
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->size, 1);
  ASSERT_EQ(list->array[0]->GetNumberOfNodes(), 1);
  VYN_rNode* ra = list->array[0]->GetNode(0);
  EXPECT_EQ(ra->node->Handle(), a);
  ExpectNear(Data(*ra->table), {0.3, 0.7}, "prior");
  ASSERT_EQ(ra->Set_Prior_Beliefs(), VYN_NO_ERROR);
  ExpectNear(Beliefs(net, a), {0.3, 0.7}, "beliefs");
  EXPECT_TRUE(Valid(net, a));
}

TEST_F(RelevanceTest, EvidenceIsClampedAndDescendantsDropped) {
  int a = b.Cpt("A", 2, {}, {0.3, 0.7});
  int bb = b.Cpt("B", 3, {a}, {0.1, 0.2, 0.7, 0.5, 0.25, 0.25});
  b.Cpt("C", 2, {bb}, {0.9, 0.1, 0.4, 0.6, 0.5, 0.5});
  b.Evidence(bb, 1);
  net.SetTarget(a);
  ListPtr list(Relevant(&net, true, true));
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->size, 1);
  VYN_rNetwork& rn = *list->array[0];
  EXPECT_EQ(HandlesIn(list.get()), (std::set<int>{a, bb}));
  EXPECT_EQ(rn.evidenceCount, 1);
  VYN_rNode* rb = rn.GetNode(1);
  ASSERT_EQ(rb->parents.Count(), 1);
  EXPECT_EQ(rb->parents[0]->node->Handle(), a);
  EXPECT_TRUE(rb->children.Empty());
  BruteForce truth = Enumerate(net);
  ExpectNear(EnumerateReduced(rn).marginal[a], truth.posterior[a], "A");
}

// R is a root with one child S: summed out into S; a root with two children
// (here R once T is a child too) stays.
TEST_F(RelevanceTest, NuisanceRootsAreSummedOut) {
  int r = b.Cpt("R", 2, {}, {0.2, 0.8});
  int s = b.Cpt("S", 2, {r}, {0.9, 0.1, 0.3, 0.7});
  net.SetTarget(s);
  {
    ListPtr list(Relevant(&net, true, true));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->size, 1);
    ASSERT_EQ(list->array[0]->GetNumberOfNodes(), 1);
    VYN_rNode* rs = list->array[0]->GetNode(0);
    EXPECT_EQ(rs->tableKind, VYN_RNODE_OWN_TABLE);
    ExpectNear(Data(*rs->table), {0.2 * 0.9 + 0.8 * 0.3, 0.2 * 0.1 + 0.8 * 0.7}, "summed out");
    ListPtr kept(Relevant(&net, false, true));
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->array[0]->GetNumberOfNodes(), 2);
  }
  int t = b.Cpt("T", 2, {r}, {0.5, 0.5, 0.1, 0.9});
  b.Evidence(t, 0);
  ListPtr list(Relevant(&net, true, true));
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(HandlesIn(list.get()), (std::set<int>{r, s, t}));
}

// The reduction of a reduced network for a group of its nodes (graph:
// A -> C <- B -> E, C -> F; E observed): the part is reduced once, each
// group copies the nodes it lists with the part's tables, sums the roots
// it does not keep into their one child, keeps only what is connected to a
// kept node and leaves the part as it was.
TEST_F(RelevanceTest, GroupOfAReducedNetworkSumsWhatItDoesNotKeep) {
  const int a = b.Cpt("A", 2, {}, {0.3, 0.7});
  const int bb = b.Cpt("B", 2, {}, {0.6, 0.4});
  const int c = b.Cpt("C", 2, {a, bb}, {0.9, 0.1, 0.5, 0.5, 0.2, 0.8, 0.4, 0.6});
  const int e = b.Cpt("E", 2, {bb}, {0.7, 0.3, 0.1, 0.9});
  b.Cpt("F", 2, {c}, {0.8, 0.2, 0.3, 0.7});
  b.Evidence(e, 1);
  const BruteForce truth = Enumerate(net);
  ListPtr parts(Relevant(&net, true, true));
  ASSERT_NE(parts, nullptr);
  ASSERT_EQ(parts->size, 1);
  const VYN_rNetwork& part = *parts->array[0];
  std::vector<std::vector<double>> before;
  for (int i = 0; i < part.GetNumberOfNodes(); ++i) before.push_back(Data(*part.GetNode(i)->table));
  auto at = [&part, this](int h) { return part.FindThisNode(net.GetNode(h)); };

  // C kept: A is summed into it, B stays (two children), F is not listed.
  std::vector<int> positions = {at(a), at(bb), at(c), at(e)};
  std::sort(positions.begin(), positions.end());
  std::vector<char> keep;
  for (int i : positions) keep.push_back(i == at(c) ? 1 : 0);
  int status = -1;
  ListPtr group(RelevantGroup(part, positions, keep, status));
  ASSERT_EQ(status, VYN_NO_ERROR);
  ASSERT_NE(group, nullptr);
  ASSERT_EQ(group->size, 1);
  EXPECT_EQ(HandlesIn(group.get()), (std::set<int>{bb, c, e}));
  ExpectNear(EnumerateReduced(*group->array[0]).marginal[c], truth.posterior.at(c), "C given E");

  // C standing alone with a table of its own: nothing else is connected.
  VYN_Dmatrix alone;
  ASSERT_EQ(alone.Setup(std::vector<int>{2}.data(), 1), VYN_NO_ERROR);
  alone.Subscript(0) = 0.25;
  alone.Subscript(1) = 0.75;
  std::vector<VYN_Dmatrix*> tables(positions.size(), nullptr);
  tables[static_cast<std::size_t>(std::find(positions.begin(), positions.end(), at(c)) - positions.begin())] = &alone;
  ListPtr single(RelevantGroup(part, positions, keep, status, &tables));
  ASSERT_NE(single, nullptr);
  ASSERT_EQ(single->size, 1);
  ASSERT_EQ(single->array[0]->GetNumberOfNodes(), 1);
  EXPECT_EQ(single->array[0]->GetNode(0)->table, &alone);

  for (int i = 0; i < part.GetNumberOfNodes(); ++i) {
    EXPECT_EQ(Data(*part.GetNode(i)->table), before[static_cast<std::size_t>(i)]) << i;
  }
}

TEST_F(RelevanceTest, DeterministicChildIsInstantiated) {
  net.networkFlags = 0;  // no propagated evidence from the network itself
  int a = b.Cpt("A", 2, {}, {0.3, 0.7});
  int c = b.Cpt("C", 2, {a}, {1, 0, 0.4, 0.6});  // A = 0 forces C = 0
  int d = b.Cpt("D", 2, {c}, {0.8, 0.2, 0.1, 0.9});
  b.Evidence(a, 0);
  net.SetTarget(d);
  ListPtr list(Relevant(&net, true, true));
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(Valid(net, c));
  ExpectNear(Beliefs(net, c), {1, 0}, "C");
  // D's only parent is now observed: D ends alone with the clamped row.
  ASSERT_EQ(list->size, 1);
  ASSERT_EQ(list->array[0]->GetNumberOfNodes(), 1);
  ExpectNear(Data(*list->array[0]->GetNode(0)->table), {0.8, 0.2}, "D");

  net.GetNode(c)->Value()->ClearValueFlag(VYN_VALUE_VALID);
  ListPtr partial(Relevant(&net, false, false));
  ASSERT_NE(partial, nullptr);
  EXPECT_FALSE(Valid(net, c));
  EXPECT_EQ(HandlesIn(partial.get()), (std::set<int>{c, d}));
}

TEST_F(RelevanceTest, ObservedChildForcesItsParent) {
  net.networkFlags = 0;
  int a = b.Cpt("A", 3, {}, {0.2, 0.3, 0.5});
  int c = b.Cpt("C", 2, {a}, {1, 0, 0, 1, 1, 0});  // C = 1 only when A = 1
  b.Evidence(c, 1);
  net.SetTarget(a);
  ListPtr list(Relevant(&net, true, true));
  EXPECT_NE(list, nullptr);
  EXPECT_EQ(list->size, 0);
  EXPECT_TRUE(Valid(net, a));
  ExpectNear(Beliefs(net, a), {0, 1, 0}, "A");

  // Impossible evidence instantiates nothing.
  VYN_network other;
  Builder ob(other);
  other.networkFlags = 0;
  int x = ob.Cpt("X", 2, {}, {0.5, 0.5});
  int y = ob.Cpt("Y", 2, {x}, {1, 0, 1, 0});
  ob.Evidence(y, 1);
  other.SetTarget(x);
  ListPtr none(Relevant(&other, true, true));
  ASSERT_NE(none, nullptr);
  ASSERT_EQ(none->size, 1);
  EXPECT_EQ(none->array[0]->GetNumberOfNodes(), 2);
  EXPECT_FALSE(Valid(other, x));
}

// C forces Y = 2, which X's evidence rules out: Y ends alone with a
// probability of 0. Nothing of that part is left to compute and nothing is
// logged; the beliefs instantiation wrote (Y's) and every other unobserved
// belief of the part are not valid. The other part, P -> Q, is reduced as
// usual and keeps its beliefs. The probability-of-evidence reduction
// reduces as before: its caller weighs the nodes left alone itself.
TEST_F(RelevanceTest, ForcedEvidenceThatTheParentsRuleOutLeavesNothingValidInItsPart) {
  net.networkFlags = 0;  // the evidence is refused otherwise
  int x = b.Cpt("X", 2, {}, {0.9, 0.1});
  int y = b.Cpt("Y", 3, {x}, {0.5, 0.5, 0.0, 0.2, 0.3, 0.5});
  int c = b.Cpt("C", 2, {y}, {1, 0, 1, 0, 0, 1});  // C = 1 only when Y = 2
  int w = b.Cpt("W", 2, {x}, {0.3, 0.7, 0.6, 0.4});
  int p = b.Cpt("P", 2, {}, {0.4, 0.6});
  int q = b.Cpt("Q", 2, {p}, {0.3, 0.7, 0.6, 0.4});
  b.Evidence(x, 0);
  b.Evidence(c, 1);
  net.GetNode(w)->Value()->SetValueFlag(VYN_VALUE_VALID);
  net.GetNode(q)->Value()->SetValueFlag(VYN_VALUE_VALID);
  int status = VYN_FAILED;
  ListPtr list(Relevant(&net, true, true, true, status));
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(status, VYN_NO_ERROR);
  ASSERT_EQ(list->size, 1);
  ASSERT_EQ(list->array[0]->GetNumberOfNodes(), 2);
  EXPECT_EQ(list->array[0]->GetNode(0)->node->Handle(), p);
  EXPECT_FALSE(Valid(net, y));
  EXPECT_FALSE(Valid(net, w));
  EXPECT_TRUE(Valid(net, q));
  EXPECT_EQ(net.GetNumberOfTargets(), 0);

  ListPtr probability(Relevant(&net, true, false, false, status));
  EXPECT_NE(probability, nullptr);
  EXPECT_EQ(status, VYN_NO_ERROR);
}

TEST_F(RelevanceTest, DisjointPartsAndTargets) {
  int a = b.Cpt("A", 2, {}, {0.3, 0.7});
  int bb = b.Cpt("B", 2, {a}, {0.9, 0.1, 0.4, 0.6});
  int c = b.Cpt("C", 2, {}, {0.6, 0.4});
  int d = b.Cpt("D", 2, {c}, {0.2, 0.8, 0.7, 0.3});
  int e = b.Cpt("E", 3, {}, {0.1, 0.3, 0.6});
  b.Cpt("F", 2, {e}, {0.5, 0.5, 0.2, 0.8, 0.9, 0.1});
  b.Evidence(e, 2);
  net.SetTarget(bb);
  net.SetTarget(d);
  net.SetTarget(e);
  {
    ListPtr list(Relevant(&net, false, true));
    ASSERT_NE(list, nullptr);
    // {A, B} and {C, D}; E observed alone is written, not listed; F is barren.
    EXPECT_EQ(list->size, 2);
    EXPECT_EQ(HandlesIn(list.get()), (std::set<int>{a, bb, c, d}));
    EXPECT_TRUE(Valid(net, e));
    ExpectNear(Beliefs(net, e), {0, 0, 1}, "E");
  }
  // Only D a target: the part of A and B is d-separated and not reduced.
  net.ClearAllTargets();
  net.SetTarget(d);
  ListPtr list(Relevant(&net, false, true));
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(HandlesIn(list.get()), (std::set<int>{c, d}));
}

TEST_F(RelevanceTest, NetworkWithoutTargetsCountsEveryNode) {
  int a = b.Cpt("A", 2, {}, {0.3, 0.7});
  int bb = b.Cpt("B", 2, {a}, {0.9, 0.1, 0.4, 0.6});
  int c = b.Cpt("C", 2, {}, {0.6, 0.4});
  ListPtr list(Relevant(&net, true, true));
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->size, 2);
  EXPECT_EQ(HandlesIn(list.get()), (std::set<int>{a, bb, c}));
  EXPECT_EQ(net.GetNumberOfTargets(), 0);
  EXPECT_EQ(net.IsTarget(a), 0);

  VYN_network empty;
  int status = 1;
  EXPECT_EQ(Relevant(&empty, true, true, true, status), nullptr);
  EXPECT_EQ(status, VYN_NO_ERROR);
}

// The unused variant: in a network without targets the first unobserved node
// becomes a target and stays one; the part above T hangs off the relevant
// set {T, E} through T alone and is marked as nuisance.
//
//   P1   P2
//   | \ / |
//   |  X  |
//   Q     R
//    \   /
//      M -> T -> E (observed)
TEST_F(RelevanceTest, AdvancedVariantMarksHangingParts) {
  int p1 = b.Cpt("P1", 2, {}, {0.5, 0.5});
  int p2 = b.Cpt("P2", 2, {}, {0.3, 0.7});
  Table two = {0.9, 0.1, 0.6, 0.4, 0.3, 0.7, 0.2, 0.8};
  int q = b.Cpt("Q", 2, {p1, p2}, two);
  int r = b.Cpt("R", 2, {p1, p2}, two);
  int m = b.Cpt("M", 2, {q, r}, two);
  int t = b.Cpt("T", 2, {m}, {0.7, 0.3, 0.1, 0.9});
  int e = b.Cpt("E", 2, {t}, {0.8, 0.2, 0.4, 0.6});
  b.Evidence(e, 0);
  ListPtr first(Relevant_advanced(&net));
  EXPECT_NE(first, nullptr);
  EXPECT_EQ(net.IsTarget(p1), 1);
  net.ClearAllTargets();
  net.SetTarget(t);
  ListPtr list(Relevant_advanced(&net));
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->size, 1);
  VYN_rNetwork& rn = *list->array[0];
  ASSERT_EQ(rn.GetNumberOfNodes(), 7);
  std::map<int, int> marks;
  for (int i = 0; i < rn.GetNumberOfNodes(); ++i) marks[rn.GetNode(i)->node->Handle()] = rn.GetNode(i)->mark;
  EXPECT_EQ(marks, (std::map<int, int>{{p1, 10}, {p2, 10}, {q, 10}, {r, 10}, {m, 10}, {t, 0}, {e, 0}}));
}

// Exactness on random networks

struct RandomNet {
  std::vector<int> handles;
};

RandomNet MakeRandom(VYN_network& net, std::mt19937& rng) {
  Builder b(net);
  std::uniform_int_distribution<int> count(3, 8), outcomes(2, 3), maxParents(0, 3);
  std::uniform_real_distribution<double> weight(0.05, 1.0), coin(0.0, 1.0);
  auto distribution = [&](int n, bool deterministic) {
    Table row(static_cast<size_t>(n), 0.0);
    if (deterministic) {
      row[static_cast<size_t>(std::uniform_int_distribution<int>(0, n - 1)(rng))] = 1.0;
      return row;
    }
    double sum = 0.0;
    for (double& x : row) sum += (x = weight(rng));
    for (double& x : row) x /= sum;
    return row;
  };
  RandomNet out;
  int n = count(rng);
  for (int i = 0; i < n; ++i) {
    int m = outcomes(rng);
    std::vector<int> parents;
    int want = std::min(maxParents(rng), i);
    while (static_cast<int>(parents.size()) < want) {
      int p = out.handles[static_cast<size_t>(std::uniform_int_distribution<int>(0, i - 1)(rng))];
      if (std::find(parents.begin(), parents.end(), p) == parents.end()) parents.push_back(p);
    }
    std::string id = "N" + std::to_string(i);
    Table t;
    if (!parents.empty() && coin(rng) < 0.4) {
      for (int p : parents) {
        int pn = Outcomes(net, p);
        for (int k = 0; k < pn; ++k) {
          Table row = k == pn - 1 ? Table(static_cast<size_t>(m), 0.0) : distribution(m, false);
          if (k == pn - 1) row.back() = 1.0;
          t.insert(t.end(), row.begin(), row.end());
        }
      }
      Table leak = distribution(m, false);
      t.insert(t.end(), leak.begin(), leak.end());
      out.handles.push_back(b.Max(id, m, parents, t));
      continue;
    }
    int runs = 1;
    for (int p : parents) runs *= Outcomes(net, p);
    for (int r = 0; r < runs; ++r) {
      Table row = distribution(m, coin(rng) < 0.15);
      t.insert(t.end(), row.begin(), row.end());
    }
    out.handles.push_back(b.Cpt(id, m, parents, t));
  }
  return out;
}

TEST_F(RelevanceTest, ReducedNetworksGiveExactPosteriorsAndEvidenceProbability) {
  std::mt19937 rng(20240611);
  int checked = 0;
  for (int trial = 0; trial < 150; ++trial) {
    VYN_network rnet;
    RandomNet r = MakeRandom(rnet, rng);
    rnet.noisyMAXRelevance = trial % 2 == 0;
    std::uniform_int_distribution<int> pick(0, static_cast<int>(r.handles.size()) - 1), few(0, 3);
    for (int k = few(rng); k > 0; --k) {
      int h = r.handles[static_cast<size_t>(pick(rng))];
      if (rnet.GetNode(h)->Value()->IsObserved()) continue;
      int o = std::uniform_int_distribution<int>(0, Outcomes(rnet, h) - 1)(rng);
      rnet.GetNode(h)->Value()->SetEvidence(o);  // refused when impossible
    }
    ErrorH.Flush();
    BruteForce truth = Enumerate(rnet);
    if (truth.pe <= 0.0) continue;
    std::set<int> targets;
    for (int k = few(rng); k > 0; --k) targets.insert(r.handles[static_cast<size_t>(pick(rng))]);
    for (bool poly : {false, true}) {
      for (bool fully : {false, true}) {
        rnet.ClearAllTargets();
        for (int t : targets) rnet.SetTarget(t);
        for (int h : r.handles) rnet.GetNode(h)->Value()->ClearValueFlag(VYN_VALUE_VALID);
        std::string what = "trial " + std::to_string(trial) + (poly ? " poly" : "") + (fully ? " fully" : "");
        int status = 0;
        ListPtr list(Relevant(&rnet, poly, fully, fully, status));
        ASSERT_EQ(status, VYN_NO_ERROR) << what;
        ASSERT_NE(list, nullptr) << what;
        EXPECT_EQ(rnet.GetNumberOfTargets(), static_cast<int>(targets.size())) << what;
        std::map<int, std::vector<double>> got;
        for (int k = 0; k < list->size; ++k) {
          ReducedResult rr = EnumerateReduced(*list->array[k]);
          for (auto& entry : rr.marginal) got[entry.first] = entry.second;
        }
        for (int h : (targets.empty() ? std::set<int>(r.handles.begin(), r.handles.end()) : targets)) {
          std::string node = what + " node " + std::to_string(h);
          if (got.count(h)) {
            ExpectNear(got[h], truth.posterior[h], node);
          } else {
            // Observed or instantiated: its beliefs are written.
            EXPECT_TRUE(Valid(rnet, h)) << node;
            ExpectNear(Beliefs(rnet, h), truth.posterior[h], node);
          }
        }
        ++checked;
      }
    }
    // The probability-of-evidence reduction: the parents of the observed
    // nodes are the targets; the product of the networks' masses times the
    // CPT entries of the observed nodes left out is P(e).
    rnet.ClearAllTargets();
    std::vector<int> observed;
    for (int h : r.handles) {
      if (rnet.GetNode(h)->Value()->GetValueFlags() & VYN_VALUE_EVIDENCE) observed.push_back(h);
    }
    if (observed.empty()) continue;
    for (int h : observed) {
      const VYN_intArray& ps = rnet.GetParents(h);
      for (int k = 0; k < ps.NumItems(); ++k) {
        if (!rnet.IsTarget(ps.Subscript(k))) rnet.SetTarget(ps.Subscript(k));
      }
    }
    ListPtr list(Relevant(&rnet, true, false));
    double pe = 1.0;
    for (int k = 0; list != nullptr && k < list->size; ++k) pe *= EnumerateReduced(*list->array[k]).mass;
    std::set<int> kept = HandlesIn(list.get());
    for (int h : observed) {
      if (kept.count(h)) continue;
      const VYN_intArray& ps = rnet.GetParents(h);
      int idx = 0;
      for (int k = 0; k < ps.NumItems(); ++k) {
        VYN_nodeValue* pv = rnet.GetNode(ps.Subscript(k))->Value();
        ASSERT_TRUE(pv->GetValueFlags() & VYN_VALUE_EVIDENCE) << "trial " << trial;
        idx = idx * Outcomes(rnet, ps.Subscript(k)) + pv->GetEvidence();
      }
      idx = idx * Outcomes(rnet, h) + rnet.GetNode(h)->Value()->GetEvidence();
      pe *= Cpt(rnet, h).GetItems()[idx];
    }
    EXPECT_NEAR(pe, truth.pe, 1e-9) << "trial " << trial;
  }
  EXPECT_GT(checked, 300);
}

// Deep graphs

// X0 -> X1 -> ... (handles 0 .. length - 1) with the same table at every
// step, without the relevance steps.
void MakeChain(VYN_network& net, int length, const Table& root, const Table& step) {
  net.networkFlags = 0;
  vyntest::MakeChain(net, length, root, {step});
}


TEST_F(RelevanceTest, LongChainReducesWithoutDeepRecursion) {
  const int length = vyntest::ScaleSize(100000, 2000);
  const int last = length - 1;
  MakeChain(net, length, {0.3, 0.7}, {0.9, 0.1, 0.2, 0.8});
  VYN_network det;  // forced tables: evidence at the bottom fixes every node
  MakeChain(det, length, {0.5, 0.5}, {1, 0, 0, 1});
  ASSERT_EQ(det.GetNode(last)->Value()->SetEvidence(1), VYN_NO_ERROR);
  det.SetTarget(0);

  vyntest::RunOnStack(vyntest::kJavaThreadStack, [&] {
    // Everything below the first node is barren.
    net.SetTarget(0);
    {
      ListPtr list(Relevant(&net, true, true));
      ASSERT_NE(list, nullptr);
      ASSERT_EQ(list->size, 1);
      EXPECT_EQ(list->array[0]->GetNumberOfNodes(), 1);
    }
    // Every root in turn is a nuisance root: the last node's prior remains.
    net.ClearAllTargets();
    net.SetTarget(last);
    {
      ListPtr list(Relevant(&net, true, true));
      ASSERT_NE(list, nullptr);
      ASSERT_EQ(list->size, 1);
      ASSERT_EQ(list->array[0]->GetNumberOfNodes(), 1);
      double p0 = 0.3;
      for (int i = 1; i < length; ++i) p0 = p0 * 0.9 + (1 - p0) * 0.2;
      ExpectNear(Data(*list->array[0]->GetNode(0)->table), {p0, 1 - p0}, "last node");
    }
    // Kept whole: one component of every node, ordered, a tree.
    {
      ListPtr list(Relevant(&net, false, true));
      ASSERT_NE(list, nullptr);
      ASSERT_EQ(list->size, 1);
      VYN_rNetwork& rn = *list->array[0];
      ASSERT_EQ(rn.GetNumberOfNodes(), length);
      rn.Partial_Ordering();
      EXPECT_EQ(rn.GetNode(0)->node->Handle(), 0);
      EXPECT_EQ(rn.GetNode(last)->node->Handle(), last);
      EXPECT_EQ(rn.Is_PolyTree(), 1);
      Mark_Relevant_Nodes(rn.GetNode(last), 7);
      EXPECT_EQ(rn.GetNode(0)->mark, 7);
      Mark_Barren(rn.GetNode(last));  // a target: nothing happens
      EXPECT_EQ(rn.GetNode(last)->mark, 7);
    }
    // Instantiation climbs the whole chain.
    ListPtr list(Relevant(&det, true, true));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->size, 0);
    EXPECT_TRUE(Valid(det, 0));
    ExpectNear(Beliefs(det, 0), {0, 1}, "top of the chain");
  });
}

TEST_F(RelevanceTest, LongChainGivenChildFirstIsOrderedParentFirst) {
  const int length = vyntest::ScaleSize(100000, 2000);
  net.networkFlags = 0;
  net.readingFlags = VYN_SUPPRESS_ID_IN_USE | VYN_SUPPRESS_ACYCLIC;
  ASSERT_EQ(net.ReCreate(length, length), VYN_NO_ERROR);
  for (int i = 0; i < length; ++i) ASSERT_EQ(net.AddNode(VYN_CPT, ("X" + std::to_string(i)).c_str()), i);
  for (int i = 0; i + 1 < length; ++i) ASSERT_EQ(net.AddArc(i + 1, i), VYN_NO_ERROR);
  net.readingFlags = 0;
  vyntest::RunOnStack(vyntest::kJavaThreadStack, [&] {
    VYN_rNetwork rn(net, true);
    ASSERT_EQ(rn.GetStatus(), VYN_NO_ERROR);
    rn.Partial_Ordering();
    bool reversed = true;
    for (int i = 0; i < length && reversed; ++i) reversed = rn.GetNode(i)->node->Handle() == length - 1 - i;
    EXPECT_TRUE(reversed);
    VYN_intArray nos;
    EXPECT_EQ(rn.GetNode(1)->GetParentsNos(nos), VYN_NO_ERROR);
    EXPECT_EQ(nos.Subscript(0), 0);
    // No targets and no evidence: barrenness climbs from the bottom to the top.
    rn.Clean_Marks(VYN_RMARK_CLEAR);
    Mark_Barren(rn.GetNode(length - 1));
    EXPECT_EQ(rn.GetNode(0)->mark, VYN_RMARK_BARREN);
    EXPECT_TRUE(rn.GetNode(0)->children.Empty());
  });
}

}  // namespace
}  // namespace relevance_test
