// The noisy-adder: its new state, the average and single-fault CPTs against a
// brute-force computation, its parameters, the weights following the parents
// and its own outcomes, and the conversions. Networks are built per test from
// these shapes (arcs point down, outcome counts in brackets, N a noisy-adder):
//
//   alone:  N[3]      one parent:  P[2]      two parents:  A[2]   B[3]
//                                   |                         \   /
//                                   N[2]                       N[3]
#include "definitions/defnoisyadder.h"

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

#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace defnoisyadder_test {
namespace {

using Rows = std::vector<std::vector<double>>;

// Appends each value in the order given, so the result's index i is the list's i-th item; the
// tests use it for outcome and parent orders.
VYN_intArray Ints(std::initializer_list<int> items) {
  VYN_intArray out;
  for (int v : items) out.Add(v);
  return out;
}

// Sizes the array first and then fills it by index, so the array holds exactly the given numbers
// in order, as SetDefinition and SetParentWeights take them flat.
VYN_doubleArray Doubles(const std::vector<double>& items) {
  VYN_doubleArray out;
  out.SetSize(static_cast<int>(items.size()));
  for (size_t i = 0; i < items.size(); ++i) out[static_cast<int>(i)] = items[i];
  return out;
}

// Takes the width from the first row and lays the items row after row, so entry (r, j) lands at r
// * width + j. For example, {{0.9, 0.1}, {0, 1}, {0.2, 0.8}} becomes a 3 x 2 matrix whose items
// run 0.9, 0.1, 0, 1, 0.2, 0.8.
VYN_Dmatrix Matrix(const Rows& rows) {
  int sizes[2] = {static_cast<int>(rows.size()), static_cast<int>(rows[0].size())};
  VYN_Dmatrix m;
  m.Setup(sizes, 2);
  int k = 0;
  for (const auto& row : rows) {
    for (double v : row) m.GetItems()[k++] = v;
  }
  return m;
}

// Reverses Matrix for a two-dimensional matrix: dimension 1 is the width, and row r is read from
// items r * width through r * width + width - 1.
Rows RowsOf(const VYN_Dmatrix& m) {
  Rows out;
  int n = m.GetSizeOfDimension(1);
  for (int r = 0; r < m.GetSizeOfDimension(0); ++r) {
    std::vector<double> row;
    for (int j = 0; j < n; ++j) row.push_back(m.GetItems()[r * n + j]);
    out.push_back(row);
  }
  return out;
}

// Flattens every item in storage order. Comparing a CPT's Data with BruteForce relies on that
// order being parents outermost, last parent fastest, and the node's own outcome innermost.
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

// Copies into standard containers so that gtest can compare the values with == and print them on
// failure.
std::vector<int> IntsOf(const VYN_intArray& a) {
  std::vector<int> out;
  for (int i = 0; i < a.NumItems(); ++i) out.push_back(a[i]);
  return out;
}

std::vector<double> DoublesOf(const VYN_doubleArray& a) {
  std::vector<double> out;
  for (int i = 0; i < a.NumItems(); ++i) out.push_back(a[i]);
  return out;
}

// A null outcome list yields an empty vector rather than a crash, so a definition without outcomes
// compares as {}.
std::vector<std::string> Names(VYN_nodeDefinition& def) {
  std::vector<std::string> out;
  VYN_idArray* ids = def.GetOutcomesNames();
  for (int i = 0; ids != nullptr && i < ids->NumItems(); ++i) out.push_back(ids->Subscript(i));
  return out;
}

// Checks the sizes first and stops on a mismatch, so the loop never reads past the shorter vector;
// each entry may differ by at most 1e-9, and a failure names its index.
void ExpectNear(const std::vector<double>& got, const std::vector<double>& expected) {
  ASSERT_EQ(got.size(), expected.size());
  for (size_t k = 0; k < got.size(); ++k) EXPECT_NEAR(got[k], expected[k], 1e-9) << "entry " << k;
}

// Each failing row is labelled by its index through the scoped trace.
void ExpectRows(const VYN_Dmatrix& m, const Rows& expected) {
  Rows got = RowsOf(m);
  ASSERT_EQ(got.size(), expected.size());
  for (size_t r = 0; r < got.size(); ++r) {
    SCOPED_TRACE("row " + std::to_string(r));
    ExpectNear(got[r], expected[r]);
  }
}

// The model written out independently of the definition: per parent its
// outcome count and distinguished outcome, the rows of its outcomes, its
// weight; the leak row and weight.
struct Model {
  // The outcome count of each parent, in parent order; their product is the number of CPT columns.
  std::vector<int> counts;
  // The distinguished outcome of each parent. A parent sitting at this outcome adds neither its
  // row nor its weight.
  std::vector<int> distinguished;
  // Each row is a distribution over the node's outcomes and has as many entries as leak.
  std::vector<Rows> rows;  // rows[p][o]
  std::vector<double> weights;
  // The leak row always takes part, and its length fixes the node's outcome count n.
  std::vector<double> leak;
  double leakWeight = 1.0;
};

// The CPT by direct enumeration of the parent configurations (last parent
// fastest), under the average (average = true) or the single-fault rule.
std::vector<double> BruteForce(const Model& m, bool average) {
  // Appends one block of n probabilities per parent configuration, so the result has
  // configurations * n entries, matching the definition's CPT item order.
  size_t parents = m.counts.size();
  size_t n = m.leak.size();
  std::vector<double> cpt;
  std::vector<int> x(parents, 0);
  size_t configurations = 1;
  // With no parents the product stays 1, and the CPT is a single block made from the leak alone.
  for (int c : m.counts) configurations *= static_cast<size_t>(c);
  for (size_t cfg = 0; cfg < configurations; ++cfg) {
    size_t rest = cfg;
    // Decodes cfg as a mixed-radix number with the last parent fastest. For counts {2, 3} and cfg
    // 4: x[1] = 4 % 3 = 1, rest becomes 1, and x[0] = 1 % 2 = 1, giving (A1, B1).
    for (size_t p = parents; p-- > 0;) {
      x[p] = static_cast<int>(rest % static_cast<size_t>(m.counts[p]));
      rest /= static_cast<size_t>(m.counts[p]);
    }
    // Collects the parents that are not at their distinguished outcome; only these contribute
    // under either rule.
    std::vector<size_t> away;
    for (size_t p = 0; p < parents; ++p) {
      if (x[p] != m.distinguished[p]) away.push_back(p);
    }
    for (size_t j = 0; j < n; ++j) {
      // The weighted mean of the leak and the rows of the away parents. The denominator starts at
      // the leak weight, so it is never zero while that weight is positive. With one parent at P0,
      // both weights 1: (0.2 + 0.9) / 2 = 0.55.
      if (average) {
        double num = m.leakWeight * m.leak[j];
        double den = m.leakWeight;
        for (size_t p : away) {
          num += m.weights[p] * m.rows[p][static_cast<size_t>(x[p])][j];
          den += m.weights[p];
        }
        cpt.push_back(num / den);
      } else if (away.size() == 1) {
        cpt.push_back(m.rows[away[0]][static_cast<size_t>(x[away[0]])][j]);
      } else {
        cpt.push_back(m.leak[j]);
      }
    }
  }
  return cpt;
}

// Each test gets a fresh network. The handles p, n, a and b stay -1 until a build step or the test
// sets them.
class NoisyAdderTest : public vyntest::VynTest {
 protected:
  // dynamic_cast yields null when the node's definition is of another type, which the tests use to
  // check conversions.
  VYN_noisyAdder* Adder(int h) {
    return dynamic_cast<VYN_noisyAdder*>(net.GetNode(h)->Definition());
  }
  VYN_cpt* Cpt(int h) { return dynamic_cast<VYN_cpt*>(net.GetNode(h)->Definition()); }

