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
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace vyntest {

struct BruteForce {
  double pe = 0.0;                               // mass of the evidence
  std::map<int, std::vector<double>> posterior;  // handle -> P(node | evidence)
  double logPe = 0.0;                            // its natural logarithm (EnumerateWide only)
};

// A weight beyond the range of a double: m * 2^e, m 0 or in [0.5, 1), so
// that products of entries such as 1e-300 and 4.9e-324 and their sums keep
// their ratios.
struct WideWeight {
  double m = 0.0;
  long long e = 0;

  WideWeight() = default;
  explicit WideWeight(double v) {
    int k = 0;
    m = std::frexp(v, &k);
    e = v == 0.0 ? 0 : k;
  }
  WideWeight& operator*=(double v) {
    if (m == 0.0) return *this;
    int k1 = 0;
    int k2 = 0;
    const double f = std::frexp(v, &k1);
    m = std::frexp(m * f, &k2);
    e = m == 0.0 ? 0 : e + k1 + k2;
    return *this;
  }
  WideWeight& operator+=(const WideWeight& o) {
    if (o.m == 0.0) return *this;
    if (m == 0.0 || o.e > e) {
      const WideWeight low = *this;
      *this = o;
      return AddBelow(low);
    }
    return AddBelow(o);
  }
  // This over d as a double (0 for a ratio below its range).
  double Over(const WideWeight& d) const {
    if (m == 0.0) return 0.0;
    return std::ldexp(m / d.m, static_cast<int>(std::max(e - d.e, -2000LL)));
  }
  double Log() const { return m == 0.0 ? -HUGE_VAL : std::log(m) + static_cast<double>(e) * std::log(2.0); }

 private:
  WideWeight& AddBelow(const WideWeight& low) {
    if (low.m != 0.0) m += std::ldexp(low.m, static_cast<int>(std::max(low.e - e, -2000LL)));
    int k = 0;
    m = std::frexp(m, &k);
    e += k;
    return *this;
  }
};

inline bool IsZero(double p) { return p == 0.0; }
inline bool IsZero(const WideWeight& p) { return p.m == 0.0; }

// Calls visit(handles, states, p) for every configuration of the whole
// network: handles in handle order, states[i] the outcome of handles[i], p
// the product of the tables and of the soft-evidence weights, a Weight
// (double, or WideWeight beyond the range of a double). Hard evidence
// (VYN_VALUE_EVIDENCE) fixes its node unless `hard` is false, and every entry
// of `fixed` (handle -> outcome) fixes its node.
template <typename Weight = double, typename Visit>
void ForEachConfiguration(VYN_network& net, const std::map<int, int>& fixed, bool hard, Visit visit) {
  VYN_intArray all;
  net.GetAllNodes(all);
  std::vector<int> h, n, held;
  std::vector<std::vector<double>> soft;
  std::map<int, int> index;
  for (int i = 0; i < all.NumItems(); ++i) {
    int x = all.Subscript(i);
    index[x] = static_cast<int>(h.size());
    h.push_back(x);
    n.push_back(Outcomes(net, x));
    VYN_nodeValue* v = net.GetNode(x)->Value();
    auto f = fixed.find(x);
    held.push_back(f != fixed.end()                                    ? f->second
                   : hard && (v->GetValueFlags() & VYN_VALUE_EVIDENCE) ? v->GetEvidence()
                                                                       : -1);
    std::vector<double> w;
    if (v->GetValueFlags() & VYN_VALUE_SOFT_EVIDENCE) {
      EXPECT_EQ(v->GetSoftEvidence(w), VYN_NO_ERROR);
    }
    soft.push_back(w);
  }
  std::vector<int> s(h.size(), 0);
  for (std::size_t i = 0; i < h.size(); ++i) {
    if (held[i] >= 0) s[i] = held[i];
  }
  std::vector<const VYN_Dmatrix*> tables;
  for (int x : h) tables.push_back(&Cpt(net, x));
  for (;;) {
    Weight p(1.0);
    for (std::size_t i = 0; i < h.size() && !IsZero(p); ++i) {
      const VYN_intArray& ps = net.GetParents(h[i]);
      int idx = 0;
      for (int k = 0; k < ps.NumItems(); ++k) {
        std::size_t j = static_cast<std::size_t>(index[ps.Subscript(k)]);
        idx = idx * n[j] + s[j];
      }
      idx = idx * n[i] + s[i];
      p *= tables[i]->GetItems()[idx];
      if (!soft[i].empty()) p *= soft[i][static_cast<std::size_t>(s[i])];
    }
    visit(h, s, p);
    std::size_t i = 0;
    for (; i < h.size(); ++i) {
      if (held[i] >= 0) continue;
      if (++s[i] < n[i]) break;
      s[i] = 0;
    }
    if (i == h.size()) break;
  }
}

// Enumerates the joint distribution of the whole network with the `fixed`
// states held (see ForEachConfiguration); soft evidence multiplies each
// outcome by its weight.
inline BruteForce Enumerate(VYN_network& net, const std::map<int, int>& fixed, bool hard = true) {
  BruteForce out;
  ForEachConfiguration(net, fixed, hard, [&](const std::vector<int>& h, const std::vector<int>& s, double p) {
    if (out.posterior.empty()) {
      for (int x : h) out.posterior[x].assign(static_cast<std::size_t>(Outcomes(net, x)), 0.0);
    }
    out.pe += p;
    for (std::size_t i = 0; i < h.size(); ++i) out.posterior[h[i]][static_cast<std::size_t>(s[i])] += p;
  });
  if (out.pe > 0.0) {
    for (auto& entry : out.posterior) {
      for (double& x : entry.second) x /= out.pe;
    }
  }
  return out;
}

// Enumerate in wide weights: posteriors exact however far below the
// smallest double the weights lie; pe is 0 below the range of a double,
// logPe keeps the size.
inline BruteForce EnumerateWide(VYN_network& net, const std::map<int, int>& fixed = {}, bool hard = true) {
  std::map<int, std::vector<WideWeight>> mass;
  WideWeight total;
  ForEachConfiguration<WideWeight>(net, fixed, hard,
                                   [&](const std::vector<int>& h, const std::vector<int>& s, const WideWeight& p) {
                                     if (mass.empty()) {
                                       for (int x : h) mass[x].assign(static_cast<std::size_t>(Outcomes(net, x)), {});
                                     }
                                     total += p;
                                     for (std::size_t i = 0; i < h.size(); ++i) {
                                       mass[h[i]][static_cast<std::size_t>(s[i])] += p;
                                     }
                                   });
  BruteForce out;
  out.logPe = total.Log();
  out.pe = total.e < -1100 ? 0.0 : std::ldexp(total.m, static_cast<int>(total.e));
  for (const auto& entry : mass) {
    for (const WideWeight& w : entry.second) out.posterior[entry.first].push_back(w.Over(total));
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

// 2 to maxNodes (at most 12) nodes of two to four outcomes with a joint state
// space of at most 2^17 configurations, each with up to three parents among
// the earlier nodes: CPTs (rows with zeros, some deterministic) and noisy-MAX
// nodes. A polytree takes its parents from distinct earlier trees, so the
// undirected graph stays a forest, and has CPTs only.
inline RandomNet MakeRandom(VYN_network& net, std::mt19937& rng, int maxNodes = 12, bool polytree = false) {
  Builder b(net);
  std::uniform_int_distribution<int> count(2, maxNodes), outcomes(2, 4), maxParents(0, 3);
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
    if (joint * m > 131072.0) m = 2;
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

// How the tables of a random network stray from distributions: a column of
// zeros here and there, columns that sum to 1.3, or a network of total
// weight 0 (a node whose columns are all zeros).
enum class Weights { kProper, kZeroColumns, kScaledColumns, kZeroTotal };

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
  }
  return "?";
}

// Changes the CPTs of a random network (MakeRandom) as `w` says: about one
// CPT node in three with parents gets one column zeroed or scaled by 1.3;
// for kZeroTotal every column of one CPT node becomes zeros. Noisy-MAX nodes
// stay as they are.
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
  for (int h : cpts) {
    if (net.NumParents(h) == 0 || coin(rng) >= 0.35) continue;
    change(h, [&](Table& t, int m, int columns) {
      const int c = std::uniform_int_distribution<int>(0, columns - 1)(rng);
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
