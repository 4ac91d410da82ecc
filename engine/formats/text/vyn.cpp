/*
 * Reads and writes a network in the engine's braced native text format: "net" ID "{" with net
 * fields, submodels, nodes and an OBSERVATION_COST block, closed by "};". On reading, each
 * statement is offered to a chain of field readers. A reader whose name is not next answers
 * VYN_FIELD_NOT_MATCHED and the next one is tried; a statement no reader takes is logged as
 * unknown, and a block whose end is out of place is skipped so the read goes on. A node is created
 * without a definition and its TYPE field makes one, while documentationCounter, noisyOr and
 * noisyAnd hold per-node state that ReadNode clears and the DEFINITION and EXTRA_DEFINITION
 * readers use. On writing, submodels come before nodes and nodes before costs because the reader
 * finds each by identifier, and kinds the format cannot fully hold are written by type with a
 * logged notice.
 */
#include "formats/text/vyn.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "definitions/cidefinition.h"
#include "definitions/defcast.h"
#include "definitions/defmau.h"
#include "definitions/defnoisymax.h"
#include "definitions/deftruthtable.h"
#include "foundation/dmatrix.h"
#include "foundation/doublearray.h"
#include "foundation/errorstrings.h"
#include "foundation/general.h"
#include "foundation/generalclases.h"
#include "foundation/idarray.h"
#include "foundation/intarray.h"
#include "foundation/rectanglearray.h"
#include "foundation/stringarray.h"
#include "network/extradefinition.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodecost.h"
#include "network/nodedef.h"
#include "network/submodel.h"

namespace {

// The words that IsNetField, IsNodeField and IsSubmodelField accept as the start of a field
// statement, each list ending with a null entry. A statement whose word is missing here goes to
// "Unknown ... Statement" even when a reader for it exists, so a new field needs both its entry
// here and its reader.
const char* const kNetFields[] = {"NUMSAMPLES",     "HEADER",  "CREATION",      "SCREEN",
                                  "WINDOWPOSITION", "BKCOLOR", "SCREENCOMMENT", "USER_PROPERTIES",
                                  "DOCUMENTATION",  "SHOWAS",  nullptr};
// Only membership matters: ReadNodeField tries its readers in its own order, not in the order of
// this list.
const char* const kNodeFields[] = {"TYPE",       "HEADER",           "SCREEN",        "TARGET",
                                   "SUBMODEL",   "USER_PROPERTIES",  "DOCUMENTATION", "PARENTS",
                                   "DEFINITION", "EXTRA_DEFINITION", nullptr};
const char* const kSubmodelFields[] = {"PARENT",  "HEADER",        "SCREEN", "WINDOWPOSITION",
                                       "BKCOLOR", "SCREENCOMMENT", nullptr};

// Short names of the token kinds handed to Match, MatchError and ReadField.
constexpr int kIdentifier = VYN_TOKEN_IDENTIFIER;
constexpr int kPunctuator = VYN_TOKEN_PUNCTUATOR;
constexpr int kString = VYN_TOKEN_STRING;

// The main submodel's identifier while a network block is read: "@" marks an
// identifier no file can hold.

std::string TextOf(const char* s) { return s != nullptr ? s : ""; }

// The number of items that a list statement of a DEFINITION block must hold
// for this definition, or -1 when the statement has no fixed length.
long long ListLength(VYN_nodeDefinition& def, const std::string& statement) {
  // Gives an expected count only for the statements that have one. PROBABILITIES expects the table
  // size (for a NOISY_MAX, the size of its CiWeights), RESULTINGSTATES the table size divided by
  // the outcome count, WEIGHTS the current weight list, and PWEIGHTS and NWEIGHTS of a CAST its
  // current weights. An answer of -1 makes the caller log the refusal without counts.
  const int type = def.GetType();
  VYN_Dmatrix* table = nullptr;
  if (statement == "PROBABILITIES") {
    if (type == VYN_NOISY_MAX) return static_cast<VYN_noisyMAX&>(def).GetCiWeights().GetSize();
    return def.GetDefinition(&table) == VYN_NO_ERROR && table != nullptr ? table->GetSize() : -1;
  }
  if (statement == "RESULTINGSTATES") {
    // One resulting outcome per column.
    const int outcomes = def.GetNumberOfOutcomes();
    if (def.GetDefinition(&table) != VYN_NO_ERROR || table == nullptr || outcomes < 1) return -1;
    // Example: 3 outcomes and one parent of 2 states give a table of 6 cells, so 6 / 3 = 2
    // resulting states are expected, one per parent configuration.
    return table->GetSize() / outcomes;
  }
  if (statement == "WEIGHTS") {
    VYN_doubleArray* weights = nullptr;
    return def.GetDefinition(&weights) == VYN_NO_ERROR && weights != nullptr ? weights->Length() : -1;
  }
  if (type == VYN_CAST && (statement == "PWEIGHTS" || statement == "NWEIGHTS")) {
    const auto& cast = static_cast<VYN_cast&>(def);
    return (statement == "PWEIGHTS" ? cast.GetPositiveWeights() : cast.GetNegativeWeights()).NumItems();
  }
  return -1;
}

}  // namespace

// The per-read state starts cleared; ReadNetwork clears it again for each read and ReadNode for
// each node.
VYN_vynSpeaker::VYN_vynSpeaker(VYN_network* net)
    : VYN_fileFormat(net),
      documentationCounter(0),
      noisyOr(false),
      noisyAnd(false) {}

VYN_vynSpeaker::~VYN_vynSpeaker() = default;

// Reading: helpers

int VYN_vynSpeaker::SkipToClosingBrace() {
  // Consumes tokens up to and including the "}" that closes a brace already open. Example: for the
  // rest "{ a } b }", depth rises to 1 at the first "{", falls back to 0 at its "}", and the
  // second "}", met at depth 0, ends the skip. When no such brace comes, Peek's status (end of
  // input or a lexing failure) is returned.
  int depth = 0;
  for (;;) {
    int res = Peek();
    if (res != VYN_NO_ERROR) return res;
    // Every token is consumed, but only punctuators can change the depth; identifiers, numbers and
    // strings are passed over.
    analyzer->Match();
    if (token.kind != VYN_TOKEN_PUNCTUATOR) continue;
    if (CompareToken("{")) depth++;
    if (CompareToken("}")) {
      if (depth == 0) return VYN_NO_ERROR;
      depth--;
    }
  }
}

template <typename Statement>
int VYN_vynSpeaker::ReadBlockBody(Statement statement) {
  // The answer is VYN_NO_ERROR whatever the statements did: each statement logs its own failure,
  // and a block whose closing is not where ReadEndBlock expects it is skipped with SkipBlock, so
  // reading goes on in the enclosing block.
  ReadStatements(statement);
  if (ReadEndBlock() != VYN_NO_ERROR) SkipBlock();
  return VYN_NO_ERROR;
}

// NAME "=" and "{". A null name consumes nothing and answers VYN_NO_ERROR. Otherwise
// MatchAssignment's status comes back unchanged, which the field chains compare with
// VYN_FIELD_NOT_MATCHED to decide whether the next reader gets the statement.
int VYN_vynSpeaker::ReadStartBlock(const char* name) {
  if (name == nullptr) return VYN_NO_ERROR;
  int res = MatchAssignment(name);
  if (res != VYN_NO_ERROR) return res;
  return MatchError(kPunctuator, "{");
}

// The four named list readers share one shape: a null name gives VYN_NO_ERROR without reading, a
// failed NAME "=" is passed back untouched so a chain can try its next field, and a list that
// fails partway is logged by ReportListFailure, its status returned.
int VYN_vynSpeaker::ReadStringList(const char* name, VYN_stringArray& list) {
  if (name == nullptr) return VYN_NO_ERROR;
  int res = MatchAssignment(name);
  if (res != VYN_NO_ERROR) return res;
  return ReportListFailure(ReadStringList(list));
}

// String literals rather than identifiers: used for FAULT_NAMES, FAULT_LABELS, STATECOMMENTS and
// STATEREPAIRINFO, whose items are free text.
int VYN_vynSpeaker::ReadStringLiteralList(const char* name, VYN_stringArray& list) {
  if (name == nullptr) return VYN_NO_ERROR;
  int res = MatchAssignment(name);
  if (res != VYN_NO_ERROR) return res;
  return ReportListFailure(ReadStringLiteralList(list));
}

int VYN_vynSpeaker::ReadDoubleList(const char* name, VYN_doubleArray& list) {
  if (name == nullptr) return VYN_NO_ERROR;
  int res = MatchAssignment(name);
  if (res != VYN_NO_ERROR) return res;
  return ReportListFailure(ReadDoubleList(list));
}

int VYN_vynSpeaker::ReadIntegerList(const char* name, VYN_intArray& list) {
  if (name == nullptr) return VYN_NO_ERROR;
  int res = MatchAssignment(name);
  if (res != VYN_NO_ERROR) return res;
  return ReportListFailure(ReadIntegerList(list));
}

// Keyword tests of the next token. The callers act only on an answer of 1, so both 0 and a status
// for the end of input fall through to the next test.
int VYN_vynSpeaker::IsNet() { return IsToken("net"); }
int VYN_vynSpeaker::IsNode() { return IsToken("node"); }
int VYN_vynSpeaker::IsSubmodel() { return IsToken("submodel"); }
// The observation-cost block starts with its field name, OBSERVATION_COST, not with a lowercase
// keyword like net, node and submodel.
int VYN_vynSpeaker::IsCost() { return IsToken("OBSERVATION_COST"); }
int VYN_vynSpeaker::IsNetField() { return IsOneOf(kNetFields); }
int VYN_vynSpeaker::IsNodeField() { return IsOneOf(kNodeFields); }
int VYN_vynSpeaker::IsSubmodelField() { return IsOneOf(kSubmodelFields); }

// Reading: the file and the network object

int VYN_vynSpeaker::InputTable() const { return VYN_LEXIC_GENERAL; }

// A file is taken as this format only when its first token is "net".
int VYN_vynSpeaker::StartsNetwork() { return IsNet(); }

// The per-read state is cleared first, because a speaker that read before may still hold a node's
// documentation count or noisy flags.
int VYN_vynSpeaker::ReadNetwork(const char* path) {
  documentationCounter = 0;
  noisyOr = false;
  noisyAnd = false;
  int res = StartNetwork(path);
  // ReadNet runs only when StartNetwork opened the file and found its first token.
  if (res == VYN_NO_ERROR) res = ReadNet();
  // The ";" after the network's "}" is matched, but its result is not used, so a file that lacks
  // it still reads.
  if (res == VYN_NO_ERROR) Match(kPunctuator, ";");
  // The analyser is ended on every path, also after a failed start.
  EndAnalyser();
  return res;
}

