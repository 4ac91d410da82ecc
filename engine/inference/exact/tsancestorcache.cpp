#include "inference/exact/tsancestorcache.h"

#include "foundation/dmatrix.h"
#include "foundation/doublearray.h"
#include "foundation/errorstrings.h"
#include "foundation/intarray.h"
#include "inference/exact/r_node.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodedef.h"
#include "network/nodeval.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace {

enum : signed char { kUnknown, kSealable, kNever, kSealed };

// The table a reduced node takes from an unobserved, uncontrolled network
// node: its definition's CPT (a noisy-MAX node's too, once its weights are
// turned into one). Null when there is none.
VYN_Dmatrix* CptOf(VYN_nodeDefinition* def) {
  VYN_Dmatrix* cpt = nullptr;
  if (def == nullptr || def->GetDefinition(&cpt) != VYN_NO_ERROR) return nullptr;
  return cpt;
}

bool IsControlled(const VYN_nodeValue* value) {
  return value != nullptr && (value->GetValueFlags() & VYN_VALUE_CONTROLLED) != 0;
}

}  // namespace

struct TsAncestorCache::Entry {
  std::unique_ptr<VYN_Dmatrix> sum;  // while the node may stand for its ancestors
  // The largest handle among the roots of the node's ancestry: where the
  // reduction's loop over its nodes (ascending handles) completes the node.
  int key = -1;
  unsigned blocked = 0;  // the walk in which a pending node blocked it
  signed char state = kUnknown;
  signed char forced = -1;  // NeverForced: -1 not yet known, 0 never, 1 may be
};

TsAncestorCache::TsAncestorCache(VYN_network& network, const std::vector<int>& weighted)
    : net(network),
      entries(static_cast<std::size_t>(std::max(network.GetLastNode() + 1, 0))),
      weights(std::make_unique<VYN_doubleArray>()) {
  // Every group keeps these as targets: never summed into a child.
  for (int h : weighted) {
    if (h >= 0 && h < static_cast<int>(entries.size())) entries[static_cast<std::size_t>(h)].state = kNever;
  }
}

TsAncestorCache::~TsAncestorCache() = default;

void TsAncestorCache::NewWalk() {
  if (++walk != 0) return;
  for (Entry& e : entries) e.blocked = 0;
  walk = 1;
}

bool TsAncestorCache::Frontier(int h, const bool* pending, VYN_rSum& out) {
  if (h < 0 || h >= static_cast<int>(entries.size())) return false;
  if (!Seal(h, pending) || !NeverForced(h)) return false;
  const Entry& e = entries[static_cast<std::size_t>(h)];
  out.table = e.sum.get();
  out.key = e.key;
  return out.table != nullptr;
}

bool TsAncestorCache::StaticallySealable(int h) {
  Entry& e = entries[static_cast<std::size_t>(h)];
  if (e.state != kUnknown) return e.state != kNever;
  e.state = kNever;
  VYN_node* node = net.GetNode(h);
  if (node == nullptr || node->Definition() == nullptr || node->Value() == nullptr) return false;
  if (node->Value()->IsObserved() || IsControlled(node->Value())) return false;
  const VYN_intArray& children = net.GetChildren(h);
  if (children.NumItems() != 1) return false;
  VYN_node* child = net.GetNode(children.Subscript(0));
  if (child == nullptr || IsControlled(child->Value())) return false;
  // The table must fit the family, as the reduction's sums need.
  const VYN_Dmatrix* cpt = CptOf(node->Definition());
  const VYN_intArray& parents = net.GetParents(h);
  const int n = parents.NumItems();
  if (cpt == nullptr || cpt->GetNumberOfDimensions() != n + 1) return false;
  for (int k = 0; k <= n; ++k) {
    VYN_node* x = k < n ? net.GetNode(parents.Subscript(k)) : node;
    if (x == nullptr || x->Definition() == nullptr) return false;
    if (cpt->GetSizeOfDimension(k) != x->Definition()->GetNumberOfOutcomes()) return false;
  }
  e.state = kSealable;
  return true;
}

bool TsAncestorCache::Seal(int start, const bool* pending) {
  {
    const Entry& e = entries[static_cast<std::size_t>(start)];
    if (e.state == kSealed) return true;
    if (e.state == kNever || e.blocked == walk) return false;
  }
  // Post-order over the ancestors, on an explicit stack: a node is summed
  // once every parent is.
  std::vector<std::pair<int, int>> stack;  // node, next parent to look at
  auto enter = [&](int h) {
    if (!StaticallySealable(h)) return false;
    if (pending[h]) {
      entries[static_cast<std::size_t>(h)].blocked = walk;
      return false;
    }
    stack.emplace_back(h, 0);
    return true;
  };
  // Every node on the stack waits for the one that failed: for good when
  // that one can never be sealed, else for this walk.
  auto fail = [&](bool forGood) {
    for (const auto& f : stack) {
      Entry& e = entries[static_cast<std::size_t>(f.first)];
      if (forGood) {
        e.state = kNever;
      } else {
        e.blocked = walk;
      }
    }
    return false;
  };
  if (!enter(start)) return false;
  while (!stack.empty()) {
    const int h = stack.back().first;
    const VYN_intArray& parents = net.GetParents(h);
    if (stack.back().second < parents.NumItems()) {
      const int p = parents.Subscript(stack.back().second++);
      const Entry& pe = entries[static_cast<std::size_t>(p)];
      if (pe.state == kSealed) continue;
      if (pe.state == kNever) return fail(true);
      if (pe.blocked == walk) return fail(false);
      if (!enter(p)) return fail(pe.state == kNever);
      continue;
    }
    if (!Sum(h)) {
      entries[static_cast<std::size_t>(h)].state = kNever;
      return fail(true);
    }
    entries[static_cast<std::size_t>(h)].state = kSealed;
    stack.pop_back();
  }
  return true;
}

