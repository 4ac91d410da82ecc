// Products below the range of a double: a root with thousands of children
// (a naive Bayes classifier), whose evidence has a probability far below the
// smallest double, through VYN_network::UpdateBeliefs with every exact
// algorithm of the default engine, and CalcProbEvidence, which refuses such
// a probability with a message.
//
//        R (0.3, 0.7)
//     /  |  ...  |
//   C0  C1  ...  C(n-1)
//
// Child i has the table (0.6, 0.4 | 0.4, 0.6) and is observed at i % 2,
// except every (n / 10)-th, whose table (0.5, 0.5 | 0.45242, 0.54758) moves
// the log-likelihood ratio of R by 0.1 when observed at 0. The messages of
// the children, each scaled to a largest entry of 1, multiply to below the
// smallest double at every outcome of R; the belief of R is the closed form
// from the summed log-likelihoods.

#include "foundation/errorstrings.h"
#include "inference/updatescope.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodeval.h"
#include "netbuild.h"
#include "vyntest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace underflow_test {
namespace {

using vyntest::Beliefs;
using vyntest::Builder;
using vyntest::Table;

const double kNudge = 0.5 * std::exp(-0.1);

// The naive Bayes network of the sketch; with `evidence` every child
// observed. logLikelihood receives the log-likelihood of the evidence at
// each outcome of R (0 and 0 without evidence).
struct NaiveBayes {
  VYN_network net;
  int root = -1;
  std::vector<int> children;
  double logLikelihood[2] = {0.0, 0.0};

  NaiveBayes(int n, bool evidence) {
    Builder b(net);
    root = b.Cpt("R", 2, {}, {0.3, 0.7});
    const int every = n / 10;
    for (int i = 0; i < n; ++i) {
      const bool nudge = i % every == 0;
      const Table t = nudge ? Table{0.5, 0.5, kNudge, 1.0 - kNudge} : Table{0.6, 0.4, 0.4, 0.6};
      children.push_back(b.Cpt("C" + std::to_string(i), 2, {root}, t));
      if (!evidence) continue;
      const int e = nudge ? 0 : i % 2;
      for (int r = 0; r < 2; ++r) logLikelihood[r] += std::log(t[static_cast<std::size_t>(2 * r + e)]);
    }
    if (!evidence) return;
    // Evidence entered one by one is checked against the evidence before
    // it; that is not what is tested here.
    VYN_relevanceOff off(net);
    for (int i = 0; i < n; ++i) {
      const int e = i % every == 0 ? 0 : i % 2;
      EXPECT_EQ(net.GetNode(children[static_cast<std::size_t>(i)])->Value()->SetEvidence(e), VYN_NO_ERROR);
    }
  }

