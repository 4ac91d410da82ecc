// The fixture of the dynamic-network tests: it plugs the engine's own
// definition and value classes into the node factories for the test (other
// network tests register test kinds in their place), and builds nodes
// with a temporal type before their arcs, as the temporal rules of the arcs
// ask.
#ifndef VYN_TESTS_NETWORK_DBNTEST_H
#define VYN_TESTS_NETWORK_DBNTEST_H

#include "definitions/defcast.h"
#include "definitions/defcpt.h"
#include "definitions/defnoisyadder.h"
#include "definitions/defnoisymax.h"
#include "definitions/deftable.h"
#include "definitions/deftruthtable.h"
#include "definitions/valbeliefvector.h"
#include "definitions/valexpectedutility.h"
#include "foundation/dmatrix.h"
#include "foundation/doublearray.h"
#include "foundation/intarray.h"
#include "kindoverride.h"
#include "netbuild.h"
#include "network/dbnimpl.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodedef.h"
#include "network/nodeval.h"
#include "vyntest.h"

#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace dbntest {


// Short names for the four temporal types that Node and Cpt take; any type other than kNormal
// makes Node call SetTemporalType before any arc is added.
constexpr vyn_temporalType kNormal = VYN_TEMPORAL_NORMAL;
constexpr vyn_temporalType kAnchor = VYN_TEMPORAL_ANCHOR;
constexpr vyn_temporalType kTerminal = VYN_TEMPORAL_TERMINAL;
constexpr vyn_temporalType kPlate = VYN_TEMPORAL_PLATE;

using Pairs = std::vector<std::pair<int, int>>;

// Copies the array's items in index order into a std::vector, so a test can compare a whole list
// with EXPECT_EQ and see every entry on failure.
inline std::vector<int> Items(const VYN_intArray& a) {
  std::vector<int> out;
  for (int i = 0; i < a.NumItems(); ++i) out.push_back(a.Subscript(i));
  return out;
}

// Flattens the matrix through GetSize and Subscript into one vector in storage order, so tables
// and values compare as plain lists of numbers.
inline std::vector<double> Items(const VYN_Dmatrix& m) {
  std::vector<double> out;
  for (int i = 0; i < m.GetSize(); ++i) out.push_back(m.Subscript(i));
  return out;
}

// The ASSERT_EQ on the sizes returns from this helper on a mismatch, so the loop never reads past
// the shorter vector; each differing entry is reported with its index.
inline void ExpectNear(const std::vector<double>& got, const std::vector<double>& want, double tolerance) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], tolerance) << "entry " << i;
}

// Fixture for the dynamic-network tests: SetUp registers the engine's definition and value
// classes, and the Node helpers build nodes in the order the temporal arc rules need.
class DbnTest : public vyntest::VynTest {
 protected:
  // Registers six kinds: five probability definitions, each paired with belief-vector values, and
  // the table definition paired with expected-utility values.
  void SetUp() override {
    VynTest::SetUp();
    Override({VYN_CPT, VYN_BELIEFVECTOR, &VYN_NewDefinition<VYN_cpt>, &VYN_NewValue<VYN_beliefVector>,
              &VYN_CopyDefinition<VYN_cpt>, &VYN_CopyValue<VYN_beliefVector>});
    Override({VYN_TRUTHTABLE, VYN_BELIEFVECTOR, &VYN_NewDefinition<VYN_truthTable>,
              &VYN_NewValue<VYN_beliefVector>, &VYN_CopyDefinition<VYN_truthTable>, &VYN_CopyValue<VYN_beliefVector>});
    Override({VYN_NOISY_MAX, VYN_BELIEFVECTOR, &VYN_NewDefinition<VYN_noisyMAX>, &VYN_NewValue<VYN_beliefVector>,
              &VYN_CopyDefinition<VYN_noisyMAX>, &VYN_CopyValue<VYN_beliefVector>});
    Override({VYN_NOISY_ADDER, VYN_BELIEFVECTOR, &VYN_NewDefinition<VYN_noisyAdder>,
              &VYN_NewValue<VYN_beliefVector>, &VYN_CopyDefinition<VYN_noisyAdder>, &VYN_CopyValue<VYN_beliefVector>});
    Override({VYN_CAST, VYN_BELIEFVECTOR, &VYN_NewDefinition<VYN_cast>, &VYN_NewValue<VYN_beliefVector>,
              &VYN_CopyDefinition<VYN_cast>, &VYN_CopyValue<VYN_beliefVector>});
    Override({VYN_TABLE, VYN_EXPECTEDUTILITY, &VYN_NewDefinition<VYN_table>, &VYN_NewValue<VYN_expectedUtility>,
              &VYN_CopyDefinition<VYN_table>, &VYN_CopyValue<VYN_expectedUtility>});
  }
  // The overrides are released before the base TearDown runs, in the reverse order of SetUp.
  void TearDown() override {
    overrides.clear();
    VynTest::TearDown();
  }
  // An ASSERT inside a void helper only returns from the helper, so a failed registration is
  // reported but SetUp carries on with the remaining kinds.
  void Override(const VYN_nodeKind& kind) {
    overrides.push_back(std::make_unique<vyntest::KindOverride>(kind));
    ASSERT_EQ(overrides.back()->result, VYN_NO_ERROR);
  }

