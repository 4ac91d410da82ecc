// The hybrid definitions: the element matrix following parent edits, element
// access, copies and type changes, the bounds of the continuous kinds and the
// states of the discrete child.
//
//   a (DCHILDHPARENT, 3 states)  b (DCHILDHPARENT, 2)  c (DISTRIBUTION)  t (CPT)
//                \                  |                     /
//                                x (HEQUATION)
//
// Each edit case gives x some of these parents, labels x's elements "e0",
// "e1"... in matrix order, makes one edit and reads the shape and the labels
// back.
#include "equations/defdchildhparent.h"
#include "equations/defdistribution.h"
#include "equations/defhequation.h"
#include "equations/defhybrid.h"
#include "equations/helement.h"
#include "equations/valcontinuous.h"
#include "foundation/doublearray.h"
#include "foundation/errorstrings.h"
#include "foundation/idarray.h"
#include "foundation/intarray.h"
#include "foundation/stringarray.h"
#include "network/network.h"
#include "network/node.h"
#include "vyntest.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace defhybrid_test {
namespace {

using vyntest::operator<<;

// Builds a VYN_intArray from a brace list, in order; the tests use it for coordinates,
// permutations and the outcome order given to ChangeOrderOfStates.
VYN_intArray Ints(const std::vector<int>& values) {
  VYN_intArray out;
  for (int v : values) out.Add(v);
  return out;
}

// Builds a VYN_stringArray from a brace list of outcome identifiers, passing each as a C string to
// Add.
VYN_stringArray Strings(const std::vector<std::string>& values) {
  VYN_stringArray out;
  for (const std::string& v : values) out.Add(v.c_str());
  return out;
}

// Copies the element matrix dimensions into a std::vector so gtest can compare and print them.
// With discrete parents a (3) and b (2) the shape reads {3, 2, 1}, and the trailing 1 is kept.
std::vector<int> Dims(const VYN_defHybrid& def) {
  std::vector<int> out;
  const VYN_intArray& dims = def.GetHmatrix().GetDimensions();
  for (int i = 0; i < dims.NumItems(); ++i) out.push_back(dims[i]);
  return out;
}

// The text of every equation element in matrix order ("?" for another kind).
std::vector<std::string> Texts(const VYN_defHybrid& def) {
  std::vector<std::string> out;
  for (int i = 0; i < def.GetSize(); ++i) {
    // The cast yields null for any element that is not an equation element, so the test sees "?"
    // there instead of failing. An untouched new node reads "0" here.
    const auto* e = dynamic_cast<const VYN_equationElement*>(def.GetHmatrix().GetElement(i));
    out.push_back(e != nullptr ? e->GetEquation() : "?");
  }
  return out;
}

// Reads the outcome identifiers in outcome order through Subscript(i). It works on any node
// definition, so the tests also use it on a network copy.
std::vector<std::string> Names(VYN_nodeDefinition& def) {
  std::vector<std::string> out;
  const VYN_idArray* names = def.GetOutcomesNames();
  for (int i = 0; i < names->NumItems(); ++i) out.emplace_back(names->Subscript(i));
  return out;
}

// The coordinates of a linear index of the element matrix.
VYN_intArray CoordinatesOf(const VYN_defHybrid& def, int index) {
  // Undoes row-major order: the last dimension varies fastest, so the loop peels it off first. For
  // dims {3, 2, 1} and index 5: 5 % 1 = 0 leaves 5, 5 % 2 = 1 leaves 2, 2 % 3 = 2, giving (2, 1,
  // 0).
  const VYN_intArray& dims = def.GetHmatrix().GetDimensions();
  std::vector<int> c(static_cast<std::size_t>(dims.NumItems()));
  for (int d = dims.NumItems() - 1; d >= 0; --d) {
    c[static_cast<std::size_t>(d)] = index % dims[d];
    index /= dims[d];
  }
  return Ints(c);
}

// The handles that SetUp gets from AddNode. The edit lambdas take them by value-like const
// reference, because they cannot reach the fixture.
struct Nodes {
  int a, b, c, t, x;
};

class HybridTest : public vyntest::VynTest {
 protected:
  // Builds the five nodes of the diagram afresh for each test. Only a gets an explicit outcome
  // count (3); b keeps its default two states. An ASSERT failure here skips the test body.
  void SetUp() override {
    VynTest::SetUp();
    n.a = net.AddNode(VYN_DCHILDHPARENT, "a");
    ASSERT_EQ(Def(n.a).SetNumberOfOutcomes(3), VYN_NO_ERROR);
    n.b = net.AddNode(VYN_DCHILDHPARENT, "b");
    n.c = net.AddNode(VYN_DISTRIBUTION, "c");
    n.t = net.AddNode(VYN_CPT, "t");
    n.x = net.AddNode(VYN_HEQUATION, "x");
    ASSERT_GE(n.x, 0);
  }

