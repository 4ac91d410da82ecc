// The default join-tree engine driven through VYN_network::UpdateBeliefs and
// CalcProbEvidence: exact beliefs and probability of evidence against
// brute-force enumeration, the decompositions, soft evidence, impossible
// evidence (and the other exact algorithms on it), relevance, size limits,
// long chains (every exact algorithm), the dispatch of algorithms that are
// not built in, and the reference marginals of the shared networks.
//
// Hand-drawn graphs (arcs point down):
//
//   soft:  A         impossible:    A (4 outcomes)      relevance:  A     D
//          |                      / | \                             |     |
//          X  (soft evidence)    B  C  D                            B     E
//          |                   B, C observed: each allows           |
//          C                   two outcomes of A, jointly none      C
//
//   wide (size limits): roots T0 .. T30, and one child B(a,b) of every pair
//   Ta, Tb: the moral graph holds all 31 roots in one clique.
//
//   grid (size limits): R x R nodes, each with the parents above and to its
//   left; a small chain P -> Q lies beside it.
//
//   forced:  P    T     Y = 1 allows X = 1 only, which allows P = 1 only;
//            |    |     the targets T and Z need none of P, X, Y.
//            X    |
//            |    |
//            Y -> Z
//
//   tiny weights (d = 4.9e-324, the smallest subnormal double):
//
//     separator:  A      B: A0 -> (0, d), A1 -> (d, 0.529); B = 1 observed
//                / \     C: A0 -> (0.5, 0.5), A1 -> (d, 0)
//               B   C    B's clique sends (d, 0.529) over A, whose ratio
//                        decides C's beliefs against C's own d
//
//     nuisance:   R -> A -> B   R (1e-300, 1e-300); A: R0 -> (d, d),
//                               R1 -> (d, 0); B = 0 observed
//
//     ancestors:  R -> A -> B -> C -> D   R and A as in nuisance but for
//                               A: R1 -> (2d, 0); targets C and D, groups
//                               of one target, size limits of 1
//
//     below:      X -> Y -> Z   Y = 0 and Z = 0 observed, each an entry of
//                               about 1e-300: P(e) = 7.5e-601
//
// Random networks: 2 to 12 nodes, two to four outcomes, up to three parents
// among the earlier nodes, CPTs (some columns deterministic) and noisy-MAX
// nodes; evidence from a forward sample, sometimes soft evidence and
// targets.

#include "inference/exact/tsclustering.h"
#include "inference/exact/tstriangulator.h"

#include "definitions/cidefinition.h"
#include "definitions/valbeliefvector.h"
#include "foundation/dmatrix.h"
#include "foundation/doublearray.h"
#include "foundation/errorstrings.h"
#include "foundation/generalclases.h"
#include "foundation/intarray.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodedef.h"
#include "network/nodeval.h"
#include "bruteforce.h"
#include "naivebayes.h"
#include "netbuild.h"
#include "shareddata.h"
#include "vyntest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace tsclustering_test {
namespace {

using vyntest::Beliefs;
using vyntest::BruteForce;
using vyntest::Builder;
using vyntest::Enumerate;
using vyntest::MakeRandom;
using vyntest::RandomNet;
using vyntest::Sample;
using vyntest::Cpt;
using vyntest::Doubles;
using vyntest::Outcomes;
using vyntest::Table;

VYN_nodeValue* Value(VYN_network& net, int h) { return net.GetNode(h)->Value(); }

// Every unobserved value loses VYN_VALUE_VALID (observed values keep their
// one-hot beliefs, which no algorithm writes).
void ClearValid(VYN_network& net) { net.InvalidateAllBeliefs(); }

std::set<int> Targets(VYN_network& net) {
  std::set<int> out;
  for (int h = net.GetFirstNode(); h >= 0; h = net.GetNextNode(h)) {
    if (net.IsTarget(h) == 1) out.insert(h);
  }
  return out;
}

// Evidence flags and outcome of every value, to compare before and after.
std::map<int, std::pair<int, int>> EvidenceState(VYN_network& net) {
  std::map<int, std::pair<int, int>> out;
  const int bits = VYN_VALUE_EVIDENCE | VYN_VALUE_PROPAGATED_EVIDENCE | VYN_VALUE_SOFT_EVIDENCE;
  for (int h = net.GetFirstNode(); h >= 0; h = net.GetNextNode(h)) {
    VYN_nodeValue* v = Value(net, h);
    out[h] = {v->GetValueFlags() & bits, v->IsObserved() ? v->GetEvidence() : -1};
  }
  return out;
}

class ClusteringTest : public vyntest::VynTest {
 protected:
  // Beliefs of the nodes in `which` against the oracle.
  void ExpectExact(const BruteForce& truth, const std::vector<int>& which, const std::string& what) {
    vyntest::ExpectBeliefs(net, truth, which, 1e-9, what);
  }

