// The value of continuous nodes: evidence flags, the samplers' results and
// copies.
#include "equations/valcontinuous.h"

#include "definitions/valbeliefvector.h"
#include "foundation/errorstrings.h"
#include "foundation/general.h"
#include "network/network.h"
#include "network/nodedef.h"
#include "vyntest.h"

#include <utility>
#include <vector>

namespace valcontinuous_test {
namespace {

// Each test gets a network holding one CPT node "x" and its handle h, and the values under test
// are built bound to that handle and network.
class ContinuousValueTest : public vyntest::VynTest {
 protected:
  void SetUp() override {
    VynTest::SetUp();
    h = net.AddNode(VYN_CPT, "x");
    // A negative handle means the node was not added; the assertion ends the test before any value
    // is built on it.
    ASSERT_GE(h, 0);
  }

  VYN_network net;
  int h = -1;
};

TEST_F(ContinuousValueTest, NewValueAndUnsupportedSlots) {
  VYN_valcontinuous v(h, &net);
  EXPECT_TRUE(v.IsReady());
  EXPECT_EQ(v.GetType(), VYN_VALCONTINUOUS);
  EXPECT_EQ(v.GetValueFlags(), 0);
  EXPECT_EQ(v.GetSampleCount(), 0);
  EXPECT_TRUE(v.GetSamples().empty());
  // numComponents is checked apart from the component list: a new posterior reports 2 while
  // holding no components.
  EXPECT_EQ(v.GetPosterior().numComponents, 2);
  EXPECT_TRUE(v.GetPosterior().components.empty());
  double x = 0;
  // With no evidence set, reading the number still answers no error and gives VYN_UNDEF.
  ASSERT_EQ(v.GetEvidence(x), VYN_NO_ERROR);
  EXPECT_EQ(x, VYN_UNDEF);
  // No matrix and no outcomes.
  vyntest::ExpectRefused(v.SetEvidence(1), VYN_WRONG_NODE_TYPE, "Node [x] takes no outcome as evidence");
  // Every outcome- and matrix-based slot answers VYN_WRONG_NODE_TYPE, and only SetEvidence with an
  // outcome logs a message.
  EXPECT_EQ(v.GetEvidence(), VYN_WRONG_NODE_TYPE);
  EXPECT_EQ(v.SetPropagatedEvidence(1), VYN_WRONG_NODE_TYPE);
  VYN_Dmatrix* m = nullptr;
  EXPECT_EQ(v.GetValue(&m), VYN_WRONG_NODE_TYPE);
  EXPECT_EQ(v.GetSize(), VYN_WRONG_NODE_TYPE);
  EXPECT_EQ(v.ReCreateFromNetworkStructure(), VYN_WRONG_NODE_TYPE);
}

TEST_F(ContinuousValueTest, EvidenceFlags) {
  const int e = VYN_VALUE_EVIDENCE;
  const int p = VYN_VALUE_PROPAGATED_EVIDENCE;
  VYN_valcontinuous v(h, &net);
  // Validity is set first so that each step can be seen to leave it alone.
  v.SetValueFlag(VYN_VALUE_VALID);
  const struct {
    const char* step;
    int (*apply)(VYN_valcontinuous&);
    int flags;
    double evidence;
  } steps[] = {
      {"SetEvidence", [](VYN_valcontinuous& w) { return w.SetEvidence(2.5); }, e, 2.5},
      {"SetPropagatedEvidence", [](VYN_valcontinuous& w) { return w.SetPropagatedEvidence(3.0); }, p, 3.0},
      {"ClearEvidence", [](VYN_valcontinuous& w) { return w.ClearEvidence(); }, p, 3.0},
      {"ClearPropagatedEvidence", [](VYN_valcontinuous& w) { return w.ClearPropagatedEvidence(); }, 0, 3.0},
      {"SetEvidenceAgain", [](VYN_valcontinuous& w) { return w.SetEvidence(-1.0); }, e, -1.0},
      {"ClearEvidenceAgain", [](VYN_valcontinuous& w) { return w.ClearEvidence(); }, 0, -1.0},
  };
  // The steps run in order on one value, and each row gives the state after it. Clearing only
  // changes flags: after both clears the number 3.0 set by SetPropagatedEvidence is still read
  // back.
  for (const auto& s : steps) {
    SCOPED_TRACE(s.step);
    ASSERT_EQ(s.apply(v), VYN_NO_ERROR);
    // Validity is left alone: the samplers mark it.
    EXPECT_EQ(v.GetValueFlags(), s.flags | VYN_VALUE_VALID);
    double x = 0;
    v.GetEvidence(x);
    EXPECT_EQ(x, s.evidence);
  }
}

TEST_F(ContinuousValueTest, CopiesTakeSamplesPosteriorAndEvidence) {
  VYN_valcontinuous v(h, &net);
  ASSERT_EQ(v.SetSamples({{1.0, 0.5}, {2.0, 1.5}}), VYN_NO_ERROR);
  EXPECT_EQ(v.GetSampleCount(), 2);
  VYN_mixGaussian posterior(-4, 4, 1, 0.01, 3.0);
  posterior.components = {{1.0, {1.5, 0.2}}};
  v.SetPosterior(posterior);
  ASSERT_EQ(v.SetEvidence(0.25), VYN_NO_ERROR);
  v.SetValueFlag(VYN_VALUE_VALID);

  VYN_nodeValue& source = v;
  // Copying and assigning through the base reference checks that the kind is found at run time and
  // the whole continuous part is taken.
  VYN_valcontinuous copy(source);
  VYN_valcontinuous assigned(h, &net);
  ASSERT_EQ(assigned = source, VYN_NO_ERROR);
  for (const VYN_valcontinuous* c : {&copy, &assigned}) {
    EXPECT_EQ(c->GetSamples(), v.GetSamples());
    EXPECT_EQ(c->GetSampleCount(), 2);
    EXPECT_EQ(c->GetPosterior().components, posterior.components);
    EXPECT_EQ(c->GetPosterior().numComponents, 1);
    EXPECT_EQ(c->GetPosterior().lowerBound, -4);
    EXPECT_EQ(c->GetPosterior().upperBound, 4);
    EXPECT_EQ(c->GetPosterior().tolerance, 0.01);
    EXPECT_EQ(c->GetPosterior().regularizer, 3.0);
    EXPECT_EQ(c->GetValueFlags(), VYN_VALUE_EVIDENCE | VYN_VALUE_VALID);
    double x = 0;
    c->GetEvidence(x);
    EXPECT_EQ(x, 0.25);
  }

  // From a value of another kind only the base part (binding and flags).
  VYN_beliefVector beliefs(h, &net);
  beliefs.SetValueFlag(VYN_VALUE_VALID);
  // Assigning from a belief vector takes its flags, so VALID only and the evidence flag is
  // dropped, but keeps the two samples already held. Building from one gives an empty value with
  // the source's handle.
  ASSERT_EQ(assigned.Clone(beliefs), VYN_NO_ERROR);
  EXPECT_EQ(assigned.GetValueFlags(), VYN_VALUE_VALID);
  EXPECT_EQ(assigned.GetSampleCount(), 2);
  VYN_valcontinuous fresh(beliefs);
  EXPECT_EQ(fresh.GetSampleCount(), 0);
  double x = 0;
  fresh.GetEvidence(x);
  EXPECT_EQ(x, VYN_UNDEF);
  EXPECT_EQ(fresh.Handle(), h);
}

}  // namespace
}  // namespace valcontinuous_test
