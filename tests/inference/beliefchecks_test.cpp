// What a belief update answers where a part of the network (its nodes joined
// by arcs in either direction) has probability 0, for every exact algorithm
// and loopy propagation on the same networks, driven through
// VYN_network::UpdateBeliefs: a node asked for (a target, or every node
// without targets) whose part has probability 0 is refused, -2 naming the
// first such node in handle order (the first not observed, when there is
// one), and no belief of that part stays valid; a node asked for in a part
// of positive probability is valid with the beliefs of enumeration of its
// part, whatever the other parts hold; a part of probability 0 without a
// node asked for refuses nothing. Also after an earlier update (no belief
// of it stays valid where the answer is a refusal), with relevance and
// functional determination off, along the incremental path of automatic
// updates, and on random networks against the per-part oracle.
//
// Hand-drawn graphs (arcs point down; * observed, [T] a target):
//
//   zero column:   A (0.5, 0.5)    Z (0, 0)     B's column under a0 is zeros
//                  |
//                  B
//
//   chain:  A (1, 0)     T (0.2, 0.8)     B's column under a0 is (1, 0),
//           |                             so B = 1 has probability 0
//           B* = 1
//           |
//           C
//
//   barren zeros:  T -> Z (0, 0 | 0, 0)
//
//   observed only: X* = 0 -> Y* = 1 (Y a copy of X)      P (0.3, 0.7)
//
//   copies:  B* = 0 <- A -> C* = 1 (B and C copies of A)  P (0.3, 0.7)
//
//   loop:    A (0.5, 0.5)      B and C copies of A; D = 1 exactly where
//           / \                B and C differ, so D = 1 has probability 0,
//          B   C               which no single table shows
//           \ /
//            D* = 1            P (0.3, 0.7)
//
//   stale:   X (0.5, 0.5) -> Y (1, 0 | 1, 0), X -> W      P (0.3, 0.7)
//
//   incremental:  A (4 outcomes) with children B, C, D: B = 0 allows
//                 A in {0, 1}, C = 0 allows A in {2, 3}    P (0.3, 0.7)
//
//   forced above: X* = 1 -> F <- Q    F a copy of X whatever Q is, so
//                       |             X = 1 forces F = 1 (F keeps its
//                       A -> B, C     unobserved parent Q); A, B, C as in
//                                     incremental, A uniform under F