  // These accessors cast references, so asking for the wrong kind throws std::bad_cast instead of
  // returning null.
  VYN_nodeDefinition& Def(int h) { return *net.GetNode(h)->Definition(); }
  VYN_defHybrid& Hybrid(int h) { return dynamic_cast<VYN_defHybrid&>(Def(h)); }
  VYN_defDchildHparent& Child(int h) { return dynamic_cast<VYN_defDchildHparent&>(Def(h)); }

  // x's elements become equation elements "e0", "e1"... in matrix order.
  void Label() {
    // Each cell gets a new element whose label is its linear index. Ownership goes to the
    // definition through SetHelement. Because an ASSERT in a helper only leaves the helper,
    // callers wrap Label in ASSERT_NO_FATAL_FAILURE.
    VYN_defHybrid& def = Hybrid(n.x);
    for (int i = 0; i < def.GetSize(); ++i) {
      ASSERT_EQ(def.SetHelement(CoordinatesOf(def, i), new VYN_equationElement("e" + std::to_string(i))),
                VYN_NO_ERROR);
    }
  }

  // Returns x's parents in the network's own order, which the edit cases compare position by
  // position.
  std::vector<int> ParentsOf(int h) {
    std::vector<int> out;
    const VYN_intArray& p = net.GetParents(h);
    for (int i = 0; i < p.NumItems(); ++i) out.push_back(p[i]);
    return out;
  }