  // A node of the kind with the outcome count and temporal type, then its
  // arcs from the parents and its table (runs in parent-configuration
  // order; none: the kind's default).
  int Node(VYN_network& n, int type, const char* id, int outcomes, vyn_temporalType temporal,
           const std::vector<int>& parents, const vyntest::Table& table = {}) {
    // A negative handle is only reported with EXPECT, tagged with the node id, so the failing node
    // can be found in the output.
    int h = n.AddNode(type, id);
    EXPECT_GE(h, 0) << id;
    VYN_nodeDefinition* def = n.GetNode(h)->Definition();
    // A count of zero or less keeps the kind's default number of outcomes, and an equal count is
    // not set again.
    if (outcomes > 0 && def->GetNumberOfOutcomes() != outcomes) {
      EXPECT_EQ(def->SetNumberOfOutcomes(outcomes), VYN_NO_ERROR) << id;
    }
    // The temporal type is set before the arcs are added, because the arcs' temporal rules depend
    // on it.
    if (temporal != VYN_TEMPORAL_NORMAL) {
      EXPECT_EQ(n.SetTemporalType(h, temporal), VYN_NO_ERROR) << id;
    }
    // Arcs are added in the order of parents, and that order fixes the parent-configuration order
    // in which a given table is laid out.
    for (int p : parents) EXPECT_EQ(n.AddArc(p, h), VYN_NO_ERROR) << id;
    if (!table.empty()) {
      EXPECT_EQ(def->SetDefinition(vyntest::Doubles(table)), VYN_NO_ERROR) << id;
    }
    return h;
  }
  // Same as Node above, on the fixture's own network.
  int Node(int type, const char* id, int outcomes, vyn_temporalType temporal,
           const std::vector<int>& parents, const vyntest::Table& table = {}) {
    return Node(net, type, id, outcomes, temporal, parents, table);
  }
  // A CPT node on the fixture's network; for example, Cpt("x", 2, kAnchor, {}) builds a
  // two-outcome anchor node without parents and keeps the default table.
  int Cpt(const char* id, int outcomes, vyn_temporalType temporal, const std::vector<int>& parents,
          const vyntest::Table& table = {}) {
    return Node(VYN_CPT, id, outcomes, temporal, parents, table);
  }

  VYN_dbnImpl& Dbn() { return *net.Dbn(); }
  // The static_cast is valid only for nodes whose definition is a VYN_cpt, such as those built by
  // Cpt.
  VYN_cpt& CptOf(int h) { return *static_cast<VYN_cpt*>(net.GetNode(h)->Definition()); }
  VYN_nodeValue& Val(int h) { return *net.GetNode(h)->Value(); }
  // The table of the node's definition for the order; empty without one.
  std::vector<double> PerOrderTable(int h, int order) {
    // Returns null when the node has no table for that order, which PerOrderTable turns into an
    // empty vector.
    VYN_Dmatrix* m = CptOf(h).GetTemporalProbabilities(order);
    return m != nullptr ? Items(*m) : std::vector<double>{};
  }
  // The node's value, row by row.
  std::vector<double> Rows(int h) {
    // Starts as null so that a GetValue call that writes nothing yields an empty vector instead of
    // reading an unset pointer.
    VYN_Dmatrix* m = nullptr;
    EXPECT_EQ(Val(h).GetValue(&m), VYN_NO_ERROR);
    return m != nullptr ? Items(*m) : std::vector<double>{};
  }
  // A failing call is reported through EXPECT, and the items the array holds are returned anyway.
  std::vector<int> TemporalParents(int h, int order) {
    VYN_intArray out;
    EXPECT_EQ(net.GetTemporalParents(h, order, out), VYN_NO_ERROR);
    return Items(out);
  }
  std::vector<int> Orders(int h) {
    VYN_intArray out;
    EXPECT_EQ(net.GetTemporalOrders(h, out), VYN_NO_ERROR);
    return Items(out);
  }
  // Each pair describes one parent of the node in the unrolled network at the given slice.
  Pairs UnrolledParents(int h, int slice) {
    Pairs out;
    EXPECT_EQ(net.GetUnrolledParents(h, slice, out), VYN_NO_ERROR);
    return out;
  }

  // gtest builds a fresh fixture for each test, so every test starts from an empty network.
  VYN_network net;
  // Owns one registration per overridden kind for the length of a test.
  std::vector<std::unique_ptr<vyntest::KindOverride>> overrides;
};

}  // namespace dbntest

#endif  // VYN_TESTS_NETWORK_DBNTEST_H
