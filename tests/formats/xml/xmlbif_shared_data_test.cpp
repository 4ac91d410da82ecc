// The XMLBIF files of the shared data folder (formats/xmlbif, written by
// other tools): every file reads with the counts and messages stated here,
// keeps what it holds through a write and a read, and is written under the
// XMLBIF convention; the table layout of dog.xml, the influence diagram of
// OilWildcatter.xml, and Pigs.xml against its native twin pigs.vyn, tables
// and beliefs.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "bifcheck.h"
#include "foundation/dmatrix.h"
#include "foundation/errorstrings.h"
#include "netcompare.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodedef.h"
#include "network/nodeval.h"
#include "readcase.h"
#include "shareddata.h"
#include "vyntest.h"

namespace xmlbif_shared_data_test {
namespace {

namespace fs = std::filesystem;

using vyntest::LoggedMessages;
using vyntest::LogText;
using vyntest::NodeById;
using vyntest::OutcomeNamesOf;
using vyntest::ParentIdsOf;
using vyntest::TableOf;
using Names = std::vector<std::string>;
using Numbers = std::vector<double>;

std::string Consistency(const char* id) {
  return std::string("ERROR: Node [") + id + "] is not consistent. Inference may not be correct";
}

struct SharedFile {
  const char* path;  // under formats/xmlbif
  const char* twin;  // the file of vyn/ whose MANIFEST counts it has, or null
  vyntest::Counts counts;
  Names messages;  // the whole log of the read
  std::function<void(VYN_network&)> check;
};

const SharedFile kFiles[] = {
    {"bn/alarm.xml", "alarm.vyn", {}, {}, nullptr},
    {"bn/Diabetes.xml", "diabetes.vyn", {}, {}, nullptr},
    {"bn/hailfinder.xml", "hailfinder.vyn", {}, {}, nullptr},
    // 1e-06 is an integer token for the analyser.
    {"bn/insurance.xml", "insurance.vyn", {}, {Consistency("OtherCarCost")},
     [](VYN_network& n) { EXPECT_EQ(TableOf(n, n.FindNode("ThisCarDam"))[19], 1e-06); }},
    {"bn/Link.xml", "link.vyn", {}, {}, nullptr},
    // A line of 645,192 characters.
    {"bn/Mildew.xml", "mildew.vyn", {}, {}, nullptr},
    {"bn/Munin1.xml", "munin1.vyn", {}, {}, nullptr},
    {"bn/Pigs.xml", "pigs.vyn", {}, {}, nullptr},
    // Blanks before the declaration.
    {"bn/Water.xml", "water.vyn", {}, {}, nullptr},
    {"bn/carpo.xml", nullptr, {61, 74, 136, 578, 0, 0}, {Consistency("N5")}, nullptr},
    {"bn/dog.xml", nullptr, {5, 4, 10, 20, 0, 0}, {}, nullptr},
    // "<!- ... ->" comments; outcomes -2 to 10.
    {"bn/edex.xml", nullptr, {5, 5, 149, 141729, 0, 0}, {},
     [](VYN_network& n) {
       EXPECT_EQ(OutcomeNamesOf(n, n.FindNode("Ux")),
                 (Names{"x_2", "x_1", "x0", "x1", "x2", "x3", "x4", "x5", "x6", "x7", "x8", "x9", "x10"}));
     }},
    {"id/ClemenFigure04.12.xml", nullptr, {5, 6, 10, 42, 2, 1}, {}, nullptr},
    {"id/decAsia.xml", nullptr, {12, 15, 20, 52, 2, 2}, {}, nullptr},
    {"id/IDBIFXMLIO_file.xml", nullptr, {11, 12, 18, 32, 4, 2}, {}, nullptr},
    {"id/mikailo.xml", nullptr, {24, 53, 55, 779, 1, 2}, {Consistency("imp1")}, nullptr},
    {"id/OilWildcatter.xml", nullptr, {6, 7, 10, 29, 2, 2}, {}, nullptr},
    // The rest of the file follows "</BIF>".
    {"id/OilWildcatterExtended.xml", nullptr, {1, 0, 2, 0, 1, 0}, {}, nullptr},
    // Setting is defined twice.
    {"id/Pinball.xml", nullptr, {7, 9, 15, 227, 3, 1},
     {"(line 67) : ERROR: Couldn't add arc from node [Location] to node [Setting]"}, nullptr},
    {"id/testFromDavidAndescavage.xml", nullptr, {7, 10, 13, 81, 2, 2}, {Consistency("SecondTest")}, nullptr},
};

class XmlbifSharedDataTest : public vyntest::VynTest {
 protected:
  int Read(VYN_network& net, const std::string& dir, const char* file) {
    return net.ReadFile((dir + "/formats/xmlbif/" + file).c_str(), VYN_FORMAT_XML, nullptr);
  }
};

// Each file is read once: counts and messages; then it is written, the
// written file checked, read back and written again. The sanitizer pass
// takes the smaller files.
TEST_F(XmlbifSharedDataTest, EveryFileReadsAndSurvivesAWriteAndARead) {
  VYN_REQUIRE_SHARED_DATA(dir);
  ExpectMessages();
  std::map<std::string, vyntest::ManifestEntry> manifest;
  for (const vyntest::ManifestEntry& e : vyntest::ReadManifest(dir + "/vyn/MANIFEST")) manifest[e.file] = e;
  // Every file of the folder is in the table.
  std::set<std::string> found;
  for (const char* sub : {"bn", "id"}) {
    for (const auto& entry : fs::directory_iterator(fs::path(dir) / "formats/xmlbif" / sub)) {
      found.insert(std::string(sub) + "/" + entry.path().filename().string());
    }
  }
  std::set<std::string> listed;
  for (const SharedFile& f : kFiles) listed.insert(f.path);
  EXPECT_EQ(found, listed);

  const long long largest = vyntest::ScaleSize(1 << 30, 20000);
  const fs::path out = vyntest::TempDir();
  for (const SharedFile& f : kFiles) {
    SCOPED_TRACE(f.path);
    vyntest::Counts want = f.counts;
    if (f.twin != nullptr) {
      ASSERT_EQ(manifest.count(f.twin), 1u);
      const vyntest::ManifestEntry& e = manifest[f.twin];
      want = {e.nodes, e.arcs, e.outcomes, e.entries, 0, 0};
    }
    if (want.entries > largest) continue;
    ErrorH.Flush();
    VYN_network net;
    ASSERT_EQ(Read(net, dir, f.path), VYN_NO_ERROR) << LogText();
    vyntest::ExpectCounts(vyntest::CountsOf(net), want);
    EXPECT_EQ(LoggedMessages(), f.messages);
    if (f.check) f.check(net);

    // The tables to the eight decimals written; the inconsistent ones stay so.
    ErrorH.Flush();
    const std::string first = (out / "first.xml").string();
    const std::string second = (out / "second.xml").string();
    ASSERT_EQ(net.WriteFile(first.c_str(), VYN_FORMAT_XML, nullptr), VYN_NO_ERROR) << LogText();
    biftest::ExpectFileOfNetwork(first, net, 5e-9);
    VYN_network back;
    ASSERT_EQ(back.ReadFile(first.c_str(), VYN_FORMAT_XML, nullptr), VYN_NO_ERROR) << LogText();
    Names consistency;
    for (const std::string& m : f.messages) {
      if (m.find("is not consistent") != std::string::npos) consistency.push_back(m);
    }
    EXPECT_EQ(LoggedMessages(), consistency);
    vyntest::ExpectSameNetwork(net, back, 5e-9, true);
    ASSERT_EQ(back.WriteFile(second.c_str(), VYN_FORMAT_XML, nullptr), VYN_NO_ERROR) << LogText();
    EXPECT_TRUE(vyntest::FileText(first) == vyntest::FileText(second)) << "the second write differs";
  }
}

// The GIVEN nodes in order, the first slowest, the node's outcomes fastest.
TEST_F(XmlbifSharedDataTest, DogTableLayout) {
  VYN_REQUIRE_SHARED_DATA(dir);
  VYN_network net;
  ASSERT_EQ(Read(net, dir, "bn/dog.xml"), VYN_NO_ERROR) << LogText();
  ASSERT_NE(NodeById(net, "light_on"), nullptr);
  EXPECT_STREQ(NodeById(net, "light_on")->Info()->header.GetName(), "light-on");
  const int dogOut = net.FindNode("dog_out");
  ASSERT_EQ(ParentIdsOf(net, dogOut), (Names{"bowel_problem", "family_out"}));
  EXPECT_EQ(OutcomeNamesOf(net, dogOut), (Names{"true", "false"}));
  // P(true | bowel_problem, family_out) for (t, t), (t, f), (f, t), (f, f).
  const Numbers table = TableOf(net, dogOut);
  ASSERT_EQ(table.size(), 8u);
  EXPECT_EQ((Numbers{table[0], table[2], table[4], table[6]}), (Numbers{0.99, 0.97, 0.9, 0.3}));
}

// Copies of dog.xml with other line ends read into the same network.
TEST_F(XmlbifSharedDataTest, DogLineEndCopiesReadTheSame) {
  VYN_REQUIRE_SHARED_DATA(dir);
  VYN_network reference;
  ASSERT_EQ(Read(reference, dir, "bn/dog.xml"), VYN_NO_ERROR) << LogText();
  const std::string text = vyntest::FileText(dir + "/formats/xmlbif/bn/dog.xml");
  const fs::path out = vyntest::TempDir();
  for (const vyntest::LineEndCopy& copy : vyntest::LineEndCopies(text)) {
    SCOPED_TRACE(copy.name);
    const std::string path = (out / (std::string(copy.name) + ".xml")).string();
    std::ofstream(path, std::ios::binary) << copy.text;
    VYN_network net;
    ASSERT_EQ(net.ReadFile(path.c_str(), VYN_FORMAT_XML, nullptr), VYN_NO_ERROR) << LogText();
    vyntest::ExpectSameNetwork(reference, net, 0.0, true);
    EXPECT_STREQ(NodeById(net, "light_on")->Info()->header.GetName(), "light-on");
    EXPECT_STREQ(net.Header().GetId(), "Dog_Problem");
  }
}

TEST_F(XmlbifSharedDataTest, OilWildcatterIsAnInfluenceDiagram) {
  VYN_REQUIRE_SHARED_DATA(dir);
  VYN_network net;
  ASSERT_EQ(Read(net, dir, "id/OilWildcatter.xml"), VYN_NO_ERROR) << LogText();
  const int drilling = net.FindNode("Drilling");
  EXPECT_EQ(net.GetNode(drilling)->Definition()->GetType(), VYN_LIST);
  EXPECT_EQ(ParentIdsOf(net, drilling), (Names{"TestResult", "Testing"}));
  const int reward = net.FindNode("Reward");
  EXPECT_EQ(net.GetNode(reward)->Definition()->GetType(), VYN_TABLE);
  ASSERT_EQ(ParentIdsOf(net, reward), (Names{"Drilling", "OilContents"}));
  EXPECT_EQ(OutcomeNamesOf(net, drilling), (Names{"Yes", "No"}));
  EXPECT_EQ(OutcomeNamesOf(net, net.FindNode("OilContents")), (Names{"Dry", "Wet", "Soaking"}));
  const Numbers table = TableOf(net, reward);
  ASSERT_EQ(table.size(), 6u);
  EXPECT_EQ(table[0 * 3 + 2], 200.0);  // U(Yes, Soaking)
  EXPECT_EQ(table[1 * 3 + 0], 0.0);    // U(No, Dry)
}

// The beliefs of every node, by identifier.
std::map<std::string, Numbers> Beliefs(VYN_network& net) {
  std::map<std::string, Numbers> out;
  net.InvalidateAllBeliefs();
  EXPECT_EQ(net.UpdateBeliefs(), VYN_NO_ERROR);
  for (int h = net.GetFirstNode(); h >= 0; h = net.GetNextNode(h)) {
    VYN_Dmatrix* beliefs = nullptr;
    EXPECT_EQ(net.GetNode(h)->Value()->GetValue(&beliefs), VYN_NO_ERROR);
    Numbers& b = out[net.GetNode(h)->GetId()];
    for (int i = 0; beliefs != nullptr && i < beliefs->GetSize(); ++i) b.push_back(beliefs->Subscript(i));
  }
  return out;
}

// Pigs.xml is pigs.vyn's network with the parents of 179 nodes in another
// order: the same probability for every parent configuration, and the same
// beliefs with and without evidence.
TEST_F(XmlbifSharedDataTest, PigsIsTheNativePigsNetwork) {
  VYN_REQUIRE_SHARED_DATA(dir);
  VYN_network xml;
  VYN_network native;
  ASSERT_EQ(Read(xml, dir, "bn/Pigs.xml"), VYN_NO_ERROR) << LogText();
  ASSERT_EQ(native.ReadFile((dir + "/vyn/pigs.vyn").c_str(), VYN_FORMAT_VYN, nullptr), VYN_NO_ERROR);
  ASSERT_EQ(xml.GetNumberOfNodes(), native.GetNumberOfNodes());
  int reordered = 0;
  for (int h = native.GetFirstNode(); h >= 0; h = native.GetNextNode(h)) {
    const char* id = native.GetNode(h)->GetId();
    SCOPED_TRACE(id);
    const int g = xml.FindNode(id);
    ASSERT_GE(g, 0);
    ASSERT_EQ(OutcomeNamesOf(xml, g), OutcomeNamesOf(native, h));
    const Names parents = ParentIdsOf(native, h);
    const Names xmlParents = ParentIdsOf(xml, g);
    ASSERT_EQ(std::set<std::string>(parents.begin(), parents.end()),
              std::set<std::string>(xmlParents.begin(), xmlParents.end()));
    if (parents != xmlParents) reordered++;
    // Every configuration of the native parents, found in the other table
    // through the parents' identifiers.
    VYN_Dmatrix* a = nullptr;
    VYN_Dmatrix* b = nullptr;
    ASSERT_EQ(native.GetNode(h)->Definition()->GetDefinition(&a), VYN_NO_ERROR);
    ASSERT_EQ(xml.GetNode(g)->Definition()->GetDefinition(&b), VYN_NO_ERROR);
    std::vector<int> position(parents.size());
    for (std::size_t k = 0; k < parents.size(); ++k) {
      position[k] = static_cast<int>(std::find(xmlParents.begin(), xmlParents.end(), parents[k]) - xmlParents.begin());
    }
    VYN_intArray at;
    at.SetSize(static_cast<int>(parents.size()) + 1);
    for (int i = 0; i < a->GetSize(); ++i) {
      VYN_intArray coordinates;
      ASSERT_EQ(a->IndexToCoordinates(i, coordinates), VYN_NO_ERROR);
      for (std::size_t k = 0; k < parents.size(); ++k) at[position[k]] = coordinates[static_cast<int>(k)];
      at[static_cast<int>(parents.size())] = coordinates[static_cast<int>(parents.size())];
      ASSERT_NEAR(b->Subscript(at), a->Subscript(i), 1e-9) << "entry " << i;
    }
  }
  EXPECT_EQ(reordered, 179);

  const auto expectSameBeliefs = [&] {
    const std::map<std::string, Numbers> want = Beliefs(native);
    const std::map<std::string, Numbers> got = Beliefs(xml);
    ASSERT_EQ(got.size(), want.size());
    for (const auto& [id, beliefs] : want) {
      const Numbers& other = got.at(id);
      ASSERT_EQ(other.size(), beliefs.size()) << id;
      for (std::size_t i = 0; i < beliefs.size(); ++i) EXPECT_NEAR(other[i], beliefs[i], 1e-9) << id;
    }
  };
  expectSameBeliefs();
  // Hard evidence on three nodes of the network, the same in both.
  const struct {
    int order;  // position in handle order
    int outcome;
  } evidence[] = {{10, 0}, {200, 2}, {400, 1}};
  for (const auto& e : evidence) {
    int h = native.GetFirstNode();
    for (int i = 0; i < e.order; ++i) h = native.GetNextNode(h);
    const char* id = native.GetNode(h)->GetId();
    ASSERT_EQ(native.GetNode(h)->Value()->SetEvidence(e.outcome), VYN_NO_ERROR) << id;
    ASSERT_EQ(NodeById(xml, id)->Value()->SetEvidence(e.outcome), VYN_NO_ERROR) << id;
  }
  expectSameBeliefs();
}

}  // namespace
}  // namespace xmlbif_shared_data_test
