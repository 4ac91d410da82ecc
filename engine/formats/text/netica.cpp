/*
 * Reads and writes the Netica text format: a "bnet" block holding net fields, visual and param
 * blocks, and node blocks. ReadNetwork opens the input through the base and ReadNet takes the
 * network identifier; each statement then goes through a dispatcher (ReadNetStatement,
 * ReadNodeStatement and the visual ones) to field readers that answer VYN_FIELD_NOT_MATCHED when
 * their name is not next, so they are tried in turn. A node's kind is gathered in nodeKind from
 * its kind, discrete and chance fields and becomes a definition in DefinitionOf at the first field
 * that needs one, so those fields must come first. Equations are translated from Netica's function
 * names through NeticaExpressionParser. WriteNetwork refuses a network holding a kind outside
 * IsWritableKind before opening the file; WriteNet then lays out the net fields and, for each
 * node, its kind, parents, tables and its user and visual blocks, using the output file's
 * indentation.
 */
#include "formats/text/netica.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "definitions/defcpt.h"
#include "definitions/deflist.h"
#include "definitions/defnoisymax.h"
#include "definitions/deftable.h"
#include "definitions/deftruthtable.h"
#include "equations/defequation.h"
#include "equations/expression.h"
#include "equations/exprparse.h"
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

// Short names for the lexer's token kinds, as passed to Match, MatchError, ReadField and
// ReadNestedList.
constexpr int kIdentifier = VYN_TOKEN_IDENTIFIER;
constexpr int kPunctuator = VYN_TOKEN_PUNCTUATOR;
constexpr int kString = VYN_TOKEN_STRING;
constexpr int kInteger = VYN_TOKEN_INTEGER;

// Fallbacks for an identifier that is null or empty (IdOr): a node, the network (also handed to
// TakeNetworkId on reading) and a parent handle that has no node.
const char* const kUnnamedNode = "_Unnamed_Node_";
const char* const kUnnamedNetwork = "_Unnamed_Network_";
const char* const kUnknownParent = "UnknownParent";
// Handed to RefuseNetwork, which logs it when a node fails IsWritableKind.
const char* const kRefusal = "ERROR: This Network cannot be saved in Netica format";

// The node-kind bits of a discrete chance node, the kind of a node before
// its fields say otherwise.
constexpr int kChanceKind = VYN_TYPE_DISCRETE | VYN_TYPE_CHANCE;

// Keyword lists for IsOneOf, each ended by a null pointer. A statement led by one of these goes to
// ReadNetField, which keeps title, comment, author and whenchanged, reads numdimensions and skips
// the others.
const char* const kNetFields[] = {"numdimensions", "eqncontext", "title",  "comment",  "author",
                                  "whochanged",    "whenchanged", "locked", "autoupdate", "elimorder",
                                  nullptr};
// Of these, kind, discrete, chance, title, comment and numstates are read before the node has a
// definition; parents, states, levels, equation, probs and functable are read after it; the rest
// are skipped.
const char* const kNodeFields[] = {
    "kind",   "discrete", "measure",  "chance",  "numstates", "states",  "levels",      "units",
    "inputs", "parents",  "functable", "equation", "probs",   "numcases", "fading",     "delays",
    "persist", "position", "evidcost", "title",   "comment",  "author",  "whochanged", "whenchanged",
    "locked", "value",    "evidence", "belief",  "children", nullptr};
// From the visual net block only backcolor, nodebordercolor and windowposn are kept; other
// identifier-led statements are skipped.
const char* const kVisualNetFields[] = {
    "dispname",     "dispform",     "defdispform",   "nodelabeling",   "nodefont",      "hidden",
    "linkfont",     "commentfont",  "linkjoin",      "showstrength",   "nodecolors",    "linkcolors",
    "backcolor",    "commentcolor", "pagebreakcolor", "groupingcolor", "commentinfos",  "parts",
    "windowposn",   "scrollposn",   "resolution",    "magnification",  "drawingbounds", "showpagebreaks",
    "usegrid",      "gridspace",    "user",          "nodebordercolor", nullptr};
// Only center and size are kept; "links" is answered by ReadVisualNodeStatement only after
// IsVisualNodeField, so it goes to ReadVisualNodeField and is skipped there.
const char* const kVisualNodeFields[] = {"center", "size", "dispform", "hidden", "height",
                                         "links",  "user", "parts",    nullptr};
// Every link field is skipped (ReadVisualLinkField).
const char* const kVisualLinkFields[] = {"path", "labelposn", "linewidth", "user", nullptr};
// Every param field is skipped (ReadParamField).
const char* const kParamFields[] = {"discrete", "measure", "numstates", "states", "levels", "units", nullptr};

// What the Netica program writes that the model does not hold: skipped
// without a message (net level, node level).
const char* const kSkippedNetWords[] = {"AutoCompile", "ElimOrder", "NodeSet", nullptr};
// Tested after the node fields, user and visual blocks, so these words are only reached when no
// earlier test claims them.
const char* const kSkippedNodeWords[] = {"statetitles", "EqnDirty", "ExperBase", nullptr};

// For example, IdOr("", kUnnamedNode) and IdOr(nullptr, kUnnamedNode) both give the fallback,
// while any other id is answered as it stands.
const char* IdOr(const char* id, const char* fallback) { return id != nullptr && id[0] != '\0' ? id : fallback; }

// The kinds the format holds: written with their tables, equation nodes
// without their equation.
bool IsWritableKind(int type) {
  // VYN_EQUATION is accepted although only its parents are written (WriteNode logs a notice);
  // every kind not listed, multi-attribute utility included, makes WriteNetwork refuse the
  // network.
  switch (type) {
    case VYN_CPT:
    case VYN_TRUTHTABLE:
    case VYN_NOISY_MAX:
    case VYN_NOISY_ADDER:
    case VYN_LIST:
    case VYN_TABLE:
    case VYN_EQUATION:
      return true;
    default:
      return false;
  }
}

// The translation of Netica's equations: the right side is parsed with the
// twelve Netica functions that have an engine counterpart, each replaced by
// that function with its arguments reordered, and written back as text.

// Engine argument i is Netica argument permutation[i]. PermIgnoreFirst drops
// the first argument of a distribution (the distributed variable itself).
const int PermIgnoreFirst[] = {1, 2, 3, 4};
// Trim's argument 0 is clip's argument 2 and Trim's 1 and 2 are clip's 0 and 1: clip(a, b, c)
// becomes Trim(c, a, b).
const int PermClip[] = {2, 0, 1};

// One row per translated Netica function, as looked up by FindNeticaFunction and used by both
// parser hooks.
struct NeticaFunctionDescriptor {
  // Compared byte-wise with strcmp, so the match is case-sensitive and the rows must stay in that
  // order.
  const char* neticaName;
  // The Netica call's arguments; minus the least count for a variable count.
  int argumentCount;
  // Passed to VYN_function::Create in TranslateFunction.
  const char* engineName;
  // With a permutation, engine argument i takes Netica argument permutation[i].
  const int* permutation;  // null: the identity
  // Engine arguments at or past this length get the index -1.
  int permutationLength;
};

// Sorted by a byte-wise comparison of the Netica names.
const NeticaFunctionDescriptor NeticaFunctionDescriptors[] = {
    {"BernoulliDist", 2, "Bernoulli", PermIgnoreFirst, 4},
    {"BetaDist", 3, "Beta", PermIgnoreFirst, 4},
    {"BinomialDist", 3, "Binomial", PermIgnoreFirst, 4},
    {"ExponentialDist", 2, "Exponential", PermIgnoreFirst, 4},
    {"LognormalDist", 3, "Lognormal", PermIgnoreFirst, 4},
    {"NormalDist", 3, "Normal", PermIgnoreFirst, 4},
    {"TriangularEnd3Dist", 4, "Triangular", PermIgnoreFirst, 4},
    {"UniformDist", 3, "Uniform", PermIgnoreFirst, 4},
    {"WeibullDist", 3, "Weibull", PermIgnoreFirst, 4},
    {"binomial", 2, "Combin", nullptr, 0},
    {"clip", 3, "Trim", PermClip, 3},
    {"plus", -2, "Sum", nullptr, 0},
};

// Less-than for lower_bound: true while the row's name sorts before the one searched. Upper-case
// letters sort before lower-case ones, which is why "WeibullDist" precedes "binomial" in the
// table.
bool NeticaFxnCompare(const NeticaFunctionDescriptor& row, const char* name) {
  return std::strcmp(row.neticaName, name) < 0;
}

