#ifndef VYN_DEFINITIONS_DEFCAST_H
#define VYN_DEFINITIONS_DEFCAST_H

#include "foundation/dmatrix.h"
#include "foundation/doublearray.h"
#include "network/nodedef.h"

class VYN_idArray;
class VYN_intArray;
class VYN_network;

// A CAST gate: a node with the outcomes "True" and "False" whose parents are
// CAST nodes. Each parent pushes the node towards "True" (weight > 0) or
// "False" (weight < 0) with the weight of its present outcome (positive
// weight in "True", negative weight in "False"), around a baseline
// probability of "True". The definition keeps the weights (one pair per
// parent, in parent-list order) and the baseline, and derives a full table
// from them.
//
// Table layout: one dimension of size 2 per parent, in parent-list order,
// then the own outcomes ("True" 0, "False" 1) last; row-major, so the column
// of parent outcomes (p0, ..., pk-1) starts at 2 * (p0 * 2^(k-1) + ... +
// pk-1). Always ready and consistent.
class VYN_cast : public VYN_nodeDefinition {
 public:
  using VYN_nodeDefinition::GetDefinition;
  using VYN_nodeDefinition::operator=;

  // Baseline 0.5 and zero weights for the node's parents (arcs from parents
  // that are not CAST nodes are removed).
  VYN_cast(int handle, VYN_network* network);
  // The base binding, then Clone(source).
  explicit VYN_cast(VYN_nodeDefinition& source);
  VYN_cast(const VYN_cast&) = delete;
  ~VYN_cast() override;

  // With deep set frees the table and both weight lists.
  void CleanUp(int deep = 0) override;
  // Always ready.
  void CheckReadiness(int deep = 0) override;

  int GetType() const override;
  const char* GetTypeName() const override;

  // -567 when not ready; -2 for a handle without node; -51 for a parent that
  // is not a CAST node. A new parent gets zero weights.
  int AddParent(int parent) override;
  // -567 when not ready; the parent's weights go.
  int RemoveParent(int parent) override;
  int OrderOfParentsGetsChanged(const VYN_intArray& order) override;

  int GetSize() const override;
  // The same as Clone.
  int operator=(VYN_nodeDefinition& source) override;
  int SwapContents(VYN_nodeDefinition& other) override;
  // Zero weights for every parent and the table recomputed. Arcs from
  // parents that are not CAST nodes are removed first: their outcomes would
  // not match the table's dimensions of size 2. 0.
  int ReCreateFromNetworkStructure() override;
  // Copies another CAST definition: -567 for a source that is not ready, -51
  // for a source of another kind (nothing changes). The network is not told.
  int Clone(VYN_nodeDefinition& source) override;
  // Removes the arcs from parents that are not CAST nodes (a parent that
  // changed its type); 0.
  int CheckParentsStructure() override;

  int GetNumberOfOutcomes() const override;
  // The list "True", "False" shared by every CAST definition.
  VYN_idArray* GetOutcomesNames() override;
  // The table itself and its data (owned by this definition); -2 for null.
  int GetDefinition(VYN_Dmatrix** out) override;
  int GetDefinition(VYN_doubleArray** out) override;
  // Copies baseline, weights and table into a VYN_cast target.
  int DoCopyParameters(VYN_nodeDefinition& target) const override;

  // -2 unless the list has one weight per parent and every weight lies in
  // [-1, 1] (nothing changes then); the table is recomputed.
  int SetPositiveWeights(const VYN_doubleArray& weights);
  int SetNegativeWeights(const VYN_doubleArray& weights);
  // -2 for a parent index out of range or a weight outside [-1, 1].
  int SetWeight(int parentIndex, bool positive, double weight);
  // The weight, or -1.0 for a parent index out of range.
  double GetWeight(int parentIndex, bool positive) const;
  // -2 outside [0, 1].
  int SetBaseline(double value);
  double GetBaseline() const { return baseline; }
  const VYN_doubleArray& GetPositiveWeights() const { return positiveWeights; }
  const VYN_doubleArray& GetNegativeWeights() const { return negativeWeights; }
  const VYN_Dmatrix& Table() const { return table; }

  // Recompute every column; 0.
  int UpdateTable();
  // Recomputes the column whose "True" entry is at the (even) table index;
  // -2 for another index.
  int UpdateTableColumn(int index);
  // One dimension of size 2 per weight, then the own one; the entries are
  // left for UpdateTable. 0, or the matrix's failure.
  int ResizeTable();

 private:
  int SetWeights(VYN_doubleArray& target, const VYN_doubleArray& weights);
  // A weight outside [-1, 1]; -2, logged.
  int RefuseWeight(int parentIndex, double weight) const;
  // Computes the table of the given parameters into out.
  static int BuildTable(const VYN_doubleArray& positive, const VYN_doubleArray& negative,
                        double base, VYN_Dmatrix& out);
  VYN_Dmatrix table;
  VYN_doubleArray positiveWeights;
  VYN_doubleArray negativeWeights;
  double baseline;
 protected:
  // Clone's taking over of source, which Clone runs under the memory guard.
  int TakeOver(VYN_nodeDefinition& source);
  // ReCreateFromNetworkStructure's rebuilding, which it runs under the
  // memory guard.
  int TakeStructure();
};

#endif
