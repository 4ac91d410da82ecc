// The brute-force oracle of the inference tests: enumeration of the joint
// distribution of a whole (small) network, forward sampling, and the seeded
// random networks that the exact and approximate algorithms are checked on;
// for influence diagrams, the expected utility of every option of every
// decision by enumeration (also under a policy of fixed options), and
// seeded random diagrams.
#ifndef VYN_TESTS_BRUTEFORCE_H
#define VYN_TESTS_BRUTEFORCE_H

#include "foundation/dmatrix.h"
#include "foundation/errorstrings.h"
#include "foundation/intarray.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodedef.h"
#include "network/nodeval.h"
#include "netbuild.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace vyntest {

// A non-negative number as a mantissa and a binary exponent of its own,
// mantissa * 2^exponent with the mantissa 0 or in [0.5, 1): products of
// entries as small as 4.9e-324 neither underflow nor lose digits, and sums
// keep the digits a double keeps.
class WideNumber {
 public:
  WideNumber() = default;
  explicit WideNumber(double x) { Set(x, 0); }

  WideNumber& operator*=(double x) {
    int e = 0;
    // Most table entries need no splitting; the rest are split as frexp does.
    const double m = x >= 0.5 && x < 1.0 ? x : std::frexp(x, &e);
    Set(mantissa * m, exponent + e);
    return *this;
  }
  WideNumber& operator*=(const WideNumber& x) {
    Set(mantissa * x.mantissa, exponent + x.exponent);
    return *this;
  }
  WideNumber& operator+=(const WideNumber& x) {
    if (x.mantissa == 0.0) return *this;
    if (mantissa == 0.0) return *this = x;
    // The smaller one is shifted to the larger one's exponent; beyond 2^-1100
    // of it, it weighs nothing that a double could hold.
    const std::int64_t shift = x.exponent - exponent;
    if (shift > 0) {
      Set(x.mantissa + (shift > 1100 ? 0.0 : std::ldexp(mantissa, static_cast<int>(-shift))), x.exponent);
    } else {
      Set(mantissa + (shift < -1100 ? 0.0 : std::ldexp(x.mantissa, static_cast<int>(shift))), exponent);
    }
    return *this;
  }
  bool IsZero() const { return mantissa == 0.0; }
  // The natural logarithm, -inf for 0.
  double Log() const {
    return mantissa == 0.0 ? -HUGE_VAL : std::log(mantissa) + static_cast<double>(exponent) * std::log(2.0);
  }
  // This over d as a double (d must not be 0); 0 when it is below the range
  // of a double.
  double Over(const WideNumber& d) const {
    const std::int64_t e = exponent - d.exponent;
    if (mantissa == 0.0 || e < -1100) return 0.0;
    if (e > 1100) return HUGE_VAL;
    return std::ldexp(mantissa / d.mantissa, static_cast<int>(e));
  }
  // As a double: 0 or rounded to a subnormal below DBL_MIN, inf above DBL_MAX.
  double ToDouble() const { return Over(WideNumber(1.0)); }

 private:
  // m * 2^e normalised. A product of two mantissas, or a sum of two with the
  // smaller shifted, is at most one doubling or halving away (exact, as
  // frexp would give it); anything else goes through frexp.
  void Set(double m, std::int64_t e) {
    if (m >= 0.5 && m < 1.0) {
      mantissa = m;
      exponent = e;
    } else if (m >= 0.25 && m < 0.5) {
      mantissa = m * 2.0;
      exponent = e - 1;
    } else if (m >= 1.0 && m < 2.0) {
      mantissa = m * 0.5;
      exponent = e + 1;
    } else {
      int shift = 0;
      mantissa = std::frexp(m, &shift);
      exponent = mantissa == 0.0 ? 0 : e + shift;
    }
  }

  double mantissa = 0.0;
  std::int64_t exponent = 0;
};

inline bool IsZero(double x) { return x == 0.0; }
inline bool IsZero(const WideNumber& x) { return x.IsZero(); }
inline double ToPlain(double x) { return x; }
inline double ToPlain(const WideNumber& x) { return x.ToDouble(); }
inline double Ratio(double x, double total) { return x / total; }
inline double Ratio(const WideNumber& x, const WideNumber& total) { return x.Over(total); }

struct BruteForce {
  double pe = 0.0;                               // mass of the evidence
  WideNumber widePe;                             // the same, below the range of a double too
  std::map<int, std::vector<double>> posterior;  // handle -> P(node | evidence)
  double logPe = 0.0;                            // its natural logarithm (EnumerateWide only)
};


// What a configuration is weighed with: the outcomes held (hard evidence,
// controlled values among it), the soft-evidence weights, and the
// controlled nodes, whose own table is not weighed: a control is an
// intervention, which cuts its node from its parents.
struct Held {
  std::map<int, int> hard;
  std::map<int, std::vector<double>> soft;
  std::set<int> controlled;
};

// The network's own: hard evidence (VYN_VALUE_EVIDENCE) unless `hard` is
// false, soft evidence unless `soft` is false; controlled values always,
// as they are part of what the network models rather than evidence.
inline Held HeldOf(VYN_network& net, bool hard = true, bool soft = true) {
  Held out;
  for (int x = net.GetFirstNode(); x >= 0; x = net.GetNextNode(x)) {
    VYN_nodeValue* v = net.GetNode(x)->Value();
    const bool controlled = (v->GetValueFlags() & VYN_VALUE_CONTROLLED) != 0;
    if (controlled) out.controlled.insert(x);
    if ((hard || controlled) && (v->GetValueFlags() & VYN_VALUE_EVIDENCE)) out.hard[x] = v->GetEvidence();
    std::vector<double> w;
    if (soft && (v->GetValueFlags() & VYN_VALUE_SOFT_EVIDENCE) && v->GetSoftEvidence(w) == VYN_NO_ERROR) {
      out.soft[x] = w;
    }
  }
  return out;
}

