// Speed of Cooper's influence-diagram solver: on generated diagrams of 2 to
// 12 binary scenario nodes (observations and decisions in turn, each
// observation telling about one hidden state, each decision with its own
// utility over that state) and on the influence diagrams of
// ../shared/data/formats/xmlbif/id. One iteration is one solve as
// UpdateBeliefs runs it (the values reset, then Solve). The counters give
// the scenario nodes and the belief updates of the working copy per solve.
// Besides, both solvers refusing long chains of decisions (Cooper's: more
// scenarios than its limit; Shachter's: a merged utility of too many
// parents), at sizes 8x apart.
#include "foundation/doublearray.h"
#include "foundation/errorstrings.h"
#include "inference/exact/cooper.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodedef.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

namespace {

void SetTable(VYN_network& net, int h, const std::vector<double>& numbers) {
  VYN_doubleArray a;
  a.SetSize(static_cast<int>(numbers.size()));
  for (std::size_t i = 0; i < numbers.size(); ++i) a[static_cast<int>(i)] = numbers[i];
  net.GetNode(h)->Definition()->SetDefinition(a);
}

// A hidden binary state H; then, m times, an observation O_k of H (and of
// the decision before it) and a decision D_k after D_(k-1) and O_k, with a
// utility U_k(D_k, H): 2m scenario nodes.
std::unique_ptr<VYN_network> Generated(int scenarioNodes) {
  auto net = std::make_unique<VYN_network>();
  const int hidden = net->AddNode(VYN_CPT, "H");
  SetTable(*net, hidden, {0.35, 0.65});
  int previous = -1;
  for (int k = 0; k < scenarioNodes / 2; ++k) {
    const int o = net->AddNode(VYN_CPT, ("O" + std::to_string(k)).c_str());
    net->AddArc(hidden, o);
    if (previous >= 0) {
      net->AddArc(previous, o);
      SetTable(*net, o, {0.8, 0.2, 0.6, 0.4, 0.3, 0.7, 0.1, 0.9});
    } else {
      SetTable(*net, o, {0.75, 0.25, 0.2, 0.8});
    }
    const int d = net->AddNode(VYN_LIST, ("D" + std::to_string(k)).c_str());
    if (previous >= 0) net->AddArc(previous, d);
    net->AddArc(o, d);
    const int u = net->AddNode(VYN_TABLE, ("U" + std::to_string(k)).c_str());
    net->AddArc(d, u);
    net->AddArc(hidden, u);
    SetTable(*net, u, {10.0 + k, -5.0, 2.0, 3.0 + k});
    previous = d;
  }
  return net;
}

// The influence diagrams of the shared folder that hold a utility.
std::vector<std::string> SharedDiagramPaths() {
  std::vector<std::string> paths;
  const std::filesystem::path dir = std::filesystem::path(VYN_SHARED_DATA_DIR) / "formats" / "xmlbif" / "id";
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    if (entry.path().extension() == ".xml") paths.push_back(entry.path().string());
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

bool HasUtility(VYN_network& net) {
  for (int h = net.GetFirstNode(); h >= 0; h = net.GetNextNode(h)) {
    const VYN_nodeDefinition* def = net.GetNode(h)->Definition();
    if (def != nullptr && (def->GetType() & VYN_TYPE_UTILITY) != 0) return true;
  }
  return false;
}

void BM_Cooper(benchmark::State& state, VYN_network* net) {
  int updates = 0;
  int scenarioNodes = 0;
  for (auto _ : state) {
    net->InitializeNodeValues();
    VYN_CooperSolver solver;
    const int res = solver.Solve(net);
    updates = solver.beliefUpdates;
    scenarioNodes = solver.scenarioNodes.NumItems();
    solver.CleanUp(0);
    if (res != VYN_NO_ERROR) {
      state.SkipWithError("the solve failed");
      break;
    }
  }
  ErrorH.Flush();
  state.counters["scenario_nodes"] = scenarioNodes;
  state.counters["updates"] = updates;
}

// A chain of n decisions: D_k (after C_(k-1)), a chance node C_k of D_k,
// and a utility U_k over (D_k, C_k); all binary. Cooper's solver needs 2^(2n)
// scenarios, Shachter's a merged utility of 2n parents.
std::unique_ptr<VYN_network> DecisionChain(int n) {
  auto net = std::make_unique<VYN_network>(3 * n, 3 * n);
  int previous = -1;
  for (int k = 0; k < n; ++k) {
    const std::string index = std::to_string(k);
    const int d = net->AddNode(VYN_LIST, ("D" + index).c_str());
    if (previous >= 0) net->AddArc(previous, d);
    const int c = net->AddNode(VYN_CPT, ("C" + index).c_str());
    net->AddArc(d, c);
    SetTable(*net, c, {0.7, 0.3, 0.4, 0.6});
    const int u = net->AddNode(VYN_TABLE, ("U" + index).c_str());
    net->AddArc(d, u);
    net->AddArc(c, u);
    SetTable(*net, u, {4.0 + k % 3, -1.0, 0.5, 2.0});
    previous = c;
  }
  return net;
}

// One iteration is one UpdateBeliefs with the solver, which refuses.
void BM_Refusal(benchmark::State& state, int algorithm) {
  const int n = static_cast<int>(state.range(0));
  std::unique_ptr<VYN_network> net = DecisionChain(n);
  net->SetDefaultIDAlgorithm(algorithm);
  const int expected = algorithm == VYN_ALG_ID_COOPER ? VYN_OUT_OF_MEMORY : VYN_OUT_OF_RANGE;
  for (auto _ : state) {
    const int res = net->UpdateBeliefs();
    ErrorH.Flush();
    if (res != expected) {
      state.SkipWithError("the solver did not refuse the chain");
      break;
    }
  }
  state.counters["decisions"] = n;
}

BENCHMARK_CAPTURE(BM_Refusal, Cooper, VYN_ALG_ID_COOPER)
    ->Arg(125)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(16000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Refusal, Shachter, VYN_ALG_ID_SHACHTER)->Arg(2000)->Arg(16000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

  std::vector<std::unique_ptr<VYN_network>> nets;
  for (int n = 2; n <= 12; n += 2) {
    nets.push_back(Generated(n));
    benchmark::RegisterBenchmark(("Cooper/generated/" + std::to_string(n)).c_str(), BM_Cooper, nets.back().get())
        ->Unit(benchmark::kMillisecond);
  }
  for (const std::string& path : SharedDiagramPaths()) {
    auto net = std::make_unique<VYN_network>();
    const std::string name = std::filesystem::path(path).stem().string();
    if (net->ReadFile(path.c_str(), VYN_FORMAT_XML, nullptr) != VYN_NO_ERROR || !HasUtility(*net)) {
      std::fprintf(stderr, "skipped %s: not read, or without utility\n", name.c_str());
      ErrorH.Flush();
      continue;
    }
    ErrorH.Flush();
    nets.push_back(std::move(net));
    benchmark::RegisterBenchmark(("Cooper/" + name).c_str(), BM_Cooper, nets.back().get())
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
