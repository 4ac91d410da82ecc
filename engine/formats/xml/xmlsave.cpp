/*
 * Turns a network into a network XML document. XmlSave sets up an XmlNetworkSaver on a borrowed
 * stream, and DoSave walks the network in a fixed order of sections: header attributes,
 * properties, sampling parameters, nodes in partial order, the `dynamic` section, observation
 * costs, cases and extensions. Each node element is written by dispatching its definition to the
 * saver's typed Visit, which calls StartNode and then adds the kind's own parameter elements.
 * Attributes are queued with PushAttribute and land on the next element opened, so every push must
 * come before its OpenElement or WriteElement. XmlCheckSavable uses ElementProbe, which holds the
 * same element names, to refuse a network before a file is opened.
 */
#include "formats/xml/xmlsave.h"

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
#include "equations/expression.h"
#include "formats/text/fileformat.h"
#include "formats/xml/xmlpelixsave.h"
#include "foundation/dmatrix.h"
#include "foundation/doublearray.h"
#include "foundation/errorstrings.h"
#include "foundation/general.h"
#include "foundation/generalclases.h"
#include "foundation/idarray.h"
#include "foundation/intarray.h"
#include "network/algparams.h"
#include "network/dbnimpl.h"
#include "network/extradefinition.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodecost.h"
#include "network/nodedef.h"
#include "network/simplecase.h"

#include <memory>
#include <new>
#include <unordered_map>
#include <utility>

namespace {

// Words for the DeMorgan parent types, indexed by the type value; each use first checks that the
// type lies between VYN_DEMORGAN_INHIBITOR and VYN_DEMORGAN_BARRIER.
const char* const kParentTypeWords[] = {"inhibitor", "requirement", "cause", "barrier"};

const char* OrEmpty(const char* text) { return text != nullptr ? text : ""; }

// The element a definition is written as, and whether that element has a
// temporal form inside `dynamic`; no element for the kinds the format cannot
// hold (they reach no typed Visit, or hold what the format cannot write).
class ElementProbe : public NodeDefVisitor {
 public:
  using NodeDefVisitor::Visit;
  // Each Found call gives the element name that the saver's own Visit of the same kind opens; the
  // flag says whether a per-order definition of that kind may appear inside `dynamic`.
  void Visit(VYN_cpt*) override { Found("cpt", true); }
  void Visit(VYN_truthTable* definition) override {
    // The element holds one resulting state per column, which gives back
    // only a table of one 1 and zeros in every column.
    if (definition->IsDeterministic()) {
      Found("deterministic", true);
    } else {
      // This sets kindHeld but no element, so FindUnwritableNode refuses the node and
      // XmlCheckSavable logs this reason without the refused-kind message.
      kindHeld = true;
      unheld = "it holds a truth table that is not deterministic";
    }
  }
  void Visit(VYN_noisyMAX*) override { Found("noisymax", true); }
  void Visit(VYN_noisyAdder*) override { Found("noisyadder", true); }
  // Cast, equation, decision, utility and MAU have node elements but no temporal form, so a
  // plate's per-order definition of these kinds is refused.
  void Visit(VYN_cast*) override { Found("cast", false); }
  void Visit(VYN_demorgan* definition) override {
    // The kind has an element; only a parent type outside the four has none.
    kindHeld = true;
    const VYN_intArray& types = definition->GetParentTypes();
    for (int i = 0; i < types.NumItems(); ++i) {
      // An out-of-range type returns with element still null, so the node is refused while
      // kindHeld stays true and no reason is given.
      if (types.Subscript(i) < VYN_DEMORGAN_INHIBITOR || types.Subscript(i) > VYN_DEMORGAN_BARRIER) return;
    }
    Found("demorgan", true);
  }
  void Visit(VYN_equation*) override { Found("equation", false); }
  void Visit(VYN_list*) override { Found("decision", false); }
  void Visit(VYN_table*) override { Found("utility", false); }
  void Visit(VYN_mau* definition) override {
    // An expression matrix selects `maux`, the same choice Visit(VYN_mau) makes when writing.
    Found(definition->GetExpressionMatrix() != nullptr ? "maux" : "mau", false);
  }

