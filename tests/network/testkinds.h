// Test-only node kinds for the network tests, used until the real definition
// and value classes exist:
// - TestDefinition: a small discrete chance definition with outcome names and
//   a table shaped by its parents (one dimension per parent in parent-list
//   order, of that parent's outcome count, then the own outcomes last). It
//   reacts to the parent and outcome news of the network and writes every
//   reaction into `log` (for example "AddParent 3" or "DaddyGetsBigger 0 2").
// - TestValue: a belief vector over the node's outcomes with evidence.
// - BareDefinition / BareValue: kinds that implement nothing beyond their type,
//   so every other operation gives the base answers.
// RegisterTestKinds() plugs them into the node factories of the test program.
#ifndef VYN_TESTS_NETWORK_TESTKINDS_H
#define VYN_TESTS_NETWORK_TESTKINDS_H

#include "foundation/dmatrix.h"
#include "foundation/doublearray.h"
#include "foundation/errorstrings.h"
#include "foundation/idarray.h"
#include "foundation/intarray.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodedef.h"
#include "network/nodeval.h"

#include <new>
#include <string>
#include <vector>

namespace vyntest {

inline const char* TestKindName(int type) {
  switch (type) {
    case VYN_EQUATION: return "EQUATION";
    case VYN_TABLE: return "TABLE";
    case VYN_LIST: return "LIST";
    case VYN_CPT: return "CPT";
    case VYN_TRUTHTABLE: return "TRUTHTABLE";
    case VYN_CAST: return "CAST";
    case VYN_DEMORGAN: return "DEMORGAN";
    case VYN_NOISY_MAX: return "NOISY_MAX";
    case VYN_NOISY_ADDER: return "NOISY_ADDER";
    case VYN_MAU: return "MAU";
    case VYN_EQUATION_SCC: return "EQUATION_SCC";
    case VYN_DCHILDHPARENT: return "DCHILDHPARENT";
    case VYN_DISTRIBUTION: return "DISTRIBUTION";
    case VYN_HEQUATION: return "HEQUATION";
    default: return "TEST";
  }
}

// The outcome count of a node's definition, or -1 when it has none.
inline int OutcomeCountOf(VYN_network* net, int node) {
  if (net == nullptr) return -1;
  VYN_node* n = net->GetNode(node);
  if (n == nullptr || n->Definition() == nullptr) return -1;
  return n->Definition()->GetNumberOfOutcomes();
}

class TestDefinition : public VYN_nodeDefinition {
 public:
  using VYN_nodeDefinition::GetDefinition;
  using VYN_nodeDefinition::SetDefinition;
  using VYN_nodeDefinition::SetNumberOfOutcomes;

  // A new definition has the outcomes State0 and State1 and a uniform table
  // over its parents.
  TestDefinition(int nodeHandle, VYN_network* net, int typeId = VYN_CPT)
      : VYN_nodeDefinition(nodeHandle, net), type(typeId) {
    Rebuild();
    CheckReadiness(0);
  }
  // Copy factory form: the base binding, then Clone.
  explicit TestDefinition(VYN_nodeDefinition& source)
      : VYN_nodeDefinition(source), type(source.GetType()) {
    Clone(source);
  }
  TestDefinition& operator=(const TestDefinition&) = delete;

  int GetType() const override { return type; }
  const char* GetTypeName() const override { return TestKindName(type); }

  void CheckReadiness(int deep = 0) override {
    VYN_nodeDefinition::CheckReadiness(deep);
    if (!outcomes.IsReady()) ClearFlag(VYN_OBJECT_READY);
  }

