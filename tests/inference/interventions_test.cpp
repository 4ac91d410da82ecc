// Controlled values (interventions) beside evidence, through the network's
// public entries: a controlled node is a root set to its value, so evidence
// on its ancestors is possible whatever its table says under them, every
// belief update answers it (the exact ones as enumeration of the network
// with the node's table replaced by its value), under every setting of
// relevance and functional determination; the probability of the evidence
// is that of the other evidence with the controlled nodes set (1 with
// controls alone), by all three methods.
//
// Hand-drawn graph (arcs point down):
//
//   P (0.3, 0.7)     X and C copies of their parent; X controlled at 1.
//   |                D (0.9, 0.1 | 0.2, 0.8) in the cases with a child
//   X                under C.
//   |
//   C
//   |
//   D
//
// Random networks: 2 to 9 nodes (bruteforce.h), one or two controlled,
// evidence at the outcomes of a forward sample of the network with the
// controls in place, or at random outcomes with relevance off.

#include "definitions/valbeliefvector.h"
#include "foundation/errorstrings.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodedef.h"
#include "network/nodeval.h"
#include "bruteforce.h"
#include "netbuild.h"
#include "sampling/samplingtest.h"
#include "vyntest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <ostream>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace interventions_test {
namespace {

using vyntest::Builder;
using vyntest::PartsTruth;
using vyntest::Table;

struct Algorithm {
  const char* name;
  int id;
  bool exact;
};

const Algorithm kAlgorithms[] = {
    {"JoinTree", VYN_ALG_BN_CLUSTERING, true},
    {"Logic", VYN_ALG_BN_HENRION, false},
    {"Polytree", VYN_ALG_BN_PEARL, true},
    {"Likelihood", VYN_ALG_BN_LSAMPLING, false},
    {"SelfImportance", VYN_ALG_BN_SELF_IMPORTANCE, false},
    {"Backward", VYN_ALG_BN_BKSAMPLING, false},
    {"AIS", VYN_ALG_BN_AISSAMPLING, false},
    {"EPIS", VYN_ALG_BN_EPISSAMPLING, false},
    {"Loopy", VYN_ALG_BN_LBP, false},
    {"LauritzenSpiegelhalter", VYN_ALG_BN_NEW_CLUSTERING, true},
    {"LinearDecomposition", VYN_ALG_BN_LINEAR_DECOMP, true},
    {"RecursiveDecomposition", VYN_ALG_BN_RECURSIVE_DECOMP, true},
};

// The settings of relevance and functional determination.
struct Flags {
  const char* name;
  int flags;
};

const Flags kFlags[] = {
    {"Default", VYN_NET_RELEVANCE | VYN_NET_FUNCTION_DETERMINE},
    {"RelevanceOnly", VYN_NET_RELEVANCE},
    {"DetermineOnly", VYN_NET_FUNCTION_DETERMINE},
    {"Neither", 0},
};

const Table kCopy = {1, 0, 0, 1};

VYN_beliefVector& Beliefs(VYN_network& net, int h) {
  return dynamic_cast<VYN_beliefVector&>(*net.GetNode(h)->Value());
}

struct Chain {
  int p = -1, x = -1, c = -1, d = -1;
};

Chain MakeChain(VYN_network& net, bool child) {
  Builder b(net);
  Chain n;
  n.p = b.Cpt("P", 2, {}, {0.3, 0.7});
  n.x = b.Cpt("X", 2, {n.p}, kCopy);
  n.c = b.Cpt("C", 2, {n.x}, kCopy);
  if (child) n.d = b.Cpt("D", 2, {n.c}, {0.9, 0.1, 0.2, 0.8});
  return n;
}

class ChainTest : public samplingtest::SamplingTest,
                  public ::testing::WithParamInterface<std::tuple<Algorithm, Flags, bool>> {};

// Evidence on the parent of the controlled node is taken, and the update
// answers X's value below it, whatever P holds: C = 1, D as its column
// under C = 1 says.
TEST_P(ChainTest, EvidenceAboveTheControlIsAnswered) {
  const Algorithm& a = std::get<0>(GetParam());
  const bool child = std::get<2>(GetParam());
  VYN_network net;
  net.SetNetworkFlags(std::get<1>(GetParam()).flags);
  const Chain n = MakeChain(net, child);
  ASSERT_EQ(Beliefs(net, n.x).ControlValue(1), VYN_NO_ERROR);
  ASSERT_EQ(net.GetNode(n.p)->Value()->SetEvidence(0), VYN_NO_ERROR);
  ASSERT_EQ(samplingtest::RunSeeded(net, a.id, 29u), VYN_NO_ERROR) << ErrorH.GetLastErrorMessage();
  for (int h : {n.p, n.x, n.c}) ASSERT_TRUE(net.GetNode(h)->Value()->IsValueValid()) << net.GetNode(h)->GetId();
  EXPECT_EQ(vyntest::Beliefs(net, n.p), (std::vector<double>{1, 0}));
  EXPECT_EQ(vyntest::Beliefs(net, n.x), (std::vector<double>{0, 1}));
  const std::vector<double> c = vyntest::Beliefs(net, n.c);
  EXPECT_NEAR(c[0], 0.0, 1e-12);
  EXPECT_NEAR(c[1], 1.0, 1e-12);
  if (!child) return;
  ASSERT_TRUE(net.GetNode(n.d)->Value()->IsValueValid());
  const std::vector<double> d = vyntest::Beliefs(net, n.d);
  EXPECT_NEAR(d[0], 0.2, a.exact ? 1e-12 : 0.03);
}

std::string ChainName(const ::testing::TestParamInfo<std::tuple<Algorithm, Flags, bool>>& info) {
  return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name +
         (std::get<2>(info.param) ? "_WithChild" : "");
}

INSTANTIATE_TEST_SUITE_P(Algorithms, ChainTest,
                         ::testing::Combine(::testing::ValuesIn(kAlgorithms), ::testing::ValuesIn(kFlags),
                                            ::testing::Bool()),
                         ChainName);

// The probability of the evidence by each method, on the chain with a child.
struct Method {
  const char* name;
  bool (*run)(VYN_network&, double&);
};

const Method kMethods[] = {
    {"Default", [](VYN_network& net, double& p) { return net.CalcProbEvidence(p, false); }},
    {"DefaultByChainRule", [](VYN_network& net, double& p) { return net.CalcProbEvidence(p, true); }},
    {"JoinTree", [](VYN_network& net, double& p) { return net.CalcProbEvidence_JoinTree(p); }},
    {"ChainRule", [](VYN_network& net, double& p) { return net.CalcProbEvidence_ChainRule(p); }},
};

// Evidence beside X controlled at 1: on P, on D, on both, or none.
struct EvidenceCase {
  const char* name;
  std::map<char, int> observed;  // 'P' or 'D' -> outcome
  double p;
};

const EvidenceCase kEvidence[] = {
    {"ControlAlone", {}, 1.0},
    {"ParentOfTheControl", {{'P', 0}}, 0.3},
    {"BelowTheControl", {{'D', 0}}, 0.2},
    {"AboveAndBelow", {{'P', 0}, {'D', 1}}, 0.3 * 0.8},
};

class ProbabilityTest : public vyntest::VynTest,
                        public ::testing::WithParamInterface<std::tuple<Method, EvidenceCase, Flags>> {};

TEST_P(ProbabilityTest, IsThatOfTheOtherEvidenceWithTheControlSet) {
  const Method& m = std::get<0>(GetParam());
  const EvidenceCase& e = std::get<1>(GetParam());
  VYN_network net;
  net.SetNetworkFlags(std::get<2>(GetParam()).flags);
  const Chain n = MakeChain(net, true);
  ASSERT_EQ(Beliefs(net, n.x).ControlValue(1), VYN_NO_ERROR);
  for (const auto& o : e.observed) {
    ASSERT_EQ(net.GetNode(o.first == 'P' ? n.p : n.d)->Value()->SetEvidence(o.second), VYN_NO_ERROR);
  }
  double p = -5.0;
  ASSERT_TRUE(m.run(net, p)) << ErrorH.GetLastErrorMessage();
  EXPECT_NEAR(p, e.p, 1e-12);
  EXPECT_NEAR(p, vyntest::Enumerate(net).pe, 1e-12);
  // The control is still in place.
  EXPECT_EQ(net.GetNode(n.x)->Value()->GetValueFlags() & (VYN_VALUE_EVIDENCE | VYN_VALUE_CONTROLLED),
            VYN_VALUE_EVIDENCE | VYN_VALUE_CONTROLLED);
}

std::string ProbabilityName(const ::testing::TestParamInfo<std::tuple<Method, EvidenceCase, Flags>>& info) {
  return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name + "_" +
         std::get<2>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(Methods, ProbabilityTest,
                         ::testing::Combine(::testing::ValuesIn(kMethods), ::testing::ValuesIn(kEvidence),
                                            ::testing::ValuesIn(kFlags)),
                         ProbabilityName);

// Random networks

// Controls one or two nodes of the random network at random outcomes (the
// later ones first, so that no control has an observed descendant).
void ControlSome(VYN_network& net, const vyntest::RandomNet& r, std::mt19937& rng) {
  std::uniform_int_distribution<int> pick(0, static_cast<int>(r.handles.size()) - 1), few(1, 2);
  for (int k = few(rng); k > 0; --k) {
    const int h = r.handles[static_cast<std::size_t>(pick(rng))];
    const int outcome = std::uniform_int_distribution<int>(0, vyntest::Outcomes(net, h) - 1)(rng);
    if (net.GetNode(h)->Value()->IsObserved()) continue;
    ASSERT_EQ(Beliefs(net, h).ControlValue(outcome), VYN_NO_ERROR) << ErrorH.GetLastErrorMessage();
  }
}

// A forward sample of the network with the controlled nodes at their
// values.
std::vector<int> SampleIntervened(VYN_network& net, const vyntest::RandomNet& r, std::mt19937& rng) {
  std::vector<int> sample = vyntest::Sample(net, r.handles, rng);
  // Sample draws every node from its table: the draw is redone below each
  // control with the control's value in place, by rejection.
  for (int tries = 0; tries < 200; ++tries) {
    bool agrees = true;
    for (std::size_t i = 0; i < r.handles.size(); ++i) {
      const VYN_nodeValue* v = net.GetNode(r.handles[i])->Value();
      if ((v->GetValueFlags() & VYN_VALUE_CONTROLLED) != 0 && sample[i] != v->GetEvidence()) agrees = false;
    }
    if (agrees) return sample;
    sample = vyntest::Sample(net, r.handles, rng);
  }
  return {};
}

class RandomTest : public samplingtest::SamplingTest,
                   public ::testing::WithParamInterface<std::tuple<Algorithm, Flags>> {};

// Every part of positive probability (parts cut at the controls) is answered
// as enumeration gives it; where some part has probability 0 the update
// refuses; with proper tables the probability of the evidence is the
// product of the parts'.
TEST_P(RandomTest, ExactAlgorithmsAnswerAsEnumeration) {
  const Algorithm& a = std::get<0>(GetParam());
  const int flags = std::get<1>(GetParam()).flags;
  ExpectMessages();
  const bool polytree = a.id == VYN_ALG_BN_PEARL;
  std::mt19937 rng(9173);
  int answered = 0;
  for (int trial = 0; trial < 120; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    VYN_network net;
    net.SetNetworkFlags(flags);
    const vyntest::RandomNet r = vyntest::MakeRandom(net, rng, 9, polytree);
    vyntest::SkewColumns(net, r, rng, trial % 2 == 0 ? vyntest::Weights::kProper : vyntest::Weights::kZeroColumns);
    net.SetDefaultBNAlgorithm(a.id);
    ControlSome(net, r, rng);
    if (trial % 3 == 0 && net.UpdateBeliefs() != VYN_NO_ERROR) ErrorH.Flush();
    const std::vector<int> sample = SampleIntervened(net, r, rng);
    if (!sample.empty()) vyntest::ObserveSampled(net, r.handles, sample, rng, std::uniform_int_distribution<int>(1, 3)(rng));
    ErrorH.Flush();

    const PartsTruth truth = vyntest::EnumerateParts(net);
    bool possible = true;
    double pe = 1.0;
    for (double x : truth.pe) {
      possible = possible && x > 0.0;
      pe *= x;
    }
    const int status = net.UpdateBeliefs();
    ErrorH.Flush();
    EXPECT_EQ(status, possible ? VYN_NO_ERROR : VYN_OUT_OF_RANGE);
    for (int h = net.GetFirstNode(); h >= 0; h = net.GetNextNode(h)) {
      VYN_nodeValue* v = net.GetNode(h)->Value();
      if (v->IsObserved() || truth.pe[static_cast<std::size_t>(truth.partOf.at(h))] == 0.0) continue;
      SCOPED_TRACE(std::string("node ") + net.GetNode(h)->GetId());
      ASSERT_TRUE(v->IsValueValid());
      const std::vector<double> got = vyntest::Beliefs(net, h);
      const std::vector<double>& want = truth.posterior.at(h);
      ASSERT_EQ(got.size(), want.size());
      for (std::size_t s = 0; s < got.size(); ++s) EXPECT_NEAR(got[s], want[s], 1e-9) << s;
    }
    answered += possible ? 1 : 0;
    // With columns of zeros the probability of the evidence is over the
    // network's own weight, which the parts do not give.
    if (trial % 2 != 0) continue;
    for (const Method& m : kMethods) {
      double p = -5.0;
      EXPECT_TRUE(m.run(net, p)) << m.name << ": " << ErrorH.GetLastErrorMessage();
      EXPECT_NEAR(p, pe, 1e-9 * std::max(pe, 1e-300)) << m.name;
      ErrorH.Flush();
    }
  }
  EXPECT_GT(answered, 60);
}

std::string RandomName(const ::testing::TestParamInfo<std::tuple<Algorithm, Flags>>& info) {
  return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
}

const Algorithm kExact[] = {
    {"JoinTree", VYN_ALG_BN_CLUSTERING, true},
    {"Polytree", VYN_ALG_BN_PEARL, true},
    {"LauritzenSpiegelhalter", VYN_ALG_BN_NEW_CLUSTERING, true},
    {"LinearDecomposition", VYN_ALG_BN_LINEAR_DECOMP, true},
    {"RecursiveDecomposition", VYN_ALG_BN_RECURSIVE_DECOMP, true},
};

INSTANTIATE_TEST_SUITE_P(Algorithms, RandomTest,
                         ::testing::Combine(::testing::ValuesIn(kExact), ::testing::ValuesIn(kFlags)), RandomName);

}  // namespace
}  // namespace interventions_test
