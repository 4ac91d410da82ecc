// Cost of entering evidence, one observation at a time as a user enters it
// (default network flags: relevance and functional determination on):
//
// - ForcedChainSoftChildren/n: one observation at the root of a
//   deterministic chain X0 -> X1 -> ... of n nodes (each copies its parent),
//   every Xi with a child Si that holds soft evidence; the observation forces
//   the whole chain.
// - EveryChildObserved/n: a parent with n children, each child observed in
//   turn.
// - EveryChildObservedAfterUpdates/n: the same, every unobserved belief made
//   valid before each observation (as an update would leave them, untimed),
//   so that each observation invalidates the parent and every unobserved
//   sibling.
// - EveryChildCleared/n: a parent with n observed children, the evidence of
//   each child cleared in turn (ClearEvidence), nothing updated between.
// - EveryChildClearedAfterUpdates/n: the same, every unobserved belief made
//   valid before each clearing (untimed), so that each clearing invalidates
//   the parent and every unobserved sibling.
// - StarBesideLoneNode/n: a star of n nodes (a parent and n - 1 children)
//   beside one node without arcs, every belief made valid as an update
//   leaves them (untimed), then every child observed in turn, nothing
//   updated between: the lone node's belief stays valid, out of every
//   walk's reach.
// - StarBesideLoneNodeCleared/n: the same network with every child observed
//   and every belief valid (untimed), then each child's evidence cleared in
//   turn.
// - RandomSparse/n: a random network of n nodes, each with up to three
//   parents among the 50 nodes before it, every belief made valid (untimed),
//   then evidence on every tenth node in turn.
// - RandomSparseCleared/n: the same network with that evidence and every
//   belief valid (untimed), then each observation cleared in turn.
// - ArcsBesideEvidence/n: a chain of n + 1 nodes linked by n AddArc calls
//   while one node outside the chain is observed.
// - StarBuiltObserved/n: a star built child by child, each child added
//   (AddNode, AddArc, its table) and observed before the next one comes.
// - SoftOnChain/n: a chain of n nodes, every belief made valid (untimed),
//   then soft evidence on every tenth node in turn, nothing updated
//   between; a node without arcs beside the chain keeps a valid belief.
// - SoftBeside/NAME and HardOnly/NAME (munin, link, pigs of the shared data):
//   hard evidence on 400 nodes one by one, with soft evidence on 200 nodes
//   entered before, or without it; the outcomes are those of one forward
//   sample of the network, so the evidence is possible.
// - ForcedChainUpdate/n, ForcedChainUpdateUnchanged/n,
//   ForcedChainProbEvidence/n: a chain X0 -> X1 -> ... of n nodes (each
//   copies its parent) with X0 observed, which forces the whole chain,
//   beside a chain A -> B -> C of three nodes: each iteration switches C's
//   observation on or off and updates (UpdateBeliefs), updates with nothing
//   changed, or computes the probability of the evidence (CalcProbEvidence,
//   the join tree). Each entry derives the forced outcomes afresh.
//
// The evidence is cleared between iterations, untimed (the forced chain
// keeps its observation).
#include "benchnets.h"
#include "foundation/doublearray.h"
#include "foundation/errorstrings.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodedef.h"
#include "network/nodeval.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

bool SetTable(VYN_network& net, int h, const std::vector<double>& values) {
  VYN_doubleArray table;
  for (double v : values) table.Add(v);
  return net.GetNode(h)->Definition()->SetDefinition(table) == VYN_NO_ERROR;
}

// Enters soft evidence with relevance off, as a read would: the setup is not
// what is measured.
void EnterSoftQuietly(VYN_network& net, const std::vector<int>& nodes) {
  const int flags = net.networkFlags;
  net.networkFlags &= ~VYN_NET_RELEVANCE;
  for (int h : nodes) {
    std::vector<double> weights(static_cast<std::size_t>(net.GetNode(h)->Definition()->GetNumberOfOutcomes()));
    for (std::size_t k = 0; k < weights.size(); ++k) weights[k] = 1.0 + static_cast<double>(k);
    net.GetNode(h)->Value()->SetSoftEvidence(weights);
  }
  net.networkFlags = flags;
}

