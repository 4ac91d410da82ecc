// Polytree propagation (algorithm 2) through VYN_network::UpdateBeliefs:
// random polytrees and forests against brute-force enumeration, the small
// shared polytrees against the default join tree under every single
// observation, two chains apart, and the refusal of a multiply connected
// network. Impossible evidence and a chain of 100,000 nodes run with the
// other exact algorithms in tsclustering_test.cpp.
//
// Hand-drawn graphs (arcs point down):
//
//   two chains:  A   C        diamond:    A
//                |   |                   / |
//                B   D                  B  C
//                                        | /
//                                        D
//
// Random polytrees: 2 to 10 nodes of two to four outcomes, each node with up
// to three parents from distinct earlier trees; rows with zeros and some
// deterministic rows; evidence from a forward sample and soft evidence. In
// a second set some rows are zeroed or scaled to sum 0.4 or 1.6, and the
// soft evidence gives one outcome weight 0. Naive Bayes networks of many
// thousand children run in naivebayes_test.cpp.

#include "inference/exact/pearl.h"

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

#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace pearl_test {
namespace {

using vyntest::Beliefs;
using vyntest::BruteForce;
using vyntest::Builder;
using vyntest::Enumerate;
using vyntest::Outcomes;
using vyntest::RandomNet;
using vyntest::operator<<;

class PearlTest : public vyntest::VynTest {
 protected:
  VYN_network net;
  Builder b{net};
};

// Rows of zeros, and rows summing to 0.4 or 1.6, in about a tenth of the
// rows each: the tables are weights, and the joint distribution is their
// normalised product.
void MakeImproper(VYN_network& net, const std::vector<int>& handles, std::mt19937& rng) {
  std::uniform_real_distribution<double> coin(0.0, 1.0);
  for (int h : handles) {
    const VYN_Dmatrix& t = vyntest::Cpt(net, h);
    const int n = Outcomes(net, h);
    vyntest::Table table;
    for (int k = 0; k < t.GetSize(); ++k) table.push_back(t.GetItems()[k]);
    for (std::size_t row = 0; row < table.size(); row += static_cast<std::size_t>(n)) {
      const double c = coin(rng);
      const double factor = c < 0.1 ? 0.0 : c < 0.15 ? 0.4 : c < 0.2 ? 1.6 : 1.0;
      for (int x = 0; x < n; ++x) table[row + static_cast<std::size_t>(x)] *= factor;
    }
    ASSERT_EQ(net.GetNode(h)->Definition()->SetDefinition(vyntest::Doubles(table)), VYN_NO_ERROR);
  }
}

struct PolytreeCase {
  const char* name;
  unsigned seed;
  bool improper;  // MakeImproper on the tables, soft evidence of weight 0 on its last outcome
};

const PolytreeCase kPolytrees[] = {
    {"Proper", 8128, false},
    {"ImproperTablesAndSoftEvidenceOfWeightZero", 496, true},
};

// Evidence was entered; with improper tables it may also have been refused
// as impossible (zeroed rows, weight 0), which leaves the network as it was.
void Entered(int res, bool improper) {
  if (improper && res == VYN_OUT_OF_RANGE) {
    ErrorH.Flush();
    return;
  }
  EXPECT_EQ(res, VYN_NO_ERROR);
}

class RandomPolytreeTest : public vyntest::VynTest, public ::testing::WithParamInterface<PolytreeCase> {};

TEST_P(RandomPolytreeTest, PolytreesAndForestsMatchBruteForce) {
  const PolytreeCase& c = GetParam();
  std::mt19937 rng(c.seed);
  int withEvidence = 0;
  int possible = 0;
  for (int trial = 0; trial < 120; ++trial) {
    SCOPED_TRACE(testing::Message() << "trial " << trial);
    VYN_network rnet;
    RandomNet r = vyntest::MakeRandom(rnet, rng, 10, true);
    ASSERT_EQ(rnet.IsPolyTree(), 1);
    const std::vector<int> sample = vyntest::Sample(rnet, r.handles, rng);
    if (c.improper) MakeImproper(rnet, r.handles, rng);
    std::uniform_int_distribution<int> pick(0, static_cast<int>(r.handles.size()) - 1), few(0, 4);
    for (int k = few(rng); k > 0; --k) {
      std::size_t i = static_cast<std::size_t>(pick(rng));
      VYN_nodeValue* v = rnet.GetNode(r.handles[i])->Value();
      if (!v->IsObserved()) Entered(v->SetEvidence(sample[i]), c.improper);
    }
    if (trial % 4 == 3) {
      int h = r.handles[static_cast<std::size_t>(pick(rng))];
      VYN_nodeValue* v = rnet.GetNode(h)->Value();
      if (!v->IsObserved()) {
        std::vector<double> w(static_cast<std::size_t>(Outcomes(rnet, h)));
        for (std::size_t s = 0; s < w.size(); ++s) w[s] = 0.9 - 0.25 * static_cast<double>(s);
        if (c.improper) w.back() = 0.0;
        Entered(v->SetSoftEvidence(w), c.improper);
      }
    }
    const BruteForce truth = Enumerate(rnet);
    // Zeroed rows may leave the network without a configuration: the
    // refusals of impossible evidence are tested with every algorithm
    // elsewhere.
    if (c.improper && truth.pe == 0.0) continue;
    ASSERT_GT(truth.pe, 0.0);
    ++possible;
    withEvidence += rnet.IsThereAnyEvidence();
    const int nodes = rnet.GetNumberOfNodes();
    rnet.SetDefaultBNAlgorithm(VYN_ALG_BN_PEARL);
    rnet.InvalidateAllBeliefs();
    ASSERT_EQ(rnet.UpdateBeliefs(), VYN_NO_ERROR);
    vyntest::ExpectBeliefs(rnet, truth, r.handles, 1e-9, "polytree");
    EXPECT_EQ(rnet.GetNumberOfNodes(), nodes);  // the soft evidence's node is gone
  }
  // Enough cases are compared, most with evidence.
  EXPECT_GT(possible, 70);
  EXPECT_GT(2 * withEvidence, possible);
}

std::string PolytreeCaseName(const ::testing::TestParamInfo<PolytreeCase>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Tables, RandomPolytreeTest, ::testing::ValuesIn(kPolytrees), PolytreeCaseName);

TEST_F(PearlTest, SmallSharedPolytreesMatchTheDefaultEngineUnderEverySingleObservation) {
  VYN_REQUIRE_SHARED_DATA(dir);
  for (const char* name : {"cancer", "earthquake"}) {
    SCOPED_TRACE(name);
    VYN_network shared;
    ASSERT_EQ(shared.ReadFile((dir + "/vyn/" + name + ".vyn").c_str(), VYN_FORMAT_VYN, nullptr), VYN_NO_ERROR);
    ASSERT_EQ(shared.IsPolyTree(), 1);
    // No evidence, then each outcome of each node in turn.
    std::vector<std::pair<int, int>> observations = {{-1, -1}};
    for (int h = shared.GetFirstNode(); h >= 0; h = shared.GetNextNode(h)) {
      for (int s = 0; s < Outcomes(shared, h); ++s) observations.emplace_back(h, s);
    }
    for (const auto& o : observations) {
      SCOPED_TRACE(testing::Message() << "node " << o.first << " at " << o.second);
      shared.ClearAllEvidence();
      if (o.first >= 0) {
        ASSERT_EQ(shared.GetNode(o.first)->Value()->SetEvidence(o.second), VYN_NO_ERROR);
      }
      std::map<int, std::vector<double>> joinTree;
      for (int algorithm : {VYN_ALG_BN_CLUSTERING, VYN_ALG_BN_PEARL}) {
        shared.SetDefaultBNAlgorithm(algorithm);
        shared.InvalidateAllBeliefs();
        ASSERT_EQ(shared.UpdateBeliefs(), VYN_NO_ERROR);
        for (int h = shared.GetFirstNode(); h >= 0; h = shared.GetNextNode(h)) {
          ASSERT_TRUE(shared.GetNode(h)->Value()->IsValueValid()) << h;
          if (algorithm == VYN_ALG_BN_CLUSTERING) {
            joinTree[h] = Beliefs(shared, h);
            continue;
          }
          std::vector<double> got = Beliefs(shared, h);
          ASSERT_EQ(got.size(), joinTree[h].size());
          for (std::size_t s = 0; s < got.size(); ++s) EXPECT_NEAR(got[s], joinTree[h][s], 1e-12) << h;
        }
      }
    }
  }
}

TEST_F(PearlTest, TwoChainsApartAreBothComputed) {
  int a = b.Cpt("A", 2, {}, {0.3, 0.7});
  int bb = b.Cpt("B", 3, {a}, {0.2, 0.5, 0.3, 0.6, 0.3, 0.1});
  int c = b.Cpt("C", 2, {}, {0.9, 0.1});
  int d = b.Cpt("D", 2, {c}, {0.4, 0.6, 0.8, 0.2});
  b.Evidence(bb, 2);
  net.SetDefaultBNAlgorithm(VYN_ALG_BN_PEARL);
  ASSERT_EQ(net.UpdateBeliefs(), VYN_NO_ERROR);
  vyntest::ExpectBeliefs(net, Enumerate(net), {a, c, d}, 1e-12, "two chains");
}

TEST_F(PearlTest, MultiplyConnectedNetworkIsRefusedAndLeftUntouched) {
  ExpectMessages();
  int a = b.Cpt("A", 2, {}, {0.3, 0.7});
  int bb = b.Cpt("B", 2, {a}, {0.9, 0.1, 0.2, 0.8});
  int c = b.Cpt("C", 2, {a}, {0.6, 0.4, 0.1, 0.9});
  int d = b.Cpt("D", 2, {bb, c}, {0.1, 0.9, 0.4, 0.6, 0.7, 0.3, 0.8, 0.2});
  b.Evidence(d, 0);
  // Beliefs of the default engine, one value left not valid.
  ASSERT_EQ(net.UpdateBeliefs(), VYN_NO_ERROR);
  net.GetNode(c)->Value()->ClearValueFlag(VYN_VALUE_VALID);
  std::map<int, std::pair<int, std::vector<double>>> before;
  for (int h : {a, bb, c, d}) before[h] = {net.GetNode(h)->Value()->GetValueFlags(), Beliefs(net, h)};

  net.SetDefaultBNAlgorithm(VYN_ALG_BN_PEARL);
  ErrorH.Flush();
  EXPECT_EQ(net.UpdateBeliefs(), VYN_FAILED);
  ASSERT_NE(ErrorH.GetErrorMessage(0), nullptr);
  EXPECT_EQ(ErrorH.GetError(0), VYN_FAILED);
  EXPECT_STREQ(ErrorH.GetErrorMessage(0),
               "PolyTree algorithm can not be applied to this network, because it is not singly connected.");
  EXPECT_EQ(ErrorH.GetErrorMessage(1), nullptr);
  for (int h : {a, bb, c, d}) {
    EXPECT_EQ(net.GetNode(h)->Value()->GetValueFlags(), before[h].first) << h;
    EXPECT_EQ(Beliefs(net, h), before[h].second) << h;
  }
}

}  // namespace
}  // namespace pearl_test
