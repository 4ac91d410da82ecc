#ifndef VYN_DEFINITIONS_DEFNOISYADDER_H
#define VYN_DEFINITIONS_DEFNOISYADDER_H

#include "definitions/cidefinition.h"
#include "foundation/doublearray.h"
#include "foundation/intarray.h"

#include <vector>

class VYN_Dmatrix;
class VYN_network;
class VYN_stringArray;

// The noisy-adder: a canonical discrete chance node whose CPT combines, per
// parent configuration, the leak distribution with the distributions of the
// parents that are away from their distinguished (normal) outcome, by a
// weighted average or by the single-fault rule. The node and every parent
// have an explicitly chosen distinguished outcome; every parent and the leak
// have a positive weight.
//
// ciWeights rows follow the parents' own outcome order: the block of parent p
// starts at row s(p) = sum of the outcome counts of the parents before p, and
// row s(p) + o is the node's distribution when p is in outcome o. The row of
// each parent's distinguished outcome is fixed to 1 in the column of the
// node's distinguished outcome and 0 elsewhere. The last row is the leak.
// parentDistinguishedStates has one entry per parent (parent order);
// parentWeights one weight per parent, then the leak weight last.
class VYN_noisyAdder : public VYN_ciDefinition {
 public:
  using VYN_ciDefinition::GetDefinition;
  using VYN_ciDefinition::SetDefinition;
  using VYN_ciDefinition::operator=;

  enum Function : int { VYN_NOISY_ADDER_AVERAGE = 0, VYN_NOISY_ADDER_SINGLEFAULT = 1 };

  // Rebuilt from the network: three outcomes for a node without any.
  VYN_noisyAdder(int handle, VYN_network* network);
  // A ready noisy-adder is copied quietly (nothing rebuilt, nobody told), so
  // that copying a network leaves the original alone; any other source goes
  // through Clone.
  explicit VYN_noisyAdder(VYN_nodeDefinition& source);
  VYN_noisyAdder(const VYN_noisyAdder&) = delete;
  ~VYN_noisyAdder() override;

  // With deep set also empties the per-parent arrays.
  void CleanUp(int deep = 0) override;

  int GetType() const override;
  const char* GetTypeName() const override;

  // Parent reactions; all answer -567 when not ready. AddParent: -2 for a
  // handle without a node, a parent outside the parent kinds or a parent
  // without outcomes (the arc is then undone by the network). The new
  // parent's last outcome is distinguished, its weight is 1.0 and its other
  // rows are uniform. A TABLE parent gives -2 in the other reactions; other
  // kinds outside the parent kinds change nothing.
  int AddParent(int parent) override;
  int RemoveParent(int parent) override;
  // Drops, in one pass over the weights, what RemoveParent of each listed
  // parent from the first would.
  int RemoveAllParents() override;
  // A new parent outcome starts without influence (its row is the fixed row).
  int DaddyGetsBigger(int parent, int outcome) override;
  // Removing the parent's distinguished outcome makes its outcome 0
  // distinguished.
  int DaddyGetsSmaller(int parent, int outcome) override;
  // -2 unless order is a permutation of the parent's outcomes.
  int DaddyChangedOrderOfOutcomes(int parent, const VYN_intArray& order) override;
  // -2 unless order is a permutation of the parents. The derived CPT is
  // marked out of date, since its dimensions follow the parent order.
  int OrderOfParentsGetsChanged(const VYN_intArray& order) override;

  // The same as Clone.
  int operator=(VYN_nodeDefinition& source) override;
  int SwapContents(VYN_nodeDefinition& other) override;
  // Average function, at least two outcomes (three for a node without any),
  // distinguished outcome 1, leak weight 1.0 and a leak that is certain of
  // the distinguished outcome, then AddParent for every parent. A refused
  // parent loses its arc (RemoveRefusedParent), so the weights keep one
  // block per parent. Answers CiToCpt() when kept
  // synchronized, else 0.
  int ReCreateFromNetworkStructure() override;
  // Conversion on a type change: -567 for a source that is not ready; takes
  // the outcomes of a decision (removing the arcs from its parents), a CPT, a
  // truth table or a noisy-MAX, all parameters of a noisy-adder of the same
  // shape; -2 for other kinds (left without outcomes). Tells the network
  // VYN_CHANGE_DEFINITION on success.
  int Clone(VYN_nodeDefinition& source) override;

