#ifndef VYN_FORMATS_TEXT_FILEFORMAT_H
#define VYN_FORMATS_TEXT_FILEFORMAT_H

#include "foundation/vynobject.h"

class VYN_network;

// Abstract base of every file-format object ("speaker"). A speaker is bound
// to one network when it is made, serves one VYN_network::ReadFile or
// WriteFile and is then deleted; it reads and builds the network only through
// the network's public operations. The network does not own it.
class VYN_fileFormat : public VYN_object {
 public:
  // Binds the network (not owned); the speaker is ready.
  explicit VYN_fileFormat(VYN_network* network);
  VYN_fileFormat(const VYN_fileFormat&) = delete;
  VYN_fileFormat& operator=(const VYN_fileFormat&) = delete;
  ~VYN_fileFormat() override;

  // Parses the named file into the bound network; 0 or a negative status
  // (VYN_SYNTAX_ERROR after logging the message, VYN_FILE_IO_FAILED when the
  // file cannot be opened, among others).
  virtual int ReadNetwork(const char* name) = 0;
  // Writes the bound network to the named file without changing it; 0 or a
  // negative status.
  virtual int WriteNetwork(const char* name) = 0;
  // True when the network must skip its identifier-uniqueness test (or its
  // cycle test) while this format is read; false in the base.
  virtual bool SuppressIdInUse() const;
  virtual bool SuppressAcyclic() const;
  // The caller's extension object of ReadFile or WriteFile; the base ignores
  // it.
  virtual void SetUserExtension(void* extension);

 protected:
  VYN_network* network;
};

#endif
