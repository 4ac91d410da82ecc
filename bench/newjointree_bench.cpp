// Speed of the second join-tree engine (algorithm 10), of polytree
// propagation (algorithm 2) and of annealed MAP.
//
// - For every network of ../shared/data/vyn: building the join trees
//   (relevance reduction, elimination, clusters and separators, potentials
//   filled) and one UpdateBeliefs with algorithm 10, without and with
//   evidence on every tenth node (outcomes of one forward sample). The
//   counter potentials is the entries of all cluster and separator
//   potentials, clique_entries algorithm 0's clique entries for the same
//   network. Networks above the limits are skipped with a message.
// - Assignment between two trees of one shape, with the allocations per
//   assignment counted (every operator new of the process is counted).
// - Polytree propagation against algorithm 0 on cancer, earthquake and
//   generated polytrees of 10^3 to 10^5 nodes.
// - Annealed MAP on alarm: five MAP nodes, evidence on every tenth node.
// - Growth of algorithm 10 on sparse networks: a star (a root and N - 1
//   children) and a chain of N nodes, without and with evidence.
#include "foundation/doublearray.h"
#include "foundation/errorstrings.h"
#include "inference/exact/jointree.h"
#include "inference/exact/r_node.h"
#include "inference/exact/relevance.h"
#include "inference/exact/tstriangulator.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodedef.h"
#include "network/nodeval.h"
#include "benchnets.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

// Every allocation of the process is counted.

namespace {
std::uint64_t allocationCount = 0;

void* Allocate(std::size_t n) {
  ++allocationCount;
  return std::malloc(n == 0 ? 1 : n);
}
}  // namespace