// Calls visit(handles, states, p) for every configuration of the whole
// network (of the nodes in `only` when given, which must hold the parents of
// each but a controlled one) with the `held` outcomes fixed: handles in handle order, states[i]
// the outcome of handles[i], p the product of the tables (but a controlled
// node's) and of the soft-evidence weights as a Number (double, or
// WideNumber so that products below the smallest double stay exact). Nodes
// without outcomes (utility nodes) weigh nothing and are left out.
template <typename Number, typename Visit>
void ForEachHeldConfigurationAs(VYN_network& net, const Held& held, Visit visit,
                                const std::vector<int>* only = nullptr) {
  std::vector<int> all;
  if (only != nullptr) {
    all = *only;
  } else {
    for (int x = net.GetFirstNode(); x >= 0; x = net.GetNextNode(x)) all.push_back(x);
  }
  std::vector<int> h, n, fixedAt;
  std::vector<const std::vector<double>*> soft;
  std::vector<char> cut;
  std::map<int, int> index;
  for (int x : all) {
    if (Outcomes(net, x) <= 0) continue;
    index[x] = static_cast<int>(h.size());
    h.push_back(x);
    n.push_back(Outcomes(net, x));
    auto f = held.hard.find(x);
    fixedAt.push_back(f != held.hard.end() ? f->second : -1);
    auto w = held.soft.find(x);
    soft.push_back(w != held.soft.end() ? &w->second : nullptr);
    cut.push_back(held.controlled.count(x) != 0 ? 1 : 0);
  }
  std::vector<int> s(h.size(), 0);
  for (std::size_t i = 0; i < h.size(); ++i) {
    if (fixedAt[i] >= 0) s[i] = fixedAt[i];
  }
  std::vector<const VYN_Dmatrix*> tables;
  std::vector<std::vector<std::size_t>> parents(h.size());
  for (std::size_t i = 0; i < h.size(); ++i) {
    VYN_Dmatrix* t = nullptr;
    if (cut[i]) {
      tables.push_back(nullptr);
      continue;
    }
    const VYN_intArray& ps = net.GetParents(h[i]);
    int size = n[i];
    for (int k = 0; k < ps.NumItems(); ++k) {
      auto p = index.find(ps.Subscript(k));
      if (p == index.end()) {
        ADD_FAILURE() << net.GetNode(h[i])->GetId() << " has a parent without outcomes or outside the nodes enumerated";
        return;
      }
      parents[i].push_back(static_cast<std::size_t>(p->second));
      size *= n[static_cast<std::size_t>(p->second)];
    }
    if (net.GetNode(h[i])->Definition()->GetDefinition(&t) != VYN_NO_ERROR || t == nullptr || t->GetSize() != size) {
      ADD_FAILURE() << net.GetNode(h[i])->GetId() << " has no table that fits its outcomes and parents";
      return;
    }
    tables.push_back(t);
  }
  for (;;) {
    Number p(1.0);
    for (std::size_t i = 0; i < h.size() && !IsZero(p); ++i) {
      if (!cut[i]) {
        int idx = 0;
        for (std::size_t j : parents[i]) idx = idx * n[j] + s[j];
        p *= tables[i]->GetItems()[idx * n[i] + s[i]];
      }
      if (soft[i] != nullptr) {
        p *= static_cast<std::size_t>(s[i]) < soft[i]->size() ? (*soft[i])[static_cast<std::size_t>(s[i])] : 0.0;
      }
    }
    visit(h, s, p);
    std::size_t i = 0;
    for (; i < h.size(); ++i) {
      if (fixedAt[i] >= 0) continue;
      if (++s[i] < n[i]) break;
      s[i] = 0;
    }
    if (i == h.size()) break;
  }
}

// The same with the network's own evidence (HeldOf): hard evidence fixes
// its node unless `hard` is false, and every entry of `fixed` (handle ->
// outcome) fixes its node.
template <typename Number, typename Visit>
void ForEachConfigurationAs(VYN_network& net, const std::map<int, int>& fixed, bool hard, Visit visit,
                            const std::vector<int>* only = nullptr) {
  Held held = HeldOf(net, hard);
  for (int x = net.GetFirstNode(); x >= 0; x = net.GetNextNode(x)) {
    if ((net.GetNode(x)->Value()->GetValueFlags() & VYN_VALUE_SOFT_EVIDENCE) && held.soft.count(x) == 0) {
      ADD_FAILURE() << net.GetNode(x)->GetId() << " is flagged with soft evidence that it cannot hand out";
    }
  }
  for (const auto& f : fixed) held.hard[f.first] = f.second;
  ForEachHeldConfigurationAs<Number>(net, held, visit, only);
}

template <typename Visit>
void ForEachConfiguration(VYN_network& net, const std::map<int, int>& fixed, bool hard, Visit visit,
                          const std::vector<int>* only = nullptr) {
  ForEachConfigurationAs<double>(net, fixed, hard, visit, only);
}

// Enumerates the joint distribution of the whole network with the `fixed`
// states held (see ForEachConfiguration); soft evidence multiplies each
// outcome by its weight.
inline BruteForce Enumerate(VYN_network& net, const std::map<int, int>& fixed, bool hard = true) {
  BruteForce out;
  std::vector<int> handles;
  std::vector<std::vector<double>> sums;  // by position in handles
  ForEachConfiguration(net, fixed, hard, [&](const std::vector<int>& h, const std::vector<int>& s, double p) {
    if (sums.empty()) {
      handles = h;
      for (int x : h) sums.emplace_back(static_cast<std::size_t>(Outcomes(net, x)), 0.0);
    }
    out.pe += p;
    for (std::size_t i = 0; i < h.size(); ++i) sums[i][static_cast<std::size_t>(s[i])] += p;
  });
  for (std::size_t i = 0; i < handles.size(); ++i) out.posterior[handles[i]] = std::move(sums[i]);
  out.widePe = WideNumber(out.pe);
  if (out.pe > 0.0) {
    for (auto& entry : out.posterior) {
      for (double& x : entry.second) x /= out.pe;
    }
  }
  return out;
}

