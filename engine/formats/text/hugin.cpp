/*
 * Reads and writes networks in the Hugin text format, using token, list, error and output helpers
 * such as MatchError, ReadStatements and WriteEachNode. Reading takes the "net" block, then nodes
 * and potentials in any order; a failed object's block is skipped and reading goes on. After a
 * successful parse it mirrors y coordinates and normalises CPT tables. Writing emits the net
 * block, then every node, then every potential. nodeKind carries the definition type chosen by a
 * node's kind word from ReadNode into ReadNodeBody, and GetNetworkHeight with VYNPositionToHugin
 * gives the vertical mirror that both directions share.
 */
#include "formats/text/hugin.h"

#include <climits>
#include <string>

#include "foundation/dmatrix.h"
#include "foundation/doublearray.h"
#include "foundation/errorstrings.h"
#include "foundation/general.h"
#include "foundation/generalclases.h"
#include "foundation/idarray.h"
#include "foundation/intarray.h"
#include "foundation/stringarray.h"
#include "foundation/syscoord.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodedef.h"
#include "network/submodel.h"

namespace {

const char* const kNodeTypes[] = {"discrete", "continuous", "node", "decision", "utility", nullptr};
const char* const kNodeFields[] = {"label", "position", "states", nullptr};

constexpr int kIdentifier = VYN_TOKEN_IDENTIFIER;
constexpr int kPunctuator = VYN_TOKEN_PUNCTUATOR;
constexpr int kString = VYN_TOKEN_STRING;

const char* const kUnnamedNode = "_Unnamed_Node_";

// A null or empty identifier is written as the placeholder, so a node line or parent list never
// has an empty name slot.
const char* IdOr(const char* id) { return id != nullptr && id[0] != '\0' ? id : kUnnamedNode; }

// Saturates instead of wrapping: 3000000000 gives INT_MAX and -3000000000 gives INT_MIN, so
// mirrored coordinates stay in int range.
int Clamped(long long value) {
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

}  // namespace

// nodeKind starts at VYN_CPT, the same default ReadNode resets it to for each declaration.
VYN_huginSpeaker::VYN_huginSpeaker(VYN_network* net) : VYN_fileFormat(net), nodeKind(VYN_CPT) {}

VYN_huginSpeaker::~VYN_huginSpeaker() = default;

// Reading: the file

int VYN_huginSpeaker::InputTable() const { return VYN_LEXIC_HUGIN; }

int VYN_huginSpeaker::StartsNetwork() { return IsNet(); }

// EndAnalyser runs on every path, failed or not. The position flip and normalisation run only
// after a successful parse, so a failed read returns before any table is changed.
int VYN_huginSpeaker::ReadNetwork(const char* path) {
  int res = StartNetwork(path);
  if (res == VYN_NO_ERROR) res = ReadNet();
  if (res == VYN_NO_ERROR) res = ReadObjects();
  // A file that ends before the potentials of its nodes is no whole file.
  if (res == VYN_NO_ERROR) ReportNodesWithoutTables();
  EndAnalyser();
  if (res != VYN_NO_ERROR) return res;
  HuginPositionsToVYN();
  return NormalizeTables();
}

int VYN_huginSpeaker::ReadObjects() {
  for (;;) {
    // Running out of tokens is the only normal exit; any other Peek failure ends the read with its
    // code.
    int res = Peek();
    if (res == VYN_NO_MORE_TOKENS) return VYN_NO_ERROR;
    if (res != VYN_NO_ERROR) return res;
    // Nodes and potentials may come in any order; a potential names nodes
    // declared before it.
    if (IsNode() == 1) {
      res = ReadNode();
    } else if (IsPotential() == 1) {
      res = ReadPotential();
    } else {
      res = LogTokenError("Unexpected");
    }
    // The failing reader has already logged its error. The rest of the object is skipped and the
    // loop resumes with the next object, so one bad node does not stop the file; only a failed
    // skip aborts.
    if (res != VYN_NO_ERROR) {
      res = SkipBlock(0);
      if (res != VYN_NO_ERROR) return res;
    }
  }
}

int VYN_huginSpeaker::SkipBlock(int depth) { return SkipObject(depth); }

const char* const* VYN_huginSpeaker::NetFields() {
  // Only node_size has a meaning; the others are accepted and skipped.
  static const char* const fields[] = {
      "node_size",
      "HR_Monitor_InitSD",
      "HR_Monitor_InitStates",
      "HR_Monitor_OpenGraph",
      "HR_Monitor_GraphPrecision",
      "HR_Monitor_AutoUpdGraph",
      "HR_Compile_ApproxEpsilon",
      "HR_Compile_Approximate",
      "HR_Compile_Compress",
      "HR_Compile_TriangMethod",
      "HR_Propagate_AutoNormal",
      "HR_Propagate_AutoSum",
      "HR_Propagate_Auto",
      "HR_Font_Italic",
      "HR_Font_Weight",
      "HR_Font_Size",
      "HR_Font_Name",
      "HR_Grid_GridShow",
      "HR_Grid_GridSnap",
      "HR_Grid_Y",
      "HR_Grid_X",
      "HRUNTIME_Monitor_InitStates",
      "HRUNTIME_Monitor_OpenGraph",
      "HRUNTIME_Monitor_GraphPrecision",
      "HRUNTIME_Monitor_AutoUpdGraph",
      "HRUNTIME_Compile_ApproxEpsilon",
      "HRUNTIME_Compile_Approximate",
      "HRUNTIME_Compile_Compress",
      "HRUNTIME_Compile_TriangMethod",
      "HRUNTIME_Propagate_AutoNormal",
      "HRUNTIME_Propagate_AutoSum",
      "HRUNTIME_Propagate_Auto",
      "HRUNTIME_Font_Italic",
      "HRUNTIME_Font_Weight",
      "HRUNTIME_Font_Size",
      "HRUNTIME_Font_Name",
      "HRUNTIME_Grid_GridShow",
      "HRUNTIME_Grid_GridSnap",
      "HRUNTIME_Grid_Y",
      "HRUNTIME_Grid_X",
      nullptr};
  return fields;
}

int VYN_huginSpeaker::IsNet() { return IsToken("net"); }
int VYN_huginSpeaker::IsNode() { return IsOneOf(kNodeTypes); }
int VYN_huginSpeaker::IsNodeField() { return IsOneOf(kNodeFields); }
int VYN_huginSpeaker::IsNetField() { return IsOneOf(NetFields()); }
int VYN_huginSpeaker::IsPotential() { return IsToken("potential"); }
int VYN_huginSpeaker::IsPotentialField() { return IsToken("data"); }

// Records the kind word's definition type in nodeKind: node gives VYN_CPT, decision gives VYN_LIST
// and utility gives VYN_TABLE. Any other token returns VYN_OUT_OF_RANGE and leaves nodeKind as it
// was.
int VYN_huginSpeaker::IdentifyNodeKind() {
  if (CompareToken("node")) {
    nodeKind = VYN_CPT;
  } else if (CompareToken("decision")) {
    nodeKind = VYN_LIST;
  } else if (CompareToken("utility")) {
    nodeKind = VYN_TABLE;
  } else {
    return VYN_OUT_OF_RANGE;
  }
  return nodeKind;
}

int VYN_huginSpeaker::IdentifyNodeDiscretness() {
  if (CompareToken("discrete")) return VYN_NO_ERROR;
  // Continuous is logged but answered as success, so the declaration still parses and the node is
  // built from the kind word that follows.
  if (CompareToken("continuous")) {
    LogFileReadingError(VYN_SYNTAX_ERROR, "ERROR: : Continuous nodes not supported (yet)");
    return VYN_NO_ERROR;
  }
  return VYN_OUT_OF_RANGE;
}

// Reading: the net block

int VYN_huginSpeaker::ReadNet() {
  int res = MatchError(kIdentifier, "net");
  if (res != VYN_NO_ERROR) return res;
  res = MatchError(kPunctuator, "{");
  if (res != VYN_NO_ERROR) return res;
  // The result of ReadStatements is not used: errors inside the block are logged there, and only
  // the opening and closing tokens decide ReadNet's result.
  ReadStatements([this] { return ReadNetStatement(); });
  return ReadEndBlock();
}

int VYN_huginSpeaker::ReadNetStatement() {
  if (IsNetField() == 1) return ReadNetField();
  if (token.kind != kIdentifier) return LogTokenError("Unknown Net Statement");
  // Tools write attributes of their own here (HR_Desc, name, tree, ...):
  // every NAME "=" value is skipped. A bare name is reported on its own
  // line, not on the line of the token that showed it to be bare.
  const int line = GetLineNumber();
  // Copied before Match, because matching moves token on to the next one.
  const std::string name = token.text;
  Match(kIdentifier, nullptr);
  if (IsToken("=") == 1) return SkipStatement();
  return LogReadErrorAtLine(line, VYN_SYNTAX_ERROR, "ERROR: '" + name + "' : Unknown Net Statement");
}

int VYN_huginSpeaker::ReadNetField() {
  // Match, not MatchError: IsNetField accepted one of the listed tool fields, and any field other
  // than node_size is skipped without a report.
  if (Match(kIdentifier, "node_size") != VYN_NO_ERROR) return SkipStatement();
  int res = MatchError(kPunctuator, "=");
  if (res != VYN_NO_ERROR) return res;
  VYN_doubleArray size;
  res = ReadDoubleList(size);
  if (res != VYN_NO_ERROR) return res;
  int width = 0;
  int height = 0;
  // The first two numbers are truncated to int and further ones are ignored, so (80 40) gives
  // width 80 and height 40. Fewer than two numbers, or one TruncateToInt refuses, is an error.
  if (size.NumItems() < 2 || !TruncateToInt(size.Subscript(0), width) ||
      !TruncateToInt(size.Subscript(1), height)) {
    return LogFileReadingError(VYN_OUT_OF_RANGE, "ERROR: Wrong node size");
  }
  // The size sets the submodels' default node aspect, not the size of each node.
  VYN_rectangle& aspect = network->Submodels().DefaultNodeAspect().position;
  aspect.width = width;
  aspect.height = height;
  return VYN_NO_ERROR;
}

// Reading: nodes

int VYN_huginSpeaker::ReadNodes() {
  // Each node is read through ReadWhile, which skips a failed node's block and goes on.
  return ReadWhile(&VYN_huginSpeaker::IsNode, &VYN_huginSpeaker::ReadNode);
}

int VYN_huginSpeaker::ReadNode() {
  // Reset for each declaration so a kind from an earlier node cannot carry over.
  nodeKind = VYN_CPT;
  int res = MatchError(kIdentifier, nullptr);
  if (res != VYN_NO_ERROR) return res;
  if (IdentifyNodeDiscretness() == VYN_NO_ERROR) {
    res = MatchError(kIdentifier, nullptr);
    if (res != VYN_NO_ERROR) return res;
  }
  // The kind word is unknown: it is reported with its own text, and the caller skips the block.
  if (IdentifyNodeKind() < 0) {
    return LogReadError(VYN_OUT_OF_RANGE, "ERROR: '" + std::string(token.text) + "' : Unknown Node Type");
  }
  int handle = -1;
  res = ReadNodeBody(nodeKind, [this](int h) { return ReadNodeStatement(h); }, handle);
  // ReadNodeBody reports the created node through handle; a failed body, or no node, returns res
  // as it is.
  VYN_node* node = handle >= 0 ? network->GetNode(handle) : nullptr;
  if (res != VYN_NO_ERROR || node == nullptr) return res;
  VYN_header& header = node->Info()->header;
  // A node without a label takes its identifier as its name; SetName's result is logged and
  // returned.
  if (header.GetName() == nullptr || header.GetName()[0] == '\0') {
    return LogFileReadingError(header.SetName(node->GetId()), nullptr);
  }
  return VYN_NO_ERROR;
}

int VYN_huginSpeaker::ReadNodeStatement(int handle) {
  if (IsIdentifier() == 1) return ReadNodeField(handle);
  return MatchError(kIdentifier, nullptr);
}

int VYN_huginSpeaker::ReadNodeField(int handle) {
  VYN_node* node = network->GetNode(handle);
  if (node == nullptr || node->Info() == nullptr || node->Definition() == nullptr) {
    return LogFileReadingError(VYN_OUT_OF_RANGE, "ERROR: Unknown Node");
  }
  VYN_nodeInfo& info = *node->Info();

  // Each field reader returns VYN_FIELD_NOT_MATCHED when the field is not its own, so the fields
  // are tried in turn: label, position, states, then any other string attribute. Any other failure
  // ends the statement with that code.
  int res = ReadField("label", kString);
  if (res == VYN_NO_ERROR) return LogFileReadingError(info.header.SetName(token.text), nullptr);
  if (res != VYN_FIELD_NOT_MATCHED) return res;

  VYN_doubleArray position;
  res = ReadDoubleList("position", position);
  if (res == VYN_NO_ERROR) {
    int x = 0;
    int y = 0;
    if (position.NumItems() < 2 || !TruncateToInt(position.Subscript(0), x) ||
        !TruncateToInt(position.Subscript(1), y)) {
      return LogFileReadingError(VYN_OUT_OF_RANGE, "ERROR: Wrong position coordinates");
    }
    // Stored as read: HuginPositionsToVYN flips y only after the whole file is read, because the
    // flip needs the height of all nodes.
    info.screenInfo.position.center_X = x;
    info.screenInfo.position.center_Y = y;
    return VYN_NO_ERROR;
  }
  if (res != VYN_FIELD_NOT_MATCHED) return res;

  VYN_stringArray states;
  res = ReadStringList("states", states);
  if (res == VYN_NO_ERROR) {
    // State names are free texts in the file: made valid, distinct
    // identifiers before they reach the definition.
    VYN_idArray ids(false);
    res = ids = states;
    if (res == VYN_NO_ERROR) res = ids.MakeConsistent();
    // The node gets one outcome per state read; the first failing step's code is logged and
    // returned.
    if (res == VYN_NO_ERROR) res = node->Definition()->SetNumberOfOutcomes(ids);
    return LogFileReadingError(res, nullptr);
  }
  if (res != VYN_FIELD_NOT_MATCHED) return res;

  // Any other attribute with a string value is kept as a user property.
  res = MatchError(kIdentifier, nullptr);
  if (res != VYN_NO_ERROR) return res;
  // Copied, because the next matches replace token.text.
  const std::string name = token.text;
  res = MatchError(kPunctuator, "=");
  if (res != VYN_NO_ERROR) return res;
  res = MatchError(kString, nullptr);
  if (res != VYN_NO_ERROR) return res;
  // The value is the string token just matched; the property store's result is logged and
  // returned.
  return LogFileReadingError(info.userProperties.AddProperty(name.c_str(), token.text), nullptr);
}

// Reading: potentials

int VYN_huginSpeaker::ReadPotentials() {
  return ReadWhile(&VYN_huginSpeaker::IsPotential, &VYN_huginSpeaker::ReadPotential);
}

// Reads objects while next answers 1. A failed read skips the rest of that object and continues,
// as ReadObjects does; only a failed skip stops the loop.
int VYN_huginSpeaker::ReadWhile(int (VYN_huginSpeaker::*next)(), int (VYN_huginSpeaker::*read)()) {
  while ((this->*next)() == 1) {
    if ((this->*read)() != VYN_NO_ERROR) {
      int res = SkipBlock(0);
      if (res != VYN_NO_ERROR) return res;
    }
  }
  return VYN_NO_ERROR;
}

int VYN_huginSpeaker::ReadPotential() {
  // Expects potential ( child | parents ) { statements }; the first failing match ends it.
  int res = MatchError(kIdentifier, "potential");
  if (res == VYN_NO_ERROR) res = MatchError(kPunctuator, "(");
  if (res == VYN_NO_ERROR) res = MatchError(kIdentifier, nullptr);
  if (res != VYN_NO_ERROR) return res;
  // Copied before later matches replace token.text.
  const std::string childId = token.text;
  const int child = network->FindNode(childId.c_str());
  // An unknown child ends the potential before its parents are read, and the caller skips the
  // block.
  if (child < 0) return LogReadError(child, "ERROR: Node (\"" + childId + "\") not found");
  // An identifier right after the child means the "|" is missing, a form this reader refuses.
  if (IsIdentifier() == 1) {
    return LogFileReadingError(VYN_OUT_OF_RANGE, "ERROR: Undirected arcs not (yet) supported");
  }
  // Match, not MatchError: a missing "|" is not reported here.
  Match(kPunctuator, "|");
  ReadParentArcs(child);
  NoteParentsGiven(child);
  res = MatchError(kPunctuator, ")");
  if (res == VYN_NO_ERROR) res = MatchError(kPunctuator, "{");
  if (res != VYN_NO_ERROR) return res;
  // Errors inside the block are left to ReadStatements; the potential's result is that of its
  // closing token.
  ReadStatements([this, child] { return ReadPotentialStatement(child); });
  return ReadEndBlock();
}

int VYN_huginSpeaker::ReadPotentialStatement(int handle) {
  if (IsPotentialField() == 1) return ReadPotentialField(handle);
  return LogTokenError("Unknown potential statement");
}

int VYN_huginSpeaker::ReadPotentialField(int handle) {
  VYN_doubleArray values;
  int res = ReadListOfDoubleList("data", values, 0);
  if (res == VYN_FIELD_NOT_MATCHED) return SkipStatement();
  // Noted before the parse result is checked, so a data list that failed to parse still counts as
  // given.
  NoteTableGiven(handle);
  if (res != VYN_NO_ERROR) return res;
  VYN_node* node = network->GetNode(handle);
  VYN_nodeDefinition* def = node != nullptr ? node->Definition() : nullptr;
  if (def == nullptr) return LogFileReadingError(VYN_OUT_OF_RANGE, "ERROR: Unknown Node");
  // A decision has no table: it takes no numbers.
  VYN_Dmatrix* table = nullptr;
  const int size = def->GetDefinition(&table) == VYN_NO_ERROR && table != nullptr ? table->GetSize() : 0;
  // The count of numbers must equal the table's size, however they are nested. For example, a
  // table of 6 entries needs exactly 6 numbers; 5 or 7 are reported with both counts.
  if (values.NumItems() != size) return LogWrongCount(node->GetId(), size, values.NumItems());
  // A table of size zero takes only an empty list and sets nothing.
  if (size == 0) return VYN_NO_ERROR;
  return LogFileReadingError(def->SetDefinition(values), nullptr);
}

// Flattens nested parentheses into values in file order. level counts the open parentheses, so
// data = ((0.2 0.8) (0.6 0.4)) gives 0.2 0.8 0.6 0.4 and stops right after the outer ")". Any
// token that is neither a number nor a parenthesis ends the read with an error.
int VYN_huginSpeaker::ReadListOfDoubleList(const char* name, VYN_doubleArray& values, int) {
  if (name == nullptr) return VYN_FIELD_NOT_MATCHED;
  int res = MatchAssignment(name);
  if (res == VYN_NO_ERROR) res = MatchError(kPunctuator, "(");
  if (res != VYN_NO_ERROR) return res;
  for (int level = 1; level > 0;) {
    res = Peek();
    if (res != VYN_NO_ERROR) return res;
    if (token.kind == VYN_TOKEN_INTEGER || token.kind == VYN_TOKEN_REAL_NUMBER) {
      double value = 0;
      StringToDouble(token.text, value);
      if (values.Add(value) != VYN_NO_ERROR) return LogFileReadingError(VYN_OUT_OF_MEMORY, nullptr);
    } else if (token.kind == kPunctuator && CompareToken("(")) {
      level++;
    } else if (token.kind == kPunctuator && CompareToken(")")) {
      level--;
    } else {
      return LogTokenError("Unexpected");
    }
    // The peeked token is consumed only after it has been handled.
    analyzer->Match();
  }
  return VYN_NO_ERROR;
}

int VYN_huginSpeaker::ReadDoubleList(const char* name, VYN_doubleArray& list) {
  // A null name matches nothing; list stays as it was and the answer is success.
  if (name == nullptr) return VYN_NO_ERROR;
  int res = MatchAssignment(name);
  if (res != VYN_NO_ERROR) return res;
  return ReadDoubleList(list);
}

int VYN_huginSpeaker::ReadStringList(const char* name, VYN_stringArray& list) {
  if (name == nullptr) return VYN_NO_ERROR;
  int res = MatchAssignment(name);
  if (res != VYN_NO_ERROR) return res;
  return ReadStringList(list);
}

int VYN_huginSpeaker::ReadDoubleList(VYN_doubleArray& list) { return ReadSeparatedNumbers(list); }

int VYN_huginSpeaker::ReadStringList(VYN_stringArray& list) { return ReadSeparatedStrings(list); }

// Reading: after the parse

int VYN_huginSpeaker::HuginPositionsToVYN() {
  const int height = GetNetworkHeight();
  for (int h = network->GetFirstNode(); h >= 0; h = network->GetNextNode(h)) {
    VYN_node* node = network->GetNode(h);
    if (node != nullptr && node->Info() != nullptr) {
      VYNPositionToHugin(node->Info()->screenInfo.position, height);
    }
  }
  return VYN_NO_ERROR;
}

int VYN_huginSpeaker::NormalizeTables() {
  for (int h = network->GetFirstNode(); h >= 0; h = network->GetNextNode(h)) {
    VYN_node* node = network->GetNode(h);
    VYN_nodeDefinition* def = node != nullptr ? node->Definition() : nullptr;
    VYN_Dmatrix* table = nullptr;
    // Only CPT tables are normalised; utility tables and other kinds keep their numbers as read.
    if (def != nullptr && def->GetType() == VYN_CPT && def->GetDefinition(&table) == VYN_NO_ERROR &&
        table != nullptr) {
      table->Normalize();
    }
  }
  return VYN_NO_ERROR;
}

// The largest top edge, center_Y minus half the height, over all nodes; 0 when there are no nodes
// or every top is negative. Centers 100 and 300 with height 40 give tops 80 and 280, so the result
// is 280. Sums are taken in long long and then clamped.
int VYN_huginSpeaker::GetNetworkHeight() const {
  long long height = 0;
  for (int h = network->GetFirstNode(); h >= 0; h = network->GetNextNode(h)) {
    const VYN_node* node = network->GetNode(h);
    if (node == nullptr || node->Info() == nullptr) continue;
    const VYN_rectangle& r = node->Info()->screenInfo.position;
    const long long top = static_cast<long long>(r.center_Y) - r.height / 2;
    if (top > height) height = top;
  }
  return Clamped(height);
}

int VYN_huginSpeaker::VYNPositionToHugin(VYN_rectangle& rectangle, int height) const {
  // Mirrors y as height minus y, clamped to int range.
  rectangle.center_Y = Clamped(static_cast<long long>(height) - rectangle.center_Y);
  return VYN_NO_ERROR;
}

// Writing

// The layout: "net" and its block with the node size; then each node, then
// each potential, parents before children, each between empty lines; four
// blanks per level; number lists break at 70 characters with their
// continuation lines one level deeper.

int VYN_huginSpeaker::CanWriteNetwork() const { return HasNodeOfType(VYN_MAU) ? 0 : 1; }

bool VYN_huginSpeaker::ReadsBackInfinity(int type) const { return type == VYN_TABLE; }

// Gives a reason when a table written out would read back changed, and null otherwise. Reading
// normalises CPT tables, so one with a column that cannot be normalised to finite values is
// flagged; utility tables and decisions never are.
const char* VYN_huginSpeaker::TableNotReadBack(VYN_node& node) const {
  VYN_nodeDefinition* def = node.Definition();
  VYN_Dmatrix* table = nullptr;
  // Decisions have no table in the file; utility tables are not normalised.
  if (def == nullptr || def->GetType() == VYN_TABLE || def->GetType() == VYN_LIST ||
      def->GetDefinition(&table) != VYN_NO_ERROR || table == nullptr) {
    return nullptr;
  }
  return table->NormalizesToFinite() ? nullptr : "a column that cannot be normalised";
}

// Case-insensitive match against label, position and states: a user property with one of these
// names would read back as that field, not as a property.
bool VYN_huginSpeaker::ReadsAsNodeField(const char* name) const {
  for (const char* const* field = kNodeFields; *field != nullptr; ++field) {
    if (VYN_EqualNoCase(*field, name)) return true;
  }
  return false;
}

int VYN_huginSpeaker::WriteNetwork(const char* path) {
  // A VYN_MAU node makes the network unwritable, the same test CanWriteNetwork uses.
  return WriteCheckedFile(path, FindNodeOfType(VYN_MAU), "ERROR: This Network cannot be saved in Hugin format",
                          "Hugin", [this] { return WriteNet(); });
}
int VYN_huginSpeaker::WriteNet() {
  outputFile.WriteWithoutBreaking("net \n{\n", 2);
  outputFile.IncreaseIndent();
  WriteNetFields();
  outputFile.DecreaseIndent();
  outputFile.WriteWithoutBreaking("}\n", 2);
  // Nodes come before potentials because ReadPotential needs its child to be declared already; the
  // net block's write result is not checked.
  int res = WriteNodes();
  if (res != VYN_NO_ERROR) return res;
  return WritePotentials();
}

int VYN_huginSpeaker::WriteNetFields() {
  const VYN_rectangle& aspect = network->Submodels().DefaultNodeAspect().position;
  VYN_intArray size;
  // Width first, then height, the order ReadNetField reads them in.
  size.Add(aspect.width);
  size.Add(aspect.height);
  return WriteIntList("node_size", size, 0);
}

int VYN_huginSpeaker::WriteNetStatements() { return WriteNetFields(); }

int VYN_huginSpeaker::WriteNodes() {
  // Found once: the nodes do not move while they are written.
  const int height = GetNetworkHeight();
  return WriteEachNode([this, height](int handle) { return WriteNode(handle, height); });
}

int VYN_huginSpeaker::WritePotentials() {
  return WriteEachNode([this](int handle) { return WritePotential(handle); });
}

// Undoes IdentifyNodeKind: VYN_TABLE becomes utility and VYN_LIST becomes decision. The CPT-like
// kinds all become node, so a truth table or noisy node reads back as a CPT. Any other type logs
// an error naming the node and returns what LogError returns.
int VYN_huginSpeaker::WriteNodeType(int handle) {
  const VYN_node* node = network->GetNode(handle);
  const int type = node != nullptr && node->Definition() != nullptr ? node->Definition()->GetType() : 0;
  switch (type) {
    case VYN_TABLE:
      return outputFile.WriteIndented("utility ", 2);
    case VYN_LIST:
      return outputFile.WriteIndented("decision ", 2);
    case VYN_CPT:
    case VYN_TRUTHTABLE:
    case VYN_NOISY_MAX:
    case VYN_NOISY_ADDER:
      return outputFile.WriteIndented("node ", 2);
    default:
      return ErrorH.LogError(VYN_OUT_OF_RANGE,
                             ("ERROR: '" + std::string(IdOr(node != nullptr ? node->GetId() : nullptr)) +
                              "' : Node type not supported by Hugin")
                                 .c_str());
  }
}

int VYN_huginSpeaker::WriteNodeDiscretness(int handle) {
  const VYN_node* node = network->GetNode(handle);
  if (node == nullptr || node->Definition() == nullptr) return VYN_OUT_OF_RANGE;
  // The continuous word is written only when the type lacks the VYN_TYPE_DISCRETE bit; discrete
  // nodes get no prefix.
  if ((node->Definition()->GetType() & VYN_TYPE_DISCRETE) == 0) {
    return outputFile.WriteWithoutBreaking("continuous ", 2);
  }
  return VYN_NO_ERROR;
}

int VYN_huginSpeaker::WriteNode(int handle, int height) {
  VYN_node* node = network->GetNode(handle);
  if (node == nullptr || node->Definition() == nullptr || node->Info() == nullptr) {
    return VYN_OUT_OF_RANGE;
  }
  int res = WriteNodeType(handle);
  if (res != VYN_NO_ERROR) return res;
  VYN_nodeDefinition& def = *node->Definition();
  const VYN_nodeInfo& info = *node->Info();
  outputFile.WriteWithoutBreaking(IdOr(node->GetId()), 2);
  outputFile.WriteWithoutBreaking("\n{\n", 2);
  outputFile.IncreaseIndent();

  const char* name = info.header.GetName();
  if (name != nullptr && name[0] != '\0') WriteField("label", name, 1, 1);

  // A copy is flipped, so the node's own position is left unchanged.
  VYN_rectangle position = info.screenInfo.position;
  VYNPositionToHugin(position, height);
  VYN_intArray coordinates;
  coordinates.Add(position.center_X);
  coordinates.Add(position.center_Y);
  WriteIntList("position", coordinates, 0);

  // Utility nodes get no states line.
  if (def.GetType() != VYN_TABLE && def.GetOutcomesNames() != nullptr) {
    WriteStringList("states", *def.GetOutcomesNames(), 0);
  }
  const VYN_userProperties& properties = info.userProperties;
  // Each property is written as a quoted field, which ReadNodeField reads back as a user property
  // unless its name is label, position or states.
  for (int i = 0; i < properties.GetNumberOfProperties(); ++i) {
    const char* value = properties.GetPropertyValue(i);
    WriteField(properties.GetPropertyName(i), value != nullptr ? value : "", 1, 1);
  }
  outputFile.DecreaseIndent();
  return outputFile.WriteIndented("}", 2);
}

int VYN_huginSpeaker::WritePotential(int handle) {
  VYN_node* node = network->GetNode(handle);
  if (node == nullptr || node->Definition() == nullptr) return VYN_OUT_OF_RANGE;
  outputFile.WriteIndented("potential (", 2);
  outputFile.WriteWithoutBreaking(IdOr(node->GetId()), 2);
  outputFile.WriteWithoutBreaking(" |", 2);
  const VYN_intArray& parents = network->GetParents(handle, VYN_ARC_NORMAL);
  for (int i = 0; i < parents.NumItems(); ++i) {
    const VYN_node* parent = network->GetNode(parents.Subscript(i));
    // Parents without an identifier are left out, because the line could not name them.
    if (parent == nullptr || parent->GetId() == nullptr || parent->GetId()[0] == '\0') continue;
    outputFile.WriteWithoutBreaking(" ", 2);
    outputFile.WriteWithoutBreaking(parent->GetId(), 2);
  }
  outputFile.WriteWithoutBreaking(")\n", 2);
  outputFile.WriteIndented("{\n", 2);
  outputFile.IncreaseIndent();
  int res = WriteDefinition(*node->Definition());
  // The indent is restored before the result is checked, so a failure still leaves it balanced.
  outputFile.DecreaseIndent();
  if (res != VYN_NO_ERROR) return res;
  return outputFile.WriteIndented("}", 2);
}

int VYN_huginSpeaker::WriteDefinition(VYN_nodeDefinition& definition) {
  const int type = definition.GetType();
  // A decision writes an empty block, which ReadPotentialField accepts because its size is zero.
  if (type == VYN_LIST) return VYN_NO_ERROR;
  if (!IsTableFormatKind(type)) return VYN_OUT_OF_RANGE;
  VYN_Dmatrix* table = nullptr;
  if (definition.GetDefinition(&table) != VYN_NO_ERROR || table == nullptr) return VYN_OUT_OF_RANGE;
  outputFile.WriteIndented("data = ", 2);
  outputFile.IncreaseIndent();
  // flatDims is how many trailing dimensions go into one innermost list: 2 for utility tables and
  // 1 for the CPT-like kinds.
  int res = WriteDoubleMatrix(*table, 0, type == VYN_TABLE ? 2 : 1);
  outputFile.DecreaseIndent();
  if (res != VYN_NO_ERROR) return res;
  return outputFile.WriteWithoutBreaking(";\n", 2);
}

int VYN_huginSpeaker::WriteDoubleMatrix(VYN_Dmatrix& matrix, int firstDim, int flatDims) {
  VYN_sysCoordinates coordinates(matrix);
  coordinates.GoFirst();
  return WriteDoubleMatrix(matrix, coordinates, firstDim, flatDims);
}

// Each dimension before the flat ones opens a parenthesised group with one entry per index. The
// coordinates after dim are reset to 0 and the position is recomputed, so GetIndex then points at
// the group's first entry. Sizes 2, 2, 3 with flatDims 1 give two groups, each holding two lists
// of three numbers.
int VYN_huginSpeaker::WriteDoubleMatrix(VYN_Dmatrix& matrix, VYN_sysCoordinates& coordinates,
                                         int dim, int flatDims) {
  const int dimensions = matrix.GetNumberOfDimensions();
  if (dim < 0) return VYN_OUT_OF_RANGE;
  if (dim < dimensions - flatDims) {
    outputFile.WriteWithoutBreaking("(", 2);
    VYN_intArray& at = coordinates.Coordinates();
    for (int i = 0; i < matrix.GetSizeOfDimension(dim); ++i) {
      if (i > 0) {
        outputFile.WriteWithoutBreaking("\n", 2);
        outputFile.WriteIndent();
      }
      at[dim] = i;
      for (int d = dim + 1; d < dimensions; ++d) at[d] = 0;
      coordinates.GoToCurrentPosition();
      int res = WriteDoubleMatrix(matrix, coordinates, dim + 1, flatDims);
      if (res != VYN_NO_ERROR) return res;
    }
    return outputFile.WriteWithoutBreaking(")", 2);
  }
  // The innermost list: every entry whose coordinates before dim are the
  // current ones.
  long long count = 1;
  for (int d = dim; d < dimensions; ++d) count *= matrix.GetSizeOfDimension(d);
  const int first = coordinates.GetIndex();
  // count is the product of the flat dimensions, capped at the entries left after first, so the
  // slice cannot run past the table. A 2 by 3 table with flatDims 2 gives count 6 from index 0.
  if (count > matrix.GetSize() - first) count = matrix.GetSize() - first;
  return WriteNumberList(matrix.GetItems(), first, static_cast<int>(count), " ");
}

int VYN_huginSpeaker::WriteDoubleList(const VYN_doubleArray& list, int whole) {
  return WriteNumberList(list, 0, whole != 0 ? list.GetSize() : list.NumItems(), " ");
}

int VYN_huginSpeaker::WriteIntList(const VYN_intArray& list, int whole) {
  return WriteIntegerList(list, whole != 0 ? list.GetSize() : list.NumItems(), " ");
}

int VYN_huginSpeaker::WriteStringList(const VYN_stringArray& list, int whole) {
  return WriteQuotedList(list, whole != 0 ? list.GetSize() : list.NumItems(), "  ");
}

int VYN_huginSpeaker::WriteField(const char* name, const char* text, int quoted, int escaped) {
  return WriteFieldWithSign(" = ", name, text, quoted, escaped);
}

int VYN_huginSpeaker::WriteStartBlock(const char* name) {
  // A null name writes nothing and leaves the indent as it is. Otherwise the block is opened and
  // the indent is raised, and the caller must lower it again.
  if (name == nullptr) return VYN_NO_ERROR;
  outputFile.WriteIndented(name, 2);
  outputFile.WriteWithoutBreaking(" {\n", 2);
  return outputFile.IncreaseIndent();
}

int VYN_huginSpeaker::WriteString(const char* text, int escaped) {
  return WriteUnbrokenString(text, escaped);
}
