// Reading the native text format: a fixture that uses every statement, the
// legacy noisy kinds, messages and recovery after bad statements, the result
// codes (the mutated fixtures are read in mutated_input_test.cpp).
//
// every_statement.vyn (submodels Outer > Inner):
//
//   Rain --> Sprinkler     Cause --> Effect (CAST)     Gate (DeMorgan)
//   Rain, Sprinkler --> Wet (noisy-MAX) --> Alarm (truth table)
//   Act (decision), Rain --> Gain (utility)
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <random>
#include <string>
#include <vector>

#include "definitions/defcast.h"
#include "definitions/defcpt.h"
#include "definitions/defnoisymax.h"
#include "definitions/deftable.h"
#include "definitions/deftruthtable.h"
#include "formats/text/vyn.h"
#include "foundation/errorstrings.h"
#include "foundation/general.h"
#include "foundation/idarray.h"
#include "network/extradefinition.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodecost.h"
#include "network/nodedef.h"
#include "network/submodel.h"
#include "vyntest.h"

namespace vyn_read_test {
namespace {

// Writes in binary mode so the text reaches the reader byte for byte, with no line-ending
// translation. The temporary stream is flushed and closed at the end of the statement, so the file
// is complete before the path is handed to ReadFile.
std::string WriteFile(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
  return path.string();
}

using vyntest::ReadWholeFile;

// Fetches the log again on each call, so it always shows the messages logged since the last
// ErrorH.Flush().
std::vector<std::string> Messages() { return vyntest::LoggedMessages(); }

// Compares whole messages, not substrings, so an expected text must carry its full prefix, such as
// "(line N) : ERROR: ".
bool HasMessage(const std::string& text) {
  for (const std::string& m : Messages()) {
    if (m == text) return true;
  }
  return false;
}

// Puts each logged message on its own indented line. The result is streamed after failing
// assertions so the whole log shows in the failure output.
std::string Joined() {
  std::string all;
  for (const std::string& m : Messages()) all += "\n  " + m;
  return all;
}

// Looks the identifier up and fetches the node in one step; tests compare the result with nullptr
// to check whether a node exists.
VYN_node* Node(VYN_network& net, const char* id) { return net.GetNode(net.FindNode(id)); }

// Names come from the node's definition in outcome order, so both named outcomes and defaults such
// as State0, State1 can be compared as one ordered list.
std::vector<std::string> OutcomeNames(VYN_network& net, const char* id) {
  std::vector<std::string> out;
  VYN_idArray* names = Node(net, id)->Definition()->GetOutcomesNames();
  for (int i = 0; i < names->NumItems(); ++i) out.emplace_back(names->Subscript(i));
  return out;
}

// Copies the matrix in its flat storage order into a std::vector, so a whole table can be compared
// with EXPECT_EQ and printed if the check fails.
std::vector<double> Items(const VYN_Dmatrix& m) {
  std::vector<double> out;
  for (int i = 0; i < m.GetSize(); ++i) out.push_back(m.Subscript(i));
  return out;
}

// Same copy for a double array, used for weights, costs and converted probabilities.
std::vector<double> Items(const VYN_doubleArray& a) {
  std::vector<double> out;
  for (int i = 0; i < a.NumItems(); ++i) out.push_back(a.Subscript(i));
  return out;
}

// Same copy for an int array, used for fault states and strength orders.
std::vector<int> Items(const VYN_intArray& a) {
  std::vector<int> out;
  for (int i = 0; i < a.NumItems(); ++i) out.push_back(a.Subscript(i));
  return out;
}

// Keeps the order GetParents returns and filters by arc type, so normal parents and
// observation-cost parents are checked separately. Expected lists are ordered, so a reversed
// PARENTS list would fail.
std::vector<std::string> ParentIds(VYN_network& net, const char* id, vyn_arcType type) {
  std::vector<std::string> out;
  const VYN_intArray& parents = net.GetParents(net.FindNode(id), type);
  for (int i = 0; i < parents.NumItems(); ++i) out.emplace_back(net.GetNode(parents[i])->GetId());
  return out;
}

// The size is asserted first, so the loop can never index past the shorter vector. The 1e-9
// tolerance is for values the engine computes by conversion rather than reads verbatim; "at i"
// names the differing entry.
void ExpectNear(const std::vector<double>& got, const std::vector<double>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-9) << "at " << i;
}

// Rectangles are stored as centre plus size; the arguments follow the order of the four numbers in
// the text: x, y, width, height.
void ExpectRectangle(const VYN_rectangle& r, int x, int y, int w, int h) {
  EXPECT_EQ(r.center_X, x);
  EXPECT_EQ(r.center_Y, y);
  EXPECT_EQ(r.width, w);
  EXPECT_EQ(r.height, h);
}

// Gives each test a fresh network and one helper for reading inline text.
class VynReadTest : public vyntest::VynTest {
 protected:
  // Every call overwrites the same input.vyn in the temporary directory. The format is forced to
  // VYN rather than taken from the extension, and the read's result code is returned for the test
  // to compare.
  int ReadText(const std::string& text) {
    std::string path = WriteFile(vyntest::TempDir() / "input.vyn", text);
    return net.ReadFile(path.c_str(), VYN_FORMAT_VYN, nullptr);
  }