  VYN_network net;
  // The braces zero the handles until SetUp assigns them.
  Nodes n{};
};

// Parent edits

struct EditCase {
  // Used as the suffix of each instantiated test name.
  const char* name;
  std::vector<char> parents;  // x's parents before the edit, by identifier
  // Null means no edit: the case then checks the untouched new node and skips Label.
  std::function<int(VYN_network&, const Nodes&)> edit;
  // The return code the edit must give. When it is an error, the shape, labels and parents must
  // come out as they were before the edit.
  int code;
  std::vector<int> dims;
  std::vector<std::string> texts;
  std::vector<char> parentsAfter;
};

// A free version of Def, because the edit lambdas receive the network rather than the fixture.
VYN_nodeDefinition& DefOf(VYN_network& net, int h) { return *net.GetNode(h)->Definition(); }

// Labels are written after the listed parents are added, so they follow that matrix. Example,
// SecondDiscreteParentAtPosition1: with a alone the labels are e0..e2. b's two states become a new
// dimension after a, and each element is repeated along it, giving e0 e0 e1 e1 e2 e2. In
// OutcomesReordered the parents are b and a, so the rows are (e0 e1 e2) and (e3 e4 e5). Order {2,
// 0, 1} puts a's third column first in each row: e2 e0 e1 and e5 e3 e4. Continuous parents add no
// dimension.
const EditCase kEdits[] = {
    {"NewNodeHasOneDefaultElement", {}, nullptr, VYN_NO_ERROR, {1}, {"0"}, {}},
    {"DiscreteParentRepeatsTheElements", {}, [](VYN_network& net, const Nodes& n) { return net.AddArc(n.a, n.x); },
     VYN_NO_ERROR, {3, 1}, {"e0", "e0", "e0"}, {'a'}},
    {"SecondDiscreteParentAtPosition1", {'a'},
     [](VYN_network& net, const Nodes& n) { return net.AddArc(n.b, n.x); }, VYN_NO_ERROR, {3, 2, 1},
     {"e0", "e0", "e1", "e1", "e2", "e2"}, {'a', 'b'}},
    {"CptParentIsRefused", {}, [](VYN_network& net, const Nodes& n) { return net.AddArc(n.t, n.x); },
     VYN_WRONG_NODE_TYPE, {1}, {"e0"}, {}},
    {"ContinuousParentChangesNothing", {'a'},
     [](VYN_network& net, const Nodes& n) { return net.AddArc(n.c, n.x); }, VYN_NO_ERROR, {3, 1},
     {"e0", "e1", "e2"}, {'a', 'c'}},
    {"ContinuousParentRemoved", {'c', 'a'},
     [](VYN_network& net, const Nodes& n) { return net.RemoveArc(n.c, n.x); }, VYN_NO_ERROR, {3, 1},
     {"e0", "e1", "e2"}, {'a'}},
    {"RemovalKeepsOutcome0", {'a', 'b'}, [](VYN_network& net, const Nodes& n) { return net.RemoveArc(n.a, n.x); },
     VYN_NO_ERROR, {2, 1}, {"e0", "e1"}, {'b'}},
    {"OutcomeInsertedAt1HoldsCopiesOfElement0", {'a', 'b'},
     [](VYN_network& net, const Nodes& n) { return DefOf(net, n.a).InsertOutcome(1, "mid"); }, VYN_NO_ERROR,
     {4, 2, 1}, {"e0", "e1", "e0", "e0", "e2", "e3", "e4", "e5"}, {'a', 'b'}},
    {"OutcomeAdded", {'a'}, [](VYN_network& net, const Nodes& n) { return DefOf(net, n.a).AddOutcome("last"); },
     VYN_NO_ERROR, {4, 1}, {"e0", "e1", "e2", "e0"}, {'a'}},
    {"OutcomeRemoved", {'a', 'b'}, [](VYN_network& net, const Nodes& n) { return DefOf(net, n.a).RemoveOutcome(1); },
     VYN_NO_ERROR, {2, 2, 1}, {"e0", "e1", "e4", "e5"}, {'a', 'b'}},
    {"OutcomesReordered", {'b', 'a'},
     [](VYN_network& net, const Nodes& n) { return DefOf(net, n.a).ChangeOrderOfOutcomes(Ints({2, 0, 1})); },
     VYN_NO_ERROR, {2, 3, 1}, {"e2", "e0", "e1", "e5", "e3", "e4"}, {'b', 'a'}},
    {"DiscreteParentsReordered", {'a', 'b'},
     [](VYN_network& net, const Nodes& n) { return net.ChangeOrderOfParents(n.x, Ints({1, 0})); }, VYN_NO_ERROR,
     {2, 3, 1}, {"e0", "e2", "e4", "e1", "e3", "e5"}, {'b', 'a'}},
    {"MixedParentsReorderIsRefused", {'a', 'c'},
     [](VYN_network& net, const Nodes& n) { return net.ChangeOrderOfParents(n.x, Ints({1, 0})); },
     VYN_OUT_OF_RANGE, {3, 1}, {"e0", "e1", "e2"}, {'a', 'c'}},
};

// Combines the fixture with gtest's parameter interface, so each kEdits entry runs on freshly
// built nodes.
class HybridEditTest : public HybridTest, public ::testing::WithParamInterface<EditCase> {};

TEST_P(HybridEditTest, MatrixFollowsTheParents) {
  const EditCase& c = GetParam();
  // Parents are found by their one-letter identifiers and added in the listed order, which fixes
  // their matrix positions.
  for (char p : c.parents) ASSERT_EQ(net.AddArc(net.FindNode(std::string(1, p).c_str()), n.x), VYN_NO_ERROR);
  if (c.edit != nullptr) {
    ASSERT_NO_FATAL_FAILURE(Label());
    // ExpectMessages is called only for cases that expect a refusal, so it comes before the edit
    // runs.
    if (c.code != VYN_NO_ERROR) ExpectMessages();
    EXPECT_EQ(c.edit(net, n), c.code);
  }
  EXPECT_EQ(Dims(Hybrid(n.x)), c.dims);
  EXPECT_EQ(Texts(Hybrid(n.x)), c.texts);
  std::vector<int> expected;
  // Expected handles are resolved the same way as the parents were, so the comparison also checks
  // parent order.
  for (char p : c.parentsAfter) expected.push_back(net.FindNode(std::string(1, p).c_str()));
  EXPECT_EQ(ParentsOf(n.x), expected);
}

// The name generator turns each case name into the test's suffix, for example
// Edits/HybridEditTest.MatrixFollowsTheParents/CptParentIsRefused.
INSTANTIATE_TEST_SUITE_P(Edits, HybridEditTest, ::testing::ValuesIn(kEdits),
                         [](const ::testing::TestParamInfo<EditCase>& p) { return std::string(p.param.name); });

// A new parent's dimension repeats every element: the last copy is the
// element itself, the others are clones.
TEST_F(HybridTest, RepeatedElementsAreClonesButTheLast) {
  VYN_Helement* original = nullptr;
  ASSERT_EQ(Hybrid(n.x).GetHelement(0, original), VYN_NO_ERROR);
  ASSERT_EQ(net.AddArc(n.a, n.x), VYN_NO_ERROR);
  // Zeroed so that a failed lookup would show up as null rather than as an uninitialised pointer.
  VYN_Helement* cells[3] = {};
  for (int i = 0; i < 3; ++i) ASSERT_EQ(Hybrid(n.x).GetHelement(i, cells[i]), VYN_NO_ERROR);
  // Cell 2 keeps the very object read before the arc; cells 0 and 1 are two distinct new objects.
  EXPECT_EQ(cells[2], original);
  EXPECT_NE(cells[0], original);
  EXPECT_NE(cells[1], original);
  EXPECT_NE(cells[0], cells[1]);
}

// Element access

TEST_F(HybridTest, ElementAccessChecksItsCoordinates) {
  // a (3) and b (2) give the shape 3 x 2 x 1, so the linear index of (i, j, 0) is 2*i + j. For
  // example, (1, 0, 0) is 2 and (2, 1, 0) is 5.
  ASSERT_EQ(net.AddArc(n.a, n.x), VYN_NO_ERROR);
  ASSERT_EQ(net.AddArc(n.b, n.x), VYN_NO_ERROR);
  ASSERT_NO_FATAL_FAILURE(Label());
  VYN_defHybrid& def = Hybrid(n.x);
  EXPECT_EQ(def.GetSize(), 6);
  // The refused cases are past a dimension (3 or 2), a nonzero trailing coordinate, a negative
  // coordinate, and lists of two and four coordinates.
  const struct {
    std::vector<int> coords;
    int index;  // -2 for refused coordinates
  } cases[] = {{{0, 0, 0}, 0}, {{2, 1, 0}, 5}, {{1, 0, 0}, 2},  {{3, 0, 0}, -2}, {{0, 2, 0}, -2},
               {{0, 0, 1}, -2}, {{-1, 0, 0}, -2}, {{0, 0}, -2},  {{0, 0, 0, 0}, -2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.coords));
    // A real element whose address marks "untouched": refused lookups must leave e and f still
    // equal to it.
    VYN_equationElement other("other");
    VYN_Helement* sentinel = &other;
    VYN_Helement* e = sentinel;
    const int expected = c.index < 0 ? VYN_OUT_OF_RANGE : VYN_NO_ERROR;
    EXPECT_EQ(def.GetHelement(Ints(c.coords), e), expected);
    std::vector<int> values = c.coords;
    // The pointers point into values, which lives until the end of the iteration and so outlasts
    // both calls.
    std::vector<const int*> pointers;
    for (const int& v : values) pointers.push_back(&v);
    VYN_Helement* f = sentinel;
    // The pointer form cannot see how many pointers it was given: only
    // lists of the right length are passed to it.
    if (values.size() == 3) {
      EXPECT_EQ(def.GetHelement(pointers.data(), f), expected);
    }
    if (c.index < 0) {
      EXPECT_EQ(e, sentinel);
      continue;
    }
    EXPECT_EQ(dynamic_cast<VYN_equationElement*>(e)->GetEquation(), "e" + std::to_string(c.index));
    EXPECT_EQ(f, e);
    // The linear form must return the same object as the coordinate forms for the same cell.
    VYN_Helement* g = nullptr;
    ASSERT_EQ(def.GetHelement(c.index, g), VYN_NO_ERROR);
    EXPECT_EQ(g, e);
  }
  VYN_Helement* e = nullptr;
  EXPECT_EQ(def.GetHelement(6, e), VYN_OUT_OF_RANGE);
  // The test expects a negative linear index to come back as the return code itself, here -5.
  EXPECT_EQ(def.GetHelement(-5, e), -5);
  EXPECT_EQ(def.GetHelement(static_cast<const int* const*>(nullptr), e), VYN_OUT_OF_RANGE);
  // None of the three refused calls wrote to e.
  EXPECT_EQ(e, nullptr);

