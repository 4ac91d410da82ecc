// Speed of exact inference on the shared networks (../shared/data/vyn): for
// each network, reading the file, building the join trees (relevance
// reduction, triangulation, cliques with their tables' hosts), and one
// UpdateBeliefs without evidence and with evidence on every tenth node (the
// observed outcomes drawn from the network itself, so they are possible):
// on a network updated before, on a fresh copy (the first update), after
// one evidence node changed, and with three targets. The counter clique_entries is the total size of
// the clique tables, ns_per_entry the time per clique entry. Networks whose
// join trees exceed the engine's limits are not timed by clique; their
// UpdateBeliefs (the fallback a user gets) is. PeakMemory reads and updates
// munin1 and link once each in a child process and reports the peak resident
// memory of the read and what the update added to it.
#include "foundation/dmatrix.h"
#include "foundation/errorstrings.h"
#include "inference/exact/r_node.h"
#include "inference/exact/relevance.h"
#include "inference/exact/tsadapter.h"
#include "inference/exact/tsjointree.h"
#include "inference/exact/tstriangulator.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodedef.h"
#include "network/nodeval.h"
#include "benchnets.h"

#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

struct TreeStats {
  bool ok = true;
  int failure = TS_FAIL_NONE;
  std::uint64_t entries = 0;  // clique table entries over all join trees
  int cliques = 0;
};

// Reduces the network and triangulates every reduced network, as the
// default algorithm does before it allocates the potentials.
TreeStats BuildJoinTrees(VYN_network& net) {
  TreeStats stats;
  ForEachReducedNetwork(net, [&stats](VYN_rNetwork& rnet) {
    TsAdapter adapter(rnet);
    TsJoinTree tree(adapter);
    stats.ok = tree.Triangulate(0) && tree.FindHosts();
    stats.failure = tree.GetFailure();
    stats.entries += tree.GetTotalSize();
    stats.cliques += tree.GetCliqueCount();
    return stats.ok;
  });
  return stats;
}

struct Model {
  std::string path;
  std::unique_ptr<VYN_network> plain;     // without evidence
  std::unique_ptr<VYN_network> observed;  // evidence on a tenth of the nodes
  std::unique_ptr<VYN_network> targeted;  // that evidence, and three targets
  TreeStats plainStats, observedStats, targetedStats;
};

// Three targets: the first unobserved nodes from a quarter, a half and three
// quarters of the way through the handles.
void SetSpreadTargets(VYN_network& net) {
  std::vector<int> handles;
  for (int h = net.GetFirstNode(); h >= 0; h = net.GetNextNode(h)) handles.push_back(h);
  for (int k = 1; k <= 3; ++k) {
    for (std::size_t i = handles.size() * static_cast<std::size_t>(k) / 4; i < handles.size(); ++i) {
      const int h = handles[i];
      if (net.GetNode(h)->Value()->IsObserved() || net.IsTarget(h) == 1) continue;
      net.SetTarget(h);
      break;
    }
  }
}

void BM_Read(benchmark::State& state, const Model* model) {
  for (auto _ : state) {
    VYN_network net;
    if (net.ReadFile(model->path.c_str(), VYN_FORMAT_VYN, nullptr) != VYN_NO_ERROR) {
      state.SkipWithError("read failed");
      break;
    }
    benchmark::DoNotOptimize(net.GetNumberOfNodes());
  }
  state.counters["nodes"] = model->plain->GetNumberOfNodes();
}

void BM_BuildJoinTree(benchmark::State& state, VYN_network* net) {
  TreeStats stats;
  for (auto _ : state) stats = BuildJoinTrees(*net);
  state.counters["clique_entries"] = static_cast<double>(stats.entries);
  state.counters["cliques"] = stats.cliques;
}

// The clique entries and, from the seconds the timed updates took, the
// nanoseconds per clique entry of one update.
void PerEntry(benchmark::State& state, const TreeStats* stats, double seconds) {
  state.counters["clique_entries"] = static_cast<double>(stats->entries);
  if (stats->ok && stats->entries > 0 && state.iterations() > 0) {
    state.counters["ns_per_entry"] =
        seconds * 1e9 / static_cast<double>(state.iterations()) / static_cast<double>(stats->entries);
  }
}

// Runs one update and adds the seconds it took.
int TimedUpdate(VYN_network& net, double& seconds) {
  auto start = std::chrono::steady_clock::now();
  int res = net.UpdateBeliefs();
  seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return res;
}

// The beliefs a user has after an update: nodes with valid values.
int ValidNodes(VYN_network& net) {
  int valid = 0;
  for (int h = net.GetFirstNode(); h >= 0; h = net.GetNextNode(h)) {
    if (net.GetNode(h)->Value()->IsValueValid()) ++valid;
  }
  return valid;
}

