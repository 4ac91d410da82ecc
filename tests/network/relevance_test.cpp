// Change notification, relevance-driven invalidation and functional
// determination of VYN_network, on real CPTs and belief vectors.
//
// The invalidation cases use this network (handles in brackets); every node
// has two outcomes and a uniform table:
//
//   A[0] ---> C[2] <--- B[1]        F[5] ---> G[6]
//    |         |
//    v         v
//   D[3]      E[4] ---> H[7]
//
// F and G form a part of their own that no change in the other part reaches.
// The expected sets follow the d-separation rules: a change at a node reaches
// its descendants down to observed nodes, and its ancestors only through an
// observed node or an ancestor of evidence (the "from child" messages); an
// observed node's own beliefs stay valid.
//
// The determination cases use a chain of deterministic tables:
//
//   A[0] (3 outcomes) ---> C[1] ---> D[2]
//
// C is State0 exactly when A is State0 (C = [A != 0]), D copies C.
//
// The structure cases use a collider whose table weighs its parents (a
// column (1.7, 0) that is not a distribution) beside a part of its own:
//
//   R ---> C <--- A (4 outcomes)        F ---> G
//
// The conflict cases use two children of one parent, all binary:
//
//   B[1] <--- A[0] ---> C[2]
//
// P(B = State0 | A = State1) = 0 and P(C = State0 | A = State0) = 0: B =
// State0 forces A = State0, which forces C = State1; C = State0 forces A =
// State1, which forces B = State1. Soft evidence of weight 0 at an outcome
// that evidence forces conflicts with it as evidence at another outcome
// would.

#include "network/network.h"

#include "definitions/cidefinition.h"
#include "definitions/defcpt.h"
#include "definitions/valbeliefvector.h"
#include "foundation/dmatrix.h"
#include "foundation/doublearray.h"
#include "foundation/errorstrings.h"
#include "foundation/idarray.h"
#include "foundation/intarray.h"
#include "foundation/stringarray.h"
#include "network/node.h"
#include "network/nodedef.h"
#include "network/nodeval.h"
#include "bruteforce.h"
#include "defarrays.h"
#include "kindoverride.h"
#include "netbuild.h"
#include "vyntest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <new>
#include <ostream>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace relevance_test {
namespace {

VYN_nodeDefinition* NewCpt(int h, VYN_network* n) { return new (std::nothrow) VYN_cpt(h, n); }
VYN_nodeDefinition* CopyCpt(VYN_nodeDefinition& s) { return new (std::nothrow) VYN_cpt(s); }
VYN_nodeValue* NewBeliefs(int h, VYN_network* n) {
  return new (std::nothrow) VYN_beliefVector(h, n);
}
VYN_nodeValue* CopyBeliefs(VYN_nodeValue& s) { return new (std::nothrow) VYN_beliefVector(s); }

// A definition that takes any parent and never reshapes its table: with
// outcomes (a decision list) or without (a utility), or, under a parent, with
// a table that has lost its parent dimension.
class PlainDefinition : public VYN_nodeDefinition {
 public:
  using VYN_nodeDefinition::GetDefinition;
  using VYN_nodeDefinition::operator=;
  PlainDefinition(int h, VYN_network* n, int typeId, int outcomes)
      : VYN_nodeDefinition(h, n), type(typeId) {
    for (int i = 0; i < outcomes; ++i) names.Add(("State" + std::to_string(i)).c_str());
    if (outcomes > 0) {
      table.Setup(&outcomes, 1);
      table.FillWith(0.0);
      table.Subscript(0) = 1.0;
    }
  }
  int GetType() const override { return type; }
  const char* GetTypeName() const override { return "PLAIN"; }
  int AddParent(int) override { return VYN_NO_ERROR; }
  int RemoveParent(int) override { return VYN_NO_ERROR; }
  int GetNumberOfOutcomes() const override { return names.NumItems(); }
  VYN_idArray* GetOutcomesNames() override { return &names; }
  int GetDefinition(VYN_Dmatrix** out) override {
    if (table.GetSize() == 0) return VYN_WRONG_NODE_TYPE;
    *out = &table;
    return VYN_NO_ERROR;
  }

 private:
  int type;
  VYN_idArray names;
  VYN_Dmatrix table;  // one dimension over the own outcomes: {1, 0, ...}
};

class PlainValue : public VYN_nodeValue {
 public:
  using VYN_nodeValue::operator=;
  PlainValue(int h, VYN_network* n, int typeId) : VYN_nodeValue(h, n), type(typeId) {}
  int GetType() const override { return type; }

 private:
  int type;
};

template <int Type, int Outcomes>
VYN_nodeDefinition* NewPlain(int h, VYN_network* n) {
  return new (std::nothrow) PlainDefinition(h, n, Type, Outcomes);
}
template <int Type>
VYN_nodeValue* NewPlainValue(int h, VYN_network* n) {
  return new (std::nothrow) PlainValue(h, n, Type);
}

VYN_doubleArray Doubles(const std::vector<double>& values) {
  VYN_doubleArray out;
  for (double v : values) out.Add(v);
  return out;
}

VYN_stringArray Strings(std::initializer_list<const char*> ids) {
  VYN_stringArray out;
  for (const char* id : ids) out.Add(id);
  return out;
}

// Number of records in the error log.
int LogCount() {
  int n = 0;
  while (ErrorH.GetErrorMessage(n) != nullptr) ++n;
  return n;
}

class RelevanceTest : public vyntest::VynTest {
 protected:
  void SetUp() override {
    VynTest::SetUp();
    // Other tests of this program register test kinds under these ids.
    ASSERT_EQ(VYN_node::RegisterKind({VYN_CPT, VYN_BELIEFVECTOR, &NewCpt, &NewBeliefs, &CopyCpt,
                                      &CopyBeliefs}),
              VYN_NO_ERROR);
    ASSERT_EQ(VYN_node::RegisterKind({VYN_LIST, VYN_LISTOFDECISIONS, &NewPlain<VYN_LIST, 2>,
                                      &NewPlainValue<VYN_LISTOFDECISIONS>, nullptr, nullptr}),
              VYN_NO_ERROR);
    ASSERT_EQ(VYN_node::RegisterKind({VYN_TABLE, VYN_EXPECTEDUTILITY, &NewPlain<VYN_TABLE, 0>,
                                      &NewPlainValue<VYN_EXPECTEDUTILITY>, nullptr, nullptr}),
              VYN_NO_ERROR);
    ASSERT_EQ(VYN_node::RegisterKind({VYN_TRUTHTABLE, VYN_BELIEFVECTOR,
                                      &NewPlain<VYN_TRUTHTABLE, 2>, &NewBeliefs, nullptr,
                                      nullptr}),
              VYN_NO_ERROR);
  }

  int Add(const char* id, int type = VYN_CPT) {
    int h = net.AddNode(type, id);
    EXPECT_GE(h, 0) << id;
    return h;
  }
  int H(const char* id) const { return net.FindNode(id); }
  VYN_cpt* Cpt(const char* id) { return dynamic_cast<VYN_cpt*>(net.GetNode(H(id))->Definition()); }
  VYN_nodeValue* Value(const char* id) { return net.GetNode(H(id))->Value(); }
  int Flags(const char* id) { return Value(id)->GetValueFlags(); }

  void BuildInvalidationNetwork() {
    for (const char* id : {"A", "B", "C", "D", "E", "F", "G", "H"}) Add(id);
    const char* arcs[][2] = {{"A", "C"}, {"B", "C"}, {"A", "D"},
                             {"C", "E"}, {"E", "H"}, {"F", "G"}};
    for (const auto& arc : arcs) ASSERT_EQ(net.AddArc(H(arc[0]), H(arc[1])), VYN_NO_ERROR);
  }

  // A (3 outcomes) -> C -> D with C = [A != 0] and D = C.
  void BuildDeterministicChain() {
    Add("A");
    ASSERT_EQ(Cpt("A")->SetNumberOfOutcomes(3), VYN_NO_ERROR);
    Add("C");
    Add("D");
    ASSERT_EQ(net.AddArc(H("A"), H("C")), VYN_NO_ERROR);
    ASSERT_EQ(net.AddArc(H("C"), H("D")), VYN_NO_ERROR);
    ASSERT_EQ(Cpt("C")->SetProbabilities(Doubles({1, 0, 0, 1, 0, 1})), VYN_NO_ERROR);
    ASSERT_EQ(Cpt("D")->SetProbabilities(Doubles({1, 0, 0, 1})), VYN_NO_ERROR);
  }

  // Stands for a belief update: every value becomes valid.
  void MarkAllValid() {
    for (int h = net.GetFirstNode(); h >= 0; h = net.GetNextNode(h)) {
      net.GetNode(h)->Value()->SetValueFlag(VYN_VALUE_VALID);
    }
  }

  // The identifiers of the nodes whose values are not valid, ascending.
  std::string Invalid() const {
    std::string out;
    for (int h = net.GetFirstNode(); h >= 0; h = net.GetNextNode(h)) {
      if (net.GetNode(h)->Value()->IsValueValid()) continue;
      if (!out.empty()) out += ' ';
      out += net.GetNode(h)->GetId();
    }
    return out;
  }

