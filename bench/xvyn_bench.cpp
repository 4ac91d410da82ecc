// Speed of the network XML format beside the native text format: diabetes
// and munin from ../shared/data/vyn, each written once into a temporary
// folder in both formats (the pelix section included), then one
// VYN_network::ReadFile or WriteFile per iteration. The bytes counter is the
// size of the file read or written.
//
// Growth of a read of stored cases, on generated documents at two sizes 8x
// apart (8x the input should take about 8x the time):
// - Cases/N: N cases over 20 nodes, each with a description, 5 evidence
//   items and 2 targets;
// - CaseItems/N: one case with evidence on each of N nodes, each a target;
// - CaseSlices/N: one case with evidence on a plate node in each of N slices;
// - CaseOutcomes/N: N cases, each with evidence on a node of N outcomes.
// - LayoutStates/N: a node of N outcomes, each with a fault name, which the
//   pelix section holds in a state element per outcome (written by the
//   engine).
#include "benchnets.h"
#include "foundation/errorstrings.h"
#include "network/extradefinition.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodedef.h"
#include "network/simplecase.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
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

// A document of `nodes` nodes "n<i>" without parents, of `outcomes`
// outcomes "s<k>" each (a plate node when slices > 0), followed by `cases`.
std::string CasesDocument(int nodes, int outcomes, int slices, const std::string& cases) {
  std::string text = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<marvo version=\"1.0\" id=\"Cases\">\n<nodes>\n";
  std::string states;
  std::string table;
  for (int k = 0; k < outcomes; ++k) {
    states += "<state id=\"s" + std::to_string(k) + "\" />\n";
    table += k == 0 ? "1 " : "0 ";
  }
  for (int i = 0; i < nodes; ++i) {
    text += "<cpt id=\"n" + std::to_string(i) + "\"" + (slices > 0 ? " dynamic=\"plate\"" : "") + ">\n" + states +
            "<probabilities>" + table + "</probabilities>\n</cpt>\n";
  }
  text += "</nodes>\n";
  if (slices > 0) text += "<dynamic numslices=\"" + std::to_string(slices) + "\" />\n";
  return text + "<cases>\n" + cases + "</cases>\n</marvo>\n";
}

std::string ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string ManyCases(int n) {
  std::string cases;
  for (int i = 0; i < n; ++i) {
    cases += "<case name=\"case" + std::to_string(i) + "\" created=\"" + std::to_string(i) +
             "\">\n<description>case number " + std::to_string(i) + "</description>\n";
    for (int e = 0; e < 5; ++e) {
      cases += "<evidence node=\"n" + std::to_string((i + 3 * e) % 20) + "\" state=\"s" +
               std::to_string((i + e) % 2) + "\" />\n";
    }
    cases += "<target node=\"n" + std::to_string(i % 20) + "\" />\n<target node=\"n" +
             std::to_string((i + 7) % 20) + "\" />\n</case>\n";
  }
  return CasesDocument(20, 2, 0, cases);
}

std::string ManyItems(int n) {
  std::string cases = "<case name=\"all\">\n";
  for (int i = 0; i < n; ++i) {
    cases += "<evidence node=\"n" + std::to_string(i) + "\" state=\"s" + std::to_string(i % 2) + "\" />\n";
  }
  for (int i = 0; i < n; ++i) cases += "<target node=\"n" + std::to_string(i) + "\" />\n";
  return CasesDocument(n, 2, 0, cases + "</case>\n");
}

std::string ManySlices(int n) {
  std::string cases = "<case name=\"slices\">\n";
  for (int s = 0; s < n; ++s) {
    cases += "<evidence node=\"n0\" slice=\"" + std::to_string(s) + "\" state=\"s" + std::to_string(s % 2) +
             "\" />\n";
  }
  return CasesDocument(1, 2, n, cases + "</case>\n");
}

std::string ManyOutcomes(int n) {
  std::string cases;
  for (int i = 0; i < n; ++i) {
    cases += "<case name=\"c" + std::to_string(i) + "\">\n<evidence node=\"n0\" state=\"s" + std::to_string(i) +
             "\" />\n</case>\n";
  }
  return CasesDocument(1, n, 0, cases);
}

// A node of n outcomes, each with a fault name, as the engine writes it.
std::string FaultNames(int n) {
  VYN_network net;
  const int h = net.AddNode(VYN_CPT, "n0");
  VYN_nodeDefinition* definition = net.GetNode(h)->Definition();
  if (definition->SetNumberOfOutcomes(n) != VYN_NO_ERROR) return "";
  for (int i = 0; i < n; ++i) net.GetNode(h)->ExtraDefinition()->SetFaultName(i, ("fault" + std::to_string(i)).c_str());
  const fs::path path = fs::temp_directory_path() / ("vyn-xvyn-bench-faults-" + std::to_string(getpid()) + ".xvyn");
  if (net.WriteFile(path.string().c_str(), VYN_FORMAT_XVYN, nullptr) != VYN_NO_ERROR) return "";
  std::string text = ReadWhole(path);
  std::error_code ec;
  fs::remove(path, ec);
  return text;
}

// Reads the generated document; the counters tell what one read made.
void BM_ReadCases(benchmark::State& state, const fs::path& folder, const std::string& name, std::string (*make)(int)) {
  const int n = static_cast<int>(state.range(0));
  const fs::path path = folder / (name + "-" + std::to_string(n) + ".xvyn");
  const std::string text = make(n);
  if (text.empty()) {
    state.SkipWithError("the document could not be made");
    return;
  }
  { std::ofstream(path, std::ios::binary) << text; }
  int cases = 0;
  int items = 0;
  for (auto _ : state) {
    VYN_network net;
    if (net.ReadFile(path.string().c_str(), VYN_FORMAT_XVYN, nullptr) != VYN_NO_ERROR) {
      state.SkipWithError(ErrorH.GetLastErrorMessage());
      break;
    }
    state.PauseTiming();  // the network's destruction is not measured
    cases = net.GetNumberOfCases();
    items = cases > 0 ? net.GetCase(cases - 1)->GetNumberOfEvidence() : 0;
    net.CleanUp(0);
    ErrorH.Flush();
    state.ResumeTiming();
  }
  state.counters["cases"] = cases;
  state.counters["last_case_items"] = items;
  std::error_code ec;
  state.counters["bytes"] = static_cast<double>(fs::file_size(path, ec));
  fs::remove(path, ec);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  const fs::path shared = fs::path(VYN_SHARED_DATA_DIR) / "vyn";
  const fs::path out = fs::temp_directory_path() / ("vyn-xvyn-bench-" + std::to_string(getpid()));
  fs::create_directories(out);
  const struct {
    const char* name;
    std::string (*make)(int);
    int small;
  } kCaseReads[] = {
      {"Cases", ManyCases, 2000}, {"CaseItems", ManyItems, 2000}, {"CaseSlices", ManySlices, 2000},
      {"CaseOutcomes", ManyOutcomes, 1000}, {"LayoutStates", FaultNames, 2000}};
  for (const auto& c : kCaseReads) {
    benchmark::RegisterBenchmark(c.name, BM_ReadCases, out, std::string(c.name), c.make)
        ->Arg(c.small)
        ->Arg(8 * c.small)
        ->Unit(benchmark::kMillisecond);
  }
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
