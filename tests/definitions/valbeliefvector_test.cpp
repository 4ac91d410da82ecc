// The belief vector: hard, propagated and soft evidence, controlled values
// and copies. The network of every test (arcs point down, outcome counts in
// brackets):
//
//   A[2]        D[3]
//    |
//   B[2]
//    |
//   C[2]
#include "definitions/valbeliefvector.h"

#include "definitions/defcpt.h"
#include "foundation/dmatrix.h"
#include "foundation/doublearray.h"
#include "foundation/errorstrings.h"
#include "foundation/intarray.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodeval.h"
#include "vyntest.h"

#include <cmath>
#include <limits>
#include <vector>

namespace valbeliefvector_test {
namespace {

constexpr int kEvidence = VYN_VALUE_EVIDENCE;
constexpr int kValid = VYN_VALUE_VALID;
constexpr int kPropagated = VYN_VALUE_PROPAGATED_EVIDENCE;
constexpr int kControlled = VYN_VALUE_CONTROLLED;
constexpr int kSoft = VYN_VALUE_SOFT_EVIDENCE;

std::vector<double> Data(const VYN_Dmatrix& m) {
  std::vector<double> out;
  for (int i = 0; i < m.GetSize(); ++i) out.push_back(m.GetItems()[i]);
  return out;
}

// A value of another kind, observed or not, as a type change hands it over.
class FakeValue : public VYN_nodeValue {
 public:
  using VYN_nodeValue::GetEvidence;
  using VYN_nodeValue::operator=;
  FakeValue(int nodeHandle, VYN_network* net, int typeId, int observed)
      : VYN_nodeValue(nodeHandle, net), type(typeId), evidence(observed) {
    if (observed >= 0) valueFlags = VYN_VALUE_EVIDENCE;
  }
  int GetType() const override { return type; }
  int GetEvidence() const override { return evidence >= 0 ? evidence : VYN_OUT_OF_RANGE; }

 private:
  int type;
  int evidence;
};

class BeliefVectorTest : public vyntest::VynTest {
 protected:
  void SetUp() override {
    VynTest::SetUp();
    a = net.AddNode(VYN_CPT, "A");
    b = net.AddNode(VYN_CPT, "B");
    c = net.AddNode(VYN_CPT, "C");
    d = net.AddNode(VYN_CPT, "D");
    ASSERT_EQ(net.AddArc(a, b), VYN_NO_ERROR);
    ASSERT_EQ(net.AddArc(b, c), VYN_NO_ERROR);
    ASSERT_EQ(net.GetNode(d)->Definition()->SetNumberOfOutcomes(3), VYN_NO_ERROR);
  }
  VYN_beliefVector* V(int h) { return dynamic_cast<VYN_beliefVector*>(net.GetNode(h)->Value()); }
  std::vector<double> Beliefs(int h) {
    VYN_Dmatrix* m = nullptr;
    EXPECT_EQ(V(h)->GetValue(&m), VYN_NO_ERROR);
    return m == nullptr ? std::vector<double>() : Data(*m);
  }
  std::vector<double> Soft(int h) {
    std::vector<double> out;
    EXPECT_EQ(V(h)->GetSoftEvidence(out), VYN_NO_ERROR);
    return out;
  }
  int Flags(int h) { return V(h)->GetValueFlags(); }

