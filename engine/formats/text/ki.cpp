/*
 * Reads a troubleshooting network from the KI text format and refuses to write one. The file is a
 * "diagnostic network" header with a quoted name, then three sections in a fixed order: kb (only
 * the notes are kept), nodes (each node's fields and its states), and network (each node's parents
 * and its table or noisy-OR rows). Keywords are matched without regard to case. State shared
 * across calls: the four markers collected while a node is read, declaredNames (the text that
 * named each node, mapped to its identifier, used when parents and definitions are looked up
 * later), generatedIds, and outcomeNames, which is set only while a states block is read. After a
 * read that succeeds, BeautifyNetwork rounds every table and trims node names.
 */
#include "formats/text/ki.h"

#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "definitions/defnoisymax.h"
#include "foundation/dmatrix.h"
#include "foundation/doublearray.h"
#include "foundation/errorstrings.h"
#include "foundation/general.h"
#include "foundation/generalclases.h"
#include "foundation/idarray.h"
#include "foundation/intarray.h"
#include "foundation/stringarray.h"
#include "network/extradefinition.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodecost.h"
#include "network/nodedef.h"

namespace {

// Short names for the lexer's token kinds that Match, MatchError and the token.kind tests compare
// against.
constexpr int kIdentifier = VYN_TOKEN_IDENTIFIER;
constexpr int kPunctuator = VYN_TOKEN_PUNCTUATOR;
constexpr int kString = VYN_TOKEN_STRING;
constexpr int kInteger = VYN_TOKEN_INTEGER;

// Null-terminated lists for IsOneOf: the words that open a node entry and the words that open a
// state entry; "ci" makes a noisy-MAX node and "fault" marks a fault state.
const char* const kNodeWords[] = {"standard", "ci", nullptr};
const char* const kStateWords[] = {"standard", "fault", nullptr};
// Words that may start a node statement; a statement that starts with any other token is logged as
// "Unknown Node Statement" without reaching ReadNodeField, and a listed word that ReadNodeField
// does not take (APPNAME, say) gets "Unknown Node Field" there.
const char* const kNodeKeywords[] = {
    "NAME",        "CLASS",         "CLASSTYPE",  "TYPE",         "POSITION",     "COST",
    "CATEGORY",    "SIZE",          "FONT",       "FONTSIZE",     "QUESTION",     "FINISHEDFLAG",
    "DEFINITION",  "OBSERVABLE",    "MANDATORY",  "HYPOTHESIS",   "ENTEREDNAME",  "ORDER",
    "ENTRYTYPE",   "SHORTNAME",     "LONGNAME",   "MANDATORYVALUE", "APPNAME",    "ABBREVIATION",
    "RECOMMENDABLE", "INCLUDEDEBUGINFO", nullptr};
// Words that let a statement of a node's definition reach ReadNodeDefinitionField; a statement
// that starts with anything else is logged and skipped.
const char* const kDefinitionKeywords[] = {"PROB", "PARTITIONS", "NASPEC", "FUNCTION",
                                           "LEAK", "AUTOCALCROW", "(",     nullptr};
// Kb fields that are read and dropped, except NOTES, which becomes the network's comment.
const char* const kKbStringFields[] = {"NOTES",        "FIRSTSTATENAME", "SECONDSTATENAME",
                                       "EXEPATH",      "NODEDATATYPE",   "STATEDATATYPE", nullptr};
const char* const kKbIntFields[] = {"PRECISION", "STATENAMETYPE", "NODETYPE",     "ADDNODE",
                                    "ASKNODE",   "ASKSTATE",      "SHOWDEBUGINFO", "INCLUDENASTATES",
                                    nullptr};

// A declared outcome count above this ends the read: the count is a number
// in the file, not a list, and each outcome costs a name and table columns.
constexpr int kMaxOutcomes = 10000;

// The identifier a network without a usable name gets.
const char* const kUnnamedNetwork = "Unnamed_Network";

}  // namespace

// What CreateValidId(text, -1) on the outcome identifiers gives, found
// without walking them: a set of the identifiers taken and, for each stem
// that was numbered, the number after the last one given (every number from
// 0 up to it is taken; a number freed below it moves it back).
class VYN_kiSpeaker::OutcomeNames {
 public:
  // Copies the current identifiers in outcome order, with a null one taken as the empty string,
  // and marks them all taken; no stem is numbered yet.
  explicit OutcomeNames(const VYN_idArray& current) {
    for (int i = 0; i < current.NumItems(); ++i) {
      ids.emplace_back(current.Subscript(i) != nullptr ? current.Subscript(i) : "");
      taken.insert(ids.back());
    }
  }
  // Outcome i takes the identifier made from text: the text made valid,
  // numbered from 0 when another outcome has that; its own identifier
  // stays when it is the text made valid.
  void Rename(int i, const char* text) {
    // The text is made valid first, so its comparison with the outcome's own identifier is against
    // the form it would take.
    std::string wanted = text != nullptr ? text : "";
    VYN_idArray::MakeValidIdExtra(wanted);
    // An index outside the outcomes changes nothing. A text that already is the outcome's
    // identifier also changes nothing, which keeps it from being numbered against itself.
    if (i < 0 || i >= static_cast<int>(ids.size()) || wanted == ids[i]) return;
    // A text with nothing valid left gets the stem "x", so an identifier is never empty.
    if (wanted.empty()) wanted = "x";
    std::string id = wanted;
    // Example: for outcomes (a, b), renaming outcome 1 to "a" finds "a" taken; the stem's counter
    // starts at 0 and "a0" is free, so outcome 1 becomes a0 and the counter moves to 1.
    if (taken.count(id) != 0) {
      // A reference into the map: operator[] makes the counter 0 on a stem's first use, and the
      // increments below stay stored for the next rename with that stem.
      long long& next = nextNumber[wanted];
      while (taken.count(wanted + std::to_string(next)) != 0) ++next;
      id = wanted + std::to_string(next++);
    }
    // The old identifier is released before the new one is stored, so a later outcome may take it.
    // Free can also move a stem's counter back.
    Free(ids[i]);
    ids[i] = id;
    taken.insert(id);
  }
  // Applies every gathered identifier in one RenameOutcomes call, in outcome order; an Add failure
  // gives out-of-memory and the definition is left unrenamed.
  int ApplyTo(VYN_nodeDefinition& def) const {
    VYN_stringArray list;
    for (const std::string& id : ids) {
      if (list.Add(id.c_str()) != VYN_NO_ERROR) return VYN_OUT_OF_MEMORY;
    }
    return def.RenameOutcomes(list);
  }

 private:
  // id is no longer taken: a stem numbered past it starts again there.
  void Free(const std::string& id) {
    // Each digit suffix of the freed id is tried, from the shortest up. For "b12", "2" is tried
    // with stem "b1", then "12" with stem "b".
    taken.erase(id);
    for (size_t k = id.size(); k > 0 && id[k - 1] >= '0' && id[k - 1] <= '9'; --k) {
      const std::string digits = id.substr(k - 1);
      // A suffix with a leading zero is skipped, because std::to_string never gives one and so no
      // counter of the stem ever produced it.
      if (digits.size() > 1 && digits[0] == '0') continue;
      const auto stem = nextNumber.find(id.substr(0, k - 1));
      // Only stems that already have a counter are lowered. More than 18 digits are skipped so
      // std::stoll cannot overflow a long long.
      if (stem == nextNumber.end() || digits.size() > 18) continue;
      const long long n = std::stoll(digits);
      // Example: the counter of stem "a" is 3 and "a1" is freed, so the counter drops to 1; the
      // next rename to "a" then tries a1 first and takes it.
      if (n < stem->second) stem->second = n;
    }
  }

