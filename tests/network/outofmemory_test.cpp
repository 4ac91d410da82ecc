// The public calls of the network, its nodes, definitions and values, and
// of the algorithms, each run once for every allocation it makes with that
// allocation refused, on networks with hard and soft evidence: no exception
// leaves a call; it answers as it does with all the memory it wants, or
// VYN_OUT_OF_MEMORY (logged) with the network as it was, or where a call
// says so, with its change done whole.
//
//   asia          smoke (soft evidence)
//    |            /    |
//   tub       lung     bronc
//     \       /          |
//      either            |
//       |   \            |
//     xray   `-------> dysp       xray and dysp observed
//
//   Weather -> Forecast (observed) -> Decide -> Pay, which Weather also
//   points to
//
//   Cause -> State -> Reading, State and Reading in the time plate, State
//   its own parent one slice back, Reading observed in two slices
#include "network/network.h"

#include "definitions/defcpt.h"
#include "foundation/dmatrix.h"
#include "foundation/doublearray.h"
#include "foundation/errorstrings.h"
#include "foundation/intarray.h"
#include "network/node.h"
#include "network/nodedef.h"
#include "network/nodeval.h"
#include "network/simplegraphlayout.h"
#include "network/submodel.h"
#include "allocfail.h"
#include "kindoverride.h"
#include "netbuild.h"
#include "netcompare.h"
#include "vyntest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace outofmemory_test {
namespace {

using vyntest::operator<<;

// Everything a refused call must leave as it was: every node's facts but its
// beliefs and their validity (a failed update leaves beliefs not valid), its
// evidence, the arcs, targets and the temporal extension's slices.
std::vector<std::string> StateOf(VYN_network& net) {
  std::vector<std::string> out;
  for (int h = net.GetFirstNode(); h >= 0; h = net.GetNextNode(h)) {
    for (const std::string& line : vyntest::NodeFacts::Of(net, h)) {
      if (line.find(" value ") == std::string::npos && line.find(" result ") == std::string::npos) out.push_back(line);
    }
    VYN_nodeValue* v = net.GetNode(h)->Value();
    std::string line = "evidence";
    if (v != nullptr) {
      line += " " + std::to_string(v->GetValueFlags() & ~VYN_VALUE_VALID) + " " + std::to_string(v->GetEvidence());
      std::vector<double> soft;
      if (v->GetSoftEvidence(soft) == VYN_NO_ERROR) {
        for (double w : soft) line += " " + std::to_string(w);
      }
    }
    out.push_back(line);
    std::string arcs = "arcs";
    for (int kind = 0; kind < 2; ++kind) {
      const auto type = static_cast<vyn_arcType>(kind);
      const VYN_intArray& parents = net.GetParents(h, type);
      const VYN_intArray& children = net.GetChildren(h, type);
      arcs += " |";
      for (int i = 0; i < parents.NumItems(); ++i) arcs += " " + std::to_string(parents[i]);
      arcs += " |";
      for (int i = 0; i < children.NumItems(); ++i) arcs += " " + std::to_string(children[i]);
    }
    out.push_back(arcs + " temporal " + std::to_string(net.GetTemporalType(h)) + " target " +
                  std::to_string(net.IsTarget(h)));
  }
  std::string tree = "submodels";
  VYN_submodelHandler& submodels = net.Submodels();
  for (int s = submodels.GetFirstSubmodel(); s >= 0; s = submodels.GetNextSubmodel(s)) {
    tree += " " + std::to_string(s) + " [" + submodels.GetSubmodel(s)->header.GetId() + "] in " +
            std::to_string(submodels.GetParent(s));
  }
  out.push_back(tree + " network [" + net.Header().GetId() + "]");
  // (Looking at the nodes' temporal orders makes the temporal extension.)
  out.push_back("nodes " + std::to_string(net.GetNumberOfNodes()) + " targets " +
                std::to_string(net.GetNumberOfTargets()) + " slices " + std::to_string(net.GetNumberOfSlices()) +
                " flags " + std::to_string(net.networkFlags) + " mask " + std::to_string(net.changeMask));
  return out;
}


// Every probability table has a dimension for each parent, of its outcome
// count, and one for its own outcomes.
void ExpectTablesFit(VYN_network& net) {
  for (int h = net.GetFirstNode(); h >= 0; h = net.GetNextNode(h)) {
    VYN_Dmatrix* table = nullptr;
    if (net.GetNode(h)->Definition()->GetDefinition(&table) != VYN_NO_ERROR || table == nullptr) continue;
    std::vector<int> want;
    const VYN_intArray& parents = net.GetParents(h);
    for (int i = 0; i < parents.NumItems(); ++i) want.push_back(vyntest::Outcomes(net, parents[i]));
    want.push_back(vyntest::Outcomes(net, h));
    EXPECT_EQ(vyntest::Dims(*table), want) << net.GetNode(h)->GetId();
  }
}


// The handles of the nodes the calls name; the builders check them.
enum AsiaNode { kAsia, kTub, kSmoke, kLung, kBronc, kEither, kXray, kDysp };
enum DiagramNode { kWeather, kForecast, kDecide, kPay };

VYN_nodeDefinition& Def(VYN_network& net, int h) { return *net.GetNode(h)->Definition(); }

// Asia with two observed nodes and soft evidence on another.
void BuildAsia(VYN_network& net) {
  std::string dir;
  ASSERT_TRUE(vyntest::SharedDataAvailable(&dir));
  ASSERT_EQ(net.ReadFile((dir + "/vyn/asia.vyn").c_str(), VYN_FORMAT_VYN, nullptr), VYN_NO_ERROR);
  ASSERT_EQ(vyntest::NodeOrder(net),
            (std::vector<std::string>{"asia", "tub", "smoke", "lung", "bronc", "either", "xray", "dysp"}));
  ASSERT_EQ(net.GetNode(kXray)->Value()->SetEvidence(0), VYN_NO_ERROR);
  ASSERT_EQ(net.GetNode(kDysp)->Value()->SetEvidence(1), VYN_NO_ERROR);
  ASSERT_EQ(net.GetNode(kSmoke)->Value()->SetSoftEvidence({0.8, 0.2}), VYN_NO_ERROR);
}

// The same with a short annealing search.
void BuildAsiaShortSearch(VYN_network& net) {
  BuildAsia(net);
  VYN_AnnealedMAPParams params = net.GetAnnealedMAPParams();
  params.iterationsPerTemperature = 2;
  params.reheatAfter = 2;
  params.stopAfter = 2;
  ASSERT_EQ(net.SetAnnealedMAPParams(params), VYN_NO_ERROR);
}

// The same with either a noisy-MAX node whose weights are normalised (as
// they are once it has taken a parent): it takes a parent in place.
void BuildAsiaNoisyEither(VYN_network& net) {
  BuildAsia(net);
  ASSERT_EQ(net.GetNode(kEither)->ChangeType(VYN_NOISY_MAX), VYN_NO_ERROR);
  ASSERT_EQ(net.AddArc(kAsia, kEither), VYN_NO_ERROR);
}

// The same with a third outcome of bronc, to be removed again.
void BuildAsiaThirdOutcome(VYN_network& net) {
  BuildAsia(net);
  ASSERT_EQ(Def(net, kBronc).AddOutcome("maybe"), VYN_NO_ERROR);
}

// A decision on a forecast of the weather, with the forecast observed.
void BuildDiagram(VYN_network& net) {
  vyntest::Builder b(net);
  ASSERT_EQ(b.Cpt("Weather", 2, {}, {0.3, 0.7}), kWeather);
  ASSERT_EQ(b.Cpt("Forecast", 3, {kWeather}, {0.6, 0.3, 0.1, 0.1, 0.3, 0.6}), kForecast);
  ASSERT_EQ(b.Decision("Decide", 2, {kForecast}), kDecide);
  ASSERT_EQ(b.Utility("Pay", {kDecide, kWeather}, {-10, 20, 50, -5}), kPay);
  b.Evidence(kForecast, 1);
}

enum DynamicNode { kCause, kState, kReading };

// A chain of states over three time slices, with a cause outside the plate
// and a reading of each state, observed in two slices.
void BuildDynamic(VYN_network& net) {
  struct Node {
    const char* id;
    vyn_temporalType type;
    std::vector<int> parents;
    std::vector<double> table;
  };
  const Node nodes[] = {{"Cause", VYN_TEMPORAL_NORMAL, {}, {0.4, 0.6}},
                        {"State", VYN_TEMPORAL_PLATE, {kCause}, {0.9, 0.1, 0.3, 0.7}},
                        {"Reading", VYN_TEMPORAL_PLATE, {kState}, {0.8, 0.2, 0.1, 0.9}}};
  for (const Node& n : nodes) {
    const int h = net.AddNode(VYN_CPT, n.id);
    ASSERT_GE(h, 0);
    ASSERT_EQ(net.SetTemporalType(h, n.type), VYN_NO_ERROR);
    for (int p : n.parents) ASSERT_EQ(net.AddArc(p, h), VYN_NO_ERROR);
    ASSERT_EQ(Def(net, h).SetDefinition(vyntest::Doubles(n.table)), VYN_NO_ERROR);
  }
  ASSERT_EQ(net.AddTemporalArc(kState, kState, 1), VYN_NO_ERROR);
  auto& state = dynamic_cast<VYN_cpt&>(Def(net, kState));
  ASSERT_EQ(state.SetTemporalProbabilities(1, vyntest::Doubles({0.7, 0.3, 0.2, 0.8, 0.5, 0.5, 0.1, 0.9})),
            VYN_NO_ERROR);
  ASSERT_EQ(net.SetNumberOfSlices(3), VYN_NO_ERROR);
  ASSERT_EQ(net.GetNode(kReading)->Value()->SetEvidence(0), VYN_NO_ERROR);
  ASSERT_EQ(net.GetNode(kReading)->Value()->SetTemporalEvidence(2, 1), VYN_NO_ERROR);
}

// What a call answers besides its status and the beliefs, in room made
// before the call.
struct Answer {
  double p1 = -1;
  double p2 = -1;
  std::vector<int> states = std::vector<int>(8, -1);
  VYN_network unrolled;
  std::vector<int> map = std::vector<int>(64, -1);
  VYN_valueOfInformation request;
  // New outcome names, made before the call.
  VYN_stringArray names = vyntest::Strings({"present", "absent"});
  // Outcomes as (old 1, old 0, a new one), made before the call.
  VYN_idArray reorderIds = VYN_idArray(false);
  VYN_intArray reorderMap = vyntest::Ints({1, 0, -1});