  VYN_network net;
  Builder b{net};
};

// Exactness on random networks

// Decomposition settings: the algorithm and the properties that make its
// groups small or its size limits tiny, so that groups fail and split; and
// the second join-tree engine.
struct Variant {
  int algorithm;
  std::vector<std::pair<const char*, const char*>> properties;
};

const Variant kVariants[] = {
    {VYN_ALG_BN_CLUSTERING, {}},
    {VYN_ALG_BN_LINEAR_DECOMP, {}},
    {VYN_ALG_BN_LINEAR_DECOMP, {{"VYN_REL_DECOMP_THRESHOLD", "2"}}},
    {VYN_ALG_BN_LINEAR_DECOMP, {{"VYN_REL_DECOMP_THRESHOLD", "3"}, {"VYN_REL_DECOMP_THRESHOLD3", "1"}}},
    {VYN_ALG_BN_LINEAR_DECOMP, {{"VYN_REL_DECOMP_THRESHOLD", "x"}, {"VYN_REL_DECOMP_THRESHOLD2", "1"}}},
    {VYN_ALG_BN_RECURSIVE_DECOMP, {}},
    {VYN_ALG_BN_RECURSIVE_DECOMP, {{"VYN_REL_DECOMP_THRESHOLD2", "1"}}},
    {VYN_ALG_BN_NEW_CLUSTERING, {}},
};

TEST_F(ClusteringTest, RandomNetworksGiveBruteForceBeliefsAndProbabilityOfEvidence) {
  std::mt19937 rng(20240612);
  int withEvidence = 0;
  for (int trial = 0; trial < 120; ++trial) {
    VYN_network rnet;
    RandomNet r = MakeRandom(rnet, rng);
    rnet.noisyMAXRelevance = trial % 2 == 0;
    const std::vector<int> sample = Sample(rnet, r.handles, rng);
    std::uniform_int_distribution<int> pick(0, static_cast<int>(r.handles.size()) - 1), few(0, 4);
    for (int k = few(rng); k > 0; --k) {
      std::size_t i = static_cast<std::size_t>(pick(rng));
      if (Value(rnet, r.handles[i])->IsObserved()) continue;
      ASSERT_EQ(Value(rnet, r.handles[i])->SetEvidence(sample[i]), VYN_NO_ERROR);
    }
    const bool soft = trial % 5 == 4;
    if (soft) {
      int h = r.handles[static_cast<std::size_t>(pick(rng))];
      if (!Value(rnet, h)->IsObserved()) {
        std::vector<double> w(static_cast<std::size_t>(Outcomes(rnet, h)));
        for (std::size_t s = 0; s < w.size(); ++s) w[s] = 0.1 + 0.2 * static_cast<double>(s);
        ASSERT_EQ(Value(rnet, h)->SetSoftEvidence(w), VYN_NO_ERROR);
      }
    }
    std::vector<int> check = r.handles;
    if (trial % 3 == 1) {
      check.clear();
      for (int k = 1 + few(rng) % 3; k > 0; --k) {
        int h = r.handles[static_cast<std::size_t>(pick(rng))];
        if (rnet.IsTarget(h) == 0) rnet.SetTarget(h);
        check.push_back(h);
      }
    }
    const BruteForce truth = Enumerate(rnet);
    ASSERT_GT(truth.pe, 0.0);
    const std::set<int> targets = Targets(rnet);
    const auto evidence = EvidenceState(rnet);
    const int nodes = rnet.GetNumberOfNodes();

    for (const Variant& variant : kVariants) {
      std::string what = "trial " + std::to_string(trial) + ", algorithm " + std::to_string(variant.algorithm);
      rnet.UserProperties().CleanUp(0);
      for (const auto& prop : variant.properties) {
        ASSERT_EQ(rnet.UserProperties().AddProperty(prop.first, prop.second), VYN_NO_ERROR);
        what += std::string(", ") + prop.first + "=" + prop.second;
      }
      rnet.SetDefaultBNAlgorithm(variant.algorithm);
      ClearValid(rnet);
      ASSERT_EQ(rnet.UpdateBeliefs(), VYN_NO_ERROR) << what;
      for (int h : check) {
        if (Value(rnet, h)->IsObserved()) continue;
        SCOPED_TRACE(what + ", node " + rnet.GetNode(h)->GetId());
        ASSERT_TRUE(Value(rnet, h)->IsValueValid());
        std::vector<double> got = Beliefs(rnet, h);
        for (std::size_t s = 0; s < got.size(); ++s) EXPECT_NEAR(got[s], truth.posterior.at(h)[s], 1e-9);
      }
      EXPECT_EQ(Targets(rnet), targets) << what;
      EXPECT_EQ(EvidenceState(rnet), evidence) << what;
      EXPECT_EQ(rnet.GetNumberOfNodes(), nodes) << what;  // no temporary node is left
    }
    rnet.UserProperties().CleanUp(0);

    // The probability of the hard evidence, conditioned on the soft
    // evidence: P(e, s) / P(s).
    const double pe = soft ? truth.pe / Enumerate(rnet, false).pe : truth.pe;
    withEvidence += rnet.IsThereAnyEvidence();
    const int flags = rnet.networkFlags;
    const int mask = rnet.changeMask;
    // Each method on its own (the join tree's would otherwise hide behind
    // the fallback to the chain rule), then the entry.
    for (int method = 0; method < 3; ++method) {
      SCOPED_TRACE(testing::Message() << "trial " << trial << ", method " << method);
      double p = -5.0;
      bool ok = method == 0   ? rnet.CalcProbEvidence_JoinTree(p)
                : method == 1 ? rnet.CalcProbEvidence_ChainRule(p)
                              : rnet.CalcProbEvidence(p, false);
      ASSERT_TRUE(ok);
      EXPECT_NEAR(p, pe, 1e-9 * std::max(pe, 1e-3));
      EXPECT_EQ(Targets(rnet), targets);
      EXPECT_EQ(EvidenceState(rnet), evidence);
      EXPECT_EQ(rnet.networkFlags, flags);
      EXPECT_EQ(rnet.changeMask, mask);
    }
  }
  EXPECT_GT(withEvidence, 40);
}

// Soft evidence

TEST_F(ClusteringTest, SoftEvidenceEqualsAnObservedLikelihoodChild) {
  const Table w = {0.2, 0.5, 0.3};
  int a = b.Cpt("A", 3, {}, {0.5, 0.3, 0.2});
  int x = b.Cpt("X", 3, {a}, {0.6, 0.3, 0.1, 0.2, 0.2, 0.6, 0.1, 0.8, 0.1});
  int c = b.Cpt("C", 2, {x}, {0.9, 0.1, 0.4, 0.6, 0.25, 0.75});
  int y = b.Cpt("Y", 2, {}, {0.7, 0.3});
  ASSERT_EQ(Value(net, y)->SetSoftEvidence({0.9, 0.3}), VYN_NO_ERROR);  // two temporary nodes
  ASSERT_EQ(Value(net, x)->SetSoftEvidence(w), VYN_NO_ERROR);

  // The same model with explicit children that carry the likelihoods.
  VYN_network twin;
  Builder t(twin);
  int ta = t.Cpt("A", 3, {}, {0.5, 0.3, 0.2});
  int tx = t.Cpt("X", 3, {ta}, {0.6, 0.3, 0.1, 0.2, 0.2, 0.6, 0.1, 0.8, 0.1});
  int tc = t.Cpt("C", 2, {tx}, {0.9, 0.1, 0.4, 0.6, 0.25, 0.75});
  int ty = t.Cpt("Y", 2, {}, {0.7, 0.3});
  int lx = t.Cpt("LX", 2, {tx}, {0.2, 0.8, 0.5, 0.5, 0.3, 0.7});
  int ly = t.Cpt("LY", 2, {ty}, {0.75, 0.25, 0.25, 0.75});  // {0.9, 0.3} normalised
  ASSERT_EQ(Value(twin, lx)->SetEvidence(0), VYN_NO_ERROR);
  ASSERT_EQ(Value(twin, ly)->SetEvidence(0), VYN_NO_ERROR);
  ASSERT_EQ(twin.UpdateBeliefs(), VYN_NO_ERROR);

  for (bool withTarget : {false, true}) {
    if (withTarget) net.SetTarget(a);
    ClearValid(net);
    ASSERT_EQ(net.UpdateBeliefs(), VYN_NO_ERROR);
    const std::vector<std::pair<int, int>> pairs = {{a, ta}, {x, tx}, {c, tc}, {y, ty}};
    for (const auto& pr : pairs) {
      if (withTarget && pr.first != a) {
        EXPECT_FALSE(Value(net, pr.first)->IsValueValid());
        continue;
      }
      ASSERT_TRUE(Value(net, pr.first)->IsValueValid());
      std::vector<double> got = Beliefs(net, pr.first), want = Beliefs(twin, pr.second);
      for (std::size_t s = 0; s < got.size(); ++s) EXPECT_NEAR(got[s], want[s], 1e-12);
    }
    ExpectExact(Enumerate(net), {a}, "oracle");
    // The temporary nodes are gone; the soft evidence stays.
    EXPECT_EQ(net.GetNumberOfNodes(), 4);
    EXPECT_EQ(net.FindNode("@"), VYN_OUT_OF_RANGE);
    EXPECT_EQ(net.GetChildren(x).NumItems(), 1);
    EXPECT_EQ(net.GetChildren(y).NumItems(), 0);
    std::vector<double> kept;
    ASSERT_EQ(Value(net, x)->GetSoftEvidence(kept), VYN_NO_ERROR);
    for (std::size_t s = 0; s < w.size(); ++s) EXPECT_NEAR(kept[s], w[s], 1e-15);
  }
}

// Impossible evidence and the probability of evidence

TEST_F(ClusteringTest, ImpossibleEvidenceLeavesNodesInvalidAndHasProbabilityZero) {
  int a = b.Cpt("A", 4, {}, {0.1, 0.2, 0.3, 0.4});
  // B = 0 allows A in {0, 1}, C = 0 allows A in {2, 3}: each is possible, both are not.
  int bb = b.Cpt("B", 2, {a}, {0.5, 0.5, 0.4, 0.6, 0, 1, 0, 1});
  int c = b.Cpt("C", 2, {a}, {0, 1, 0, 1, 0.3, 0.7, 0.8, 0.2});
  int d = b.Cpt("D", 2, {a}, {0.1, 0.9, 0.2, 0.8, 0.3, 0.7, 0.4, 0.6});
  ASSERT_EQ(Value(net, bb)->SetEvidence(0), VYN_NO_ERROR);
  ASSERT_EQ(Value(net, c)->SetEvidence(0), VYN_NO_ERROR);
  const auto evidence = EvidenceState(net);

  // Every exact algorithm answers the same: the failure named, nothing guessed.
  ExpectMessages();
  for (int algorithm : {VYN_ALG_BN_CLUSTERING, VYN_ALG_BN_LINEAR_DECOMP, VYN_ALG_BN_RECURSIVE_DECOMP,
                        VYN_ALG_BN_PEARL, VYN_ALG_BN_NEW_CLUSTERING}) {
    net.SetDefaultBNAlgorithm(algorithm);
    ClearValid(net);
    ErrorH.Flush();
    EXPECT_EQ(net.UpdateBeliefs(), VYN_OUT_OF_RANGE) << algorithm;
    EXPECT_STREQ(ErrorH.GetLastErrorMessage(), "The evidence is impossible: the beliefs of node [A] cannot be computed");
    EXPECT_FALSE(Value(net, a)->IsValueValid()) << algorithm;
    EXPECT_FALSE(Value(net, d)->IsValueValid()) << algorithm;
  }
  ErrorH.Flush();
  // With relevance on, as the user has it, and off.
  for (int flags : {net.networkFlags, VYN_NET_FUNCTION_DETERMINE}) {
    net.networkFlags = flags;
    for (bool chainRule : {false, true}) {
      double p = -5.0;
      EXPECT_TRUE(net.CalcProbEvidence(p, chainRule));
      EXPECT_EQ(p, 0.0);
      EXPECT_EQ(EvidenceState(net), evidence);
      EXPECT_EQ(net.networkFlags, flags);
      EXPECT_EQ(net.changeMask, VYN_CHANGE_DEFAULT_MASK);
    }
  }
}

// A network's probability of evidence with soft evidence: the hard
// evidence's probability given the soft evidence, by both methods.
//
//   A (0.5, 0.5), soft evidence (0.25, 0.75)
//   |
//   B: A0 -> (0.8, 0.2), A1 -> (0.4, 0.6); observed B = 0
//
// P(B = 0, s) = 0.5 * 0.25 * 0.8 + 0.5 * 0.75 * 0.4 = 0.25 and
// P(s) = 0.5 * 0.25 + 0.5 * 0.75 = 0.5, so P(B = 0 | s) = 0.5 (ignoring s it
// would be 0.6).
TEST_F(ClusteringTest, ProbabilityOfEvidenceIsConditionedOnSoftEvidence) {
  int a = b.Cpt("A", 2, {}, {0.5, 0.5});
  int bb = b.Cpt("B", 2, {a}, {0.8, 0.2, 0.4, 0.6});
  ASSERT_EQ(Value(net, a)->SetSoftEvidence({0.25, 0.75}), VYN_NO_ERROR);
  ASSERT_EQ(net.SetTarget(bb), VYN_NO_ERROR);
  struct Case {
    const char* name;
    bool hard;
    double expected;
  };
  for (const Case& c : {Case{"hard and soft evidence", true, 0.5}, Case{"soft evidence only", false, 1.0}}) {
    if (c.hard) {
      ASSERT_EQ(Value(net, bb)->SetEvidence(0), VYN_NO_ERROR);
    }
    const auto evidence = EvidenceState(net);
    for (int method = 0; method < 3; ++method) {
      SCOPED_TRACE(testing::Message() << c.name << ", method " << method);
      double p = -5.0;
      bool ok = method == 0   ? net.CalcProbEvidence_JoinTree(p)
                : method == 1 ? net.CalcProbEvidence_ChainRule(p)
                              : net.CalcProbEvidence(p, false);
      ASSERT_TRUE(ok);
      EXPECT_NEAR(p, c.expected, 1e-12);
      EXPECT_EQ(Targets(net), std::set<int>{bb});
      EXPECT_EQ(EvidenceState(net), evidence);
      EXPECT_EQ(net.GetNumberOfNodes(), 2);
      std::vector<double> kept;
      ASSERT_EQ(Value(net, a)->GetSoftEvidence(kept), VYN_NO_ERROR);
      EXPECT_EQ(kept, (std::vector<double>{0.25, 0.75}));
    }
    if (c.hard) {
      ASSERT_EQ(Value(net, bb)->ClearEvidence(), VYN_NO_ERROR);
    }
  }
}

// A table holding NaN, an infinity or a negative number is refused by the
// update with -4, and no belief stays valid.
TEST_F(ClusteringTest, TablesThatAreNotDistributionsAreRefused) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    const char* node;
    int index;  // entry of the node's table (canonical models: weights)
    double value;
  };
  const Case cases[] = {
      {"NaN in a CPT", "B", 1, nan},
      {"infinity in a CPT", "A", 0, inf},
      {"negative entry in a CPT", "B", 3, -0.25},
      {"NaN in noisy-MAX weights", "M", 0, nan},
  };
  int a = b.Cpt("A", 2, {}, {0.3, 0.7});
  int bb = b.Cpt("B", 2, {a}, {0.9, 0.1, 0.2, 0.8});
  b.Max("M", 2, {a}, {0.6, 0.4, 0.0, 1.0, 0.1, 0.9});
  int c = b.Cpt("C", 2, {bb}, {0.5, 0.5, 0.4, 0.6});
  ExpectMessages();
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ASSERT_EQ(net.UpdateBeliefs(), VYN_NO_ERROR);
    ASSERT_TRUE(Value(net, c)->IsValueValid());
    VYN_nodeDefinition* def = net.GetNode(net.FindNode(k.node))->Definition();
    VYN_Dmatrix* table = nullptr;
    if (auto* ci = dynamic_cast<VYN_ciDefinition*>(def)) {
      table = &ci->GetCiWeights();
    } else {
      ASSERT_EQ(def->GetDefinition(&table), VYN_NO_ERROR);
    }
    const double saved = table->Subscript(k.index);
    table->Subscript(k.index) = k.value;
    ErrorH.Flush();
    EXPECT_EQ(net.UpdateBeliefs(), VYN_INVALID_VALUE);
    EXPECT_EQ(std::string(ErrorH.GetLastErrorMessage()),
              std::string("The table of node [") + k.node +
                  "] holds NaN, an infinity or a negative number: beliefs cannot be computed");
    for (int h = net.GetFirstNode(); h >= 0; h = net.GetNextNode(h)) {
      EXPECT_FALSE(Value(net, h)->IsValueValid()) << net.GetNode(h)->GetId();
    }
    table->Subscript(k.index) = saved;
  }
  ErrorH.Flush();

  // A file with a probability too large for a double reads with its
  // warning, as before; the update refuses it.
  VYN_network read;
  ASSERT_EQ(read.ReadFile(vyntest::TestData("vyn/bad/infinite_probability.vyn").c_str(), VYN_FORMAT_VYN, nullptr),
            VYN_NO_ERROR);
  EXPECT_EQ(ErrorH.GetLastError(), VYN_OBJECT_NOT_CONSISTENT);
  ErrorH.Flush();
  EXPECT_EQ(read.UpdateBeliefs(), VYN_INVALID_VALUE);
  EXPECT_STREQ(ErrorH.GetLastErrorMessage(),
               "The table of node [A] holds NaN, an infinity or a negative number: beliefs cannot be computed");
  EXPECT_FALSE(Value(read, read.FindNode("B"))->IsValueValid());
}

