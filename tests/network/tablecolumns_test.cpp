// How evidence reads the columns of a table (network/tablecolumns.h): an
// outcome is forced only where its entry is 1 and every other entry of its
// column is exactly 0, impossible only where its entry is exactly 0. Every
// place that decides so (evidence entry, forced evidence, the relevance
// reduction, the chain rule) must agree with the beliefs: each case is
// entered with the relevance and determination flags on and off, updated by
// every exact algorithm and checked against enumeration, and its evidence
// gets the oracle's probability by both methods.
//
// The networks (handles in brackets; two outcomes unless said):
//
//   A[0] ---> C[1] ---> D[2]          C's column under A = State0 is the
//                                     case's; D copies C (or is noisy)
//
//   A[0] ---> C[2] <--- B[1]          C has three outcomes; under A = State0
//             |                       its columns (over B) are the case's
//             v
//             E[3]

#include "network/tablecolumns.h"

#include "definitions/defnoisymax.h"
#include "foundation/dmatrix.h"
#include "foundation/errorstrings.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodedef.h"
#include "network/nodeval.h"
#include "bruteforce.h"
#include "kindoverride.h"
#include "netbuild.h"
#include "vyntest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <ostream>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace tablecolumns_test {
namespace {

using vyntest::Table;

// The two questions on small tables.

struct ColumnCase {
  const char* name;
  std::vector<int> sizes;  // the parents' dimensions, the node's own last
  Table entries;           // the last dimension fastest
  std::vector<int> coords;
  int forced;
  int impossible;
};

const ColumnCase kColumnCases[] = {
    {"OneBesidePositive", {2, 2}, {1, 0.7, 0.5, 0.5}, {0, 0}, 0, 0},
    {"OneBesideTiny", {2, 2}, {1e-300, 1, 0.5, 0.5}, {0, 1}, 0, 0},
    {"TinyIsNotZero", {2, 2}, {1e-300, 1, 0.5, 0.5}, {0, 0}, 0, 0},
    {"OneBesideZeros", {2, 3}, {0, 1, 0, 0.2, 0.3, 0.5}, {0, 1}, 1, 0},
    {"ZeroBesideOne", {2, 3}, {0, 1, 0, 0.2, 0.3, 0.5}, {0, 0}, 0, 1},
    {"HalfBesideZeros", {2, 2}, {0.5, 0, 0.5, 0.5}, {0, 0}, 0, 0},
    {"ColumnOfZeros", {2, 2}, {0, 0, 0.5, 0.5}, {0, 0}, 0, 1},
    {"NoParents", {2}, {0, 1}, {1}, 1, 0},
    // Three parent dimensions of 2 and the node's 3 outcomes; the columns
    // under the first parent at 0 all force outcome 1 but the one at (0, 1,
    // 1), which holds 0.2 beside it.
    {"EveryOpenColumnForces",
     {2, 2, 3},
     {0, 1, 0, 0, 1, 0, 0.3, 0.3, 0.4, 0.1, 0.1, 0.8},
     {0, -1, 1},
     1,
     0},
    {"OneOpenColumnLeaks",
     {2, 2, 2, 3},
     {0, 1, 0, 0, 1, 0, 0, 1, 0, 0.2, 1, 0, 0.3, 0.3, 0.4, 0.1, 0.1, 0.8, 0.3, 0.3, 0.4, 0.1, 0.1, 0.8},
     {0, -1, -1, 1},
     0,
     0},
    {"ImpossibleInEveryOpenColumn",
     {2, 2, 2, 3},
     {0, 1, 0, 0, 1, 0, 0, 1, 0, 0.2, 1, 0, 0.3, 0.3, 0.4, 0.1, 0.1, 0.8, 0.3, 0.3, 0.4, 0.1, 0.1, 0.8},
     {0, -1, -1, 2},
     0,
     1},
    {"CoordinateOutsideTheTable", {2, 2}, {1, 0, 0, 1}, {2, 0}, VYN_OUT_OF_RANGE, VYN_OUT_OF_RANGE},
    {"TooFewCoordinates", {2, 2}, {1, 0, 0, 1}, {0}, VYN_OUT_OF_RANGE, VYN_OUT_OF_RANGE},
};

TEST(TableColumnsTest, AnOutcomeIsForcedOnlyBesideZerosAndImpossibleOnlyAtZero) {
  for (const ColumnCase& c : kColumnCases) {
    SCOPED_TRACE(c.name);
    VYN_Dmatrix table;
    ASSERT_EQ(table.Setup(c.sizes.data(), static_cast<int>(c.sizes.size())), VYN_NO_ERROR);
    ASSERT_EQ(table.GetSize(), static_cast<int>(c.entries.size()));
    for (std::size_t i = 0; i < c.entries.size(); ++i) table.Subscript(static_cast<int>(i)) = c.entries[i];
    EXPECT_EQ(VYN_OutcomeForced(table, c.coords), c.forced);
    EXPECT_EQ(VYN_OutcomeImpossible(table, c.coords), c.impossible);
  }
}

// The column cases on networks

// The exact algorithms; polytree propagation and loopy propagation only on
// a polytree, where loopy propagation is exact once its passes (the EPIS
// propagation length) span the network.
struct Algorithm {
  const char* name;
  int id;
  bool polytreeOnly;
};

const Algorithm kAlgorithms[] = {
    {"JoinTree", VYN_ALG_BN_CLUSTERING, false},     {"Polytree", VYN_ALG_BN_PEARL, true},
    {"Loopy", VYN_ALG_BN_LBP, true},                {"SecondJoinTree", VYN_ALG_BN_NEW_CLUSTERING, false},
    {"Linear", VYN_ALG_BN_LINEAR_DECOMP, false},    {"Recursive", VYN_ALG_BN_RECURSIVE_DECOMP, false},
};

// The settings of evidence entry: relevance and determination, relevance
// alone, neither.
struct Flags {
  const char* name;
  int flags;
};

void PrintTo(const Flags& f, std::ostream* os) { *os << f.name; }

const Flags kFlags[] = {
    {"DeterminationOn", VYN_NET_RELEVANCE | VYN_NET_FUNCTION_DETERMINE},
    {"RelevanceOnly", VYN_NET_RELEVANCE},
    {"Off", 0},
};

// Every node but those with hard evidence holds the oracle's beliefs to
// 1e-9: also one that evidence forced, whose beliefs are its forced outcome.
void ExpectOracleBeliefs(VYN_network& net, const vyntest::BruteForce& truth, const std::string& what) {
  for (int h = net.GetFirstNode(); h >= 0; h = net.GetNextNode(h)) {
    VYN_nodeValue* v = net.GetNode(h)->Value();
    if (v->GetValueFlags() & VYN_VALUE_EVIDENCE) continue;
    SCOPED_TRACE(what + ", node " + net.GetNode(h)->GetId());
    ASSERT_TRUE(v->IsValueValid());
    const std::vector<double> got = vyntest::Beliefs(net, h);
    const std::vector<double>& want = truth.posterior.at(h);
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t s = 0; s < got.size(); ++s) EXPECT_NEAR(got[s], want[s], 1e-9);
  }
}