  // P[2] -> N[2], the worked example: parent row for outcome 0
  // {0.9, 0.1}, leak {0.2, 0.8}, weights 1.
  void BuildOneParent() {
    p = build.Node(VYN_CPT, "P", 2, {});
    n = build.Node(VYN_NOISY_ADDER, "N", 2, {});
    ASSERT_EQ(net.AddArc(p, n), VYN_NO_ERROR);
    // The matrix has one row per parent outcome, P0 and then P1, followed by the leak row. P1 is
    // P's distinguished outcome, so its row sits entirely on N's distinguished outcome 1. Under
    // the average rule, P0 gives (0.9 + 0.2) / 2 = 0.55 for outcome 0.
    ASSERT_EQ(Adder(n)->SetDefinition(Matrix({{0.9, 0.1}, {0, 1}, {0.2, 0.8}})), VYN_NO_ERROR);
  }

  // A[2], B[3] -> N[3]; N keeps distinguished outcome 1, the parents their
  // last outcomes.
  void BuildTwoParents() {
    a = build.Node(VYN_CPT, "A", 2, {});
    b = build.Node(VYN_CPT, "B", 3, {});
    // N is added with AddNode, so it keeps the default three outcomes and distinguished outcome 1
    // that the first test checks.
    n = net.AddNode(VYN_NOISY_ADDER, "N");
    ASSERT_EQ(net.AddArc(a, n), VYN_NO_ERROR);
    ASSERT_EQ(net.AddArc(b, n), VYN_NO_ERROR);
    // Six rows: A0, A1 (fixed), B0, B1, B2 (fixed), then the leak.
    ASSERT_EQ(Adder(n)->SetDefinition(Matrix(kTwoParentRows)), VYN_NO_ERROR);
  }

  // Rows 1 and 4 are {0, 1, 0} because they belong to A1 and B2, the parents' distinguished
  // outcomes, and must sit on N's distinguished outcome 1.
  const Rows kTwoParentRows = {{0.6, 0.3, 0.1}, {0, 1, 0},       {0.2, 0.5, 0.3},
                               {0.7, 0.2, 0.1}, {0, 1, 0},       {0.1, 0.8, 0.1}};

  // The model of the definition as the test set it up.
  Model TwoParentModel() {
    Model m;
    m.counts = {2, 3};
    // A has 2 outcomes and B has 3, so their last outcomes are 1 and 2.
    m.distinguished = {1, 2};
    m.rows = {{kTwoParentRows[0], kTwoParentRows[1]},
              {kTwoParentRows[2], kTwoParentRows[3], kTwoParentRows[4]}};
    m.weights = {1.0, 1.0};
    m.leak = kTwoParentRows[5];
    return m;
  }

  // Checks the weights through CheckCiWeightsConsistency, printing its 64-character message on
  // failure, and then checks the consistency flag that CheckConsistency(0) sets.
  void ExpectConsistent(VYN_noisyAdder* def) {
    char message[64];
    EXPECT_EQ(def->CheckCiWeightsConsistency(def->GetCiWeights(), message, 64), VYN_NO_ERROR)
        << message;
    def->CheckConsistency(0);
    EXPECT_TRUE(def->IsConsistent());
  }