int VYN_vynSpeaker::ReadNet() {
  // "net" and then the network's identifier; either missing ends the read with MatchError's
  // status.
  int res = MatchError(kIdentifier, "net");
  if (res != VYN_NO_ERROR) return res;
  res = MatchError(kIdentifier, nullptr);
  if (res != VYN_NO_ERROR) return res;
  // The identifier is copied with its terminating zero into a buffer of its own, so that
  // MakeValidId rewrites the copy rather than the current token's text.
  std::vector<char> id(token.text, token.text + std::strlen(token.text) + 1);
  VYN_header::MakeValidId(id.data());
  // The default passed here is the same text that WriteNet writes for a network without an
  // identifier (kUnnamedNetwork).
  res = TakeNetworkId(id.data(), "_Unnamed_Network_");
  if (res != VYN_NO_ERROR) return res;
  res = MatchError(kPunctuator, "{");
  if (res != VYN_NO_ERROR) return res;

  ReadStatements([this] { return ReadNetStatement(); });

  // The statuses of the net statements are not used; whether the read fails is decided only by
  // what Peek finds after them.
  int next = Peek();
  if (next != VYN_NO_ERROR) {
    // The input ended (or could not be read on) inside the network block: the
    // network is incomplete, so the read fails.
    ReadEndBlock();
    // Example: a file cut off right after a node's "};" leaves no token, so Peek answers
    // VYN_NO_MORE_TOKENS and the read fails with VYN_UNEXPECTED_END_OF_FILE; a lexing failure is
    // passed on as it came.
    int code = next == VYN_NO_MORE_TOKENS ? VYN_UNEXPECTED_END_OF_FILE : next;
    return LogFileReadingError(code, nullptr);
  }
  // With a token left, a misplaced closing only costs a skip: the network read so far is kept and
  // the read succeeds.
  if (ReadEndBlock() != VYN_NO_ERROR) SkipBlock();
  return VYN_NO_ERROR;
}

int VYN_vynSpeaker::ReadNetStatement() {
  // Dispatch by the first word of the statement; anything else is logged and its status returned.
  if (IsNetField() == 1) return ReadNetField();
  if (IsNode() == 1) return ReadNode();
  if (IsSubmodel() == 1) return ReadSubmodel();
  if (IsCost() == 1) return ReadCosts();
  return LogTokenError("Unknown Net Statement");
}

int VYN_vynSpeaker::ReadNetField() {
  // Each reader below answers VYN_FIELD_NOT_MATCHED when its field name is not the next token, and
  // anything else, success or a logged failure, once it took the statement; the first reader that
  // takes it ends the call.
  int res = ReadIntField("NUMSAMPLES", network->numberOfSamples);
  if (res != VYN_FIELD_NOT_MATCHED) return res;
  res = ReadVYNHeader(network->Header());
  if (res != VYN_FIELD_NOT_MATCHED) return res;
  res = ReadVYNCreation(network->Creation());
  if (res != VYN_FIELD_NOT_MATCHED) return res;
  // The network's screen data, window, background colour and screen comments are those of its main
  // submodel; without a main submodel these fields fall through to "Unknown Net Field".
  VYN_submodel* main = network->Submodels().GetSubmodel(VYN_MAIN_SUBMODEL);
  if (main != nullptr) {
    res = ReadVYNScreenInfo(main->screenInfo);
    if (res != VYN_FIELD_NOT_MATCHED) return res;
    res = ReadVYNRectangleBlock("WINDOWPOSITION", main->window);
    if (res != VYN_FIELD_NOT_MATCHED) return res;
    res = ReadIntField("BKCOLOR", main->backgroundColor);
    if (res != VYN_FIELD_NOT_MATCHED) return res;
    res = ReadVYNScreenComment(main->textBoxes);
    if (res != VYN_FIELD_NOT_MATCHED) return res;
  }
  res = ReadVYNUserProperties(network->UserProperties());
  if (res != VYN_FIELD_NOT_MATCHED) return res;
  res = ReadVYNDocumentation(network->Documentation());
  if (res != VYN_FIELD_NOT_MATCHED) return res;
  // SHOWAS is range-checked through an unsigned cast, so a negative value wraps to a huge one and
  // fails the same test: -1 is ignored just like VYN_SHOWAS_NODESTATE + 1. An ignored value still
  // answers VYN_NO_ERROR and leaves faultNameFormat as it was.
  int showAs = 0;
  res = ReadIntField("SHOWAS", showAs);
  if (res == VYN_NO_ERROR &&
      static_cast<unsigned>(showAs) <= static_cast<unsigned>(VYN_SHOWAS_NODESTATE)) {
    network->faultNameFormat = showAs;
  }
  if (res != VYN_FIELD_NOT_MATCHED) return res;
  return LogTokenError("Unknown Net Field");
}

// Reading: records

int VYN_vynSpeaker::ReadVYNHeader(VYN_header& header) {
  int res = ReadStartBlock("HEADER");
  if (res != VYN_NO_ERROR) return res;
  return ReadBlockBody([this, &header] { return ReadHeaderStatement(header); });
}

int VYN_vynSpeaker::ReadHeaderStatement(VYN_header& header) {
  // ID is read as an identifier token, NAME and COMMENT as strings; a setter's refusal goes
  // through LogFileReadingError, the ID one with the text "Invalid ID".
  int res = ReadField("ID", kIdentifier);
  if (res == VYN_NO_ERROR) return LogFileReadingError(header.SetId(token.text), "Invalid ID");
  if (res != VYN_FIELD_NOT_MATCHED) return res;
  res = ReadField("NAME", kString);
  if (res == VYN_NO_ERROR) return LogFileReadingError(header.SetName(token.text), nullptr);
  if (res != VYN_FIELD_NOT_MATCHED) return res;
  res = ReadField("COMMENT", kString);
  if (res == VYN_NO_ERROR) return LogFileReadingError(header.SetComment(token.text), nullptr);
  if (res != VYN_FIELD_NOT_MATCHED) return res;
  return LogTokenError("Unknown Header Statement");
}

int VYN_vynSpeaker::ReadVYNCreation(VYN_creation& creation) {
  int res = ReadStartBlock("CREATION");
  if (res != VYN_NO_ERROR) return res;
  return ReadBlockBody([this, &creation] { return ReadCreationStatement(creation); });
}

// CREATOR, CREATED and MODIFIED are all strings, handed to their setters as read; WriteCreation
// writes them in the same order.
int VYN_vynSpeaker::ReadCreationStatement(VYN_creation& creation) {
  int res = ReadField("CREATOR", kString);
  if (res == VYN_NO_ERROR) return LogFileReadingError(creation.SetCreator(token.text), nullptr);
  if (res != VYN_FIELD_NOT_MATCHED) return res;
  res = ReadField("CREATED", kString);
  if (res == VYN_NO_ERROR) return LogFileReadingError(creation.SetCreated(token.text), nullptr);
  if (res != VYN_FIELD_NOT_MATCHED) return res;
  res = ReadField("MODIFIED", kString);
  if (res == VYN_NO_ERROR) return LogFileReadingError(creation.SetModified(token.text), nullptr);
  if (res != VYN_FIELD_NOT_MATCHED) return res;
  return LogTokenError("Unknown Creation Statement");
}

int VYN_vynSpeaker::ReadVYNScreenInfo(VYN_screenInfo& info) {
  int res = ReadStartBlock("SCREEN");
  if (res != VYN_NO_ERROR) return res;
  return ReadBlockBody([this, &info] { return ReadScreenInfoStatement(info); });
}

int VYN_vynSpeaker::ReadScreenInfoStatement(VYN_screenInfo& info) {
  // A POSITION block is tried first. The integer fields then come from a table pairing each name
  // with its target, so one loop matches them all.
  int res = ReadVYNRectangleBlock("POSITION", info.position);
  if (res != VYN_FIELD_NOT_MATCHED) return res;
  struct IntField {
    const char* name;
    int* target;
  };
  const IntField fields[] = {{"COLOR", &info.color},
                             {"SELCOLOR", &info.selColor},
                             {"FONT", &info.font},
                             {"FONTCOLOR", &info.fontColor},
                             {"BORDERTHICKNESS", &info.borderThickness},
                             {"BORDERCOLOR", &info.borderColor}};
  for (const IntField& f : fields) {
    res = ReadIntField(f.name, *f.target);
    if (res != VYN_FIELD_NOT_MATCHED) return res;
  }
  // The two arc flags set or clear one bit each. WriteScreenInfo writes them only when cleared, so
  // a bit that was set on writing is absent from the file and keeps whatever value the info had
  // before reading.
  const struct {
    const char* name;
    int bit;
  } flagFields[] = {{"SHOWINARCS", VYN_SCREEN_SHOW_IN_ARCS},
                    {"SHOWOUTARCS", VYN_SCREEN_SHOW_OUT_ARCS}};
  for (const auto& f : flagFields) {
    int on = 0;
    res = ReadBooleanField(f.name, on);
    if (res == VYN_NO_ERROR) {
      if (on != 0) {
        info.flags |= f.bit;
      } else {
        info.flags &= ~f.bit;
      }
    }
    if (res != VYN_FIELD_NOT_MATCHED) return res;
  }
  return LogTokenError("Unknown Screen Information Statement");
}

int VYN_vynSpeaker::ReadVYNRectangleBlock(const char* name, VYN_rectangle& rectangle) {
  // A null name is an error here (VYN_OUT_OF_RANGE), unlike the silent success ReadStartBlock
  // gives it.
  if (name == nullptr) return VYN_OUT_OF_RANGE;
  int res = ReadStartBlock(name);
  if (res != VYN_NO_ERROR) return res;
  return ReadBlockBody([this, &rectangle] { return ReadRectangleStatement(rectangle); });
}

int VYN_vynSpeaker::ReadRectangleStatement(VYN_rectangle& rectangle) {
  int res = ReadIntField("CENTER_X", rectangle.center_X);
  if (res != VYN_FIELD_NOT_MATCHED) return res;
  res = ReadIntField("CENTER_Y", rectangle.center_Y);
  if (res != VYN_FIELD_NOT_MATCHED) return res;
  res = ReadIntField("WIDTH", rectangle.width);
  if (res != VYN_FIELD_NOT_MATCHED) return res;
  res = ReadIntField("HEIGHT", rectangle.height);
  if (res != VYN_FIELD_NOT_MATCHED) return res;
  return LogTokenError("Unknown Rectangle Statement");
}

int VYN_vynSpeaker::ReadVYNUserProperties(VYN_userProperties& properties) {
  int res = ReadStartBlock("USER_PROPERTIES");
  if (res != VYN_NO_ERROR) return res;
  return ReadBlockBody([this, &properties] { return ReadUserProperty(properties); });
}

int VYN_vynSpeaker::ReadUserProperty(VYN_userProperties& properties) {
  // NAME "=" string, the name being an identifier token. The name is copied into a std::string
  // because the following matches replace token.text.
  int res = MatchError(kIdentifier, nullptr);
  if (res != VYN_NO_ERROR) return res;
  std::string name = token.text;
  res = MatchError(kPunctuator, "=");
  if (res != VYN_NO_ERROR) return res;
  res = MatchError(kString, nullptr);
  if (res != VYN_NO_ERROR) return res;
  // The whole statement is read before the property is stored.
  return LogFileReadingError(properties.AddProperty(name.c_str(), token.text), nullptr);
}

int VYN_vynSpeaker::ReadVYNDocumentation(VYN_documentation& documentation) {
  int res = ReadStartBlock("DOCUMENTATION");
  if (res != VYN_NO_ERROR) return res;
  return ReadBlockBody([this, &documentation] { return ReadDocumentation(documentation); });
}

// "title" = "path", both as strings, the shape WriteDocumentation writes; an empty string stands
// for a title or path that was missing on writing.
int VYN_vynSpeaker::ReadDocumentation(VYN_documentation& documentation) {
  int res = MatchError(kString, nullptr);
  if (res != VYN_NO_ERROR) return res;
  std::string title = token.text;
  res = MatchError(kPunctuator, "=");
  if (res != VYN_NO_ERROR) return res;
  res = MatchError(kString, nullptr);
  if (res != VYN_NO_ERROR) return res;
  return LogFileReadingError(documentation.AddDocument(title.c_str(), token.text), nullptr);
}