// Evidence of probability 0 ends as impossible evidence entered directly
// does, however it was entered: refused with the same status and message,
// or (with relevance off) the update answers it and no belief it touches
// stays valid.
//
//   A (1, 0) --> E (a copy of A)        P (0.5, 0.5) --> Q, R (copies of P)
TEST_F(ClusteringTest, ImpossibleEvidenceEndsAsWhenEnteredDirectly) {
  const Table copy = {1, 0, 0, 1};
  int a = b.Cpt("A", 2, {}, {1.0, 0.0});
  int e = b.Cpt("E", 2, {a}, copy);
  int p = b.Cpt("P", 2, {}, {0.5, 0.5});
  int q = b.Cpt("Q", 2, {p}, copy);
  int r = b.Cpt("R", 2, {p}, copy);
  const std::string impossibleA = "Outcome [State1] of node [A] is impossible";
  ExpectMessages();

  // Refused when it is entered, directly or through functional
  // determination; then the refused observation is named last.
  const std::vector<std::vector<std::string>> logs = {
      {impossibleA}, {impossibleA, "Outcome [State1] of node [E] conflicts with the evidence already entered"}};
  for (int observed : {a, e}) {
    SCOPED_TRACE(net.GetNode(observed)->GetId());
    ErrorH.Flush();
    EXPECT_EQ(Value(net, observed)->SetEvidence(1), VYN_OUT_OF_RANGE);
    EXPECT_EQ(vyntest::LoggedMessages(), logs[observed == a ? 0 : 1]);
    EXPECT_FALSE(Value(net, a)->IsObserved());
    EXPECT_FALSE(Value(net, e)->IsObserved());
  }

  // With relevance off nothing is checked when evidence is entered; the
  // update answers it. The refusal names the first node of the impossible
  // part, in handle order, that is not observed; the other part is
  // computed. Soft evidence (0, 1) on `soft` counts as an observation.
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> evidence;
    int soft;
    std::string message;
    std::vector<int> invalid;
    std::vector<int> valid;
  };
  const Case cases[] = {
      {"impossible outcome entered directly", {{a, 1}}, -1,
       "The evidence is impossible: the beliefs of node [E] cannot be computed", {e}, {p, q, r}},
      {"impossible outcome forced by a copy", {{e, 1}}, -1,
       "The evidence is impossible: the beliefs of node [A] cannot be computed", {a}, {p, q, r}},
      {"two copies observed at different outcomes", {{q, 0}, {r, 1}}, -1,
       "The evidence is impossible: the beliefs of node [P] cannot be computed", {p}, {a, e}},
      {"soft evidence against a copy's outcome", {{q, 0}}, r,
       "The evidence is impossible: the beliefs of node [P] cannot be computed", {p, r}, {a, e}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    net.networkFlags &= ~VYN_NET_RELEVANCE;
    for (const auto& ev : c.evidence) ASSERT_EQ(Value(net, ev.first)->SetEvidence(ev.second), VYN_NO_ERROR);
    if (c.soft >= 0) {
      ASSERT_EQ(Value(net, c.soft)->SetSoftEvidence({0.0, 1.0}), VYN_NO_ERROR);
    }
    ErrorH.Flush();
    EXPECT_EQ(net.UpdateBeliefs(), VYN_OUT_OF_RANGE);
    EXPECT_EQ(ErrorH.GetLastErrorMessage(), c.message);
    for (int h : c.invalid) EXPECT_FALSE(Value(net, h)->IsValueValid()) << net.GetNode(h)->GetId();
    for (int h : c.valid) EXPECT_TRUE(Value(net, h)->IsValueValid()) << net.GetNode(h)->GetId();
    ASSERT_EQ(net.ClearAllEvidence(), VYN_NO_ERROR);
    net.networkFlags |= VYN_NET_RELEVANCE;
  }
  ErrorH.Flush();
}

