#ifndef VYN_DEFINITIONS_CIDEFINITION_H
#define VYN_DEFINITIONS_CIDEFINITION_H

#include "foundation/dmatrix.h"
#include "foundation/idarray.h"
#include "network/memoryguard.h"
#include "network/nodedef.h"
#include "network/refusal.h"

#include <memory>
#include <utility>
#include <vector>

class VYN_doubleArray;
class VYN_intArray;
class VYN_network;
class VYN_stringArray;

// ciFlags bits.
constexpr int VYN_CI_CPT_CURRENT = 0x1;        // derivedCpt matches ciWeights
constexpr int VYN_CI_KEEP_SYNCHRONIZED = 0x2;  // recompute the CPT after every change

// Abstract base of the causal-independence (canonical) definitions. A node is
// parameterised by one distribution over its outcomes per parent outcome plus a
// leak distribution; the concrete class derives the full CPT from them, at once
// after every change (VYN_CI_KEEP_SYNCHRONIZED) or on demand in GetCpt. Owns
// the outcome identifiers, the weights and the derived CPT.
//
// ciWeights: two dimensions, rows by n columns (n outcomes). One block of rows
// per parent in parent order, then the leak row last; every row is a
// distribution. The entry of row r, column j has the flat index r * n + j. The
// concrete class says how rows map to parent outcomes and which rows are fixed.
// derivedCpt: one dimension per parent (parent order), then the node's own
// outcomes last (the layout of a CPT); meaningful only while
// VYN_CI_CPT_CURRENT is set.
//
// To the rest of the engine a canonical node looks like a CPT node:
// GetDefinition hands out the derived CPT.
class VYN_ciDefinition : public VYN_nodeDefinition {
 public:
  using VYN_nodeDefinition::GetDefinition;
  using VYN_nodeDefinition::SetDefinition;
  using VYN_nodeDefinition::operator=;
  // A new parent's rows are appended and dropped again; the other rows stay
  // as they are once normalised.
  bool RemoveUndoesAddParent() const override { return weightsNormalised; }

  // Empty outcomes and matrices, ciFlags 0.
  VYN_ciDefinition(int handle, VYN_network* network);
  // The definition base's copy (binding) and empty members; the concrete class
  // then clones the source.
  explicit VYN_ciDefinition(VYN_nodeDefinition& source);
  VYN_ciDefinition(const VYN_ciDefinition&) = delete;
  VYN_ciDefinition& operator=(const VYN_ciDefinition&) = delete;
  ~VYN_ciDefinition() override;

  // Deep: empties outcomeIds, derivedCpt and ciWeights. Always clears ciFlags,
  // then CheckReadiness(0).
  void CleanUp(int deep = 0) override;
  // Ready exactly when outcomeIds is; a non-zero deep re-evaluates them first.
  void CheckReadiness(int deep = 0) override;
  // Consistent when outcomeIds is, ciWeights has two dimensions with n
  // columns and CheckCiWeightsConsistency accepts it.
  void CheckConsistency(int deep = 0) override;

  // The concrete class must follow its parents.
  int AddParent(int parent) override = 0;
  int RemoveParent(int parent) override = 0;
  int DaddyGetsBigger(int parent, int outcome) override = 0;
  int DaddyGetsSmaller(int parent, int outcome) override = 0;

  // The entry count of GetCpt() (recomputed first when out of date); the
  // failure of the recomputation (VYN_OUT_OF_MEMORY for a table too large,
  // logged) when it cannot be built.
  int GetSize() const override;
  // Removes the normal arcs from parents of a kind that has no block of
  // weights (IsParentKind); 0.
  int CheckParentsStructure() override;

  // Outcomes. InsertOutcome: -567 when not ready, -2 for a position outside
  // [0, n]; a refused identifier is replaced by a generated "State<n>"; the
  // weights get a zero column there. RemoveOutcome: -567 when not ready, -2
  // for a bad position or when only 2 outcomes are left.
  int AddOutcome(const char* id) override;
  int InsertOutcome(int position, const char* id) override;
  int RemoveOutcome(int position) override;
  int GetNumberOfOutcomes() const override;
  // -567 when not ready; else VYN_idArray::SetString (refuses invalid and
  // duplicate identifiers with -2).
  int RenameOutcome(int position, const char* id) override;
  // -2 unless ids holds exactly n names; each becomes a valid free identifier.
  // Tells nobody.
  int RenameOutcomes(const VYN_stringArray& ids) override;
  VYN_idArray* GetOutcomesNames() override;
  // -19 while the node has children over normal arcs, -2 for a count below 2.
  // Deep CleanUp, "State0"..., ReCreateFromNetworkStructure() (virtual), the
  // node's cost table and diagnosis extension rebuilt; VYN_CHANGE_DEFINITION.
  int SetNumberOfOutcomes(int n) override;
  // -19 with children, -567 unless ids is ready and consistent; then
  // SetNumberOfOutcomes(count) and RenameOutcomes(ids).
  int SetNumberOfOutcomes(const VYN_stringArray& ids) override;

