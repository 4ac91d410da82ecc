// Reading the Netica format: a fixture with every field the reader keeps
// (and the blocks of the Netica program it skips), then a table of inputs
// (broken fixtures of tests/data/netica/bad and small inline texts) with the
// result, the first message and the network after the read.
//
// every_field.dne (an influence diagram):
//
//   Rain ------> Forecast ------> Go (decision)
//    | \            |              |
//    |  '--------> Alarm (truth)   |
//    '-----------------------> Fun (utility)
#include <string>
#include <vector>

#include "definitions/deftruthtable.h"
#include "equations/defequation.h"
#include "foundation/doublearray.h"
#include "foundation/errorstrings.h"
#include "foundation/generalclases.h"
#include "foundation/stringarray.h"
#include "netcompare.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodedef.h"
#include "network/submodel.h"
#include "readcase.h"
#include "vyntest.h"

namespace netica_read_test {
namespace {

using vyntest::ExpectNear;
using vyntest::LogText;
using vyntest::OutcomeNamesOf;
using vyntest::ParentIdsOf;
using vyntest::ReadCase;
using vyntest::TableOf;
using vyntest::TypeOf;
using Names = std::vector<std::string>;
using Numbers = std::vector<double>;

// Returns the handle that FindNode gives for the id, which TableOf, ParentIdsOf and OutcomeNamesOf
// take; for an id that names no node FindNode answers VYN_OUT_OF_RANGE, which one of the cases
// below checks for.
int H(VYN_network& net, const char* id) { return net.FindNode(id); }
// Callers dereference the returned pointer directly, so they must only name nodes that the read is
// expected to create.
VYN_node* Node(VYN_network& net, const char* id) { return vyntest::NodeById(net, id); }

// Casts the node's definition to a truth table and collects its resulting states, one state name
// for each combination of parent states; the node must exist and hold a truth-table definition,
// since neither pointer is checked before use.
Names ResultingStatesOf(VYN_network& net, const char* id) {
  VYN_stringArray states;
  EXPECT_EQ(dynamic_cast<VYN_truthTable*>(Node(net, id)->Definition())->GetResultingStates(states), VYN_NO_ERROR);
  Names out;
  for (int i = 0; i < states.NumItems(); ++i) out.emplace_back(states.Subscript(i));
  return out;
}

// Each test gets a fresh, empty network in this fixture, so no read leaks nodes or headers into
// another test.
class NeticaReadTest : public vyntest::VynTest {
 protected:
  VYN_network net;
};

// The format is chosen from the extension here, so this test also checks that ".dne" picks the
// Netica reader.
TEST_F(NeticaReadTest, EveryFieldReadsIntoTheExpectedModel) {
  ASSERT_EQ(net.ReadFile(vyntest::TestData("netica/every_field.dne").c_str(), VYN_FORMAT_BY_EXTENSION, nullptr),
            VYN_NO_ERROR)
      << LogText();
  // The network: the identifier of bnet (not the visual block's name),
  // title, comment (continued lines joined), author, change time; the
  // window and colours of the visual block.
  EXPECT_STREQ(net.Header().GetId(), "Picnic");
  // The expected title holds literal quote characters, so escaped quotes inside a Netica string
  // are kept after the read.
  EXPECT_STREQ(net.Header().GetName(), "Picnic \"plan\"");
  EXPECT_STREQ(net.Header().GetComment(), "Whether to go,\n and what it is worth.");
  EXPECT_STREQ(net.Creation().GetCreator(), "A. Writer");
  // The change time is kept as the digits that were read, not turned into a date.
  EXPECT_STREQ(net.Creation().GetModified(), "3224839971");
  // The window and colours of the visual block are stored on the main submodel, not on the network
  // header.
  const VYN_submodel* main = net.Submodels().GetSubmodel(VYN_MAIN_SUBMODEL);
  EXPECT_EQ(main->window.center_X, 26);
  EXPECT_EQ(main->window.center_Y, 30);
  EXPECT_EQ(main->window.width, 1228);
  EXPECT_EQ(main->window.height, 955);
  // The background colour is compared as the whole integer that was stored.
  EXPECT_EQ(main->backgroundColor, 0x00FFEEDD);
  EXPECT_EQ(main->screenInfo.borderColor, 7);

  // These are the five nodes of the diagram above; the reader keeps none of the skipped program
  // blocks as nodes.
  ASSERT_EQ(net.GetNumberOfNodes(), 5);
  // Each row gives id, node type, name, x, y, outcomes and parents in order; Go's name "Go out"
  // differs from its id, and the utility node Fun has no outcomes.
  const vyntest::NodeExpectation nodes[] = {
      {"Rain", VYN_CPT, "Rain", 100, 50, {"yes", "no"}, {}},
      {"Forecast", VYN_CPT, "Forecast", 100, 150, {"sunny", "cloudy", "rainy"}, {"Rain"}},
      {"Alarm", VYN_TRUTHTABLE, "Alarm", 250, 150, {"off", "on"}, {"Rain", "Forecast"}},
      {"Go", VYN_LIST, "Go out", 250, 50, {"go", "stay"}, {"Forecast"}},
      {"Fun", VYN_TABLE, "Fun", 400, 100, {}, {"Go", "Rain"}},
  };
  // ExpectNode checks every field of a row against the read node.
  for (const vyntest::NodeExpectation& e : nodes) vyntest::ExpectNode(net, e);
  EXPECT_EQ(Node(net, "Rain")->Info()->screenInfo.position.width, 80);
  EXPECT_EQ(Node(net, "Rain")->Info()->screenInfo.position.height, 40);
  EXPECT_STREQ(Node(net, "Forecast")->Info()->header.GetComment(), "A line\nand another");

  // Tables are flat, with the child's states varying fastest: Forecast gives 0.1, 0.2, 0.7 under
  // Rain=yes and 0.6, 0.3, 0.1 under Rain=no, and each group of three sums to 1.
  EXPECT_EQ(TableOf(net, H(net, "Rain")), (Numbers{0.3, 0.7}));
  EXPECT_EQ(TableOf(net, H(net, "Forecast")), (Numbers{0.1, 0.2, 0.7, 0.6, 0.3, 0.1}));
  // Alarm has 2 × 3 = 6 parent combinations (Rain first, Forecast fastest), so it has six
  // resulting states.
  EXPECT_EQ(ResultingStatesOf(net, "Alarm"), (Names{"off", "on", "on", "off", "off", "on"}));
  // Fun holds one utility per combination of Go (2 states) and Rain (2 states), which makes four
  // values.
  EXPECT_EQ(TableOf(net, H(net, "Fun")), (Numbers{-10, 20, 0, 1.5}));

  VYN_node* rain = Node(net, "Rain");
  // Exactly two user properties are kept, and their values keep quote characters and backslashes.
  ASSERT_EQ(rain->Info()->userProperties.GetNumberOfProperties(), 2);
  EXPECT_STREQ(rain->GetUserProperty("source"), "weather \"service\"");
  EXPECT_STREQ(rain->GetUserProperty("path"), "C:\\data\\rain");
}

// Returns null either when no node has the id or when its definition is not an equation, so
// callers can assert on null before using it.
VYN_equation* EquationOf(VYN_network& net, const char* id) {
  VYN_node* node = Node(net, id);
  return node != nullptr ? dynamic_cast<VYN_equation*>(node->Definition()) : nullptr;
}

// Yields the equation as the engine writes it, or an empty string when there is no equation, so a
// missing node shows up as a failed comparison rather than a crash.
std::string EquationTextOf(VYN_network& net, const char* id) {
  VYN_equation* equation = EquationOf(net, id);
  std::string text;
  if (equation != nullptr) equation->GetEquation().Write(text);
  return text;
}

// Netica's functions become the engine's with their arguments reordered:
// a distribution loses its first argument (the node itself), clip's bounds
// come first, plus is a sum; a name that is not Netica's is the engine's
// own, whatever its case. States and levels give intervals and the range.
TEST_F(NeticaReadTest, EquationNodesTakeTranslatedEquations) {
  // The format is given explicitly here, so this read does not depend on the extension.
  ASSERT_EQ(net.ReadFile(vyntest::TestData("netica/equations.dne").c_str(), VYN_FORMAT_NETICA, nullptr),
            VYN_NO_ERROR)
      << LogText();
  // Each row gives the engine's equation text and the parent ids in the order the read stores
  // them.
  const struct {
    const char* id;
    const char* equation;
    Names parents;
  } nodes[] = {
      {"A", "A=Uniform(0,10)", {}},
      {"B", "B=2", {}},
      {"Z", "Z=Normal(A,1)", {"A"}},
      {"X", "X=Normal(A,B)", {"A", "B"}},
      {"Clipped", "Clipped=Trim(1,Z,0)", {"Z"}},
      {"Total", "Total=Sum(A,B,Z)+Combin(B,1)", {"A", "B", "Z"}},
      {"Shape", "Shape=Triangular(0,A,20)*Bernoulli(0.5)", {"A"}},
      {"Engine", "Engine=Normal(A,1)", {"A"}},
  };
  // The checks run for every row, and SCOPED_TRACE names the node in any failure message.
  for (const auto& e : nodes) {
    SCOPED_TRACE(e.id);
    EXPECT_EQ(TypeOf(net, e.id), VYN_EQUATION);
    EXPECT_EQ(EquationTextOf(net, e.id), e.equation);
    EXPECT_EQ(ParentIdsOf(net, H(net, e.id)), e.parents);
  }
  // Three states over the new node's range [-1, 1], then levels (0, 1, 2,
  // 4): the range [0, 4] and the upper bounds 1, 2, 4.
  const struct {
    // Each row gives the expected lower and upper bounds of the range and the upper bound of each
    // discretization interval.
    const char* id;
    double lower, upper;
    std::vector<double> bounds;
  } ranges[] = {{"Levels", -1, 1, {-1.0 / 3, 1.0 / 3, 1}}, {"Ranged", 0, 4, {1, 2, 4}}};
  for (const auto& r : ranges) {
    SCOPED_TRACE(r.id);
    const VYN_equation* equation = EquationOf(net, r.id);
    ASSERT_NE(equation, nullptr);
    EXPECT_EQ(equation->GetLowerBound(), r.lower);
    EXPECT_EQ(equation->GetUpperBound(), r.upper);
    std::vector<double> bounds;
    Names names;
    // Each interval pairs a state name with its upper bound; the lower end of the first interval
    // is the range's lower bound.
    for (const auto& interval : equation->GetDiscIntervals()) {
      names.push_back(interval.first);
      bounds.push_back(interval.second);
    }
    EXPECT_EQ(names, (Names{"lo", "mid", "hi"}));
    // The bounds are compared with a tolerance because values such as -1/3 come from
    // floating-point division and need not match bit for bit.
    ExpectNear(bounds, r.bounds, 1e-12);
  }
}

// This fixture runs one ReadCase per instance on the same empty network that NeticaReadTest
// provides.
class NeticaReadCaseTest : public NeticaReadTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(NeticaReadCaseTest, ReportsAndRecovers) {
  // The cases are expected to log errors, so ExpectMessages is called before the read.
  ExpectMessages();
  // Reads the case's input as Netica and checks the result, the first message and the case's own
  // check; the folder and extension tell RunReadCase where the case's input lives and what it is
  // called.
  vyntest::RunReadCase(GetParam(), net, VYN_FORMAT_NETICA, "netica", ".dne");
}

// A net block holding `body`.
std::string Net(const std::string& body) { return "// ~->[DNET-1]->~\n\nbnet N {\n" + body + "};\n"; }

// A discrete chance node of two states (x1, x2) with its parents, then
// `fields`.
std::string Chance(const std::string& id, const std::string& parents, const std::string& fields) {
  // The states are the id followed by 1 and 2, so Chance("A", ...) gives states A1 and A2. Each
  // node takes seven lines, which the line numbers in the expected messages depend on.
  return "node " + id + " {\n\tkind = NATURE;\n\tdiscrete = TRUE;\n\tchance = CHANCE;\n\tstates = (" + id + "1, " +
         id + "2);\n\tparents = (" + parents + ");\n" + fields + "\t};\n";
}

// C has parents A and B, so its table holds 2 × 2 × 2 = 8 numbers; PROBS marks where each variant
// puts its list.
const std::string kTwoParents =
    Net(Chance("A", "", "") + Chance("B", "", "") + Chance("C", "A, B", "\tprobs = PROBS;\n"));

// The two-parent node C with its probs list.
std::string TwoParents(const std::string& probs) {
  // Copies the template and replaces the five characters of PROBS, which appear only in C's probs
  // statement.
  std::string text = kTwoParents;
  return text.replace(text.find("PROBS"), 5, probs);
}

const std::string kFlatProbs = TwoParents("(0.1, 0.9, 0.2, 0.8, 0.3, 0.7, 0.4, 0.6)");
// The same eight numbers grouped by A, then by B, with only spaces between the sub-lists; the read
// must yield the flat table.
const std::string kNestedNoCommas = TwoParents("(((0.1, 0.9) (0.2, 0.8)) ((0.3, 0.7) (0.4, 0.6)))");
// The extra comma is a syntax error inside the list, and the whole table falls back to eight
// values of 0.5.
const std::string kDoubleComma = TwoParents("(0.1, 0.9,, 0.2, 0.8, 0.3, 0.7, 0.4, 0.6)");
// C's own state varies fastest, then B, then A: for instance 0.1 and 0.9 belong to A1, B1.
const Numbers kTwoParentTable = {0.1, 0.9, 0.2, 0.8, 0.3, 0.7, 0.4, 0.6};

// The kind comes after the parents and discrete = FALSE is given, yet the case expects a CPT with
// states a and b.
const std::string kKindAfterParents =
    Net("node A {\n\tparents = ();\n\tkind = UTILITY;\n\tdiscrete = FALSE;\n\tstates = (a, b);\n\t};\n");
// ASSUME gives two messages, one that the kind is not supported and one that it is unknown, and
// the node is still read as a CPT.
const std::string kAssume = Net("node A {\n\tkind = ASSUME;\n\tstates = (a, b);\n\tparents = ();\n\t};\n");
// A has only kind, title, comment and a visual block, with no states and no parents, and the case
// expects it never to become a node, leaving B alone.
const std::string kOnlyKindTitleComment =
    Net("node A {\n\tkind = NATURE;\n\ttitle = \"t\";\n\tcomment = \"c\";\n\tvisual V1 {center = (1, 2);};\n\t};\n" +
        Chance("B", "", ""));
// A utility marked discrete is refused as an unsupported type, and the network ends with no nodes.
const std::string kUtilityMarkedDiscrete =
    Net("node U {\n\tkind = UTILITY;\n\tdiscrete = TRUE;\n\tparents = ();\n\tfunctable = (3);\n\t};\n");
// A second kind statement follows the first; the case expects an unsupported-type error for U,
// leaving only A.
const std::string kKindOfNoBits =
    Net("node U {\n\tkind = UTILITY;\n\tkind = NATURE;\n\tparents = ();\n\t};\n" + Chance("A", "", ""));
const std::string kUnknownChance = Net("node A {\n\tkind = NATURE;\n\tchance = MAYBE;\n\tparents = ();\n\t};\n");
// Mixes statements and blocks that the reader skips without a message at net, visual, param, node
// and link level, including nested blocks and an ElimOrder list after the nodes.
const std::string kSkippedWords = Net(
    "AutoCompile = TRUE;\nNodeSet Node {BuiltIn = 1; Color = 0x00C0C0C0;};\n"
    "visual V1 {\n\tNewSetting = 3;\n\tNodeSet X {Color = 1;};\n\t};\n"
    "param P {\n\tkind = DISCONNECTED;\n\tlinkage = (1, 2);\n\t};\n" +
    Chance("A", "", "\tstatetitles = (\"one\", \"two\");\n\tEqnDirty = TRUE;\n\tExperBase = 1;\n"
                    "\tvisual V1 {\n\t\tfont = font {shape = \"Arial\";};\n\t\tlink 1 {\n\t\t\tnewlinkfield = 2;"
                    "\n\t\t\t};\n\t\tlink Other {path = ((1, 2));};\n\t\t};\n") +
    "ElimOrder = (A);\n");
// The unknown statement is reported and skipped, and the title after it is still read.
const std::string kUnknownNodeStatement = Net(Chance("A", "", "\tcolour = (1, 2);\n\ttitle = \"kept\";\n"));
// The stray number is reported, and the reader resumes at the next statement, so center is still
// read as (3, 4).
const std::string kStrayNumberInVisual = Net(Chance("A", "", "\tvisual V1 {\n\t\t5;\n\t\tcenter = (3, 4);\n\t\t};\n"));
// A center with one coordinate is refused as a whole, so center_X keeps its default of 0.
const std::string kWrongCenter = Net(Chance("A", "", "\tvisual V1 {\n\t\tcenter = (3);\n\t\t};\n"));
// A window position needs more than three numbers here; the error is reported and node A is still
// read.
const std::string kWrongWindow = Net("visual V1 {\n\twindowposn = (1, 2, 3);\n\t};\n" + Chance("A", "", ""));
// The field is not kept, but its value must still be an integer, and the title after it is still
// read.
const std::string kWordForDimensions = Net("numdimensions = x;\ntitle = \"kept\";\n" + Chance("A", "", ""));
const std::string kWordInCenter = Net(Chance("A", "", "\tvisual V1 {\n\t\tcenter = (3, x);\n\t\t};\n"));
// A number in the parents list leaves B with no parents at all, not just with A.
const std::string kNumberInParents = Net(Chance("A", "", "") + Chance("B", "A, 2", ""));
// A user field whose value is not a string is dropped, and the string field after it is kept.
const std::string kUserFieldNotString =
    Net(Chance("A", "", "\tuser U1 {\n\t\tcount = 3;\n\t\tnote = \"kept\";\n\t\t};\n"));
// A continuous utility node with one parent of two states expects two numbers; three are given, so
// the table stays at zeros.
const std::string kUtilityCountWrong =
    Net(Chance("A", "", "") + "node U {\n\tkind = UTILITY;\n\tdiscrete = FALSE;\n\tparents = (A);\n"
                              "\tfunctable = (1, 2, 3);\n\t};\n");
// A deterministic node takes one state per parent state (two here); a list of one is refused, and
// every entry stays at t1.
const std::string kFunctableCountWrong =
    Net(Chance("A", "", "") + "node T {\n\tkind = NATURE;\n\tdiscrete = TRUE;\n\tchance = DETERMIN;\n"
                              "\tstates = (t1, t2);\n\tparents = (A);\n\tfunctable = (t2);\n\t};\n");
// An unknown state name refuses the whole list, and every entry stays at t1.
const std::string kFunctableUnknownState =
    Net(Chance("A", "", "") + "node T {\n\tkind = NATURE;\n\tdiscrete = TRUE;\n\tchance = DETERMIN;\n"
                              "\tstates = (t1, t2);\n\tparents = (A);\n\tfunctable = (t2, t3);\n\t};\n");
// A decision node expects no probabilities, so the probs list of two numbers is reported while its
// states are kept.
const std::string kDecisionWithProbs =
    Net("node D {\n\tkind = DECISION;\n\tdiscrete = TRUE;\n\tstates = (go, stay);\n\tparents = ();\n"
        "\tprobs = (0.5, 0.5);\n\t};\n");
const std::string kMissingSemicolon =
    Net("node A {\n\tkind = NATURE;\n\tstates = (a, b)\n\tparents = ();\n\ttitle = \"kept\";\n\t};\n");
// A continuous node with its parents and `fields`.
std::string Continuous(const std::string& id, const std::string& parents, const std::string& fields) {
  // A continuous deterministic node that has no states unless fields gives them.
  return "node " + id + " {\n\tkind = NATURE;\n\tdiscrete = FALSE;\n\tchance = DETERMIN;\n\tparents = (" + parents +
         ");\n" + fields + "\t};\n";
}

// T, an equation node of the equation node A, with the equation `text`.
std::string EquationOfA(const std::string& text) {
  return Net(Continuous("A", "", "") + Continuous("T", "A", "\tequation = \"" + text + "\";\n"));
}

// plus takes at least two arguments, so a call with one is reported as too few parameters.
const std::string kPlusOfOne = EquationOfA("T (A) = plus (A)");
// The lower-case name is not Netica's, so it is taken as the engine's own and reported as unknown.
const std::string kNeticaNameInAnotherCase = EquationOfA("T (A) = normaldist (T, A, 1)");
const std::string kNoEqualSign = EquationOfA("T (A) NormalDist (T, A, 1)");
// Q names no node; the definition refuses it with a message that has no line number.
const std::string kNoSuchNode = EquationOfA("T (A) = A + Q");
const std::string kSyntaxError = EquationOfA("T (A) = A +");
// Two states need three levels (one more than the states), so two levels are refused, and the
// range stays at [-1, 1].
const std::string kLevelsCountWrong = Net(Continuous("T", "", "\tstates = (lo, hi);\n\tlevels = (0, 1);\n"));
// Levels that do not rise are refused; with two states over [-1, 1] the intervals end at 0 and 1.
const std::string kLevelsNotRising = Net(Continuous("T", "", "\tstates = (lo, hi);\n\tlevels = (0, 3, 2);\n"));
// The arc from a discrete node into an equation node is refused with two messages, and T is left
// with no parents.
const std::string kDiscreteParentOfEquation = Net(Chance("D", "", "") + Continuous("T", "D", ""));
// The equation is dropped without a message, and the discrete table is kept.
const std::string kEquationOfDiscreteNode =
    Net(Chance("D", "", "\tequation = \"D () = NormalDist (D, 0, 1)\";\n\tprobs = (0.3, 0.7);\n"));

// The node shares the id N with the bnet, and both must keep it.
const std::string kNodeNamedLikeTheNetwork = Net(Chance("N", "", ""));
// The second arc from A is refused; B keeps one parent and a uniform table of 2 × 2 = 4 entries.
const std::string kRepeatedParent = Net(Chance("A", "", "") + Chance("B", "A, A", ""));

// Each case gives its name, its input, the read's result, the first message (null for none) and an
// optional check on the network.
const ReadCase kReadCases[] = {
    // Broken fixtures.
    {"ImpossibleEntries", "@bad/impossible_entries.dne", VYN_NO_ERROR, "(line 23) : ERROR: '@' : Unexpected",
     [](VYN_network& n) {
       // The first logged error is a syntax error even though the read as a whole answers
       // VYN_NO_ERROR.
       EXPECT_EQ(ErrorH.GetError(0), VYN_SYNTAX_ERROR);
       EXPECT_EQ(ErrorH.GetErrorMessage(1), nullptr);
       // B's table stays uniform, while the title after the bad entry is still read.
       EXPECT_EQ(TableOf(n, H(n, "B")), (Numbers{0.5, 0.5, 0.5, 0.5}));
       EXPECT_STREQ(Node(n, "B")->Info()->header.GetName(), "kept");
     }},
    {"ProbsCountShort", "@bad/probs_count_short.dne", VYN_NO_ERROR,
     "(line 22) : ERROR: Node [B] was expecting 4 numbers but 3 were read",
     [](VYN_network& n) {
       // A short count is logged as out of range; A, read before B, keeps its table.
       EXPECT_EQ(ErrorH.GetError(0), VYN_OUT_OF_RANGE);
       EXPECT_EQ(TableOf(n, H(n, "B")), (Numbers{0.5, 0.5, 0.5, 0.5}));
       EXPECT_EQ(TableOf(n, H(n, "A")), (Numbers{0.4, 0.6}));
     }},
    // A parent declared in a param block is no node: the arc is refused and
    // the table of the child's own states no longer fits.
    {"StubParent", "@bad/stub_parent.dne", VYN_NO_ERROR,
     "(line 17) : ERROR: Couldn't add arc from node [Skill] to node [Answer]",
     [](VYN_network& n) {
       // The refused arc leaves Answer with only its own states, so its four numbers no longer fit
       // the two expected.
       EXPECT_STREQ(ErrorH.GetErrorMessage(1),
                    "(line 20) : ERROR: Node [Answer] was expecting 2 numbers but 4 were read");
       EXPECT_EQ(ErrorH.GetErrorMessage(2), nullptr);
       // The param block gives no node, so Answer is the only node.
       EXPECT_EQ(n.GetNumberOfNodes(), 1);
       EXPECT_TRUE(ParentIdsOf(n, H(n, "Answer")).empty());
     }},
    {"TruncatedNode", "@bad/truncated_node.dne", VYN_SYNTAX_ERROR, "(line 17) : ERROR: End of File : Expecting '}'",
     [](VYN_network& n) { EXPECT_EQ(n.GetNumberOfNodes(), 0); }},
    {"NetUserBlock", "@bad/net_user_block.dne", VYN_NO_ERROR, "(line 4) : ERROR: 'user' : Unknown Net Statement",
     [](VYN_network& n) {
       // The net-level user block is reported and skipped; no properties are kept and the nodes
       // are still read.
       EXPECT_EQ(ErrorH.GetErrorMessage(1), nullptr);
       EXPECT_EQ(n.UserProperties().GetNumberOfProperties(), 0);
       EXPECT_EQ(TableOf(n, H(n, "A")), (Numbers{0.4, 0.6}));
     }},
    // The kind is refused and the node is read on as a chance node.
    {"UnknownNodeKind", "@bad/unknown_node_kind.dne", VYN_NO_ERROR, "(line 6) : ERROR: 'CONSTANT' : Unknown Node Type",
     [](VYN_network& n) {
       // The unknown kind is logged as out of range, and A is read as a CPT with its table.
       EXPECT_EQ(ErrorH.GetError(0), VYN_OUT_OF_RANGE);
       EXPECT_EQ(TypeOf(n, "A"), VYN_CPT);
       EXPECT_EQ(TableOf(n, H(n, "A")), (Numbers{0.4, 0.6}));
     }},

    // Tables: any nesting, commas between sub-lists optional.
    {"FlatProbs", kFlatProbs.c_str(), VYN_NO_ERROR, nullptr,
     [](VYN_network& n) { EXPECT_EQ(TableOf(n, H(n, "C")), kTwoParentTable); }},
    {"NestedProbsWithoutCommas", kNestedNoCommas.c_str(), VYN_NO_ERROR, nullptr,
     [](VYN_network& n) { EXPECT_EQ(TableOf(n, H(n, "C")), kTwoParentTable); }},
    {"DoubleComma", kDoubleComma.c_str(), VYN_NO_ERROR, "(line 24) : ERROR: ',' : Unexpected",
     [](VYN_network& n) { EXPECT_EQ(TableOf(n, H(n, "C")), Numbers(8, 0.5)); }},
    {"UtilityCountWrong", kUtilityCountWrong.c_str(), VYN_NO_ERROR,
     "(line 15) : ERROR: Node [U] was expecting 2 numbers but 3 were read",
     [](VYN_network& n) { EXPECT_EQ(TableOf(n, H(n, "U")), (Numbers{0, 0})); }},
    {"FunctableCountWrong", kFunctableCountWrong.c_str(), VYN_NO_ERROR,
     "(line 17) : ERROR: Node [T] was expecting 2 numbers but 1 were read",
     [](VYN_network& n) { EXPECT_EQ(ResultingStatesOf(n, "T"), (Names{"t1", "t1"})); }},
    {"FunctableUnknownState", kFunctableUnknownState.c_str(), VYN_NO_ERROR, "(line 17) : ERROR: 't3' : Unknown State",
     [](VYN_network& n) { EXPECT_EQ(ResultingStatesOf(n, "T"), (Names{"t1", "t1"})); }},
    {"DecisionWithProbs", kDecisionWithProbs.c_str(), VYN_NO_ERROR,
     "(line 9) : ERROR: Node [D] was expecting 0 numbers but 2 were read",
     [](VYN_network& n) { EXPECT_EQ(OutcomeNamesOf(n, H(n, "D")), (Names{"go", "stay"})); }},

    // Kinds.
    {"KindAfterParents", kKindAfterParents.c_str(), VYN_NO_ERROR, nullptr,
     [](VYN_network& n) {
       // Kind given after the parents still yields a CPT.
       EXPECT_EQ(TypeOf(n, "A"), VYN_CPT);
       EXPECT_EQ(OutcomeNamesOf(n, H(n, "A")), (Names{"a", "b"}));
     }},
    {"Assume", kAssume.c_str(), VYN_NO_ERROR, "(line 5) : ERROR: nodes of type ASSUME not supported (yet)",
     [](VYN_network& n) {
       // These two messages are the only ones for ASSUME.
       EXPECT_STREQ(ErrorH.GetErrorMessage(1), "(line 5) : ERROR: 'ASSUME' : Unknown Node Type");
       EXPECT_EQ(ErrorH.GetErrorMessage(2), nullptr);
       EXPECT_EQ(TypeOf(n, "A"), VYN_CPT);
     }},
    {"OnlyKindTitleAndComment", kOnlyKindTitleComment.c_str(), VYN_NO_ERROR, nullptr,
     [](VYN_network& n) {
       // Only B was created; looking up A answers VYN_OUT_OF_RANGE.
       EXPECT_EQ(n.GetNumberOfNodes(), 1);
       EXPECT_EQ(n.FindNode("A"), VYN_OUT_OF_RANGE);
     }},
    {"UtilityMarkedDiscrete", kUtilityMarkedDiscrete.c_str(), VYN_NO_ERROR,
     "(line 7) : ERROR: Type of node [U] unsupported", [](VYN_network& n) { EXPECT_EQ(n.GetNumberOfNodes(), 0); }},
    {"UtilityMadeNatural", kKindOfNoBits.c_str(), VYN_NO_ERROR, "(line 7) : ERROR: Type of node [U] unsupported",
     [](VYN_network& n) {
       // U is dropped with an out-of-range error, and A remains.
       EXPECT_EQ(ErrorH.GetError(0), VYN_OUT_OF_RANGE);
       EXPECT_EQ(n.GetNumberOfNodes(), 1);
     }},
    {"UnknownChance", kUnknownChance.c_str(), VYN_NO_ERROR, "(line 6) : ERROR: 'MAYBE' : Unknown Node Type",
     [](VYN_network& n) { EXPECT_EQ(TypeOf(n, "A"), VYN_CPT); }},

    // Statements: those of the Netica program skipped without a word, the
    // others reported and skipped.
    {"SkippedStatementsAreSilent", kSkippedWords.c_str(), VYN_NO_ERROR, nullptr,
     [](VYN_network& n) { EXPECT_EQ(OutcomeNamesOf(n, H(n, "A")), (Names{"A1", "A2"})); }},
    {"UnknownNodeStatement", kUnknownNodeStatement.c_str(), VYN_NO_ERROR,
     "(line 10) : ERROR: 'colour' : Unknown Node Statement",
     [](VYN_network& n) { EXPECT_STREQ(Node(n, "A")->Info()->header.GetName(), "kept"); }},
    {"StrayNumberInVisualBlock", kStrayNumberInVisual.c_str(), VYN_NO_ERROR,
     "(line 11) : ERROR: '5' : Unknown Visual Node Statement",
     [](VYN_network& n) { EXPECT_EQ(Node(n, "A")->Info()->screenInfo.position.center_X, 3); }},
    {"WrongCenter", kWrongCenter.c_str(), VYN_NO_ERROR, "(line 11) : ERROR: Wrong Center Coordinates",
     [](VYN_network& n) { EXPECT_EQ(Node(n, "A")->Info()->screenInfo.position.center_X, 0); }},
    // A list element of another kind is reported; the statement is skipped.
    {"WordInCenter", kWordInCenter.c_str(), VYN_NO_ERROR, "(line 11) : ERROR: 'x' : Integer expected",
     [](VYN_network& n) { EXPECT_EQ(Node(n, "A")->Info()->screenInfo.position.center_X, 0); }},
    // A field read and not kept is still read in its form.
    {"WordForDimensions", kWordForDimensions.c_str(), VYN_NO_ERROR, "(line 4) : ERROR: 'x' : Integer expected",
     [](VYN_network& n) { EXPECT_STREQ(n.Header().GetName(), "kept"); }},
    {"NumberInParents", kNumberInParents.c_str(), VYN_NO_ERROR, "(line 16) : ERROR: '2' : Identifier expected",
     [](VYN_network& n) { EXPECT_TRUE(ParentIdsOf(n, H(n, "B")).empty()); }},
    {"WrongWindowPosition", kWrongWindow.c_str(), VYN_NO_ERROR, "(line 5) : ERROR: Wrong Window Position",
     [](VYN_network& n) { EXPECT_NE(Node(n, "A"), nullptr); }},
    {"UserFieldNotString", kUserFieldNotString.c_str(), VYN_NO_ERROR, "(line 11) : ERROR: '3' : String expected",
     [](VYN_network& n) {
       // The string field is kept, and the integer field is not stored at all.
       EXPECT_STREQ(Node(n, "A")->GetUserProperty("note"), "kept");
       EXPECT_EQ(Node(n, "A")->GetUserProperty("count"), nullptr);
     }},
    {"StatementWithoutSemicolon", kMissingSemicolon.c_str(), VYN_NO_ERROR,
     "(line 7) : ERROR: 'parents' : ';' expected",
     [](VYN_network& n) { EXPECT_STREQ(Node(n, "A")->Info()->header.GetName(), "kept"); }},
    {"RepeatedParent", kRepeatedParent.c_str(), VYN_NO_ERROR,
     "(line 16) : ERROR: Couldn't add arc from node [A] to node [B]",
     [](VYN_network& n) {
       // The duplicate arc is logged as out of range, not as a syntax error.
       EXPECT_EQ(ErrorH.GetError(0), VYN_OUT_OF_RANGE);
       EXPECT_EQ(ParentIdsOf(n, H(n, "B")), (Names{"A"}));
       EXPECT_EQ(TableOf(n, H(n, "B")), Numbers(4, 0.5));
     }},

    // Equations and equation nodes: a failure keeps the node's equation.
    {"PlusOfOneArgument", kPlusOfOne.c_str(), VYN_NO_ERROR, "(line 15) : Too few parameters in vararg function call",
     [](VYN_network& n) {
       // The failing equation leaves T with "T=A".
       EXPECT_EQ(ErrorH.GetError(0), VYN_OUT_OF_RANGE);
       EXPECT_EQ(EquationTextOf(n, "T"), "T=A");
     }},
    {"NeticaNameInAnotherCase", kNeticaNameInAnotherCase.c_str(), VYN_NO_ERROR,
     "(line 15) : Unknown function: normaldist", [](VYN_network& n) { EXPECT_EQ(EquationTextOf(n, "T"), "T=A"); }},
    {"NoEqualSign", kNoEqualSign.c_str(), VYN_NO_ERROR, "(line 15) : Can't find the '=' sign in equation",
     [](VYN_network& n) { EXPECT_EQ(EquationTextOf(n, "T"), "T=A"); }},
    {"SyntaxError", kSyntaxError.c_str(), VYN_NO_ERROR, "(line 15) : Factor expected",
     [](VYN_network& n) { EXPECT_EQ(EquationTextOf(n, "T"), "T=A"); }},
    // The definition refuses an equation that names no node, and says so.
    {"EquationNamingNoNode", kNoSuchNode.c_str(), VYN_NO_ERROR, "Unknown node identifier: Q",
     [](VYN_network& n) {
       // Only this message is logged, and T keeps "T=A".
       EXPECT_EQ(ErrorH.GetErrorMessage(1), nullptr);
       EXPECT_EQ(EquationTextOf(n, "T"), "T=A");
     }},
    {"LevelsCountWrong", kLevelsCountWrong.c_str(), VYN_NO_ERROR,
     "(line 10) : ERROR: Node [T] was expecting 3 numbers but 2 were read",
     [](VYN_network& n) {
       // The refused levels leave the default range, whose last interval ends at 1.
       EXPECT_EQ(EquationOf(n, "T")->GetLowerBound(), -1);
       EXPECT_EQ(EquationOf(n, "T")->GetDiscIntervals().back().second, 1);
     }},
    {"LevelsNotRising", kLevelsNotRising.c_str(), VYN_NO_ERROR, "(line 10) : ERROR: Node [T] : Invalid intervals",
     [](VYN_network& n) {
       // Refused levels keep [-1, 1], with the first of the two intervals ending at 0.
       EXPECT_EQ(EquationOf(n, "T")->GetLowerBound(), -1);
       EXPECT_EQ(EquationOf(n, "T")->GetUpperBound(), 1);
       EXPECT_EQ(EquationOf(n, "T")->GetDiscIntervals().front().second, 0);
     }},
    {"DiscreteParentOfAnEquationNode", kDiscreteParentOfEquation.c_str(), VYN_NO_ERROR,
     "Only VYN_equation or VYN_equationSCC can be the parents.",
     [](VYN_network& n) {
       // The last message is the refused arc, logged after the definition's own message.
       EXPECT_STREQ(ErrorH.GetLastErrorMessage(), "(line 15) : ERROR: Couldn't add arc from node [D] to node [T]");
       EXPECT_TRUE(ParentIdsOf(n, H(n, "T")).empty());
     }},
    // A discrete node keeps its table and drops its equation.
    {"EquationOfADiscreteNode", kEquationOfDiscreteNode.c_str(), VYN_NO_ERROR, nullptr,
     [](VYN_network& n) { EXPECT_EQ(TableOf(n, H(n, "D")), (Numbers{0.3, 0.7})); }},

    // Netica's examples name a node like their network.
    {"NodeWithTheNetworksName", kNodeNamedLikeTheNetwork.c_str(), VYN_NO_ERROR, nullptr,
     [](VYN_network& n) {
       // The network id and the node id coexist without a clash.
       EXPECT_STREQ(n.Header().GetId(), "N");
       EXPECT_EQ(OutcomeNamesOf(n, H(n, "N")), (Names{"N1", "N2"}));
     }},

    // Whole-file results.
    {"NotANeticaFile", "net\n{\n}\n", VYN_OUT_OF_RANGE, "No network found in <path>",
     [](VYN_network& n) { EXPECT_EQ(n.GetNumberOfNodes(), 0); }},
    {"NetBlockWithoutBrace", "bnet N\nnode A {\n};\n", VYN_SYNTAX_ERROR, "(line 2) : ERROR: 'node' : '{' expected",
     nullptr},
    {"UnknownCharacter", "bnet N {\nnode A \x01 {\n};\n};\n", VYN_LEXICAL_ERROR, "ERROR: Line 2 : UNKNOWN CHARACTER",
     nullptr},
};

// Cases are named by ReadCaseName, so each row shows as its own test.
INSTANTIATE_TEST_SUITE_P(Cases, NeticaReadCaseTest, ::testing::ValuesIn(kReadCases), vyntest::ReadCaseName);

}  // namespace
}  // namespace netica_read_test
