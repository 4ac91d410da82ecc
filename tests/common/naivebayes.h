// A naive Bayes classifier built in code, a root with thousands of children
// where enumeration is out of reach, and its beliefs and probability of
// evidence in closed form: the root's from the sum of the children's
// log-weights (its largest term taken out first, so nothing underflows
// however many children there are), an unobserved child's as the mixture
// of its table's rows, each divided by its sum, under the root's belief.
//
//             R
//          /  |  \    n children, each with R its only parent
//        C0  C1 ... C(n-1)
//
// The drawn children's rows lie within 2% of uniform, so that the evidence
// of every child leaves the root's belief well inside (0, 1) while the
// product of the children's messages is about (1/m)^n: below the smallest
// double past about 1,074 two-state children. A row that does not sum to 1
// weighs the root's outcome by its sum while its child is unobserved (the
// network then weighs other than 1, and every belief is divided by that
// weight).
#ifndef VYN_TESTS_NAIVEBAYES_H
#define VYN_TESTS_NAIVEBAYES_H

#include "foundation/errorstrings.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodedef.h"
#include "network/nodeval.h"
#include "netbuild.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <random>
#include <string>
#include <vector>

namespace vyntest {

struct NaiveBayes {
  int root = -1;
  std::vector<int> children;  // handles
  Table prior;
  std::vector<Table> tables;  // per child: the rows under each root outcome
  std::vector<int> evidence;  // per child: the observed outcome, -1 none
};

// Which children are observed: none, all, or all but every 97th.
enum class Observed { kNone, kAll, kAllButSome };

// The network of a root with the prior and n children of childOutcomes
// outcomes, none observed: rows(i) gives child i's table (its rows under
// each root outcome). Nodes are added without the identifier and cycle
// tests, into a node table sized for them at once.
template <class Rows>
NaiveBayes BuildNaiveBayes(VYN_network& net, int n, const Table& prior, int childOutcomes, Rows rows) {
  NaiveBayes nb;
  nb.prior = prior;
  net.readingFlags = VYN_SUPPRESS_ID_IN_USE | VYN_SUPPRESS_ACYCLIC;
  EXPECT_EQ(net.ReCreate(n + 1, n + 1), VYN_NO_ERROR);
  Builder b(net);
  nb.root = b.Cpt("R", static_cast<int>(prior.size()), {}, prior);
  for (int i = 0; i < n; ++i) {
    nb.tables.push_back(rows(i));
    nb.children.push_back(b.Cpt("C" + std::to_string(i), childOutcomes, {nb.root}, nb.tables.back()));
  }
  nb.evidence.assign(static_cast<std::size_t>(n), -1);
  net.readingFlags = 0;
  return nb;
}

// Replaces the evidence as a user does, relevance on: all evidence cleared,
// then child i observed in outcome(i) (-1: not observed), one after another.
template <class Outcome>
void ObserveNaiveBayes(VYN_network& net, NaiveBayes& nb, Outcome outcome) {
  EXPECT_EQ(net.ClearAllEvidence(), VYN_NO_ERROR);
  for (std::size_t i = 0; i < nb.children.size(); ++i) {
    nb.evidence[i] = outcome(static_cast<int>(i));
    if (nb.evidence[i] >= 0) {
      EXPECT_EQ(net.GetNode(nb.children[i])->Value()->SetEvidence(nb.evidence[i]), VYN_NO_ERROR);
    }
  }
}

// A drawn root of rootOutcomes outcomes with n children of childOutcomes
// outcomes, their rows within 2% of uniform, drawn from the seed. Improper
// (a two-outcome root): child i's row under root outcome r is scaled to sum
// to 0.8 when i + r is even and to 0.2 when it is odd, so that neighbouring
// children cancel each other's weights, and the last three children's rows
// sum to 0.9 and 0.5, which tilts the root by (0.9 / 0.5)^3 unobserved.
inline NaiveBayes MakeNaiveBayes(VYN_network& net, int n, int rootOutcomes, int childOutcomes, unsigned seed,
                                 bool improper = false) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> spread(-0.02, 0.02), weight(0.2, 1.0);
  Table prior;
  double sum = 0.0;
  for (int r = 0; r < rootOutcomes; ++r) sum += prior.emplace_back(weight(rng));
  for (double& p : prior) p /= sum;
  return BuildNaiveBayes(net, n, prior, childOutcomes, [&](int i) {
    Table t;
    for (int r = 0; r < rootOutcomes; ++r) {
      double rowSum = 1.0;
      if (improper) rowSum = i >= n - 3 ? (r == 0 ? 0.9 : 0.5) : (i + r) % 2 == 0 ? 0.8 : 0.2;
      Table row(static_cast<std::size_t>(childOutcomes));
      double total = 0.0;
      for (double& x : row) total += (x = 1.0 + spread(rng));
      for (double x : row) t.push_back(rowSum * x / total);
    }
    return t;
  });
}

