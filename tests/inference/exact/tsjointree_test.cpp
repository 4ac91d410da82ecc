// Potential tables and odometer walks, triangulation and the join tree of the
// default exact engine, checked against direct index arithmetic, graph
// properties and brute-force enumeration of the joint distribution.
//
// Hand-drawn graphs (arcs point down):
//
//   chain          diamond          grid 3x3
//   A              A                a - b - c
//   |             / \               |   |   |
//   B            B   C              d - e - f
//   |             \ /               |   |   |
//   C              D                g - h - i     (arcs right and down)
//
//   asia-like: asia -> tub; smoke -> lung; smoke -> bronc;
//              tub, lung -> either; either -> xray; either, bronc -> dysp
//
// Random networks: up to ten nodes, two to four outcomes, each node with up
// to three parents among the earlier ones; evidence taken from a forward
// sample so that it is possible.

#include "inference/exact/tsjointree.h"

#include "foundation/dmatrix.h"
#include "foundation/doublearray.h"
#include "foundation/errorstrings.h"
#include "foundation/intarray.h"
#include "inference/exact/r_node.h"
#include "inference/exact/relevance.h"
#include "inference/exact/tsadapter.h"
#include "inference/exact/tsclique.h"
#include "inference/exact/tsmatrix.h"
#include "inference/exact/tsodometer.h"
#include "inference/exact/tstriangulator.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodedef.h"
#include "network/nodeval.h"
#include "vyntest.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace tsjointree_test {
namespace {

using vyntest::operator<<;

// Potential tables and odometer walks

// Index of the coordinates in a table whose first dimension varies fastest.
std::size_t FlatIndex(const std::vector<int>& sizes, const std::vector<int>& coords) {
  std::size_t index = 0;
  for (std::size_t k = sizes.size(); k-- > 0;) index = index * static_cast<std::size_t>(sizes[k]) + coords[k];
  return index;
}

// Coordinates of a flat index (first dimension fastest).
std::vector<int> Unflatten(const std::vector<int>& sizes, std::size_t index) {
  std::vector<int> coords(sizes.size());
  for (std::size_t k = 0; k < sizes.size(); ++k) {
    coords[k] = static_cast<int>(index % static_cast<std::size_t>(sizes[k]));
    index /= static_cast<std::size_t>(sizes[k]);
  }
  return coords;
}

TsMatrix::Coords MakeCoords(const std::vector<int>& items) {
  TsMatrix::Coords c;
  for (int v : items) c.Add(v);
  return c;
}

// A big table over node positions `big` and a small one over the subsequence
// `small`, both filled with random values, with the expected small index of
// every big entry.
struct WalkCase {
  std::vector<int> bigNodes;
  std::vector<int> bigSizes;
  std::vector<int> smallNodes;
};

class OdometerTest : public vyntest::VynTest {
 protected:
  void Build(const WalkCase& c) {
    big.Init(MakeCoords(c.bigSizes));
    std::vector<int> smallSizes;
    for (int node : c.smallNodes) {
      auto it = std::find(c.bigNodes.begin(), c.bigNodes.end(), node);
      smallSizes.push_back(c.bigSizes[static_cast<std::size_t>(it - c.bigNodes.begin())]);
    }
    small.Init(MakeCoords(smallSizes.empty() ? std::vector<int>{1} : smallSizes));
    std::uniform_real_distribution<double> u(0.1, 1.0);
    for (std::size_t k = 0; k < big.GetSize(); ++k) big.Data()[k] = u(rng);
    for (std::size_t k = 0; k < small.GetSize(); ++k) small.Data()[k] = u(rng);
    smallIndex.clear();
    for (std::size_t k = 0; k < big.GetSize(); ++k) {
      std::vector<int> coords = Unflatten(c.bigSizes, k);
      std::vector<int> sc;
      for (int node : c.smallNodes) {
        auto it = std::find(c.bigNodes.begin(), c.bigNodes.end(), node);
        sc.push_back(coords[static_cast<std::size_t>(it - c.bigNodes.begin())]);
      }
      smallIndex.push_back(sc.empty() ? 0 : FlatIndex(smallSizes, sc));
    }
    mapping.Clear();
    ASSERT_EQ(big.CreateMapping(mapping, MakeCoords(c.bigNodes), MakeCoords(c.smallNodes)), VYN_NO_ERROR);
  }

