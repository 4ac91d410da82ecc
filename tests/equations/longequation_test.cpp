// An equation node that adds 300 parents. Its equation is the sum of their
// identifiers, a chain of one level however long: it is written to and read
// back from the network XML format and Netica (whose writer leaves
// equations out and whose reader gives such a node the sum of its parents),
// read from Netica's own text, which the reader translates, and solved:
// exactly, and on a hybrid copy when the sum is observed.
//
//   P1   P2  ...  P300
//     \   |      /
//      Y = P1+P2+...+P300
#include "equations/defequation.h"
#include "equations/valequationevaluation.h"
#include "foundation/errorstrings.h"
#include "network/network.h"
#include "network/node.h"
#include "netbuild.h"
#include "netcompare.h"
#include "vyntest.h"

#include <cmath>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace longequation_test {
namespace {

constexpr int kParents = 300;

// The error log as one text, for failure messages.
std::string Log() {
  std::string text;
  for (const std::string& m : vyntest::LoggedMessages()) text += m + "\n";
  return text;
}

class LongEquationTest : public vyntest::VynTest {
 protected:
  // P1 to P300, each with the equation Pi = parent(i) over [-1000, 1000],
  // and Y adding them up as they become its parents.
  void Build(VYN_network& target, const std::function<std::string(int)>& parent) {
    vyntest::Builder build(target);
    for (int i = 1; i <= kParents; ++i) {
      const std::string id = "P" + std::to_string(i);
      const int p = build.Equation(id, id + "=" + parent(i));
      Eq(target, p).SetBounds(-1000, 1000);
    }
    y = target.AddNode(VYN_EQUATION, "Y");
    ASSERT_GE(y, 0);
    for (int i = 1; i <= kParents; ++i) {
      ASSERT_EQ(target.AddArc(target.FindNode(("P" + std::to_string(i)).c_str()), y), VYN_NO_ERROR);
    }
    Eq(target, y).SetBounds(-100000, 100000);
  }

  static VYN_equation& Eq(VYN_network& n, int h) { return dynamic_cast<VYN_equation&>(*n.GetNode(h)->Definition()); }
  static VYN_valEqEvaluation& Value(VYN_network& n, int h) {
    return dynamic_cast<VYN_valEqEvaluation&>(*n.GetNode(h)->Value());
  }
  static std::string EquationText(VYN_network& n, const char* id) {
    std::string text;
    Eq(n, n.FindNode(id)).GetEquation().Write(text);
    return text;
  }

  // "P1+P2+...+P300".
  static std::string Sum() {
    std::string text = "P1";
    for (int i = 2; i <= kParents; ++i) text += "+P" + std::to_string(i);
    return text;
  }

