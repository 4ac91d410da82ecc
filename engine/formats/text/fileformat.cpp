#include "formats/text/fileformat.h"

VYN_fileFormat::VYN_fileFormat(VYN_network* net) : network(net) { SetFlag(VYN_OBJECT_READY); }

VYN_fileFormat::~VYN_fileFormat() = default;

bool VYN_fileFormat::SuppressIdInUse() const { return false; }

bool VYN_fileFormat::SuppressAcyclic() const { return false; }

void VYN_fileFormat::SetUserExtension(void*) {}