  int AddParent(int parent) override {
    Note("AddParent", parent);
    if (veto != VYN_NO_ERROR) return veto;
    int pos = Position(parent);
    if (pos < 0) return VYN_OUT_OF_RANGE;
    int n = vyntest::OutcomeCountOf(network, parent);
    if (n < 1) return VYN_OUT_OF_RANGE;
    return table.InsertDimension(pos, n);
  }
  int RemoveParent(int parent) override {
    Note("RemoveParent", parent);
    int pos = Position(parent);
    if (pos < 0) return pos;
    return table.RemoveDimension(pos, 0);
  }
  int AbsorbEvidenceFromParent(int parent) override {
    Note("AbsorbEvidenceFromParent", parent);
    int pos = Position(parent);
    if (pos < 0) return pos;
    VYN_node* p = network->GetNode(parent);
    if (p == nullptr || p->Value() == nullptr) return VYN_OUT_OF_RANGE;
    int e = p->Value()->GetEvidence();
    if (e < 0) return VYN_OUT_OF_RANGE;
    return table.RemoveDimension(pos, e);
  }
  int MarginalizeParent(int parent) override {
    Note("MarginalizeParent", parent);
    int pos = Position(parent);
    if (pos < 0) return pos;
    int n = table.GetSizeOfDimension(pos);
    if (n < 1) return VYN_OUT_OF_RANGE;
    VYN_doubleArray weights;
    int res = weights.SetSize(n);
    if (res != VYN_NO_ERROR) return res;
    weights.FillWith(1.0 / n);
    return table.RemoveDimension(pos, weights);
  }
  int DaddyGetsBigger(int parent, int outcome) override {
    Note("DaddyGetsBigger", parent, outcome);
    if (daddyVeto != VYN_NO_ERROR) return daddyVeto;
    int pos = Position(parent);
    int res = table.IncreaseDimensionSize(pos);
    if (res != VYN_NO_ERROR) return res;
    res = table.ShiftDataUpwards(pos, outcome, 0.0);
    if (res != VYN_NO_ERROR) return res;
    table.Normalize();  // the new columns become uniform
    return VYN_NO_ERROR;
  }
  int DaddyGetsSmaller(int parent, int outcome) override {
    Note("DaddyGetsSmaller", parent, outcome);
    if (daddyVeto != VYN_NO_ERROR) return daddyVeto;
    int pos = Position(parent);
    int res = table.ShiftDataDownwards(pos, outcome);
    if (res != VYN_NO_ERROR) return res;
    return table.DecreaseDimensionSize(pos);
  }
  int DaddyChangedOrderOfOutcomes(int parent, const VYN_intArray& order) override {
    Note("DaddyChangedOrderOfOutcomes", parent);
    if (daddyVeto != VYN_NO_ERROR) return daddyVeto;
    return table.ChangeOrderWithinDimension(Position(parent), order);
  }
  int OrderOfParentsGetsChanged(const VYN_intArray& order) override {
    log.push_back("OrderOfParentsGetsChanged");
    VYN_intArray perm;
    for (int i = 0; i < order.NumItems(); ++i) perm.Add(order[i]);
    perm.Add(order.NumItems());  // the own dimension stays last
    return table.ChangeOrderOfDimensions(perm);
  }
  void ParentIdChanged(int parent, const char* oldId, const char* newId) override {
    log.push_back("ParentIdChanged " + std::to_string(parent) + " " + oldId + " " + newId);
  }

  int GetSize() const override { return table.GetSize(); }
  int operator=(VYN_nodeDefinition& source) override { return Clone(source); }
  int ReCreateFromNetworkStructure() override { return Rebuild(); }

  // Takes over the binding, the outcome names of a source with outcomes and,
  // when the rebuilt table has the same size, the source's table.
  int Clone(VYN_nodeDefinition& source) override {
    int res = VYN_nodeDefinition::Clone(source);
    if (res != VYN_NO_ERROR || &source == this) return res;
    VYN_idArray* names = source.GetOutcomesNames();
    if (names != nullptr) outcomes = *names;
    res = Rebuild();
    VYN_Dmatrix* other = nullptr;
    if (res == VYN_NO_ERROR && source.GetDefinition(&other) == VYN_NO_ERROR &&
        other != nullptr && other->GetSize() == table.GetSize()) {
      table = *other;
    }
    CheckReadiness(0);
    return res;
  }
  // Drops the arcs from parents without outcomes.
  int CheckParentsStructure() override {
    VYN_intArray drop;
    const VYN_intArray& parents = network->GetParents(handle, VYN_ARC_NORMAL);
    for (int i = 0; i < parents.NumItems(); ++i) {
      if (vyntest::OutcomeCountOf(network, parents[i]) < 1) drop.Add(parents[i]);
    }
    for (int i = 0; i < drop.NumItems(); ++i) network->RemoveArc(drop[i], handle, VYN_ARC_NORMAL);
    return VYN_NO_ERROR;
  }

