// The second join-tree engine: its tree (JointTree) on reduced networks and
// the driver of algorithm 10. The clusters and separators of small graphs,
// the elimination's keys, belief hosts, a separator filled by evidence,
// states fixed by the reduction, family beliefs, copies and assignments, the
// most probable configuration, and the size limits; through the public API,
// tables that do not sum to 1 or lie far below 1 against enumeration and a
// deep chain against its closed form, and evidence that favours by 9^n a root outcome the
// prior rules out (in a star and one level deeper) against the closed form
// and algorithm 0. Beliefs of algorithm 10 on the random and shared networks
// are checked with the other exact algorithms in tsclustering_test.cpp, on a
// root with up to 100,000 children in naivebayes_test.cpp.
//
// Hand-drawn graphs (arcs point down):
//
//   chain:  A      v-structure:  A   B     copy (most probable configuration):
//           |                     \ /        A -> B -> C, B copies A, C has three
//           B                      C         outcomes and is certain only under
//           |                                B's rarer state
//           C
//
//   deep chain:  X0 -> X1 -> ... -> X(n-1)
//
// Trees are built on the reduced copy of a whole network (VYN_rNetwork with
// its evidence, nothing cut), so every node of the network is a node of the
// tree.

#include "inference/exact/jointree.h"

#include "foundation/dmatrix.h"
#include "foundation/doublearray.h"
#include "foundation/errorstrings.h"
#include "foundation/intarray.h"
#include "inference/exact/clique.h"
#include "inference/exact/clustering.h"
#include "inference/exact/lsnode.h"
#include "inference/exact/r_node.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodedef.h"
#include "network/nodeval.h"
#include "bruteforce.h"
#include "naivebayes.h"
#include "netbuild.h"
#include "vyntest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace jointree_test {
namespace {

using vyntest::operator<<;
using vyntest::Beliefs;
using vyntest::BruteForce;
using vyntest::Builder;
using vyntest::Doubles;
using vyntest::Enumerate;
using vyntest::MakeRandom;
using vyntest::Outcomes;
using vyntest::RandomNet;
using vyntest::Sample;

// The handle of the network node behind a position of the reduced network.
int HandleAt(const VYN_rNetwork& rnet, int position) { return rnet.GetNode(position)->node->Handle(); }

std::string Ids(VYN_network& net, const VYN_rNetwork& rnet, const std::vector<int>& positions) {
  std::vector<std::string> ids;
  for (int p : positions) ids.push_back(net.GetNode(HandleAt(rnet, p))->GetId());
  std::sort(ids.begin(), ids.end());
  std::string out;
  for (const std::string& id : ids) out += id;
  return "{" + out + "}";
}

// The clusters and separators of a tree as sorted sets of identifiers.
std::multiset<std::string> ClusterSets(VYN_network& net, const VYN_rNetwork& rnet, const JointTree& tree) {
  std::multiset<std::string> out;
  for (int c = 0; c < tree.GetNumClusters(); ++c) {
    const cluster* x = tree.GetCluster(c);
    std::vector<int> positions;
    for (int i = 0; i < x->nodeCount; ++i) positions.push_back(x->nodes.Subscript(i));
    out.insert(Ids(net, rnet, positions));
  }
  return out;
}

std::multiset<std::string> SeparatorSets(VYN_network& net, const VYN_rNetwork& rnet, const JointTree& tree) {
  std::multiset<std::string> out;
  for (int i = 0; i < tree.GetNumSepsets(); ++i) {
    std::vector<int> positions;
    for (const SepsetNode& n : tree.GetSepset(i)->nodes) positions.push_back(n.position);
    out.insert(Ids(net, rnet, positions));
  }
  return out;
}

// Every node's beliefs, in handle order, to compare runs bit for bit.
std::vector<double> AllBeliefs(VYN_network& net) {
  std::vector<double> out;
  for (int h = net.GetFirstNode(); h >= 0; h = net.GetNextNode(h)) {
    std::vector<double> b = Beliefs(net, h);
    out.insert(out.end(), b.begin(), b.end());
    out.push_back(net.GetNode(h)->Value()->IsValueValid() ? 1.0 : 0.0);
  }
  return out;
}

bool SameBits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// Evidence from one forward sample on up to `most` random nodes.
void SampledEvidence(VYN_network& net, const RandomNet& r, std::mt19937& rng, int most) {
  const std::vector<int> sample = Sample(net, r.handles, rng);
  std::uniform_int_distribution<int> pick(0, static_cast<int>(r.handles.size()) - 1), few(0, most);
  for (int k = few(rng); k > 0; --k) {
    std::size_t i = static_cast<std::size_t>(pick(rng));
    VYN_nodeValue* v = net.GetNode(r.handles[i])->Value();
    if (!v->IsObserved()) {
      ASSERT_EQ(v->SetEvidence(sample[i]), VYN_NO_ERROR);
    }
  }
}

class LsTreeTest : public vyntest::VynTest {
 protected:
  VYN_network net;
  Builder b{net};
};

// Structure

enum class Shape { kChain, kVStructure, kSingleNode, kTwoRoots };

struct ShapeCase {
  const char* name;
  Shape shape;
  std::multiset<std::string> clusters;
  std::multiset<std::string> separators;
  int potentials;  // entries of all potentials
};

const ShapeCase kShapes[] = {
    {"Chain", Shape::kChain, {"{AB}", "{BC}"}, {"{B}"}, 4 + 4 + 2},
    {"VStructure", Shape::kVStructure, {"{ABC}"}, {}, 8},
    {"SingleNode", Shape::kSingleNode, {}, {}, 0},
    // Parts that share no node are joined by an empty separator.
    {"TwoRoots", Shape::kTwoRoots, {"{A}", "{B}"}, {"{}"}, 2 + 2 + 1},
};

class LsShapeTest : public LsTreeTest, public ::testing::WithParamInterface<ShapeCase> {};

TEST_P(LsShapeTest, GivesItsClustersAndSeparators) {
  const ShapeCase& sc = GetParam();
  int a = b.Cpt("A", 2, {}, {0.3, 0.7});
  if (sc.shape == Shape::kChain) {
    int bb = b.Cpt("B", 2, {a}, {0.9, 0.1, 0.2, 0.8});
    b.Cpt("C", 2, {bb}, {0.6, 0.4, 0.1, 0.9});
  } else if (sc.shape == Shape::kVStructure) {
    int bb = b.Cpt("B", 2, {}, {0.5, 0.5});
    b.Cpt("C", 2, {a, bb}, {0.1, 0.9, 0.4, 0.6, 0.7, 0.3, 0.8, 0.2});
  } else if (sc.shape == Shape::kTwoRoots) {
    b.Cpt("B", 2, {}, {0.5, 0.5});
  }
  VYN_rNetwork rnet(net, true);
  JointTree tree(&rnet);
  ASSERT_EQ(tree.GetStatus(), VYN_NO_ERROR);
  EXPECT_EQ(ClusterSets(net, rnet, tree), sc.clusters);
  EXPECT_EQ(SeparatorSets(net, rnet, tree), sc.separators);
  EXPECT_EQ(tree.NumPotentials(), sc.potentials);
  // Every separator's nodes are its lower cluster's last dimensions, in order.
  for (int i = 0; i < tree.GetNumSepsets(); ++i) {
    const sepset* s = tree.GetSepset(i);
    const cluster* lower = s->lower;
    for (int k = 0; k < s->mass; ++k) {
      EXPECT_EQ(lower->nodes.Subscript(lower->nodeCount - s->mass + k), s->nodes[k].position);
    }
    EXPECT_EQ(lower->upset, s);
  }
  if (sc.shape == Shape::kSingleNode) {
    // Algorithm 10 builds no tree for a lone node: its prior.
    net.SetDefaultBNAlgorithm(VYN_ALG_BN_NEW_CLUSTERING);
    ASSERT_EQ(net.UpdateBeliefs(), VYN_NO_ERROR);
    ASSERT_TRUE(net.GetNode(a)->Value()->IsValueValid());
    EXPECT_EQ(Beliefs(net, a), (std::vector<double>{0.3, 0.7}));
    return;
  }
  ASSERT_EQ(tree.Posterior(&rnet), VYN_NO_ERROR);
  vyntest::ExpectBeliefs(net, Enumerate(net), {0, 1}, 1e-12, sc.name);
  // A tree takes its evidence and propagates once.
  EXPECT_EQ(tree.Posterior(&rnet), VYN_OUT_OF_RANGE);
  EXPECT_EQ(tree.GetFailure(), LS_FAIL_PROPAGATED);
  // The driver's single-subnetwork entry answers the size of the tree.
  VYN_rNetwork again(net, true);
  EXPECT_EQ(Infer_Lauritzen_Spiegelhalter(&again), sc.potentials);
}

INSTANTIATE_TEST_SUITE_P(Cases, LsShapeTest, ::testing::ValuesIn(kShapes),
                         [](const ::testing::TestParamInfo<ShapeCase>& p) { return std::string(p.param.name); });

// Elimination

// The graph keeps each node's missing edges and clique weight up to date as
// fill-ins come and nodes leave. The keys it gives a recomputed node must be
// those of a recount over the node's neighbours at every step, or the
// elimination order (ties included) would change; a key not recomputed may
// only be too high.
TEST_F(LsTreeTest, EliminationKeysMatchARecountAtEveryStep) {
  std::mt19937 rng(8080);
  std::uniform_int_distribution<int> outcomes(2, 4), parentCount(0, 4);
  int recomputed = 0;
  for (int trial = 0; trial < 30; ++trial) {
    SCOPED_TRACE(testing::Message() << "trial " << trial);
    // 60 nodes, each with up to four parents among the ten before it.
    VYN_network rand;
    Builder rb(rand);
    std::vector<int> handles;
    for (int i = 0; i < 60; ++i) {
      std::vector<int> parents;
      for (int k = parentCount(rng); k > 0 && i > 0; --k) {
        int p = handles[static_cast<std::size_t>(std::max(0, i - 10) + static_cast<int>(rng() % std::min(i, 10)))];
        if (std::find(parents.begin(), parents.end(), p) == parents.end()) parents.push_back(p);
      }
      const int m = outcomes(rng);
      int rows = 1;
      for (int p : parents) rows *= Outcomes(rand, p);
      handles.push_back(rb.Cpt("X" + std::to_string(i), m, parents, vyntest::Table(rows * m, 1.0 / m)));
    }
    VYN_rNetwork rnet(rand, true);
    const int n = rnet.GetNumberOfNodes();
    AdjMatrix adj(n);
    ASSERT_EQ(adj.GraphMoralize(&rnet), VYN_NO_ERROR);
    auto expectKeys = [&](const lsNode* x, bool exact) {
      VYN_intArray nb;
      adj.AdjNodesOf(x->index, &nb);
      std::int64_t missing = 0;
      std::uint64_t weight = static_cast<std::uint64_t>(adj.GetStates()[static_cast<std::size_t>(x->index)]);
      for (int i = 0; i < nb.NumItems(); ++i) {
        const std::uint64_t s = static_cast<std::uint64_t>(adj.GetStates()[static_cast<std::size_t>(nb.Subscript(i))]);
        weight = weight > kLsWeightCap / s ? kLsWeightCap : weight * s;
        for (int j = i + 1; j < nb.NumItems(); ++j) missing += adj.IsAdjacent(nb.Subscript(i), nb.Subscript(j)) ? 0 : 1;
      }
      if (nb.NumItems() == 0) missing = kLsNoNeighbours;
      if (exact) {
        EXPECT_EQ(x->fillIns, missing) << "node " << x->index;
      } else {
        EXPECT_GE(x->fillIns, missing) << "node " << x->index;
      }
      EXPECT_EQ(x->weight, weight) << "node " << x->index;
    };
    lsNet candidates(adj);
    std::vector<lsNode*> all;
    for (int i = 0; i < n; ++i) {
      all.push_back(candidates.GetNode(i));
      expectKeys(all.back(), true);
    }
    pointerHeap<lsNode*> heap(std::move(all));
    std::vector<int> neighbours;
    while (!heap.Empty()) {
      lsNode* x = heap.Pop();
      expectKeys(x, false);
      x->Adjust(adj, neighbours);
      EXPECT_EQ(adj.Degree(x->index), 0);
      for (int u : neighbours) {
        for (int v : neighbours) EXPECT_TRUE(u == v || adj.IsAdjacent(u, v)) << u << " " << v;
      }
      for (int y : neighbours) {
        lsNode* node = candidates.GetNode(y);
        node->Calculate(adj);
        expectKeys(node, true);
        heap.Restore(node->heapPosition);
        ++recomputed;
      }
      if (HasFailure()) return;
    }
  }
  EXPECT_GT(recomputed, 3000);
}

// Evidence

TEST_F(LsTreeTest, ObservedLeafLeavesItsParentsBeliefToTheSeparator) {
  int a = b.Cpt("A", 2, {}, {0.3, 0.7});
  int bb = b.Cpt("B", 2, {a}, {0.9, 0.1, 0.2, 0.8});
  int c = b.Cpt("C", 2, {bb}, {0.6, 0.4, 0.1, 0.9});
  b.Evidence(c, 1);
  VYN_rNetwork rnet(net, true);
  JointTree tree(&rnet);
  ASSERT_EQ(tree.Posterior(&rnet), VYN_NO_ERROR);
  // {B, C} without C ties with the separator {B}; separators are offered
  // first and win the tie.
  const int posB = rnet.FindThisNode(net.GetNode(bb));
  ASSERT_EQ(tree.GetNumSepsets(), 1);
  EXPECT_EQ(tree.GetBeliefHosts().Subscript(posB), tree.GetSepset(0)->index + 1);
  vyntest::ExpectBeliefs(net, Enumerate(net), {a, bb}, 1e-12, "C observed");
}

TEST_F(LsTreeTest, SeparatorFilledByEvidencePassesNothingAndBothSidesStayExact) {
  int a = b.Cpt("A", 3, {}, {0.2, 0.3, 0.5});
  int bb = b.Cpt("B", 2, {a}, {0.9, 0.1, 0.2, 0.8, 0.5, 0.5});
  int c = b.Cpt("C", 3, {bb}, {0.6, 0.3, 0.1, 0.1, 0.1, 0.8});
  b.Evidence(bb, 1);
  VYN_rNetwork rnet(net, true);
  JointTree tree(&rnet);
  ASSERT_EQ(tree.Posterior(&rnet), VYN_NO_ERROR);
  ASSERT_EQ(tree.GetNumSepsets(), 1);
  const sepset* s = tree.GetSepset(0);
  EXPECT_EQ(s->mass, 0);
  ASSERT_EQ(s->tableSize, 1);
  EXPECT_EQ(s->potential.GetItems()[0], 1.0);  // never written
  vyntest::ExpectBeliefs(net, Enumerate(net), {a, c}, 1e-12, "B observed");
}

// The reduction may fix a node's state (evidence forced by determinism)
// without evidence flags on its value: the tree writes 1 at the state and
// leaves the valid flag as it was.
TEST_F(LsTreeTest, StateFixedByTheReductionIsWrittenWithTheValidFlagUnchanged) {
  for (bool validBefore : {false, true}) {
    SCOPED_TRACE(validBefore ? "valid before" : "not valid before");
    VYN_network chain;
    Builder cb(chain);
    int a = cb.Cpt("A", 2, {}, {0.3, 0.7});
    int bb = cb.Cpt("B", 3, {a}, {0.5, 0.3, 0.2, 0.1, 0.1, 0.8});
    int c = cb.Cpt("C", 2, {bb}, {0.6, 0.4, 0.1, 0.9, 0.5, 0.5});
    VYN_rNetwork rnet(chain, true);
    rnet.GetNode(rnet.FindThisNode(chain.GetNode(bb)))->evidence = 2;
    VYN_nodeValue* v = chain.GetNode(bb)->Value();
    if (validBefore) {
      v->SetValueFlag(VYN_VALUE_VALID);
    } else {
      v->ClearValueFlag(VYN_VALUE_VALID);
    }
    JointTree tree(&rnet);
    ASSERT_EQ(tree.Posterior(&rnet), VYN_NO_ERROR);
    EXPECT_EQ(Beliefs(chain, bb), (std::vector<double>{0.0, 0.0, 1.0}));
    EXPECT_EQ(v->IsValueValid(), validBefore);
    vyntest::ExpectBeliefs(chain, Enumerate(chain, {{bb, 2}}), {a, c}, 1e-12, "B fixed");
  }
}

// Family beliefs

TEST_F(LsTreeTest, FamilyBeliefsAreTheBruteForceJoint) {
  std::mt19937 rng(4711);
  int families = 0;
  for (int trial = 0; trial < 40; ++trial) {
    SCOPED_TRACE(testing::Message() << "trial " << trial);
    VYN_network rand;
    RandomNet r = MakeRandom(rand, rng, 10);
    const bool prior = trial % 2 == 0;
    if (!prior) {
      SampledEvidence(rand, r, rng, 3);
    }
    VYN_rNetwork rnet(rand, true);
    JointTree tree(&rnet);
    ASSERT_EQ(prior ? tree.Prior(&rnet) : tree.Posterior(&rnet), VYN_NO_ERROR);
    // Each family (the parents in order, then the node) without evidence:
    // the tree's joint, and the oracle's from one enumeration.
    struct Family {
      int node;
      std::vector<int> members, sizes;
      std::vector<std::size_t> at;  // the members' places among the handles
      std::vector<double> got, want;
    };
    std::vector<Family> fams;
    for (int h : r.handles) {
      Family f{h, {}, {}, {}, {}, {}};
      const VYN_intArray& parents = rand.GetParents(h);
      for (int k = 0; k < parents.NumItems(); ++k) f.members.push_back(parents.Subscript(k));
      f.members.push_back(h);
      bool observed = false;
      VYN_intArray positions;
      for (int x : f.members) {
        observed = observed || rand.GetNode(x)->Value()->IsObserved();
        positions.Add(rnet.FindThisNode(rand.GetNode(x)));
        f.sizes.push_back(Outcomes(rand, x));
      }
      if (observed || f.members.size() < 2) continue;
      ASSERT_NE(tree.FindBeliefHost(positions), JointTree::kNoHost);
      VYN_Dmatrix out;
      ASSERT_EQ(out.Setup(f.sizes.data(), static_cast<int>(f.sizes.size())), VYN_NO_ERROR);
      ASSERT_EQ(tree.CalculateFamilyBeliefs(positions, out), VYN_NO_ERROR);
      for (int k = 0; k < out.GetSize(); ++k) f.got.push_back(out.GetItems()[k]);
      f.want.assign(f.got.size(), 0.0);
      fams.push_back(f);
    }
    double total = 0.0;
    vyntest::ForEachConfiguration(rand, {}, true, [&](const std::vector<int>& hs, const std::vector<int>& s, double p) {
      total += p;
      for (Family& f : fams) {
        if (f.at.empty()) {
          for (int x : f.members) {
            f.at.push_back(static_cast<std::size_t>(std::find(hs.begin(), hs.end(), x) - hs.begin()));
          }
        }
        std::size_t index = 0;
        for (std::size_t k = 0; k < f.members.size(); ++k) {
          index = index * static_cast<std::size_t>(f.sizes[k]) + static_cast<std::size_t>(s[f.at[k]]);
        }
        f.want[index] += p;
      }
    });
    for (const Family& f : fams) {
      for (std::size_t k = 0; k < f.want.size(); ++k) {
        EXPECT_NEAR(f.got[k], f.want[k] / total, 1e-9) << "node " << rand.GetNode(f.node)->GetId();
      }
    }
    families += static_cast<int>(fams.size());
  }
  EXPECT_GT(families, 100);

  // Nodes that no potential holds together have no host.
  int a = b.Cpt("A", 2, {}, {0.3, 0.7});
  int bb = b.Cpt("B", 2, {a}, {0.9, 0.1, 0.2, 0.8});
  int c = b.Cpt("C", 2, {bb}, {0.6, 0.4, 0.1, 0.9});
  VYN_rNetwork rnet(net, true);
  JointTree tree(&rnet);
  ASSERT_EQ(tree.Prior(&rnet), VYN_NO_ERROR);
  VYN_intArray apart;
  apart.Add(rnet.FindThisNode(net.GetNode(a)));
  apart.Add(rnet.FindThisNode(net.GetNode(c)));
  EXPECT_EQ(tree.FindBeliefHost(apart), JointTree::kNoHost);
  int two[2] = {2, 2};
  VYN_Dmatrix out;
  ASSERT_EQ(out.Setup(two, 2), VYN_NO_ERROR);
  EXPECT_EQ(tree.CalculateFamilyBeliefs(apart, out), VYN_OUT_OF_RANGE);
}

// Copies

TEST_F(LsTreeTest, CopiesPropagateToTheOriginalsBeliefsBitForBit) {
  std::mt19937 rng(99);
  for (int trial = 0; trial < 30; ++trial) {
    SCOPED_TRACE(testing::Message() << "trial " << trial);
    VYN_network rand, otherNet;
    RandomNet r = MakeRandom(rand, rng);
    MakeRandom(otherNet, rng);
    SampledEvidence(rand, r, rng, 3);
    VYN_rNetwork rnet(rand, true), otherRnet(otherNet, true);

    JointTree original(&rnet);
    ASSERT_EQ(original.GetStatus(), VYN_NO_ERROR);
    JointTree copied(original);
    JointTree sameShape(&rnet);
    sameShape = original;
    JointTree otherShape(&otherRnet);
    otherShape = original;
    JointTree empty;
    empty = original;
    JointTree* self = &sameShape;
    sameShape = *self;

    for (JointTree* tree : {&copied, &sameShape, &otherShape, &empty}) {
      ASSERT_EQ(tree->GetStatus(), VYN_NO_ERROR);
      EXPECT_EQ(tree->NumPotentials(), original.NumPotentials());
    }
    rand.InvalidateAllBeliefs();
    ASSERT_EQ(original.Posterior(&rnet), VYN_NO_ERROR);
    const std::vector<double> want = AllBeliefs(rand);
    for (JointTree* tree : {&copied, &sameShape, &otherShape, &empty}) {
      rand.InvalidateAllBeliefs();
      ASSERT_EQ(tree->Posterior(&rnet), VYN_NO_ERROR);
      EXPECT_TRUE(SameBits(AllBeliefs(rand), want));
    }
    // A propagated tree copies as it is: it refuses a second propagation.
    JointTree afterwards(original);
    EXPECT_EQ(afterwards.Posterior(&rnet), VYN_OUT_OF_RANGE);
  }
}

// Most probable configuration

TEST_F(LsTreeTest, FirstMapReachesTheBruteForceMaximum) {
  std::mt19937 rng(31337);
  for (int trial = 0; trial < 80; ++trial) {
    SCOPED_TRACE(testing::Message() << "trial " << trial);
    VYN_network rand;
    RandomNet r = MakeRandom(rand, rng);
    SampledEvidence(rand, r, rng, 4);
    const vyntest::MostProbableResult best = vyntest::MostProbable(rand);
    ASSERT_GT(best.value, 0.0);

    VYN_rNetwork rnet(rand, true);
    VYN_intArray states;
    const double value = Infer_First_Map(&rnet, states);
    ASSERT_EQ(states.NumItems(), rnet.GetNumberOfNodes());
    std::map<int, int> chosen;
    for (int i = 0; i < states.NumItems(); ++i) chosen[HandleAt(rnet, i)] = states.Subscript(i);
    for (int h : r.handles) {
      VYN_nodeValue* v = rand.GetNode(h)->Value();
      if (v->IsObserved()) {
        EXPECT_EQ(chosen[h], v->GetEvidence());
      }
    }
    // The states reach the maximum, and so does the value, also where
    // evidence fills a separator or the network falls apart.
    EXPECT_NEAR(Enumerate(rand, chosen).pe, best.value, 1e-9 * best.value);
    EXPECT_NEAR(value, best.value, 1e-9 * best.value);
  }
}

TEST_F(LsTreeTest, FirstMapKeepsEveryClusterConsistentWithTheRoot) {
  int a = b.Cpt("A", 2, {}, {0.9, 0.1});
  int bb = b.Cpt("B", 2, {a}, {1, 0, 0, 1});
  int c = b.Cpt("C", 3, {bb}, {0.5, 0.3, 0.2, 1, 0, 0});
  VYN_rNetwork rnet(net, true);
  VYN_intArray states;
  // {B, C} alone would take B's rarer state (its entry 1); the root {A, B}
  // has chosen the common one.
  EXPECT_NEAR(Infer_First_Map(&rnet, states), 0.45, 1e-15);
  ASSERT_EQ(states.NumItems(), 3);
  for (int h : {a, bb, c}) EXPECT_EQ(states.Subscript(rnet.FindThisNode(net.GetNode(h))), 0) << h;
}

// Tables that do not sum to 1

// Random networks whose CPT columns are spoiled: a column of zeros, a
// column scaled so that it does not sum to 1, now and then a node of zeros
// only (the network then weighs 0). Algorithm 10 must answer as enumeration
// of the product of the tables does: the beliefs divided by the total
// weight, or -2 with its message when the network with its evidence weighs
// 0.
TEST_F(LsTreeTest, SpoiledTablesGiveTheEnumeratedBeliefsOrTheRefusal) {
  ExpectMessages();
  std::mt19937 rng(1234);
  std::uniform_real_distribution<double> coin(0.0, 1.0);
  const double factors[] = {0.0, 0.3, 2.5};
  int computed = 0, refused = 0;
  for (int trial = 0; trial < 80; ++trial) {
    SCOPED_TRACE(testing::Message() << "trial " << trial);
    VYN_network rand;
    RandomNet r = MakeRandom(rand, rng, 9);
    // Evidence is drawn from the tables before they are spoiled.
    if (trial % 2 == 1) {
      SampledEvidence(rand, r, rng, 3);
    }
    const bool zeroNode = trial % 8 == 7;
    for (int h : r.handles) {
      if (rand.GetNode(h)->Definition()->GetType() != VYN_CPT) continue;
      VYN_doubleArray values;
      const VYN_Dmatrix& cpt = vyntest::Cpt(rand, h);
      const int m = Outcomes(rand, h);
      values.SetSize(cpt.GetSize());
      for (int k = 0; k < cpt.GetSize(); ++k) values.Add(cpt.GetItems()[k]);
      for (int run = 0; run < cpt.GetSize(); run += m) {
        const double f = zeroNode && h == r.handles.back() ? 0.0
                         : coin(rng) < 0.3                 ? factors[rng() % 3]
                                                           : 1.0;
        for (int s = 0; s < m; ++s) values[run + s] *= f;
      }
      ASSERT_EQ(rand.GetNode(h)->Definition()->SetDefinition(values), VYN_NO_ERROR);
    }
    const BruteForce truth = Enumerate(rand);
    rand.SetDefaultBNAlgorithm(VYN_ALG_BN_NEW_CLUSTERING);
    ErrorH.Flush();
    if (truth.pe > 0.0) {
      ASSERT_EQ(rand.UpdateBeliefs(), VYN_NO_ERROR) << ErrorH.GetLastErrorMessage();
      vyntest::ExpectBeliefs(rand, truth, r.handles, 1e-9, "spoiled tables");
      ++computed;
      continue;
    }
    // Refused, naming a node: the table at fault when the tables alone
    // weigh 0, else the evidence.
    ASSERT_EQ(rand.UpdateBeliefs(), VYN_OUT_OF_RANGE);
    const std::string message = ErrorH.GetLastErrorMessage();
    const bool named = Enumerate(rand, false).pe > 0.0
                           ? message.rfind("The evidence is impossible: the beliefs of node [", 0) == 0
                           : message.rfind("The table of node [", 0) == 0;
    EXPECT_TRUE(named) << message;
    ++refused;
  }
  EXPECT_GT(computed, 40);
  EXPECT_GT(refused, 5);
}

// Every CPT times 2^-400 (exact): clusters that host three families or more
// hold products below the normal doubles from the start. The beliefs, the
// trees' copies and the most probable configuration are those of the
// tables as they were.
TEST_F(LsTreeTest, TablesFarBelowOneGiveTheBeliefsOfTheTablesAsTheyWere) {
  std::mt19937 rng(4242);
  for (int trial = 0; trial < 40; ++trial) {
    SCOPED_TRACE(testing::Message() << "trial " << trial);
    VYN_network rand;
    RandomNet r = MakeRandom(rand, rng);
    SampledEvidence(rand, r, rng, 3);
    const BruteForce truth = Enumerate(rand);
    const vyntest::MostProbableResult best = vyntest::MostProbable(rand);
    ASSERT_GT(best.value, 0.0);
    auto scaleTables = [&](int exponent) {
      for (int h : r.handles) {
        if (rand.GetNode(h)->Definition()->GetType() != VYN_CPT) continue;
        const VYN_Dmatrix& cpt = vyntest::Cpt(rand, h);
        VYN_doubleArray values;
        values.SetSize(cpt.GetSize());
        for (int k = 0; k < cpt.GetSize(); ++k) values.Add(std::ldexp(cpt.GetItems()[k], exponent));
        ASSERT_EQ(rand.GetNode(h)->Definition()->SetDefinition(values), VYN_NO_ERROR);
      }
    };
    scaleTables(-400);

    rand.SetDefaultBNAlgorithm(VYN_ALG_BN_NEW_CLUSTERING);
    ASSERT_EQ(rand.UpdateBeliefs(), VYN_NO_ERROR) << ErrorH.GetLastErrorMessage();
    vyntest::ExpectBeliefs(rand, truth, r.handles, 1e-9, "tables times 2^-400");

    // Copies of a tree whose potentials may already hold exponents.
    VYN_rNetwork rnet(rand, true);
    JointTree original(&rnet);
    ASSERT_EQ(original.GetStatus(), VYN_NO_ERROR);
    JointTree copied(original);
    JointTree assigned;
    assigned = original;
    rand.InvalidateAllBeliefs();
    ASSERT_EQ(original.Posterior(&rnet), VYN_NO_ERROR);
    vyntest::ExpectBeliefs(rand, truth, r.handles, 1e-9, "one tree of the whole network");
    const std::vector<double> want = AllBeliefs(rand);
    for (JointTree* tree : {&copied, &assigned}) {
      rand.InvalidateAllBeliefs();
      ASSERT_EQ(tree->Posterior(&rnet), VYN_NO_ERROR);
      EXPECT_TRUE(SameBits(AllBeliefs(rand), want));
    }

    VYN_intArray states;
    Infer_First_Map(&rnet, states);
    ASSERT_EQ(states.NumItems(), rnet.GetNumberOfNodes());
    std::map<int, int> chosen;
    for (int i = 0; i < states.NumItems(); ++i) chosen[HandleAt(rnet, i)] = states.Subscript(i);
    scaleTables(400);
    EXPECT_NEAR(Enumerate(rand, chosen).pe, best.value, 1e-9 * best.value);
  }
}

// Sparse networks at scale

// A deep chain whose columns do not sum to 1 (under either parent outcome,
// alternating), so that the weight of the whole chain underflows: every
// node's belief against forward-backward, normalised at every step, with
// and without evidence at the far end.
TEST_F(LsTreeTest, DeepChainOfUnnormalisedTablesGetsItsForwardBackwardBeliefs) {
  const int length = vyntest::ScaleSize(10000, 2000);
  const vyntest::Table root = {0.3, 0.7};
  const std::vector<vyntest::Table> steps = {{0.45, 0.15, 0.2, 0.1}, {0.1, 0.3, 0.35, 0.4}};
  auto step = [&](int i) -> const vyntest::Table& { return steps[static_cast<std::size_t>(i % 2)]; };
  vyntest::MakeChain(net, length, root, steps);
  net.SetDefaultBNAlgorithm(VYN_ALG_BN_NEW_CLUSTERING);
  for (int observed : {-1, 1}) {
    SCOPED_TRACE(observed < 0 ? "no evidence" : "evidence at the end");
    if (observed >= 0) {
      ASSERT_EQ(net.GetNode(length - 1)->Value()->SetEvidence(observed), VYN_NO_ERROR);
    }
    std::vector<std::array<double, 2>> alpha(static_cast<std::size_t>(length)), beta(alpha.size());
    alpha[0] = {root[0], root[1]};
    for (std::size_t i = 1; i < alpha.size(); ++i) {
      const vyntest::Table& t = step(static_cast<int>(i));
      std::array<double, 2> a{};
      for (std::size_t y = 0; y < 2; ++y) a[y] = alpha[i - 1][0] * t[y] + alpha[i - 1][1] * t[2 + y];
      alpha[i] = {a[0] / (a[0] + a[1]), a[1] / (a[0] + a[1])};
    }
    beta.back() = {observed == 1 ? 0.0 : 1.0, observed == 0 ? 0.0 : 1.0};
    for (std::size_t i = beta.size() - 1; i > 0; --i) {
      const vyntest::Table& t = step(static_cast<int>(i));
      std::array<double, 2> back{};
      for (std::size_t x = 0; x < 2; ++x) back[x] = t[2 * x] * beta[i][0] + t[2 * x + 1] * beta[i][1];
      beta[i - 1] = {back[0] / (back[0] + back[1]), back[1] / (back[0] + back[1])};
    }
    ASSERT_EQ(net.UpdateBeliefs(), VYN_NO_ERROR) << ErrorH.GetLastErrorMessage();
    for (int i = 0; i < (observed >= 0 ? length - 1 : length); ++i) {
      const std::size_t k = static_cast<std::size_t>(i);
      const double p0 = alpha[k][0] * beta[k][0], p1 = alpha[k][1] * beta[k][1];
      ASSERT_TRUE(net.GetNode(i)->Value()->IsValueValid()) << i;
      ASSERT_NEAR(Beliefs(net, i)[0], p0 / (p0 + p1), 1e-9) << "node " << i;
    }
  }
}

// Evidence that favours, far beyond the range of a double, a root outcome
// that the prior (0, 0.4, 0.6) rules out: each of n observed children makes
// it nine times as likely as the others. The outcomes the prior allows are
// then 9^-n of the excluded one in the children's messages and must keep
// their own ratio, e^-0.5 from the rows of outcome 2 (each a little below
// outcome 1's) times the prior's; with every 97th child unobserved, those
// children's beliefs follow the root's. Both join trees against the closed
// form, and the most probable configuration takes the likelier allowed
// outcome.
TEST_F(LsTreeTest, EvidenceAgainstThePriorKeepsTheRatioOfTheAllowedOutcomes) {
  const int n = vyntest::ScaleSize(10000, 2000);
  const double f = std::exp(-0.5 / n);
  vyntest::NaiveBayes nb = vyntest::BuildNaiveBayes(net, n, {0.0, 0.4, 0.6}, 2, [f](int) {
    return vyntest::Table{0.9, 0.1, 0.1, 0.9, 0.1 * f, 1.0 - 0.1 * f};
  });
  for (int unobserved : {0, 97}) {
    SCOPED_TRACE(unobserved == 0 ? "every child observed" : "every 97th child unobserved");
    vyntest::ObserveNaiveBayes(net, nb, [unobserved](int i) { return unobserved > 0 && i % unobserved == 0 ? -1 : 0; });
    const vyntest::Table root = vyntest::NaiveBayesRoot(nb);
    ASSERT_EQ(root[0], 0.0);
    ASSERT_GT(root[1], 0.5);
    ASSERT_GT(root[2], 0.45);
    for (int algorithm : {VYN_ALG_BN_CLUSTERING, VYN_ALG_BN_NEW_CLUSTERING}) {
      SCOPED_TRACE(algorithm == VYN_ALG_BN_CLUSTERING ? "algorithm 0" : "algorithm 10");
      net.SetDefaultBNAlgorithm(algorithm);
      net.InvalidateAllBeliefs();
      ASSERT_EQ(net.UpdateBeliefs(), VYN_NO_ERROR) << ErrorH.GetLastErrorMessage();
      vyntest::ExpectNaiveBayesBeliefs(net, nb, 1e-9);
      if (HasFatalFailure()) return;
    }
    VYN_rNetwork rnet(net, true);
    VYN_intArray states;
    EXPECT_EQ(Infer_First_Map(&rnet, states), 0.0);  // far below the smallest double
    ASSERT_EQ(states.NumItems(), rnet.GetNumberOfNodes());
    EXPECT_EQ(states.Subscript(rnet.FindThisNode(net.GetNode(nb.root))), 1);
  }
}

// The same one level deeper: P of prior (0, 1), X a copy of P, and n
// children of X each observed in the outcome that X = 0 makes nine times as
// likely, every 97th child unobserved. P and X are certain at outcome 1,
// the unobserved children have X = 1's row.
//
//   P -> X -> C0, C1, ..., C(n-1)
TEST_F(LsTreeTest, EvidenceAgainstThePriorOneLevelDeeperLeavesTheAllowedOutcome) {
  const int n = vyntest::ScaleSize(10000, 2000);
  net.readingFlags = VYN_SUPPRESS_ID_IN_USE | VYN_SUPPRESS_ACYCLIC;
  ASSERT_EQ(net.ReCreate(n + 2, n + 2), VYN_NO_ERROR);
  const int p = b.Cpt("P", 2, {}, {0.0, 1.0});
  const int x = b.Cpt("X", 2, {p}, {1.0, 0.0, 0.0, 1.0});
  std::vector<int> children;
  for (int i = 0; i < n; ++i) children.push_back(b.Cpt("C" + std::to_string(i), 2, {x}, {0.9, 0.1, 0.1, 0.9}));
  net.readingFlags = 0;
  for (int i = 0; i < n; ++i) {
    if (i % 97 != 0) {
      ASSERT_EQ(net.GetNode(children[static_cast<std::size_t>(i)])->Value()->SetEvidence(0), VYN_NO_ERROR);
    }
  }
  for (int algorithm : {VYN_ALG_BN_CLUSTERING, VYN_ALG_BN_NEW_CLUSTERING}) {
    SCOPED_TRACE(algorithm == VYN_ALG_BN_CLUSTERING ? "algorithm 0" : "algorithm 10");
    net.SetDefaultBNAlgorithm(algorithm);
    net.InvalidateAllBeliefs();
    ASSERT_EQ(net.UpdateBeliefs(), VYN_NO_ERROR) << ErrorH.GetLastErrorMessage();
    EXPECT_EQ(Beliefs(net, p), (std::vector<double>{0.0, 1.0}));
    EXPECT_EQ(Beliefs(net, x), (std::vector<double>{0.0, 1.0}));
    for (int i = 0; i < n; i += 97) {
      const std::vector<double> child = Beliefs(net, children[static_cast<std::size_t>(i)]);
      ASSERT_NEAR(child[0], 0.1, 1e-9) << i;
      ASSERT_NEAR(child[1], 0.9, 1e-9) << i;
    }
  }
}

// Size limits

TEST_F(LsTreeTest, GridBeyondTheLimitsFailsWhileTheChainBesideItIsComputed) {
  ExpectMessages();
  const vyntest::Grid g = vyntest::MakeGrid(net, 30);
  net.SetDefaultBNAlgorithm(VYN_ALG_BN_NEW_CLUSTERING);
  EXPECT_EQ(net.UpdateBeliefs(), VYN_OUT_OF_MEMORY);
  ASSERT_NE(ErrorH.GetErrorMessage(0), nullptr);
  EXPECT_EQ(ErrorH.GetError(0), VYN_OUT_OF_MEMORY);
  EXPECT_EQ(std::string(ErrorH.GetErrorMessage(0)).rfind("Lauritzen-Spiegelhalter join tree failed: ", 0), 0u)
      << ErrorH.GetErrorMessage(0);
  EXPECT_EQ(ErrorH.GetErrorMessage(1), nullptr);
  for (int h : g.cells) {
    ASSERT_FALSE(net.GetNode(h)->Value()->IsValueValid()) << h;
  }
  ASSERT_TRUE(net.GetNode(g.q)->Value()->IsValueValid());
  EXPECT_NEAR(Beliefs(net, g.q)[0], 0.4 * 0.7 + 0.6 * 0.2, 1e-15);
}

TEST_F(LsTreeTest, Munin1IsRefusedForItsSize) {
  VYN_REQUIRE_SHARED_DATA(dir);
  ExpectMessages();
  ASSERT_EQ(net.ReadFile((dir + "/vyn/munin1.vyn").c_str(), VYN_FORMAT_VYN, nullptr), VYN_NO_ERROR);
  net.SetDefaultBNAlgorithm(VYN_ALG_BN_NEW_CLUSTERING);
  ErrorH.Flush();
  EXPECT_EQ(net.UpdateBeliefs(), VYN_OUT_OF_MEMORY);
  ASSERT_NE(ErrorH.GetErrorMessage(0), nullptr);
  EXPECT_EQ(std::string(ErrorH.GetErrorMessage(0)).rfind("Lauritzen-Spiegelhalter join tree failed: ", 0), 0u);
}

}  // namespace
}  // namespace jointree_test
