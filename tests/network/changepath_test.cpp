// Every call that can change a belief, in random sequences: after each step
// every belief that IsValueValid reports (an observed node's too) equals
// enumeration over the current tables and evidence, every forced outcome
// (propagated evidence) is implied by the tables and the hard evidence of
// its part and equals a derivation afresh, every node's evidence fits its
// outcomes and every table its outcomes and parents, a refused call leaves
// every node's evidence and the network as they were, soft weights are kept
// as entered up to a factor, and the probability of the evidence by its
// three methods is enumeration's and changes nothing; a new arc or outcome
// keeps the numbers of the tables it reaches. After an update that answered
// 0 every node asked for whose part weighs more than 0 is valid; an update
// refuses only where such a part weighs 0. The sequences cover evidence
// (hard, soft, cleared, controls beside evidence above them), every table
// setter (whole tables, single entries, in-place edits, resulting states,
// temporal tables) with entries from 4.94e-324 to 1e200, arcs, absorbed and
// marginalised parents, nodes, outcome edits (mostly on nodes with
// evidence), type changes between the CPT, truth table, noisy-MAX,
// noisy-adder, CAST, DeMorgan and MAU kinds, plate flips, the relevance and
// determination flags and targets, with updates between, also an update
// refused for a cause that is then cleared; each runs under every exact
// algorithm. A failing sequence is printed with its seed and network, the
// first one also shrunk. The faults these sequences found are kept below as
// scripted cases; those still open are listed in kKnownFaults.
//
// What an update answers, the oracle here: the product of the tables, times
// the soft-evidence weights, with the hard evidence held, over its total
// weight, part by part (a part being the nodes joined by arcs), whichever
// nodes are asked for (targets): a column that is not a distribution weighs
// its parents as evidence below them would, so an update asks for its node
// too. A controlled node is an intervention: set to its value, its own
// table not weighed. A MAU node has no outcomes and weighs nothing: a
// network with one is an influence diagram without decisions, whose
// solver answers the chance nodes as the network without it. Forced
// outcomes are implied by the evidence, so the answer is the same under
// every setting of the flags. With relevance off a change invalidates
// every belief. The probability of the evidence is that of the hard
// evidence given the soft evidence, the controlled nodes set.