// Every applicable algorithm gives the oracle's beliefs, and both methods
// its probability of the evidence (relative to 1e-9): the weight of the
// evidence over the network's.
void ExpectOracleAnswers(VYN_network& net, bool polytree, const std::string& what) {
  const vyntest::BruteForce truth = vyntest::Enumerate(net);
  const double mass = vyntest::Enumerate(net, false).pe;
  ASSERT_GT(truth.pe, 0.0) << what;
  for (const Algorithm& a : kAlgorithms) {
    if (a.polytreeOnly && !polytree) continue;
    net.SetDefaultBNAlgorithm(a.id);
    const vyntest::UpdateAnswer got = vyntest::AnswerUpdate(net, false);
    ASSERT_EQ(got.status, VYN_NO_ERROR) << what << ", " << a.name << ": " << got.message;
    ExpectOracleBeliefs(net, truth, what + ", " + a.name);
  }
  const double want = truth.pe / mass;
  for (bool chainRule : {true, false}) {
    double p = -5.0;
    EXPECT_TRUE(net.CalcProbEvidence(p, chainRule)) << what << ", chain rule " << chainRule;
    EXPECT_NEAR(p, want, 1e-9 * want) << what << ", chain rule " << chainRule;
  }
}

struct NetworkCase {
  const char* name;
  Table column;       // C's column under A = State0 (over B where B exists)
  bool withB;         // the second network
  std::vector<std::pair<int, int>> evidence;  // (handle, outcome) in entry order
};