  // Dispatches the definition afresh.
  void Probe(VYN_nodeDefinition* definition) {
    // Every field is reset, so a definition that reaches no typed Visit leaves element null and
    // kindHeld false instead of keeping the previous definition's result.
    element = nullptr;
    temporalForm = false;
    kindHeld = false;
    unheld = nullptr;
    Dispatch(definition);
  }
  const char* element = nullptr;
  bool temporalForm = false;
  bool kindHeld = false;  // the definition's kind has an element
  // Why a definition of a kind with an element has none, for the refusal;
  // null when that is not told.
  const char* unheld = nullptr;

 private:
  void Found(const char* name, bool temporal) {
    element = name;
    temporalForm = temporal;
    kindHeld = true;
  }
};

// The handles of the network's partial ordering (the network refills its own
// array on every call); the writer fails when it cannot be had whole.
std::vector<int> Ordering(VYN_network& network, XmlWriter& writer) {
  const VYN_intArray& order = network.PartialOrdering();
  // Without memory the ordering misses nodes: such a document is no copy of
  // the network and must not be kept.
  if (order.NumItems() != network.GetNumberOfNodes()) writer.Fail(VYN_OUT_OF_MEMORY);
  // A copy is returned because the next PartialOrdering call refills the network's array; even a
  // short list is returned, and the failure already recorded in the writer makes the save report
  // VYN_OUT_OF_MEMORY.
  std::vector<int> out;
  out.reserve(static_cast<std::size_t>(order.NumItems()));
  for (int i = 0; i < order.NumItems(); ++i) out.push_back(order.Subscript(i));
  return out;
}

// The first element of an array, or null for an empty one.
const double* DataOf(const VYN_doubleArray& a) { return a.GetSize() > 0 ? &a.Subscript(0) : nullptr; }

// A node is listed under `observationcost` when it has observation-cost parents or a cost table
// with any nonzero entry; an all-zero table with no such parents is left out.
bool HasCostInformation(VYN_network& network, int handle) {
  if (network.NumParents(handle, VYN_ARC_OBSERVATION_COST) > 0) return true;
  const VYN_nodeCost* cost = network.GetNode(handle)->ObservCost();
  if (cost == nullptr) return false;
  const VYN_doubleArray& values = cost->GetCosts().GetItems();
  for (int i = 0; i < values.GetSize(); ++i) {
    if (values.Subscript(i) != 0.0) return true;
  }
  return false;
}

}  // namespace

XmlNetworkSaver::XmlNetworkSaver(VYN_network* net, IXmlWriterExtension* ext) : network(net), extension(ext) {}

XmlNetworkSaver::~XmlNetworkSaver() = default;

bool XmlNetworkSaver::HasParents(const VYN_nodeDefinition* definition) {
  // A definition with no network counts as parentless, so callers then skip their per-parent
  // elements.
  const VYN_network* net = definition->Network();
  return net != nullptr && net->NumParents(definition->Handle(), VYN_ARC_NORMAL) > 0;
}

// DoSave and FindUnwritableNode both use this test, so the check and the save agree on whether
// per-order definitions are written.
bool XmlNetworkSaver::HasDynamicSection(const VYN_network& net) {
  if (net.GetNumberOfSlices() <= 0) return false;
  for (int h = net.GetFirstNode(); h >= 0; h = net.GetNextNode(h)) {
    if (net.GetTemporalType(h) != VYN_TEMPORAL_NORMAL) return true;
  }
  return false;
}