#include "definitions/defcast.h"
#include "definitions/defcpt.h"
#include "definitions/defdemorgan.h"
#include "definitions/defnoisyadder.h"
#include "definitions/defnoisymax.h"
#include "definitions/deftruthtable.h"
#include "definitions/valbeliefvector.h"
#include "foundation/dmatrix.h"
#include "foundation/doublearray.h"
#include "foundation/errorstrings.h"
#include "foundation/intarray.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodedef.h"
#include "network/nodeval.h"
#include "allocfail.h"
#include "bruteforce.h"
#include "defarrays.h"
#include "kindoverride.h"
#include "netbuild.h"
#include "vyntest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <functional>
#include <limits>
#include <map>
#include <numeric>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace changepath_test {
namespace {

using vyntest::Doubles;
using vyntest::Table;

// The calls. A step names its nodes by index k, the node with identifier
// "N<k>" (the network's nodes are N0, N1, ... as built; AddNode makes the
// next index), so a printed sequence replays as it reads.
enum class Call {
  kEvidence,             // SetEvidence(node, other)
  kSoftEvidence,         // SetSoftEvidence(node, numbers)
  kClearEvidence,        // ClearEvidence(node)
  kClearSoftEvidence,    // ClearSoftEvidence(node)
  kClearAllEvidence,     // ClearAllEvidence()
  kSetDefinition,        // SetDefinition(node, numbers)
  kSetProbabilities,     // VYN_cpt::SetProbabilities(node, numbers)
  kSetProbability,       // VYN_cpt::SetProbability(node, ints, numbers[0])
  kDirectEdit,           // BeforeDirectChange, the table's numbers written in place, AfterDirectChange
  kResultingStates,      // a truth table's SetDefinition(ints)
  kAddArc,               // AddArc(node, other)
  kRemoveArc,            // RemoveArc(node, other)
  kAbsorbEvidence,       // AbsorbEvidenceNode(node, other)
  kMarginalize,          // MarginalizeNode(node, other)
  kAddNode,              // AddNode(VYN_CPT, "N<node>")
  kDeleteNode,           // DeleteNode(node)
  kAddOutcome,           // AddOutcome(node)
  kInsertOutcome,        // InsertOutcome(node, other)
  kRemoveOutcome,        // RemoveOutcome(node, other)
  kReorderOutcomes,      // ChangeOrderOfOutcomes(node, ints)
  kChangeType,           // ChangeType(node, other)
  kFlags,                // SetNetworkFlags(other)
  kSetTarget,            // SetTarget(node)
  kUnSetTarget,          // UnSetTarget(node)
  kClearAllTargets,      // ClearAllTargets()
  kUpdate,               // UpdateBeliefs()
  kTemporalDefinition,   // SetTemporalDefinition(node, other = order, numbers)
  kTemporalProbabilities,  // VYN_cpt::SetTemporalProbabilities(node, other = order, numbers)
  kTemporalEvidence,     // SetTemporalEvidence(node, other = slice, extra = outcome)
  kClearTemporalEvidence,  // ClearTemporalEvidence(node, other = slice)
  kSlices,               // SetNumberOfSlices(other)
  kControlValue,         // VYN_beliefVector::ControlValue(other)
  kNumberOfOutcomes,     // SetNumberOfOutcomes(node, other)
  kDirectFlags,          // networkFlags = other, written directly
  kAssignDefinition,     // *Def(node) = *Def(other)
  kResultingState,       // a truth table's SetResultingState(ints, other)
  kTemporalType,         // SetTemporalType(node, other)
};

struct Step {
  Call call;
  int node = -1;
  int other = -1;
  int extra = -1;
  std::vector<double> numbers = {};
  std::vector<int> ints = {};
};

std::string Id(int k) { return "N" + std::to_string(k); }

int Handle(VYN_network& net, int k) { return net.FindNode(Id(k).c_str()); }

std::string List(const std::vector<double>& xs) {
  std::ostringstream os;
  os.precision(17);
  os << "{";
  for (std::size_t i = 0; i < xs.size(); ++i) os << (i > 0 ? ", " : "") << xs[i];
  return os.str() + "}";
}

std::string List(const std::vector<int>& xs) {
  std::string out = "[";
  for (std::size_t i = 0; i < xs.size(); ++i) out += (i > 0 ? ", " : "") + std::to_string(xs[i]);
  return out + "]";
}

// The kinds a type change goes to.
struct Kind {
  int type;
  const char* name;
};
const Kind kKinds[] = {{VYN_CPT, "VYN_CPT"},       {VYN_TRUTHTABLE, "VYN_TRUTHTABLE"}, {VYN_NOISY_MAX, "VYN_NOISY_MAX"},
                       {VYN_NOISY_ADDER, "VYN_NOISY_ADDER"}, {VYN_CAST, "VYN_CAST"},   {VYN_DEMORGAN, "VYN_DEMORGAN"},
                       {VYN_MAU, "VYN_MAU"}};

std::string TypeName(int type) {
  for (const Kind& k : kKinds) {
    if (k.type == type) return k.name;
  }
  return std::to_string(type);
}

std::string Print(const Step& s) {
  const std::string n = Id(s.node);
  switch (s.call) {
    case Call::kEvidence: return "SetEvidence(" + n + ", " + std::to_string(s.other) + ")";
    case Call::kSoftEvidence: return "SetSoftEvidence(" + n + ", " + List(s.numbers) + ")";
    case Call::kClearEvidence: return "ClearEvidence(" + n + ")";
    case Call::kClearSoftEvidence: return "ClearSoftEvidence(" + n + ")";
    case Call::kClearAllEvidence: return "ClearAllEvidence()";
    case Call::kSetDefinition: return "SetDefinition(" + n + ", " + List(s.numbers) + ") + AfterDirectChange";
    case Call::kSetProbabilities: return "SetProbabilities(" + n + ", " + List(s.numbers) + ")";
    case Call::kSetProbability:
      return "SetProbability(" + n + ", " + List(s.ints) + ", " + List(s.numbers) + ") + AfterDirectChange";
    case Call::kDirectEdit: return "DirectEdit(" + n + ", " + List(s.numbers) + ")";
    case Call::kResultingStates: return "SetDefinition(" + n + ", states " + List(s.ints) + ")";
    case Call::kAddArc: return "AddArc(" + n + ", " + Id(s.other) + ")";
    case Call::kRemoveArc: return "RemoveArc(" + n + ", " + Id(s.other) + ")";
    case Call::kAbsorbEvidence: return "AbsorbEvidenceNode(" + n + ", " + Id(s.other) + ")";
    case Call::kMarginalize: return "MarginalizeNode(" + n + ", " + Id(s.other) + ")";
    case Call::kAddNode: return "AddNode(VYN_CPT, " + n + ")";
    case Call::kDeleteNode: return "DeleteNode(" + n + ")";
    case Call::kAddOutcome: return "AddOutcome(" + n + ")";
    case Call::kInsertOutcome: return "InsertOutcome(" + n + ", " + std::to_string(s.other) + ")";
    case Call::kRemoveOutcome: return "RemoveOutcome(" + n + ", " + std::to_string(s.other) + ")";
    case Call::kReorderOutcomes: return "ChangeOrderOfOutcomes(" + n + ", " + List(s.ints) + ")";
    case Call::kChangeType: return "ChangeType(" + n + ", " + TypeName(s.other) + ")";
    case Call::kFlags: return "SetNetworkFlags(" + std::to_string(s.other) + ")";
    case Call::kSetTarget: return "SetTarget(" + n + ")";
    case Call::kUnSetTarget: return "UnSetTarget(" + n + ")";
    case Call::kClearAllTargets: return "ClearAllTargets()";
    case Call::kUpdate: return "UpdateBeliefs()";
    case Call::kTemporalDefinition:
      return "SetTemporalDefinition(" + n + ", " + std::to_string(s.other) + ", " + List(s.numbers) + ")";
    case Call::kTemporalProbabilities:
      return "SetTemporalProbabilities(" + n + ", " + std::to_string(s.other) + ", " + List(s.numbers) + ")";
    case Call::kTemporalEvidence:
      return "SetTemporalEvidence(" + n + ", " + std::to_string(s.other) + ", " + std::to_string(s.extra) + ")";
    case Call::kClearTemporalEvidence:
      return "ClearTemporalEvidence(" + n + ", " + std::to_string(s.other) + ")";
    case Call::kSlices: return "SetNumberOfSlices(" + std::to_string(s.other) + ")";
    case Call::kControlValue: return "ControlValue(" + n + ", " + std::to_string(s.other) + ")";
    case Call::kNumberOfOutcomes: return "SetNumberOfOutcomes(" + n + ", " + std::to_string(s.other) + ")";
    case Call::kDirectFlags: return "networkFlags = " + std::to_string(s.other);
    case Call::kAssignDefinition: return "*Def(" + n + ") = *Def(" + Id(s.other) + ")";
    case Call::kResultingState:
      return "SetResultingState(" + n + ", " + List(s.ints) + ", " + std::to_string(s.other) + ")";
    case Call::kTemporalType:
      return "SetTemporalType(" + n + (s.other == VYN_TEMPORAL_PLATE ? ", plate)" : ", normal)");
  }
  return "?";
}

// The network a sequence starts from: CPTs N0, N1, ... (parents among the
// earlier nodes), plate nodes with temporal arcs in a dynamic one.
struct NodePlan {
  int outcomes;
  std::vector<int> parents;  // indices k of N<k>
  Table table;
  bool plate = false;
  int id = -1;  // k of N<k>; -1 for the node's position
};

int IdOf(const std::vector<NodePlan>& nodes, std::size_t i) { return nodes[i].id >= 0 ? nodes[i].id : static_cast<int>(i); }

struct TemporalArcPlan {
  int parent;
  int child;
  int order;
};

struct TemporalTablePlan {
  int node;
  int order;
  Table table;
};

struct NetPlan {
  std::vector<NodePlan> nodes;
  std::vector<TemporalArcPlan> arcs = {};
  std::vector<TemporalTablePlan> temporalTables = {};
  int slices = 0;
};

std::string Print(const NetPlan& plan) {
  std::string out;
  for (std::size_t i = 0; i < plan.nodes.size(); ++i) {
    const NodePlan& n = plan.nodes[i];
    std::vector<int> parents = n.parents;
    out += "  " + Id(IdOf(plan.nodes, i)) + (n.plate ? " (plate)" : "") + ": " + std::to_string(n.outcomes) +
           " outcomes, parents " + List(parents) + ", table " + List(n.table) + "\n";
  }
  for (const TemporalArcPlan& a : plan.arcs) {
    out += "  temporal arc " + Id(a.parent) + " -> " + Id(a.child) + " of order " + std::to_string(a.order) + "\n";
  }
  for (const TemporalTablePlan& t : plan.temporalTables) {
    out += "  " + Id(t.node) + " order " + std::to_string(t.order) + " table " + List(t.table) + "\n";
  }
  if (plan.slices > 0) out += "  " + std::to_string(plan.slices) + " slices\n";
  return out;
}

void Build(VYN_network& net, const NetPlan& plan) {
  for (std::size_t i = 0; i < plan.nodes.size(); ++i) {
    const NodePlan& n = plan.nodes[i];
    const int h = net.AddNode(VYN_CPT, Id(IdOf(plan.nodes, i)).c_str());
    ASSERT_GE(h, 0);
    if (n.plate) {
      ASSERT_EQ(net.SetTemporalType(h, VYN_TEMPORAL_PLATE), VYN_NO_ERROR);
    }
    VYN_nodeDefinition* def = net.GetNode(h)->Definition();
    if (def->GetNumberOfOutcomes() != n.outcomes) {
      ASSERT_EQ(def->SetNumberOfOutcomes(n.outcomes), VYN_NO_ERROR);
    }
    for (int p : n.parents) {
      ASSERT_EQ(net.AddArc(net.FindNode(Id(p).c_str()), h), VYN_NO_ERROR);
    }
    ASSERT_EQ(def->SetDefinition(Doubles(n.table)), VYN_NO_ERROR) << Id(IdOf(plan.nodes, i));
  }
  for (const TemporalArcPlan& a : plan.arcs) {
    ASSERT_EQ(net.AddTemporalArc(net.FindNode(Id(a.parent).c_str()), net.FindNode(Id(a.child).c_str()), a.order),
              VYN_NO_ERROR);
  }
  for (const TemporalTablePlan& t : plan.temporalTables) {
    ASSERT_EQ(net.GetNode(net.FindNode(Id(t.node).c_str()))->Definition()->SetTemporalDefinition(t.order,
                                                                                                Doubles(t.table)),
              VYN_NO_ERROR);
  }
  if (plan.slices > 0) {
    ASSERT_EQ(net.SetNumberOfSlices(plan.slices), VYN_NO_ERROR);
  }
}

// The oracle: enumeration (tests/common/bruteforce.h) in extended-exponent
// arithmetic, so that entries from 4.9e-324 to 1e200 neither underflow nor
// overflow; a controlled node is set to its value and cut from its parents,
// and a node without outcomes (a utility node) weighs nothing.

using vyntest::Held;
using vyntest::HeldOf;
using vyntest::WideNumber;

// Real hard evidence (not the forced outcomes), the controls, and unless
// softToo is false soft evidence.
Held EvidenceOf(VYN_network& net, bool softToo) { return HeldOf(net, true, softToo); }

// The weight of every outcome of every member (summed over the other
// members' outcomes) and the total weight, over `members`, which must hold
// the parents of each.
struct Weights {
  WideNumber total;
  std::map<int, std::vector<WideNumber>> of;
  // P(h | what was held); the total must not be 0.
  std::vector<double> Posterior(int h) const {
    std::vector<double> out;
    for (const WideNumber& x : of.at(h)) out.push_back(x.Over(total));
    return out;
  }
};

Weights Weigh(VYN_network& net, const std::vector<int>& members, const Held& e) {
  Weights out;
  for (int h : members) {
    if (vyntest::Outcomes(net, h) > 0) out.of[h].resize(static_cast<std::size_t>(vyntest::Outcomes(net, h)));
  }
  vyntest::ForEachHeldConfigurationAs<WideNumber>(
      net, e,
      [&](const std::vector<int>& h, const std::vector<int>& s, const WideNumber& p) {
        if (p.IsZero()) return;
        out.total += p;
        for (std::size_t i = 0; i < h.size(); ++i) out.of[h[i]][static_cast<std::size_t>(s[i])] += p;
      },
      &members);
  return out;
}

std::vector<int> AllNodes(VYN_network& net) {
  std::vector<int> out;
  for (int h = net.GetFirstNode(); h >= 0; h = net.GetNextNode(h)) out.push_back(h);
  return out;
}

// Whether the network holds a utility node (a node without outcomes), so
// that an update goes to the influence-diagram solver.
bool HasUtility(VYN_network& net) {
  for (int h = net.GetFirstNode(); h >= 0; h = net.GetNextNode(h)) {
    if (vyntest::Outcomes(net, h) <= 0) return true;
  }
  return false;
}

bool Controlled(VYN_network& net, int h) {
  return (net.GetNode(h)->Value()->GetValueFlags() & VYN_VALUE_CONTROLLED) != 0;
}

// Whether the arc parent -> child joins the two into one part: not into a
// controlled node, which its parents do not reach.
bool Joins(VYN_network& net, int child) { return !Controlled(net, child); }

// The nodes joined to h by arcs (its part), ascending, among `among` when
// given.
std::vector<int> PartOf(VYN_network& net, int h, const std::set<int>* among = nullptr) {
  std::set<int> part{h};
  std::vector<int> stack{h};
  while (!stack.empty()) {
    const int x = stack.back();
    stack.pop_back();
    const VYN_intArray& parents = net.GetParents(x);
    const VYN_intArray& children = net.GetChildren(x);
    for (int k = 0; Joins(net, x) && k < parents.NumItems(); ++k) {
      const int y = parents.Subscript(k);
      if ((among == nullptr || among->count(y) != 0) && part.insert(y).second) stack.push_back(y);
    }
    for (int k = 0; k < children.NumItems(); ++k) {
      const int y = children.Subscript(k);
      if (Joins(net, y) && (among == nullptr || among->count(y) != 0) && part.insert(y).second) stack.push_back(y);
    }
  }
  return std::vector<int>(part.begin(), part.end());
}

// The nodes an update that asks for `asked` weighs for it: without targets
// (or in an influence diagram, whose solver computes every chance node) the
// whole network; with targets the ancestors of the targets, of the
// node asked for, of evidence and of nodes with a column that is not a
// distribution (the others sum to 1 and weigh nothing). Of these, the part
// (nodes joined by arcs among them, PartOf) that holds `asked`.
std::vector<int> WeighedFor(VYN_network& net, int asked, const Held& e) {
  std::set<int> keep;
  std::vector<int> stack;
  if (net.GetNumberOfTargets() == 0 || HasUtility(net)) {
    stack = AllNodes(net);
  } else {
    stack.push_back(asked);
    for (int h = net.GetFirstNode(); h >= 0; h = net.GetNextNode(h)) {
      if (net.IsTarget(h) != 0 || e.hard.count(h) != 0 || e.soft.count(h) != 0) stack.push_back(h);
      const int k = vyntest::Outcomes(net, h);
      if (k <= 0 || e.controlled.count(h) != 0) continue;
      const VYN_Dmatrix& t = vyntest::Cpt(net, h);
      for (int c = 0; c + k <= t.GetSize(); c += k) {
        double sum = 0.0;
        for (int j = 0; j < k; ++j) sum += t.GetItems()[c + j];
        if (std::fabs(sum - 1.0) > 1e-6) stack.push_back(h);
      }
    }
  }
  while (!stack.empty()) {
    const int h = stack.back();
    stack.pop_back();
    if (!keep.insert(h).second) continue;
    const VYN_intArray& ps = net.GetParents(h);
    for (int k = 0; k < ps.NumItems(); ++k) stack.push_back(ps.Subscript(k));
  }
  return PartOf(net, asked, &keep);
}

std::string Show(const std::vector<double>& xs) {
  std::ostringstream os;
  os.precision(6);
  os << "(";
  for (std::size_t i = 0; i < xs.size(); ++i) os << (i > 0 ? ", " : "") << xs[i];
  return os.str() + ")";
}

// The state of one node's evidence: flags, outcome, soft weights.
struct NodeEvidence {
  int flags;
  int outcome;
  std::vector<double> soft;
  bool operator==(const NodeEvidence& o) const {
    return flags == o.flags && outcome == o.outcome && soft == o.soft;
  }
};

std::map<int, NodeEvidence> EvidenceState(VYN_network& net) {
  std::map<int, NodeEvidence> out;
  for (int h = net.GetFirstNode(); h >= 0; h = net.GetNextNode(h)) {
    VYN_nodeValue* v = net.GetNode(h)->Value();
    NodeEvidence e{v->GetValueFlags() & (VYN_VALUE_EVIDENCE | VYN_VALUE_PROPAGATED_EVIDENCE | VYN_VALUE_SOFT_EVIDENCE),
                   v->IsObserved() ? v->GetEvidence() : -1,
                   {}};
    if (e.flags & VYN_VALUE_SOFT_EVIDENCE) v->GetSoftEvidence(e.soft);
    out[h] = e;
  }
  return out;
}

std::string Describe(VYN_network& net, int h, const NodeEvidence& e) {
  std::string out = net.GetNode(h)->GetId();
  if (e.flags & VYN_VALUE_EVIDENCE) out += " evidence " + std::to_string(e.outcome);
  if (e.flags & VYN_VALUE_PROPAGATED_EVIDENCE) out += " forced " + std::to_string(e.outcome);
  if (e.flags & VYN_VALUE_SOFT_EVIDENCE) out += " soft " + Show(e.soft);
  if (e.flags == 0) out += " nothing";
  return out;
}

// Every node's evidence fits its outcomes: a hard outcome in range, a
// weight per outcome.
std::string CheckEvidenceFits(VYN_network& net) {
  for (int h = net.GetFirstNode(); h >= 0; h = net.GetNextNode(h)) {
    VYN_nodeValue* v = net.GetNode(h)->Value();
    const int n = vyntest::Outcomes(net, h);
    if (v->IsObserved() && (v->GetEvidence() < 0 || v->GetEvidence() >= n)) {
      return net.GetNode(h)->GetId() + std::string(" holds outcome ") + std::to_string(v->GetEvidence()) +
             " of its " + std::to_string(n);
    }
    std::vector<double> w;
    if ((v->GetValueFlags() & VYN_VALUE_SOFT_EVIDENCE) && v->GetSoftEvidence(w) != VYN_NO_ERROR) {
      return net.GetNode(h)->GetId() + std::string(" holds the flag of soft evidence without its weights");
    }
    if ((v->GetValueFlags() & VYN_VALUE_SOFT_EVIDENCE) && static_cast<int>(w.size()) != n) {
      return net.GetNode(h)->GetId() + std::string(" holds soft evidence ") + Show(w) + " for its " +
             std::to_string(n) + " outcomes";
    }
  }
  return "";
}

// What a refused call may not change beside the evidence: each node's
// kind, outcomes, parents and table, a line per node.
std::string Structure(VYN_network& net) {
  std::ostringstream os;
  os.precision(17);
  for (int h = net.GetFirstNode(); h >= 0; h = net.GetNextNode(h)) {
    const int n = vyntest::Outcomes(net, h);
    os << net.GetNode(h)->GetId() << ": " << TypeName(net.GetNode(h)->Definition()->GetType()) << ", " << n
       << " outcomes, parents";
    const VYN_intArray& ps = net.GetParents(h);
    for (int k = 0; k < ps.NumItems(); ++k) os << " " << net.GetNode(ps.Subscript(k))->GetId();
    if (n > 0) os << ", table " << List(vyntest::Data(vyntest::Cpt(net, h)));
    os << "\n";
  }
  return os.str();
}

// Every node with outcomes has a table that fits them and its parents,
// of finite numbers (the sequences give nothing else): no call may leave
// a node without one, or an infinity or NaN behind. "" or what is wrong.
std::string CheckTables(VYN_network& net) {
  for (int h = net.GetFirstNode(); h >= 0; h = net.GetNextNode(h)) {
    const int n = vyntest::Outcomes(net, h);
    if (n <= 0) continue;
    const std::string id = net.GetNode(h)->GetId();
    long size = n;
    const VYN_intArray& ps = net.GetParents(h);
    for (int k = 0; k < ps.NumItems(); ++k) size *= std::max(0, vyntest::Outcomes(net, ps.Subscript(k)));
    VYN_Dmatrix* t = nullptr;
    if (net.GetNode(h)->Definition()->GetDefinition(&t) != VYN_NO_ERROR || t == nullptr || t->GetSize() != size) {
      ErrorH.Flush();
      return id + " has " + std::to_string(n) + " outcomes and no table that fits them and its parents";
    }
    for (int i = 0; i < t->GetSize(); ++i) {
      if (!std::isfinite(t->GetItems()[i])) {
        std::ostringstream os;
        os << id << " holds " << t->GetItems()[i] << " at entry " << i << " of its table";
        return os.str();
      }
    }
  }
  return "";
}


// Every forced outcome is implied: the tables and the real hard evidence of
// its part give every other outcome of the node weight 0. "" or what is
// wrong.
std::string CheckForced(VYN_network& net) {
  const Held hard = EvidenceOf(net, false);
  std::map<std::vector<int>, Weights> weighed;
  for (int h = net.GetFirstNode(); h >= 0; h = net.GetNextNode(h)) {
    VYN_nodeValue* v = net.GetNode(h)->Value();
    if (!(v->GetValueFlags() & VYN_VALUE_PROPAGATED_EVIDENCE)) continue;
    const std::vector<int> part = PartOf(net, h);
    auto found = weighed.find(part);
    if (found == weighed.end()) found = weighed.emplace(part, Weigh(net, part, hard)).first;
    const int j = v->GetEvidence();
    const std::vector<WideNumber>& of = found->second.of.at(h);
    for (std::size_t k = 0; k < of.size(); ++k) {
      if (static_cast<int>(k) != j && !of[k].IsZero()) {
        return net.GetNode(h)->GetId() + std::string(" is forced into ") + std::to_string(j) +
               ", but the evidence leaves outcome " + std::to_string(k) + " a weight of about 1e" +
               std::to_string(static_cast<long>(std::floor(of[k].Log() / std::log(10.0))));
      }
    }
  }
  return "";
}

// The forced outcomes as the change path stored them equal a derivation
// afresh from the tables and evidence as they stand: that of a copy's
// update. "" or what differs.
std::string CheckForcedAsDerived(VYN_network& net) {
  VYN_network fresh;
  if (fresh.Copy(net, false) != VYN_NO_ERROR) return "the network cannot be copied";
  fresh.UpdateBeliefs();
  ErrorH.Flush();
  for (int h = net.GetFirstNode(); h >= 0; h = net.GetNextNode(h)) {
    VYN_nodeValue* stored = net.GetNode(h)->Value();
    VYN_nodeValue* derived = fresh.GetNode(fresh.FindNode(net.GetNode(h)->GetId()))->Value();
    const bool was = (stored->GetValueFlags() & VYN_VALUE_PROPAGATED_EVIDENCE) != 0;
    const bool is = (derived->GetValueFlags() & VYN_VALUE_PROPAGATED_EVIDENCE) != 0;
    if (was == is && (!was || stored->GetEvidence() == derived->GetEvidence())) continue;
    return net.GetNode(h)->GetId() + std::string(" is ") +
           (was ? "forced into " + std::to_string(stored->GetEvidence()) : std::string("not forced")) +
           ", a derivation afresh " + (is ? "forces it into " + std::to_string(derived->GetEvidence()) : "does not");
  }
  return "";
}

// The value of a node as rows of beliefs (one row, or one per slice).
std::vector<double> ValueOf(VYN_network& net, int h) { return vyntest::Beliefs(net, h); }

// Every valid belief of a node without real hard evidence equals the
// oracle's. "" or what is wrong.
// "" when the node's value equals the enumeration's beliefs to 1e-9, else
// what differs.
std::string AgainstEnumeration(VYN_network& net, int h, const std::vector<double>& want) {
  const std::vector<double> got = ValueOf(net, h);
  bool same = got.size() == want.size();
  for (std::size_t k = 0; same && k < got.size(); ++k) same = std::fabs(got[k] - want[k]) <= 1e-9;
  if (same) return "";
  return net.GetNode(h)->GetId() + std::string(" is valid at ") + Show(got) + ", enumeration gives " + Show(want);
}

// Whether the node counts as asked for by an update: a target, or any node
// with outcomes where no target is set or the network is an influence
// diagram (whose solver computes every chance node).
bool Asked(VYN_network& net, int h) {
  return vyntest::Outcomes(net, h) > 0 && (net.GetNumberOfTargets() == 0 || net.IsTarget(h) != 0 || HasUtility(net));
}

// An update refuses (-2) only where a node asked for lies in a part of
// weight 0, and answers nothing else but 0. "" or what is wrong.
std::string CheckUpdateStatus(VYN_network& net, int status, const std::string& message) {
  if (status == VYN_NO_ERROR) return "";
  if (status == VYN_OUT_OF_RANGE) {
    const Held e = EvidenceOf(net, true);
    std::set<int> weighed;
    for (int h = net.GetFirstNode(); h >= 0; h = net.GetNextNode(h)) {
      if (!Asked(net, h) || weighed.count(h) != 0) continue;
      const std::vector<int> part = PartOf(net, h);
      weighed.insert(part.begin(), part.end());
      if (Weigh(net, part, e).total.IsZero()) return "";
    }
  }
  return "the update answered " + std::to_string(status) + " \"" + message +
         "\", though every node asked for lies in a part of positive weight";
}

// A utility node's valid value: with no utility below it other than utility
// nodes of its own kind, its expected utility is 0 everywhere.
std::string CheckUtility(VYN_network& net, int h) {
  for (double x : ValueOf(net, h)) {
    if (x != 0.0) return net.GetNode(h)->GetId() + std::string(" is valid at ") + Show(ValueOf(net, h)) + ", a utility of nothing is 0";
  }
  return "";
}

// Whether a valid belief is left unchecked: without `lengths`, an observed
// node's of another length than the oracle's.
bool Unchecked(VYN_network& net, int h, std::size_t want, bool lengths) {
  return !lengths && (net.GetNode(h)->Value()->GetValueFlags() & VYN_VALUE_EVIDENCE) && ValueOf(net, h).size() != want;
}

// Every valid belief (an observed node's too) equals the oracle's; with
// askedValid (after an update that answered 0) every node asked for whose
// part weighs more than 0 is valid. lengths as for Unchecked.
std::string CheckBeliefs(VYN_network& net, bool askedValid = false, bool lengths = true) {
  const Held e = EvidenceOf(net, true);
  std::map<std::vector<int>, Weights> weighed;
  auto weigh = [&](const std::vector<int>& members) -> const Weights& {
    auto found = weighed.find(members);
    if (found == weighed.end()) found = weighed.emplace(members, Weigh(net, members, e)).first;
    return found->second;
  };
  for (int h = net.GetFirstNode(); h >= 0; h = net.GetNextNode(h)) {
    VYN_nodeValue* v = net.GetNode(h)->Value();
    if (vyntest::Outcomes(net, h) <= 0) {
      const std::string wrong = v->IsValueValid() ? CheckUtility(net, h) : "";
      if (!wrong.empty()) return wrong;
      continue;
    }
    if (!v->IsValueValid()) {
      if (askedValid && Asked(net, h) && !weigh(PartOf(net, h)).total.IsZero()) {
        return net.GetNode(h)->GetId() + std::string(" has no valid belief after an update that answered 0, ") +
               "though it is asked for and its part weighs more than 0";
      }
      continue;
    }
    const Weights& w = weigh(WeighedFor(net, h, e));
    if (w.total.IsZero()) continue;  // a part of probability 0 has no beliefs to compare
    if (Unchecked(net, h, w.of.at(h).size(), lengths)) continue;
    const std::string wrong = AgainstEnumeration(net, h, w.Posterior(h));
    if (!wrong.empty()) return wrong;
  }
  return "";
}

bool HasControl(VYN_network& net) {
  for (int h = net.GetFirstNode(); h >= 0; h = net.GetNextNode(h)) {
    if (Controlled(net, h)) return true;
  }
  return false;
}

bool HasPlate(VYN_network& net) {
  for (int h = net.GetFirstNode(); h >= 0; h = net.GetNextNode(h)) {
    if (net.GetTemporalType(h) == VYN_TEMPORAL_PLATE) return true;
  }
  return false;
}

// The dynamic network's oracle: the network unrolled, enumerated part by
// part with the evidence of every slice. A plate node's value holds a row
// per slice. askedValid and lengths as for CheckBeliefs, a node's parts
// being those of its copies. A network that cannot be unrolled, for a
// reason that names one of its nodes, has no beliefs to compare.
std::string CheckDynamicBeliefs(VYN_network& net, bool askedValid, bool lengths) {
  VYN_network flat;
  std::vector<int> map;
  if (net.UnrollNetwork(flat, map) != VYN_NO_ERROR) {
    const std::string why = ErrorH.GetLastErrorMessage();
    ErrorH.Flush();
    for (int h = net.GetFirstNode(); h >= 0; h = net.GetNextNode(h)) {
      if (why.find("[" + std::string(net.GetNode(h)->GetId()) + "]") != std::string::npos) return "";
    }
    return "the network cannot be unrolled: \"" + why + "\"";
  }
  std::vector<int> plates;
  for (int h = net.GetFirstNode(); h >= 0; h = net.GetNextNode(h)) {
    if (net.GetTemporalType(h) == VYN_TEMPORAL_PLATE) plates.push_back(h);
  }
  const int slices = net.GetNumberOfSlices();
  const std::size_t p = plates.size();
  Held e;
  // Where each original node's copies are: (handle in flat) per slice.
  std::map<int, std::vector<int>> copies;
  for (int h = net.GetFirstNode(); h >= 0; h = net.GetNextNode(h)) {
    VYN_nodeValue* v = net.GetNode(h)->Value();
    auto at = std::find(plates.begin(), plates.end(), h);
    const bool controlled = (v->GetValueFlags() & VYN_VALUE_CONTROLLED) != 0;
    if (at == plates.end()) {
      const int f = flat.FindNode(net.GetNode(h)->GetId());
      if (f < 0) return std::string("no copy of ") + net.GetNode(h)->GetId();
      copies[h] = {f};
      if (v->GetValueFlags() & VYN_VALUE_EVIDENCE) e.hard[f] = v->GetEvidence();
      if (controlled) e.controlled.insert(f);
      std::vector<double> w;
      if ((v->GetValueFlags() & VYN_VALUE_SOFT_EVIDENCE) && v->GetSoftEvidence(w) == VYN_NO_ERROR) e.soft[f] = w;
      continue;
    }
    const std::size_t j = static_cast<std::size_t>(at - plates.begin());
    for (int s = 0; s < slices; ++s) {
      const int f = map[static_cast<std::size_t>(s) * p + j];
      copies[h].push_back(f);
      if (s == 0) {
        if (v->GetValueFlags() & VYN_VALUE_EVIDENCE) e.hard[f] = v->GetEvidence();
        if (controlled) e.controlled.insert(f);
      } else if (v->IsTemporalEvidence(s)) {
        e.hard[f] = v->GetTemporalEvidence(s);
      }
      std::vector<double> w;
      if (s == 0 ? (v->GetValueFlags() & VYN_VALUE_SOFT_EVIDENCE) && v->GetSoftEvidence(w) == VYN_NO_ERROR
                 : v->GetTemporalEvidence(s, w) == VYN_NO_ERROR) {
        e.soft[f] = w;
      }
    }
  }
  // A part of the unrolled network of more than kMostUnrolled
  // configurations is not enumerated, and its nodes go unchecked at this
  // step: the generator bounds the network as it stands, yet outcome edits
  // on plate nodes grow the unrolled one by a power of the slices.
  constexpr double kMostUnrolled = 50000;
  std::map<std::vector<int>, Weights> weighed;
  std::set<std::vector<int>> tooLarge;
  auto weigh = [&](int f) -> const Weights* {
    const std::vector<int> part = PartOf(flat, f);
    auto found = weighed.find(part);
    if (found != weighed.end()) return &found->second;
    if (tooLarge.count(part) != 0) return nullptr;
    double configurations = 1.0;
    for (int g : part) {
      if (e.hard.count(g) == 0) configurations *= std::max(1, vyntest::Outcomes(flat, g));
    }
    if (configurations > kMostUnrolled) {
      tooLarge.insert(part);
      return nullptr;
    }
    return &weighed.emplace(part, Weigh(flat, part, e)).first->second;
  };
  for (int h = net.GetFirstNode(); h >= 0; h = net.GetNextNode(h)) {
    if (vyntest::Outcomes(net, h) <= 0) continue;
    bool positive = true;
    bool enumerated = true;
    std::vector<double> want;
    for (int f : copies[h]) {
      const Weights* w = weigh(f);
      enumerated = w != nullptr;
      if (!enumerated) break;
      positive = positive && !w->total.IsZero();
      if (!positive) break;
      for (double x : w->Posterior(f)) want.push_back(x);
    }
    if (!enumerated) continue;
    if (!net.GetNode(h)->Value()->IsValueValid()) {
      if (askedValid && positive && Asked(net, h)) {
        return net.GetNode(h)->GetId() + std::string(" has no valid belief after an update that answered 0, ") +
               "though it is asked for and the parts of its copies weigh more than 0";
      }
      continue;
    }
    if (!positive || Unchecked(net, h, want.size(), lengths)) continue;
    const std::string wrong = AgainstEnumeration(net, h, want);
    if (!wrong.empty()) return wrong;
  }
  return "";
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// What the probability of the evidence may not change: every node's
// evidence, the targets, the flags and the change mask.
std::string Snapshot(VYN_network& net) {
  std::ostringstream os;
  for (const auto& entry : EvidenceState(net)) {
    os << Describe(net, entry.first, entry.second) << (net.IsTarget(entry.first) != 0 ? ", target" : "") << "\n";
  }
  os << "networkFlags " << net.networkFlags << ", changeMask " << net.changeMask << "\n";
  return os.str();
}

// The whole network's weight: the product of its parts' weights, as no
// table reads nodes of two parts (enumerating the whole network at once
// would cost the product of the parts' sizes).
WideNumber WeighWhole(VYN_network& net, const Held& e) {
  WideNumber total(1.0);
  std::set<int> weighed;
  for (int h : AllNodes(net)) {
    if (weighed.count(h) != 0) continue;
    const std::vector<int> part = PartOf(net, h);
    weighed.insert(part.begin(), part.end());
    total *= Weigh(net, part, e).total;
    if (total.IsZero()) break;
  }
  return total;
}

// The probability of the evidence by each of its three methods: P(hard
// evidence | soft evidence) with the controlled nodes set, as the ratio of
// two enumerations of the whole network; 0 where either weighs 0; refused
// (false, -1) where it lies below the smallest normal double. Each call
// leaves the evidence, the targets, the flags and the change mask as they
// were.
std::string CheckProbEvidence(VYN_network& net) {
  const WideNumber with = WeighWhole(net, HeldOf(net, true, true));
  const WideNumber without = WeighWhole(net, HeldOf(net, false, true));
  double want = 0.0;
  bool wantTrue = true;
  if (!with.IsZero() && !without.IsZero()) {
    want = with.Over(without);
    if (!(want >= std::numeric_limits<double>::min())) {
      want = -1.0;
      wantTrue = false;
    }
  }
  struct Method {
    const char* name;
    std::function<bool(double&)> run;
  };
  const Method methods[] = {
      {"CalcProbEvidence(p, false)", [&](double& p) { return net.CalcProbEvidence(p, false); }},
      {"CalcProbEvidence_JoinTree", [&](double& p) { return net.CalcProbEvidence_JoinTree(p); }},
      {"CalcProbEvidence_ChainRule", [&](double& p) { return net.CalcProbEvidence_ChainRule(p); }},
  };
  for (const Method& m : methods) {
    const std::string before = Snapshot(net);
    double p = -2.0;
    const bool ok = m.run(p);
    const std::string message = ErrorH.GetLastError() != VYN_NO_ERROR ? ErrorH.GetLastErrorMessage() : "";
    ErrorH.Flush();
    if (ok != wantTrue || !(std::fabs(p - want) <= 1e-9 * std::fabs(want))) {
      std::ostringstream os;
      os.precision(10);
      os << m.name << " answers " << (ok ? "true" : "false") << " with " << p
         << (message.empty() ? "" : " \"" + message + "\"") << ", the probability of the evidence by enumeration is "
         << want;
      return os.str();
    }
    const std::string after = Snapshot(net);
    if (after != before) {
      return std::string("the network is left changed by ") + m.name + ":" +
             vyntest::LinesDifference(Lines(after), Lines(before));
    }
  }
  return "";
}

// The soft weights as entered are kept up to a common factor: each ratio to
// the largest to 1e-9, zeros staying 0. "" or what differs.
std::string CheckSoftKept(VYN_network& net, const Step& s) {
  VYN_nodeValue* v = net.GetNode(Handle(net, s.node))->Value();
  std::vector<double> w;
  if (!(v->GetValueFlags() & VYN_VALUE_SOFT_EVIDENCE) || v->GetSoftEvidence(w) != VYN_NO_ERROR) return "";
  const std::vector<double>& given = s.numbers;
  bool kept = w.size() == given.size();
  const std::size_t top = static_cast<std::size_t>(std::max_element(given.begin(), given.end()) - given.begin());
  for (std::size_t k = 0; kept && k < w.size(); ++k) {
    if (given[k] == 0.0 || w[k] == 0.0) {
      kept = given[k] == w[k];
      continue;
    }
    // Logarithms keep the ratio of a subnormal weight exactly enough.
    kept = std::fabs((std::log(w[k]) - std::log(w[top])) - (std::log(given[k]) - std::log(given[top]))) <= 1e-9;
  }
  if (kept) return "";
  return net.GetNode(Handle(net, s.node))->GetId() + std::string(" keeps the soft weights ") + List(w) + " for " +
         List(given);
}

// Running a sequence

// What the random sequences reach beyond evidence, tables, arcs, nodes and
// outcome edits (calls and states generated, checks made); the known
// faults below hold some of it back.
enum Reach : unsigned {
  kGateKinds = 1u << 0,           // type changes to and from CAST and DeMorgan
  kAdderKind = 1u << 1,           // type changes to and from noisy-adder
  kUtilityKind = 1u << 2,         // type changes to and from MAU (the network is then an influence diagram)
  kOutcomeEditsOnEvidence = 1u << 3,  // outcome edits mostly on nodes with evidence, observed and forced ones too
  kPlateFlips = 1u << 4,          // SetTemporalType to plate and back, mostly on observed nodes
  kRefusedThenCleared = 1u << 5,  // impossible evidence or a column of zeros, an update, the cause cleared
  kControls = 1u << 6,            // controls beside evidence on their ancestors
  kExtremes = 1u << 7,            // entries and soft weights of 1e-100, 4.94e-324, 1e-320 and 1e200
  kAskedAnswered = 1u << 8,       // after an update that answered 0 every node asked for of a positive part is valid
  kProbEvidence = 1u << 9,        // the probability of the evidence after every step
  kProbEvidenceBesideControls = 1u << 10,  // that probability where a node is controlled too
  kProbEvidenceInDiagrams = 1u << 11,      // that probability where a utility node is in the network too
  kSoftKept = 1u << 12,           // soft weights kept as entered, up to a factor
  kRefusalBesideControls = 1u << 13,  // an update's refusal checked where a node is controlled too
  kObservedLengths = 1u << 14,    // an observed node's valid belief of another length than its outcomes is a fault
  kSliceRows = 1u << 15,          // so is an observed plate node's valid belief without a row per slice
  kMarginalizeLarge = 1u << 16,   // a parent marginalised whose table or its child's holds an entry above 1e100
  kAllReach = (1u << 17) - 1,
};

// The step's call; its status.
int Apply(VYN_network& net, const Step& s) {
  const int h = s.node >= 0 ? Handle(net, s.node) : -1;
  VYN_node* node = h >= 0 ? net.GetNode(h) : nullptr;
  if (s.node >= 0 && node == nullptr && s.call != Call::kAddNode) return VYN_OUT_OF_RANGE;
  VYN_nodeDefinition* def = node != nullptr ? node->Definition() : nullptr;
  VYN_nodeValue* value = node != nullptr ? node->Value() : nullptr;
  auto cpt = [&]() { return dynamic_cast<VYN_cpt*>(def); };
  switch (s.call) {
    case Call::kEvidence: return value->SetEvidence(s.other);
    case Call::kSoftEvidence: return value->SetSoftEvidence(s.numbers);
    case Call::kClearEvidence: return value->ClearEvidence();
    case Call::kClearSoftEvidence: {
      auto* beliefs = dynamic_cast<VYN_beliefVector*>(value);
      return beliefs != nullptr ? beliefs->ClearSoftEvidence() : VYN_WRONG_NODE_TYPE;
    }
    case Call::kClearAllEvidence: return net.ClearAllEvidence();
    // The numbers setters tell nobody; the user tells the network, as for an
    // edit in place.
    case Call::kSetDefinition: {
      const int res = def->SetDefinition(Doubles(s.numbers));
      return res != VYN_NO_ERROR ? res : def->AfterDirectChange(VYN_DIRECT_CHANGE);
    }
    case Call::kSetProbabilities:
      return cpt() != nullptr ? cpt()->SetProbabilities(Doubles(s.numbers)) : VYN_WRONG_NODE_TYPE;
    case Call::kSetProbability: {
      if (cpt() == nullptr) return VYN_WRONG_NODE_TYPE;
      VYN_intArray coordinates;
      for (int c : s.ints) coordinates.Add(c);
      const int res = cpt()->SetProbability(coordinates, s.numbers[0]);
      return res != VYN_NO_ERROR ? res : def->AfterDirectChange(VYN_DIRECT_CHANGE);
    }
    case Call::kDirectEdit: {
      VYN_Dmatrix* table = nullptr;
      int res = def->GetDefinition(&table);
      if (res != VYN_NO_ERROR) return res;
      if (table->GetSize() != static_cast<int>(s.numbers.size())) return VYN_OUT_OF_RANGE;
      res = def->BeforeDirectChange(VYN_DIRECT_CHANGE);
      if (res != VYN_NO_ERROR) return res;
      for (std::size_t i = 0; i < s.numbers.size(); ++i) table->Subscript(static_cast<int>(i)) = s.numbers[i];
      return def->AfterDirectChange(VYN_DIRECT_CHANGE);
    }
    case Call::kResultingStates: {
      VYN_intArray states;
      for (int c : s.ints) states.Add(c);
      return def->SetDefinition(states);
    }
    case Call::kAddArc: return net.AddArc(h, Handle(net, s.other));
    case Call::kRemoveArc: return net.RemoveArc(h, Handle(net, s.other));
    case Call::kAbsorbEvidence: return net.AbsorbEvidenceNode(h, Handle(net, s.other));
    case Call::kMarginalize: return net.MarginalizeNode(h, Handle(net, s.other));
    case Call::kAddNode: {
      const int added = net.AddNode(VYN_CPT, Id(s.node).c_str());
      return added >= 0 ? VYN_NO_ERROR : added;
    }
    case Call::kDeleteNode: return net.DeleteNode(h);
    case Call::kAddOutcome: return def->AddOutcome(("S" + std::to_string(def->GetNumberOfOutcomes())).c_str());
    case Call::kInsertOutcome: return def->InsertOutcome(s.other, ("T" + std::to_string(def->GetNumberOfOutcomes())).c_str());
    case Call::kRemoveOutcome: return def->RemoveOutcome(s.other);
    case Call::kReorderOutcomes: {
      VYN_intArray order;
      for (int c : s.ints) order.Add(c);
      return def->ChangeOrderOfOutcomes(order);
    }
    case Call::kChangeType: return node->ChangeType(s.other);
    case Call::kFlags: return net.SetNetworkFlags(s.other);
    case Call::kSetTarget: return net.SetTarget(h);
    case Call::kUnSetTarget: return net.UnSetTarget(h);
    case Call::kClearAllTargets: return net.ClearAllTargets();
    case Call::kUpdate: return net.UpdateBeliefs();
    case Call::kTemporalDefinition: return def->SetTemporalDefinition(s.other, Doubles(s.numbers));
    case Call::kTemporalProbabilities:
      return cpt() != nullptr ? cpt()->SetTemporalProbabilities(s.other, Doubles(s.numbers)) : VYN_WRONG_NODE_TYPE;
    case Call::kTemporalEvidence: return value->SetTemporalEvidence(s.other, s.extra);
    case Call::kClearTemporalEvidence: return value->ClearTemporalEvidence(s.other);
    case Call::kSlices: return net.SetNumberOfSlices(s.other);
    case Call::kControlValue: {
      auto* beliefs = dynamic_cast<VYN_beliefVector*>(value);
      return beliefs != nullptr ? beliefs->ControlValue(s.other) : VYN_WRONG_NODE_TYPE;
    }
    case Call::kNumberOfOutcomes: return def->SetNumberOfOutcomes(s.other);
    case Call::kDirectFlags:
      net.networkFlags = s.other;
      return VYN_NO_ERROR;
    case Call::kAssignDefinition: {
      const int source = Handle(net, s.other);
      if (source < 0) return VYN_OUT_OF_RANGE;
      return *def = *net.GetNode(source)->Definition();
    }
    case Call::kResultingState: {
      auto* truth = dynamic_cast<VYN_truthTable*>(def);
      if (truth == nullptr) return VYN_WRONG_NODE_TYPE;
      VYN_intArray coordinates;
      for (int c : s.ints) coordinates.Add(c);
      coordinates.Add(s.other);
      return truth->SetResultingState(coordinates);
    }
    case Call::kTemporalType: return net.SetTemporalType(h, static_cast<vyn_temporalType>(s.other));
  }
  return VYN_OUT_OF_RANGE;
}

// Runs the steps from the network; "" or the first fault, with the whole
// sequence up to it.
struct Sequence {
  NetPlan net;
  int flags = VYN_NET_RELEVANCE | VYN_NET_FUNCTION_DETERMINE;
  int algorithm = VYN_ALG_BN_CLUSTERING;
  std::vector<Step> steps;
  unsigned reach = kAllReach;
};

// A new parent's columns are copies of the child's old ones: the child's
// table before and after AddArc(parent, child), the parent appended last.
std::string CheckArcKeptTable(const std::vector<double>& before, const VYN_Dmatrix& after, int parentOutcomes,
                              int childOutcomes) {
  if (static_cast<std::size_t>(after.GetSize()) != before.size() * static_cast<std::size_t>(parentOutcomes)) {
    return "the table has " + std::to_string(after.GetSize()) + " entries";
  }
  for (std::size_t c = 0; c * childOutcomes < before.size(); ++c) {
    for (int q = 0; q < parentOutcomes; ++q) {
      for (int j = 0; j < childOutcomes; ++j) {
        const double was = before[c * childOutcomes + j];
        const double is = after.GetItems()[(c * parentOutcomes + q) * childOutcomes + j];
        if (!(was == is)) {
          std::ostringstream os;
          os.precision(17);
          os << "column " << c << " entry " << j << " was " << was << ", under the new parent's outcome " << q
             << " it is " << is;
          return os.str();
        }
      }
    }
  }
  return "";
}

// A table the node's new outcome reaches (its own, its children's), taken
// before the call: the node's dimension in it grows at `position`, and every
// entry it held must be kept.
struct GrownTable {
  int node;        // the table's owner
  int dimension;   // the growing node's dimension in it
  std::vector<int> sizes;
  std::vector<double> entries;
};

std::vector<GrownTable> TablesAnOutcomeReaches(VYN_network& net, int h) {
  std::vector<GrownTable> out;
  std::vector<int> owners{h};
  const VYN_intArray& children = net.GetChildren(h);
  for (int k = 0; k < children.NumItems(); ++k) owners.push_back(children.Subscript(k));
  for (int owner : owners) {
    // A canonical kind gives a new parent outcome its initial parameters.
    if (net.GetNode(owner)->Definition()->GetType() != VYN_CPT) continue;
    const VYN_Dmatrix& t = vyntest::Cpt(net, owner);
    const VYN_intArray& ps = net.GetParents(owner);
    int dimension = ps.NumItems();
    for (int k = 0; k < ps.NumItems(); ++k) {
      if (ps.Subscript(k) == h) dimension = k;
    }
    out.push_back({owner, dimension, vyntest::Dims(t), vyntest::Data(t)});
  }
  return out;
}

std::string CheckGrownKept(VYN_network& net, const GrownTable& before, int position) {
  const VYN_Dmatrix& after = vyntest::Cpt(net, before.node);
  std::vector<int> sizes = before.sizes;
  sizes[static_cast<std::size_t>(before.dimension)] += 1;
  if (vyntest::Dims(after) != sizes) return std::string("the table of ") + net.GetNode(before.node)->GetId() + " has another shape";
  std::vector<int> at(sizes.size(), 0);
  for (std::size_t i = 0; i < before.entries.size(); ++i) {
    int index = 0;
    for (std::size_t d = 0; d < sizes.size(); ++d) {
      int x = at[d];
      if (static_cast<int>(d) == before.dimension && x >= position) ++x;
      index = index * sizes[d] + x;
    }
    if (!(after.GetItems()[index] == before.entries[i])) {
      std::ostringstream os;
      os.precision(17);
      os << "the table of " << net.GetNode(before.node)->GetId() << " held " << before.entries[i] << " at entry " << i
         << ", now " << after.GetItems()[index];
      return os.str();
    }
    for (std::size_t d = sizes.size(); d-- > 0;) {
      if (++at[d] < before.sizes[d]) break;
      at[d] = 0;
    }
  }
  return "";
}

std::string RunSequence(const Sequence& seq, bool dynamic) {
  VYN_network net;
  Build(net, seq.net);
  if (::testing::Test::HasFatalFailure()) return "the network could not be built";
  net.networkFlags = seq.flags;
  net.SetDefaultBNAlgorithm(seq.algorithm);
  ErrorH.Flush();
  std::string log = "network:\n" + Print(seq.net) + "networkFlags = " + std::to_string(seq.flags) +
                    ", algorithm " + std::to_string(seq.algorithm) +
                    (seq.reach & kProbEvidence ? "; the probability of the evidence asked after every step" : "") +
                    "\n";
  // A direct write of networkFlags is taken at the next change or update:
  // until then the forced outcomes are those of the flags taken before.
  bool flagsUntaken = false;
  for (std::size_t i = 0; i < seq.steps.size(); ++i) {
    const Step& s = seq.steps[i];
    const std::map<int, NodeEvidence> before = EvidenceState(net);
    const std::string structureBefore = Structure(net);
    const int typeBefore = Handle(net, s.node) >= 0 ? net.GetNode(Handle(net, s.node))->Definition()->GetType() : -1;
    std::vector<double> childBefore;
    int childOutcomes = 0;
    // A probability table keeps its numbers under a new parent; a canonical
    // kind gives the new parent its initial parameters.
    if (s.call == Call::kAddArc && Handle(net, s.other) >= 0 &&
        net.GetNode(Handle(net, s.other))->Definition()->GetType() == VYN_CPT) {
      childBefore = vyntest::Data(vyntest::Cpt(net, Handle(net, s.other)));
      childOutcomes = vyntest::Outcomes(net, Handle(net, s.other));
    }
    std::vector<GrownTable> grown;
    int position = -1;
    if ((s.call == Call::kAddOutcome || s.call == Call::kInsertOutcome) && Handle(net, s.node) >= 0) {
      grown = TablesAnOutcomeReaches(net, Handle(net, s.node));
      position = s.call == Call::kAddOutcome ? vyntest::Outcomes(net, Handle(net, s.node)) : s.other;
    }
    const int status = Apply(net, s);
    const std::string message = ErrorH.GetErrorMessage(0) != nullptr ? ErrorH.GetErrorMessage(0) : "";
    ErrorH.Flush();
    log += "step " + std::to_string(i + 1) + ": " + Print(s) + " -> " + std::to_string(status) +
           (message.empty() || status == VYN_NO_ERROR ? "" : " \"" + message + "\"") + "\n";
    std::string fault;
    if (status != VYN_NO_ERROR && s.call != Call::kUpdate) {
      const std::map<int, NodeEvidence> after = EvidenceState(net);
      for (const auto& entry : before) {
        auto now = after.find(entry.first);
        if (now != after.end() && !(now->second == entry.second)) {
          fault = "the refused call changed " + Describe(net, entry.first, entry.second) + " into " +
                  Describe(net, now->first, now->second);
          break;
        }
      }
      const std::string structureAfter = Structure(net);
      if (fault.empty() && structureAfter != structureBefore) {
        fault = "the refused call changed the network:" +
                vyntest::LinesDifference(Lines(structureAfter), Lines(structureBefore));
      }
    }
    if (fault.empty() && status == VYN_NO_ERROR && s.call == Call::kAddArc && !childBefore.empty()) {
      const int child = Handle(net, s.other);
      const int parents = net.GetParents(child).NumItems();
      if (parents > 0 && net.GetParents(child).Subscript(parents - 1) == Handle(net, s.node)) {
        const std::string t = CheckArcKeptTable(childBefore, vyntest::Cpt(net, child),
                                                vyntest::Outcomes(net, Handle(net, s.node)), childOutcomes);
        if (!t.empty()) fault = "AddArc changed the child's numbers: " + t;
      }
    }
    for (std::size_t k = 0; fault.empty() && status == VYN_NO_ERROR && k < grown.size(); ++k) {
      const std::string t = CheckGrownKept(net, grown[k], position);
      if (!t.empty()) fault = "the new outcome changed the numbers: " + t;
    }
    if (fault.empty() && status == VYN_NO_ERROR && s.call == Call::kSoftEvidence && (seq.reach & kSoftKept)) {
      fault = CheckSoftKept(net, s);
    }
    if (fault.empty()) fault = CheckTables(net);
    if (fault.empty()) fault = CheckEvidenceFits(net);
    if (fault.empty()) fault = CheckForced(net);
    // An evidence call that leaves every node's evidence as it was changes
    // nothing and takes nothing, nor does a definition assigned to itself or
    // a type change to the node's own kind.
    const bool evidenceCall = s.call == Call::kEvidence || s.call == Call::kSoftEvidence ||
                              s.call == Call::kClearEvidence || s.call == Call::kClearSoftEvidence ||
                              s.call == Call::kClearAllEvidence || s.call == Call::kControlValue;
    const bool unchanged = (s.call == Call::kAssignDefinition && s.node == s.other) ||
                              (s.call == Call::kChangeType && s.other == typeBefore);
    if (s.call == Call::kDirectFlags) {
      flagsUntaken = true;
    } else if (s.call == Call::kUpdate || s.call == Call::kFlags ||
               (status == VYN_NO_ERROR && s.call != Call::kSetTarget && s.call != Call::kUnSetTarget &&
                s.call != Call::kClearAllTargets && !unchanged &&
                (!evidenceCall || !(EvidenceState(net) == before)))) {
      flagsUntaken = false;
    }
    if (fault.empty() && !flagsUntaken) fault = CheckForcedAsDerived(net);
    const bool plates = dynamic || HasPlate(net);
    const bool answered = s.call == Call::kUpdate && status == VYN_NO_ERROR && (seq.reach & kAskedAnswered);
    if (fault.empty() && s.call == Call::kUpdate && !plates && (seq.reach & kAskedAnswered) &&
        ((seq.reach & kRefusalBesideControls) || !HasControl(net))) {
      fault = CheckUpdateStatus(net, status, message);
    }
    if (fault.empty()) {
      fault = plates ? CheckDynamicBeliefs(net, answered, (seq.reach & kSliceRows) != 0)
                     : CheckBeliefs(net, answered, (seq.reach & kObservedLengths) != 0);
    }
    if (fault.empty() && !plates && !flagsUntaken && (seq.reach & kProbEvidence) &&
        ((seq.reach & kProbEvidenceBesideControls) || !HasControl(net)) &&
        ((seq.reach & kProbEvidenceInDiagrams) || !HasUtility(net))) {
      fault = CheckProbEvidence(net);
    }
    if (!fault.empty()) {
      return log + "after step " + std::to_string(i + 1) + ": " + fault;
    }
  }
  return "";
}

// Random networks and sequences

std::uniform_real_distribution<double> Unit() { return std::uniform_real_distribution<double>(0.0, 1.0); }

// Numbers at the ends of a double's range.
const double kTiny[] = {1e-100, 4.94e-324, 1e-320};
constexpr double kHuge = 1e200;

// A column of n entries: one outcome certain (`certain` of them), a
// distribution with some zeros, or weights that do not sum to 1. With
// `extreme`, some columns move an entry's mass to another and keep a tiny
// entry in its place, or take entries of 1e200.
Table RandomColumn(std::mt19937& rng, int n, double certain, bool extreme) {
  auto unit = Unit();
  Table col(static_cast<std::size_t>(n), 0.0);
  const double kind = unit(rng);
  if (kind < certain) {
    col[static_cast<std::size_t>(std::uniform_int_distribution<int>(0, n - 1)(rng))] = 1.0;
  } else {
    double sum = 0.0;
    for (double& x : col) sum += (x = unit(rng) < 0.2 ? 0.0 : 0.05 + std::round(unit(rng) * 95) / 100);
    if (sum == 0.0) sum = col[0] = 0.5;
    if (kind < 0.85 || unit(rng) < certain) {
      for (double& x : col) x /= sum;
    } else {
      const double scale = 0.2 + std::round(unit(rng) * 20) / 10;
      for (double& x : col) x *= scale;
    }
  }
  if (!extreme || unit(rng) >= 0.25) return col;
  auto entry = std::uniform_int_distribution<std::size_t>(0, col.size() - 1);
  const double mode = unit(rng);
  if (mode < 0.6) {
    const std::size_t from = entry(rng), to = entry(rng);
    if (from != to) col[to] += col[from];
    col[from] = kTiny[std::uniform_int_distribution<int>(0, 2)(rng)];
  } else if (mode < 0.8) {
    for (double& x : col) x *= kHuge;
  } else {
    col[entry(rng)] = kHuge;
  }
  return col;
}

Table RandomTable(std::mt19937& rng, int columns, int n, double certain = 0.35, bool extreme = false) {
  Table t;
  for (int c = 0; c < columns; ++c) {
    const Table col = RandomColumn(rng, n, certain, extreme);
    t.insert(t.end(), col.begin(), col.end());
  }
  return t;
}

int ColumnsOf(const NetPlan& plan, const NodePlan& n) {
  int columns = 1;
  for (int p : n.parents) columns *= plan.nodes[static_cast<std::size_t>(p)].outcomes;
  return columns;
}

// 4 to 8 nodes; with `dense`, 3 to 6 nodes of three outcomes as often as
// two and more certain columns, where evidence forces more.
NetPlan RandomNet(std::mt19937& rng, bool polytree, bool dense, bool extreme) {
  NetPlan plan;
  const int count = dense ? std::uniform_int_distribution<int>(3, 6)(rng) : std::uniform_int_distribution<int>(4, 8)(rng);
  double joint = 1.0;
  std::vector<int> tree;
  for (int i = 0; i < count; ++i) {
    NodePlan n;
    n.outcomes = Unit()(rng) < (dense ? 0.5 : 0.3) && joint * 3 <= 1500 ? 3 : 2;
    joint *= n.outcomes;
    tree.push_back(i);
    const int parents = i == 0 ? 0 : std::uniform_int_distribution<int>(0, std::min(2, i))(rng);
    for (int k = 0; k < parents; ++k) {
      const int p = std::uniform_int_distribution<int>(0, i - 1)(rng);
      if (std::find(n.parents.begin(), n.parents.end(), p) != n.parents.end()) continue;
      if (polytree) {
        int r = p;
        while (tree[static_cast<std::size_t>(r)] != r) r = tree[static_cast<std::size_t>(r)];
        if (r == i) continue;
        tree[static_cast<std::size_t>(r)] = i;
      }
      n.parents.push_back(p);
    }
    plan.nodes.push_back(n);
    plan.nodes.back().table =
        RandomTable(rng, ColumnsOf(plan, plan.nodes.back()), n.outcomes, dense ? 0.55 : 0.35, extreme);
  }
  return plan;
}

// What the generator knows of the network as the sequence goes: the live
// node indices, read from the network itself before each step.
struct Live {
  std::vector<int> nodes;  // indices k of N<k>
  int nextIndex = 0;
};

int IndexOf(VYN_network& net, int h) { return std::stoi(std::string(net.GetNode(h)->GetId()).substr(1)); }

Live LiveNodes(VYN_network& net, int nextIndex) {
  Live live;
  live.nextIndex = nextIndex;
  for (int h = net.GetFirstNode(); h >= 0; h = net.GetNextNode(h)) live.nodes.push_back(IndexOf(net, h));
  return live;
}

// The size of the joint state space, of the unrolled network where nodes
// lie in the plate (with `plate` in it too); the generator keeps it small.
double Joint(VYN_network& net, int plate = -1) {
  double joint = 1.0;
  for (int h = net.GetFirstNode(); h >= 0; h = net.GetNextNode(h)) {
    const int n = vyntest::Outcomes(net, h);
    if (n <= 0) continue;
    const bool unrolled = h == plate || net.GetTemporalType(h) == VYN_TEMPORAL_PLATE;
    joint *= unrolled ? std::pow(n, std::max(1, net.GetNumberOfSlices())) : n;
  }
  return joint;
}

std::vector<double> RandomWeights(std::mt19937& rng, int n, bool extreme) {
  auto unit = Unit();
  std::vector<double> w(static_cast<std::size_t>(n));
  for (double& x : w) x = unit(rng) < 0.3 ? 0.0 : std::round(unit(rng) * 100) / 100;
  if (extreme && unit(rng) < 0.3) {
    const double ends[] = {kTiny[0], kTiny[1], kTiny[2], kHuge};
    for (int k = unit(rng) < 0.5 ? 1 : 2; k > 0; --k) {
      w[static_cast<std::size_t>(std::uniform_int_distribution<int>(0, n - 1)(rng))] =
          ends[std::uniform_int_distribution<int>(0, 3)(rng)];
    }
  }
  if (unit(rng) < 0.1 && n > 1) w.pop_back();  // a wrong count, refused
  return w;
}

// One random step on the network as it stands (the generator reads the
// network but changes nothing).
// What a random sequence calls: everything on a static network; evidence
// only (hard, soft, cleared) with updates, under one flag setting; the
// calls of a dynamic network.
enum class Profile { kEverything, kEvidence, kDynamic };

template <class T>
T Pick(std::mt19937& rng, const std::vector<T>& from) {
  return from[static_cast<std::size_t>(std::uniform_int_distribution<int>(0, static_cast<int>(from.size()) - 1)(rng))];
}

// The indices of the nodes with evidence of any kind (observed, forced,
// soft).
std::vector<int> WithEvidence(VYN_network& net) {
  std::vector<int> out;
  for (int h = net.GetFirstNode(); h >= 0; h = net.GetNextNode(h)) {
    if (net.GetNode(h)->Value()->GetValueFlags() &
        (VYN_VALUE_EVIDENCE | VYN_VALUE_PROPAGATED_EVIDENCE | VYN_VALUE_SOFT_EVIDENCE)) {
      out.push_back(IndexOf(net, h));
    }
  }
  return out;
}

Step RandomStep(VYN_network& net, std::mt19937& rng, Live& live, Profile profile, unsigned reach) {
  auto unit = Unit();
  const double r = unit(rng) * 100;
  int x = Pick(rng, live.nodes);
  const int y = Pick(rng, live.nodes);
  // Outcome edits go mostly to nodes with evidence.
  const bool outcomeEdit = (r >= 59 && r < 67) || (r >= 81.5 && r < 83);
  if (profile == Profile::kEverything && outcomeEdit && (reach & kOutcomeEditsOnEvidence) && unit(rng) < 0.7) {
    const std::vector<int> observed = WithEvidence(net);
    if (!observed.empty()) x = Pick(rng, observed);
  }
  const int hx = Handle(net, x);
  VYN_nodeDefinition* def = net.GetNode(hx)->Definition();
  const int n = def->GetNumberOfOutcomes();
  const int type = def->GetType();
  VYN_Dmatrix* table = nullptr;
  const int size = n > 0 && def->GetDefinition(&table) == VYN_NO_ERROR ? table->GetSize() : 0;
  const int columns = n > 0 ? size / n : 0;
  const bool extreme = (reach & kExtremes) != 0;
  // Without kOutcomeEditsOnEvidence no outcome edit goes to an observed or
  // forced node.
  const bool editable = (reach & kOutcomeEditsOnEvidence) || !net.GetNode(hx)->Value()->IsObserved();
  if (profile == Profile::kEvidence) {
    if (r < 45) return {Call::kEvidence, x, std::uniform_int_distribution<int>(0, n - 1)(rng)};
    if (r < 70) return {Call::kSoftEvidence, x, -1, -1, RandomWeights(rng, n, extreme)};
    if (r < 85) return {Call::kClearEvidence, x};
    if (r < 88) return {Call::kClearSoftEvidence, x};
    if (r < 89) return {Call::kClearAllEvidence};
    return {Call::kUpdate};
  }
  if (profile == Profile::kDynamic) {
    const int slices = net.GetNumberOfSlices();
    if (r < 20) return {Call::kTemporalEvidence, x, std::uniform_int_distribution<int>(1, slices)(rng) - 1,
                        std::uniform_int_distribution<int>(0, n - 1)(rng)};
    if (r < 27) return {Call::kClearTemporalEvidence, x, std::uniform_int_distribution<int>(0, slices - 1)(rng)};
    if (r < 40) {
      VYN_Dmatrix* t = dynamic_cast<VYN_cpt*>(def) != nullptr ? dynamic_cast<VYN_cpt*>(def)->GetTemporalProbabilities(1)
                                                             : nullptr;
      if (t != nullptr) {
        return {unit(rng) < 0.5 ? Call::kTemporalDefinition : Call::kTemporalProbabilities, x, 1, -1,
                RandomTable(rng, t->GetSize() / n, n)};
      }
    }
    if (r < 46) return {Call::kSlices, -1, std::uniform_int_distribution<int>(2, 4)(rng)};
    if (r < 52) return {Call::kSoftEvidence, x, -1, -1, RandomWeights(rng, n, false)};
    if (r < 60) return {Call::kSetDefinition, x, -1, -1, RandomTable(rng, columns, n)};
    if (r < 65) return {Call::kFlags, -1, std::uniform_int_distribution<int>(0, 3)(rng)};
    if (r < 75) return {Call::kClearEvidence, x};
    return {Call::kUpdate};
  }
  const double joint = Joint(net);
  // The kinds a type change goes to.
  std::vector<int> kinds;
  for (const Kind& k : kKinds) {
    const bool gate = k.type == VYN_CAST || k.type == VYN_DEMORGAN;
    if ((gate && !(reach & kGateKinds)) || (k.type == VYN_NOISY_ADDER && !(reach & kAdderKind)) ||
        (k.type == VYN_MAU && !(reach & kUtilityKind))) {
      continue;
    }
    kinds.push_back(k.type);
  }
  auto anyKind = [&]() { return Pick(rng, kinds); };
  if (n <= 0) {
    // A utility node: its kind changes back, or it takes arcs, goes or
    // stays beside an update.
    if (r < 50) return {Call::kChangeType, x, anyKind()};
    if (r < 60) return {Call::kAddArc, y, x};
    if (r < 70) return {Call::kAddArc, x, y};
    if (r < 75 && live.nodes.size() > 3) return {Call::kDeleteNode, x};
    return {Call::kUpdate};
  }
  if (r < 18) {
    return {Call::kEvidence, x, unit(rng) < 0.03 ? n : std::uniform_int_distribution<int>(0, n - 1)(rng)};
  }
  if (r < 25) return {Call::kSoftEvidence, x, -1, -1, RandomWeights(rng, n, extreme)};
  if (r < 31) return {Call::kClearEvidence, x};
  if (r < 33) return {Call::kClearSoftEvidence, x};
  if (r < 34) return {Call::kClearAllEvidence};
  if (r < 45) {
    if (type == VYN_TRUTHTABLE) {
      std::vector<int> states;
      for (int c = 0; c < columns; ++c) states.push_back(std::uniform_int_distribution<int>(0, n - 1)(rng));
      return {Call::kResultingStates, x, -1, -1, {}, states};
    }
    if (type != VYN_CPT) return {Call::kChangeType, x, VYN_CPT};
    const Table t = RandomTable(rng, columns, n, 0.35, extreme);
    if (r < 38) return {Call::kSetDefinition, x, -1, -1, t};
    if (r < 41) return {Call::kSetProbabilities, x, -1, -1, t};
    if (r < 43) return {Call::kDirectEdit, x, -1, -1, t};
    std::vector<int> coordinates;
    VYN_intArray dims = table->GetDimensions();
    for (int d = 0; d < dims.NumItems(); ++d) {
      coordinates.push_back(std::uniform_int_distribution<int>(0, dims.Subscript(d) - 1)(rng));
    }
    const double entry = extreme && unit(rng) < 0.3 ? (unit(rng) < 0.7 ? kTiny[std::uniform_int_distribution<int>(0, 2)(rng)] : kHuge)
                         : unit(rng) < 0.4                    ? 0.0
                         : unit(rng) < 0.5                    ? 1.0
                                                              : 0.5;
    return {Call::kSetProbability, x, -1, -1, {entry}, coordinates};
  }
  if (r < 51) {
    if (x == y || joint > 1500 || size * std::max(0, vyntest::Outcomes(net, Handle(net, y))) > 54) return {Call::kUpdate};
    return {Call::kAddArc, y, x};
  }
  if (r < 56) {
    const VYN_intArray& ps = net.GetParents(hx);
    if (ps.NumItems() == 0) return {Call::kRemoveArc, y, x};
    const int p = ps.Subscript(std::uniform_int_distribution<int>(0, ps.NumItems() - 1)(rng));
    const int k = IndexOf(net, p);
    if (r < 54) return {Call::kRemoveArc, k, x};
    if (net.GetNode(p)->Value()->IsObserved()) return {Call::kAbsorbEvidence, k, x};
    auto large = [&](int h) {
      VYN_Dmatrix* t = nullptr;
      if (net.GetNode(h)->Definition()->GetDefinition(&t) != VYN_NO_ERROR || t == nullptr) return false;
      for (int i = 0; i < t->GetSize(); ++i) {
        if (t->GetItems()[i] > 1e100) return true;
      }
      return false;
    };
    if (!(reach & kMarginalizeLarge) && (large(p) || large(hx))) return {Call::kUpdate};
    return {Call::kMarginalize, k, x};
  }
  if (r < 57.5) {
    if (live.nodes.size() >= 8 || joint * 2 > 1500) return {Call::kUpdate};
    return {Call::kAddNode, live.nextIndex++};
  }
  if (r < 59) {
    if (live.nodes.size() <= 3) return {Call::kUpdate};
    return {Call::kDeleteNode, x};
  }
  if (outcomeEdit && !editable) return {Call::kUpdate};
  if (r < 63) {
    if (n >= 4 || joint / n * (n + 1) > 1500) return {Call::kRemoveOutcome, x, 0};
    if (r < 61) return {Call::kAddOutcome, x};
    return {Call::kInsertOutcome, x, std::uniform_int_distribution<int>(0, n)(rng)};
  }
  if (r < 65) return {Call::kRemoveOutcome, x, std::uniform_int_distribution<int>(0, n - 1)(rng)};
  if (r < 67) {
    std::vector<int> order(static_cast<std::size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), rng);
    return {Call::kReorderOutcomes, x, -1, -1, {}, order};
  }
  if (r < 69 + (kinds.size() > 3 ? 2 : 0)) return {Call::kChangeType, x, anyKind()};
  if (r < 74) return {Call::kFlags, -1, std::uniform_int_distribution<int>(0, 3)(rng)};
  if (r < 77) return {Call::kSetTarget, x};
  if (r < 79) return {Call::kUnSetTarget, x};
  if (r < 80) return {Call::kClearAllTargets};
  if (r < 81.5) return {Call::kControlValue, x, std::uniform_int_distribution<int>(0, n - 1)(rng)};
  if (r < 83) {
    const int count = std::uniform_int_distribution<int>(2, 3)(rng);
    if (joint / n * count > 1500) return {Call::kUpdate};
    return {Call::kNumberOfOutcomes, x, count};
  }
  if (r < 84) return {Call::kDirectFlags, -1, std::uniform_int_distribution<int>(0, 3)(rng)};
  if (r < 85.5) {
    if (!editable && vyntest::Outcomes(net, Handle(net, y)) != n) return {Call::kUpdate};
    return {Call::kAssignDefinition, x, y};
  }
  if (r < 87 && type == VYN_TRUTHTABLE && columns > 0) {
    std::vector<int> coordinates;
    VYN_intArray dims = table->GetDimensions();
    for (int d = 0; d + 1 < dims.NumItems(); ++d) {
      coordinates.push_back(std::uniform_int_distribution<int>(0, dims.Subscript(d) - 1)(rng));
    }
    return {Call::kResultingState, x, std::uniform_int_distribution<int>(0, n - 1)(rng), -1, {}, coordinates};
  }
  return {Call::kUpdate};
}

// The ancestors of h (handles).
std::vector<int> AncestorsOf(VYN_network& net, int h) {
  std::set<int> seen;
  std::vector<int> stack{h};
  while (!stack.empty()) {
    const VYN_intArray& ps = net.GetParents(stack.back());
    stack.pop_back();
    for (int k = 0; k < ps.NumItems(); ++k) {
      if (seen.insert(ps.Subscript(k)).second) stack.push_back(ps.Subscript(k));
    }
  }
  return std::vector<int>(seen.begin(), seen.end());
}

// A few steps that belong together: a plate flip (and back, later), an
// update refused for a cause that is then cleared, a control beside
// evidence on its ancestors; else one step. Empty when nothing fits.
std::vector<Step> RandomSteps(VYN_network& net, std::mt19937& rng, Live& live, Profile profile, unsigned reach) {
  auto unit = Unit();
  const double r = profile == Profile::kEverything ? unit(rng) * 100 : 100;
  std::vector<int> plates;
  for (int h = net.GetFirstNode(); h >= 0; h = net.GetNextNode(h)) {
    if (net.GetTemporalType(h) == VYN_TEMPORAL_PLATE) plates.push_back(IndexOf(net, h));
  }
  if ((reach & kPlateFlips) && (r < 4 || (!plates.empty() && r < 25))) {
    if (!plates.empty() && unit(rng) < 0.6) return {{Call::kTemporalType, Pick(rng, plates), VYN_TEMPORAL_NORMAL}};
    const std::vector<int> observed = WithEvidence(net);
    const int x = !observed.empty() && unit(rng) < 0.7 ? Pick(rng, observed) : Pick(rng, live.nodes);
    const int hx = Handle(net, x);
    if (vyntest::Outcomes(net, hx) > 0 && net.GetTemporalType(hx) != VYN_TEMPORAL_PLATE) {
      std::vector<Step> out;
      if (net.GetNumberOfSlices() > 3 || unit(rng) < 0.3) {
        out.push_back({Call::kSlices, -1, std::uniform_int_distribution<int>(2, 3)(rng)});
      }
      // The slices the unrolled network will have.
      const int slices = out.empty() ? net.GetNumberOfSlices() : out[0].other;
      double joint = 1.0;
      for (int h = net.GetFirstNode(); h >= 0; h = net.GetNextNode(h)) {
        const int n = vyntest::Outcomes(net, h);
        if (n > 0) joint *= h == hx || net.GetTemporalType(h) == VYN_TEMPORAL_PLATE ? std::pow(n, slices) : n;
      }
      if (joint <= 4000) {
        out.push_back({Call::kTemporalType, x, VYN_TEMPORAL_PLATE});
        if (unit(rng) < 0.5) out.push_back({Call::kUpdate});
        return out;
      }
    }
  }
  if ((reach & kRefusedThenCleared) && r >= 4 && r < 7 && plates.empty() && CheckTables(net).empty()) {
    // Evidence at an outcome that the rest leaves weight 0, hard or soft.
    const Held held = HeldOf(net);
    std::vector<std::pair<int, int>> impossible;
    std::map<std::vector<int>, Weights> weighed;
    for (int h = net.GetFirstNode(); h >= 0; h = net.GetNextNode(h)) {
      if (vyntest::Outcomes(net, h) <= 0 || net.GetNode(h)->Value()->IsObserved()) continue;
      const std::vector<int> part = PartOf(net, h);
      auto found = weighed.find(part);
      if (found == weighed.end()) found = weighed.emplace(part, Weigh(net, part, held)).first;
      if (found->second.total.IsZero()) continue;
      const std::vector<WideNumber>& of = found->second.of.at(h);
      for (std::size_t k = 0; k < of.size(); ++k) {
        if (of[k].IsZero()) impossible.emplace_back(IndexOf(net, h), static_cast<int>(k));
      }
    }
    if (!impossible.empty()) {
      const std::pair<int, int> at = Pick(rng, impossible);
      const bool soft = unit(rng) < 0.4;
      std::vector<double> w(static_cast<std::size_t>(vyntest::Outcomes(net, Handle(net, at.first))), 0.0);
      w[static_cast<std::size_t>(at.second)] = 0.7;
      return {soft ? Step{Call::kSoftEvidence, at.first, -1, -1, w} : Step{Call::kEvidence, at.first, at.second},
              {Call::kUpdate},
              unit(rng) < 0.2 ? Step{Call::kClearAllEvidence}
                              : Step{soft ? Call::kClearSoftEvidence : Call::kClearEvidence, at.first},
              {Call::kUpdate}};
    }
    // Else a column of zeros, given back after the update.
    const int x = Pick(rng, live.nodes);
    VYN_nodeDefinition* def = net.GetNode(Handle(net, x))->Definition();
    VYN_Dmatrix* table = nullptr;
    const int n = def->GetNumberOfOutcomes();
    if (def->GetType() == VYN_CPT && n > 0 && def->GetDefinition(&table) == VYN_NO_ERROR) {
      const Table old = vyntest::Data(*table);
      Table zeroed = old;
      const int column = std::uniform_int_distribution<int>(0, table->GetSize() / n - 1)(rng);
      std::fill(zeroed.begin() + column * n, zeroed.begin() + (column + 1) * n, 0.0);
      return {{Call::kSetProbabilities, x, -1, -1, zeroed},
              {Call::kUpdate},
              {Call::kSetProbabilities, x, -1, -1, old},
              {Call::kUpdate}};
    }
  }
  if ((reach & kControls) && r >= 7 && r < 10) {
    const int x = Pick(rng, live.nodes);
    const int hx = Handle(net, x);
    const int n = vyntest::Outcomes(net, hx);
    const std::vector<int> above = AncestorsOf(net, hx);
    if (n > 0) {
      std::vector<Step> out{{Call::kControlValue, x, std::uniform_int_distribution<int>(0, n - 1)(rng)}};
      for (int k = above.empty() ? 0 : std::uniform_int_distribution<int>(1, 2)(rng); k > 0; --k) {
        const int a = Pick(rng, above);
        const int m = vyntest::Outcomes(net, a);
        if (m <= 0) continue;
        if (unit(rng) < 0.7) {
          out.push_back({Call::kEvidence, IndexOf(net, a), std::uniform_int_distribution<int>(0, m - 1)(rng)});
        } else {
          out.push_back({Call::kSoftEvidence, IndexOf(net, a), -1, -1, RandomWeights(rng, m, false)});
        }
      }
      out.push_back({Call::kUpdate});
      return out;
    }
  }
  return {RandomStep(net, rng, live, profile, reach)};
}

// A random dynamic network: plate nodes X0 (a chain over the slices) and
// its children, one of them with a temporal arc as well, beside a normal
// root.
NetPlan RandomDynamicNet(std::mt19937& rng) {
  NetPlan plan;
  const int n0 = Unit()(rng) < 0.3 ? 3 : 2;
  plan.nodes.push_back({2, {}, RandomTable(rng, 1, 2)});
  plan.nodes.push_back({n0, {0}, RandomTable(rng, 2, n0), true});
  plan.nodes.push_back({2, {1}, RandomTable(rng, n0, 2), true});
  plan.nodes.push_back({2, {2}, RandomTable(rng, 2, 2), true});
  plan.arcs = {{1, 1, 1}, {2, 3, 1}};
  // N1's order-1 table: parents N0, N1 of the slice before; N3's: N2, N2 of
  // the slice before.
  plan.temporalTables = {{1, 1, RandomTable(rng, 2 * n0, n0)}, {3, 1, RandomTable(rng, 4, 2)}};
  plan.slices = 3;
  return plan;
}

// Shrinking a failing sequence: steps, nodes and arcs are dropped while the
// sequence still fails with a fault of the same kind.

std::string KindOf(const std::string& fault) {
  for (const char* kind : {"the refused call changed", "AddArc changed", "the new outcome changed", "is forced into",
                           "a derivation afresh", "has no valid belief", "the update answered", "is valid at", "of its table", "no table that fits",
                           "the probability of the evidence by enumeration", "is left changed by",
                           "keeps the soft weights", "holds",
                           "cannot be unrolled", "no copy of"}) {
    if (fault.find(kind) != std::string::npos) return kind;
  }
  return fault;
}

// The table without the dimension at `pos` (of the sizes `dims`, own last),
// keeping the entries where it is 0.
Table SliceTable(const Table& table, const std::vector<int>& dims, std::size_t pos) {
  std::size_t inner = 1;
  for (std::size_t d = pos + 1; d < dims.size(); ++d) inner *= static_cast<std::size_t>(dims[d]);
  const std::size_t block = inner * static_cast<std::size_t>(dims[pos]);
  Table out;
  for (std::size_t start = 0; start < table.size(); start += block) {
    out.insert(out.end(), table.begin() + static_cast<std::ptrdiff_t>(start),
               table.begin() + static_cast<std::ptrdiff_t>(start + inner));
  }
  return out;
}

// Without the arc from the node of id `parent` into the node at `child`.
void DropParent(NetPlan& plan, std::size_t child, int parent) {
  NodePlan& c = plan.nodes[child];
  std::vector<int> dims;
  std::size_t pos = 0;
  for (std::size_t k = 0; k < c.parents.size(); ++k) {
    for (std::size_t i = 0; i < plan.nodes.size(); ++i) {
      if (IdOf(plan.nodes, i) == c.parents[k]) dims.push_back(plan.nodes[i].outcomes);
    }
    if (c.parents[k] == parent) pos = k;
  }
  dims.push_back(c.outcomes);
  c.table = SliceTable(c.table, dims, pos);
  c.parents.erase(c.parents.begin() + static_cast<std::ptrdiff_t>(pos));
}

bool Names(const Step& s, int id) {
  const bool twoNodes = s.call == Call::kAddArc || s.call == Call::kRemoveArc || s.call == Call::kAbsorbEvidence ||
                        s.call == Call::kMarginalize || s.call == Call::kAssignDefinition;
  return s.node == id || (twoNodes && s.other == id);
}

Sequence WithoutNode(const Sequence& seq, std::size_t i) {
  Sequence out = seq;
  const int id = IdOf(seq.net.nodes, i);
  for (std::size_t j = 0; j < out.net.nodes.size(); ++j) {
    out.net.nodes[j].id = IdOf(seq.net.nodes, j);
  }
  for (std::size_t j = 0; j < out.net.nodes.size(); ++j) {
    const std::vector<int>& ps = out.net.nodes[j].parents;
    if (std::find(ps.begin(), ps.end(), id) != ps.end()) DropParent(out.net, j, id);
  }
  out.net.nodes.erase(out.net.nodes.begin() + static_cast<std::ptrdiff_t>(i));
  out.steps.erase(std::remove_if(out.steps.begin(), out.steps.end(), [&](const Step& s) { return Names(s, id); }),
                  out.steps.end());
  return out;
}

Sequence Shrink(Sequence seq, bool dynamic) {
  const std::string kind = KindOf(RunSequence(seq, dynamic));
  auto fails = [&](const Sequence& t) {
    const std::string f = RunSequence(t, dynamic);
    return !f.empty() && KindOf(f) == kind;
  };
  for (bool progress = true; progress;) {
    progress = false;
    for (std::size_t i = seq.steps.size(); i-- > 0;) {
      Sequence t = seq;
      t.steps.erase(t.steps.begin() + static_cast<std::ptrdiff_t>(i));
      if (fails(t)) {
        seq = t;
        progress = true;
      }
    }
    if (dynamic) continue;
    for (std::size_t i = seq.net.nodes.size(); i-- > 0;) {
      if (i >= seq.net.nodes.size()) continue;
      Sequence t = WithoutNode(seq, i);
      if (fails(t)) {
        seq = t;
        progress = true;
      }
    }
    for (std::size_t i = 0; i < seq.net.nodes.size(); ++i) {
      for (std::size_t k = seq.net.nodes[i].parents.size(); k-- > 0;) {
        Sequence t = seq;
        for (std::size_t j = 0; j < t.net.nodes.size(); ++j) t.net.nodes[j].id = IdOf(seq.net.nodes, j);
        DropParent(t.net, i, seq.net.nodes[i].parents[k]);
        if (fails(t)) {
          seq = t;
          progress = true;
        }
      }
    }
  }
  return seq;
}

// The engine's faults that the sequences still find, each with what of
// their reach it holds back (ScriptCase::fault names it where a scripted
// case shows it). Once a fault is mended its line goes, and with it what it
// held back; VYN_TEST_MENDED=<name>,<name>... runs as if those lines were
// gone, VYN_TEST_MENDED=all as if the list were empty.
struct KnownFault {
  const char* name;
  unsigned holdsBack;
};

const std::vector<KnownFault> kKnownFaults = {
    {"ForcedOutcomeOfContradictingEvidenceHangsOnItsPath", 0},
};

bool Mended(const char* fault) {
  const char* mended = std::getenv("VYN_TEST_MENDED");
  if (mended == nullptr) return false;
  const std::string list = "," + std::string(mended) + ",";
  return list == ",all," || list.find("," + std::string(fault) + ",") != std::string::npos;
}

bool Known(const char* fault) {
  if (fault == nullptr) return false;
  for (const KnownFault& k : kKnownFaults) {
    if (std::string(k.name) == fault) return !Mended(fault);
  }
  return false;
}

// What the sequences reach: everything but what the known faults (other
// than `besides`) hold back.
unsigned ReachNow(const char* besides = nullptr) {
  unsigned reach = kAllReach;
  for (const KnownFault& k : kKnownFaults) {
    if (!Mended(k.name) && (besides == nullptr || std::string(k.name) != besides)) reach &= ~k.holdsBack;
  }
  return reach;
}

// Runs random sequences from each seed and reports the faults: the first
// few with their whole sequence, the first also shrunk (every one with
// VYN_TEST_SHRINK=all).
void RunRandom(int algorithm, Profile profile, const std::vector<unsigned>& seeds, int steps) {
  const bool dynamic = profile == Profile::kDynamic;
  const char* shrinkAll = std::getenv("VYN_TEST_SHRINK");
  const bool shrinkEvery = shrinkAll != nullptr && std::string(shrinkAll) == "all";
  int failures = 0;
  long checked = 0;
  for (unsigned seed : seeds) {
    std::mt19937 rng(seed);
    Sequence seq;
    const bool polytree = algorithm == VYN_ALG_BN_PEARL;
    seq.reach = ReachNow();
    seq.net = dynamic ? RandomDynamicNet(rng)
                      : RandomNet(rng, polytree, profile == Profile::kEvidence, (seq.reach & kExtremes) != 0);
    seq.flags = std::uniform_int_distribution<int>(0, 3)(rng);
    seq.algorithm = algorithm;
    // The steps are drawn against the network as the sequence leaves it,
    // so the sequence is made on a network of its own as it runs.
    VYN_network scratch;
    Build(scratch, seq.net);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    scratch.networkFlags = seq.flags;
    scratch.SetDefaultBNAlgorithm(algorithm);
    int nextIndex = static_cast<int>(seq.net.nodes.size());
    while (static_cast<int>(seq.steps.size()) < steps) {
      Live live = LiveNodes(scratch, nextIndex);
      const std::vector<Step> burst = RandomSteps(scratch, rng, live, profile, seq.reach);
      nextIndex = live.nextIndex;
      for (const Step& s : burst) {
        // Polytree propagation is asked only on a polytree.
        if (s.call == Call::kUpdate && polytree && scratch.IsPolyTree() == 0) continue;
        if (s.call == Call::kAddArc && polytree) {
          VYN_network trial;
          ASSERT_EQ(trial.Copy(scratch, false), VYN_NO_ERROR);
          trial.networkFlags = 0;
          const int res = Apply(trial, s);
          ErrorH.Flush();
          if (res == VYN_NO_ERROR && trial.IsPolyTree() == 0) continue;
        }
        Apply(scratch, s);
        ErrorH.Flush();
        seq.steps.push_back(s);
      }
    }
    const std::string fault = RunSequence(seq, dynamic);
    const std::size_t at = fault.rfind("after step ");
    checked += at == std::string::npos ? static_cast<long>(seq.steps.size()) : std::atol(fault.c_str() + at + 11);
    if (fault.empty()) continue;
    ++failures;
    if (failures > 3 && !shrinkEvery) {
      ADD_FAILURE() << "seed " << seed << ", algorithm " << algorithm << ", networkFlags " << seq.flags << ": "
                    << fault.substr(fault.rfind("after step"));
      continue;
    }
    std::string shrunk;
    if (failures == 1 || shrinkEvery) shrunk = "\nshrunk:\n" + RunSequence(Shrink(seq, dynamic), dynamic);
    ADD_FAILURE() << "seed " << seed << ", algorithm " << algorithm << "\n" << fault << shrunk;
  }
  ::testing::Test::RecordProperty("sequences", static_cast<int>(seeds.size()));
  ::testing::Test::RecordProperty("checkedSteps", static_cast<int>(checked));
}

class ChangePathTest : public vyntest::VynTest {
 protected:
  void SetUp() override {
    VynTest::SetUp();
    ASSERT_EQ(kinds.result, VYN_NO_ERROR);
  }

