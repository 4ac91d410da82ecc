// Speed of the file readers on the model files of the shared data folder
// (../shared/data): one VYN_network::ReadFile per iteration, in the format
// the list gives (0: chosen by the file's extension). The counters give the
// table entries read per second and the bytes of the file read per second;
// with time linear in the size of a file, both stay level from small files
// to large ones.
//
// To measure another file, add its path (relative to the shared data
// folder) and format to kFiles.
//
// ManyOutcomes/N.EXT: a network of one chance node of N outcomes, written by
// the engine into a temporary folder in the Ergo, the native text and the
// XMLBIF format and read back: the time of a read follows N as the outcome
// names are taken in (linear: twice the outcomes, twice the time).
#include "foundation/dmatrix.h"
#include "foundation/errorstrings.h"
#include "foundation/stringarray.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodedef.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

struct File {
  const char* path;
  int format;
};

// The XMLBIF files beside their native twins.
const File kFiles[] = {
    {"formats/net/unbbayes-saved/Pathfinder.net", VYN_FORMAT_BY_EXTENSION},
    {"formats/net/bnlearn/munin.net", VYN_FORMAT_BY_EXTENSION},
    {"formats/dsc/pathfinder.dsc", VYN_FORMAT_BY_EXTENSION},
    {"formats/xmlbif/bn/Mildew.xml", VYN_FORMAT_XML},
    {"vyn/mildew.vyn", VYN_FORMAT_BY_EXTENSION},
    {"formats/xmlbif/bn/Diabetes.xml", VYN_FORMAT_XML},
    {"vyn/diabetes.vyn", VYN_FORMAT_BY_EXTENSION},
    {"formats/dne/unbbayes/Pathfinder.dne", VYN_FORMAT_BY_EXTENSION},
};

// The table entries of the network read from path; -1 when it cannot be read.
long long TableEntries(const std::string& path, int format) {
  VYN_network net;
  const int res = net.ReadFile(path.c_str(), format, nullptr);
  ErrorH.Flush();
  if (res != VYN_NO_ERROR) return -1;
  long long entries = 0;
  for (int h = net.GetFirstNode(); h >= 0; h = net.GetNextNode(h)) {
    VYN_Dmatrix* table = nullptr;
    VYN_nodeDefinition* def = net.GetNode(h)->Definition();
    if (def != nullptr && def->GetDefinition(&table) == VYN_NO_ERROR && table != nullptr) {
      entries += table->GetSize();
    }
  }
  return entries;
}

void BM_ReadFile(benchmark::State& state, const std::string& path, int format, long long entries,
                 std::uintmax_t bytes) {
  for (auto _ : state) {
    VYN_network net;
    if (net.ReadFile(path.c_str(), format, nullptr) != VYN_NO_ERROR) {
      state.SkipWithError("read failed");
      break;
    }
    // The messages some files give (kept, not measured) must not pile up.
    ErrorH.Flush();
    benchmark::DoNotOptimize(net.GetNumberOfNodes());
  }
  state.counters["entries"] = static_cast<double>(entries);
  state.counters["entries_per_s"] =
      benchmark::Counter(static_cast<double>(entries), benchmark::Counter::kIsIterationInvariantRate);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes));
}

// The generated files: each extension at its sizes. XMLBIF's sizes lie
// eight times apart.
struct ManyOutcomesFile {
  const char* extension;
  int format;
  int outcomes[2];
};

const ManyOutcomesFile kManyOutcomes[] = {
    {".erg", VYN_FORMAT_ERGO, {8223, 16446}},
    {".vyn", VYN_FORMAT_VYN, {8223, 16446}},
    {".xml03", VYN_FORMAT_XML, {12500, 100000}},
};

// Writes the one-node network of `outcomes` outcomes to path in the given
// format; false when it cannot be written.
bool WriteManyOutcomes(const std::string& path, int format, int outcomes) {
  VYN_network net;
  const int h = net.AddNode(VYN_CPT, "Many");
  VYN_stringArray names;
  for (int i = 0; i < outcomes; ++i) names.Add(("Outcome" + std::to_string(i)).c_str());
  if (h < 0 || net.GetNode(h)->Definition()->SetNumberOfOutcomes(names) != VYN_NO_ERROR) return false;
  const bool written = net.WriteFile(path.c_str(), format, nullptr) == VYN_NO_ERROR;
  ErrorH.Flush();
  return written;
}

// Registers the ManyOutcomes reads, of files written into a fresh
// temporary folder; that folder, for main to remove.
std::filesystem::path RegisterManyOutcomes() {
  std::error_code ec;
  const std::filesystem::path dir = std::filesystem::temp_directory_path(ec) / "vyn_format_read_bench";
  std::filesystem::remove_all(dir, ec);
  std::filesystem::create_directories(dir, ec);
  for (const ManyOutcomesFile& file : kManyOutcomes) {
    for (int outcomes : file.outcomes) {
      const std::string name = std::to_string(outcomes) + file.extension;
      const std::string path = (dir / name).string();
      if (ec || !WriteManyOutcomes(path, file.format, outcomes)) {
        std::fprintf(stderr, "skipped ManyOutcomes/%s: the file cannot be written\n", name.c_str());
        continue;
      }
      benchmark::RegisterBenchmark(("ManyOutcomes/" + name).c_str(), BM_ReadFile, path, file.format,
                                   TableEntries(path, file.format), std::filesystem::file_size(path, ec))
          ->Unit(benchmark::kMillisecond);
    }
  }
  return dir;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  const std::filesystem::path dir = VYN_SHARED_DATA_DIR;
  for (const File& file : kFiles) {
    const std::string path = (dir / file.path).string();
    std::error_code ec;
    const std::uintmax_t bytes = std::filesystem::file_size(path, ec);
    const long long entries = ec ? -1 : TableEntries(path, file.format);
    if (entries < 0) {
      std::fprintf(stderr, "skipped %s: the file cannot be read\n", path.c_str());
      continue;
    }
    benchmark::RegisterBenchmark(("Read/" + std::string(file.path)).c_str(), BM_ReadFile, path, file.format,
                                 entries, bytes)
        ->Unit(benchmark::kMillisecond);
  }
  const std::filesystem::path generated = RegisterManyOutcomes();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  std::filesystem::remove_all(generated, ec);
  return 0;
}
