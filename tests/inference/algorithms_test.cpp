// The checks that the dispatch makes around every algorithm, driven through
// the network's public entries: float noise in a table (an entry just below
// 0) is computed as 0, its distribution divided by its sum, by every
// algorithm while the stored table keeps it, and a table further below 0,
// or with a distribution whose sum passes the largest double, is refused,
// on one table of cases (belief updates, decision solvers, annealed
// MAP, probability of evidence), the probability of the evidence then being
// the oracle's on the normalised tables; a node
// whose beliefs cannot be a distribution is never left valid, and the
// message names the table at fault where the tables alone weigh 0;
// evidence of probability 0 fails every belief update, leaves no belief
// valid that could not be computed and the other part computed, also where
// relevance did not vet it, and its
// probability is 0, as is that of a network without evidence that no
// configuration satisfies, also where the evidence does not reach the table
// that makes it so, while rows of zeros that leave the evidence possible
// give the oracle's probability, and soft and hard evidence that are
// possible together the oracle's beliefs, also where the hard evidence
// forces the node with soft evidence (soft evidence that gives the forced
// outcome no weight is refused, in either order); a sampler without useful
// samples names the node that stopped them; the shared files that showed
// the faults; every entry that computes (the updates, the Call*Algorithm
// entries, the probability of the evidence, annealed MAP) reads the forced
// outcomes derived afresh, also after a table changed silently.
//
// Hand-drawn graphs (arcs point down; [T] decision, <U> utility):
//
//   noise:  A   B        C has three outcomes, one row with the noise;
//            \ /         D is a noisy-MAX child of C, one weight row with
//             C   [T]    the noise. The diagram cases add T and U.
//             |   /
//             D  /
//              \/
//             <U>
//
//   zero:   alone:  Z (0, 0)
//           beside: Z (0, 0)    P -> Q
//           parent: Z (0, 0) -> C    P -> Q
//           row:    A (1, 0) -> C    P -> Q   (C's row under A = 0 is
//                   (0, 0): only C's table makes the probability 0)
//   In the cases with evidence, Q is observed.
//
//   rows of zeros that leave the evidence possible (Q = 1 or no evidence):
//   impossible parent:  A (1, 0) -> C    P -> Q   (C's row under A = 1 is
//                                                  (0, 0))
//   ruled out parent:   B <- P -> Q               (B's row under P = 1 is
//                                                  (0, 0); Q = 1 forces P = 0)
//
//   soft evidence on a forced node: X (0.5, 0.5) -> Y, Y a copy of X; X = 0
//   and soft evidence on Y, in either order
//
//   tiny soft weights:  X (1, p) -> Y (0.3, 0.7 | 0.6, 0.4), Y = 0
//                       |            soft evidence on X, p down to 4.9e-324
//                       Z (0.9, 0.1 | 0.2, 0.8)
//
//   evidence of probability 0 (Y has three outcomes; soft evidence on Y):
//   parent:       X (0.9, 0.1) -> Y      P(Y = 2 | X = 0) = 0; X = 0 and Y
//                                        soft (0, 0, 1)
//   two parents:  X   Z                  P(Y = 2 | X = 0, Z) = 0; X = 0 and
//                  \ /                   Y soft (0, 0, 1)
//                   Y -> W
//   grandparent:  X -> M -> Y            M[4] in {0, 1} under X = 0, Y = 2
//                                        only from M in {2, 3}; X = 0 and Y
//                                        soft (0, 0, 1)
//   nothing:      A (0.5, 0.5) -> Z      Z = State0 whatever A is; Z soft
//                   \                    (0, 1), alone or with W = 1
//                    W
//   two weights:  X (0.9, 0.1) -> Y[4]   P(Y in {0, 1} | X = 0) = 0; X = 0
//                                        and Y soft (0.5, 0.5, 0, 0)
//   silent table:  A (0.3, 0.7) -> B, A -> C (0.9, 0.1 | 0.2, 0.8); B a
//                  copy of A, observed at 0 (forcing A = 0), then given
//                  (0.5, 0.5 | 0.5, 0.5) by VYN_cpt::SetDefinition, which
//                  tells nobody; the diagram case adds T and U(T, A)
//                  (10, 0 | 0, 10).
//
//   relevance off, so nothing vets the evidence as it is entered:
//   row:          X -> Y                 X = 0 and Y = 2 as in parent
//   column:       X -> Y                 P(Y = 2 | X) = 0; Y = 2
//   forced:       B <- A -> C            B and C copies of A; B = 0, C = 1
//                                        (B forces A = 0)

#include "inference/algorithms.h"