  // The network each read fills; a later ReadFile on it replaces what it held.
  VYN_network net;
};

TEST_F(VynReadTest, EveryStatementReadsIntoTheExpectedModel) {
  // Reads the fixture with the format chosen by extension, so the .vyn suffix must select the text
  // reader. The log is printed if the read fails.
  ASSERT_EQ(net.ReadFile(vyntest::TestData("vyn/every_statement.vyn").c_str(),
                         VYN_FORMAT_BY_EXTENSION, nullptr),
            VYN_NO_ERROR)
      << Joined();

  // Network records.
  EXPECT_STREQ(net.Header().GetId(), "everything");
  // The escaped quotes in the fixture's NAME string come back as plain quote characters.
  EXPECT_STREQ(net.Header().GetName(), "Every \"statement\"");
  // Escapes for newline, tab and backslash are decoded into the real characters.
  EXPECT_STREQ(net.Header().GetComment(), "two\nlines\tand a \\ backslash");
  EXPECT_STREQ(net.Creation().GetCreator(), "Test author");
  EXPECT_STREQ(net.Creation().GetCreated(), "2024-01-02");
  EXPECT_STREQ(net.Creation().GetModified(), "2024-03-04");
  // Network settings outside the header are read as plain integer and enum fields.
  EXPECT_EQ(net.numberOfSamples, 5000);
  EXPECT_EQ(net.faultNameFormat, VYN_SHOWAS_NODE);
  // Properties keep the order in which they are written, so index 0 is the first one in the file.
  ASSERT_EQ(net.UserProperties().GetNumberOfProperties(), 2);
  EXPECT_STREQ(net.UserProperties().GetPropertyName(0), "author");
  EXPECT_STREQ(net.UserProperties().GetPropertyValue(0), "someone");
  EXPECT_STREQ(net.UserProperties().GetPropertyName(1), "version");
  EXPECT_STREQ(net.UserProperties().GetPropertyValue(1), "1.5");
  ASSERT_EQ(net.Documentation().GetNumberOfDocuments(), 1);
  EXPECT_STREQ(net.Documentation().GetDocumentTitle(0), "Manual");
  // A doubled backslash in the path string reads as a single backslash.
  EXPECT_STREQ(net.Documentation().GetDocumentPath(0), "C:\\docs\\manual.pdf");

  // Main submodel.
  VYN_submodelHandler& subs = net.Submodels();
  // The main submodel always exists and is addressed by VYN_MAIN_SUBMODEL, not by name.
  VYN_submodel* main = subs.GetSubmodel(VYN_MAIN_SUBMODEL);
  ASSERT_NE(main, nullptr);
  ExpectRectangle(main->screenInfo.position, 10, 20, 30, 40);
  EXPECT_EQ(main->screenInfo.color, 16777215);
  EXPECT_EQ(main->screenInfo.selColor, 255);
  EXPECT_EQ(main->screenInfo.font, 3);
  EXPECT_EQ(main->screenInfo.fontColor, 65280);
  EXPECT_EQ(main->screenInfo.borderThickness, 2);
  EXPECT_EQ(main->screenInfo.borderColor, 128);
  // Only the bits under VYN_SCREEN_DEFAULT_FLAGS are compared, so any other flag bits the reader
  // sets do not affect the check.
  EXPECT_EQ(main->screenInfo.flags & VYN_SCREEN_DEFAULT_FLAGS, VYN_SCREEN_SHOW_OUT_ARCS);
  ExpectRectangle(main->window, 1, 2, 300, 400);
  EXPECT_EQ(main->backgroundColor, 12345);
  // Texts and rectangles of the text boxes are parallel arrays; both must have one entry per
  // SCREENCOMMENT.
  ASSERT_EQ(main->textBoxes.texts.NumItems(), 2);
  ASSERT_EQ(main->textBoxes.rectangles.NumItems(), 2);
  ExpectRectangle(main->textBoxes.rectangles.Subscript(0), 5, 6, 7, 8);
  EXPECT_STREQ(main->textBoxes.texts.Subscript(0), "A note");
  // Negative centre coordinates are accepted as written.
  ExpectRectangle(main->textBoxes.rectangles.Subscript(1), -1, -2, 70, 80);
  EXPECT_STREQ(main->textBoxes.texts.Subscript(1), "Second note");

  // Submodels: Inner lies in Outer, Outer in the main submodel.
  int outer = subs.FindSubmodel("Outer");
  int inner = subs.FindSubmodel("Inner");
  ASSERT_GE(outer, 0);
  ASSERT_GE(inner, 0);
  // The count includes the main submodel: main, Outer and Inner.
  EXPECT_EQ(subs.GetNumberOfSubmodels(), 3);
  EXPECT_EQ(subs.GetParent(outer), VYN_MAIN_SUBMODEL);
  EXPECT_EQ(subs.GetParent(inner), outer);
  VYN_submodel* outerSub = subs.GetSubmodel(outer);
  EXPECT_STREQ(outerSub->header.GetName(), "Outer model");
  EXPECT_STREQ(outerSub->header.GetComment(), "holds Inner");
  ExpectRectangle(outerSub->screenInfo.position, 100, 110, 120, 130);
  EXPECT_EQ(outerSub->screenInfo.color, 7);
  EXPECT_EQ(outerSub->screenInfo.flags & VYN_SCREEN_DEFAULT_FLAGS, VYN_SCREEN_SHOW_IN_ARCS);
  ExpectRectangle(outerSub->window, 11, 12, 13, 14);
  EXPECT_EQ(outerSub->backgroundColor, 42);
  ASSERT_EQ(outerSub->textBoxes.texts.NumItems(), 1);
  EXPECT_STREQ(outerSub->textBoxes.texts.Subscript(0), "in outer");
  ExpectRectangle(outerSub->textBoxes.rectangles.Subscript(0), 1, 2, 3, 4);
  EXPECT_STREQ(subs.GetSubmodel(inner)->header.GetName(), "Inner model");

  // Rain: every node statement.
  ASSERT_EQ(net.GetNumberOfNodes(), 9);
  VYN_node* rain = Node(net, "Rain");
  ASSERT_NE(rain, nullptr);
  EXPECT_EQ(rain->Definition()->GetType(), VYN_CPT);
  EXPECT_STREQ(rain->Info()->header.GetName(), "Rain today");
  EXPECT_STREQ(rain->Info()->header.GetComment(), "prior");
  const VYN_screenInfo& rs = rain->Info()->screenInfo;
  ExpectRectangle(rs.position, 50, 60, 70, 35);
  EXPECT_EQ(rs.color, 1);
  EXPECT_EQ(rs.selColor, 2);
  EXPECT_EQ(rs.font, 4);
  EXPECT_EQ(rs.fontColor, 5);
  EXPECT_EQ(rs.borderThickness, 1);
  EXPECT_EQ(rs.borderColor, 6);
  EXPECT_EQ(rs.flags & VYN_SCREEN_DEFAULT_FLAGS, VYN_SCREEN_SHOW_IN_ARCS);
  // Rain is the only node marked as a target.
  EXPECT_EQ(net.IsTarget(rain->Handle()), 1);
  EXPECT_EQ(net.GetNumberOfTargets(), 1);
  // Rain sits in Outer, not in Inner, though Inner is the deeper submodel.
  EXPECT_EQ(rain->Submodel(), outer);
  EXPECT_STREQ(rain->GetUserProperty("source"), "weather");
  ASSERT_EQ(rain->Info()->documentation.GetNumberOfDocuments(), 1);
  EXPECT_STREQ(rain->Info()->documentation.GetDocumentTitle(0), "Rain info");
  EXPECT_STREQ(rain->Info()->documentation.GetDocumentPath(0), "rain.html");
  EXPECT_EQ(OutcomeNames(net, "Rain"), (std::vector<std::string>{"yes", "no"}));
  // Rain has no parents, so its CPT is a single distribution over yes and no.
  EXPECT_EQ(Items(static_cast<VYN_cpt*>(rain->Definition())->Table()),
            (std::vector<double>{0.2, 0.8}));

  // The extra definition holds the troubleshooting data; the ASSERT guards the dereferences that
  // follow.
  VYN_extraDefinition* extra = rain->ExtraDefinition();
  ASSERT_NE(extra, nullptr);
  EXPECT_EQ(extra->GetTroubleType(), VYN_TROUBLE_TARGET);
  EXPECT_TRUE(extra->IsRanked());
  EXPECT_TRUE(extra->IsMandatory());
  EXPECT_TRUE(extra->IsSetAsDefault());
  EXPECT_EQ(extra->GetShowAs(), VYN_SHOWAS_STATE);
  // One entry per outcome: yes is a fault state and no is not.
  EXPECT_EQ(Items(extra->GetFaultStates()), (std::vector<int>{1, 0}));
  EXPECT_STREQ(extra->GetFaultName(0), "Raining");
  // An outcome without a fault name yields an empty string, not a null pointer; the same holds for
  // labels and repair info below.
  EXPECT_STREQ(extra->GetFaultName(1), "");
  EXPECT_STREQ(extra->GetFaultLabels().Subscript(0), "RainFault");
  EXPECT_STREQ(extra->GetFaultLabels().Subscript(1), "");
  // The default outcome is an index: 1 is "no".
  EXPECT_EQ(extra->GetDefaultOutcome(), 1);
  ASSERT_EQ(extra->GetDocumentation(0)->GetNumberOfDocuments(), 1);
  EXPECT_STREQ(extra->GetDocumentation(0)->GetDocumentTitle(0), "yes doc");
  EXPECT_STREQ(extra->GetDocumentation(0)->GetDocumentPath(0), "yes.html");
  // Documentation is kept per outcome; the second outcome holds two documents, in file order.
  ASSERT_EQ(extra->GetDocumentation(1)->GetNumberOfDocuments(), 2);
  EXPECT_STREQ(extra->GetDocumentation(1)->GetDocumentTitle(1), "second");
  EXPECT_STREQ(extra->GetDocumentation(1)->GetDocumentPath(1), "no2.html");
  EXPECT_STREQ(extra->GetStateDescription(0), "it rains");
  EXPECT_STREQ(extra->GetStateDescription(1), "it does not");
  EXPECT_STREQ(extra->GetStateRepairInfo(0), "take an umbrella");
  EXPECT_STREQ(extra->GetStateRepairInfo(1), "");
  EXPECT_STREQ(extra->GetQuestion(), "Is it raining?");

  VYN_node* sprinkler = Node(net, "Sprinkler");
  EXPECT_EQ(sprinkler->Submodel(), inner);
  EXPECT_EQ(ParentIds(net, "Sprinkler", VYN_ARC_NORMAL), (std::vector<std::string>{"Rain"}));
  // One row per Rain outcome: given yes 0.01/0.99, given no 0.4/0.6, each row summing to 1.
  EXPECT_EQ(Items(static_cast<VYN_cpt*>(sprinkler->Definition())->Table()),
            (std::vector<double>{0.01, 0.99, 0.4, 0.6}));

  // Wet: the group (1, 0) of Sprinkler is the inverse of the order (1, 0).
  VYN_node* wet = Node(net, "Wet");
  // The type is asserted before the static_cast below, since a cast to the wrong definition class
  // would be undefined.
  ASSERT_EQ(wet->Definition()->GetType(), VYN_NOISY_MAX);
  auto* noisy = static_cast<VYN_noisyMAX*>(wet->Definition());
  EXPECT_EQ(ParentIds(net, "Wet", VYN_ARC_NORMAL), (std::vector<std::string>{"Rain", "Sprinkler"}));
  EXPECT_EQ(OutcomeNames(net, "Wet"), (std::vector<std::string>{"wet", "damp", "dry"}));
  // One strength order per parent, in parent order.
  ASSERT_EQ(noisy->GetStrengthOrders().size(), 2u);
  EXPECT_EQ(Items(noisy->GetStrengthOrders()[0]), (std::vector<int>{0, 1}));
  EXPECT_EQ(Items(noisy->GetStrengthOrders()[1]), (std::vector<int>{1, 0}));
  // Fifteen weights: two rows for each of the two parents plus a last row, five rows of three
  // outcomes. Every row sums to 1, and the rows (0, 0, 1) put all weight on "dry".
  EXPECT_EQ(Items(noisy->GetCiWeights()), (std::vector<double>{0.7, 0.2, 0.1, 0, 0, 1, 0.5, 0.25,
                                                               0.25, 0, 0, 1, 0.05, 0.05, 0.9}));
  // Wet's troubleshooting type differs from Rain's, so the trouble type is read per node.
  EXPECT_EQ(wet->ExtraDefinition()->GetTroubleType(), VYN_TROUBLE_OBSERVATION);

  // Filled by GetResultingStates below.
  VYN_stringArray resulting;
  ASSERT_EQ(Node(net, "Alarm")->Definition()->GetType(), VYN_TRUTHTABLE);
  static_cast<VYN_truthTable*>(Node(net, "Alarm")->Definition())->GetResultingStates(resulting);
  // Alarm's parent Wet has three outcomes, so there is one resulting state per Wet outcome: wet
  // and damp ring, dry is silent.
  ASSERT_EQ(resulting.NumItems(), 3);
  EXPECT_STREQ(resulting.Subscript(0), "ring");
  EXPECT_STREQ(resulting.Subscript(1), "ring");
  EXPECT_STREQ(resulting.Subscript(2), "silent");

  auto* cause = static_cast<VYN_cast*>(Node(net, "Cause")->Definition());
  auto* effect = static_cast<VYN_cast*>(Node(net, "Effect")->Definition());
  // Both types are asserted because the static_casts above are only valid for CAST definitions.
  ASSERT_EQ(cause->GetType(), VYN_CAST);
  ASSERT_EQ(effect->GetType(), VYN_CAST);
  // Exact equality holds because the values are read from decimal text and compared with the same
  // decimal literals.
  EXPECT_EQ(cause->GetBaseline(), 0.3);
  EXPECT_EQ(effect->GetBaseline(), 0.1);
  // Effect has the single parent Cause, so there is one positive and one negative weight.
  EXPECT_EQ(Items(effect->GetPositiveWeights()), (std::vector<double>{0.5}));
  EXPECT_EQ(Items(effect->GetNegativeWeights()), (std::vector<double>{-0.25}));
  EXPECT_EQ(Node(net, "Gate")->Definition()->GetType(), VYN_DEMORGAN);

  // A decision node is stored as a VYN_LIST definition whose outcomes are the choices.
  EXPECT_EQ(Node(net, "Act")->Definition()->GetType(), VYN_LIST);
  EXPECT_EQ(OutcomeNames(net, "Act"), (std::vector<std::string>{"go", "stay", "wait"}));
  VYN_node* gain = Node(net, "Gain");
  ASSERT_EQ(gain->Definition()->GetType(), VYN_TABLE);
  EXPECT_EQ(ParentIds(net, "Gain", VYN_ARC_NORMAL), (std::vector<std::string>{"Act", "Rain"}));
  // Act's three choices times Rain's two outcomes give six utilities. VYN_UNDEF shows that an
  // undefined entry is kept as undefined rather than refused.
  EXPECT_EQ(Items(static_cast<VYN_table*>(gain->Definition())->Table()),
            (std::vector<double>{10, -5.5, 0, 1, VYN_UNDEF, 2.25}));

  // Observation costs.
  EXPECT_EQ(Items(rain->ObservCost()->GetCosts()), (std::vector<double>{3.5}));
  // Observation costs have their own arc type, so Act is Sprinkler's cost parent without being a
  // normal parent.
  EXPECT_EQ(ParentIds(net, "Sprinkler", VYN_ARC_OBSERVATION_COST),
            (std::vector<std::string>{"Act"}));
  // Sprinkler's one cost parent Act has three choices, so it carries three costs. Rain has no cost
  // parents, so it has a single cost.
  EXPECT_EQ(Items(sprinkler->ObservCost()->GetCosts()), (std::vector<double>{1, 2, 0.125}));
}

TEST_F(VynReadTest, LegacyNoisyKindsBecomeNoisyMax) {
  ASSERT_EQ(
      net.ReadFile(vyntest::TestData("vyn/legacy_noisy.vyn").c_str(), VYN_FORMAT_VYN, nullptr),
      VYN_NO_ERROR)
      << Joined();
  // NOISY_OR: the legacy list is the Henrion form without the fixed rows, so
  // it reads back unchanged.
  auto* orNode = static_cast<VYN_noisyMAX*>(Node(net, "OrNode")->Definition());
  // Legacy kinds are converted on reading; no separate NOISY_OR type remains.
  ASSERT_EQ(orNode->GetType(), VYN_NOISY_MAX);
  VYN_doubleArray legacy;
  // Converts the stored weights back to the legacy layout, so the result can be compared with the
  // numbers in the fixture.
  orNode->GetLegacyNoisyOrProbabilities(legacy);
  // Two groups of three, one value per OrNode outcome, matching the file after the round trip
  // through conversion; hence the tolerance.
  ExpectNear(Items(legacy), {0.6, 0.3, 0.1, 0.05, 0.15, 0.8});
  EXPECT_EQ(OutcomeNames(net, "OrNode"), (std::vector<std::string>{"high", "mid", "low"}));

  // NOISY_AND: outcomes reversed, the parent's strengths rotated (k-1, 0, ...,
  // k-2) and every row's columns reversed.
  auto* andNode = static_cast<VYN_noisyMAX*>(Node(net, "AndNode")->Definition());
  // NOISY_AND is also stored as noisy-MAX.
  ASSERT_EQ(andNode->GetType(), VYN_NOISY_MAX);
  EXPECT_EQ(OutcomeNames(net, "AndNode"), (std::vector<std::string>{"off", "on"}));
  ASSERT_EQ(andNode->GetStrengthOrders().size(), 1u);
  // With k = 3 parent states, the rotation (k-1, 0, ..., k-2) gives {2, 0, 1}.
  EXPECT_EQ(Items(andNode->GetStrengthOrders()[0]), (std::vector<int>{2, 0, 1}));
  // Emptied so the second conversion's values are checked alone.
  legacy.Flush();
  andNode->GetLegacyNoisyOrProbabilities(legacy);
  // Three rows of two, the AndNode outcomes in their new order off, on.
  ExpectNear(Items(legacy), {0.8, 0.2, 0.7, 0.3, 0.1, 0.9});
}

TEST_F(VynReadTest, NetworkMayShareItsIdentifierWithANode) {
  // The identifier "same" names the network, a node and a submodel parent. SUBMODEL = same and
  // PARENT = same both resolve to the main submodel, while PARENTS = (same) resolves to the node.
  ASSERT_EQ(ReadText("net same\n{\n HEADER = { ID = same; NAME = \"The net\"; };\n"
                     " submodel Section { PARENT = same; };\n"
                     " node same { TYPE = CPT; SUBMODEL = same; };\n"
                     " node other { TYPE = CPT; SUBMODEL = Section; PARENTS = (same); };\n};\n"),
            VYN_NO_ERROR)
      << Joined();
  EXPECT_STREQ(net.Header().GetId(), "same");
  EXPECT_STREQ(net.Header().GetName(), "The net");
  ASSERT_NE(Node(net, "same"), nullptr);
  // The node named like the network lies in the main submodel, not in a submodel of that name.
  EXPECT_EQ(Node(net, "same")->Submodel(), VYN_MAIN_SUBMODEL);
  EXPECT_EQ(Node(net, "other")->Submodel(), net.Submodels().FindSubmodel("Section"));
  EXPECT_EQ(net.Submodels().GetParent(net.Submodels().FindSubmodel("Section")), VYN_MAIN_SUBMODEL);
  // In a parent list the shared identifier means the node, so "other" gets its arc from it.
  EXPECT_EQ(ParentIds(net, "other", VYN_ARC_NORMAL), (std::vector<std::string>{"same"}));
}

// A read that cannot begin: its code and its one message (the path stands
// for <path>); the network keeps what it held before the read.
TEST_F(VynReadTest, ReadsThatCannotBeginLeaveTheNetworkAsItWas) {
  // One unreadable input: make builds it in the given directory and returns the path to read;
  // message may hold "<path>", which is replaced by that path.
  struct Case {
    const char* name;
    std::function<std::string(const std::filesystem::path& dir)> make;
    int result;
    std::string message;
  };
  // The name and the text are captured by value, because the maker runs later, inside the loop,
  // after the call has returned.
  auto file = [](const char* name, std::string text) {
    return [name, text](const std::filesystem::path& dir) { return WriteFile(dir / name, text); };
  };
  // A 1 MiB text of printable characters drawn from the 94 codes starting at '!', with no spaces
  // or newlines. The fixed seed 7 makes the same text on every run.
  std::string noise(1 << 20, 'x');
  std::mt19937 gen(7);
  for (char& c : noise) c = static_cast<char>('!' + gen() % 94);
  // The text starts with a lowercase letter rather than punctuation.
  noise[0] = 'q';
  const Case cases[] = {
      {"missing file", [](const std::filesystem::path& dir) { return (dir / "missing.vyn").string(); },
       VYN_FILE_IO_FAILED, "OPEN FILE FAILED: <path> (No such file or directory)"},
      {"folder",
       [](const std::filesystem::path& dir) {
         // A directory named like a .vyn file, so the name alone cannot tell the reader that it is
         // not a file.
         std::filesystem::create_directory(dir / "folder.vyn");
         return (dir / "folder.vyn").string();
       },
       VYN_FILE_IO_FAILED, "OPEN FILE FAILED: <path> (Is a directory)"},
      {"empty file", file("empty.vyn", ""), VYN_END_OF_FILE, "READ FILE FAILED: <path> (empty file)"},
      {"comments only", file("comments.vyn", "// only\n/* comments */\n"), VYN_OUT_OF_RANGE,
       "No network found in <path>"},
      {"words", file("words.vyn", "hello world\n"), VYN_OUT_OF_RANGE, "No network found in <path>"},
      {"braces", file("braces.vyn", "{}"), VYN_OUT_OF_RANGE, "No network found in <path>"},
      {"upper-case NET", file("upper.vyn", "NET a { node A { TYPE = CPT; }; };"), VYN_OUT_OF_RANGE,
       "No network found in <path>"},
      {"printable noise", file("noise.vyn", noise), VYN_OUT_OF_RANGE, "No network found in <path>"},
      {"first token not lexable", file("equals.vyn", "===\nnet a\n{\n};\n"), VYN_LEXICAL_ERROR,
       "ERROR: Line 1 : UNKNOWN CHARACTER"},
      {"first token too long", file("long.vyn", std::string(100000, 'a') + "\nnet a { };\n"),
       VYN_LEXICAL_ERROR, "ERROR: Line 1 : TOKEN TOO LONG"},
  };
  // All inputs are written to the temporary directory shared with ReadText.
  const std::filesystem::path dir = vyntest::TempDir();
  // The known state each case starts from: one node A in a network called kept.
  const std::string before = WriteFile(dir / "before.vyn", "net kept { node A { TYPE = CPT; }; };\n");
  ExpectMessages();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Reread before every case, so each case starts from the same network whatever the previous
    // case did.
    ASSERT_EQ(net.ReadFile(before.c_str(), VYN_FORMAT_VYN, nullptr), VYN_NO_ERROR) << Joined();
    const std::string path = c.make(dir);
    // Clears the messages of the reread, so only those of the failing read are compared.
    ErrorH.Flush();
    EXPECT_EQ(net.ReadFile(path.c_str(), VYN_FORMAT_VYN, nullptr), c.result);
    std::string message = c.message;
    const std::size_t at = message.find("<path>");
    // 6 is the length of "<path>". The message holds the path the maker returned, so it matches
    // whatever the temporary directory is.
    if (at != std::string::npos) message.replace(at, 6, path);
    // Exactly one message is expected, so any follow-up error logged after the first would fail
    // the check.
    EXPECT_EQ(Messages(), std::vector<std::string>{message});
    // A read that cannot begin must leave the earlier network in place: the node and the
    // identifier both survive.
    EXPECT_EQ(net.GetNumberOfNodes(), 1);
    EXPECT_NE(Node(net, "A"), nullptr);
    EXPECT_STREQ(net.Header().GetId(), "kept");
  }
  // Clears the last case's message before the round trip.
  ErrorH.Flush();
  // An empty network written by the engine reads back as an empty network.
  VYN_network empty;
  // The network is given only an identifier, so the written file holds no nodes.
  ASSERT_EQ(empty.Header().SetId("Empty"), VYN_NO_ERROR);
  const std::string written = (dir / "written.vyn").string();
  ASSERT_EQ(empty.WriteFile(written.c_str(), VYN_FORMAT_VYN, nullptr), VYN_NO_ERROR);
  // A successful read replaces the earlier content: node A from before.vyn is gone afterwards.
  EXPECT_EQ(net.ReadFile(written.c_str(), VYN_FORMAT_VYN, nullptr), VYN_NO_ERROR) << Joined();
  EXPECT_EQ(net.GetNumberOfNodes(), 0);
  EXPECT_STREQ(net.Header().GetId(), "Empty");
}

