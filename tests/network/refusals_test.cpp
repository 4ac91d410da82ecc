// Calls refused for a bad argument: each answers its code, logs exactly one
// message that names the node (or handle, case, submodel) and says what was
// wrong (a refused identifier: the refusal's own message, then that one),
// and leaves the network as it was. The network, on the engine's own
// kinds (A has the outcomes a0, a1, a2; every other chance node two):
//
//   A ---> B ---> E        X (plate, X -> X of order 1)
//    \     |               Q (noisy-adder)  T (truth table)  C (CAST)  G (DeMorgan)
//     `--> N <-'            D (decision)     U (utility)      M (MAU)
//
// N is a noisy-MAX node; a cost arc goes from A to B.
//
// E is observed in e0, B has soft evidence, A is a target; a case "c" holds
// E's evidence, the submodel S holds C, and the submodel R lies inside S.

#include "network/network.h"

#include "definitions/defcast.h"
#include "definitions/defcpt.h"
#include "definitions/defdemorgan.h"
#include "definitions/deflist.h"
#include "definitions/defnoisyadder.h"
#include "definitions/defnoisymax.h"
#include "definitions/deftable.h"
#include "definitions/deftruthtable.h"
#include "definitions/valbeliefvector.h"
#include "defarrays.h"
#include "foundation/dmatrix.h"
#include "foundation/doublearray.h"
#include "foundation/errorstrings.h"
#include "foundation/idarray.h"
#include "foundation/intarray.h"
#include "foundation/stringarray.h"
#include "kindoverride.h"
#include "network/extradefinition.h"
#include "network/node.h"
#include "network/nodecost.h"
#include "network/nodedef.h"
#include "network/nodeval.h"
#include "network/simplecase.h"
#include "network/submodel.h"
#include "vyntest.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace refusals_test {
namespace {

using vyntest::Texts;

// Builds a rows × columns matrix with every cell 0.5. The shape is what the table tests check: the
// 2 × 3 matrix holds as many cells as B's six probabilities and is still refused because its shape
// differs from B's own.
VYN_Dmatrix Matrix(int rows, int columns) {
  VYN_Dmatrix m;
  const int sizes[2] = {rows, columns};
  m.Setup(sizes, 2);
  m.FillWith(0.5);
  return m;
}

// The network of the sketch, on the built-in kinds whatever other tests of
// this program plugged into the factories.
// Public: the cases of the table reach the nodes and helpers.
class RefusalTest : public vyntest::VynTest {
 public:
  // Gives every test the same starting network, and a log that holds no message once Build has
  // run. A test that began with a message already logged could not show that its own call logged
  // exactly one.
  void SetUp() override {
    VynTest::SetUp();
    // Stop before building if the built-in kinds could not be put in place, since every Add below
    // depends on them.
    ASSERT_EQ(kinds.result, VYN_NO_ERROR);
    Build();
    ASSERT_EQ(ErrorH.GetErrorMessage(0), nullptr) << ErrorH.GetErrorMessage(0);
  }

  // Adds a node and checks that its handle is not negative. EXPECT is used rather than ASSERT
  // because a gtest ASSERT can only appear in a function that returns void.
  int Add(int type, const char* id) {
    int h = net.AddNode(type, id);
    EXPECT_GE(h, 0) << id;
    return h;
  }

  // Each later refusal leans on one fact set up here. For example, outcomes are set before any arc
  // because A later refuses a new outcome list once it has children, and X is made a plate node
  // before its temporal arc because such an arc needs plate nodes at both ends.
  void Build() {
    a = Add(VYN_CPT, "A");
    b = Add(VYN_CPT, "B");
    e = Add(VYN_CPT, "E");
    // A gets three outcomes and every other node two. This is where the test numbers come from:
    // B's table has 2 × 3 = 6 probabilities, and the strength order of N's parent at position 0
    // covers 3 outcomes.
    ASSERT_EQ(Def(a).SetNumberOfOutcomes(Texts({"a0", "a1", "a2"})), VYN_NO_ERROR);
    ASSERT_EQ(Def(b).SetNumberOfOutcomes(Texts({"b0", "b1"})), VYN_NO_ERROR);
    ASSERT_EQ(Def(e).SetNumberOfOutcomes(Texts({"e0", "e1"})), VYN_NO_ERROR);
    ASSERT_EQ(net.AddArc(a, b), VYN_NO_ERROR);
    ASSERT_EQ(net.AddArc(b, e), VYN_NO_ERROR);
    // This cost arc is the one that CostArcTwice adds a second time. It also makes A the cost
    // parent of B, whose cost the tests expect to have 3 cells, matching A's three outcomes.
    ASSERT_EQ(net.AddObservCostArc(a, b), VYN_NO_ERROR);
    n = Add(VYN_NOISY_MAX, "N");
    // N gets exactly two parents, A at position 0 and B at position 1, so a parent order for N
    // must be a permutation of 0 to 1.
    ASSERT_EQ(net.AddArc(a, n), VYN_NO_ERROR);
    ASSERT_EQ(net.AddArc(b, n), VYN_NO_ERROR);
    // Q, T, C, G, D, U and M get no parents. That is why the tests expect Q to have one weight
    // (just the leak), T one column, and U one utility.
    q = Add(VYN_NOISY_ADDER, "Q");
    t = Add(VYN_TRUTHTABLE, "T");
    c = Add(VYN_CAST, "C");
    g = Add(VYN_DEMORGAN, "G");
    d = Add(VYN_LIST, "D");
    u = Add(VYN_TABLE, "U");
    m = Add(VYN_MAU, "M");
    x = Add(VYN_CPT, "X");
    ASSERT_EQ(net.SetTemporalType(x, VYN_TEMPORAL_PLATE), VYN_NO_ERROR);
    // The temporal arc of order 1 makes X refuse to leave the plate. It also makes a second
    // identical arc a duplicate, while an arc of order 2 stays missing.
    ASSERT_EQ(net.AddTemporalArc(x, x, 1), VYN_NO_ERROR);

    // E is observed in outcome 0 (e0). A stays unobserved, so absorbing A into B is refused and
    // the lookups at the end find no evidence on A.
    ASSERT_EQ(net.GetNode(e)->Value()->SetEvidence(0), VYN_NO_ERROR);
    // The two weights are one per outcome of B. Because they sit on B and not on A, A has no soft
    // evidence for the final test to find.
    ASSERT_EQ(net.GetNode(b)->Value()->SetSoftEvidence({0.3, 0.7}), VYN_NO_ERROR);
    ASSERT_EQ(net.SetTarget(a), VYN_NO_ERROR);
    // A network holds a single case, "c", so index 3 and index 7 name no case, and adding "c"
    // again is a duplicate.
    VYN_simpleCase* kept = net.AddCase("c");
    ASSERT_NE(kept, nullptr);
    // The case's only item is E in e0, so a second item for E is a duplicate and A has no index in
    // the case.
    ASSERT_EQ(kept->AddEvidence(e, 0), VYN_NO_ERROR);
    // S is created under the main submodel and R inside S. That gives the identifier tests two
    // submodel names, besides the network's own, for a node, submodel or network to collide with.
    sub = net.Submodels().CreateSubmodel(VYN_MAIN_SUBMODEL, "S");
    ASSERT_GE(sub, 0);
    ASSERT_EQ(net.GetNode(c)->SetSubmodel(sub), VYN_NO_ERROR);
    inner = net.Submodels().CreateSubmodel(sub, "R");
    ASSERT_GE(inner, 0);
  }