  // SetHelement takes the element itself; refused coordinates or a null
  // element leave it with the caller and the cell as it was.
  auto* mine = new VYN_equationElement("mine");
  // (1, 1, 0) is linear index 2*1 + 1 = 3, which is why index 3 is read back.
  ASSERT_EQ(def.SetHelement(Ints({1, 1, 0}), mine), VYN_NO_ERROR);
  ASSERT_EQ(def.GetHelement(3, e), VYN_NO_ERROR);
  EXPECT_EQ(e, mine);
  // Kept in a unique_ptr because refused SetHelement calls leave ownership with the caller, so the
  // element is freed at the end of the test.
  auto kept = std::make_unique<VYN_equationElement>("kept");
  vyntest::ExpectRefused(def.SetHelement(Ints({1, 2, 0}), kept.get()), VYN_OUT_OF_RANGE,
                         "Node [x] has no element at the coordinates (1, 2, 0): its element matrix is 3 x 2 x 1");
  vyntest::ExpectRefused(def.SetHelement(Ints({1, 1}), kept.get()), VYN_OUT_OF_RANGE,
                         "Node [x] has no element at the coordinates (1, 1): its element matrix is 3 x 2 x 1");
  vyntest::ExpectRefused(def.SetHelement(Ints({1, 1, 0}), nullptr), VYN_OUT_OF_RANGE,
                         "Node [x] cannot take a null element");
  ASSERT_EQ(def.GetHelement(3, e), VYN_NO_ERROR);
  EXPECT_EQ(e, mine);

