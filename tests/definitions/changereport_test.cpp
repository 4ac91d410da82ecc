// Every setter that changes what a node's table says reports the change, so
// that the forced outcomes and the beliefs left valid are those of the
// tables as they now are; a setter that runs out of memory leaves its
// definition as it was and says so.
//
//   Chance networks            Influence diagram       Hybrid
//
//      A           P               D                    X (continuous)
//     / \          |              / \                    .
//    C   E         N             U1  U2                  .
//                                 \  /                   .
//                                  M (multi-attribute)
#include "definitions/cidefinition.h"
#include "definitions/defcpt.h"
#include "definitions/defmau.h"
#include "definitions/defnoisyadder.h"
#include "definitions/defnoisymax.h"
#include "definitions/deftable.h"
#include "definitions/deftruthtable.h"
#include "equations/defhybrid.h"
#include "equations/helement.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodeval.h"

#include "../common/allocfail.h"
#include "../common/bruteforce.h"
#include "../common/netbuild.h"
#include "../common/vyntest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using vyntest::Builder;
using vyntest::Doubles;
using vyntest::Ints;

VYN_nodeDefinition& Def(VYN_network& net, int h) { return *net.GetNode(h)->Definition(); }

template <class Kind>
Kind& As(VYN_network& net, int h) {
  return dynamic_cast<Kind&>(Def(net, h));
}

// The beliefs the network keeps valid after a change are those a fresh
// update gives; with `evidence` (the real evidence, handle -> outcome) the
// fresh beliefs and every forced outcome are the enumeration's as well.
void ExpectCurrent(VYN_network& net, const std::map<int, int>* evidence, const std::string& what) {
  SCOPED_TRACE(what);
  std::map<int, std::vector<double>> kept;
  std::map<int, int> forced;
  for (int h = net.GetFirstNode(); h >= 0; h = net.GetNextNode(h)) {
    VYN_nodeValue* v = net.GetNode(h)->Value();
    if ((v->GetValueFlags() & VYN_VALUE_PROPAGATED_EVIDENCE) != 0) forced[h] = v->GetEvidence();
    if (v->IsValueValid() && !v->IsObserved()) kept[h] = vyntest::Beliefs(net, h);
  }
  const vyntest::UpdateAnswer fresh = vyntest::AnswerUpdate(net, false, true);
  ASSERT_EQ(fresh.status, VYN_NO_ERROR) << fresh.message;
  for (const auto& entry : kept) {
    const std::string id = net.GetNode(entry.first)->GetId();
    ASSERT_EQ(fresh.beliefs.count(entry.first), 1u) << id << " was valid, and is observed after an update";
    const std::vector<double>& want = fresh.beliefs.at(entry.first);
    ASSERT_EQ(entry.second.size(), want.size()) << id;
    for (std::size_t k = 0; k < want.size(); ++k) EXPECT_NEAR(entry.second[k], want[k], 1e-9) << id << " " << k;
  }
  if (evidence == nullptr) return;
  const vyntest::BruteForce truth = vyntest::Enumerate(net, *evidence, false);
  for (const auto& entry : fresh.beliefs) {
    const std::vector<double>& want = truth.posterior.at(entry.first);
    for (std::size_t k = 0; k < want.size(); ++k) {
      EXPECT_NEAR(entry.second[k], want[k], 1e-9) << net.GetNode(entry.first)->GetId() << " " << k;
    }
  }
  for (const auto& entry : forced) {
    EXPECT_NEAR(truth.posterior.at(entry.first)[static_cast<std::size_t>(entry.second)], 1.0, 1e-9)
        << net.GetNode(entry.first)->GetId() << " forced into " << entry.second;
  }
}

// Setters of the table-defining parameters

struct SetterCase {
  const char* name;
  // Builds the network (with its evidence) and answers the evidence that
  // enumeration holds, or null for a network enumeration cannot take.
  std::function<void(VYN_network&, std::map<int, int>&, bool&)> build;
  // The change; answers the setter's status.
  std::function<int(VYN_network&)> change;
};

