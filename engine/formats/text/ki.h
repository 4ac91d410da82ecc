#ifndef VYN_FORMATS_TEXT_KI_H
#define VYN_FORMATS_TEXT_KI_H

#include <map>
#include <string>
#include <vector>

#include "formats/text/fileformat.h"
#include "formats/text/generatedids.h"

class VYN_network;
class VYN_rectangle;
class VYN_stringArray;

// Reader of KI diagnostic networks (format id 7, extension "dxp"; the format
// is read only). A file holds a knowledge-base header, the nodes with their
// outcomes (standard or fault states) and diagnosis attributes, and the
// network: each node's parents and parameters. Ordinary nodes become CPT
// nodes, causal-independence nodes noisy-MAX nodes whose noisy-OR parameters
// are translated. Keywords compare without regard to case. A bad entry is
// logged and skipped, and the read goes on; after the parse every table is
// rounded to five decimals and every node name trimmed. Lives for one read.
class VYN_kiSpeaker : public VYN_fileFormat {
 public:
  using VYN_fileFormat::SkipBlock;

  // The noisy-OR parameters of one node as the file lists them: per parent
  // (in the node's parent order) its rows in file order, one per parent
  // outcome; the leak row. A row of a parent index outside the parents, or
  // without one, is counted as out of range.
  struct NoisyOrRows {
    std::vector<std::vector<std::vector<double>>> parents;
    std::vector<double> leak;
    int outOfRange = 0;
  };

  explicit VYN_kiSpeaker(VYN_network* network);
  ~VYN_kiSpeaker() override;

  // 0, or the failures of the base's StartNetwork (-103 cannot open, -102
  // empty file, -42 without memory for the analyser, a first token that
  // cannot be lexed, -2 with "No network found in <path>" for a file that
  // does not start with "diagnostic"); a missing section keyword or brace
  // answers that failure (what was built stays in the network).
  int ReadNetwork(const char* path) override;
  // KI files are read only: -2, "Writing to KI file format not supported.".
  int WriteNetwork(const char* path) override;

  // NAME ":" value: -2 for a null name; -129 with nothing consumed when NAME
  // is not next; the failing MatchError's code (logged) for the colon or a
  // value of the kind.
  int ReadField(const char* name, int kind) override;
  // ReadField with an integer value, converted.
  int ReadIntField(const char* name, int& value) override;
  // NAME "=" "{": 0 for a null name, -129 when NAME is not next, else the
  // failing MatchError's code.
  int ReadStartBlock(const char* name) override;

  // Recovery by braces: consumes tokens, "{" adding 1 to depth and "}"
  // taking 1 off, through the "}" that brings depth to 0. The analyser's
  // code when the input ends first (logged without a message).
  int SkipBlock(int depth);

  // Reading; -129 means: not this entry, nothing consumed.
  int ReadNet();
  int ReadKb();
  // One kb field; another name is logged ("ERROR: '<name>' : Unknown Kb
  // Field", -127).
  int ReadKbField();
  // NAME ":" then the integers that follow.
  int ReadKIIntegerList(const char* name, VYN_intArray& list);
  int ReadNodes();
  int ReadNode();
  int ReadNodeField(int& handle);
  // "type" ":" "discrete" "[" n "]" "=" "3D" "{" states "}".
  int ReadKIDefinition(int handle);
  // One state block; a state beyond the node's outcome count is refused
  // ("ERROR: Too many states", -2) before anything is read.
  int ReadState(int handle, int outcome);
  int ReadStateField(int handle, int outcome);
  // "position" "=" "3D" "(" x "," y ")" and "size" ":" "(" w "," h ")";
  // a piece that is missing is logged (-127).
  int ReadKIPosition(VYN_rectangle& rectangle);
  int ReadKISize(VYN_rectangle& rectangle);
  // Replaces the node by a noisy-MAX node that keeps its identifier, name,
  // comment, screen information, user properties, observation costs and
  // diagnosis attributes (not its outcomes); handle becomes the new node's.
  int Translator_ConvertToNoisyOr(int& handle);
  // The network section.
  int ReadNetwork();
  int ReadNodeDefinition();
  // "(" names (identifiers or strings) separated by "," ")".
  int Special_ReadStringList(VYN_stringArray& list);
  int ReadNodeDefinitionField(int handle);
  // PROB ":" "{" rows "}", each row "(" integers ")" ";" numbers ";": the
  // rows fill the table column by column in file order. A row that is not
  // one column long, or that would pass the table's end, is refused with
  // "ERROR: Wrong number of Probabilities" (-2) and writes nothing; a row
  // that does not parse is reported and ends the table (the rest of its
  // block is skipped, the rows before it stay).
  int ReadProbabilities(int handle);
  // Rounds every table to five decimals and trims the blanks around node
  // names; -2 (not looked at).
  int BeautifyNetwork();
  // The diagnosis attributes of a node from the markers of its block.
  int GuessDiagnosisType(int handle);
  // The fault-name format an APPNAME text asks for.
  static int ComputeShowAsType(const char* text);

