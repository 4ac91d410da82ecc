// The definition visitor: Dispatch reaches the typed Visit of each kind, and
// the typed Visit forms fall back to the more general ones. Every definition
// is made for one node without parents:
//
//   X (the definitions under test are bound to it one by one)
#include "definitions/nodedefvisitor.h"

#include "definitions/defcast.h"
#include "definitions/defcpt.h"
#include "definitions/defdemorgan.h"
#include "definitions/deflist.h"
#include "definitions/defmau.h"
#include "definitions/defnoisyadder.h"
#include "definitions/defnoisymax.h"
#include "definitions/deftable.h"
#include "definitions/deftruthtable.h"
#include "equations/defequation.h"
#include "equations/defequationscc.h"
#include "network/network.h"
#include "network/nodedef.h"
#include "vyntest.h"

#include <memory>
#include <string>
#include <vector>

namespace nodedefvisitor_test {
namespace {

// A definition that only claims a type id: the kinds without a class yet, and
// a stand-in that is not of the class of its id.
class ClaimedKind : public VYN_nodeDefinition {
 public:
  using VYN_nodeDefinition::operator=;
  ClaimedKind(int nodeHandle, VYN_network* net, int typeId)
      : VYN_nodeDefinition(nodeHandle, net), type(typeId) {}
  int GetType() const override { return type; }
  const char* GetTypeName() const override { return "CLAIMED"; }

 private:
  int type;
};

// Records every call with the kind's name and the definition it received.
class Recorder : public NodeDefVisitor {
 public:
  using NodeDefVisitor::Visit;
  void Visit(VYN_nodeDefinition* d) override { Note("definition", d); }
  void Visit(VYN_cpt* d) override { Note("cpt", d); }
  void Visit(VYN_truthTable* d) override { Note("truthTable", d); }
  void Visit(VYN_noisyMAX* d) override { Note("noisyMAX", d); }
  void Visit(VYN_noisyAdder* d) override { Note("noisyAdder", d); }
  void Visit(VYN_cast* d) override { Note("cast", d); }
  void Visit(VYN_demorgan* d) override { Note("demorgan", d); }
  void Visit(VYN_equation* d) override { Note("equation", d); }
  void Visit(VYN_list* d) override { Note("list", d); }
  void Visit(VYN_table* d) override { Note("table", d); }
  void Visit(VYN_mau* d) override { Note("mau", d); }

  std::vector<std::string> calls;
  std::vector<const VYN_nodeDefinition*> received;

 private:
  void Note(const char* kind, const VYN_nodeDefinition* d) {
    calls.push_back(kind);
    received.push_back(d);
  }
};

// Overrides only the CPT form.
class CptOnly : public NodeDefVisitor {
 public:
  using NodeDefVisitor::Visit;
  void Visit(VYN_cpt* d) override { seen.push_back(d); }
  std::vector<const VYN_nodeDefinition*> seen;
};

// Overrides only the general form.
class Everything : public NodeDefVisitor {
 public:
  using NodeDefVisitor::Visit;
  void Visit(VYN_nodeDefinition* d) override { seen.push_back(d); }
  std::vector<const VYN_nodeDefinition*> seen;
};

class NodeDefVisitorTest : public vyntest::VynTest {
 protected:
  void SetUp() override {
    vyntest::VynTest::SetUp();
    x = net.AddNode(VYN_CPT, "X");
    ASSERT_GE(x, 0);
    kinds.emplace_back("cpt", std::make_unique<VYN_cpt>(x, &net));
    kinds.emplace_back("truthTable", std::make_unique<VYN_truthTable>(x, &net));
    kinds.emplace_back("noisyMAX", std::make_unique<VYN_noisyMAX>(x, &net));
    kinds.emplace_back("noisyAdder", std::make_unique<VYN_noisyAdder>(x, &net));
    kinds.emplace_back("cast", std::make_unique<VYN_cast>(x, &net));
    kinds.emplace_back("demorgan", std::make_unique<VYN_demorgan>(x, &net));
    kinds.emplace_back("list", std::make_unique<VYN_list>(x, &net));
    kinds.emplace_back("table", std::make_unique<VYN_table>(x, &net));
    kinds.emplace_back("equation", std::make_unique<VYN_equation>(x, &net));
    kinds.emplace_back("mau", std::make_unique<VYN_mau>(x, &net));
  }

  VYN_network net;
  int x = -1;
  std::vector<std::pair<std::string, std::unique_ptr<VYN_nodeDefinition>>> kinds;
};

TEST_F(NodeDefVisitorTest, EachKindReachesItsOwnVisit) {
  for (auto& [name, def] : kinds) {
    SCOPED_TRACE(name);
    Recorder r;
    r.Dispatch(def.get());
    EXPECT_EQ(r.calls, std::vector<std::string>{name});
    ASSERT_EQ(r.received.size(), 1u);
    EXPECT_EQ(r.received[0], def.get());
  }
}

TEST_F(NodeDefVisitorTest, CptFormAlsoReceivesTruthTables) {
  CptOnly v;
  for (auto& [name, def] : kinds) v.Dispatch(def.get());
  ASSERT_EQ(v.seen.size(), 2u);
  EXPECT_EQ(v.seen[0], kinds[0].second.get());
  EXPECT_EQ(v.seen[1], kinds[1].second.get());
}

TEST_F(NodeDefVisitorTest, GeneralFormReceivesEveryVisitedKind) {
  Everything v;
  for (auto& [name, def] : kinds) v.Dispatch(def.get());
  ASSERT_EQ(v.seen.size(), kinds.size());
  for (size_t i = 0; i < kinds.size(); ++i) EXPECT_EQ(v.seen[i], kinds[i].second.get());

  // Equations and multi-attribute utilities are visited; coupled equations,
  // the hybrid kinds and type 0 are not.
  struct Case {
    int type;
    bool visited;
  };
  const Case cases[] = {{VYN_EQUATION, true},         {VYN_MAU, true},
                        {VYN_EQUATION_SCC, false},    {VYN_DCHILDHPARENT, false},
                        {VYN_DISTRIBUTION, false},    {VYN_HEQUATION, false},
                        {VYN_NO_DEFINITION, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    ClaimedKind def(x, &net, c.type);
    Everything w;
    w.Dispatch(&def);
    EXPECT_EQ(w.seen.size(), c.visited ? 1u : 0u);
  }
  Everything none;
  none.Dispatch(nullptr);
  EXPECT_TRUE(none.seen.empty());
  VYN_equationSCC coupled(x, &net);
  none.Dispatch(&coupled);
  EXPECT_TRUE(none.seen.empty());
}

// A definition that claims the CPT's id without being a CPT is never handed
// out as one.
TEST_F(NodeDefVisitorTest, StandInOfAnotherClassGoesToTheGeneralForm) {
  ClaimedKind standIn(x, &net, VYN_CPT);
  Recorder r;
  r.Dispatch(&standIn);
  EXPECT_EQ(r.calls, std::vector<std::string>{"definition"});
}

}  // namespace
}  // namespace nodedefvisitor_test