void BM_UpdateBeliefs(benchmark::State& state, VYN_network* net, const TreeStats* stats) {
  double seconds = 0.0;
  for (auto _ : state) {
    state.PauseTiming();
    net->InvalidateAllBeliefs();
    state.ResumeTiming();
    if (TimedUpdate(*net, seconds) != VYN_NO_ERROR) {
      state.SkipWithError("UpdateBeliefs failed");
      break;
    }
  }
  PerEntry(state, stats, seconds);
  state.counters["valid_nodes"] = ValidNodes(*net);
}

// The first update of a network: a fresh copy, nothing computed before.
void BM_FirstUpdate(benchmark::State& state, VYN_network* net, const TreeStats* stats) {
  double seconds = 0.0;
  for (auto _ : state) {
    state.PauseTiming();
    auto fresh = std::make_unique<VYN_network>(*net);
    state.ResumeTiming();
    if (TimedUpdate(*fresh, seconds) != VYN_NO_ERROR) {
      state.SkipWithError("UpdateBeliefs failed");
      break;
    }
    state.PauseTiming();
    fresh.reset();
    state.ResumeTiming();
  }
  PerEntry(state, stats, seconds);
}

// An update after one evidence node changed: the first observed node in
// handle order loses its evidence and gets it back in turn.
void BM_ChangeEvidence(benchmark::State& state, VYN_network* net, const TreeStats* stats) {
  int node = -1;
  int outcome = -1;
  for (int h = net->GetFirstNode(); h >= 0 && node < 0; h = net->GetNextNode(h)) {
    VYN_nodeValue* v = net->GetNode(h)->Value();
    if ((v->GetValueFlags() & VYN_VALUE_EVIDENCE) != 0) {
      node = h;
      outcome = v->GetEvidence();
    }
  }
  if (node < 0 || net->UpdateBeliefs() != VYN_NO_ERROR) {
    state.SkipWithError("no evidence to change");
    return;
  }
  bool cleared = false;
  double seconds = 0.0;
  for (auto _ : state) {
    state.PauseTiming();
    VYN_nodeValue* v = net->GetNode(node)->Value();
    int res = cleared ? v->SetEvidence(outcome) : v->ClearEvidence();
    cleared = !cleared;
    state.ResumeTiming();
    if (res != VYN_NO_ERROR || TimedUpdate(*net, seconds) != VYN_NO_ERROR) {
      state.SkipWithError("UpdateBeliefs failed");
      break;
    }
  }
  if (cleared) net->GetNode(node)->Value()->SetEvidence(outcome);
  PerEntry(state, stats, seconds);
}

// A figure of /proc/self/status ("VmHWM:", "VmRSS:"), in kilobytes; -1
// when it cannot be read.
long StatusKilobytes(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::size_t length = std::strlen(field);
  while (std::getline(status, line)) {
    if (line.compare(0, length, field) == 0) return std::strtol(line.c_str() + length, nullptr, 10);
  }
  return -1;
}

// Peak memory of one read and one update, measured in a child process
// forked before this program loads any network: the peak resident memory
// after the read, and the peak the update added on top of it (the peak is
// reset after the read), in kilobytes; status is the update's result.
struct PeakFigures {
  long read = -1;
  long update = -1;
  long status = -1;
};

PeakFigures MeasurePeak(const std::string& path, bool evidence) {
  PeakFigures figures;
  int pipes[2];
  if (pipe(pipes) != 0) return figures;
  pid_t child = fork();
  if (child == 0) {
    close(pipes[0]);
    VYN_network net;
    if (net.ReadFile(path.c_str(), VYN_FORMAT_VYN, nullptr) == VYN_NO_ERROR) {
      if (evidence) SetSampledEvidence(net);
      figures.read = StatusKilobytes("VmHWM:");
      long resident = StatusKilobytes("VmRSS:");
      std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again here
      figures.status = net.UpdateBeliefs();
      figures.update = StatusKilobytes("VmHWM:") - resident;
    }
    ssize_t written = write(pipes[1], &figures, sizeof figures);
    _exit(written == static_cast<ssize_t>(sizeof figures) ? 0 : 1);
  }
  close(pipes[1]);
  ssize_t got = child > 0 ? read(pipes[0], &figures, sizeof figures) : -1;
  close(pipes[0]);
  if (child > 0) waitpid(child, nullptr, 0);
  if (got != static_cast<ssize_t>(sizeof figures)) figures = PeakFigures();
  return figures;
}

