// What comes back of a network besides its nodes' kinds, outcomes, parents
// and tables, through each writer and its own reader, part by part: the
// network's identifier, name, comment, creation texts, number of samples,
// window, user properties, document links, fault-name format, text boxes,
// submodels and cases; the nodes' target marks, names, comments, user
// properties, document links and diagnosis attributes; then the order of the
// nodes and a node's default outcome with and without its set-as-default
// flag.
//
// The network is every_statement.vyn without its CAST and DeMorgan nodes
// (and for Ergo, which holds probability tables only, without its noisy-MAX,
// decision and utility nodes), with one case.
#include "foundation/errorstrings.h"
#include "foundation/generalclases.h"
#include "foundation/idarray.h"
#include "foundation/intarray.h"
#include "foundation/stringarray.h"
#include "network/extradefinition.h"
#include "network/network.h"
#include "network/node.h"
#include "network/simplecase.h"
#include "network/submodel.h"
#include "netcompare.h"
#include "vyntest.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace kept_parts_test {
namespace {

std::string Text(const char* s) {
  std::string out;
  for (const char* c = s != nullptr ? s : ""; *c != '\0'; ++c) {
    if (*c != '\r') out += *c;  // a reader may store line breaks as CR LF
  }
  return out;
}

std::string Rectangle(const VYN_rectangle& r) {
  return std::to_string(r.center_X) + " " + std::to_string(r.center_Y) + " " + std::to_string(r.width) + " " +
         std::to_string(r.height);
}

std::string Documents(const VYN_documentation& d) {
  std::string out;
  for (int i = 0; i < d.GetNumberOfDocuments(); ++i) out += Text(d.GetDocumentTitle(i)) + "=" + Text(d.GetDocumentPath(i)) + ";";
  return out;
}

std::string Properties(const VYN_userProperties& p) {
  std::string out;
  for (int i = 0; i < p.GetNumberOfProperties(); ++i) out += Text(p.GetPropertyName(i)) + "=" + Text(p.GetPropertyValue(i)) + ";";
  return out;
}

template <class Array>
std::string Items(const Array& a) {
  std::string out;
  for (int i = 0; i < a.NumItems(); ++i) out += Text(a.Subscript(i)) + ",";
  return out;
}

std::string Numbers(const VYN_intArray& a) {
  std::string out;
  for (int i = 0; i < a.NumItems(); ++i) out += std::to_string(a.Subscript(i)) + ",";
  return out;
}

VYN_submodel& Main(VYN_network& net) { return *net.Submodels().GetSubmodel(VYN_MAIN_SUBMODEL); }

// One text per node, of the nodes that have something to say.
std::string PerNode(VYN_network& net, const std::function<std::string(VYN_network&, VYN_node&)>& what) {
  std::string out;
  for (int h = net.GetFirstNode(); h >= 0; h = net.GetNextNode(h)) {
    const std::string text = what(net, *net.GetNode(h));
    if (!text.empty()) out += std::string(net.GetNode(h)->GetId()) + ":" + text + " ";
  }
  return out;
}

std::string Diagnosis(VYN_network&, VYN_node& node) {
  VYN_extraDefinition* e = node.ExtraDefinition();
  if (e == nullptr) return "";
  std::string out = std::to_string(e->GetTroubleType()) + " ranked " + std::to_string(e->IsRanked()) + " mandatory " +
                    std::to_string(e->IsMandatory()) + " default " + std::to_string(e->IsSetAsDefault()) + " " +
                    std::to_string(e->GetDefaultOutcome()) + " shown " + std::to_string(e->GetShowAs()) +
                    " faults " + Numbers(e->GetFaultStates()) + " names " + Items(e->GetFaultNames()) + " labels " +
                    Items(e->GetFaultLabels()) + " question " + Text(e->GetQuestion()) + " comments " +
                    Items(e->GetStateDescriptions()) + " repairs " + Items(e->GetStateRepairInfos()) + " documents ";
  for (int i = 0; i < e->GetFaultStates().NumItems(); ++i) {
    if (e->GetDocumentation(i) != nullptr) out += Documents(*e->GetDocumentation(i)) + "/";
  }
  return out;
}

enum Part {
  kComment,
  kCreation,
  kSamples,
  kWindow,
  kProperties,
  kDocuments,
  kFaultNameFormat,
  kTextBoxes,
  kSubmodels,
  kCases,
  kTargets,
  kNodeNames,
  kNodeComments,
  kNodeProperties,
  kNodeDocuments,
  kDiagnosis,
};

struct PartText {
  Part part;
  const char* name;
  std::function<std::string(VYN_network&)> text;
};

const PartText kParts[] = {
    {kComment, "comment", [](VYN_network& net) { return Text(net.Header().GetComment()); }},
    {kCreation, "creation texts",
     [](VYN_network& net) {
       return Text(net.Creation().GetCreator()) + "|" + Text(net.Creation().GetCreated()) + "|" +
              Text(net.Creation().GetModified());
     }},
    {kSamples, "number of samples", [](VYN_network& net) { return std::to_string(net.GetNumberOfSamples()); }},
    {kWindow, "window, screen and background",
     [](VYN_network& net) {
       return Rectangle(Main(net).window) + " " + Rectangle(Main(net).screenInfo.position) + " " +
              std::to_string(Main(net).backgroundColor);
     }},
    {kProperties, "user properties", [](VYN_network& net) { return Properties(net.UserProperties()); }},
    {kDocuments, "document links", [](VYN_network& net) { return Documents(net.Documentation()); }},
    {kFaultNameFormat, "fault-name format", [](VYN_network& net) { return std::to_string(net.GetFaultNameFormat()); }},
    {kTextBoxes, "text boxes",
     [](VYN_network& net) {
       std::string out;
       const VYN_textBoxList& boxes = Main(net).textBoxes;
       for (int i = 0; i < boxes.texts.NumItems(); ++i) {
         out += Text(boxes.texts.Subscript(i)) + " " + Rectangle(boxes.rectangles.Subscript(i)) + ";";
       }
       return out;
     }},
    {kSubmodels, "submodels",
     [](VYN_network& net) {
       VYN_submodelHandler& subs = net.Submodels();
       return std::to_string(subs.GetNumberOfSubmodels()) + " " +
              PerNode(net, [&subs](VYN_network&, VYN_node& node) {
                return node.Submodel() == VYN_MAIN_SUBMODEL ? std::string() : Text(subs.GetSubmodel(node.Submodel())->header.GetId());
              });
     }},
    {kCases, "cases",
     [](VYN_network& net) {
       std::string out;
       for (int i = 0; i < net.GetNumberOfCases(); ++i) {
         VYN_simpleCase* c = net.GetCase(i);
         int node = -1, outcome = -1;
         out += c->GetName() + " " + std::to_string(c->GetNumberOfEvidence());
         if (c->GetEvidence(0, node, outcome) == VYN_NO_ERROR) out += std::string(" ") + net.GetNode(node)->GetId() + "=" + std::to_string(outcome);
       }
       return out;
     }},
    {kTargets, "target marks",
     [](VYN_network& net) {
       return PerNode(net, [](VYN_network& n, VYN_node& node) { return n.IsTarget(node.Handle()) == 1 ? "target" : ""; });
     }},
    {kNodeNames, "node names",
     [](VYN_network& net) { return PerNode(net, [](VYN_network&, VYN_node& node) { return Text(node.Info()->header.GetName()); }); }},
    {kNodeComments, "node comments",
     [](VYN_network& net) { return PerNode(net, [](VYN_network&, VYN_node& node) { return Text(node.Info()->header.GetComment()); }); }},
    {kNodeProperties, "node user properties",
     [](VYN_network& net) { return PerNode(net, [](VYN_network&, VYN_node& node) { return Properties(node.Info()->userProperties); }); }},
    {kNodeDocuments, "node document links",
     [](VYN_network& net) { return PerNode(net, [](VYN_network&, VYN_node& node) { return Documents(node.Info()->documentation); }); }},
    {kDiagnosis, "diagnosis attributes", [](VYN_network& net) { return PerNode(net, Diagnosis); }},
};

struct Format {
  const char* name;
  int id;
  const char* extension;
  bool tablesOnly;         // holds probability tables only
  const char* backId;      // the network's identifier read back; null: its own
  const char* backName;    // its name read back; null: its own
  std::set<Part> kept;     // the other parts that come back whole
};

const Format kFormats[] = {
    {"Native", VYN_FORMAT_VYN, ".vyn", false, nullptr, nullptr,
     {kComment, kCreation, kSamples, kWindow, kProperties, kDocuments, kFaultNameFormat, kTextBoxes, kSubmodels,
      kTargets, kNodeNames, kNodeComments, kNodeProperties, kNodeDocuments, kDiagnosis}},
    {"Ergo", VYN_FORMAT_ERGO, ".erg", true, "Sub0", "Sub0", {}},
    {"Hugin", VYN_FORMAT_HUGIN, ".net", false, "Sub0", "Sub0", {kNodeNames, kNodeProperties}},
    {"Msbn", VYN_FORMAT_MICROSOFT, ".dsc", false, "Sub0", nullptr, {kNodeNames}},
    {"Netica", VYN_FORMAT_NETICA, ".dne", false, nullptr, nullptr, {kComment, kNodeNames, kNodeComments, kNodeProperties}},
    {"Xmlbif", VYN_FORMAT_XML, ".xml03", false, nullptr, "everything", {}},
    {"NetworkXml", VYN_FORMAT_XVYN, ".xvyn", false, nullptr, nullptr,
     {kComment, kSamples, kProperties, kFaultNameFormat, kTextBoxes, kSubmodels, kCases, kTargets, kNodeNames,
      kNodeComments, kNodeProperties, kNodeDocuments, kDiagnosis}},
};

std::ostream& operator<<(std::ostream& os, const Format& f) { return os << f.name; }

class KeptPartsTest : public vyntest::VynTest, public ::testing::WithParamInterface<Format> {};

// Each part comes back as it was written where the format keeps it, and
// differs where it does not (every part of the network differs from what a
// read leaves by default). Netica keeps the creator alone of the creation
// texts.
TEST_P(KeptPartsTest, EachPartComesBackWhereTheFormatKeepsIt) {
  const Format& f = GetParam();
  VYN_network net;
  ASSERT_EQ(net.ReadFile(vyntest::TestData("vyn/every_statement.vyn").c_str(), VYN_FORMAT_VYN, nullptr), VYN_NO_ERROR);
  std::vector<const char*> dropped = {"Cause", "Effect", "Gate"};
  if (f.tablesOnly) dropped.insert(dropped.end(), {"Wet", "Act", "Gain"});
  for (const char* id : dropped) ASSERT_EQ(net.DeleteNode(net.FindNode(id)), VYN_NO_ERROR) << id;
  VYN_simpleCase* stored = net.AddCase("Rainy");
  ASSERT_NE(stored, nullptr);
  ASSERT_EQ(stored->AddEvidence(net.FindNode("Rain"), 0), VYN_NO_ERROR);

  const std::string path = (vyntest::TempDir() / (std::string("kept") + f.extension)).string();
  ASSERT_EQ(net.WriteFile(path.c_str(), f.id, nullptr), VYN_NO_ERROR);
  VYN_network back;
  ASSERT_EQ(back.ReadFile(path.c_str(), f.id, nullptr), VYN_NO_ERROR);
  EXPECT_EQ(back.GetNumberOfNodes(), net.GetNumberOfNodes());

  EXPECT_STREQ(back.Header().GetId(), f.backId != nullptr ? f.backId : net.Header().GetId());
  EXPECT_STREQ(back.Header().GetName(), f.backName != nullptr ? f.backName : net.Header().GetName());
  for (const PartText& part : kParts) {
    const std::string written = part.text(net);
    const std::string read = part.text(back);
    if (f.kept.count(part.part) != 0) {
      EXPECT_EQ(read, written) << part.name;
    } else if (part.part == kCreation && f.id == VYN_FORMAT_NETICA) {
      EXPECT_EQ(read, "Test author||") << part.name;
    } else {
      EXPECT_NE(read, written) << part.name << " kept";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, KeptPartsTest, ::testing::ValuesIn(kFormats), vyntest::PrintedName());

// The order of the nodes: every writer writes the partial ordering (handle
// order, the parents of a node not yet written first), and a read makes
// the nodes in the file's order. Child is made before its parent Parent:
//
//   Parent ---> Child      Root
//
// so the nodes come back Parent, Child, Root.
class NodeOrderTest : public vyntest::VynTest, public ::testing::WithParamInterface<Format> {};

TEST_P(NodeOrderTest, ComeBackParentsFirst) {
  const Format& f = GetParam();
  VYN_network net;
  const int child = net.AddNode(VYN_CPT, "Child");
  const int parent = net.AddNode(VYN_CPT, "Parent");
  ASSERT_GE(net.AddNode(VYN_CPT, "Root"), 0);
  ASSERT_EQ(net.AddArc(parent, child, VYN_ARC_NORMAL), VYN_NO_ERROR);
  ASSERT_EQ(vyntest::NodeOrder(net), (std::vector<std::string>{"Child", "Parent", "Root"}));

  const std::filesystem::path dir = vyntest::TempDir();
  const std::string first = (dir / (std::string("first") + f.extension)).string();
  ASSERT_EQ(net.WriteFile(first.c_str(), f.id, nullptr), VYN_NO_ERROR) << ErrorH.GetLastErrorMessage();
  VYN_network back;
  ASSERT_EQ(back.ReadFile(first.c_str(), f.id, nullptr), VYN_NO_ERROR) << ErrorH.GetLastErrorMessage();
  EXPECT_EQ(vyntest::NodeOrder(back), (std::vector<std::string>{"Parent", "Child", "Root"}));
  const std::string second = (dir / (std::string("second") + f.extension)).string();
  ASSERT_EQ(back.WriteFile(second.c_str(), f.id, nullptr), VYN_NO_ERROR) << ErrorH.GetLastErrorMessage();
  EXPECT_EQ(vyntest::ReadWholeFile(second), vyntest::ReadWholeFile(first));
}

INSTANTIATE_TEST_SUITE_P(Formats, NodeOrderTest, ::testing::ValuesIn(kFormats), vyntest::PrintedName());

// A file may list a child before its parent where it gives the parents
// apart from the nodes: the read keeps the file's order.
struct ChildFirstFile {
  const char* name;
  int format;
  const char* extension;
  const char* text;
};

void PrintTo(const ChildFirstFile& c, std::ostream* os) { *os << c.name; }

const ChildFirstFile kChildFirstFiles[] = {
    {"Hugin", VYN_FORMAT_HUGIN, ".net",
     "net\n{\n}\nnode Child\n{\n  states = (\"y\" \"n\");\n}\nnode Parent\n{\n  states = (\"y\" \"n\");\n}\n"
     "potential (Child | Parent)\n{\n  data = ((0.5 0.5) (0.5 0.5));\n}\npotential (Parent)\n{\n  data = (0.5 0.5);\n}\n"},
    {"Xmlbif", VYN_FORMAT_XML, ".xml03",
     "<BIF VERSION=\"0.3\">\n<NETWORK>\n<NAME>N</NAME>\n"
     "<VARIABLE TYPE=\"nature\"><NAME>Child</NAME><OUTCOME>y</OUTCOME><OUTCOME>n</OUTCOME></VARIABLE>\n"
     "<VARIABLE TYPE=\"nature\"><NAME>Parent</NAME><OUTCOME>y</OUTCOME><OUTCOME>n</OUTCOME></VARIABLE>\n"
     "<DEFINITION><FOR>Child</FOR><GIVEN>Parent</GIVEN><TABLE>0.5 0.5 0.5 0.5</TABLE></DEFINITION>\n"
     "<DEFINITION><FOR>Parent</FOR><TABLE>0.5 0.5</TABLE></DEFINITION>\n"
     "</NETWORK>\n</BIF>\n"},
};

class ChildFirstReadTest : public vyntest::VynTest, public ::testing::WithParamInterface<ChildFirstFile> {};

TEST_P(ChildFirstReadTest, KeepsTheFileOrder) {
  const ChildFirstFile& c = GetParam();
  const std::string path = (vyntest::TempDir() / (std::string("child_first") + c.extension)).string();
  std::FILE* file = std::fopen(path.c_str(), "w");
  ASSERT_NE(file, nullptr);
  std::fputs(c.text, file);
  std::fclose(file);
  VYN_network net;
  ASSERT_EQ(net.ReadFile(path.c_str(), c.format, nullptr), VYN_NO_ERROR) << ErrorH.GetLastErrorMessage();
  EXPECT_EQ(vyntest::NodeOrder(net), (std::vector<std::string>{"Child", "Parent"}));
  ASSERT_EQ(net.GetParents(net.FindNode("Child"), VYN_ARC_NORMAL).NumItems(), 1);
}

INSTANTIATE_TEST_SUITE_P(Formats, ChildFirstReadTest, ::testing::ValuesIn(kChildFirstFiles),
                         [](const ::testing::TestParamInfo<ChildFirstFile>& p) { return p.param.name; });

// A node's default outcome (a diagnosis attribute) and its set-as-default
// flag: the native text format keeps both; the network XML format marks the
// default state only while the flag is on, so without the flag the default
// outcome comes back 0; the other formats hold no diagnosis attributes and
// give 0 and no flag.
struct DefaultOutcomeCase {
  const char* name;
  const Format* format;
  bool flag;
  int backOutcome;
  bool backFlag;
};

void PrintTo(const DefaultOutcomeCase& c, std::ostream* os) { *os << c.name; }

const Format& FormatNamed(const char* name) {
  for (const Format& f : kFormats) {
    if (std::string(f.name) == name) return f;
  }
  return kFormats[0];
}

const DefaultOutcomeCase kDefaultOutcomes[] = {
    {"NativeFlagOn", &FormatNamed("Native"), true, 1, true},
    {"NativeFlagOff", &FormatNamed("Native"), false, 1, false},
    {"NetworkXmlFlagOn", &FormatNamed("NetworkXml"), true, 1, true},
    {"NetworkXmlFlagOff", &FormatNamed("NetworkXml"), false, 0, false},
    {"ErgoFlagOn", &FormatNamed("Ergo"), true, 0, false},
    {"HuginFlagOn", &FormatNamed("Hugin"), true, 0, false},
    {"MsbnFlagOn", &FormatNamed("Msbn"), true, 0, false},
    {"NeticaFlagOn", &FormatNamed("Netica"), true, 0, false},
    {"XmlbifFlagOn", &FormatNamed("Xmlbif"), true, 0, false},
};

class DefaultOutcomeTest : public vyntest::VynTest, public ::testing::WithParamInterface<DefaultOutcomeCase> {};

TEST_P(DefaultOutcomeTest, ComesBackWhereTheFormatKeepsIt) {
  const DefaultOutcomeCase& c = GetParam();
  VYN_network net;
  const int a = net.AddNode(VYN_CPT, "A");
  ASSERT_GE(a, 0);
  VYN_stringArray outcomes;
  for (const char* o : {"ok", "worn", "broken"}) outcomes.Add(o);
  ASSERT_EQ(net.GetNode(a)->Definition()->SetNumberOfOutcomes(outcomes), VYN_NO_ERROR);
  VYN_extraDefinition& extra = *net.GetNode(a)->ExtraDefinition();
  ASSERT_EQ(extra.SetDefaultOutcome(1), VYN_NO_ERROR);
  extra.SetSetAsDefault(c.flag);

  const std::string path = (vyntest::TempDir() / (std::string("default") + c.format->extension)).string();
  ASSERT_EQ(net.WriteFile(path.c_str(), c.format->id, nullptr), VYN_NO_ERROR) << ErrorH.GetLastErrorMessage();
  VYN_network back;
  ASSERT_EQ(back.ReadFile(path.c_str(), c.format->id, nullptr), VYN_NO_ERROR) << ErrorH.GetLastErrorMessage();
  const VYN_extraDefinition* backExtra = back.GetNode(back.FindNode("A"))->ExtraDefinition();
  ASSERT_NE(backExtra, nullptr);
  EXPECT_EQ(backExtra->GetDefaultOutcome(), c.backOutcome);
  EXPECT_EQ(backExtra->IsSetAsDefault(), c.backFlag);
}

INSTANTIATE_TEST_SUITE_P(Formats, DefaultOutcomeTest, ::testing::ValuesIn(kDefaultOutcomes),
                         [](const ::testing::TestParamInfo<DefaultOutcomeCase>& p) { return p.param.name; });

}  // namespace
}  // namespace kept_parts_test
