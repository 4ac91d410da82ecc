/*
 * Loads a network from an XML document whose root element is "marvo". A tree of bindings maps each
 * element to start, end and list-item handlers on XmlNetLoader, and the reader calls them as it
 * walks the document. Node elements gather states, parents and value lists into the loader's
 * per-node fields, and the kind's end handler hands them to the node's definition; the temporal
 * section does the same for per-order definitions found through the temporal extension. A failure
 * calls StopParse, which keeps only the first message and sets the stopped flag that later
 * handlers test. XmlNetworkLoad and XmlLoad call BeginLoad and then FinishLoad, and own the loader
 * and the optional extension section for one load.
 */
#include "formats/xml/xmlload.h"

#include "definitions/defcast.h"
#include "definitions/defcpt.h"
#include "definitions/defdemorgan.h"
#include "definitions/defmau.h"
#include "definitions/defnoisyadder.h"
#include "definitions/defnoisymax.h"
#include "definitions/deftable.h"
#include "definitions/deftruthtable.h"
#include "equations/defequation.h"
#include "equations/expression.h"
#include "equations/exprparse.h"
#include "formats/text/fileformat.h"
#include "foundation/dmatrix.h"
#include "foundation/errorstrings.h"
#include "foundation/general.h"
#include "foundation/generalclases.h"
#include "foundation/idarray.h"
#include "foundation/intarray.h"
#include "foundation/stringarray.h"
#include "network/algparams.h"
#include "network/dbnimpl.h"
#include "network/extradefinition.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodecost.h"
#include "network/nodedef.h"
#include "network/simplecase.h"

#include <climits>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

namespace {

// The document's root element.
constexpr const char* kRootElement = "marvo";

// The room BeginDefinition reserves at most: the product of outcome counts
// comes from the file, and the list still grows as items arrive.
constexpr long long kMaxReservation = 1 << 18;
// A list never holds more items than an int can count.
constexpr std::size_t kMaxListItems = static_cast<std::size_t>(INT_MAX) - 1;

// Clamped to the int range because the format is "%d"; for example 3000000000 is shown as
// 2147483647.
std::string Number(long long n) {
  return VYN_FormatNumber("%d", static_cast<int>(n > INT_MAX ? INT_MAX : (n < INT_MIN ? INT_MIN : n)));
}

// The values as the items of an array (its size their count); false when no
// memory can be had.
bool FillArray(const std::vector<double>& values, VYN_doubleArray& out) {
  // Only a failed SetSize counts as failure; the values are then added in their list order.
  if (out.SetSize(static_cast<int>(values.size())) != VYN_NO_ERROR) return false;
  for (double v : values) out.Add(v);
  return true;
}

// The int form, used for parent types and for the noisy-max ranks.
bool FillArray(const std::vector<int>& values, VYN_intArray& out) {
  if (out.SetSize(static_cast<int>(values.size())) != VYN_NO_ERROR) return false;
  for (int v : values) out.Add(v);
  return true;
}

// The position of the word in the list (the value it stands for), or -1.
int WordIndex(const std::string& word, std::initializer_list<const char*> words) {
  // Matching is exact and case-sensitive; for example "observation" in {"target", "observation",
  // "auxiliary"} gives 1, and "Target" gives -1, which the callers turn into a stop.
  int index = 0;
  for (const char* w : words) {
    if (word == w) return index;
    ++index;
  }
  return -1;
}

// A list item as one number, consumed whole: doubles by the C library's
// decimal conversion, ints in base 10 (clamped to the int range).
bool ParseItem(const std::string& item, double& value) {
  char* end = nullptr;
  value = VYN_ParseDouble(item.c_str(), &end);
  // Success needs at least one character consumed and nothing left over, so "", "1.5x" and "2 "
  // all fail.
  return end != item.c_str() && *end == '\0';
}

bool ParseItem(const std::string& item, int& value) {
  char* end = nullptr;
  // An out-of-range value is clamped, not refused: "99999999999" is accepted as INT_MAX.
  const long long parsed = std::strtoll(item.c_str(), &end, 10);
  value = parsed > INT_MAX ? INT_MAX : (parsed < INT_MIN ? INT_MIN : static_cast<int>(parsed));
  return end != item.c_str() && *end == '\0';
}

template <class T>
void Release(std::vector<T>& list) {
  // Swapping with an empty vector frees the buffer as well, which clear would keep.
  std::vector<T>().swap(list);
}

// The number of parents of a definition in its own network (a per-order
// definition lives in the temporal extension's network).
int ParentCount(const VYN_nodeDefinition* definition) {
  // The count comes from the definition's own network, so a per-order definition is measured
  // against that network's arcs; without a network it is 0.
  const VYN_network* net = definition->Network();
  return net != nullptr ? net->NumParents(definition->Handle(), VYN_ARC_NORMAL) : 0;
}

}  // namespace

// Bindings

XmlNetLoader::Binding::Binding(XmlNetLoader* o, const char* element, int bindingFlags, Handler startEvent,
                               Handler endEvent, Handler listEvent)
    : XmlHandler<XmlNetLoader>(o, element, bindingFlags, startEvent, endEvent, listEvent) {
  // Every binding records itself in the loader's ownedBindings, and EndLoad clears that list.
  o->ownedBindings.emplace_back(this);
}

// The kind's handler is passed as the end handler and no start handler is given, since
// OnStartElement is overridden; definitionType goes to StartNode and hasStates to EndNodeCommon.
XmlNetLoader::NodeBinding::NodeBinding(XmlNetLoader* o, const char* element, int type, Handler kindHandler,
                                       bool states)
    : Binding(o, element, XMLBIND_INHERIT, nullptr, kindHandler, nullptr),
      definitionType(type),
      hasStates(states) {}

// The node is created here with the kind's definition type, before any child element is read.
void XmlNetLoader::NodeBinding::OnStartElement(IXmlReader* reader) { owner->StartNode(reader, definitionType); }

void XmlNetLoader::NodeBinding::OnEndElement(IXmlReader* reader) {
  // The kind's handler is this binding's end handler.
  if (owner->EndNodeCommon(reader, hasStates)) XmlHandler<XmlNetLoader>::OnEndElement(reader);
  // Runs whether or not the kind handler ran, so values gathered for one node never reach the
  // next.
  owner->numberArray.CleanUp();
}

XmlNetLoader::XmlNetLoader() = default;

XmlNetLoader::~XmlNetLoader() = default;

// Only "id" is required. The states child is required and repeatable only for kinds with states,
// the definition child is required when given, and parents and properties are optional; the
// binding is added to the nodes element as repeatable.
XmlNetLoader::NodeBinding* XmlNetLoader::CreateNodeBinding(const char* name, int type, Handler kindHandler,
                                                           Binding* definitionChild, bool states) {
  NodeBinding* binding = new NodeBinding(this, name, type, kindHandler, states);
  binding->AddAttribute("id", true);
  binding->AddAttribute("target", false);
  binding->AddAttribute("diagtype", false);
  binding->AddAttribute("dynamic", false);
  binding->AddAttribute("ranked", false);
  binding->AddAttribute("mandatory", false);
  binding->AddChild(parentsBinding, 0);
  if (states) binding->AddChild(state, XMLCHILD_REQUIRED | XMLCHILD_REPEATABLE);
  if (definitionChild != nullptr) binding->AddChild(definitionChild, XMLCHILD_REQUIRED);
  binding->AddChild(nodeProperty, XMLCHILD_REPEATABLE);
  nodes->AddChild(binding, XMLCHILD_REPEATABLE);
  return binding;
}

// Unlike the plain node forms, a temporal node requires both "id" and "order" and a parents child,
// because EndDynNodeCommon refuses a temporal node without parents.
XmlNetLoader::Binding* XmlNetLoader::CreateDynNodeBinding(const char* name, Handler endHandler,
                                                         Binding* definitionChild) {
  Binding* binding = new Binding(this, name, XMLBIND_INHERIT, &XmlNetLoader::StartDynNode, endHandler, nullptr);
  binding->AddAttribute("id", true);
  binding->AddAttribute("order", true);
  binding->AddChild(parentsBinding, XMLCHILD_REQUIRED);
  if (definitionChild != nullptr) binding->AddChild(definitionChild, XMLCHILD_REQUIRED);
  dynamic->AddChild(binding, XMLCHILD_REPEATABLE);
  return binding;
}