  // The derived CPT (GetCpt()) and its data; -2 for a null out. When the CPT
  // cannot be built the failure of the recomputation is answered (logged)
  // and out is left as it was: VYN_OUT_OF_MEMORY for a table beyond
  // VYN_Dmatrix::kMaxEntries or one that could not be allocated.
  int GetDefinition(VYN_Dmatrix** out) override;
  int GetDefinition(VYN_doubleArray** out) override;
  // Copies ciFlags, ciWeights and derivedCpt into target, which must be a
  // causal-independence definition of the same class (else nothing happens).
  int DoCopyParameters(VYN_nodeDefinition& target) const override;

  // derivedCpt from ciWeights; sets VYN_CI_CPT_CURRENT on success. A table
  // beyond VYN_Dmatrix::kMaxEntries is refused with VYN_OUT_OF_MEMORY before
  // any of it is built (DerivedCptFits). Logs nothing: the public callers
  // that answer for the table (GetDefinition, GetSize, SetKeepSynchronized)
  // log why, the network logs a refused arc.
  virtual int CiToCpt() = 0;
  // Fits ciWeights to the CPT held in derivedCpt (not every kind can).
  virtual int CptToCi() = 0;
  // &derivedCpt, after CiToCpt() when the CPT is not current; a failed
  // recomputation still answers the address.
  virtual VYN_Dmatrix* GetCpt() = 0;

  // The entry count of the derived CPT with the present parents (64 bits,
  // LLONG_MAX beyond), or -1 when its shape is for the build to refuse.
  // One pass over the parents: a refusal never touches the table.
  long long DerivedCptEntries() const;
  bool DerivedCptFits() const { return DerivedCptEntries() <= VYN_Dmatrix::kMaxEntries; }
  // The weights, for reading and, with care, writing (the concrete class says
  // which rows are fixed). A caller that writes must call MarkCptOutOfDate(),
  // so that the CPT follows and the next parent added normalises the rows.
  VYN_Dmatrix& GetCiWeights() { return ciWeights; }
  const VYN_Dmatrix& GetCiWeights() const { return ciWeights; }
  int GetCiFlags() const { return ciFlags; }
  // derivedCpt as it stands, current or not (see GetCiFlags).
  const VYN_Dmatrix& GetDerivedCpt() const { return derivedCpt; }
  // The derived table where it is current, else the weights (one row of n
  // weights per run of the last dimension): never built just to be looked
  // at.
  const VYN_Dmatrix* ColumnsTable() override;
  // A new parent takes rows of its own that are distributions.
  bool ParentKeepsColumns() const override { return true; }
  // Sets VYN_CI_KEEP_SYNCHRONIZED and answers CiToCpt() (a failure logged
  // by RefuseDerivedCpt).
  int SetKeepSynchronized();
  // Clears VYN_CI_KEEP_SYNCHRONIZED and VYN_CI_CPT_CURRENT and empties
  // derivedCpt; the next GetCpt() recomputes it.
  void SetDontKeepSynchronized();
  // Clears VYN_CI_CPT_CURRENT, and when kept synchronized recomputes the CPT
  // at once, answering its failure. Every change of the weights ends here.
  int MarkCptOutOfDate();

  // Weight checks. The message goes into buffer, at most length bytes with the
  // terminator (nothing for a null buffer or length below 1).
  // "Inappropirate Dmatrix size" and -2 when m is not shaped like ciWeights;
  // -4 with "Probability less than 0", "Constraints violeted" or
  // "Probabilities don't sum up to 1" (a row sum outside [0.999995,
  // 1.000005]); otherwise "Ok" and 0. An entry in [-VYN_TABLE_NOISE, 0)
  // counts as 0. m is not changed.
  int CheckCiWeightsConsistency(const VYN_Dmatrix& m, char* buffer, int length) const;

  // Weights of the definition that the temporal extension keeps for order, or
  // null when there is none.
  VYN_Dmatrix* GetTemporalCiWeights(int order) const;
  // -51 unless the node is a plate node, -2 when the order has no definition,
  // -4 when m is not shaped like its weights; else copies m there; 0.
  int SetTemporalCiWeights(int order, const VYN_Dmatrix& m);

  // In-place conversions to and from the cumulative form (C[j] = P[j] +
  // C[j+1], C[n-1] = P[n-1], negatives stored as 0; back: P[j] = C[j] -
  // C[j+1], negatives stored as 0), with n = GetNumberOfOutcomes(). The Ci
  // forms treat each row of a two-dimensional rows-by-n matrix (-2 for
  // another shape), the Cpt forms each run of n entries of any matrix (-2
  // when n is below 1 or does not divide the entry count). Refusals change
  // nothing.
  int CiToCumulativeCi(VYN_Dmatrix& m) const;
  int CumulativeCiToCi(VYN_Dmatrix& m) const;
  int CptToCumulativeCpt(VYN_Dmatrix& m) const;
  int CumulativeCptToCpt(VYN_Dmatrix& m) const;