// After a lexical error inside the network the read stops and reports that
// error alone, not what the reader then misses.
TEST_F(VynReadTest, LexicalErrorIsReportedAlone) {
  // One input whose lexical error lies inside the network block, with the result code and the
  // single message expected.
  struct Case {
    const char* name;
    std::string text;
    int result;
    const char* message;
  };
  // Each text is well formed around its one lexical fault, so any further message could only come
  // from reading on after the error.
  const Case cases[] = {
      {"long network name", "net " + std::string(100000, 'n') + "\n{\n};\n", VYN_SYNTAX_ERROR,
       "ERROR: Line 1 : TOKEN TOO LONG"},
      {"long node name", "net a\n{\n node " + std::string(100000, 'n') + " { TYPE = CPT; };\n};\n",
       VYN_LEXICAL_ERROR, "ERROR: Line 3 : TOKEN TOO LONG"},
      // One character more than the writers write (10,210).
      {"node name past the written limit", "net a\n{\n node " + std::string(10211, 'n') + " { TYPE = CPT; };\n};\n",
       VYN_LEXICAL_ERROR, "ERROR: Line 3 : TOKEN TOO LONG"},
      {"long string", "net a\n{\n HEADER = { NAME = \"" + std::string(20000, 's') + "\"; };\n};\n",
       VYN_LEXICAL_ERROR, "ERROR: Line 3 : TOKEN TOO LONG"},
      {"unknown character", "net a\n{\n node A { TYPE = CPT; };\n node B { TYPE === CPT; };\n};\n",
       VYN_LEXICAL_ERROR, "ERROR: Line 4 : UNKNOWN CHARACTER"},
  };
  // Set up once for the loop below.
  ExpectMessages();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Flushed per case so the comparison sees only this read's messages.
    ErrorH.Flush();
    EXPECT_EQ(ReadText(c.text), c.result);
    // A single-element vector: the lexical error must be the only message.
    EXPECT_EQ(Messages(), std::vector<std::string>{c.message});
  }
}

