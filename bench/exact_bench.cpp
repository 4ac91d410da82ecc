// Speed of exact inference on the shared networks (../shared/data/vyn): for
// each network, reading the file, building the join trees (relevance
// reduction, triangulation, cliques with their tables' hosts), and one
// UpdateBeliefs without evidence and with evidence on every tenth node (the
// observed outcomes drawn from the network itself, so they are possible).
// The counter clique_entries is the total size of the clique tables.
// Networks whose join trees exceed the engine's limits are skipped with a
// message.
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

#include <cstdint>
#include <cstdio>
#include <filesystem>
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
  TreeStats plainStats, observedStats;
};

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

void BM_UpdateBeliefs(benchmark::State& state, VYN_network* net, const TreeStats* stats) {
  for (auto _ : state) {
    state.PauseTiming();
    net->InvalidateAllBeliefs();
    state.ResumeTiming();
    if (net->UpdateBeliefs() != VYN_NO_ERROR) {
      state.SkipWithError("UpdateBeliefs failed");
      break;
    }
  }
  state.counters["clique_entries"] = static_cast<double>(stats->entries);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

  const std::vector<std::string> paths = SharedNetworkPaths();
  if (paths.empty()) std::fprintf(stderr, "no shared networks in %s/vyn\n", VYN_SHARED_DATA_DIR);

  std::vector<std::unique_ptr<Model>> models;
  for (const std::string& path : paths) {
    const std::string name = std::filesystem::path(path).stem().string();
    auto model = std::make_unique<Model>();
    model->path = path;
    model->plain = LoadNetwork(path);
    model->observed = LoadNetwork(path);
    if (!model->plain || !model->observed) {
      std::fprintf(stderr, "skipped %s: the file cannot be read\n", name.c_str());
      ErrorH.Flush();
      continue;
    }
    SetSampledEvidence(*model->observed);
    model->plainStats = BuildJoinTrees(*model->plain);
    model->observedStats = BuildJoinTrees(*model->observed);
    ErrorH.Flush();
    std::fprintf(stderr, "%s: %d nodes, clique entries %llu (%d cliques), with evidence %llu (%d cliques)\n",
                 name.c_str(), model->plain->GetNumberOfNodes(),
                 static_cast<unsigned long long>(model->plainStats.entries), model->plainStats.cliques,
                 static_cast<unsigned long long>(model->observedStats.entries), model->observedStats.cliques);

    const Model* m = model.get();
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
    if (m->observedStats.ok) {
      benchmark::RegisterBenchmark(("BuildJoinTreeEvidence/" + name).c_str(), BM_BuildJoinTree,
                                   m->observed.get())
          ->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark(("UpdateBeliefsEvidence/" + name).c_str(), BM_UpdateBeliefs,
                                   m->observed.get(), &m->observedStats)
          ->Unit(benchmark::kMillisecond);
    } else {
      std::fprintf(stderr, "skipped %s with evidence: %s\n", name.c_str(),
                   TsFailureText(m->observedStats.failure));
    }
    models.push_back(std::move(model));
  }

  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
