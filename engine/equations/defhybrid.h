#ifndef VYN_EQUATIONS_DEFHYBRID_H
#define VYN_EQUATIONS_DEFHYBRID_H

#include "equations/helement.h"
#include "equations/tmatrix.h"
#include "network/nodedef.h"

#include <cstddef>
#include <string>

class VYN_intArray;
class VYN_network;
class VYN_stringArray;

// The element matrix of a hybrid definition.
using VYN_HelementMatrix = VYN_Tmatrix<VYN_Helement, VYN_HBNmatrixPolicy>;

// Abstract base of the definitions of hybrid networks (continuous
// distribution and equation nodes, discrete children of continuous
// parents). It owns one element per configuration of the node's discrete
// parents: the element matrix has one dimension per discrete parent (the
// parents VYN_network::GetDiscreteParents lists, in that order), sized by its
// outcome count, then a trailing dimension of size 1; the element of
// outcomes s0..s(k-1) sits at (s0, ..., s(k-1), 0). Continuous parents take no
// dimension: they reach the elements as named variables (SetValue). Only
// discrete children of continuous parents (a dimension) and continuous
// nodes (none) can be parents. The state and bound slots answer -51 here;
// the setters among them log so, naming the node.
class VYN_defHybrid : public VYN_nodeDefinition {
 public:
  VYN_defHybrid(int handle, VYN_network* network);
  // The base binding of source and an empty matrix; the subclass copies the
  // rest (Clone).
  explicit VYN_defHybrid(VYN_nodeDefinition& source);
  VYN_defHybrid(const VYN_defHybrid&) = delete;
  ~VYN_defHybrid() override;

  // Only re-checks readiness; the elements stay.
  void CleanUp(int deep = 0) override;

  // By the parent's kind: a discrete child of continuous parents gets a
  // dimension (every element repeated for each of its outcomes: clones, the
  // element itself for the last); a continuous node nothing (0); any other
  // kind -2. -567 when not ready, -2 for a bad handle.
  int AddParent(int parent) override;
  // A discrete child's dimension goes, keeping the elements of its outcome
  // 0; a continuous parent changes nothing; the equation, table and
  // canonical kinds answer -2, the others 0.
  int RemoveParent(int parent) override;
  // A discrete child's dimension grows at outcome (its new cells copies of
  // the element at index 0) or loses outcome; other kinds as in the
  // reaction table of the hybrid kinds.
  int DaddyGetsBigger(int parent, int outcome) override;
  int DaddyGetsSmaller(int parent, int outcome) override;
  // -567 when not ready; the parent's dimension reordered (-2 when it has
  // none).
  int DaddyChangedOrderOfOutcomes(int parent, const VYN_intArray& order) override;
  // order lists the parents in their new order; refused with -2 (matrix
  // unchanged) unless every parent has a dimension.
  int OrderOfParentsGetsChanged(const VYN_intArray& order) override;
  // The number of elements.
  int GetSize() const override;
  // The virtual Clone.
  int operator=(VYN_nodeDefinition& source) override;
  // An empty matrix gets the trailing dimension with one default element
  // (an equation element "0"), then a dimension per discrete parent; a
  // refused parent is logged ("Parent could not be added") under its code.
  // A matrix shaped for the current parents stays as it is; one of another
  // shape is built again. 0.
  int ReCreateFromNetworkStructure() override;
  // -567 for a source that is not ready, 0 for this object, -2 for a source
  // that is not hybrid; otherwise takes over the binding and a deep copy of
  // the source's elements (-42 when they cannot be copied; nothing
  // changes); 0.
  int Clone(VYN_nodeDefinition& source) override;
  // Exchanges everything but the binding with other
  // (VYN_nodeDefinition::SwapContents).
  int SwapContents(VYN_nodeDefinition& other) override;
  // The parts are objects of their own (VYN_nodeDefinition::KeepsObjects).
  bool KeepsObjects() const override;

