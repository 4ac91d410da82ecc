#ifndef VYN_FOUNDATION_SYSCOORD_H
#define VYN_FOUNDATION_SYSCOORD_H

#include "foundation/intarray.h"
#include "foundation/vynobject.h"

class VYN_Dmatrix;
class VYN_nodeDefinition;
class VYN_nodeValue;

// Walks the elements of one VYN_Dmatrix (not owned) like an odometer, keeping
// the coordinates and the linear index of the current element in step. Locked
// dimensions keep their coordinate, so a walk covers the sub-table in which
// they stay fixed. It does not use the ready bit.
//
// A walk over a sub-table: lock the fixed dimensions, write their coordinates
// (and 0 for the free ones) into Coordinates(), GoToCurrentPosition, then visit
// the element and call Next until it answers VYN_OUT_OF_RANGE.
class VYN_sysCoordinates : public VYN_object {
 public:
  // Not linked: no matrix, empty arrays, index 0.
  VYN_sysCoordinates();
  explicit VYN_sysCoordinates(VYN_Dmatrix& m);
  // Linked to the table of a definition or the matrix of a value (LinkTo);
  // one without a matrix leaves the iterator not linked.
  explicit VYN_sysCoordinates(VYN_nodeDefinition& def);
  explicit VYN_sysCoordinates(VYN_nodeValue& val);
  VYN_sysCoordinates(const VYN_sysCoordinates&) = default;
  VYN_sysCoordinates& operator=(const VYN_sysCoordinates&) = default;
  ~VYN_sysCoordinates() override;

  // Links to m and initialises; always 0.
  int LinkTo(VYN_Dmatrix& m);
  // Links to the definition's table (GetDefinition) or the value's matrix
  // (GetValue). A kind without a matrix answers its code (such as
  // VYN_WRONG_NODE_TYPE) and the iterator stays as it was.
  int LinkTo(VYN_nodeDefinition& def);
  int LinkTo(VYN_nodeValue& val);
  // One zero coordinate per dimension, no lock, index 0.
  void Initialize();

  // Index 0 and every coordinate 0, locked ones included.
  void GoFirst();
  // The last element: every coordinate its size minus 1, locked ones included.
  void GoLast();
  // Moves to linear index i; for i outside the matrix VYN_OUT_OF_RANGE, and
  // the iterator stands at the first element.
  int GoTo(int i);
  // Recomputes the index from the coordinates written by the caller; invalid
  // coordinates send the iterator to the first element with VYN_OUT_OF_RANGE.
  int GoToCurrentPosition();
  // One odometer step over the free dimensions; VYN_OUT_OF_RANGE at the end
  // of the walk (or when not linked, or the matrix changed shape, or the
  // coordinates are invalid), with nothing changed.
  int Next();
  int Previous();

  // Lock flags; a dimension out of range is ignored.
  void LockCoordinate(int d);
  void UnlockCoordinate(int d);
  void UnlockAll();
  bool IsLocked(int d) const;

  // The element at the current index, unchecked.
  double& UncheckedValue();
  // The element at the current index; an index outside the matrix (or no
  // matrix) answers a spare element that nothing reads.
  double& CheckedValue();

  // One coordinate per dimension; callers may write them and then call
  // GoToCurrentPosition.
  VYN_intArray& Coordinates() { return coordinates; }
  const VYN_intArray& Coordinates() const { return coordinates; }
  int GetIndex() const { return index; }
  VYN_Dmatrix* Matrix() const { return matrix; }

 private:
  // The dimension count of the linked matrix, or -1 when the iterator's
  // arrays no longer match it (not linked, or the matrix was reshaped).
  int LinkedDimensions() const;
  bool CoordinatesValid(int n) const;
  void RecomputeIndex(int n);

  VYN_Dmatrix* matrix = nullptr;
  VYN_intArray coordinates;
  int index = 0;
  VYN_intArray locks;
  double spare = 0.0;
};

#endif