  // The value of knowing the weather before the decision, for a diagram.
  explicit Answer(VYN_network& net) {
    request.network = &net;
    request.decisionSequence = vyntest::Ints({kDecide});
    request.observedNodes = vyntest::Ints({kWeather});
    request.informedDecision = kDecide;
    request.decisionPoint = kDecide;
    for (const char* id : {"normal", "abnormal", "unclear"}) reorderIds.Add(id);
  }
};

// What a refused call may leave besides the network as it was: its change
// done whole (and said so), or a part of it, each step whole, so that every
// table still fits its node's parents and outcomes.
enum class Refused { kAsBefore, kOrDone, kOrPartDone };

struct Case {
  const char* name;
  void (*build)(VYN_network&);
  int (*call)(VYN_network&, Answer&);
  Refused refused = Refused::kAsBefore;
  // What the refusal's last message says after "Not enough memory to ";
  // kSaysWhy where some message must say more than the code's default text;
  // null where the call's message is not looked at.
  const char* says = nullptr;
};

// An update's algorithms say in their own words what they lacked memory
// for; the update adds what it could not do where they do not.
const char* const kSaysWhy = "(why)";

// Arguments made before any allocation is refused.
const VYN_Dmatrix kLungTable = [] {
  VYN_Dmatrix m;
  const int sizes[] = {2, 2};
  m.Setup(sizes, 2);
  m.GetItems().SetElements(vyntest::Doubles({0.2, 0.8, 0.1, 0.9}));
  return m;
}();
const VYN_intArray kSwapTwo = vyntest::Ints({1, 0});
const std::vector<std::pair<int, int>> kMapEvidence = {{kAsia, 0}};
const std::vector<int> kMapNodes = {kTub, kLung};
const VYN_idArray kBroncOutcomes = [] {
  VYN_idArray ids;
  ids.Add("no");
  ids.Add("mild");
  ids.Add("yes");
  return ids;
}();
const VYN_intArray kBroncMap = vyntest::Ints({1, -1, 0});

// A call that answers nothing: what it logged.
int Logged(VYN_network&, Answer&) { return ErrorH.GetLastError(); }

int Update(VYN_network& net, Answer&) {
  net.InvalidateAllBeliefs();
  return net.UpdateBeliefs();
}

// The probability of the evidence answers false with the failure logged.
int ProbEvidence(VYN_network& net, Answer& a, bool chainRule) {
  return net.CalcProbEvidence(a.p1, chainRule) ? VYN_NO_ERROR : ErrorH.GetLastError();
}

const Case kCases[] = {
    {"AddArc", BuildAsia, [](VYN_network& n, Answer&) { return n.AddArc(kBronc, kXray); }, Refused::kAsBefore,
     "add an arc to node [xray]"},
    {"AddArcToNoisyMax", BuildAsiaNoisyEither, [](VYN_network& n, Answer&) { return n.AddArc(kBronc, kEither); }},
    {"RemoveArc", BuildAsia, [](VYN_network& n, Answer&) { return n.RemoveArc(kEither, kDysp); }},
    {"DeleteNode", BuildAsia, [](VYN_network& n, Answer&) { return n.DeleteNode(kEither); }, Refused::kOrDone},
    {"AddNode", BuildAsia, [](VYN_network& n, Answer&) { return std::min(n.AddNode(VYN_CPT, "extra"), 0); },
     Refused::kAsBefore, "add node [extra] to the network"},
    {"AddDistributionNode", BuildAsia,
     [](VYN_network& n, Answer&) { return std::min(n.AddNode(VYN_DISTRIBUTION, "level"), 0); }, Refused::kAsBefore,
     "add node [level] to the network"},
    {"ChangeTypeToMau", BuildDiagram, [](VYN_network& n, Answer&) { return n.GetNode(kWeather)->ChangeType(VYN_MAU); },
     Refused::kAsBefore, "change the type of node [Weather]"},
    {"ChangeTypeToCast", BuildAsia, [](VYN_network& n, Answer&) { return n.GetNode(kEither)->ChangeType(VYN_CAST); },
     Refused::kAsBefore, "change the type of node [either]"},
    {"ChangeTypeToDeMorgan", BuildAsia,
     [](VYN_network& n, Answer&) { return n.GetNode(kEither)->ChangeType(VYN_DEMORGAN); }, Refused::kAsBefore,
     "change the type of node [either]"},
    {"SetId", BuildAsia, [](VYN_network& n, Answer&) { return n.GetNode(kLung)->SetId("cancer"); },
     Refused::kAsBefore, "change the identifier of node [lung]"},
    {"CreateSubmodel", BuildAsia,
     [](VYN_network& n, Answer&) { return std::min(n.Submodels().CreateSubmodel(VYN_MAIN_SUBMODEL, "Chest"), 0); },
     Refused::kAsBefore, "create submodel [Chest]"},
    {"ReCreate", BuildAsia, [](VYN_network& n, Answer&) { return n.ReCreate(20, 10); }, Refused::kAsBefore,
     "re-create the network"},
    {"SimpleGraphLayout", BuildAsia,
     [](VYN_network& n, Answer& a) {
       n.SimpleGraphLayout(nullptr);
       return Logged(n, a);
     },
     Refused::kAsBefore, "lay out the network"},
    {"Copy", BuildAsia, [](VYN_network& n, Answer& a) { return a.unrolled.Copy(n, false); }, Refused::kAsBefore,
     "copy the network [asia]"},
    {"FastCopy", BuildAsia, [](VYN_network& n, Answer& a) { return a.unrolled.FastCopy(n); }, Refused::kAsBefore,
     "copy the network [asia]"},
    {"ChangeTypeToNoisyMax", BuildAsia,
     [](VYN_network& n, Answer&) { return n.GetNode(kEither)->ChangeType(VYN_NOISY_MAX); }},
    {"AssignDefinition", BuildAsia, [](VYN_network& n, Answer&) { return Def(n, kLung) = Def(n, kBronc); }},
    {"SetDefinition", BuildAsia, [](VYN_network& n, Answer&) { return Def(n, kLung).SetDefinition(kLungTable); }},
    {"AddOutcome", BuildAsia, [](VYN_network& n, Answer&) { return Def(n, kEither).AddOutcome("maybe"); }},
    {"RemoveOutcome", BuildAsiaThirdOutcome, [](VYN_network& n, Answer&) { return Def(n, kBronc).RemoveOutcome(2); }},
    {"RenameOutcome", BuildAsia, [](VYN_network& n, Answer&) { return Def(n, kLung).RenameOutcome(0, "present"); }},
    {"ReorderWithAddAndRemoveOnObserved", BuildAsia,
     [](VYN_network& n, Answer& a) {
       return Def(n, kXray).ChangeOrderOfOutcomesWithAddAndRemove(a.reorderIds, a.reorderMap);
     },
     Refused::kAsBefore, "edit the outcomes of node [xray]"},
    {"RenameOutcomes", BuildAsia,
     [](VYN_network& n, Answer& a) { return Def(n, kLung).RenameOutcomes(a.names); }, Refused::kAsBefore,
     "rename the outcomes of node [lung]"},
    {"ReorderOutcomes", BuildAsia,
     [](VYN_network& n, Answer&) { return Def(n, kSmoke).ChangeOrderOfOutcomes(kSwapTwo); }},
    {"UpdateBeliefs", BuildAsia, Update, Refused::kAsBefore, kSaysWhy},
    {"ProbEvidenceJoinTree", BuildAsia, [](VYN_network& n, Answer& a) { return ProbEvidence(n, a, false); }},
    {"ProbEvidenceChainRule", BuildAsia, [](VYN_network& n, Answer& a) { return ProbEvidence(n, a, true); }},
    {"AnnealedMAP", BuildAsiaShortSearch,
     [](VYN_network& n, Answer& a) { return n.AnnealedMAP(kMapEvidence, kMapNodes, a.states, a.p1, a.p2, 5); }},
    {"AddCostArc", BuildAsia,
     [](VYN_network& n, Answer&) { return n.AddArc(kSmoke, kXray, VYN_ARC_OBSERVATION_COST); }},
    {"MarginalizeNode", BuildAsia, [](VYN_network& n, Answer&) { return n.MarginalizeNode(kAsia, kTub); }},
    {"ChangeOrderOfParents", BuildAsia,
     [](VYN_network& n, Answer&) { return n.ChangeOrderOfParents(kEither, kSwapTwo); }},
    {"RemoveArcsFromParents", BuildAsia, [](VYN_network& n, Answer&) { return n.RemoveArcsFromParents(kDysp); },
     Refused::kOrPartDone},
    {"EditOutcomeList", BuildAsia,
     [](VYN_network& n, Answer&) { return Def(n, kBronc).ChangeOrderOfOutcomesWithAddAndRemove(kBroncOutcomes, kBroncMap); }},
    {"ChangeTypeOfDecision", BuildDiagram,
     [](VYN_network& n, Answer&) { return n.GetNode(kDecide)->ChangeType(VYN_CPT); }},
    {"ValueOfInformation", BuildDiagram,
     [](VYN_network& n, Answer& a) {
       a.p1 = -1;
       int res = n.ValueOfInformation(a.request);
       if (res == VYN_NO_ERROR && a.request.resultTable.GetSize() == 1) a.p1 = a.request.resultTable.Subscript(0);
       return res;
     }},
    {"DynamicUpdate", BuildDynamic, Update, Refused::kAsBefore, kSaysWhy},
    {"AddTemporalArc", BuildDynamic, [](VYN_network& n, Answer&) { return n.AddTemporalArc(kState, kReading, 1); }},
    {"RemoveTemporalArc", BuildDynamic,
     [](VYN_network& n, Answer&) { return n.RemoveTemporalArc(kState, kState, 1); }},
    {"SetNumberOfSlices", BuildDynamic, [](VYN_network& n, Answer&) { return n.SetNumberOfSlices(5); }},
    {"SetTemporalType", BuildDynamic,
     [](VYN_network& n, Answer&) { return n.SetTemporalType(kReading, VYN_TEMPORAL_TERMINAL); }},
    {"UnrollNetwork", BuildDynamic, [](VYN_network& n, Answer& a) { return n.UnrollNetwork(a.unrolled, a.map); }},
    {"Cooper", BuildDiagram,
     [](VYN_network& n, Answer& a) {
       n.SetDefaultIDAlgorithm(VYN_ALG_ID_COOPER);
       return Update(n, a);
     },
     Refused::kAsBefore, kSaysWhy},
    {"Shachter", BuildDiagram,
     [](VYN_network& n, Answer& a) {
       n.SetDefaultIDAlgorithm(VYN_ALG_ID_SHACHTER);
       return Update(n, a);
     },
     Refused::kAsBefore, kSaysWhy},
};

// The answer of a call as text: its numbers and the beliefs it left valid.
std::string Answered(VYN_network& net, const Answer& a) {
  std::ostringstream out;
  out.precision(12);
  out << a.p1 << " " << a.p2;
  for (int s : a.states) out << " " << s;
  out << " unrolled " << a.unrolled.GetNumberOfNodes();
  for (int s : a.map) out << " " << s;
  return out.str() + "\n" + vyntest::ValidValues(net);
}

class OutOfMemoryTest : public vyntest::VynTest, public ::testing::WithParamInterface<Case> {};

TEST_P(OutOfMemoryTest, RefusedAllocationLeavesTheNetworkAsItWasOrDone) {
  ExpectMessages();
  std::string dir;
  if (!vyntest::SharedDataAvailable(&dir)) GTEST_SKIP() << "shared data folder missing";
  vyntest::BuiltInKinds kinds;
  ASSERT_EQ(kinds.result, VYN_NO_ERROR);
  const Case& c = GetParam();
  VYN_network base;
  c.build(base);
  ASSERT_FALSE(HasFatalFailure());
  ErrorH.Flush();
  const std::vector<std::string> before = StateOf(base);

  VYN_network reference;
  ASSERT_EQ(reference.Copy(base, false), VYN_NO_ERROR);
  ASSERT_EQ(StateOf(reference), before);
  Answer answer(reference);
  long allocations = 0;
  int expected = 0;
  {
    vyntest::FailingAllocation none(0);
    expected = c.call(reference, answer);
    allocations = none.Count();
  }
  const std::string expectedAnswer = Answered(reference, answer);
  ASSERT_EQ(expected, VYN_NO_ERROR) << ErrorH.GetLastErrorMessage();
  const std::vector<std::string> after = StateOf(reference);
  ErrorH.Flush();

  const long step = vyntest::ScaleSize(1, 7);
  int refused = 0;
  for (long n = 1; n <= allocations && !HasFailure(); n += step) {
    SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(allocations) + " refused");
    VYN_network net;
    ASSERT_EQ(net.Copy(base, false), VYN_NO_ERROR);
    Answer answered(net);
    ErrorH.Flush();
    const vyntest::RefusedRun run = vyntest::RunRefusing(n, [&] { return c.call(net, answered); });
    ASSERT_FALSE(run.thrown);
    if (run.status == expected) {
      const std::vector<std::string> state = StateOf(net);
      EXPECT_TRUE(state == after) << vyntest::LinesDifference(state, after);
      EXPECT_EQ(Answered(net, answered), expectedAnswer);
    } else {
      ++refused;
      EXPECT_EQ(run.status, VYN_OUT_OF_MEMORY) << ErrorH.GetErrorMessage(0) << " | " << ErrorH.GetLastErrorMessage();
      EXPECT_EQ(ErrorH.GetError(0), VYN_OUT_OF_MEMORY) << ErrorH.GetLastErrorMessage();
      EXPECT_EQ(ErrorH.GetLastError(), VYN_OUT_OF_MEMORY) << ErrorH.GetLastErrorMessage();
      if (c.says == kSaysWhy) {
        bool said = false;
        for (int i = 0; ErrorH.GetErrorMessage(i) != nullptr; ++i) {
          said = said || std::string(ErrorH.GetErrorMessage(i)) != ErrorH.GetDefaultErrorString(VYN_OUT_OF_MEMORY);
        }
        EXPECT_TRUE(said) << ErrorH.GetLastErrorMessage();
      } else if (c.says != nullptr) {
        EXPECT_EQ(ErrorH.GetLastErrorMessage(), "Not enough memory to " + std::string(c.says));
      }
      const std::vector<std::string> state = StateOf(net);
      if (c.refused == Refused::kOrPartDone && state != before) {
        ExpectTablesFit(net);
      } else if (c.refused == Refused::kAsBefore || state != after) {
        EXPECT_TRUE(state == before) << vyntest::LinesDifference(state, before);
      }
    }
    ErrorH.Flush();
  }
  if (allocations > 0) {
    EXPECT_GT(refused, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Calls, OutOfMemoryTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });

// A child whose table no memory can be had for again: a change of its
// parents, of its kind or of its numbers used to answer 0 with the table in
// its old shape (the next update then failing), with other weights, or with
// the table emptied. Each now answers -42 with the network as it was, and an
// update afterwards works.
//
//   Switch (observed) ---> Lamp <--- Dial (600 outcomes)
//   Switch -------------> Copy <--- Dial         (Copy: Lamp's shape)
TEST(TableBeyondMemoryTest, ChangesOfItsParentsKindOrNumbersLeaveTheNetworkAsItWas) {
  vyntest::BuiltInKinds kinds;
  ASSERT_EQ(kinds.result, VYN_NO_ERROR);
  enum { kSwitch, kDial, kLamp, kCopy };
  VYN_network base;
  vyntest::Builder b(base);
  ASSERT_EQ(b.Cpt("Switch", 2, {}, {0.5, 0.5}), kSwitch);
  ASSERT_EQ(b.Node(VYN_CPT, "Dial", 600, {}), kDial);
  ASSERT_EQ(b.Node(VYN_CPT, "Lamp", 2, {kSwitch, kDial}), kLamp);
  ASSERT_EQ(b.Node(VYN_CPT, "Copy", 2, {kSwitch, kDial}), kCopy);
  VYN_Dmatrix* lamp = nullptr;
  ASSERT_EQ(Def(base, kLamp).GetDefinition(&lamp), VYN_NO_ERROR);
  for (int i = 0; i < lamp->GetSize(); i += 2) {
    lamp->Subscript(i) = 0.001 * (i % 997);
    lamp->Subscript(i + 1) = 1.0 - lamp->Subscript(i);
  }
  b.Evidence(kSwitch, 1);
  // Below the 19200 bytes of the two tables, above everything else.
  const std::size_t kTableBytes = 16000;

  const struct {
    const char* name;
    int (*call)(VYN_network&);
  } cases[] = {
      {"RemoveArc", [](VYN_network& n) { return n.RemoveArc(kSwitch, kLamp); }},
      {"DeleteNode", [](VYN_network& n) { return n.DeleteNode(kSwitch); }},
      {"ChangeTypeToNoisyMax", [](VYN_network& n) { return n.GetNode(kLamp)->ChangeType(VYN_NOISY_MAX); }},
      {"AssignDefinition", [](VYN_network& n) { return Def(n, kLamp) = Def(n, kCopy); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    VYN_network net;
    ASSERT_EQ(net.Copy(base, false), VYN_NO_ERROR);
    const std::vector<std::string> before = StateOf(net);
    ErrorH.Flush();
    int res = VYN_NO_ERROR;
    {
      vyntest::FailingArrays failing(kTableBytes);
      res = c.call(net);
    }
    EXPECT_EQ(res, VYN_OUT_OF_MEMORY);
    EXPECT_EQ(ErrorH.GetLastError(), VYN_OUT_OF_MEMORY);
    const std::vector<std::string> after = StateOf(net);
    EXPECT_TRUE(after == before) << vyntest::LinesDifference(after, before);
    ErrorH.Flush();
    EXPECT_EQ(net.UpdateBeliefs(), VYN_NO_ERROR) << ErrorH.GetLastErrorMessage();
    ErrorH.Flush();
  }
}

}  // namespace
}  // namespace outofmemory_test
