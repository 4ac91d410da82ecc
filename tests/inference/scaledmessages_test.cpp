// Polytree propagation (algorithm 2) and loopy propagation (algorithm 9)
// with weights far below (and above) the range of a double, through
// VYN_network::UpdateBeliefs, against enumeration in wide weights
// (bruteforce.h): random polytrees and forests of two to twelve nodes whose
// tables hold entries of 1e-300, 2.2e-308 and 4.9e-324 beside deterministic
// columns, in a second family zero columns and columns summing to 0.3 or
// 1.7, in a third columns scaled by 1e200 and 1e-150 besides; hard
// evidence from a forward sample and at random outcomes (so unlikely, or
// refused as impossible), soft evidence whose weights hold 0 and 1e-300;
// targets where the tables are distributions. Loopy
// propagation is exact on a polytree once its passes reach across it (the
// longest path, a likelihood node of soft evidence included, plus one):
// it runs n + 1 passes, n + 2 (a message that alternated from pass to
// pass would fail one of the two) and 2n + 3. Two more families add inert
// arcs to the polytrees (the child's table the same under every outcome of
// the new parent), which close loops without changing the distribution:
// loopy propagation stays exact there, with zeros in the messages too.
//
// A network whose evidence has a probability above 0, however small, has
// every belief asked for to 1e-9; one of probability 0 is refused. Below,
// hand-built polytrees of such entries at every pass count from their
// longest path on, and loops where loopy propagation only has to settle.
//
//   inert arc:   A     B          X's table under (a, b) is its table
//                 \   / \         under a alone: the loop A - X - B
//                  \ /   C        carries nothing.
//                   X