// One bad input (inline, or a file of tests/data/vyn/bad): the read's result, a message that must
// be in the log (prefix included; null: the log stays empty) and what must hold of the network
// afterwards.
struct BadCase {
  // Test name; it must be unique and usable as a gtest parameter name.
  const char* name;
  // Inline text, or a "bad/" path under the vyn test data.
  const char* text;
  // Expected result code of the whole read, often VYN_NO_ERROR when the reader recovers.
  int result;
  // Exact message that must appear somewhere in the log, or nullptr when the log must stay empty.
  const char* message;
  // Optional further checks on the network after the read; an empty function skips them.
  std::function<void(VYN_network&)> check;
};

// Lets gtest print a case by its name instead of dumping its bytes.
std::ostream& operator<<(std::ostream& os, const BadCase& c) { return os << c.name; }

// Parameterized over BadCase and reusing ReadText and net from the read fixture.
class VynBadInputTest : public VynReadTest, public ::testing::WithParamInterface<BadCase> {};

TEST_P(VynBadInputTest, ReportsAndRecovers) {
  ExpectMessages();
  const BadCase& c = GetParam();
  // A text starting with "bad/" names a broken fixture file.
  std::string text = c.text;
  // rfind with position 0 tests only for the "bad/" prefix; the file's contents then replace the
  // text and are read like inline input.
  if (text.rfind("bad/", 0) == 0) text = ReadWholeFile(vyntest::TestData("vyn/" + text));
  // The log is printed on failure so a wrong code shows what the reader reported.
  EXPECT_EQ(ReadText(text), c.result) << Joined();
  if (c.message != nullptr) {
    // The whole log is printed if the wanted message is missing, so a near-miss in wording is
    // visible.
    EXPECT_TRUE(HasMessage(c.message)) << "wanted: " << c.message << "\nlog:" << Joined();
  } else {
    // No message is expected: the first slot of the error log must be empty.
    EXPECT_EQ(ErrorH.GetErrorMessage(0), nullptr) << Joined();
  }
  // Runs after the result and message checks, on the network as the read left it.
  if (c.check) c.check(net);
}

