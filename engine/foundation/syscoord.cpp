/*
 * Walks the cells of a linked multi-dimensional matrix, keeping one coordinate per dimension, a
 * lock flag per dimension and the matching flat index. Linking through a node definition or value
 * fetches its matrix, then sizes both arrays to the matrix's dimension count. Every step first
 * checks through LinkedDimensions that the arrays still match the matrix. Next and Previous step
 * like an odometer over the unlocked dimensions, with the last dimension moving fastest.
 * RecomputeIndex turns the coordinates back into the index through the matrix's stride table.
 */
#include "foundation/syscoord.h"

#include "foundation/dmatrix.h"
#include "foundation/errorstrings.h"
#include "network/nodedef.h"
#include "network/nodeval.h"

VYN_sysCoordinates::VYN_sysCoordinates() = default;

VYN_sysCoordinates::VYN_sysCoordinates(VYN_Dmatrix& m) { LinkTo(m); }

VYN_sysCoordinates::~VYN_sysCoordinates() {
  coordinates.CleanUp();
  locks.CleanUp();
}

int VYN_sysCoordinates::LinkTo(VYN_Dmatrix& m) {
  // Linking always succeeds and resets the position and the locks, even when linking again to the
  // same matrix.
  matrix = &m;
  Initialize();
  return VYN_NO_ERROR;
}

VYN_sysCoordinates::VYN_sysCoordinates(VYN_nodeDefinition& def) { LinkTo(def); }

VYN_sysCoordinates::VYN_sysCoordinates(VYN_nodeValue& val) { LinkTo(val); }

int VYN_sysCoordinates::LinkTo(VYN_nodeDefinition& def) {
  VYN_Dmatrix* m = nullptr;
  int res = def.GetDefinition(&m);
  if (res != VYN_NO_ERROR) return res;
  // A successful call that yields no matrix is reported as VYN_OUT_OF_RANGE and leaves the old
  // link in place.
  if (m == nullptr) return VYN_OUT_OF_RANGE;
  return LinkTo(*m);
}

int VYN_sysCoordinates::LinkTo(VYN_nodeValue& val) {
  VYN_Dmatrix* m = nullptr;
  int res = val.GetValue(&m);
  if (res != VYN_NO_ERROR) return res;
  if (m == nullptr) return VYN_OUT_OF_RANGE;
  return LinkTo(*m);
}

void VYN_sysCoordinates::Initialize() {
  // An unlinked object sizes both arrays to 0.
  int n = matrix != nullptr ? matrix->GetNumberOfDimensions() : 0;
  index = 0;
  // A failed allocation leaves arrays that do not match the matrix, which
  // every step then refuses.
  if (coordinates.SetSize(n) == VYN_NO_ERROR) {
    // Items fill the whole capacity, so the list view shows every coordinate.
    for (int i = 0; i < n; i++) coordinates.Add(0);
  }
  if (locks.SetSize(n) == VYN_NO_ERROR) locks.FillWith(0);
}

int VYN_sysCoordinates::LinkedDimensions() const {
  if (matrix == nullptr) return -1;
  int n = matrix->GetNumberOfDimensions();
  // Gives -1 both when unlinked and when a resize in Initialize failed, so callers test for n <=
  // 0.
  if (coordinates.GetSize() != n || locks.GetSize() != n) return -1;
  return n;
}

bool VYN_sysCoordinates::CoordinatesValid(int n) const {
  // The n > 0 test comes first because LinkedDimensions gives -1 without a matrix, which keeps the
  // matrix calls from running while unlinked.
  return n > 0 && matrix->GetSize() > 0 && matrix->Ok(coordinates);
}

void VYN_sysCoordinates::RecomputeIndex(int n) {
  const VYN_intArray& strides = matrix->GetPreProd();
  int i = 0;
  // The flat index is the stride-weighted sum: with strides 3 and 1, coordinates (1, 2) give 1*3 +
  // 2*1 = 5.
  for (int d = 0; d < n; d++) i += coordinates.Subscript(d) * strides.Subscript(d);
  index = i;
}

void VYN_sysCoordinates::GoFirst() {
  index = 0;
  // Locked coordinates are reset too; locks only restrict Next and Previous.
  coordinates.FillWith(0);
}

