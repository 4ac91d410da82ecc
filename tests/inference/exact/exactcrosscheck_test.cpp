// Every exact algorithm against brute-force enumeration and against the
// default join tree, driven through VYN_network::UpdateBeliefs, on random
// networks whose tables are distributions, hold columns of zeros, hold
// columns that sum to 1.3, leave the network a total weight of 0, hold
// entries near and below the smallest double, or are scaled far above 1
// (the enumeration then keeps an exponent per product). The joint distribution is the product of the
// tables over the total weight; where the default join tree refuses (a part
// of weight 0 holding a node asked for, or evidence of probability 0 there),
// every algorithm refuses with its status and message and leaves the same
// beliefs of the other parts valid.
//
// Random networks: 2 to 12 nodes, two to four outcomes, up to three parents
// among the earlier nodes (bruteforce.h); polytrees for polytree
// propagation. Evidence at the outcomes of a forward sample; in one trial
// of three a few targets.
//
// Underflow: 6 to 14 nodes, two to six outcomes, up to five parents, tables
// with tiny entries or tiny columns; hard evidence at sampled or at random
// outcomes and soft evidence with tiny weights, under each setting of
// relevance and functional determination; one observation changed after an
// update; the probability of the evidence. Stars built by hand whose
// cliques take products below the smallest double that the rest of the
// tree brings back into range.
//
// Large weights (arcs point down): tables scaled by 1e200, every column of
// a node summing to the same number, so that no node weighs its parents;
// the decompositions' groups take such ancestors, once computed, as one
// node or sum them into their child, whose products pass the largest
// double.
//
//   R          R (4.6e199, 3.4e199, 2e199)
//   |          A: every column sums to 1e200
//   A          B, C: distributions; C observed in one case, soft evidence
//   |          on B in another
//   B
//   |
//   C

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

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <iterator>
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
using vyntest::operator<<;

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
    // Every target a group of its own that exceeds its limit: each runs
    // under the default limit, in trees that take the targets after it.
    {"LinearSingles",
     VYN_ALG_BN_LINEAR_DECOMP,
     {{"VYN_REL_DECOMP_THRESHOLD", "1"}, {"VYN_REL_DECOMP_THRESHOLD3", "1"}},
     false},
    {"LinearGroupsOf5Limits8And16",
     VYN_ALG_BN_LINEAR_DECOMP,
     {{"VYN_REL_DECOMP_THRESHOLD", "5"}, {"VYN_REL_DECOMP_THRESHOLD2", "8"}, {"VYN_REL_DECOMP_THRESHOLD3", "16"}},
     false},
    {"Polytree", VYN_ALG_BN_PEARL, {}, true},
};

using Answer = vyntest::UpdateAnswer;

// Tables whose products leave the range of a double: the oracle keeps an
// exponent per product.
bool NeedsExponents(Weights w) {
  return w == Weights::kTinyEntries || w == Weights::kTinyColumns || w == Weights::kLargeColumns;
}

// Makes the row's algorithm and properties the network's.
void Select(VYN_network& net, const Row& row) {
  net.UserProperties().CleanUp(0);
  for (const auto& prop : row.properties) net.UserProperties().AddProperty(prop.first, prop.second);
  net.SetDefaultBNAlgorithm(row.algorithm);
}

