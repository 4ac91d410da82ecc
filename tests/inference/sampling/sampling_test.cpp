// The sampling entry points and their two frames: pinned draws of the
// rand-based samplers, identical results of algorithms that must agree, the
// one-node shortcut, failures of one reduced network among several,
// networks without nodes, noisy-MAX evidence decomposed into nodes without
// a network node, and the exported functions on s_node records.
//
// Hand-drawn graphs (arcs point down):
//
//   chain:  A        islands:  A   B        two parts:  A      C
//           |                                            |      |
//           B                                            B      D
//                                          B observed in an outcome
//                                          that A makes impossible
//
//   noisy-MAX:  P   Q          records:   A   E
//                \ / \                    | \ |
//                 M   Z                   B   C
//            M observed in its last outcome

#include "inference/sampling/sampling.h"

#include "foundation/dmatrix.h"
#include "foundation/randgen.h"
#include "foundation/errorstrings.h"
#include "inference/algorithms.h"
#include "inference/exact/r_node.h"
#include "inference/exact/relevance.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodeval.h"
#include "bruteforce.h"
#include "netbuild.h"
#include "samplingtest.h"
#include "vyntest.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace sampling_test {
namespace {

using vyntest::operator<<;
using samplingtest::AlgorithmName;
using samplingtest::BeliefsOf;
using samplingtest::RunSeeded;
using samplingtest::SamplingTest;
using samplingtest::Value;
using vyntest::Builder;

const char* const kNoUseful = "No useful samples have been generated for some of nodes.";

// Whether the algorithm runs in the frame of the four rand-based samplers
// (as opposed to the sample-net frame).
bool RandBased(int algorithm) {
  return algorithm == VYN_ALG_BN_HENRION || algorithm == VYN_ALG_BN_LSAMPLING ||
         algorithm == VYN_ALG_BN_SELF_IMPORTANCE || algorithm == VYN_ALG_BN_LSAMPLING_ALIAS ||
         algorithm == VYN_ALG_BN_BKSAMPLING;
}

const int kAllAlgorithms[] = {VYN_ALG_BN_HENRION,     VYN_ALG_BN_LSAMPLING,   VYN_ALG_BN_SELF_IMPORTANCE,
                              VYN_ALG_BN_BKSAMPLING,  VYN_ALG_BN_AISSAMPLING, VYN_ALG_BN_EPISSAMPLING,
                              VYN_ALG_BN_LBP};

std::string AlgorithmCaseName(const ::testing::TestParamInfo<int>& info) { return AlgorithmName(info.param); }

class AlgorithmTest : public SamplingTest, public ::testing::WithParamInterface<int> {
 protected:
  VYN_network net;
  Builder b{net};
};

// Pinned draws

// The cumulative walk of the samplers: the first outcome whose cumulative
// probability reaches u, else the last one of positive probability.
int WalkRow(const std::vector<double>& row, double u) {
  double sum = 0.0;
  for (std::size_t j = 0; j < row.size(); ++j) {
    sum += row[j];
    if (u <= sum && row[j] > 0.0) return static_cast<int>(j);
  }
  int last = static_cast<int>(row.size()) - 1;
  while (last >= 0 && !(row[static_cast<std::size_t>(last)] > 0.0)) --last;
  return last;
}

// The draws of one update of the rand-seeded samplers: the 52-bit uniforms
// of VYN_fineRandGen seeded with rand() * 2^31 + rand().
VYN_fineRandGen SeededDraws(unsigned seed) {
  std::srand(seed);
  const auto high = static_cast<std::uint64_t>(std::rand());
  return VYN_fineRandGen((high << 31) + static_cast<std::uint64_t>(std::rand()));
}

TEST_F(SamplingTest, LogicSamplingDrawsParentThenChildFromTheRandSeededGenerator) {
  VYN_network net;
  Builder b(net);
  const std::vector<double> pa = {0.3, 0.7};
  const std::vector<std::vector<double>> pb = {{0.6, 0.4}, {0.1, 0.9}};
  int a = b.Cpt("A", 2, {}, {0.3, 0.7});
  int bb = b.Cpt("B", 2, {a}, {0.6, 0.4, 0.1, 0.9});
  b.Evidence(bb, 0);
  net.numberOfSamples = 2000;
  for (unsigned seed : {1u, 42u, 20240801u}) {
    SCOPED_TRACE(seed);
    // The frequencies of A among the samples whose B drew 0, from the test's
    // own copy of the draws: one for A, then one for B.
    VYN_fineRandGen draw = SeededDraws(seed);
    double counts[2] = {0.0, 0.0};
    double accepted = 0.0;
    for (int n = 0; n < net.numberOfSamples; ++n) {
      int x = WalkRow(pa, draw.GetDouble());
      int y = WalkRow(pb[static_cast<std::size_t>(x)], draw.GetDouble());
      if (y != 0) continue;
      counts[x] += 1.0;
      accepted += 1.0;
    }
    ASSERT_EQ(RunSeeded(net, VYN_ALG_BN_HENRION, seed), VYN_NO_ERROR);
    EXPECT_EQ(BeliefsOf(net, a), (std::vector<double>{counts[0] / accepted, counts[1] / accepted}));
    EXPECT_EQ(BeliefsOf(net, bb), (std::vector<double>{1.0, 0.0}));
  }
}

// Pairs of runs that draw the same rand sequence and must give the same
// beliefs to the bit: ids 3 and 5 are one algorithm, and self-importance
// never revises its tables within 100 samples, so it is likelihood
// weighting then.
struct SameBitsCase {
  const char* name;
  int first;
  int second;
  int samples;
};

const SameBitsCase kSameBits[] = {
    {"LikelihoodIdsThreeAndFive", VYN_ALG_BN_LSAMPLING, VYN_ALG_BN_LSAMPLING_ALIAS, 3000},
    {"SelfImportanceWithinAHundredSamples", VYN_ALG_BN_SELF_IMPORTANCE, VYN_ALG_BN_LSAMPLING, 100},
};

class SameBitsTest : public SamplingTest, public ::testing::WithParamInterface<SameBitsCase> {};

TEST_P(SameBitsTest, SameRandSequenceGivesIdenticalBeliefs) {
  const SameBitsCase& sc = GetParam();
  std::mt19937 rng(99);
  for (int trial = 0; trial < 12; ++trial) {
    SCOPED_TRACE(trial);
    VYN_network net;
    vyntest::RandomNet r = samplingtest::RandomWithEvidence(net, rng);
    net.numberOfSamples = sc.samples;
    ASSERT_EQ(RunSeeded(net, sc.first, 7u + static_cast<unsigned>(trial)), VYN_NO_ERROR);
    std::map<int, std::vector<double>> first;
    for (int h : r.handles) first[h] = BeliefsOf(net, h);
    ASSERT_EQ(RunSeeded(net, sc.second, 7u + static_cast<unsigned>(trial)), VYN_NO_ERROR);
    for (int h : r.handles) EXPECT_EQ(BeliefsOf(net, h), first[h]) << net.GetNode(h)->GetId();
  }
}

INSTANTIATE_TEST_SUITE_P(Pairs, SameBitsTest, ::testing::ValuesIn(kSameBits),
                         samplingtest::CaseNameOf<SameBitsCase>);

// Frames

// Reduced networks of one node get their priors. The rand-based frame
// writes them without drawing; the sample-net frame samples them too.
TEST_P(AlgorithmTest, LoneNodesGetTheirPriors) {
  const int algorithm = GetParam();
  int a = b.Cpt("A", 2, {}, {0.3, 0.7});
  int bb = b.Cpt("B", 3, {}, {0.2, 0.5, 0.3});
  net.numberOfSamples = 20000;
  std::srand(5);
  const int first = std::rand();
  ASSERT_EQ(RunSeeded(net, algorithm, 5u), VYN_NO_ERROR);
  const double tolerance = RandBased(algorithm) ? 0.0 : algorithm == VYN_ALG_BN_LBP ? 1e-15 : 0.02;
  for (auto [h, prior] : {std::pair<int, std::vector<double>>{a, {0.3, 0.7}}, {bb, {0.2, 0.5, 0.3}}}) {
    ASSERT_TRUE(Value(net, h)->IsValueValid());
    std::vector<double> got = BeliefsOf(net, h);
    ASSERT_EQ(got.size(), prior.size());
    for (std::size_t s = 0; s < got.size(); ++s) EXPECT_NEAR(got[s], prior[s], tolerance);
  }
  if (RandBased(algorithm)) {
    std::srand(5);
    EXPECT_EQ(std::rand(), first);  // nothing was drawn
  }
}

// Two parts, the first with evidence that its parent makes impossible
// (entered with the network's flags cleared, which otherwise refuse it).
// The rand-based frame still computes the second part and answers -5; the
// sample-net frame stops at the first. The one message names the evidence.
// Loopy propagation refuses the first part before it runs, naming A, and
// computes the second.
TEST_P(AlgorithmTest, ImpossibleEvidenceInTheFirstOfTwoParts) {
  ExpectMessages();
  const int algorithm = GetParam();
  int a = b.Cpt("A", 2, {}, {0.4, 0.6});
  int bb = b.Cpt("B", 2, {a}, {1.0, 0.0, 1.0, 0.0});
  int c = b.Cpt("C", 2, {}, {0.3, 0.7});
  int d = b.Cpt("D", 2, {c}, {0.9, 0.1, 0.2, 0.8});
  net.networkFlags = 0;
  b.Evidence(bb, 1);
  net.numberOfSamples = 20000;
  ErrorH.Flush();

  const bool loopy = algorithm == VYN_ALG_BN_LBP;
  EXPECT_EQ(RunSeeded(net, algorithm, 3u), loopy ? VYN_OUT_OF_RANGE : VYN_NO_USEFUL_SAMPLES);
  const std::string message = loopy ? "The evidence is impossible: the beliefs of node [A] cannot be computed"
                                    : std::string(kNoUseful) + " No sample matched the evidence on node [B].";
  EXPECT_EQ(vyntest::TakeLoggedMessages(), std::vector<std::string>{message});
  EXPECT_FALSE(Value(net, a)->IsValueValid());
  for (int h : {c, d}) {
    EXPECT_EQ(Value(net, h)->IsValueValid(), loopy || RandBased(algorithm)) << net.GetNode(h)->GetId();
  }
  if (RandBased(algorithm)) {
    std::vector<double> got = BeliefsOf(net, d);
    EXPECT_NEAR(got[0], 0.3 * 0.9 + 0.7 * 0.2, 0.02);
  }
}

// Evidence on E1 and E2 that A makes possible one at a time (E1 under
// A = 2 or 3, E2 under A = 0 or 1, so that neither forces A): most forward
// samples stop at E1, the others at E2 (backward sampling draws A from E1's
// evidence and stops at E2). The message names the node past which no
// sample got, E2, not the one that stopped the most.
TEST_P(AlgorithmTest, NodePastWhichNoSampleGotIsNamed) {
  ExpectMessages();
  const int algorithm = GetParam();
  int a = b.Cpt("A", 4, {}, {0.45, 0.45, 0.05, 0.05});
  int e1 = b.Cpt("E1", 2, {a}, {1.0, 0.0, 1.0, 0.0, 0.5, 0.5, 0.5, 0.5});
  int e2 = b.Cpt("E2", 2, {a}, {0.5, 0.5, 0.5, 0.5, 1.0, 0.0, 1.0, 0.0});
  net.networkFlags = 0;
  b.Evidence(e1, 1);
  b.Evidence(e2, 1);
  ErrorH.Flush();
  // Loopy propagation refuses the evidence as the exact algorithms do.
  const bool loopy = algorithm == VYN_ALG_BN_LBP;
  EXPECT_EQ(RunSeeded(net, algorithm, 3u), loopy ? VYN_OUT_OF_RANGE : VYN_NO_USEFUL_SAMPLES);
  const std::string message = loopy ? "The evidence is impossible: the beliefs of node [A] cannot be computed"
                                    : std::string(kNoUseful) + " No sample matched the evidence on node [E2].";
  EXPECT_EQ(vyntest::TakeLoggedMessages(), std::vector<std::string>{message});
  EXPECT_FALSE(Value(net, a)->IsValueValid());
}

TEST_P(AlgorithmTest, NetworkWithoutNodesGivesZero) {
  EXPECT_EQ(RunSeeded(net, GetParam(), 1u), VYN_NO_ERROR);
}

INSTANTIATE_TEST_SUITE_P(Algorithms, AlgorithmTest, ::testing::ValuesIn(kAllAlgorithms), AlgorithmCaseName);

// Noisy-MAX evidence decomposed into reduced nodes without a network node

struct NoisyMaxCase {
  int algorithm;
  double tolerance;
};

class NoisyMaxTest : public SamplingTest, public ::testing::WithParamInterface<NoisyMaxCase> {};

TEST_P(NoisyMaxTest, DecomposedEvidenceCountsAsObservedAndWritesNothing) {
  const NoisyMaxCase& nc = GetParam();
  VYN_network net;
  Builder b(net);
  int p = b.Cpt("P", 2, {}, {0.3, 0.7});
  int q = b.Cpt("Q", 3, {}, {0.2, 0.5, 0.3});
  int m = b.Max("M", 2, {p, q},
                {0.7, 0.3, 0, 1,           // P
                 0.6, 0.4, 0.2, 0.8, 0, 1,  // Q
                 0.1, 0.9});                // leak
  b.Cpt("Z", 2, {q}, {0.9, 0.1, 0.5, 0.5, 0.2, 0.8});
  ASSERT_EQ(net.UserProperties().AddProperty("VYN_NOISYMAXRELEVANCE", "1"), VYN_NO_ERROR);
  b.Evidence(m, 1);
  std::map<std::string, std::vector<double>> exact = samplingtest::ExactMarginals(net);
  net.numberOfSamples = vyntest::ScaleSize(50000, 20000);
  ASSERT_EQ(RunSeeded(net, nc.algorithm, 11u), VYN_NO_ERROR);
  EXPECT_LE(samplingtest::MaxError(net, exact), nc.tolerance);
  EXPECT_EQ(BeliefsOf(net, m), (std::vector<double>{0.0, 1.0}));
}

// Loopy propagation is exact here: the decomposition leaves two chains.
const NoisyMaxCase kNoisyMax[] = {
    {VYN_ALG_BN_LSAMPLING, 0.05},       {VYN_ALG_BN_EPISSAMPLING, 0.05}, {VYN_ALG_BN_HENRION, 0.05},
    {VYN_ALG_BN_SELF_IMPORTANCE, 0.05}, {VYN_ALG_BN_BKSAMPLING, 0.05},   {VYN_ALG_BN_AISSAMPLING, 0.05},
    {VYN_ALG_BN_LBP, 1e-9},
};

std::string NoisyMaxCaseName(const ::testing::TestParamInfo<NoisyMaxCase>& param) {
  return AlgorithmName(param.param.algorithm);
}
void PrintTo(const NoisyMaxCase& c, std::ostream* os) { *os << AlgorithmName(c.algorithm); }

INSTANTIATE_TEST_SUITE_P(Algorithms, NoisyMaxTest, ::testing::ValuesIn(kNoisyMax), NoisyMaxCaseName);

// The algorithm table

TEST_F(SamplingTest, EverySamplingAlgorithmHasARunner) {
  for (int id : kAllAlgorithms) {
    EXPECT_NE(VYN_FindAlgorithm(VYN_algorithmFamily::kBayesian, id), nullptr) << id;
  }
  for (int id : {VYN_ALG_HBN_HEPIS, VYN_ALG_HBN_HLW, VYN_ALG_HBN_HLBP, VYN_ALG_HBN_HLOGIC}) {
    EXPECT_NE(VYN_FindAlgorithm(VYN_algorithmFamily::kHybrid, id), nullptr) << id;
  }
}

// Functions on s_node records

class RecordsTest : public SamplingTest {
 protected:
  // A has children B and C, E has child C; C observed.
  void SetUp() override {
    SamplingTest::SetUp();
    a = b.Cpt("A", 2, {}, {0.3, 0.7});
    e = b.Cpt("E", 3, {}, {0.2, 0.5, 0.3});
    bb = b.Cpt("B", 2, {a}, {0.9, 0.1, 0.4, 0.6});
    c = b.Cpt("C", 2, {a, e}, {0.9, 0.1, 0.4, 0.6, 0.5, 0.5, 0.2, 0.8, 0.3, 0.7, 0.6, 0.4});
    b.Evidence(c, 1);
  }