 private:
  vyntest::BuiltInKinds kinds;
};

// The seeds of a random test: `full` from `first` on (`small` where
// VYN_TEST_SCALE=small); VYN_TEST_SEEDS=<count> asks for another count and
// VYN_TEST_FIRST_SEED=<offset> moves them all, for long runs.
std::vector<unsigned> Seeds(unsigned first, int full, int small) {
  const char* count = std::getenv("VYN_TEST_SEEDS");
  const char* offset = std::getenv("VYN_TEST_FIRST_SEED");
  const int n = count != nullptr ? std::atoi(count) : vyntest::ScaleSize(full, small);
  if (offset != nullptr) first += static_cast<unsigned>(std::atol(offset));
  std::vector<unsigned> out;
  for (int i = 0; i < n; ++i) out.push_back(first + static_cast<unsigned>(i));
  return out;
}

struct AlgorithmCase {
  const char* name;
  int id;
};

using vyntest::operator<<;

class RandomSequenceTest : public ChangePathTest, public ::testing::WithParamInterface<AlgorithmCase> {};

TEST_P(RandomSequenceTest, ValidBeliefsForcedOutcomesAndRefusalsHoldAfterEveryStep) {
  RunRandom(GetParam().id, Profile::kEverything, Seeds(1000, 40, 8), 50);
}

TEST_P(RandomSequenceTest, EvidenceAloneHoldsAfterEveryStep) {
  RunRandom(GetParam().id, Profile::kEvidence, Seeds(2000, 100, 12), 40);
}

INSTANTIATE_TEST_SUITE_P(Algorithms, RandomSequenceTest,
                         ::testing::Values(AlgorithmCase{"JoinTree", VYN_ALG_BN_CLUSTERING},
                                           AlgorithmCase{"Polytree", VYN_ALG_BN_PEARL},
                                           AlgorithmCase{"SecondJoinTree", VYN_ALG_BN_NEW_CLUSTERING},
                                           AlgorithmCase{"Linear", VYN_ALG_BN_LINEAR_DECOMP},
                                           AlgorithmCase{"Recursive", VYN_ALG_BN_RECURSIVE_DECOMP}),
                         [](const ::testing::TestParamInfo<AlgorithmCase>& param) {
                           return std::string(param.param.name);
                         });

// The faults the sequences found, shrunk: each case fails on its last step
// where the fault is back.
struct ScriptCase {
  const char* name;
  Sequence sequence;
  bool dynamic = false;
  const char* fault = nullptr;  // the known fault it shows, while there is one
};

constexpr int kDefaultFlags = VYN_NET_RELEVANCE | VYN_NET_FUNCTION_DETERMINE;
constexpr int kDetermination = VYN_NET_FUNCTION_DETERMINE;

// N1 -> N4 -> N5 <- N0: N5 = State0 is possible under N4 = State0 only
// where N0 = State1, so losing N0 (the table keeps the columns of its first
// outcome) or those columns forces N4 = State1.
NetPlan ForcedByTheLastParent() {
  return {{{2, {}, {0.5, 0.5}, false, 0},
           {2, {}, {0.5, 0.5}, false, 1},
           {2, {1}, {0.9, 0.1, 0.2, 0.8}, false, 4},
           {2, {4, 0}, {0, 1, 0.7, 0.3, 0.5, 0.5, 0.4, 0.6}, false, 5}}};
}

// N0 -> N1, N1 copying N0; a root N2 apart.
NetPlan Copy() { return {{{2, {}, {0.3, 0.7}}, {2, {0}, {1, 0, 0, 1}}, {2, {}, {0.6, 0.4}}}}; }

// N0 -> N1 -> N2: N1's column under N0 = State0 sums to 0.2; N2 = State0
// is possible only under N1 = State0.
NetPlan ImproperColumn() {
  return {{{2, {}, {0.5, 0.5}}, {2, {0}, {0.1, 0.1, 0.5, 0.5}}, {2, {1}, {0.5, 0.5, 0, 1}}}};
}

// A plate chain N0 over three slices and its plate child N1.
NetPlan PlateChain() {
  NetPlan plan{{{2, {}, {0.55, 0.45}, true}, {2, {0}, {0.7, 0.3, 0.1, 0.9}, true}}};
  plan.arcs = {{0, 0, 1}};
  plan.temporalTables = {{0, 1, {0.55, 0.45, 0.55, 0.45}}};
  plan.slices = 3;
  return plan;
}

// N1 -> N2 -> N3 <- N0, N3 -> N4 -> N5 and N3 -> N6; N7 -> N8 apart. With
// N5 observed, N3 lies above evidence however many of its other arcs go,
// and a change of N2's table reaches N0 through it.
NetPlan AboveEvidenceAfterArcsGo() {
  return {{{2, {}, {0.3, 0.7}},
           {2, {}, {0.4, 0.6}},
           {2, {1}, {0.9, 0.1, 0.2, 0.8}},
           {2, {2, 0}, {0.8, 0.2, 0.3, 0.7, 0.6, 0.4, 0.1, 0.9}},
           {2, {3}, {0.7, 0.3, 0.2, 0.8}},
           {2, {4}, {0.9, 0.1, 0.3, 0.7}},
           {2, {3}, {0.5, 0.5, 0.1, 0.9}},
           {2, {}, {0.5, 0.5}},
           {2, {7}, {0.6, 0.4, 0.3, 0.7}}}};
}

const Step kUpdate{Call::kUpdate};

const ScriptCase kScriptCases[] = {
    {"RemoveArcForcesANodeAndInvalidatesPastIt",
     {ForcedByTheLastParent(), kDefaultFlags, 0, {{Call::kEvidence, 5, 0}, kUpdate, {Call::kRemoveArc, 0, 5}}}},
    {"ArcsRemovedInTurnKeepWhatLiesAboveEvidence",
     {AboveEvidenceAfterArcsGo(),
      kDefaultFlags,
      0,
      {{Call::kEvidence, 5, 0}, kUpdate, {Call::kRemoveArc, 7, 8}, {Call::kRemoveArc, 3, 6}, {Call::kRemoveArc, 1, 2}}}},
    {"SetProbabilitiesForcesANodeAndInvalidatesPastIt",
     {ForcedByTheLastParent(),
      kDefaultFlags,
      0,
      {{Call::kEvidence, 5, 0}, kUpdate, {Call::kSetProbabilities, 5, -1, -1, {0, 1, 0, 1, 0.5, 0.5, 0.4, 0.6}}}}},
    {"TemporalDefinitionInvalidates",
     {PlateChain(), kDefaultFlags, 0, {kUpdate, {Call::kTemporalDefinition, 0, 1, -1, {0.1, 0.9, 0.3, 0.7}}}},
     true},
    {"TemporalProbabilitiesInvalidate",
     {PlateChain(), kDefaultFlags, 0, {kUpdate, {Call::kTemporalProbabilities, 0, 1, -1, {0.1, 0.9, 0.3, 0.7}}}},
     true},
    {"TemporalEvidenceInvalidatesTheNodesItReaches",
     {PlateChain(), kDefaultFlags, 0, {kUpdate, {Call::kTemporalEvidence, 0, 2, 1}}},
     true},
    {"ForcedPlateNodeHoldsARowPerSlice",
     {PlateChain(), kDefaultFlags, 0, {kUpdate, {Call::kSetProbabilities, 1, -1, -1, {1, 0, 0, 1}},
                                       {Call::kTemporalEvidence, 0, 0, 1}}},
     true},
    {"ClearedEvidenceTakesWhatItForcedWithRelevanceOff",
     {Copy(), kDefaultFlags, 0, {{Call::kEvidence, 0, 0}, {Call::kFlags, -1, kDetermination}, {Call::kClearEvidence, 0}}}},
    {"UpdateWithTargetsAndRelevanceOffComputesEveryBelief",
     {Copy(), 0, 0, {{Call::kEvidence, 1, 0}, kUpdate, {Call::kClearEvidence, 1}, {Call::kSetTarget, 2}, kUpdate}}},
    {"RefusedEvidenceDerivesNothingNew",
     {Copy(), 0, 0, {{Call::kEvidence, 0, 0}, {Call::kFlags, -1, kDefaultFlags}, {Call::kEvidence, 1, 1}}}},
    {"RefusedEvidenceLeavesOtherNodesAsTheyWere",
     {{{{2, {}, {0, 1}}, {2, {}, {1, 0}}, {2, {1, 0}, {0.7, 0.3, 1, 0, 0.3, 0.7, 0.2, 0.8}}}},
      kDefaultFlags,
      0,
      {{Call::kEvidence, 2, 1}, {Call::kEvidence, 0, 1}, {Call::kEvidence, 1, 0}}}},
    {"RefusedEvidenceKeepsTheNodesOwnEvidence",
     {{{{2, {}, {0.7, 0.3}}, {3, {0}, {1, 0, 0, 0.5, 0.5, 0}}}},
      kDefaultFlags,
      0,
      {{Call::kEvidence, 0, 1},
       {Call::kEvidence, 1, 1},
       {Call::kSetProbabilities, 1, -1, -1, {0.5, 0.5, 0, 1, 0, 0}},
       {Call::kEvidence, 0, 1}}}},
    {"RefusedEvidenceKeepsSoftEvidenceElsewhere",
     {{{{3, {}, {0, 0.44, 0.61}},
        {2, {}, {0.51, 0.49}},
        {3, {1, 0}, {0, 1, 0, 0, 0.165, 0.3, 0, 1, 0, 0, 0, 1, 0.3, 0.55, 0.15, 0, 0, 1}}}},
      kDefaultFlags,
      0,
      {{Call::kSoftEvidence, 1, -1, -1, {0.03, 0}},
       {Call::kEvidence, 2, 1},
       {Call::kEvidence, 0, 2},
       {Call::kEvidence, 2, 2}}}},
    {"NewOutcomeOfAParentKeepsTheChildsNumbers",
     {{{{2, {}, {0.5, 0.5}}, {2, {0}, {0.5, 0.7, 0.1, 0.2}}}}, kDefaultFlags, 0, {{Call::kAddOutcome, 0}}}},
    {"TargetBesideAnImproperColumnUnderDetermination",
     {ImproperColumn(), kDefaultFlags, 0, {{Call::kSetTarget, 0}, {Call::kEvidence, 2, 0}, kUpdate}}},
    {"TargetBesideAnImproperColumnWithoutDetermination",
     {ImproperColumn(), VYN_NET_RELEVANCE, 0, {{Call::kSetTarget, 0}, {Call::kEvidence, 2, 0}, kUpdate}}},
    {"AddArcKeepsTheNumbers",
     {{{{2, {}, {0.5, 0.5}}, {2, {}, {0.1, 0.2}}}}, kDefaultFlags, 0, {{Call::kAddArc, 0, 1}}}},
    {"AddArcKeepsTheSmallestNumbers",
     {{{{2, {}, {0.5, 0.5}}, {2, {}, {4.9e-324, 0}}}}, kDefaultFlags, 0, {{Call::kAddArc, 0, 1}}}},
    {"SetDefinitionInvalidates", {Copy(), kDefaultFlags, 0, {kUpdate, {Call::kSetDefinition, 0, -1, -1, {0.6, 0.4}}}}},
    {"DirectEditInvalidates", {Copy(), kDefaultFlags, 0, {kUpdate, {Call::kDirectEdit, 0, -1, -1, {0.6, 0.4}}}}},
    {"SetProbabilityInvalidates", {Copy(), kDefaultFlags, 0, {kUpdate, {Call::kSetProbability, 0, -1, -1, {0.6}, {0}}}}},
    {"ReorderedOutcomesInvalidate", {Copy(), kDefaultFlags, 0, {kUpdate, {Call::kReorderOutcomes, 0, -1, -1, {}, {1, 0}}}}},
    {"ChangeTypeInvalidates", {Copy(), kDefaultFlags, 0, {kUpdate, {Call::kChangeType, 0, VYN_TRUTHTABLE}}}},
    {"AddedOutcomeFitsTheSoftEvidence",
     {Copy(), kDefaultFlags, 0, {{Call::kSoftEvidence, 2, -1, -1, {0.5, 1}}, {Call::kAddOutcome, 2}}}},
    {"RemovedOutcomeFitsTheEvidence",
     {{{{3, {}, {0.2, 0.3, 0.5}}}}, kDefaultFlags, 0, {{Call::kEvidence, 0, 2}, {Call::kRemoveOutcome, 0, 0}}}},
    {"ClearSoftEvidenceInvalidates",
     {Copy(), kDefaultFlags, 0, {{Call::kSoftEvidence, 1, -1, -1, {0.1, 0.9}}, kUpdate, {Call::kClearSoftEvidence, 1}}}},
    {"TargetChangesWhatAnImproperColumnWeighs",
     {ImproperColumn(), kDefaultFlags, 0, {kUpdate, {Call::kAddNode, 3}, {Call::kSetTarget, 3}}}},
    // N1 = 1 is possible only under N0 = 0; removing N1's outcome 0 moves
    // the observation to outcome 0, which any N0 allows.
    {"RemovedOutcomeDerivesFromTheMovedEvidence",
     {{{{3, {}, {0.3, 0.3, 0.4}}, {3, {0}, {0, 1, 0, 0.5, 0, 0.5, 0, 0, 1}}, {2, {1}, {0.9, 0.1, 0.4, 0.6, 0.2, 0.8}}}},
      kDefaultFlags,
      0,
      {{Call::kEvidence, 1, 1}, kUpdate, {Call::kRemoveOutcome, 1, 0}, kUpdate}}},
    {"InsertedOutcomeDerivesFromTheMovedEvidence",
     {{{{3, {}, {0.3, 0.3, 0.4}}, {3, {0}, {0, 1, 0, 0.5, 0, 0.5, 0, 0, 1}}}},
      kDefaultFlags,
      0,
      {{Call::kEvidence, 1, 1}, kUpdate, {Call::kInsertOutcome, 1, 0}, kUpdate}}},
    {"AppendedOutcomeOfAForcedNodeTakesBackWhatItForced",
     {{{{2, {}, {0.5, 0.5}}, {2, {0}, {1, 0, 0, 1}}, {2, {1}, {1, 0, 0.3, 0.7}}}},
      kDefaultFlags,
      0,
      {{Call::kEvidence, 0, 0}, kUpdate, {Call::kAddOutcome, 1}, {Call::kSetProbabilities, 1, -1, -1, {0.5, 0.5, 0, 0, 1, 0}},
       kUpdate}}},
    // An intervention on N1 (a copy of N0) tells nothing of N0, also after
    // later changes.
    {"ControlledValueForcesNothingAboveIt",
     {{{{2, {}, {0.3, 0.7}}, {2, {0}, {1, 0, 0, 1}}, {2, {0}, {0.9, 0.1, 0.2, 0.8}}}},
      kDefaultFlags,
      0,
      {{Call::kControlValue, 1, 0}, kUpdate, {Call::kEvidence, 2, 0}, {Call::kClearEvidence, 2}, kUpdate}}},
    {"RefusedControlKeepsTheEvidence",
     {{{{3, {}, {0.2, 0.3, 0.5}}}},
      VYN_NET_RELEVANCE,
      0,
      {{Call::kEvidence, 0, 1}, {Call::kAddOutcome, 0}, {Call::kControlValue, 0, 3}}}},
    {"NumberOfOutcomesTakesTheEvidenceAlong",
     {{{{3, {}, {0.2, 0.3, 0.5}}, {2, {}, {0.4, 0.6}}}},
      kDefaultFlags,
      0,
      {{Call::kEvidence, 0, 2}, {Call::kSoftEvidence, 1, -1, -1, {0.2, 0.8}}, {Call::kNumberOfOutcomes, 0, 2},
       {Call::kNumberOfOutcomes, 1, 3}, kUpdate}}},
    // N1 = 1 forces N0 = 1; N1 takes N2's table (no longer a copy), and its
    // own node hears of it.
    {"AssignedDefinitionStaysItsNodes",
     {{{{2, {}, {0.5, 0.5}}, {2, {0}, {1, 0, 0, 1}}, {2, {0}, {0.9, 0.1, 0.2, 0.8}}}},
      kDefaultFlags,
      0,
      {{Call::kEvidence, 1, 1}, kUpdate, {Call::kAssignDefinition, 1, 2}, kUpdate,
       {Call::kSetProbabilities, 1, -1, -1, {0.5, 0.5, 0.5, 0.5}}, kUpdate}}},
    {"DirectFlagWriteTakenAtTheUpdate",
     {Copy(), kDefaultFlags, 0, {{Call::kEvidence, 0, 0}, kUpdate, {Call::kDirectFlags, -1, 0}, kUpdate}}},
    {"DirectFlagWriteBesideARefusedCall",
     {{{{3, {}, {0.5, 0.5, 0}}, {2, {0}, {1, 0, 0.5, 0.5, 0.5, 0.5}}}},
      kDefaultFlags,
      0,
      {{Call::kEvidence, 1, 0}, {Call::kDirectFlags, -1, 0}, {Call::kSoftEvidence, 0, -1, -1, {0, 0, 1}},
       {Call::kClearEvidence, 1}, kUpdate}}},
    // From here on, a case that names a fault is skipped while kKnownFaults
    // lists it.
    {"SoftWeightsOfASubnormalRatioAreKept",
     {{{{2, {}, {1, 1.48e-323}}}}, kDefaultFlags, 0, {{Call::kSoftEvidence, 0, -1, -1, {1.48e-323, 2}}, kUpdate}},
     false,
     "SoftWeightsOfASubnormalRatio"},
    // P -> X -> C, each a copy of the one before; X is set to 1: P = 0
    // beside it is possible, and the probability of the evidence is 1 with
    // the control alone, P(P = 0) beside it.
    {"ControlIsAnInterventionBesideEvidenceAboveIt",
     {{{{2, {}, {0.3, 0.7}}, {2, {0}, {1, 0, 0, 1}}, {2, {1}, {1, 0, 0, 1}}}},
      kDefaultFlags,
      0,
      {{Call::kControlValue, 1, 1}, {Call::kEvidence, 0, 0}, kUpdate}}},
    {"ControlledRootAtAnOutcomeOfPriorZero",
     {{{{2, {}, {0, 1}}}}, kDetermination, 0, {{Call::kControlValue, 0, 0}, kUpdate}}},
    {"ProbabilityOfEvidenceBesideAUtilityNode",
     {{{{2, {}, {0.3, 0.7}}, {2, {}, {0.5, 0.5}}}},
      kDefaultFlags,
      0,
      {{Call::kChangeType, 1, VYN_MAU}, {Call::kEvidence, 0, 0}}},
     false,
     "ProbabilityOfEvidenceFailsBesideAUtilityNode"},
    {"InsertedOutcomeOfAnObservedNodeLengthensItsBelief",
     {{{{2, {}, {0.4, 0.6}}}}, kDefaultFlags, 0, {{Call::kEvidence, 0, 0}, {Call::kInsertOutcome, 0, 1}, kUpdate}},
     false,
     "OutcomeEditKeepsAnObservedBeliefOfTheOldLength"},
    {"RemovedOutcomeOfAControlledNodeShortensItsBelief",
     {{{{3, {}, {0, 0, 1}}}}, kDetermination, 0, {{Call::kControlValue, 0, 0}, {Call::kRemoveOutcome, 0, 1}}},
     false,
     "OutcomeEditKeepsAnObservedBeliefOfTheOldLength"},
    // N1 copies N0 and so is forced; it takes the definition of N2, of
    // three outcomes.
    {"AssignedDefinitionOfAForcedNodeLengthensItsBelief",
     {{{{2, {}, {0.5, 0.5}}, {2, {0}, {1, 0, 0, 1}}, {3, {0}, {0.2, 0.3, 0.5, 0.1, 0.6, 0.3}}}},
      kDefaultFlags,
      0,
      {{Call::kEvidence, 0, 1}, kUpdate, {Call::kAssignDefinition, 1, 2}}},
     false,
     "OutcomeEditKeepsAnObservedBeliefOfTheOldLength"},
    // N1 copies N0 and so is forced.
    {"PlateFlipBackLeavesNoBeliefOfTheSlices",
     {Copy(),
      kDefaultFlags,
      0,
      {{Call::kEvidence, 0, 1}, {Call::kTemporalType, 1, VYN_TEMPORAL_PLATE}, kUpdate,
       {Call::kTemporalType, 1, VYN_TEMPORAL_NORMAL}}},
     false,
     "PlateFlipLeavesBeliefsOfTheSlices"},
    {"PlateFlipBackAndAnUpdateAnswerTheObservedNode",
     {{{{2, {}, {0, 1}}, {2, {0}, {1, 0, 1e-100, 0.44}}}},
      VYN_NET_RELEVANCE,
      VYN_ALG_BN_PEARL,
      {{Call::kEvidence, 1, 1}, {Call::kTemporalType, 1, VYN_TEMPORAL_PLATE},
       {Call::kTemporalType, 1, VYN_TEMPORAL_NORMAL}, kUpdate}}},
    {"ControlOfAPlateNodeSendsItsParentNothing",
     {{{{2, {}, {0.33, 0.67}}, {2, {0}, {0.39, 0.61, 0.83, 0.17}}}},
      0,
      0,
      {{Call::kControlValue, 1, 0}, {Call::kTemporalType, 1, VYN_TEMPORAL_PLATE}, kUpdate}},
     false,
     "ControlOfAPlateNodeIsEvidenceWhenUnrolled"},
    {"CastNodeInThePlate",
     {{{{2, {}, {0.3, 0.7}}}},
      kDefaultFlags,
      0,
      {{Call::kChangeType, 0, VYN_CAST}, {Call::kTemporalType, 0, VYN_TEMPORAL_PLATE}, kUpdate}},
     false,
     "GateInThePlateCannotBeUnrolled"},
    {"UpdateOfAnInfluenceDiagramKeepsSoftEvidence",
     {{{{2, {}, {1, 0}}, {2, {}, {0.17, 0.83}}}},
      kDefaultFlags,
      0,
      {{Call::kChangeType, 0, VYN_MAU}, {Call::kSoftEvidence, 1, -1, -1, {0.99, 0.97}}, kUpdate}},
     false,
     "InfluenceDiagramUpdateDropsSoftEvidence"},
    // N1's column under N0 = 0 weighs 0.77: N0 leans to 1 until the type
    // change drops the arc.
    {"TypeChangeToCastInvalidatesAbove",
     {{{{2, {}, {0.4, 0.6}}, {2, {0}, {0.77, 1e-100, 0, 1}}}},
      VYN_NET_RELEVANCE,
      0,
      {kUpdate, {Call::kChangeType, 1, VYN_CAST}}},
     false,
     "TypeChangeDroppingArcsLeavesStaleBeliefs"},
    {"TypeChangeToDeMorganInvalidatesAbove",
     {{{{3, {}, {0.46, 0.43, 1e200}}, {2, {0}, {1e200, 0.46, 1e200, 0, 4.94e-324, 1}}}},
      VYN_NET_RELEVANCE,
      0,
      {kUpdate, {Call::kChangeType, 1, VYN_DEMORGAN}}},
     false,
     "TypeChangeDroppingArcsLeavesStaleBeliefs"},
    {"TypeChangeToMauInvalidatesAbove",
     {{{{3, {}, {0.24, 0.47, 0.29}}, {3, {0}, {0, 1, 0, 1e200, 1, 0, 0.68, 0, 0.32}}}},
      kDefaultFlags,
      0,
      {kUpdate, {Call::kChangeType, 1, VYN_MAU}}},
     false,
     "TypeChangeDroppingArcsLeavesStaleBeliefs"},
    {"TypeChangeFromMauToNoisyMaxGivesATable",
     {{{{2, {}, {0.3, 0.7}}}}, kDefaultFlags, 0, {{Call::kChangeType, 0, VYN_MAU}, {Call::kChangeType, 0, VYN_NOISY_MAX}, kUpdate}},
     false,
     "TypeChangeToANoisyKindLeavesNoTable"},
    {"DiagramOfUtilityNodesAloneWithRelevanceOff",
     {{{{2, {}, {1, 0}}, {2, {}, {0, 1}}}},
      kDetermination,
      0,
      {{Call::kChangeType, 0, VYN_MAU}, {Call::kChangeType, 1, VYN_MAU}, kUpdate}},
     false,
     "DiagramOfUtilityNodesAloneFails"},
    // A noisy child of a node that becomes a MAU node (and loses the arc)
    // or a CAST node (and gets two outcomes for three).
    {"NoisyAdderChildOfANewMauNode",
     {{{{2, {}, {0.7, 0.3}}, {2, {0}, {1, 1e-100, 0, 1}}}},
      kDefaultFlags,
      0,
      {{Call::kChangeType, 1, VYN_NOISY_ADDER}, {Call::kChangeType, 0, VYN_MAU}}},
     false,
     "TypeChangeOfAParentLeavesANoisyChildWithoutATable"},
    {"NoisyMaxChildOfANewCastNode",
     {{{{3, {}, {0.34, 0.07, 0.59}}, {2, {0}, {1, 1e200, 1e200, 1, 0.75, 0.25}}}},
      kDetermination,
      0,
      {{Call::kChangeType, 1, VYN_NOISY_MAX}, {Call::kChangeType, 0, VYN_CAST}}},
     false,
     "TypeChangeOfAParentLeavesANoisyChildWithoutATable"},
    {"TypeChangeFromCastToNoisyMaxGivesATable",
     {{{{2, {}, {1, 0}}}}, kDefaultFlags, 0, {{Call::kChangeType, 0, VYN_CAST}, {Call::kChangeType, 0, VYN_NOISY_MAX}, kUpdate}},
     false,
     "TypeChangeToANoisyKindLeavesNoTable"},
    {"TypeChangeFromDeMorganToNoisyAdderGivesATable",
     {{{{2, {}, {1, 0}}}},
      kDefaultFlags,
      0,
      {{Call::kChangeType, 0, VYN_DEMORGAN}, {Call::kChangeType, 0, VYN_NOISY_ADDER}, kUpdate}},
     false,
     "TypeChangeToANoisyKindLeavesNoTable"},
    {"TypeChangeToATruthTableKeepsTheSoftWeights",
     {{{{2, {}, {0.46, 0.54}}, {3, {0}, {0, 1, 0, 1, 0, 0}}}},
      kDefaultFlags,
      0,
      {{Call::kRemoveOutcome, 1, 2}, {Call::kEvidence, 0, 0}, {Call::kSoftEvidence, 1, -1, -1, {0.59, 0.14}},
       {Call::kChangeType, 1, VYN_TRUTHTABLE}}},
     false,
     "TypeChangeKeepsTheSoftFlagWithoutWeights"},
    // N2 = 1 forces N0 = 0; a table of zeros for N0 refuses the update,
    // and N0's table given back lets the next one answer.
    {"ForcedNodeAnsweredAfterARefusedUpdate",
     {{{{2, {}, {0.55, 0.45}}, {2, {0}, {0.12, 0.88, 1, 0}}}},
      kDefaultFlags,
      VYN_ALG_BN_PEARL,
      {{Call::kEvidence, 1, 1}, {Call::kSetProbabilities, 0, -1, -1, {0, 0}}, kUpdate,
       {Call::kSetProbabilities, 0, -1, -1, {0.55, 0.45}}, kUpdate}}},
    {"ForcedNodeAnsweredAfterImpossibleSoftEvidenceIsCleared",
     {{{{3, {}, {1, 0, 4.94e-324}},
        {2, {0}, {0, 1, 0.69, 0.31, 6.7e199, 3.3e199}},
        {2, {0}, {0, 1, 0.85, 0.15, 1e200, 0}},
        {3, {1}, {0.38, 4.94e-324, 0.26, 0, 1, 0}},
        {2, {2}, {0, 1, 1, 0}}}},
      kDefaultFlags,
      0,
      {{Call::kEvidence, 3, 0}, {Call::kSoftEvidence, 4, -1, -1, {0.7, 0}}, kUpdate, {Call::kClearSoftEvidence, 4},
       kUpdate}}},
    {"NumberOfOutcomesOfAnObservedNoisyAdderDerivesAfresh",
     {{{{2, {}, {1, 0}}, {2, {0}, {0, 1, 4.94e-324, 1}}}},
      kDefaultFlags,
      0,
      {{Call::kChangeType, 1, VYN_NOISY_ADDER}, {Call::kEvidence, 1, 1}, {Call::kNumberOfOutcomes, 1, 3}}},
     false,
     "NumberOfOutcomesOfANoisyAdderDerivesNothing"},
    {"TypeChangeKeepsTheSoftWeights",
     {{{{2, {}, {1.98, 1e200}}, {2, {0}, {0.55, 0.45, 1, 0}}, {2, {0}, {0, 1, 0, 1e-320}}}},
      kDefaultFlags,
      0,
      {{Call::kEvidence, 1, 1}, {Call::kSoftEvidence, 2, -1, -1, {0, 0.75}}, {Call::kChangeType, 2, VYN_NOISY_MAX}}},
     false,
     "TypeChangeKeepsTheSoftFlagWithoutWeights"},
    // N1 gets soft weights that rule out the outcome a new table then
    // forces; weights that allow it leave N1 forced again.
    {"SoftEvidenceAllowingAForcedOutcomeAfterATableChange",
     {{{{2, {}, {0.5, 0.5}}, {2, {0}, {1, 0, 0.41, 0.59}}}},
      kDefaultFlags,
      0,
      {{Call::kSoftEvidence, 1, -1, -1, {0, 0.29}}, {Call::kEvidence, 0, 1},
       {Call::kSetDefinition, 1, -1, -1, {0, 1, 1, 0}}, {Call::kSoftEvidence, 1, -1, -1, {0.32, 0.37}}}},
     false,
     "ForcedOutcomeBesideContradictingSoftEvidence"},
    {"DirectFlagWriteTakenBySoftEvidence",
     {{{{2, {}, {1e-320, 0}}, {2, {0}, {1, 0, 1, 0}}}},
      kDetermination,
      0,
      {{Call::kEvidence, 0, 1}, {Call::kDirectFlags, -1, kDefaultFlags}, {Call::kSoftEvidence, 1, -1, -1, {0.53, 0}}}},
     false,
     "DirectFlagWriteTakenWithoutDerivation"},
    // N0 = 0 forces N1; relevance goes by a direct write, which the
    // deletion of N2, a node without arcs, takes.
    {"DirectFlagWriteTakenByTheDeletionOfALoneNode",
     {Copy(), kDefaultFlags, 0, {{Call::kEvidence, 0, 0}, {Call::kDirectFlags, -1, kDetermination}, {Call::kDeleteNode, 2}}}},
    // Relevance comes back by a direct write, which a new node takes: N1
    // is forced again.
    {"DirectFlagWriteTakenByANewNode",
     {Copy(), VYN_NET_RELEVANCE, 0, {{Call::kEvidence, 0, 0}, {Call::kDirectFlags, -1, kDefaultFlags}, {Call::kAddNode, 3}}}},
    // N2, a truth table under N0, is refused the definition of a MAU node,
    // which holds no table shaped for N0.
    {"TruthTableRefusesTheDefinitionOfAMauNode",
     {{{{2, {}, {0.75, 0.25}}, {2, {}, {1, 0}}, {3, {0}, {0.39, 0.61, 0, 1, 0, 0}}}},
      kDefaultFlags,
      0,
      {{Call::kChangeType, 2, VYN_TRUTHTABLE}, {Call::kChangeType, 1, VYN_MAU}, {Call::kAssignDefinition, 2, 1}}}},
    // Evidence entered without relevance contradicts itself: N0's soft
    // weights and N2 = 1 allow only N0 = 0, N1 = 0 only N0 = 1. With
    // relevance back the change path forces N0 one way, a derivation afresh
    // the other.
    {"ContradictingEvidenceForcesAsADerivationAfresh",
     {{{{2, {}, {0.18, 0.82}}, {3, {0}, {0, 1, 0, 0.6, 0.4, 0}}, {3, {0}, {0.36, 0.52, 0.12, 0, 0, 1}}}},
      VYN_NET_RELEVANCE,
      0,
      {{Call::kEvidence, 1, 0}, {Call::kSoftEvidence, 0, -1, -1, {0.93, 0}}, {Call::kEvidence, 2, 1},
       {Call::kFlags, -1, kDefaultFlags}}},
     false,
     "ForcedOutcomeOfContradictingEvidenceHangsOnItsPath"},
    // N2 observed in slice 0, which N1's tables then force.
    {"RefusedTemporalEvidenceKeepsTheRowsOfTheSlices",
     {{{{2, {}, {0, 1}},
        {2, {0}, {1, 0, 1, 0}, true},
        {2, {1}, {1, 0, 0, 1}, true},
        {2, {2}, {0.49, 0.51, 1, 0}, true}},
       {{1, 1, 1}, {2, 3, 1}},
       {{1, 1, {1, 0, 0, 0.387, 1, 0, 0, 1}}, {3, 1, {0.52, 0.507, 0.814, 0.186, 0.135, 0.45, 0, 1}}},
       3},
      kDefaultFlags,
      0,
      {{Call::kTemporalEvidence, 2, 0, 0}, kUpdate, {Call::kTemporalEvidence, 2, 0, 1}}},
     true,
     "RefusedTemporalEvidenceLeavesOneRow"},
    {"MarginalizedParentOfLargeWeights",
     {{{{2, {}, {0, 5e199}}, {2, {0}, {0, 1, 1e200, 0.4875}}}}, kDefaultFlags, 0, {{Call::kMarginalize, 0, 1}}},
     false,
     "MarginalizeNodeOverflowsToAnInfiniteTable"},
};

class ScriptTest : public ChangePathTest, public ::testing::WithParamInterface<ScriptCase> {};

TEST_P(ScriptTest, HoldsAfterEveryStep) {
  if (Known(GetParam().fault)) GTEST_SKIP() << "known fault " << GetParam().fault;
  // What the known faults leave is checked, and what the case's own fault
  // holds back.
  Sequence seq = GetParam().sequence;
  seq.reach = ReachNow(GetParam().fault);
  const std::string fault = RunSequence(seq, GetParam().dynamic);
  EXPECT_TRUE(fault.empty()) << fault;
}

INSTANTIATE_TEST_SUITE_P(Faults, ScriptTest, ::testing::ValuesIn(kScriptCases),
                         [](const ::testing::TestParamInfo<ScriptCase>& param) {
                           return std::string(param.param.name);
                         });

// Each call that changes a belief, with each of its allocations refused in
// turn, on networks whose evidence forces outcomes (a deterministic child,
// a parent that a child's column pins, soft evidence beside them) after an
// update: no exception leaves the call; a refused call (-42) leaves every
// node's evidence as it was; and afterwards every valid belief and every
// forced outcome is still what the tables and evidence give.
struct RefusedCall {
  const char* name;
  NetPlan net;
  std::vector<Step> before;
  Step call;
};

const RefusedCall kRefusedCalls[] = {
    {"EvidenceThatForces", Copy(), {{Call::kSoftEvidence, 2, -1, -1, {0.2, 0.8}}}, {Call::kEvidence, 0, 1}},
    {"EvidenceReplaced", Copy(), {{Call::kEvidence, 0, 0}}, {Call::kEvidence, 1, 0}},
    {"EvidenceCleared", Copy(), {{Call::kEvidence, 0, 1}}, {Call::kClearEvidence, 0}},
    {"SoftEvidence", ForcedByTheLastParent(), {{Call::kEvidence, 5, 0}}, {Call::kSoftEvidence, 1, -1, -1, {0.4, 0.6}}},
    {"SoftEvidenceReplacingHard", Copy(), {{Call::kEvidence, 0, 1}}, {Call::kSoftEvidence, 0, -1, -1, {0.5, 0.5}}},
    {"TableThatForces", ForcedByTheLastParent(), {{Call::kEvidence, 5, 0}},
     {Call::kSetProbabilities, 5, -1, -1, {0, 1, 0, 1, 0.5, 0.5, 0.4, 0.6}}},
    {"ArcRemovedThatForces", ForcedByTheLastParent(), {{Call::kEvidence, 5, 0}}, {Call::kRemoveArc, 0, 5}},
    {"ArcAdded", Copy(), {{Call::kEvidence, 1, 0}}, {Call::kAddArc, 2, 1}},
    {"TypeOfAForcedNode", ForcedByTheLastParent(), {{Call::kEvidence, 5, 0}}, {Call::kChangeType, 4, VYN_TRUTHTABLE}},
    {"OutcomeOfAnObservedNodeRemoved",
     {{{3, {}, {0.3, 0.3, 0.4}}, {3, {0}, {0, 1, 0, 0.5, 0, 0.5, 0, 0, 1}}}},
     {{Call::kEvidence, 1, 1}},
     {Call::kRemoveOutcome, 1, 0}},
    {"DefinitionAssigned",
     {{{2, {}, {0.5, 0.5}}, {2, {0}, {1, 0, 0, 1}}, {2, {0}, {0.9, 0.1, 0.2, 0.8}}}},
     {{Call::kEvidence, 1, 1}},
     {Call::kAssignDefinition, 1, 2}},
    {"ValueControlled", Copy(), {{Call::kSoftEvidence, 2, -1, -1, {0.2, 0.8}}}, {Call::kControlValue, 1, 0}},
    {"NumberOfOutcomesOfAnObservedNode", {{{3, {}, {0.2, 0.3, 0.5}}, {2, {}, {0.4, 0.6}}}}, {{Call::kEvidence, 0, 2}},
     {Call::kNumberOfOutcomes, 0, 2}},
};

void PrintTo(const RefusedCall& c, std::ostream* os) { *os << c.name; }

class RefusedAllocationTest : public ChangePathTest, public ::testing::WithParamInterface<RefusedCall> {};

TEST_P(RefusedAllocationTest, ChangeStaysSound) {
  const RefusedCall& c = GetParam();
  int refusals = 0;
  for (long fail = 1;; ++fail) {
    SCOPED_TRACE(testing::Message() << "allocation " << fail << " refused");
    VYN_network net;
    Build(net, c.net);
    for (const Step& s : c.before) ASSERT_EQ(Apply(net, s), VYN_NO_ERROR);
    ASSERT_EQ(net.UpdateBeliefs(), VYN_NO_ERROR);
    const std::map<int, NodeEvidence> before = EvidenceState(net);
    ErrorH.Flush();
    const long unworked = net.ChangesNotWorkedOut();
    const vyntest::RefusedRun run = vyntest::RunRefusing(fail, [&] { return Apply(net, c.call); });
    ASSERT_FALSE(run.thrown);
    if (net.ChangesNotWorkedOut() != unworked) {
      // A change made but not worked out says so.
      const std::string said = ErrorH.GetLastErrorMessage();
      EXPECT_NE(said.find("every belief is to be updated again"), std::string::npos) << said;
    }
    if (!run.reached) {
      EXPECT_EQ(run.status, VYN_NO_ERROR);
      break;
    }
    if (run.status != VYN_NO_ERROR) {
      ++refusals;
      EXPECT_EQ(run.status, VYN_OUT_OF_MEMORY);
      EXPECT_EQ(ErrorH.GetLastError(), VYN_OUT_OF_MEMORY);
      EXPECT_TRUE(EvidenceState(net) == before) << "the refused call changed the evidence";
    }
    ErrorH.Flush();
    EXPECT_EQ(CheckEvidenceFits(net), "");
    EXPECT_EQ(CheckForced(net), "");
    EXPECT_EQ(CheckBeliefs(net), "");
    // The next update answers as a fresh one.
    ASSERT_EQ(net.UpdateBeliefs(), VYN_NO_ERROR);
    EXPECT_EQ(CheckBeliefs(net), "");
    EXPECT_EQ(CheckForced(net), "");
    ErrorH.Flush();
  }
  RecordProperty("refusals", refusals);
}

INSTANTIATE_TEST_SUITE_P(Calls, RefusedAllocationTest, ::testing::ValuesIn(kRefusedCalls),
                         [](const ::testing::TestParamInfo<RefusedCall>& param) {
                           return std::string(param.param.name);
                         });

TEST_F(ChangePathTest, DynamicNetworkSequencesHoldAfterEveryStep) {
  RunRandom(VYN_ALG_BN_CLUSTERING, Profile::kDynamic, Seeds(5000, 30, 6), 40);
}

// The setters of the parameters that a canonical node's table derives from
// change beliefs as a table setter does: after an update, each leaves no
// belief valid that differs from enumeration.
//
//   A    B      (roots of the gate's kind, or CPTs for the noisy kinds)
//    \  /
//     G         (the gate)
//     |
//     C         (observed; of the gate's kind for CAST and DeMorgan)
struct CanonicalSetter {
  const char* name;
  int kind;
  int (*set)(VYN_nodeDefinition& gate);
};

template <class Kind>
Kind& As(VYN_nodeDefinition& d) {
  return dynamic_cast<Kind&>(d);
}

const CanonicalSetter kCanonicalSetters[] = {
    {"CastBaseline", VYN_CAST, [](VYN_nodeDefinition& d) { return As<VYN_cast>(d).SetBaseline(0.9); }},
    {"CastWeight", VYN_CAST, [](VYN_nodeDefinition& d) { return As<VYN_cast>(d).SetWeight(0, true, -0.8); }},
    {"CastPositiveWeights", VYN_CAST,
     [](VYN_nodeDefinition& d) { return As<VYN_cast>(d).SetPositiveWeights(vyntest::Doubles({0.9, -0.7})); }},
    {"DeMorganPrior", VYN_DEMORGAN, [](VYN_nodeDefinition& d) { return As<VYN_demorgan>(d).SetPriorBelief(0.95); }},
    {"DeMorganWeight", VYN_DEMORGAN,
     [](VYN_nodeDefinition& d) { return As<VYN_demorgan>(d).SetParentWeight(1, 0.1); }},
    {"DeMorganType", VYN_DEMORGAN, [](VYN_nodeDefinition& d) { return As<VYN_demorgan>(d).SetParentType(0, 2); }},
    {"NoisyMaxWeights", VYN_NOISY_MAX,
     [](VYN_nodeDefinition& d) {
       return d.SetDefinition(vyntest::Doubles({0.1, 0.9, 0, 1, 0.7, 0.3, 0, 1, 0.2, 0.8}));
     }},
    {"NoisyMaxStrengths", VYN_NOISY_MAX,
     [](VYN_nodeDefinition& d) { return As<VYN_noisyMAX>(d).SetParentOutcomeStrengths(0, vyntest::Ints({1, 0})); }},
    {"NoisyAdderWeight", VYN_NOISY_ADDER,
     [](VYN_nodeDefinition& d) { return As<VYN_noisyAdder>(d).SetParentWeight(0, 0.2); }},
    {"NoisyAdderFunction", VYN_NOISY_ADDER,
     [](VYN_nodeDefinition& d) {
       return As<VYN_noisyAdder>(d).SetFunction(VYN_noisyAdder::VYN_NOISY_ADDER_SINGLEFAULT);
     }},
};

class CanonicalSetterTest : public ChangePathTest, public ::testing::WithParamInterface<CanonicalSetter> {};

TEST_P(CanonicalSetterTest, LeavesNoStaleBelief) {
  const CanonicalSetter& c = GetParam();
  VYN_network net;
  vyntest::Builder b(net);
  const bool gateParents = c.kind == VYN_CAST || c.kind == VYN_DEMORGAN;
  const int a = gateParents ? b.Node(c.kind, "A", 2, {}) : b.Cpt("A", 2, {}, {0.3, 0.7});
  const int p = gateParents ? b.Node(c.kind, "B", 2, {}) : b.Cpt("B", 2, {}, {0.6, 0.4});
  const int g = b.Node(c.kind, "G", 2, {a, p});
  if (c.kind == VYN_NOISY_MAX || c.kind == VYN_NOISY_ADDER) {
    ASSERT_EQ(net.GetNode(g)->Definition()->SetDefinition(vyntest::Doubles({0.6, 0.4, 0, 1, 0.5, 0.5, 0, 1, 0.05, 0.95})),
              VYN_NO_ERROR);
  }
  // A gate takes children of its own kind only.
  const int child = gateParents ? b.Node(c.kind, "C", 2, {g}) : b.Cpt("C", 2, {g}, {0.9, 0.1, 0.2, 0.8});
  b.Evidence(child, 0);
  ASSERT_EQ(net.UpdateBeliefs(), VYN_NO_ERROR);
  ASSERT_EQ(CheckBeliefs(net), "");
  ASSERT_EQ(c.set(*net.GetNode(g)->Definition()), VYN_NO_ERROR) << ErrorH.GetLastErrorMessage();
  EXPECT_FALSE(net.GetNode(a)->Value()->IsValueValid() && net.GetNode(g)->Value()->IsValueValid());
  EXPECT_EQ(CheckBeliefs(net), "");
  ASSERT_EQ(net.UpdateBeliefs(), VYN_NO_ERROR);
  EXPECT_EQ(CheckBeliefs(net), "");
}

// What a node's evidence holds after calls that keep it: soft evidence
// through an inserted outcome (the new one weighs 0) and when it replaces
// hard evidence on a node that other evidence forces (it stays beside the
// forced outcome); hard and soft evidence through a new number of outcomes.
//
//   A -> B (B copies A),  S
TEST_F(ChangePathTest, EvidenceStaysWhereItFits) {
  VYN_network net;
  vyntest::Builder b(net);
  const int a = b.Cpt("A", 2, {}, {0.4, 0.6});
  const int c = b.Cpt("B", 2, {a}, {1, 0, 0, 1});
  const int s = b.Cpt("S", 3, {}, {0.2, 0.3, 0.5});
  auto soft = [&](int h) {
    std::vector<double> w;
    net.GetNode(h)->Value()->GetSoftEvidence(w);
    return w;
  };
  auto flags = [&](int h) {
    return net.GetNode(h)->Value()->GetValueFlags() &
           (VYN_VALUE_EVIDENCE | VYN_VALUE_PROPAGATED_EVIDENCE | VYN_VALUE_SOFT_EVIDENCE);
  };

  ASSERT_EQ(net.GetNode(s)->Value()->SetSoftEvidence({0, 0.25, 0.75}), VYN_NO_ERROR);
  ASSERT_EQ(net.GetNode(s)->Definition()->InsertOutcome(0, "s_new"), VYN_NO_ERROR);
  EXPECT_EQ(soft(s), (std::vector<double>{0, 0, 0.25, 0.75}));
  ASSERT_EQ(net.GetNode(s)->Definition()->SetNumberOfOutcomes(3), VYN_NO_ERROR);
  EXPECT_EQ(soft(s), (std::vector<double>{0, 0, 1}));
  ASSERT_EQ(net.GetNode(s)->Value()->SetEvidence(2), VYN_NO_ERROR);
  ASSERT_EQ(net.GetNode(s)->Definition()->SetNumberOfOutcomes(2), VYN_NO_ERROR);
  EXPECT_EQ(flags(s), 0);

  // A = a1 forces B = b1; B's own observation there, then soft evidence in
  // its place: B is forced again, the weights beside it.
  b.Evidence(a, 1);
  ASSERT_EQ(flags(c), VYN_VALUE_PROPAGATED_EVIDENCE);
  ASSERT_EQ(net.GetNode(c)->Value()->SetEvidence(1), VYN_NO_ERROR);
  ASSERT_EQ(net.GetNode(c)->Value()->SetSoftEvidence({0.2, 0.8}), VYN_NO_ERROR);
  EXPECT_EQ(flags(c), VYN_VALUE_PROPAGATED_EVIDENCE | VYN_VALUE_SOFT_EVIDENCE);
  EXPECT_EQ(soft(c), (std::vector<double>{0.2, 0.8}));
  ASSERT_EQ(net.UpdateBeliefs(), VYN_NO_ERROR);
  EXPECT_EQ(CheckBeliefs(net), "");
}

// Evidence calls under a lasting shortage of memory, from each of their
// allocations on: -42 with a message, and the evidence, the beliefs and
// their validity as they were.
//
//   A (3) -> C,  B
TEST_F(ChangePathTest, EvidenceUnderALastingShortageIsNotEntered) {
  for (bool soft : {false, true}) {
    for (long from = 1;; ++from) {
      SCOPED_TRACE(std::string(soft ? "soft" : "hard") + " evidence, allocations refused from " + std::to_string(from));
      VYN_network net;
      vyntest::Builder b(net);
      const int a = b.Cpt("A", 3, {}, {0.2, 0.3, 0.5});
      const int c = b.Cpt("C", 2, {a}, {0.9, 0.1, 0.5, 0.5, 0.1, 0.9});
      const int bb = b.Cpt("B", 2, {}, {0.4, 0.6});
      ASSERT_EQ(net.UpdateBeliefs(), VYN_NO_ERROR);
      const std::map<int, NodeEvidence> before = EvidenceState(net);
      std::map<int, std::pair<bool, std::vector<double>>> beliefs;
      for (int h : {a, c, bb}) beliefs[h] = {net.GetNode(h)->Value()->IsValueValid(), ValueOf(net, h)};
      ErrorH.Flush();
      vyntest::RefusedRun run;
      const std::vector<double> weights = {0.2, 0.8};
      {
        vyntest::FailingAllocation refuse(from, true);
        try {
          run.status = soft ? net.GetNode(bb)->Value()->SetSoftEvidence(weights) : net.GetNode(c)->Value()->SetEvidence(1);
        } catch (...) {
          run.thrown = true;
        }
        run.reached = refuse.Failed();
      }
      ASSERT_FALSE(run.thrown);
      if (!run.reached) break;
      if (run.status == VYN_NO_ERROR) {
        ErrorH.Flush();
        continue;  // what could not be worked out invalidated every belief
      }
      EXPECT_EQ(run.status, VYN_OUT_OF_MEMORY);
      // The log keeps the message where it could have memory for it.
      if (ErrorH.GetLastError() == VYN_OUT_OF_MEMORY && std::string(ErrorH.GetLastErrorMessage()) != "OUT OF MEMORY") {
        EXPECT_NE(std::string(ErrorH.GetLastErrorMessage()).find("Not enough memory"), std::string::npos)
            << ErrorH.GetLastErrorMessage();
      }
      ErrorH.Flush();
      EXPECT_TRUE(EvidenceState(net) == before);
      for (int h : {a, c, bb}) {
        EXPECT_EQ(net.GetNode(h)->Value()->IsValueValid(), beliefs[h].first) << net.GetNode(h)->GetId();
        EXPECT_EQ(ValueOf(net, h), beliefs[h].second) << net.GetNode(h)->GetId();
      }
      EXPECT_EQ(CheckBeliefs(net), "");
    }
  }
}

// The forced outcomes are the same whatever the order of a node's
// parents: the network built with each order, the same tables and
// evidence. C's observation allows one outcome of B only once A's is known.
//
//   A (3) -> C <- B (3),   A copies Z
TEST_F(ChangePathTest, ForcedOutcomesDoNotHangOnTheOrderOfParents) {
  // C = c0 only under (A = a0, B = b2) and (A = a1, B = b0 or b1).
  const Table table = {0, 1, 0, 1, 1, 0, 1, 0, 1, 0, 0, 1, 0, 1, 0, 1, 0, 1};
  for (bool aFirst : {true, false}) {
    SCOPED_TRACE(aFirst ? "parents (A, B)" : "parents (B, A)");
    VYN_network net;
    vyntest::Builder b(net);
    const int z = b.Cpt("Z", 3, {}, {0.2, 0.3, 0.5});
    const int a = b.Cpt("A", 3, {z}, {1, 0, 0, 0, 1, 0, 0, 0, 1});
    const int bb = b.Cpt("B", 3, {}, {0.2, 0.3, 0.5});
    // The table of C over (first, second) parent, C's two outcomes last.
    Table t(18);
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) {
        const int ai = aFirst ? i : j;
        const int bj = aFirst ? j : i;
        for (int k = 0; k < 2; ++k) t[static_cast<std::size_t>((i * 3 + j) * 2 + k)] = table[static_cast<std::size_t>((ai * 3 + bj) * 2 + k)];
      }
    }
    const int c = aFirst ? b.Cpt("C", 2, {a, bb}, t) : b.Cpt("C", 2, {bb, a}, t);
    b.Evidence(c, 0);
    b.Evidence(z, 0);
    EXPECT_EQ(net.GetNode(bb)->Value()->GetValueFlags() & VYN_VALUE_PROPAGATED_EVIDENCE, VYN_VALUE_PROPAGATED_EVIDENCE);
    EXPECT_EQ(net.GetNode(bb)->Value()->GetEvidence(), 2);
    EXPECT_EQ(CheckForcedAsDerived(net), "");
  }
}

INSTANTIATE_TEST_SUITE_P(Setters, CanonicalSetterTest, ::testing::ValuesIn(kCanonicalSetters),
                         [](const ::testing::TestParamInfo<CanonicalSetter>& param) {
                           return std::string(param.param.name);
                         });

}  // namespace
}  // namespace changepath_test