  // The identifier each outcome will have, the set of identifiers in use, and for each numbered
  // stem the lowest number that may still be free.
  std::vector<std::string> ids;
  std::unordered_set<std::string> taken;
  std::unordered_map<std::string, long long> nextNumber;
};

// The markers start at -1, meaning that the field was not read. Keywords are matched without
// regard to case.
VYN_kiSpeaker::VYN_kiSpeaker(VYN_network* net)
    : VYN_fileFormat(net), observable(-1), mandatory(-1), hypothesis(-1), recommendable(-1) {
  SetCaseSensitive(false);
}

VYN_kiSpeaker::~VYN_kiSpeaker() = default;

// Writing always fails with out-of-range and the message below.
int VYN_kiSpeaker::WriteNetwork(const char*) {
  return ErrorH.LogError(VYN_OUT_OF_RANGE, "Writing to KI file format not supported.");
}

// Fields, blocks and recovery

int VYN_kiSpeaker::ReadField(const char* name, int kind) {
  // NAME ":" then one token of the given kind. The value is left in token for the caller to use.
  // The return code of MatchAssignment tells a name that is not next (VYN_FIELD_NOT_MATCHED) from
  // a malformed field.
  if (name == nullptr) return VYN_OUT_OF_RANGE;
  int res = MatchAssignment(name, ":");
  if (res != VYN_NO_ERROR) return res;
  return MatchError(kind, nullptr);
}

int VYN_kiSpeaker::ReadIntField(const char* name, int& value) {
  int res = ReadField(name, kInteger);
  if (res != VYN_NO_ERROR) return res;
  // The token is known to be an integer, so the conversion's status is not checked.
  StringToInt(token.text, value);
  return VYN_NO_ERROR;
}

int VYN_kiSpeaker::ReadStartBlock(const char* name) {
  // A null name opens nothing and reads nothing.
  if (name == nullptr) return VYN_NO_ERROR;
  int res = MatchAssignment(name);
  if (res != VYN_NO_ERROR) return res;
  return MatchError(kPunctuator, "{");
}

// Consumes tokens until a "}" brings the brace count down to 0. Give 0 when the opening "{" is
// still to be read, and 1 when it has already been read. If the input runs out, that is logged
// through LogNoToken.
int VYN_kiSpeaker::SkipBlock(int depth) {
  for (;;) {
    int res = Peek();
    if (res != VYN_NO_ERROR) return LogNoToken(res);
    analyzer->Match();
    if (token.kind != kPunctuator) continue;
    if (CompareToken("{")) {
      ++depth;
    } else if (CompareToken("}") && --depth == 0) {
      return VYN_NO_ERROR;
    }
  }
}

// Passes over one failed entry. At depth 0 it stops after a ";", or before a "}". A braced entry
// is consumed through its closing "}" and one optional ";" after it. Example: "x y { a; } ;" is
// consumed whole, while a "}" reached first at depth 0 is left in place.
int VYN_kiSpeaker::SkipEntry() {
  int depth = 0;
  for (;;) {
    int res = Peek();
    if (res != VYN_NO_ERROR) return LogNoToken(res);
    if (token.kind == kPunctuator) {
      if (CompareToken("}")) {
        // The enclosing block's end is not the entry's.
        if (depth == 0) return VYN_NO_ERROR;
        if (--depth == 0) {
          analyzer->Match();
          // The ";" after a closing brace is optional, so a Match that fails here is ignored.
          Match(kPunctuator, ";");
          return VYN_NO_ERROR;
        }
      } else if (CompareToken("{")) {
        ++depth;
      } else if (depth == 0 && CompareToken(";")) {
        analyzer->Match();
        return VYN_NO_ERROR;
      }
    }
    analyzer->Match();
  }
}

template <typename Entry>
void VYN_kiSpeaker::ReadBlockEntries(const char* words, Entry entry) {
  // Entries are read until the block's end. A lone ";" is passed over, and each failed entry is
  // skipped by SkipEntry. When a skip fails because the input ends, the loop stops and the
  // caller's EndBlock handles what is left.
  while (EndOfBlock() != 1) {
    if (Match(kPunctuator, ";") == VYN_NO_ERROR) continue;
    int res = entry();
    // An entry that starts with another word is reported here.
    if (res == VYN_FIELD_NOT_MATCHED) LogTokenError((std::string(words) + " expected").c_str());
    if (res != VYN_NO_ERROR && SkipEntry() != VYN_NO_ERROR) return;
  }
}

// When the block does not end where it is expected, the tokens up to its closing brace are
// skipped.
void VYN_kiSpeaker::EndBlock() {
  if (ReadEndBlock() != VYN_NO_ERROR) SkipBlock(0);
}

int VYN_kiSpeaker::IsNet() { return IsToken("diagnostic"); }
int VYN_kiSpeaker::IsNode() { return IsOneOf(kNodeWords); }
int VYN_kiSpeaker::IsState() { return IsOneOf(kStateWords); }

// The file and its sections

int VYN_kiSpeaker::InputTable() const { return VYN_LEXIC_GENERAL; }

// A KI network is recognised by its first word, "diagnostic".
int VYN_kiSpeaker::StartsNetwork() { return IsNet(); }

int VYN_kiSpeaker::ReadNetwork(const char* path) {
  // The per-read state is reset here, so names and generated identifiers from an earlier read on
  // the same speaker do not carry over.
  declaredNames.clear();
  generatedIds = VYN_generatedIds(network);
  int res = StartNetwork(path);
  if (res == VYN_NO_ERROR) res = ReadNet();
  if (res != VYN_NO_ERROR) {
    // The analyser is ended on both the failure path and the success path.
    EndAnalyser();
    return res;
  }
  BeautifyNetwork();
  EndAnalyser();
  return VYN_NO_ERROR;
}

// "diagnostic" "network" STRING. The string becomes the network's name unchanged; the identifier
// comes from a valid copy of it.
int VYN_kiSpeaker::ReadNet() {
  int res = MatchError(kIdentifier, "diagnostic");
  if (res == VYN_NO_ERROR) res = MatchError(kIdentifier, "network");
  if (res == VYN_NO_ERROR) res = MatchError(kString, nullptr);
  if (res != VYN_NO_ERROR) return res;
  const std::string name = token.text;
  LogFileReadingError(network->Header().SetName(name.c_str()), nullptr);
  // The name made a valid identifier (a name of blanks, say, is none).
  std::vector<char> id(name.begin(), name.end());
  id.push_back('\0');
  const bool valid = VYN_header::MakeValidId(id.data()) == VYN_NO_ERROR;
  // A name that cannot be made valid (one made only of blanks, say) gives kUnnamedNetwork.
  res = TakeNetworkId(valid ? id.data() : kUnnamedNetwork, kUnnamedNetwork);
  if (res != VYN_NO_ERROR) return res;
  // The sections must come in the order kb, nodes, network. A section that cannot be opened ends
  // the read with its status.
  res = ReadKb();
  if (res == VYN_NO_ERROR) res = ReadNodes();
  if (res == VYN_NO_ERROR) res = ReadNetwork();
  return res;
}