  VYN_network net;
  Builder b{net};
  int a = -1, e = -1, bb = -1, c = -1;
};

TEST_F(RecordsTest, RecordsFollowTheReducedNetwork) {
  VYN_rNetwork reduced(net, true);
  ASSERT_EQ(reduced.GetStatus(), VYN_NO_ERROR);
  s_node* records = creat_s_net(&reduced);
  ASSERT_NE(records, nullptr);
  ASSERT_EQ(creat_children_list(&reduced, records), VYN_NO_ERROR);
  const int count = reduced.GetNumberOfNodes();
  ASSERT_EQ(count, 4);
  std::map<int, int> position;  // handle -> record
  for (int i = 0; i < count; ++i) position[records[i].node->Handle()] = i;
  const s_node& rc = records[position[c]];
  EXPECT_EQ(rc.numStates, 2);
  EXPECT_EQ(rc.evidence, 1);
  EXPECT_EQ(rc.state, -1);
  EXPECT_EQ(rc.mark, 0);
  EXPECT_EQ(rc.cpt, reduced.GetNode(position[c])->table);
  ASSERT_EQ(rc.numParents, 2);
  EXPECT_EQ(rc.parents[0], position[a]);
  EXPECT_EQ(rc.parents[1], position[e]);
  const s_node& ra = records[position[a]];
  EXPECT_EQ(ra.evidence, -1);
  EXPECT_EQ(ra.numParents, 0);
  ASSERT_EQ(ra.numChildren, 2);
  EXPECT_EQ(ra.children[0], position[bb]);
  EXPECT_EQ(ra.children[1], position[c]);

  // Invalidation spares the observed node and answers the last flags seen.
  for (int h : {a, e, bb, c}) Value(net, h)->SetValueFlag(VYN_VALUE_VALID);
  int last = Value(net, records[count - 1].node->Handle())->GetValueFlags();
  EXPECT_EQ(invalidate_s_net(records, count), last);
  for (int h : {a, e, bb}) EXPECT_FALSE(Value(net, h)->IsValueValid());
  EXPECT_TRUE(Value(net, c)->IsValueValid());
  EXPECT_EQ(invalidate_s_net(records, 0), 0);
  clean_s_net(records, count);
}

TEST_F(RecordsTest, FilterWritesPriorsOfLoneNodesAndKeepsTheOthersInOrder) {
  // Without evidence, with targets A, Z, Y, W and V: E, B and C are barren,
  // so the parts are {A}, {Z, Y} and {W, V}, in this order.
  Value(net, c)->ClearEvidence();
  int z = b.Cpt("Z", 2, {}, {0.5, 0.5});
  int y = b.Cpt("Y", 2, {z}, {0.1, 0.9, 0.8, 0.2});
  int w = b.Cpt("W", 2, {}, {0.4, 0.6});
  int v = b.Cpt("V", 2, {w}, {0.3, 0.7, 0.6, 0.4});
  for (int h : {a, z, y, w, v}) net.SetTarget(h);
  net.InvalidateAllBeliefs();
  VYN_rNetworkList* list = Relevant(&net, false, true);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->size, 3);
  EXPECT_EQ(Subnets_Filter(list), list);
  ASSERT_EQ(list->size, 2);
  EXPECT_EQ(list->array[0]->FindThisNode(net.GetNode(z)) >= 0, true);
  EXPECT_EQ(list->array[1]->FindThisNode(net.GetNode(w)) >= 0, true);
  EXPECT_EQ(BeliefsOf(net, a), (std::vector<double>{0.3, 0.7}));
  EXPECT_TRUE(Value(net, a)->IsValueValid());
  for (int h : {z, y, w, v}) EXPECT_FALSE(Value(net, h)->IsValueValid());
  DeleteRNetworkList(list);
}

struct NormalizeCase {
  const char* name;
  std::vector<double> values;
  double sum;
  std::vector<double> expected;
  double answer;
};

const NormalizeCase kNormalize[] = {
    {"OwnSum", {1.0, 3.0}, 0.0, {0.25, 0.75}, 4.0},
    {"GivenSum", {1.0, 3.0}, 8.0, {0.125, 0.375}, 8.0},
    {"AllZero", {0.0, 0.0}, 0.0, {0.0, 0.0}, 0.0},
    {"Empty", {}, 0.0, {}, 0.0},
};

class NormalizeTest : public SamplingTest, public ::testing::WithParamInterface<NormalizeCase> {};

TEST_P(NormalizeTest, ScalesByTheSum) {
  NormalizeCase nc = GetParam();
  EXPECT_EQ(normalize(nc.values.data(), static_cast<int>(nc.values.size()), nc.sum), nc.answer);
  EXPECT_EQ(nc.values, nc.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, NormalizeTest, ::testing::ValuesIn(kNormalize),
                         samplingtest::CaseNameOf<NormalizeCase>);

}  // namespace
}  // namespace sampling_test
