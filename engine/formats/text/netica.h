#ifndef VYN_FORMATS_TEXT_NETICA_H
#define VYN_FORMATS_TEXT_NETICA_H

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "formats/text/fileformat.h"

class VYN_network;
class VYN_nodeDefinition;
class VYN_cpt;
class VYN_table;
class VYN_list;
class VYN_truthTable;
class VYN_noisyMAX;
class VYN_equation;
class VYN_Dmatrix;
class VYN_sysCoordinates;
class VYN_stringArray;
class VYN_doubleArray;
class VYN_intArray;

// Speaker of the Netica network text format (format id 2, extension "dne"):
// "bnet" ID "{" statements "}" with net fields, nodes and the blocks of the
// Netica program (visual, param). Nodes are discrete chance, deterministic,
// decision and utility nodes and continuous nodes given by equations (their
// kind comes from the words of kind, discrete and chance), with their
// parents, states, tables (probs, functable), titles, comments, user fields
// and centres; equations are translated into the engine's expression
// language. Writing gives the same kinds, equation nodes without their
// equation. Reading uses the general lexical table ("//" comments). A bad
// statement is reported and skipped to its ";". Lives for one read or one
// write.
class VYN_neticaSpeaker : public VYN_fileFormat {
 public:
  explicit VYN_neticaSpeaker(VYN_network* network);
  ~VYN_neticaSpeaker() override;

  // 0 on success. Failures: those of the base's StartNetwork (-103 cannot
  // open, -102 empty file, a first token that cannot be lexed, -2 with "No
  // network found in <path>" for a file that does not start with "bnet"),
  // a bnet block without its "{" (-127), an input that ends inside a block
  // (-127 after the message of the missing "}"), a character the analyser
  // refuses (-126).
  int ReadNetwork(const char* path) override;
  // Refuses with -2 and "ERROR: This Network cannot be saved in Netica
  // format" before anything is opened when a node is of a kind the format
  // cannot hold (multi-attribute utility, CAST, DeMorgan, any kind without
  // a Netica form), followed by the message naming the first such node and
  // its kind (LogRefusedKind), and with -2 a network with a number no
  // reader reads back (CheckWrittenNumbers); otherwise writes through the
  // base's safe write, with a notice for a dynamic network
  // (NoteTemporalLeftOut). 0 or a negative status.
  int WriteNetwork(const char* path) override;
  // The indentation, NAME " {" and a line feed, one level deeper; nothing
  // for a null name.
  int WriteStartBlock(const char* name) override;
  // "};" and a line feed at the block's inner indentation, then back the one
  // level the block opened.
  int WriteEndBlock() override;
  // A quoted text broken over lines ends each broken line with a backslash
  // and a blank, which the reader joins again.
  int WritingLiteralString() override;
  int LiteralStringWroten() override;

  using VYN_fileFormat::ReadIntegerList;
  using VYN_fileFormat::ReadStringList;

  // Reading. Each answers 0 or a negative status; statement readers log
  // their failures with the line prefix.
  // "bnet" ID "{" net statements "}".
  int ReadNet();
  // A net field, a visual, node or param block; the statements the Netica
  // program writes at this level that the model does not hold (AutoCompile,
  // ElimOrder, NodeSet) are skipped; anything else is an "Unknown Net
  // Statement" (-127).
  int ReadNetStatement();
  // title, comment, author, whenchanged; other net fields are skipped.
  int ReadNetField();
  // "node" ID "{" statements "}": the node is made without a definition,
  // which its first field after kind, discrete, chance, title, comment and
  // numstates makes from the kind read so far. A node that ends not ready
  // (one that never got a definition) is deleted without a message.
  int ReadNode();
  int ReadNodeStatement(int handle);
  int ReadNodeField(int handle);
  // "user" ID "{" NAME "=" string ";" ... "}": the node's user properties.
  int ReadUserNode(int handle);
  int ReadUserNodeStatement(int handle);
  // "visual" ID "{" ... "}": the main submodel's colours and window;
  // statements the reader does not use are skipped without a message.
  int ReadVisualNet();
  int ReadVisualNetStatement(int submodel);
  int ReadVisualNetField(int submodel);
  // "visual" ID "{" ... "}" of a node: its centre and size.
  int ReadVisualNode(int handle);
  int ReadVisualNodeStatement(int handle);
  int ReadVisualNodeField(int handle);
  // "link" ID-or-number "{" ... "}" and "param" ID "{" ... "}": every
  // statement skipped, nothing kept.
  int ReadVisualLink();
  int ReadVisualLinkStatement();
  int ReadVisualLinkField();
  int ReadParam();
  int ReadParamStatement();
  int ReadParamField();

  // Nested lists: "(" elements and nested lists ")", a comma allowed after
  // each element or sub-list; the elements (numbers, integers, identifiers)
  // are appended in file order whatever the nesting (depth, the nesting the
  // table asks for, does not limit it). Another token is logged as
  // "ERROR: '<token>' : Unexpected" (-127); -111 (no message) when the input
  // ends; -42 when memory runs out.
  int ReadListOfDoubleList(VYN_doubleArray& values, int depth);
  int ReadListOfIntegerList(VYN_intArray& values, int depth);
  int ReadListOfStringList(VYN_stringArray& values, int depth);
  // NAME "=" and the nested list; 0 for a null name, -129 when NAME is not
  // next.
  int ReadListOfDoubleList(const char* name, VYN_doubleArray& values, int depth);
  int ReadListOfIntegerList(const char* name, VYN_intArray& values, int depth);
  int ReadListOfStringList(const char* name, VYN_stringArray& values, int depth);
  // NAME "=" and the base's list; 0 for a null name, -129 when NAME is not
  // next. An element of another kind is logged (ReportListFailure).
  int ReadIntegerList(const char* name, VYN_intArray& list);
  int ReadStringList(const char* name, VYN_stringArray& list);
  // KEY "=" string.
  int ReadTokenStringPair(std::string& key, std::string& value);

