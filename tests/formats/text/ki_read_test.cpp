// Reading KI diagnostic networks: a fixture with every section and field the
// reader keeps, then a table of inputs (broken fixtures of tests/data/ki/bad
// and small inline texts for the format's edge cases) with the result, the
// first message and the network after the read, the translation of noisy-OR
// parameters, and the members used on their own.
//
// car.dxp:
//
//   Battery (CPT, fault state) ---> Lights (CPT, observation)
//         |
//         +---> Starts (noisy-MAX from a ci node)
#include <string>
#include <vector>

#include "definitions/defnoisymax.h"
#include "formats/text/ki.h"
#include "foundation/errorstrings.h"
#include "foundation/generalclases.h"
#include "netcompare.h"
#include "network/extradefinition.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodecost.h"
#include "network/nodedef.h"
#include "readcase.h"
#include "vyntest.h"

namespace ki_read_test {
namespace {

using vyntest::LoggedMessages;
using vyntest::LogText;
using vyntest::OutcomeNamesOf;
using vyntest::ParentIdsOf;
using vyntest::ReadCase;
using vyntest::TableOf;
using Names = std::vector<std::string>;
using Numbers = std::vector<double>;

VYN_node* Node(VYN_network& net, const char* id) { return vyntest::NodeById(net, id); }
VYN_extraDefinition& Extra(VYN_network& net, const char* id) { return *Node(net, id)->ExtraDefinition(); }

Numbers WeightsOf(VYN_network& net, const char* id) {
  const VYN_Dmatrix& w = static_cast<VYN_noisyMAX*>(Node(net, id)->Definition())->GetCiWeights();
  Numbers out;
  for (int i = 0; i < w.GetSize(); ++i) out.push_back(w.Subscript(i));
  return out;
}

std::vector<int> StrengthsOf(VYN_network& net, const char* id, int parent) {
  const auto* def = static_cast<VYN_noisyMAX*>(Node(net, id)->Definition());
  const VYN_intArray* order = def->GetParentOutcomeStrengths(parent);
  std::vector<int> out;
  for (int i = 0; order != nullptr && i < order->NumItems(); ++i) out.push_back((*order)[i]);
  return out;
}

class KiReadTest : public vyntest::VynTest {
 protected:
  VYN_network net;
};

TEST_F(KiReadTest, EveryFieldReadsIntoTheExpectedModel) {
  ExpectMessages();
  ASSERT_EQ(net.ReadFile(vyntest::TestData("ki/car.dxp").c_str(), VYN_FORMAT_BY_EXTENSION, nullptr),
            VYN_NO_ERROR)
      << LogText();
  // The noisy-OR rows end at a statement that is no list: reported once.
  EXPECT_EQ(LoggedMessages(), (Names{"(line 67) : ERROR: 'AUTOCALCROW' : '(' expected"}));
  // The name with a blank; only NOTES sets the comment.
  EXPECT_STREQ(net.Header().GetName(), "Car start");
  EXPECT_STREQ(net.Header().GetId(), "Car_start");
  EXPECT_STREQ(net.Header().GetComment(), "Why a car does not start");
  ASSERT_EQ(net.GetNumberOfNodes(), 3);
  const vyntest::NodeExpectation nodes[] = {
      // Two blanks on each side of the name are gone.
      {"Battery", VYN_CPT, "Battery", 120, 40, {"OK", "Not_OK"}, {}},
      {"Lights", VYN_CPT, "Lights", 0, 0, {"On", "Off"}, {"Battery"}},
      // Outcomes reversed: the absent cause's outcome is the last.
      {"Starts", VYN_NOISY_MAX, "Starts", 0, 0, {"no", "yes"}, {"Battery"}},
  };
  for (const auto& n : nodes) vyntest::ExpectNode(net, n);

  VYN_node* battery = Node(net, "Battery");
  EXPECT_EQ(battery->Info()->screenInfo.position.width, 76);
  EXPECT_EQ(battery->Info()->screenInfo.position.height, 36);
  EXPECT_EQ(battery->ObservCost()->GetCosts().Subscript(0), 5.0);
  EXPECT_STREQ(battery->Info()->header.GetComment(), "The car battery");
  EXPECT_STREQ(battery->GetUserProperty("KI_SHORTNAME"), "bat");
  EXPECT_STREQ(battery->GetUserProperty("KI_LONGNAME"), "Starter battery");
  const VYN_extraDefinition& b = Extra(net, "Battery");
  EXPECT_STREQ(b.GetQuestion(), "Is the battery charged?");
  EXPECT_EQ(b.IsFaultState(0), 0);
  EXPECT_EQ(b.IsFaultState(1), 1);
  EXPECT_STREQ(b.GetFaultLabels().Subscript(1), "NOK");
  EXPECT_STREQ(b.GetFaultName(1), "flat battery");
  EXPECT_STREQ(b.GetStateRepairInfo(1), "Charge it");
  EXPECT_EQ(b.GetShowAs(), VYN_SHOWAS_NODESTATE);
  // A fault state makes a target; RECOMMENDABLE ranks it.
  EXPECT_EQ(b.GetTroubleType(), VYN_TROUBLE_TARGET);
  EXPECT_TRUE(b.IsRanked());
  EXPECT_FALSE(b.IsSetAsDefault());

  // MANDATORY makes an observation shown by default, not ranked.
  const VYN_extraDefinition& l = Extra(net, "Lights");
  EXPECT_EQ(l.GetTroubleType(), VYN_TROUBLE_OBSERVATION);
  EXPECT_TRUE(l.IsSetAsDefault());
  EXPECT_FALSE(l.IsRanked());
  EXPECT_FALSE(l.IsMandatory());
  EXPECT_EQ(l.GetDefaultOutcome(), 1);
  // Rows in file order; 0.123456 rounded to five decimals.
  EXPECT_EQ(TableOf(net, net.FindNode("Lights")), (Numbers{0.95, 0.05, 0.12346, 0.87654}));
  EXPECT_EQ(TableOf(net, net.FindNode("Battery")), (Numbers{0.9, 0.1}));

  // Absent state 0: Battery's order of strengths becomes 1, 0; its row for
  // Not_OK then the fixed row, then the leak, each over (no, yes).
  EXPECT_EQ(Extra(net, "Starts").GetTroubleType(), VYN_TROUBLE_AUXILIARY);
  EXPECT_EQ(StrengthsOf(net, "Starts", 0), (std::vector<int>{1, 0}));
  EXPECT_EQ(WeightsOf(net, "Starts"), (Numbers{0.1, 0.9, 0, 1, 0.99, 0.01}));
}

// An empty file is reported by the analyser; the network stays as it was.
TEST_F(KiReadTest, EmptyFileFails) {
  ExpectMessages();
  const std::string path = (vyntest::TempDir() / "empty.dxp").string();
  std::ofstream(path, std::ios::binary) << "";
  EXPECT_EQ(net.ReadFile(path.c_str(), VYN_FORMAT_KI, nullptr), VYN_END_OF_FILE);
  EXPECT_EQ(LoggedMessages(), (Names{"READ FILE FAILED: " + path + " (empty file)"}));
}

TEST_F(KiReadTest, KiIsReadOnly) {
  ExpectMessages();
  VYN_kiSpeaker speaker(&net);
  EXPECT_EQ(speaker.WriteNetwork((vyntest::TempDir() / "out.dxp").string().c_str()), VYN_OUT_OF_RANGE);
  EXPECT_EQ(LoggedMessages(), (Names{"Writing to KI file format not supported."}));
}

// Inputs with their result, first message and network.

// The header and an empty knowledge base: three lines.
#define KI_HEAD "diagnostic network \"n\"\nkb {\n}\n"
// Battery with its outcomes ok and flat (a fault), declared by "standard"
// or "ci": five lines.
#define KI_BATTERY                                                       \
  "  standard Battery {\n"                                               \
  "    type : discrete[2] = 3D {\n"                                      \
  "      standard ok { NAME : \"ok\" ; } fault flat { NAME : \"flat\" ; }\n" \
  "    };\n"                                                             \
  "  }\n"
// Starts, a ci node of two outcomes yes and no: five lines.
#define KI_STARTS                                                          \
  "  ci Starts {\n"                                                        \
  "    type : discrete[2] = 3D {\n"                                        \
  "      standard yes { NAME : \"yes\" ; } standard no { NAME : \"no\" ; }\n" \
  "    };\n"                                                               \
  "  }\n"
// A text longer than a token may be (10,240 characters).
#define KI_X16 "xxxxxxxxxxxxxxxx"
#define KI_X256 KI_X16 KI_X16 KI_X16 KI_X16 KI_X16 KI_X16 KI_X16 KI_X16 KI_X16 KI_X16 KI_X16 KI_X16 KI_X16 KI_X16 KI_X16 KI_X16
#define KI_X2560 KI_X256 KI_X256 KI_X256 KI_X256 KI_X256 KI_X256 KI_X256 KI_X256 KI_X256 KI_X256
#define KI_LONG_TEXT KI_X2560 KI_X2560 KI_X2560 KI_X2560
// The noisy-OR field of Starts under Battery, up to its rows.
#define KI_FUNCTION "    FUNCTION : noisyor ;\n    0.01, 0.99 ;\n"

const Numbers kDefaultStartsWeights = {0.5, 0.5, 0, 1, 0.5, 0.5};

// The noisy-OR cases whose parameters break the rules: the weights stay.
void ExpectNoisyOrRefused(VYN_network& n) {
  EXPECT_EQ(LoggedMessages().back(), "(line 23) : ERROR: Invalid noisy-OR parameters of node [Starts]");
  EXPECT_EQ(WeightsOf(n, "Starts"), kDefaultStartsWeights);
  EXPECT_EQ(OutcomeNamesOf(n, n.FindNode("Starts")), (Names{"yes", "no"}));
}

const ReadCase kCases[] = {
    // Broken fixtures, one defect each.
    {"TooManyStates", "@bad/too_many_states.dxp", VYN_NO_ERROR, "(line 9) : ERROR: Too many states",
     [](VYN_network& n) {
       EXPECT_EQ(LoggedMessages().size(), 1u);
       EXPECT_EQ(OutcomeNamesOf(n, n.FindNode("Battery")), (Names{"OK", "Flat"}));
       EXPECT_STREQ(Extra(n, "Battery").GetQuestion(), "Does it start?");
     }},
    {"ProbRowPastTheEnd", "@bad/prob_row_past_the_end.dxp", VYN_NO_ERROR,
     "(line 16) : ERROR: Wrong number of Probabilities",
     [](VYN_network& n) { EXPECT_EQ(TableOf(n, n.FindNode("Battery")), (Numbers{0.9, 0.1})); }},
    // The refused entry skips its own block, not the nodes after it.
    {"DuplicateNode", "@bad/duplicate_node.dxp", VYN_NO_ERROR, "DUPLICATED IDENTIFIER",
     [](VYN_network& n) {
       EXPECT_EQ(LoggedMessages(),
                 (Names{"DUPLICATED IDENTIFIER", "(line 8) : ERROR: Couldn't Create Node (\"Battery\")"}));
       ASSERT_EQ(n.GetNumberOfNodes(), 2);
       EXPECT_STREQ(Node(n, "Battery")->Info()->header.GetName(), "first");
       EXPECT_EQ(OutcomeNamesOf(n, n.FindNode("Battery")), (Names{"State0", "State1"}));
       EXPECT_STREQ(Node(n, "Lights")->Info()->header.GetName(), "Lights");
     }},
    {"NoisyOrRowMissing", "@bad/noisy_or_row_missing.dxp", VYN_NO_ERROR,
     "(line 23) : ERROR: 'AUTOCALCROW' : '(' expected",
     [](VYN_network& n) {
       EXPECT_EQ(LoggedMessages().back(), "(line 26) : ERROR: Invalid noisy-OR parameters of node [Starts]");
       EXPECT_EQ(WeightsOf(n, "Starts"), kDefaultStartsWeights);
     }},

    // The format's edge cases.
    {"KeywordsInCapitals", "DIAGNOSTIC NETWORK \"n\"\nKB {\n}\nNODES {\n}\nNETWORK {\n}\n", VYN_NO_ERROR, nullptr,
     [](VYN_network& n) { EXPECT_STREQ(n.Header().GetId(), "n"); }},
    {"OtherFirstToken", "belief network \"n\"\n", VYN_OUT_OF_RANGE, "No network found in <path>",
     [](VYN_network& n) { EXPECT_EQ(n.GetNumberOfNodes(), 0); }},
    {"SectionMissing", KI_HEAD "network {\n}\n", VYN_SYNTAX_ERROR, "(line 4) : ERROR: 'network' : 'nodes {' expected",
     nullptr},
    {"TypeLineWithAFaultState",
     KI_HEAD "nodes {\n  standard B {\n    type : discrete[2] = 3D { standard ok { NAME : \"OK\" ; } "
             "fault bad { NAME : \"Not OK\" ; ABBREVIATION : \"NOK\" ; } };\n  }\n}\nnetwork {\n}\n",
     VYN_NO_ERROR, nullptr,
     [](VYN_network& n) {
       EXPECT_EQ(OutcomeNamesOf(n, n.FindNode("B")), (Names{"OK", "Not_OK"}));
       EXPECT_EQ(Extra(n, "B").IsFaultState(1), 1);
       EXPECT_STREQ(Extra(n, "B").GetFaultLabels().Subscript(1), "NOK");
     }},
    // Fewer state blocks than outcomes: the rest keep their names; a name
    // taken by another outcome gets a number.
    {"StatesFewerAndNamesTaken",
     KI_HEAD "nodes {\n  standard B {\n    type : discrete[4] = 3D { standard a { NAME : \"State3\" ; } "
             "standard b { NAME : \"x\" ; } };\n  }\n}\nnetwork {\n}\n",
     VYN_NO_ERROR, nullptr,
     [](VYN_network& n) {
       EXPECT_EQ(OutcomeNamesOf(n, n.FindNode("B")), (Names{"State30", "x", "State2", "State3"}));
     }},
    // A name given twice frees the numbered one it had, which the next
    // state taking the same name gets.
    {"StateNamesRepeated",
     KI_HEAD "nodes {\n  standard B {\n    type : discrete[4] = 3D { standard a { NAME : \"s\" ; } "
             "standard b { NAME : \"s\" ; NAME : \"t\" ; } standard c { NAME : \"s\" ; } "
             "standard d { NAME : \"s\" ; } };\n  }\n}\nnetwork {\n}\n",
     VYN_NO_ERROR, nullptr,
     [](VYN_network& n) { EXPECT_EQ(OutcomeNamesOf(n, n.FindNode("B")), (Names{"s", "t", "s0", "s1"})); }},
    // Over the cap the read stops rather than give the node outcomes the
    // file does not give it; the network read into is left as it was.
    {"OutcomesOverTheCap",
     KI_HEAD "nodes {\n  standard A {\n  }\n  standard B {\n    type : discrete[10001] = 3D {\n"
             "      standard a { NAME : \"A\" ; } standard b { NAME : \"B\" ; }\n    };\n  }\n}\nnetwork {\n}\n",
     VYN_OUT_OF_RANGE, "(line 8) : ERROR: Node (\"B\") : 10001 outcomes, more than the 10000 this reader takes",
     [](VYN_network& n) {
       EXPECT_EQ(LoggedMessages().size(), 1u);
       EXPECT_EQ(n.GetNumberOfNodes(), 0);
     }},
    {"TokenTooLongReportedOnce",
     "diagnostic network \"n\"\nkb {\n  NOTES : \"" KI_LONG_TEXT "\" ;\n}\nnodes {\n}\nnetwork {\n}\n",
     VYN_LEXICAL_ERROR, "ERROR: Line 3 : TOKEN TOO LONG",
     [](VYN_network&) { EXPECT_EQ(LoggedMessages().size(), 1u); }},
    {"WrongNumberOfOutcomes",
     KI_HEAD "nodes {\n  standard B {\n    type : discrete[0] = 3D { standard a { NAME : \"A\" ; } };\n"
             "    QUESTION : \"q\";\n  }\n}\nnetwork {\n}\n",
     VYN_NO_ERROR, "(line 6) : Wrong number of outcomes",
     [](VYN_network& n) { EXPECT_STREQ(Extra(n, "B").GetQuestion(), "q"); }},
    // A ";" between two node entries, or two states, changes nothing.
    {"SemicolonsBetweenEntries",
     KI_HEAD "nodes {\n  standard A {\n    type : discrete[2] = 3D { standard a { NAME : \"a\" ; } ; "
             "standard b { NAME : \"b\" ; } ; };\n  } ;\n  ;\n  standard B {\n  }\n}\nnetwork {\n}\n",
     VYN_NO_ERROR, nullptr,
     [](VYN_network& n) {
       EXPECT_EQ(OutcomeNamesOf(n, n.FindNode("A")), (Names{"a", "b"}));
       EXPECT_GE(n.FindNode("B"), 0);
     }},
    {"MarkersDecideTheRole",
     KI_HEAD "nodes {\n  standard O {\n    OBSERVABLE : TRUE;\n    RECOMMENDABLE : 1;\n  }\n"
             "  standard A {\n    RECOMMENDABLE : 1;\n    HYPOTHESIS : TRUE;\n  }\n}\nnetwork {\n}\n",
     VYN_NO_ERROR, nullptr,
     [](VYN_network& n) {
       EXPECT_EQ(Extra(n, "O").GetTroubleType(), VYN_TROUBLE_OBSERVATION);
       EXPECT_TRUE(Extra(n, "O").IsRanked());
       EXPECT_EQ(Extra(n, "A").GetTroubleType(), VYN_TROUBLE_AUXILIARY);
     }},
    // A "standard" node with CLASSTYPE becomes noisy-MAX keeping what it has.
    {"ClassTypeMakesNoisyMax",
     KI_HEAD "nodes {\n  standard S {\n    NAME : \"Starter\";\n    position = 3D (10, 20);\n"
             "    SHORTNAME : \"st\";\n    CLASSTYPE : noisyor;\n    MANDATORY : TRUE;\n  }\n}\nnetwork {\n}\n",
     VYN_NO_ERROR, nullptr,
     [](VYN_network& n) {
       vyntest::ExpectNode(n, {"S", VYN_NOISY_MAX, "Starter", 10, 20, {"State0", "State1"}, {}});
       EXPECT_STREQ(Node(n, "S")->GetUserProperty("KI_SHORTNAME"), "st");
       EXPECT_EQ(Extra(n, "S").GetTroubleType(), VYN_TROUBLE_OBSERVATION);
     }},
    // Names given as strings find their nodes in the network section.
    {"NodeNamedByAString",
     KI_HEAD "nodes {\n  standard \"Main battery\" {\n  }\n  standard Lights {\n  }\n}\nnetwork {\n"
             "  standard Lights parent (\"Main battery\") {\n    PROB : { (0) ; 0.2, 0.8 ; (1) ; 0.4, 0.6 ; }\n  }\n"
             "}\n",
     VYN_NO_ERROR, nullptr,
     [](VYN_network& n) {
       const int lights = n.FindNode("Lights");
       ASSERT_EQ(n.NumParents(lights), 1);
       EXPECT_STREQ(n.GetNode(n.GetParents(lights)[0])->Info()->header.GetName(), "Main battery");
       EXPECT_EQ(TableOf(n, lights), (Numbers{0.2, 0.8, 0.4, 0.6}));
     }},
    // Names in the network section are matched exactly.
    {"EntryInOtherCapitals",
     KI_HEAD "nodes {\n" KI_BATTERY "}\nnetwork {\n  standard battery parent () {\n    PROB : { () ; 0.3, 0.7 ; }\n"
             "  }\n  standard Battery parent () {\n    PROB : { () ; 0.4, 0.6 ; }\n  }\n}\n",
     VYN_NO_ERROR, "(line 12) : ERROR: Couldn't Find Node (\"battery\")",
     [](VYN_network& n) { EXPECT_EQ(TableOf(n, n.FindNode("Battery")), (Numbers{0.4, 0.6})); }},
    {"ParentInOtherCapitals",
     KI_HEAD "nodes {\n" KI_BATTERY "  standard Lights {\n  }\n}\nnetwork {\n"
             "  standard Lights parent (battery) {\n    PROB : { () ; 0.3, 0.7 ; }\n  }\n}\n",
     VYN_NO_ERROR, "(line 14) : ERROR: Couldn't add arc from node [battery] to node [Lights]",
     [](VYN_network& n) { EXPECT_EQ(TableOf(n, n.FindNode("Lights")), (Numbers{0.3, 0.7})); }},
    // A row one number short is refused; the next one takes its place.
    {"ProbRowShort",
     KI_HEAD "nodes {\n" KI_BATTERY "  standard Lights {\n  }\n}\nnetwork {\n  standard Lights parent (Battery) {\n"
             "    PROB : {\n      (0) ; 0.3 ;\n      (0) ; 0.3, 0.7 ;\n      (1) ; 0.1, 0.9 ;\n    }\n  }\n}\n",
     VYN_NO_ERROR, "(line 16) : ERROR: Wrong number of Probabilities",
     [](VYN_network& n) { EXPECT_EQ(TableOf(n, n.FindNode("Lights")), (Numbers{0.3, 0.7, 0.1, 0.9})); }},
    // A row that does not parse ends the table; the fields after it are read.
    {"ProbRowBroken",
     KI_HEAD "nodes {\n" KI_BATTERY "}\nnetwork {\n  standard Battery parent () {\n"
             "    PROB : {\n      () ; 0.3 0.7 ;\n      () ; 0.1, 0.9 ;\n    }\n    PARTITIONS : { 1 }\n  }\n"
             "  standard Battery parent () {\n    PROB : { () ; 0.4, 0.6 ; }\n  }\n}\n",
     VYN_NO_ERROR, "(line 14) : ERROR: '0.7' : ';' expected",
     [](VYN_network& n) {
       EXPECT_EQ(LoggedMessages().size(), 1u);
       EXPECT_EQ(TableOf(n, n.FindNode("Battery")), (Numbers{0.4, 0.6}));
     }},
    // A node may repeat the network's identifier: it keeps its own, its
    // child its parent and table.
    {"NodeNamedLikeTheNetwork",
     "diagnostic network \"Battery\"\nkb {\n}\nnodes {\n" KI_BATTERY "  standard Lights {\n  }\n}\nnetwork {\n"
     "  standard Lights parent (Battery) {\n    PROB : { (0) ; 0.2, 0.8 ; (1) ; 0.4, 0.6 ; }\n  }\n}\n",
     VYN_NO_ERROR, nullptr,
     [](VYN_network& n) {
       EXPECT_STREQ(n.Header().GetId(), "Battery");
       ASSERT_EQ(n.GetNumberOfNodes(), 2);
       EXPECT_EQ(OutcomeNamesOf(n, n.FindNode("Battery")), (Names{"ok", "flat"}));
       EXPECT_EQ(ParentIdsOf(n, n.FindNode("Lights")), (Names{"Battery"}));
       EXPECT_EQ(TableOf(n, n.FindNode("Lights")), (Numbers{0.2, 0.8, 0.4, 0.6}));
     }},
    {"UnknownStatementsAndFields",
     KI_HEAD "nodes {\n  standard B {\n    FOO : 1;\n    APPNAME : \"x\";\n"
             "    type : discrete[2] = 3D { standard a { COLOUR : \"red\" ; NAME : \"A\" ; } };\n"
             "    QUESTION : \"q\";\n  }\n}\nnetwork {\n  standard B parent () {\n    LEAK : 0.1 ;\n"
             "    WEIGHT : 2 ;\n    PROB : { () ; 0.25, 0.75 ; }\n  }\n}\n",
     VYN_NO_ERROR, "(line 6) : ERROR: 'FOO' : Unknown Node Statement",
     [](VYN_network& n) {
       EXPECT_EQ(LoggedMessages(), (Names{"(line 6) : ERROR: 'FOO' : Unknown Node Statement",
                                       "(line 7) : ERROR: 'APPNAME' : Unknown Node Field",
                                       "(line 8) : ERROR: 'COLOUR' : Unknown State Field",
                                       "(line 14) : ERROR: 'LEAK' : Unknown Node Definition Field",
                                       "(line 15) : ERROR: 'WEIGHT' : Unknown Node Definition Statement"}));
       EXPECT_EQ(OutcomeNamesOf(n, n.FindNode("B")), (Names{"A", "State1"}));
       EXPECT_STREQ(Extra(n, "B").GetQuestion(), "q");
       EXPECT_EQ(TableOf(n, n.FindNode("B")), (Numbers{0.25, 0.75}));
     }},
    // A malformed position is reported and skipped; the node keeps its place.
    {"PositionMalformed", KI_HEAD "nodes {\n  standard B {\n    position = 3D (10 20);\n    NAME : \"b\";\n  }\n}\n"
                                  "network {\n}\n",
     VYN_NO_ERROR, "(line 6) : ERROR: '20' : ',' expected",
     [](VYN_network& n) { vyntest::ExpectNode(n, {"B", VYN_CPT, "b", 0, 0, {"State0", "State1"}, {}}); }},
    // Words the format does not have, where a keyword must stand: each is
    // reported and its entry or field skipped; what follows is read.
    {"WordsMisspelt",
     "diagnostic network \"n\"\nkb {\n  PRECISON : 5;\n  NOTES : \"kept\";\n}\nnodes {\n  standrd A {\n  }\n"
     "  standard B {\n    type : discrete[2] = 3D { standrd a { NAME : \"a\" ; } standard b { NAME : \"b\" ; } };\n"
     "  }\n}\nnetwork {\n  standad B parent () {\n    PROB : { () ; 0.3, 0.7 ; }\n  }\n"
     "  standard B parent () {\n    PROB : { () ; 0.4, 0.6 ; }\n  }\n}\n",
     VYN_NO_ERROR, "(line 3) : ERROR: 'PRECISON' : Unknown Kb Field",
     [](VYN_network& n) {
       EXPECT_EQ(LoggedMessages(), (Names{"(line 3) : ERROR: 'PRECISON' : Unknown Kb Field",
                                       "(line 7) : ERROR: 'standrd' : 'standard' or 'ci' expected",
                                       "(line 10) : ERROR: 'standrd' : 'standard' or 'fault' expected",
                                       "(line 14) : ERROR: 'standad' : 'standard' or 'ci' expected"}));
       EXPECT_STREQ(n.Header().GetComment(), "kept");
       EXPECT_EQ(n.GetNumberOfNodes(), 1);
       // The failed state block counts: the second names outcome 1.
       EXPECT_EQ(OutcomeNamesOf(n, n.FindNode("B")), (Names{"State0", "b"}));
       EXPECT_EQ(TableOf(n, n.FindNode("B")), (Numbers{0.4, 0.6}));
     }},
    {"WordsForNumbers",
     KI_HEAD "nodes {\n  standard B {\n    type : discrete[two] = 3D { };\n    size : (76, wide);\n"
             "    NAME : \"b\";\n  }\n}\nnetwork {\n}\n",
     VYN_NO_ERROR, "(line 6) : ERROR: 'two' : Integer expected",
     [](VYN_network& n) {
       EXPECT_EQ(LoggedMessages(), (Names{"(line 6) : ERROR: 'two' : Integer expected",
                                       "(line 7) : ERROR: 'wide' : Integer expected"}));
       EXPECT_STREQ(Node(n, "B")->Info()->header.GetName(), "b");
     }},
    // A noisy-OR row with a word ends the field; the node keeps its weights.
    {"NoisyOrRowWord",
     KI_HEAD "nodes {\n" KI_BATTERY KI_STARTS "}\nnetwork {\n  ci Starts parent (Battery) {\n" KI_FUNCTION
             "    (0) ; 0.9, x ;\n    (0) ; 0.2, 0.8 ;\n  }\n}\n",
     VYN_NO_ERROR, "(line 20) : ERROR: 'x' : Real Number expected",
     [](VYN_network& n) { EXPECT_EQ(WeightsOf(n, "Starts"), kDefaultStartsWeights); }},
    {"OnlyNotesSetTheComment",
     "diagnostic network \"n\"\nkb {\n  VERSION : 1 2;\n  PRECISION : 5;\n  EXEPATH : \"x\";\n}\nnodes {\n}\n"
     "network {\n}\n",
     VYN_NO_ERROR, nullptr, [](VYN_network& n) { EXPECT_EQ(n.Header().GetComment(), nullptr); }},

    // Noisy-OR parameters.
    // Absent state 1 is already the weakest: the order stays 0, 1; the
    // node's two outcomes end reversed. Extra integers are read and ignored.
    {"NoisyOrAbsentOne",
     KI_HEAD "nodes {\n" KI_BATTERY KI_STARTS "}\nnetwork {\n  ci Starts parent (Battery) {\n" KI_FUNCTION
             "    (0, 7, 8) ; 0.9, 0.1 ;\n    (0) ; 0.2, 0.8 ;\n    AUTOCALCROW : 1 ;\n"
             "    predAbsentStates : { predIndex : 0 ; predAbsentStates : { 1, 0, 5 } ; } ;\n  }\n}\n",
     VYN_NO_ERROR, "(line 22) : ERROR: 'AUTOCALCROW' : '(' expected",
     [](VYN_network& n) {
       EXPECT_EQ(LoggedMessages().size(), 1u);
       EXPECT_EQ(StrengthsOf(n, "Starts", 0), (std::vector<int>{0, 1}));
       EXPECT_EQ(OutcomeNamesOf(n, n.FindNode("Starts")), (Names{"no", "yes"}));
       EXPECT_EQ(WeightsOf(n, "Starts"), (Numbers{0.1, 0.9, 0, 1, 0.99, 0.01}));
     }},
    // Absent state 0: the order becomes 1, 0.
    {"NoisyOrAbsentZero",
     KI_HEAD "nodes {\n" KI_BATTERY KI_STARTS "}\nnetwork {\n  ci Starts parent (Battery) {\n" KI_FUNCTION
             "    (0) ; 0.9, 0.1 ;\n    (0) ; 0.2, 0.8 ;\n    AUTOCALCROW : 1 ;\n"
             "    predAbsentStates : { predIndex : 0 ; predAbsentStates : { 0 } ; } ;\n  }\n}\n",
     VYN_NO_ERROR, "(line 22) : ERROR: 'AUTOCALCROW' : '(' expected",
     [](VYN_network& n) {
       EXPECT_EQ(StrengthsOf(n, "Starts", 0), (std::vector<int>{1, 0}));
       EXPECT_EQ(WeightsOf(n, "Starts"), (Numbers{0.8, 0.2, 0, 1, 0.99, 0.01}));
     }},
    {"NoisyOrLeakShort",
     KI_HEAD "nodes {\n" KI_BATTERY KI_STARTS "}\nnetwork {\n  ci Starts parent (Battery) {\n"
             "    FUNCTION : noisyor ;\n    0.01 ;\n    (0) ; 0.9, 0.1 ;\n    (0) ; 0.2, 0.8 ;\n    AUTOCALCROW : 1 ;\n"
             "    predAbsentStates : { predIndex : 0 ; predAbsentStates : { 1 } ; } ;\n  }\n}\n",
     VYN_NO_ERROR, "(line 22) : ERROR: 'AUTOCALCROW' : '(' expected", ExpectNoisyOrRefused},
    {"NoisyOrRowShort",
     KI_HEAD "nodes {\n" KI_BATTERY KI_STARTS "}\nnetwork {\n  ci Starts parent (Battery) {\n" KI_FUNCTION
             "    (0) ; 0.9 ;\n    (0) ; 0.2, 0.8 ;\n    AUTOCALCROW : 1 ;\n"
             "    predAbsentStates : { predIndex : 0 ; predAbsentStates : { 1 } ; } ;\n  }\n}\n",
     VYN_NO_ERROR, "(line 22) : ERROR: 'AUTOCALCROW' : '(' expected", ExpectNoisyOrRefused},
    {"NoisyOrRowIndexOutside",
     KI_HEAD "nodes {\n" KI_BATTERY KI_STARTS "}\nnetwork {\n  ci Starts parent (Battery) {\n" KI_FUNCTION
             "    (0) ; 0.9, 0.1 ;\n    (1) ; 0.2, 0.8 ;\n    AUTOCALCROW : 1 ;\n"
             "    predAbsentStates : { predIndex : 0 ; predAbsentStates : { 1 } ; } ;\n  }\n}\n",
     VYN_NO_ERROR, "(line 22) : ERROR: 'AUTOCALCROW' : '(' expected", ExpectNoisyOrRefused},
    {"NoisyOrAbsentMissing",
     KI_HEAD "nodes {\n" KI_BATTERY KI_STARTS "}\nnetwork {\n  ci Starts parent (Battery) {\n" KI_FUNCTION
             "    (0) ; 0.9, 0.1 ;\n    (0) ; 0.2, 0.8 ;\n    AUTOCALCROW : 1 ;\n"
             "    predAbsentStates : { } ;\n  }\n}\n",
     VYN_NO_ERROR, "(line 22) : ERROR: 'AUTOCALCROW' : '(' expected", ExpectNoisyOrRefused},
    {"NoisyOrAbsentOutside",
     KI_HEAD "nodes {\n" KI_BATTERY KI_STARTS "}\nnetwork {\n  ci Starts parent (Battery) {\n" KI_FUNCTION
             "    (0) ; 0.9, 0.1 ;\n    (0) ; 0.2, 0.8 ;\n    AUTOCALCROW : 1 ;\n"
             "    predAbsentStates : { predIndex : 0 ; predAbsentStates : { 2 } ; } ;\n  }\n}\n",
     VYN_NO_ERROR, "(line 22) : ERROR: 'AUTOCALCROW' : '(' expected", ExpectNoisyOrRefused},
};

#undef KI_HEAD
#undef KI_BATTERY
#undef KI_STARTS
#undef KI_FUNCTION
#undef KI_LONG_TEXT
#undef KI_X2560
#undef KI_X256
#undef KI_X16

class KiReadCaseTest : public vyntest::VynTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(KiReadCaseTest, ReadsAsExpected) {
  ExpectMessages();
  VYN_network net;
  vyntest::RunReadCase(GetParam(), net, VYN_FORMAT_KI, "ki", ".dxp");
}

INSTANTIATE_TEST_SUITE_P(Cases, KiReadCaseTest, ::testing::ValuesIn(kCases), vyntest::ReadCaseName);

// Members on their own.

// The node that replaces a converted one may take another handle than the
// one freed: the handle given back is the new node's.
TEST_F(KiReadTest, ConvertedNodeTakesTheHandleItIsGiven) {
  vyntest::NodeExpectation want{"C", VYN_NOISY_MAX, "Cee", 7, 8, {"State0", "State1"}, {}};
  for (const char* id : {"A", "B", "C"}) ASSERT_GE(net.AddNode(VYN_CPT, id), 0);
  VYN_node* c = Node(net, "C");
  c->Info()->header.SetName("Cee");
  c->Info()->screenInfo.position.center_X = 7;
  c->Info()->screenInfo.position.center_Y = 8;
  c->Info()->userProperties.AddProperty("kept", "yes");
  int handle = net.FindNode("C");
  ASSERT_EQ(handle, 2);
  // A free slot below: the new node goes there.
  ASSERT_EQ(net.DeleteNode(net.FindNode("A")), VYN_NO_ERROR);
  VYN_kiSpeaker speaker(&net);
  ASSERT_EQ(speaker.Translator_ConvertToNoisyOr(handle), VYN_NO_ERROR);
  EXPECT_EQ(handle, 0);
  EXPECT_EQ(net.FindNode("C"), 0);
  vyntest::ExpectNode(net, want);
  EXPECT_STREQ(Node(net, "C")->GetUserProperty("kept"), "yes");
  EXPECT_EQ(net.GetNumberOfNodes(), 2);
}

TEST_F(KiReadTest, FaultNameFormats) {
  const struct {
    const char* text;
    int format;
  } cases[] = {{"&node: &state", VYN_SHOWAS_NODESTATE},
               {"the &node", VYN_SHOWAS_NODE},
               {"&state only", VYN_SHOWAS_STATE},
               {"&NODE", VYN_SHOWAS_INHERIT},
               {nullptr, VYN_SHOWAS_INHERIT}};
  for (const auto& c : cases) EXPECT_EQ(VYN_kiSpeaker::ComputeShowAsType(c.text), c.format) << c.text;
}

}  // namespace
}  // namespace ki_read_test