// KEYWORD "{". Match consumes nothing when the token does not match. The message is composed here
// so that it names both tokens together.
int VYN_kiSpeaker::OpenSection(const char* keyword) {
  int res = Match(kIdentifier, keyword);
  if (res == VYN_NO_ERROR) res = Match(kPunctuator, "{");
  if (res == VYN_NO_ERROR) return res;
  // The code of the failing Match, reported as MatchError would.
  const std::string expected = std::string(keyword) + " {";
  if (res == VYN_SYNTAX_ERROR) {
    ComposeErrorMessage1(kIdentifier, expected.c_str());
  } else {
    ComposeErrorMessage2(kIdentifier, expected.c_str());
  }
  return LogFileReadingError(res, message);
}

// Statements that fail inside the kb block are logged by ReadStatements and do not fail the read.
// Once the block opens, the answer is 0.
int VYN_kiSpeaker::ReadKb() {
  int res = OpenSection("kb");
  if (res != VYN_NO_ERROR) return res;
  ReadStatements([this] { return ReadKbField(); });
  EndBlock();
  return VYN_NO_ERROR;
}

// Tries each known kb field in turn; the first one whose name is next decides the result.
int VYN_kiSpeaker::ReadKbField() {
  for (const char* const* f = kKbStringFields; *f != nullptr; ++f) {
    int res = ReadField(*f, kString);
    // Only the notes say what the network is about.
    if (res == VYN_NO_ERROR && std::strcmp(*f, "NOTES") == 0) {
      return LogFileReadingError(network->Header().SetComment(token.text), nullptr);
    }
    if (res != VYN_FIELD_NOT_MATCHED) return res;
  }
  for (const char* const* f = kKbIntFields; *f != nullptr; ++f) {
    int value = 0;
    int res = ReadIntField(*f, value);
    if (res != VYN_FIELD_NOT_MATCHED) return res;
  }
  for (const char* name : {"VERSION", "DISPLAYSIZE"}) {
    VYN_intArray values;
    // Integer lists of the kb section, read into a local and dropped.
    int res = ReadKIIntegerList(name, values);
    if (res != VYN_FIELD_NOT_MATCHED) return res;
  }
  // NODEFONTSPEC is followed by a block, which is skipped whole.
  if (Match(kIdentifier, "NODEFONTSPEC") == VYN_NO_ERROR) return SkipBlock(0);
  return LogTokenError("Unknown Kb Field");
}

// NAME ":" followed by the integers that come next. The list ends at the first token that is not
// an integer; no closing token is read, and an empty list is accepted.
int VYN_kiSpeaker::ReadKIIntegerList(const char* name, VYN_intArray& list) {
  if (name == nullptr) return VYN_OUT_OF_RANGE;
  if (Match(kIdentifier, name) != VYN_NO_ERROR) return VYN_FIELD_NOT_MATCHED;
  int res = MatchError(kPunctuator, ":");
  if (res != VYN_NO_ERROR) return res;
  while (IsInteger() == 1) {
    int value = 0;
    GetInteger(value);
    if (list.Add(value) != VYN_NO_ERROR) return LogFileReadingError(VYN_OUT_OF_MEMORY, nullptr);
  }
  return VYN_NO_ERROR;
}

int VYN_kiSpeaker::ReadNodes() {
  int res = OpenSection("nodes");
  if (res != VYN_NO_ERROR) return res;
  ReadBlockEntries("'standard' or 'ci'", [this] { return ReadNode(); });
  EndBlock();
  return VYN_NO_ERROR;
}

int VYN_kiSpeaker::ReadNetwork() {
  int res = OpenSection("network");
  if (res != VYN_NO_ERROR) return res;
  ReadBlockEntries("'standard' or 'ci'", [this] { return ReadNodeDefinition(); });
  EndBlock();
  return VYN_NO_ERROR;
}

// Nodes

int VYN_kiSpeaker::ReadNode() {
  // ("standard" | "ci") NAME "{" node statements "}". NAME may be an identifier or a quoted
  // string.
  if (IsNode() != 1) return VYN_FIELD_NOT_MATCHED;
  const int type = CompareToken("ci") ? VYN_NOISY_MAX : VYN_CPT;
  analyzer->Match();
  if (Peek() != VYN_NO_ERROR || (token.kind != kIdentifier && token.kind != kString)) {
    return MatchError(kIdentifier, nullptr);
  }
  const std::string text = token.text;
  analyzer->Match();
  // The block must be there before the node is made.
  if (Peek() != VYN_NO_ERROR || token.kind != kPunctuator || !CompareToken("{")) {
    return MatchError(kPunctuator, "{");
  }
  // A text that is no identifier becomes the name of a node whose identifier
  // the network makes.
  const bool valid = VYN_header::IsThisIdValid(text.c_str()) != 0 && text[0] != '@';
  if (valid) {
    // A node of this file that was given a generated identifier gives it up
    // to the node the file names so; the text that declared it follows.
    const int moved = generatedIds.MakeWay(text.c_str());
    // Any declaredNames entry that pointed at the identifier now given up is repointed to the
    // moved node's new identifier, so later lookups by that node's text still find it.
    if (moved >= 0) {
      for (auto& declared : declaredNames) {
        if (declared.second == text) declared.second = network->GetNode(moved)->GetId();
      }
    }
  }
  int handle = valid ? network->AddNode(type, text.c_str()) : generatedIds.AddNode(type);
  if (handle < 0) return LogReadError(handle, "ERROR: Couldn't Create Node (\"" + text + "\")");
  if (!valid) {
    // Only out-of-memory ends the node here; any other failure to set the name is logged and the
    // read goes on.
    const int named = LogFileReadingError(network->GetNode(handle)->Info()->header.SetName(text.c_str()), nullptr);
    if (named == VYN_OUT_OF_MEMORY) return named;
  }
  // The markers are reset for each node because GuessDiagnosisType reads them once the node's
  // block has been read.
  observable = -1;
  mandatory = -1;
  hypothesis = -1;
  recommendable = -1;
  // Consumes the "{" that was checked above, now that the node exists.
  analyzer->Match();
  // handle is captured by reference because a CLASSTYPE field replaces the node and writes the new
  // handle back.
  ReadStatements([this, &handle] {
    if (IsOneOf(kNodeKeywords) == 1) return ReadNodeField(handle);
    return LogTokenError("Unknown Node Statement");
  });
  EndBlock();
  // Records the node's final identifier, after any conversion, under the text that declared it;
  // the network section finds the node by that text.
  declaredNames[text] = network->GetNode(handle)->GetId();
  return GuessDiagnosisType(handle);
}