  std::mt19937 rng{7};
  TsMatrix big;
  TsMatrix small;
  TsMatrix::Mapping mapping;
  std::vector<std::size_t> smallIndex;
};

const WalkCase kWalkCases[] = {
    {{0, 1}, {2, 3}, {1}},                    // column sums
    {{0, 1}, {2, 3}, {0}},                    // row sums
    {{0, 1}, {2, 3}, {0, 1}},                 // the same table
    {{3, 5, 8, 9}, {2, 3, 4, 2}, {5, 9}},     // gaps between kept dimensions
    {{3, 5, 8, 9}, {2, 3, 4, 2}, {3, 8}},     // trailing dimension absent
    {{1, 2, 4, 6, 7}, {3, 1, 2, 4, 2}, {2, 4, 7}},  // a dimension of size 1
    {{0, 2, 4}, {2, 3, 2}, {}},               // everything into one entry
    {{4}, {5}, {4}},
};

TEST_F(OdometerTest, WalkersMatchDirectIndexComputation) {
  for (const WalkCase& c : kWalkCases) {
    SCOPED_TRACE(testing::Message() << "case with " << c.bigNodes.size() << " big and " << c.smallNodes.size()
                                    << " small dimensions, first size " << c.bigSizes[0]);
    Build(c);
    // Two whole walks with the same mapping: the counters must come back.
    for (int round = 0; round < 2; ++round) {
      std::vector<double> expectSum(small.GetSize(), 0.0), expectMax(small.GetSize(), 0.0);
      for (std::size_t k = 0; k < big.GetSize(); ++k) {
        expectSum[smallIndex[k]] += big.Data()[k];
        expectMax[smallIndex[k]] = std::max(expectMax[smallIndex[k]], big.Data()[k]);
      }
      TsMatrix sum;
      sum.Init(small.GetDims());
      sum.Fill(0.0);
      TsOdoMarginalize(sum.Data(), big.Begin(), big.End(), mapping.Odo());
      TsMatrix mx;
      mx.Init(small.GetDims());
      mx.Fill(0.0);
      TsOdoMaxMarginalize(mx.Data(), big.Begin(), big.End(), mapping.Odo());
      TsMatrix sd;
      sd.Init(small.GetDims());
      sd.Fill(0.0);
      TsOdoSumDiv(sd.Data(), big.Begin(), big.End(), 4.0, mapping.Odo());
      for (std::size_t j = 0; j < small.GetSize(); ++j) {
        EXPECT_NEAR(sum.Data()[j], expectSum[j], 1e-12);
        EXPECT_EQ(mx.Data()[j], expectMax[j]);
        EXPECT_NEAR(sd.Data()[j], expectSum[j] / 4.0, 1e-12);
      }

      std::vector<double> before(big.Begin(), big.End());
      TsOdoMultiply(big.Begin(), big.End(), small.Data(), mapping.Odo());
      for (std::size_t k = 0; k < big.GetSize(); ++k) {
        EXPECT_DOUBLE_EQ(big.Data()[k], before[k] * small.Data()[smallIndex[k]]);
      }
      TsOdoCopy(big.Begin(), big.End(), small.Data(), mapping.Odo());
      for (std::size_t k = 0; k < big.GetSize(); ++k) EXPECT_EQ(big.Data()[k], small.Data()[smallIndex[k]]);
      // Restore random contents for the next round.
      for (std::size_t k = 0; k < big.GetSize(); ++k) big.Data()[k] = before[k] + 1.0;
    }
  }
}

TEST_F(OdometerTest, MulDivGivesZeroWhereTheDivisorIsZero) {
  Build({{0, 1}, {2, 3}, {1}});
  TsMatrix num;
  num.Init(small.GetDims());
  const double p[] = {2.0, 5.0, 7.0};
  const double q[] = {4.0, 0.0, 0.5};
  std::copy(p, p + 3, num.Data());
  std::copy(q, q + 3, small.Data());
  std::vector<double> before(big.Begin(), big.End());
  TsOdoMulDiv(big.Begin(), big.End(), num.Data(), small.Data(), mapping.Odo());
  for (std::size_t k = 0; k < big.GetSize(); ++k) {
    std::size_t j = smallIndex[k];
    double expect = q[j] == 0.0 ? 0.0 : before[k] * p[j] / q[j];
    EXPECT_EQ(big.Data()[k], expect);
    EXPECT_TRUE(std::isfinite(big.Data()[k]));
  }
}

TEST_F(OdometerTest, OneEntryTableIsCopiedEverywhere) {
  Build({{0, 2}, {3, 4}, {}});
  small.Data()[0] = 0.25;
  TsOdoCopy(big.Begin(), big.End(), small.Data(), mapping.Odo());
  EXPECT_TRUE(big.AllThisValue(0.25));
  EXPECT_DOUBLE_EQ(big.MarginalizeAll(), 12 * 0.25);
}

TEST_F(OdometerTest, InitKeepsStorageForSmallerShapesAndRefusesBadOnes) {
  TsMatrix m;
  ASSERT_EQ(m.Init(MakeCoords({4, 5})), VYN_NO_ERROR);
  const double* storage = m.Data();
  ASSERT_EQ(m.Init(MakeCoords({3, 2})), VYN_NO_ERROR);
  EXPECT_EQ(m.Data(), storage);
  EXPECT_EQ(m.GetSize(), 6u);
  EXPECT_EQ(m.GetCapacity(), 20u);
  ASSERT_EQ(m.Init(MakeCoords({7, 7})), VYN_NO_ERROR);
  EXPECT_EQ(m.GetCapacity(), 49u);
  // A shape above 2^30 entries or with a size below 1 changes nothing.
  EXPECT_EQ(m.Init(MakeCoords({1 << 16, 1 << 15})), VYN_OUT_OF_RANGE);
  EXPECT_EQ(m.Init(MakeCoords({3, 0})), VYN_OUT_OF_RANGE);
  EXPECT_EQ(m.GetSize(), 49u);
  m.Fill(-1.0);
  EXPECT_EQ(m.MaxMarginalizeAll(), 0.0);
  m.Multiply(-2.0);
  EXPECT_TRUE(m.AllThisValue(2.0));

  TsMatrix other;
  other.Init(MakeCoords({2}));
  other.Swap(m);
  EXPECT_EQ(other.GetSize(), 49u);
  EXPECT_EQ(m.GetSize(), 2u);

  TsMatrix::Mapping map;
  EXPECT_EQ(other.CreateMapping(map, MakeCoords({1, 2}), MakeCoords({3})), VYN_OUT_OF_RANGE);
  EXPECT_TRUE(map.Empty());
}

// Block walks

// A walked table of `sizes` (first dimension fastest) and linked tables, each
// over some of its dimensions in its own order (first fastest), plus a
// leading dimension of two outcomes read at the second, as a conditional
// table is read at an observed parent. Each case sets `copies` links alike.
struct BlockCase {
  const char* name;
  std::vector<int> sizes;
  std::vector<std::vector<int>> links;  // walked dimensions of each linked table, in its order
  int copies;
};

const BlockCase kBlockCases[] = {
    {"Small", {2, 3}, {{1}, {0}, {0, 1}, {}, {1, 0}}, 1},
    {"RunsAndOffsets", {4, 5, 3, 6}, {{0, 1, 2, 3}, {2}, {1, 3}, {3, 1}, {0, 2}, {2, 0}}, 1},
    {"BlockOfSeveralChunks", {30, 40, 5}, {{0}, {1}, {2}, {0, 2}, {1, 0}, {2, 1, 0}}, 1},
    {"FirstDimensionBeyondABlock", {5000, 3}, {{0}, {1}, {1, 0}}, 1},
    {"DimensionsOfOne", {1, 4, 1, 3}, {{0, 1}, {2}, {3, 1}, {1, 3}}, 1},
    // So many links with lists that the block must shrink to fit them.
    {"ManyLinks", {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2}, {{1, 5}, {3}, {0, 11}}, 300},
};

class BlockWalkTest : public vyntest::VynTest, public ::testing::WithParamInterface<BlockCase> {};

TEST_P(BlockWalkTest, KernelsMatchDirectIndexComputation) {
  const BlockCase& c = GetParam();
  const int dims = static_cast<int>(c.sizes.size());
  std::size_t size = 1;
  for (int n : c.sizes) size *= static_cast<std::size_t>(n);
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> u(0.5, 1.5);

  struct Linked {
    std::vector<std::ptrdiff_t> strides;  // along the walked dimensions
    std::vector<double> table;
    std::ptrdiff_t start;
  };
  std::vector<Linked> linked;
  TsBlockWalk walk;
  walk.SetShape(c.sizes.data(), dims);
  for (int copy = 0; copy < c.copies; ++copy) {
    for (const std::vector<int>& own : c.links) {
      Linked l;
      l.strides.assign(static_cast<std::size_t>(dims), 0);
      std::ptrdiff_t stride = 2;  // the fixed leading dimension comes first
      for (int d : own) {
        l.strides[static_cast<std::size_t>(d)] = stride;
        stride *= c.sizes[static_cast<std::size_t>(d)];
      }
      l.start = 1;
      l.table.resize(static_cast<std::size_t>(stride));
      for (double& x : l.table) x = u(rng);
      ASSERT_EQ(walk.AddLink(l.strides.data(), l.start), static_cast<int>(linked.size()));
      linked.push_back(std::move(l));
    }
  }
  ASSERT_EQ(walk.Finish(), VYN_NO_ERROR);
  ASSERT_EQ(walk.GetSize(), size);
  if (c.copies > 1) {
    EXPECT_LT(walk.GetBlockSize(), size);
  }

  // The offset of each walked entry in each linked table, by coordinates.
  auto offset = [&](const Linked& l, std::size_t index) {
    std::ptrdiff_t at = l.start;
    for (int d = 0; d < dims; ++d) {
      std::size_t n = static_cast<std::size_t>(c.sizes[static_cast<std::size_t>(d)]);
      at += static_cast<std::ptrdiff_t>(index % n) * l.strides[static_cast<std::size_t>(d)];
      index /= n;
    }
    return at;
  };
  std::vector<double> walked(size);
  for (double& x : walked) x = u(rng);
  std::vector<std::vector<double>> sums(linked.size()), expected(linked.size());
  for (std::size_t l = 0; l < linked.size(); ++l) {
    sums[l].assign(linked[l].table.size(), 0.0);
    expected[l].assign(linked[l].table.size(), 0.0);
    for (std::size_t k = 0; k < size; ++k) expected[l][static_cast<std::size_t>(offset(linked[l], k))] += walked[k];
  }
  std::vector<char> seen(size, 0);
  walk.Run([&](std::size_t first, int pos, int count, const std::ptrdiff_t* bases) {
    ASSERT_LE(count, TsBlockWalk::kChunk);
    ASSERT_LE(first + static_cast<std::size_t>(count), size);
    for (int k = 0; k < count; ++k) seen[first + static_cast<std::size_t>(k)] = 1;
    for (std::size_t l = 0; l < linked.size(); ++l) {
      const int link = static_cast<int>(l);
      const double* t = linked[l].table.data();
      double loaded[TsBlockWalk::kChunk], product[TsBlockWalk::kChunk], quotient[TsBlockWalk::kChunk];
      walk.Load(link, t, bases[l], pos, count, loaded);
      std::copy(walked.begin() + static_cast<std::ptrdiff_t>(first),
                walked.begin() + static_cast<std::ptrdiff_t>(first) + count, product);
      std::copy(product, product + count, quotient);
      walk.MulBy(link, t, bases[l], pos, count, product);
      // q: the table itself, so every quotient is 1 unless q is 0 there.
      walk.MulDiv(link, t, t, bases[l], pos, count, quotient);
      walk.AddTo(link, sums[l].data(), bases[l], pos, count, walked.data() + first);
      if (l >= c.links.size()) continue;  // the copies are checked by their sums
      for (int k = 0; k < count; ++k) {
        double x = t[offset(linked[l], first + static_cast<std::size_t>(k))];
        ASSERT_EQ(loaded[k], x) << "link " << l << ", entry " << first + static_cast<std::size_t>(k);
        ASSERT_EQ(product[k], walked[first + static_cast<std::size_t>(k)] * x);
        ASSERT_EQ(quotient[k], walked[first + static_cast<std::size_t>(k)] * x / x);
      }
    }
  });
  EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), static_cast<std::ptrdiff_t>(size));
  for (std::size_t l = 0; l < linked.size(); ++l) {
    for (std::size_t j = 0; j < sums[l].size(); ++j) {
      EXPECT_NEAR(sums[l][j], expected[l][j], 1e-12 * std::max(1.0, expected[l][j])) << "link " << l;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes, BlockWalkTest, ::testing::ValuesIn(kBlockCases),
                         [](const ::testing::TestParamInfo<BlockCase>& p) { return std::string(p.param.name); });

TEST_F(OdometerTest, BlockWalkMulDivGivesZeroWhereTheDivisorIsZero) {
  const int sizes[] = {3, 2};
  const std::ptrdiff_t strides[] = {1, 0};
  TsBlockWalk walk;
  walk.SetShape(sizes, 2);
  ASSERT_EQ(walk.AddLink(strides, 0), 0);
  ASSERT_EQ(walk.Finish(), VYN_NO_ERROR);
  const double p[] = {2.0, 5.0, 7.0};
  const double q[] = {4.0, 0.0, 0.5};
  std::vector<double> io = {1.0, 1.0, 1.0, 3.0, 3.0, 3.0};
  walk.Run([&](std::size_t first, int pos, int count, const std::ptrdiff_t* bases) {
    walk.MulDiv(0, p, q, bases[0], pos, count, io.data() + first);
  });
  EXPECT_EQ(io, (std::vector<double>{0.5, 0.0, 14.0, 1.5, 0.0, 42.0}));
}

// Networks built in code

struct NodeSpec {
  int outcomes;
  std::vector<int> parents;  // indices of earlier nodes
};

// A network of CPT nodes "N0", "N1", ... with the given structure and random
// tables (a few entries exactly 0), plus its brute-force oracle.
class NetFixture : public vyntest::VynTest {
 protected:
  void Build(const std::vector<NodeSpec>& nodeSpecs, unsigned seed, bool withZeros = true) {
    handles.clear();
    shapes = nodeSpecs;
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(0.05, 1.0);
    for (std::size_t i = 0; i < shapes.size(); ++i) {
      std::string id = "N" + std::to_string(i);
      int h = net.AddNode(VYN_CPT, id.c_str());
      ASSERT_GE(h, 0);
      handles.push_back(h);
      if (shapes[i].outcomes != 2) {
        ASSERT_EQ(Def(i)->SetNumberOfOutcomes(shapes[i].outcomes), VYN_NO_ERROR);
      }
      for (int p : shapes[i].parents) ASSERT_EQ(net.AddArc(handles[static_cast<std::size_t>(p)], h), VYN_NO_ERROR);
      int rows = 1;
      for (int p : shapes[i].parents) rows *= shapes[static_cast<std::size_t>(p)].outcomes;
      VYN_doubleArray values;
      values.SetSize(rows * shapes[i].outcomes);
      for (int r = 0; r < rows; ++r) {
        double total = 0.0;
        std::vector<double> col(static_cast<std::size_t>(shapes[i].outcomes));
        for (double& x : col) {
          x = (withZeros && u(gen) < 0.12) ? 0.0 : u(gen);
          total += x;
        }
        if (total == 0.0) {
          col[0] = 1.0;
          total = 1.0;
        }
        for (int s = 0; s < shapes[i].outcomes; ++s) values[r * shapes[i].outcomes + s] = col[static_cast<std::size_t>(s)] / total;
      }
      ASSERT_EQ(Def(i)->SetDefinition(values), VYN_NO_ERROR);
    }
  }

  VYN_nodeDefinition* Def(std::size_t i) { return net.GetNode(handles[i])->Definition(); }
  VYN_nodeValue* Val(std::size_t i) { return net.GetNode(handles[i])->Value(); }

  double CptEntry(std::size_t i, const std::vector<int>& config) {
    VYN_Dmatrix* m = nullptr;
    EXPECT_EQ(Def(i)->GetDefinition(&m), VYN_NO_ERROR);
    std::size_t index = 0;
    for (int p : shapes[i].parents) index = index * shapes[static_cast<std::size_t>(p)].outcomes + config[static_cast<std::size_t>(p)];
    index = index * shapes[i].outcomes + config[i];
    return m->Subscript(static_cast<int>(index));
  }

  // Marginals of every node given the evidence (node -> outcome), and P(e).
  void Enumerate(const std::map<std::size_t, int>& evidence, std::vector<std::vector<double>>& marginals,
                 double& pe) {
    const std::size_t n = shapes.size();
    marginals.assign(n, {});
    for (std::size_t i = 0; i < n; ++i) marginals[i].assign(static_cast<std::size_t>(shapes[i].outcomes), 0.0);
    std::vector<int> config(n, 0);
    pe = 0.0;
    while (true) {
      bool consistent = true;
      for (const auto& e : evidence) consistent = consistent && config[e.first] == e.second;
      if (consistent) {
        double p = 1.0;
        for (std::size_t i = 0; i < n && p != 0.0; ++i) p *= CptEntry(i, config);
        pe += p;
        for (std::size_t i = 0; i < n; ++i) marginals[i][static_cast<std::size_t>(config[i])] += p;
      }
      std::size_t k = 0;
      while (k < n && ++config[k] == shapes[k].outcomes) config[k++] = 0;
      if (k == n) break;
    }
    for (auto& m : marginals) {
      for (double& x : m) x = pe > 0.0 ? x / pe : 0.0;
    }
  }

  // A configuration drawn from the network, parents before children.
  std::vector<int> Sample(std::mt19937& gen) {
    std::vector<int> config(shapes.size(), 0);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (std::size_t i = 0; i < shapes.size(); ++i) {
      double r = u(gen);
      double acc = 0.0;
      int chosen = -1;
      for (int s = 0; s < shapes[i].outcomes; ++s) {
        config[i] = s;
        double p = CptEntry(i, config);
        acc += p;
        if (p > 0.0) chosen = s;
        if (r < acc && p > 0.0) break;
      }
      config[i] = chosen;
    }
    return config;
  }

  std::vector<double> Beliefs(std::size_t i) {
    VYN_Dmatrix* m = nullptr;
    EXPECT_EQ(Val(i)->GetValue(&m), VYN_NO_ERROR);
    std::vector<double> out;
    for (int k = 0; k < m->GetSize(); ++k) out.push_back(m->Subscript(k));
    return out;
  }

  void ClearValid() {
    for (std::size_t i = 0; i < shapes.size(); ++i) Val(i)->ClearValueFlag(VYN_VALUE_VALID);
  }

  VYN_network net;
  std::vector<int> handles;
  std::vector<NodeSpec> shapes;
};

std::vector<NodeSpec> RandomSpecs(std::mt19937& gen, int n) {
  std::vector<NodeSpec> shapes;
  std::uniform_int_distribution<int> outcomes(2, 4);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  for (int i = 0; i < n; ++i) {
    NodeSpec s{outcomes(gen), {}};
    for (int p = 0; p < i; ++p) {
      if (s.parents.size() < 3 && u(gen) < 0.35) s.parents.push_back(p);
    }
    shapes.push_back(s);
  }
  return shapes;
}

// Exactness of the join tree

class JoinTreeTest : public NetFixture {};

TEST_F(JoinTreeTest, RandomNetworksGiveBruteForceMarginalsAndProbabilityOfEvidence) {
  std::mt19937 gen(20240611);
  for (int trial = 0; trial < 40; ++trial) {
    SCOPED_TRACE(testing::Message() << "trial " << trial);
    net.DeleteAllNodes();
    int n = 3 + trial % 8;
    Build(RandomSpecs(gen, n), static_cast<unsigned>(trial) + 1);
    // Evidence from a forward sample on up to three nodes.
    std::map<std::size_t, int> evidence;
    std::vector<int> sample = Sample(gen);
    int count = trial % 4;
    for (int k = 0; k < count; ++k) {
      std::size_t node = static_cast<std::size_t>(gen() % static_cast<unsigned>(n));
      evidence[node] = sample[node];
    }
    for (const auto& e : evidence) ASSERT_EQ(Val(e.first)->SetEvidence(e.second), VYN_NO_ERROR);
    ClearValid();

    std::vector<std::vector<double>> expect;
    double pe = 0.0;
    Enumerate(evidence, expect, pe);
    ASSERT_GT(pe, 0.0);

    VYN_rNetwork rnet(net, true);
    ASSERT_EQ(rnet.GetStatus(), VYN_NO_ERROR);
    TsAdapter adapter(rnet);
    TsJoinTree tree(adapter);
    ASSERT_TRUE(tree.UpdateBeliefs());
    for (int i = 0; i < n; ++i) {
      if (adapter.GetEvidence(i) >= 0) continue;  // observed: no beliefs from the tree
      SCOPED_TRACE(testing::Message() << "node " << i);
      ASSERT_TRUE(Val(static_cast<std::size_t>(i))->IsValueValid());
      std::vector<double> got = Beliefs(static_cast<std::size_t>(i));
      ASSERT_EQ(got.size(), expect[static_cast<std::size_t>(i)].size());
      for (std::size_t s = 0; s < got.size(); ++s) EXPECT_NEAR(got[s], expect[static_cast<std::size_t>(i)][s], 1e-9);
    }

    VYN_rNetwork forPe(net, false);
    TsAdapter peAdapter(forPe);
    TsJoinTree peTree(peAdapter);
    EXPECT_NEAR(peTree.CalcNormFactor(), pe, 1e-9 * std::max(1.0, pe));
  }
}

// The reduction, then one join tree per reduced network, as the driver does.
TEST_F(JoinTreeTest, ReducedNetworksGiveBruteForceMarginals) {
  std::mt19937 gen(99);
  for (int trial = 0; trial < 25; ++trial) {
    SCOPED_TRACE(testing::Message() << "trial " << trial);
    net.DeleteAllNodes();
    int n = 4 + trial % 7;
    Build(RandomSpecs(gen, n), static_cast<unsigned>(trial) + 100);
    std::map<std::size_t, int> evidence;
    std::vector<int> sample = Sample(gen);
    for (int k = 0; k < 1 + trial % 3; ++k) {
      std::size_t node = static_cast<std::size_t>(gen() % static_cast<unsigned>(n));
      evidence[node] = sample[node];
    }
    for (const auto& e : evidence) ASSERT_EQ(Val(e.first)->SetEvidence(e.second), VYN_NO_ERROR);
    ClearValid();
    std::vector<std::vector<double>> expect;
    double pe = 0.0;
    Enumerate(evidence, expect, pe);

    VYN_rNetworkList* list = Relevant(&net, true, true);
    ASSERT_NE(list, nullptr);
    for (int k = 0; k < list->size; ++k) {
      VYN_rNetwork* r = list->array[k];
      if (r->GetNumberOfNodes() == 1) {
        EXPECT_EQ(r->GetNode(0)->Set_Prior_Beliefs(), VYN_NO_ERROR);
        continue;
      }
      TsAdapter adapter(*r);
      TsJoinTree tree(adapter);
      EXPECT_TRUE(tree.UpdateBeliefs());
    }
    DeleteRNetworkList(list);
    for (std::size_t i = 0; i < shapes.size(); ++i) {
      if (Val(i)->IsObserved()) continue;
      SCOPED_TRACE(testing::Message() << "node " << i);
      ASSERT_TRUE(Val(i)->IsValueValid());
      std::vector<double> got = Beliefs(i);
      for (std::size_t s = 0; s < got.size(); ++s) EXPECT_NEAR(got[s], expect[i][s], 1e-9);
    }
  }
}

TEST_F(JoinTreeTest, ChainAndEvidenceByHand) {
  // A -> B -> C with P(A) = (0.3, 0.7), P(B|A) and P(C|B) below.
  Build({{2, {}}, {2, {0}}, {2, {1}}}, 1);
  VYN_doubleArray a, b, c;
  a.SetSize(2);
  a[0] = 0.3, a[1] = 0.7;
  b.SetSize(4);
  b[0] = 0.9, b[1] = 0.1, b[2] = 0.2, b[3] = 0.8;
  c.SetSize(4);
  c[0] = 0.6, c[1] = 0.4, c[2] = 0.25, c[3] = 0.75;
  ASSERT_EQ(Def(0)->SetDefinition(a), VYN_NO_ERROR);
  ASSERT_EQ(Def(1)->SetDefinition(b), VYN_NO_ERROR);
  ASSERT_EQ(Def(2)->SetDefinition(c), VYN_NO_ERROR);
  {
    VYN_rNetwork rnet(net, true);
    TsAdapter adapter(rnet);
    TsJoinTree tree(adapter);
    ASSERT_TRUE(tree.UpdateBeliefs());
    double pb1 = 0.3 * 0.1 + 0.7 * 0.8;
    EXPECT_NEAR(Beliefs(1)[1], pb1, 1e-12);
    EXPECT_NEAR(Beliefs(2)[0], (1 - pb1) * 0.6 + pb1 * 0.25, 1e-12);
    // Two cliques of four entries, the second the root; separator (B).
    ASSERT_EQ(tree.GetCliqueCount(), 2);
    EXPECT_EQ(tree.GetTotalSize(), 8u);
  }
  // Evidence C = 1: P(A | C) by Bayes' rule; C itself gets nothing here.
  ASSERT_EQ(Val(2)->SetEvidence(1), VYN_NO_ERROR);
  ClearValid();
  VYN_rNetwork rnet(net, true);
  TsAdapter adapter(rnet);
  TsJoinTree tree(adapter);
  ASSERT_TRUE(tree.UpdateBeliefs());
  double joint0 = 0.3 * (0.9 * 0.4 + 0.1 * 0.75);
  double joint1 = 0.7 * (0.2 * 0.4 + 0.8 * 0.75);
  EXPECT_NEAR(Beliefs(0)[0], joint0 / (joint0 + joint1), 1e-12);
  EXPECT_FALSE(Val(2)->IsValueValid());
  VYN_rNetwork forPe(net, false);
  TsAdapter peAdapter(forPe);
  TsJoinTree peTree(peAdapter);
  EXPECT_NEAR(peTree.CalcNormFactor(), joint0 + joint1, 1e-12);
}

// A message with an entry below 1e-300 (after scaling to a largest entry of
// 1): the distribute then divides entry by entry instead of once per
// separator entry. Chain A -> B -> C, B = 1 almost impossible, evidence C = 1
// that favours it; the posterior of B = 1 (about 1e-296) keeps its digits.
TEST_F(JoinTreeTest, TinyMessagesAreDividedEntryByEntry) {
  Build({{2, {}}, {2, {0}}, {2, {1}}}, 1);
  VYN_doubleArray a, b, c;
  a.SetSize(2);
  a[0] = 0.5, a[1] = 0.5;
  b.SetSize(4);
  b[0] = 1.0 - 1e-305, b[1] = 1e-305, b[2] = 1.0 - 1e-306, b[3] = 1e-306;
  c.SetSize(4);
  c[0] = 1.0 - 1e-10, c[1] = 1e-10, c[2] = 0.1, c[3] = 0.9;
  ASSERT_EQ(Def(0)->SetDefinition(a), VYN_NO_ERROR);
  ASSERT_EQ(Def(1)->SetDefinition(b), VYN_NO_ERROR);
  ASSERT_EQ(Def(2)->SetDefinition(c), VYN_NO_ERROR);
  ASSERT_EQ(Val(2)->SetEvidence(1), VYN_NO_ERROR);
  ClearValid();
  std::vector<std::vector<double>> expect;
  double pe = 0.0;
  Enumerate({{2, 1}}, expect, pe);
  VYN_rNetwork rnet(net, true);
  TsAdapter adapter(rnet);
  TsJoinTree tree(adapter);
  ASSERT_TRUE(tree.UpdateBeliefs());
  for (std::size_t i : {0, 1}) {
    std::vector<double> got = Beliefs(i);
    for (std::size_t s = 0; s < 2; ++s) {
      EXPECT_NEAR(got[s], expect[i][s], 1e-9 * expect[i][s]) << "node " << i << ", outcome " << s;
    }
  }
  EXPECT_GT(Beliefs(1)[1], 0.0);
}

TEST_F(JoinTreeTest, ImpossibleEvidenceLeavesNodesInvalid) {
  // A -> B where B = 1 is impossible when A = 0, and evidence A = 0 via a
  // table of A that forbids A = 1: the evidence B = 1 has probability 0.
  Build({{2, {}}, {2, {0}}, {2, {0}}}, 3);
  VYN_doubleArray a, b;
  a.SetSize(2);
  a[0] = 1.0, a[1] = 0.0;
  b.SetSize(4);
  b[0] = 1.0, b[1] = 0.0, b[2] = 0.5, b[3] = 0.5;
  ASSERT_EQ(Def(0)->SetDefinition(a), VYN_NO_ERROR);
  ASSERT_EQ(Def(1)->SetDefinition(b), VYN_NO_ERROR);
  // Functional determination would refuse the evidence (it forces A = 1).
  net.networkFlags &= ~VYN_NET_FUNCTION_DETERMINE;
  ASSERT_EQ(Val(1)->SetEvidence(1), VYN_NO_ERROR);
  ClearValid();
  VYN_rNetwork rnet(net, true);
  TsAdapter adapter(rnet);
  TsJoinTree tree(adapter);
  EXPECT_TRUE(tree.UpdateBeliefs());
  EXPECT_FALSE(Val(0)->IsValueValid());
  EXPECT_FALSE(Val(2)->IsValueValid());
  VYN_rNetwork forPe(net, false);
  TsAdapter peAdapter(forPe);
  TsJoinTree peTree(peAdapter);
  EXPECT_EQ(peTree.CalcNormFactor(), 0.0);
}

TEST_F(JoinTreeTest, PendingFlagsChooseNonTargetsAndAreCleared) {
  Build({{2, {}}, {3, {0}}, {2, {1}}}, 5);
  ASSERT_EQ(net.SetTarget(handles[0]), VYN_NO_ERROR);
  ClearValid();
  std::vector<std::vector<double>> expect;
  double pe = 0.0;
  Enumerate({}, expect, pe);
  std::unique_ptr<bool[]> flags(new bool[static_cast<std::size_t>(net.GetLastNode()) + 1]());
  bool* pending = flags.get();
  pending[handles[2]] = true;
  VYN_rNetwork rnet(net, true);
  TsAdapter adapter(rnet);
  TsJoinTree tree(adapter);
  ASSERT_TRUE(tree.UpdateBeliefsEx(pending, 0));
  EXPECT_TRUE(Val(0)->IsValueValid());   // target
  EXPECT_FALSE(Val(1)->IsValueValid());  // neither target nor pending
  EXPECT_TRUE(Val(2)->IsValueValid());   // pending
  EXPECT_FALSE(pending[handles[2]]);
  EXPECT_NEAR(Beliefs(2)[0], expect[2][0], 1e-12);
  net.ClearAllTargets();
}

// Reduced networks made by hand: structure only, or tables without network
// nodes, for the triangulation and for sizes no network node could have.

class HandNet {
 public:
  explicit HandNet(int n) : net(n) { pool = VYN_rNode::VYN_rNodePool::Create(n); }
  ~HandNet() {
    if (pool != nullptr && pool->GetHandedOut() == 0) pool->ReleaseIfUnused();
  }
  // A node of `states` outcomes with the given parents; its table is a full
  // CPT (filled with `fill`) when full is set and small enough, else one
  // dimension of its outcomes (enough for the triangulation).
  int Add(int states, const std::vector<int>& parents, bool full = false, double fill = 0.5) {
    VYN_rNode* node = pool->Create_Node();
    std::vector<int> dims;
    for (int p : parents) {
      VYN_rNode* pn = net.GetNode(p);
      node->parents.Add(pn);
      pn->children.Add(node);
      dims.push_back(pn->Get_Num_of_States());
    }
    dims.push_back(states);
    if (!full) dims.assign(1, states);
    node->table = new VYN_Dmatrix();
    EXPECT_EQ(node->table->Setup(dims.data(), static_cast<int>(dims.size())), VYN_NO_ERROR);
    node->table->FillWith(fill);
    node->tableKind = VYN_RNODE_OWN_TABLE;
    EXPECT_EQ(net.AddNode(node), VYN_NO_ERROR);
    return net.GetNumberOfNodes() - 1;
  }
  VYN_rNetwork net;
  VYN_rNode::VYN_rNodePool* pool;
};

// Chordality (maximum cardinality search gives a perfect elimination order),
// family coverage, separators and the running-intersection property.
void CheckJoinTree(const TsAdapter& adapter, const std::vector<TsClique*>& cliques) {
  const int n = adapter.GetNodeCount();
  ASSERT_FALSE(cliques.empty());
  std::vector<std::set<int>> adj(static_cast<std::size_t>(n));
  for (const TsClique* c : cliques) {
    const TsMatrix::Coords& m = c->GetNodes();
    for (int a = 0; a < m.count; ++a) {
      for (int b = 0; b < m.count; ++b) {
        if (a != b) adj[static_cast<std::size_t>(m.items[a])].insert(m.items[b]);
      }
    }
  }
  // Maximum cardinality search; the reverse visit order must be a perfect
  // elimination order: the earlier-visited neighbours of each node are
  // pairwise adjacent.
  std::vector<int> weightOf(static_cast<std::size_t>(n), 0), visitIndex(static_cast<std::size_t>(n), -1);
  for (int step = 0; step < n; ++step) {
    int best = -1;
    for (int v = 0; v < n; ++v) {
      if (visitIndex[static_cast<std::size_t>(v)] < 0 && (best < 0 || weightOf[static_cast<std::size_t>(v)] > weightOf[static_cast<std::size_t>(best)])) best = v;
    }
    visitIndex[static_cast<std::size_t>(best)] = step;
    for (int u : adj[static_cast<std::size_t>(best)]) ++weightOf[static_cast<std::size_t>(u)];
  }
  for (int v = 0; v < n; ++v) {
    std::vector<int> earlier;
    for (int u : adj[static_cast<std::size_t>(v)]) {
      if (visitIndex[static_cast<std::size_t>(u)] < visitIndex[static_cast<std::size_t>(v)]) earlier.push_back(u);
    }
    for (std::size_t a = 0; a < earlier.size(); ++a) {
      for (std::size_t b = a + 1; b < earlier.size(); ++b) {
        EXPECT_TRUE(adj[static_cast<std::size_t>(earlier[a])].count(earlier[b]) != 0)
            << "not chordal at node " << v;
      }
    }
  }
  // Every family inside some clique; every node in some clique.
  std::vector<int> parents;
  for (int v = 0; v < n; ++v) {
    adapter.GetParents(v, parents);
    bool found = false;
    for (const TsClique* c : cliques) found = found || c->CanHost(v, parents);
    EXPECT_TRUE(found) << "family of node " << v << " in no clique";
  }
  // One root, the last clique; separators are the intersections with the
  // parent; the cliques that hold a node form a connected subtree.
  int roots = 0;
  for (const TsClique* c : cliques) {
    if (c->GetParent() == nullptr) {
      ++roots;
      EXPECT_EQ(c, cliques.back());
      continue;
    }
    std::set<int> inter;
    const TsMatrix::Coords& m = c->GetNodes();
    for (int k = 0; k < m.count; ++k) {
      if (c->GetParent()->IsMember(m.items[k])) inter.insert(m.items[k]);
    }
    const TsMatrix::Coords& sep = c->GetSeparator();
    EXPECT_EQ(std::set<int>(sep.items, sep.items + sep.count), inter);
  }
  EXPECT_EQ(roots, 1);
  for (int v = 0; v < n; ++v) {
    int holding = 0, links = 0;
    for (const TsClique* c : cliques) {
      if (!c->IsMember(v)) continue;
      ++holding;
      if (c->GetParent() != nullptr && c->GetParent()->IsMember(v)) ++links;
    }
    EXPECT_GE(holding, 1);
    EXPECT_EQ(links, holding - 1) << "running intersection broken at node " << v;
  }
}

struct GraphCase {
  const char* name;
  std::vector<NodeSpec> nodes;
  std::vector<int> observed;
};

const GraphCase kGraphs[] = {
    {"chain", {{2, {}}, {2, {0}}, {2, {1}}}, {}},
    {"diamond", {{2, {}}, {2, {0}}, {3, {0}}, {2, {1, 2}}}, {}},
    {"grid", {{2, {}}, {2, {0}}, {2, {1}}, {2, {0}}, {2, {1, 3}}, {2, {2, 4}}, {2, {3}}, {2, {4, 6}}, {2, {5, 7}}}, {}},
    {"asia", {{2, {}}, {2, {}}, {2, {0}}, {2, {1}}, {2, {1}}, {2, {2, 3}}, {2, {5}}, {2, {5, 4}}}, {6}},
    {"two loops sharing a node",
     {{3, {}}, {2, {0}}, {2, {0}}, {2, {1, 2}}, {2, {3}}, {4, {3}}, {2, {4, 5}}},
     {3}},
    {"disconnected", {{2, {}}, {2, {0}}, {3, {}}, {2, {2}}}, {}},
};

class TriangulationTest : public vyntest::VynTest {};

TEST_F(TriangulationTest, HandDrawnGraphsGiveChordalTreesWithRunningIntersection) {
  for (const GraphCase& g : kGraphs) {
    SCOPED_TRACE(g.name);
    HandNet hand(static_cast<int>(g.nodes.size()));
    for (const NodeSpec& s : g.nodes) hand.Add(s.outcomes, s.parents);
    for (int o : g.observed) hand.net.GetNode(o)->evidence = 0;
    TsAdapter adapter(hand.net);
    TsClique::Pool pool(adapter.GetNodeCount());
    std::vector<TsClique*> cliques;
    TsTriangulator tri(adapter, pool, cliques);
    ASSERT_TRUE(tri.Triangulate(0));
    CheckJoinTree(adapter, cliques);
    // Sizes: products of the members' weights (1 for observed members).
    std::uint64_t total = 0;
    for (const TsClique* c : cliques) {
      std::uint64_t size = 1;
      for (int k = 0; k < c->GetNodes().count; ++k) {
        int v = c->GetNodes().items[k];
        size *= adapter.GetEvidence(v) >= 0 ? 1u : static_cast<unsigned>(adapter.GetStateCount(v));
      }
      EXPECT_EQ(c->GetSize(), size);
      total += size;
    }
    EXPECT_EQ(tri.GetTotalSize(), total);
  }
}

TEST_F(TriangulationTest, ChainOfThreeGivesTwoCliquesOfFour) {
  HandNet hand(3);
  hand.Add(2, {});
  hand.Add(2, {0});
  hand.Add(2, {1});
  TsAdapter adapter(hand.net);
  TsClique::Pool pool(3);
  std::vector<TsClique*> cliques;
  TsTriangulator tri(adapter, pool, cliques);
  ASSERT_TRUE(tri.Triangulate(0));
  ASSERT_EQ(cliques.size(), 2u);
  EXPECT_EQ(cliques[0]->GetSize(), 4u);
  EXPECT_EQ(cliques[1]->GetSize(), 4u);
  EXPECT_EQ(cliques[0]->GetParent(), cliques[1]);
  ASSERT_EQ(cliques[0]->GetSeparator().count, 1);
  EXPECT_EQ(cliques[0]->GetSeparator().items[0], 1);
}

std::vector<TsTriangulatorStats> gStats;
void RecordStats(const TsTriangulatorStats* s) { gStats.push_back(*s); }

TEST_F(TriangulationTest, StatisticsHookIsCalledOncePerSuccess) {
  HandNet hand(4);
  hand.Add(2, {});
  hand.Add(3, {0});
  hand.Add(2, {0});
  hand.Add(2, {1, 2});
  TsAdapter adapter(hand.net);
  TsClique::Pool pool(4);
  std::vector<TsClique*> cliques;
  TsTriangulator tri(adapter, pool, cliques);
  gStats.clear();
  TsTriangulatorStatsFunc = &RecordStats;
  bool ok = tri.Triangulate(0);
  bool refused = tri.Triangulate(5);
  TsTriangulatorStatsFunc = nullptr;
  ASSERT_TRUE(ok);
  EXPECT_FALSE(refused);
  ASSERT_EQ(gStats.size(), 1u);
  const TsTriangulatorStats& s = gStats[0];
  EXPECT_EQ(s.nodeCount, 4u);
  EXPECT_EQ(s.sizeLimit, 0x10000000u);
  EXPECT_EQ(s.cliqueCount, 2u);  // {A, B, C}, then {B, C, D}
  EXPECT_EQ(s.cliqueSizes.size(), 2u);
  EXPECT_EQ(s.totalSize, 24u);
  EXPECT_EQ(s.maxCliqueSize, 12u);
  EXPECT_EQ(s.maxCliqueNodes, 3u);
  EXPECT_EQ(s.totalSeparatorSize, 6u);
  EXPECT_EQ(s.maxSeparatorNodes, 2u);
}

// Limits: (outcomes and parents of the nodes, observed nodes, size limit,
// expected failure).
struct LimitCase {
  const char* name;
  std::vector<NodeSpec> nodes;
  int observedFirst;  // nodes 0 .. observedFirst - 1 are observed
  unsigned limit;
  int failure;
};

std::vector<NodeSpec> Fan(int parents) {
  std::vector<NodeSpec> nodes(static_cast<std::size_t>(parents), NodeSpec{2, {}});
  NodeSpec child{2, {}};
  for (int p = 0; p < parents; ++p) child.parents.push_back(p);
  nodes.push_back(child);
  return nodes;
}

TEST_F(TriangulationTest, CliqueLimitsAreRefusedCleanly) {
  const LimitCase cases[] = {
      {"total 120 within limit 120", {{2, {}}, {6, {0}}, {18, {1}}}, 0, 120, TS_FAIL_NONE},
      {"total 120 above limit 100", {{2, {}}, {6, {0}}, {18, {1}}}, 0, 100, TS_FAIL_TOTAL_SIZE},
      {"29 observed parents", Fan(29), 29, 0, TS_FAIL_NONE},
      {"30 observed parents", Fan(30), 30, 0, TS_FAIL_CLIQUE_NODES},
      {"2^15 outcomes under a two-outcome parent", {{2, {}}, {1 << 15, {0}}}, 0, 0, TS_FAIL_NONE},
      {"clique of exactly 2^30", {{1 << 15, {}}, {1 << 15, {0}}}, 0, 0xFFFFFFFFu, TS_FAIL_NONE},
      {"clique above 2^30", {{1 << 15, {}}, {(1 << 15) + 1, {0}}}, 0, 0xFFFFFFFFu, TS_FAIL_CLIQUE_SIZE},
      {"2^30 above the default total", {{1 << 15, {}}, {1 << 15, {0}}}, 0, 0, TS_FAIL_TOTAL_SIZE},
      // Three cliques of 2^30 each would wrap a 32-bit total back below the
      // limit; the total is kept in 64 bits.
      {"total past 2^32",
       {{1 << 15, {}}, {1 << 15, {0}}, {1 << 15, {1}}, {1 << 15, {2}}, {1 << 15, {3}}},
       0, 0xFFFFFFFFu, TS_FAIL_TOTAL_SIZE},
  };
  for (const LimitCase& c : cases) {
    SCOPED_TRACE(c.name);
    HandNet hand(static_cast<int>(c.nodes.size()));
    for (const NodeSpec& s : c.nodes) hand.Add(s.outcomes, s.parents);
    for (int o = 0; o < c.observedFirst; ++o) hand.net.GetNode(o)->evidence = 0;
    TsAdapter adapter(hand.net);
    TsClique::Pool pool(adapter.GetNodeCount());
    std::vector<TsClique*> cliques;
    TsTriangulator tri(adapter, pool, cliques);
    EXPECT_EQ(tri.Triangulate(c.limit), c.failure == TS_FAIL_NONE);
    EXPECT_EQ(tri.GetFailure(), c.failure) << TsFailureText(tri.GetFailure());
  }
}

TEST_F(TriangulationTest, JoinTreeRefusesOversizedCliquesWithoutAllocating) {
  // Four nodes of 2^14 outcomes in a loop: cliques of 2^42 entries.
  HandNet hand(4);
  hand.Add(1 << 14, {});
  hand.Add(1 << 14, {0});
  hand.Add(1 << 14, {0});
  hand.Add(1 << 14, {1, 2});
  TsAdapter adapter(hand.net);
  TsJoinTree tree(adapter);
  EXPECT_FALSE(tree.UpdateBeliefsEx(nullptr, 0xFFFFFFFFu));
  EXPECT_EQ(tree.GetFailure(), TS_FAIL_CLIQUE_SIZE);
  EXPECT_EQ(tree.CalcNormFactor(), -1.0);
}

// A chain of 100,000 nodes (fewer under the sanitizers): every walk
// (triangulation, linking, collect, distribute, the collect of the
// probability of evidence) runs without recursion, and the work stays
// linear.
TEST_F(TriangulationTest, DeepChainIsHandled) {
  const int n = vyntest::ScaleSize(100000, 2000);
  HandNet hand(n);
  hand.Add(2, {}, true, 0.5);
  for (int i = 1; i < n; ++i) {
    int v = hand.Add(2, {i - 1}, true, 0.5);
    if (i % 1000 == 0) hand.net.GetNode(v)->evidence = 1;
  }
  TsAdapter adapter(hand.net);
  TsJoinTree tree(adapter);
  // Nodes without network nodes get no beliefs, but the run goes through.
  EXPECT_TRUE(tree.UpdateBeliefs());
  EXPECT_EQ(tree.GetCliqueCount(), n - 1);
  // Every table is 0.5 everywhere: P(e) = 0.5 per observed node.
  double pe = tree.CalcNormFactor();
  EXPECT_NEAR(pe / std::pow(0.5, (n - 1) / 1000), 1.0, 1e-9);
}

// A long chain with evidence on every other node: the evidence has a
// probability far below the smallest double, yet the beliefs (normalized
// messages) match a scaled forward-backward pass.
TEST_F(JoinTreeTest, LongChainWithMuchEvidenceKeepsExactBeliefs) {
  const int n = 1500;
  std::vector<NodeSpec> chain(1, NodeSpec{2, {}});
  for (int i = 1; i < n; ++i) chain.push_back(NodeSpec{2, {i - 1}});
  Build(chain, 11);
  const double prior[2] = {0.3, 0.7};
  const double trans[2][2] = {{0.9, 0.1}, {0.2, 0.8}};  // trans[a][b] = P(b | a)
  VYN_doubleArray root, step;
  root.SetSize(2);
  root[0] = prior[0], root[1] = prior[1];
  step.SetSize(4);
  step[0] = trans[0][0], step[1] = trans[0][1], step[2] = trans[1][0], step[3] = trans[1][1];
  ASSERT_EQ(Def(0)->SetDefinition(root), VYN_NO_ERROR);
  for (int i = 1; i < n; ++i) ASSERT_EQ(Def(static_cast<std::size_t>(i))->SetDefinition(step), VYN_NO_ERROR);
  std::vector<int> evidence(static_cast<std::size_t>(n), -1);
  for (int i = 1; i < n; i += 2) {
    evidence[static_cast<std::size_t>(i)] = (i / 2) % 2;  // alternating, each of low probability
    ASSERT_EQ(Val(static_cast<std::size_t>(i))->SetEvidence(evidence[static_cast<std::size_t>(i)]), VYN_NO_ERROR);
  }
  ClearValid();

  // Forward-backward with a normalization at every step.
  auto like = [&](int i, int s) { return evidence[static_cast<std::size_t>(i)] < 0 || evidence[static_cast<std::size_t>(i)] == s ? 1.0 : 0.0; };
  std::vector<std::vector<double>> alpha(static_cast<std::size_t>(n), std::vector<double>(2)), beta = alpha;
  for (int s = 0; s < 2; ++s) alpha[0][static_cast<std::size_t>(s)] = prior[s] * like(0, s);
  for (int i = 1; i < n; ++i) {
    double total = 0.0;
    for (int b = 0; b < 2; ++b) {
      double v = 0.0;
      for (int a = 0; a < 2; ++a) v += alpha[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(a)] * trans[a][b];
      alpha[static_cast<std::size_t>(i)][static_cast<std::size_t>(b)] = v * like(i, b);
      total += alpha[static_cast<std::size_t>(i)][static_cast<std::size_t>(b)];
    }
    for (double& v : alpha[static_cast<std::size_t>(i)]) v /= total;
  }
  beta[static_cast<std::size_t>(n - 1)] = {1.0, 1.0};
  for (int i = n - 2; i >= 0; --i) {
    double total = 0.0;
    for (int a = 0; a < 2; ++a) {
      double v = 0.0;
      for (int b = 0; b < 2; ++b) v += trans[a][b] * like(i + 1, b) * beta[static_cast<std::size_t>(i + 1)][static_cast<std::size_t>(b)];
      beta[static_cast<std::size_t>(i)][static_cast<std::size_t>(a)] = v;
      total += v;
    }
    for (double& v : beta[static_cast<std::size_t>(i)]) v /= total;
  }

  VYN_rNetwork rnet(net, true);
  TsAdapter adapter(rnet);
  TsJoinTree tree(adapter);
  ASSERT_TRUE(tree.UpdateBeliefs());
  for (int i = 0; i < n; i += 2) {
    SCOPED_TRACE(testing::Message() << "node " << i);
    if (Val(static_cast<std::size_t>(i))->IsObserved()) continue;
    ASSERT_TRUE(Val(static_cast<std::size_t>(i))->IsValueValid());
    const std::vector<double>& f = alpha[static_cast<std::size_t>(i)];
    const std::vector<double>& b = beta[static_cast<std::size_t>(i)];
    double p0 = f[0] * b[0] / (f[0] * b[0] + f[1] * b[1]);
    EXPECT_NEAR(Beliefs(static_cast<std::size_t>(i))[0], p0, 1e-9);
  }
}

}  // namespace
}  // namespace tsjointree_test
