#ifndef VYN_DEFINITIONS_DEFTABLE_H
#define VYN_DEFINITIONS_DEFTABLE_H

#include "foundation/dmatrix.h"
#include "network/nodedef.h"

class VYN_doubleArray;
class VYN_intArray;
class VYN_network;

// The definition of a utility node: one utility (any real number) for every
// configuration of the node's parents. It has no outcomes; its table follows
// the parents' news like a CPT's but is never normalised, and new entries are
// 0.0. Always ready and consistent.
//
// Table layout: one dimension per parent in parent-list order, of that
// parent's outcome count, then a last dimension of size 1. Row-major, so the
// utility for parent outcomes (p0, ..., pk-1) is data[p0*preProd[0] + ... +
// pk-1*preProd[k-1]]: the last parent varies fastest. A node without parents
// has a single utility. Parents of the kinds VYN_LIST, VYN_CPT,
// VYN_TRUTHTABLE, VYN_NOISY_MAX and VYN_NOISY_ADDER are accepted; the
// dimension of a parent is its position in the parent list.
class VYN_table : public VYN_nodeDefinition {
 public:
  using VYN_nodeDefinition::GetDefinition;
  using VYN_nodeDefinition::SetDefinition;
  using VYN_nodeDefinition::operator=;

  // All utilities 0.0 over the accepted parents.
  VYN_table(int handle, VYN_network* network);
  // A utility table is copied whole without telling the network; any other
  // source goes through Clone.
  explicit VYN_table(VYN_nodeDefinition& source);
  VYN_table(const VYN_table&) = delete;
  ~VYN_table() override;

  // With deep set frees the table (then it has no utilities at all).
  void CleanUp(int deep = 0) override;
  // Sets the ready bit.
  void CheckReadiness(int deep = 0) override;

  int GetType() const override;
  const char* GetTypeName() const override;

  // Parent reactions; all but DaddyGetsSmaller answer -567 when not ready.
  // AddParent refuses with -2 a parent of another kind, without a node or
  // without outcomes; its dimension repeats the utilities along the new
  // parent. RemoveParent keeps the slice of the parent's first outcome,
  // AbsorbEvidenceFromParent that of its observed outcome (-2 unless it is
  // observed). MarginalizeParent sums the dimension out weighted by the
  // parent's prior: -2 unless the parent is an unobserved root node of a
  // chance kind.
  int AddParent(int parent) override;
  int RemoveParent(int parent) override;
  int AbsorbEvidenceFromParent(int parent) override;
  int MarginalizeParent(int parent) override;
  // A parent's new outcome gets utilities 0.0; a removed one takes its
  // utilities along.
  int DaddyGetsBigger(int parent, int outcome) override;
  int DaddyGetsSmaller(int parent, int outcome) override;
  int DaddyChangedOrderOfOutcomes(int parent, const VYN_intArray& order) override;
  // The last dimension stays last.
  int OrderOfParentsGetsChanged(const VYN_intArray& order) override;

  // The number of utilities.
  int GetSize() const override;
  // The same as Clone.
  int operator=(VYN_nodeDefinition& source) override;
  int SwapContents(VYN_nodeDefinition& other) override;
  // A single utility 0.0, then AddParent for each parent. A refused parent
  // loses its arc (RemoveRefusedParent), so the table keeps one dimension
  // per parent; 0.
  int ReCreateFromNetworkStructure() override;
  // Conversion from another kind (type change): -567 for a source that is
  // not ready, -2 for a kind that cannot be converted (the table is then
  // left empty and the network is not told). A source table of this table's
  // shape is copied; chance kinds start with zeros; decisions and
  // multi-attribute utilities lose the arcs from the node's parents. Success
  // tells the network VYN_CHANGE_DEFINITION.
  int Clone(VYN_nodeDefinition& source) override;
  // Removes the arcs from parents whose kind the table cannot take; 0.
  int CheckParentsStructure() override;

  // The table itself and its data (owned by this definition); -2 for null.
  int GetDefinition(VYN_Dmatrix** out) override;
  int GetDefinition(VYN_doubleArray** out) override;
  // Copies the first min(length, table size) numbers (length: the item
  // count, or the size for an array without items); no test; tells the
  // network VYN_CHANGE_PARAMETERS; 0.
  int SetDefinition(const VYN_doubleArray& numbers) override;
  // -2 unless the matrix has the table's shape; then a copy, and the network
  // hears VYN_CHANGE_PARAMETERS.
  int SetDefinition(const VYN_Dmatrix& newTable) override;
  // Copies the table into target, which must be a utility table (the
  // per-order definitions and slice copies of a dynamic network).
  int DoCopyParameters(VYN_nodeDefinition& target) const override;

  // -567 when not ready; -2 when the length differs from the table size.
  // Tells the network VYN_CHANGE_PARAMETERS.
  int SetUtilities(const VYN_doubleArray& utilities);
  // coordinates: one per parent, then 0 for the last dimension. -567 when
  // not ready; -2 for a wrong count of coordinates or one outside its
  // dimension. SetUtility tells the network VYN_CHANGE_PARAMETERS.
  int GetUtility(const VYN_intArray& coordinates, double& utility) const;
  int SetUtility(const VYN_intArray& coordinates, double utility);
  // The largest and the smallest utility; VYN_UNDEF for a table without any.
  double GetMaximumUtility() const;
  double GetMinimumUtility() const;
  // Maps the utilities linearly from [lo, hi] onto [newLow, newHigh], where
  // lo and hi are the smallest and largest utility, widened to cover
  // [lowerBound, upperBound] when the two bounds differ. Entries equal to
  // VYN_UNDEF stay; a degenerate range makes every entry newHigh. A mapping
  // onto the range the utilities already span changes nothing and tells
  // nobody; otherwise the network is told VYN_CHANGE_PARAMETERS. -567 when
  // not ready, -2 for a table without utilities.
  int NormalizeExpectedUtilities(double lowerBound, double upperBound, double newLow,
                                 double newHigh);

  const VYN_Dmatrix& Table() const { return table; }

 private:
  int Rebuild();
  // The number of parent dimensions (-1 for an empty table).
  int ParentDimensions() const { return table.GetNumberOfDimensions() - 1; }

  VYN_Dmatrix table;
 protected:
  // Clone's taking over of source, which Clone runs under the memory guard.
  int TakeOver(VYN_nodeDefinition& source);
};

#endif
