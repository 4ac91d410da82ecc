// Utility tables and the expected-utility value: the table kept in step with
// the parents' news, the coordinate checks, the linear rescaling, and the
// conversions to and from the CPT and the decision list. Networks are built
// per test from this shape (arcs point down, outcome counts in brackets):
//
//   D[3] (decision)   P[2] (CPT)
//              \      /
//               U (utility)
//
// U's table has one dimension per parent and a last one of size 1, so with
// parents (D, P) the utility of (d, p) is entry 2d + p.
#include "definitions/deftable.h"

#include "definitions/defcpt.h"
#include "definitions/deflist.h"
#include "definitions/valexpectedutility.h"
#include "foundation/dmatrix.h"
#include "foundation/doublearray.h"
#include "foundation/errorstrings.h"
#include "foundation/general.h"
#include "foundation/intarray.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodedef.h"
#include "network/nodeval.h"
#include "netbuild.h"
#include "vyntest.h"

#include <string>
#include <vector>

namespace deftable_test {
namespace {

// Appends each value with Add in the order given, so an empty list yields an empty array, which
// the coordinate checks below use as a list with no coordinates at all.
VYN_intArray Ints(std::initializer_list<int> items) {
  VYN_intArray out;
  for (int v : items) out.Add(v);
  return out;
}

// Filled through the vector view, as the readers do.
VYN_doubleArray Doubles(const std::vector<double>& items) {
  VYN_doubleArray out;
  // The size is set before any element is written, so every index assigned in the loop lies inside
  // the array and the element count equals the vector's length.
  out.SetSize(static_cast<int>(items.size()));
  for (size_t i = 0; i < items.size(); ++i) out[static_cast<int>(i)] = items[i];
  return out;
}

// Setup shapes the matrix from the list of dimension sizes, and the data is then written in the
// flat order GetItems exposes. Every caller passes exactly as many values as the sizes multiply
// to, for example six values for sizes {3, 2, 1}.
VYN_Dmatrix Matrix(const std::vector<int>& sizes, const std::vector<double>& data) {
  VYN_Dmatrix m;
  m.Setup(sizes.data(), static_cast<int>(sizes.size()));
  for (size_t i = 0; i < data.size(); ++i) m.GetItems()[static_cast<int>(i)] = data[i];
  return m;
}

// Copies the flat entries into a vector so that gtest can print and compare whole tables.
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

// The loop condition tests ids before reading NumItems, so a definition with no outcome names
// yields an empty vector.
std::vector<std::string> Names(VYN_nodeDefinition& def) {
  std::vector<std::string> out;
  VYN_idArray* ids = def.GetOutcomesNames();
  for (int i = 0; ids != nullptr && i < ids->NumItems(); ++i) out.push_back(ids->Subscript(i));
  return out;
}

// The sizes are asserted first, so the loop never reads past either vector. The 1e-9 tolerance
// absorbs rounding in weighted sums such as 0.3 * 11 + 0.7 * 12 = 11.7.
void ExpectData(const VYN_Dmatrix& m, const std::vector<double>& expected) {
  std::vector<double> got = Data(m);
  ASSERT_EQ(got.size(), expected.size());
  for (size_t k = 0; k < got.size(); ++k) EXPECT_NEAR(got[k], expected[k], 1e-9) << "entry " << k;
}

// Linear map of t from [lo, hi] onto [a, b], written independently.
double Map(double t, double lo, double hi, double a, double b) {
  // Worked example: Map(7, -5, 20, 1, 3) = 1 + 2 * (12 / 25) = 1.96.
  return a + (b - a) * ((t - lo) / (hi - lo));
}

// A definition that reports whatever type id it was given. Clone can then be tried with sources of
// kinds such as equation, distribution or gate without building nodes of those kinds.
class FakeDefinition : public VYN_nodeDefinition {
 public:
  using VYN_nodeDefinition::operator=;
  FakeDefinition(int nodeHandle, VYN_network* net, int typeId)
      : VYN_nodeDefinition(nodeHandle, net), type(typeId) {}
  int GetType() const override { return type; }
  const char* GetTypeName() const override { return "FAKE"; }

 private:
  int type;
};

class TableTest : public vyntest::VynTest {
 protected:
  // A pointer dynamic_cast yields null when the node holds another kind of definition, so
  // ASSERT_NE on these helpers checks that a type change took effect.
  VYN_table* Table(int h) { return dynamic_cast<VYN_table*>(net.GetNode(h)->Definition()); }
  VYN_cpt* Cpt(int h) { return dynamic_cast<VYN_cpt*>(net.GetNode(h)->Definition()); }
  VYN_list* List(int h) { return dynamic_cast<VYN_list*>(net.GetNode(h)->Definition()); }
  VYN_expectedUtility* Expected(int h) {
    return dynamic_cast<VYN_expectedUtility*>(net.GetNode(h)->Value());
  }

