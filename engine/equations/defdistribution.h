#ifndef VYN_EQUATIONS_DEFDISTRIBUTION_H
#define VYN_EQUATIONS_DEFDISTRIBUTION_H

#include "equations/defhybrid.h"

class VYN_network;

// The definition of a continuous chance node: its elements are distributions
// (one per configuration of the discrete parents) whose parameters may name
// the continuous parents. Its value is a VYN_valcontinuous.
class VYN_defDistribution : public VYN_defContinuous {
 public:
  using VYN_defContinuous::operator=;

  // One default element, and a dimension per discrete parent.
  VYN_defDistribution(int handle, VYN_network* network);
  // A copy of a source of this kind (Clone, without telling the network).
  explicit VYN_defDistribution(VYN_nodeDefinition& source);

  int GetType() const override;
  const char* GetTypeName() const override;
};

#endif
