// A canonical node over so many parents that its derived table cannot be
// built: the calls that answer that table refuse (never an empty table with
// 0), the writers that write it refuse before opening anything, the writers
// that hold the weights write them and read them back whole, and a file that
// declares such a table is refused before any part of it is built.
//
//   P0   P1  ...  P30     two-outcome CPT roots
//     \   |      /
//           C             noisy-MAX or noisy-adder, two outcomes:
//                         2^31 parent configurations x 2 = 2^32 entries
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "definitions/cidefinition.h"
#include "definitions/defnoisyadder.h"
#include "definitions/defnoisymax.h"
#include "foundation/errorstrings.h"
#include "netbuild.h"
#include "netcompare.h"
#include "readcase.h"
#include "network/network.h"
#include "network/node.h"
#include "vyntest.h"

namespace many_parents_test {
namespace {

constexpr int kParents = 31;
const char* const kTooLarge =
    "Node [C] cannot build its derived table: it would hold 4294967296 entries, more than the limit of 2147483647";

// The network of the sketch, with weights that differ row by row.
int Build(VYN_network& net, int kind) {
  vyntest::Builder build(net);
  std::vector<int> parents;
  for (int i = 0; i < kParents; ++i) parents.push_back(build.Node(VYN_CPT, "P" + std::to_string(i), 2, {}));
  const int child = build.Node(kind, "C", 2, parents);
  auto* ci = dynamic_cast<VYN_ciDefinition*>(net.GetNode(child)->Definition());
  VYN_doubleArray& w = ci->GetCiWeights().GetItems();
  const int rows = ci->GetCiWeights().GetSizeOfDimension(0);
  for (int r = 0; r < rows; ++r) {
    if (w.Subscript(2 * r) == 0.0 || w.Subscript(2 * r) == 1.0) continue;  // a fixed row
    const double a = 0.05 + 0.01 * r;
    w.Subscript(2 * r) = a;
    w.Subscript(2 * r + 1) = 1.0 - a;
  }
  EXPECT_EQ(ci->MarkCptOutOfDate(), VYN_NO_ERROR);
  return child;
}

VYN_ciDefinition& Ci(VYN_network& net, int h) { return *dynamic_cast<VYN_ciDefinition*>(net.GetNode(h)->Definition()); }

struct Kind {
  const char* name;
  int type;
};
const Kind kKinds[] = {{"NoisyMax", VYN_NOISY_MAX}, {"NoisyAdder", VYN_NOISY_ADDER}};

// What a call answering the derived table does: its status, what it left in
// its out-parameter.
struct Call {
  const char* name;
  int (*run)(VYN_ciDefinition& def, bool& outTouched);
};
const Call kCalls[] = {
    {"GetDefinitionMatrix",
     [](VYN_ciDefinition& def, bool& touched) {
       VYN_Dmatrix sentinel;
       VYN_Dmatrix* out = &sentinel;
       int res = def.GetDefinition(&out);
       touched = out != &sentinel;
       return res;
     }},
    {"GetDefinitionNumbers",
     [](VYN_ciDefinition& def, bool& touched) {
       VYN_doubleArray sentinel;
       VYN_doubleArray* out = &sentinel;
       int res = def.GetDefinition(&out);
       touched = out != &sentinel;
       return res;
     }},
    {"GetSize", [](VYN_ciDefinition& def, bool& touched) {
       touched = false;
       return def.GetSize();
     }},
    {"SetKeepSynchronized", [](VYN_ciDefinition& def, bool& touched) {
       touched = false;
       return def.SetKeepSynchronized();
     }},
};

class DerivedTableTest : public vyntest::VynTest,
                         public ::testing::WithParamInterface<std::tuple<Kind, Call>> {};

TEST_P(DerivedTableTest, RefusesWithTheLimitAndLeavesTheWeights) {
  const Kind& kind = std::get<0>(GetParam());
  const Call& call = std::get<1>(GetParam());
  VYN_network net;
  const int child = Build(net, kind.type);
  const std::vector<double> weights = vyntest::Items(Ci(net, child).GetCiWeights().GetItems());
  bool touched = true;
  vyntest::ExpectRefused(call.run(Ci(net, child), touched), VYN_OUT_OF_MEMORY, kTooLarge);
  EXPECT_FALSE(touched);
  EXPECT_EQ(vyntest::Items(Ci(net, child).GetCiWeights().GetItems()), weights);
  EXPECT_EQ(Ci(net, child).GetCiFlags() & VYN_CI_CPT_CURRENT, 0);
  // One parent fewer: 2^31 entries, still one past the limit.
  ASSERT_EQ(net.RemoveArc(net.FindNode("P30"), child), VYN_NO_ERROR);
  EXPECT_FALSE(Ci(net, child).DerivedCptFits());
}

INSTANTIATE_TEST_SUITE_P(Cases, DerivedTableTest, ::testing::Combine(::testing::ValuesIn(kKinds), ::testing::ValuesIn(kCalls)),
                         [](const ::testing::TestParamInfo<std::tuple<Kind, Call>>& p) {
                           return std::string(std::get<0>(p.param).name) + "_" + std::get<1>(p.param).name;
                         });

// Each writer on each kind: the code, the messages, and whether a file is
// there afterwards. The formats holding the weights read them back whole.
struct WriteCase {
  std::string name;
  int kind;
  int format;
  const char* extension;
  int code;
  std::vector<std::string> messages;
  bool roundTrip;
};

std::vector<WriteCase> WriteCases() {
  std::vector<WriteCase> out;
  for (const Kind& kind : kKinds) {
    const std::string id = kind.type == VYN_NOISY_MAX ? "NOISY_MAX" : "NOISY_ADDER";
    auto refused = [&](const char* format) {
      return std::vector<std::string>{kTooLarge, std::string("ERROR: Node [C] cannot be written in the ") + format +
                                                     " format: its table cannot be built"};
    };
    out.push_back({"Hugin", kind.type, VYN_FORMAT_HUGIN, "net", VYN_OUT_OF_MEMORY, refused("Hugin"), false});
    out.push_back({"Msbn", kind.type, VYN_FORMAT_MICROSOFT, "dsc", VYN_OUT_OF_MEMORY, refused("MSBN"), false});
    out.push_back({"Netica", kind.type, VYN_FORMAT_NETICA, "dne", VYN_OUT_OF_MEMORY, refused("Netica"), false});
    out.push_back({"Xmlbif", kind.type, VYN_FORMAT_XML, "xml03", VYN_OUT_OF_MEMORY, refused("XMLBIF"), false});
    out.push_back({"Ergo", kind.type, VYN_FORMAT_ERGO, "erg", VYN_OUT_OF_RANGE,
                   {"ERROR: This Network cannot be saved in Ergo format",
                    "ERROR: Node [C] is of kind " + id + ", which the Ergo format cannot hold"},
                   false});
    out.push_back({"Xvyn", kind.type, VYN_FORMAT_XVYN, "xvyn", VYN_NO_ERROR, {}, true});
    out.push_back({"Ki", kind.type, VYN_FORMAT_KI, "dxp", VYN_OUT_OF_RANGE, {"Writing to KI file format not supported."}, false});
  }
  // The native text format holds the noisy-MAX weights, not the noisy-adder's.
  out.push_back({"Vyn", VYN_NOISY_MAX, VYN_FORMAT_VYN, "vyn", VYN_NO_ERROR, {}, true});
  for (WriteCase& c : out) c.name = (c.kind == VYN_NOISY_MAX ? "NoisyMax_" : "NoisyAdder_") + c.name;
  return out;
}

class ManyParentsWriteTest : public vyntest::VynTest, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(ManyParentsWriteTest, WritesTheWeightsOrRefusesBeforeOpening) {
  ExpectMessages();
  const WriteCase& c = GetParam();
  VYN_network net;
  const int child = Build(net, c.kind);
  const std::filesystem::path path = vyntest::TempDir() / (std::string("many.") + c.extension);
  EXPECT_EQ(net.WriteFile(path.string().c_str(), c.format, nullptr), c.code);
  EXPECT_EQ(vyntest::TakeLoggedMessages(), c.messages);
  EXPECT_EQ(std::filesystem::exists(path), c.code == VYN_NO_ERROR);
  if (!c.roundTrip) return;