  VYN_network net;
  int a = -1, b = -1, c = -1, d = -1;
};

TEST_F(BeliefVectorTest, NewValueHasOneZeroBeliefPerOutcome) {
  VYN_beliefVector fresh(d, &net);
  EXPECT_EQ(fresh.GetType(), VYN_BELIEFVECTOR);
  EXPECT_TRUE(fresh.IsReady());
  VYN_Dmatrix* m = nullptr;
  ASSERT_EQ(fresh.GetValue(&m), VYN_NO_ERROR);
  EXPECT_EQ(Data(*m), (std::vector<double>{0, 0, 0}));
  EXPECT_EQ(fresh.GetValueFlags(), 0);
  ASSERT_NE(V(d), nullptr);
  std::vector<double> soft;
  EXPECT_EQ(V(d)->GetEvidence(), VYN_OUT_OF_RANGE);
  EXPECT_EQ(V(d)->GetSoftEvidence(soft), VYN_OUT_OF_RANGE);
  EXPECT_EQ(V(d)->ClearEvidence(), VYN_OUT_OF_RANGE);
  EXPECT_EQ(V(d)->ClearPropagatedEvidence(), VYN_OUT_OF_RANGE);
  double number = 0;
  vyntest::ExpectRefused(V(d)->SetEvidence(1.5), VYN_WRONG_NODE_TYPE, "Node [D] takes no number as evidence");
  EXPECT_EQ(V(d)->GetEvidence(number), VYN_WRONG_NODE_TYPE);
}

TEST_F(BeliefVectorTest, HardEvidence) {
  ASSERT_EQ(V(d)->SetEvidence(2), VYN_NO_ERROR);
  EXPECT_EQ(Flags(d), kEvidence | kValid);
  EXPECT_EQ(V(d)->GetEvidence(), 2);
  EXPECT_EQ(Beliefs(d), (std::vector<double>{0, 0, 1}));
  // The same again, then another outcome.
  ASSERT_EQ(V(d)->SetEvidence(2), VYN_NO_ERROR);
  ASSERT_EQ(V(d)->SetEvidence(0), VYN_NO_ERROR);
  EXPECT_EQ(V(d)->GetEvidence(), 0);
  EXPECT_EQ(Beliefs(d), (std::vector<double>{1, 0, 0}));

  // An outcome the node does not have leaves the evidence as it was.
  for (int bad : {3, -1}) {
    vyntest::ExpectRefused(V(d)->SetEvidence(bad), VYN_OUT_OF_RANGE,
                           "Outcome " + std::to_string(bad) + " of node [D] does not exist: the node has 3 outcomes");
    EXPECT_EQ(V(d)->GetEvidence(), 0);
    EXPECT_EQ(Flags(d), kEvidence | kValid);
  }

  ASSERT_EQ(V(d)->ClearEvidence(), VYN_NO_ERROR);
  EXPECT_EQ(Flags(d), 0);
  EXPECT_EQ(V(d)->GetEvidence(), VYN_OUT_OF_RANGE);
  EXPECT_EQ(V(d)->ClearEvidence(), VYN_OUT_OF_RANGE);
}

TEST_F(BeliefVectorTest, SetEvidenceRebuildsAReshapedBeliefMatrix) {
  VYN_intArray sizes;
  sizes.Add(2);
  sizes.Add(3);
  VYN_Dmatrix odd(sizes);
  odd.FillWith(0.25);
  ASSERT_EQ(V(d)->SetValue(odd), VYN_NO_ERROR);
  EXPECT_EQ(V(d)->GetSize(), 6);
  ASSERT_EQ(V(d)->SetEvidence(1), VYN_NO_ERROR);
  VYN_Dmatrix* m = nullptr;
  ASSERT_EQ(V(d)->GetValue(&m), VYN_NO_ERROR);
  EXPECT_EQ(m->GetNumberOfDimensions(), 1);
  EXPECT_EQ(Beliefs(d), (std::vector<double>{0, 1, 0}));
}

// The smallest normal double with its last digit set: half of it is below
// the normal range and drops that digit.
const double kJustNormal = std::nextafter(std::numeric_limits<double>::min(), 1.0);

struct SoftCase {
  std::vector<double> given;
  std::vector<double> stored;
};

void PrintTo(const SoftCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.given) << " stored " << ::testing::PrintToString(c.stored); }

class SoftEvidenceTest : public BeliefVectorTest, public ::testing::WithParamInterface<SoftCase> {};

// On A, or on D for three weights.
TEST_P(SoftEvidenceTest, StoredNormalised) {
  const int h = GetParam().given.size() == 3 ? d : a;
  ASSERT_EQ(V(h)->SetSoftEvidence(GetParam().given), VYN_NO_ERROR);
  EXPECT_EQ(Flags(h), kSoft);
  std::vector<double> got = Soft(h);
  ASSERT_EQ(got.size(), GetParam().stored.size());
  for (size_t i = 0; i < got.size(); ++i) {
    // Weights below 1e-12 are compared exactly: their ratios are what weighs.
    if (GetParam().stored[i] < 1e-12) {
      EXPECT_EQ(got[i], GetParam().stored[i]) << "outcome " << i;
    } else {
      EXPECT_NEAR(got[i], GetParam().stored[i], 1e-12) << "outcome " << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Weights, SoftEvidenceTest,
                         ::testing::Values(SoftCase{{2, 2}, {0.5, 0.5}},
                                           SoftCase{{1, 3}, {0.25, 0.75}},
                                           SoftCase{{0, 0.2}, {0, 1}},
                                           SoftCase{{0.5000001, 0.4999999},
                                                    {0.5000001, 0.4999999}},
                                           // Sums too small to invert or too
                                           // large to hold still normalise.
                                           SoftCase{{5e-309, 0}, {1, 0}},
                                           SoftCase{{5e-324, 1.5e-323}, {0.25, 0.75}},
                                           SoftCase{{1e308, 1.5e308}, {0.4, 0.6}},
                                           // A ratio below the smallest normal
                                           // double is kept where it is held
                                           // exactly: as given, or halved.
                                           SoftCase{{1.5e-323, 1}, {1.5e-323, 1}},
                                           SoftCase{{3e-323, 2}, {1.5e-323, 1}},
                                           // Made to sum to 1, the smallest
                                           // would lose a digit below the
                                           // smallest normal double: the
                                           // largest stays at 1.
                                           SoftCase{{kJustNormal, 1, 1}, {kJustNormal, 1, 1}}),
                         vyntest::PrintedName());

TEST_F(BeliefVectorTest, BadSoftEvidenceIsRefused) {
  ASSERT_EQ(V(a)->SetSoftEvidence({1, 3}), VYN_NO_ERROR);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const std::string softOnA = "Soft evidence on node [A] ";
  const std::string firstWeight = "gives outcome [State0] the weight ";
  const std::string finite = ": each weight must be finite and not negative";
  const std::string theSoftOfA = "The soft evidence of node [A] cannot be held: its weight ";
  const std::string apart = " is further apart than a double reaches";
  const std::vector<std::pair<std::vector<double>, std::string>> bad = {
      {{1}, softOnA + "has 1 weights for its 2 outcomes"},
      {{1, 1, 1}, softOnA + "has 3 weights for its 2 outcomes"},
      {{0, 0}, softOnA + "gives every outcome the weight 0"},
      {{-1, 2}, softOnA + firstWeight + "-1" + finite},
      {{nan, 1}, softOnA + firstWeight + "NaN" + finite},
      {{inf, 1}, softOnA + firstWeight + "inf" + finite},
      {{-0.0, 0}, softOnA + "gives every outcome the weight 0"},
      // Weights whose ratio a double cannot hold to its full precision
      // (below the smallest normal double, not held exactly there).
      {{4.94e-324, 1e300}, theSoftOfA + "4.94066e-324 of outcome 0 beside 1e+300" + apart},
      {{4.94e-324, 2}, theSoftOfA + "4.94066e-324 of outcome 0 beside 2" + apart},
      {{1.48e-323, 2}, theSoftOfA + "1.4822e-323 of outcome 0 beside 2" + apart},
      {{4.94e-324, 1.99999}, theSoftOfA + "4.94066e-324 of outcome 0 beside 1.99999" + apart},
      {{3, 1e-320}, theSoftOfA + "9.99989e-321 of outcome 1 beside 3" + apart}};
  for (const auto& [weights, message] : bad) {
    vyntest::ExpectRefused(V(a)->SetSoftEvidence(weights), VYN_OUT_OF_RANGE, message);
    EXPECT_EQ(Flags(a), kSoft);
    EXPECT_EQ(Soft(a), (std::vector<double>{0.25, 0.75}));
  }
  // Refused weights do not disturb hard evidence either.
  ASSERT_EQ(V(b)->SetEvidence(1), VYN_NO_ERROR);
  vyntest::ExpectRefused(V(b)->SetSoftEvidence({0, 0}), VYN_OUT_OF_RANGE,
                         "Soft evidence on node [B] gives every outcome the weight 0");
  EXPECT_EQ(V(b)->GetEvidence(), 1);
}

TEST_F(BeliefVectorTest, HardAndSoftEvidenceReplaceEachOther) {
  ASSERT_EQ(V(a)->SetEvidence(1), VYN_NO_ERROR);
  ASSERT_EQ(V(a)->SetSoftEvidence({2, 2}), VYN_NO_ERROR);
  EXPECT_EQ(Flags(a), kSoft);
  EXPECT_EQ(V(a)->GetEvidence(), VYN_OUT_OF_RANGE);

  ASSERT_EQ(V(a)->SetEvidence(0), VYN_NO_ERROR);
  EXPECT_EQ(Flags(a), kEvidence | kValid);
  std::vector<double> soft;
  EXPECT_EQ(V(a)->GetSoftEvidence(soft), VYN_OUT_OF_RANGE);

  // ClearEvidence takes hard evidence first, then soft evidence.
  ASSERT_EQ(V(a)->ClearEvidence(), VYN_NO_ERROR);
  ASSERT_EQ(V(a)->SetSoftEvidence({1, 3}), VYN_NO_ERROR);
  ASSERT_EQ(V(a)->ClearEvidence(), VYN_NO_ERROR);
  EXPECT_EQ(Flags(a), 0);
  ASSERT_EQ(V(a)->SetSoftEvidence({1, 3}), VYN_NO_ERROR);
  ASSERT_EQ(V(a)->ClearSoftEvidence(), VYN_NO_ERROR);
  EXPECT_EQ(V(a)->GetSoftEvidence(soft), VYN_OUT_OF_RANGE);
  EXPECT_EQ(Flags(a), 0);
}

TEST_F(BeliefVectorTest, PropagatedEvidence) {
  ExpectMessages();
  ASSERT_EQ(V(d)->SetSoftEvidence({1, 1, 2}), VYN_NO_ERROR);
  vyntest::ExpectRefused(V(d)->SetPropagatedEvidence(3), VYN_OUT_OF_RANGE,
                         "Outcome 3 of node [D] does not exist: the node has 3 outcomes");
  EXPECT_EQ(Flags(d), kSoft);

  ASSERT_EQ(V(d)->SetPropagatedEvidence(1), VYN_NO_ERROR);
  EXPECT_EQ(Flags(d), kPropagated | kValid);
  EXPECT_EQ(V(d)->GetEvidence(), 1);
  EXPECT_EQ(Beliefs(d), (std::vector<double>{0, 1, 0}));
  const std::string observed = "Propagated evidence on node [D] is refused: the node is already observed";
  vyntest::ExpectRefused(V(d)->SetPropagatedEvidence(2), VYN_OUT_OF_RANGE, observed);

  // ClearEvidence leaves propagated evidence alone; only a confirming
  // observation may replace it.
  EXPECT_EQ(V(d)->ClearEvidence(), VYN_OUT_OF_RANGE);
  EXPECT_EQ(V(d)->SetEvidence(2), VYN_OUT_OF_RANGE);
  EXPECT_STREQ(ErrorH.GetLastErrorMessage(),
               "Outcome [State2] of node [D] conflicts with the evidence already entered");
  EXPECT_EQ(Flags(d), kPropagated | kValid);
  ErrorH.Flush();
  ASSERT_EQ(V(d)->SetEvidence(1), VYN_NO_ERROR);
  EXPECT_EQ(Flags(d), kEvidence | kValid);
  EXPECT_EQ(V(d)->GetEvidence(), 1);
  vyntest::ExpectRefused(V(d)->SetPropagatedEvidence(1), VYN_OUT_OF_RANGE, observed);
  EXPECT_EQ(V(d)->ClearPropagatedEvidence(), VYN_OUT_OF_RANGE);

  ASSERT_EQ(V(c)->SetPropagatedEvidence(0), VYN_NO_ERROR);
  ASSERT_EQ(V(c)->ClearPropagatedEvidence(), VYN_NO_ERROR);
  EXPECT_EQ(Flags(c), 0);
  EXPECT_EQ(ErrorH.GetErrorMessage(0), nullptr);
}

// With B a copy of A (B's table is the identity), evidence on A forces B.
TEST_F(BeliefVectorTest, EvidenceAgainstWhatOtherEvidenceForces) {
  ExpectMessages();
  VYN_doubleArray identity;
  identity.SetSize(4);
  identity[0] = 1.0;
  identity[1] = 0.0;
  identity[2] = 0.0;
  identity[3] = 1.0;
  VYN_cpt* def = dynamic_cast<VYN_cpt*>(net.GetNode(b)->Definition());
  ASSERT_EQ(def->SetProbabilities(identity), VYN_NO_ERROR);

  ASSERT_EQ(V(a)->SetEvidence(1), VYN_NO_ERROR);
  EXPECT_EQ(Flags(b), kPropagated | kValid);
  EXPECT_EQ(V(b)->GetEvidence(), 1);
  const char* const conflict = "Outcome [State0] of node [B] conflicts with the evidence already entered";
  EXPECT_EQ(V(b)->SetEvidence(0), VYN_OUT_OF_RANGE);
  EXPECT_STREQ(ErrorH.GetLastErrorMessage(), conflict);
  ErrorH.Flush();
  ASSERT_EQ(V(b)->SetEvidence(1), VYN_NO_ERROR);
  EXPECT_EQ(Flags(b), kEvidence | kValid);

  // Once B's own evidence is cleared, A forces it again: the other outcome is
  // refused and B keeps the evidence it had.
  EXPECT_EQ(V(b)->SetEvidence(0), VYN_OUT_OF_RANGE);
  EXPECT_STREQ(ErrorH.GetLastErrorMessage(), conflict);
  EXPECT_EQ(ErrorH.GetErrorMessage(1), nullptr);
  EXPECT_EQ(Flags(b), kEvidence | kValid);
  EXPECT_EQ(V(b)->GetEvidence(), 1);
}

TEST_F(BeliefVectorTest, ControlValue) {
  ASSERT_EQ(V(c)->SetEvidence(1), VYN_NO_ERROR);
  // A sits above an observed, uncontrolled node.
  EXPECT_FALSE(V(a)->IsControllable());
  vyntest::ExpectRefused(V(a)->ControlValue(0), VYN_OUT_OF_RANGE,
                         "The value of node [A] cannot be controlled: a descendant is observed");
  EXPECT_EQ(Flags(a), 0);

  // A controlled descendant does not stand in the way.
  ASSERT_EQ(V(c)->ControlValue(1), VYN_NO_ERROR);
  EXPECT_EQ(Flags(c), kEvidence | kValid | kControlled);
  V(b)->SetValueFlag(kValid);
  ASSERT_EQ(V(d)->SetPropagatedEvidence(0), VYN_NO_ERROR);
  ASSERT_TRUE(V(a)->IsControllable());
  ASSERT_EQ(V(a)->ControlValue(0), VYN_NO_ERROR);
  EXPECT_EQ(Flags(a), kEvidence | kValid | kControlled);
  EXPECT_EQ(Beliefs(a), (std::vector<double>{1, 0}));
  // Other unobserved nodes lose their beliefs and propagated evidence.
  EXPECT_EQ(Flags(b), 0);
  EXPECT_EQ(Flags(d), 0);
  EXPECT_EQ(Flags(c), kEvidence | kValid | kControlled);

  // A bad outcome leaves the control in place; a good one moves it.
  vyntest::ExpectRefused(V(a)->ControlValue(2), VYN_OUT_OF_RANGE,
                         "Outcome 2 of node [A] does not exist: the node has 2 outcomes");
  EXPECT_EQ(Flags(a), kEvidence | kValid | kControlled);
  EXPECT_EQ(V(a)->GetEvidence(), 0);
  ASSERT_EQ(V(a)->ControlValue(1), VYN_NO_ERROR);
  EXPECT_EQ(V(a)->GetEvidence(), 1);
  EXPECT_EQ(Flags(a), kEvidence | kValid | kControlled);

  ASSERT_EQ(V(a)->ClearControlledValue(), VYN_NO_ERROR);
  EXPECT_EQ(Flags(a), 0);
  // Clearing evidence also ends a control.
  ASSERT_EQ(V(c)->ClearEvidence(), VYN_NO_ERROR);
  EXPECT_EQ(Flags(c), 0);
}

// D's third outcome has probability 0, so the network refuses evidence on it.
TEST_F(BeliefVectorTest, EvidenceTheNetworkRefuses) {
  ExpectMessages();
  VYN_doubleArray prior;
  prior.SetSize(3);
  prior[0] = 0.5;
  prior[1] = 0.5;
  prior[2] = 0.0;
  VYN_cpt* def = dynamic_cast<VYN_cpt*>(net.GetNode(d)->Definition());
  ASSERT_EQ(def->SetProbabilities(prior), VYN_NO_ERROR);

  // The earlier evidence, with its control, comes back.
  ASSERT_EQ(V(d)->ControlValue(1), VYN_NO_ERROR);
  EXPECT_EQ(V(d)->SetEvidence(2), VYN_OUT_OF_RANGE);
  EXPECT_EQ(ErrorH.GetError(0), VYN_OUT_OF_RANGE);
  EXPECT_STREQ(ErrorH.GetErrorMessage(0), "Outcome [State2] of node [D] is impossible");
  EXPECT_EQ(V(d)->GetEvidence(), 1);
  EXPECT_EQ(Flags(d), kEvidence | kValid | kControlled);
  EXPECT_EQ(Beliefs(d), (std::vector<double>{0, 1, 0}));

  // A control is an intervention, which its table does not weigh: an
  // outcome of probability 0 is taken.
  ErrorH.Flush();
  EXPECT_EQ(V(d)->ControlValue(2), VYN_NO_ERROR);
  EXPECT_EQ(V(d)->GetEvidence(), 2);
  EXPECT_EQ(Flags(d), kEvidence | kValid | kControlled);
}

TEST_F(BeliefVectorTest, CopiesTakeBeliefsAndObservation) {
  ASSERT_EQ(V(a)->SetSoftEvidence({1, 3}), VYN_NO_ERROR);
  ASSERT_EQ(V(b)->ControlValue(1), VYN_NO_ERROR);
  ASSERT_EQ(V(d)->SetPropagatedEvidence(2), VYN_NO_ERROR);

  VYN_beliefVector softCopy(*V(a));
  EXPECT_EQ(softCopy.Handle(), a);
  EXPECT_EQ(softCopy.GetValueFlags(), kSoft);
  std::vector<double> soft;
  ASSERT_EQ(softCopy.GetSoftEvidence(soft), VYN_NO_ERROR);
  EXPECT_EQ(soft, (std::vector<double>{0.25, 0.75}));

  VYN_beliefVector controlledCopy(*V(b));
  EXPECT_EQ(controlledCopy.GetValueFlags(), Flags(b));
  EXPECT_EQ(controlledCopy.GetEvidence(), 1);

  // Clone goes through the network and keeps what the source had.
  VYN_beliefVector clone(d, &net);
  for (int h : {a, b, d}) {
    ASSERT_EQ(clone.Clone(*V(h)), VYN_NO_ERROR);
    EXPECT_EQ(clone.Handle(), h);
    EXPECT_EQ(clone.GetValueFlags(), Flags(h)) << h;
    EXPECT_EQ(clone.GetEvidence(), V(h)->GetEvidence());
    VYN_Dmatrix* m = nullptr;
    ASSERT_EQ(clone.GetValue(&m), VYN_NO_ERROR);
    EXPECT_EQ(Data(*m), Beliefs(h));
  }
  ASSERT_EQ(clone.Clone(*V(a)), VYN_NO_ERROR);
  ASSERT_EQ(clone.GetSoftEvidence(soft), VYN_NO_ERROR);
  EXPECT_EQ(soft, (std::vector<double>{0.25, 0.75}));
}

TEST_F(BeliefVectorTest, CloneFromAnotherKindKeepsItsEvidence) {
  // The network reads the node's own value, so that is the one that clones.
  VYN_beliefVector* value = V(d);
  FakeValue decision(d, &net, VYN_LISTOFDECISIONS, 2);
  ASSERT_EQ(value->Clone(decision), VYN_NO_ERROR);
  EXPECT_EQ(value->GetValueFlags(), kEvidence | kValid);
  EXPECT_EQ(value->GetEvidence(), 2);
  EXPECT_EQ(Beliefs(d), (std::vector<double>{0, 0, 1}));

  // Evidence the node cannot hold is dropped, not kept half-way, and the log
  // says why.
  FakeValue tooHigh(d, &net, VYN_LISTOFDECISIONS, 5);
  ASSERT_EQ(value->Clone(tooHigh), VYN_NO_ERROR);
  EXPECT_EQ(vyntest::TakeLoggedMessages(),
            std::vector<std::string>{"Outcome 5 of node [D] does not exist: the node has 3 outcomes"});
  EXPECT_EQ(value->GetValueFlags(), 0);
  EXPECT_EQ(value->GetEvidence(), VYN_OUT_OF_RANGE);
  EXPECT_EQ(Beliefs(d), (std::vector<double>{0, 0, 0}));

  ASSERT_EQ(value->SetEvidence(1), VYN_NO_ERROR);
  FakeValue notReady(d, &net, VYN_BELIEFVECTOR, -1);
  notReady.flags &= ~VYN_OBJECT_READY;
  EXPECT_EQ(value->Clone(notReady), VYN_OBJECT_NOT_READY);
  EXPECT_EQ(value->GetEvidence(), 1);
}

}  // namespace
}  // namespace valbeliefvector_test