  // Values reach every element.
  for (int i = 0; i < def.GetSize(); ++i) {
    // Cell i gets "2*c + i". After SetValue sets c = 1.5, each cell evaluates to 2*1.5 + i = 3 +
    // i, showing that one SetValue reaches every element.
    ASSERT_EQ(def.SetHelement(CoordinatesOf(def, i), new VYN_equationElement("2*c + " + std::to_string(i))),
              VYN_NO_ERROR);
  }
  ASSERT_EQ(def.SetValue("c", 1.5), VYN_NO_ERROR);
  for (int i = 0; i < def.GetSize(); ++i) {
    ASSERT_EQ(def.GetHelement(i, e), VYN_NO_ERROR);
    double v = 0;
    ASSERT_EQ(e->Evaluate(v), VYN_NO_ERROR);
    EXPECT_EQ(v, 3 + i);
  }
  // b is x's second discrete parent, so its position is 1. c is not among x's discrete parents, so
  // it gets OUT_OF_RANGE.
  EXPECT_EQ(def.GetPosOfDiscParent(n.b), 1);
  EXPECT_EQ(def.GetPosOfDiscParent(n.c), VYN_OUT_OF_RANGE);
}

// Copies and types

TEST_F(HybridTest, CopiesAreDeepAndKeepTheBounds) {
  ASSERT_EQ(net.AddArc(n.a, n.x), VYN_NO_ERROR);
  ASSERT_NO_FATAL_FAILURE(Label());
  ASSERT_EQ(Hybrid(n.x).SetLowerBound(-5), VYN_NO_ERROR);
  ASSERT_EQ(Hybrid(n.x).SetUpperBound(7), VYN_NO_ERROR);
  // c has no parents, so its single cell is (0).
  ASSERT_EQ(Hybrid(n.c).SetHelement(Ints({0}), new VYN_distributionElement("Normal(0, 1)")), VYN_NO_ERROR);

  // The copy is built from the whole network and keeps the same handles, so n.x and n.a address
  // the matching nodes in it.
  VYN_network copy(net);
  VYN_defHybrid& x2 = dynamic_cast<VYN_defHybrid&>(*copy.GetNode(n.x)->Definition());
  EXPECT_EQ(Dims(x2), (std::vector<int>{3, 1}));
  EXPECT_EQ(Texts(x2), (std::vector<std::string>{"e0", "e1", "e2"}));
  double bound = 0;
  ASSERT_EQ(x2.GetLowerBound(bound), VYN_NO_ERROR);
  EXPECT_EQ(bound, -5);
  ASSERT_EQ(x2.GetUpperBound(bound), VYN_NO_ERROR);
  EXPECT_EQ(bound, 7);
  VYN_Helement* mine = nullptr;
  VYN_Helement* theirs = nullptr;
  ASSERT_EQ(Hybrid(n.x).GetHelement(0, mine), VYN_NO_ERROR);
  ASSERT_EQ(x2.GetHelement(0, theirs), VYN_NO_ERROR);
  // Different addresses for the same cell show that the copy owns its own elements.
  EXPECT_NE(mine, theirs);
  EXPECT_EQ(copy.GetNode(n.x)->Value()->GetType(), VYN_VALCONTINUOUS);
  EXPECT_EQ(copy.GetNode(n.a)->Value()->GetType(), VYN_BELIEFVECTOR);
  // a's outcomes received generated names when SetNumberOfOutcomes(3) ran in SetUp.
  EXPECT_EQ(Names(*copy.GetNode(n.a)->Definition()), (std::vector<std::string>{"State0", "State1", "State2"}));
  VYN_Helement* distribution = nullptr;
  ASSERT_EQ(dynamic_cast<VYN_defHybrid&>(*copy.GetNode(n.c)->Definition()).GetHelement(0, distribution),
            VYN_NO_ERROR);
  EXPECT_NE(dynamic_cast<VYN_distributionElement*>(distribution), nullptr);

  // A new continuous definition has the range [-1, 1]; the two continuous
  // kinds take nothing from each other; a discrete child has no bounds.
  ASSERT_EQ(Hybrid(n.c).GetLowerBound(bound), VYN_NO_ERROR);
  EXPECT_EQ(bound, -1);
  ASSERT_EQ(Hybrid(n.c).GetUpperBound(bound), VYN_NO_ERROR);
  EXPECT_EQ(bound, 1);
  // All three Clone calls are refused, and x's labels after them show that nothing was
  // half-copied.
  EXPECT_EQ(Hybrid(n.c).Clone(Def(n.x)), VYN_OUT_OF_RANGE);
  EXPECT_EQ(Hybrid(n.x).Clone(Def(n.c)), VYN_OUT_OF_RANGE);
  EXPECT_EQ(Hybrid(n.x).Clone(Def(n.t)), VYN_OUT_OF_RANGE);
  EXPECT_EQ(Texts(Hybrid(n.x)), (std::vector<std::string>{"e0", "e1", "e2"}));
  vyntest::ExpectRefused(Hybrid(n.a).SetLowerBound(0), VYN_WRONG_NODE_TYPE,
                         "Node [a] is of kind DCHILDHPARENT, which has no value range");
  EXPECT_EQ(Hybrid(n.a).GetUpperBound(bound), VYN_WRONG_NODE_TYPE);
  // With no states to count, the call returns the error code where a count would be.
  EXPECT_EQ(Hybrid(n.x).GetNumberOfStates(), VYN_WRONG_NODE_TYPE);
  vyntest::ExpectRefused(Hybrid(n.x).AddState("s"), VYN_WRONG_NODE_TYPE,
                         "Node [x] is of kind HEQUATION, which has no states to edit");
  EXPECT_EQ(Def(n.x).GetNumberOfOutcomes(), VYN_WRONG_NODE_TYPE);

  // Between two distributions the bounds and elements go over.
  const int d = net.AddNode(VYN_DISTRIBUTION, "d");
  ASSERT_EQ(Hybrid(n.c).SetUpperBound(9), VYN_NO_ERROR);
  ASSERT_EQ(Hybrid(d).Clone(Def(n.c)), VYN_NO_ERROR);
  ASSERT_EQ(Hybrid(d).GetUpperBound(bound), VYN_NO_ERROR);
  EXPECT_EQ(bound, 9);
}