 protected:
  // SetTemporalCiWeights' change, which it runs under the memory guard.
  int TakeTemporalCiWeights(int order, const VYN_Dmatrix& m);
  // What a lack of memory stops while the derived table is built.
  static constexpr const char* kBuildTable = "build the derived table of";
  // The kind-independent members of SwapContents.
  void SwapCiMembers(VYN_ciDefinition& other);
  // Runs change(), an edit of this definition, under the memory guard
  // with the definition kept aside: when memory runs out inside it (it
  // answers -42, or std::bad_alloc) the definition is given back as it was
  // and -42 answered, logged as "Not enough memory to <action> node
  // [<id>]". Otherwise change()'s answer.
  template <class Change>
  int ChangeKeptAside(const char* action, Change&& change) {
    return VYN_GuardedDefinition(*this, action, VYN_KEEP_DEFINITION, 0, std::forward<Change>(change));
  }
  // An outcome edit refused because the weights no longer have one column
  // per outcome; -2, logged.
  int RefuseWeightsOutOfStep() const;
  // Runs of n entries of data to and from the cumulative form; -2 (nothing
  // changed) unless n >= 1 divides the entry count.
  static int ToCumulative(VYN_doubleArray& data, int n);
  static int FromCumulative(VYN_doubleArray& data, int n);
  // Copies text into buffer bounded by length (terminated when length >= 1).
  static void WriteMessage(char* buffer, int length, const char* text);
  // Parent kinds whose outcomes can index a block of weights: LIST, CPT,
  // TRUTHTABLE, NOISY_MAX, NOISY_ADDER.
  static bool IsParentKind(int type);

  // The fixed rows of a ciWeights-shaped matrix of `rows` rows and `columns`
  // columns: fixed gets one entry per row, the column that must hold 1 (every
  // other entry of the row 0), or -1 for a row that is free (used by
  // CheckCiWeightsConsistency).
  virtual void FixedRows(int rows, int columns, std::vector<int>& fixed) const = 0;
  // Called by InsertOutcome and RemoveOutcome after the weights' columns
  // changed and before the CPT protocol, so a class can put its fixed entries
  // back in place; the base does nothing.
  virtual void RestoreConstrainedEntries() {}

  // Where a parent reaction finds the parent's block of weights.
  struct ParentBlock {
    bool found = false;  // the parent has a block to change
    int position = -1;   // the parent's position in the parent list
    int start = 0;       // the block's first row
  };
  // The opening shared by the reactions to a parent's changes: -567 when not
  // ready; -2 for a utility-table parent and for a parent missing from the
  // list. A parent of another kind outside the parent kinds gives -2 when
  // refuseOtherKinds is set, else 0 with nothing found. For the parent kinds
  // the answer is ParentBlockStart's.
  int FindParentBlock(int parent, bool refuseOtherKinds, ParentBlock& block) const;
  // The first row of the block of the listed parent at block.position: 0 with
  // block.found and block.start set, 0 with nothing found when the parent
  // has no block to change, or a status.
  virtual int ParentBlockStart(ParentBlock& block) const = 0;

  // Replaces outcomeIds by a copy of ids (null: empty), repaired into valid
  // unique identifiers, or generated "State<i>" names when beyond repair.
  int TakeOutcomeIds(const VYN_idArray* ids);

  // Growing by a parent. A parent being added stands right after the parents
  // that already have a block, where the network appends it and where a
  // rebuild adds the parents in turn, so its position is looked up at
  // `expected` first and only then along the parent list.
  int ParentPositionFrom(int parent, int expected) const;
  // Opens m rows of zeros at row `at` (0 <= at <= rows) of the weights, in
  // place: the rows from `at` on move down, and the table keeps room to grow,
  // so blocks added one after another before the leak row cost time linear
  // in the final size. VYN_OUT_OF_RANGE for a bad row or count,
  // VYN_OUT_OF_MEMORY with nothing changed.
  int OpenWeightRows(int at, int m);
  // After OpenWeightRows and the new fixed row are in place: normalises the
  // m rows from `at`, and every other row too unless all were normalised
  // since the weights were last written; then all count as normalised. So a
  // weight table is normalised once, not again for every parent added.
  void NormaliseNewRows(int at, int m);

  // The derived CPT's dimension sizes before the node's own outcomes: one
  // per parent, in parent order. VYN_OUT_OF_RANGE when a parent has none.
  virtual int DerivedCptSizes(std::vector<int>& sizes) const = 0;
  // A build of the derived CPT that failed with res: VYN_OUT_OF_MEMORY is
  // logged with the node, the entry count and the limit (or as a table that
  // could not be allocated); res is answered.
  int RefuseDerivedCpt(int res) const;
  // Brings derivedCpt up to date: 0, or the failure of CiToCpt() (logged by
  // RefuseDerivedCpt).
  int UpdateCpt();

  // The definition of this node for a temporal order, kept by the network's
  // temporal extension; null when there is none.
  VYN_ciDefinition* TemporalDefinition(int order) const;


  VYN_idArray outcomeIds;
  VYN_Dmatrix derivedCpt;
  VYN_Dmatrix ciWeights;
  int ciFlags;
  // Every row of ciWeights has been normalised since the weights were last
  // written: set where a rebuild or NormaliseNewRows normalised them, cleared
  // by MarkCptOutOfDate (which every writer calls) and CleanUp.
  bool weightsNormalised;
};

#endif
