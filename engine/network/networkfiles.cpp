#include "network/network.h"

#include "foundation/errorstrings.h"
#include "formats/formats.h"
#include "formats/text/fileformat.h"
#include "network/refusal.h"

#include <array>
#include <cstddef>
#include <memory>
#include <string>

// Reading and writing network files: the network asks the formats' table
// for a format's speaker.

namespace {

// The maker of each format id (index 1 to 8, index 0 unused), from the
// formats' table; a program (a test) may set its own. A format whose speaker
// is not built into the engine has a null maker and answers as an unknown
// format.
std::array<VYN_fileFormatMaker, VYN_FORMAT_XVYN + 1>& FormatMakers() {
  static std::array<VYN_fileFormatMaker, VYN_FORMAT_XVYN + 1> makers = [] {
    std::array<VYN_fileFormatMaker, VYN_FORMAT_XVYN + 1> table = {};
    for (int f = VYN_FORMAT_ERGO; f <= VYN_FORMAT_XVYN; ++f) {
      const VYN_fileFormatRow* row = VYN_FindFileFormatRow(f);
      table[static_cast<std::size_t>(f)] = row != nullptr ? row->make : nullptr;
    }
    return table;
  }();
  return makers;
}

}  // namespace

int VYN_network::RegisterFileFormat(int format, VYN_fileFormatMaker maker) {
  if (format < VYN_FORMAT_ERGO || format > VYN_FORMAT_XVYN) {
    return VYN_Refuse(nullptr, VYN_OUT_OF_RANGE, "File format " + std::to_string(format) + " is not one of 1 to 8");
  }
  FormatMakers()[static_cast<std::size_t>(format)] = maker;
  return VYN_NO_ERROR;
}

VYN_fileFormatMaker VYN_network::FindFileFormat(int format) {
  if (format < VYN_FORMAT_ERGO || format > VYN_FORMAT_XVYN) return nullptr;
  return FormatMakers()[static_cast<std::size_t>(format)];
}

VYN_fileFormat* VYN_network::CreateFileFormat(const char* name, int& format) {
  if (format == VYN_FORMAT_BY_EXTENSION) format = VYN_FileFormatOfName(name);
  VYN_fileFormatMaker maker = FindFileFormat(format);
  if (maker == nullptr) {
    ErrorH.LogError(VYN_OUT_OF_RANGE, "Unknown File Format");
    return nullptr;
  }
  VYN_fileFormat* speaker = maker(this);
  if (speaker == nullptr) ErrorH.LogError(VYN_OUT_OF_MEMORY);
  return speaker;
}

int VYN_network::ReadFile(const char* name, int format, void* extension) {
  std::unique_ptr<VYN_fileFormat> speaker(CreateFileFormat(name, format));
  if (!speaker) return VYN_OUT_OF_RANGE;
  if (name == nullptr) return ErrorH.LogError(VYN_OUT_OF_RANGE, "No file name to read");
  if (extension != nullptr) speaker->SetUserExtension(extension);
  // A read that cannot begin leaves the network as it was.
  int probed = speaker->ProbeFile(name);
  if (probed != VYN_NO_ERROR) return probed;

  Flush();
  // No relevance notification acts while the file builds the network.
  int savedMask = changeMask;
  changeMask = 0;
  readingFlags = VYN_READING_FILE;
  if (speaker->SuppressIdInUse()) readingFlags |= VYN_SUPPRESS_ID_IN_USE;
  if (speaker->SuppressAcyclic()) readingFlags |= VYN_SUPPRESS_ACYCLIC;
  int res = speaker->ReadNetwork(name);
  speaker.reset();
  readingFlags = 0;
  changeMask = savedMask;

  // Their findings are logged; they never turn a read into a failure.
  if (res == VYN_NO_ERROR) {
    CheckReadiness(1);
    CheckConsistency(1);
  }
  return res;
}

int VYN_network::WriteFile(const char* name, int format, void* extension) {
  if (format == VYN_FORMAT_BY_EXTENSION) format = VYN_FileFormatOfName(name);
  // A format that is only read refuses before anything is made.
  const VYN_fileFormatRow* row = VYN_FindFileFormatRow(format);
  if (row != nullptr && row->writeRefusal != nullptr) {
    return ErrorH.LogError(VYN_OUT_OF_RANGE, row->writeRefusal);
  }
  std::unique_ptr<VYN_fileFormat> speaker(CreateFileFormat(name, format));
  if (!speaker) return VYN_OUT_OF_RANGE;
  if (name == nullptr) return ErrorH.LogError(VYN_OUT_OF_RANGE, "No file name to write");
  if (extension != nullptr) speaker->SetUserExtension(extension);
  return speaker->WriteNetwork(name);
}
