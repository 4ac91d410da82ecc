// The public calls of the network, its nodes, definitions and values, and
// of the algorithms, each run once for every allocation it makes with that
// allocation refused, and once with every allocation from it on refused (a
// lasting shortage), on networks with hard and soft evidence: no exception
// leaves a call; it answers as it does with all the memory it wants, or
// VYN_OUT_OF_MEMORY (logged, the last message "Not enough memory to ...")
// with the network as it was, or where a call says so, with its change done
// whole. Every public method of the model's headers is listed once
// (publiccalls.h), with its case here or why it needs none.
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
//
//   Rain -> Wet (noisy-MAX) -> Fall, Rain -> Slip (noisy-adder, soft
//   evidence)
//
//   Speed -> Dist (equations, Dist observed at 0.05)
//
//   Weather -> Alarm, Weather -> PAdd (noisy-adder), all in the time plate,
//   Weather the parent of all three one slice back, Alarm observed
//
//   and the network of every kind of node (netbuild.h, BuildEveryKind)
#include "network/network.h"

#include "definitions/defcast.h"
#include "definitions/defcpt.h"
#include "definitions/defdemorgan.h"
#include "definitions/deflist.h"
#include "definitions/defmau.h"
#include "definitions/defnoisyadder.h"
#include "definitions/defnoisymax.h"
#include "definitions/deftable.h"
#include "definitions/deftruthtable.h"
#include "definitions/valbeliefvector.h"
#include "definitions/valexpectedutility.h"
#include "equations/defequation.h"
#include "equations/defequationscc.h"
#include "equations/defhybrid.h"
#include "equations/helement.h"
#include "foundation/dmatrix.h"
#include "foundation/doublearray.h"
#include "foundation/errorstrings.h"
#include "foundation/intarray.h"
#include "network/extradefinition.h"
#include "network/node.h"
#include "network/nodecost.h"
#include "network/nodedef.h"
#include "network/nodeval.h"
#include "network/refusal.h"
#include "network/simplecase.h"
#include "network/simplegraphlayout.h"
#include "network/submodel.h"
#include "allocfail.h"
#include "headerscan.h"
#include "kindoverride.h"
#include "netbuild.h"
#include "netcompare.h"
#include "publiccalls.h"
#include "vyntest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace outofmemory_test {
namespace {

using vyntest::operator<<;

// Everything a refused call must leave as it was: every node's facts but its
// beliefs and their validity (a failed update leaves beliefs not valid), its
// evidence, the arcs, temporal arcs, targets and the temporal extension's
// slices. Without `forced`, the outcomes the tables force are left out:
// under a lasting shortage they may not be derived again until the next
// call that finds memory.
std::vector<std::string> StateOf(VYN_network& net, bool forced = true) {
  std::vector<std::string> out;
  // Nodes are visited in handle order from GetFirstNode to GetNextNode, ending at the first
  // negative handle, so two networks with the same nodes under the same handles give lines in the
  // same order and can be compared line by line.
  for (int h = net.GetFirstNode(); h >= 0; h = net.GetNextNode(h)) {
    for (const std::string& line : vyntest::NodeFacts::Of(net, h)) {
      // The filter works on the text of each fact line, so any line that names " value " or "
      // result " is dropped, not only belief lines; everything else NodeFacts reports about the
      // node enters the state.
      if (line.find(" value ") == std::string::npos && line.find(" result ") == std::string::npos) out.push_back(line);
    }
    // A node without a value object still gets the bare line "evidence", so a value created or
    // removed by a call shows up as a changed line.
    VYN_nodeValue* v = net.GetNode(h)->Value();
    std::string line = "evidence";
    if (v != nullptr) {
      // The VALID bit is always masked out, since a refused update may leave beliefs not valid;
      // without `forced` the PROPAGATED_EVIDENCE bit is masked too. For example, flags
      // VALID|EVIDENCE|PROPAGATED_EVIDENCE print as EVIDENCE|PROPAGATED_EVIDENCE when forced, and
      // as EVIDENCE alone otherwise.
      const int kept = forced ? ~VYN_VALUE_VALID : ~(VYN_VALUE_VALID | VYN_VALUE_PROPAGATED_EVIDENCE);
      // Without `forced`, the evidence index is printed only when the node carries its own
      // EVIDENCE flag; otherwise -2 is written, so an outcome that only the tables force does not
      // enter the line.
      const bool hard = forced || (v->GetValueFlags() & VYN_VALUE_EVIDENCE) != 0;
      // The line holds the masked flags, then the evidence index, then any soft weights and
      // numeric evidence, each only if the getter answers no error.
      line += " " + std::to_string(v->GetValueFlags() & kept) + " " + std::to_string(hard ? v->GetEvidence() : -2);
      std::vector<double> soft;
      // GetSoftEvidence fails on a node without soft evidence, and then no weights are written; a
      // call that adds or drops soft evidence therefore changes this line.
      if (v->GetSoftEvidence(soft) == VYN_NO_ERROR) {
        for (double w : soft) line += " " + std::to_string(w);
      }
      double number = 0;
      // Numeric evidence is appended with a " number " tag so it cannot be mistaken for a soft
      // weight.
      if (v->GetEvidence(number) == VYN_NO_ERROR) line += " number " + std::to_string(number);
    }
    out.push_back(line);
    std::string arcs = "arcs";
    // The first two arc types, as numbered by vyn_arcType, each give "| parents | children" in the
    // order the network keeps them, so a reordering of parents (ChangeOrderOfParents) also changes
    // the line.
    for (int kind = 0; kind < 2; ++kind) {
      const auto type = static_cast<vyn_arcType>(kind);
      const VYN_intArray& parents = net.GetParents(h, type);
      const VYN_intArray& children = net.GetChildren(h, type);
      arcs += " |";
      for (int i = 0; i < parents.NumItems(); ++i) arcs += " " + std::to_string(parents[i]);
      arcs += " |";
      for (int i = 0; i < children.NumItems(); ++i) arcs += " " + std::to_string(children[i]);
    }
    // FindDbn is tested first so that the temporal lines are written only for networks that
    // already have the temporal extension, and only for nodes in the plate.
    if (net.FindDbn() != nullptr && net.GetTemporalType(h) == VYN_TEMPORAL_PLATE) {
      VYN_intArray orders;
      // For each temporal order the line lists the parents of that order and then the numbers of
      // the node's temporal definition for it, so a change to temporal arcs or temporal tables is
      // caught.
      net.GetTemporalOrders(h, orders);
      for (int i = 0; i < orders.NumItems(); ++i) {
        VYN_intArray parents;
        net.GetTemporalParents(h, orders[i], parents);
        arcs += " order " + std::to_string(orders[i]) + ":";
        for (int k = 0; k < parents.NumItems(); ++k) arcs += " " + std::to_string(parents[k]);
        // GetTemporalDefinition may answer null for an order with no numbers; then only the parent
        // list is written for it.
        const VYN_doubleArray* numbers = net.GetNode(h)->Definition()->GetTemporalDefinition(orders[i]);
        if (numbers != nullptr) {
          for (int k = 0; k < numbers->NumItems(); ++k) arcs += " " + std::to_string(numbers->Subscript(k));
        }
      }
    }
    // The temporal type and target flag close the node's arcs line, so SetTemporalType, SetTarget
    // and UnSetTarget show here.
    out.push_back(arcs + " temporal " + std::to_string(net.GetTemporalType(h)) + " target " +
                  std::to_string(net.IsTarget(h)));
  }
  // Each submodel is written as its handle, its id in brackets and its parent handle, so moving,
  // deleting or renaming a submodel changes this one line.
  std::string tree = "submodels";
  VYN_submodelHandler& submodels = net.Submodels();
  for (int s = submodels.GetFirstSubmodel(); s >= 0; s = submodels.GetNextSubmodel(s)) {
    // A null id is printed as empty brackets rather than passed to std::string.
    const char* id = submodels.GetSubmodel(s)->header.GetId();
    tree += " " + std::to_string(s) + " [" + (id != nullptr ? id : "") + "] in " +
            std::to_string(submodels.GetParent(s));
  }
  // The network's own id closes the submodels line; Copy and SetId of the network show here.
  const char* id = net.Header().GetId();
  out.push_back(tree + " network [" + (id != nullptr ? id : "") + "]");
  // (Looking at the nodes' temporal orders makes the temporal extension.)
  out.push_back("nodes " + std::to_string(net.GetNumberOfNodes()) + " targets " +
                std::to_string(net.GetNumberOfTargets()) + " slices " + std::to_string(net.GetNumberOfSlices()) +
                " flags " + std::to_string(net.networkFlags) + " mask " + std::to_string(net.changeMask) +
                " cases " + std::to_string(net.GetNumberOfCases()));
  return out;
}

// Every probability table has a dimension for each parent, of its outcome
// count, and one for its own outcomes.
void ExpectTablesFit(VYN_network& net) {
  // Nodes whose definition has no matrix form (GetDefinition fails or gives null) are skipped;
  // only probability-style tables are checked.
  for (int h = net.GetFirstNode(); h >= 0; h = net.GetNextNode(h)) {
    VYN_Dmatrix* table = nullptr;
    // The Dmatrix overload of GetDefinition is used, so lists, equations and other non-matrix
    // kinds fail here and are passed over.
    if (net.GetNode(h)->Definition()->GetDefinition(&table) != VYN_NO_ERROR || table == nullptr) continue;
    std::vector<int> want;
    const VYN_intArray& parents = net.GetParents(h);
    // The wanted dimensions follow GetParents order and end with the node's own outcomes. For a
    // node with parents of 2 and 3 outcomes and 2 outcomes of its own, want is {2, 3, 2}.
    for (int i = 0; i < parents.NumItems(); ++i) want.push_back(vyntest::Outcomes(net, parents[i]));
    want.push_back(vyntest::Outcomes(net, h));
    // The node's id is streamed with the failure so a mismatch names the node whose table no
    // longer fits.
    EXPECT_EQ(vyntest::Dims(*table), want) << net.GetNode(h)->GetId();
  }
}

// The handles of the nodes the calls name; the builders check them.
enum AsiaNode { kAsia, kTub, kSmoke, kLung, kBronc, kEither, kXray, kDysp };
// The handles follow the order in which BuildDiagram adds the nodes; each Builder call is asserted
// to return its enum value.
enum DiagramNode { kWeather, kForecast, kDecide, kPay };

// The node's definition is dereferenced without a check; every caller passes a handle the builders
// have asserted.
VYN_nodeDefinition& Def(VYN_network& net, int h) { return *net.GetNode(h)->Definition(); }

// Asia with two observed nodes and soft evidence on another.
void BuildAsia(VYN_network& net) {
  std::string dir;
  // ASSERT in a void helper only returns from the helper; the test checks HasFatalFailure after
  // the builder so a failed read stops the case.
  ASSERT_TRUE(vyntest::SharedDataAvailable(&dir));
  ASSERT_EQ(net.ReadFile((dir + "/vyn/asia.vyn").c_str(), VYN_FORMAT_VYN, nullptr), VYN_NO_ERROR);
  // The node order is asserted so that the AsiaNode enum values are the handles the calls use.
  ASSERT_EQ(vyntest::NodeOrder(net),
            (std::vector<std::string>{"asia", "tub", "smoke", "lung", "bronc", "either", "xray", "dysp"}));
  // xray is observed at outcome 0 and dysp at outcome 1; smoke gets soft evidence of 0.8 and 0.2,
  // so the network has both hard and soft evidence.
  ASSERT_EQ(net.GetNode(kXray)->Value()->SetEvidence(0), VYN_NO_ERROR);
  ASSERT_EQ(net.GetNode(kDysp)->Value()->SetEvidence(1), VYN_NO_ERROR);
  ASSERT_EQ(net.GetNode(kSmoke)->Value()->SetSoftEvidence({0.8, 0.2}), VYN_NO_ERROR);
}

// The same with a short annealing search.
void BuildAsiaShortSearch(VYN_network& net) {
  BuildAsia(net);
  // The parameters are read, three fields lowered to 2, and written back, so every other setting
  // of the annealing search keeps its value.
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
  // The type change comes first; the arc from asia then gives the noisy-MAX node the parent after
  // which its weights are normalised.
  ASSERT_EQ(net.GetNode(kEither)->ChangeType(VYN_NOISY_MAX), VYN_NO_ERROR);
  // Any failure here is asserted, so the case starts only from a noisy-MAX either with parents
  // asia, tub and lung.
  ASSERT_EQ(net.AddArc(kAsia, kEither), VYN_NO_ERROR);
}

// The same with a third outcome of bronc, to be removed again.
void BuildAsiaThirdOutcome(VYN_network& net) {
  BuildAsia(net);
  // The added outcome is index 2, which the RemoveOutcome case removes again.
  ASSERT_EQ(Def(net, kBronc).AddOutcome("maybe"), VYN_NO_ERROR);
}

// A decision on a forecast of the weather, with the forecast observed.
void BuildDiagram(VYN_network& net) {
  vyntest::Builder b(net);
  // Weather has 2 outcomes and no parent, so its table is the two priors 0.3 and 0.7.
  ASSERT_EQ(b.Cpt("Weather", 2, {}, {0.3, 0.7}), kWeather);
  // Forecast has 3 outcomes for each of Weather's 2, so its table has 2 × 3 = 6 numbers.
  ASSERT_EQ(b.Cpt("Forecast", 3, {kWeather}, {0.6, 0.3, 0.1, 0.1, 0.3, 0.6}), kForecast);
  // The decision's only informational parent is Forecast, the observed node.
  ASSERT_EQ(b.Decision("Decide", 2, {kForecast}), kDecide);
  // Pay depends on Decide and Weather, 2 outcomes each, so it takes 2 × 2 = 4 utilities.
  ASSERT_EQ(b.Utility("Pay", {kDecide, kWeather}, {-10, 20, 50, -5}), kPay);
  // Forecast is observed at outcome 1 of its 3.
  b.Evidence(kForecast, 1);
}

enum DynamicNode { kCause, kState, kReading };

// A chain of states over three time slices, with a cause outside the plate
// and a reading of each state, observed in two slices.
void BuildDynamic(VYN_network& net) {
  // Each row gives the id, temporal type, parent handles and table of one node; handles come from
  // the order of the rows.
  struct Node {
    const char* id;
    vyn_temporalType type;
    std::vector<int> parents;
    std::vector<double> table;
  };
  // Cause has a prior of 2 numbers; State and Reading each have one parent of 2 outcomes and 2 of
  // their own, so 4 numbers each.
  const Node nodes[] = {{"Cause", VYN_TEMPORAL_NORMAL, {}, {0.4, 0.6}},
                        {"State", VYN_TEMPORAL_PLATE, {kCause}, {0.9, 0.1, 0.3, 0.7}},
                        {"Reading", VYN_TEMPORAL_PLATE, {kState}, {0.8, 0.2, 0.1, 0.9}}};
  for (const Node& n : nodes) {
    // AddNode answers the new handle; asserted non-negative before it is used.
    const int h = net.AddNode(VYN_CPT, n.id);
    ASSERT_GE(h, 0);
    // The temporal type is set before any arc, so the plate nodes are in the plate when they get
    // their parents.
    ASSERT_EQ(net.SetTemporalType(h, n.type), VYN_NO_ERROR);
    // Arcs are added before SetDefinition, so each table is set with its full parent set.
    for (int p : n.parents) ASSERT_EQ(net.AddArc(p, h), VYN_NO_ERROR);
    ASSERT_EQ(Def(net, h).SetDefinition(vyntest::Doubles(n.table)), VYN_NO_ERROR);
  }
  // State becomes its own parent one slice back (order 1), the arc whose table is set next.
  ASSERT_EQ(net.AddTemporalArc(kState, kState, 1), VYN_NO_ERROR);
  // The cast to VYN_cpt throws std::bad_cast if State is not a CPT; it is created as one above.
  auto& state = dynamic_cast<VYN_cpt&>(Def(net, kState));
  // With Cause and State one slice back as parents, 2 outcomes each, and State's own 2 outcomes,
  // the order-1 table holds 2 × 2 × 2 = 8 numbers.
  ASSERT_EQ(state.SetTemporalProbabilities(1, vyntest::Doubles({0.7, 0.3, 0.2, 0.8, 0.5, 0.5, 0.1, 0.9})),
            VYN_NO_ERROR);
  // Three slices are set before temporal evidence, which needs the slices to exist.
  ASSERT_EQ(net.SetNumberOfSlices(3), VYN_NO_ERROR);
  // Reading gets plain evidence and temporal evidence, so it is observed in two slices.
  ASSERT_EQ(net.GetNode(kReading)->Value()->SetEvidence(0), VYN_NO_ERROR);
  ASSERT_EQ(net.GetNode(kReading)->Value()->SetTemporalEvidence(2, 1), VYN_NO_ERROR);
}

enum CanonicalNode { kRain, kWet, kSlip, kFall };

// Canonical nodes beside a CPT: Wet (noisy-MAX) with a child, Slip
// (noisy-adder) with soft evidence.
void BuildCanonical(VYN_network& net) {
  vyntest::Builder b(net);
  // Rain is the only root; the other three nodes take it, or Wet, as their parent.
  ASSERT_EQ(b.Cpt("Rain", 2, {}, {0.3, 0.7}), kRain);
  // Wet is noisy-MAX with 3 outcomes and Rain (2 outcomes) as parent; its parameters are given as
  // 9 numbers.
  ASSERT_EQ(b.Max("Wet", 3, {kRain}, {0.7, 0.2, 0.1, 0, 0, 1, 0.1, 0.1, 0.8}), kWet);
  // Slip is a noisy-adder with default parameters and 3 outcomes, one parent Rain.
  ASSERT_EQ(b.Node(VYN_NOISY_ADDER, "Slip", 3, {kRain}), kSlip);
  // Fall's table has 2 outcomes for each of Wet's 3, so 3 × 2 = 6 numbers.
  ASSERT_EQ(b.Cpt("Fall", 2, {kWet}, {0.1, 0.9, 0.3, 0.7, 0.6, 0.4}), kFall);
  // Slip's soft evidence has one weight per outcome, 3 in all.
  ASSERT_EQ(net.GetNode(kSlip)->Value()->SetSoftEvidence({0.2, 0.3, 0.5}), VYN_NO_ERROR);
}

enum EquationNode { kSpeed, kDist };

// Speed -> Dist, Dist observed.
void BuildEquations(VYN_network& net) {
  vyntest::Builder b(net);
  // Speed has no parent; its equation draws it from a normal distribution.
  ASSERT_EQ(b.Equation("Speed", "Speed=Normal(0.1,1/3)"), kSpeed);
  // SetBounds answers nothing here; its bounds limit Speed to -2.5 to 2.5.
  dynamic_cast<VYN_equation&>(Def(net, kSpeed)).SetBounds(-2.5, 2.5);
  // Dist's equation names Speed, so Dist becomes Speed's child.
  ASSERT_EQ(b.Equation("Dist", "Dist=Speed*0.1+Normal(0,0.1)"), kDist);
  // Dist is observed at 0.05, the numeric evidence the equation update uses.
  b.Observe(kDist, 0.05);
}

enum TemporalNode { kSky, kAlarm, kPAdd };

// Three plate nodes, each with Sky for a parent one slice back; PAdd a
// noisy-adder with its own weights per order.
void BuildTemporal(VYN_network& net) {
  vyntest::Builder b(net);
  // All three nodes start with no parents and 2 outcomes; the arcs follow once they are in the
  // plate.
  ASSERT_EQ(b.Node(VYN_CPT, "Sky", 2, {}), kSky);
  ASSERT_EQ(b.Node(VYN_CPT, "Alarm", 2, {}), kAlarm);
  ASSERT_EQ(b.Node(VYN_NOISY_ADDER, "PAdd", 2, {}), kPAdd);
  // The temporal type is set before the arcs from Sky, so every node is in the plate when it gets
  // its parents.
  for (int h : {kSky, kAlarm, kPAdd}) ASSERT_EQ(net.SetTemporalType(h, VYN_TEMPORAL_PLATE), VYN_NO_ERROR);
  // Alarm and PAdd take Sky as a parent within the slice.
  for (int h : {kAlarm, kPAdd}) ASSERT_EQ(net.AddArc(kSky, h), VYN_NO_ERROR);
  // Sky has no parent within the slice, so 2 numbers; Alarm has Sky (2 outcomes), so 4.
  ASSERT_EQ(Def(net, kSky).SetDefinition(vyntest::Doubles({0.4, 0.6})), VYN_NO_ERROR);
  ASSERT_EQ(Def(net, kAlarm).SetDefinition(vyntest::Doubles({0.9, 0.1, 0.3, 0.7})), VYN_NO_ERROR);
  // Each of the three nodes gets Sky one slice back (order 1), Sky's own arc included.
  for (int h : {kSky, kAlarm, kPAdd}) ASSERT_EQ(net.AddTemporalArc(kSky, h, 1), VYN_NO_ERROR);
  auto& padd = dynamic_cast<VYN_ciDefinition&>(Def(net, kPAdd));
  // GetTemporalCiWeights(1) is asserted non-null before it is copied on the next line.
  ASSERT_NE(padd.GetTemporalCiWeights(1), nullptr);
  // The weights are copied, so the edits below touch the copy and go in through
  // SetTemporalCiWeights.
  VYN_Dmatrix weights(*padd.GetTemporalCiWeights(1));
  // Rows that are not fixed at one outcome take other weights.
  for (int i = 0; i + 1 < weights.GetSize(); i += 2) {
    if (weights.Subscript(i) == 0 || weights.Subscript(i) == 1) continue;
    weights.Subscript(i) = 0.35;
    weights.Subscript(i + 1) = 0.65;
  }
  // The edited copy is set back, so PAdd's order-1 weights differ from those it was given.
  ASSERT_EQ(padd.SetTemporalCiWeights(1, weights), VYN_NO_ERROR);
  // Three slices, then Alarm is observed at outcome 0.
  ASSERT_EQ(net.SetNumberOfSlices(3), VYN_NO_ERROR);
  ASSERT_EQ(net.GetNode(kAlarm)->Value()->SetEvidence(0), VYN_NO_ERROR);
}

// The handles of the network of every kind.
enum EveryKindNode {
  // These must follow the node order of vyntest::BuildEveryKind; BuildEveryKind below checks two
  // of them by id.
  kA, kB, kM, kD, kU, kT, kTt, kAdd, kCastA, kCastC, kDmA, kDmB, kTotal, kTotalX, kSpeedX, kDistX, kR, kS, kHx,
  kHs, kHy
};

void BuildEveryKind(VYN_network& net) {
  vyntest::BuildEveryKind(net);
  // Tt and Hy are looked up by id and compared with their enum values, so a change in the
  // builder's order fails here.
  ASSERT_EQ(net.FindNode("Tt"), kTt);
  ASSERT_EQ(net.FindNode("Hy"), kHy);
}

enum HybridNode { kLevel, kGauge };

// A continuous node and an equation of it, the first observed.
void BuildHybrid(VYN_network& net) {
  vyntest::Builder b(net);
  // Level is drawn from Normal(5, 2) and bounded to 0 to 10; it has no parent.
  ASSERT_EQ(b.Distribution("Level", {}, {"Normal(5, 2)"}, 0, 10), kLevel);
  // Gauge is an equation of Level, bounded to -5 to 20, so it becomes Level's child.
  ASSERT_EQ(b.HEquation("Gauge", {kLevel}, {"Level + 1"}, -5, 20), kGauge);
  // Level is observed at 2.5, inside its bounds.
  b.Observe(kLevel, 2.5);
}

// What a refused call may leave besides the network as it was: its change
// done whole (and said so), or a part of it, each step whole, so that every
// table still fits its node's parents and outcomes. A change a user made in
// place (kStands) stands when the network cannot work out what it reaches:
// the call answers as with memory, says so, and the outcomes the tables
// force are derived again later.
enum class Refused { kAsBefore, kOrDone, kOrPartDone, kStands };

struct Answer;
using Call = std::function<int(VYN_network&, Answer&)>;

struct Case {
  std::string name;
  void (*build)(VYN_network&);
  Call call;
  // A case that names no Refused value expects a refused call to leave the network as it was.
  Refused refused = Refused::kAsBefore;
  // What the refusal's last message says after "Not enough memory to ";
  // kSaysWhy where some message must say more than the code's default text;
  // null where the call's message is not looked at.
  const char* says = nullptr;
  // The node the call is on (Answer::target); null for none.
  const char* node = nullptr;
  // Whether a run that answers as with memory may say that memory ran out:
  // a computation that finds another way after a step ran out keeps the
  // step's message.
  bool fallsBack = false;
};

// An update's algorithms say in their own words what they lacked memory
// for; the update adds what it could not do where they do not.
const char* const kSaysWhy = "(why)";

// The arguments of a call, made from the network before any allocation is
// refused: for the node the case names, lists of its size, copies of its
// numbers and value, and a copy of the network whose same node is a source
// of the node's own kind.
struct Args {
  // -1 stands for no node; every per-node field below is then left empty.
  int target = -1;
  int outcomes = 0;
  VYN_stringArray renames;
  VYN_intArray reverse;
  VYN_idArray editIds = VYN_idArray(false);
  VYN_intArray editMap;
  VYN_idArray threeIds = VYN_idArray(false);
  VYN_doubleArray numbers;
  VYN_Dmatrix table;
  VYN_intArray ints;
  VYN_stringArray texts;
  VYN_Dmatrix value;
  std::vector<double> soft;
  VYN_Dmatrix temporalWeights;
  VYN_doubleArray temporalNumbers;
  // Three intervals with their upper bounds, used by SetDiscIntervals on Speed.
  std::vector<std::pair<std::string, double>> intervals = {{"slow", -0.1}, {"mid", 0.7}, {"fast", 2.5}};
  VYN_doubleArray probs = vyntest::Doubles({0.2, 0.5, 0.3});
  std::vector<std::string> expressions = {"U*3", "U-1"};
  std::string equation = "Dist=Speed*0.2+1";
  // A shared pointer, so copies of Args share one copy of the network, and Source() finds the same
  // network in each.
  std::shared_ptr<VYN_network> other = std::make_shared<VYN_network>();
  // Texts, lists and settings for the calls of single classes.
  std::string text = "a text longer than the room a string has of its own";
  std::string caseName = "another case";
  VYN_stringArray labels = vyntest::Strings({"first_label", "second_label"});
  VYN_intArray zeros = vyntest::Ints({0, 0, 0});
  VYN_intArray flags = vyntest::Ints({1, 0});
  VYN_doubleArray costs = vyntest::Doubles({2.5, 0.5});
  VYN_doubleArray two = vyntest::Doubles({0.25, 0.75});
  VYN_doubleArray one = vyntest::Doubles({0.5});
  VYN_intArray states = vyntest::Ints({1, 0});
  VYN_stringArray stateNames = vyntest::Strings({"State1", "State0"});
  VYN_intArray parentType = vyntest::Ints({VYN_DEMORGAN_INHIBITOR});
  std::set<std::string> sccVars = {"R"};
  std::map<std::string, double> assignments = {{"Speed", 0.5}};
  std::string sccEquation = "S = R/3";
  std::string variable = "Hx";
  double number = 1.5;
  std::vector<std::pair<int, int>> temporalItems = {{0, 1}, {1, 0}};
  // Sixteen zero pairs, room made before the call.
  std::vector<std::pair<int, int>> pairs = std::vector<std::pair<int, int>>(16);
  std::vector<std::vector<float>> drawn;
  VYN_EPISParams epis;
  VYN_LBPParams lbp;
  VYN_AnnealedMAPParams annealed;
  // Mutable so calls that take it as output can write into it through the const Args that Answer
  // holds.
  mutable VYN_Dmatrix fitted;
  VYN_nodeInfo info;
  std::vector<VYN_intArray> strengthOrders;
  VYN_intArray single = vyntest::Ints({1});
  int stateInts[8] = {1, 0, 1, 0, 1, 0, 1, 0};
  // The first cell of the node's table (one 0 per dimension).
  mutable VYN_intArray cell;
  VYN_Dmatrix temporalTable;
  int part = -1;

