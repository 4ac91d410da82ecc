// Helpers of the network XML format's tests: the network that holds every
// kind the format has, and a comparison of two networks by everything the
// format holds.
//
// The all-kinds network (normal arcs point down or along the arrows, outcome
// counts in brackets; ~> is an observation-cost arc):
//
//   Season[3] (cpt) -----> Sprinkler[2] (deterministic)
//      |   \                    |
//      |    +---------> Wet[3] (noisymax) ~~~ Season ~> Wet
//      v                    |
//   Utility (utility) <- Act[2] (decision)   Slip[3] (noisyadder, singlefault)
//      |                   |   |
//      +---> Total (mau) <-+   |      Total and Utility --> TotalX (maux,
//                              +-->   one expression per outcome of Act)
//
//   CastA, CastB --> CastC (cast)           DmA --> DmB (demorgan)
//   Speed (equation) --> Dist (equation)
//
//   Start[2] (anchor) --> Weather[2] (plate cpt; from itself at orders 1, 2)
//                            |  \--> Report[2] (terminal)
//                            v
//                         Alarm[2] (plate deterministic; Weather at order 1)
//   PMax[2] (plate noisymax), PAdd[3] (plate noisyadder), PDm (plate
//   demorgan): each from itself at order 1.
//
// Submodels: Outside (holding Season and Sprinkler) inside the main one,
// Garden (holding Sprinkler) inside Outside; text boxes in the main
// submodel and in Garden.
#ifndef VYN_TESTS_FORMATS_XML_XVYNTEST_H
#define VYN_TESTS_FORMATS_XML_XVYNTEST_H

#include "definitions/defcast.h"
#include "definitions/defcpt.h"
#include "definitions/defdemorgan.h"
#include "definitions/deflist.h"
#include "definitions/defmau.h"
#include "definitions/defnoisyadder.h"
#include "definitions/defnoisymax.h"
#include "definitions/deftable.h"
#include "definitions/deftruthtable.h"
#include "equations/defequation.h"
#include "foundation/doublearray.h"
#include "foundation/errorstrings.h"
#include "foundation/general.h"
#include "foundation/generalclases.h"
#include "foundation/idarray.h"
#include "foundation/intarray.h"
#include "foundation/stringarray.h"
#include "network/algparams.h"
#include "network/dbnimpl.h"
#include "network/extradefinition.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodecost.h"
#include "network/nodedef.h"
#include "network/simplecase.h"
#include "network/submodel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <initializer_list>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace xvyntest {

// Arrays whose items are the values. (Not the helpers of defarrays.h: this
// program also holds netbuild.h, whose Doubles of the same signature fills
// the array's size only, and two inline definitions would clash.)
inline VYN_doubleArray Doubles(std::initializer_list<double> items) {
  VYN_doubleArray out;
  for (double v : items) out.Add(v);
  return out;
}

inline VYN_intArray Ints(std::initializer_list<int> items) {
  VYN_intArray out;
  for (int v : items) out.Add(v);
  return out;
}

// Copies the first NumItems entries into a std::vector, which gtest can compare and print as a
// whole, for example with EXPECT_EQ(Items(a), (std::vector<int>{1, 2, 0})).
inline std::vector<int> Items(const VYN_intArray& a) {
  std::vector<int> out;
  for (int i = 0; i < a.NumItems(); ++i) out.push_back(a.Subscript(i));
  return out;
}

// Each pointer is passed to Add in the order given. For a deterministic node these strings are
// outcome names, one per combination of parent outcomes.
inline VYN_stringArray Strings(std::initializer_list<const char*> items) {
  VYN_stringArray out;
  for (const char* s : items) out.Add(s);
  return out;
}

// Builds the all-kinds network of the file comment; every step must work.
class AllKinds {
 public:
  // Holds only a reference, so the network must outlive this object. Build fills it. Because Build
  // and its helpers use ASSERT_*, a fatal failure returns from that helper only, not from the
  // calling test, so callers should check for fatal failures before they use the network.
  explicit AllKinds(VYN_network& network) : net(network) {}

