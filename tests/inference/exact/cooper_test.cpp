// Cooper's influence-diagram solver through VYN_network::UpdateBeliefs:
// every decision's table of expected utilities against enumeration on seeded
// random diagrams and on the shared diagrams, the oil wildcatter by hand,
// the cases of the solver's rules (linking, no utility, constant utility,
// observed decision, a chance scenario node's distribution, the values'
// reset), CAST and DeMorgan scenario nodes, a scenario that a sampler cannot
// evaluate, and the size of a solve counted before it starts: within the
// limit as counted, past it refused at once (also the shared SSID.net).
// Every solve leaves the network flags, change mask and node count as they
// were.
//
// Hand-drawn diagrams (arcs point down; [D] decision, <U> utility):
//
//   oil wildcatter:   [Testing]   OilContents        linking:  [D1]  C
//                      |    \     /     |                       |    |
//                    <Cost>  TestResult |                     <U1>  [D2]
//                               |       |                            |
//                           [Drilling]--+--> <Reward>               <U2>
//                      (Drilling's parents: TestResult, Testing)
//
//   scenario node:  A -> B, B observed before [D], <U>(D, A)
//   soft evidence:  [D] -> B -> <U>, B with soft evidence
//   sampler:        [D] -> X <- A, X observed, <U>(D, A)

#include "inference/exact/cooper.h"