// The whole tree is built fresh for each load; a failed allocation returns false, and the bindings
// already made stay in ownedBindings until EndLoad clears them.
bool XmlNetLoader::CreateBindings(IXmlBinding* extension) {
  using L = XmlNetLoader;
  const int any = XMLCHILD_REPEATABLE;
  const int required = XMLCHILD_REQUIRED;
  auto make = [this](const char* name, Handler startEvent, Handler endEvent, Handler listEvent) {
    return new Binding(this, name, XMLBIND_INHERIT, startEvent, endEvent, listEvent);
  };
  try {
    root = new Binding(this, kRootElement, 0, &L::StartMarvo, nullptr, nullptr);
    for (const char* a : {"version", "id"}) root->AddAttribute(a, true);
    for (const char* a : {"numsamples", "discsamples", "discavoidzero"}) root->AddAttribute(a, false);

    Binding* properties = make("properties", nullptr, nullptr, nullptr);
    Binding* networkProperty = make("property", &L::StartProperty, &L::EndNetworkProperty, nullptr);
    networkProperty->AddAttribute("id", true);
    properties->AddChild(networkProperty, any);
    Binding* algparams = make("algparams", nullptr, nullptr, nullptr);
    Binding* epis = make("epis", &L::StartEpis, nullptr, nullptr);
    for (const char* a : {"proplen", "numstates1", "numstates2", "numstates3", "eps1", "eps2", "eps3", "eps4"}) {
      epis->AddAttribute(a, true);
    }
    algparams->AddChild(epis, 0);
    nodes = make("nodes", nullptr, nullptr, nullptr);
    dynamic = make("dynamic", &L::StartDynamic, &L::EndDynamic, nullptr);
    dynamic->AddAttribute("numslices", true);
    Binding* observationcost = make("observationcost", nullptr, nullptr, nullptr);
    Binding* cases = make("cases", nullptr, nullptr, nullptr);
    Binding* extensions = new Binding(this, "extensions", 0, nullptr, nullptr, nullptr);
    // The extension section is a required child only when an extension binding is given.
    if (extension != nullptr) extensions->AddChild(extension, required);
    for (Binding* child : {properties, algparams, nodes, dynamic, observationcost, cases, extensions}) {
      root->AddChild(child, 0);
    }

    // Shared by the node elements and their temporal forms.
    parentsBinding = make("parents", nullptr, nullptr, &L::ListItemParents);
    state = make("state", &L::StartState, nullptr, nullptr);
    state->AddAttribute("id", true);
    for (const char* a : {"label", "default", "fault"}) state->AddAttribute(a, false);
    // A separate property binding from the network one, because its end handler adds to the
    // current node rather than to the network.
    nodeProperty = make("property", &L::StartProperty, &L::EndNodeProperty, nullptr);
    nodeProperty->AddAttribute("id", true);
    // Probabilities, utilities and MAU weights share the same three handlers, which gather items
    // into numbers and move them into numberArray when the element ends.
    Binding* probabilities =
        make("probabilities", &L::BeginDefinition, &L::EndDefinition, &L::ListItemDefinition);
    Binding* utilities = make("utilities", &L::BeginDefinition, &L::EndDefinition, &L::ListItemDefinition);
    // Three different elements are named "weights"; the parent each is attached to (mau, demorgan,
    // noisyadder) decides which list handler runs.
    Binding* mauWeights = make("weights", &L::BeginDefinition, &L::EndDefinition, &L::ListItemDefinition);
    Binding* expression = make("expression", nullptr, &L::EndExpression, nullptr);
    Binding* resultingStates = make("resultingstates", nullptr, nullptr, &L::ListItemResStates);
    // Uses EndExpression, so the equation text lands in expressions and EndEquation takes the
    // first entry.
    Binding* definition = make("definition", &L::StartEquationDefinition, &L::EndExpression, nullptr);
    definition->AddAttribute("lower", false);
    definition->AddAttribute("upper", false);
    Binding* discretization = make("discretization", nullptr, nullptr, nullptr);
    Binding* interval = make("interval", &L::StartInterval, nullptr, nullptr);
    interval->AddAttribute("id", true);
    interval->AddAttribute("upper", true);
    discretization->AddChild(interval, required | any);
    Binding* baselineBinding = make("baseline", nullptr, &L::EndBaseline, nullptr);
    Binding* pweights = make("pweights", nullptr, nullptr, &L::ListItemPWeights);
    Binding* nweights = make("nweights", nullptr, nullptr, &L::ListItemNWeights);
    Binding* prior = make("priorbelief", nullptr, &L::EndPriorBelief, nullptr);
    Binding* demorganWeights = make("weights", nullptr, nullptr, &L::ListItemParentWeights);
    Binding* types = make("types", nullptr, nullptr, &L::ListItemParentTypes);
    Binding* strengthsBinding = make("strengths", nullptr, nullptr, &L::ListItemStrengths);
    Binding* parametersBinding = make("parameters", nullptr, nullptr, &L::ListItemParameters);
    Binding* dstates = make("dstates", nullptr, nullptr, &L::ListItemDStates);
    Binding* adderWeightsBinding = make("weights", nullptr, nullptr, &L::ListItemDWeights);

    CreateNodeBinding("cpt", VYN_CPT, &L::EndCpt, probabilities, true);
    CreateNodeBinding("deterministic", VYN_TRUTHTABLE, &L::EndDeterministic, resultingStates, true);
    // A decision has states but no kind handler and no definition child, so only EndNodeCommon
    // runs for it.
    CreateNodeBinding("decision", VYN_LIST, nullptr, nullptr, true);
    CreateNodeBinding("utility", VYN_TABLE, &L::EndUtility, utilities, false);
    CreateNodeBinding("mau", VYN_MAU, &L::EndMau, mauWeights, false);
    Binding* maux = CreateNodeBinding("maux", VYN_MAU, &L::EndMauX, nullptr, false);
    // MAUX takes its expressions as required repeatable children instead of a definition child;
    // EndMauX checks their count.
    maux->AddChild(expression, required | any);
    Binding* equation = CreateNodeBinding("equation", VYN_EQUATION, &L::EndEquation, definition, false);
    equation->AddChild(discretization, 0);
    Binding* cast = CreateNodeBinding("cast", VYN_CAST, &L::EndCast, baselineBinding, false);
    cast->AddChild(pweights, 0);
    cast->AddChild(nweights, 0);
    Binding* demorgan = CreateNodeBinding("demorgan", VYN_DEMORGAN, &L::EndDeMorgan, prior, false);
    demorgan->AddChild(demorganWeights, 0);
    demorgan->AddChild(types, 0);
    Binding* noisymax = CreateNodeBinding("noisymax", VYN_NOISY_MAX, &L::EndNoisyMax, nullptr, true);
    noisymax->AddChild(strengthsBinding, 0);
    noisymax->AddChild(parametersBinding, 0);
    Binding* noisyadder = CreateNodeBinding("noisyadder", VYN_NOISY_ADDER, &L::EndNoisyAdder, nullptr, true);
    noisyadder->AddAttribute("function", false);
    for (Binding* child : {dstates, adderWeightsBinding, parametersBinding}) noisyadder->AddChild(child, 0);

    // The temporal forms reuse the same child bindings, so their list handlers fill the same
    // fields as the plain node kinds.
    CreateDynNodeBinding("cpt", &L::EndDynCpt, probabilities);
    CreateDynNodeBinding("deterministic", &L::EndDynDeterministic, resultingStates);
    Binding* dynMax = CreateDynNodeBinding("noisymax", &L::EndDynNoisyMax, nullptr);
    dynMax->AddChild(strengthsBinding, 0);
    dynMax->AddChild(parametersBinding, 0);
    Binding* dynAdder = CreateDynNodeBinding("noisyadder", &L::EndDynNoisyAdder, nullptr);
    dynAdder->AddAttribute("function", false);
    for (Binding* child : {dstates, adderWeightsBinding, parametersBinding}) dynAdder->AddChild(child, 0);
    Binding* dynDeMorgan = CreateDynNodeBinding("demorgan", &L::EndDynDeMorgan, prior);
    dynDeMorgan->AddChild(demorganWeights, 0);
    dynDeMorgan->AddChild(types, 0);

    Binding* costNode = make("node", &L::StartCostNode, &L::EndCostNode, nullptr);
    costNode->AddAttribute("id", true);
    costNode->AddChild(parentsBinding, 0);
    // The cost list ends through EndDefinition, which moves numbers into numberArray for
    // EndCostNode to read; ListItemCost also accepts "n/a".
    costNode->AddChild(make("cost", nullptr, &L::EndDefinition, &L::ListItemCost), required);
    observationcost->AddChild(costNode, any);

    Binding* caseBinding = make("case", &L::CaseStart, nullptr, nullptr);
    caseBinding->AddAttribute("name", true);
    for (const char* a : {"category", "created", "modified"}) caseBinding->AddAttribute(a, false);
    caseBinding->AddChild(make("description", nullptr, &L::DescriptionEnd, nullptr), 0);
    Binding* evidence = make("evidence", &L::EvidenceStart, nullptr, nullptr);
    evidence->AddAttribute("node", true);
    evidence->AddAttribute("state", true);
    evidence->AddAttribute("slice", false);
    caseBinding->AddChild(evidence, any);
    Binding* target = make("target", &L::TargetStart, nullptr, nullptr);
    target->AddAttribute("node", true);
    caseBinding->AddChild(target, any);
    cases->AddChild(caseBinding, any);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

// The load

void XmlNetworkLoad::PelixDeleter::operator()(XmlPelixLoader* section) const { section->Delete(); }

XmlNetworkLoad::XmlNetworkLoad() = default;

XmlNetworkLoad::~XmlNetworkLoad() = default;

// Drops anything left from an earlier load. A null network fails without logging or marking a
// memory failure.
bool XmlNetworkLoad::Begin(const char* path, VYN_network* network, IXmlBinding* extension) {
  pelix.reset();
  loader.reset();
  outOfMemory = false;
  if (network == nullptr) return false;
  loader.reset(new (std::nothrow) XmlNetLoader());
  if (loader == nullptr) {
    outOfMemory = true;
    ErrorH.LogError(VYN_OUT_OF_MEMORY);
    return false;
  }
  // Three cases: no extension builds the built-in section, the VYN_NO_EXTENSION marker loads with
  // no extension section, and any other binding is used as given.
  IXmlBinding* section = extension;
  if (extension == nullptr) {
    // The built-in section is given the loader's identifier map.
    pelix.reset(XmlCreatePelixLoader(loader.get(), network, loader->GetIdentifierMap()));
    if (pelix == nullptr) {
      outOfMemory = true;
      ErrorH.LogError(VYN_OUT_OF_MEMORY);
      loader.reset();
      return false;
    }
    section = pelix->GetPelixRoot();
  } else if (static_cast<void*>(extension) == VYN_NO_EXTENSION) {
    section = nullptr;
  }
  if (loader->BeginLoad(path, network, section)) return true;
  // The memory flag is read before the loader is released.
  outOfMemory = loader->RanOutOfMemory();
  pelix.reset();
  loader.reset();
  return false;
}

bool XmlNetworkLoad::Finish() {
  // Without a successful Begin there is nothing to finish.
  if (loader == nullptr) return false;
  const bool result = loader->FinishLoad();
  outOfMemory = loader->RanOutOfMemory();
  pelix.reset();
  loader.reset();
  return result;
}

bool XmlLoad(const char* path, VYN_network* network, IXmlBinding* extension) {
  XmlNetworkLoad load;
  // Finish runs only when Begin succeeded.
  return load.Begin(path, network, extension) && load.Finish();
}

bool XmlNetLoader::LoadNetwork(const char* file, VYN_network* net, IXmlBinding* extension) {
  return BeginLoad(file, net, extension) && FinishLoad();
}

bool XmlNetLoader::BeginLoad(const char* file, VYN_network* net, IXmlBinding* extension) {
  // Sets up the per-load state before the bindings are built: the error handler's file, the
  // network, a generated-identifier tracker for this network, no current node and no stop.
  XmlErrorHandler::Init(file);
  path = file;
  network = net;
  generatedIds = VYN_generatedIds(net);
  currentNode = -1;
  stopped = false;
  bool begun = false;
  // A failure to build the bindings is reported as an out-of-memory parse error at position 0, 0.
  if (!CreateBindings(extension)) {
    XmlErrorHandler::OnParseError(XmlOutOfMemoryText(), 0, 0);
  } else {
    begun = BeginParse(path, root, this);
  }
  // On failure the bindings are freed and root becomes null, so a following FinishLoad returns
  // false.
  if (!begun) EndLoad();
  return begun;
}

bool XmlNetLoader::FinishLoad() {
  if (root == nullptr) return false;
  network->numberOfSamples = 1000;
  const bool result = FinishParse();
  // The version warning is shown only after a parse that succeeded.
  if (result) CheckAndDisplayNewVerWarning();
  EndLoad();
  return result;
}

void XmlNetLoader::EndLoad() {
  // Clearing the list frees every binding; the pointer fields are nulled so none is left pointing
  // at freed memory, and FinishLoad can test root.
  ownedBindings.clear();
  root = nodes = parentsBinding = state = nodeProperty = dynamic = nullptr;
}

void XmlNetLoader::StopParse(const char* message) {
  // One stop, one message: the steps that go on after a failed arc do not
  // report a second one.
  if (stopped) return;
  stopped = true;
  XmlReader::StopParse(message);
}

void XmlNetLoader::StdStopParse(const char* message, const std::string& argument) {
  // For example a message "Duplicate parent" with argument "A" becomes "Duplicate parent: 'A'".
  StopParse((std::string(message) + ": '" + argument + "'").c_str());
}

bool XmlNetLoader::Check(int res, const char* message) {
  if (res == VYN_NO_ERROR) return true;
  // An out-of-memory code, or a null message, always gives the out-of-memory text.
  StopParse(res == VYN_OUT_OF_MEMORY || message == nullptr ? XmlOutOfMemoryText() : message);
  return false;
}

// Only running out of memory stops the parse; every other code is ignored, so
// Kept(VYN_OUT_OF_RANGE) returns true.
bool XmlNetLoader::Kept(int res) { return Check(res == VYN_OUT_OF_MEMORY ? res : VYN_NO_ERROR, nullptr); }

int XmlNetLoader::FindHandle(const std::string& id) const {
  // ids maps each node identifier read so far to its handle; an identifier not yet read gives -1.
  auto it = ids.find(id.c_str());
  return it != ids.end() ? it->second : -1;
}

VYN_nodeDefinition* XmlNetLoader::CurrentDefinition() const {
  // Null when there is no current node or the node has no definition.
  VYN_node* node = network->GetNode(currentNode);
  return node != nullptr ? node->Definition() : nullptr;
}

// The network

void XmlNetLoader::StartMarvo(IXmlReader* reader) {
  std::string text;
  reader->GetAttribute("id", text);
  // An identifier that is not taken is logged, and the read goes on.
  if (VYN_fileFormat::TakesFileIdentifier(text.c_str()) && !Kept(network->Header().SetId(text.c_str()))) return;
  reader->GetAttribute("version", text);
  // The file's version is checked against "1.0" before any other attribute is applied.
  if (!CheckVersion(reader, text.c_str(), "1.0")) return;
  int samples = 0;
  // A false read ends the handler, so the attributes after it keep their previous values.
  if (!reader->GetAttribute("numsamples", samples, 1000)) return;
  network->numberOfSamples = samples;
  if (!reader->GetAttribute("discsamples", samples, 10000)) return;
  network->SetNumberOfDiscretizationSamples(samples);
  bool avoidZero = true;
  if (!reader->GetAttribute("discavoidzero", avoidZero, true)) return;
  network->EnableZeroAvoidance(avoidZero);
}

// The name is kept for the end handler; network and node properties share this field.
void XmlNetLoader::StartProperty(IXmlReader* reader) { reader->GetAttribute("id", propertyName); }

void XmlNetLoader::EndNetworkProperty(IXmlReader* reader) {
  std::string value;
  reader->GetUnescapedContent(value);
  const int res = network->UserProperties().AddProperty(propertyName.c_str(), value.c_str());
  // Running out of memory gives the out-of-memory text; any other refusal stops with the
  // property's name.
  if (res == VYN_OUT_OF_MEMORY) {
    Check(res, nullptr);
  } else if (res != VYN_NO_ERROR) {
    StdStopParse("Can't add networkproperty", propertyName);
  }
}

void XmlNetLoader::EndNodeProperty(IXmlReader* reader) {
  std::string value;
  reader->GetUnescapedContent(value);
  VYN_node* node = network->GetNode(currentNode);
  // A missing node, or one without Info, counts as out of range and so stops with "Can't add node
  // property".
  const int res = node != nullptr && node->Info() != nullptr
                      ? node->Info()->userProperties.AddProperty(propertyName.c_str(), value.c_str())
                      : VYN_OUT_OF_RANGE;
  if (res == VYN_OUT_OF_MEMORY) {
    Check(res, nullptr);
  } else if (res != VYN_NO_ERROR) {
    StdStopParse("Can't add node property", propertyName);
  }
}

void XmlNetLoader::StartEpis(IXmlReader* reader) {
  VYN_EPISParams p;
  // Each attribute defaults to the value p already holds, and any failed read leaves the network's
  // parameters untouched.
  if (!reader->GetAttribute("proplen", p.proplen, p.proplen)) return;
  if (!reader->GetAttribute("numstates1", p.numstates1, p.numstates1)) return;
  if (!reader->GetAttribute("numstates2", p.numstates2, p.numstates2)) return;
  if (!reader->GetAttribute("numstates3", p.numstates3, p.numstates3)) return;
  if (!reader->GetAttribute("eps1", p.eps1, p.eps1)) return;
  if (!reader->GetAttribute("eps2", p.eps2, p.eps2)) return;
  if (!reader->GetAttribute("eps3", p.eps3, p.eps3)) return;
  if (!reader->GetAttribute("eps4", p.eps4, p.eps4)) return;
  // The whole set is applied at once, and a refusal stops the parse.
  if (network->SetEPISParams(p) != VYN_NO_ERROR) StopParse("Invalid EPIS parameters");
}

// Nodes

void XmlNetLoader::ClearNodeState() {
  // Resets everything gathered for one node, so lists from an earlier node never reach the next;
  // the -1 values below mean not given.
  stateIds.clear();
  stateIdSet.clear();
  stateLabels.clear();
  parents.clear();
  parentSet.clear();
  numbers.clear();
  numberArray.CleanUp();
  resStateNames.clear();
  resStates.clear();
  positiveWeights.clear();
  negativeWeights.clear();
  parentWeights.clear();
  parentTypes.clear();
  strengths.clear();
  parameters.clear();
  distinguishedStates.clear();
  faultStates.clear();
  expressions.clear();
  intervals.clear();
  baseline = -1;
  priorBelief = -1;
  defaultState = -1;
}

bool XmlNetLoader::ReadAdderFunction(IXmlReader* reader) {
  // The words in the order of VYN_noisyAdder::Function; absent is average.
  std::string word;
  reader->GetAttribute("function", word);
  // For example "singlefault" gives 1, and any other word gives -1 and stops.
  const int function = word.empty() ? VYN_noisyAdder::VYN_NOISY_ADDER_AVERAGE : WordIndex(word, {"average", "singlefault"});
  if (function < 0) {
    StdStopParse("Invalid noisy adder function", word);
    return false;
  }
  adderFunction = function;
  return true;
}

void XmlNetLoader::StartNode(IXmlReader* reader, int type) {
  // Cleared first, so when this handler returns early the node's later handlers find no current
  // node and EndNodeCommon does nothing.
  temporal = false;
  currentNode = -1;
  currentDefinition = nullptr;
  std::string id;
  reader->GetAttribute("id", id);
  bool target = false;
  bool ranked = false;
  bool mandatory = false;
  if (!reader->GetAttribute("target", target, false) || !reader->GetAttribute("ranked", ranked, false) ||
      !reader->GetAttribute("mandatory", mandatory, false)) {
    return;
  }
  // Absent words mean auxiliary and normal.
  std::string word;
  reader->GetAttribute("diagtype", word);
  // The word's position ("target" 0, "observation" 1, "auxiliary" 2) is the trouble type stored
  // later.
  const int role = word.empty() ? VYN_TROUBLE_AUXILIARY : WordIndex(word, {"target", "observation", "auxiliary"});
  if (role < 0) {
    StdStopParse("Unknown diagnosis node type", word);
    return;
  }
  std::string dynamicWord;
  reader->GetAttribute("dynamic", dynamicWord);
  // Same scheme for "normal", "anchor", "terminal" and "plate"; only a type other than normal is
  // set on the node.
  const int temporalType =
      dynamicWord.empty() ? VYN_TEMPORAL_NORMAL : WordIndex(dynamicWord, {"normal", "anchor", "terminal", "plate"});
  if (temporalType < 0) {
    StdStopParse("Unknown dynamic node type", dynamicWord);
    return;
  }
  // A node of this file that was given a generated identifier gives it up
  // to the node the file names so.
  const int holder = generatedIds.Holder(id.c_str());
  if (holder >= 0) {
    // The holder is re-keyed: its old identifier is erased, the generated identifier moves, and
    // the new one is entered, so the file's identifier is free before the duplicate check.
    ids.erase(network->GetNode(holder)->GetId());
    generatedIds.Move(holder);
    ids[network->GetNode(holder)->GetId()] = holder;
  }
  // After the move, a name still present belongs to a node of this file read earlier, which is a
  // real duplicate.
  if (FindHandle(id) >= 0) {
    StdStopParse("Duplicated node identifier", id);
    return;
  }
  // An identifier that is not taken gives the node a generated one, as the
  // model does for an identifier it refuses; the text stays its name.
  const bool taken = VYN_fileFormat::TakesFileIdentifier(id.c_str());
  const int handle = taken ? network->AddNode(type, id.c_str()) : generatedIds.AddNode(type);
  VYN_node* node = network->GetNode(handle);
  // The handle is tested for out-of-memory before the null node, because a negative handle is an
  // error code.
  if (handle == VYN_OUT_OF_MEMORY) {
    Check(handle, nullptr);
    return;
  }
  if (handle < 0 || node == nullptr) {
    StdStopParse("MARVO failed to create node", id);
    return;
  }
  if (!taken && node->Info() != nullptr && !Kept(node->Info()->header.SetName(id.c_str()))) return;
  if (temporalType != VYN_TEMPORAL_NORMAL &&
      !Check(network->SetTemporalType(handle, static_cast<vyn_temporalType>(temporalType)),
             ("MARVO failed to set dynamic node type to '" + dynamicWord + "' for '" + id + "'").c_str())) {
    return;
  }
  // Keyed by the identifier the node actually has, which for a refused name is the generated one.
  ids[node->GetId()] = handle;
  if (target && !Kept(network->SetTarget(handle))) return;
  if (VYN_extraDefinition* extra = node->ExtraDefinition()) {
    extra->SetTroubleType(static_cast<vyn_troubleType>(role));
    extra->SetRanked(ranked);
    extra->SetMandatory(mandatory);
  }
  // The node becomes current before the adder function is read; a failure there has already
  // stopped the parse, so EndNodeCommon skips the node.
  currentNode = handle;
  currentDefinition = node->Definition();
  if (type == VYN_NOISY_ADDER && !ReadAdderFunction(reader)) return;
  ClearNodeState();
}

void XmlNetLoader::ListItemParents(IXmlReader* reader) {
  const std::string& item = reader->GetContent();
  // A parent must be a node already read in this file, since ids holds only those.
  const int handle = FindHandle(item);
  if (handle < 0) {
    StdStopParse("Node parent not found", item);
    return;
  }
  // parentSet catches repeats, while parents keeps file order, which is the order the arcs are
  // added.
  if (!parentSet.insert(handle).second) {
    StdStopParse("Duplicate parent", item);
    return;
  }
  parents.push_back(handle);
}

void XmlNetLoader::StartState(IXmlReader* reader) {
  std::string id;
  reader->GetAttribute("id", id);
  if (!stateIdSet.insert(id).second) {
    StdStopParse("Duplicate state identifier", id);
    return;
  }
  // The state's position in the file; the default and fault marks refer to it.
  const int index = static_cast<int>(stateIds.size());
  stateIds.push_back(id);
  bool isDefault = false;
  bool isFault = false;
  if (!reader->GetAttribute("default", isDefault, false) || !reader->GetAttribute("fault", isFault, false)) {
    return;
  }
  if (isDefault) {
    // At most one state may be the default; a second one stops with the state's identifier.
    if (defaultState >= 0) {
      StdStopParse("Duplicate default state attribute at state", id);
      return;
    }
    defaultState = index;
  }
  if (isFault) faultStates.push_back(index);
  std::string label;
  reader->GetAttribute("label", label);
  // An empty label means none; EndNodeCommon sets only labels that are not empty.
  stateLabels.push_back(label);
}

bool XmlNetLoader::EndNodeCommon(IXmlReader*, bool states) {
  VYN_node* node = network->GetNode(currentNode);
  // A stop anywhere in the node returns false, so NodeBinding skips the kind handler.
  if (node == nullptr || stopped) return false;
  for (int parent : parents) {
    // Arcs are added only when the node ends, in the order the parents were listed; the first
    // failure stops and ends the loop.
    if (!Check(network->AddArc(parent, currentNode, VYN_ARC_NORMAL), "AddArc failed")) break;
  }
  // Kinds without states (utility, mau, equation and the others) only get their arcs.
  if (!states) return !stopped;
  VYN_stringArray names;
  int res = VYN_NO_ERROR;
  for (const std::string& id : stateIds) {
    // Once an Add fails, the rest are skipped and its code carries on to the check below.
    if (res == VYN_NO_ERROR) res = names.Add(id.c_str());
  }
  VYN_nodeDefinition* definition = node->Definition();
  // Setting the outcomes after the arcs sizes the definition's tables before the kind handler
  // fills them.
  if (res == VYN_NO_ERROR) res = definition != nullptr ? definition->SetNumberOfOutcomes(names) : VYN_OUT_OF_RANGE;
  if (!Check(res, "SetNumberOfOutcomes failed")) return false;
  currentDefinition = definition;
  if (VYN_extraDefinition* extra = node->ExtraDefinition()) {
    for (std::size_t i = 0; i < stateLabels.size(); ++i) {
      if (!stateLabels[i].empty() && !Kept(extra->SetLabel(static_cast<int>(i), stateLabels[i].c_str()))) {
        return false;
      }
    }
    if (defaultState >= 0) {
      extra->SetDefaultOutcome(defaultState);
      extra->SetSetAsDefault(true);
    }
    // Every state marked as a fault is flagged with 1 on the extra definition.
    for (int fault : faultStates) extra->SetFaultState(fault, 1);
  }
  return !stopped;
}

// Value lists

template <class T>
bool XmlNetLoader::ReadNumber(IXmlReader* reader, std::vector<T>& list) {
  T value{};
  // The message counts from one: a bad third item reads "failed at element 3". A list that has
  // reached kMaxListItems stops the same way.
  if (list.size() >= kMaxListItems || !ParseItem(reader->GetContent(), value)) {
    StopParse((std::string("Can't read list of ") + (std::is_same<T, double>::value ? "doubles" : "integers") +
               ", failed at element " + Number(static_cast<long long>(list.size()) + 1))
                  .c_str());
    return false;
  }
  list.push_back(value);
  return true;
}

bool XmlNetLoader::ReadSingleNumber(IXmlReader* reader, double& value, const char* message) {
  if (ParseItem(reader->GetContent(), value)) return true;
  StopParse(message);
  return false;
}

bool XmlNetLoader::MoveNumbers(std::vector<double>& list) {
  // The vector is freed whether or not the copy succeeded; only a failed copy stops.
  const bool moved = FillArray(list, numberArray);
  Release(list);
  if (!moved) StopParse(XmlOutOfMemoryText());
  return moved;
}

void XmlNetLoader::BeginDefinition(IXmlReader*) {
  numbers.clear();
  // 4096 is the default room for every list other than a plain CPT's.
  long long room = 4096;
  VYN_nodeDefinition* definition = CurrentDefinition();
  if (!temporal && definition != nullptr && definition->GetType() == VYN_CPT) {
    // The table of the gathered states and parents; counted in 64 bits and
    // capped, since the counts come from the file.
    room = static_cast<long long>(stateIds.size());
    for (int parent : parents) {
      VYN_node* p = network->GetNode(parent);
      const int outcomes = p != nullptr && p->Definition() != nullptr ? p->Definition()->GetNumberOfOutcomes() : 1;
      room *= outcomes < 1 ? 1 : outcomes;
      if (room > kMaxReservation) break;
    }
  }
  if (room > kMaxReservation) room = kMaxReservation;
  try {
    numbers.reserve(static_cast<std::size_t>(room));
  } catch (const std::bad_alloc&) {
    // Only a hint: the list grows as the items come.
  }
}

void XmlNetLoader::EndDefinition(IXmlReader*) { MoveNumbers(numbers); }

void XmlNetLoader::ListItemDefinition(IXmlReader* reader) { ReadNumber(reader, numbers); }

void XmlNetLoader::ListItemCost(IXmlReader* reader) {
  // "n/a" is stored as VYN_NA without being parsed.
  if (reader->GetContent() == "n/a") {
    numbers.push_back(VYN_NA);
    return;
  }
  ReadNumber(reader, numbers);
}

void XmlNetLoader::ListItemPWeights(IXmlReader* reader) { ReadNumber(reader, positiveWeights); }

void XmlNetLoader::ListItemNWeights(IXmlReader* reader) { ReadNumber(reader, negativeWeights); }

void XmlNetLoader::ListItemParentWeights(IXmlReader* reader) { ReadNumber(reader, parentWeights); }

void XmlNetLoader::ListItemParameters(IXmlReader* reader) { ReadNumber(reader, parameters); }

void XmlNetLoader::ListItemDWeights(IXmlReader* reader) { ReadNumber(reader, adderWeights); }

void XmlNetLoader::ListItemStrengths(IXmlReader* reader) { ReadNumber(reader, strengths); }

void XmlNetLoader::ListItemDStates(IXmlReader* reader) { ReadNumber(reader, distinguishedStates); }

void XmlNetLoader::EndBaseline(IXmlReader* reader) { ReadSingleNumber(reader, baseline, "Can't read baseline"); }

void XmlNetLoader::EndPriorBelief(IXmlReader* reader) {
  ReadSingleNumber(reader, priorBelief, "Can't read prior belief");
}

// Gathering handlers of the definitions

void XmlNetLoader::ListItemResStates(IXmlReader* reader) {
  const std::string& item = reader->GetContent();
  // Each distinct name gets an index in order of first appearance: "no yes no" gives no=0, yes=1
  // and resStates 0 1 0; SetDeterministic later turns them into outcome positions.
  auto found = resStateNames.find(item);
  if (found == resStateNames.end()) {
    found = resStateNames.emplace(item, static_cast<int>(resStateNames.size())).first;
  }
  resStates.push_back(found->second);
}

void XmlNetLoader::EndExpression(IXmlReader* reader) {
  const std::string& text = reader->GetContent();
  std::string error;
  // The text is parsed only to check it; the parsed form is discarded and the text is kept.
  std::unique_ptr<VYN_expression> parsed(VYN_expression::Parse(text, nullptr, &error));
  if (parsed == nullptr) {
    // An out-of-memory parse gives the out-of-memory text instead of the parser's message.
    if (error == VYN_PARSE_OUT_OF_MEMORY) {
      Check(VYN_OUT_OF_MEMORY, nullptr);
      return;
    }
    StopParse(("Invalid expression: " + error).c_str());
    return;
  }
  expressions.push_back(text);
}

void XmlNetLoader::StartEquationDefinition(IXmlReader* reader) {
  double lower = -1;
  double upper = 1;
  // The bounds default to -1 and 1 and are set only when the current definition is an equation.
  if (!reader->GetAttribute("lower", lower, -1.0) || !reader->GetAttribute("upper", upper, 1.0)) return;
  if (auto* equation = dynamic_cast<VYN_equation*>(CurrentDefinition())) equation->SetBounds(lower, upper);
}

void XmlNetLoader::StartInterval(IXmlReader* reader) {
  std::string id;
  reader->GetAttribute("id", id);
  double upper = 0;
  if (!reader->GetAttribute("upper", upper, 0.0)) return;
  // Intervals are kept as (id, upper) pairs in file order and applied by EndEquation.
  intervals.emplace_back(id, upper);
}

void XmlNetLoader::ListItemParentTypes(IXmlReader* reader) {
  const std::string& item = reader->GetContent();
  // The word's position is the stored type: "inhibitor" 0, "requirement" 1, "cause" 2, "barrier"
  // 3.
  const int type = WordIndex(item, {"inhibitor", "requirement", "cause", "barrier"});
  if (type >= 0) {
    parentTypes.push_back(type);
    return;
  }
  StopParse(("Invalid parent type '" + item + "' at element " +
             Number(static_cast<long long>(parentTypes.size()) + 1))
                .c_str());
}

// Kind handlers and their setters

bool XmlNetLoader::SetCpt(VYN_nodeDefinition* definition) {
  auto* cpt = dynamic_cast<VYN_cpt*>(definition);
  // numberArray was filled by EndDefinition when the probabilities child ended; a definition that
  // is not a CPT counts as out of range and stops.
  return Check(cpt != nullptr ? cpt->SetProbabilities(numberArray) : VYN_OUT_OF_RANGE, "SetProbabilities failed");
}

void XmlNetLoader::EndCpt(IXmlReader*) { SetCpt(CurrentDefinition()); }

void XmlNetLoader::EndUtility(IXmlReader*) {
  auto* table = dynamic_cast<VYN_table*>(CurrentDefinition());
  Check(table != nullptr ? table->SetUtilities(numberArray) : VYN_OUT_OF_RANGE, "SetUtilities failed");
}

void XmlNetLoader::EndMau(IXmlReader*) {
  VYN_nodeDefinition* definition = CurrentDefinition();
  // MAU weights go through the generic SetDefinition with the gathered numbers.
  Check(definition != nullptr ? definition->SetDefinition(numberArray) : VYN_OUT_OF_RANGE, "SetWeights failed");
}

void XmlNetLoader::EndMauX(IXmlReader*) {
  auto* mau = dynamic_cast<VYN_mau*>(CurrentDefinition());
  VYN_expressionMatrix matrix;
  // The matrix is shaped by the MAU definition itself, and its size is the count of expressions
  // the file must give.
  const int res = mau != nullptr ? mau->InitExpressionMatrix(&matrix) : VYN_OUT_OF_RANGE;
  if (res != VYN_NO_ERROR) {
    // Running out of memory stops with the out-of-memory text; any other failure stops as
    // "SetExpressions failed" with an empty argument.
    if (!Kept(res)) return;
    StdStopParse("SetExpressions failed", "");
    return;
  }
  if (expressions.size() != static_cast<std::size_t>(matrix.GetSize())) {
    StopParse(("Invalid number of expressions: " + Number(static_cast<long long>(expressions.size())) +
               ", expected " + Number(matrix.GetSize()))
                  .c_str());
    return;
  }
  // The matrix owns its cells and deletes them when it goes.
  for (std::size_t i = 0; i < expressions.size(); ++i) {
    // The text parsed when it was read: only memory can fail here.
    VYN_expressionPtr parsed(expressions[i], false);
    // Each cell is a clone of the parsed text, so the matrix holds its own copy.
    VYN_expression* cell = parsed ? parsed->Clone() : nullptr;
    if (cell == nullptr || matrix.SetElement(static_cast<int>(i), cell) != VYN_NO_ERROR) {
      // A cell the matrix refused is deleted here; deleting a null cell does nothing.
      delete cell;
      Check(VYN_OUT_OF_MEMORY, nullptr);
      return;
    }
  }
  std::string error;
  const int set = mau->SetExpressions(&matrix, &error);
  // Any refusal other than memory stops with the error text SetExpressions returned.
  if (set != VYN_NO_ERROR && Kept(set)) StdStopParse("SetExpressions failed", error);
}

bool XmlNetLoader::SetDeterministic(VYN_nodeDefinition* definition, VYN_idArray* outcomeIds) {
  auto* truthTable = dynamic_cast<VYN_truthTable*>(definition);
  const VYN_Dmatrix* table = truthTable != nullptr ? &truthTable->Table() : nullptr;
  // A definition that is not a truth table, or a table with no dimensions, stops before any count
  // is checked.
  const int dimensions = table != nullptr ? table->GetNumberOfDimensions() : 0;
  if (dimensions < 1) {
    StopParse("SetResultingStates failed");
    return false;
  }
  const int outcomes = table->GetSizeOfDimension(dimensions - 1);
  // The last dimension holds the node's outcomes, so columns are the parent combinations: 2
  // parents of 2 states and 3 outcomes give 12 / 3 = 4, so 4 resulting states are needed.
  const int columns = outcomes > 0 ? table->GetSize() / outcomes : 0;
  if (resStates.size() != static_cast<std::size_t>(columns)) {
    StopParse(("Invalid number of resulting states: " + Number(static_cast<long long>(resStates.size())) +
               ", expected " + Number(columns))
                  .c_str());
    return false;
  }
  // The distinct names in the order of their first appearance.
  std::vector<const std::string*> names(resStateNames.size(), nullptr);
  // Inverts the name-to-index map so names[i] is the name that was given index i.
  for (const auto& entry : resStateNames) names[static_cast<std::size_t>(entry.second)] = &entry.first;
  std::vector<int> outcomeOf(names.size(), 0);
  for (std::size_t i = 0; i < names.size(); ++i) {
    // Each name must be an outcome of the node: with outcomes {low, high}, "high" gives 1 and any
    // other name stops.
    const int position = outcomeIds != nullptr ? outcomeIds->FindPosition(names[i]->c_str()) : -1;
    if (position < 0) {
      StopParse(("Invalid resulting state: " + *names[i]).c_str());
      return false;
    }
    outcomeOf[i] = position;
  }
  // Rewrites each entry in place, from its name index to that name's outcome position.
  for (int& item : resStates) item = outcomeOf[static_cast<std::size_t>(item)];
  return Check(truthTable->SetResultingStates(resStates.data()), "SetResultingStates failed");
}

void XmlNetLoader::EndDeterministic(IXmlReader*) {
  VYN_nodeDefinition* definition = CurrentDefinition();
  // The resulting states are matched against the node's own outcome names.
  SetDeterministic(definition, definition != nullptr ? definition->GetOutcomesNames() : nullptr);
}

void XmlNetLoader::EndEquation(IXmlReader*) {
  auto* equation = dynamic_cast<VYN_equation*>(CurrentDefinition());
  std::string error;
  // Only the first gathered expression is used; no equation or no expression counts as out of
  // range and stops as "SetEquation failed".
  int res = equation != nullptr && !expressions.empty() ? equation->SetEquation(expressions.front(), nullptr, &error)
                                                        : VYN_OUT_OF_RANGE;
  if (res != VYN_NO_ERROR) {
    if (Kept(res)) StdStopParse("SetEquation failed", error);
    return;
  }
  // Discretization is optional; with no intervals nothing is set.
  res = intervals.empty() ? VYN_NO_ERROR : equation->SetDiscIntervals(intervals);
  if (res != VYN_NO_ERROR && Kept(res)) StdStopParse("SetDiscIntervals failed", error);
}

void XmlNetLoader::EndCast(IXmlReader*) {
  auto* cast = dynamic_cast<VYN_cast*>(CurrentDefinition());
  // The baseline is set first; a node without parents stops there, since it has no weights to
  // take.
  if (!Check(cast != nullptr ? cast->SetBaseline(baseline) : VYN_OUT_OF_RANGE, "SetBaseline failed")) return;
  if (parents.empty()) return;
  // One array serves the positive and then the negative weights.
  VYN_doubleArray weights;
  if (!Check(FillArray(positiveWeights, weights) ? cast->SetPositiveWeights(weights) : VYN_OUT_OF_MEMORY,
             "SetPositiveWeights failed")) {
    return;
  }
  Check(FillArray(negativeWeights, weights) ? cast->SetNegativeWeights(weights) : VYN_OUT_OF_MEMORY,
        "SetNegativeWeights failed");
}

bool XmlNetLoader::SetDeMorgan(VYN_nodeDefinition* definition) {
  auto* demorgan = dynamic_cast<VYN_demorgan*>(definition);
  if (!Check(demorgan != nullptr ? demorgan->SetPriorBelief(priorBelief) : VYN_OUT_OF_RANGE,
             "SetPriorBelief failed")) {
    return false;
  }
  // With no parents, any weights or types in the file are not applied.
  if (parents.empty()) return true;
  VYN_doubleArray weights;
  if (!Check(FillArray(parentWeights, weights) ? demorgan->SetParentWeights(weights) : VYN_OUT_OF_MEMORY,
             "SetParentWeights failed")) {
    return false;
  }
  VYN_intArray types;
  return Check(FillArray(parentTypes, types) ? demorgan->SetParentTypes(types) : VYN_OUT_OF_MEMORY,
               "SetParentTypes failed");
}

void XmlNetLoader::EndDeMorgan(IXmlReader*) { SetDeMorgan(CurrentDefinition()); }

bool XmlNetLoader::SetNoisyMax(VYN_nodeDefinition* definition) {
  auto* noisyMax = dynamic_cast<VYN_noisyMAX*>(definition);
  if (noisyMax == nullptr) {
    StopParse("SetParentOutcomeStrengths failed");
    return false;
  }
  // One run per parent, each a permutation of that parent's outcomes.
  const std::vector<VYN_intArray>& orders = noisyMax->GetStrengthOrders();
  std::size_t total = 0;
  // The strengths list must hold exactly one item per outcome of every parent, runs placed back to
  // back.
  for (const VYN_intArray& order : orders) total += static_cast<std::size_t>(order.NumItems());
  if (strengths.size() != total) {
    StopParse("Invalid strengths vector");
    return false;
  }
  std::size_t next = 0;
  for (std::size_t i = 0; i < orders.size(); ++i) {
    const int k = orders[i].NumItems();
    std::vector<int> ranks(static_cast<std::size_t>(k), -1);
    for (int j = 0; j < k; ++j) {
      // Item j of a run names an outcome, and ranks records j at that outcome: a run "2 0 1" for a
      // three-outcome parent gives ranks [1, 2, 0].
      const int outcome = strengths[next++];
      // Each outcome must appear once in its run; a value out of range or repeated stops.
      if (outcome < 0 || outcome >= k || ranks[static_cast<std::size_t>(outcome)] >= 0) {
        StopParse("Invalid strengths vector");
        return false;
      }
      ranks[static_cast<std::size_t>(outcome)] = j;
    }
    VYN_intArray order;
    if (!Check(FillArray(ranks, order) ? noisyMax->SetParentOutcomeStrengths(static_cast<int>(i), order)
                                       : VYN_OUT_OF_MEMORY,
               "SetParentOutcomeStrengths failed")) {
      return false;
    }
  }
  // The CI weights are written in place, so the file must give exactly as many parameters as the
  // table holds.
  VYN_doubleArray& weights = noisyMax->GetCiWeights().GetItems();
  if (parameters.size() != static_cast<std::size_t>(weights.GetSize())) {
    StopParse(("Invalid weights vector size " + Number(static_cast<long long>(parameters.size())) +
               ", expected " + Number(weights.GetSize()))
                  .c_str());
    return false;
  }
  for (std::size_t i = 0; i < parameters.size(); ++i) weights.Subscript(static_cast<int>(i)) = parameters[i];
  Release(parameters);
  // The definition is marked out of date after the direct writes.
  return Kept(noisyMax->MarkCptOutOfDate());
}

void XmlNetLoader::EndNoisyMax(IXmlReader*) { SetNoisyMax(CurrentDefinition()); }

bool XmlNetLoader::SetNoisyAdder(VYN_nodeDefinition* definition) {
  auto* adder = dynamic_cast<VYN_noisyAdder*>(definition);
  if (adder == nullptr) {
    StopParse("SetDistinguishedState call fails");
    return false;
  }
  // The first distinguished state is the node's own, followed by one per parent: 2 parents need 3
  // items.
  const int parentCount = ParentCount(adder);
  const long long expected = static_cast<long long>(parentCount) + 1;
  if (static_cast<long long>(distinguishedStates.size()) != expected) {
    StopParse(("Size of distinguished state vector is invalid: " +
               Number(static_cast<long long>(distinguishedStates.size())) + ", expected " + Number(expected))
                  .c_str());
    return false;
  }
  if (!Check(adder->SetDistinguishedState(distinguishedStates[0]), "SetDistinguishedState call fails")) return false;
  for (int i = 0; i < parentCount; ++i) {
    if (!Check(adder->SetParentDistinguishedState(i, distinguishedStates[static_cast<std::size_t>(i) + 1]),
               "SetParentDistinguishedState call fails")) {
      return false;
    }
  }
  // Parent weights and the leak's: exactly one each, or none reaches the
  // definition.
  if (static_cast<long long>(adderWeights.size()) != expected) {
    StopParse(("Invalid adder weights vector size " + Number(static_cast<long long>(adderWeights.size())) +
               ", expected " + Number(expected))
                  .c_str());
    return false;
  }
  VYN_doubleArray weights;
  if (!Check(FillArray(adderWeights, weights) ? adder->SetParentWeights(weights) : VYN_OUT_OF_MEMORY,
             "SetParentWeights failed")) {
    return false;
  }
  Release(adderWeights);
  // The CI table is filled in place as in the noisy-max case, and the count must match the table's
  // size.
  VYN_doubleArray& table = adder->GetCiWeights().GetItems();
  if (parameters.size() != static_cast<std::size_t>(table.GetSize())) {
    StopParse(("Invalid weights vector size " + Number(static_cast<long long>(parameters.size())) +
               ", expected " + Number(table.GetSize()))
                  .c_str());
    return false;
  }
  for (std::size_t i = 0; i < parameters.size(); ++i) table.Subscript(static_cast<int>(i)) = parameters[i];
  Release(parameters);
  // The function read from the element's "function" attribute is applied last, after the table is
  // marked out of date.
  return Kept(adder->MarkCptOutOfDate()) &&
         Kept(adder->SetFunction(static_cast<VYN_noisyAdder::Function>(adderFunction)));
}

void XmlNetLoader::EndNoisyAdder(IXmlReader*) { SetNoisyAdder(CurrentDefinition()); }

// Observation costs

void XmlNetLoader::StartCostNode(IXmlReader* reader) {
  temporal = false;
  std::string id;
  reader->GetAttribute("id", id);
  // Costs can only be given for a node already read; an unknown id leaves currentNode at -1 and
  // stops.
  currentNode = FindHandle(id);
  parents.clear();
  parentSet.clear();
  numbers.clear();
  if (currentNode < 0) StdStopParse("Invalid node identifier", id);
}

void XmlNetLoader::EndCostNode(IXmlReader*) {
  VYN_node* node = network->GetNode(currentNode);
  if (node == nullptr) return;
  for (int parent : parents) {
    // Observation-cost arcs are added only when the node ends, in the order the parents were
    // listed.
    if (!Check(network->AddArc(parent, currentNode, VYN_ARC_OBSERVATION_COST), "AddArc failed")) break;
  }
  if (!stopped) {
    Check(node->ObservCost() != nullptr ? node->ObservCost()->SetCosts(numberArray) : VYN_OUT_OF_RANGE,
          "SetCosts failed");
  }
  // Cleared so the costs of one node never reach the next.
  numberArray.CleanUp();
}

// The temporal section

void XmlNetLoader::StartDynamic(IXmlReader* reader) {
  int slices = 0;
  if (!reader->GetAttribute("numslices", slices, 0)) return;
  // A negative count stops; the count is kept until EndDynamic runs, after the section's children.
  if (slices < 0) {
    StopParse(("Invalid slice count: " + Number(slices) + ", non-negative integer expected").c_str());
    return;
  }
  sliceCount = slices;
}

void XmlNetLoader::EndDynamic(IXmlReader*) {
  // A count of 0 is refused by the extension; asking would make one for a
  // network without temporal nodes.
  if (sliceCount > 0) Kept(network->SetNumberOfSlices(sliceCount));
}

void XmlNetLoader::StartDynNode(IXmlReader* reader) {
  currentNode = -1;
  std::string id;
  reader->GetAttribute("id", id);
  const int handle = FindHandle(id);
  if (handle < 0) {
    StdStopParse("Invalid node identifier", id);
    return;
  }
  // A node must already be declared as a plate node in the nodes section before its temporal
  // definition can be given.
  if (network->GetTemporalType(handle) != VYN_TEMPORAL_PLATE) {
    StdStopParse("Node is not part of temporal plate", id);
    return;
  }
  int order = 1;
  // The order defaults to 1 on the read, but the binding makes the attribute required; a value
  // below 1 stops.
  if (!reader->GetAttribute("order", order, 1)) return;
  if (order < 1) {
    StopParse(("Invalid temporal order: " + Number(order) + ", positive value expected").c_str());
    return;
  }
  VYN_node* node = network->GetNode(handle);
  if (node->Definition() != nullptr && node->Definition()->GetType() == VYN_NOISY_ADDER &&
      !ReadAdderFunction(reader)) {
    return;
  }
  currentNode = handle;
  currentOrder = order;
  // currentDefinition stays the node's own definition, which EndDynDeterministic uses for outcome
  // names.
  currentDefinition = node->Definition();
  temporal = true;
  ClearNodeState();
}

VYN_nodeDefinition* XmlNetLoader::EndDynNodeCommon(int type) {
  if (network->GetNode(currentNode) == nullptr || stopped) return nullptr;
  // A temporal definition without parents is refused outright.
  if (parents.empty()) {
    StopParse("No temporal parents specified");
    return nullptr;
  }
  for (int parent : parents) {
    // Each parent gets a temporal arc of the current order, and the definition for that order is
    // looked up only after the arcs exist.
    if (!Check(network->AddTemporalArc(parent, currentNode, currentOrder), "AddTemporalArc failed")) return nullptr;
  }
  const VYN_dbnImpl* extension = network->FindDbn();
  VYN_nodeDefinition* definition = extension != nullptr ? extension->GetDefinition(currentNode, currentOrder) : nullptr;
  if (definition == nullptr) {
    StopParse("Temporal defintion not found");
    return nullptr;
  }
  // The definition found must be the kind the element names; a mismatch stops.
  if (definition->GetType() != type) {
    StopParse("Invalid temporal defintion type");
    return nullptr;
  }
  return definition;
}

void XmlNetLoader::EndDynCpt(IXmlReader*) {
  if (VYN_nodeDefinition* definition = EndDynNodeCommon(VYN_CPT)) SetCpt(definition);
  // Cleared so the probabilities of one temporal definition never reach the next.
  numberArray.CleanUp();
}

void XmlNetLoader::EndDynDeterministic(IXmlReader*) {
  VYN_nodeDefinition* definition = EndDynNodeCommon(VYN_TRUTHTABLE);
  if (definition == nullptr) return;
  // The states are named by the node's own definition.
  SetDeterministic(definition, currentDefinition != nullptr ? currentDefinition->GetOutcomesNames() : nullptr);
}

void XmlNetLoader::EndDynNoisyMax(IXmlReader*) {
  if (VYN_nodeDefinition* definition = EndDynNodeCommon(VYN_NOISY_MAX)) SetNoisyMax(definition);
}

void XmlNetLoader::EndDynNoisyAdder(IXmlReader*) {
  if (VYN_nodeDefinition* definition = EndDynNodeCommon(VYN_NOISY_ADDER)) SetNoisyAdder(definition);
}

void XmlNetLoader::EndDynDeMorgan(IXmlReader*) {
  if (VYN_nodeDefinition* definition = EndDynNodeCommon(VYN_DEMORGAN)) SetDeMorgan(definition);
}

// Cases

void XmlNetLoader::CaseStart(IXmlReader* reader) {
  currentCase = nullptr;
  std::string name;
  reader->GetAttribute("name", name);
  VYN_simpleCase* added = network->AddCase(name);
  if (added == nullptr) {
    // A name no case has: the case could not be made.
    if (network->GetCase(name) == nullptr) {
      Check(VYN_OUT_OF_MEMORY, nullptr);
      return;
    }
    StdStopParse("Duplicate case name", name);
    return;
  }
  currentCase = added;
  std::string category;
  reader->GetAttribute("category", category);
  if (!Kept(added->SetCategory(category))) return;
  int stamp = 0;
  // Both stamps are read as ints defaulting to 0, modified first and then created.
  if (!reader->GetAttribute("modified", stamp, 0)) return;
  added->SetModified(stamp);
  if (!reader->GetAttribute("created", stamp, 0)) return;
  added->SetCreated(stamp);
}

void XmlNetLoader::DescriptionEnd(IXmlReader* reader) {
  // After a failed case start there is no current case, so the case's children are ignored.
  if (currentCase == nullptr) return;
  std::string text;
  reader->GetUnescapedContent(text);
  Kept(currentCase->SetDescription(text));
}

void XmlNetLoader::EvidenceStart(IXmlReader* reader) {
  if (currentCase == nullptr) return;
  std::string id;
  std::string outcome;
  reader->GetAttribute("node", id);
  reader->GetAttribute("state", outcome);
  int slice = -1;
  if (!reader->GetAttribute("slice", slice, -1)) return;
  const int handle = FindHandle(id);
  if (handle < 0) {
    StdStopParse("Invalid node identifier", id);
    return;
  }
  VYN_nodeDefinition* definition = network->GetNode(handle)->Definition();
  const int type = definition != nullptr ? definition->GetType() : VYN_NO_DEFINITION;
  int res = VYN_NO_ERROR;
  // For equation nodes the "state" attribute is read as a number instead of an outcome name.
  if (type == VYN_EQUATION || type == VYN_EQUATION_SCC) {
    double value = 0;
    if (!reader->GetAttribute("state", value, 0.0)) return;
    res = currentCase->AddEvidence(handle, value);
  } else {
    // Any other node's outcome name is turned into a position; an unknown name stops.
    const int position = outcomeFinder.Find(handle, definition, outcome);
    if (position < 0) {
      StdStopParse("Invalid outcome identifier", outcome);
      return;
    }
    // Without a slice the evidence is plain; with a slice it is appended as temporal evidence for
    // that slice.
    res = slice < 0 ? currentCase->AddEvidence(handle, position)
                    : currentCase->AppendTemporalEvidence(handle, position, slice);
  }
  // Memory failure gives the out-of-memory text; any other refusal names the outcome and node.
  if (res != VYN_NO_ERROR && Kept(res)) {
    StopParse(("Evidence '" + outcome + "' of node '" + id + "' cannot be added.").c_str());
  }
}

void XmlNetLoader::TargetStart(IXmlReader* reader) {
  if (currentCase == nullptr) return;
  std::string id;
  reader->GetAttribute("node", id);
  // An unknown identifier is passed on as -1, and a refusal other than memory stops with the
  // identifier.
  const int res = currentCase->AddTarget(FindHandle(id));
  if (res != VYN_NO_ERROR && Kept(res)) StdStopParse("Can't add target node", id);
}