// Enumerate in extended-exponent arithmetic (WideNumber): the posterior is
// exact however small the products of the tables are, and widePe holds the
// mass of the evidence also where pe, its double, underflows.
inline BruteForce EnumerateWide(VYN_network& net, const std::map<int, int>& fixed, bool hard = true) {
  std::vector<int> handles;
  std::vector<std::vector<WideNumber>> mass;  // by position in handles
  BruteForce out;
  ForEachConfigurationAs<WideNumber>(net, fixed, hard,
                                     [&](const std::vector<int>& h, const std::vector<int>& s, const WideNumber& p) {
                                       if (mass.empty()) {
                                         handles = h;
                                         for (int x : h) mass.emplace_back(static_cast<std::size_t>(Outcomes(net, x)));
                                       }
                                       out.widePe += p;
                                       for (std::size_t i = 0; i < h.size(); ++i) {
                                         mass[i][static_cast<std::size_t>(s[i])] += p;
                                       }
                                     });
  out.pe = out.widePe.ToDouble();
  out.logPe = out.widePe.Log();
  for (std::size_t i = 0; i < handles.size(); ++i) {
    std::vector<double>& posterior = out.posterior[handles[i]];
    for (const WideNumber& x : mass[i]) posterior.push_back(out.widePe.IsZero() ? 0.0 : x.Over(out.widePe));
  }
  return out;
}
inline BruteForce EnumerateWide(VYN_network& net, bool hard = true) { return EnumerateWide(net, {}, hard); }

// The parts of a network (its nodes joined by arcs in either direction, but
// for the arcs into a controlled node, which its parents do not reach), each
// enumerated on its own: a network's parts are independent, and a part of
// weight 0 leaves the others their beliefs.
struct PartsTruth {
  std::map<int, int> partOf;      // handle -> part, numbered in handle order
  std::vector<std::vector<int>> nodes;  // by part, ascending
  std::vector<double> pe;         // by part: the mass of its evidence
  std::vector<WideNumber> widePe;  // the same, below the range of a double too
  std::map<int, std::vector<double>> posterior;  // handle -> P(node | its part's evidence)
};

// `Number` as in ForEachConfigurationAs: WideNumber keeps each part's mass
// and posterior exact however small the products of its tables are.
template <typename Number = double>
PartsTruth EnumerateParts(VYN_network& net) {
  PartsTruth out;
  for (int x = net.GetFirstNode(); x >= 0; x = net.GetNextNode(x)) {
    if (out.partOf.count(x) != 0) continue;
    const int part = static_cast<int>(out.nodes.size());
    std::vector<int> members;
    std::vector<int> stack{x};
    out.partOf[x] = part;
    while (!stack.empty()) {
      const int y = stack.back();
      stack.pop_back();
      members.push_back(y);
      auto controlled = [&net](int z) {
        return (net.GetNode(z)->Value()->GetValueFlags() & VYN_VALUE_CONTROLLED) != 0;
      };
      for (const VYN_intArray* next : {&net.GetParents(y), &net.GetChildren(y)}) {
        const bool up = next == &net.GetParents(y);
        if (up && controlled(y)) continue;
        for (int k = 0; k < next->NumItems(); ++k) {
          const int z = next->Subscript(k);
          if (!up && controlled(z)) continue;
          if (out.partOf.emplace(z, part).second) stack.push_back(z);
        }
      }
    }
    std::sort(members.begin(), members.end());
    out.nodes.push_back(members);
  }
  for (const std::vector<int>& members : out.nodes) {
    Number pe(0.0);
    // By position in members, which the configurations list in that order.
    std::vector<std::vector<Number>> sums;
    for (int y : members) sums.emplace_back(static_cast<std::size_t>(Outcomes(net, y)), Number(0.0));
    ForEachConfigurationAs<Number>(
        net, {}, true,
        [&](const std::vector<int>& h, const std::vector<int>& s, const Number& p) {
          pe += p;
          for (std::size_t i = 0; i < h.size(); ++i) sums[i][static_cast<std::size_t>(s[i])] += p;
        },
        &members);
    const WideNumber wide(pe);
    for (std::size_t i = 0; i < members.size(); ++i) {
      std::vector<double>& posterior = out.posterior[members[i]];
      for (const Number& v : sums[i]) posterior.push_back(IsZero(pe) ? ToPlain(v) : Ratio(v, pe));
    }
    out.pe.push_back(wide.ToDouble());
    out.widePe.push_back(wide);
  }
  return out;
}

// Every listed node without evidence is valid with the oracle's beliefs to
// within tol.
inline void ExpectBeliefs(VYN_network& net, const BruteForce& truth, const std::vector<int>& handles, double tol,
                          const std::string& what) {
  for (int h : handles) {
    VYN_nodeValue* v = net.GetNode(h)->Value();
    if (v->IsObserved()) continue;
    SCOPED_TRACE(what + ", node " + net.GetNode(h)->GetId());
    ASSERT_TRUE(v->IsValueValid());
    std::vector<double> got = Beliefs(net, h);
    const std::vector<double>& want = truth.posterior.at(h);
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t s = 0; s < got.size(); ++s) EXPECT_NEAR(got[s], want[s], tol);
  }
}

// The same without fixed states: hard evidence fixes its node unless `hard`
// is false.
inline BruteForce Enumerate(VYN_network& net, bool hard = true) { return Enumerate(net, {}, hard); }

// The most probable configuration of the unobserved nodes with the
// evidence: the largest P(x, e) and the states (handle -> outcome, observed
// nodes at their evidence) of the first configuration reaching it.
struct MostProbableResult {
  double value = -1.0;
  std::map<int, int> states;
};

inline MostProbableResult MostProbable(VYN_network& net) {
  MostProbableResult out;
  ForEachConfiguration(net, {}, true, [&](const std::vector<int>& h, const std::vector<int>& s, double p) {
    if (p <= out.value) return;
    out.value = p;
    for (std::size_t i = 0; i < h.size(); ++i) out.states[h[i]] = s[i];
  });
  return out;
}