// The first network: C's column under A = State1 is (0.5, 0.5), and D
// copies C. The second: C's columns under A = State1 are (0.3, 0.3, 0.4)
// and (0.1, 0.1, 0.8), E's rows (0.9, 0.1), (0.2, 0.8), (0.5, 0.5).
const NetworkCase kNetworkCases[] = {
    {"OneBesidePositive", {1, 0.7}, false, {{0, 0}}},
    {"OneBesidePositiveAndTheChildObserved", {1, 0.7}, false, {{0, 0}, {2, 1}}},
    {"OneBesideTiny", {1e-300, 1}, false, {{0, 0}, {2, 0}}},
    {"OneBesideTinyChildFirst", {1e-300, 1}, false, {{2, 0}, {0, 0}}},
    {"OneBesidePositiveUnderAnOpenParent", {0, 1, 0, 0.2, 1, 0}, true, {{0, 0}, {3, 0}}},
    {"ForcedUnderEveryOpenParent", {0, 1, 0, 0, 1, 0}, true, {{0, 0}, {3, 0}}},
    {"ForcedThenObservedBelow", {0, 1, 0, 0, 1, 0}, true, {{3, 1}, {0, 0}}},
};

void PrintTo(const NetworkCase& c, std::ostream* os) { *os << c.name; }

void Build(VYN_network& net, const NetworkCase& c) {
  vyntest::Builder b(net);
  const int a = b.Cpt("A", 2, {}, {0.5, 0.5});
  if (!c.withB) {
    Table column = c.column;
    column.insert(column.end(), {0.5, 0.5});
    const int cc = b.Cpt("C", 2, {a}, column);
    b.Cpt("D", 2, {cc}, {1, 0, 0, 1});
    return;
  }
  const int bb = b.Cpt("B", 2, {}, {0.3, 0.7});
  Table columns = c.column;
  columns.insert(columns.end(), {0.3, 0.3, 0.4, 0.1, 0.1, 0.8});
  const int cc = b.Cpt("C", 3, {a, bb}, columns);
  b.Cpt("E", 2, {cc}, {0.9, 0.1, 0.2, 0.8, 0.5, 0.5});
}

// Other tests of this program register kinds of their own: these run on
// the engine's.
class ColumnTest : public vyntest::VynTest {
 protected:
  void SetUp() override {
    VynTest::SetUp();
    ASSERT_EQ(kinds.result, VYN_NO_ERROR);
  }

 private:
  vyntest::BuiltInKinds kinds;
};

class ColumnCrosscheckTest : public ColumnTest,
                             public ::testing::WithParamInterface<std::tuple<NetworkCase, Flags>> {};

TEST_P(ColumnCrosscheckTest, EvidenceIsTakenAndAnsweredAsTheOracleDoes) {
  const NetworkCase& c = std::get<0>(GetParam());
  VYN_network net;
  Build(net, c);
  net.networkFlags = std::get<1>(GetParam()).flags;
  for (const auto& e : c.evidence) {
    ASSERT_EQ(net.GetNode(e.first)->Value()->SetEvidence(e.second), VYN_NO_ERROR)
        << net.GetNode(e.first)->GetId() << ": " << ErrorH.GetLastErrorMessage();
  }
  ExpectOracleAnswers(net, true, c.name);
}

