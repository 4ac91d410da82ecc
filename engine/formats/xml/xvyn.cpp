#include "formats/xml/xvyn.h"

#include "formats/xml/xmlload.h"
#include "formats/xml/xmlreaderimpl.h"
#include "formats/xml/xmlsave.h"
#include "foundation/errorstrings.h"

#include <cstdio>
#include <new>
#include <string>

VYN_xvynSpeaker::VYN_xvynSpeaker(VYN_network* net) : VYN_fileFormat(net) {}

VYN_xvynSpeaker::~VYN_xvynSpeaker() = default;

int VYN_xvynSpeaker::ReadNetwork(const char* path) {
  // The caller passed its binding as an IXmlBinding* turned into void*.
  return XmlLoad(path, GetNetwork(), static_cast<IXmlBinding*>(userExtension)) ? VYN_NO_ERROR : VYN_FILE_IO_FAILED;
}

int VYN_xvynSpeaker::WriteNetwork(const char* path) {
  return XmlSave(path, GetNetwork(), static_cast<IXmlWriterExtension*>(userExtension)) ? VYN_NO_ERROR
                                                                                    : VYN_FILE_IO_FAILED;
}

int VYN_xvynSpeaker::ProbeFile(const char* path) {
  FILE* file = path != nullptr ? std::fopen(path, "rb") : nullptr;
  if (file != nullptr) {
    std::fclose(file);
    return VYN_NO_ERROR;
  }
  XmlErrorHandler handler;
  handler.Init(path);
  try {
    const std::string text = std::string("Can't open file ") + (path != nullptr ? path : "");
    handler.OnParseError(text.c_str(), 0, 0);
  } catch (const std::bad_alloc&) {
    handler.OnParseError(VYN_errorStringHandler::GetDefaultErrorString(VYN_OUT_OF_MEMORY), 0, 0);
  }
  return VYN_FILE_IO_FAILED;
}

bool VYN_xvynSpeaker::SuppressIdInUse() const { return true; }

bool VYN_xvynSpeaker::SuppressAcyclic() const { return true; }

void VYN_xvynSpeaker::SetUserExtension(void* extension) { userExtension = extension; }