// Two passes: every node's main definition must have an element; then, only when the save writes
// `dynamic`, each per-order definition of each plate node must have an element with a temporal
// form.
int XmlNetworkSaver::FindUnwritableNode(VYN_network& net, const char** unheld) {
  ElementProbe probe;
  if (unheld != nullptr) *unheld = nullptr;
  // The probe's reason is copied at the moment of refusal, before the probe is reused for another
  // definition.
  auto refuse = [&probe, unheld](int h) {
    if (unheld != nullptr) *unheld = probe.unheld;
    return h;
  };
  for (int h = net.GetFirstNode(); h >= 0; h = net.GetNextNode(h)) {
    probe.Probe(net.GetNode(h)->Definition());
    if (probe.element == nullptr) return refuse(h);
  }
  const VYN_dbnImpl* extension = net.FindDbn();
  // Without the temporal extension or a dynamic section, SaveDynamicInfo writes no per-order
  // definitions, so there are none to check.
  if (extension == nullptr || !HasDynamicSection(net)) return -1;
  VYN_intArray orders;
  for (int h = net.GetFirstNode(); h >= 0; h = net.GetNextNode(h)) {
    if (net.GetTemporalType(h) != VYN_TEMPORAL_PLATE) continue;
    net.GetTemporalOrders(h, orders);
    for (int i = 0; i < orders.NumItems(); ++i) {
      VYN_nodeDefinition* definition = extension->GetDefinition(h, orders.Subscript(i));
      // An order without a definition is not written at all.
      if (definition == nullptr) continue;
      probe.Probe(definition);
      if (probe.element == nullptr || !probe.temporalForm) return refuse(h);
    }
  }
  return -1;
}

// The document

int XmlCheckSavable(VYN_network* network) {
  // A null network gets the same status as a network with an unwritable node.
  if (network == nullptr) return VYN_FILE_IO_FAILED;
  const char* unheld = nullptr;
  const int unwritable = XmlNetworkSaver::FindUnwritableNode(*network, &unheld);
  if (unwritable < 0) return VYN_NO_ERROR;
  // Logged with the status the speaker returns for every refused save.
  VYN_node& node = *network->GetNode(unwritable);
  std::string message =
      std::string("ERROR: Node [") + OrEmpty(node.GetId()) + "] cannot be written in the network XML format";
  if (unheld != nullptr) message += std::string(": ") + unheld;
  ErrorH.LogError(VYN_FILE_IO_FAILED, message.c_str());
  // When the node's own kind is the reason, the second message names it.
  ElementProbe probe;
  probe.Probe(node.Definition());
  if (!probe.kindHeld) VYN_fileFormat::LogRefusedKind(node, "network XML", VYN_FILE_IO_FAILED);
  return VYN_FILE_IO_FAILED;
}

int XmlSave(FILE* stream, VYN_network* network, IXmlWriterExtension* extension) {
  if (network == nullptr) return VYN_FILE_IO_FAILED;
  // The default section writer is released through its Delete member on every return after it has
  // been made.
  struct SectionDeleter {
    void operator()(XmlPelixSaver* p) const { p->Delete(); }
  };
  std::unique_ptr<XmlPelixSaver, SectionDeleter> pelix;
  IXmlWriterExtension* section = extension;
  if (extension == nullptr) {
    pelix.reset(XmlCreatePelixSaver(network));
    if (pelix == nullptr) return VYN_OUT_OF_MEMORY;
    section = pelix.get();
  } else if (static_cast<void*>(extension) == VYN_NO_EXTENSION) {
    section = nullptr;
  }
  XmlNetworkSaver saver(network, section);
  // BeginStream writes the XML declaration and records a null stream as a failure; DoSave still
  // runs, writes nothing, and EndStream reports VYN_FILE_IO_FAILED.
  saver.BeginStream(stream);
  try {
    saver.DoSave();
  } catch (const std::bad_alloc&) {
    // The document is incomplete: it must not take the file's place.
    saver.Fail(VYN_OUT_OF_MEMORY);
  }
  // EndStream returns the first failure recorded during the save, or VYN_NO_ERROR, and leaves the
  // stream open for the caller.
  return saver.EndStream();
}

