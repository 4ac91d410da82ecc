// Helpers shared by tests that build small networks in code: tables as
// double arrays, name lists, outcome counts, a node's CPT, its screen
// position and a network builder.
#ifndef VYN_TESTS_NETBUILD_H
#define VYN_TESTS_NETBUILD_H

#include "equations/defequation.h"
#include "equations/defequationscc.h"
#include "equations/defhybrid.h"
#include "equations/helement.h"
#include "defarrays.h"
#include "foundation/dmatrix.h"
#include "foundation/doublearray.h"
#include "foundation/errorstrings.h"
#include "foundation/generalclases.h"
#include "foundation/intarray.h"
#include "foundation/stringarray.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodedef.h"
#include "network/nodeval.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <initializer_list>
#include <string>
#include <vector>

namespace vyntest {

using Table = std::vector<double>;

inline VYN_stringArray Strings(std::initializer_list<const char*> items) {
  VYN_stringArray out;
  for (const char* item : items) out.Add(item);
  return out;
}


// Puts the centre of the node's screen position at (x, y).
inline void Place(VYN_network& net, int h, int x, int y) {
  VYN_rectangle& r = net.GetNode(h)->Info()->screenInfo.position;
  r.center_X = x;
  r.center_Y = y;
}

inline int Outcomes(VYN_network& net, int h) { return net.GetNode(h)->Definition()->GetNumberOfOutcomes(); }

// The node's CPT (for noisy-MAX the derived one).
inline const VYN_Dmatrix& Cpt(VYN_network& net, int h) {
  VYN_Dmatrix* m = nullptr;
  EXPECT_EQ(net.GetNode(h)->Definition()->GetDefinition(&m), VYN_NO_ERROR);
  return *m;
}

// The node value's entries (the beliefs of a discrete node).
inline std::vector<double> Beliefs(VYN_network& net, int h) {
  VYN_Dmatrix* m = nullptr;
  EXPECT_EQ(net.GetNode(h)->Value()->GetValue(&m), VYN_NO_ERROR);
  std::vector<double> out;
  for (int k = 0; m != nullptr && k < m->GetSize(); ++k) out.push_back(m->Subscript(k));
  return out;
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
  // A decision node with its options and parents.
  int Decision(const std::string& id, int options, const std::vector<int>& parents) {
    return Node(VYN_LIST, id, options, parents);
  }
  // A utility table; the entries follow the parent configurations in order.
  int Utility(const std::string& id, const std::vector<int>& parents, const Table& table) {
    int h = net.AddNode(VYN_TABLE, id.c_str());
    EXPECT_GE(h, 0);
    for (int p : parents) EXPECT_EQ(net.AddArc(p, h), VYN_NO_ERROR);
    EXPECT_EQ(net.GetNode(h)->Definition()->SetDefinition(Doubles(table)), VYN_NO_ERROR);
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

  // Hybrid nodes. Each takes one element text per configuration of its
  // discrete parents (the last discrete parent varying fastest); continuous
  // parents reach the texts by their identifiers.
  // A continuous chance node: distributions ("Normal(2*x+1, 1)") on
  // [lower, upper].
  int Distribution(const std::string& id, const std::vector<int>& parents, const std::vector<std::string>& texts,
                   double lower, double upper) {
    return ContinuousNode<VYN_distributionElement>(VYN_DISTRIBUTION, id, parents, texts, lower, upper);
  }
  // A continuous deterministic node: equations of its parents ("x + 1").
  int HEquation(const std::string& id, const std::vector<int>& parents, const std::vector<std::string>& texts,
                double lower, double upper) {
    return ContinuousNode<VYN_equationElement>(VYN_HEQUATION, id, parents, texts, lower, upper);
  }
  // A discrete node of `states` states whose elements are softmax ones, each
  // given by the weights of all states but the last ({"3/7"} is (0.3, 0.7)).
  int Softmax(const std::string& id, int states, const std::vector<int>& parents,
              const std::vector<std::vector<std::string>>& weights) {
    int h = Hybrid(VYN_DCHILDHPARENT, id, parents, states);
    for (std::size_t i = 0; i < weights.size(); ++i) Install(h, i, new VYN_softmaxElement(weights[i]));
    return h;
  }
  void Observe(int h, double value) { ASSERT_EQ(net.GetNode(h)->Value()->SetEvidence(value), VYN_NO_ERROR); }

 private:
  int Hybrid(int type, const std::string& id, const std::vector<int>& parents, int states) {
    int h = net.AddNode(type, id.c_str());
    EXPECT_GE(h, 0);
    if (states > 0 && Outcomes(net, h) != states) {
      EXPECT_EQ(net.GetNode(h)->Definition()->SetNumberOfOutcomes(states), VYN_NO_ERROR);
    }
    for (int p : parents) EXPECT_EQ(net.AddArc(p, h), VYN_NO_ERROR);
    return h;
  }
  template <class Element>
  int ContinuousNode(int type, const std::string& id, const std::vector<int>& parents,
                     const std::vector<std::string>& texts, double lower, double upper) {
    int h = Hybrid(type, id, parents, 0);
    for (std::size_t i = 0; i < texts.size(); ++i) Install(h, i, new Element(texts[i]));
    Range(h, lower, upper);
    return h;
  }
  VYN_defHybrid& HybridDefinition(int h) { return dynamic_cast<VYN_defHybrid&>(*net.GetNode(h)->Definition()); }
  // Puts element into the cell of flat index i; the definition owns it.
  void Install(int h, std::size_t i, VYN_Helement* element) {
    VYN_defHybrid& def = HybridDefinition(h);
    const VYN_HelementMatrix& m = def.GetHmatrix();
    VYN_intArray coordinates;
    for (int d = 0; d < m.GetNumberOfDimensions(); ++d) {
      const int stride = m.GetPreProd().Subscript(d);
      coordinates.Add(static_cast<int>(i) / stride % m.GetDimensions().Subscript(d));
    }
    EXPECT_EQ(def.SetHelement(coordinates, element), VYN_NO_ERROR) << net.GetNode(h)->GetId() << " cell " << i;
  }
  void Range(int h, double lower, double upper) {
    EXPECT_EQ(HybridDefinition(h).SetLowerBound(lower), VYN_NO_ERROR);
    EXPECT_EQ(HybridDefinition(h).SetUpperBound(upper), VYN_NO_ERROR);
  }

  VYN_network& net;
};

// A square grid of binary nodes, each with the parents above and to its left
// (its moral graph needs clusters of about `side` nodes), beside a chain
// P -> Q. Nodes are made without the identifier and cycle tests.
struct Grid {
  int p = -1, q = -1;
  std::vector<int> cells;
};

inline Grid MakeGrid(VYN_network& net, int side) {
  Grid g;
  net.readingFlags = VYN_SUPPRESS_ID_IN_USE | VYN_SUPPRESS_ACYCLIC;
  Builder b(net);
  g.p = b.Cpt("P", 2, {}, {0.4, 0.6});
  g.q = b.Cpt("Q", 2, {g.p}, {0.7, 0.3, 0.2, 0.8});
  for (int r = 0; r < side; ++r) {
    for (int c = 0; c < side; ++c) {
      std::vector<int> parents;
      if (r > 0) parents.push_back(g.cells[static_cast<std::size_t>((r - 1) * side + c)]);
      if (c > 0) parents.push_back(g.cells.back());
      Table t;
      for (int k = 0; k < (1 << parents.size()); ++k) {
        double x = 0.2 + 0.15 * ((r + c + k) % 5);
        t.push_back(x);
        t.push_back(1 - x);
      }
      g.cells.push_back(b.Cpt("G" + std::to_string(r) + "_" + std::to_string(c), 2, parents, t));
    }
  }
  net.readingFlags = 0;
  return g;
}

}  // namespace vyntest

#endif  // VYN_TESTS_NETBUILD_H
