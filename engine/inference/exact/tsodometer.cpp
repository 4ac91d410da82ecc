#include "inference/exact/tsodometer.h"

#include "foundation/errorstrings.h"

#include <algorithm>
#include <new>

namespace {

// Walks [first, first + length) in runs of entry 0: a run is the current
// entry and the `c` entries that follow it at entry 0's step; after a run's
// last entry comes a carry into the higher entries. kernel(run, offset, step)
// handles `run` walked entries from `offset` on with the moved pointers
// advancing by `step`; the moved pointers are tracked by their offset.
template <typename Kernel>
void WalkRuns(std::ptrdiff_t length, TsOdometer* odo, Kernel kernel) {
  int c = odo[0].counter;
  const std::ptrdiff_t s0 = odo[0].step;
  std::ptrdiff_t done = 0;
  std::ptrdiff_t offset = 0;
  while (done < length) {
    std::ptrdiff_t run = std::min<std::ptrdiff_t>(static_cast<std::ptrdiff_t>(c) + 1, length - done);
    kernel(done, run, offset, s0);
    done += run;
    if (run == static_cast<std::ptrdiff_t>(c) + 1) {
      // The run ended: its last entry is followed by a carry.
      offset += (run - 1) * s0;
      c = odo[0].reset;
      TsOdometer* e = odo + 1;
      while (e->counter == 0) {
        e->counter = e->reset;
        ++e;
      }
      --e->counter;
      offset += e->step;
    } else {
      offset += run * s0;
      c -= static_cast<int>(run);
    }
  }
}

}  // namespace

void TsOdoCopy(double* first, double* last, const double* p, TsOdometer* odo) {
  WalkRuns(last - first, odo, [&](std::ptrdiff_t at, std::ptrdiff_t run, std::ptrdiff_t o, std::ptrdiff_t s) {
    double* out = first + at;
    const double* in = p + o;
    if (s == 0) {
      std::fill(out, out + run, *in);
    } else {
      for (std::ptrdiff_t k = 0; k < run; ++k) out[k] = in[k * s];
    }
  });
}

void TsOdoMultiply(double* first, double* last, const double* p, TsOdometer* odo) {
  WalkRuns(last - first, odo, [&](std::ptrdiff_t at, std::ptrdiff_t run, std::ptrdiff_t o, std::ptrdiff_t s) {
    double* out = first + at;
    const double* in = p + o;
    if (s == 0) {
      const double x = *in;
      for (std::ptrdiff_t k = 0; k < run; ++k) out[k] *= x;
    } else if (s == 1) {
      for (std::ptrdiff_t k = 0; k < run; ++k) out[k] *= in[k];
    } else {
      for (std::ptrdiff_t k = 0; k < run; ++k) out[k] *= in[k * s];
    }
  });
}

void TsOdoMulDiv(double* first, double* last, const double* p, const double* q, TsOdometer* odo) {
  WalkRuns(last - first, odo, [&](std::ptrdiff_t at, std::ptrdiff_t run, std::ptrdiff_t o, std::ptrdiff_t s) {
    double* out = first + at;
    for (std::ptrdiff_t k = 0; k < run; ++k) {
      const double d = q[o + k * s];
      out[k] = d == 0.0 ? 0.0 : out[k] * p[o + k * s] / d;
    }
  });
}

void TsOdoMarginalize(double* p, const double* first, const double* last, TsOdometer* odo) {
  WalkRuns(last - first, odo, [&](std::ptrdiff_t at, std::ptrdiff_t run, std::ptrdiff_t o, std::ptrdiff_t s) {
    const double* in = first + at;
    double* out = p + o;
    if (s == 0) {
      double sum = *out;
      for (std::ptrdiff_t k = 0; k < run; ++k) sum += in[k];
      *out = sum;
    } else if (s == 1) {
      for (std::ptrdiff_t k = 0; k < run; ++k) out[k] += in[k];
    } else {
      for (std::ptrdiff_t k = 0; k < run; ++k) out[k * s] += in[k];
    }
  });
}

void TsOdoMaxMarginalize(double* p, const double* first, const double* last, TsOdometer* odo) {
  WalkRuns(last - first, odo, [&](std::ptrdiff_t at, std::ptrdiff_t run, std::ptrdiff_t o, std::ptrdiff_t s) {
    const double* in = first + at;
    for (std::ptrdiff_t k = 0; k < run; ++k) {
      double& target = p[o + k * s];
      if (in[k] > target) target = in[k];
    }
  });
}