  // D[3], P[2] -> U with utility(d, p) = 10d + p + 1.
  void BuildDiagram() {
    // D gets its three choices before any arc exists, so U's table is 3 x 2 x 1 by the time
    // SetUtilities runs, and the six values match its size.
    d = build.Node(VYN_LIST, "D");
    p = build.Node(VYN_CPT, "P");
    u = build.Node(VYN_TABLE, "U");
    ASSERT_EQ(List(d)->SetNumberOfChoices(3), VYN_NO_ERROR);
    ASSERT_EQ(net.AddArc(d, u), VYN_NO_ERROR);
    ASSERT_EQ(net.AddArc(p, u), VYN_NO_ERROR);
    ASSERT_EQ(Table(u)->SetUtilities(Doubles(Utilities())), VYN_NO_ERROR);
  }
  // The values 1, 2, 11, 12, 21 and 22 are all distinct and nonzero. A utility that lands in the
  // wrong place shows up in a comparison and cannot be mistaken for the zeros that new outcomes
  // receive.
  static double Utility(int di, int pi) { return 10.0 * di + pi + 1.0; }
  // D is the outer loop and P the inner one, matching the table's flat order, so entry 2d + p
  // holds Utility(d, p).
  static std::vector<double> Utilities() {
    std::vector<double> out;
    for (int di = 0; di < 3; ++di) {
      for (int pi = 0; pi < 2; ++pi) out.push_back(Utility(di, pi));
    }
    return out;
  }
  // A utility node under one chance parent of as many outcomes as there are
  // utilities, holding them.
  int Standalone(const char* id, const std::vector<double>& utilities) {
    // The chance parent is created without an id and given one state per utility before its arc is
    // added, so the table has exactly as many cells as SetUtilities receives. EXPECT is used
    // instead of ASSERT because gtest's ASSERT cannot appear in a function that returns a value.
    int h = build.Node(VYN_TABLE, id);
    int q = build.Node(VYN_CPT, nullptr);
    EXPECT_EQ(Cpt(q)->SetNumberOfStates(static_cast<int>(utilities.size())), VYN_NO_ERROR);
    EXPECT_EQ(net.AddArc(q, h), VYN_NO_ERROR);
    EXPECT_EQ(Table(h)->SetUtilities(Doubles(utilities)), VYN_NO_ERROR);
    return h;
  }