  // The steps run in a required order. Nodes come before their arcs, and arcs come before
  // definitions, because the size of a table follows from the parents. Utility has parents Act[2]
  // and Season[3], so its table takes 2*3 = 6 values.
  void Build() {
    ASSERT_EQ(net.Header().SetId("AllKinds"), VYN_NO_ERROR);
    net.numberOfSamples = 5000;
    net.SetNumberOfDiscretizationSamples(2000);
    net.EnableZeroAvoidance(false);
    // The property values hold characters that XML text must escape (& and quotes), plus newline,
    // tab and backslash, so a write and read round trip checks that they are escaped and restored.
    net.UserProperties().AddProperty("author", "Ann & \"Bo\"");
    net.UserProperties().AddProperty("note", "line one\nline\ttwo C:\\data");
    // Only proplen and eps1 differ from the defaults of VYN_EPISParams. FactCollector still
    // records all of eps1..eps4 and numstates1..numstates3, so the untouched fields must survive
    // too.
    VYN_EPISParams epis;
    epis.proplen = 7;
    epis.eps1 = 0.01;
    ASSERT_EQ(net.SetEPISParams(epis), VYN_NO_ERROR);

    const int season = States(VYN_CPT, "Season", {"spring", "summer", "winter"});
    const int sprinkler = States(VYN_TRUTHTABLE, "Sprinkler", {"on", "off"});
    Arc(season, sprinkler);
    const int wet = States(VYN_NOISY_MAX, "Wet", {"soaked", "damp", "dry"});
    Arc(season, wet);
    Arc(sprinkler, wet);
    const int slip = States(VYN_NOISY_ADDER, "Slip", {"fall", "slide", "none"});
    Arc(wet, slip);
    const int act = States(VYN_LIST, "Act", {"mow", "wait"});
    const int utility = Node(VYN_TABLE, "Utility");
    Arc(act, utility);
    Arc(season, utility);

    // Season has no parents, so it takes three probabilities. The third is 1 - 0.3 - 1/3, so the
    // three add to 1 up to rounding. 1/3 has no finite decimal form, which tests the digits that
    // are written and read back.
    ASSERT_EQ(Def(season).SetDefinition(Doubles({0.3, 1.0 / 3, 1 - 0.3 - 1.0 / 3})), VYN_NO_ERROR);
    // Season is the only parent, so there is one outcome name per Season outcome: spring gives
    // off, summer gives on, winter gives off.
    ASSERT_EQ(Def(sprinkler).SetDefinition(Strings({"off", "on", "off"})), VYN_NO_ERROR);
    auto& noisyMax = dynamic_cast<VYN_noisyMAX&>(Def(wet));
    // Parent 0 is Season, whose three outcomes get the strength order 1, 2, 0.
    ASSERT_EQ(noisyMax.SetParentOutcomeStrengths(0, Ints({1, 2, 0})), VYN_NO_ERROR);
    // 18 values in all: 9 for Season (3 parent outcomes times 3 Wet outcomes), 6 for Sprinkler (2
    // times 3), and 3 for the leak. Each group of three is one distribution over soaked, damp and
    // dry.
    ASSERT_EQ(noisyMax.SetDefinition(Doubles({0.7, 0.2, 0.1, 0.2, 0.3, 0.5, 0, 0, 1,  // Season
                                              0.45, 0.45, 0.1, 0, 0, 1,              // Sprinkler
                                              0.01, 0.09, 0.9})),                    // leak
              VYN_NO_ERROR);
    // Slip's distinguished state is 2 ("none"), and that of its single parent Wet is also 2
    // ("dry"). Two weights are given for this one parent.
    auto& adder = dynamic_cast<VYN_noisyAdder&>(Def(slip));
    ASSERT_EQ(adder.SetDistinguishedState(2), VYN_NO_ERROR);
    ASSERT_EQ(adder.SetParentDistinguishedState(0, 2), VYN_NO_ERROR);
    ASSERT_EQ(adder.SetParentWeights(Doubles({2.5, 0.75})), VYN_NO_ERROR);
    ASSERT_EQ(adder.SetFunction(VYN_noisyAdder::VYN_NOISY_ADDER_SINGLEFAULT), VYN_NO_ERROR);
    // 12 values: four groups of three Slip probabilities. The first three groups follow Wet's
    // three outcomes, and one more group comes after them.
    ASSERT_EQ(adder.SetDefinition(Doubles({0.6, 0.3, 0.1, 0.2, 0.5, 0.3, 0, 0, 1, 0.05, 0.05, 0.9})), VYN_NO_ERROR);
    // The six utilities mix a negative value, zero, the tiny 1e-300, a value with many digits and
    // 2/3, so number formatting and parsing are both tested.
    ASSERT_EQ(Def(utility).SetDefinition(Doubles({10, -5.5, 0, 1e-300, 12345.678, 2.0 / 3})), VYN_NO_ERROR);
    const int total = Node(VYN_MAU, "Total");
    Arc(act, total);
    Arc(utility, total);
    // Total has two parents, Act and Utility, and gets two weights, one of them 1/3.
    ASSERT_EQ(Def(total).SetDefinition(Doubles({0.25, 1.0 / 3})), VYN_NO_ERROR);
    // TotalX has Act as its only arc parent and takes two expressions. If setting them fails, the
    // error text from SetExpressions is put into message and streamed into the assertion's output.
    const int totalX = Node(VYN_MAU, "TotalX");
    Arc(act, totalX);
    std::string message;
    ASSERT_EQ(dynamic_cast<VYN_mau&>(Def(totalX)).SetExpressions({"Utility*2+Total/3", "Max(Utility,0.1)-1e-5"},
                                                                 &message),
              VYN_NO_ERROR)
        << message;

    // CastA has no parents and gets a baseline only. CastC has two parents and gets two positive
    // and two negative weights, including negative ones and 1/7.
    const int castA = Node(VYN_CAST, "CastA");
    const int castB = Node(VYN_CAST, "CastB");
    const int castC = Node(VYN_CAST, "CastC");
    Arc(castA, castC);
    Arc(castB, castC);
    ASSERT_EQ(dynamic_cast<VYN_cast&>(Def(castA)).SetBaseline(0.125), VYN_NO_ERROR);
    auto& cast = dynamic_cast<VYN_cast&>(Def(castC));
    ASSERT_EQ(cast.SetBaseline(0.4), VYN_NO_ERROR);
    ASSERT_EQ(cast.SetPositiveWeights(Doubles({0.5, -0.25})), VYN_NO_ERROR);
    ASSERT_EQ(cast.SetNegativeWeights(Doubles({-0.75, 1.0 / 7})), VYN_NO_ERROR);
    // DmA takes a prior only. DmB has one parent, DmA, so it gets exactly one weight and one
    // parent type, a barrier.
    const int dmA = Node(VYN_DEMORGAN, "DmA");
    const int dmB = Node(VYN_DEMORGAN, "DmB");
    Arc(dmA, dmB);
    ASSERT_EQ(dynamic_cast<VYN_demorgan&>(Def(dmA)).SetPriorBelief(0.05), VYN_NO_ERROR);
    auto& demorgan = dynamic_cast<VYN_demorgan&>(Def(dmB));
    ASSERT_EQ(demorgan.SetPriorBelief(0.2), VYN_NO_ERROR);
    ASSERT_EQ(demorgan.SetParentWeights(Doubles({0.9})), VYN_NO_ERROR);
    ASSERT_EQ(demorgan.SetParentTypes(Ints({VYN_DEMORGAN_BARRIER})), VYN_NO_ERROR);

    const int speed = Node(VYN_EQUATION, "Speed");
    auto& speedEq = dynamic_cast<VYN_equation&>(Def(speed));
    // Speed has no parents. Its equation uses a fraction, 1/3, that must be written back exactly
    // as text.
    ASSERT_EQ(speedEq.SetEquation("Speed=Normal(0.1,1/3)", nullptr, nullptr), VYN_NO_ERROR);
    // Bounds of -2.5 to 2.5. Each discretization interval below is a name with a number, and the
    // last number equals the upper bound, 2.5.
    speedEq.SetBounds(-2.5, 2.5);
    ASSERT_EQ(speedEq.SetDiscIntervals({{"slow", -0.1}, {"mid", 0.7}, {"fast", 2.5}}), VYN_NO_ERROR);
    const int dist = Node(VYN_EQUATION, "Dist");
    // The tiny constant 1e-20 inside the equation text checks that numbers in expressions keep
    // their exponent form.
    ASSERT_EQ(dynamic_cast<VYN_equation&>(Def(dist)).SetEquation("Dist=Speed*0.1+1e-20", nullptr, nullptr),
              VYN_NO_ERROR);

    // Diagnosis data, targets, properties.
    ASSERT_EQ(net.SetTarget(wet), VYN_NO_ERROR);
    // Season is a ranked diagnosis target with a label on outcome 0 and fault states 0 and 2.
    // Outcome 1 is its default, and it is flagged as set, so FactCollector records it; an
    // unflagged default would be recorded as -1.
    VYN_extraDefinition& seasonExtra = Extra(season);
    seasonExtra.SetTroubleType(VYN_TROUBLE_TARGET);
    seasonExtra.SetRanked(true);
    ASSERT_EQ(seasonExtra.SetLabel(0, "Spring_fault"), VYN_NO_ERROR);
    ASSERT_EQ(seasonExtra.SetFaultState(0, 1), VYN_NO_ERROR);
    ASSERT_EQ(seasonExtra.SetFaultState(2, 1), VYN_NO_ERROR);
    ASSERT_EQ(seasonExtra.SetDefaultOutcome(1), VYN_NO_ERROR);
    seasonExtra.SetSetAsDefault(true);
    VYN_extraDefinition& wetExtra = Extra(wet);
    wetExtra.SetTroubleType(VYN_TROUBLE_OBSERVATION);
    wetExtra.SetMandatory(true);
    // This property value has backslash, tab and newline, while CastC gets an empty value. Text()
    // turns a null into "(null)", so an empty value read back as null would show as a different
    // line.
    net.GetNode(season)->Info()->userProperties.AddProperty("source", "survey\\2024\ttab\nnext");
    net.GetNode(castC)->Info()->userProperties.AddProperty("empty", "");

    // Observation costs: Season ~> Wet, one cost not available.
    ASSERT_EQ(net.AddArc(season, wet, VYN_ARC_OBSERVATION_COST), VYN_NO_ERROR);
    // Wet has Season as its observation-cost parent and gets three costs, the middle one VYN_NA.
    // Act has no cost parent and gets a single cost.
    ASSERT_EQ(net.GetNode(wet)->ObservCost()->SetCosts(Doubles({0, VYN_NA, 2.5})), VYN_NO_ERROR);
    ASSERT_EQ(net.GetNode(act)->ObservCost()->SetCosts(Doubles({1.5})), VYN_NO_ERROR);

    // BuildCases looks up Weather and Report by name, so it must follow BuildTemporal. BuildLayout
    // places every node, so it must come after all nodes are added.
    BuildTemporal();
    BuildCases(season, speed);
    BuildLayout(season, sprinkler);
  }

