// A naive Bayes classifier, a root with 10,000 or 100,000 children (fewer
// under the sanitizers, still past the 1,074 at which a plain product of the
// children's messages underflows), updated as a user updates it: without
// evidence, with evidence on every child, and on all children but a few,
// the root and every child against the closed form of naivebayes.h to
// 1e-9. Also evidence that favours by 9^10000 the root outcome its prior
// rules out: possible, so the root's belief is the prior's other outcome.
// On a naive Bayes network loopy propagation is exact from its third pass
// on (the evidence reaches the root in the second, the root's belief its
// children in the third); it runs its default five.
//
//             R
//          /  |  \    n children, each with R its only parent
//        C0  C1 ... C(n-1)

#include "foundation/errorstrings.h"
#include "network/network.h"
#include "naivebayes.h"
#include "vyntest.h"

#include <gtest/gtest.h>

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
};

const Algorithm kAlgorithms[] = {{"Polytree", VYN_ALG_BN_PEARL}, {"Loopy", VYN_ALG_BN_LBP}};

struct StarCase {
  const char* name;
  int children;       // in the normal build
  int smallChildren;  // under the sanitizers
  int rootOutcomes;
  int childOutcomes;
  std::vector<Observed> evidence;  // updated in turn
};

const StarCase kStars[] = {
    {"TenThousandTwoOutcomes", 10000, 2000, 2, 2, {Observed::kNone, Observed::kAll, Observed::kAllButSome}},
    {"TenThousandThreeRootFourChildOutcomes", 10000, 2000, 3, 4,
     {Observed::kNone, Observed::kAll, Observed::kAllButSome}},
    {"HundredThousandTwoOutcomes", 100000, 5000, 2, 2, {Observed::kNone, Observed::kAll}},
};

const char* const kObserved[] = {"no evidence", "evidence on every child", "evidence on all children but a few"};

class NaiveBayesTest : public vyntest::VynTest,
                       public ::testing::WithParamInterface<std::tuple<Algorithm, StarCase>> {};

TEST_P(NaiveBayesTest, RootAndChildrenHaveTheirClosedFormBeliefs) {
  const Algorithm& algorithm = std::get<0>(GetParam());
  const StarCase& c = std::get<1>(GetParam());
  VYN_network net;
  const int children = vyntest::ScaleSize(c.children, c.smallChildren);
  vyntest::NaiveBayes nb = vyntest::MakeNaiveBayes(net, children, c.rootOutcomes, c.childOutcomes, 2718);
  net.SetDefaultBNAlgorithm(algorithm.id);
  for (Observed observed : c.evidence) {
    SCOPED_TRACE(kObserved[static_cast<int>(observed)]);
    vyntest::ObserveNaiveBayes(net, nb, observed, 31415);
    // The case has power: the evidence moves the root, but not to 0 or 1.
    for (double p : vyntest::NaiveBayesRoot(nb)) ASSERT_GT(p, 1e-4);
    ASSERT_EQ(net.UpdateBeliefs(), VYN_NO_ERROR);
    vyntest::ExpectNaiveBayesBeliefs(net, nb, 1e-9);
  }
}

class LopsidedTest : public vyntest::VynTest, public ::testing::WithParamInterface<Algorithm> {};

TEST_P(LopsidedTest, EvidenceAgainstThePriorLeavesTheOutcomeThePriorAllows) {
  VYN_network net;
  const vyntest::NaiveBayes nb = vyntest::MakeLopsidedNaiveBayes(net, vyntest::ScaleSize(10000, 2000));
  net.SetDefaultBNAlgorithm(GetParam().id);
  ASSERT_EQ(net.UpdateBeliefs(), VYN_NO_ERROR);
  vyntest::ExpectNaiveBayesBeliefs(net, nb, 0.0);
}

std::string AlgorithmName(const ::testing::TestParamInfo<Algorithm>& info) { return info.param.name; }

std::string CaseName(const ::testing::TestParamInfo<std::tuple<Algorithm, StarCase>>& info) {
  return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(Stars, NaiveBayesTest,
                         ::testing::Combine(::testing::ValuesIn(kAlgorithms), ::testing::ValuesIn(kStars)), CaseName);
INSTANTIATE_TEST_SUITE_P(Algorithms, LopsidedTest, ::testing::ValuesIn(kAlgorithms), AlgorithmName);

}  // namespace
}  // namespace naivebayes_test
