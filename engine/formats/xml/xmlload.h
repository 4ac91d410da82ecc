#ifndef VYN_FORMATS_XML_XMLLOAD_H
#define VYN_FORMATS_XML_XMLLOAD_H

#include "formats/text/generatedids.h"
#include "formats/xml/xmloutcomes.h"
#include "formats/xml/xmlpelixload.h"
#include "formats/xml/xmlreaderimpl.h"
#include "foundation/doublearray.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

class VYN_network;
class VYN_nodeDefinition;
class VYN_simpleCase;
class VYN_idArray;

// A binding that is its own handler: the element's events go to member
// functions of an owner (each may be null; a list-item function makes the
// element a list element).
template <class T>
class XmlHandler : public XmlMemberHandler<T>, public XmlBinding {
 public:
  using Event = typename XmlMemberHandler<T>::Event;

  XmlHandler(T* o, const char* element, int bindingFlags, Event startEvent, Event endEvent, Event listEvent)
      : XmlMemberHandler<T>(o, startEvent, endEvent, listEvent), XmlBinding(this, element, bindingFlags) {}
  XmlHandler(const XmlHandler&) = delete;
  XmlHandler& operator=(const XmlHandler&) = delete;
  ~XmlHandler() override = default;
};

// Reads a document of the network XML format into a network: the reader of
// the file and its own error handler (every message goes to ErrorH with the
// file position). It builds the format's tree of bindings, creates each node
// when its element starts and applies the node's arcs, outcomes, diagnosis
// data and parameters, gathered in between, when the element ends. Node
// identifiers are resolved through an identifier map, which the pelix section
// loader shares. The loader owns its bindings; it serves one load.
class XmlNetLoader : public XmlReader, public XmlErrorHandler {
 public:
  using Handler = void (XmlNetLoader::*)(IXmlReader*);

  // Every binding of the format; it enters itself in its owner's list of
  // owned bindings, which deletes it after the parse.
  class Binding : public XmlHandler<XmlNetLoader> {
   public:
    Binding(XmlNetLoader* owner, const char* element, int bindingFlags, Handler startEvent, Handler endEvent,
            Handler listEvent);
  };

  // The binding of a node element: it creates the node when the element
  // starts; when it ends it applies the common data and then, unless that
  // failed, runs the kind's handler.
  class NodeBinding : public Binding {
   public:
    NodeBinding(XmlNetLoader* owner, const char* element, int type, Handler kindHandler, bool states);
    void OnStartElement(IXmlReader* reader) override;
    void OnEndElement(IXmlReader* reader) override;

   private:
    int definitionType;
    bool hasStates;
  };

  XmlNetLoader();
  XmlNetLoader(const XmlNetLoader&) = delete;
  XmlNetLoader& operator=(const XmlNetLoader&) = delete;
  ~XmlNetLoader() override;

  // Reads the file into the network (which keeps whatever was built, also
  // after a failure). `extension`: the binding of the section accepted inside
  // `extensions` (not owned), or null for none. True when the whole file was
  // read and nothing stopped the parse. BeginLoad followed by FinishLoad.
  bool LoadNetwork(const char* path, VYN_network* network, IXmlBinding* extension);
  // The load in two steps (see XmlReader::BeginParse): BeginLoad reads the
  // file up to its root's start tag without touching the network; false
  // after logging why, and the load is over. FinishLoad reads the rest into
  // the network and answers as LoadNetwork does.
  bool BeginLoad(const char* path, VYN_network* network, IXmlBinding* extension);
  bool FinishLoad();
  // Remembers that the parse stopped, then stops it.
  void StopParse(const char* message) override;
  // Stops with "<message>: '<argument>'".
  void StdStopParse(const char* message, const std::string& argument);
  // Stops the parse when res is a failure, with message or, when memory ran
  // out (or message is null), with the text of VYN_OUT_OF_MEMORY; true when
  // res is 0.
  bool Check(int res, const char* message);
  // Stops the parse when res says memory ran out; true otherwise.
  bool Kept(int res);
  // The identifier map as filled so far (for the section loader).
  const XmlIdentifierMap& GetIdentifierMap() const { return ids; }

