// Comparison of two networks node by node (matched by identifier): kinds,
// outcome names, parents in order and tables, for the round trips and the
// cross-format tests of the file formats; and of whole networks, names and
// positions too, as a format's documented changes allow.
#ifndef VYN_TESTS_NETCOMPARE_H
#define VYN_TESTS_NETCOMPARE_H

#include "definitions/defcast.h"
#include "definitions/defdemorgan.h"
#include "definitions/defmau.h"
#include "definitions/defnoisyadder.h"
#include "definitions/defnoisymax.h"
#include "equations/defequation.h"
#include "equations/defequationscc.h"
#include "equations/defhybrid.h"
#include "equations/helement.h"
#include "equations/valcontinuous.h"
#include "equations/valequationevaluation.h"
#include "foundation/dmatrix.h"
#include "foundation/doublearray.h"
#include "foundation/errorstrings.h"
#include "foundation/generalclases.h"
#include "foundation/idarray.h"
#include "foundation/rectanglearray.h"
#include "network/dbnimpl.h"
#include "network/extradefinition.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodecost.h"
#include "network/nodedef.h"
#include "network/nodeval.h"
#include "network/sfodef.h"
#include "network/simplecase.h"
#include "network/submodel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <functional>
#include <iomanip>
#include <sstream>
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

