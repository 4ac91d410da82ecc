// The probability of the evidence of every shared network that reads, by
// both methods: 1 without evidence (the tables are stored with a few
// decimals, so their columns sum to 1 only up to rounding, and the product
// of those sums must not drift), and with evidence drawn from the network a
// probability on which both methods agree, equal to the oracle's where the
// network is small enough to enumerate. The chain rule against enumeration
// in wide weights on random networks with weights far below the smallest
// double, and on a chain whose probability of evidence rests on one factor
// below it:
//
//   A -> B    A (1e-300, 0.5, 0.5), B | A (q, 1 - q | 0, 1 | 0, 1), B
//             observed at b0: P(e) = 1e-300 q.
//
// Utility nodes weigh nothing: the probability is that of the chance
// nodes' evidence, by every method.
//
//   A -> C,  A -> <U> -> <M>   A (0.3, 0.7), C | A (0.9, 0.1 | 0.2, 0.8)

#include "foundation/dmatrix.h"
#include "foundation/errorstrings.h"
#include "foundation/intarray.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodedef.h"
#include "network/nodeval.h"
#include "bruteforce.h"
#include "netbuild.h"
#include "vyntest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <filesystem>
#include <map>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace probevidence_test {
namespace {

using vyntest::Cpt;
using vyntest::Outcomes;

// One folder of the shared data per case, so that the cases run side by
// side.
struct Folder {
  const char* name;
  const char* path;
};

const Folder kFolders[] = {
    {"Native", "vyn"},
    {"Hugin", "formats/net"},
    {"Netica", "formats/dne"},
    {"Msbn", "formats/dsc"},
    {"Xmlbif", "formats/xmlbif"},
};

void PrintTo(const Folder& f, std::ostream* os) { *os << f.path; }

class ProbEvidenceTest : public vyntest::VynTest, public ::testing::WithParamInterface<Folder> {};

// Without evidence the join tree spans the whole network: munin1 takes about
// 2 s, link (as the Hugin and XMLBIF files order it) 0.6 s and barley 0.2 s
// here. Their copies are left out of the test without evidence.
const std::set<std::string> kTooSlowWithoutEvidence = {"munin1.vyn", "munin1.net", "Munin1.xml", "link.net",
                                                       "Link.xml",   "barley.vyn", "barley.net"};

// A network whose tables leave no configuration possible: every evidence,
// and the network itself, has probability 0.
const std::set<std::string> kProbabilityZero = {"carpo.xml"};

// The oracle enumerates networks of at most this many configurations.
constexpr double kEnumerable = 1 << 18;

// The shared model files of one folder (and its subfolders): the native
// networks and the foreign formats (XMLBIF files are named .xml, read by the
// format's id).
std::vector<std::filesystem::path> SharedModels(const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> out;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    const std::string ext = entry.path().extension().string();
    if (ext == ".vyn" || ext == ".net" || ext == ".dne" || ext == ".dsc" || ext == ".xml") out.push_back(entry.path());
  }
  std::sort(out.begin(), out.end());
  return out;
}

int FormatOf(const std::filesystem::path& path) {
  return path.extension() == ".xml" ? VYN_FORMAT_XML : VYN_FORMAT_BY_EXTENSION;
}

// Whether every node holds a probability table (no decisions, utilities or
// equations), and whether every one of them is a plain table that the
// algorithms see as stored (CPTs and truth tables, not canonical models).
struct Kinds {
  bool tables = true;
  bool plain = true;
};

Kinds KindsOf(VYN_network& net) {
  Kinds k;
  for (int h = net.GetFirstNode(); h >= 0; h = net.GetNextNode(h)) {
    VYN_nodeDefinition* def = net.GetNode(h)->Definition();
    const int type = def != nullptr ? def->GetType() : -1;
    VYN_Dmatrix* table = nullptr;
    if (def == nullptr || (type & (VYN_TYPE_DECISION | VYN_TYPE_UTILITY)) != 0 ||
        def->GetDefinition(&table) != VYN_NO_ERROR || table == nullptr) {
      k.tables = false;
      k.plain = false;
      return k;
    }
    if (type != VYN_CPT && type != VYN_TRUTHTABLE) k.plain = false;
  }
  return k;
}

std::vector<int> PartialOrder(VYN_network& net) {
  const VYN_intArray& order = net.PartialOrdering();
  std::vector<int> out;
  for (int i = 0; i < order.NumItems(); ++i) out.push_back(order.Subscript(i));
  return out;
}

double Configurations(VYN_network& net) {
  double n = 1.0;
  for (int h = net.GetFirstNode(); h >= 0; h = net.GetNextNode(h)) n *= Outcomes(net, h);
  return n;
}

