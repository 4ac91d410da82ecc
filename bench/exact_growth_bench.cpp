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
// Shapes with tables drawn at random (seed 2026), two-outcome nodes:
// a binary tree (node i the child of node (i - 1) / 2) observed on every
// tenth node at the outcomes of a forward sample, at 2,000 and 16,000
// nodes, also after one observation changed; a random sparse network
// (two parents drawn among the ten nodes before each), and ladders of
// width 3 and 5 (rows of nodes, each the child of the node above it and of
// the one to its left), without evidence and observed on every tenth node,
// at 8,000 and 64,000 nodes: sizes at which the recursive decomposition's
// size limit splits the targets (the observed ladder of width 3 also at
// 1,000, where one tree within that limit holds it). And the shared
// networks link and diabetes with sets of observations entered one by one
// as a user enters them (SharedObserved).
//
// The probability of evidence (CalcProbEvidence) by the chain rule and by
// the join tree method, at 1,250 and 10,000 observed children of one root,
// each observed in an outcome of probability 0.9999 or 0.9998 (by the root),
// so that the probability (about 0.21 at 10,000) is answered.

#include "benchnets.h"
#include "foundation/doublearray.h"
#include "foundation/errorstrings.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodedef.h"
#include "network/nodeval.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

enum Shape {
  kChain,
  kStar,
  kNaiveBayes,
  kNaiveBayesAllButSome,
  kBinaryTreeObserved,
  kRandomSparse,
  kRandomSparseObserved,
  kLadder3,
  kLadder3Observed,
  kLadder5,
  kLadder5Observed,
};

int AddNode(VYN_network& net, const std::string& id, int parent, const std::vector<double>& table) {
  const int h = net.AddNode(VYN_CPT, id.c_str());
  if (parent >= 0) net.AddArc(parent, h);
  VYN_doubleArray t;
  t.SetSize(static_cast<int>(table.size()));
  for (std::size_t i = 0; i < table.size(); ++i) t.Subscript(static_cast<int>(i)) = table[i];
  net.GetNode(h)->Definition()->SetDefinition(t);
  return h;
}

// A node of the given parents whose columns are drawn at random.
int AddRandomNode(VYN_network& net, int i, const std::vector<int>& parents, std::mt19937& rng) {
  const int h = net.AddNode(VYN_CPT, ("N" + std::to_string(i)).c_str());
  for (int p : parents) net.AddArc(p, h);
  std::uniform_real_distribution<double> u(0.1, 0.9);
  VYN_doubleArray t;
  for (int k = 0; k < (1 << parents.size()); ++k) {
    const double x = u(rng);
    t.Add(x);
    t.Add(1.0 - x);
  }
  net.GetNode(h)->Definition()->SetDefinition(t);
  return h;
}

// The shapes with random tables; evidence, where the shape has it, on every
// tenth node at the outcomes of a forward sample.
std::unique_ptr<VYN_network> MakeRandomShape(Shape shape, int n) {
  auto net = std::make_unique<VYN_network>();
  // Built without the identifier and cycle tests, which are not measured.
  net->readingFlags = VYN_SUPPRESS_ID_IN_USE | VYN_SUPPRESS_ACYCLIC;
  std::mt19937 rng(2026);
  const int width = shape == kLadder3 || shape == kLadder3Observed ? 3 : 5;
  std::vector<int> h;
  for (int i = 0; i < n; ++i) {
    std::vector<int> parents;
    if (shape == kBinaryTreeObserved) {
      if (i > 0) parents.push_back(h[static_cast<std::size_t>((i - 1) / 2)]);
    } else if (shape == kRandomSparse || shape == kRandomSparseObserved) {
      std::uniform_int_distribution<int> before(std::max(0, i - 10), std::max(0, i - 1));
      for (int k = 0; k < 2 && i > 0; ++k) {
        const int p = h[static_cast<std::size_t>(before(rng))];
        if (std::find(parents.begin(), parents.end(), p) == parents.end()) parents.push_back(p);
      }
    } else {
      if (i >= width) parents.push_back(h[static_cast<std::size_t>(i - width)]);
      if (i % width > 0) parents.push_back(h[static_cast<std::size_t>(i - 1)]);
    }
    h.push_back(AddRandomNode(*net, i, parents, rng));
  }
  net->readingFlags = 0;
  if (shape == kBinaryTreeObserved || shape == kRandomSparseObserved || shape == kLadder3Observed ||
      shape == kLadder5Observed) {
    std::map<int, int> sample = SampleConfiguration(*net);
    // Entered with relevance off: each observation is not checked against
    // those before it, which is not what is measured here.
    net->networkFlags &= ~VYN_NET_RELEVANCE;
    for (int i = 9; i < n; i += 10) {
      net->GetNode(h[static_cast<std::size_t>(i)])->Value()->SetEvidence(sample[h[static_cast<std::size_t>(i)]]);
    }
    net->networkFlags |= VYN_NET_RELEVANCE;
  }
  return net;
}