// The identifiers of the nodes in handle order (a read gives the handles in
// the order of its file).
inline std::vector<std::string> NodeOrder(VYN_network& net) {
  std::vector<std::string> out;
  for (int h = net.GetFirstNode(); h >= 0; h = net.GetNextNode(h)) out.emplace_back(net.GetNode(h)->GetId());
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

// What a node's screen rectangle keeps through a format: nothing, the
// centre, the centre with one shift of y common to all nodes, or all of it.
enum class Layout { kNone, kCentres, kCentresShiftedY, kRectangles };

// How a network may come back from a format by the format's design; the
// defaults allow no change at all.
struct Allowance {
  // The kind a node of this kind comes back as; null: its own.
  std::function<int(int type)> kind;
  // The table a node comes back with, from its kind, its outcome count and
  // its table; null: its own.
  std::function<std::vector<double>(int type, int outcomes, const std::vector<double>& table)> table;
  // Whether an entry read back agrees with the one expected; null: equal
  // (NaN with NaN).
  std::function<bool(double got, double want)> agree;
  // Whether a node of this kind does not come back (nor its arcs); null:
  // every node does.
  std::function<bool(int type)> dropped;
  // For a kind that the format writes by parameters from which its reader
  // derives the table anew: how far each entry may lie from the original
  // table's. Infinity where the format keeps neither the parameters nor the
  // outcomes of the kind: its outcomes and table are not compared. Null, or
  // a negative answer: `table` and `agree` hold.
  std::function<double(int type)> derived;
  // Node names come back; otherwise each node is named by its identifier.
  bool names = true;
  // The text a node's name comes back as; null: the same.
  std::function<std::string(const std::string& name)> nameAsRead;
  Layout layout = Layout::kRectangles;
};

// The ways `got` differs from `want` as the allowance changes it, at most
// `limit` of them, one line each ("node <id>: ..."); none when they agree.
// Nodes are matched by identifier; got may hold no other node.
inline std::vector<std::string> NetworkDifferences(VYN_network& want, VYN_network& got, const Allowance& allow,
                                                   std::size_t limit = 10) {
  std::vector<std::string> out;
  auto differ = [&out, limit](const std::string& text) {
    if (out.size() < limit) out.push_back(text);
  };
  auto typeOf = [](VYN_network& net, int h) {
    const VYN_nodeDefinition* def = net.GetNode(h)->Definition();
    return def != nullptr ? def->GetType() : -1;
  };
  auto dropped = [&](int h) { return allow.dropped && allow.dropped(typeOf(want, h)); };
  auto show = [](const std::vector<std::string>& items) {
    std::string text = "(";
    for (std::size_t i = 0; i < items.size(); ++i) text += (i > 0 ? " " : "") + items[i];
    return text + ")";
  };
  int kept = 0;
  bool shiftKnown = false;
  int shift = 0;
  for (int h = want.GetFirstNode(); h >= 0; h = want.GetNextNode(h)) {
    if (dropped(h)) continue;
    ++kept;
    VYN_node* wantNode = want.GetNode(h);
    const std::string id = wantNode->GetId();
    const std::string where = "node " + id + ": ";
    const int g = got.FindNode(id.c_str());
    if (g < 0) {
      differ(where + "missing");
      continue;
    }
    VYN_node* gotNode = got.GetNode(g);
    const int type = typeOf(want, h);
    const int wantType = allow.kind ? allow.kind(type) : type;
    if (typeOf(got, g) != wantType) {
      differ(where + "kind " + std::to_string(typeOf(got, g)) + ", want " + std::to_string(wantType));
    }
    const double derived = allow.derived ? allow.derived(type) : -1.0;
    const bool unkept = std::isinf(derived);
    const std::vector<std::string> outcomes = OutcomeNamesOf(want, h);
    if (!unkept && OutcomeNamesOf(got, g) != outcomes) {
      differ(where + "outcomes " + show(OutcomeNamesOf(got, g)) + ", want " + show(outcomes));
    }
    std::vector<std::string> parents;
    const VYN_intArray& wantParents = want.GetParents(h, VYN_ARC_NORMAL);
    for (int i = 0; i < wantParents.NumItems(); ++i) {
      if (!dropped(wantParents[i])) parents.emplace_back(want.GetNode(wantParents[i])->GetId());
    }
    if (ParentIdsOf(got, g) != parents) {
      differ(where + "parents " + show(ParentIdsOf(got, g)) + ", want " + show(parents));
    }
    const std::vector<double> table =
        allow.table && derived < 0.0 ? allow.table(type, static_cast<int>(outcomes.size()), TableOf(want, h))
                                     : TableOf(want, h);
    const std::vector<double> gotTable = TableOf(got, g);
    if (unkept) {
      // Neither outcomes nor table to compare.
    } else if (gotTable.size() != table.size()) {
      differ(where + "table of " + std::to_string(gotTable.size()) + " entries, want " +
             std::to_string(table.size()));
    } else {
      for (std::size_t i = 0; i < table.size(); ++i) {
        const bool same = derived >= 0.0 ? std::fabs(gotTable[i] - table[i]) <= derived
                          : allow.agree  ? allow.agree(gotTable[i], table[i])
                                         : gotTable[i] == table[i] || (std::isnan(gotTable[i]) && std::isnan(table[i]));
        if (same) continue;
        std::ostringstream text;
        text << std::setprecision(17) << where << "entry " << i << " is " << gotTable[i] << ", want " << table[i];
        differ(text.str());
        break;
      }
    }
    const char* wantText = allow.names ? wantNode->Info()->header.GetName() : wantNode->GetId();
    std::string wantName = wantText != nullptr ? wantText : "";
    if (allow.nameAsRead) wantName = allow.nameAsRead(wantName);
    const char* gotName = gotNode->Info()->header.GetName();
    if (std::string(gotName != nullptr ? gotName : "") != wantName) {
      differ(where + "name [" + (gotName != nullptr ? gotName : "") + "], want [" + wantName + "]");
    }
    const VYN_rectangle& a = wantNode->Info()->screenInfo.position;
    const VYN_rectangle& b = gotNode->Info()->screenInfo.position;
    if (allow.layout == Layout::kCentresShiftedY && !shiftKnown) {
      shift = b.center_Y - a.center_Y;
      shiftKnown = true;
    }
    const int dy = allow.layout == Layout::kCentresShiftedY ? shift : 0;
    const bool centres = b.center_X == a.center_X && b.center_Y == a.center_Y + dy;
    const bool sizes = b.width == a.width && b.height == a.height;
    if (allow.layout != Layout::kNone && (!centres || (allow.layout == Layout::kRectangles && !sizes))) {
      differ(where + "position (" + std::to_string(b.center_X) + " " + std::to_string(b.center_Y) + " " +
             std::to_string(b.width) + " " + std::to_string(b.height) + "), want (" + std::to_string(a.center_X) +
             " " + std::to_string(a.center_Y + dy) + " " + std::to_string(a.width) + " " + std::to_string(a.height) +
             ")");
    }
  }
  if (got.GetNumberOfNodes() != kept) {
    differ(std::to_string(got.GetNumberOfNodes()) + " nodes, want " + std::to_string(kept));
  }
  return out;
}

// The texts and rectangles of text boxes, one line each.
inline std::vector<std::string> TextBoxesOf(const VYN_textBoxList& boxes) {
  std::vector<std::string> out;
  for (int i = 0; i < boxes.texts.NumItems(); ++i) {
    const char* text = boxes.texts.Subscript(i);
    const VYN_rectangle& r = boxes.rectangles.Subscript(i);
    out.push_back(std::string(text != nullptr ? text : "") + " at " + std::to_string(r.center_X) + " " +
                  std::to_string(r.center_Y) + " " + std::to_string(r.width) + " " + std::to_string(r.height));
  }
  if (boxes.rectangles.NumItems() != boxes.texts.NumItems()) {
    out.push_back(std::to_string(boxes.rectangles.NumItems()) + " rectangles");
  }
  return out;
}

// What a submodel holds, in one line: handle, parent, identifier, name, its
// rectangle and its text boxes.
inline std::string SubmodelLine(const VYN_submodelHandler& tree, int handle) {
  const VYN_submodel& s = *tree.GetSubmodel(handle);
  const char* name = s.header.GetName();
  const VYN_rectangle& r = s.screenInfo.position;
  std::string line = std::to_string(handle) + " in " + std::to_string(tree.GetParent(handle)) + " " +
                     s.header.GetId() + " [" + (name != nullptr ? name : "") + "] " + std::to_string(r.center_X) +
                     " " + std::to_string(r.center_Y) + " " + std::to_string(r.width) + " " +
                     std::to_string(r.height);
  for (const std::string& box : TextBoxesOf(s.textBoxes)) line += "; " + box;
  return line;
}

// got is want as a whole: the nodes with their handles, kinds, outcomes,
// parents, tables, names and positions; evidence, targets, temporal types
// and submodels with their text boxes; the default aspects, the header,
// records, cases, temporal extension and settings. For a network that must
// come back from a failed read unchanged.
inline void ExpectSameWholeNetwork(VYN_network& want, VYN_network& got) {
  EXPECT_EQ(NetworkDifferences(want, got, Allowance{}), std::vector<std::string>{});
  EXPECT_EQ(NodeOrder(got), NodeOrder(want));
  for (int h = want.GetFirstNode(); h >= 0; h = want.GetNextNode(h)) {
    VYN_node* w = want.GetNode(h);
    VYN_node* g = got.GetNode(h);
    SCOPED_TRACE(std::string("node ") + w->GetId());
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->Value()->IsObserved(), w->Value()->IsObserved());
    if (w->Value()->IsObserved()) {
      EXPECT_EQ(g->Value()->GetEvidence(), w->Value()->GetEvidence());
    }
    EXPECT_EQ(got.IsTarget(h), want.IsTarget(h));
    EXPECT_EQ(got.GetTemporalType(h), want.GetTemporalType(h));
    for (int slice = 1; slice < want.GetNumberOfSlices(); ++slice) {
      EXPECT_EQ(g->Value()->GetTemporalEvidence(slice), w->Value()->GetTemporalEvidence(slice)) << "slice " << slice;
    }
    EXPECT_EQ(g->Submodel(), w->Submodel());
    VYN_intArray wantOrders;
    VYN_intArray gotOrders;
    want.GetTemporalOrders(h, wantOrders);
    got.GetTemporalOrders(h, gotOrders);
    ASSERT_EQ(gotOrders.NumItems(), wantOrders.NumItems());
    for (int i = 0; i < wantOrders.NumItems(); ++i) EXPECT_EQ(gotOrders[i], wantOrders[i]);
  }
  EXPECT_STREQ(got.Header().GetId(), want.Header().GetId());
  EXPECT_STREQ(got.Header().GetName(), want.Header().GetName());
  EXPECT_STREQ(got.Header().GetComment(), want.Header().GetComment());
  std::vector<std::string> wantSubmodels;
  std::vector<std::string> gotSubmodels;
  for (int s = want.Submodels().GetFirstSubmodel(); s >= 0; s = want.Submodels().GetNextSubmodel(s)) {
    wantSubmodels.push_back(SubmodelLine(want.Submodels(), s));
  }
  for (int s = got.Submodels().GetFirstSubmodel(); s >= 0; s = got.Submodels().GetNextSubmodel(s)) {
    gotSubmodels.push_back(SubmodelLine(got.Submodels(), s));
  }
  EXPECT_EQ(gotSubmodels, wantSubmodels);
  auto expectSameAspect = [](const VYN_screenInfo& g, const VYN_screenInfo& w, const char* which) {
    SCOPED_TRACE(which);
    EXPECT_EQ(g.position.width, w.position.width);
    EXPECT_EQ(g.position.height, w.position.height);
    EXPECT_EQ(g.color, w.color);
    EXPECT_EQ(g.borderThickness, w.borderThickness);
  };
  expectSameAspect(got.Submodels().DefaultSubmodelAspect(), want.Submodels().DefaultSubmodelAspect(),
                   "default submodel aspect");
  expectSameAspect(got.Submodels().DefaultNodeAspect(), want.Submodels().DefaultNodeAspect(), "default node aspect");
  ASSERT_EQ(got.GetNumberOfCases(), want.GetNumberOfCases());
  for (int i = 0; i < want.GetNumberOfCases(); ++i) {
    EXPECT_EQ(got.GetCase(i)->GetName(), want.GetCase(i)->GetName());
    EXPECT_EQ(got.GetCase(i)->GetNumberOfEvidence(), want.GetCase(i)->GetNumberOfEvidence());
  }
  VYN_userProperties& wantProps = want.UserProperties();
  VYN_userProperties& gotProps = got.UserProperties();
  ASSERT_EQ(gotProps.GetNumberOfProperties(), wantProps.GetNumberOfProperties());
  for (int i = 0; i < wantProps.GetNumberOfProperties(); ++i) {
    EXPECT_STREQ(gotProps.GetPropertyName(i), wantProps.GetPropertyName(i));
    EXPECT_STREQ(gotProps.GetPropertyValue(i), wantProps.GetPropertyValue(i));
  }
  EXPECT_STREQ(got.Creation().GetCreator(), want.Creation().GetCreator());
  ASSERT_EQ(got.Documentation().GetNumberOfDocuments(), want.Documentation().GetNumberOfDocuments());
  for (int i = 0; i < want.Documentation().GetNumberOfDocuments(); ++i) {
    EXPECT_STREQ(got.Documentation().GetDocumentPath(i), want.Documentation().GetDocumentPath(i));
  }
  EXPECT_EQ(got.GetNumberOfSlices(), want.GetNumberOfSlices());
  EXPECT_EQ(got.GetNumberOfTargets(), want.GetNumberOfTargets());
  EXPECT_EQ(got.GetDefaultBNAlgorithm(), want.GetDefaultBNAlgorithm());
  EXPECT_EQ(got.GetDefaultIDAlgorithm(), want.GetDefaultIDAlgorithm());
  EXPECT_EQ(got.GetDefaultHBNAlgorithm(), want.GetDefaultHBNAlgorithm());
  EXPECT_EQ(got.GetNumberOfSamples(), want.GetNumberOfSamples());
  EXPECT_EQ(got.GetNumberOfDiscretizationSamples(), want.GetNumberOfDiscretizationSamples());
  EXPECT_EQ(got.GetNetworkFlags(), want.GetNetworkFlags());
  EXPECT_EQ(got.GetChangeMask(), want.GetChangeMask());
  EXPECT_EQ(got.GetReadingFlags(), 0);
}