// Evidence that earlier evidence forces counts once; a lone observed root
// contributes its prior.
TEST_F(ClusteringTest, ProbabilityOfEvidenceWithForcedAndLoneObservations) {
  int a = b.Cpt("A", 2, {}, {0.3, 0.7});
  int bb = b.Cpt("B", 3, {a}, {1, 0, 0, 0, 0.5, 0.5});  // A = 0 forces B = 0
  int c = b.Cpt("C", 2, {bb}, {0.6, 0.4, 0.1, 0.9, 0.5, 0.5});
  int r = b.Cpt("R", 3, {}, {0.2, 0.3, 0.5});
  ASSERT_EQ(Value(net, a)->SetEvidence(0), VYN_NO_ERROR);
  ASSERT_EQ(Value(net, bb)->GetValueFlags() & VYN_VALUE_PROPAGATED_EVIDENCE, VYN_VALUE_PROPAGATED_EVIDENCE);
  ASSERT_EQ(Value(net, bb)->SetEvidence(0), VYN_NO_ERROR);  // confirms the forced outcome
  ASSERT_EQ(Value(net, c)->SetEvidence(1), VYN_NO_ERROR);
  ASSERT_EQ(Value(net, r)->SetEvidence(2), VYN_NO_ERROR);
  net.SetTarget(c);
  const auto evidence = EvidenceState(net);
  const double want = 0.3 * 1.0 * 0.4 * 0.5;
  EXPECT_NEAR(Enumerate(net).pe, want, 1e-15);
  for (bool chainRule : {false, true}) {
    double p = -5.0;
    ASSERT_TRUE(net.CalcProbEvidence(p, chainRule));
    EXPECT_NEAR(p, want, 1e-15);
    EXPECT_EQ(EvidenceState(net), evidence);
    EXPECT_EQ(Targets(net), std::set<int>{c});
  }
  // No evidence at all: 1 by both methods.
  net.ClearAllEvidence();
  for (bool chainRule : {false, true}) {
    double p = -5.0;
    ASSERT_TRUE(net.CalcProbEvidence(p, chainRule));
    EXPECT_NEAR(p, 1.0, 1e-15);
  }
  VYN_network empty;
  double p = -5.0;
  EXPECT_TRUE(empty.CalcProbEvidence(p, false));
  EXPECT_EQ(p, 1.0);
  EXPECT_EQ(empty.UpdateBeliefs(), VYN_NO_ERROR);
}