  // Public, so a test can keep using the built network through the builder.
  VYN_network& net;

 private:
  // Uses EXPECT rather than ASSERT because a gtest ASSERT cannot appear in a function that returns
  // a value. A failed AddNode is reported with the id, and the negative handle is still returned.
  int Node(int type, const char* id) {
    const int h = net.AddNode(type, id);
    EXPECT_GE(h, 0) << id;
    return h;
  }
  // Creates the node, then gives its definition one outcome per name, in the order listed.
  int States(int type, const char* id, std::initializer_list<const char*> states) {
    const int h = Node(type, id);
    VYN_stringArray names;
    for (const char* s : states) names.Add(s);
    EXPECT_EQ(Def(h).SetNumberOfOutcomes(names), VYN_NO_ERROR) << id;
    return h;
  }
  void Arc(int parent, int child) { EXPECT_EQ(net.AddArc(parent, child), VYN_NO_ERROR); }
  // Def and Extra dereference what the node returns without a check, so they rely on the handle
  // being valid.
  VYN_nodeDefinition& Def(int h) { return *net.GetNode(h)->Definition(); }
  VYN_extraDefinition& Extra(int h) { return *net.GetNode(h)->ExtraDefinition(); }
  // Returns the definition the network's DBN part keeps for a plate node at one temporal order.
  // The check reports a missing definition before it is used.
  VYN_nodeDefinition& PerOrder(int h, int order) {
    VYN_nodeDefinition* d = net.FindDbn()->GetDefinition(h, order);
    EXPECT_NE(d, nullptr);
    return *d;
  }