INSTANTIATE_TEST_SUITE_P(Cases, ColumnCrosscheckTest,
                         ::testing::Combine(::testing::ValuesIn(kNetworkCases), ::testing::ValuesIn(kFlags)),
                         [](const ::testing::TestParamInfo<std::tuple<NetworkCase, Flags>>& param) {
                           return std::string(std::get<0>(param.param).name) + "_" +
                                  std::get<1>(param.param).name;
                         });

// Random networks whose columns hold a 1 beside another positive entry
// here and there (vyntest::Weights::kOneBesidePositive), a polytree in one
// trial of three. Evidence at random outcomes, one node after another:
// evidence that the oracle finds possible is taken, whatever the flags.
class ColumnRandomTest : public ColumnTest, public ::testing::WithParamInterface<Flags> {};

TEST_P(ColumnRandomTest, PossibleEvidenceIsTakenAndAnsweredAsTheOracleDoes) {
  std::mt19937 rng(4242);
  int observed = 0;
  for (int trial = 0; trial < 40; ++trial) {
    const bool polytree = trial % 3 == 2;
    VYN_network net;
    const vyntest::RandomNet r = vyntest::MakeRandom(net, rng, 9, polytree);
    vyntest::SkewColumns(net, r, rng, vyntest::Weights::kOneBesidePositive);
    net.networkFlags = GetParam().flags;
    VYN_EPISParams passes = net.GetEPISParams();
    passes.proplen = 2 * static_cast<int>(r.handles.size());
    ASSERT_EQ(net.SetEPISParams(passes), VYN_NO_ERROR);
    std::uniform_int_distribution<int> pick(0, static_cast<int>(r.handles.size()) - 1);
    for (int k = std::uniform_int_distribution<int>(1, 4)(rng); k > 0; --k) {
      const int h = r.handles[static_cast<std::size_t>(pick(rng))];
      VYN_nodeValue* v = net.GetNode(h)->Value();
      if (v->IsObserved()) continue;
      const int outcome = std::uniform_int_distribution<int>(0, vyntest::Outcomes(net, h) - 1)(rng);
      const bool possible = vyntest::Enumerate(net, {{h, outcome}}).pe > 0.0;
      const int res = v->SetEvidence(outcome);
      SCOPED_TRACE("trial " + std::to_string(trial) + ", " + net.GetNode(h)->GetId());
      if (possible) {
        ASSERT_EQ(res, VYN_NO_ERROR) << ErrorH.GetLastErrorMessage();
        ++observed;
      } else if (res != VYN_NO_ERROR) {
        ErrorH.Flush();
      } else {
        // Not every impossible observation is seen at entry.
        ASSERT_EQ(v->ClearEvidence(), VYN_NO_ERROR);
      }
    }
    if (vyntest::Enumerate(net, false).pe == 0.0) continue;
    ExpectOracleAnswers(net, polytree, "trial " + std::to_string(trial));
  }
  EXPECT_GT(observed, 40);
}

INSTANTIATE_TEST_SUITE_P(Flags, ColumnRandomTest, ::testing::ValuesIn(kFlags),
                         [](const ::testing::TestParamInfo<Flags>& param) { return std::string(param.param.name); });