// The node's diagnosis type comes from the markers and its states. Observable or mandatory makes
// it an observation; otherwise any fault state makes it a target, else it is auxiliary. Example:
// observable unset, not mandatory, one fault state gives a target.
int VYN_kiSpeaker::GuessDiagnosisType(int handle) {
  VYN_node* node = network->GetNode(handle);
  VYN_extraDefinition* extra = node != nullptr ? node->ExtraDefinition() : nullptr;
  VYN_nodeDefinition* def = node != nullptr ? node->Definition() : nullptr;
  if (extra == nullptr || def == nullptr) return VYN_OUT_OF_RANGE;
  bool fault = false;
  for (int i = 0; i < def->GetNumberOfOutcomes(); ++i) fault = fault || extra->IsFaultState(i) == 1;
  if (observable == 1 || mandatory == 1) {
    extra->SetTroubleType(VYN_TROUBLE_OBSERVATION);
  } else {
    extra->SetTroubleType(fault ? VYN_TROUBLE_TARGET : VYN_TROUBLE_AUXILIARY);
  }
  // Ranked only when RECOMMENDABLE was read as 1 and the node is not mandatory. A mandatory node
  // is set as default instead of being flagged mandatory.
  extra->SetRanked(recommendable == 1 && mandatory != 1);
  extra->SetMandatory(false);
  extra->SetSetAsDefault(mandatory == 1);
  return VYN_NO_ERROR;
}

// Tries each node field in turn. A VYN_FIELD_NOT_MATCHED from one reader passes on to the next;
// any other result, success or error, ends the statement. handle changes if CLASSTYPE converts the
// node.
int VYN_kiSpeaker::ReadNodeField(int& handle) {
  VYN_node* node = network->GetNode(handle);
  if (node == nullptr || node->Info() == nullptr || node->ExtraDefinition() == nullptr) {
    return VYN_OUT_OF_RANGE;
  }
  VYN_header& header = node->Info()->header;
  VYN_extraDefinition& extra = *node->ExtraDefinition();
  int res = ReadField("NAME", kString);
  if (res == VYN_NO_ERROR) return LogFileReadingError(header.SetName(token.text), nullptr);
  if (res != VYN_FIELD_NOT_MATCHED) return res;
  res = ReadField("CLASSTYPE", kIdentifier);
  // Any CLASSTYPE identifier converts the node to noisy-MAX; the value itself is not looked at.
  if (res == VYN_NO_ERROR) return Translator_ConvertToNoisyOr(handle);
  if (res != VYN_FIELD_NOT_MATCHED) return res;
  res = ReadKIDefinition(handle);
  if (res != VYN_FIELD_NOT_MATCHED) return res;
  res = ReadKIPosition(node->Info()->screenInfo.position);
  if (res != VYN_FIELD_NOT_MATCHED) return res;
  // "cost" ":" number. The number is stored as the first cost entry, and it is dropped when the
  // node has no cost entries.
  if (Match(kIdentifier, "cost") == VYN_NO_ERROR) {
    res = MatchError(kPunctuator, ":");
    double cost = 0;
    if (res == VYN_NO_ERROR && GetDouble(cost) != VYN_NO_ERROR) res = MatchError(VYN_TOKEN_REAL_NUMBER, nullptr);
    if (res != VYN_NO_ERROR) return res;
    VYN_Dmatrix& costs = node->ObservCost()->GetCosts();
    if (costs.GetSize() > 0) costs.Subscript(0) = cost;
    return VYN_NO_ERROR;
  }
  res = ReadKISize(node->Info()->screenInfo.position);
  if (res != VYN_FIELD_NOT_MATCHED) return res;
  const struct {
    const char* name;
    int* marker;
  } booleans[] = {{"OBSERVABLE", &observable}, {"MANDATORY", &mandatory}, {"HYPOTHESIS", &hypothesis}};
  for (const auto& b : booleans) {
    // Each boolean sets the marker that GuessDiagnosisType reads after the node's block.
    res = ReadBooleanField(b.name, *b.marker);
    if (res != VYN_FIELD_NOT_MATCHED) return res;
  }
  int value = 0;
  res = ReadIntField("mandatoryValue", value);
  // The integer is handed to SetDefaultOutcome; any failure is logged and the read goes on.
  if (res == VYN_NO_ERROR) return LogFileReadingError(extra.SetDefaultOutcome(value), nullptr);
  if (res != VYN_FIELD_NOT_MATCHED) return res;
  // Read straight into the marker, so values other than 1 leave the node unranked.
  res = ReadIntField("RECOMMENDABLE", recommendable);
  if (res != VYN_FIELD_NOT_MATCHED) return res;
  res = ReadField("QUESTION", kString);
  if (res == VYN_NO_ERROR) return LogFileReadingError(extra.SetQuestion(token.text), nullptr);
  if (res != VYN_FIELD_NOT_MATCHED) return res;
  res = ReadField("DEFINITION", kString);
  // The node's DEFINITION text becomes its comment.
  if (res == VYN_NO_ERROR) return LogFileReadingError(header.SetComment(token.text), nullptr);
  if (res != VYN_FIELD_NOT_MATCHED) return res;
  const struct {
    const char* name;
    const char* property;
  } properties[] = {{"SHORTNAME", "KI_SHORTNAME"}, {"LONGNAME", "KI_LONGNAME"}};
  for (const auto& p : properties) {
    res = ReadField(p.name, kString);
    if (res == VYN_NO_ERROR) {
      return LogFileReadingError(node->Info()->userProperties.AddProperty(p.property, token.text), nullptr);
    }
    if (res != VYN_FIELD_NOT_MATCHED) return res;
  }
  // Read and not kept.
  const struct {
    const char* name;
    int kind;
  } ignored[] = {{"CLASS", kIdentifier},    {"FONT", kIdentifier},        {"FONTSIZE", kIdentifier},
                 {"ORDER", kIdentifier},    {"ENTRYTYPE", kIdentifier},   {"CATEGORY", kString},
                 {"ENTEREDNAME", kString},  {"INCLUDEDEBUGINFO", kInteger}};
  for (const auto& f : ignored) {
    res = ReadField(f.name, f.kind);
    if (res != VYN_FIELD_NOT_MATCHED) return res;
  }
  int unused = 0;
  // FINISHEDFLAG is read as a boolean into a local and dropped.
  res = ReadBooleanField("FINISHEDFLAG", unused);
  if (res != VYN_FIELD_NOT_MATCHED) return res;
  // Only reached when no field reader matched.
  return LogTokenError("Unknown Node Field");
}

// "position" "=" 3 D "(" x "," y ")" sets the centre. The rectangle is left unchanged when
// anything fails.
int VYN_kiSpeaker::ReadKIPosition(VYN_rectangle& rectangle) {
  if (Match(kIdentifier, "position") != VYN_NO_ERROR) return VYN_FIELD_NOT_MATCHED;
  int x = 0;
  int y = 0;
  int res = MatchError(kPunctuator, "=");
  if (res == VYN_NO_ERROR) res = MatchError(kInteger, "3");
  if (res == VYN_NO_ERROR) res = MatchError(kIdentifier, "D");
  if (res == VYN_NO_ERROR) res = MatchError(kPunctuator, "(");
  if (res == VYN_NO_ERROR) res = GetIntegerError(x);
  if (res == VYN_NO_ERROR) res = MatchError(kPunctuator, ",");
  if (res == VYN_NO_ERROR) res = GetIntegerError(y);
  if (res == VYN_NO_ERROR) res = MatchError(kPunctuator, ")");
  if (res != VYN_NO_ERROR) return res;
  rectangle.center_X = x;
  rectangle.center_Y = y;
  return VYN_NO_ERROR;
}