// The row of a Netica name (case-sensitive), or null.
const NeticaFunctionDescriptor* FindNeticaFunction(const char* name) {
  // Binary search over the sorted table, then an exact comparison, since lower_bound answers the
  // first row not below the name even when the name is absent: "clip" finds its row, "Clip" finds
  // none.
  const auto* end = std::end(NeticaFunctionDescriptors);
  const auto* row = std::lower_bound(std::begin(NeticaFunctionDescriptors), end, name, NeticaFxnCompare);
  return row != end && std::strcmp(row->neticaName, name) == 0 ? row : nullptr;
}

// Hooks two steps of VYN_expressionParser: making a call node for a function name, and turning a
// finished call node into the expression kept in the tree.
class NeticaExpressionParser : public VYN_expressionParser {
 public:
  // A Netica name becomes a call node that keeps the name and checks the
  // Netica call's argument count; any other name is the engine's own
  // function (its names compared without regard to case).
  bool CreateFunction(const std::string& name, VYN_function*& fn, int& paramCount) override {
    // Netica names are tried first, case-sensitively; only a name not in the table falls through
    // to the engine's own lookup.
    const NeticaFunctionDescriptor* row = FindNeticaFunction(name.c_str());
    if (row == nullptr) return VYN_expressionParser::CreateFunction(name, fn, paramCount);
    // The call node keeps the Netica name so TranslateFunction can find the row again.
    fn = new (std::nothrow) VYN_unknownFunction(row->neticaName);
    // A negative count, -2 for "plus", means the call takes at least two arguments.
    paramCount = row->argumentCount;
    return true;
  }

  // The engine function of a Netica call, its arguments moved over in the
  // engine's order; those it does not take go with the Netica call.
  VYN_expression* TranslateFunction(VYN_function* fn, std::string& error) override {
    // Owns the Netica call from here on: on every path but the untranslated one it is deleted on
    // return, with any argument not moved to the engine function.
    std::unique_ptr<VYN_function> call(fn);
    // Only call nodes made by CreateFunction are looked up; an engine function is answered
    // unchanged.
    const NeticaFunctionDescriptor* row =
        dynamic_cast<VYN_unknownFunction*>(fn) != nullptr ? FindNeticaFunction(fn->GetName()) : nullptr;
    if (row == nullptr) return call.release();
    // The engine's function is made by name; its own parameter count decides how many arguments
    // are moved.
    std::unique_ptr<VYN_function> made(VYN_function::Create(row->engineName));
    if (made == nullptr) {
      // The engine knows the name: only memory can be missing.
      error = VYN_PARSE_OUT_OF_MEMORY;
      return nullptr;
    }
    // For a call with a variable count the call's own count is used; otherwise the engine
    // function's. If Normal takes two parameters, NormalDist(X, A, B) moves two arguments,
    // Netica's 1 and 2, and X stays with the Netica call.
    const int count = row->argumentCount < 0 ? call->GetParamCount() : made->GetParamCount();
    for (int i = 0; i < count; ++i) {
      // No permutation keeps the position; otherwise the table gives the Netica position, and -1
      // past its length.
      const int from = row->permutation == nullptr ? i : i < row->permutationLength ? row->permutation[i] : -1;
      VYN_expression* argument = call->ReleaseParam(from);
      // A missing argument stops the translation with a message; both calls are freed by their
      // owners.
      if (argument == nullptr) {
        error = "Unexpected error in TranslateFunction";
        return nullptr;
      }
      // The engine function takes the argument in position i.
      made->SetParam(i, argument);
    }
    // The engine function leaves its owner; the Netica call and the arguments left in it are
    // deleted on return.
    return made.release();
  }
};

// 0 with the translated right side of a Netica equation ("X (A, B) =
// NormalDist (X, A, B)" gives the engine's text of Normal(A, B)); -2 with
// the message in error when the text has no "=" or its right side does not
// parse; -42 when the parser ran out of memory.
int TranslateNeticaEquation(const char* equation, std::string& result, std::string& error) {
  // The first "=" splits the text; a null equation is treated as one without a sign.
  const char* sign = equation != nullptr ? std::strchr(equation, '=') : nullptr;
  if (sign == nullptr) {
    error = "Can't find the '=' sign in equation";
    return VYN_OUT_OF_RANGE;
  }
  // The variable and its parents, left of the sign, are not needed.
  NeticaExpressionParser parser;
  int position = 0;
  // Only the text after the sign is parsed.
  std::unique_ptr<VYN_expression> tree(parser.Parse(sign + 1, error, position));
  // Out of memory is told apart by the message text set in TranslateFunction; every other parse
  // failure answers VYN_OUT_OF_RANGE with the parser's message.
  if (tree == nullptr) return error == VYN_PARSE_OUT_OF_MEMORY ? VYN_OUT_OF_MEMORY : VYN_OUT_OF_RANGE;
  result.clear();
  // The tree is written as the engine's expression text into the cleared result.
  tree->Write(result);
  return VYN_NO_ERROR;
}

}  // namespace

// nodeKind starts as a discrete chance node; ReadNode resets it to this for each node.
VYN_neticaSpeaker::VYN_neticaSpeaker(VYN_network* net) : VYN_fileFormat(net), nodeKind(kChanceKind) {}

VYN_neticaSpeaker::~VYN_neticaSpeaker() = default;

// Reading: the file and the net block

int VYN_neticaSpeaker::InputTable() const { return VYN_LEXIC_GENERAL; }

// A Netica file is taken as a network when its next token is "bnet".
int VYN_neticaSpeaker::StartsNetwork() { return IsNet(); }

// The analyser is ended on every path, after a failed start as well as after a read.
int VYN_neticaSpeaker::ReadNetwork(const char* path) {
  int res = StartNetwork(path);
  if (res == VYN_NO_ERROR) res = ReadNet();
  // A trailing ";" after the net block is consumed if present; its result is not used, so a file
  // without it reads alike.
  if (res == VYN_NO_ERROR) Match(kPunctuator, ";");
  EndAnalyser();
  return res;
}

// Each test looks at the next token without consuming it; IsVisualNet and IsVisualNode test the
// same word, and the block being read decides which one is asked.
int VYN_neticaSpeaker::IsNet() { return IsToken("bnet"); }
int VYN_neticaSpeaker::IsNode() { return IsToken("node"); }
int VYN_neticaSpeaker::IsUserNode() { return IsToken("user"); }
int VYN_neticaSpeaker::IsVisualNet() { return IsToken("visual"); }
int VYN_neticaSpeaker::IsVisualNode() { return IsToken("visual"); }
int VYN_neticaSpeaker::IsVisualLink() { return IsToken("link"); }
int VYN_neticaSpeaker::IsParam() { return IsToken("param"); }
int VYN_neticaSpeaker::IsNetField() { return IsOneOf(kNetFields); }
int VYN_neticaSpeaker::IsNodeField() { return IsOneOf(kNodeFields); }
int VYN_neticaSpeaker::IsVisualNetField() { return IsOneOf(kVisualNetFields); }
int VYN_neticaSpeaker::IsVisualNodeField() { return IsOneOf(kVisualNodeFields); }
int VYN_neticaSpeaker::IsVisualLinkField() { return IsOneOf(kVisualLinkFields); }
int VYN_neticaSpeaker::IsParamField() { return IsOneOf(kParamFields); }

int VYN_neticaSpeaker::ReadNet() {
  // "bnet" and the network's identifier must come first; either failure ends the read.
  int res = MatchError(kIdentifier, "bnet");
  if (res == VYN_NO_ERROR) res = MatchError(kIdentifier, nullptr);
  if (res != VYN_NO_ERROR) return res;
  // The token is copied into a writable buffer with a terminating zero, because MakeValidId
  // changes the identifier in place.
  std::vector<char> id(token.text, token.text + token.length);
  id.push_back('\0');
  VYN_header::MakeValidId(id.data());
  // The cleaned identifier becomes the network's id, or kUnnamedNetwork when it cannot be taken.
  res = TakeNetworkId(id.data(), kUnnamedNetwork);
  if (res != VYN_NO_ERROR) return res;
  // The net block's "{"; every statement up to its "}" goes through ReadNetStatement.
  res = MatchError(kPunctuator, "{");
  if (res != VYN_NO_ERROR) return res;
  // A node may have the network's name (Netica's examples do): while a file
  // is read, a node's identifier is checked against the other nodes' only.
  ReadStatements([this] { return ReadNetStatement(); });
  // A character the analyser refuses ends the read with its code.
  res = Peek();
  // Running out of tokens is left for ReadEndBlock to report; any other status from Peek is
  // returned as it is.
  if (res != VYN_NO_ERROR && res != VYN_NO_MORE_TOKENS) return res;
  return ReadEndBlock();
}