  // net is declared before build because members are initialised in declaration order, and build
  // is constructed with a reference to net.
  VYN_network net;
  vyntest::Builder build{net};
  int d = -1, p = -1, u = -1;
};

TEST_F(TableTest, NewUtilityNodeHasZerosOverItsParents) {
  // With no parents, the table keeps a single dimension of size 1 that holds one zero.
  int alone = build.Node(VYN_TABLE, "Alone");
  ASSERT_NE(Table(alone), nullptr);
  EXPECT_EQ(Table(alone)->GetType(), VYN_TABLE);
  EXPECT_STREQ(Table(alone)->GetTypeName(), "TABLE");
  EXPECT_EQ(Dims(Table(alone)->Table()), (std::vector<int>{1}));
  ExpectData(Table(alone)->Table(), {0.0});
  // A utility node has no outcomes, so the count query answers with an error code, and the
  // evidence query at 153 does the same.
  EXPECT_EQ(Table(alone)->GetNumberOfOutcomes(), VYN_WRONG_NODE_TYPE);
  ASSERT_NE(Expected(alone), nullptr);
  EXPECT_EQ(Expected(alone)->GetType(), VYN_EXPECTEDUTILITY);
  EXPECT_EQ(Expected(alone)->GetSize(), 1);
  EXPECT_EQ(Expected(alone)->GetEvidence(), VYN_WRONG_NODE_TYPE);
  EXPECT_TRUE(net.GetNode(alone)->IsReady());

  int dd = build.Node(VYN_LIST, "Dd");
  ASSERT_EQ(List(dd)->SetNumberOfChoices(3), VYN_NO_ERROR);
  ASSERT_EQ(net.AddArc(dd, alone), VYN_NO_ERROR);
  EXPECT_EQ(Dims(Table(alone)->Table()), (std::vector<int>{3, 1}));
  ExpectData(Table(alone)->Table(), {0, 0, 0});
  EXPECT_EQ(Table(alone)->GetSize(), 3);

  // A node made with parents already in place builds over them.
  BuildDiagram();
  // The rebuild recreates the 3 x 2 x 1 table from the current parents, which discards the
  // utilities that BuildDiagram had just set.
  ASSERT_EQ(Table(u)->ReCreateFromNetworkStructure(), VYN_NO_ERROR);
  EXPECT_EQ(Dims(Table(u)->Table()), (std::vector<int>{3, 2, 1}));
  ExpectData(Table(u)->Table(), std::vector<double>(6, 0.0));
}

TEST_F(TableTest, ParentsRepeatTheUtilitiesAndRefusedKindsAreRejected) {
  ExpectMessages();
  BuildDiagram();
  ExpectData(Table(u)->Table(), Utilities());

  // A utility node and a gate are both refused as parents of U. Each refusal returns
  // WRONG_NODE_TYPE and leaves the child's rejection as the last message.
  int other = build.Node(VYN_TABLE, "Other");
  int gate = build.Node(VYN_CAST, "Gate");
  for (int refused : {other, gate}) {
    // Flushing before each attempt makes GetLastErrorMessage report only this AddArc.
    ErrorH.Flush();
    EXPECT_EQ(net.AddArc(refused, u), VYN_WRONG_NODE_TYPE);
    EXPECT_STREQ(ErrorH.GetLastErrorMessage(), "Arc rejected by child node");
  }
  // Handles -1 and 1000 belong to no node in this small network, so they are rejected as out of
  // range.
  EXPECT_EQ(Table(u)->AddParent(-1), VYN_OUT_OF_RANGE);
  EXPECT_EQ(Table(u)->AddParent(1000), VYN_OUT_OF_RANGE);

  // A third parent repeats every utility for each of its outcomes.
  int r = build.Node(VYN_CPT, "R");
  ErrorH.Flush();
  ASSERT_EQ(net.AddArc(r, u), VYN_NO_ERROR);
  EXPECT_EQ(Dims(Table(u)->Table()), (std::vector<int>{3, 2, 2, 1}));
  std::vector<double> expected;
  // R is the last parent, so its index varies fastest: cell (d, p, r) sits at 4d + 2p + r, and
  // every utility appears twice in a row.
  for (double v : Utilities()) expected.insert(expected.end(), {v, v});
  ExpectData(Table(u)->Table(), expected);
  // Because the log was flushed before the accepted arc, an empty first message shows that adding
  // R logged nothing.
  EXPECT_EQ(ErrorH.GetErrorMessage(0), nullptr);
}

TEST_F(TableTest, ParentOutcomeNewsKeepTheUtilitiesInPlace) {
  BuildDiagram();
  // D gains a choice in front: its utilities are 0.0.
  ASSERT_EQ(List(d)->InsertChoice(0, "Wait"), VYN_NO_ERROR);
  // The choice inserted at 0 pushes the old rows down by one, giving {0, 0, 1, 2, 11, 12, 21, 22}.
  std::vector<double> expected = {0, 0};
  for (double v : Utilities()) expected.push_back(v);
  ExpectData(Table(u)->Table(), expected);
  EXPECT_EQ(Dims(Table(u)->Table()), (std::vector<int>{4, 2, 1}));

  // P gains an outcome at the end.
  ASSERT_EQ(Cpt(p)->AddState("More"), VYN_NO_ERROR);
  expected.clear();
  // di = -1 stands for the inserted choice and pi = 2 for P's new outcome, both of which are zero.
  // In the 4 x 3 table, for example, entry 3 * 1 + 2 = 5 is (old choice 0, new state) and holds 0.
  for (int di = -1; di < 3; ++di) {
    for (int pi = 0; pi < 3; ++pi) expected.push_back(di < 0 || pi == 2 ? 0.0 : Utility(di, pi));
  }
  ExpectData(Table(u)->Table(), expected);

  // Losing outcomes takes their utilities along.
  ASSERT_EQ(List(d)->RemoveChoice(0), VYN_NO_ERROR);
  ASSERT_EQ(Cpt(p)->RemoveState(2), VYN_NO_ERROR);
  ExpectData(Table(u)->Table(), Utilities());

  // Reordering D's choices and the parents' order move the utilities.
  ASSERT_EQ(List(d)->ChangeOrderOfChoices(Ints({2, 0, 1})), VYN_NO_ERROR);
  expected.clear();
  for (int di : {2, 0, 1}) {
    for (int pi = 0; pi < 2; ++pi) expected.push_back(Utility(di, pi));
  }
  ExpectData(Table(u)->Table(), expected);
  // Applying {1, 2, 0} to the current order (2, 0, 1) selects the old choices 0, 1 and 2, which
  // restores the original rows before the parent swap.
  ASSERT_EQ(List(d)->ChangeOrderOfChoices(Ints({1, 2, 0})), VYN_NO_ERROR);
  // After the swap, P is the first dimension, so entry 3p + d holds Utility(d, p).
  ASSERT_EQ(net.ChangeOrderOfParents(u, Ints({1, 0})), VYN_NO_ERROR);
  EXPECT_EQ(Dims(Table(u)->Table()), (std::vector<int>{2, 3, 1}));
  expected.clear();
  for (int pi = 0; pi < 2; ++pi) {
    for (int di = 0; di < 3; ++di) expected.push_back(Utility(di, pi));
  }
  ExpectData(Table(u)->Table(), expected);
}

TEST_F(TableTest, RemovedAbsorbedAndMarginalisedParents) {
  BuildDiagram();
  ASSERT_EQ(Cpt(p)->SetProbabilities(Doubles({0.3, 0.7})), VYN_NO_ERROR);

  // Summing P out weights each utility by P's prior.
  EXPECT_EQ(Table(u)->MarginalizeParent(d), VYN_OUT_OF_RANGE);  // a decision
  // Each row d becomes 0.3 * U(d, 0) + 0.7 * U(d, 1). For d = 1 this is 0.3 * 11 + 0.7 * 12 =
  // 11.7.
  ASSERT_EQ(net.MarginalizeNode(p, u), VYN_NO_ERROR);
  EXPECT_EQ(Dims(Table(u)->Table()), (std::vector<int>{3, 1}));
  std::vector<double> expected;
  for (int di = 0; di < 3; ++di) expected.push_back(0.3 * Utility(di, 0) + 0.7 * Utility(di, 1));
  ExpectData(Table(u)->Table(), expected);

  // Absorbing D's decision keeps its slice.
  EXPECT_EQ(Table(u)->AbsorbEvidenceFromParent(d), VYN_OUT_OF_RANGE);  // not decided
  // Setting evidence 2 decides D. Absorbing it keeps the d = 2 row, 0.3 * 21 + 0.7 * 22 = 21.7,
  // and removes D's arc.
  ASSERT_EQ(net.GetNode(d)->Value()->SetEvidence(2), VYN_NO_ERROR);
  ASSERT_EQ(net.AbsorbEvidenceNode(d, u), VYN_NO_ERROR);
  EXPECT_EQ(Dims(Table(u)->Table()), (std::vector<int>{1}));
  ExpectData(Table(u)->Table(), {expected[2]});
  EXPECT_EQ(net.NumParents(u), 0);

  // Removing an arc keeps the slice of the parent's first outcome.
  ASSERT_EQ(net.AddArc(p, u), VYN_NO_ERROR);
  // With P back as a parent the table is 2 x 1. Removing the arc keeps 4, the cell of P's first
  // outcome, and not the prior-weighted 5.4.
  ASSERT_EQ(Table(u)->SetUtilities(Doubles({4, 6})), VYN_NO_ERROR);
  ASSERT_EQ(net.RemoveArc(p, u), VYN_NO_ERROR);
  ExpectData(Table(u)->Table(), {4});
}

TEST_F(TableTest, ParentTurnedIntoAnotherKindLosesItsArcAndItsDimension) {
  BuildDiagram();
  // D becomes a utility node, which a table cannot take as parent; the
  // utilities at D's first choice stay. The type change names the arc.
  ExpectMessages();
  // U keeps the cells of D's first choice, Utility(0, 0) = 1 and Utility(0, 1) = 2, and its D
  // dimension is gone.
  ASSERT_EQ(net.GetNode(d)->ChangeType(VYN_TABLE), VYN_NO_ERROR);
  EXPECT_EQ(vyntest::TakeLoggedMessages(),
            std::vector<std::string>{"The type change of node [D] to TABLE removes the arc from node [D] to node [U]"});
  EXPECT_EQ(net.IsThisGuyMyParent(u, d), 0);
  EXPECT_EQ(Dims(Table(u)->Table()), (std::vector<int>{2, 1}));
  ExpectData(Table(u)->Table(), {Utility(0, 0), Utility(0, 1)});
}

TEST_F(TableTest, UtilitiesAreReadAndWrittenOnlyInsideTheTable) {
  BuildDiagram();
  double value = -1;
  // Each coordinate list names one index per parent plus a trailing 0 for the size-1 last
  // dimension. Cell (2, 1, 0) is entry 5 and holds 22.
  ASSERT_EQ(Table(u)->GetUtility(Ints({2, 1, 0}), value), VYN_NO_ERROR);
  EXPECT_EQ(value, Utility(2, 1));
  // Cell (1, 0, 0) is flat entry 2, which is why expected[2] is changed at 296.
  ASSERT_EQ(Table(u)->SetUtility(Ints({1, 0, 0}), -5.5), VYN_NO_ERROR);
  ASSERT_EQ(Table(u)->GetUtility(Ints({1, 0, 0}), value), VYN_NO_ERROR);
  EXPECT_EQ(value, -5.5);

  // Each entry is out of range in one dimension or is negative, or else it gives the wrong number
  // of coordinates: two, four or none.
  const std::vector<VYN_intArray> bad = {
      Ints({3, 0, 0}), Ints({0, 2, 0}), Ints({0, 0, 1}), Ints({-1, 0, 0}),
      Ints({0, 0}),    Ints({0, 0, 0, 0}), Ints({}),
  };
  for (size_t i = 0; i < bad.size(); ++i) {
    // The output is reset to 7 before each read, to show that a refused GetUtility leaves it
    // untouched.
    value = 7.0;
    EXPECT_EQ(Table(u)->GetUtility(bad[i], value), VYN_OUT_OF_RANGE) << i;
    EXPECT_EQ(value, 7.0) << i;
    vyntest::ExpectRefused(Table(u)->SetUtility(bad[i], 99.0), VYN_OUT_OF_RANGE,
                           "Node [U] has no table cell at these coordinates");
  }
  std::vector<double> expected = Utilities();
  expected[2] = -5.5;
  // The table still shows only the -5.5 write, so none of the refused SetUtility calls wrote a
  // cell.
  ExpectData(Table(u)->Table(), expected);

  // Whole tables: the length or the shape must match.
  vyntest::ExpectRefused(Table(u)->SetUtilities(Doubles({1, 2, 3})), VYN_OUT_OF_RANGE,
                         "Node [U] takes 6 utilities: 3 given");
  const std::string shape = "Node [U] cannot take a table of another shape than its own";
  // A matrix must have the table's exact dimensions. Shapes {6, 1} and {3, 2} hold the same six
  // numbers and are still refused.
  vyntest::ExpectRefused(Table(u)->SetDefinition(Matrix({6, 1}, {1, 2, 3, 4, 5, 6})), VYN_OUT_OF_RANGE, shape);
  vyntest::ExpectRefused(Table(u)->SetDefinition(Matrix({3, 2}, {1, 2, 3, 4, 5, 6})), VYN_OUT_OF_RANGE, shape);
  ExpectData(Table(u)->Table(), expected);
  ASSERT_EQ(Table(u)->SetDefinition(Matrix({3, 2, 1}, {6, 5, 4, 3, 2, 1})), VYN_NO_ERROR);
  ExpectData(Table(u)->Table(), {6, 5, 4, 3, 2, 1});
  // Numbers are copied as far as both reach.
  ASSERT_EQ(Table(u)->SetDefinition(Doubles({9, 8})), VYN_NO_ERROR);
  ExpectData(Table(u)->Table(), {9, 8, 4, 3, 2, 1});
  ASSERT_EQ(Table(u)->SetDefinition(Doubles({1, 2, 3, 4, 5, 6, 7, 8})), VYN_NO_ERROR);
  ExpectData(Table(u)->Table(), {1, 2, 3, 4, 5, 6});
  VYN_doubleArray* numbers = nullptr;
  ASSERT_EQ(Table(u)->GetDefinition(&numbers), VYN_NO_ERROR);
  EXPECT_EQ(numbers->GetSize(), 6);
}

TEST_F(TableTest, RescalingOntoANewRange) {
  const double undef = VYN_UNDEF;
  // a and b are the source range and c and e the target. With a == b, as in the 0, 0 cases, the
  // table's own extremes are mapped instead: for {10, 20, 30}, 10 goes to 0 and 30 to 1.
  const struct {
    std::vector<double> utilities;
    double a, b, c, e;
    std::vector<double> expected;
  } cases[] = {
      {{10, 20, 30}, 0, 0, 0, 1, {0, 0.5, 1}},
      {{10, 20, 30}, 0, 40, 0, 1, {0.25, 0.5, 0.75}},
      {{10, 20, 30}, 15, 25, 0, 1, {0, 0.5, 1}},  // bounds inside: no widening
      {{10, 20, 30}, 0, 0, -1, 1, {-1, 0, 1}},
      {{5, 5}, 0, 0, 0, 1, {1, 1}},
      {{10, 30}, 0, 0, 2, 2, {2, 2}},
      {{10, undef, 30}, 0, 0, 0, 10, {10.0 / 3, undef, 10}},  // undef counts as ~0
      {{undef, undef}, 0, 0, 0, 10, {10, 10}},
  };
  // Second case: [0, 40] covers the data, so 10 maps to 0.25. Equal utilities, such as {5, 5}, all
  // take e. With every entry undefined the result is e = 10 for each entry, not undefined.
  for (const auto& c : cases) {
    int h = Standalone(nullptr, c.utilities);
    ASSERT_EQ(Table(h)->NormalizeExpectedUtilities(c.a, c.b, c.c, c.e), VYN_NO_ERROR);
    ExpectData(Table(h)->Table(), c.expected);
    // The undefined entries are also compared exactly, because EXPECT_NEAR only shows closeness to
    // VYN_UNDEF.
    for (size_t k = 0; k < c.expected.size(); ++k) {
      if (c.expected[k] != undef) continue;
      EXPECT_EQ(Table(h)->Table().GetItems()[static_cast<int>(k)], undef);
    }
  }
  // An independent mapping of a longer table.
  std::vector<double> values = {-3, 0.5, 7, 2, 11};
  int h = Standalone("Long", values);
  ASSERT_EQ(Table(h)->NormalizeExpectedUtilities(-5, 20, 1, 3), VYN_NO_ERROR);
  std::vector<double> expected;
  for (double v : values) expected.push_back(Map(v, -5, 20, 1, 3));
  ExpectData(Table(h)->Table(), expected);
}

TEST_F(TableTest, RescalingTellsTheNetworkOnlyOfAChange) {
  int h = Standalone("U", {10, 20, 30});
  VYN_nodeValue* value = net.GetNode(h)->Value();
  // The flag is set by hand so the test can see whether rescaling clears it.
  value->SetValueFlag(VYN_VALUE_VALID);
  // The own extremes 10 and 30 are mapped onto [10, 30], which leaves every value as it was, so
  // the value stays valid.
  ASSERT_EQ(Table(h)->NormalizeExpectedUtilities(0, 0, 10, 30), VYN_NO_ERROR);
  EXPECT_TRUE(value->IsValueValid());
  ExpectData(Table(h)->Table(), {10, 20, 30});
  // This call does change the numbers, and the value's valid flag is cleared.
  ASSERT_EQ(Table(h)->NormalizeExpectedUtilities(0, 0, 0, 1), VYN_NO_ERROR);
  EXPECT_FALSE(value->IsValueValid());
}

TEST_F(TableTest, ExtremesAndRescalingOfAnEmptyTable) {
  int h = Standalone("U", {3, -2, 8, 8});
  // The maximum is 8 even though 8 appears twice.
  EXPECT_EQ(Table(h)->GetMaximumUtility(), 8.0);
  EXPECT_EQ(Table(h)->GetMinimumUtility(), -2.0);

  // CleanUp(1) leaves a table of size 0. After that, the extremes read VYN_UNDEF, rescaling is
  // refused, and even the coordinate lists {0} and {} have no cell.
  Table(h)->CleanUp(1);
  EXPECT_EQ(Table(h)->GetSize(), 0);
  EXPECT_EQ(Table(h)->GetMaximumUtility(), VYN_UNDEF);
  EXPECT_EQ(Table(h)->GetMinimumUtility(), VYN_UNDEF);
  EXPECT_EQ(Table(h)->NormalizeExpectedUtilities(0, 0, 0, 1), VYN_OUT_OF_RANGE);
  double value = 0;
  EXPECT_EQ(Table(h)->GetUtility(Ints({0}), value), VYN_OUT_OF_RANGE);
  vyntest::ExpectRefused(Table(h)->SetUtility(Ints({}), 1.0), VYN_OUT_OF_RANGE,
                         "Node [U] has no table cell at these coordinates");
  // The emptied table stays empty when parents come, and a rebuild restores it.
  int r = build.Node(VYN_CPT, "R");
  // The new parent does not refill the emptied table. Only the rebuild gives 4 x 2 x 1 over the
  // four-state chance parent and R.
  ASSERT_EQ(net.AddArc(r, h), VYN_NO_ERROR);
  EXPECT_EQ(Table(h)->GetSize(), 0);
  ASSERT_EQ(Table(h)->ReCreateFromNetworkStructure(), VYN_NO_ERROR);
  EXPECT_EQ(Dims(Table(h)->Table()), (std::vector<int>{4, 2, 1}));
}

TEST_F(TableTest, UtilityTableConvertedToCpt) {
  const struct {
    std::vector<double> utilities;
    std::vector<double> columns;
  } cases[] = {
      {{10, 20, 30}, {0, 1, 0.5, 0.5, 1, 0}},
      {{7, 7, 7}, {0, 1, 0, 1, 0, 1}},
      {{-4, 6}, {0, 1, 1, 0}},
  };
  // For each parent state, State0 receives (u - min) / (max - min) and State1 the rest. With 10,
  // 20, 30 the columns are (0, 1), (0.5, 0.5), (1, 0), and equal utilities give (0, 1) in every
  // column.
  for (const auto& c : cases) {
    int h = Standalone(nullptr, c.utilities);
    ASSERT_EQ(net.GetNode(h)->ChangeType(VYN_CPT), VYN_NO_ERROR);
    ASSERT_NE(Cpt(h), nullptr);
    EXPECT_EQ(Names(*Cpt(h)), (std::vector<std::string>{"State0", "State1"}));
    ExpectData(Cpt(h)->Table(), c.columns);
    EXPECT_TRUE(Cpt(h)->IsConsistent());
    EXPECT_EQ(net.GetNode(h)->Value()->GetType(), VYN_BELIEFVECTOR);
  }
  // Utilities that do not match the columns leave them uniform.
  int h = Standalone("Emptied", {1, 2});
  // An emptied table has no utilities for the parent's two columns, so the CPT receives two
  // uniform columns.
  Table(h)->CleanUp(1);
  ASSERT_EQ(net.GetNode(h)->ChangeType(VYN_CPT), VYN_NO_ERROR);
  ExpectData(Cpt(h)->Table(), {0.5, 0.5, 0.5, 0.5});
}

TEST_F(TableTest, ConversionsIntoAUtilityTable) {
  BuildDiagram();
  // A chance node keeps its parents and starts with zeros.
  int c = build.Node(VYN_CPT, "C");
  // C keeps its decision parent through the conversion, giving a 3 x 1 table of zeros and a single
  // expected utility.
  ASSERT_EQ(net.AddArc(d, c), VYN_NO_ERROR);
  ASSERT_EQ(net.GetNode(c)->ChangeType(VYN_TABLE), VYN_NO_ERROR);
  ASSERT_NE(Table(c), nullptr);
  EXPECT_EQ(Dims(Table(c)->Table()), (std::vector<int>{3, 1}));
  ExpectData(Table(c)->Table(), {0, 0, 0});
  EXPECT_EQ(net.NumParents(c), 1);
  EXPECT_EQ(Expected(c)->GetSize(), 1);

  // A decision loses its information arcs, named by the type change.
  int e = build.Node(VYN_LIST, "E");
  ASSERT_EQ(net.AddArc(p, e), VYN_NO_ERROR);
  ExpectMessages();
  ASSERT_EQ(net.GetNode(e)->ChangeType(VYN_TABLE), VYN_NO_ERROR);
  EXPECT_EQ(vyntest::TakeLoggedMessages(),
            std::vector<std::string>{"The type change of node [E] to TABLE removes the arc from node [P] to node [E]"});
  EXPECT_EQ(net.NumParents(e), 0);
  ExpectData(Table(e)->Table(), {0});

  // Equations leave an empty table; kinds that cannot be converted too, and
  // the network hears nothing of those; a source not ready changes nothing;
  // a gate gives a table of zeros over the parents.
  FakeDefinition equation(c, &net, VYN_EQUATION);
  // The source reports the equation type and the handle of c, so Clone runs as a conversion inside
  // this network.
  ASSERT_EQ(Table(c)->Clone(equation), VYN_NO_ERROR);
  EXPECT_EQ(Table(c)->GetSize(), 0);
  // The rebuild restores three zeros, so the next Clone calls start from a full table.
  ASSERT_EQ(Table(c)->ReCreateFromNetworkStructure(), VYN_NO_ERROR);
  FakeDefinition unbound(-1, nullptr, VYN_CPT);
  // A source with handle -1 and no network is refused as not ready, and the table keeps its three
  // cells.
  EXPECT_EQ(Table(c)->Clone(unbound), VYN_OBJECT_NOT_READY);
  EXPECT_EQ(Table(c)->GetSize(), 3);
  for (int type : {VYN_CAST, VYN_DEMORGAN}) {
    FakeDefinition other(c, &net, type);
    EXPECT_EQ(Table(c)->Clone(other), VYN_NO_ERROR) << type;
    ExpectData(Table(c)->Table(), {0, 0, 0});
  }
  FakeDefinition distribution(c, &net, VYN_DISTRIBUTION);
  // A source of distribution type is refused, and it still leaves the table empty.
  EXPECT_EQ(Table(c)->Clone(distribution), VYN_OUT_OF_RANGE);
  EXPECT_EQ(Table(c)->GetSize(), 0);

  // A copy of the network keeps every utility.
  VYN_network copy(net);
  // The copied network keeps the same handles, so u finds the copied utility node.
  VYN_table* copied = dynamic_cast<VYN_table*>(copy.GetNode(u)->Definition());
  ASSERT_NE(copied, nullptr);
  ExpectData(copied->Table(), Utilities());
  EXPECT_EQ(Dims(copied->Table()), (std::vector<int>{3, 2, 1}));
}

// Value

TEST_F(TableTest, ExpectedUtilitiesRescaled) {
  const double undef = VYN_UNDEF;
  const struct {
    std::vector<double> entries;
    double a, b, c, e;
    std::vector<double> expected;
  } cases[] = {
      {{0, 0.5, 1}, 0, 1, 10, 20, {10, 15, 20}},
      {{0.2, 0.4}, 0, 1, 0, 100, {20, 40}},
      {{0.2, 0.4}, 0, 0, 0, 100, {0, 100}},
      {{5, 5}, 0, 0, 1, 2, {2, 2}},
      {{0, undef, 1}, 0, 1, 10, 20, {10, undef, 20}},
      {{0.3, 0.6}, 0, 0, 0.3, 0.6, {0.3, 0.6}},
  };
  // A single value object is reused for every case. Each SetValue replaces its contents and shape.
  int h = build.Node(VYN_TABLE, "U");
  VYN_expectedUtility* value = Expected(h);
  // Examples: from [0, 1] to [10, 20], 0.5 maps to 15. With a == b, the value's own extremes 0.2
  // and 0.4 map to 0 and 100. With own range [0.3, 0.6] and target [0.3, 0.6], the values stay as
  // they are.
  for (const auto& c : cases) {
    int n = static_cast<int>(c.entries.size());
    ASSERT_EQ(value->SetValue(Matrix({n}, c.entries)), VYN_NO_ERROR);
    ASSERT_EQ(value->NormalizeExpectedUtilities(c.a, c.b, c.c, c.e), VYN_NO_ERROR);
    VYN_Dmatrix* m = nullptr;
    ASSERT_EQ(value->GetValue(&m), VYN_NO_ERROR);
    ExpectData(*m, c.expected);
  }
  ASSERT_EQ(value->SetValue(Matrix({3}, {2, -1, 0.5})), VYN_NO_ERROR);
  EXPECT_EQ(value->GetMaximumUtility(), 2.0);
  EXPECT_EQ(value->GetMinimumUtility(), -1.0);

  // Once emptied, the value reports VYN_UNDEF extremes and refuses to rescale, just as the emptied
  // table does.
  value->CleanUp(1);
  EXPECT_EQ(value->GetSize(), 0);
  EXPECT_EQ(value->GetMaximumUtility(), VYN_UNDEF);
  EXPECT_EQ(value->GetMinimumUtility(), VYN_UNDEF);
  EXPECT_EQ(value->NormalizeExpectedUtilities(0, 1, 10, 20), VYN_OUT_OF_RANGE);
}

TEST_F(TableTest, ExpectedUtilityValueCopiesAndConversions) {
  int h = build.Node(VYN_TABLE, "U");
  ASSERT_EQ(Expected(h)->SetValue(Matrix({2, 1}, {3, 4})), VYN_NO_ERROR);
  // The flag is set before copying so the copy can show that it carries the valid flag along with
  // the 2 x 1 shape.
  Expected(h)->SetValueFlag(VYN_VALUE_VALID);
  // The cast to the base reference selects the constructor that takes any node value.
  VYN_expectedUtility copy(static_cast<VYN_nodeValue&>(*Expected(h)));
  VYN_Dmatrix* m = nullptr;
  ASSERT_EQ(copy.GetValue(&m), VYN_NO_ERROR);
  EXPECT_EQ(Dims(*m), (std::vector<int>{2, 1}));
  ExpectData(*m, {3, 4});
  EXPECT_TRUE(copy.IsValueValid());
  vyntest::ExpectRefused(copy.SetEvidence(0), VYN_WRONG_NODE_TYPE, "Node [U] takes no outcome as evidence");
  EXPECT_EQ(copy.ClearEvidence(), VYN_WRONG_NODE_TYPE);

  // Any other value is replaced by a single expected utility.
  int c = build.Node(VYN_CPT, "C");
  ASSERT_EQ(net.GetNode(c)->Value()->SetEvidence(1), VYN_NO_ERROR);
  // Cloning from C's belief vector, which carries evidence 1, gives one zero and no flags, so
  // neither the evidence nor any flag is carried over.
  ASSERT_EQ(copy.Clone(*net.GetNode(c)->Value()), VYN_NO_ERROR);
  ASSERT_EQ(copy.GetValue(&m), VYN_NO_ERROR);
  ExpectData(*m, {0});
  EXPECT_EQ(copy.GetValueFlags(), 0);

  ASSERT_EQ(net.GetNode(c)->ChangeType(VYN_TABLE), VYN_NO_ERROR);
  ASSERT_NE(Expected(c), nullptr);
  EXPECT_EQ(Expected(c)->GetSize(), 1);
}

}  // namespace
}  // namespace deftable_test
