// The two roads of the equation algorithm that build a temporary network:
// the discrete copy solved by the join tree, and the hybrid copy (its
// builder; the hybrid algorithms answer -2 in this engine, so the results
// are handed back from values written by the test). Networks per test:
//
//   discrete:  x (intervals xa, xb)      hybrid:  y = 2
//                 |                                 |
//              y (intervals lo, hi)               x = Normal(y, 1) + 3
#include "equations/equationsolver.h"

#include "equations/defequation.h"
#include "equations/defhybrid.h"
#include "equations/helement.h"
#include "equations/valcontinuous.h"
#include "equations/valequationevaluation.h"
#include "foundation/dmatrix.h"
#include "foundation/doublearray.h"
#include "foundation/errorstrings.h"
#include "network/network.h"
#include "network/node.h"
#include "netbuild.h"
#include "vyntest.h"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace equationroads_test {
namespace {

class RoadsTest : public vyntest::VynTest {
 protected:
  VYN_valEqEvaluation& Value(int h) { return dynamic_cast<VYN_valEqEvaluation&>(*net.GetNode(h)->Value()); }
  VYN_equation& Eq(int h) { return dynamic_cast<VYN_equation&>(*net.GetNode(h)->Definition()); }

  // x (range [-1, 1], intervals up to 0 and 1) with the table p(x), and
  // y = x + Normal(0, 1) with the same intervals and the table p(y | x).
  void DiscreteChain(const vyntest::Table& px, const vyntest::Table& pyx) {
    x = build.Equation("x", "x = Uniform(-1, 1)");
    y = build.Equation("y", "y = x + Normal(0, 1)");
    ASSERT_EQ(Eq(x).SetDiscIntervals({{"xa", 0.0}, {"xb", 1.0}}), VYN_NO_ERROR);
    ASSERT_EQ(Eq(y).SetDiscIntervals({{"lo", 0.0}, {"hi", 1.0}}), VYN_NO_ERROR);
    ASSERT_EQ(Eq(x).SetDiscProbs(vyntest::Doubles(px)), VYN_NO_ERROR);
    ASSERT_EQ(Eq(y).SetDiscProbs(vyntest::Doubles(pyx)), VYN_NO_ERROR);
    net.EnableAutoDiscretize(true);
  }

