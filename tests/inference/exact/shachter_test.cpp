// Shachter's influence-diagram solver (algorithm 1) through
// VYN_network::UpdateBeliefs: on seeded random diagrams with one undecided
// decision whose parents are observed, the option that enumeration finds
// best gets 1; with two or three decisions open, the option that the
// policy of fixed options chooses (every later decision takes one option
// whatever it observes), on the shared oil wildcatter, where Cooper's
// solver ranks that option second, and on seeded random diagrams; equal
// options, the merge of utilities (by count and by size of the merged
// table), a weighted multi-attribute utility, and the failures. Every
// solve leaves the network flags, change mask and node count as they were.
//
// Hand-drawn diagrams (arcs point down; [D] decision, <U> utility):
//
//   ties:        [D] -> <U>             weights:   [D] -> <U1> -> M <- <U2> <- [D]
//   unobserved:  C -> [D] -> <U> <- C   merge:     [D], C1 ... Cn -> <U1>, <U2>
//                                                   (the parents split between them)

#include "inference/exact/shachter.h"

#include "foundation/dmatrix.h"
#include "foundation/errorstrings.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodedef.h"
#include "network/nodeval.h"
#include "bruteforce.h"
#include "netbuild.h"
#include "vyntest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace shachter_test {
namespace {

using vyntest::Builder;
using vyntest::Table;

class ShachterTest : public vyntest::VynTest {
 protected:
  void SetUp() override {
    vyntest::VynTest::SetUp();
    net.SetDefaultIDAlgorithm(VYN_ALG_ID_SHACHTER);
  }

  VYN_network net;
  Builder b{net};
};

VYN_nodeValue* Value(VYN_network& net, int h) { return net.GetNode(h)->Value(); }

// The option that the decision's value marks with 1 (the others 0), or -1.
int Chosen(VYN_network& net, int d) {
  if (!Value(net, d)->IsValueValid()) return -1;
  const std::vector<double> v = vyntest::Beliefs(net, d);
  int chosen = -1;
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (v[i] == 1.0 && chosen < 0) {
      chosen = static_cast<int>(i);
    } else if (v[i] != 0.0) {
      return -1;
    }
  }
  return chosen;
}

// Seeded random diagrams: one decision is left undecided, the others get a
// decision and its chance parents are observed. The option of largest
// expected utility by enumeration is chosen (diagrams whose two best options
// lie within the tolerance are passed over).
TEST_F(ShachterTest, ChoosesTheBestOptionOnRandomDiagrams) {
  const int diagrams = vyntest::ScaleSize(60, 12);
  int checked = 0;
  for (int seed = 1; seed <= diagrams; ++seed) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 rng(static_cast<unsigned>(seed));
    VYN_network d;
    d.SetDefaultIDAlgorithm(VYN_ALG_ID_SHACHTER);
    const vyntest::RandomDiagram rd = vyntest::MakeRandomDiagram(d, rng);
    const std::size_t k = std::uniform_int_distribution<std::size_t>(0, rd.decisions.size() - 1)(rng);
    const int open = rd.decisions[k];
    for (int other : rd.decisions) {
      if (other != open) {
        ASSERT_EQ(Value(d, other)->SetEvidence(0), VYN_NO_ERROR);
      }
    }
    const VYN_intArray& parents = d.GetParents(open);
    for (int i = 0; i < parents.NumItems(); ++i) {
      VYN_nodeValue* v = Value(d, parents.Subscript(i));
      if (v->IsObserved()) continue;
      // The first outcome that the observed parents allow.
      for (int o = 0; o < vyntest::Outcomes(d, parents.Subscript(i)) && v->SetEvidence(o) != VYN_NO_ERROR; ++o) {
      }
    }
    ErrorH.Flush();
    const vyntest::DiagramSolution truth =
        vyntest::SolveByEnumeration(d, {open}, vyntest::SumOfTerminalUtilities(d));
    if (truth.eu[0].empty()) continue;  // observations of probability 0
    int best = -1;
    double top = 0.0, second = 0.0;
    for (const auto& entry : truth.eu[0]) {
      const double eu = entry.second;
      if (best < 0 || eu >= top) {
        second = best < 0 ? eu - 1.0 : top;
        top = eu;
        best = entry.first.back();
      } else if (eu > second) {
        second = eu;
      }
    }
    ASSERT_EQ(vyntest::SolveDiagram(d), VYN_NO_ERROR);
    if (top - second < 1e-9 * 200.0) continue;
    EXPECT_EQ(Chosen(d, open), best);
    ++checked;
  }
  EXPECT_GT(checked, diagrams / 2);
}