// Reports figures measured before the benchmarks ran.
void BM_PeakMemory(benchmark::State& state, const PeakFigures* figures) {
  for (auto _ : state) benchmark::DoNotOptimize(figures->status);
  if (figures->update < 0) {
    state.SkipWithError("the child process failed");
    return;
  }
  state.counters["read_peak_MB"] = static_cast<double>(figures->read) / 1024.0;
  state.counters["update_peak_MB"] = static_cast<double>(figures->update) / 1024.0;
  state.counters["status"] = static_cast<double>(figures->status);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

  const std::vector<std::string> paths = SharedNetworkPaths();
  if (paths.empty()) std::fprintf(stderr, "no shared networks in %s/vyn\n", VYN_SHARED_DATA_DIR);

  // Peak memory first, while this process holds no network.
  std::map<std::string, PeakFigures> peaks;
  for (const std::string& path : paths) {
    const std::string name = std::filesystem::path(path).stem().string();
    if (name != "munin1" && name != "link") continue;
    peaks["PeakMemory/" + name] = MeasurePeak(path, false);
    peaks["PeakMemoryEvidence/" + name] = MeasurePeak(path, true);
  }
  for (const auto& peak : peaks) {
    benchmark::RegisterBenchmark(peak.first.c_str(), BM_PeakMemory, &peak.second)->Iterations(1);
  }

  std::vector<std::unique_ptr<Model>> models;
  for (const std::string& path : paths) {
    const std::string name = std::filesystem::path(path).stem().string();
    auto model = std::make_unique<Model>();
    model->path = path;
    model->plain = LoadNetwork(path);
    model->observed = LoadNetwork(path);
    model->targeted = LoadNetwork(path);
    if (!model->plain || !model->observed || !model->targeted) {
      std::fprintf(stderr, "skipped %s: the file cannot be read\n", name.c_str());
      ErrorH.Flush();
      continue;
    }
    SetSampledEvidence(*model->observed);
    SetSampledEvidence(*model->targeted);
    SetSpreadTargets(*model->targeted);
    model->plainStats = BuildJoinTrees(*model->plain);
    model->observedStats = BuildJoinTrees(*model->observed);
    model->targetedStats = BuildJoinTrees(*model->targeted);
    ErrorH.Flush();
    std::fprintf(stderr, "%s: %d nodes, clique entries %llu (%d cliques), with evidence %llu (%d cliques)\n",
                 name.c_str(), model->plain->GetNumberOfNodes(),
                 static_cast<unsigned long long>(model->plainStats.entries), model->plainStats.cliques,
                 static_cast<unsigned long long>(model->observedStats.entries), model->observedStats.cliques);

    Model* m = model.get();
    benchmark::RegisterBenchmark(("Read/" + name).c_str(), BM_Read, m)->Unit(benchmark::kMillisecond);
    if (m->plainStats.ok) {
      benchmark::RegisterBenchmark(("BuildJoinTree/" + name).c_str(), BM_BuildJoinTree, m->plain.get())
          ->Unit(benchmark::kMillisecond);
    } else {
      std::fprintf(stderr, "no single join tree for %s (%s): UpdateBeliefs measures the fallback\n",
                   name.c_str(), TsFailureText(m->plainStats.failure));
    }
    // What a user gets: where one join tree exceeds the limits, UpdateBeliefs
    // falls back to the linear decomposition.
    benchmark::RegisterBenchmark(("UpdateBeliefs/" + name).c_str(), BM_UpdateBeliefs, m->plain.get(),
                                 &m->plainStats)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("FirstUpdate/" + name).c_str(), BM_FirstUpdate, m->plain.get(), &m->plainStats)
        ->Unit(benchmark::kMillisecond);
    if (m->observedStats.ok) {
      benchmark::RegisterBenchmark(("BuildJoinTreeEvidence/" + name).c_str(), BM_BuildJoinTree,
                                   m->observed.get())
          ->Unit(benchmark::kMillisecond);
    } else {
      std::fprintf(stderr, "no join tree for %s with evidence: %s\n", name.c_str(),
                   TsFailureText(m->observedStats.failure));
    }
    benchmark::RegisterBenchmark(("UpdateBeliefsEvidence/" + name).c_str(), BM_UpdateBeliefs, m->observed.get(),
                                 &m->observedStats)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("FirstUpdateEvidence/" + name).c_str(), BM_FirstUpdate, m->observed.get(),
                                 &m->observedStats)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("UpdateBeliefsTargets/" + name).c_str(), BM_UpdateBeliefs, m->targeted.get(),
                                 &m->targetedStats)
        ->Unit(benchmark::kMillisecond);
    VYN_intArray observed;
    m->observed->GetAllEvidenceNodes(observed);
    if (observed.NumItems() > 0) {
      benchmark::RegisterBenchmark(("ChangeEvidence/" + name).c_str(), BM_ChangeEvidence, m->observed.get(),
                                   &m->observedStats)
          ->Unit(benchmark::kMillisecond);
    }
    models.push_back(std::move(model));
  }

  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