void XmlNetworkSaver::DoSave() {
  // These queued attributes land on the `marvo` opening tag below.
  PushAttribute("version", "1.0");
  PushAttribute("id", network->Header().GetId());
  PushAttribute("numsamples", network->GetNumberOfSamples());
  PushAttribute("discsamples", network->GetNumberOfDiscretizationSamples());
  // Zero avoidance is written only when it is disabled; a missing attribute stands for enabled.
  if (!network->IsZeroAvoidanceEnabled()) PushAttribute("discavoidzero", false);
  OpenElement("marvo");
  if (network->UserProperties().GetNumberOfProperties() > 0) {
    OpenElement("properties");
    SaveProperties(network->UserProperties());
    CloseElement("properties");
  }
  const VYN_EPISParams& epis = network->GetEPISParams();
  // Sampling parameters are written only when some field differs from a default-constructed
  // VYN_EPISParams; their attributes go on the self-closing `epis` element.
  if (!epis.Equals(VYN_EPISParams())) {
    OpenElement("algparams");
    PushAttribute("proplen", epis.proplen);
    PushAttribute("numstates1", epis.numstates1);
    PushAttribute("numstates2", epis.numstates2);
    PushAttribute("numstates3", epis.numstates3);
    PushAttribute("eps1", epis.eps1);
    PushAttribute("eps2", epis.eps2);
    PushAttribute("eps3", epis.eps3);
    PushAttribute("eps4", epis.eps4);
    WriteElement("epis", nullptr, false);
    CloseElement("algparams");
  }
  // SaveDynamicInfo sets temporalMode and does not clear it; nothing after it dispatches a
  // definition.
  SaveNodes();
  if (HasDynamicSection(*network)) SaveDynamicInfo();
  SaveCosts();
  SaveCases();
  if (extension != nullptr) {
    OpenElement("extensions");
    extension->WriteExtension(this);
    CloseElement("extensions");
  }
  CloseElement("marvo");
}

// Each property becomes a `property` element with an `id` and the value as content; with
// escapeControl, newlines, tabs and backslashes become backslash sequences, and a null value is
// written as empty content.
void XmlNetworkSaver::SaveProperties(const VYN_userProperties& properties) {
  for (int i = 0; i < properties.GetNumberOfProperties(); ++i) {
    PushAttribute("id", properties.GetPropertyName(i));
    WriteElement("property", OrEmpty(properties.GetPropertyValue(i)), true);
  }
}

void XmlNetworkSaver::SaveNodes() {
  // Main node elements carry states, parents and node attributes; temporal mode writes the
  // per-order form instead.
  temporalMode = false;
  OpenElement("nodes");
  for (int h : Ordering(*network, *this)) {
    VYN_node* node = network->GetNode(h);
    // The id is pushed before Dispatch so it lands on the element StartNode opens, and StartNode
    // records that element's name in elementName for the close below.
    PushAttribute("id", node->GetId());
    Dispatch(node->Definition());
    if (node->Info() != nullptr) SaveProperties(node->Info()->userProperties);
    CloseElement(elementName.c_str());
  }
  CloseElement("nodes");
}

void XmlNetworkSaver::SaveDynamicInfo() {
  // Queued before `dynamic` is opened, so numslices is an attribute of that element.
  PushAttribute("numslices", network->GetNumberOfSlices());
  OpenElement("dynamic");
  temporalMode = true;
  const VYN_dbnImpl* dbn = network->FindDbn();
  VYN_intArray orders;
  VYN_intArray parents;
  for (int h : Ordering(*network, *this)) {
    if (network->GetTemporalType(h) != VYN_TEMPORAL_PLATE) continue;
    // The plate's main definition supplies the outcome names that Visit(VYN_truthTable) uses in
    // temporal mode.
    mainDefinition = network->GetNode(h)->Definition();
    network->GetTemporalOrders(h, orders);
    for (int i = 0; i < orders.NumItems(); ++i) {
      const int order = orders.Subscript(i);
      VYN_nodeDefinition* definition = dbn != nullptr ? dbn->GetDefinition(h, order) : nullptr;
      // Orders without a definition are skipped, in line with FindUnwritableNode, which checks
      // only orders that have one.
      if (definition == nullptr) continue;
      network->GetTemporalParents(h, order, parents);
      // This points at the local array; it is reset to null after the loop so no later StartNode
      // reads it once `parents` is gone.
      temporalParents = &parents;
      // `id` and `order` are queued so StartNode's OpenElement puts them on the per-order element.
      PushAttribute("id", network->GetNode(h)->GetId());
      PushAttribute("order", order);
      Dispatch(definition);
      CloseElement(elementName.c_str());
    }
  }
  temporalParents = nullptr;
  CloseElement("dynamic");
}