// Two CPT nodes A -> B with the statement under test inside B (or at the
// end of the net block), so that recovery shows in what follows it.
std::string TwoNodes(const std::string& inB, const std::string& atEnd = "") {
  // B's statement under test sits before PARENTS = (A). If the reader does not recover past it,
  // the arc from A is lost, and KeepsBothNodes catches that. The atEnd text lands after B, inside
  // the net block.
  return "net t\n{\n node A\n  {\n   TYPE = CPT;\n   DEFINITION = { NAMESTATES = (a1, a2); };\n  "
         "};\n"
         " node B\n  {\n   TYPE = CPT;\n" +
         inB + "   PARENTS = (A);\n  };\n" + atEnd + "};\n";
}

// A is declared a second time, then C follows, to show that reading goes on after the refused
// duplicate.
const std::string kDuplicated =
    TwoNodes("", " node A { TYPE = CPT; };\n node C { TYPE = CPT; };\n");
// HEADERS is not a node statement; its braced body must be skipped as a whole.
const std::string kUnknownStatement = TwoNodes("   HEADERS = { ID = B; };\n");
// NAME lacks its ';', so the reader sees COMMENT where it expects ';'.
const std::string kMissingSemicolon = TwoNodes("   HEADER = { NAME = \"x\" COMMENT = \"y\"; };\n");
// MAYBE is neither of the boolean words.
const std::string kBadBoolean = TwoNodes("   TARGET = MAYBE;\n");
// A number in a list of outcome names.
const std::string kListElement = TwoNodes("   DEFINITION = { NAMESTATES = (b1, 3); };\n");
// PWEIGHTS belongs to another node kind, not to a CPT node.
const std::string kWrongKind = TwoNodes("   DEFINITION = { PWEIGHTS = (0.5); };\n");
// The cost block names the unknown X before A, to show that A's costs are still read after the
// error.
const std::string kCosts =
    TwoNodes("", " OBSERVATION_COST = { node X { COSTS = (1); }; node A { COSTS = (4); }; };\n");