// A configuration drawn from the network, parents before children (the
// handles are in that order in the random networks). A node whose column at
// the drawn parents holds only zeros, and every node below it, gets -1.
inline std::vector<int> Sample(VYN_network& net, const std::vector<int>& handles, std::mt19937& rng) {
  std::map<int, int> state;
  std::uniform_real_distribution<double> u(0.0, 1.0);
  for (int h : handles) {
    const VYN_Dmatrix& t = Cpt(net, h);
    const VYN_intArray& ps = net.GetParents(h);
    int idx = 0;
    bool drawn = true;
    for (int k = 0; k < ps.NumItems(); ++k) {
      drawn = drawn && state[ps.Subscript(k)] >= 0;
      idx = idx * Outcomes(net, ps.Subscript(k)) + state[ps.Subscript(k)];
    }
    if (!drawn) {
      state[h] = -1;
      continue;
    }
    int m = Outcomes(net, h);
    double r = u(rng), acc = 0.0;
    int chosen = -1;
    for (int s = 0; s < m; ++s) {
      double p = t.GetItems()[idx * m + s];
      acc += p;
      if (p > 0.0) chosen = s;
      if (r < acc && p > 0.0) break;
    }
    state[h] = chosen;
  }
  std::vector<int> out;
  for (int h : handles) out.push_back(state[h]);
  return out;
}

// Enters the drawn outcome (Sample) as evidence on `count` nodes picked at
// random. Evidence that the evidence entered already rules out is refused,
// and the refusal's message is cleared.
inline void ObserveSampled(VYN_network& net, const std::vector<int>& handles, const std::vector<int>& sample,
                           std::mt19937& rng, int count) {
  std::uniform_int_distribution<int> pick(0, static_cast<int>(handles.size()) - 1);
  for (int k = count; k > 0; --k) {
    const std::size_t i = static_cast<std::size_t>(pick(rng));
    VYN_nodeValue* v = net.GetNode(handles[i])->Value();
    if (!v->IsObserved() && sample[i] >= 0 && v->SetEvidence(sample[i]) != VYN_NO_ERROR) ErrorH.Flush();
  }
}

// Handles of a random network, parents before children.
struct RandomNet {
  std::vector<int> handles;
};

// A random distribution over n outcomes: one outcome certain, or weights
// with some zeros.
inline Table RandomRow(std::mt19937& rng, int n, bool deterministic) {
  std::uniform_real_distribution<double> coin(0.0, 1.0), weight(0.05, 1.0);
  Table row(static_cast<std::size_t>(n), 0.0);
  if (deterministic) {
    row[static_cast<std::size_t>(std::uniform_int_distribution<int>(0, n - 1)(rng))] = 1.0;
    return row;
  }
  double sum = 0.0;
  for (double& x : row) sum += (x = coin(rng) < 0.1 ? 0.0 : weight(rng));
  if (sum == 0.0) sum = (row[0] = 1.0);
  for (double& x : row) x /= sum;
  return row;
}

// The shape of a random network (MakeRandom): its node count, outcome
// counts, parents per node and joint state space (a node that would take it
// further gets two outcomes).
struct RandomShape {
  int minNodes = 2;
  int maxNodes = 12;
  int maxOutcomes = 4;
  int maxParents = 3;
  double maxJoint = 131072.0;
  bool polytree = false;
};

// minNodes to maxNodes nodes of two to maxOutcomes outcomes, each with up to
// maxParents parents among the earlier nodes: CPTs (rows with zeros, some
// deterministic) and noisy-MAX nodes. A polytree takes its parents from
// distinct earlier trees, so the undirected graph stays a forest, and has
// CPTs only.
inline RandomNet MakeRandom(VYN_network& net, std::mt19937& rng, const RandomShape& shape) {
  Builder b(net);
  const int maxNodes = shape.maxNodes;
  const bool polytree = shape.polytree;
  std::uniform_int_distribution<int> count(shape.minNodes, maxNodes), outcomes(2, shape.maxOutcomes),
      maxParents(0, shape.maxParents);
  std::uniform_real_distribution<double> coin(0.0, 1.0);
  std::vector<int> tree;  // union-find over node indices
  auto root = [&tree](int x) {
    while (tree[static_cast<std::size_t>(x)] != x) x = tree[static_cast<std::size_t>(x)];
    return x;
  };
  RandomNet out;
  const int n = count(rng);
  double joint = 1.0;
  for (int i = 0; i < n; ++i) {
    int m = outcomes(rng);
    if (joint * m > shape.maxJoint) m = 2;
    joint *= m;
    std::vector<int> parents, trees;
    const int want = std::min(maxParents(rng), i);
    if (!polytree) {
      while (static_cast<int>(parents.size()) < want) {
        int p = out.handles[static_cast<std::size_t>(std::uniform_int_distribution<int>(0, i - 1)(rng))];
        if (std::find(parents.begin(), parents.end(), p) == parents.end()) parents.push_back(p);
      }
    }
    for (int attempt = 0; polytree && attempt < 3 * want && static_cast<int>(parents.size()) < want; ++attempt) {
      int j = std::uniform_int_distribution<int>(0, i - 1)(rng);
      int r = root(j);
      if (std::find(trees.begin(), trees.end(), r) != trees.end()) continue;
      trees.push_back(r);
      parents.push_back(out.handles[static_cast<std::size_t>(j)]);
    }
    tree.push_back(i);
    for (int r : trees) tree[static_cast<std::size_t>(r)] = i;
    std::string id = "N" + std::to_string(i);
    Table t;
    if (!polytree && !parents.empty() && coin(rng) < 0.35) {
      for (int p : parents) {
        int pn = Outcomes(net, p);
        for (int k = 0; k < pn; ++k) {
          Table row = k == pn - 1 ? Table(static_cast<std::size_t>(m), 0.0) : RandomRow(rng, m, false);
          if (k == pn - 1) row.back() = 1.0;
          t.insert(t.end(), row.begin(), row.end());
        }
      }
      Table leak = RandomRow(rng, m, false);
      t.insert(t.end(), leak.begin(), leak.end());
      out.handles.push_back(b.Max(id, m, parents, t));
      continue;
    }
    int runs = 1;
    for (int p : parents) runs *= Outcomes(net, p);
    for (int r = 0; r < runs; ++r) {
      Table row = RandomRow(rng, m, coin(rng) < 0.15);
      t.insert(t.end(), row.begin(), row.end());
    }
    out.handles.push_back(b.Cpt(id, m, parents, t));
  }
  return out;
}