void VYN_sysCoordinates::GoLast() {
  int n = LinkedDimensions();
  if (n <= 0 || matrix->GetSize() == 0) {
    GoFirst();
    return;
  }
  for (int d = 0; d < n; d++) coordinates.Subscript(d) = matrix->GetSizeOfDimension(d) - 1;
  index = matrix->GetSize() - 1;
}

int VYN_sysCoordinates::GoTo(int i) {
  int n = LinkedDimensions();
  if (n <= 0 || i < 0 || i >= matrix->GetSize()) {
    GoFirst();
    return VYN_OUT_OF_RANGE;
  }
  // Computed here rather than by IndexToCoordinates, which would empty the
  // list view of the coordinates.
  const VYN_intArray& strides = matrix->GetPreProd();
  int rest = i;
  for (int d = 0; d < n; d++) {
    // With strides 3 and 1, i = 5 gives 5/3 = 1 with rest 2, then 2/1 = 2, so the coordinates
    // become (1, 2).
    coordinates.Subscript(d) = rest / strides.Subscript(d);
    rest %= strides.Subscript(d);
  }
  index = i;
  return VYN_NO_ERROR;
}

int VYN_sysCoordinates::GoToCurrentPosition() {
  int n = LinkedDimensions();
  if (!CoordinatesValid(n)) {
    GoFirst();
    return VYN_OUT_OF_RANGE;
  }
  RecomputeIndex(n);
  return VYN_NO_ERROR;
}

int VYN_sysCoordinates::Next() {
  int n = LinkedDimensions();
  if (!CoordinatesValid(n)) return VYN_OUT_OF_RANGE;
  // Finds the last dimension that is unlocked and below its maximum: with sizes 2 and 3 and no
  // locks, (0, 2) skips dimension 1 and steps dimension 0, giving (1, 0).
  int d = n - 1;
  while (d >= 0 && (locks.Subscript(d) != 0 || coordinates.Subscript(d) == matrix->GetSizeOfDimension(d) - 1)) d--;
  // When every unlocked dimension is at its maximum, this is the last reachable cell and the
  // position stays.
  if (d < 0) return VYN_OUT_OF_RANGE;
  coordinates.Subscript(d)++;
  for (int e = d + 1; e < n; e++) {
    if (locks.Subscript(e) == 0) coordinates.Subscript(e) = 0;
  }
  RecomputeIndex(n);
  return VYN_NO_ERROR;
}

int VYN_sysCoordinates::Previous() {
  int n = LinkedDimensions();
  if (!CoordinatesValid(n)) return VYN_OUT_OF_RANGE;
  // Mirrors Next: the last unlocked dimension above 0 steps down and later unlocked ones go to
  // their maximum, so (1, 0) becomes (0, 2).
  int d = n - 1;
  while (d >= 0 && (locks.Subscript(d) != 0 || coordinates.Subscript(d) == 0)) d--;
  if (d < 0) return VYN_OUT_OF_RANGE;
  coordinates.Subscript(d)--;
  for (int e = d + 1; e < n; e++) {
    if (locks.Subscript(e) == 0) coordinates.Subscript(e) = matrix->GetSizeOfDimension(e) - 1;
  }
  RecomputeIndex(n);
  return VYN_NO_ERROR;
}

void VYN_sysCoordinates::LockCoordinate(int d) {
  if (d >= 0 && d < locks.GetSize()) locks.Subscript(d) = 1;
}

void VYN_sysCoordinates::UnlockCoordinate(int d) {
  if (d >= 0 && d < locks.GetSize()) locks.Subscript(d) = 0;
}

void VYN_sysCoordinates::UnlockAll() { locks.FillWith(0); }

bool VYN_sysCoordinates::IsLocked(int d) const {
  return d >= 0 && d < locks.GetSize() && locks.Subscript(d) != 0;
}

// Makes no link or range check: the matrix must be linked and index must lie inside it.
double& VYN_sysCoordinates::UncheckedValue() { return matrix->GetItems().Subscript(index); }

double& VYN_sysCoordinates::CheckedValue() {
  if (matrix == nullptr) {
    // Without a link the caller writes into a zeroed spare that no matrix reads.
    spare = 0.0;
    return spare;
  }
  return matrix->Subscript(index);
}