// Order matters only where words overlap: net fields first, then the visual block, nodes, param
// blocks and the skipped program words; anything else is logged as unknown.
int VYN_neticaSpeaker::ReadNetStatement() {
  if (IsNetField() == 1) return ReadNetField();
  if (IsVisualNet() == 1) return ReadVisualNet();
  if (IsNode() == 1) return ReadNode();
  if (IsParam() == 1) return ReadParam();
  if (IsOneOf(kSkippedNetWords) == 1) return SkipStatement();
  return LogTokenError("Unknown Net Statement");
}

int VYN_neticaSpeaker::ReadNetField() {
  // Each ReadField answers VYN_FIELD_NOT_MATCHED without consuming anything when its name is not
  // next, so the next name is tried; any other failure ends the field.
  int res = ReadField("title", kString);
  // Netica's title becomes the network's name; the identifier from "bnet" stays the id.
  if (res == VYN_NO_ERROR) return LogFileReadingError(network->Header().SetName(token.text), nullptr);
  if (res != VYN_FIELD_NOT_MATCHED) return res;
  res = ReadField("comment", kString);
  if (res == VYN_NO_ERROR) return LogFileReadingError(network->Header().SetComment(token.text), nullptr);
  if (res != VYN_FIELD_NOT_MATCHED) return res;
  res = ReadField("author", kString);
  if (res == VYN_NO_ERROR) return LogFileReadingError(network->Creation().SetCreator(token.text), nullptr);
  if (res != VYN_FIELD_NOT_MATCHED) return res;
  // The time stamp is read as an integer token and its text handed to SetModified.
  res = ReadField("whenchanged", kInteger);
  if (res == VYN_NO_ERROR) return LogFileReadingError(network->Creation().SetModified(token.text), nullptr);
  if (res != VYN_FIELD_NOT_MATCHED) return res;
  // Read and not kept, as a node's numstates: a value that is not a number
  // is logged with the statement's line.
  int dimensions = 0;
  // Read only so that a bad value is reported; the count itself is dropped.
  res = ReadIntField("numdimensions", dimensions);
  if (res != VYN_FIELD_NOT_MATCHED) return res;
  // Net fields listed in kNetFields but not read above (eqncontext, locked, ...) are skipped.
  return SkipStatement();
}

// Reading: blocks of the Netica program

int VYN_neticaSpeaker::ReadSkippedBlock(const std::function<int()>& statement) {
  // "{", the statements given by the caller, then the block's end; used by the visual, param, link
  // and user blocks.
  int res = MatchError(kPunctuator, "{");
  if (res != VYN_NO_ERROR) return res;
  ReadStatements(statement);
  return ReadEndBlock();
}

int VYN_neticaSpeaker::ReadVisualNet() {
  // The block's name (V1, V3, ...) names a view, not the network: the
  // identifier of bnet stays.
  int res = MatchError(kIdentifier, "visual");
  if (res == VYN_NO_ERROR) res = MatchError(kIdentifier, nullptr);
  if (res != VYN_NO_ERROR) return res;
  // Its fields apply to the main submodel.
  return ReadSkippedBlock([this] { return ReadVisualNetStatement(VYN_MAIN_SUBMODEL); });
}

int VYN_neticaSpeaker::ReadVisualNetStatement(int submodel) {
  if (IsVisualNetField() == 1) return ReadVisualNetField(submodel);
  // An identifier-led statement that is not a known field is skipped without a message; any other
  // token is logged.
  if (token.kind == kIdentifier) return SkipStatement();
  return LogTokenError("Unknown Visual Net Statement");
}

// A colour field: a plain integer, or Netica's hexadecimal form. "backcolor = 0x00e0ffff;" lexes
// as the integer "0" and the word "x00e0ffff"; the eight digits give 0xE0FFFF, that is 14745599.
int VYN_neticaSpeaker::ReadColor(const char* name, int& value) {
  int res = ReadField(name, kInteger);
  if (res != VYN_NO_ERROR) return res;
  StringToInt(token.text, value);
  // Netica writes colours as 0x00BBGGRR: the lexer gives "0" and a word.
  if (value != 0 || IsIdentifier() != 1 || (token.text[0] != 'x' && token.text[0] != 'X')) return VYN_NO_ERROR;
  const std::string digits = token.text + 1;
  // One to eight hexadecimal digits only, so the value fits in 32 bits.
  if (digits.empty() || digits.size() > 8 || digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
    return LogTokenError("Unexpected");
  }
  // The word is consumed only after its digits passed.
  Match(kIdentifier, nullptr);
  value = static_cast<int>(std::strtoul(digits.c_str(), nullptr, 16));
  return VYN_NO_ERROR;
}

int VYN_neticaSpeaker::ReadVisualNetField(int submodel) {
  // Without the submodel the statement is skipped, not read.
  VYN_submodel* sub = network->Submodels().GetSubmodel(submodel);
  if (sub == nullptr) return SkipStatement();
  int color = 0;
  int res = ReadColor("backcolor", color);
  // The colour is stored only when read; a not-matched status falls through to the next field.
  if (res == VYN_NO_ERROR) sub->backgroundColor = color;
  if (res != VYN_FIELD_NOT_MATCHED) return res;
  res = ReadColor("nodebordercolor", color);
  if (res == VYN_NO_ERROR) sub->screenInfo.borderColor = color;
  if (res != VYN_FIELD_NOT_MATCHED) return res;
  VYN_intArray window;
  res = ReadIntegerList("windowposn", window);
  if (res == VYN_NO_ERROR) {
    // Four numbers are needed; more are accepted and ignored.
    if (window.NumItems() < 4) return LogFileReadingError(VYN_OUT_OF_RANGE, "ERROR: Wrong Window Position");
    // The order in the file: center X, center Y, width, height.
    sub->window.center_X = window.Subscript(0);
    sub->window.center_Y = window.Subscript(1);
    sub->window.width = window.Subscript(2);
    sub->window.height = window.Subscript(3);
    return VYN_NO_ERROR;
  }
  if (res != VYN_FIELD_NOT_MATCHED) return res;
  return SkipStatement();
}

int VYN_neticaSpeaker::ReadParam() {
  // "param" and its name, then a block whose statements are all skipped.
  int res = MatchError(kIdentifier, "param");
  if (res == VYN_NO_ERROR) res = MatchError(kIdentifier, nullptr);
  if (res != VYN_NO_ERROR) return res;
  return ReadSkippedBlock([this] { return ReadParamStatement(); });
}

int VYN_neticaSpeaker::ReadParamStatement() {
  if (IsParamField() == 1) return ReadParamField();
  if (token.kind == kIdentifier) return SkipStatement();
  return LogTokenError("Unknown Param Statement");
}

int VYN_neticaSpeaker::ReadParamField() { return SkipStatement(); }

int VYN_neticaSpeaker::ReadVisualLink() {
  int res = MatchError(kIdentifier, "link");
  if (res != VYN_NO_ERROR) return res;
  // "link 1" or "link NAME".
  if (IsInteger() == 1) {
    res = Match(kInteger, nullptr);
  } else {
    res = MatchError(kIdentifier, nullptr);
  }
  if (res != VYN_NO_ERROR) return res;
  return ReadSkippedBlock([this] { return ReadVisualLinkStatement(); });
}

int VYN_neticaSpeaker::ReadVisualLinkStatement() {
  if (IsVisualLinkField() == 1) return ReadVisualLinkField();
  if (token.kind == kIdentifier) return SkipStatement();
  return LogTokenError("Unknown Visual Link Statement");
}

int VYN_neticaSpeaker::ReadVisualLinkField() { return SkipStatement(); }

// Reading: nodes

int VYN_neticaSpeaker::ReadNode() {
  // A node block must start with "node"; the rest is read by the base's ReadNodeBody with
  // ReadNodeStatement for each statement.
  int res = MatchError(kIdentifier, "node");
  if (res != VYN_NO_ERROR) return res;
  // Kind bits gathered for the previous node must not leak into this one.
  nodeKind = kChanceKind;
  // Filled in by ReadNodeBody with the handle of the node made for this block.
  int handle = -1;
  // A node that never got a definition (only kind, title and comment, or a
  // kind the engine has no definition for) is dropped without a message.
  return ReadNodeBody(
      VYN_NO_DEFINITION, [this](int h) { return ReadNodeStatement(h); }, handle, false);
}

int VYN_neticaSpeaker::ReadNodeStatement(int handle) {
  // Node fields first, then the user and visual blocks and the skipped program words; anything
  // else is logged.
  if (IsNodeField() == 1) return ReadNodeField(handle);
  if (IsUserNode() == 1) return ReadUserNode(handle);
  if (IsVisualNode() == 1) return ReadVisualNode(handle);
  if (IsOneOf(kSkippedNodeWords) == 1) return SkipStatement();
  return LogTokenError("Unknown Node Statement");
}

