#ifndef VYN_FORMATS_TEXT_MICROSOFT_H
#define VYN_FORMATS_TEXT_MICROSOFT_H

#include "formats/text/fileformat.h"

class VYN_network;
class VYN_nodeDefinition;
class VYN_Dmatrix;
class VYN_table;
class VYN_list;
class VYN_stringArray;
class VYN_doubleArray;
class VYN_intArray;

// Speaker of the MSBN belief-network text format (format id 3, extension
// "dsc"): discrete nodes with names, states and screen positions, and the
// probability, utility and information (decision) definitions with their
// parents and tables. A field is NAME ":" value ";"; commas and bars between
// tokens are skipped like blanks. A bad statement is reported and skipped, a
// bad object (node or definition) is reported and skipped to its end. Lives
// for one read or one write.
class VYN_microsoftSpeaker : public VYN_fileFormat {
 public:
  explicit VYN_microsoftSpeaker(VYN_network* network);
  ~VYN_microsoftSpeaker() override;

  // 0 on success. Failures: those of the base's StartNetwork (-103 cannot
  // open, -102 empty file, a first token that cannot be lexed, -2 with "No
  // network found in <path>" for a file that does not start with a network
  // kind), a header without "network" or its name (-127), an input that
  // ends inside an object (-128), a character the analyser refuses (-126).
  int ReadNetwork(const char* path) override;
  // Refuses a network holding a multi-attribute utility node or any other
  // kind than chance (CPT, truth table, noisy-MAX, noisy-adder), decision
  // and utility with -2 before anything is opened, the format's message
  // followed by one naming the first node refused and its kind
  // (LogRefusedKind); otherwise writes through the base's safe write, with
  // a notice for a dynamic network (NoteTemporalLeftOut). 0 or a negative
  // status.
  int WriteNetwork(const char* path) override;

  using VYN_fileFormat::ReadDoubleList;
  using VYN_fileFormat::ReadIntegerList;
  using VYN_fileFormat::ReadStringList;
  using VYN_fileFormat::SkipBlock;
  using VYN_fileFormat::WriteDoubleList;
  using VYN_fileFormat::WriteStringList;

  // "(" elements ")", separated by blanks, commas or bars: strings (the
  // array must be ready, else -567), numbers, integers. A missing "(" or
  // ")" (also after an element of the wrong kind) is logged (-127); -42 when
  // memory runs out.
  int ReadStringList(VYN_stringArray& list) override;
  int ReadDoubleList(VYN_doubleArray& list) override;
  int ReadIntegerList(VYN_intArray& list) override;
  // "(" elements ")": quoted, escaped strings separated by two blanks,
  // doubles by one blank, ints by ", ".
  int WriteStringList(const VYN_stringArray& list, int whole) override;
  int WriteDoubleList(const VYN_doubleArray& list, int whole) override;
  int WriteIntList(const VYN_intArray& list, int whole) override;
  // NAME ":" and a token of the kind: -2 for a null name, -129 (nothing
  // consumed) when NAME is not next, the failing MatchError's code (logged);
  // 0 with the value in the current token.
  int ReadField(const char* name, int kind) override;
  // The indentation, NAME " : ", the text (quoted and escaped as asked) and
  // ";" with a line feed; nothing for a null name or text.
  int WriteField(const char* name, const char* text, int quoted, int escaped) override;
  // The indentation, NAME " {" and a line feed, one level deeper; nothing for
  // a null name.
  int WriteStartBlock(const char* name) override;
  // The indentation, NAME " : ", the list and ";" with a line feed.
  int WriteIntList(const char* name, const VYN_intArray& list, int whole) override;

  // Reading. Each answers 0 or a negative status; statement readers log
  // their failures with the line prefix.
  // KIND "network" NAME, then the objects.
  int ReadNet();
  // Objects to the end of the input, each failed one skipped; 0, or the
  // failure of a skip.
  int ReadObjects();
  // A node or a definition; anything else is an "Unknown Object" (-127).
  int ReadObject();
  // "node" ID "{" fields "}": a chance node. A node without its "{" is
  // deleted (-127); a node that ends not ready is deleted with a message
  // and the read goes on (0).
  int ReadNode();
  int ReadNodeStatement(int handle);
  // label (ignored), position, name, type.
  int ReadNodeField(int handle);
  // NAME ":" "discrete" "[" N "]" "=" "{" strings "}": the outcomes. -129
  // when NAME is not next.
  int ReadMicrosoftNodeType(const char* name, int handle);
  // KIND "(" CHILD PARENTS ")" ["{" value lines "}"] [";"]: the child's type,
  // the arcs from the parents in file order and the table.
  int ReadDefinition();
  // One value line: ["(" coordinates ")" ":"] numbers. With coordinates it
  // must fill one distribution (the last dimension), without them the whole
  // table; a decision has no table. Otherwise nothing is stored (-2).
  int ReadVectorOfValues(int handle);
  // `depth` levels of parenthesised lists, the innermost read with
  // ReadDoubleList; the named form first matches NAME ":" (0 for a null
  // name, -129 when NAME is not next).
  int ReadListOfDoubleList(VYN_doubleArray& values, int depth);
  int ReadListOfDoubleList(const char* name, VYN_doubleArray& values, int depth);
  // NAME ":" list; 0 for a null name, -129 when NAME is not next.
  int ReadIntegerList(const char* name, VYN_intArray& list);
  int ReadStringList(const char* name, VYN_stringArray& list);
  // Skips a failed object: tokens up to the ";" at depth 0 or through the
  // "}" that brings the braces counted from `depth` back to 0 (SkipObject).
  int SkipBlock(int depth);

  // Keyword tests of the next token (1, 0, or -111 when none is left).
  int IsNet();
  int IsNode();
  int IsNodeField();
  int IsNetField();
  int IsDefinition();
  // 18, 8 or 17 for the current token "probability", "utility" or
  // "information"; else -2.
  int GetNodeType();
  // 0, 1 or 2 for the current token "diagnostic", "belief" or "trouble";
  // else -2. The argument is not used.
  int GetNetworkType(const char* unused);

  // Writing. Each answers 0 or a negative status.
  int WriteNet();
  int WriteNodes();
  // -2 (logged) for a kind the format cannot hold.
  int WriteNode(int handle);
  int WriteNodeType(int handle);
  // "label : utility;" or "label : decision;"; nothing for a chance node;
  // -2 for another kind.
  int WriteNodeLabel(int handle);
  int WriteParents(int handle);
  int WriteDefinitions();
  // By kind; -2 for a kind the format cannot hold.
  int WriteDefinition(VYN_nodeDefinition& definition);
  int WriteCPTDefinition(VYN_nodeDefinition& definition);
  int WriteTABLEDefinition(VYN_table& definition);
  int WriteLISTDefinition(VYN_list& definition);
  // One line per run of the last dimension, led by the coordinates of the
  // run when the table has parents.
  int WriteDefinitionValues(VYN_Dmatrix& table);
  // Nothing; 0.
  int WriteNetStatements();
  int WriteNetFields();
  // 0 when a node has a multi-attribute utility definition, else 1.
  int CanWriteNetwork() const;

 protected:
  // The MSBN lexical table with "," and "|" as separators; a network starts
  // with a network kind.
  int InputTable() const override;
  int PrepareInput() override;
  int StartsNetwork() override;

 private:
  // KEYWORD, the parents and the table's value lines in a block.
  int WriteTableDefinition(const char* keyword, VYN_nodeDefinition& definition);

  int definitionKind;  // the kind of the definition being read
};

#endif