int VYN_vynSpeaker::ReadVYNScreenComment(VYN_textBoxList& boxes) {
  // SCREENCOMMENT = "{" integer list "," string "}". This reader matches its own name, so a
  // mismatch is turned into VYN_FIELD_NOT_MATCHED explicitly for the chain.
  if (Match(kIdentifier, "SCREENCOMMENT") != VYN_NO_ERROR) return VYN_FIELD_NOT_MATCHED;
  int res = MatchError(kPunctuator, "=");
  if (res != VYN_NO_ERROR) return res;
  res = MatchError(kPunctuator, "{");
  if (res != VYN_NO_ERROR) return res;
  VYN_intArray coordinates;
  std::string text;
  res = ReportListFailure(ReadIntegerList(coordinates));
  if (res == VYN_NO_ERROR) res = MatchError(kPunctuator, ",");
  if (res == VYN_NO_ERROR) {
    res = MatchError(kString, nullptr);
    if (res == VYN_NO_ERROR) text = token.text;
  }
  if (res == VYN_NO_ERROR) res = MatchError(kPunctuator, "}");
  if (res != VYN_NO_ERROR) {
    // The statement's own brace is open: close it, so that skipping to the
    // ";" does not run past the enclosing block.
    SkipToClosingBrace();
    return res;
  }
  // Only the first four integers are used: centre x, centre y, width and height, the order
  // WriteVYNScreenComment writes; more are ignored, and fewer refuse the comment with
  // VYN_OUT_OF_RANGE.
  if (coordinates.NumItems() < 4) {
    return LogReadError(VYN_OUT_OF_RANGE, "ERROR: Wrong Number Of Screen Coordinates");
  }
  VYN_rectangle box;
  box.center_X = coordinates[0];
  box.center_Y = coordinates[1];
  box.width = coordinates[2];
  box.height = coordinates[3];
  // The rectangles and texts are parallel lists. If the text cannot be added, the rectangle just
  // added is deleted again so both keep the same length, since the writers pair them by index.
  res = boxes.rectangles.Add(box);
  if (res != VYN_NO_ERROR) return LogFileReadingError(res, nullptr);
  res = boxes.texts.Add(text.c_str());
  if (res != VYN_NO_ERROR) {
    boxes.rectangles.Delete(boxes.rectangles.NumItems() - 1);
    return LogFileReadingError(res, nullptr);
  }
  return VYN_NO_ERROR;
}

// Reading: submodels

int VYN_vynSpeaker::ReadSubmodel() {
  // "submodel" ID "{" fields "}". The submodel is created under the main submodel at once; a
  // PARENT field inside the block moves it later.
  if (Match(kIdentifier, "submodel") != VYN_NO_ERROR) return VYN_FIELD_NOT_MATCHED;
  int res = MatchError(kIdentifier, nullptr);
  if (res != VYN_NO_ERROR) return res;
  std::string id = token.text;
  int handle = network->Submodels().CreateSubmodel(VYN_MAIN_SUBMODEL, id.c_str());
  // A refused creation is logged with the identifier and ends the statement before its "{" is
  // read.
  if (handle < 0) {
    return LogReadError(handle, "ERROR: Couldn't Create Submodel (\"" + id + "\")");
  }
  res = MatchError(kPunctuator, "{");
  if (res != VYN_NO_ERROR) return res;
  return ReadBlockBody([this, handle] { return ReadSubmodelStatement(handle); });
}

int VYN_vynSpeaker::ReadSubmodelStatement(int submodel) {
  // Only the words of kSubmodelFields are statements of a submodel.
  if (IsSubmodelField() == 1) return ReadSubmodelField(submodel);
  return LogTokenError("Unknown Submodel Statement");
}

int VYN_vynSpeaker::ReadSubmodelField(int submodel) {
  VYN_submodelHandler& handler = network->Submodels();
  // The submodel is looked up by its handle again for every statement.
  VYN_submodel* sub = handler.GetSubmodel(submodel);
  if (sub == nullptr) return LogFileReadingError(VYN_OUT_OF_RANGE, "ERROR: Unknown Submodel");
  int res = ReadVYNHeader(sub->header);
  if (res != VYN_FIELD_NOT_MATCHED) return res;
  res = ReadVYNScreenInfo(sub->screenInfo);
  if (res != VYN_FIELD_NOT_MATCHED) return res;
  res = ReadVYNRectangleBlock("WINDOWPOSITION", sub->window);
  if (res != VYN_FIELD_NOT_MATCHED) return res;
  res = ReadIntField("BKCOLOR", sub->backgroundColor);
  if (res != VYN_FIELD_NOT_MATCHED) return res;
  res = ReadVYNScreenComment(sub->textBoxes);
  if (res != VYN_FIELD_NOT_MATCHED) return res;
  // PARENT names a submodel created earlier in the file. A negative FindSubmodel answer is
  // reported as it is, otherwise MoveSubmodel's refusal, both with the parent's identifier.
  res = ReadField("PARENT", kIdentifier);
  if (res == VYN_NO_ERROR) {
    std::string parentId = token.text;
    int parent = handler.FindSubmodel(parentId.c_str());
    // Example: PARENT = sub2 with no submodel sub2 read so far gives FindSubmodel's negative
    // status and "ERROR: ("sub2") : Unknown Submodel", and the submodel stays under the main one.
    int moved = parent < 0 ? parent : handler.MoveSubmodel(submodel, parent);
    if (moved != VYN_NO_ERROR) {
      return LogReadError(moved, "ERROR: (\"" + parentId + "\") : Unknown Submodel");
    }
    return VYN_NO_ERROR;
  }
  if (res != VYN_FIELD_NOT_MATCHED) return res;
  return LogTokenError("Unknown Submodel Field");
}

// Reading: nodes

int VYN_vynSpeaker::ReadNode() {
  // "node" ID "{" fields "}". The node is added without a definition, which a later TYPE field
  // makes. The documentation count and noisy flags describe the node being read, so they are
  // cleared for each node.
  if (Match(kIdentifier, "node") != VYN_NO_ERROR) return VYN_FIELD_NOT_MATCHED;
  int res = MatchError(kIdentifier, nullptr);
  if (res != VYN_NO_ERROR) return res;
  std::string id = token.text;
  // A refused AddNode is logged with the identifier and the block is not entered.
  int handle = network->AddNode(VYN_NO_DEFINITION, id.c_str());
  if (handle < 0) return LogReadError(handle, "ERROR: Couldn't Create Node (\"" + id + "\")");
  documentationCounter = 0;
  noisyOr = false;
  noisyAnd = false;
  res = MatchError(kPunctuator, "{");
  if (res != VYN_NO_ERROR) return res;
  return ReadBlockBody([this, handle] { return ReadNodeStatement(handle); });
}

int VYN_vynSpeaker::ReadNodeStatement(int node) {
  if (IsNodeField() == 1) return ReadNodeField(node);
  return LogTokenError("Unknown Node Statement");
}

int VYN_vynSpeaker::ReadNodeField(int handle) {
  VYN_node* node = network->GetNode(handle);
  // The node's info holds the header, screen data, user properties and documentation, so a node
  // without it refuses every field.
  if (node == nullptr || node->Info() == nullptr) {
    return LogFileReadingError(VYN_OUT_OF_RANGE, "ERROR: Unknown Node");
  }
  VYN_nodeInfo& info = *node->Info();

  int res = ReadField("TYPE", kIdentifier);
  // NOISY_OR and NOISY_AND both make a NOISY_MAX node, with a flag that later decides how
  // PROBABILITIES is taken; any other word goes to ChangeType as it stands. Both flags are cleared
  // first so that a second TYPE does not keep the first one's flag.
  if (res == VYN_NO_ERROR) {
    noisyOr = false;
    noisyAnd = false;
    if (CompareToken("NOISY_OR")) {
      noisyOr = true;
      res = node->ChangeType("NOISY_MAX");
    } else if (CompareToken("NOISY_AND")) {
      noisyAnd = true;
      res = node->ChangeType("NOISY_MAX");
    } else {
      res = node->ChangeType(token.text);
    }
    return LogFileReadingError(res, nullptr);
  }
  if (res != VYN_FIELD_NOT_MATCHED) return res;

  res = ReadVYNHeader(info.header);
  if (res != VYN_FIELD_NOT_MATCHED) return res;
  res = ReadVYNScreenInfo(info.screenInfo);
  if (res != VYN_FIELD_NOT_MATCHED) return res;

  // TARGET false answers 0 without touching the network, so it never clears a target set earlier.
  int target = 0;
  res = ReadBooleanField("TARGET", target);
  if (res == VYN_NO_ERROR)
    return target != 0 ? LogFileReadingError(network->SetTarget(handle), nullptr) : 0;
  if (res != VYN_FIELD_NOT_MATCHED) return res;

  // A known submodel is set by its handle; an unknown identifier is passed to SetSubmodel by name,
  // and a refusal either way is logged as "Invalid submodel". WriteNetStatements writes submodels
  // before nodes so that the lookup finds them.
  res = ReadField("SUBMODEL", kIdentifier);
  if (res == VYN_NO_ERROR) {
    int submodel = network->Submodels().FindSubmodel(token.text);
    if (submodel < 0) return LogFileReadingError(node->SetSubmodel(token.text), "Invalid submodel");
    return LogFileReadingError(node->SetSubmodel(submodel), "Invalid submodel");
  }
  if (res != VYN_FIELD_NOT_MATCHED) return res;

  res = ReadVYNUserProperties(info.userProperties);
  if (res != VYN_FIELD_NOT_MATCHED) return res;
  res = ReadVYNDocumentation(info.documentation);
  if (res != VYN_FIELD_NOT_MATCHED) return res;
  res = ReadVYNDefinition(handle);
  if (res != VYN_FIELD_NOT_MATCHED) return res;

  // PARENTS of a node makes normal arcs; the same reader makes cost arcs in the OBSERVATION_COST
  // block.
  res = ReadParents(handle, VYN_ARC_NORMAL, "arc");
  if (res != VYN_FIELD_NOT_MATCHED) return res;

  res = ReadExtraDefinition(handle);
  if (res != VYN_FIELD_NOT_MATCHED) return res;
  return LogTokenError("Unknown Node Field");
}

int VYN_vynSpeaker::ReadParents(int child, vyn_arcType arcType, const char* what) {
  VYN_stringArray parents;
  // A PARENTS that is not next passes its VYN_FIELD_NOT_MATCHED back, and a list that fails
  // returns before any arc is added. Once the list is read, the answer is VYN_NO_ERROR even when
  // arcs were refused, each refusal logged with both identifiers.
  int res = ReadStringList("PARENTS", parents);
  if (res != VYN_NO_ERROR) return res;
  VYN_node* node = network->GetNode(child);
  const std::string childId = node != nullptr ? TextOf(node->GetId()) : "";
  // The names taken so far, looked up rather than walked: a node may have
  // thousands of parents.
  std::unordered_set<std::string_view> listed;
  for (int i = 0; i < parents.NumItems(); ++i) {
    const char* parentId = parents.Subscript(i);
    // Invalid identifiers and repeats are skipped without a message; the set holds views into
    // `parents`, which outlives it. Example: PARENTS = (A, B, A) adds arcs from A and B only.
    if (!VYN_idArray::IsValidIdentifier(parentId) || !listed.insert(parentId).second) continue;
    int arc = network->AddArc(network->FindNode(parentId), child, arcType);
    if (arc != VYN_NO_ERROR) {
      LogReadError(arc, "ERROR: Couldn't add " + std::string(what) + " from node [" + parentId + "] to node [" +
                            childId + "]");
    }
  }
  return VYN_NO_ERROR;
}