// Everything a node holds, one line per part, as its public operations show
// it: information, definition by kind (the parameters, not only the table),
// value with its evidence, observation costs, diagnosis extension, and the
// definitions its temporal orders have. For copies, which keep all of it.
class NodeFacts {
 public:
  static std::vector<std::string> Of(VYN_network& net, int h) {
    NodeFacts f;
    f.Node(net, h);
    return f.lines;
  }

 private:
  static std::string Text(const char* s) { return s != nullptr ? s : "(null)"; }
  static std::string Show(double x) {
    std::ostringstream out;
    out << std::setprecision(17) << x;
    return out.str();
  }
  static std::string Show(const VYN_intArray& a) {
    std::string out = "[" + std::to_string(a.NumItems()) + "/" + std::to_string(a.GetSize()) + ":";
    for (int i = 0; i < a.GetSize(); ++i) out += " " + std::to_string(a.Subscript(i));
    return out + "]";
  }
  static std::string Show(const VYN_doubleArray& a) {
    std::string out = "[" + std::to_string(a.NumItems()) + "/" + std::to_string(a.GetSize()) + ":";
    for (int i = 0; i < a.GetSize(); ++i) out += " " + Show(a.Subscript(i));
    return out + "]";
  }
  static std::string Show(const VYN_idArray& a) { return Show(static_cast<const VYN_stringArray&>(a)); }
  static std::string Show(const VYN_stringArray& a) {
    std::string out = "[" + std::to_string(a.NumItems()) + ":";
    for (int i = 0; i < a.NumItems(); ++i) out += " '" + Text(a.Subscript(i)) + "'";
    return out + "]";
  }
  static std::string Show(const VYN_Dmatrix& m) {
    std::string out = "dims";
    for (int d = 0; d < m.GetNumberOfDimensions(); ++d) out += " " + std::to_string(m.GetSizeOfDimension(d));
    return out + " data " + Show(m.GetItems());
  }
  static std::string Show(const std::vector<double>& v) {
    std::string out = "(";
    for (double x : v) out += " " + Show(x);
    return out + " )";
  }
  static std::string Show(const VYN_expression* e) {
    std::string text;
    if (e == nullptr) return "(none)";
    e->WriteExact(text);
    return text;
  }
  static std::string Show(const VYN_Helement* e) {
    if (e == nullptr) return "none";
    if (const auto* q = dynamic_cast<const VYN_equationElement*>(e)) {
      std::string out = "equation " + q->GetEquation() + " = " + Show(q->GetExpression());
      for (const std::string& name : q->GetInverseNames()) {
        VYN_expression* inverse = nullptr;
        q->GetInvEquation(name, inverse);
        out += "; " + name + " = " + Show(inverse);
      }
      return out;
    }
    if (const auto* t = dynamic_cast<const VYN_distributionElement*>(e)) return "distribution " + Show(t->GetDistribution());
    if (const auto* s = dynamic_cast<const VYN_softmaxElement*>(e)) {
      std::string out = "softmax " + std::to_string(s->GetNumStates()) + " " + Show(s->GetProbabilities());
      for (const std::string& t : s->GetTexts()) out += " " + t;
      return out;
    }
    if (const auto* v = dynamic_cast<const VYN_vectorElement*>(e)) {
      return "vector " + std::to_string(v->GetNumStates()) + " " + v->GetText() + " " + Show(v->GetEvalPoints()) + " " +
             Show(v->GetProbabilities());
    }
    return "other";
  }
  void Line(const std::string& s) { lines.push_back(s); }

