// Value of information through VYN_network::ValueOfInformation: the
// classic perfect information on the oil (worth 35), seeded random diagrams
// against enumeration (the expected utility with the observation arcs minus
// that without, per combination of what is known at the decision point),
// the request's network left as it was, and the refusals: no utility
// table, a request that is not ready or not consistent, an observation arc
// that cannot be added, observations that change what is known at the
// decision point, a failing solve, and a diagram past the limit of
// Cooper's solver (the shared SSID.net).
//
// Hand-drawn diagrams (arcs point down; [D] decision, <U> utility):
//
//   oil:     OilContents   [Drilling]        two decisions:  C    [D1] -> [D2]
//                    \       /                                \    |      |
//                    <Reward>                                  <U>(C, D1, D2)

#include "inference/exact/valueinfoassessor.h"

#include "foundation/dmatrix.h"
#include "foundation/errorstrings.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodedef.h"
#include "network/nodeval.h"
#include "bruteforce.h"
#include "netbuild.h"
#include "netcompare.h"
#include "vyntest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace valueinfoassessor_test {
namespace {

using vyntest::Builder;

class ValueOfInformationTest : public vyntest::VynTest {
 protected:
  VYN_network net;
  Builder b{net};
};

VYN_intArray Handles(const std::vector<int>& handles) {
  VYN_intArray out;
  for (int h : handles) out.Add(h);
  return out;
}

VYN_valueOfInformation Request(VYN_network& net, const std::vector<int>& sequence, const std::vector<int>& observed,
                               int informed, int point) {
  VYN_valueOfInformation r;
  r.network = &net;
  r.decisionSequence = Handles(sequence);
  r.observedNodes = Handles(observed);
  r.informedDecision = informed;
  r.decisionPoint = point;
  return r;
}

// The value flags and indexing parents of every node, to see that the
// request's network is left alone.
std::map<int, std::vector<int>> ValueState(VYN_network& net) {
  std::map<int, std::vector<int>> out;
  for (int h = net.GetFirstNode(); h >= 0; h = net.GetNextNode(h)) {
    VYN_nodeValue* v = net.GetNode(h)->Value();
    std::vector<int>& s = out[h];
    s.push_back(v->GetValueFlags());
    for (int i = 0; i < v->GetIndexingParents().NumItems(); ++i) s.push_back(v->GetIndexingParents().Subscript(i));
  }
  return out;
}

TEST_F(ValueOfInformationTest, PerfectInformationOnTheOil) {
  const int oil = b.Cpt("OilContents", 3, {}, {0.5, 0.3, 0.2});
  const int drilling = b.Decision("Drilling", 2, {});
  b.Utility("Reward", {drilling, oil}, {-70, 50, 200, 0, 0, 0});
  VYN_network before(net);
  const auto state = ValueState(net);
  VYN_valueOfInformation r = Request(net, {drilling}, {oil}, drilling, drilling);
  ASSERT_EQ(net.ValueOfInformation(r), VYN_NO_ERROR);
  EXPECT_EQ(r.resultIndexingParents.NumItems(), 0);
  ASSERT_EQ(r.resultTable.GetSize(), 1);
  EXPECT_NEAR(r.resultTable.Subscript(0), 35.0, 1e-9);
  // The request's network is as it was.
  vyntest::ExpectSameNetwork(before, net, 0.0, true);
  EXPECT_EQ(ValueState(net), state);
  EXPECT_EQ(net.NumParents(drilling), 0);
}

// Seeded random diagrams: chance nodes that lie before the decision point
// and are not yet observed there are observed before it.
TEST_F(ValueOfInformationTest, RandomDiagramsMatchEnumeration) {
  const int diagrams = vyntest::ScaleSize(40, 16);
  int assessed = 0;
  for (int seed = 1; seed <= diagrams; ++seed) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 rng(static_cast<unsigned>(seed));
    VYN_network d;
    const vyntest::RandomDiagram rd = vyntest::MakeRandomDiagram(d, rng);
    const std::size_t k = std::uniform_int_distribution<std::size_t>(0, rd.decisions.size() - 1)(rng);
    const int point = rd.decisions[k];
    // Chance nodes made before the point are no descendants of it.
    std::vector<int> observed;
    for (int c : rd.chance) {
      if (c < point && d.IsThisGuyMyParent(point, c) == 0 && std::uniform_int_distribution<int>(0, 1)(rng) == 1) {
        observed.push_back(c);
      }
    }
    if (observed.empty()) continue;
    VYN_valueOfInformation r = Request(d, rd.decisions, observed, point, point);
    const int res = d.ValueOfInformation(r);
    if (res == VYN_OUT_OF_RANGE) {
      // An observation whose distribution depends on something known
      // earlier makes that known thing matter at the point: the two tables
      // differ in shape, which is refused.
      const std::vector<std::string> log = vyntest::TakeLoggedMessages();
      ASSERT_EQ(log.size(), 1u);
      EXPECT_EQ(log[0].rfind("Value of information: the observations change what is known before decision", 0), 0u);
      continue;
    }
    ASSERT_EQ(res, VYN_NO_ERROR);

    VYN_network informed(d);
    for (int o : observed) ASSERT_EQ(informed.AddArc(o, point), VYN_NO_ERROR);
    const vyntest::DiagramSolution without =
        vyntest::SolveByEnumeration(d, rd.decisions, vyntest::SumOfTerminalUtilities(d));
    const vyntest::DiagramSolution with =
        vyntest::SolveByEnumeration(informed, rd.decisions, vyntest::SumOfTerminalUtilities(informed));
    // What is known at the point: the known list of the point up to the
    // decision before it.
    const std::vector<int>& known = without.known[k];
    const std::size_t prefix = k == 0 ? 0 : static_cast<std::size_t>(
        std::find(known.begin(), known.end(), rd.decisions[k - 1]) - known.begin() + 1);
    ASSERT_EQ(r.resultTable.GetNumberOfDimensions(), r.resultIndexingParents.NumItems() + 1);
    std::vector<std::size_t> where;
    for (int i = 0; i < r.resultIndexingParents.NumItems(); ++i) {
      auto found = std::find(known.begin(), known.begin() + static_cast<std::ptrdiff_t>(prefix),
                             r.resultIndexingParents.Subscript(i));
      ASSERT_NE(found, known.begin() + static_cast<std::ptrdiff_t>(prefix));
      where.push_back(static_cast<std::size_t>(found - known.begin()));
    }
    ASSERT_FALSE(without.before[k].empty());
    for (const auto& entry : without.before[k]) {
      ASSERT_EQ(with.before[k].count(entry.first), 1u);
      int index = 0;
      for (std::size_t i = 0; i < where.size(); ++i) {
        index += entry.first[where[i]] * r.resultTable.GetPreProd().Subscript(static_cast<int>(i));
      }
      const double want = with.before[k].at(entry.first) - entry.second;
      EXPECT_NEAR(r.resultTable.Subscript(index), want, 1e-9 * 400.0) << ::testing::PrintToString(entry.first);
    }
    ++assessed;
  }
  EXPECT_GT(assessed, diagrams / 3);
}