#include "foundation/errorstrings.h"
#include "network/algparams.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodedef.h"
#include "network/nodeval.h"
#include "bruteforce.h"
#include "netbuild.h"
#include "vyntest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace scaledmessages_test {
namespace {

using vyntest::BruteForce;
using vyntest::Outcomes;
using vyntest::RandomNet;
using vyntest::Table;
using vyntest::operator<<;

Table TableOf(VYN_network& net, int h) {
  const VYN_Dmatrix& t = vyntest::Cpt(net, h);
  Table out;
  for (int k = 0; k < t.GetSize(); ++k) out.push_back(t.GetItems()[k]);
  return out;
}

// Table changes of a family: AddTinyEntries, and with `improper` one column
// in ten scaled to sum 0.3 or 1.7 and (unless positive) one in thirty made
// zeros; with `huge` two columns in five scaled by 1e200 and one in ten by
// 1e-150 besides, so that sums over a table spread further than a double
// holds. Answers whether some column no longer sums to 1.
struct Weights {
  bool improper;
  bool positive;  // no zero entry (AddTinyEntries), no zero column
  bool huge = false;
};

bool Shrink(VYN_network& net, const RandomNet& r, std::mt19937& rng, Weights w) {
  vyntest::AddTinyEntries(net, r, rng, w.positive);
  if (!w.improper) return false;
  std::uniform_real_distribution<double> coin(0.0, 1.0);
  bool changed = false;
  for (int h : r.handles) {
    Table t = TableOf(net, h);
    const std::size_t n = static_cast<std::size_t>(Outcomes(net, h));
    for (std::size_t column = 0; column < t.size(); column += n) {
      const double u = coin(rng);
      const double v = coin(rng);
      const double scale = !w.huge ? 1.0 : v < 0.4 ? 1e200 : v < 0.5 ? 1e-150 : 1.0;
      const double factor = (u < 0.05 ? 0.3 : u < 0.1 ? 1.7 : (u < 0.133 && !w.positive) ? 0.0 : 1.0) * scale;
      changed = changed || factor != 1.0;
      for (std::size_t x = 0; x < n; ++x) t[column + x] *= factor;
    }
    EXPECT_EQ(net.GetNode(h)->Definition()->SetDefinition(vyntest::Doubles(t)), VYN_NO_ERROR);
  }
  return changed;
}

// Adds up to three arcs that close loops: each from an earlier node to a
// later one of at most two parents, whose table is made the same under
// every outcome of the new parent (its last).
void AddInertArcs(VYN_network& net, const RandomNet& r, std::mt19937& rng) {
  std::uniform_int_distribution<int> pick(1, static_cast<int>(r.handles.size()) - 1);
  for (int k = 0; k < 3; ++k) {
    const int i = pick(rng);
    const int x = r.handles[static_cast<std::size_t>(i)];
    const int p = r.handles[static_cast<std::size_t>(std::uniform_int_distribution<int>(0, i - 1)(rng))];
    if (net.NumParents(x) > 2 || net.GetParents(x).FindPosition(p) >= 0) continue;
    const Table old = TableOf(net, x);
    ASSERT_EQ(net.AddArc(p, x), VYN_NO_ERROR);
    const std::size_t n = static_cast<std::size_t>(Outcomes(net, x));
    Table t;
    for (std::size_t column = 0; column < old.size(); column += n) {
      for (int u = 0; u < Outcomes(net, p); ++u) t.insert(t.end(), old.begin() + column, old.begin() + column + n);
    }
    ASSERT_EQ(net.GetNode(x)->Definition()->SetDefinition(vyntest::Doubles(t)), VYN_NO_ERROR);
  }
}

// Hard evidence on up to four nodes, at a forward sample's outcome or (one
// time in three) at any outcome; soft evidence on one node in every fourth
// case, its weights holding 1e-300 and (unless positive) 0. Evidence that
// the evidence before it rules out is refused, and the refusal's message
// cleared.
void Observe(VYN_network& net, const RandomNet& r, const std::vector<int>& sample, std::mt19937& rng, int trial,
             bool positive) {
  std::uniform_int_distribution<int> pick(0, static_cast<int>(r.handles.size()) - 1), few(0, 4);
  std::uniform_real_distribution<double> coin(0.0, 1.0);
  for (int k = few(rng); k > 0; --k) {
    const std::size_t i = static_cast<std::size_t>(pick(rng));
    VYN_nodeValue* v = net.GetNode(r.handles[i])->Value();
    const int any = std::uniform_int_distribution<int>(0, Outcomes(net, r.handles[i]) - 1)(rng);
    const int outcome = coin(rng) < 1.0 / 3 || sample[i] < 0 ? any : sample[i];
    if (!v->IsObserved() && v->SetEvidence(outcome) != VYN_NO_ERROR) ErrorH.Flush();
  }
  if (trial % 4 != 3) return;
  const int h = r.handles[static_cast<std::size_t>(pick(rng))];
  VYN_nodeValue* v = net.GetNode(h)->Value();
  if (v->IsObserved()) return;
  std::vector<double> w;
  for (int s = 0; s < Outcomes(net, h); ++s) {
    const double u = coin(rng);
    w.push_back(u < 0.2 && !positive ? 0.0 : u < 0.5 ? 1e-300 : u);
  }
  if (v->SetSoftEvidence(w) != VYN_NO_ERROR) ErrorH.Flush();
}

// Whether the answer rests on weights far below the others: the
// probability of the evidence, or a belief above 0, below 1e-280.
bool ReachesFarDown(const BruteForce& truth) {
  if (truth.logPe < std::log(1e-280)) return true;
  for (const auto& entry : truth.posterior) {
    for (double p : entry.second) {
      if (p > 0.0 && p < 1e-280) return true;
    }
  }
  return false;
}

// An update by one algorithm (loopy propagation: with that many passes).
struct Update {
  int algorithm;
  int passes;
};

void SetPasses(VYN_network& net, int passes) {
  VYN_EPISParams params = net.GetEPISParams();
  params.proplen = passes;
  ASSERT_EQ(net.SetEPISParams(params), VYN_NO_ERROR);
}

struct Family {
  const char* name;
  unsigned seed;
  Weights weights;
  // Inert arcs close loops (loopy propagation only).
  bool inertLoops;
};

const Family kFamilies[] = {
    {"Polytrees", 1729, {false, false}, false},
    {"PolytreesWithImproperColumns", 4104, {true, false}, false},
    {"PolytreesWithHugeColumns", 1105, {true, false, true}, false},
    {"InertLoops", 13832, {true, true}, true},
    {"InertLoopsWithZeros", 20683, {true, false}, true},
};

class ScaledMessagesTest : public vyntest::VynTest, public ::testing::WithParamInterface<Family> {};

TEST_P(ScaledMessagesTest, AnswersAsWideEnumeration) {
  const Family& f = GetParam();
  std::mt19937 rng(f.seed);
  const int trials = vyntest::ScaleSize(400, 60);
  int possible = 0;
  int farDown = 0;
  int impossible = 0;
  for (int trial = 0; trial < trials; ++trial) {
    SCOPED_TRACE(testing::Message() << "trial " << trial);
    VYN_network net;
    const RandomNet r = vyntest::MakeRandom(net, rng, 12, true);
    const std::vector<int> sample = vyntest::Sample(net, r.handles, rng);
    const bool improper = Shrink(net, r, rng, f.weights);
    if (f.inertLoops) AddInertArcs(net, r, rng);
    if (HasFatalFailure()) return;
    Observe(net, r, sample, rng, trial, f.weights.positive);
    // Targets only where the tables are distributions: otherwise the
    // weights left out with what no target needs count (pearl_test.cpp).
    const bool targets = !improper && trial % 3 == 2;
    if (targets) net.SetTarget(r.handles[static_cast<std::size_t>(trial) % r.handles.size()]);
    const BruteForce truth = vyntest::EnumerateWide(net);
    const bool zero = truth.logPe == -HUGE_VAL;
    possible += zero ? 0 : 1;
    impossible += zero ? 1 : 0;
    farDown += !zero && ReachesFarDown(truth) ? 1 : 0;
    const int n = net.GetNumberOfNodes();
    for (const Update run : {Update{VYN_ALG_BN_PEARL, 1}, Update{VYN_ALG_BN_LBP, n + 1}, Update{VYN_ALG_BN_LBP, n + 2},
                          Update{VYN_ALG_BN_LBP, 2 * n + 3}}) {
      const int algorithm = run.algorithm;
      if (f.inertLoops && algorithm == VYN_ALG_BN_PEARL) continue;
      SCOPED_TRACE(algorithm == VYN_ALG_BN_PEARL ? "polytree" : "loopy, " + std::to_string(run.passes) + " passes");
      SetPasses(net, run.passes);
      net.SetDefaultBNAlgorithm(algorithm);
      const vyntest::UpdateAnswer got = vyntest::AnswerUpdate(net, targets);
      if (zero) {
        // Which beliefs a refusal leaves valid is the refusal rule's
        // concern; here only that it is one.
        EXPECT_TRUE(got.status == VYN_OUT_OF_RANGE ||
                    (algorithm == VYN_ALG_BN_LBP && got.status == VYN_NO_USEFUL_SAMPLES))
            << got.status << " " << got.message;
        continue;
      }
      ASSERT_EQ(got.status, VYN_NO_ERROR) << got.message;
      for (int h : r.handles) {
        if (net.GetNode(h)->Value()->IsObserved() || (targets && net.IsTarget(h) != 1)) continue;
        SCOPED_TRACE(net.GetNode(h)->GetId());
        ASSERT_EQ(got.beliefs.count(h), 1u) << "not valid";
        const std::vector<double>& want = truth.posterior.at(h);
        const std::vector<double>& have = got.beliefs.at(h);
        ASSERT_EQ(have.size(), want.size());
        for (std::size_t s = 0; s < want.size(); ++s) EXPECT_NEAR(have[s], want[s], 1e-9) << "outcome " << s;
      }
    }
  }
  // Many answers rest on weights far below the others, and refusals are a
  // few (none without zeros).
  EXPECT_GT(possible, trials * 3 / 4);
  EXPECT_GT(farDown, trials / 5);
  if (f.weights.improper && !f.weights.positive) {
    EXPECT_GT(impossible, 0);
  }
}

std::string FamilyName(const ::testing::TestParamInfo<Family>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Families, ScaledMessagesTest, ::testing::ValuesIn(kFamilies), FamilyName);

// Hand-built networks with entries far above and below 1.

constexpr double kMin = 2.2250738585072014e-308;  // the smallest normal double
constexpr double kSub = 4.9406564584124654e-324;  // the smallest subnormal one

// A node: its parents (earlier nodes, by index), its table, and its
// evidence: an outcome, soft evidence, or none.
struct NodePlan {
  const char* id;
  int outcomes;
  std::vector<int> parents;
  Table table;
  int evidence = -1;
  std::vector<double> soft = {};
};

struct NetCase {
  const char* name;
  std::vector<NodePlan> nodes;
  // Polytrees: the passes from which loopy propagation is exact, the
  // longest path (a likelihood node of soft evidence counted) plus one.
  // Loops: passes after which it has settled.
  int passes;
};

void Build(VYN_network& net, const NetCase& c) {
  vyntest::Builder b(net);
  std::vector<int> handles;
  for (const NodePlan& s : c.nodes) {
    std::vector<int> parents;
    for (int p : s.parents) parents.push_back(handles[static_cast<std::size_t>(p)]);
    handles.push_back(b.Cpt(s.id, s.outcomes, parents, s.table));
    VYN_nodeValue* v = net.GetNode(handles.back())->Value();
    if (s.evidence >= 0) {
      ASSERT_EQ(v->SetEvidence(s.evidence), VYN_NO_ERROR) << s.id;
    }
    if (!s.soft.empty()) {
      ASSERT_EQ(v->SetSoftEvidence(s.soft), VYN_NO_ERROR) << s.id;
    }
  }
}

std::string NetCaseName(const ::testing::TestParamInfo<NetCase>& info) { return info.param.name; }

//   star:        R (1, 1e200)        two parents:    A     B
//             /  |   |   \                          / \   /
//           C1  C2   C3   C4                       Z   \ /
//                                                       X
//                                                       |
//                                                       Y
//
// Stars under a root whose column is not a distribution, and a node of two
// parents, with entries from 4.9e-324 to 1e200 and zeros: sums over a
// table spread further than a double holds, and loopy propagation answers
// as enumeration at every pass count from the longest path on (a message
// that came to alternate between passes would fail every other count).
const NetCase kExtremePolytrees[] = {
    {"StarWithHardAndSoftEvidence",
     {{"R", 2, {}, {1, 1e200}},
      {"C1", 2, {0}, {0, 0.3, 1e-150, kMin}},
      {"C2", 3, {0}, {kSub, 1e-150, 1e-300, 1e200, 1e-20, 1e200}, 0},
      {"C3", 2, {0}, {1e200, 1e200, 1e-150, 0}, -1, {0.5, 0.5}},
      {"C4", 3, {0}, {1e-300, 1e-150, 0.3, 0.3, 0.3, 0}}},
     4},
    {"StarWithSoftEvidenceOnTwoChildren",
     {{"R", 2, {}, {1, 1e200}},
      {"C1", 2, {0}, {1e-150, 1e200, 1, 1}, -1, {1, 3e-20}},
      {"C2", 2, {0}, {1e-300, 1e-300, 0.3, 1}, -1, {0.3, 1}},
      {"C3", 2, {0}, {1e-150, 1e200, 0, 1e-150}},
      {"C4", 2, {0}, {kMin, 1e-150, kMin, 0.3}, 1}},
     5},
    {"StarUnderATinyRoot",
     {{"R", 2, {}, {0, 1e-300}},
      {"C1", 2, {0}, {1e200, 1e-300, 1e-150, kSub}, -1, {1, 7.4e-308}},
      {"C2", 2, {0}, {0.5, 1e200, 1e-150, 0}},
      {"C3", 2, {0}, {1e-300, kSub, 1e-20, 1e-150}, -1, {1e-130, 1}},
      {"C4", 2, {0}, {kMin, 1e200, kMin, 0.5}, -1, {1e-323, 1}}},
     5},
    {"TwoParentsWithSoftEvidence",
     {{"A", 2, {}, {1e-20, 1e-20}},
      {"B", 2, {}, {1e-20, 1e200}},
      {"X", 2, {0, 1}, {1e-20, 1e-150, 0.3, 0.3, 1e-300, 1e-20, 1e-300, kSub}, -1, {0, 1}},
      {"Y", 2, {2}, {1e-300, 1e-300, 1, 1e200}},
      {"Z", 2, {0}, {1e-150, 1e-150, 1e-20, 1e200}, -1, {1, 1e-150}}},
     5},
    {"TwoParentsWithHardEvidence",
     {{"A", 2, {}, {0.3, 1e-300}},
      {"B", 2, {}, {0.3, 1e200}},
      {"X", 2, {0, 1}, {0.3, 0.5, 0, 1e-150, 0, 1e200, 0.5, 1e-150}, 1},
      {"Y", 2, {2}, {kMin, 1, kSub, kMin}, 0},
      {"Z", 2, {0}, {1e200, 0.5, kMin, kMin}}},
     4},
    {"TwoParentsWithZerosInTheSoftEvidence",
     {{"A", 2, {}, {1e200, 1}},
      {"B", 2, {}, {kMin, 0}},
      {"X", 2, {0, 1}, {1e200, 1e-20, 1e-20, 1e-150, kSub, 0, 0.5, 1e-300}, -1, {1, 0.3}},
      {"Y", 2, {2}, {1e-20, 1e-300, 0, 1e200}, -1, {1, 0}},
      {"Z", 2, {0}, {1e200, 1e-150, 1e200, 1e200}, -1, {0, 1}}},
     6},
};

class ExtremePolytreeTest : public vyntest::VynTest, public ::testing::WithParamInterface<NetCase> {};

TEST_P(ExtremePolytreeTest, AnswersAsWideEnumerationAtEveryPassCount) {
  const NetCase& c = GetParam();
  VYN_network net;
  Build(net, c);
  if (HasFatalFailure()) return;
  const BruteForce truth = vyntest::EnumerateWide(net);
  ASSERT_FALSE(truth.widePe.IsZero());
  std::vector<Update> runs = {{VYN_ALG_BN_PEARL, 1}};
  for (int passes = c.passes; passes <= c.passes + 16; ++passes) runs.push_back({VYN_ALG_BN_LBP, passes});
  for (const Update& run : runs) {
    SCOPED_TRACE(run.algorithm == VYN_ALG_BN_PEARL ? "polytree" : "loopy, " + std::to_string(run.passes) + " passes");
    SetPasses(net, run.passes);
    net.SetDefaultBNAlgorithm(run.algorithm);
    const vyntest::UpdateAnswer got = vyntest::AnswerUpdate(net, false);
    ASSERT_EQ(got.status, VYN_NO_ERROR) << got.message;
    for (const auto& entry : truth.posterior) {
      if (net.GetNode(entry.first)->Value()->IsObserved()) continue;
      SCOPED_TRACE(net.GetNode(entry.first)->GetId());
      ASSERT_EQ(got.beliefs.count(entry.first), 1u) << "not valid";
      const std::vector<double>& have = got.beliefs.at(entry.first);
      for (std::size_t s = 0; s < entry.second.size(); ++s) {
        EXPECT_NEAR(have[s], entry.second[s], 1e-9) << "outcome " << s;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Networks, ExtremePolytreeTest, ::testing::ValuesIn(kExtremePolytrees), NetCaseName);

//   diamond:    A
//              / \     one loop: A - B - D - C - A
//             B   C
//              \ /     the messages go round it without end
//               D
//               |
//               E
//
// Loopy propagation is not exact here, but on these tables its beliefs
// settle within 40 passes and stay.
const NetCase kExtremeLoops[] = {
    {"SoftEvidenceAroundTheLoop",
     {{"A", 2, {}, {0.3, 1e-300}},
      {"B", 2, {0}, {1e-150, 1e-150, 1e200, 1e-150}},
      {"C", 2, {0}, {0.5, 0.3, 1e-300, 0.3}, -1, {1, 1e-20}},
      {"D", 2, {1, 2}, {1, 1e-150, kMin, 1, kMin, 0.3, 1e200, 1e200}, -1, {1, 1e-150}},
      {"E", 2, {3}, {1e-20, 1e200, 1, kSub}, -1, {1e-20, 1}}},
     40},
    {"NoEvidence",
     {{"A", 2, {}, {0.3, 1e200}},
      {"B", 2, {0}, {1e-300, 1, 1, 0.3}},
      {"C", 2, {0}, {1e200, 1e-20, 1e-150, 1e-150}},
      {"D", 2, {1, 2}, {1e-300, 0.5, kSub, 1e200, 0.5, 1, 0.5, 0.3}},
      {"E", 2, {3}, {kMin, 0.5, 1e-300, 1e200}}},
     40},
    {"ObservedMeetingNode",
     {{"A", 2, {}, {kMin, 1e-150}},
      {"B", 2, {0}, {1e200, 1e-20, 1e200, 1e200}},
      {"C", 2, {0}, {1e200, 1e-20, 1e-150, 1e-150}},
      {"D", 2, {1, 2}, {kMin, 1e-150, 1e-300, kSub, 1e-150, 1e200, 1, 1e-300}, 0},
      {"E", 2, {3}, {1e200, kSub, 1e200, 1e-300}}},
     40},
};

class ExtremeLoopTest : public vyntest::VynTest, public ::testing::WithParamInterface<NetCase> {};

TEST_P(ExtremeLoopTest, LoopyBeliefsSettle) {
  const NetCase& c = GetParam();
  VYN_network net;
  Build(net, c);
  if (HasFatalFailure()) return;
  net.SetDefaultBNAlgorithm(VYN_ALG_BN_LBP);
  std::map<int, std::vector<double>> settled;
  for (int passes : {c.passes, c.passes + 1, c.passes + 20}) {
    SCOPED_TRACE(std::to_string(passes) + " passes");
    SetPasses(net, passes);
    const vyntest::UpdateAnswer got = vyntest::AnswerUpdate(net, false);
    ASSERT_EQ(got.status, VYN_NO_ERROR) << got.message;
    if (settled.empty()) settled = got.beliefs;
    ASSERT_EQ(got.beliefs.size(), settled.size());
    for (const auto& entry : got.beliefs) {
      SCOPED_TRACE(net.GetNode(entry.first)->GetId());
      const std::vector<double>& want = settled.at(entry.first);
      for (std::size_t s = 0; s < want.size(); ++s) EXPECT_NEAR(entry.second[s], want[s], 1e-9) << "outcome " << s;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Networks, ExtremeLoopTest, ::testing::ValuesIn(kExtremeLoops), NetCaseName);

}  // namespace
}  // namespace scaledmessages_test
