#ifndef VYN_DEFINITIONS_VALMAUEXPECTEDUTILITY_H
#define VYN_DEFINITIONS_VALMAUEXPECTEDUTILITY_H

#include "foundation/dmatrix.h"
#include "network/nodeval.h"

class VYN_doubleArray;
class VYN_intArray;
class VYN_network;

// The value of a multi-attribute utility node: its expected utilities, one
// per configuration of its indexing parents (the decisions the
// influence-diagram solver has not fixed), computed by CalculateMAU from the
// utility parents' expected utilities and the node's VYN_mau definition.
//
// Table layout: one dimension per indexing parent, of its outcome count, in
// the order of the indexing-parent list, then a last dimension of size 1;
// row-major, so the entry for indexing outcomes (i0, ..., ik-1) is
// data[i0*preProd[0] + ... + ik-1*preProd[k-1]]. A new value has one entry.
// An entry equal to VYN_UNDEF means the utility is not available. The node
// takes no evidence.
class VYN_mauExpectedUtility : public VYN_nodeValue {
 public:
  using VYN_nodeValue::operator=;

  // One entry, 0.
  VYN_mauExpectedUtility(int handle, VYN_network* network);
  // The base binding, then Clone(source).
  explicit VYN_mauExpectedUtility(VYN_nodeValue& source);
  VYN_mauExpectedUtility(const VYN_mauExpectedUtility&) = delete;
  ~VYN_mauExpectedUtility() override;

  // With deep set also empties the table.
  void CleanUp(int deep = 0) override;
  // The same as Clone.
  int operator=(VYN_nodeValue& source) override;
  // -567 for a source that is not ready. Another MAU value's table is
  // copied; from any other kind the value is rebuilt.
  int Clone(VYN_nodeValue& source) override;
  // One entry, 0; flags and indexing parents dropped.
  int ReCreateFromNetworkStructure() override;
  int GetType() const override;
  // Exchanges everything but the binding with other (VYN_nodeValue::SwapContents).
  int SwapContents(VYN_nodeValue& other) override;
  // The table itself (owned by this value).
  int GetValue(VYN_Dmatrix** out) override;
  // Copies the matrix, of any shape, without test.
  int SetValue(const VYN_Dmatrix& matrix) override;

  // Fills every entry from the utility parents' expected utilities: for each
  // entry, the decisions take the outcome of their indexing position or,
  // when they are not indexing parents, their evidence, and the definition
  // combines the parents' entries for that configuration (Utility). The
  // flags stay; the caller marks the value valid. The requirements: the
  // node has a MAU definition whose shape fits its parents; every decision
  // parent indexes this value or holds evidence; every indexing parent of a
  // utility parent's value indexes this value; this table has one dimension
  // per indexing parent plus the last one. A broken requirement answers -2
  // and writes nothing; -42 when no memory can be had; else 0.
  int CalculateMAU();
  // The utility of one configuration: cell is the definition's cell (the
  // expression's index, or the start of the configuration's row of
  // weights) and u holds one utility per non-decision parent in parent
  // order, as items. VYN_UNDEF when any of u is VYN_UNDEF, or when the cell
  // or the count of u does not fit the definition.
  double Utility(const VYN_doubleArray& u, int cell) const;
  // Appends to result, for each indexing parent of the value of `node`, the
  // coordinate that coordinates give that parent here (by its position in
  // this value's indexing parents). -2 for a node without value, or an
  // indexing parent of its value that does not index this one (result is
  // then unchanged); 0.
  int BuildCustomVector(int node, const VYN_intArray& coordinates, VYN_intArray& result) const;

 private:
  // Utility with a status: -2 for a cell or count that does not fit, -42
  // when the expression cannot be copied.
  int ComputeUtility(const VYN_doubleArray& u, int cell, double& out) const;

  VYN_Dmatrix utilityMatrix;
};

#endif
