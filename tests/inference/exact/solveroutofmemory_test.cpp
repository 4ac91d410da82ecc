// Cooper's solver, the value of information and the chain rule's
// probability of evidence, each run once for every allocation it makes with
// that allocation refused (every seventh in the sanitizer pass): it answers
// as it does with all the memory it wants, or VYN_OUT_OF_MEMORY (false for
// the probability of evidence) with the refusal logged, and no other
// answer.
//
//   oil wildcatter:   [Testing]   OilContents
//                      |    \     /     |
//                    <Cost>  TestResult |
//                               |       |
//                           [Drilling]--+--> <Reward>
//
//   chain:  A -> B -> C -> D, B and D observed (and soft evidence on C)
#include "foundation/dmatrix.h"
#include "foundation/errorstrings.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodeval.h"
#include "allocfail.h"
#include "netbuild.h"
#include "vyntest.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace solveroutofmemory_test {
namespace {

using vyntest::Builder;

// The oil wildcatter with its textbook numbers; answers Drilling's handle.
int BuildOil(VYN_network& net) {
  Builder b(net);
  const int testing = b.Decision("Testing", 2, {});
  const int oil = b.Cpt("OilContents", 3, {}, {0.5, 0.3, 0.2});
  const double third = 1.0 / 3.0;
  const int result = b.Cpt("TestResult", 3, {testing, oil},
                           {0.1, 0.3, 0.6, 0.3, 0.4, 0.3, 0.5, 0.4, 0.1, third, third, third, third, third, third,
                            third, third, third});
  const int drilling = b.Decision("Drilling", 2, {result, testing});
  b.Utility("Cost", {testing}, {-10, 0});
  b.Utility("Reward", {drilling, oil}, {-70, 50, 200, 0, 0, 0});
  return drilling;
}


// The numbers a call answers besides its status, in room held before it
// runs (so that keeping them allocates nothing).
using Numbers = std::vector<double>;

int SolveCooper(VYN_network& net, int, Numbers&) {
  net.SetDefaultIDAlgorithm(VYN_ALG_ID_COOPER);
  return net.UpdateBeliefs();
}

int ValueOfInformation(VYN_network& net, int drilling, Numbers& out) {
  VYN_valueOfInformation r;
  r.network = &net;
  r.decisionSequence.Add(net.FindNode("Testing"));
  r.decisionSequence.Add(drilling);
  r.observedNodes.Add(net.FindNode("OilContents"));
  r.informedDecision = drilling;
  r.decisionPoint = drilling;
  const int res = net.ValueOfInformation(r);
  for (int i = 0; i < r.resultTable.GetSize() && out.size() < out.capacity(); ++i) {
    out.push_back(r.resultTable.Subscript(i));
  }
  return res;
}

// The chain with its evidence; answers D's handle.
int BuildChain(VYN_network& net) {
  Builder b(net);
  const int x = b.Cpt("A", 2, {}, {0.3, 0.7});
  const int y = b.Cpt("B", 2, {x}, {0.9, 0.1, 0.2, 0.8});
  const int z = b.Cpt("C", 3, {y}, {0.5, 0.3, 0.2, 0.1, 0.1, 0.8});
  const int w = b.Cpt("D", 2, {z}, {0.6, 0.4, 0.3, 0.7, 0.5, 0.5});
  b.Evidence(y, 1);
  b.Evidence(w, 0);
  return w;
}

// The chain with soft evidence on C as well.
int BuildChainSoft(VYN_network& net) {
  const int w = BuildChain(net);
  EXPECT_EQ(net.GetNode(net.FindNode("C"))->Value()->SetSoftEvidence({0.2, 0.5, 0.3}), VYN_NO_ERROR);
  return w;
}

// Answers VYN_OUT_OF_MEMORY for false, which must leave p at -1.
int ChainRule(VYN_network& net, int, Numbers& out) {
  double p = -5.0;
  const bool ok = net.CalcProbEvidence(p, true);
  out.push_back(p);
  return ok ? VYN_NO_ERROR : VYN_OUT_OF_MEMORY;
}

// A call's answer as text: its numbers and the network's valid values.
std::string Answered(VYN_network& net, const Numbers& numbers) {
  std::ostringstream out;
  out.precision(12);
  for (double x : numbers) out << x << " ";
  return out.str() + "\n" + vyntest::ValidValues(net);
}

struct Case {
  const char* name;
  int (*build)(VYN_network&);  // answers the handle the call takes
  int (*call)(VYN_network&, int, Numbers&);
};

const Case kCases[] = {
    {"CooperSolve", BuildOil, SolveCooper},
    {"ValueOfInformation", BuildOil, ValueOfInformation},
    {"ChainRuleProbabilityOfEvidence", BuildChain, ChainRule},
    {"ChainRuleWithSoftEvidence", BuildChainSoft, ChainRule},
};

class SolverOutOfMemoryTest : public vyntest::VynTest, public ::testing::WithParamInterface<Case> {};

TEST_P(SolverOutOfMemoryTest, RefusedAllocationAnswersOutOfMemoryOrTheAnswer) {
  ExpectMessages();
  const Case& c = GetParam();
  std::string expected;
  long allocations = 0;
  {
    VYN_network net;
    const int h = c.build(net);
    ASSERT_FALSE(HasFatalFailure());
    Numbers numbers;
    numbers.reserve(64);
    int status = 0;
    {
      vyntest::FailingAllocation none(0);
      status = c.call(net, h, numbers);
      allocations = none.Count();
    }
    ASSERT_EQ(status, VYN_NO_ERROR) << ErrorH.GetLastErrorMessage();
    expected = Answered(net, numbers);
  }
  ErrorH.Flush();
  // The sanitizer pass refuses every seventh allocation: each run is many
  // times slower there, and the whole sweep runs in the normal pass.
  const long step = vyntest::ScaleSize(1, 7);
  int refused = 0;
  for (long n = 1; n <= allocations && !HasFailure(); n += step) {
    SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(allocations) + " refused");
    VYN_network net;
    const int h = c.build(net);
    ASSERT_FALSE(HasFatalFailure());
    Numbers numbers;
    numbers.reserve(64);
    const vyntest::RefusedRun run = vyntest::RunRefusing(n, [&] { return c.call(net, h, numbers); });
    ASSERT_FALSE(run.thrown);
    if (run.status == VYN_NO_ERROR) {
      EXPECT_EQ(Answered(net, numbers), expected);
    } else {
      ++refused;
      EXPECT_EQ(run.status, VYN_OUT_OF_MEMORY) << ErrorH.GetLastErrorMessage();
      if (c.call == ChainRule) {
        EXPECT_EQ(numbers, Numbers{-1.0});
      }
      EXPECT_EQ(ErrorH.GetError(0), VYN_OUT_OF_MEMORY) << ErrorH.GetLastErrorMessage();
      ASSERT_NE(ErrorH.GetErrorMessage(0), nullptr);
      EXPECT_STRNE(ErrorH.GetErrorMessage(0), "");
    }
    ErrorH.Flush();
  }
  EXPECT_GT(refused, 0);
}

INSTANTIATE_TEST_SUITE_P(Calls, SolverOutOfMemoryTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace solveroutofmemory_test