  Args() = default;
  // Everything a call may need is copied out of the network here, before allocations are counted
  // or refused, so the sweep refuses only what the call itself allocates.
  Args(VYN_network& net, const char* node) {
    epis = net.GetEPISParams();
    lbp = net.GetLBPParams();
    annealed = net.GetAnnealedMAPParams();
    // The submodel named "Part" is looked up once; the submodel calls use its handle.
    part = net.Submodels().FindSubmodel("Part");
    // Without a node only the copy of the network is made.
    if (node == nullptr) {
      EXPECT_EQ(other->Copy(net, false), VYN_NO_ERROR);
      return;
    }
    target = net.FindNode(node);
    // The id must exist in the built network; if not, the failure names it and the per-node fields
    // stay empty.
    EXPECT_GE(target, 0) << node;
    if (target < 0) return;
    VYN_nodeDefinition& def = Def(net, target);
    // A negative outcome count is taken as 0, so the loops below run no times.
    outcomes = std::max(0, def.GetNumberOfOutcomes());
    // For 3 outcomes the renames are R0, R1, R2 and the reversed order is {2, 1, 0}.
    for (int i = 0; i < outcomes; ++i) {
      renames.Add(("R" + std::to_string(i)).c_str());
      reverse.Add(outcomes - 1 - i);
    }
    // With outcomes a, b the edit list is {b, a, added} and its map {1, 0, -1}: each old outcome
    // keeps its old index, the new one maps to -1.
    if (outcomes >= 2) {
      for (int i = outcomes - 1; i >= 0; --i) {
        editIds.Add(def.GetOutcomesNames()->Subscript(i));
        editMap.Add(i);
      }
      editIds.Add("added");
      editMap.Add(-1);
    }
    for (const char* id : {"low", "mid", "high"}) threeIds.Add(id);
    VYN_doubleArray* d = nullptr;
    // Each GetDefinition overload answers only for the representation the kind has, so at most
    // some of numbers, table, ints and texts are filled.
    if (def.GetDefinition(&d) == VYN_NO_ERROR && d != nullptr) numbers = *d;
    VYN_Dmatrix* m = nullptr;
    if (def.GetDefinition(&m) == VYN_NO_ERROR && m != nullptr) table = *m;
    // The cell has one 0 per dimension of the table; for a kind with no table it stays empty.
    for (int k = 0; k < table.GetNumberOfDimensions(); ++k) cell.Add(0);
    // Only a CPT with an order-1 temporal table gives a temporal table to set back.
    if (auto* cpt = dynamic_cast<VYN_cpt*>(&def); cpt != nullptr && cpt->GetTemporalProbabilities(1) != nullptr) {
      temporalTable = *cpt->GetTemporalProbabilities(1);
    }
    VYN_intArray* in = nullptr;
    if (def.GetDefinition(&in) == VYN_NO_ERROR && in != nullptr) ints = *in;
    VYN_stringArray* t = nullptr;
    if (def.GetDefinition(&t) == VYN_NO_ERROR && t != nullptr) texts = *t;
    VYN_nodeValue* v = net.GetNode(target)->Value();
    VYN_Dmatrix* vm = nullptr;
    // The value matrix is copied only when the node has a value and GetValue answers no error.
    if (v != nullptr && v->GetValue(&vm) == VYN_NO_ERROR && vm != nullptr) value = *vm;
    // One soft weight per outcome: 1, 2, 3 for three outcomes.
    for (int i = 0; i < outcomes; ++i) soft.push_back(1.0 + i);
    auto* canonical = dynamic_cast<VYN_ciDefinition*>(&def);
    // The order-1 canonical weights are copied only where the kind has them.
    if (canonical != nullptr && canonical->GetTemporalCiWeights(1) != nullptr) {
      temporalWeights = *canonical->GetTemporalCiWeights(1);
    }
    if (def.GetTemporalDefinition(1) != nullptr) temporalNumbers = *def.GetTemporalDefinition(1);
    if (auto* max = dynamic_cast<VYN_noisyMAX*>(&def)) {
      // One strength list per parent, copied in parent order.
      for (int p = 0; p < net.NumParents(target); ++p) strengthOrders.push_back(*max->GetParentOutcomeStrengths(p));
    }
    if (net.GetNode(target)->Info() != nullptr) {
      // The node info is assigned from the network's, and the assignment's status is expected to
      // be no error.
      EXPECT_EQ(info = *net.GetNode(target)->Info(), VYN_NO_ERROR);
    }
    // The copy is made last, so it carries every change made above, and the log is flushed so the
    // test starts from an empty log.
    EXPECT_EQ(other->Copy(net, false), VYN_NO_ERROR);
    ErrorH.Flush();
  }
};

// What a call answers besides its status and the beliefs, in room made
// before the call.
struct Answer {
  // A reference, so the Args it was made from must outlive the answer.
  const Args& args;
  int target;
  double p1 = -1;
  double p2 = -1;
  // Eight slots of -1 for the states AnnealedMAP answers; Answered prints them, so a different
  // result shows.
  std::vector<int> states = std::vector<int>(8, -1);
  VYN_network unrolled;
  // 64 slots of -1 for the node map UnrollNetwork fills.
  std::vector<int> map = std::vector<int>(64, -1);
  VYN_valueOfInformation request;
  // New outcome names, made before the call.
  VYN_stringArray names = vyntest::Strings({"present", "absent"});
  // Outcomes as (old 1, old 0, a new one), made before the call.
  VYN_idArray reorderIds = VYN_idArray(false);
  VYN_intArray reorderMap = vyntest::Ints({1, 0, -1});
  // Eight zero weights, room for GetSoftEvidence to fill.
  std::vector<double> weights = std::vector<double>(8, 0.0);
  std::unique_ptr<VYN_nodeDefinition> definitionCopy;
  std::unique_ptr<VYN_nodeValue> valueCopy;
  // 256 spaces give the message string room before the call, so the calls that write into it need
  // not grow it.
  std::string message = std::string(256, ' ');
  // Room for the lists the look-ups fill, and every node to be ordered.
  VYN_intArray list;
  VYN_intArray nodes;
  VYN_idArray ids = VYN_idArray(false);
  std::vector<std::pair<int, int>> pairs;
  // An element for SetHelement: the definition takes it, or the answer
  // deletes it.
  std::unique_ptr<VYN_Helement> element = std::make_unique<VYN_equationElement>("Level + 2");