#include "definitions/defcast.h"
#include "definitions/defdemorgan.h"
#include "definitions/defmau.h"
#include "foundation/dmatrix.h"
#include "foundation/errorstrings.h"
#include "foundation/general.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodedef.h"
#include "network/nodeval.h"
#include "bruteforce.h"
#include "netbuild.h"
#include "vyntest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace cooper_test {
namespace {

using vyntest::Builder;
using vyntest::DiagramSolution;
using vyntest::Table;

class CooperTest : public vyntest::VynTest {
 protected:
  VYN_network net;
  Builder b{net};
};

VYN_nodeValue* Value(VYN_network& net, int h) { return net.GetNode(h)->Value(); }

// The value's entry at the given outcomes of its indexing parents (in any
// order) and its own coordinate.
double EntryAt(VYN_network& net, int h, const std::map<int, int>& at, int own) {
  VYN_nodeValue* v = Value(net, h);
  VYN_Dmatrix* m = nullptr;
  EXPECT_EQ(v->GetValue(&m), VYN_NO_ERROR);
  const VYN_intArray& parents = v->GetIndexingParents();
  EXPECT_EQ(m->GetNumberOfDimensions(), parents.NumItems() + 1);
  int index = own;
  for (int i = 0; i < parents.NumItems(); ++i) {
    auto found = at.find(parents.Subscript(i));
    EXPECT_NE(found, at.end()) << "indexing parent " << parents.Subscript(i);
    if (found != at.end()) index += found->second * m->GetPreProd().Subscript(i);
  }
  return m->Subscript(index);
}

std::vector<int> IndexingParents(VYN_network& net, int h) {
  const VYN_intArray& p = Value(net, h)->GetIndexingParents();
  std::vector<int> out;
  for (int i = 0; i < p.NumItems(); ++i) out.push_back(p.Subscript(i));
  return out;
}

// The range of the sum of the utility tables: the scale of the tolerance.
double UtilityRange(VYN_network& net) {
  double range = 0.0;
  for (int h = net.GetFirstNode(); h >= 0; h = net.GetNextNode(h)) {
    if (net.GetNode(h)->Definition()->GetType() != VYN_TABLE) continue;
    const VYN_Dmatrix& t = vyntest::Cpt(net, h);
    double lo = t.GetItems()[0], hi = lo;
    for (int i = 0; i < t.GetSize(); ++i) {
      lo = std::min(lo, t.GetItems()[i]);
      hi = std::max(hi, t.GetItems()[i]);
    }
    range += hi - lo;
  }
  return std::max(range, 1.0);
}

struct Oil {
  int testing, oil, result, drilling, cost, reward;
};

// The oil wildcatter with its textbook numbers.
Oil MakeOilWildcatter(Builder& b) {
  Oil o{};
  o.testing = b.Decision("Testing", 2, {});
  o.oil = b.Cpt("OilContents", 3, {}, {0.5, 0.3, 0.2});
  const double third = 1.0 / 3.0;
  o.result = b.Cpt("TestResult", 3, {o.testing, o.oil},
                   {0.1, 0.3, 0.6, 0.3, 0.4, 0.3, 0.5, 0.4, 0.1, third, third, third, third, third, third, third, third,
                    third});
  o.drilling = b.Decision("Drilling", 2, {o.result, o.testing});
  o.cost = b.Utility("Cost", {o.testing}, {-10, 0});
  o.reward = b.Utility("Reward", {o.drilling, o.oil}, {-70, 50, 200, 0, 0, 0});
  return o;
}

TEST_F(CooperTest, OilWildcatterByHand) {
  const Oil o = MakeOilWildcatter(b);
  const int free = net.GetNumberOfNodes();
  ASSERT_EQ(net.GetNode(free), nullptr);
  ASSERT_EQ(vyntest::SolveDiagram(net), VYN_NO_ERROR);

  EXPECT_TRUE(IndexingParents(net, o.testing).empty());
  EXPECT_NEAR(EntryAt(net, o.testing, {}, 0), 22.5, 1e-9);
  EXPECT_NEAR(EntryAt(net, o.testing, {}, 1), 20.0, 1e-9);
  EXPECT_EQ(IndexingParents(net, o.drilling), (std::vector<int>{o.testing, o.result}));
  const double tested[3][2] = {{77.5, -10}, {22.857142857142857, -10}, {-40.487804878048780, -10}};
  for (int r = 0; r < 3; ++r) {
    for (int d = 0; d < 2; ++d) {
      EXPECT_NEAR(EntryAt(net, o.drilling, {{o.testing, 0}, {o.result, r}}, d), tested[r][d], 1e-9) << r << d;
      EXPECT_NEAR(EntryAt(net, o.drilling, {{o.testing, 1}, {o.result, r}}, d), d == 0 ? 20.0 : 0.0, 1e-9) << r;
    }
  }
  for (int h : {o.testing, o.drilling, o.oil, o.result, o.cost, o.reward}) {
    EXPECT_TRUE(Value(net, h)->IsValueValid()) << h;
  }
  // The test result given the test: its distribution per scenario.
  EXPECT_NEAR(EntryAt(net, o.result, {{o.testing, 0}}, 0), 0.24, 1e-12);
  EXPECT_NEAR(EntryAt(net, o.result, {{o.testing, 1}}, 2), 1.0 / 3.0, 1e-12);
  // The temporary sum of the two terminal utilities is gone again.
  EXPECT_EQ(net.GetNode(free), nullptr);
  EXPECT_EQ(net.NumChildren(o.cost), 0);
  EXPECT_EQ(net.NumChildren(o.reward), 0);

  // Also after a failing solve: polytree propagation meets the loop that
  // an arc from the oil to the cost closes.
  ExpectMessages();
  ASSERT_EQ(net.AddArc(o.oil, o.cost), VYN_NO_ERROR);
  net.SetDefaultBNAlgorithm(VYN_ALG_BN_PEARL);
  EXPECT_EQ(vyntest::SolveDiagram(net), VYN_FAILED);
  EXPECT_EQ(vyntest::TakeLoggedMessages().back(), "Error when running Cooper's algorithm");
  EXPECT_EQ(net.GetNode(free), nullptr);
  EXPECT_EQ(net.NumChildren(o.cost), 0);
  EXPECT_FALSE(Value(net, o.drilling)->IsValueValid());
}

TEST_F(CooperTest, OilContentsDrillingAndRewardAlone) {
  const int oil = b.Cpt("OilContents", 3, {}, {0.5, 0.3, 0.2});
  const int drilling = b.Decision("Drilling", 2, {});
  const int reward = b.Utility("Reward", {drilling, oil}, {-70, 50, 200, 0, 0, 0});
  ASSERT_EQ(vyntest::SolveDiagram(net), VYN_NO_ERROR);
  EXPECT_NEAR(EntryAt(net, drilling, {}, 0), 20.0, 1e-9);
  EXPECT_NEAR(EntryAt(net, drilling, {}, 1), 0.0, 1e-9);
  EXPECT_NEAR(EntryAt(net, reward, {{drilling, 0}}, 0), 20.0, 1e-9);
  EXPECT_NEAR(EntryAt(net, reward, {{drilling, 1}}, 0), 0.0, 1e-9);
  EXPECT_EQ(net.GetNumberOfNodes(), 3);
}

// Seeded random diagrams: every decision's table, read through its
// indexing parents, is the enumeration's expected utility at every
// combination of what is known before it that has positive probability.
TEST_F(CooperTest, RandomDiagramsMatchEnumeration) {
  const int diagrams = vyntest::ScaleSize(60, 12);
  for (int seed = 1; seed <= diagrams; ++seed) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 rng(static_cast<unsigned>(seed));
    VYN_network d;
    const vyntest::RandomDiagram rd = vyntest::MakeRandomDiagram(d, rng);
    ASSERT_EQ(vyntest::SolveDiagram(d), VYN_NO_ERROR) << vyntest::TakeLoggedMessages().size();
    const DiagramSolution truth = vyntest::SolveByEnumeration(d, rd.decisions, vyntest::SumOfTerminalUtilities(d));
    vyntest::ExpectDecisionTables(d, truth, 1e-9 * UtilityRange(d));
    if (HasFatalFailure()) return;
  }
}