// A type change into a hybrid kind takes nothing over, but the new
// definition has the shape of the node's parents; parents it cannot take are
// logged.
TEST_F(HybridTest, TypeChangesBuildTheShapeOfTheParents) {
  // Called before the type changes, because the CPT parent refusal below is logged.
  ExpectMessages();
  ASSERT_EQ(net.AddArc(n.a, n.x), VYN_NO_ERROR);
  ASSERT_EQ(net.AddArc(n.c, n.x), VYN_NO_ERROR);
  ASSERT_EQ(net.AddArc(n.b, n.x), VYN_NO_ERROR);
  ASSERT_NO_FATAL_FAILURE(Label());
  // a and b give 3 x 2 x 1 again, and c adds no dimension. The labels are not carried over: all
  // six cells hold the default element "0".
  ASSERT_EQ(net.GetNode(n.x)->ChangeType(VYN_DISTRIBUTION), VYN_NO_ERROR);
  EXPECT_EQ(Def(n.x).GetType(), VYN_DISTRIBUTION);
  EXPECT_EQ(Dims(Hybrid(n.x)), (std::vector<int>{3, 2, 1}));
  EXPECT_EQ(Texts(Hybrid(n.x)), std::vector<std::string>(6, "0"));
  EXPECT_EQ(net.GetNode(n.x)->Value()->GetType(), VYN_VALCONTINUOUS);
  // The change to DISTRIBUTION logged nothing, because all of x's parents could be taken.
  EXPECT_EQ(ErrorH.GetErrorMessage(0), nullptr);

  // A CPT with a CPT parent: the parent is refused, and the dimensions of
  // the parents that come after it still precede the trailing one.
  const int y = net.AddNode(VYN_CPT, "y");
  ASSERT_EQ(net.AddArc(n.t, y), VYN_NO_ERROR);
  // t is a CPT, which a hybrid kind refuses as a parent. The change still succeeds, with only the
  // trailing dimension.
  ASSERT_EQ(net.GetNode(y)->ChangeType(VYN_HEQUATION), VYN_NO_ERROR);
  EXPECT_EQ(ErrorH.GetError(0), VYN_OUT_OF_RANGE);
  EXPECT_STREQ(ErrorH.GetErrorMessage(0), "Parent could not be added");
  EXPECT_EQ(Dims(Hybrid(y)), (std::vector<int>{1}));
  // Clears the logged refusal so it does not carry into the rest of the test.
  ErrorH.Flush();

  // Names of the hybrid kinds.
  EXPECT_EQ(VYN_node::NodeTypeFromName("HEQUATION"), VYN_HEQUATION);
  // The kind can also be named by string. The node's value becomes a belief vector, as for a.
  ASSERT_EQ(net.GetNode(y)->ChangeType("DCHILDHPARENT"), VYN_NO_ERROR);
  EXPECT_STREQ(Def(y).GetTypeName(), "DCHILDHPARENT");
  EXPECT_EQ(net.GetNode(y)->Value()->GetType(), VYN_BELIEFVECTOR);
  EXPECT_STREQ(Def(n.c).GetTypeName(), "DISTRIBUTION");
  // x was changed to DISTRIBUTION earlier in this test and reports that name.
  EXPECT_STREQ(Def(n.x).GetTypeName(), "DISTRIBUTION");
}