  void Definition(const std::string& key, VYN_nodeDefinition* d) {
    if (d == nullptr) {
      Line(key + " no definition");
      return;
    }
    std::string line = key + " " + d->GetTypeName() + " ready " + std::to_string(d->IsReady()) + " consistent " +
                       std::to_string(d->IsConsistent()) + " outcomes " + std::to_string(d->GetNumberOfOutcomes());
    if (const VYN_idArray* names = d->GetOutcomesNames()) line += " " + Show(*names);
    Line(line);
    VYN_doubleArray* numbers = nullptr;
    VYN_intArray* ints = nullptr;
    VYN_stringArray* texts = nullptr;
    if (d->GetDefinition(&numbers) == VYN_NO_ERROR && numbers != nullptr) Line(key + " numbers " + Show(*numbers));
    if (d->GetDefinition(&ints) == VYN_NO_ERROR && ints != nullptr) Line(key + " ints " + Show(*ints));
    if (d->GetDefinition(&texts) == VYN_NO_ERROR && texts != nullptr) Line(key + " texts " + Show(*texts));
    if (auto* ci = dynamic_cast<VYN_ciDefinition*>(d)) {
      Line(key + " weights " + Show(ci->GetCiWeights()) + " flags " + std::to_string(ci->GetCiFlags()) + " cpt " +
           Show(ci->GetDerivedCpt()));
    }
    if (auto* noisyMax = dynamic_cast<VYN_noisyMAX*>(d)) {
      for (const VYN_intArray& order : noisyMax->GetStrengthOrders()) Line(key + " strengths " + Show(order));
    } else if (auto* adder = dynamic_cast<VYN_noisyAdder*>(d)) {
      Line(key + " adder " + std::to_string(adder->GetFunction()) + " " + std::to_string(adder->GetDistinguishedState()) +
           " " + Show(adder->GetParentDistinguishedStates()) + " " + Show(adder->GetParentWeights()));
    } else if (auto* cast = dynamic_cast<VYN_cast*>(d)) {
      Line(key + " cast " + Show(cast->GetBaseline()) + " " + Show(cast->GetPositiveWeights()) + " " +
           Show(cast->GetNegativeWeights()));
    } else if (auto* demorgan = dynamic_cast<VYN_demorgan*>(d)) {
      Line(key + " demorgan " + Show(demorgan->GetPriorBelief()) + " " + Show(demorgan->GetParentTypes()) + " " +
           Show(demorgan->GetParentWeights()));
    } else if (auto* equation = dynamic_cast<VYN_equation*>(d)) {
      std::string text;
      equation->GetEquation().WriteExact(text);
      line = key + " equation " + text + " [" + Show(equation->GetLowerBound()) + ", " + Show(equation->GetUpperBound()) +
             "]";
      for (const auto& interval : equation->GetDiscIntervals()) line += " " + interval.first + " " + Show(interval.second);
      if (equation->GetDiscProbs() != nullptr) line += " probs " + Show(*equation->GetDiscProbs());
      Line(line);
    } else if (auto* scc = dynamic_cast<VYN_equationSCC*>(d)) {
      std::string text;
      scc->GetEquation().WriteExact(text);
      line = key + " coupled " + text + " members";
      for (const std::string& member : scc->GetOtherSCCVars()) line += " " + member;
      Line(line);
    } else if (auto* mau = dynamic_cast<VYN_mau*>(d)) {
      std::vector<std::string> expressions;
      mau->GetExpressions(expressions);
      line = key + " mau " + Show(mau->GetWeights());
      for (const std::string& e : expressions) line += " | " + e;
      Line(line);
    } else if (auto* hybrid = dynamic_cast<VYN_defHybrid*>(d)) {
      double lower = 0;
      double upper = 0;
      line = key + " hybrid states " + std::to_string(hybrid->GetNumberOfStates());
      if (hybrid->GetLowerBound(lower) == VYN_NO_ERROR) line += " lower " + Show(lower);
      if (hybrid->GetUpperBound(upper) == VYN_NO_ERROR) line += " upper " + Show(upper);
      const VYN_HelementMatrix& m = hybrid->GetHmatrix();
      line += " dims " + Show(m.GetDimensions());
      Line(line);
      for (int i = 0; i < hybrid->GetSize(); ++i) Line(key + " element " + std::to_string(i) + " " + Show(m.GetElement(i)));
    }
    VYN_Dmatrix* table = nullptr;
    if (d->GetDefinition(&table) == VYN_NO_ERROR && table != nullptr) Line(key + " table " + Show(*table));
  }