// "size" ":" "(" width "," height ")" sets the rectangle's size only; its centre is untouched.
int VYN_kiSpeaker::ReadKISize(VYN_rectangle& rectangle) {
  if (Match(kIdentifier, "size") != VYN_NO_ERROR) return VYN_FIELD_NOT_MATCHED;
  int width = 0;
  int height = 0;
  int res = MatchError(kPunctuator, ":");
  if (res == VYN_NO_ERROR) res = MatchError(kPunctuator, "(");
  if (res == VYN_NO_ERROR) res = GetIntegerError(width);
  if (res == VYN_NO_ERROR) res = MatchError(kPunctuator, ",");
  if (res == VYN_NO_ERROR) res = GetIntegerError(height);
  if (res == VYN_NO_ERROR) res = MatchError(kPunctuator, ")");
  if (res != VYN_NO_ERROR) return res;
  rectangle.width = width;
  rectangle.height = height;
  return VYN_NO_ERROR;
}

// Swaps the node for a new noisy-MAX node carrying the old one's info, cost and extra attributes,
// and writes the new handle back through handle. This runs in the nodes section, before any arc is
// added by ReadNodeDefinition.
int VYN_kiSpeaker::Translator_ConvertToNoisyOr(int& handle) {
  VYN_node* old = network->GetNode(handle);
  if (old == nullptr || old->Info() == nullptr || old->ObservCost() == nullptr ||
      old->ExtraDefinition() == nullptr || old->Definition() == nullptr) {
    // token still holds the CLASSTYPE value here, so that value is the text the message shows.
    return LogReadError(VYN_OUT_OF_RANGE, "ERROR: Couldn't Find Node (\"" + std::string(token.text) + "\")");
  }
  if (old->Definition()->GetType() == VYN_NOISY_MAX) return VYN_NO_ERROR;
  // What the node keeps, copied before it goes.
  VYN_nodeInfo info(*old->Info());
  VYN_nodeCost cost(*old->ObservCost());
  VYN_extraDefinition extra(*old->ExtraDefinition());
  const int outcomes = old->Definition()->GetNumberOfOutcomes();
  const std::string id = old->GetId();
  int res = network->DeleteNode(handle);
  if (res != VYN_NO_ERROR) return LogFileReadingError(res, nullptr);
  const int fresh = network->AddNode(VYN_NOISY_MAX, nullptr);
  if (fresh < 0) return LogReadError(fresh, "ERROR: Couldn't Create Node (\"" + id + "\")");
  handle = fresh;
  VYN_node* node = network->GetNode(fresh);
  // These assignments answer a status, which is checked like any other call.
  res = *node->Info() = info;
  if (res == VYN_NO_ERROR) res = *node->ObservCost() = cost;
  if (res != VYN_NO_ERROR) return LogFileReadingError(res, nullptr);
  // The per-outcome attributes only fit when the new node has as many
  // outcomes; the node's own ones are kept in any case.
  VYN_extraDefinition& target = *node->ExtraDefinition();
  // The old count comes from a TYPE field read earlier; the new node has its own default count, so
  // the per-outcome attributes are copied only when the two counts agree.
  if (node->Definition()->GetNumberOfOutcomes() == outcomes) {
    res = target = extra;
    if (res != VYN_NO_ERROR) return LogFileReadingError(res, nullptr);
  } else {
    target.SetTroubleType(extra.GetTroubleType());
    target.SetRanked(extra.IsRanked());
    target.SetMandatory(extra.IsMandatory());
    target.SetSetAsDefault(extra.IsSetAsDefault());
    target.SetShowAs(extra.GetShowAs());
    return LogFileReadingError(target.SetQuestion(extra.GetQuestion()), nullptr);
  }
  return VYN_NO_ERROR;
}

// Outcomes and states

int VYN_kiSpeaker::ReadKIDefinition(int handle) {
  // "type" ":" "discrete" "[" count "]" "=" 3 D "{" states "}". The count sets the number of
  // outcomes before the states are read.
  if (Match(kIdentifier, "type") != VYN_NO_ERROR) return VYN_FIELD_NOT_MATCHED;
  VYN_node* node = network->GetNode(handle);
  VYN_nodeDefinition* def = node != nullptr ? node->Definition() : nullptr;
  if (def == nullptr) return VYN_OUT_OF_RANGE;
  int count = 0;
  int res = MatchError(kPunctuator, ":");
  if (res == VYN_NO_ERROR) res = MatchError(kIdentifier, "discrete");
  if (res == VYN_NO_ERROR) res = MatchError(kPunctuator, "[");
  if (res == VYN_NO_ERROR) res = GetIntegerError(count);
  if (res == VYN_NO_ERROR) res = MatchError(kPunctuator, "]");
  if (res == VYN_NO_ERROR) res = MatchError(kPunctuator, "=");
  if (res == VYN_NO_ERROR) res = MatchError(kInteger, "3");
  if (res == VYN_NO_ERROR) res = MatchError(kIdentifier, "D");
  if (res == VYN_NO_ERROR) res = MatchError(kPunctuator, "{");
  if (res != VYN_NO_ERROR) return res;
  if (count > kMaxOutcomes) {
    // Read on, the node would keep outcomes the file does not give it.
    const char* id = node->GetId() != nullptr ? node->GetId() : "";
    LogReadError(VYN_OUT_OF_RANGE, "ERROR: Node (\"" + std::string(id) + "\") : " + std::to_string(count) +
                                       " outcomes, more than the " + std::to_string(kMaxOutcomes) +
                                       " this reader takes");
    // StopRead ends the whole read, not only this node.
    return StopRead(VYN_OUT_OF_RANGE);
  }
  res = def->SetNumberOfOutcomes(count);
  if (res != VYN_NO_ERROR) {
    LogFileReadingError(res, "Wrong number of outcomes");
    // The states block, whose opening brace is read.
    SkipBlock(1);
    return res;
  }
  const VYN_idArray* current = def->GetOutcomesNames();
  if (current == nullptr) return VYN_OUT_OF_RANGE;
  // Renames are gathered in names while the block is read and applied in one step at the end.
  // outcomeNames points at this local only during the block and is cleared before the local goes
  // away.
  OutcomeNames names(*current);
  outcomeNames = &names;
  int outcome = 0;
  // The counter moves on at every call, even one that does not match, so each entry is paired with
  // the next outcome by its position.
  ReadBlockEntries("'standard' or 'fault'", [this, handle, &outcome] { return ReadState(handle, outcome++); });
  outcomeNames = nullptr;
  EndBlock();
  return LogFileReadingError(names.ApplyTo(*def), nullptr);
}