// Changes nodeKind by the current token. Starting from a discrete chance node, DECISION gives
// discrete and decision; UTILITY replaces every bit, discrete included; NATURE clears decision and
// utility and keeps the rest.
int VYN_neticaSpeaker::IdentifyNodeKind() {
  if (CompareToken("NATURE")) {
    nodeKind &= ~(VYN_TYPE_DECISION | VYN_TYPE_UTILITY);
  } else if (CompareToken("DECISION")) {
    nodeKind &= ~(VYN_TYPE_CHANCE | VYN_TYPE_DETERMINISTIC | VYN_TYPE_UTILITY);
    nodeKind |= VYN_TYPE_DECISION;
  } else if (CompareToken("UTILITY")) {
    nodeKind = VYN_TYPE_UTILITY;
  } else if (CompareToken("ASSUME")) {
    nodeKind = kChanceKind;
    // ASSUME also restores the default kind, so later fields build a chance node.
    return LogFileReadingError(VYN_OUT_OF_RANGE, "ERROR: nodes of type ASSUME not supported (yet)");
  } else {
    // An unknown word is answered without a message; ReadNodeField logs it with the word.
    return VYN_OUT_OF_RANGE;
  }
  return VYN_NO_ERROR;
}

int VYN_neticaSpeaker::IdentifyNodeChanceness() {
  // Only chance and deterministic nodes take this field: for a decision or utility node it is
  // accepted and changes nothing.
  if ((nodeKind & (VYN_TYPE_CHANCE | VYN_TYPE_DETERMINISTIC)) == 0) return VYN_NO_ERROR;
  if (CompareToken("CHANCE")) {
    // Chance and deterministic exclude each other: setting one clears the other.
    nodeKind = (nodeKind | VYN_TYPE_CHANCE) & ~VYN_TYPE_DETERMINISTIC;
  } else if (CompareToken("DETERMIN")) {
    nodeKind = (nodeKind | VYN_TYPE_DETERMINISTIC) & ~VYN_TYPE_CHANCE;
  } else {
    return VYN_OUT_OF_RANGE;
  }
  return VYN_NO_ERROR;
}

// The node's definition, made on first use from nodeKind; later kind, discrete or chance fields no
// longer change it.
VYN_nodeDefinition* VYN_neticaSpeaker::DefinitionOf(int handle, int& status) {
  status = VYN_NO_ERROR;
  VYN_node* node = network->GetNode(handle);
  if (node == nullptr) {
    status = VYN_OUT_OF_RANGE;
    return nullptr;
  }
  // Once a definition exists it is answered as it stands.
  if (node->Definition() != nullptr) return node->Definition();
  // A continuous node marked neither chance nor deterministic is an
  // equation node as well.
  const int type = nodeKind == VYN_TYPE_CHANCE ? VYN_TYPE_DETERMINISTIC : nodeKind;
  // Bits of no kind (a utility node made natural) name no definition.
  status = type != VYN_NO_DEFINITION ? node->CreateDefinition(type) : VYN_OUT_OF_RANGE;
  // A value of the same type is made once the definition is.
  if (status == VYN_NO_ERROR) status = node->CreateValue(type);
  // On failure the node is left with no definition and the message names the node; the caller
  // returns the status.
  if (status != VYN_NO_ERROR) {
    node->CreateDefinition(VYN_NO_DEFINITION);
    LogReadError(status, "ERROR: Type of node [" + std::string(node->GetId()) + "] unsupported");
    return nullptr;
  }
  return node->Definition();
}

int VYN_neticaSpeaker::ReadNodeField(int handle) {
  VYN_node* node = network->GetNode(handle);
  // A handle without a node skips the statement.
  if (node == nullptr) return SkipStatement();

  int res = ReadField("kind", kIdentifier);
  if (res == VYN_NO_ERROR) {
    // The word is kept for the message before IdentifyNodeKind is asked.
    const std::string word = token.text;
    if (IdentifyNodeKind() == VYN_NO_ERROR) return VYN_NO_ERROR;
    return LogReadError(VYN_OUT_OF_RANGE, "ERROR: '" + word + "' : Unknown Node Type");
  }
  if (res != VYN_FIELD_NOT_MATCHED) return res;

  int discrete = 0;
  res = ReadBooleanField("discrete", discrete);
  if (res == VYN_NO_ERROR) {
    // TRUE sets the discrete bit and FALSE clears it, whatever the kind bits are.
    nodeKind = discrete != 0 ? nodeKind | VYN_TYPE_DISCRETE : nodeKind & ~VYN_TYPE_DISCRETE;
    return VYN_NO_ERROR;
  }
  if (res != VYN_FIELD_NOT_MATCHED) return res;

  res = ReadField("chance", kIdentifier);
  if (res == VYN_NO_ERROR) {
    if (IdentifyNodeChanceness() == VYN_NO_ERROR) return VYN_NO_ERROR;
    // Unknown chanceness words are logged here with the token's text.
    return LogReadError(VYN_OUT_OF_RANGE, "ERROR: '" + std::string(token.text) + "' : Unknown Node Type");
  }
  if (res != VYN_FIELD_NOT_MATCHED) return res;

  res = ReadField("title", kString);
  // Netica's title becomes the node's name in its header, not its id.
  if (res == VYN_NO_ERROR) return LogFileReadingError(node->Info()->header.SetName(token.text), nullptr);
  if (res != VYN_FIELD_NOT_MATCHED) return res;
  res = ReadField("comment", kString);
  if (res == VYN_NO_ERROR) return LogFileReadingError(node->Info()->header.SetComment(token.text), nullptr);
  if (res != VYN_FIELD_NOT_MATCHED) return res;
  int states = 0;
  // numstates is read for its check only; the number of states comes from the states field.
  res = ReadIntField("numstates", states);
  if (res != VYN_FIELD_NOT_MATCHED) return res;

  // Every later field needs the definition, made now from the kind read so
  // far.
  if (DefinitionOf(handle, res) == nullptr) return res;
  // Each reader matches its own NAME "="; the test here only peeks.
  if (IsToken("parents") == 1) return ReadParents(handle);
  if (IsToken("states") == 1) return ReadStates(handle);
  if (IsToken("levels") == 1) return ReadLevels(handle);
  if (IsToken("equation") == 1) return ReadEquation(handle);
  if (IsToken("probs") == 1) return ReadProbabilities(handle);
  if (IsToken("functable") == 1) return ReadFunctionTable(handle);
  // Fields such as measure, units, inputs or position are skipped.
  return SkipStatement();
}

int VYN_neticaSpeaker::ReadParents(int handle) {
  // "parents" "=" and a list of identifiers.
  int res = MatchAssignment("parents");
  if (res != VYN_NO_ERROR) return res;
  VYN_stringArray ids;
  // ReportListFailure turns a list failure into the answered status.
  res = ReportListFailure(ReadStringList(ids));
  if (res != VYN_NO_ERROR) return res;
  const std::string child = network->GetNode(handle)->GetId();
  // The field answers the status of its last arc.
  for (int i = 0; i < ids.NumItems(); ++i) {
    const std::string parent = ids.Subscript(i);
    // FindNode gives the handle of the parent by identifier; AddArc reports a parent it cannot
    // link.
    res = network->AddArc(network->FindNode(parent.c_str()), handle, VYN_ARC_NORMAL);
    if (res != VYN_NO_ERROR) {
      LogReadError(res, "ERROR: Couldn't add arc from node [" + parent + "] to node [" + child + "]");
    }
  }
  return res;
}

int VYN_neticaSpeaker::ReadStates(int handle) {
  int res = MatchAssignment("states");
  if (res != VYN_NO_ERROR) return res;
  VYN_stringArray names;
  res = ReportListFailure(ReadStringList(names));
  if (res != VYN_NO_ERROR) return res;
  VYN_nodeDefinition* def = network->GetNode(handle)->Definition();
  auto* equation = dynamic_cast<VYN_equation*>(def);
  // A discrete node takes the names as its outcomes.
  if (equation == nullptr) return LogFileReadingError(def->SetNumberOfOutcomes(names), nullptr);
  // An equation node's states are intervals of equal width over its range
  // (a levels field that follows gives their bounds).
  const double lower = equation->GetLowerBound();
  const double width = equation->GetUpperBound() - lower;
  const int n = names.NumItems();
  std::vector<std::pair<std::string, double>> intervals;
  // Interval i ends at lower + (i + 1) * width / n: a range 0 to 10 with three names gives upper
  // bounds 3.33, 6.67 and 10. An empty list makes no intervals.
  for (int i = 0; i < n; ++i) intervals.emplace_back(names.Subscript(i), lower + (i + 1) * width / n);
  return SetIntervals(handle, *equation, intervals);
}

