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
// deterministic rows; evidence from a forward sample and soft evidence.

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

class PearlTest : public vyntest::VynTest {
 protected:
  VYN_network net;
  Builder b{net};
};

TEST_F(PearlTest, RandomPolytreesAndForestsMatchBruteForce) {
  std::mt19937 rng(8128);
  int withEvidence = 0;
  for (int trial = 0; trial < 120; ++trial) {
    SCOPED_TRACE(testing::Message() << "trial " << trial);
    VYN_network rnet;
    RandomNet r = vyntest::MakeRandom(rnet, rng, 10, true);
    ASSERT_EQ(rnet.IsPolyTree(), 1);
    const std::vector<int> sample = vyntest::Sample(rnet, r.handles, rng);
    std::uniform_int_distribution<int> pick(0, static_cast<int>(r.handles.size()) - 1), few(0, 4);
    for (int k = few(rng); k > 0; --k) {
      std::size_t i = static_cast<std::size_t>(pick(rng));
      VYN_nodeValue* v = rnet.GetNode(r.handles[i])->Value();
      if (!v->IsObserved()) {
        ASSERT_EQ(v->SetEvidence(sample[i]), VYN_NO_ERROR);
      }
    }
    if (trial % 4 == 3) {
      int h = r.handles[static_cast<std::size_t>(pick(rng))];
      VYN_nodeValue* v = rnet.GetNode(h)->Value();
      if (!v->IsObserved()) {
        std::vector<double> w(static_cast<std::size_t>(Outcomes(rnet, h)));
        for (std::size_t s = 0; s < w.size(); ++s) w[s] = 0.9 - 0.25 * static_cast<double>(s);
        ASSERT_EQ(v->SetSoftEvidence(w), VYN_NO_ERROR);
      }
    }
    withEvidence += rnet.IsThereAnyEvidence();
    const BruteForce truth = Enumerate(rnet);
    ASSERT_GT(truth.pe, 0.0);
    const int nodes = rnet.GetNumberOfNodes();
    rnet.SetDefaultBNAlgorithm(VYN_ALG_BN_PEARL);
    rnet.InvalidateAllBeliefs();
    ASSERT_EQ(rnet.UpdateBeliefs(), VYN_NO_ERROR);
    vyntest::ExpectBeliefs(rnet, truth, r.handles, 1e-9, "polytree");
    EXPECT_EQ(rnet.GetNumberOfNodes(), nodes);  // the soft evidence's node is gone
  }
  EXPECT_GT(withEvidence, 60);
}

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
