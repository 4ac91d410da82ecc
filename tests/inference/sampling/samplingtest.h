// Helpers of the sampling tests: the fixture, seeded runs of an algorithm
// and comparisons of beliefs.
#ifndef VYN_TESTS_INFERENCE_SAMPLING_SAMPLINGTEST_H
#define VYN_TESTS_INFERENCE_SAMPLING_SAMPLINGTEST_H

#include "equations/valcontinuous.h"
#include "foundation/dmatrix.h"
#include "foundation/errorstrings.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodeval.h"
#include "bruteforce.h"
#include "samplingseed.h"
#include "vyntest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace samplingtest {

// The error log must stay empty (unless the test expects messages), and no
// fixed seed outlives a test.
class SamplingTest : public vyntest::VynTest {
 protected:
  void TearDown() override {
    VYN_ClearSamplingTestSeed();
    vyntest::VynTest::TearDown();
  }
};

inline VYN_nodeValue* Value(VYN_network& net, int h) { return net.GetNode(h)->Value(); }

// The node's belief vector as written by the last update.
inline std::vector<double> BeliefsOf(VYN_network& net, int h) {
  VYN_Dmatrix* m = nullptr;
  EXPECT_EQ(Value(net, h)->GetValue(&m), VYN_NO_ERROR);
  const VYN_doubleArray& items = m->GetItems();
  return std::vector<double>(&items.Subscript(0), &items.Subscript(0) + items.GetSize());
}

// A seeded random network (vyntest::MakeRandom) with evidence on its last
// node, at the outcome of a forward sample.
inline vyntest::RandomNet RandomWithEvidence(VYN_network& net, std::mt19937& rng) {
  vyntest::RandomNet r = vyntest::MakeRandom(net, rng);
  std::vector<int> sample = vyntest::Sample(net, r.handles, rng);
  EXPECT_EQ(Value(net, r.handles.back())->SetEvidence(sample.back()), VYN_NO_ERROR);
  return r;
}

// The algorithm's readable name for test names and messages.
inline const char* AlgorithmName(int id) {
  switch (id) {
    case VYN_ALG_BN_CLUSTERING:
      return "JoinTree";
    case VYN_ALG_BN_HENRION:
      return "Logic";
    case VYN_ALG_BN_LSAMPLING:
      return "Likelihood";
    case VYN_ALG_BN_SELF_IMPORTANCE:
      return "SelfImportance";
    case VYN_ALG_BN_LSAMPLING_ALIAS:
      return "LikelihoodAlias";
    case VYN_ALG_BN_BKSAMPLING:
      return "Backward";
    case VYN_ALG_BN_AISSAMPLING:
      return "AIS";
    case VYN_ALG_BN_EPISSAMPLING:
      return "EPIS";
    case VYN_ALG_BN_LBP:
      return "Loopy";
    default:
      return "Other";
  }
}

// Every unobserved belief invalidated, then one update with the algorithm:
// rand seeded with srand(seed), the importance samplers' generator with the
// same seed.
inline int RunSeeded(VYN_network& net, int algorithm, unsigned seed) {
  net.SetDefaultBNAlgorithm(algorithm);
  net.InvalidateAllBeliefs();
  std::srand(seed);
  VYN_SetSamplingTestSeed(static_cast<int>(seed));
  int res = net.UpdateBeliefs();
  VYN_ClearSamplingTestSeed();
  return res;
}

// The largest absolute difference over every outcome of every unobserved
// node between its beliefs and `want` (identifier -> marginal); every node
// must be valid, and observed nodes must show 1 at their evidence.
inline double MaxError(VYN_network& net, const std::map<std::string, std::vector<double>>& want) {
  double worst = 0.0;
  for (const auto& m : want) {
    int h = net.FindNode(m.first.c_str());
    EXPECT_GE(h, 0) << m.first;
    if (h < 0) return 1.0;
    EXPECT_TRUE(Value(net, h)->IsValueValid()) << m.first;
    std::vector<double> got = BeliefsOf(net, h);
    EXPECT_EQ(got.size(), m.second.size()) << m.first;
    if (got.size() != m.second.size()) return 1.0;
    if (Value(net, h)->IsObserved()) {
      int e = Value(net, h)->GetEvidence();
      for (std::size_t s = 0; s < got.size(); ++s) {
        EXPECT_EQ(got[s], static_cast<int>(s) == e ? 1.0 : 0.0) << m.first;
      }
      continue;
    }
    for (std::size_t s = 0; s < got.size(); ++s) worst = std::max(worst, std::fabs(got[s] - m.second[s]));
  }
  return worst;
}

// The marginals of every node as the default join tree computes them.
inline std::map<std::string, std::vector<double>> ExactMarginals(VYN_network& net) {
  std::map<std::string, std::vector<double>> out;
  net.SetDefaultBNAlgorithm(VYN_ALG_BN_CLUSTERING);
  net.InvalidateAllBeliefs();
  EXPECT_EQ(net.UpdateBeliefs(), VYN_NO_ERROR);
  for (int h = net.GetFirstNode(); h >= 0; h = net.GetNextNode(h)) out[net.GetNode(h)->GetId()] = BeliefsOf(net, h);
  return out;
}

// The weighted samples a hybrid update left in a continuous node's value.
inline const std::vector<std::pair<double, double>>& SamplesOf(VYN_network& net, int h) {
  static const std::vector<std::pair<double, double>> none;
  const auto* v = dynamic_cast<const VYN_valcontinuous*>(Value(net, h));
  EXPECT_NE(v, nullptr) << net.GetNode(h)->GetId();
  return v != nullptr ? v->GetSamples() : none;
}

// Weighted mean and variance of a continuous node's samples.
struct Moments {
  double mean = 0.0;
  double variance = 0.0;
};

inline Moments MomentsOf(VYN_network& net, int h) {
  double total = 0.0;
  double first = 0.0;
  double second = 0.0;
  for (const auto& s : SamplesOf(net, h)) {
    total += s.second;
    first += s.second * s.first;
    second += s.second * s.first * s.first;
  }
  EXPECT_GT(total, 0.0) << net.GetNode(h)->GetId();
  Moments m;
  m.mean = first / total;
  m.variance = second / total - m.mean * m.mean;
  return m;
}

// The test name of a case that carries its own name.
template <class Case>
std::string CaseNameOf(const ::testing::TestParamInfo<Case>& param) {
  return param.param.name;
}

// An observation of a shared network by identifiers: the node and the index
// of its outcome.
struct Observation {
  const char* node;
  int outcome;
};

// Reads the shared model file at `path` and enters each observation as
// hard evidence; fails the test where either cannot be done.
inline void ReadWithEvidence(VYN_network& net, const std::string& path, const std::vector<Observation>& hard) {
  ASSERT_EQ(net.ReadFile(path.c_str(), VYN_FORMAT_BY_EXTENSION, nullptr), VYN_NO_ERROR) << path;
  for (const Observation& o : hard) {
    const int h = net.FindNode(o.node);
    ASSERT_GE(h, 0) << o.node;
    ASSERT_EQ(net.GetNode(h)->Value()->SetEvidence(o.outcome), VYN_NO_ERROR) << o.node;
  }
}

inline double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace samplingtest

#endif  // VYN_TESTS_INFERENCE_SAMPLING_SAMPLINGTEST_H