// A and its two children: C a truth table copying A, observed in 0 (so A
// is forced into 0), and E a CPT.
void TruthFamily(VYN_network& net, std::map<int, int>& evidence, bool& enumerate) {
  Builder b(net);
  const int a = b.Cpt("A", 2, {}, {0.5, 0.5});
  const int c = b.Node(VYN_TRUTHTABLE, "C", 2, {a});
  ASSERT_EQ(As<VYN_truthTable>(net, c).SetResultingStates(Ints({0, 1})), VYN_NO_ERROR);
  b.Cpt("E", 2, {a}, {0.9, 0.1, 0.2, 0.8});
  b.Evidence(c, 0);
  evidence[c] = 0;
  enumerate = true;
}

// D decides between two options; U1 and U2 are utilities of D; M weighs
// them.
void Diagram(VYN_network& net, std::map<int, int>&, bool& enumerate) {
  Builder b(net);
  const int d = b.Decision("D", 2, {});
  const int u1 = b.Utility("U1", {d}, {7, -5});
  const int u2 = b.Utility("U2", {d}, {2, 4});
  const int m = b.Node(VYN_MAU, "M");
  ASSERT_EQ(net.AddArc(u1, m), VYN_NO_ERROR);
  ASSERT_EQ(net.AddArc(u2, m), VYN_NO_ERROR);
  enumerate = false;
}

// P and its noisy-MAX child N, nothing observed.
void NoisyFamily(VYN_network& net, std::map<int, int>&, bool& enumerate) {
  Builder b(net);
  const int p = b.Cpt("P", 2, {}, {0.3, 0.7});
  b.Max("N", 2, {p}, {0.8, 0.2, 0, 1, 0.1, 0.9});
  enumerate = true;
}

int Node(VYN_network& net, const char* id) { return net.FindNode(id); }

const SetterCase kSetterCases[] = {
    {"TruthTableSetResultingState", TruthFamily,
     [](VYN_network& net) {
       VYN_intArray at = Ints({1, 0});
       return As<VYN_truthTable>(net, Node(net, "C")).SetResultingState(at);
     }},
    {"TruthTableSetProbability", TruthFamily,
     [](VYN_network& net) {
       VYN_intArray at = Ints({1, 0});
       return As<VYN_truthTable>(net, Node(net, "C")).SetProbability(at, 1.0);
     }},
    {"UtilitySetUtility", Diagram,
     [](VYN_network& net) { return As<VYN_table>(net, Node(net, "U1")).SetUtility(Ints({0, 0}), -35); }},
    {"UtilitySetDefinitionNumbers", Diagram,
     [](VYN_network& net) { return Def(net, Node(net, "U1")).SetDefinition(Doubles({-35, -5})); }},
    {"UtilitySetDefinitionTable", Diagram,
     [](VYN_network& net) {
       VYN_Dmatrix table;
       int res = table = As<VYN_table>(net, Node(net, "U1")).Table();
       if (res != VYN_NO_ERROR) return res;
       table.GetItems().Subscript(0) = -35;
       return Def(net, Node(net, "U1")).SetDefinition(table);
     }},
    {"MauSetDefinitionNumbers", Diagram,
     [](VYN_network& net) {
       const int m = Node(net, "M");
       const int size = Def(net, m).GetSize();
       return Def(net, m).SetDefinition(Doubles(std::vector<double>(static_cast<std::size_t>(size), 3.0)));
     }},
    {"MauSetDefinitionTable", Diagram,
     [](VYN_network& net) {
       const int m = Node(net, "M");
       VYN_Dmatrix* weights = nullptr;
       int res = Def(net, m).GetDefinition(&weights);
       if (res != VYN_NO_ERROR) return res;
       VYN_Dmatrix tripled;
       res = tripled = *weights;
       if (res != VYN_NO_ERROR) return res;
       for (int i = 0; i < tripled.GetSize(); ++i) tripled.GetItems().Subscript(i) *= 3.0;
       return Def(net, m).SetDefinition(tripled);
     }},
    // A weight row that is not a distribution makes N's table weigh P.
    {"NoisyMaxImproperRow", NoisyFamily,
     [](VYN_network& net) { return Def(net, Node(net, "N")).SetDefinition(Doubles({0.9, 0.9, 0, 1, 0.1, 0.9})); }},
};