// 2 to maxNodes nodes of two to four outcomes, each with up to three parents.
// Up to 12 nodes the joint state space stays within 2^17 configurations, for
// enumeration; beyond, nodes take two outcomes once it would not (for
// comparisons between algorithms).
inline RandomNet MakeRandom(VYN_network& net, std::mt19937& rng, int maxNodes = 12, bool polytree = false) {
  RandomShape shape;
  shape.maxNodes = maxNodes;
  shape.polytree = polytree;
  return MakeRandom(net, rng, shape);
}

// How the tables of a random network stray from distributions: a column of
// zeros here and there, columns that sum to 1.3, a network of total weight 0
// (a node whose columns are all zeros), or columns that hold a 1 beside
// another positive entry: 0.7, or 1e-20, which a sum in doubles does not
// see; entries near and below the smallest double (kTinyEntries), whose
// products fall far below it, or whole columns of them beside columns that
// sum to 0.3 or 1.7 and columns of zeros (kTinyColumns), so that the network
// weighs far less than the smallest double; or tables scaled far above 1
// (kLargeColumns), whose products pass the largest double.
enum class Weights {
  kProper,
  kZeroColumns,
  kScaledColumns,
  kZeroTotal,
  kOneBesidePositive,
  kTinyEntries,
  kTinyColumns,
  kLargeColumns
};

inline const char* WeightsName(Weights w) {
  switch (w) {
    case Weights::kProper:
      return "Proper";
    case Weights::kZeroColumns:
      return "ZeroColumns";
    case Weights::kScaledColumns:
      return "ScaledColumns";
    case Weights::kZeroTotal:
      return "ZeroTotal";
    case Weights::kOneBesidePositive:
      return "OneBesidePositive";
    case Weights::kTinyEntries:
      return "TinyEntries";
    case Weights::kTinyColumns:
      return "TinyColumns";
    case Weights::kLargeColumns:
      return "LargeColumns";
  }
  return "?";
}

// The tiny numbers of kTinyEntries and kTinyColumns: 1e-300, the smallest
// normal double (about 2.2e-308) and the smallest subnormal one (4.9e-324).
inline double TinyNumber(std::mt19937& rng) {
  const double tiny[] = {1e-300, std::numeric_limits<double>::min(), std::numeric_limits<double>::denorm_min()};
  return tiny[std::uniform_int_distribution<int>(0, 2)(rng)];
}

// Changes the CPTs of a random network (MakeRandom) as `w` says: about one
// CPT node in three with parents gets one column zeroed, scaled by 1.3, or
// (kOneBesidePositive) made a 1 at one outcome and 0.7 or 1e-20 at another,
// zeros elsewhere; for kZeroTotal every column of one CPT node becomes
// zeros. For kTinyEntries every positive entry of one CPT column in two
// (roots included) becomes a TinyNumber at even odds; for kTinyColumns every
// positive entry of one column in three becomes the same TinyNumber, one
// other column in six is scaled by 0.3 or 1.7 and one in twelve becomes
// zeros. Only positive entries change there, so no column gets a 1 beside
// another positive entry. For kLargeColumns two CPT nodes in three (roots
// included) have their whole table scaled by 1e100, 1e150 or 1e200, so
// that every column of such a node sums to that one number: no such node
// weighs its parents more than a distribution would, and a product of two
// of them passes the largest double. Noisy-MAX nodes stay as they are.
inline void SkewColumns(VYN_network& net, const RandomNet& r, std::mt19937& rng, Weights w) {
  if (w == Weights::kProper) return;
  std::vector<int> cpts;
  for (int h : r.handles) {
    if (net.GetNode(h)->Definition()->GetType() == VYN_CPT) cpts.push_back(h);
  }
  if (cpts.empty()) return;
  std::uniform_real_distribution<double> coin(0.0, 1.0);
  auto change = [&net](int h, const std::function<void(Table&, int, int)>& edit) {
    const VYN_Dmatrix& cpt = Cpt(net, h);
    Table t(static_cast<std::size_t>(cpt.GetSize()));
    for (std::size_t i = 0; i < t.size(); ++i) t[i] = cpt.GetItems()[static_cast<int>(i)];
    const int m = Outcomes(net, h);
    edit(t, m, static_cast<int>(t.size()) / m);
    EXPECT_EQ(net.GetNode(h)->Definition()->SetDefinition(Doubles(t)), VYN_NO_ERROR);
  };
  if (w == Weights::kZeroTotal) {
    const int h = cpts[static_cast<std::size_t>(std::uniform_int_distribution<int>(0, static_cast<int>(cpts.size()) - 1)(rng))];
    change(h, [](Table& t, int, int) { std::fill(t.begin(), t.end(), 0.0); });
    return;
  }
  if (w == Weights::kLargeColumns) {
    const double large[] = {1e100, 1e150, 1e200};
    for (int h : cpts) {
      if (coin(rng) >= 2.0 / 3.0) continue;
      const double scale = large[std::uniform_int_distribution<int>(0, 2)(rng)];
      change(h, [scale](Table& t, int, int) {
        for (double& x : t) x *= scale;
      });
    }
    return;
  }
  if (w == Weights::kTinyEntries || w == Weights::kTinyColumns) {
    for (int h : cpts) {
      change(h, [&](Table& t, int m, int columns) {
        for (int c = 0; c < columns; ++c) {
          const double u = coin(rng);
          const double tiny = TinyNumber(rng);
          const double scale = coin(rng) < 0.5 ? 0.3 : 1.7;
          for (int s = 0; s < m; ++s) {
            double& x = t[static_cast<std::size_t>(c * m + s)];
            if (!(x > 0.0)) continue;
            if (w == Weights::kTinyEntries) {
              if (u < 0.5 && coin(rng) < 0.5) x = TinyNumber(rng);
            } else if (u < 1.0 / 3.0) {
              x = tiny;
            } else if (u < 0.5) {
              x *= scale;
            } else if (u < 0.5 + 1.0 / 12.0) {
              x = 0.0;
            }
          }
        }
      });
    }
    return;
  }
  for (int h : cpts) {
    if (net.NumParents(h) == 0 || coin(rng) >= 0.35) continue;
    change(h, [&](Table& t, int m, int columns) {
      const int c = std::uniform_int_distribution<int>(0, columns - 1)(rng);
      if (w == Weights::kOneBesidePositive) {
        std::uniform_int_distribution<int> outcome(0, m - 1);
        const int one = outcome(rng);
        const int other = (one + 1 + std::uniform_int_distribution<int>(0, m - 2)(rng)) % m;
        for (int s = 0; s < m; ++s) t[static_cast<std::size_t>(c * m + s)] = 0.0;
        t[static_cast<std::size_t>(c * m + one)] = 1.0;
        t[static_cast<std::size_t>(c * m + other)] = coin(rng) < 0.5 ? 0.7 : 1e-20;
        return;
      }
      for (int s = 0; s < m; ++s) {
        double& x = t[static_cast<std::size_t>(c * m + s)];
        x = w == Weights::kZeroColumns ? 0.0 : 1.3 * x;
      }
    });
  }
}