// A parent "P" with n children of two outcomes; false when a step is refused.
bool BuildStar(VYN_network& net, int n, std::vector<int>& children) {
  int parent = net.AddNode(VYN_CPT, "P");
  for (int i = 0; i < n; ++i) {
    int c = net.AddNode(VYN_CPT, ("C" + std::to_string(i)).c_str());
    if (c < 0 || net.AddArc(parent, c) != VYN_NO_ERROR || !SetTable(net, c, {0.7, 0.3, 0.2, 0.8})) return false;
    children.push_back(c);
  }
  return parent >= 0;
}

// Each child of the star observed, outcomes 0 and 1 in turn.
bool ObserveEveryChild(VYN_network& net, const std::vector<int>& children) {
  for (std::size_t i = 0; i < children.size(); ++i) {
    if (net.GetNode(children[i])->Value()->SetEvidence(static_cast<int>(i % 2)) != VYN_NO_ERROR) return false;
  }
  return true;
}

// Marks every unobserved belief valid, as an update would leave it.
void ValidateEveryBelief(VYN_network& net) {
  for (int h = net.GetFirstNode(); h >= 0; h = net.GetNextNode(h)) {
    VYN_nodeValue* v = net.GetNode(h)->Value();
    if (!v->IsObserved()) v->SetValueFlag(VYN_VALUE_VALID);
  }
}

void BM_ForcedChainSoftChildren(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  VYN_network net;
  std::vector<int> soft;
  int previous = -1;
  for (int i = 0; i < n; ++i) {
    int x = net.AddNode(VYN_CPT, ("X" + std::to_string(i)).c_str());
    int s = net.AddNode(VYN_CPT, ("S" + std::to_string(i)).c_str());
    bool built = x >= 0 && s >= 0 && net.AddArc(x, s) == VYN_NO_ERROR &&
                 SetTable(net, s, {0.7, 0.3, 0.2, 0.8});
    if (built && previous >= 0) built = net.AddArc(previous, x) == VYN_NO_ERROR && SetTable(net, x, {1, 0, 0, 1});
    if (!built) {
      state.SkipWithError("the network could not be built");
      return;
    }
    soft.push_back(s);
    previous = x;
  }
  EnterSoftQuietly(net, soft);
  VYN_nodeValue* root = net.GetNode(0)->Value();
  for (auto _ : state) {
    if (root->SetEvidence(0) != VYN_NO_ERROR || !net.GetNode(previous)->Value()->IsObserved()) {
      state.SkipWithError("the observation was refused or forced nothing");
      break;
    }
    state.PauseTiming();
    const int flags = net.networkFlags;
    net.networkFlags &= ~VYN_NET_RELEVANCE;
    root->ClearEvidence();
    net.ClearAllPropagatedEvidence();
    net.networkFlags = flags;
    state.ResumeTiming();
  }
  state.counters["nodes"] = 2.0 * n;
}

// The forced chain of n copies with its root observed, beside A -> B -> C;
// C's value, or null when a step is refused. Every belief is computed once
// (by CallBNAlgorithm, so that a count of UpdateBeliefs calls holds the
// iterations only).
VYN_nodeValue* BuildForcedChainBesideThree(VYN_network& net, int n) {
  int previous = -1;
  for (int i = 0; i < n; ++i) {
    const int x = net.AddNode(VYN_CPT, ("X" + std::to_string(i)).c_str());
    if (x < 0) return nullptr;
    if (previous >= 0 && (net.AddArc(previous, x) != VYN_NO_ERROR || !SetTable(net, x, {1, 0, 0, 1}))) return nullptr;
    previous = x;
  }
  const int a = net.AddNode(VYN_CPT, "A");
  const int b = net.AddNode(VYN_CPT, "B");
  const int c = net.AddNode(VYN_CPT, "C");
  if (a < 0 || b < 0 || c < 0 || net.AddArc(a, b) != VYN_NO_ERROR || net.AddArc(b, c) != VYN_NO_ERROR ||
      !SetTable(net, b, {0.7, 0.3, 0.2, 0.8}) || !SetTable(net, c, {0.9, 0.1, 0.4, 0.6})) {
    return nullptr;
  }
  if (net.GetNode(net.FindNode("X0"))->Value()->SetEvidence(0) != VYN_NO_ERROR ||
      !net.GetNode(previous)->Value()->IsObserved() || net.CallBNAlgorithm() != VYN_NO_ERROR) {
    return nullptr;
  }
  return net.GetNode(c)->Value();
}

