// Growth of polytree propagation and loopy propagation with the size of a
// sparse network, at two sizes 8x apart (12,500 and 100,000 nodes): one
// UpdateBeliefs on
// - a star: a two-state root "R" and n - 1 two-state children, without
//   evidence and with evidence on every child (a naive Bayes classifier);
// - a chain of n two-state nodes, without evidence and with evidence on its
//   last node.
// Loopy propagation runs its default 5 passes. The network is built once
// (not timed); every iteration invalidates the beliefs (not timed) and
// updates. Counters: `status` (0 when the update succeeded) and `valid`, the
// nodes with valid beliefs afterwards.
#include "foundation/doublearray.h"
#include "foundation/errorstrings.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodedef.h"
#include "network/nodeval.h"

#include <benchmark/benchmark.h>

#include <initializer_list>
#include <memory>
#include <string>

namespace {

enum class Shape { kStar, kChain };

void SetTable(VYN_network& net, int h, std::initializer_list<double> entries) {
  VYN_doubleArray table;
  for (double x : entries) table.Add(x);
  net.GetNode(h)->Definition()->SetDefinition(table);
}

// Builds the shape with n nodes; observed puts evidence on every child of
// the star, on the last node of the chain.
std::unique_ptr<VYN_network> Build(Shape shape, int n, bool observed) {
  auto net = std::make_unique<VYN_network>();
  net->readingFlags = VYN_SUPPRESS_ID_IN_USE | VYN_SUPPRESS_ACYCLIC;
  if (net->ReCreate(n, n) != VYN_NO_ERROR) return nullptr;
  for (int i = 0; i < n; ++i) {
    int h = net->AddNode(VYN_CPT, ("n" + std::to_string(i)).c_str());
    if (h != i) return nullptr;
    if (i == 0) {
      SetTable(*net, h, {0.3, 0.7});
      continue;
    }
    if (net->AddArc(shape == Shape::kStar ? 0 : i - 1, i) != VYN_NO_ERROR) return nullptr;
    // Children that tell the root's outcomes apart only a little, so the
    // root's belief stays away from 0 and 1 under the evidence.
    const double a = 0.5 + 0.01 * (i % 7 - 3);
    SetTable(*net, h, {a, 1.0 - a, 0.52, 0.48});
  }
  net->readingFlags = 0;
  // With relevance on, each observation walks the star to invalidate what
  // it affects (minutes for 100,000 of them); nothing is valid yet.
  const int flags = net->networkFlags;
  net->networkFlags &= ~VYN_NET_RELEVANCE;
  for (int i = 1; observed && i < n; ++i) {
    if (shape == Shape::kChain && i != n - 1) continue;
    if (net->GetNode(i)->Value()->SetEvidence(i % 2) != VYN_NO_ERROR) return nullptr;
  }
  net->networkFlags = flags;
  return net;
}

void BM_Update(benchmark::State& state, int algorithm, Shape shape, bool observed) {
  const int n = static_cast<int>(state.range(0));
  std::unique_ptr<VYN_network> net = Build(shape, n, observed);
  if (net == nullptr) {
    state.SkipWithError("the network could not be built");
    return;
  }
  net->SetDefaultBNAlgorithm(algorithm);
  int status = 0;
  for (auto _ : state) {
    state.PauseTiming();
    net->InvalidateAllBeliefs();
    ErrorH.Flush();
    state.ResumeTiming();
    status = net->UpdateBeliefs();
  }
  int valid = 0;
  for (int h = net->GetFirstNode(); h >= 0; h = net->GetNextNode(h)) valid += net->GetNode(h)->Value()->IsValueValid();
  state.counters["status"] = status;
  state.counters["valid"] = valid;
  ErrorH.Flush();
}

void Sizes(benchmark::internal::Benchmark* b) {
  b->Arg(12500)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);
}

BENCHMARK_CAPTURE(BM_Update, Polytree/star, VYN_ALG_BN_PEARL, Shape::kStar, false)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Update, Polytree/star_observed, VYN_ALG_BN_PEARL, Shape::kStar, true)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Update, Polytree/chain, VYN_ALG_BN_PEARL, Shape::kChain, false)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Update, Polytree/chain_observed, VYN_ALG_BN_PEARL, Shape::kChain, true)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Update, Loopy/star, VYN_ALG_BN_LBP, Shape::kStar, false)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Update, Loopy/star_observed, VYN_ALG_BN_LBP, Shape::kStar, true)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Update, Loopy/chain, VYN_ALG_BN_LBP, Shape::kChain, false)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Update, Loopy/chain_observed, VYN_ALG_BN_LBP, Shape::kChain, true)->Apply(Sizes);

}  // namespace

BENCHMARK_MAIN();
