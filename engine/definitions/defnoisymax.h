#ifndef VYN_DEFINITIONS_DEFNOISYMAX_H
#define VYN_DEFINITIONS_DEFNOISYMAX_H

#include "definitions/cidefinition.h"
#include "foundation/intarray.h"

#include <vector>

class VYN_doubleArray;
class VYN_network;

// The noisy-MAX definition: a discrete chance node whose CPT follows from one
// distribution per parent outcome plus a leak under the noisy-MAX rule. A
// smaller outcome index dominates a larger one; the last outcome (n-1) is the
// node's distinguished (absent) outcome.
//
// Per parent it keeps an order of that parent's outcomes by strength
// (strengthOrders[p], a permutation of the parent's outcomes): row s(p) + k of
// ciWeights holds the parameters of parent outcome strengthOrders[p][k], where
// s(p) is the sum of the order lengths of the parents before p. The last
// element is the parent's distinguished outcome, whose row is fixed at
// 0 ... 0, 1 (the constrained entries). The last row of ciWeights is the leak.
// ciWeights always has 1 + (sum of the order lengths) rows and n columns.
class VYN_noisyMAX : public VYN_ciDefinition {
 public:
  using VYN_ciDefinition::GetDefinition;
  using VYN_ciDefinition::SetDefinition;

  // The base, then ReCreateFromNetworkStructure().
  VYN_noisyMAX(int handle, VYN_network* network);
  // The base binding, then Clone(source).
  explicit VYN_noisyMAX(VYN_nodeDefinition& source);
  VYN_noisyMAX(const VYN_noisyMAX&) = delete;
  ~VYN_noisyMAX() override;

  // Deep: also drops the strength orders.
  void CleanUp(int deep = 0) override;

  int GetType() const override;
  const char* GetTypeName() const override;

  // Parent reactions; -567 when not ready. AddParent: -2 for a handle without
  // a node, a parent of another kind than LIST, CPT, TRUTHTABLE, NOISY_MAX or
  // NOISY_ADDER, or one without outcomes (the network then undoes the arc);
  // the parent's rows start uniform with its last outcome distinguished.
  // RemoveParent drops the parent's rows and strength order.
  int AddParent(int parent) override;
  int RemoveParent(int parent) override;
  // Drops the blocks and strength orders of the first parents, one per
  // listed parent, in one pass over the weights.
  int RemoveAllParents() override;
  // The observed parent's row folds into the leak (-2 unless the parent holds
  // evidence); MarginalizeParent sums an unobserved parent into the leak with
  // the distribution of its definition (its prior when it is a root).
  int AbsorbEvidenceFromParent(int parent) override;
  int MarginalizeParent(int parent) override;
  // A parent's new outcome gets the row 0 ... 0, 1 and the strength just
  // above the distinguished outcome; a removed outcome takes its row along.
  int DaddyGetsBigger(int parent, int outcome) override;
  int DaddyGetsSmaller(int parent, int outcome) override;
  // The rows stay with the parent outcomes they belong to.
  int DaddyChangedOrderOfOutcomes(int parent, const VYN_intArray& order) override;
  // order: new parent i is old parent order[i]; -2 unless a permutation.
  int OrderOfParentsGetsChanged(const VYN_intArray& order) override;

  // The same as Clone.
  int operator=(VYN_nodeDefinition& source) override;
  int SwapContents(VYN_nodeDefinition& other) override;
  // At least two outcomes, the uniform leak, then AddParent for every parent.
  // A refused parent loses its arc (RemoveRefusedParent), so the weights
  // keep one block per listed parent.
  int ReCreateFromNetworkStructure() override;
  // Conversion (type change). -567 for a source that is not ready. Accepts no
  // definition, EQUATION, EQUATION_SCC (no outcomes), TABLE, LIST, CPT,
  // TRUTHTABLE, NOISY_ADDER (weights fitted to the source's table) and
  // NOISY_MAX; -2 for any other kind (this definition is then empty).
  int Clone(VYN_nodeDefinition& source) override;
  // -2 unless order is a permutation of the outcomes. The fixed rows stay
  // 0 ... 0, 1 afterwards.
  int ChangeOrderOfOutcomes(const VYN_intArray& order) override;
  // Replace the weights: the numbers row by row (parent blocks in strength
  // order, then the leak), or a whole matrix. -2 unless the length (items, or
  // the size when there are none) or the shape equals the weights'.
  int SetDefinition(const VYN_doubleArray& numbers) override;
  int SetDefinition(const VYN_Dmatrix& weights) override;
  // The base copy plus the strength orders.
  int DoCopyParameters(VYN_nodeDefinition& target) const override;