// Puts weights far below the smallest double into the CPTs of a random
// network (MakeRandom): in about one column in three, one or two entries
// become 1e-300, 2.2e-308 or 4.9e-324, the mass they held going to another
// entry (the column keeps its sum to the rounding of 1); with `positive`,
// every zero entry becomes one of them too. Noisy-MAX nodes stay as they
// are.
inline void AddTinyEntries(VYN_network& net, const RandomNet& r, std::mt19937& rng, bool positive) {
  static const double kTiny[] = {1e-300, 2.2250738585072014e-308, 4.9406564584124654e-324};
  std::uniform_real_distribution<double> coin(0.0, 1.0);
  std::uniform_int_distribution<int> tiny(0, 2);
  for (int h : r.handles) {
    if (net.GetNode(h)->Definition()->GetType() != VYN_CPT) continue;
    const VYN_Dmatrix& cpt = Cpt(net, h);
    Table t(static_cast<std::size_t>(cpt.GetSize()));
    for (std::size_t i = 0; i < t.size(); ++i) t[i] = cpt.GetItems()[static_cast<int>(i)];
    const int n = Outcomes(net, h);
    std::uniform_int_distribution<int> entry(0, n - 1);
    for (std::size_t column = 0; column < t.size(); column += static_cast<std::size_t>(n)) {
      double* c = t.data() + column;
      for (int k = coin(rng) < 0.35 ? 1 + (coin(rng) < 0.3 ? 1 : 0) : 0; k > 0; --k) {
        const int from = entry(rng);
        const int to = entry(rng);
        if (from == to) continue;
        c[to] += c[from];
        c[from] = kTiny[tiny(rng)];
      }
      for (int x = 0; positive && x < n; ++x) {
        if (c[x] == 0.0) c[x] = kTiny[tiny(rng)];
      }
    }
    EXPECT_EQ(net.GetNode(h)->Definition()->SetDefinition(Doubles(t)), VYN_NO_ERROR);
  }
}

// Influence diagrams

// The utility of a configuration of the decisions and chance nodes (handle
// -> outcome).
using UtilityOf = std::function<double(const std::map<int, int>&)>;

// The entry of the node's table (CPT or utility table: parents in order,
// own outcomes last) at the configuration.
inline double TableEntry(VYN_network& net, int h, const std::map<int, int>& states, int own) {
  VYN_Dmatrix* t = nullptr;
  EXPECT_EQ(net.GetNode(h)->Definition()->GetDefinition(&t), VYN_NO_ERROR);
  const VYN_intArray& ps = net.GetParents(h);
  int idx = 0;
  for (int k = 0; k < ps.NumItems(); ++k) idx = idx * t->GetSizeOfDimension(k) + states.at(ps.Subscript(k));
  return t->GetItems()[idx * t->GetSizeOfDimension(ps.NumItems()) + own];
}

// The sum of every utility table of the network without children.
inline UtilityOf SumOfTerminalUtilities(VYN_network& net) {
  std::vector<int> tables;
  for (int h = net.GetFirstNode(); h >= 0; h = net.GetNextNode(h)) {
    if (net.GetNode(h)->Definition()->GetType() == VYN_TABLE && net.NumChildren(h) == 0) tables.push_back(h);
  }
  return [&net, tables](const std::map<int, int>& states) {
    double u = 0.0;
    for (int h : tables) u += TableEntry(net, h, states, 0);
    return u;
  };
}

// Visits every configuration of a diagram's nodes with outcomes (all but its
// utility nodes), observed nodes held at their evidence, that has a positive
// weight: the product of the chance nodes' table entries (decisions weigh
// 1). visit gets the outcome of every such node by handle, and the weight.
inline void ForEachDiagramConfiguration(VYN_network& net,
                                        const std::function<void(std::map<int, int>&, double)>& visit) {
  auto type = [&net](int h) { return net.GetNode(h)->Definition()->GetType(); };
  std::vector<int> nodes, sizes, held;
  for (int h = net.GetFirstNode(); h >= 0; h = net.GetNextNode(h)) {
    if ((type(h) & VYN_TYPE_UTILITY) != 0) continue;
    nodes.push_back(h);
    sizes.push_back(Outcomes(net, h));
    VYN_nodeValue* v = net.GetNode(h)->Value();
    held.push_back(v->IsObserved() ? v->GetEvidence() : -1);
  }
  std::vector<int> s(nodes.size(), 0);
  for (std::size_t i = 0; i < nodes.size(); ++i) s[i] = std::max(held[i], 0);
  std::map<int, int> states;
  for (;;) {
    for (std::size_t i = 0; i < nodes.size(); ++i) states[nodes[i]] = s[i];
    double w = 1.0;
    for (std::size_t i = 0; i < nodes.size() && w != 0.0; ++i) {
      if ((type(nodes[i]) & VYN_TYPE_DECISION) == 0) w *= TableEntry(net, nodes[i], states, s[i]);
    }
    if (w != 0.0) visit(states, w);
    std::size_t i = 0;
    for (; i < nodes.size(); ++i) {
      if (held[i] >= 0) continue;
      if (++s[i] < sizes[i]) break;
      s[i] = 0;
    }
    if (i == nodes.size()) break;
  }
}