// Evidence on none, all, or all but every 97th child, in outcomes drawn
// from the seed independent of the root.
inline void ObserveNaiveBayes(VYN_network& net, NaiveBayes& nb, Observed observed, unsigned seed) {
  std::mt19937 rng(seed);
  const int outcomes = Outcomes(net, nb.children.front());
  std::uniform_int_distribution<int> draw(0, outcomes - 1);
  ObserveNaiveBayes(net, nb, [&](int i) {
    const int e = draw(rng);
    return observed == Observed::kAll || (observed == Observed::kAllButSome && i % 97 != 0) ? e : -1;
  });
}

// A two-state root of prior (0, 1) with n two-state children, each
// observed in outcome 0, which outcome 0 of the root makes nine times as
// likely as outcome 1 does: the evidence favours by 9^n the outcome that
// the prior rules out, yet is possible, and the root's belief is (0, 1).
inline NaiveBayes MakeLopsidedNaiveBayes(VYN_network& net, int n) {
  NaiveBayes nb = BuildNaiveBayes(net, n, {0.0, 1.0}, 2, [](int) { return Table{0.9, 0.1, 0.1, 0.9}; });
  ObserveNaiveBayes(net, nb, [](int) { return 0; });
  return nb;
}

// Per root outcome, the logarithm of the prior times every child's weight:
// the entry of its evidence, or with all == false for an unobserved child
// the sum of its row (with all == true every child counts its row's sum).
inline std::vector<double> NaiveBayesLogWeights(const NaiveBayes& nb, bool all) {
  const std::size_t k = nb.prior.size();
  std::vector<double> logs(k, 0.0);
  for (std::size_t r = 0; r < k; ++r) logs[r] = nb.prior[r] > 0.0 ? std::log(nb.prior[r]) : -INFINITY;
  for (std::size_t i = 0; i < nb.children.size(); ++i) {
    const int e = all ? -1 : nb.evidence[i];
    const Table& t = nb.tables[i];
    const std::size_t m = t.size() / k;
    for (std::size_t r = 0; r < k; ++r) {
      double w = 0.0;
      if (e >= 0) {
        w = t[r * m + static_cast<std::size_t>(e)];
      } else {
        for (std::size_t c = 0; c < m; ++c) w += t[r * m + c];
      }
      logs[r] += std::log(w);
    }
  }
  return logs;
}

// log(sum(exp(logs))), its largest term taken out first.
inline double NaiveBayesLogSum(const std::vector<double>& logs) {
  const double top = *std::max_element(logs.begin(), logs.end());
  double sum = 0.0;
  for (double l : logs) sum += std::exp(l - top);
  return top + std::log(sum);
}

// P(R | evidence).
inline Table NaiveBayesRoot(const NaiveBayes& nb) {
  const std::vector<double> logs = NaiveBayesLogWeights(nb, false);
  const double total = NaiveBayesLogSum(logs);
  Table belief;
  for (double l : logs) belief.push_back(std::exp(l - total));
  return belief;
}

// The natural logarithm of the probability of the evidence: the weight of
// the network with its evidence over its weight without.
inline double NaiveBayesLogEvidence(const NaiveBayes& nb) {
  return NaiveBayesLogSum(NaiveBayesLogWeights(nb, false)) - NaiveBayesLogSum(NaiveBayesLogWeights(nb, true));
}

// P(child i | evidence) of an unobserved child, from the root's belief.
inline Table NaiveBayesChild(const NaiveBayes& nb, const Table& root, std::size_t i) {
  const std::size_t k = root.size();
  const Table& t = nb.tables[i];
  const std::size_t m = t.size() / k;
  Table belief(m, 0.0);
  for (std::size_t r = 0; r < k; ++r) {
    double rowSum = 0.0;
    for (std::size_t c = 0; c < m; ++c) rowSum += t[r * m + c];
    for (std::size_t c = 0; c < m; ++c) belief[c] += root[r] * t[r * m + c] / rowSum;
  }
  return belief;
}

// The root and every unobserved child are valid with their closed-form
// beliefs to within tol; every observed child is valid with 1 at its
// outcome.
inline void ExpectNaiveBayesBeliefs(VYN_network& net, const NaiveBayes& nb, double tol) {
  const Table root = NaiveBayesRoot(nb);
  auto expect = [&](int h, const Table& want, const char* what) {
    SCOPED_TRACE(std::string(what) + " " + net.GetNode(h)->GetId());
    ASSERT_TRUE(net.GetNode(h)->Value()->IsValueValid());
    const std::vector<double> got = Beliefs(net, h);
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t s = 0; s < got.size(); ++s) ASSERT_NEAR(got[s], want[s], tol) << "outcome " << s;
  };
  expect(nb.root, root, "root");
  if (::testing::Test::HasFatalFailure()) return;
  for (std::size_t i = 0; i < nb.children.size(); ++i) {
    const int e = nb.evidence[i];
    Table want;
    if (e >= 0) {
      want.assign(nb.tables[i].size() / root.size(), 0.0);
      want[static_cast<std::size_t>(e)] = 1.0;
    } else {
      want = NaiveBayesChild(nb, root, i);
    }
    expect(nb.children[i], want, e >= 0 ? "observed child" : "child");
    if (::testing::Test::HasFatalFailure()) return;
  }
}

}  // namespace vyntest

#endif  // VYN_TESTS_NAIVEBAYES_H
