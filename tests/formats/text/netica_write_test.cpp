// Writing the Netica format: the layout against a golden file, round trips
// that give the same bytes and the same model, long texts broken over lines
// and joined again, and the kinds refused before anything is opened.
//
// The network written (arcs point down; outcome counts in brackets):
//
//   Rain[2] (CPT) ----------> Sprinkler[2] (CPT)
//    |  |  \                     |
//    |  |   '--> Wet[3] (NOISY_MAX) <-'
//    |  |          |
//    |  v          v
//    | Drip[2]   Alarm[2] (TRUTHTABLE)
//    | (NOISY_ADDER)
//    v
//   Gain (TABLE) <-- Act[2] (LIST)
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "definitions/deftruthtable.h"
#include "equations/defequation.h"
#include "foundation/errorstrings.h"
#include "foundation/generalclases.h"
#include "formats/text/netica.h"
#include "foundation/stringarray.h"
#include "netbuild.h"
#include "netcompare.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodedef.h"
#include "readcase.h"
#include "vyntest.h"

namespace netica_write_test {
namespace {

namespace fs = std::filesystem;

using vyntest::FileText;
using vyntest::LoggedMessages;
using vyntest::LogText;
using vyntest::Place;
using vyntest::Strings;

// Shorthand for vyntest::NodeById; the tests dereference what it returns at once, so each
// identifier they pass must name a node of that network.
VYN_node* Node(VYN_network& net, const char* id) { return vyntest::NodeById(net, id); }

// The network of the file comment, with texts that need escapes.
void BuildEveryKind(VYN_network& net) {
  // The builder returns each new node's handle, and later nodes take those handles as their
  // parents.
  vyntest::Builder b(net);
  net.Header().SetId("Lawn");
  net.Header().SetName("Lawn \"care\"");
  // The network's name and comment hold a quote, a newline and a backslash, which the writer has
  // to escape and the reader has to undo.
  net.Header().SetComment("Two lines:\nthe second with a \\ backslash.");
  net.Creation().SetCreator("A. Gardener");
  const int rain = b.Cpt("Rain", 2, {}, {0.2, 0.8});
  // Four numbers: Sprinkler's two outcomes for each of Rain's two states.
  const int sprinkler = b.Cpt("Sprinkler", 2, {rain}, {0.01, 0.99, 0.4, 0.6});
  // Fifteen numbers, in five groups of Wet's three outcomes, and each group sums to 1.
  const int wet = b.Max("Wet", 3, {rain, sprinkler},
                        {0.7, 0.2, 0.1, 0, 0, 1, 0.5, 0.25, 0.25, 0, 0, 1, 0.05, 0.05, 0.9});
  const int alarm = b.Node(VYN_TRUTHTABLE, "Alarm", 2, {wet});
  // Three resulting states, one for each of Wet's three outcomes, so Alarm's definition refers to
  // states of its parent.
  EXPECT_EQ(net.GetNode(alarm)->Definition()->SetDefinition(Strings({"State1", "State0", "State1"})), VYN_NO_ERROR);
  const int drip = b.Node(VYN_NOISY_ADDER, "Drip", 2, {rain});
  const int act = b.Node(VYN_LIST, "Act", 2, {});
  // Gain is added without the builder, so its two arcs and its table are set by hand; its table
  // has 2 × 2 = 4 entries, for Act's and Rain's two outcomes each.
  const int gain = net.AddNode(VYN_TABLE, "Gain");
  EXPECT_EQ(net.AddArc(act, gain), VYN_NO_ERROR);
  EXPECT_EQ(net.AddArc(rain, gain), VYN_NO_ERROR);
  EXPECT_EQ(net.GetNode(gain)->Definition()->SetDefinition(vyntest::Doubles({10, -5.5, 0, 1.25})), VYN_NO_ERROR);
  // Outcomes are renamed only after every node and arc exists, so Gain's table was set under the
  // old names.
  net.GetNode(rain)->Definition()->RenameOutcomes(Strings({"yes", "no"}));
  net.GetNode(act)->Definition()->RenameOutcomes(Strings({"water", "wait"}));
  VYN_nodeInfo& info = *net.GetNode(rain)->Info();
  info.header.SetName("Rain \"today\"");
  // A comment with backslashes and a newline, and properties with quotes, a tab and a newline:
  // each must come back unchanged through the round trip below.
  info.header.SetComment("C:\\garden\\rain\nsecond line");
  info.userProperties.AddProperty("note", "say \"hi\"\tthen \\ go");
  info.userProperties.AddProperty("lines", "one\ntwo");
  net.GetNode(sprinkler)->Info()->header.SetName("Sprinkler");
  // Each row is a node handle and its centre x and y.
  const int positions[][3] = {{rain, 100, 50},   {sprinkler, 300, 50}, {wet, 200, 150}, {alarm, 200, 250},
                              {drip, 50, 250},   {act, 400, 150},      {gain, 300, 250}};
  for (const auto& p : positions) Place(net, p[0], p[1], p[2]);
}

class NeticaWriteTest : public vyntest::VynTest {
 protected:
  // For example, the stem "first" gives "first.dne" in the fixture's temporary directory.
  std::string Path(const std::string& stem) const { return (dir / (stem + ".dne")).string(); }
  int Write(VYN_network& net, const std::string& stem) {
    return net.WriteFile(Path(stem).c_str(), VYN_FORMAT_NETICA, nullptr);
  }
  int Read(VYN_network& net, const std::string& stem) {
    return net.ReadFile(Path(stem).c_str(), VYN_FORMAT_NETICA, nullptr);
  }