  // Builds the temporal part. Start is the anchor; Weather, Alarm, PMax, PAdd and PDm are plates;
  // Report is terminal.
  void BuildTemporal() {
    const int start = States(VYN_CPT, "Start", {"calm", "storm"});
    const int weather = States(VYN_CPT, "Weather", {"dry", "rain"});
    const int report = States(VYN_CPT, "Report", {"good", "bad"});
    const int alarm = States(VYN_TRUTHTABLE, "Alarm", {"ring", "quiet"});
    const int pmax = States(VYN_NOISY_MAX, "PMax", {"high", "low"});
    const int padd = States(VYN_NOISY_ADDER, "PAdd", {"a", "b", "c"});
    const int pdm = Node(VYN_DEMORGAN, "PDm");
    ASSERT_EQ(net.SetTemporalType(start, VYN_TEMPORAL_ANCHOR), VYN_NO_ERROR);
    // Every plate node gets temporal arcs below. PMax, PAdd and PDm have only arcs from
    // themselves.
    for (int h : {weather, alarm, pmax, padd, pdm}) ASSERT_EQ(net.SetTemporalType(h, VYN_TEMPORAL_PLATE), VYN_NO_ERROR);
    ASSERT_EQ(net.SetTemporalType(report, VYN_TEMPORAL_TERMINAL), VYN_NO_ERROR);
    Arc(start, weather);
    Arc(weather, report);
    Arc(weather, alarm);
    ASSERT_EQ(net.SetNumberOfSlices(6), VYN_NO_ERROR);
    ASSERT_EQ(net.AddTemporalArc(weather, weather, 1), VYN_NO_ERROR);
    ASSERT_EQ(net.AddTemporalArc(weather, weather, 2), VYN_NO_ERROR);
    ASSERT_EQ(net.AddTemporalArc(weather, alarm, 1), VYN_NO_ERROR);
    ASSERT_EQ(net.AddTemporalArc(pmax, pmax, 1), VYN_NO_ERROR);
    ASSERT_EQ(net.AddTemporalArc(padd, padd, 1), VYN_NO_ERROR);
    ASSERT_EQ(net.AddTemporalArc(pdm, pdm, 1), VYN_NO_ERROR);

    // The order-0 table of Weather, with its parent Start[2] times 2 outcomes, gives 4 values.
    ASSERT_EQ(Def(weather).SetDefinition(Doubles({0.9, 0.1, 0.3, 0.7})), VYN_NO_ERROR);
    // Order 1: Weather at t-1 (the anchor is no parent after slice 0);
    // order 2 adds Weather at t-2.
    ASSERT_EQ(PerOrder(weather, 1).SetDefinition(Doubles({0.8, 0.2, 0.35, 0.65})), VYN_NO_ERROR);
    // Order 2 conditions on Weather at t-1 and at t-2, which gives 2*2 rows of 2 values, 8 in all.
    // The loop yields the row pairs 0.05/0.95, 0.1/0.9, 0.15/0.85 and 0.2/0.8.
    VYN_doubleArray second;
    for (int i = 0; i < 4; ++i) {
      second.Add(0.05 * (i + 1));
      second.Add(1 - 0.05 * (i + 1));
    }
    ASSERT_EQ(PerOrder(weather, 2).SetDefinition(second), VYN_NO_ERROR);
    // Alarm at order 1 has Weather in the same slice and Weather at t-1, which makes 2*2 = 4 rows,
    // and so 4 outcome names.
    ASSERT_EQ(PerOrder(alarm, 1).SetDefinition(Strings({"quiet", "ring", "ring", "quiet"})), VYN_NO_ERROR);
    auto& maxOrder = dynamic_cast<VYN_noisyMAX&>(PerOrder(pmax, 1));
    // PMax's only parent at order 1 is itself. Its strengths are 1, 0, and it takes 6 values: 2
    // parent outcomes times 2, plus 2 for the leak.
    ASSERT_EQ(maxOrder.SetParentOutcomeStrengths(0, Ints({1, 0})), VYN_NO_ERROR);
    ASSERT_EQ(maxOrder.SetDefinition(Doubles({0.4, 0.6, 0, 1, 0.15, 0.85})), VYN_NO_ERROR);
    auto& addOrder = dynamic_cast<VYN_noisyAdder&>(PerOrder(padd, 1));
    // PAdd's own previous slice is its parent, with distinguished state 0. It takes 12 values: 3
    // parent outcomes times 3, plus 3.
    ASSERT_EQ(addOrder.SetParentDistinguishedState(0, 0), VYN_NO_ERROR);
    ASSERT_EQ(addOrder.SetParentWeights(Doubles({3, 0.5})), VYN_NO_ERROR);
    ASSERT_EQ(addOrder.SetDefinition(Doubles({0, 1, 0, 0.2, 0.2, 0.6, 0.3, 0.4, 0.3, 0.1, 0.8, 0.1})),
              VYN_NO_ERROR);
    auto& dmOrder = dynamic_cast<VYN_demorgan&>(PerOrder(pdm, 1));
    // PDm's order-1 definition: one parent (itself) gets one weight and an inhibitor type, as
    // opposed to the barrier used for DmB.
    ASSERT_EQ(dmOrder.SetPriorBelief(0.3), VYN_NO_ERROR);
    ASSERT_EQ(dmOrder.SetParentWeights(Doubles({0.6})), VYN_NO_ERROR);
    ASSERT_EQ(dmOrder.SetParentTypes(Ints({VYN_DEMORGAN_INHIBITOR})), VYN_NO_ERROR);
  }