// Refusals: the code, the message, and the request's result untouched.

TEST_F(ValueOfInformationTest, RefusedRequests) {
  ExpectMessages();
  const int c = b.Cpt("C", 2, {}, {0.5, 0.5});
  const int d1 = b.Decision("D1", 2, {});
  const int d2 = b.Decision("D2", 2, {d1});
  const int u = b.Utility("U", {c, d1, d2}, {1, 2, 3, 4, 5, 6, 7, 8});
  const int after = b.Cpt("After", 2, {d2}, {0.5, 0.5, 0.2, 0.8});
  struct Case {
    const char* what;
    VYN_valueOfInformation request;
    int status;
    std::vector<std::string> messages;
  };
  VYN_valueOfInformation none = Request(net, {d1, d2}, {c}, d2, d2);
  none.network = nullptr;
  const std::string notConsistent =
      "Value of information: the decision point and the informed decision must be decisions, and the other "
      "handles nodes, of the request's network";
  Case cases[] = {
      {"no network", none, VYN_OBJECT_NOT_READY, {"Value of information: the request names no network"}},
      {"chance node as decision point", Request(net, {d1, d2}, {c}, d2, c), VYN_OBJECT_NOT_CONSISTENT,
       {notConsistent}},
      {"utility as informed decision", Request(net, {d1, d2}, {c}, u, d2), VYN_OBJECT_NOT_CONSISTENT,
       {notConsistent}},
      {"free handle observed", Request(net, {d1, d2}, {77}, d2, d2), VYN_OBJECT_NOT_CONSISTENT, {notConsistent}},
      // A descendant of the informed decision cannot be observed before it.
      {"arc closes a cycle", Request(net, {d1, d2}, {after}, d2, d2), VYN_OUT_OF_RANGE,
       {"Value of information: the arc from node [After] to node [D2] cannot be added"}},
      // Observed before D1, C becomes known at D2's point as well.
      {"observations change what is known", Request(net, {d1, d2}, {c}, d1, d2), VYN_OUT_OF_RANGE,
       {"Value of information: the observations change what is known before decision [D2], so the expected "
        "utilities with and without them cannot be compared"}},
  };
  for (Case& tc : cases) {
    SCOPED_TRACE(tc.what);
    tc.request.resultTable.Setup(std::vector<int>{3}.data(), 1);
    tc.request.resultTable.FillWith(-1.0);
    EXPECT_EQ(net.ValueOfInformation(tc.request), tc.status);
    EXPECT_EQ(vyntest::TakeLoggedMessages(), tc.messages);
    EXPECT_EQ(tc.request.resultTable.GetSize(), 3);
    EXPECT_EQ(tc.request.resultTable.Subscript(0), -1.0);
    EXPECT_EQ(tc.request.resultIndexingParents.NumItems(), 0);
  }
  EXPECT_EQ(net.NumParents(d2), 1);
}