  int AddOutcome(const char* id) override { return InsertOutcome(outcomes.NumItems(), id); }
  // An identifier that is invalid or taken is replaced by a free "State<n>".
  int InsertOutcome(int position, const char* id) override {
    if (position < 0 || position > outcomes.NumItems()) return VYN_OUT_OF_RANGE;
    std::string name = id == nullptr ? "" : id;
    for (int k = outcomes.NumItems(); !outcomes.ValidId(name.c_str()); ++k) {
      name = "State" + std::to_string(k);
    }
    int own = OwnDimension();
    int res = table.IncreaseDimensionSize(own);
    if (res != VYN_NO_ERROR) return res;
    res = table.ShiftDataUpwards(own, position, 0.0);
    if (res != VYN_NO_ERROR) return res;
    res = outcomes.Insert(position, name.c_str());
    if (res != VYN_NO_ERROR) return res;
    return CommonInsertOutcome(position);
  }
  // A test definition keeps at least two outcomes.
  int RemoveOutcome(int position) override {
    if (outcomes.NumItems() < 3) return VYN_OUT_OF_RANGE;
    if (position < 0 || position >= outcomes.NumItems()) return VYN_OUT_OF_RANGE;
    int own = OwnDimension();
    int res = table.ShiftDataDownwards(own, position);
    if (res != VYN_NO_ERROR) return res;
    res = table.DecreaseDimensionSize(own);
    if (res != VYN_NO_ERROR) return res;
    return CommonRemoveOutcome(position, outcomes);
  }
  int GetNumberOfOutcomes() const override { return outcomes.NumItems(); }
  int RenameOutcome(int position, const char* id) override {
    if (position < 0 || position >= outcomes.NumItems()) return VYN_OUT_OF_RANGE;
    return outcomes.SetString(position, id);
  }
  // The first GetNumberOfOutcomes() names of ids; all or nothing.
  int RenameOutcomes(const VYN_stringArray& ids) override {
    int n = outcomes.NumItems();
    if (ids.NumItems() < n) return VYN_OUT_OF_RANGE;
    VYN_idArray fresh;
    for (int i = 0; i < n; ++i) {
      int res = fresh.Add(ids.Subscript(i));
      if (res != VYN_NO_ERROR) return res;
    }
    return outcomes = fresh;
  }
  VYN_idArray* GetOutcomesNames() override { return &outcomes; }
  // "State0" ... for n outcomes (at least two); refused while the node has
  // children.
  int SetNumberOfOutcomes(int n) override {
    if (network->GetChildren(handle, VYN_ARC_NORMAL).NumItems() > 0) {
      return VYN_NODE_HAS_CHILDREN;
    }
    if (n < 1) return VYN_OUT_OF_RANGE;
    outcomes.Flush();
    for (int i = 0; i < n; ++i) outcomes.Add(("State" + std::to_string(i)).c_str());
    return Rebuild();
  }
  int ChangeOrderOfOutcomes(const VYN_intArray& order) override {
    int res = table.ChangeOrderWithinDimension(OwnDimension(), order);
    if (res != VYN_NO_ERROR) return res;
    res = outcomes.ChangeOrder(order);
    if (res != VYN_NO_ERROR) return res;
    return CommonChangeOrderOfOutcomes(order);
  }

  int GetDefinition(VYN_Dmatrix** out) override {
    *out = &table;
    return VYN_NO_ERROR;
  }
  int GetDefinition(VYN_doubleArray** out) override {
    *out = &table.GetItems();
    return VYN_NO_ERROR;
  }
  // Copies the first min(given length, table size) numbers.
  int SetDefinition(const VYN_doubleArray& numbers) override {
    VYN_doubleArray& data = table.GetItems();
    int n = numbers.GetSize() < data.GetSize() ? numbers.GetSize() : data.GetSize();
    for (int i = 0; i < n; ++i) data[i] = numbers[i];
    return VYN_NO_ERROR;
  }
  int SetDefinition(const VYN_Dmatrix& newTable) override { return table = newTable; }
  int DoCopyParameters(VYN_nodeDefinition& target) const override {
    TestDefinition* t = dynamic_cast<TestDefinition*>(&target);
    return t != nullptr ? (t->table = table) : VYN_NO_ERROR;
  }

  const VYN_Dmatrix& Table() const { return table; }

  // A non-zero veto makes AddParent refuse every parent with that code;
  // daddyVeto does the same for the news of a parent's outcome edits.
  int veto = VYN_NO_ERROR;
  int daddyVeto = VYN_NO_ERROR;
  std::vector<std::string> log;

