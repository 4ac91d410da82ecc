// Speed of the network model as a program or a reader builds it: a chain and
// a random network built node by node with AddNode and AddArc (default
// network flags, so identifier tests, cycle tests and relevance all run), and
// both written to and read from the native text format, and copied (Copy,
// and the fast copy of the algorithms). Each size runs at 10,000 and 100,000
// nodes, so the growth shows. Besides, one noisy-MAX or
// noisy-adder node given 2,000 and 16,000 parents one arc at a time, and
// such a node losing them all (RemoveArcsFromParents) or deleted, alone or
// beside an observed node. And hubs losing their arcs one at a time: a star
// and a two-level naive Bayes network of 12,500 and 100,000 children, their
// arcs removed with RemoveArc or their nodes deleted from the last handle
// down.
#include "foundation/doublearray.h"
#include "foundation/errorstrings.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodedef.h"
#include "network/nodeval.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// Node i of a random network has up to three parents among the nodes before
// it, mostly close to it, so that the tables stay small and the graph long.
std::vector<std::vector<int>> RandomParents(int n) {
  std::mt19937 rng(2026);
  std::vector<std::vector<int>> parents(static_cast<std::size_t>(n));
  for (int i = 1; i < n; ++i) {
    int count = static_cast<int>(rng() % 4);
    for (int k = 0; k < count; ++k) {
      int window = i < 50 ? i : 50;
      int p = i - 1 - static_cast<int>(rng() % static_cast<unsigned>(window));
      std::vector<int>& list = parents[static_cast<std::size_t>(i)];
      bool known = false;
      for (int q : list) known = known || q == p;
      if (!known) list.push_back(p);
    }
  }
  return parents;
}

// Builds the network node by node: add the node, its arcs, then its table.
// False when the engine refuses a step.
bool Build(VYN_network& net, const std::vector<std::vector<int>>& parents) {
  VYN_doubleArray table;
  for (std::size_t i = 0; i < parents.size(); ++i) {
    int h = net.AddNode(VYN_CPT, ("n" + std::to_string(i)).c_str());
    if (h < 0) return false;
    for (int p : parents[i]) {
      if (net.AddArc(p, h) != VYN_NO_ERROR) return false;
    }
    int rows = 1 << parents[i].size();
    table.SetSize(2 * rows);
    for (int r = 0; r < rows; ++r) {
      table[2 * r] = 0.2 + 0.6 * r / rows;
      table[2 * r + 1] = 1.0 - table[2 * r];
    }
    if (net.GetNode(h)->Definition()->SetDefinition(table) != VYN_NO_ERROR) return false;
  }
  return true;
}

std::vector<std::vector<int>> ChainParents(int n) {
  std::vector<std::vector<int>> parents(static_cast<std::size_t>(n));
  for (int i = 1; i < n; ++i) parents[static_cast<std::size_t>(i)].push_back(i - 1);
  return parents;
}

std::vector<std::vector<int>> Shape(bool chain, int n) { return chain ? ChainParents(n) : RandomParents(n); }

std::string TempFile(const char* stem, int n) {
  return (std::filesystem::temp_directory_path() /
          ("vyn-network-bench-" + std::to_string(getpid()) + "-" + stem + std::to_string(n) + ".vyn"))
      .string();
}