// The probability of the hard evidence by enumeration in the network as the
// algorithms see it: every column whose sum lies in [VYN_SUM_LOW,
// VYN_SUM_HIGH] divided by its sum, and the evidence's weight divided by the
// network's (which is 1 unless a column lies outside).
double OracleProbability(VYN_network& net) {
  std::map<int, std::vector<double>> scale;  // handle -> factor per column
  for (int h = net.GetFirstNode(); h >= 0; h = net.GetNextNode(h)) {
    const VYN_Dmatrix& t = Cpt(net, h);
    const int m = Outcomes(net, h);
    std::vector<double>& f = scale[h];
    for (int start = 0; start < t.GetSize(); start += m) {
      double sum = 0.0;
      for (int s = 0; s < m; ++s) sum += t.Subscript(start + s);
      f.push_back(sum >= VYN_SUM_LOW && sum <= VYN_SUM_HIGH ? 1.0 / sum : 1.0);
    }
  }
  // Per node (in the enumeration's handle order) its columns' factors, and
  // the positions and outcome counts of its parents.
  struct Node {
    const std::vector<double>* factors;
    std::vector<std::pair<std::size_t, int>> parents;
  };
  std::vector<Node> nodes;
  auto weight = [&](bool hard) {
    double total = 0.0;
    vyntest::ForEachConfiguration(net, {}, hard, [&](const std::vector<int>& h, const std::vector<int>& s, double p) {
      if (nodes.empty()) {
        for (int x : h) {
          Node node{&scale[x], {}};
          const VYN_intArray& ps = net.GetParents(x);
          for (int k = 0; k < ps.NumItems(); ++k) {
            const auto at = std::find(h.begin(), h.end(), ps.Subscript(k)) - h.begin();
            node.parents.emplace_back(static_cast<std::size_t>(at), Outcomes(net, ps.Subscript(k)));
          }
          nodes.push_back(node);
        }
      }
      for (std::size_t i = 0; i < nodes.size() && p != 0.0; ++i) {
        std::size_t column = 0;
        for (const auto& parent : nodes[i].parents) {
          column = column * static_cast<std::size_t>(parent.second) + static_cast<std::size_t>(s[parent.first]);
        }
        p *= (*nodes[i].factors)[column];
      }
      total += p;
    });
    return total;
  };
  const double mass = weight(false);
  return mass > 0.0 ? weight(true) / mass : 0.0;
}

// Both methods answer a probability in [0, 1]; `what` names the case.
void ExpectProbabilities(VYN_network& net, double& joinTree, double& chainRule, const std::string& what) {
  SCOPED_TRACE(what);
  joinTree = chainRule = -5.0;
  ASSERT_TRUE(net.CalcProbEvidence(joinTree, false));
  ASSERT_TRUE(net.CalcProbEvidence(chainRule, true));
  for (double p : {joinTree, chainRule}) {
    EXPECT_GE(p, 0.0);
    EXPECT_LE(p, 1.0);
  }
}

// Without evidence both methods answer 1, to the rounding of a computation
// over the whole network (Mildew.xml comes 1.2e-14 below), never above;
// with hard evidence on a few nodes (the last of the partial order, two in
// between, the first), drawn from the network so that it is possible, they
// agree to 1e-10 relative, and to 1e-9 with the oracle where it enumerates
// the network.
TEST_P(ProbEvidenceTest, SharedNetworksGiveOneWithoutEvidenceAndAgreeWithIt) {
  VYN_REQUIRE_SHARED_DATA(dir);
  const std::vector<std::filesystem::path> models = SharedModels(std::filesystem::path(dir) / GetParam().path);
  ASSERT_FALSE(models.empty());
  std::mt19937 rng(11u);
  int enumerated = 0;
  for (const std::filesystem::path& model : models) {
    const std::string name = model.filename().string();
    SCOPED_TRACE(model.lexically_relative(dir).string());
    VYN_network net;
    if (net.ReadFile(model.string().c_str(), FormatOf(model), nullptr) != VYN_NO_ERROR || net.GetNumberOfNodes() == 0) {
      ErrorH.Flush();
      continue;
    }
    ErrorH.Flush();  // what the reader logged of the file
    const double expected = kProbabilityZero.count(name) != 0 ? 0.0 : 1.0;
    const Kinds kinds = KindsOf(net);
    double joinTree = -5.0, chainRule = -5.0;
    if (kTooSlowWithoutEvidence.count(name) == 0) {
      ExpectProbabilities(net, joinTree, chainRule, "no evidence");
      EXPECT_NEAR(joinTree, expected, 1e-13);
      EXPECT_EQ(chainRule, expected);
    }
    // The reduction of an influence diagram logs each decision and utility
    // node it meets without a probability table.
    if (!kinds.tables) {
      ErrorH.Flush();
      continue;
    }
    const std::vector<int> order = PartialOrder(net);
    const std::vector<int> drawn = vyntest::Sample(net, order, rng);
    const std::size_t n = order.size();
    std::set<std::size_t> picks = {n - 1, 2 * n / 3, n / 3, 0};
    for (std::size_t i : picks) {
      if (drawn[i] < 0) continue;  // no outcome possible: a network of probability 0
      ASSERT_EQ(net.GetNode(order[i])->Value()->SetEvidence(drawn[i]), VYN_NO_ERROR)
          << net.GetNode(order[i])->GetId() << " = " << drawn[i];
    }
    ExpectProbabilities(net, joinTree, chainRule, "evidence");
    if (expected == 0.0) {
      EXPECT_EQ(joinTree, 0.0);
      EXPECT_EQ(chainRule, 0.0);
      continue;
    }
    EXPECT_GT(joinTree, 0.0);
    EXPECT_NEAR(chainRule, joinTree, 1e-10 * joinTree);
    if (kinds.plain && Configurations(net) <= kEnumerable) {
      ++enumerated;
      const double truth = OracleProbability(net);
      EXPECT_NEAR(joinTree, truth, 1e-9 * truth);
    }
  }
  EXPECT_GT(enumerated, 0);  // every folder has small networks to check against
}