  // P(R = 0 | evidence) from the log-likelihoods.
  double RootBelief() const {
    const double l0 = std::log(0.3) + logLikelihood[0];
    const double l1 = std::log(0.7) + logLikelihood[1];
    return 1.0 / (1.0 + std::exp(l1 - l0));
  }
  // The natural logarithm of the probability of the evidence.
  double LogProbability() const {
    const double l0 = std::log(0.3) + logLikelihood[0];
    const double l1 = std::log(0.7) + logLikelihood[1];
    const double top = std::max(l0, l1);
    return top + std::log(std::exp(l0 - top) + std::exp(l1 - top));
  }
};

class UnderflowTest : public vyntest::VynTest {};

struct Algorithm {
  const char* name;
  int id;
};

const Algorithm kAlgorithms[] = {
    {"join tree", VYN_ALG_BN_CLUSTERING},
    {"linear decomposition", VYN_ALG_BN_LINEAR_DECOMP},
    {"recursive decomposition", VYN_ALG_BN_RECURSIVE_DECOMP},
};

// The message CalcProbEvidence logs for a probability of this logarithm.
std::string BelowMessage(double logP) {
  return "The probability of the evidence, about 1e" +
         std::to_string(static_cast<long long>(std::floor(logP / std::log(10.0)))) +
         ", is below the smallest representable number";
}

// The root's belief is the closed form with and without evidence on every
// child; without evidence a child has its prior (0.3 * 0.6 + 0.7 * 0.4).
// The probability of the evidence, far below the smallest double, is
// refused by the join tree method (which then does not fall back to the
// chain rule), with its order of magnitude.
TEST_F(UnderflowTest, RootOfManyObservedChildrenHasItsClosedFormBelief) {
  ExpectMessages();
  for (int n : {vyntest::ScaleSize(10000, 2000), vyntest::ScaleSize(100000, 10000)}) {
    for (bool evidence : {false, true}) {
      // The larger size with evidence only, where the products are smallest.
      if (n > 20000 && !evidence) continue;
      NaiveBayes nb(n, evidence);
      ASSERT_LT(nb.LogProbability(), evidence ? -700.0 : 1.0);
      for (const Algorithm& a : kAlgorithms) {
        SCOPED_TRACE(std::string(a.name) + ", " + std::to_string(n) + (evidence ? " observed" : "") + " children");
        nb.net.SetDefaultBNAlgorithm(a.id);
        nb.net.InvalidateAllBeliefs();
        ASSERT_EQ(nb.net.UpdateBeliefs(), VYN_NO_ERROR) << ErrorH.GetLastErrorMessage();
        ASSERT_TRUE(nb.net.GetNode(nb.root)->Value()->IsValueValid());
        const std::vector<double> got = Beliefs(nb.net, nb.root);
        EXPECT_NEAR(got[0], evidence ? nb.RootBelief() : 0.3, 1e-9);
        EXPECT_NEAR(got[1], evidence ? 1.0 - nb.RootBelief() : 0.7, 1e-9);
        if (!evidence) {
          EXPECT_NEAR(Beliefs(nb.net, nb.children[1])[0], 0.3 * 0.6 + 0.7 * 0.4, 1e-9);
        }
      }
      if (!evidence) continue;
      for (bool joinTreeOnly : {false, true}) {
        SCOPED_TRACE(std::string(joinTreeOnly ? "join tree method, " : "CalcProbEvidence, ") + std::to_string(n));
        ErrorH.Flush();
        double p = 0.5;
        EXPECT_FALSE(joinTreeOnly ? nb.net.CalcProbEvidence_JoinTree(p) : nb.net.CalcProbEvidence(p, false));
        EXPECT_EQ(p, -1.0);
        EXPECT_EQ(vyntest::TakeLoggedMessages(), std::vector<std::string>{BelowMessage(nb.LogProbability())});
      }
    }
  }
}

// The chain rule multiplies one belief per observed node: 1,200 children
// take it below the smallest double too. 300 children (about 1e-91) are
// answered by both methods.
TEST_F(UnderflowTest, ChainRuleRefusesTheSameAndSmallProbabilitiesAreAnswered) {
  ExpectMessages();
  NaiveBayes below(1200, true);
  ASSERT_LT(below.LogProbability(), -709.0);
  double p = 0.5;
  EXPECT_FALSE(below.net.CalcProbEvidence(p, true));
  EXPECT_EQ(p, -1.0);
  EXPECT_EQ(vyntest::TakeLoggedMessages(), std::vector<std::string>{BelowMessage(below.LogProbability())});

  NaiveBayes fits(300, true);
  for (bool chainRule : {false, true}) {
    double q = -5.0;
    EXPECT_TRUE(fits.net.CalcProbEvidence(q, chainRule)) << "chain rule " << chainRule;
    EXPECT_NEAR(std::log(q), fits.LogProbability(), 1e-9) << "chain rule " << chainRule;
  }
  EXPECT_EQ(vyntest::TakeLoggedMessages(), std::vector<std::string>{});
}

}  // namespace
}  // namespace underflow_test