  // On success the definition owns the element, so the pointer is released; on failure the
  // unique_ptr still deletes it when the answer goes.
  int Install(VYN_defHybrid& def) {
    // The cell of the table given as the element's place is the first one, from Args.
    const int res = def.SetHelement(args.cell, element.get());
    if (res == VYN_NO_ERROR) element.release();
    return res;
  }

  // The value of knowing the weather before the decision, for a diagram.
  Answer(VYN_network& net, const Args& made) : args(made), target(made.target) {
    request.network = &net;
    request.decisionSequence = vyntest::Ints({kDecide});
    request.observedNodes = vyntest::Ints({kWeather});
    request.informedDecision = kDecide;
    request.decisionPoint = kDecide;
    for (const char* id : {"normal", "abnormal", "unclear"}) reorderIds.Add(id);
    // The look-up lists are sized to 64 before the call, so filling them needs no new room.
    list.SetSize(64);
    ids.SetSize(64);
    pairs.reserve(64);
    // Every handle of the network in traversal order, given to the ordering calls to sort.
    for (int h = net.GetFirstNode(); h >= 0; h = net.GetNextNode(h)) nodes.Add(h);
  }
  VYN_nodeDefinition& Definition(VYN_network& net) const { return Def(net, target); }
  VYN_nodeValue& Value(VYN_network& net) const { return *net.GetNode(target)->Value(); }
  // The same node in the copy of the network.
  VYN_nodeDefinition& Source() const { return Def(*args.other, target); }
  VYN_nodeValue& SourceValue() const { return *args.other->GetNode(target)->Value(); }
};

// Arguments made before any allocation is refused.
const VYN_Dmatrix kLungTable = [] {
  // A 2 × 2 table for lung (one parent of 2, 2 outcomes), built at start-up so no allocation of it
  // falls inside a counted call.
  VYN_Dmatrix m;
  const int sizes[] = {2, 2};
  m.Setup(sizes, 2);
  m.GetItems().SetElements(vyntest::Doubles({0.2, 0.8, 0.1, 0.9}));
  return m;
}();
// Swaps two items: {1, 0}.
const VYN_intArray kSwapTwo = vyntest::Ints({1, 0});
// The MAP search is run with asia fixed at outcome 0 and tub and lung as the nodes searched.
const std::vector<std::pair<int, int>> kMapEvidence = {{kAsia, 0}};
const std::vector<int> kMapNodes = {kTub, kLung};
// The new outcome list for bronc: no, mild, yes.
const VYN_idArray kBroncOutcomes = [] {
  VYN_idArray ids;
  ids.Add("no");
  ids.Add("mild");
  ids.Add("yes");
  return ids;
}();
// no comes from old outcome 1, mild is new (-1), yes comes from old outcome 0.
const VYN_intArray kBroncMap = vyntest::Ints({1, -1, 0});

// A call that answers nothing: what it logged.
int Logged(VYN_network&, Answer&) { return ErrorH.GetLastError(); }

int Update(VYN_network& net, Answer&) {
  // Beliefs are invalidated first, so the update does its work even when the copy arrives with
  // valid beliefs.
  net.InvalidateAllBeliefs();
  return net.UpdateBeliefs();
}

// The probability of the evidence answers false with the failure logged.
int ProbEvidence(VYN_network& net, Answer& a, bool chainRule) {
  // The probability goes into p1, where Answered compares it with the run that had all the memory.
  return net.CalcProbEvidence(a.p1, chainRule) ? VYN_NO_ERROR : ErrorH.GetLastError();
}

// Calls on the shared networks, each on its own.
const Case kCalls[] = {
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
       // SimpleGraphLayout answers no status, so the status is the last error it logged.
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
       // xray is observed; its outcomes become old 1, old 0 and a new one, so the observed outcome
       // keeps its name under a new index.
       return Def(n, kXray).ChangeOrderOfOutcomesWithAddAndRemove(a.reorderIds, a.reorderMap);
     },
     Refused::kAsBefore, "edit the outcomes of node [xray]"},
    {"RenameOutcomes", BuildAsia,
     [](VYN_network& n, Answer& a) { return Def(n, kLung).RenameOutcomes(a.names); }, Refused::kAsBefore,
     "rename the outcomes of node [lung]"},
    {"ReorderOutcomes", BuildAsia,
     [](VYN_network& n, Answer&) { return Def(n, kSmoke).ChangeOrderOfOutcomes(kSwapTwo); }},
    {"UpdateBeliefs", BuildAsia, Update, Refused::kAsBefore, kSaysWhy},
    {"ProbEvidenceJoinTree", BuildAsia, [](VYN_network& n, Answer& a) { return ProbEvidence(n, a, false); }, Refused::kAsBefore,
     nullptr, nullptr, true},
    {"ProbEvidenceChainRule", BuildAsia, [](VYN_network& n, Answer& a) { return ProbEvidence(n, a, true); }, Refused::kAsBefore,
     nullptr, nullptr, true},
    {"AnnealedMAP", BuildAsiaShortSearch,
     [](VYN_network& n, Answer& a) { return n.AnnealedMAP(kMapEvidence, kMapNodes, a.states, a.p1, a.p2, 5); },
     Refused::kAsBefore, nullptr, nullptr, true},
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
       // p1 is reset so that a run that fails leaves -1, not the value from a run before it.
       a.p1 = -1;
       int res = n.ValueOfInformation(a.request);
       // The value is kept only when the result table has exactly one cell; any other shape leaves
       // p1 at -1.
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
       // The algorithm is chosen inside the call, so its allocations, if any, are counted and
       // refused with the update's.
       n.SetDefaultIDAlgorithm(VYN_ALG_ID_COOPER);
       return Update(n, a);
     },
     Refused::kAsBefore, kSaysWhy},
    {"Shachter", BuildDiagram,
     [](VYN_network& n, Answer& a) {
       // The same as Cooper with the other influence-diagram algorithm, so both are swept over the
       // same diagram.
       n.SetDefaultIDAlgorithm(VYN_ALG_ID_SHACHTER);
       return Update(n, a);
     },
     Refused::kAsBefore, kSaysWhy},
    {"EquationUpdate", BuildEquations, Update, Refused::kAsBefore, kSaysWhy},
    {"TemporalUpdate", BuildTemporal, Update, Refused::kAsBefore, kSaysWhy},
    {"NoisyMaxCiToCpt", BuildCanonical,
     [](VYN_network& n, Answer&) { return dynamic_cast<VYN_ciDefinition&>(Def(n, kWet)).CiToCpt(); }},
    {"NoisyMaxKeepSynchronized", BuildCanonical,
     [](VYN_network& n, Answer&) { return dynamic_cast<VYN_ciDefinition&>(Def(n, kWet)).SetKeepSynchronized(); }},
    {"NoisyAdderCptToCi", BuildCanonical,
     [](VYN_network& n, Answer&) { return dynamic_cast<VYN_ciDefinition&>(Def(n, kSlip)).CptToCi(); }},
    {"NoisyMaxAddOutcome", BuildCanonical, [](VYN_network& n, Answer&) { return Def(n, kWet).AddOutcome("flooded"); },
     Refused::kAsBefore, "edit the outcomes of node [Wet]"},
    {"NoisyAdderInsertOutcomeOnSoft", BuildCanonical,
     [](VYN_network& n, Answer&) { return Def(n, kSlip).InsertOutcome(0, "trip"); }, Refused::kAsBefore,
     "edit the outcomes of node [Slip]"},
    {"CloneFromAnotherNetwork", BuildCanonical, [](VYN_network& n, Answer& a) { return Def(n, kFall).Clone(a.Source()); },
     Refused::kAsBefore, nullptr, "Wet"},
    {"ControlValue", BuildCanonical,
     [](VYN_network& n, Answer&) { return dynamic_cast<VYN_beliefVector&>(*n.GetNode(kFall)->Value()).ControlValue(1); }},
    {"ControlValueRefused", BuildAsia,
     [](VYN_network& n, Answer&) { return dynamic_cast<VYN_beliefVector&>(*n.GetNode(kLung)->Value()).ControlValue(1); }},
    {"InsertOutcomeOnSoft", BuildAsia, [](VYN_network& n, Answer&) { return Def(n, kSmoke).InsertOutcome(0, "maybe"); },
     Refused::kAsBefore, "edit the outcomes of node [smoke]"},
    {"SetNumberOnDiscrete", BuildAsia, [](VYN_network& n, Answer&) { return n.GetNode(kLung)->Value()->SetEvidence(0.5); }},
    {"ChangeTypeToEquation", BuildAsia,
     [](VYN_network& n, Answer&) { return n.GetNode(kEither)->ChangeType(VYN_EQUATION); }, Refused::kAsBefore,
     "change the type of node [either]"},
    {"EquationSetEquation", BuildEquations,
     [](VYN_network& n, Answer& a) {
       // The equation string is held in Args, made before the refusals; both optional outputs are
       // null.
       return dynamic_cast<VYN_equation&>(Def(n, kDist)).SetEquation(a.args.equation, nullptr, nullptr);
     }},
    {"EquationSetDiscIntervals", BuildEquations,
     [](VYN_network& n, Answer& a) {
       // The intervals are copied from Args, so the vector exists before any allocation is
       // refused.
       return dynamic_cast<VYN_equation&>(Def(n, kSpeed)).SetDiscIntervals(a.args.intervals);
     },
     Refused::kAsBefore, nullptr, "Speed"},
    {"EquationSetDiscProbs", BuildEquations,
     [](VYN_network& n, Answer& a) { return dynamic_cast<VYN_equation&>(Def(n, kSpeed)).SetDiscProbs(a.args.probs); },
     Refused::kAsBefore, nullptr, "Speed"},
    {"MauSetExpressions", BuildEveryKind,
     [](VYN_network& n, Answer& a) {
       // The message string was given room before the call.
       return dynamic_cast<VYN_mau&>(a.Definition(n)).SetExpressions(a.args.expressions, &a.message);
     },
     Refused::kAsBefore, nullptr, "TotalX"},
    {"TemporalChangeTypeToCpt", BuildTemporal, [](VYN_network& n, Answer&) { return n.GetNode(kPAdd)->ChangeType(VYN_CPT); },
     Refused::kAsBefore, "change the type of node [PAdd]"},
    {"TemporalRemoveArc", BuildTemporal, [](VYN_network& n, Answer&) { return n.RemoveArc(kSky, kAlarm); }},
    {"TemporalSetCiWeights", BuildTemporal,
     [](VYN_network& n, Answer& a) {
       // The order-1 weights copied from PAdd are set back unchanged.
       return dynamic_cast<VYN_ciDefinition&>(a.Definition(n)).SetTemporalCiWeights(1, a.args.temporalWeights);
     },
     Refused::kAsBefore, nullptr, "PAdd"},
};