// A has no cost parents, yet two costs are given.
const std::string kCostCount =
    TwoNodes("", " OBSERVATION_COST = { node A { COSTS = (4, 5); }; };\n");
// Three screen comments: one with three coordinates, one with the comma before the text missing,
// and a valid one that alone must be kept.
const std::string kScreenComment = TwoNodes(
    "",
    " SCREENCOMMENT = { (1, 2, 3), \"short\" };\n SCREENCOMMENT = { (1, 2, 3, 4) \"t\" };\n"
    " SCREENCOMMENT = { (1, 2, 3, 4), \"kept\" };\n");

// Both nodes exist and B still has its arc from A, which is only true if reading resumed before
// B's PARENTS statement.
void KeepsBothNodes(VYN_network& net) {
  EXPECT_EQ(net.GetNumberOfNodes(), 2);
  EXPECT_EQ(ParentIds(net, "B", VYN_ARC_NORMAL), (std::vector<std::string>{"A"}));
}

// Each case names the first message it looks for; the check verifies what the reader kept and what
// it dropped.
const BadCase kBadCases[] = {
    {"NetHeaderNotIdentifier", "bad/net_identifier_quoted.vyn", VYN_SYNTAX_ERROR,
     "(line 1) : ERROR: 'quoted' : Identifier expected", nullptr},
    {"TruncatedNetBlock", "bad/truncated_net_block.vyn", VYN_UNEXPECTED_END_OF_FILE,
     "(line 10) : UNEXPECTED END OF FILE", nullptr},
    {"TruncatedAfterNode", "net a\n{\n node A { TYPE = CPT; };\n", VYN_UNEXPECTED_END_OF_FILE,
     "(line 3) : ERROR: End of File : Expecting '}'", nullptr},
    {"UnterminatedString", "bad/unterminated_string.vyn", VYN_UNEXPECTED_END_OF_FILE,
     "ERROR: UNEXPECTED END OF FILE. UNTERMINATED STRING", nullptr},
    // Once a stray character, a lone carriage return now ends its line.
    {"StrayCarriageReturn", "bad/stray_carriage_return.vyn", VYN_NO_ERROR, nullptr,
     [](VYN_network& n) {
       // The fixture's lone carriage return acts as a line end, so both nodes are read and the log
       // stays empty.
       EXPECT_NE(Node(n, "A"), nullptr);
       EXPECT_NE(Node(n, "B"), nullptr);
     }},
    {"UnknownNetStatement", "net a\n{\n FOO = 3;\n node A { TYPE = CPT; };\n};\n", VYN_NO_ERROR,
     "(line 3) : ERROR: 'FOO' : Unknown Net Statement",
     [](VYN_network& n) { EXPECT_NE(Node(n, "A"), nullptr); }},
    {"UnknownParent", "bad/unknown_parent.vyn", VYN_NO_ERROR,
     "(line 4) : ERROR: Couldn't add arc from node [X] to node [B]",
     [](VYN_network& n) {
       // The unknown X is skipped while A still gets its arc. The read returns VYN_NO_ERROR, yet
       // the error handler's first entry holds VYN_OUT_OF_RANGE.
       EXPECT_EQ(ParentIds(n, "B", VYN_ARC_NORMAL), (std::vector<std::string>{"A"}));
       EXPECT_EQ(ErrorH.GetError(0), VYN_OUT_OF_RANGE);
     }},
    {"UnknownNodeStatementSkippedWithBraces", kUnknownStatement.c_str(), VYN_NO_ERROR,
     "(line 11) : ERROR: 'HEADERS' : Unknown Node Statement", KeepsBothNodes},
    {"MissingSemicolonSwallowsNext", kMissingSemicolon.c_str(), VYN_NO_ERROR,
     "(line 11) : ERROR: 'COMMENT' : ';' expected",
     [](VYN_network& n) {
       // The missing ';' swallows the COMMENT statement: NAME is kept and the comment stays null.
       KeepsBothNodes(n);
       // NAME was read before the error and is kept.
       EXPECT_STREQ(Node(n, "B")->Info()->header.GetName(), "x");
       // The swallowed COMMENT was never read, so the comment stays null.
       EXPECT_EQ(Node(n, "B")->Info()->header.GetComment(), nullptr);
     }},
    {"BadBoolean", kBadBoolean.c_str(), VYN_NO_ERROR,
     "(line 11) : ERROR: (\"MAYBE\") : Boolean Expected", KeepsBothNodes},
    {"ListElementOfWrongKind", kListElement.c_str(), VYN_NO_ERROR,
     "(line 11) : ERROR: '3' : Identifier expected",
     [](VYN_network& n) {
       // The list with a number is refused whole, so B keeps the default names State0, State1
       // rather than a partial list.
       KeepsBothNodes(n);
       EXPECT_EQ(OutcomeNames(n, "B"), (std::vector<std::string>{"State0", "State1"}));
     }},
    {"StatementOfAnotherKind", kWrongKind.c_str(), VYN_NO_ERROR,
     "(line 11) : ERROR: 'PWEIGHTS' : not a statement of a CPT node", KeepsBothNodes},
    {"DuplicatedNode", kDuplicated.c_str(), VYN_NO_ERROR,
     "(line 13) : ERROR: Couldn't Create Node (\"A\")",
     [](VYN_network& n) {
       // The duplicated A is refused, but C after it is created: A, B and C make three.
       EXPECT_EQ(n.GetNumberOfNodes(), 3);
       EXPECT_NE(Node(n, "C"), nullptr);
     }},
    {"UnknownCostNode", kCosts.c_str(), VYN_NO_ERROR,
     "(line 13) : ERROR: Couldn't Find Node (\"X\")",
     [](VYN_network& n) {
       // The unknown X is skipped and A's cost is read.
       EXPECT_EQ(Items(Node(n, "A")->ObservCost()->GetCosts()), (std::vector<double>{4}));
     }},
    {"WrongCostCount", kCostCount.c_str(), VYN_NO_ERROR,
     "(line 13) : ERROR: Wrong number of costs: 2 given, 1 expected",
     [](VYN_network& n) {
       // The refused count leaves A with a single cost, 4.
       EXPECT_EQ(Items(Node(n, "A")->ObservCost()->GetCosts()), (std::vector<double>{4}));
     }},
    {"ScreenComments", kScreenComment.c_str(), VYN_NO_ERROR,
     "(line 13) : ERROR: Wrong Number Of Screen Coordinates",
     [](VYN_network& n) {
       // The second bad screen comment is reported too, so one error does not stop the rest of the
       // block.
       EXPECT_TRUE(HasMessage("(line 14) : ERROR: 't' : ',' expected"));
       VYN_submodel* main = n.Submodels().GetSubmodel(VYN_MAIN_SUBMODEL);
       // Only the valid third comment survives; both malformed ones are dropped whole.
       ASSERT_EQ(main->textBoxes.texts.NumItems(), 1);
       EXPECT_STREQ(main->textBoxes.texts.Subscript(0), "kept");
     }},
    // Labels a file of another tool may hold: each dropped one is named.
    {"FaultLabelsThatCannotBeKept",
     "net a\n{\n node A\n  {\n   TYPE = CPT;\n   DEFINITION = { NAMESTATES = (x, y, z); };\n"
     "   EXTRA_DEFINITION = { FAULT_LABELS = (\"2p\", \"ok\", \"ok\"); };\n  };\n};\n",
     VYN_NO_ERROR, "(line 7) : ERROR: Fault label [2p] of node [A] is dropped: it is not an identifier",
     [](VYN_network& n) {
       // The duplicated "ok" is dropped on its second use and kept on the first.
       EXPECT_TRUE(HasMessage(
           "(line 7) : ERROR: Fault label [ok] of node [A] is dropped: another outcome of the node has it"));
       const VYN_idArray& labels = Node(n, "A")->ExtraDefinition()->GetFaultLabels();
       // The label array keeps one slot per outcome, with dropped labels left empty: "2p" is not
       // an identifier, and the third "ok" repeats the second.
       ASSERT_EQ(labels.NumItems(), 3);
       EXPECT_STREQ(labels.Subscript(0), "");
       EXPECT_STREQ(labels.Subscript(1), "ok");
       EXPECT_STREQ(labels.Subscript(2), "");
     }},
    {"DefinitionBeforeType",
     "net a\n{\n node A\n  {\n   DEFINITION = { NAMESTATES = (x, y); };\n"
     "   TYPE = CPT;\n  };\n};\n",
     VYN_NO_ERROR, "(line 5) : ERROR: 'DEFINITION' : TYPE expected before it",
     [](VYN_network& n) {
       // The definition given before TYPE is ignored, so A keeps the default outcome names.
       EXPECT_EQ(OutcomeNames(n, "A"), (std::vector<std::string>{"State0", "State1"}));
     }},
    {"WeightsOfTheWrongCount",
     "net a\n{\n node U { TYPE = TABLE; };\n"
     " node M { TYPE = MAU; PARENTS = (U); DEFINITION = { WEIGHTS = (0.5, 2); }; };\n};\n",
     VYN_NO_ERROR, "(line 4) : ERROR: Node [M] was expecting 1 weights but 2 were read",
     [](VYN_network& n) {
       // Refused whole: the weight of the one utility parent stays.
       VYN_Dmatrix* weights = nullptr;
       // M has one utility parent U, so one weight is expected. The two given are refused and the
       // weight stays 1.0.
       ASSERT_EQ(Node(n, "M")->Definition()->GetDefinition(&weights), VYN_NO_ERROR);
       EXPECT_EQ(Items(*weights), (std::vector<double>{1.0}));
     }},
    {"InconsistentStrengths",
     "net a\n{\n node P { TYPE = CPT; DEFINITION = { NAMESTATES = (p0, p1, p2); }; };\n"
     " node N\n  {\n   TYPE = NOISY_MAX;\n   PARENTS = (P);\n"
     "   DEFINITION = { STRENGTHS = (0, 1, 1); };\n  };\n};\n",
     VYN_NO_ERROR, "(line 8) : ERROR: NoisyMAX strengths are inconsistent for parent 0",
     [](VYN_network& n) {
       // Strengths (0, 1, 1) repeat a value and are refused; P's order stays the identity {0, 1,
       // 2}.
       auto* def = static_cast<VYN_noisyMAX*>(Node(n, "N")->Definition());
       EXPECT_EQ(Items(def->GetStrengthOrders()[0]), (std::vector<int>{0, 1, 2}));
     }},
    {"NoisyAndCountDiffers", "bad/noisy_and_count_differs.vyn", VYN_NO_ERROR,
     "(line 8) : ERROR: NOISY_AND probabilities: 3 values given, 4 expected",
     [](VYN_network& n) {
       // The error code is recorded while the read itself succeeds.
       EXPECT_EQ(ErrorH.GetError(0), VYN_OUT_OF_RANGE);
       // Refused before anything changed: the outcomes keep their order.
       EXPECT_EQ(OutcomeNames(n, "N"), (std::vector<std::string>{"State0", "State1"}));
     }},
    {"ProbabilityCountDiffers", "bad/probability_count_differs.vyn", VYN_NO_ERROR,
     "(line 8) : ERROR: Node [B] was expecting 4 numbers but 3 were read",
     [](VYN_network& n) {
       // B has two outcomes and A two, so its table needs 2 × 2 = 4 numbers; three are given.
       EXPECT_EQ(ErrorH.GetError(0), VYN_OUT_OF_RANGE);
       // Refused whole: B keeps the table it was made with; A is read.
       VYN_Dmatrix* table = nullptr;
       // B keeps its uniform starting table of four 0.5 values.
       ASSERT_EQ(Node(n, "B")->Definition()->GetDefinition(&table), VYN_NO_ERROR);
       EXPECT_EQ(Items(*table), (std::vector<double>{0.5, 0.5, 0.5, 0.5}));
       // A's own table was read normally, so the refusal touched only B.
       ASSERT_EQ(Node(n, "A")->Definition()->GetDefinition(&table), VYN_NO_ERROR);
       EXPECT_EQ(Items(*table), (std::vector<double>{0.2, 0.8}));
     }},
    {"NoisyMaxWeightCountDiffers",
     "net a\n{\n node P { TYPE = CPT; };\n"
     " node N { TYPE = NOISY_MAX; PARENTS = (P); DEFINITION = { PROBABILITIES = (0.5, 0.5, 0.1); }; };\n};\n",
     VYN_NO_ERROR, "(line 4) : ERROR: Node [N] was expecting 6 numbers but 3 were read",
     [](VYN_network& n) {
       // P has two outcomes, so there are two rows plus a last row, each with one entry per
       // outcome of N: 3 × 2 = 6 weights. After the refusal N keeps the values it was created
       // with.
       auto* def = static_cast<VYN_noisyMAX*>(Node(n, "N")->Definition());
       EXPECT_EQ(Items(def->GetCiWeights()), (std::vector<double>{0.5, 0.5, 0, 1, 0.5, 0.5}));
     }},
    {"ResultingStateCountDiffers",
     "net a\n{\n node P { TYPE = CPT; };\n"
     " node T { TYPE = TRUTHTABLE; PARENTS = (P); DEFINITION = { NAMESTATES = (x, y); RESULTINGSTATES = (y); }; "
     "};\n};\n",
     VYN_NO_ERROR, "(line 4) : ERROR: Node [T] was expecting 2 resulting states but 1 were read",
     [](VYN_network&) { EXPECT_EQ(ErrorH.GetError(0), VYN_INVALID_VALUE); }},
    // A parent listed twice gets one arc, as does one listed once.
    {"ParentListedTwice", "net a\n{\n node A { TYPE = CPT; };\n node B { TYPE = CPT; PARENTS = (A, A); };\n};\n",
     VYN_NO_ERROR, nullptr,
     [](VYN_network& n) { EXPECT_EQ(ParentIds(n, "B", VYN_ARC_NORMAL), (std::vector<std::string>{"A"})); }},
    {"TooManyOutcomeDocuments",
     "net a\n{\n node A\n  {\n   TYPE = CPT;\n   EXTRA_DEFINITION =\n    {\n"
     "     DOCUMENTATION = { \"d0\" = \"p0\"; };\n     DOCUMENTATION = { \"d1\" = \"p1\"; };\n"
     "     DOCUMENTATION = { \"d2\" = \"p2\"; };\n     QUESTION = \"q\";\n    };\n  };\n};\n",
     VYN_NO_ERROR, "(line 10) : ERROR: More DOCUMENTATION blocks than outcomes",
     [](VYN_network& n) {
       // A has the two default outcomes, so the third DOCUMENTATION block is refused. The second
       // block still belongs to outcome 1, and QUESTION after the refused block is read.
       VYN_extraDefinition* extra = Node(n, "A")->ExtraDefinition();
       EXPECT_STREQ(extra->GetDocumentation(1)->GetDocumentTitle(0), "d1");
       EXPECT_STREQ(extra->GetQuestion(), "q");
     }},
    {"WrongNumberOfStateComments",
     "net a\n{\n node A { TYPE = CPT; EXTRA_DEFINITION = { STATECOMMENTS = (\"one\"); }; };\n};\n",
     VYN_NO_ERROR, "(line 3) : Wrong number of state comments", nullptr},
    {"UnknownSubmodelParent", "net a\n{\n submodel S { PARENT = Nowhere; };\n};\n", VYN_NO_ERROR,
     "(line 3) : ERROR: (\"Nowhere\") : Unknown Submodel",
     [](VYN_network& n) {
       // The unknown parent is refused, and S is placed in the main submodel.
       EXPECT_EQ(n.Submodels().GetParent(n.Submodels().FindSubmodel("S")), VYN_MAIN_SUBMODEL);
     }},
    {"UnknownHeaderStatement",
     "net a\n{\n HEADER = { NAME = \"n\"; TITLE = \"t\"; COMMENT = \"c\"; };\n};\n", VYN_NO_ERROR,
     "(line 3) : ERROR: 'TITLE' : Unknown Header Statement",
     [](VYN_network& n) { EXPECT_STREQ(n.Header().GetComment(), "c"); }},
};

// Case names become test names, so each must be unique and made only of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, VynBadInputTest, ::testing::ValuesIn(kBadCases),
                         [](const ::testing::TestParamInfo<BadCase>& param) {
                           return param.param.name;
                         });

}  // namespace
}  // namespace vyn_read_test
