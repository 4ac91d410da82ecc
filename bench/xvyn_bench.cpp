// Speed of the network XML format beside the native text format: diabetes
// and munin from ../shared/data/vyn, each written once into a temporary
// folder in both formats (the pelix section included), then one
// VYN_network::ReadFile or WriteFile per iteration. The bytes counter is the
// size of the file read or written.
#include "benchnets.h"
#include "foundation/errorstrings.h"
#include "network/network.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

const char* const kNetworks[] = {"diabetes", "munin"};

struct Format {
  const char* name;
  int id;
};

const Format kFormats[] = {{"xvyn", VYN_FORMAT_XVYN}, {"vyn", VYN_FORMAT_VYN}};

void BM_Read(benchmark::State& state, const std::string& path, int format, std::uintmax_t bytes) {
  for (auto _ : state) {
    VYN_network net;
    if (net.ReadFile(path.c_str(), format, nullptr) != VYN_NO_ERROR) {
      state.SkipWithError("read failed");
      break;
    }
    ErrorH.Flush();
    benchmark::DoNotOptimize(net.GetNumberOfNodes());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes));
}

void BM_Write(benchmark::State& state, VYN_network* net, const std::string& path, int format,
              std::uintmax_t bytes) {
  for (auto _ : state) {
    if (net->WriteFile(path.c_str(), format, nullptr) != VYN_NO_ERROR) {
      state.SkipWithError("write failed");
      break;
    }
    // The native writer names the kinds it keeps by type only; not measured.
    ErrorH.Flush();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes));
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  const fs::path shared = fs::path(VYN_SHARED_DATA_DIR) / "vyn";
  const fs::path out = fs::temp_directory_path() / ("vyn-xvyn-bench-" + std::to_string(getpid()));
  fs::create_directories(out);
  std::vector<std::unique_ptr<VYN_network>> networks;
  for (const char* name : kNetworks) {
    std::unique_ptr<VYN_network> net = LoadNetwork((shared / (std::string(name) + ".vyn")).string());
    ErrorH.Flush();
    if (net == nullptr) {
      std::fprintf(stderr, "skipped %s: the shared network cannot be read\n", name);
      continue;
    }
    for (const Format& f : kFormats) {
      const std::string path = (out / (std::string(name) + "." + f.name)).string();
      if (net->WriteFile(path.c_str(), f.id, nullptr) != VYN_NO_ERROR) {
        std::fprintf(stderr, "skipped %s as %s: %s\n", name, f.name, ErrorH.GetLastErrorMessage());
        ErrorH.Flush();
        continue;
      }
      ErrorH.Flush();
      const std::uintmax_t bytes = fs::file_size(path);
      benchmark::RegisterBenchmark(("Read/" + std::string(f.name) + "/" + name).c_str(), BM_Read, path, f.id, bytes)
          ->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark(("Write/" + std::string(f.name) + "/" + name).c_str(), BM_Write, net.get(),
                                   (out / (std::string("written-") + name + "." + f.name)).string(), f.id, bytes)
          ->Unit(benchmark::kMillisecond);
    }
    networks.push_back(std::move(net));
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  fs::remove_all(out);
  return 0;
}