// The shared influence diagrams (formats/xmlbif/id)

struct SharedDiagram {
  const char* file;
  const char* decision;  // the first decision, empty when none is solved
  std::vector<double> expected;  // its expected utility per option
  std::vector<std::string> messages;  // logged by the solve
  bool enumerate;  // small enough for the enumeration
};

void PrintTo(const SharedDiagram& d, std::ostream* os) { *os << d.file; }

const SharedDiagram kSharedDiagrams[] = {
    {"OilWildcatter.xml", "Testing", {22.5, 20}, {}, true},
    {"decAsia.xml", "H", {15.038264, 47.55222}, {}, true},
    {"Pinball.xml", "BusinessDecision", {181.08792, 276.25, 200}, {}, true},
    {"ClemenFigure04.12.xml", "Accept2B", {2, 4.6348}, {}, true},
    {"testFromDavidAndescavage.xml", "DoTest", {12, 3, -1}, {}, true},
    // 21 chance nodes: about 1.8e8 configurations.
    {"mikailo.xml", "re", {145.4581567268, 143.6902519161}, {}, false},
    {"OilWildcatterExtended.xml", "", {}, {"Utilities not specified. Policies cannot be evaluated"}, false},
    // Its four decisions are not on one path.
    {"IDBIFXMLIO_file.xml", "decisionVar1", {}, {"Temporal order assumed: node [decisionVar1] before node [decisionVar2]",
                                                 "Temporal order assumed: node [decisionVar2] before node [decisionVar3]",
                                                 "Temporal order assumed: node [decisionVar3] before node [decisionVar4]"},
     true},
};

class SharedDiagramTest : public CooperTest, public ::testing::WithParamInterface<SharedDiagram> {};

// The first decision's expected utilities as published (1e-9 relative),
// and every decision's table against enumeration.
TEST_P(SharedDiagramTest, MatchesPublishedResultsAndEnumeration) {
  VYN_REQUIRE_SHARED_DATA(dir);
  ExpectMessages();
  const SharedDiagram& sd = GetParam();
  ASSERT_EQ(net.ReadFile((dir + "/formats/xmlbif/id/" + sd.file).c_str(), VYN_FORMAT_XML, nullptr), VYN_NO_ERROR);
  ErrorH.Flush();
  ASSERT_EQ(vyntest::SolveDiagram(net), VYN_NO_ERROR);
  EXPECT_EQ(vyntest::TakeLoggedMessages(), sd.messages);
  if (*sd.decision == '\0') {
    for (int h = net.GetFirstNode(); h >= 0; h = net.GetNextNode(h)) {
      if (net.GetNode(h)->Definition()->GetType() == VYN_LIST) {
        EXPECT_FALSE(Value(net, h)->IsValueValid());
      }
    }
    return;
  }
  const int first = net.FindNode(sd.decision);
  ASSERT_GE(first, 0);
  for (std::size_t i = 0; i < sd.expected.size(); ++i) {
    EXPECT_NEAR(EntryAt(net, first, {}, static_cast<int>(i)), sd.expected[i], 1e-9 * std::abs(sd.expected[i]))
        << "option " << i;
  }
  VYN_intArray order;
  ASSERT_EQ(net.TemporalOrder(order), VYN_NO_ERROR);
  std::vector<int> decisions;
  for (int i = 0; i < order.NumItems(); ++i) {
    if (net.GetNode(order.Subscript(i))->Definition()->GetType() == VYN_LIST) decisions.push_back(order.Subscript(i));
  }
  ASSERT_EQ(decisions.front(), first);
  if (!sd.enumerate) return;
  vyntest::ExpectDecisionTables(net, vyntest::SolveByEnumeration(net, decisions, vyntest::SumOfTerminalUtilities(net)),
                                1e-9 * UtilityRange(net));
}

INSTANTIATE_TEST_SUITE_P(Files, SharedDiagramTest, ::testing::ValuesIn(kSharedDiagrams), vyntest::PrintedName());

// The solver's rules

