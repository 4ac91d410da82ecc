/*
 * Reads and writes networks in the MSBN text format, on the analyser table VYN_LEXIC_MICROSOFT
 * with commas and bars treated as separators. ReadNetwork matches the header (network kind,
 * "network", quoted name), then ReadObjects reads node and definition objects one at a time; an
 * object that fails is skipped as a block and reading continues. Node objects set a node's name,
 * position and discrete outcomes. Definition objects name a node already declared by a node
 * object, change its type, record its parents and fill its table from lines of values. Writing
 * emits the header, every node, then every definition, so each definition follows the node objects
 * it refers to.
 */
#include "formats/text/microsoft.h"

#include <string>

#include "definitions/deflist.h"
#include "formats/text/hugin.h"
#include "definitions/deftable.h"
#include "foundation/dmatrix.h"
#include "foundation/doublearray.h"
#include "foundation/errorstrings.h"
#include "foundation/general.h"
#include "foundation/generalclases.h"
#include "foundation/idarray.h"
#include "foundation/intarray.h"
#include "foundation/stringarray.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodedef.h"

namespace {

// Null-terminated for IsOneOf; the order matches GetNetworkType's answers 0, 1 and 2.
const char* const kNetKinds[] = {"diagnostic", "belief", "trouble", nullptr};
// Null-terminated; the order matches GetNodeType: probability gives VYN_CPT, utility VYN_TABLE,
// information VYN_LIST.
const char* const kDefFields[] = {"probability", "utility", "information", nullptr};
// The statements ReadNodeStatement accepts inside a node object; anything else is logged as
// "Unknown Node Statement".
const char* const kNodeFields[] = {"label", "name", "position", "type", nullptr};
constexpr int kIdentifier = VYN_TOKEN_IDENTIFIER;
constexpr int kPunctuator = VYN_TOKEN_PUNCTUATOR;
constexpr int kString = VYN_TOKEN_STRING;

// Written in place of a missing or empty node id, and a missing network name.
const char* const kUnnamedNode = "_Unnamed_Node_";
const char* const kUnnamedNetwork = "_Unnamed_Network_";

// Answers kUnnamedNode for a null or empty id, so IdOr("") gives "_Unnamed_Node_"; any other id is
// returned as given.
const char* IdOr(const char* id) { return id != nullptr && id[0] != '\0' ? id : kUnnamedNode; }

}  // namespace

// Only the starting value; each ReadDefinition overwrites it with the kind of the definition being
// read.
VYN_microsoftSpeaker::VYN_microsoftSpeaker(VYN_network* net)
    : VYN_fileFormat(net), definitionKind(VYN_CPT) {}

VYN_microsoftSpeaker::~VYN_microsoftSpeaker() = default;

// Reading: the file and the network

int VYN_microsoftSpeaker::InputTable() const { return VYN_LEXIC_MICROSOFT; }

// With ',' and '|' as separators, "(C | A, B)" reaches the reader as "(", "C", "A", "B", ")", and
// "0.2, 0.8;" as two numbers and ";". ReadParentArcs and ReadVectorOfValues therefore see no
// commas or bars.
int VYN_microsoftSpeaker::PrepareInput() { return analyzer->AddSeparators(",|"); }

int VYN_microsoftSpeaker::StartsNetwork() { return IsNet(); }

// EndAnalyser runs on every path, so the analyser is closed after a failure as well as after
// success.
int VYN_microsoftSpeaker::ReadNetwork(const char* path) {
  int res = StartNetwork(path);
  if (res == VYN_NO_ERROR) res = ReadNet();
  // A file that ends before the probability blocks of its nodes is no whole
  // file.
  if (res == VYN_NO_ERROR) ReportNodesWithoutTables();
  EndAnalyser();
  return res;
}