enum class ChainStep { kSwitchAndUpdate, kUpdateUnchanged, kProbEvidence };

void ForcedChain(benchmark::State& state, ChainStep step) {
  const int n = static_cast<int>(state.range(0));
  VYN_network net;
  VYN_nodeValue* c = BuildForcedChainBesideThree(net, n);
  if (c == nullptr) {
    state.SkipWithError("the network could not be built");
    return;
  }
  for (auto _ : state) {
    int res = VYN_NO_ERROR;
    if (step == ChainStep::kSwitchAndUpdate) {
      res = c->IsObserved() ? c->ClearEvidence() : c->SetEvidence(0);
      if (res == VYN_NO_ERROR) res = net.UpdateBeliefs();
    } else if (step == ChainStep::kUpdateUnchanged) {
      res = net.UpdateBeliefs();
    } else {
      double p = -1.0;
      res = net.CalcProbEvidence(p, false) && p > 0.0 ? VYN_NO_ERROR : VYN_FAILED;
    }
    if (res != VYN_NO_ERROR) {
      state.SkipWithError("a step was refused");
      break;
    }
  }
  state.counters["nodes"] = n + 3.0;
}

void BM_ForcedChainUpdate(benchmark::State& state) { ForcedChain(state, ChainStep::kSwitchAndUpdate); }
void BM_ForcedChainUpdateUnchanged(benchmark::State& state) { ForcedChain(state, ChainStep::kUpdateUnchanged); }
void BM_ForcedChainProbEvidence(benchmark::State& state) { ForcedChain(state, ChainStep::kProbEvidence); }