int VYN_kiSpeaker::ReadState(int handle, int outcome) {
  // ("standard" | "fault") ID "{" state fields "}". ID is read but not used; the NAME field is
  // what renames the outcome.
  if (IsState() != 1) return VYN_FIELD_NOT_MATCHED;
  VYN_node* node = network->GetNode(handle);
  VYN_nodeDefinition* def = node != nullptr ? node->Definition() : nullptr;
  VYN_extraDefinition* extra = node != nullptr ? node->ExtraDefinition() : nullptr;
  if (def == nullptr || extra == nullptr) return VYN_OUT_OF_RANGE;
  // A state the declared count does not have.
  if (outcome >= def->GetNumberOfOutcomes()) return LogReadError(VYN_OUT_OF_RANGE, "ERROR: Too many states");
  const bool fault = CompareToken("fault");
  analyzer->Match();
  int res = MatchError(kIdentifier, nullptr);
  if (res != VYN_NO_ERROR) return res;
  res = MatchError(kPunctuator, "{");
  if (res != VYN_NO_ERROR) return res;
  // The fault flag is set before the fields are read because ABBREVIATION depends on it.
  extra->SetFaultState(outcome, fault ? 1 : 0);
  ReadStatements([this, handle, outcome] { return ReadStateField(handle, outcome); });
  EndBlock();
  return VYN_NO_ERROR;
}

int VYN_kiSpeaker::ReadStateField(int handle, int outcome) {
  VYN_node* node = network->GetNode(handle);
  VYN_nodeDefinition* def = node != nullptr ? node->Definition() : nullptr;
  VYN_extraDefinition* extra = node != nullptr ? node->ExtraDefinition() : nullptr;
  if (def == nullptr || extra == nullptr || def->GetOutcomesNames() == nullptr) return VYN_OUT_OF_RANGE;
  int res = ReadField("NAME", kString);
  if (res == VYN_NO_ERROR) {
    // Inside a states block the rename goes through the OutcomeNames collector and is applied when
    // the block ends.
    if (outcomeNames != nullptr) {
      outcomeNames->Rename(outcome, token.text);
      return VYN_NO_ERROR;
    }
    // A state field outside a states block: the definition renames at once.
    const VYN_idArray& names = *def->GetOutcomesNames();
    std::string wanted = token.text;
    VYN_idArray::MakeValidIdExtra(wanted);
    // The outcome's own name does not count as taken.
    if (wanted == names.Subscript(outcome)) return VYN_NO_ERROR;
    std::string id;
    res = names.CreateValidId(token.text, -1, id);
    if (res == VYN_NO_ERROR) res = def->RenameOutcome(outcome, id.c_str());
    return LogFileReadingError(res, nullptr);
  }
  if (res != VYN_FIELD_NOT_MATCHED) return res;
  res = ReadField("APPNAME", kString);
  // The placeholders in APPNAME decide ShowAs; a success here returns 0 through the next test.
  if (res == VYN_NO_ERROR) extra->SetShowAs(static_cast<vyn_showAsType>(ComputeShowAsType(token.text)));
  if (res != VYN_FIELD_NOT_MATCHED) return res;
  res = ReadField("ABBREVIATION", kString);
  // An abbreviation is kept only as a fault state's label; on a standard state it is read and
  // dropped.
  if (res == VYN_NO_ERROR && extra->IsFaultState(outcome) == 1) {
    return LogFileReadingError(extra->SetLabel(outcome, token.text), nullptr);
  }
  if (res != VYN_FIELD_NOT_MATCHED) return res;
  res = ReadField("DEFINITION", kString);
  if (res == VYN_NO_ERROR) return LogFileReadingError(extra->SetStateRepairInfo(outcome, token.text), nullptr);
  if (res != VYN_FIELD_NOT_MATCHED) return res;
  // LONGNAME, CATEGORY and GROUP are read and dropped.
  res = ReadField("LONGNAME", kString);
  if (res != VYN_FIELD_NOT_MATCHED) return res;
  res = ReadField("SHORTNAME", kString);
  // SHORTNAME becomes the outcome's fault name.
  if (res == VYN_NO_ERROR) return LogFileReadingError(extra->SetFaultName(outcome, token.text), nullptr);
  if (res != VYN_FIELD_NOT_MATCHED) return res;
  res = ReadField("CATEGORY", kString);
  if (res != VYN_FIELD_NOT_MATCHED) return res;
  res = ReadField("GROUP", kIdentifier);
  if (res != VYN_FIELD_NOT_MATCHED) return res;
  return LogTokenError("Unknown State Field");
}

// Looks for the "&node" and "&state" placeholders. Example: "&node is &state" gives
// node-and-state, a text with neither gives inherit, and so does a null text.
int VYN_kiSpeaker::ComputeShowAsType(const char* text) {
  const bool node = text != nullptr && std::strstr(text, "&node") != nullptr;
  const bool state = text != nullptr && std::strstr(text, "&state") != nullptr;
  if (node && state) return VYN_SHOWAS_NODESTATE;
  if (node) return VYN_SHOWAS_NODE;
  if (state) return VYN_SHOWAS_STATE;
  return VYN_SHOWAS_INHERIT;
}

// The network section

int VYN_kiSpeaker::FindNamedNode(const std::string& name) const {
  // A parent or node is found first by the text that declared it and then by that text taken as an
  // identifier; a negative handle means neither matched.
  const auto declared = declaredNames.find(name);
  if (declared != declaredNames.end()) return network->FindNode(declared->second.c_str());
  return network->FindNode(name.c_str());
}

int VYN_kiSpeaker::Special_ReadStringList(VYN_stringArray& list) {
  // "(" items separated by commas ")", where each item is an identifier or a string. "()" gives an
  // empty list, and a list that is not ready gives VYN_OBJECT_NOT_READY without reading anything.
  if (!list.IsReady()) return VYN_OBJECT_NOT_READY;
  int res = MatchError(kPunctuator, "(");
  if (res != VYN_NO_ERROR) return res;
  if (IsIdentifier() == 1 || IsString() == 1) {
    for (;;) {
      if (Peek() != VYN_NO_ERROR || (token.kind != kIdentifier && token.kind != kString)) {
        return MatchError(kIdentifier, nullptr);
      }
      analyzer->Match();
      if (list.Add(token.text) != VYN_NO_ERROR) return LogFileReadingError(VYN_OUT_OF_MEMORY, nullptr);
      if (IsComma() != 1) break;
      analyzer->Match();
    }
  }
  return MatchError(kPunctuator, ")");
}

int VYN_kiSpeaker::ReadNodeDefinition() {
  // ("standard" | "ci") NAME "parent" "(" parents ")" "{" statements "}". The leading word is not
  // checked against the node's kind.
  if (IsNode() != 1) return VYN_FIELD_NOT_MATCHED;
  analyzer->Match();
  if (Peek() != VYN_NO_ERROR || (token.kind != kIdentifier && token.kind != kString)) {
    return MatchError(kIdentifier, nullptr);
  }
  const std::string name = token.text;
  analyzer->Match();
  const int handle = FindNamedNode(name);
  if (handle < 0) return LogReadError(handle, "ERROR: Couldn't Find Node (\"" + name + "\")");
  int res = MatchError(kIdentifier, "parent");
  VYN_stringArray parents(10, 10);
  if (res == VYN_NO_ERROR) res = Special_ReadStringList(parents);
  if (res != VYN_NO_ERROR) return res;
  for (int i = 0; i < parents.NumItems(); ++i) {
    // Arcs are added in list order. A parent that cannot be found gives a negative handle, so
    // AddArc fails; that arc is logged and the others are still added.
    const int added = network->AddArc(FindNamedNode(parents.Subscript(i)), handle, VYN_ARC_NORMAL);
    if (added != VYN_NO_ERROR) {
      LogReadError(added, std::string("ERROR: Couldn't add arc from node [") + parents.Subscript(i) +
                              "] to node [" + network->GetNode(handle)->GetId() + "]");
    }
  }
  res = MatchError(kPunctuator, "{");
  if (res != VYN_NO_ERROR) return res;
  // Same loop as ReadBlockEntries, with its own message for a statement that starts with an
  // unknown word.
  while (EndOfBlock() != 1) {
    if (Match(kPunctuator, ";") == VYN_NO_ERROR) continue;
    res = IsOneOf(kDefinitionKeywords) == 1
              ? ReadNodeDefinitionField(handle)
              : LogTokenError("Unknown Node Definition Statement");
    if (res != VYN_NO_ERROR && SkipEntry() != VYN_NO_ERROR) break;
  }
  EndBlock();
  return VYN_NO_ERROR;
}