  // These accessors dereference what the node returns and hand back references, so the table
  // entries can call setters directly.
  VYN_nodeDefinition& Def(int h) { return *net.GetNode(h)->Definition(); }
  VYN_nodeValue& Val(int h) { return *net.GetNode(h)->Value(); }
  VYN_extraDefinition& Extra(int h) { return *net.GetNode(h)->ExtraDefinition(); }
  template <class Kind>
  Kind& As(int h) {
    // A reference dynamic_cast throws std::bad_cast if the node's definition is not of the
    // requested kind. A table entry aimed at the wrong node therefore fails loudly instead of
    // calling the wrong setter.
    return dynamic_cast<Kind&>(Def(h));
  }
  // Looks the case up by its name "c" each time, rather than keeping a pointer from Build.
  VYN_simpleCase& Case() { return *net.GetCase("c"); }

  // Everything a refusal could change: the network as its XML file holds it
  // (nodes, tables, temporal section, costs, cases, layout and submodels),
  // then what the file does not hold: evidence of every kind, targets and
  // the algorithm settings.
  std::string Snapshot() {
    // Every call writes to the same file in the test's temporary directory, so the second snapshot
    // overwrites the first. Only the strings returned are compared.
    const std::string path = (dir / "snapshot.xvyn").string();
    EXPECT_EQ(net.WriteFile(path.c_str(), VYN_FORMAT_XVYN, nullptr), VYN_NO_ERROR);
    std::string out = vyntest::ReadWholeFile(path);
    // Handles are walked from the first node until GetNextNode gives a negative one, so every node
    // added by Build is covered, in the network's own order.
    for (int h = net.GetFirstNode(); h >= 0; h = net.GetNextNode(h)) {
      const VYN_nodeValue& v = Val(h);
      std::vector<double> soft;
      v.GetSoftEvidence(soft);
      // Flags, hard evidence and target status go on one line per node, led by the node's
      // identifier. The soft weights are appended after them, so a change on any node shows up in
      // the compared text.
      out += std::string(net.GetNode(h)->GetId()) + " flags " + std::to_string(v.GetValueFlags()) + " evidence " +
             std::to_string(v.GetEvidence()) + " target " + std::to_string(net.IsTarget(h));
      for (double w : soft) out += " " + std::to_string(w);
      // Per-slice evidence is read from slice 1 up to the last slice. Nodes outside the plate are
      // read the same way.
      for (int s = 1; s < net.GetNumberOfSlices(); ++s) out += " " + std::to_string(v.GetTemporalEvidence(s));
      out += "\n";
    }
    // Only the default algorithms and one field of each of the LBP and annealed MAP parameter sets
    // are recorded. A refused parameter setter is seen to leave its set as it was through these
    // fields.
    out += "algorithms " + std::to_string(net.GetDefaultBNAlgorithm()) + " " +
           std::to_string(net.GetDefaultHBNAlgorithm()) + " " + std::to_string(net.GetDefaultIDAlgorithm()) + " lbp " +
           std::to_string(net.GetLBPParams().propagationLength) + " map " +
           std::to_string(net.GetAnnealedMAPParams().coolingFactor) + "\n";
    return out;
  }