// The calls that single classes of the model answer, each on a network
// that holds what it acts on ("<Class>_<Call>"). Handles of the network of
// every kind are EveryKindNode's; `a` holds the arguments made before.
VYN_node& NodeOf(VYN_network& n, int h) { return *n.GetNode(h); }
// The cost table of node B in the network of every kind, dereferenced without a check.
VYN_nodeCost& CostOf(VYN_network& n) { return *n.GetNode(kB)->ObservCost(); }
// The diagnosis data of node A in the network of every kind.
VYN_extraDefinition& ExtraOf(VYN_network& n) { return *n.GetNode(kA)->ExtraDefinition(); }
// The first case of the network, dereferenced without a check.
VYN_simpleCase& CaseOf(VYN_network& n) { return *n.GetCase(0); }
template <class Kind>
Kind& As(VYN_network& n, int h) {
  // A reference dynamic_cast throws std::bad_cast when the node is of another kind; the sweep then
  // reports a thrown exception.
  return dynamic_cast<Kind&>(*n.GetNode(h)->Definition());
}
template <class Kind>
Kind& ValueAs(VYN_network& n, int h) {
  // The same cast for the node's value object.
  return dynamic_cast<Kind&>(*n.GetNode(h)->Value());
}
// A count or size a call answers: kept in the answer, a failure passed on.
int Counted(int res, Answer& a) {
  // The count goes into p2; a negative answer passes on as the status, any other becomes 0. Three
  // ancestors give p2 = 3 and status 0.
  a.p2 = res;
  return std::min(res, 0);
}

