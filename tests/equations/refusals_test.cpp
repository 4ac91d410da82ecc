// Calls on equation and hybrid nodes refused for a bad argument: each
// answers its code, logs exactly one message that says what was wrong
// (naming the node where the message is the engine's own), and leaves every
// node as it was. The network file formats cannot hold all these kinds, so
// the comparison reads what the nodes hold directly. The network:
//
//   x ---> y      z        r ~~ s     x, y, z: equation nodes; y = 2*x, x and y
//                                     discretised, y with a table, beliefs and
//                                     evidence; r, s: a coupled pair
//
//   c ---> d ---> h    c: continuous chance node on [0, 10], observed
//   |`------------^    d, k: discrete children of c (3 and 2 states, softmax
//   `----> k           elements); h: continuous equation node on [-5, 20]
#include "equations/defdchildhparent.h"
#include "equations/defequation.h"
#include "equations/defequationscc.h"
#include "equations/defhybrid.h"
#include "equations/helement.h"
#include "equations/valcontinuous.h"
#include "equations/valequationevaluation.h"
#include "defarrays.h"
#include "foundation/dmatrix.h"
#include "foundation/doublearray.h"
#include "foundation/errorstrings.h"
#include "foundation/idarray.h"
#include "foundation/intarray.h"
#include "foundation/stringarray.h"
#include "netbuild.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodedef.h"
#include "network/nodeval.h"
#include "vyntest.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <iterator>
#include <iomanip>
#include <limits>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace refusals_test {
namespace {

using Intervals = std::vector<std::pair<std::string, double>>;

// A bound of NaN fails every comparison, so IntervalBoundNaN is refused as "not above" the lower
// bound of y's range.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// One element as the snapshot shows it.
std::string Describe(const VYN_Helement* e) {
  // A missing element still prints as a word, so an empty cell of an element matrix shows in the
  // snapshot and can be compared like any other.
  if (e == nullptr) return "none";
  // The casts are tried in this order and the first kind that matches decides the text; an element
  // of none of these kinds reads "other".
  if (const auto* q = dynamic_cast<const VYN_equationElement*>(e)) return "equation " + q->GetEquation();
  if (dynamic_cast<const VYN_distributionElement*>(e) != nullptr) return "distribution";
  // The state count and every expression text go into the line, so a change to any part of a
  // softmax element changes the snapshot.
  if (const auto* s = dynamic_cast<const VYN_softmaxElement*>(e)) {
    std::string out = "softmax " + std::to_string(s->GetNumStates());
    for (const std::string& t : s->GetTexts()) out += " " + t;
    return out;
  }
  if (const auto* v = dynamic_cast<const VYN_vectorElement*>(e)) return "vector " + std::to_string(v->GetNumStates());
  return "other";
}

// Each test gets a freshly built network from SetUp, so a refusal that did change something cannot
// leak into the next case.
class RefusalTest : public vyntest::VynTest {
 public:
  void SetUp() override {
    VynTest::SetUp();
    // x, y and z are created before any discretisation is set, and y's equation names x.
    x = build.Equation("x", "x = 1");
    y = build.Equation("y", "y = 2*x");
    z = build.Equation("z", "z = 0");
    // Per the expected messages, y's range runs from -1 to 1, so y's last interval ends at the
    // range's upper bound.
    ASSERT_EQ(Eq(x).SetDiscIntervals({{"a", 0}, {"b", 1}}), VYN_NO_ERROR);
    ASSERT_EQ(Eq(y).SetDiscIntervals({{"lo", -0.5}, {"mid", 0.5}, {"hi", 1}}), VYN_NO_ERROR);
    // Six probabilities are 3 intervals of y times 2 intervals of its parent x, the count
    // TableOfAnotherLength names. Each column of three sums to 1: 0.2 + 0.3 + 0.5 and 0.5 + 0.3 +
    // 0.2.
    ASSERT_EQ(Eq(y).SetDiscProbs(vyntest::Doubles({0.2, 0.3, 0.5, 0.5, 0.3, 0.2})), VYN_NO_ERROR);
    // One belief per interval of y, three in all, which BeliefsOfAnotherLength checks against.
    ASSERT_EQ(EqValue(y).SetDiscBeliefs({0.1, 0.2, 0.7}), VYN_NO_ERROR);
    // Evidence at a number rather than at an outcome makes y the first such node for the
    // probability-of-evidence test.
    ASSERT_EQ(EqValue(y).SetEvidence(0.5), VYN_NO_ERROR);
    // The members are set before s's equation, because an equation may only name the node, its
    // parents or its members; "s = r/2" would otherwise be refused like
    // CoupledEquationNamingAStranger.
    r = build.Coupled("r", {});
    s = build.Coupled("s", {});
    ASSERT_EQ(Scc(r).SetOtherSCCVars({"s"}), VYN_NO_ERROR);
    ASSERT_EQ(Scc(s).SetOtherSCCVars({"r"}), VYN_NO_ERROR);
    ASSERT_EQ(Scc(s).SetEquation("s = r/2"), VYN_NO_ERROR);

    // c is observed at 2.5, a number, so it becomes the first node so observed once y's evidence
    // is cleared.
    c = build.Distribution("c", {}, {"Normal(5, 2)"}, 0, 10);
    build.Observe(c, 2.5);
    d = build.Softmax("d", 3, {c}, {{"c", "1"}});
    k = build.Softmax("k", 2, {c}, {{"c"}});
    // The names d0, d1 and d2 are what StateRenamedToAnother collides with ("outcome 2 has it").
    ASSERT_EQ(Def(d).RenameOutcomes(vyntest::Texts({"d0", "d1", "d2"})), VYN_NO_ERROR);
    // One equation per state of d gives h an element matrix of 3 x 1, the size the element
    // refusals report.
    h = build.HEquation("h", {d, c}, {"c", "c + 1", "c + 2"}, -5, 20);
    // SetUp stops if building logged anything; each refusal can then be held to exactly one
    // message of its own. On failure the stream shows the message.
    ASSERT_EQ(ErrorH.GetErrorMessage(0), nullptr) << ErrorH.GetErrorMessage(0);
  }