int VYN_microsoftSpeaker::IsNet() { return IsOneOf(kNetKinds); }
int VYN_microsoftSpeaker::IsNode() { return IsToken("node"); }
int VYN_microsoftSpeaker::IsNodeField() { return IsOneOf(kNodeFields); }
// The reader never consults it.
int VYN_microsoftSpeaker::IsNetField() { return IsOneOf(VYN_huginSpeaker::NetFields()); }
int VYN_microsoftSpeaker::IsDefinition() { return IsOneOf(kDefFields); }

int VYN_microsoftSpeaker::GetNodeType() {
  if (CompareToken("probability")) return VYN_CPT;
  if (CompareToken("utility")) return VYN_TABLE;
  if (CompareToken("information")) return VYN_LIST;
  return VYN_OUT_OF_RANGE;
}

int VYN_microsoftSpeaker::GetNetworkType(const char*) {
  if (CompareToken("diagnostic")) return 0;
  if (CompareToken("belief")) return 1;
  if (CompareToken("trouble")) return 2;
  return VYN_OUT_OF_RANGE;
}

// The first identifier must be one of the three network kinds; an unknown kind is logged and ends
// reading before the name. The quoted string after "network" becomes the network's name.
int VYN_microsoftSpeaker::ReadNet() {
  int res = MatchError(kIdentifier, nullptr);
  if (res != VYN_NO_ERROR) return res;
  // Every kind is read as a belief network.
  if (GetNetworkType(nullptr) < 0) {
    return ErrorH.LogError(VYN_OUT_OF_RANGE, "This type of network is not (yet) supported");
  }
  res = MatchError(kIdentifier, "network");
  if (res == VYN_NO_ERROR) res = MatchError(kString, nullptr);
  if (res != VYN_NO_ERROR) return res;
  res = LogFileReadingError(network->Header().SetName(token.text), nullptr);
  if (res != VYN_NO_ERROR) return res;
  return ReadObjects();
}

// Reading ends successfully only when Peek reports no more tokens; any other Peek failure ends it
// with that code. A failing object does not stop reading: SkipBlock passes over the rest of it and
// the loop goes on, so only a failed skip ends reading early.
int VYN_microsoftSpeaker::ReadObjects() {
  for (;;) {
    int res = Peek();
    if (res == VYN_NO_MORE_TOKENS) return VYN_NO_ERROR;
    if (res != VYN_NO_ERROR) return res;
    if (ReadObject() != VYN_NO_ERROR) {
      res = SkipBlock(0);
      if (res != VYN_NO_ERROR) return res;
    }
  }
}

// A node is tried first, then a definition keyword; anything else is logged as "Unknown Object",
// which makes ReadObjects skip it.
int VYN_microsoftSpeaker::ReadObject() {
  if (IsNode() == 1) return ReadNode();
  if (IsDefinition() == 1) return ReadDefinition();
  return LogTokenError("Unknown Object");
}

int VYN_microsoftSpeaker::SkipBlock(int depth) { return SkipObject(depth); }

// Reading: nodes

int VYN_microsoftSpeaker::ReadNode() {
  int res = MatchError(kIdentifier, "node");
  if (res != VYN_NO_ERROR) return res;
  int handle = -1;
  // Passes VYN_CPT and a callback that sends each statement of the node body to ReadNodeStatement
  // with the node's handle.
  return ReadNodeBody(VYN_CPT, [this](int h) { return ReadNodeStatement(h); }, handle);
}

int VYN_microsoftSpeaker::ReadNodeStatement(int handle) {
  if (IsNodeField() == 1) return ReadNodeField(handle);
  return LogTokenError("Unknown Node Statement");
}

