// A naive Bayes classifier, a root with 10,000 or 100,000 children (fewer
// under the sanitizers, still past the 1,074 at which a plain product of the
// children's messages underflows), updated by every exact algorithm and by
// loopy propagation as a user updates it: without evidence, then with
// evidence on every child, then on all children but a few, the evidence
// entered with relevance on; the root and every child against the closed
// form of naivebayes.h to 1e-9. The stars: two outcomes everywhere, more
// outcomes at root and children, and rows that do not sum to 1. Also
// evidence that favours by 9^10000 the root outcome its prior rules out, a
// child of zeros only (the network weighs 0, which no product's underflow
// may hide), and the probability of the evidence, far below the smallest
// double, which both methods refuse with its order of magnitude.
//
// On a naive Bayes network loopy propagation is exact from its third pass
// on (the evidence reaches the root in the second, the root's belief its
// children in the third); it runs its default five.
//
//             R
//          /  |  \    n children, each with R its only parent
//        C0  C1 ... C(n-1)

#include "foundation/errorstrings.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodedef.h"
#include "network/nodeval.h"
#include "naivebayes.h"
#include "netbuild.h"
#include "vyntest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace naivebayes_test {
namespace {

using vyntest::Observed;
using vyntest::operator<<;

struct Algorithm {
  const char* name;
  int id;
  // The largest star on which the case of all children but a few observed
  // runs (every algorithm now runs it on every star).
  int allButSomeUpTo;
  bool exact;
};

const Algorithm kAlgorithms[] = {
    {"JoinTree", VYN_ALG_BN_CLUSTERING, INT_MAX, true},
    {"Polytree", VYN_ALG_BN_PEARL, INT_MAX, true},
    {"Loopy", VYN_ALG_BN_LBP, INT_MAX, false},
    {"LauritzenSpiegelhalter", VYN_ALG_BN_NEW_CLUSTERING, INT_MAX, true},
    {"LinearDecomposition", VYN_ALG_BN_LINEAR_DECOMP, INT_MAX, true},
    {"RecursiveDecomposition", VYN_ALG_BN_RECURSIVE_DECOMP, INT_MAX, true},
};

struct Star {
  const char* name;
  int children;       // in the normal build
  int smallChildren;  // under the sanitizers
  int rootOutcomes;
  int childOutcomes;
  bool improper;  // rows that do not sum to 1 (naivebayes.h)

  int Size() const { return vyntest::ScaleSize(children, smallChildren); }
};

const Star kStars[] = {
    {"TenThousandTwoOutcomes", 10000, 2000, 2, 2, false},
    {"TenThousandThreeRootFourChildOutcomes", 10000, 2000, 3, 4, false},
    {"TenThousandImproperRows", 10000, 2000, 2, 2, true},
    {"HundredThousandTwoOutcomes", 100000, 5000, 2, 2, false},
};

const char* const kObserved[] = {"no evidence", "evidence on every child", "evidence on all children but a few"};

struct BuiltStar {
  VYN_network net;
  vyntest::NaiveBayes nb;
};

// Each star is built once per run of the program and shared by the tests of
// a suite: building 100,000 nodes costs more than most updates. A test
// clears the evidence and invalidates the beliefs before it uses a star.
class SharedStars {
 protected:
  static BuiltStar& StarFor(const Star& s) {
    std::unique_ptr<BuiltStar>& built = Stars()[s.name];
    if (!built) {
      built = std::make_unique<BuiltStar>();
      built->nb = vyntest::MakeNaiveBayes(built->net, s.Size(), s.rootOutcomes, s.childOutcomes, 2718, s.improper);
    }
    EXPECT_EQ(built->net.ClearAllEvidence(), VYN_NO_ERROR);
    built->nb.evidence.assign(built->nb.children.size(), -1);
    built->net.InvalidateAllBeliefs();
    return *built;
  }
  static void FreeStars() { Stars().clear(); }

