#include "inference/exact/tsclique.h"

#include "foundation/dmatrix.h"
#include "foundation/errorstrings.h"
#include "inference/exact/tsadapter.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

TsClique* TsClique::Pool::Alloc(const CreationParams& params) {
  if (GetCount() >= capacity) return nullptr;
  cliques.emplace_back(params);
  return &cliques.back();
}

TsClique::TsClique(const CreationParams& params)
    : node(params.node), size(params.size) {
  nodes.Add(params.node);
}

bool TsClique::AddNode(int position) { return nodes.Add(position); }

bool TsClique::AddSeparatorNode(int position) { return separator.Add(position); }

bool TsClique::CanHost(int v, const std::vector<int>& parents) const {
  if (!IsMember(v)) return false;
  for (int p : parents) {
    if (p < 0 || !IsMember(p)) return false;
  }
  return true;
}

bool TsClique::CheckSubset(const TsMatrix::Coords& positions) const {
  if (positions.count > nodes.count) return false;
  for (int i = 0; i < positions.count; ++i) {
    if (!IsMember(positions.items[i])) return false;
  }
  return true;
}

void TsClique::SetParent(TsClique* newParent) {
  if (parent != nullptr) {
    std::vector<TsClique*>& siblings = parent->children;
    auto it = std::find(siblings.begin(), siblings.end(), this);
    if (it != siblings.end()) siblings.erase(it);
  }
  parent = newParent;
  if (parent != nullptr) parent->children.push_back(this);
}

void TsClique::SortNodes() {
  std::sort(nodes.items, nodes.items + nodes.count);
  std::sort(separator.items, separator.items + separator.count);
}

bool TsClique::AddHosted(int position) {
  if (hostedCount >= kMaxNodes) return false;
  hosted[hostedCount++] = position;
  return true;
}

void TsClique::DropObserved(const TsAdapter& adapter, TsMatrix::Coords& list) {
  int kept = 0;
  for (int i = 0; i < list.count; ++i) {
    if (adapter.GetEvidence(list.items[i]) < 0) list.items[kept++] = list.items[i];
  }
  list.count = kept;
}

int TsClique::Shape(const TsAdapter& adapter, const TsMatrix::Coords& list, TsMatrix& table) {
  TsMatrix::Coords dims;
  for (int i = 0; i < list.count; ++i) dims.Add(adapter.GetStateCount(list.items[i]));
  if (dims.count == 0) dims.Add(1);
  int res = table.Init(dims);
  // The triangulation bounds every clique, so a shape refused here can only
  // be a table that does not fit in memory.
  return res == VYN_NO_ERROR ? res : VYN_OUT_OF_MEMORY;
}

int TsClique::InitSepMessage(const TsAdapter& adapter) {
  DropObserved(adapter, separator);
  return Shape(adapter, separator, message);
}

int TsClique::InitPotential(const TsAdapter& adapter) {
  DropObserved(adapter, nodes);
  int res = Shape(adapter, nodes, potential);
  if (res != VYN_NO_ERROR) return res;
  initialised = false;
  std::vector<int> family;
  TsOdometer odo[TsMatrix::Mapping::kMaxEntries + 1];
  for (int k = 0; k < hostedCount; ++k) {
    int v = hosted[k];
    adapter.GetParents(v, family);
    family.push_back(v);
    const double* start = InitOdometer(adapter, v, family, odo);
    if (!initialised) {
      TsOdoCopy(potential.Begin(), potential.End(), start, odo);
      initialised = true;
    } else {
      TsOdoMultiply(potential.Begin(), potential.End(), start, odo);
    }
  }
  return VYN_NO_ERROR;
}

const double* TsClique::InitOdometer(const TsAdapter& adapter, int v, const std::vector<int>& family,
                                     TsOdometer* out) const {
  const VYN_Dmatrix* table = adapter.GetMatrix(v);
  const VYN_intArray& strides = table->GetPreProd();
  const int familySize = static_cast<int>(family.size());
  long long carry = 0;
  int len = 0;
  for (int i = 0; i < nodes.count; ++i) {
    int p = nodes.items[i];
    int s = adapter.GetStateCount(p);
    int j = static_cast<int>(std::find(family.begin(), family.end(), p) - family.begin());
    if (j < familySize) {
      long long stride = strides.Subscript(j);
      out[len++] = TsOdometer{s - 1, s - 1, static_cast<int>(stride + carry), 0};
      carry += stride * (1 - s);
    } else if (len > 0 && out[len - 1].step == 0) {
      // Consecutive dimensions that do not move the pointer share a counter.
      int merged = (out[len - 1].reset + 1) * s - 1;
      out[len - 1].counter = merged;
      out[len - 1].reset = merged;
    } else {
      out[len++] = TsOdometer{s - 1, s - 1, static_cast<int>(carry), 0};
    }
  }
  out[len] = TsOdometer{1, 1, 0, 0};
  const double* start = &table->GetItems().Subscript(0);
  for (int j = 0; j < familySize; ++j) {
    if (!nodes.Contains(family[j])) {
      start += static_cast<std::ptrdiff_t>(adapter.GetEvidence(family[j])) * strides.Subscript(j);
    }
  }
  return start;
}

int TsClique::InitMapping() {
  toSeparator.Clear();
  parentToSeparator.Clear();
  if (parent == nullptr) return VYN_NO_ERROR;
  int res = potential.CreateMapping(toSeparator, nodes, separator);
  if (res != VYN_NO_ERROR) return res;
  return parent->potential.CreateMapping(parentToSeparator, parent->nodes, separator);
}

