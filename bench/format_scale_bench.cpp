// Growth of the file formats, and of the steps they build on, with the size
// of the network: every writer and reader on a chain of nodes, the formats
// that keep submodels on many submodels, side by side (all under the main
// submodel) and nested (each inside the one before), a star (one node the
// parent of all others) built and read, and the error log taking many
// messages (a read that refuses many statements). Each case runs at two
// sizes 8 times apart, so a step that grows faster than the input shows as
// more than 8 times the time.
//
// Chains: node i is "n<i>" with two outcomes, its table and an arc from node
// i-1; nodes are spread over a grid of screen positions. The KI file (read
// only) is generated as text. Submodels: submodel i is "S<i>" with one node
// "m<i>" of the chain inside it; at most 16,383 submodels fit beside the
// main one (submodel handles are slot numbers below 0x4000). Nested
// submodels in the network XML format make a file whose size grows with the
// square of the depth (one tab per open element on every line).
#include "foundation/doublearray.h"
#include "foundation/errorstrings.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodedef.h"
#include "network/submodel.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

struct Format {
  const char* name;
  int id;
  const char* extension;
};

const Format kChainFormats[] = {
    {"vyn", VYN_FORMAT_VYN, "vyn"},       {"xvyn", VYN_FORMAT_XVYN, "xvyn"},
    {"hugin", VYN_FORMAT_HUGIN, "net"},   {"netica", VYN_FORMAT_NETICA, "dne"},
    {"ergo", VYN_FORMAT_ERGO, "erg"},     {"msbn", VYN_FORMAT_MICROSOFT, "dsc"},
    {"xmlbif", VYN_FORMAT_XML, "xml03"},
};

const Format kSubmodelFormats[] = {{"vyn", VYN_FORMAT_VYN, "vyn"}, {"xvyn", VYN_FORMAT_XVYN, "xvyn"}};

fs::path TempPath(const std::string& stem) {
  return fs::temp_directory_path() / ("vyn-format-scale-" + std::to_string(getpid()) + "-" + stem);
}

// Adds node `id` with a table over its parent `parent` (none when negative),
// placed on a grid by its number. -1 when the engine refuses a step.
int AddChainNode(VYN_network& net, const std::string& id, int parent, int number) {
  const int h = net.AddNode(VYN_CPT, id.c_str());
  if (h < 0) return -1;
  if (parent >= 0 && net.AddArc(parent, h) != VYN_NO_ERROR) return -1;
  VYN_doubleArray table;
  const int rows = parent >= 0 ? 2 : 1;
  table.SetSize(2 * rows);
  for (int r = 0; r < rows; ++r) {
    table[2 * r] = 0.25 + 0.5 * r;
    table[2 * r + 1] = 1.0 - table[2 * r];
  }
  if (net.GetNode(h)->Definition()->SetDefinition(table) != VYN_NO_ERROR) return -1;
  VYN_rectangle& at = net.GetNode(h)->Info()->screenInfo.position;
  at.center_X = 60 + 100 * (number % 100);
  at.center_Y = 30 + 60 * (number / 100);
  return h;
}

bool BuildChain(VYN_network& net, int n) {
  int previous = -1;
  for (int i = 0; i < n; ++i) {
    previous = AddChainNode(net, "n" + std::to_string(i), previous, i);
    if (previous < 0) return false;
  }
  return true;
}

// n submodels, each holding one node of a chain; nested puts each submodel
// inside the one before.
bool BuildSubmodels(VYN_network& net, int n, bool nested) {
  VYN_submodelHandler& submodels = net.Submodels();
  int parent = VYN_MAIN_SUBMODEL;
  int previous = -1;
  for (int i = 0; i < n; ++i) {
    const int s = submodels.CreateSubmodel(nested ? parent : VYN_MAIN_SUBMODEL, ("S" + std::to_string(i)).c_str());
    if (s < 0) return false;
    parent = s;
    previous = AddChainNode(net, "m" + std::to_string(i), previous, i);
    if (previous < 0 || net.GetNode(previous)->SetSubmodel(s) != VYN_NO_ERROR) return false;
  }
  return true;
}

