#ifndef VYN_NETWORK_NODECOST_H
#define VYN_NETWORK_NODECOST_H

#include "foundation/dmatrix.h"
#include "foundation/vynobject.h"

#include <memory>

class VYN_network;
class VYN_intArray;
class VYN_doubleArray;

// The cost of observing a node, as a table over the outcomes of its
// observation-cost parents. Cost parents must be of a cost-capable kind
// (VYN_LIST, VYN_CPT, VYN_TRUTHTABLE, VYN_NOISY_MAX, VYN_NOISY_ADDER) with
// outcomes. The network keeps the table in step with the cost arcs and the
// parents' outcomes. It keeps the network and the owning node's handle (not
// owned) and is always ready. VYN_UNDEF marks a cost that is not given.
//
// Table layout: one dimension per cost parent in cost-parent order (of that
// parent's outcome count), then a last dimension of size 1; row-major, so the
// last cost parent varies fastest and the cost for parent outcomes
// (p0, ..., pk-1) is data[p0*preProd[0] + ... + pk-1*preProd[k-1]]. Without
// cost parents the table is a single cell.
class VYN_nodeCost : public VYN_object {
 public:
  // Builds the table from the network's cost arcs; ready.
  VYN_nodeCost(int handle, VYN_network* network);
  // A copy of a ready source (table, network, handle); otherwise empty. A
  // copy that cannot be made for lack of memory is empty and not ready.
  VYN_nodeCost(VYN_nodeCost& source);
  ~VYN_nodeCost() override;

  // -567 for a source that is not ready; 0 for the object itself; otherwise
  // the table, the network and the handle are copied; 0.
  int operator=(VYN_nodeCost& source);
  int Clone(VYN_nodeCost& source);
  // Exchanges the tables and the readiness, not the binding, with other,
  // without allocating: a table reshaped on a copy is taken over, and given
  // back.
  void SwapContents(VYN_nodeCost& other);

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

  // One cell, by the outcome index of each cost parent in list order (the
  // items of coordinates, or its size when it has none; a last 0 for the
  // table's last dimension may be given too). -567 when not ready, -2 when
  // the coordinates do not fit the table.
  int SetCost(const VYN_intArray& coordinates, double cost);
  int GetCost(const VYN_intArray& coordinates, double& cost) const;
  // Replaces every cell in table order; -2 (nothing changed) when the number
  // of values (items, or the size when there are none) differs from the
  // number of cells; 0.
  int SetCosts(const VYN_doubleArray& values);
  // The largest and the smallest cell (VYN_UNDEF cells count); 0 for an
  // empty table.
  double GetMaximumCost() const;
  double GetMinimumCost() const;
  // Maps the range of the cells, widened to [low, high] when low differs
  // from high, linearly onto [newLow, newHigh]; VYN_UNDEF cells stay. A
  // range or target of width 0 sets every cell to newHigh. -567 when not
  // ready; 0.
  int NormalizeExpectedCosts(double low, double high, double newLow, double newHigh);

  // Reactions to the network. AddParent is called after the cost arc is in
  // both lists: a cost-capable parent with outcomes gets a dimension at its
  // list position (the matrix's result); a parent of another kind or without
  // outcomes is refused with -2, a parent missing from the list gets the
  // list's answer. RemoveParent is called before the arc leaves the lists
  // and drops the parent's dimension. All answer -567 when not ready.
  int AddParent(int parent);
  int RemoveParent(int parent);
  // The parent gained an outcome at, or lost the outcome at, `outcome`: its
  // dimension follows (new cells 0). -2 for a VYN_TABLE parent or an outcome
  // outside the dimension (nothing changed).
  int DaddyGetsBigger(int parent, int outcome);
  int DaddyGetsSmaller(int parent, int outcome);
  // order lists, for each new position, the old position moved there.
  int DaddyChangedOrderOfOutcomes(int parent, const VYN_intArray& order);
  // Keeps only the slice of the observed parent's evidence; -2 unless the
  // parent is observed, or for a VYN_TABLE parent.
  int AbsorbEvidenceFromParent(int parent);
  // Sums the parent's dimension out weighted by the parent's distribution.
  // -2 for an observed parent, a VYN_TABLE or VYN_LIST parent, and a parent
  // with parents of its own (its table then is no distribution of it), or a
  // table that does not fit the dimension; nothing changed then.
  int MarginalizeParent(int parent);
  // Removes every cost arc from a parent whose type is not discrete; 0.
  int CheckParentsStructure();
  // One cell of cost 0, then a dimension per cost parent. A cost parent that
  // cannot take one is logged ("Parent could not be added") and its cost arc
  // removed, so the table keeps one dimension per cost parent. All earlier
  // costs are lost; 0.
  int ReCreateFromNetworkStructure();

 private:
  // Position of parent in the node's cost-parent list, or -2.
  int PositionOf(int parent) const;
  // Definition type of a node, or 0 when it has none.
  int TypeOf(int node) const;
  // Whether the table has a dimension for every cost parent.
  bool InStep() const;
  // Whether the parent at `position` has a dimension of the table.
  bool HasDimension(int parent, int position) const;
  // coordinates as one index per dimension of the table, or -2.
  int FullCoordinates(const VYN_intArray& coordinates, VYN_intArray& out) const;

  VYN_network* network;
  int handle;
  VYN_Dmatrix costs;
};

// An observation-cost table changed on a copy aside, as
// VYN_definitionAside does for definitions.
class VYN_costAside {
 public:
  // 0, or -42 when no memory can be had for the copy.
  int Start(VYN_nodeCost* cost);
  VYN_nodeCost* Target() const { return copy.get(); }
  void Commit();

 private:
  VYN_nodeCost* live = nullptr;
  std::unique_ptr<VYN_nodeCost> copy;
};

#endif
