#ifndef VYN_INFERENCE_SAMPLING_HBNSAMPLINGADAPTER_H
#define VYN_INFERENCE_SAMPLING_HBNSAMPLINGADAPTER_H

#include "equations/defhybrid.h"
#include "inference/sampling/samplingadapter.h"

#include <string>
#include <utility>
#include <vector>

class VYN_doubleArray;
class VYN_Helement;
class VYN_intArray;
class VYN_network;
class VYN_node;
class VYN_nodeDefinition;

// The hybrid samplers' window on a whole network, by node handle: a node's
// kind (its definition's type id and type bits), structure, outcome count
// or range, evidence, the hybrid element of a configuration of its discrete
// parents, and the write-back of results into the node values. Holds the
// network by reference and owns nothing. A node is observed when its value
// holds evidence or propagated evidence. Operations on a handle that names
// no node answer as for a node without that property (0, empty, null or -2).
class HBNSamplingAdapter {
 public:
  explicit HBNSamplingAdapter(VYN_network& net);

  // The number of nodes (not the size of the node table).
  int GetNodeCount() const;
  int GetNumberOfSamples() const;
  // The definition's type id (0 without one).
  int GetNodeType(int h) const;
  bool IsEvidence(int h) const;
  // Appends every observed node, in handle order. 0, or VYN_OUT_OF_MEMORY.
  int GetAllEvidenceNodes(VYN_intArray& out) const;
  // Parent and child handles over normal arcs, in the network's order.
  const VYN_intArray& GetParents(int h) const;
  const VYN_intArray& GetChildren(int h) const;
  // The same lists copied into out. 0, or VYN_OUT_OF_MEMORY.
  int GetParents(int h, fastarray<int, 24, int>& out) const;
  int GetChildren(int h, fastarray<int, 24, int>& out) const;
  int GetNumParents(int h) const;
  int GetNumChildren(int h) const;
  // Null for a handle outside the table or of a deleted node.
  VYN_node* GetNode(int h) const;
  VYN_nodeDefinition* GetNodeDefinition(int h) const;
  std::string GetId(int h) const;
  // The definition's outcome count.
  int GetStateCount(int h) const;
  // The range of a continuous node: 0, or VYN_OUT_OF_RANGE for a node that
  // is not a hybrid node (bound unchanged).
  int GetLowerBound(int h, double& bound) const;
  int GetUpperBound(int h, double& bound) const;
  // The element matrix of the node's hybrid definition; null for any other
  // definition.
  const VYN_HelementMatrix* GetHmatrix(int h) const;
  // The element at a flat index of that matrix (null outside it).
  VYN_Helement* GetHelement(int h, int index) const;
  // The element at the coordinates (one per dimension of the matrix: the
  // discrete parents' outcomes, then 0). 0, or VYN_OUT_OF_RANGE (element
  // unchanged) for coordinates that do not fit or a node that is not
  // hybrid.
  int GetHelement(int h, const VYN_intArray& coordinates, VYN_Helement*& element) const;
  int GetHelement(int h, const int* const* coordinates, VYN_Helement*& element) const;
  // The evidence of an observed continuous (discrete) node: 0; -1 for any
  // other node, out unchanged.
  int GetEvidence(int h, double& out) const;
  int GetEvidence(int h, int& out) const;
  void SetValueValid(int h) const;
  // Discrete nodes: the belief vector becomes the weights, marked valid; 0,
  // -2 for a node without outcomes (nothing changes), or the value's
  // failure.
  int WriteWeightsBack(int h, const VYN_doubleArray& weights) const;
  // Continuous nodes: the value takes a copy of the samples (unless the
  // node is observed; validity untouched); 0, -2 for a node with outcomes,
  // VYN_OUT_OF_MEMORY.
  int WriteWeightsBack(int h, const std::vector<std::pair<double, double>>& samples) const;

 private:
  VYN_defHybrid* Hybrid(int h) const;

  VYN_network& net;
};

#endif