// Tries label, position, name and type in that order. Each reader answers VYN_FIELD_NOT_MATCHED
// when its field name is not next, which moves on to the next field; any other answer, success or
// failure, is returned at once.
int VYN_microsoftSpeaker::ReadNodeField(int handle) {
  VYN_node* node = network->GetNode(handle);
  if (node == nullptr || node->Info() == nullptr) {
    return LogFileReadingError(VYN_OUT_OF_RANGE, "ERROR: Unknown Node");
  }
  VYN_nodeInfo& info = *node->Info();

  // The label says what the definition says again: read and ignored.
  int res = ReadField("label", kIdentifier);
  if (res != VYN_FIELD_NOT_MATCHED) return res;

  VYN_intArray position;
  res = ReadIntegerList("position", position);
  if (res == VYN_NO_ERROR) {
    // Needs at least two integers; further ones are ignored. For example, a list of 120, 45 and 7
    // sets the centre to (120, 45) and drops the 7.
    if (position.NumItems() < 2) {
      return LogFileReadingError(VYN_OUT_OF_RANGE, "ERROR: Wrong position coordinates");
    }
    info.screenInfo.position.center_X = position.Subscript(0);
    info.screenInfo.position.center_Y = position.Subscript(1);
    return VYN_NO_ERROR;
  }
  if (res != VYN_FIELD_NOT_MATCHED) return res;

  res = ReadField("name", kString);
  if (res == VYN_NO_ERROR) {
    // The quoted name replaces the node's header name; a failure of SetName goes through
    // LogFileReadingError.
    return LogFileReadingError(info.header.SetName(token.text), nullptr);
  }
  if (res != VYN_FIELD_NOT_MATCHED) return res;

  res = ReadMicrosoftNodeType("type", handle);
  if (res == VYN_FIELD_NOT_MATCHED) return SkipStatement();
  return res;
}

// Reads "type : discrete [n] = { "s1" "s2" ... }". The declared count n is only compared: the list
// decides the outcomes. For example, discrete[3] with two names logs the mismatch and the node
// gets two outcomes.
int VYN_microsoftSpeaker::ReadMicrosoftNodeType(const char* name, int handle) {
  // Uses Match rather than MatchError, so a different field name is not logged and the caller can
  // try something else.
  if (name == nullptr || Match(kIdentifier, name) != VYN_NO_ERROR) return VYN_FIELD_NOT_MATCHED;
  int res = MatchError(kPunctuator, ":");
  // Only discrete nodes: any other kind is reported, and the statement
  // skipped by the caller.
  if (res == VYN_NO_ERROR) res = MatchError(kIdentifier, "discrete");
  if (res == VYN_NO_ERROR) res = MatchError(kPunctuator, "[");
  if (res != VYN_NO_ERROR) return res;
  if (IsInteger() != 1) return LogTokenError("Expecting number of states");
  int announced = 0;
  GetInteger(announced);
  res = MatchError(kPunctuator, "]");
  if (res == VYN_NO_ERROR) res = MatchError(kPunctuator, "=");
  if (res == VYN_NO_ERROR) res = MatchError(kPunctuator, "{");
  if (res != VYN_NO_ERROR) return res;
  VYN_stringArray states;
  // Takes consecutive strings; the first token that is not a string must be the closing "}".
  while (IsString() == 1) {
    Match(kString, nullptr);
    if (states.Add(token.text) != VYN_NO_ERROR) return LogFileReadingError(VYN_OUT_OF_MEMORY, nullptr);
  }
  const std::string count = std::to_string(announced);
  if (announced != states.NumItems()) {
    LogReadError(VYN_OUT_OF_RANGE,
                 "ERROR: '" + count + "' : Size of list doesn't match number of outcomes. Using list size");
  }
  VYN_node* node = network->GetNode(handle);
  VYN_nodeDefinition* def = node != nullptr ? node->Definition() : nullptr;
  // A node without a definition takes the same path as a rejected outcome list and is logged as
  // "Couldn't set the number of outcomes". A memory failure is reported separately.
  const int set = def != nullptr ? def->SetNumberOfOutcomes(states) : VYN_OUT_OF_RANGE;
  if (set == VYN_OUT_OF_MEMORY) return LogFileReadingError(set, nullptr);
  if (set != VYN_NO_ERROR) {
    return ErrorH.LogError(VYN_OUT_OF_RANGE,
                           ("ERROR: '" + count + "' : Couldn't set the number of outcomes").c_str());
  }
  return MatchError(kPunctuator, "}");
}

// Reading: definitions