void BM_EveryChildObserved(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  VYN_network net;
  std::vector<int> children;
  if (!BuildStar(net, n, children)) {
    state.SkipWithError("the network could not be built");
    return;
  }
  for (auto _ : state) {
    if (!ObserveEveryChild(net, children)) {
      state.SkipWithError("an observation was refused");
      return;
    }
    state.PauseTiming();
    net.ClearAllEvidence();
    state.ResumeTiming();
  }
  state.counters["children"] = n;
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_EveryChildObservedAfterUpdates(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  VYN_network net;
  std::vector<int> children;
  if (!BuildStar(net, n, children)) {
    state.SkipWithError("the network could not be built");
    return;
  }
  for (auto _ : state) {
    double seconds = 0.0;
    for (std::size_t i = 0; i < children.size(); ++i) {
      ValidateEveryBelief(net);
      const auto start = std::chrono::steady_clock::now();
      const int res = net.GetNode(children[i])->Value()->SetEvidence(static_cast<int>(i % 2));
      seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      if (res != VYN_NO_ERROR || net.GetNode(0)->Value()->IsValueValid()) {
        state.SkipWithError("an observation was refused or invalidated nothing");
        return;
      }
    }
    state.SetIterationTime(seconds);
    net.ClearAllEvidence();
  }
  state.counters["children"] = n;
  state.SetItemsProcessed(state.iterations() * n);
}

// Every child of the star observed (untimed), then each one's evidence
// cleared in turn; with `validate` every unobserved belief is made valid
// before each clearing, untimed.
void ClearEveryChild(benchmark::State& state, bool validate) {
  const int n = static_cast<int>(state.range(0));
  VYN_network net;
  std::vector<int> children;
  if (!BuildStar(net, n, children)) {
    state.SkipWithError("the network could not be built");
    return;
  }
  for (auto _ : state) {
    if (!ObserveEveryChild(net, children)) {
      state.SkipWithError("an observation was refused");
      return;
    }
    double seconds = 0.0;
    for (int child : children) {
      if (validate) {
        ValidateEveryBelief(net);
      }
      const auto start = std::chrono::steady_clock::now();
      const int res = net.GetNode(child)->Value()->ClearEvidence();
      seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      if (res != VYN_NO_ERROR || (validate && net.GetNode(0)->Value()->IsValueValid())) {
        state.SkipWithError("a clearing was refused or invalidated nothing");
        return;
      }
    }
    state.SetIterationTime(seconds);
  }
  state.counters["children"] = n;
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_EveryChildCleared(benchmark::State& state) { ClearEveryChild(state, false); }
void BM_EveryChildClearedAfterUpdates(benchmark::State& state) { ClearEveryChild(state, true); }

// A star of n nodes beside a node without arcs ("L"); the children are
// the observed nodes.
bool BuildStarBesideLoneNode(VYN_network& net, int n, std::vector<int>& observed) {
  if (!BuildStar(net, n - 1, observed)) return false;
  const int lone = net.AddNode(VYN_CPT, "L");
  return lone >= 0 && SetTable(net, lone, {0.4, 0.6});
}

// A random network of n nodes of two outcomes, each with up to three parents
// among the 50 nodes before it (seed 2026); every tenth node is observed.
bool BuildRandomSparse(VYN_network& net, int n, std::vector<int>& observed) {
  std::mt19937 rng(2026);
  // Identifiers are unique and arcs acyclic by construction.
  net.readingFlags = VYN_SUPPRESS_ID_IN_USE | VYN_SUPPRESS_ACYCLIC;
  bool built = true;
  for (int i = 0; i < n && built; ++i) {
    const int h = net.AddNode(VYN_CPT, ("N" + std::to_string(i)).c_str());
    std::vector<int> parents;
    const int count = i == 0 ? 0 : static_cast<int>(rng() % 4);
    for (int k = 0; k < count; ++k) {
      const int window = std::min(i, 50);
      const int p = i - 1 - static_cast<int>(rng() % static_cast<unsigned>(window));
      if (std::find(parents.begin(), parents.end(), p) == parents.end()) parents.push_back(p);
    }
    for (int p : parents) built = built && net.AddArc(p, h) == VYN_NO_ERROR;
    std::vector<double> table;
    for (int r = 0; r < (1 << parents.size()); ++r) {
      const double x = 0.2 + 0.6 * static_cast<double>(rng() % 1000) / 1000.0;
      table.push_back(x);
      table.push_back(1.0 - x);
    }
    built = built && h == i && SetTable(net, h, table);
    if (i % 10 == 9) observed.push_back(h);
  }
  net.readingFlags = 0;
  return built;
}

using Shape = bool (*)(VYN_network&, int, std::vector<int>&);

// Every belief valid (untimed), then the observed nodes of the shape
// observed in turn, nothing updated between.
void ObserveAfterOneUpdate(benchmark::State& state, Shape shape) {
  const int n = static_cast<int>(state.range(0));
  VYN_network net;
  std::vector<int> observed;
  if (!shape(net, n, observed)) {
    state.SkipWithError("the network could not be built");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    net.ClearAllEvidence();
    ValidateEveryBelief(net);
    state.ResumeTiming();
    for (std::size_t i = 0; i < observed.size(); ++i) {
      if (net.GetNode(observed[i])->Value()->SetEvidence(static_cast<int>(i % 2)) != VYN_NO_ERROR) {
        state.SkipWithError("an observation was refused");
        return;
      }
    }
  }
  state.counters["observed"] = static_cast<double>(observed.size());
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(observed.size()));
}

// The observed nodes of the shape observed and every belief valid
// (untimed), then each observation cleared in turn.
void ClearAfterOneUpdate(benchmark::State& state, Shape shape) {
  const int n = static_cast<int>(state.range(0));
  VYN_network net;
  std::vector<int> observed;
  if (!shape(net, n, observed)) {
    state.SkipWithError("the network could not be built");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    for (std::size_t i = 0; i < observed.size(); ++i) {
      if (net.GetNode(observed[i])->Value()->SetEvidence(static_cast<int>(i % 2)) != VYN_NO_ERROR) {
        state.SkipWithError("an observation was refused");
        return;
      }
    }
    ValidateEveryBelief(net);
    state.ResumeTiming();
    for (int h : observed) {
      if (net.GetNode(h)->Value()->ClearEvidence() != VYN_NO_ERROR) {
        state.SkipWithError("a clearing was refused");
        return;
      }
    }
  }
  state.counters["observed"] = static_cast<double>(observed.size());
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(observed.size()));
}