  // Noisy-OR parameters of a noisy-MAX node
  // FUNCTION ":" ... ";" leak ";" rows, then the absent states: the weights,
  // the parents' strength orders and the reversed outcome order. -129 when
  // FUNCTION is not next; else 0, or the first failing token's code (its
  // expectation logged).
  int ReadProbabilities_NoisyOR(int handle);
  // "predAbsentStates" ":" "{" entries "}" ";": the first index of each
  // entry, in file order, appended to absent.
  int ReadBadIndices(int handle, std::vector<int>& absent);
  // Checks the rows against the node first: every row and the leak at least
  // as long as the outcomes, a row per parent outcome, the row indexes within
  // the parents, an absent index per parent within its outcomes. A violation
  // is logged ("ERROR: Invalid noisy-OR parameters of node [<id>]", -2) and
  // leaves the weights as they were. Otherwise sets the weights and the
  // strength orders; 0.
  int SetVynNoisyParameters(int handle, const NoisyOrRows& rows, const std::vector<int>& absent);
  // Reverses the order of the node's outcomes (with their parameters).
  int RearrangeNodeStates(int handle, const NoisyOrRows& rows);

  int IsNet();
  int IsNode();
  int IsState();

 protected:
  // The general lexical table; a network starts with "diagnostic" (in any
  // case).
  int InputTable() const override;
  int StartsNetwork() override;

 private:
  // After a failed entry: consumes through its ";" or through its braced
  // block (and a ";" right after it), whichever ends first; stops before a
  // "}" that closes the enclosing block. 0, or the analyser's code.
  int SkipEntry();
  // Entries without ";" between them (stray ones skipped) until the closing
  // brace; a failed entry is skipped with SkipEntry. An entry that does not
  // start with one of its words (-129) is logged as "ERROR: '<token>' :
  // <words> expected" (-127).
  template <typename Entry>
  void ReadBlockEntries(const char* words, Entry entry);
  // A section's keyword and opening brace; the failing Match's code, with
  // its expectation logged.
  int OpenSection(const char* keyword);
  // The closing brace of a section or block, or what is left of it.
  void EndBlock();
  // The handle of the node a network-section name stands for, or -2.
  int FindNamedNode(const std::string& name) const;
  // Numbers separated by "," then ";"; a missing piece is logged (-127).
  int ReadNumberRow(std::vector<double>& row);

  // The outcome identifiers of the node whose states are being read, as the
  // states' names make them; given to the definition when its states block
  // ends.
  class OutcomeNames;

  int observable;
  int mandatory;
  int hypothesis;
  int recommendable;
  // Set while a states block is read.
  OutcomeNames* outcomeNames = nullptr;
  // The texts the nodes section declared nodes by, with their identifiers:
  // a text that is no identifier names its node in the network section too.
  std::map<std::string, std::string> declaredNames;
  // The nodes whose identifiers were generated, for texts that are none.
  VYN_generatedIds generatedIds{nullptr};
};

#endif