// Discrete child

TEST_F(HybridTest, DiscreteChildStates) {
  VYN_defDchildHparent& b = Child(n.b);
  // b's two default names are lowercase; names generated later in this test are "State" plus a
  // position.
  EXPECT_EQ(Names(b), (std::vector<std::string>{"state0", "state1"}));
  EXPECT_EQ(b.GetNumberOfOutcomes(), 2);
  EXPECT_TRUE(b.IsReady());
  vyntest::ExpectRefused(b.RemoveState(0), VYN_OUT_OF_RANGE, "Node [b] cannot lose an outcome: it keeps at least 2");
  // The duplicate name is replaced by a generated one for the new third outcome.
  ASSERT_EQ(b.AddState("state0"), VYN_NO_ERROR);  // taken: a generated name
  EXPECT_EQ(Names(b), (std::vector<std::string>{"state0", "state1", "State2"}));
  // Four outcomes now: first, state0, state1, State2.
  ASSERT_EQ(b.InsertOutcome(0, "first"), VYN_NO_ERROR);
  vyntest::ExpectRefused(b.InsertState(9, "late"), VYN_OUT_OF_RANGE,
                         "Node [b] has no outcome at position 9: it has 4 outcomes");
  // Renaming is refused here because another outcome already holds the identifier.
  vyntest::ExpectRefused(b.RenameState(1, "first"), VYN_OUT_OF_RANGE,
                         "Node [b] cannot take the outcome identifier [first]: outcome 0 has it");
  // Outcome 1 was state0. The reversal below then turns first, zero, state1, State2 into State2,
  // state1, zero, first.
  ASSERT_EQ(b.RenameOutcome(1, "zero"), VYN_NO_ERROR);
  ASSERT_EQ(b.ChangeOrderOfStates(Ints({3, 2, 1, 0})), VYN_NO_ERROR);
  EXPECT_EQ(Names(b), (std::vector<std::string>{"State2", "state1", "zero", "first"}));
  vyntest::ExpectRefused(b.ChangeOrderOfStates(Ints({0, 1, 2})), VYN_OUT_OF_RANGE,
                         "Node [b] cannot take that order of its outcomes: it is not a permutation of the 4 positions");
  // Removes "zero", at position 2.
  ASSERT_EQ(b.RemoveOutcome(2), VYN_NO_ERROR);
  EXPECT_EQ(Names(b), (std::vector<std::string>{"State2", "state1", "first"}));
  vyntest::ExpectRefused(b.RenameStates(Strings({"p", "q"})), VYN_OUT_OF_RANGE,
                         "Node [b] takes 3 outcome identifiers, one per outcome: 2 given");
  // Four names for three outcomes are accepted, and only three survive. "1st" is replaced by some
  // valid identifier, and the second "p" is replaced by some other name.
  ASSERT_EQ(b.RenameStates(Strings({"1st", "p", "p", "extra"})), VYN_NO_ERROR);
  const std::vector<std::string> renamed = Names(b);
  ASSERT_EQ(renamed.size(), 3u);
  EXPECT_EQ(renamed[1], "p");
  EXPECT_TRUE(VYN_idArray::IsValidIdentifier(renamed[0].c_str()));
  EXPECT_NE(renamed[2], "p");
  char name[16];
  // With three outcomes the test expects the next generated name, State3, which fits the 16-byte
  // buffer.
  ASSERT_EQ(b.CreateUniqueStateName(name, sizeof name), VYN_NO_ERROR);
  EXPECT_STREQ(name, "State3");

  // Setting a count discards every old name and generates State0 onwards.
  ASSERT_EQ(b.SetNumberOfStates(3), VYN_NO_ERROR);
  EXPECT_EQ(Names(b), (std::vector<std::string>{"State0", "State1", "State2"}));
  vyntest::ExpectRefused(b.SetNumberOfStates(0), VYN_OUT_OF_RANGE, "Node [b] needs at least 1 outcome: 0 given");
  // The list form also accepts a duplicate ("lo") and an invalid identifier ("9hi") and repairs
  // them; the test only checks the first is kept and the duplicate changed.
  ASSERT_EQ(b.SetNumberOfOutcomes(Strings({"lo", "lo", "9hi"})), VYN_NO_ERROR);
  const std::vector<std::string> repaired = Names(b);
  ASSERT_EQ(repaired.size(), 3u);
  EXPECT_EQ(repaired[0], "lo");
  EXPECT_NE(repaired[1], "lo");
  EXPECT_EQ(b.GetNumberOfStates(), 3);

  // With children the states cannot be replaced: their matrices index them.
  ASSERT_EQ(net.AddArc(n.b, n.x), VYN_NO_ERROR);
  vyntest::ExpectRefused(b.SetNumberOfStates(4), VYN_NODE_HAS_CHILDREN,
                         "Node [b] cannot take a new outcome list: it has children");
  EXPECT_EQ(b.GetNumberOfStates(), 3);
  // The refusal leaves x's shape 3 x 1, matching b's unchanged three outcomes.
  EXPECT_EQ(Dims(Hybrid(n.x)), (std::vector<int>{3, 1}));
}

