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
//
// Tables that are not distributions: polytree propagation answers as the
// default join tree (status, message, beliefs), which weighs only what its
// relevance reduction keeps: random polytrees with zeroed or scaled columns
// or a node of zeros, evidence, soft evidence, a controlled node and
// targets; and by hand, with closed forms:
//
//   barren:  A    cut by evidence:  T            derived:  P   A
//            |                      |                      |   |
//            B                      O (observed)           W   |
//                                   |                       \ /
//                                   X                        C
//                                  / \                       |
//                    (observed)   Y   Z (observed)            D (observed)
//
// and a chain A -> B -> C whose B is controlled.

#include "inference/exact/pearl.h"

#include "definitions/valbeliefvector.h"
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

using Answer = vyntest::UpdateAnswer;

// The beliefs of the nodes asked for: the targets, or every node.
Answer Update(VYN_network& net, int algorithm) {
  net.SetDefaultBNAlgorithm(algorithm);
  return vyntest::AnswerUpdate(net, true);
}

// Polytree propagation against the default join tree: the same status and
// message, and the same beliefs of the nodes asked for (a refusal leaves
// those of the other parts). Answers the join tree's status.
int ExpectJoinTreeAnswer(VYN_network& net) {
  const Answer joinTree = Update(net, VYN_ALG_BN_CLUSTERING);
  const Answer polytree = Update(net, VYN_ALG_BN_PEARL);
  EXPECT_EQ(polytree.status, joinTree.status) << polytree.message;
  EXPECT_EQ(polytree.message, joinTree.message);
  EXPECT_EQ(polytree.beliefs.size(), joinTree.beliefs.size());
  for (const auto& entry : joinTree.beliefs) {
    SCOPED_TRACE(net.GetNode(entry.first)->GetId());
    auto found = polytree.beliefs.find(entry.first);
    const bool same = found != polytree.beliefs.end() && found->second.size() == entry.second.size();
    EXPECT_TRUE(same) << "no beliefs of the join tree's size";
    for (std::size_t s = 0; same && s < entry.second.size(); ++s) {
      EXPECT_NEAR(found->second[s], entry.second[s], 1e-9);
    }
  }
  return joinTree.status;
}

class WeightedPolytreeTest : public vyntest::VynTest, public ::testing::WithParamInterface<vyntest::Weights> {};

TEST_P(WeightedPolytreeTest, AnswersAsTheJoinTreeWithTargetsEvidenceAndControl) {
  std::mt19937 rng(2718 + static_cast<unsigned>(GetParam()));
  int computed = 0;
  int refused = 0;
  for (int trial = 0; trial < 160; ++trial) {
    SCOPED_TRACE(testing::Message() << "trial " << trial);
    VYN_network rnet;
    const RandomNet r = vyntest::MakeRandom(rnet, rng, 10, true);
    vyntest::SkewColumns(rnet, r, rng, GetParam());
    const std::vector<int> sample = vyntest::Sample(rnet, r.handles, rng);
    std::uniform_int_distribution<int> pick(0, static_cast<int>(r.handles.size()) - 1), few(0, 3);
    vyntest::ObserveSampled(rnet, r.handles, sample, rng, few(rng));
    if (trial % 3 == 0) {
      const int h = r.handles[static_cast<std::size_t>(pick(rng))];
      std::vector<double> w(static_cast<std::size_t>(Outcomes(rnet, h)), 0.5);
      w[static_cast<std::size_t>(trial % static_cast<int>(w.size()))] = trial % 2 == 0 ? 0.0 : 2.0;
      if (!rnet.GetNode(h)->Value()->IsObserved() && rnet.GetNode(h)->Value()->SetSoftEvidence(w) != VYN_NO_ERROR) {
        ErrorH.Flush();
      }
    }
    if (trial % 5 == 4) {
      auto* v = dynamic_cast<VYN_beliefVector*>(rnet.GetNode(r.handles[static_cast<std::size_t>(pick(rng))])->Value());
      ASSERT_NE(v, nullptr);
      if (!v->IsObserved() && v->ControlValue(0) != VYN_NO_ERROR) ErrorH.Flush();
    }
    if (trial % 2 == 1) {
      for (int k = 1 + few(rng) % 2; k > 0; --k) {
        const int h = r.handles[static_cast<std::size_t>(pick(rng))];
        if (rnet.IsTarget(h) == 0) rnet.SetTarget(h);
      }
    }
    (ExpectJoinTreeAnswer(rnet) == VYN_NO_ERROR ? computed : refused) += 1;
  }
  // A network of weight 0 is computed only where its targets lie in other
  // parts than the node of zeros.
  const bool zeroTotal = GetParam() == vyntest::Weights::kZeroTotal;
  EXPECT_GT(computed, zeroTotal ? 4 : 100) << refused;
  if (zeroTotal) {
    EXPECT_GT(refused, 60);
  }
}

INSTANTIATE_TEST_SUITE_P(Tables, WeightedPolytreeTest,
                         ::testing::Values(vyntest::Weights::kProper, vyntest::Weights::kZeroColumns,
                                           vyntest::Weights::kScaledColumns, vyntest::Weights::kZeroTotal),
                         [](const ::testing::TestParamInfo<vyntest::Weights>& param) {
                           return std::string(vyntest::WeightsName(param.param));
                         });

