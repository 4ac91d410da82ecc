// Annealed MAP through VYN_network::AnnealedMAP (fixed seeds): the two
// probabilities against brute-force enumeration and the configuration
// against the brute-force MAP on seeded random networks, the same answer
// from the same seed, a single MAP node, the stopping rule after an optimal greedy start, the caller's network left as
// it was, and the refusals.
//
// Hand-drawn graphs (arcs point down):
//
//   stopping rule:  A    B       refusals:  A (4 outcomes) with children B, C, D;
//                   |    |                  B = 0 and C = 0 each allow two
//                   EA   EB                 outcomes of A, jointly none
//
// Random networks: 4 to 8 nodes (the exact tests' generator), three MAP
// nodes, evidence from a forward sample on up to two other nodes.

#include "inference/exact/annealedmap.h"

#include "foundation/errorstrings.h"
#include "inference/exact/tstriangulator.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodedef.h"
#include "network/nodeval.h"
#include "bruteforce.h"
#include "netbuild.h"
#include "vyntest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace annealedmap_test {
namespace {

using vyntest::operator<<;
using vyntest::Builder;
using vyntest::Enumerate;
using vyntest::Outcomes;
using vyntest::RandomNet;

// Counts the join trees the default engine triangulates.
int triangulations = 0;
void CountTriangulation(const TsTriangulatorStats*) { ++triangulations; }

class AnnealedMapTest : public vyntest::VynTest {
 protected:
  void TearDown() override {
    TsTriangulatorStatsFunc = nullptr;
    vyntest::VynTest::TearDown();
  }