void BM_StarBesideLoneNode(benchmark::State& state) { ObserveAfterOneUpdate(state, BuildStarBesideLoneNode); }
void BM_StarBesideLoneNodeCleared(benchmark::State& state) { ClearAfterOneUpdate(state, BuildStarBesideLoneNode); }
void BM_RandomSparse(benchmark::State& state) { ObserveAfterOneUpdate(state, BuildRandomSparse); }
void BM_RandomSparseCleared(benchmark::State& state) { ClearAfterOneUpdate(state, BuildRandomSparse); }

void BM_ArcsBesideEvidence(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    VYN_network net;
    bool built = net.AddNode(VYN_CPT, "E") == 0 && net.GetNode(0)->Value()->SetEvidence(1) == VYN_NO_ERROR;
    for (int i = 0; i <= n && built; ++i) built = net.AddNode(VYN_CPT, ("X" + std::to_string(i)).c_str()) == i + 1;
    state.ResumeTiming();
    for (int i = 1; i <= n && built; ++i) built = net.AddArc(i, i + 1) == VYN_NO_ERROR;
    if (!built) {
      state.SkipWithError("the network could not be built");
      break;
    }
    state.PauseTiming();
    net.CleanUp(0);
    state.ResumeTiming();
  }
  state.counters["arcs"] = n;
  state.SetItemsProcessed(state.iterations() * n);
}

// A shared network with the nodes and outcomes of its measurement.
struct Observed {
  std::unique_ptr<VYN_network> net;
  std::vector<int> soft;
  std::vector<std::pair<int, int>> hard;  // node, outcome
};

Observed Prepare(const std::string& path) {
  Observed o;
  o.net = LoadNetwork(path);
  if (o.net == nullptr) return o;
  const std::map<int, int> sample = SampleConfiguration(*o.net);
  std::vector<int> handles;
  for (int h = o.net->GetFirstNode(); h >= 0; h = o.net->GetNextNode(h)) handles.push_back(h);
  std::mt19937 rng(2026);
  std::shuffle(handles.begin(), handles.end(), rng);
  const std::size_t soft = std::min<std::size_t>(200, handles.size());
  o.soft.assign(handles.begin(), handles.begin() + static_cast<std::ptrdiff_t>(soft));
  std::shuffle(handles.begin(), handles.end(), rng);
  for (std::size_t i = 0; i < handles.size() && i < 400; ++i) o.hard.emplace_back(handles[i], sample.at(handles[i]));
  return o;
}

void BM_Observations(benchmark::State& state, Observed* o, bool withSoft) {
  VYN_network& net = *o->net;
  int refused = 0;
  for (auto _ : state) {
    state.PauseTiming();
    net.ClearAllEvidence();
    if (withSoft) EnterSoftQuietly(net, o->soft);
    ErrorH.Flush();
    state.ResumeTiming();
    refused = 0;
    for (const auto& e : o->hard) {
      VYN_nodeValue* v = net.GetNode(e.first)->Value();
      // Evidence forced by earlier evidence is there already.
      if (v->IsObserved() && v->GetEvidence() == e.second) continue;
      if (v->SetEvidence(e.second) != VYN_NO_ERROR) ++refused;
    }
  }
  net.ClearAllEvidence();
  ErrorH.Flush();
  state.counters["hard"] = static_cast<double>(o->hard.size());
  state.counters["soft"] = withSoft ? static_cast<double>(o->soft.size()) : 0.0;
  state.counters["refused"] = refused;
}

}  // namespace

