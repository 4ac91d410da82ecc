// The Hugin and MSBN speakers side by side: the writers' layout against
// golden files and the Parts' writing edge cases, refusals before anything
// is opened, round trips of a network of every kind the formats hold, and
// line ends (CR LF, CR only, a byte-order mark) that leave a read unchanged.
//
// The network written (arcs point down; outcome counts in brackets):
//
//   Rain[2] (CPT) ------------> Sprinkler[2] (CPT)
//      |     \                      |
//      |      +--> Wet[3] (NOISY_MAX) <--+
//      |                |
//      v                v
//   Gain (TABLE) <-- Act[2] (LIST)     Alarm[2] (TRUTHTABLE, parent Wet)
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "foundation/errorstrings.h"
#include "foundation/generalclases.h"
#include "foundation/stringarray.h"
#include "netbuild.h"
#include "netcompare.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodedef.h"
#include "network/submodel.h"
#include "readcase.h"
#include "vyntest.h"

namespace foreign_formats_test {
namespace {

namespace fs = std::filesystem;

using vyntest::FileText;
using vyntest::LoggedMessages;
using vyntest::LogText;
using vyntest::Place;
using vyntest::Strings;

struct Format {
  const char* name;
  int id;
  const char* folder;  // of its fixtures under tests/data
  const char* extension;
  const char* unsupported;  // the format's name in "Node type not supported by ..."
  const char* refusal;      // the message for a multi-attribute utility node
};

const Format kHugin = {"Hugin", VYN_FORMAT_HUGIN, "hugin", ".net", "Hugin",
                       "ERROR: This Network cannot be saved in Hugin format"};
const Format kMsbn = {"Msbn", VYN_FORMAT_MICROSOFT, "msbn", ".dsc", "MSBN",
                      "ERROR: This Network cannot be saved in Microsotf format"};

std::ostream& operator<<(std::ostream& os, const Format& f) { return os << f.name; }
std::string FormatName(const ::testing::TestParamInfo<Format>& info) { return info.param.name; }

// The network of the file comment, with names that need escapes, positions,
// user properties and a node size of its own.
void BuildAllKinds(VYN_network& net) {
  vyntest::Builder b(net);
  net.Header().SetName("Lawn \"care\"");
  net.Submodels().DefaultNodeAspect().position.width = 80;
  net.Submodels().DefaultNodeAspect().position.height = 40;
  const int rain = b.Cpt("Rain", 2, {}, {0.2, 0.8});
  const int sprinkler = b.Cpt("Sprinkler", 2, {rain}, {0.01, 0.99, 0.4, 0.6});
  const int wet = b.Max("Wet", 3, {rain, sprinkler},
                        {0.7, 0.2, 0.1, 0, 0, 1, 0.5, 0.25, 0.25, 0, 0, 1, 0.05, 0.05, 0.9});
  const int alarm = b.Node(VYN_TRUTHTABLE, "Alarm", 2, {wet});
  EXPECT_EQ(
      net.GetNode(alarm)->Definition()->SetDefinition(vyntest::Strings({"State0", "State0", "State1"})),
      VYN_NO_ERROR);
  const int act = b.Node(VYN_LIST, "Act", 2, {});
  const int gain = net.AddNode(VYN_TABLE, "Gain");
  EXPECT_EQ(net.AddArc(act, gain), VYN_NO_ERROR);
  EXPECT_EQ(net.AddArc(rain, gain), VYN_NO_ERROR);
  EXPECT_EQ(net.GetNode(gain)->Definition()->SetDefinition(vyntest::Doubles({10, -5.5, 0, 1.25})),
            VYN_NO_ERROR);
  net.GetNode(rain)->Info()->header.SetName("Rain \"today\"");
  net.GetNode(sprinkler)->Info()->header.SetName("C:\\garden\\sprinkler");
  net.GetNode(wet)->Info()->header.SetName("two\nlines");
  net.GetNode(rain)->Info()->userProperties.AddProperty("note", "say \"hi\"\tthen \\ go");
  net.GetNode(rain)->Info()->userProperties.AddProperty("HR_Group", "1");
  const int positions[][3] = {{rain, 100, 50},  {sprinkler, 300, 50}, {wet, 200, 150},
                              {alarm, 200, 250}, {act, 400, 150},      {gain, 300, 250}};
  for (const auto& p : positions) Place(net, p[0], p[1], p[2]);
}

class ForeignFormatTest : public vyntest::VynTest, public ::testing::WithParamInterface<Format> {
 protected:
  std::string Path(const std::string& stem) const {
    return (dir / (stem + GetParam().extension)).string();
  }
  int Write(VYN_network& net, const std::string& path) {
    return net.WriteFile(path.c_str(), GetParam().id, nullptr);
  }
  int Read(VYN_network& net, const std::string& path) {
    return net.ReadFile(path.c_str(), GetParam().id, nullptr);
  }