// Expected utilities of an influence diagram by enumeration. The decisions
// are taken in the given order and nothing is forgotten: known[i] lists
// what is known before decision i (the chance parents of the decisions up
// to it and the earlier decisions, in the order they become known), and
// eu[i] maps every combination of those and an option of decision i that
// has positive probability to its expected utility: the sum over the chance
// nodes not yet known, the maximum over the later decisions. before[i]
// maps every combination of what is known before the observations that
// precede decision i (the prefix of known[i] up to decision i - 1) to the
// expected utility of the best decisions from i on. Observed nodes stay at
// their evidence.
struct DiagramSolution {
  std::vector<int> decisions;
  std::vector<std::vector<int>> known;
  std::vector<std::map<std::vector<int>, double>> eu;
  std::vector<std::map<std::vector<int>, double>> before;
};

inline DiagramSolution SolveByEnumeration(VYN_network& net, const std::vector<int>& decisions,
                                          const UtilityOf& utility) {
  DiagramSolution out;
  out.decisions = decisions;
  auto type = [&net](int h) { return net.GetNode(h)->Definition()->GetType(); };
  // The stages: the chance parents that become known before each decision,
  // then the decision.
  std::vector<int> stages;
  std::vector<std::size_t> decisionStage;
  for (int d : decisions) {
    const VYN_intArray& ps = net.GetParents(d);
    for (int k = 0; k < ps.NumItems(); ++k) {
      int p = ps.Subscript(k);
      if ((type(p) & VYN_TYPE_DECISION) != 0 || net.GetNode(p)->Value()->IsObserved()) continue;
      if (std::find(stages.begin(), stages.end(), p) == stages.end()) stages.push_back(p);
    }
    out.known.emplace_back(stages.begin(), stages.end());
    decisionStage.push_back(stages.size());
    stages.push_back(d);
  }
  using Mass = std::pair<double, double>;  // probability, probability times utility
  std::map<std::vector<int>, Mass> level;
  ForEachDiagramConfiguration(net, [&](std::map<int, int>& states, double w) {
    std::vector<int> key;
    for (int h : stages) key.push_back(states[h]);
    Mass& m = level[key];
    m.first += w;
    m.second += w * utility(states);
  });
  // From the last decision back: its expected utilities, then the best
  // option for each combination before it, summed over what became known
  // just before it.
  out.eu.resize(decisions.size());
  out.before.resize(decisions.size());
  for (std::size_t i = decisions.size(); i-- > 0;) {
    std::map<std::vector<int>, Mass> best;
    for (const auto& entry : level) {
      if (entry.second.first <= 0.0) continue;
      const double eu = entry.second.second / entry.second.first;
      out.eu[i][entry.first] = eu;
      std::vector<int> before(entry.first.begin(), entry.first.end() - 1);
      auto found = best.find(before);
      if (found == best.end() || eu > found->second.second / found->second.first) best[before] = entry.second;
    }
    std::map<std::vector<int>, Mass> up;
    for (const auto& entry : best) {
      std::vector<int> key(entry.first.begin(), entry.first.begin() + static_cast<std::ptrdiff_t>(
                                                                           i > 0 ? decisionStage[i - 1] + 1 : 0));
      Mass& m = up[key];
      m.first += entry.second.first;
      m.second += entry.second.second;
    }
    for (const auto& entry : up) out.before[i][entry.first] = entry.second.second / entry.second.first;
    level.swap(up);
  }
  return out;
}

// The policy of fixed options by enumeration: from the last decision to
// the first, each takes one option whatever it observes, the one of
// largest expected utility (of equal ones the last) when the later
// decisions take theirs and the earlier ones are open at even odds.
// eu[i] holds decision i's expected utility per option. Observed nodes stay
// at their evidence, which must lie before every decision (then it weighs
// each option alike); possible is false when some option has no mass.
struct FixedOptions {
  std::vector<int> chosen;
  std::vector<std::vector<double>> eu;
  bool possible = true;
};

inline FixedOptions SolveWithFixedOptions(VYN_network& net, const std::vector<int>& decisions,
                                          const UtilityOf& utility) {
  FixedOptions out;
  out.chosen.assign(decisions.size(), -1);
  out.eu.resize(decisions.size());
  for (std::size_t i = decisions.size(); i-- > 0;) {
    const int d = decisions[i];
    std::vector<double> mass(static_cast<std::size_t>(Outcomes(net, d)), 0.0), sum(mass);
    ForEachDiagramConfiguration(net, [&](std::map<int, int>& states, double w) {
      for (std::size_t j = i + 1; j < decisions.size(); ++j) {
        if (states[decisions[j]] != out.chosen[j]) return;
      }
      const auto o = static_cast<std::size_t>(states[d]);
      mass[o] += w;
      sum[o] += w * utility(states);
    });
    for (std::size_t o = 0; o < mass.size(); ++o) {
      if (!(mass[o] > 0.0)) out.possible = false;
      out.eu[i].push_back(mass[o] > 0.0 ? sum[o] / mass[o] : 0.0);
      if (out.chosen[i] < 0 || out.eu[i][o] >= out.eu[i][static_cast<std::size_t>(out.chosen[i])]) {
        out.chosen[i] = static_cast<int>(o);
      }
    }
  }
  return out;
}