  void BuildCases(int season, int speed) {
    // The "temporal" case holds two per-slice Weather entries, plain evidence winter (outcome 2)
    // for Season, and Report as its target.
    VYN_simpleCase* temporal = net.AddCase("temporal");
    ASSERT_NE(temporal, nullptr);
    const int weather = net.FindNode("Weather");
    ASSERT_EQ(temporal->AppendTemporalEvidence(weather, 1, 0), VYN_NO_ERROR);
    ASSERT_EQ(temporal->AppendTemporalEvidence(weather, 0, 3), VYN_NO_ERROR);
    ASSERT_EQ(temporal->AddEvidence(season, 2), VYN_NO_ERROR);
    ASSERT_EQ(temporal->AddTarget(net.FindNode("Report")), VYN_NO_ERROR);
    // The "equation" case fills every metadata field. A negative modified time and a description
    // with newline, tab and backslash test how these fields are written. Its evidence is the
    // continuous value 1/3 for Speed.
    VYN_simpleCase* equation = net.AddCase("equation");
    ASSERT_NE(equation, nullptr);
    equation->SetCategory("tests");
    equation->SetCreated(1700000000);
    equation->SetModified(-3);
    equation->SetDescription("Speed measured\nby radar\t(C:\\logs)");
    ASSERT_EQ(equation->AddEvidence(speed, 1.0 / 3), VYN_NO_ERROR);
    ASSERT_EQ(equation->AddTarget(net.FindNode("Dist")), VYN_NO_ERROR);
  }

  void BuildLayout(int season, int sprinkler) {
    // Outside is placed in the main submodel and Garden inside Outside. Season moves to Outside
    // and Sprinkler to Garden, so nesting shows up in both the submodel and node lines.
    VYN_submodelHandler& subs = net.Submodels();
    const int outside = subs.CreateSubmodel(VYN_MAIN_SUBMODEL, "Outside");
    ASSERT_GE(outside, 0);
    const int garden = subs.CreateSubmodel(outside, "Garden");
    ASSERT_GE(garden, 0);
    subs.GetSubmodel(outside)->header.SetName("Out of doors");
    ASSERT_EQ(net.GetNode(season)->SetSubmodel(outside), VYN_NO_ERROR);
    ASSERT_EQ(net.GetNode(sprinkler)->SetSubmodel(garden), VYN_NO_ERROR);
    // One rectangle is filled once and then changed between uses. The main text box is at 100,40;
    // the Garden box differs only in center_X = 10. The plate later uses 300,200 with size
    // 500x240.
    VYN_rectangle box;
    box.center_X = 100;
    box.center_Y = 40;
    box.width = 120;
    box.height = 30;
    VYN_textBoxList& mainBoxes = subs.GetSubmodel(VYN_MAIN_SUBMODEL)->textBoxes;
    mainBoxes.rectangles.Add(box);
    // The angle brackets must be escaped in XML text.
    mainBoxes.texts.Add("Read me <first>");
    VYN_textBoxList& gardenBoxes = subs.GetSubmodel(garden)->textBoxes;
    box.center_X = 10;
    gardenBoxes.rectangles.Add(box);
    gardenBoxes.texts.Add("Garden note");
    // Every node is positioned from its handle, so a node with handle 3 is centred at 70,35 with
    // size 76x36.
    for (int h = net.GetFirstNode(); h >= 0; h = net.GetNextNode(h)) {
      VYN_rectangle& r = net.GetNode(h)->Info()->screenInfo.position;
      r.center_X = 40 + 10 * h;
      r.center_Y = 20 + 5 * h;
      r.width = 76;
      r.height = 36;
    }
    net.GetNode(season)->Info()->header.SetName("Season of the year");
    box.center_X = 300;
    box.center_Y = 200;
    box.width = 500;
    box.height = 240;
    // FactCollector::Layout reads the two numbers back as left and right.
    net.FindDbn()->SetPlatePosition(box, 30, 40);
  }
};