void TsOdoSumDiv(double* p, const double* first, const double* last, double x, TsOdometer* odo) {
  const double inv = 1.0 / x;
  WalkRuns(last - first, odo, [&](std::ptrdiff_t at, std::ptrdiff_t run, std::ptrdiff_t o, std::ptrdiff_t s) {
    const double* in = first + at;
    for (std::ptrdiff_t k = 0; k < run; ++k) p[o + k * s] += in[k] * inv;
  });
}

// ---------------------------------------------------------------------------
// Block walk

namespace {

// A block of this many entries or more makes the per-block work negligible.
constexpr std::size_t kGoodBlock = 64;
// Blocks that need offset lists stay at most this large.
constexpr std::size_t kMaxBlock = 4096;
// Entries of all offset lists of one walk.
constexpr std::size_t kOffsetBudget = std::size_t{1} << 20;

}  // namespace

// Four running parts, so the additions do not wait on each other.
double TsBlockWalk::Sum(const double* in, int count) {
  double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
  int k = 0;
  for (; k + 4 <= count; k += 4) {
    s0 += in[k];
    s1 += in[k + 1];
    s2 += in[k + 2];
    s3 += in[k + 3];
  }
  for (; k < count; ++k) s0 += in[k];
  return (s0 + s1) + (s2 + s3);
}

void TsBlockWalk::SetShape(const int* shape, int count) {
  links.clear();
  dims = count > 0 ? std::min(count, kMaxDims) : 1;
  size = 1;
  for (int d = 0; d < dims; ++d) {
    sizes[d] = count > 0 ? shape[d] : 1;
    size *= static_cast<std::size_t>(sizes[d]);
  }
  blockDims = dims;
  blockSize = size;
}

int TsBlockWalk::AddLink(const std::ptrdiff_t* strides, std::ptrdiff_t start) {
  try {
    links.emplace_back();
  } catch (const std::bad_alloc&) {
    return VYN_OUT_OF_MEMORY;
  }
  Link& link = links.back();
  link.start = start;
  for (int d = 0; d < dims; ++d) link.strides[d] = strides != nullptr ? strides[d] : 0;
  return static_cast<int>(links.size()) - 1;
}

TsBlockWalk::Kind TsBlockWalk::Classify(const Link& link, int j, std::ptrdiff_t& stride) const {
  // Affine in the entry's position within the block: every stride is the
  // first one times the entries below its dimension.
  stride = link.strides[0];
  std::ptrdiff_t below = 1;
  for (int d = 0; d < j; ++d) {
    if (link.strides[d] != stride * below) return kOffsets;
    below *= sizes[d];
  }
  if (stride == 0) return kZero;
  return stride == 1 ? kUnit : kStrided;
}

int TsBlockWalk::Finish() {
  try {
    Prepare();
  } catch (const std::bad_alloc&) {
    Release();
    return VYN_OUT_OF_MEMORY;
  }
  return VYN_NO_ERROR;
}

void TsBlockWalk::Prepare() {
  // The longest prefix of dimensions over which every link is affine, then,
  // when that block is small, the longest one that fits offset lists.
  std::size_t prefix[kMaxDims + 1];
  prefix[0] = 1;
  for (int d = 0; d < dims; ++d) prefix[d + 1] = prefix[d] * static_cast<std::size_t>(sizes[d]);
  int affine = 1;
  for (int j = 2; j <= dims && prefix[j] <= kMaxBlock; ++j) {
    bool all = true;
    std::ptrdiff_t s = 0;
    for (const Link& link : links) {
      if (Classify(link, j, s) == kOffsets) {
        all = false;
        break;
      }
    }
    if (!all) break;
    affine = j;
  }
  blockDims = affine;
  if (prefix[affine] < kGoodBlock && affine < dims) {
    for (int j = dims; j > affine; --j) {
      if (prefix[j] > kMaxBlock) continue;
      std::size_t lists = 0;
      std::ptrdiff_t s = 0;
      for (const Link& link : links) {
        if (Classify(link, j, s) == kOffsets) ++lists;
      }
      if (lists * prefix[j] <= kOffsetBudget) {
        blockDims = j;
        break;
      }
    }
  }
  blockSize = prefix[blockDims];

  for (Link& link : links) {
    link.kind = Classify(link, blockDims, link.stride);
    // On a carry into outer dimension d the lower outer dimensions return to
    // 0 and d moves up by one.
    link.steps.assign(static_cast<std::size_t>(dims - blockDims), 0);
    std::ptrdiff_t back = 0;
    for (int d = blockDims; d < dims; ++d) {
      link.steps[static_cast<std::size_t>(d - blockDims)] = link.strides[d] - back;
      back += link.strides[d] * (sizes[d] - 1);
    }
    if (link.kind != kOffsets) {
      std::vector<int>().swap(link.offsets);
      continue;
    }
    link.offsets.resize(blockSize);
    // Counting through the block dimensions: the offset moves like the
    // odometer above, within the block.
    int coords[kMaxDims] = {};
    std::ptrdiff_t at = 0;
    for (std::size_t k = 0; k < blockSize; ++k) {
      link.offsets[k] = static_cast<int>(at);
      int d = 0;
      while (d < blockDims && ++coords[d] == sizes[d]) {
        at -= link.strides[d] * (sizes[d] - 1);
        coords[d] = 0;
        ++d;
      }
      if (d < blockDims) at += link.strides[d];
    }
  }
  bases.assign(links.size(), 0);
  counters.assign(static_cast<std::size_t>(dims), 0);
}

