// Belief updating of dynamic networks against independent numbers: a
// two-state chain whose slices have a closed form, and a model with an
// anchor, a static child, a terminal node and evidence in several slices
// against the brute-force beliefs of the same network unrolled by hand.
//
//   chain:  X (plate) ~1> X; X certain in outcome 0 in slice 0,
//           P(X_t = 0 | X_t-1 = 0) = 0.9, P(X_t = 0 | X_t-1 = 1) = 0.2, so
//           P(X_s = 0) = 2/3 + 0.7^s / 3.
//
//   model:  N (normal)  A (anchor)          by hand, S = 4:
//              \       /                      N, A -> X0 -> Y0
//               X (plate) ~1> X               N, X0 -> X1 -> Y1
//               |       \                     N, X1 -> X2 -> Y2
//           Y (plate)    T (terminal)         N, X2 -> X3 -> Y3, X3 -> T
//
//           Y has three outcomes; evidence Y1 = 0 and X3 = 1 (hard) and
//           soft evidence on Y2.
//
//   evidence model:  A (anchor)              by hand, S = 3:
//                    |                         A -> X0 -> Y0
//                    X (plate) ~1> X           X0 -> X1 -> Y1
//                    |       \                 X1 -> X2 -> Y2, X2 -> T
//                Y (plate)    T (terminal)
//
//           Y has three outcomes, the last impossible while X is in 0;
//           T is certain in 0 while X is in 0; hard and soft evidence on
//           each node in each slice.

#include "network/dbnimpl.h"