void TsClique::MaterializePotential() {
  if (!initialised && !potential.Empty()) {
    potential.Fill(1.0);
    initialised = true;
  }
}

double TsClique::UpdateParentPotential(double rescaleBelow) {
  double scale = 1.0;
  if (!toSeparator.Empty()) {
    MaterializePotential();
    message.Fill(0.0);
    TsOdoMarginalize(message.Data(), potential.Begin(), potential.End(), toSeparator.Odo());
    double largest = message.MaxMarginalizeAll();
    if (largest > 0.0 && largest < rescaleBelow && largest != 1.0) {
      message.Multiply(1.0 / largest);
      scale = largest;
    }
  }
  if (!parentToSeparator.Empty()) {
    TsMatrix& target = parent->potential;
    if (parent->initialised) {
      TsOdoMultiply(target.Begin(), target.End(), message.Data(), parentToSeparator.Odo());
    } else {
      TsOdoCopy(target.Begin(), target.End(), message.Data(), parentToSeparator.Odo());
      parent->initialised = true;
    }
  }
  return scale;
}

int TsClique::UpdateFromParentPotential() {
  TsMatrix fresh;
  if (fresh.Init(message.GetDims()) != VYN_NO_ERROR) return VYN_OUT_OF_MEMORY;
  fresh.Fill(0.0);
  if (!parentToSeparator.Empty()) {
    parent->MaterializePotential();
    const TsMatrix& source = parent->potential;
    TsOdoMarginalize(fresh.Data(), source.Begin(), source.End(), parentToSeparator.Odo());
    // Scaled to a largest entry of 1, like the collect messages, so that
    // scale factors do not pile up along the tree.
    double largest = fresh.MaxMarginalizeAll();
    if (largest > 0.0 && largest != 1.0) fresh.Multiply(1.0 / largest);
  }
  if (!toSeparator.Empty()) {
    MaterializePotential();
    TsOdoMulDiv(potential.Begin(), potential.End(), fresh.Data(), message.Data(), toSeparator.Odo());
  }
  message.Swap(fresh);
  return VYN_NO_ERROR;
}

void TsClique::Collect() {
  struct Frame {
    TsClique* clique;
    std::size_t next;
  };
  std::vector<Frame> stack;
  stack.push_back(Frame{this, 0});
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next < top.clique->children.size()) {
      TsClique* child = top.clique->children[top.next++];
      stack.push_back(Frame{child, 0});
      continue;
    }
    TsClique* done = top.clique;
    stack.pop_back();
    if (done != this) done->UpdateParentPotential(HUGE_VAL);
  }
}

int TsClique::Distribute() {
  std::vector<TsClique*> stack(children.rbegin(), children.rend());
  while (!stack.empty()) {
    TsClique* c = stack.back();
    stack.pop_back();
    int res = c->UpdateFromParentPotential();
    if (res != VYN_NO_ERROR) return res;
    stack.insert(stack.end(), c->children.rbegin(), c->children.rend());
  }
  return VYN_NO_ERROR;
}

int TsClique::CollectForPE(const TsAdapter& adapter, double& logScale) {
  struct Frame {
    TsClique* clique;
    std::ptrdiff_t next;  // counts down: children are taken last to first
  };
  // Messages are rescaled only when they become tiny, and the factor is kept
  // in logScale, so the result stays exact where it is representable.
  const double kTiny = 1e-100;
  std::vector<Frame> stack;
  stack.push_back(Frame{this, static_cast<std::ptrdiff_t>(children.size()) - 1});
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next >= 0) {
      TsClique* child = top.clique->children[static_cast<std::size_t>(top.next--)];
      stack.push_back(Frame{child, static_cast<std::ptrdiff_t>(child->children.size()) - 1});
      continue;
    }
    TsClique* done = top.clique;
    stack.pop_back();
    if (stack.empty()) break;
    TsClique* owner = stack.back().clique;
    int res = VYN_NO_ERROR;
    if (owner->potential.Empty()) res = owner->InitPotential(adapter);
    if (res == VYN_NO_ERROR && done->potential.Empty()) res = done->InitPotential(adapter);
    if (res == VYN_NO_ERROR) res = done->InitSepMessage(adapter);
    if (res == VYN_NO_ERROR) res = done->InitMapping();
    if (res != VYN_NO_ERROR) return res;
    double scale = done->UpdateParentPotential(kTiny);
    if (scale != 1.0) logScale += std::log(scale);
    done->Release();
  }
  return VYN_NO_ERROR;
}

int TsClique::AddEvidence(TsAdapter& adapter, int v, int state) {
  int d = nodes.Find(v);
  if (d < 0 || potential.Empty() || potential.GetDims().count != nodes.count) return VYN_OUT_OF_RANGE;
  int states = adapter.GetStateCount(v);
  if (state < 0 || state >= states) return VYN_OUT_OF_RANGE;
  std::size_t stride = 1;
  for (int i = 0; i < d; ++i) stride *= static_cast<std::size_t>(potential.GetDims().items[i]);
  MaterializePotential();
  double* data = potential.Data();
  for (std::size_t k = 0; k < potential.GetSize(); ++k) {
    if (static_cast<int>((k / stride) % static_cast<std::size_t>(states)) != state) data[k] = 0.0;
  }
  return VYN_NO_ERROR;
}

void TsClique::Release() {
  potential.Release();
  message.Release();
  toSeparator.Clear();
  parentToSeparator.Clear();
  std::vector<TsClique*>().swap(children);
  initialised = false;
}
