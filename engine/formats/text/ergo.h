#ifndef VYN_FORMATS_TEXT_ERGO_H
#define VYN_FORMATS_TEXT_ERGO_H

#include <string>
#include <vector>

#include "formats/text/fileformat.h"
#include "foundation/intarray.h"

class VYN_network;
class VYN_node;

// Speaker of the Ergo network format (format id 1, extension "erg"): a
// positional text of numbers and words in which a node is known only by its
// place in the file. The node count, each node's state count, each node's
// parent positions (1-based), then sections in any order, each opened by a
// heading "/* WORD */": Probabilities (a table size, then the entries, own
// state fastest; a size of 0 gives noisy-MAX parameters), Names, Labels and
// Centers. Reading makes probability tables and noisy-MAX nodes; only
// networks of probability tables and truth tables can be written. Lives for
// one read or one write.
class VYN_ergoSpeaker : public VYN_fileFormat {
 public:
  explicit VYN_ergoSpeaker(VYN_network* network);
  ~VYN_ergoSpeaker() override;

  // 0, or the first failing status: those of the base's StartNetwork (-103
  // cannot open, -102 empty file, a first token that cannot be lexed, -2
  // with "No network found in <path>" for a file that does not start with
  // an integer, the node count), a count or number that cannot be read (-127,
  // logged with its line, also at the end of the input), an invalid node count
  // (-2), a heading that does not parse (-127), an unknown section followed
  // by a body (-127). A file without any section yields -2 (its nodes stay).
  int ReadNetwork(const char* path) override;
  // Refused with -2 before anything is opened: with "ERROR: This Network
  // cannot be saved in Ergo format" unless every node is a probability table
  // or a truth table (followed by the message naming the first node of
  // another kind, LogRefusedKind), and for a number no reader reads back
  // (CheckWrittenNumbers). Otherwise written through the base's safe write,
  // with a notice for a dynamic network (NoteTemporalLeftOut). 0 or a
  // negative status.
  int WriteNetwork(const char* path) override;
  // 1 when every node is a probability table or a truth table, else 0.
  int CanWriteNetwork() const;

  // Reading steps; each 0 or a negative status. Messages carry the line.
  // The node count, the nodes (noisy-MAX, generated identifiers), the state
  // counts, the parents and the sections.
  int ReadNet();
  int ReadNumberOfStates();
  int ReadParents();
  // Sections while a slash comes; the status of the last section read, -2
  // when there is none ("No section found" logged).
  int ReadSections();
  // The bodies of the sections, node by node in file order. A number or
  // word missing where one must stand is logged (-127) and ends the read.
  int ReadProbabilities();
  int ReadNodeIDs();
  int ReadNamesOfStates();
  int ReadPositionOfNodes();

  // Writing steps; each 0 or the output file's status. Nodes in the
  // network's partial order (parents first).
  int WriteNet();
  int WriteNumberOfStates();
  int WriteParents();
  int WriteProbabilities();
  int WriteNodeIDs();
  int WriteNamesOfStates();
  int WritePositionOfNodes();

  // The section of the current token's text: 1 Probabilities, 2 Names,
  // 3 Labels, 4 Centers, 5 none. A word that begins a section name selects
  // it (case-sensitive); a longer word selects none.
  int IdentifySection() const;
  // Peeks: 1 when the next token is a slash, else 0 (also at the end).
  int IsSection();
  // The identifier to write: id, or "_Unnamed_Node_" for a null or empty
  // one. 0.
  static int ValidateIdFromVYN(const char* id, std::string& out);

 protected:
  // The Ergo lexical table; a network starts with its node count.
  int InputTable() const override;
  int StartsNetwork() override;

 private:
  // The node at a file position (0-based) when it was made with its
  // definition, else null.
  VYN_node* NodeAt(int position) const;
  // The state count the file gave the node at a position (2 for a count
  // that was refused).
  int StatesAt(int position) const;
  // The noisy-MAX numbers of the node at a position, with k its state
  // count: the leak's k - 1 numbers, then k - 1 for each state but the last
  // of each parent.
  int ReadNoisyParameters(int position);
  // Second pass of the noisy-MAX nodes: parents that are tables count their
  // states in reverse order of strength.
  int ReverseStrengthsOfTableParents();
  // A word of the Names section and the line it was read on.
  struct NodeWord {
    std::string text;
    int line;
  };
  // Gives the nodes, in file order, the words as identifiers (made valid),
  // names and comments. A word whose identifier an earlier node took is
  // reported ("Duplicated Identifier", with its line);
  // every node without its name keeps its generated identifier, or gets a
  // new one where a name took it. Names may repeat the generated
  // identifiers in any order.
  void NameNodes(const std::vector<NodeWord>& words);
  // Writes a word followed by `after`, breaking the line before it rather
  // than inside it: a word longer than a line stays whole.
  int WriteWord(const std::string& word, const char* after);

  // The handle of every node in file order (a failed creation keeps its
  // negative status), and the state count the file gave it.
  VYN_intArray nodeIndex;
  VYN_intArray stateCounts;
  // The size of the file read in bytes: no count of nodes or states may
  // exceed it; kUnsizedInputCount for an input whose size is not known
  // beforehand (a pipe).
  static constexpr long long kUnsizedInputCount = 100000;
  long long inputBytes = 0;
};

#endif