// Weights near and below the smallest double (graphs at the top): every
// exact join tree, under each setting of relevance and functional
// determination, gives the beliefs that the tables imply, and the
// probability of evidence is answered where a double holds it and refused
// with its size where it does not.
TEST_F(ClusteringTest, TinyWeightsKeepTheirRatios) {
  const double d = std::numeric_limits<double>::denorm_min();
  struct Case {
    const char* name;
    std::function<void(VYN_network&)> build;
    std::map<std::string, std::vector<double>> beliefs;
    double pe;  // 0: below the smallest double
    const char* refusal;
  };
  const Case cases[] = {
      {"separator",
       [d](VYN_network& n) {
         Builder nb(n);
         int a = nb.Cpt("A", 2, {}, {0.5, 0.5});
         int bb = nb.Cpt("B", 2, {a}, {0, d, d, 0.529});
         nb.Cpt("C", 2, {a}, {0.5, 0.5, d, 0});
         nb.Evidence(bb, 1);
       },
       // Weights d / 2 (A0) and 0.529 d / 2 (A1), the latter all on C0.
       {{"A", {1 / 1.529, 0.529 / 1.529}}, {"C", {0.5145 / 0.7645, 0.25 / 0.7645}}},
       1.0,
       nullptr},
      {"nuisance",
       [d](VYN_network& n) {
         Builder nb(n);
         int r = nb.Cpt("R", 2, {}, {1e-300, 1e-300});
         int a = nb.Cpt("A", 2, {r}, {d, d, d, 0});
         int bb = nb.Cpt("B", 2, {a}, {0.25, 0.75, 0.5, 0.5});
         nb.Evidence(bb, 0);
       },
       // The network weighs 3d 1e-300, B = 0 d 1e-300 of it.
       {{"R", {0.75, 0.25}}, {"A", {0.5, 0.5}}},
       1.0 / 3.0,
       nullptr},
      {"ancestors",
       // The decompositions' groups of one target hold the sum of R and A
       // in place of them where it keeps every digit.
       [d](VYN_network& n) {
         Builder nb(n);
         int r = nb.Cpt("R", 2, {}, {1e-300, 1e-300});
         int a = nb.Cpt("A", 2, {r}, {d, d, 2 * d, 0});
         int bb = nb.Cpt("B", 2, {a}, {0.25, 0.75, 0.5, 0.5});
         int c = nb.Cpt("C", 2, {bb}, {0.9, 0.1, 0.2, 0.8});
         int dd = nb.Cpt("D", 2, {c}, {0.3, 0.7, 0.6, 0.4});
         n.SetTarget(c);
         n.SetTarget(dd);
         n.UserProperties().AddProperty("VYN_REL_DECOMP_THRESHOLD", "1");
         // Limits below the whole tree's size, so that the groups run.
         n.UserProperties().AddProperty("VYN_REL_DECOMP_THRESHOLD2", "1");
         n.UserProperties().AddProperty("VYN_REL_DECOMP_THRESHOLD3", "1");
       },
       // A = (0.75, 0.25), B = (0.3125, 0.6875).
       {{"C", {0.41875, 0.58125}}, {"D", {0.474375, 0.525625}}},
       1.0,
       nullptr},
      {"below",
       [](VYN_network& n) {
         Builder nb(n);
         int x = nb.Cpt("X", 3, {}, {0.25, 0.25, 0.5});
         int y = nb.Cpt("Y", 3, {x}, {1e-300, 0.5, 0.5, 2e-300, 0.5, 0.5, 0, 0.5, 0.5});
         int z = nb.Cpt("Z", 3, {y}, {1e-300, 0.5, 0.5, 0, 0.5, 0.5, 0, 0.5, 0.5});
         nb.Evidence(y, 0);
         nb.Evidence(z, 0);
       },
       {{"X", {1.0 / 3.0, 2.0 / 3.0, 0.0}}},
       0.0,
       "The probability of the evidence, about 1e-601, is below the smallest representable number"},
  };
  for (const Case& c : cases) {
    VYN_network tiny;
    c.build(tiny);
    ErrorH.Flush();
    for (int flags : {VYN_NET_RELEVANCE | VYN_NET_FUNCTION_DETERMINE, VYN_NET_RELEVANCE, VYN_NET_FUNCTION_DETERMINE, 0}) {
      tiny.networkFlags = flags;
      for (int algorithm : {VYN_ALG_BN_CLUSTERING, VYN_ALG_BN_NEW_CLUSTERING, VYN_ALG_BN_LINEAR_DECOMP,
                            VYN_ALG_BN_RECURSIVE_DECOMP}) {
        SCOPED_TRACE(testing::Message() << c.name << ", flags " << flags << ", algorithm " << algorithm);
        tiny.SetDefaultBNAlgorithm(algorithm);
        ClearValid(tiny);
        ASSERT_EQ(tiny.UpdateBeliefs(), VYN_NO_ERROR) << ErrorH.GetLastErrorMessage();
        for (const auto& want : c.beliefs) {
          const int h = tiny.FindNode(want.first.c_str());
          ASSERT_TRUE(Value(tiny, h)->IsValueValid()) << want.first;
          const std::vector<double> got = Beliefs(tiny, h);
          for (std::size_t s = 0; s < got.size(); ++s) EXPECT_NEAR(got[s], want.second[s], 1e-9) << want.first;
        }
      }
      SCOPED_TRACE(testing::Message() << c.name << ", flags " << flags);
      double p = -5.0;
      if (c.refusal == nullptr) {
        ASSERT_TRUE(tiny.CalcProbEvidence_JoinTree(p)) << ErrorH.GetLastErrorMessage();
        EXPECT_NEAR(p, c.pe, 1e-12);
        continue;
      }
      ExpectMessages();
      ErrorH.Flush();
      EXPECT_FALSE(tiny.CalcProbEvidence_JoinTree(p));
      EXPECT_EQ(p, -1.0);
      EXPECT_EQ(ErrorH.GetError(0), VYN_OUT_OF_RANGE);
      EXPECT_STREQ(ErrorH.GetErrorMessage(0), c.refusal);
      ErrorH.Flush();
    }
  }
}

// The noisy-MAX decomposition of the beliefs update changes the probability
// of the evidence by a constant; the probability of evidence must not see it.
TEST_F(ClusteringTest, ObservedNoisyMaxUnderItsRelevancePropertyKeepsExactNumbers) {
  int a = b.Cpt("A", 2, {}, {0.3, 0.7});
  int bb = b.Cpt("B", 3, {}, {0.2, 0.5, 0.3});
  int c = b.Cpt("C", 2, {}, {0.6, 0.4});
  int y = b.Max("Y", 3, {a, bb, c},
                {0.1, 0.3, 0.6, 0, 0, 1,                   // A
                 0.2, 0.2, 0.6, 0.5, 0.3, 0.2, 0, 0, 1,    // B
                 0.4, 0.4, 0.2, 0, 0, 1,                   // C
                 0.05, 0.15, 0.8});                        // leak
  int z = b.Cpt("Z", 2, {a}, {0.9, 0.1, 0.3, 0.7});
  ASSERT_EQ(net.UserProperties().AddProperty("VYN_NOISYMAXRELEVANCE", "1"), VYN_NO_ERROR);
  for (int outcome : {0, 2}) {  // only the last outcome is decomposed
    ASSERT_EQ(Value(net, y)->SetEvidence(outcome), VYN_NO_ERROR);
    const BruteForce truth = Enumerate(net);
    for (int algorithm : {VYN_ALG_BN_CLUSTERING, VYN_ALG_BN_LINEAR_DECOMP, VYN_ALG_BN_RECURSIVE_DECOMP}) {
      net.SetDefaultBNAlgorithm(algorithm);
      ClearValid(net);
      ASSERT_EQ(net.UpdateBeliefs(), VYN_NO_ERROR);
      ExpectExact(truth, {a, bb, c, z},
                  "outcome " + std::to_string(outcome) + ", algorithm " + std::to_string(algorithm));
    }
    double p = -5.0;
    ASSERT_TRUE(net.CalcProbEvidence_JoinTree(p));
    EXPECT_NEAR(p, truth.pe, 1e-12) << "outcome " << outcome << ", join tree";
    ASSERT_TRUE(net.CalcProbEvidence_ChainRule(p));
    EXPECT_NEAR(p, truth.pe, 1e-12) << "outcome " << outcome << ", chain rule";
  }
}

// Relevance