const Case kModelCalls[] = {
    // The network.
    {"Network_DeleteAllNodes", BuildAsia, [](VYN_network& n, Answer&) { return n.DeleteAllNodes(); },
     Refused::kOrDone},
    {"Network_Reserve", BuildAsia, [](VYN_network& n, Answer&) { return n.Reserve(200); }},
    {"Network_Clone", BuildAsia, [](VYN_network& n, Answer& a) { return a.unrolled.Clone(n); }},
    {"Network_Assign", BuildAsia, [](VYN_network& n, Answer& a) { return a.unrolled = n; }},
    {"Network_Flush", BuildEveryKind, [](VYN_network& n, Answer&) { return n.Flush(); }},
    {"Network_AddCase", BuildEveryKind,
     [](VYN_network& n, Answer& a) { return n.AddCase(a.args.caseName) != nullptr ? 0 : ErrorH.GetLastError(); }},
    {"Network_DeleteCase", BuildEveryKind, [](VYN_network& n, Answer&) { return n.DeleteCase(0); }},
    {"Network_DeleteAllCases", BuildEveryKind,
     [](VYN_network& n, Answer& a) {
       // DeleteAllCases answers nothing; the status is read from the log.
       n.DeleteAllCases();
       return Logged(n, a);
     }},
    {"Network_RemoveCostArc", BuildEveryKind,
     [](VYN_network& n, Answer&) { return n.RemoveArc(kA, kB, VYN_ARC_OBSERVATION_COST); }},
    {"Network_RemoveAllArcs", BuildAsia, [](VYN_network& n, Answer&) { return n.RemoveAllArcs(); },
     Refused::kOrPartDone},
    {"Network_AbsorbEvidenceNode", BuildDiagram,
     [](VYN_network& n, Answer&) { return n.AbsorbEvidenceNode(kForecast, kDecide); }},
    {"Network_AbsorbCostArc", BuildEveryKind, [](VYN_network& n, Answer&) { return n.AbsorbObservCostArc(kA, kB); }},
    {"Network_GetAncestors", BuildAsia, [](VYN_network& n, Answer& a) { return n.GetAncestors(kDysp, a.list); }},
    {"Network_GetDescendants", BuildAsia, [](VYN_network& n, Answer& a) { return n.GetDescendants(kAsia, a.list); }},
    {"Network_GetCostDescendants", BuildEveryKind,
     [](VYN_network& n, Answer& a) { return n.GetCostDescendants(kA, a.list); }},
    {"Network_GetNumOfAncestors", BuildAsia, [](VYN_network& n, Answer& a) { return Counted(n.GetNumOfAncestors(kDysp), a); }},
    {"Network_GetNumOfDescendants", BuildAsia,
     [](VYN_network& n, Answer& a) { return Counted(n.GetNumOfDescendants(kAsia), a); }},
    {"Network_MarkAncestors", BuildAsia, [](VYN_network& n, Answer&) { return n.MarkAncestors(kDysp); }},
    {"Network_MarkDescendants", BuildAsia, [](VYN_network& n, Answer&) { return n.MarkDescendants(kAsia); }},
    {"Network_MarkCostDescendants", BuildEveryKind, [](VYN_network& n, Answer&) { return n.MarkCostDescendants(kA); }},
    {"Network_RecursiveMarkRelevant", BuildAsia, [](VYN_network& n, Answer&) { return n.RecursiveMarkRelevant(kDysp); }},
    {"Network_IsAcyclic", BuildAsia, [](VYN_network& n, Answer& a) { return Counted(n.IsAcyclic(), a); }},
    {"Network_BecomesAcyclic", BuildAsia, [](VYN_network& n, Answer& a) { return Counted(n.BecomesAcyclic(kXray, kAsia), a); }},
    {"Network_IsPolyTree", BuildAsia, [](VYN_network& n, Answer& a) { return Counted(n.IsPolyTree(), a); }},
    {"Network_PartialOrdering", BuildAsia,
     [](VYN_network& n, Answer& a) {
       // The ordering's length is kept in p2, so a shorter ordering under a refused allocation
       // shows in the answer.
       a.p2 = n.PartialOrdering().NumItems();
       return Logged(n, a);
     }},
    {"Network_OrderPartially", BuildAsia, [](VYN_network& n, Answer& a) { return n.OrderPartially(a.nodes); }},
    {"Network_TemporalOrder", BuildDynamic, [](VYN_network& n, Answer& a) { return n.TemporalOrder(a.list); }},
    {"Network_OrderTemporally", BuildDynamic, [](VYN_network& n, Answer& a) { return n.OrderTemporally(a.nodes); }},
    {"Network_CostPartialOrdering", BuildEveryKind, [](VYN_network& n, Answer& a) { return n.CostPartialOrdering(a.list); }},
    {"Network_OrderPartiallyByCost", BuildEveryKind,
     [](VYN_network& n, Answer& a) { return n.OrderPartiallyByCost(a.nodes); }},
    {"Network_GetDepthOfNet", BuildAsia, [](VYN_network& n, Answer& a) { return Counted(n.GetDepthOfNet(), a); }},
    {"Network_SetTarget", BuildAsia, [](VYN_network& n, Answer&) { return n.SetTarget(kLung); }},
    {"Network_UnSetTarget", BuildEveryKind, [](VYN_network& n, Answer&) { return n.UnSetTarget(kB); }},
    {"Network_ClearAllTargets", BuildEveryKind, [](VYN_network& n, Answer&) { return n.ClearAllTargets(); }},
    {"Network_ClearAllEvidence", BuildAsia, [](VYN_network& n, Answer&) { return n.ClearAllEvidence(); },
     Refused::kOrDone},
    {"Network_ClearAllPropagatedEvidence", BuildAsia,
     [](VYN_network& n, Answer&) { return n.ClearAllPropagatedEvidence(); }},
    {"Network_ClearAllDecision", BuildDiagram, [](VYN_network& n, Answer&) { return n.ClearAllDecision(); }},
    {"Network_InvalidateDecisions", BuildDiagram, [](VYN_network& n, Answer&) { return n.InvalidateDecisions(); }},
    {"Network_CallBNAlgorithm", BuildAsia, [](VYN_network& n, Answer&) { return n.CallBNAlgorithm(); },
     Refused::kAsBefore, kSaysWhy},
    {"Network_CallIDAlgorithm", BuildDiagram, [](VYN_network& n, Answer&) { return n.CallIDAlgorithm(); },
     Refused::kAsBefore, kSaysWhy},
    {"Network_CallEqAlgorithm", BuildEquations, [](VYN_network& n, Answer&) { return n.CallEqAlgorithm(); },
     Refused::kAsBefore, kSaysWhy},
    {"Network_CallHBNAlgorithm", BuildHybrid, [](VYN_network& n, Answer&) { return n.CallHBNAlgorithm(); },
     Refused::kAsBefore, kSaysWhy},
    {"Network_ProbEvidenceChainRule", BuildAsia,
     [](VYN_network& n, Answer& a) { return n.CalcProbEvidence_ChainRule(a.p1) ? 0 : ErrorH.GetLastError(); }},
    {"Network_ProbEvidenceJoinTree", BuildAsia,
     [](VYN_network& n, Answer& a) { return n.CalcProbEvidence_JoinTree(a.p1) ? 0 : ErrorH.GetLastError(); }},
    {"Network_InitializeNodeValues", BuildDiagram, [](VYN_network& n, Answer&) { return n.InitializeNodeValues(); }},
    {"Network_SetEPISParams", BuildAsia, [](VYN_network& n, Answer& a) { return n.SetEPISParams(a.args.epis); }},
    {"Network_SetLBPParams", BuildAsia, [](VYN_network& n, Answer& a) { return n.SetLBPParams(a.args.lbp); }},
    {"Network_SetAnnealedMAPParams", BuildAsia,
     [](VYN_network& n, Answer& a) { return n.SetAnnealedMAPParams(a.args.annealed); }},
    {"Network_SetNetworkFlags", BuildAsia, [](VYN_network& n, Answer&) { return n.SetNetworkFlags(VYN_NET_RELEVANCE); }},
    {"Network_SetDiscretizationSamples", BuildAsia,
     [](VYN_network& n, Answer&) { return n.SetNumberOfDiscretizationSamples(500); }},
    {"Network_EnableAutoDiscretize", BuildEquations,
     [](VYN_network& n, Answer& a) {
       // EnableAutoDiscretize answers nothing; the status is read from the log.
       n.EnableAutoDiscretize(true);
       return Logged(n, a);
     }},
    {"Network_GetAllNodeIds", BuildAsia, [](VYN_network& n, Answer& a) { return n.GetAllNodeIds(a.ids); }},
    {"Network_GetAllNodes", BuildAsia, [](VYN_network& n, Answer& a) { return n.GetAllNodes(a.list); }},
    {"Network_GetTemporalParents", BuildDynamic,
     [](VYN_network& n, Answer& a) { return n.GetTemporalParents(kState, 1, a.list); }},
    {"Network_GetTemporalOrders", BuildDynamic, [](VYN_network& n, Answer& a) { return n.GetTemporalOrders(kState, a.list); }},
    {"Network_GetTemporalChildren", BuildDynamic,
     [](VYN_network& n, Answer& a) { return n.GetTemporalChildren(kState, a.pairs); }},
    {"Network_GetUnrolledParents", BuildDynamic,
     [](VYN_network& n, Answer& a) { return n.GetUnrolledParents(kState, a.pairs); }},
    {"Network_GetUnrolledParentsUpTo", BuildDynamic,
     [](VYN_network& n, Answer& a) { return n.GetUnrolledParents(kState, 1, a.pairs); }},
    {"Network_GetMaxTemporalOrder", BuildAsia, [](VYN_network& n, Answer& a) { return Counted(n.GetMaxTemporalOrder(kLung), a); }},
    {"Network_TemporalArcExists", BuildAsia,
     [](VYN_network& n, Answer& a) {
       // The arc's existence, as a number, goes into p2.
       a.p2 = n.TemporalArcExists(kLung, kLung, 1);
       return Logged(n, a);
     }},
    {"Network_CheckSoftEvidencePossible", BuildAsia,
     [](VYN_network& n, Answer& a) { return n.CheckSoftEvidencePossible(kLung, a.args.soft); }, Refused::kAsBefore,
     nullptr, "lung"},
    {"Network_SelectAllNodes", BuildAsia, [](VYN_network& n, Answer&) { return n.SelectAllNodes(); }},
    {"Network_GetSelectedNodes", BuildAsia, [](VYN_network& n, Answer& a) { return n.GetSelectedNodes(a.list); }},
    // A node.
    {"Node_Assign", BuildEveryKind, [](VYN_network& n, Answer& a) { return NodeOf(n, kB) = NodeOf(*a.args.other, kB); }},
    {"Node_CreateDefinition", BuildEveryKind, [](VYN_network& n, Answer&) { return NodeOf(n, kTt).CreateDefinition(VYN_TRUTHTABLE); }},
    {"Node_CreateValue", BuildEveryKind, [](VYN_network& n, Answer&) { return NodeOf(n, kTt).CreateValue(VYN_TRUTHTABLE); }},
    {"Node_CreateDefinitionFrom", BuildEveryKind,
     [](VYN_network& n, Answer& a) { return NodeOf(n, kB).CreateDefinition(*NodeOf(*a.args.other, kB).Definition()); }},
    {"Node_CreateValueFrom", BuildEveryKind,
     [](VYN_network& n, Answer& a) { return NodeOf(n, kB).CreateValue(*NodeOf(*a.args.other, kB).Value()); }},
    {"Node_CreateExtraDefinition", BuildEveryKind, [](VYN_network& n, Answer&) { return NodeOf(n, kTotal).CreateExtraDefinition(); }},
    {"Node_ChangeTypeByName", BuildEveryKind, [](VYN_network& n, Answer&) { return NodeOf(n, kTt).ChangeType("CPT"); },
     Refused::kStands},
    {"Node_SetSubmodel", BuildEveryKind, [](VYN_network& n, Answer&) { return NodeOf(n, kM).SetSubmodel(VYN_MAIN_SUBMODEL); }},
    {"Node_SetSubmodelByName", BuildEveryKind, [](VYN_network& n, Answer&) { return NodeOf(n, kA).SetSubmodel("Part"); }},
    {"Node_InheritAspect", BuildEveryKind, [](VYN_network& n, Answer&) { return NodeOf(n, kA).InheritAspect(); }},
    {"Node_CheckNetworkStructure", BuildEveryKind, [](VYN_network& n, Answer&) { return NodeOf(n, kA).CheckNetworkStructure(1); }},
    {"Node_FastCopy", BuildEveryKind, [](VYN_network& n, Answer& a) { return NodeOf(n, kB).FastCopy(NodeOf(*a.args.other, kB)); }},
    {"NodeInfo_Assign", BuildEveryKind, [](VYN_network& n, Answer& a) { return *NodeOf(n, kA).Info() = a.args.info; },
     Refused::kAsBefore, nullptr, "B"},
    // A cost table.
    {"Cost_SetCosts", BuildEveryKind, [](VYN_network& n, Answer& a) { return CostOf(n).SetCosts(a.args.costs); }},
    {"Cost_SetCost", BuildEveryKind, [](VYN_network& n, Answer& a) { return CostOf(n).SetCost(a.args.single, 4.0); }},
    {"Cost_Normalize", BuildEveryKind, [](VYN_network& n, Answer&) { return CostOf(n).NormalizeExpectedCosts(0, 10, 0, 1); }},
    {"Cost_Assign", BuildEveryKind, [](VYN_network& n, Answer& a) { return CostOf(n) = CostOf(*a.args.other); }},
    {"Cost_Clone", BuildEveryKind, [](VYN_network& n, Answer& a) { return CostOf(n).Clone(CostOf(*a.args.other)); }},
    {"Cost_ReCreate", BuildEveryKind, [](VYN_network& n, Answer&) { return CostOf(n).ReCreateFromNetworkStructure(); }},
    {"Cost_CheckParentsStructure", BuildEveryKind, [](VYN_network& n, Answer&) { return CostOf(n).CheckParentsStructure(); }},
    // The diagnosis data of a node and its SFO record.
    {"Extra_Clone", BuildEveryKind, [](VYN_network& n, Answer& a) { return ExtraOf(n).Clone(ExtraOf(*a.args.other)); }},
    {"Extra_Assign", BuildEveryKind, [](VYN_network& n, Answer& a) { return ExtraOf(n) = ExtraOf(*a.args.other); }},
    {"Extra_FastCopy", BuildEveryKind, [](VYN_network& n, Answer& a) { return ExtraOf(n).FastCopy(ExtraOf(*a.args.other)); }},
    {"Extra_SetFaultState", BuildEveryKind, [](VYN_network& n, Answer&) { return ExtraOf(n).SetFaultState(1, 1); }},
    {"Extra_SetFaultStates", BuildEveryKind, [](VYN_network& n, Answer& a) { return ExtraOf(n).SetFaultStates(a.args.flags); }},
    {"Extra_SetDefaultOutcome", BuildEveryKind, [](VYN_network& n, Answer&) { return ExtraOf(n).SetDefaultOutcome(0); }},
    {"Extra_SetStateDescription", BuildEveryKind,
     [](VYN_network& n, Answer& a) { return ExtraOf(n).SetStateDescription(0, a.args.text.c_str()); }},
    {"Extra_SetStateRepairInfo", BuildEveryKind,
     [](VYN_network& n, Answer& a) { return ExtraOf(n).SetStateRepairInfo(1, a.args.text.c_str()); }},
    {"Extra_SetFaultName", BuildEveryKind, [](VYN_network& n, Answer& a) { return ExtraOf(n).SetFaultName(1, a.args.text.c_str()); }},
    {"Extra_GetDocumentation", BuildEveryKind,
     [](VYN_network& n, Answer& a) {
       // Whether documentation exists for outcome 0 goes into p2; the call answers no status.
       a.p2 = ExtraOf(n).GetDocumentation(0) != nullptr;
       return Logged(n, a);
     }},
    {"Extra_SetLabel", BuildEveryKind, [](VYN_network& n, Answer&) { return ExtraOf(n).SetLabel(1, "second_fault"); }},
    {"Extra_SetLabels", BuildEveryKind, [](VYN_network& n, Answer& a) { return ExtraOf(n).SetLabels(a.args.labels); }},
    {"Extra_CreateAndInsertValidLabel", BuildEveryKind,
     [](VYN_network& n, Answer&) { return ExtraOf(n).CreateAndInsertValidLabel("A_fault", 1); }},
    {"Extra_GenerateUniqueLabel", BuildEveryKind,
     [](VYN_network& n, Answer& a) { return ExtraOf(n).GenerateUniqueLabel("A_fault", a.message); }},
    {"Extra_SfoDef", BuildEveryKind,
     [](VYN_network& n, Answer& a) {
       // Whether B's diagnosis data has an SFO record goes into p2.
       a.p2 = NodeOf(n, kB).ExtraDefinition()->SfoDef() != nullptr;
       return Logged(n, a);
     }},
    {"Extra_SetQuestion", BuildEveryKind,
     [](VYN_network& n, Answer& a) { return ExtraOf(n).SetQuestion(a.args.text.c_str()); }},
    {"Extra_ReCreate", BuildEveryKind, [](VYN_network& n, Answer&) { return ExtraOf(n).ReCreateFromNetworkStructure(); }},
    {"Extra_FitToOutcomes", BuildEveryKind, [](VYN_network& n, Answer&) { return ExtraOf(n).FitToOutcomes(); }},
    {"Sfo_SetSFOStates", BuildEveryKind, [](VYN_network& n, Answer& a) { return ExtraOf(n).SfoDef()->SetSFOStates(a.args.flags); }},
    {"Sfo_Clone", BuildEveryKind,
     [](VYN_network& n, Answer& a) { return ExtraOf(n).SfoDef()->Clone(*ExtraOf(*a.args.other).SfoDef()); }},
    {"Sfo_FitTo", BuildEveryKind, [](VYN_network& n, Answer&) { return ExtraOf(n).SfoDef()->FitTo(3); }},
    // The submodels.
    {"Submodels_Delete", BuildEveryKind, [](VYN_network& n, Answer& a) { return n.Submodels().DeleteSubmodel(a.args.part); }},
    {"Submodels_Move", BuildEveryKind,
     [](VYN_network& n, Answer& a) { return n.Submodels().MoveSubmodel(a.args.part, VYN_MAIN_SUBMODEL); }},
    {"Submodels_Assign", BuildEveryKind, [](VYN_network& n, Answer& a) { return a.unrolled.Submodels() = n.Submodels(); }},
    {"Submodels_ReCreate", BuildEveryKind, [](VYN_network& n, Answer&) { return n.Submodels().ReCreate(&n); }},
    {"Submodels_ReCreateFlushed", BuildEveryKind,
     [](VYN_network& n, Answer& a) { return a.unrolled.Submodels().ReCreateFlushed(&a.unrolled, n.Submodels()); }},
    {"Submodels_Flush", BuildEveryKind, [](VYN_network& n, Answer&) { return n.Submodels().Flush(); }},
    {"Submodel_Assign", BuildEveryKind,
     [](VYN_network& n, Answer& a) {
       // The Part submodel takes the main submodel of the copied network.
       return *n.Submodels().GetSubmodel(a.args.part) = *a.args.other->Submodels().GetSubmodel(VYN_MAIN_SUBMODEL);
     }},
    {"Submodel_CopyAppearance", BuildEveryKind,
     [](VYN_network& n, Answer& a) {
       // Only the appearance of the copy's main submodel is copied into Part.
       return n.Submodels().GetSubmodel(a.args.part)->CopyAppearance(*a.args.other->Submodels().GetSubmodel(VYN_MAIN_SUBMODEL));
     }},
    // A case.
    {"Case_SetName", BuildEveryKind, [](VYN_network& n, Answer& a) { return CaseOf(n).SetName(a.args.caseName); }},
    {"Case_SetDescription", BuildEveryKind,
     [](VYN_network& n, Answer& a) { return CaseOf(n).SetDescription(a.args.text); }},
    {"Case_SetCategory", BuildEveryKind,
     [](VYN_network& n, Answer& a) { return CaseOf(n).SetCategory(a.args.text); }},
    {"Case_AddTarget", BuildEveryKind, [](VYN_network& n, Answer&) { return CaseOf(n).AddTarget(kB); }},
    {"Case_AddEvidence", BuildEveryKind, [](VYN_network& n, Answer&) { return CaseOf(n).AddEvidence(kB, 1); }},
    {"Case_AddNumber", BuildEveryKind, [](VYN_network& n, Answer&) { return CaseOf(n).AddEvidence(kSpeedX, 0.5); }},
    {"Case_AddTemporalEvidence", BuildEveryKind,
     [](VYN_network& n, Answer& a) { return CaseOf(n).AddEvidence(kT, a.args.temporalItems); }},
    {"Case_AppendTemporalEvidence", BuildEveryKind, [](VYN_network& n, Answer&) { return CaseOf(n).AppendTemporalEvidence(kT, 1, 2); }},
    {"Case_SetEvidence", BuildEveryKind, [](VYN_network& n, Answer&) { return CaseOf(n).SetEvidence(0, 1); }},
    {"Case_RemoveEvidence", BuildEveryKind, [](VYN_network& n, Answer&) { return CaseOf(n).RemoveEvidence(0); }},
    {"Case_NetworkToCase", BuildEveryKind,
     [](VYN_network& n, Answer&) { return CaseOf(n).NetworkToCase(); }},
    {"Case_CaseToNetwork", BuildEveryKind,
     [](VYN_network& n, Answer&) { return CaseOf(n).CaseToNetwork(); }},
    // Calls of single kinds of definition.
    {"Cpt_AssignCpt", BuildEveryKind,
     [](VYN_network& n, Answer& a) { return As<VYN_cpt>(n, kB) = As<VYN_cpt>(*a.args.other, kB); }},
    {"Cpt_SetProbabilities", BuildEveryKind,
     [](VYN_network& n, Answer& a) { return As<VYN_cpt>(n, kB).SetProbabilities(a.args.numbers); }, Refused::kStands,
     nullptr, "B"},
    {"Cpt_SetProbability", BuildEveryKind,
     [](VYN_network& n, Answer& a) { return As<VYN_cpt>(n, kB).SetProbability(a.args.cell, 0.5); }, Refused::kAsBefore,
     nullptr, "B"},
    {"Cpt_SetTemporalProbabilities", BuildDynamic,
     [](VYN_network& n, Answer& a) { return As<VYN_cpt>(n, kState).SetTemporalProbabilities(1, a.args.temporalNumbers); },
     Refused::kAsBefore, nullptr, "State"},
    {"Cpt_SetTemporalTable", BuildDynamic,
     [](VYN_network& n, Answer& a) { return As<VYN_cpt>(n, kState).SetTemporalProbabilities(1, a.args.temporalTable); },
     Refused::kAsBefore, nullptr, "State"},
    {"TruthTable_SetResultingState", BuildEveryKind,
     [](VYN_network& n, Answer& a) { return As<VYN_truthTable>(n, kTt).SetResultingState(a.args.cell); },
     Refused::kStands, nullptr, "Tt"},
    {"TruthTable_SetProbability", BuildEveryKind,
     [](VYN_network& n, Answer& a) { return As<VYN_truthTable>(n, kTt).SetProbability(a.args.cell, 1.0); },
     Refused::kStands, nullptr, "Tt"},
    {"TruthTable_SetResultingStatesArray", BuildEveryKind,
     [](VYN_network& n, Answer& a) { return As<VYN_truthTable>(n, kTt).SetResultingStates(a.args.stateInts); },
     Refused::kStands},
    {"TruthTable_SetResultingStates", BuildEveryKind,
     [](VYN_network& n, Answer& a) { return As<VYN_truthTable>(n, kTt).SetResultingStates(a.args.states); },
     Refused::kStands},
    {"TruthTable_SetResultingStateNames", BuildEveryKind,
     [](VYN_network& n, Answer& a) { return As<VYN_truthTable>(n, kTt).SetResultingStates(a.args.stateNames); },
     Refused::kStands},
    {"TruthTable_MakeConsistent", BuildEveryKind, [](VYN_network& n, Answer&) { return As<VYN_truthTable>(n, kTt).MakeConsistent(); },
     Refused::kStands},
    {"TruthTable_SetTemporalResultingStates", BuildEveryKind,
     [](VYN_network& n, Answer& a) { return As<VYN_truthTable>(n, kTt).SetTemporalResultingStates(1, a.args.states); }},
    {"TruthTable_SetTemporalResultingStatesArray", BuildEveryKind,
     [](VYN_network& n, Answer& a) { return As<VYN_truthTable>(n, kTt).SetTemporalResultingStates(1, a.args.stateInts); }},
    {"NoisyMax_GetCpt", BuildEveryKind,
     [](VYN_network& n, Answer& a) {
       // The size of the CPT the noisy-MAX gives goes into p2.
       a.p2 = As<VYN_noisyMAX>(n, kM).GetCpt()->GetSize();
       return Logged(n, a);
     }},
    {"NoisyMax_SetDontKeepSynchronized", BuildEveryKind,
     [](VYN_network& n, Answer& a) {
       // SetDontKeepSynchronized answers nothing; the status is read from the log.
       As<VYN_noisyMAX>(n, kM).SetDontKeepSynchronized();
       return Logged(n, a);
     }},
    {"NoisyMax_MarkCptOutOfDate", BuildEveryKind, [](VYN_network& n, Answer&) { return As<VYN_noisyMAX>(n, kM).MarkCptOutOfDate(); }},
    {"NoisyMax_CptToCi", BuildEveryKind, [](VYN_network& n, Answer&) { return As<VYN_noisyMAX>(n, kM).CptToCi(); }},
    {"NoisyMax_SetParentOutcomeStrengths", BuildEveryKind,
     [](VYN_network& n, Answer& a) { return As<VYN_noisyMAX>(n, kM).SetParentOutcomeStrengths(0, a.args.states); }},
    {"NoisyMax_ChangeOrderOfStrengths", BuildEveryKind,
     [](VYN_network& n, Answer& a) { return As<VYN_noisyMAX>(n, kM).ChangeOrderOfStrengths(0, a.args.states); }},
    {"NoisyMax_SetInitialParameters", BuildEveryKind,
     [](VYN_network& n, Answer&) { return As<VYN_noisyMAX>(n, kM).SetInitialParameters(0); }},
    {"NoisyMax_SetHenrionProbabilities", BuildEveryKind,
     [](VYN_network& n, Answer& a) { return As<VYN_noisyMAX>(n, kM).SetHenrionProbabilities(a.args.table); },
     Refused::kAsBefore, nullptr, "M"},
    {"NoisyMax_SetLegacyNoisyOrProbabilities", BuildEveryKind,
     [](VYN_network& n, Answer& a) { return As<VYN_noisyMAX>(n, kM).SetLegacyNoisyOrProbabilities(a.args.one); }},
    {"NoisyMax_SetTemporalParentOutcomeStrengths", BuildEveryKind,
     [](VYN_network& n, Answer& a) {
       // The strengths read per parent in Args are set as the order-1 strengths.
       return As<VYN_noisyMAX>(n, kM).SetTemporalParentOutcomeStrengths(1, a.args.strengthOrders);
     },
     Refused::kAsBefore, nullptr, "M"},
    {"NoisyMax_SquareCptToCi", BuildEveryKind,
     [](VYN_network& n, Answer& a) {
       // The node's own table is fitted; `fitted` receives the result through the mutable field.
       return As<VYN_noisyMAX>(n, kM).SquareCptToCi(a.args.table, a.args.fitted, 0.01, 1e-6);
     },
     Refused::kAsBefore, nullptr, "M"},
    {"NoisyMax_KLCptToCi", BuildEveryKind,
     [](VYN_network& n, Answer& a) { return As<VYN_noisyMAX>(n, kM).KLCptToCi(a.args.table, a.args.fitted, 0.01, 1e-6); },
     Refused::kAsBefore, nullptr, "M"},
    {"NoisyAdder_CiToCpt", BuildEveryKind, [](VYN_network& n, Answer&) { return As<VYN_noisyAdder>(n, kAdd).CiToCpt(); }},
    {"NoisyAdder_GetCpt", BuildEveryKind,
     [](VYN_network& n, Answer& a) {
       // The size of the noisy-adder's CPT goes into p2.
       a.p2 = As<VYN_noisyAdder>(n, kAdd).GetCpt()->GetSize();
       return Logged(n, a);
     }},
    {"NoisyAdder_SetFunction", BuildEveryKind,
     [](VYN_network& n, Answer&) { return As<VYN_noisyAdder>(n, kAdd).SetFunction(VYN_noisyAdder::VYN_NOISY_ADDER_AVERAGE); },
     Refused::kStands},
    {"NoisyAdder_SetDistinguishedState", BuildEveryKind,
     [](VYN_network& n, Answer&) { return As<VYN_noisyAdder>(n, kAdd).SetDistinguishedState(0); }},
    {"NoisyAdder_SetParentDistinguishedState", BuildEveryKind,
     [](VYN_network& n, Answer&) { return As<VYN_noisyAdder>(n, kAdd).SetParentDistinguishedState(0, 0); },
     Refused::kStands},
    {"NoisyAdder_SetParentWeight", BuildEveryKind,
     [](VYN_network& n, Answer&) { return As<VYN_noisyAdder>(n, kAdd).SetParentWeight(0, 1.5); },
     Refused::kStands},
    {"NoisyAdder_SetParentWeights", BuildEveryKind,
     [](VYN_network& n, Answer& a) { return As<VYN_noisyAdder>(n, kAdd).SetParentWeights(a.args.two); },
     Refused::kStands},
    {"NoisyAdder_SetInitialParameters", BuildEveryKind,
     [](VYN_network& n, Answer&) { return As<VYN_noisyAdder>(n, kAdd).SetInitialParameters(0); },
     Refused::kStands},
    {"NoisyAdder_SetTemporalFunction", BuildTemporal,
     [](VYN_network& n, Answer&) {
       // The order-1 function of PAdd is changed from what BuildTemporal left.
       return As<VYN_noisyAdder>(n, kPAdd).SetTemporalFunction(1, VYN_noisyAdder::VYN_NOISY_ADDER_SINGLEFAULT);
     },
     Refused::kStands},
    {"NoisyAdder_SetTemporalDistinguishedState", BuildTemporal,
     [](VYN_network& n, Answer&) { return As<VYN_noisyAdder>(n, kPAdd).SetTemporalDistinguishedState(1, 1); }},
    {"NoisyAdder_SetTemporalParentInfo", BuildTemporal,
     [](VYN_network& n, Answer& a) {
       // Weights and distinguished states for order 1 come from Args.
       return As<VYN_noisyAdder>(n, kPAdd).SetTemporalParentInfo(1, a.args.two, a.args.zeros);
     }},
    {"Cast_SetPositiveWeights", BuildEveryKind, [](VYN_network& n, Answer& a) { return As<VYN_cast>(n, kCastC).SetPositiveWeights(a.args.one); },
     Refused::kStands},
    {"Cast_SetNegativeWeights", BuildEveryKind, [](VYN_network& n, Answer& a) { return As<VYN_cast>(n, kCastC).SetNegativeWeights(a.args.one); },
     Refused::kStands},
    {"Cast_SetWeight", BuildEveryKind, [](VYN_network& n, Answer&) { return As<VYN_cast>(n, kCastC).SetWeight(0, true, 0.3); },
     Refused::kStands},
    {"Cast_SetBaseline", BuildEveryKind, [](VYN_network& n, Answer&) { return As<VYN_cast>(n, kCastC).SetBaseline(0.2); },
     Refused::kStands},
    {"Cast_UpdateTable", BuildEveryKind, [](VYN_network& n, Answer&) { return As<VYN_cast>(n, kCastC).UpdateTable(); }},
    {"Cast_UpdateTableColumn", BuildEveryKind, [](VYN_network& n, Answer&) { return As<VYN_cast>(n, kCastC).UpdateTableColumn(0); }},
    {"Cast_ResizeTable", BuildEveryKind, [](VYN_network& n, Answer&) { return As<VYN_cast>(n, kCastC).ResizeTable(); }},
    {"DeMorgan_SetParentType", BuildEveryKind, [](VYN_network& n, Answer&) { return As<VYN_demorgan>(n, kDmB).SetParentType(0, 1); },
     Refused::kStands},
    {"DeMorgan_SetParentTypes", BuildEveryKind,
     [](VYN_network& n, Answer& a) { return As<VYN_demorgan>(n, kDmB).SetParentTypes(a.args.parentType); },
     Refused::kStands},
    {"DeMorgan_SetParentWeight", BuildEveryKind, [](VYN_network& n, Answer&) { return As<VYN_demorgan>(n, kDmB).SetParentWeight(0, 0.5); },
     Refused::kStands},
    {"DeMorgan_SetParentWeights", BuildEveryKind,
     [](VYN_network& n, Answer& a) { return As<VYN_demorgan>(n, kDmB).SetParentWeights(a.args.one); },
     Refused::kStands},
    {"DeMorgan_SetPriorBelief", BuildEveryKind, [](VYN_network& n, Answer&) { return As<VYN_demorgan>(n, kDmB).SetPriorBelief(0.3); },
     Refused::kStands},
    {"DeMorgan_UpdateTable", BuildEveryKind, [](VYN_network& n, Answer&) { return As<VYN_demorgan>(n, kDmB).UpdateTable(); }},
    {"DeMorgan_UpdateTableColumn", BuildEveryKind, [](VYN_network& n, Answer&) { return As<VYN_demorgan>(n, kDmB).UpdateTableColumn(0); }},
    {"DeMorgan_ResizeTable", BuildEveryKind, [](VYN_network& n, Answer&) { return As<VYN_demorgan>(n, kDmB).ResizeTable(); }},
    {"List_ChangeChoicesValues", BuildEveryKind, [](VYN_network& n, Answer& a) { return As<VYN_list>(n, kD).ChangeChoicesValues(a.args.two); }},
    {"List_ChangeChoiceValue", BuildEveryKind, [](VYN_network& n, Answer&) { return As<VYN_list>(n, kD).ChangeChoiceValue(0, 2.5); }},
    {"List_NumerizeChoice", BuildEveryKind, [](VYN_network& n, Answer&) { return As<VYN_list>(n, kD).NumerizeChoice(0); }},
    {"List_iRenameChoice", BuildEveryKind, [](VYN_network& n, Answer&) { return As<VYN_list>(n, kD).iRenameChoice(0, "first_choice"); }},
    {"Table_SetUtilities", BuildEveryKind, [](VYN_network& n, Answer& a) { return As<VYN_table>(n, kU).SetUtilities(a.args.numbers); },
     Refused::kStands, nullptr, "U"},
    {"Table_SetUtility", BuildEveryKind, [](VYN_network& n, Answer& a) { return As<VYN_table>(n, kU).SetUtility(a.args.cell, 2.0); },
     Refused::kStands, nullptr, "U"},
    {"Table_NormalizeExpectedUtilities", BuildEveryKind,
     [](VYN_network& n, Answer&) { return As<VYN_table>(n, kU).NormalizeExpectedUtilities(-10, 50, 0, 1); }, Refused::kStands},
    {"Mau_SetWeights", BuildEveryKind, [](VYN_network& n, Answer& a) { return As<VYN_mau>(n, kTotal).SetWeights(a.args.table); },
     Refused::kStands, nullptr, "Total"},
    {"Mau_DropExpressions", BuildEveryKind,
     [](VYN_network& n, Answer& a) { return As<VYN_mau>(n, kTotalX).SetExpressions(nullptr, &a.message); }},
    {"Mau_ValidateExpression", BuildEveryKind,
     [](VYN_network& n, Answer& a) {
       // The result of validating the first expression goes into p2; messages go into the room
       // made for them.
       a.p2 = As<VYN_mau>(n, kTotalX).ValidateExpression(a.args.expressions[0], a.message, nullptr);
       return Logged(n, a);
     }},
    {"Equation_SetBounds", BuildEveryKind,
     [](VYN_network& n, Answer& a) {
       // SetBounds answers nothing; the status is read from the log.
       As<VYN_equation>(n, kSpeedX).SetBounds(-3, 3);
       return Logged(n, a);
     }},
    {"Equation_UpdateDiscProbs", BuildEveryKind,
     [](VYN_network& n, Answer&) { return As<VYN_equation>(n, kSpeedX).UpdateDiscProbs(7, nullptr); }},
    {"EquationScc_SetEquation", BuildEveryKind,
     [](VYN_network& n, Answer& a) { return As<VYN_equationSCC>(n, kS).SetEquation(a.args.sccEquation); }},
    {"EquationScc_SetOtherSCCVars", BuildEveryKind,
     [](VYN_network& n, Answer& a) { return As<VYN_equationSCC>(n, kS).SetOtherSCCVars(a.args.sccVars); }},
    {"Hybrid_SetUpperBound", BuildEveryKind, [](VYN_network& n, Answer&) { return As<VYN_defContinuous>(n, kHy).SetUpperBound(30); },
     Refused::kStands},
    {"Hybrid_SetLowerBound", BuildEveryKind, [](VYN_network& n, Answer&) { return As<VYN_defContinuous>(n, kHy).SetLowerBound(-8); },
     Refused::kStands},
    {"Hybrid_SetHelement", BuildHybrid,
     [](VYN_network& n, Answer& a) { return a.Install(As<VYN_defHybrid>(n, kGauge)); }, Refused::kAsBefore,
     "set an element of node [Gauge]"},
    {"Hybrid_SetValue", BuildEveryKind,
     [](VYN_network& n, Answer& a) { return As<VYN_defHybrid>(n, kHy).SetValue(a.args.variable, a.args.number); }},
    // Calls of single kinds of value.
    {"BeliefVector_AssignBeliefVector", BuildEveryKind,
     [](VYN_network& n, Answer& a) { return ValueAs<VYN_beliefVector>(n, kB) = ValueAs<VYN_beliefVector>(*a.args.other, kB); }},
    {"BeliefVector_ClearSoftEvidence", BuildEveryKind,
     [](VYN_network& n, Answer&) { return ValueAs<VYN_beliefVector>(n, kTt).ClearSoftEvidence(); },
     Refused::kStands},
    {"BeliefVector_IsControllable", BuildEveryKind,
     [](VYN_network& n, Answer& a) {
       // Whether M's value is controllable goes into p2.
       a.p2 = ValueAs<VYN_beliefVector>(n, kM).IsControllable();
       return Logged(n, a);
     }},
    {"BeliefVector_ClearControlledValue", BuildCanonical,
     [](VYN_network& n, Answer&) { return ValueAs<VYN_beliefVector>(n, kFall).ClearControlledValue(); }},
    {"ExpectedUtility_Normalize", BuildEveryKind,
     [](VYN_network& n, Answer&) { return ValueAs<VYN_expectedUtility>(n, kU).NormalizeExpectedUtilities(-10, 50, 0, 1); }},
};

