// Speed of the hybrid algorithms on linear-Gaussian chains
// X0 -> X1 -> ... -> X(n-1) of n = 10, 100 and 1,000 distribution nodes,
// X0 = Normal(0, 1), Xi = Normal(X(i-1), 1), the last one observed:
// - likelihood weighting and EPIS sampling through UpdateBeliefs, 10,000
//   samples (samples per second; EPIS includes its loopy propagation and
//   importance tables);
// - one run of loopy propagation's messages (HLBP: four passes, then the
//   importance tables) on a fresh sample network;
// - loopy propagation for beliefs through UpdateBeliefs on the chain of 4
//   nodes at 125,000 and 1,000,000 samples (8x), under three seeds: its
//   messages are drawn from a quarter of the samples and fitted by EM, so
//   its time should grow about 8x too.
#include "equations/defhybrid.h"
#include "equations/helement.h"
#include "foundation/errorstrings.h"
#include "foundation/intarray.h"
#include "inference/sampling/hbnsamplingadapter.h"
#include "inference/sampling/samplenethybrid.h"
#include "inference/sampling/samplenodehybrid.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodeval.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>

namespace {

constexpr int kSamples = 10000;

// The chain, each node's range wide enough for its prior (variance i + 1).
void BuildChain(VYN_network& net, int n) {
  int parent = -1;
  for (int i = 0; i < n; ++i) {
    const std::string id = "X" + std::to_string(i);
    const int h = net.AddNode(VYN_DISTRIBUTION, id.c_str());
    if (parent >= 0) net.AddArc(parent, h);
    auto& def = dynamic_cast<VYN_defHybrid&>(*net.GetNode(h)->Definition());
    const std::string text = parent < 0 ? "Normal(0, 1)" : "Normal(X" + std::to_string(i - 1) + ", 1)";
    VYN_intArray cell;
    cell.Add(0);
    def.SetHelement(cell, new VYN_distributionElement(text));
    const double spread = 10.0 + 8.0 * std::sqrt(i + 1.0);
    def.SetLowerBound(-spread);
    def.SetUpperBound(spread);
    parent = h;
  }
  net.GetNode(parent)->Value()->SetEvidence(1.0);
}

void BM_Update(benchmark::State& state, int algorithm) {
  VYN_network net;
  BuildChain(net, static_cast<int>(state.range(0)));
  net.numberOfSamples = kSamples;
  net.SetDefaultHBNAlgorithm(algorithm);
  VYN_SeedHybridGenerators(5);
  for (auto _ : state) {
    if (net.UpdateBeliefs() != VYN_NO_ERROR) state.SkipWithError("the update failed");
  }
  state.SetItemsProcessed(state.iterations() * kSamples);
}

void BM_Likelihood(benchmark::State& state) { BM_Update(state, VYN_ALG_HBN_HLW); }
void BM_EPIS(benchmark::State& state) { BM_Update(state, VYN_ALG_HBN_HEPIS); }

BENCHMARK(BM_Likelihood)->ArgName("nodes")->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EPIS)->ArgName("nodes")->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

// A sample network runs its messages once, so every iteration builds one
// (not timed).
void BM_LoopyMessages(benchmark::State& state) {
  VYN_network net;
  BuildChain(net, static_cast<int>(state.range(0)));
  HBNSamplingAdapter adapter(net);
  VYN_SeedHybridGenerators(5);
  for (auto _ : state) {
    state.PauseTiming();
    auto sample = std::make_unique<VYN_hybridSampleNet>(&adapter);
    state.ResumeTiming();
    sample->HLBP();
    state.PauseTiming();
    sample.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_LoopyMessages)->ArgName("nodes")->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_LoopyBeliefs(benchmark::State& state) {
  VYN_network net;
  BuildChain(net, 4);
  const int samples = static_cast<int>(state.range(0));
  net.numberOfSamples = samples;
  net.SetDefaultHBNAlgorithm(VYN_ALG_HBN_HLBP);
  for (auto _ : state) {
    state.PauseTiming();
    VYN_SeedHybridGenerators(static_cast<int>(state.range(1)));
    state.ResumeTiming();
    if (net.UpdateBeliefs() != VYN_NO_ERROR) state.SkipWithError("the update failed");
  }
  state.SetItemsProcessed(state.iterations() * samples);
}
BENCHMARK(BM_LoopyBeliefs)
    ->ArgNames({"samples", "seed"})
    ->ArgsProduct({{125000, 1000000}, {1, 2, 3}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