// Two decisions open, the second observing a chance node: every later
// decision is fixed to one option whatever it observes, so the first
// decision's choice is the best under that policy, which is not always the
// best when the later decisions follow what they observe. On the oil
// wildcatter Drilling is fixed to Yes (15 against -5, the test taken at
// even odds); not testing is then worth 20 and testing 10, so the test is
// not taken, where Cooper's solver values testing at 22.5 and not testing
// at 20: Drilling after a test follows its result.
TEST_F(ShachterTest, LaterDecisionFixedToOneOptionOnTheOilWildcatter) {
  VYN_REQUIRE_SHARED_DATA(dir);
  ASSERT_EQ(net.ReadFile((dir + "/formats/xmlbif/id/OilWildcatter.xml").c_str(), VYN_FORMAT_XML, nullptr),
            VYN_NO_ERROR);
  const int testing = net.FindNode("Testing");
  const int drilling = net.FindNode("Drilling");
  ASSERT_EQ(net.IsThisGuyMyParent(drilling, net.FindNode("TestResult")), 1);
  const vyntest::UtilityOf utility = vyntest::SumOfTerminalUtilities(net);
  const vyntest::FixedOptions fixed = vyntest::SolveWithFixedOptions(net, {testing, drilling}, utility);
  EXPECT_EQ(fixed.chosen, (std::vector<int>{1, 0}));
  // The file's uniform rows hold 0.333333: the round figures to 1e-5.
  EXPECT_NEAR(fixed.eu[1][0], 15.0, 1e-5);
  EXPECT_NEAR(fixed.eu[1][1], -5.0, 1e-5);
  EXPECT_NEAR(fixed.eu[0][0], 10.0, 1e-5);
  EXPECT_NEAR(fixed.eu[0][1], 20.0, 1e-5);

  ASSERT_EQ(vyntest::SolveDiagram(net), VYN_NO_ERROR);
  EXPECT_EQ(vyntest::Beliefs(net, testing), (std::vector<double>{0.0, 1.0}));
  EXPECT_EQ(Chosen(net, testing), fixed.chosen[0]);

  net.SetDefaultIDAlgorithm(VYN_ALG_ID_COOPER);
  ASSERT_EQ(vyntest::SolveDiagram(net), VYN_NO_ERROR);
  vyntest::ExpectDecisionTables(net, vyntest::SolveByEnumeration(net, {testing, drilling}, utility), 1e-9 * 280.0);
  const std::vector<double> cooper = vyntest::Beliefs(net, testing);
  ASSERT_EQ(cooper.size(), 2u);
  EXPECT_NEAR(cooper[0], 22.5, 1e-9);
  EXPECT_NEAR(cooper[1], 20.0, 1e-9);
}

// Seeded random diagrams of two or three decisions, all open, the chance
// parents of the first one observed: its option is the one that the policy
// of fixed options chooses (diagrams whose two best options lie within the
// tolerance are passed over).
TEST_F(ShachterTest, LaterDecisionsFixedToOneOptionOnRandomDiagrams) {
  const int diagrams = vyntest::ScaleSize(90, 18);
  int checked = 0, tried = 0;
  for (int seed = 1; seed <= diagrams; ++seed) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 rng(static_cast<unsigned>(seed));
    VYN_network d;
    d.SetDefaultIDAlgorithm(VYN_ALG_ID_SHACHTER);
    const vyntest::RandomDiagram rd = vyntest::MakeRandomDiagram(d, rng);
    if (rd.decisions.size() < 2) continue;
    ++tried;
    const int first = rd.decisions.front();
    const VYN_intArray& parents = d.GetParents(first);
    for (int i = 0; i < parents.NumItems(); ++i) {
      VYN_nodeValue* v = Value(d, parents.Subscript(i));
      for (int o = 0; o < vyntest::Outcomes(d, parents.Subscript(i)) && v->SetEvidence(o) != VYN_NO_ERROR; ++o) {
      }
    }
    ErrorH.Flush();
    const vyntest::FixedOptions fixed =
        vyntest::SolveWithFixedOptions(d, rd.decisions, vyntest::SumOfTerminalUtilities(d));
    if (!fixed.possible) continue;  // observations of probability 0
    std::vector<double> eu = fixed.eu[0];
    std::sort(eu.begin(), eu.end());
    ASSERT_EQ(vyntest::SolveDiagram(d), VYN_NO_ERROR);
    if (eu[eu.size() - 1] - eu[eu.size() - 2] < 1e-9 * 200.0 * static_cast<double>(rd.utilities.size())) continue;
    EXPECT_EQ(Chosen(d, first), fixed.chosen[0]);
    ++checked;
  }
  // A fair share of the diagrams is compared, not passed over.
  EXPECT_GE(checked, diagrams / 4) << checked << " of " << tried << " diagrams compared";
}