Answer Update(VYN_network& net, const Row& row) {
  Select(net, row);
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
    const BruteForce truth = NeedsExponents(GetParam()) ? vyntest::EnumerateWide(net) : vyntest::Enumerate(net);
    const Answer reference = Update(net, kRows[0]);
    // Without targets every node counts, and the join tree computes the
    // whole product of the tables; with targets it leaves out what they do
    // not need (a barren node's weight among it), so there the join tree
    // is the reference.
    if (!targets) {
      SCOPED_TRACE("trial " + std::to_string(trial));
      if (!truth.widePe.IsZero()) {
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

// Networks of up to 40 nodes, beyond enumeration: every decomposition
// against the join tree alone (status, message and every belief it leaves
// valid), with evidence entered with relevance off at drawn outcomes (so
// that some parts have probability 0) and in one trial of two a few
// targets.
TEST_P(ExactCrosscheckTest, LargerNetworksAnswerAsTheJoinTree) {
  std::mt19937 rng(1931 + static_cast<unsigned>(GetParam()));
  for (int trial = 0; trial < 40; ++trial) {
    VYN_network net;
    const vyntest::RandomNet r = vyntest::MakeRandom(net, rng, 40);
    vyntest::SkewColumns(net, r, rng, GetParam());
    std::uniform_int_distribution<int> pick(0, static_cast<int>(r.handles.size()) - 1), few(0, 5);
    net.networkFlags &= ~VYN_NET_RELEVANCE;
    for (int k = few(rng); k > 0; --k) {
      const int h = r.handles[static_cast<std::size_t>(pick(rng))];
      const int outcome = std::uniform_int_distribution<int>(0, vyntest::Outcomes(net, h) - 1)(rng);
      ASSERT_EQ(net.GetNode(h)->Value()->SetEvidence(outcome), VYN_NO_ERROR);
    }
    net.networkFlags |= VYN_NET_RELEVANCE;
    for (int k = trial % 2 == 1 ? 1 + few(rng) : 0; k > 0; --k) {
      net.SetTarget(r.handles[static_cast<std::size_t>(pick(rng))]);
    }
    const Answer reference = Update(net, kRows[0]);
    for (const Row& row : kRows) {
      if (row.algorithm != VYN_ALG_BN_LINEAR_DECOMP && row.algorithm != VYN_ALG_BN_RECURSIVE_DECOMP) continue;
      SCOPED_TRACE("trial " + std::to_string(trial) + ", " + row.name);
      const Answer got = Update(net, row);
      EXPECT_EQ(got.status, reference.status) << got.message;
      EXPECT_EQ(got.message, reference.message);
      ASSERT_EQ(got.beliefs.size(), reference.beliefs.size());
      for (const auto& entry : reference.beliefs) {
        ASSERT_EQ(got.beliefs.count(entry.first), 1u) << net.GetNode(entry.first)->GetId();
        const std::vector<double>& x = got.beliefs.at(entry.first);
        for (std::size_t s = 0; s < x.size(); ++s) EXPECT_NEAR(x[s], entry.second[s], 1e-9);
      }
    }
  }
}

// Networks that weigh 0 in one part, built by hand (arcs point down):
//
//   zero root:  R (all zeros)   C       zero inside:  T1      T2    C
//               |                                    /  \    /
//               X (observed)                        W    Z
//                                           (W all zeros)
//
// The relevance reduction of the join tree decides what is computed,
// refused or written, and the check after every algorithm what is
// answered: every exact algorithm gives the join tree's status, message and
// valid beliefs, the decompositions too where their groups split the part
// that weighs 0 from the other targets.
struct ZeroCase {
  const char* name;
  bool zeroInside;
  std::vector<const char*> targets;
};

const ZeroCase kZeroCases[] = {
    {"ZeroRootTargetsItsChildAndAnother", false, {"X", "C"}},
    {"ZeroRootTargetsAnother", false, {"C"}},
    {"ZeroRootWithoutTargets", false, {}},
    {"ZeroInsideWithoutTargets", true, {}},
    {"ZeroInsideTargetsAroundIt", true, {"T2", "Z", "C"}},
    {"ZeroInsideTargetsAll", true, {"T1", "T2", "W", "Z", "C"}},
};

class ZeroWeightTest : public vyntest::VynTest, public ::testing::WithParamInterface<ZeroCase> {};

TEST_P(ZeroWeightTest, EveryExactAlgorithmAnswersAsTheJoinTree) {
  const ZeroCase& c = GetParam();
  VYN_network net;
  vyntest::Builder b(net);
  if (c.zeroInside) {
    const int t1 = b.Cpt("T1", 2, {}, {0.4, 0.6});
    const int t2 = b.Cpt("T2", 2, {}, {0.7, 0.3});
    b.Cpt("W", 2, {t1}, {0.0, 0.0, 0.0, 0.0});
    b.Cpt("Z", 2, {t1, t2}, {0.1, 0.9, 0.2, 0.8, 0.3, 0.7, 0.4, 0.6});
  } else {
    const int r = b.Cpt("R", 2, {}, {0.0, 0.0});
    b.Evidence(b.Cpt("X", 2, {r}, {0.3, 0.7, 0.6, 0.4}), 1);
  }
  b.Cpt("C", 2, {}, {0.2, 0.8});
  ErrorH.Flush();
  for (const char* id : c.targets) ASSERT_EQ(net.SetTarget(net.FindNode(id)), VYN_NO_ERROR) << id;
  const Answer reference = Update(net, kRows[0]);
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    Answer got = Update(net, row);
    EXPECT_EQ(got.status, reference.status) << got.message;
    EXPECT_EQ(got.message, reference.message);
    // Polytree propagation also writes the nodes around the targets that
    // it computes on; only its targets count.
    if (row.polytreeOnly && !c.targets.empty()) {
      for (auto it = got.beliefs.begin(); it != got.beliefs.end();) {
        it = net.IsTarget(it->first) == 1 ? std::next(it) : got.beliefs.erase(it);
      }
    }
    ASSERT_EQ(got.beliefs.size(), reference.beliefs.size());
    for (const auto& entry : reference.beliefs) {
      SCOPED_TRACE(net.GetNode(entry.first)->GetId());
      ASSERT_EQ(got.beliefs.count(entry.first), 1u);
      const std::vector<double>& x = got.beliefs.at(entry.first);
      ASSERT_EQ(x.size(), entry.second.size());
      for (std::size_t s = 0; s < x.size(); ++s) EXPECT_NEAR(x[s], entry.second[s], 1e-9);
    }
    EXPECT_EQ(static_cast<int>(c.targets.size()), net.GetNumberOfTargets());
  }
}

INSTANTIATE_TEST_SUITE_P(Networks, ZeroWeightTest, ::testing::ValuesIn(kZeroCases),
                         [](const ::testing::TestParamInfo<ZeroCase>& param) { return std::string(param.param.name); });

INSTANTIATE_TEST_SUITE_P(Tables, ExactCrosscheckTest,
                         ::testing::Values(Weights::kProper, Weights::kZeroColumns, Weights::kScaledColumns,
                                           Weights::kZeroTotal, Weights::kTinyEntries, Weights::kTinyColumns,
                                           Weights::kLargeColumns),
                         [](const ::testing::TestParamInfo<Weights>& param) {
                           return std::string(vyntest::WeightsName(param.param));
                         });

// Underflow: every exact algorithm but polytree propagation (the networks
// are not polytrees) against enumeration with an exponent per product,
// under one setting of relevance and functional determination.
struct FlagsCase {
  const char* name;
  int flags;
};

const FlagsCase kFlagsCases[] = {
    {"RelevanceAndDetermination", VYN_NET_RELEVANCE | VYN_NET_FUNCTION_DETERMINE},
    {"RelevanceOnly", VYN_NET_RELEVANCE},
    {"DeterminationOnly", VYN_NET_FUNCTION_DETERMINE},
    {"Neither", 0},
};

class UnderflowTest : public vyntest::VynTest, public ::testing::WithParamInterface<FlagsCase> {
 protected:
  // The answer against the oracle: beliefs of every unobserved node within
  // 1e-9 of the enumeration's, or, for a network of probability 0, the
  // refusal; a part of the network of probability 0 keeps no unobserved
  // belief valid, and the beliefs left valid are those of their parts.
  void ExpectAnswer(VYN_network& net, const Answer& got, const BruteForce& truth, const std::string& what) {
    SCOPED_TRACE(what);
    if (truth.widePe.IsZero()) {
      EXPECT_EQ(got.status, VYN_OUT_OF_RANGE);
      EXPECT_NE(got.message, "");
      const vyntest::PartsTruth parts = vyntest::EnumerateParts<vyntest::WideNumber>(net);
      for (const auto& entry : got.beliefs) {
        SCOPED_TRACE(net.GetNode(entry.first)->GetId());
        const int part = parts.partOf.at(entry.first);
        ASSERT_FALSE(parts.widePe[static_cast<std::size_t>(part)].IsZero());
        const std::vector<double>& want = parts.posterior.at(entry.first);
        for (std::size_t s = 0; s < want.size(); ++s) EXPECT_NEAR(entry.second[s], want[s], 1e-9);
      }
      return;
    }
    ASSERT_EQ(got.status, VYN_NO_ERROR) << got.message;
    for (int h = net.GetFirstNode(); h >= 0; h = net.GetNextNode(h)) {
      if (net.GetNode(h)->Value()->IsObserved()) continue;
      SCOPED_TRACE(net.GetNode(h)->GetId());
      auto found = got.beliefs.find(h);
      ASSERT_NE(found, got.beliefs.end());
      const std::vector<double>& want = truth.posterior.at(h);
      for (std::size_t s = 0; s < want.size(); ++s) EXPECT_NEAR(found->second[s], want[s], 1e-9);
    }
  }
};

// An update after one change of evidence, as a user makes it: without
// relevance nothing invalidates the beliefs but the user.
Answer UpdateAfterChange(VYN_network& net) {
  return vyntest::AnswerUpdate(net, false, (net.networkFlags & VYN_NET_RELEVANCE) == 0);
}

TEST_P(UnderflowTest, EveryExactAlgorithmAnswersAsWideEnumeration) {
  std::mt19937 rng(9157 + static_cast<unsigned>(GetParam().flags));
  vyntest::RandomShape shape;
  shape.minNodes = 6;
  shape.maxNodes = 14;
  shape.maxOutcomes = 6;
  shape.maxParents = 5;
  shape.maxJoint = 8192.0;
  std::uniform_real_distribution<double> coin(0.0, 1.0);
  int tinyEvidence = 0;
  int impossible = 0;
  const int trials = vyntest::ScaleSize(40, 8);
  for (int trial = 0; trial < trials; ++trial) {
    const std::string what = "trial " + std::to_string(trial);
    SCOPED_TRACE(what);
    VYN_network net;
    net.networkFlags = GetParam().flags;
    const vyntest::RandomNet r = vyntest::MakeRandom(net, rng, shape);
    vyntest::SkewColumns(net, r, rng, trial % 2 == 0 ? Weights::kTinyEntries : Weights::kTinyColumns);
    const std::vector<int> sample = vyntest::Sample(net, r.handles, rng);
    std::uniform_int_distribution<int> pick(0, static_cast<int>(r.handles.size()) - 1), few(1, 3);
    // Hard evidence at the sample's outcomes or at any outcome, soft
    // evidence with tiny weights. Evidence refused as it is entered stays
    // out; it must be impossible.
    for (int k = few(rng); k > 0; --k) {
      const std::size_t i = static_cast<std::size_t>(pick(rng));
      VYN_nodeValue* v = net.GetNode(r.handles[i])->Value();
      const int any = std::uniform_int_distribution<int>(0, vyntest::Outcomes(net, r.handles[i]) - 1)(rng);
      const int outcome = sample[i] >= 0 && coin(rng) < 0.6 ? sample[i] : any;
      if (v->IsObserved() || v->SetEvidence(outcome) == VYN_NO_ERROR) continue;
      ErrorH.Flush();
      EXPECT_TRUE(vyntest::EnumerateWide(net, {{r.handles[i], outcome}}).widePe.IsZero()) << "refused at entry";
    }
    for (int k = few(rng) - 1; k > 0; --k) {
      const int h = r.handles[static_cast<std::size_t>(pick(rng))];
      VYN_nodeValue* v = net.GetNode(h)->Value();
      if (v->IsObserved()) continue;
      std::vector<double> w(static_cast<std::size_t>(vyntest::Outcomes(net, h)));
      for (double& x : w) x = coin(rng) < 0.4 ? vyntest::TinyNumber(rng) : coin(rng);
      // The largest weight 1: each weight is its own ratio to the largest,
      // which a tiny one down to 4.9e-324 keeps exactly (a ratio that a
      // double cannot hold is refused).
      *std::max_element(w.begin(), w.end()) = 1.0;
      if (v->SetSoftEvidence(w) == VYN_NO_ERROR) continue;
      ErrorH.Flush();
      // Entered without the network's checks, only to weigh it.
      const int flags = net.networkFlags;
      net.networkFlags = 0;
      ASSERT_EQ(v->SetSoftEvidence(w), VYN_NO_ERROR);
      EXPECT_TRUE(vyntest::EnumerateWide(net).widePe.IsZero()) << "soft evidence refused at entry";
      ASSERT_EQ(v->ClearEvidence(), VYN_NO_ERROR);
      net.networkFlags = flags;
    }

    const BruteForce truth = vyntest::EnumerateWide(net);
    impossible += truth.widePe.IsZero();
    tinyEvidence += !truth.widePe.IsZero() && truth.widePe.Log() < std::log(1e-300);
    for (const Row& row : kRows) {
      if (row.polytreeOnly) continue;
      ExpectAnswer(net, Update(net, row), truth, row.name);
    }

    // The probability of the hard evidence given the soft evidence, or its
    // refusal below the smallest double.
    const BruteForce soft = vyntest::EnumerateWide(net, false);
    for (int method = 0; method < 2; ++method) {
      SCOPED_TRACE(method == 0 ? "join tree method" : "the entry");
      double p = -5.0;
      ErrorH.Flush();
      const bool ok = method == 0 ? net.CalcProbEvidence_JoinTree(p) : net.CalcProbEvidence(p, false);
      const char* message = ErrorH.GetErrorMessage(0);
      const std::string said = message != nullptr ? message : "";
      ErrorH.Flush();
      if (truth.widePe.IsZero() || soft.widePe.IsZero()) {
        EXPECT_TRUE(ok) << said;
        EXPECT_EQ(p, 0.0);
        continue;
      }
      const double logP = truth.widePe.Log() - soft.widePe.Log();
      if (std::fabs(logP - std::log(DBL_MIN)) < 1e-6) continue;  // either answer is right
      if (logP < std::log(DBL_MIN)) {
        EXPECT_FALSE(ok);
        EXPECT_EQ(p, -1.0);
        EXPECT_EQ(said.rfind("The probability of the evidence, about 1e", 0), 0u) << said;
        EXPECT_NE(said.find("is below the smallest representable number"), std::string::npos) << said;
      } else {
        ASSERT_TRUE(ok) << said;
        EXPECT_NEAR(p, std::exp(logP), 1e-9 * std::exp(logP));
      }
    }

    // One observation changed after an update, by the algorithms in turn:
    // entered, or taken back.
    const std::size_t i = static_cast<std::size_t>(trial) % r.handles.size();
    VYN_nodeValue* changed = net.GetNode(r.handles[i])->Value();
    if ((changed->GetValueFlags() & VYN_VALUE_SOFT_EVIDENCE) != 0) continue;
    const Row& row = kRows[static_cast<std::size_t>(trial) % std::size(kRows)];
    if (row.polytreeOnly) continue;
    SCOPED_TRACE(std::string("after a change of ") + net.GetNode(r.handles[i])->GetId() + ", " + row.name);
    Select(net, row);
    const Answer before = vyntest::AnswerUpdate(net, false);
    ExpectAnswer(net, before, truth, "before the change");
    const int res = (changed->GetValueFlags() & VYN_VALUE_EVIDENCE) != 0 ? changed->ClearEvidence()
                                                                          : changed->SetEvidence(std::max(sample[i], 0));
    ErrorH.Flush();
    if (res == VYN_NO_ERROR) ExpectAnswer(net, UpdateAfterChange(net), vyntest::EnumerateWide(net), "after the change");
    net.UserProperties().CleanUp(0);
  }
  EXPECT_GT(tinyEvidence, trials / 8);
  EXPECT_LT(impossible, trials / 2);
}

INSTANTIATE_TEST_SUITE_P(Settings, UnderflowTest, ::testing::ValuesIn(kFlagsCases),
                         [](const ::testing::TestParamInfo<FlagsCase>& param) {
                           return std::string(param.param.name);
                         });

// Stars whose weights lie below the smallest double, so that a clique's
// product of its tables underflows where only the larger factor that the
// rest of the tree sends back brings it into range (the root's other
// outcome is what the evidence leaves): every exact algorithm answers as
// enumeration, never refusing the evidence as impossible, and so does the
// probability of the evidence.
//
//          R           each child of R alone,
//     /  /   \  \      two outcomes each
//   C0  C1  ...  Cn
struct TinyChild {
  vyntest::Table table;  // under R = 0, then under R = 1
  int hard;              // observed outcome, or -1
  std::vector<double> soft;  // soft evidence, or none
};

struct TinyStar {
  const char* name;
  vyntest::Table root;
  std::vector<TinyChild> children;
};

const TinyStar kTinyStars[] = {
    {"SoftEvidenceOnSubnormalEntries",
     {0.5, 0.5},
     {{{1e-160, 1.0, 4.9e-324, 1.0}, -1, {1.0, 0.0}},
      {{1e-310, 0.0, 0.5, 0.5}, -1, {}},
      {{2.2e-308, 0.0, 0.5, 0.5}, -1, {}}}},
    {"HardEvidenceInTinyColumns",
     {0.3, 0.3},
     {{{1e-160, 1e-310, 4.9e-324, 4.9e-324}, 0, {}},
      {{0.0, 1e-310, 0.0, 0.3}, -1, {}},
      {{4.9e-324, 2.2e-308, 2.2e-308, 0.3}, -1, {}}}},
    {"TinyRootAndSubnormalSoftEvidence",
     {4.9e-324, 1e-160},
     {{{1.0, 0.3, 0.3, 0.0}, -1, {}},
      {{2.2e-308, 1e-160, 1e-300, 2.2e-308}, -1, {}},
      {{1e-310, 0.3, 0.0, 1e-160}, -1, {}},
      {{1.0, 4.9e-324, 1e-300, 1e-160}, -1, {}},
      {{1.0, 1e-160, 1e-160, 4.9e-324}, -1, {4.9e-324, 1.0}},
      {{1e-300, 1e-310, 0.3, 2.2e-308}, -1, {4.9e-324, 1.0}}}},
};

// Every row's update answers 0 with each unobserved node's beliefs those
// of the wide enumeration, to 1e-9.
void ExpectEveryRowAsEnumerated(VYN_network& net, const BruteForce& truth) {
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    const Answer got = Update(net, row);
    ASSERT_EQ(got.status, VYN_NO_ERROR) << got.message;
    for (int h = net.GetFirstNode(); h >= 0; h = net.GetNextNode(h)) {
      if (net.GetNode(h)->Value()->IsObserved()) continue;
      SCOPED_TRACE(net.GetNode(h)->GetId());
      ASSERT_EQ(got.beliefs.count(h), 1u);
      const std::vector<double>& want = truth.posterior.at(h);
      for (std::size_t s = 0; s < want.size(); ++s) EXPECT_NEAR(got.beliefs.at(h)[s], want[s], 1e-9);
    }
  }
}

class TinyStarTest : public vyntest::VynTest, public ::testing::WithParamInterface<TinyStar> {};

TEST_P(TinyStarTest, EveryExactAlgorithmAnswersAsWideEnumeration) {
  const TinyStar& c = GetParam();
  VYN_network net;
  vyntest::Builder b(net);
  const int r = b.Cpt("R", 2, {}, c.root);
  for (std::size_t k = 0; k < c.children.size(); ++k) {
    const TinyChild& child = c.children[k];
    const int h = b.Cpt("C" + std::to_string(k), 2, {r}, child.table);
    if (child.hard >= 0) b.Evidence(h, child.hard);
    if (!child.soft.empty()) {
      ASSERT_EQ(net.GetNode(h)->Value()->SetSoftEvidence(child.soft), VYN_NO_ERROR);
    }
  }
  const BruteForce truth = vyntest::EnumerateWide(net);
  ASSERT_FALSE(truth.widePe.IsZero());
  ExpectEveryRowAsEnumerated(net, truth);
  const double logP = truth.widePe.Log() - vyntest::EnumerateWide(net, false).widePe.Log();
  ASSERT_GT(logP, std::log(DBL_MIN));
  for (const bool chainRule : {false, true}) {
    SCOPED_TRACE(chainRule ? "chain rule" : "join tree method");
    double p = -5.0;
    ASSERT_TRUE(net.CalcProbEvidence(p, chainRule)) << ErrorH.GetLastErrorMessage();
    EXPECT_NEAR(p, std::exp(logP), 1e-9 * std::exp(logP));
  }
}

INSTANTIATE_TEST_SUITE_P(Networks, TinyStarTest, ::testing::ValuesIn(kTinyStars),
                         [](const ::testing::TestParamInfo<TinyStar>& param) { return std::string(param.param.name); });

// The chain R -> A -> B -> C of large weights (see the top), with three
// outcomes per node.
struct LargeChain {
  const char* name;
  int observed;  // outcome of C, or -1
  std::vector<double> soft;  // soft evidence on B, or none
};

const LargeChain kLargeChains[] = {
    {"WithoutEvidence", -1, {}},
    {"ObservedBelow", 2, {}},
    {"SoftEvidenceBelow", -1, {0.2, 1.0, 0.5}},
};

class LargeChainTest : public vyntest::VynTest, public ::testing::WithParamInterface<LargeChain> {};

TEST_P(LargeChainTest, EveryExactAlgorithmAnswersAsWideEnumeration) {
  const LargeChain& c = GetParam();
  VYN_network net;
  vyntest::Builder b(net);
  const int r = b.Cpt("R", 3, {}, {4.6e199, 3.4e199, 2e199});
  const int a = b.Cpt("A", 3, {r}, {3e199, 3e199, 4e199, 2e199, 4e199, 4e199, 5e199, 2e199, 3e199});
  const int bb = b.Cpt("B", 3, {a}, {0.2, 0.3, 0.5, 0.6, 0.2, 0.2, 0.1, 0.1, 0.8});
  const int cc = b.Cpt("C", 3, {bb}, {0.7, 0.2, 0.1, 0.3, 0.3, 0.4, 0.1, 0.5, 0.4});
  if (c.observed >= 0) b.Evidence(cc, c.observed);
  if (!c.soft.empty()) {
    ASSERT_EQ(net.GetNode(bb)->Value()->SetSoftEvidence(c.soft), VYN_NO_ERROR);
  }
  const BruteForce truth = vyntest::EnumerateWide(net);
  ASSERT_FALSE(truth.widePe.IsZero());
  ExpectEveryRowAsEnumerated(net, truth);
}

INSTANTIATE_TEST_SUITE_P(Networks, LargeChainTest, ::testing::ValuesIn(kLargeChains),
                         [](const ::testing::TestParamInfo<LargeChain>& param) { return std::string(param.param.name); });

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

const Row kDecompositions[] = {kRows[1], kRows[2], kRows[3], kRows[5], kRows[6], kRows[7], kRows[8]};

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

// link, with observations entered one by one as a user enters them, at a
// seeded draw of nodes: at uniformly drawn outcomes, of which the network
// refuses a few as conflicting (78 of 80 taken; the one tree of the join
// tree fits, while single targets of the decompositions, each reduced
// alone, once went beyond the size limit), and at the outcomes of a
// forward sample with relevance and functional determination off (82).
// The decompositions give the join tree's status, message and beliefs.
TEST_F(SharedNetworkTest, LinkWithObservationsEnteredOneByOneGivesTheJoinTreesAnswer) {
  VYN_REQUIRE_SHARED_DATA(dir);
  struct Case {
    const char* name;
    int tries;
    unsigned seed;
    bool sampled;
    bool checksOff;
  };
  const Case cases[] = {{"uniform outcomes", 80, 39, false, false}, {"sampled, checks off", 82, 1, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VYN_network link;
    ASSERT_EQ(link.ReadFile((dir + "/vyn/link.vyn").c_str(), VYN_FORMAT_VYN, nullptr), VYN_NO_ERROR);
    if (c.checksOff) link.networkFlags &= ~(VYN_NET_RELEVANCE | VYN_NET_FUNCTION_DETERMINE);
    std::vector<int> order;
    const VYN_intArray& partial = link.PartialOrdering();
    for (int i = 0; i < partial.NumItems(); ++i) order.push_back(partial.Subscript(i));
    std::mt19937 sampler(c.seed);
    const std::vector<int> sample = vyntest::Sample(link, order, sampler);
    std::map<int, int> sampled;
    for (std::size_t i = 0; i < order.size(); ++i) sampled[order[i]] = sample[i];
    std::vector<int> nodes;
    for (int h = link.GetFirstNode(); h >= 0; h = link.GetNextNode(h)) nodes.push_back(h);
    std::mt19937 rng(c.seed);
    std::shuffle(nodes.begin(), nodes.end(), rng);
    int taken = 0;
    for (int i = 0; i < c.tries; ++i) {
      const int h = nodes[static_cast<std::size_t>(i)];
      const int drawn = std::uniform_int_distribution<int>(0, vyntest::Outcomes(link, h) - 1)(rng);
      taken += link.GetNode(h)->Value()->SetEvidence(c.sampled ? sampled[h] : drawn) == VYN_NO_ERROR;
    }
    ErrorH.Flush();
    EXPECT_GT(taken, c.tries - 5);
    const Answer reference = Update(link, kRows[0]);
    ASSERT_EQ(reference.status, VYN_NO_ERROR) << reference.message;
    for (const Row& row : {kRows[2], kRows[5]}) {
      SCOPED_TRACE(row.name);
      const Answer got = Update(link, row);
      ASSERT_EQ(got.status, reference.status) << got.message;
      EXPECT_EQ(got.message, reference.message);
      ASSERT_EQ(got.beliefs.size(), reference.beliefs.size());
      for (const auto& entry : reference.beliefs) {
        const std::vector<double>& x = got.beliefs.at(entry.first);
        for (std::size_t s = 0; s < x.size(); ++s) {
          ASSERT_NEAR(x[s], entry.second[s], 1e-9) << link.GetNode(entry.first)->GetId();
        }
      }
    }
  }
}

}  // namespace
}  // namespace exactcrosscheck_test
