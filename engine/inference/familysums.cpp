#include "inference/familysums.h"

#include <algorithm>
#include <limits>

namespace {

// The smallest ratio of two entries of a plain message.
constexpr double kPlainRatio = 0x1p-960;
static_assert(kScaledPlainSpread == 960, "kPlainRatio is 2^-kScaledPlainSpread");

// The two arithmetics of the sums: plain doubles, and scaled numbers that
// neither underflow nor overflow.
inline double One(double) { return 1.0; }
inline VYN_scaledNumber One(const VYN_scaledNumber&) { return VYN_scaledNumber::Of(1.0); }

inline bool IsZero(double v) { return v == 0.0; }
inline bool IsZero(const VYN_scaledNumber& v) { return v.m == 0.0; }

inline void Read(VYN_scaledView v, int x, double& out) { out = v.value[x]; }
inline void Read(VYN_scaledView v, int x, VYN_scaledNumber& out) {
  out = VYN_scaledNumber::Of(v.value[x], v.exponent != nullptr ? v.exponent[x] : 0);
}

// a * b
inline double Times(double a, double b) { return a * b; }
inline VYN_scaledNumber Times(VYN_scaledNumber a, const VYN_scaledNumber& b) {
  a.Multiply(b);
  return a;
}
// a times the table entry t
inline double TimesEntry(double a, double t) { return a * t; }
inline VYN_scaledNumber TimesEntry(VYN_scaledNumber a, double t) {
  a.Multiply(t);
  return a;
}

inline void Add(double& sum, double t) { sum += t; }
inline void Add(VYN_scaledNumber& sum, const VYN_scaledNumber& t) { sum.Add(t); }

// The first n entries of v, which grows as needed (and never shrinks, so
// that family after family reuses it).
template <class T>
T* Room(std::vector<T>& v, std::size_t n) {
  if (v.size() < n) v.resize(n);
  return v.data();
}

// Where the n sums of a result are made: plain ones in out itself.
inline double* Accumulator(std::vector<double>&, double* out, std::size_t) { return out; }
inline VYN_scaledNumber* Accumulator(std::vector<VYN_scaledNumber>& sums, double*, std::size_t n) {
  return Room(sums, n);
}

// The n sums (made in `sums`, Accumulator) as a message into out and
// exponent; answers whether it is wide. Plain sums are normal doubles
// (VYN_plainSumOrders): usually within the plain spread of each other, and
// then scaled to sum 1 at once.
inline bool HandOut(const double*, double* out, std::int64_t* exponent, int n) {
  double smallest = std::numeric_limits<double>::infinity();
  double largest = 0.0;
  double total = 0.0;
  for (int x = 0; x < n; ++x) {
    const double v = out[x];
    if (v > 0.0 && v < smallest) smallest = v;
    if (v > largest) largest = v;
    total += v;
  }
  if (!(smallest >= largest * kPlainRatio)) {
    std::fill(exponent, exponent + n, 0);
    return VYN_SettleScaled(out, exponent, n);
  }
  if (total > 0.0) {
    for (int x = 0; x < n; ++x) out[x] /= total;
  }
  return false;
}
inline bool HandOut(const VYN_scaledNumber* sums, double* out, std::int64_t* exponent, int n) {
  for (int x = 0; x < n; ++x) {
    out[x] = sums[x].m;
    exponent[x] = sums[x].e;
  }
  return VYN_SettleScaled(out, exponent, n);
}

// Lambda in the arithmetic of the sums: a plain one is read in place.
inline const double* LambdaEntries(VYN_scaledView lambda, bool given, int n, std::vector<double>& room) {
  if (given) return lambda.value;
  double* ones = Room(room, static_cast<std::size_t>(n));
  std::fill(ones, ones + n, 1.0);
  return ones;
}
inline const VYN_scaledNumber* LambdaEntries(VYN_scaledView lambda, bool given, int n,
                                             std::vector<VYN_scaledNumber>& room) {
  VYN_scaledNumber* l = Room(room, static_cast<std::size_t>(n));
  for (int x = 0; x < n; ++x) {
    if (given) {
      Read(lambda, x, l[x]);
    } else {
      l[x] = VYN_scaledNumber::Of(1.0);
    }
  }
  return l;
}

}  // namespace

void VYN_familySums::Start(const double* t, int n, int low, int high) {
  table = t;
  states = n;
  tableLow = low;
  tableHigh = high;
  parents.clear();
  lambda = {};
  hasLambda = false;
  settled = false;
  productsDone = false;
  contracted = false;
}

void VYN_familySums::Settle() {
  settled = true;
  VYN_plainSumOrders orders(tableLow, tableHigh);
  plain = !hasLambda || lambda.exponent == nullptr;
  if (plain && hasLambda) orders.Take(lambda.value, states);
  std::size_t outer = 1;
  std::size_t at = 0;
  for (Parent& p : parents) {
    p.outer = outer;
    p.beforeAt = at;
    at += outer;
    outer *= static_cast<std::size_t>(p.states);
    plain = plain && p.message.exponent == nullptr;
    if (plain) orders.Take(p.message.value, p.states);
  }
  plain = plain && orders.Plain();
  rows = outer;
  allAt = at;
}