TEST_F(CooperTest, NextDecisionNotAdjacentIsLinkedWithAMessage) {
  ExpectMessages();
  const int d1 = b.Decision("D1", 2, {});
  const int c = b.Cpt("C", 2, {}, {0.4, 0.6});
  const int d2 = b.Decision("D2", 2, {c});
  b.Utility("U1", {d1}, {3, 1});
  b.Utility("U2", {d2, c}, {10, 0, 0, 10});
  ASSERT_EQ(vyntest::SolveDiagram(net), VYN_NO_ERROR);
  EXPECT_EQ(vyntest::TakeLoggedMessages(),
            (std::vector<std::string>{"Temporal order assumed: node [D1] before node [D2]"}));
  EXPECT_EQ(net.IsThisGuyMyParent(d2, d1), 1);
  const DiagramSolution truth = vyntest::SolveByEnumeration(net, {d1, d2}, vyntest::SumOfTerminalUtilities(net));
  vyntest::ExpectDecisionTables(net, truth, 1e-9);
  EXPECT_NEAR(EntryAt(net, d1, {}, 0), 13.0, 1e-9);
}

TEST_F(CooperTest, WithoutUtilitiesBeliefsAreComputedAndDecisionsNotValid) {
  ExpectMessages();
  const int d = b.Decision("D", 2, {});
  const int x = b.Cpt("X", 2, {d}, {0.2, 0.8, 0.6, 0.4});
  ASSERT_EQ(vyntest::SolveDiagram(net), VYN_NO_ERROR);
  EXPECT_EQ(ErrorH.GetError(0), VYN_OUT_OF_RANGE);
  EXPECT_EQ(vyntest::TakeLoggedMessages(),
            (std::vector<std::string>{"Utilities not specified. Policies cannot be evaluated"}));
  EXPECT_FALSE(Value(net, d)->IsValueValid());
  ASSERT_TRUE(Value(net, x)->IsValueValid());
  // The decision counts as a parentless chance node of uniform options.
  EXPECT_NEAR(EntryAt(net, x, {}, 0), 0.4, 1e-12);
}

TEST_F(CooperTest, ConstantUtilityGivesThatConstantEverywhere) {
  const int c = b.Cpt("C", 3, {}, {0.2, 0.3, 0.5});
  const int d = b.Decision("D", 2, {c});
  const int u = b.Utility("U", {d, c}, {7, 7, 7, 7, 7, 7});
  ASSERT_EQ(vyntest::SolveDiagram(net), VYN_NO_ERROR);
  for (int h : {d, u}) {
    ASSERT_TRUE(Value(net, h)->IsValueValid());
    for (double x : vyntest::Beliefs(net, h)) EXPECT_EQ(x, 7.0);
  }
}

// D1 is observed: it is no scenario node, D2's table is not indexed by it
// and holds the expected utilities given it.
TEST_F(CooperTest, ObservedDecisionIsNotEnumerated) {
  const int d1 = b.Decision("D1", 2, {});
  const int c = b.Cpt("C", 2, {d1}, {0.9, 0.1, 0.3, 0.7});
  const int d2 = b.Decision("D2", 2, {d1, c});
  b.Utility("U", {d1, c, d2}, {5, 1, 2, 8, 4, 0, 1, 9});
  b.Evidence(d1, 1);
  VYN_CooperSolver solver;
  ASSERT_EQ(net.InitializeNodeValues(), VYN_NO_ERROR);
  ASSERT_EQ(solver.Solve(&net), VYN_NO_ERROR);
  EXPECT_FALSE(solver.scenarioNodes.IsInList(d1));
  EXPECT_EQ(Value(net, d1)->GetEvidence(), 1);
  EXPECT_EQ(IndexingParents(net, d2), (std::vector<int>{c}));
  vyntest::ExpectDecisionTables(net, vyntest::SolveByEnumeration(net, {d2}, vyntest::SumOfTerminalUtilities(net)),
                                1e-9);
  EXPECT_NEAR(EntryAt(net, d2, {{c, 1}}, 1), 9.0, 1e-9);
}

// D1 -> B, B observed before D2: B's table holds P(B | D1), and the
// roll-back averages over it.
TEST_F(CooperTest, ChanceScenarioNodeHoldsItsDistributionGivenTheEarlierOnes) {
  const int d1 = b.Decision("D1", 2, {});
  const int bb = b.Cpt("B", 3, {d1}, {0.1, 0.2, 0.7, 0.5, 0.25, 0.25});
  const int d2 = b.Decision("D2", 2, {d1, bb});
  b.Utility("U", {bb, d2}, {1, 0, 0, 4, 6, 2});
  b.Utility("V", {d1}, {0, -1});
  ASSERT_EQ(vyntest::SolveDiagram(net), VYN_NO_ERROR);
  EXPECT_EQ(IndexingParents(net, bb), (std::vector<int>{d1}));
  const Table want[2] = {{0.1, 0.2, 0.7}, {0.5, 0.25, 0.25}};
  for (int o = 0; o < 2; ++o) {
    for (int s = 0; s < 3; ++s) EXPECT_NEAR(EntryAt(net, bb, {{d1, o}}, s), want[o][static_cast<std::size_t>(s)], 1e-12);
  }
  // D1: 0.1*1 + 0.2*4 + 0.7*6 = 5.1; 0.5*1 + 0.25*4 + 0.25*6 - 1 = 2.
  EXPECT_NEAR(EntryAt(net, d1, {}, 0), 5.1, 1e-9);
  EXPECT_NEAR(EntryAt(net, d1, {}, 1), 2.0, 1e-9);
}