int VYN_microsoftSpeaker::ReadDefinition() {
  // The keyword sets definitionKind. The node in the parentheses must already exist (FindNode),
  // and its type is changed to that kind before its parents are read.
  int res = MatchError(kIdentifier, nullptr);
  if (res != VYN_NO_ERROR) return res;
  definitionKind = GetNodeType();
  if (definitionKind < 0) return LogTokenError("Unknown Object");
  res = MatchError(kPunctuator, "(");
  if (res == VYN_NO_ERROR) res = MatchError(kIdentifier, nullptr);
  if (res != VYN_NO_ERROR) return res;
  const std::string childId = token.text;
  const int child = network->FindNode(childId.c_str());
  if (child < 0) return LogReadError(child, "ERROR: Node (\"" + childId + "\") not found");
  VYN_node* node = network->GetNode(child);
  res = node != nullptr ? node->ChangeType(definitionKind) : VYN_SYNTAX_ERROR;
  if (res == VYN_OUT_OF_MEMORY) return LogFileReadingError(res, nullptr);
  if (res != VYN_NO_ERROR) return LogFileReadingError(VYN_SYNTAX_ERROR, "ERROR: Unknown Node Type");
  // Commas and bars between the parents are separators.
  ReadParentArcs(child);
  NoteParentsGiven(child);
  res = MatchError(kPunctuator, ")");
  if (res != VYN_NO_ERROR) return res;
  // A definition without a body ends with a ";" or where the next object
  // starts; one that the input ends right after was cut.
  if (Peek() != VYN_NO_ERROR) return MatchError(kPunctuator, definitionKind == VYN_LIST ? ";" : "{");
  // Each statement inside the braces is one line of values, read by ReadVectorOfValues for this
  // node.
  if (IsToken("{") == 1) {
    Match(kPunctuator, "{");
    ReadStatements([this, child] { return ReadVectorOfValues(child); });
    res = ReadEndBlock();
    if (res != VYN_NO_ERROR) return res;
  }
  // Match, not MatchError: a missing ";" after the definition is not an error.
  Match(kPunctuator, ";");
  return VYN_NO_ERROR;
}

// A line is either "(coordinates) : values ;", filling one distribution, or a bare "values ;",
// filling the whole table from index 0. For a two-outcome child with a three-outcome parent (sizes
// 3 and 2), "(1) : 0.2 0.8;" becomes coordinates (1, 0). Two values are then expected, stored from
// that index.
int VYN_microsoftSpeaker::ReadVectorOfValues(int handle) {
  // The node is marked as having a table before any check, so the mark stays even when this line
  // fails.
  NoteTableGiven(handle);
  VYN_node* node = network->GetNode(handle);
  VYN_nodeDefinition* def = node != nullptr ? node->Definition() : nullptr;
  if (def == nullptr) return LogFileReadingError(VYN_OUT_OF_RANGE, "ERROR: Unknown Node");
  // A decision has no table: no line can fill it.
  VYN_Dmatrix* table = nullptr;
  if (def->GetDefinition(&table) != VYN_NO_ERROR) table = nullptr;
  const int dimensions = table != nullptr ? table->GetNumberOfDimensions() : 0;
  int start = 0;
  // With no table, expected is 0, so only an empty line ";" passes the count check below.
  long long expected = table != nullptr ? table->GetSize() : 0;
  if (IsParentheses() == 1) {
    // One distribution, at the coordinates of its parents' outcomes.
    VYN_intArray coordinates;
    int res = ReadIntegerList(coordinates);
    if (res != VYN_NO_ERROR) return res;
    // The parentheses must give every coordinate but the last; the appended 0 points at the first
    // cell of the distribution.
    if (table == nullptr || coordinates.NumItems() != dimensions - 1 || coordinates.Add(0) != VYN_NO_ERROR ||
        (start = table->CoordinatesToIndex(coordinates)) < 0) {
      return LogFileReadingError(VYN_OUT_OF_RANGE, "ERROR: Invalid coordinates");
    }
    expected = table->GetSizeOfDimension(dimensions - 1);
    res = MatchError(kPunctuator, ":");
    if (res != VYN_NO_ERROR) return res;
  } else if (IsNumber() != 1 && IsToken(";") != 1) {
    // Such as a "default" line, which would leave its rows as they were.
    return LogTokenError("Unexpected");
  }
  VYN_doubleArray values;
  while (IsNumber() == 1) {
    double value = 0;
    GetDouble(value);
    if (values.Add(value) != VYN_NO_ERROR) return LogFileReadingError(VYN_OUT_OF_MEMORY, nullptr);
  }
  // The whole line is read before anything is stored.
  if (IsToken(";") != 1) return MatchError(kPunctuator, ";");
  // The count must match exactly. For example, a bare line of five numbers for a table of size 6
  // is reported by LogWrongCount and nothing is stored.
  if (values.NumItems() != expected) return LogWrongCount(node->GetId(), expected, values.NumItems());
  if (table == nullptr || expected == 0) return VYN_NO_ERROR;
  // The writes into the table are bracketed by BeforeDirectChange and AfterDirectChange.
  def->BeforeDirectChange(VYN_DIRECT_CHANGE);
  for (int i = 0; i < values.NumItems(); ++i) table->Subscript(start + i) = values.Subscript(i);
  def->AfterDirectChange(VYN_DIRECT_CHANGE);
  return VYN_NO_ERROR;
}

