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

// Block walk

namespace {

// Blocks of this many entries at most, unless the first dimension alone is
// larger.
constexpr std::size_t kMaxBlock = 4096;
// Entries of all run and offset lists of one walk.
constexpr std::size_t kListBudget = std::size_t{1} << 20;
// Runs shorter than this are cheaper as a list of offsets.
constexpr std::size_t kShortRun = 4;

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

int TsBlockWalk::SetShape(const int* shape, int count, int room) {
  links.clear();
  strides.clear();
  lists.clear();
  dims = count > 0 ? std::min(count, kMaxDims) : 1;
  if (room > 0) {
    try {
      links.reserve(static_cast<std::size_t>(room));
      strides.reserve(static_cast<std::size_t>(room) * static_cast<std::size_t>(dims));
    } catch (const std::bad_alloc&) {
      return VYN_OUT_OF_MEMORY;
    }
  }
  size = 1;
  for (int d = 0; d < dims; ++d) {
    sizes[d] = count > 0 ? shape[d] : 1;
    size *= static_cast<std::size_t>(sizes[d]);
  }
  blockDims = dims;
  blockSize = size;
  return VYN_NO_ERROR;
}

int TsBlockWalk::AddLink(const std::ptrdiff_t* along, std::ptrdiff_t start) {
  try {
    links.emplace_back();
    for (int d = 0; d < dims; ++d) strides.push_back(along != nullptr ? along[d] : 0);
  } catch (const std::bad_alloc&) {
    strides.resize(links.size() * static_cast<std::size_t>(dims) - static_cast<std::size_t>(dims));
    links.pop_back();
    return VYN_OUT_OF_MEMORY;
  }
  links.back().start = start;
  return static_cast<int>(links.size()) - 1;
}

int TsBlockWalk::AffineDims(std::size_t l) const {
  // The offset is the entry's position times the first stride as long as
  // every stride is the first one times the entries below its dimension.
  const std::ptrdiff_t* along = StridesOf(l);
  std::ptrdiff_t below = 1;
  int d = 0;
  for (; d < dims; ++d) {
    if (along[d] != along[0] * below) break;
    below *= sizes[d];
  }
  return d;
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
  std::size_t prefix[kMaxDims + 1];
  prefix[0] = 1;
  for (int d = 0; d < dims; ++d) prefix[d + 1] = prefix[d] * static_cast<std::size_t>(sizes[d]);
  for (std::size_t l = 0; l < links.size(); ++l) links[l].affine = AffineDims(l);

  // The largest block of whole dimensions that fits, as long as the lists of
  // the links that are not affine over it fit as well.
  int j = 1;
  while (j < dims && prefix[j + 1] <= kMaxBlock) ++j;
  for (; j > 1; --j) {
    std::size_t entries = 0;
    for (std::size_t l = 0; l < links.size(); ++l) {
      if (links[l].affine >= j) continue;
      std::size_t run = prefix[links[l].affine];
      entries += run >= kShortRun ? prefix[j] / run : prefix[j];
    }
    if (entries <= kListBudget) break;
  }
  blockDims = j;
  blockSize = prefix[j];

  std::size_t listed = 0;
  for (std::size_t l = 0; l < links.size(); ++l) {
    if (links[l].affine >= blockDims) continue;
    std::size_t run = prefix[links[l].affine];
    listed += run >= kShortRun ? blockSize / run : blockSize;
  }
  lists.resize(listed);
  steps.assign(links.size() * static_cast<std::size_t>(dims), 0);
  listed = 0;
  for (std::size_t l = 0; l < links.size(); ++l) {
    Link& link = links[l];
    const std::ptrdiff_t* along = StridesOf(l);
    link.stride = along[0];
    // On a carry into outer dimension d the lower outer dimensions return to
    // 0 and d moves up by one.
    std::ptrdiff_t* step = steps.data() + l * static_cast<std::size_t>(dims);
    std::ptrdiff_t back = 0;
    for (int d = blockDims; d < dims; ++d) {
      step[d] = along[d] - back;
      back += along[d] * (sizes[d] - 1);
    }
    if (links[l].affine >= blockDims) {
      link.kind = link.stride == 0 ? kZero : (link.stride == 1 ? kUnit : kStrided);
      continue;
    }
    // Runs over the dimensions where the link is affine; the list holds the
    // offset where each run (or, for short runs, each entry) starts.
    const int first = links[l].affine;
    link.run = prefix[first];
    if (link.run < kShortRun) {
      link.kind = kOffsets;
      link.run = 1;
    } else {
      link.kind = kRuns;
    }
    const int from = link.kind == kRuns ? first : 0;
    link.listAt = listed;
    const std::size_t count = blockSize / link.run;
    listed += count;
    // Dimension by dimension from the fastest: the list so far, repeated
    // once per further outcome of the next dimension, shifted by its stride.
    int* list = lists.data() + link.listAt;
    list[0] = 0;
    std::size_t filled = 1;
    for (int d = from; d < blockDims; ++d) {
      const int stride = static_cast<int>(along[d]);
      for (int c = 1; c < sizes[d]; ++c) {
        const int shift = c * stride;
        for (std::size_t k = 0; k < filled; ++k) list[static_cast<std::size_t>(c) * filled + k] = list[k] + shift;
      }
      filled *= static_cast<std::size_t>(sizes[d]);
    }
  }
  bases.assign(links.size(), 0);
}

void TsBlockWalk::Release() {
  std::vector<Link>().swap(links);
  std::vector<std::ptrdiff_t>().swap(strides);
  std::vector<std::ptrdiff_t>().swap(steps);
  std::vector<int>().swap(lists);
  std::vector<std::ptrdiff_t>().swap(bases);
}

template <typename F>
void TsBlockWalk::ForRuns(const Link& link, std::ptrdiff_t base, int pos, int count, F f) const {
  // f(k, length, offset): `length` chunk entries from k on, whose linked
  // entries start at `offset` and follow at the link's stride.
  switch (link.kind) {
    case kZero:
    case kUnit:
    case kStrided:
      f(0, count, base + static_cast<std::ptrdiff_t>(pos) * link.stride);
      return;
    case kOffsets: {
      const int* list = lists.data() + link.listAt + pos;
      for (int k = 0; k < count; ++k) f(k, 1, base + list[k]);
      return;
    }
    default: {
      const int run = static_cast<int>(link.run);
      int r = pos / run;
      int i = pos - r * run;
      const int* list = lists.data() + link.listAt;
      for (int k = 0; k < count; ++r, i = 0) {
        int length = std::min(run - i, count - k);
        f(k, length, base + list[r] + static_cast<std::ptrdiff_t>(i) * link.stride);
        k += length;
      }
      return;
    }
  }
}

void TsBlockWalk::Load(int l, const double* t, std::ptrdiff_t base, int pos, int count, double* out) const {
  const Link& link = links[static_cast<std::size_t>(l)];
  const std::ptrdiff_t s = link.stride;
  ForRuns(link, base, pos, count, [&](int k, int length, std::ptrdiff_t o) {
    double* to = out + k;
    const double* in = t + o;
    if (s == 0 || length == 1) {
      std::fill(to, to + length, *in);
    } else if (s == 1) {
      std::copy(in, in + length, to);
    } else {
      for (int m = 0; m < length; ++m) to[m] = in[m * s];
    }
  });
}

void TsBlockWalk::MulBy(int l, const double* t, std::ptrdiff_t base, int pos, int count, double* io) const {
  const Link& link = links[static_cast<std::size_t>(l)];
  const std::ptrdiff_t s = link.stride;
  ForRuns(link, base, pos, count, [&](int k, int length, std::ptrdiff_t o) {
    double* to = io + k;
    const double* in = t + o;
    if (s == 0 || length == 1) {
      const double x = *in;
      for (int m = 0; m < length; ++m) to[m] *= x;
    } else if (s == 1) {
      for (int m = 0; m < length; ++m) to[m] *= in[m];
    } else {
      for (int m = 0; m < length; ++m) to[m] *= in[m * s];
    }
  });
}

void TsBlockWalk::MulDiv(int l, const double* p, const double* q, std::ptrdiff_t base, int pos, int count,
                         double* io) const {
  const Link& link = links[static_cast<std::size_t>(l)];
  const std::ptrdiff_t s = link.stride;
  ForRuns(link, base, pos, count, [&](int k, int length, std::ptrdiff_t o) {
    for (int m = 0; m < length; ++m) {
      const std::ptrdiff_t at = o + m * s;
      io[k + m] = q[at] == 0.0 ? 0.0 : io[k + m] * p[at] / q[at];
    }
  });
}

void TsBlockWalk::Offsets(int l, std::ptrdiff_t base, int pos, int count, std::ptrdiff_t* out) const {
  const Link& link = links[static_cast<std::size_t>(l)];
  const std::ptrdiff_t s = link.stride;
  ForRuns(link, base, pos, count, [&](int k, int length, std::ptrdiff_t o) {
    for (int m = 0; m < length; ++m) out[k + m] = o + m * s;
  });
}

void TsBlockWalk::AddTo(int l, double* t, std::ptrdiff_t base, int pos, int count, const double* in) const {
  const Link& link = links[static_cast<std::size_t>(l)];
  const std::ptrdiff_t s = link.stride;
  ForRuns(link, base, pos, count, [&](int k, int length, std::ptrdiff_t o) {
    const double* from = in + k;
    double* out = t + o;
    if (length == 1) {
      *out += *from;
    } else if (s == 0) {
      *out += Sum(from, length);
    } else if (s == 1) {
      for (int m = 0; m < length; ++m) out[m] += from[m];
    } else {
      for (int m = 0; m < length; ++m) out[m * s] += from[m];
    }
  });
}