// The node's kind picks the table reader: CPT reads PROB and noisy-MAX reads FUNCTION. PARTITIONS
// is skipped with its block for either kind, and anything else is logged.
int VYN_kiSpeaker::ReadNodeDefinitionField(int handle) {
  VYN_node* node = network->GetNode(handle);
  VYN_nodeDefinition* def = node != nullptr ? node->Definition() : nullptr;
  if (def == nullptr) return VYN_OUT_OF_RANGE;
  int res = VYN_FIELD_NOT_MATCHED;
  if (def->GetType() == VYN_CPT) res = ReadProbabilities(handle);
  if (def->GetType() == VYN_NOISY_MAX) res = ReadProbabilities_NoisyOR(handle);
  if (res != VYN_FIELD_NOT_MATCHED) return res;
  if (Match(kIdentifier, "PARTITIONS") == VYN_NO_ERROR) {
    SkipBlock(0);
    return VYN_NO_ERROR;
  }
  // Peek loads the unmatched token so the message names it.
  Peek();
  return LogTokenError("Unknown Node Definition Field");
}

// One or more numbers separated by commas and ended by ";"; the numbers are appended to row in
// file order.
int VYN_kiSpeaker::ReadNumberRow(std::vector<double>& row) {
  for (;;) {
    double value = 0;
    int res = GetDoubleError(value);
    if (res != VYN_NO_ERROR) return res;
    row.push_back(value);
    if (IsComma() != 1) break;
    analyzer->Match();
  }
  return MatchError(kPunctuator, ";");
}

// "PROB" ":" "{" rows "}", where each row is "(" configuration ")" ";" numbers ";". The
// configuration is read but does not place the row: rows fill the table one after another.
int VYN_kiSpeaker::ReadProbabilities(int handle) {
  if (Match(kIdentifier, "PROB") != VYN_NO_ERROR) return VYN_FIELD_NOT_MATCHED;
  int res = MatchError(kPunctuator, ":");
  if (res == VYN_NO_ERROR) res = MatchError(kPunctuator, "{");
  if (res != VYN_NO_ERROR) return res;
  VYN_nodeDefinition* def = network->GetNode(handle)->Definition();
  VYN_Dmatrix* table = nullptr;
  const int outcomes = def->GetNumberOfOutcomes();
  // Without a table, or when the node has no outcomes, the block is skipped and nothing is stored.
  if (def->GetDefinition(&table) != VYN_NO_ERROR || table == nullptr || outcomes < 1) {
    SkipBlock(1);
    return VYN_NO_ERROR;
  }
  // Rows fill the table in data order: the first parent slowest, the node's
  // own outcomes fastest.
  const long long size = table->GetSize();
  long long position = 0;
  while (EndOfBlock() != 1) {
    VYN_intArray configuration;
    res = ReportListFailure(ReadIntegerList(configuration));
    if (res == VYN_NO_ERROR) res = MatchError(kPunctuator, ";");
    std::vector<double> row;
    if (res == VYN_NO_ERROR) res = ReadNumberRow(row);
    if (res != VYN_NO_ERROR) {
      // The rest of the table: its block, whose opening brace is read.
      SkipBlock(1);
      return VYN_NO_ERROR;
    }
    // Example: two outcomes and one parent with three outcomes give a table of size 6. Three rows
    // of two numbers fill positions 0–1, 2–3 and 4–5, and a fourth row is refused with a message.
    // A refused row does not move position.
    if (static_cast<long long>(row.size()) != outcomes || position + outcomes > size) {
      LogReadError(VYN_OUT_OF_RANGE, "ERROR: Wrong number of Probabilities");
      continue;
    }
    for (int k = 0; k < outcomes; ++k) table->Subscript(static_cast<int>(position + k)) = row[k];
    position += outcomes;
  }
  EndBlock();
  return VYN_NO_ERROR;
}

// Noisy-OR parameters

int VYN_kiSpeaker::ReadProbabilities_NoisyOR(int handle) {
  // "FUNCTION" ":" statement ";", then the leak row, then rows of the form "(" parent ... ")" ";"
  // numbers ";", then one more statement and ";", then the optional predAbsentStates block.
  if (Match(kIdentifier, "FUNCTION") != VYN_NO_ERROR) return VYN_FIELD_NOT_MATCHED;
  int res = MatchError(kPunctuator, ":");
  if (res == VYN_NO_ERROR) res = SkipStatement();
  if (res == VYN_NO_ERROR) res = MatchError(kPunctuator, ";");
  if (res != VYN_NO_ERROR) return res;
  NoisyOrRows rows;
  const int parents = network->NumParents(handle, VYN_ARC_NORMAL);
  // One row list per parent, in the order of the node's parents.
  rows.parents.resize(static_cast<std::size_t>(parents > 0 ? parents : 0));
  res = ReadNumberRow(rows.leak);
  if (res != VYN_NO_ERROR) return res;
  // Rows until a token that opens no list; the list reader reports that
  // token, and the statement that starts there is passed over.
  for (;;) {
    VYN_intArray index;
    if (ReportListFailure(ReadIntegerList(index)) != VYN_NO_ERROR) break;
    res = MatchError(kPunctuator, ";");
    std::vector<double> row;
    if (res == VYN_NO_ERROR) res = ReadNumberRow(row);
    if (res != VYN_NO_ERROR) return res;
    // Only the first index picks the parent. A missing or out-of-range index is counted, and any
    // such count makes SetVynNoisyParameters refuse the parameters.
    if (index.NumItems() < 1 || index[0] < 0 || index[0] >= parents) {
      ++rows.outOfRange;
    } else {
      rows.parents[static_cast<std::size_t>(index[0])].push_back(row);
    }
  }
  // The statement that ended the rows is passed over up to its ";".
  res = SkipStatement();
  if (res == VYN_NO_ERROR) res = MatchError(kPunctuator, ";");
  if (res != VYN_NO_ERROR) return res;
  std::vector<int> absent;
  ReadBadIndices(handle, absent);
  // The outcomes are reversed only after the weights have been accepted.
  if (SetVynNoisyParameters(handle, rows, absent) == VYN_NO_ERROR) RearrangeNodeStates(handle, rows);
  return VYN_NO_ERROR;
}