// Everything of a network that the format holds, as lines of text and named
// numbers, for comparing two networks.
struct Facts {
  // The lines are compared exactly and in order. Each number carries a key such as
  // "Season.table[2]" and is compared within a tolerance, so rounding in written numbers does not
  // fail a line.
  std::vector<std::string> lines;
  std::vector<std::pair<std::string, double>> numbers;
};

// Appends facts in a fixed order: network settings, properties, EPIS, the nodes in handle order,
// cases, then layout. ExpectSameFacts compares by position, so this order must be the same for
// both networks.
class FactCollector {
 public:
  explicit FactCollector(Facts& f) : facts(f) {}

  void Collect(VYN_network& net) {
    Line("network " + Text(net.Header().GetId()) + " samples " + std::to_string(net.GetNumberOfSamples()) +
         " disc " + std::to_string(net.GetNumberOfDiscretizationSamples()) + " zero " +
         std::to_string(net.IsZeroAvoidanceEnabled()) + " slices " + std::to_string(net.GetNumberOfSlices()));
    Properties("network", net.UserProperties());
    const VYN_EPISParams& e = net.GetEPISParams();
    Line("epis " + std::to_string(e.proplen) + " " + std::to_string(e.numstates1) + " " +
         std::to_string(e.numstates2) + " " + std::to_string(e.numstates3));
    Numbers("epis", {e.eps1, e.eps2, e.eps3, e.eps4});
    for (int h = net.GetFirstNode(); h >= 0; h = net.GetNextNode(h)) Node(net, h);
    for (int c = 0; c < net.GetNumberOfCases(); ++c) Case(net, *net.GetCase(c));
    Layout(net);
  }

 private:
  // A null string becomes "(null)", so a missing string and an empty one give different facts.
  static std::string Text(const char* s) { return s != nullptr ? s : "(null)"; }
  void Line(const std::string& s) { facts.lines.push_back(s); }
  // Each value gets its index in the key, so {e.eps1, e.eps2} under "epis" yields "epis[0]" and
  // "epis[1]".
  void Numbers(const std::string& key, const std::vector<double>& values) {
    for (std::size_t i = 0; i < values.size(); ++i) {
      facts.numbers.emplace_back(key + "[" + std::to_string(i) + "]", values[i]);
    }
  }
  // When NumItems is 0, the array is read up to GetSize. This covers arrays that were filled by
  // size only, such as those made by netbuild.h's Doubles.
  static std::vector<double> Values(const VYN_doubleArray& a) {
    std::vector<double> out;
    const int n = a.NumItems() > 0 ? a.NumItems() : a.GetSize();
    for (int i = 0; i < n; ++i) out.push_back(a.Subscript(i));
    return out;
  }
  // Comma-separated, with no spaces; an empty array gives "".
  static std::string Join(const VYN_intArray& a) {
    std::string out;
    for (int i = 0; i < a.NumItems(); ++i) out += (i > 0 ? "," : "") + std::to_string(a.Subscript(i));
    return out;
  }
  // Node ids, in handle order, for the given handles. Facts name nodes by id, so networks whose
  // handles differ can still be compared.
  static std::string Ids(VYN_network& net, const VYN_intArray& handles) {
    std::string out;
    for (int i = 0; i < handles.NumItems(); ++i) {
      out += (i > 0 ? "," : "") + Text(net.GetNode(handles.Subscript(i))->GetId());
    }
    return out;
  }
  void Properties(const std::string& owner, const VYN_userProperties& p) {
    for (int i = 0; i < p.GetNumberOfProperties(); ++i) {
      Line(owner + " property " + Text(p.GetPropertyName(i)) + "=" + Text(p.GetPropertyValue(i)));
    }
  }