// Reading: fields and lists

int VYN_microsoftSpeaker::ReadField(const char* name, int kind) {
  // Reads "name : value" and requires a token of the given kind as the value; the value is left in
  // token for the caller.
  if (name == nullptr) return VYN_OUT_OF_RANGE;
  int res = MatchAssignment(name, ":");
  if (res != VYN_NO_ERROR) return res;
  return MatchError(kind, nullptr);
}

// Reads depth levels of parentheses around flat lists and appends every number in reading order.
// For example, depth 2 reads an outer pair holding any number of inner lists. A depth of 1 or less
// reads one flat list.
int VYN_microsoftSpeaker::ReadListOfDoubleList(VYN_doubleArray& values, int depth) {
  if (depth <= 1) return ReadDoubleList(values);
  int res = MatchError(kPunctuator, "(");
  if (res != VYN_NO_ERROR) return res;
  while (IsParentheses() == 1) {
    res = ReadListOfDoubleList(values, depth - 1);
    if (res != VYN_NO_ERROR) return res;
  }
  return MatchError(kPunctuator, ")");
}

// A null name answers VYN_NO_ERROR and reads nothing; the same holds for the named integer and
// string lists below.
int VYN_microsoftSpeaker::ReadListOfDoubleList(const char* name, VYN_doubleArray& values, int depth) {
  if (name == nullptr) return VYN_NO_ERROR;
  int res = MatchAssignment(name, ":");
  if (res != VYN_NO_ERROR) return res;
  return ReadListOfDoubleList(values, depth);
}

int VYN_microsoftSpeaker::ReadIntegerList(const char* name, VYN_intArray& list) {
  if (name == nullptr) return VYN_NO_ERROR;
  int res = MatchAssignment(name, ":");
  if (res != VYN_NO_ERROR) return res;
  return ReadIntegerList(list);
}

int VYN_microsoftSpeaker::ReadStringList(const char* name, VYN_stringArray& list) {
  if (name == nullptr) return VYN_NO_ERROR;
  int res = MatchAssignment(name, ":");
  if (res != VYN_NO_ERROR) return res;
  return ReadStringList(list);
}

int VYN_microsoftSpeaker::ReadStringList(VYN_stringArray& list) { return ReadSeparatedStrings(list); }

int VYN_microsoftSpeaker::ReadDoubleList(VYN_doubleArray& list) { return ReadSeparatedNumbers(list); }

int VYN_microsoftSpeaker::ReadIntegerList(VYN_intArray& list) { return ReadSeparatedIntegers(list); }

// Writing

