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
#include <string>
#include <vector>

namespace dbnimpl_update_test {
namespace {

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
  Override({VYN_CPT, VYN_BELIEFVECTOR, &dbntest::NewDefinition<VYN_cpt>, &dbntest::NewValue<CountingBeliefs>,
            &dbntest::CopyDefinition<VYN_cpt>, &dbntest::CopyValue<CountingBeliefs>});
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