class SetterReportTest : public vyntest::VynTest, public ::testing::WithParamInterface<SetterCase> {};

TEST_P(SetterReportTest, ValidBeliefsAndForcedOutcomesFollowTheChange) {
  VYN_network net;
  std::map<int, int> evidence;
  bool enumerate = false;
  GetParam().build(net, evidence, enumerate);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_EQ(net.UpdateBeliefs(), VYN_NO_ERROR) << ErrorH.GetLastErrorMessage();
  ASSERT_EQ(GetParam().change(net), VYN_NO_ERROR) << ErrorH.GetLastErrorMessage();
  ExpectCurrent(net, enumerate ? &evidence : nullptr, "after the change");
}

INSTANTIATE_TEST_SUITE_P(Setters, SetterReportTest, ::testing::ValuesIn(kSetterCases),
                         [](const ::testing::TestParamInfo<SetterCase>& param) { return std::string(param.param.name); });

// Noisy-MAX weights set one call after another, an update between each:
// rows that are distributions, then rows that are not, then again rows that
// are. P is the only parent and nothing is observed, so only the flag of an
// improper table lets the change reach P.
TEST(NoisyMaxWeightSequence, EveryStepLeavesTheBeliefsOfItsWeights) {
  ErrorH.Flush();
  VYN_network net;
  std::map<int, int> evidence;
  bool enumerate = false;
  NoisyFamily(net, evidence, enumerate);
  const int n = net.FindNode("N");
  const std::vector<std::vector<double>> steps = {
      {0.6, 0.4, 0, 1, 0.1, 0.9}, {0.9, 0.9, 0, 1, 0.1, 0.9}, {0.2, 1.5, 0, 1, 0.1, 0.9},
      {0.2, 1.5, 0, 1, 0.5, 0.2}, {0.6, 0.4, 0, 1, 0.1, 0.9}};
  for (std::size_t s = 0; s < steps.size(); ++s) {
    ASSERT_EQ(net.UpdateBeliefs(), VYN_NO_ERROR);
    ASSERT_EQ(Def(net, n).SetDefinition(Doubles(steps[s])), VYN_NO_ERROR);
    ExpectCurrent(net, &evidence, "step " + std::to_string(s));
  }
  EXPECT_EQ(ErrorH.GetErrorMessage(0), nullptr);
}

// Continuous nodes are sampled: a change of X's element or range leaves no
// belief of X valid.
struct HybridCase {
  const char* name;
  std::function<int(VYN_defHybrid&)> change;
};

const HybridCase kHybridCases[] = {
    {"SetHelement",
     [](VYN_defHybrid& def) { return def.SetHelement(Ints({0}), new VYN_distributionElement("Normal(3, 1)")); }},
    {"SetLowerBound", [](VYN_defHybrid& def) { return def.SetLowerBound(2.5); }},
    {"SetUpperBound", [](VYN_defHybrid& def) { return def.SetUpperBound(-0.5); }},
};

class HybridReportTest : public vyntest::VynTest, public ::testing::WithParamInterface<HybridCase> {};

TEST_P(HybridReportTest, LeavesNoBeliefOfTheNodeValid) {
  VYN_network net;
  Builder b(net);
  const int x = b.Distribution("X", {}, {"Normal(0, 1)"}, -10, 10);
  ASSERT_EQ(net.UpdateBeliefs(), VYN_NO_ERROR) << ErrorH.GetLastErrorMessage();
  ASSERT_TRUE(net.GetNode(x)->Value()->IsValueValid());
  ASSERT_EQ(GetParam().change(As<VYN_defHybrid>(net, x)), VYN_NO_ERROR);
  EXPECT_FALSE(net.GetNode(x)->Value()->IsValueValid());
}