// The kinds of definition, each on its node of the network of every kind,
// and the calls that every definition answers (its own, or the base's).
struct Kind {
  // The name that prefixes each case name, as in "Cpt_AddOutcome".
  const char* name;
  // The id of the node that has this kind in the network of every kind; Args looks it up and the
  // case's calls act on it.
  const char* node;
};
// Each id must be in the network of every kind; Args expects FindNode to find it.
const Kind kDefinitionKinds[] = {{"Cpt", "A"},       {"TruthTable", "Tt"},     {"NoisyMax", "M"},
                                 {"NoisyAdder", "Add"}, {"Cast", "CastC"},     {"DeMorgan", "DmB"},
                                 {"List", "D"},         {"Table", "U"},        {"Mau", "Total"},
                                 {"Equation", "Dist"},  {"EquationScc", "S"},  {"DchildHparent", "Hs"},
                                 {"Distribution", "Hx"}, {"HEquation", "Hy"}, {"PlateCpt", "T"}};

struct DefinitionCall {
  const char* name;
  // Captureless lambdas below convert to this plain function pointer.
  int (*call)(VYN_nodeDefinition&, Answer&);
};
// Calls that answer something else than a status keep it in the answer.
const DefinitionCall kDefinitionCalls[] = {
    {"AddOutcome", [](VYN_nodeDefinition& d, Answer&) { return d.AddOutcome("extra"); }},
    {"InsertOutcome", [](VYN_nodeDefinition& d, Answer&) { return d.InsertOutcome(0, "first"); }},
    {"RemoveOutcome", [](VYN_nodeDefinition& d, Answer&) { return d.RemoveOutcome(0); }},
    {"RenameOutcome", [](VYN_nodeDefinition& d, Answer&) { return d.RenameOutcome(0, "renamed"); }},
    {"RenameOutcomes", [](VYN_nodeDefinition& d, Answer& a) { return d.RenameOutcomes(a.args.renames); }},
    {"SetNumberOfOutcomes", [](VYN_nodeDefinition& d, Answer&) { return d.SetNumberOfOutcomes(3); }},
    {"SetOutcomeIds", [](VYN_nodeDefinition& d, Answer& a) { return d.SetNumberOfOutcomes(a.args.threeIds); }},
    {"ReorderOutcomes", [](VYN_nodeDefinition& d, Answer& a) { return d.ChangeOrderOfOutcomes(a.args.reverse); }},
    {"EditOutcomes",
     [](VYN_nodeDefinition& d, Answer& a) { return d.ChangeOrderOfOutcomesWithAddAndRemove(a.args.editIds, a.args.editMap); }},
    {"GetTable",
     [](VYN_nodeDefinition& d, Answer& a) {
       // p1 keeps the matrix size, or -1 where the kind has no matrix.
       VYN_Dmatrix* m = nullptr;
       const int res = d.GetDefinition(&m);
       a.p1 = m != nullptr ? m->GetSize() : -1;
       return res;
     }},
    {"GetNumbers",
     [](VYN_nodeDefinition& d, Answer& a) {
       // p1 keeps the number count, or -1 where the kind has no number list.
       VYN_doubleArray* m = nullptr;
       const int res = d.GetDefinition(&m);
       a.p1 = m != nullptr ? m->NumItems() : -1;
       return res;
     }},
    {"GetInts",
     [](VYN_nodeDefinition& d, Answer& a) {
       // p1 keeps the length of the integer list, or -1 where there is none.
       VYN_intArray* m = nullptr;
       const int res = d.GetDefinition(&m);
       a.p1 = m != nullptr ? m->NumItems() : -1;
       return res;
     }},
    {"GetTexts",
     [](VYN_nodeDefinition& d, Answer& a) {
       // p1 keeps the length of the text list, or -1 where there is none.
       VYN_stringArray* m = nullptr;
       const int res = d.GetDefinition(&m);
       a.p1 = m != nullptr ? m->NumItems() : -1;
       return res;
     }},
    {"SetNumbers", [](VYN_nodeDefinition& d, Answer& a) { return d.SetDefinition(a.args.numbers); }},
    {"SetTable", [](VYN_nodeDefinition& d, Answer& a) { return d.SetDefinition(a.args.table); }},
    {"SetInts", [](VYN_nodeDefinition& d, Answer& a) { return d.SetDefinition(a.args.ints); }},
    {"SetTexts", [](VYN_nodeDefinition& d, Answer& a) { return d.SetDefinition(a.args.texts); }},
    {"Assign", [](VYN_nodeDefinition& d, Answer& a) { return d = a.Source(); }},
    {"ReCreate", [](VYN_nodeDefinition& d, Answer&) { return d.ReCreateFromNetworkStructure(); }},
    {"CheckParentsStructure", [](VYN_nodeDefinition& d, Answer&) { return d.CheckParentsStructure(); }},
    {"CopyParameters", [](VYN_nodeDefinition& d, Answer& a) { return a.Source().CopyParameters(d); }},
    {"GetSize",
     [](VYN_nodeDefinition& d, Answer& a) {
       // p1 keeps the size; a negative size passes on as the status, any other gives 0.
       const int size = d.GetSize();
       a.p1 = size;
       return std::min(size, 0);
     }},
    {"ColumnsTable",
     [](VYN_nodeDefinition& d, Answer& a) {
       // ColumnsTable answers no status, so the call always answers no error and only p1 is
       // compared.
       const VYN_Dmatrix* m = d.ColumnsTable();
       a.p1 = m != nullptr ? m->GetSize() : -1;
       return VYN_NO_ERROR;
     }},
    {"DirectChange",
     [](VYN_nodeDefinition& d, Answer&) {
       // The change is closed only after it was opened; a failure of BeforeDirectChange is
       // answered at once.
       const int res = d.BeforeDirectChange(VYN_DIRECT_CHANGE);
       return res != VYN_NO_ERROR ? res : d.AfterDirectChange(VYN_DIRECT_CHANGE);
     }},
    {"CopyAside", [](VYN_nodeDefinition& d, Answer& a) { return d.CopyAside(a.definitionCopy); }},
    {"SetTemporalDefinition",
     [](VYN_nodeDefinition& d, Answer& a) { return d.SetTemporalDefinition(1, a.args.temporalNumbers); }},
};