int VYN_neticaSpeaker::SetIntervals(int handle, VYN_equation& equation,
                                    const std::vector<std::pair<std::string, double>>& intervals) {
  // The equation refuses intervals it cannot hold; the refusal is logged with the node's id.
  const int res = equation.SetDiscIntervals(intervals);
  if (res == VYN_NO_ERROR) return res;
  return LogReadError(res, "ERROR: Node [" + std::string(network->GetNode(handle)->GetId()) + "] : Invalid intervals");
}

int VYN_neticaSpeaker::ReadLevels(int handle) {
  int res = MatchAssignment("levels");
  if (res != VYN_NO_ERROR) return res;
  VYN_doubleArray levels;
  // "levels" "=" and a list of numbers, integers included.
  res = ReportListFailure(ReadDoubleList(levels));
  if (res != VYN_NO_ERROR) return res;
  VYN_node* node = network->GetNode(handle);
  // A discrete node's levels are the values of its states: not kept.
  auto* equation = dynamic_cast<VYN_equation*>(node->Definition());
  // Only an equation node keeps levels.
  if (equation == nullptr) return VYN_NO_ERROR;
  // The range and the upper bound of each interval: m + 1 numbers for m
  // intervals.
  std::vector<std::pair<std::string, double>> intervals = equation->GetDiscIntervals();
  const int m = static_cast<int>(intervals.size());
  // Exactly one more level than intervals: two intervals need three levels, one more or less is
  // logged with the counts.
  if (levels.NumItems() != m + 1) return LogWrongCount(node->GetId(), m + 1LL, levels.NumItems());
  // Level i + 1 is the upper bound of interval i: levels (0, 5, 10) give intervals ending at 5 and
  // 10 over the range 0 to 10.
  for (int i = 0; i < m; ++i) intervals[static_cast<std::size_t>(i)].second = levels.Subscript(i + 1);
  // The old range is saved so that a refusal can put it back.
  const double lower = equation->GetLowerBound();
  const double upper = equation->GetUpperBound();
  // The first and last levels become the range before the intervals are set, so the intervals are
  // checked against the new range.
  equation->SetBounds(levels.Subscript(0), levels.Subscript(m));
  // With no intervals only the range changes.
  if (m == 0) return VYN_NO_ERROR;
  res = SetIntervals(handle, *equation, intervals);
  // Refused intervals leave the node as it was, range included.
  if (res != VYN_NO_ERROR) equation->SetBounds(lower, upper);
  return res;
}

int VYN_neticaSpeaker::ReadEquation(int handle) {
  int res = MatchAssignment("equation");
  // The equation is one string token after the "=".
  if (res == VYN_NO_ERROR) res = MatchError(kString, nullptr);
  if (res != VYN_NO_ERROR) return res;
  VYN_node* node = network->GetNode(handle);
  // A discrete node's equation is not kept: its table is.
  auto* equation = dynamic_cast<VYN_equation*>(node->Definition());
  if (equation == nullptr) return VYN_NO_ERROR;
  std::string translated;
  std::string error;
  // The right side is translated; the variable and parents on the left are dropped.
  res = TranslateNeticaEquation(token.text, translated, error);
  if (res != VYN_NO_ERROR) return LogReadError(res, error);
  int position = 0;
  // A refusal is logged by the definition.
  return equation->SetEquation(std::string(node->GetId()) + "=(" + translated + ")", &position, &error);
}

int VYN_neticaSpeaker::ReadProbabilities(int handle) {
  int res = MatchAssignment("probs");
  if (res != VYN_NO_ERROR) return res;
  VYN_doubleArray values;
  // The depth is passed but ReadNestedList follows the parentheses themselves, so every number is
  // gathered flat in file order.
  res = ReadListOfDoubleList(values, network->NumParents(handle, VYN_ARC_NORMAL) + 1);
  if (res != VYN_NO_ERROR) return res;
  // An equation node's probabilities are read to keep the analyser in step and then dropped.
  if (network->GetNode(handle)->Definition()->GetType() == VYN_EQUATION) return VYN_NO_ERROR;
  // The count must match the table's size before anything is stored.
  return SetNumbers(handle, values);
}

int VYN_neticaSpeaker::ReadFunctionTable(int handle) {
  int res = MatchAssignment("functable");
  if (res != VYN_NO_ERROR) return res;
  VYN_node* node = network->GetNode(handle);
  VYN_nodeDefinition* def = node->Definition();
  // One nesting level per parent; as with probs, the parentheses decide what is read.
  const int depth = network->NumParents(handle, VYN_ARC_NORMAL);
  // A definition without the discrete bit (a utility table) takes numbers; a discrete one takes
  // state names.
  if ((def->GetType() & VYN_TYPE_DISCRETE) == 0) {
    // A utility table's numbers.
    VYN_doubleArray values;
    res = ReadListOfDoubleList(values, depth);
    // An equation node's numbers are read and dropped.
    if (res != VYN_NO_ERROR || def->GetType() == VYN_EQUATION) return res;
    return SetNumbers(handle, values);
  }
  // The resulting state of each parent configuration; a decision's policy
  // is not kept.
  VYN_stringArray names;
  res = ReadListOfStringList(names, depth);
  // A decision's (list) policy is read and dropped.
  if (res != VYN_NO_ERROR || def->GetType() == VYN_LIST) return res;
  VYN_Dmatrix* table = nullptr;
  const int outcomes = def->GetNumberOfOutcomes();
  // One name per parent configuration: the table's size over the number of outcomes. A binary node
  // with two binary parents has a table of 8, so 4 names are needed. No table or no outcomes needs
  // 0.
  const int columns = def->GetDefinition(&table) == VYN_NO_ERROR && table != nullptr && outcomes > 0
                          ? table->GetSize() / outcomes
                          : 0;
  if (names.NumItems() != columns) return LogWrongCount(node->GetId(), columns, names.NumItems());
  // A name that is no state would silently stand for the first one.
  const VYN_idArray* outcomeNames = def->GetOutcomesNames();
  // Each name is checked against the node's outcomes before the definition is set.
  for (int i = 0; outcomeNames != nullptr && i < names.NumItems(); ++i) {
    if (outcomeNames->FindPosition(names.Subscript(i)) < 0) {
      return LogReadError(VYN_OUT_OF_RANGE, "ERROR: '" + std::string(names.Subscript(i)) + "' : Unknown State");
    }
  }
  // The definition turns the names into its table.
  return LogFileReadingError(def->SetDefinition(names), nullptr);
}

int VYN_neticaSpeaker::SetNumbers(int handle, const VYN_doubleArray& values) {
  VYN_node* node = network->GetNode(handle);
  VYN_nodeDefinition* def = node->Definition();
  // A kind without a table (a decision) takes no numbers.
  VYN_Dmatrix* table = nullptr;
  // A definition without a table counts as size 0, so it accepts only an empty list.
  const int size = def->GetDefinition(&table) == VYN_NO_ERROR && table != nullptr ? table->GetSize() : 0;
  // For a node of three states with one binary parent, 6 numbers are needed; another count is
  // logged with both numbers.
  if (values.NumItems() != size) return LogWrongCount(node->GetId(), size, values.NumItems());
  if (size == 0) return VYN_NO_ERROR;
  // The numbers are handed to the definition in file order.
  return LogFileReadingError(def->SetDefinition(values), nullptr);
}

int VYN_neticaSpeaker::ReadUserNode(int handle) {
  // "user" and its name, then a block of KEY = "VALUE" statements.
  int res = MatchError(kIdentifier, "user");
  if (res == VYN_NO_ERROR) res = MatchError(kIdentifier, nullptr);
  if (res != VYN_NO_ERROR) return res;
  return ReadSkippedBlock([this, handle] { return ReadUserNodeStatement(handle); });
}

int VYN_neticaSpeaker::ReadUserNodeStatement(int handle) {
  std::string key;
  std::string value;
  // Any failure of the pair ends the statement with MatchError's status.
  int res = ReadTokenStringPair(key, value);
  if (res != VYN_NO_ERROR) return res;
  VYN_node* node = network->GetNode(handle);
  // A handle without a node consumes the pair and drops it.
  if (node == nullptr) return VYN_NO_ERROR;
  // Each pair is added to the node's user properties; the status of the addition is logged.
  return LogFileReadingError(node->Info()->userProperties.AddProperty(key.c_str(), value.c_str()), nullptr);
}

int VYN_neticaSpeaker::ReadTokenStringPair(std::string& key, std::string& value) {
  // An identifier, "=" and a string, each required in that order.
  int res = MatchError(kIdentifier, nullptr);
  if (res != VYN_NO_ERROR) return res;
  key = token.text;
  res = MatchError(kPunctuator, "=");
  if (res == VYN_NO_ERROR) res = MatchError(kString, nullptr);
  if (res != VYN_NO_ERROR) return res;
  value = token.text;
  return VYN_NO_ERROR;
}