// Soft evidence on a chance node that the decision indexes stays through
// the solve and weighs in every scenario: B | D = d is B's column times the
// weights, and D's expected utilities average U over it.
TEST_F(CooperTest, SoftEvidenceStaysAndWeighsInEveryScenario) {
  const int d = b.Decision("D", 2, {});
  const int bb = b.Cpt("B", 2, {d}, {0.9, 0.1, 0.2, 0.8});
  b.Utility("U", {bb}, {10, 20});
  const std::vector<double> weights = {0.9, 0.1};
  ASSERT_EQ(Value(net, bb)->SetSoftEvidence(weights), VYN_NO_ERROR);
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    ASSERT_EQ(vyntest::SolveDiagram(net), VYN_NO_ERROR);
    std::vector<double> kept;
    ASSERT_EQ(Value(net, bb)->GetSoftEvidence(kept), VYN_NO_ERROR);
    EXPECT_EQ(kept, weights);
    const Table column[2] = {{0.9, 0.1}, {0.2, 0.8}};
    for (int o = 0; o < 2; ++o) {
      const double w0 = column[o][0] * weights[0];
      const double w1 = column[o][1] * weights[1];
      EXPECT_NEAR(EntryAt(net, bb, {{d, o}}, 0), w0 / (w0 + w1), 1e-12);
      EXPECT_NEAR(EntryAt(net, d, {}, o), (10 * w0 + 20 * w1) / (w0 + w1), 1e-9);
    }
  }
}

TEST_F(CooperTest, InitializeNodeValuesLeavesOneDimensionAndNothingValid) {
  const Oil o = MakeOilWildcatter(b);
  b.Evidence(o.oil, 2);
  ASSERT_EQ(vyntest::SolveDiagram(net), VYN_NO_ERROR);
  ASSERT_FALSE(IndexingParents(net, o.drilling).empty());
  ASSERT_EQ(net.InitializeNodeValues(), VYN_NO_ERROR);
  for (int h = net.GetFirstNode(); h >= 0; h = net.GetNextNode(h)) {
    VYN_nodeValue* v = Value(net, h);
    VYN_Dmatrix* m = nullptr;
    ASSERT_EQ(v->GetValue(&m), VYN_NO_ERROR);
    EXPECT_EQ(m->GetNumberOfDimensions(), 1) << h;
    EXPECT_EQ(m->GetSize(), std::max(1, vyntest::Outcomes(net, h))) << h;
    EXPECT_TRUE(IndexingParents(net, h).empty()) << h;
    EXPECT_FALSE(v->IsValueValid()) << h;
  }
  EXPECT_EQ(Value(net, o.oil)->GetEvidence(), 2);
}

// A weighted multi-attribute node is the global utility: the decisions
// choose as 2 U1 + 3 U2 does.
TEST_F(CooperTest, MultiAttributeGlobalUtility) {
  const int c = b.Cpt("C", 2, {}, {0.35, 0.65});
  const int d = b.Decision("D", 3, {c});
  const int u1 = b.Utility("U1", {d, c}, {4, -2, 0, 1, 3, 3});
  const int u2 = b.Utility("U2", {c}, {-1, 2});
  const int m = net.AddNode(VYN_MAU, "M");
  ASSERT_EQ(net.AddArc(u1, m), VYN_NO_ERROR);
  ASSERT_EQ(net.AddArc(u2, m), VYN_NO_ERROR);
  ASSERT_EQ(net.GetNode(m)->Definition()->SetDefinition(vyntest::Doubles({2, 3})), VYN_NO_ERROR);
  ASSERT_EQ(vyntest::SolveDiagram(net), VYN_NO_ERROR);
  const vyntest::UtilityOf weighted = [&](const std::map<int, int>& s) {
    return 2 * vyntest::TableEntry(net, u1, s, 0) + 3 * vyntest::TableEntry(net, u2, s, 0);
  };
  vyntest::ExpectDecisionTables(net, vyntest::SolveByEnumeration(net, {d}, weighted), 1e-9);
  EXPECT_TRUE(Value(net, m)->IsValueValid());
  EXPECT_NEAR(EntryAt(net, m, {{d, 0}, {c, 1}}, 0), 2 * -2 + 3 * 2, 1e-9);
}

