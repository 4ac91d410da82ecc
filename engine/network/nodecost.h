#ifndef VYN_NETWORK_NODECOST_H
#define VYN_NETWORK_NODECOST_H

#include "foundation/dmatrix.h"
#include "foundation/vynobject.h"

class VYN_network;
class VYN_intArray;

// The cost of observing a node, as a table over the outcomes of its
// observation-cost parents: one dimension per cost parent of a cost-capable
// type (VYN_LIST, VYN_CPT, VYN_TRUTHTABLE, VYN_NOISY_MAX, VYN_NOISY_ADDER), in
// cost-parent order, last parent fastest; one cell when there is none. The
// network keeps it in step with the cost arcs and the parents' outcomes. It
// keeps the network and the owning node's handle (not owned) and is always
// ready.
class VYN_nodeCost : public VYN_object {
 public:
  // Builds the table from the network's cost arcs; ready.
  VYN_nodeCost(int handle, VYN_network* network);
  // A copy of a ready source (table, network, handle); otherwise empty.
  VYN_nodeCost(VYN_nodeCost& source);
  ~VYN_nodeCost() override;

  // -567 for a source that is not ready; 0 for the object itself; otherwise
  // the table, the network and the handle are copied; 0.
  int operator=(VYN_nodeCost& source);
  int Clone(VYN_nodeCost& source);

  // With deep set the table is emptied; always ready.
  void CleanUp(int deep = 0) override;
  void CheckReadiness(int deep = 0) override;

  // Hooks for callers that edit the table in place: AfterDirectChange passes
  // VYN_DIRECT_CHANGE on to the network's relevance; 0.
  virtual int BeforeDirectChange(int code);
  virtual int AfterDirectChange(int code);

  // Binds without a check.
  void SetNetworkAndHandle(VYN_network* net, int nodeHandle);
  // -2 for null, -567 for a network that is not ready; 0.
  int SetNetwork(VYN_network* net);
  VYN_network* Network() const { return network; }
  int Handle() const { return handle; }

  // The table (owned by this object).
  VYN_Dmatrix& GetCosts() { return costs; }
  const VYN_Dmatrix& GetCosts() const { return costs; }

  // Reactions to the network. AddParent is called after the cost arc is in
  // both lists: a cost-capable parent with outcomes gets a dimension at its
  // list position (the matrix's result); a parent without outcomes adds
  // nothing (0); a parent missing from the list answers -2, any other type
  // -2. RemoveParent is called before the arc leaves the lists.
  int AddParent(int parent);
  int RemoveParent(int parent);
  // The parent gained an outcome at, or lost the outcome at, `outcome`.
  int DaddyGetsBigger(int parent, int outcome);
  int DaddyGetsSmaller(int parent, int outcome);
  // order lists, for each new position, the old position moved there.
  int DaddyChangedOrderOfOutcomes(int parent, const VYN_intArray& order);
  // Keeps only the slice of the observed parent's evidence; -2 unless the
  // parent is observed.
  int AbsorbEvidenceFromParent(int parent);
  // Removes every cost arc from a parent whose type is not discrete; 0.
  int CheckParentsStructure();
  // One cell of cost 0, then a dimension per cost parent that can take one
  // ("Parent could not be added" logged for the others); 0.
  int ReCreateFromNetworkStructure();

 private:
  // Position of parent in the node's cost-parent list, or -2.
  int PositionOf(int parent) const;
  // Definition type of a node, or 0 when it has none.
  int TypeOf(int node) const;

  VYN_network* network;
  int handle;
  VYN_Dmatrix costs;
};

#endif
