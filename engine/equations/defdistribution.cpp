#include "equations/defdistribution.h"

VYN_defDistribution::VYN_defDistribution(int nodeHandle, VYN_network* net) : VYN_defContinuous(nodeHandle, net) {
  // Not ready when it could not be made for lack of memory.
  if (ReCreateFromNetworkStructure() == VYN_OUT_OF_MEMORY) ClearFlag(VYN_OBJECT_READY);
}

VYN_defDistribution::VYN_defDistribution(VYN_nodeDefinition& source) : VYN_defContinuous(source) {
  FinishCopy(CopyFrom(source));
}

int VYN_defDistribution::GetType() const { return VYN_DISTRIBUTION; }
const char* VYN_defDistribution::GetTypeName() const { return "DISTRIBUTION"; }
