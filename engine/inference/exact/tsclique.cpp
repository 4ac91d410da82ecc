#include "inference/exact/tsclique.h"

#include "foundation/dmatrix.h"
#include "foundation/errorstrings.h"
#include "inference/exact/tsadapter.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <new>

namespace {

// A product of factors whose logarithms lie within these bounds keeps every
// digit in a double, and so do sums of up to 2^30 such products.
constexpr double kLowestLog = -650.0;
constexpr double kHighestLog = 650.0;
// Products whose logarithms lie at most this far apart (and sums of up to
// 2^30 of them) are still normal doubles once divided by the largest.
constexpr double kWidestSpread = 680.0;

// The logarithms of the smallest nonzero and of the largest of n entries
// (0 and 0 when all are 0).
void LogRange(const double* x, std::size_t n, double& low, double& high) {
  double smallest = HUGE_VAL;
  double largest = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    if (x[i] == 0.0) continue;
    smallest = std::min(smallest, x[i]);
    largest = std::max(largest, x[i]);
  }
  low = largest > 0.0 ? std::log(smallest) : 0.0;
  high = largest > 0.0 ? std::log(largest) : 0.0;
}

// io[k] times the factor f, kept as a mantissa in [0.5, 1) and an exponent.
inline void MulExp(double& io, int& e, double f) {
  int ef = 0;
  int eo = 0;
  io = std::frexp(io * std::frexp(f, &ef), &eo);
  e += ef + eo;
}

constexpr int kBlockRoom = static_cast<int>((96 * 1024) / sizeof(TsClique));

}  // namespace

TsClique* TsClique::Pool::Alloc(const CreationParams& params) {
  if (count >= capacity) return nullptr;
  if (blocks.empty() || blocks.back().used == blocks.back().room) {
    // Blocks stay below the size that the allocator would map and unmap
    // for each tree: a tree of many cliques then reuses the heap's memory
    // instead of having every page of fresh memory mapped again.
    const int room = std::min({capacity - count, blocks.empty() ? 16 : 2 * blocks.back().room, kBlockRoom});
    // The list's room first: a block held before it throws would be lost.
    if (blocks.size() == blocks.capacity()) blocks.reserve(blocks.empty() ? 4 : 2 * blocks.size());
    void* raw = ::operator new(sizeof(TsClique) * static_cast<std::size_t>(room), std::nothrow);
    if (raw == nullptr) return nullptr;
    blocks.push_back(Block{static_cast<TsClique*>(raw), room, 0});
  }
  Block& block = blocks.back();
  TsClique* clique = new (block.items + block.used) TsClique(params);
  ++block.used;
  ++count;
  return clique;
}

void TsClique::Pool::Clear() {
  for (Block& block : blocks) {
    for (int i = 0; i < block.used; ++i) block.items[i].~TsClique();
    ::operator delete(block.items);
  }
  blocks.clear();
  count = 0;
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
  int res = Shape(adapter, separator, message);
  if (res == VYN_NO_ERROR) res = Shape(adapter, separator, fromParent);
  return res;
}