// State edits reach every element: vector and softmax elements follow them,
// an element of another kind becomes a uniform vector element.
// SetNumberOfStates keeps the shape of the parents.
TEST_F(HybridTest, DiscreteChildElementsFollowItsStates) {
  const int y = net.AddNode(VYN_DCHILDHPARENT, "y");
  // y gets a discrete parent (a, 3 states) and a continuous one (c), so the shape is 3 x 1.
  ASSERT_EQ(net.AddArc(n.a, y), VYN_NO_ERROR);
  ASSERT_EQ(net.AddArc(n.c, y), VYN_NO_ERROR);
  VYN_defDchildHparent& def = Child(y);
  EXPECT_EQ(Dims(def), (std::vector<int>{3, 1}));
  VYN_doubleArray points;
  points.Add(0.0);
  ASSERT_EQ(def.SetHelement(Ints({0, 0}), new VYN_vectorElement("c", 2, points)), VYN_NO_ERROR);
  // Cells 0 and 1 get one vector element and one softmax element, each built for the child's two
  // states.
  ASSERT_EQ(def.SetHelement(Ints({1, 0}), new VYN_softmaxElement(std::vector<std::string>{"2"})), VYN_NO_ERROR);
  // Cell 2 keeps the default equation element.

  ASSERT_EQ(def.AddState("more"), VYN_NO_ERROR);
  // Reads a cell by linear index. An EXPECT rather than an ASSERT is used because the lambda
  // returns a value.
  auto element = [&def](int i) {
    VYN_Helement* e = nullptr;
    EXPECT_EQ(def.GetHelement(i, e), VYN_NO_ERROR);
    return e;
  };
  auto* vector = dynamic_cast<VYN_vectorElement*>(element(0));
  auto* softmax = dynamic_cast<VYN_softmaxElement*>(element(1));
  auto* uniform = dynamic_cast<VYN_vectorElement*>(element(2));
  ASSERT_NE(vector, nullptr);
  ASSERT_NE(softmax, nullptr);
  ASSERT_NE(uniform, nullptr);
  EXPECT_EQ(vector->GetNumStates(), 3);
  EXPECT_EQ(softmax->GetNumStates(), 3);
  EXPECT_EQ(uniform->GetNumStates(), 3);
  for (int s = 0; s < 3; ++s) EXPECT_NEAR(uniform->GetCurrentProbability(s), 1.0 / 3, 1e-12);
  EXPECT_EQ(vector->GetCurrentProbability(2), 0.0);  // the new state's column is 0

  // y has no children, so the count can be set. The parents' 3 x 1 shape stays, and cell 0 keeps
  // the same vector object, now with 4 states.
  ASSERT_EQ(def.SetNumberOfStates(4), VYN_NO_ERROR);
  EXPECT_EQ(Names(def), (std::vector<std::string>{"State0", "State1", "State2", "State3"}));
  EXPECT_EQ(Dims(def), (std::vector<int>{3, 1}));
  EXPECT_EQ(dynamic_cast<VYN_vectorElement*>(element(0)), vector);
  EXPECT_EQ(vector->GetNumStates(), 4);
  EXPECT_EQ(softmax->GetNumStates(), 4);
  // Removing state 0 shrinks the elements too: the vector element goes back to 3 states.
  ASSERT_EQ(def.RemoveState(0), VYN_NO_ERROR);
  EXPECT_EQ(vector->GetNumStates(), 3);
  EXPECT_EQ(def.GetNumberOfOutcomes(), 3);
}

}  // namespace
}  // namespace defhybrid_test
