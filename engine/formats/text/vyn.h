#ifndef VYN_FORMATS_TEXT_VYN_H
#define VYN_FORMATS_TEXT_VYN_H

#include "formats/text/fileformat.h"

enum vyn_arcType : int;
class VYN_network;
class VYN_nodeCost;
class VYN_nodeDefinition;
class VYN_extraDefinition;
class VYN_header;
class VYN_creation;
class VYN_screenInfo;
class VYN_rectangle;
class VYN_userProperties;
class VYN_documentation;
class VYN_textBoxList;
class VYN_stringArray;
class VYN_doubleArray;
class VYN_intArray;

// Speaker of the engine's own text format (format id 4, extension "vyn"): the
// whole network with its records, submodels, nodes, parameters, diagnosis
// attributes and observation costs. Reading is a recursive descent over the
// general lexical table that reports and skips a bad statement and goes on;
// writing lays the network out through the base's field, list and block
// writers. Lives for one read or one write.
class VYN_vynSpeaker : public VYN_fileFormat {
 public:
  explicit VYN_vynSpeaker(VYN_network* network);
  ~VYN_vynSpeaker() override;

  // 0 on success. Failures: those of the base's StartNetwork (-103 cannot
  // open, -102 empty file, -2 with "No network found in <path>" for a file
  // that does not start with "net"), a malformed network header (-127, or
  // the identifier setter's code), and an input that ends (or cannot be
  // tokenised) before the network block's closing brace: -128 at the end of
  // input, else the analyser's code. Every other problem is logged with the
  // line prefix, its statement skipped, and the read goes on.
  int ReadNetwork(const char* path) override;
  // Writes the bound network; 0 or a negative status. A network with a
  // number that no reader reads back (NaN) is refused with -2 before
  // anything is opened (CheckWrittenNumbers). A dynamic network is written
  // with each node's own definition and a notice (NoteTemporalLeftOut).
  int WriteNetwork(const char* path) override;
  // The numbers of the node's statements: its probabilities, utilities,
  // weights (noisy-MAX, CAST and its baseline, multi-attribute utility) and
  // observation costs.
  int VisitWrittenNumbers(VYN_node& node, const std::function<void(double)>& visit) const override;

  // NAME "=" "{"; 0 with nothing read for a null name, -129 (nothing
  // consumed) when the identifier NAME is not next, else the first failing
  // MatchError's code.
  int ReadStartBlock(const char* name) override;
  // NAME " = ", a line feed, one level deeper "{" and a line feed, one level
  // deeper again; nothing for a null name; 0.
  int WriteStartBlock(const char* name) override;
  // Broken lines inside an escaped string end with a backslash and a blank.
  int WritingLiteralString() override;
  int LiteralStringWroten() override;

  // Reading: objects and their statement loops. A statement reader
  // answers -129 when its keyword is not next; the chains log their
  // fallback message with -127 when no statement matched.
  int ReadNet();
  int ReadNetStatement();
  int ReadNetField();
  int ReadNode();
  int ReadNodeStatement(int node);
  int ReadNodeField(int node);
  int ReadSubmodel();
  int ReadSubmodelStatement(int submodel);
  int ReadSubmodelField(int submodel);
  int ReadCosts();
  int ReadNodeCost();
  int ReadNodeCostStatement(VYN_nodeCost& cost);

  // Blocks (-129 when absent; 0 once read, whatever their statements did).
  int ReadVYNHeader(VYN_header& header);
  int ReadVYNCreation(VYN_creation& creation);
  int ReadVYNScreenInfo(VYN_screenInfo& info);
  // -2 for a null name.
  int ReadVYNRectangleBlock(const char* name, VYN_rectangle& rectangle);
  int ReadVYNUserProperties(VYN_userProperties& properties);
  int ReadVYNDocumentation(VYN_documentation& documentation);
  int ReadVYNDefinition(int node);
  int ReadExtraDefinition(int node);

  // One statement each.
  int ReadHeaderStatement(VYN_header& header);
  int ReadCreationStatement(VYN_creation& creation);
  int ReadScreenInfoStatement(VYN_screenInfo& info);
  int ReadRectangleStatement(VYN_rectangle& rectangle);
  int ReadUserProperty(VYN_userProperties& properties);
  int ReadDocumentation(VYN_documentation& documentation);
  int ReadVYNDefinitionStatement(int node);
  int ReadExtraDefinitionStatement(int node);
  // SCREENCOMMENT "=" "{" (x, y, width, height) "," "text" "}".
  int ReadVYNScreenComment(VYN_textBoxList& boxes);