  // The states of a discrete child and the range of a continuous node.
  virtual int GetNumberOfStates() const;
  virtual int RenameState(int i, const char* name);
  virtual int RenameStates(const VYN_stringArray& names);
  virtual int AddState(const char* name);
  virtual int InsertState(int i, const char* name);
  virtual int RemoveState(int i);
  virtual int SetNumberOfStates(int n);
  virtual int SetNumberOfStates(const VYN_stringArray& names);
  virtual int ChangeOrderOfStates(const VYN_intArray& order);
  // Writes at most size bytes (terminator included) into out.
  virtual int CreateUniqueStateName(char* out, std::size_t size) const;
  virtual int SetUpperBound(double bound);
  virtual int GetUpperBound(double& bound) const;
  virtual int SetLowerBound(double bound);
  virtual int GetLowerBound(double& bound) const;

  // The element at the coordinates (one per dimension: the discrete
  // parents' outcomes, then 0), still owned by the definition. -2 for
  // coordinates of another count or outside their dimension, for a null
  // list, and for an index outside [0, GetSize()); element is then left
  // alone.
  int GetHelement(const int* const* coordinates, VYN_Helement*& element) const;
  int GetHelement(const VYN_intArray& coordinates, VYN_Helement*& element) const;
  int GetHelement(int index, VYN_Helement*& element) const;
  // Stores element at the coordinates; the definition owns it from then on
  // (the element there before is deleted). -2 for a null element or
  // coordinates as above (logged, naming the node); the caller then keeps
  // element. A stored element tells the network VYN_CHANGE_PARAMETERS.
  int SetHelement(const VYN_intArray& coordinates, VYN_Helement* element);
  // Gives the variable of that name the value in every element; 0.
  int SetValue(const std::string& name, const double& value);
  // The parent's position among the node's discrete parents, or -2.
  int GetPosOfDiscParent(int parent) const;
  // The samplers read the shape and the elements.
  const VYN_HelementMatrix& GetHmatrix() const { return elements; }

 protected:
  VYN_HelementMatrix elements;

 private:
  enum class ParentEdit { kAdd, kRemove, kBigger, kSmaller };

  // Applies one reshaping to the index map of the matrix and consolidates
  // the matrix to the result; the matrix stays as it was on a failure.
  template <class Reshape>
  int ReshapeElements(Reshape reshape);
  // A parent edit by the parent's kind (the reaction table of the .cpp);
  // for a discrete child, edit(map, pos, number of parent dimensions)
  // reshapes the index map at the parent's dimension pos.
  template <class Edit>
  int ReactToParent(ParentEdit which, int parent, int pos, Edit edit);
  // AddParent with the dimension the parent takes.
  int AddParentAt(int parent, int pos);
  // Whether the matrix has the shape of the current discrete parents.
  bool FitsParents() const;
  // The number of dimensions before the trailing one.
  int ParentDimensions() const { return elements.GetNumberOfDimensions() - 1; }
 protected:
  // Clone's taking over of source, which Clone runs under the memory guard.
  int TakeOver(VYN_nodeDefinition& source);
};

// The two continuous kinds: a value range (the bounds, -1 and 1 in a new
// definition) beside the elements. Each accepts only a source of its own kind
// (Clone: -2 otherwise).
class VYN_defContinuous : public VYN_defHybrid {
 public:
  using VYN_defHybrid::operator=;

  VYN_defContinuous(int handle, VYN_network* network);
  explicit VYN_defContinuous(VYN_nodeDefinition& source);

  // -567 for a source that is not ready, 0 for this object, -2 for a source
  // of another type id; otherwise bounds and elements are copied, readiness
  // and consistency re-checked and the network's relevance told; 0.
  int Clone(VYN_nodeDefinition& source) override;
  // Exchanges everything but the binding with other
  // (VYN_nodeDefinition::SwapContents).
  int SwapContents(VYN_nodeDefinition& other) override;
  // Stored and read without a check; 0. A new bound tells the network
  // VYN_CHANGE_PARAMETERS.
  int SetUpperBound(double bound) override;
  int GetUpperBound(double& bound) const override;
  int SetLowerBound(double bound) override;
  int GetLowerBound(double& bound) const override;

 protected:
  // Clone without telling the network: the copy constructors' path, so that
  // a network copy leaves the source's network as it was.
  int CopyFrom(VYN_nodeDefinition& source);

 private:
  double lowerBound;
  double upperBound;
 protected:
  // Clone's taking over of source, which Clone runs under the memory guard.
  int TakeOver(VYN_nodeDefinition& source);
};

#endif
