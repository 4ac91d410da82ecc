// The Ergo format: a fixture with every section, a table of inputs (broken
// fixtures of tests/data/ergo/bad and small inline texts) with the result,
// the first message and the network after the read, and the writer: its
// layout against a golden file, its refusals and its round trips.
//
// every_section.erg (file positions in brackets):
//
//   Cloudy[1] --> Rain[2] ------.
//        \                       v
//         '--> Sprinkler[3] --> Wet[4] (noisy-MAX: its table size is 0)
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <new>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "definitions/defcpt.h"
#include "definitions/defnoisymax.h"
#include "foundation/errorstrings.h"
#include "foundation/generalclases.h"
#include "foundation/stringarray.h"
#include "idoracle.h"
#include "kindoverride.h"
#include "netbuild.h"
#include "netcompare.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodedef.h"
#include "readcase.h"
#include "vyntest.h"

namespace ergo_test {
namespace {

namespace fs = std::filesystem;

using vyntest::ExpectNear;
using vyntest::FileText;
using vyntest::LoggedMessages;
using vyntest::LogText;
using vyntest::OutcomeNamesOf;
using vyntest::ParentIdsOf;
using vyntest::Place;
using vyntest::ReadCase;
using vyntest::Strings;
using vyntest::TableOf;
using vyntest::TypeOf;
using Names = std::vector<std::string>;
using Numbers = std::vector<double>;

int H(VYN_network& net, const char* id) { return net.FindNode(id); }
VYN_node* Node(VYN_network& net, const char* id) { return vyntest::NodeById(net, id); }

Numbers WeightsOf(VYN_network& net, const char* id) {
  const VYN_Dmatrix& w = dynamic_cast<VYN_noisyMAX*>(Node(net, id)->Definition())->GetCiWeights();
  Numbers out;
  for (int i = 0; i < w.GetSize(); ++i) out.push_back(w.Subscript(i));
  return out;
}

std::vector<int> StrengthsOf(VYN_network& net, const char* id, int parent) {
  const VYN_noisyMAX* noisy = dynamic_cast<VYN_noisyMAX*>(Node(net, id)->Definition());
  const VYN_intArray* order = noisy->GetParentOutcomeStrengths(parent);
  std::vector<int> out;
  for (int i = 0; order != nullptr && i < order->GetSize(); ++i) out.push_back(order->Subscript(i));
  return out;
}

class ErgoReadTest : public vyntest::VynTest {
 protected:
  VYN_network net;
};

TEST_F(ErgoReadTest, EverySectionReadsIntoTheExpectedModel) {
  ASSERT_EQ(net.ReadFile(vyntest::TestData("ergo/every_section.erg").c_str(), VYN_FORMAT_BY_EXTENSION, nullptr),
            VYN_NO_ERROR)
      << LogText();
  ASSERT_EQ(net.GetNumberOfNodes(), 4);
  // The word of Names is identifier, name and comment; a noisy node's state
  // names run the other way round.
  const vyntest::NodeExpectation nodes[] = {
      {"Cloudy", VYN_CPT, "Cloudy", 100, 50, {"yes", "no"}, {}},
      {"Rain", VYN_CPT, "Rain", 50, 150, {"rain", "dry"}, {"Cloudy"}},
      {"Sprinkler", VYN_CPT, "Sprinkler", 150, 150, {"off", "low", "high"}, {"Cloudy"}},
      {"Wet", VYN_NOISY_MAX, "Wet", 100, 250, {"dry", "wet"}, {"Rain", "Sprinkler"}},
  };
  for (const vyntest::NodeExpectation& e : nodes) {
    vyntest::ExpectNode(net, e);
    EXPECT_STREQ(Node(net, e.id)->Info()->header.GetComment(), e.id);
  }
  EXPECT_EQ(TableOf(net, H(net, "Cloudy")), (Numbers{0.5, 0.5}));
  EXPECT_EQ(TableOf(net, H(net, "Rain")), (Numbers{0.8, 0.2, 0.1, 0.9}));
  EXPECT_EQ(TableOf(net, H(net, "Sprinkler")), (Numbers{0.5, 0.3, 0.2, 0.1, 0.2, 0.7}));
  // Cumulative numbers per row: Rain's first state 0.8, Sprinkler's first
  // two 0.6 and 0.3, the leak 0.1; the rows of the parents' last states keep
  // 0, 1. Both parents are tables: their states count in reverse order of
  // strength.
  ExpectNear(WeightsOf(net, "Wet"), {0.2, 0.8, 0, 1, 0.4, 0.6, 0.7, 0.3, 0, 1, 0.9, 0.1}, 1e-12);
  EXPECT_EQ(StrengthsOf(net, "Wet", 0), (std::vector<int>{1, 0}));
  EXPECT_EQ(StrengthsOf(net, "Wet", 1), (std::vector<int>{2, 1, 0}));
}

class ErgoReadCaseTest : public ErgoReadTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ErgoReadCaseTest, ReportsAndRecovers) {
  ExpectMessages();
  vyntest::RunReadCase(GetParam(), net, VYN_FORMAT_ERGO, "ergo", ".erg");
}

void TwoTablesAB(VYN_network& n) {
  EXPECT_EQ(TypeOf(n, "A"), VYN_CPT);
  EXPECT_EQ(TableOf(n, H(n, "A")), (Numbers{0.3, 0.7}));
  EXPECT_EQ(ParentIdsOf(n, H(n, "B")), (Names{"A"}));
}

const ReadCase kReadCases[] = {
    // Broken fixtures.
    {"ParentPositionOutOfRange", "@bad/parent_position_out_of_range.erg", VYN_NO_ERROR,
     "(line 4) : ERROR:'3' : Invalid parent position",
     [](VYN_network& n) {
       EXPECT_EQ(ErrorH.GetError(0), VYN_OUT_OF_RANGE);
       EXPECT_EQ(ErrorH.GetErrorMessage(1), nullptr);
       EXPECT_TRUE(ParentIdsOf(n, H(n, "B")).empty());
       EXPECT_EQ(TableOf(n, H(n, "B")), (Numbers{0.9, 0.1}));
     }},
    // One flipped digit must not make thousands of nodes.
    {"NodeCountAboveFileSize", "@bad/node_count_above_file_size.erg", VYN_OUT_OF_RANGE,
     "(line 1) : ERROR: (\"2000\") : Invalid number of nodes",
     [](VYN_network& n) { EXPECT_EQ(n.GetNumberOfNodes(), 0); }},
    {"TableSizeNotANumber", "@bad/table_size_not_a_number.erg", VYN_SYNTAX_ERROR,
     "(line 8) : ERROR: 'four' : Integer expected",
     // A failed read leaves the network read into as it was: empty.
     [](VYN_network& n) { EXPECT_EQ(n.GetNumberOfNodes(), 0); }},
    // A body that fails ends the read: what follows is not the next section.
    {"ShortTableBeforeNames", "@bad/short_table_before_names.erg", VYN_SYNTAX_ERROR,
     "(line 10) : ERROR: '/' : Real Number expected",
     [](VYN_network& n) { EXPECT_EQ(n.GetNumberOfNodes(), 0); }},
    {"HeadingTouchingAsterisks", "@bad/heading_touching_asterisks.erg", VYN_SYNTAX_ERROR,
     "(line 5) : ERROR: '*Probabilities*/' : '*' expected",
     [](VYN_network& n) { EXPECT_EQ(n.GetNumberOfNodes(), 0); }},
    {"DuplicatedName", "@bad/duplicated_name.erg", VYN_NO_ERROR, "(line 11) : ERROR: [A] Duplicated Identifier",
     [](VYN_network& n) {
       EXPECT_EQ(ErrorH.GetError(0), VYN_OUT_OF_RANGE);
       // The second node keeps its generated identifier and still takes
       // the word as its name and comment.
       VYN_node* second = Node(n, "Node1");
       ASSERT_NE(second, nullptr);
       EXPECT_STREQ(second->Info()->header.GetName(), "A");
       EXPECT_STREQ(second->Info()->header.GetComment(), "A");
       EXPECT_EQ(ParentIdsOf(n, second->Handle()), (Names{"A"}));
     }},
    {"TableSizeWrong", "@bad/table_size_wrong.erg", VYN_NO_ERROR, "(line 8) : ERROR:'3' : Invalid table size",
     [](VYN_network& n) {
       EXPECT_STREQ(ErrorH.GetErrorMessage(1), "(line 9) : ERROR: Couldn't set probabilities");
       TwoTablesAB(n);
       EXPECT_EQ(TypeOf(n, "B"), VYN_CPT);
       // The table its type change derived from the noisy-MAX defaults.
       EXPECT_EQ(TableOf(n, H(n, "B")), (Numbers{0.75, 0.25, 0.5, 0.5}));
     }},

    // Edge cases of the format.
    {"OnlyZero", "0\nanything /* at all */ 7\n", VYN_NO_ERROR, nullptr,
     [](VYN_network& n) { EXPECT_EQ(n.GetNumberOfNodes(), 0); }},
    {"NoSection", "2\n3 2\n0\n1 1\n", VYN_OUT_OF_RANGE, "(line 4) : ERROR: No section found",
     [](VYN_network& n) { EXPECT_EQ(n.GetNumberOfNodes(), 0); }},
    {"SectionWordThatBeginsASectionName", "1\n2\n0\n/* Prob */\n2 0.25 0.75\n/* N */ A\n", VYN_NO_ERROR, nullptr,
     [](VYN_network& n) { EXPECT_EQ(TableOf(n, H(n, "A")), (Numbers{0.25, 0.75})); }},
    {"SectionWordLongerThanTheName", "1\n2\n0\n/* Probabilitiesx */\n2 0.25 0.75\n", VYN_SYNTAX_ERROR,
     "(line 4) : ERROR: (\"Probabilitiesx\") : Unknown Section",
     [](VYN_network& n) {
       EXPECT_EQ(ErrorH.GetError(0), VYN_SYNTAX_ERROR);
       EXPECT_EQ(n.GetNumberOfNodes(), 0);
     }},
    {"UnknownSectionWithoutBody", "1\n2\n0\n/* Notes */\n/* Names */\nA\n", VYN_NO_ERROR,
     "(line 4) : ERROR: (\"Notes\") : Unknown Section", [](VYN_network& n) { EXPECT_NE(Node(n, "A"), nullptr); }},
    {"StateCountOfOne", "1\n1\n0\n/* Probabilities */\n2 0.4 0.6\n", VYN_NO_ERROR,
     "(line 2) : ERROR: '1' : Invalid number of states",
     [](VYN_network& n) {
       EXPECT_EQ(ErrorH.GetError(0), VYN_OUT_OF_RANGE);
       EXPECT_EQ(TableOf(n, H(n, "Node0")), (Numbers{0.4, 0.6}));
     }},
    {"StateCountAboveFileSize", "1\n99999\n0\n/* Probabilities */\n2 0.4 0.6\n", VYN_NO_ERROR,
     "(line 2) : ERROR: '99999' : Invalid number of states",
     [](VYN_network& n) { EXPECT_EQ(TableOf(n, H(n, "Node0")), (Numbers{0.4, 0.6})); }},
    // The leak's one number, then one for the parent's first state; the row
    // of its second state keeps 0, 1.
    {"NoisyNodeOfTwoStates", "2\n2 2\n0\n1 1\n/* Probabilities */\n2 0.3 0.7\n0\n0.2\n0.6\n", VYN_NO_ERROR, nullptr,
     [](VYN_network& n) {
       ExpectNear(WeightsOf(n, "Node1"), {0.4, 0.6, 0, 1, 0.8, 0.2}, 1e-12);
       EXPECT_EQ(StrengthsOf(n, "Node1", 0), (std::vector<int>{1, 0}));
     }},
    // Out-of-range numbers are clamped; a noisy parent keeps its strengths.
    {"NoisyNumbersClampedAndNoisyParent", "2\n2 2\n0\n1 1\n/* Probabilities */\n0\n1.5\n0\n-0.5\n0.5\n",
     VYN_NO_ERROR, nullptr,
     [](VYN_network& n) {
       ExpectNear(WeightsOf(n, "Node0"), {0, 1}, 1e-12);
       ExpectNear(WeightsOf(n, "Node1"), {0.5, 0.5, 0, 1, 1, 0}, 1e-12);
       EXPECT_EQ(StrengthsOf(n, "Node1", 0), (std::vector<int>{0, 1}));
     }},
    {"NoisyNumberMissing", "1\n3\n0\n/* Probabilities */\n0\n0.5 high\n", VYN_SYNTAX_ERROR,
     "(line 6) : ERROR: 'high' : Real Number expected", nullptr},
    // Every node is still noisy when the names come: all are reversed.
    {"LabelsBeforeProbabilities", "2\n2 2\n0\n1 1\n/* Labels */\nyes no\nhi lo\n/* Probabilities */\n2 0.3 0.7\n"
                                  "4 0.1 0.9 0.5 0.5\n",
     VYN_NO_ERROR, nullptr,
     [](VYN_network& n) {
       EXPECT_EQ(OutcomeNamesOf(n, H(n, "Node0")), (Names{"no", "yes"}));
       EXPECT_EQ(OutcomeNamesOf(n, H(n, "Node1")), (Names{"lo", "hi"}));
       EXPECT_EQ(TypeOf(n, "Node1"), VYN_CPT);
     }},
    {"LabelsMadeValidAndDistinct", "1\n3\n0\n/* Probabilities */\n3 0.2 0.3 0.5\n/* Labels */\nup up 9x\n",
     VYN_NO_ERROR, nullptr,
     [](VYN_network& n) {
       const Names states = OutcomeNamesOf(n, H(n, "Node0"));
       ASSERT_EQ(states.size(), 3u);
       EXPECT_EQ(states[0], "up");
       EXPECT_NE(states[1], "up");
       EXPECT_TRUE(VYN_header::IsThisIdValid(states[2].c_str()));
     }},
    {"NegativeNodeCount", "-1\n", VYN_OUT_OF_RANGE, "(line 1) : ERROR: (\"-1\") : Invalid number of nodes", nullptr},
    {"NegativeParentCount", "1\n2\n-1\n/* Names */\nA\n", VYN_NO_ERROR,
     "(line 3) : ERROR:'-1' : Invalid number of parents", [](VYN_network& n) { EXPECT_NE(Node(n, "A"), nullptr); }},
    {"ArcThatClosesACycle", "2\n2 2\n1 2\n1 1\n/* Names */\nA B\n", VYN_NO_ERROR,
     "(line 4) : ERROR: Couldn't Add Arc From Parent Node (\"Node0\")",
     [](VYN_network& n) {
       EXPECT_EQ(ParentIdsOf(n, H(n, "A")), (Names{"B"}));
       EXPECT_TRUE(ParentIdsOf(n, H(n, "B")).empty());
     }},
    // The first node takes the name, which is the second node's generated
    // identifier; the second is reported and gets a new one.
    {"DuplicatedNameThatIsAGeneratedId", "3\n2 2 2\n0\n1 1\n1 2\n/* Names */\nNode1 Node1 A\n", VYN_NO_ERROR,
     "(line 7) : ERROR: [Node1] Duplicated Identifier",
     [](VYN_network& n) {
       EXPECT_EQ(ErrorH.GetErrorMessage(1), nullptr);
       ASSERT_EQ(n.GetNumberOfNodes(), 3);
       ASSERT_NE(Node(n, "Node3"), nullptr);
       ASSERT_NE(Node(n, "A"), nullptr);
       EXPECT_TRUE(ParentIdsOf(n, H(n, "Node1")).empty());
       EXPECT_EQ(ParentIdsOf(n, H(n, "Node3")), (Names{"Node1"}));
       EXPECT_STREQ(Node(n, "Node3")->Info()->header.GetName(), "Node1");
       EXPECT_EQ(ParentIdsOf(n, H(n, "A")), (Names{"Node3"}));
     }},
    {"NameThatIsANumber", "1\n2\n0\n/* Names */\n12\n", VYN_SYNTAX_ERROR,
     "(line 5) : ERROR: '12' : Identifier expected", nullptr},
    {"NotAnErgoFile", "net { }\n", VYN_OUT_OF_RANGE, "No network found in <path>",
     [](VYN_network& n) { EXPECT_EQ(n.GetNumberOfNodes(), 0); }},
};

INSTANTIATE_TEST_SUITE_P(Cases, ErgoReadCaseTest, ::testing::ValuesIn(kReadCases), vyntest::ReadCaseName);

// A node whose definition cannot be made (its maker has no memory for it)
// ends the read with -42 and its reason; the network read into keeps what
// it held.
int noisyMade = 0;
VYN_nodeDefinition* SecondNoisyFails(int handle, VYN_network* n) {
  return ++noisyMade == 2 ? nullptr : new (std::nothrow) VYN_noisyMAX(handle, n);
}

TEST_F(ErgoReadTest, NodeWhoseDefinitionCannotBeMadeEndsTheRead) {
  ExpectMessages();
  vyntest::BuildKept(net);
  VYN_network before;
  vyntest::BuildKept(before);
  const VYN_nodeKind* real = VYN_node::FindKind(VYN_NOISY_MAX);
  ASSERT_NE(real, nullptr);
  VYN_nodeKind failing = *real;
  failing.newDefinition = &SecondNoisyFails;
  vyntest::KindOverride override(failing);
  ASSERT_EQ(override.result, VYN_NO_ERROR);
  noisyMade = 0;
  const std::string path = (vyntest::TempDir() / "one_fails.erg").string();
  std::ofstream(path) << "3\n2 3 2\n0\n1 1\n2 1 2\n/* Probabilities */\n2 0.5 0.5\n6 1 2 3 4 5 6\n"
                         "4 0.1 0.9 0.2 0.8\n/* Names */\nA B C\n/* Labels */\na1 a2\nb1 b2 b3\nc1 c2\n"
                         "/* Centers */\n1 2 3 4 5 6\n";
  ErrorH.Flush();
  EXPECT_EQ(net.ReadFile(path.c_str(), VYN_FORMAT_ERGO, nullptr), VYN_OUT_OF_MEMORY);
  EXPECT_EQ(vyntest::LoggedMessages(), (Names{"OUT OF MEMORY", "(line 1) : ERROR: Couldn't Create Node"}));
  vyntest::ExpectSameWholeNetwork(before, net);
}

// One node of many outcomes whose labels repeat one another, hold
// characters an identifier cannot, or take the names that repairs give: the
// outcomes are named as the identifier tests one label after another name
// them, a node read as a table in the file's order, a noisy node (no table
// size in the file) in reverse, since the file lists its states from the
// strongest cause down.
TEST_F(ErgoReadTest, ManyOutcomesAreNamedAsOneByOne) {
  const int count = 1000;
  const Names labels = vyntest::NamesNeedingRepair(count);
  const Names consistent = vyntest::ConsistentOneByOne(labels, false);
  for (const bool table : {true, false}) {
    SCOPED_TRACE(table ? "table" : "noisy");
    std::string text = "1\n\n" + std::to_string(count) + "\n\n0\n\n";
    if (table) {
      text += "/*\tProbabilities\t*/\n" + std::to_string(count) + "\n1";
      for (int i = 1; i < count; ++i) text += "\t0";
      text += "\n\n";
    }
    text += "/*\tNames\t*/\nMany\n\n/*\tLabels\t*/\n";
    for (const std::string& label : labels) text += label + "\t";
    text += "\n";
    const fs::path path = vyntest::TempDir() / "many.erg";
    std::ofstream(path, std::ios::binary) << text;

    VYN_network read;
    ASSERT_EQ(read.ReadFile(path.c_str(), VYN_FORMAT_ERGO, nullptr), VYN_NO_ERROR) << LogText();
    ASSERT_EQ(read.GetNumberOfNodes(), 1);
    EXPECT_EQ(TypeOf(read, "Many"), table ? VYN_CPT : VYN_NOISY_MAX);
    Names expected = consistent;
    if (!table) std::reverse(expected.begin(), expected.end());
    EXPECT_EQ(OutcomeNamesOf(read, H(read, "Many")), expected);
  }
}

// Writing.
//
// The network written (arcs point down; outcome counts in brackets):
//
//   Cloudy[2] (CPT) --> Rain[2] (CPT) --> Alarm[3] (TRUTHTABLE)

void BuildTables(VYN_network& net) {
  vyntest::Builder b(net);
  const int cloudy = b.Cpt("Cloudy", 2, {}, {0.25, 0.75});
  const int rain = b.Cpt("Rain", 2, {cloudy}, {0.8, 0.2, 0.125, 0.875});
  const int alarm = b.Node(VYN_TRUTHTABLE, "Alarm", 3, {rain});
  ASSERT_EQ(net.GetNode(alarm)->Definition()->SetDefinition(Strings({"State2", "State0"})), VYN_NO_ERROR);
  net.GetNode(cloudy)->Definition()->RenameOutcomes(Strings({"yes", "no"}));
  net.GetNode(rain)->Definition()->RenameOutcomes(Strings({"wet", "dry"}));
  Place(net, cloudy, 100, 50);
  Place(net, rain, 100, 150);
  Place(net, alarm, -20, 250);
}

class ErgoWriteTest : public vyntest::VynTest {
 protected:
  std::string Path(const std::string& stem) const { return (dir / (stem + ".erg")).string(); }
  fs::path dir = vyntest::TempDir();
};

TEST_F(ErgoWriteTest, WritesTheGoldenLayout) {
  VYN_network net;
  BuildTables(net);
  ASSERT_EQ(net.WriteFile(Path("tables").c_str(), VYN_FORMAT_ERGO, nullptr), VYN_NO_ERROR) << LogText();
  EXPECT_EQ(FileText(Path("tables")), FileText(vyntest::TestData("ergo/tables.erg.golden")));
}

// Identifiers, state names, tables and centres come back; a truth table as
// the probability table of its 0/1 entries; the second write is the first.
TEST_F(ErgoWriteTest, RoundTripsKeepTheTables) {
  VYN_network original;
  BuildTables(original);
  ASSERT_EQ(original.WriteFile(Path("first").c_str(), VYN_FORMAT_ERGO, nullptr), VYN_NO_ERROR) << LogText();
  VYN_network read;
  ASSERT_EQ(read.ReadFile(Path("first").c_str(), VYN_FORMAT_ERGO, nullptr), VYN_NO_ERROR) << LogText();
  ASSERT_EQ(read.WriteFile(Path("second").c_str(), VYN_FORMAT_ERGO, nullptr), VYN_NO_ERROR) << LogText();
  EXPECT_EQ(FileText(Path("second")), FileText(Path("first")));
  vyntest::ExpectSameNetwork(original, read, 0.0, false);
  EXPECT_EQ(TypeOf(read, "Alarm"), VYN_CPT);
  EXPECT_EQ(TableOf(read, H(read, "Alarm")), (Numbers{0, 0, 1, 1, 0, 0}));
  for (int h = original.GetFirstNode(); h >= 0; h = original.GetNextNode(h)) {
    const VYN_node* want = original.GetNode(h);
    const VYN_node* got = Node(read, want->GetId());
    EXPECT_EQ(got->Info()->screenInfo.position.center_X, want->Info()->screenInfo.position.center_X);
    EXPECT_EQ(got->Info()->screenInfo.position.center_Y, want->Info()->screenInfo.position.center_Y);
    EXPECT_STREQ(got->Info()->header.GetName(), want->GetId());
  }
}

// Words longer than a line (identifiers, numbers in fixed notation) stay
// whole: a cut word would read back as two.
TEST_F(ErgoWriteTest, LongWordsAreWrittenWhole) {
  ExpectMessages();
  VYN_network net;
  const std::string id(150, 'n');
  const std::string state = "s" + std::string(90, '1');
  const int a = vyntest::Builder(net).Cpt(id, 2, {}, {1e100, 1});
  net.GetNode(a)->Definition()->RenameOutcomes(Strings({state.c_str(), "short"}));
  ASSERT_EQ(net.WriteFile(Path("long").c_str(), VYN_FORMAT_ERGO, nullptr), VYN_NO_ERROR) << LogText();
  VYN_network read;
  ASSERT_EQ(read.ReadFile(Path("long").c_str(), VYN_FORMAT_ERGO, nullptr), VYN_NO_ERROR) << LogText();
  vyntest::ExpectSameNetwork(net, read, 0.0, true);
  // The table is no distribution: the read says so, and nothing else.
  EXPECT_EQ(LoggedMessages(), (std::vector<std::string>{"ERROR: Node [" + id +
                                                     "] is not consistent. Inference may not be correct"}));
}

// Names against the identifiers the reader generates (Node0, Node1, ... in
// file order, which is parents first): every node comes back as itself,
// without a message. Each node is listed with its outcome count and the
// positions of its parents in the list.
struct NamedNode {
  const char* id;
  int outcomes;  // 2 or 3
  std::vector<int> parents;
};

struct NameCase {
  const char* name;
  std::vector<NamedNode> nodes;
};

std::ostream& operator<<(std::ostream& os, const NameCase& c) { return os << c.name; }

const NameCase kNameCases[] = {
    {"Node1ThenNode0", {{"Node1", 3, {}}, {"Node0", 2, {0}}}},
    {"Node1AndRain", {{"Node1", 2, {}}, {"Rain", 2, {0}}}},
    {"RainThenNode0", {{"Rain", 2, {}}, {"Node0", 3, {0}}}},
    {"Node2Node0Node1", {{"Node2", 2, {}}, {"Node0", 3, {0}}, {"Node1", 2, {1}}}},
    {"DefaultsInOrder", {{"Node0", 2, {}}, {"Node1", 3, {0}}, {"Node2", 2, {0, 1}}}},
    {"DefaultsReversed", {{"Node2", 3, {}}, {"Node1", 2, {0}}, {"Node0", 2, {1}}}},
    {"MixedWithOtherNames", {{"Node3", 2, {}}, {"Wet", 2, {0}}, {"Node0", 3, {1}}, {"Node1", 2, {0, 2}}}},
    // The identifier of the network read into once the read has emptied it.
    {"NetworkIdentifier", {{"Sub0", 2, {}}, {"Node0", 2, {0}}}},
};

class ErgoNameTest : public ErgoWriteTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(ErgoNameTest, EveryNodeComesBackAsItself) {
  const NameCase& c = GetParam();
  VYN_network original;
  vyntest::Builder b(original);
  std::vector<int> handles;
  for (std::size_t i = 0; i < c.nodes.size(); ++i) {
    const NamedNode& n = c.nodes[i];
    std::vector<int> parents;
    int rows = 1;
    for (int p : n.parents) {
      parents.push_back(handles[static_cast<std::size_t>(p)]);
      rows *= c.nodes[static_cast<std::size_t>(p)].outcomes;
    }
    // A table of its own for every node: one run turned by the row and the
    // node's place; its numbers have few enough decimals to come back
    // exactly.
    const Numbers run = n.outcomes == 2 ? Numbers{0.25, 0.75} : Numbers{0.125, 0.375, 0.5};
    Numbers table;
    for (int r = 0; r < rows; ++r) {
      for (int k = 0; k < n.outcomes; ++k) {
        table.push_back(run[static_cast<std::size_t>((k + r + static_cast<int>(i)) % n.outcomes)]);
      }
    }
    handles.push_back(b.Cpt(n.id, n.outcomes, parents, table));
  }
  ASSERT_EQ(original.WriteFile(Path("names").c_str(), VYN_FORMAT_ERGO, nullptr), VYN_NO_ERROR) << LogText();

