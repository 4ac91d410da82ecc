// Comparison of two networks node by node (matched by identifier): kinds,
// outcome names, parents in order and tables, for the round trips and the
// cross-format tests of the file formats.
#ifndef VYN_TESTS_NETCOMPARE_H
#define VYN_TESTS_NETCOMPARE_H

#include "foundation/dmatrix.h"
#include "foundation/errorstrings.h"
#include "foundation/generalclases.h"
#include "foundation/idarray.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodedef.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace vyntest {

inline std::vector<std::string> OutcomeNamesOf(VYN_network& net, int h) {
  std::vector<std::string> out;
  VYN_nodeDefinition* def = net.GetNode(h)->Definition();
  const VYN_idArray* names = def != nullptr ? def->GetOutcomesNames() : nullptr;
  for (int i = 0; names != nullptr && i < names->NumItems(); ++i) out.emplace_back(names->Subscript(i));
  return out;
}

inline std::vector<std::string> ParentIdsOf(VYN_network& net, int h) {
  std::vector<std::string> out;
  const VYN_intArray& parents = net.GetParents(h, VYN_ARC_NORMAL);
  for (int i = 0; i < parents.NumItems(); ++i) out.emplace_back(net.GetNode(parents[i])->GetId());
  return out;
}

// The node's table (a CPT, a utility table, the derived table of a
// causal-independence kind); empty for a kind without one.
inline std::vector<double> TableOf(VYN_network& net, int h) {
  std::vector<double> out;
  VYN_nodeDefinition* def = net.GetNode(h)->Definition();
  VYN_Dmatrix* table = nullptr;
  if (def == nullptr || def->GetDefinition(&table) != VYN_NO_ERROR || table == nullptr) return out;
  for (int i = 0; i < table->GetSize(); ++i) out.push_back(table->Subscript(i));
  return out;
}

// The node with this identifier, or null.
inline VYN_node* NodeById(VYN_network& net, const char* id) { return net.GetNode(net.FindNode(id)); }

// The definition type of the node with this identifier; -1 when there is
// no such node or it has no definition.
inline int TypeOf(VYN_network& net, const char* id) {
  const VYN_node* node = NodeById(net, id);
  return node != nullptr && node->Definition() != nullptr ? node->Definition()->GetType() : -1;
}

// Entry by entry to `tolerance` (tables after a normalisation or a fit).
inline void ExpectNear(const std::vector<double>& got, const std::vector<double>& want, double tolerance) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], tolerance) << "at " << i;
}

// What a test expects of one node after a read.
struct NodeExpectation {
  const char* id;
  int type;
  const char* name;
  int x, y;  // the centre of its screen position
  std::vector<std::string> states;
  std::vector<std::string> parents;
};

inline void ExpectNode(VYN_network& net, const NodeExpectation& e) {
  SCOPED_TRACE(e.id);
  VYN_node* node = NodeById(net, e.id);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->Definition()->GetType(), e.type);
  EXPECT_STREQ(node->Info()->header.GetName(), e.name);
  EXPECT_EQ(node->Info()->screenInfo.position.center_X, e.x);
  EXPECT_EQ(node->Info()->screenInfo.position.center_Y, e.y);
  EXPECT_EQ(OutcomeNamesOf(net, node->Handle()), e.states);
  EXPECT_EQ(ParentIdsOf(net, node->Handle()), e.parents);
}

// Every node of want is in got with the same outcomes, parents and table
// (entries to `tolerance`), and got has no other node. With sameKinds the
// definition types must match too (a format that writes chance kinds as
// tables reads them back as CPTs).
inline void ExpectSameNetwork(VYN_network& want, VYN_network& got, double tolerance, bool sameKinds) {
  EXPECT_EQ(got.GetNumberOfNodes(), want.GetNumberOfNodes());
  for (int h = want.GetFirstNode(); h >= 0; h = want.GetNextNode(h)) {
    const std::string id = want.GetNode(h)->GetId();
    SCOPED_TRACE("node " + id);
    const int g = got.FindNode(id.c_str());
    ASSERT_GE(g, 0);
    if (sameKinds) {
      EXPECT_EQ(got.GetNode(g)->Definition()->GetType(), want.GetNode(h)->Definition()->GetType());
    }
    EXPECT_EQ(OutcomeNamesOf(got, g), OutcomeNamesOf(want, h));
    EXPECT_EQ(ParentIdsOf(got, g), ParentIdsOf(want, h));
    const std::vector<double> a = TableOf(want, h);
    const std::vector<double> b = TableOf(got, g);
    ASSERT_EQ(b.size(), a.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (tolerance == 0.0) {
        ASSERT_EQ(b[i], a[i]) << "entry " << i;
      } else {
        ASSERT_NEAR(b[i], a[i], tolerance) << "entry " << i;
      }
    }
  }
}

}  // namespace vyntest

#endif  // VYN_TESTS_NETCOMPARE_H