  int CiToCpt() override;
  // Fits the weights to the CPT held in derivedCpt (SquareCptToCi with step
  // 1/n and threshold 0.0001); the CPT is out of date afterwards. A column
  // of that table that is not a distribution is fitted as the distribution
  // it stands for (a column without positive weight as the uniform one), so
  // that every fitted row is a distribution. -42 (logged) with the
  // definition as it was when memory runs out.
  int CptToCi() override;
  VYN_Dmatrix* GetCpt() override;

  // The noisy-MAX rule: cpt becomes the CPT of weights under the current
  // strength orders (one dimension per parent, then the weights' columns).
  // -2 when weights has not 1 + (sum of the order lengths) rows.
  int CiToCpt(const VYN_Dmatrix& weights, VYN_Dmatrix& cpt) const;
  // One column of the CPT: outcomes holds one outcome index per parent (its
  // items, or its size when it has none); column gets n values (vector view).
  // -2 for a wrong count or an outcome outside its parent's.
  int CalculateCptColumn(const VYN_intArray& outcomes, VYN_doubleArray& column) const;

  // The strength orders, one per parent in parent order.
  const std::vector<VYN_intArray>& GetStrengthOrders() const { return strengthOrders; }
  // The strength order of the parent at a position, or null.
  const VYN_intArray* GetParentOutcomeStrengths(int position) const;
  // The first weight row of the parent at a position; -2 outside the parents.
  int GetParentStartingPosition(int position) const;
  // Replaces the strength order of the parent at a position (the rows stay
  // where they are). -2 for a bad position or an order that is not a
  // permutation of that parent's outcomes. -42 (logged) with the definition
  // as it was when memory runs out; so for ChangeOrderOfStrengths.
  int SetParentOutcomeStrengths(int position, const VYN_intArray& order);
  // Row k of the parent's block and element k of its order take the old row
  // and element perm[k]; the block's last row becomes 0 ... 0, 1. -2 for a bad
  // position or a perm that is not a permutation of the block.
  int ChangeOrderOfStrengths(int position, const VYN_intArray& perm);
  // Sets the last row of the parent's block to 0 ... 0, 1 and tells the
  // network VYN_CHANGE_PARAMETERS; -2 for a bad position.
  int SetInitialParameters(int position);
  // Whether the flat index lies in the last row of some parent block of a
  // weights-shaped matrix (the leak row never does).
  bool CiIndexConstrained(const VYN_Dmatrix& m, int index) const;

  // Henrion's parameters include the leak: cumulatively, each unconstrained
  // parent entry times the leak's. Set: -2 unless m is shaped like the
  // weights and every fixed row of m is 0 ... 0, 1. Where the leak's
  // cumulative value is 0 the stored entry becomes 0.
  int GetHenrionProbabilities(VYN_Dmatrix& m) const;
  int SetHenrionProbabilities(const VYN_Dmatrix& m);
  // The unconstrained entries of the Henrion matrix in flat order (rows of the
  // non-distinguished parent outcomes, then the leak). Get empties a and
  // appends them as items. Set: -2 unless a holds n * (rows - parents)
  // numbers (items, or the size when there are none).
  int GetLegacyNoisyOrProbabilities(VYN_doubleArray& a) const;
  int SetLegacyNoisyOrProbabilities(const VYN_doubleArray& a);

  // CheckCiWeightsConsistency, then on the cumulative form every
  // unconstrained entry may exceed the leak's entry of its column by at most
  // 5e-6; else "Leak inconsistent", column and row of the first offender,
  // flag set, -4. flag starts false. m is not changed.
  int CheckHenrionConsistency(const VYN_Dmatrix& m, char* buffer, int length, int& column,
                              int& row, bool& flag) const;

  // Strength orders of the definitions that the temporal extension keeps per
  // order: -51 unless the node is a plate node, -2 without a definition for
  // the order; Set: -4 when the count of orders differs from that
  // definition's, -2 unless each is a permutation of its parent's outcomes.
  int SetTemporalParentOutcomeStrengths(int order, const std::vector<VYN_intArray>& orders);
  int GetTemporalParentOutcomeStrengths(int order, std::vector<VYN_intArray>& orders) const;