void XmlNetworkSaver::SaveCosts() {
  // Qualifying nodes are gathered first, so `observationcost` is opened only when at least one
  // node has cost information.
  std::vector<int> withCosts;
  for (int h : Ordering(*network, *this)) {
    if (HasCostInformation(*network, h)) withCosts.push_back(h);
  }
  if (withCosts.empty()) return;
  OpenElement("observationcost");
  for (int h : withCosts) {
    VYN_node* node = network->GetNode(h);
    PushAttribute("id", node->GetId());
    OpenElement("node");
    WriteParents(network->GetParents(h, VYN_ARC_OBSERVATION_COST));
    const VYN_doubleArray& costs = node->ObservCost()->GetCosts().GetItems();
    // Entries equal to VYN_NA are written as `n/a`; the others are written with 16 significant
    // digits.
    WriteDoubleArray("cost", DataOf(costs), costs.GetSize(), "n/a", VYN_NA);
    CloseElement("node");
  }
  CloseElement("observationcost");
}

void XmlNetworkSaver::SaveCases() {
  const int count = network->GetNumberOfCases();
  if (count == 0) return;
  OpenElement("cases");
  // `pairs` and `lastOfSlice` are reused across evidence items and refilled for each plate node.
  std::vector<std::pair<int, int>> pairs;
  std::unordered_map<int, std::size_t> lastOfSlice;
  for (int c = 0; c < count; ++c) {
    const VYN_simpleCase* item = network->GetCase(c);
    // A missing case is skipped; the following cases keep their indices.
    if (item == nullptr) continue;
    PushAttribute("name", item->GetName().c_str());
    if (!item->GetCategory().empty()) PushAttribute("category", item->GetCategory().c_str());
    // Created and modified times are written only when they are nonzero.
    if (item->GetCreated() != 0) PushAttribute("created", item->GetCreated());
    if (item->GetModified() != 0) PushAttribute("modified", item->GetModified());
    OpenElement("case");
    if (!item->GetDescription().empty()) WriteElement("description", item->GetDescription().c_str(), true);
    for (int e = 0; e < item->GetNumberOfEvidence(); ++e) {
      int handle = item->GetHandle(e);
      VYN_node* node = network->GetNode(handle);
      // Evidence on a handle that has no node is dropped.
      if (node == nullptr) continue;
      VYN_nodeDefinition* definition = node->Definition();
      const int type = definition != nullptr ? definition->GetType() : VYN_NO_DEFINITION;
      const VYN_idArray* names = definition != nullptr ? definition->GetOutcomesNames() : nullptr;
      // The name of an outcome, null for none: an item whose evidence was
      // refused keeps no outcome and is not written (it sets nothing).
      auto outcomeName = [names](int outcome) -> const char* {
        return names != nullptr && outcome >= 0 && outcome < names->NumItems() ? names->Subscript(outcome) : nullptr;
      };
      if (network->GetTemporalType(handle) == VYN_TEMPORAL_PLATE) {
        item->GetEvidence(e, handle, pairs);
        // A case may hold a slice twice; the network takes the last pair of
        // it, and the reader takes each slice once: only that one is written.
        lastOfSlice.clear();
        // Maps each slice to the index of its last pair: pairs (0,1),(2,0),(0,2) give {0→2, 2→1},
        // so pair 0 is skipped and slice 2 state 0, then slice 0 state 2, are written.
        for (std::size_t k = 0; k < pairs.size(); ++k) lastOfSlice[pairs[k].first] = k;
        for (std::size_t k = 0; k < pairs.size(); ++k) {
          const auto& p = pairs[k];
          // A pair is skipped when it is not the last one for its slice or when its outcome has no
          // name.
          if (lastOfSlice[p.first] != k || outcomeName(p.second) == nullptr) continue;
          PushAttribute("node", node->GetId());
          PushAttribute("slice", p.first);
          PushAttribute("state", outcomeName(p.second));
          WriteElement("evidence", nullptr, false);
        }
      } else if (type == VYN_EQUATION || type == VYN_EQUATION_SCC) {
        double value = 0;
        item->GetEvidence(e, handle, value);
        PushAttribute("node", node->GetId());
        PushAttribute("state", value);
        WriteElement("evidence", nullptr, false);
      } else {
        int outcome = -1;
        item->GetEvidence(e, handle, outcome);
        if (outcomeName(outcome) == nullptr) continue;
        PushAttribute("node", node->GetId());
        PushAttribute("state", outcomeName(outcome));
        WriteElement("evidence", nullptr, false);
      }
    }
    // Targets follow all the evidence, one self-closing `target` element each; a handle with no
    // node is skipped.
    for (int t = 0; t < item->GetNumberOfTargets(); ++t) {
      VYN_node* node = network->GetNode(item->GetTarget(t));
      if (node == nullptr) continue;
      PushAttribute("node", node->GetId());
      WriteElement("target", nullptr, false);
    }
    CloseElement("case");
  }
  CloseElement("cases");
}