 private:
  static std::map<std::string, std::unique_ptr<BuiltStar>>& Stars() {
    static std::map<std::string, std::unique_ptr<BuiltStar>> stars;
    return stars;
  }
};

class NaiveBayesTest : public vyntest::VynTest,
                       public SharedStars,
                       public ::testing::WithParamInterface<std::tuple<Algorithm, Star>> {
 protected:
  static void TearDownTestSuite() { FreeStars(); }
};

// Each update after the first follows a change of all evidence, so it also
// shows that the evidence entered invalidated what it changed.
TEST_P(NaiveBayesTest, RootAndChildrenHaveTheirClosedFormBeliefs) {
  const Algorithm& algorithm = std::get<0>(GetParam());
  const Star& s = std::get<1>(GetParam());
  BuiltStar& star = StarFor(s);
  star.net.SetDefaultBNAlgorithm(algorithm.id);
  for (Observed observed : {Observed::kNone, Observed::kAll, Observed::kAllButSome}) {
    if (observed == Observed::kAllButSome && s.Size() > algorithm.allButSomeUpTo) continue;
    SCOPED_TRACE(kObserved[static_cast<int>(observed)]);
    vyntest::ObserveNaiveBayes(star.net, star.nb, observed, 31415);
    // The case has power: the root is not at 0 or 1, and the evidence (or
    // without it the rows' sums) moves it from its prior.
    const vyntest::Table root = vyntest::NaiveBayesRoot(star.nb);
    for (double p : root) ASSERT_GT(p, 1e-4);
    double moved = 0.0;
    for (std::size_t r = 0; r < root.size(); ++r) moved = std::max(moved, std::fabs(root[r] - star.nb.prior[r]));
    if (observed != Observed::kNone || s.improper) {
      ASSERT_GT(moved, 1e-3);
    }
    ASSERT_EQ(star.net.UpdateBeliefs(), VYN_NO_ERROR) << ErrorH.GetLastErrorMessage();
    vyntest::ExpectNaiveBayesBeliefs(star.net, star.nb, 1e-9);
    if (HasFatalFailure()) return;
  }
}

std::string CaseName(const ::testing::TestParamInfo<std::tuple<Algorithm, Star>>& info) {
  return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
}

std::string StarName(const ::testing::TestParamInfo<Star>& info) { return info.param.name; }

std::string AlgorithmName(const ::testing::TestParamInfo<Algorithm>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Stars, NaiveBayesTest,
                         ::testing::Combine(::testing::ValuesIn(kAlgorithms), ::testing::ValuesIn(kStars)), CaseName);

// The probability of the evidence on every child is far below the smallest
// double: both methods refuse it with its order of magnitude (the join tree
// method does not fall back to the chain rule then). Rows that do not sum
// to 1 divide it by the network's weight.
class NaiveBayesProbEvidenceTest : public vyntest::VynTest,
                                   public SharedStars,
                                   public ::testing::WithParamInterface<Star> {
 protected:
  static void TearDownTestSuite() { FreeStars(); }
};

// The message CalcProbEvidence logs for a probability of this logarithm.
std::string BelowMessage(double logP) {
  return "The probability of the evidence, about 1e" +
         std::to_string(static_cast<long long>(std::floor(logP / std::log(10.0)))) +
         ", is below the smallest representable number";
}

TEST_P(NaiveBayesProbEvidenceTest, BelowTheSmallestDoubleIsRefusedWithItsMagnitude) {
  ExpectMessages();
  BuiltStar& star = StarFor(GetParam());
  vyntest::ObserveNaiveBayes(star.net, star.nb, Observed::kAll, 31415);
  const double logP = vyntest::NaiveBayesLogEvidence(star.nb);
  ASSERT_LT(logP, -1000.0);
  for (bool joinTreeOnly : {false, true}) {
    SCOPED_TRACE(joinTreeOnly ? "join tree method" : "CalcProbEvidence");
    double p = 0.5;
    EXPECT_FALSE(joinTreeOnly ? star.net.CalcProbEvidence_JoinTree(p) : star.net.CalcProbEvidence(p, false));
    EXPECT_EQ(p, -1.0);
    EXPECT_EQ(vyntest::TakeLoggedMessages(), std::vector<std::string>{BelowMessage(logP)});
  }
}

INSTANTIATE_TEST_SUITE_P(Stars, NaiveBayesProbEvidenceTest, ::testing::Values(kStars[0], kStars[2]), StarName);

// The chain rule multiplies one belief per observed node: 120 children,
// each observed in an outcome of probability 0.001 or 0.002, take it below
// the smallest double too. 60 children observed in outcomes of probability
// 0.02 or 0.03 (about 1e-91) are answered by both methods.
class NaiveBayesChainRuleTest : public vyntest::VynTest {};

TEST_F(NaiveBayesChainRuleTest, RefusesTheSameAndSmallProbabilitiesAreAnswered) {
  ExpectMessages();
  auto observedStar = [](VYN_network& net, int n, double p0, double p1) {
    vyntest::NaiveBayes nb =
        vyntest::BuildNaiveBayes(net, n, {0.3, 0.7}, 2, [&](int) { return vyntest::Table{p0, 1 - p0, p1, 1 - p1}; });
    vyntest::ObserveNaiveBayes(net, nb, [](int) { return 0; });
    return nb;
  };
  VYN_network below;
  const double logBelow = vyntest::NaiveBayesLogEvidence(observedStar(below, 120, 0.001, 0.002));
  ASSERT_LT(logBelow, -709.0);
  double p = 0.5;
  EXPECT_FALSE(below.CalcProbEvidence(p, true));
  EXPECT_EQ(p, -1.0);
  EXPECT_EQ(vyntest::TakeLoggedMessages(), std::vector<std::string>{BelowMessage(logBelow)});

  VYN_network fits;
  const double logFits = vyntest::NaiveBayesLogEvidence(observedStar(fits, 60, 0.02, 0.03));
  ASSERT_LT(logFits, -200.0);
  for (bool chainRule : {false, true}) {
    double q = -5.0;
    EXPECT_TRUE(fits.CalcProbEvidence(q, chainRule)) << "chain rule " << chainRule;
    EXPECT_NEAR(std::log(q), logFits, 1e-9) << "chain rule " << chainRule;
  }
  EXPECT_EQ(vyntest::TakeLoggedMessages(), std::vector<std::string>{});
}

class NaiveBayesAlgorithmTest : public vyntest::VynTest, public ::testing::WithParamInterface<Algorithm> {};

// Evidence against the prior: possible, so the root keeps the outcome the
// prior allows, exactly.
TEST_P(NaiveBayesAlgorithmTest, EvidenceAgainstThePriorLeavesTheOutcomeThePriorAllows) {
  VYN_network net;
  const vyntest::NaiveBayes nb = vyntest::MakeLopsidedNaiveBayes(net, vyntest::ScaleSize(10000, 2000));
  net.SetDefaultBNAlgorithm(GetParam().id);
  ASSERT_EQ(net.UpdateBeliefs(), VYN_NO_ERROR) << ErrorH.GetLastErrorMessage();
  vyntest::ExpectNaiveBayesBeliefs(net, nb, 0.0);
}

// The same evidence below a copy X of a root P of prior (0, 1): X's
// message to P favours P's ruled-out outcome by 9^n, a ratio no double
// holds, yet P and X keep the outcome the prior allows, exactly.
//
//        P
//        |      X = P
//        X
//      / | .
//    C0 ... C(n-1)   each observed in outcome 0
TEST_P(NaiveBayesAlgorithmTest, EvidenceAgainstACopyOfThePriorLeavesTheOutcomeThePriorAllows) {
  VYN_network net;
  const int n = vyntest::ScaleSize(10000, 2000);
  net.readingFlags = VYN_SUPPRESS_ID_IN_USE | VYN_SUPPRESS_ACYCLIC;
  ASSERT_EQ(net.ReCreate(n + 2, n + 2), VYN_NO_ERROR);
  vyntest::Builder b(net);
  const int p = b.Cpt("P", 2, {}, {0.0, 1.0});
  const int x = b.Cpt("X", 2, {p}, {1.0, 0.0, 0.0, 1.0});
  std::vector<int> children;
  for (int i = 0; i < n; ++i) children.push_back(b.Cpt("C" + std::to_string(i), 2, {x}, {0.9, 0.1, 0.1, 0.9}));
  net.readingFlags = 0;
  for (int c : children) ASSERT_EQ(net.GetNode(c)->Value()->SetEvidence(0), VYN_NO_ERROR);
  net.SetDefaultBNAlgorithm(GetParam().id);
  ASSERT_EQ(net.UpdateBeliefs(), VYN_NO_ERROR) << ErrorH.GetLastErrorMessage();
  for (int h : {p, x}) {
    ASSERT_TRUE(net.GetNode(h)->Value()->IsValueValid()) << net.GetNode(h)->GetId();
    EXPECT_EQ(vyntest::Beliefs(net, h), (std::vector<double>{0.0, 1.0})) << net.GetNode(h)->GetId();
  }
}

// A child of zeros only, unobserved, beside thousands of observed children
// whose product underflows anyway: the network weighs 0 and the update is
// refused by every algorithm, loopy propagation included, naming the table
// of zeros and the root, the first node whose beliefs cannot be computed.
TEST_P(NaiveBayesAlgorithmTest, ChildOfZerosOnlyMakesTheUpdateFail) {
  ExpectMessages();
  VYN_network net;
  const int n = vyntest::ScaleSize(10000, 2000);
  vyntest::NaiveBayes nb = vyntest::MakeNaiveBayes(net, n, 2, 2, 2718, true);
  ASSERT_EQ(net.GetNode(nb.children.back())->Definition()->SetDefinition(vyntest::Doubles({0.0, 0.0, 0.0, 0.0})),
            VYN_NO_ERROR);
  vyntest::ObserveNaiveBayes(net, nb, [n](int i) { return i < n - 1 ? 0 : -1; });
  net.SetDefaultBNAlgorithm(GetParam().id);
  vyntest::ExpectRefused(net.UpdateBeliefs(), VYN_OUT_OF_RANGE,
                         "The table of node [C" + std::to_string(n - 1) +
                             "] makes the probability of the network 0: the beliefs of node [R] cannot be computed");
  EXPECT_FALSE(net.GetNode(nb.root)->Value()->IsValueValid());
}

INSTANTIATE_TEST_SUITE_P(Algorithms, NaiveBayesAlgorithmTest, ::testing::ValuesIn(kAlgorithms), AlgorithmName);

}  // namespace
}  // namespace naivebayes_test
