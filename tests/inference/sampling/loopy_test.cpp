// Loopy belief propagation: deterministic runs, the first pass in closed
// form, exactness on polytrees against the default join tree, the reference
// marginals of the shared networks, and evidence that the parents make
// impossible.
//
// Hand-drawn graphs (arcs point down; * marks evidence):
//
//   diamond:   A          impossible:  A
//             / \                      |
//            B   C                     B* (an outcome A never gives)
//             \ /
//              D
//              |
//              E*
//
// Random polytrees: each node takes up to two parents from different trees
// of the forest built so far.

#include "inference/sampling/sampling.h"

#include "foundation/errorstrings.h"
#include "network/algparams.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodeval.h"
#include "bruteforce.h"
#include "netbuild.h"
#include "samplingtest.h"
#include "shareddata.h"
#include "vyntest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace loopy_test {
namespace {

using samplingtest::BeliefsOf;
using samplingtest::MaxError;
using samplingtest::SamplingTest;
using samplingtest::Value;
using vyntest::Builder;
using vyntest::Table;

void SetPasses(VYN_network& net, int passes) {
  VYN_EPISParams params = net.GetEPISParams();
  params.proplen = passes;
  ASSERT_EQ(net.SetEPISParams(params), VYN_NO_ERROR);
}

int RunLoopy(VYN_network& net) {
  net.SetDefaultBNAlgorithm(VYN_ALG_BN_LBP);
  net.InvalidateAllBeliefs();
  return net.UpdateBeliefs();
}

TEST_F(SamplingTest, LoopyRunsAreDeterministic) {
  std::mt19937 rng(31);
  for (int trial = 0; trial < 10; ++trial) {
    SCOPED_TRACE(trial);
    VYN_network net;
    vyntest::RandomNet r = samplingtest::RandomWithEvidence(net, rng);
    SetPasses(net, 7);
    ASSERT_EQ(RunLoopy(net), VYN_NO_ERROR);
    std::map<int, std::vector<double>> first;
    for (int h : r.handles) first[h] = BeliefsOf(net, h);
    ASSERT_EQ(RunLoopy(net), VYN_NO_ERROR);
    for (int h : r.handles) EXPECT_EQ(BeliefsOf(net, h), first[h]);
  }
}

// In the only pass every message is still uniform: a node's belief is its
// evidence vector times the average of its table's rows, normalised. No
// node is a target and only the leaf is observed, so the reduced network
// is the network itself.
TEST_F(SamplingTest, OnePassGivesEvidenceTimesTheAverageRow) {
  VYN_network net;
  Builder b(net);
  int a = b.Cpt("A", 2, {}, {0.3, 0.7});
  int bb = b.Cpt("B", 3, {a}, {0.2, 0.5, 0.3, 0.6, 0.3, 0.1});
  int c = b.Cpt("C", 2, {a}, {0.9, 0.1, 0.4, 0.6});
  int d = b.Cpt("D", 2, {bb, c}, {0.9, 0.1, 0.8, 0.2, 0.5, 0.5, 0.4, 0.6, 0.3, 0.7, 0.25, 0.75});
  int e = b.Cpt("E", 3, {d}, {0.5, 0.3, 0.2, 0.1, 0.1, 0.8});
  b.Evidence(e, 2);
  SetPasses(net, 1);
  ASSERT_EQ(RunLoopy(net), VYN_NO_ERROR);
  for (int h : {a, bb, c, d}) {
    SCOPED_TRACE(net.GetNode(h)->GetId());
    const VYN_Dmatrix& t = vyntest::Cpt(net, h);
    const int n = vyntest::Outcomes(net, h);
    const int rows = t.GetSize() / n;
    std::vector<double> want(static_cast<std::size_t>(n), 0.0);
    for (int k = 0; k < t.GetSize(); ++k) want[static_cast<std::size_t>(k % n)] += t.GetItems()[k] / rows;
    double sum = std::accumulate(want.begin(), want.end(), 0.0);
    std::vector<double> got = BeliefsOf(net, h);
    for (int x = 0; x < n; ++x) EXPECT_NEAR(got[static_cast<std::size_t>(x)], want[static_cast<std::size_t>(x)] / sum, 1e-12);
  }
  EXPECT_EQ(BeliefsOf(net, e), (std::vector<double>{0.0, 0.0, 1.0}));
}

// Polytrees

std::vector<int> MakePolytree(VYN_network& net, std::mt19937& rng) {
  Builder b(net);
  std::uniform_int_distribution<int> count(3, 14), outcomes(2, 3);
  std::uniform_real_distribution<double> weight(0.0, 1.0);
  std::vector<int> handles, tree;  // tree: the forest's root index of each node
  auto find = [&tree](int i) {
    while (tree[static_cast<std::size_t>(i)] != i) i = tree[static_cast<std::size_t>(i)];
    return i;
  };
  const int n = count(rng);
  for (int i = 0; i < n; ++i) {
    std::vector<int> parents;
    tree.push_back(i);
    for (int tries = 0; tries < 2 && i > 0; ++tries) {
      int p = std::uniform_int_distribution<int>(0, i - 1)(rng);
      if (find(p) == find(i)) continue;
      tree[static_cast<std::size_t>(find(p))] = find(i);
      parents.push_back(handles[static_cast<std::size_t>(p)]);
    }
    int m = outcomes(rng);
    int runs = 1;
    for (int p : parents) runs *= vyntest::Outcomes(net, p);
    Table t;
    for (int r = 0; r < runs; ++r) {
      Table row(static_cast<std::size_t>(m));
      double sum = 0.0;
      for (double& x : row) sum += (x = weight(rng) < 0.15 ? 0.0 : weight(rng));
      if (sum == 0.0) sum = row[0] = 1.0;
      for (double& x : row) t.push_back(x / sum);
    }
    handles.push_back(b.Cpt("N" + std::to_string(i), m, parents, t));
  }
  return handles;
}

TEST_F(SamplingTest, LoopyIsExactOnRandomPolytrees) {
  std::mt19937 rng(4242);
  for (int trial = 0; trial < 40; ++trial) {
    SCOPED_TRACE(trial);
    VYN_network net;
    std::vector<int> handles = MakePolytree(net, rng);
    std::vector<int> sample = vyntest::Sample(net, handles, rng);
    for (std::size_t i = 0; i < handles.size(); i += 3) {
      if (!Value(net, handles[i])->IsObserved()) Value(net, handles[i])->SetEvidence(sample[i]);
    }
    std::map<std::string, std::vector<double>> exact = samplingtest::ExactMarginals(net);
    SetPasses(net, static_cast<int>(handles.size()));
    ASSERT_EQ(RunLoopy(net), VYN_NO_ERROR);
    EXPECT_LE(MaxError(net, exact), 1e-9);
  }
}

// The passes limit how far a root's prior travels too, not only evidence:
// on a chain without evidence a node k steps below the root has its exact
// belief from k + 1 passes on, and keeps the belief of an earlier pass
// before that (the values the README quotes).
TEST_F(SamplingTest, PassesLimitHowFarTheRootsPriorTravels) {
  VYN_network net;
  Builder b(net);
  std::vector<int> chain = {b.Cpt("N0", 2, {}, {0.3, 0.7})};
  for (int i = 1; i < 9; ++i) chain.push_back(b.Cpt("N" + std::to_string(i), 2, {chain.back()}, {0.8, 0.2, 0.4, 0.6}));
  const vyntest::BruteForce truth = vyntest::Enumerate(net);
  SetPasses(net, 5);
  ASSERT_EQ(RunLoopy(net), VYN_NO_ERROR);
  for (int k = 0; k < 9; ++k) {
    SCOPED_TRACE(k);
    const double got = BeliefsOf(net, chain[k])[0];
    if (k < 5) {
      EXPECT_NEAR(got, truth.posterior.at(chain[k])[0], 1e-9);
    } else {
      EXPECT_NEAR(got, 0.664960, 5e-7);
      EXPECT_GT(std::fabs(got - truth.posterior.at(chain[k])[0]), 1e-4);
    }
  }
  SetPasses(net, 9);
  ASSERT_EQ(RunLoopy(net), VYN_NO_ERROR);
  vyntest::ExpectBeliefs(net, truth, chain, 1e-9, "9 passes");
}

// Evidence travels one step a pass, after a first pass that leaves every
// message uniform: on the same chain, hard evidence on the last node
// changes the nodes fewer steps away than the passes and no node further
// away (the README's figures), soft evidence one step less (it comes
// through its likelihood node); the first node has its exact belief from 9
// passes on with hard evidence, from 10 with soft evidence.
TEST_F(SamplingTest, PassesLimitHowFarEvidenceTravels) {
  VYN_network net;
  Builder b(net);
  std::vector<int> chain = {b.Cpt("N1", 2, {}, {0.3, 0.7})};
  for (int i = 2; i <= 9; ++i) chain.push_back(b.Cpt("N" + std::to_string(i), 2, {chain.back()}, {0.8, 0.2, 0.4, 0.6}));
  const int last = chain.back();
  SetPasses(net, 5);
  ASSERT_EQ(RunLoopy(net), VYN_NO_ERROR);
  std::vector<double> unobserved;
  for (int h : chain) unobserved.push_back(BeliefsOf(net, h)[0]);

  struct Case {
    const char* name;
    bool soft;
    int reach;  // the farthest node reached with 5 passes, in steps from the last
    int exact;  // the passes that give every node its exact belief
  };
  for (const Case& c : {Case{"hard", false, 4, 9}, Case{"soft", true, 3, 10}}) {
    SCOPED_TRACE(c.name);
    net.ClearAllEvidence();
    if (c.soft) {
      ASSERT_EQ(Value(net, last)->SetSoftEvidence({0.9, 0.1}), VYN_NO_ERROR);
    } else {
      b.Evidence(last, 0);
    }
    const vyntest::BruteForce truth = vyntest::Enumerate(net);
    SetPasses(net, 5);
    ASSERT_EQ(RunLoopy(net), VYN_NO_ERROR);
    for (int steps = 1; steps <= 8; ++steps) {
      SCOPED_TRACE(steps);
      const std::size_t k = chain.size() - 1 - static_cast<std::size_t>(steps);
      const double got = BeliefsOf(net, chain[k])[0];
      if (steps <= c.reach) {
        EXPECT_GT(std::fabs(got - unobserved[k]), 1e-4);
      } else {
        EXPECT_EQ(got, unobserved[k]);
      }
    }
    SetPasses(net, c.exact - 1);
    ASSERT_EQ(RunLoopy(net), VYN_NO_ERROR);
    EXPECT_GT(std::fabs(BeliefsOf(net, chain[0])[0] - truth.posterior.at(chain[0])[0]), 1e-6);
    SetPasses(net, c.exact);
    ASSERT_EQ(RunLoopy(net), VYN_NO_ERROR);
    vyntest::ExpectBeliefs(net, truth, chain, 1e-9, "exact");
  }
}

// A root with more children than the sample net keeps without allocating.
TEST_F(SamplingTest, LoopyIsExactOnAWideStar) {
  VYN_network net;
  Builder b(net);
  int root = b.Cpt("R", 3, {}, {0.2, 0.5, 0.3});
  for (int i = 0; i < 30; ++i) {
    int child = b.Cpt("C" + std::to_string(i), 2, {root}, {0.9 - 0.02 * i, 0.1 + 0.02 * i, 0.5, 0.5, 0.3, 0.7});
    if (i % 3 == 0) b.Evidence(child, i % 2);
  }
  std::map<std::string, std::vector<double>> exact = samplingtest::ExactMarginals(net);
  SetPasses(net, 3);
  ASSERT_EQ(RunLoopy(net), VYN_NO_ERROR);
  EXPECT_LE(MaxError(net, exact), 1e-9);
}

TEST_F(SamplingTest, LoopyIsExactOnSharedPolytrees) {
  VYN_REQUIRE_SHARED_DATA(dir);
  for (const char* name : {"cancer", "earthquake"}) {
    SCOPED_TRACE(name);
    VYN_network net;
    ASSERT_EQ(net.ReadFile((dir + "/vyn/" + name + ".vyn").c_str(), VYN_FORMAT_VYN, nullptr), VYN_NO_ERROR);
    for (int observed : {-1, net.GetFirstNode(), net.GetLastNode()}) {
      net.ClearAllEvidence();
      if (observed >= 0) {
        ASSERT_EQ(Value(net, observed)->SetEvidence(1), VYN_NO_ERROR);
      }
      std::map<std::string, std::vector<double>> exact = samplingtest::ExactMarginals(net);
      SetPasses(net, net.GetNumberOfNodes());
      ASSERT_EQ(RunLoopy(net), VYN_NO_ERROR);
      EXPECT_LE(MaxError(net, exact), 1e-9) << "evidence on " << observed;
    }
  }
}

// Shared networks with loops

struct LoopyCase {
  const char* network;
  int passes;
  bool withEvidence;  // every case, or only the one without evidence
  double bound;       // 0: printed, not bounded
};

const LoopyCase kLoopy[] = {
    {"hepar2", 5, true, 0.02},      {"asia", 5, true, 0.02},       {"child", 5, true, 0.03},
    {"win95pts", 20, false, 0.02},  {"alarm", 5, true, 0.0},       {"insurance", 5, true, 0.0},
    {"andes", 5, true, 0.0},
};

std::string LoopyCaseName(const ::testing::TestParamInfo<LoopyCase>& param) {
  return std::string(param.param.network) + "_" + std::to_string(param.param.passes);
}
void PrintTo(const LoopyCase& c, std::ostream* os) { *os << c.network << ", " << c.passes << " passes"; }

class SharedLoopyTest : public SamplingTest, public ::testing::WithParamInterface<LoopyCase> {};

TEST_P(SharedLoopyTest, ReferenceMarginals) {
  VYN_REQUIRE_SHARED_DATA(dir);
  const LoopyCase& lc = GetParam();
  std::string base = dir + "/vyn/" + lc.network;
  VYN_network net;
  ASSERT_EQ(net.ReadFile((base + ".vyn").c_str(), VYN_FORMAT_VYN, nullptr), VYN_NO_ERROR);
  std::vector<vyntest::RefCase> cases = vyntest::ReadRef(base + ".ref");
  ASSERT_FALSE(cases.empty());
  SetPasses(net, lc.passes);
  for (std::size_t k = 0; k < (lc.withEvidence ? cases.size() : 1); ++k) {
    SCOPED_TRACE("case " + std::to_string(k));
    vyntest::EnterEvidence(net, cases[k]);
    ASSERT_EQ(RunLoopy(net), VYN_NO_ERROR);
    double error = MaxError(net, cases[k].marginals);
    std::printf("loopy %s, %d passes, case %zu: largest error %.4f\n", lc.network, lc.passes, k, error);
    if (lc.bound > 0.0) {
      EXPECT_LT(error, lc.bound);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Networks, SharedLoopyTest, ::testing::ValuesIn(kLoopy),
                         LoopyCaseName);

// Failure

// Loopy propagation follows the exact algorithms where the evidence has
// probability 0: refused before it runs, naming the first node of the
// part, which keeps no valid beliefs.
TEST_F(SamplingTest, EvidenceThatTheParentsMakeImpossibleIsRefusedBeforeWriting) {
  ExpectMessages();
  VYN_network net;
  Builder b(net);
  int a = b.Cpt("A", 2, {}, {0.4, 0.6});
  int bb = b.Cpt("B", 3, {a}, {0.5, 0.5, 0.0, 0.2, 0.8, 0.0});
  net.networkFlags = 0;  // the evidence is refused otherwise
  b.Evidence(bb, 2);
  ErrorH.Flush();
  EXPECT_EQ(RunLoopy(net), VYN_OUT_OF_RANGE);
  EXPECT_EQ(vyntest::TakeLoggedMessages(),
            std::vector<std::string>{"The evidence is impossible: the beliefs of node [A] cannot be computed"});
  EXPECT_FALSE(Value(net, a)->IsValueValid());
}

}  // namespace
}  // namespace loopy_test