  // Outcome operations of the base; the distinguished outcome follows.
  // Removing the distinguished outcome makes outcome 0 distinguished.
  int AddOutcome(const char* id) override;
  int InsertOutcome(int position, const char* id) override;
  int RemoveOutcome(int position) override;
  // After the rebuild the last outcome is distinguished, in the leak row and
  // in every parent's fixed row.
  int SetNumberOfOutcomes(int n) override;
  int SetNumberOfOutcomes(const VYN_stringArray& ids) override;
  // -2 unless order is a permutation of the outcomes (nothing changed).
  int ChangeOrderOfOutcomes(const VYN_intArray& order) override;

  // Replace the weights: -2 unless the length (item count, or size for an
  // array without items) equals the weights' entry count, or the matrix has
  // the weights' shape. The numbers are not tested (CheckConsistency does).
  int SetDefinition(const VYN_doubleArray& numbers) override;
  int SetDefinition(const VYN_Dmatrix& weights) override;
  // The base copy plus function, distinguished outcomes and parent weights,
  // into a noisy-adder target.
  int DoCopyParameters(VYN_nodeDefinition& target) const override;

  // derivedCpt from ciWeights; VYN_CI_CPT_CURRENT on success.
  int CiToCpt() override;
  // Always -2: the noisy-adder cannot be fitted to a CPT.
  int CptToCi() override;
  VYN_Dmatrix* GetCpt() override;

  // cpt becomes the CPT of weights (shaped like ciWeights) under the current
  // function, parent weights and distinguished outcomes. -2 for an unknown
  // function, weights or per-parent data that do not fit the parents, or a
  // weight that is not positive; cpt is unchanged then.
  int CiToCpt(const VYN_Dmatrix& weights, VYN_Dmatrix& cpt) const;
  // Per outcome j: (wL * leak[j] + sum over parents p away from their
  // distinguished outcome of w_p * row(p, x_p)[j]) / (wL + sum of those w_p).
  int CiToCptAverage(const VYN_Dmatrix& weights, VYN_Dmatrix& cpt) const;
  // The row of the one parent away from its distinguished outcome; the leak
  // when none or several are.
  int CiToCptSingleFault(const VYN_Dmatrix& weights, VYN_Dmatrix& cpt) const;

  Function GetFunction() const { return function; }
  // -2 for a value other than average and single fault.
  int SetFunction(Function f);
  int GetDistinguishedState() const { return distinguishedState; }
  // -2 outside the outcomes. Moves the 1 of every parent's fixed row to the
  // new column; the leak row is not touched. -42 (logged) with the
  // definition as it was when memory runs out.
  int SetDistinguishedState(int outcome);
  // position: the parent's place in the parent list. -2 for a bad position
  // or outcome. The new distinguished row becomes the fixed row; the former
  // one keeps its numbers.
  int SetParentDistinguishedState(int position, int outcome);
  const VYN_intArray& GetParentDistinguishedStates() const { return parentDistinguishedStates; }
  // index 0 to P-1 for a parent, P for the leak. -2 for a bad index or a
  // weight that is not a positive finite number.
  int SetParentWeight(int index, double weight);
  // Replaces all weights at once (parents in order, then the leak): -2 unless
  // there are exactly P + 1 positive finite weights (nothing changed).
  int SetParentWeights(const VYN_doubleArray& weights);
  const VYN_doubleArray& GetParentWeights() const { return parentWeights; }

  // The first row of the parent's block, or -2 for a position outside the
  // parents.
  int GetParentStartingPosition(int position) const;
  // Sets the parent's distinguished row to the fixed row and tells the
  // network VYN_CHANGE_PARAMETERS; -2 for a bad position.
  int SetInitialParameters(int position);
  // Whether the flat index of a weights-shaped matrix lies in some parent's
  // distinguished row (only the index is used).
  bool CiIndexConstrained(const VYN_Dmatrix& m, int index) const;