TEST_F(ClusteringTest, NodesOutsideTheTargetsRelevanceAreNotComputed) {
  int a = b.Cpt("A", 2, {}, {0.3, 0.7});
  int bb = b.Cpt("B", 2, {a}, {0.9, 0.1, 0.2, 0.8});
  int c = b.Cpt("C", 3, {bb}, {0.2, 0.3, 0.5, 0.6, 0.3, 0.1});
  int d = b.Cpt("D", 2, {}, {0.4, 0.6});
  int e = b.Cpt("E", 2, {d}, {0.5, 0.5, 0.1, 0.9});
  net.SetTarget(bb);
  ASSERT_EQ(net.UpdateBeliefs(), VYN_NO_ERROR);
  ExpectExact(Enumerate(net), {bb}, "no evidence");
  for (int h : {a, c, d, e}) EXPECT_FALSE(Value(net, h)->IsValueValid()) << net.GetNode(h)->GetId();

  // Evidence below the target makes the chain relevant, still not D and E.
  ASSERT_EQ(Value(net, c)->SetEvidence(2), VYN_NO_ERROR);
  ClearValid(net);
  net.SetTarget(a);
  ASSERT_EQ(net.UpdateBeliefs(), VYN_NO_ERROR);
  ExpectExact(Enumerate(net), {a, bb}, "evidence on C");
  for (int h : {d, e}) EXPECT_FALSE(Value(net, h)->IsValueValid()) << net.GetNode(h)->GetId();
  EXPECT_EQ(Targets(net), (std::set<int>{a, bb}));
}

// Size limits

// Roots T0 .. T(n-1) and a child of every pair; returns the handles.
std::vector<int> MakeWide(VYN_network& net, int roots, std::mt19937& rng) {
  Builder b(net);
  std::uniform_real_distribution<double> u(0.05, 0.95);
  std::vector<int> handles, t;
  for (int i = 0; i < roots; ++i) {
    double p = u(rng);
    t.push_back(b.Cpt("T" + std::to_string(i), 2, {}, {p, 1 - p}));
  }
  handles = t;
  for (int i = 0; i < roots; ++i) {
    for (int j = i + 1; j < roots; ++j) {
      Table table;
      for (int k = 0; k < 4; ++k) {
        double p = u(rng);
        table.push_back(p);
        table.push_back(1 - p);
      }
      std::vector<int> parents = {t[static_cast<std::size_t>(i)], t[static_cast<std::size_t>(j)]};
      handles.push_back(b.Cpt("B" + std::to_string(i) + "_" + std::to_string(j), 2, parents, table));
    }
  }
  return handles;
}

// P(node = 0) of a node whose parents are independent roots.
double FirstOutcomeFromRootParents(VYN_network& net, int h) {
  const VYN_intArray& ps = net.GetParents(h);
  const VYN_Dmatrix& t = Cpt(net, h);
  if (ps.NumItems() == 0) return t.GetItems()[0];
  double pa = Cpt(net, ps.Subscript(0)).GetItems()[0], pb = Cpt(net, ps.Subscript(1)).GetItems()[0];
  const double w[4] = {pa * pb, pa * (1 - pb), (1 - pa) * pb, (1 - pa) * (1 - pb)};
  double sum = 0.0;
  for (int k = 0; k < 4; ++k) sum += w[k] * t.GetItems()[2 * k];
  return sum;
}

TEST_F(ClusteringTest, OversizedJoinTreeFallsBackToTheDecompositionOrFailsCleanly) {
  std::mt19937 rng(5);
  const std::vector<int> handles = MakeWide(net, 31, rng);

  // The whole network in one join tree needs a clique of 31 roots; the
  // linear decomposition computes the nodes in small groups instead.
  for (int algorithm : {VYN_ALG_BN_CLUSTERING, VYN_ALG_BN_RECURSIVE_DECOMP}) {
    net.SetDefaultBNAlgorithm(algorithm);
    ClearValid(net);
    ASSERT_EQ(net.UpdateBeliefs(), VYN_NO_ERROR) << algorithm;
    for (int h : handles) {
      ASSERT_TRUE(Value(net, h)->IsValueValid()) << net.GetNode(h)->GetId();
      EXPECT_NEAR(Beliefs(net, h)[0], FirstOutcomeFromRootParents(net, h), 1e-12) << net.GetNode(h)->GetId();
    }
    EXPECT_EQ(net.GetNumberOfTargets(), 0);
  }

  // With the fallback disabled (an empty value counts) the failure is
  // reported and nothing is computed.
  ExpectMessages();
  net.SetDefaultBNAlgorithm(VYN_ALG_BN_CLUSTERING);
  ASSERT_EQ(net.UserProperties().AddProperty("VYN_REL_DECOMP_DISABLE_FALLBACK", ""), VYN_NO_ERROR);
  ClearValid(net);
  ErrorH.Flush();
  EXPECT_EQ(net.UpdateBeliefs(), VYN_OUT_OF_MEMORY);
  ASSERT_NE(ErrorH.GetErrorMessage(0), nullptr);
  EXPECT_EQ(ErrorH.GetError(0), VYN_OUT_OF_MEMORY);
  const std::string message = ErrorH.GetErrorMessage(0);
  EXPECT_EQ(message.rfind("Exact inference failed: a clique of the join tree", 0), 0u)
      << message;
  EXPECT_EQ(ErrorH.GetErrorMessage(1), nullptr);
  for (int h : handles) EXPECT_FALSE(Value(net, h)->IsValueValid());
}

TEST_F(ClusteringTest, GridBeyondTheLimitsFailsAndTheChainRuleKeepsTheEvidence) {
  ExpectMessages();
  const vyntest::Grid g = vyntest::MakeGrid(net, 34);
  const int corner = g.cells.back();

  // One target whose join tree is too large: no fallback, a clean -42.
  net.SetTarget(corner);
  EXPECT_EQ(net.UpdateBeliefs(), VYN_OUT_OF_MEMORY);
  ASSERT_NE(ErrorH.GetErrorMessage(0), nullptr);
  EXPECT_EQ(std::string(ErrorH.GetErrorMessage(0)).rfind("Exact inference failed: ", 0), 0u);
  EXPECT_FALSE(Value(net, corner)->IsValueValid());
  EXPECT_EQ(Targets(net), std::set<int>{corner});
  ErrorH.Flush();

  // The chain rule computes P(Q) and then fails on the corner: every
  // observation, the flags and the mask are as before, by both methods.
  ASSERT_EQ(Value(net, g.q)->SetEvidence(1), VYN_NO_ERROR);
  ASSERT_EQ(Value(net, corner)->SetEvidence(0), VYN_NO_ERROR);
  net.changeMask = VYN_CHANGE_EVIDENCE_SET | VYN_CHANGE_EVIDENCE_CLEARED;
  net.networkFlags = VYN_NET_FUNCTION_DETERMINE;  // relevance off
  const auto evidence = EvidenceState(net);
  for (bool chainRule : {true, false}) {
    double p = 0.5;
    EXPECT_FALSE(net.CalcProbEvidence(p, chainRule));
    EXPECT_EQ(p, -1.0);
    EXPECT_EQ(EvidenceState(net), evidence);
    EXPECT_EQ(net.networkFlags, VYN_NET_FUNCTION_DETERMINE);
    EXPECT_EQ(net.changeMask, VYN_CHANGE_EVIDENCE_SET | VYN_CHANGE_EVIDENCE_CLEARED);
    EXPECT_EQ(Targets(net), std::set<int>{corner});
    ASSERT_NE(ErrorH.GetErrorMessage(0), nullptr);
    EXPECT_EQ(ErrorH.GetError(0), VYN_OUT_OF_MEMORY);
    ErrorH.Flush();
  }

  // The chain alone is computed as ever.
  net.UnSetTarget(corner);
  net.SetTarget(g.p);
  ASSERT_EQ(net.UpdateBeliefs(), VYN_NO_ERROR);
  EXPECT_NEAR(Beliefs(net, g.p)[0], 0.4 * 0.3 / (0.4 * 0.3 + 0.6 * 0.8), 1e-15);
  EXPECT_EQ(ErrorH.GetErrorMessage(0), nullptr);
}