INSTANTIATE_TEST_SUITE_P(Folders, ProbEvidenceTest, ::testing::ValuesIn(kFolders),
                         [](const ::testing::TestParamInfo<Folder>& folder) { return std::string(folder.param.name); });

// The message of a probability above 0 below the smallest double.
std::string BelowMessage(double logP) {
  return "The probability of the evidence, about 1e" +
         std::to_string(static_cast<long long>(std::floor(logP / std::log(10.0)))) +
         ", is below the smallest representable number";
}

// What CalcProbEvidence must answer for a probability of this logarithm:
// true with it from DBL_MIN on (to 1e-9 relative), true with 0 for 0, and
// false with -1 and the message in between.
void ExpectProbability(VYN_network& net, bool chainRule, double logP) {
  SCOPED_TRACE(chainRule ? "chain rule" : "join tree, falling back to the chain rule");
  ErrorH.Flush();
  double p = -5.0;
  const bool ok = net.CalcProbEvidence(p, chainRule);
  if (logP > -HUGE_VAL && logP < std::log(DBL_MIN)) {
    EXPECT_FALSE(ok) << p;
    EXPECT_EQ(p, -1.0);
    EXPECT_EQ(vyntest::TakeLoggedMessages(), std::vector<std::string>{BelowMessage(logP)});
    return;
  }
  ASSERT_TRUE(ok) << ErrorH.GetLastErrorMessage();
  if (logP == -HUGE_VAL) {
    EXPECT_EQ(p, 0.0);
  } else {
    EXPECT_NEAR(p, std::exp(logP), 1e-9 * std::exp(logP));
  }
  EXPECT_EQ(vyntest::TakeLoggedMessages(), std::vector<std::string>{});
}

class ChainRuleTest : public vyntest::VynTest {};

// One factor of the chain rule below the smallest double: the probability
// keeps its size (refused with its power of ten, as by the join tree
// method); one at the end of the range is answered; a zero is a true 0.
TEST_F(ChainRuleTest, AFactorBelowTheRangeKeepsItsSize) {
  ExpectMessages();
  struct Case {
    double q;
    double logP;  // of 1e-300 q
  };
  const Case cases[] = {
      {2e-100, std::log(2e-100) + std::log(1e-300)},
      {3e-299, std::log(3e-299) + std::log(1e-300)},
      {0x1p-100, std::log(0x1p-100) + std::log(1e-300)},
      {0.0, -HUGE_VAL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.q);
    VYN_network net;
    vyntest::Builder b(net);
    const int a = b.Cpt("A", 3, {}, {1e-300, 0.5, 0.5});
    const int bb = b.Cpt("B", 2, {a}, {c.q, 1.0 - c.q, 0.0, 1.0, 0.0, 1.0});
    // Entered with relevance off, which would refuse the impossible one.
    net.networkFlags &= ~VYN_NET_RELEVANCE;
    ASSERT_EQ(net.GetNode(bb)->Value()->SetEvidence(0), VYN_NO_ERROR);
    net.networkFlags |= VYN_NET_RELEVANCE;
    for (bool chainRule : {true, false}) ExpectProbability(net, chainRule, c.logP);
    EXPECT_TRUE(net.GetNode(bb)->Value()->IsObserved());
  }
}