// Reading: definitions

int VYN_vynSpeaker::ReadVYNDefinition(int handle) {
  // The word is only peeked. The block is entered only when the node already has a definition,
  // that is when TYPE came earlier in the node, as WriteNode writes it.
  if (IsToken("DEFINITION") != 1) return VYN_FIELD_NOT_MATCHED;
  VYN_node* node = network->GetNode(handle);
  if (node == nullptr || node->Definition() == nullptr) {
    // Nothing to apply the parameters to; the caller skips the block.
    return LogTokenError("TYPE expected before it");
  }
  int res = ReadStartBlock("DEFINITION");
  if (res != VYN_NO_ERROR) return res;
  return ReadBlockBody([this, handle] { return ReadVYNDefinitionStatement(handle); });
}

int VYN_vynSpeaker::ReadVYNDefinitionStatement(int handle) {
  VYN_node* node = network->GetNode(handle);
  VYN_nodeDefinition* def = node != nullptr ? node->Definition() : nullptr;
  if (def == nullptr) return LogFileReadingError(VYN_OUT_OF_RANGE, "ERROR: Node has no definition");
  // The type decides which statements apply: PWEIGHTS, NWEIGHTS and BASELINE only to a CAST,
  // STRENGTHS only to a NOISY_MAX; the other statements go to the definition, which may refuse
  // them itself.
  const int type = def->GetType();
  // A statement that belongs to another kind of definition is read and
  // reported, never applied.
  auto wrongKind = [this, def](const char* statement) {
    return LogReadError(VYN_WRONG_NODE_TYPE, "ERROR: '" + std::string(statement) +
                                                 "' : not a statement of a " +
                                                 TextOf(def->GetTypeName()) + " node");
  };

  // A refused list whose length is not the one the definition takes is
  // reported with the node and both counts.
  auto applied = [this, node, def](int res, const char* statement, long long count, const char* what) {
    // Example: a table of 6 cells given 5 numbers: if SetDefinition refuses, ListLength answers 6
    // and LogWrongCount reports the node with 6 wanted and 5 given; a refusal with the right
    // count, or of a statement without a fixed length, is logged plainly.
    if (res == VYN_NO_ERROR) return res;
    const long long want = ListLength(*def, statement);
    if (want >= 0 && want != count) return LogWrongCount(node->GetId(), want, count, what, res);
    return LogFileReadingError(res, nullptr);
  };

  // NAMESTATES and NAMECHOICES both set the outcomes from their names. `names` and `numbers` are
  // reused across statements because each call handles just one.
  VYN_stringArray names;
  int res = ReadStringList("NAMESTATES", names);
  if (res == VYN_NO_ERROR) return LogFileReadingError(def->SetNumberOfOutcomes(names), nullptr);
  if (res != VYN_FIELD_NOT_MATCHED) return res;

  VYN_doubleArray numbers;
  res = ReadDoubleList("PROBABILITIES", numbers);
  // PROBABILITIES of a node read as NOISY_OR goes to SetLegacyNoisyOrProbabilities unchanged, of
  // one read as NOISY_AND to ReadNoisyAndProbabilities; every other node's goes to SetDefinition,
  // its count checked when refused.
  if (res == VYN_NO_ERROR) {
    if (type == VYN_NOISY_MAX && noisyOr) {
      auto* noisy = static_cast<VYN_noisyMAX*>(def);
      return LogFileReadingError(noisy->SetLegacyNoisyOrProbabilities(numbers), nullptr);
    }
    if (type == VYN_NOISY_MAX && noisyAnd) return ReadNoisyAndProbabilities(handle, numbers);
    return applied(def->SetDefinition(numbers), "PROBABILITIES", numbers.NumItems(), "numbers");
  }
  if (res != VYN_FIELD_NOT_MATCHED) return res;

  res = ReadStringList("RESULTINGSTATES", names);
  if (res == VYN_NO_ERROR) {
    return applied(def->SetDefinition(names), "RESULTINGSTATES", names.NumItems(), "resulting states");
  }
  if (res != VYN_FIELD_NOT_MATCHED) return res;

  res = ReadStringList("NAMECHOICES", names);
  if (res == VYN_NO_ERROR) return LogFileReadingError(def->SetNumberOfOutcomes(names), nullptr);
  if (res != VYN_FIELD_NOT_MATCHED) return res;

  // A refusal of UTILITIES is logged plainly, without the counts.
  res = ReadDoubleList("UTILITIES", numbers);
  if (res == VYN_NO_ERROR) return LogFileReadingError(def->SetDefinition(numbers), nullptr);
  if (res != VYN_FIELD_NOT_MATCHED) return res;

  res = ReadDoubleList("WEIGHTS", numbers);
  if (res == VYN_NO_ERROR) return applied(def->SetDefinition(numbers), "WEIGHTS", numbers.NumItems(), "weights");
  if (res != VYN_FIELD_NOT_MATCHED) return res;

  res = ReadDoubleList("PWEIGHTS", numbers);
  if (res == VYN_NO_ERROR) {
    if (type != VYN_CAST) return wrongKind("PWEIGHTS");
    return applied(static_cast<VYN_cast*>(def)->SetPositiveWeights(numbers), "PWEIGHTS", numbers.NumItems(),
                   "weights");
  }
  if (res != VYN_FIELD_NOT_MATCHED) return res;

  res = ReadDoubleList("NWEIGHTS", numbers);
  if (res == VYN_NO_ERROR) {
    if (type != VYN_CAST) return wrongKind("NWEIGHTS");
    return applied(static_cast<VYN_cast*>(def)->SetNegativeWeights(numbers), "NWEIGHTS", numbers.NumItems(),
                   "weights");
  }
  if (res != VYN_FIELD_NOT_MATCHED) return res;

  // BASELINE is a string field holding a number, as WriteCASTDefinition writes it. A refusal of
  // StringToDouble is logged and returned before the baseline is touched.
  res = ReadField("BASELINE", kString);
  if (res == VYN_NO_ERROR) {
    if (type != VYN_CAST) return wrongKind("BASELINE");
    double value = 0;
    res = LogFileReadingError(StringToDouble(token.text, value), nullptr);
    if (res != VYN_NO_ERROR) return res;
    return LogFileReadingError(static_cast<VYN_cast*>(def)->SetBaseline(value), nullptr);
  }
  if (res != VYN_FIELD_NOT_MATCHED) return res;

  VYN_intArray groups;
  // STRENGTHS holds one group per parent, all in one list; ApplyStrengths splits it.
  res = ReadIntegerList("STRENGTHS", groups);
  if (res == VYN_NO_ERROR) {
    if (type != VYN_NOISY_MAX) return wrongKind("STRENGTHS");
    return ApplyStrengths(handle, groups);
  }
  if (res != VYN_FIELD_NOT_MATCHED) return res;

  return LogTokenError("Unknown Definition Statement");
}

int VYN_vynSpeaker::ReadNoisyAndProbabilities(int handle, const VYN_doubleArray& values) {
  VYN_node* node = network->GetNode(handle);
  auto* noisy = static_cast<VYN_noisyMAX*>(node->Definition());
  // The matrix has one row per first-dimension entry of the CiWeights less one per parent.
  // Example: a first dimension of 7 and 2 parents give 5 rows; with 3 outcomes exactly 15 values
  // are needed, and any other count logs both numbers and changes nothing.
  const int parents = static_cast<int>(noisy->GetStrengthOrders().size());
  const int outcomes = noisy->GetNumberOfOutcomes();
  const int rows = noisy->GetCiWeights().GetSizeOfDimension(0) - parents;
  // Checked before anything changes: the values must fill the matrix exactly.
  const long long cells = static_cast<long long>(rows) * outcomes;
  if (rows < 1 || outcomes < 1 || values.NumItems() != cells) {
    return LogReadError(VYN_OUT_OF_RANGE,
                        "ERROR: NOISY_AND probabilities: " + std::to_string(values.NumItems()) +
                            " values given, " + std::to_string(cells) + " expected");
  }
  const int sizes[2] = {rows, outcomes};
  VYN_Dmatrix matrix;
  int res = matrix.Setup(sizes, 2);
  if (res != VYN_NO_ERROR) return LogFileReadingError(res, nullptr);
  for (int i = 0; i < values.NumItems(); ++i) matrix.Subscript(i) = values.Subscript(i);

  // The node's outcomes are reversed: for 3 outcomes the order (2, 1, 0) is passed to
  // ChangeOrderOfOutcomes.
  VYN_intArray reversed;
  for (int i = outcomes - 1; i >= 0; --i) reversed.Add(i);
  res = noisy->ChangeOrderOfOutcomes(reversed);
  if (res != VYN_NO_ERROR) return LogFileReadingError(res, nullptr);
  // Each parent's strength order then moves its last entry to the front: for a parent with 3
  // entries, (2, 0, 1).
  for (int p = 0; p < parents; ++p) {
    const int k = noisy->GetStrengthOrders()[static_cast<std::size_t>(p)].NumItems();
    VYN_intArray order;
    order.Add(k - 1);
    for (int j = 0; j + 1 < k; ++j) order.Add(j);
    res = noisy->ChangeOrderOfStrengths(p, order);
    if (res != VYN_NO_ERROR) return LogFileReadingError(res, nullptr);
  }
  // The given matrix is reversed along its outcome dimension with the same order before
  // SetLegacyNoisyOrProbabilities takes its items.
  res = matrix.ChangeOrderWithinDimension(1, reversed);
  if (res != VYN_NO_ERROR) return LogFileReadingError(res, nullptr);
  return LogFileReadingError(noisy->SetLegacyNoisyOrProbabilities(matrix.GetItems()), nullptr);
}

int VYN_vynSpeaker::ApplyStrengths(int handle, const VYN_intArray& groups) {
  VYN_node* node = network->GetNode(handle);
  auto* noisy = static_cast<VYN_noisyMAX*>(node->Definition());
  // `groups` holds, for each parent in turn, as many integers as that parent's current strength
  // order has entries, the group starting at `start`; each parent's place in the list moves on by
  // that count.
  const int parents = static_cast<int>(noisy->GetStrengthOrders().size());
  const int count = groups.NumItems();
  int start = 0;
  for (int p = 0; p < parents; ++p) {
    const int k = noisy->GetStrengthOrders()[static_cast<std::size_t>(p)].NumItems();
    VYN_intArray order;
    bool consistent = true;
    // For each outcome j, its position counted from the group's start becomes order[j]. Example: k
    // = 3 and the group (2, 0, 1) give order (1, 2, 0); WriteNOISYMAXDefinition writes (2, 0, 1)
    // for that order, so the two turn each other back.
    for (int j = 0; j < k && consistent; ++j) {
      // The place of outcome j in the group is where j stands in the order.
      int found = -1;
      for (int i = start; i < count; ++i) {
        if (groups.Subscript(i) == j) {
          found = i - start;
          break;
        }
      }
      if (found < 0) consistent = false;
      order.Add(found);
    }
    // The positions must be exactly 0 to k - 1. A value first found beyond the group's end gives a
    // position of k or more and fails this test.
    for (int j = 0; j < k && consistent; ++j) consistent = order.IsInList(j);
    if (consistent) {
      // Out of memory is passed on as it is; any other refusal counts as an inconsistent group and
      // is logged as a syntax error with the parent's index, the parents before it keeping their
      // new orders.
      const int set = noisy->SetParentOutcomeStrengths(p, order);
      if (set == VYN_OUT_OF_MEMORY) return LogFileReadingError(VYN_OUT_OF_MEMORY, nullptr);
      consistent = set == VYN_NO_ERROR;
    }
    if (!consistent) {
      return LogReadError(
          VYN_SYNTAX_ERROR,
          "ERROR: NoisyMAX strengths are inconsistent for parent " + std::to_string(p));
    }
    start += k;
  }
  return VYN_NO_ERROR;
}