  VYN_network back;
  ASSERT_EQ(back.ReadFile(path.string().c_str(), c.format, nullptr), VYN_NO_ERROR) << vyntest::LogText();
  EXPECT_EQ(vyntest::TakeLoggedMessages(), std::vector<std::string>{});
  ASSERT_EQ(back.GetNumberOfNodes(), net.GetNumberOfNodes());
  for (int h = net.GetFirstNode(); h >= 0; h = net.GetNextNode(h)) {
    const std::string id = net.GetNode(h)->GetId();
    const int g = back.FindNode(id.c_str());
    ASSERT_GE(g, 0) << id;
    EXPECT_EQ(back.GetNode(g)->Definition()->GetType(), net.GetNode(h)->Definition()->GetType()) << id;
    EXPECT_EQ(vyntest::OutcomeNamesOf(back, g), vyntest::OutcomeNamesOf(net, h)) << id;
    EXPECT_EQ(vyntest::ParentIdsOf(back, g), vyntest::ParentIdsOf(net, h)) << id;
    if (h != child) {
      EXPECT_EQ(vyntest::TableOf(back, g), vyntest::TableOf(net, h)) << id;
    }
  }
  const int g = back.FindNode("C");
  EXPECT_EQ(vyntest::Items(Ci(back, g).GetCiWeights().GetItems()),
            vyntest::Items(Ci(net, child).GetCiWeights().GetItems()));
  if (c.kind == VYN_NOISY_MAX) {
    const auto& want = dynamic_cast<VYN_noisyMAX&>(Ci(net, child)).GetStrengthOrders();
    const auto& got = dynamic_cast<VYN_noisyMAX&>(Ci(back, g)).GetStrengthOrders();
    ASSERT_EQ(got.size(), want.size());
    for (size_t p = 0; p < want.size(); ++p) EXPECT_EQ(vyntest::Items(got[p]), vyntest::Items(want[p])) << p;
  } else {
    auto& want = dynamic_cast<VYN_noisyAdder&>(Ci(net, child));
    auto& got = dynamic_cast<VYN_noisyAdder&>(Ci(back, g));
    EXPECT_EQ(got.GetFunction(), want.GetFunction());
    EXPECT_EQ(got.GetDistinguishedState(), want.GetDistinguishedState());
    EXPECT_EQ(vyntest::Items(got.GetParentDistinguishedStates()), vyntest::Items(want.GetParentDistinguishedStates()));
    EXPECT_EQ(vyntest::Items(got.GetParentWeights()), vyntest::Items(want.GetParentWeights()));
  }
  // What was read back still refuses its derived table, as the original does.
  vyntest::ExpectRefused(Ci(back, g).GetSize(), VYN_OUT_OF_MEMORY, kTooLarge);
}

INSTANTIATE_TEST_SUITE_P(Cases, ManyParentsWriteTest, ::testing::ValuesIn(WriteCases()),
                         [](const ::testing::TestParamInfo<WriteCase>& p) { return p.param.name; });

// A file that declares a probability table over the 31 parents (as the table
// writers once wrote such a node, with an empty table) is refused at the
// parent list, before any arc makes part of that table, and the network is
// left as it was.
struct ReadCase {
  const char* name;
  int format;
  const char* extension;
};
const ReadCase kReadCases[] = {{"Hugin", VYN_FORMAT_HUGIN, "net"}, {"Msbn", VYN_FORMAT_MICROSOFT, "dsc"}};

std::string ParentList(const char* separator) {
  std::string text;
  for (int i = 0; i < kParents; ++i) text += (i > 0 ? separator : "") + std::string("P") + std::to_string(i);
  return text;
}

std::string HuginText() {
  std::string text = "net\n{\n}\n";
  for (int i = 0; i < kParents; ++i) text += "node P" + std::to_string(i) + "\n{\n  states = (\"a\" \"b\");\n}\n";
  text += "node C\n{\n  states = (\"a\" \"b\");\n}\n";
  text += "potential (C | " + ParentList(" ") + ")\n{\n  data = ();\n}\n";
  return text;
}

std::string MsbnText() {
  std::string text = "belief network \"many\"\n";
  for (int i = 0; i < kParents; ++i) {
    text += "node P" + std::to_string(i) + "\n{\n  type : discrete[2] = { \"a\", \"b\" };\n}\n";
  }
  text += "node C\n{\n  type : discrete[2] = { \"a\", \"b\" };\n}\n";
  text += "probability (C | " + ParentList(", ") + ")\n{\n}\n";
  return text;
}

class ManyParentsReadTest : public vyntest::VynTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ManyParentsReadTest, RefusesTheTableAtItsParentList) {
  ExpectMessages();
  const ReadCase& c = GetParam();
  const std::string text = c.format == VYN_FORMAT_HUGIN ? HuginText() : MsbnText();
  const std::filesystem::path path = vyntest::TempDir() / (std::string("many.") + c.extension);
  { std::ofstream(path) << text; }
  int line = 1;
  for (size_t at = 0; at < text.find(c.format == VYN_FORMAT_HUGIN ? "potential" : "probability"); ++at) {
    if (text[at] == '\n') ++line;
  }
  VYN_network net;
  vyntest::Builder(net).Node(VYN_CPT, "Kept", 2, {});
  EXPECT_EQ(net.ReadFile(path.string().c_str(), c.format, nullptr), VYN_OUT_OF_MEMORY);
  EXPECT_EQ(vyntest::TakeLoggedMessages(),
            std::vector<std::string>{"(line " + std::to_string(line) +
                                     ") : ERROR: Node (\"C\") cannot take its parents: its table would hold "
                                     "4294967296 entries, more than the limit of 2147483647"});
  EXPECT_EQ(net.GetNumberOfNodes(), 1);
  EXPECT_GE(net.FindNode("Kept"), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, ManyParentsReadTest, ::testing::ValuesIn(kReadCases),
                         [](const ::testing::TestParamInfo<ReadCase>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace many_parents_test