int VYN_kiSpeaker::ReadBadIndices(int, std::vector<int>& absent) {
  // "predAbsentStates" ":" "{" entries "}" ";", where each entry is "predIndex" ":" n ";"
  // "predAbsentStates" ":" "{" a, ... "}" ";". Only the first number of each entry is kept, and
  // entries are taken in file order, one per parent.
  if (Match(kIdentifier, "predAbsentStates") != VYN_NO_ERROR) return VYN_FIELD_NOT_MATCHED;
  int res = Match(kPunctuator, ":");
  if (res == VYN_NO_ERROR) res = Match(kPunctuator, "{");
  if (res != VYN_NO_ERROR) return res;
  while (EndOfBlock() != 1) {
    int unused = 0;
    // predIndex is read and dropped; the position of the entry stands for the parent.
    ReadIntField("predIndex", unused);
    int first = 0;
    res = Match(kPunctuator, ";");
    if (res == VYN_NO_ERROR) res = Match(kIdentifier, "predAbsentStates");
    if (res == VYN_NO_ERROR) res = Match(kPunctuator, ":");
    if (res == VYN_NO_ERROR) res = Match(kPunctuator, "{");
    if (res == VYN_NO_ERROR) res = GetInteger(first);
    while (res == VYN_NO_ERROR && IsComma() == 1) {
      analyzer->Match();
      res = GetInteger(unused);
    }
    if (res == VYN_NO_ERROR) res = Match(kPunctuator, "}");
    if (res == VYN_NO_ERROR) res = Match(kPunctuator, ";");
    if (res != VYN_NO_ERROR) {
      // The rest of the list: its block, whose opening brace is read.
      SkipBlock(1);
      Match(kPunctuator, ";");
      return res;
    }
    absent.push_back(first);
  }
  EndBlock();
  return Match(kPunctuator, ";");
}

// Checks that the file gives every number the weights need: no stray parent index, at least n leak
// numbers, one row list per parent, at least one absent index per parent that is inside that
// parent's outcome range, and for parent i as many rows of at least n numbers as it has outcomes.
int VYN_kiSpeaker::SetVynNoisyParameters(int handle, const NoisyOrRows& rows, const std::vector<int>& absent) {
  VYN_node* node = network->GetNode(handle);
  if (node == nullptr || node->Definition() == nullptr || node->Definition()->GetType() != VYN_NOISY_MAX) {
    return VYN_OUT_OF_RANGE;
  }
  VYN_noisyMAX& def = static_cast<VYN_noisyMAX&>(*node->Definition());
  const std::size_t n = static_cast<std::size_t>(def.GetNumberOfOutcomes());
  const std::vector<VYN_intArray>& orders = def.GetStrengthOrders();
  // The file must give every number the weights need.
  bool valid = rows.outOfRange == 0 && rows.leak.size() >= n && orders.size() == rows.parents.size() &&
               absent.size() >= orders.size();
  for (std::size_t i = 0; valid && i < orders.size(); ++i) {
    const int m = orders[i].NumItems();
    valid = rows.parents[i].size() >= static_cast<std::size_t>(m) && absent[i] >= 0 && absent[i] < m;
    for (int j = 0; valid && j < m; ++j) valid = rows.parents[i][static_cast<std::size_t>(j)].size() >= n;
  }
  if (!valid) {
    return LogReadError(VYN_OUT_OF_RANGE,
                        std::string("ERROR: Invalid noisy-OR parameters of node [") + node->GetId() + "]");
  }
  // The weights row by row: each parent's rows in outcome order, then the
  // leak; the first n numbers of each.
  VYN_doubleArray weights;
  int res = VYN_NO_ERROR;
  for (std::size_t i = 0; i < orders.size(); ++i) {
    for (int j = 0; j < orders[i].NumItems(); ++j) {
      for (std::size_t k = 0; k < n && res == VYN_NO_ERROR; ++k) {
        res = weights.Add(rows.parents[i][static_cast<std::size_t>(j)][k]);
      }
    }
  }
  for (std::size_t k = 0; k < n && res == VYN_NO_ERROR; ++k) res = weights.Add(rows.leak[k]);
  if (res == VYN_NO_ERROR) res = def.SetDefinition(weights);
  if (res != VYN_NO_ERROR) return LogFileReadingError(res, nullptr);
  // Each parent's absent outcome becomes its weakest (distinguished) one.
  for (std::size_t i = 0; i < orders.size(); ++i) {
    VYN_intArray order;
    res = order = orders[i];
    if (res != VYN_NO_ERROR) return LogFileReadingError(res, nullptr);
    // Writes last at the absent outcome's position and the absent index at the last position. With
    // the order (0, 1, 2) and absent 0, this gives (2, 1, 0).
    const int last = order.NumItems() - 1;
    const int a = absent[i];
    order[a] = last;
    order[last] = a;
    res = def.ChangeOrderOfStrengths(static_cast<int>(i), order);
    if (res != VYN_NO_ERROR) return LogFileReadingError(res, nullptr);
  }
  return VYN_NO_ERROR;
}

// Reverses the node's outcomes: three outcomes get the order (2, 1, 0).
int VYN_kiSpeaker::RearrangeNodeStates(int handle, const NoisyOrRows&) {
  VYN_node* node = network->GetNode(handle);
  VYN_nodeDefinition* def = node != nullptr ? node->Definition() : nullptr;
  if (def == nullptr) return VYN_OUT_OF_RANGE;
  const int n = def->GetNumberOfOutcomes();
  VYN_intArray order;
  for (int i = n - 1; i >= 0; --i) order.Add(i);
  return LogFileReadingError(def->ChangeOrderOfOutcomes(order), nullptr);
}

// Clean-up

int VYN_kiSpeaker::BeautifyNetwork() {
  // A pass over every node after the read.
  for (int h = network->GetFirstNode(); h >= 0; h = network->GetNextNode(h)) {
    VYN_node* node = network->GetNode(h);
    VYN_nodeDefinition* def = node->Definition();
    // A canonical node's table is derived first; one that cannot be had for
    // lack of memory is not there to round.
    auto* canonical = dynamic_cast<VYN_ciDefinition*>(def);
    // A canonical table is derived only when it is not current. Only a lack of memory skips the
    // node; any other failure of CiToCpt still lets the table be rounded.
    if (canonical != nullptr && (canonical->GetCiFlags() & VYN_CI_CPT_CURRENT) == 0 &&
        canonical->CiToCpt() == VYN_OUT_OF_MEMORY) {
      LogFileReadingError(VYN_OUT_OF_MEMORY, nullptr);
      continue;
    }
    VYN_Dmatrix* table = nullptr;
    if (def != nullptr && def->GetDefinition(&table) == VYN_NO_ERROR && table != nullptr) {
      // Every entry of the table is passed through RoundProbability with 5 as its second argument.
      for (int i = 0; i < table->GetSize(); ++i) table->Subscript(i) = RoundProbability(table->Subscript(i), 5);
    }
    if (node->Info() == nullptr || node->Info()->header.GetName() == nullptr) continue;
    const std::string name = node->Info()->header.GetName();
    const std::size_t begin = name.find_first_not_of(' ');
    const std::size_t end = name.find_last_not_of(' ');
    // Leading and trailing blanks are removed, and a name made only of blanks becomes empty; the
    // name is set only when it changed.
    const std::string trimmed = begin == std::string::npos ? std::string() : name.substr(begin, end - begin + 1);
    if (trimmed != name) LogFileReadingError(node->Info()->header.SetName(trimmed.c_str()), nullptr);
  }
  return VYN_OUT_OF_RANGE;
}