// Nodes

void XmlNetworkSaver::StartNode(VYN_nodeDefinition* definition, const char* element, const char* tableElement,
                                bool withStates) {
  // The name is remembered for the caller's CloseElement, because the element is opened here but
  // closed only after the kind's parameters.
  elementName = element;
  if (temporalMode) {
    // In temporal mode the caller has already queued `id` and `order`; the element carries no
    // states or node attributes, and its parents come from the order's own list.
    OpenElement(element);
    if (temporalParents != nullptr) WriteParents(*temporalParents);
  } else {
    const int handle = definition->Handle();
    VYN_node* node = network->GetNode(handle);
    // IsTarget is compared with 1, so only that result adds the attribute.
    if (network->IsTarget(handle) == 1) PushAttribute("target", true);
    const VYN_extraDefinition* extra = node != nullptr ? node->ExtraDefinition() : nullptr;
    // A node without an extra definition gets no diagnostic, ranked or mandatory attributes.
    if (extra != nullptr && extra->GetTroubleType() == VYN_TROUBLE_TARGET) PushAttribute("diagtype", "target");
    if (extra != nullptr && extra->GetTroubleType() == VYN_TROUBLE_OBSERVATION) {
      PushAttribute("diagtype", "observation");
    }
    // Normal nodes get no `dynamic` attribute.
    switch (network->GetTemporalType(handle)) {
      case VYN_TEMPORAL_ANCHOR:
        PushAttribute("dynamic", "anchor");
        break;
      case VYN_TEMPORAL_TERMINAL:
        PushAttribute("dynamic", "terminal");
        break;
      case VYN_TEMPORAL_PLATE:
        PushAttribute("dynamic", "plate");
        break;
      default:
        break;
    }
    if (extra != nullptr && extra->IsRanked()) PushAttribute("ranked", true);
    if (extra != nullptr && extra->IsMandatory()) PushAttribute("mandatory", true);
    // Every queued attribute goes on this opening tag, including the caller's `id` and any
    // attribute pushed before StartNode.
    OpenElement(element);
    if (withStates) SaveStates(definition);
    WriteParents(network->GetParents(handle, VYN_ARC_NORMAL));
  }
  // This applies in both modes; the numbers come from GetDefinition and are skipped when it fails
  // or returns no array.
  if (tableElement != nullptr) {
    VYN_doubleArray* values = nullptr;
    if (definition->GetDefinition(&values) == VYN_NO_ERROR && values != nullptr) {
      WriteDoubleArray(tableElement, DataOf(*values), values->GetSize(), nullptr, 0.0);
    }
  }
}

void XmlNetworkSaver::SaveStates(VYN_nodeDefinition* definition) {
  const VYN_idArray* names = definition->GetOutcomesNames();
  VYN_node* node = network->GetNode(definition->Handle());
  const VYN_extraDefinition* extra = node != nullptr ? node->ExtraDefinition() : nullptr;
  const int count = definition->GetNumberOfOutcomes();
  // Stops at the smaller of the outcome count and the name count, and writes no states when there
  // are no names.
  for (int i = 0; names != nullptr && i < count && i < names->NumItems(); ++i) {
    PushAttribute("id", names->Subscript(i));
    if (extra != nullptr) {
      const VYN_idArray& labels = extra->GetFaultLabels();
      // There may be fewer fault labels than states; a missing or empty label adds no attribute.
      const char* label = i < labels.NumItems() ? labels.Subscript(i) : nullptr;
      if (label != nullptr && *label != '\0') PushAttribute("label", label);
      // At most one state gets `default`: the one equal to GetDefaultOutcome, and only when a
      // default is set.
      if (extra->IsSetAsDefault() && extra->GetDefaultOutcome() == i) PushAttribute("default", true);
      if (extra->IsFaultState(i) == 1) PushAttribute("fault", true);
    }
    WriteElement("state", nullptr, false);
  }
}

