#ifndef VYN_FORMATS_FORMATS_H
#define VYN_FORMATS_FORMATS_H

#include "network/network.h"

// The maker of the speaker built into the engine for a format id (1 to 8),
// or null when the engine has none for it.
VYN_fileFormatMaker VYN_BuiltInFileFormat(int format);

#endif