std::unique_ptr<VYN_network> Make(Shape shape, int n) {
  if (shape > kNaiveBayesAllButSome) return MakeRandomShape(shape, n);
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

// One update after one observation changed: every iteration gives the
// middle observed node its other outcome (untimed) and updates the beliefs
// left as the previous update wrote them.
void BM_ChangeObservation(benchmark::State& state, Shape shape, int algorithm) {
  const int n = static_cast<int>(state.range(0));
  std::unique_ptr<VYN_network> net = Make(shape, n);
  net->SetDefaultBNAlgorithm(algorithm);
  std::vector<int> observed;
  for (int h = net->GetFirstNode(); h >= 0; h = net->GetNextNode(h)) {
    if (net->GetNode(h)->Value()->IsObserved()) observed.push_back(h);
  }
  VYN_nodeValue* changed = net->GetNode(observed[observed.size() / 2])->Value();
  if (net->UpdateBeliefs() != VYN_NO_ERROR) state.SkipWithError(ErrorH.GetLastErrorMessage());
  for (auto _ : state) {
    state.PauseTiming();
    ErrorH.Flush();
    changed->SetEvidence(1 - changed->GetEvidence());
    state.ResumeTiming();
    const int res = net->UpdateBeliefs();
    if (res != VYN_NO_ERROR) {
      state.SkipWithError(ErrorH.GetLastErrorMessage());
      break;
    }
  }
  state.counters["nodes"] = n;
}

// Observations entered one by one with the network's default flags (or with
// relevance and functional determination off), as a user enters them: at a
// seeded draw of nodes, at the outcomes of a forward sample, of a uniform
// draw, or of the sample with every fourth drawn uniformly. Entries that
// the network refuses as conflicting are left out.
enum class Outcomes { kSampled, kUniform, kMixed };
struct Observations {
  const char* file;  // in ../shared/data/vyn
  int tries;
  unsigned seed;
  Outcomes outcomes;
  bool checksOff;
};

std::unique_ptr<VYN_network> MakeObserved(const Observations& o, int& accepted) {
  std::unique_ptr<VYN_network> net = LoadNetwork(std::string(VYN_SHARED_DATA_DIR) + "/vyn/" + o.file);
  accepted = 0;
  if (!net) return net;
  if (o.checksOff) net->networkFlags &= ~(VYN_NET_RELEVANCE | VYN_NET_FUNCTION_DETERMINE);
  const std::map<int, int> sample = SampleConfiguration(*net);
  std::vector<int> nodes;
  for (int h = net->GetFirstNode(); h >= 0; h = net->GetNextNode(h)) nodes.push_back(h);
  std::mt19937 rng(o.seed);
  std::shuffle(nodes.begin(), nodes.end(), rng);
  for (int i = 0; i < o.tries && i < static_cast<int>(nodes.size()); ++i) {
    const int h = nodes[static_cast<std::size_t>(i)];
    std::uniform_int_distribution<int> any(0, net->GetNode(h)->Definition()->GetNumberOfOutcomes() - 1);
    const int drawn = any(rng);
    const bool uniform = o.outcomes == Outcomes::kUniform || (o.outcomes == Outcomes::kMixed && i % 4 == 0);
    if (net->GetNode(h)->Value()->SetEvidence(uniform ? drawn : sample.at(h)) == VYN_NO_ERROR) ++accepted;
  }
  ErrorH.Flush();
  return net;
}

void BM_SharedObserved(benchmark::State& state, Observations o, int algorithm) {
  int accepted = 0;
  std::unique_ptr<VYN_network> net = MakeObserved(o, accepted);
  if (!net) {
    state.SkipWithError("the shared network cannot be read");
    return;
  }
  net->SetDefaultBNAlgorithm(algorithm);
  int valid = 0;
  for (auto _ : state) {
    state.PauseTiming();
    net->InvalidateAllBeliefs();
    ErrorH.Flush();
    state.ResumeTiming();
    const int res = net->UpdateBeliefs();
    if (res != VYN_NO_ERROR && res != VYN_OUT_OF_RANGE) {
      state.SkipWithError(ErrorH.GetLastErrorMessage());
      break;
    }
    state.PauseTiming();
    valid = 0;
    for (int h = net->GetFirstNode(); h >= 0; h = net->GetNextNode(h)) {
      valid += net->GetNode(h)->Value()->IsValueValid() ? 1 : 0;
    }
    state.ResumeTiming();
  }
  state.counters["observed"] = accepted;
  state.counters["valid"] = valid;
}

void Sizes(benchmark::internal::Benchmark* b) {
  b->Arg(12500)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);
}
void TreeSizes(benchmark::internal::Benchmark* b) {
  b->Arg(2000)->Arg(16000)->Unit(benchmark::kMillisecond)->Iterations(1);
}
void LoopySizes(benchmark::internal::Benchmark* b) {
  b->Arg(8000)->Arg(64000)->Unit(benchmark::kMillisecond)->Iterations(1);
}
// The ladder of width 3 with evidence also from 1,000 nodes, where one join
// tree is within the recursive decomposition's size limit, to 8,000, where
// the decomposition splits the targets.
void LadderSizes(benchmark::internal::Benchmark* b) {
  b->Arg(1000)->Arg(8000)->Arg(64000)->Unit(benchmark::kMillisecond)->Iterations(1);
}
void Once(benchmark::internal::Benchmark* b) { b->Unit(benchmark::kMillisecond)->Iterations(1); }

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

