// The network XML format's saver: the all-kinds network byte for byte
// against its golden file and back, the networks the format cannot hold,
// the saver's edge cases as a table of small networks and their documents,
// the shared networks through the format, and failed writes.
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <iterator>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "definitions/defcpt.h"
#include "equations/defequationscc.h"
#include "formats/xml/xmlsave.h"
#include "foundation/errorstrings.h"
#include "netbuild.h"
#include "network/extradefinition.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodeval.h"
#include "network/simplecase.h"
#include "network/submodel.h"
#include "readcase.h"
#include "shareddata.h"
#include "vyntest.h"
#include "xmltest.h"
#include "xvyntest.h"

namespace xvyn_write_test {
namespace {

namespace fs = std::filesystem;
using xvyntest::AllKinds;
using xvyntest::Doubles;
using xvyntest::ExpectSameFacts;
using xvyntest::Strings;

std::string GoldenPath() { return vyntest::TestData("xvyn/all_kinds.xvyn"); }

class XvynWriteTest : public vyntest::VynTest {};

TEST_F(XvynWriteTest, AllKindsAreWrittenByteForByteAndReadBackAsWritten) {
  VYN_network net;
  ASSERT_NO_FATAL_FAILURE(AllKinds(net).Build());
  const fs::path dir = vyntest::TempDir();
  const std::string first = (dir / "first.xvyn").string();
  ASSERT_EQ(net.WriteFile(first.c_str(), VYN_FORMAT_BY_EXTENSION, nullptr), VYN_NO_ERROR)
      << ErrorH.GetLastErrorMessage();
  xvyntest::ExpectSameText(vyntest::ReadWholeFile(first), vyntest::ReadWholeFile(GoldenPath()),
                           first + " against " + GoldenPath());

  VYN_network back;
  ASSERT_EQ(back.ReadFile(GoldenPath().c_str(), VYN_FORMAT_BY_EXTENSION, nullptr), VYN_NO_ERROR)
      << ErrorH.GetLastErrorMessage();
  ExpectSameFacts(net, back, 1e-15);

  const std::string second = (dir / "second.xvyn").string();
  ASSERT_EQ(back.WriteFile(second.c_str(), VYN_FORMAT_XVYN, nullptr), VYN_NO_ERROR);
  xvyntest::ExpectSameText(vyntest::ReadWholeFile(second), vyntest::ReadWholeFile(GoldenPath()),
                           "written again");
}

// A chance node with the outcomes yes and no.
int Cpt2(VYN_network& net, const char* id) {
  const int h = net.AddNode(VYN_CPT, id);
  EXPECT_EQ(net.GetNode(h)->Definition()->SetNumberOfOutcomes(Strings({"yes", "no"})), VYN_NO_ERROR);
  return h;
}

// Networks the format cannot hold: refused before the file is opened.

struct RefusedCase {
  const char* name;
  const char* node;  // the node the messages name
  const char* kind;  // what the second message says of its kind; null: no second message
  std::function<void(VYN_network&)> build;
  const char* reason = nullptr;  // what follows the first message after ": "; null: nothing
};

std::ostream& operator<<(std::ostream& os, const RefusedCase& c) { return os << c.name; }

class XvynRefusedTest : public vyntest::VynTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(XvynRefusedTest, LeavesTheTargetUntouched) {
  ExpectMessages();
  const RefusedCase& c = GetParam();
  VYN_network net;
  ASSERT_GE(net.AddNode(VYN_CPT, "Fine"), 0);
  ASSERT_NO_FATAL_FAILURE(c.build(net));
  ASSERT_EQ(ErrorH.GetErrorMessage(0), nullptr) << ErrorH.GetErrorMessage(0);
  const fs::path dir = vyntest::TempDir();
  const std::string target = xmltest::WriteText(dir / "net.xvyn", "old contents\n");
  EXPECT_EQ(net.WriteFile(target.c_str(), VYN_FORMAT_BY_EXTENSION, nullptr), VYN_FILE_IO_FAILED);
  // Logged with the status the write returns.
  std::vector<std::string> log{"-103 ERROR: Node [" + std::string(c.node) +
                               "] cannot be written in the network XML format" +
                               (c.reason != nullptr ? std::string(": ") + c.reason : std::string())};
  if (c.kind != nullptr) {
    log.push_back("-103 ERROR: Node [" + std::string(c.node) + "] " + c.kind +
                  ", which the network XML format cannot hold");
  }
  EXPECT_EQ(xmltest::LogEntries(), log);
  EXPECT_EQ(vyntest::ReadWholeFile(target), "old contents\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

const RefusedCase kRefused[] = {
    {"CoupledEquation", "Loop", "is of kind EQUATION_SCC", [](VYN_network& net) { ASSERT_GE(net.AddNode(VYN_EQUATION_SCC, "Loop"), 0); }},
    {"NoDefinition", "Bare", "has no definition", [](VYN_network& net) { ASSERT_GE(net.AddNode(VYN_NO_DEFINITION, "Bare"), 0); }},
    // The hybrid kinds.
    {"DiscreteChildOfContinuousParents", "Switch", "is of kind DCHILDHPARENT",
     [](VYN_network& net) { ASSERT_GE(net.AddNode(VYN_DCHILDHPARENT, "Switch"), 0); }},
    {"Distribution", "Noise", "is of kind DISTRIBUTION", [](VYN_network& net) { ASSERT_GE(net.AddNode(VYN_DISTRIBUTION, "Noise"), 0); }},
    {"HybridEquation", "Level", "is of kind HEQUATION", [](VYN_network& net) { ASSERT_GE(net.AddNode(VYN_HEQUATION, "Level"), 0); }},
    // A temporal order of a kind that has no temporal form: the kind itself
    // is held.
    {"PlateCastAtAnOrder", "Gate", nullptr,
     [](VYN_network& net) {
       const int gate = net.AddNode(VYN_CAST, "Gate");
       ASSERT_EQ(net.SetTemporalType(gate, VYN_TEMPORAL_PLATE), VYN_NO_ERROR);
       ASSERT_EQ(net.AddTemporalArc(gate, gate, 1), VYN_NO_ERROR);
     }},
    // The four parent types are the only words the format has.
    {"DeMorganParentTypeOutsideTheFour", "Child", nullptr,
     [](VYN_network& net) {
       const int parent = net.AddNode(VYN_DEMORGAN, "Parent");
       const int child = net.AddNode(VYN_DEMORGAN, "Child");
       ASSERT_EQ(net.AddArc(parent, child), VYN_NO_ERROR);
       ASSERT_EQ(dynamic_cast<VYN_demorgan*>(net.GetNode(child)->Definition())->SetParentType(0, 7), VYN_NO_ERROR);
     }},
    // A truth table is written as its resulting states, which give back
    // only one 1 and zeros in every column: a column without an entry of
    // exactly 1 would come back as another table. So are its per-order
    // tables.
    {"DeterministicColumnWithoutOne", "D", nullptr,
     [](VYN_network& net) {
       const int a = Cpt2(net, "A");
       const int d = net.AddNode(VYN_TRUTHTABLE, "D");
       ASSERT_EQ(net.GetNode(d)->Definition()->SetNumberOfOutcomes(Strings({"x", "y"})), VYN_NO_ERROR);
       ASSERT_EQ(net.AddArc(a, d), VYN_NO_ERROR);
       ASSERT_EQ(net.GetNode(d)->Definition()->SetDefinition(Doubles({0, 1, 0.5, 0.5})), VYN_NO_ERROR);
     },
     "it holds a truth table that is not deterministic"},
    {"PlateTruthTableOfOtherNumbersAtAnOrder", "Switch", nullptr,
     [](VYN_network& net) {
       const int h = net.AddNode(VYN_TRUTHTABLE, "Switch");
       ASSERT_EQ(net.SetTemporalType(h, VYN_TEMPORAL_PLATE), VYN_NO_ERROR);
       ASSERT_EQ(net.AddTemporalArc(h, h, 1), VYN_NO_ERROR);
       auto* table = dynamic_cast<VYN_cpt*>(net.GetNode(h)->Definition());
       ASSERT_NE(table, nullptr);
       ASSERT_EQ(table->SetTemporalProbabilities(1, Doubles({0, 1, 0, 0})), VYN_NO_ERROR);
     },
     "it holds a truth table that is not deterministic"},
};

INSTANTIATE_TEST_SUITE_P(Kinds, XvynRefusedTest, ::testing::ValuesIn(kRefused),
                         [](const ::testing::TestParamInfo<RefusedCase>& param) { return param.param.name; });

// What the saver writes, for small networks (without the pelix section).

struct SaveCase {
  const char* name;
  std::function<void(VYN_network&)> build;
  const char* nodes;  // the document from `<nodes>` on, `</marvo>` left out
};

std::ostream& operator<<(std::ostream& os, const SaveCase& c) { return os << c.name; }

class XvynSaveTest : public vyntest::VynTest, public ::testing::WithParamInterface<SaveCase> {};

TEST_P(XvynSaveTest, WritesTheDocument) {
  const SaveCase& c = GetParam();
  VYN_network net;
  ASSERT_EQ(net.Header().SetId("Net"), VYN_NO_ERROR);
  ASSERT_NO_FATAL_FAILURE(c.build(net));
  const std::string path = (vyntest::TempDir() / "net.xvyn").string();
  ASSERT_EQ(net.WriteFile(path.c_str(), VYN_FORMAT_XVYN, VYN_NO_EXTENSION), VYN_NO_ERROR);
  xvyntest::ExpectSameText(vyntest::ReadWholeFile(path),
                           std::string("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
                                       "<marvo version=\"1.0\" id=\"Net\" numsamples=\"1000\" "
                                       "discsamples=\"10000\">\n") +
                               c.nodes + "</marvo>\n",
                           c.name);
  VYN_network back;
  EXPECT_EQ(back.ReadFile(path.c_str(), VYN_FORMAT_XVYN, VYN_NO_EXTENSION), VYN_NO_ERROR)
      << ErrorH.GetLastErrorMessage();
}

const SaveCase kSaves[] = {
    {"EmptyNetwork", [](VYN_network&) {}, "\t<nodes>\n\t</nodes>\n"},
    // Defaults are not written: no target, role, temporal type, flags or
    // function attribute, no `parents` and no `property` elements.
    {"DefaultsAreLeftOut",
     [](VYN_network& net) {
       Cpt2(net, "A");
       const int adder = net.AddNode(VYN_NOISY_ADDER, "N");
       ASSERT_GE(adder, 0);
     },
     "\t<nodes>\n"
     "\t\t<cpt id=\"A\">\n\t\t\t<state id=\"yes\" />\n\t\t\t<state id=\"no\" />\n"
     "\t\t\t<probabilities>0.5 0.5</probabilities>\n\t\t</cpt>\n"
     "\t\t<noisyadder id=\"N\">\n\t\t\t<state id=\"State0\" />\n\t\t\t<state id=\"State1\" />\n"
     "\t\t\t<state id=\"State2\" />\n\t\t\t<dstates>1</dstates>\n\t\t\t<weights>1</weights>\n"
     "\t\t\t<parameters>0 1 0</parameters>\n\t\t</noisyadder>\n"
     "\t</nodes>\n"},
    // An equation within -1 and 1 has no bounds; a cost table of zeros
    // without cost parents is not written.
    {"EquationWithDefaultBoundsAndZeroCosts",
     [](VYN_network& net) {
       const int e = net.AddNode(VYN_EQUATION, "E");
       ASSERT_EQ(dynamic_cast<VYN_equation*>(net.GetNode(e)->Definition())->SetEquation("E=0.1", nullptr, nullptr),
                 VYN_NO_ERROR);
       const int a = Cpt2(net, "A");
       ASSERT_EQ(net.GetNode(a)->ObservCost()->SetCosts(Doubles({0})), VYN_NO_ERROR);
     },
     "\t<nodes>\n"
     "\t\t<equation id=\"E\">\n\t\t\t<definition>E=0.1</definition>\n\t\t</equation>\n"
     "\t\t<cpt id=\"A\">\n\t\t\t<state id=\"yes\" />\n\t\t\t<state id=\"no\" />\n"
     "\t\t\t<probabilities>0.5 0.5</probabilities>\n\t\t</cpt>\n"
     "\t</nodes>\n"},
    // Texts that are no identifiers still leave a well-formed document.
    {"TextsAreEscaped",
     [](VYN_network& net) {
       net.UserProperties().AddProperty("p", "<a & \"b\">\r\n");
       VYN_simpleCase* c = net.AddCase("it's <1>");
       ASSERT_NE(c, nullptr);
       c->SetCategory("a&b");
     },
     "\t<properties>\n\t\t<property id=\"p\">&lt;a &amp; &quot;b&quot;&gt;\\n</property>\n\t</properties>\n"
     "\t<nodes>\n\t</nodes>\n"
     "\t<cases>\n\t\t<case name=\"it&apos;s &lt;1&gt;\" category=\"a&amp;b\">\n\t\t</case>\n\t</cases>\n"},
    // An item whose evidence the case refused keeps no outcome and sets
    // nothing: it is left out rather than written as an unreadable state.
    {"ItemWithoutEvidenceIsLeftOut",
     [](VYN_network& net) {
       const int a = Cpt2(net, "A");
       VYN_simpleCase* c = net.AddCase("c");
       ASSERT_NE(c, nullptr);
       vyntest::ExpectRefused(c->AddEvidence(a, 7), VYN_OUT_OF_RANGE,
                              "Outcome 7 of node [A] does not exist: the node has 2 outcomes");
       ASSERT_EQ(c->GetNumberOfEvidence(), 1);
     },
     "\t<nodes>\n"
     "\t\t<cpt id=\"A\">\n\t\t\t<state id=\"yes\" />\n\t\t\t<state id=\"no\" />\n"
     "\t\t\t<probabilities>0.5 0.5</probabilities>\n\t\t</cpt>\n"
     "\t</nodes>\n"
     "\t<cases>\n\t\t<case name=\"c\">\n\t\t</case>\n\t</cases>\n"},
};

INSTANTIATE_TEST_SUITE_P(Networks, XvynSaveTest, ::testing::ValuesIn(kSaves),
                         [](const ::testing::TestParamInfo<SaveCase>& param) { return param.param.name; });

// A case holds each node's evidence in the node's own form: an outcome for
// a plate node is its evidence in slice 0, and a form that could never
// apply is refused rather than kept and left out of the file. What the case
// holds comes back from the file and sets the evidence it names.
TEST_F(XvynWriteTest, CaseItemsTakeTheFormOfTheirNodeAndSurviveTheFormat) {
  VYN_network net;
  const int x = Cpt2(net, "X");
  const int s = Cpt2(net, "S");
  ASSERT_EQ(net.SetTemporalType(x, VYN_TEMPORAL_PLATE), VYN_NO_ERROR);
  VYN_simpleCase* c = net.AddCase("c");
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(c->AddEvidence(x, 1), VYN_NO_ERROR);
  ASSERT_EQ(c->AppendTemporalEvidence(x, 0, 3), VYN_NO_ERROR);
  const char* const normal = "Node [S] takes one outcome as its evidence in a case";
  vyntest::ExpectRefused(c->AppendTemporalEvidence(s, 1, 0), VYN_WRONG_NODE_TYPE, normal);
  vyntest::ExpectRefused(c->AddEvidence(s, 1.5), VYN_WRONG_NODE_TYPE, normal);
  vyntest::ExpectRefused(c->AddEvidence(x, 0.5), VYN_WRONG_NODE_TYPE,
                         "Node [X] takes an outcome per time slice as its evidence in a case");
  ASSERT_EQ(c->AddEvidence(s, 0), VYN_NO_ERROR);

  const std::string path = (vyntest::TempDir() / "cases.xvyn").string();
  ASSERT_EQ(net.WriteFile(path.c_str(), VYN_FORMAT_XVYN, VYN_NO_EXTENSION), VYN_NO_ERROR);
  const std::string text = vyntest::ReadWholeFile(path);
  EXPECT_NE(text.find("\t\t<case name=\"c\">\n"
                      "\t\t\t<evidence node=\"X\" slice=\"0\" state=\"no\" />\n"
                      "\t\t\t<evidence node=\"X\" slice=\"3\" state=\"yes\" />\n"
                      "\t\t\t<evidence node=\"S\" state=\"yes\" />\n"
                      "\t\t</case>\n"),
            std::string::npos)
      << text;

  VYN_network back;
  ASSERT_EQ(back.ReadFile(path.c_str(), VYN_FORMAT_XVYN, VYN_NO_EXTENSION), VYN_NO_ERROR)
      << ErrorH.GetLastErrorMessage();
  VYN_simpleCase* read = back.GetCase("c");
  ASSERT_NE(read, nullptr);
  ASSERT_EQ(read->GetNumberOfEvidence(), 2);
  int node = -1;
  std::vector<std::pair<int, int>> pairs;
  ASSERT_EQ(read->GetEvidence(0, node, pairs), VYN_NO_ERROR);
  EXPECT_EQ(node, back.FindNode("X"));
  EXPECT_EQ(pairs, (std::vector<std::pair<int, int>>{{0, 1}, {3, 0}}));
  int outcome = -1;
  ASSERT_EQ(read->GetEvidence(1, node, outcome), VYN_NO_ERROR);
  EXPECT_EQ(node, back.FindNode("S"));
  EXPECT_EQ(outcome, 0);

  read->CaseToNetwork();
  const VYN_nodeValue* xv = back.GetNode(back.FindNode("X"))->Value();
  EXPECT_EQ(xv->GetTemporalEvidence(0), 1);
  EXPECT_EQ(xv->GetTemporalEvidence(3), 0);
  EXPECT_EQ(xv->GetTemporalEvidence(1), VYN_OUT_OF_RANGE);
  EXPECT_EQ(back.GetNode(back.FindNode("S"))->Value()->GetEvidence(), 0);
}

// A case may hold a slice of a plate node twice; the network takes its last
// pair, and so does the file, which the reader takes back.
TEST_F(XvynWriteTest, SliceHeldTwiceIsWrittenAsTheNetworkTakesIt) {
  VYN_network net;
  const int x = Cpt2(net, "X");
  ASSERT_EQ(net.SetTemporalType(x, VYN_TEMPORAL_PLATE), VYN_NO_ERROR);
  ASSERT_EQ(net.SetNumberOfSlices(4), VYN_NO_ERROR);
  VYN_simpleCase* c = net.AddCase("c");
  ASSERT_EQ(c->AddEvidence(x, std::vector<std::pair<int, int>>{{2, 0}, {1, 1}, {2, 1}}), VYN_NO_ERROR);
  const std::string path = (vyntest::TempDir() / "twice.xvyn").string();
  ASSERT_EQ(net.WriteFile(path.c_str(), VYN_FORMAT_XVYN, VYN_NO_EXTENSION), VYN_NO_ERROR);
  VYN_network back;
  ASSERT_EQ(back.ReadFile(path.c_str(), VYN_FORMAT_XVYN, VYN_NO_EXTENSION), VYN_NO_ERROR) << vyntest::LogText();
  std::vector<std::pair<int, int>> pairs;
  int node = -1;
  ASSERT_EQ(back.GetCase("c")->GetEvidence(0, node, pairs), VYN_NO_ERROR);
  EXPECT_EQ(pairs, (std::vector<std::pair<int, int>>{{1, 1}, {2, 1}}));
  c->CaseToNetwork();
  EXPECT_EQ(net.GetNode(x)->Value()->GetTemporalEvidence(2), 1);
}

// The outcomes of a node of many outcomes, which the loaders find through
// an index, named by case evidence and by the layout's states: each comes
// back at its own outcome, and a name the node does not have is refused.
TEST_F(XvynWriteTest, ManyOutcomesAreNamedByCasesAndTheLayout) {
  VYN_network net;
  const int x = net.AddNode(VYN_CPT, "X");
  ASSERT_EQ(net.GetNode(x)->Definition()->SetNumberOfOutcomes(40), VYN_NO_ERROR);
  VYN_extraDefinition* extra = net.GetNode(x)->ExtraDefinition();
  for (int k : {39, 0, 17}) ASSERT_EQ(extra->SetFaultName(k, ("f" + std::to_string(k)).c_str()), VYN_NO_ERROR);
  for (int k : {25, 0, 39}) ASSERT_EQ(net.AddCase("c" + std::to_string(k))->AddEvidence(x, k), VYN_NO_ERROR);
  const std::string path = (vyntest::TempDir() / "outcomes.xvyn").string();
  ASSERT_EQ(net.WriteFile(path.c_str(), VYN_FORMAT_XVYN, nullptr), VYN_NO_ERROR);

  VYN_network back;
  ASSERT_EQ(back.ReadFile(path.c_str(), VYN_FORMAT_XVYN, nullptr), VYN_NO_ERROR) << vyntest::LogText();
  VYN_extraDefinition* read = back.GetNode(back.FindNode("X"))->ExtraDefinition();
  for (int k = 0; k < 40; ++k) {
    const char* name = read->GetFaultName(k);
    const bool named = k == 39 || k == 0 || k == 17;
    EXPECT_EQ(name != nullptr ? std::string(name) : "", named ? "f" + std::to_string(k) : "") << k;
  }
  for (int k : {25, 0, 39}) {
    int node = -1;
    int outcome = -1;
    ASSERT_EQ(back.GetCase("c" + std::to_string(k))->GetEvidence(0, node, outcome), VYN_NO_ERROR);
    EXPECT_EQ(outcome, k);
  }

  // Each name changed in turn to one the node does not have (State40).
  ExpectMessages();
  const std::string text = vyntest::ReadWholeFile(path);
  const struct {
    const char* from;
    const char* message;
  } misnamed[] = {
      {"<evidence node=\"X\" state=\"State25\"", "Invalid outcome identifier: 'State40'"},
      {"<state id=\"State17\" faultname", "Invalid state id: 'State40'"},
  };
  for (const auto& m : misnamed) {
    SCOPED_TRACE(m.from);
    std::string changed = text;
    const std::size_t at = changed.find(m.from);
    ASSERT_NE(at, std::string::npos);
    const std::size_t name = changed.find("State", at + 5);
    changed.replace(name, changed.find('"', name) - name, "State40");
    const std::string bad = xmltest::WriteText(vyntest::TempDir() / "misnamed.xvyn", changed);
    ErrorH.Flush();
    VYN_network refused;
    EXPECT_EQ(refused.ReadFile(bad.c_str(), VYN_FORMAT_XVYN, nullptr), VYN_FILE_IO_FAILED);
    const std::vector<std::string> log = xmltest::LogEntries(bad);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find(m.message), std::string::npos) << log[0];
  }
}

// Many cases come back whole and in their order: names (not in sorted
// order), texts, stamps, evidence items in each case's own order (outcomes,
// numbers and slices, those of a plate node in falling order) and targets;
// the names read stay unique and are found by name.
TEST_F(XvynWriteTest, ManyCasesComeBackWholeInTheirOrder) {
  const int count = vyntest::ScaleSize(6000, 600);
  VYN_network net;
  vyntest::Builder b(net);
  std::vector<int> nodes;
  for (int i = 0; i < 6; ++i) nodes.push_back(b.Cpt("N" + std::to_string(i), 3, {}, {0.2, 0.3, 0.5}));
  const int speed = b.Equation("Speed", "Speed=Normal(50,10)");
  const int plate = b.Cpt("P", 2, {}, {0.5, 0.5});
  ASSERT_EQ(net.SetTemporalType(plate, VYN_TEMPORAL_PLATE), VYN_NO_ERROR);
  ASSERT_EQ(net.SetNumberOfSlices(8), VYN_NO_ERROR);
  for (int i = 0; i < count; ++i) {
    // A permutation of 0 .. count-1: the names come in no sorted order.
    VYN_simpleCase* c = net.AddCase("case" + std::to_string((i * 7919LL) % count));
    ASSERT_NE(c, nullptr) << i;
    if (i % 3 == 0) c->SetDescription("seen " + std::to_string(i) + "\nat\tnight");
    if (i % 2 == 1) c->SetCategory("odd");
    c->SetCreated(i);
    c->SetModified(-i);
    for (int k = 0; k < 1 + i % 6; ++k) {
      ASSERT_EQ(c->AddEvidence(nodes[static_cast<std::size_t>((i + k) % 6)], (i + k) % 3), VYN_NO_ERROR);
    }
    if (i % 4 == 0) {
      ASSERT_EQ(c->AddEvidence(speed, i * 0.125), VYN_NO_ERROR);
    }
    for (int slice = i % 8; slice >= 0; slice -= 3) {
      ASSERT_EQ(c->AppendTemporalEvidence(plate, (i + slice) % 2, slice), VYN_NO_ERROR);
    }
    for (int k = 0; k < i % 4; ++k) {
      ASSERT_EQ(c->AddTarget(nodes[static_cast<std::size_t>((5 * i + k) % 6)]), VYN_NO_ERROR);
    }
  }
  const std::string path = (vyntest::TempDir() / "cases.xvyn").string();
  ASSERT_EQ(net.WriteFile(path.c_str(), VYN_FORMAT_XVYN, nullptr), VYN_NO_ERROR) << vyntest::LogText();

  VYN_network back;
  ASSERT_EQ(back.ReadFile(path.c_str(), VYN_FORMAT_XVYN, nullptr), VYN_NO_ERROR) << vyntest::LogText();
  ASSERT_EQ(back.GetNumberOfCases(), count);
  ExpectSameFacts(net, back, 0.0);
  for (int i : {0, count / 2, count - 1}) {
    const std::string name = net.GetCase(i)->GetName();
    EXPECT_EQ(back.GetCase(name), back.GetCase(i)) << name;
    EXPECT_EQ(back.AddCase(name), nullptr);
    EXPECT_EQ(vyntest::TakeLoggedMessages(), std::vector<std::string>{"There is already a case named [" + name + "]"});
  }
}

// With the default extension even an empty network has its pelix section.
TEST_F(XvynWriteTest, EmptyNetworkHasThePelixSectionByDefault) {
  VYN_network net;
  const std::string path = (vyntest::TempDir() / "empty.xvyn").string();
  ASSERT_EQ(net.WriteFile(path.c_str(), VYN_FORMAT_XVYN, nullptr), VYN_NO_ERROR);
  const std::string text = vyntest::ReadWholeFile(path);
  EXPECT_NE(text.find("\t<nodes>\n\t</nodes>\n\t<extensions>\n\t\t<pelix version=\"1.0\""), std::string::npos)
      << text;
  EXPECT_EQ(text.find("<properties"), std::string::npos);
  EXPECT_EQ(text.find("<algparams"), std::string::npos);
}

// What the format holds of a network beyond its nodes: the rectangles of
// nodes and submodels and the windows of submodels come back; the
// network's own window, the screen information and background colour of
// its main submodel, a submodel's background colour, the network's
// creation texts and its documents are not part of the format and come
// back as a new network has them. Texts come back as the format writes
// them: the texts of the pelix section (names and comments of nodes and
// submodels, the network's comment) with each line feed as a carriage
// return and a line feed, those escaped in the document (property values,
// case descriptions) with their line feeds, both without a carriage return
// that stood alone; the network's name (an attribute) keeps both. Tabs
// stay, other bytes below 0x20 are dropped.
TEST_F(XvynWriteTest, WhatTheFormatDoesNotHoldComesBackAsNew) {
  const char* const written = "a\nb\rc\td\x01" "e\x7f";
  const char* const asPelixText = "a\r\nbc\tde\x7f";
  const char* const asEscapedText = "a\nbc\tde\x7f";
  const char* const asAttribute = "a\nb\rc\tde\x7f";
  auto place = [](VYN_rectangle& r, int x, int y, int width, int height) {
    r.center_X = x;
    r.center_Y = y;
    r.width = width;
    r.height = height;
  };
  VYN_network net;
  ASSERT_EQ(net.Header().SetId("Net"), VYN_NO_ERROR);
  ASSERT_EQ(net.Header().SetName(written), VYN_NO_ERROR);
  ASSERT_EQ(net.Header().SetComment(written), VYN_NO_ERROR);
  ASSERT_EQ(net.Creation().SetCreator("Ann"), VYN_NO_ERROR);
  ASSERT_EQ(net.Creation().SetCreated("Monday"), VYN_NO_ERROR);
  ASSERT_EQ(net.Creation().SetModified("Tuesday"), VYN_NO_ERROR);
  ASSERT_EQ(net.Documentation().AddDocument("Manual", "manual.txt"), VYN_NO_ERROR);
  ASSERT_EQ(net.UserProperties().AddProperty("p", written), VYN_NO_ERROR);
  VYN_submodelHandler& subs = net.Submodels();
  VYN_submodel& main = *subs.GetSubmodel(VYN_MAIN_SUBMODEL);
  place(main.window, 400, 300, 800, 600);
  place(main.screenInfo.position, 10, 20, 30, 40);
  main.screenInfo.color = 0x123456;
  main.backgroundColor = 0x654321;
  const int part = subs.CreateSubmodel(VYN_MAIN_SUBMODEL, "Part");
  ASSERT_GE(part, 0);
  VYN_submodel& sub = *subs.GetSubmodel(part);
  place(sub.window, 40, 30, 80, 60);
  place(sub.screenInfo.position, 5, 7, 9, 11);
  sub.backgroundColor = 0x0000ff;
  ASSERT_EQ(sub.header.SetName(written), VYN_NO_ERROR);
  ASSERT_EQ(sub.header.SetComment(written), VYN_NO_ERROR);
  const int a = net.AddNode(VYN_CPT, "A");
  ASSERT_GE(a, 0);
  VYN_nodeInfo& info = *net.GetNode(a)->Info();
  place(info.screenInfo.position, 100, 50, 60, 30);
  ASSERT_EQ(info.header.SetName(written), VYN_NO_ERROR);
  ASSERT_EQ(info.header.SetComment(written), VYN_NO_ERROR);
  VYN_simpleCase* item = net.AddCase("Seen");
  ASSERT_NE(item, nullptr);
  item->SetDescription(written);

  const std::string path = (vyntest::TempDir() / "net.xvyn").string();
  ASSERT_EQ(net.WriteFile(path.c_str(), VYN_FORMAT_XVYN, nullptr), VYN_NO_ERROR);
  VYN_network back;
  ASSERT_EQ(back.ReadFile(path.c_str(), VYN_FORMAT_XVYN, nullptr), VYN_NO_ERROR) << vyntest::LogText();

  auto rectangle = [](const VYN_rectangle& r) { return std::vector<int>{r.center_X, r.center_Y, r.width, r.height}; };
  VYN_network fresh;
  const VYN_submodel& freshMain = *fresh.Submodels().GetSubmodel(VYN_MAIN_SUBMODEL);
  const VYN_submodel& backMain = *back.Submodels().GetSubmodel(VYN_MAIN_SUBMODEL);
  EXPECT_EQ(rectangle(backMain.window), (std::vector<int>{0, 0, 0, 0}));
  EXPECT_EQ(rectangle(backMain.screenInfo.position), (std::vector<int>{0, 0, 76, 36}));
  EXPECT_EQ(rectangle(backMain.screenInfo.position), rectangle(freshMain.screenInfo.position));
  EXPECT_EQ(backMain.screenInfo.color, freshMain.screenInfo.color);
  EXPECT_EQ(backMain.backgroundColor, freshMain.backgroundColor);
  EXPECT_EQ(back.Creation().GetCreator(), nullptr);
  EXPECT_EQ(back.Creation().GetCreated(), nullptr);
  EXPECT_EQ(back.Creation().GetModified(), nullptr);
  EXPECT_EQ(back.Documentation().GetNumberOfDocuments(), 0);
  const int backPart = back.Submodels().FindSubmodel("Part");
  ASSERT_GE(backPart, 0);
  const VYN_submodel& backSub = *back.Submodels().GetSubmodel(backPart);
  EXPECT_EQ(rectangle(backSub.window), rectangle(sub.window));
  EXPECT_EQ(rectangle(backSub.screenInfo.position), rectangle(sub.screenInfo.position));
  EXPECT_EQ(backSub.backgroundColor, VYN_SCREEN_UNSET);
  const VYN_nodeInfo& backInfo = *back.GetNode(back.FindNode("A"))->Info();
  EXPECT_EQ(rectangle(backInfo.screenInfo.position), rectangle(info.screenInfo.position));

  struct Text {
    const char* where;
    std::string got;
    const char* want;
  };
  const Text texts[] = {
      {"node name", backInfo.header.GetName(), asPelixText},
      {"node comment", backInfo.header.GetComment(), asPelixText},
      {"submodel name", backSub.header.GetName(), asPelixText},
      {"submodel comment", backSub.header.GetComment(), asPelixText},
      {"network comment", back.Header().GetComment(), asPelixText},
      {"network name", back.Header().GetName(), asAttribute},
      {"property value", back.UserProperties().GetPropertyValue(0), asEscapedText},
      {"case description", back.GetCase(0)->GetDescription(), asEscapedText},
  };
  for (const Text& t : texts) EXPECT_EQ(t.got, t.want) << t.where;
}

// A network emptied by CleanUp has no identifier: written as "".
TEST_F(XvynWriteTest, NullIdentifierIsWrittenEmpty) {
  VYN_network net;
  net.CleanUp(1);
  ASSERT_EQ(net.Header().GetId(), nullptr);
  const std::string path = (vyntest::TempDir() / "null.xvyn").string();
  ASSERT_EQ(net.WriteFile(path.c_str(), VYN_FORMAT_XVYN, nullptr), VYN_NO_ERROR);
  const std::string text = vyntest::ReadWholeFile(path);
  EXPECT_NE(text.find("<marvo version=\"1.0\" id=\"\" numsamples=\"1000\""), std::string::npos) << text;
  EXPECT_TRUE(xmltest::ParsesCleanly(path, "marvo"));
}

// The shared networks through the format: read from the native text format,
// written, read back (the MANIFEST's counts, everything the format holds the
// same, numbers within a relative 1e-15: 16 significant digits are written)
// and written again byte for byte.

TEST_F(XvynWriteTest, SharedNetworksSurviveTheFormat) {
  VYN_REQUIRE_SHARED_DATA(dir);
  const std::vector<vyntest::ManifestEntry> manifest = vyntest::ReadManifest(dir + "/vyn/MANIFEST");
  ASSERT_FALSE(manifest.empty());
  // The sanitizer pass takes the small networks only.
  const long long largest = vyntest::ScaleSize(1 << 30, 5000);
  const fs::path out = vyntest::TempDir();
  int done = 0;
  for (const vyntest::ManifestEntry& e : manifest) {
    if (e.entries > largest) continue;
    SCOPED_TRACE(e.file);
    VYN_network original;
    const std::string source = dir + "/vyn/" + e.file;
    ASSERT_EQ(original.ReadFile(source.c_str(), VYN_FORMAT_BY_EXTENSION, nullptr), VYN_NO_ERROR);
    const std::string first = (out / (e.file + ".xvyn")).string();
    ASSERT_EQ(original.WriteFile(first.c_str(), VYN_FORMAT_BY_EXTENSION, nullptr), VYN_NO_ERROR)
        << ErrorH.GetLastErrorMessage();
    VYN_network back;
    ASSERT_EQ(back.ReadFile(first.c_str(), VYN_FORMAT_BY_EXTENSION, nullptr), VYN_NO_ERROR)
        << ErrorH.GetLastErrorMessage();
    long long arcs = 0;
    long long outcomes = 0;
    long long entries = 0;
    for (int h = back.GetFirstNode(); h >= 0; h = back.GetNextNode(h)) {
      arcs += back.NumParents(h);
      outcomes += back.GetNode(h)->Definition()->GetNumberOfOutcomes();
      entries += back.GetNode(h)->Definition()->GetSize();
    }
    EXPECT_EQ(back.GetNumberOfNodes(), e.nodes);
    EXPECT_EQ(arcs, e.arcs);
    EXPECT_EQ(outcomes, e.outcomes);
    EXPECT_EQ(entries, e.entries);
    ExpectSameFacts(original, back, 1e-15);
    const std::string second = (out / (e.file + ".again.xvyn")).string();
    ASSERT_EQ(back.WriteFile(second.c_str(), VYN_FORMAT_XVYN, nullptr), VYN_NO_ERROR);
    EXPECT_TRUE(vyntest::ReadWholeFile(second) == vyntest::ReadWholeFile(first)) << second << " against " << first;
    fs::remove(first);
    fs::remove(second);
    ++done;
  }
  EXPECT_GT(done, 0);
}

// Hugin files of the shared folder whose nodes, once read, lie partly above
// the canvas: node boxes with an odd size and a negative centre, whose
// corner sums are odd and negative. Read, then written, read and written
// twice more: every node keeps its rectangle through the format, and the
// three documents are the same bytes (the layout lists the nodes in the
// order of the `nodes` element, not in the Hugin file's order).
TEST_F(XvynWriteTest, SharedHuginLayoutsSurviveTheFormat) {
  VYN_REQUIRE_SHARED_DATA(dir);
  struct SharedLayout {
    const char* file;  // under formats/net
    int oddNegative;   // nodes with an odd and negative corner sum
  };
  const SharedLayout files[] = {{"unbbayes-saved/Cardio7Final4.net", 5}, {"hugin-saved/unbbayes-ex-alarm.net", 4}};
  const fs::path out = vyntest::TempDir();
  for (const SharedLayout& f : files) {
    SCOPED_TRACE(f.file);
    VYN_network hugin;
    const std::string source = dir + "/formats/net/" + f.file;
    ASSERT_EQ(hugin.ReadFile(source.c_str(), VYN_FORMAT_HUGIN, nullptr), VYN_NO_ERROR);
    ErrorH.Flush();
    int oddNegative = 0;
    for (int h = hugin.GetFirstNode(); h >= 0; h = hugin.GetNextNode(h)) {
      const VYN_rectangle& r = hugin.GetNode(h)->Info()->screenInfo.position;
      const long long left = static_cast<long long>(r.center_X) - r.width / 2;
      const long long top = static_cast<long long>(r.center_Y) - r.height / 2;
      const long long xSum = 2 * left + r.width;
      const long long ySum = 2 * top + r.height;
      if ((xSum < 0 && xSum % 2 != 0) || (ySum < 0 && ySum % 2 != 0)) ++oddNegative;
    }
    EXPECT_EQ(oddNegative, f.oddNegative);

    std::vector<std::string> texts;
    VYN_network* from = &hugin;
    VYN_network back[3];
    for (VYN_network& next : back) {
      const std::string path = (out / ("net" + std::to_string(texts.size()) + ".xvyn")).string();
      ASSERT_EQ(from->WriteFile(path.c_str(), VYN_FORMAT_XVYN, nullptr), VYN_NO_ERROR)
          << ErrorH.GetLastErrorMessage();
      texts.push_back(vyntest::ReadWholeFile(path));
      ASSERT_EQ(next.ReadFile(path.c_str(), VYN_FORMAT_XVYN, nullptr), VYN_NO_ERROR) << ErrorH.GetLastErrorMessage();
      ASSERT_EQ(next.GetNumberOfNodes(), hugin.GetNumberOfNodes());
      for (int h = hugin.GetFirstNode(); h >= 0; h = hugin.GetNextNode(h)) {
        const VYN_node* node = hugin.GetNode(h);
        SCOPED_TRACE(node->GetId());
        const VYN_rectangle& want = node->Info()->screenInfo.position;
        const VYN_rectangle& got = next.GetNode(next.FindNode(node->GetId()))->Info()->screenInfo.position;
        EXPECT_EQ((std::vector<int>{got.center_X, got.center_Y, got.width, got.height}),
                  (std::vector<int>{want.center_X, want.center_Y, want.width, want.height}));
      }
      from = &next;
    }
    // Write, read and write again give the same bytes, from the first write.
    EXPECT_TRUE(texts[1] == texts[0]);
    EXPECT_TRUE(texts[2] == texts[1]);
  }
}

}  // namespace
}  // namespace xvyn_write_test