// CAST and DeMorgan nodes take parents and children of their own kind only,
// so in a diagram they form islands beside the decisions: A -> B of one
// kind next to [D] -> <U> <- C. The working copy computes them with their
// own tables, and they end valid with their beliefs.
class GateIslandTest : public CooperTest, public ::testing::WithParamInterface<int> {};

TEST_P(GateIslandTest, HoldTheirBeliefs) {
  const int kind = GetParam();
  const int a = net.AddNode(kind, "A");
  const int g = net.AddNode(kind, "B");
  ASSERT_EQ(net.AddArc(a, g), VYN_NO_ERROR);
  if (kind == VYN_CAST) {
    auto* ca = dynamic_cast<VYN_cast*>(net.GetNode(a)->Definition());
    auto* cb = dynamic_cast<VYN_cast*>(net.GetNode(g)->Definition());
    ASSERT_EQ(ca->SetBaseline(0.3), VYN_NO_ERROR);
    ASSERT_EQ(cb->SetBaseline(0.4), VYN_NO_ERROR);
    ASSERT_EQ(cb->SetWeight(0, true, 0.7), VYN_NO_ERROR);
    ASSERT_EQ(cb->SetWeight(0, false, -0.5), VYN_NO_ERROR);
  } else {
    auto* da = dynamic_cast<VYN_demorgan*>(net.GetNode(a)->Definition());
    auto* db = dynamic_cast<VYN_demorgan*>(net.GetNode(g)->Definition());
    ASSERT_EQ(da->SetPriorBelief(0.3), VYN_NO_ERROR);
    ASSERT_EQ(db->SetPriorBelief(0.2), VYN_NO_ERROR);
    ASSERT_EQ(db->SetParentWeight(0, 0.6), VYN_NO_ERROR);
  }
  const int c = b.Cpt("C", 2, {}, {0.5, 0.5});
  const int d = b.Decision("D", 2, {c});
  b.Utility("U", {d, c}, {1, 0, 0, 1});
  ASSERT_EQ(vyntest::SolveDiagram(net), VYN_NO_ERROR);
  const VYN_Dmatrix& table = vyntest::Cpt(net, g);
  for (int h : {a, g}) ASSERT_TRUE(Value(net, h)->IsValueValid()) << h;
  EXPECT_NEAR(EntryAt(net, a, {}, 0), 0.3, 1e-12);
  EXPECT_NEAR(EntryAt(net, g, {}, 0), 0.3 * table.GetItems()[0] + 0.7 * table.GetItems()[2], 1e-12);
  EXPECT_NEAR(EntryAt(net, d, {{c, 1}}, 1), 1.0, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(Kinds, GateIslandTest, ::testing::Values(VYN_CAST, VYN_DEMORGAN),
                         [](const ::testing::TestParamInfo<int>& kind) {
                           return std::string(kind.param == VYN_CAST ? "CAST" : "DeMorgan");
                         });

// Failures

// With logic sampling as the working copy's algorithm, the scenario D = 0
// leaves no sample that agrees with the observation X = 1 (probability
// 1e-12), so A's posterior cannot be had: the scenario is logged, D = 1 is
// still evaluated, and the solve fails with -5, beliefs invalidated.
// Arcs: D -> X, A -> X, D -> U, A -> U.
TEST_F(CooperTest, ScenarioThatASamplerCannotEvaluateFailsTheSolve) {
  ExpectMessages();
  const int d = b.Decision("D", 2, {});
  const int a = b.Cpt("A", 2, {}, {0.5, 0.5});
  const int x = b.Cpt("X", 2, {d, a}, {1 - 1e-12, 1e-12, 1 - 1e-12, 1e-12, 0.7, 0.3, 0.4, 0.6});
  b.Utility("U", {d, a}, {1, 2, 3, 4});
  b.Evidence(x, 1);
  net.SetDefaultBNAlgorithm(VYN_ALG_BN_HENRION);
  EXPECT_EQ(vyntest::SolveDiagram(net), VYN_NO_USEFUL_SAMPLES);
  const std::vector<std::string> log = vyntest::TakeLoggedMessages();
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[0],
            "No useful samples have been generated for some of nodes. No sample matched the evidence on node [X].");
  EXPECT_EQ(log[1], "The following scenario could not be evaluated:");
  EXPECT_EQ(log[2], "D = Choice0");
  EXPECT_EQ(log[3], "Error when running Cooper's algorithm");
  for (int h = net.GetFirstNode(); h >= 0; h = net.GetNextNode(h)) {
    if (h != x) {
      EXPECT_FALSE(Value(net, h)->IsValueValid()) << h;
    }
  }
}

// The size of a solve, known before it starts. k decisions of n options in
// a chain, D_i -> U_i, the utilities summed by the multi-attribute node M:
// n^k scenarios, and value tables of n^k (M) + k n (the utilities) +
// n + n^2 + ... + n^k (each decision over the ones before it) entries.
// Within the limit the solve makes exactly those tables; past it the solve
// answers -42 with both counts, before any table is made or any scenario
// run. A count past the largest 64-bit number stops there, "at least" it.
struct SizeCase {
  const char* name;
  int decisions;
  int options;
};

void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.name; }