  // Each test gets its own directory from TempDir, so the files it writes do not clash with those
  // of other tests.
  fs::path dir = vyntest::TempDir();
};

TEST_F(NeticaWriteTest, WritesTheGoldenLayout) {
  VYN_network net;
  BuildEveryKind(net);
  ASSERT_EQ(Write(net, "every_kind"), VYN_NO_ERROR) << LogText();
  // The file is compared with the golden file byte for byte, so any change in spacing, order or
  // escaping fails this test.
  EXPECT_EQ(FileText(Path("every_kind")), FileText(vyntest::TestData("netica/every_kind.dne.golden")));
}

// What is written is read back: the second write is the first. The
// canonical kinds come back as the tables derived from their parameters.
TEST_F(NeticaWriteTest, RoundTripsKeepEveryKindAndText) {
  VYN_network original;
  BuildEveryKind(original);
  ASSERT_EQ(Write(original, "first"), VYN_NO_ERROR) << LogText();
  VYN_network read;
  ASSERT_EQ(Read(read, "first"), VYN_NO_ERROR) << LogText();
  ASSERT_EQ(Write(read, "second"), VYN_NO_ERROR) << LogText();
  // The reread network has to produce exactly the same bytes, which shows that the reader undoes
  // every escape the writer makes.
  EXPECT_EQ(FileText(Path("second")), FileText(Path("first")));

  vyntest::ExpectSameNetwork(original, read, 1e-8, false);
  const struct {
    const char* id;
    int type;
  } kinds[] = {{"Rain", VYN_CPT},         {"Sprinkler", VYN_CPT}, {"Wet", VYN_CPT}, {"Alarm", VYN_TRUTHTABLE},
               {"Drip", VYN_CPT},         {"Act", VYN_LIST},      {"Gain", VYN_TABLE}};
  for (const auto& k : kinds) EXPECT_EQ(Node(read, k.id)->Definition()->GetType(), k.type) << k.id;
  VYN_stringArray states;
  // The cast assumes Alarm came back as a truth table, which the loop above has just checked.
  ASSERT_EQ(dynamic_cast<VYN_truthTable*>(Node(read, "Alarm")->Definition())->GetResultingStates(states),
            VYN_NO_ERROR);
  ASSERT_EQ(states.NumItems(), 3);
  EXPECT_STREQ(states.Subscript(0), "State1");
  EXPECT_STREQ(states.Subscript(1), "State0");

  EXPECT_STREQ(read.Header().GetId(), "Lawn");
  // The read network is compared with the original here rather than with literals, because these
  // texts hold escapes.
  EXPECT_STREQ(read.Header().GetName(), original.Header().GetName());
  EXPECT_STREQ(read.Header().GetComment(), original.Header().GetComment());
  EXPECT_STREQ(read.Creation().GetCreator(), "A. Gardener");
  // Handles run from GetFirstNode through GetNextNode until a negative handle ends the list.
  for (int h = original.GetFirstNode(); h >= 0; h = original.GetNextNode(h)) {
    const VYN_node* want = original.GetNode(h);
    const VYN_node* got = Node(read, want->GetId());
    SCOPED_TRACE(want->GetId());
    EXPECT_STREQ(got->Info()->header.GetName(), want->Info()->header.GetName());
    EXPECT_STREQ(got->Info()->header.GetComment(), want->Info()->header.GetComment());
    // Only the centres are compared; the width and height of a node are not checked.
    EXPECT_EQ(got->Info()->screenInfo.position.center_X, want->Info()->screenInfo.position.center_X);
    EXPECT_EQ(got->Info()->screenInfo.position.center_Y, want->Info()->screenInfo.position.center_Y);
  }
  VYN_node* rain = Node(read, "Rain");
  ASSERT_EQ(rain->Info()->userProperties.GetNumberOfProperties(), 2);
  EXPECT_STREQ(rain->GetUserProperty("note"), "say \"hi\"\tthen \\ go");
  EXPECT_STREQ(rain->GetUserProperty("lines"), "one\ntwo");
}

// A text longer than a line is broken with a backslash and a blank at the
// end of each broken line and comes back whole, blanks and escapes included.
TEST_F(NeticaWriteTest, LongTextsAreBrokenAndJoinedAgain) {
  VYN_network net;
  const int a = vyntest::Builder(net).Cpt("A", 2, {}, {0.5, 0.5});
  std::string comment;
  for (int i = 0; i < 40; ++i) comment += "word" + std::to_string(i) + (i % 7 == 0 ? "  \"q\"\\ " : " ");
  // A run of 200 characters with no blank in it, placed at the front of the property value.
  const std::string value(200, 'v');
  net.GetNode(a)->Info()->header.SetComment(comment.c_str());
  net.GetNode(a)->Info()->userProperties.AddProperty("long", (value + " " + comment).c_str());
  ASSERT_EQ(Write(net, "long"), VYN_NO_ERROR) << LogText();
  // A backslash, a blank and a newline mark a broken line in the written file.
  EXPECT_NE(FileText(Path("long")).find("\\ \n"), std::string::npos);
  VYN_network read;
  ASSERT_EQ(Read(read, "long"), VYN_NO_ERROR) << LogText();
  // The comparison covers the whole string, so a lost blank at a break, or the blank at the very
  // end, fails it.
  EXPECT_EQ(std::string(Node(read, "A")->Info()->header.GetComment()), comment);
  EXPECT_EQ(std::string(Node(read, "A")->GetUserProperty("long")), value + " " + comment);
}

TEST_F(NeticaWriteTest, RefusesKindsItCannotHoldBeforeOpeningAnything) {
  ExpectMessages();
  const std::pair<int, const char*> kinds[] = {{VYN_CAST, "CAST"}, {VYN_DEMORGAN, "DEMORGAN"}, {VYN_MAU, "MAU"}};
  for (const auto& kind : kinds) {
    // Each kind is written as a node named Odd; two messages are expected, the network-wide
    // refusal first and then the node's own.
    vyntest::ExpectWriteRefused(kind.first, VYN_FORMAT_NETICA, vyntest::TempDir(), ".dne",
                                {"ERROR: This Network cannot be saved in Netica format",
                                 std::string("ERROR: Node [Odd] is of kind ") + kind.second +
                                     ", which the Netica format cannot hold"});
  }
}

TEST_F(NeticaWriteTest, FailedOpenLeavesNothing) {
  ExpectMessages();
  VYN_network net;
  vyntest::Builder(net).Cpt("A", 2, {}, {0.5, 0.5});
  // The parent directory "missing" does not exist, so the open fails.
  const std::string path = (dir / "missing" / "out.dne").string();
  EXPECT_EQ(net.WriteFile(path.c_str(), VYN_FORMAT_NETICA, nullptr), VYN_FILE_IO_FAILED);
  EXPECT_EQ(LoggedMessages(),
            (std::vector<std::string>{"WRITE FILE FAILED: " + path + " (No such file or directory)"}));
  // The failed write creates neither the file nor the missing directory.
  EXPECT_FALSE(fs::exists(dir / "missing"));
}

// An equation node goes out as a continuous deterministic node with its
// parents, without its equation (the write answers 0 and says so for each
// such node), and comes back as an equation node with a default equation.
TEST_F(NeticaWriteTest, EquationNodesAreWrittenWithoutTheirEquation) {
  ExpectMessages();
  VYN_network net;
  const int a = net.AddNode(VYN_EQUATION, "A");
  const int b = net.AddNode(VYN_EQUATION, "B");
  ASSERT_GE(b, 0);
  int position = 0;
  std::string error;
  // The position and error out-parameters are reused for both equations; only the result code is
  // checked.
  ASSERT_EQ(dynamic_cast<VYN_equation*>(net.GetNode(a)->Definition())->SetEquation("A=Normal(0,1)", &position, &error),
            VYN_NO_ERROR);
  ASSERT_EQ(dynamic_cast<VYN_equation*>(net.GetNode(b)->Definition())->SetEquation("B=2*A", &position, &error),
            VYN_NO_ERROR);
  ASSERT_EQ(Write(net, "equations"), VYN_NO_ERROR) << LogText();
  const std::string notice =
      " (EQUATION): the Netica format keeps only its parents, not its equation; it reads back with a default equation";
  // Taking the messages here empties the log, so the check after the read sees only what the read
  // itself logged.
  EXPECT_EQ(vyntest::TakeLoggedMessages(), (std::vector<std::string>{"Node A" + notice, "Node B" + notice}));
  const std::string text = FileText(Path("equations"));
  // The text from "node B {" up to "visual": the fields written for a continuous deterministic
  // node, ending with the indentation that comes before the next field.
  const std::string nodeB = text.substr(text.find("node B {"));
  EXPECT_EQ(nodeB.substr(0, nodeB.find("visual")),
            "node B {\n        kind = NATURE;\n        discrete = FALSE;\n        chance = DETERMIN;\n"
            "        title = \"B\";\n        parents = (A);\n        ");
  // The word "equation" appears nowhere in the file, not even in a comment.
  EXPECT_EQ(text.find("equation"), std::string::npos);
  VYN_network read;
  ASSERT_EQ(Read(read, "equations"), VYN_NO_ERROR) << LogText();
  EXPECT_EQ(vyntest::TypeOf(read, "A"), VYN_EQUATION);
  EXPECT_EQ(vyntest::TypeOf(read, "B"), VYN_EQUATION);
  EXPECT_EQ(vyntest::ParentIdsOf(read, read.FindNode("B")), (std::vector<std::string>{"A"}));
  std::string equation;
  dynamic_cast<VYN_equation*>(read.GetNode(read.FindNode("B"))->Definition())->GetEquation().Write(equation);
  // The default equation that comes back names the node's parent as its right-hand side.
  EXPECT_EQ(equation, "B=A");
  EXPECT_EQ(vyntest::TakeLoggedMessages(), std::vector<std::string>{});
}

// The words of a node's kind line and chance line for each definition type;
// a type of neither kind is reported.
TEST_F(NeticaWriteTest, KindWordsOfEachType) {
  // The two words are null where a type has no such line. VYN_TYPE_DISCRETE has neither word, and
  // it is the only case that logs an error.
  ExpectMessages();
  const struct {
    int type;
    const char* kind;
    const char* chance;
  } cases[] = {{VYN_CPT, "NATURE", "CHANCE"},         {VYN_TRUTHTABLE, "NATURE", "DETERMIN"},
               {VYN_NOISY_MAX, "NATURE", "CHANCE"},   {VYN_LIST, "DECISION", nullptr},
               {VYN_TABLE, "UTILITY", nullptr},       {VYN_EQUATION, "NATURE", "DETERMIN"},
               {VYN_TYPE_DISCRETE, nullptr, nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    // Flushing before each case leaves only that case's messages in the log.
    ErrorH.Flush();
    const char* kind = VYN_neticaSpeaker::GetNodeKind(c.type);
    EXPECT_STREQ(kind, c.kind);
    EXPECT_STREQ(VYN_neticaSpeaker::GetNodeChanceness(c.type), c.chance);
    // A message is expected only when no kind word comes back.
    EXPECT_EQ(LoggedMessages(), kind != nullptr ? std::vector<std::string>{}
                                             : std::vector<std::string>{"ERROR: Unsupported node type"});
  }
}

}  // namespace
}  // namespace netica_write_test