  // Members are constructed in declaration order, so the built-in kinds are in place before the
  // network is constructed, and are destroyed after it.
  vyntest::BuiltInKinds kinds;
  const std::filesystem::path dir = vyntest::TempDir();
  VYN_network net;
  // Handles stay -1 until Build sets them, so a table entry run against a failed build passes -1
  // rather than a stale handle.
  int a = -1, b = -1, e = -1, n = -1, q = -1, t = -1, c = -1, g = -1, d = -1, u = -1, m = -1, x = -1;
  // Sub is S's handle and inner is R's, both from CreateSubmodel.
  int sub = -1, inner = -1;
};

// One row of the refusal table: the call to make on a freshly built fixture, the status it must
// answer, and the only message it must log.
struct Refusal {
  const char* name;
  std::function<int(RefusalTest&)> call;  // answers the call's status
  // The status the call must answer, also expected as the logged code.
  int code;
  // The whole expected text of the single logged message. It is compared as it stands, numbers
  // included.
  const char* message;
};

// gtest uses this overload to print a parameter, so a failing case is shown by its name rather
// than by the bytes of its std::function.
void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }

// A setter that answers nothing: the code of what it logged.
int Logged() { return ErrorH.GetLastError(); }

// A quiet NaN, so the soft-evidence check is exercised with a weight that is not finite rather
// than only a negative one.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// gtest builds a new fixture for each test, so every row starts from the network Build made. No
// refusal can leave state behind for the next one.
const Refusal kRefusals[] = {
    // Evidence
    {"EvidenceOnAMissingOutcome", [](RefusalTest& f) { return f.Val(f.a).SetEvidence(99); }, VYN_OUT_OF_RANGE,
     "Outcome 99 of node [A] does not exist: the node has 3 outcomes"},
    {"EvidenceOnANegativeOutcome", [](RefusalTest& f) { return f.Val(f.a).SetEvidence(-1); }, VYN_OUT_OF_RANGE,
     "Outcome -1 of node [A] does not exist: the node has 3 outcomes"},
    {"SoftEvidenceOfZeros",
     [](RefusalTest& f) {
       // Three weights, one per outcome of A, all zero, so no outcome is left with any weight.
       return f.Val(f.a).SetSoftEvidence({0, 0, 0});
     },
     VYN_OUT_OF_RANGE, "Soft evidence on node [A] gives every outcome the weight 0"},
    {"SoftEvidenceTooShort",
     [](RefusalTest& f) {
       // Two weights against A's three outcomes: the count check fails before any weight is looked
       // at.
       return f.Val(f.a).SetSoftEvidence({0.5, 0.5});
     },
     VYN_OUT_OF_RANGE, "Soft evidence on node [A] has 2 weights for its 3 outcomes"},
    {"SoftEvidenceNegative",
     [](RefusalTest& f) {
       // Only the weight at index 1 is negative, so the message names outcome a1.
       return f.Val(f.a).SetSoftEvidence({0.5, -0.5, 1});
     },
     VYN_OUT_OF_RANGE,
     "Soft evidence on node [A] gives outcome [a1] the weight -0.5: each weight must be finite and not negative"},
    {"SoftEvidenceNaN",
     [](RefusalTest& f) {
       // The NaN sits at index 2, so the message names a2. The two 0.5 weights before it are
       // valid.
       return f.Val(f.a).SetSoftEvidence({0.5, 0.5, kNaN});
     },
     VYN_OUT_OF_RANGE,
     "Soft evidence on node [A] gives outcome [a2] the weight NaN: each weight must be finite and not negative"},
    {"EvidenceOnAUtility", [](RefusalTest& f) { return f.Val(f.u).SetEvidence(0); }, VYN_WRONG_NODE_TYPE,
     "Node [U] takes no outcome as evidence"},
    {"SliceEvidenceOnANormalNode", [](RefusalTest& f) { return f.Val(f.a).SetTemporalEvidence(2, 0); },
     VYN_WRONG_NODE_TYPE, "Node [A] is not in the temporal plate: it takes no evidence per time slice"},
    {"EvidenceInAMissingSlice", [](RefusalTest& f) { return f.Val(f.x).SetTemporalEvidence(20, 0); }, VYN_OUT_OF_RANGE,
     "Time slice 20 of node [X] does not exist: the network has 10 slices"},
    {"ControlOfAMissingOutcome",
     [](RefusalTest& f) { return dynamic_cast<VYN_beliefVector&>(f.Val(f.a)).ControlValue(3); }, VYN_OUT_OF_RANGE,
     "Outcome 3 of node [A] does not exist: the node has 3 outcomes"},

    // Algorithm parameters and settings
    {"EpisPropagationLengthZero",
     [](RefusalTest& f) {
       // Parameters start from their defaults and only proplen is changed, so the expected message
       // names this one check and no other.
       VYN_EPISParams p;
       p.proplen = 0;
       return f.net.SetEPISParams(p);
     },
     VYN_OUT_OF_RANGE, "EPIS parameters refused: proplen must be above 0 (0 given)"},
    {"EpisThresholdsOutOfOrder",
     [](RefusalTest& f) {
       VYN_EPISParams p;
       // The expected message shows the defaults of eps3 and eps1 as 5e-05 and 0.006. Setting eps2
       // to 0.01 puts it above eps1 and breaks the chain eps3 <= eps2 <= eps1.
       p.eps2 = 0.01;
       return f.net.SetEPISParams(p);
     },
     VYN_OUT_OF_RANGE, "EPIS parameters refused: eps3 <= eps2 <= eps1 must hold (5e-05, 0.01, 0.006 given)"},
    {"LoopyPropagationLengthZero",
     [](RefusalTest& f) {
       VYN_LBPParams p;
       p.propagationLength = 0;
       return f.net.SetLBPParams(p);
     },
     VYN_OUT_OF_RANGE, "Loopy belief propagation parameters refused: propagationLength must be above 0 (0 given)"},
    {"AnnealingTemperaturesEqual",
     [](RefusalTest& f) {
       VYN_AnnealedMAPParams p;
       // Equal temperatures fail the strict lowerTemperature < initialTemperature; the message
       // shows both as 0.99.
       p.lowerTemperature = p.initialTemperature;
       return f.net.SetAnnealedMAPParams(p);
     },
     VYN_OUT_OF_RANGE,
     "Annealed MAP parameters refused: lowerTemperature < initialTemperature must hold (0.99, 0.99 given)"},
    {"BayesianAlgorithmOutOfRange",
     [](RefusalTest& f) {
       // The algorithm setters answer nothing, so the entry reports the code they logged.
       // Bayesian-network algorithms run from 0 to 12, which puts 13 one past the end.
       f.net.SetDefaultBNAlgorithm(13);
       return Logged();
     },
     VYN_OUT_OF_RANGE, "Algorithm 13 is not a Bayesian-network algorithm (0 to 12): the default stays 0"},
    {"HybridAlgorithmOutOfRange",
     [](RefusalTest& f) {
       // 12 is a valid Bayesian-network algorithm but lies below the hybrid range of 13 to 16, so
       // the hybrid default of 14 is kept.
       f.net.SetDefaultHBNAlgorithm(12);
       return Logged();
     },
     VYN_OUT_OF_RANGE, "Algorithm 12 is not a hybrid-network algorithm (13 to 16): the default stays 14"},
    {"DiagramAlgorithmOutOfRange",
     [](RefusalTest& f) {
       // Influence-diagram algorithms are only 0 and 1, so 2 is refused and the default stays 0.
       f.net.SetDefaultIDAlgorithm(2);
       return Logged();
     },
     VYN_OUT_OF_RANGE, "Algorithm 2 is not an influence-diagram algorithm (0 or 1): the default stays 0"},

    // Nodes and arcs
    {"DeleteAMissingNode", [](RefusalTest& f) { return f.net.DeleteNode(99); }, VYN_OUT_OF_RANGE,
     "There is no node with handle 99"},
    {"ArcToItself", [](RefusalTest& f) { return f.net.AddArc(f.a, f.a); }, VYN_OUT_OF_RANGE,
     "Arc from node [A] to node [A] refused: it would join the node to itself"},
    {"ArcThatClosesACycle", [](RefusalTest& f) { return f.net.AddArc(f.e, f.a); }, VYN_OUT_OF_RANGE,
     "Arc from node [E] to node [A] refused: it would close a cycle"},
    {"ArcAgainstAnArc", [](RefusalTest& f) { return f.net.AddArc(f.b, f.a); }, VYN_OUT_OF_RANGE,
     "Arc from node [B] to node [A] refused: an arc already joins the two nodes"},
    {"ArcFromAMissingNode", [](RefusalTest& f) { return f.net.AddArc(99, f.a); }, VYN_OUT_OF_RANGE,
     "There is no node with handle 99"},
    {"ArcOutOfThePlate", [](RefusalTest& f) { return f.net.AddArc(f.x, f.d); }, VYN_WRONG_NODE_TYPE,
     "Arc from node [X] to node [D] refused: a plate node takes only plate or terminal children"},
    {"CostArcTwice", [](RefusalTest& f) { return f.net.AddObservCostArc(f.a, f.b); }, VYN_OUT_OF_RANGE,
     "Observation-cost arc from node [A] to node [B] refused: the arc is already there"},
    {"RemoveAMissingArc", [](RefusalTest& f) { return f.net.RemoveArc(f.e, f.b); }, VYN_OUT_OF_RANGE,
     "There is no arc from node [E] to node [B] to remove"},
    {"ParentOrderNotAPermutation",
     [](RefusalTest& f) {
       // {1, 1} names position 1 twice and leaves out 0, so it is not a permutation of N's two
       // parent positions.
       return f.net.ChangeOrderOfParents(f.n, vyntest::Ints({1, 1}));
     },
     VYN_OUT_OF_RANGE,
     "The new order of the parents of node [N] is refused: it is not a permutation of the positions 0 to 1"},
    {"AbsorbAnUnobservedParent", [](RefusalTest& f) { return f.net.AbsorbEvidenceNode(f.a, f.b); }, VYN_OUT_OF_RANGE,
     "Node [A] cannot be absorbed into node [B]: it is not observed"},
    {"TargetTwice", [](RefusalTest& f) { return f.net.SetTarget(f.a); }, VYN_OUT_OF_RANGE,
     "Node [A] is already a target"},
    {"UnsetANodeThatIsNoTarget", [](RefusalTest& f) { return f.net.UnSetTarget(f.b); }, VYN_OUT_OF_RANGE,
     "Node [B] is not a target"},

    // Dynamic networks
    {"TemporalTypeOutOfRange",
     [](RefusalTest& f) { return f.net.SetTemporalType(f.a, static_cast<vyn_temporalType>(7)); }, VYN_INVALID_VALUE,
     "Node [A] cannot take the temporal type 7: the types are 0 to 3"},
    {"PlateNodeWithTemporalArcsLeaves", [](RefusalTest& f) { return f.net.SetTemporalType(f.x, VYN_TEMPORAL_NORMAL); },
     VYN_OUT_OF_RANGE, "Node [X] cannot change its temporal type: temporal arcs come into it"},
    {"NoSlices", [](RefusalTest& f) { return f.net.SetNumberOfSlices(0); }, VYN_INVALID_VALUE,
     "A dynamic network needs at least 1 time slice: 0 given"},
    {"TemporalArcTwice", [](RefusalTest& f) { return f.net.AddTemporalArc(f.x, f.x, 1); }, VYN_OUT_OF_RANGE,
     "Temporal arc of order 1 from node [X] to node [X] refused: the arc is already there"},
    {"TemporalArcFromANormalNode", [](RefusalTest& f) { return f.net.AddTemporalArc(f.a, f.x, 1); }, VYN_OUT_OF_RANGE,
     "Temporal arc of order 1 from node [A] to node [X] refused: both nodes must be plate nodes"},
    {"RemoveAMissingTemporalArc", [](RefusalTest& f) { return f.net.RemoveTemporalArc(f.x, f.x, 2); }, VYN_OUT_OF_RANGE,
     "There is no temporal arc of order 2 from node [X] to node [X] to remove"},
    {"DefinitionOfAMissingOrder",
     [](RefusalTest& f) {
       // A is not in the plate and has no temporal arc coming in, so it has no definition of order
       // 1 to set.
       return f.Def(f.a).SetTemporalDefinition(1, vyntest::Doubles({0.5, 0.5}));
     },
     VYN_OUT_OF_RANGE, "Node [A] has no definition of temporal order 1: no temporal arc of that order comes into it"},

    // Submodels, costs, diagnosis
    {"SubmodelIdentifierTwice", [](RefusalTest& f) { return f.net.Submodels().CreateSubmodel(VYN_MAIN_SUBMODEL, "S"); },
     VYN_OUT_OF_RANGE, "There is already a submodel [S]"},
    // Handles are named as the caller gave them.
    {"SubmodelInAMissingSubmodel", [](RefusalTest& f) { return f.net.Submodels().CreateSubmodel(99, "X"); },
     VYN_OUT_OF_RANGE, "There is no submodel with handle 99"},
    {"MoveAMissingSubmodel", [](RefusalTest& f) { return f.net.Submodels().MoveSubmodel(98, VYN_MAIN_SUBMODEL); },
     VYN_OUT_OF_RANGE, "There is no submodel with handle 98"},
    {"MoveIntoAMissingSubmodel", [](RefusalTest& f) { return f.net.Submodels().MoveSubmodel(f.sub, 97); },
     VYN_OUT_OF_RANGE, "There is no submodel with handle 97"},
    {"DeleteAMissingSubmodel", [](RefusalTest& f) { return f.net.Submodels().DeleteSubmodel(VYN_MAIN_SUBMODEL | 9); },
     VYN_OUT_OF_RANGE, "There is no submodel with handle 16393"},
    {"MoveTheMainSubmodel", [](RefusalTest& f) { return f.net.Submodels().MoveSubmodel(VYN_MAIN_SUBMODEL, f.sub); },
     VYN_OUT_OF_RANGE, "The main submodel cannot be moved"},
    {"NodeIntoAMissingSubmodel", [](RefusalTest& f) { return f.net.GetNode(f.a)->SetSubmodel(VYN_MAIN_SUBMODEL | 9); },
     VYN_OUT_OF_RANGE, "Node [A] cannot move to submodel handle 16393: there is no such submodel"},
    {"CostsOfAnotherCount",
     [](RefusalTest& f) {
       // Two values for B's observation cost, where the expected message gives it 3 cells.
       return f.net.GetNode(f.b)->ObservCost()->SetCosts(vyntest::Doubles({1, 2}));
     },
     VYN_OUT_OF_RANGE, "The observation cost of node [B] has 3 cells: 2 values given"},
    {"FaultStateOfAMissingOutcome", [](RefusalTest& f) { return f.Extra(f.a).SetFaultState(5, 1); }, VYN_OUT_OF_RANGE,
     "Outcome 5 of node [A] does not exist: the node has 3 outcomes"},
    {"FaultLabelThatIsNoIdentifier", [](RefusalTest& f) { return f.Extra(f.a).SetLabel(0, "1x"); }, VYN_OUT_OF_RANGE,
     "Fault label [1x] of node [A] is refused: it is not an identifier"},

    // Definitions
    {"NewOutcomeListUnderChildren", [](RefusalTest& f) { return f.Def(f.a).SetNumberOfOutcomes(4); },
     VYN_NODE_HAS_CHILDREN, "Node [A] cannot take a new outcome list: it has children"},
    {"InsertOutcomeOutOfRange", [](RefusalTest& f) { return f.Def(f.e).InsertOutcome(7, "x"); }, VYN_OUT_OF_RANGE,
     "Node [E] has no outcome at position 7: it has 2 outcomes"},
    {"RemoveOneOfTheLastTwo", [](RefusalTest& f) { return f.Def(f.e).RemoveOutcome(0); }, VYN_OUT_OF_RANGE,
     "Node [E] cannot lose an outcome: it keeps at least 2"},
    {"RenameToAnotherOutcome", [](RefusalTest& f) { return f.Def(f.e).RenameOutcome(0, "e1"); }, VYN_OUT_OF_RANGE,
     "Node [E] cannot take the outcome identifier [e1]: outcome 1 has it"},
    {"RenameToNoIdentifier", [](RefusalTest& f) { return f.Def(f.e).RenameOutcome(0, "1e"); }, VYN_OUT_OF_RANGE,
     "Node [E] cannot take the outcome identifier [1e]: it is not a letter followed by letters, digits and \"_\""},
    {"OutcomeOrderNotAPermutation",
     [](RefusalTest& f) {
       // {0, 0} repeats position 0 over E's two outcomes, so it is no permutation.
       return f.Def(f.e).ChangeOrderOfOutcomes(vyntest::Ints({0, 0}));
     },
     VYN_OUT_OF_RANGE, "Node [E] cannot take that order of its outcomes: it is not a permutation of the 2 positions"},
    {"OutcomeListOfOne",
     [](RefusalTest& f) {
       // A single new identifier with the index list {0} would leave E with one outcome, below the
       // two every node keeps.
       VYN_idArray ids;
       ids.Add("only");
       return f.Def(f.e).ChangeOrderOfOutcomesWithAddAndRemove(ids, vyntest::Ints({0}));
     },
     VYN_OUT_OF_RANGE, "Node [E] needs at least 2 outcomes: 1 given"},
    {"TableOfAnotherLength",
     [](RefusalTest& f) {
       // B's table holds 2 outcomes × 3 outcomes of A = 6 probabilities; only 2 are given.
       return f.Def(f.b).SetDefinition(vyntest::Doubles({0.5, 0.5}));
     },
     VYN_OUT_OF_RANGE, "Node [B] takes 6 probabilities: 2 given"},
    {"TableOfAnotherShape", [](RefusalTest& f) { return f.Def(f.b).SetDefinition(Matrix(2, 3)); }, VYN_OUT_OF_RANGE,
     "Node [B] cannot take a table of another shape than its own"},
    {"ProbabilityAboveOne",
     [](RefusalTest& f) {
       // The index {0, 0} names an existing cell, so only the value 1.5, outside [0, 1], is
       // refused.
       return f.As<VYN_cpt>(f.b).SetProbability(vyntest::Ints({0, 0}), 1.5);
     },
     VYN_OUT_OF_RANGE, "Node [B] cannot take the probability 1.5: a probability lies in [0, 1]"},
    {"TextsForATable", [](RefusalTest& f) { return f.Def(f.b).SetDefinition(Texts({"x"})); }, VYN_WRONG_NODE_TYPE,
     "Node [B] is of kind CPT, which has no definition as a list of texts"},
    {"StrengthOrderNotAPermutation",
     [](RefusalTest& f) {
       // A, N's parent at position 0, has 3 outcomes; {0, 0, 1} repeats 0 and leaves out 2.
       return f.As<VYN_noisyMAX>(f.n).SetParentOutcomeStrengths(0, vyntest::Ints({0, 0, 1}));
     },
     VYN_OUT_OF_RANGE,
     "Node [N] cannot take that strength order of the outcomes of its parent at position 0: it is not a "
     "permutation of the parent's 3 outcomes"},
    {"AdderFunctionOutOfRange",
     [](RefusalTest& f) { return f.As<VYN_noisyAdder>(f.q).SetFunction(static_cast<VYN_noisyAdder::Function>(5)); },
     VYN_OUT_OF_RANGE, "Node [Q] cannot take the function 5: it is the average or the single fault"},
    {"AdderWeightOfAMissingParent", [](RefusalTest& f) { return f.As<VYN_noisyAdder>(f.q).SetParentWeight(9, 1); },
     VYN_OUT_OF_RANGE, "Node [Q] has no weight at position 9: it has 1, one per parent and one for the leak"},
    {"ResultingStatesOfAnotherCount",
     [](RefusalTest& f) {
       // T has no parents, so its table has 1 column and takes exactly 1 resulting state; two are
       // given.
       return f.As<VYN_truthTable>(f.t).SetResultingStates(vyntest::Ints({0, 1}));
     },
     VYN_INVALID_VALUE, "Node [T] takes 1 resulting states, one per column: 2 given"},
    {"CastBaselineAboveOne", [](RefusalTest& f) { return f.As<VYN_cast>(f.c).SetBaseline(2); }, VYN_OUT_OF_RANGE,
     "Node [C] cannot take the baseline 2: a baseline lies in [0, 1]"},
    {"DeMorganPriorNegative", [](RefusalTest& f) { return f.As<VYN_demorgan>(f.g).SetPriorBelief(-1); },
     VYN_OUT_OF_RANGE, "Node [G] cannot take the prior belief -1: it lies in [0, 1]"},
    {"ValueOfAMissingChoice", [](RefusalTest& f) { return f.As<VYN_list>(f.d).ChangeChoiceValue(9, 1); },
     VYN_OUT_OF_RANGE, "Node [D] has no outcome at position 9: it has 2 outcomes"},
    {"UtilitiesOfAnotherCount",
     [](RefusalTest& f) {
       // U has no parents, so it holds 1 utility; two are given.
       return f.As<VYN_table>(f.u).SetUtilities(vyntest::Doubles({1, 2}));
     },
     VYN_OUT_OF_RANGE, "Node [U] takes 1 utilities: 2 given"},
    {"OutcomesOfAGate", [](RefusalTest& f) { return f.Def(f.g).AddOutcome("Maybe"); }, VYN_WRONG_NODE_TYPE,
     "Node [G] is of kind DEMORGAN, which has no outcomes to edit"},
    {"MauWeightsOfAnotherShape", [](RefusalTest& f) { return f.Def(f.m).SetDefinition(Matrix(2, 2)); },
     VYN_OUT_OF_RANGE, "Node [M] cannot take a table of another shape than its own"},

    // Cases
    {"CaseWithoutAName", [](RefusalTest& f) { return f.Case().SetName(""); }, VYN_ILLEGAL_IDENTIFIER,
     "A case needs a name"},
    {"CaseNameTwice", [](RefusalTest& f) { return f.net.AddCase("c") == nullptr ? Logged() : VYN_NO_ERROR; },
     VYN_DUPLICATED_IDENTIFIER, "There is already a case named [c]"},
    {"DeleteAMissingCase", [](RefusalTest& f) { return f.net.DeleteCase(3); }, VYN_OUT_OF_RANGE,
     "There is no case with index 3"},
    {"CaseEvidenceForAMissingNode", [](RefusalTest& f) { return f.Case().AddEvidence(99, 0); }, VYN_OUT_OF_RANGE,
     "There is no node with handle 99"},
    {"CaseEvidenceTwice", [](RefusalTest& f) { return f.Case().AddEvidence(f.e, 1); }, VYN_DUPLICATED_IDENTIFIER,
     "Node [E] already has evidence in case [c]"},
    {"CaseSlicesForANormalNode", [](RefusalTest& f) { return f.Case().AppendTemporalEvidence(f.a, 1, 0); },
     VYN_WRONG_NODE_TYPE, "Node [A] takes one outcome as its evidence in a case"},
    {"CaseNumberForAPlateNode", [](RefusalTest& f) { return f.Case().AddEvidence(f.x, 1.5); }, VYN_WRONG_NODE_TYPE,
     "Node [X] takes an outcome per time slice as its evidence in a case"},
    {"CaseItemOutOfRange", [](RefusalTest& f) { return f.Case().RemoveEvidence(4); }, VYN_OUT_OF_RANGE,
     "Case [c] has no evidence item 4"},
};