void XmlNetworkSaver::WriteParents(const VYN_intArray& handles) {
  if (handles.NumItems() == 0) return;
  std::vector<const char*> ids;
  ids.reserve(static_cast<std::size_t>(handles.NumItems()));
  for (int i = 0; i < handles.NumItems(); ++i) {
    VYN_node* parent = network->GetNode(handles.Subscript(i));
    // A missing parent keeps its place as an empty name, so positions in the list still match the
    // handles.
    ids.push_back(parent != nullptr ? parent->GetId() : "");
  }
  WriteStringArray("parents", ids.data(), static_cast<int>(ids.size()));
}

// Joins the values with single spaces, so {0, 2, 1} gives `0 2 1`; 16 characters hold any int in
// %d form.
void XmlNetworkSaver::WriteIntList(const char* name, const std::vector<int>& values) {
  std::string text;
  text.reserve(values.size() * 4);
  char number[16];
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) text += ' ';
    VYN_FormatNumber(number, sizeof number, "%d", values[i]);
    text += number;
  }
  WriteElement(name, text.c_str(), false);
}

void XmlNetworkSaver::WriteDoubles(const char* name, const VYN_doubleArray& values) {
  WriteDoubleArray(name, DataOf(values), values.Length(), nullptr, 0.0);
}

void XmlNetworkSaver::WriteNumber(const char* name, double value) {
  char number[64];
  VYN_FormatDouble16(number, sizeof number, value);
  WriteElement(name, number, false);
}

void XmlNetworkSaver::Visit(VYN_cpt* definition) { StartNode(definition, "cpt", "probabilities", true); }

void XmlNetworkSaver::Visit(VYN_truthTable* definition) {
  StartNode(definition, "deterministic", nullptr, true);
  // Per column, the first outcome whose entry is exactly 1 (the first outcome
  // when none is), named by the node's own definition.
  VYN_nodeDefinition* named = temporalMode && mainDefinition != nullptr ? mainDefinition : definition;
  const VYN_idArray* names = named->GetOutcomesNames();
  const VYN_Dmatrix& table = definition->Table();
  const int dimensions = table.GetNumberOfDimensions();
  // The last dimension holds the node's own outcomes, so each column is a run of `outcomes`
  // consecutive entries. With 3 outcomes, column 2 is entries 6 to 8, and a 1 at entry 7 names
  // outcome 1.
  const int outcomes = dimensions > 0 ? table.GetSizeOfDimension(dimensions - 1) : 0;
  // With no dimensions or zero outcomes there are no columns, and `resultingstates` is written
  // empty.
  const int columns = outcomes > 0 ? table.GetSize() / outcomes : 0;
  const VYN_doubleArray& data = table.GetItems();
  std::vector<const char*> states;
  states.reserve(static_cast<std::size_t>(columns));
  for (int c = 0; c < columns; ++c) {
    int chosen = 0;
    for (int o = 0; o < outcomes; ++o) {
      // The comparison is exact, so an entry that is only close to 1 does not count.
      if (data.Subscript(c * outcomes + o) == 1.0) {
        chosen = o;
        break;
      }
    }
    // A chosen outcome beyond the names list is written as an empty word.
    states.push_back(names != nullptr && chosen < names->NumItems() ? names->Subscript(chosen) : "");
  }
  WriteStringArray("resultingstates", states.data(), columns);
}

void XmlNetworkSaver::Visit(VYN_list* definition) { StartNode(definition, "decision", nullptr, true); }

void XmlNetworkSaver::Visit(VYN_table* definition) { StartNode(definition, "utility", "utilities", false); }

void XmlNetworkSaver::Visit(VYN_mau* definition) {
  const VYN_expressionMatrix* matrix = definition->GetExpressionMatrix();
  // Without an expression matrix the node is a plain `mau`, and its numbers come through
  // StartNode's `weights` element.
  if (matrix == nullptr) {
    StartNode(definition, "mau", "weights", false);
    return;
  }
  StartNode(definition, "maux", nullptr, false);
  // Constants written so that they parse back to the same doubles.
  std::string text;
  for (int i = 0; i < matrix->GetSize(); ++i) {
    const VYN_expression* cell = matrix->GetElement(i);
    // A null cell gives an empty `expression` element, so cell positions are kept.
    text.clear();
    if (cell != nullptr) cell->WriteExact(text);
    WriteElement("expression", text.c_str(), false);
  }
}