INSTANTIATE_TEST_SUITE_P(Setters, HybridReportTest, ::testing::ValuesIn(kHybridCases),
                         [](const ::testing::TestParamInfo<HybridCase>& param) { return std::string(param.param.name); });

// Fitting noisy-MAX weights to a table whose columns are not distributions

TEST(NoisyMaxFit, ChangeTypeFitsRowsThatAreDistributions) {
  ErrorH.Flush();
  VYN_network net;
  Builder b(net);
  const int p = b.Cpt("P", 2, {}, {0.4, 0.6});
  const int c = b.Cpt("C", 2, {p}, {1.17, 0.53, 0.047, 0.25});
  ASSERT_EQ(net.GetNode(c)->ChangeType(VYN_NOISY_MAX), VYN_NO_ERROR);
  const VYN_Dmatrix& weights = As<VYN_noisyMAX>(net, c).GetCiWeights();
  const int n = weights.GetSizeOfDimension(1);
  ASSERT_EQ(n, 2);
  for (int row = 0; row < weights.GetSizeOfDimension(0); ++row) {
    double sum = 0.0;
    for (int j = 0; j < n; ++j) {
      const double w = weights.GetItems().Subscript(row * n + j);
      EXPECT_TRUE(std::isfinite(w) && w >= 0.0) << "row " << row << " entry " << j << ": " << w;
      sum += w;
    }
    EXPECT_NEAR(sum, 1.0, 1e-9) << "row " << row;
  }
  std::map<int, int> none;
  ExpectCurrent(net, &none, "after the change of type");
  EXPECT_EQ(ErrorH.GetErrorMessage(0), nullptr);
}

// Assignment of definitions

// C and E are children of A of the same shape; C is observed. After C takes
// E's definition, C's definition is still C's: it reports its changes as
// C's, and what C's new table forces on A is derived.
TEST(DefinitionAssignment, TheTargetStaysItsOwnNode) {
  ErrorH.Flush();
  VYN_network net;
  Builder b(net);
  const int a = b.Cpt("A", 3, {}, {0.2, 0.3, 0.5});
  const int c = b.Cpt("C", 2, {a}, {0.5, 0.5, 0.5, 0.5, 0.5, 0.5});
  const int e = b.Cpt("E", 2, {a}, {1, 0, 0, 1, 0, 1});
  b.Evidence(c, 0);
  const std::map<int, int> evidence = {{c, 0}};
  ASSERT_EQ(net.UpdateBeliefs(), VYN_NO_ERROR);

  ASSERT_EQ(Def(net, c) = Def(net, e), VYN_NO_ERROR);
  EXPECT_EQ(Def(net, c).Handle(), c);
  EXPECT_EQ(Def(net, c).Network(), &net);
  EXPECT_EQ(Def(net, e).Handle(), e);
  ExpectCurrent(net, &evidence, "after the assignment");
  ASSERT_NE(net.GetNode(a)->Value()->GetValueFlags() & VYN_VALUE_PROPAGATED_EVIDENCE, 0)
      << "C's new table forces A into its first outcome";

  ASSERT_EQ(As<VYN_cpt>(net, c).SetProbabilities(Doubles({0.1, 0.9, 0.6, 0.4, 0.3, 0.7})), VYN_NO_ERROR);
  EXPECT_EQ(Def(net, c).Handle(), c);
  ExpectCurrent(net, &evidence, "after a later SetProbabilities on C");
  EXPECT_EQ(ErrorH.GetErrorMessage(0), nullptr);
}

// Running out of memory