  VYN_network net;
  int y = -1;
};

TEST_F(LongEquationTest, AddingParentsBuildsTheSum) {
  Build(net, [](int i) { return std::to_string(i); });
  EXPECT_EQ(EquationText(net, "Y"), "Y=" + Sum());
  EXPECT_EQ(vyntest::ParentIdsOf(net, y).size(), static_cast<size_t>(kParents));
  // The exact solve: 1 + 2 + ... + 300.
  ASSERT_EQ(net.UpdateBeliefs(), VYN_NO_ERROR);
  EXPECT_EQ(Value(net, y).GetMean(), kParents * (kParents + 1) / 2);
  EXPECT_EQ(Value(net, y).GetStdDev(), 0);
  // Setting the same text again keeps the parents in their order.
  ASSERT_EQ(Eq(net, y).SetEquation("Y=" + Sum(), nullptr, nullptr), VYN_NO_ERROR);
  EXPECT_EQ(EquationText(net, "Y"), "Y=" + Sum());
  EXPECT_EQ(vyntest::ParentIdsOf(net, y).size(), static_cast<size_t>(kParents));
}

// Both formats keep the sum: the network XML format as written, Netica as
// the sum of the node's parents; the network XML format keeps the other
// equations and the ranges too.
TEST_F(LongEquationTest, FormatsKeepTheSum) {
  Build(net, [](int i) { return std::to_string(i) + "*0.5"; });
  const std::string dir = vyntest::TempDir().string();
  for (int format : {VYN_FORMAT_XVYN, VYN_FORMAT_NETICA}) {
    SCOPED_TRACE(format);
    const std::string path = dir + (format == VYN_FORMAT_XVYN ? "/sum.xvyn" : "/sum.dne");
    ASSERT_EQ(net.WriteFile(path.c_str(), format, nullptr), VYN_NO_ERROR) << Log();
    ErrorH.Flush();
    VYN_network back;
    ASSERT_EQ(back.ReadFile(path.c_str(), format, nullptr), VYN_NO_ERROR) << Log();
    ErrorH.Flush();
    EXPECT_EQ(EquationText(back, "Y"), "Y=" + Sum());
    for (int h = net.GetFirstNode(); h >= 0; h = net.GetNextNode(h)) {
      const char* id = net.GetNode(h)->GetId();
      const int b = back.FindNode(id);
      ASSERT_GE(b, 0) << id;
      EXPECT_EQ(vyntest::ParentIdsOf(back, b), vyntest::ParentIdsOf(net, h)) << id;
      if (format != VYN_FORMAT_XVYN) continue;
      EXPECT_EQ(EquationText(back, id), EquationText(net, id));
      EXPECT_EQ(Eq(back, b).GetLowerBound(), Eq(net, h).GetLowerBound()) << id;
      EXPECT_EQ(Eq(back, b).GetUpperBound(), Eq(net, h).GetUpperBound()) << id;
    }
    if (format == VYN_FORMAT_XVYN) {
      ASSERT_EQ(back.UpdateBeliefs(), VYN_NO_ERROR);
      EXPECT_EQ(Value(back, back.FindNode("Y")).GetMean(), kParents * (kParents + 1) / 4.0);
    }
  }
}

// Netica's text of the sum, inside one of its distributions.
TEST_F(LongEquationTest, NeticaTranslatesTheSum) {
  std::string parents;
  std::string nodes;
  std::string sum;
  for (int i = 1; i <= kParents; ++i) {
    const std::string id = "P" + std::to_string(i);
    parents += (i > 1 ? ", " : "") + id;
    sum += (i > 1 ? " + " : "") + id;
    nodes += "node " + id + " {\n\tkind = NATURE;\n\tdiscrete = FALSE;\n\tchance = DETERMIN;\n\tparents = ();\n\t};\n";
  }
  nodes += "node Y {\n\tkind = NATURE;\n\tdiscrete = FALSE;\n\tchance = DETERMIN;\n\tparents = (" + parents +
           ");\n\tequation = \"Y (" + parents + ") = NormalDist (Y, " + sum + ", 1)\";\n\t};\n";
  const std::string path = (vyntest::TempDir() / "sum.dne").string();
  std::ofstream(path) << "// ~->[DNET-1]->~\n\nbnet Sums {\n" << nodes << "};\n";
  ASSERT_EQ(net.ReadFile(path.c_str(), VYN_FORMAT_NETICA, nullptr), VYN_NO_ERROR) << Log();
  std::string written = Sum();
  EXPECT_EQ(EquationText(net, "Y"), "Y=Normal(" + written + ",1)");
  EXPECT_EQ(vyntest::ParentIdsOf(net, net.FindNode("Y")).size(), static_cast<size_t>(kParents));
}

// Y observed: the hybrid copy solves Y's equation for each of its 300
// variables; in every sample the last parent is solved from the others, so
// the parents add up to the evidence.
TEST_F(LongEquationTest, ObservedSumIsSolvedOnAHybridCopy) {
  Build(net, [](int) { return std::string("Normal(0,1)"); });
  net.numberOfSamples = 200;
  ASSERT_EQ(Value(net, y).SetEvidence(30.0), VYN_NO_ERROR);
  ASSERT_EQ(net.UpdateBeliefs(), VYN_NO_ERROR) << Log();
  std::vector<const VYN_valEqEvaluation*> values;
  for (int i = 1; i <= kParents; ++i) values.push_back(&Value(net, net.FindNode(("P" + std::to_string(i)).c_str())));
  const size_t samples = values.front()->GetSamples().size();
  ASSERT_EQ(samples, 200u);
  for (size_t s = 0; s < samples; ++s) {
    double total = 0;
    for (const VYN_valEqEvaluation* v : values) {
      ASSERT_EQ(v->GetSamples().size(), samples);
      EXPECT_EQ(v->GetSamples()[s].second, values.front()->GetSamples()[s].second);
      total += v->GetSamples()[s].first;
    }
    EXPECT_NEAR(total, 30.0, 1e-9) << s;
  }
  EXPECT_TRUE(Value(net, y).IsObserved());
}

}  // namespace
}  // namespace longequation_test