  // The parameters of a definition, by kind.
  void Definition(const std::string& key, VYN_nodeDefinition* d) {
    // Writes one line with the type and outcome names. It then adds the parameters of the detected
    // definition kind. Any kind not listed below, other than a list, falls through to its table of
    // numbers; a list (decision) adds nothing beyond its names.
    if (d == nullptr) {
      Line(key + " no definition");
      return;
    }
    std::string line = key + " type " + std::to_string(d->GetType());
    const VYN_idArray* names = d->GetOutcomesNames();
    for (int i = 0; names != nullptr && i < names->NumItems(); ++i) line += (i ? "," : " states ") + Text(names->Subscript(i));
    Line(line);
    if (auto* noisyMax = dynamic_cast<VYN_noisyMAX*>(d)) {
      for (const VYN_intArray& order : noisyMax->GetStrengthOrders()) Line(key + " strengths " + Join(order));
      Numbers(key + ".weights", Values(noisyMax->GetCiWeights().GetItems()));
    } else if (auto* adder = dynamic_cast<VYN_noisyAdder*>(d)) {
      Line(key + " adder " + std::to_string(adder->GetFunction()) + " " +
           std::to_string(adder->GetDistinguishedState()) + " " + Join(adder->GetParentDistinguishedStates()));
      Numbers(key + ".parentWeights", Values(adder->GetParentWeights()));
      Numbers(key + ".weights", Values(adder->GetCiWeights().GetItems()));
    } else if (auto* cast = dynamic_cast<VYN_cast*>(d)) {
      Numbers(key + ".cast", {cast->GetBaseline()});
      Numbers(key + ".positive", Values(cast->GetPositiveWeights()));
      Numbers(key + ".negative", Values(cast->GetNegativeWeights()));
    } else if (auto* demorgan = dynamic_cast<VYN_demorgan*>(d)) {
      Line(key + " types " + Join(demorgan->GetParentTypes()));
      Numbers(key + ".prior", {demorgan->GetPriorBelief()});
      Numbers(key + ".parentWeights", Values(demorgan->GetParentWeights()));
    } else if (auto* equation = dynamic_cast<VYN_equation*>(d)) {
      std::string text;
      // WriteExact gives the equation's text, so the comparison is on the text and not on computed
      // values.
      equation->GetEquation().WriteExact(text);
      Line(key + " equation " + text);
      Numbers(key + ".bounds", {equation->GetLowerBound(), equation->GetUpperBound()});
      for (const auto& interval : equation->GetDiscIntervals()) {
        Line(key + " interval " + interval.first);
        Numbers(key + ".interval." + interval.first, {interval.second});
      }
    } else if (auto* mau = dynamic_cast<VYN_mau*>(d)) {
      std::vector<std::string> texts;
      mau->GetExpressions(texts);
      for (const std::string& text : texts) Line(key + " expression " + text);
      Numbers(key + ".weights", Values(mau->GetWeights().GetItems()));
    } else if (dynamic_cast<VYN_list*>(d) == nullptr) {
      VYN_doubleArray* table = nullptr;
      if (d->GetDefinition(&table) == VYN_NO_ERROR && table != nullptr) Numbers(key + ".table", Values(*table));
    }
  }

  // For one node, records its normal-arc parents, target flag, temporal type, definition,
  // properties, diagnosis data and cost. Plate nodes also get a parent line and a definition for
  // each temporal order, keyed like "Weather@2".
  void Node(VYN_network& net, int h) {
    VYN_node* node = net.GetNode(h);
    const std::string id = Text(node->GetId());
    Line("node " + id + " parents " + Ids(net, net.GetParents(h, VYN_ARC_NORMAL)) + " target " +
         std::to_string(net.IsTarget(h)) + " temporal " + std::to_string(net.GetTemporalType(h)));
    Definition(id, node->Definition());
    Properties(id, node->Info()->userProperties);
    if (const VYN_extraDefinition* x = node->ExtraDefinition()) {
      // The default outcome is recorded only when it is flagged as set, otherwise -1, so an
      // unflagged stored default does not count as a difference.
      std::string line = id + " diagnosis " + std::to_string(x->GetTroubleType()) + " ranked " +
                         std::to_string(x->IsRanked()) + " mandatory " + std::to_string(x->IsMandatory()) +
                         " default " + std::to_string(x->IsSetAsDefault() ? x->GetDefaultOutcome() : -1) +
                         " faults " + Join(x->GetFaultStates()) + " labels";
      for (int i = 0; i < x->GetFaultLabels().NumItems(); ++i) line += " " + Text(x->GetFaultLabels().Subscript(i));
      Line(line);
    }
    const VYN_intArray& costParents = net.GetParents(h, VYN_ARC_OBSERVATION_COST);
    const VYN_nodeCost* cost = node->ObservCost();
    Line(id + " cost parents " + Ids(net, costParents));
    // A node without a cost object gets the cost-parents line but no cost numbers.
    if (cost != nullptr) Numbers(id + ".cost", Values(cost->GetCosts().GetItems()));
    // Per-order definitions are gathered only for plate nodes. Anchor, terminal and plain nodes
    // stop here.
    if (net.GetTemporalType(h) != VYN_TEMPORAL_PLATE) return;
    VYN_intArray orders;
    VYN_intArray parents;
    net.GetTemporalOrders(h, orders);
    for (int i = 0; i < orders.NumItems(); ++i) {
      const int order = orders.Subscript(i);
      net.GetTemporalParents(h, order, parents);
      const std::string key = id + "@" + std::to_string(order);
      Line(key + " temporal parents " + Ids(net, parents));
      Definition(key, net.FindDbn()->GetDefinition(h, order));
    }
  }

  void Case(VYN_network& net, const VYN_simpleCase& c) {
    // Each evidence item is read as an outcome, as a value and as slice pairs, so one line covers
    // every kind. Where a read leaves a variable unchanged, its start value of -1, 0 or an empty
    // list is what gets recorded.
    const std::string key = "case " + c.GetName();
    Line(key + " category " + c.GetCategory() + " created " + std::to_string(c.GetCreated()) + " modified " +
         std::to_string(c.GetModified()) + " description " + c.GetDescription());
    for (int e = 0; e < c.GetNumberOfEvidence(); ++e) {
      int handle = c.GetHandle(e);
      int outcome = -1;
      double value = 0;
      std::vector<std::pair<int, int>> pairs;
      c.GetEvidence(e, handle, outcome);
      c.GetEvidence(e, handle, value);
      c.GetEvidence(e, handle, pairs);
      std::string line = key + " evidence " + Text(net.GetNode(handle)->GetId()) + " " + std::to_string(outcome);
      for (const auto& p : pairs) line += " " + std::to_string(p.first) + ":" + std::to_string(p.second);
      Line(line);
      Numbers(key + ".value" + std::to_string(e), {value});
    }
    for (int t = 0; t < c.GetNumberOfTargets(); ++t) {
      Line(key + " target " + Text(net.GetNode(c.GetTarget(t))->GetId()));
    }
  }