// Equal options: the later one wins; without any utility every option is
// equally good.
struct TieCase {
  const char* name;
  Table utilities;  // empty: no utility node
  int chosen;
};

void PrintTo(const TieCase& c, std::ostream* os) { *os << c.name; }

const TieCase kTies[] = {
    {"best_first", {5, 1, 1}, 0},
    {"best_in_the_middle", {1, 5, 1}, 1},
    {"two_equal_best", {5, 5, 1}, 1},
    {"first_and_last_equal", {5, 1, 5}, 2},
    {"no_utility", {}, 2},
};

class ShachterTieTest : public ShachterTest, public ::testing::WithParamInterface<TieCase> {};

TEST_P(ShachterTieTest, ChoosesTheLastOfTheBest) {
  const TieCase& tc = GetParam();
  const int d = b.Decision("D", 3, {});
  if (!tc.utilities.empty()) b.Utility("U", {d}, tc.utilities);
  ASSERT_EQ(vyntest::SolveDiagram(net), VYN_NO_ERROR);
  EXPECT_EQ(Chosen(net, d), tc.chosen);
}

INSTANTIATE_TEST_SUITE_P(Cases, ShachterTieTest, ::testing::ValuesIn(kTies),
                         [](const ::testing::TestParamInfo<TieCase>& c) { return std::string(c.param.name); });

// The observed parent puts the utility at its lowest whatever the choice:
// the options tie, and the last is chosen.
TEST_F(ShachterTest, UtilityAtItsLowestWhateverTheChoice) {
  const int c = b.Cpt("C", 2, {}, {0.5, 0.5});
  const int d = b.Decision("D", 3, {c});
  b.Utility("U", {c}, {5, 1});
  b.Evidence(c, 1);
  ASSERT_EQ(vyntest::SolveDiagram(net), VYN_NO_ERROR);
  EXPECT_EQ(Chosen(net, d), 2);
}

// U1 alone prefers option 0, 1 U1 + 1 U2 too; 2 U1 + 3 U2 prefers option 1.
TEST_F(ShachterTest, WeightedMultiAttributeUtilityChoosesAsTheWeightedSum) {
  const int d = b.Decision("D", 2, {});
  const int u1 = b.Utility("U1", {d}, {10, 0});
  const int u2 = b.Utility("U2", {d}, {0, 7});
  const int m = net.AddNode(VYN_MAU, "M");
  ASSERT_EQ(net.AddArc(u1, m), VYN_NO_ERROR);
  ASSERT_EQ(net.AddArc(u2, m), VYN_NO_ERROR);
  ASSERT_EQ(vyntest::SolveDiagram(net), VYN_NO_ERROR);
  EXPECT_EQ(Chosen(net, d), 0);
  ASSERT_EQ(net.GetNode(m)->Definition()->SetDefinition(vyntest::Doubles({2, 3})), VYN_NO_ERROR);
  ASSERT_EQ(vyntest::SolveDiagram(net), VYN_NO_ERROR);
  EXPECT_EQ(Chosen(net, d), 1);
}

// The merged utility table: up to 13 parents over all utility tables, and
// at most 2^31 - 1 entries.
struct MergeCase {
  int parents;   // the decision and the chance nodes
  int outcomes;  // of each chance node
  bool merges;
};

