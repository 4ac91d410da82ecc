#ifndef VYN_EQUATIONS_DEFHEQUATION_H
#define VYN_EQUATIONS_DEFHEQUATION_H

#include "equations/defhybrid.h"

class VYN_network;

// The definition of a continuous deterministic node: its elements are equation
// elements, expressions of the continuous parents with inverses for them. Its
// value is a VYN_valcontinuous.
class VYN_defHEquation : public VYN_defContinuous {
 public:
  using VYN_defContinuous::operator=;

  // One default element, and a dimension per discrete parent.
  VYN_defHEquation(int handle, VYN_network* network);
  // A copy of a source of this kind (Clone, without telling the network).
  explicit VYN_defHEquation(VYN_nodeDefinition& source);

  int GetType() const override;
  const char* GetTypeName() const override;
};

#endif