  // The node is not checked for null, and the reference casts below throw std::bad_cast when the
  // node is of another kind.
  VYN_nodeDefinition& Def(int node) { return *net.GetNode(node)->Definition(); }
  VYN_equation& Eq(int node) { return dynamic_cast<VYN_equation&>(Def(node)); }
  VYN_equationSCC& Scc(int node) { return dynamic_cast<VYN_equationSCC&>(Def(node)); }
  VYN_defHybrid& Hybrid(int node) { return dynamic_cast<VYN_defHybrid&>(Def(node)); }
  VYN_valEqEvaluation& EqValue(int node) { return dynamic_cast<VYN_valEqEvaluation&>(*net.GetNode(node)->Value()); }

  // Everything the nodes hold: parents, value flags, and by kind the
  // equation, range, intervals, table and result; the members; the element
  // matrix, range, states and evidence.
  std::string Snapshot() {
    // Seventeen significant digits round-trip any double, so a change in the last bit of a stored
    // value makes the snapshots differ.
    std::ostringstream out;
    out << std::setprecision(17);
    // Nodes are walked in the network's own order until it answers a negative handle.
    for (int node = net.GetFirstNode(); node >= 0; node = net.GetNextNode(node)) {
      VYN_nodeDefinition& def = Def(node);
      const VYN_nodeValue& value = *net.GetNode(node)->Value();
      out << net.GetNode(node)->GetId() << " " << def.GetTypeName() << " flags " << value.GetValueFlags()
          << " parents";
      const VYN_intArray& parents = net.GetParents(node);
      for (int i = 0; i < parents.NumItems(); ++i) out << " " << net.GetNode(parents[i])->GetId();
      // The sections below are independent checks, not a choice of one, so a node whose definition
      // or value is of several kinds prints every matching section.
      if (auto* eq = dynamic_cast<VYN_equation*>(&def)) {
        std::string text;
        eq->GetEquation().Write(text);
        out << "\n  " << text << " [" << eq->GetLowerBound() << ", " << eq->GetUpperBound() << "]";
        for (const auto& interval : eq->GetDiscIntervals()) out << " " << interval.first << " " << interval.second;
        out << "\n  table";
        // A node without intervals, such as z, may have no table; the loop condition guards the
        // null pointer.
        const VYN_Dmatrix* table = eq->GetDiscProbs();
        for (int i = 0; table != nullptr && i < table->GetSize(); ++i) out << " " << table->Subscript(i);
      }
      if (auto* scc = dynamic_cast<VYN_equationSCC*>(&def)) {
        std::string text;
        scc->GetEquation().Write(text);
        out << "\n  " << text << " members";
        for (const std::string& member : scc->GetOtherSCCVars()) out << " " << member;
      }
      if (const auto* result = dynamic_cast<const VYN_valEqEvaluation*>(&value)) {
        double evidence = 0;
        result->GetEvidence(evidence);
        out << "\n  evidence " << evidence << " mean " << result->GetMean() << " deviation " << result->GetStdDev()
            << " samples " << result->GetSamples().size() << " beliefs";
        for (double b : result->GetDiscBeliefs()) out << " " << b;
      }
      if (auto* hybrid = dynamic_cast<VYN_defHybrid*>(&def)) {
        out << "\n  elements";
        const VYN_intArray& dims = hybrid->GetHmatrix().GetDimensions();
        for (int i = 0; i < dims.NumItems(); ++i) out << " " << dims[i];
        for (int i = 0; i < hybrid->GetSize(); ++i) out << "; " << Describe(hybrid->GetHmatrix().GetElement(i));
        double lower = 0;
        double upper = 0;
        // The range line appears only when both bounds answer no error; the discrete children d
        // and k have no range, so they print none.
        if (hybrid->GetLowerBound(lower) == VYN_NO_ERROR && hybrid->GetUpperBound(upper) == VYN_NO_ERROR) {
          out << "\n  [" << lower << ", " << upper << "]";
        }
      }
      // Kinds without outcomes answer null here and print no states line.
      if (const VYN_idArray* names = def.GetOutcomesNames()) {
        out << "\n  states";
        for (int i = 0; i < names->NumItems(); ++i) out << " " << names->Subscript(i);
      }
      if (const auto* continuous = dynamic_cast<const VYN_valcontinuous*>(&value)) {
        double evidence = 0;
        continuous->GetEvidence(evidence);
        out << "\n  evidence " << evidence << " samples " << continuous->GetSampleCount();
      }
      out << "\n";
    }
    return out.str();
  }

