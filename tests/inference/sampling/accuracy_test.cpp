// Accuracy of the six samplers against exact marginals: the reference
// marginals of the shared networks, brute-force enumeration on seeded random
// networks, and very unlikely evidence (EPIS's reason to exist). Every run
// is seeded (srand for the rand-based samplers, the test seed for AIS and
// EPIS); sample counts and tolerances are stated with each test.
//
// The tolerances are for 10^5 samples. The sanitizer pass
// (VYN_TEST_SCALE=small) draws 10^4 and widens them by sqrt(10), the growth
// of a sampling error with ten times fewer samples.

#include "inference/sampling/sampling.h"

#include "network/network.h"
#include "network/node.h"
#include "network/nodedef.h"
#include "network/nodeval.h"
#include "bruteforce.h"
#include "netbuild.h"
#include "samplingtest.h"
#include "shareddata.h"
#include "vyntest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace accuracy_test {
namespace {

using samplingtest::AlgorithmName;
using samplingtest::MaxError;
using samplingtest::RunSeeded;
using samplingtest::SamplingTest;

const int kSamples = vyntest::ScaleSize(100000, 10000);
// How much wider a tolerance is at the sample count of this pass.
const double kWiden = std::sqrt(100000.0 / kSamples);

struct AccuracyCase {
  int algorithm;
  double tolerance;  // at 10^5 samples
};

std::string CaseName(const ::testing::TestParamInfo<AccuracyCase>& info) {
  return AlgorithmName(info.param.algorithm);
}
void PrintTo(const AccuracyCase& c, std::ostream* os) { *os << AlgorithmName(c.algorithm); }

// Samplers that are judged on every run. AIS is judged on the median of
// five seeds (below): its learned tables are heavy-tailed.
const AccuracyCase kSamplers[] = {
    {VYN_ALG_BN_LSAMPLING, 0.05}, {VYN_ALG_BN_SELF_IMPORTANCE, 0.05}, {VYN_ALG_BN_EPISSAMPLING, 0.03},
    {VYN_ALG_BN_HENRION, 0.12},   {VYN_ALG_BN_BKSAMPLING, 0.45},
};

const char* const kSharedNetworks[] = {"alarm", "hepar2", "win95pts"};

// The network and its reference cases; false (with a failure) when either
// cannot be read.
bool LoadShared(const std::string& dir, const std::string& name, VYN_network& net,
                std::vector<vyntest::RefCase>& cases) {
  std::string base = dir + "/vyn/" + name;
  EXPECT_EQ(net.ReadFile((base + ".vyn").c_str(), VYN_FORMAT_VYN, nullptr), VYN_NO_ERROR) << base;
  cases = vyntest::ReadRef(base + ".ref");
  EXPECT_FALSE(cases.empty()) << base;
  return !cases.empty() && net.GetNumberOfNodes() > 0;
}

// Shared networks, every case of their reference files

// Runs check on every case of the first `networks` shared networks, with
// the case's evidence entered and the sample count of this pass.
template <class Check>
void ForEachCase(const std::string& dir, std::size_t networks, Check check) {
  for (std::size_t i = 0; i < networks; ++i) {
    const char* name = kSharedNetworks[i];
    VYN_network net;
    std::vector<vyntest::RefCase> cases;
    ASSERT_TRUE(LoadShared(dir, name, net, cases));
    net.numberOfSamples = kSamples;
    for (std::size_t k = 0; k < cases.size(); ++k) {
      SCOPED_TRACE(std::string(name) + " case " + std::to_string(k));
      vyntest::EnterEvidence(net, cases[k]);
      if (::testing::Test::HasFatalFailure()) return;
      check(net, cases[k], std::string(name) + " case " + std::to_string(k), static_cast<unsigned>(k));
      if (::testing::Test::HasFatalFailure()) return;
    }
  }
}

class SharedAccuracyTest : public SamplingTest, public ::testing::WithParamInterface<AccuracyCase> {};

TEST_P(SharedAccuracyTest, EveryCaseWithinTolerance) {
  VYN_REQUIRE_SHARED_DATA(dir);
  const AccuracyCase& ac = GetParam();
  ForEachCase(dir, std::size(kSharedNetworks),
              [&ac](VYN_network& net, const vyntest::RefCase& rc, const std::string& what, unsigned k) {
                ASSERT_EQ(RunSeeded(net, ac.algorithm, 1000u + k), VYN_NO_ERROR);
                double error = MaxError(net, rc.marginals);
                std::printf("%s %s: largest error %.4f\n", AlgorithmName(ac.algorithm), what.c_str(), error);
                EXPECT_LE(error, ac.tolerance * kWiden);
              });
}

INSTANTIATE_TEST_SUITE_P(Samplers, SharedAccuracyTest, ::testing::ValuesIn(kSamplers), CaseName);

// AIS learns from 25,000 samples whatever the sample count, so the smaller
// pass keeps to the first network.
TEST_F(SamplingTest, AISMedianOfFiveSeedsWithinTolerance) {
  VYN_REQUIRE_SHARED_DATA(dir);
  const double tolerance = 0.2;
  ForEachCase(dir, static_cast<std::size_t>(vyntest::ScaleSize(3, 1)),
              [tolerance](VYN_network& net, const vyntest::RefCase& rc, const std::string& what, unsigned) {
                std::vector<double> errors;
                for (unsigned seed = 1; seed <= 5; ++seed) {
                  ASSERT_EQ(RunSeeded(net, VYN_ALG_BN_AISSAMPLING, seed), VYN_NO_ERROR);
                  errors.push_back(MaxError(net, rc.marginals));
                }
                double median = samplingtest::Median(errors);
                std::printf("AIS %s: median largest error %.4f\n", what.c_str(), median);
                EXPECT_LE(median, tolerance * kWiden);
              });
}

// Random networks against brute force, every other one with soft evidence

// Evidence on up to three nodes at the outcomes of a forward sample, and
// with soft evidence on one more node, kept only when its probability is
// at least 0.01.
bool SetLikelyEvidence(VYN_network& net, const vyntest::RandomNet& r, bool soft, std::mt19937& rng) {
  std::vector<int> sample = vyntest::Sample(net, r.handles, rng);
  std::uniform_int_distribution<std::size_t> pick(0, r.handles.size() - 1);
  int wanted = std::uniform_int_distribution<int>(1, 3)(rng);
  for (int i = 0; i < wanted; ++i) {
    std::size_t j = pick(rng);
    VYN_nodeValue* v = net.GetNode(r.handles[j])->Value();
    if (!v->IsObserved()) v->SetEvidence(sample[j]);
  }
  ErrorH.Flush();  // evidence that earlier evidence forced is refused; that is fine
  for (int h : r.handles) {
    VYN_nodeValue* v = net.GetNode(h)->Value();
    if (!soft || v->IsObserved()) continue;
    std::uniform_real_distribution<double> weight(0.2, 1.0);
    std::vector<double> weights(static_cast<std::size_t>(vyntest::Outcomes(net, h)));
    for (double& w : weights) w = weight(rng);
    EXPECT_EQ(v->SetSoftEvidence(weights), VYN_NO_ERROR);
    break;
  }
  return vyntest::Enumerate(net).pe >= 0.01;
}

class RandomAccuracyTest : public SamplingTest, public ::testing::WithParamInterface<AccuracyCase> {};

TEST_P(RandomAccuracyTest, SeededRandomNetworksMatchBruteForce) {
  const AccuracyCase& ac = GetParam();
  std::mt19937 rng(20240801);
  int checked = 0;
  for (int trial = 0; checked < 8 && trial < 100; ++trial) {
    VYN_network net;
    vyntest::RandomNet r = vyntest::MakeRandom(net, rng);
    if (r.handles.size() < 6) continue;
    if (!SetLikelyEvidence(net, r, trial % 2 == 1, rng)) continue;
    ++checked;
    SCOPED_TRACE("trial " + std::to_string(trial));
    vyntest::BruteForce truth = vyntest::Enumerate(net);
    std::map<std::string, std::vector<double>> want;
    for (int h : r.handles) want[net.GetNode(h)->GetId()] = truth.posterior.at(h);
    net.numberOfSamples = kSamples;
    ASSERT_EQ(RunSeeded(net, ac.algorithm, 77u + static_cast<unsigned>(trial)), VYN_NO_ERROR);
    EXPECT_LE(MaxError(net, want), ac.tolerance * kWiden);
  }
  EXPECT_EQ(checked, 8);
}

const AccuracyCase kRandomCases[] = {
    {VYN_ALG_BN_LSAMPLING, 0.05},     {VYN_ALG_BN_SELF_IMPORTANCE, 0.05}, {VYN_ALG_BN_EPISSAMPLING, 0.03},
    {VYN_ALG_BN_HENRION, 0.12},       {VYN_ALG_BN_BKSAMPLING, 0.45},      {VYN_ALG_BN_AISSAMPLING, 0.2},
};

INSTANTIATE_TEST_SUITE_P(Samplers, RandomAccuracyTest, ::testing::ValuesIn(kRandomCases), CaseName);

// Unlikely evidence

TEST_F(SamplingTest, EPISHandlesEvidenceOfProbabilityAboutThreeInAThousandMillion) {
  VYN_REQUIRE_SHARED_DATA(dir);
  VYN_network net;
  ASSERT_EQ(net.ReadFile((dir + "/vyn/win95pts.vyn").c_str(), VYN_FORMAT_VYN, nullptr), VYN_NO_ERROR);
  vyntest::RefCase unlikely;
  unlikely.evidence = {{"GDIIN", 1},   {"PrtStatToner", 1}, {"PrtTimeOut", 1},
                       {"PrtStatOff", 1}, {"PSGRAPHIC", 1},  {"PrtPaper", 1}};
  vyntest::EnterEvidence(net, unlikely);
  double pe = 0.0;
  ASSERT_TRUE(net.CalcProbEvidence(pe, false));
  EXPECT_LT(pe, 1e-8);
  std::map<std::string, std::vector<double>> exact = samplingtest::ExactMarginals(net);
  net.numberOfSamples = kSamples;

  ASSERT_EQ(RunSeeded(net, VYN_ALG_BN_EPISSAMPLING, 5u), VYN_NO_ERROR);
  double epis = MaxError(net, exact);
  ASSERT_EQ(RunSeeded(net, VYN_ALG_BN_LSAMPLING, 5u), VYN_NO_ERROR);
  double likelihood = MaxError(net, exact);
  std::printf("P(e) %.3g: largest error EPIS %.4f, likelihood weighting %.4f\n", pe, epis, likelihood);
  EXPECT_LE(epis, 0.03 * kWiden);
}

}  // namespace
}  // namespace accuracy_test
