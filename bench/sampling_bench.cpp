// Speed of the samplers and of loopy propagation on shared networks
// (../shared/data/vyn), without evidence and with evidence on every tenth
// node (as exact_bench): samples per second of logic sampling, likelihood
// weighting, self-importance, backward, AIS and EPIS sampling, and the time
// of one message pass of EPIS and of loopy propagation.
//
// Fixed costs are measured apart and taken out: a sampler's time is that of
// an update with kSamples samples minus that of an update with none (which
// still reduces the network, builds the sample net and, for AIS, learns
// its tables from 25,000 samples, for EPIS propagates), and a pass is the
// difference between runs with many passes and with one. The counter
// `useful` is 0 where the update found no useful sample.
//
// Growth: one EPIS update of 50 samples on a chain of two-outcome nodes
// (each the child of the one before, columns (0.3, 0.7) and (0.6, 0.4))
// observed on every tenth node at the outcomes of a forward sample, at
// 2,000 and 16,000 nodes. The evidence cuts the chain into a reduced network
// per stretch between two observations, each sampled on its own; 8x the
// nodes should take about 8x the time.
#include "foundation/doublearray.h"
#include "foundation/errorstrings.h"
#include "network/algparams.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodedef.h"
#include "benchnets.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <time.h>

namespace {

constexpr int kSamples = 20000;
constexpr int kPasses = 11;
// Runs per measurement: the manual times are differences of whole updates,
// so Google Benchmark's own choice of iterations would follow the small
// difference and run far too many.
constexpr int kSamplerRuns = 10;
constexpr int kPassRuns = 50;

const char* const kNetworks[] = {"alarm", "hepar2", "andes", "munin"};

struct Sampler {
  const char* name;
  int algorithm;
};

const Sampler kSamplers[] = {
    {"Logic", VYN_ALG_BN_HENRION},           {"Likelihood", VYN_ALG_BN_LSAMPLING},
    {"SelfImportance", VYN_ALG_BN_SELF_IMPORTANCE}, {"Backward", VYN_ALG_BN_BKSAMPLING},
    {"AIS", VYN_ALG_BN_AISSAMPLING},         {"EPIS", VYN_ALG_BN_EPISSAMPLING},
};

// The thread's CPU time in seconds: the machine may be shared, and the
// differences below would take in the waits.
double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// CPU seconds of one update with the algorithm, the sample count and the
// pass count; status receives its result.
double TimedUpdate(VYN_network& net, int algorithm, int samples, int passes, int& status) {
  VYN_EPISParams params = net.GetEPISParams();
  params.proplen = passes;
  net.SetEPISParams(params);
  net.numberOfSamples = samples;
  net.SetDefaultBNAlgorithm(algorithm);
  net.InvalidateAllBeliefs();
  double start = ThreadSeconds();
  status = net.UpdateBeliefs();
  double end = ThreadSeconds();
  ErrorH.Flush();  // a run without samples logs its failure
  return end - start;
}

void BM_Samples(benchmark::State& state, VYN_network* net, int algorithm) {
  int status = 0;
  int fixedStatus = 0;
  for (auto _ : state) {
    double fixed = TimedUpdate(*net, algorithm, 0, 5, fixedStatus);
    double full = TimedUpdate(*net, algorithm, kSamples, 5, status);
    state.SetIterationTime(std::max(full - fixed, 1e-9));
  }
  state.SetItemsProcessed(state.iterations() * kSamples);
  state.counters["useful"] = status == VYN_NO_ERROR ? 1 : 0;
}

// One message pass: loopy propagation runs all its passes; EPIS as many as
// the network is deep, at most its pass count.
void BM_Pass(benchmark::State& state, VYN_network* net, int algorithm) {
  const int samples = algorithm == VYN_ALG_BN_EPISSAMPLING ? 0 : 1;
  int passes = algorithm == VYN_ALG_BN_EPISSAMPLING ? std::min(kPasses, net->GetDepthOfNet()) : kPasses;
  int status = 0;
  for (auto _ : state) {
    double one = TimedUpdate(*net, algorithm, samples, 1, status);
    double many = TimedUpdate(*net, algorithm, samples, kPasses, status);
    state.SetIterationTime(std::max((many - one) / (passes - 1), 1e-12));
  }
  if (algorithm == VYN_ALG_BN_LBP) state.counters["useful"] = status == VYN_NO_ERROR ? 1 : 0;
}

// The chain of the growth measurement, observed on every tenth node.
std::unique_ptr<VYN_network> ObservedChain(int nodes) {
  auto net = std::make_unique<VYN_network>();
  int parent = -1;
  for (int i = 0; i < nodes; ++i) {
    const int h = net->AddNode(VYN_CPT, ("n" + std::to_string(i)).c_str());
    VYN_doubleArray t;
    if (parent >= 0) {
      net->AddArc(parent, h);
      t.SetSize(4);
      t.Subscript(0) = 0.3;
      t.Subscript(1) = 0.7;
      t.Subscript(2) = 0.6;
      t.Subscript(3) = 0.4;
    } else {
      t.SetSize(2);
      t.Subscript(0) = 0.3;
      t.Subscript(1) = 0.7;
    }
    net->GetNode(h)->Definition()->SetDefinition(t);
    parent = h;
  }
  SetSampledEvidence(*net);
  ErrorH.Flush();
  return net;
}

void BM_ChainGrowth(benchmark::State& state, int algorithm) {
  auto net = ObservedChain(static_cast<int>(state.range(0)));
  int status = 0;
  for (auto _ : state) {
    state.SetIterationTime(TimedUpdate(*net, algorithm, 50, 5, status));
  }
  state.counters["useful"] = status == VYN_NO_ERROR ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

  const std::filesystem::path dir = std::filesystem::path(VYN_SHARED_DATA_DIR) / "vyn";
  std::vector<std::unique_ptr<VYN_network>> networks;
  for (const char* name : kNetworks) {
    for (bool evidence : {false, true}) {
      auto net = LoadNetwork((dir / (std::string(name) + ".vyn")).string());
      if (!net) {
        std::fprintf(stderr, "skipped %s: the file cannot be read\n", name);
        ErrorH.Flush();
        break;
      }
      if (evidence) SetSampledEvidence(*net);
      ErrorH.Flush();
      const std::string suffix = std::string(evidence ? "Evidence/" : "/") + name;
      VYN_network* n = net.get();
      for (const Sampler& s : kSamplers) {
        benchmark::RegisterBenchmark((std::string(s.name) + suffix).c_str(), BM_Samples, n, s.algorithm)
            ->UseManualTime()
            ->Iterations(kSamplerRuns)
            ->Unit(benchmark::kMillisecond);
      }
      if (n->GetDepthOfNet() >= 2) {
        benchmark::RegisterBenchmark(("EPISPass" + suffix).c_str(), BM_Pass, n, VYN_ALG_BN_EPISSAMPLING)
            ->UseManualTime()
            ->Iterations(kPassRuns)
            ->Unit(benchmark::kMicrosecond);
      }
      benchmark::RegisterBenchmark(("LoopyPass" + suffix).c_str(), BM_Pass, n, VYN_ALG_BN_LBP)
          ->UseManualTime()
          ->Iterations(kPassRuns)
          ->Unit(benchmark::kMicrosecond);
      networks.push_back(std::move(net));
    }
  }

  benchmark::RegisterBenchmark("EPISChainEvidence", BM_ChainGrowth, VYN_ALG_BN_EPISSAMPLING)
      ->ArgName("nodes")
      ->Arg(2000)
      ->Arg(16000)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);

  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
