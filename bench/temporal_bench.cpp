// Speed of dynamic networks: unrolling into an ordinary network, and the
// whole temporal belief update (unrolling, the join-tree update of the
// unrolled network, the beliefs written back one row per slice), for
//
//   Chain: one two-state plate node X ~1> X, P(X_t = 0 | X_t-1) = 0.9 / 0.2;
//   Model: 20 nodes: normal G0, G1, anchor A, four state nodes S0..S3 with
//          Si ~1> Si and Si ~1> Si+1, twelve sensors (three per state node,
//          the third also seeing the next state node), terminal T on S3;
//          evidence on the first sensor of every state node in every third
//          slice, drawn with a fixed seed.
//
// The counter per_slice is the time of one iteration divided by the slices.
#include "definitions/defcpt.h"
#include "foundation/doublearray.h"
#include "foundation/errorstrings.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodedef.h"
#include "network/nodeval.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

VYN_doubleArray Doubles(const std::vector<double>& items) {
  VYN_doubleArray out;
  out.SetSize(static_cast<int>(items.size()));
  for (std::size_t i = 0; i < items.size(); ++i) out[static_cast<int>(i)] = items[i];
  return out;
}

// A random table of two-outcome columns, one per parent configuration.
std::vector<double> RandomTable(int parents, std::mt19937& rng) {
  std::uniform_real_distribution<double> p(0.05, 0.95);
  std::vector<double> table;
  for (int c = 0; c < (1 << parents); ++c) {
    double q = p(rng);
    table.push_back(q);
    table.push_back(1.0 - q);
  }
  return table;
}

int Node(VYN_network& net, const std::string& id, vyn_temporalType type, const std::vector<int>& parents,
         std::mt19937& rng) {
  int h = net.AddNode(VYN_CPT, id.c_str());
  if (type != VYN_TEMPORAL_NORMAL) net.SetTemporalType(h, type);
  for (int p : parents) net.AddArc(p, h);
  net.GetNode(h)->Definition()->SetDefinition(Doubles(RandomTable(static_cast<int>(parents.size()), rng)));
  return h;
}

void BuildChain(VYN_network& net, int slices) {
  int x = net.AddNode(VYN_CPT, "X");
  net.SetTemporalType(x, VYN_TEMPORAL_PLATE);
  net.GetNode(x)->Definition()->SetDefinition(Doubles({1.0, 0.0}));
  net.AddTemporalArc(x, x, 1);
  static_cast<VYN_cpt*>(net.GetNode(x)->Definition())->SetTemporalProbabilities(1, Doubles({0.9, 0.1, 0.2, 0.8}));
  net.SetNumberOfSlices(slices);
}

void BuildModel(VYN_network& net, int slices) {
  std::mt19937 rng(2024);
  int g0 = Node(net, "G0", VYN_TEMPORAL_NORMAL, {}, rng);
  int g1 = Node(net, "G1", VYN_TEMPORAL_NORMAL, {}, rng);
  int a = Node(net, "A", VYN_TEMPORAL_ANCHOR, {}, rng);
  std::vector<int> state;
  state.push_back(Node(net, "S0", VYN_TEMPORAL_PLATE, {g0, a}, rng));
  state.push_back(Node(net, "S1", VYN_TEMPORAL_PLATE, {state[0]}, rng));
  state.push_back(Node(net, "S2", VYN_TEMPORAL_PLATE, {g1}, rng));
  state.push_back(Node(net, "S3", VYN_TEMPORAL_PLATE, {state[2]}, rng));
  std::vector<int> sensors;
  for (int i = 0; i < 4; ++i) {
    std::string base = "R" + std::to_string(i) + "_";
    sensors.push_back(Node(net, base + "a", VYN_TEMPORAL_PLATE, {state[i]}, rng));
    Node(net, base + "b", VYN_TEMPORAL_PLATE, {state[i]}, rng);
    Node(net, base + "c", VYN_TEMPORAL_PLATE, {state[i], state[(i + 1) % 4]}, rng);
  }
  Node(net, "T", VYN_TEMPORAL_TERMINAL, {state[3]}, rng);
  for (int i = 0; i < 4; ++i) {
    net.AddTemporalArc(state[i], state[i], 1);
    if (i + 1 < 4) net.AddTemporalArc(state[i], state[i + 1], 1);
    VYN_cpt* cpt = static_cast<VYN_cpt*>(net.GetNode(state[i])->Definition());
    const VYN_Dmatrix* perOrder = cpt->GetTemporalProbabilities(1);
    int parents = perOrder->GetNumberOfDimensions() - 1;
    cpt->SetTemporalProbabilities(1, Doubles(RandomTable(parents, rng)));
  }
  net.SetNumberOfSlices(slices);
  std::bernoulli_distribution coin(0.5);
  for (int s = 0; s < slices; s += 3) {
    for (int h : sensors) net.GetNode(h)->Value()->SetTemporalEvidence(s, coin(rng) ? 1 : 0);
  }
}

using Builder = void (*)(VYN_network&, int);

void Report(benchmark::State& state, int slices) {
  state.counters["per_slice"] =
      benchmark::Counter(static_cast<double>(slices), benchmark::Counter::kIsIterationInvariantRate |
                                                          benchmark::Counter::kInvert);
}

void Unroll(benchmark::State& state, Builder build) {
  const int slices = static_cast<int>(state.range(0));
  VYN_network net;
  build(net, slices);
  for (auto _ : state) {
    VYN_network flat;
    std::vector<int> map;
    if (net.UnrollNetwork(flat, map) != VYN_NO_ERROR) state.SkipWithError("unrolling failed");
    benchmark::DoNotOptimize(flat.GetNumberOfNodes());
  }
  Report(state, slices);
}

void Update(benchmark::State& state, Builder build) {
  const int slices = static_cast<int>(state.range(0));
  VYN_network net;
  build(net, slices);
  for (auto _ : state) {
    if (net.UpdateBeliefs() != VYN_NO_ERROR) {
      std::fprintf(stderr, "%s\n", ErrorH.GetLastErrorMessage());
      state.SkipWithError("update failed");
    }
  }
  Report(state, slices);
}

void UnrollChain(benchmark::State& state) { Unroll(state, BuildChain); }
void UpdateChain(benchmark::State& state) { Update(state, BuildChain); }
void UnrollModel(benchmark::State& state) { Unroll(state, BuildModel); }
void UpdateModel(benchmark::State& state) { Update(state, BuildModel); }

BENCHMARK(UnrollChain)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(UpdateChain)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(UnrollModel)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(UpdateModel)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
