#include "equations/defhequation.h"

VYN_defHEquation::VYN_defHEquation(int nodeHandle, VYN_network* net) : VYN_defContinuous(nodeHandle, net) {
  // Not ready when it could not be made for lack of memory.
  if (ReCreateFromNetworkStructure() == VYN_OUT_OF_MEMORY) ClearFlag(VYN_OBJECT_READY);
}

VYN_defHEquation::VYN_defHEquation(VYN_nodeDefinition& source) : VYN_defContinuous(source) {
  FinishCopy(CopyFrom(source));
}

int VYN_defHEquation::GetType() const { return VYN_HEQUATION; }
const char* VYN_defHEquation::GetTypeName() const { return "HEQUATION"; }