void TsBlockWalk::Release() {
  std::vector<Link>().swap(links);
  std::vector<std::ptrdiff_t>().swap(bases);
  std::vector<int>().swap(counters);
}

void TsBlockWalk::Load(int l, const double* t, std::ptrdiff_t base, int pos, int count, double* out) const {
  const Link& link = links[static_cast<std::size_t>(l)];
  switch (link.kind) {
    case kZero:
      std::fill(out, out + count, t[base]);
      break;
    case kUnit:
      std::copy(t + base + pos, t + base + pos + count, out);
      break;
    case kStrided: {
      const double* in = t + base + static_cast<std::ptrdiff_t>(pos) * link.stride;
      for (int k = 0; k < count; ++k) out[k] = in[k * link.stride];
      break;
    }
    default: {
      const int* offsets = link.offsets.data() + pos;
      const double* in = t + base;
      for (int k = 0; k < count; ++k) out[k] = in[offsets[k]];
      break;
    }
  }
}

void TsBlockWalk::MulBy(int l, const double* t, std::ptrdiff_t base, int pos, int count, double* io) const {
  const Link& link = links[static_cast<std::size_t>(l)];
  switch (link.kind) {
    case kZero: {
      const double x = t[base];
      for (int k = 0; k < count; ++k) io[k] *= x;
      break;
    }
    case kUnit: {
      const double* in = t + base + pos;
      for (int k = 0; k < count; ++k) io[k] *= in[k];
      break;
    }
    case kStrided: {
      const double* in = t + base + static_cast<std::ptrdiff_t>(pos) * link.stride;
      for (int k = 0; k < count; ++k) io[k] *= in[k * link.stride];
      break;
    }
    default: {
      const int* offsets = link.offsets.data() + pos;
      const double* in = t + base;
      for (int k = 0; k < count; ++k) io[k] *= in[offsets[k]];
      break;
    }
  }
}

void TsBlockWalk::MulDiv(int l, const double* p, const double* q, std::ptrdiff_t base, int pos, int count,
                         double* io) const {
  const Link& link = links[static_cast<std::size_t>(l)];
  for (int k = 0; k < count; ++k) {
    std::ptrdiff_t at = base;
    switch (link.kind) {
      case kZero:
        break;
      case kUnit:
        at += pos + k;
        break;
      case kStrided:
        at += static_cast<std::ptrdiff_t>(pos + k) * link.stride;
        break;
      default:
        at += link.offsets[static_cast<std::size_t>(pos + k)];
        break;
    }
    io[k] = q[at] == 0.0 ? 0.0 : io[k] * p[at] / q[at];
  }
}

void TsBlockWalk::AddTo(int l, double* t, std::ptrdiff_t base, int pos, int count, const double* in) const {
  const Link& link = links[static_cast<std::size_t>(l)];
  switch (link.kind) {
    case kZero:
      t[base] += Sum(in, count);
      break;
    case kUnit: {
      double* out = t + base + pos;
      for (int k = 0; k < count; ++k) out[k] += in[k];
      break;
    }
    case kStrided: {
      double* out = t + base + static_cast<std::ptrdiff_t>(pos) * link.stride;
      for (int k = 0; k < count; ++k) out[k * link.stride] += in[k];
      break;
    }
    default: {
      const int* offsets = link.offsets.data() + pos;
      double* out = t + base;
      for (int k = 0; k < count; ++k) out[offsets[k]] += in[k];
      break;
    }
  }
}