#include "bruteforce.h"
#include "dbntest.h"
#include "definitions/valbeliefvector.h"
#include "foundation/dmatrix.h"
#include "foundation/errorstrings.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodedef.h"
#include "network/nodeval.h"
#include "vyntest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <new>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace dbnimpl_update_test {
namespace {

using vyntest::operator<<;

using vyntest::Doubles;
using vyntest::Table;

using dbntest::kAnchor;
using dbntest::kNormal;
using dbntest::kPlate;
using dbntest::kTerminal;

double ChainBelief(int slice) { return 2.0 / 3.0 + std::pow(0.7, slice) / 3.0; }

class DbnUpdateTest : public dbntest::DbnTest {
 protected:
  // The two-state chain over the given number of slices.
  int Chain(int slices) {
    int x = Cpt("X", 2, kPlate, {}, {1.0, 0.0});
    EXPECT_EQ(net.AddTemporalArc(x, x, 1), VYN_NO_ERROR);
    EXPECT_EQ(CptOf(x).SetTemporalProbabilities(1, Doubles({0.9, 0.1, 0.2, 0.8})), VYN_NO_ERROR);
    EXPECT_EQ(net.SetNumberOfSlices(slices), VYN_NO_ERROR);
    return x;
  }
  void ExpectChainRows(int x, int slices, const std::vector<int>& checked) {
    ASSERT_TRUE(Val(x).IsValueValid());
    VYN_Dmatrix* m = nullptr;
    ASSERT_EQ(Val(x).GetValue(&m), VYN_NO_ERROR);
    ASSERT_EQ(m->GetNumberOfDimensions(), 2);
    ASSERT_EQ(m->GetSizeOfDimension(0), slices);
    ASSERT_EQ(m->GetSizeOfDimension(1), 2);
    for (int s : checked) {
      EXPECT_NEAR(m->Subscript(2 * s), ChainBelief(s), 1e-9) << "slice " << s;
      EXPECT_NEAR(m->Subscript(2 * s + 1), 1.0 - ChainBelief(s), 1e-9) << "slice " << s;
    }
  }
};

TEST_F(DbnUpdateTest, TwoStateChainFollowsItsClosedForm) {
  int x = Chain(10);
  ASSERT_EQ(net.UpdateBeliefs(), VYN_NO_ERROR);
  ExpectChainRows(x, 10, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
}

TEST_F(DbnUpdateTest, LongChainOnASmallStack) {
  const int slices = vyntest::ScaleSize(10000, 300);
  int x = Chain(slices);
  int res = -99;
  vyntest::RunOnStack(512 * 1024, [&] { res = net.UpdateBeliefs(); });
  ASSERT_EQ(res, VYN_NO_ERROR);
  ExpectChainRows(x, slices, {0, 1, 17, slices / 2, slices - 1});
}

TEST_F(DbnUpdateTest, ProbabilityOfEvidenceAcrossSlices) {
  int x = Chain(5);
  ASSERT_EQ(Val(x).SetTemporalEvidence(0, 0), VYN_NO_ERROR);
  ASSERT_EQ(Val(x).SetTemporalEvidence(3, 0), VYN_NO_ERROR);
  ASSERT_EQ(net.SetTarget(x), VYN_NO_ERROR);
  for (bool chainRule : {false, true}) {
    double p = -5.0;
    EXPECT_TRUE(net.CalcProbEvidence(p, chainRule));
    EXPECT_NEAR(p, ChainBelief(3), 1e-9) << (chainRule ? "chain rule" : "join tree");
    EXPECT_NEAR(p, 0.781, 5e-4);
  }
  // The network itself is as it was.
  EXPECT_EQ(net.GetNumberOfNodes(), 1);
  EXPECT_EQ(net.IsTarget(x), 1);
  EXPECT_EQ(Val(x).GetTemporalEvidence(3), 0);
  EXPECT_EQ(Val(x).GetEvidence(), 0);
}

// The dynamic rows against the brute-force beliefs of the network built
// unrolled by hand.
TEST_F(DbnUpdateTest, RowsEqualTheBeliefsOfTheNetworkUnrolledByHand) {
  const Table nTable = {0.35, 0.65};
  const Table aTable = {0.7, 0.3};
  const Table xTable = {0.9, 0.1, 0.4, 0.6, 0.25, 0.75, 0.5, 0.5};     // N, A, X
  const Table xOrder1 = {0.8, 0.2, 0.3, 0.7, 0.6, 0.4, 0.15, 0.85};    // N, X_t-1, X
  const Table yTable = {0.7, 0.2, 0.1, 0.1, 0.3, 0.6};                 // X, Y
  const Table tTable = {0.95, 0.05, 0.2, 0.8};                         // X, T
  const std::vector<double> ySoft = {0.9, 0.2, 0.5};
  const int slices = 4;

  int n = Cpt("N", 2, kNormal, {}, nTable);
  int a = Cpt("A", 2, kAnchor, {}, aTable);
  int x = Cpt("X", 2, kPlate, {n, a}, xTable);
  int y = Cpt("Y", 3, kPlate, {x}, yTable);
  int t = Cpt("T", 2, kTerminal, {x}, tTable);
  ASSERT_EQ(net.AddTemporalArc(x, x, 1), VYN_NO_ERROR);
  ASSERT_EQ(CptOf(x).SetTemporalProbabilities(1, Doubles(xOrder1)), VYN_NO_ERROR);
  ASSERT_EQ(net.SetNumberOfSlices(slices), VYN_NO_ERROR);
  ASSERT_EQ(Val(y).SetTemporalEvidence(1, 0), VYN_NO_ERROR);
  ASSERT_EQ(Val(x).SetTemporalEvidence(3, 1), VYN_NO_ERROR);
  ASSERT_EQ(Val(y).SetTemporalEvidence(2, ySoft), VYN_NO_ERROR);

  VYN_network hand;
  vyntest::Builder b(hand);
  int hn = b.Cpt("N", 2, {}, nTable);
  int ha = b.Cpt("A", 2, {}, aTable);
  std::vector<int> hx, hy;
  hx.push_back(b.Cpt("X0", 2, {hn, ha}, xTable));
  hy.push_back(b.Cpt("Y0", 3, {hx[0]}, yTable));
  for (int s = 1; s < slices; ++s) {
    hx.push_back(b.Cpt("X" + std::to_string(s), 2, {hn, hx.back()}, xOrder1));
    hy.push_back(b.Cpt("Y" + std::to_string(s), 3, {hx.back()}, yTable));
  }
  int ht = b.Cpt("T", 2, {hx.back()}, tTable);
  b.Evidence(hy[1], 0);
  b.Evidence(hx[3], 1);
  ASSERT_EQ(hand.GetNode(hy[2])->Value()->SetSoftEvidence(ySoft), VYN_NO_ERROR);
  const vyntest::BruteForce oracle = vyntest::Enumerate(hand);
  ASSERT_GT(oracle.pe, 0.0);

  ASSERT_EQ(net.UpdateBeliefs(), VYN_NO_ERROR);
  auto rows = [&](const std::vector<int>& perSlice) {
    std::vector<double> out;
    for (int h : perSlice) {
      const std::vector<double>& p = oracle.posterior.at(h);
      out.insert(out.end(), p.begin(), p.end());
    }
    return out;
  };
  for (int h : {n, a, x, y, t}) EXPECT_TRUE(Val(h).IsValueValid()) << h;
  dbntest::ExpectNear(Rows(x), rows(hx), 1e-9);
  dbntest::ExpectNear(Rows(y), rows(hy), 1e-9);
  dbntest::ExpectNear(Rows(n), oracle.posterior.at(hn), 1e-9);
  dbntest::ExpectNear(Rows(a), oracle.posterior.at(ha), 1e-9);
  dbntest::ExpectNear(Rows(t), oracle.posterior.at(ht), 1e-9);
}

// Evidence of every kind in every slice against the network unrolled by
// hand (the evidence model above): each case is entered, the update must
// answer 0 with every row of every node as the brute-force beliefs; then
// the same evidence is cleared and the rows must be the prior ones again.
// A case with evidence on a plate node in slice 0 runs twice: entered
// through SetTemporalEvidence(0, ...) and through the node's own value.

enum Member { kNodeA, kNodeX, kNodeY, kNodeT };

struct SliceEvidence {
  Member node;
  int slice;  // 0 for the anchor and the terminal node
  int outcome;  // -1: soft evidence with the weights
  std::vector<double> weights;
};

SliceEvidence Hard(Member node, int slice, int outcome) { return {node, slice, outcome, {}}; }
SliceEvidence Soft(Member node, int slice, const std::vector<double>& weights) {
  return {node, slice, -1, weights};
}

struct EvidenceCase {
  const char* name;
  std::vector<SliceEvidence> evidence;  // entered in this order
};

const std::vector<double> kASoft = {0.25, 0.75};
const std::vector<double> kXSoft = {0.3, 0.9};
const std::vector<double> kYSoft = {0.9, 0.2, 0.5};
const std::vector<double> kTSoft = {0.6, 0.1};

const EvidenceCase kEvidenceCases[] = {
    {"HardXSlice0", {Hard(kNodeX, 0, 0)}},
    {"HardXSlice1", {Hard(kNodeX, 1, 1)}},
    {"HardXSlice2", {Hard(kNodeX, 2, 0)}},
    {"HardYSlice0", {Hard(kNodeY, 0, 1)}},
    {"HardYSlice1", {Hard(kNodeY, 1, 2)}},
    {"HardYSlice2", {Hard(kNodeY, 2, 0)}},
    {"HardAnchor", {Hard(kNodeA, 0, 1)}},
    {"HardTerminal", {Hard(kNodeT, 0, 1)}},
    {"SoftXSlice0", {Soft(kNodeX, 0, kXSoft)}},
    {"SoftXSlice1", {Soft(kNodeX, 1, kXSoft)}},
    {"SoftXSlice2", {Soft(kNodeX, 2, kXSoft)}},
    {"SoftYSlice0", {Soft(kNodeY, 0, kYSoft)}},
    {"SoftYSlice1", {Soft(kNodeY, 1, kYSoft)}},
    {"SoftYSlice2", {Soft(kNodeY, 2, kYSoft)}},
    {"SoftAnchor", {Soft(kNodeA, 0, kASoft)}},
    {"SoftTerminal", {Soft(kNodeT, 0, kTSoft)}},
    {"HardYInEverySlice", {Hard(kNodeY, 0, 2), Hard(kNodeY, 1, 0), Hard(kNodeY, 2, 1)}},
    {"HardAndSoftInSlice0", {Hard(kNodeX, 0, 1), Soft(kNodeY, 0, kYSoft)}},
    {"HardReplacesSoftInTheSameSlice",
     {Soft(kNodeY, 0, kYSoft), Hard(kNodeY, 0, 1), Soft(kNodeY, 1, kYSoft), Hard(kNodeY, 1, 0)}},
    {"OneNodeHardAndSoftAcrossSlices", {Hard(kNodeX, 0, 1), Soft(kNodeX, 1, kXSoft), Hard(kNodeX, 2, 0)}},
    {"SoftInEverySliceAndNode",
     {Soft(kNodeA, 0, kASoft), Soft(kNodeX, 0, kXSoft), Soft(kNodeY, 1, kYSoft), Soft(kNodeX, 2, kXSoft),
      Soft(kNodeT, 0, kTSoft)}},
    {"TerminalAgainstSlice0", {Hard(kNodeT, 0, 1), Hard(kNodeX, 0, 0)}},
    {"EveryKindOfNodeAtOnce",
     {Hard(kNodeA, 0, 0), Hard(kNodeX, 0, 0), Soft(kNodeY, 1, kYSoft), Soft(kNodeX, 2, kXSoft),
      Hard(kNodeY, 2, 1), Hard(kNodeT, 0, 0)}},
};

struct Algorithm {
  int id;
  const char* name;
};

const Algorithm kExactAlgorithms[] = {
    {VYN_ALG_BN_CLUSTERING, "clustering"},
    {VYN_ALG_BN_PEARL, "polytree propagation"},
    {VYN_ALG_BN_NEW_CLUSTERING, "new clustering"},
    {VYN_ALG_BN_LINEAR_DECOMP, "linear decomposition"},
    {VYN_ALG_BN_RECURSIVE_DECOMP, "recursive decomposition"},
};

bool IsPlateMember(Member m) { return m == kNodeX || m == kNodeY; }

class DbnEvidenceModel : public dbntest::DbnTest {
 protected:
  static constexpr int kSlices = 3;
  const Table aTable = {0.7, 0.3};
  const Table xTable = {0.9, 0.1, 0.4, 0.6};             // A, X
  const Table xOrder1 = {0.8, 0.2, 0.3, 0.7};            // X_t-1, X
  const Table yTable = {0.7, 0.3, 0.0, 0.1, 0.3, 0.6};   // X, Y
  const Table tTable = {1.0, 0.0, 0.2, 0.8};             // X, T

  // The dynamic network in net.
  void BuildDynamic() {
    net.Flush();
    dyn[kNodeA] = Cpt("A", 2, kAnchor, {}, aTable);
    dyn[kNodeX] = Cpt("X", 2, kPlate, {dyn[kNodeA]}, xTable);
    dyn[kNodeY] = Cpt("Y", 3, kPlate, {dyn[kNodeX]}, yTable);
    dyn[kNodeT] = Cpt("T", 2, kTerminal, {dyn[kNodeX]}, tTable);
    ASSERT_EQ(net.AddTemporalArc(dyn[kNodeX], dyn[kNodeX], 1), VYN_NO_ERROR);
    ASSERT_EQ(CptOf(dyn[kNodeX]).SetTemporalProbabilities(1, Doubles(xOrder1)), VYN_NO_ERROR);
    ASSERT_EQ(net.SetNumberOfSlices(kSlices), VYN_NO_ERROR);
  }
  // The same network unrolled by hand.
  void BuildByHand() {
    vyntest::Builder b(hand);
    handA = b.Cpt("A", 2, {}, aTable);
    for (int s = 0; s < kSlices; ++s) {
      const std::string n = std::to_string(s);
      handX.push_back(s == 0 ? b.Cpt("X0", 2, {handA}, xTable) : b.Cpt("X" + n, 2, {handX.back()}, xOrder1));
      handY.push_back(b.Cpt("Y" + n, 3, {handX.back()}, yTable));
    }
    handT = b.Cpt("T", 2, {handX.back()}, tTable);
  }
  int HandNode(const SliceEvidence& e) const {
    switch (e.node) {
      case kNodeA:
        return handA;
      case kNodeX:
        return handX[static_cast<std::size_t>(e.slice)];
      case kNodeY:
        return handY[static_cast<std::size_t>(e.slice)];
      default:
        return handT;
    }
  }
  void EnterByHand(const SliceEvidence& e) {
    VYN_nodeValue& v = *hand.GetNode(HandNode(e))->Value();
    ASSERT_EQ(e.outcome >= 0 ? v.SetEvidence(e.outcome) : v.SetSoftEvidence(e.weights), VYN_NO_ERROR);
  }
  // Plate evidence goes through the slice setters, or in slice 0 through
  // the node's own value when throughValue; the anchor's and the terminal
  // node's through their value.
  int Enter(const SliceEvidence& e, bool throughValue) {
    VYN_nodeValue& v = Val(dyn[e.node]);
    if (IsPlateMember(e.node) && !(throughValue && e.slice == 0)) {
      return e.outcome >= 0 ? v.SetTemporalEvidence(e.slice, e.outcome) : v.SetTemporalEvidence(e.slice, e.weights);
    }
    return e.outcome >= 0 ? v.SetEvidence(e.outcome) : v.SetSoftEvidence(e.weights);
  }
  int Clear(const SliceEvidence& e, bool throughValue) {
    VYN_nodeValue& v = Val(dyn[e.node]);
    if (IsPlateMember(e.node) && !(throughValue && e.slice == 0)) return v.ClearTemporalEvidence(e.slice);
    return v.ClearEvidence();
  }
  // Every row of every node of the dynamic network, its four values valid.
  std::vector<double> AllRows() {
    std::vector<double> out;
    for (int h : dyn) {
      EXPECT_TRUE(Val(h).IsValueValid()) << net.GetNode(h)->GetId();
      const std::vector<double> rows = Rows(h);
      out.insert(out.end(), rows.begin(), rows.end());
    }
    return out;
  }
  // The same rows from the brute-force beliefs of the hand-built network.
  std::vector<double> OracleRows(const vyntest::BruteForce& truth) const {
    std::vector<double> out;
    auto append = [&](int h) {
      const std::vector<double>& p = truth.posterior.at(h);
      out.insert(out.end(), p.begin(), p.end());
    };
    append(handA);
    for (int h : handX) append(h);
    for (int h : handY) append(h);
    append(handT);
    return out;
  }

  int dyn[4] = {-1, -1, -1, -1};
  VYN_network hand;
  int handA = -1, handT = -1;
  std::vector<int> handX, handY;
};

class DbnEvidenceTest : public DbnEvidenceModel, public testing::WithParamInterface<EvidenceCase> {};

TEST_P(DbnEvidenceTest, RowsEqualTheNetworkUnrolledByHand) {
  const EvidenceCase& c = GetParam();
  BuildByHand();
  const std::vector<double> prior = OracleRows(vyntest::Enumerate(hand));
  for (const SliceEvidence& e : c.evidence) EnterByHand(e);
  const vyntest::BruteForce oracle = vyntest::Enumerate(hand);
  ASSERT_GT(oracle.pe, 0.0);
  const std::vector<double> posterior = OracleRows(oracle);

  bool sliceZero = false;
  for (const SliceEvidence& e : c.evidence) sliceZero = sliceZero || (IsPlateMember(e.node) && e.slice == 0);
  // Every exact algorithm; the unrolled network is a polytree, so
  // polytree propagation is exact here too.
  for (const Algorithm& algorithm : kExactAlgorithms) {
    SCOPED_TRACE(algorithm.name);
    std::vector<double> bySlices;
    for (bool throughValue : {false, true}) {
      if (throughValue && !sliceZero) continue;
      SCOPED_TRACE(throughValue ? "slice 0 through the node's value" : "through the slice setters");
      BuildDynamic();
      net.SetDefaultBNAlgorithm(algorithm.id);
      for (const SliceEvidence& e : c.evidence) ASSERT_EQ(Enter(e, throughValue), VYN_NO_ERROR);
      ASSERT_EQ(net.UpdateBeliefs(), VYN_NO_ERROR);
      const std::vector<double> rows = AllRows();
      dbntest::ExpectNear(rows, posterior, 1e-9);
      if (throughValue) {
        EXPECT_EQ(rows, bySlices);
      } else {
        bySlices = rows;
      }

      std::set<std::pair<int, int>> cleared;
      for (const SliceEvidence& e : c.evidence) {
        if (cleared.insert({e.node, e.slice}).second) {
          ASSERT_EQ(Clear(e, throughValue), VYN_NO_ERROR);
        }
      }
      for (int h : dyn) EXPECT_FALSE(Val(h).HasTemporalEvidence()) << net.GetNode(h)->GetId();
      ASSERT_EQ(net.UpdateBeliefs(), VYN_NO_ERROR);
      dbntest::ExpectNear(AllRows(), prior, 1e-9);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, DbnEvidenceTest, testing::ValuesIn(kEvidenceCases),
                         [](const testing::TestParamInfo<EvidenceCase>& c) { return c.param.name; });

// An observed node whose later slices are no target is not valid (its rows
// per slice were not computed), and becomes a target afterwards.
TEST_F(DbnEvidenceModel, AnObservedNodeOutsideTheTargetsStaysUsable) {
  BuildByHand();
  EnterByHand(Hard(kNodeY, 0, 1));
  const std::vector<double> posterior = OracleRows(vyntest::Enumerate(hand));
  BuildDynamic();
  ASSERT_EQ(Val(dyn[kNodeY]).SetTemporalEvidence(0, 1), VYN_NO_ERROR);
  ASSERT_EQ(net.SetTarget(dyn[kNodeX]), VYN_NO_ERROR);
  ASSERT_EQ(net.UpdateBeliefs(), VYN_NO_ERROR);
  EXPECT_TRUE(Val(dyn[kNodeX]).IsValueValid());
  EXPECT_FALSE(Val(dyn[kNodeY]).IsValueValid());
  for (int m : {kNodeA, kNodeY, kNodeT}) ASSERT_EQ(net.SetTarget(dyn[m]), VYN_NO_ERROR);
  ASSERT_EQ(net.UpdateBeliefs(), VYN_NO_ERROR);
  dbntest::ExpectNear(AllRows(), posterior, 1e-9);
}

// Impossible evidence is refused as before: in slice 0 already when it is
// entered (slice 0 is the network's own graph), in a later slice by the
// update, which then leaves no belief valid and names the first node of the
// unrolled network whose beliefs cannot be computed.
TEST_F(DbnEvidenceModel, ImpossibleEvidenceFails) {
  ExpectMessages();
  struct Case {
    const char* name;
    std::vector<SliceEvidence> evidence;  // the last one is refused when refusedAtEntry
    bool refusedAtEntry;
    const char* message;
  };
  const Case cases[] = {
      {"hard evidence in slice 0", {Hard(kNodeX, 0, 0), Hard(kNodeY, 0, 2)}, true,
       "Outcome [State2] of node [Y] is impossible"},
      {"hard evidence in a later slice", {Hard(kNodeX, 1, 0), Hard(kNodeY, 1, 2)}, false,
       "The evidence is impossible: the beliefs of node [A] cannot be computed"},
      {"the terminal node against the last slice", {Hard(kNodeX, 2, 0), Hard(kNodeT, 0, 1)}, false,
       "The evidence is impossible: the beliefs of node [A] cannot be computed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BuildDynamic();
    ASSERT_EQ(net.UpdateBeliefs(), VYN_NO_ERROR);
    const std::size_t last = c.evidence.size() - 1;
    for (std::size_t i = 0; i < last; ++i) ASSERT_EQ(Enter(c.evidence[i], false), VYN_NO_ERROR);
    ErrorH.Flush();
    if (c.refusedAtEntry) {
      EXPECT_EQ(Enter(c.evidence[last], false), VYN_OUT_OF_RANGE);
      EXPECT_LT(Val(dyn[c.evidence[last].node]).GetTemporalEvidence(c.evidence[last].slice), 0);
    } else {
      ASSERT_EQ(Enter(c.evidence[last], false), VYN_NO_ERROR);
      std::vector<std::vector<double>> rows;
      std::vector<int> flags;
      for (int h : dyn) {
        rows.push_back(Rows(h));
        flags.push_back(Val(h).GetValueFlags());
      }
      ErrorH.Flush();
      EXPECT_EQ(net.UpdateBeliefs(), VYN_OUT_OF_RANGE);
      // The unrolled network is one part: no belief of it stays valid, and
      // the values keep their content.
      for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(Rows(dyn[k]), rows[k]);
        if (Val(dyn[k]).IsObserved()) {
          EXPECT_EQ(Val(dyn[k]).GetValueFlags(), flags[k]);
        } else {
          EXPECT_FALSE(Val(dyn[k]).IsValueValid()) << net.GetNode(dyn[k])->GetId();
        }
      }
    }
    ASSERT_NE(ErrorH.GetErrorMessage(0), nullptr);
    EXPECT_STREQ(ErrorH.GetErrorMessage(0), c.message);
    ErrorH.Flush();
  }
}

// A refusal answers the parts of positive probability and leaves no belief
// of the refused part valid: Y | X is (1, 0 | 0.5, 0.5) and X stays in 0, so
// Y = 1 in slice 2 has probability 0; N stands apart, its table changed
// after the first update. Evidence in a later slice invalidates every
// belief, as the walk sees no temporal arc.
TEST_F(DbnUpdateTest, ARefusalAnswersTheOtherPartsAndLeavesNoStaleBelief) {
  ExpectMessages();
  int x = Chain(3);
  ASSERT_EQ(CptOf(x).SetTemporalProbabilities(1, Doubles({1.0, 0.0, 0.2, 0.8})), VYN_NO_ERROR);
  int y = Cpt("Y", 2, kPlate, {x}, {1.0, 0.0, 0.5, 0.5});
  int n = Cpt("N", 2, kNormal, {}, {0.35, 0.65});
  ASSERT_EQ(net.UpdateBeliefs(), VYN_NO_ERROR);
  ASSERT_EQ(CptOf(n).SetProbabilities(Doubles({0.25, 0.75})), VYN_NO_ERROR);
  ASSERT_EQ(Val(y).SetTemporalEvidence(2, 1), VYN_NO_ERROR);
  EXPECT_FALSE(Val(x).IsValueValid());
  ErrorH.Flush();

  EXPECT_EQ(net.UpdateBeliefs(), VYN_OUT_OF_RANGE);
  EXPECT_EQ(vyntest::TakeLoggedMessages(),
            std::vector<std::string>{"The evidence is impossible: the beliefs of node [X] cannot be computed"});
  EXPECT_FALSE(Val(x).IsValueValid());
  EXPECT_FALSE(Val(y).IsValueValid());
  ASSERT_TRUE(Val(n).IsValueValid());
  dbntest::ExpectNear(Rows(n), {0.25, 0.75}, 1e-12);
}

// Evidence in slice 0 that the node's table rules out is refused and changes
// nothing: the node keeps its evidence and its valid row per slice.
TEST_F(DbnUpdateTest, RefusedEvidenceKeepsTheRowsOfTheSlices) {
  ExpectMessages();
  int x = Chain(3);
  ASSERT_EQ(Val(x).SetTemporalEvidence(0, 0), VYN_NO_ERROR);
  ASSERT_EQ(net.UpdateBeliefs(), VYN_NO_ERROR);
  ExpectChainRows(x, 3, {0, 1, 2});
  const std::vector<double> rows = Rows(x);
  ErrorH.Flush();
  EXPECT_EQ(Val(x).SetTemporalEvidence(0, 1), VYN_OUT_OF_RANGE);
  EXPECT_EQ(Val(x).GetEvidence(), 0);
  ASSERT_TRUE(Val(x).IsValueValid());
  EXPECT_EQ(Rows(x), rows);
}

TEST_F(DbnUpdateTest, AFailingUpdateChangesNoValue) {
  ExpectMessages();
  int x = Chain(4);
  int y = Cpt("Y", 2, kPlate, {x}, {0.6, 0.4, 0.1, 0.9});
  int z = Cpt("Z", 2, kPlate, {x, y}, {0.5, 0.5, 0.3, 0.7, 0.2, 0.8, 0.9, 0.1});
  ASSERT_EQ(net.UpdateBeliefs(), VYN_NO_ERROR);
  ASSERT_EQ(Val(y).SetTemporalEvidence(2, 1), VYN_NO_ERROR);
  // Polytree propagation refuses the unrolled network: X, Y and Z of a slice
  // close a loop.
  net.SetDefaultBNAlgorithm(VYN_ALG_BN_PEARL);
  const std::vector<double> xRows = Rows(x), yRows = Rows(y), zRows = Rows(z);
  const int xFlags = Val(x).GetValueFlags(), yFlags = Val(y).GetValueFlags(), zFlags = Val(z).GetValueFlags();
  ErrorH.Flush();

  EXPECT_EQ(net.UpdateBeliefs(), VYN_FAILED);
  ASSERT_NE(ErrorH.GetErrorMessage(0), nullptr);
  EXPECT_STREQ(ErrorH.GetErrorMessage(0),
               "PolyTree algorithm can not be applied to this network, because it is not singly connected.");
  EXPECT_EQ(Rows(x), xRows);
  EXPECT_EQ(Rows(y), yRows);
  EXPECT_EQ(Rows(z), zRows);
  EXPECT_EQ(Val(x).GetValueFlags(), xFlags);
  EXPECT_EQ(Val(y).GetValueFlags(), yFlags);
  EXPECT_EQ(Val(z).GetValueFlags(), zFlags);
  EXPECT_EQ(net.GetNumberOfNodes(), 3);
}

// A belief vector that counts how often its value is replaced.
class CountingBeliefs : public VYN_beliefVector {
 public:
  using VYN_beliefVector::operator=;
  CountingBeliefs(int h, VYN_network* n) : VYN_beliefVector(h, n) {}
  explicit CountingBeliefs(VYN_nodeValue& source) : VYN_beliefVector(source) {}
  int SetValue(const VYN_Dmatrix& matrix) override {
    ++replaced;
    return VYN_beliefVector::SetValue(matrix);
  }
  int replaced = 0;
};

TEST_F(DbnUpdateTest, AutomaticUpdatingRunsTheUpdateOnce) {
  Override({VYN_CPT, VYN_BELIEFVECTOR, &VYN_NewDefinition<VYN_cpt>, &VYN_NewValue<CountingBeliefs>,
            &VYN_CopyDefinition<VYN_cpt>, &VYN_CopyValue<CountingBeliefs>});
  int n = Cpt("N", 2, kNormal, {}, {0.5, 0.5});
  int x = Cpt("X", 2, kPlate, {n}, {1.0, 0.0, 0.0, 1.0});
  ASSERT_EQ(net.AddTemporalArc(x, x, 1), VYN_NO_ERROR);
  ASSERT_EQ(CptOf(x).SetTemporalProbabilities(1, Doubles({0.9, 0.1, 0.2, 0.8, 0.9, 0.1, 0.2, 0.8})),
            VYN_NO_ERROR);
  net.networkFlags |= VYN_NET_AUTO_UPDATE;
  auto& counter = static_cast<CountingBeliefs&>(Val(x));
  ASSERT_EQ(counter.replaced, 0);

  // The evidence starts the automatic update; N in 0 makes X certain in 0.
  ASSERT_EQ(Val(n).SetEvidence(0), VYN_NO_ERROR);
  EXPECT_EQ(counter.replaced, 1);
  EXPECT_TRUE(net.networkFlags & VYN_NET_AUTO_UPDATE);
  ExpectChainRows(x, 10, {0, 1, 5, 9});
  ASSERT_EQ(net.UpdateBeliefs(), VYN_NO_ERROR);
  EXPECT_EQ(counter.replaced, 2);
  EXPECT_TRUE(net.networkFlags & VYN_NET_AUTO_UPDATE);
}

}  // namespace
}  // namespace dbnimpl_update_test
