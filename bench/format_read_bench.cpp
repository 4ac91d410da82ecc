// Speed of the file readers on the model files of the shared data folder
// (../shared/data): one VYN_network::ReadFile per iteration, in the format
// the list gives (0: chosen by the file's extension). The counters give the
// table entries read per second and the bytes of the file read per second;
// with time linear in the size of a file, both stay level from small files
// to large ones.
//
// To measure another file, add its path (relative to the shared data
// folder) and format to kFiles.
#include "foundation/dmatrix.h"
#include "foundation/errorstrings.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodedef.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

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
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