  // Named lists: NAME "=" list. 0 with nothing read for a null name, -129
  // when NAME is not next, else the base list reader's result.
  using VYN_fileFormat::ReadDoubleList;
  using VYN_fileFormat::ReadIntegerList;
  using VYN_fileFormat::ReadStringList;
  using VYN_fileFormat::ReadStringLiteralList;
  int ReadStringList(const char* name, VYN_stringArray& list);
  int ReadStringLiteralList(const char* name, VYN_stringArray& list);
  int ReadDoubleList(const char* name, VYN_doubleArray& list);
  int ReadIntegerList(const char* name, VYN_intArray& list);

  // Keyword tests on the next token (IsToken / IsOneOf).
  int IsNet();
  int IsNode();
  int IsSubmodel();
  int IsCost();
  int IsNetField();
  int IsNodeField();
  int IsSubmodelField();

  // Writing. Each answers 0 or a negative status; see the writer
  // section of vyn.cpp for the layout.
  int WriteNet();
  int WriteNetStatements();
  int WriteNetFields();
  int WriteSubmodels();
  // -2 for an unknown handle.
  int WriteSubmodel(int handle);
  int WriteNodes();
  // -2 for a bad handle or a free slot.
  int WriteNode(int handle);
  int WriteObservationCosts();
  int WriteNodeObservCost(int handle);
  int WriteNodeCost(VYN_nodeCost& cost);
  // The DEFINITION statements by type; -2 for a type without statements.
  int WriteDefinition(VYN_nodeDefinition& definition);
  int WriteCPTDefinition(VYN_nodeDefinition& definition);
  // NAMESTATES and RESULTINGSTATES; a table that is not deterministic
  // (VYN_truthTable::IsDeterministic) as a CPT's, which the reader sets as
  // it stands.
  int WriteTRUTHTABLEDefinition(VYN_nodeDefinition& definition);
  int WriteNOISYMAXDefinition(VYN_nodeDefinition& definition);
  int WriteLISTDefinition(VYN_nodeDefinition& definition);
  int WriteTABLEDefinition(VYN_nodeDefinition& definition);
  int WriteMAUDefinition(VYN_nodeDefinition& definition);
  int WriteCASTDefinition(VYN_nodeDefinition& definition);
  int WriteExtraDefinition(VYN_extraDefinition& extra);
  // Without and with the HEADER (CREATION, SCREEN, USER_PROPERTIES,
  // DOCUMENTATION) block around the statements.
  int WriteHeader(const VYN_header& header);
  int WriteVYNHeader(const VYN_header& header);
  int WriteCreation(const VYN_creation& creation);
  int WriteVYNCreation(const VYN_creation& creation);
  int WriteScreenInfo(const VYN_screenInfo& info);
  int WriteVYNScreenInfo(const VYN_screenInfo& info);
  int WriteRectangle(const VYN_rectangle& rectangle);
  int WriteUserProperties(const VYN_userProperties& properties);
  int WriteVYNUserProperties(const VYN_userProperties& properties);
  int WriteDocumentation(const VYN_documentation& documentation);
  int WriteVYNDocumentation(const VYN_documentation& documentation);
  // Nothing for a null text.
  int WriteVYNScreenComment(const char* text, const VYN_rectangle& rectangle);
  // Every submodel's identifier is written.
  bool WritesSubmodelId(int handle) const override;

 protected:
  // The general lexical table; a network starts with "net".
  int InputTable() const override;
  int StartsNetwork() override;

 private:
  // The NOISY_AND layout of PROBABILITIES converted into noisy-MAX weights.
  int ReadNoisyAndProbabilities(int node, const VYN_doubleArray& values);
  // The STRENGTHS groups decoded into the parents' strength orders.
  int ApplyStrengths(int node, const VYN_intArray& groups);
  // PARENTS = (...): an arc of `arcType` from every listed node to `child`,
  // in list order, each refusal logged as "ERROR: Couldn't add <what> from
  // node [<parent>] to node [<child>]"; a name listed again, or one that is
  // no identifier, is passed over. -129 when the statement is another.
  int ReadParents(int child, vyn_arcType arcType, const char* what);

  // After a failure inside a statement's own braces: consumes tokens up to
  // and including the "}" that closes them; 0, or the analyser's code.
  int SkipToClosingBrace();
  // The loop, then the closing brace (skipped to on failure); 0.
  template <typename Statement>
  int ReadBlockBody(Statement statement);

  int documentationCounter;  // outcome of the next EXTRA_DEFINITION DOCUMENTATION
  bool noisyOr;              // the current node's TYPE was NOISY_OR
  bool noisyAnd;             // the current node's TYPE was NOISY_AND
};

#endif
