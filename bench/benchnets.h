// Helpers of the benchmark programs: the shared networks, loading one, the
// evidence they measure with, and the walk over a network's reduced networks.
#ifndef VYN_BENCH_BENCHNETS_H
#define VYN_BENCH_BENCHNETS_H

#include "foundation/dmatrix.h"
#include "foundation/errorstrings.h"
#include "foundation/intarray.h"
#include "inference/exact/r_node.h"
#include "inference/exact/relevance.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodedef.h"
#include "network/nodeval.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <system_error>
#include <vector>

// The native files of ../shared/data/vyn, sorted; empty when the folder is
// missing.
inline std::vector<std::string> SharedNetworkPaths() {
  std::vector<std::string> paths;
  const std::filesystem::path dir = std::filesystem::path(VYN_SHARED_DATA_DIR) / "vyn";
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    if (entry.path().extension() == ".vyn") paths.push_back(entry.path().string());
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

// The network of a native text file, or null when it cannot be read.
inline std::unique_ptr<VYN_network> LoadNetwork(const std::string& path) {
  auto net = std::make_unique<VYN_network>();
  if (net->ReadFile(path.c_str(), VYN_FORMAT_VYN, nullptr) != VYN_NO_ERROR) return nullptr;
  return net;
}

// The outcome of every node in one forward sample of the network (seed
// 12345).
inline std::map<int, int> SampleConfiguration(VYN_network& net) {
  std::mt19937 rng(12345);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::map<int, int> state;
  const VYN_intArray& order = net.PartialOrdering();
  std::vector<int> handles;
  for (int i = 0; i < order.NumItems(); ++i) handles.push_back(order.Subscript(i));
  for (int h : handles) {
    VYN_Dmatrix* table = nullptr;
    net.GetNode(h)->Definition()->GetDefinition(&table);
    const VYN_intArray& parents = net.GetParents(h);
    int index = 0;
    for (int k = 0; k < parents.NumItems(); ++k) {
      int p = parents.Subscript(k);
      index = index * net.GetNode(p)->Definition()->GetNumberOfOutcomes() + state[p];
    }
    const int m = net.GetNode(h)->Definition()->GetNumberOfOutcomes();
    double r = u(rng), acc = 0.0;
    int chosen = 0;
    for (int s = 0; s < m; ++s) {
      double p = table->Subscript(index * m + s);
      acc += p;
      if (p > 0.0) chosen = s;
      if (r < acc && p > 0.0) break;
    }
    state[h] = chosen;
  }
  return state;
}

// Evidence on every tenth node in handle order, at outcomes of one forward
// sample of the network.
inline void SetSampledEvidence(VYN_network& net) {
  std::map<int, int> state = SampleConfiguration(net);
  int n = 0;
  for (int h = net.GetFirstNode(); h >= 0; h = net.GetNextNode(h), ++n) {
    VYN_nodeValue* v = net.GetNode(h)->Value();
    if (n % 10 == 9 && !v->IsObserved()) v->SetEvidence(state[h]);
  }
}

// Reduces the network by relevance as the beliefs update does and calls
// build(reduced network) for each reduced network of two or more nodes,
// until build answers false.
template <typename Build>
void ForEachReducedNetwork(VYN_network& net, Build build) {
  VYN_rNetworkList* list = Relevant(&net, true, true);
  if (list == nullptr) return;
  for (int k = 0; k < list->size; ++k) {
    if (list->array[k]->GetNumberOfNodes() >= 2 && !build(*list->array[k])) break;
  }
  DeleteRNetworkList(list);
}

#endif