// Reading: diagnosis attributes

int VYN_vynSpeaker::ReadExtraDefinition(int handle) {
  if (IsToken("EXTRA_DEFINITION") != 1) return VYN_FIELD_NOT_MATCHED;
  VYN_node* node = network->GetNode(handle);
  // As with DEFINITION, the block is entered only when the node has both its definition and its
  // extra definition.
  if (node == nullptr || node->Definition() == nullptr || node->ExtraDefinition() == nullptr) {
    return LogTokenError("TYPE expected before it");
  }
  int res = ReadStartBlock("EXTRA_DEFINITION");
  if (res != VYN_NO_ERROR) return res;
  return ReadBlockBody([this, handle] { return ReadExtraDefinitionStatement(handle); });
}

int VYN_vynSpeaker::ReadExtraDefinitionStatement(int handle) {
  VYN_node* node = network->GetNode(handle);
  VYN_extraDefinition* extra = node != nullptr ? node->ExtraDefinition() : nullptr;
  VYN_nodeDefinition* def = node != nullptr ? node->Definition() : nullptr;
  if (extra == nullptr || def == nullptr) {
    return LogFileReadingError(VYN_OUT_OF_RANGE, "ERROR: Node has no definition");
  }
  // The outcome count bounds the DOCUMENTATION blocks and the per-outcome comment lists; with no
  // outcomes, DEFAULT_STATE, STATECOMMENTS and STATEREPAIRINFO are read and ignored.
  const int outcomes = def->GetNumberOfOutcomes();

  int res = ReadField("DIAGNOSIS_TYPE", kIdentifier);
  if (res == VYN_NO_ERROR) {
    // Any word other than TARGET and OBSERVATION is taken as AUXILIARY.
    if (CompareToken("TARGET")) {
      extra->SetTroubleType(VYN_TROUBLE_TARGET);
    } else if (CompareToken("OBSERVATION")) {
      extra->SetTroubleType(VYN_TROUBLE_OBSERVATION);
    } else {
      extra->SetTroubleType(VYN_TROUBLE_AUXILIARY);
    }
    return VYN_NO_ERROR;
  }
  if (res != VYN_FIELD_NOT_MATCHED) return res;

  // The three flags share `flag`; each is applied only when its own field was read.
  int flag = 0;
  res = ReadBooleanField("RANKED", flag);
  if (res == VYN_NO_ERROR) extra->SetRanked(flag != 0);
  if (res != VYN_FIELD_NOT_MATCHED) return res;
  res = ReadBooleanField("MANDATORY", flag);
  if (res == VYN_NO_ERROR) extra->SetMandatory(flag != 0);
  if (res != VYN_FIELD_NOT_MATCHED) return res;
  res = ReadBooleanField("SETASDEFAULT", flag);
  if (res == VYN_NO_ERROR) extra->SetSetAsDefault(flag != 0);
  if (res != VYN_FIELD_NOT_MATCHED) return res;

  int value = 0;
  // SHOWAS is range-checked with an unsigned cast as in the net fields, here against
  // VYN_SHOWAS_INHERIT; a value out of range, negative ones included, is read and ignored.
  res = ReadIntField("SHOWAS", value);
  if (res == VYN_NO_ERROR &&
      static_cast<unsigned>(value) <= static_cast<unsigned>(VYN_SHOWAS_INHERIT)) {
    extra->SetShowAs(static_cast<vyn_showAsType>(value));
  }
  if (res != VYN_FIELD_NOT_MATCHED) return res;

  VYN_intArray marks;
  res = ReadIntegerList("FAULT_STATES", marks);
  if (res == VYN_NO_ERROR) return LogFileReadingError(extra->SetFaultStates(marks), nullptr);
  if (res != VYN_FIELD_NOT_MATCHED) return res;

  VYN_stringArray texts;
  res = ReadStringLiteralList("FAULT_NAMES", texts);
  if (res != VYN_FIELD_NOT_MATCHED) {
    // Also the names read before a failing element are taken; the list keeps
    // one entry per outcome.
    const int count = extra->GetFaultNames().NumItems();
    for (int i = 0; i < texts.NumItems() && i < count; ++i) {
      const int set = extra->SetFaultName(i, texts.Subscript(i));
      if (set != VYN_NO_ERROR) return LogFileReadingError(set, nullptr);
    }
    // The count is checked only when the whole list was read; after a list failure that failure is
    // returned. Example: 4 outcomes and 3 names set names 0 to 2 and then report "Wrong number of
    // fault names".
    if (res == VYN_NO_ERROR && texts.NumItems() != count) {
      return LogFileReadingError(VYN_OUT_OF_RANGE, "Wrong number of fault names");
    }
    return res;
  }

  res = ReadStringLiteralList("FAULT_LABELS", texts);
  if (res != VYN_FIELD_NOT_MATCHED) {
    // Invalid and repeated labels are dropped, each with a message, keeping
    // their places, so the others stay with their outcomes.
    VYN_stringArray labels;
    for (int i = 0; i < texts.NumItems(); ++i) {
      const char* label = texts.Subscript(i);
      const bool valid = label != nullptr && VYN_idArray::IsValidIdentifier(label);
      const bool keep = valid && labels.FindPosition(label) < 0;
      // An empty label takes its place as empty without a message.
      if (!keep && label != nullptr && label[0] != '\0') {
        LogReadError(VYN_OUT_OF_RANGE, std::string("ERROR: Fault label [") + label + "] of node [" +
                                           (node->GetId() != nullptr ? node->GetId() : "") + "] is dropped: " +
                                           (valid ? "another outcome of the node has it" : "it is not an identifier"));
      }
      const int added = labels.Add(keep ? label : "");
      if (added != VYN_NO_ERROR) return LogFileReadingError(added, nullptr);
    }
    // SetLabels is called also after a failed list read, with the labels read so far; its refusal
    // is reported only when the list was read whole.
    int set = extra->SetLabels(labels);
    if (res == VYN_NO_ERROR && set != VYN_NO_ERROR) {
      return LogFileReadingError(set, "Wrong number of fault labels");
    }
    return res;
  }

  res = ReadIntField("DEFAULT_STATE", value);
  if (res == VYN_NO_ERROR) {
    // DEFAULT_STATE is handed to SetDefaultOutcome only when the node has outcomes.
    if (outcomes > 0) return LogFileReadingError(extra->SetDefaultOutcome(value), nullptr);
    return VYN_NO_ERROR;
  }
  if (res != VYN_FIELD_NOT_MATCHED) return res;

  VYN_documentation documents;
  res = ReadVYNDocumentation(documents);
  if (res != VYN_FIELD_NOT_MATCHED) {
    if (res != VYN_NO_ERROR) return res;
    // Each block is read into a fresh object and copied to the outcome at documentationCounter.
    // WriteExtraDefinition writes one block per outcome, empty ones included, so the n-th block
    // lands on outcome n; ReadNode sets the counter back to 0 for each node.
    VYN_documentation* target =
        documentationCounter < outcomes ? extra->GetDocumentation(documentationCounter) : nullptr;
    if (target == nullptr) {
      return LogFileReadingError(VYN_OUT_OF_RANGE,
                                 "ERROR: More DOCUMENTATION blocks than outcomes");
    }
    // The copy's status is the assignment's result; the counter moves on only after a good copy.
    res = (*target = documents);
    if (res != VYN_NO_ERROR) return LogFileReadingError(res, nullptr);
    documentationCounter++;
    return VYN_NO_ERROR;
  }

  res = ReadStringLiteralList("STATECOMMENTS", texts);
  if (res == VYN_NO_ERROR) {
    if (outcomes <= 0) return VYN_NO_ERROR;
    // Both per-outcome lists must hold exactly one entry per outcome: 3 outcomes and 2 comments
    // are refused before anything is set.
    if (texts.NumItems() != outcomes) {
      return LogFileReadingError(VYN_OUT_OF_RANGE, "Wrong number of state comments");
    }
    for (int i = 0; i < outcomes; ++i) {
      res = extra->SetStateDescription(i, texts.Subscript(i));
      if (res != VYN_NO_ERROR) return LogFileReadingError(res, nullptr);
    }
    return VYN_NO_ERROR;
  }
  if (res != VYN_FIELD_NOT_MATCHED) return res;

  res = ReadStringLiteralList("STATEREPAIRINFO", texts);
  if (res == VYN_NO_ERROR) {
    if (outcomes <= 0) return VYN_NO_ERROR;
    if (texts.NumItems() != outcomes) {
      return LogFileReadingError(VYN_OUT_OF_RANGE, "Wrong number of repair comments");
    }
    for (int i = 0; i < outcomes; ++i) {
      res = extra->SetStateRepairInfo(i, texts.Subscript(i));
      if (res != VYN_NO_ERROR) return LogFileReadingError(res, nullptr);
    }
    return VYN_NO_ERROR;
  }
  if (res != VYN_FIELD_NOT_MATCHED) return res;

  res = ReadField("QUESTION", kString);
  if (res == VYN_NO_ERROR) {
    // Any refusal of SetQuestion is reported as VYN_OUT_OF_MEMORY.
    if (extra->SetQuestion(token.text) != VYN_NO_ERROR) return LogFileReadingError(VYN_OUT_OF_MEMORY, nullptr);
    return VYN_NO_ERROR;
  }
  if (res != VYN_FIELD_NOT_MATCHED) return res;
  return LogTokenError("Unknown Definition Statement");
}

// Reading: observation costs

int VYN_vynSpeaker::ReadCosts() {
  // OBSERVATION_COST = "{" entries "}", each "node" ID "{" statements "}". The nodes must already
  // exist, which WriteNetStatements provides by writing this block after all nodes.
  int res = ReadStartBlock("OBSERVATION_COST");
  if (res != VYN_NO_ERROR) return res;
  return ReadBlockBody([this] { return ReadNodeCost(); });
}

int VYN_vynSpeaker::ReadNodeCost() {
  if (Match(kIdentifier, "node") != VYN_NO_ERROR) {
    Peek();
    return LogTokenError("Unknown Cost Statement");
  }
  int res = MatchError(kIdentifier, nullptr);
  if (res != VYN_NO_ERROR) return res;
  std::string id = token.text;
  // A missing node reports FindNode's negative status, a node without a cost table
  // VYN_OUT_OF_RANGE; either way the entry's block is not entered.
  int handle = network->FindNode(id.c_str());
  VYN_node* node = handle >= 0 ? network->GetNode(handle) : nullptr;
  if (node == nullptr || node->ObservCost() == nullptr) {
    int code = handle >= 0 ? VYN_OUT_OF_RANGE : handle;
    return LogReadError(code, "ERROR: Couldn't Find Node (\"" + id + "\")");
  }
  res = MatchError(kPunctuator, "{");
  if (res != VYN_NO_ERROR) return res;
  return ReadBlockBody([this, handle] {
    // The node and its cost table are looked up again for each statement rather than kept from the
    // entry's start.
    VYN_node* costNode = network->GetNode(handle);
    if (costNode == nullptr || costNode->ObservCost() == nullptr) {
      return LogFileReadingError(VYN_OUT_OF_RANGE, "ERROR: Unknown Node");
    }
    return ReadNodeCostStatement(*costNode->ObservCost());
  });
}