  // net is declared before build, so it is constructed first and the builder's reference binds to
  // a live network.
  VYN_network net;
  vyntest::Builder build{net};
  // All handles are -1 until SetUp assigns them.
  int x = -1, y = -1, z = -1, r = -1, s = -1, c = -1, d = -1, k = -1, h = -1;
};

// One refused call: its test name, the call made on a fresh fixture, and the status code and exact
// logged message it must give.
struct Refusal {
  const char* name;
  std::function<int(RefusalTest&)> call;  // answers the call's status
  int code;
  const char* message;
};

// Without this, gtest would print the raw bytes of the std::function when a case fails; only the
// name is printed.
void PrintTo(const Refusal& refusal, std::ostream* os) { *os << refusal.name; }

// Each entry is instantiated as its own test, so each call runs on the network as SetUp leaves it.
const Refusal kRefusals[] = {
    // Equations: the engine's reasons, as the equation nodes always gave them.
    {"EquationNamingNoNode", [](RefusalTest& f) { return f.Eq(f.y).SetEquation("y = q", nullptr, nullptr); },
     VYN_OUT_OF_RANGE, "Unknown node identifier: q"},
    {"EquationClosingACycle", [](RefusalTest& f) { return f.Eq(f.x).SetEquation("x = y", nullptr, nullptr); },
     VYN_OUT_OF_RANGE, "Node y can't be used in equation for current node, because it would result in a cycle."},
    {"EquationThatDoesNotParse", [](RefusalTest& f) { return f.Eq(f.y).SetEquation("y = 2*", nullptr, nullptr); },
     VYN_OUT_OF_RANGE, "Factor expected"},
    {"CoupledEquationNamingAStranger", [](RefusalTest& f) { return f.Scc(f.s).SetEquation("s = x"); },
     VYN_OUT_OF_RANGE,
     "Equation contains a variable (x) which is not ID of this node, one of its parents, or one of its scc "
     "varaibles."},
    {"MemberThatIsNotCoupled", [](RefusalTest& f) { return f.Scc(f.s).SetOtherSCCVars({"r", "z"}); },
     VYN_OUT_OF_RANGE, "Failed in setting other scc variables: variable (z) is not a scc node."},

    // Discretisation
    {"OneInterval", [](RefusalTest& f) { return f.Eq(f.y).SetDiscIntervals({{"all", 1}}); }, VYN_OUT_OF_RANGE,
     "Node [y] needs at least 2 discretisation intervals: 1 given"},
    {"IntervalIdentifierTwice",
     [](RefusalTest& f) {
       // "lo" appears at positions 0 and 2; the message names the earlier holder, interval 0.
       return f.Eq(f.y).SetDiscIntervals({{"lo", 0}, {"hi", 0.5}, {"lo", 1}});
     },
     VYN_ILLEGAL_IDENTIFIER, "Node [y] cannot take the interval identifier [lo]: interval 0 has it"},
    {"IntervalIdentifierThatIsNoIdentifier",
     [](RefusalTest& f) {
       return f.Eq(f.y).SetDiscIntervals({{"lo", 0}, {"", 1}});
     },
     VYN_ILLEGAL_IDENTIFIER,
     "Node [y] cannot take the interval identifier []: it is not a letter followed by letters, digits and \"_\""},
    {"IntervalBoundsFalling",
     [](RefusalTest& f) {
       // The second upper bound, 0, is below the first, 0.5, so the bounds fall instead of rising.
       return f.Eq(f.y).SetDiscIntervals({{"lo", 0.5}, {"mid", 0}, {"hi", 1}});
     },
     VYN_INVALID_VALUE,
     "Node [y] cannot take the upper bound 0 for its interval 1: it is not above the upper bound 0.5 of interval 0"},
    {"IntervalBoundNaN",
     [](RefusalTest& f) {
       return f.Eq(f.y).SetDiscIntervals({{"lo", kNaN}, {"hi", 1}});
     },
     VYN_INVALID_VALUE,
     "Node [y] cannot take the upper bound NaN for its interval 0: it is not above the lower bound -1 of its range"},
    {"IntervalBoundBeyondTheRange",
     [](RefusalTest& f) {
       // 1.5 lies beyond y's upper bound of 1, although 2 comes later and is the first to exceed
       // it in value.
       return f.Eq(f.y).SetDiscIntervals({{"lo", 0}, {"mid", 1.5}, {"hi", 2}});
     },
     VYN_INVALID_VALUE,
     "Node [y] cannot take the upper bound 1.5 for its interval 1: it is not below the upper bound 1 of its range"},
    {"TableOfAnotherLength",
     [](RefusalTest& f) {
       // Two probabilities where y's table needs 3 x 2 = 6.
       return f.Eq(f.y).SetDiscProbs(vyntest::Doubles({0.5, 0.5}));
     },
     VYN_OUT_OF_RANGE, "Node [y] takes 6 probabilities for its discretised table: 2 given"},
    {"TableWithoutIntervals",
     [](RefusalTest& f) {
       // z was given no intervals in SetUp, so no table length is possible at all.
       return f.Eq(f.z).SetDiscProbs(vyntest::Doubles({1}));
     },
     VYN_OUT_OF_RANGE, "Node [z] cannot take a discretised table: it has no discretisation intervals"},
    {"SamplingWithoutIntervals", [](RefusalTest& f) { return f.Eq(f.z).UpdateDiscProbs(1, nullptr); },
     VYN_OUT_OF_RANGE, "Node [z] cannot be discretised: it has no discretisation intervals"},
    {"BeliefsOfAnotherLength", [](RefusalTest& f) { return f.EqValue(f.y).SetDiscBeliefs({0.5, 0.5}); },
     VYN_OUT_OF_RANGE, "Node [y] takes 3 discretised beliefs, one per interval: 2 given"},
    {"BeliefsWithoutIntervals", [](RefusalTest& f) { return f.EqValue(f.z).SetDiscBeliefs({1}); },
     VYN_WRONG_NODE_TYPE, "Node [z] takes no discretised beliefs: it has no discretisation intervals"},
    {"BeliefsOfACoupledNode", [](RefusalTest& f) { return f.EqValue(f.s).SetDiscBeliefs({1}); },
     VYN_WRONG_NODE_TYPE, "Node [s] takes no discretised beliefs: it has no discretisation intervals"},

    // Elements
    {"ElementOutsideTheMatrix",
     [](RefusalTest& f) {
       // The element lives in a unique_ptr and is freed when the lambda returns; the call is only
       // handed its address.
       auto kept = std::make_unique<VYN_equationElement>("c + 9");
       // Row 3 is one past the last of the three rows of h's 3 x 1 matrix.
       return f.Hybrid(f.h).SetHelement(vyntest::Ints({3, 0}), kept.get());
     },
     VYN_OUT_OF_RANGE, "Node [h] has no element at the coordinates (3, 0): its element matrix is 3 x 1"},
    {"ElementWithoutTheTrailingCoordinate",
     [](RefusalTest& f) {
       auto kept = std::make_unique<VYN_equationElement>("c + 9");
       // A single coordinate where the matrix has two dimensions is refused, not read as a row.
       return f.Hybrid(f.h).SetHelement(vyntest::Ints({1}), kept.get());
     },
     VYN_OUT_OF_RANGE, "Node [h] has no element at the coordinates (1): its element matrix is 3 x 1"},
    {"NullElement", [](RefusalTest& f) { return f.Hybrid(f.c).SetHelement(vyntest::Ints({0}), nullptr); },
     VYN_OUT_OF_RANGE, "Node [c] cannot take a null element"},

    // Kinds without states or range
    {"StateOfAContinuousNode", [](RefusalTest& f) { return f.Hybrid(f.c).AddState("more"); }, VYN_WRONG_NODE_TYPE,
     "Node [c] is of kind DISTRIBUTION, which has no states to edit"},
    {"StateCountOfAContinuousNode", [](RefusalTest& f) { return f.Hybrid(f.h).SetNumberOfStates(3); },
     VYN_WRONG_NODE_TYPE, "Node [h] is of kind HEQUATION, which has no states to edit"},
    {"StateOrderOfAContinuousNode",
     [](RefusalTest& f) {
       return f.Hybrid(f.h).ChangeOrderOfStates(vyntest::Ints({0}));
     },
     VYN_WRONG_NODE_TYPE, "Node [h] is of kind HEQUATION, which has no states to edit"},
    {"OutcomeOfAContinuousNode", [](RefusalTest& f) { return f.Def(f.c).RemoveOutcome(0); }, VYN_WRONG_NODE_TYPE,
     "Node [c] is of kind DISTRIBUTION, which has no outcomes to edit"},
    {"RangeOfADiscreteChild", [](RefusalTest& f) { return f.Hybrid(f.d).SetUpperBound(4); }, VYN_WRONG_NODE_TYPE,
     "Node [d] is of kind DCHILDHPARENT, which has no value range"},
    {"EvidenceOutcomeOfAContinuousNode", [](RefusalTest& f) { return f.net.GetNode(f.h)->Value()->SetEvidence(1); },
     VYN_WRONG_NODE_TYPE, "Node [h] takes no outcome as evidence"},

    // States of a discrete child
    {"StateRenamedToAnother", [](RefusalTest& f) { return f.Def(f.d).RenameOutcome(0, "d2"); }, VYN_OUT_OF_RANGE,
     "Node [d] cannot take the outcome identifier [d2]: outcome 2 has it"},
    {"StateRenamedToNoIdentifier", [](RefusalTest& f) { return f.Hybrid(f.d).RenameState(1, "2nd"); },
     VYN_OUT_OF_RANGE,
     "Node [d] cannot take the outcome identifier [2nd]: it is not a letter followed by letters, digits and \"_\""},
    {"MissingStateRenamed", [](RefusalTest& f) { return f.Hybrid(f.d).RenameState(3, "d3"); }, VYN_OUT_OF_RANGE,
     "Node [d] has no outcome at position 3: it has 3 outcomes"},
    {"TooFewStateNames",
     [](RefusalTest& f) {
       // Two names for d's three outcomes.
       return f.Def(f.d).RenameOutcomes(vyntest::Texts({"p", "q"}));
     },
     VYN_OUT_OF_RANGE, "Node [d] takes 3 outcome identifiers, one per outcome: 2 given"},
    {"StateInsertedOutOfRange", [](RefusalTest& f) { return f.Def(f.d).InsertOutcome(4, "late"); }, VYN_OUT_OF_RANGE,
     "Node [d] has no outcome at position 4: it has 3 outcomes"},
    {"StateInsertedBeforeTheFirst", [](RefusalTest& f) { return f.Hybrid(f.k).InsertState(-1, "early"); },
     VYN_OUT_OF_RANGE, "Node [k] has no outcome at position -1: it has 2 outcomes"},
    {"MissingStateRemoved", [](RefusalTest& f) { return f.Hybrid(f.d).RemoveState(3); }, VYN_OUT_OF_RANGE,
     "Node [d] has no outcome at position 3: it has 3 outcomes"},
    {"OneOfTheLastTwoStatesRemoved", [](RefusalTest& f) { return f.Def(f.k).RemoveOutcome(1); }, VYN_OUT_OF_RANGE,
     "Node [k] cannot lose an outcome: it keeps at least 2"},
    {"StateOrderNotAPermutation",
     [](RefusalTest& f) {
       // {2, 2, 0} repeats position 2 and leaves out 1, so it is not a permutation.
       return f.Def(f.d).ChangeOrderOfOutcomes(vyntest::Ints({2, 2, 0}));
     },
     VYN_OUT_OF_RANGE, "Node [d] cannot take that order of its outcomes: it is not a permutation of the 3 positions"},
    {"NoStates", [](RefusalTest& f) { return f.Hybrid(f.k).SetNumberOfStates(0); }, VYN_OUT_OF_RANGE,
     "Node [k] needs at least 1 outcome: 0 given"},
    {"EmptyStateList",
     [](RefusalTest& f) {
       return f.Def(f.k).SetNumberOfOutcomes(VYN_stringArray());
     },
     VYN_OUT_OF_RANGE, "Node [k] needs at least 1 outcome: 0 given"},
    {"NewStateListUnderChildren", [](RefusalTest& f) { return f.Def(f.d).SetNumberOfOutcomes(4); },
     VYN_NODE_HAS_CHILDREN, "Node [d] cannot take a new outcome list: it has children"},
};

class RefusedCallTest : public RefusalTest, public ::testing::WithParamInterface<Refusal> {};

// The network is snapshotted before the call and compared after it, so any state a refused call
// changed shows as a difference.
TEST_P(RefusedCallTest, AnswersItsCodeLogsWhyAndChangesNothing) {
  const Refusal& refusal = GetParam();
  const std::string before = Snapshot();
  // The log must be empty before the call, so the one message checked afterwards can only come
  // from this call.
  ASSERT_EQ(ErrorH.GetErrorMessage(0), nullptr);
  vyntest::ExpectRefused(refusal.call(*this), refusal.code, refusal.message);
  EXPECT_EQ(Snapshot(), before);
}

// The test name comes from each entry's name, so every name in kRefusals must be distinct and a
// valid test name.
INSTANTIATE_TEST_SUITE_P(Setters, RefusedCallTest, ::testing::ValuesIn(kRefusals),
                         [](const ::testing::TestParamInfo<Refusal>& p) { return std::string(p.param.name); });

// Evidence at a number has a density, not a probability: the probability
// of the evidence is refused by every method, each call naming the first
// node observed so (y, an equation node; then c, a continuous one), and
// the evidence stays as it was, however often it is asked.
TEST_F(RefusalTest, ProbabilityOfEvidenceAtNumbersIsRefusedAndKeepsTheEvidence) {
  // Four ways of computing the probability of evidence, two of them the same method with its flag
  // off and on.
  const std::function<bool(VYN_network&, double&)> methods[] = {
      [](VYN_network& n, double& p) { return n.CalcProbEvidence(p, false); },
      [](VYN_network& n, double& p) { return n.CalcProbEvidence(p, true); },
      [](VYN_network& n, double& p) { return n.CalcProbEvidence_JoinTree(p); },
      [](VYN_network& n, double& p) { return n.CalcProbEvidence_ChainRule(p); },
  };
  // y is built before c, so while y holds evidence it is named first; clearing it in the second
  // round leaves c as the first node observed at a number.
  for (const char* first : {"y", "c"}) {
    if (std::string(first) == "c") {
      ASSERT_EQ(EqValue(y).ClearEvidence(), VYN_NO_ERROR);
    }
    // The snapshot is taken after the clearing, so each round compares against its own starting
    // state.
    const std::string before = Snapshot();
    for (std::size_t m = 0; m < std::size(methods); ++m) {
      // Each method is called twice, to show a refused call leaves nothing behind that changes the
      // next one.
      for (int call = 0; call < 2; ++call) {
        SCOPED_TRACE(std::string(first) + ", method " + std::to_string(m) + ", call " + std::to_string(call));
        // p starts at 0.5, so finding -1 afterwards shows the method wrote its refusal value.
        double p = 0.5;
        EXPECT_FALSE(methods[m](net, p));
        EXPECT_EQ(p, -1.0);
        // After every call the log must hold exactly this one message, naming the node of the
        // current round.
        EXPECT_EQ(vyntest::TakeLoggedMessages(),
                  std::vector<std::string>{std::string("The probability of the evidence cannot be computed: node [") +
                                           first + "] is observed at a number, not at an outcome"});
        EXPECT_EQ(Snapshot(), before);
      }
    }
  }
}

// Queries answer "not there" or "not of this kind" without a message (the
// fixture checks that the log stays empty), and so does clearing evidence
// that is not there.
TEST_F(RefusalTest, QueriesLogNothing) {
  double lower = 0;
  double upper = 0;
  // y has three intervals, positions 0 to 2, so 3 is out of range.
  EXPECT_EQ(Eq(y).GetDiscInterval(3, lower, upper), VYN_OUT_OF_RANGE);
  // z has no intervals at all, which answers wrong kind rather than out of range.
  EXPECT_EQ(Eq(z).GetDiscInterval(0, lower, upper), VYN_WRONG_NODE_TYPE);
  VYN_Helement* element = nullptr;
  // The same coordinates that ElementOutsideTheMatrix refuses with a message are answered here
  // without one.
  EXPECT_EQ(Hybrid(h).GetHelement(vyntest::Ints({3, 0}), element), VYN_OUT_OF_RANGE);
  // Flat position 5 lies past the three elements of h.
  EXPECT_EQ(Hybrid(h).GetHelement(5, element), VYN_OUT_OF_RANGE);
  // c is a continuous parent of h, so it has no position among the discrete parents.
  EXPECT_EQ(Hybrid(h).GetPosOfDiscParent(c), VYN_OUT_OF_RANGE);
  EXPECT_EQ(Hybrid(h).GetNumberOfStates(), VYN_WRONG_NODE_TYPE);
  char name[16];
  EXPECT_EQ(Hybrid(c).CreateUniqueStateName(name, sizeof name), VYN_WRONG_NODE_TYPE);
  EXPECT_EQ(Hybrid(d).GetLowerBound(lower), VYN_WRONG_NODE_TYPE);
  EXPECT_EQ(Def(h).GetNumberOfOutcomes(), VYN_WRONG_NODE_TYPE);
  // z was never given evidence, so there is nothing to clear.
  EXPECT_EQ(EqValue(z).ClearEvidence(), VYN_OUT_OF_RANGE);
  // y's evidence was set directly in SetUp, not propagated, so there is no propagated evidence to
  // clear.
  EXPECT_EQ(EqValue(y).ClearPropagatedEvidence(), VYN_OUT_OF_RANGE);
}

}  // namespace
}  // namespace refusals_test
