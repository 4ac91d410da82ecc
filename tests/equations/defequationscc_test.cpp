// The coupled-equation definition: default and member equations, its checks,
// parent edits, renaming and copies. Network (arcs point down; a and b list
// each other as members):
//
//   p     q         p, q: equation nodes
//    \   /
//      x  ~~ a ~~ b   x, a, b: coupled-equation nodes
#include "equations/defequationscc.h"

#include "foundation/errorstrings.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodeval.h"
#include "netbuild.h"
#include "vyntest.h"

#include <set>
#include <string>
#include <vector>

namespace defequationscc_test {
namespace {

class CoupledTest : public vyntest::VynTest {
 protected:
  // The network can be passed in, so the same helpers also inspect a copied network.
  VYN_equationSCC& Scc(VYN_network& n, int h) {
    return dynamic_cast<VYN_equationSCC&>(*n.GetNode(h)->Definition());
  }
  VYN_equationSCC& Scc(int h) { return Scc(net, h); }
  std::string Text(VYN_network& n, int h) {
    std::string out;
    Scc(n, h).GetEquation().Write(out);
    return out;
  }
  std::string Text(int h) { return Text(net, h); }
  // Checks that exactly one error was logged, with this code and text, then flushes so that the
  // next check starts empty.
  void ExpectOnlyMessage(int code, const std::string& message) {
    EXPECT_EQ(ErrorH.GetError(0), code);
    ASSERT_NE(ErrorH.GetErrorMessage(0), nullptr);
    EXPECT_EQ(ErrorH.GetErrorMessage(0), message);
    EXPECT_EQ(ErrorH.GetErrorMessage(1), nullptr);
    ErrorH.Flush();
  }

  // p --> x ~~ a with x = 2*a + p and a = x.
  void Pair(int& p, int& x, int& a) {
    p = build.Equation("p", "p = 1");
    x = build.Coupled("x", {p});
    a = build.Coupled("a", {});
    // Each member lists the other. x's equation uses a, so it can only be set once a is a member.
    ASSERT_EQ(Scc(x).SetOtherSCCVars({"a"}), VYN_NO_ERROR);
    ASSERT_EQ(Scc(a).SetOtherSCCVars({"x"}), VYN_NO_ERROR);
    ASSERT_EQ(Scc(x).SetEquation("x = 2*a + p"), VYN_NO_ERROR);
  }