void* operator new(std::size_t n) {
  void* p = Allocate(n);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
void* operator new[](std::size_t n) {
  void* p = Allocate(n);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return Allocate(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return Allocate(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

struct LsStats {
  bool ok = true;
  int failure = LS_FAIL_NONE;
  std::int64_t potentials = 0;
  int clusters = 0;
};

// Reduces the network and builds and fills a tree for every reduced network
// of two or more nodes, as algorithm 10 does before it propagates.
LsStats BuildTrees(VYN_network& net) {
  LsStats stats;
  ForEachReducedNetwork(net, [&stats](VYN_rNetwork& rnet) {
    JointTree tree(&rnet);
    stats.ok = tree.GetStatus() == VYN_NO_ERROR;
    stats.failure = tree.GetFailure();
    stats.potentials += tree.NumPotentials();
    stats.clusters += tree.GetNumClusters();
    return stats.ok;
  });
  return stats;
}

// Algorithm 0's clique entries over one UpdateBeliefs.
std::uint64_t cliqueEntries = 0;
void AddCliqueEntries(const TsTriangulatorStats* stats) { cliqueEntries += stats->totalSize; }

std::uint64_t DefaultEngineEntries(VYN_network& net) {
  cliqueEntries = 0;
  TsTriangulatorStatsFunc = AddCliqueEntries;
  net.SetDefaultBNAlgorithm(VYN_ALG_BN_CLUSTERING);
  net.InvalidateAllBeliefs();
  int res = net.UpdateBeliefs();
  TsTriangulatorStatsFunc = nullptr;
  ErrorH.Flush();
  return res == VYN_NO_ERROR ? cliqueEntries : 0;
}

void BM_LsBuild(benchmark::State& state, VYN_network* net) {
  LsStats stats;
  for (auto _ : state) stats = BuildTrees(*net);
  state.counters["potentials"] = static_cast<double>(stats.potentials);
  state.counters["clusters"] = stats.clusters;
}

// One UpdateBeliefs with the algorithm; the counters potentials (the second
// engine's) and entries (named by entriesName) are shown when positive.
void BM_Update(benchmark::State& state, VYN_network* net, int algorithm, double potentials, double entries,
               const char* entriesName) {
  net->SetDefaultBNAlgorithm(algorithm);
  for (auto _ : state) {
    state.PauseTiming();
    net->InvalidateAllBeliefs();
    state.ResumeTiming();
    if (net->UpdateBeliefs() != VYN_NO_ERROR) {
      state.SkipWithError("UpdateBeliefs failed");
      break;
    }
  }
  if (potentials > 0) state.counters["potentials"] = potentials;
  if (entries > 0) state.counters[entriesName] = entries;
}

// Two trees of one shape: the largest reduced network's, filled.
struct TreePair {
  JointTree source;
  JointTree target;
};

std::unique_ptr<TreePair> MakePair(VYN_network& net) {
  VYN_rNetworkList* list = Relevant(&net, true, true);
  if (list == nullptr) return nullptr;
  VYN_rNetwork* largest = nullptr;
  for (int k = 0; k < list->size; ++k) {
    if (largest == nullptr || list->array[k]->GetNumberOfNodes() > largest->GetNumberOfNodes()) {
      largest = list->array[k];
    }
  }
  auto pair = std::make_unique<TreePair>();
  if (largest != nullptr && largest->GetNumberOfNodes() > 1) {
    pair->source.Create(largest);
    pair->target.Create(largest);
  }
  DeleteRNetworkList(list);
  if (pair->source.GetStatus() != VYN_NO_ERROR || pair->source.GetNumClusters() == 0) return nullptr;
  return pair;
}

void BM_Assign(benchmark::State& state, TreePair* pair) {
  std::uint64_t before = allocationCount;
  for (auto _ : state) {
    pair->target = pair->source;
    benchmark::DoNotOptimize(pair->target.GetNumClusters());
  }
  state.counters["allocations"] = benchmark::Counter(static_cast<double>(allocationCount - before),
                                                     benchmark::Counter::kAvgIterations);
  state.counters["potentials"] = pair->source.NumPotentials();
  state.counters["clusters"] = pair->source.GetNumClusters();
}

// A random forest of polytrees: nodes of two or three outcomes, each with
// up to two parents from distinct earlier trees; random CPT rows.
std::unique_ptr<VYN_network> MakePolytree(int n, std::uint64_t& entries) {
  auto net = std::make_unique<VYN_network>();
  std::mt19937 rng(static_cast<unsigned>(n));
  std::uniform_real_distribution<double> u(0.05, 1.0);
  net->ReCreate(n, n);
  net->readingFlags = VYN_SUPPRESS_ID_IN_USE | VYN_SUPPRESS_ACYCLIC;
  const int flags = net->networkFlags;
  net->networkFlags = 0;
  std::vector<int> tree(static_cast<std::size_t>(n));
  auto root = [&tree](int x) {
    while (tree[static_cast<std::size_t>(x)] != x) {
      tree[static_cast<std::size_t>(x)] = tree[static_cast<std::size_t>(tree[static_cast<std::size_t>(x)])];
      x = tree[static_cast<std::size_t>(x)];
    }
    return x;
  };
  entries = 0;
  for (int i = 0; i < n; ++i) {
    int h = net->AddNode(VYN_CPT, ("X" + std::to_string(i)).c_str());
    int m = 2 + static_cast<int>(rng() % 2);
    net->GetNode(h)->Definition()->SetNumberOfOutcomes(m);
    tree[static_cast<std::size_t>(i)] = i;
    int want = i == 0 ? 0 : static_cast<int>(rng() % 3);
    std::vector<int> roots;
    for (int attempt = 0; attempt < 2 * want && static_cast<int>(roots.size()) < want; ++attempt) {
      int j = static_cast<int>(rng() % static_cast<unsigned>(i));
      int r = root(j);
      bool seen = false;
      for (int x : roots) seen = seen || x == r;
      if (seen) continue;
      roots.push_back(r);
      net->AddArc(j, h);
    }
    for (int r : roots) tree[static_cast<std::size_t>(r)] = i;
    VYN_Dmatrix* table = nullptr;
    net->GetNode(h)->Definition()->GetDefinition(&table);
    VYN_doubleArray values;
    values.SetSize(table->GetSize());
    for (int k = 0; k < table->GetSize(); k += m) {
      double sum = 0.0;
      for (int s = 0; s < m; ++s) sum += (values[k + s] = u(rng));
      for (int s = 0; s < m; ++s) values[k + s] /= sum;
    }
    net->GetNode(h)->Definition()->SetDefinition(values);
    entries += static_cast<std::uint64_t>(table->GetSize());
  }
  net->readingFlags = 0;
  // Evidence is entered with relevance off: each observation would
  // otherwise walk the whole network.
  SetSampledEvidence(*net);
  net->networkFlags = flags;
  net->InvalidateAllBeliefs();
  return net;
}

void BM_AnnealedMap(benchmark::State& state, VYN_network* net, const std::vector<std::pair<int, int>>* evidence,
                    const std::vector<int>* mapNodes) {
  net->SetDefaultBNAlgorithm(VYN_ALG_BN_CLUSTERING);
  std::vector<int> states;
  double probMap = 0.0, probEvidence = 0.0;
  for (auto _ : state) {
    if (net->AnnealedMAP(*evidence, *mapNodes, states, probMap, probEvidence, 1) != VYN_NO_ERROR) {
      state.SkipWithError("AnnealedMAP failed");
      break;
    }
  }
  state.counters["map_nodes"] = static_cast<double>(mapNodes->size());
  state.counters["prob_map"] = probMap;
}

// Sparse networks of two-state nodes. A star: root "R" (0.3, 0.7) and N - 1
// children "n<i>"; child i gives its outcome 0 the probability 0.6 under
// R's outcome 0 and 0.4 under its outcome 1, every other child the reverse,
// so that the likelihoods of observed children favour the two outcomes in
// turn. A chain: "R" -> "n1" -> ... -> "n<N-1>", each node keeping its
// parent's outcome with probability 0.75. Evidence: outcome 0 on every
// child of the star, on every tenth node of the chain. Nodes are added and
// evidence entered with relevance off: each step would otherwise walk the
// whole network.
enum class Sparse { kStar, kChain };

int AddSparseNode(VYN_network& net, const std::string& id, int parent, double keep) {
  const int h = net.AddNode(VYN_CPT, id.c_str());
  if (h < 0 || (parent >= 0 && net.AddArc(parent, h) != VYN_NO_ERROR)) return -1;
  VYN_doubleArray table;
  if (parent < 0) {
    table.SetSize(2);
    table[0] = 0.3;
    table[1] = 0.7;
  } else {
    table.SetSize(4);
    table[0] = keep;
    table[1] = 1.0 - keep;
    table[2] = 1.0 - keep;
    table[3] = keep;
  }
  return net.GetNode(h)->Definition()->SetDefinition(table) == VYN_NO_ERROR ? h : -1;
}

std::unique_ptr<VYN_network> MakeSparse(Sparse shape, int n, bool evidence) {
  auto net = std::make_unique<VYN_network>();
  const int flags = net->networkFlags;
  net->networkFlags = 0;
  const int root = AddSparseNode(*net, "R", -1, 0.0);
  int previous = root;
  for (int i = 1; i < n && previous >= 0; ++i) {
    const bool star = shape == Sparse::kStar;
    previous = AddSparseNode(*net, "n" + std::to_string(i), star ? root : previous,
                             star ? (i % 2 == 0 ? 0.6 : 0.4) : 0.75);
    const bool observed = evidence && (star || i % 10 == 0);
    if (previous >= 0 && observed && net->GetNode(previous)->Value()->SetEvidence(0) != VYN_NO_ERROR) previous = -1;
  }
  net->networkFlags = flags;
  if (previous < 0) return nullptr;
  net->SetDefaultBNAlgorithm(VYN_ALG_BN_NEW_CLUSTERING);
  return net;
}

// One UpdateBeliefs with algorithm 10 on a sparse network, made once per
// shape, size and evidence.
void BM_Sparse(benchmark::State& state, Sparse shape, bool evidence) {
  const int n = static_cast<int>(state.range(0));
  static std::map<std::tuple<Sparse, int, bool>, std::unique_ptr<VYN_network>> made;
  std::unique_ptr<VYN_network>& net = made[{shape, n, evidence}];
  if (!net) net = MakeSparse(shape, n, evidence);
  if (!net) {
    state.SkipWithError("the network could not be built");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    net->InvalidateAllBeliefs();
    state.ResumeTiming();
    if (net->UpdateBeliefs() != VYN_NO_ERROR) {
      state.SkipWithError(ErrorH.GetLastErrorMessage());
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * n);
}

struct Model {
  std::string name;
  std::unique_ptr<VYN_network> plain, observed;
  LsStats plainStats, observedStats;
  double plainEntries = 0, observedEntries = 0;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

  const std::vector<std::string> paths = SharedNetworkPaths();
  if (paths.empty()) std::fprintf(stderr, "no shared networks in %s/vyn\n", VYN_SHARED_DATA_DIR);
  std::vector<std::unique_ptr<Model>> models;
  std::vector<std::unique_ptr<TreePair>> pairs;
  for (const std::string& path : paths) {
    auto model = std::make_unique<Model>();
    model->name = std::filesystem::path(path).stem().string();
    model->plain = LoadNetwork(path);
    model->observed = LoadNetwork(path);
    if (!model->plain || !model->observed) {
      std::fprintf(stderr, "skipped %s: the file cannot be read\n", model->name.c_str());
      ErrorH.Flush();
      continue;
    }
    SetSampledEvidence(*model->observed);
    model->plainStats = BuildTrees(*model->plain);
    model->observedStats = BuildTrees(*model->observed);
    model->plainEntries = static_cast<double>(DefaultEngineEntries(*model->plain));
    model->observedEntries = static_cast<double>(DefaultEngineEntries(*model->observed));
    ErrorH.Flush();
    std::fprintf(stderr, "%s: potentials %lld (clique entries of algorithm 0: %.0f), with evidence %lld (%.0f)\n",
                 model->name.c_str(), static_cast<long long>(model->plainStats.potentials), model->plainEntries,
                 static_cast<long long>(model->observedStats.potentials), model->observedEntries);
    Model* m = model.get();
    const std::string& name = m->name;
    if (m->plainStats.ok) {
      benchmark::RegisterBenchmark(("LsBuild/" + name).c_str(), BM_LsBuild, m->plain.get())
          ->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark(("LsUpdateBeliefs/" + name).c_str(), BM_Update, m->plain.get(),
                                   VYN_ALG_BN_NEW_CLUSTERING, static_cast<double>(m->plainStats.potentials),
                                   m->plainEntries, "clique_entries")
          ->Unit(benchmark::kMillisecond);
      if (auto pair = MakePair(*m->plain)) {
        benchmark::RegisterBenchmark(("LsAssign/" + name).c_str(), BM_Assign, pair.get())
            ->Unit(benchmark::kMicrosecond);
        pairs.push_back(std::move(pair));
      }
    } else {
      std::fprintf(stderr, "skipped %s: %s\n", name.c_str(), LsFailureText(m->plainStats.failure));
    }
    if (m->observedStats.ok) {
      benchmark::RegisterBenchmark(("LsBuildEvidence/" + name).c_str(), BM_LsBuild, m->observed.get())
          ->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark(("LsUpdateBeliefsEvidence/" + name).c_str(), BM_Update, m->observed.get(),
                                   VYN_ALG_BN_NEW_CLUSTERING, static_cast<double>(m->observedStats.potentials),
                                   m->observedEntries, "clique_entries")
          ->Unit(benchmark::kMillisecond);
    } else {
      std::fprintf(stderr, "skipped %s with evidence: %s\n", name.c_str(), LsFailureText(m->observedStats.failure));
    }
    if (name == "cancer" || name == "earthquake") {
      for (int algorithm : {VYN_ALG_BN_PEARL, VYN_ALG_BN_CLUSTERING}) {
        std::string label = algorithm == VYN_ALG_BN_PEARL ? "Polytree/" : "PolytreeJoinTree/";
        benchmark::RegisterBenchmark((label + name).c_str(), BM_Update, m->observed.get(), algorithm, 0.0, 0.0, "")
            ->Unit(benchmark::kMicrosecond);
      }
    }
    models.push_back(std::move(model));
  }

  // Generated polytrees.
  std::vector<std::unique_ptr<VYN_network>> polytrees;
  for (int n : {1000, 10000, 100000}) {
    std::uint64_t entries = 0;
    polytrees.push_back(MakePolytree(n, entries));
    VYN_network* net = polytrees.back().get();
    for (int algorithm : {VYN_ALG_BN_PEARL, VYN_ALG_BN_CLUSTERING}) {
      std::string label = algorithm == VYN_ALG_BN_PEARL ? "Polytree/" : "PolytreeJoinTree/";
      benchmark::RegisterBenchmark((label + std::to_string(n)).c_str(), BM_Update, net, algorithm, 0.0,
                                   static_cast<double>(entries), "table_entries")
          ->Unit(benchmark::kMillisecond);
    }
  }

  // Annealed MAP on alarm: the first five unobserved nodes in handle order.
  std::vector<std::pair<int, int>> mapEvidence;
  std::vector<int> mapNodes;
  VYN_network* alarm = nullptr;
  for (const auto& model : models) {
    if (model->name != "alarm") continue;
    alarm = model->observed.get();
    for (int h = alarm->GetFirstNode(); h >= 0; h = alarm->GetNextNode(h)) {
      VYN_nodeValue* v = alarm->GetNode(h)->Value();
      if (v->IsObserved()) {
        mapEvidence.emplace_back(h, v->GetEvidence());
      } else if (mapNodes.size() < 5) {
        mapNodes.push_back(h);
      }
    }
    benchmark::RegisterBenchmark("AnnealedMAP/alarm", BM_AnnealedMap, alarm, &mapEvidence, &mapNodes)
        ->Unit(benchmark::kMillisecond);
  }

  // Sparse networks at sizes 8x apart.
  for (bool evidence : {false, true}) {
    const char* suffix = evidence ? "Evidence" : "";
    benchmark::RegisterBenchmark((std::string("LsStar") + suffix).c_str(), BM_Sparse, Sparse::kStar, evidence)
        ->Arg(500)
        ->Arg(4000)
        ->Arg(12500)
        ->Arg(100000)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string("LsChain") + suffix).c_str(), BM_Sparse, Sparse::kChain, evidence)
        ->Arg(12500)
        ->Arg(100000)
        ->Unit(benchmark::kMillisecond);
  }

  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
