// The noisy-MAX definition on the causal-independence base: the CPT of the
// noisy-MAX rule, strength orders, Henrion and legacy parameters, weight
// checks, structure changes, evidence absorption, type changes and fitting.
// Networks are built per test from these shapes (arcs point down, outcome
// counts in brackets; A and B are CPT nodes unless said otherwise, X and Y
// noisy-MAX nodes):
//
//   one parent:  A[2]        two parents:  A[3]   B[3]
//                 |                          \   /
//                X[2]                         Y[3]
#include "definitions/defnoisymax.h"

#include "definitions/defcpt.h"
#include "foundation/dmatrix.h"
#include "foundation/doublearray.h"
#include "foundation/errorstrings.h"
#include "foundation/idarray.h"
#include "foundation/intarray.h"
#include "foundation/stringarray.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodedef.h"
#include "network/nodeval.h"
#include "netbuild.h"
#include "vyntest.h"

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

namespace defnoisymax_test {
namespace {

using Rows = std::vector<std::vector<double>>;

// Appends the items in the order given, so the array's index k holds the k-th listed value.
VYN_intArray Ints(std::initializer_list<int> items) {
  VYN_intArray out;
  for (int v : items) out.Add(v);
  return out;
}

// Filled through the vector view, as the readers do.
VYN_doubleArray Doubles(const std::vector<double>& items) {
  VYN_doubleArray out;
  out.SetSize(static_cast<int>(items.size()));
  for (size_t i = 0; i < items.size(); ++i) out[static_cast<int>(i)] = items[i];
  return out;
}

// Concatenates the rows in order. This matches the flat weight layout the tests compare against:
// each parent's block of rows, then the leak row.
std::vector<double> Flat(const Rows& rows) {
  std::vector<double> out;
  for (const auto& r : rows) out.insert(out.end(), r.begin(), r.end());
  return out;
}

// Builds a rows-by-columns matrix whose column count is taken from the first row. Every row is
// expected to have that length, and the list must not be empty. Entries are copied row by row, so
// item i*columns+j holds rows[i][j].
VYN_Dmatrix Matrix(const Rows& rows) {
  VYN_Dmatrix m;
  int sizes[2] = {static_cast<int>(rows.size()), static_cast<int>(rows[0].size())};
  m.Setup(sizes, 2);
  std::vector<double> flat = Flat(rows);
  for (size_t i = 0; i < flat.size(); ++i) m.GetItems()[static_cast<int>(i)] = flat[i];
  return m;
}

// A one-dimensional matrix (the CPT of a node without parents).
VYN_Dmatrix Vector(const std::vector<double>& values) {
  VYN_Dmatrix m;
  int size = static_cast<int>(values.size());
  m.Setup(&size, 1);
  for (int i = 0; i < size; ++i) m.GetItems()[i] = values[static_cast<size_t>(i)];
  return m;
}

// Copies every item in storage order, with the last dimension varying fastest, so matrices can be
// compared as flat vectors.
std::vector<double> Data(const VYN_Dmatrix& m) {
  std::vector<double> out;
  for (int i = 0; i < m.GetSize(); ++i) out.push_back(m.GetItems()[i]);
  return out;
}

std::vector<int> Dims(const VYN_Dmatrix& m) {
  std::vector<int> out;
  for (int d = 0; d < m.GetNumberOfDimensions(); ++d) out.push_back(m.GetSizeOfDimension(d));
  return out;
}

std::vector<int> Items(const VYN_intArray& a) {
  std::vector<int> out;
  for (int i = 0; i < a.NumItems(); ++i) out.push_back(a.Subscript(i));
  return out;
}

// Returns an empty list when the definition has no outcome identifier array, instead of
// dereferencing it.
std::vector<std::string> Names(VYN_nodeDefinition& def) {
  std::vector<std::string> out;
  VYN_idArray* ids = def.GetOutcomesNames();
  for (int i = 0; ids != nullptr && i < ids->NumItems(); ++i) out.push_back(ids->Subscript(i));
  return out;
}

// If the sizes differ, ASSERT_EQ returns from this helper before any entry is indexed, so a short
// result never reads out of bounds.
void ExpectNear(const std::vector<double>& got, const std::vector<double>& expected,
                double tolerance = 1e-9) {
  ASSERT_EQ(got.size(), expected.size());
  for (size_t k = 0; k < got.size(); ++k) {
    EXPECT_NEAR(got[k], expected[k], tolerance) << "entry " << k;
  }
}

// The noisy-MAX rule by enumeration: every cause (the leak and the row of
// each parent's current outcome) independently produces an outcome, and the
// node takes the smallest index produced.
std::vector<double> BruteForceColumn(const Rows& causes) {
  // Each of the k causes produces one of n outcomes, and all n^k combinations are walked. For
  // OneParent with A at outcome 0, the causes {0.8, 0.2} and {0.1, 0.9} give outcome 1 only when
  // both produce 1: 0.2*0.9 = 0.18, so the column is {0.82, 0.18}.
  size_t n = causes[0].size();
  std::vector<double> column(n, 0.0);
  // y[c] is the outcome currently produced by cause c. All causes start at outcome 0.
  std::vector<size_t> y(causes.size(), 0);
  for (;;) {
    double p = 1.0;
    // Starting at the last index means a combination in which every cause produces n-1 is counted
    // under n-1.
    size_t smallest = n - 1;
    for (size_t c = 0; c < causes.size(); ++c) {
      p *= causes[c][y[c]];
      smallest = std::min(smallest, y[c]);
    }
    // Each combination adds its probability to exactly one entry, so the column sums to the
    // product of the row sums.
    column[smallest] += p;
    // Odometer step: bump cause 0, and on reaching n, reset it and carry into the next cause. The
    // loop ends when the carry runs past the last cause, which happens after all combinations have
    // been visited (27 of them for three causes of three outcomes).
    size_t c = 0;
    while (c < causes.size() && ++y[c] == n) y[c++] = 0;
    if (c == causes.size()) break;
  }
  return column;
}

class NoisyMaxTest : public vyntest::VynTest {
 protected:
  // Both helpers create a node without parents and return its handle. The outcome count defaults
  // to 2.
  int AddCpt(const char* id, int outcomes = 2) { return build.Node(VYN_CPT, id, outcomes, {}); }
  int AddMax(const char* id, int outcomes = 2) { return build.Node(VYN_NOISY_MAX, id, outcomes, {}); }
  // Fails the current test if the network refuses the arc. Being ASSERT in a void function, it
  // only returns from this helper.
  void Arc(int parent, int child) { ASSERT_EQ(net.AddArc(parent, child), VYN_NO_ERROR); }

  VYN_nodeDefinition& Def(int h) { return *net.GetNode(h)->Definition(); }
  // Views the node's definition as noisy-MAX or CPT. Callers use each accessor only on nodes of
  // that type.
  VYN_noisyMAX& Max(int h) { return *dynamic_cast<VYN_noisyMAX*>(net.GetNode(h)->Definition()); }
  VYN_cpt& Cpt(int h) { return *dynamic_cast<VYN_cpt*>(net.GetNode(h)->Definition()); }

