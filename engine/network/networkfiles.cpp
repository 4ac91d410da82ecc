#include "network/network.h"

#include "foundation/errorstrings.h"
#include "formats/formats.h"
#include "formats/text/fileformat.h"
#include "network/casemanager.h"
#include "network/dbnimpl.h"
#include "network/node.h"
#include "network/refusal.h"
#include "network/submodel.h"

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

}  // namespace

int VYN_network::KeepForRead(const char* name, KeptForRead& keptForRead) {
  keptForRead.dbn = std::move(dbn);
  if (!IsReady()) return VYN_NO_ERROR;
  std::unique_ptr<VYN_network>& kept = keptForRead.net;
  // The records, settings, cases and submodels are copied while the table
  // is held aside, so the copy holds no nodes; the nodes then move over with
  // their table instead of being copied one by one.
  std::unique_ptr<VYN_nodeEntry[]> table = std::move(entries);
  const int slots = capacity;
  const int allocated = allocatedSlots;
  capacity = 0;
  allocatedSlots = 0;
  std::unique_ptr<VYN_nodeEntry[]> fresh;
  int res = VYN_OUT_OF_MEMORY;
  try {
    kept.reset(new (std::nothrow) VYN_network(1, growStep));
    if (kept) res = kept->Copy(*this, false);
    if (res == VYN_NO_ERROR) res = (kept->documentation = documentation);
    if (res == VYN_NO_ERROR && slots > 0) {
      fresh.reset(new (std::nothrow) VYN_nodeEntry[slots]);
      if (!fresh) res = VYN_OUT_OF_MEMORY;
    }
  } catch (const std::bad_alloc&) {
    res = VYN_OUT_OF_MEMORY;
  }
  if (res != VYN_NO_ERROR) {
    entries = std::move(table);
    capacity = slots;
    allocatedSlots = allocated;
    kept.reset();
    dbn = std::move(keptForRead.dbn);
    const std::string message =
        std::string("Not enough memory to keep the network while ") + name + " is read; the read is refused";
    return ErrorH.LogError(VYN_OUT_OF_MEMORY, message.c_str());
  }

  kept->entries = std::move(table);
  kept->capacity = slots;
  kept->allocatedSlots = allocated;
  kept->numberOfNodes = numberOfNodes;
  kept->numberOfTargets = numberOfTargets;
  kept->knownAcyclic = knownAcyclic;
  kept->AssumeAnyEvidenceState();
  for (int i = 0; i < slots; ++i) {
    if (kept->entries[i].node != nullptr) kept->entries[i].node->SetNetwork(kept.get());
  }
  kept->RebuildIdIndex();
  // This network gets an empty table of the same size, as Flush leaves it.
  entries = std::move(fresh);
  capacity = slots;
  allocatedSlots = slots;
  return VYN_NO_ERROR;
}

int VYN_network::RestoreAfterRead(KeptForRead& keptForRead) {
  VYN_network& kept = *keptForRead.net;
  // The cases are copied (a case belongs to its network); everything else
  // moves back, the nodes with their table.
  std::unique_ptr<VYN_caseManager> cases;
  try {
    cases = std::make_unique<VYN_caseManager>(*this, *kept.caseManager);
  } catch (const std::bad_alloc&) {
    cases.reset();
  }
  Flush();
  entries = std::move(kept.entries);
  capacity = kept.capacity;
  allocatedSlots = kept.allocatedSlots;
  numberOfNodes = kept.numberOfNodes;
  numberOfTargets = kept.numberOfTargets;
  knownAcyclic = kept.knownAcyclic;
  kept.capacity = 0;
  kept.allocatedSlots = 0;
  kept.numberOfNodes = 0;
  AssumeAnyEvidenceState();
  for (int i = 0; i < capacity; ++i) {
    if (entries[i].node != nullptr) entries[i].node->SetNetwork(this);
  }
  RebuildIdIndex();
  submodels.swap(kept.submodels);
  submodels->SetNetwork(this);
  kept.submodels->SetNetwork(&kept);
  creation = kept.creation;
  userProperties = kept.userProperties;
  documentation = kept.documentation;
  CopySettings(kept);
  partialOrdering = kept.partialOrdering;
  dbn = std::move(keptForRead.dbn);
  if (cases) {
    caseManager = std::move(cases);
    return VYN_NO_ERROR;
  }
  return ErrorH.LogError(VYN_OUT_OF_MEMORY, "Not enough memory to put the cases back after the failed read");
}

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
  // A read that fails later leaves the network as it was too: what it held
  // is kept aside before anything changes and put back. Without memory for
  // that the read is refused here.
  KeptForRead kept;
  int keptRes = KeepForRead(name, kept);
  if (keptRes != VYN_NO_ERROR) return keptRes;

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
  if (res != VYN_NO_ERROR && kept.net) {
    RestoreAfterRead(kept);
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