  // Building the bindings (false when memory ran out)
  bool CreateBindings(IXmlBinding* extension);
  NodeBinding* CreateNodeBinding(const char* name, int type, Handler kindHandler, Binding* definitionChild,
                                 bool states);
  Binding* CreateDynNodeBinding(const char* name, Handler endHandler, Binding* definitionChild);

  // Handlers of the network, its nodes and their common data
  void StartMarvo(IXmlReader* reader);
  void StartProperty(IXmlReader* reader);
  void EndNetworkProperty(IXmlReader* reader);
  void EndNodeProperty(IXmlReader* reader);
  void StartEpis(IXmlReader* reader);
  void StartNode(IXmlReader* reader, int type);
  // The arcs, outcomes, labels, default and fault states of the node; false
  // when the node cannot take its parameters (the parse has stopped).
  bool EndNodeCommon(IXmlReader* reader, bool states);
  void ListItemParents(IXmlReader* reader);
  void StartState(IXmlReader* reader);
  void ClearNodeState();

  // Value lists
  void BeginDefinition(IXmlReader* reader);
  void EndDefinition(IXmlReader* reader);
  void ListItemDefinition(IXmlReader* reader);
  void ListItemCost(IXmlReader* reader);
  void ListItemPWeights(IXmlReader* reader);
  void ListItemNWeights(IXmlReader* reader);
  void ListItemParentWeights(IXmlReader* reader);
  void ListItemParameters(IXmlReader* reader);
  void ListItemDWeights(IXmlReader* reader);
  void ListItemStrengths(IXmlReader* reader);
  void ListItemDStates(IXmlReader* reader);
  void EndBaseline(IXmlReader* reader);
  void EndPriorBelief(IXmlReader* reader);

  // Gathering handlers of the definitions
  void ListItemResStates(IXmlReader* reader);
  void EndExpression(IXmlReader* reader);
  void StartEquationDefinition(IXmlReader* reader);
  void StartInterval(IXmlReader* reader);
  void ListItemParentTypes(IXmlReader* reader);

  // Kind handlers at the end of a node element
  void EndCpt(IXmlReader* reader);
  void EndDeterministic(IXmlReader* reader);
  void EndUtility(IXmlReader* reader);
  void EndMau(IXmlReader* reader);
  void EndMauX(IXmlReader* reader);
  void EndEquation(IXmlReader* reader);
  void EndCast(IXmlReader* reader);
  void EndDeMorgan(IXmlReader* reader);
  void EndNoisyMax(IXmlReader* reader);
  void EndNoisyAdder(IXmlReader* reader);
  // The setters shared with the temporal elements; each stops the parse
  // with its message and answers false when the definition refuses.
  bool SetCpt(VYN_nodeDefinition* definition);
  bool SetDeterministic(VYN_nodeDefinition* definition, VYN_idArray* outcomeIds);
  bool SetNoisyMax(VYN_nodeDefinition* definition);
  bool SetNoisyAdder(VYN_nodeDefinition* definition);
  bool SetDeMorgan(VYN_nodeDefinition* definition);

  // Observation costs, the temporal section, cases
  void StartCostNode(IXmlReader* reader);
  void EndCostNode(IXmlReader* reader);
  void StartDynamic(IXmlReader* reader);
  void EndDynamic(IXmlReader* reader);
  void StartDynNode(IXmlReader* reader);
  void EndDynCpt(IXmlReader* reader);
  void EndDynDeterministic(IXmlReader* reader);
  void EndDynNoisyMax(IXmlReader* reader);
  void EndDynNoisyAdder(IXmlReader* reader);
  void EndDynDeMorgan(IXmlReader* reader);
  // The temporal arcs of the element and its per-order definition, checked
  // against the element's type id; null when the parse stopped.
  VYN_nodeDefinition* EndDynNodeCommon(int type);
  void CaseStart(IXmlReader* reader);
  void DescriptionEnd(IXmlReader* reader);
  void EvidenceStart(IXmlReader* reader);
  void TargetStart(IXmlReader* reader);