// Every entry of each decision's table, read through its indexing parents,
// equals the solution's expected utility to within tol, at every
// combination that the solution holds; the decisions' values are valid and
// indexed only by what is known before them.
inline void ExpectDecisionTables(VYN_network& net, const DiagramSolution& truth, double tol) {
  for (std::size_t i = 0; i < truth.decisions.size(); ++i) {
    const int d = truth.decisions[i];
    SCOPED_TRACE(std::string("decision ") + net.GetNode(d)->GetId());
    VYN_nodeValue* v = net.GetNode(d)->Value();
    ASSERT_TRUE(v->IsValueValid());
    VYN_Dmatrix* table = nullptr;
    ASSERT_EQ(v->GetValue(&table), VYN_NO_ERROR);
    const VYN_intArray& parents = v->GetIndexingParents();
    ASSERT_EQ(table->GetNumberOfDimensions(), parents.NumItems() + 1);
    std::vector<std::size_t> where;
    for (int k = 0; k < parents.NumItems(); ++k) {
      const std::vector<int>& known = truth.known[i];
      auto found = std::find(known.begin(), known.end(), parents.Subscript(k));
      ASSERT_NE(found, known.end()) << "indexing parent " << net.GetNode(parents.Subscript(k))->GetId();
      where.push_back(static_cast<std::size_t>(found - known.begin()));
    }
    for (const auto& entry : truth.eu[i]) {
      int index = entry.first.back();
      for (std::size_t k = 0; k < where.size(); ++k) {
        index += entry.first[where[k]] * table->GetPreProd().Subscript(static_cast<int>(k));
      }
      EXPECT_NEAR(table->Subscript(index), entry.second, tol) << ::testing::PrintToString(entry.first);
    }
  }
}

// The handles of a random influence diagram.
struct RandomDiagram {
  std::vector<int> decisions;  // on one directed path, in that order
  std::vector<int> chance;
  std::vector<int> utilities;
};

// One to three decisions linked in a chain, two to eight chance nodes and
// one or two utility tables over at most three nodes each. Chance nodes lie
// before the first decision, between two decisions or after the last; each
// has up to two parents among the nodes before it (tables with some zeros
// and deterministic rows), and one lying before a decision is observed
// before it (a parent of it) at even odds. Joint state space at most 2^13.
inline RandomDiagram MakeRandomDiagram(VYN_network& net, std::mt19937& rng) {
  Builder b(net);
  std::uniform_int_distribution<int> decisionCount(1, 3), chanceCount(2, 8), utilityCount(1, 2), outcomes(2, 3);
  std::uniform_real_distribution<double> coin(0.0, 1.0), reward(-100.0, 100.0);
  RandomDiagram out;
  const int nd = decisionCount(rng);
  const int nc = chanceCount(rng);
  std::vector<std::vector<int>> slot(static_cast<std::size_t>(nd + 1));
  std::vector<int> order;  // every node with outcomes, in the order made
  double joint = 1.0;
  auto size = [&](int wanted) {
    if (joint * wanted > 8192.0) wanted = 2;
    joint *= wanted;
    return wanted;
  };
  std::vector<int> slotOf;
  for (int i = 0; i < nc; ++i) slotOf.push_back(std::uniform_int_distribution<int>(0, nd)(rng));
  for (int sl = 0; sl <= nd; ++sl) {
    for (int i = 0; i < nc; ++i) {
      if (slotOf[static_cast<std::size_t>(i)] != sl) continue;
      const int m = size(outcomes(rng));
      std::vector<int> parents;
      const int want = std::min<int>(std::uniform_int_distribution<int>(0, 2)(rng), static_cast<int>(order.size()));
      while (static_cast<int>(parents.size()) < want) {
        int p = order[static_cast<std::size_t>(
            std::uniform_int_distribution<int>(0, static_cast<int>(order.size()) - 1)(rng))];
        if (std::find(parents.begin(), parents.end(), p) == parents.end()) parents.push_back(p);
      }
      int runs = 1;
      for (int p : parents) runs *= Outcomes(net, p);
      Table t;
      for (int r = 0; r < runs; ++r) {
        Table row = RandomRow(rng, m, coin(rng) < 0.1);
        t.insert(t.end(), row.begin(), row.end());
      }
      int h = b.Cpt("C" + std::to_string(i), m, parents, t);
      out.chance.push_back(h);
      order.push_back(h);
      slot[static_cast<std::size_t>(sl)].push_back(h);
    }
    if (sl == nd) break;
    std::vector<int> parents;
    if (!out.decisions.empty()) parents.push_back(out.decisions.back());
    for (int c : slot[static_cast<std::size_t>(sl)]) {
      if (coin(rng) < 0.5) parents.push_back(c);
    }
    int h = b.Decision("D" + std::to_string(sl), size(outcomes(rng)), parents);
    out.decisions.push_back(h);
    order.push_back(h);
  }
  const int nu = utilityCount(rng);
  for (int u = 0; u < nu; ++u) {
    std::vector<int> parents;
    const int want = std::uniform_int_distribution<int>(1, 3)(rng);
    while (static_cast<int>(parents.size()) < want) {
      int p = order[static_cast<std::size_t>(
          std::uniform_int_distribution<int>(0, static_cast<int>(order.size()) - 1)(rng))];
      if (std::find(parents.begin(), parents.end(), p) == parents.end()) parents.push_back(p);
    }
    int entries = 1;
    for (int p : parents) entries *= Outcomes(net, p);
    Table t;
    for (int k = 0; k < entries; ++k) t.push_back(reward(rng));
    out.utilities.push_back(b.Utility("U" + std::to_string(u), parents, t));
  }
  return out;
}

// UpdateBeliefs on an influence diagram, which must leave the network's
// flags, change mask and node count as they were.
inline int SolveDiagram(VYN_network& net) {
  const int flags = net.networkFlags;
  const int mask = net.changeMask;
  const int nodes = net.GetNumberOfNodes();
  const int res = net.UpdateBeliefs();
  EXPECT_EQ(net.networkFlags, flags);
  EXPECT_EQ(net.changeMask, mask);
  EXPECT_EQ(net.GetNumberOfNodes(), nodes);
  return res;
}

}  // namespace vyntest

#endif  // VYN_TESTS_BRUTEFORCE_H