int VYN_neticaSpeaker::ReadVisualNode(int handle) {
  // "visual" and its name, then the node's visual block.
  int res = MatchError(kIdentifier, "visual");
  if (res == VYN_NO_ERROR) res = MatchError(kIdentifier, nullptr);
  if (res != VYN_NO_ERROR) return res;
  return ReadSkippedBlock([this, handle] { return ReadVisualNodeStatement(handle); });
}

int VYN_neticaSpeaker::ReadVisualNodeStatement(int handle) {
  if (IsVisualNodeField() == 1) return ReadVisualNodeField(handle);
  // A link block nested in the node's visual block.
  if (IsVisualLink() == 1) return ReadVisualLink();
  if (token.kind == kIdentifier) return SkipStatement();
  return LogTokenError("Unknown Visual Node Statement");
}

int VYN_neticaSpeaker::ReadVisualNodeField(int handle) {
  VYN_node* node = network->GetNode(handle);
  if (node == nullptr) return SkipStatement();
  // Center and size are written into the node's screen rectangle.
  VYN_rectangle& position = node->Info()->screenInfo.position;
  VYN_intArray values;
  // At least two numbers are needed; more are accepted and ignored.
  int res = ReadIntegerList("center", values);
  if (res == VYN_NO_ERROR) {
    if (values.NumItems() < 2) return LogFileReadingError(VYN_OUT_OF_RANGE, "ERROR: Wrong Center Coordinates");
    position.center_X = values.Subscript(0);
    position.center_Y = values.Subscript(1);
    return VYN_NO_ERROR;
  }
  if (res != VYN_FIELD_NOT_MATCHED) return res;
  // Reached only when center was not next, so the array is still empty here.
  res = ReadIntegerList("size", values);
  if (res == VYN_NO_ERROR) {
    if (values.NumItems() < 2) return LogFileReadingError(VYN_OUT_OF_RANGE, "ERROR: Wrong Size Values");
    position.width = values.Subscript(0);
    position.height = values.Subscript(1);
    return VYN_NO_ERROR;
  }
  if (res != VYN_FIELD_NOT_MATCHED) return res;
  return SkipStatement();
}

// Reading: lists

int VYN_neticaSpeaker::ReadNestedList(int kind, const std::function<int()>& take) {
  // A list nested to any depth: starts with "(" and ends at the ")" that brings the level back to
  // 0. "((0.2, 0.8), (0.5, 0.5))" hands 0.2, 0.8, 0.5 and 0.5 to take in order.
  int res = MatchError(kPunctuator, "(");
  if (res != VYN_NO_ERROR) return res;
  // A comma may follow an element or a sub-list, nothing else.
  bool commaAllowed = false;
  for (int level = 1; level > 0;) {
    // Peek loads the next token without consuming it, and fails when the input ends inside the
    // list.
    res = Peek();
    if (res != VYN_NO_ERROR) return res;
    const bool element =
        token.kind == kind || (kind == VYN_TOKEN_REAL_NUMBER && token.kind == VYN_TOKEN_INTEGER);
    if (element) {
      // take reads the current token before it is consumed below.
      res = take();
      if (res != VYN_NO_ERROR) return res;
      commaAllowed = true;
    } else if (token.kind == kPunctuator && CompareToken("(")) {
      level++;
      commaAllowed = false;
    } else if (token.kind == kPunctuator && CompareToken(")")) {
      level--;
      commaAllowed = true;
    } else if (commaAllowed && token.kind == kPunctuator && CompareToken(",")) {
      commaAllowed = false;
    } else {
      // Any other token ends the list with a logged error.
      return LogTokenError("Unexpected");
    }
    // Every accepted token is consumed here, after its case was decided.
    analyzer->Match();
  }
  return VYN_NO_ERROR;
}

int VYN_neticaSpeaker::ReadListOfDoubleList(VYN_doubleArray& values, int) {
  return ReadNestedList(VYN_TOKEN_REAL_NUMBER, [this, &values] {
    double value = 0;
    StringToDouble(token.text, value);
    // Adding can only fail for memory, logged as such.
    return values.Add(value) == VYN_NO_ERROR ? VYN_NO_ERROR : LogFileReadingError(VYN_OUT_OF_MEMORY, nullptr);
  });
}

int VYN_neticaSpeaker::ReadListOfIntegerList(VYN_intArray& values, int) {
  return ReadNestedList(kInteger, [this, &values] {
    int value = 0;
    StringToInt(token.text, value);
    return values.Add(value) == VYN_NO_ERROR ? VYN_NO_ERROR : LogFileReadingError(VYN_OUT_OF_MEMORY, nullptr);
  });
}

int VYN_neticaSpeaker::ReadListOfStringList(VYN_stringArray& values, int) {
  // The array must be ready before anything is read.
  if (!values.IsReady()) return VYN_OBJECT_NOT_READY;
  return ReadNestedList(kIdentifier, [this, &values] {
    return values.Add(token.text) == VYN_NO_ERROR ? VYN_NO_ERROR : LogFileReadingError(VYN_OUT_OF_MEMORY, nullptr);
  });
}

int VYN_neticaSpeaker::ReadListOfDoubleList(const char* name, VYN_doubleArray& values, int depth) {
  // A null name reads nothing and answers 0.
  if (name == nullptr) return VYN_NO_ERROR;
  // NAME "=" before the list; VYN_FIELD_NOT_MATCHED when the name is not next.
  int res = MatchAssignment(name);
  if (res != VYN_NO_ERROR) return res;
  return ReadListOfDoubleList(values, depth);
}

int VYN_neticaSpeaker::ReadListOfIntegerList(const char* name, VYN_intArray& values, int depth) {
  if (name == nullptr) return VYN_NO_ERROR;
  int res = MatchAssignment(name);
  if (res != VYN_NO_ERROR) return res;
  return ReadListOfIntegerList(values, depth);
}

int VYN_neticaSpeaker::ReadListOfStringList(const char* name, VYN_stringArray& values, int depth) {
  if (name == nullptr) return VYN_NO_ERROR;
  int res = MatchAssignment(name);
  if (res != VYN_NO_ERROR) return res;
  return ReadListOfStringList(values, depth);
}

int VYN_neticaSpeaker::ReadIntegerList(const char* name, VYN_intArray& list) {
  if (name == nullptr) return VYN_NO_ERROR;
  int res = MatchAssignment(name);
  if (res != VYN_NO_ERROR) return res;
  // The list's failure is answered through ReportListFailure.
  return ReportListFailure(ReadIntegerList(list));
}

int VYN_neticaSpeaker::ReadStringList(const char* name, VYN_stringArray& list) {
  if (name == nullptr) return VYN_NO_ERROR;
  int res = MatchAssignment(name);
  if (res != VYN_NO_ERROR) return res;
  return ReportListFailure(ReadStringList(list));
}

// Writing

// The layout: the header comment, "bnet" and its block at one level of four
// blanks: the net fields, an empty visual block, then each node between
// empty lines, parents first. A block's closing "};" stands at its inner
// level, as the Netica program writes it.

const char* VYN_neticaSpeaker::GetNodeKind(int bits) {
  // Decision is tested before chance and deterministic, which is tested before utility: bits
  // holding both decision and chance give "DECISION".
  if ((bits & VYN_TYPE_DECISION) != 0) return "DECISION";
  if ((bits & (VYN_TYPE_CHANCE | VYN_TYPE_DETERMINISTIC)) != 0) return "NATURE";
  if ((bits & VYN_TYPE_UTILITY) != 0) return "UTILITY";
  // A type with none of these bits is logged; the caller writes no kind field.
  ErrorH.LogError(VYN_OUT_OF_RANGE, "ERROR: Unsupported node type");
  return nullptr;
}

const char* VYN_neticaSpeaker::GetNodeChanceness(int bits) {
  if ((bits & VYN_TYPE_CHANCE) != 0) return "CHANCE";
  if ((bits & VYN_TYPE_DETERMINISTIC) != 0) return "DETERMIN";
  // Neither chance nor deterministic: null.
  return nullptr;
}

// 0 when a multi-attribute utility node is present, else 1.
int VYN_neticaSpeaker::CanWriteNetwork() const { return HasNodeOfType(VYN_MAU) ? 0 : 1; }

// Only the main submodel's id is written.
bool VYN_neticaSpeaker::WritesSubmodelId(int handle) const { return handle == VYN_MAIN_SUBMODEL; }