// The layout: "belief network" and the network's name; then each node, then
// each definition, parents before children, each between empty lines; four
// blanks per level; a table is one line per distribution (per utility),
// breaking at 70 characters.

int VYN_microsoftSpeaker::CanWriteNetwork() const { return HasNodeOfType(VYN_MAU) ? 0 : 1; }

// Passes WriteCheckedFile the VYN_MAU node found (if any), the error text, the format name "MSBN"
// and WriteNet as the writer.
int VYN_microsoftSpeaker::WriteNetwork(const char* path) {
  return WriteCheckedFile(path, FindNodeOfType(VYN_MAU), "ERROR: This Network cannot be saved in Microsotf format",
                          "MSBN", [this] { return WriteNet(); });
}
int VYN_microsoftSpeaker::WriteNetStatements() { return VYN_NO_ERROR; }

int VYN_microsoftSpeaker::WriteNetFields() { return VYN_NO_ERROR; }

// The kind is always written as "belief", so a network read as diagnostic or trouble is written
// back as belief. A missing name becomes kUnnamedNetwork.
int VYN_microsoftSpeaker::WriteNet() {
  const char* name = network->Header().GetName();
  outputFile.WriteWithoutBreaking("belief network \"", 2);
  WriteUnbrokenString(name != nullptr ? name : kUnnamedNetwork, 1);
  outputFile.WriteWithoutBreaking("\"\n", 2);
  int res = WriteNodes();
  if (res != VYN_NO_ERROR) return res;
  return WriteDefinitions();
}

int VYN_microsoftSpeaker::WriteNodes() {
  return WriteEachNode([this](int handle) { return WriteNode(handle); });
}

// Writes a block with the name, type, position and label. When the type statement fails, the
// indent is restored before returning, so the caller's indent level is left as it found it.
int VYN_microsoftSpeaker::WriteNode(int handle) {
  VYN_node* node = network->GetNode(handle);
  if (node == nullptr || node->Info() == nullptr) return VYN_OUT_OF_RANGE;
  outputFile.WriteIndented("node ", 2);
  outputFile.WriteWithoutBreaking(IdOr(node->GetId()), 2);
  outputFile.WriteWithoutBreaking("\n", 2);
  outputFile.WriteIndented("{\n", 2);
  outputFile.IncreaseIndent();
  WriteField("name", node->Info()->header.GetName(), 1, 1);
  int res = WriteNodeType(handle);
  if (res != VYN_NO_ERROR) {
    outputFile.DecreaseIndent();
    return res;
  }
  const VYN_rectangle& position = node->Info()->screenInfo.position;
  VYN_intArray coordinates;
  coordinates.Add(position.center_X);
  coordinates.Add(position.center_Y);
  WriteIntList("position", coordinates, 0);
  res = WriteNodeLabel(handle);
  outputFile.DecreaseIndent();
  if (res != VYN_NO_ERROR) return res;
  return outputFile.WriteIndented("}", 2);
}

// Utility nodes (VYN_TABLE) get no type statement. Other kinds need a table kind with outcome
// names, or they are logged as unsupported. The names are separated by ",\n", which the reader
// takes as separators.
int VYN_microsoftSpeaker::WriteNodeType(int handle) {
  VYN_node* node = network->GetNode(handle);
  VYN_nodeDefinition* def = node != nullptr ? node->Definition() : nullptr;
  const int type = def != nullptr ? def->GetType() : 0;
  if (type == VYN_TABLE) return VYN_NO_ERROR;
  const VYN_idArray* names = def != nullptr ? def->GetOutcomesNames() : nullptr;
  if (!IsTableFormatKind(type) || names == nullptr) {
    return ErrorH.LogError(VYN_OUT_OF_RANGE,
                           ("ERROR: '" + std::string(IdOr(node != nullptr ? node->GetId() : nullptr)) +
                            "' : Node type not supported by MSBN")
                               .c_str());
  }
  char count[16];
  IntToString(names->NumItems(), count);
  outputFile.WriteIndented("type : discrete[", 2);
  outputFile.WriteWithoutBreaking(count, 2);
  outputFile.WriteWithoutBreaking("] = \n", 2);
  outputFile.WriteIndented("{\n", 2);
  outputFile.IncreaseIndent();
  for (int i = 0; i < names->NumItems(); ++i) {
    if (i > 0) outputFile.WriteWithoutBreaking(",\n", 2);
    outputFile.WriteIndented("\"", 2);
    WriteUnbrokenString(names->Subscript(i), 1);
    outputFile.WriteWithoutBreaking("\"", 2);
  }
  outputFile.WriteWithoutBreaking("\n", 2);
  outputFile.DecreaseIndent();
  return outputFile.WriteIndented("};\n", 2);
}