// A star observed on all children but a few

// Counts the join trees that the default engine builds.
int joinTrees = 0;
void CountJoinTree(const TsTriangulatorStats*) { ++joinTrees; }

// A root with thousands of children, observed on all but every 97th, under
// a limit that the whole tree exceeds (the observed children alone take two
// entries each): the linear decomposition (groups of 4) and the recursive
// one compute the unobserved children in one join tree with the root, not
// one per group or per child, and every belief is the closed form's.
TEST_F(ClusteringTest, DecompositionsComputeAStarsFewUnobservedChildrenInOneJoinTree) {
  vyntest::NaiveBayes nb = vyntest::MakeNaiveBayes(net, vyntest::ScaleSize(3000, 1000), 2, 2, 2718, false);
  vyntest::ObserveNaiveBayes(net, nb, vyntest::Observed::kAllButSome, 31415);
  ASSERT_EQ(net.UserProperties().AddProperty("VYN_REL_DECOMP_THRESHOLD", "4"), VYN_NO_ERROR);
  ASSERT_EQ(net.UserProperties().AddProperty("VYN_REL_DECOMP_THRESHOLD2", "1000"), VYN_NO_ERROR);
  struct Hook {
    Hook() { TsTriangulatorStatsFunc = CountJoinTree; }
    ~Hook() { TsTriangulatorStatsFunc = nullptr; }
  } hook;
  for (int algorithm : {VYN_ALG_BN_LINEAR_DECOMP, VYN_ALG_BN_RECURSIVE_DECOMP}) {
    SCOPED_TRACE(algorithm);
    net.SetDefaultBNAlgorithm(algorithm);
    ClearValid(net);
    joinTrees = 0;
    ASSERT_EQ(net.UpdateBeliefs(), VYN_NO_ERROR);
    EXPECT_EQ(joinTrees, 1);
    vyntest::ExpectNaiveBayesBeliefs(net, nb, 1e-9);
    EXPECT_EQ(net.GetNumberOfTargets(), 0);
  }
}

// Long chains

// X0 -> X1 -> ... (handles 0 .. length - 1) with the same table at every
// step, without the relevance steps.
void MakeChain(VYN_network& net, int length, const Table& root, const Table& step) {
  net.networkFlags = 0;
  vyntest::MakeChain(net, length, root, {step});
}

// P(Xi = 0 | evidence) for every node of such a chain, by forward-backward
// normalised at every step; `observed` maps node to outcome.
std::vector<double> ChainPosteriors(int length, const Table& root, const Table& step,
                                    const std::map<int, int>& observed) {
  auto clamp = [&observed](int i, std::array<double, 2>& a) {
    auto it = observed.find(i);
    if (it != observed.end()) a[static_cast<std::size_t>(1 - it->second)] = 0.0;
  };
  std::vector<std::array<double, 2>> alpha(static_cast<std::size_t>(length)), beta(alpha.size());
  alpha[0] = {root[0], root[1]};
  clamp(0, alpha[0]);
  for (std::size_t i = 1; i < alpha.size(); ++i) {
    std::array<double, 2> a{};
    for (std::size_t s = 0; s < 2; ++s) a[s] = alpha[i - 1][0] * step[s] + alpha[i - 1][1] * step[2 + s];
    clamp(static_cast<int>(i), a);
    const double z = a[0] + a[1];
    alpha[i] = {a[0] / z, a[1] / z};
  }
  beta.back() = {1.0, 1.0};
  for (std::size_t i = beta.size() - 1; i-- > 0;) {
    std::array<double, 2> next = beta[i + 1];
    clamp(static_cast<int>(i) + 1, next);
    std::array<double, 2> bt{};
    for (std::size_t s = 0; s < 2; ++s) bt[s] = step[2 * s] * next[0] + step[2 * s + 1] * next[1];
    const double z = bt[0] + bt[1];
    beta[i] = {bt[0] / z, bt[1] / z};
  }
  std::vector<double> out(alpha.size());
  for (std::size_t i = 0; i < out.size(); ++i) {
    const double p0 = alpha[i][0] * beta[i][0], p1 = alpha[i][1] * beta[i][1];
    out[i] = p0 / (p0 + p1);
  }
  return out;
}

TEST_F(ClusteringTest, LongChainIsUpdatedOnASmallStack) {
  const int length = vyntest::ScaleSize(100000, 2000);
  const Table root = {0.3, 0.7}, step = {0.9, 0.1, 0.2, 0.8};
  MakeChain(net, length, root, step);
  if (HasFatalFailure()) return;
  const int observed = length - 5;
  ASSERT_EQ(Value(net, observed)->SetEvidence(0), VYN_NO_ERROR);
  const std::vector<double> posterior = ChainPosteriors(length, root, step, {{observed, 0}});

  for (int algorithm : {VYN_ALG_BN_CLUSTERING, VYN_ALG_BN_LINEAR_DECOMP, VYN_ALG_BN_RECURSIVE_DECOMP,
                        VYN_ALG_BN_PEARL, VYN_ALG_BN_NEW_CLUSTERING}) {
    net.SetDefaultBNAlgorithm(algorithm);
    ClearValid(net);
    int res = -99;
    vyntest::RunOnStack(vyntest::kJavaThreadStack, [&] { res = net.UpdateBeliefs(); });
    ASSERT_EQ(res, VYN_NO_ERROR) << algorithm;
    for (int i : {0, length / 2, observed - 3, observed - 1, observed + 1, length - 1}) {
      ASSERT_TRUE(Value(net, i)->IsValueValid()) << i;
      EXPECT_NEAR(Beliefs(net, i)[0], posterior[static_cast<std::size_t>(i)], 1e-9)
          << "algorithm " << algorithm << ", node " << i;
    }
  }
}

// The recursive decomposition under a small size limit splits a chain into
// many groups, each of which needs every node above it: the nodes that
// earlier groups computed stand there as one node holding their sum. Every
// node is checked against forward-backward, with evidence above, inside and
// below the groups, and with targets (the nodes between them are summed
// from the start).
TEST_F(ClusteringTest, RecursiveDecompositionSplittingAChainManyTimesMatchesForwardBackward) {
  const int length = vyntest::ScaleSize(5000, 1500);
  const Table root = {0.3, 0.7}, step = {0.9, 0.1, 0.2, 0.8};
  MakeChain(net, length, root, step);
  if (HasFatalFailure()) return;
  struct Case {
    const char* name;
    const char* limit;  // "VYN_REL_DECOMP_THRESHOLD2"
    std::map<int, int> observed;
    int targetStride;  // every n-th node a target; 0: none
  };
  const Case cases[] = {
      {"groups of 16", "64", {}, 0},
      {"evidence", "64", {{3, 1}, {length / 3, 0}, {length - 2, 1}}, 0},
      {"targets", "40", {{length / 2, 1}}, 3},
  };
  net.SetDefaultBNAlgorithm(VYN_ALG_BN_RECURSIVE_DECOMP);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    net.ClearAllEvidence();
    net.ClearAllTargets();
    for (const auto& e : c.observed) ASSERT_EQ(Value(net, e.first)->SetEvidence(e.second), VYN_NO_ERROR);
    for (int i = 0; c.targetStride > 0 && i < length; i += c.targetStride) net.SetTarget(i);
    net.UserProperties().CleanUp(0);
    ASSERT_EQ(net.UserProperties().AddProperty("VYN_REL_DECOMP_THRESHOLD2", c.limit), VYN_NO_ERROR);
    ClearValid(net);
    ASSERT_EQ(net.UpdateBeliefs(), VYN_NO_ERROR);
    const std::vector<double> posterior = ChainPosteriors(length, root, step, c.observed);
    for (int i = 0; i < length; ++i) {
      if (c.observed.count(i) > 0 || (c.targetStride > 0 && i % c.targetStride != 0)) continue;
      ASSERT_TRUE(Value(net, i)->IsValueValid()) << i;
      ASSERT_NEAR(Beliefs(net, i)[0], posterior[static_cast<std::size_t>(i)], 1e-9) << i;
    }
  }
  net.UserProperties().CleanUp(0);
}

