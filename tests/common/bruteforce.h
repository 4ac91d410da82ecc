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

// Enumerates the joint distribution of the whole network. Hard evidence
// (VYN_VALUE_EVIDENCE) fixes its node unless `hard` is false; soft evidence
// multiplies each outcome by its weight.
inline BruteForce Enumerate(VYN_network& net, bool hard = true) {
  VYN_intArray all;
  net.GetAllNodes(all);
  std::vector<int> h, n, fixed;
  std::vector<std::vector<double>> soft;
  std::map<int, int> index;
  for (int i = 0; i < all.NumItems(); ++i) {
    int x = all.Subscript(i);
    index[x] = static_cast<int>(h.size());
    h.push_back(x);
    n.push_back(Outcomes(net, x));
    VYN_nodeValue* v = net.GetNode(x)->Value();
    fixed.push_back(hard && (v->GetValueFlags() & VYN_VALUE_EVIDENCE) ? v->GetEvidence() : -1);
    std::vector<double> w;
    if (v->GetValueFlags() & VYN_VALUE_SOFT_EVIDENCE) {
      EXPECT_EQ(v->GetSoftEvidence(w), VYN_NO_ERROR);
    }
    soft.push_back(w);
  }
  BruteForce out;
  for (std::size_t i = 0; i < h.size(); ++i) out.posterior[h[i]].assign(static_cast<std::size_t>(n[i]), 0.0);
  std::vector<int> s(h.size(), 0);
  for (std::size_t i = 0; i < h.size(); ++i) {
    if (fixed[i] >= 0) s[i] = fixed[i];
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
    out.pe += p;
    for (std::size_t i = 0; i < h.size(); ++i) out.posterior[h[i]][static_cast<std::size_t>(s[i])] += p;
    std::size_t i = 0;
    for (; i < h.size(); ++i) {
      if (fixed[i] >= 0) continue;
      if (++s[i] < n[i]) break;
      s[i] = 0;
    }
    if (i == h.size()) break;
  }
  if (out.pe > 0.0) {
    for (auto& entry : out.posterior) {
      for (double& x : entry.second) x /= out.pe;
    }
  }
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

// 2 to 12 nodes with a joint state space of at most 2^17 configurations.
inline RandomNet MakeRandom(VYN_network& net, std::mt19937& rng) {
  Builder b(net);
  std::uniform_int_distribution<int> count(2, 12), outcomes(2, 4), maxParents(0, 3);
  std::uniform_real_distribution<double> coin(0.0, 1.0), weight(0.05, 1.0);
  auto distribution = [&](int n, bool deterministic) {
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
  };
  RandomNet out;
  const int n = count(rng);
  double joint = 1.0;
  for (int i = 0; i < n; ++i) {
    int m = outcomes(rng);
    if (joint * m > 131072.0) m = 2;
    joint *= m;
    std::vector<int> parents;
    int want = std::min(maxParents(rng), i);
    while (static_cast<int>(parents.size()) < want) {
      int p = out.handles[static_cast<std::size_t>(std::uniform_int_distribution<int>(0, i - 1)(rng))];
      if (std::find(parents.begin(), parents.end(), p) == parents.end()) parents.push_back(p);
    }
    std::string id = "N" + std::to_string(i);
    Table t;
    if (!parents.empty() && coin(rng) < 0.35) {
      for (int p : parents) {
        int pn = Outcomes(net, p);
        for (int k = 0; k < pn; ++k) {
          Table row = k == pn - 1 ? Table(static_cast<std::size_t>(m), 0.0) : distribution(m, false);
          if (k == pn - 1) row.back() = 1.0;
          t.insert(t.end(), row.begin(), row.end());
        }
      }
      Table leak = distribution(m, false);
      t.insert(t.end(), leak.begin(), leak.end());
      out.handles.push_back(b.Max(id, m, parents, t));
      continue;
    }
    int runs = 1;
    for (int p : parents) runs *= Outcomes(net, p);
    for (int r = 0; r < runs; ++r) {
      Table row = distribution(m, coin(rng) < 0.15);
      t.insert(t.end(), row.begin(), row.end());
    }
    out.handles.push_back(b.Cpt(id, m, parents, t));
  }
  return out;
}

}  // namespace vyntest

#endif  // VYN_TESTS_BRUTEFORCE_H
