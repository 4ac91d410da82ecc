#ifndef VYN_DEFINITIONS_VALEXPECTEDUTILITY_H
#define VYN_DEFINITIONS_VALEXPECTEDUTILITY_H

#include "foundation/dmatrix.h"
#include "network/nodeval.h"

class VYN_network;

// The value of a utility node: its expected utilities, which the
// influence-diagram solvers store (one dimension per indexing parent when
// there are any; a single entry otherwise). An entry equal to VYN_UNDEF means
// the utility is not available. A utility node takes no evidence: the
// evidence operations answer VYN_WRONG_NODE_TYPE.
class VYN_expectedUtility : public VYN_nodeValue {
 public:
  using VYN_nodeValue::operator=;

  // A single expected utility, 0.
  VYN_expectedUtility(int handle, VYN_network* network);
  // The base binding, then Clone(source).
  explicit VYN_expectedUtility(VYN_nodeValue& source);
  VYN_expectedUtility(const VYN_expectedUtility&) = delete;
  ~VYN_expectedUtility() override;

  // With deep set also empties the utilities.
  void CleanUp(int deep = 0) override;
  // The same as Clone.
  int operator=(VYN_nodeValue& source) override;
  // Takes over another value: -567 for a source that is not ready. Another
  // expected-utility value's matrix is copied; from any other kind the value
  // is rebuilt.
  int Clone(VYN_nodeValue& source) override;
  // A single expected utility, 0; flags and indexing parents dropped.
  int ReCreateFromNetworkStructure() override;
  int GetType() const override;
  // Exchanges everything but the binding with other (VYN_nodeValue::SwapContents).
  int SwapContents(VYN_nodeValue& other) override;
  // The expected utilities themselves (owned by this value).
  int GetValue(VYN_Dmatrix** out) override;
  // Copies the matrix, of any shape, without test.
  int SetValue(const VYN_Dmatrix& matrix) override;

  // The largest and the smallest entry (undefined ones count as numbers);
  // VYN_UNDEF for a value without entries.
  double GetMaximumUtility() const;
  double GetMinimumUtility() const;
  // Maps the entries linearly from [lo, hi] onto [newLow, newHigh], where lo
  // and hi are the smallest and largest entry, widened to cover
  // [lowerBound, upperBound] when the two bounds differ. Entries equal to
  // VYN_UNDEF stay; a degenerate range makes every entry newHigh. Tells
  // nobody. 0, or -2 for a value without entries.
  int NormalizeExpectedUtilities(double lowerBound, double upperBound, double newLow,
                                 double newHigh);

 private:
  VYN_Dmatrix utilityMatrix;
};

#endif