template <class Number>
void VYN_familySums::Products(Tables<Number>& t) {
  productsDone = true;
  Number* before = Room(t.before, allAt + rows);
  before[0] = One(Number{});
  for (const Parent& p : parents) {
    // The products before the next parent: those before p times p's
    // message, p's outcome fastest.
    const Number* from = before + p.beforeAt;
    Number* to = before + p.beforeAt + p.outer;
    const std::size_t count = static_cast<std::size_t>(p.states);
    for (int u = 0; u < p.states; ++u) {
      Number m;
      Read(p.message, u, m);
      for (std::size_t a = 0; a < p.outer; ++a) to[a * count + static_cast<std::size_t>(u)] = Times(from[a], m);
    }
  }
}

template <class Number>
void VYN_familySums::Contract(Tables<Number>& t) {
  contracted = true;
  // Per row sum_x T(r, x) lambda(x).
  Number* weighted = Room(t.weighted, rows);
  const std::size_t n = static_cast<std::size_t>(states);
  const Number* l = LambdaEntries(lambda, hasLambda, states, t.lambda);
  for (std::size_t r = 0; r < rows; ++r) {
    const double* row = table + r * n;
    Number s{};
    for (std::size_t x = 0; x < n; ++x) Add(s, TimesEntry(l[x], row[x]));
    weighted[r] = s;
  }
  // Summed over the parents from the last one back to parent 1, each
  // weighed by its message: the sum over the parents from j on has one
  // entry per configuration of the parents before j, placed as the
  // products before j are.
  Number* sums = Room(t.contracted, allAt);
  const Number* from = weighted;
  for (std::size_t j = parents.size(); j-- > 1;) {
    const Parent& p = parents[j];
    const std::size_t count = static_cast<std::size_t>(p.states);
    Number* to = sums + p.beforeAt;
    for (int u = 0; u < p.states; ++u) {
      Number m;
      Read(p.message, u, m);
      for (std::size_t a = 0; a < p.outer; ++a) {
        const Number v = Times(m, from[a * count + static_cast<std::size_t>(u)]);
        if (u == 0) {
          to[a] = v;
        } else {
          Add(to[a], v);
        }
      }
    }
    from = to;
  }
}

template <class Number>
bool VYN_familySums::WritePi(Tables<Number>& t, double* out, std::int64_t* outExponent) {
  if (!productsDone) Products(t);
  const std::size_t n = static_cast<std::size_t>(states);
  Number* sums = Accumulator(t.sums, out, n);
  const Number* weight = t.before.data() + allAt;
  // The first row sets the sums, the others add to them.
  for (std::size_t x = 0; x < n; ++x) sums[x] = TimesEntry(weight[0], table[x]);
  for (std::size_t r = 1; r < rows; ++r) {
    const Number& w = weight[r];
    if (IsZero(w)) continue;  // every term of the row is 0
    const double* row = table + r * n;
    for (std::size_t x = 0; x < n; ++x) Add(sums[x], TimesEntry(w, row[x]));
  }
  return HandOut(sums, out, outExponent, states);
}

template <class Number>
bool VYN_familySums::WriteLambda(Tables<Number>& t, int k, double* out, std::int64_t* outExponent) {
  if (!productsDone) Products(t);
  if (!contracted) Contract(t);
  const std::size_t j = static_cast<std::size_t>(k);
  const Parent& p = parents[j];
  const std::size_t count = static_cast<std::size_t>(p.states);
  const Number* before = t.before.data() + p.beforeAt;
  // The sums over the parents after k, one per configuration of the
  // parents up to k (k's outcome fastest).
  const Number* rest = j + 1 == parents.size() ? t.weighted.data() : t.contracted.data() + parents[j + 1].beforeAt;
  Number* sums = Accumulator(t.sums, out, count);
  // The first configuration of the parents before k sets the sums, the
  // others add to them.
  for (std::size_t u = 0; u < count; ++u) sums[u] = Times(before[0], rest[u]);
  for (std::size_t a = 1; a < p.outer; ++a) {
    if (IsZero(before[a])) continue;  // every term of it is 0
    const Number* r = rest + a * count;
    for (std::size_t u = 0; u < count; ++u) Add(sums[u], Times(before[a], r[u]));
  }
  return HandOut(sums, out, outExponent, p.states);
}

bool VYN_familySums::Pi(double* out, std::int64_t* outExponent) {
  if (!settled) Settle();
  return plain ? WritePi(plainTables, out, outExponent) : WritePi(scaledTables, out, outExponent);
}

bool VYN_familySums::LambdaTo(int k, double* out, std::int64_t* outExponent) {
  if (!settled) Settle();
  return plain ? WriteLambda(plainTables, k, out, outExponent) : WriteLambda(scaledTables, k, out, outExponent);
}
