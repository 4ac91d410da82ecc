#include "network/network.h"

#include "foundation/errorstrings.h"
#include "formats/formats.h"
#include "formats/text/fileformat.h"
#include "network/dbnimpl.h"
#include "network/refusal.h"

#include <array>
#include <cstddef>
#include <memory>
#include <new>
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

// A copy of the network and its records into kept, taken before a read
// changes anything; 0, or -42 (logged) when no memory can be had for it. A
// network that is not ready (cleaned up) has nothing a copy could keep.
int KeepForRead(VYN_network& network, const char* name, std::unique_ptr<VYN_network>& kept) {
  if (!network.IsReady()) return VYN_NO_ERROR;
  int res = VYN_OUT_OF_MEMORY;
  try {
    kept.reset(new (std::nothrow) VYN_network(1, network.GetGrowStep()));
    if (kept) res = kept->Copy(network, false);
    if (res == VYN_NO_ERROR) res = (kept->Documentation() = network.Documentation());
  } catch (const std::bad_alloc&) {
    res = VYN_OUT_OF_MEMORY;
  }
  if (res == VYN_NO_ERROR) return res;
  kept.reset();
  const std::string message =
      std::string("Not enough memory to keep the network while ") + name + " is read; the read is refused";
  return ErrorH.LogError(VYN_OUT_OF_MEMORY, message.c_str());
}

// Puts the kept network back after a failed read; 0 or -42 (logged).
int RestoreAfterRead(VYN_network& network, VYN_network& kept) {
  // The partial network goes first, so that its memory serves the copy.
  network.Flush();
  int res = VYN_OUT_OF_MEMORY;
  try {
    res = network.Copy(kept, false);
    if (res == VYN_NO_ERROR) res = (network.Documentation() = kept.Documentation());
  } catch (const std::bad_alloc&) {
    res = VYN_OUT_OF_MEMORY;
  }
  if (res == VYN_NO_ERROR) return res;
  return ErrorH.LogError(VYN_OUT_OF_MEMORY, "Not enough memory to put the network back after the failed read");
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
  // A read that fails later leaves the network as it was too: a copy taken
  // before anything changes is put back. Without memory for it the read is
  // refused here.
  // The temporal extension is set aside as it is, rather than copied: a copy
  // starts without the evidence of later slices.
  std::unique_ptr<VYN_dbnImpl> keptDbn = std::move(dbn);
  std::unique_ptr<VYN_network> kept;
  int keptRes = KeepForRead(*this, name, kept);
  if (keptRes != VYN_NO_ERROR) {
    dbn = std::move(keptDbn);
    return keptRes;
  }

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
  if (res != VYN_NO_ERROR && kept) {
    if (RestoreAfterRead(*this, *kept) == VYN_NO_ERROR) dbn = std::move(keptDbn);
    changeMask = savedMask;
    return res;
  }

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