int VYN_neticaSpeaker::WriteNetwork(const char* path) {
  // Every node is checked before the file is opened: a write never stops
  // half-way, nor leaves a node's table out. Multi-attribute utility nodes
  // (CanWriteNetwork) are among the kinds refused.
  const int refused =
      FindFirstNode([](const VYN_nodeDefinition* def) { return def == nullptr || !IsWritableKind(def->GetType()); });
  // RefuseNetwork gets the message, the first node refused and the format's name.
  if (refused >= 0) return RefuseNetwork(kRefusal, refused, "Netica");
  // A network the text writer cannot hold ends here, before the file is opened.
  const int res = CheckTextWritable("Netica");
  if (res != VYN_NO_ERROR) return res;
  // The net is written through the base's WriteFileSafely, with four blanks per level of
  // indentation.
  const int written = WriteFileSafely(path, [this] {
    outputFile.SetIndentSize(4);
    return WriteNet();
  });
  // A dynamic network gets a notice that its temporal part is left out.
  return NoteTemporalLeftOut(written, "Netica");
}

int VYN_neticaSpeaker::WriteStartBlock(const char* name) {
  // A null name writes nothing and changes no level.
  if (name == nullptr) return VYN_NO_ERROR;
  outputFile.WriteIndented(name, 2);
  outputFile.WriteWithoutBreaking(" {\n", 2);
  // Statements inside the block stand one level deeper.
  return outputFile.IncreaseIndent();
}

int VYN_neticaSpeaker::WriteEndBlock() {
  // The "};" is written at the inner level before the indentation goes back, as the layout above
  // says.
  outputFile.WriteIndented("};\n", 2);
  outputFile.DecreaseIndent();
  return outputFile.GetStatus();
}

// Netica's literal strings continue on the next line with a backslash; this is turned on while a
// literal is written and off after it.
int VYN_neticaSpeaker::WritingLiteralString() { return ContinueLiteralsWithBackslash(true); }

int VYN_neticaSpeaker::LiteralStringWroten() { return ContinueLiteralsWithBackslash(false); }

int VYN_neticaSpeaker::WriteNet() {
  // A fixed first line and an empty one lead the file.
  outputFile.WriteWithoutBreaking("// ~->[DNET-1]->~\n\n", 2);
  outputFile.WriteWithoutBreaking("bnet ", 2);
  // The network's id, or kUnnamedNetwork when it has none.
  outputFile.WriteWithoutBreaking(IdOr(network->Header().GetId(), kUnnamedNetwork), 2);
  outputFile.WriteWithoutBreaking(" {\n", 2);
  outputFile.IncreaseIndent();
  int res = WriteNetStatements();
  // The indentation goes back before the status is checked, so a failure leaves it balanced.
  outputFile.DecreaseIndent();
  if (res != VYN_NO_ERROR) return res;
  // The net's "};" stands at the outer level, unlike the blocks inside it.
  outputFile.WriteWithoutBreaking("};\n", 2);
  return outputFile.GetStatus();
}

int VYN_neticaSpeaker::WriteNetStatements() {
  // Net fields first, then each node.
  int res = WriteNetFields();
  if (res != VYN_NO_ERROR) return res;
  return WriteNodes();
}

int VYN_neticaSpeaker::WriteNetFields() {
  // Title, comment and author are quoted and escaped.
  WriteField("title", network->Header().GetName(), 1, 1);
  WriteField("comment", network->Header().GetComment(), 1, 1);
  WriteField("author", network->Creation().GetCreator(), 1, 1);
  // An empty visual block named V1.
  WriteStartBlock("visual V1");
  return WriteEndBlock();
}

int VYN_neticaSpeaker::WriteNodes() {
  // WriteEachNode calls WriteNode for each node in turn.
  return WriteEachNode([this](int handle) { return WriteNode(handle); });
}

int VYN_neticaSpeaker::WriteNode(int handle) {
  VYN_node* node = network->GetNode(handle);
  // A missing node or node information answers VYN_OUT_OF_RANGE before anything is written.
  if (node == nullptr || node->Info() == nullptr) return VYN_OUT_OF_RANGE;
  VYN_nodeDefinition* def = node->Definition();
  // Without a definition the type is VYN_NO_DEFINITION, for which GetNodeKind logs and no kind is
  // written.
  const int type = def != nullptr ? def->GetType() : VYN_NO_DEFINITION;
  const VYN_nodeInfo& info = *node->Info();
  outputFile.WriteIndented("node ", 2);
  outputFile.WriteWithoutBreaking(IdOr(node->GetId(), kUnnamedNode), 2);
  outputFile.WriteWithoutBreaking(" {\n", 2);
  outputFile.IncreaseIndent();

  // Kind, discrete and chance are written before the parents and tables, the order in which
  // ReadNodeField needs them to make the right definition.
  const char* kind = GetNodeKind(type);
  if (kind != nullptr) WriteField("kind", kind, 0, 0);
  WriteBooleanField("discrete", type & VYN_TYPE_DISCRETE);
  WriteField("chance", GetNodeChanceness(type), 0, 0);
  WriteField("title", info.header.GetName(), 1, 1);
  WriteField("comment", info.header.GetComment(), 1, 1);

  VYN_stringArray parents;
  const VYN_intArray& handles = network->GetParents(handle, VYN_ARC_NORMAL);
  // Parents in arc order, the order of the table's dimensions.
  for (int i = 0; i < handles.NumItems(); ++i) {
    const VYN_node* parent = network->GetNode(handles.Subscript(i));
    // A handle without a node, or a node without an id, is written as "UnknownParent".
    NoteWriteFailure(parents.Add(IdOr(parent != nullptr ? parent->GetId() : nullptr, kUnknownParent)));
  }
  // Written even when the list is empty.
  VYN_fileFormat::WriteStringList("parents", parents, 0);
  if (def != nullptr) {
    // A failure of the table stops the node before its closing "};".
    int res = WriteDefinition(*def);
    if (res != VYN_NO_ERROR) return res;
  }
  // An equation node goes out with its parents only.
  if (type == VYN_EQUATION) {
    // The node goes out with its parents only: what is lost is said once
    // per node, and the write goes on.
    const std::string notice = "Node " + std::string(IdOr(node->GetId(), kUnnamedNode)) +
                               " (EQUATION): the Netica format keeps only its parents, not its equation; it reads "
                               "back with a default equation";
    // Logged as a notice with VYN_WRONG_NODE_TYPE; the answer of the write is not changed by it.
    ErrorH.LogError(VYN_WRONG_NODE_TYPE, notice.c_str());
  }

  const VYN_userProperties& properties = info.userProperties;
  // The user block is written only when there is at least one property.
  if (properties.GetNumberOfProperties() > 0) {
    WriteStartBlock("user U1");
    for (int i = 0; i < properties.GetNumberOfProperties(); ++i) {
      // Each property as NAME = "VALUE" with the value escaped.
      WriteTokenStringPair(properties.GetPropertyName(i), properties.GetPropertyValue(i));
    }
    WriteEndBlock();
  }
  // The node's visual block holds its center only; its size is not written.
  WriteStartBlock("visual V1");
  VYN_intArray center;
  center.Add(info.screenInfo.position.center_X);
  center.Add(info.screenInfo.position.center_Y);
  VYN_fileFormat::WriteIntList("center", center, 0);
  WriteEndBlock();

  // The node's "};" stands at its inner level, as the blocks' do.
  outputFile.WriteIndented("};", 2);
  outputFile.DecreaseIndent();
  return outputFile.GetStatus();
}

int VYN_neticaSpeaker::WriteTokenStringPair(const char* key, const char* value) {
  // A null key writes nothing; a null value is written as an empty string.
  if (key == nullptr) return VYN_NO_ERROR;
  outputFile.WriteIndented(key, 2);
  outputFile.WriteWithoutBreaking(" = \"", 2);
  // The value is written escaped between the quotes.
  WriteString(value != nullptr ? value : "", 1);
  return outputFile.WriteWithoutBreaking("\";\n", 2);
}

int VYN_neticaSpeaker::WriteDefinition(VYN_nodeDefinition& definition) {
  // The type decides the writer; a definition whose class does not match its type, and any other
  // type (an equation), writes nothing and answers 0.
  switch (definition.GetType()) {
    case VYN_CPT:
      if (auto* cpt = dynamic_cast<VYN_cpt*>(&definition)) return WriteCPTDefinition(*cpt);
      break;
    case VYN_TABLE:
      if (auto* table = dynamic_cast<VYN_table*>(&definition)) return WriteTABLEDefinition(*table);
      break;
    case VYN_LIST:
      if (auto* list = dynamic_cast<VYN_list*>(&definition)) return WriteLISTDefinition(*list);
      break;
    case VYN_TRUTHTABLE:
      if (auto* truth = dynamic_cast<VYN_truthTable*>(&definition)) return WriteTRUTHTABLEDefinition(*truth);
      break;
    case VYN_NOISY_MAX:
      if (auto* noisy = dynamic_cast<VYN_noisyMAX*>(&definition)) return WriteNOISYMAXDefinition(*noisy);
      break;
    case VYN_NOISY_ADDER: {
      // Written as the table derived from its parameters, like noisy-MAX.
      VYN_Dmatrix* table = nullptr;
      // Noisy-adder's table is asked from the definition itself, then written as a chance table.
      const int res = definition.GetDefinition(&table);
      if (res != VYN_NO_ERROR) return res;
      return WriteChanceTable(definition, table);
    }
    default:
      break;
  }
  return VYN_NO_ERROR;
}