  VYN_network read;
  ASSERT_EQ(read.ReadFile(Path("names").c_str(), VYN_FORMAT_ERGO, nullptr), VYN_NO_ERROR) << LogText();
  vyntest::ExpectSameNetwork(original, read, 0.0, true);
  for (const NamedNode& n : c.nodes) {
    ASSERT_NE(Node(read, n.id), nullptr) << n.id;
    EXPECT_STREQ(Node(read, n.id)->Info()->header.GetName(), n.id);
  }
}

INSTANTIATE_TEST_SUITE_P(Names, ErgoNameTest, ::testing::ValuesIn(kNameCases),
                         [](const ::testing::TestParamInfo<NameCase>& param) { return std::string(param.param.name); });

TEST_F(ErgoWriteTest, RefusesOtherKindsBeforeOpeningAnything) {
  ExpectMessages();
  const std::pair<int, const char*> kinds[] = {{VYN_NOISY_MAX, "NOISY_MAX"}, {VYN_LIST, "LIST"}, {VYN_TABLE, "TABLE"}};
  for (const auto& kind : kinds) {
    vyntest::ExpectWriteRefused(kind.first, VYN_FORMAT_ERGO, vyntest::TempDir(), ".erg",
                                {"ERROR: This Network cannot be saved in Ergo format",
                                 std::string("ERROR: Node [Odd] is of kind ") + kind.second +
                                     ", which the Ergo format cannot hold"});
  }
}

}  // namespace
}  // namespace ergo_test
