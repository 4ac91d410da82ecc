#ifndef VYN_DEFINITIONS_DEFDEMORGAN_H
#define VYN_DEFINITIONS_DEFDEMORGAN_H

#include "foundation/dmatrix.h"
#include "foundation/doublearray.h"
#include "foundation/intarray.h"
#include "network/nodedef.h"

class VYN_idArray;
class VYN_network;

// Roles of the parents of a DeMorgan gate.
constexpr int VYN_DEMORGAN_INHIBITOR = 0;
constexpr int VYN_DEMORGAN_REQUIREMENT = 1;
constexpr int VYN_DEMORGAN_CAUSE = 2;
constexpr int VYN_DEMORGAN_BARRIER = 3;

// A DeMorgan gate: a node with the outcomes "True" and "False" whose parents
// are DeMorgan nodes, each with a role (inhibitor, requirement, cause or
// barrier) and a weight in [0, 1]. Starting from the prior belief in "True",
// causes in "True" and barriers in "False" raise it, then inhibitors in
// "True" and requirements in "False" lower it. The definition keeps roles
// and weights (one per parent, in parent-list order) and the prior, and
// derives a full table from them.
//
// Table layout: one dimension of size 2 per parent, in parent-list order,
// then the own outcomes ("True" 0, "False" 1) last; row-major, so the column
// of parent outcomes (p0, ..., pk-1) starts at 2 * (p0 * 2^(k-1) + ... +
// pk-1). Always ready and consistent.
class VYN_demorgan : public VYN_nodeDefinition {
 public:
  using VYN_nodeDefinition::GetDefinition;
  using VYN_nodeDefinition::operator=;

  // Prior 0.5; every parent of the node is a cause of weight 1.0 (arcs from
  // parents that are not DeMorgan nodes are removed).
  VYN_demorgan(int handle, VYN_network* network);
  // The base binding, then Clone(source).
  explicit VYN_demorgan(VYN_nodeDefinition& source);
  VYN_demorgan(const VYN_demorgan&) = delete;
  ~VYN_demorgan() override;

  // With deep set frees the table, the weights and the roles.
  void CleanUp(int deep = 0) override;
  // Always ready.
  void CheckReadiness(int deep = 0) override;

  int GetType() const override;
  const char* GetTypeName() const override;

  // -567 when not ready; -2 for a handle without node; -51 for a parent that
  // is not a DeMorgan node. A new parent is a cause of weight 0.0, so the
  // table does not change until its weight is set.
  int AddParent(int parent) override;
  // -567 when not ready; the parent's role and weight go.
  int RemoveParent(int parent) override;
  int OrderOfParentsGetsChanged(const VYN_intArray& order) override;

  int GetSize() const override;
  // The same as Clone.
  int operator=(VYN_nodeDefinition& source) override;
  int SwapContents(VYN_nodeDefinition& other) override;
  // -2 (nothing changed) when a parent's role is above 3. Otherwise arcs from
  // parents that are not DeMorgan nodes are removed (their outcomes would not
  // match the table's dimensions of size 2), the roles of the others stay,
  // every weight becomes 1.0 and the table is recomputed; 0.
  int ReCreateFromNetworkStructure() override;
  // Copies another DeMorgan definition: -567 for a source that is not ready,
  // -51 for a source of another kind (nothing changes). The network is not
  // told.
  int Clone(VYN_nodeDefinition& source) override;
  // Removes the arcs from parents that are not DeMorgan nodes (a parent that
  // changed its type); 0.
  int CheckParentsStructure() override;

  int GetNumberOfOutcomes() const override;
  // The list "True", "False" shared by every DeMorgan definition.
  VYN_idArray* GetOutcomesNames() override;
  // The table itself and its data (owned by this definition); -2 for null.
  int GetDefinition(VYN_Dmatrix** out) override;
  int GetDefinition(VYN_doubleArray** out) override;
  // Copies prior, roles, weights and table into a VYN_demorgan target.
  int DoCopyParameters(VYN_nodeDefinition& target) const override;

  // The role, or -1 for a parent index out of range.
  int GetParentType(int parentIndex) const;
  // The weight, or -1.0 for a parent index out of range.
  double GetParentWeight(int parentIndex) const;
  // -2 for a parent index out of range. The role is stored as given; one
  // that is no role gives the parent no influence.
  int SetParentType(int parentIndex, int type);
  // -2 unless the list has one role per parent.
  int SetParentTypes(const VYN_intArray& types);
  // -2 for a parent index out of range or a weight outside [0, 1].
  int SetParentWeight(int parentIndex, double weight);
  // -2 unless the list has one weight per parent and every weight lies in
  // [0, 1] (nothing changes then).
  int SetParentWeights(const VYN_doubleArray& weights);
  // -2 outside [0, 1].
  int SetPriorBelief(double prior);
  double GetPriorBelief() const { return priorBelief; }
  const VYN_intArray& GetParentTypes() const { return parentTypes; }
  const VYN_doubleArray& GetParentWeights() const { return parentWeights; }
  const VYN_Dmatrix& Table() const { return table; }

  // Recompute every column; 0.
  int UpdateTable();
  // Recomputes the column whose "True" entry is at the (even) table index;
  // -2 for another index.
  int UpdateTableColumn(int index);
  // One dimension of size 2 per weight, then the own one; the entries are
  // left for UpdateTable. 0, or the matrix's failure.
  int ResizeTable();
  // A weight or prior outside [0, 1] (parentIndex -1 for the prior); -2,
  // logged.
  int RefuseWeight(const char* what, int parentIndex, double weight) const;

 private:
  VYN_Dmatrix table;
  VYN_intArray parentTypes;
  VYN_doubleArray parentWeights;
  double priorBelief;
 protected:
  // Clone's taking over of source, which Clone runs under the memory guard.
  int TakeOver(VYN_nodeDefinition& source);
  // ReCreateFromNetworkStructure's rebuilding, which it runs under the
  // memory guard.
  int TakeStructure();
};

#endif