  VYN_network net;
  vyntest::Builder build{net};
};

TEST_F(CoupledTest, MembersAndTheirDefaultEquation) {
  ExpectMessages();
  const int x = build.Coupled("x", {});
  const int a = build.Coupled("a", {});
  const int b = build.Coupled("b", {});
  const int y = build.Equation("y", "y = 1");
  EXPECT_EQ(Text(x), "x=0");
  EXPECT_TRUE(Scc(x).GetOtherSCCVars().empty());

  // Members are kept in a sorted set, so listing {"b", "a"} still yields "x=a+b".
  // ComposeDefaultEquation gives the same sum in its spaced form.
  ASSERT_EQ(Scc(x).SetOtherSCCVars({"b", "a"}), VYN_NO_ERROR);
  EXPECT_EQ(Text(x), "x=a+b");
  EXPECT_EQ(Scc(x).GetOtherSCCVars(), (std::set<std::string>{"a", "b"}));
  std::string text;
  Scc(x).ComposeDefaultEquation(text);
  EXPECT_EQ(text, "x = a + b");

  EXPECT_EQ(Scc(x).SetOtherSCCVars({}), VYN_OUT_OF_RANGE);
  ExpectOnlyMessage(VYN_OUT_OF_RANGE, "Failed in setting other scc variables: no other scc is specified.");
  // One bad name refuses the whole list, so a and b stay the members and the equation is
  // unchanged.
  EXPECT_EQ(Scc(x).SetOtherSCCVars({"a", "y"}), VYN_OUT_OF_RANGE);
  ExpectOnlyMessage(VYN_OUT_OF_RANGE,
                    "Failed in setting other scc variables: variable (y) is not a scc node.");
  EXPECT_EQ(Scc(x).SetOtherSCCVars({"nobody"}), VYN_OUT_OF_RANGE);
  ExpectOnlyMessage(VYN_OUT_OF_RANGE,
                    "Failed in setting other scc variables: variable (nobody) is not a scc node.");
  EXPECT_EQ(Scc(x).GetOtherSCCVars(), (std::set<std::string>{"a", "b"}));
  EXPECT_EQ(Text(x), "x=a+b");
  (void)a;
  (void)b;
  (void)y;
}

TEST_F(CoupledTest, EquationsMayUseTheNodeItsParentsAndTheMembers) {
  ExpectMessages();
  const int p = build.Equation("p", "p = 1");
  const int q = build.Equation("q", "q = 2");
  const int x = build.Coupled("x", {p});
  build.Coupled("a", {});
  build.Coupled("b", {});
  EXPECT_EQ(Text(x), "x=p");
  ASSERT_EQ(Scc(x).SetOtherSCCVars({"a", "b"}), VYN_NO_ERROR);
  // The value is marked valid first, so the check below shows that SetEquation clears it.
  net.GetNode(x)->Value()->SetValueFlag(VYN_VALUE_VALID);
  EXPECT_EQ(Scc(x).SetEquation("x = a*b + p"), VYN_NO_ERROR);
  EXPECT_EQ(Text(x), "x=a*b+p");
  EXPECT_FALSE(net.GetNode(x)->Value()->IsValueValid());
  struct Case {
    const char* text;
    const char* reason;
  };
  const Case cases[] = {
      {"x = q",
       "Equation contains a variable (q) which is not ID of this node, one of its parents, or one of its scc "
       "varaibles."},
      {"x = ", "Equation syntax error"},
      {"", "Equation cannot be empty."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Each refusal logs one line and keeps "x=a*b+p". q is refused because it is neither a parent
    // nor a member.
    EXPECT_EQ(Scc(x).SetEquation(c.text), VYN_OUT_OF_RANGE);
    ExpectOnlyMessage(VYN_OUT_OF_RANGE, c.reason);
    EXPECT_EQ(Text(x), "x=a*b+p");
  }
  // No arcs change with the equation.
  EXPECT_EQ(net.NumParents(x), 1);
  (void)q;
}

TEST_F(CoupledTest, ParentEditsRebuildTheEquation) {
  ExpectMessages();
  const int p = build.Equation("p", "p = 1");
  const int q = build.Equation("q", "q = 2");
  const int c = net.AddNode(VYN_CPT, "c");
  const int x = build.Coupled("x", {p, q});
  EXPECT_EQ(Text(x), "x=p+q");
  build.Coupled("a", {});
  ASSERT_EQ(Scc(x).SetOtherSCCVars({"a"}), VYN_NO_ERROR);
  ASSERT_EQ(net.RemoveArc(q, x), VYN_NO_ERROR);
  // Removing q rebuilds the default from the remaining parent p and the member a.
  EXPECT_EQ(Text(x), "x=a+p");
  EXPECT_EQ(net.AddArc(c, x), VYN_WRONG_NODE_TYPE);
  EXPECT_STREQ(ErrorH.GetErrorMessage(0), "Only VYN_equation or VYN_equationSCC can be the parents.");
  ErrorH.Flush();

  // The last parent of a member without other members leaves "x = ", which
  // does not parse: the old equation stays.
  const int lone = build.Coupled("lone", {p});
  EXPECT_EQ(Text(lone), "lone=p");
  ASSERT_EQ(net.RemoveArc(p, lone), VYN_NO_ERROR);
  // The arc is still removed and reports no error. Only the rebuilt equation is refused, with a
  // logged syntax error.
  ExpectOnlyMessage(VYN_OUT_OF_RANGE, "Equation syntax error");
  EXPECT_EQ(Text(lone), "lone=p");
}

TEST_F(CoupledTest, RenamingFollowsParentsMembersAndTheNodeItself) {
  int p = -1;
  int x = -1;
  int a = -1;
  ASSERT_NO_FATAL_FAILURE(Pair(p, x, a));
  ASSERT_EQ(net.GetNode(p)->SetId("pp"), VYN_NO_ERROR);
  EXPECT_EQ(Text(x), "x=2*a+pp");
  // Renaming a member also rewrites x's member set and a's own left-hand side.
  ASSERT_EQ(net.GetNode(a)->SetId("m"), VYN_NO_ERROR);
  EXPECT_EQ(Text(x), "x=2*m+pp");
  EXPECT_EQ(Scc(x).GetOtherSCCVars(), (std::set<std::string>{"m"}));
  EXPECT_EQ(Text(a), "m=x");
  // Renaming x reaches a's member list and a's equation as well.
  ASSERT_EQ(net.GetNode(x)->SetId("z"), VYN_NO_ERROR);
  EXPECT_EQ(Text(x), "z=2*m+pp");
  EXPECT_EQ(Scc(a).GetOtherSCCVars(), (std::set<std::string>{"z"}));
  EXPECT_EQ(Text(a), "m=z");
}

TEST_F(CoupledTest, CopiesKeepTheComponent) {
  int p = -1;
  int x = -1;
  int a = -1;
  ASSERT_NO_FATAL_FAILURE(Pair(p, x, a));
  VYN_network copy(net);
  // The copy's node exists, has a definition, and is ready, before its equation is read.
  ASSERT_NE(copy.GetNode(x), nullptr);
  ASSERT_NE(copy.GetNode(x)->Definition(), nullptr);
  EXPECT_TRUE(copy.GetNode(x)->IsReady());
  EXPECT_EQ(Text(copy, x), "x=2*a+p");
  EXPECT_EQ(Scc(copy, x).GetOtherSCCVars(), (std::set<std::string>{"a"}));
  EXPECT_EQ(Text(copy, a), "a=x");
  EXPECT_EQ(Scc(copy, x).Network(), &copy);
  EXPECT_EQ(copy.NumParents(x), 1);

  // Clone takes the equation and members of another member; from any other
  // kind only the binding.
  const int other = build.Coupled("other", {});
  // The equation is copied verbatim, so other's equation still starts with x.
  ASSERT_EQ(Scc(other).Clone(Scc(x)), VYN_NO_ERROR);
  EXPECT_EQ(Text(other), "x=2*a+p");
  EXPECT_EQ(Scc(other).GetOtherSCCVars(), (std::set<std::string>{"a"}));
  const int t = net.AddNode(VYN_CPT, "t");
  // A change of type keeps nothing of the CPT. The node gets the default "t=0" and an
  // equation-evaluation value.
  ASSERT_EQ(net.GetNode(t)->ChangeType(VYN_EQUATION_SCC), VYN_NO_ERROR);
  EXPECT_EQ(Text(t), "t=0");
  EXPECT_EQ(net.GetNode(t)->Value()->GetType(), VYN_VALEQEVALUATION);
}

}  // namespace
}  // namespace defequationscc_test
