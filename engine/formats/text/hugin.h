#ifndef VYN_FORMATS_TEXT_HUGIN_H
#define VYN_FORMATS_TEXT_HUGIN_H

#include "formats/text/fileformat.h"

class VYN_network;
class VYN_node;
class VYN_nodeDefinition;
class VYN_Dmatrix;
class VYN_sysCoordinates;
class VYN_rectangle;
class VYN_stringArray;
class VYN_doubleArray;
class VYN_intArray;

// Speaker of the Hugin network text format (format id 5, extension "net"):
// discrete chance ("node"), decision and utility nodes with their labels,
// screen positions (y grows upwards in the file), states and free string
// attributes (kept as user properties), the network's node size, and the
// potentials: the parents of each node and its table. Reading uses the Hugin
// lexical table ("%" comments to the end of the line); a bad statement is
// reported and skipped, a bad node or potential is reported and skipped to
// the end of its block. Lives for one read or one write.
class VYN_huginSpeaker : public VYN_fileFormat {
 public:
  explicit VYN_huginSpeaker(VYN_network* network);
  ~VYN_huginSpeaker() override;

  // 0 on success. Failures: those of the base's StartNetwork (-103 cannot
  // open, -102 empty file, a first token that cannot be lexed, -2 with "No
  // network found in <path>" for a file that does not start with "net"), a
  // net block without its "{" or "}" (-127), an input that ends inside a
  // node or potential (-128), a character the analyser refuses (-126).
  // After the parse the y coordinates are flipped (HuginPositionsToVYN) and
  // the chance tables normalised.
  int ReadNetwork(const char* path) override;
  // Refuses a network holding a multi-attribute utility node or any other
  // kind than chance (CPT, truth table, noisy-MAX, noisy-adder), decision
  // and utility with -2 before anything is opened, the format's message
  // followed by one naming the first node refused and its kind
  // (LogRefusedKind), and what CheckTextWritable refuses (a number or
  // identifier the reader would not give back, a user property named like a
  // node field); otherwise writes through the base's safe write, with a
  // notice for a dynamic network (NoteTemporalLeftOut). 0 or a negative
  // status.
  int WriteNetwork(const char* path) override;
  // Only for utility tables: the reader normalises every chance table, which
  // turns a table with an infinity into NaN.
  bool ReadsBackInfinity(int type) const override;
  // "a column that cannot be normalised" for a chance table with a column
  // (the outcomes under one configuration of the parents) whose sum is not
  // finite, or an entry that the sum's reciprocal takes past the largest
  // double: the reader's normalisation would not give it back.
  const char* TableNotReadBack(VYN_node& node) const override;
  // "label", "position" and "states" in any case: a node's user property is
  // written as a statement of the node, which the reader would take as that
  // field, so such a property is refused.
  bool ReadsAsNodeField(const char* name) const override;

  using VYN_fileFormat::ReadDoubleList;
  using VYN_fileFormat::ReadStringList;
  using VYN_fileFormat::SkipBlock;
  using VYN_fileFormat::WriteDoubleList;
  using VYN_fileFormat::WriteIntList;
  using VYN_fileFormat::WriteStringList;

  // "(" elements separated by blanks only ")": strings (the array must be
  // ready, else -567), numbers. A missing "(" or ")" (also after an element
  // of the wrong kind) is logged (-127); -42 when memory runs out.
  int ReadStringList(VYN_stringArray& list) override;
  int ReadDoubleList(VYN_doubleArray& list) override;
  // "(" elements ")": quoted, escaped strings separated by two blanks; ints
  // and doubles separated by one blank (number lists break long lines).
  int WriteStringList(const VYN_stringArray& list, int whole) override;
  int WriteDoubleList(const VYN_doubleArray& list, int whole) override;
  int WriteIntList(const VYN_intArray& list, int whole) override;
  // The indentation, NAME " = ", the text (quoted and escaped as asked) and
  // ";" with a line feed; nothing for a null name or text.
  int WriteField(const char* name, const char* text, int quoted, int escaped) override;
  // The indentation, NAME " {" and a line feed, one level deeper; nothing for
  // a null name.
  int WriteStartBlock(const char* name) override;