// Joins the fixture to the parameter interface so that each row of kRefusals runs as its own test
// on its own fixture.
class RefusedCallTest : public RefusalTest, public ::testing::WithParamInterface<Refusal> {};

// Takes a snapshot, runs the refused call, checks its status and message, then takes the snapshot
// again. Equal snapshots show that the refusal changed nothing the snapshot records.
TEST_P(RefusedCallTest, AnswersItsCodeLogsWhyAndChangesNothing) {
  const Refusal& r = GetParam();
  const std::string before = Snapshot();
  // Checked after the first snapshot, so writing the snapshot file must not log anything either.
  // Otherwise the message check below would see an extra message.
  ASSERT_EQ(ErrorH.GetErrorMessage(0), nullptr);
  // The call's status, the expected code and the expected message are handed to
  // vyntest::ExpectRefused.
  vyntest::ExpectRefused(r.call(*this), r.code, r.message);
  // The second snapshot writes to the same path as the first and must match it text for text.
  EXPECT_EQ(Snapshot(), before);
}

// Test names come from each row's name field. gtest requires these to be unique and made only of
// letters, digits and underscores, which every name in the table is.
INSTANTIATE_TEST_SUITE_P(Setters, RefusedCallTest, ::testing::ValuesIn(kRefusals),
                         [](const ::testing::TestParamInfo<Refusal>& p) { return std::string(p.param.name); });

