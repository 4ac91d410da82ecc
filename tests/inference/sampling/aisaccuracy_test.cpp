// Accuracy of AIS sampling: two small networks that isolate faults of the
// learning of the importance tables (checked against brute force), and
// shared networks with likely evidence against the default join tree. Every
// run is seeded; sample counts and tolerances are stated with the cases.
//
// Star (arcs point down), E observed in outcome 0:
//
//   A1  A2  ...  A8
//     \  |      /
//         E
//
// P(E = 0 | a) is the product over i of 0.9 (a_i = 0) or 0.3 (a_i = 1), so
// every root stays independent with the posterior (0.75, 0.25). An
// importance table learned towards the most likely outcome draws each
// root's outcome 1 rarely and weighs it heavily; over eight roots the
// weights' tail holds most of the posterior, and the beliefs miss it.
//
// Ladder of 25-state nodes, E observed in outcome 0:
//
//   X0 ---> X1 ----+
//    |      |      |
//    v      v      v
//    +----> X2 --> X3 --> E
//
// X1 repeats X0, and X2 and X3 the sum of their parents (mod 25), with
// probability 0.9; E sees X3's parity. Their importance tables start
// uniform (more than 20 states), and X2's and X3's have 625 rows each,
// which the 2,500 samples of a learning interval reach a handful of times
// each: a row that follows those few samples, or keeps its uniform start
// for want of any, draws the likely outcomes far too rarely.