void PrintTo(const MergeCase& c, std::ostream* os) { *os << c.parents << " parents of " << c.outcomes; }

const MergeCase kMerges[] = {
    {13, 2, true},
    {14, 2, false},
    {13, 10, false},  // 2 * 10^12 entries
};

class ShachterMergeTest : public ShachterTest, public ::testing::WithParamInterface<MergeCase> {};

TEST_P(ShachterMergeTest, AcceptsOrRefusesTheMergedTable) {
  ExpectMessages();
  const MergeCase& mc = GetParam();
  const int d = b.Decision("D", 2, {});
  std::vector<int> first{d}, second;
  for (int i = 1; i < mc.parents; ++i) {
    Table uniform(static_cast<std::size_t>(mc.outcomes), 1.0 / mc.outcomes);
    (i % 2 == 0 ? first : second).push_back(b.Cpt("C" + std::to_string(i), mc.outcomes, {}, uniform));
  }
  // U1 over D and every other chance node, rewarding option 1; U2 over the rest.
  std::size_t entries = 1;
  for (std::size_t i = 1; i < first.size(); ++i) entries *= static_cast<std::size_t>(mc.outcomes);
  Table t1(2 * entries, 0.0);
  for (std::size_t i = entries; i < 2 * entries; ++i) t1[i] = 1.0;
  b.Utility("U1", first, t1);
  std::size_t others = 1;
  for (std::size_t i = 0; i < second.size(); ++i) others *= static_cast<std::size_t>(mc.outcomes);
  b.Utility("U2", second, Table(others, 3.0));
  const int c = first.size() > 1 ? first[1] : second[0];
  ErrorH.Flush();

  const int res = vyntest::SolveDiagram(net);
  if (mc.merges) {
    EXPECT_EQ(res, VYN_NO_ERROR);
    EXPECT_EQ(Chosen(net, d), 1);
    EXPECT_EQ(vyntest::TakeLoggedMessages(), std::vector<std::string>{});
  } else {
    EXPECT_EQ(res, VYN_OUT_OF_RANGE);
    EXPECT_EQ(vyntest::TakeLoggedMessages(),
              (std::vector<std::string>{"Cannot solve this network using SHACHTER's algorithm. Error while merging "
                                        "utility nodes (too many parents)"}));
    EXPECT_FALSE(Value(net, d)->IsValueValid());
    EXPECT_FALSE(Value(net, c)->IsValueValid());
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ShachterMergeTest, ::testing::ValuesIn(kMerges), vyntest::PrintedName());

// A long chain of decisions, D_k after C_(k-1), a chance node C_k of D_k
// and a utility U_k of both: the first decision has no parent, and the
// utilities have twice as many parents as decisions in all. The merge
// refuses them; the diagram keeps its arcs and nothing is computed.
TEST_F(ShachterTest, LongChainOfDecisionsIsRefusedByTheMerge) {
  ExpectMessages();
  const int k = vyntest::ScaleSize(2000, 200);
  int previous = -1;
  for (int i = 0; i < k; ++i) {
    const std::string index = std::to_string(i);
    const int d = b.Decision("D" + index, 2, previous >= 0 ? std::vector<int>{previous} : std::vector<int>{});
    const int c = b.Cpt("C" + index, 2, {d}, {0.7, 0.3, 0.4, 0.6});
    b.Utility("U" + index, {d, c}, {4.0 + i % 3, -1.0, 0.5, 2.0});
    previous = c;
  }
  const int arcs = 4 * k - 1;
  ErrorH.Flush();
  EXPECT_EQ(vyntest::SolveDiagram(net), VYN_OUT_OF_RANGE);
  EXPECT_EQ(vyntest::TakeLoggedMessages(),
            (std::vector<std::string>{"Cannot solve this network using SHACHTER's algorithm. Error while merging "
                                      "utility nodes (too many parents)"}));
  int left = 0;
  for (int h = net.GetFirstNode(); h >= 0; h = net.GetNextNode(h)) {
    left += net.NumChildren(h);
    EXPECT_FALSE(Value(net, h)->IsValueValid()) << h;
  }
  EXPECT_EQ(left, arcs);
}

// Failures

TEST_F(ShachterTest, UnobservedParentOfTheFirstDecisionIsRefused) {
  ExpectMessages();
  const int c = b.Cpt("C", 2, {}, {0.3, 0.7});
  const int d = b.Decision("D", 2, {c});
  b.Utility("U", {d, c}, {1, 0, 0, 1});
  EXPECT_EQ(vyntest::SolveDiagram(net), VYN_OUT_OF_RANGE);
  EXPECT_EQ(ErrorH.GetError(0), VYN_OUT_OF_RANGE);
  EXPECT_EQ(vyntest::TakeLoggedMessages(),
            std::vector<std::string>{"Can't solve this network using best policy algorithm"});
  EXPECT_FALSE(Value(net, d)->IsValueValid());
  // Observed, the parent lets the decision follow it.
  b.Evidence(c, 1);
  ASSERT_EQ(vyntest::SolveDiagram(net), VYN_NO_ERROR);
  EXPECT_EQ(Chosen(net, d), 1);
}

TEST_F(ShachterTest, EveryDecisionObservedFailsTheSolve) {
  ExpectMessages();
  const int d = b.Decision("D", 2, {});
  const int c = b.Cpt("C", 2, {d}, {0.3, 0.7, 0.6, 0.4});
  b.Utility("U", {c}, {1, 0});
  b.Evidence(d, 0);
  EXPECT_EQ(vyntest::SolveDiagram(net), VYN_OUT_OF_RANGE);
  EXPECT_EQ(vyntest::TakeLoggedMessages(), std::vector<std::string>{"Error when running Shachter's algorithm"});
  EXPECT_FALSE(Value(net, c)->IsValueValid());
  EXPECT_EQ(Value(net, d)->GetEvidence(), 0);
}

// SSID.net (14 decisions, 14 utility tables) is refused at once: the first
// decision has unobserved parents; with them observed, its utilities have
// more than 13 parents in all.
TEST_F(ShachterTest, SharedDiagramTooLargeIsRefusedAtOnce) {
  VYN_REQUIRE_SHARED_DATA(dir);
  ExpectMessages();
  ASSERT_EQ(net.ReadFile((dir + "/formats/net/unbbayes-saved/SSID.net").c_str(), VYN_FORMAT_BY_EXTENSION, nullptr),
            VYN_NO_ERROR);
  ErrorH.Flush();
  EXPECT_EQ(vyntest::SolveDiagram(net), VYN_OUT_OF_RANGE);
  EXPECT_EQ(vyntest::TakeLoggedMessages(),
            std::vector<std::string>{"Can't solve this network using best policy algorithm"});
  const VYN_intArray parents(net.GetParents(net.FindNode("chooseFeature__RCP_svm_answer")));
  ASSERT_GT(parents.NumItems(), 0);
  for (int i = 0; i < parents.NumItems(); ++i) {
    ASSERT_EQ(Value(net, parents.Subscript(i))->SetEvidence(0), VYN_NO_ERROR);
  }
  EXPECT_EQ(vyntest::SolveDiagram(net), VYN_OUT_OF_RANGE);
  const std::vector<std::string> log = vyntest::TakeLoggedMessages();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(),
            "Cannot solve this network using SHACHTER's algorithm. Error while merging utility nodes (too many "
            "parents)");
}

// Polytree propagation as the working copy's algorithm meets the loop
// C -> D -> U <- C: the failed update is not chosen on.
TEST_F(ShachterTest, FailedBeliefUpdateFailsTheSolve) {
  ExpectMessages();
  const int c = b.Cpt("C", 2, {}, {0.3, 0.7});
  const int d = b.Decision("D", 2, {c});
  b.Utility("U", {d, c}, {1, 0, 0, 1});
  b.Evidence(c, 0);
  net.SetDefaultBNAlgorithm(VYN_ALG_BN_PEARL);
  EXPECT_EQ(vyntest::SolveDiagram(net), VYN_FAILED);
  EXPECT_EQ(vyntest::TakeLoggedMessages(),
            (std::vector<std::string>{
                "PolyTree algorithm can not be applied to this network, because it is not singly connected.",
                "Error when running Shachter's algorithm"}));
  EXPECT_FALSE(Value(net, d)->IsValueValid());
}

}  // namespace
}  // namespace shachter_test
