#include "inference/exact/lsnode.h"

#include "foundation/errorstrings.h"
#include "foundation/intarray.h"
#include "inference/exact/r_node.h"

#include <algorithm>

namespace {

bool Contains(const std::vector<int>& sorted, int x) { return std::binary_search(sorted.begin(), sorted.end(), x); }

void InsertSorted(std::vector<int>& sorted, int x) {
  auto it = std::lower_bound(sorted.begin(), sorted.end(), x);
  if (it == sorted.end() || *it != x) sorted.insert(it, x);
}

void EraseSorted(std::vector<int>& sorted, int x) {
  auto it = std::lower_bound(sorted.begin(), sorted.end(), x);
  if (it != sorted.end() && *it == x) sorted.erase(it);
}

// The position of a parent in net, or -1 when net does not hold it.
int HeldPosition(const VYN_rNetwork* net, const VYN_rNode* p) {
  int pos = p->GetPosition();
  return (p->network == net && net->GetNode(pos) == p) ? pos : -1;
}

}  // namespace

AdjMatrix::AdjMatrix(int n) : size(n > 0 ? n : 0), rows(static_cast<std::size_t>(size)) {}

AdjMatrix::~AdjMatrix() = default;

bool AdjMatrix::IsAdjacent(int i, int j) const {
  if (i < 0 || j < 0 || i >= size || j >= size) return false;
  const std::vector<int>& a = rows[static_cast<std::size_t>(i)];
  const std::vector<int>& b = rows[static_cast<std::size_t>(j)];
  return a.size() <= b.size() ? Contains(a, j) : Contains(b, i);
}

void AdjMatrix::Connect(int i, int j) {
  if (i == j || i < 0 || j < 0 || i >= size || j >= size) return;
  InsertSorted(rows[static_cast<std::size_t>(i)], j);
  InsertSorted(rows[static_cast<std::size_t>(j)], i);
}

void AdjMatrix::Disconnect(int i, int j) {
  if (i == j || i < 0 || j < 0 || i >= size || j >= size) return;
  EraseSorted(rows[static_cast<std::size_t>(i)], j);
  EraseSorted(rows[static_cast<std::size_t>(j)], i);
}

int AdjMatrix::GraphMoralize(const VYN_rNetwork* net) {
  if (net == nullptr) return VYN_OUT_OF_RANGE;
  const int n = std::min(size, net->GetNumberOfNodes());
  int status = VYN_NO_ERROR;
  std::vector<int> parents;
  for (int i = 0; i < n; ++i) {
    const VYN_rNode* x = net->GetNode(i);
    parents.clear();
    for (const VYN_rNode* p : x->parents) {
      int pos = HeldPosition(net, p);
      if (pos < 0) {
        status = VYN_NOT_FOUND;
        continue;
      }
      parents.push_back(pos);
    }
    for (std::size_t a = 0; a < parents.size(); ++a) {
      Connect(i, parents[a]);
      for (std::size_t b = a + 1; b < parents.size(); ++b) Connect(parents[a], parents[b]);
    }
  }
  return status;
}

void AdjMatrix::AdjNodesOf(int i, VYN_intArray* out) const {
  if (out == nullptr) return;
  out->Flush();
  if (i < 0 || i >= size) return;
  for (int j : rows[static_cast<std::size_t>(i)]) out->Add(j);
}

void lsNode::Calculate(const std::vector<int>& states, const AdjMatrix& adj) {
  neighbours = adj.Neighbours(index);
  std::uint64_t w = static_cast<std::uint64_t>(states[static_cast<std::size_t>(index)]);
  if (neighbours.empty()) {
    fillIns = kLsNoNeighbours;
    weight = w;
    return;
  }
  std::int64_t missing = 0;
  for (std::size_t a = 0; a < neighbours.size(); ++a) {
    for (std::size_t b = a + 1; b < neighbours.size(); ++b) {
      if (!adj.IsAdjacent(neighbours[a], neighbours[b])) ++missing;
    }
  }
  fillIns = missing;
  for (int j : neighbours) {
    std::uint64_t s = static_cast<std::uint64_t>(states[static_cast<std::size_t>(j)]);
    // Outcome counts are at least 1 and below 2^31, so w * s cannot wrap
    // while w stays at or below the cap (2^62 / 2^31 leaves room).
    w = (w > kLsWeightCap / (s == 0 ? 1 : s)) ? kLsWeightCap : w * s;
  }
  weight = w;
}

void lsNode::Adjust(AdjMatrix& adj) const {
  if (fillIns != 0 && fillIns != kLsNoNeighbours) {
    for (std::size_t a = 0; a < neighbours.size(); ++a) {
      for (std::size_t b = a + 1; b < neighbours.size(); ++b) adj.Connect(neighbours[a], neighbours[b]);
    }
  }
  for (int j : neighbours) adj.Disconnect(index, j);
}

lsNet::lsNet(const VYN_rNetwork* net, const AdjMatrix& adj) : count(adj.GetSize()) {
  states.resize(static_cast<std::size_t>(count), 1);
  nodes.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    const VYN_rNode* x = net != nullptr ? net->GetNode(i) : nullptr;
    int s = x != nullptr ? x->Get_Num_of_States() : 1;
    states[static_cast<std::size_t>(i)] = s > 0 ? s : 1;
    nodes.emplace_back(i);
  }
  for (lsNode& x : nodes) x.Calculate(states, adj);
}