  // The node's definitions per temporal order (dynamic networks). All
  // answer -51 unless the node is a plate node and -2 when the order has no
  // definition.
  // The per-order definition (null on failure).
  int TemporalHelper(int order, VYN_noisyAdder*& out) const;
  // SetFunction on that definition (its failure answered), then this
  // definition's CPT protocol (result not looked at).
  int SetTemporalFunction(int order, Function f);
  int GetTemporalFunction(int order, Function& f) const;
  // SetDistinguishedState on that definition, then as above.
  int SetTemporalDistinguishedState(int order, int outcome);
  // That definition's distinguished outcome; -1 in both failure cases.
  int GetTemporalDistinguishedState(int order) const;
  // Replaces that definition's parent weights (P + 1 positive finite ones,
  // the leak last) and parents' distinguished outcomes (one per parent,
  // within its outcomes); -2 otherwise, nothing changed. The rows of the new
  // distinguished outcomes become fixed rows, as SetParentDistinguishedState
  // makes them.
  int SetTemporalParentInfo(int order, const VYN_doubleArray& weights, const VYN_intArray& states);
  int GetTemporalParentInfo(int order, VYN_doubleArray& weights, VYN_intArray& states) const;

 protected:
  void FixedRows(int rows, int columns, std::vector<int>& fixed) const override;
  int DerivedCptSizes(std::vector<int>& sizes) const override;
  int ParentBlockStart(ParentBlock& block) const override;

 private:
  // SetDistinguishedState changed in place.
  int TakeDistinguishedState(int outcome);
  // Logged refusals: a function id, a weight.
  int RefuseFunction(int f) const;
  int RefuseWeight(int index, double weight) const;
  // A distinguished outcome that the parent at position (of count
  // outcomes) does not have.
  int RefuseParentOutcome(int position, int outcome, int count) const;
  // Whether the per-parent data count as many parents as the network lists
  // (constant time; the outcome counts may still differ).
  bool ParentsInStep() const;
  // The outcome counts of the parents in parent order; -2 when a parent has
  // no definition with outcomes.
  int ParentOutcomeCounts(std::vector<int>& counts) const;
  // Whether weights (rows by n) and the per-parent data fit parents of these
  // outcome counts.
  bool ShapeFits(const VYN_Dmatrix& weights, const std::vector<int>& counts) const;
  // The first row of the parent at position (sum of the outcome counts of the
  // parents before it); -2 when one of them has no outcomes.
  int StartOf(int position, int& start) const;
  // blockStarts worked out from the outcome counts of the parents that have
  // a block, when it is not known; false when one of them has no outcomes.
  bool KnowBlockStarts() const;
  // The first row and the outcome count of the block of the parent at
  // position, from blockStarts: true only while the weights, the per-parent
  // data and that parent's outcome count agree with it.
  bool KnownBlock(int position, int& start, int& count) const;
  // To be called on every change of the parents or their outcome counts
  // (but an appended parent): blockStarts is worked out again when needed.
  void ParentsChanged() { blockStarts.clear(); }
  // The weights' row and column counts (0 when the weights are empty).
  int Rows() const;
  int Columns() const;
  // Sets the row of m to 1 in column and 0 elsewhere.
  static void SetFixedRow(VYN_Dmatrix& m, int row, int column);
  // Every parent's distinguished row becomes the fixed row.
  void FixParentRows();
  // out becomes a matrix whose row i is row source[i] of ciWeights, or zeros
  // for source[i] == -1.
  int BuildRows(const std::vector<int>& source, VYN_Dmatrix& out) const;
  int Derive(const VYN_Dmatrix& weights, VYN_Dmatrix& cpt, bool average) const;
  // After the base's outcome rebuild: the last outcome becomes distinguished.
  int DistinguishLastOutcome();
  // Everything of a ready noisy-adder (the quiet copy).
  int TakeAll(const VYN_noisyAdder& source);

  int distinguishedState;
  VYN_intArray parentDistinguishedStates;
  VYN_doubleArray parentWeights;
  Function function;
  // The first row of every parent block, s(p), then the sum of the outcome
  // counts, as the parents stood at their last change; empty when unknown.
  // Lets a parent be added, and its distinguished outcome be set, without
  // walking the parents before it.
  mutable std::vector<int> blockStarts;
 protected:
  // Clone's taking over of source, which Clone runs under the memory guard.
  int TakeOver(VYN_nodeDefinition& source);
  // ReCreateFromNetworkStructure's rebuilding, which it runs under the
  // memory guard.
  int TakeStructure();
};

#endif