#define VYN_THREE_ALGORITHMS(name, shape, sizes)                                                 \
  BENCHMARK_CAPTURE(BM_Update, name##_join_tree, shape, VYN_ALG_BN_CLUSTERING)->Apply(sizes);     \
  BENCHMARK_CAPTURE(BM_Update, name##_linear, shape, VYN_ALG_BN_LINEAR_DECOMP)->Apply(sizes);     \
  BENCHMARK_CAPTURE(BM_Update, name##_recursive, shape, VYN_ALG_BN_RECURSIVE_DECOMP)->Apply(sizes)

VYN_THREE_ALGORITHMS(tree_observed, kBinaryTreeObserved, TreeSizes);
BENCHMARK_CAPTURE(BM_ChangeObservation, tree_observed_join_tree, kBinaryTreeObserved, VYN_ALG_BN_CLUSTERING)
    ->Apply(TreeSizes);
BENCHMARK_CAPTURE(BM_ChangeObservation, tree_observed_linear, kBinaryTreeObserved, VYN_ALG_BN_LINEAR_DECOMP)
    ->Apply(TreeSizes);
VYN_THREE_ALGORITHMS(random_sparse, kRandomSparse, LoopySizes);
VYN_THREE_ALGORITHMS(random_sparse_observed, kRandomSparseObserved, LoopySizes);
VYN_THREE_ALGORITHMS(ladder3, kLadder3, LoopySizes);
VYN_THREE_ALGORITHMS(ladder3_observed, kLadder3Observed, LadderSizes);
VYN_THREE_ALGORITHMS(ladder5, kLadder5, LoopySizes);
VYN_THREE_ALGORITHMS(ladder5_observed, kLadder5Observed, LoopySizes);

#define VYN_SHARED(name, ...)                                                                                 \
  BENCHMARK_CAPTURE(BM_SharedObserved, name##_join_tree, Observations{__VA_ARGS__}, VYN_ALG_BN_CLUSTERING)     \
      ->Apply(Once);                                                                                        \
  BENCHMARK_CAPTURE(BM_SharedObserved, name##_linear, Observations{__VA_ARGS__}, VYN_ALG_BN_LINEAR_DECOMP)     \
      ->Apply(Once);                                                                                        \
  BENCHMARK_CAPTURE(BM_SharedObserved, name##_recursive, Observations{__VA_ARGS__}, VYN_ALG_BN_RECURSIVE_DECOMP) \
      ->Apply(Once)

VYN_SHARED(link_mixed, "link.vyn", 80, 18, Outcomes::kMixed, false);
VYN_SHARED(link_uniform, "link.vyn", 80, 39, Outcomes::kUniform, false);
VYN_SHARED(link_checks_off, "link.vyn", 82, 1, Outcomes::kSampled, true);
VYN_SHARED(diabetes, "diabetes.vyn", 0, 1, Outcomes::kSampled, false);
VYN_SHARED(diabetes_sampled, "diabetes.vyn", 40, 1, Outcomes::kSampled, false);

}  // namespace

BENCHMARK_MAIN();
