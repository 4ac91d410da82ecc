/*
 * Holds the expected utilities of a utility node in one owned matrix, which starts as a single
 * zero. The matrix is replaced by copying another value's matrix, by SetValue, or by rescaling in
 * place. Clone and ReCreateFromNetworkStructure both begin with a deep CleanUp, so the matrix is
 * empty until refilled, and both end by rechecking readiness. The copy constructor goes through
 * Clone via FinishCopy. GetMinimumUtility and GetMaximumUtility feed NormalizeExpectedUtilities,
 * which maps every defined entry onto a new range.
 */
#include "definitions/valexpectedutility.h"

#include "foundation/doublearray.h"
#include "foundation/errorstrings.h"
#include "foundation/general.h"
#include <utility>

VYN_expectedUtility::VYN_expectedUtility(int nodeHandle, VYN_network* net)
    : VYN_nodeValue(nodeHandle, net) {
  utilityMatrix.SetupSingleZero();
  SetFlag(VYN_OBJECT_READY);
}

VYN_expectedUtility::VYN_expectedUtility(VYN_nodeValue& source) : VYN_nodeValue(source) {
  FinishCopy(Clone(source));
}

VYN_expectedUtility::~VYN_expectedUtility() { VYN_expectedUtility::CleanUp(0); }

void VYN_expectedUtility::CleanUp(int deep) {
  VYN_nodeValue::CleanUp(deep);
  if (deep != 0) utilityMatrix.CleanUp();
  CheckReadiness(0);
}

int VYN_expectedUtility::operator=(VYN_nodeValue& source) { return Clone(source); }

int VYN_expectedUtility::Clone(VYN_nodeValue& source) {
  if (!source.IsReady()) return VYN_OBJECT_NOT_READY;
  // Tested before the deep CleanUp below, which would otherwise empty the very matrix about to be
  // copied.
  if (&source == this) return VYN_NO_ERROR;
  CleanUp(1);
  int res = VYN_nodeValue::Clone(source);
  if (res != VYN_NO_ERROR) return res;
  VYN_Dmatrix* utilities = nullptr;
  if (source.GetType() == VYN_EXPECTEDUTILITY) {
    if (source.GetValue(&utilities) == VYN_NO_ERROR && utilities != nullptr) {
      // The matrix assignment yields a status code, so an allocation failure ends the clone with
      // that code.
      res = utilityMatrix = *utilities;
    }
  } else {
    res = ReCreateFromNetworkStructure();
  }
  if (res != VYN_NO_ERROR) return res;
  CheckReadiness(1);
  CheckConsistency(1);
  return VYN_NO_ERROR;
}

int VYN_expectedUtility::ReCreateFromNetworkStructure() {
  CleanUp(1);
  int res = utilityMatrix.SetupSingleZero();
  CheckReadiness(1);
  return res;
}

int VYN_expectedUtility::GetType() const { return VYN_EXPECTEDUTILITY; }

int VYN_expectedUtility::SwapContents(VYN_nodeValue& other) {
  // The static_cast below is only reached once SwapBase has accepted other.
  if (!SwapBase(other)) return VYN_WRONG_NODE_TYPE;
  utilityMatrix.SwapContents(static_cast<VYN_expectedUtility&>(other).utilityMatrix);
  return VYN_NO_ERROR;
}

int VYN_expectedUtility::GetValue(VYN_Dmatrix** out) {
  if (out == nullptr) return VYN_OUT_OF_RANGE;
  *out = &utilityMatrix;
  return VYN_NO_ERROR;
}

int VYN_expectedUtility::SetValue(const VYN_Dmatrix& matrix) { return utilityMatrix = matrix; }

double VYN_expectedUtility::GetMaximumUtility() const {
  const VYN_doubleArray& data = utilityMatrix.GetItems();
  if (data.GetSize() == 0) return VYN_UNDEF;
  double best = data.Subscript(0);
  for (int i = 1; i < data.GetSize(); ++i) {
    if (data.Subscript(i) > best) best = data.Subscript(i);
  }
  return best;
}

double VYN_expectedUtility::GetMinimumUtility() const {
  const VYN_doubleArray& data = utilityMatrix.GetItems();
  if (data.GetSize() == 0) return VYN_UNDEF;
  double best = data.Subscript(0);
  for (int i = 1; i < data.GetSize(); ++i) {
    if (data.Subscript(i) < best) best = data.Subscript(i);
  }
  return best;
}

int VYN_expectedUtility::NormalizeExpectedUtilities(double lowerBound, double upperBound,
                                                    double newLow, double newHigh) {
  VYN_doubleArray& data = utilityMatrix.GetItems();
  if (data.GetSize() == 0) return VYN_OUT_OF_RANGE;
  double lo = GetMinimumUtility();
  double hi = GetMaximumUtility();
  // Equal bounds count as no bounds; otherwise the range widens to include them. For example,
  // entries {2, 6} with bounds 0 and 10 give lo 0 and hi 10, while bounds 5 and 5 leave lo 2 and
  // hi 6.
  if (lowerBound != upperBound) {
    if (lo > lowerBound) lo = lowerBound;
    if (upperBound >= hi) hi = upperBound;
  }
  if (lo == hi || newLow == newHigh) {
    data.FillWith(newHigh);
    return VYN_NO_ERROR;
  }
  // The same range on both sides makes the mapping the identity, so nothing is written.
  if (newLow == lo && newHigh == hi) return VYN_NO_ERROR;
  for (int i = 0; i < data.GetSize(); ++i) {
    double v = data.Subscript(i);
    if (v == VYN_UNDEF) continue;
    // With lo 0 and hi 10 mapped onto [0, 1], 2 becomes 0.2 and 6 becomes 0.6.
    data.Subscript(i) = newLow + (newHigh - newLow) * (v - lo) / (hi - lo);
  }
  return VYN_NO_ERROR;
}