  VYN_network net;
};

// Which beliefs a change invalidates

struct InvalidationCase {
  const char* name;
  const char* observed;  // nodes given evidence State0 before the change
  int (*change)(RelevanceTest& t);
  const char* invalid;   // expected, ascending handle order
  const char* soft = "";  // nodes given soft evidence (0.3, 0.7) before the change
};

void PrintTo(const InvalidationCase& c, std::ostream* os) { *os << c.name; }

class InvalidationTest : public RelevanceTest,
                         public ::testing::WithParamInterface<InvalidationCase> {
 public:
  // The test fixture's members, for the change functions of the table.
  int Handle(const char* id) const { return H(id); }
  VYN_network& Net() { return net; }
  VYN_cpt* Table(const char* id) { return Cpt(id); }
  VYN_nodeValue* ValueOf(const char* id) { return Value(id); }
};

int Parameters(InvalidationTest& t, const char* id) {
  VYN_cpt* cpt = t.Table(id);
  std::vector<double> uniform(static_cast<std::size_t>(cpt->GetSize()), 0.5);
  return cpt->SetProbabilities(Doubles(uniform));
}

InvalidationTest& Self(RelevanceTest& t) { return static_cast<InvalidationTest&>(t); }

const InvalidationCase kInvalidationCases[] = {
    // A change at a root reaches its descendants only: B is d-separated from
    // A by the unobserved collider C.
    {"ParametersOfRoot", "", [](RelevanceTest& t) { return Parameters(Self(t), "A"); },
     "A C D E H"},
    {"ParametersOfMiddleNode", "", [](RelevanceTest& t) { return Parameters(Self(t), "C"); },
     "C E H"},
    {"ParametersOfSeparatePart", "", [](RelevanceTest& t) { return Parameters(Self(t), "F"); },
     "F G"},
    // C is an ancestor of the evidence on E: the change goes up to A and B
    // and from A down to D; E blocks the way to H.
    {"ParametersAboveEvidence", "E", [](RelevanceTest& t) { return Parameters(Self(t), "C"); },
     "A B C D"},
    {"ParametersBelowEvidence", "E", [](RelevanceTest& t) { return Parameters(Self(t), "H"); },
     "H"},
    // The observed collider C opens the way from A to B and blocks E and H.
    {"ParametersAboveObservedCollider", "C",
     [](RelevanceTest& t) { return Parameters(Self(t), "A"); }, "A B D"},
    {"EvidenceSet", "",
     [](RelevanceTest& t) { return Self(t).ValueOf("C")->SetEvidence(0); }, "A B D E H"},
    // The cleared node passes the change to its parents as if still observed.
    {"EvidenceCleared", "C",
     [](RelevanceTest& t) { return Self(t).ValueOf("C")->ClearEvidence(); }, "A B C D E H"},
    {"EvidenceSetInSeparatePart", "",
     [](RelevanceTest& t) { return Self(t).ValueOf("G")->SetEvidence(0); }, "F"},
    // H is d-separated from everything else by the evidence on E.
    {"EvidenceSetBehindEvidence", "E",
     [](RelevanceTest& t) { return Self(t).ValueOf("H")->SetEvidence(0); }, ""},
    // A change of structure (an arc, the outcomes) invalidates every belief
    // that is not observed, d-connected or not.
    {"ArcAdded", "",
     [](RelevanceTest& t) { return Self(t).Net().AddArc(Self(t).Handle("B"), Self(t).Handle("D")); },
     "A B C D E F G H"},
    {"ArcAddedAboveEvidence", "D",
     [](RelevanceTest& t) { return Self(t).Net().AddArc(Self(t).Handle("B"), Self(t).Handle("D")); },
     "A B C E F G H"},
    {"ArcRemoved", "",
     [](RelevanceTest& t) {
       return Self(t).Net().RemoveArc(Self(t).Handle("A"), Self(t).Handle("D"));
     },
     "A B C D E F G H"},
    {"ArcRemovedAboveEvidence", "D",
     [](RelevanceTest& t) {
       return Self(t).Net().RemoveArc(Self(t).Handle("A"), Self(t).Handle("D"));
     },
     "A B C E F G H"},
    {"OutcomeAdded", "",
     [](RelevanceTest& t) { return Self(t).Table("A")->AddOutcome("Extra"); }, "A B C D E F G H"},
    {"OutcomeAddedAboveEvidence", "E",
     [](RelevanceTest& t) { return Self(t).Table("A")->AddOutcome("Extra"); }, "A B C D F G H"},
    // With the change mask 0 (as while a file is read) nothing acts...
    {"ParametersWithMaskZero", "",
     [](RelevanceTest& t) {
       Self(t).Net().changeMask = 0;
       return Parameters(Self(t), "A");
     },
     ""},
    {"EvidenceWithMaskZero", "",
     [](RelevanceTest& t) {
       Self(t).Net().changeMask = 0;
       return Self(t).ValueOf("C")->SetEvidence(0);
     },
     ""},
    // ...but soft evidence, which has no mask test, invalidates what an
    // observed child of its node would reach.
    {"SoftEvidenceWithMaskZero", "E",
     [](RelevanceTest& t) {
       Self(t).Net().changeMask = 0;
       return Self(t).ValueOf("G")->SetSoftEvidence({2.0, 2.0});
     },
     "F G"},
    // Soft evidence weighs as an observed child of its node: C with soft
    // evidence opens the way from A to B, and so does C above soft evidence
    // on E.
    {"EvidenceSetAboveSoftEvidenceOnACollider", "",
     [](RelevanceTest& t) { return Self(t).ValueOf("A")->SetEvidence(0); }, "B C D E H", "C"},
    {"EvidenceClearedAboveSoftEvidenceOnACollider", "A",
     [](RelevanceTest& t) { return Self(t).ValueOf("A")->ClearEvidence(); }, "A B C D E H", "C"},
    {"EvidenceSetAboveSoftEvidenceBelowACollider", "",
     [](RelevanceTest& t) { return Self(t).ValueOf("A")->SetEvidence(0); }, "B C D E H", "E"},
    {"ParametersOfANodeWithSoftEvidence", "", [](RelevanceTest& t) { return Parameters(Self(t), "D"); },
     "A C D E H", "D"},
    // Without relevance a change invalidates every belief that is not
    // observed.
    {"ParametersWithRelevanceOff", "E",
     [](RelevanceTest& t) {
       Self(t).Net().networkFlags &= ~VYN_NET_RELEVANCE;
       return Parameters(Self(t), "C");
     },
     "A B C D F G H"},
};

TEST_P(InvalidationTest, ChangeInvalidatesExactlyTheReachableBeliefs) {
  const InvalidationCase& c = GetParam();
  BuildInvalidationNetwork();
  for (const char* id = c.observed; *id != '\0'; ++id) {
    const char name[2] = {*id, '\0'};
    ASSERT_EQ(Value(name)->SetEvidence(0), VYN_NO_ERROR) << name;
  }
  for (const char* id = c.soft; *id != '\0'; ++id) {
    const char name[2] = {*id, '\0'};
    ASSERT_EQ(Value(name)->SetSoftEvidence({0.3, 0.7}), VYN_NO_ERROR) << name;
  }
  MarkAllValid();
  ASSERT_EQ(c.change(*this), VYN_NO_ERROR);
  EXPECT_EQ(Invalid(), c.invalid);
  // The evidence-cleared mark lives only during its notification.
  for (int h = net.GetFirstNode(); h >= 0; h = net.GetNextNode(h)) {
    EXPECT_EQ(net.GetEntryFlags(h) & VYN_ENTRY_EVIDENCE_CLEARED, 0) << h;
  }
}

INSTANTIATE_TEST_SUITE_P(Changes, InvalidationTest, ::testing::ValuesIn(kInvalidationCases),
                         [](const ::testing::TestParamInfo<InvalidationCase>& param) {
                           return std::string(param.param.name);
                         });

// A table whose columns are not all distributions weighs its parents'
// configurations as soft evidence would, observed or not:
//
//   A[0] ---> B[1] ---> X[4] <--- C[3] <--- D[2]        F[6]
//                        |
//                        v
//                       Y[5]
//
// X's column at (B = State1, C = State0) is not a distribution, so a change
// at D reaches B and A through X. After an update and one change, every
// belief still valid equals enumeration; F, in a part of its own, stays
// valid where the change is not soft evidence.

struct ImproperColumn {
  const char* name;
  double first;
  double second;
};

void PrintTo(const ImproperColumn& c, std::ostream* os) { *os << c.name; }

const ImproperColumn kImproperColumns[] = {
    {"ZeroColumn", 0.0, 0.0},
    {"ScaledAbove1", 1.2, 0.9},
    {"ScaledBelow1", 0.3, 0.2},
};

struct TableChange {
  const char* name;
  bool properBefore;  // X starts proper and the change gives it the column
  bool observeDFirst;  // D = State0 before the update
  int (*apply)(VYN_network& net, const vyntest::Table& improper);
  bool separateStaysValid = true;
};

void PrintTo(const TableChange& c, std::ostream* os) { *os << c.name; }

VYN_cpt& CptOf(VYN_network& net, const char* id) {
  return *dynamic_cast<VYN_cpt*>(net.GetNode(net.FindNode(id))->Definition());
}

const vyntest::Table kProperX = {0.8, 0.2, 0.3, 0.7, 0.5, 0.5, 0.6, 0.4};

const TableChange kTableChanges[] = {
    {"EvidenceSet", false, false,
     [](VYN_network& net, const vyntest::Table&) { return net.GetNode(net.FindNode("D"))->Value()->SetEvidence(0); }},
    {"SoftEvidenceSet", false, false,
     [](VYN_network& net, const vyntest::Table&) {
       return net.GetNode(net.FindNode("D"))->Value()->SetSoftEvidence({0.3, 0.7});
     },
     false},
    {"EvidenceCleared", false, true,
     [](VYN_network& net, const vyntest::Table&) { return net.GetNode(net.FindNode("D"))->Value()->ClearEvidence(); }},
    {"TableAbove", false, false,
     [](VYN_network& net, const vyntest::Table&) { return CptOf(net, "D").SetProbabilities(Doubles({0.1, 0.9})); }},
    {"TableMadeProper", false, false,
     [](VYN_network& net, const vyntest::Table&) { return CptOf(net, "X").SetProbabilities(Doubles(kProperX)); }},
    {"TableMadeImproper", true, false,
     [](VYN_network& net, const vyntest::Table& improper) {
       return CptOf(net, "X").SetProbabilities(Doubles(improper));
     }},
    // The new parent's dimension leaves every column of X normalised. A
    // change of structure leaves no belief valid.
    {"ArcAddedNormalisesTheTable", false, false,
     [](VYN_network& net, const vyntest::Table&) { return net.AddArc(net.FindNode("A"), net.FindNode("X")); },
     false},
    {"ArcRemoved", false, true,
     [](VYN_network& net, const vyntest::Table&) { return net.RemoveArc(net.FindNode("C"), net.FindNode("X")); },
     false},
};

class ImproperTableTest : public vyntest::VynTest,
                          public ::testing::WithParamInterface<std::tuple<ImproperColumn, TableChange>> {};

TEST_P(ImproperTableTest, ValidBeliefsAfterAChangeMatchEnumeration) {
  const ImproperColumn& column = std::get<0>(GetParam());
  const TableChange& change = std::get<1>(GetParam());
  vyntest::BuiltInKinds kinds;
  ASSERT_EQ(kinds.result, VYN_NO_ERROR);
  vyntest::Table improper = kProperX;
  improper[4] = column.first;
  improper[5] = column.second;
  VYN_network net;
  vyntest::Builder b(net);
  const int a = b.Cpt("A", 2, {}, {0.3, 0.7});
  const int bb = b.Cpt("B", 2, {a}, {0.6, 0.4, 0.25, 0.75});
  const int d = b.Cpt("D", 2, {}, {0.45, 0.55});
  const int c = b.Cpt("C", 2, {d}, {0.7, 0.3, 0.15, 0.85});
  const int x = b.Cpt("X", 2, {bb, c}, change.properBefore ? kProperX : improper);
  b.Cpt("Y", 2, {x}, {0.9, 0.1, 0.2, 0.8});
  const int f = b.Cpt("F", 2, {}, {0.2, 0.8});
  if (change.observeDFirst) b.Evidence(d, 0);
  ASSERT_EQ(net.UpdateBeliefs(), VYN_NO_ERROR) << ErrorH.GetLastErrorMessage();

  ASSERT_EQ(change.apply(net, improper), VYN_NO_ERROR) << ErrorH.GetLastErrorMessage();
  const vyntest::BruteForce truth = vyntest::Enumerate(net);
  ASSERT_GT(truth.pe, 0.0);
  for (int h = net.GetFirstNode(); h >= 0; h = net.GetNextNode(h)) {
    VYN_nodeValue* v = net.GetNode(h)->Value();
    if (!v->IsValueValid() || v->IsObserved()) continue;
    const std::vector<double> got = vyntest::Beliefs(net, h);
    const std::vector<double>& want = truth.posterior.at(h);
    for (std::size_t k = 0; k < got.size(); ++k) {
      EXPECT_NEAR(got[k], want[k], 1e-9) << "stale belief of " << net.GetNode(h)->GetId();
    }
  }
  if (change.separateStaysValid) {
    EXPECT_TRUE(net.GetNode(f)->Value()->IsValueValid());
  }
  // An update afterwards answers the enumeration everywhere.
  ASSERT_EQ(net.UpdateBeliefs(), VYN_NO_ERROR) << ErrorH.GetLastErrorMessage();
  for (int h = net.GetFirstNode(); h >= 0; h = net.GetNextNode(h)) {
    if (net.GetNode(h)->Value()->IsObserved()) continue;
    EXPECT_NEAR(vyntest::Beliefs(net, h)[0], truth.posterior.at(h)[0], 1e-9) << net.GetNode(h)->GetId();
  }
}

INSTANTIATE_TEST_SUITE_P(ColumnsAndChanges, ImproperTableTest,
                         ::testing::Combine(::testing::ValuesIn(kImproperColumns), ::testing::ValuesIn(kTableChanges)),
                         [](const ::testing::TestParamInfo<std::tuple<ImproperColumn, TableChange>>& param) {
                           return std::string(std::get<0>(param.param).name) + "_" + std::get<1>(param.param).name;
                         });

// Decisions and utilities:
//
//   P[0] ---> Dc[1] (decision) ---> X[2] ---> U[3] (utility)
TEST_F(RelevanceTest, UtilitiesInvalidateDecisionsAndDecisionsStopTheWalk) {
  Add("P");
  Add("Dc", VYN_LIST);
  Add("X");
  Add("U", VYN_TABLE);
  ASSERT_EQ(net.AddArc(H("P"), H("Dc")), VYN_NO_ERROR);
  ASSERT_EQ(net.AddArc(H("Dc"), H("X")), VYN_NO_ERROR);
  ASSERT_EQ(net.AddArc(H("X"), H("U")), VYN_NO_ERROR);
  auto uniform = [this](const char* id) {
    std::vector<double> values(static_cast<std::size_t>(Cpt(id)->GetSize()), 0.5);
    return Cpt(id)->SetProbabilities(Doubles(values));
  };

  // The utility below X is reached, so every decision is invalidated.
  MarkAllValid();
  ASSERT_EQ(uniform("X"), VYN_NO_ERROR);
  EXPECT_EQ(Invalid(), "Dc X U");

  // Observed X sends the change up; the decision is invalidated and stops it.
  ASSERT_EQ(Value("X")->SetEvidence(0), VYN_NO_ERROR);
  MarkAllValid();
  ASSERT_EQ(uniform("X"), VYN_NO_ERROR);
  EXPECT_EQ(Invalid(), "Dc");

  // A message from a parent never enters a decision.
  MarkAllValid();
  ASSERT_EQ(uniform("P"), VYN_NO_ERROR);
  EXPECT_EQ(Invalid(), "P");
}

TEST_F(RelevanceTest, ClearAllEvidenceLeavesNothingObservedOrValid) {
  BuildDeterministicChain();
  Add("S");
  ASSERT_EQ(Value("A")->SetEvidence(1), VYN_NO_ERROR);
  ASSERT_EQ(Value("S")->SetSoftEvidence({1.0, 3.0}), VYN_NO_ERROR);
  VYN_intArray observed;
  ASSERT_EQ(net.GetAllEvidenceNodes(observed), VYN_NO_ERROR);
  ASSERT_EQ(observed.NumItems(), 3);  // A, and C and D by determination
  EXPECT_EQ(observed[0], H("A"));
  EXPECT_EQ(observed[1], H("C"));
  EXPECT_EQ(observed[2], H("D"));
  EXPECT_EQ(net.IsThereAnyEvidence(), 1);

  MarkAllValid();
  ASSERT_EQ(net.ClearAllEvidence(), VYN_NO_ERROR);
  EXPECT_EQ(net.IsThereAnyEvidence(), 0);
  EXPECT_EQ(Flags("S") & VYN_VALUE_SOFT_EVIDENCE, 0);
  EXPECT_EQ(Invalid(), "A C D S");  // nothing computed under the evidence stays valid
  EXPECT_EQ(net.networkFlags, VYN_NET_RELEVANCE | VYN_NET_FUNCTION_DETERMINE);

  // With relevance off it stays off.
  ASSERT_EQ(Value("A")->SetEvidence(0), VYN_NO_ERROR);
  net.networkFlags = VYN_NET_FUNCTION_DETERMINE;
  ASSERT_EQ(net.ClearAllEvidence(), VYN_NO_ERROR);
  EXPECT_EQ(net.IsThereAnyEvidence(), 0);
  EXPECT_EQ(net.networkFlags, VYN_NET_FUNCTION_DETERMINE);
}

// Soft evidence entered on a node that evidence forced stays beside the
// forced outcome; clearing all evidence takes it too, at once, and the next
// update sees no evidence at all.
TEST_F(RelevanceTest, ClearAllEvidenceTakesSoftEvidenceFromAForcedNode) {
  BuildDeterministicChain();
  ASSERT_EQ(Value("A")->SetEvidence(1), VYN_NO_ERROR);
  ASSERT_NE(Flags("D") & VYN_VALUE_PROPAGATED_EVIDENCE, 0);
  ASSERT_EQ(Value("D")->SetSoftEvidence({0.3, 0.7}), VYN_NO_ERROR);
  ASSERT_NE(Flags("D") & VYN_VALUE_SOFT_EVIDENCE, 0);

  ASSERT_EQ(net.ClearAllEvidence(), VYN_NO_ERROR);
  for (const char* id : {"A", "C", "D"}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(Flags(id) & (VYN_VALUE_EVIDENCE | VYN_VALUE_PROPAGATED_EVIDENCE | VYN_VALUE_SOFT_EVIDENCE), 0);
    std::vector<double> weights;
    EXPECT_NE(Value(id)->GetSoftEvidence(weights), VYN_NO_ERROR);
  }
  ASSERT_EQ(net.UpdateBeliefs(), VYN_NO_ERROR);
  const vyntest::BruteForce truth = vyntest::Enumerate(net);
  vyntest::ExpectBeliefs(net, truth, {H("A"), H("C"), H("D")}, 1e-9, "after ClearAllEvidence");
}

// Soft evidence entered beside a forced outcome stays while that outcome is
// forced, through the changes that derive the propagated evidence afresh
// (evidence on E, apart, entered and cleared; C's table set again), and
// goes when other evidence forces another outcome.
TEST_F(RelevanceTest, SoftEvidenceBesideAForcedOutcomeStaysWhileItIsForced) {
  BuildDeterministicChain();
  Add("E");
  ASSERT_EQ(Value("A")->SetEvidence(1), VYN_NO_ERROR);
  ASSERT_EQ(Value("D")->SetSoftEvidence({0.3, 0.7}), VYN_NO_ERROR);
  const std::vector<std::function<int()>> changes = {
      [this] { return Value("E")->SetEvidence(0); },
      [this] { return Value("E")->ClearEvidence(); },
      [this] { return Cpt("C")->SetProbabilities(Doubles({1, 0, 0, 1, 0, 1})); },
  };
  for (std::size_t k = 0; k < changes.size(); ++k) {
    SCOPED_TRACE(k);
    ASSERT_EQ(changes[k](), VYN_NO_ERROR);
    EXPECT_EQ(Flags("D") & (VYN_VALUE_PROPAGATED_EVIDENCE | VYN_VALUE_SOFT_EVIDENCE),
              VYN_VALUE_PROPAGATED_EVIDENCE | VYN_VALUE_SOFT_EVIDENCE);
    std::vector<double> weights;
    ASSERT_EQ(Value("D")->GetSoftEvidence(weights), VYN_NO_ERROR);
    EXPECT_EQ(weights, (std::vector<double>{0.3, 0.7}));
  }

  ASSERT_EQ(Value("A")->SetEvidence(0), VYN_NO_ERROR);
  EXPECT_EQ(Value("D")->GetEvidence(), 0);
  EXPECT_EQ(Flags("D") & VYN_VALUE_SOFT_EVIDENCE, 0);
}

// Clearing the last evidence sends the walk up to the parent and down to
// its other children, which an earlier walk may have marked: C, the start of
// the walk of its own table change, must still lose its belief. E copies B,
// so B's evidence forces E's and its clearing derives all afresh.
//
//   C <--- A ---> B ---> E
TEST_F(RelevanceTest, ClearingTheLastEvidenceReachesSiblingsAnEarlierWalkMarked) {
  for (const char* id : {"A", "B", "C", "E"}) Add(id);
  ASSERT_EQ(net.AddArc(H("A"), H("B")), VYN_NO_ERROR);
  ASSERT_EQ(net.AddArc(H("A"), H("C")), VYN_NO_ERROR);
  ASSERT_EQ(net.AddArc(H("B"), H("E")), VYN_NO_ERROR);
  ASSERT_EQ(Cpt("E")->SetProbabilities(Doubles({1.0, 0.0, 0.0, 1.0})), VYN_NO_ERROR);
  ASSERT_EQ(Value("B")->SetEvidence(0), VYN_NO_ERROR);
  ASSERT_TRUE(Value("E")->IsObserved());
  MarkAllValid();
  ASSERT_EQ(Cpt("C")->SetProbabilities(Doubles({0.3, 0.7, 0.6, 0.4})), VYN_NO_ERROR);
  EXPECT_EQ(Invalid(), "C");
  MarkAllValid();
  ASSERT_EQ(Value("B")->ClearEvidence(), VYN_NO_ERROR);
  EXPECT_FALSE(Value("E")->IsObserved());
  EXPECT_EQ(Invalid(), "A B C E");
}

TEST_F(RelevanceTest, AutomaticUpdateRecomputesTheBeliefs) {
  BuildDeterministicChain();
  net.networkFlags |= VYN_NET_AUTO_UPDATE;
  ASSERT_EQ(Cpt("D")->SetProbabilities(Doubles({0.5, 0.5, 0.5, 0.5})), VYN_NO_ERROR);
  for (int h = net.GetFirstNode(); h >= 0; h = net.GetNextNode(h)) {
    EXPECT_TRUE(net.GetNode(h)->Value()->IsValueValid()) << net.GetNode(h)->GetId();
  }
}

TEST_F(RelevanceTest, BadHandlesAndDirectionsAreRefused) {
  BuildDeterministicChain();
  int touched = 0;
  EXPECT_EQ(net.NodeChanged(99), VYN_OUT_OF_RANGE);
  EXPECT_EQ(net.RelevanceEvidenceSet(-1), VYN_OUT_OF_RANGE);
  EXPECT_EQ(net.RelevanceEvidenceCleared(99), VYN_OUT_OF_RANGE);
  EXPECT_EQ(net.InvalidateControl(99, VYN_ENTRY_FROM_CHILD, touched), VYN_OUT_OF_RANGE);
  EXPECT_EQ(net.InvalidateControl(H("C"), VYN_ENTRY_VISITED, touched), VYN_OUT_OF_RANGE);
  EXPECT_EQ(net.FunctionDetermine(99), VYN_OUT_OF_RANGE);
  EXPECT_EQ(net.FunctionDetermine(H("A")), VYN_OUT_OF_RANGE);  // not observed
  EXPECT_EQ(touched, 0);
}

// Functional determination

TEST_F(RelevanceTest, ObservedParentForcesDeterministicDescendants) {
  BuildDeterministicChain();
  ASSERT_EQ(Value("A")->SetEvidence(2), VYN_NO_ERROR);
  for (const char* id : {"C", "D"}) {
    EXPECT_EQ(Flags(id), VYN_VALUE_PROPAGATED_EVIDENCE | VYN_VALUE_VALID) << id;
    EXPECT_EQ(Value(id)->GetEvidence(), 1) << id;
  }
  // Propagated evidence lasts only as long as the evidence that forces it.
  ASSERT_EQ(Value("A")->ClearEvidence(), VYN_NO_ERROR);
  EXPECT_EQ(net.IsThereAnyEvidence(), 0);

  // Without functional determination nothing is derived.
  net.networkFlags = VYN_NET_RELEVANCE;
  ASSERT_EQ(Value("A")->SetEvidence(2), VYN_NO_ERROR);
  EXPECT_FALSE(Value("C")->IsObserved());
}

TEST_F(RelevanceTest, ObservedChildForcesTheOnlyPossibleParentOutcomes) {
  BuildDeterministicChain();
  // D = 0 leaves only C = 0, which leaves only A = 0.
  ASSERT_EQ(Value("D")->SetEvidence(0), VYN_NO_ERROR);
  EXPECT_EQ(Flags("C") & VYN_VALUE_PROPAGATED_EVIDENCE, VYN_VALUE_PROPAGATED_EVIDENCE);
  EXPECT_EQ(Value("C")->GetEvidence(), 0);
  EXPECT_EQ(Flags("A") & VYN_VALUE_PROPAGATED_EVIDENCE, VYN_VALUE_PROPAGATED_EVIDENCE);
  EXPECT_EQ(Value("A")->GetEvidence(), 0);

  // D = 1 forces C = 1, which A = 1 and A = 2 both allow.
  ASSERT_EQ(Value("D")->SetEvidence(1), VYN_NO_ERROR);
  EXPECT_EQ(Value("C")->GetEvidence(), 1);
  EXPECT_FALSE(Value("A")->IsObserved());
}

TEST_F(RelevanceTest, EvidenceThatContradictsAForcedOutcomeIsRefused) {
  ExpectMessages();
  BuildDeterministicChain();
  // The evidence on C comes first and does not decide A.
  ASSERT_EQ(Value("C")->SetEvidence(1), VYN_NO_ERROR);
  ASSERT_FALSE(Value("A")->IsObserved());
  MarkAllValid();
  EXPECT_EQ(Value("A")->SetEvidence(0), VYN_CONFLICTING_EVIDENCE);
  ASSERT_EQ(LogCount(), 1);
  EXPECT_EQ(ErrorH.GetError(0), VYN_CONFLICTING_EVIDENCE);
  EXPECT_STREQ(ErrorH.GetErrorMessage(0), "ERROR: conficting evidence between nodes [A] and [C]");
  // The refused evidence is withdrawn; what the user set stays.
  EXPECT_FALSE(Value("A")->IsObserved());
  EXPECT_EQ(Flags("C") & VYN_VALUE_EVIDENCE, VYN_VALUE_EVIDENCE);
  EXPECT_EQ(Value("D")->GetEvidence(), 1);

  // Evidence against a propagated outcome is refused as well.
  ErrorH.Flush();
  ASSERT_EQ(Value("C")->ClearEvidence(), VYN_NO_ERROR);
  ASSERT_EQ(Value("A")->SetEvidence(0), VYN_NO_ERROR);
  ASSERT_EQ(Value("C")->GetEvidence(), 0);
  EXPECT_EQ(Value("C")->SetEvidence(1), VYN_OUT_OF_RANGE);
  ASSERT_EQ(LogCount(), 1);
  EXPECT_STREQ(ErrorH.GetErrorMessage(0), "Outcome [State1] of node [C] conflicts with the evidence already entered");
  EXPECT_EQ(Flags("C") & (VYN_VALUE_EVIDENCE | VYN_VALUE_PROPAGATED_EVIDENCE),
            VYN_VALUE_PROPAGATED_EVIDENCE);
  EXPECT_EQ(Value("C")->GetEvidence(), 0);
}

// The checks follow what evidence forces. With A of four outcomes, B =
// State0 leaves A = State0 or State1 and C = State0 leaves State2 or
// State3: together they are impossible, but neither forces anything, so
// both are taken; the update finds the evidence impossible.
TEST_F(RelevanceTest, EvidenceImpossibleOnlyInCombinationIsTaken) {
  ExpectMessages();
  Add("A");
  ASSERT_EQ(Cpt("A")->SetNumberOfOutcomes(4), VYN_NO_ERROR);
  for (const char* id : {"B", "C"}) {
    Add(id);
    ASSERT_EQ(net.AddArc(H("A"), H(id)), VYN_NO_ERROR);
  }
  ASSERT_EQ(Cpt("B")->SetProbabilities(Doubles({0.5, 0.5, 0.5, 0.5, 0, 1, 0, 1})), VYN_NO_ERROR);
  ASSERT_EQ(Cpt("C")->SetProbabilities(Doubles({0, 1, 0, 1, 0.5, 0.5, 0.5, 0.5})), VYN_NO_ERROR);

  ASSERT_EQ(Value("B")->SetEvidence(0), VYN_NO_ERROR);
  EXPECT_EQ(Value("C")->SetEvidence(0), VYN_NO_ERROR);
  EXPECT_EQ(LogCount(), 0);
  EXPECT_FALSE(Value("A")->IsObserved());

  EXPECT_EQ(net.UpdateBeliefs(), VYN_OUT_OF_RANGE);
  ASSERT_EQ(LogCount(), 1);
  EXPECT_STREQ(ErrorH.GetErrorMessage(0), "The evidence is impossible: the beliefs of node [A] cannot be computed");
}

TEST_F(RelevanceTest, EvidenceOnAnOutcomeOfProbabilityZeroIsImpossible) {
  ExpectMessages();
  BuildDeterministicChain();
  net.networkFlags = VYN_NET_RELEVANCE;  // so that nothing is propagated to C
  ASSERT_EQ(Value("A")->SetEvidence(0), VYN_NO_ERROR);
  MarkAllValid();
  EXPECT_EQ(Value("C")->SetEvidence(1), VYN_OUT_OF_RANGE);
  ASSERT_EQ(LogCount(), 1);
  EXPECT_EQ(ErrorH.GetError(0), VYN_OUT_OF_RANGE);
  EXPECT_STREQ(ErrorH.GetErrorMessage(0), "Outcome [State1] of node [C] is impossible");
  EXPECT_FALSE(Value("C")->IsObserved());
  // The same outcome under A = 1 is possible.
  ErrorH.Flush();
  ASSERT_EQ(Value("A")->SetEvidence(1), VYN_NO_ERROR);
  EXPECT_EQ(Value("C")->SetEvidence(1), VYN_NO_ERROR);
  EXPECT_EQ(LogCount(), 0);
}

// N = [A != 0] beside C: with C observed in State1, controlling N at State0
// is an intervention, which tells A nothing (as evidence, it would force
// A = 0 and so C = 0 against its evidence): it is taken, and A stays as C
// leaves it.
TEST_F(RelevanceTest, ControlValueForcesNothingAboveItOnEntry) {
  BuildDeterministicChain();
  Add("N");
  ASSERT_EQ(net.AddArc(H("A"), H("N")), VYN_NO_ERROR);
  ASSERT_EQ(Cpt("N")->SetProbabilities(Doubles({1, 0, 0, 1, 0, 1})), VYN_NO_ERROR);
  ASSERT_EQ(Value("C")->SetEvidence(1), VYN_NO_ERROR);
  VYN_beliefVector* n = dynamic_cast<VYN_beliefVector*>(Value("N"));
  ASSERT_NE(n, nullptr);
  ASSERT_TRUE(n->IsControllable());

  EXPECT_EQ(n->ControlValue(0), VYN_NO_ERROR);
  EXPECT_EQ(Flags("N") & (VYN_VALUE_EVIDENCE | VYN_VALUE_CONTROLLED), VYN_VALUE_EVIDENCE | VYN_VALUE_CONTROLLED);
  EXPECT_FALSE(Value("A")->IsObserved());
  EXPECT_EQ(Value("C")->GetEvidence(), 1);
  EXPECT_EQ(Value("D")->GetEvidence(), 1);
  ASSERT_EQ(net.UpdateBeliefs(), VYN_NO_ERROR);
  EXPECT_EQ(vyntest::Beliefs(net, H("A"))[0], 0.0);
}

// One observation entered: hard evidence at an outcome, or soft evidence.
struct Entry {
  const char* node;
  int outcome;  // -1: the soft evidence
  std::vector<double> soft;
};

Entry Hard(const char* node, int outcome) { return {node, outcome, {}}; }
Entry Soft(const char* node, const std::vector<double>& weights) { return {node, -1, weights}; }

// Evidence that the evidence already entered rules out, through the
// outcomes it forces on other nodes: first `entered` in order, then `refused`,
// which is refused. Soft evidence of weight 0 at a forced outcome makes the
// evidence impossible as well, whichever comes first.
struct ConflictCase {
  const char* name;
  std::vector<Entry> entered;
  Entry refused;
  bool temporal;  // plate nodes, the refused evidence set in slice 0
  const char* message;
  int flags = VYN_NET_RELEVANCE | VYN_NET_FUNCTION_DETERMINE;
};

void PrintTo(const ConflictCase& c, std::ostream* os) { *os << c.name; }

const ConflictCase kConflictCases[] = {
    {"CAfterB", {Hard("B", 0)}, Hard("C", 0), false,
     "Outcome [State0] of node [C] conflicts with the evidence already entered"},
    {"BAfterC", {Hard("C", 0)}, Hard("B", 0), false,
     "Outcome [State0] of node [B] conflicts with the evidence already entered"},
    // C's own evidence goes first; B then forces C's old outcome again.
    {"CChangedAfterB", {Hard("C", 1), Hard("B", 0)}, Hard("C", 0), false,
     "Outcome [State0] of node [C] conflicts with the evidence already entered"},
    {"TemporalCAfterB", {Hard("B", 0)}, Hard("C", 0), true,
     "Outcome [State0] of node [C] conflicts with the evidence already entered"},
    // B = 0 forces C = 1 (through A = 0), which C's soft evidence rules out.
    {"BAfterSoftC", {Soft("C", {1.0, 0.0})}, Hard("B", 0), false,
     "Outcome [State0] of node [B] conflicts with the evidence already entered"},
    // The soft evidence of A allows the A = 0 that B forces and goes with
    // it; it comes back when C's refuses the rest.
    {"BAfterSoftAAndSoftC", {Soft("A", {0.4, 0.6}), Soft("C", {1.0, 0.0})}, Hard("B", 0), false,
     "Outcome [State0] of node [B] conflicts with the evidence already entered"},
    // Upwards: B = 0 forces its parent A = 0.
    {"BAfterSoftA", {Soft("A", {0.0, 1.0})}, Hard("B", 0), false,
     "Outcome [State0] of node [B] conflicts with the evidence already entered"},
    // B's own soft evidence, which the hard evidence replaces, stays.
    {"BReplacingItsSoftAfterSoftC", {Soft("C", {1.0, 0.0}), Soft("B", {0.3, 0.7})}, Hard("B", 0), false,
     "Outcome [State0] of node [B] conflicts with the evidence already entered"},
    {"TemporalBAfterSoftC", {Soft("C", {1.0, 0.0})}, Hard("B", 0), true,
     "Outcome [State0] of node [B] conflicts with the evidence already entered"},
    {"SoftCAfterB", {Hard("B", 0)}, Soft("C", {1.0, 0.0}), false,
     "Soft evidence on node [C] conflicts with the evidence already entered"},
    // C's hard evidence confirms the forced outcome; soft evidence would
    // replace it.
    {"SoftCReplacingHardCAfterB", {Hard("B", 0), Hard("C", 1)}, Soft("C", {1.0, 0.0}), false,
     "Soft evidence on node [C] conflicts with the evidence already entered"},
    {"TemporalSoftCAfterB", {Hard("B", 0)}, Soft("C", {1.0, 0.0}), true,
     "Soft evidence on node [C] conflicts with the evidence already entered"},
    // Without determination A = 0 is taken beside C = 0, which it rules
    // out; the soft evidence that would replace C's is refused, and C's
    // evidence stays.
    {"SoftCReplacingHardCRuledOutByAWithoutDetermination", {Hard("C", 0), Hard("A", 0)}, Soft("C", {1.0, 0.0}),
     false, "Soft evidence on node [C] conflicts with the evidence already entered", VYN_NET_RELEVANCE},
    // C = 0 entered again beside A = 0 is impossible; the evidence it was
    // to replace, the same outcome, stays.
    {"HardCAgainRuledOutByAWithoutDetermination", {Hard("C", 0), Hard("A", 0)}, Hard("C", 0), false,
     "Outcome [State0] of node [C] is impossible", VYN_NET_RELEVANCE},
};

// Observations of the nodes A, B and C, entered and compared.
class ObservationTest : public RelevanceTest {
 protected:
  // Each node's observation: its evidence bits, its observed outcome and its
  // soft evidence.
  std::vector<std::tuple<int, int, std::vector<double>>> Observations() {
    std::vector<std::tuple<int, int, std::vector<double>>> out;
    const int bits =
        VYN_VALUE_EVIDENCE | VYN_VALUE_PROPAGATED_EVIDENCE | VYN_VALUE_CONTROLLED | VYN_VALUE_SOFT_EVIDENCE;
    for (const char* id : {"A", "B", "C"}) {
      std::vector<double> soft;
      Value(id)->GetSoftEvidence(soft);
      out.emplace_back(Flags(id) & bits, Value(id)->GetEvidence(), soft);
    }
    return out;
  }