#include "foundation/errorstrings.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodedef.h"
#include "network/nodeval.h"
#include "bruteforce.h"
#include "netbuild.h"
#include "sampling/samplingtest.h"
#include "vyntest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace beliefchecks_test {
namespace {

using vyntest::Builder;
using vyntest::PartsTruth;
using vyntest::Table;

// One algorithm as a user picks it, with the network properties that make
// the decompositions split their groups.
struct Algorithm {
  const char* name;
  int id;
  bool exact;  // its beliefs are compared with enumeration
  std::vector<std::pair<const char*, const char*>> properties;
};

const Algorithm kAlgorithms[] = {
    {"JoinTree", VYN_ALG_BN_CLUSTERING, true, {}},
    {"Polytree", VYN_ALG_BN_PEARL, true, {}},
    {"Loopy", VYN_ALG_BN_LBP, false, {}},
    {"LauritzenSpiegelhalter", VYN_ALG_BN_NEW_CLUSTERING, true, {}},
    {"LinearDecomposition", VYN_ALG_BN_LINEAR_DECOMP, true, {{"VYN_REL_DECOMP_THRESHOLD", "2"}}},
    {"RecursiveDecomposition", VYN_ALG_BN_RECURSIVE_DECOMP, true, {{"VYN_REL_DECOMP_THRESHOLD2", "1"}}},
};

void PrintTo(const Algorithm& a, std::ostream* os) { *os << a.name; }

void Prepare(VYN_network& net, const Algorithm& a) {
  net.SetDefaultBNAlgorithm(a.id);
  for (const auto& prop : a.properties) net.UserProperties().AddProperty(prop.first, prop.second);
}

bool Asked(VYN_network& net, int h) { return net.GetNumberOfTargets() == 0 || net.IsTarget(h) == 1; }

// Whether the part holds a node that is not a target and whose columns do
// not all sum to 1: with targets set, the update leaves such a node's
// weight out where no target lies above it, so the part's own posterior is
// not the answer for its targets.
bool WeighsBesideTheTargets(VYN_network& net, const std::vector<int>& part) {
  if (net.GetNumberOfTargets() == 0) return false;
  for (int h : part) {
    if (net.IsTarget(h) == 1) continue;
    const VYN_Dmatrix& t = vyntest::Cpt(net, h);
    const int m = vyntest::Outcomes(net, h);
    for (int start = 0; start < t.GetSize(); start += m) {
      double sum = 0.0;
      for (int s = 0; s < m; ++s) sum += t.Subscript(start + s);
      if (std::fabs(sum - 1.0) > 1e-12) return true;
    }
  }
  return false;
}

bool Refused(VYN_network& net, const PartsTruth& truth, int part) {
  if (truth.pe[static_cast<std::size_t>(part)] > 0.0) return false;
  for (int h : truth.nodes[static_cast<std::size_t>(part)]) {
    if (Asked(net, h)) return true;
  }
  return false;
}

// The node a refusal names: the first asked for, in handle order, in a part
// of probability 0 that is not observed, else the first; -1 for none.
int FirstRefused(VYN_network& net, const PartsTruth& truth) {
  int observed = -1;
  for (int h = net.GetFirstNode(); h >= 0; h = net.GetNextNode(h)) {
    if (!Asked(net, h) || !Refused(net, truth, truth.partOf.at(h))) continue;
    // A forced outcome is no entered evidence: such a node is named too.
    if ((net.GetNode(h)->Value()->GetValueFlags() & VYN_VALUE_EVIDENCE) == 0) return h;
    if (observed < 0) observed = h;
  }
  return observed;
}

// The beliefs the rule leaves: none valid in a refused part; every node
// asked for in another part valid, with the part's posterior (exact
// algorithms, to 1e-9).
void ExpectTheRule(VYN_network& net, const PartsTruth& truth, bool exact) {
  for (int h = net.GetFirstNode(); h >= 0; h = net.GetNextNode(h)) {
    VYN_nodeValue* v = net.GetNode(h)->Value();
    if (v->IsObserved()) continue;
    SCOPED_TRACE(std::string("node ") + net.GetNode(h)->GetId());
    const int part = truth.partOf.at(h);
    if (Refused(net, truth, part)) {
      EXPECT_FALSE(v->IsValueValid());
      continue;
    }
    if (!Asked(net, h)) continue;
    ASSERT_TRUE(v->IsValueValid());
    if (!exact || WeighsBesideTheTargets(net, truth.nodes[static_cast<std::size_t>(part)])) continue;
    const std::vector<double> got = vyntest::Beliefs(net, h);
    const std::vector<double>& want = truth.posterior.at(h);
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t s = 0; s < got.size(); ++s) EXPECT_NEAR(got[s], want[s], 1e-9) << s;
  }
}

// Relevance switched off for as long as it lives, so that evidence of
// probability 0 is taken as it is entered.
class Unvetted {
 public:
  explicit Unvetted(VYN_network& n) : net(n), flags(n.networkFlags) { n.networkFlags &= ~VYN_NET_RELEVANCE; }
  ~Unvetted() { net.networkFlags = flags; }
  Unvetted(const Unvetted&) = delete;
  Unvetted& operator=(const Unvetted&) = delete;

 private:
  VYN_network& net;
  const int flags;
};

// Hand-drawn cases

const Table kCopy = {1, 0, 0, 1};

int Part(Builder& b) { return b.Cpt("P", 2, {}, {0.3, 0.7}); }

// The chain A -> B -> C with B = 1 of probability 0, and T alone.
void Chain(VYN_network& net, bool withT, const char* target) {
  Builder b(net);
  int t = withT ? b.Cpt("T", 2, {}, {0.2, 0.8}) : -1;
  int a = b.Cpt("A", 2, {}, {1.0, 0.0});
  int bb = b.Cpt("B", 2, {a}, {1.0, 0.0, 0.5, 0.5});
  int c = b.Cpt("C", 2, {bb}, {0.3, 0.7, 0.6, 0.4});
  Unvetted entry(net);
  b.Evidence(bb, 1);
  if (target != nullptr) net.SetTarget(net.FindNode(target));
  (void)t;
  (void)c;
}

