// Every exact algorithm against brute-force enumeration and against the
// default join tree, driven through VYN_network::UpdateBeliefs, on random
// networks whose tables are distributions, hold columns of zeros, hold
// columns that sum to 1.3, or leave the network a total weight of 0. The
// joint distribution is the product of the tables over the total weight;
// where the default join tree refuses (a part of weight 0 holding a node
// asked for, or evidence of probability 0 there), every algorithm refuses
// with its status and message and leaves the same beliefs of the other
// parts valid.
//
// Random networks: 2 to 12 nodes, two to four outcomes, up to three parents
// among the earlier nodes (bruteforce.h); polytrees for polytree
// propagation. Evidence at the outcomes of a forward sample; in one trial
// of three a few targets.

#include "foundation/errorstrings.h"
#include "foundation/intarray.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodedef.h"
#include "network/nodeval.h"
#include "bruteforce.h"
#include "netbuild.h"
#include "shareddata.h"
#include "vyntest.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace exactcrosscheck_test {
namespace {

using vyntest::Beliefs;
using vyntest::BruteForce;
using vyntest::Weights;

// One exact algorithm with the properties that make its groups small or its
// size limits tiny, so that groups fail and split. Polytree propagation runs
// on polytrees only.
struct Row {
  const char* name;
  int algorithm;
  std::vector<std::pair<const char*, const char*>> properties;
  bool polytreeOnly;
};

const Row kRows[] = {
    {"JoinTree", VYN_ALG_BN_CLUSTERING, {}, false},
    {"SecondJoinTree", VYN_ALG_BN_NEW_CLUSTERING, {}, false},
    {"Linear", VYN_ALG_BN_LINEAR_DECOMP, {}, false},
    {"LinearGroupsOf2", VYN_ALG_BN_LINEAR_DECOMP, {{"VYN_REL_DECOMP_THRESHOLD", "2"}}, false},
    {"LinearTinyLimits",
     VYN_ALG_BN_LINEAR_DECOMP,
     {{"VYN_REL_DECOMP_THRESHOLD", "3"}, {"VYN_REL_DECOMP_THRESHOLD3", "1"}},
     false},
    {"Recursive", VYN_ALG_BN_RECURSIVE_DECOMP, {}, false},
    {"RecursiveSmallLimit", VYN_ALG_BN_RECURSIVE_DECOMP, {{"VYN_REL_DECOMP_THRESHOLD2", "24"}}, false},
    {"RecursiveTinyLimit", VYN_ALG_BN_RECURSIVE_DECOMP, {{"VYN_REL_DECOMP_THRESHOLD2", "1"}}, false},
    {"Polytree", VYN_ALG_BN_PEARL, {}, true},
};

using Answer = vyntest::UpdateAnswer;

Answer Update(VYN_network& net, const Row& row) {
  net.UserProperties().CleanUp(0);
  for (const auto& prop : row.properties) net.UserProperties().AddProperty(prop.first, prop.second);
  net.SetDefaultBNAlgorithm(row.algorithm);
  Answer out = vyntest::AnswerUpdate(net, false);
  net.UserProperties().CleanUp(0);
  return out;
}

class ExactCrosscheckTest : public vyntest::VynTest, public ::testing::WithParamInterface<Weights> {};

TEST_P(ExactCrosscheckTest, EveryExactAlgorithmAnswersAsTheJoinTree) {
  std::mt19937 rng(7331 + static_cast<unsigned>(GetParam()));
  int computed = 0;
  int refused = 0;
  for (int trial = 0; trial < 60; ++trial) {
    const bool polytree = trial % 4 == 3;
    VYN_network net;
    const vyntest::RandomNet r = vyntest::MakeRandom(net, rng, 12, polytree);
    vyntest::SkewColumns(net, r, rng, GetParam());
    const std::vector<int> sample = vyntest::Sample(net, r.handles, rng);
    std::uniform_int_distribution<int> pick(0, static_cast<int>(r.handles.size()) - 1), few(0, 3);
    vyntest::ObserveSampled(net, r.handles, sample, rng, few(rng));
    const bool targets = trial % 3 == 1;
    for (int k = targets ? 1 + few(rng) % 3 : 0; k > 0; --k) {
      const int h = r.handles[static_cast<std::size_t>(pick(rng))];
      if (net.IsTarget(h) == 0) net.SetTarget(h);
    }
    const BruteForce truth = vyntest::Enumerate(net);
    const Answer reference = Update(net, kRows[0]);
    // Without targets every node counts, and the join tree computes the
    // whole product of the tables; with targets it leaves out what they do
    // not need (a barren node's weight among it), so there the join tree
    // is the reference.
    if (!targets) {
      SCOPED_TRACE("trial " + std::to_string(trial));
      if (truth.pe > 0.0) {
        ASSERT_EQ(reference.status, VYN_NO_ERROR) << reference.message;
        vyntest::ExpectBeliefs(net, truth, r.handles, 1e-9, "join tree");
      } else {
        EXPECT_EQ(reference.status, VYN_OUT_OF_RANGE);
      }
    }
    (reference.status == VYN_NO_ERROR ? computed : refused) += 1;
    for (const Row& row : kRows) {
      if (row.polytreeOnly && !polytree) continue;
      SCOPED_TRACE("trial " + std::to_string(trial) + ", " + row.name);
      const Answer got = Update(net, row);
      EXPECT_EQ(got.status, reference.status) << got.message;
      EXPECT_EQ(got.message, reference.message);
      // A refusal leaves the parts of positive probability computed.
      for (const auto& entry : reference.beliefs) {
        if (targets && net.IsTarget(entry.first) == 0) continue;
        SCOPED_TRACE(net.GetNode(entry.first)->GetId());
        auto found = got.beliefs.find(entry.first);
        ASSERT_NE(found, got.beliefs.end());
        ASSERT_EQ(found->second.size(), entry.second.size());
        for (std::size_t s = 0; s < entry.second.size(); ++s) EXPECT_NEAR(found->second[s], entry.second[s], 1e-9);
      }
    }
  }
  // A network of weight 0 is computed only where its targets lie in other
  // parts than the node of zeros.
  EXPECT_GT(computed, GetParam() == Weights::kZeroTotal ? 1 : 30) << refused;
  if (GetParam() == Weights::kZeroTotal) {
    EXPECT_GT(refused, 30);
  }
}

INSTANTIATE_TEST_SUITE_P(Tables, ExactCrosscheckTest,
                         ::testing::Values(Weights::kProper, Weights::kZeroColumns, Weights::kScaledColumns,
                                           Weights::kZeroTotal),
                         [](const ::testing::TestParamInfo<Weights>& param) {
                           return std::string(vyntest::WeightsName(param.param));
                         });

}  // namespace
}  // namespace exactcrosscheck_test