// What a definition holds, as text: its binding, outcomes and numbers.
std::string Snapshot(VYN_network& net, int h) {
  VYN_nodeDefinition& def = Def(net, h);
  std::ostringstream out;
  out.precision(17);
  out << def.GetType() << " bound " << (def.Network() == &net) << " " << def.Handle() << " outcomes";
  if (VYN_idArray* names = def.GetOutcomesNames()) {
    for (int i = 0; i < names->NumItems(); ++i) out << " " << names->Subscript(i);
  }
  const VYN_Dmatrix* numbers = nullptr;
  if (auto* ci = dynamic_cast<VYN_ciDefinition*>(&def)) {
    numbers = &ci->GetCiWeights();
  } else if (auto* cpt = dynamic_cast<VYN_cpt*>(&def)) {
    numbers = &cpt->Table();
  }
  out << " numbers";
  for (int i = 0; numbers != nullptr && i < numbers->GetSize(); ++i) out << " " << numbers->GetItems().Subscript(i);
  if (auto* max = dynamic_cast<VYN_noisyMAX*>(&def)) {
    out << " strengths";
    for (const VYN_intArray& order : max->GetStrengthOrders()) {
      for (int i = 0; i < order.NumItems(); ++i) out << " " << order.Subscript(i);
      out << " |";
    }
  }
  if (auto* adder = dynamic_cast<VYN_noisyAdder*>(&def)) out << " distinguished " << adder->GetDistinguishedState();
  return out.str();
}

// The arguments of the calls are made before any allocation is refused
// (static, at the unrefused first call).
struct MemoryCase {
  const char* name;
  // Builds the network; answers the node whose definition the call changes.
  std::function<int(VYN_network&)> build;
  std::function<int(VYN_network&, int)> call;
};

// P (3 outcomes) and its child N of the given kind, N observed.
int Family(VYN_network& net, int kind) {
  Builder b(net);
  const int p = b.Cpt("P", 3, {}, {0.2, 0.3, 0.5});
  const int n = b.Node(kind, "N", 3, {p});
  return n;
}

// The source of a Clone from another network: a noisy-MAX of the same
// shape with weights of its own.
VYN_network& OtherNetwork() {
  static VYN_network other;
  static bool built = false;
  if (!built) {
    built = true;
    Builder b(other);
    const int p = b.Cpt("Q", 3, {}, {0.1, 0.1, 0.8});
    b.Max("M", 3, {p}, {0.5, 0.3, 0.2, 0.1, 0.6, 0.3, 0, 0, 1, 0.2, 0.2, 0.6});
  }
  return other;
}

const MemoryCase kMemoryCases[] = {
    {"NoisyMaxCptToCi",
     [](VYN_network& net) {
       const int n = Family(net, VYN_NOISY_MAX);
       // The table to fit stands in the derived table, which no longer
       // follows the weights.
       auto& max = As<VYN_noisyMAX>(net, n);
       max.SetDontKeepSynchronized();
       VYN_Dmatrix* cpt = max.GetCpt();
       for (int i = 0; i < cpt->GetSize(); ++i) cpt->GetItems().Subscript(i) = (i % 3 == 0) ? 0.7 : 0.15;
       return n;
     },
     [](VYN_network& net, int n) { return As<VYN_noisyMAX>(net, n).CptToCi(); }},
    {"NoisyMaxSetParentOutcomeStrengths", [](VYN_network& net) { return Family(net, VYN_NOISY_MAX); },
     [](VYN_network& net, int n) {
       static const VYN_intArray order = Ints({2, 0, 1});
       return As<VYN_noisyMAX>(net, n).SetParentOutcomeStrengths(0, order);
     }},
    {"NoisyMaxChangeOrderOfStrengths", [](VYN_network& net) { return Family(net, VYN_NOISY_MAX); },
     [](VYN_network& net, int n) {
       static const VYN_intArray perm = Ints({1, 0, 2});
       return As<VYN_noisyMAX>(net, n).ChangeOrderOfStrengths(0, perm);
     }},
    {"NoisyAdderSetDistinguishedState", [](VYN_network& net) { return Family(net, VYN_NOISY_ADDER); },
     [](VYN_network& net, int n) { return As<VYN_noisyAdder>(net, n).SetDistinguishedState(0); }},
    {"TruthTableSetResultingStatesOnForcedNode",
     [](VYN_network& net) {
       const int n = Family(net, VYN_TRUTHTABLE);
       EXPECT_EQ(As<VYN_truthTable>(net, n).SetResultingStates(Ints({0, 1, 2})), VYN_NO_ERROR);
       EXPECT_EQ(net.GetNode(net.FindNode("P"))->Value()->SetEvidence(1), VYN_NO_ERROR);
       return n;
     },
     [](VYN_network& net, int n) {
       static const VYN_intArray states = Ints({2, 2, 0});
       return As<VYN_truthTable>(net, n).SetResultingStates(states);
     }},
    {"NoisyMaxCloneOfCpt",
     [](VYN_network& net) {
       const int n = Family(net, VYN_NOISY_MAX);
       Builder(net).Cpt("S", 3, {net.FindNode("P")}, {0.7, 0.2, 0.1, 0.1, 0.8, 0.1, 0.3, 0.3, 0.4});
       return n;
     },
     [](VYN_network& net, int n) { return Def(net, n).Clone(Def(net, net.FindNode("S"))); }},
    // The target of a Clone takes the source's binding.
    {"NoisyMaxCloneFromAnotherNetwork", [](VYN_network& net) { return Family(net, VYN_NOISY_MAX); },
     [](VYN_network& net, int n) {
       VYN_network& other = OtherNetwork();
       return Def(net, n).Clone(Def(other, other.FindNode("M")));
     }},
};