  VYN_network net;
  vyntest::Builder build{net};
  int p = -1, n = -1, a = -1, b = -1;
};

// A noisy-adder without parents: its weight table is the leak row alone.
TEST_F(NoisyAdderTest, NewNodeHasThreeOutcomesAndLeakOnOutcomeOne) {
  int h = net.AddNode(VYN_NOISY_ADDER, "N");
  ASSERT_GE(h, 0);
  VYN_noisyAdder* def = Adder(h);
  ASSERT_NE(def, nullptr);
  EXPECT_EQ(def->GetType(), VYN_NOISY_ADDER);
  EXPECT_STREQ(def->GetTypeName(), "NOISY_ADDER");
  EXPECT_TRUE(net.GetNode(h)->IsReady());
  EXPECT_EQ(Names(*def), (std::vector<std::string>{"State0", "State1", "State2"}));
  EXPECT_EQ(def->GetDistinguishedState(), 1);
  EXPECT_EQ(def->GetFunction(), VYN_noisyAdder::VYN_NOISY_ADDER_AVERAGE);
  // With no parents, the only weight is the leak's.
  EXPECT_EQ(DoublesOf(def->GetParentWeights()), (std::vector<double>{1.0}));
  // The single leak row puts all probability on the distinguished outcome 1.
  ExpectRows(def->GetCiWeights(), {{0, 1, 0}});
  ExpectConsistent(def);
  // Without parents the CPT is the leak.
  EXPECT_EQ(Dims(*def->GetCpt()), (std::vector<int>{3}));
  ExpectNear(Data(*def->GetCpt()), {0, 1, 0});
  // The refusal returns VYN_OUT_OF_RANGE and logs exactly this message.
  vyntest::ExpectRefused(def->CptToCi(), VYN_OUT_OF_RANGE,
                         "Node [N] cannot take its weights from a table: a noisy-adder has no fitting");
}

TEST_F(NoisyAdderTest, AverageAndSingleFaultOnOneParent) {
  BuildOneParent();
  VYN_noisyAdder* def = Adder(n);
  // P's distinguished outcome is its last, 1.
  EXPECT_EQ(IntsOf(def->GetParentDistinguishedStates()), (std::vector<int>{1}));
  EXPECT_EQ(Dims(*def->GetCpt()), (std::vector<int>{2, 2}));
  // P is the outer dimension and N the inner one. P0 averages its row with the leak, giving 0.55
  // and 0.45. P1 is distinguished, so only the leak remains: 0.2 and 0.8.
  ExpectNear(Data(*def->GetCpt()), {0.55, 0.45, 0.2, 0.8});
  ASSERT_EQ(def->SetFunction(VYN_noisyAdder::VYN_NOISY_ADDER_SINGLEFAULT), VYN_NO_ERROR);
  // Under single fault, P0 is the only away parent, so its row {0.9, 0.1} is used unchanged; P1
  // still gives the leak.
  ExpectNear(Data(*def->GetCpt()), {0.9, 0.1, 0.2, 0.8});
  // A heavier parent pulls the average towards its row.
  ASSERT_EQ(def->SetFunction(VYN_noisyAdder::VYN_NOISY_ADDER_AVERAGE), VYN_NO_ERROR);
  ASSERT_EQ(def->SetParentWeight(0, 3.0), VYN_NO_ERROR);
  // Weight 3 on P and 1 on the leak gives (0.2 + 2.7) / 4 = 0.725 and (0.8 + 0.3) / 4 = 0.275.
  ExpectNear(Data(*def->GetCpt()), {(0.2 + 3 * 0.9) / 4, (0.8 + 3 * 0.1) / 4, 0.2, 0.8});
  // Index P is the leak weight.
  ASSERT_EQ(def->SetParentWeight(1, 3.0), VYN_NO_ERROR);
  EXPECT_EQ(DoublesOf(def->GetParentWeights()), (std::vector<double>{3.0, 3.0}));
  // Only the ratio of the weights matters: with 3 and 3, (3 * 0.9 + 3 * 0.2) / 6 = 0.55, the same
  // as with 1 and 1.
  ExpectNear(Data(*def->GetCpt()), {0.55, 0.45, 0.2, 0.8});
}

TEST_F(NoisyAdderTest, TwoParentsMatchBruteForce) {
  BuildTwoParents();
  VYN_noisyAdder* def = Adder(n);
  Model model = TwoParentModel();
  // The dimensions are A's 2 outcomes, B's 3 outcomes, then N's 3 outcomes.
  EXPECT_EQ(Dims(*def->GetCpt()), (std::vector<int>{2, 3, 3}));
  ExpectNear(Data(*def->GetCpt()), BruteForce(model, true));

  // Other weights and distinguished outcomes, followed at once when the CPT
  // is kept synchronized.
  ASSERT_EQ(def->SetKeepSynchronized(), VYN_NO_ERROR);
  // Positions 0 and 1 are the weights of A and B; position 2, one past the last parent, is the
  // leak weight.
  ASSERT_EQ(def->SetParentWeight(0, 2.0), VYN_NO_ERROR);
  ASSERT_EQ(def->SetParentWeight(1, 0.5), VYN_NO_ERROR);
  ASSERT_EQ(def->SetParentWeight(2, 1.5), VYN_NO_ERROR);
  // B's distinguished outcome moves from 2 to 0, which forces B0's row onto N's distinguished
  // outcome.
  ASSERT_EQ(def->SetParentDistinguishedState(1, 0), VYN_NO_ERROR);
  model.weights = {2.0, 0.5};
  model.leakWeight = 1.5;
  model.distinguished = {1, 0};
  model.rows[1][0] = {0, 1, 0};  // the new distinguished row is fixed; B2 keeps its numbers
  // B0's former numbers {0.2, 0.5, 0.3} are overwritten by the fixed row rather than kept. All
  // other rows are unchanged.
  ExpectRows(def->GetCiWeights(), {{0.6, 0.3, 0.1}, {0, 1, 0}, {0, 1, 0}, {0.7, 0.2, 0.1},
                                   {0, 1, 0}, {0.1, 0.8, 0.1}});
  // The CPT-current flag stays set after each change because the definition was asked to keep the
  // CPT synchronized.
  EXPECT_NE(def->GetCiFlags() & VYN_CI_CPT_CURRENT, 0);
  ExpectNear(Data(*def->GetCpt()), BruteForce(model, true));

  ASSERT_EQ(def->SetFunction(VYN_noisyAdder::VYN_NOISY_ADDER_SINGLEFAULT), VYN_NO_ERROR);
  EXPECT_NE(def->GetCiFlags() & VYN_CI_CPT_CURRENT, 0);
  // The same weights under the single-fault rule; the weights themselves play no part in that
  // rule.
  std::vector<double> single = BruteForce(model, false);
  ExpectNear(Data(*def->GetCpt()), single);
  // Both parents away (A0, B1): the leak.
  ExpectNear(std::vector<double>(single.begin() + 3, single.begin() + 6), {0.1, 0.8, 0.1});
}

TEST_F(NoisyAdderTest, DistinguishedOutcomeOfTheNode) {
  BuildTwoParents();
  VYN_noisyAdder* def = Adder(n);
  // Making outcome 0 of N distinguished.
  ASSERT_EQ(def->SetDistinguishedState(0), VYN_NO_ERROR);
  // The parents' fixed rows move; the leak row stays.
  ExpectRows(def->GetCiWeights(), {{0.6, 0.3, 0.1}, {1, 0, 0}, {0.2, 0.5, 0.3}, {0.7, 0.2, 0.1},
                                   {1, 0, 0}, {0.1, 0.8, 0.1}});
  ExpectConsistent(def);

  // Removing the distinguished outcome 0: outcome 0 (formerly 1) becomes
  // distinguished and every parent's fixed row is (1, 0).
  ASSERT_EQ(def->RemoveOutcome(0), VYN_NO_ERROR);
  // The remaining outcomes keep their own names.
  EXPECT_EQ(Names(*def), (std::vector<std::string>{"State1", "State2"}));
  EXPECT_EQ(def->GetDistinguishedState(), 0);
  ExpectRows(def->GetCiWeights(),
             {{0.3, 0.1}, {1, 0}, {0.5, 0.3}, {0.2, 0.1}, {1, 0}, {0.8, 0.1}});

  // Inserting before the distinguished outcome moves it up with its column.
  ASSERT_EQ(def->InsertOutcome(0, "New"), VYN_NO_ERROR);
  EXPECT_EQ(def->GetDistinguishedState(), 1);
  // The inserted column is 0 in every row, including the fixed and leak rows.
  ExpectRows(def->GetCiWeights(), {{0, 0.3, 0.1}, {0, 1, 0}, {0, 0.5, 0.3}, {0, 0.2, 0.1},
                                   {0, 1, 0}, {0, 0.8, 0.1}});
  // Removing an outcome below it moves it down.
  ASSERT_EQ(def->RemoveOutcome(0), VYN_NO_ERROR);
  // The distinguished outcome returns from 1 to 0 as the outcome before it goes.
  EXPECT_EQ(def->GetDistinguishedState(), 0);

  // Reordering the outcomes carries the distinguished outcome along.
  ASSERT_EQ(def->AddOutcome("Third"), VYN_NO_ERROR);
  // Entry i names the old position that moves to new position i. The old order State1, State2,
  // Third becomes Third, State1, State2, so the distinguished State1 moves from position 0 to
  // position 1, and each row's columns move with it.
  ASSERT_EQ(def->ChangeOrderOfOutcomes(Ints({2, 0, 1})), VYN_NO_ERROR);
  EXPECT_EQ(Names(*def), (std::vector<std::string>{"Third", "State1", "State2"}));
  EXPECT_EQ(def->GetDistinguishedState(), 1);
  ExpectRows(def->GetCiWeights(), {{0, 0.3, 0.1}, {0, 1, 0}, {0, 0.5, 0.3}, {0, 0.2, 0.1},
                                   {0, 1, 0}, {0, 0.8, 0.1}});
  // Position 0 appears twice and 2 is missing, so the order is refused and logs this message.
  vyntest::ExpectRefused(def->ChangeOrderOfOutcomes(Ints({0, 0, 1})), VYN_OUT_OF_RANGE,
                         "Node [N] cannot take that order of its outcomes: it is not a permutation of the 3 positions");
}

TEST_F(NoisyAdderTest, SetNumberOfOutcomesDistinguishesTheLastOutcome) {
  BuildTwoParents();
  VYN_noisyAdder* def = Adder(n);
  // Resetting the count gives default names, makes the last outcome distinguished, and makes each
  // non-distinguished parent row uniform. The fixed rows and the leak move onto outcome 3.
  ASSERT_EQ(def->SetNumberOfOutcomes(4), VYN_NO_ERROR);
  EXPECT_EQ(Names(*def), (std::vector<std::string>{"State0", "State1", "State2", "State3"}));
  EXPECT_EQ(def->GetDistinguishedState(), 3);
  const double q = 0.25;
  ExpectRows(def->GetCiWeights(), {{q, q, q, q}, {0, 0, 0, 1}, {q, q, q, q}, {q, q, q, q},
                                   {0, 0, 0, 1}, {0, 0, 0, 1}});
  ExpectConsistent(def);

  VYN_stringArray names;
  names.Add("lo");
  names.Add("mid");
  names.Add("hi");
  // The list form works the same way: three names, and the last, index 2, becomes distinguished.
  ASSERT_EQ(def->SetNumberOfOutcomes(names), VYN_NO_ERROR);
  EXPECT_EQ(Names(*def), (std::vector<std::string>{"lo", "mid", "hi"}));
  EXPECT_EQ(def->GetDistinguishedState(), 2);
  ExpectConsistent(def);

  // A node with children keeps its outcomes.
  int child = net.AddNode(VYN_CPT, "C");
  ASSERT_EQ(net.AddArc(n, child), VYN_NO_ERROR);
  vyntest::ExpectRefused(def->SetNumberOfOutcomes(2), VYN_NODE_HAS_CHILDREN,
                         "Node [N] cannot take a new outcome list: it has children");
  // The refusal leaves the three outcomes in place.
  EXPECT_EQ(def->GetNumberOfOutcomes(), 3);
}

// Every refusal leaves the definition as it was.
TEST_F(NoisyAdderTest, RefusedParametersChangeNothing) {
  BuildTwoParents();
  VYN_noisyAdder* def = Adder(n);
  // Copies the weights before any call, so every case can be compared against the starting table.
  VYN_Dmatrix before(def->GetCiWeights());
  struct Case {
    const char* what;
    int (*call)(VYN_noisyAdder*);
    const char* message;  // "": a query or a step that says nothing
  };
  // Each case must return VYN_OUT_OF_RANGE and log exactly its message. Eighteen numbers are 6
  // rows (A's 2, B's 3, the leak) times N's 3 outcomes. GetParentStartingPosition(2) on a node
  // with two parents logs nothing.
  const Case cases[] = {
      {"function 2", [](VYN_noisyAdder* d) { return d->SetFunction(VYN_noisyAdder::Function(2)); },
       "Node [N] cannot take the function 2: it is the average or the single fault"},
      {"function -1", [](VYN_noisyAdder* d) { return d->SetFunction(VYN_noisyAdder::Function(-1)); },
       "Node [N] cannot take the function -1: it is the average or the single fault"},
      {"weight index 3", [](VYN_noisyAdder* d) { return d->SetParentWeight(3, 1.0); },
       "Node [N] has no weight at position 3: it has 3, one per parent and one for the leak"},
      {"weight index -1", [](VYN_noisyAdder* d) { return d->SetParentWeight(-1, 1.0); },
       "Node [N] has no weight at position -1: it has 3, one per parent and one for the leak"},
      {"weight 0", [](VYN_noisyAdder* d) { return d->SetParentWeight(0, 0.0); },
       "Node [N] cannot take the weight 0 at position 0: a weight is finite and above 0"},
      {"weight -1", [](VYN_noisyAdder* d) { return d->SetParentWeight(2, -1.0); },
       "Node [N] cannot take the weight -1 at position 2: a weight is finite and above 0"},
      {"weight NaN", [](VYN_noisyAdder* d) { return d->SetParentWeight(0, std::numeric_limits<double>::quiet_NaN()); },
       "Node [N] cannot take the weight NaN at position 0: a weight is finite and above 0"},
      {"weights too short",
       [](VYN_noisyAdder* d) {
         // Two weights for three slots: A, B and the leak.
         return d->SetParentWeights(Doubles({1, 2}));
       },
       "Node [N] takes 3 weights, one per parent and one for the leak: 2 given"},
      {"weights too long",
       [](VYN_noisyAdder* d) {
         return d->SetParentWeights(Doubles({1, 2, 3, 4}));
       },
       "Node [N] takes 3 weights, one per parent and one for the leak: 4 given"},
      {"weights with 0",
       [](VYN_noisyAdder* d) {
         // The zero falls on position 1, B's weight; the valid numbers around it must not be
         // applied either.
         return d->SetParentWeights(Doubles({1, 0, 3}));
       },
       "Node [N] cannot take the weight 0 at position 1: a weight is finite and above 0"},
      {"weights with inf",
       [](VYN_noisyAdder* d) {
         // An infinite weight is refused in the same way as zero.
         return d->SetParentWeights(Doubles({1, std::numeric_limits<double>::infinity(), 3}));
       },
       "Node [N] cannot take the weight inf at position 1: a weight is finite and above 0"},
      {"distinguished 3", [](VYN_noisyAdder* d) { return d->SetDistinguishedState(3); },
       "Node [N] has no outcome at position 3: it has 3 outcomes"},
      {"distinguished -1", [](VYN_noisyAdder* d) { return d->SetDistinguishedState(-1); },
       "Node [N] has no outcome at position -1: it has 3 outcomes"},
      {"parent position 2", [](VYN_noisyAdder* d) { return d->SetParentDistinguishedState(2, 0); },
       "Node [N] has no parent at position 2: it has 2 parents"},
      {"parent outcome 2", [](VYN_noisyAdder* d) { return d->SetParentDistinguishedState(0, 2); },
       "Node [N] cannot distinguish outcome 2 of its parent at position 0: it has 2 outcomes"},
      {"starting position 2", [](VYN_noisyAdder* d) { return d->GetParentStartingPosition(2); }, ""},
      {"numbers too short", [](VYN_noisyAdder* d) { return d->SetDefinition(Doubles(std::vector<double>(17, 0.0))); },
       "Node [N] takes 18 weights: 17 given"},
      {"numbers too long", [](VYN_noisyAdder* d) { return d->SetDefinition(Doubles(std::vector<double>(19, 0.0))); },
       "Node [N] takes 18 weights: 19 given"},
      {"matrix of another shape",
       [](VYN_noisyAdder* d) {
         // A 2 x 2 matrix against the node's own 6 x 3 shape.
         return d->SetDefinition(Matrix({{1, 0}, {0, 1}}));
       },
       "Node [N] cannot take a table of another shape than its own"},
      {"fitting to a CPT", [](VYN_noisyAdder* d) { return d->CptToCi(); },
       "Node [N] cannot take its weights from a table: a noisy-adder has no fitting"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The message list is taken on every case, so messages never carry over into the next case.
    EXPECT_EQ(c.call(def), VYN_OUT_OF_RANGE);
    EXPECT_EQ(vyntest::TakeLoggedMessages(),
              *c.message == '\0' ? std::vector<std::string>{} : std::vector<std::string>{c.message});
    // The weights, function, distinguished outcomes and weights must all equal the values from
    // before the case.
    EXPECT_EQ(Data(def->GetCiWeights()), Data(before));
    EXPECT_EQ(def->GetFunction(), VYN_noisyAdder::VYN_NOISY_ADDER_AVERAGE);
    EXPECT_EQ(def->GetDistinguishedState(), 1);
    EXPECT_EQ(IntsOf(def->GetParentDistinguishedStates()), (std::vector<int>{1, 2}));
    EXPECT_EQ(DoublesOf(def->GetParentWeights()), (std::vector<double>{1, 1, 1}));
  }
  // A's block starts at row 0 and B's at row 2, after A's two rows.
  EXPECT_EQ(def->GetParentStartingPosition(0), 0);
  EXPECT_EQ(def->GetParentStartingPosition(1), 2);
  // After all the refusals, a correct weight list is still accepted.
  ASSERT_EQ(def->SetParentWeights(Doubles({2, 3, 4})), VYN_NO_ERROR);
  EXPECT_EQ(DoublesOf(def->GetParentWeights()), (std::vector<double>{2, 3, 4}));

  // Parents cannot be absorbed or summed out; the network then keeps the arc
  // and the weights stay aligned with the parent list.
  EXPECT_EQ(def->AbsorbEvidenceFromParent(a), VYN_WRONG_NODE_TYPE);
  EXPECT_EQ(def->MarginalizeParent(a), VYN_WRONG_NODE_TYPE);
  // A is given evidence before the network-level absorption is tried.
  ASSERT_EQ(net.GetNode(a)->Value()->SetEvidence(0), VYN_NO_ERROR);
  const std::string refuses = ": the definition of that node refuses";
  vyntest::ExpectRefused(net.AbsorbEvidenceNode(a, n), VYN_WRONG_NODE_TYPE,
                         "Node [A] cannot be absorbed into node [N]" + refuses);
  vyntest::ExpectRefused(net.MarginalizeNode(b, n), VYN_WRONG_NODE_TYPE,
                         "Node [B] cannot be marginalized out of node [N]" + refuses);
  // The refused operations leave the arcs in place, and the weight table keeps its six rows.
  EXPECT_EQ(net.NumParents(n), 2);
  EXPECT_EQ(net.NumChildren(a), 1);
  EXPECT_EQ(def->GetCiWeights().GetSizeOfDimension(0), 6);
}

TEST_F(NoisyAdderTest, WeightChecksUseTheDistinguishedRows) {
  BuildTwoParents();
  VYN_noisyAdder* def = Adder(n);
  // The index runs over all 18 entries row by row, so row = index / 3. Only rows 1 and 4, the
  // fixed rows of A1 and B2, are constrained. For example, index 13 is in row 4.
  for (int index = 0; index < 18; ++index) {
    int row = index / 3;
    EXPECT_EQ(def->CiIndexConstrained(def->GetCiWeights(), index), row == 1 || row == 4)
        << "index " << index;
  }
  struct Case {
    Rows rows;
    const char* message;
  };
  // The first case moves B2's fixed row off outcome 1. The second makes the leak sum to 1.1. The
  // third has a negative entry in A0 even though the row sums to 1. The expected messages are the
  // definition's own wording.
  const Case cases[] = {
      {{{0.6, 0.3, 0.1}, {0, 1, 0}, {0.2, 0.5, 0.3}, {0.7, 0.2, 0.1}, {0.5, 0.5, 0}, {0.1, 0.8, 0.1}},
       "Constraints violeted"},
      {{{0.6, 0.3, 0.1}, {0, 1, 0}, {0.2, 0.5, 0.3}, {0.7, 0.2, 0.1}, {0, 1, 0}, {0.1, 0.8, 0.2}},
       "Probabilities don't sum up to 1"},
      {{{1.1, 0, -0.1}, {0, 1, 0}, {0.2, 0.5, 0.3}, {0.7, 0.2, 0.1}, {0, 1, 0}, {0.1, 0.8, 0.1}},
       "Probability less than 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    char message[64];
    EXPECT_EQ(def->CheckCiWeightsConsistency(Matrix(c.rows), message, 64), VYN_INVALID_VALUE);
    EXPECT_STREQ(message, c.message);
    // SetDefinition takes these rows even though the check reports them; CheckConsistency then
    // marks the definition inconsistent.
    ASSERT_EQ(def->SetDefinition(Matrix(c.rows)), VYN_NO_ERROR);
    def->CheckConsistency(0);
    EXPECT_FALSE(def->IsConsistent());
  }
  // The same numbers as kTwoParentRows given flat, row after row, which restores a consistent
  // definition.
  ASSERT_EQ(def->SetDefinition(Doubles({0.6, 0.3, 0.1, 0, 1, 0, 0.2, 0.5, 0.3, 0.7, 0.2, 0.1, 0, 1,
                                        0, 0.1, 0.8, 0.1})),
            VYN_NO_ERROR);
  ExpectConsistent(def);
}

TEST_F(NoisyAdderTest, WeightsFollowTheParentsOutcomes) {
  BuildTwoParents();
  VYN_noisyAdder* def = Adder(n);
  ASSERT_EQ(def->SetKeepSynchronized(), VYN_NO_ERROR);
  Model model = TwoParentModel();

  // A new outcome of B at index 1 has no influence: its row is the fixed row.
  ASSERT_EQ(Cpt(b)->InsertOutcome(1, "Bx"), VYN_NO_ERROR);
  EXPECT_EQ(IntsOf(def->GetParentDistinguishedStates()), (std::vector<int>{1, 3}));
  ExpectRows(def->GetCiWeights(), {{0.6, 0.3, 0.1}, {0, 1, 0}, {0.2, 0.5, 0.3}, {0, 1, 0},
                                   {0.7, 0.2, 0.1}, {0, 1, 0}, {0.1, 0.8, 0.1}});
  model.counts = {2, 4};
  model.distinguished = {1, 3};
  model.rows[1] = {{0.2, 0.5, 0.3}, {0, 1, 0}, {0.7, 0.2, 0.1}, {0, 1, 0}};
  ExpectNear(Data(*def->GetCpt()), BruteForce(model, true));

  // B's outcomes reordered: the rows go along, and so does the distinguished
  // outcome.
  ASSERT_EQ(Cpt(b)->ChangeOrderOfOutcomes(Ints({3, 2, 1, 0})), VYN_NO_ERROR);
  EXPECT_EQ(IntsOf(def->GetParentDistinguishedStates()), (std::vector<int>{1, 0}));
  ExpectRows(def->GetCiWeights(), {{0.6, 0.3, 0.1}, {0, 1, 0}, {0, 1, 0}, {0.7, 0.2, 0.1},
                                   {0, 1, 0}, {0.2, 0.5, 0.3}, {0.1, 0.8, 0.1}});

  // Removing B's distinguished outcome 0 makes its (new) outcome 0
  // distinguished and fixed.
  ASSERT_EQ(Cpt(b)->RemoveOutcome(0), VYN_NO_ERROR);
  EXPECT_EQ(IntsOf(def->GetParentDistinguishedStates()), (std::vector<int>{1, 0}));
  ExpectRows(def->GetCiWeights(), {{0.6, 0.3, 0.1}, {0, 1, 0}, {0, 1, 0}, {0, 1, 0},
                                   {0.2, 0.5, 0.3}, {0.1, 0.8, 0.1}});
  // Removing an outcome of A below its distinguished one lowers that index.
  ASSERT_EQ(Cpt(a)->AddOutcome("A2"), VYN_NO_ERROR);
  ASSERT_EQ(Cpt(a)->RemoveOutcome(0), VYN_NO_ERROR);
  EXPECT_EQ(IntsOf(def->GetParentDistinguishedStates()), (std::vector<int>{0, 0}));
  ExpectRows(def->GetCiWeights(), {{0, 1, 0}, {0, 1, 0}, {0, 1, 0}, {0, 1, 0},
                                   {0.2, 0.5, 0.3}, {0.1, 0.8, 0.1}});
  ExpectConsistent(def);
  model.counts = {2, 3};
  model.distinguished = {0, 0};
  model.rows = {{{0, 1, 0}, {0, 1, 0}}, {{0, 1, 0}, {0, 1, 0}, {0.2, 0.5, 0.3}}};
  ExpectNear(Data(*def->GetCpt()), BruteForce(model, true));
}

TEST_F(NoisyAdderTest, WeightsFollowTheParentList) {
  BuildTwoParents();
  VYN_noisyAdder* def = Adder(n);
  ASSERT_EQ(def->SetParentWeights(Doubles({2, 0.5, 1.5})), VYN_NO_ERROR);
  // The CPT is current before the reorder and must follow it.
  ASSERT_EQ(def->GetCpt()->GetNumberOfDimensions(), 3);
  // {1, 0} puts B first. The distinguished outcomes and parent weights swap, the leak weight stays
  // last, and the row blocks move whole.
  ASSERT_EQ(net.ChangeOrderOfParents(n, Ints({1, 0})), VYN_NO_ERROR);
  EXPECT_EQ(IntsOf(def->GetParentDistinguishedStates()), (std::vector<int>{2, 1}));
  EXPECT_EQ(DoublesOf(def->GetParentWeights()), (std::vector<double>{0.5, 2, 1.5}));
  ExpectRows(def->GetCiWeights(), {kTwoParentRows[2], kTwoParentRows[3], kTwoParentRows[4],
                                   kTwoParentRows[0], kTwoParentRows[1], kTwoParentRows[5]});
  Model model;
  model.counts = {3, 2};
  model.distinguished = {2, 1};
  model.rows = {{kTwoParentRows[2], kTwoParentRows[3], kTwoParentRows[4]},
                {kTwoParentRows[0], kTwoParentRows[1]}};
  model.weights = {0.5, 2};
  model.leak = kTwoParentRows[5];
  model.leakWeight = 1.5;
  // The dimensions follow the new parent order: B's 3 outcomes, A's 2, then N's 3.
  EXPECT_EQ(Dims(*def->GetCpt()), (std::vector<int>{3, 2, 3}));
  ExpectNear(Data(*def->GetCpt()), BruteForce(model, true));

  // Removing a parent takes its block, distinguished outcome and weight.
  ASSERT_EQ(def->SetKeepSynchronized(), VYN_NO_ERROR);
  // B's three rows, its distinguished outcome and its weight 0.5 go, leaving A's weight 2 and the
  // leak weight 1.5.
  ASSERT_EQ(net.RemoveArc(b, n), VYN_NO_ERROR);
  EXPECT_EQ(IntsOf(def->GetParentDistinguishedStates()), (std::vector<int>{1}));
  EXPECT_EQ(DoublesOf(def->GetParentWeights()), (std::vector<double>{2, 1.5}));
  ExpectRows(def->GetCiWeights(), {kTwoParentRows[0], kTwoParentRows[1], kTwoParentRows[5]});
  model.counts = {2};
  model.distinguished = {1};
  model.rows = {{kTwoParentRows[0], kTwoParentRows[1]}};
  model.weights = {2};
  EXPECT_EQ(Dims(*def->GetCpt()), (std::vector<int>{2, 3}));
  ExpectNear(Data(*def->GetCpt()), BruteForce(model, true));
  ExpectConsistent(def);

  // With a single parent, position 1 does not exist, so this order is refused.
  EXPECT_EQ(def->OrderOfParentsGetsChanged(Ints({1})), VYN_OUT_OF_RANGE);
}

TEST_F(NoisyAdderTest, NewParentStartsWithUniformRowsAndItsLastOutcomeDistinguished) {
  // N exists before the arc, so the arc is what gives it its parent block.
  n = net.AddNode(VYN_NOISY_ADDER, "N");
  a = build.Node(VYN_CPT, "A", 3, {});
  ASSERT_EQ(net.AddArc(a, n), VYN_NO_ERROR);
  VYN_noisyAdder* def = Adder(n);
  const double t = 1.0 / 3;
  // A0 and A1 start uniform at 1/3 each. A2, A's last and distinguished outcome, sits fixed on N's
  // outcome 1, as does the leak.
  ExpectRows(def->GetCiWeights(), {{t, t, t}, {t, t, t}, {0, 1, 0}, {0, 1, 0}});
  EXPECT_EQ(IntsOf(def->GetParentDistinguishedStates()), (std::vector<int>{2}));
  EXPECT_EQ(DoublesOf(def->GetParentWeights()), (std::vector<double>{1, 1}));
  ExpectConsistent(def);

  // A definition made for a node that already has the parent is the same.
  VYN_noisyAdder fresh(n, &net);
  EXPECT_EQ(Data(fresh.GetCiWeights()), Data(def->GetCiWeights()));

  // A parent without outcomes is refused, and the arc with it.
  int empty = net.AddNode(VYN_NOISY_ADDER, "E");
  // Copy-constructs its base from an existing definition and reports the equation type, so cloning
  // from it leaves a noisy-adder with no outcomes.
  struct Outcomeless : VYN_nodeDefinition {
    using VYN_nodeDefinition::operator=;
    explicit Outcomeless(VYN_nodeDefinition& bound) : VYN_nodeDefinition(bound) {}
    int GetType() const override { return VYN_EQUATION; }
    const char* GetTypeName() const override { return "EQUATION"; }
  };
  Outcomeless equation(*net.GetNode(empty)->Definition());
  ASSERT_EQ(Adder(empty)->Clone(equation), VYN_NO_ERROR);
  ASSERT_EQ(Adder(empty)->GetNumberOfOutcomes(), 0);
  ExpectMessages();
  // The refused arc leaves N's single parent and its distinguished outcome untouched.
  EXPECT_EQ(net.AddArc(empty, n), VYN_WRONG_NODE_TYPE);
  EXPECT_STREQ(ErrorH.GetErrorMessage(0), "Arc rejected by child node");
  EXPECT_EQ(net.NumParents(n), 1);
  EXPECT_EQ(IntsOf(def->GetParentDistinguishedStates()), (std::vector<int>{2}));
  EXPECT_EQ(Adder(n)->AddParent(empty), VYN_OUT_OF_RANGE);

  // A parent that loses its outcomes while attached is dropped, arc and all,
  // by the next rebuild, so the weights keep one block per parent.
  ErrorH.Flush();
  // A is turned into a noisy-adder and then emptied of outcomes while its arc to N remains.
  ASSERT_EQ(net.GetNode(a)->ChangeType(VYN_NOISY_ADDER), VYN_NO_ERROR);
  Outcomeless equationOfA(*net.GetNode(a)->Definition());
  ASSERT_EQ(Adder(a)->Clone(equationOfA), VYN_NO_ERROR);
  ASSERT_EQ(Adder(a)->GetNumberOfOutcomes(), 0);
  // Changing N's outcomes rebuilds its weights; the rebuild finds A without outcomes, removes the
  // arc, and logs VYN_OUT_OF_RANGE.
  ASSERT_EQ(def->SetNumberOfOutcomes(2), VYN_NO_ERROR);
  EXPECT_STREQ(ErrorH.GetErrorMessage(0), "Node [N] cannot take node [A] as a parent: the arc is removed");
  EXPECT_EQ(ErrorH.GetError(0), VYN_OUT_OF_RANGE);
  EXPECT_EQ(net.NumParents(n), 0);
  // Only the leak remains, with two outcomes and the last one, 1, distinguished.
  ExpectRows(def->GetCiWeights(), {{0, 1}});
  EXPECT_EQ(def->GetParentDistinguishedStates().NumItems(), 0);
}

TEST_F(NoisyAdderTest, ConversionsKeepTheOutcomes) {
  BuildOneParent();
  // A CPT becomes a noisy-adder with its outcomes and fresh weights.
  int c = build.Node(VYN_CPT, "C", 2, {});
  ASSERT_EQ(net.AddArc(p, c), VYN_NO_ERROR);
  ASSERT_EQ(Cpt(c)->RenameOutcomes([] {
    VYN_stringArray s;
    s.Add("lo");
    s.Add("hi");
    return s;
  }()),
            VYN_NO_ERROR);
  // These probabilities are not carried over: the noisy-adder starts P0 uniform at 0.5 and puts P1
  // and the leak on the distinguished outcome 1.
  ASSERT_EQ(Cpt(c)->SetProbabilities(Doubles({0.3, 0.7, 0.6, 0.4})), VYN_NO_ERROR);
  ASSERT_EQ(net.GetNode(c)->ChangeType(VYN_NOISY_ADDER), VYN_NO_ERROR);
  VYN_noisyAdder* def = Adder(c);
  ASSERT_NE(def, nullptr);
  EXPECT_EQ(Names(*def), (std::vector<std::string>{"lo", "hi"}));
  EXPECT_EQ(net.NumParents(c), 1);
  ExpectRows(def->GetCiWeights(), {{0.5, 0.5}, {0, 1}, {0, 1}});

  // And back: the CPT takes the adder's derived table.
  ASSERT_EQ(def->SetDefinition(Matrix({{0.9, 0.1}, {0, 1}, {0.2, 0.8}})), VYN_NO_ERROR);
  ASSERT_EQ(net.GetNode(c)->ChangeType(VYN_CPT), VYN_NO_ERROR);
  ASSERT_NE(Cpt(c), nullptr);
  EXPECT_EQ(Names(*Cpt(c)), (std::vector<std::string>{"lo", "hi"}));
  ExpectNear(Data(Cpt(c)->Table()), {0.55, 0.45, 0.2, 0.8});

  // A noisy-adder copied with its network keeps every parameter.
  ASSERT_EQ(Adder(n)->SetFunction(VYN_noisyAdder::VYN_NOISY_ADDER_SINGLEFAULT), VYN_NO_ERROR);
  ASSERT_EQ(Adder(n)->SetParentWeights(Doubles({2, 3})), VYN_NO_ERROR);
  ASSERT_EQ(Adder(n)->SetDistinguishedState(0), VYN_NO_ERROR);
  VYN_network copy(net);
  VYN_noisyAdder* copied = dynamic_cast<VYN_noisyAdder*>(copy.GetNode(n)->Definition());
  ASSERT_NE(copied, nullptr);
  EXPECT_EQ(copied->GetFunction(), VYN_noisyAdder::VYN_NOISY_ADDER_SINGLEFAULT);
  EXPECT_EQ(copied->GetDistinguishedState(), 0);
  EXPECT_EQ(DoublesOf(copied->GetParentWeights()), (std::vector<double>{2, 3}));
  EXPECT_EQ(IntsOf(copied->GetParentDistinguishedStates()), (std::vector<int>{1}));
  EXPECT_EQ(Data(copied->GetCiWeights()), Data(Adder(n)->GetCiWeights()));
  // Under single fault, P0 gives its own row and P1, the distinguished outcome, gives the leak
  // {0.2, 0.8}. Changing N's distinguished outcome moves only the fixed rows, not the leak.
  ExpectNear(Data(*copied->GetCpt()), {0.9, 0.1, 0.2, 0.8});

  // A decision keeps its choices and loses its parents (named by the type
  // change); a CAST hands over its outcomes.
  int d = net.AddNode(VYN_LIST, "D");
  ASSERT_EQ(net.AddArc(p, d), VYN_NO_ERROR);
  ExpectMessages();
  ASSERT_EQ(net.GetNode(d)->ChangeType(VYN_NOISY_ADDER), VYN_NO_ERROR);
  EXPECT_EQ(vyntest::TakeLoggedMessages(),
            std::vector<std::string>{"The type change of node [D] to NOISY_ADDER removes the arc from node [P] to node [D]"});
  ASSERT_NE(Adder(d), nullptr);
  EXPECT_EQ(Names(*Adder(d)), (std::vector<std::string>{"Choice0", "Choice1"}));
  EXPECT_EQ(net.NumParents(d), 0);
  // Without parents, only the leak remains, on the last outcome.
  ExpectRows(Adder(d)->GetCiWeights(), {{0, 1}});
  int g = net.AddNode(VYN_CAST, "G");
  // A definition built for G and then cloned from G's own definition takes over G's outcome names.
  VYN_noisyAdder fromCast(g, &net);
  EXPECT_EQ(fromCast.Clone(*net.GetNode(g)->Definition()), VYN_NO_ERROR);
  EXPECT_EQ(Names(fromCast), (std::vector<std::string>{"True", "False"}));

  // Assignment between noisy-adders of the same shape takes the parameters.
  VYN_noisyAdder other(n, &net);
  VYN_nodeDefinition& target = other;
  // The assignment is done through the base reference and returns an error code. It copies the
  // function, the weights, the weight table and the CPT.
  ASSERT_EQ(target = *Adder(n), VYN_NO_ERROR);
  EXPECT_EQ(other.GetFunction(), VYN_noisyAdder::VYN_NOISY_ADDER_SINGLEFAULT);
  EXPECT_EQ(DoublesOf(other.GetParentWeights()), (std::vector<double>{2, 3}));
  EXPECT_EQ(Data(other.GetCiWeights()), Data(Adder(n)->GetCiWeights()));
  EXPECT_EQ(Data(*other.GetCpt()), Data(*Adder(n)->GetCpt()));
}

}  // namespace
}  // namespace defnoisyadder_test