  // A[2] -> X[2] with the weights {0.8, 0.2 / 0, 1 / 0.1, 0.9}.
  void OneParent() {
    a = AddCpt("A");
    x = AddMax("X");
    Arc(a, x);
    // Weights are read as rows of X's two outcomes: A's outcome 0 {0.8, 0.2}, then A's
    // distinguished outcome 1 with its fixed row {0, 1}, then the leak {0.1, 0.9}. The CPT columns
    // become {0.82, 0.18} for A=0 and the bare leak for A=1.
    ASSERT_EQ(Max(x).SetDefinition(Doubles({0.8, 0.2, 0, 1, 0.1, 0.9})), VYN_NO_ERROR);
  }

  // A[3], B[3] -> Y[3]; B's outcomes ordered by strength {2, 0, 1}.
  void TwoParents() {
    a = AddCpt("A", 3);
    b = AddCpt("B", 3);
    y = AddMax("Y", 3);
    Arc(a, y);
    Arc(b, y);
    // The strength order is set before the weights. That way rows 3 to 5 of the weights are taken
    // as B's outcomes 2, 0, 1, and B's outcome 1, last in the order, gets the fixed row.
    ASSERT_EQ(Max(y).SetParentOutcomeStrengths(1, Ints({2, 0, 1})), VYN_NO_ERROR);
    ASSERT_EQ(Max(y).SetDefinition(Doubles(Flat(kTwoParentWeights))), VYN_NO_ERROR);
  }

  // Seven rows of three: a block of three rows per parent in strength order, then the leak. The
  // last row of each block is the fixed {0, 0, 1}.
  const Rows kTwoParentWeights = {
      {0.5, 0.3, 0.2},  {0.1, 0.6, 0.3}, {0, 0, 1},  // A: outcomes 0, 1, 2
      {0.7, 0.2, 0.1},  {0.2, 0.2, 0.6}, {0, 0, 1},  // B: outcomes 2, 0, 1
      {0.05, 0.15, 0.8}};                             // leak