// The label is written unquoted, matching ReadField("label", kIdentifier): "utility" for VYN_TABLE
// and "decision" for VYN_LIST. Other table kinds get none, and any other type answers
// VYN_OUT_OF_RANGE.
int VYN_microsoftSpeaker::WriteNodeLabel(int handle) {
  VYN_node* node = network->GetNode(handle);
  const int type = node != nullptr && node->Definition() != nullptr ? node->Definition()->GetType() : 0;
  if (type == VYN_TABLE) return WriteField("label", "utility", 0, 0);
  if (type == VYN_LIST) return WriteField("label", "decision", 0, 0);
  return IsTableFormatKind(type) ? VYN_NO_ERROR : VYN_OUT_OF_RANGE;
}

// Writes "(child | p1, p2)", such as "(C | A, B)", with normal arcs only; a node without parents
// gives "(C)". Missing ids become kUnnamedNode.
int VYN_microsoftSpeaker::WriteParents(int handle) {
  VYN_node* node = network->GetNode(handle);
  if (node == nullptr) return VYN_OUT_OF_RANGE;
  outputFile.WriteWithoutBreaking("(", 2);
  outputFile.WriteWithoutBreaking(IdOr(node->GetId()), 2);
  const VYN_intArray& parents = network->GetParents(handle, VYN_ARC_NORMAL);
  for (int i = 0; i < parents.NumItems(); ++i) {
    const VYN_node* parent = network->GetNode(parents.Subscript(i));
    outputFile.WriteWithoutBreaking(i == 0 ? " | " : ", ", 2);
    outputFile.WriteWithoutBreaking(IdOr(parent != nullptr ? parent->GetId() : nullptr), 2);
  }
  return outputFile.WriteWithoutBreaking(")", 2);
}

int VYN_microsoftSpeaker::WriteDefinitions() {
  // A second pass after all nodes, so in the file every definition comes after the node objects
  // that ReadDefinition looks up.
  return WriteEachNode([this](int handle) {
    VYN_node* node = network->GetNode(handle);
    if (node == nullptr || node->Definition() == nullptr) return VYN_OUT_OF_RANGE;
    return WriteDefinition(*node->Definition());
  });
}

// CPT, truth-table, noisy-max and noisy-adder definitions share the probability writer; any other
// type answers VYN_OUT_OF_RANGE.
int VYN_microsoftSpeaker::WriteDefinition(VYN_nodeDefinition& definition) {
  switch (definition.GetType()) {
    case VYN_TABLE:
      return WriteTABLEDefinition(static_cast<VYN_table&>(definition));
    case VYN_LIST:
      return WriteLISTDefinition(static_cast<VYN_list&>(definition));
    case VYN_CPT:
    case VYN_TRUTHTABLE:
    case VYN_NOISY_MAX:
    case VYN_NOISY_ADDER:
      return WriteCPTDefinition(definition);
    default:
      return VYN_OUT_OF_RANGE;
  }
}

int VYN_microsoftSpeaker::WriteCPTDefinition(VYN_nodeDefinition& definition) {
  // For the causal-independence kinds the table derived from their weights.
  return WriteTableDefinition("probability ", definition);
}

int VYN_microsoftSpeaker::WriteTABLEDefinition(VYN_table& definition) {
  return WriteTableDefinition("utility ", definition);
}

