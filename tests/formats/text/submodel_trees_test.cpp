// Large trees of submodels through the formats that keep them (native text
// and network XML): written and read back whole, node by node and submodel
// by submodel with their parents, and a native file with one submodel more
// than a network holds.
//
// The tree of a case: a chain C1 > C2 > ... > C<depth> below the main
// submodel, and `flat` submodels F<i> spread over the chain (F0 in the main
// submodel, then inside chain links far apart), so that the breadth-first
// order of the writers mixes levels:
//
//   Main
//    +- C1 +- C2 +- ... +- C<depth>
//    |     +- F<i> ...
//    +- F0, F<i> ...
//
// Every third submodel holds a node; the nodes form a chain of arcs.
#include "foundation/errorstrings.h"
#include "foundation/generalclases.h"
#include "netbuild.h"
#include "netcompare.h"
#include "network/network.h"
#include "network/node.h"
#include "network/submodel.h"
#include "readcase.h"
#include "vyntest.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace submodel_trees_test {
namespace {

namespace fs = std::filesystem;

constexpr int kMain = VYN_MAIN_SUBMODEL;

struct TreeCase {
  const char* name;
  int format;
  const char* extension;
  int depth;
  int flat;
};

std::ostream& operator<<(std::ostream& os, const TreeCase& c) { return os << c.name; }

// The native text format takes the deepest chain the table holds; the
// network XML format indents each nested element one tab further, so its
// file grows with the square of the depth.
const TreeCase kCases[] = {
    {"NativeDeepest", VYN_FORMAT_VYN, ".vyn", 16000, 383},
    {"NativeFlat", VYN_FORMAT_VYN, ".vyn", 3, 6000},
    {"NetworkXmlNested", VYN_FORMAT_XVYN, ".xvyn", 700, 1500},
    {"NetworkXmlFlat", VYN_FORMAT_XVYN, ".xvyn", 3, 6000},
};

// Gives the submodel a name, an icon and a window of its own (even sizes:
// the XML format keeps rectangles by their corners).
void Describe(VYN_submodel& s, const std::string& id, int k) {
  ASSERT_EQ(s.header.SetName(("Part " + id).c_str()), VYN_NO_ERROR);
  s.screenInfo.position.center_X = 100 + 2 * (k % 300);
  s.screenInfo.position.center_Y = 50 + 2 * (k % 200);
  s.window.center_X = 400 + 2 * (k % 50);
  s.window.center_Y = 300 + 2 * (k % 70);
  s.window.width = 800;
  s.window.height = 600;
}

void BuildTree(VYN_network& net, const TreeCase& c) {
  VYN_submodelHandler& tree = net.Submodels();
  std::vector<int> chain(1, kMain);
  std::vector<int> made;
  for (int i = 1; i <= c.depth; ++i) {
    const std::string id = "C" + std::to_string(i);
    const int h = tree.CreateSubmodel(chain.back(), id.c_str());
    ASSERT_GE(h, 0) << id;
    chain.push_back(h);
    made.push_back(h);
  }
  for (int i = 0; i < c.flat; ++i) {
    const std::string id = "F" + std::to_string(i);
    const int h = tree.CreateSubmodel(chain[static_cast<std::size_t>(i * 7919) % chain.size()], id.c_str());
    ASSERT_GE(h, 0) << id;
    made.push_back(h);
  }
  for (std::size_t k = 0; k < made.size(); ++k) {
    VYN_submodel& s = *tree.GetSubmodel(made[k]);
    Describe(s, s.header.GetId(), static_cast<int>(k));
  }
  vyntest::Builder build(net);
  int previous = -1;
  for (std::size_t k = 0; k < made.size(); k += 3) {
    const std::vector<int> parents = previous >= 0 ? std::vector<int>{previous} : std::vector<int>{};
    const vyntest::Table table = previous >= 0 ? vyntest::Table{0.25, 0.75, 0.5, 0.5} : vyntest::Table{0.25, 0.75};
    const int h = build.Cpt("n" + std::to_string(k), 2, parents, table);
    vyntest::Place(net, h, 60 + 2 * static_cast<int>(k % 100), 40 + 2 * static_cast<int>(k % 80));
    ASSERT_EQ(net.GetNode(h)->SetSubmodel(made[k]), VYN_NO_ERROR);
    previous = h;
  }
}

std::string IdOf(const VYN_submodelHandler& tree, int handle) {
  const VYN_submodel* s = tree.GetSubmodel(handle);
  return s != nullptr && s->header.GetId() != nullptr ? s->header.GetId() : "<none>";
}

std::string Shown(const VYN_rectangle& r) {
  return "(" + std::to_string(r.center_X) + " " + std::to_string(r.center_Y) + " " + std::to_string(r.width) + " " +
         std::to_string(r.height) + ")";
}

// How the submodels of `got` differ from those of `want`, matched by
// identifier (a read may number them otherwise), at most ten lines.
std::vector<std::string> TreeDifferences(VYN_network& want, VYN_network& got) {
  std::vector<std::string> out;
  auto differ = [&out](const std::string& text) {
    if (out.size() < 10) out.push_back(text);
  };
  const VYN_submodelHandler& a = want.Submodels();
  const VYN_submodelHandler& b = got.Submodels();
  if (b.GetNumberOfSubmodels() != a.GetNumberOfSubmodels()) {
    differ(std::to_string(b.GetNumberOfSubmodels()) + " submodels, want " + std::to_string(a.GetNumberOfSubmodels()));
  }
  for (int h = a.GetNextSubmodel(kMain); h >= 0; h = a.GetNextSubmodel(h)) {
    const VYN_submodel& s = *a.GetSubmodel(h);
    const std::string id = s.header.GetId();
    const int g = b.FindSubmodel(id.c_str());
    if (g < 0) {
      differ("submodel " + id + ": missing");
      continue;
    }
    const VYN_submodel& t = *b.GetSubmodel(g);
    const int wantParent = a.GetParent(h);
    const int gotParent = b.GetParent(g);
    const std::string wantParentId = wantParent == kMain ? "<main>" : IdOf(a, wantParent);
    const std::string gotParentId = gotParent == kMain ? "<main>" : IdOf(b, gotParent);
    if (gotParentId != wantParentId) differ("submodel " + id + ": parent " + gotParentId + ", want " + wantParentId);
    if (std::string(t.header.GetName()) != s.header.GetName()) {
      differ("submodel " + id + ": name " + t.header.GetName() + ", want " + s.header.GetName());
    }
    if (Shown(t.window) != Shown(s.window)) {
      differ("submodel " + id + ": window " + Shown(t.window) + ", want " + Shown(s.window));
    }
    if (Shown(t.screenInfo.position) != Shown(s.screenInfo.position)) {
      differ("submodel " + id + ": icon " + Shown(t.screenInfo.position) + ", want " + Shown(s.screenInfo.position));
    }
  }
  for (int h = want.GetFirstNode(); h >= 0; h = want.GetNextNode(h)) {
    const int g = got.FindNode(want.GetNode(h)->GetId());
    if (g < 0) continue;  // reported with the nodes
    const std::string wantIn = IdOf(a, want.GetNode(h)->Submodel());
    const std::string gotIn = IdOf(b, got.GetNode(g)->Submodel());
    if (gotIn != wantIn) differ(std::string("node ") + want.GetNode(h)->GetId() + ": in " + gotIn + ", want " + wantIn);
  }
  return out;
}

class SubmodelTreeTest : public vyntest::VynTest, public ::testing::WithParamInterface<TreeCase> {
 protected:
  fs::path dir = vyntest::TempDir();
};

TEST_P(SubmodelTreeTest, ComesBackWhole) {
  const TreeCase& c = GetParam();
  VYN_network net;
  BuildTree(net, c);
  ASSERT_EQ(net.Submodels().GetNumberOfSubmodels(), 1 + c.depth + c.flat);
  const std::string path = (dir / (std::string("tree") + c.extension)).string();
  ASSERT_EQ(net.WriteFile(path.c_str(), c.format, nullptr), VYN_NO_ERROR) << vyntest::LogText();

  VYN_network back;
  ASSERT_EQ(back.ReadFile(path.c_str(), c.format, nullptr), VYN_NO_ERROR) << vyntest::LogText();
  EXPECT_EQ(vyntest::NetworkDifferences(net, back, vyntest::Allowance{}), std::vector<std::string>{});
  EXPECT_EQ(TreeDifferences(net, back), std::vector<std::string>{});

  // Written again, the file is the same.
  const std::string again = (dir / (std::string("again") + c.extension)).string();
  ASSERT_EQ(back.WriteFile(again.c_str(), c.format, nullptr), VYN_NO_ERROR) << vyntest::LogText();
  EXPECT_TRUE(vyntest::ReadWholeFile(again) == vyntest::ReadWholeFile(path));
}

std::string CaseName(const ::testing::TestParamInfo<TreeCase>& tested) { return tested.param.name; }

INSTANTIATE_TEST_SUITE_P(Cases, SubmodelTreeTest, ::testing::ValuesIn(kCases), CaseName);

// A native file with one submodel more than a network holds (16,384 beside
// the main one, each inside the one before): the last is refused with its
// line, and the read goes on with the rest (a node in the deepest submodel
// made).
TEST_F(SubmodelTreeTest, OneSubmodelMoreThanTheTableHolds) {
  constexpr int kSubmodels = 0x4000;
  const fs::path path = dir / "over.vyn";
  {
    std::ofstream out(path);
    out << "net Over\n{\n";
    for (int i = 0; i < kSubmodels; ++i) {
      out << "submodel S" << i << "\n{\n";
      if (i > 0) out << "PARENT = S" << i - 1 << ";\n";
      out << "};\n";
    }
    out << "node last\n{\nTYPE = CPT;\nSUBMODEL = S" << kSubmodels - 2 << ";\nPARENTS = ();\n"
        << "DEFINITION = {\nNAMESTATES = (a, b);\nPROBABILITIES = (0.5, 0.5);\n};\n};\n};\n";
  }
  ExpectMessages();
  VYN_network net;
  EXPECT_EQ(net.ReadFile(path.string().c_str(), VYN_FORMAT_VYN, nullptr), VYN_NO_ERROR);
  // Submodel S16383 begins on line 65534 (two lines for the net, four for
  // each submodel before it).
  EXPECT_EQ(ErrorH.GetError(0), VYN_OUT_OF_RANGE);
  EXPECT_STREQ(ErrorH.GetErrorMessage(0), "(line 65534) : ERROR: Couldn't Create Submodel (\"S16383\")");
  const VYN_submodelHandler& tree = net.Submodels();
  EXPECT_EQ(tree.GetNumberOfSubmodels(), kSubmodels);
  EXPECT_EQ(tree.FindSubmodel("S16383"), VYN_OUT_OF_RANGE);
  const int deepest = tree.FindSubmodel("S16382");
  EXPECT_EQ(tree.GetParent(deepest), tree.FindSubmodel("S16381"));
  ASSERT_EQ(net.GetNumberOfNodes(), 1);
  EXPECT_EQ(net.GetNode(net.FindNode("last"))->Submodel(), deepest);
}

// A submodel's header refuses the identifier of another submodel, so that
// no two submodels share one. In a native file the refusal is reported with
// its line and the read goes on: the submodel keeps the identifier it was
// made with and takes the rest of its header.
TEST_F(SubmodelTreeTest, NativeFileGivingASubmodelATakenIdentifier) {
  ExpectMessages();
  VYN_network net;
  ASSERT_EQ(net.ReadFile(vyntest::TestData("vyn/bad/submodel_identifier_taken.vyn").c_str(), VYN_FORMAT_VYN, nullptr),
            VYN_NO_ERROR);
  EXPECT_EQ(vyntest::TakeLoggedMessages(),
            (std::vector<std::string>{"DUPLICATED IDENTIFIER", "(line 10) : Invalid ID"}));
  EXPECT_EQ(ErrorH.GetLastError(), VYN_NO_ERROR);
  const VYN_submodelHandler& tree = net.Submodels();
  ASSERT_EQ(tree.GetNumberOfSubmodels(), 3);
  const int a = tree.FindSubmodel("A");
  const int b = tree.FindSubmodel("B");
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  EXPECT_STREQ(tree.GetSubmodel(a)->header.GetName(), "First");
  EXPECT_STREQ(tree.GetSubmodel(b)->header.GetName(), "Second");
  EXPECT_EQ(net.GetNode(net.FindNode("X"))->Submodel(), b);
}

// Submodels renamed through their headers (the network's too, which is the
// main submodel's) come back whole from both formats that keep submodels.
TEST_F(SubmodelTreeTest, RenamedSubmodelsComeBackFromBothWriters) {
  VYN_network net;
  VYN_submodelHandler& tree = net.Submodels();
  const int outer = tree.CreateSubmodel(kMain, "Outer");
  const int inner = tree.CreateSubmodel(outer, "Inner");
  const int side = tree.CreateSubmodel(kMain, "Side");
  ASSERT_GE(outer, 0);
  ASSERT_GE(inner, 0);
  ASSERT_GE(side, 0);
  ASSERT_EQ(tree.GetSubmodel(outer)->header.SetId("Renamed"), VYN_NO_ERROR);
  ASSERT_EQ(tree.GetSubmodel(inner)->header.SetId("Outer"), VYN_NO_ERROR);  // free again
  ASSERT_EQ(net.Header().SetId("Whole"), VYN_NO_ERROR);
  vyntest::Builder build(net);
  const int x = build.Cpt("X", 2, {}, {0.25, 0.75});
  const int y = build.Cpt("Y", 2, {x}, {0.5, 0.5, 0.125, 0.875});
  ASSERT_EQ(net.GetNode(x)->SetSubmodel(inner), VYN_NO_ERROR);
  ASSERT_EQ(net.GetNode(y)->SetSubmodel(side), VYN_NO_ERROR);
  // Refused: the header keeps the identifier it has.
  ExpectMessages();
  EXPECT_EQ(tree.GetSubmodel(side)->header.SetId("Renamed"), VYN_ILLEGAL_IDENTIFIER);
  EXPECT_EQ(net.Header().SetId("Side"), VYN_ILLEGAL_IDENTIFIER);
  EXPECT_EQ(tree.GetSubmodel(inner)->header.SetId("Whole"), VYN_ILLEGAL_IDENTIFIER);
  ErrorH.Flush();

  for (const auto& [format, extension] : {std::pair<int, const char*>{VYN_FORMAT_VYN, ".vyn"},
                                          std::pair<int, const char*>{VYN_FORMAT_XVYN, ".xvyn"}}) {
    SCOPED_TRACE(extension);
    const std::string path = (dir / (std::string("renamed") + extension)).string();
    ASSERT_EQ(net.WriteFile(path.c_str(), format, nullptr), VYN_NO_ERROR) << vyntest::LogText();
    VYN_network back;
    ASSERT_EQ(back.ReadFile(path.c_str(), format, nullptr), VYN_NO_ERROR) << vyntest::LogText();
    EXPECT_EQ(ErrorH.GetErrorMessage(0), nullptr) << vyntest::LogText();
    EXPECT_STREQ(back.Header().GetId(), "Whole");
    EXPECT_EQ(vyntest::NetworkDifferences(net, back, vyntest::Allowance{}), std::vector<std::string>{});
    EXPECT_EQ(TreeDifferences(net, back), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace submodel_trees_test
