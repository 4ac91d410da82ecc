#ifndef VYN_FORMATS_XML_XMLSAVE_H
#define VYN_FORMATS_XML_XMLSAVE_H

#include "definitions/nodedefvisitor.h"
#include "formats/xml/xmlwriterimpl.h"

#include <cstdio>
#include <string>
#include <vector>

class VYN_network;
class VYN_nodeDefinition;
class VYN_intArray;
class VYN_doubleArray;
class VYN_userProperties;

// Writes one network as a document of the network XML format: an XML writer
// and a definition visitor, whose dispatch on a node's definition writes the
// node's element with its parameters. It only reads the network; an
// extension writer (not owned) may add a section inside `extensions`. Serves
// one save.
class XmlNetworkSaver : public XmlWriter, public NodeDefVisitor {
 public:
  // A null extension writes no `extensions` element.
  XmlNetworkSaver(VYN_network* network, IXmlWriterExtension* extension);
  XmlNetworkSaver(const XmlNetworkSaver&) = delete;
  XmlNetworkSaver& operator=(const XmlNetworkSaver&) = delete;
  ~XmlNetworkSaver() override;

  // Writes the whole document into the open file.
  void DoSave();

  // The node elements; in temporal mode the temporal forms inside `dynamic`.
  using NodeDefVisitor::Visit;
  void Visit(VYN_cpt* definition) override;
  void Visit(VYN_truthTable* definition) override;
  void Visit(VYN_noisyMAX* definition) override;
  void Visit(VYN_noisyAdder* definition) override;
  void Visit(VYN_cast* definition) override;
  void Visit(VYN_demorgan* definition) override;
  void Visit(VYN_equation* definition) override;
  void Visit(VYN_list* definition) override;
  void Visit(VYN_table* definition) override;
  void Visit(VYN_mau* definition) override;

  // The handle of the first node that the format cannot hold, or -1: a node
  // whose definition has no element (none, coupled equations, the hybrid
  // kinds, a DeMorgan parent type outside the four, a truth table that is
  // not deterministic, whose resulting states would not give its table
  // back), or a plate node with a per-order definition of a kind that has
  // no temporal form or that is such a truth table. `unheld`, when given,
  // receives why a node of a kind the format holds is refused ("it holds a
  // truth table that is not deterministic"), else null.
  static int FindUnwritableNode(VYN_network& network, const char** unheld = nullptr);
  // Whether the document has a `dynamic` section: some time slices and a
  // node of a temporal type other than normal.
  static bool HasDynamicSection(const VYN_network& network);

 private:
  void SaveNodes();
  void SaveDynamicInfo();
  void SaveCosts();
  void SaveCases();
  // Opens the node element (remembering its name), writes the states and
  // parents and, with a table element, the definition's numbers.
  void StartNode(VYN_nodeDefinition* definition, const char* element, const char* tableElement,
                 bool withStates);
  void SaveStates(VYN_nodeDefinition* definition);
  // The user properties of a node or the network, as `property` elements.
  void SaveProperties(const VYN_userProperties& properties);
  void WriteParents(const VYN_intArray& handles);
  void WriteIntList(const char* name, const std::vector<int>& values);
  // The array's items (its size when it has none) with "%.16g"
  // (VYN_FormatDouble16).
  void WriteDoubles(const char* name, const VYN_doubleArray& values);
  void WriteNumber(const char* name, double value);
  // Whether the definition's node has parents in the definition's own
  // network (a per-order definition lives in the temporal extension's).
  static bool HasParents(const VYN_nodeDefinition* definition);

  VYN_network* network;
  IXmlWriterExtension* extension;
  std::string elementName;
  bool temporalMode = false;
  const VYN_intArray* temporalParents = nullptr;
  VYN_nodeDefinition* mainDefinition = nullptr;
};

// Whether the network can be written in the network XML format: 0, or -103
// for a network holding a node the format cannot hold (FindUnwritableNode),
// logged as "ERROR: Node [<id>] cannot be written in the network XML format"
// (followed by ": " and the reason FindUnwritableNode gives, when it gives
// one) with -103, the status the speaker returns for a refused save, and
// when the node's kind is what the format has no element for, then the
// message naming the kind (LogRefusedKind of the file-format base, also
// -103). Asked before the file is opened.
int XmlCheckSavable(VYN_network* network);

// Writes the network's document into `stream` (not owned, left open).
// `extension`: null for the default pelix section writer, the pointer value
// of VYN_NO_EXTENSION for no `extensions` element, anything else the
// caller's section writer (not owned). 0, or the status of the first
// failure (VYN_OUT_OF_MEMORY, -103 for a failed write), nothing logged: the
// caller's safe output keeps or drops the bytes and logs why.
int XmlSave(FILE* stream, VYN_network* network, IXmlWriterExtension* extension);

#endif