int TsClique::InitPotential(const TsAdapter& adapter) {
  DropObserved(adapter, nodes);
  int sizes[kMaxNodes];
  std::uint64_t entries = 1;
  for (int i = 0; i < nodes.count; ++i) {
    sizes[i] = adapter.GetStateCount(nodes.items[i]);
    if (sizes[i] < 1) return VYN_OUT_OF_MEMORY;
    entries *= static_cast<std::uint64_t>(sizes[i]);  // at most 30 factors each checked below 2^30
    if (entries > TsMatrix::kMaxSize) return VYN_OUT_OF_MEMORY;
  }
  sepLink = -1;
  beliefLink = 0;
  beliefNodes.clear();
  beliefAt.clear();
  beliefSums.clear();
  const int room = hostedCount + static_cast<int>(children.size()) + 1;
  if (walk.SetShape(sizes, nodes.count, room) != VYN_NO_ERROR) return VYN_OUT_OF_MEMORY;

  // Each hosted table is copied into the potential's order: over the family
  // members that are dimensions (in the potential's order, the first
  // fastest), read at the observed outcomes of the others. So it moves along
  // the potential like a separator message does, in long runs. The join tree
  // checked every table against its family. All copies share one block.
  std::vector<int> family;
  std::ptrdiff_t sourceStrides[kMaxNodes][kMaxNodes];  // per hosted table, along the potential (0: not in the family)
  std::ptrdiff_t starts[kMaxNodes];
  std::size_t total = 0;
  hostedCopies.clear();
  for (int k = 0; k < hostedCount; ++k) {
    int v = hosted[k];
    adapter.GetParents(v, family);
    family.push_back(v);
    const VYN_intArray& preProd = adapter.GetMatrix(v)->GetPreProd();
    std::ptrdiff_t* along = sourceStrides[k];
    std::fill(along, along + kMaxNodes, 0);
    starts[k] = 0;
    std::size_t length = 1;
    for (std::size_t j = 0; j < family.size(); ++j) {
      std::ptrdiff_t stride = preProd.Subscript(static_cast<int>(j));
      int d = nodes.Find(family[j]);
      if (d >= 0) {
        along[d] = stride;
        length *= static_cast<std::size_t>(sizes[d]);
      } else {
        starts[k] += static_cast<std::ptrdiff_t>(adapter.GetEvidence(family[j])) * stride;
      }
    }
    hostedCopies.push_back(HostedCopy{total, 0.0, 0.0});
    total += length;
  }
  try {
    hostedData.resize(total);
  } catch (const std::bad_alloc&) {
    return VYN_OUT_OF_MEMORY;
  }
  std::ptrdiff_t strides[kMaxNodes];
  for (int k = 0; k < hostedCount; ++k) {
    const double* source = &adapter.GetMatrix(hosted[k])->GetItems().Subscript(0);
    const std::ptrdiff_t* along = sourceStrides[k];
    std::ptrdiff_t from[kMaxNodes];  // the source stride of each kept dimension
    int counts[kMaxNodes];
    int kept = 0;
    std::size_t length = 1;
    for (int d = 0; d < nodes.count; ++d) {
      strides[d] = 0;
      if (along[d] == 0) continue;  // not in the family
      strides[d] = static_cast<std::ptrdiff_t>(length);
      from[kept] = along[d];
      counts[kept] = sizes[d];
      ++kept;
      length *= static_cast<std::size_t>(sizes[d]);
    }
    // Row by row along the first kept dimension, an odometer over the rest.
    double* copy = hostedData.data() + hostedCopies[static_cast<std::size_t>(k)].at;
    const int row = kept > 0 ? counts[0] : 1;
    const std::ptrdiff_t step = kept > 0 ? from[0] : 0;
    int coords[kMaxNodes] = {};
    std::ptrdiff_t at = starts[k];
    for (std::size_t e = 0; e < length; e += static_cast<std::size_t>(row)) {
      double* out = copy + e;
      const double* in = source + at;
      for (int c = 0; c < row; ++c) out[c] = in[c * step];
      int d = 1;
      while (d < kept && ++coords[d] == counts[d]) {
        at -= from[d] * (counts[d] - 1);
        coords[d] = 0;
        ++d;
      }
      if (d < kept) at += from[d];
    }
    if (walk.AddLink(strides, 0) < 0) return VYN_OUT_OF_MEMORY;
    HostedCopy& made = hostedCopies[static_cast<std::size_t>(k)];
    LogRange(copy, length, made.low, made.high);
  }
  return VYN_NO_ERROR;
}

bool TsClique::AddBeliefNode(int position, int states) {
  if (!nodes.Contains(position) || states < 1) return false;
  beliefNodes.push_back(position);
  beliefAt.push_back(beliefSums.size());
  beliefSums.resize(beliefSums.size() + static_cast<std::size_t>(states), 0.0);
  return true;
}