// The loop: D = 1 is impossible only through B and C together.
void Loop(VYN_network& net, const char* target) {
  Builder b(net);
  int a = b.Cpt("A", 2, {}, {0.5, 0.5});
  int bb = b.Cpt("B", 2, {a}, kCopy);
  int c = b.Cpt("C", 2, {a}, kCopy);
  int d = b.Cpt("D", 2, {bb, c}, {1, 0, 0, 1, 0, 1, 1, 0});
  Part(b);
  b.Evidence(d, 1);
  if (target != nullptr) net.SetTarget(net.FindNode(target));
}

// X -> Y (Y = 0 whatever X is), X -> W, and P apart.
void Stale(VYN_network& net) {
  Builder b(net);
  int x = b.Cpt("X", 2, {}, {0.5, 0.5});
  b.Cpt("Y", 2, {x}, {1, 0, 1, 0});
  b.Cpt("W", 2, {x}, {0.3, 0.7, 0.6, 0.4});
  Part(b);
  net.networkFlags &= ~VYN_NET_RELEVANCE;
}

struct Case {
  const char* name;
  std::function<void(VYN_network&)> build;
  // Run after a first update that succeeds: what changes before the update
  // of the case. Null: the case updates once.
  std::function<void(VYN_network&)> change;
  const char* message;  // of the refusal; null: the update answers 0
};

const char* const kZerosOfZ = "The table of node [Z] makes the probability of the network 0: beliefs cannot be computed";

