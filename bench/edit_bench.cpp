// Structural edits, at two sizes 8x apart so that the growth shows (only
// the edits are timed; the network is built before them, untimed):
//
// - RemoveEveryArc/SHAPE/n: a chain of n nodes or a random sparse network
//   of n nodes (up to three parents among the 50 nodes before each), every
//   tenth node observed and every other belief valid, then every arc
//   removed with RemoveArc, the children in ascending handle order.
// - DeleteEveryNode/SHAPE/n: the same networks and evidence, then every
//   node deleted, from the first handle up.
// - HubChangeType/n: a root with n two-outcome CPT children, the root's
//   type changed from CPT to truth table and back.
// - HubOutcomes/n: the same star, an outcome added to the root and removed
//   again (every child's table grows and shrinks with it).
// - ObservedCanonical/KIND_EDIT/n: a noisy-adder or noisy-MAX child of n
//   two-outcome CPT roots, observed (the adder cannot be), then its parents removed at once
//   (RemoveArcsFromParents) or the child deleted (DeleteNode).
//
// Every node has two outcomes and a table set before the edits (the
// canonical child keeps its default weights).
#include "definitions/defnoisyadder.h"
#include "foundation/doublearray.h"
#include "foundation/errorstrings.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodedef.h"
#include "network/nodeval.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

enum class Shape { kChain, kRandom };

// The parents of each node: node i of a chain has i - 1, node i of the
// random network up to three of the 50 nodes before it.
std::vector<std::vector<int>> ParentsOf(Shape shape, int n) {
  std::vector<std::vector<int>> parents(static_cast<std::size_t>(n));
  std::mt19937 rng(2026);
  for (int i = 1; i < n; ++i) {
    std::vector<int>& list = parents[static_cast<std::size_t>(i)];
    if (shape == Shape::kChain) {
      list.push_back(i - 1);
      continue;
    }
    const int count = static_cast<int>(rng() % 4);
    for (int k = 0; k < count; ++k) {
      const int window = i < 50 ? i : 50;
      const int p = i - 1 - static_cast<int>(rng() % static_cast<unsigned>(window));
      bool known = false;
      for (int q : list) known = known || q == p;
      if (!known) list.push_back(p);
    }
  }
  return parents;
}

// Builds the network (node i at handle i) with a table on every node,
// evidence on every tenth node and every other belief valid; false when a
// step is refused.
bool BuildObserved(VYN_network& net, const std::vector<std::vector<int>>& parents) {
  const int n = static_cast<int>(parents.size());
  net.readingFlags = VYN_SUPPRESS_ID_IN_USE | VYN_SUPPRESS_ACYCLIC;
  bool built = net.ReCreate(n, n) == VYN_NO_ERROR;
  VYN_doubleArray table;
  for (int i = 0; i < n && built; ++i) {
    built = net.AddNode(VYN_CPT, ("n" + std::to_string(i)).c_str()) == i;
    for (int p : parents[static_cast<std::size_t>(i)]) built = built && net.AddArc(p, i) == VYN_NO_ERROR;
    const int rows = 1 << parents[static_cast<std::size_t>(i)].size();
    table.SetSize(2 * rows);
    for (int r = 0; r < rows; ++r) {
      table[2 * r] = 0.2 + 0.6 * r / rows;
      table[2 * r + 1] = 1.0 - table[2 * r];
    }
    built = built && net.GetNode(i)->Definition()->SetDefinition(table) == VYN_NO_ERROR;
  }
  net.readingFlags = 0;
  for (int k = 9; k < n && built; k += 10) built = net.GetNode(k)->Value()->SetEvidence(k % 2) == VYN_NO_ERROR;
  // Every other belief valid, as an update would leave it.
  for (int h = 0; h < n && built; ++h) {
    VYN_nodeValue* value = net.GetNode(h)->Value();
    if (!value->IsObserved()) value->SetValueFlag(VYN_VALUE_VALID);
  }
  return built;
}