int TsClique::InitMapping() {
  std::ptrdiff_t strides[kMaxNodes];
  // The strides of a table over sep (first node fastest) along the
  // potential's dimensions.
  auto tableStrides = [this, &strides](const int* sep, int count) {
    std::fill(strides, strides + kMaxNodes, 0);
    std::ptrdiff_t stride = 1;
    for (int m = 0; m < count; ++m) {
      int d = nodes.Find(sep[m]);
      if (d < 0) return false;
      strides[d] = stride;
      stride *= walk.GetDimSize(d);
    }
    return true;
  };
  for (TsClique* child : children) {
    if (!tableStrides(child->separator.items, child->separator.count)) return VYN_OUT_OF_RANGE;
    if (walk.AddLink(strides, 0) < 0) return VYN_OUT_OF_MEMORY;
  }
  if (parent != nullptr) {
    if (!tableStrides(separator.items, separator.count)) return VYN_OUT_OF_RANGE;
    sepLink = walk.AddLink(strides, 0);
    if (sepLink < 0) return VYN_OUT_OF_MEMORY;
  }
  beliefLink = walk.GetLinkCount();
  for (int v : beliefNodes) {
    tableStrides(&v, 1);
    if (walk.AddLink(strides, 0) < 0) return VYN_OUT_OF_MEMORY;
  }
  return walk.Finish();
}

void TsClique::MakeChunk(int pos, int count, const std::ptrdiff_t* bases, double* out) const {
  const int h = hostedCount;
  const int m = static_cast<int>(children.size());
  // Links that read one entry for the whole block multiply into one factor.
  double factor = 1.0;
  bool any = false;
  for (int k = 0; k < h + m; ++k) {
    const double* table = k < h ? hostedData.data() + hostedCopies[static_cast<std::size_t>(k)].at
                                : children[static_cast<std::size_t>(k - h)]->message.Data();
    if (walk.IsConstant(k)) {
      factor *= table[bases[k]];
    } else if (any) {
      walk.MulBy(k, table, bases[k], pos, count, out);
    } else {
      walk.Load(k, table, bases[k], pos, count, out);
      any = true;
    }
  }
  if (!any) {
    std::fill(out, out + count, factor);
  } else if (factor != 1.0) {
    for (int k = 0; k < count; ++k) out[k] *= factor;
  }
}

void TsClique::StartSending() {
  for (TsClique* child : children) child->fromParent.Fill(0.0);
  std::fill(beliefSums.begin(), beliefSums.end(), 0.0);
}

void TsClique::SendChunk(int pos, int count, const std::ptrdiff_t* bases, const double* in) {
  const int h = hostedCount;
  const int m = static_cast<int>(children.size());
  // Links that take one entry for the whole block share the chunk's sum.
  double sum = 0.0;
  bool summed = false;
  auto send = [&](int link, double* table) {
    if (!walk.IsConstant(link)) {
      walk.AddTo(link, table, bases[link], pos, count, in);
      return;
    }
    if (!summed) {
      sum = TsBlockWalk::Sum(in, count);
      summed = true;
    }
    table[bases[link]] += sum;
  };
  for (int c = 0; c < m; ++c) send(h + c, children[static_cast<std::size_t>(c)]->fromParent.Data());
  for (std::size_t b = 0; b < beliefNodes.size(); ++b) {
    send(beliefLink + static_cast<int>(b), beliefSums.data() + beliefAt[b]);
  }
}

bool TsClique::NeedsExponents(double extraLow, double extraHigh) const {
  // The range of the whole product, and bounds on every partial product:
  // the factors below 1 of a partial product at their smallest, those above
  // 1 at their largest.
  double low = 0.0;
  double high = 0.0;
  double lowest = 0.0;
  double highest = 0.0;
  auto add = [&](double factorLow, double factorHigh) {
    low += factorLow;
    high += factorHigh;
    lowest += std::min(factorLow, 0.0);
    highest += std::max(factorHigh, 0.0);
  };
  add(extraLow, extraHigh);
  for (int k = 0; k < hostedCount; ++k) {
    add(hostedCopies[static_cast<std::size_t>(k)].low, hostedCopies[static_cast<std::size_t>(k)].high);
  }
  for (const TsClique* child : children) {
    if (!child->messageExps.empty()) return true;
    double childLow = 0.0;
    double childHigh = 0.0;
    LogRange(child->message.Data(), child->message.GetSize(), childLow, childHigh);
    add(childLow, childHigh);
  }
  return lowest < kLowestLog || highest > kHighestLog || high - low > kWidestSpread;
}

