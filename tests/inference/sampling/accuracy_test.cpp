// Accuracy of the six samplers against exact marginals: the reference
// marginals of the shared networks, the default join tree on shared
// networks with likely evidence, brute-force enumeration on seeded random
// networks, two long networks on which a sampler that does not converge
// shows, and very unlikely evidence (EPIS's reason to exist). Every run is
// seeded (srand for the rand-based samplers, the test seed for AIS and
// EPIS); sample counts and tolerances are stated with each test.
//
// The tolerances are for 10^5 samples unless a test says otherwise. The
// sanitizer pass (VYN_TEST_SCALE=small) draws a tenth and widens them by
// sqrt(10), the growth of a sampling error with ten times fewer samples.
//
// Hand-drawn graphs (arcs point down):
//
//   far draws:  N0 -> F1 -> ... -> F27 -> N28 -> F29 -> F30 -> N31
//                \______________________|___________________|
//                                       Y (on when N0, N28 and N31 are)
//
//   long chain: C0 -> C1 -> ... -> C49 (observed)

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
#include <tuple>
#include <vector>

namespace accuracy_test {
namespace {

using samplingtest::AlgorithmName;
using samplingtest::MaxError;
using samplingtest::Observation;
using samplingtest::ReadWithEvidence;
using samplingtest::RunSeeded;
using samplingtest::SamplingTest;
using vyntest::Builder;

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

// Each tolerance is about five standard errors of the sampler's worst case
// here, measured over eight seeds (AIS's over ten).
const AccuracyCase kSamplers[] = {
    {VYN_ALG_BN_LSAMPLING, 0.02}, {VYN_ALG_BN_SELF_IMPORTANCE, 0.02}, {VYN_ALG_BN_EPISSAMPLING, 0.015},
    {VYN_ALG_BN_HENRION, 0.04},   {VYN_ALG_BN_BKSAMPLING, 0.35},      {VYN_ALG_BN_AISSAMPLING, 0.012},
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

// Shared networks with likely evidence, against the default join tree

struct EvidenceCase {
  const char* name;
  const char* network;
  std::vector<Observation> hard;  // of probability 0.15 to 0.8 together
  const char* softNode;           // null for none
  std::vector<double> softWeights;
};

const std::vector<Observation> kInsuranceLikely = {
    {"VehicleYear", 1}, {"Accident", 0}, {"OtherCarCost", 0}, {"Airbag", 1}, {"Cushioning", 0}};
const std::vector<Observation> kWin95Likely = {{"AppOK", 0},   {"PrtDataOut", 0}, {"NetOK", 1},
                                               {"DS_NTOK", 1}, {"DS_LCLOK", 0},   {"LclGrbld", 0},
                                               {"AvlblVrtlMmry", 0}};

// R5Fcst is XNIL (outcome 0) only where both its parents are, so the
// reduction gives both that evidence before sampling (P(e) 0.252).
const EvidenceCase kLikelyCases[] = {
    {"HailfinderNone", "hailfinder", {}, nullptr, {}},
    {"HailfinderR5FcstXNIL", "hailfinder", {{"R5Fcst", 0}}, nullptr, {}},
    {"HailfinderR5FcstXNILSoft", "hailfinder", {{"R5Fcst", 0}}, "CombClouds", {1.0, 0.3, 0.5}},
    {"InsuranceNone", "insurance", {}, nullptr, {}},
    {"InsuranceLikely", "insurance", kInsuranceLikely, nullptr, {}},
    {"InsuranceLikelySoft", "insurance", kInsuranceLikely, "MakeModel", {0.5, 0.2, 1.0, 0.7, 0.4}},
    {"Win95ptsNone", "win95pts", {}, nullptr, {}},
    {"Win95ptsLikely", "win95pts", kWin95Likely, nullptr, {}},
    {"Win95ptsLikelySoft", "win95pts", kWin95Likely, "LclOK", {0.4, 1.0}},
};

// A sampler's tolerance is spread / sqrt(samples): about five standard
// errors of its worst outcome over the cases above, measured over ten
// seeds. Logic sampling keeps only the samples that meet the evidence, and
// backward sampling draws the parents of evidence from the evidence alone,
// whatever their own probabilities (win95pts' rare faults above all), so
// both spread much wider.
struct SamplerRow {
  int algorithm;
  double spread;
};

const SamplerRow kLikelySamplers[] = {
    {VYN_ALG_BN_HENRION, 20.0},     {VYN_ALG_BN_LSAMPLING, 5.0},   {VYN_ALG_BN_SELF_IMPORTANCE, 5.0},
    {VYN_ALG_BN_BKSAMPLING, 60.0},  {VYN_ALG_BN_AISSAMPLING, 3.5}, {VYN_ALG_BN_EPISSAMPLING, 6.0},
};

const int kLikelySamples = vyntest::ScaleSize(50000, 5000);

using LikelyParam = std::tuple<SamplerRow, EvidenceCase>;

std::string LikelyName(const ::testing::TestParamInfo<LikelyParam>& info) {
  return std::string(AlgorithmName(std::get<0>(info.param).algorithm)) + "_" + std::get<1>(info.param).name;
}
void PrintTo(const SamplerRow& r, std::ostream* os) { *os << AlgorithmName(r.algorithm); }
void PrintTo(const EvidenceCase& c, std::ostream* os) { *os << c.name; }

class LikelyEvidenceTest : public SamplingTest, public ::testing::WithParamInterface<LikelyParam> {};

TEST_P(LikelyEvidenceTest, BeliefsMatchTheJoinTree) {
  const SamplerRow& row = std::get<0>(GetParam());
  const EvidenceCase& ec = std::get<1>(GetParam());
  VYN_REQUIRE_SHARED_DATA(dir);
  VYN_network net;
  ReadWithEvidence(net, dir + "/vyn/" + ec.network + ".vyn", ec.hard);
  if (HasFatalFailure()) return;
  if (!ec.hard.empty()) {
    double pe = 0.0;
    ASSERT_TRUE(net.CalcProbEvidence(pe, false));
    EXPECT_GE(pe, 0.15);
    EXPECT_LE(pe, 0.8);
  }
  if (ec.softNode != nullptr) {
    int h = net.FindNode(ec.softNode);
    ASSERT_GE(h, 0) << ec.softNode;
    ASSERT_EQ(net.GetNode(h)->Value()->SetSoftEvidence(ec.softWeights), VYN_NO_ERROR) << ec.softNode;
  }
  const std::map<std::string, std::vector<double>> exact = samplingtest::ExactMarginals(net);
  net.numberOfSamples = kLikelySamples;
  ASSERT_EQ(RunSeeded(net, row.algorithm, 31u), VYN_NO_ERROR);
  const double error = MaxError(net, exact);
  std::printf("%s %s: largest error %.4f\n", AlgorithmName(row.algorithm), ec.name, error);
  EXPECT_LE(error, row.spread / std::sqrt(static_cast<double>(kLikelySamples)));
}

INSTANTIATE_TEST_SUITE_P(Shared, LikelyEvidenceTest,
                         ::testing::Combine(::testing::ValuesIn(kLikelySamplers), ::testing::ValuesIn(kLikelyCases)),
                         LikelyName);

// Long networks

const int kRandBased[] = {VYN_ALG_BN_HENRION, VYN_ALG_BN_LSAMPLING, VYN_ALG_BN_SELF_IMPORTANCE,
                          VYN_ALG_BN_BKSAMPLING};

// Each node takes one draw per sample, so N0, N28 and N31 take draws 31 and
// 3 apart, which glibc's rand relates (its outputs are sums of those 3 and
// 31 before): drawn from it directly, Y came out on about five times as
// often as it is. Every F row ignores its parent, so the marginals of N0,
// N28, N31 and Y are those of the same four nodes without the F chain.
TEST_F(SamplingTest, DrawsFarApartInOneSampleAreIndependent) {
  const vyntest::Table rare = {0.1, 0.9};
  const vyntest::Table andTable = {1, 0, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1};
  VYN_network core;
  {
    Builder b(core);
    int n0 = b.Cpt("N0", 2, {}, rare);
    int n28 = b.Cpt("N28", 2, {}, rare);
    int n31 = b.Cpt("N31", 2, {}, rare);
    b.Cpt("Y", 2, {n0, n28, n31}, andTable);
  }
  const vyntest::BruteForce truth = vyntest::Enumerate(core);
  const double want = truth.posterior.at(core.FindNode("Y"))[0];

  VYN_network net;
  Builder b(net);
  std::vector<int> chain = {b.Cpt("N0", 2, {}, rare)};
  for (int i = 1; i < 32; ++i) {
    const bool kept = i == 28 || i == 31;
    const std::string id = (kept ? "N" : "F") + std::to_string(i);
    chain.push_back(b.Cpt(id, 2, {chain.back()}, kept ? vyntest::Table{0.1, 0.9, 0.1, 0.9} : vyntest::Table{0.5, 0.5, 0.5, 0.5}));
  }
  const int y = b.Cpt("Y", 2, {chain[0], chain[28], chain[31]}, andTable);
  net.numberOfSamples = vyntest::ScaleSize(100000, 10000);
  // Five standard errors of the frequency of Y on.
  const double tolerance = 5.0 * std::sqrt(want * (1.0 - want) / net.numberOfSamples);
  for (int algorithm : kRandBased) {
    SCOPED_TRACE(AlgorithmName(algorithm));
    ASSERT_EQ(RunSeeded(net, algorithm, 3u), VYN_NO_ERROR);
    EXPECT_NEAR(samplingtest::BeliefsOf(net, y)[0], want, tolerance);
  }
}

// Self-importance revises its tables every 100 samples. Tables learned from
// the last hundred weighted samples only never settle, and on a network of
// many nodes the weights, products of a ratio per node, spread so wide that
// a few samples decide every belief: with evidence at the end of this chain,
// which every node learns from, it was six times as far off as likelihood
// weighting. The exact marginals come from one pass along the chain each
// way. Both samplers' weights are at most 1 here with mean P(e), so at
// least N P(e) samples count.
TEST_F(SamplingTest, SelfImportanceOnALongChainDoesAsWellAsLikelihoodWeighting) {
  constexpr int kLength = 50;
  constexpr int kObserved = 1;
  VYN_network net;
  Builder b(net);
  std::mt19937 rng(12);
  std::uniform_real_distribution<double> weight(0.0, 1.0);
  auto randomRow = [&]() {
    vyntest::Table row(3);
    double sum = 0.0;
    for (double& x : row) sum += (x = weight(rng) * weight(rng));
    for (double& x : row) x /= sum;
    return row;
  };
  std::vector<vyntest::Table> tables;  // tables[0]: C0's prior; then 3 x 3, parent's outcome slowest
  std::vector<int> chain;
  tables.push_back(randomRow());
  chain.push_back(b.Cpt("C0", 3, {}, tables.back()));
  for (int i = 1; i < kLength; ++i) {
    vyntest::Table table;
    for (int parent = 0; parent < 3; ++parent) {
      vyntest::Table row = randomRow();
      table.insert(table.end(), row.begin(), row.end());
    }
    tables.push_back(table);
    chain.push_back(b.Cpt("C" + std::to_string(i), 3, {chain.back()}, table));
  }
  b.Evidence(chain.back(), kObserved);

  // forward[i][x] = P(Ci = x); backward[i][x] = P(evidence | Ci = x).
  using Vec = std::vector<double>;
  std::vector<Vec> forward(kLength, Vec(3, 0.0)), backward(kLength, Vec(3, 0.0));
  forward[0] = tables[0];
  for (std::size_t i = 1; i < kLength; ++i) {
    for (std::size_t p = 0; p < 3; ++p) {
      for (std::size_t x = 0; x < 3; ++x) forward[i][x] += forward[i - 1][p] * tables[i][3 * p + x];
    }
  }
  backward[kLength - 1][kObserved] = 1.0;
  for (std::size_t i = kLength - 1; i > 0; --i) {
    for (std::size_t p = 0; p < 3; ++p) {
      for (std::size_t x = 0; x < 3; ++x) backward[i - 1][p] += tables[i][3 * p + x] * backward[i][x];
    }
  }
  const double pe = forward[kLength - 1][kObserved];
  std::map<std::string, std::vector<double>> exact;
  for (std::size_t i = 0; i + 1 < kLength; ++i) {
    Vec posterior(3);
    for (std::size_t x = 0; x < 3; ++x) posterior[x] = forward[i][x] * backward[i][x] / pe;
    exact["C" + std::to_string(i)] = posterior;
  }
  exact["C" + std::to_string(kLength - 1)] = {0.0, 1.0, 0.0};

  net.numberOfSamples = kSamples;
  // Five standard errors of an outcome of probability 1/2.
  const double tolerance = 5.0 * 0.5 / std::sqrt(kSamples * pe);
  for (int algorithm : {VYN_ALG_BN_LSAMPLING, VYN_ALG_BN_SELF_IMPORTANCE}) {
    SCOPED_TRACE(AlgorithmName(algorithm));
    ASSERT_EQ(RunSeeded(net, algorithm, 12u), VYN_NO_ERROR);
    EXPECT_LE(MaxError(net, exact), tolerance);
  }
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

// As for the shared networks: about five standard errors of the worst of
// the eight networks, over eight seeds (AIS's over ten).
const AccuracyCase kRandomCases[] = {
    {VYN_ALG_BN_LSAMPLING, 0.015},    {VYN_ALG_BN_SELF_IMPORTANCE, 0.015}, {VYN_ALG_BN_EPISSAMPLING, 0.012},
    {VYN_ALG_BN_HENRION, 0.035},      {VYN_ALG_BN_BKSAMPLING, 0.02},       {VYN_ALG_BN_AISSAMPLING, 0.012},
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