// The decompositions write the beliefs of ancestors whose outcome evidence
// forces (entered with relevance off, so the reduction finds it), as the
// join tree does, although no target needs them (graph "forced").
TEST_F(ClusteringTest, DecompositionsWriteTheBeliefsOfForcedAncestors) {
  const int p = b.Cpt("P", 2, {}, {0.4, 0.6});
  const int x = b.Cpt("X", 2, {p}, {1, 0, 0.2, 0.8});
  const int y = b.Cpt("Y", 2, {x}, {1, 0, 0.3, 0.7});
  const int t = b.Cpt("T", 2, {}, {0.5, 0.5});
  const int z = b.Cpt("Z", 2, {y, t}, {0.1, 0.9, 0.2, 0.8, 0.3, 0.7, 0.4, 0.6});
  net.networkFlags &= ~VYN_NET_RELEVANCE;
  ASSERT_EQ(Value(net, y)->SetEvidence(1), VYN_NO_ERROR);
  net.networkFlags |= VYN_NET_RELEVANCE;
  net.SetTarget(t);
  net.SetTarget(z);
  for (int algorithm : {VYN_ALG_BN_CLUSTERING, VYN_ALG_BN_LINEAR_DECOMP, VYN_ALG_BN_RECURSIVE_DECOMP}) {
    SCOPED_TRACE(algorithm);
    net.SetDefaultBNAlgorithm(algorithm);
    ClearValid(net);
    ASSERT_EQ(net.UpdateBeliefs(), VYN_NO_ERROR);
    for (int h : {p, x}) {
      ASSERT_TRUE(Value(net, h)->IsValueValid()) << net.GetNode(h)->GetId();
      EXPECT_EQ(Beliefs(net, h), (std::vector<double>{0.0, 1.0})) << net.GetNode(h)->GetId();
    }
    ExpectExact(Enumerate(net), {t, z}, "targets");
  }
}

// Dispatch to the influence-diagram solvers

struct SolverDispatchCase {
  int idAlgorithm;
  int nodeType;  // an extra node of this type
  bool plate;    // the extra node is a plate node
  int status;
  std::vector<std::string> messages;
};

void PrintTo(const SolverDispatchCase& c, std::ostream* os) {
  *os << "ID " << c.idAlgorithm << " node type " << c.nodeType << (c.plate ? " plate" : "");
}

const SolverDispatchCase kSolverDispatch[] = {
    // A decision without utility: beliefs are computed all the same.
    {VYN_ALG_ID_COOPER, VYN_LIST, false, VYN_NO_ERROR, {"Utilities not specified. Policies cannot be evaluated"}},
    // A utility without decision: nothing to choose.
    {VYN_ALG_ID_SHACHTER, VYN_TABLE, false, VYN_OUT_OF_RANGE, {"Error when running Shachter's algorithm"}},
    // A dynamic network meets the solver in its unrolled network, whose ten
    // copies of the utility add up.
    {VYN_ALG_ID_COOPER, VYN_TABLE, true, VYN_NO_ERROR, {}},
};

class SolverDispatchTest : public ClusteringTest, public ::testing::WithParamInterface<SolverDispatchCase> {};

TEST_P(SolverDispatchTest, RunsTheDefaultSolver) {
  ExpectMessages();
  const SolverDispatchCase& sc = GetParam();
  int a = b.Cpt("A", 2, {}, {0.3, 0.7});
  ASSERT_EQ(Value(net, a)->SetSoftEvidence({0.4, 0.6}), VYN_NO_ERROR);
  int extra = net.AddNode(sc.nodeType, "Extra");
  ASSERT_GE(extra, 0);
  if (sc.plate) {
    ASSERT_EQ(net.SetTemporalType(extra, VYN_TEMPORAL_PLATE), VYN_NO_ERROR);
  }
  net.SetDefaultIDAlgorithm(sc.idAlgorithm);
  net.networkFlags |= VYN_NET_AUTO_UPDATE;
  const int nodes = net.GetNumberOfNodes();
  ErrorH.Flush();

  EXPECT_EQ(net.UpdateBeliefs(), sc.status);
  EXPECT_EQ(vyntest::TakeLoggedMessages(), sc.messages);
  EXPECT_EQ(net.GetNumberOfNodes(), nodes);
  EXPECT_TRUE(net.networkFlags & VYN_NET_AUTO_UPDATE);
  EXPECT_EQ(Value(net, a)->IsValueValid(), sc.status == VYN_NO_ERROR);
  if (sc.status == VYN_NO_ERROR) {
    EXPECT_NEAR(vyntest::Beliefs(net, a)[0], 0.3 * 0.4 / (0.3 * 0.4 + 0.7 * 0.6), 1e-12);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, SolverDispatchTest, ::testing::ValuesIn(kSolverDispatch),
                         vyntest::PrintedName());

// Shared networks with reference marginals

TEST_F(ClusteringTest, SharedNetworksMatchReferenceMarginals) {
  VYN_REQUIRE_SHARED_DATA(dir);
  std::vector<std::filesystem::path> refs;
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(dir) / "vyn")) {
    if (entry.path().extension() == ".ref") refs.push_back(entry.path());
  }
  std::sort(refs.begin(), refs.end());
  ASSERT_FALSE(refs.empty());
  for (const auto& ref : refs) {
    std::filesystem::path model = ref;
    model.replace_extension(".vyn");
    SCOPED_TRACE(model.filename().string());
    VYN_network shared;
    ASSERT_EQ(shared.ReadFile(model.string().c_str(), VYN_FORMAT_VYN, nullptr), VYN_NO_ERROR)
        << (ErrorH.GetLastErrorMessage() != nullptr ? ErrorH.GetLastErrorMessage() : "");
    const std::vector<vyntest::RefCase> cases = vyntest::ReadRef(ref.string());
    ASSERT_FALSE(cases.empty());
    for (std::size_t k = 0; k < cases.size(); ++k) {
      SCOPED_TRACE(testing::Message() << "case " << k);
      const vyntest::RefCase& rc = cases[k];
      // Both join-tree engines.
      for (int algorithm : {VYN_ALG_BN_CLUSTERING, VYN_ALG_BN_NEW_CLUSTERING}) {
        SCOPED_TRACE(testing::Message() << "algorithm " << algorithm);
        shared.SetDefaultBNAlgorithm(algorithm);
        vyntest::ExpectReferenceMarginals(shared, rc, 1e-6);
        if (HasFatalFailure()) return;
      }
      shared.SetDefaultBNAlgorithm(VYN_ALG_BN_CLUSTERING);
      if (rc.probEvidence < 0.0) continue;
      for (bool chainRule : {false, true}) {
        double p = -5.0;
        ASSERT_TRUE(shared.CalcProbEvidence(p, chainRule)) << chainRule;
        EXPECT_NEAR(p, rc.probEvidence, 1e-6 * rc.probEvidence) << (chainRule ? "chain rule" : "join tree");
      }
    }
  }
}

}  // namespace
}  // namespace tsclustering_test