// The kinds of value, each on a node of the network of every kind, and the
// calls that every value answers.
const Kind kValueKinds[] = {{"BeliefVector", "B"},       {"ExpectedUtility", "U"}, {"ListOfDecisions", "D"},
                            {"MauExpectedUtility", "Total"}, {"EqEvaluation", "Speed"}, {"Continuous", "Hx"},
                            {"PlateBeliefVector", "T"}};

struct ValueCall {
  const char* name;
  // Captureless lambdas below convert to this plain function pointer.
  int (*call)(VYN_nodeValue&, Answer&);
};
const ValueCall kValueCalls[] = {
    {"SetEvidence", [](VYN_nodeValue& v, Answer&) { return v.SetEvidence(0); }},
    {"SetNumber", [](VYN_nodeValue& v, Answer&) { return v.SetEvidence(0.5); }},
    {"ClearEvidence", [](VYN_nodeValue& v, Answer&) { return v.ClearEvidence(); }},
    {"SetPropagatedEvidence", [](VYN_nodeValue& v, Answer&) { return v.SetPropagatedEvidence(0); }},
    {"SetPropagatedNumber", [](VYN_nodeValue& v, Answer&) { return v.SetPropagatedEvidence(0.5); }},
    {"ClearPropagatedEvidence", [](VYN_nodeValue& v, Answer&) { return v.ClearPropagatedEvidence(); }},
    {"GetSoftEvidence",
     [](VYN_nodeValue& v, Answer& a) {
       // The weights go into the vector made in Answer; p1 keeps how many there are.
       const int res = v.GetSoftEvidence(a.weights);
       a.p1 = static_cast<double>(a.weights.size());
       return res;
     }},
    {"SetSoftEvidence", [](VYN_nodeValue& v, Answer& a) { return v.SetSoftEvidence(a.args.soft); }},
    {"GetValue",
     [](VYN_nodeValue& v, Answer& a) {
       // p1 keeps the value matrix size, or -1 where there is none.
       VYN_Dmatrix* m = nullptr;
       const int res = v.GetValue(&m);
       a.p1 = m != nullptr ? m->GetSize() : -1;
       return res;
     }},
    {"SetValue", [](VYN_nodeValue& v, Answer& a) { return v.SetValue(a.args.value); }},
    {"Clone", [](VYN_nodeValue& v, Answer& a) { return v.Clone(a.SourceValue()); }},
    {"Assign", [](VYN_nodeValue& v, Answer& a) { return v = a.SourceValue(); }},
    {"ReCreate", [](VYN_nodeValue& v, Answer&) { return v.ReCreateFromNetworkStructure(); }},
    {"GetSize",
     [](VYN_nodeValue& v, Answer& a) {
       // p1 keeps the size; a negative size passes on as the status, any other gives 0.
       const int size = v.GetSize();
       a.p1 = size;
       return std::min(size, 0);
     }},
    {"AddIndexingParent", [](VYN_nodeValue& v, Answer&) { return v.AddIndexingParent(0); }},
    {"CopyAside", [](VYN_nodeValue& v, Answer& a) { return v.CopyAside(a.valueCopy); }},
    {"SetTemporalEvidence", [](VYN_nodeValue& v, Answer&) { return v.SetTemporalEvidence(1, 0); }},
    {"SetTemporalSoftEvidence", [](VYN_nodeValue& v, Answer& a) { return v.SetTemporalEvidence(1, a.args.soft); }},
    {"ClearTemporalEvidence", [](VYN_nodeValue& v, Answer&) { return v.ClearTemporalEvidence(2); }},
};

// Every case: the calls above, then every definition call on every kind of
// definition ("<Kind>_<Call>") and every value call on every kind of value.
std::vector<Case> AllCases() {
  // The hand-written calls come first, then the class calls, then the generated definition and
  // value cases, each kind in the order of its table.
  std::vector<Case> out(std::begin(kCalls), std::end(kCalls));
  out.insert(out.end(), std::begin(kModelCalls), std::end(kModelCalls));
  for (const Kind& k : kDefinitionKinds) {
    // Each kind gets a Clone case from the same node of the copied network.
    out.push_back({std::string(k.name) + "_Clone", BuildEveryKind,
                   [](VYN_network& n, Answer& a) { return a.Definition(n).Clone(a.Source()); }, Refused::kAsBefore,
                   nullptr, k.node});
    for (const DefinitionCall& c : kDefinitionCalls) {
      // The function pointer is copied into the lambda, since `c` does not outlive the loop.
      auto call = c.call;
      // Numbers written in place stand where the network cannot work out
      // what they reach.
      const std::string name = std::string(k.name) + "_" + c.name;
      // DirectChange on every kind, and setting numbers or tables on Table and Mau, are the
      // generated cases whose change stands under a shortage.
      const bool direct = std::string(c.name) == "DirectChange" || name == "Table_SetNumbers" ||
                          name == "Table_SetTable" || name == "Mau_SetNumbers" || name == "Mau_SetTable";
      // Every generated definition case is built on the network of every kind and acts on the
      // kind's node.
      out.push_back({name, BuildEveryKind, [call](VYN_network& n, Answer& a) { return call(a.Definition(n), a); },
                     direct ? Refused::kStands : Refused::kAsBefore, nullptr, k.node});
    }
  }
  for (const Kind& k : kValueKinds) {
    for (const ValueCall& c : kValueCalls) {
      // The function pointer is copied for the same reason as for definitions.
      auto call = c.call;
      // Every value case is built on the network of every kind and expects the network as it was
      // when refused.
      out.push_back({std::string(k.name) + "_" + c.name, BuildEveryKind,
                     [call](VYN_network& n, Answer& a) { return call(a.Value(n), a); }, Refused::kAsBefore, nullptr,
                     k.node});
    }
  }
  return out;
}

// The answer of a call as text: its numbers and the beliefs it left valid.
std::string Answered(VYN_network& net, const Answer& a) {
  // Twelve digits, so a computation that ends with a slightly different number shows as a
  // different answer.
  std::ostringstream out;
  out.precision(12);
  // p1, p2, the MAP states, the size of the unrolled copy and the node map, then the valid
  // beliefs, make up everything a call answers.
  out << a.p1 << " " << a.p2;
  for (int s : a.states) out << " " << s;
  out << " unrolled " << a.unrolled.GetNumberOfNodes();
  for (int s : a.map) out << " " << s;
  return out.str() + "\n" + vyntest::ValidValues(net);
}

// The log of a refused run, for a failure message.
std::string Log() {
  // Messages are read from index 0 until GetErrorMessage answers null.
  std::string out;
  for (int i = 0; ErrorH.GetErrorMessage(i) != nullptr; ++i) {
    out += "\n  [" + std::to_string(ErrorH.GetError(i)) + "] " + ErrorH.GetErrorMessage(i);
  }
  return out;
}

// Each instance runs one Case from AllCases as its parameter.
class OutOfMemoryTest : public vyntest::VynTest, public ::testing::WithParamInterface<Case> {};