// A KI file of a chain of n nodes.
bool WriteKiChain(const fs::path& path, int n) {
  std::ofstream out(path);
  out << "diagnostic network \"chain\"\nkb {\n}\nnodes {\n";
  for (int i = 0; i < n; ++i) {
    out << "  standard n" << i << " {\n    type : discrete[2] = 3D {\n"
        << "      standard a { NAME : \"a\" ; }\n      standard b { NAME : \"b\" ; }\n    };\n  }\n";
  }
  out << "}\nnetwork {\n";
  for (int i = 0; i < n; ++i) {
    if (i == 0) {
      out << "  standard n0 parent () {\n    PROB : {\n      () ; 0.25, 0.75 ;\n    }\n  }\n";
    } else {
      out << "  standard n" << i << " parent (n" << i - 1 << ") {\n    PROB : {\n"
          << "      (0) ; 0.25, 0.75 ;\n      (1) ; 0.75, 0.25 ;\n    }\n  }\n";
    }
  }
  out << "}\n";
  return static_cast<bool>(out);
}

void Write(benchmark::State& state, VYN_network& net, const Format& f, const std::string& stem) {
  const fs::path path = TempPath(stem + "." + f.extension);
  for (auto _ : state) {
    if (net.WriteFile(path.string().c_str(), f.id, nullptr) != VYN_NO_ERROR) {
      state.SkipWithError(ErrorH.GetLastErrorMessage());
      break;
    }
    // The native writer notes what it leaves out; not measured.
    state.PauseTiming();
    ErrorH.Flush();
    state.ResumeTiming();
  }
  std::error_code ec;
  state.counters["bytes"] = static_cast<double>(fs::file_size(path, ec));
  fs::remove(path, ec);
}

void Read(benchmark::State& state, const fs::path& path, int format, int nodes) {
  for (auto _ : state) {
    VYN_network net;
    const int res = net.ReadFile(path.string().c_str(), format, nullptr);
    if (res != VYN_NO_ERROR || net.GetNumberOfNodes() != nodes) {
      state.SkipWithError(ErrorH.GetLastErrorMessage());
      break;
    }
    state.PauseTiming();  // the network's destruction is not measured
    net.CleanUp(0);
    ErrorH.Flush();
    state.ResumeTiming();
  }
  std::error_code ec;
  state.counters["bytes"] = static_cast<double>(fs::file_size(path, ec));
}

void BM_WriteChain(benchmark::State& state, const Format& f) {
  const int n = static_cast<int>(state.range(0));
  VYN_network net;
  if (!BuildChain(net, n)) {
    state.SkipWithError("the chain could not be built");
    return;
  }
  Write(state, net, f, "chain" + std::to_string(n));
  state.SetItemsProcessed(state.iterations() * n);
}

// The network that build makes, written to path in format f.
template <typename BuildFn>
bool BuildAndWrite(const fs::path& path, const Format& f, BuildFn build) {
  VYN_network net;
  return build(net) && net.WriteFile(path.string().c_str(), f.id, nullptr) == VYN_NO_ERROR;
}