bool TsAncestorCache::Sum(int h) {
  Entry& e = entries[static_cast<std::size_t>(h)];
  const VYN_Dmatrix* cpt = CptOf(net.GetNode(h)->Definition());
  if (cpt == nullptr) return false;
  const VYN_intArray& parents = net.GetParents(h);
  const int n = parents.NumItems();
  auto sum = std::make_unique<VYN_Dmatrix>();
  if (n == 0) {
    if ((*sum = *cpt) != VYN_NO_ERROR) return false;
    e.key = h;
  } else {
    // The parents in the order the reduction's loop completes them; each
    // is summed out with its own sum as the weights, as a root is.
    dims.clear();  // parent handles of the dimensions still there
    for (int k = 0; k < n; ++k) dims.push_back(parents.Subscript(k));
    order = dims;
    if (n > 1) {
      std::stable_sort(order.begin(), order.end(), [this](int a, int b) {
        return entries[static_cast<std::size_t>(a)].key < entries[static_cast<std::size_t>(b)].key;
      });
    }
    const VYN_Dmatrix* from = cpt;
    for (int p : order) {
      const int d = static_cast<int>(std::find(dims.begin(), dims.end(), p) - dims.begin());
      const VYN_Dmatrix* w = entries[static_cast<std::size_t>(p)].sum.get();
      const int size = from->GetSizeOfDimension(d);
      if (w == nullptr || size < 1 || w->GetSize() != size) return false;
      if (weights->SetSize(size) != VYN_NO_ERROR) return false;
      for (int i = 0; i < size; ++i) weights->Subscript(i) = w->Subscript(i);
      // The reduction holds such ancestors as themselves.
      if (!VYN_WeightsKeepDigits(*from, &weights->Subscript(0), size)) return false;
      const int res = from == cpt ? cpt->RemoveDimension(d, *weights, *sum) : sum->RemoveDimension(d, *weights);
      if (res != VYN_NO_ERROR) return false;
      from = sum.get();
      dims.erase(dims.begin() + d);
      e.key = std::max(e.key, entries[static_cast<std::size_t>(p)].key);
    }
  }
  e.sum = std::move(sum);
  // A node that may stand for its ancestors is where every later walk stops:
  // its parents' sums are no longer asked for.
  if (NeverForced(h)) {
    for (int k = 0; k < n; ++k) entries[static_cast<std::size_t>(parents.Subscript(k))].sum.reset();
  }
  return true;
}

bool TsAncestorCache::NeverForced(int h) {
  Entry& e = entries[static_cast<std::size_t>(h)];
  if (e.forced >= 0) return e.forced == 0;
  e.forced = 1;
  const int c = net.GetChildren(h).Subscript(0);
  VYN_node* child = net.GetNode(c);
  VYN_nodeDefinition* def = child->Definition();
  // A noisy-MAX child's evidence may be split into tables of its own.
  if (def == nullptr || def->GetType() == VYN_NOISY_MAX) return false;
  const VYN_Dmatrix* t = CptOf(def);
  const VYN_intArray& parents = net.GetParents(c);
  int d = -1;
  for (int k = 0; k < parents.NumItems() && d < 0; ++k) {
    if (parents.Subscript(k) == h) d = k;
  }
  if (t == nullptr || d < 0 || t->GetNumberOfDimensions() != parents.NumItems() + 1) return false;
  const std::int64_t k = t->GetSizeOfDimension(d);
  if (k < 2) return false;
  std::int64_t outer = 1;
  std::int64_t inner = 1;
  for (int i = 0; i < t->GetNumberOfDimensions(); ++i) {
    if (i < d) outer *= t->GetSizeOfDimension(i);
    if (i > d) inner *= t->GetSizeOfDimension(i);
  }
  if (outer * k * inner != t->GetSize()) return false;
  // Evidence forces an outcome on h where, at one configuration of the
  // child's other parents and one outcome of its own, a single outcome of
  // h has an entry other than 0; keeping slices of the table (evidence on
  // the other parents) cannot change that.
  for (std::int64_t o = 0; o < outer; ++o) {
    for (std::int64_t i = 0; i < inner; ++i) {
      int open = 0;
      for (std::int64_t l = 0; l < k && open < 2; ++l) {
        if (t->Subscript(static_cast<int>((o * k + l) * inner + i)) != 0.0) ++open;
      }
      if (open < 2) return false;
    }
  }
  e.forced = 0;
  return true;
}