  // Fitting weights to a CPT (target t: one dimension per parent, the
  // node's outcomes last), by a coordinate search that moves one weight at a
  // time by a step that halves when no move helps. The fitted weights (w)
  // have the row count of the current strength orders and fixed rows
  // 0 ... 0, 1. Both clear VYN_CI_CPT_CURRENT. -2 when t does not fit the
  // strength orders (w unchanged); -42 (logged) when memory runs out, and
  // the definition is as it was.
  // Square-error search; 0.
  int SquareCptToCi(const VYN_Dmatrix& t, VYN_Dmatrix& w, double step, double threshold);
  // The squared distance that moving entry index of w by change would give;
  // w is unchanged. -1 when the CPT of w and t have different entry counts,
  // and when the CPT cannot be made (status then takes its failure).
  double SquareCiToCptSingleStep(VYN_Dmatrix& w, const VYN_Dmatrix& t, int index, double change,
                                 int& status) const;
  // Kullback-Leibler search; -2 when t holds an entry equal to 0 (w unchanged).
  int KLCptToCi(const VYN_Dmatrix& t, VYN_Dmatrix& w, double step, double threshold);
  // Applies the move, answers the divergence of the CPT of w from t, and
  // undoes the move only when restore is set; status as for the square
  // step.
  double KLCiToCptSingleStep(VYN_Dmatrix& w, const VYN_Dmatrix& t, int index, double change, bool restore,
                             int& status) const;
  // Sum of squared differences; -1 for different entry counts.
  double SquareDistance(const VYN_Dmatrix& a, const VYN_Dmatrix& b) const;
  // Sum over the runs of the last dimension of sum_j a[j] ln(a[j] / b[j]).
  double KLDistance(const VYN_Dmatrix& a, const VYN_Dmatrix& b) const;
  // True when no entry equals 0 (an empty matrix counts as true).
  bool IsNonZero(const VYN_Dmatrix& m) const;

 protected:
  void FixedRows(int rows, int columns, std::vector<int>& fixed) const override;
  int DerivedCptSizes(std::vector<int>& sizes) const override;
  void RestoreConstrainedEntries() override;
  int ParentBlockStart(ParentBlock& block) const override;

 private:
  // A strength order that is not a permutation of the parent's outcomes;
  // -2, logged.
  int RefuseStrengths(int position, int count) const;
  // The definition of this node for a temporal order, or null.
  VYN_noisyMAX* TemporalNoisyMAX(int order) const;
  // Sum of the strength-order lengths of the parents before position.
  int StartRow(int position) const;
  int TotalRows() const;
  // blockStarts made to match the strength orders when it does not.
  void KnowBlockStarts() const;
  // To be called whenever a strength order is added, dropped, moved or
  // changes its length: the block starts are worked out again when needed.
  void OrdersResized() { blockStarts.clear(); }
  // The block's last row of every parent, in w (n columns), set to 0 ... 0, 1.
  void FixConstrainedRows(VYN_Dmatrix& w) const;
  // Drops the block and strength order of the parent at position.
  int DropBlock(int position);
  // Replaces the leak by the point form of its cumulative form times the
  // cumulative factors (n values), then drops the block at position.
  int FoldIntoLeak(int position, const std::vector<double>& factors);
  // Common steps of the two searches.
  int StartFit(const VYN_Dmatrix& t, VYN_Dmatrix& w) const;
  void ApplyMove(VYN_Dmatrix& w, int index, double change) const;
  int ConvertFrom(VYN_nodeDefinition& source, int type);
  // CptToCi without its report of a lack of memory: fits the weights to
  // the table in derivedCpt, each column taken as the distribution it
  // stands for (NormaliseColumns), and takes them only when the fit
  // succeeded.
  int FitWeights();
  // The setters of the same names, changed in place.
  int TakeParentOutcomeStrengths(int position, const VYN_intArray& order);
  int TakeOrderOfStrengths(int position, const VYN_intArray& perm);
  int TakeInitialParameters(int position);
  int TakeHenrionProbabilities(const VYN_Dmatrix& m);
  // SquareCptToCi and KLCptToCi, run in place.
  int FitSquare(const VYN_Dmatrix& t, VYN_Dmatrix& w, double step, double threshold);
  int FitKL(const VYN_Dmatrix& t, VYN_Dmatrix& w, double step, double threshold);

  std::vector<VYN_intArray> strengthOrders;
  // The first row of every parent block, s(p), and last the sum of all the
  // order lengths; empty when it has to be worked out again.
  mutable std::vector<int> blockStarts;
 protected:
  // Clone's taking over of source, which Clone runs under the memory guard.
  int TakeOver(VYN_nodeDefinition& source);
  // ReCreateFromNetworkStructure's rebuilding, which it runs under the
  // memory guard.
  int TakeStructure();
};

#endif