// Times edit(net), which answers whether every step went through, on a
// network built afresh (untimed) for each iteration.
template <class Edit>
void TimeOnFreshNetworks(benchmark::State& state, const std::vector<std::vector<int>>& parents, const char* failed,
                         Edit edit) {
  for (auto _ : state) {
    state.PauseTiming();
    auto net = std::make_unique<VYN_network>();
    if (!BuildObserved(*net, parents)) {
      state.SkipWithError("the network could not be built");
      break;
    }
    state.ResumeTiming();
    const bool done = edit(*net);
    state.PauseTiming();
    if (!done) {
      state.SkipWithError(failed);
      break;
    }
    net.reset();
    state.ResumeTiming();
  }
}

void BM_RemoveEveryArc(benchmark::State& state, Shape shape) {
  const int n = static_cast<int>(state.range(0));
  const std::vector<std::vector<int>> parents = ParentsOf(shape, n);
  int arcs = 0;
  for (const auto& list : parents) arcs += static_cast<int>(list.size());
  TimeOnFreshNetworks(state, parents, "an arc was not removed", [&](VYN_network& net) {
    bool done = true;
    for (int child = 0; child < n && done; ++child) {
      for (int p : parents[static_cast<std::size_t>(child)]) done = done && net.RemoveArc(p, child) == VYN_NO_ERROR;
    }
    return done;
  });
  state.counters["arcs"] = arcs;
}

void BM_DeleteEveryNode(benchmark::State& state, Shape shape) {
  const int n = static_cast<int>(state.range(0));
  const std::vector<std::vector<int>> parents = ParentsOf(shape, n);
  TimeOnFreshNetworks(state, parents, "a node was not deleted", [&](VYN_network& net) {
    bool done = true;
    for (int h = 0; h < n && done; ++h) done = net.DeleteNode(h) == VYN_NO_ERROR;
    return done && net.GetNumberOfNodes() == 0;
  });
  state.counters["nodes"] = n;
}

// A root "R" (handle 0) with n two-outcome CPT children; false when a step
// is refused.
bool BuildStar(VYN_network& net, int n) {
  net.readingFlags = VYN_SUPPRESS_ID_IN_USE | VYN_SUPPRESS_ACYCLIC;
  bool built = net.ReCreate(n + 1, n + 1) == VYN_NO_ERROR && net.AddNode(VYN_CPT, "R") == 0;
  VYN_doubleArray table;
  table.SetSize(4);
  table[0] = 0.7;
  table[1] = 0.3;
  table[2] = 0.2;
  table[3] = 0.8;
  for (int i = 1; i <= n && built; ++i) {
    built = net.AddNode(VYN_CPT, ("C" + std::to_string(i)).c_str()) == i && net.AddArc(0, i) == VYN_NO_ERROR &&
            net.GetNode(i)->Definition()->SetDefinition(table) == VYN_NO_ERROR;
  }
  net.readingFlags = 0;
  return built;
}

void BM_HubChangeType(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  VYN_network net;
  if (!BuildStar(net, n)) {
    state.SkipWithError("the network could not be built");
    return;
  }
  VYN_node* hub = net.GetNode(0);
  for (auto _ : state) {
    if (hub->ChangeType(VYN_TRUTHTABLE) != VYN_NO_ERROR || hub->ChangeType(VYN_CPT) != VYN_NO_ERROR) {
      state.SkipWithError("the type was not changed");
      break;
    }
  }
  state.counters["children"] = n;
}

void BM_HubOutcomes(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  VYN_network net;
  if (!BuildStar(net, n)) {
    state.SkipWithError("the network could not be built");
    return;
  }
  VYN_nodeDefinition* hub = net.GetNode(0)->Definition();
  for (auto _ : state) {
    if (hub->AddOutcome("extra") != VYN_NO_ERROR || hub->RemoveOutcome(2) != VYN_NO_ERROR) {
      state.SkipWithError("the outcome was not added and removed");
      break;
    }
  }
  state.counters["children"] = n;
}