void BM_StarBuiltObserved(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    auto net = std::make_unique<VYN_network>();
    const int parent = net->AddNode(VYN_CPT, "P");
    state.ResumeTiming();
    for (int i = 0; i < n; ++i) {
      const int c = net->AddNode(VYN_CPT, ("C" + std::to_string(i)).c_str());
      if (c < 0 || net->AddArc(parent, c) != VYN_NO_ERROR || !SetTable(*net, c, {0.7, 0.3, 0.2, 0.8}) ||
          net->GetNode(c)->Value()->SetEvidence(i % 2) != VYN_NO_ERROR) {
        state.SkipWithError("a step was refused");
        return;
      }
    }
    state.PauseTiming();
    net.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_SoftOnChain(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  VYN_network net;
  std::vector<int> chain;
  for (int i = 0; i < n; ++i) {
    const int h = net.AddNode(VYN_CPT, ("X" + std::to_string(i)).c_str());
    if (h < 0 || (i > 0 && net.AddArc(chain.back(), h) != VYN_NO_ERROR) ||
        !SetTable(net, h, i == 0 ? std::vector<double>{0.4, 0.6} : std::vector<double>{0.7, 0.3, 0.2, 0.8})) {
      state.SkipWithError("the network could not be built");
      return;
    }
    chain.push_back(h);
  }
  const int lone = net.AddNode(VYN_CPT, "L");
  if (lone < 0) {
    state.SkipWithError("the network could not be built");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    net.ClearAllEvidence();
    ValidateEveryBelief(net);
    state.ResumeTiming();
    for (int i = 9; i < n; i += 10) {
      if (net.GetNode(chain[static_cast<std::size_t>(i)])->Value()->SetSoftEvidence({0.3, 0.9}) != VYN_NO_ERROR) {
        state.SkipWithError("soft evidence was refused");
        return;
      }
    }
  }
  state.SetItemsProcessed(state.iterations() * (n / 10));
}

BENCHMARK(BM_ForcedChainSoftChildren)->Arg(1000)->Arg(8000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ForcedChainUpdate)->Arg(12500)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ForcedChainUpdateUnchanged)->Arg(12500)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ForcedChainProbEvidence)->Arg(12500)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EveryChildObserved)->Arg(2500)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EveryChildObservedAfterUpdates)->Arg(2500)->Arg(20000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EveryChildCleared)->Arg(1500)->Arg(12000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EveryChildClearedAfterUpdates)->Arg(1500)->Arg(12000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StarBesideLoneNode)->Arg(2000)->Arg(16000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StarBesideLoneNodeCleared)->Arg(2000)->Arg(16000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RandomSparse)->Arg(2000)->Arg(16000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RandomSparseCleared)->Arg(2000)->Arg(16000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArcsBesideEvidence)->Arg(2000)->Arg(16000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StarBuiltObserved)->Arg(2500)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SoftOnChain)->Arg(2000)->Arg(16000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  std::vector<std::unique_ptr<Observed>> kept;
  for (const char* name : {"munin", "link", "pigs"}) {
    const std::filesystem::path path = std::filesystem::path(VYN_SHARED_DATA_DIR) / "vyn" / (std::string(name) + ".vyn");
    if (!std::filesystem::exists(path)) {
      std::fprintf(stderr, "%s is not there: its benchmarks are skipped\n", path.string().c_str());
      continue;
    }
    auto o = std::make_unique<Observed>(Prepare(path.string()));
    if (o->net == nullptr) {
      std::fprintf(stderr, "%s could not be read\n", path.string().c_str());
      continue;
    }
    benchmark::RegisterBenchmark((std::string("SoftBeside/") + name).c_str(), BM_Observations, o.get(), true)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string("HardOnly/") + name).c_str(), BM_Observations, o.get(), false)
        ->Unit(benchmark::kMillisecond);
    kept.push_back(std::move(o));
  }
  ErrorH.Flush();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  kept.clear();
  ErrorH.Flush();
  return 0;
}
