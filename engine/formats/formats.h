#ifndef VYN_FORMATS_FORMATS_H
#define VYN_FORMATS_FORMATS_H

#include "network/network.h"

// One file format of the engine: its id, the file-name extensions that
// choose it (without the dot, compared without regard to case), the maker of
// its speaker, and for a format that is only read the message that refuses a
// write (null for a format that is written).
struct VYN_fileFormatRow {
  int format;
  const char* extensions[2];
  VYN_fileFormatMaker make;
  const char* writeRefusal;
};

// The row of a format id (1 to 8), or null.
const VYN_fileFormatRow* VYN_FindFileFormatRow(int format);
// The format id that the text after the name's last "." chooses, or -2.
int VYN_FileFormatOfName(const char* name);

#endif