// Refused identifiers: the refusal's own message ("DUPLICATED IDENTIFIER",
// "Illegal identifier", "Unknown submodel"), then one that names the
// identifier and what was to take it (the node, submodel or network, or
// the new one with its parent), logged under the call's code; the network
// stays as it was.
struct IdentifierRefusal {
  // The row name, used both for printing the parameter and as the test's name.
  const char* name;
  // The call to make on a freshly built fixture; it answers the call's status.
  std::function<int(RefusalTest&)> call;
  // Expected both as the call's answer and as the last logged code.
  int code;
  // Every message the call must log, in order: the refusal's own message first, then the one that
  // names the identifier.
  std::vector<std::string> messages;
};

void PrintTo(const IdentifierRefusal& r, std::ostream* os) { *os << r.name; }

// The shared reason used in the expected messages for an identifier whose form is wrong.
const std::string kNotAnIdentifier = "it is not a letter followed by letters, digits and \"_\"";

// Only AddNode is expected to answer VYN_DUPLICATED_IDENTIFIER for a taken name. Renaming a node,
// submodel or network onto a taken name answers VYN_ILLEGAL_IDENTIFIER, although the first message
// still reads DUPLICATED IDENTIFIER.
const IdentifierRefusal kIdentifierRefusals[] = {
    {"NewNodeWithANodesIdentifier", [](RefusalTest& f) { return f.net.AddNode(VYN_CPT, "B"); },
     VYN_DUPLICATED_IDENTIFIER,
     {"DUPLICATED IDENTIFIER", "A new node cannot take the identifier [B]: node [B] has it"}},
    {"NewNodeWithASubmodelsIdentifier", [](RefusalTest& f) { return f.net.AddNode(VYN_CPT, "S"); },
     VYN_DUPLICATED_IDENTIFIER,
     {"DUPLICATED IDENTIFIER", "A new node cannot take the identifier [S]: submodel [S] has it"}},
    {"NodeTakingAnotherNodesIdentifier", [](RefusalTest& f) { return f.net.GetNode(f.a)->SetId("B"); },
     VYN_ILLEGAL_IDENTIFIER, {"DUPLICATED IDENTIFIER", "Node [A] cannot take the identifier [B]: node [B] has it"}},
    {"NodeHeaderTakingASubmodelsIdentifier",
     [](RefusalTest& f) { return f.net.GetNode(f.e)->Info()->header.SetId("S"); }, VYN_ILLEGAL_IDENTIFIER,
     {"DUPLICATED IDENTIFIER", "Node [E] cannot take the identifier [S]: submodel [S] has it"}},
    {"NodeTakingNoIdentifier", [](RefusalTest& f) { return f.net.GetNode(f.a)->SetId("9bad"); },
     VYN_ILLEGAL_IDENTIFIER,
     {"Illegal identifier", "Node [A] cannot take the identifier [9bad]: " + kNotAnIdentifier}},
    {"NodeTakingAnEmptyIdentifier", [](RefusalTest& f) { return f.net.GetNode(f.a)->SetId(""); },
     VYN_ILLEGAL_IDENTIFIER, {"Illegal identifier", "Node [A] cannot take an empty identifier"}},
    {"NetworkTakingNoIdentifier", [](RefusalTest& f) { return f.net.Header().SetId("a b"); }, VYN_ILLEGAL_IDENTIFIER,
     {"Illegal identifier", "Network [Unnamed] cannot take the identifier [a b]: " + kNotAnIdentifier}},
    {"SubmodelTakingNoIdentifier",
     [](RefusalTest& f) { return f.net.Submodels().GetSubmodel(f.sub)->header.SetId("2s"); }, VYN_ILLEGAL_IDENTIFIER,
     {"Illegal identifier", "Submodel [S] cannot take the identifier [2s]: " + kNotAnIdentifier}},
    // Two submodels never share an identifier, the main one (the network's)
    // included; a node's identifier is not compared (see the submodel tests).
    {"SubmodelTakingAnotherSubmodelsIdentifier",
     [](RefusalTest& f) { return f.net.Submodels().GetSubmodel(f.inner)->header.SetId("S"); },
     VYN_ILLEGAL_IDENTIFIER,
     {"DUPLICATED IDENTIFIER", "Submodel [R] cannot take the identifier [S]: submodel [S] has it"}},
    {"SubmodelTakingTheNetworksIdentifier",
     [](RefusalTest& f) { return f.net.Submodels().GetSubmodel(f.sub)->header.SetId("Unnamed"); },
     VYN_ILLEGAL_IDENTIFIER,
     {"DUPLICATED IDENTIFIER", "Submodel [S] cannot take the identifier [Unnamed]: submodel [Unnamed] has it"}},
    {"NetworkTakingASubmodelsIdentifier", [](RefusalTest& f) { return f.net.Header().SetId("R"); },
     VYN_ILLEGAL_IDENTIFIER,
     {"DUPLICATED IDENTIFIER", "Network [Unnamed] cannot take the identifier [R]: submodel [R] has it"}},
    {"NewSubmodelWithNoIdentifier", [](RefusalTest& f) { return f.net.Submodels().CreateSubmodel(f.sub, "3x"); },
     VYN_ILLEGAL_IDENTIFIER,
     {"Illegal identifier", "A new submodel in submodel [S] cannot take the identifier [3x]: " + kNotAnIdentifier}},
    {"NodeIntoAnUnknownSubmodel", [](RefusalTest& f) { return f.net.GetNode(f.a)->SetSubmodel("Missing"); },
     VYN_ILLEGAL_IDENTIFIER,
     {"Unknown submodel", "Node [A] cannot move to submodel [Missing]: there is no such submodel"}},
};