int VYN_microsoftSpeaker::WriteTableDefinition(const char* keyword, VYN_nodeDefinition& definition) {
  VYN_Dmatrix* table = nullptr;
  if (definition.GetDefinition(&table) != VYN_NO_ERROR || table == nullptr) return VYN_OUT_OF_RANGE;
  outputFile.WriteIndented(keyword, 2);
  WriteParents(definition.Handle());
  outputFile.WriteWithoutBreaking("\n{\n", 2);
  outputFile.IncreaseIndent();
  int res = WriteDefinitionValues(*table);
  outputFile.DecreaseIndent();
  if (res != VYN_NO_ERROR) return res;
  return outputFile.WriteIndented("}", 2);
}

int VYN_microsoftSpeaker::WriteLISTDefinition(VYN_list& definition) {
  outputFile.WriteIndented("information ", 2);
  WriteParents(definition.Handle());
  return outputFile.WriteWithoutBreaking(";\n", 2);
}

// Writes one line per run of the last dimension. For example, a table of sizes 3 and 2 gives three
// lines of two values, at starts 0, 2 and 4. Each line is led by its coordinates without the last
// one, which ReadVectorOfValues reads back with a 0 appended.
int VYN_microsoftSpeaker::WriteDefinitionValues(VYN_Dmatrix& table) {
  const int dimensions = table.GetNumberOfDimensions();
  if (dimensions < 1) return VYN_NO_ERROR;
  const int run = table.GetSizeOfDimension(dimensions - 1);
  VYN_intArray coordinates;
  // A zero-sized last dimension writes no lines, and the bound keeps every line within the table.
  for (int start = 0; run > 0 && start + run <= table.GetSize(); start += run) {
    outputFile.WriteIndent();
    if (dimensions > 1) {
      table.IndexToCoordinates(start, coordinates);
      WriteIntegerList(coordinates, dimensions - 1, ", ");
      outputFile.WriteWithoutBreaking(" : ", 2);
    }
    WriteNumberList(table.GetItems(), start, run, ", ", false);
    outputFile.WriteWithoutBreaking(";\n", 2);
  }
  // Answers the output file's status rather than the result of each write above.
  return outputFile.GetStatus();
}

// A non-zero whole takes GetSize as the count instead of NumItems; the same holds for the two
// lists below.
int VYN_microsoftSpeaker::WriteStringList(const VYN_stringArray& list, int whole) {
  return WriteQuotedList(list, whole != 0 ? list.GetSize() : list.NumItems(), "  ");
}

int VYN_microsoftSpeaker::WriteDoubleList(const VYN_doubleArray& list, int whole) {
  return WriteNumberList(list, 0, whole != 0 ? list.GetSize() : list.NumItems(), " ");
}

int VYN_microsoftSpeaker::WriteIntList(const VYN_intArray& list, int whole) {
  return WriteIntegerList(list, whole != 0 ? list.GetSize() : list.NumItems(), ", ");
}

// Writes "name : a, b;", such as "position : 120, 45;" from WriteNode.
int VYN_microsoftSpeaker::WriteIntList(const char* name, const VYN_intArray& list, int whole) {
  if (name == nullptr) return VYN_NO_ERROR;
  outputFile.WriteIndented(name, 2);
  outputFile.WriteWithoutBreaking(" : ", 2);
  WriteIntList(list, whole);
  return outputFile.WriteWithoutBreaking(";\n", 2);
}

int VYN_microsoftSpeaker::WriteField(const char* name, const char* text, int quoted, int escaped) {
  return WriteFieldWithSign(" : ", name, text, quoted, escaped);
}

// Leaves the indent increased; the caller must decrease it after the block.
int VYN_microsoftSpeaker::WriteStartBlock(const char* name) {
  if (name == nullptr) return VYN_NO_ERROR;
  outputFile.WriteIndented(name, 2);
  outputFile.WriteWithoutBreaking(" {\n", 2);
  return outputFile.IncreaseIndent();
}