#include "definitions/cidefinition.h"
#include "foundation/dmatrix.h"
#include "foundation/doublearray.h"
#include "foundation/errorstrings.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodedef.h"
#include "network/nodeval.h"
#include "bruteforce.h"
#include "netbuild.h"
#include "sampling/samplingtest.h"
#include "vyntest.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace algorithms_test {
namespace {

using vyntest::Builder;
using vyntest::Table;

const char* const kNoUseful = "No useful samples have been generated for some of nodes.";

class DispatchTest : public vyntest::VynTest {};

// The numbers every value holds, node after node; a value that is not valid
// counts as one -1.
std::vector<double> Values(VYN_network& net) {
  std::vector<double> out;
  for (int h = net.GetFirstNode(); h >= 0; h = net.GetNextNode(h)) {
    VYN_nodeValue* v = net.GetNode(h)->Value();
    VYN_Dmatrix* m = nullptr;
    if (!v->IsValueValid() || v->GetValue(&m) != VYN_NO_ERROR || m == nullptr) {
      out.push_back(-1.0);
      continue;
    }
    for (int i = 0; i < m->GetSize(); ++i) out.push_back(m->Subscript(i));
  }
  return out;
}

// Float noise in tables

struct NoiseNet {
  int a = -1, b = -1, c = -1, d = -1;
};

// One entry of the network where the noise goes: the CPT of C or the
// noisy-MAX weights of D (written as a reader stores it, the CPT derived
// again).
struct Spot {
  const char* name;
  const char* node;
  int index;
};

const Spot kSpots[] = {{"CPT row", "C", 8}, {"noisy-MAX weights", "D", 2}};

VYN_Dmatrix& SpotTable(VYN_network& net, const Spot& spot) {
  VYN_nodeDefinition* def = net.GetNode(net.FindNode(spot.node))->Definition();
  if (auto* ci = dynamic_cast<VYN_ciDefinition*>(def)) return ci->GetCiWeights();
  VYN_Dmatrix* table = nullptr;
  EXPECT_EQ(def->GetDefinition(&table), VYN_NO_ERROR);
  return *table;
}

std::vector<double> Entries(const VYN_Dmatrix& table) {
  std::vector<double> out;
  for (int i = 0; i < table.GetSize(); ++i) out.push_back(table.Subscript(i));
  return out;
}

// Writes the spot's whole table, or one entry of it.
void SetSpotTable(VYN_network& net, const Spot& spot, const std::vector<double>& entries) {
  VYN_Dmatrix& table = SpotTable(net, spot);
  for (std::size_t i = 0; i < entries.size(); ++i) table.Subscript(static_cast<int>(i)) = entries[i];
  if (auto* ci = dynamic_cast<VYN_ciDefinition*>(net.GetNode(net.FindNode(spot.node))->Definition())) {
    ci->MarkCptOutOfDate();
  }
}

void SetSpot(VYN_network& net, const Spot& spot, double value) {
  std::vector<double> entries = Entries(SpotTable(net, spot));
  entries[static_cast<std::size_t>(spot.index)] = value;
  SetSpotTable(net, spot, entries);
}

// The distribution (the run of the last dimension) that holds entry `index`
// as the algorithms are to see it: its negative entries 0, then divided by
// its sum.
void Normalise(VYN_Dmatrix& table, int index) {
  const int run = table.GetSizeOfDimension(table.GetNumberOfDimensions() - 1);
  const int start = index - index % run;
  double sum = 0.0;
  for (int i = start; i < start + run; ++i) {
    double& x = table.Subscript(i);
    if (x < 0.0) x = 0.0;
    sum += x;
  }
  for (int i = start; i < start + run; ++i) table.Subscript(i) /= sum;
}

// The noise network; the diagram cases add the decision T and the utility
// U(T, D). The rows holding a spot sum to 1 with the noise -1.19e-7 there
// (its neighbour is 1.19e-7 above its round value), and hold 0 there now.
NoiseNet MakeNoiseNet(VYN_network& net, bool diagram) {
  Builder b(net);
  NoiseNet n;
  n.a = b.Cpt("A", 2, {}, {0.4, 0.6});
  n.b = b.Cpt("B", 2, {}, {0.7, 0.3});
  n.c = b.Cpt("C", 3, {n.a, n.b},
              {0.2, 0.5, 0.3, 0.1, 0.1, 0.8, 0.3, 0.7 + 1.19e-7, 0.0, 0.6, 0.2, 0.2});
  n.d = b.Max("D", 3, {n.c},
              {0.5, 0.5 + 1.19e-7, 0.0,  // C = 0
               0.2, 0.3, 0.5,            // C = 1
               0.0, 0.0, 1.0,            // C = 2
               0.05, 0.15, 0.8});        // leak
  if (diagram) {
    int t = b.Decision("T", 2, {});
    b.Utility("U", {t, n.d}, {10, -5, 3, -2, 8, 1});
  }
  return n;
}

// One algorithm as the network offers it: its status and the numbers it
// computed. The decision solvers run on the diagram.
struct AlgorithmCase {
  const char* name;
  bool diagram;
  bool exact;  // a belief update whose beliefs the oracle gives
  std::function<int(VYN_network&, const NoiseNet&, std::vector<double>&)> run;
};

AlgorithmCase Update(const char* name, int algorithm, bool exact) {
  return {name, false, exact, [algorithm](VYN_network& net, const NoiseNet&, std::vector<double>& out) {
            const int res = samplingtest::RunSeeded(net, algorithm, 17u);
            out = Values(net);
            return res;
          }};
}

AlgorithmCase Solver(const char* name, int algorithm) {
  return {name, true, false, [algorithm](VYN_network& net, const NoiseNet&, std::vector<double>& out) {
            net.SetDefaultIDAlgorithm(algorithm);
            const int res = net.UpdateBeliefs();
            out = Values(net);
            return res;
          }};
}

// The probability of D = 2, by the join tree (falling back to the chain
// rule) or by the chain rule; a failure answers the code it logged.
AlgorithmCase ProbabilityOfEvidence(const char* name, bool chainRule) {
  return {name, false, false, [chainRule](VYN_network& net, const NoiseNet& n, std::vector<double>& out) {
            EXPECT_EQ(net.GetNode(n.d)->Value()->SetEvidence(2), VYN_NO_ERROR);
            double p = -5.0;
            const bool ok = net.CalcProbEvidence(p, chainRule);
            EXPECT_EQ(net.GetNode(n.d)->Value()->ClearEvidence(), VYN_NO_ERROR);
            out = {p};
            return ok ? VYN_NO_ERROR : ErrorH.GetLastError();
          }};
}

const AlgorithmCase kAlgorithms[] = {
    Update("JoinTree", VYN_ALG_BN_CLUSTERING, true),
    Update("LinearDecomposition", VYN_ALG_BN_LINEAR_DECOMP, true),
    Update("RecursiveDecomposition", VYN_ALG_BN_RECURSIVE_DECOMP, true),
    Update("LauritzenSpiegelhalter", VYN_ALG_BN_NEW_CLUSTERING, true),
    Update("Polytree", VYN_ALG_BN_PEARL, true),
    Update("Logic", VYN_ALG_BN_HENRION, false),
    Update("Likelihood", VYN_ALG_BN_LSAMPLING, false),
    Update("SelfImportance", VYN_ALG_BN_SELF_IMPORTANCE, false),
    Update("Backward", VYN_ALG_BN_BKSAMPLING, false),
    Update("AIS", VYN_ALG_BN_AISSAMPLING, false),
    Update("EPIS", VYN_ALG_BN_EPISSAMPLING, false),
    Update("Loopy", VYN_ALG_BN_LBP, false),
    Solver("Cooper", VYN_ALG_ID_COOPER),
    Solver("Shachter", VYN_ALG_ID_SHACHTER),
    {"AnnealedMAP", false, false,
     [](VYN_network& net, const NoiseNet& n, std::vector<double>& out) {
       std::vector<int> states;
       double p1 = -5.0, p2 = -5.0;
       const int res = net.AnnealedMAP({{n.d, 2}}, {n.a, n.c}, states, p1, p2, 5);
       out.assign(states.begin(), states.end());
       out.push_back(p1);
       out.push_back(p2);
       return res;
     }},
    ProbabilityOfEvidence("ProbabilityOfEvidence", false),
    ProbabilityOfEvidence("ProbabilityOfEvidenceByChainRule", true),
};

void PrintTo(const AlgorithmCase& c, std::ostream* os) { *os << c.name; }

class NoiseTest : public samplingtest::SamplingTest, public ::testing::WithParamInterface<AlgorithmCase> {};

// With -1.19e-7 in a spot every algorithm computes what it computes with 0
// there and the spot's distribution divided by its sum (the samplers at the
// same seed), and the stored table keeps its values; the exact beliefs are
// those of the oracle on the normalised tables (the row that holds the other
// spot sums to 1 + 1.19e-7, and is normalised as well).
TEST_P(NoiseTest, EntryJustBelowZeroIsComputedAsZeroInANormalisedDistribution) {
  const AlgorithmCase& ac = GetParam();
  for (const Spot& spot : kSpots) {
    SCOPED_TRACE(spot.name);
    VYN_network net;
    const NoiseNet n = MakeNoiseNet(net, ac.diagram);
    SetSpot(net, spot, -1.19e-7);
    std::vector<std::vector<double>> stored;
    for (const Spot& each : kSpots) {
      stored.push_back(Entries(SpotTable(net, each)));
      VYN_Dmatrix table = SpotTable(net, each);
      Normalise(table, each.index);
      SetSpotTable(net, each, Entries(table));
    }
    std::vector<double> normalised;
    ASSERT_EQ(ac.run(net, n, normalised), VYN_NO_ERROR);
    vyntest::BruteForce truth;
    if (ac.exact) truth = vyntest::Enumerate(net);

    for (std::size_t k = 0; k < stored.size(); ++k) SetSpotTable(net, kSpots[k], stored[k]);
    const VYN_Dmatrix derived = vyntest::Cpt(net, n.d);
    net.InvalidateAllBeliefs();
    std::vector<double> withNoise;
    ASSERT_EQ(ac.run(net, n, withNoise), VYN_NO_ERROR);
    ASSERT_EQ(withNoise.size(), normalised.size());
    for (std::size_t i = 0; i < normalised.size(); ++i) EXPECT_NEAR(withNoise[i], normalised[i], 1e-9) << i;
    if (ac.exact) vyntest::ExpectBeliefs(net, truth, {n.a, n.b, n.c, n.d}, 1e-9, ac.name);
    for (std::size_t k = 0; k < stored.size(); ++k) EXPECT_EQ(Entries(SpotTable(net, kSpots[k])), stored[k]);
    const VYN_Dmatrix& after = vyntest::Cpt(net, n.d);
    for (int i = 0; i < derived.GetSize(); ++i) EXPECT_EQ(after.Subscript(i), derived.Subscript(i)) << i;
  }
}

// Tables no algorithm can compute with, refused with -4 (the decision
// solvers and annealed MAP pass it up), the table named first in the log,
// the entries kept: -0.1 is no rounding; a distribution of three entries of
// 1e308 sums past the largest double, so it has no weight to compare with
// the others (not even in proportion: its column alone would read as a
// third each, or as the only one possible).
struct BrokenTable {
  const char* name;
  double entry;   // at the spot
  bool wholeRun;  // at every entry of the spot's distribution
  const char* before;  // the message, before and after the node's name
  const char* after;
};

const BrokenTable kBrokenTables[] = {
    {"EntryFurtherBelowZero", -0.1, false, "The table of node [",
     "] holds NaN, an infinity or a negative number: beliefs cannot be computed"},
    {"SumPastTheLargestDouble", 1e308, true, "The sum of a column of node [",
     "] is too large: beliefs cannot be computed"},
};

TEST_P(NoiseTest, BrokenTableIsRefused) {
  const AlgorithmCase& ac = GetParam();
  ExpectMessages();
  for (const BrokenTable& broken : kBrokenTables) {
    for (const Spot& spot : kSpots) {
      SCOPED_TRACE(std::string(broken.name) + " in the " + spot.name);
      VYN_network net;
      const NoiseNet n = MakeNoiseNet(net, ac.diagram);
      const VYN_Dmatrix& table = SpotTable(net, spot);
      std::vector<double> entries = Entries(table);
      const int run = table.GetSizeOfDimension(table.GetNumberOfDimensions() - 1);
      const int start = broken.wholeRun ? spot.index - spot.index % run : spot.index;
      for (int i = start; i < (broken.wholeRun ? start + run : start + 1); ++i) {
        entries[static_cast<std::size_t>(i)] = broken.entry;
      }
      SetSpotTable(net, spot, entries);
      ErrorH.Flush();
      std::vector<double> out;
      EXPECT_EQ(ac.run(net, n, out), VYN_INVALID_VALUE);
      const std::vector<std::string> logged = vyntest::TakeLoggedMessages();
      ASSERT_FALSE(logged.empty());
      EXPECT_EQ(logged.front(), std::string(broken.before) + spot.node + broken.after);
      EXPECT_EQ(Entries(SpotTable(net, spot)), entries);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Algorithms, NoiseTest, ::testing::ValuesIn(kAlgorithms),
                         samplingtest::CaseNameOf<AlgorithmCase>);

// Pathfinder as a Java tool saved it: 18 entries -1.1920929E-7 in rows that
// sum to 1. It reads without a message (such an entry counts as 0), updates
// as with 0 in their place and those rows normalised, and is written back
// as before the update.
TEST_F(DispatchTest, SharedFileWithFloatNoiseUpdatesAsWithZeros) {
  VYN_REQUIRE_SHARED_DATA(dir);
  VYN_network net;
  ASSERT_EQ(net.ReadFile((dir + "/formats/net/unbbayes-saved/Pathfinder.net").c_str(), VYN_FORMAT_HUGIN, nullptr),
            VYN_NO_ERROR);
  EXPECT_EQ(ErrorH.GetErrorMessage(0), nullptr) << ErrorH.GetErrorMessage(0);
  const std::filesystem::path out = vyntest::TempDir();
  ASSERT_EQ(net.WriteFile((out / "before.net").string().c_str(), VYN_FORMAT_HUGIN, nullptr), VYN_NO_ERROR);

  struct Noise {
    VYN_Dmatrix* table;
    int index;
    double stored;
  };
  std::vector<Noise> noise;
  for (int h = net.GetFirstNode(); h >= 0; h = net.GetNextNode(h)) {
    VYN_Dmatrix* table = nullptr;
    ASSERT_EQ(net.GetNode(h)->Definition()->GetDefinition(&table), VYN_NO_ERROR);
    for (int i = 0; i < table->GetSize(); ++i) {
      if (table->Subscript(i) < 0.0) noise.push_back({table, i, table->Subscript(i)});
    }
  }
  ASSERT_EQ(noise.size(), 18u);
  ASSERT_EQ(net.UpdateBeliefs(), VYN_NO_ERROR);
  const std::vector<double> withNoise = Values(net);
  for (const Noise& entry : noise) EXPECT_EQ(entry.table->Subscript(entry.index), entry.stored);
  ASSERT_EQ(net.WriteFile((out / "after.net").string().c_str(), VYN_FORMAT_HUGIN, nullptr), VYN_NO_ERROR);
  EXPECT_EQ(vyntest::ReadWholeFile((out / "after.net").string()), vyntest::ReadWholeFile((out / "before.net").string()));

  for (const Noise& entry : noise) Normalise(*entry.table, entry.index);
  net.InvalidateAllBeliefs();
  ASSERT_EQ(net.UpdateBeliefs(), VYN_NO_ERROR);
  const std::vector<double> normalised = Values(net);
  ASSERT_EQ(withNoise.size(), normalised.size());
  for (std::size_t i = 0; i < normalised.size(); ++i) {
    EXPECT_NE(normalised[i], -1.0) << i;
    EXPECT_NEAR(withNoise[i], normalised[i], 1e-9) << i;
  }
  EXPECT_EQ(ErrorH.GetErrorMessage(0), nullptr);
}

// Beliefs that cannot be a distribution, evidence of probability 0

enum class Layout {
  kAlone,
  kBeside,
  kParent,
  kRow,
  // Z's table of zeros below the target T, beside the targets P and Q.
  kBarrenBelowTarget,
  // From here on the evidence has probability 0.
  kSoftAgainstParent,
  kSoftAgainstTwoParents,
  kSoftAgainstGrandparent,
  kSoftAgainstEverything,
  kSoftAgainstEverythingWithHard,
  kSoftWeightsAgainstParent,
  kRowUnvetted,
  kColumnUnvetted,
  kForcedUnvetted,
};

// What the samplers answer where the exact algorithms answer -2.
enum class Samplers {
  kNoSample,        // -5: they draw no sample of positive weight
  kAloneAsExact,    // they take a node alone from its table and answer as
                    // the exact algorithms
  kAsExact,         // every sampler fails before it samples, with -2
};

// What a sampler that answers -5 says after kNoUseful, naming the node
// that stopped its samples.
const char* const kZerosAtZ = "The table of node [Z] holds only zeros.";
const char* const kRowAtC = "Every sample that reached node [C] met a row of zeros in its table.";
const char* const kSoftAtY = "No sample matched the soft evidence on node [Y].";
const char* const kEvidenceAtY = "No sample matched the evidence on node [Y].";

struct ZeroCase {
  const char* name;
  Layout layout;
  bool evidence;  // Q observed (the layouts with a table of zeros)
  const char* message;  // of the exact algorithms and loopy propagation
  Samplers samplers;
  // Where a sampler answers -5, what follows kNoUseful in its message: from
  // AIS, EPIS and the forward samplers; from backward sampling.
  const char* sampled;
  const char* backward;
};

const char* const kZerosMakeZ = "The table of node [Z] makes the probability of the network 0: beliefs cannot be computed";
const char* const kRowOfC =
    "The table of node [C] makes the probability of the network 0: the beliefs of node [A] cannot be computed";

const ZeroCase kZeroCases[] = {
    {"alone", Layout::kAlone, false, kZerosMakeZ, Samplers::kAloneAsExact, kZerosAtZ, nullptr},
    {"beside another part", Layout::kBeside, false, kZerosMakeZ, Samplers::kAloneAsExact, kZerosAtZ, nullptr},
    // Z's part holds no evidence: its table is at fault.
    {"beside another part with evidence", Layout::kBeside, true, kZerosMakeZ, Samplers::kAloneAsExact, kZerosAtZ,
     nullptr},
    {"parent", Layout::kParent, false, kZerosMakeZ, Samplers::kNoSample, kZerosAtZ, kZerosAtZ},
    {"parent with evidence", Layout::kParent, true, kZerosMakeZ, Samplers::kNoSample, kZerosAtZ, kZerosAtZ},
    {"row of the possible parent", Layout::kRow, false, kRowOfC, Samplers::kNoSample, kRowAtC, kRowAtC},
    {"row of the possible parent with evidence", Layout::kRow, true, kRowOfC, Samplers::kNoSample, kRowAtC, kRowAtC},
    // No target needs Z, which every algorithm leaves out; the search for
    // parts of probability 0 weighs it all the same.
    {"barren below the target", Layout::kBarrenBelowTarget, false,
     "The table of node [Z] makes the probability of the network 0: the beliefs of node [T] cannot be computed",
     Samplers::kAsExact, nullptr, nullptr},
    {"soft evidence against the parent", Layout::kSoftAgainstParent, false,
     "The evidence is impossible: the beliefs of node [Y] cannot be computed", Samplers::kAsExact, nullptr, nullptr},
    {"soft evidence against one of two parents", Layout::kSoftAgainstTwoParents, false,
     "The evidence is impossible: the beliefs of node [Z] cannot be computed", Samplers::kNoSample, kSoftAtY,
     kSoftAtY},
    // Backward sampling draws M backwards from Y's evidence, in an outcome
    // that X = 0 rules out.
    {"soft evidence against the grandparent", Layout::kSoftAgainstGrandparent, false,
     "The evidence is impossible: the beliefs of node [M] cannot be computed", Samplers::kNoSample, kSoftAtY,
     "No sample got past node [M]."},
    {"soft evidence of two weights against the parent", Layout::kSoftWeightsAgainstParent, false,
     "The evidence is impossible: the beliefs of node [Y] cannot be computed", Samplers::kNoSample, kSoftAtY,
     "No sample got past node [Y]."},
    // The first node of the part, X, is named.
    {"unvetted evidence that no parent allows", Layout::kColumnUnvetted, false,
     "The evidence is impossible: the beliefs of node [X] cannot be computed", Samplers::kNoSample, kEvidenceAtY,
     kEvidenceAtY},
    {"soft evidence that nothing allows", Layout::kSoftAgainstEverything, false,
     "The evidence is impossible: the beliefs of node [A] cannot be computed", Samplers::kNoSample,
     "No sample matched the soft evidence on node [Z].", "No sample matched the soft evidence on node [Z]."},
    {"soft evidence that nothing allows with hard evidence", Layout::kSoftAgainstEverythingWithHard, false,
     "The evidence is impossible: the beliefs of node [A] cannot be computed", Samplers::kNoSample,
     "No sample matched the soft evidence on node [Z].", "No sample matched the soft evidence on node [Z]."},
    // Every node of the part is observed: the first is named.
    {"unvetted evidence on a row of zeros", Layout::kRowUnvetted, false,
     "The evidence is impossible: the beliefs of node [X] cannot be computed", Samplers::kAsExact, nullptr, nullptr},
    {"unvetted evidence that forces a parent", Layout::kForcedUnvetted, false,
     "The evidence is impossible: the beliefs of node [A] cannot be computed", Samplers::kAsExact, nullptr, nullptr},
};

// Builds the case's network with its evidence; the nodes that must not be
// left valid. The unobserved nodes of the other part, P -> Q, go to
// `apart`.
std::vector<int> BuildZeroCase(const ZeroCase& zc, VYN_network& net, std::vector<int>& apart) {
  Builder b(net);
  auto soft = [&net](int h, std::vector<double> weights) {
    EXPECT_EQ(net.GetNode(h)->Value()->SetSoftEvidence(weights), VYN_NO_ERROR);
  };
  // The network refuses evidence that makes soft evidence impossible (and
  // the reverse) as it is entered; the soft cases enter theirs with
  // relevance off, so that the algorithms meet it.
  struct Unvetted {
    explicit Unvetted(VYN_network& n) : network(n), flags(n.networkFlags) { n.networkFlags &= ~VYN_NET_RELEVANCE; }
    ~Unvetted() { network.networkFlags = flags; }
    Unvetted(const Unvetted&) = delete;
    Unvetted& operator=(const Unvetted&) = delete;
    VYN_network& network;
    const int flags;
  };
  switch (zc.layout) {
    case Layout::kSoftAgainstParent: {
      int x = b.Cpt("X", 2, {}, {0.9, 0.1});
      int y = b.Cpt("Y", 3, {x}, {0.5, 0.5, 0.0, 0.2, 0.3, 0.5});
      Unvetted entry(net);
      soft(y, {0.0, 0.0, 1.0});
      b.Evidence(x, 0);
      return {y};
    }
    case Layout::kSoftAgainstTwoParents: {
      int x = b.Cpt("X", 2, {}, {0.9, 0.1});
      int z = b.Cpt("Z", 2, {}, {0.5, 0.5});
      int y = b.Cpt("Y", 3, {x, z},
                    {0.5, 0.5, 0.0, 0.4, 0.6, 0.0,    // X = 0
                     0.2, 0.3, 0.5, 0.1, 0.1, 0.8});  // X = 1
      b.Cpt("W", 2, {y}, {0.7, 0.3, 0.4, 0.6, 0.1, 0.9});
      Unvetted entry(net);
      b.Evidence(x, 0);
      soft(y, {0.0, 0.0, 1.0});
      return {z, y};
    }
    case Layout::kSoftAgainstGrandparent: {
      int x = b.Cpt("X", 2, {}, {0.9, 0.1});
      int m = b.Cpt("M", 4, {x}, {0.5, 0.5, 0.0, 0.0, 0.25, 0.25, 0.25, 0.25});
      int y = b.Cpt("Y", 3, {m}, {1.0, 0.0, 0.0, 0.5, 0.5, 0.0, 0.2, 0.3, 0.5, 0.2, 0.3, 0.5});
      Unvetted entry(net);
      soft(y, {0.0, 0.0, 1.0});
      b.Evidence(x, 0);
      return {m, y};
    }
    case Layout::kSoftAgainstEverything:
    case Layout::kSoftAgainstEverythingWithHard: {
      int a = b.Cpt("A", 2, {}, {0.5, 0.5});
      int z = b.Cpt("Z", 2, {a}, {1.0, 0.0, 1.0, 0.0});
      int w = b.Cpt("W", 2, {a}, {0.3, 0.7, 0.6, 0.4});
      Unvetted entry(net);
      soft(z, {0.0, 1.0});
      if (zc.layout == Layout::kSoftAgainstEverythingWithHard) b.Evidence(w, 1);
      return {a, z};
    }
    case Layout::kSoftWeightsAgainstParent: {
      int x = b.Cpt("X", 2, {}, {0.9, 0.1});
      int y = b.Cpt("Y", 4, {x}, {0.0, 0.0, 0.4, 0.6, 0.2, 0.3, 0.4, 0.1});
      Unvetted entry(net);
      soft(y, {0.5, 0.5, 0.0, 0.0});
      b.Evidence(x, 0);
      return {y};
    }
    case Layout::kColumnUnvetted: {
      net.networkFlags &= ~VYN_NET_RELEVANCE;
      int x = b.Cpt("X", 2, {}, {0.9, 0.1});
      int y = b.Cpt("Y", 3, {x}, {0.5, 0.5, 0.0, 0.2, 0.8, 0.0});
      b.Evidence(y, 2);
      return {x};
    }
    case Layout::kRowUnvetted: {
      net.networkFlags &= ~VYN_NET_RELEVANCE;
      int x = b.Cpt("X", 2, {}, {0.9, 0.1});
      int y = b.Cpt("Y", 3, {x}, {0.5, 0.5, 0.0, 0.2, 0.3, 0.5});
      b.Evidence(x, 0);
      b.Evidence(y, 2);
      return {};
    }
    case Layout::kForcedUnvetted: {
      net.networkFlags &= ~VYN_NET_RELEVANCE;
      int a = b.Cpt("A", 2, {}, {0.3, 0.7});
      int bb = b.Cpt("B", 2, {a}, {1.0, 0.0, 0.0, 1.0});
      int c = b.Cpt("C", 2, {a}, {1.0, 0.0, 0.0, 1.0});
      b.Evidence(bb, 0);
      b.Evidence(c, 1);
      return {a};
    }
    default:
      break;
  }
  std::vector<int> invalid;
  if (zc.layout == Layout::kBarrenBelowTarget) {
    int t = b.Cpt("T", 2, {}, {0.4, 0.6});
    b.Cpt("Z", 2, {t}, {0.0, 0.0, 0.0, 0.0});
    EXPECT_EQ(net.SetTarget(t), VYN_NO_ERROR);
    invalid = {t};
  } else if (zc.layout == Layout::kRow) {
    int a = b.Cpt("A", 2, {}, {1.0, 0.0});
    int c = b.Cpt("C", 2, {a}, {0.0, 0.0, 0.5, 0.5});
    invalid = {a, c};
  } else {
    int z = b.Cpt("Z", 2, {}, {0.0, 0.0});
    invalid = {z};
    if (zc.layout == Layout::kParent) invalid.push_back(b.Cpt("C", 2, {z}, {0.3, 0.7, 0.6, 0.4}));
  }
  if (zc.layout != Layout::kAlone) {
    int p = b.Cpt("P", 2, {}, {0.2, 0.8});
    int q = b.Cpt("Q", 2, {p}, {0.3, 0.7, 0.6, 0.4});
    apart = {p};
    if (zc.evidence) {
      b.Evidence(q, 1);
    } else {
      apart.push_back(q);
    }
    if (net.GetNumberOfTargets() > 0) {
      for (int h : apart) EXPECT_EQ(net.SetTarget(h), VYN_NO_ERROR);
    }
  }
  return invalid;
}

struct ZeroAlgorithm {
  const char* name;
  int id;
  bool exact;
  bool alone;  // takes a node alone from its table (the samplers, loopy propagation)
  const char* ZeroCase::*detail;  // its column of the cases (samplers); null: refuses as the exact ones
};

const ZeroAlgorithm kZeroAlgorithms[] = {
    {"JoinTree", VYN_ALG_BN_CLUSTERING, true, false, nullptr},
    {"LinearDecomposition", VYN_ALG_BN_LINEAR_DECOMP, true, false, nullptr},
    {"RecursiveDecomposition", VYN_ALG_BN_RECURSIVE_DECOMP, true, false, nullptr},
    {"LauritzenSpiegelhalter", VYN_ALG_BN_NEW_CLUSTERING, true, false, nullptr},
    {"Polytree", VYN_ALG_BN_PEARL, true, false, nullptr},
    {"Logic", VYN_ALG_BN_HENRION, false, true, &ZeroCase::sampled},
    {"Likelihood", VYN_ALG_BN_LSAMPLING, false, true, &ZeroCase::sampled},
    {"SelfImportance", VYN_ALG_BN_SELF_IMPORTANCE, false, true, &ZeroCase::sampled},
    {"Backward", VYN_ALG_BN_BKSAMPLING, false, true, &ZeroCase::backward},
    {"AIS", VYN_ALG_BN_AISSAMPLING, false, true, &ZeroCase::sampled},
    {"EPIS", VYN_ALG_BN_EPISSAMPLING, false, true, &ZeroCase::sampled},
    {"Loopy", VYN_ALG_BN_LBP, false, true, nullptr},
};

void PrintTo(const ZeroAlgorithm& a, std::ostream* os) { *os << a.name; }

class ZeroBeliefsTest : public samplingtest::SamplingTest, public ::testing::WithParamInterface<ZeroAlgorithm> {};

// Every case fails and leaves the node at fault (and the nodes whose
// beliefs it takes away) not valid. The exact algorithms and loopy
// propagation answer -2 with the message of the case and leave the other
// part, P -> Q, computed; the samplers as the case says: -2 likewise, or -5
// with one message that keeps kNoUseful whole and names, after it, the
// node that stopped every sample and why. The network with its
// evidence has probability 0 in every case, also where the evidence does
// not reach the table at fault: both methods of the probability of
// evidence answer true and 0, as for impossible hard evidence (the chain
// rule updates with the algorithm).
TEST_P(ZeroBeliefsTest, NodeIsNeverLeftValid) {
  const ZeroAlgorithm& za = GetParam();
  ExpectMessages();
  for (const ZeroCase& zc : kZeroCases) {
    SCOPED_TRACE(zc.name);
    VYN_network net;
    std::vector<int> apart;
    const std::vector<int> invalid = BuildZeroCase(zc, net, apart);
    ErrorH.Flush();
    const int res = samplingtest::RunSeeded(net, za.id, 3u);
    const bool asExact = za.detail == nullptr || zc.samplers == Samplers::kAsExact ||
                         (za.alone && zc.samplers == Samplers::kAloneAsExact);
    if (asExact) {
      EXPECT_EQ(res, VYN_OUT_OF_RANGE);
      EXPECT_EQ(vyntest::TakeLoggedMessages(), std::vector<std::string>{zc.message});
      for (int h : apart) EXPECT_TRUE(net.GetNode(h)->Value()->IsValueValid()) << net.GetNode(h)->GetId();
    } else {
      EXPECT_EQ(res, VYN_NO_USEFUL_SAMPLES);
      EXPECT_EQ(vyntest::TakeLoggedMessages(), std::vector<std::string>{std::string(kNoUseful) + " " + zc.*za.detail});
    }
    for (int h : invalid) EXPECT_FALSE(net.GetNode(h)->Value()->IsValueValid()) << net.GetNode(h)->GetId();
    for (bool chainRule : {false, true}) {
      double p = -5.0;
      EXPECT_TRUE(net.CalcProbEvidence(p, chainRule)) << "chain rule " << chainRule;
      EXPECT_EQ(p, 0.0) << "chain rule " << chainRule;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Algorithms, ZeroBeliefsTest, ::testing::ValuesIn(kZeroAlgorithms),
                         samplingtest::CaseNameOf<ZeroAlgorithm>);

// Soft evidence on Y of the two-parent network (X, Z -> Y -> W) with hard
// evidence on X, where the two are possible together: one positive weight
// (the reduction makes it evidence on Y) or several.
struct PossibleSoftCase {
  const char* name;
  int x;  // X's evidence, -1 none
  std::vector<double> soft;
};

const PossibleSoftCase kPossibleSoft[] = {
    {"one weight the parent allows", 1, {0.0, 0.0, 1.0}},
    {"one weight without hard evidence", -1, {0.0, 0.0, 1.0}},
    {"two weights one of them allowed", 0, {0.0, 0.4, 0.6}},
    {"every weight", 0, {0.5, 0.3, 0.2}},
};

using PossibleSoftTest = ZeroBeliefsTest;

// The beliefs of the oracle, which weighs each outcome of Y by its soft
// evidence: to 1e-9 for the exact algorithms, to 0.03 for the samplers at a
// fixed seed with 20000 samples; the probability of the evidence, P(X | soft
// evidence), to 1e-9 by both methods with the exact algorithms.
TEST_P(PossibleSoftTest, BeliefsAreTheOracles) {
  const ZeroAlgorithm& za = GetParam();
  for (const PossibleSoftCase& sc : kPossibleSoft) {
    SCOPED_TRACE(sc.name);
    VYN_network net;
    Builder b(net);
    int x = b.Cpt("X", 2, {}, {0.9, 0.1});
    int z = b.Cpt("Z", 2, {}, {0.5, 0.5});
    int y = b.Cpt("Y", 3, {x, z}, {0.5, 0.5, 0.0, 0.4, 0.6, 0.0, 0.2, 0.3, 0.5, 0.1, 0.1, 0.8});
    int w = b.Cpt("W", 2, {y}, {0.7, 0.3, 0.4, 0.6, 0.1, 0.9});
    ASSERT_EQ(net.GetNode(y)->Value()->SetSoftEvidence(sc.soft), VYN_NO_ERROR);
    if (sc.x >= 0) b.Evidence(x, sc.x);
    net.numberOfSamples = 20000;
    const vyntest::BruteForce truth = vyntest::Enumerate(net);
    ASSERT_EQ(samplingtest::RunSeeded(net, za.id, 7u), VYN_NO_ERROR);
    vyntest::ExpectBeliefs(net, truth, {x, z, y, w}, za.exact ? 1e-9 : 0.03, za.name);
    if (!za.exact) continue;
    const double pe = truth.pe / vyntest::Enumerate(net, false).pe;
    for (bool chainRule : {false, true}) {
      double p = -5.0;
      EXPECT_TRUE(net.CalcProbEvidence(p, chainRule)) << "chain rule " << chainRule;
      EXPECT_NEAR(p, pe, 1e-9) << "chain rule " << chainRule;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Algorithms, PossibleSoftTest, ::testing::ValuesIn(kZeroAlgorithms),
                         samplingtest::CaseNameOf<ZeroAlgorithm>);

std::vector<ZeroAlgorithm> ExactAlgorithms() {
  std::vector<ZeroAlgorithm> out;
  for (const ZeroAlgorithm& za : kZeroAlgorithms) {
    if (za.exact) out.push_back(za);
  }
  return out;
}

using NoisyEvidenceTest = ZeroBeliefsTest;

// R's table and C's distribution under R = State1 sum to 1 as stored, with
// float noise in them:
//
//   R (-5e-7, 1.0000005) -> C (0.2, 0.3, 0.5 | 0.6, 0.4000005, -5e-7)
//
// The probability of the evidence is 1 without evidence and the oracle's
// on the normalised tables with it (0 for C = State2, which only the noise
// allows), by both methods with every exact algorithm; the stored tables
// keep their values.
TEST_P(NoisyEvidenceTest, ProbabilityOfEvidenceIsThatOfTheNormalisedTables) {
  const ZeroAlgorithm& za = GetParam();
  const Table r = {-5e-7, 1.0000005};
  const Table c = {0.2, 0.3, 0.5, 0.6, 0.4000005, -5e-7};
  VYN_network net;
  Builder b(net);
  const int hr = b.Cpt("R", 2, {}, r);
  const int hc = b.Cpt("C", 3, {hr}, c);
  VYN_network normalised;
  Builder bn(normalised);
  bn.Cpt("R", 2, {}, {0.0, 1.0});
  bn.Cpt("C", 3, {hr}, {0.2, 0.3, 0.5, 0.6 / 1.0000005, 0.4000005 / 1.0000005, 0.0});
  net.SetDefaultBNAlgorithm(za.id);
  for (int e : {-1, 0, 1, 2}) {
    SCOPED_TRACE("evidence " + std::to_string(e));
    if (e >= 0) b.Evidence(hc, e);
    const double want = e < 0 ? 1.0 : vyntest::Enumerate(normalised, {{hc, e}}).pe;
    for (bool chainRule : {false, true}) {
      double p = -5.0;
      EXPECT_TRUE(net.CalcProbEvidence(p, chainRule)) << "chain rule " << chainRule;
      EXPECT_NEAR(p, want, e < 0 ? 1e-12 : 1e-9) << "chain rule " << chainRule;
    }
  }
  EXPECT_EQ(Entries(vyntest::Cpt(net, hr)), r);
  EXPECT_EQ(Entries(vyntest::Cpt(net, hc)), c);
}

INSTANTIATE_TEST_SUITE_P(Algorithms, NoisyEvidenceTest, ::testing::ValuesIn(ExactAlgorithms()),
                         samplingtest::CaseNameOf<ZeroAlgorithm>);

// Soft evidence on Y, which X = 0 forces into Y = 0 (a copy of X), before
// or after the hard evidence: Y's evidence bits then, and the probability
// of the evidence.
struct ForcedSoftCase {
  const char* name;
  bool softFirst;
  std::vector<double> soft;
  const char* refused;  // the message refusing the second observation
  int flags;
  double pe;
};

const ForcedSoftCase kForcedSoft[] = {
    // The soft evidence goes when X = 0 forces Y: P(X = 0).
    {"soft evidence first", true, {0.3, 0.7}, nullptr, VYN_VALUE_PROPAGATED_EVIDENCE, 0.5},
    // It stays beside the forced outcome, weighing every configuration
    // alike: P(X = 0 | soft evidence).
    {"hard evidence first", false, {0.3, 0.7}, nullptr, VYN_VALUE_PROPAGATED_EVIDENCE | VYN_VALUE_SOFT_EVIDENCE,
     0.3},
    // Weight 0 at the forced outcome: impossible evidence, whose second
    // observation is refused; the first computes as alone.
    {"soft evidence of weight 0 there first", true, {0.0, 1.0},
     "Outcome [State0] of node [X] conflicts with the evidence already entered", VYN_VALUE_SOFT_EVIDENCE, 1.0},
    {"hard evidence first, then soft evidence of weight 0 there", false, {0.0, 1.0},
     "Soft evidence on node [Y] conflicts with the evidence already entered", VYN_VALUE_PROPAGATED_EVIDENCE, 0.5},
};

using ForcedSoftTest = ZeroBeliefsTest;

// The refusal answers -2 with its message; the probability of the evidence
// is the oracle's (and the case's) to 1e-9 by both methods with the
// oracle's beliefs, by every exact algorithm; Y's observation is as before
// after either method, soft evidence included.
TEST_P(ForcedSoftTest, ProbabilityOfEvidenceIsTheOracles) {
  const ZeroAlgorithm& za = GetParam();
  ExpectMessages();
  for (const ForcedSoftCase& fc : kForcedSoft) {
    SCOPED_TRACE(fc.name);
    VYN_network net;
    Builder b(net);
    int x = b.Cpt("X", 2, {}, {0.5, 0.5});
    int y = b.Cpt("Y", 2, {x}, {1.0, 0.0, 0.0, 1.0});
    VYN_nodeValue* v = net.GetNode(y)->Value();
    const int second = fc.refused != nullptr ? VYN_OUT_OF_RANGE : VYN_NO_ERROR;
    ErrorH.Flush();
    if (fc.softFirst) {
      ASSERT_EQ(v->SetSoftEvidence(fc.soft), VYN_NO_ERROR);
      EXPECT_EQ(net.GetNode(x)->Value()->SetEvidence(0), second);
    } else {
      b.Evidence(x, 0);
      EXPECT_EQ(v->SetSoftEvidence(fc.soft), second);
    }
    EXPECT_EQ(vyntest::TakeLoggedMessages(),
              fc.refused != nullptr ? std::vector<std::string>{fc.refused} : std::vector<std::string>{});
    EXPECT_EQ(v->GetValueFlags() & ~VYN_VALUE_VALID, fc.flags);
    const vyntest::BruteForce truth = vyntest::Enumerate(net);
    EXPECT_NEAR(truth.pe / vyntest::Enumerate(net, false).pe, fc.pe, 1e-12);
    ASSERT_EQ(samplingtest::RunSeeded(net, za.id, 3u), VYN_NO_ERROR);
    vyntest::ExpectBeliefs(net, truth, {x, y}, 1e-9, za.name);
    for (bool chainRule : {false, true}) {
      double p = -5.0;
      EXPECT_TRUE(net.CalcProbEvidence(p, chainRule)) << "chain rule " << chainRule;
      EXPECT_NEAR(p, fc.pe, 1e-9) << "chain rule " << chainRule;
      EXPECT_EQ(v->GetValueFlags() & ~VYN_VALUE_VALID, fc.flags) << "chain rule " << chainRule;
      if ((fc.flags & VYN_VALUE_SOFT_EVIDENCE) != 0) {
        std::vector<double> kept;
        EXPECT_EQ(v->GetSoftEvidence(kept), VYN_NO_ERROR);
        EXPECT_EQ(kept, fc.soft);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Algorithms, ForcedSoftTest, ::testing::ValuesIn(ExactAlgorithms()),
                         samplingtest::CaseNameOf<ZeroAlgorithm>);

// Soft evidence on X whose weights stand further apart than the smallest
// normal double, beside a prior of X as small (see the file's sketch):
// weights whose ratio a double holds exactly are taken, the others are
// refused and leave X without soft evidence.
struct TinySoftCase {
  const char* name;
  double prior;  // X's prior is (1, prior)
  std::vector<double> soft;
  bool refused;
};

const double kSub = std::numeric_limits<double>::denorm_min();  // 4.9e-324

const TinySoftCase kTinySoft[] = {
    {"ratio 3 * 4.9e-324 kept as given", 3 * kSub, {3 * kSub, 1.0}, false},
    {"ratio 3 * 4.9e-324 halved exactly", 3 * kSub, {6 * kSub, 2.0}, false},
    {"ratio 2 * 4.9e-324 from 4.9e-324 beside 0.5", kSub, {kSub, 0.5}, false},
    {"ratio 1.5 * 4.9e-324 refused", 3 * kSub, {3 * kSub, 2.0}, true},
    {"ratio 4.9e-324 / 1.99999 refused", 2 * kSub, {kSub, 1.99999}, true},
    {"ratio 1e-320 / 3 refused", 1e-320, {1e-320, 3.0}, true},
};

using TinySoftTest = ZeroBeliefsTest;

// The oracle weighs each outcome j of X by the weight given for it: with X
// held at j (and no soft evidence), the mass of the evidence with and
// without Y's observation and Z's beliefs, in wide numbers. Every exact
// algorithm gives X's and Z's beliefs to 1e-9, and both methods of the
// probability of the evidence, P(Y = 0 | soft evidence), to 1e-9 relative.
TEST_P(TinySoftTest, BeliefsAreTheOraclesOfTheGivenWeights) {
  const ZeroAlgorithm& za = GetParam();
  ExpectMessages();
  for (const TinySoftCase& tc : kTinySoft) {
    SCOPED_TRACE(tc.name);
    VYN_network net;
    Builder b(net);
    const int x = b.Cpt("X", 2, {}, {1.0, tc.prior});
    const int y = b.Cpt("Y", 2, {x}, {0.3, 0.7, 0.6, 0.4});
    const int z = b.Cpt("Z", 2, {x}, {0.9, 0.1, 0.2, 0.8});
    b.Evidence(y, 0);
    std::vector<vyntest::WideNumber> joint, weight;
    std::vector<std::vector<double>> zGiven;
    for (int j = 0; j < 2; ++j) {
      const vyntest::BruteForce held = vyntest::EnumerateWide(net, {{x, j}});
      joint.push_back(held.widePe);
      zGiven.push_back(held.posterior.at(z));
      weight.push_back(vyntest::EnumerateWide(net, {{x, j}}, false).widePe);
    }
    ErrorH.Flush();
    VYN_nodeValue* v = net.GetNode(x)->Value();
    EXPECT_EQ(v->SetSoftEvidence(tc.soft), tc.refused ? VYN_OUT_OF_RANGE : VYN_NO_ERROR);
    EXPECT_EQ(vyntest::TakeLoggedMessages().size(), tc.refused ? 1u : 0u);
    EXPECT_EQ((v->GetValueFlags() & VYN_VALUE_SOFT_EVIDENCE) != 0, !tc.refused);
    const std::vector<double> given = tc.refused ? std::vector<double>{1.0, 1.0} : tc.soft;
    vyntest::WideNumber mass, total;
    std::vector<vyntest::WideNumber> massOf;
    for (int j = 0; j < 2; ++j) {
      vyntest::WideNumber m = joint[static_cast<std::size_t>(j)];
      m *= given[static_cast<std::size_t>(j)];
      massOf.push_back(m);
      mass += m;
      vyntest::WideNumber w = weight[static_cast<std::size_t>(j)];
      w *= given[static_cast<std::size_t>(j)];
      total += w;
    }
    vyntest::BruteForce truth;
    truth.posterior[x] = {massOf[0].Over(mass), massOf[1].Over(mass)};
    truth.posterior[z] = {0.0, 0.0};
    for (std::size_t j = 0; j < 2; ++j) {
      for (std::size_t k = 0; k < 2; ++k) truth.posterior[z][k] += truth.posterior[x][j] * zGiven[j][k];
    }
    ASSERT_EQ(samplingtest::RunSeeded(net, za.id, 3u), VYN_NO_ERROR);
    vyntest::ExpectBeliefs(net, truth, {x, z}, 1e-9, za.name);
    const double pe = mass.Over(total);
    for (bool chainRule : {false, true}) {
      double p = -5.0;
      EXPECT_TRUE(net.CalcProbEvidence(p, chainRule)) << "chain rule " << chainRule;
      EXPECT_NEAR(p, pe, 1e-9 * pe) << "chain rule " << chainRule;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Algorithms, TinySoftTest, ::testing::ValuesIn(ExactAlgorithms()),
                         samplingtest::CaseNameOf<ZeroAlgorithm>);

// Rows of zeros that leave the evidence possible, beside or below the part
// that the evidence reaches (see the file's sketch).
struct ZeroRowCase {
  const char* name;
  bool ruleOut;  // B's parent: Q = 1 rules out P = 1
};

const ZeroRowCase kZeroRows[] = {
    {"row under an impossible parent", false},
    {"row under a parent the evidence rules out", true},
};

using ZeroRowTest = ZeroBeliefsTest;

// The probability of the evidence is the oracle's, to 1e-9, by both methods
// with every exact algorithm, without evidence and with Q = 1: a row of
// zeros under a parent outcome of probability 0 changes nothing; one under a
// possible parent outcome leaves the network the weight P(P = 0), and the
// evidence has the probability of the network divided by it (as the
// beliefs), even where the evidence does not reach that row: 1 without
// evidence. The updates give the oracle's beliefs.
TEST_P(ZeroRowTest, ProbabilityOfEvidenceIsTheOracles) {
  const ZeroAlgorithm& za = GetParam();
  for (const ZeroRowCase& zc : kZeroRows) {
    SCOPED_TRACE(zc.name);
    VYN_network net;
    Builder b(net);
    int p = b.Cpt("P", 2, {}, {0.2, 0.8});
    int q = b.Cpt("Q", 2, {p}, {0.3, 0.7, zc.ruleOut ? 1.0 : 0.6, zc.ruleOut ? 0.0 : 0.4});
    std::vector<int> all = {p, q};
    if (zc.ruleOut) {
      all.push_back(b.Cpt("B", 2, {p}, {0.3, 0.7, 0.0, 0.0}));
    } else {
      int a = b.Cpt("A", 2, {}, {1.0, 0.0});
      all.push_back(a);
      all.push_back(b.Cpt("C", 2, {a}, {0.5, 0.5, 0.0, 0.0}));
    }
    for (bool evidence : {false, true}) {
      SCOPED_TRACE(evidence ? "Q = 1" : "no evidence");
      if (evidence) b.Evidence(q, 1);
      const vyntest::BruteForce truth = vyntest::Enumerate(net);
      const double mass = vyntest::Enumerate(net, false).pe;
      ASSERT_GT(truth.pe, 0.0);
      EXPECT_NEAR(mass, zc.ruleOut ? 0.2 : 1.0, 1e-12);
      ASSERT_EQ(samplingtest::RunSeeded(net, za.id, 3u), VYN_NO_ERROR);
      vyntest::ExpectBeliefs(net, truth, all, 1e-9, za.name);
      for (bool chainRule : {false, true}) {
        double pe = -5.0;
        EXPECT_TRUE(net.CalcProbEvidence(pe, chainRule)) << "chain rule " << chainRule;
        EXPECT_NEAR(pe, truth.pe / mass, 1e-9) << "chain rule " << chainRule;
        if (!evidence) {
          EXPECT_NEAR(pe, 1.0, 1e-12) << "chain rule " << chainRule;
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Algorithms, ZeroRowTest, ::testing::ValuesIn(ExactAlgorithms()),
                         samplingtest::CaseNameOf<ZeroAlgorithm>);

// A root alone in its part whose table is no distribution but has a
// positive sum gets the normalised beliefs that a join tree gives it with a
// child, from every algorithm that takes such a node from its table.
TEST_F(DispatchTest, RootAloneGetsNormalisedBeliefs) {
  VYN_network net;
  Builder b(net);
  int r = b.Cpt("R", 2, {}, {0.3, 0.6});
  for (const ZeroAlgorithm& za : kZeroAlgorithms) {
    if (!za.exact && !za.alone) continue;
    SCOPED_TRACE(za.name);
    ASSERT_EQ(samplingtest::RunSeeded(net, za.id, 3u), VYN_NO_ERROR);
    const std::vector<double> got = vyntest::Beliefs(net, r);
    EXPECT_NEAR(got[0], 1.0 / 3.0, 1e-12);
    EXPECT_NEAR(got[1], 2.0 / 3.0, 1e-12);
  }
}

// carpo as its XMLBIF file has it: N117, a root without children, has the
// table (0, 0), a part of its own. Every update fails and names it, also
// with evidence elsewhere (N117's part holds none), which leaves the other
// part computed; no method of the probability of evidence finds the
// network possible.
TEST_F(DispatchTest, SharedFileWithATableOfZerosFailsAndNamesIt) {
  VYN_REQUIRE_SHARED_DATA(dir);
  ExpectMessages();
  VYN_network net;
  ASSERT_EQ(net.ReadFile((dir + "/formats/xmlbif/bn/carpo.xml").c_str(), VYN_FORMAT_XML, nullptr), VYN_NO_ERROR);
  ErrorH.Flush();
  const int n117 = net.FindNode("N117");
  ASSERT_GE(n117, 0);
  EXPECT_EQ(net.UpdateBeliefs(), VYN_OUT_OF_RANGE);
  EXPECT_STREQ(ErrorH.GetLastErrorMessage(),
               "The table of node [N117] makes the probability of the network 0: beliefs cannot be computed");
  EXPECT_FALSE(net.GetNode(n117)->Value()->IsValueValid());

  ASSERT_EQ(net.GetNode(net.FindNode("N5"))->Value()->SetEvidence(0), VYN_NO_ERROR);
  ErrorH.Flush();
  EXPECT_EQ(net.UpdateBeliefs(), VYN_OUT_OF_RANGE);
  EXPECT_STREQ(ErrorH.GetLastErrorMessage(),
               "The table of node [N117] makes the probability of the network 0: beliefs cannot be computed");
  EXPECT_FALSE(net.GetNode(n117)->Value()->IsValueValid());
  EXPECT_TRUE(net.GetNode(net.FindNode("N9"))->Value()->IsValueValid());
  ErrorH.Flush();
  for (bool chainRule : {false, true}) {
    double p = -5.0;
    EXPECT_TRUE(net.CalcProbEvidence(p, chainRule)) << "chain rule " << chainRule;
    EXPECT_EQ(p, 0.0) << "chain rule " << chainRule;
  }
}

// Entries of the silent-table case: each runs on the network after the
// silent change and checks what it computed.
struct Entry {
  const char* name;
  bool diagram;
  std::function<void(VYN_network&, int a, int b, int c, int t)> run;
};

void ExpectFresh(VYN_network& net, int a, int c) {
  for (int h : {a, c}) ASSERT_TRUE(net.GetNode(h)->Value()->IsValueValid()) << net.GetNode(h)->GetId();
  EXPECT_FALSE(net.GetNode(a)->Value()->IsObserved());
  const std::vector<double> beliefsA = vyntest::Beliefs(net, a);
  const std::vector<double> beliefsC = vyntest::Beliefs(net, c);
  EXPECT_NEAR(beliefsA[0], 0.3, 1e-12);
  EXPECT_NEAR(beliefsC[0], 0.3 * 0.9 + 0.7 * 0.2, 1e-12);
}

Entry Probability(const char* name, bool (*method)(VYN_network&, double&)) {
  return {name, false, [method](VYN_network& net, int, int, int, int) {
            double p = -5.0;
            ASSERT_TRUE(method(net, p)) << ErrorH.GetLastErrorMessage();
            EXPECT_NEAR(p, 0.5, 1e-12);
          }};
}

const Entry kEntries[] = {
    {"UpdateBeliefs", false,
     [](VYN_network& net, int a, int, int c, int) {
       ASSERT_EQ(net.UpdateBeliefs(), VYN_NO_ERROR);
       ExpectFresh(net, a, c);
     }},
    {"CallBNAlgorithm", false,
     [](VYN_network& net, int a, int, int c, int) {
       ASSERT_EQ(net.CallBNAlgorithm(), VYN_NO_ERROR);
       ExpectFresh(net, a, c);
     }},
    {"CallIDAlgorithm", true,
     [](VYN_network& net, int, int, int, int t) {
       ASSERT_EQ(net.CallIDAlgorithm(), VYN_NO_ERROR);
       ASSERT_TRUE(net.GetNode(t)->Value()->IsValueValid());
       const std::vector<double> utilities = vyntest::Beliefs(net, t);
       ASSERT_EQ(utilities.size(), 2u);
       EXPECT_NEAR(utilities[0], 3.0, 1e-12);
       EXPECT_NEAR(utilities[1], 7.0, 1e-12);
     }},
    {"AnnealedMAP", false,
     [](VYN_network& net, int a, int b, int, int) {
       std::vector<int> states;
       double p1 = -5.0, p2 = -5.0;
       ASSERT_EQ(net.AnnealedMAP({{b, 0}}, {a}, states, p1, p2, 5), VYN_NO_ERROR);
       EXPECT_EQ(states, std::vector<int>{1});
       EXPECT_NEAR(p1, 0.7, 1e-12);
       EXPECT_NEAR(p2, 0.5, 1e-12);
     }},
    Probability("CalcProbEvidence", [](VYN_network& net, double& p) { return net.CalcProbEvidence(p, false); }),
    Probability("CalcProbEvidenceByChainRule",
                [](VYN_network& net, double& p) { return net.CalcProbEvidence(p, true); }),
    Probability("CalcProbEvidence_JoinTree", [](VYN_network& net, double& p) { return net.CalcProbEvidence_JoinTree(p); }),
    Probability("CalcProbEvidence_ChainRule",
                [](VYN_network& net, double& p) { return net.CalcProbEvidence_ChainRule(p); }),
};

void PrintTo(const Entry& e, std::ostream* os) { *os << e.name; }

class SilentTableTest : public vyntest::VynTest, public ::testing::WithParamInterface<Entry> {};

// B = 0 forced A = 0; once B's table is uniform nothing does, and every
// entry answers as the tables and evidence now are, not from the outcome
// forced before.
TEST_P(SilentTableTest, EntryReadsTheForcedOutcomesAfresh) {
  const Entry& e = GetParam();
  VYN_network net;
  Builder b(net);
  const int a = b.Cpt("A", 2, {}, {0.3, 0.7});
  const int bb = b.Cpt("B", 2, {a}, {1, 0, 0, 1});
  const int c = b.Cpt("C", 2, {a}, {0.9, 0.1, 0.2, 0.8});
  const int t = e.diagram ? b.Decision("T", 2, {}) : -1;
  if (e.diagram) b.Utility("U", {t, a}, {10, 0, 0, 10});
  b.Evidence(bb, 0);
  ASSERT_TRUE(net.GetNode(a)->Value()->IsObserved());
  // (A diagram's solve leaves the forced outcome to be derived again.)
  if (!e.diagram) {
    ASSERT_EQ(net.UpdateBeliefs(), VYN_NO_ERROR);
  }
  ASSERT_EQ(net.GetNode(bb)->Definition()->SetDefinition(vyntest::Doubles({0.5, 0.5, 0.5, 0.5})), VYN_NO_ERROR);
  e.run(net, a, bb, c, t);
}

INSTANTIATE_TEST_SUITE_P(Entries, SilentTableTest, ::testing::ValuesIn(kEntries), samplingtest::CaseNameOf<Entry>);

}  // namespace
}  // namespace algorithms_test