  int Enter(const Entry& e, bool temporal) {
    VYN_nodeValue* v = Value(e.node);
    if (e.outcome < 0) return temporal ? v->SetTemporalEvidence(0, e.soft) : v->SetSoftEvidence(e.soft);
    return temporal ? v->SetTemporalEvidence(0, e.outcome) : v->SetEvidence(e.outcome);
  }
};

class ConflictTest : public ObservationTest, public ::testing::WithParamInterface<ConflictCase> {};

// The refusal answers -2, logs one message naming the node and leaves every
// observation as it was, soft evidence included.
TEST_P(ConflictTest, EvidenceRuledOutByOtherEvidenceIsRefusedWithAMessage) {
  const ConflictCase& c = GetParam();
  ExpectMessages();
  for (const char* id : {"A", "B", "C"}) Add(id);
  ASSERT_EQ(net.AddArc(H("A"), H("B")), VYN_NO_ERROR);
  ASSERT_EQ(net.AddArc(H("A"), H("C")), VYN_NO_ERROR);
  ASSERT_EQ(Cpt("B")->SetProbabilities(Doubles({0.4, 0.6, 0.0, 1.0})), VYN_NO_ERROR);
  ASSERT_EQ(Cpt("C")->SetProbabilities(Doubles({0.0, 1.0, 0.7, 0.3})), VYN_NO_ERROR);
  net.networkFlags = c.flags;
  if (c.temporal) {
    // A plate node's children are plate nodes first.
    for (const char* id : {"B", "C", "A"}) ASSERT_EQ(net.SetTemporalType(H(id), VYN_TEMPORAL_PLATE), VYN_NO_ERROR);
  }
  for (const Entry& e : c.entered) ASSERT_EQ(Enter(e, false), VYN_NO_ERROR) << e.node;
  ASSERT_EQ(LogCount(), 0);
  const auto before = Observations();

  EXPECT_EQ(Enter(c.refused, c.temporal), VYN_OUT_OF_RANGE);
  ASSERT_EQ(LogCount(), 1);
  EXPECT_EQ(ErrorH.GetError(0), VYN_OUT_OF_RANGE);
  EXPECT_STREQ(ErrorH.GetErrorMessage(0), c.message);
  EXPECT_EQ(Observations(), before);
}

INSTANTIATE_TEST_SUITE_P(Orders, ConflictTest, ::testing::ValuesIn(kConflictCases),
                         [](const ::testing::TestParamInfo<ConflictCase>& param) {
                           return std::string(param.param.name);
                         });

// A refused call that replaces the evidence forcing another node's outcome
// takes that evidence away and puts it back: soft evidence entered beside
// the forced outcome stays. A rules out a1 alone, a0 forces C = 1, and C
// has soft evidence beside it.
struct ReplacedCase {
  const char* name;
  Entry refused;
  const char* message;
};

void PrintTo(const ReplacedCase& c, std::ostream* os) { *os << c.name; }

const ReplacedCase kReplacedCases[] = {
    {"HardA", Hard("A", 1), "Outcome [State1] of node [A] is impossible"},
    {"SoftA", Soft("A", {0.0, 1.0}), "Soft evidence on node [A] conflicts with the evidence already entered"},
};

class ReplacedConflictTest : public ObservationTest, public ::testing::WithParamInterface<ReplacedCase> {};

TEST_P(ReplacedConflictTest, RefusedReplacementLeavesSoftEvidenceBesideWhatItForces) {
  const ReplacedCase& c = GetParam();
  ExpectMessages();
  for (const char* id : {"A", "B", "C"}) Add(id);
  ASSERT_EQ(net.AddArc(H("A"), H("B")), VYN_NO_ERROR);
  ASSERT_EQ(net.AddArc(H("A"), H("C")), VYN_NO_ERROR);
  ASSERT_EQ(Cpt("A")->SetProbabilities(Doubles({1.0, 0.0})), VYN_NO_ERROR);
  ASSERT_EQ(Cpt("C")->SetProbabilities(Doubles({0.0, 1.0, 0.7, 0.3})), VYN_NO_ERROR);
  ASSERT_EQ(Value("A")->SetEvidence(0), VYN_NO_ERROR);
  ASSERT_EQ(Value("C")->SetSoftEvidence({0.2, 0.8}), VYN_NO_ERROR);
  ASSERT_EQ(Flags("C") & (VYN_VALUE_PROPAGATED_EVIDENCE | VYN_VALUE_SOFT_EVIDENCE),
            VYN_VALUE_PROPAGATED_EVIDENCE | VYN_VALUE_SOFT_EVIDENCE);
  ASSERT_EQ(LogCount(), 0);
  const auto before = Observations();

  EXPECT_EQ(Enter(c.refused, false), VYN_OUT_OF_RANGE);
  ASSERT_EQ(LogCount(), 1);
  EXPECT_EQ(ErrorH.GetError(0), VYN_OUT_OF_RANGE);
  EXPECT_STREQ(ErrorH.GetErrorMessage(0), c.message);
  EXPECT_EQ(Observations(), before);
}

INSTANTIATE_TEST_SUITE_P(Calls, ReplacedConflictTest, ::testing::ValuesIn(kReplacedCases),
                         [](const ::testing::TestParamInfo<ReplacedCase>& param) {
                           return std::string(param.param.name);
                         });

// Evidence that the evidence already entered rules out two steps away, in a
// chain whose middle node the refused evidence would force:
//
//   A[0] (a0, a1) ---> B[1] (b0, b1, b2) ---> C[2] (c0, c1)
//
// A = a0 rules out b2; C = c1 needs b2. Entered after A = a0, C = c1 forces
// B = b2, which B's table makes impossible: the message says so and then
// names the observation that is refused. Entered first, C = c1 forces B =
// b2 and A = a1, and A = a0 is the refused observation. Soft evidence on C
// that only c1 has weight in is ruled out as C = c1 would be: on its own
// after A = a0, or A = a0 after it.
struct ChainCase {
  const char* name;
  Entry entered;
  Entry refused;
  bool temporal;  // plate nodes, the refused evidence set in slice 0
  std::vector<std::string> messages;
};

void PrintTo(const ChainCase& c, std::ostream* os) { *os << c.name; }

const char* const kImpossibleB2 = "Outcome [b2] of node [B] is impossible";
const char* const kRefusedC1 = "Outcome [c1] of node [C] conflicts with the evidence already entered";
const char* const kRefusedA0 = "Outcome [a0] of node [A] conflicts with the evidence already entered";
const char* const kRefusedSoftC = "Soft evidence on node [C] conflicts with the evidence already entered";

const ChainCase kChainCases[] = {
    {"CAfterA", Hard("A", 0), Hard("C", 1), false, {kImpossibleB2, kRefusedC1}},
    {"AAfterC", Hard("C", 1), Hard("A", 0), false, {kRefusedA0}},
    {"TemporalCAfterA", Hard("A", 0), Hard("C", 1), true, {kImpossibleB2, kRefusedC1}},
    {"TemporalAAfterC", Hard("C", 1), Hard("A", 0), true, {kRefusedA0}},
    {"SoftCAfterA", Hard("A", 0), Soft("C", {0.0, 1.0}), false, {kRefusedSoftC}},
    {"AAfterSoftC", Soft("C", {0.0, 1.0}), Hard("A", 0), false, {kRefusedA0}},
    {"TemporalSoftCAfterA", Hard("A", 0), Soft("C", {0.0, 1.0}), true, {kRefusedSoftC}},
    {"TemporalAAfterSoftC", Soft("C", {0.0, 1.0}), Hard("A", 0), true, {kRefusedA0}},
};

class ChainConflictTest : public ObservationTest, public ::testing::WithParamInterface<ChainCase> {};

// The refusal answers -2, ends its messages with the refused observation,
// and leaves every observation as it was.
TEST_P(ChainConflictTest, TheRefusedObservationIsNamedLast) {
  const ChainCase& c = GetParam();
  ExpectMessages();
  for (const char* id : {"A", "B", "C"}) Add(id);
  ASSERT_EQ(Cpt("A")->SetNumberOfOutcomes(Strings({"a0", "a1"})), VYN_NO_ERROR);
  ASSERT_EQ(Cpt("B")->SetNumberOfOutcomes(Strings({"b0", "b1", "b2"})), VYN_NO_ERROR);
  ASSERT_EQ(Cpt("C")->SetNumberOfOutcomes(Strings({"c0", "c1"})), VYN_NO_ERROR);
  ASSERT_EQ(net.AddArc(H("A"), H("B")), VYN_NO_ERROR);
  ASSERT_EQ(net.AddArc(H("B"), H("C")), VYN_NO_ERROR);
  ASSERT_EQ(Cpt("B")->SetProbabilities(Doubles({0.5, 0.5, 0.0, 0.2, 0.3, 0.5})), VYN_NO_ERROR);
  ASSERT_EQ(Cpt("C")->SetProbabilities(Doubles({1.0, 0.0, 1.0, 0.0, 0.4, 0.6})), VYN_NO_ERROR);
  if (c.temporal) {
    // A plate node's children are plate nodes first.
    for (const char* id : {"C", "B", "A"}) ASSERT_EQ(net.SetTemporalType(H(id), VYN_TEMPORAL_PLATE), VYN_NO_ERROR);
  }
  ASSERT_EQ(Enter(c.entered, false), VYN_NO_ERROR) << c.entered.node;
  ASSERT_EQ(LogCount(), 0);
  const auto before = Observations();

  EXPECT_EQ(Enter(c.refused, c.temporal), VYN_OUT_OF_RANGE);
  EXPECT_EQ(vyntest::LoggedMessages(), c.messages);
  EXPECT_EQ(ErrorH.GetLastError(), VYN_OUT_OF_RANGE);
  EXPECT_EQ(Observations(), before);
}

INSTANTIATE_TEST_SUITE_P(Orders, ChainConflictTest, ::testing::ValuesIn(kChainCases),
                         [](const ::testing::TestParamInfo<ChainCase>& param) {
                           return std::string(param.param.name);
                         });

// Soft evidence is checked as hard evidence at each outcome it gives weight
// would be: refused when the evidence entered rules out every one of them,
// and hard evidence is refused when it leaves soft evidence entered before
// no such outcome. A longer chain, built with the engine's own kinds:
//
//   A (a0, a1) ---> B (b0, b1, b2) ---> C (c0, c1) ---> D (d0, d1)      E (e0, e1)
//
// a0 rules out b2, C = c1 exactly when B = b2, D copies C; E stands apart.
struct SoftCase {
  const char* name;
  std::vector<Entry> entered;
  Entry tried;
  std::vector<std::string> messages;  // empty: the tried evidence is taken
};

void PrintTo(const SoftCase& c, std::ostream* os) { *os << c.name; }

std::string RefusedSoft(const char* node) {
  return std::string("Soft evidence on node [") + node + "] conflicts with the evidence already entered";
}

const SoftCase kSoftCases[] = {
    // Refused soft evidence, after the hard evidence that rules it out.
    {"SoftCAfterA", {Hard("A", 0)}, Soft("C", {0.0, 1.0}), {RefusedSoft("C")}},
    {"SoftDAfterA", {Hard("A", 0)}, Soft("D", {0.0, 1.0}), {RefusedSoft("D")}},
    {"SoftBAfterA", {Hard("A", 0)}, Soft("B", {0.0, 0.0, 1.0}), {RefusedSoft("B")}},
    {"SoftDAgainstForcedD", {Hard("C", 0)}, Soft("D", {0.0, 1.0}), {RefusedSoft("D")}},
    // D = d1 forces C, then B = b2, then A = a1.
    {"SoftAAgainstForcedA", {Hard("D", 1)}, Soft("A", {1.0, 0.0}), {RefusedSoft("A")}},
    // C's hard evidence c0, which the soft evidence was to replace, stays.
    {"SoftCReplacingHardC", {Hard("A", 0), Hard("C", 0)}, Soft("C", {0.0, 1.0}), {RefusedSoft("C")}},
    // Refused hard evidence, after the soft evidence it would rule out.
    {"AAfterSoftC", {Soft("C", {0.0, 1.0})}, Hard("A", 0), {kRefusedA0}},
    {"AAfterSoftD", {Soft("D", {0.0, 1.0})}, Hard("A", 0), {kRefusedA0}},
    {"AAfterSoftB", {Soft("B", {0.0, 0.0, 1.0})}, Hard("A", 0), {kRefusedA0}},
    {"AAfterSoftEAndSoftD", {Soft("E", {0.2, 0.8}), Soft("D", {0.0, 1.0})}, Hard("A", 0), {kRefusedA0}},
    // Taken: an outcome of positive weight stays possible.
    {"SoftCOfBothAfterA", {Hard("A", 0)}, Soft("C", {0.3, 0.7}), {}},
    {"SoftCAfterOtherA", {Hard("A", 1)}, Soft("C", {0.0, 1.0}), {}},
    {"SoftDAfterOtherA", {Hard("A", 1)}, Soft("D", {0.0, 1.0}), {}},
    {"SoftDConfirmingForcedD", {Hard("C", 1)}, Soft("D", {0.1, 0.9}), {}},
    {"AAfterSoftCOfBoth", {Soft("C", {0.3, 0.7})}, Hard("A", 0), {}},
    {"OtherAAfterSoftD", {Soft("D", {0.0, 1.0})}, Hard("A", 1), {}},
    {"EAfterSoftDAndA", {Hard("A", 1), Soft("D", {0.0, 1.0})}, Hard("E", 0), {}},
};

class SoftChainTest : public vyntest::VynTest {
 protected:
  void SetUp() override {
    VynTest::SetUp();
    ASSERT_EQ(kinds.result, VYN_NO_ERROR);
    vyntest::Builder b(net);
    a = b.Cpt("A", 2, {}, {0.4, 0.6});
    bb = b.Cpt("B", 3, {a}, {0.5, 0.5, 0.0, 0.2, 0.3, 0.5});
    c = b.Cpt("C", 2, {bb}, {1.0, 0.0, 1.0, 0.0, 0.0, 1.0});
    d = b.Cpt("D", 2, {c}, {1.0, 0.0, 0.0, 1.0});
    e = b.Cpt("E", 2, {}, {0.5, 0.5});
    const std::pair<int, VYN_stringArray> names[] = {{a, vyntest::Strings({"a0", "a1"})},
                                                     {bb, vyntest::Strings({"b0", "b1", "b2"})},
                                                     {c, vyntest::Strings({"c0", "c1"})},
                                                     {d, vyntest::Strings({"d0", "d1"})},
                                                     {e, vyntest::Strings({"e0", "e1"})}};
    for (const auto& n : names) ASSERT_EQ(net.GetNode(n.first)->Definition()->RenameOutcomes(n.second), VYN_NO_ERROR);
  }