void TsClique::MakeChunkExponents(int pos, int count, const std::ptrdiff_t* bases, double* out, int* exps,
                                  const double* fresh, const double* old, const double* oldExps) const {
  std::fill(out, out + count, 0.5);
  std::fill(exps, exps + count, 1);
  double read[TsBlockWalk::kChunk];
  const int h = hostedCount;
  const int m = static_cast<int>(children.size());
  for (int k = 0; k < h + m; ++k) {
    const TsClique* child = k < h ? nullptr : children[static_cast<std::size_t>(k - h)];
    const double* table = child == nullptr ? hostedData.data() + hostedCopies[static_cast<std::size_t>(k)].at
                                           : child->message.Data();
    walk.Load(k, table, bases[k], pos, count, read);
    for (int i = 0; i < count; ++i) MulExp(out[i], exps[i], read[i]);
    if (child == nullptr || child->messageExps.empty()) continue;
    walk.Load(k, child->messageExps.data(), bases[k], pos, count, read);
    for (int i = 0; i < count; ++i) exps[i] += static_cast<int>(read[i]);
  }
  if (fresh == nullptr) return;
  walk.Load(sepLink, fresh, bases[sepLink], pos, count, read);
  if (old == nullptr) {
    for (int i = 0; i < count; ++i) MulExp(out[i], exps[i], read[i]);
    return;
  }
  double below[TsBlockWalk::kChunk];
  walk.Load(sepLink, old, bases[sepLink], pos, count, below);
  for (int i = 0; i < count; ++i) {
    if (below[i] == 0.0) {
      out[i] = 0.0;
      continue;
    }
    int eb = 0;
    const double mb = std::frexp(below[i], &eb);
    MulExp(out[i], exps[i], read[i] / mb);
    exps[i] -= eb;
  }
  if (oldExps == nullptr) return;
  walk.Load(sepLink, oldExps, bases[sepLink], pos, count, below);
  for (int i = 0; i < count; ++i) exps[i] -= static_cast<int>(below[i]);
}

void TsClique::AddWide(int pos, int count, std::ptrdiff_t base, const double* out, const int* exps, double* sumM,
                       std::int64_t* sumE) const {
  std::ptrdiff_t at[TsBlockWalk::kChunk];
  walk.Offsets(sepLink, base, pos, count, at);
  for (int i = 0; i < count; ++i) {
    if (out[i] == 0.0) continue;
    double& m = sumM[at[i]];
    std::int64_t& e = sumE[at[i]];
    if (m == 0.0) {
      m = out[i];
      e = exps[i];
    } else if (exps[i] <= e) {
      // ldexp gives 0 for a term beyond the sum's last digit.
      m += std::ldexp(out[i], static_cast<int>(std::max<std::int64_t>(exps[i] - e, -2000)));
    } else {
      m = std::ldexp(m, static_cast<int>(std::max<std::int64_t>(e - exps[i], -2000))) + out[i];
      e = exps[i];
    }
  }
}

double TsClique::FinishWideMessage(const double* sumM, const std::int64_t* sumE) {
  const std::size_t n = message.GetSize();
  double* data = message.Data();
  // Each sum as a mantissa in [0.5, 1) and its exponent.
  std::vector<std::int64_t> exps(n, 0);
  std::int64_t top = 0;
  std::int64_t lowest = 0;
  bool any = false;
  for (std::size_t s = 0; s < n; ++s) {
    if (sumM[s] == 0.0) {
      data[s] = 0.0;
      continue;
    }
    int shift = 0;
    data[s] = std::frexp(sumM[s], &shift);
    exps[s] = sumE[s] + shift;
    top = any ? std::max(top, exps[s]) : exps[s];
    lowest = any ? std::min(lowest, exps[s]) : exps[s];
    any = true;
  }
  messageExps.clear();
  if (!any) return 0.0;
  // Relative to the largest entry: plain numbers when every entry stays a
  // normal double, else mantissas with the exponents beside.
  if (top - lowest < 1020) {
    for (std::size_t s = 0; s < n; ++s) {
      if (data[s] != 0.0) data[s] = std::ldexp(data[s], static_cast<int>(exps[s] - top));
    }
    const double largest = message.MaxMarginalizeAll();
    message.Multiply(1.0 / largest);
    return std::log(largest) + static_cast<double>(top) * std::log(2.0);
  }
  messageExps.assign(n, 0.0);
  for (std::size_t s = 0; s < n; ++s) {
    if (data[s] != 0.0) messageExps[s] = static_cast<double>(exps[s] - top);
  }
  return static_cast<double>(top) * std::log(2.0);
}