// Same pattern as RefusedCallTest, parameterised on the identifier table.
class RefusedIdentifierTest : public RefusalTest, public ::testing::WithParamInterface<IdentifierRefusal> {};

// The status, the last logged code and the complete list of logged messages are each compared. The
// snapshots before and after must then match.
TEST_P(RefusedIdentifierTest, AnswersItsCodeNamesTheIdentifierAndChangesNothing) {
  const IdentifierRefusal& r = GetParam();
  const std::string before = Snapshot();
  ASSERT_EQ(ErrorH.GetErrorMessage(0), nullptr);
  EXPECT_EQ(r.call(*this), r.code);
  EXPECT_EQ(ErrorH.GetLastError(), r.code);
  // The whole list of messages logged by the call is compared with the row's list, so an extra
  // message or a wrong order fails the test.
  EXPECT_EQ(vyntest::TakeLoggedMessages(), r.messages);
  EXPECT_EQ(Snapshot(), before);
}

// Test names are taken from the rows, which are unique and made of letters only.
INSTANTIATE_TEST_SUITE_P(Identifiers, RefusedIdentifierTest, ::testing::ValuesIn(kIdentifierRefusals),
                         [](const ::testing::TestParamInfo<IdentifierRefusal>& p) { return std::string(p.param.name); });

