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
    : nodeCount(params.nodeCount), node(params.node), size(params.size) {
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
  int res = Shape(adapter, separator, message);
  if (res == VYN_NO_ERROR) res = Shape(adapter, separator, fromParent);
  return res;
}

int TsClique::InitPotential(const TsAdapter& adapter, bool allocate) {
  DropObserved(adapter, nodes);
  int sizes[kMaxNodes];
  for (int i = 0; i < nodes.count; ++i) sizes[i] = adapter.GetStateCount(nodes.items[i]);
  if (allocate) {
    int res = Shape(adapter, nodes, potential);
    if (res != VYN_NO_ERROR) return res;
  }
  initialised = false;
  sepLink = -1;
  walk.SetShape(sizes, nodes.count);
  hostedTables.clear();
  std::vector<int> family;
  std::ptrdiff_t strides[kMaxNodes];
  for (int k = 0; k < hostedCount; ++k) {
    int v = hosted[k];
    adapter.GetParents(v, family);
    family.push_back(v);
    // The table's row-major strides along the potential's dimensions; family
    // members that are not dimensions are observed and read at their
    // outcome. The join tree checked the table against the family.
    const VYN_Dmatrix* table = adapter.GetMatrix(v);
    const VYN_intArray& preProd = table->GetPreProd();
    std::fill(strides, strides + kMaxNodes, 0);
    std::ptrdiff_t start = 0;
    for (std::size_t j = 0; j < family.size(); ++j) {
      std::ptrdiff_t stride = preProd.Subscript(static_cast<int>(j));
      int d = nodes.Find(family[j]);
      if (d >= 0) {
        strides[d] = stride;
      } else {
        start += static_cast<std::ptrdiff_t>(adapter.GetEvidence(family[j])) * stride;
      }
    }
    if (walk.AddLink(strides, start) < 0) return VYN_OUT_OF_MEMORY;
    hostedTables.push_back(&table->GetItems().Subscript(0));
  }
  return VYN_NO_ERROR;
}

int TsClique::InitMapping() {
  // The strides of a separator message (first node fastest) along the
  // potential's dimensions.
  auto separatorStrides = [this](const TsMatrix::Coords& sep, std::ptrdiff_t* strides) {
    std::fill(strides, strides + kMaxNodes, 0);
    std::ptrdiff_t stride = 1;
    for (int m = 0; m < sep.count; ++m) {
      int d = nodes.Find(sep.items[m]);
      if (d < 0) return false;
      strides[d] = stride;
      stride *= walk.GetDimSize(d);
    }
    return true;
  };
  std::ptrdiff_t strides[kMaxNodes];
  for (TsClique* child : children) {
    if (!separatorStrides(child->separator, strides)) return VYN_OUT_OF_RANGE;
    if (walk.AddLink(strides, 0) < 0) return VYN_OUT_OF_MEMORY;
  }
  if (parent != nullptr) {
    if (!separatorStrides(separator, strides)) return VYN_OUT_OF_RANGE;
    sepLink = walk.AddLink(strides, 0);
    if (sepLink < 0) return VYN_OUT_OF_MEMORY;
  }
  return walk.Finish();
}

void TsClique::MaterializePotential() {
  if (!initialised && !potential.Empty()) {
    potential.Fill(1.0);
    initialised = true;
  }
}