void TsClique::Rebase(int count, double* out, const int* exps, bool& haveRef, int& ref, bool sending,
                      double* sum) {
  int top = 0;
  bool any = false;
  for (int i = 0; i < count; ++i) {
    if (out[i] == 0.0) continue;
    top = any ? std::max(top, exps[i]) : exps[i];
    any = true;
  }
  if (!any) return;
  if (haveRef && top > ref) {
    // What was summed so far is scaled down to the new largest entry.
    const int shift = ref - top;
    auto scale = [shift](double* x, std::size_t n) {
      for (std::size_t i = 0; i < n; ++i) x[i] = std::ldexp(x[i], shift);
    };
    if (sending) {
      for (TsClique* child : children) scale(child->fromParent.Data(), child->fromParent.GetSize());
      scale(beliefSums.data(), beliefSums.size());
    }
    if (sum != nullptr) *sum = std::ldexp(*sum, shift);
  }
  if (!haveRef || top > ref) ref = top;
  haveRef = true;
  for (int i = 0; i < count; ++i) out[i] = out[i] == 0.0 ? 0.0 : std::ldexp(out[i], exps[i] - ref);
}

double TsClique::UpdateParentPotential(double rescaleBelow, double* logTotal, bool final) {
  const bool exponents = NeedsExponents(0.0, 0.0);
  if (sepLink >= 0) message.Fill(0.0);
  messageExps.clear();
  if (final) StartSending();
  // With exponents, each message entry is summed with an exponent of its
  // own: entries far below the largest keep their ratios to each other,
  // which the parent's other factors may bring back up.
  std::vector<double> sumM;
  std::vector<std::int64_t> sumE;
  if (exponents && sepLink >= 0) {
    sumM.assign(message.GetSize(), 0.0);
    sumE.assign(message.GetSize(), 0);
  }
  const bool rebase = final || logTotal != nullptr;
  double sum = 0.0;
  bool haveRef = false;
  int ref = 0;
  walk.Run([&](std::size_t, int pos, int count, const std::ptrdiff_t* bases) {
    double buf[TsBlockWalk::kChunk];
    if (exponents) {
      int exps[TsBlockWalk::kChunk];
      MakeChunkExponents(pos, count, bases, buf, exps, nullptr, nullptr, nullptr);
      if (sepLink >= 0) AddWide(pos, count, bases[sepLink], buf, exps, sumM.data(), sumE.data());
      if (!rebase) return;
      Rebase(count, buf, exps, haveRef, ref, final, &sum);
    } else {
      MakeChunk(pos, count, bases, buf);
      if (sepLink >= 0) walk.AddTo(sepLink, message.Data(), bases[sepLink], pos, count, buf);
    }
    if (final) SendChunk(pos, count, bases, buf);
    if (logTotal != nullptr) sum += TsBlockWalk::Sum(buf, count);
  });
  // The sums are in units of 2^ref.
  const double logUnit = haveRef ? ref * std::log(2.0) : 0.0;
  if (logTotal != nullptr) *logTotal = sum > 0.0 ? std::log(sum) + logUnit : -HUGE_VAL;
  if (exponents && sepLink >= 0) return FinishWideMessage(sumM.data(), sumE.data());
  double logScale = 0.0;
  if (sepLink >= 0) {
    double largest = message.MaxMarginalizeAll();
    if (largest > 0.0 && largest < rescaleBelow && largest != 1.0) {
      message.Multiply(1.0 / largest);
      logScale = std::log(largest);
    }
  }
  return logScale;
}