// Reads the n nodes of the file at path, once written (false: the
// case is skipped, saying what failed); the file is removed afterwards.
void ReadWritten(benchmark::State& state, const fs::path& path, const Format& f, int n, bool written,
                 const char* failure) {
  if (!written) {
    state.SkipWithError(failure);
    return;
  }
  ErrorH.Flush();
  Read(state, path, f.id, n);
  std::error_code ec;
  fs::remove(path, ec);
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_ReadChain(benchmark::State& state, const Format& f) {
  const int n = static_cast<int>(state.range(0));
  const fs::path path = TempPath("chain-read" + std::to_string(n) + "." + f.extension);
  const bool written = f.id == VYN_FORMAT_KI
                           ? WriteKiChain(path, n)
                           : BuildAndWrite(path, f, [n](VYN_network& net) { return BuildChain(net, n); });
  ReadWritten(state, path, f, n, written, "the chain could not be built and written");
}

// Reads the chain's file again and again into one network that holds the
// chain already: each read replaces n nodes by n nodes.
void BM_ReadChainOver(benchmark::State& state, const Format& f) {
  const int n = static_cast<int>(state.range(0));
  const fs::path path = TempPath("chain-over" + std::to_string(n) + "." + f.extension);
  VYN_network net;
  if (!BuildAndWrite(path, f, [n](VYN_network& built) { return BuildChain(built, n); }) ||
      net.ReadFile(path.string().c_str(), f.id, nullptr) != VYN_NO_ERROR) {
    state.SkipWithError("the chain could not be built, written and read");
    return;
  }
  ErrorH.Flush();
  for (auto _ : state) {
    if (net.ReadFile(path.string().c_str(), f.id, nullptr) != VYN_NO_ERROR || net.GetNumberOfNodes() != n) {
      state.SkipWithError(ErrorH.GetLastErrorMessage());
      break;
    }
    state.PauseTiming();
    ErrorH.Flush();
    state.ResumeTiming();
  }
  std::error_code ec;
  fs::remove(path, ec);
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_WriteSubmodels(benchmark::State& state, const Format& f, bool nested) {
  const int n = static_cast<int>(state.range(0));
  VYN_network net;
  if (!BuildSubmodels(net, n, nested)) {
    state.SkipWithError("the submodels could not be built");
    return;
  }
  Write(state, net, f, std::string(nested ? "nested" : "flat") + std::to_string(n));
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_ReadSubmodels(benchmark::State& state, const Format& f, bool nested) {
  const int n = static_cast<int>(state.range(0));
  const fs::path path =
      TempPath(std::string(nested ? "nested-read" : "flat-read") + std::to_string(n) + "." + f.extension);
  const bool written = BuildAndWrite(path, f, [n, nested](VYN_network& net) { return BuildSubmodels(net, n, nested); });
  ReadWritten(state, path, f, n, written, "the submodels could not be built and written");
}

// A star: "hub" and n-1 nodes "n<i>", each a child of the hub.
bool BuildStar(VYN_network& net, int n) {
  const int hub = AddChainNode(net, "hub", -1, 0);
  if (hub < 0) return false;
  for (int i = 1; i < n; ++i) {
    if (AddChainNode(net, "n" + std::to_string(i), hub, i) < 0) return false;
  }
  return true;
}

void BM_BuildStar(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    VYN_network net;
    if (!BuildStar(net, n)) {
      state.SkipWithError("the star could not be built");
      break;
    }
    state.PauseTiming();
    net.CleanUp(0);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_ReadStar(benchmark::State& state, const Format& f) {
  const int n = static_cast<int>(state.range(0));
  const fs::path path = TempPath("star-read" + std::to_string(n) + "." + f.extension);
  const bool written = BuildAndWrite(path, f, [n](VYN_network& net) { return BuildStar(net, n); });
  ReadWritten(state, path, f, n, written, "the star could not be built and written");
}

void ChainSizes(benchmark::internal::Benchmark* b) {
  b->Arg(12500)->Arg(100000)->Unit(benchmark::kMillisecond);
}

void SubmodelSizes(benchmark::internal::Benchmark* b) {
  b->Arg(2000)->Arg(16000)->Unit(benchmark::kMillisecond);
}

const Format kKi = {"ki", VYN_FORMAT_KI, "dxp"};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  for (const Format& f : kChainFormats) {
    benchmark::RegisterBenchmark((std::string("BM_WriteChain/") + f.name).c_str(), BM_WriteChain, f)
        ->Apply(ChainSizes);
  }
  for (const Format& f : kChainFormats) {
    benchmark::RegisterBenchmark((std::string("BM_ReadChain/") + f.name).c_str(), BM_ReadChain, f)
        ->Apply(ChainSizes);
  }
  benchmark::RegisterBenchmark("BM_ReadChain/ki", BM_ReadChain, kKi)->Apply(ChainSizes);
  benchmark::RegisterBenchmark("BM_ReadChainOver/vyn", BM_ReadChainOver, kSubmodelFormats[0])->Apply(ChainSizes);
  for (const Format& f : kSubmodelFormats) {
    for (bool nested : {false, true}) {
      const std::string shape = nested ? "/nested" : "/flat";
      benchmark::RegisterBenchmark((std::string("BM_WriteSubmodels/") + f.name + shape).c_str(), BM_WriteSubmodels,
                                   f, nested)
          ->Apply(SubmodelSizes);
      benchmark::RegisterBenchmark((std::string("BM_ReadSubmodels/") + f.name + shape).c_str(), BM_ReadSubmodels, f,
                                   nested)
          ->Apply(SubmodelSizes);
    }
  }
  benchmark::RegisterBenchmark("BM_BuildStar", BM_BuildStar)->Apply(ChainSizes);
  benchmark::RegisterBenchmark("BM_ReadStar/vyn", BM_ReadStar, kSubmodelFormats[0])->Apply(ChainSizes);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
