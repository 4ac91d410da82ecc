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
#include <utility>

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

// Logs "<before><name><after>" under code (the code's own text when there is
// no memory for the message); code.
int LogAboutFile(int code, const char* before, const char* name, const char* after) {
  try {
    const std::string message = std::string(before) + (name != nullptr ? name : "") + after;
    return ErrorH.LogError(code, message.c_str());
  } catch (const std::bad_alloc&) {
    return ErrorH.LogError(code);
  }
}

// The answer when CreateFileFormat made no speaker for format (it logged
// why): -42 when the format has one and memory ran out, else -2.
int NoSpeaker(int format) {
  return VYN_network::FindFileFormat(format) != nullptr ? VYN_OUT_OF_MEMORY : VYN_OUT_OF_RANGE;
}

// A read whose speaker ran out of memory fails with -42.
int ReadOutOfMemory(const char* name) {
  return LogAboutFile(VYN_OUT_OF_MEMORY, "Not enough memory to read ", name, "");
}

}  // namespace

int VYN_network::KeepForRead(const char* name, KeptForRead& keptForRead) {
  keptForRead.dbn = std::move(dbn);
  if (!IsReady()) return VYN_NO_ERROR;
  std::unique_ptr<VYN_network>& kept = keptForRead.net;
  // All that must be allocated is made before anything moves: the keep, the
  // submodel table this network reads into, the copies of the records it
  // starts the read with (a read keeps the records the file does not set)
  // and its empty node table.
  std::unique_ptr<VYN_nodeEntry[]> fresh;
  int res = VYN_OUT_OF_MEMORY;
  // The submodel table's own refusal is said below, in the read's terms.
  VYN_quietRefusals quietSteps;
  try {
    kept.reset(new (std::nothrow) VYN_network(1, growStep));
    if (kept && kept->IsReady()) res = kept->submodels->ReCreateFlushed(kept.get(), *submodels);
    if (res == VYN_NO_ERROR) res = (kept->creation = creation);
    if (res == VYN_NO_ERROR) res = (kept->userProperties = userProperties);
    if (res == VYN_NO_ERROR) res = (kept->documentation = documentation);
    if (res == VYN_NO_ERROR && capacity > 0) {
      fresh.reset(new (std::nothrow) VYN_nodeEntry[capacity]);
      if (!fresh) res = VYN_OUT_OF_MEMORY;
    }
  } catch (const std::bad_alloc&) {
    res = VYN_OUT_OF_MEMORY;
  }
  if (res != VYN_NO_ERROR) {
    kept.reset();
    dbn = std::move(keptForRead.dbn);
    return LogAboutFile(VYN_OUT_OF_MEMORY, "Not enough memory to keep the network while ", name,
                        " is read; the read is refused");
  }

  // From here on nothing allocates or fails. The originals go into the keep
  // as they are; this network takes what was made above.
  creation.Swap(kept->creation);
  userProperties.Swap(kept->userProperties);
  documentation.Swap(kept->documentation);
  submodels->Swap(*kept->submodels);
  caseManager->SwapCases(*kept->caseManager);
  partialOrdering.Swap(kept->partialOrdering);
  kept->TakeSettings(*this);
  kept->flags = flags;
  kept->entries = std::move(entries);
  kept->capacity = capacity;
  kept->allocatedSlots = allocatedSlots;
  kept->numberOfNodes = numberOfNodes;
  kept->knownAcyclic = knownAcyclic;
  std::swap(kept->idIndex, idIndex);
  kept->AssumeAnyEvidenceState();
  for (int i = 0; i < kept->capacity; ++i) {
    if (kept->entries[i].node != nullptr) kept->entries[i].node->SetNetwork(kept.get());
  }
  // This network gets an empty table of the same size, as Flush leaves it.
  entries = std::move(fresh);
  allocatedSlots = capacity;
  FlushAllButSubmodels();
  return VYN_NO_ERROR;
}