int VYN_neticaSpeaker::WriteTableField(const char* name, const std::function<int()>& body) {
  // "NAME =" and a line feed, the body one level deeper, then ";" with a line feed.
  outputFile.WriteIndented(name, 2);
  outputFile.WriteWithoutBreaking(" = \n", 2);
  outputFile.IncreaseIndent();
  outputFile.WriteIndent();
  int res = body();
  // The indentation goes back before the status is checked.
  outputFile.DecreaseIndent();
  if (res != VYN_NO_ERROR) return res;
  return outputFile.WriteWithoutBreaking(";\n", 2);
}

int VYN_neticaSpeaker::WriteChanceTable(VYN_nodeDefinition& definition, VYN_Dmatrix* table) {
  // Both the outcome names and the table are needed; either missing answers VYN_OUT_OF_RANGE.
  if (definition.GetOutcomesNames() == nullptr || table == nullptr) return VYN_OUT_OF_RANGE;
  // "states" is written before "probs" so that the reader knows the outcomes when it checks the
  // table's size.
  VYN_fileFormat::WriteStringList("states", *definition.GetOutcomesNames(), 0);
  // One flat dimension: the innermost list runs over the node's own states, the last dimension.
  return WriteTableField("probs", [this, table] { return WriteDoubleMatrix(*table, 0, 1); });
}

int VYN_neticaSpeaker::WriteCPTDefinition(VYN_cpt& definition) {
  VYN_Dmatrix* table = nullptr;
  // Any failure to get the table answers VYN_OUT_OF_RANGE.
  if (definition.GetDefinition(&table) != VYN_NO_ERROR) return VYN_OUT_OF_RANGE;
  return WriteChanceTable(definition, table);
}

int VYN_neticaSpeaker::WriteNOISYMAXDefinition(VYN_noisyMAX& definition) {
  // Noisy-MAX is written as its derived table.
  return WriteChanceTable(definition, definition.GetCpt());
}

int VYN_neticaSpeaker::WriteTABLEDefinition(VYN_table& definition) {
  VYN_Dmatrix* table = nullptr;
  if (definition.GetDefinition(&table) != VYN_NO_ERROR || table == nullptr) return VYN_OUT_OF_RANGE;
  // The last two dimensions form the innermost list: a table of 2 by 3 by 1 gives two lists of
  // three numbers.
  return WriteTableField("functable", [this, table] { return WriteDoubleMatrix(*table, 0, 2); });
}

int VYN_neticaSpeaker::WriteLISTDefinition(VYN_list& definition) {
  if (definition.GetOutcomesNames() == nullptr) return VYN_OUT_OF_RANGE;
  // Only the states: a decision's policy is not written.
  return VYN_fileFormat::WriteStringList("states", *definition.GetOutcomesNames(), 0);
}

int VYN_neticaSpeaker::WriteTRUTHTABLEDefinition(VYN_truthTable& definition) {
  if (definition.GetOutcomesNames() == nullptr) return VYN_OUT_OF_RANGE;
  // A table that its resulting states would not give back (an entry other
  // than 0 and 1, a column without one 1) keeps its numbers: the reader
  // sets probs on a deterministic node as they stand.
  if (!definition.IsDeterministic()) {
    VYN_Dmatrix* table = nullptr;
    if (definition.GetDefinition(&table) != VYN_NO_ERROR) return VYN_OUT_OF_RANGE;
    return WriteChanceTable(definition, table);
  }
  // Outcome names first, then the resulting state of each parent configuration.
  VYN_fileFormat::WriteStringList("states", *definition.GetOutcomesNames(), 0);
  return WriteTableField("functable", [this, &definition] { return WriteIntMatrixAsStringMatrix(definition); });
}

int VYN_neticaSpeaker::WriteNested(const std::vector<int>& sizes, std::size_t dim, int first,
                                   const std::function<void(int, std::string&)>& item) {
  // At the last level the items are written flat, separated by ", ", starting at index first.
  if (dim + 1 >= sizes.size()) {
    return WriteSeparatedItems(sizes.empty() ? 0 : sizes[dim], ", ",
                               [&item, first](int i, std::string& text) { item(first + i, text); });
  }
  // The number of items under one sub-list of this level: the product of the later sizes.
  long long block = 1;
  for (std::size_t d = dim + 1; d < sizes.size(); ++d) block *= sizes[d];
  outputFile.WriteWithoutBreaking("(", 2);
  // A sub-list on a new line stands under the first one of its level.
  const std::string align(dim + 1, ' ');
  for (int i = 0; i < sizes[dim]; ++i) {
    if (i > 0) {
      outputFile.WriteWithoutBreaking(",\n", 2);
      outputFile.WriteIndent();
      outputFile.WriteWithoutBreaking(align.c_str(), 2);
    }
    // Sub-list i starts block items further on: with sizes {2, 3}, the second sub-list starts at
    // first + 3.
    int res = WriteNested(sizes, dim + 1, first + static_cast<int>(i * block), item);
    if (res != VYN_NO_ERROR) return res;
  }
  return outputFile.WriteWithoutBreaking(")", 2);
}

int VYN_neticaSpeaker::WriteDoubleMatrix(VYN_Dmatrix& matrix, int firstDim, int flatDims) {
  // The walk starts at the table's first coordinates; their index is the first item written.
  VYN_sysCoordinates coordinates(matrix);
  coordinates.GoFirst();
  return WriteDoubleMatrix(matrix, coordinates, firstDim, flatDims);
}

int VYN_neticaSpeaker::WriteDoubleMatrix(VYN_Dmatrix& matrix, VYN_sysCoordinates& coordinates, int dim,
                                         int flatDims) {
  const int dimensions = matrix.GetNumberOfDimensions();
  // A starting dimension outside the table answers VYN_OUT_OF_RANGE.
  if (dim < 0 || dim >= dimensions) return VYN_OUT_OF_RANGE;
  // One size per nested level from dim on; the innermost list runs over the
  // last flatDims dimensions.
  std::vector<int> sizes;
  // The flat part never starts before dim. A table of 2 by 2 by 3 with one flat dimension gives
  // sizes {2, 2, 3}; with two flat dimensions {2, 6}.
  const int flatFrom = dimensions - flatDims > dim ? dimensions - flatDims : dim;
  for (int d = dim; d < flatFrom; ++d) sizes.push_back(matrix.GetSizeOfDimension(d));
  long long flat = 1;
  // The flat dimensions are multiplied into one size for the innermost list.
  for (int d = flatFrom; d < dimensions; ++d) flat *= matrix.GetSizeOfDimension(d);
  sizes.push_back(static_cast<int>(flat));
  const VYN_doubleArray& items = matrix.GetItems();
  return WriteNested(sizes, 0, coordinates.GetIndex(), [&items](int i, std::string& text) {
    char buffer[400];
    // An index past the items writes 0; each number is formatted into a buffer of 400 characters.
    DoubleToString(i < items.GetSize() ? items.Subscript(i) : 0.0, buffer, static_cast<int>(sizeof buffer));
    text = buffer;
  });
}

int VYN_neticaSpeaker::WriteIntMatrixAsStringMatrix(VYN_truthTable& definition) {
  VYN_Dmatrix* table = nullptr;
  VYN_stringArray names;
  if (definition.GetDefinition(&table) != VYN_NO_ERROR || table == nullptr) return VYN_OUT_OF_RANGE;
  // One resulting state name per parent configuration.
  const int res = definition.GetResultingStates(names);
  if (res != VYN_NO_ERROR) return res;
  // One level per parent, the innermost over the last parent; a node
  // without parents has one entry.
  std::vector<int> sizes;
  // Every dimension but the last (the node's states): two parents of 2 and 3 states give sizes {2,
  // 3} and six names.
  for (int d = 0; d + 1 < table->GetNumberOfDimensions(); ++d) sizes.push_back(table->GetSizeOfDimension(d));
  // Without parents one level of one name.
  if (sizes.empty()) sizes.push_back(1);
  return WriteNested(sizes, 0, 0, [&names](int i, std::string& text) {
    const char* name = names.Subscript(i);
    // A missing name is written as an empty text.
    text = name != nullptr ? name : "";
  });
}

// Writes nothing and answers 0.
int VYN_neticaSpeaker::WriteIntMatrixAsStringMatrix(VYN_truthTable&, VYN_sysCoordinates&) { return VYN_NO_ERROR; }