void XmlNetworkSaver::Visit(VYN_equation* definition) {
  StartNode(definition, "equation", nullptr, false);
  // Bounds are written only when they differ from -1 and 1. They are queued after StartNode has
  // opened the node element, so they go on the next element opened, `definition`.
  if (definition->GetLowerBound() != -1.0 || definition->GetUpperBound() != 1.0) {
    PushAttribute("lower", definition->GetLowerBound());
    PushAttribute("upper", definition->GetUpperBound());
  }
  // Constants written so that they parse back to the same doubles.
  std::string text;
  definition->GetEquation().WriteExact(text);
  WriteElement("definition", text.c_str(), false);
  // Each interval is written as an id and its upper bound, in the order GetDiscIntervals holds
  // them.
  const auto& intervals = definition->GetDiscIntervals();
  if (!intervals.empty()) {
    OpenElement("discretization");
    for (const auto& interval : intervals) {
      PushAttribute("id", interval.first.c_str());
      PushAttribute("upper", interval.second);
      WriteElement("interval", nullptr, false);
    }
    CloseElement("discretization");
  }
}

void XmlNetworkSaver::Visit(VYN_cast* definition) {
  StartNode(definition, "cast", nullptr, false);
  // Weights are written only for a node with parents; the baseline is always written.
  if (HasParents(definition)) {
    WriteDoubles("pweights", definition->GetPositiveWeights());
    WriteDoubles("nweights", definition->GetNegativeWeights());
  }
  WriteNumber("baseline", definition->GetBaseline());
}

void XmlNetworkSaver::Visit(VYN_demorgan* definition) {
  StartNode(definition, "demorgan", nullptr, false);
  if (HasParents(definition)) {
    const VYN_intArray& types = definition->GetParentTypes();
    std::vector<const char*> words;
    for (int i = 0; i < types.NumItems(); ++i) {
      const int type = types.Subscript(i);
      // An out-of-range type becomes an empty word, so there is still one word per parent.
      words.push_back(type >= VYN_DEMORGAN_INHIBITOR && type <= VYN_DEMORGAN_BARRIER ? kParentTypeWords[type] : "");
    }
    WriteStringArray("types", words.data(), static_cast<int>(words.size()));
    WriteDoubles("weights", definition->GetParentWeights());
  }
  WriteNumber("priorbelief", definition->GetPriorBelief());
}

void XmlNetworkSaver::Visit(VYN_noisyMAX* definition) {
  StartNode(definition, "noisymax", nullptr, true);
  if (HasParents(definition)) {
    // Per parent, for each rank j the position of j in its strength array.
    std::vector<int> runs;
    // The arrays are concatenated with no marker between parents; each parent adds as many numbers
    // as its strength array has items.
    for (const VYN_intArray& order : definition->GetStrengthOrders()) {
      for (int j = 0; j < order.NumItems(); ++j) runs.push_back(order.FindPosition(j));
    }
    WriteIntList("strengths", runs);
  }
  // The parameters are written whether or not the node has parents.
  WriteDoubles("parameters", definition->GetCiWeights().GetItems());
}

void XmlNetworkSaver::Visit(VYN_noisyAdder* definition) {
  // Queued before StartNode so that `function` lands on the `noisyadder` tag; the other function
  // is written as no attribute.
  if (definition->GetFunction() == VYN_noisyAdder::VYN_NOISY_ADDER_SINGLEFAULT) {
    PushAttribute("function", "singlefault");
  }
  StartNode(definition, "noisyadder", nullptr, true);
  // The node's own distinguished state comes first, then one state for each parent in parent
  // order.
  std::vector<int> states{definition->GetDistinguishedState()};
  const VYN_intArray& parents = definition->GetParentDistinguishedStates();
  for (int i = 0; i < parents.NumItems(); ++i) states.push_back(parents.Subscript(i));
  WriteIntList("dstates", states);
  WriteDoubles("weights", definition->GetParentWeights());
  WriteDoubles("parameters", definition->GetCiWeights().GetItems());
}