const Case kCases[] = {
    {"TableOfZerosBesideAPartWithAColumnOfZeros",
     [](VYN_network& net) {
       Builder b(net);
       int a = b.Cpt("A", 2, {}, {0.5, 0.5});
       b.Cpt("B", 2, {a}, {0.0, 0.0, 0.5, 0.5});
       b.Cpt("Z", 2, {}, {0.0, 0.0});
     },
     nullptr, kZerosOfZ},
    {"EvidenceOfProbabilityZeroInTheTargetsPart", [](VYN_network& net) { Chain(net, false, "C"); }, nullptr,
     "The evidence is impossible: the beliefs of node [C] cannot be computed"},
    {"TargetInAPartOfItsOwnBesideImpossibleEvidence", [](VYN_network& net) { Chain(net, true, "T"); }, nullptr,
     nullptr},
    {"ImpossibleEvidenceInOnePartWithoutTargets", [](VYN_network& net) { Chain(net, true, nullptr); }, nullptr,
     "The evidence is impossible: the beliefs of node [A] cannot be computed"},
    {"TargetAboveABarrenTableOfZeros",
     [](VYN_network& net) {
       Builder b(net);
       int t = b.Cpt("T", 2, {}, {0.4, 0.6});
       b.Cpt("Z", 2, {t}, {0, 0, 0, 0});
       net.SetTarget(t);
     },
     nullptr, "The table of node [Z] makes the probability of the network 0: the beliefs of node [T] cannot be computed"},
    {"ObservedTargetInAPartOfProbabilityZero", [](VYN_network& net) { Chain(net, true, "B"); }, nullptr,
     "The evidence is impossible: the beliefs of node [B] cannot be computed"},
    {"PartOfObservedNodesOnly",
     [](VYN_network& net) {
       Builder b(net);
       int x = b.Cpt("X", 2, {}, {0.9, 0.1});
       int y = b.Cpt("Y", 2, {x}, kCopy);
       Part(b);
       Unvetted entry(net);
       b.Evidence(x, 0);
       b.Evidence(y, 1);
     },
     nullptr, "The evidence is impossible: the beliefs of node [X] cannot be computed"},
    {"CopiesObservedApartWithRelevanceAndDeterminationOff",
     [](VYN_network& net) {
       Builder b(net);
       net.networkFlags = 0;
       int a = b.Cpt("A", 2, {}, {0.3, 0.7});
       int bb = b.Cpt("B", 2, {a}, kCopy);
       int c = b.Cpt("C", 2, {a}, kCopy);
       Part(b);
       b.Evidence(bb, 0);
       b.Evidence(c, 1);
     },
     nullptr, "The evidence is impossible: the beliefs of node [A] cannot be computed"},
    {"ZeroOnlyThroughALoop", [](VYN_network& net) { Loop(net, nullptr); }, nullptr,
     "The evidence is impossible: the beliefs of node [A] cannot be computed"},
    {"ZeroOnlyThroughALoopBesideTheTarget", [](VYN_network& net) { Loop(net, "P"); }, nullptr, nullptr},
    {"StaleBeliefsAfterAnEarlierUpdate", Stale,
     [](VYN_network& net) { ASSERT_EQ(net.GetNode(net.FindNode("Y"))->Value()->SetEvidence(1), VYN_NO_ERROR); },
     "The evidence is impossible: the beliefs of node [X] cannot be computed"},
    {"StaleBeliefOfATargetAfterAnEarlierUpdate",
     [](VYN_network& net) {
       Stale(net);
       net.SetTarget(net.FindNode("W"));
       net.SetTarget(net.FindNode("P"));
     },
     [](VYN_network& net) { ASSERT_EQ(net.GetNode(net.FindNode("Y"))->Value()->SetEvidence(1), VYN_NO_ERROR); },
     "The evidence is impossible: the beliefs of node [W] cannot be computed"},
    {"TableOfZerosAfterAnEarlierUpdate",
     [](VYN_network& net) {
       Builder b(net);
       int a = b.Cpt("A", 2, {}, {0.5, 0.5});
       b.Cpt("B", 2, {a}, {0.0, 0.0, 0.5, 0.5});
       b.Cpt("Z", 2, {}, {0.5, 0.5});
     },
     [](VYN_network& net) {
       ASSERT_EQ(net.GetNode(net.FindNode("Z"))->Definition()->SetDefinition(vyntest::Doubles({0.0, 0.0})),
                 VYN_NO_ERROR);
     },
     kZerosOfZ},
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

std::string CaseName(const ::testing::TestParamInfo<std::tuple<Case, Algorithm>>& info) {
  return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
}

class RuleTest : public samplingtest::SamplingTest,
                 public ::testing::WithParamInterface<std::tuple<Case, Algorithm>> {};

// The status and the one message of the case, and the beliefs the rule
// leaves, against the per-part oracle.
TEST_P(RuleTest, AnswersByParts) {
  const Case& c = std::get<0>(GetParam());
  const Algorithm& a = std::get<1>(GetParam());
  ExpectMessages();
  VYN_network net;
  c.build(net);
  if (a.id == VYN_ALG_BN_PEARL && net.IsPolyTree() != 1) GTEST_SKIP() << "not a polytree";
  Prepare(net, a);
  if (c.change) {
    ASSERT_EQ(net.UpdateBeliefs(), VYN_NO_ERROR) << ErrorH.GetLastErrorMessage();
    c.change(net);
  }
  ErrorH.Flush();
  const PartsTruth truth = vyntest::EnumerateParts(net);
  EXPECT_EQ(net.UpdateBeliefs(), c.message != nullptr ? VYN_OUT_OF_RANGE : VYN_NO_ERROR);
  EXPECT_EQ(vyntest::TakeLoggedMessages(),
            c.message != nullptr ? std::vector<std::string>{c.message} : std::vector<std::string>{});
  // The case agrees with the oracle on whether the update refuses.
  EXPECT_EQ(FirstRefused(net, truth) >= 0, c.message != nullptr);
  ExpectTheRule(net, truth, a.exact);
}

INSTANTIATE_TEST_SUITE_P(Cases, RuleTest, ::testing::Combine(::testing::ValuesIn(kCases), ::testing::ValuesIn(kAlgorithms)),
                         CaseName);

class AlgorithmTest : public samplingtest::SamplingTest, public ::testing::WithParamInterface<Algorithm> {};

// The incremental path: with automatic updates, observations entered one at
// a time, each possible alone; the second makes A's part impossible, and
// its update (whose answer the entry does not report) leaves none of the
// part's beliefs valid. The update asked for then refuses and names A;
// clearing the second observation makes the part computable again.
TEST_P(AlgorithmTest, IncrementalUpdatesRefuseThePartThatBecomesImpossible) {
  const Algorithm& a = GetParam();
  ExpectMessages();
  VYN_network net;
  Builder b(net);
  int h = b.Cpt("A", 4, {}, {0.1, 0.2, 0.3, 0.4});
  int bb = b.Cpt("B", 2, {h}, {0.5, 0.5, 0.4, 0.6, 0, 1, 0, 1});
  int c = b.Cpt("C", 2, {h}, {0, 1, 0, 1, 0.3, 0.7, 0.8, 0.2});
  int d = b.Cpt("D", 2, {h}, {0.1, 0.9, 0.2, 0.8, 0.3, 0.7, 0.4, 0.6});
  int p = Part(b);
  Prepare(net, a);
  net.networkFlags |= VYN_NET_AUTO_UPDATE;
  ASSERT_EQ(net.GetNode(bb)->Value()->SetEvidence(0), VYN_NO_ERROR);
  ASSERT_TRUE(net.GetNode(d)->Value()->IsValueValid());
  ASSERT_EQ(net.GetNode(c)->Value()->SetEvidence(0), VYN_NO_ERROR);
  for (int x : {h, d}) EXPECT_FALSE(net.GetNode(x)->Value()->IsValueValid()) << net.GetNode(x)->GetId();
  EXPECT_TRUE(net.GetNode(p)->Value()->IsValueValid());
  ErrorH.Flush();

  const PartsTruth impossible = vyntest::EnumerateParts(net);
  EXPECT_EQ(net.UpdateBeliefs(), VYN_OUT_OF_RANGE);
  EXPECT_EQ(vyntest::TakeLoggedMessages(),
            std::vector<std::string>{"The evidence is impossible: the beliefs of node [A] cannot be computed"});
  ExpectTheRule(net, impossible, a.exact);

  ASSERT_EQ(net.GetNode(c)->Value()->ClearEvidence(), VYN_NO_ERROR);
  ErrorH.Flush();
  const PartsTruth possible = vyntest::EnumerateParts(net);
  EXPECT_EQ(net.UpdateBeliefs(), VYN_NO_ERROR) << ErrorH.GetLastErrorMessage();
  ExpectTheRule(net, possible, a.exact);
}

// A refusal takes the beliefs of the forced node F with the rest of its
// part; once the part is possible again (C cleared) the update answers F
// with its forced outcome, though F keeps a parent that no algorithm
// writes beliefs beside.
TEST_P(AlgorithmTest, ForcedNodeIsAnsweredOnceItsPartIsPossibleAgain) {
  const Algorithm& a = GetParam();
  ExpectMessages();
  VYN_network net;
  Builder b(net);
  const int x = b.Cpt("X", 2, {}, {0.4, 0.6});
  const int q = b.Cpt("Q", 2, {}, {0.5, 0.5});
  const int f = b.Cpt("F", 2, {x, q}, {1, 0, 1, 0, 0, 1, 0, 1});
  const int h = b.Cpt("A", 4, {f}, {0.25, 0.25, 0.25, 0.25, 0.25, 0.25, 0.25, 0.25});
  const int bb = b.Cpt("B", 2, {h}, {0.5, 0.5, 0.4, 0.6, 0, 1, 0, 1});
  const int c = b.Cpt("C", 2, {h}, {0, 1, 0, 1, 0.3, 0.7, 0.8, 0.2});
  Prepare(net, a);
  b.Evidence(x, 1);
  ASSERT_EQ(net.GetNode(f)->Value()->GetValueFlags() & VYN_VALUE_PROPAGATED_EVIDENCE, VYN_VALUE_PROPAGATED_EVIDENCE);
  b.Evidence(bb, 0);
  b.Evidence(c, 0);
  EXPECT_EQ(net.UpdateBeliefs(), VYN_OUT_OF_RANGE);
  ErrorH.Flush();
  EXPECT_FALSE(net.GetNode(f)->Value()->IsValueValid());

  ASSERT_EQ(net.GetNode(c)->Value()->ClearEvidence(), VYN_NO_ERROR);
  const PartsTruth truth = vyntest::EnumerateParts(net);
  ASSERT_EQ(net.UpdateBeliefs(), VYN_NO_ERROR) << ErrorH.GetLastErrorMessage();
  ASSERT_TRUE(net.GetNode(f)->Value()->IsValueValid());
  EXPECT_EQ(vyntest::Beliefs(net, f), (std::vector<double>{0, 1}));
  ExpectTheRule(net, truth, a.exact);
}

// Random networks of one or more parts (roots without children stand
// apart), a third with proper tables, a third with columns of zeros, a
// third with a node of zeros only; with relevance off, observations at
// random outcomes (possible or not), with it on, at the outcomes of a
// forward sample; no targets, or one or two; and in every other trial an
// update before the evidence. Every answer is the rule's: the status, the
// node named, the beliefs left valid. Polytree propagation and loopy
// propagation run on polytrees.
TEST_P(AlgorithmTest, RandomNetworksAnswerByParts) {
  const Algorithm& a = GetParam();
  ExpectMessages();
  const bool polytree = a.id == VYN_ALG_BN_PEARL || a.id == VYN_ALG_BN_LBP;
  const vyntest::Weights kinds[] = {vyntest::Weights::kProper, vyntest::Weights::kZeroColumns,
                                    vyntest::Weights::kZeroTotal};
  std::mt19937 rng(4711);
  int refused = 0;
  int answered = 0;
  for (int trial = 0; trial < 150; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    VYN_network net;
    const vyntest::RandomNet r = vyntest::MakeRandom(net, rng, 9, polytree);
    vyntest::SkewColumns(net, r, rng, kinds[trial % 3]);
    Prepare(net, a);
    std::uniform_int_distribution<int> pick(0, static_cast<int>(r.handles.size()) - 1), few(0, 2);
    for (int k = few(rng); k > 0; --k) {
      const int t = r.handles[static_cast<std::size_t>(pick(rng))];
      if (net.IsTarget(t) == 0) net.SetTarget(t);
    }
    const bool vetted = trial % 4 < 2;
    if (!vetted) net.networkFlags &= ~VYN_NET_RELEVANCE;
    if (trial % 2 == 1 && net.UpdateBeliefs() != VYN_NO_ERROR) ErrorH.Flush();
    if (vetted) {
      vyntest::ObserveSampled(net, r.handles, vyntest::Sample(net, r.handles, rng), rng, few(rng));
    } else {
      for (int k = few(rng); k > 0; --k) {
        const int h = r.handles[static_cast<std::size_t>(pick(rng))];
        const int outcome = std::uniform_int_distribution<int>(0, 3)(rng) % vyntest::Outcomes(net, h);
        VYN_nodeValue* v = net.GetNode(h)->Value();
        if (!v->IsObserved()) {
          ASSERT_EQ(v->SetEvidence(outcome), VYN_NO_ERROR);
        }
      }
    }
    ErrorH.Flush();
    const PartsTruth truth = vyntest::EnumerateParts(net);
    const int named = FirstRefused(net, truth);
    const int status = net.UpdateBeliefs();
    const std::vector<std::string> logged = vyntest::TakeLoggedMessages();
    if (named < 0) {
      ++answered;
      EXPECT_EQ(status, VYN_NO_ERROR) << (logged.empty() ? "" : logged.back());
      EXPECT_TRUE(logged.empty());
    } else {
      ++refused;
      EXPECT_EQ(status, VYN_OUT_OF_RANGE);
      ASSERT_EQ(logged.size(), 1u);
      const std::string node = std::string("[") + net.GetNode(named)->GetId() + "]";
      const std::string& m = logged[0];
      EXPECT_TRUE(m == "The evidence is impossible: the beliefs of node " + node + " cannot be computed" ||
                  m == "The table of node " + node + " makes the probability of the network 0: beliefs cannot be "
                                                     "computed" ||
                  (m.rfind("The table of node [", 0) == 0 &&
                   m.find("makes the probability of the network 0: the beliefs of node " + node +
                          " cannot be computed") != std::string::npos))
          << m;
    }
    ExpectTheRule(net, truth, a.exact);
  }
  EXPECT_GT(refused, 30);
  EXPECT_GT(answered, 30);
}

INSTANTIATE_TEST_SUITE_P(Algorithms, AlgorithmTest, ::testing::ValuesIn(kAlgorithms),
                         samplingtest::CaseNameOf<Algorithm>);

}  // namespace
}  // namespace beliefchecks_test
