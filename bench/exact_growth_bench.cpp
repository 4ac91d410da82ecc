// Growth of the default join-tree engine and its two decompositions with
// the size of large sparse networks: one UpdateBeliefs without evidence and
// without targets on a chain (each node the child of the one before) and on
// a star (one root, every other node its child) of two-outcome nodes, at
// 12,500 and 100,000 nodes, with the join tree (algorithm 0), the linear
// decomposition (11) and the recursive decomposition (12). 8x the nodes
// should take about 8x the time. A naive Bayes network (a star whose
// children are all observed, its evidence far below the smallest double)
// is timed the same way, and so is one observed on all children but every
// 97th (about 1,000 of 100,000 left to compute, a few dozen groups of the
// linear decomposition).
//
// The probability of evidence (CalcProbEvidence) by the chain rule and by
// the join tree method, at 1,250 and 10,000 observed children of one root,
// each observed in an outcome of probability about 0.9999, so that the
// probability (about 0.37 at 10,000) is answered.

#include "foundation/doublearray.h"
#include "foundation/errorstrings.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodedef.h"
#include "network/nodeval.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

enum Shape { kChain, kStar, kNaiveBayes, kNaiveBayesAllButSome };

int AddNode(VYN_network& net, const std::string& id, int parent, const std::vector<double>& table) {
  const int h = net.AddNode(VYN_CPT, id.c_str());
  if (parent >= 0) net.AddArc(parent, h);
  VYN_doubleArray t;
  t.SetSize(static_cast<int>(table.size()));
  for (std::size_t i = 0; i < table.size(); ++i) t.Subscript(static_cast<int>(i)) = table[i];
  net.GetNode(h)->Definition()->SetDefinition(t);
  return h;
}

std::unique_ptr<VYN_network> Make(Shape shape, int n) {
  auto net = std::make_unique<VYN_network>();
  std::vector<int> h;
  h.push_back(AddNode(*net, "N0", -1, {0.3, 0.7}));
  for (int i = 1; i < n; ++i) {
    const int parent = shape == kChain ? h.back() : h[0];
    h.push_back(AddNode(*net, "N" + std::to_string(i), parent, {0.6, 0.4, 0.4, 0.6}));
  }
  if (shape == kNaiveBayes || shape == kNaiveBayesAllButSome) {
    // Entered with relevance off: each observation is not checked against
    // those before it, which is not what is measured here.
    net->networkFlags &= ~VYN_NET_RELEVANCE;
    for (int i = 1; i < n; ++i) {
      if (shape == kNaiveBayesAllButSome && (i - 1) % 97 == 0) continue;
      net->GetNode(h[static_cast<std::size_t>(i)])->Value()->SetEvidence(i % 2);
    }
    net->networkFlags |= VYN_NET_RELEVANCE;
  }
  return net;
}

void BM_Update(benchmark::State& state, Shape shape, int algorithm) {
  const int n = static_cast<int>(state.range(0));
  std::unique_ptr<VYN_network> net = Make(shape, n);
  net->SetDefaultBNAlgorithm(algorithm);
  for (auto _ : state) {
    state.PauseTiming();
    net->InvalidateAllBeliefs();
    ErrorH.Flush();
    state.ResumeTiming();
    const int res = net->UpdateBeliefs();
    if (res != VYN_NO_ERROR) {
      state.SkipWithError(ErrorH.GetLastErrorMessage());
      break;
    }
  }
  state.counters["nodes"] = n;
}

void Sizes(benchmark::internal::Benchmark* b) {
  b->Arg(12500)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);
}

void BM_ProbEvidence(benchmark::State& state, bool chainRule) {
  const int n = static_cast<int>(state.range(0));
  VYN_network net;
  const int root = AddNode(net, "R", -1, {0.3, 0.7});
  net.networkFlags &= ~VYN_NET_RELEVANCE;
  for (int i = 0; i < n; ++i) {
    const int h = AddNode(net, "C" + std::to_string(i), root, {0.9999, 0.0001, 0.9998, 0.0002});
    net.GetNode(h)->Value()->SetEvidence(0);
  }
  net.networkFlags |= VYN_NET_RELEVANCE;
  double p = -1.0;
  for (auto _ : state) {
    if (!net.CalcProbEvidence(p, chainRule)) {
      state.SkipWithError(ErrorH.GetLastErrorMessage());
      break;
    }
  }
  state.counters["children"] = n;
  state.counters["p"] = p;
}

void ObservedChildren(benchmark::internal::Benchmark* b) {
  b->Arg(1250)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);
}

BENCHMARK_CAPTURE(BM_Update, chain_join_tree, kChain, VYN_ALG_BN_CLUSTERING)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Update, chain_linear, kChain, VYN_ALG_BN_LINEAR_DECOMP)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Update, chain_recursive, kChain, VYN_ALG_BN_RECURSIVE_DECOMP)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Update, star_join_tree, kStar, VYN_ALG_BN_CLUSTERING)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Update, star_linear, kStar, VYN_ALG_BN_LINEAR_DECOMP)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Update, star_recursive, kStar, VYN_ALG_BN_RECURSIVE_DECOMP)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Update, naive_bayes_join_tree, kNaiveBayes, VYN_ALG_BN_CLUSTERING)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Update, naive_bayes_linear, kNaiveBayes, VYN_ALG_BN_LINEAR_DECOMP)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Update, naive_bayes_recursive, kNaiveBayes, VYN_ALG_BN_RECURSIVE_DECOMP)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Update, all_but_some_join_tree, kNaiveBayesAllButSome, VYN_ALG_BN_CLUSTERING)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Update, all_but_some_linear, kNaiveBayesAllButSome, VYN_ALG_BN_LINEAR_DECOMP)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Update, all_but_some_recursive, kNaiveBayesAllButSome, VYN_ALG_BN_RECURSIVE_DECOMP)
    ->Apply(Sizes);
BENCHMARK_CAPTURE(BM_ProbEvidence, chain_rule, true)->Apply(ObservedChildren);
BENCHMARK_CAPTURE(BM_ProbEvidence, join_tree, false)->Apply(ObservedChildren);

}  // namespace

BENCHMARK_MAIN();