  // Reading. Each answers 0 or a negative status; statement readers log
  // their failures with the line prefix.
  // "net" "{" net statements "}".
  int ReadNet();
  // "node_size" "=" (w h); any other net field is skipped without a message.
  int ReadNetField();
  // A net field, or any NAME "=" value (skipped without a message); anything
  // else is logged as "Unknown Net Statement".
  int ReadNetStatement();
  // Nodes while a node keyword is next, each failed one skipped to the end
  // of its block; 0, or the failure of a skip.
  int ReadNodes();
  // ["discrete" | "continuous"] ("node" | "decision" | "utility") ID "{"
  // fields "}". A node without its "{" is deleted (-127); a node that ends
  // not ready is deleted with a message and the read goes on (0).
  int ReadNode();
  int ReadNodeStatement(int handle);
  // label, position, states, or any NAME "=" string (a user property).
  int ReadNodeField(int handle);
  // Potentials while "potential" is next, each failed one skipped.
  int ReadPotentials();
  // "potential" "(" CHILD ["|"] PARENTS ")" "{" statements "}": the arcs from
  // the parents in file order, then the table.
  int ReadPotential();
  int ReadPotentialStatement(int handle);
  // "data" "=" nested lists of numbers, refused (table unchanged) unless it
  // fills the table exactly; a decision has no table (0 numbers).
  int ReadPotentialField(int handle);
  // NAME "=" "(" numbers and nested "(" ")" ")": the numbers flattened in
  // file order are appended to values. -129 when NAME is not next; -111
  // (no message) when the input ends; -127 for any other token. The depth
  // does not limit the nesting.
  int ReadListOfDoubleList(const char* name, VYN_doubleArray& values, int depth);
  // NAME "=" list; 0 for a null name, -129 when NAME is not next.
  int ReadDoubleList(const char* name, VYN_doubleArray& list);
  int ReadStringList(const char* name, VYN_stringArray& list);
  // Skips a failed object: tokens up to the ";" at depth 0 or through the
  // "}" that brings the braces counted from `depth` back to 0 (SkipObject).
  int SkipBlock(int depth);
  // Every node's centre y becomes H minus it (GetNetworkHeight); 0.
  int HuginPositionsToVYN();
  // Normalises every CPT (each distribution scaled to sum 1, a zero one made
  // uniform); decision and utility tables stay. 0.
  int NormalizeTables();

  // The net fields: "node_size", which has a meaning, and 39 keys of the
  // Hugin program that are accepted and skipped; null-terminated. The MSBN
  // format keeps the same list.
  static const char* const* NetFields();
  // Keyword tests of the next token (1, 0, or -111 when none is left).
  int IsNet();
  int IsNode();
  int IsNodeField();
  int IsNetField();
  int IsPotential();
  int IsPotentialField();
  // The node kind of the current token: 18 for "node", 17 for "decision", 8
  // for "utility" (also stored as the kind of the node being read); else -2.
  int IdentifyNodeKind();
  // 0 for "discrete"; 0 for "continuous" after logging that continuous
  // nodes are not supported; else -2.
  int IdentifyNodeDiscretness();

  // Writing. Each answers 0 or a negative status.
  int WriteNet();
  // The node_size line.
  int WriteNetFields();
  int WriteNetStatements();
  int WriteNodes();
  // -2 (logged) for a kind the format cannot hold. height: the network's
  // (GetNetworkHeight), which mirrors the node's y.
  int WriteNode(int handle, int height);
  int WriteNodeType(int handle);
  // "continuous " for a definition without outcomes, else nothing.
  int WriteNodeDiscretness(int handle);
  int WritePotentials();
  int WritePotential(int handle);
  // The "data" line of a chance or utility table; nothing for a decision;
  // -2 for another kind.
  int WriteDefinition(VYN_nodeDefinition& definition);
  // The table as nested lists from dimension firstDim on; the innermost
  // lists run over the last flatDims dimensions (1 for probabilities, 2 for
  // utilities, whose last dimension has size 1).
  int WriteDoubleMatrix(VYN_Dmatrix& matrix, int firstDim, int flatDims);
  int WriteDoubleMatrix(VYN_Dmatrix& matrix, VYN_sysCoordinates& coordinates, int dim,
                        int flatDims);
  // At most kMaxWrittenString characters, never broken across lines; escaped
  // as the base does when asked.
  int WriteString(const char* text, int escaped);

  // 0 when a node has a multi-attribute utility definition, else 1.
  int CanWriteNetwork() const;
  // The flip height H: the largest (centre y minus half the height, the half
  // rounded toward zero) over all nodes, at least 0.
  int GetNetworkHeight() const;
  // The rectangle's centre y becomes height minus it; 0.
  int VYNPositionToHugin(VYN_rectangle& rectangle, int height) const;

 protected:
  // The Hugin lexical table; a network starts with "net".
  int InputTable() const override;
  int StartsNetwork() override;

 private:
  // Nodes, potentials and stray tokens in any order to the end of the input.
  int ReadObjects();
  // Objects while `next` finds one, each failed one skipped; 0, or the
  // failure of a skip.
  int ReadWhile(int (VYN_huginSpeaker::*next)(), int (VYN_huginSpeaker::*read)());

  int nodeKind;  // the kind of the node being read
};

#endif