void BM_Build(benchmark::State& state, bool chain) {
  const int n = static_cast<int>(state.range(0));
  const std::vector<std::vector<int>> parents = Shape(chain, n);
  for (auto _ : state) {
    VYN_network net;
    if (!Build(net, parents)) {
      state.SkipWithError("the network could not be built");
      break;
    }
    benchmark::DoNotOptimize(net.GetNumberOfNodes());
    state.PauseTiming();  // the network's destruction is not measured
    net.CleanUp(0);
    state.ResumeTiming();
  }
  state.counters["nodes"] = n;
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_Write(benchmark::State& state, bool chain) {
  const int n = static_cast<int>(state.range(0));
  VYN_network net;
  if (!Build(net, Shape(chain, n))) {
    state.SkipWithError("the network could not be built");
    return;
  }
  const std::string path = TempFile(chain ? "chain" : "random", n);
  for (auto _ : state) {
    if (net.WriteFile(path.c_str(), VYN_FORMAT_VYN, nullptr) != VYN_NO_ERROR) {
      state.SkipWithError("the network could not be written");
      break;
    }
  }
  state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(path));
  std::filesystem::remove(path);
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_Read(benchmark::State& state, bool chain) {
  const int n = static_cast<int>(state.range(0));
  const std::string path = TempFile(chain ? "chain-read" : "random-read", n);
  {
    VYN_network net;
    if (!Build(net, Shape(chain, n)) || net.WriteFile(path.c_str(), VYN_FORMAT_VYN, nullptr) != VYN_NO_ERROR) {
      state.SkipWithError("the network could not be built and written");
      return;
    }
  }
  for (auto _ : state) {
    VYN_network net;
    if (net.ReadFile(path.c_str(), VYN_FORMAT_VYN, nullptr) != VYN_NO_ERROR || net.GetNumberOfNodes() != n) {
      state.SkipWithError("the network could not be read");
      break;
    }
    state.PauseTiming();
    net.CleanUp(0);
    state.ResumeTiming();
  }
  std::filesystem::remove(path);
  state.SetItemsProcessed(state.iterations() * n);
}

// One copy of the network per iteration: the full copy, or the fast copy.
void BM_Copy(benchmark::State& state, bool chain, bool fast) {
  const int n = static_cast<int>(state.range(0));
  VYN_network source;
  if (!Build(source, Shape(chain, n))) {
    state.SkipWithError("the network could not be built");
    return;
  }
  for (auto _ : state) {
    VYN_network copy;
    if ((fast ? copy.FastCopy(source) : copy.Copy(source, false)) != VYN_NO_ERROR || copy.GetNumberOfNodes() != n) {
      state.SkipWithError("the network could not be copied");
      break;
    }
    state.PauseTiming();
    copy.CleanUp(0);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * n);
}

// N two-outcome CPT roots (handles 0 to N-1) and a node of type `type`
// without parents; answers the node's handle (N), or -1.
int AddRootsAndChild(VYN_network& net, int n, int type) {
  for (int i = 0; i < n; ++i) {
    if (net.AddNode(VYN_CPT, ("p" + std::to_string(i)).c_str()) != i) return -1;
  }
  return net.AddNode(type, "c");
}

// N two-outcome CPT roots, then a canonical child of type `type` taking
// them as parents one AddArc at a time (default network flags).
void BM_CanonicalParents(benchmark::State& state, int type) {
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    VYN_network net;
    const int child = AddRootsAndChild(net, n, type);
    bool built = child == n;
    state.ResumeTiming();
    for (int i = 0; i < n && built; ++i) built = net.AddArc(i, child) == VYN_NO_ERROR;
    if (!built) {
      state.SkipWithError("the network could not be built");
      break;
    }
    state.PauseTiming();
    net.CleanUp(0);
    state.ResumeTiming();
  }
  state.counters["parents"] = n;
}

// How a canonical child of N parents loses them (only that is timed).
enum class Removal { kArcs, kDelete, kDeleteBesideEvidence };

// N two-outcome CPT roots and a canonical child of type `type` of them all
// (untimed), then the child's parent arcs removed or the child deleted.
void BM_CanonicalRemoval(benchmark::State& state, int type, Removal removal) {
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    VYN_network net;
    const int child = AddRootsAndChild(net, n, type);
    bool built = child == n;
    for (int i = 0; i < n && built; ++i) built = net.AddArc(i, child) == VYN_NO_ERROR;
    if (built && removal == Removal::kDeleteBesideEvidence) {
      const int other = net.AddNode(VYN_CPT, "e");
      built = net.GetNode(other)->Value()->SetEvidence(0) == VYN_NO_ERROR;
    }
    if (!built) {
      state.SkipWithError("the network could not be built");
      break;
    }
    state.ResumeTiming();
    const int res = removal == Removal::kArcs ? net.RemoveArcsFromParents(child) : net.DeleteNode(child);
    state.PauseTiming();
    if (res != VYN_NO_ERROR || net.NumChildren(0) != 0) {
      state.SkipWithError("the parents were not removed");
      break;
    }
    net.CleanUp(0);
    state.ResumeTiming();
  }
  state.counters["parents"] = n;
}

void RemovalSizes(benchmark::internal::Benchmark* b) { b->Arg(2000)->Arg(16000)->Unit(benchmark::kMillisecond); }

BENCHMARK_CAPTURE(BM_CanonicalRemoval, noisymax_arcs, VYN_NOISY_MAX, Removal::kArcs)->Apply(RemovalSizes);
BENCHMARK_CAPTURE(BM_CanonicalRemoval, noisyadder_arcs, VYN_NOISY_ADDER, Removal::kArcs)->Apply(RemovalSizes);
BENCHMARK_CAPTURE(BM_CanonicalRemoval, noisymax_delete, VYN_NOISY_MAX, Removal::kDelete)->Apply(RemovalSizes);
BENCHMARK_CAPTURE(BM_CanonicalRemoval, noisyadder_delete, VYN_NOISY_ADDER, Removal::kDelete)->Apply(RemovalSizes);
BENCHMARK_CAPTURE(BM_CanonicalRemoval, noisymax_delete_beside_evidence, VYN_NOISY_MAX, Removal::kDeleteBesideEvidence)
    ->Apply(RemovalSizes);

BENCHMARK_CAPTURE(BM_CanonicalParents, noisymax, VYN_NOISY_MAX)->Arg(2000)->Arg(16000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CanonicalParents, noisyadder, VYN_NOISY_ADDER)
    ->Arg(2000)
    ->Arg(16000)
    ->Unit(benchmark::kMillisecond);