  void Value(const std::string& key, VYN_nodeValue* v) {
    if (v == nullptr) {
      Line(key + " no value");
      return;
    }
    std::string line = key + " value " + std::to_string(v->GetType()) + " ready " + std::to_string(v->IsReady()) +
                       " flags " + std::to_string(v->GetValueFlags()) + " indexing " + Show(v->GetIndexingParents()) +
                       " evidence " + std::to_string(v->GetEvidence());
    double number = 0;
    if (v->GetEvidence(number) == VYN_NO_ERROR) line += " number " + Show(number);
    std::vector<double> soft;
    if (v->GetSoftEvidence(soft) == VYN_NO_ERROR) line += " soft " + Show(soft);
    VYN_Dmatrix* matrix = nullptr;
    if (v->GetValue(&matrix) == VYN_NO_ERROR && matrix != nullptr) line += " matrix " + Show(*matrix);
    Line(line);
    if (const auto* e = dynamic_cast<const VYN_valEqEvaluation*>(v)) {
      Line(key + " result " + Show(e->GetMean()) + " " + Show(e->GetStdDev()) + " samples " +
           std::to_string(e->GetSamples().size()) + " keep " + std::to_string(e->GetKeepSamples()) + " beliefs " +
           Show(e->GetDiscBeliefs()));
    }
    if (const auto* c = dynamic_cast<const VYN_valcontinuous*>(v)) {
      Line(key + " samples " + std::to_string(c->GetSamples().size()) + " count " + std::to_string(c->GetSampleCount()));
    }
  }