 private:
  int Position(int parent) const {
    if (network == nullptr) return VYN_OUT_OF_RANGE;
    return network->GetParents(handle, VYN_ARC_NORMAL).FindPosition(parent);
  }
  int OwnDimension() const { return table.GetNumberOfDimensions() - 1; }
  void Note(const char* what, int parent) {
    log.push_back(std::string(what) + " " + std::to_string(parent));
  }
  void Note(const char* what, int parent, int outcome) {
    log.push_back(std::string(what) + " " + std::to_string(parent) + " " +
                  std::to_string(outcome));
  }

  // At least two outcomes; a uniform table over the own outcomes and then one
  // dimension per parent in parent-list order. The first refused parent's
  // code is returned after all parents were tried.
  int Rebuild() {
    while (outcomes.NumItems() < 2) {
      int res = outcomes.Add(("State" + std::to_string(outcomes.NumItems())).c_str());
      if (res != VYN_NO_ERROR) return res;
    }
    int n = outcomes.NumItems();
    int res = table.Setup(&n, 1);
    if (res != VYN_NO_ERROR) return res;
    table.FillWith(1.0 / n);
    if (network == nullptr || network->GetNode(handle) == nullptr) return VYN_NO_ERROR;
    const VYN_intArray parents = network->GetParents(handle, VYN_ARC_NORMAL);
    int first = VYN_NO_ERROR;
    for (int i = 0; i < parents.NumItems(); ++i) {
      res = AddParent(parents[i]);
      if (res != VYN_NO_ERROR && first == VYN_NO_ERROR) first = res;
    }
    return first;
  }

  int type;
  VYN_idArray outcomes;
  VYN_Dmatrix table;
};

class TestValue : public VYN_nodeValue {
 public:
  using VYN_nodeValue::GetEvidence;
  using VYN_nodeValue::SetEvidence;
  using VYN_nodeValue::SetPropagatedEvidence;

  TestValue(int nodeHandle, VYN_network* net) : VYN_nodeValue(nodeHandle, net) { Rebuild(); }
  explicit TestValue(VYN_nodeValue& source) : VYN_nodeValue(source) { CopyOwn(source); }
  TestValue& operator=(const TestValue&) = delete;

  int GetType() const override { return VYN_BELIEFVECTOR; }
  int operator=(VYN_nodeValue& source) override { return Clone(source); }
  int Clone(VYN_nodeValue& source) override {
    int res = VYN_nodeValue::Clone(source);
    if (res != VYN_NO_ERROR || &source == this) return res;
    CopyOwn(source);
    return VYN_NO_ERROR;
  }
  int ReCreateFromNetworkStructure() override { return Rebuild(); }

  int GetEvidence() const override {
    if (!IsObserved()) return VYN_OUT_OF_RANGE;
    return evidence;
  }
  int SetEvidence(int outcome) override {
    if (outcome < 0 || outcome >= OutcomeCount()) return VYN_OUT_OF_RANGE;
    evidence = outcome;
    ClearValueFlag(VYN_VALUE_PROPAGATED_EVIDENCE);
    SetValueFlag(VYN_VALUE_EVIDENCE);
    return VYN_NO_ERROR;
  }
  int ClearEvidence() override {
    ClearValueFlag(VYN_VALUE_EVIDENCE | VYN_VALUE_PROPAGATED_EVIDENCE);
    return VYN_NO_ERROR;
  }
  int SetPropagatedEvidence(int outcome) override {
    if (outcome < 0 || outcome >= OutcomeCount()) return VYN_OUT_OF_RANGE;
    evidence = outcome;
    SetValueFlag(VYN_VALUE_PROPAGATED_EVIDENCE);
    return VYN_NO_ERROR;
  }
  int ClearPropagatedEvidence() override {
    ClearValueFlag(VYN_VALUE_PROPAGATED_EVIDENCE);
    return VYN_NO_ERROR;
  }
  int GetValue(VYN_Dmatrix** out) override {
    *out = &beliefs;
    return VYN_NO_ERROR;
  }
  int SetValue(const VYN_Dmatrix& matrix) override { return beliefs = matrix; }