  VYN_network net;
  vyntest::Builder build{net};
  int x = -1;
  int y = -1;
};

// Discretised

// Evidence on y selects the interval holding it (a value on an upper bound
// belongs to the next); x's beliefs come back as discretised beliefs:
// p(xb | hi) = 0.5 * 0.8 / (0.5 * 0.1 + 0.5 * 0.8) = 8/9.
TEST_F(RoadsTest, DiscretisedBeliefsComeBack) {
  ASSERT_NO_FATAL_FAILURE(DiscreteChain({0.5, 0.5}, {0.9, 0.1, 0.2, 0.8}));
  const struct {
    double evidence;
    std::vector<double> beliefs;
  } cases[] = {{0.5, {1.0 / 9, 8.0 / 9}},  {0.0, {1.0 / 9, 8.0 / 9}},  {5.0, {1.0 / 9, 8.0 / 9}},
               {-0.5, {0.9 / 1.1, 0.2 / 1.1}}, {-7.0, {0.9 / 1.1, 0.2 / 1.1}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.evidence);
    ASSERT_EQ(Value(y).SetEvidence(c.evidence), VYN_NO_ERROR);
    ASSERT_EQ(net.UpdateBeliefs(), VYN_NO_ERROR);
    ASSERT_TRUE(Value(x).IsValueValid());
    ASSERT_EQ(Value(x).GetDiscBeliefs().size(), 2u);
    EXPECT_NEAR(Value(x).GetDiscBeliefs()[0], c.beliefs[0], 1e-9);
    EXPECT_NEAR(Value(x).GetDiscBeliefs()[1], c.beliefs[1], 1e-9);
    // The evidence stays as it was entered.
    double number = 0;
    Value(y).GetEvidence(number);
    EXPECT_EQ(number, c.evidence);
  }
}

// A state the copy's evidence forces comes back as its interval's midpoint,
// as propagated evidence.
TEST_F(RoadsTest, ForcedStateComesBackAsTheMidpoint) {
  ASSERT_NO_FATAL_FAILURE(DiscreteChain({0.5, 0.5}, {1.0, 0.0, 0.0, 1.0}));
  ASSERT_EQ(Value(y).SetEvidence(0.5), VYN_NO_ERROR);
  ASSERT_EQ(net.UpdateBeliefs(), VYN_NO_ERROR);
  EXPECT_NE(Value(x).GetValueFlags() & VYN_VALUE_PROPAGATED_EVIDENCE, 0);
  double number = 0;
  Value(x).GetEvidence(number);
  EXPECT_EQ(number, 0.5);  // interval xb runs from 0 to 1
}

// The discrete copy is updated with the caller's sampler and sample count:
// logic sampling with 7 samples leaves beliefs in sevenths.
TEST_F(RoadsTest, DiscretisedCopyTakesTheSampleCount) {
  ASSERT_NO_FATAL_FAILURE(DiscreteChain({0.5, 0.5}, {0.9, 0.1, 0.2, 0.8}));
  net.SetDefaultBNAlgorithm(VYN_ALG_BN_HENRION);
  net.numberOfSamples = 7;
  ASSERT_EQ(net.UpdateBeliefs(), VYN_NO_ERROR);
  for (int h : {x, y}) {
    ASSERT_EQ(Value(h).GetDiscBeliefs().size(), 2u);
    for (double p : Value(h).GetDiscBeliefs()) EXPECT_NEAR(p * 7, std::round(p * 7), 1e-9) << p;
  }
}

// The discrete copy: only nodes with intervals, arcs between copies, the
// tables as they stand, and a table sampled where none is cached.
TEST_F(RoadsTest, DiscreteCopy) {
  ASSERT_NO_FATAL_FAILURE(DiscreteChain({0.25, 0.75}, {0.9, 0.1, 0.2, 0.8}));
  const int z = build.Equation("z", "z = 2*y");  // no intervals
  const int w = build.Equation("w", "w = z + y");
  ASSERT_EQ(Eq(w).SetDiscIntervals({{"small", 0.0}, {"large", 1.0}}), VYN_NO_ERROR);
  net.SetNumberOfDiscretizationSamples(2000);
  VYN_network copy;
  std::vector<int> map;
  ASSERT_EQ(VYN_CreateDiscretizedNetwork(net, copy, map), VYN_NO_ERROR);
  EXPECT_EQ(copy.GetNumberOfNodes(), 3);
  EXPECT_EQ(map[static_cast<size_t>(z)], -1);
  const int cx = map[static_cast<size_t>(x)];
  const int cy = map[static_cast<size_t>(y)];
  const int cw = map[static_cast<size_t>(w)];
  ASSERT_GE(cx, 0);
  EXPECT_STREQ(copy.GetNode(cy)->GetId(), "y");
  EXPECT_EQ(copy.GetNode(cy)->Definition()->GetType(), VYN_CPT);
  EXPECT_STREQ(copy.GetNode(cy)->Definition()->GetOutcomesNames()->Subscript(1), "hi");
  EXPECT_EQ(copy.GetParents(cy).NumItems(), 1);
  EXPECT_EQ(copy.GetParents(cw).NumItems(), 1);  // z has no copy
  EXPECT_EQ(copy.GetParents(cw)[0], cy);
  const VYN_Dmatrix& table = vyntest::Cpt(copy, cy);
  EXPECT_EQ(table.GetItems()[3], 0.8);
  EXPECT_EQ(vyntest::Cpt(copy, cx).GetItems()[0], 0.25);
  // w's table was sampled, with its parent's intervals as a dimension.
  ASSERT_NE(Eq(w).GetDiscProbs(), nullptr);
  EXPECT_EQ(vyntest::Cpt(copy, cw).GetDimensions()[0], 2);

  // Solving it writes no value of a node without copy.
  ASSERT_EQ(net.UpdateBeliefs(), VYN_NO_ERROR);
  EXPECT_FALSE(Value(z).IsValueValid());
  EXPECT_TRUE(Value(w).IsValueValid());
}

// A table that cannot be sampled stops the discrete road with the
// equation's code; no value is written.
TEST_F(RoadsTest, DiscreteRoadStopsOnATableThatCannotBeSampled) {
  ExpectMessages();
  ASSERT_NO_FATAL_FAILURE(DiscreteChain({0.5, 0.5}, {0.9, 0.1, 0.2, 0.8}));
  const int z = build.Equation("z", "z*z = y");
  ASSERT_EQ(Eq(z).SetDiscIntervals({{"a", 0.0}, {"b", 1.0}}), VYN_NO_ERROR);
  EXPECT_EQ(net.UpdateBeliefs(), VYN_OUT_OF_RANGE);
  ASSERT_NE(ErrorH.GetErrorMessage(0), nullptr);
  EXPECT_FALSE(Value(x).IsValueValid());
  EXPECT_TRUE(Value(x).GetDiscBeliefs().empty());
}

// Hybrid copy

class HbnTest : public RoadsTest {
 protected:
  VYN_defHybrid& Hybrid(VYN_network& n, const char* id) {
    return dynamic_cast<VYN_defHybrid&>(*n.GetNode(n.FindNode(id))->Definition());
  }
  VYN_Helement* Element(VYN_network& n, const char* id) {
    VYN_Helement* e = nullptr;
    EXPECT_EQ(Hybrid(n, id).GetHelement(0, e), VYN_NO_ERROR);
    return e;
  }
  std::string Text(VYN_network& n, const char* id) {
    auto* e = dynamic_cast<VYN_equationElement*>(Element(n, id));
    return e != nullptr ? e->GetEquation() : "(no equation)";
  }
  std::string Distribution(VYN_network& n, const char* id) {
    auto* e = dynamic_cast<VYN_distributionElement*>(Element(n, id));
    if (e == nullptr || e->GetDistribution() == nullptr) return "(no distribution)";
    std::string out;
    e->GetDistribution()->WriteExact(out);
    return out;
  }
  std::pair<double, double> Range(VYN_network& n, const char* id) {
    std::pair<double, double> r;
    Hybrid(n, id).GetLowerBound(r.first);
    Hybrid(n, id).GetUpperBound(r.second);
    return r;
  }
  std::vector<std::string> ParentIds(VYN_network& n, const char* id) {
    std::vector<std::string> out;
    const VYN_intArray& p = n.GetParents(n.FindNode(id));
    for (int i = 0; i < p.NumItems(); ++i) out.emplace_back(n.GetNode(p[i])->GetId());
    return out;
  }