int VYN_vynSpeaker::ReadNodeCostStatement(VYN_nodeCost& cost) {
  const int handle = cost.Handle();
  // PARENTS here adds VYN_ARC_OBSERVATION_COST arcs and names them "cost arc" in its messages.
  int res = ReadParents(handle, VYN_ARC_OBSERVATION_COST, "cost arc");
  if (res != VYN_FIELD_NOT_MATCHED) return res;

  VYN_doubleArray values;
  res = ReadDoubleList("COSTS", values);
  if (res == VYN_NO_ERROR) {
    // The cost table may have to be told about the arcs first (PARENTS comes
    // before COSTS), so it is looked up again here.
    VYN_node* node = network->GetNode(handle);
    VYN_nodeCost* table = node != nullptr ? node->ObservCost() : &cost;
    VYN_Dmatrix& cells = table->GetCosts();
    // Example: a cost table of 4 cells given 6 values takes the first 4 and then logs "6 given, 4
    // expected"; given 2, it fills cells 0 and 1, leaves the others, and logs "2 given, 4
    // expected". The copy is bracketed by the direct-change calls.
    const int n = values.NumItems() < cells.GetSize() ? values.NumItems() : cells.GetSize();
    table->BeforeDirectChange(VYN_DIRECT_CHANGE);
    for (int i = 0; i < n; ++i) cells.Subscript(i) = values.Subscript(i);
    table->AfterDirectChange(VYN_DIRECT_CHANGE);
    if (values.NumItems() != cells.GetSize()) {
      return LogReadError(VYN_OUT_OF_RANGE,
                          "ERROR: Wrong number of costs: " + std::to_string(values.NumItems()) +
                              " given, " + std::to_string(cells.GetSize()) + " expected");
    }
    return VYN_NO_ERROR;
  }
  if (res != VYN_FIELD_NOT_MATCHED) return res;
  return LogTokenError("Unknown Cost Statement");
}

// Writing

// The layout: one blank of indentation per level; a block is its name and
// " = " on one line, "{" one level deeper on the next, its statements one
// level deeper still and "};" back at the brace's level; a node, submodel or
// cost object is the keyword and its identifier on one line, "{" one level
// deeper, its statements one level deeper still and "};" at the brace's
// level, after an empty line. Lines break at 70 characters; the broken lines
// of a string end with a backslash and a blank.

namespace {

// Identifiers written when the real one is empty or missing: network, submodel, node, a submodel's
// parent and an entry of a PARENTS list. The reader treats them as ordinary identifiers and looks
// them up like any other.
const char* const kUnnamedNetwork = "_Unnamed_Network_";
const char* const kUnnamedSubmodel = "_Unnamed_Submodel_";
const char* const kUnnamedNode = "_Unnamed_Node_";
const char* const kUnknownSubmodelParent = "_Unknown_Parent_";
const char* const kUnknownParent = "UnknownParent";

// An identifier, or the stand-in when there is none.
const char* IdOr(const char* id, const char* standIn) {
  // Both a null and an empty identifier give the fallback.
  return id != nullptr && id[0] != '\0' ? id : standIn;
}

// Null for a null or empty text, so that field writers skip it.
const char* TextOrNull(const char* text) {
  // An empty text and a null one are treated alike.
  return text != nullptr && text[0] != '\0' ? text : nullptr;
}

// The kinds whose parameters this format has no statements for: it writes
// their TYPE and an empty DEFINITION. What is left out, or null for a kind
// the format holds.
const char* LeftOutOf(int type) {
  // The text finishes WriteNode's notice "... keeps only its type, not <text>".
  switch (type) {
    case VYN_DEMORGAN:
    case VYN_NOISY_ADDER:
      return "its definition";
    case VYN_DCHILDHPARENT:
      return "its states and elements";
    case VYN_DISTRIBUTION:
    case VYN_HEQUATION:
      return "its range and elements";
    default:
      return nullptr;
  }
}

}  // namespace

// Every handle is written with its identifier.
bool VYN_vynSpeaker::WritesSubmodelId(int) const { return true; }

int VYN_vynSpeaker::WriteNetwork(const char* path) {
  // CheckTextWritable runs before any file is touched, and its refusal is returned at once.
  int res = CheckTextWritable("native text");
  if (res != VYN_NO_ERROR) return res;
  // The format has no temporal statement: a dynamic network is written with
  // each node's own definition, and the reader is told what is left out.
  return NoteTemporalLeftOut(WriteFileSafely(path, [this] { return WriteNet(); }), "native text");
}

int VYN_vynSpeaker::VisitWrittenNumbers(VYN_node& node, const std::function<void(double)>& visit) const {
  // Hands each number the writer puts in the file to `visit`: a NOISY_MAX's CiWeights; a CAST's
  // positive weights, negative weights and baseline; the table of a CPT, truth table, TABLE or
  // MAU; then the observation costs. A truth table's numbers are visited even when it is written
  // as resulting states. The answer is always VYN_NO_ERROR.
  auto each = [&visit](const VYN_doubleArray& numbers) {
    for (int i = 0; i < numbers.GetSize(); ++i) visit(numbers.Subscript(i));
  };
  VYN_nodeDefinition* definition = node.Definition();
  const int type = definition != nullptr ? definition->GetType() : -1;
  VYN_doubleArray* numbers = nullptr;
  if (type == VYN_NOISY_MAX) {
    const VYN_noisyMAX* noisyMax = dynamic_cast<const VYN_noisyMAX*>(definition);
    if (noisyMax != nullptr) each(noisyMax->GetCiWeights().GetItems());
  } else if (type == VYN_CAST) {
    const VYN_cast* cast = dynamic_cast<const VYN_cast*>(definition);
    if (cast != nullptr) {
      each(cast->GetPositiveWeights());
      each(cast->GetNegativeWeights());
      visit(cast->GetBaseline());
    }
  } else if ((type == VYN_CPT || type == VYN_TRUTHTABLE || type == VYN_TABLE || type == VYN_MAU) &&
             definition->GetDefinition(&numbers) == VYN_NO_ERROR && numbers != nullptr) {
    each(*numbers);
  }
  // Costs are visited for every node that has a cost table, whatever its definition's kind.
  if (node.ObservCost() != nullptr) each(node.ObservCost()->GetCosts().GetItems());
  return VYN_NO_ERROR;
}

int VYN_vynSpeaker::WriteStartBlock(const char* name) {
  // A null name writes nothing and changes no indentation. Otherwise NAME " = " goes on one line,
  // "{" on the next one level deeper, and the statements after it one level deeper still.
  if (name == nullptr) return VYN_NO_ERROR;
  outputFile.WriteIndented(name, 2);
  outputFile.WriteWithoutBreaking(" = \n", 2);
  outputFile.IncreaseIndent();
  outputFile.WriteIndented("{", 2);
  outputFile.WriteWithoutBreaking("\n", 2);
  outputFile.IncreaseIndent();
  return VYN_NO_ERROR;
}

// WritingLiteralString turns the backslash continuation on before a quoted text is written, and
// LiteralStringWroten turns it off after it.
int VYN_vynSpeaker::WritingLiteralString() { return ContinueLiteralsWithBackslash(true); }

int VYN_vynSpeaker::LiteralStringWroten() { return ContinueLiteralsWithBackslash(false); }

int VYN_vynSpeaker::WriteNet() {
  // "net" ID, then "{" on its own line, the statements one level deeper, and "};" back at the
  // first level; ReadNetwork matches that ";".
  outputFile.WriteIndented("net ", 2);
  outputFile.WriteWithoutBreaking(IdOr(network->Header().GetId(), kUnnamedNetwork), 2);
  int res = outputFile.WriteWithoutBreaking("\n{\n", 2);
  // A failed first write ends it before any statement; the indentation is decreased also when the
  // statements fail, so the level stays balanced.
  if (res != VYN_NO_ERROR) return res;
  outputFile.IncreaseIndent();
  res = WriteNetStatements();
  outputFile.DecreaseIndent();
  if (res != VYN_NO_ERROR) return res;
  return outputFile.WriteIndented("};\n", 2);
}

int VYN_vynSpeaker::WriteNetStatements() {
  // The status of WriteNetFields is not used. Submodels come before nodes and nodes before costs
  // because the reader finds each by identifier: a node's SUBMODEL with FindSubmodel and a cost
  // entry with FindNode.
  WriteNetFields();
  int res = WriteSubmodels();
  if (res != VYN_NO_ERROR) return res;
  res = WriteNodes();
  if (res != VYN_NO_ERROR) return res;
  return WriteObservationCosts();
}

int VYN_vynSpeaker::WriteNetFields() {
  // Header, creation, sample count, the main submodel's screen data, window, background colour and
  // screen comments, then user properties, documentation and SHOWAS; only SHOWAS's status is
  // returned.
  WriteVYNHeader(network->Header());
  WriteVYNCreation(network->Creation());
  WriteIntField("NUMSAMPLES", network->numberOfSamples);
  const VYN_submodel* main = network->Submodels().GetSubmodel(VYN_MAIN_SUBMODEL);
  if (main != nullptr) {
    WriteVYNScreenInfo(main->screenInfo);
    WriteStartBlock("WINDOWPOSITION");
    WriteRectangle(main->window);
    WriteEndBlock();
    WriteIntField("BKCOLOR", main->backgroundColor);
    const VYN_textBoxList& boxes = main->textBoxes;
    // Texts and rectangles are paired by index up to the shorter of the two lists.
    for (int i = 0; i < boxes.texts.NumItems() && i < boxes.rectangles.NumItems(); ++i) {
      WriteVYNScreenComment(boxes.texts.Subscript(i), boxes.rectangles.Subscript(i));
    }
  }
  WriteVYNUserProperties(network->UserProperties());
  WriteVYNDocumentation(network->Documentation());
  return WriteIntField("SHOWAS", network->faultNameFormat);
}

int VYN_vynSpeaker::WriteSubmodels() {
  VYN_intArray order;
  // A failure of PartialOrdering ends the write with its status.
  const int ordered = network->Submodels().PartialOrdering(order);
  if (ordered != VYN_NO_ERROR) return ordered;
  // The first is the main submodel, written with the net statements.
  for (int i = 1; i < order.NumItems(); ++i) {
    // Each submodel is preceded by an empty line and followed by ";" after the "}" that
    // WriteSubmodel leaves.
    outputFile.WriteWithoutBreaking("\n", 2);
    int res = WriteSubmodel(order.Subscript(i));
    if (res != VYN_NO_ERROR) return res;
    outputFile.WriteWithoutBreaking(";\n", 2);
  }
  return VYN_NO_ERROR;
}