TEST_F(ValueOfInformationTest, OnlyAMultiAttributeUtilityIsRefused) {
  ExpectMessages();
  const int d = b.Decision("D", 2, {});
  const int c = b.Cpt("C", 2, {}, {0.5, 0.5});
  const int m = net.AddNode(VYN_MAU, "M");
  ASSERT_EQ(net.AddArc(d, m), VYN_NO_ERROR);
  VYN_valueOfInformation r = Request(net, {d}, {c}, d, d);
  EXPECT_EQ(net.ValueOfInformation(r), VYN_OUT_OF_RANGE);
  EXPECT_EQ(vyntest::TakeLoggedMessages(),
            std::vector<std::string>{"Value of information can't be computed without utility nodes"});
  EXPECT_EQ(r.resultTable.GetSize(), 0);
}

// A solve that fails (polytree propagation meets the loop C -> X, C -> U,
// X -> U) answers its status; nothing is stored.
TEST_F(ValueOfInformationTest, FailingSolveIsReported) {
  ExpectMessages();
  const int c = b.Cpt("C", 2, {}, {0.5, 0.5});
  const int x = b.Cpt("X", 2, {c}, {0.9, 0.1, 0.2, 0.8});
  const int d = b.Decision("D", 2, {});
  b.Utility("U", {c, x, d}, {1, 2, 3, 4, 5, 6, 7, 8});
  net.SetDefaultBNAlgorithm(VYN_ALG_BN_PEARL);
  VYN_valueOfInformation r = Request(net, {d}, {c}, d, d);
  EXPECT_EQ(net.ValueOfInformation(r), VYN_FAILED);
  const std::vector<std::string> log = vyntest::TakeLoggedMessages();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), "Error when running Cooper's algorithm");
  EXPECT_EQ(r.resultTable.GetSize(), 0);
}

// SSID.net's scenarios pass the limit of Cooper's solver: the first solve
// of the copy refuses it at once, and its status is the answer; nothing is
// stored.
TEST_F(ValueOfInformationTest, DiagramPastTheSolversLimitIsRefusedAtOnce) {
  VYN_REQUIRE_SHARED_DATA(dir);
  ExpectMessages();
  ASSERT_EQ(net.ReadFile((dir + "/formats/net/unbbayes-saved/SSID.net").c_str(), VYN_FORMAT_BY_EXTENSION, nullptr),
            VYN_NO_ERROR);
  ErrorH.Flush();
  VYN_intArray order;
  ASSERT_EQ(net.TemporalOrder(order), VYN_NO_ERROR);
  std::vector<int> decisions;
  for (int i = 0; i < order.NumItems(); ++i) {
    if (net.GetNode(order.Subscript(i))->Definition()->GetType() == VYN_LIST) decisions.push_back(order.Subscript(i));
  }
  ASSERT_EQ(decisions.size(), 14u);
  const int observed = net.FindNode("hasScoreEntity__svm_answer");
  ASSERT_GE(observed, 0);
  VYN_valueOfInformation r = Request(net, decisions, {observed}, decisions[0], decisions[0]);
  EXPECT_EQ(net.ValueOfInformation(r), VYN_OUT_OF_MEMORY);
  const std::vector<std::string> log = vyntest::TakeLoggedMessages();
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[log.size() - 2].rfind("Cooper's algorithm: the diagram needs ", 0), 0u) << log[log.size() - 2];
  EXPECT_EQ(log.back(), "Error when running Cooper's algorithm");
  EXPECT_EQ(r.resultTable.GetSize(), 0);
}

}  // namespace
}  // namespace valueinfoassessor_test