// Hubs: a star (root "R", handle 0, with N children) and a two-level naive
// Bayes network (root "R", kClasses class nodes under it, and N features,
// feature i a child of class i % kClasses), every node a two-outcome CPT.
enum class Hub { kStar, kTwoLevel };
constexpr int kClasses = 8;

// How the hubs lose their arcs (only that is timed): RemoveArc of every arc
// into a node other than the root, the nodes taken in ascending handle order
// (each hub loses its first child) or descending (its last child), or every
// node deleted from the last handle down.
enum class HubEdit { kArcsFirstToLast, kArcsLastToFirst, kDeleteDown };

// The network and, per handle, the node's parent (-1 for the root); false
// when the engine refuses a step. Built without the identifier and cycle
// tests, into a table sized for it at once.
bool BuildHub(VYN_network& net, Hub shape, int n, std::vector<int>& parentOf) {
  const int classes = shape == Hub::kStar ? 0 : kClasses;
  net.readingFlags = VYN_SUPPRESS_ID_IN_USE | VYN_SUPPRESS_ACYCLIC;
  bool built = net.ReCreate(n + classes + 1, n + classes + 1) == VYN_NO_ERROR && net.AddNode(VYN_CPT, "R") == 0;
  parentOf.assign(1, -1);
  for (int i = 0; i < classes + n && built; ++i) {
    const bool isClass = i < classes;
    const int parent = isClass || classes == 0 ? 0 : 1 + (i - classes) % classes;
    const int h = net.AddNode(VYN_CPT, ((isClass ? "K" : "F") + std::to_string(i)).c_str());
    built = h == i + 1 && net.AddArc(parent, h) == VYN_NO_ERROR;
    parentOf.push_back(parent);
  }
  net.readingFlags = 0;
  return built;
}

void BM_HubEdit(benchmark::State& state, Hub shape, HubEdit edit) {
  const int n = static_cast<int>(state.range(0));
  std::vector<int> parentOf;
  for (auto _ : state) {
    state.PauseTiming();
    auto net = std::make_unique<VYN_network>();
    if (!BuildHub(*net, shape, n, parentOf)) {
      state.SkipWithError("the network could not be built");
      break;
    }
    const int last = static_cast<int>(parentOf.size()) - 1;
    state.ResumeTiming();
    bool done = true;
    if (edit == HubEdit::kArcsFirstToLast) {
      for (int h = 1; h <= last && done; ++h) done = net->RemoveArc(parentOf[static_cast<std::size_t>(h)], h) == 0;
    } else if (edit == HubEdit::kArcsLastToFirst) {
      for (int h = last; h >= 1 && done; --h) done = net->RemoveArc(parentOf[static_cast<std::size_t>(h)], h) == 0;
    } else {
      for (int h = last; h >= 0 && done; --h) done = net->DeleteNode(h) == VYN_NO_ERROR;
    }
    state.PauseTiming();
    if (!done || net->NumChildren(0) > 0) {
      state.SkipWithError("the arcs were not removed");
      break;
    }
    net.reset();
    state.ResumeTiming();
  }
  state.counters["children"] = n;
}

void HubSizes(benchmark::internal::Benchmark* b) { b->Arg(12500)->Arg(100000)->Unit(benchmark::kMillisecond); }

BENCHMARK_CAPTURE(BM_HubEdit, star_arcs_first_to_last, Hub::kStar, HubEdit::kArcsFirstToLast)->Apply(HubSizes);
BENCHMARK_CAPTURE(BM_HubEdit, star_arcs_last_to_first, Hub::kStar, HubEdit::kArcsLastToFirst)->Apply(HubSizes);
BENCHMARK_CAPTURE(BM_HubEdit, star_delete_down, Hub::kStar, HubEdit::kDeleteDown)->Apply(HubSizes);
BENCHMARK_CAPTURE(BM_HubEdit, two_level_arcs_first_to_last, Hub::kTwoLevel, HubEdit::kArcsFirstToLast)
    ->Apply(HubSizes);
BENCHMARK_CAPTURE(BM_HubEdit, two_level_arcs_last_to_first, Hub::kTwoLevel, HubEdit::kArcsLastToFirst)
    ->Apply(HubSizes);
BENCHMARK_CAPTURE(BM_HubEdit, two_level_delete_down, Hub::kTwoLevel, HubEdit::kDeleteDown)->Apply(HubSizes);

void Sizes(benchmark::internal::Benchmark* b) {
  b->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
}

BENCHMARK_CAPTURE(BM_Build, chain, true)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Build, random, false)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Write, chain, true)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Write, random, false)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Read, chain, true)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Read, random, false)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Copy, chain, true, false)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Copy, random, false, false)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Copy, chain_fast, true, true)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Copy, random_fast, false, true)->Apply(Sizes);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  ErrorH.Flush();
  return 0;
}
