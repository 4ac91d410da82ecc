// Helpers shared by tests that build small networks in code: tables as
// double arrays, outcome counts, a node's CPT and a network builder.
#ifndef VYN_TESTS_NETBUILD_H
#define VYN_TESTS_NETBUILD_H

#include "equations/defequation.h"
#include "equations/defequationscc.h"
#include "foundation/dmatrix.h"
#include "foundation/doublearray.h"
#include "foundation/errorstrings.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodedef.h"
#include "network/nodeval.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

namespace vyntest {

using Table = std::vector<double>;

inline VYN_doubleArray Doubles(const Table& items) {
  VYN_doubleArray out;
  out.SetSize(static_cast<int>(items.size()));
  for (std::size_t i = 0; i < items.size(); ++i) out[static_cast<int>(i)] = items[i];
  return out;
}

inline int Outcomes(VYN_network& net, int h) { return net.GetNode(h)->Definition()->GetNumberOfOutcomes(); }

// The node's CPT (for noisy-MAX the derived one).
inline const VYN_Dmatrix& Cpt(VYN_network& net, int h) {
  VYN_Dmatrix* m = nullptr;
  EXPECT_EQ(net.GetNode(h)->Definition()->GetDefinition(&m), VYN_NO_ERROR);
  return *m;
}

// Builds networks in code. Outcome counts are set before any child exists.
class Builder {
 public:
  explicit Builder(VYN_network& network) : net(network) {}

  int Node(int type, const std::string& id, int outcomes, const std::vector<int>& parents) {
    int h = net.AddNode(type, id.c_str());
    EXPECT_GE(h, 0);
    if (Outcomes(net, h) != outcomes) {
      EXPECT_EQ(net.GetNode(h)->Definition()->SetNumberOfOutcomes(outcomes), VYN_NO_ERROR);
    }
    for (int p : parents) EXPECT_EQ(net.AddArc(p, h), VYN_NO_ERROR);
    return h;
  }
  // A CPT node; the table lists the runs in parent-configuration order.
  int Cpt(const std::string& id, int outcomes, const std::vector<int>& parents, const Table& table) {
    int h = Node(VYN_CPT, id, outcomes, parents);
    EXPECT_EQ(net.GetNode(h)->Definition()->SetDefinition(Doubles(table)), VYN_NO_ERROR);
    return h;
  }
  // A noisy-MAX node; weights are the rows of every parent block in
  // strength order, then the leak.
  int Max(const std::string& id, int outcomes, const std::vector<int>& parents, const Table& weights) {
    int h = Node(VYN_NOISY_MAX, id, outcomes, parents);
    EXPECT_EQ(net.GetNode(h)->Definition()->SetDefinition(Doubles(weights)), VYN_NO_ERROR);
    return h;
  }
  void Evidence(int h, int outcome) { ASSERT_EQ(net.GetNode(h)->Value()->SetEvidence(outcome), VYN_NO_ERROR); }
  // An equation node; the equation's variables that name nodes become its
  // parents, so they are added first.
  int Equation(const std::string& id, const std::string& equation) {
    int h = net.AddNode(VYN_EQUATION, id.c_str());
    EXPECT_GE(h, 0);
    auto* def = dynamic_cast<VYN_equation*>(net.GetNode(h)->Definition());
    EXPECT_NE(def, nullptr);
    if (def != nullptr) {
      EXPECT_EQ(def->SetEquation(equation, nullptr, nullptr), VYN_NO_ERROR) << equation;
    }
    return h;
  }
  // A member of a coupled component, with its parents; its equation and the
  // other members are set once all members exist.
  int Coupled(const std::string& id, const std::vector<int>& parents) {
    int h = net.AddNode(VYN_EQUATION_SCC, id.c_str());
    EXPECT_GE(h, 0);
    for (int p : parents) EXPECT_EQ(net.AddArc(p, h), VYN_NO_ERROR);
    return h;
  }

 private:
  VYN_network& net;
};

}  // namespace vyntest

#endif  // VYN_TESTS_NETBUILD_H