int VYN_vynSpeaker::WriteSubmodel(int handle) {
  const VYN_submodelHandler& submodels = network->Submodels();
  const VYN_submodel* submodel = submodels.GetSubmodel(handle);
  // A handle without a submodel or without a parent ends the write with VYN_OUT_OF_RANGE before
  // anything of it is written.
  if (submodel == nullptr) return VYN_OUT_OF_RANGE;
  const int parent = submodels.GetParent(handle);
  if (parent < 0) return VYN_OUT_OF_RANGE;
  outputFile.WriteIndented("submodel ", 2);
  outputFile.WriteWithoutBreaking(IdOr(submodel->header.GetId(), kUnnamedSubmodel), 2);
  outputFile.WriteWithoutBreaking("\n", 2);
  outputFile.IncreaseIndent();
  outputFile.WriteIndented("{", 2);
  outputFile.WriteWithoutBreaking("\n", 2);
  outputFile.IncreaseIndent();
  // PARENT is left out for a child of the main submodel: the reader creates every submodel under
  // the main one, so it lands there without PARENT. A parent without an identifier is written as
  // "_Unknown_Parent_".
  if (parent != VYN_MAIN_SUBMODEL) {
    const VYN_submodel* parentSubmodel = submodels.GetSubmodel(parent);
    const char* parentId = parentSubmodel != nullptr ? parentSubmodel->header.GetId() : nullptr;
    WriteField("PARENT", IdOr(parentId, kUnknownSubmodelParent), 0, 0);
  }
  WriteVYNHeader(submodel->header);
  WriteVYNScreenInfo(submodel->screenInfo);
  WriteStartBlock("WINDOWPOSITION");
  WriteRectangle(submodel->window);
  WriteEndBlock();
  WriteIntField("BKCOLOR", submodel->backgroundColor);
  const VYN_textBoxList& boxes = submodel->textBoxes;
  for (int i = 0; i < boxes.texts.NumItems() && i < boxes.rectangles.NumItems(); ++i) {
    WriteVYNScreenComment(boxes.texts.Subscript(i), boxes.rectangles.Subscript(i));
  }
  // The two levels opened above are closed, with the "}" written between them at the brace's
  // level.
  outputFile.DecreaseIndent();
  outputFile.WriteIndented("}", 2);
  outputFile.DecreaseIndent();
  return VYN_NO_ERROR;
}

int VYN_vynSpeaker::WriteNodes() {
  VYN_intArray order;
  // GetWriteOrder decides the node order; its failure ends the write with its status.
  const int ordered = GetWriteOrder(order);
  if (ordered != VYN_NO_ERROR) return ordered;
  for (int i = 0; i < order.NumItems(); ++i) {
    outputFile.WriteWithoutBreaking("\n", 2);
    int res = WriteNode(order.Subscript(i));
    if (res != VYN_NO_ERROR) return res;
    outputFile.WriteWithoutBreaking(";\n", 2);
  }
  return VYN_NO_ERROR;
}

int VYN_vynSpeaker::WriteNode(int handle) {
  VYN_node* node = network->GetNode(handle);
  if (node == nullptr) return VYN_OUT_OF_RANGE;
  VYN_nodeDefinition* definition = node->Definition();
  VYN_nodeInfo* info = node->Info();
  outputFile.WriteIndented("node ", 2);
  outputFile.WriteWithoutBreaking(IdOr(node->GetId(), kUnnamedNode), 2);
  outputFile.WriteWithoutBreaking("\n", 2);
  outputFile.IncreaseIndent();
  outputFile.WriteIndented("{", 2);
  outputFile.WriteWithoutBreaking("\n", 2);
  outputFile.IncreaseIndent();

  // TYPE is written first, because the reader makes the definition from it and refuses DEFINITION
  // while the node has none.
  if (definition != nullptr) WriteField("TYPE", definition->GetTypeName(), 0, 0);
  if (info != nullptr) {
    WriteVYNHeader(info->header);
    WriteVYNScreenInfo(info->screenInfo);
  }
  // TARGET is written only when set, which is all the reader needs, since TARGET false changes
  // nothing there.
  if (network->IsTarget(handle) == 1) WriteBooleanField("TARGET", 1);
  // SUBMODEL is written only outside the main submodel, and left out when the submodel's
  // identifier is empty.
  if (node->Submodel() != VYN_MAIN_SUBMODEL) {
    const VYN_submodel* submodel = network->Submodels().GetSubmodel(node->Submodel());
    if (submodel != nullptr) WriteField("SUBMODEL", TextOrNull(submodel->header.GetId()), 0, 0);
  }
  if (info != nullptr) {
    WriteVYNUserProperties(info->userProperties);
    WriteVYNDocumentation(info->documentation);
  }

  VYN_stringArray parentIds;
  // Parents are listed in GetParents' order; one without a node or identifier is written as
  // "UnknownParent", and a failed Add is noted with NoteWriteFailure.
  const VYN_intArray& parents = network->GetParents(handle, VYN_ARC_NORMAL);
  for (int i = 0; i < parents.NumItems(); ++i) {
    const VYN_node* parent = network->GetNode(parents.Subscript(i));
    NoteWriteFailure(parentIds.Add(IdOr(parent != nullptr ? parent->GetId() : nullptr, kUnknownParent)));
  }
  WriteStringList("PARENTS", parentIds, 0);

  // A type without statements leaves the block empty.
  WriteStartBlock("DEFINITION");
  // A kind without statements leaves the block empty; one whose statements
  // could not be had for want of memory fails the write.
  if (definition != nullptr && WriteDefinition(*definition) == VYN_OUT_OF_MEMORY) {
    NoteWriteFailure(VYN_OUT_OF_MEMORY);
  }
  WriteEndBlock();
  // What is lost is said once per node, so that the loss is never silent;
  // the write goes on.
  if (definition != nullptr) {
    const std::string named =
        "Node " + std::string(IdOr(node->GetId(), kUnnamedNode)) + " (" + TextOf(definition->GetTypeName()) + "): ";
    // At most one notice is logged per node: a type name that does not map back to the
    // definition's type takes the place of the left-out notice.
    const char* leftOut = LeftOutOf(definition->GetType());
    if (VYN_node::NodeTypeFromName(definition->GetTypeName()) != definition->GetType()) {
      // A TYPE the reader makes no node of (the equation kinds): the node,
      // and the arcs and costs that name it, do not come back.
      const std::string notice =
          named + "the native text format cannot hold this kind; the node is written by its type and will not "
                  "read back";
      ErrorH.LogError(VYN_WRONG_NODE_TYPE, notice.c_str());
    } else if (leftOut != nullptr) {
      const std::string notice = named + "the native text format keeps only its type, not " + leftOut;
      ErrorH.LogError(VYN_WRONG_NODE_TYPE, notice.c_str());
    }
  }

  // EXTRA_DEFINITION is written for every node, empty when there is none; the reader enters it
  // only when the node has an extra definition.
  WriteStartBlock("EXTRA_DEFINITION");
  if (node->ExtraDefinition() != nullptr) WriteExtraDefinition(*node->ExtraDefinition());
  WriteEndBlock();

  outputFile.DecreaseIndent();
  outputFile.WriteIndented("}", 2);
  outputFile.DecreaseIndent();
  return VYN_NO_ERROR;
}

int VYN_vynSpeaker::WriteObservationCosts() {
  // The block holds an entry for every node in write order, with empty braces for a node without a
  // cost table; a failing entry stops the loop, and the block is still closed before its status is
  // returned.
  WriteStartBlock("OBSERVATION_COST");
  VYN_intArray order;
  const int ordered = GetWriteOrder(order);
  if (ordered != VYN_NO_ERROR) return ordered;
  int res = VYN_NO_ERROR;
  for (int i = 0; i < order.NumItems(); ++i) {
    outputFile.WriteWithoutBreaking("\n", 2);
    res = WriteNodeObservCost(order.Subscript(i));
    if (res != VYN_NO_ERROR) break;
    outputFile.WriteWithoutBreaking(";\n", 2);
  }
  WriteEndBlock();
  return res;
}

int VYN_vynSpeaker::WriteNodeObservCost(int handle) {
  // "node" ID, "{" one level deeper, the cost statements one level deeper still, and "}" back at
  // the brace's level.
  VYN_node* node = network->GetNode(handle);
  if (node == nullptr) return VYN_OUT_OF_RANGE;
  outputFile.WriteIndented("node ", 2);
  outputFile.WriteWithoutBreaking(IdOr(node->GetId(), kUnnamedNode), 2);
  outputFile.WriteWithoutBreaking("\n", 2);
  outputFile.IncreaseIndent();
  outputFile.WriteIndented("{", 2);
  outputFile.WriteWithoutBreaking("\n", 2);
  outputFile.IncreaseIndent();
  if (node->ObservCost() != nullptr) WriteNodeCost(*node->ObservCost());
  outputFile.DecreaseIndent();
  outputFile.WriteIndented("}", 2);
  outputFile.DecreaseIndent();
  return VYN_NO_ERROR;
}

int VYN_vynSpeaker::WriteNodeCost(VYN_nodeCost& cost) {
  // PARENTS is written before COSTS because ReadNodeCostStatement copies COSTS into the cost table
  // as it stands when COSTS is read, after the PARENTS arcs were added.
  VYN_stringArray parentIds;
  const VYN_intArray& parents = network->GetParents(cost.Handle(), VYN_ARC_OBSERVATION_COST);
  for (int i = 0; i < parents.NumItems(); ++i) {
    const VYN_node* parent = network->GetNode(parents.Subscript(i));
    NoteWriteFailure(parentIds.Add(IdOr(parent != nullptr ? parent->GetId() : nullptr, kUnknownParent)));
  }
  WriteStringList("PARENTS", parentIds, 0);
  return WriteDoubleList("COSTS", cost.GetCosts().GetItems(), 1);
}

int VYN_vynSpeaker::WriteDefinition(VYN_nodeDefinition& definition) {
  // Kinds without a case answer VYN_OUT_OF_RANGE, which WriteNode ignores, leaving the DEFINITION
  // block empty.
  switch (definition.GetType()) {
    case VYN_TABLE:
      return WriteTABLEDefinition(definition);
    case VYN_LIST:
      return WriteLISTDefinition(definition);
    case VYN_CPT:
      return WriteCPTDefinition(definition);
    case VYN_TRUTHTABLE:
      return WriteTRUTHTABLEDefinition(definition);
    case VYN_CAST:
      return WriteCASTDefinition(definition);
    case VYN_NOISY_MAX:
      return WriteNOISYMAXDefinition(definition);
    case VYN_MAU:
      return WriteMAUDefinition(definition);
    default:
      return VYN_OUT_OF_RANGE;
  }
}

int VYN_vynSpeaker::WriteCPTDefinition(VYN_nodeDefinition& definition) {
  // NAMESTATES comes before PROBABILITIES, so the reader sets the outcomes before the numbers.
  // Also used for a truth table that is not deterministic, whose numbers the reader sets as they
  // stand.
  const VYN_idArray* names = definition.GetOutcomesNames();
  VYN_doubleArray* probabilities = nullptr;
  if (names == nullptr || definition.GetDefinition(&probabilities) != VYN_NO_ERROR ||
      probabilities == nullptr) {
    return VYN_OUT_OF_RANGE;
  }
  WriteStringList("NAMESTATES", *names, 0);
  return WriteDoubleList("PROBABILITIES", *probabilities, 1);
}

int VYN_vynSpeaker::WriteTRUTHTABLEDefinition(VYN_nodeDefinition& definition) {
  const VYN_truthTable* table = dynamic_cast<const VYN_truthTable*>(&definition);
  const VYN_idArray* names = definition.GetOutcomesNames();
  if (table == nullptr || names == nullptr) return VYN_OUT_OF_RANGE;
  // A table that its resulting states would not give back (an entry other
  // than 0 and 1, a column without one 1) keeps its numbers: the reader
  // sets PROBABILITIES on a truth table as they stand.
  if (!table->IsDeterministic()) return WriteCPTDefinition(definition);
  VYN_stringArray states;
  // Example: 2 outcomes and one parent of 3 states give a table of 6 cells, and 3 resulting states
  // are written, the count ListLength expects (6 / 2).
  int res = table->GetResultingStates(states);
  if (res != VYN_NO_ERROR) return res;
  WriteStringList("NAMESTATES", *names, 0);
  return WriteStringList("RESULTINGSTATES", states, 0);
}

