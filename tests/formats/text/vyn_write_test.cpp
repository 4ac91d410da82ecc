// The native text format's writer: the layout byte for byte against a golden
// file, write -> read -> write, long strings broken over lines, and writes
// that fail without harming an existing file.
//
// The golden network (arcs point down or along the arrows, outcome counts in
// brackets; the cost arc Season ~> Rain):
//
//   Season[3] (CPT) ----------+---------------------+
//      |                      |                     |
//   Rain[2] (CPT)          Sprinkler[2]             |
//      |    \              (TRUTHTABLE)             v
//      |     +------------------------------> Wet[2] (NOISY_MAX, target)
//      v                                            |
//   Utility (TABLE) <-- Act[2] (LIST)          Slip[3] (NOISY_ADDER)
//
//   CastA, CastB --> CastC (CAST)              DmA --> DmB (DEMORGAN)
//
// Submodels: Outside (holding Rain) inside the main submodel, Garden (holding
// Sprinkler) inside Outside.
#include "formats/text/vyn.h"

#include "definitions/defcast.h"
#include "definitions/defmau.h"
#include "definitions/defnoisymax.h"
#include "equations/defequationscc.h"
#include "foundation/doublearray.h"
#include "foundation/errorstrings.h"
#include "foundation/general.h"
#include "foundation/generalclases.h"
#include "foundation/intarray.h"
#include "foundation/stringarray.h"
#include "network/extradefinition.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodecost.h"
#include "network/nodedef.h"
#include "network/submodel.h"
#include "netbuild.h"
#include "netcompare.h"
#include "vyntest.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace vyn_write_test {
namespace {

namespace fs = std::filesystem;

std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void Spit(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// The names in a folder, to see that no temporary file was left behind.
std::vector<std::string> Listing(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

VYN_stringArray Strings(std::initializer_list<const char*> items) {
  VYN_stringArray out;
  for (const char* s : items) out.Add(s);
  return out;
}

VYN_intArray Ints(std::initializer_list<int> items) {
  VYN_intArray out;
  for (int v : items) out.Add(v);
  return out;
}

VYN_doubleArray Doubles(std::initializer_list<double> items) {
  VYN_doubleArray out;
  for (double v : items) out.Add(v);
  return out;
}

class VynWriteTest : public vyntest::VynTest {
 protected:
  int Add(VYN_network& net, int type, const char* id) {
    int handle = net.AddNode(type, id);
    EXPECT_GE(handle, 0) << id;
    return handle;
  }
  static VYN_nodeDefinition& Def(VYN_network& net, int handle) {
    return *net.GetNode(handle)->Definition();
  }
  static VYN_extraDefinition& Extra(VYN_network& net, int handle) {
    return *net.GetNode(handle)->ExtraDefinition();
  }
  static void Screen(VYN_network& net, int handle, int x, int y, int flags) {
    VYN_screenInfo& s = net.GetNode(handle)->Info()->screenInfo;
    s.position.center_X = x;
    s.position.center_Y = y;
    s.position.width = 76;
    s.position.height = 36;
    s.color = 0xE0FFE0;
    s.selColor = 0xFF;
    s.font = 7;
    s.fontColor = 0;
    s.borderThickness = 1;
    s.borderColor = 0x808080;
    s.flags = flags;
  }

  // The network of the file comment, with every kind and record that the
  // format writes.
  void BuildGoldenNetwork(VYN_network& net) {
    ASSERT_EQ(net.Header().SetId("Weather"), VYN_NO_ERROR);
    net.Header().SetName("Weather and the lawn");
    net.Header().SetComment("A net\twith \"all\" kinds\nof nodes, C:\\temp included");
    net.Creation().SetCreator("vyn writer tests");
    net.Creation().SetCreated("2024-01-01");
    net.Creation().SetModified("2024-01-02");
    net.numberOfSamples = 5000;
    net.faultNameFormat = VYN_SHOWAS_STATE;
    net.UserProperties().AddProperty("Author", "Ann \"A\" Smith");
    net.UserProperties().AddProperty("Store", "C:\\data\\weather.vyn");
    net.Documentation().AddDocument("Manual", "C:\\docs\\weather manual.pdf");

    VYN_submodelHandler& subs = net.Submodels();
    VYN_submodel* main = subs.GetSubmodel(VYN_MAIN_SUBMODEL);
    main->window.center_X = 400;
    main->window.center_Y = 300;
    main->window.width = 800;
    main->window.height = 600;
    main->backgroundColor = 0xFFFFFF;
    VYN_rectangle box;
    box.center_X = 100;
    box.center_Y = 50;
    box.width = 120;
    box.height = 30;
    main->textBoxes.rectangles.Add(box);
    main->textBoxes.texts.Add("Main \"note\"");
    int outside = subs.CreateSubmodel(VYN_MAIN_SUBMODEL, "Outside");
    ASSERT_GE(outside, 0);
    int garden = subs.CreateSubmodel(outside, "Garden");
    ASSERT_GE(garden, 0);
    VYN_submodel* gardenSub = subs.GetSubmodel(garden);
    gardenSub->header.SetName("The garden");
    gardenSub->screenInfo.position.center_X = 300;
    gardenSub->screenInfo.position.center_Y = 200;
    gardenSub->screenInfo.position.width = 90;
    gardenSub->screenInfo.position.height = 40;
    gardenSub->backgroundColor = 0xEEEEEE;
    box.center_X = 10;
    gardenSub->textBoxes.rectangles.Add(box);
    gardenSub->textBoxes.texts.Add("Garden note");

    const int season = Add(net, VYN_CPT, "Season");
    const int rain = Add(net, VYN_CPT, "Rain");
    const int sprinkler = Add(net, VYN_TRUTHTABLE, "Sprinkler");
    const int wet = Add(net, VYN_NOISY_MAX, "Wet");
    const int slip = Add(net, VYN_NOISY_ADDER, "Slip");
    const int act = Add(net, VYN_LIST, "Act");
    const int utility = Add(net, VYN_TABLE, "Utility");
    const int castA = Add(net, VYN_CAST, "CastA");
    const int castB = Add(net, VYN_CAST, "CastB");
    const int castC = Add(net, VYN_CAST, "CastC");
    const int dmA = Add(net, VYN_DEMORGAN, "DmA");
    const int dmB = Add(net, VYN_DEMORGAN, "DmB");

    ASSERT_EQ(Def(net, season).SetNumberOfOutcomes(Strings({"Winter", "Summer", "Autumn"})), 0);
    ASSERT_EQ(Def(net, season).SetDefinition(Doubles({1.0 / 3, 1.0 / 3, 1.0 / 3})), 0);
    ASSERT_EQ(Def(net, rain).SetNumberOfOutcomes(Strings({"Yes", "No"})), 0);
    ASSERT_EQ(Def(net, sprinkler).SetNumberOfOutcomes(Strings({"On", "Off"})), 0);
    ASSERT_EQ(Def(net, wet).SetNumberOfOutcomes(Strings({"Wet", "Dry"})), 0);
    ASSERT_EQ(Def(net, act).SetNumberOfOutcomes(Strings({"Treat", "Wait"})), 0);

    for (auto arc : {std::pair<int, int>{season, rain}, {season, sprinkler}, {season, wet},
                     {rain, wet}, {wet, slip}, {act, utility}, {rain, utility},
                     {castA, castC}, {castB, castC}, {dmA, dmB}}) {
      ASSERT_EQ(net.AddArc(arc.first, arc.second), VYN_NO_ERROR);
    }
    ASSERT_EQ(net.AddObservCostArc(season, rain), VYN_NO_ERROR);

    ASSERT_EQ(Def(net, rain).SetDefinition(Doubles({0.8, 0.2, 0.1, 0.9, 0.45, 0.55})), 0);
    ASSERT_EQ(Def(net, sprinkler).SetDefinition(Strings({"Off", "On", "On"})), 0);
    auto& noisy = dynamic_cast<VYN_noisyMAX&>(Def(net, wet));
    ASSERT_EQ(noisy.SetParentOutcomeStrengths(0, Ints({2, 0, 1})), 0);
    // Rows: Season's three in strength order, Rain's two, the leak.
    ASSERT_EQ(noisy.SetDefinition(Doubles({0.9, 0.1, 0.6, 0.4, 0.0, 1.0, 0.7, 0.3, 0.0, 1.0,
                                           0.05, 0.95})),
              0);
    ASSERT_EQ(Def(net, utility)
                  .SetDefinition(Doubles({-10.5, VYN_UNDEF, VYN_ILLEGAL, VYN_NA})),
              0);
    auto& cast = dynamic_cast<VYN_cast&>(Def(net, castC));
    ASSERT_EQ(cast.SetPositiveWeights(Doubles({0.5, 0.25})), 0);
    ASSERT_EQ(cast.SetNegativeWeights(Doubles({-0.3, 0.0})), 0);
    ASSERT_EQ(cast.SetBaseline(0.4), 0);
    ASSERT_EQ(net.GetNode(rain)->ObservCost()->SetCosts(Doubles({1.5, VYN_UNDEF, 0.0})), 0);

    ASSERT_EQ(net.GetNode(rain)->SetSubmodel(outside), VYN_NO_ERROR);
    ASSERT_EQ(net.GetNode(sprinkler)->SetSubmodel(garden), VYN_NO_ERROR);
    ASSERT_EQ(net.SetTarget(wet), VYN_NO_ERROR);

    Screen(net, season, 50, 40, VYN_SCREEN_DEFAULT_FLAGS);
    Screen(net, sprinkler, 150, 40, VYN_SCREEN_SHOW_OUT_ARCS);
    Screen(net, wet, 100, 140, 0);
    net.GetNode(rain)->Info()->header.SetName(
        "Rain in the region during the whole season, as the station measures it");
    net.GetNode(season)->Info()->userProperties.AddProperty("Unit", "none");
    net.GetNode(wet)->Info()->documentation.AddDocument("Wet doc", "/tmp/wet.txt");

    VYN_extraDefinition& rainExtra = Extra(net, rain);
    rainExtra.SetTroubleType(VYN_TROUBLE_TARGET);
    rainExtra.SetRanked(true);
    ASSERT_EQ(rainExtra.SetFaultStates(Ints({1, 0})), 0);
    ASSERT_EQ(rainExtra.SetFaultName(0, "Rainy \"day\""), 0);
    ASSERT_EQ(rainExtra.SetLabel(0, "RainFault"), 0);
    ASSERT_EQ(rainExtra.SetDefaultOutcome(1), 0);
    ASSERT_EQ(rainExtra.GetDocumentation(0)->AddDocument("Forecast", "http://example.org/r?x=1"),
              0);
    ASSERT_EQ(rainExtra.SetStateDescription(0, "It rains"), 0);
    ASSERT_EQ(rainExtra.SetStateDescription(1, "Dry"), 0);
    ASSERT_EQ(rainExtra.SetStateRepairInfo(0, "Take an umbrella"), 0);
    rainExtra.SetQuestion("Is it raining?");
    VYN_extraDefinition& sprinklerExtra = Extra(net, sprinkler);
    sprinklerExtra.SetTroubleType(VYN_TROUBLE_OBSERVATION);
    sprinklerExtra.SetMandatory(true);
    sprinklerExtra.SetSetAsDefault(true);
    sprinklerExtra.SetShowAs(VYN_SHOWAS_STATE);
  }

  fs::path GoldenPath() const { return vyntest::TestData("vyn/all_kinds.vyn.golden"); }
};

// The messages of the error log, sorted, and the log flushed.
std::vector<std::string> TakeMessages() {
  std::vector<std::string> out;
  for (int i = 0; ErrorH.GetErrorMessage(i) != nullptr; ++i) {
    EXPECT_EQ(ErrorH.GetError(i), VYN_WRONG_NODE_TYPE);
    out.push_back(ErrorH.GetErrorMessage(i));
  }
  ErrorH.Flush();
  std::sort(out.begin(), out.end());
  return out;
}

std::string TypeOnlyNotice(const std::string& id, const std::string& kind,
                           const std::string& leftOut = "its definition") {
  return "Node " + id + " (" + kind + "): the native text format keeps only its type, not " + leftOut;
}

TEST_F(VynWriteTest, GoldenNetworkIsWrittenByteForByteAndSurvivesARoundTrip) {
  ExpectMessages();
  VYN_network net;
  ASSERT_NO_FATAL_FAILURE(BuildGoldenNetwork(net));
  const fs::path dir = vyntest::TempDir();
  const fs::path first = dir / "first.vyn";
  ASSERT_EQ(net.WriteFile(first.c_str(), VYN_FORMAT_VYN, nullptr), VYN_NO_ERROR);
  EXPECT_EQ(Slurp(first), Slurp(GoldenPath()))
      << "written to " << first << ", compare with " << GoldenPath();
  // The kinds whose parameters the format cannot hold are named, once each.
  EXPECT_EQ(TakeMessages(), (std::vector<std::string>{TypeOnlyNotice("DmA", "DEMORGAN"),
                                                      TypeOnlyNotice("DmB", "DEMORGAN"),
                                                      TypeOnlyNotice("Slip", "NOISY_ADDER")}));

  VYN_network back;
  ASSERT_EQ(back.ReadFile(first.c_str(), VYN_FORMAT_VYN, nullptr), VYN_NO_ERROR);
  const fs::path second = dir / "second.vyn";
  ASSERT_EQ(back.WriteFile(second.c_str(), VYN_FORMAT_VYN, nullptr), VYN_NO_ERROR);
  EXPECT_EQ(Slurp(second), Slurp(first));
  EXPECT_EQ(TakeMessages().size(), 3u);
}

std::string NotReadBackNotice(const std::string& id, const std::string& kind) {
  return "Node " + id + " (" + kind +
         "): the native text format cannot hold this kind; the node is written by its type and will not read back";
}

// Equation nodes are written by TYPE with an empty DEFINITION, which the
// reader makes no node of; each is named in the log as a node that will not
// read back, and the write succeeds. Read back, the file holds the other
// nodes only.
TEST_F(VynWriteTest, EquationNodesAreWrittenByTypeAndNamedAsNotReadBack) {
  ExpectMessages();
  VYN_network net;
  vyntest::Builder build(net);
  build.Equation("x", "x = 2");
  build.Equation("y", "y = 3*x + Normal(0, 1)");
  const int a = build.Coupled("a", {});
  build.Coupled("b", {});
  ASSERT_EQ(dynamic_cast<VYN_equationSCC&>(Def(net, a)).SetOtherSCCVars({"b"}), VYN_NO_ERROR);
  ASSERT_GE(net.AddNode(VYN_CPT, "Kept"), 0);
  const fs::path path = vyntest::TempDir() / "equations.vyn";
  ASSERT_EQ(net.WriteFile(path.c_str(), VYN_FORMAT_VYN, nullptr), VYN_NO_ERROR);
  EXPECT_EQ(TakeMessages(), (std::vector<std::string>{NotReadBackNotice("a", "EQUATION_SCC"),
                                                      NotReadBackNotice("b", "EQUATION_SCC"),
                                                      NotReadBackNotice("x", "EQUATION"),
                                                      NotReadBackNotice("y", "EQUATION")}));
  const std::string text = Slurp(path);
  EXPECT_NE(text.find("TYPE = EQUATION;"), std::string::npos);
  EXPECT_NE(text.find("TYPE = EQUATION_SCC;"), std::string::npos);
  EXPECT_NE(text.find("PARENTS = (x);"), std::string::npos);
  EXPECT_EQ(text.find("Normal"), std::string::npos);

  VYN_network back;
  EXPECT_EQ(back.ReadFile(path.c_str(), VYN_FORMAT_VYN, nullptr), VYN_NO_ERROR);
  ErrorH.Flush();
  EXPECT_EQ(vyntest::NodeOrder(back), std::vector<std::string>{"Kept"});
}

// Hybrid nodes are written by TYPE with an empty DEFINITION, each named in
// the log with what is left out; read back, they are nodes of their kinds
// with their parents.
TEST_F(VynWriteTest, HybridNodesAreWrittenByTypeAndNamed) {
  ExpectMessages();
  VYN_network net;
  const int d = net.AddNode(VYN_DCHILDHPARENT, "d");
  const int c = net.AddNode(VYN_DISTRIBUTION, "c");
  const int h = net.AddNode(VYN_HEQUATION, "h");
  ASSERT_EQ(net.AddArc(d, h), VYN_NO_ERROR);
  ASSERT_EQ(net.AddArc(c, h), VYN_NO_ERROR);
  const fs::path path = vyntest::TempDir() / "hybrid.vyn";
  ASSERT_EQ(net.WriteFile(path.c_str(), VYN_FORMAT_VYN, nullptr), VYN_NO_ERROR);
  EXPECT_EQ(TakeMessages(), (std::vector<std::string>{TypeOnlyNotice("c", "DISTRIBUTION", "its range and elements"),
                                                      TypeOnlyNotice("d", "DCHILDHPARENT", "its states and elements"),
                                                      TypeOnlyNotice("h", "HEQUATION", "its range and elements")}));
  const std::string text = Slurp(path);
  EXPECT_NE(text.find("TYPE = HEQUATION;"), std::string::npos);
  EXPECT_NE(text.find("PARENTS = (d, c);"), std::string::npos) << text;

  VYN_network back;
  ASSERT_EQ(back.ReadFile(path.c_str(), VYN_FORMAT_VYN, nullptr), VYN_NO_ERROR);
  EXPECT_EQ(ErrorH.GetErrorMessage(0), nullptr);
  ASSERT_EQ(back.GetNumberOfNodes(), 3);
  for (const auto& [id, type] : std::vector<std::pair<const char*, int>>{
           {"d", VYN_DCHILDHPARENT}, {"c", VYN_DISTRIBUTION}, {"h", VYN_HEQUATION}}) {
    EXPECT_EQ(Def(back, back.FindNode(id)).GetType(), type) << id;
  }
  EXPECT_EQ(back.NumParents(back.FindNode("h")), 2);
}

// A multi-attribute utility node under a decision keeps its weights, row by
// row, through a write and a read; in expression mode only the weights are
// written, and the node is named once in the log.
//
//   Act[2] (LIST)   Cost (TABLE)   Gain (TABLE)
//           \          |          /
//                  Total (MAU)
TEST_F(VynWriteTest, MultiAttributeUtilityKeepsItsWeights) {
  VYN_network net;
  const int act = Add(net, VYN_LIST, "Act");
  ASSERT_EQ(Def(net, act).SetNumberOfOutcomes(2), VYN_NO_ERROR);
  const int cost = Add(net, VYN_TABLE, "Cost");
  const int gain = Add(net, VYN_TABLE, "Gain");
  const int total = Add(net, VYN_MAU, "Total");
  for (int parent : {act, cost, gain}) ASSERT_EQ(net.AddArc(parent, total), VYN_NO_ERROR);
  ASSERT_EQ(Def(net, total).SetDefinition(Doubles({0.25, 0.75, -1, 0.123456789})), VYN_NO_ERROR);

  const fs::path dir = vyntest::TempDir();
  const fs::path first = dir / "first.vyn";
  ASSERT_EQ(net.WriteFile(first.c_str(), VYN_FORMAT_VYN, nullptr), VYN_NO_ERROR);
  const std::string text = Slurp(first);
  EXPECT_NE(text.find("TYPE = MAU;"), std::string::npos) << text;
  EXPECT_NE(text.find("PARENTS = (Act, Cost, Gain);"), std::string::npos) << text;
  EXPECT_NE(text.find("WEIGHTS = (0.25000000, 0.75000000, -1.00000000, 0.12345679);"),
            std::string::npos)
      << text;

  VYN_network back;
  ASSERT_EQ(back.ReadFile(first.c_str(), VYN_FORMAT_VYN, nullptr), VYN_NO_ERROR);
  VYN_Dmatrix* weights = nullptr;
  ASSERT_EQ(Def(back, back.FindNode("Total")).GetDefinition(&weights), VYN_NO_ERROR);
  ASSERT_EQ(weights->GetNumberOfDimensions(), 2);
  EXPECT_EQ(weights->GetSizeOfDimension(0), 2);
  EXPECT_EQ(weights->GetSizeOfDimension(1), 2);
  EXPECT_EQ(weights->Subscript(3), 0.12345679);
  const fs::path second = dir / "second.vyn";
  ASSERT_EQ(back.WriteFile(second.c_str(), VYN_FORMAT_VYN, nullptr), VYN_NO_ERROR);
  EXPECT_EQ(Slurp(second), text);

  ExpectMessages();
  auto& mau = dynamic_cast<VYN_mau&>(Def(net, total));
  ASSERT_EQ(mau.SetExpressions({"Cost + Gain", "2*Gain"}, nullptr), VYN_NO_ERROR);
  const fs::path third = dir / "third.vyn";
  ASSERT_EQ(net.WriteFile(third.c_str(), VYN_FORMAT_VYN, nullptr), VYN_NO_ERROR);
  EXPECT_EQ(vyntest::TakeLoggedMessages(),
            std::vector<std::string>{
                "Node Total (MAU): the native text format keeps only its weights, not its expressions"});
  EXPECT_NE(Slurp(third).find("WEIGHTS = (1.00000000, 1.00000000, 1.00000000, 1.00000000);"),
            std::string::npos);
}

// Under a locale with a decimal comma (the JVM sets the process locale from
// its environment) the file is written and read with decimal points.
TEST_F(VynWriteTest, RoundTripIgnoresACommaLocale) {
  ExpectMessages();
  VYN_WITH_COMMA_LOCALE(locale);
  VYN_network net;
  ASSERT_NO_FATAL_FAILURE(BuildGoldenNetwork(net));
  const int season = net.FindNode("Season");
  ASSERT_EQ(Def(net, season).SetDefinition(Doubles({0.123456789012, 0.3, 0.576543210988})), 0);
  const fs::path dir = vyntest::TempDir();
  const fs::path first = dir / "first.vyn";
  ASSERT_EQ(net.WriteFile(first.c_str(), VYN_FORMAT_VYN, nullptr), VYN_NO_ERROR);
  const std::string text = Slurp(first);
  EXPECT_NE(text.find("PROBABILITIES = (0.12345679, 0.30000000, 0.57654321);"), std::string::npos) << text;

  VYN_network back;
  ASSERT_EQ(back.ReadFile(first.c_str(), VYN_FORMAT_VYN, nullptr), VYN_NO_ERROR);
  VYN_Dmatrix* table = nullptr;
  ASSERT_EQ(Def(back, back.FindNode("Season")).GetDefinition(&table), VYN_NO_ERROR);
  ASSERT_EQ(table->GetSize(), 3);
  EXPECT_EQ(table->Subscript(0), 0.12345679);
  EXPECT_EQ(table->Subscript(1), 0.3);
  EXPECT_EQ(table->Subscript(2), 0.57654321);
  const fs::path second = dir / "second.vyn";
  ASSERT_EQ(back.WriteFile(second.c_str(), VYN_FORMAT_VYN, nullptr), VYN_NO_ERROR);
  EXPECT_EQ(Slurp(second), text);

  // The unchanged network is written byte for byte as in the C locale.
  VYN_network golden;
  ASSERT_NO_FATAL_FAILURE(BuildGoldenNetwork(golden));
  const fs::path third = dir / "third.vyn";
  ASSERT_EQ(golden.WriteFile(third.c_str(), VYN_FORMAT_VYN, nullptr), VYN_NO_ERROR);
  EXPECT_EQ(Slurp(third), Slurp(GoldenPath()));
  // Three writes, each naming the nodes kept by type only.
  EXPECT_EQ(TakeMessages().size(), 9u);
}

TEST_F(VynWriteTest, EmptyNetworkWritesTheNetFieldsAndEmptyBlocks) {
  VYN_network net;
  ASSERT_EQ(net.Header().SetId("Empty"), VYN_NO_ERROR);
  net.Header().SetName(nullptr);
  const fs::path path = vyntest::TempDir() / "empty.vyn";
  ASSERT_EQ(net.WriteFile(path.c_str(), VYN_FORMAT_VYN, nullptr), VYN_NO_ERROR);
  char unset[16];
  IntToString(VYN_SCREEN_UNSET, unset);
  const VYN_submodel& main = *net.Submodels().GetSubmodel(VYN_MAIN_SUBMODEL);
  auto field = [](const char* indent, const char* name, int value) {
    return std::string(indent) + name + " = " + std::to_string(value) + ";\n";
  };
  const VYN_screenInfo& s = main.screenInfo;
  const std::string expected =
      "net Empty\n"
      "{\n"
      " HEADER = \n"
      "  {\n"
      "   ID = Empty;\n"
      "  };\n"
      " CREATION = \n"
      "  {\n"
      "  };\n"
      " NUMSAMPLES = 1000;\n"
      " SCREEN = \n"
      "  {\n"
      "   POSITION = \n"
      "    {\n" +
      field("     ", "CENTER_X", s.position.center_X) +
      field("     ", "CENTER_Y", s.position.center_Y) +
      field("     ", "WIDTH", s.position.width) + field("     ", "HEIGHT", s.position.height) +
      "    };\n" + field("   ", "COLOR", s.color) + field("   ", "SELCOLOR", s.selColor) +
      field("   ", "FONT", s.font) + field("   ", "FONTCOLOR", s.fontColor) +
      field("   ", "BORDERTHICKNESS", s.borderThickness) +
      field("   ", "BORDERCOLOR", s.borderColor) +
      "  };\n"
      " WINDOWPOSITION = \n"
      "  {\n" +
      field("   ", "CENTER_X", main.window.center_X) +
      field("   ", "CENTER_Y", main.window.center_Y) + field("   ", "WIDTH", main.window.width) +
      field("   ", "HEIGHT", main.window.height) +
      "  };\n" + field(" ", "BKCOLOR", main.backgroundColor) +
      " USER_PROPERTIES = \n"
      "  {\n"
      "  };\n"
      " DOCUMENTATION = \n"
      "  {\n"
      "  };\n"
      " SHOWAS = 3;\n"
      " OBSERVATION_COST = \n"
      "  {\n"
      "  };\n"
      "};\n";
  EXPECT_EQ(Slurp(path), expected);
}

// The format has no temporal statement: a dynamic network is written with
// every node's own definition, and one message says what is left out.
TEST_F(VynWriteTest, DynamicNetworkIsWrittenWithItsOwnDefinitionsAndOneMessage) {
  ExpectMessages();
  VYN_network net;
  ASSERT_EQ(net.Header().SetId("Dyn"), VYN_NO_ERROR);
  const int x = Add(net, VYN_CPT, "X");
  const int y = Add(net, VYN_CPT, "Y");
  ASSERT_EQ(net.SetTemporalType(y, VYN_TEMPORAL_PLATE), VYN_NO_ERROR);
  ASSERT_EQ(net.SetTemporalType(x, VYN_TEMPORAL_PLATE), VYN_NO_ERROR);
  ASSERT_EQ(net.AddArc(x, y), VYN_NO_ERROR);
  ASSERT_EQ(Def(net, y).SetDefinition(Doubles({0.2, 0.8, 0.6, 0.4})), VYN_NO_ERROR);
  ASSERT_EQ(net.AddTemporalArc(x, x, 1), VYN_NO_ERROR);
  ASSERT_EQ(net.SetNumberOfSlices(4), VYN_NO_ERROR);
  ErrorH.Flush();

  const fs::path path = vyntest::TempDir() / "dynamic.vyn";
  EXPECT_EQ(net.WriteFile(path.c_str(), VYN_FORMAT_VYN, nullptr), VYN_NO_ERROR);
  ASSERT_NE(ErrorH.GetErrorMessage(0), nullptr);
  EXPECT_EQ(ErrorH.GetError(0), VYN_FAILED);
  EXPECT_STREQ(ErrorH.GetErrorMessage(0),
               "Network [Dyn] is dynamic: temporal types, temporal arcs, per-order definitions and "
               "the slice count are not written in the native text format");
  EXPECT_EQ(ErrorH.GetErrorMessage(1), nullptr);

  ErrorH.Flush();
  VYN_network back;
  ASSERT_EQ(back.ReadFile(path.c_str(), VYN_FORMAT_VYN, nullptr), VYN_NO_ERROR);
  EXPECT_EQ(ErrorH.GetErrorMessage(0), nullptr);
  const int by = back.FindNode("Y");
  ASSERT_GE(by, 0);
  EXPECT_EQ(back.GetTemporalType(by), VYN_TEMPORAL_NORMAL);
  EXPECT_EQ(back.FindDbn(), nullptr);
  EXPECT_EQ(back.GetParents(by).NumItems(), 1);
  VYN_doubleArray* numbers = nullptr;
  ASSERT_EQ(Def(back, by).GetDefinition(&numbers), VYN_NO_ERROR);
  EXPECT_EQ(numbers->Subscript(2), 0.6);
}

// A 200-character name (with blanks) and a long path without blanks, full of
// backslashes and quotes, go over several lines and come back unchanged.
TEST_F(VynWriteTest, LongStringsSurviveARoundTrip) {
  std::string name;
  while (name.size() < 200) name += "word" + std::to_string(name.size()) + " ";
  name.resize(200);
  std::string path = "C:";
  while (path.size() < 300) path += "\\dir\"" + std::to_string(path.size()) + "\"\\\\x";

  VYN_network net;
  ASSERT_EQ(net.Header().SetId("Long"), VYN_NO_ERROR);
  const int node = Add(net, VYN_CPT, "A");
  net.GetNode(node)->Info()->header.SetName(name.c_str());
  net.GetNode(node)->Info()->documentation.AddDocument(name.c_str(), path.c_str());
  net.GetNode(node)->Info()->userProperties.AddProperty("Where", path.c_str());
  const fs::path file = vyntest::TempDir() / "long.vyn";
  ASSERT_EQ(net.WriteFile(file.c_str(), VYN_FORMAT_VYN, nullptr), VYN_NO_ERROR);

  // The name is broken, each broken line ending in a backslash and a blank.
  const std::string text = Slurp(file);
  const std::size_t start = text.find("   NAME = \"word0 ");
  ASSERT_NE(start, std::string::npos);
  const std::size_t lineEnd = text.find('\n', start);
  EXPECT_EQ(text.substr(lineEnd - 2, 2), "\\ ");
  EXPECT_LE(lineEnd - start, 72u);

  VYN_network back;
  ASSERT_EQ(back.ReadFile(file.c_str(), VYN_FORMAT_VYN, nullptr), VYN_NO_ERROR);
  const int h = back.FindNode("A");
  ASSERT_GE(h, 0);
  const VYN_nodeInfo& info = *back.GetNode(h)->Info();
  EXPECT_EQ(std::string(info.header.GetName()), name);
  ASSERT_EQ(info.documentation.GetNumberOfDocuments(), 1);
  EXPECT_EQ(std::string(info.documentation.GetDocumentTitle(0)), name);
  EXPECT_EQ(std::string(info.documentation.GetDocumentPath(0)), path);
  EXPECT_EQ(std::string(back.GetNode(h)->GetUserProperty("Where")), path);
}

// Wherever a line break falls inside a string, the reader gets the string
// back: a break never splits an escape pair ("\\", "\"", "\t") and never puts
// a blank at the start of the next line, where the reader would drop it. One
// node per shift moves the tricky part across every column of the break; its
// document's title grows with the shift, so that its path, which starts with
// blanks, also starts where the line is already full.
TEST_F(VynWriteTest, BreaksInsideStringsKeepEscapesAndBlanks) {
  const std::string tricky = "a\\\"b  c\\\\\\d\t\te  \"\"  f\\\\  \\  g     h\\";
  const std::string path = "   " + tricky;
  VYN_network net;
  ASSERT_EQ(net.Header().SetId("Breaks"), VYN_NO_ERROR);
  std::vector<std::string> names;
  for (int shift = 0; shift < 75; ++shift) {
    const std::size_t n = static_cast<std::size_t>(shift);
    names.push_back(std::string(n, 'n') + tricky + tricky);
    const int node = Add(net, VYN_CPT, ("N" + std::to_string(shift)).c_str());
    VYN_nodeInfo& info = *net.GetNode(node)->Info();
    info.header.SetName(names.back().c_str());
    info.documentation.AddDocument(std::string(n, 't').c_str(), path.c_str());
  }
  const fs::path file = vyntest::TempDir() / "breaks.vyn";
  ASSERT_EQ(net.WriteFile(file.c_str(), VYN_FORMAT_VYN, nullptr), VYN_NO_ERROR);

  VYN_network back;
  ASSERT_EQ(back.ReadFile(file.c_str(), VYN_FORMAT_VYN, nullptr), VYN_NO_ERROR);
  for (int shift = 0; shift < 75; ++shift) {
    SCOPED_TRACE("shift " + std::to_string(shift));
    const int h = back.FindNode(("N" + std::to_string(shift)).c_str());
    ASSERT_GE(h, 0);
    const VYN_nodeInfo& info = *back.GetNode(h)->Info();
    EXPECT_EQ(std::string(info.header.GetName()), names[static_cast<std::size_t>(shift)]);
    ASSERT_EQ(info.documentation.GetNumberOfDocuments(), 1);
    EXPECT_EQ(std::string(info.documentation.GetDocumentPath(0)), path);
  }
}

// The target is replaced only after the whole network reached the disk: a
// failed write answers -103 with a message, leaves an existing target as it
// was and no temporary file behind. A full disk is played by a file-size
// limit: past it writes fail (EFBIG). With the small network every write fits
// into the stream's buffer, so the failure shows only when it is flushed.
TEST_F(VynWriteTest, FailedWriteLeavesTheTargetAlone) {
  struct Case {
    const char* name;
    // Prepares the folder and answers the path to write.
    std::function<fs::path(const fs::path&)> prepare;
    rlim_t sizeLimit;    // 0: none
    bool small;          // the empty network instead of the golden one
    const char* reason;  // what the message says of the failure
  };
  auto oldFile = [](const fs::path& dir) {
    Spit(dir / "net.vyn", "old contents\n");
    return dir / "net.vyn";
  };
  const std::vector<Case> cases = {
      {"missing folder", [](const fs::path& dir) { return dir / "missing" / "net.vyn"; }, 0,
       false, "No such file or directory"},
      {"target is a folder",
       [](const fs::path& dir) {
         fs::create_directory(dir / "net.vyn");
         Spit(dir / "net.vyn" / "inside.txt", "keep");
         return dir / "net.vyn";
       },
       0, false, "Is a directory"},
      {"disk full while writing", oldFile, 1000, false, "File too large"},
      {"disk full when the buffer is flushed", oldFile, 100, true, "File too large"},
  };
  VYN_network golden;
  ASSERT_NO_FATAL_FAILURE(BuildGoldenNetwork(golden));
  VYN_network empty;
  ASSERT_EQ(empty.Header().SetId("Empty"), VYN_NO_ERROR);
  ExpectMessages();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = vyntest::TempDir() / "case";
    fs::create_directories(dir);
    const fs::path target = c.prepare(dir);
    const std::vector<std::string> before = Listing(dir);
    const std::string contents = fs::is_regular_file(target) ? Slurp(target) : "";
    VYN_network& net = c.small ? empty : golden;
    ErrorH.Flush();

    int res = VYN_NO_ERROR;
    if (c.sizeLimit != 0) {
      struct rlimit saved;
      ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
      struct rlimit limited = saved;
      limited.rlim_cur = c.sizeLimit;
      void (*oldHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
      ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
      res = net.WriteFile(target.c_str(), VYN_FORMAT_VYN, nullptr);
      setrlimit(RLIMIT_FSIZE, &saved);
      std::signal(SIGXFSZ, oldHandler);
    } else {
      res = net.WriteFile(target.c_str(), VYN_FORMAT_VYN, nullptr);
    }
    EXPECT_EQ(res, VYN_FILE_IO_FAILED);
    ASSERT_NE(ErrorH.GetLastErrorMessage(), nullptr);
    EXPECT_EQ(std::string(ErrorH.GetLastErrorMessage()),
              "WRITE FILE FAILED: " + target.string() + " (" + c.reason + ")");
    EXPECT_EQ(Listing(dir), before);
    if (fs::is_regular_file(target)) {
      EXPECT_EQ(Slurp(target), contents);
    }
    ErrorH.Flush();
  }
}

// Run as an unprivileged user: root may write any folder.
TEST_F(VynWriteTest, ReadOnlyFolderRefusesTheWrite) {
  const fs::path dir = vyntest::TempDir() / "locked";
  fs::create_directories(dir);
  Spit(dir / "net.vyn", "old contents\n");
  fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                           fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  const std::optional<std::string> result = vyntest::RunAsUnprivilegedUser([&dir] {
    VYN_network net;
    net.Header().SetId("Locked");
    ErrorH.Flush();
    const int res = net.WriteFile((dir / "net.vyn").c_str(), VYN_FORMAT_VYN, nullptr);
    const char* message = ErrorH.GetLastErrorMessage();
    return std::to_string(res) + " " + (message != nullptr ? message : "");
  });
  fs::permissions(dir, fs::perms::owner_all);
  if (!result) GTEST_SKIP() << "no unprivileged child process could be made";
  EXPECT_EQ(*result, std::to_string(VYN_FILE_IO_FAILED) + " WRITE FILE FAILED: " + (dir / "net.vyn").string() +
                         " (Permission denied)");
  EXPECT_EQ(Slurp(dir / "net.vyn"), "old contents\n");
  EXPECT_EQ(Listing(dir), std::vector<std::string>{"net.vyn"});
}

// The numbers of the statements beyond the plain tables (noisy-MAX weights,
// observation costs): NaN, which no reader reads back, is refused before
// anything is opened, naming the node; an infinity is written as a number
// too large for a double and reads back.
TEST_F(VynWriteTest, NaNIsRefusedAndInfinitiesReadBack) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // A -> M (NOISY_MAX), and B an observation-cost parent of A.
  auto build = [this](VYN_network& net, double weight, double cost) {
    const int a = Add(net, VYN_CPT, "A");
    const int b = Add(net, VYN_CPT, "B");
    const int m = Add(net, VYN_NOISY_MAX, "M");
    ASSERT_EQ(net.AddArc(a, m), VYN_NO_ERROR);
    ASSERT_EQ(Def(net, m).SetDefinition(Doubles({weight, 0.1, 0.0, 1.0, 0.0, 1.0})), VYN_NO_ERROR);
    ASSERT_EQ(net.AddObservCostArc(b, a), VYN_NO_ERROR);
    ASSERT_EQ(net.GetNode(a)->ObservCost()->SetCosts(Doubles({cost, 2.0})), VYN_NO_ERROR);
  };
  struct Case {
    const char* name;
    double weight, cost;
    const char* refusal;  // null: written and read back
  };
  const Case cases[] = {
      {"NaN weight", nan, 1.0, "ERROR: Node [M] cannot be written in the native text format: it holds NaN"},
      {"NaN cost", 0.9, nan, "ERROR: Node [A] cannot be written in the native text format: it holds NaN"},
      {"infinite cost", 0.9, inf, nullptr},
  };
  ExpectMessages();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = vyntest::TempDir() / "case";
    fs::create_directories(dir);
    VYN_network net;
    ASSERT_NO_FATAL_FAILURE(build(net, c.weight, c.cost));
    ErrorH.Flush();
    const std::string path = (dir / "net.vyn").string();
    const int res = net.WriteFile(path.c_str(), VYN_FORMAT_VYN, nullptr);
    if (c.refusal != nullptr) {
      EXPECT_EQ(res, VYN_OUT_OF_RANGE);
      EXPECT_EQ(vyntest::TakeLoggedMessages(), std::vector<std::string>{c.refusal});
      EXPECT_TRUE(Listing(dir).empty());
      continue;
    }
    ASSERT_EQ(res, VYN_NO_ERROR);
    VYN_network back;
    ASSERT_EQ(back.ReadFile(path.c_str(), VYN_FORMAT_VYN, nullptr), VYN_NO_ERROR);
    EXPECT_EQ(vyntest::TakeLoggedMessages(), std::vector<std::string>{});
    const VYN_Dmatrix& costs = back.GetNode(back.FindNode("A"))->ObservCost()->GetCosts();
    ASSERT_EQ(costs.GetSize(), 2);
    EXPECT_EQ(costs.Subscript(0), inf);
    EXPECT_EQ(costs.Subscript(1), 2.0);
  }
}

// Replacing a file keeps what a user set on it: a symbolic link stays a link
// (its target gets the network), and the file keeps its permissions.
TEST_F(VynWriteTest, ReplacedFileKeepsItsLinkAndMode) {
  const fs::path dir = vyntest::TempDir();
  fs::create_directories(dir / "real");
  Spit(dir / "real" / "net.vyn", "old contents\n");
  fs::permissions(dir / "real" / "net.vyn", fs::perms::owner_read | fs::perms::owner_write);
  fs::create_symlink(dir / "real" / "net.vyn", dir / "link.vyn");

  VYN_network net;
  ASSERT_EQ(net.Header().SetId("Linked"), VYN_NO_ERROR);
  ASSERT_EQ(net.WriteFile((dir / "link.vyn").c_str(), VYN_FORMAT_VYN, nullptr), VYN_NO_ERROR);
  EXPECT_TRUE(fs::is_symlink(dir / "link.vyn"));
  EXPECT_EQ(Slurp(dir / "real" / "net.vyn").rfind("net Linked\n", 0), 0u);
  EXPECT_EQ(fs::status(dir / "real" / "net.vyn").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(Listing(dir / "real"), std::vector<std::string>{"net.vyn"});
}

}  // namespace
}  // namespace vyn_write_test