  VYN_network copy;
  std::vector<int> map;
};

TEST_F(HbnTest, DistributionsBecomeAuxiliaryNodes) {
  y = build.Equation("y", "y = 2");
  x = build.Equation("x", "x = Normal(y, 1) + 3");
  Eq(x).SetBounds(-4, 12);
  ASSERT_EQ(VYN_CreateHbnNetwork(net, copy, map), VYN_NO_ERROR);
  ASSERT_EQ(copy.GetNumberOfNodes(), 3);
  EXPECT_EQ(copy.GetNode(map[static_cast<size_t>(x)])->Definition()->GetType(), VYN_HEQUATION);
  EXPECT_EQ(copy.GetNode(copy.FindNode("c"))->Definition()->GetType(), VYN_DISTRIBUTION);
  EXPECT_EQ(Distribution(copy, "c"), "Normal(y,1)");
  EXPECT_EQ(Range(copy, "c"), std::make_pair(-10.0, 10.0));
  EXPECT_EQ(Text(copy, "x"), "c+3");
  EXPECT_EQ(Range(copy, "x"), std::make_pair(-4.0, 12.0));
  EXPECT_EQ(Text(copy, "y"), "2");
  EXPECT_EQ(ParentIds(copy, "x"), (std::vector<std::string>{"c", "y"}));
  EXPECT_TRUE(ParentIds(copy, "c").empty());
  auto* element = dynamic_cast<VYN_equationElement*>(Element(copy, "x"));
  ASSERT_NE(element, nullptr);
  EXPECT_EQ(element->GetInverseNames(), std::vector<std::string>{"c"});
  element->SetValue("x", 10);
  double value = 0;
  ASSERT_EQ(element->EvaluateFor("c", value), VYN_NO_ERROR);
  EXPECT_EQ(value, 7);
  EXPECT_EQ(copy.GetNode(copy.FindNode("x"))->Value()->GetType(), VYN_VALCONTINUOUS);
}

// The forms a node's expression takes in the hybrid copy.
TEST_F(HbnTest, ExpressionForms) {
  const struct {
    const char* name;
    const char* equation;
    int type;             // of x's copy
    const char* text;     // x's equation element, or its distribution
    const char* inverse;  // the inverse for y, "" for none
    std::pair<double, double> auxRange;  // of "c", when there is one
  } cases[] = {
      // Numbers keep every digit in elements and inverses ("%g" would
      // write 1.23457 and 0.81).
      {"ExactNumbers", "x = 1.23456789*y", VYN_HEQUATION, "1.23456789*y", "0.8100000073710001*x", {0, 0}},
      // A whole distribution is the node itself, on the node's range.
      {"WholeDistribution", "x = Uniform(y, 3)", VYN_DISTRIBUTION, "Uniform(y,3)", "", {0, 0}},
      // A negated one goes to an auxiliary node under a negated variable.
      {"NegatedDistribution", "x = -Normal(y, 1)", VYN_HEQUATION, "-c", "", {-10, 10}},
      // Constant parameters far off the auxiliary range widen it.
      {"FarDistribution", "x = y + Normal(100, 1)", VYN_HEQUATION, "y+c", "x-c", {-10, 106}},
      {"WideDistribution", "x = y + Normal(0, 5)", VYN_HEQUATION, "y+c", "x-c", {-30, 30}},
      // Written otherwise than x = ...: solved for x first.
      {"SolvedForTheNode", "2*x = y", VYN_HEQUATION, "0.5*y", "2*x", {0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    VYN_network source;
    vyntest::Builder b(source);
    b.Equation("y", "y = 2");
    const int h = b.Equation("x", c.equation);
    VYN_network target;
    std::vector<int> handles;
    ASSERT_EQ(VYN_CreateHbnNetwork(source, target, handles), VYN_NO_ERROR);
    ASSERT_EQ(target.GetNode(handles[static_cast<size_t>(h)])->Definition()->GetType(), c.type);
    EXPECT_EQ(c.type == VYN_DISTRIBUTION ? Distribution(target, "x") : Text(target, "x"), c.text);
    if (c.type == VYN_DISTRIBUTION) {
      EXPECT_EQ(Range(target, "x"), std::make_pair(-1.0, 1.0));
    }
    auto* element = dynamic_cast<VYN_equationElement*>(Element(target, "x"));
    if (*c.inverse != '\0') {
      ASSERT_NE(element, nullptr);
      VYN_expression* inverse = nullptr;
      ASSERT_EQ(element->GetInvEquation("y", inverse), VYN_NO_ERROR);
      std::string text;
      inverse->WriteExact(text);
      EXPECT_EQ(text, c.inverse);
    }
    if (c.auxRange.first != c.auxRange.second) {
      ASSERT_GE(target.FindNode("c"), 0);
      const auto range = Range(target, "c");
      EXPECT_NEAR(range.first, c.auxRange.first, 1e-9);
      EXPECT_NEAR(range.second, c.auxRange.second, 1e-9);
      // The distribution itself stays positive.
      EXPECT_EQ(Distribution(target, "c").front(), 'N');
    } else {
      EXPECT_LT(target.FindNode("c"), 0);
    }
  }
}

// Auxiliary identifiers count c, d... p, ab, bb, skipping identifiers the
// source uses.
TEST_F(HbnTest, AuxiliaryIdentifiers) {
  build.Equation("d", "d = 1");
  build.Equation("f", "f = 1");
  std::string sum = "x = 0";
  for (int i = 0; i < 15; ++i) sum += " + Normal(0, 1)";
  build.Equation("x", sum);
  ASSERT_EQ(VYN_CreateHbnNetwork(net, copy, map), VYN_NO_ERROR);
  const std::vector<std::string> expected = {"c", "e", "g", "h", "i", "j", "k", "l",
                                             "m", "n", "o", "p", "ab", "bb", "cb"};
  EXPECT_EQ(ParentIds(copy, "x"), expected);
  for (const std::string& id : expected) {
    EXPECT_EQ(copy.GetNode(copy.FindNode(id.c_str()))->Definition()->GetType(), VYN_DISTRIBUTION) << id;
  }
}

// A source the conversion cannot take: the code logged with the node's
// identifier, every unobserved belief of the source invalid.
TEST_F(HbnTest, RefusedSources) {
  const struct {
    const char* name;
    const char* equation;  // of x, over y
    bool hybridNode;
    const char* message;
  } cases[] = {
      {"InverseCannotBeFound", "x = y*y + Normal(0, 1)", false, "Conversion to HBN failed for node x"},
      {"OwnEquationCannotBeSolved", "x*x = y", false, "Conversion to HBN failed for node x"},
      {"HybridNode", "x = y", true,
       "Conversion to HBN failed for node h: only equation nodes can be converted, not DISTRIBUTION"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectMessages();
    VYN_network source;
    vyntest::Builder b(source);
    const int yy = b.Equation("y", "y = 2");
    b.Equation("x", c.equation);
    if (c.hybridNode) source.AddNode(VYN_DISTRIBUTION, "h");
    source.GetNode(yy)->Value()->SetValueFlag(VYN_VALUE_VALID);
    VYN_network target;
    std::vector<int> handles;
    EXPECT_EQ(VYN_CreateHbnNetwork(source, target, handles), VYN_OUT_OF_RANGE);
    EXPECT_EQ(vyntest::TakeLoggedMessages(), std::vector<std::string>{c.message});
    EXPECT_FALSE(source.GetNode(yy)->Value()->IsValueValid());
  }
}

// Observed values pass their evidence to the copies; the results come back
// to the unobserved nodes only: propagated evidence, else the samples.
TEST_F(HbnTest, EvidenceGoesOutAndResultsComeBack) {
  y = build.Equation("y", "y = Normal(0, 1)");
  x = build.Equation("x", "x = y + 1");
  const int z = build.Equation("z", "z = x * 2");
  ASSERT_EQ(Value(x).SetEvidence(4.0), VYN_NO_ERROR);
  ASSERT_EQ(VYN_CreateHbnNetwork(net, copy, map), VYN_NO_ERROR);
  auto continuous = [this](int h) -> VYN_valcontinuous& {
    return dynamic_cast<VYN_valcontinuous&>(*copy.GetNode(map[static_cast<size_t>(h)])->Value());
  };
  EXPECT_TRUE(continuous(x).IsObserved());
  double number = 0;
  continuous(x).GetEvidence(number);
  EXPECT_EQ(number, 4.0);
  EXPECT_FALSE(continuous(y).IsObserved());

  // What a hybrid algorithm would leave.
  ASSERT_EQ(continuous(y).SetSamples({{2.5, 1.0}, {3.5, 3.0}}), VYN_NO_ERROR);
  ASSERT_EQ(continuous(x).SetSamples({{9.0, 1.0}}), VYN_NO_ERROR);
  ASSERT_EQ(continuous(z).SetPropagatedEvidence(8.0), VYN_NO_ERROR);
  VYN_TakeHbnResults(net, copy, map);
  EXPECT_EQ(Value(y).GetSamples(), (std::vector<std::pair<double, double>>{{2.5, 1.0}, {3.5, 3.0}}));
  EXPECT_DOUBLE_EQ(Value(y).GetMean(), 3.25);
  EXPECT_TRUE(Value(x).GetSamples().empty());
  Value(x).GetEvidence(number);
  EXPECT_EQ(number, 4.0);
  EXPECT_NE(Value(z).GetValueFlags() & VYN_VALUE_PROPAGATED_EVIDENCE, 0);
  Value(z).GetEvidence(number);
  EXPECT_EQ(number, 8.0);

  // Through UpdateBeliefs the copy goes to the default hybrid algorithm:
  // x = 4 fixes y and z through their equations.
  ASSERT_EQ(net.UpdateBeliefs(), VYN_NO_ERROR);
  EXPECT_NE(Value(y).GetValueFlags() & VYN_VALUE_PROPAGATED_EVIDENCE, 0);
  Value(y).GetEvidence(number);
  EXPECT_EQ(number, 3.0);
  Value(z).GetEvidence(number);
  EXPECT_EQ(number, 8.0);
}

}  // namespace
}  // namespace equationroads_test