  // Keyword tests of the next token (1, 0, or -111 when none is left).
  int IsNet();
  int IsNode();
  int IsUserNode();
  int IsVisualNet();
  int IsVisualNode();
  int IsVisualLink();
  int IsParam();
  int IsNetField();
  int IsNodeField();
  int IsVisualNetField();
  int IsVisualNodeField();
  int IsVisualLinkField();
  int IsParamField();
  // Applies the kind word of the current token to the node-kind bits:
  // NATURE, DECISION, UTILITY; 0, or -2 for ASSUME (logged) and any other
  // word.
  int IdentifyNodeKind();
  // Applies CHANCE or DETERMIN to a chance or deterministic node: 0 (also
  // when the bits have neither), -2 for another word.
  int IdentifyNodeChanceness();

  // Writing. Each answers 0 or a negative status.
  int WriteNet();
  // title, comment and author of the network, and its visual block.
  int WriteNetFields();
  // The net fields and every node, without the header lines.
  int WriteNetStatements();
  // Every node in the network's partial order (parents first).
  int WriteNodes();
  // -2 for a handle without a node.
  int WriteNode(int handle);
  // The states and the table of a definition, by its kind.
  int WriteDefinition(VYN_nodeDefinition& definition);
  int WriteCPTDefinition(VYN_cpt& definition);
  int WriteTABLEDefinition(VYN_table& definition);
  int WriteLISTDefinition(VYN_list& definition);
  // The states, and the resulting state of every parent configuration as a
  // functable of state names; a table that is not deterministic
  // (VYN_truthTable::IsDeterministic) as probs, which the reader sets as
  // they stand.
  int WriteTRUTHTABLEDefinition(VYN_truthTable& definition);
  // The states and the table derived from the parameters.
  int WriteNOISYMAXDefinition(VYN_noisyMAX& definition);
  // The table as nested lists from dimension firstDim on, sub-lists
  // separated by a comma and a line break; the innermost lists run over the
  // last flatDims dimensions (1 for probabilities, 2 for utilities).
  int WriteDoubleMatrix(VYN_Dmatrix& matrix, int firstDim, int flatDims);
  int WriteDoubleMatrix(VYN_Dmatrix& matrix, VYN_sysCoordinates& coordinates, int dim, int flatDims);
  // The resulting states of a truth table as nested lists of state names,
  // one level per parent (a plain list without parents).
  int WriteIntMatrixAsStringMatrix(VYN_truthTable& definition);
  // Writes nothing; 0.
  int WriteIntMatrixAsStringMatrix(VYN_truthTable& definition, VYN_sysCoordinates& coordinates);
  // The indentation, KEY " = \"", the value escaped, "\";" and a line feed.
  int WriteTokenStringPair(const char* key, const char* value);

  // "DECISION", "NATURE" or "UTILITY" for the kind bits; null, with "ERROR:
  // Unsupported node type" logged (-2), for bits of none of them.
  static const char* GetNodeKind(int bits);
  // "CHANCE" or "DETERMIN"; null for neither.
  static const char* GetNodeChanceness(int bits);
  // 0 when a node is a multi-attribute utility node, else 1.
  int CanWriteNetwork() const;
  // Only the network's identifier is written.
  bool WritesSubmodelId(int handle) const override;

 protected:
  // The general lexical table; a network starts with "bnet".
  int InputTable() const override;
  int StartsNetwork() override;

 private:
  // The node's definition, made from the kind bits when it has none yet;
  // null after logging "Type of node [<id>] unsupported" (the status in
  // `status`).
  VYN_nodeDefinition* DefinitionOf(int handle, int& status);
  // The reading of one field whose name matched; its status.
  int ReadParents(int handle);
  int ReadStates(int handle);
  int ReadLevels(int handle);
  int ReadEquation(int handle);
  int ReadProbabilities(int handle);
  int ReadFunctionTable(int handle);
  // The intervals of an equation node; a refusal is logged as "Invalid
  // intervals" and leaves the old ones.
  int SetIntervals(int handle, VYN_equation& equation, const std::vector<std::pair<std::string, double>>& intervals);
  // Hands a list of numbers to the definition unless its count differs from
  // the table's size ("was expecting" logged, table unchanged).
  int SetNumbers(int handle, const VYN_doubleArray& values);
  // The statement loop of a block whose statements are skipped unless
  // `use` reads them: "{" statements "}".
  int ReadSkippedBlock(const std::function<int()>& statement);
  // An integer, or Netica's hexadecimal form 0x... (a colour).
  int ReadColor(const char* name, int& value);
  // "(" elements of the token kind (numbers also take integers) and nested
  // lists ")"; take() appends the current token.
  int ReadNestedList(int kind, const std::function<int()>& take);
  // NAME " =" and a line feed, then the table that `body` writes one level
  // deeper, and ";".
  int WriteTableField(const char* name, const std::function<int()>& body);
  // The states and, as probs, the table of a chance definition.
  int WriteChanceTable(VYN_nodeDefinition& definition, VYN_Dmatrix* table);
  // Nested lists of items from index `first`: one level per size from dim
  // on, the last size the length of the innermost lists.
  int WriteNested(const std::vector<int>& sizes, std::size_t dim, int first,
                  const std::function<void(int, std::string&)>& item);

  // The kind bits of the node being read (VYN_TYPE_* bits: 18 a discrete
  // chance node, 20 deterministic, 17 decision, 8 utility, 2 or 4
  // continuous).
  int nodeKind;
};

#endif