  VYN_network net;
  Builder b{net};
};

// The most probable configuration of the MAP nodes by enumeration: the
// largest P(m, e) over their configurations.
double BruteForceMap(VYN_network& net, const std::vector<int>& mapNodes,
                     const std::vector<std::pair<int, int>>& evidence) {
  std::map<int, int> fixed(evidence.begin(), evidence.end());
  std::vector<int> config(mapNodes.size(), 0);
  double best = 0.0;
  for (;;) {
    for (std::size_t i = 0; i < mapNodes.size(); ++i) fixed[mapNodes[i]] = config[i];
    best = std::max(best, Enumerate(net, fixed).pe);
    std::size_t i = 0;
    for (; i < mapNodes.size(); ++i) {
      if (++config[i] < Outcomes(net, mapNodes[i])) break;
      config[i] = 0;
    }
    if (i == mapNodes.size()) return best;
  }
}

double JointWith(VYN_network& net, const std::vector<int>& mapNodes, const std::vector<int>& states,
                 const std::vector<std::pair<int, int>>& evidence) {
  std::map<int, int> fixed(evidence.begin(), evidence.end());
  for (std::size_t i = 0; i < mapNodes.size(); ++i) fixed[mapNodes[i]] = states[i];
  return Enumerate(net, fixed).pe;
}

TEST_F(AnnealedMapTest, RandomNetworksGiveExactProbabilitiesAndMostlyTheBruteForceMap) {
  std::mt19937 rng(2718);
  int found = 0;
  int withEvidence = 0;
  for (int trial = 0; trial < 40; ++trial) {
    SCOPED_TRACE(testing::Message() << "trial " << trial);
    VYN_network rnet;
    RandomNet r;
    do {
      rnet.DeleteAllNodes();
      r = vyntest::MakeRandom(rnet, rng, 8);
    } while (r.handles.size() < 4);
    std::vector<int> order = r.handles;
    std::shuffle(order.begin(), order.end(), rng);
    const std::vector<int> mapNodes(order.begin(), order.begin() + 3);
    const std::vector<int> sample = vyntest::Sample(rnet, r.handles, rng);
    std::vector<std::pair<int, int>> evidence;
    for (std::size_t i = 3; i < order.size() && evidence.size() < static_cast<std::size_t>(trial % 3); ++i) {
      auto at = static_cast<std::size_t>(std::find(r.handles.begin(), r.handles.end(), order[i]) - r.handles.begin());
      evidence.emplace_back(order[i], sample[at]);
    }
    withEvidence += !evidence.empty();
    rnet.SetTarget(r.handles[0]);

    std::vector<int> states;
    double probMap = -1.0, probEvidence = -1.0;
    ASSERT_EQ(rnet.AnnealedMAP(evidence, mapNodes, states, probMap, probEvidence, trial + 1), VYN_NO_ERROR);
    ASSERT_EQ(states.size(), mapNodes.size());
    const double pe = Enumerate(rnet, std::map<int, int>(evidence.begin(), evidence.end())).pe;
    EXPECT_NEAR(probEvidence, pe, 1e-9 * pe);
    if (evidence.empty()) {
      EXPECT_EQ(probEvidence, 1.0);
    }
    const double joint = JointWith(rnet, mapNodes, states, evidence);
    EXPECT_NEAR(probMap, joint / pe, 1e-9);
    if (joint >= BruteForceMap(rnet, mapNodes, evidence) * (1.0 - 1e-12)) ++found;

    // The same seed answers the same; the network is as it was.
    std::vector<int> again;
    double probMapAgain = -1.0, probEvidenceAgain = -1.0;
    ASSERT_EQ(rnet.AnnealedMAP(evidence, mapNodes, again, probMapAgain, probEvidenceAgain, trial + 1), VYN_NO_ERROR);
    EXPECT_EQ(again, states);
    EXPECT_EQ(probMapAgain, probMap);
    EXPECT_EQ(rnet.IsThereAnyEvidence(), 0);
    EXPECT_EQ(rnet.GetNumberOfTargets(), 1);
    EXPECT_EQ(rnet.IsTarget(r.handles[0]), 1);
  }
  EXPECT_GE(found, 36);
  EXPECT_GT(withEvidence, 20);
}

// One MAP node without evidence: its most probable outcome and its prior.
TEST_F(AnnealedMapTest, SingleMapNodeTakesItsMostProbableOutcome) {
  int r = b.Cpt("R", 3, {}, {0.2, 0.5, 0.3});
  b.Cpt("S", 2, {r}, {0.9, 0.1, 0.3, 0.7, 0.5, 0.5});
  std::vector<int> states;
  double probMap = -1.0, probEvidence = -1.0;
  ASSERT_EQ(net.AnnealedMAP({}, {r}, states, probMap, probEvidence, 7), VYN_NO_ERROR);
  EXPECT_EQ(states, std::vector<int>{1});
  EXPECT_NEAR(probMap, 0.5, 1e-15);
  EXPECT_EQ(probEvidence, 1.0);
}

// A and B with observed children: the greedy start is the MAP, so no
// temperature step improves it and the search stops after 21 steps
// (reheating after the 10th and the 20th). Each belief update of the
// default engine triangulates one join tree per reduced network; here that
// is one per visit of a MAP node.
TEST_F(AnnealedMapTest, OptimalGreedyStartStopsAfterTwentyOneTemperatureSteps) {
  int a = b.Cpt("A", 2, {}, {0.8, 0.2});
  int ea = b.Cpt("EA", 2, {a}, {0.9, 0.1, 0.2, 0.8});
  int bb = b.Cpt("B", 3, {}, {0.1, 0.7, 0.2});
  int eb = b.Cpt("EB", 2, {bb}, {0.5, 0.5, 0.6, 0.4, 0.3, 0.7});
  // The caller's own evidence and target, which the search must not touch.
  b.Evidence(ea, 1);
  net.SetTarget(bb);
  const std::vector<std::pair<int, int>> evidence = {{ea, 0}, {eb, 1}};

  triangulations = 0;
  TsTriangulatorStatsFunc = CountTriangulation;
  std::vector<int> states;
  double probMap = -1.0, probEvidence = -1.0;
  ASSERT_EQ(net.AnnealedMAP(evidence, {a, bb}, states, probMap, probEvidence, 12345), VYN_NO_ERROR);
  // Two for the probability of the evidence, two for the order, one per
  // node of the greedy start, then two visits per temperature step.
  EXPECT_EQ(triangulations, 2 + 2 + 2 + 21 * 2);
  EXPECT_EQ(states, (std::vector<int>{0, 1}));
  const double pe = (0.8 * 0.9 + 0.2 * 0.2) * (0.1 * 0.5 + 0.7 * 0.4 + 0.2 * 0.7);
  EXPECT_NEAR(probEvidence, pe, 1e-15);
  EXPECT_NEAR(probMap, 0.8 * 0.9 * 0.7 * 0.4 / pe, 1e-12);

  EXPECT_EQ(net.GetNumberOfNodes(), 4);
  EXPECT_EQ(net.GetNode(ea)->Value()->GetEvidence(), 1);
  EXPECT_FALSE(net.GetNode(eb)->Value()->IsObserved());
  EXPECT_EQ(net.GetNumberOfTargets(), 1);
  EXPECT_EQ(net.IsTarget(bb), 1);
}

// Refusals: nothing is copied out

enum class Trouble { kBadHandle, kRepeatedMapNode, kEvidenceOutsideOutcomes, kMapNodeObserved, kImpossible,
                     kInferenceFails };

struct FailureCase {
  const char* name;
  Trouble trouble;
  int code;
  const char* message;
};

const FailureCase kFailures[] = {
    {"BadHandle", Trouble::kBadHandle, VYN_OUT_OF_RANGE, "Annealed MAP: MAP node 99 is not a node with outcomes"},
    {"RepeatedMapNode", Trouble::kRepeatedMapNode, VYN_OUT_OF_RANGE, "Annealed MAP: node [A] is listed twice"},
    {"EvidenceOutsideOutcomes", Trouble::kEvidenceOutsideOutcomes, VYN_OUT_OF_RANGE,
     "Annealed MAP: evidence outside the outcomes of node [B]"},
    {"MapNodeObserved", Trouble::kMapNodeObserved, VYN_OUT_OF_RANGE,
     "Annealed MAP: node [A] is both a MAP node and an evidence node"},
    {"ImpossibleEvidence", Trouble::kImpossible, VYN_CONFLICTING_EVIDENCE, "Annealed MAP: the evidence is impossible"},
    {"InferenceFails", Trouble::kInferenceFails, VYN_FAILED,
     "PolyTree algorithm can not be applied to this network, because it is not singly connected."},
};

class AnnealedMapFailureTest : public AnnealedMapTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(AnnealedMapFailureTest, AnswersItsStatusAndCopiesNothingOut) {
  ExpectMessages();
  const FailureCase& fc = GetParam();
  int a = b.Cpt("A", 4, {}, {0.1, 0.2, 0.3, 0.4});
  int bb = b.Cpt("B", 2, {a}, {0.5, 0.5, 0.4, 0.6, 0, 1, 0, 1});
  int c = b.Cpt("C", 2, {a}, {0, 1, 0, 1, 0.3, 0.7, 0.8, 0.2});
  int d = b.Cpt("D", 2, {a}, {0.1, 0.9, 0.2, 0.8, 0.3, 0.7, 0.4, 0.6});
  std::vector<int> mapNodes = {a, d};
  std::vector<std::pair<int, int>> evidence = {{bb, 0}};
  switch (fc.trouble) {
    case Trouble::kBadHandle:
      mapNodes = {99};
      break;
    case Trouble::kRepeatedMapNode:
      mapNodes = {a, d, a};
      break;
    case Trouble::kEvidenceOutsideOutcomes:
      evidence = {{bb, 2}};
      break;
    case Trouble::kMapNodeObserved:
      evidence = {{a, 0}};
      break;
    case Trouble::kImpossible:
      evidence = {{bb, 0}, {c, 0}};
      break;
    case Trouble::kInferenceFails: {
      int e = b.Cpt("E", 2, {bb, c}, {0.1, 0.9, 0.4, 0.6, 0.7, 0.3, 0.8, 0.2});
      ASSERT_GE(e, 0);
      net.SetDefaultBNAlgorithm(VYN_ALG_BN_PEARL);
      break;
    }
  }
  ErrorH.Flush();
  std::vector<int> states = {5, 5};
  double probMap = 7.0, probEvidence = 7.0;
  EXPECT_EQ(net.AnnealedMAP(evidence, mapNodes, states, probMap, probEvidence, 3), fc.code);
  ASSERT_NE(ErrorH.GetErrorMessage(0), nullptr);
  EXPECT_EQ(ErrorH.GetError(0), fc.code);
  EXPECT_STREQ(ErrorH.GetErrorMessage(0), fc.message);
  EXPECT_TRUE(states.empty());
  EXPECT_EQ(probMap, 7.0);
  EXPECT_EQ(probEvidence, 7.0);
  EXPECT_EQ(net.IsThereAnyEvidence(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, AnnealedMapFailureTest, ::testing::ValuesIn(kFailures),
                         [](const ::testing::TestParamInfo<FailureCase>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace annealedmap_test