  // What the pelix section holds of the layout.
  void Layout(VYN_network& net) {
    // Submodels are visited in PartialOrdering's order. The parent column is "-" when GetSubmodel
    // returns null for the parent. Text boxes record their text and centre only.
    VYN_intArray subs;
    net.Submodels().PartialOrdering(subs);
    for (int i = 0; i < subs.NumItems(); ++i) {
      const VYN_submodel* s = net.Submodels().GetSubmodel(subs.Subscript(i));
      const VYN_submodel* parent = net.Submodels().GetSubmodel(net.Submodels().GetParent(subs.Subscript(i)));
      std::string line = "submodel " + Text(s->header.GetId()) + " in " +
                         (parent != nullptr ? Text(parent->header.GetId()) : "-") + " name " +
                         Text(s->header.GetName()) + " boxes";
      for (int b = 0; b < s->textBoxes.texts.NumItems(); ++b) {
        const VYN_rectangle& r = s->textBoxes.rectangles.Subscript(b);
        line += " [" + Text(s->textBoxes.texts.Subscript(b)) + " " + std::to_string(r.center_X) + "," +
                std::to_string(r.center_Y) + "]";
      }
      Line(line);
    }
    for (int h = net.GetFirstNode(); h >= 0; h = net.GetNextNode(h)) {
      const VYN_node* node = net.GetNode(h);
      const VYN_rectangle& r = node->Info()->screenInfo.position;
      Line("layout " + Text(node->GetId()) + " in " +
           Text(net.Submodels().GetSubmodel(node->Submodel())->header.GetId()) + " name " +
           Text(node->Info()->header.GetName()) + " at " + std::to_string(r.center_X) + "," +
           std::to_string(r.center_Y) + " " + std::to_string(r.width) + "x" + std::to_string(r.height));
    }
    // The plate line is written only when the network has a DBN part.
    if (const VYN_dbnImpl* dbn = net.FindDbn()) {
      VYN_rectangle plate;
      int left = 0;
      int right = 0;
      dbn->GetPlatePosition(plate, left, right);
      Line("plate " + std::to_string(plate.center_X) + "," + std::to_string(plate.center_Y) + " " +
           std::to_string(plate.width) + "x" + std::to_string(plate.height) + " " + std::to_string(left) + " " +
           std::to_string(right));
    }
  }

  Facts& facts;
};

inline Facts FactsOf(VYN_network& net) {
  // A fresh Facts is filled by a temporary collector and returned.
  Facts f;
  FactCollector(f).Collect(net);
  return f;
}

// The two texts are equal; otherwise the first line that differs is shown.
inline void ExpectSameText(const std::string& got, const std::string& want, const std::string& what) {
  // Lines are counted from 1. The first line that differs is reported, and "(end)" marks a text
  // that ran out. Equal lines in strings that differ mean the line ends differ: "a\nb" and
  // "a\nb\n" both give the lines a and b.
  if (got == want) return;
  std::istringstream a(got);
  std::istringstream b(want);
  std::string x;
  std::string y;
  for (int line = 1;; ++line) {
    const bool moreA = static_cast<bool>(std::getline(a, x));
    const bool moreB = static_cast<bool>(std::getline(b, y));
    if (!moreA && !moreB) break;
    if (!moreA || !moreB || x != y) {
      ADD_FAILURE() << what << ": line " << line << " is\n  " << (moreA ? x : "(end)") << "\nexpected\n  "
                    << (moreB ? y : "(end)");
      return;
    }
  }
  ADD_FAILURE() << what << ": the texts differ in their line ends";
}

// Both networks hold the same facts; numbers equal within a relative
// tolerance (exactly for 0 and the special values).
inline void ExpectSameFacts(VYN_network& want, VYN_network& got, double relative) {
  // A difference in line count is reported, and then the common lines are still compared. The keys
  // of the numbers must match exactly, and ASSERT stops at the first mismatch, since later pairs
  // would be misaligned. Equal numbers pass outright. Otherwise the allowed gap is relative to
  // want's value: with relative = 1e-9, a value of 2.0 may differ by 2e-9, while a zero must match
  // exactly.
  const Facts a = FactsOf(want);
  const Facts b = FactsOf(got);
  EXPECT_EQ(b.lines.size(), a.lines.size());
  for (std::size_t i = 0; i < a.lines.size() && i < b.lines.size(); ++i) EXPECT_EQ(b.lines[i], a.lines[i]);
  ASSERT_EQ(b.numbers.size(), a.numbers.size());
  for (std::size_t i = 0; i < a.numbers.size(); ++i) {
    ASSERT_EQ(b.numbers[i].first, a.numbers[i].first);
    const double x = a.numbers[i].second;
    const double y = b.numbers[i].second;
    if (x == y) continue;
    EXPECT_LE(std::fabs(x - y), relative * std::fabs(x)) << a.numbers[i].first << ": " << x << " vs " << y;
  }
}

}  // namespace xvyntest

#endif  // VYN_TESTS_FORMATS_XML_XVYNTEST_H
