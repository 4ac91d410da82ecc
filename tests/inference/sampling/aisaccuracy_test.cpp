// Accuracy of AIS sampling: a small network on which learning the
// importance tables from anything but the weighted outcome frequencies
// starves the posterior's less likely outcomes (checked against brute
// force), and shared networks with likely evidence against the default join
// tree. Every run is seeded; sample counts and tolerances are stated with
// the cases.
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
  vyntest::BruteForce truth = vyntest::Enumerate(net);
  std::map<std::string, std::vector<double>> want;
  for (int h : roots) want[net.GetNode(h)->GetId()] = truth.posterior.at(h);
  // Over thirty seeds the largest error at 10^5 samples stayed below 0.004.
  net.numberOfSamples = Samples(100000);
  for (unsigned seed : {1u, 2u, 3u}) {
    ASSERT_EQ(RunSeeded(net, VYN_ALG_BN_AISSAMPLING, seed), VYN_NO_ERROR);
    double error = MaxError(net, want);
    std::printf("AIS star, seed %u: largest error %.4f\n", seed, error);
    EXPECT_LE(error, 0.01 * kWiden) << "seed " << seed;
  }
}

// Shared networks with evidence of outcomes that are likely under the
// exact beliefs, against the default join tree at the case's samples. Over
// thirty seeds the largest error at 10^5 samples stayed below half the
// tolerance (hailfinder 0.0075, hepar2 0.0053, insurance 0.0050).
struct SharedCase {
  const char* name;
  const char* file;
  std::vector<std::pair<const char*, int>> evidence;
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
};

class AISSharedTest : public SamplingTest, public ::testing::WithParamInterface<SharedCase> {};

TEST_P(AISSharedTest, MatchesTheJoinTree) {
  VYN_REQUIRE_SHARED_DATA(dir);
  const SharedCase& sc = GetParam();
  VYN_network net;
  const std::string path = dir + "/vyn/" + sc.file + ".vyn";
  ASSERT_EQ(net.ReadFile(path.c_str(), VYN_FORMAT_VYN, nullptr), VYN_NO_ERROR) << path;
  for (const auto& e : sc.evidence) {
    int h = net.FindNode(e.first);
    ASSERT_GE(h, 0) << e.first;
    ASSERT_EQ(net.GetNode(h)->Value()->SetEvidence(e.second), VYN_NO_ERROR) << e.first;
  }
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