class OutOfMemoryTest : public vyntest::VynTest, public ::testing::WithParamInterface<MemoryCase> {};

TEST_P(OutOfMemoryTest, RefusedAllocationAnswersMinus42AndKeepsTheDefinition) {
  ExpectMessages();
  const MemoryCase& c = GetParam();
  VYN_network base;
  const int node = c.build(base);
  ASSERT_FALSE(HasFailure());
  ASSERT_EQ(base.UpdateBeliefs(), VYN_NO_ERROR);
  ErrorH.Flush();

  VYN_network reference;
  ASSERT_EQ(reference.Copy(base, false), VYN_NO_ERROR);
  long allocations = 0;
  {
    vyntest::FailingAllocation none(0);
    ASSERT_EQ(c.call(reference, node), VYN_NO_ERROR) << ErrorH.GetLastErrorMessage();
    allocations = none.Count();
  }
  const std::string after = Snapshot(reference, node);
  ErrorH.Flush();

  const std::string id = base.GetNode(node)->GetId();
  int refused = 0;
  // A fit allocates on every trial move: a long call is refused at about
  // 200 allocations spread over it (30 in the sanitizer pass, where each
  // run is many times slower), its first ones all included.
  const long spread = vyntest::ScaleSize(200, 30);
  const long step = allocations > 2 * spread ? allocations / spread : 1;
  for (long k = 1; k <= allocations && !HasFailure(); k += (k < 40 ? 1 : step)) {
    SCOPED_TRACE("allocation " + std::to_string(k) + " of " + std::to_string(allocations) + " refused");
    VYN_network net;
    ASSERT_EQ(net.Copy(base, false), VYN_NO_ERROR);
    const std::string before = Snapshot(net, node);
    ErrorH.Flush();
    const vyntest::RefusedRun run = vyntest::RunRefusing(k, [&] { return c.call(net, node); });
    ASSERT_FALSE(run.thrown);
    if (run.status == VYN_NO_ERROR) {
      EXPECT_EQ(Snapshot(net, node), after);
    } else {
      ++refused;
      ASSERT_EQ(run.status, VYN_OUT_OF_MEMORY);
      ASSERT_NE(ErrorH.GetErrorMessage(0), nullptr);
      const std::string message = ErrorH.GetErrorMessage(0);
      EXPECT_EQ(ErrorH.GetError(0), VYN_OUT_OF_MEMORY);
      EXPECT_EQ(message.rfind("Not enough memory to ", 0), 0u) << message;
      EXPECT_NE(message.find("[" + id + "]"), std::string::npos) << message;
      EXPECT_EQ(Snapshot(net, node), before);
    }
    ErrorH.Flush();
  }
  if (allocations > 0) {
    EXPECT_GT(refused, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Calls, OutOfMemoryTest, ::testing::ValuesIn(kMemoryCases),
                         [](const ::testing::TestParamInfo<MemoryCase>& param) { return std::string(param.param.name); });

}  // namespace