  VYN_nodeValue* Value(const char* id) { return net.GetNode(net.FindNode(id))->Value(); }

  int Enter(const Entry& entry) {
    VYN_nodeValue* v = Value(entry.node);
    return entry.outcome < 0 ? v->SetSoftEvidence(entry.soft) : v->SetEvidence(entry.outcome);
  }

  // Each node's observation: its evidence bits, observed outcome and soft
  // evidence.
  std::vector<std::tuple<int, int, std::vector<double>>> Observations() {
    std::vector<std::tuple<int, int, std::vector<double>>> out;
    const int bits =
        VYN_VALUE_EVIDENCE | VYN_VALUE_PROPAGATED_EVIDENCE | VYN_VALUE_CONTROLLED | VYN_VALUE_SOFT_EVIDENCE;
    for (int h = net.GetFirstNode(); h >= 0; h = net.GetNextNode(h)) {
      VYN_nodeValue* v = net.GetNode(h)->Value();
      std::vector<double> soft;
      v->GetSoftEvidence(soft);
      out.emplace_back(v->GetValueFlags() & bits, v->GetEvidence(), soft);
    }
    return out;
  }

  // Each node's beliefs and whether they are valid.
  std::vector<std::pair<bool, std::vector<double>>> Beliefs() {
    std::vector<std::pair<bool, std::vector<double>>> out;
    for (int h = net.GetFirstNode(); h >= 0; h = net.GetNextNode(h)) {
      out.emplace_back(net.GetNode(h)->Value()->IsValueValid(), vyntest::Beliefs(net, h));
    }
    return out;
  }