// Looking something up that is not there is an answer, not a failure, and
// so is clearing evidence that is not there: no message (the fixture checks
// that the log stays empty).
TEST_F(RefusalTest, NotFoundAnswersLogNothing) {
  // A name that is not found gives VYN_OUT_OF_RANGE in place of a handle.
  EXPECT_EQ(net.FindNode("Missing"), VYN_OUT_OF_RANGE);
  EXPECT_EQ(net.GetCase("missing"), nullptr);
  // Index 7 names no case, since Build adds only "c".
  EXPECT_EQ(net.GetCase(7), nullptr);
  EXPECT_EQ(net.Submodels().FindSubmodel("Missing"), VYN_OUT_OF_RANGE);
  // Case "c" holds evidence only for E, so A has no index in it.
  EXPECT_EQ(Case().HandleToIndex(a), VYN_INVALID_VALUE);
  std::vector<double> soft;
  // A is neither observed nor given soft evidence in Build, so both reads answer VYN_OUT_OF_RANGE.
  EXPECT_EQ(Val(a).GetEvidence(), VYN_OUT_OF_RANGE);
  EXPECT_EQ(Val(a).GetSoftEvidence(soft), VYN_OUT_OF_RANGE);
  // Clearing evidence that A does not have answers the same code, and is expected to log nothing.
  EXPECT_EQ(Val(a).ClearEvidence(), VYN_OUT_OF_RANGE);
  EXPECT_EQ(Val(a).ClearPropagatedEvidence(), VYN_OUT_OF_RANGE);
  // X has no evidence in slice 3, so clearing it answers VYN_INVALID_VALUE, again without a
  // message.
  EXPECT_EQ(Val(x).ClearTemporalEvidence(3), VYN_INVALID_VALUE);
}

}  // namespace
}  // namespace refusals_test