int VYN_vynSpeaker::WriteNOISYMAXDefinition(VYN_nodeDefinition& definition) {
  const VYN_noisyMAX* noisyMax = dynamic_cast<const VYN_noisyMAX*>(&definition);
  const VYN_idArray* names = definition.GetOutcomesNames();
  if (noisyMax == nullptr || names == nullptr) return VYN_OUT_OF_RANGE;
  // For each parent the place of each of its outcomes in its strength order
  // (the inverse of the order).
  VYN_intArray strengths;
  // The strength groups of all parents are written one after another in one list. Example: the
  // order (1, 2, 0) is written as (2, 0, 1), the positions of 0, 1 and 2 in it, which
  // ApplyStrengths turns back into (1, 2, 0).
  for (const VYN_intArray& order : noisyMax->GetStrengthOrders()) {
    for (int j = 0; j < order.NumItems(); ++j) NoteWriteFailure(strengths.Add(order.FindPosition(j)));
  }
  WriteStringList("NAMESTATES", *names, 0);
  WriteIntList("STRENGTHS", strengths, 0);
  // STRENGTHS comes before PROBABILITIES, which holds the CiWeights items; on refusal the reader
  // checks that list against the CiWeights size.
  return WriteDoubleList("PROBABILITIES", noisyMax->GetCiWeights().GetItems(), 1);
}

int VYN_vynSpeaker::WriteLISTDefinition(VYN_nodeDefinition& definition) {
  const VYN_idArray* names = definition.GetOutcomesNames();
  if (names == nullptr) return VYN_OUT_OF_RANGE;
  // Only the choice names: on reading, NAMECHOICES sets the outcomes.
  return WriteStringList("NAMECHOICES", *names, 0);
}

int VYN_vynSpeaker::WriteTABLEDefinition(VYN_nodeDefinition& definition) {
  VYN_doubleArray* utilities = nullptr;
  if (definition.GetDefinition(&utilities) != VYN_NO_ERROR || utilities == nullptr) {
    return VYN_OUT_OF_RANGE;
  }
  // Only the utilities; a refusal of UTILITIES on reading is logged without counts.
  return WriteDoubleList("UTILITIES", *utilities, 1);
}

int VYN_vynSpeaker::WriteMAUDefinition(VYN_nodeDefinition& definition) {
  VYN_doubleArray* weights = nullptr;
  if (definition.GetDefinition(&weights) != VYN_NO_ERROR || weights == nullptr) {
    return VYN_OUT_OF_RANGE;
  }
  // The weights' status is returned whether or not the notice about the expressions is logged.
  int res = WriteDoubleList("WEIGHTS", *weights, 1);
  const VYN_mau* mau = dynamic_cast<const VYN_mau*>(&definition);
  if (mau != nullptr && mau->GetExpressionMatrix() != nullptr) {
    // The format has no statement for the expressions: said once per node.
    const VYN_node* node = network->GetNode(definition.Handle());
    const char* id = IdOr(node != nullptr ? node->GetId() : nullptr, kUnnamedNode);
    const std::string notice = "Node " + std::string(id) +
                               " (MAU): the native text format keeps only its weights, not its expressions";
    ErrorH.LogError(VYN_WRONG_NODE_TYPE, notice.c_str());
  }
  return res;
}

int VYN_vynSpeaker::WriteCASTDefinition(VYN_nodeDefinition& definition) {
  const VYN_cast* cast = dynamic_cast<const VYN_cast*>(&definition);
  if (cast == nullptr) return VYN_OUT_OF_RANGE;
  WriteDoubleList("PWEIGHTS", cast->GetPositiveWeights(), 0);
  WriteDoubleList("NWEIGHTS", cast->GetNegativeWeights(), 0);
  // The baseline goes out as a string made by DoubleToString in a 400-character buffer; the reader
  // reads BASELINE as a string and converts it with StringToDouble.
  char baseline[400];
  DoubleToString(cast->GetBaseline(), baseline, static_cast<int>(sizeof baseline));
  return WriteStringField("BASELINE", baseline);
}

int VYN_vynSpeaker::WriteExtraDefinition(VYN_extraDefinition& extra) {
  // A trouble type other than the three writes no DIAGNOSIS_TYPE, and the reader then keeps the
  // type the extra definition already had.
  switch (extra.GetTroubleType()) {
    case VYN_TROUBLE_TARGET:
      WriteField("DIAGNOSIS_TYPE", "TARGET", 0, 0);
      break;
    case VYN_TROUBLE_OBSERVATION:
      WriteField("DIAGNOSIS_TYPE", "OBSERVATION", 0, 0);
      break;
    case VYN_TROUBLE_AUXILIARY:
      WriteField("DIAGNOSIS_TYPE", "AUXILIARY", 0, 0);
      break;
  }
  // Unlike the screen flags, these three are written whether true or false.
  WriteBooleanField("RANKED", extra.IsRanked() ? 1 : 0);
  WriteBooleanField("MANDATORY", extra.IsMandatory() ? 1 : 0);
  WriteBooleanField("SETASDEFAULT", extra.IsSetAsDefault() ? 1 : 0);
  WriteIntField("SHOWAS", extra.GetShowAs());
  WriteIntList("FAULT_STATES", extra.GetFaultStates(), 0);
  WriteStringLiteralList("FAULT_NAMES", extra.GetFaultNames(), 0);
  WriteStringLiteralList("FAULT_LABELS", extra.GetFaultLabels(), 0);
  WriteIntField("DEFAULT_STATE", extra.GetDefaultOutcome());
  const VYN_node* node = network->GetNode(extra.Handle());
  const int outcomes = node != nullptr && node->Definition() != nullptr
                           ? node->Definition()->GetNumberOfOutcomes()
                           : 0;
  // One DOCUMENTATION block per outcome, empty ones included, because the reader gives the n-th
  // block to outcome n; a node without a definition gets none.
  for (int i = 0; i < outcomes; ++i) {
    WriteStartBlock("DOCUMENTATION");
    const VYN_documentation* documents = extra.GetDocumentation(i);
    if (documents != nullptr) WriteDocumentation(*documents);
    WriteEndBlock();
  }
  WriteStringLiteralList("STATECOMMENTS", extra.GetStateDescriptions(), 0);
  WriteStringLiteralList("STATEREPAIRINFO", extra.GetStateRepairInfos(), 0);
  return WriteStringField("QUESTION", extra.GetQuestion());
}

int VYN_vynSpeaker::WriteHeader(const VYN_header& header) {
  // ID is left out when empty; NAME and COMMENT are written as given.
  WriteField("ID", TextOrNull(header.GetId()), 0, 0);
  WriteField("NAME", header.GetName(), 1, 1);
  return WriteField("COMMENT", header.GetComment(), 1, 1);
}

int VYN_vynSpeaker::WriteVYNHeader(const VYN_header& header) {
  WriteStartBlock("HEADER");
  WriteHeader(header);
  return WriteEndBlock();
}

int VYN_vynSpeaker::WriteCreation(const VYN_creation& creation) {
  WriteStringField("CREATOR", creation.GetCreator());
  WriteStringField("CREATED", creation.GetCreated());
  return WriteStringField("MODIFIED", creation.GetModified());
}

int VYN_vynSpeaker::WriteVYNCreation(const VYN_creation& creation) {
  WriteStartBlock("CREATION");
  WriteCreation(creation);
  return WriteEndBlock();
}

// The field names are those of ReadScreenInfoStatement; the two arc flags are written only when
// their bits are clear, as false booleans.
int VYN_vynSpeaker::WriteScreenInfo(const VYN_screenInfo& info) {
  WriteStartBlock("POSITION");
  WriteRectangle(info.position);
  WriteEndBlock();
  WriteIntField("COLOR", info.color);
  WriteIntField("SELCOLOR", info.selColor);
  WriteIntField("FONT", info.font);
  WriteIntField("FONTCOLOR", info.fontColor);
  WriteIntField("BORDERTHICKNESS", info.borderThickness);
  WriteIntField("BORDERCOLOR", info.borderColor);
  // A set bit writes nothing, so the reader keeps the info's value for it.
  if ((info.flags & VYN_SCREEN_SHOW_IN_ARCS) == 0) WriteBooleanField("SHOWINARCS", 0);
  if ((info.flags & VYN_SCREEN_SHOW_OUT_ARCS) == 0) WriteBooleanField("SHOWOUTARCS", 0);
  return VYN_NO_ERROR;
}

int VYN_vynSpeaker::WriteVYNScreenInfo(const VYN_screenInfo& info) {
  WriteStartBlock("SCREEN");
  WriteScreenInfo(info);
  return WriteEndBlock();
}

int VYN_vynSpeaker::WriteRectangle(const VYN_rectangle& rectangle) {
  WriteIntField("CENTER_X", rectangle.center_X);
  WriteIntField("CENTER_Y", rectangle.center_Y);
  WriteIntField("WIDTH", rectangle.width);
  return WriteIntField("HEIGHT", rectangle.height);
}

int VYN_vynSpeaker::WriteUserProperties(const VYN_userProperties& properties) {
  // Each property becomes a string field named after the property, which ReadUserProperty reads
  // back as NAME "=" string.
  for (int i = 0; i < properties.GetNumberOfProperties(); ++i) {
    // A property without a value keeps its name with an empty value.
    const char* value = properties.GetPropertyValue(i);
    WriteStringField(properties.GetPropertyName(i), value != nullptr ? value : "");
  }
  return VYN_NO_ERROR;
}

int VYN_vynSpeaker::WriteVYNUserProperties(const VYN_userProperties& properties) {
  WriteStartBlock("USER_PROPERTIES");
  WriteUserProperties(properties);
  return WriteEndBlock();
}

int VYN_vynSpeaker::WriteDocumentation(const VYN_documentation& documentation) {
  for (int i = 0; i < documentation.GetNumberOfDocuments(); ++i) {
    const char* title = documentation.GetDocumentTitle(i);
    const char* path = documentation.GetDocumentPath(i);
    // Each document is written as "title" = "path"; through WriteString, the form
    // ReadDocumentation reads back as two strings.
    outputFile.WriteIndented("\"", 2);
    WriteString(title != nullptr ? title : "", 1);
    outputFile.WriteWithoutBreaking("\" = \"", 2);
    WriteString(path != nullptr ? path : "", 1);
    outputFile.WriteWithoutBreaking("\";\n", 2);
  }
  return VYN_NO_ERROR;
}

int VYN_vynSpeaker::WriteVYNDocumentation(const VYN_documentation& documentation) {
  WriteStartBlock("DOCUMENTATION");
  WriteDocumentation(documentation);
  return WriteEndBlock();
}

int VYN_vynSpeaker::WriteVYNScreenComment(const char* text, const VYN_rectangle& rectangle) {
  // A null text writes no comment, so its rectangle is not written either. Otherwise the output is
  // SCREENCOMMENT = "{" the four integers "," the quoted text "};", in the order
  // ReadVYNScreenComment takes them.
  if (text == nullptr) return VYN_NO_ERROR;
  VYN_intArray coordinates;
  coordinates.Add(rectangle.center_X);
  coordinates.Add(rectangle.center_Y);
  coordinates.Add(rectangle.width);
  coordinates.Add(rectangle.height);
  outputFile.WriteIndented("SCREENCOMMENT", 2);
  outputFile.WriteWithoutBreaking(" = ", 2);
  outputFile.WriteWithoutBreaking(" { ", 2);
  WriteIntList(coordinates, 0);
  outputFile.WriteWithoutBreaking(",\"", 2);
  WriteString(text, 1);
  return outputFile.WriteWithoutBreaking("\"};\n", 2);
}