 private:
  int OutcomeCount() const {
    int n = vyntest::OutcomeCountOf(network, handle);
    return n < 1 ? 2 : n;
  }
  // One uniform dimension over the node's outcomes (two when it has none yet).
  int Rebuild() {
    int n = OutcomeCount();
    int res = beliefs.Setup(&n, 1);
    if (res != VYN_NO_ERROR) return res;
    beliefs.FillWith(1.0 / n);
    return VYN_NO_ERROR;
  }
  void CopyOwn(VYN_nodeValue& source) {
    TestValue* t = dynamic_cast<TestValue*>(&source);
    if (t == nullptr) {
      Rebuild();
      return;
    }
    beliefs = t->beliefs;
    evidence = t->evidence;
  }

  int evidence = -1;
  VYN_Dmatrix beliefs;
};

// A kind that implements nothing but its type.
class BareDefinition : public VYN_nodeDefinition {
 public:
  BareDefinition(int nodeHandle, VYN_network* net, int typeId)
      : VYN_nodeDefinition(nodeHandle, net), type(typeId) {}
  explicit BareDefinition(VYN_nodeDefinition& source)
      : VYN_nodeDefinition(source), type(source.GetType()) {}
  using VYN_nodeDefinition::operator=;
  int GetType() const override { return type; }
  const char* GetTypeName() const override { return TestKindName(type); }

 private:
  int type;
};

class BareValue : public VYN_nodeValue {
 public:
  BareValue(int nodeHandle, VYN_network* net, int typeId)
      : VYN_nodeValue(nodeHandle, net), type(typeId) {}
  explicit BareValue(VYN_nodeValue& source) : VYN_nodeValue(source), type(source.GetType()) {}
  using VYN_nodeValue::operator=;
  int GetType() const override { return type; }

 private:
  int type;
};

template <int Type>
VYN_nodeDefinition* NewTestDefinition(int nodeHandle, VYN_network* net) {
  return new (std::nothrow) TestDefinition(nodeHandle, net, Type);
}
inline VYN_nodeDefinition* CopyTestDefinition(VYN_nodeDefinition& source) {
  return new (std::nothrow) TestDefinition(source);
}
inline VYN_nodeValue* NewTestValue(int nodeHandle, VYN_network* net) {
  return new (std::nothrow) TestValue(nodeHandle, net);
}
inline VYN_nodeValue* CopyTestValue(VYN_nodeValue& source) {
  return new (std::nothrow) TestValue(source);
}
template <int Type>
VYN_nodeDefinition* NewBareDefinition(int nodeHandle, VYN_network* net) {
  return new (std::nothrow) BareDefinition(nodeHandle, net, Type);
}
inline VYN_nodeDefinition* CopyBareDefinition(VYN_nodeDefinition& source) {
  return new (std::nothrow) BareDefinition(source);
}
template <int ValueType>
VYN_nodeValue* NewBareValue(int nodeHandle, VYN_network* net) {
  return new (std::nothrow) BareValue(nodeHandle, net, ValueType);
}
inline VYN_nodeValue* CopyBareValue(VYN_nodeValue& source) {
  return new (std::nothrow) BareValue(source);
}

// Registers the test kinds with the node factories: VYN_CPT and
// VYN_TRUTHTABLE make a TestDefinition with a TestValue, VYN_EQUATION a
// BareDefinition without outcomes with a BareValue of type
// VYN_VALEQEVALUATION. Every other id stays refused. Safe to call again.
inline int RegisterTestKinds() {
  const VYN_nodeKind kinds[] = {
      {VYN_CPT, VYN_BELIEFVECTOR, &NewTestDefinition<VYN_CPT>, &NewTestValue,
       &CopyTestDefinition, &CopyTestValue},
      {VYN_TRUTHTABLE, VYN_BELIEFVECTOR, &NewTestDefinition<VYN_TRUTHTABLE>, &NewTestValue,
       &CopyTestDefinition, &CopyTestValue},
      {VYN_EQUATION, VYN_VALEQEVALUATION, &NewBareDefinition<VYN_EQUATION>,
       &NewBareValue<VYN_VALEQEVALUATION>, &CopyBareDefinition, &CopyBareValue},
  };
  for (const VYN_nodeKind& kind : kinds) {
    int res = VYN_node::RegisterKind(kind);
    if (res != VYN_NO_ERROR) return res;
  }
  return VYN_NO_ERROR;
}

}  // namespace vyntest

#endif