TEST_P(OutOfMemoryTest, RefusedAllocationLeavesTheNetworkAsItWasOrDone) {
  ExpectMessages();
  std::string dir;
  // The asia builders read from the shared data folder, so without it the case is skipped rather
  // than failed.
  if (!vyntest::SharedDataAvailable(&dir)) GTEST_SKIP() << "shared data folder missing";
  vyntest::BuiltInKinds kinds;
  // The built-in kinds must be there before any network is built.
  ASSERT_EQ(kinds.result, VYN_NO_ERROR);
  const Case& c = GetParam();
  VYN_network base;
  c.build(base);
  // The builders use ASSERT inside void functions, which only returns from them; this stops the
  // case after any of their fatal failures.
  ASSERT_FALSE(HasFatalFailure());
  // The arguments are made once, from the built network, and shared by every run below.
  const Args args(base, c.node);
  ErrorH.Flush();
  // `before` is what a refused call must leave; `entered` is the same without forced outcomes,
  // compared under a lasting shortage.
  const std::vector<std::string> before = StateOf(base);
  const std::vector<std::string> entered = StateOf(base, false);

  VYN_network reference;
  // Copy must keep every fact StateOf looks at, since every run starts from a copy and is compared
  // with `before`.
  ASSERT_EQ(reference.Copy(base, false), VYN_NO_ERROR);
  {
    const std::vector<std::string> copied = StateOf(reference);
    ASSERT_TRUE(copied == before) << vyntest::LinesDifference(copied, before);
  }
  // The answer's room is made before allocations are counted, so it does not count as the call's.
  Answer answer(reference, args);
  long allocations = 0;
  int expected = 0;
  {
    // With 0 no allocation is refused; Count tells how many the call made, which bounds the sweep
    // below.
    vyntest::FailingAllocation none(0);
    // The call's status with all the memory it wants is what a run that did not run out must
    // answer.
    expected = c.call(reference, answer);
    allocations = none.Count();
  }
  const std::string expectedAnswer = Answered(reference, answer);
  // `after` is the state a run that did not run out must leave.
  const std::vector<std::string> after = StateOf(reference);
  // What the call says with all the memory it wants (a refused identifier,
  // say) it may say before it runs out.
  std::set<std::string> saidWithMemory;
  // Messages the call logs with memory are allowed again in refused runs.
  for (int i = 0; ErrorH.GetErrorMessage(i) != nullptr; ++i) saidWithMemory.insert(ErrorH.GetErrorMessage(i));
  ErrorH.Flush();

  // A lasting shortage from every allocation on, each allocation refused
  // alone: the runs that the scale allows.
  const long step = vyntest::ScaleSize(1, 7);
  int refused = 0;
  // The first pass refuses a single allocation, the second every allocation from it on.
  for (bool lasting : {false, true}) {
    // The loop stops after the first failing run, so one fault does not repeat for every later
    // allocation.
    for (long n = 1; n <= allocations && !HasFailure(); n += step) {
      SCOPED_TRACE(std::string(lasting ? "every allocation from " : "allocation ") + std::to_string(n) + " of " +
                   std::to_string(allocations) + " refused");
      VYN_network net;
      // Each run starts from a fresh copy and a fresh answer, made before any allocation is
      // refused.
      ASSERT_EQ(net.Copy(base, false), VYN_NO_ERROR);
      Answer answered(net, args);
      ErrorH.Flush();
      // RunRefusing refuses allocation n, or every one from n, while the call runs, and reports
      // its status and any exception.
      const vyntest::RefusedRun run = vyntest::RunRefusing(n, [&] { return c.call(net, answered); }, lasting);
      // No exception may leave a public call under a shortage.
      ASSERT_FALSE(run.thrown);
      // A change that stands answers as with memory but logs; then the state without forced
      // outcomes must match the reference, and the last message must say the beliefs are to be
      // updated again.
      if (run.status == expected && c.refused == Refused::kStands && VYN_LoggedCount() > 0) {
        const std::vector<std::string> state = StateOf(net, false);
        const std::vector<std::string> made = StateOf(reference, false);
        EXPECT_TRUE(state == made) << vyntest::LinesDifference(state, made);
        EXPECT_NE(std::string(ErrorH.GetLastErrorMessage()).find("every belief is to be updated again"),
                  std::string::npos)
            << Log();
      } else if (run.status == expected) {
        // A run that answers as with memory must leave exactly the state and answer of the run
        // with memory.
        const std::vector<std::string> state = StateOf(net);
        EXPECT_TRUE(state == after) << vyntest::LinesDifference(state, after) << Log();
        EXPECT_EQ(Answered(net, answered), expectedAnswer);
        // A call that answers as with memory says nothing of a shortage,
        // but that a change made whole stands with every belief to be
        // computed again.
        for (int i = 0; !c.fallsBack && ErrorH.GetErrorMessage(i) != nullptr; ++i) {
          const std::string said = ErrorH.GetErrorMessage(i);
          // (Under a lasting shortage the log may keep no text but the
          // code's own.)
          EXPECT_TRUE(ErrorH.GetError(i) != VYN_OUT_OF_MEMORY || saidWithMemory.count(said) != 0 ||
                      said.find("every belief is to be updated again") != std::string::npos ||
                      (lasting && said == ErrorH.GetDefaultErrorString(VYN_OUT_OF_MEMORY)))
              << Log();
        }
      } else {
        // Counted, so the end of the test can tell that some refusal reached the call.
        ++refused;
        EXPECT_EQ(run.status, VYN_OUT_OF_MEMORY) << Log();
        for (int i = 0; ErrorH.GetErrorMessage(i) != nullptr; ++i) {
          // Messages other than out-of-memory ones are allowed only if the call said them with
          // memory too.
          EXPECT_TRUE(ErrorH.GetError(i) == VYN_OUT_OF_MEMORY || saidWithMemory.count(ErrorH.GetErrorMessage(i)) != 0)
              << Log();
        }
        EXPECT_EQ(ErrorH.GetLastError(), VYN_OUT_OF_MEMORY) << Log();
        // rfind with position 0 finds the prefix only at the start, so 0 means the last message
        // begins with it.
        EXPECT_EQ(std::string(ErrorH.GetLastErrorMessage()).rfind("Not enough memory to ", 0), 0u) << Log();
        // kSaysWhy is compared by address; for such cases at least one message must differ from
        // the default out-of-memory text.
        if (c.says == kSaysWhy) {
          bool said = false;
          for (int i = 0; ErrorH.GetErrorMessage(i) != nullptr; ++i) {
            said = said || std::string(ErrorH.GetErrorMessage(i)) != ErrorH.GetDefaultErrorString(VYN_OUT_OF_MEMORY);
          }
          EXPECT_TRUE(said) << Log();
        } else if (c.says != nullptr) {
          // The full last message must be the prefix followed by the case's text.
          EXPECT_EQ(ErrorH.GetLastErrorMessage(), "Not enough memory to " + std::string(c.says));
        }
        // Under a lasting shortage forced outcomes may be missing, so both the state and what it
        // is compared with leave them out.
        const std::vector<std::string> state = StateOf(net, !lasting);
        const std::vector<std::string> was = lasting ? entered : before;
        // A call that may stop part done needs only tables that still fit, once its state has
        // changed.
        if (c.refused == Refused::kOrPartDone && state != was) {
          ExpectTablesFit(net);
        } else if (c.refused == Refused::kAsBefore || StateOf(net) != after) {
          EXPECT_TRUE(state == was) << vyntest::LinesDifference(state, was);
        }
      }
      // The log is flushed so the next run starts without this run's messages.
      ErrorH.Flush();
    }
  }
  // A call that changes something needs memory for it somewhere, unless
  // its change stands.
  if (allocations > 0 && expected == VYN_NO_ERROR && after != before && c.refused != Refused::kOrDone &&
      c.refused != Refused::kStands) {
    EXPECT_GT(refused, 0);
  }
}

// Each instance is named by its case; the names must be valid, unique test names.
INSTANTIATE_TEST_SUITE_P(Calls, OutOfMemoryTest, ::testing::ValuesIn(AllCases()),
                         [](const ::testing::TestParamInfo<Case>& param) { return param.param.name; });

// A child whose table no memory can be had for again: a change of its
// parents, of its kind or of its numbers used to answer 0 with the table in
// its old shape (the next update then failing), with other weights, or with
// the table emptied. Each now answers -42 with the network as it was, and an
// update afterwards works.
//
//   Switch (observed) ---> Lamp <--- Dial (600 outcomes)
//   Switch -------------> Copy <--- Dial         (Copy: Lamp's shape)
TEST(TableBeyondMemoryTest, ChangesOfItsParentsKindOrNumbersLeaveTheNetworkAsItWas) {
  // The built-in kinds must be there before the network is built.
  vyntest::BuiltInKinds kinds;
  ASSERT_EQ(kinds.result, VYN_NO_ERROR);
  // The handles follow the order of the Builder calls below, each asserted.
  enum { kSwitch, kDial, kLamp, kCopy };
  VYN_network base;
  vyntest::Builder b(base);
  ASSERT_EQ(b.Cpt("Switch", 2, {}, {0.5, 0.5}), kSwitch);
  // Dial has 600 outcomes, so any child of Switch and Dial has a table of 2 × 600 × 2 = 2400
  // cells.
  ASSERT_EQ(b.Node(VYN_CPT, "Dial", 600, {}), kDial);
  ASSERT_EQ(b.Node(VYN_CPT, "Lamp", 2, {kSwitch, kDial}), kLamp);
  ASSERT_EQ(b.Node(VYN_CPT, "Copy", 2, {kSwitch, kDial}), kCopy);
  // Lamp's table is written in place through the pointer GetDefinition answers.
  VYN_Dmatrix* lamp = nullptr;
  ASSERT_EQ(Def(base, kLamp).GetDefinition(&lamp), VYN_NO_ERROR);
  // Each pair of cells is one column over Lamp's 2 outcomes; i % 997 keeps the first below 1. Cell
  // 2 gets 0.002 and cell 3 gets 0.998.
  for (int i = 0; i < lamp->GetSize(); i += 2) {
    lamp->Subscript(i) = 0.001 * (i % 997);
    lamp->Subscript(i + 1) = 1.0 - lamp->Subscript(i);
  }
  b.Evidence(kSwitch, 1);
  // Below the 19200 bytes of the two tables, above everything else.
  const std::size_t kTableBytes = 16000;

  // Each call would need a new table for Lamp of that size.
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
    // Each call starts from a fresh copy, so one case's change cannot reach the next.
    VYN_network net;
    ASSERT_EQ(net.Copy(base, false), VYN_NO_ERROR);
    const std::vector<std::string> before = StateOf(net);
    ErrorH.Flush();
    int res = VYN_NO_ERROR;
    {
      // The refusal lasts only for the call; it ends before the checks and the update below.
      vyntest::FailingArrays failing(kTableBytes);
      res = c.call(net);
    }
    // The call must answer out of memory and log it last.
    EXPECT_EQ(res, VYN_OUT_OF_MEMORY);
    EXPECT_EQ(ErrorH.GetLastError(), VYN_OUT_OF_MEMORY);
    const std::vector<std::string> after = StateOf(net);
    // The network must be as it was, compared with all the facts StateOf reads.
    EXPECT_TRUE(after == before) << vyntest::LinesDifference(after, before);
    ErrorH.Flush();
    // The network left as it was must still update once memory is back.
    EXPECT_EQ(net.UpdateBeliefs(), VYN_NO_ERROR) << ErrorH.GetLastErrorMessage();
    ErrorH.Flush();
  }
}

// An update that cannot build a canonical node's derived table, in a static
// and in a dynamic network: whatever the algorithm that finds no table
// answers, the update answers -42, saying last what it could not do, and
// updates once memory is there again.
//
//   Switch (observed) ---> Slip (noisy-adder) <--- Dial (600 outcomes)
//   the same in the time plate, Slip also its own parent one slice back
TEST(TableBeyondMemoryTest, AnUpdateWhoseDerivedTableCannotBeBuiltAnswersOutOfMemory) {
  vyntest::BuiltInKinds kinds;
  ASSERT_EQ(kinds.result, VYN_NO_ERROR);
  // The same check runs on a network without and with the time plate.
  for (const bool dynamic : {false, true}) {
    SCOPED_TRACE(dynamic ? "dynamic" : "static");
    VYN_network net;
    vyntest::Builder b(net);
    const int sw = b.Cpt("Switch", 2, {}, {0.5, 0.5});
    const int dial = b.Node(VYN_CPT, "Dial", 600, {});
    // Slip starts with no parent; Switch and Dial become its parents below, giving it 2 × 600 × 2
    // cells.
    const int slip = b.Node(VYN_NOISY_ADDER, "Slip", 2, {});
    ASSERT_GE(slip, 0);
    if (dynamic) {
      // Plate types are set before the arcs, as in the other temporal builders.
      for (int h : {sw, dial, slip}) ASSERT_EQ(net.SetTemporalType(h, VYN_TEMPORAL_PLATE), VYN_NO_ERROR) << Log();
    }
    for (int h : {sw, dial}) ASSERT_EQ(net.AddArc(h, slip), VYN_NO_ERROR);
    if (dynamic) {
      // Slip's own arc one slice back and two slices give the dynamic network a second slice to
      // update.
      ASSERT_EQ(net.AddTemporalArc(slip, slip, 1), VYN_NO_ERROR);
      ASSERT_EQ(net.SetNumberOfSlices(2), VYN_NO_ERROR);
    }
    b.Evidence(sw, 1);
    ErrorH.Flush();
    auto& adder = dynamic_cast<VYN_ciDefinition&>(Def(net, slip));
    // The derived table is no longer kept in step, so it is left for the update to build.
    adder.SetDontKeepSynchronized();
    int res = VYN_NO_ERROR;
    {
      // Below the 19200 bytes of the derived table, above everything else.
      vyntest::FailingArrays failing(16000);
      // The refusal lasts only for the update.
      res = net.UpdateBeliefs();
    }
    EXPECT_EQ(res, VYN_OUT_OF_MEMORY) << Log();
    // The last message must begin with the update's own text, whatever the failing algorithm
    // logged before it.
    EXPECT_EQ(std::string(ErrorH.GetLastErrorMessage()).rfind("Not enough memory to update the beliefs", 0), 0u)
        << Log();
    ErrorH.Flush();
    // Once memory is back the same network must update.
    EXPECT_EQ(net.UpdateBeliefs(), VYN_NO_ERROR) << Log();
    ErrorH.Flush();
  }
}

// Every public method of the counted headers is in the list once, with a
// case the sweep has or a reason; the list names no method that has gone.
TEST(PublicCallsTest, EveryPublicMethodHasItsSweepCaseOrAReason) {
  // The names of all sweep cases, to check each listed case exists.
  std::set<std::string> caseNames;
  for (const Case& c : AllCases()) caseNames.insert(c.name);
  std::map<std::string, const publiccalls::PublicCall*> listed;
  for (const publiccalls::PublicCall& call : publiccalls::kPublicCalls) {
    // emplace answers false for a signature already in the map, so a duplicate fails here.
    EXPECT_TRUE(listed.emplace(call.signature, &call).second) << "listed twice: " << call.signature;
    // Exactly one of a case name and a reason must be given.
    EXPECT_NE(call.sweptBy == nullptr, call.reason == nullptr) << "a case or a reason: " << call.signature;
    if (call.sweptBy != nullptr) {
      // A named case must be one of AllCases.
      EXPECT_EQ(caseNames.count(call.sweptBy), 1u) << call.signature << " names no sweep case " << call.sweptBy;
    }
  }
  std::set<std::string> declared;
  for (const char* header : publiccalls::kCountedHeaders) {
    // The public methods are read from each counted header under the engine folder.
    const std::vector<std::string> methods = vyntest::PublicMethods(std::string(VYN_ENGINE_DIR) + "/" + header);
    // An empty list means the header had no public method or could not be read, either of which
    // would let the check pass on nothing.
    EXPECT_FALSE(methods.empty()) << header << " declares no public method, or cannot be read";
    for (const std::string& method : methods) {
      declared.insert(method);
      // Each declared method must be listed exactly once.
      EXPECT_EQ(listed.count(method), 1u)
          << header << " has a public method that publiccalls.h does not list (a sweep case, or why it "
          << "needs none): " << method;
    }
  }
  // The reverse check: every listed signature must be declared by some counted header.
  for (const auto& entry : listed) {
    EXPECT_EQ(declared.count(entry.first), 1u) << "publiccalls.h lists a method no counted header declares: "
                                               << entry.first;
  }
}

}  // namespace
}  // namespace outofmemory_test