void VYN_network::RestoreAfterRead(KeptForRead& keptForRead) {
  VYN_network& kept = *keptForRead.net;
  // What the read built goes; what it made of the submodels, cases and
  // records goes into the keep in exchange for the originals.
  DeleteAllNodesQuietly();
  dbn.reset();
  entries = std::move(kept.entries);
  capacity = kept.capacity;
  allocatedSlots = kept.allocatedSlots;
  numberOfNodes = kept.numberOfNodes;
  knownAcyclic = kept.knownAcyclic;
  kept.capacity = 0;
  kept.allocatedSlots = 0;
  kept.numberOfNodes = 0;
  std::swap(idIndex, kept.idIndex);
  flags = kept.flags;
  AssumeAnyEvidenceState();
  for (int i = 0; i < capacity; ++i) {
    if (entries[i].node != nullptr) entries[i].node->SetNetwork(this);
  }
  submodels->Swap(*kept.submodels);
  caseManager->SwapCases(*kept.caseManager);
  creation.Swap(kept.creation);
  userProperties.Swap(kept.userProperties);
  documentation.Swap(kept.documentation);
  partialOrdering.Swap(kept.partialOrdering);
  TakeSettings(kept);
  dbn = std::move(keptForRead.dbn);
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
  // No exception leaves a read: a speaker that runs out of memory (its
  // strings and lists throw) fails the read with -42, and what was kept
  // comes back as after any failed read.
  std::unique_ptr<VYN_fileFormat> speaker;
  int probed = VYN_NO_ERROR;
  try {
    speaker.reset(CreateFileFormat(name, format));
    if (!speaker) return NoSpeaker(format);
    if (name == nullptr) return ErrorH.LogError(VYN_OUT_OF_RANGE, "No file name to read");
    if (extension != nullptr) speaker->SetUserExtension(extension);
    // A read that cannot begin leaves the network as it was.
    probed = speaker->ProbeFile(name);
  } catch (const std::bad_alloc&) {
    return ReadOutOfMemory(name);
  }
  if (probed != VYN_NO_ERROR) return speaker->RanOutOfMemory() ? VYN_OUT_OF_MEMORY : probed;
  // A read that fails later leaves the network as it was too: what it held
  // is kept aside before anything changes and put back. Without memory for
  // that the read is refused here.
  KeptForRead kept;
  int keptRes = KeepForRead(name, kept);
  if (keptRes != VYN_NO_ERROR) return keptRes;
  // What was kept has left the network as Flush leaves it.
  if (!kept.net) Flush();
  // No relevance notification acts while the file builds the network.
  int savedMask = changeMask;
  changeMask = 0;
  readingFlags = VYN_READING_FILE;
  if (speaker->SuppressIdInUse()) readingFlags |= VYN_SUPPRESS_ID_IN_USE;
  if (speaker->SuppressAcyclic()) readingFlags |= VYN_SUPPRESS_ACYCLIC;
  int res = VYN_NO_ERROR;
  try {
    res = speaker->ReadNetwork(name);
  } catch (const std::bad_alloc&) {
    res = ReadOutOfMemory(name);
  }
  // A step that ran out of memory ends the read with -42, whatever the
  // reader made of its failure (and it logged why).
  if (speaker->RanOutOfMemory()) res = VYN_OUT_OF_MEMORY;
  speaker.reset();
  readingFlags = 0;
  changeMask = savedMask;
  if (res != VYN_NO_ERROR && kept.net) {
    RestoreAfterRead(kept);
    changeMask = savedMask;
    return res;
  }

  // The readers set the tables without telling the network.
  NoteAllTableColumns();
  // Their findings are logged; they never turn a read into a failure.
  if (res == VYN_NO_ERROR) {
    try {
      CheckReadiness(1);
      CheckConsistency(1);
    } catch (const std::bad_alloc&) {
      ErrorH.LogError(VYN_OUT_OF_MEMORY);
    }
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
  // No exception leaves a write: a speaker that runs out of memory (its
  // strings and lists throw) fails it with -42, the file as it was (the
  // speaker's safe write drops what it began).
  try {
    std::unique_ptr<VYN_fileFormat> speaker(CreateFileFormat(name, format));
    if (!speaker) return NoSpeaker(format);
    if (name == nullptr) return ErrorH.LogError(VYN_OUT_OF_RANGE, "No file name to write");
    if (extension != nullptr) speaker->SetUserExtension(extension);
    return speaker->WriteNetwork(name);
  } catch (const std::bad_alloc&) {
    return LogAboutFile(VYN_OUT_OF_MEMORY, "Not enough memory to write ", name, "");
  }
}