 private:
  // Appends the current item as a double (an int) to the list; false
  // (stopped with the list message) when the item is not one number.
  template <class T>
  bool ReadNumber(IXmlReader* reader, std::vector<T>& list);
  // The whole element text as one number (leading white space allowed);
  // false (stopped with the message) otherwise.
  bool ReadSingleNumber(IXmlReader* reader, double& value, const char* message);
  // The noisy-adder function of the current element; false when stopped.
  bool ReadAdderFunction(IXmlReader* reader);
  // The handle of the node with this identifier, or -1.
  int FindHandle(const std::string& id) const;
  // The current node's definition when it exists, else null.
  VYN_nodeDefinition* CurrentDefinition() const;
  // Moves the list into the number array; false when no memory can be had.
  bool MoveNumbers(std::vector<double>& list);
  // Deletes the bindings of the load.
  void EndLoad();

  VYN_network* network = nullptr;
  const char* path = nullptr;
  int currentNode = -1;
  int currentOrder = 0;
  VYN_nodeDefinition* currentDefinition = nullptr;
  VYN_simpleCase* currentCase = nullptr;
  std::vector<std::string> stateIds;
  std::set<std::string> stateIdSet;  // the same, for the duplicate test
  std::vector<std::string> stateLabels;
  std::vector<int> parents;
  std::set<int> parentSet;  // the same handles, for the duplicate test
  std::vector<double> numbers;
  VYN_doubleArray numberArray;
  std::string propertyName;
  std::map<std::string, int> resStateNames;
  std::vector<int> resStates;
  std::vector<double> positiveWeights;
  std::vector<double> negativeWeights;
  double baseline = -1;
  std::vector<double> parentWeights;
  std::vector<int> parentTypes;
  double priorBelief = -1;
  std::vector<int> strengths;
  std::vector<double> parameters;
  std::vector<int> distinguishedStates;
  std::vector<double> adderWeights;
  int adderFunction = 0;
  std::vector<std::string> expressions;
  std::vector<std::pair<std::string, double>> intervals;
  int sliceCount = 0;
  int defaultState = -1;
  std::vector<int> faultStates;
  bool stopped = false;
  bool temporal = false;  // a temporal element of `dynamic` is being read

  Binding* root = nullptr;
  Binding* nodes = nullptr;
  Binding* parentsBinding = nullptr;
  Binding* state = nullptr;
  Binding* nodeProperty = nullptr;
  Binding* dynamic = nullptr;
  std::vector<std::unique_ptr<Binding>> ownedBindings;
  XmlIdentifierMap ids;
  // The nodes whose identifiers were generated, for names that are none.
  VYN_generatedIds generatedIds{nullptr};
  // The outcomes that case evidence names.
  XmlOutcomeFinder outcomeFinder;
};

// One load of a network XML file in two steps, the file opened and read
// once: Begin reads it up to the start tag of its root element without
// touching the network, so that a file that cannot be opened, is empty or
// not XML, or whose root is not `marvo` fails first (false, logged as a
// load logs it: "Error at <line>, <column> while loading <path>:
// <message>", -103); Finish reads the rest into the network, true when the
// whole file was read. `extension` as for XmlLoad. Owns the loader and the
// pelix section loader from Begin to Finish.
class XmlNetworkLoad {
 public:
  XmlNetworkLoad();
  XmlNetworkLoad(const XmlNetworkLoad&) = delete;
  XmlNetworkLoad& operator=(const XmlNetworkLoad&) = delete;
  ~XmlNetworkLoad();

  bool Begin(const char* path, VYN_network* network, IXmlBinding* extension);
  bool Finish();
  // Whether Begin or Finish failed for lack of memory (logged under -42).
  bool RanOutOfMemory() const { return outOfMemory; }

 private:
  struct PelixDeleter {
    void operator()(XmlPelixLoader* section) const;
  };
  // The pelix loader refers to the loader, so it is declared after it and
  // destroyed before it.
  std::unique_ptr<XmlNetLoader> loader;
  std::unique_ptr<XmlPelixLoader, PelixDeleter> pelix;
  bool outOfMemory = false;
};

// Reads the file into the network. `extension`: null for the default pelix
// section loader, the pointer value of VYN_NO_EXTENSION for none (a section
// is then skipped as unknown), anything else the root binding of the
// caller's own section (not owned). True when the whole file was read.
bool XmlLoad(const char* path, VYN_network* network, IXmlBinding* extension);

#endif