#include "network/network.h"
#include "network/node.h"
#include "network/nodeval.h"
#include "bruteforce.h"
#include "netbuild.h"
#include "samplingtest.h"
#include "shareddata.h"
#include "vyntest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace aisaccuracy_test {
namespace {

using samplingtest::ExactMarginals;
using samplingtest::Observation;
using samplingtest::ReadWithEvidence;
using samplingtest::MaxError;
using samplingtest::RunSeeded;
using samplingtest::SamplingTest;
using vyntest::operator<<;

// The sanitizer pass (VYN_TEST_SCALE=small) draws a tenth of the samples;
// its tolerances are wider by sqrt(10), the growth of a sampling error with
// ten times fewer samples.
const int kFewer = vyntest::ScaleSize(1, 10);
const double kWiden = std::sqrt(static_cast<double>(kFewer));

int Samples(int full) { return full / kFewer; }

// AIS at 10^5 samples and seeds 1 to 3 against brute force over nodes,
// within 0.01: over thirty seeds the largest error of each small network
// below stayed under 0.004.
void ExpectAISMatchesBruteForce(VYN_network& net, const std::vector<int>& nodes, const char* name) {
  vyntest::BruteForce truth = vyntest::Enumerate(net);
  std::map<std::string, std::vector<double>> want;
  for (int h : nodes) want[net.GetNode(h)->GetId()] = truth.posterior.at(h);
  net.numberOfSamples = Samples(100000);
  for (unsigned seed : {1u, 2u, 3u}) {
    ASSERT_EQ(RunSeeded(net, VYN_ALG_BN_AISSAMPLING, seed), VYN_NO_ERROR);
    double error = MaxError(net, want);
    std::printf("AIS %s, seed %u: largest error %.4f\n", name, seed, error);
    EXPECT_LE(error, 0.01 * kWiden) << "seed " << seed;
  }
}

TEST_F(SamplingTest, AISStarOfEightRootsMatchesBruteForce) {
  VYN_network net;
  vyntest::Builder b(net);
  std::vector<int> roots;
  for (int i = 1; i <= 8; ++i) roots.push_back(b.Cpt("A" + std::to_string(i), 2, {}, {0.5, 0.5}));
  // Rows in parent-configuration order, the last parent fastest.
  vyntest::Table rows;
  for (int c = 0; c < 256; ++c) {
    double p = 1.0;
    for (int i = 0; i < 8; ++i) p *= ((c >> i) & 1) != 0 ? 0.3 : 0.9;
    rows.insert(rows.end(), {p, 1.0 - p});
  }
  int e = b.Cpt("E", 2, roots, rows);
  b.Evidence(e, 0);
  // Tables learned from the squared weights miss by 0.014 to 0.07.
  ExpectAISMatchesBruteForce(net, roots, "star");
}

TEST_F(SamplingTest, AISLadderOfManyRowTablesMatchesBruteForce) {
  constexpr int n = 25;
  // The row of a node that repeats outcome `kept` with probability 0.9.
  auto repeat = [](int kept) {
    vyntest::Table row(static_cast<std::size_t>(n), 0.1 / (n - 1));
    row[static_cast<std::size_t>(kept)] = 0.9;
    return row;
  };
  VYN_network net;
  vyntest::Builder b(net);
  vyntest::Table rows0 = repeat(0), rows1, rows2, rowsE;
  for (int u = 0; u < n; ++u) {
    vyntest::Table r = repeat(u);
    rows1.insert(rows1.end(), r.begin(), r.end());
    rowsE.insert(rowsE.end(), {u % 2 == 0 ? 0.7 : 0.4, u % 2 == 0 ? 0.3 : 0.6});
    for (int v = 0; v < n; ++v) {
      vyntest::Table sum = repeat((u + v) % n);
      rows2.insert(rows2.end(), sum.begin(), sum.end());
    }
  }
  int x0 = b.Cpt("X0", n, {}, rows0);
  int x1 = b.Cpt("X1", n, {x0}, rows1);
  int x2 = b.Cpt("X2", n, {x0, x1}, rows2);
  int x3 = b.Cpt("X3", n, {x1, x2}, rows2);
  int e = b.Cpt("E", 2, {x3}, rowsE);
  b.Evidence(e, 0);
  // Tables that follow a row's few samples miss by 0.03 to 0.05.
  ExpectAISMatchesBruteForce(net, {x0, x1, x2, x3}, "ladder");
}

// A column that does not sum to 1 above evidence: A (0.3, 0.7), B | A
// (0.1, 0.1 | 0.5, 0.5), C observed, C | B (0.8, 0.2 | 0.3, 0.7) directly
// below B or one node further down through D | B (0.9, 0.1 | 0.2, 0.8).
// The network's distribution is the product of the tables over its total
// weight (brute force: A = a0 with 0.0789 in both). Importance rows that
// kept B's short column drew its last outcome more often than they weighed
// it: with the evidence two below, the mean of thirty seeds at 200,000
// samples was 0.0814, where a run's standard deviation is 0.0005. The mean
// of ten seeds is within 0.0005 (3.2 standard errors).
struct ShortColumnCase {
  const char* name;
  bool throughD;
};

const ShortColumnCase kShortColumn[] = {{"EvidenceDirectlyBelow", false}, {"EvidenceTwoBelow", true}};

class AISShortColumnTest : public SamplingTest, public ::testing::WithParamInterface<ShortColumnCase> {};

TEST_P(AISShortColumnTest, MatchesBruteForceOnAverage) {
  VYN_network net;
  vyntest::Builder b(net);
  int a = b.Cpt("A", 2, {}, {0.3, 0.7});
  int above = b.Cpt("B", 2, {a}, {0.1, 0.1, 0.5, 0.5});
  if (GetParam().throughD) above = b.Cpt("D", 2, {above}, {0.9, 0.1, 0.2, 0.8});
  int c = b.Cpt("C", 2, {above}, {0.8, 0.2, 0.3, 0.7});
  b.Evidence(c, 0);
  const double exact = vyntest::Enumerate(net).posterior.at(a)[0];
  EXPECT_NEAR(exact, 0.06 / 0.76, 1e-12);
  net.numberOfSamples = Samples(200000);
  double sum = 0.0;
  const int seeds = 10;
  for (int seed = 1; seed <= seeds; ++seed) {
    ASSERT_EQ(RunSeeded(net, VYN_ALG_BN_AISSAMPLING, static_cast<unsigned>(seed)), VYN_NO_ERROR);
    sum += vyntest::Beliefs(net, a)[0];
  }
  std::printf("AIS above a short column, %s: mean %.5f, exact %.5f\n", GetParam().name, sum / seeds, exact);
  EXPECT_NEAR(sum / seeds, exact, 0.0005 * kWiden);
}

INSTANTIATE_TEST_SUITE_P(Cases, AISShortColumnTest, ::testing::ValuesIn(kShortColumn),
                         samplingtest::CaseNameOf<ShortColumnCase>);

// Shared networks with evidence of outcomes that are likely under the
// exact beliefs, against the default join tree at the case's samples. Over
// thirty seeds the largest error at 10^5 samples stayed below half the
// tolerance (hailfinder 0.0067, hepar2 0.0055, insurance 0.0066, mildew
// 0.0057, barley 0.0136).
struct SharedCase {
  const char* name;
  const char* file;
  std::vector<Observation> evidence;
  int samples;
  double tolerance;  // at `samples`
};

const SharedCase kShared[] = {
    // P(e) = 0.25; R5Fcst is deterministic in its two parents.
    {"HailfinderR5FcstXNIL", "hailfinder", {{"R5Fcst", 0}}, 100000, 0.015},
    // P(e) = 0.20
    {"Hepar2", "hepar2", {{"fatigue", 0}, {"hepatomegaly", 0}, {"phosphatase", 2}}, 100000, 0.012},
    // P(e) = 0.38 and 0.43
    {"InsuranceCosts", "insurance", {{"PropCost", 0}, {"MedCost", 0}, {"DrivHist", 0}}, 100000, 0.012},
    {"InsuranceDriver", "insurance", {{"ThisCarDam", 0}, {"ILiCost", 0}, {"DrivQuality", 1}}, 100000, 0.012},
    // P(e) = 0.37 and 0.14; chains of many-state nodes whose importance
    // tables have many rows.
    {"Mildew", "mildew", {{"meldug_4", 0}, {"lai_4", 1}, {"temp_1", 1}}, 100000, 0.012},
    {"Barley", "barley", {{"slt22", 3}, {"s2225", 0}, {"ngtilg", 0}}, 100000, 0.03},
};

class AISSharedTest : public SamplingTest, public ::testing::WithParamInterface<SharedCase> {};

TEST_P(AISSharedTest, MatchesTheJoinTree) {
  VYN_REQUIRE_SHARED_DATA(dir);
  const SharedCase& sc = GetParam();
  VYN_network net;
  ReadWithEvidence(net, dir + "/vyn/" + sc.file + ".vyn", sc.evidence);
  if (HasFatalFailure()) return;
  const std::map<std::string, std::vector<double>> exact = ExactMarginals(net);
  net.numberOfSamples = Samples(sc.samples);
  ASSERT_EQ(RunSeeded(net, VYN_ALG_BN_AISSAMPLING, 11u), VYN_NO_ERROR);
  double error = MaxError(net, exact);
  std::printf("AIS %s: largest error %.4f\n", sc.name, error);
  EXPECT_LE(error, sc.tolerance * kWiden);
}

INSTANTIATE_TEST_SUITE_P(Cases, AISSharedTest, ::testing::ValuesIn(kShared), samplingtest::CaseNameOf<SharedCase>);

}  // namespace
}  // namespace aisaccuracy_test
