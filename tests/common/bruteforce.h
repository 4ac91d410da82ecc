// The brute-force oracle of the inference tests: enumeration of the joint
// distribution of a whole (small) network, forward sampling, and the seeded
// random networks that the exact and approximate algorithms are checked on.
#ifndef VYN_TESTS_BRUTEFORCE_H
#define VYN_TESTS_BRUTEFORCE_H

#include "foundation/dmatrix.h"
#include "foundation/intarray.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodedef.h"
#include "network/nodeval.h"
#include "netbuild.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace vyntest {

struct BruteForce {
  double pe = 0.0;                               // mass of the evidence
  std::map<int, std::vector<double>> posterior;  // handle -> P(node | evidence)
};

// Calls visit(handles, states, p) for every configuration of the whole
// network: handles in handle order, states[i] the outcome of handles[i], p
// the product of the tables and of the soft-evidence weights. Hard evidence
// (VYN_VALUE_EVIDENCE) fixes its node unless `hard` is false, and every entry
// of `fixed` (handle -> outcome) fixes its node.
template <typename Visit>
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
    double p = 1.0;
    for (std::size_t i = 0; i < h.size() && p != 0.0; ++i) {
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
// handles are in that order in the random networks).
inline std::vector<int> Sample(VYN_network& net, const std::vector<int>& handles, std::mt19937& rng) {
  std::map<int, int> state;
  std::uniform_real_distribution<double> u(0.0, 1.0);
  for (int h : handles) {
    const VYN_Dmatrix& t = Cpt(net, h);
    const VYN_intArray& ps = net.GetParents(h);
    int idx = 0;
    for (int k = 0; k < ps.NumItems(); ++k) idx = idx * Outcomes(net, ps.Subscript(k)) + state[ps.Subscript(k)];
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

}  // namespace vyntest

#endif  // VYN_TESTS_BRUTEFORCE_H