double TsClique::UpdateParentPotential(double rescaleBelow, double* total) {
  const int h = hostedCount;
  const int m = static_cast<int>(children.size());
  const bool store = !potential.Empty();
  const bool sendDown = store && parent == nullptr;
  if (sepLink >= 0) message.Fill(0.0);
  if (sendDown) {
    for (TsClique* child : children) child->fromParent.Fill(0.0);
  }
  double sum = 0.0;
  double* data = potential.Data();
  walk.Run([&](std::size_t first, int pos, int count, const std::ptrdiff_t* bases) {
    double buf[TsBlockWalk::kChunk];
    bool any = false;
    for (int k = 0; k < h + m; ++k) {
      const double* table = k < h ? hostedTables[static_cast<std::size_t>(k)]
                                  : children[static_cast<std::size_t>(k - h)]->message.Data();
      if (any) {
        walk.MulBy(k, table, bases[k], pos, count, buf);
      } else {
        walk.Load(k, table, bases[k], pos, count, buf);
        any = true;
      }
    }
    if (!any) std::fill(buf, buf + count, 1.0);
    if (store) std::copy(buf, buf + count, data + first);
    if (sepLink >= 0) walk.AddTo(sepLink, message.Data(), bases[sepLink], pos, count, buf);
    if (sendDown) {
      for (int c = 0; c < m; ++c) {
        walk.AddTo(h + c, children[static_cast<std::size_t>(c)]->fromParent.Data(), bases[h + c], pos, count, buf);
      }
    }
    if (total != nullptr) sum += TsBlockWalk::Sum(buf, count);
  });
  if (store) initialised = true;
  if (total != nullptr) *total = sum;
  double scale = 1.0;
  if (sepLink >= 0) {
    double largest = message.MaxMarginalizeAll();
    if (largest > 0.0 && largest < rescaleBelow && largest != 1.0) {
      message.Multiply(1.0 / largest);
      scale = largest;
    }
  }
  return scale;
}

int TsClique::UpdateFromParentPotential() {
  if (sepLink < 0) return VYN_NO_ERROR;
  MaterializePotential();
  // Scaled to a largest entry of 1, like the collect messages, so that scale
  // factors do not pile up along the tree.
  double largest = fromParent.MaxMarginalizeAll();
  if (largest > 0.0 && largest != 1.0) fromParent.Multiply(1.0 / largest);
  // The potential is rescaled by new over old; the quotient is taken once
  // per separator entry unless some quotient would not be a finite number
  // (an old entry far below the new one), where each entry is divided on its
  // own as the exact form does.
  double* fresh = fromParent.Data();
  const double* old = message.Data();
  const std::size_t n = fromParent.GetSize();
  bool finite = true;
  for (std::size_t s = 0; s < n && finite; ++s) {
    if (old[s] != 0.0 && !std::isfinite(fresh[s] / old[s])) finite = false;
  }
  if (finite) {
    for (std::size_t s = 0; s < n; ++s) fresh[s] = old[s] == 0.0 ? 0.0 : fresh[s] / old[s];
  }
  const int h = hostedCount;
  const int m = static_cast<int>(children.size());
  for (TsClique* child : children) child->fromParent.Fill(0.0);
  double* data = potential.Data();
  walk.Run([&](std::size_t first, int pos, int count, const std::ptrdiff_t* bases) {
    double* chunk = data + first;
    if (finite) {
      walk.MulBy(sepLink, fresh, bases[sepLink], pos, count, chunk);
    } else {
      walk.MulDiv(sepLink, fresh, old, bases[sepLink], pos, count, chunk);
    }
    for (int c = 0; c < m; ++c) {
      walk.AddTo(h + c, children[static_cast<std::size_t>(c)]->fromParent.Data(), bases[h + c], pos, count, chunk);
    }
  });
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
    done->UpdateParentPotential(HUGE_VAL);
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

int TsClique::CollectForPE(double& logScale, double& total) {
  struct Frame {
    TsClique* clique;
    std::size_t next;
  };
  // Messages are rescaled only when they become tiny, and the factor is kept
  // in logScale, so the result stays exact where it is representable. A
  // child's tables go as soon as its parent has taken its message.
  const double kTiny = 1e-100;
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
    if (done == this) {
      UpdateParentPotential(kTiny, &total);
    } else {
      double scale = done->UpdateParentPotential(kTiny);
      if (scale != 1.0) logScale += std::log(scale);
    }
    for (TsClique* child : done->children) child->Release();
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
  fromParent.Release();
  walk.Release();
  std::vector<const double*>().swap(hostedTables);
  std::vector<TsClique*>().swap(children);
  sepLink = -1;
  initialised = false;
}