namespace exactcrosscheck_test {
namespace {

// Shared networks whose tables are not all distributions. carpo holds N117,
// a root of zeros without children; with it made uniform, every exact
// algorithm gives the join tree's beliefs, without and with evidence (N29 is
// (0.87289, 0.12711) without); as shared, every one refuses as the join
// tree does, leaving the same beliefs valid. insurance, through the recursive decomposition, whose
// halves leave out what the whole keeps.
class SharedNetworkTest : public vyntest::VynTest {};

const Row kDecompositions[] = {kRows[1], kRows[2], kRows[3], kRows[5], kRows[6], kRows[7]};

// Every decomposition row against the join tree's answer on the network.
void ExpectJoinTreeAnswers(VYN_network& net, const std::string& what) {
  const Answer reference = Update(net, kRows[0]);
  for (const Row& row : kDecompositions) {
    SCOPED_TRACE(what + ", " + row.name);
    const Answer got = Update(net, row);
    EXPECT_EQ(got.status, reference.status) << got.message;
    EXPECT_EQ(got.message, reference.message);
    EXPECT_EQ(got.beliefs.size(), reference.beliefs.size());
    for (const auto& entry : reference.beliefs) {
      auto found = got.beliefs.find(entry.first);
      ASSERT_NE(found, got.beliefs.end()) << net.GetNode(entry.first)->GetId();
      for (std::size_t s = 0; s < entry.second.size(); ++s) {
        EXPECT_NEAR(found->second[s], entry.second[s], 1e-9) << net.GetNode(entry.first)->GetId();
      }
    }
  }
}

TEST_F(SharedNetworkTest, CarpoAndInsuranceGiveTheJoinTreesAnswer) {
  VYN_REQUIRE_SHARED_DATA(dir);
  VYN_network carpo;
  ASSERT_EQ(carpo.ReadFile((dir + "/formats/xmlbif/bn/carpo.xml").c_str(), VYN_FORMAT_XML, nullptr), VYN_NO_ERROR);
  ErrorH.Flush();
  const int n29 = carpo.FindNode("N29");
  const int n117 = carpo.FindNode("N117");
  ASSERT_GE(n29, 0);
  ASSERT_GE(n117, 0);
  ExpectJoinTreeAnswers(carpo, "carpo as shared");
  EXPECT_EQ(Update(carpo, kRows[2]).message,
            "The table of node [N117] makes the probability of the network 0: beliefs cannot be computed");

  ASSERT_EQ(carpo.GetNode(n117)->Definition()->SetDefinition(vyntest::Doubles({0.5, 0.5})), VYN_NO_ERROR);
  ExpectJoinTreeAnswers(carpo, "carpo, N117 uniform");
  const Answer joinTree = Update(carpo, kRows[0]);
  ASSERT_EQ(joinTree.status, VYN_NO_ERROR);
  EXPECT_NEAR(joinTree.beliefs.at(n29)[0], 0.87289, 5e-6);
  // Evidence at the outcomes of a forward sample, on every seventh node.
  std::mt19937 rng(29);
  std::vector<int> handles;
  const VYN_intArray& order = carpo.PartialOrdering();
  for (int i = 0; i < order.NumItems(); ++i) handles.push_back(order.Subscript(i));
  const std::vector<int> sample = vyntest::Sample(carpo, handles, rng);
  for (std::size_t i = 3; i < handles.size(); i += 7) {
    if (sample[i] < 0) continue;
    ASSERT_EQ(carpo.GetNode(handles[i])->Value()->SetEvidence(sample[i]), VYN_NO_ERROR);
  }
  ASSERT_EQ(carpo.IsThereAnyEvidence(), 1);
  ExpectJoinTreeAnswers(carpo, "carpo, N117 uniform, with evidence");

  VYN_network insurance;
  ASSERT_EQ(insurance.ReadFile((dir + "/formats/xmlbif/bn/insurance.xml").c_str(), VYN_FORMAT_XML, nullptr),
            VYN_NO_ERROR);
  ErrorH.Flush();
  ExpectJoinTreeAnswers(insurance, "insurance");
  const int rugged = insurance.FindNode("RuggedAuto");
  ASSERT_GE(rugged, 0);
  EXPECT_NEAR(Update(insurance, kRows[5]).beliefs.at(rugged)[1], 0.44338973, 5e-9);
}

}  // namespace
}  // namespace exactcrosscheck_test
