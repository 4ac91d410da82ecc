#include "formats/xml/xvyn.h"

#include "formats/xml/xmlload.h"
#include "formats/xml/xmlsave.h"
#include "foundation/errorstrings.h"

#include <new>
#include <utility>

VYN_xvynSpeaker::VYN_xvynSpeaker(VYN_network* net) : VYN_fileFormat(net) {}

VYN_xvynSpeaker::~VYN_xvynSpeaker() = default;

int VYN_xvynSpeaker::ReadNetwork(const char* path) {
  // The load that ProbeFile began on this path goes on in the file it opened.
  std::unique_ptr<XmlNetworkLoad> begun = std::move(probed);
  if (TakeProbedInput(path) && begun != nullptr) return Answer(*begun, begun->Finish());
  begun.reset();
  // The caller passed its binding as an IXmlBinding* turned into void*.
  XmlNetworkLoad load;
  const bool read = load.Begin(path, GetNetwork(), static_cast<IXmlBinding*>(userExtension)) && load.Finish();
  return Answer(load, read);
}

int VYN_xvynSpeaker::Answer(const XmlNetworkLoad& load, bool read) {
  if (read) return VYN_NO_ERROR;
  // A load that ran out of memory (it logged where) fails the read with -42.
  return load.RanOutOfMemory() ? NoteOutOfMemory() : VYN_FILE_IO_FAILED;
}

int VYN_xvynSpeaker::WriteNetwork(const char* path) {
  if (CheckWrittenIdentifiers("network XML", VYN_FILE_IO_FAILED) != VYN_NO_ERROR) return VYN_FILE_IO_FAILED;
  int res = XmlCheckSavable(GetNetwork());
  if (res != VYN_NO_ERROR) return res;
  auto* extension = static_cast<IXmlWriterExtension*>(userExtension);
  res = WriteStreamSafely(path, [this, extension](FILE* stream) { return XmlSave(stream, GetNetwork(), extension); });
  // Every failure but one for want of memory answers -103.
  return res == VYN_NO_ERROR || res == VYN_OUT_OF_MEMORY ? res : VYN_FILE_IO_FAILED;
}

int VYN_xvynSpeaker::ProbeFile(const char* path) {
  probed.reset(new (std::nothrow) XmlNetworkLoad());
  if (probed == nullptr) {
    ErrorH.LogError(VYN_OUT_OF_MEMORY);
    return NoteOutOfMemory();
  }
  if (!probed->Begin(path, GetNetwork(), static_cast<IXmlBinding*>(userExtension))) {
    const int res = Answer(*probed, false);
    probed.reset();
    return res;
  }
  KeepProbedInput(path);
  return VYN_NO_ERROR;
}

bool VYN_xvynSpeaker::WritesSubmodelId(int) const { return true; }

bool VYN_xvynSpeaker::BoundsWrittenIdentifiers() const { return false; }

bool VYN_xvynSpeaker::SuppressIdInUse() const { return true; }

bool VYN_xvynSpeaker::SuppressAcyclic() const { return true; }

void VYN_xvynSpeaker::SetUserExtension(void* extension) { userExtension = extension; }