  // Every belief is that of the joint distribution with the evidence.
  void ExpectExactBeliefs(const std::string& what) {
    ASSERT_EQ(net.UpdateBeliefs(), VYN_NO_ERROR) << what;
    vyntest::ExpectBeliefs(net, vyntest::Enumerate(net), {a, bb, c, d, e}, 1e-9, what);
  }

  vyntest::BuiltInKinds kinds;
  VYN_network net;
  int a = -1, bb = -1, c = -1, d = -1, e = -1;
};

class SoftConflictTest : public SoftChainTest, public ::testing::WithParamInterface<SoftCase> {};

// A refusal answers -2, logs its message and leaves every observation as
// it was; refused soft evidence on a node without hard evidence leaves the
// beliefs too, valid as they were. Refused hard evidence is withdrawn (and
// hard evidence that refused soft evidence was to replace is put back)
// through the network, which leaves the beliefs it reached to the next
// update; that update gives the beliefs of before. Evidence taken is
// updated to the beliefs of the joint distribution.
TEST_P(SoftConflictTest, SoftEvidenceIsCheckedAsHardEvidenceAtItsOutcomes) {
  const SoftCase& k = GetParam();
  for (const Entry& entry : k.entered) ASSERT_EQ(Enter(entry), VYN_NO_ERROR) << entry.node;
  ExpectExactBeliefs("before");
  const auto observations = Observations();
  const auto beliefs = Beliefs();

  const int res = Enter(k.tried);
  if (k.messages.empty()) {
    ASSERT_EQ(res, VYN_NO_ERROR);
    ExpectExactBeliefs("after");
    return;
  }
  ExpectMessages();
  EXPECT_EQ(res, VYN_OUT_OF_RANGE);
  EXPECT_EQ(vyntest::TakeLoggedMessages(), k.messages);
  EXPECT_EQ(Observations(), observations);
  if (k.tried.outcome < 0 && (Value(k.tried.node)->GetValueFlags() & VYN_VALUE_EVIDENCE) == 0) {
    EXPECT_EQ(Beliefs(), beliefs);
  }
  ExpectExactBeliefs("after the refusal");
}

INSTANTIATE_TEST_SUITE_P(ChainsAndOrders, SoftConflictTest, ::testing::ValuesIn(kSoftCases),
                         [](const ::testing::TestParamInfo<SoftCase>& param) {
                           return std::string(param.param.name);
                         });

// Soft evidence that had no possible outcome before other evidence came
// (entered while relevance was off) does not make that evidence refused.
TEST_F(SoftChainTest, SoftEvidenceRuledOutBeforeLeavesOtherEvidenceAlone) {
  const int flags = net.networkFlags;
  net.networkFlags = 0;
  ASSERT_EQ(Value("A")->SetEvidence(0), VYN_NO_ERROR);
  ASSERT_EQ(Value("C")->SetSoftEvidence({0.0, 1.0}), VYN_NO_ERROR);
  net.networkFlags = flags;
  EXPECT_EQ(Value("E")->SetEvidence(0), VYN_NO_ERROR);
  EXPECT_EQ(Value("E")->GetEvidence(), 0);
}

// A table without the dimension of its parent cannot be read by the parents'
// outcomes: its node is passed over instead of being read as if it had it.
//
//   A[0] (3 outcomes) ---> T[3] (table {1, 0}, no dimension for A)
TEST_F(RelevanceTest, TablesWithoutTheShapeOfTheirParentsArePassedOver) {
  BuildDeterministicChain();
  Add("T", VYN_TRUTHTABLE);
  ASSERT_EQ(net.AddArc(H("A"), H("T")), VYN_NO_ERROR);

  // Read as (A, T), the table would force T = 0 under A = 0 and then find
  // T = 1 forced as well.
  ASSERT_EQ(Value("A")->SetEvidence(0), VYN_NO_ERROR);
  EXPECT_FALSE(Value("T")->IsObserved());

  // Read as (A, T), T = 1 under A = 1 would be impossible.
  ASSERT_EQ(Value("A")->SetEvidence(1), VYN_NO_ERROR);
  EXPECT_EQ(Value("T")->SetEvidence(1), VYN_NO_ERROR);
  EXPECT_EQ(Value("T")->GetEvidence(), 1);
  EXPECT_EQ(Value("A")->GetEvidence(), 1);
}

// While no value is observed the network skips the whole-table work of a
// change and walks only below the changed node; while no value that a walk
// could invalidate is valid (evidence entered piece after piece, with no
// update between) it skips the walk. A seeded mix of changes on random
// networks, applied to two equal networks of which one is always told that
// a value may be observed and one valid (so it takes every step), must
// leave the same values valid and observed in both, and answer every change
// alike. Before some steps every unobserved value is made valid (as by an
// update), before others a few, before the rest none. Some networks start
// as a star (the first node a parent of every other) whose last node is a
// child of every other node, so that evidence is set and cleared child by
// child and arcs come and go beside it. The full network derives the
// propagated evidence afresh at every change, the other only where the
// change can alter it.
TEST(RelevanceShortcutTest, ChangesWithoutEvidenceInvalidateAsTheFullWalk) {
  ErrorH.Flush();
  ASSERT_EQ(VYN_node::RegisterKind({VYN_CPT, VYN_BELIEFVECTOR, &NewCpt, &NewBeliefs, &CopyCpt,
                                    &CopyBeliefs}),
            VYN_NO_ERROR);
  std::mt19937 rng(2026);
  auto states = [](VYN_network& n) {
    std::string out;
    for (int h = n.GetFirstNode(); h >= 0; h = n.GetNextNode(h)) {
      out += std::to_string(n.GetNode(h)->Value()->GetValueFlags() &
                            (VYN_VALUE_VALID | VYN_VALUE_EVIDENCE | VYN_VALUE_PROPAGATED_EVIDENCE));
      out += ' ';
    }
    return out;
  };
  for (int trial = 0; trial < 60; ++trial) {
    VYN_network fast, full;
    const int n = 12;
    const bool star = trial % 3 == 0;
    for (VYN_network* net : {&fast, &full}) {
      for (int i = 0; i < n; ++i) ASSERT_EQ(net->AddNode(VYN_CPT, ("N" + std::to_string(i)).c_str()), i);
      for (int i = 1; star && i < n; ++i) ASSERT_EQ(net->AddArc(0, i), VYN_NO_ERROR);
      for (int i = 1; star && i < n - 1; ++i) ASSERT_EQ(net->AddArc(i, n - 1), VYN_NO_ERROR);
    }
    for (int step = 0; step < 60; ++step) {
      SCOPED_TRACE(testing::Message() << "trial " << trial << ", step " << step);
      int a = static_cast<int>(rng() % n), b = static_cast<int>(rng() % n);
      unsigned kind = rng() % 12;
      // Tables of ones and zeros now and then, so that evidence forces others.
      bool deterministic = rng() % 2 == 0;
      unsigned seed = rng();
      const unsigned validate = rng() % 3;  // all, a few, none
      const unsigned pick = rng();
      int results[2] = {0, 0};
      for (VYN_network* net : {&fast, &full}) {
        for (int h = net->GetFirstNode(); h >= 0; h = net->GetNextNode(h)) {
          VYN_nodeValue* v = net->GetNode(h)->Value();
          const bool chosen = validate == 0 || (validate == 1 && (pick >> h) % 4 == 0);
          if (chosen && !v->IsObserved()) v->SetValueFlag(VYN_VALUE_VALID);
        }
        if (net == &full) {
          net->NoteObservedValue();
          net->NoteValueFlags(-1, VYN_VALUE_VALID, VYN_VALUE_VALID);
        }
        VYN_nodeValue* value = net->GetNode(a)->Value();
        int res = 0;
        if (kind < 3) {
          res = net->AddArc(std::min(a, b), std::max(a, b));  // arcs go up in handle order: no cycles
        } else if (kind < 5) {
          res = net->RemoveArc(std::min(a, b), std::max(a, b));
        } else if (kind < 8) {
          auto* cpt = dynamic_cast<VYN_cpt*>(net->GetNode(a)->Definition());
          std::mt19937 fill(seed);
          std::vector<double> table;
          // A copy of the first parent ignores the others, so that observing
          // it forces the node however many parents it has.
          const bool copies = deterministic && seed % 3 == 0;
          const int size = cpt->GetSize();
          for (int k = 0; k < size; k += 2) {
            double p = copies          ? (k < size / 2 ? 1.0 : 0.0)
                       : deterministic ? static_cast<double>(fill() % 2)
                                       : 0.1 + 0.8 * (fill() % 100) / 100.0;
            table.push_back(p);
            table.push_back(1.0 - p);
          }
          res = cpt->SetProbabilities(Doubles(table));
        } else if (kind == 8 || kind == 9) {
          res = value->SetEvidence(static_cast<int>(seed % 2));
        } else if (kind == 10) {
          res = value->IsObserved() ? value->ClearEvidence() : 0;
        } else {
          res = net->RemoveArcsFromParents(a);
        }
        results[net == &full] = res;
      }
      ASSERT_EQ(results[0], results[1]) << "kind " << kind;
      ASSERT_EQ(states(fast), states(full)) << "kind " << kind;
    }
  }
  ErrorH.Flush();  // refused arcs and impossible evidence are logged alike
}

// A hard observation is checked only against the soft evidence that its
// consequences can reach; none that it leaves without a possible outcome
// may be missed. Seeded random networks whose tables are often ones and
// zeros (so that observations force other nodes through chains), with soft
// evidence on some nodes, take observations one by one: after each one
// taken, every soft evidence that had an outcome it could take before
// (CheckSoftEvidencePossible, which tries it as hard evidence at each
// outcome of positive weight) still has one.
TEST(SoftEvidenceReachTest, NoObservationTakenLeavesSoftEvidenceWithoutRoom) {
  ErrorH.Flush();
  vyntest::BuiltInKinds kinds;
  ASSERT_EQ(kinds.result, VYN_NO_ERROR);
  std::mt19937 rng(2027);
  int taken = 0, refused = 0;
  for (int trial = 0; trial < 200; ++trial) {
    SCOPED_TRACE(testing::Message() << "network " << trial);
    VYN_network net;
    const int n = 9;
    std::vector<int> outcomes;
    for (int i = 0; i < n; ++i) {
      std::vector<int> parents;
      for (int p = 0; p < i; ++p) {
        if (rng() % 3 == 0 && parents.size() < 2) parents.push_back(p);
      }
      const int own = 2 + static_cast<int>(rng() % 2);
      int rows = 1;
      for (int p : parents) rows *= outcomes[static_cast<std::size_t>(p)];
      vyntest::Table table;
      for (int r = 0; r < rows; ++r) {
        // A row of one 1 (half of them), a row with zeros, or one without.
        const unsigned kind = rng() % 4 < 2 ? 0 : 1 + rng() % 2;
        const int one = static_cast<int>(rng() % static_cast<unsigned>(own));
        for (int k = 0; k < own; ++k) {
          if (kind == 0) {
            table.push_back(k == one ? 1.0 : 0.0);
          } else {
            table.push_back(kind == 1 && k != one && rng() % 2 == 0 ? 0.0 : 1.0 / own);
          }
        }
      }
      vyntest::Builder(net).Cpt("N" + std::to_string(i), own, parents, table);
      outcomes.push_back(own);
    }
    ErrorH.Flush();  // rows of zeros and ones need not sum to 1
    for (int k = 0; k < 4; ++k) {
      // Weight on one outcome alone, or on some.
      const int h = static_cast<int>(rng() % n);
      const bool single = rng() % 2 == 0;
      std::vector<double> weights;
      for (int o = 0; o < outcomes[static_cast<std::size_t>(h)]; ++o) {
        weights.push_back(single || rng() % 2 == 0 ? 0.0 : 1.0);
      }
      weights[rng() % weights.size()] = 1.0;
      net.GetNode(h)->Value()->SetSoftEvidence(weights);  // may be refused
    }
    ErrorH.Flush();
    // The nodes with soft evidence and whether it has room.
    auto rooms = [&net]() {
      std::vector<std::pair<int, bool>> out;
      for (int h = net.GetFirstNode(); h >= 0; h = net.GetNextNode(h)) {
        std::vector<double> weights;
        if (net.GetNode(h)->Value()->GetSoftEvidence(weights) != VYN_NO_ERROR) continue;
        out.emplace_back(h, net.CheckSoftEvidencePossible(h, weights) == VYN_NO_ERROR);
      }
      ErrorH.Flush();
      return out;
    };
    for (int step = 0; step < 6; ++step) {
      const int h = static_cast<int>(rng() % n);
      VYN_nodeValue* value = net.GetNode(h)->Value();
      if (value->IsObserved()) continue;
      const int outcome = static_cast<int>(rng() % static_cast<unsigned>(outcomes[static_cast<std::size_t>(h)]));
      const auto before = rooms();
      const int res = value->SetEvidence(outcome);
      ErrorH.Flush();
      if (res != VYN_NO_ERROR) {
        ++refused;
        continue;
      }
      ++taken;
      for (const auto& after : rooms()) {
        for (const auto& was : before) {
          if (was.first == after.first && was.first != h) {
            EXPECT_FALSE(was.second && !after.second)
                << "N" << h << " = " << outcome << " left the soft evidence on N" << after.first << " no room";
          }
        }
      }
    }
  }
  // The networks take observations and refuse some.
  EXPECT_GT(taken, 200);
  EXPECT_GT(refused, 50);
}

// Evidence entered one observation after another after an update, nothing
// updated between, then cleared one after another (with one more update
// halfway through the entries): after each change every belief left valid
// is the oracle's for the evidence that stands, and the walks that go on
// over the marks of the earlier ones leave valid exactly the beliefs that
// walks started afresh leave (a second network takes the same changes, each
// after another use of the walk marks, CleanFlag, which starts its walk
// afresh). Seeded random networks (bruteforce.h: CPTs with deterministic
// rows and noisy-MAX nodes, so that evidence forces others too) and random
// influence diagrams (the valid beliefs and expected utilities compared
// only), with relevance and determination on, and relevance alone;
// observations at random outcomes that the oracle finds possible.
TEST(WalkRunTest, EvidenceEnteredOrClearedInTurnInvalidatesAsFreshWalks) {
  ErrorH.Flush();
  vyntest::BuiltInKinds kinds;
  ASSERT_EQ(kinds.result, VYN_NO_ERROR);
  auto validity = [](VYN_network& net) {
    std::string out;
    for (int h = net.GetFirstNode(); h >= 0; h = net.GetNextNode(h)) {
      out += net.GetNode(h)->Value()->IsValueValid() ? '1' : '0';
    }
    return out;
  };
  int checked = 0;
  for (int trial = 0; trial < 160; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    const bool diagram = trial % 4 == 3;
    const int flags = trial % 2 == 0 ? VYN_NET_RELEVANCE | VYN_NET_FUNCTION_DETERMINE : VYN_NET_RELEVANCE;
    VYN_network run;
    VYN_network fresh;
    std::vector<int> handles;
    for (VYN_network* net : {&run, &fresh}) {
      std::mt19937 build(9000u + static_cast<unsigned>(trial));
      handles.clear();
      if (diagram) {
        const vyntest::RandomDiagram d = vyntest::MakeRandomDiagram(*net, build);
        handles = d.chance;
        handles.insert(handles.end(), d.decisions.begin(), d.decisions.end());
      } else {
        handles = vyntest::MakeRandom(*net, build, 9).handles;
      }
      net->networkFlags = flags;
      ASSERT_EQ(net->UpdateBeliefs(), VYN_NO_ERROR) << ErrorH.GetLastErrorMessage();
    }
    std::mt19937 rng(77u + static_cast<unsigned>(trial));
    std::vector<int> entered;
    // One change on both networks; then the same beliefs are valid, and
    // those of the first network are the oracle's.
    auto change = [&](const std::function<int(VYN_network&)>& apply) {
      fresh.CleanFlag(VYN_ENTRY_VISITED);
      const int res = apply(run);
      ASSERT_EQ(apply(fresh), res);
      ErrorH.Flush();
      ASSERT_EQ(validity(run), validity(fresh));
      if (diagram) return;
      const vyntest::BruteForce truth = vyntest::Enumerate(run);
      ASSERT_GT(truth.pe, 0.0);
      for (int h : handles) {
        VYN_nodeValue* v = run.GetNode(h)->Value();
        if (!v->IsValueValid() || v->IsObserved()) continue;
        ++checked;
        const std::vector<double> got = vyntest::Beliefs(run, h);
        const std::vector<double>& want = truth.posterior.at(h);
        for (std::size_t k = 0; k < got.size(); ++k) {
          ASSERT_NEAR(got[k], want[k], 1e-9) << "stale belief of " << run.GetNode(h)->GetId();
        }
      }
    };
    const int entries = std::uniform_int_distribution<int>(2, 6)(rng);
    for (int k = 0; k < entries; ++k) {
      if (k == entries / 2) {
        change([](VYN_network& net) { return net.UpdateBeliefs(); });
      }
      const int h = handles[std::uniform_int_distribution<std::size_t>(0, handles.size() - 1)(rng)];
      if (run.GetNode(h)->Value()->IsObserved()) continue;
      const int outcome = std::uniform_int_distribution<int>(0, vyntest::Outcomes(run, h) - 1)(rng);
      if (!diagram && vyntest::Enumerate(run, {{h, outcome}}).pe == 0.0) continue;
      change([h, outcome](VYN_network& net) { return net.GetNode(h)->Value()->SetEvidence(outcome); });
      if (run.GetNode(h)->Value()->GetValueFlags() & VYN_VALUE_EVIDENCE) entered.push_back(h);
    }
    std::shuffle(entered.begin(), entered.end(), rng);
    for (int h : entered) {
      change([h](VYN_network& net) { return net.GetNode(h)->Value()->ClearEvidence(); });
    }
  }
  EXPECT_GT(checked, 500);
}

// Changes of structure

// Every value that is not observed is invalid; "" or the first valid one.
std::string ValidUnobserved(VYN_network& net) {
  for (int h = net.GetFirstNode(); h >= 0; h = net.GetNextNode(h)) {
    VYN_nodeValue* v = net.GetNode(h)->Value();
    if (v->IsValueValid() && !v->IsObserved()) return net.GetNode(h)->GetId() + std::string(" is valid");
  }
  return "";
}

// An observed node's beliefs are its evidence over its present outcomes,
// and valid; "" or what differs.
std::string ObservedBeliefs(VYN_network& net) {
  for (int h = net.GetFirstNode(); h >= 0; h = net.GetNextNode(h)) {
    VYN_nodeValue* v = net.GetNode(h)->Value();
    if (!v->IsObserved()) continue;
    std::vector<double> want(static_cast<std::size_t>(vyntest::Outcomes(net, h)), 0.0);
    want[static_cast<std::size_t>(v->GetEvidence())] = 1.0;
    if (!v->IsValueValid() || vyntest::Beliefs(net, h) != want) {
      return net.GetNode(h)->GetId() + std::string(v->IsValueValid() ? " holds " : " is not valid, holding ") +
             ::testing::PrintToString(vyntest::Beliefs(net, h));
    }
  }
  return "";
}

// An update with the algorithm answers 0 and leaves every node valid at the
// enumeration's beliefs; "" or what is wrong. afresh: every belief is
// invalidated first, else the update starts from what the change left.
std::string UpdatedAsEnumerated(VYN_network& net, int algorithm, bool afresh) {
  net.SetDefaultBNAlgorithm(algorithm);
  if (afresh) net.InvalidateAllBeliefs();
  const int res = net.UpdateBeliefs();
  if (res != VYN_NO_ERROR) return "the update answered " + std::to_string(res) + ": " + ErrorH.GetLastErrorMessage();
  const vyntest::BruteForce truth = vyntest::Enumerate(net);
  for (int h = net.GetFirstNode(); h >= 0; h = net.GetNextNode(h)) {
    if (!net.GetNode(h)->Value()->IsValueValid()) return net.GetNode(h)->GetId() + std::string(" is not valid");
    const std::vector<double> got = vyntest::Beliefs(net, h);
    const std::vector<double>& want = truth.posterior.at(h);
    bool same = got.size() == want.size();
    for (std::size_t k = 0; same && k < got.size(); ++k) same = std::fabs(got[k] - want[k]) <= 1e-9;
    if (!same) {
      return net.GetNode(h)->GetId() + std::string(" is ") + ::testing::PrintToString(got) + ", enumeration gives " +
             ::testing::PrintToString(want);
    }
  }
  return ObservedBeliefs(net);
}

struct StructureCase {
  const char* name;
  bool observeC;  // C = State0 before the change
  std::function<int(VYN_network&)> change;
  // What the change logs, "" for nothing.
  const char* message = "";
};

void PrintTo(const StructureCase& c, std::ostream* os) { *os << c.name; }

VYN_node& NodeOf(VYN_network& net, const char* id) { return *net.GetNode(net.FindNode(id)); }

const StructureCase kStructureCases[] = {
    {"TypeOfAParentToCast", false, [](VYN_network& net) { return NodeOf(net, "R").ChangeType(VYN_CAST); },
     "The type change of node [R] to CAST removes the arc from node [R] to node [C]"},
    {"TypeOfAParentToDemorgan", true, [](VYN_network& net) { return NodeOf(net, "R").ChangeType(VYN_DEMORGAN); },
     "The type change of node [R] to DEMORGAN removes the arc from node [R] to node [C]"},
    // From a gate to a canonical kind: the node has outcomes and a table.
    {"TypeFromAGateToNoisyMax", true,
     [](VYN_network& net) {
       const int res = NodeOf(net, "F").ChangeType(VYN_CAST);
       return res != VYN_NO_ERROR ? res : NodeOf(net, "F").ChangeType(VYN_NOISY_MAX);
     },
     "The type change of node [F] to CAST removes the arc from node [F] to node [G]"},
    {"TypeFromAGateToNoisyAdder", false,
     [](VYN_network& net) {
       const int res = NodeOf(net, "R").ChangeType(VYN_DEMORGAN);
       return res != VYN_NO_ERROR ? res : NodeOf(net, "R").ChangeType(VYN_NOISY_ADDER);
     },
     "The type change of node [R] to DEMORGAN removes the arc from node [R] to node [C]"},
    {"TypeOfTheCollider", true, [](VYN_network& net) { return NodeOf(net, "C").ChangeType(VYN_NOISY_MAX); }},
    {"ArcRemoved", false, [](VYN_network& net) { return net.RemoveArc(net.FindNode("A"), net.FindNode("C")); }},
    {"ArcAdded", true, [](VYN_network& net) { return net.AddArc(net.FindNode("F"), net.FindNode("C")); }},
    {"OutcomeInsertedOnAnObservedNode", true,
     [](VYN_network& net) { return NodeOf(net, "C").Definition()->InsertOutcome(1, "Between"); }},
    {"OutcomeAddedOnAnObservedNode", true,
     [](VYN_network& net) { return NodeOf(net, "C").Definition()->AddOutcome("Last"); }},
    {"OutcomesReorderedOnAnObservedNode", true,
     [](VYN_network& net) { return NodeOf(net, "C").Definition()->ChangeOrderOfOutcomes(vyntest::Ints({1, 0})); }},
    {"PlateAndBackOnAnObservedNode", true,
     [](VYN_network& net) {
       const int res = net.SetTemporalType(net.FindNode("C"), VYN_TEMPORAL_PLATE);
       return res != VYN_NO_ERROR ? res : net.SetTemporalType(net.FindNode("C"), VYN_TEMPORAL_NORMAL);
     }},
    {"DefinitionAssigned", true,
     [](VYN_network& net) { return *NodeOf(net, "R").Definition() = *NodeOf(net, "F").Definition(); }},
};

const int kFlagSettings[] = {VYN_NET_RELEVANCE | VYN_NET_FUNCTION_DETERMINE, VYN_NET_RELEVANCE, 0};

// The probability of the evidence hides the evidence for a while and shows
// it again: an observed node holds its evidence as its beliefs afterwards
// also where a change of structure came before.
TEST(StructureEvidenceTest, ProbabilityOfTheEvidenceLeavesObservedBeliefsValid) {
  ErrorH.Flush();
  vyntest::BuiltInKinds kinds;
  ASSERT_EQ(kinds.result, VYN_NO_ERROR);
  for (int flags : kFlagSettings) {
    SCOPED_TRACE("flags " + std::to_string(flags));
    VYN_network net;
    vyntest::Builder build(net);
    const int a = build.Cpt("A", 2, {}, {1, 0});
    const int b = build.Cpt("B", 3, {a}, {0.7, 0.3, 0, 0, 1, 0});
    net.networkFlags = flags;
    build.Evidence(b, 1);
    const int f = build.Cpt("F", 2, {}, {0.5, 0.5});
    ASSERT_EQ(net.AddArc(a, f), VYN_NO_ERROR);
    EXPECT_EQ(ObservedBeliefs(net), "");
    for (int method = 0; method < 3; ++method) {
      double p = -1.0;
      const bool answered = method == 0   ? net.CalcProbEvidence(p, false)
                            : method == 1 ? net.CalcProbEvidence_JoinTree(p)
                                          : net.CalcProbEvidence_ChainRule(p);
      EXPECT_TRUE(answered) << ErrorH.GetLastErrorMessage();
      EXPECT_NEAR(p, 0.3, 1e-12);
      EXPECT_EQ(ObservedBeliefs(net), "") << "method " << method;
    }
    EXPECT_EQ(UpdatedAsEnumerated(net, VYN_ALG_BN_CLUSTERING, false), "");
  }
}

class StructureChangeTest : public vyntest::VynTest,
                            public ::testing::WithParamInterface<std::tuple<StructureCase, int>> {};

// A change of structure leaves no belief valid that is not evidence (with
// relevance on or off), an observed node's beliefs its evidence over its
// outcomes as they now are, and every exact algorithm then answers the
// enumeration, the first one from the state the change left.
TEST_P(StructureChangeTest, InvalidatesEveryBeliefAndTheUpdatesAnswerTheEnumeration) {
  const StructureCase& c = std::get<0>(GetParam());
  vyntest::BuiltInKinds kinds;
  ASSERT_EQ(kinds.result, VYN_NO_ERROR);
  VYN_network net;
  vyntest::Builder b(net);
  const int r = b.Cpt("R", 2, {}, {0.4, 0.6});
  const int a = b.Cpt("A", 4, {}, {0.1, 0.2, 0.3, 0.4});
  const int col = b.Cpt("C", 2, {r, a}, {0.5, 0.5, 1.7, 0, 0.2, 0.8, 0.6, 0.4, 0.3, 0.7, 0.1, 0.9, 0.5, 0.5, 0.9, 0.1});
  const int f = b.Cpt("F", 2, {}, {0.2, 0.8});
  b.Cpt("G", 2, {f}, {0.7, 0.3, 0.25, 0.75});
  if (c.observeC) b.Evidence(col, 0);
  net.networkFlags = std::get<1>(GetParam());
  ASSERT_EQ(net.UpdateBeliefs(), VYN_NO_ERROR) << ErrorH.GetLastErrorMessage();

  ExpectMessages();
  ASSERT_EQ(c.change(net), VYN_NO_ERROR) << ErrorH.GetLastErrorMessage();
  EXPECT_EQ(vyntest::TakeLoggedMessages(),
            *c.message == '\0' ? std::vector<std::string>{} : std::vector<std::string>{c.message});
  EXPECT_EQ(ValidUnobserved(net), "");
  EXPECT_EQ(ObservedBeliefs(net), "");
  bool first = true;
  for (int algorithm : {VYN_ALG_BN_CLUSTERING, VYN_ALG_BN_PEARL, VYN_ALG_BN_NEW_CLUSTERING, VYN_ALG_BN_LINEAR_DECOMP,
                        VYN_ALG_BN_RECURSIVE_DECOMP}) {
    EXPECT_EQ(UpdatedAsEnumerated(net, algorithm, !first), "") << "algorithm " << algorithm;
    first = false;
  }
  ErrorH.Flush();
}

INSTANTIATE_TEST_SUITE_P(
    ChangesAndFlags, StructureChangeTest,
    ::testing::Combine(::testing::ValuesIn(kStructureCases), ::testing::ValuesIn(kFlagSettings)),
    [](const ::testing::TestParamInfo<std::tuple<StructureCase, int>>& p) {
      const int flags = std::get<1>(p.param);
      return std::string(std::get<0>(p.param).name) +
             (flags == 0 ? "_RelevanceOff" : flags == VYN_NET_RELEVANCE ? "_WithoutDetermination" : "");
    });

// An outcome edit of a node that evidence forces, with soft evidence beside
// the forced outcome (or none): both follow the outcomes (A = State0 forces
// B, a copy of A, into the outcome State0 had), and B's beliefs are its
// forced outcome over its outcomes as they now are.
struct ForcedEditCase {
  const char* name;
  std::function<int(VYN_nodeDefinition&)> edit;
  int forced;                   // B's forced outcome afterwards
  std::vector<double> weights;  // B's soft evidence afterwards; none when empty
};

void PrintTo(const ForcedEditCase& c, std::ostream* os) { *os << c.name; }

int AssignThreeOutcomes(VYN_nodeDefinition& d) {
  VYN_network& net = *d.Network();
  vyntest::Builder build(net);
  const int s = build.Cpt("S", 3, {net.FindNode("A")}, {1, 0, 0, 0, 1, 0});
  return d = *net.GetNode(s)->Definition();
}

const ForcedEditCase kForcedEditCases[] = {
    {"Reordered", [](VYN_nodeDefinition& d) { return d.ChangeOrderOfOutcomes(vyntest::Ints({1, 0})); }, 1, {0.6, 0.4}},
    {"InsertedBefore", [](VYN_nodeDefinition& d) { return d.InsertOutcome(0, "First"); }, 1, {0, 0.4, 0.6}},
    {"Appended", [](VYN_nodeDefinition& d) { return d.AddOutcome("Last"); }, 0, {0.4, 0.6, 0}},
    {"TypeChanged",
     [](VYN_nodeDefinition& d) { return d.Network()->GetNode(d.Handle())->ChangeType(VYN_TRUTHTABLE); }, 0,
     {0.4, 0.6}},
    // A definition of three outcomes for the same parent, taken over whole.
    {"AssignedWithAnotherNumberOfOutcomes", AssignThreeOutcomes, 0, {0.4, 0.6, 0}},
    {"AssignedWithAnotherNumberOfOutcomesWithoutSoftEvidence", AssignThreeOutcomes, 0, {}},
};

class ForcedEditTest : public vyntest::VynTest, public ::testing::WithParamInterface<ForcedEditCase> {};

TEST_P(ForcedEditTest, SoftEvidenceBesideAForcedOutcomeFollowsTheOutcomes) {
  const ForcedEditCase& c = GetParam();
  vyntest::BuiltInKinds kinds;
  ASSERT_EQ(kinds.result, VYN_NO_ERROR);
  VYN_network net;
  vyntest::Builder build(net);
  const int a = build.Cpt("A", 2, {}, {0.3, 0.7});
  const int b = build.Cpt("B", 2, {a}, {1, 0, 0, 1});
  build.Evidence(a, 0);
  VYN_nodeValue* value = net.GetNode(b)->Value();
  ASSERT_EQ(value->GetValueFlags() & VYN_VALUE_PROPAGATED_EVIDENCE, VYN_VALUE_PROPAGATED_EVIDENCE);
  if (!c.weights.empty()) {
    ASSERT_EQ(value->SetSoftEvidence({0.4, 0.6}), VYN_NO_ERROR);
  }

  ASSERT_EQ(c.edit(*net.GetNode(b)->Definition()), VYN_NO_ERROR) << ErrorH.GetLastErrorMessage();
  value = net.GetNode(b)->Value();
  EXPECT_EQ(value->GetValueFlags() & VYN_VALUE_PROPAGATED_EVIDENCE, VYN_VALUE_PROPAGATED_EVIDENCE);
  EXPECT_EQ(value->GetEvidence(), c.forced);
  std::vector<double> weights;
  EXPECT_EQ(value->GetSoftEvidence(weights), c.weights.empty() ? VYN_OUT_OF_RANGE : VYN_NO_ERROR);
  EXPECT_EQ(weights, c.weights);
  EXPECT_EQ(ObservedBeliefs(net), "");
  EXPECT_EQ(UpdatedAsEnumerated(net, VYN_ALG_BN_CLUSTERING, false), "");
  // The probability of the hard evidence given the soft evidence.
  const double want = vyntest::Enumerate(net).pe / vyntest::Enumerate(net, {}, false).pe;
  for (bool chainRule : {false, true}) {
    double p = -1.0;
    EXPECT_TRUE(net.CalcProbEvidence(p, chainRule)) << ErrorH.GetLastErrorMessage();
    EXPECT_NEAR(p, want, 1e-9);
  }
}

INSTANTIATE_TEST_SUITE_P(Edits, ForcedEditTest, ::testing::ValuesIn(kForcedEditCases),
                         [](const ::testing::TestParamInfo<ForcedEditCase>& p) { return std::string(p.param.name); });


// A noisy-MAX C of binary parents P0 ... (outcome 0 present, 1 absent) and
// no leak: P0 present makes C present for sure, every other parent present
// makes it so with 0.9. From 21 parents on its derived table is too large
// to scan, and from 31 on to build: the checks then read the weights, and
// find the same.
class NoisyMaxEvidenceTest : public vyntest::VynTest, public ::testing::WithParamInterface<int> {
 protected:
  // The engine's own kinds, whatever other tests of the program registered.
  vyntest::BuiltInKinds kinds;
};

TEST_P(NoisyMaxEvidenceTest, ConsequencesAreCheckedWhateverItsSize) {
  ExpectMessages();
  ASSERT_EQ(kinds.result, VYN_NO_ERROR);
  const int n = GetParam();
  VYN_network net;
  vyntest::Builder b(net);
  std::vector<int> parents;
  vyntest::Table weights;
  for (int i = 0; i < n; ++i) {
    parents.push_back(b.Cpt("P" + std::to_string(i), 2, {}, {0.5, 0.5}));
    weights.insert(weights.end(), {i == 0 ? 1.0 : 0.9, i == 0 ? 0.0 : 0.1, 0.0, 1.0});
  }
  weights.insert(weights.end(), {0.0, 1.0});
  const int c = b.Max("C", 2, parents, weights);
  auto observedAt = [&net](int h) { return net.GetNode(h)->Value()->IsObserved() ? net.GetNode(h)->Value()->GetEvidence() : -1; };

  // C absent: P0 cannot be present.
  ASSERT_EQ(net.GetNode(c)->Value()->SetEvidence(1), VYN_NO_ERROR);
  EXPECT_EQ(observedAt(parents[0]), 1);
  EXPECT_EQ(observedAt(parents[1]), -1);
  ASSERT_EQ(net.GetNode(c)->Value()->ClearEvidence(), VYN_NO_ERROR);

  // Every other parent absent: C present needs P0 present.
  for (std::size_t i = 1; i < parents.size(); ++i) b.Evidence(parents[i], 1);
  ASSERT_EQ(net.GetNode(c)->Value()->SetEvidence(0), VYN_NO_ERROR);
  EXPECT_EQ(observedAt(parents[0]), 0);
  ASSERT_EQ(net.GetNode(c)->Value()->ClearEvidence(), VYN_NO_ERROR);

  // With P0 absent too, every parent is: C is forced absent, and C present
  // is refused.
  b.Evidence(parents[0], 1);
  EXPECT_EQ(observedAt(c), 1);
  ErrorH.Flush();
  EXPECT_EQ(net.GetNode(c)->Value()->SetEvidence(0), VYN_OUT_OF_RANGE);
  EXPECT_STREQ(ErrorH.GetLastErrorMessage(), "Outcome [State0] of node [C] conflicts with the evidence already entered");
  EXPECT_EQ(observedAt(c), 1);
  ErrorH.Flush();
  // A table that large was never built for the checks.
  if (n > 20) {
    const auto* noisy = dynamic_cast<VYN_ciDefinition*>(net.GetNode(c)->Definition());
    ASSERT_NE(noisy, nullptr);
    EXPECT_EQ(noisy->GetCiFlags() & VYN_CI_CPT_CURRENT, 0);
  }
}

std::string ParentsName(const ::testing::TestParamInfo<int>& param) { return std::to_string(param.param) + "Parents"; }

INSTANTIATE_TEST_SUITE_P(Parents, NoisyMaxEvidenceTest, ::testing::Values(4, 24, 31), ParentsName);

// A noisy-adder of 31 binary parents has a derived table of more than 2^31
// entries, which cannot be built: evidence on it cannot be checked, and is
// refused without being entered.
class NoisyAdderEvidenceTest : public vyntest::VynTest {
 protected:
  vyntest::BuiltInKinds kinds;
};

TEST_F(NoisyAdderEvidenceTest, EvidenceThatCannotBeCheckedIsNotEntered) {
  ExpectMessages();
  ASSERT_EQ(kinds.result, VYN_NO_ERROR);
  VYN_network net;
  vyntest::Builder b(net);
  std::vector<int> parents;
  for (int i = 0; i < 31; ++i) parents.push_back(b.Cpt("P" + std::to_string(i), 2, {}, {0.5, 0.5}));
  const int c = b.Node(VYN_NOISY_ADDER, "C", 3, parents);
  ErrorH.Flush();
  EXPECT_EQ(net.GetNode(c)->Value()->SetEvidence(1), VYN_OUT_OF_MEMORY);
  EXPECT_EQ(vyntest::TakeLoggedMessages(),
            std::vector<std::string>{"Node [C] cannot build its derived table: it would hold 6442450944 entries, more "
                                     "than the limit of 2147483647"});
  EXPECT_FALSE(net.GetNode(c)->Value()->IsObserved());
}

}  // namespace
}  // namespace relevance_test