// The hand-drawn networks of the file's head, each without targets (every
// node weighs) and with one target, against closed forms.
class WeightTest : public PearlTest {
 protected:
  void SetUp() override {
    PearlTest::SetUp();
    ExpectMessages();
  }
  // Polytree propagation with the one target (none for -1) answers as the
  // join tree, with the status and these beliefs.
  void Expect(int target, int status, const std::map<int, std::vector<double>>& beliefs) {
    net.ClearAllTargets();
    if (target >= 0) net.SetTarget(target);
    SCOPED_TRACE(testing::Message() << "target " << target);
    ExpectJoinTreeAnswer(net);
    const Answer got = Update(net, VYN_ALG_BN_PEARL);
    EXPECT_EQ(got.status, status) << got.message;
    for (const auto& entry : beliefs) {
      ASSERT_EQ(got.beliefs.count(entry.first), 1u) << entry.first;
      const std::vector<double>& belief = got.beliefs.at(entry.first);
      ASSERT_EQ(belief.size(), entry.second.size());
      for (std::size_t k = 0; k < belief.size(); ++k) EXPECT_NEAR(belief[k], entry.second[k], 1e-12) << entry.first;
    }
  }
};

TEST_F(WeightTest, ChildWithoutEvidenceWeighsWhateverIsAskedFor) {
  // a0 weighs 0.3 x 0.2 against a1's 0.7 x 1, also when A alone is asked
  // for: B's columns weigh A as evidence below it would.
  int a = b.Cpt("A", 2, {}, {0.3, 0.7});
  int bb = b.Cpt("B", 2, {a}, {0.1, 0.1, 0.5, 0.5});
  Expect(-1, VYN_NO_ERROR, {{a, {0.06 / 0.76, 0.7 / 0.76}}, {bb, {0.5, 0.5}}});
  Expect(a, VYN_NO_ERROR, {{a, {0.06 / 0.76, 0.7 / 0.76}}});
}

TEST_F(WeightTest, WeightBeyondAnObservedNodeRefusesTheTargetsOfItsPart) {
  // X's column under o0 is zeros: the part below O weighs 0, and so does
  // the whole part, a target above O included, with both children of X
  // observed or with one (X is then summed into it, which is left alone
  // with probability 0).
  int t = b.Cpt("T", 2, {}, {0.4, 0.6});
  int o = b.Cpt("O", 2, {t}, {0.5, 0.5, 0.2, 0.8});
  int x = b.Cpt("X", 2, {o}, {0.0, 0.0, 0.5, 0.5});
  int y = b.Cpt("Y", 2, {x}, {0.9, 0.1, 0.3, 0.7});
  int z = b.Cpt("Z", 2, {x}, {0.6, 0.4, 0.2, 0.8});
  b.Evidence(y, 0);
  b.Evidence(z, 1);
  b.Evidence(o, 0);
  Expect(-1, VYN_OUT_OF_RANGE, {});
  Expect(t, VYN_OUT_OF_RANGE, {});
  ASSERT_EQ(net.GetNode(z)->Value()->ClearEvidence(), VYN_NO_ERROR);
  Expect(t, VYN_OUT_OF_RANGE, {});
}

TEST_F(WeightTest, ControlledNodeSendsItsParentsNoWeight) {
  int a = b.Cpt("A", 2, {}, {0.3, 0.7});
  int bb = b.Cpt("B", 2, {a}, {0.9, 0.1, 0.2, 0.8});
  int c = b.Cpt("C", 2, {bb}, {0.6, 0.4, 0.1, 0.9});
  ASSERT_EQ(dynamic_cast<VYN_beliefVector&>(*net.GetNode(bb)->Value()).ControlValue(0), VYN_NO_ERROR);
  Expect(-1, VYN_NO_ERROR, {{a, {0.3, 0.7}}, {c, {0.6, 0.4}}});
  Expect(a, VYN_NO_ERROR, {{a, {0.3, 0.7}}});
}

TEST_F(WeightTest, EvidenceDerivedFromADeterministicColumnKeepsTheWeightOfItsOtherParent) {
  // A = a0 makes C = c0 whatever W is; W's column under p1 is zeros.
  int p = b.Cpt("P", 2, {}, {0.3, 0.7});
  int w = b.Cpt("W", 2, {p}, {0.6, 0.4, 0.0, 0.0});
  int a = b.Cpt("A", 2, {}, {0.5, 0.5});
  int c = b.Cpt("C", 2, {w, a}, {1.0, 0.0, 0.3, 0.7, 1.0, 0.0, 0.6, 0.4});
  int d = b.Cpt("D", 2, {c}, {0.8, 0.2, 0.1, 0.9});
  // Derived at the update: entered, the evidence would force C at once.
  net.networkFlags &= ~VYN_NET_FUNCTION_DETERMINE;
  b.Evidence(a, 0);
  b.Evidence(d, 0);
  Expect(-1, VYN_NO_ERROR, {{p, {1.0, 0.0}}, {w, {0.6, 0.4}}});
  Expect(p, VYN_NO_ERROR, {{p, {1.0, 0.0}}});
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