// Random networks of two to twelve nodes (polytrees and networks with
// loops, bruteforce.h) with entries of 1e-300, 2.2e-308 and 4.9e-324, in
// one trial of three also zero columns and columns summing to 1.3; hard
// evidence from a forward sample and at random outcomes, soft evidence in
// one trial of four. The probability is that of the hard evidence given
// the soft evidence, over the network's weight.
TEST_F(ChainRuleTest, AnswersAsWideEnumeration) {
  ExpectMessages();
  std::mt19937 rng(2357u);
  const int trials = vyntest::ScaleSize(300, 60);
  int answered = 0;
  int below = 0;
  int zero = 0;
  for (int trial = 0; trial < trials; ++trial) {
    SCOPED_TRACE(testing::Message() << "trial " << trial);
    VYN_network net;
    const vyntest::RandomNet r = vyntest::MakeRandom(net, rng, 12, trial % 2 == 0);
    const std::vector<int> sample = vyntest::Sample(net, r.handles, rng);
    vyntest::AddTinyEntries(net, r, rng, false);
    if (trial % 3 == 2) {
      vyntest::SkewColumns(net, r, rng, vyntest::Weights::kZeroColumns);
      vyntest::SkewColumns(net, r, rng, vyntest::Weights::kScaledColumns);
    }
    vyntest::ObserveSampled(net, r.handles, sample, rng, 3);
    std::uniform_int_distribution<int> pick(0, static_cast<int>(r.handles.size()) - 1);
    const int h = r.handles[static_cast<std::size_t>(pick(rng))];
    VYN_nodeValue* v = net.GetNode(h)->Value();
    if (!v->IsObserved() && trial % 4 == 3) {
      std::vector<double> w(static_cast<std::size_t>(Outcomes(net, h)), 1e-300);
      w.front() = 0.7;
      if (v->SetSoftEvidence(w) != VYN_NO_ERROR) ErrorH.Flush();
    } else if (!v->IsObserved() && v->SetEvidence(std::uniform_int_distribution<int>(0, Outcomes(net, h) - 1)(rng)) !=
                                       VYN_NO_ERROR) {
      ErrorH.Flush();
    }
    const double logWeight = vyntest::EnumerateWide(net, {}, false).logPe;
    const double logJoint = vyntest::EnumerateWide(net).logPe;
    const double logP = logWeight == -HUGE_VAL || logJoint == -HUGE_VAL ? -HUGE_VAL : logJoint - logWeight;
    zero += logP == -HUGE_VAL ? 1 : 0;
    below += logP > -HUGE_VAL && logP < std::log(DBL_MIN) ? 1 : 0;
    answered += logP >= std::log(DBL_MIN) ? 1 : 0;
    ExpectProbability(net, true, logP);
  }
  // Every kind of answer is met.
  EXPECT_GT(answered, trials / 2);
  EXPECT_GT(below, trials / 20);
  EXPECT_GT(zero, 0);
}

// A utility table under a chance node and a MAU node over it: the
// probability of the evidence is the chance nodes', 1 without evidence.
class UtilityNodeTest : public vyntest::VynTest {};

TEST_F(UtilityNodeTest, WeighsNothingByEveryMethod) {
  VYN_network net;
  vyntest::Builder b(net);
  const int a = b.Cpt("A", 2, {}, {0.3, 0.7});
  const int c = b.Cpt("C", 2, {a}, {0.9, 0.1, 0.2, 0.8});
  const int u = b.Utility("U", {a}, {10, 20});
  const int m = b.Node(VYN_MAU, "M");
  ASSERT_EQ(net.AddArc(u, m), VYN_NO_ERROR);
  struct Case {
    std::map<int, int> evidence;
    double p;
  };
  const Case cases[] = {{{}, 1.0}, {{{a, 0}}, 0.3}, {{{c, 1}}, 0.3 * 0.1 + 0.7 * 0.8}, {{{a, 1}, {c, 0}}, 0.7 * 0.2}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.evidence.size());
    ASSERT_EQ(net.ClearAllEvidence(), VYN_NO_ERROR);
    for (const auto& e : k.evidence) b.Evidence(e.first, e.second);
    for (int method = 0; method < 3; ++method) {
      SCOPED_TRACE(method);
      double p = -5.0;
      const bool ok = method == 0   ? net.CalcProbEvidence(p, false)
                      : method == 1 ? net.CalcProbEvidence_JoinTree(p)
                                    : net.CalcProbEvidence_ChainRule(p);
      ASSERT_TRUE(ok) << ErrorH.GetLastErrorMessage();
      EXPECT_NEAR(p, k.p, 1e-12);
    }
  }
}

}  // namespace
}  // namespace probevidence_test