  VYN_network net;
  vyntest::Builder build{net};
  // Handles stay -1 until a setup helper or test assigns them.
  int a = -1;
  int b = -1;
  int x = -1;
  int y = -1;
};

// CPT

TEST_F(NoisyMaxTest, NewNodeHasTwoOutcomesAndItsCptIsTheUniformLeak) {
  // A node without parents has a one-dimensional CPT, and that CPT equals its leak row.
  int h = AddMax("X");
  VYN_noisyMAX& def = Max(h);
  EXPECT_EQ(def.GetType(), VYN_NOISY_MAX);
  EXPECT_STREQ(def.GetTypeName(), "NOISY_MAX");
  EXPECT_EQ(Names(def), (std::vector<std::string>{"State0", "State1"}));
  EXPECT_EQ(Dims(*def.GetCpt()), (std::vector<int>{2}));
  ExpectNear(Data(*def.GetCpt()), {0.5, 0.5});
  EXPECT_EQ(def.GetSize(), 2);
  // CheckConsistency records the result that IsConsistent reports, so it has to be called first.
  def.CheckConsistency(1);
  EXPECT_TRUE(def.IsConsistent());
}

TEST_F(NoisyMaxTest, OneParentCptAndStrengthOrderSwap) {
  OneParent();
  VYN_Dmatrix* cpt = nullptr;
  // GetDefinition hands back the derived CPT. Its dimensions run from parent outcome to X's
  // outcome, and each column is computed as in BruteForceColumn.
  ASSERT_EQ(Def(x).GetDefinition(&cpt), VYN_NO_ERROR);
  EXPECT_EQ(Dims(*cpt), (std::vector<int>{2, 2}));
  ExpectNear(Data(*cpt), {0.82, 0.18, 0.1, 0.9});

  // The weight rows stay in place but are re-read under the new order. The first row now belongs
  // to A's outcome 1, and A's outcome 0 becomes distinguished, so its column is the bare leak and
  // the two CPT columns trade places.
  ASSERT_EQ(Max(x).SetParentOutcomeStrengths(0, Ints({1, 0})), VYN_NO_ERROR);
  ExpectNear(Data(*Max(x).GetCpt()), {0.1, 0.9, 0.82, 0.18});
  // Not a permutation of the parent's outcomes, or a bad position.
  vyntest::ExpectRefused(Max(x).SetParentOutcomeStrengths(0, Ints({1, 1})), VYN_OUT_OF_RANGE,
                         "Node [X] cannot take that strength order of the outcomes of its parent at position 0: it is "
                         "not a permutation of the parent's 2 outcomes");
  // A permutation of the wrong length is refused like a repeated entry. Both errors name the
  // parent's outcome count.
  vyntest::ExpectRefused(Max(x).SetParentOutcomeStrengths(0, Ints({0, 1, 2})), VYN_OUT_OF_RANGE,
                         "Node [X] cannot take that strength order of the outcomes of its parent at position 0: it is "
                         "not a permutation of the parent's 2 outcomes");
  // The position is checked against the parent count, and the message gives that count.
  vyntest::ExpectRefused(Max(x).SetParentOutcomeStrengths(1, Ints({0, 1})), VYN_OUT_OF_RANGE,
                         "Node [X] has no parent at position 1: it has 1 parent");
  // The refused calls left in place the order accepted by the first call.
  EXPECT_EQ(Items(*Max(x).GetParentOutcomeStrengths(0)), (std::vector<int>{1, 0}));
}

TEST_F(NoisyMaxTest, ThreeOutcomesTwoParentsMatchBruteForce) {
  TwoParents();
  const VYN_Dmatrix& cpt = *Max(y).GetCpt();
  ASSERT_EQ(Dims(cpt), (std::vector<int>{3, 3, 3}));
  const std::vector<double> data = Data(cpt);
  // Entry ob is where B's outcome ob sits in the order {2, 0, 1}. For example, ob=1 maps to
  // position 2, that is row 5, the fixed row, so B then adds nothing but the last outcome.
  const std::vector<int> bPosition = {1, 2, 0};  // position of each B outcome in {2, 0, 1}
  for (int oa = 0; oa < 3; ++oa) {
    for (int ob = 0; ob < 3; ++ob) {
      Rows causes = {kTwoParentWeights[static_cast<size_t>(oa)],
                     kTwoParentWeights[static_cast<size_t>(3 + bPosition[static_cast<size_t>(ob)])],
                     kTwoParentWeights[6]};
      std::vector<double> expected = BruteForceColumn(causes);
      // The CPT runs from A's outcome (slowest) through B's outcome to Y's outcome (fastest). The
      // column for oa=1, ob=2 starts at (1*3+2)*3 = 15.
      std::vector<double> got(data.begin() + (oa * 3 + ob) * 3, data.begin() + (oa * 3 + ob) * 3 + 3);
      SCOPED_TRACE("A=" + std::to_string(oa) + " B=" + std::to_string(ob));
      ExpectNear(got, expected);

      VYN_doubleArray column;
      // CalculateCptColumn takes one outcome index per parent, in parent order. It computes the
      // same column without the full table.
      ASSERT_EQ(Max(y).CalculateCptColumn(Ints({oa, ob}), column), VYN_NO_ERROR);
      ASSERT_EQ(column.GetSize(), 3);
      ExpectNear({column[0], column[1], column[2]}, expected);
    }
  }
  VYN_doubleArray column;
  // A list with too few parent outcomes and an outcome index of 3 (past B's three outcomes) are
  // both refused.
  EXPECT_EQ(Max(y).CalculateCptColumn(Ints({0}), column), VYN_OUT_OF_RANGE);
  EXPECT_EQ(Max(y).CalculateCptColumn(Ints({0, 3}), column), VYN_OUT_OF_RANGE);
}

TEST_F(NoisyMaxTest, SetDefinitionRefusesWrongLengthAndShape) {
  OneParent();
  const std::string shape = "Node [X] cannot take a table of another shape than its own";
  // X takes 6 weights: (one row per A outcome plus the leak) times two outcomes of X.
  vyntest::ExpectRefused(Max(x).SetDefinition(Doubles({0.5, 0.5, 0, 1})), VYN_OUT_OF_RANGE,
                         "Node [X] takes 6 weights: 4 given");
  vyntest::ExpectRefused(Max(x).SetDefinition(Doubles({0.5, 0.5, 0, 1, 0.5, 0.5, 0.1})), VYN_OUT_OF_RANGE,
                         "Node [X] takes 6 weights: 7 given");
  // A matrix is checked by its shape and not only its size. Neither a 2x2 nor a 3x3 matrix matches
  // the 3x2 weight shape.
  vyntest::ExpectRefused(Max(x).SetDefinition(Matrix({{0.5, 0.5}, {0, 1}})), VYN_OUT_OF_RANGE, shape);
  vyntest::ExpectRefused(Max(x).SetDefinition(Matrix({{0.5, 0.5, 0}, {0, 0, 1}, {0.5, 0.5, 0}})), VYN_OUT_OF_RANGE,
                         shape);
  // The refused calls kept the weights set by OneParent.
  ExpectNear(Data(Max(x).GetCiWeights()), {0.8, 0.2, 0, 1, 0.1, 0.9});
  ASSERT_EQ(Max(x).SetDefinition(Matrix({{0.6, 0.4}, {0, 1}, {0.3, 0.7}})), VYN_NO_ERROR);
  // With the parent active, outcome 1 needs both causes to produce it: 0.4*0.7 = 0.28.
  ExpectNear(Data(*Max(x).GetCpt()), {1 - 0.4 * 0.7, 0.4 * 0.7, 0.3, 0.7});
}

TEST_F(NoisyMaxTest, KeepSynchronizedAndOnDemandCpt) {
  OneParent();
  // While synchronized, every weight change recomputes the derived CPT at once and sets
  // VYN_CI_CPT_CURRENT.
  ASSERT_EQ(Max(x).SetKeepSynchronized(), VYN_NO_ERROR);
  ASSERT_EQ(Max(x).SetDefinition(Doubles({0.6, 0.4, 0, 1, 0.1, 0.9})), VYN_NO_ERROR);
  // Recomputed at once: no GetCpt needed.
  EXPECT_NE(Max(x).GetCiFlags() & VYN_CI_CPT_CURRENT, 0);
  // For A=0, outcome 1 needs both causes at outcome 1: 0.4*0.9 = 0.36, so outcome 0 gets 0.64.
  ExpectNear(Data(Max(x).GetDerivedCpt()), {1 - 0.4 * 0.9, 0.4 * 0.9, 0.1, 0.9});

  // Leaving synchronized mode clears every flag and empties the derived CPT, but the weights stay.
  Max(x).SetDontKeepSynchronized();
  EXPECT_EQ(Max(x).GetCiFlags(), 0);
  EXPECT_EQ(Max(x).GetDerivedCpt().GetSize(), 0);
  ExpectNear(Data(Max(x).GetCiWeights()), {0.6, 0.4, 0, 1, 0.1, 0.9});
  ASSERT_EQ(Max(x).SetDefinition(Doubles({0.8, 0.2, 0, 1, 0.1, 0.9})), VYN_NO_ERROR);
  // Without synchronization, SetDefinition leaves the derived CPT empty. The later GetCpt builds
  // it and marks it current.
  EXPECT_EQ(Max(x).GetDerivedCpt().GetSize(), 0);
  ExpectNear(Data(*Max(x).GetCpt()), {0.82, 0.18, 0.1, 0.9});
  EXPECT_EQ(Max(x).GetCiFlags(), VYN_CI_CPT_CURRENT);
}

// Parameters

TEST_F(NoisyMaxTest, HenrionParametersRoundTrip) {
  OneParent();
  VYN_Dmatrix henrion;
  // Each parent row becomes the CPT column with that outcome active and the leak present (row 0 is
  // {0.82, 0.18}). The distinguished row stays {0, 1} and the leak row is unchanged.
  ASSERT_EQ(Max(x).GetHenrionProbabilities(henrion), VYN_NO_ERROR);
  ExpectNear(Data(henrion), {0.82, 0.18, 0, 1, 0.1, 0.9});

  ASSERT_EQ(Max(x).SetDefinition(Doubles({0.5, 0.5, 0, 1, 0.5, 0.5})), VYN_NO_ERROR);
  // The conversion back divides cumulative values by the leak's: 0.18 / 0.9 = 0.2 at outcome 1
  // restores the row {0.8, 0.2}.
  ASSERT_EQ(Max(x).SetHenrionProbabilities(henrion), VYN_NO_ERROR);
  ExpectNear(Data(Max(x).GetCiWeights()), {0.8, 0.2, 0, 1, 0.1, 0.9});
  ExpectNear(Data(*Max(x).GetCpt()), {0.82, 0.18, 0.1, 0.9});

  // Wrong shape, or a fixed row that is not 0 ... 0, 1.
  vyntest::ExpectRefused(Max(x).SetHenrionProbabilities(Matrix({{0.82, 0.18}, {0.1, 0.9}})), VYN_OUT_OF_RANGE,
                         "Node [X] cannot take a table of another shape than its own");
  // Entry 2 of the flattened matrix is the first entry of the distinguished row, which must stay
  // 0.
  vyntest::ExpectRefused(Max(x).SetHenrionProbabilities(Matrix({{0.82, 0.18}, {0.5, 0.5}, {0.1, 0.9}})),
                         VYN_OUT_OF_RANGE,
                         "Node [X] cannot take 0.5 at entry 2 of its Henrion probabilities: that entry is fixed at 0");
  // The refused Henrion tables left the weights from the successful SetHenrionProbabilities in
  // place.
  ExpectNear(Data(Max(x).GetCiWeights()), {0.8, 0.2, 0, 1, 0.1, 0.9});
}

TEST_F(NoisyMaxTest, HenrionWithLeakZeroInAColumnStoresZero) {
  OneParent();
  // The leak never reaches outcome 1: its cumulative value there is 0.
  ASSERT_EQ(Max(x).SetHenrionProbabilities(Matrix({{0.5, 0.5}, {0, 1}, {1, 0}})), VYN_NO_ERROR);
  std::vector<double> w = Data(Max(x).GetCiWeights());
  for (double v : w) EXPECT_TRUE(std::isfinite(v));
  ExpectNear(w, {1, 0, 0, 1, 1, 0});
}

TEST_F(NoisyMaxTest, LegacyNoisyOrList) {
  OneParent();
  VYN_doubleArray legacy;
  // The preset 42 would show up as an extra fifth item if the getter appended without emptying the
  // array.
  legacy.Add(42.0);  // emptied first
  ASSERT_EQ(Max(x).GetLegacyNoisyOrProbabilities(legacy), VYN_NO_ERROR);
  ASSERT_EQ(legacy.NumItems(), 4);
  // The legacy list holds the CPT column of each non-distinguished parent outcome, then the leak:
  // (1 + 1) rows times 2 outcomes gives 4 entries.
  ExpectNear({legacy[0], legacy[1], legacy[2], legacy[3]}, {0.82, 0.18, 0.1, 0.9});

  vyntest::ExpectRefused(Max(x).SetLegacyNoisyOrProbabilities(Doubles({0.82, 0.18, 0.1})), VYN_OUT_OF_RANGE,
                         "Node [X] takes 4 noisy-OR probabilities: 3 given");
  vyntest::ExpectRefused(Max(x).SetLegacyNoisyOrProbabilities(Doubles({0.82, 0.18, 0.1, 0.9, 0})), VYN_OUT_OF_RANGE,
                         "Node [X] takes 4 noisy-OR probabilities: 5 given");
  // The last two values are taken as the leak itself. The first two are the column with the parent
  // active, which is divided by the leak as in the Henrion conversion.
  ASSERT_EQ(Max(x).SetLegacyNoisyOrProbabilities(Doubles({0.64, 0.36, 0.2, 0.8})), VYN_NO_ERROR);
  // Parent row: cumulative 0.36 / 0.8 = 0.45.
  ExpectNear(Data(Max(x).GetCiWeights()), {0.55, 0.45, 0, 1, 0.2, 0.8});
}

// name becomes the test name. code and message are the expected return value and the text written
// into the buffer.
struct WeightCase {
  const char* name;
  Rows weights;
  int code;
  const char* message;
};

// gtest prints a WeightCase by its name alone in failure output.
void PrintTo(const WeightCase& c, std::ostream* os) { *os << c.name; }

class NoisyMaxWeightCheck : public NoisyMaxTest,
                            public ::testing::WithParamInterface<WeightCase> {};

TEST_P(NoisyMaxWeightCheck, CodeAndMessage) {
  OneParent();
  const WeightCase& c = GetParam();
  // The preset text shows that the message is written on success too, as "Ok".
  char message[64] = "untouched";
  EXPECT_EQ(Max(x).CheckCiWeightsConsistency(Matrix(c.weights), message, sizeof message), c.code);
  EXPECT_STREQ(message, c.message);
}

// The sum cases bracket the tolerance: a row off by 4e-6 passes and one off by 1e-5 fails. A NaN
// entry fails the sum test. A negative entry, a moved fixed row and a wrong shape each get their
// own message, and the shape errors come back as VYN_OUT_OF_RANGE. The lambda uses each case's
// name as the test name.
INSTANTIATE_TEST_SUITE_P(
    Cases, NoisyMaxWeightCheck,
    ::testing::Values(
        WeightCase{"valid", {{0.8, 0.2}, {0, 1}, {0.1, 0.9}}, VYN_NO_ERROR, "Ok"},
        WeightCase{"sumJustInside", {{0.8, 0.200004}, {0, 1}, {0.1, 0.9}}, VYN_NO_ERROR, "Ok"},
        WeightCase{"sumOutside",
                   {{0.8, 0.20001}, {0, 1}, {0.1, 0.9}},
                   VYN_INVALID_VALUE,
                   "Probabilities don't sum up to 1"},
        WeightCase{"leakSumLow",
                   {{0.8, 0.2}, {0, 1}, {0.1, 0.89999}},
                   VYN_INVALID_VALUE,
                   "Probabilities don't sum up to 1"},
        WeightCase{"notANumber",
                   {{0.8, NAN}, {0, 1}, {0.1, 0.9}},
                   VYN_INVALID_VALUE,
                   "Probabilities don't sum up to 1"},
        WeightCase{"negative",
                   {{1.2, -0.2}, {0, 1}, {0.1, 0.9}},
                   VYN_INVALID_VALUE,
                   "Probability less than 0"},
        WeightCase{"fixedRowMoved",
                   {{0.8, 0.2}, {0.5, 0.5}, {0.1, 0.9}},
                   VYN_INVALID_VALUE,
                   "Constraints violeted"},
        WeightCase{"tooFewRows",
                   {{0.8, 0.2}, {0.1, 0.9}},
                   VYN_OUT_OF_RANGE,
                   "Inappropirate Dmatrix size"},
        WeightCase{"tooManyColumns",
                   {{0.8, 0.2, 0}, {0, 0, 1}, {0.1, 0.9, 0}},
                   VYN_OUT_OF_RANGE,
                   "Inappropirate Dmatrix size"}),
    [](const ::testing::TestParamInfo<WeightCase>& param) { return std::string(param.param.name); });

// With a buffer size of 5, only four characters and the terminator are written. message[5] still
// holding 'x' shows that nothing is written past the given size.
TEST_F(NoisyMaxTest, WeightCheckMessageIsBoundedByTheBuffer) {
  OneParent();
  char message[8] = "xxxxxxx";
  EXPECT_EQ(Max(x).CheckCiWeightsConsistency(Matrix({{1, 0}}), message, 5), VYN_OUT_OF_RANGE);
  EXPECT_STREQ(message, "Inap");
  EXPECT_EQ(message[5], 'x');
}

TEST_F(NoisyMaxTest, HenrionConsistencyNamesTheOffendingEntry) {
  OneParent();
  char message[64];
  int column = -1;
  int row = -1;
  bool flag = true;
  VYN_Dmatrix good = Matrix({{0.82, 0.18}, {0, 1}, {0.1, 0.9}});
  // flag is cleared when no entry is at fault, even though it started true.
  EXPECT_EQ(Max(x).CheckHenrionConsistency(good, message, 64, column, row, flag), VYN_NO_ERROR);
  EXPECT_FALSE(flag);
  EXPECT_STREQ(message, "Ok");

  // With the parent active, outcome 1 is less likely than with the leak alone.
  VYN_Dmatrix bad = Matrix({{0.05, 0.95}, {0, 1}, {0.1, 0.9}});
  // column and row locate the offending entry: X's outcome 1 in the parent row 0.
  EXPECT_EQ(Max(x).CheckHenrionConsistency(bad, message, 64, column, row, flag), VYN_INVALID_VALUE);
  EXPECT_STREQ(message, "Leak inconsistent");
  EXPECT_TRUE(flag);
  EXPECT_EQ(column, 1);
  EXPECT_EQ(row, 0);
  // The check leaves the matrix it is given untouched.
  ExpectNear(Data(bad), {0.05, 0.95, 0, 1, 0.1, 0.9});

  // A wrong shape returns VYN_OUT_OF_RANGE and clears flag, since no entry is named.
  EXPECT_EQ(Max(x).CheckHenrionConsistency(Matrix({{1, 0}}), message, 64, column, row, flag),
            VYN_OUT_OF_RANGE);
  EXPECT_FALSE(flag);
}

// Each entry becomes the sum from its own outcome to the last: {0.2+0.3+0.5, 0.3+0.5, 0.5} = {1,
// 0.8, 0.5}. CumulativeCiToCi undoes this by taking differences.
TEST_F(NoisyMaxTest, CumulativeConversion) {
  int h = AddMax("X", 3);
  VYN_Dmatrix m = Matrix({{0.2, 0.3, 0.5}});
  ASSERT_EQ(Max(h).CiToCumulativeCi(m), VYN_NO_ERROR);
  ExpectNear(Data(m), {1.0, 0.8, 0.5});
  ASSERT_EQ(Max(h).CumulativeCiToCi(m), VYN_NO_ERROR);
  ExpectNear(Data(m), {0.2, 0.3, 0.5});
  VYN_Dmatrix two = Matrix({{0.5, 0.5}});
  // Both conversions check the column count against the node's three outcomes.
  EXPECT_EQ(Max(h).CiToCumulativeCi(two), VYN_OUT_OF_RANGE);
  EXPECT_EQ(Max(h).CptToCumulativeCpt(two), VYN_OUT_OF_RANGE);
}

// Structure

struct GrowCase {
  // outcome is the index at which A gets a new outcome. order is the strength order expected
  // afterwards.
  int outcome;
  std::vector<int> order;
};

void PrintTo(const GrowCase& c, std::ostream* os) { *os << "outcome " << c.outcome << " order " << ::testing::PrintToString(c.order); }

class NoisyMaxParentGrows : public NoisyMaxTest, public ::testing::WithParamInterface<GrowCase> {};

// In every case the new outcome lands second to last in the strength order, just above the old
// distinguished outcome. For example, inserting at 0 renumbers the old outcomes to 1 and 2, giving
// {1, 0, 2}. Its row {0, 1} is placed before the fixed row, so the weights grow from 6 to 8
// entries.
TEST_P(NoisyMaxParentGrows, NewOutcomeSitsAboveTheDistinguishedOne) {
  OneParent();
  ASSERT_EQ(Def(a).InsertOutcome(GetParam().outcome, "New"), VYN_NO_ERROR);
  EXPECT_EQ(Items(*Max(x).GetParentOutcomeStrengths(0)), GetParam().order);
  ExpectNear(Data(Max(x).GetCiWeights()), {0.8, 0.2, 0, 1, 0, 1, 0.1, 0.9});
  // The new outcome has no influence; the old distinguished outcome stays last.
  VYN_doubleArray column;
  // The new outcome's row {0, 1} adds nothing, so its column is the bare leak.
  ASSERT_EQ(Max(x).CalculateCptColumn(Ints({GetParam().outcome}), column), VYN_NO_ERROR);
  ExpectNear({column[0], column[1]}, {0.1, 0.9});
  EXPECT_EQ(Dims(*Max(x).GetCpt()), (std::vector<int>{3, 2}));

  // Taking the outcome out again restores the model.
  ASSERT_EQ(Def(a).RemoveOutcome(GetParam().outcome), VYN_NO_ERROR);
  EXPECT_EQ(Items(*Max(x).GetParentOutcomeStrengths(0)), (std::vector<int>{0, 1}));
  ExpectNear(Data(*Max(x).GetCpt()), {0.82, 0.18, 0.1, 0.9});
}

INSTANTIATE_TEST_SUITE_P(Cases, NoisyMaxParentGrows,
                         ::testing::Values(GrowCase{2, {0, 2, 1}}, GrowCase{0, {1, 0, 2}},
                                           GrowCase{1, {0, 1, 2}}),
                         vyntest::PrintedName());

TEST_F(NoisyMaxTest, ParentOutcomeReorderKeepsEachRowWithItsOutcome) {
  TwoParents();
  std::vector<double> before = Data(*Max(y).GetCpt());
  // A three-cycle of B's outcomes: new outcome i is old outcome order[i].
  const std::vector<int> order = {2, 0, 1};
  // The CPT slices follow B's outcomes to their new indices, while the weight rows stay exactly as
  // they were. This means only the strength order is rewritten to the new outcome indices.
  ASSERT_EQ(Def(b).ChangeOrderOfOutcomes(Ints({2, 0, 1})), VYN_NO_ERROR);
  std::vector<double> after = Data(*Max(y).GetCpt());
  ASSERT_EQ(after.size(), before.size());
  for (int oa = 0; oa < 3; ++oa) {
    for (int ob = 0; ob < 3; ++ob) {
      for (int j = 0; j < 3; ++j) {
        // New outcome ob of B is old outcome order[ob], so the column at (oa, ob) must equal the
        // old column at (oa, order[ob]).
        EXPECT_NEAR(after[static_cast<size_t>((oa * 3 + ob) * 3 + j)],
                    before[static_cast<size_t>((oa * 3 + order[static_cast<size_t>(ob)]) * 3 + j)],
                    1e-9);
      }
    }
  }
  ExpectNear(Data(Max(y).GetCiWeights()), Flat(kTwoParentWeights));
}

TEST_F(NoisyMaxTest, ParentReorderPermutesBlocksAndCpt) {
  TwoParents();
  std::vector<double> before = Data(*Max(y).GetCpt());
  // The strength orders move with the parents: B's order {2, 0, 1} is now at position 0. A's block
  // now starts at row 3, after B's three rows.
  ASSERT_EQ(net.ChangeOrderOfParents(y, Ints({1, 0})), VYN_NO_ERROR);
  EXPECT_EQ(Items(*Max(y).GetParentOutcomeStrengths(0)), (std::vector<int>{2, 0, 1}));
  EXPECT_EQ(Items(*Max(y).GetParentOutcomeStrengths(1)), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(Max(y).GetParentStartingPosition(1), 3);
  std::vector<double> expected;
  const Rows& w = kTwoParentWeights;
  // B's rows 3 to 5 come first, then A's rows 0 to 2, then the leak row 6.
  for (int r : {3, 4, 5, 0, 1, 2, 6}) expected.insert(expected.end(), w[r].begin(), w[r].end());
  ExpectNear(Data(Max(y).GetCiWeights()), expected);
  // The CPT read before stays current and follows the parents.
  std::vector<double> after = Data(Max(y).GetDerivedCpt());
  ASSERT_EQ(after.size(), before.size());
  // The dimensions of A and B swap, so the new column at (ob, oa) equals the old one at (oa, ob).
  for (int ob = 0; ob < 3; ++ob) {
    for (int oa = 0; oa < 3; ++oa) {
      for (int j = 0; j < 3; ++j) {
        EXPECT_NEAR(after[static_cast<size_t>((ob * 3 + oa) * 3 + j)],
                    before[static_cast<size_t>((oa * 3 + ob) * 3 + j)], 1e-9);
      }
    }
  }
  Max(y).SetDontKeepSynchronized();
  // Recomputing from the permuted weights gives the same table that was moved along with the
  // parents.
  ExpectNear(Data(*Max(y).GetCpt()), after);
  // A parent order that is not a permutation is refused.
  EXPECT_EQ(Max(y).OrderOfParentsGetsChanged(Ints({0, 0})), VYN_OUT_OF_RANGE);
}

// Row k of the parent's block and element k of its order take the old row
// and element perm[k]; the block's last row is fixed again; the other
// parent's block and the leak stay.
TEST_F(NoisyMaxTest, StrengthReorderMovesOnlyThatParentsBlock) {
  ExpectMessages();
  TwoParents();
  const Rows& w = kTwoParentWeights;
  const std::vector<double> fixed = {0, 0, 1};
  // B's order was {2, 0, 1}. Taking old elements 2, 0, 1 gives {1, 2, 0}. The rows become old rows
  // 5, 3 and 4, that is fixed, w[3], w[4], and then the last row is reset to fixed, so w[4] is
  // dropped.
  ASSERT_EQ(Max(y).ChangeOrderOfStrengths(1, Ints({2, 0, 1})), VYN_NO_ERROR);
  EXPECT_EQ(Items(*Max(y).GetParentOutcomeStrengths(1)), (std::vector<int>{1, 2, 0}));
  ExpectNear(Data(Max(y).GetCiWeights()), Flat({w[0], w[1], w[2], fixed, w[3], fixed, w[6]}));
  // A's rows become w[1], w[0], w[2]. w[2] is already the fixed row, so nothing is dropped.
  ASSERT_EQ(Max(y).ChangeOrderOfStrengths(0, Ints({1, 0, 2})), VYN_NO_ERROR);
  EXPECT_EQ(Items(*Max(y).GetParentOutcomeStrengths(0)), (std::vector<int>{1, 0, 2}));
  const std::vector<double> reordered = Flat({w[1], w[0], w[2], fixed, w[3], fixed, w[6]});
  ExpectNear(Data(Max(y).GetCiWeights()), reordered);

  vyntest::ExpectRefused(Max(y).ChangeOrderOfStrengths(1, Ints({0, 0, 1})), VYN_OUT_OF_RANGE,
                         "Node [Y] cannot take that strength order of the outcomes of its parent at position 1: it is "
                         "not a permutation of the parent's 3 outcomes");
  vyntest::ExpectRefused(Max(y).ChangeOrderOfStrengths(2, Ints({0, 1, 2})), VYN_OUT_OF_RANGE,
                         "Node [Y] has no parent at position 2: it has 2 parents");
  // Exact equality: the refused calls left the weights and B's order bit for bit as they were.
  EXPECT_EQ(Data(Max(y).GetCiWeights()), reordered);
  EXPECT_EQ(Items(*Max(y).GetParentOutcomeStrengths(1)), (std::vector<int>{1, 2, 0}));
}

TEST_F(NoisyMaxTest, RemovingAParentDropsItsBlock) {
  TwoParents();
  // Removing A drops A's three rows and A's strength order. B's block moves to the front
  // unchanged, and the CPT loses A's dimension.
  ASSERT_EQ(net.RemoveArc(a, y), VYN_NO_ERROR);
  EXPECT_EQ(Max(y).GetStrengthOrders().size(), 1u);
  EXPECT_EQ(Items(*Max(y).GetParentOutcomeStrengths(0)), (std::vector<int>{2, 0, 1}));
  const Rows& w = kTwoParentWeights;
  ExpectNear(Data(Max(y).GetCiWeights()), Flat({w[3], w[4], w[5], w[6]}));
  EXPECT_EQ(Dims(*Max(y).GetCpt()), (std::vector<int>{3, 3}));
}

TEST_F(NoisyMaxTest, ParentWithoutOutcomesIsRefused) {
  ExpectMessages();
  int empty = AddMax("P");
  x = AddMax("X");
  // CleanUp(1) leaves P with no outcomes, which the noisy-MAX child cannot represent.
  Def(empty).CleanUp(1);  // no outcomes
  ASSERT_EQ(Def(empty).GetNumberOfOutcomes(), 0);
  EXPECT_NE(net.AddArc(empty, x), VYN_NO_ERROR);
  EXPECT_EQ(net.NumParents(x), 0);
  // After the refusal X is as before: no strength orders and only its two-entry leak.
  EXPECT_TRUE(Max(x).GetStrengthOrders().empty());
  EXPECT_EQ(Max(x).GetCiWeights().GetSize(), 2);
  EXPECT_EQ(Max(x).AddParent(empty), VYN_OUT_OF_RANGE);
  // Calling AddParent directly refuses both the empty node and the handle 999.
  EXPECT_EQ(Max(x).AddParent(999), VYN_OUT_OF_RANGE);
  // The last message is still the one from the refused arc, after both AddParent calls.
  EXPECT_STREQ(ErrorH.GetLastErrorMessage(), "Arc rejected by child node");
}

TEST_F(NoisyMaxTest, RebuildDropsTheArcOfAParentItCannotTake) {
  ExpectMessages();
  a = AddCpt("A");
  int p = AddMax("P");
  x = AddMax("X");
  Arc(p, x);
  Arc(a, x);
  Def(p).CleanUp(1);  // P loses its outcomes behind the network's back
  // Changing X's outcome count rebuilds its definition. The rebuild finds that P cannot be a
  // parent, logs the error and removes the arc.
  ASSERT_EQ(Def(x).SetNumberOfOutcomes(3), VYN_NO_ERROR);
  EXPECT_EQ(ErrorH.GetError(0), VYN_OUT_OF_RANGE);
  EXPECT_STREQ(ErrorH.GetErrorMessage(0), "Node [X] cannot take node [P] as a parent: the arc is removed");
  // A keeps the first block, in step with the parent list.
  EXPECT_EQ(net.NumParents(x), 1);
  EXPECT_EQ(net.GetParents(x).Subscript(0), a);
  ASSERT_EQ(Max(x).GetStrengthOrders().size(), 1u);
  // Only A remains, so the CPT is A's 2 outcomes by X's 3.
  EXPECT_EQ(Dims(*Max(x).GetCpt()), (std::vector<int>{2, 3}));
}

TEST_F(NoisyMaxTest, OwnOutcomeEditsKeepTheDistinguishedRowFixed) {
  OneParent();
  ASSERT_EQ(Def(x).AddOutcome("Extra"), VYN_NO_ERROR);
  // Every row gets one more column. Ordinary rows and the leak get 0 there, while the fixed row
  // becomes {0, 0, 1} so that its 1 stays in the last column.
  ExpectNear(Data(Max(x).GetCiWeights()), {0.8, 0.2, 0, 0, 0, 1, 0.1, 0.9, 0});
  ASSERT_EQ(Def(x).InsertOutcome(0, "State1"), VYN_NO_ERROR);  // taken: a generated name
  EXPECT_EQ(Names(Def(x)), (std::vector<std::string>{"State3", "State0", "State1", "Extra"}));
  // The inserted first column is 0 in every row. The test shows the identifier that was already
  // taken is replaced by State3.
  ExpectNear(Data(Max(x).GetCiWeights()), {0, 0.8, 0.2, 0, 0, 0, 0, 1, 0, 0.1, 0.9, 0});

  ASSERT_EQ(Def(x).ChangeOrderOfOutcomes(Ints({1, 2, 3, 0})), VYN_NO_ERROR);
  EXPECT_EQ(Names(Def(x)), (std::vector<std::string>{"State0", "State1", "Extra", "State3"}));
  // New outcome i is old outcome i+1, with the old first outcome moved last. The ordinary rows and
  // the leak permute their columns, but the fixed row keeps its 1 in the last column instead of
  // following the permutation.
  ExpectNear(Data(Max(x).GetCiWeights()), {0.8, 0.2, 0, 0, 0, 0, 0, 1, 0.1, 0.9, 0, 0});
  vyntest::ExpectRefused(Def(x).ChangeOrderOfOutcomes(Ints({0, 1, 2})), VYN_OUT_OF_RANGE,
                         "Node [X] cannot take that order of its outcomes: it is not a permutation of the 4 positions");

  // Each removal drops that column from every row. After both, the weights and CPT are those of
  // OneParent again.
  ASSERT_EQ(Def(x).RemoveOutcome(3), VYN_NO_ERROR);
  ASSERT_EQ(Def(x).RemoveOutcome(2), VYN_NO_ERROR);
  ExpectNear(Data(Max(x).GetCiWeights()), {0.8, 0.2, 0, 1, 0.1, 0.9});
  ExpectNear(Data(*Max(x).GetCpt()), {0.82, 0.18, 0.1, 0.9});
  // With only two outcomes left, any further removal is refused.
  vyntest::ExpectRefused(Def(x).RemoveOutcome(0), VYN_OUT_OF_RANGE,
                         "Node [X] cannot lose an outcome: it keeps at least 2");
  Def(x).CheckConsistency(1);
  EXPECT_TRUE(Def(x).IsConsistent());
}

TEST_F(NoisyMaxTest, OutcomeCountRules) {
  OneParent();
  // A node with children refuses a new outcome list, and a noisy-MAX node refuses fewer than two
  // outcomes.
  vyntest::ExpectRefused(Def(a).SetNumberOfOutcomes(3), VYN_NODE_HAS_CHILDREN,
                         "Node [A] cannot take a new outcome list: it has children");
  vyntest::ExpectRefused(Def(x).SetNumberOfOutcomes(1), VYN_OUT_OF_RANGE,
                         "Node [X] needs at least 2 outcomes: 1 given");
  ASSERT_EQ(Def(x).SetNumberOfOutcomes(3), VYN_NO_ERROR);
  EXPECT_EQ(Names(Def(x)), (std::vector<std::string>{"State0", "State1", "State2"}));
  // Rebuilt: uniform parent row, fixed row, uniform leak.
  const double t = 1.0 / 3;
  // A successful count change rebuilds the weights: uniform parent row, fixed row, uniform leak.
  ExpectNear(Data(Max(x).GetCiWeights()), {t, t, t, 0, 0, 1, t, t, t});

  VYN_stringArray ids;
  ids.Add("low");
  ids.Add("high");
  // The identifier version sets both the count and the names.
  ASSERT_EQ(Def(x).SetNumberOfOutcomes(ids), VYN_NO_ERROR);
  EXPECT_EQ(Names(Def(x)), (std::vector<std::string>{"low", "high"}));
  EXPECT_EQ(Def(x).RenameOutcomes(ids), VYN_NO_ERROR);
  ids.Add("extra");
  vyntest::ExpectRefused(Def(x).RenameOutcomes(ids), VYN_OUT_OF_RANGE,
                         "Node [X] takes 2 outcome identifiers, one per outcome: 3 given");
  // Renaming to an identifier that another outcome already holds is refused, and the message names
  // that outcome.
  vyntest::ExpectRefused(Def(x).RenameOutcome(0, "high"), VYN_OUT_OF_RANGE,
                         "Node [X] cannot take the outcome identifier [high]: outcome 1 has it");
  EXPECT_EQ(Def(x).RenameOutcome(0, "none"), VYN_NO_ERROR);
}

// Evidence

TEST_F(NoisyMaxTest, AbsorbingTheDistinguishedOutcomeKeepsTheLeak) {
  OneParent();
  // A at outcome 1 selects the distinguished fixed row. Absorbing it removes A's block and
  // strength order and leaves the leak as it was.
  ASSERT_EQ(net.GetNode(a)->Value()->SetEvidence(1), VYN_NO_ERROR);
  ASSERT_EQ(net.AbsorbEvidenceNode(a, x), VYN_NO_ERROR);
  EXPECT_TRUE(Max(x).GetStrengthOrders().empty());
  ExpectNear(Data(Max(x).GetCiWeights()), {0.1, 0.9});
  ExpectNear(Data(*Max(x).GetCpt()), {0.1, 0.9});
}

TEST_F(NoisyMaxTest, AbsorbingAnotherOutcomeFoldsItsRowIntoTheLeak) {
  OneParent();
  // A at outcome 0 folds that row into the leak: 1 - 0.2*0.9 gives {0.82, 0.18}.
  ASSERT_EQ(net.GetNode(a)->Value()->SetEvidence(0), VYN_NO_ERROR);
  ASSERT_EQ(net.AbsorbEvidenceNode(a, x), VYN_NO_ERROR);
  ExpectNear(Data(Max(x).GetCiWeights()), {0.82, 0.18});
}

TEST_F(NoisyMaxTest, MarginalizingARootParentKeepsTheMarginal) {
  OneParent();
  ASSERT_EQ(Cpt(a).SetProbabilities(Doubles({0.3, 0.7})), VYN_NO_ERROR);
  EXPECT_EQ(Max(x).AbsorbEvidenceFromParent(a), VYN_OUT_OF_RANGE);  // not observed
  // Summing out A mixes the two CPT columns by A's probabilities and leaves X with a
  // one-dimensional CPT.
  ASSERT_EQ(net.MarginalizeNode(a, x), VYN_NO_ERROR);
  // 0.3 * {0.82, 0.18} + 0.7 * {0.1, 0.9}
  ExpectNear(Data(*Max(x).GetCpt()), {0.316, 0.684});
}

TEST_F(NoisyMaxTest, ParentsThatCannotBeSummedOutAreRefused) {
  OneParent();
  int r = AddCpt("R");
  // Once A has a parent of its own, it cannot be summed out.
  Arc(r, a);  // A is no longer a root
  EXPECT_EQ(Max(x).MarginalizeParent(a), VYN_OUT_OF_RANGE);
  int d = build.Node(VYN_LIST, "D", 2, {});
  Arc(d, x);
  // A parent of type VYN_LIST cannot be summed out and is refused as the wrong node type.
  EXPECT_EQ(Max(x).MarginalizeParent(d), VYN_WRONG_NODE_TYPE);
  ASSERT_EQ(Max(x).GetStrengthOrders().size(), 2u);
  // D's block, a uniform row plus the fixed row, sits after A's block and before the leak. Neither
  // refusal removed a block.
  ExpectNear(Data(Max(x).GetCiWeights()), {0.8, 0.2, 0, 1, 0.5, 0.5, 0, 1, 0.1, 0.9});
}

// Conversion

TEST_F(NoisyMaxTest, CptToNoisyMaxToCptKeepsOutcomesAndFitsWeights) {
  a = AddCpt("A");
  x = AddCpt("X");
  Arc(a, x);
  VYN_stringArray ids;
  ids.Add("yes");
  ids.Add("no");
  ASSERT_EQ(Def(x).RenameOutcomes(ids), VYN_NO_ERROR);
  ASSERT_EQ(Cpt(x).SetProbabilities(Doubles({0.82, 0.18, 0.1, 0.9})), VYN_NO_ERROR);

  // The type change fits weights to the existing CPT. That CPT is exactly the noisy-MAX of
  // OneParent's weights, so the fit comes within 1e-3.
  ASSERT_EQ(net.GetNode(x)->ChangeType(VYN_NOISY_MAX), VYN_NO_ERROR);
  EXPECT_EQ(Names(Def(x)), (std::vector<std::string>{"yes", "no"}));
  ExpectNear(Data(Max(x).GetCiWeights()), {0.8, 0.2, 0, 1, 0.1, 0.9}, 1e-3);
  ExpectNear(Data(*Max(x).GetCpt()), {0.82, 0.18, 0.1, 0.9}, 1e-3);

  // Converting back stores the noisy-MAX CPT as a plain table and keeps the outcome identifiers.
  ASSERT_EQ(net.GetNode(x)->ChangeType(VYN_CPT), VYN_NO_ERROR);
  EXPECT_EQ(Names(Def(x)), (std::vector<std::string>{"yes", "no"}));
  ExpectNear(Data(Cpt(x).Table()), {0.82, 0.18, 0.1, 0.9}, 1e-3);
}

TEST_F(NoisyMaxTest, NoisyMaxCopyCloneAndCopyParameters) {
  TwoParents();
  std::vector<double> cpt = Data(*Max(y).GetCpt());
  // A copy built from the definition keeps the strength orders and reproduces the CPT.
  VYN_noisyMAX copy(Def(y));
  EXPECT_EQ(Items(*copy.GetParentOutcomeStrengths(1)), (std::vector<int>{2, 0, 1}));
  ExpectNear(Data(*copy.GetCpt()), cpt);

  VYN_noisyMAX cloned(y, &net);  // rebuilt from Y's parents: uniform rows
  ASSERT_EQ(cloned.Clone(Def(y)), VYN_NO_ERROR);
  EXPECT_EQ(Items(*cloned.GetParentOutcomeStrengths(1)), (std::vector<int>{2, 0, 1}));
  ExpectNear(Data(*cloned.GetCpt()), cpt);

  VYN_noisyMAX target(y, &net);
  // CopyParameters moves the weights and strength orders into a definition built for the same
  // node.
  Def(y).CopyParameters(target);
  EXPECT_EQ(Items(*target.GetParentOutcomeStrengths(1)), (std::vector<int>{2, 0, 1}));
  ExpectNear(Data(*target.GetCpt()), cpt);
}

TEST_F(NoisyMaxTest, ConversionFromADecisionKeepsOnlyTheOutcomes) {
  TwoParents();
  ExpectMessages();
  // The LIST type takes no parents here, so each arc is removed and logged.
  ASSERT_EQ(net.GetNode(y)->ChangeType(VYN_LIST), VYN_NO_ERROR);
  EXPECT_EQ(vyntest::TakeLoggedMessages(),
            (std::vector<std::string>{"The type change of node [Y] to LIST removes the arc from node [A] to node [Y]",
                                      "The type change of node [Y] to LIST removes the arc from node [B] to node [Y]"}));
  ASSERT_EQ(net.GetNode(y)->ChangeType(VYN_NOISY_MAX), VYN_NO_ERROR);
  EXPECT_EQ(net.NumParents(y), 0);
  // Converting back keeps the three outcomes, but without parents it has only a uniform leak.
  EXPECT_EQ(Def(y).GetNumberOfOutcomes(), 3);
  const double t = 1.0 / 3;
  ExpectNear(Data(Max(y).GetCiWeights()), {t, t, t});
}

// Fitting

TEST_F(NoisyMaxTest, FittingWithoutParentsIsExact) {
  int h = AddMax("X", 3);
  VYN_Dmatrix target = Vector({0.2, 0.3, 0.5});
  VYN_Dmatrix w;
  // With no parents the leak is the whole CPT, so both fits return it exactly.
  ASSERT_EQ(Max(h).SquareCptToCi(target, w, 1.0 / 3, 0.0001), VYN_NO_ERROR);
  ExpectNear(Data(w), {0.2, 0.3, 0.5});
  ASSERT_EQ(Max(h).KLCptToCi(target, w, 1.0 / 3, 0.0001), VYN_NO_ERROR);
  ExpectNear(Data(w), {0.2, 0.3, 0.5});
}

TEST_F(NoisyMaxTest, RefittingAKnownNoisyMaxReproducesItsCpt) {
  TwoParents();
  VYN_Dmatrix target;
  // The target CPT is computed from the current weights, so an exact noisy-MAX fit exists.
  ASSERT_EQ(Max(y).CiToCpt(Max(y).GetCiWeights(), target), VYN_NO_ERROR);
  VYN_Dmatrix w;
  ASSERT_EQ(Max(y).SquareCptToCi(target, w, 1.0 / 3, 0.0001), VYN_NO_ERROR);
  // The fixed rows never move.
  for (int r : {2, 5}) {
    // Rows 2 and 5 are the last rows of A's and B's blocks, at offset 3*r, and must stay exactly
    // {0, 0, 1}.
    ExpectNear({w.GetItems()[3 * r], w.GetItems()[3 * r + 1], w.GetItems()[3 * r + 2]}, {0, 0, 1}, 0);
  }
  VYN_Dmatrix fitted;
  ASSERT_EQ(Max(y).CiToCpt(w, fitted), VYN_NO_ERROR);
  ExpectNear(Data(fitted), Data(target), 1e-3);

  // The definition's own fit works on the CPT held in derivedCpt.
  Max(y).GetCpt();
  // The fit replaces the weights and clears VYN_CI_CPT_CURRENT. The next GetCpt rebuilds the table
  // from the fitted weights.
  ASSERT_EQ(Max(y).CptToCi(), VYN_NO_ERROR);
  EXPECT_EQ(Max(y).GetCiFlags() & VYN_CI_CPT_CURRENT, 0);
  ExpectNear(Data(*Max(y).GetCpt()), Data(target), 1e-3);
}

TEST_F(NoisyMaxTest, KullbackLeiblerFitRefusesZeroTargets) {
  OneParent();
  VYN_Dmatrix target = Matrix({{0.82, 0.18}, {0.1, 0.9}});
  VYN_Dmatrix w = Matrix({{0.5, 0.5}});
  VYN_Dmatrix zero = Matrix({{1.0, 0.0}, {0.1, 0.9}});
  // The KL fit refuses a target with a zero entry and leaves w untouched. The square fit below
  // accepts the same target.
  EXPECT_EQ(Max(x).KLCptToCi(zero, w, 0.5, 0.0001), VYN_OUT_OF_RANGE);
  ExpectNear(Data(w), {0.5, 0.5});
  ASSERT_EQ(Max(x).SquareCptToCi(zero, w, 0.5, 0.0001), VYN_NO_ERROR);

  ASSERT_EQ(Max(x).KLCptToCi(target, w, 0.5, 0.0001), VYN_NO_ERROR);
  VYN_Dmatrix fitted;
  ASSERT_EQ(Max(x).CiToCpt(w, fitted), VYN_NO_ERROR);
  ExpectNear(Data(fitted), {0.82, 0.18, 0.1, 0.9}, 1e-3);
  // A target that does not fit the parents.
  EXPECT_EQ(Max(x).SquareCptToCi(Matrix({{0.5, 0.5}}), w, 0.5, 0.0001), VYN_OUT_OF_RANGE);
}

TEST_F(NoisyMaxTest, MoveFromOneSpreadsOverTheOtherEntries) {
  int h = AddMax("X", 3);
  // Leak at {1, 0, 0}; moving its first entry by -0.3 gives {0.7, 0.15, 0.15}.
  VYN_Dmatrix w = Matrix({{1, 0, 0}});
  VYN_Dmatrix target = Vector({0.7, 0.15, 0.15});
  int status = VYN_FAILED;
  // The target already equals the moved leak, so the step's error is 0. The square variant leaves
  // w as it was.
  EXPECT_NEAR(Max(h).SquareCiToCptSingleStep(w, target, 0, -0.3, status), 0.0, 1e-12);
  EXPECT_EQ(status, VYN_NO_ERROR);
  ExpectNear(Data(w), {1, 0, 0});  // unchanged
  status = VYN_FAILED;
  // The KL variant writes the moved row into w, spreading the 0.3 taken from entry 0 as 0.15 to
  // each of the other two entries.
  EXPECT_NEAR(Max(h).KLCiToCptSingleStep(w, target, 0, -0.3, false, status), 0.0, 1e-12);
  EXPECT_EQ(status, VYN_NO_ERROR);
  ExpectNear(Data(w), {0.7, 0.15, 0.15});
}

}  // namespace
}  // namespace defnoisymax_test