// A noisy-MAX's weights answer both questions as its derived table does
// (VYN_familyColumns, which reads the weights of a noisy-MAX too large to
// scan): random definitions of one to four parents of two to four
// outcomes, shuffled strength orders, rows of quarters (so that no sum or
// product rounds) with zeros and rows of a single 1, and every box.
TEST(TableColumnsTest, NoisyMaxWeightsAnswerAsTheirTable) {
  // The engine's own kinds, whatever other tests of the program registered.
  const vyntest::BuiltInKinds kinds;
  ASSERT_EQ(kinds.result, VYN_NO_ERROR);
  std::mt19937 rng(8675);
  std::uniform_int_distribution<int> quarter(0, 4);
  int forced = 0;
  int impossible = 0;
  for (int trial = 0; trial < 300; ++trial) {
    VYN_network net;
    vyntest::Builder b(net);
    std::vector<int> parents;
    const int count = std::uniform_int_distribution<int>(1, 4)(rng);
    for (int i = 0; i < count; ++i) {
      const int m = std::uniform_int_distribution<int>(2, 4)(rng);
      parents.push_back(b.Node(VYN_CPT, "P" + std::to_string(i), m, {}));
    }
    const int n = std::uniform_int_distribution<int>(2, 4)(rng);
    const int c = b.Node(VYN_NOISY_MAX, "C", n, parents);
    auto* noisy = dynamic_cast<VYN_noisyMAX*>(net.GetNode(c)->Definition());
    ASSERT_NE(noisy, nullptr);
    for (int i = 0; i < count; ++i) {
      VYN_intArray order;
      std::vector<int> o(static_cast<std::size_t>(vyntest::Outcomes(net, parents[static_cast<std::size_t>(i)])));
      for (std::size_t k = 0; k < o.size(); ++k) o[k] = static_cast<int>(k);
      std::shuffle(o.begin(), o.end(), rng);
      for (int x : o) order.Add(x);
      ASSERT_EQ(noisy->SetParentOutcomeStrengths(i, order), VYN_NO_ERROR);
    }
    // Each row a distribution of quarters; the last row of each parent's
    // block stays 0, ..., 0, 1 (the definition holds it so).
    VYN_Dmatrix& weights = noisy->GetCiWeights();
    const int rows = weights.GetSizeOfDimension(0);
    std::vector<char> fixedRow(static_cast<std::size_t>(rows), 0);
    for (int i = 0; i < count; ++i) {
      const int last = noisy->GetParentStartingPosition(i) + vyntest::Outcomes(net, parents[static_cast<std::size_t>(i)]) - 1;
      fixedRow[static_cast<std::size_t>(last)] = 1;
    }
    for (int r = 0; r < rows; ++r) {
      std::vector<double> row(static_cast<std::size_t>(n), 0.0);
      if (fixedRow[static_cast<std::size_t>(r)]) {
        row.back() = 1.0;
      } else if (std::uniform_int_distribution<int>(0, 3)(rng) == 0) {
        row[static_cast<std::size_t>(std::uniform_int_distribution<int>(0, n - 1)(rng))] = 1.0;
      } else {
        int left = 4;
        for (int j = 0; j + 1 < n && left > 0; ++j) {
          const int q = std::min(left, quarter(rng));
          row[static_cast<std::size_t>(j)] = q / 4.0;
          left -= q;
        }
        row.back() += left / 4.0;
      }
      for (int j = 0; j < n; ++j) weights.Subscript(r * n + j) = row[static_cast<std::size_t>(j)];
    }
    noisy->MarkCptOutOfDate();
    const VYN_familyColumns fromWeights(*noisy);
    const VYN_familyColumns fromTable(vyntest::Cpt(net, c));
    ASSERT_TRUE(fromWeights.HasColumns());
    ASSERT_EQ(fromWeights.GetNumberOfDimensions(), count + 1);
    // Every box: each parent free or at an outcome, then the node's outcome.
    std::vector<int> coords(static_cast<std::size_t>(count) + 1, -1);
    for (;;) {
      for (int j = 0; j < n; ++j) {
        coords.back() = j;
        SCOPED_TRACE("trial " + std::to_string(trial) + ", outcome " + std::to_string(j));
        ASSERT_EQ(fromWeights.Forced(coords), fromTable.Forced(coords));
        ASSERT_EQ(fromWeights.Impossible(coords), fromTable.Impossible(coords));
        forced += fromTable.Forced(coords) == 1 ? 1 : 0;
        impossible += fromTable.Impossible(coords) == 1 ? 1 : 0;
      }
      int k = 0;
      for (; k < count; ++k) {
        const std::size_t slot = static_cast<std::size_t>(k);
        if (++coords[slot] < fromTable.GetSizeOfDimension(k)) break;
        coords[slot] = -1;
      }
      if (k == count) break;
    }
  }
  EXPECT_GT(forced, 100);
  EXPECT_GT(impossible, 1000);
}

}  // namespace
}  // namespace tablecolumns_test
