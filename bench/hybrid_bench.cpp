// Speed of the continuous-node machinery:
// - fitting a mixture of Gaussians by expectation-maximisation to 10,000
//   weighted samples drawn around 2 or 5 well-separated centres, with as
//   many components, the samples grouped by centre or mixed;
// - sampling the discretised table of an equation node with two parents of
//   10 intervals each, 10,000 samples per parent configuration (the
//   network's default), 1,000,000 samples in all.
#include "equations/defequation.h"
#include "equations/mixgaussian.h"
#include "foundation/errorstrings.h"
#include "foundation/randgen.h"
#include "network/network.h"
#include "network/node.h"

#include <benchmark/benchmark.h>

#include <string>
#include <utility>
#include <vector>

namespace {

void BM_Estimate(benchmark::State& state) {
  const int components = static_cast<int>(state.range(0));
  const int count = static_cast<int>(state.range(1));
  const bool grouped = state.range(2) == 0;
  VYN_SeedMixGaussianGenerator(7);
  VYN_randGen weights(11);
  VYN_mixGaussian::Samples samples;
  for (int i = 0; i < count; ++i) {
    // Grouped: the samples of each centre follow each other, so the start
    // blocks sit on different centres; mixed: the centres in random order.
    const int centre = grouped ? i * components / count : weights.GetInt(components);
    samples.emplace_back(VYN_mixGaussian::sampleNormal(10.0 * centre, 1.0), 0.5 + weights.GetDouble());
  }
  double likelihood = 0;
  for (auto _ : state) {
    VYN_SeedMixGaussianGenerator(3);
    VYN_mixGaussian m(-10, 10.0 * components, components, 0.001, 10.0);
    if (m.estimate(samples) != VYN_NO_ERROR) state.SkipWithError("the mixture was not fitted");
    likelihood = m.loglikelihood(samples);
  }
  state.counters["loglikelihood"] = likelihood;
}
BENCHMARK(BM_Estimate)
    ->ArgNames({"components", "samples", "mixed"})
    ->Args({2, 10000, 0})
    ->Args({5, 10000, 0})
    ->Args({2, 10000, 1})
    ->Args({5, 10000, 1})
    ->Unit(benchmark::kMillisecond);

// Parents a and b on [0, 10] with the intervals up to 1, 2, ..., 10; the
// child y = a + b + Normal(0, 1) on [-5, 25] with 10 intervals.
std::vector<std::pair<std::string, double>> Intervals(const char* stem, double lower, double width) {
  std::vector<std::pair<std::string, double>> out;
  for (int i = 1; i <= 10; ++i) out.emplace_back(stem + std::to_string(i), lower + width * i);
  return out;
}

void BM_UpdateDiscProbs(benchmark::State& state) {
  VYN_network net;
  auto add = [&net](const char* id, const char* equation) {
    const int h = net.AddNode(VYN_EQUATION, id);
    auto* def = static_cast<VYN_equation*>(net.GetNode(h)->Definition());
    def->SetEquation(equation, nullptr, nullptr);
    return def;
  };
  VYN_equation* a = add("a", "a = Uniform(0, 10)");
  VYN_equation* b = add("b", "b = Uniform(0, 10)");
  VYN_equation* y = add("y", "y = a + b + Normal(0, 1)");
  a->SetBounds(0, 10);
  b->SetBounds(0, 10);
  y->SetBounds(-5, 25);
  a->SetDiscIntervals(Intervals("a", 0, 1));
  b->SetDiscIntervals(Intervals("b", 0, 1));
  y->SetDiscIntervals(Intervals("y", -5, 3));
  for (auto _ : state) {
    if (y->UpdateDiscProbs(1, nullptr) != VYN_NO_ERROR) state.SkipWithError("the table was not sampled");
  }
  state.counters["samples"] = 100.0 * net.GetNumberOfDiscretizationSamples();
}
BENCHMARK(BM_UpdateDiscProbs)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