const SizeCase kSizes[] = {
    {"small", 2, 3},
    {"just_past_the_limit", 2, 2896},  // 2 n^2 + 3 n = 2^24 + 5104
    {"tables_past_2_31_entries", 3, 1300},
    {"past_a_64_bit_count", 70, 2},
};

constexpr std::uint64_t kMostCount = std::numeric_limits<std::uint64_t>::max();

std::uint64_t CappedTimes(std::uint64_t a, std::uint64_t b) { return a > kMostCount / b ? kMostCount : a * b; }

std::uint64_t CappedPlus(std::uint64_t a, std::uint64_t b) { return a > kMostCount - b ? kMostCount : a + b; }

std::string CountText(std::uint64_t count) {
  return (count == kMostCount ? "at least " : "") + std::to_string(count);
}

class SolveSizeTest : public CooperTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(SolveSizeTest, CountedBeforeTheSolve) {
  ExpectMessages();
  const SizeCase& sc = GetParam();
  std::vector<int> decisions, utilities;
  std::uint64_t scenarios = 1, entries = 0;
  for (int i = 0; i < sc.decisions; ++i) {
    std::vector<int> parents;
    if (i > 0) parents.push_back(decisions.back());
    decisions.push_back(b.Decision("D" + std::to_string(i), sc.options, parents));
    utilities.push_back(b.Utility("U" + std::to_string(i), {decisions.back()}, Table(sc.options, 1.0 * i)));
    scenarios = CappedTimes(scenarios, sc.options);
    entries = CappedPlus(entries, CappedPlus(scenarios, sc.options));
  }
  entries = CappedPlus(entries, scenarios);
  const int m = net.AddNode(VYN_MAU, "M");
  for (int u : utilities) ASSERT_EQ(net.AddArc(u, m), VYN_NO_ERROR);
  VYN_CooperSolver solver;
  ASSERT_EQ(net.InitializeNodeValues(), VYN_NO_ERROR);
  const int res = solver.Solve(&net);
  if (entries <= static_cast<std::uint64_t>(VYN_COOPER_LIMIT)) {
    ASSERT_EQ(res, VYN_NO_ERROR);
    EXPECT_EQ(static_cast<std::uint64_t>(solver.beliefUpdates), scenarios);
    std::uint64_t made = 0;
    for (int h = net.GetFirstNode(); h >= 0; h = net.GetNextNode(h)) made += vyntest::Beliefs(net, h).size();
    EXPECT_EQ(made, entries);
    EXPECT_EQ(vyntest::TakeLoggedMessages(), std::vector<std::string>{});
    return;
  }
  EXPECT_EQ(res, VYN_OUT_OF_MEMORY);
  EXPECT_EQ(solver.beliefUpdates, 0);
  EXPECT_EQ(vyntest::TakeLoggedMessages(),
            (std::vector<std::string>{"Cooper's algorithm: the diagram needs " + CountText(scenarios) +
                                          " scenarios (value tables of " + CountText(entries) +
                                          " entries), more than the limit of 16777216",
                                      "Error when running Cooper's algorithm"}));
  for (int h = net.GetFirstNode(); h >= 0; h = net.GetNextNode(h)) {
    EXPECT_TRUE(IndexingParents(net, h).empty()) << h;
    EXPECT_FALSE(Value(net, h)->IsValueValid()) << h;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, SolveSizeTest, ::testing::ValuesIn(kSizes), vyntest::PrintedName());

// Long chains of decisions, each D_k after C_(k-1) and C_k a chance node of
// D_k, with a utility U_k per link and the temporary sum of them all as the
// global utility:
// - utilities of the decisions: U_k of D_k and C_k, which the arcs alone
//   show to be needed: 2^(2k) scenarios;
// - utilities behind observed nodes: U_k of a root H_k, and an observed
//   O_k of C_k and H_k, through which only the probes find C_k needed.
// Refused with both counts at their cap; the sum is gone again with its
// arcs, and nothing is computed.
struct ChainCase {
  const char* name;
  bool behindObserved;
};

void PrintTo(const ChainCase& c, std::ostream* os) { *os << c.name; }

const ChainCase kChains[] = {
    {"utilities_of_the_decisions", false},
    {"utilities_behind_observed_nodes", true},
};

class LongChainTest : public CooperTest, public ::testing::WithParamInterface<ChainCase> {};

TEST_P(LongChainTest, IsRefusedWithTheCountsAtTheirCap) {
  ExpectMessages();
  const bool behind = GetParam().behindObserved;
  const int k = behind ? 70 : vyntest::ScaleSize(400, 100);
  std::vector<int> utilities;
  int previous = -1;
  for (int i = 0; i < k; ++i) {
    const std::string index = std::to_string(i);
    const int d = b.Decision("D" + index, 2, previous >= 0 ? std::vector<int>{previous} : std::vector<int>{});
    const int c = b.Cpt("C" + index, 2, {d}, {0.7, 0.3, 0.4, 0.6});
    if (behind) {
      const int h = b.Cpt("H" + index, 2, {}, {0.2, 0.8});
      const int o = b.Cpt("O" + index, 2, {c, h}, {0.9, 0.1, 0.5, 0.5, 0.3, 0.7, 0.6, 0.4});
      b.Evidence(o, 0);
      utilities.push_back(b.Utility("U" + index, {h}, {4.0 + i % 3, -1.0}));
    } else {
      utilities.push_back(b.Utility("U" + index, {d, c}, {4.0 + i % 3, -1.0, 0.5, 2.0}));
    }
    previous = c;
  }
  const int free = net.GetNumberOfNodes();
  ErrorH.Flush();
  EXPECT_EQ(vyntest::SolveDiagram(net), VYN_OUT_OF_MEMORY);
  EXPECT_EQ(vyntest::TakeLoggedMessages(),
            (std::vector<std::string>{"Cooper's algorithm: the diagram needs at least 18446744073709551615 scenarios "
                                      "(value tables of at least 18446744073709551615 entries), more than the limit "
                                      "of 16777216",
                                      "Error when running Cooper's algorithm"}));
  EXPECT_EQ(net.GetNode(free), nullptr);
  for (int u : utilities) EXPECT_EQ(net.NumChildren(u), 0) << u;
  for (int h = net.GetFirstNode(); h >= 0; h = net.GetNextNode(h)) {
    EXPECT_TRUE(IndexingParents(net, h).empty()) << h;
    EXPECT_FALSE(Value(net, h)->IsValueValid() && !Value(net, h)->IsObserved()) << h;
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes, LongChainTest, ::testing::ValuesIn(kChains), vyntest::PrintedName());

// SSID.net (53 nodes read, 14 decisions of three options) needs 3^28 4^7
// scenarios: the decisions, and 21 of the nodes observed before them. The
// solve answers -42 at once with the counts, without making a table; the
// decisions are linked as usual and nothing is computed.
TEST_F(CooperTest, SharedDiagramPastTheLimitIsRefusedAtOnce) {
  VYN_REQUIRE_SHARED_DATA(dir);
  ExpectMessages();
  ASSERT_EQ(net.ReadFile((dir + "/formats/net/unbbayes-saved/SSID.net").c_str(), VYN_FORMAT_BY_EXTENSION, nullptr),
            VYN_NO_ERROR);
  ErrorH.Flush();
  EXPECT_EQ(vyntest::SolveDiagram(net), VYN_OUT_OF_MEMORY);
  const std::vector<std::string> log = vyntest::TakeLoggedMessages();
  ASSERT_EQ(log.size(), 10u);
  for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(log[i].rfind("Temporal order assumed: node [", 0), 0u) << log[i];
  EXPECT_EQ(log[8],
            "Cooper's algorithm: the diagram needs 374813367582081024 scenarios (value tables of 792573947296198792 "
            "entries), more than the limit of 16777216");
  EXPECT_EQ(log[9], "Error when running Cooper's algorithm");
  for (int h = net.GetFirstNode(); h >= 0; h = net.GetNextNode(h)) {
    EXPECT_TRUE(IndexingParents(net, h).empty()) << h;
    EXPECT_FALSE(Value(net, h)->IsValueValid()) << h;
  }
}

}  // namespace
}  // namespace cooper_test