  fs::path dir = vyntest::TempDir();
};

TEST_P(ForeignFormatTest, WritesTheGoldenLayout) {
  VYN_network net;
  BuildAllKinds(net);
  const std::string path = Path("all_kinds");
  ASSERT_EQ(Write(net, path), VYN_NO_ERROR) << LogText();
  const std::string golden =
      vyntest::TestData(std::string(GetParam().folder) + "/all_kinds" + GetParam().extension + ".golden");
  EXPECT_EQ(FileText(path), FileText(golden)) << "written: " << path << "\ngolden: " << golden;
}

// What each format keeps: the structure and tables (chance kinds as their
// tables), names with quotes, backslashes and line breaks, positions (Hugin:
// relative ones), and Hugin's user properties and node size.
TEST_P(ForeignFormatTest, RoundTripsKeepWhatTheFormatHolds) {
  const Format& f = GetParam();
  VYN_network original;
  BuildAllKinds(original);
  ASSERT_EQ(Write(original, Path("first")), VYN_NO_ERROR) << LogText();
  VYN_network read;
  ASSERT_EQ(Read(read, Path("first")), VYN_NO_ERROR) << LogText();
  ASSERT_EQ(Write(read, Path("second")), VYN_NO_ERROR) << LogText();

  vyntest::ExpectSameNetwork(original, read, 1e-8, false);
  const struct {
    const char* id;
    int type;
  } kinds[] = {{"Rain", VYN_CPT},   {"Sprinkler", VYN_CPT}, {"Wet", VYN_CPT},
               {"Alarm", VYN_CPT},  {"Act", VYN_LIST},      {"Gain", VYN_TABLE}};
  for (const auto& k : kinds) {
    EXPECT_EQ(read.GetNode(read.FindNode(k.id))->Definition()->GetType(), k.type) << k.id;
  }
  for (int h = original.GetFirstNode(); h >= 0; h = original.GetNextNode(h)) {
    VYN_node* want = original.GetNode(h);
    VYN_node* got = read.GetNode(read.FindNode(want->GetId()));
    SCOPED_TRACE(want->GetId());
    EXPECT_STREQ(got->Info()->header.GetName(), want->Info()->header.GetName());
    const VYN_rectangle& a = want->Info()->screenInfo.position;
    const VYN_rectangle& b = got->Info()->screenInfo.position;
    EXPECT_EQ(b.center_X, a.center_X);
    if (f.id == VYN_FORMAT_MICROSOFT) {
      EXPECT_EQ(b.center_Y, a.center_Y);
    } else {
      // Flipped twice around heights of their own: shifted, never reordered.
      const VYN_rectangle& rainA = original.GetNode(original.FindNode("Rain"))->Info()->screenInfo.position;
      const VYN_rectangle& rainB = read.GetNode(read.FindNode("Rain"))->Info()->screenInfo.position;
      EXPECT_EQ(b.center_Y - rainB.center_Y, a.center_Y - rainA.center_Y);
    }
  }
  if (f.id == VYN_FORMAT_MICROSOFT) {
    EXPECT_STREQ(read.Header().GetName(), "Lawn \"care\"");
    // Everything written is read back: the second write is the first.
    EXPECT_EQ(FileText(Path("second")), FileText(Path("first")));
    return;
  }
  VYN_node* rain = read.GetNode(read.FindNode("Rain"));
  ASSERT_EQ(rain->Info()->userProperties.GetNumberOfProperties(), 2);
  EXPECT_STREQ(rain->GetUserProperty("note"), "say \"hi\"\tthen \\ go");
  EXPECT_STREQ(rain->GetUserProperty("HR_Group"), "1");
  EXPECT_EQ(read.Submodels().DefaultNodeAspect().position.width, 80);
  EXPECT_EQ(read.Submodels().DefaultNodeAspect().position.height, 40);
  // The positions settle after one read: the second and third writes agree.
  VYN_network again;
  ASSERT_EQ(Read(again, Path("second")), VYN_NO_ERROR) << LogText();
  ASSERT_EQ(Write(again, Path("third")), VYN_NO_ERROR) << LogText();
  EXPECT_EQ(FileText(Path("third")), FileText(Path("second")));
}

TEST_P(ForeignFormatTest, RefusesUnsupportedKindsBeforeOpeningAnything) {
  ExpectMessages();
  const Format& f = GetParam();
  struct Case {
    const char* what;
    int type;
    std::string message;
  };
  const Case cases[] = {
      {"CAST", VYN_CAST, std::string("ERROR: 'Odd' : Node type not supported by ") + f.unsupported},
      {"MAU", VYN_MAU, f.refusal},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vyntest::ExpectWriteRefused(
        c.type, f.id, dir, f.extension,
        {c.message, std::string("ERROR: Node [Odd] is of kind ") + c.what + ", which the " + f.unsupported +
                        " format cannot hold"});
  }
}

// Copies of a fixture with other line ends read into the same network with
// the same messages, line numbers included.
TEST_P(ForeignFormatTest, LineEndsLeaveTheReadUnchanged) {
  ExpectMessages();
  const Format& f = GetParam();
  const std::string fixture = f.id == VYN_FORMAT_HUGIN ? "bad/data_count_short.net" : "bad/value_line_short.dsc";
  const std::string text = FileText(vyntest::TestData(std::string(f.folder) + "/" + fixture));
  ASSERT_NE(text.find('\n'), std::string::npos);
  VYN_network reference;
  std::ofstream(Path("lf"), std::ios::binary) << text;
  ASSERT_EQ(Read(reference, Path("lf")), VYN_NO_ERROR);
  const std::vector<std::string> messages = LoggedMessages();
  ASSERT_FALSE(messages.empty());
  for (const vyntest::LineEndCopy& copy : vyntest::LineEndCopies(text)) {
    SCOPED_TRACE(copy.name);
    ErrorH.Flush();
    std::ofstream(Path(copy.name), std::ios::binary) << copy.text;
    VYN_network net;
    ASSERT_EQ(Read(net, Path(copy.name)), VYN_NO_ERROR) << LogText();
    EXPECT_EQ(LoggedMessages(), messages);
    vyntest::ExpectSameNetwork(reference, net, 0.0, true);
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, ForeignFormatTest, ::testing::Values(kHugin, kMsbn), FormatName);

// The Parts' writing edge cases, one small network each.

struct WriteCase {
  const char* name;
  const Format* format;
  std::function<void(VYN_network&)> build;
  std::vector<std::string> lines;    // lines the file must hold
  std::vector<std::string> missing;  // texts it must not hold
};

std::ostream& operator<<(std::ostream& os, const WriteCase& c) { return os << c.name; }

class ForeignWriteCaseTest : public vyntest::VynTest, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(ForeignWriteCaseTest, WritesTheExpectedLines) {
  const WriteCase& c = GetParam();
  VYN_network net;
  c.build(net);
  const std::string path = (vyntest::TempDir() / (std::string("out") + c.format->extension)).string();
  ASSERT_EQ(net.WriteFile(path.c_str(), c.format->id, nullptr), VYN_NO_ERROR) << LogText();
  const std::string text = FileText(path);
  std::vector<std::string> lines;
  std::string line;
  for (char ch : text) {
    if (ch == '\n') {
      lines.push_back(line);
      line.clear();
    } else {
      line.push_back(ch);
    }
  }
  for (const std::string& want : c.lines) {
    EXPECT_NE(std::find(lines.begin(), lines.end(), want), lines.end()) << "no line '" << want << "' in:\n" << text;
  }
  for (const std::string& no : c.missing) {
    EXPECT_EQ(text.find(no), std::string::npos) << "'" << no << "' in:\n" << text;
  }
}

// One chance node "A" with the outcomes a and b, no name, at (10, 100),
// height 36.
void SingleNode(VYN_network& net) {
  const int a = vyntest::Builder(net).Cpt("A", 2, {}, {0.25, 0.75});
  net.GetNode(a)->Definition()->RenameOutcomes(vyntest::Strings({"a", "b"}));
  net.GetNode(a)->Info()->header.SetName(nullptr);
  Place(net, a, 10, 100);
  net.GetNode(a)->Info()->screenInfo.position.height = 36;
}

// A -> B with two outcomes each, and a utility U of A.
void ChainWithUtility(VYN_network& net) {
  vyntest::Builder b(net);
  const int a = b.Cpt("A", 2, {}, {0.1, 0.9});
  b.Cpt("B", 2, {a}, {0.2, 0.8, 0.3, 0.7});
  const int u = net.AddNode(VYN_TABLE, "U");
  EXPECT_EQ(net.AddArc(a, u), VYN_NO_ERROR);
  net.GetNode(u)->Definition()->SetDefinition(vyntest::Doubles({5, -1}));
}

const WriteCase kWriteCases[] = {
    // H = 100 - 36 / 2 = 82; the written y is H minus the centre y.
    {"HuginHeightFlip", &kHugin, SingleNode, {"    position = (10 -18);"}, {}},
    {"HuginStatesTwoBlanksApart", &kHugin, SingleNode, {"    states = (\"a\"  \"b\");"}, {}},
    {"HuginNoLabelWithoutName", &kHugin, SingleNode, {"node A"}, {"label"}},
    {"HuginPotentials",
     &kHugin,
     ChainWithUtility,
     {"potential (A |)", "    data = (0.10000000 0.90000000);", "potential (B | A)",
      "    data = ((0.20000000 0.80000000)", "        (0.30000000 0.70000000));", "potential (U | A)",
      "    data = (5.00000000 -1.00000000);"},
     {}},
    {"MsbnRowsWithCoordinates",
     &kMsbn,
     ChainWithUtility,
     {"probability (B | A)", "    (0) : 0.20000000, 0.80000000;", "    (1) : 0.30000000, 0.70000000;",
      "probability (A)", "    0.10000000, 0.90000000;", "utility (U | A)", "    (0) : 5.00000000;",
      "    (1) : -1.00000000;"},
     {}},
    {"MsbnUtilityWithoutTypeLines", &kMsbn, ChainWithUtility, {"node U", "    label : utility;"},
     {"discrete[0]", "discrete[-"}},
    {"MsbnUnnamedNetwork", &kMsbn,
     [](VYN_network& net) {
       SingleNode(net);
       net.Header().SetName(nullptr);
     },
     {"belief network \"_Unnamed_Network_\""}, {}},
};

INSTANTIATE_TEST_SUITE_P(Cases, ForeignWriteCaseTest, ::testing::ValuesIn(kWriteCases),
                         [](const ::testing::TestParamInfo<WriteCase>& param) { return param.param.name; });

}  // namespace
}  // namespace foreign_formats_test