  void Node(VYN_network& net, int h) {
    VYN_node* node = net.GetNode(h);
    const std::string key = Text(node->GetId());
    Line(key + " handle " + std::to_string(h) + " ready " + std::to_string(node->IsReady()) + " submodel " +
         std::to_string(node->Submodel()));
    if (const VYN_nodeInfo* info = node->Info()) {
      const VYN_screenInfo& s = info->screenInfo;
      std::string line = key + " info [" + Text(info->header.GetName()) + "] [" + Text(info->header.GetComment()) +
                         "] at " + std::to_string(s.position.center_X) + " " + std::to_string(s.position.center_Y) +
                         " " + std::to_string(s.position.width) + " " + std::to_string(s.position.height) + " style " +
                         std::to_string(s.color) + " " + std::to_string(s.selColor) + " " + std::to_string(s.font) +
                         " " + std::to_string(s.fontColor) + " " + std::to_string(s.borderThickness) + " " +
                         std::to_string(s.borderColor) + " " + std::to_string(s.flags);
      for (int i = 0; i < info->userProperties.GetNumberOfProperties(); ++i) {
        line += " " + Text(info->userProperties.GetPropertyName(i)) + "=" + Text(info->userProperties.GetPropertyValue(i));
      }
      Line(line);
    } else {
      Line(key + " no info");
    }
    Definition(key, node->Definition());
    Value(key, node->Value());
    if (const VYN_nodeCost* cost = node->ObservCost()) {
      Line(key + " cost " + Show(cost->GetCosts()));
    } else {
      Line(key + " no cost");
    }
    if (VYN_extraDefinition* x = node->ExtraDefinition()) {
      std::string line = key + " diagnosis " + std::to_string(x->GetTroubleType()) + " " + std::to_string(x->IsRanked()) +
                         std::to_string(x->IsMandatory()) + std::to_string(x->IsSetAsDefault()) + " show " +
                         std::to_string(x->GetShowAs()) + " default " + std::to_string(x->GetDefaultOutcome()) +
                         " faults " + Show(x->GetFaultStates()) + " labels " + Show(x->GetFaultLabels()) +
                         " descriptions " + Show(x->GetStateDescriptions()) + " names " + Show(x->GetFaultNames()) +
                         " repairs " + Show(x->GetStateRepairInfos()) + " question [" + x->GetQuestion() + "]";
      for (int i = 0; i < x->GetFaultStates().NumItems(); ++i) {
        const VYN_documentation* doc = x->GetDocumentation(i);
        line += doc != nullptr ? " docs " + std::to_string(doc->GetNumberOfDocuments()) : " no docs";
      }
      Line(line);
      // The SFO record is made on demand; looking at it makes it.
      VYN_sfoDefinition* sfo = x->SfoDef();
      if (sfo != nullptr) {
        Line(key + " sfo " + std::to_string(sfo->GetMode()) + " " + Show(sfo->GetSFOStates()) + " " +
             Show(sfo->GetValues()));
      }
    } else {
      Line(key + " no diagnosis");
    }
    VYN_intArray orders;
    net.GetTemporalOrders(h, orders);
    for (int i = 0; i < orders.NumItems() && net.FindDbn() != nullptr; ++i) {
      Definition(key + "@" + std::to_string(orders[i]), net.FindDbn()->GetDefinition(h, orders[i]));
    }
  }

  std::vector<std::string> lines;
};

// got is want as a whole (ExpectSameWholeNetwork), and each node holds the
// same facts (NodeFacts): for a copy of a network.
inline void ExpectSameCopy(VYN_network& want, VYN_network& got) {
  ExpectSameWholeNetwork(want, got);
  for (int h = want.GetFirstNode(); h >= 0; h = want.GetNextNode(h)) {
    if (got.GetNode(h) == nullptr) continue;
    EXPECT_EQ(NodeFacts::Of(got, h), NodeFacts::Of(want, h));
  }
}

}  // namespace vyntest

#endif  // VYN_TESTS_NETCOMPARE_H