int TsClique::UpdateFromParentPotential() {
  if (sepLink < 0) return VYN_NO_ERROR;
  // The parent's marginal is scaled to a largest entry of 1, like the collect
  // messages, so that scale factors do not pile up along the tree; then the
  // potential is rescaled by it over the old message. The quotient is taken
  // once per separator entry when it is sure to be a finite number (the old
  // message, itself scaled to a largest entry of 1, has no nonzero entry
  // below 1e-300 and no exponents); otherwise each potential entry is
  // divided on its own, with an exponent of its own, since its product with
  // the fresh entry may fall below the smallest double before the division
  // brings it back.
  double* fresh = fromParent.Data();
  const double* old = message.Data();
  const double* oldExps = messageExps.empty() ? nullptr : messageExps.data();
  const std::size_t n = fromParent.GetSize();
  double largest = 0.0;
  double smallestOld = 1.0;
  for (std::size_t s = 0; s < n; ++s) {
    largest = std::max(largest, fresh[s]);
    if (old[s] != 0.0) smallestOld = std::min(smallestOld, old[s]);
  }
  const bool scaled = largest > 0.0 && largest != 1.0;
  const double inv = scaled ? 1.0 / largest : 1.0;
  const bool quotient = oldExps == nullptr && smallestOld >= 1e-300;
  // The range of the rescaling factor, for the choice of exponents.
  double low = HUGE_VAL;
  double high = -HUGE_VAL;
  for (std::size_t s = 0; s < n; ++s) {
    double f = scaled ? fresh[s] * inv : fresh[s];
    if (f != 0.0 && old[s] != 0.0) {
      double ratio = std::log(f) - std::log(old[s]);
      if (oldExps != nullptr) ratio -= oldExps[s] * std::log(2.0);
      low = std::min(low, ratio);
      high = std::max(high, ratio);
    }
    if (quotient) f = old[s] == 0.0 ? 0.0 : f / old[s];
    fresh[s] = f;
  }
  if (low > high) low = high = 0.0;
  const bool exponents = !quotient || NeedsExponents(low, high);
  StartSending();
  bool haveRef = false;
  int ref = 0;
  walk.Run([&](std::size_t, int pos, int count, const std::ptrdiff_t* bases) {
    double buf[TsBlockWalk::kChunk];
    if (exponents) {
      int exps[TsBlockWalk::kChunk];
      MakeChunkExponents(pos, count, bases, buf, exps, fresh, quotient ? nullptr : old, oldExps);
      Rebase(count, buf, exps, haveRef, ref, true, nullptr);
    } else {
      MakeChunk(pos, count, bases, buf);
      if (quotient) {
        walk.MulBy(sepLink, fresh, bases[sepLink], pos, count, buf);
      } else {
        walk.MulDiv(sepLink, fresh, old, bases[sepLink], pos, count, buf);
      }
    }
    SendChunk(pos, count, bases, buf);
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
    done->UpdateParentPotential(HUGE_VAL, nullptr, done->parent == nullptr);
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

int TsClique::CollectForPE(double& logScale, double& logTotal) {
  struct Frame {
    TsClique* clique;
    std::size_t next;
  };
  // Messages are rescaled only when they become tiny, and the factor is kept
  // in logScale, so the result stays exact where it is representable.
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
      UpdateParentPotential(kTiny, &logTotal);
    } else {
      logScale += done->UpdateParentPotential(kTiny);
    }
    for (TsClique* child : done->children) child->Release();
  }
  return VYN_NO_ERROR;
}

void TsClique::Release() {
  message.Release();
  std::vector<double>().swap(messageExps);
  fromParent.Release();
  walk.Release();
  std::vector<double>().swap(hostedData);
  std::vector<HostedCopy>().swap(hostedCopies);
  std::vector<TsClique*>().swap(children);
  std::vector<int>().swap(beliefNodes);
  std::vector<std::size_t>().swap(beliefAt);
  std::vector<double>().swap(beliefSums);
  sepLink = -1;
  beliefLink = 0;
}
