// The value of equation nodes: evidence, the accumulation of samples,
// weighted samples, discretised beliefs and copies.
#include "equations/valequationevaluation.h"

#include "equations/defequation.h"
#include "foundation/errorstrings.h"
#include "foundation/general.h"
#include "network/network.h"
#include "network/node.h"
#include "vyntest.h"

#include <cmath>
#include <utility>
#include <vector>

namespace valequationevaluation_test {
namespace {

using Samples = std::vector<std::pair<double, double>>;

// Each test gets a network holding one equation node "y"; the network creates its value, which
// Value() fetches and casts on every call, so a wrong kind throws and fails the test.
class EquationValueTest : public vyntest::VynTest {
 protected:
  void SetUp() override {
    VynTest::SetUp();
    y = net.AddNode(VYN_EQUATION, "y");
    ASSERT_GE(y, 0);
  }
  VYN_valEqEvaluation& Value() { return dynamic_cast<VYN_valEqEvaluation&>(*net.GetNode(y)->Value()); }

  VYN_network net;
  int y = -1;
};

TEST_F(EquationValueTest, NewValue) {
  EXPECT_EQ(Value().GetType(), VYN_VALEQEVALUATION);
  EXPECT_EQ(Value().GetMean(), 0);
  EXPECT_EQ(Value().GetStdDev(), 0);
  EXPECT_EQ(Value().GetSampleCount(), 0);
  EXPECT_TRUE(Value().GetKeepSamples());
  // Matrix-based slots are refused for this kind of value.
  EXPECT_EQ(Value().GetSize(), VYN_WRONG_NODE_TYPE);
  EXPECT_EQ(Value().AddIndexingParent(y), VYN_WRONG_NODE_TYPE);
  double evidence = 0;
  ASSERT_EQ(Value().GetEvidence(evidence), VYN_NO_ERROR);
  EXPECT_EQ(evidence, VYN_UNDEF);
  EXPECT_EQ(Value().GetValueFlags(), 0);
}

TEST_F(EquationValueTest, EvidenceFlags) {
  const int e = VYN_VALUE_EVIDENCE;
  const int v = VYN_VALUE_VALID;
  const int p = VYN_VALUE_PROPAGATED_EVIDENCE;
  // Clearing evidence that was never set answers VYN_OUT_OF_RANGE, for both kinds.
  EXPECT_EQ(Value().ClearEvidence(), VYN_OUT_OF_RANGE);
  EXPECT_EQ(Value().ClearPropagatedEvidence(), VYN_OUT_OF_RANGE);
  ASSERT_EQ(Value().SetEvidence(7.5), VYN_NO_ERROR);
  // Setting evidence marks the value valid as well.
  EXPECT_EQ(Value().GetValueFlags(), e | v);
  double number = 0;
  Value().GetEvidence(number);
  EXPECT_EQ(number, 7.5);
  // Propagated evidence cannot be cleared while only direct evidence is set.
  EXPECT_EQ(Value().ClearPropagatedEvidence(), VYN_OUT_OF_RANGE);
  ASSERT_EQ(Value().ClearEvidence(), VYN_NO_ERROR);
  // ClearEvidence drops every flag, VALID included.
  EXPECT_EQ(Value().GetValueFlags(), 0);
  ASSERT_EQ(Value().SetPropagatedEvidence(2.0), VYN_NO_ERROR);
  // Propagated evidence sets all three flags; a later SetEvidence drops only the propagated one.
  EXPECT_EQ(Value().GetValueFlags(), e | v | p);
  ASSERT_EQ(Value().SetEvidence(3.0), VYN_NO_ERROR);
  EXPECT_EQ(Value().GetValueFlags(), e | v);
  ASSERT_EQ(Value().SetPropagatedEvidence(2.0), VYN_NO_ERROR);
  ASSERT_EQ(Value().ClearPropagatedEvidence(), VYN_NO_ERROR);
  EXPECT_EQ(Value().GetValueFlags(), 0);
}

TEST_F(EquationValueTest, AccumulatedSamples) {
  ASSERT_EQ(Value().SetEvidence(1.0), VYN_NO_ERROR);
  // SamplingStart drops validity but keeps the evidence, so the node still counts as observed.
  Value().SamplingStart();
  EXPECT_FALSE(Value().IsValueValid());
  EXPECT_TRUE(Value().IsObserved());
  for (double x : {1.0, 2.0, 3.0}) Value().AddSample(x);
  Value().SamplingEnd();
  EXPECT_EQ(Value().GetSampleCount(), 3);
  EXPECT_DOUBLE_EQ(Value().GetMean(), 2);
  // The deviation is the population one, sqrt(mean of squares minus squared mean): (1+4+9)/3 =
  // 14/3, minus 2² = 4, gives sqrt(2/3) ≈ 0.8165.
  EXPECT_NEAR(Value().GetStdDev(), std::sqrt(14.0 / 3 - 4), 1e-12);
  EXPECT_NEAR(Value().GetStdDev(), 0.8165, 1e-4);
  // Accumulated samples are stored with weight 1.
  EXPECT_EQ(Value().GetSamples(), (Samples{{1, 1}, {2, 1}, {3, 1}}));
  EXPECT_TRUE(Value().IsValueValid());

  // Without kept samples only the sums are accumulated.
  Value().SetKeepSamples(false);
  Value().SamplingStart();
  for (double x : {4.0, 4.0}) Value().AddSample(x);
  Value().SamplingEnd();
  EXPECT_TRUE(Value().GetSamples().empty());
  EXPECT_EQ(Value().GetMean(), 4);
  EXPECT_EQ(Value().GetStdDev(), 0);

  // No sample: not valid, mean and deviation 0.
  Value().SamplingStart();
  Value().SamplingEnd();
  EXPECT_FALSE(Value().IsValueValid());
  EXPECT_EQ(Value().GetMean(), 0);
  EXPECT_EQ(Value().GetStdDev(), 0);
}

TEST_F(EquationValueTest, WeightedSamples) {
  struct Case {
    const char* name;
    Samples samples;
    double mean;
    double stdDev;
    Samples stored;
  };
  // Rows: zero weights are stored as 1 and give mean (1+3)/2 = 2; weights 1 and 3 give (1·1+3·3)/4
  // = 2.5. A deviation of -1 is expected whenever the weights do not cancel.
  const Case cases[] = {
      {"zeroWeightsCountAsOne", {{1, 0}, {3, 0}}, 2, -1, {{1, 1}, {3, 1}}},
      {"weighted", {{1, 1}, {3, 3}}, 2.5, -1, {{1, 1}, {3, 3}}},
      {"cancellingWeights", {{1, 1}, {3, -1}}, 1, 0, {{1, 1}, {3, -1}}},
      {"none", {}, 0, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Setting a computed value and clearing validity first shows that SetSamples itself marks the
    // value valid, drops discretised beliefs and leaves the sample count at 0.
    Value().SetComputedValue(9);
    Value().ClearValueFlag(VYN_VALUE_VALID);
    Value().SetSamples(c.samples);
    EXPECT_EQ(Value().GetMean(), c.mean);
    EXPECT_EQ(Value().GetStdDev(), c.stdDev);
    EXPECT_EQ(Value().GetSamples(), c.stored);
    EXPECT_TRUE(Value().IsValueValid());
    EXPECT_TRUE(Value().GetDiscBeliefs().empty());
    EXPECT_EQ(Value().GetSampleCount(), 0);
  }
}

TEST_F(EquationValueTest, DiscretisedBeliefsNeedTheIntervals) {
  auto& def = dynamic_cast<VYN_equation&>(*net.GetNode(y)->Definition());
  // The intervals live on the node's VYN_equation definition; until they are set, discretised
  // beliefs are refused.
  vyntest::ExpectRefused(Value().SetDiscBeliefs({0.5, 0.5}), VYN_WRONG_NODE_TYPE,
                         "Node [y] takes no discretised beliefs: it has no discretisation intervals");
  ASSERT_EQ(def.SetDiscIntervals({{"a", -0.5}, {"b", 0}, {"c", 0.5}, {"d", 1}}), VYN_NO_ERROR);
  Value().SetSamples({{1, 1}});
  vyntest::ExpectRefused(Value().SetDiscBeliefs({0.2, 0.3, 0.5}), VYN_OUT_OF_RANGE,
                         "Node [y] takes 4 discretised beliefs, one per interval: 3 given");
  // The refused call changes nothing: the samples set before still give mean 1.
  EXPECT_TRUE(Value().GetDiscBeliefs().empty());
  EXPECT_EQ(Value().GetMean(), 1);
  ASSERT_EQ(Value().SetDiscBeliefs({0.1, 0.2, 0.3, 0.4}), VYN_NO_ERROR);
  EXPECT_EQ(Value().GetDiscBeliefs(), (std::vector<double>{0.1, 0.2, 0.3, 0.4}));
  // Accepted beliefs replace the samples, and mean and deviation both read -1.
  EXPECT_TRUE(Value().GetSamples().empty());
  EXPECT_EQ(Value().GetMean(), -1);
  EXPECT_EQ(Value().GetStdDev(), -1);
  EXPECT_TRUE(Value().IsValueValid());
  // A coupled-equation node has no intervals.
  const int s = net.AddNode(VYN_EQUATION_SCC, "s");
  auto& coupled = dynamic_cast<VYN_valEqEvaluation&>(*net.GetNode(s)->Value());
  vyntest::ExpectRefused(coupled.SetDiscBeliefs({1}), VYN_WRONG_NODE_TYPE,
                         "Node [s] takes no discretised beliefs: it has no discretisation intervals");
}

// Copying through the base reference takes flags, samples, mean, sample count and the evidence
// number.
TEST_F(EquationValueTest, Copies) {
  ASSERT_EQ(Value().SetEvidence(4.0), VYN_NO_ERROR);
  Value().SamplingStart();
  Value().AddSample(1);
  Value().AddSample(2);
  Value().SamplingEnd();
  VYN_valEqEvaluation copy(static_cast<VYN_nodeValue&>(Value()));
  EXPECT_EQ(copy.GetValueFlags(), Value().GetValueFlags());
  EXPECT_EQ(copy.GetSamples(), Value().GetSamples());
  EXPECT_EQ(copy.GetMean(), 1.5);
  EXPECT_EQ(copy.GetSampleCount(), 2);
  double number = 0;
  copy.GetEvidence(number);
  EXPECT_EQ(number, 4.0);

  // From another kind only the base part.
  const int c = net.AddNode(VYN_CPT, "c");
  VYN_nodeValue& beliefs = *net.GetNode(c)->Value();
  beliefs.SetValueFlag(VYN_VALUE_VALID);
  // From a CPT node's value only the base part is taken. Unlike the continuous value, the samples,
  // mean and evidence are reset, and the handle becomes c.
  ASSERT_EQ(copy.Clone(beliefs), VYN_NO_ERROR);
  EXPECT_EQ(copy.GetValueFlags(), VYN_VALUE_VALID);
  EXPECT_TRUE(copy.GetSamples().empty());
  EXPECT_EQ(copy.GetMean(), 0);
  copy.GetEvidence(number);
  EXPECT_EQ(number, VYN_UNDEF);
  EXPECT_EQ(copy.Handle(), c);
}

}  // namespace
}  // namespace valequationevaluation_test