enum class Drop { kRemoveArcs, kDelete };

// A canonical child "C" of kind `kind` (handle n) of n two-outcome CPT
// roots, observed at an outcome its leak allows; false when a step is
// refused. The observation's check cannot build the child's derived table
// of 2^n columns and logs so; the log is emptied.
bool BuildObservedCanonical(VYN_network& net, int kind, int n) {
  net.readingFlags = VYN_SUPPRESS_ID_IN_USE | VYN_SUPPRESS_ACYCLIC;
  bool built = net.ReCreate(n + 1, n + 1) == VYN_NO_ERROR;
  for (int i = 0; i < n && built; ++i) built = net.AddNode(VYN_CPT, ("P" + std::to_string(i)).c_str()) == i;
  built = built && net.AddNode(kind, "C") == n;
  for (int i = 0; i < n && built; ++i) built = net.AddArc(i, n) == VYN_NO_ERROR;
  net.readingFlags = 0;
  if (!built) return false;
  VYN_nodeDefinition* child = net.GetNode(n)->Definition();
  // Evidence on a noisy-adder of 30 binary parents or more, or on one of
  // its parents, cannot be checked (its derived table is past the limit)
  // and is refused: the adder's cases run with nothing observed.
  if (dynamic_cast<const VYN_noisyAdder*>(child) == nullptr) {
    built = net.GetNode(n)->Value()->SetEvidence(child->GetNumberOfOutcomes() - 1) == VYN_NO_ERROR;
  }
  ErrorH.Flush();
  return built;
}

void BM_ObservedCanonical(benchmark::State& state, int kind, Drop drop) {
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    auto net = std::make_unique<VYN_network>();
    if (!BuildObservedCanonical(*net, kind, n)) {
      state.SkipWithError("the network could not be built");
      break;
    }
    state.ResumeTiming();
    const int res = drop == Drop::kRemoveArcs ? net->RemoveArcsFromParents(n) : net->DeleteNode(n);
    state.PauseTiming();
    if (res != VYN_NO_ERROR || ErrorH.GetErrorMessage(0) != nullptr) {
      state.SkipWithError("the parents did not go silently");
      break;
    }
    net.reset();
    state.ResumeTiming();
  }
  state.counters["parents"] = n;
}

void RemovalSizes(benchmark::internal::Benchmark* b) { b->Arg(500)->Arg(4000)->Unit(benchmark::kMillisecond); }
void HubSizes(benchmark::internal::Benchmark* b) { b->Arg(2000)->Arg(16000)->Unit(benchmark::kMillisecond); }

BENCHMARK_CAPTURE(BM_RemoveEveryArc, chain, Shape::kChain)->Apply(RemovalSizes);
BENCHMARK_CAPTURE(BM_RemoveEveryArc, random, Shape::kRandom)->Apply(RemovalSizes);
BENCHMARK_CAPTURE(BM_DeleteEveryNode, chain, Shape::kChain)->Apply(RemovalSizes);
BENCHMARK_CAPTURE(BM_DeleteEveryNode, random, Shape::kRandom)->Apply(RemovalSizes);
BENCHMARK(BM_HubChangeType)->Apply(HubSizes);
BENCHMARK(BM_HubOutcomes)->Apply(HubSizes);
BENCHMARK_CAPTURE(BM_ObservedCanonical, adder_remove_arcs, VYN_NOISY_ADDER, Drop::kRemoveArcs)->Apply(HubSizes);
BENCHMARK_CAPTURE(BM_ObservedCanonical, adder_delete, VYN_NOISY_ADDER, Drop::kDelete)->Apply(HubSizes);
BENCHMARK_CAPTURE(BM_ObservedCanonical, max_remove_arcs, VYN_NOISY_MAX, Drop::kRemoveArcs)->Apply(HubSizes);
BENCHMARK_CAPTURE(BM_ObservedCanonical, max_delete, VYN_NOISY_MAX, Drop::kDelete)->Apply(HubSizes);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  ErrorH.Flush();
  return 0;
}
