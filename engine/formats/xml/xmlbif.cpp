#include "formats/xml/xmlbif.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "definitions/cidefinition.h"
#include "foundation/dmatrix.h"
#include "foundation/errorstrings.h"
#include "foundation/general.h"
#include "foundation/generalclases.h"
#include "foundation/idarray.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodedef.h"

namespace {

const char* const kValidTags[] = {"BIF",     "NETWORK",  "NAME",       "VARIABLE", "OUTCOME",
                                  "PROPERTY", "DEFINITION", "FOR",      "GIVEN",    "TABLE",
                                  nullptr};
const char* const kNetFields[] = {"NAME", "PROPERTY", nullptr};
const char* const kNodeFields[] = {"NAME", "OUTCOME", "PROPERTY", nullptr};
const char* const kDefFields[] = {"FOR", "GIVEN", "TABLE", "PROPERTY", nullptr};
const char* const kNetStatements[] = {"NUMSAMPLES", "HEADER", "CREATION",      "SCREEN",
                                      "WINDOWPOSITION", "BKCOLOR", "SCREENCOMMENT", nullptr};

constexpr int kIdentifier = VYN_TOKEN_IDENTIFIER;
constexpr int kPunctuator = VYN_TOKEN_PUNCTUATOR;

// The maker's address named in the comment at the top of a written file.
const char* const kMakerAddress = "https://example.com/marvo-pelix";

// The lines before the BIF element: the XML declaration, a comment and the
// format's DTD.
const char* const kHeaderLines[] = {
    "<?xml version=\"1.0\"?>\n",
    "\n",
    "\n",
    "<!--\n",
    "\tBayesian network in XMLBIF v0.3 (BayesNet Interchange Format)\n",
    nullptr,  // the maker line
    "-->\n",
    "\n",
    "\n",
    "\n",
    "<!-- DTD for the XMLBIF 0.3 format -->\n",
    "<!DOCTYPE BIF [\n",
    "\t<!ELEMENT BIF ( NETWORK )*>\n",
    "\t      <!ATTLIST BIF VERSION CDATA #REQUIRED>\n",
    "\t<!ELEMENT NETWORK ( NAME, ( PROPERTY | VARIABLE | DEFINITION )* )>\n",
    "\t<!ELEMENT NAME (#PCDATA)>\n",
    "\t<!ELEMENT VARIABLE ( NAME, ( OUTCOME |  PROPERTY )* ) >\n",
    "\t      <!ATTLIST VARIABLE TYPE (chance|decision|utility) \"chance\">\n",
    "\t<!ELEMENT OUTCOME (#PCDATA)>\n",
    "\t<!ELEMENT DEFINITION ( FOR | GIVEN | TABLE | PROPERTY )* >\n",
    "\t<!ELEMENT FOR (#PCDATA)>\n",
    "\t<!ELEMENT GIVEN (#PCDATA)>\n",
    "\t<!ELEMENT TABLE (#PCDATA)>\n",
    "\t<!ELEMENT PROPERTY (#PCDATA)>\n",
    "]>\n",
    "\n",
};

// The kinds of VARIABLE TYPE: a prefix of a word selects it, the first word
// that matches wins. "nature" is the word of the format's later versions.
struct NodeTypeWord {
  const char* word;
  int type;
};
const NodeTypeWord kNodeTypeWords[] = {
    {"chance", VYN_CPT}, {"decision", VYN_LIST}, {"utility", VYN_TABLE}, {"nature", VYN_CPT}};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The element text as XML means it: the predefined entities decoded, then
// the blanks at both ends dropped.
std::string ElementText(const std::string& raw) {
  static const struct {
    const char* name;
    char c;
  } kEntities[] = {{"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}, {"&quot;", '"'}, {"&apos;", '\''}};
  std::string text;
  text.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    bool decoded = false;
    if (raw[i] == '&') {
      for (const auto& e : kEntities) {
        const std::size_t n = std::strlen(e.name);
        if (raw.compare(i, n, e.name) == 0) {
          text.push_back(e.c);
          i += n - 1;
          decoded = true;
          break;
        }
      }
    }
    if (!decoded) text.push_back(raw[i]);
  }
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && IsBlank(text[begin])) ++begin;
  while (end > begin && IsBlank(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

// Whether word is a decimal number as the format writes them (sign, digits,
// point, exponent), and its value.
bool ParseNumber(const std::string& word, double& value) {
  bool digit = false;
  for (char c : word) {
    if (c >= '0' && c <= '9') {
      digit = true;
    } else if (std::strchr("+-.eE", c) == nullptr) {
      return false;
    }
  }
  if (!digit) return false;
  char* end = nullptr;
  VYN_ParseDouble(word.c_str(), &end);
  if (end != word.c_str() + word.size()) return false;
  // The conversion of the file formats, which knows the special values; a
  // number too large for a double is none.
  return StringToDouble(word.c_str(), value) == VYN_NO_ERROR && std::isfinite(value);
}

}  // namespace

VYN_xmlSpeaker::VYN_xmlSpeaker(VYN_network* net)
    : VYN_fileFormat(net),
      forNode(-1),
      hadFor(false),
      hadTable(false),
      skipped(false),
      hasNetworkName(false) {}

VYN_xmlSpeaker::~VYN_xmlSpeaker() = default;

// Markup scanning

int VYN_xmlSpeaker::SkipToMarkup() {
  for (;;) {
    VYN_textSpan text;
    int res = analyzer->SkipText("<", text);
    if (res == VYN_NO_ERROR) return Peek();
    if (res != VYN_OUT_OF_RANGE) return res;
    // A token that a look-ahead left waiting comes first.
    res = Peek();
    if (res != VYN_NO_ERROR) return res;
    if (token.kind == kPunctuator && CompareToken("<")) return VYN_NO_ERROR;
    analyzer->Match();
  }
}

int VYN_xmlSpeaker::Misplaced() { return RefuseElement("Misplaced statement"); }

int VYN_xmlSpeaker::RefuseElement(const char* what) {
  analyzer->Match();
  Peek();
  const bool closing = CompareToken("/");
  const std::string name = token.text;
  analyzer->Match();
  const int res = LogTokenError(what);
  skipped = true;
  if (closing) {
    bool empty = false;
    SkipTagRest(empty);
  } else {
    SkipElementBody(name);
  }
  return res;
}

int VYN_xmlSpeaker::LookAhead(const char* const* texts, int count) {
  int consumed = 0;
  bool peeked = false;  // the last token looked at is waiting, not consumed
  bool all = false;
  for (int i = 0; i < count; ++i) {
    if (Peek() != VYN_NO_ERROR) break;
    peeked = true;
    if (!CompareToken(texts[i])) break;
    if (i == count - 1) {
      all = true;
      break;
    }
    analyzer->Match();
    peeked = false;
    ++consumed;
  }
  // Back to the first token: from a waiting token one step per consumed
  // token; from a consumed one a step less (a single consumed token cannot
  // be put back, which only happens when the input fails right after it).
  int steps = peeked ? consumed : consumed - 1;
  for (int i = 0; i < steps; ++i) analyzer->PushBackToken();
  return all ? 1 : 0;
}

int VYN_xmlSpeaker::NextMarkup() {
  for (;;) {
    int res = SkipToMarkup();
    if (res != VYN_NO_ERROR) return res;
    analyzer->Match();
    // A token that cannot be had: the next round meets the end of the input
    // or the input's error.
    if (Peek() != VYN_NO_ERROR) continue;
    if (!CompareToken("!")) return VYN_NO_ERROR;
    analyzer->Match();
    res = SkipXMLComment();
    if (res != VYN_NO_ERROR) return res;
  }
}

int VYN_xmlSpeaker::FindXMLTag(const char* tag, int report) {
  if (tag == nullptr || !analyzer) return VYN_OUT_OF_RANGE;
  int res = VYN_NO_ERROR;
  while ((res = NextMarkup()) == VYN_NO_ERROR) {
    if (token.kind == kIdentifier && CompareToken(tag)) {
      analyzer->Match();
      return VYN_NO_ERROR;
    }
  }
  if (report != 0) return LogReadError(VYN_OUT_OF_RANGE, std::string("ERROR: [") + tag + "] : Tag Not found");
  return res;
}

// Before the root element

int VYN_xmlSpeaker::FindRootElement() {
  if (!analyzer) return VYN_OUT_OF_RANGE;
  int res = VYN_NO_ERROR;
  for (;;) {
    // White space is the analyser's separators: the next token is markup or
    // the text that XML does not allow here.
    res = Peek();
    if (res != VYN_NO_ERROR) break;
    if (!IsPunctuator("<")) return RefuseText();
    analyzer->Match();
    res = Peek();
    if (res != VYN_NO_ERROR) break;
    if (token.kind == kIdentifier) {
      const bool bif = CompareToken("BIF") != 0;
      analyzer->Match();
      return bif ? VYN_NO_ERROR : FindXMLTag("BIF", 1);
    }
    res = SkipMarkupDeclaration(true);
    if (res == VYN_FIELD_NOT_MATCHED) return RefuseText();
    if (res != VYN_NO_ERROR) break;
  }
  if (res == VYN_NO_MORE_TOKENS) return LogReadError(VYN_OUT_OF_RANGE, "ERROR: [BIF] : Tag Not found");
  return res;
}

int VYN_xmlSpeaker::RefuseText() {
  return LogReadError(VYN_OUT_OF_RANGE,
                      "ERROR: '" + std::string(token.text) + "' : Not XML: text before the root element");
}

int VYN_xmlSpeaker::SkipMarkupDeclaration(bool doctype) {
  if (IsPunctuator("?")) {
    analyzer->Match();
    return SkipInstruction();
  }
  if (!IsPunctuator("!")) return VYN_FIELD_NOT_MATCHED;
  analyzer->Match();
  int res = Peek();
  if (res != VYN_NO_ERROR) return res;
  const bool isDoctype = doctype && token.kind == kIdentifier && CompareToken("DOCTYPE");
  const bool comment = token.text[0] == '-';
  analyzer->Match();
  if (isDoctype) return SkipDocumentType();
  return comment ? SkipCommentRest() : SkipDeclarationRest();
}

int VYN_xmlSpeaker::SkipInstruction() {
  VYN_textSpan text;
  int res = analyzer->SkipText("?>", text);
  if (res == VYN_NO_ERROR) res = Match(kPunctuator, "?");
  if (res == VYN_NO_ERROR) res = Match(kPunctuator, ">");
  return res;
}

int VYN_xmlSpeaker::SkipCommentRest() {
  // The first "-" of "<!--" is read: the rest runs through "-->".
  VYN_textSpan text;
  int res = analyzer->SkipText("-->", text);
  for (const char* piece : {"-", "-", ">"}) {
    if (res == VYN_NO_ERROR) res = Match(kPunctuator, piece);
  }
  return res;
}

int VYN_xmlSpeaker::SkipDeclarationRest() {
  // A ">" inside a quoted literal ("..." or '...', an entity's value or an
  // attribute's default) does not end the declaration.
  char quote = '\0';
  for (;;) {
    std::string text;
    int res = analyzer->ReadText(">", text);
    if (res != VYN_NO_ERROR) return res;
    for (const char c : text) {
      if (quote == '\0') {
        if (c == '"' || c == '\'') quote = c;
      } else if (c == quote) {
        quote = '\0';
      }
    }
    res = Match(kPunctuator, ">");
    if (res != VYN_NO_ERROR || quote == '\0') return res;
  }
}

int VYN_xmlSpeaker::SkipDocumentType() {
  // The root's name and an external identifier (names and quoted
  // literals), then the internal subset or the end.
  for (;;) {
    int res = Peek();
    if (res != VYN_NO_ERROR) return res;
    const bool subset = IsPunctuator("[") != 0;
    const bool end = IsPunctuator(">") != 0;
    const bool quoted = IsPunctuator("'") != 0;
    analyzer->Match();
    if (end) return VYN_NO_ERROR;
    if (subset) return SkipInternalSubset();
    if (quoted) {
      // A literal in single quotes is text, whatever it holds ("..." is a
      // string token already).
      VYN_textSpan text;
      res = analyzer->SkipText("'", text);
      if (res == VYN_NO_ERROR) res = Match(kPunctuator, "'");
      if (res != VYN_NO_ERROR) return res;
    }
  }
}

int VYN_xmlSpeaker::SkipInternalSubset() {
  for (;;) {
    int res = Peek();
    if (res != VYN_NO_ERROR) return res;
    if (IsPunctuator("]")) {
      analyzer->Match();
      res = Peek();
      if (res != VYN_NO_ERROR) return res;
      if (!IsPunctuator(">")) return RefuseText();
      analyzer->Match();
      return VYN_NO_ERROR;
    }
    if (IsPunctuator("%")) {
      // A parameter-entity reference: "%" NAME ";".
      analyzer->Match();
      res = Match(kIdentifier, nullptr);
      if (res == VYN_NO_ERROR) res = Match(kPunctuator, ";");
      if (res == VYN_SYNTAX_ERROR) return RefuseText();
      if (res != VYN_NO_ERROR) return res;
      continue;
    }
    if (!IsPunctuator("<")) return RefuseText();
    analyzer->Match();
    res = Peek();
    if (res != VYN_NO_ERROR) return res;
    res = SkipMarkupDeclaration(false);
    if (res == VYN_FIELD_NOT_MATCHED) return RefuseText();
    if (res != VYN_NO_ERROR) return res;
  }
}

int VYN_xmlSpeaker::SkipXMLComment() {
  if (!analyzer) return VYN_OUT_OF_RANGE;
  // Skipped, not kept: a comment of any length costs no memory.
  VYN_textSpan text;
  int res = analyzer->SkipText(">", text);
  if (res != VYN_NO_ERROR) return res;
  // A comment ("<!-" or "<!--") ends at "->"; a ">" inside it does not end
  // it. Any other declaration ends at its first ">".
  const bool comment = text.length > 0 && text.first == '-';
  while (comment && (text.length < 2 || text.last != '-')) {
    res = Match(kPunctuator, ">");
    if (res != VYN_NO_ERROR) return res;
    res = analyzer->SkipText(">", text);
    if (res != VYN_NO_ERROR) return res;
    // "->" needs a "-" right before the ">".
    if (text.length == 0) text.length = 2;
  }
  return Match(kPunctuator, ">");
}

int VYN_xmlSpeaker::SkipTagRest(bool& empty) {
  empty = false;
  for (;;) {
    VYN_textSpan text;
    int res = analyzer->SkipText(">", text);
    if (res == VYN_NO_ERROR) {
      if (text.length > 0) empty = text.last == '/';
      return Match(kPunctuator, ">");
    }
    if (res != VYN_OUT_OF_RANGE) return res;
    // Tokens already read of the tag come first.
    res = Peek();
    if (res != VYN_NO_ERROR) return res;
    analyzer->Match();
    if (token.kind == kPunctuator && CompareToken(">")) return VYN_NO_ERROR;
    empty = CompareToken("/");
  }
}

int VYN_xmlSpeaker::SkipElementBody(const std::string&) {
  bool empty = false;
  int res = SkipTagRest(empty);
  if (res != VYN_NO_ERROR || empty) return res;
  for (int depth = 1; depth > 0;) {
    res = NextMarkup();
    if (res != VYN_NO_ERROR) return res;
    const bool closing = CompareToken("/");
    const bool instruction = CompareToken("?");
    analyzer->Match();
    res = SkipTagRest(empty);
    if (res != VYN_NO_ERROR) return res;
    if (closing) {
      --depth;
    } else if (!instruction && !empty) {
      ++depth;
    }
  }
  return VYN_NO_ERROR;
}

int VYN_xmlSpeaker::FindNextValidXMLTag() {
  if (!analyzer) return VYN_OUT_OF_RANGE;
  for (;;) {
    int res = FindNextElement();
    if (res != VYN_NO_ERROR || MultiCompareToken(kValidTags) || CompareToken("/")) {
      if (res == VYN_NO_ERROR) analyzer->PushBackToken();
      return res;
    }
    const std::string name = token.text;
    analyzer->Match();
    res = SkipElementBody(name);
    if (res != VYN_NO_ERROR) return res;
  }
}

int VYN_xmlSpeaker::FindNextElement() {
  for (;;) {
    int res = NextMarkup();
    if (res != VYN_NO_ERROR) return res;
    // Processing instructions, and a "<" that opens no tag, are passed over.
    if (token.kind == kIdentifier || CompareToken("/")) return VYN_NO_ERROR;
  }
}

int VYN_xmlSpeaker::NextStatement() {
  int res = FindNextElement();
  if (res != VYN_NO_ERROR) return res;
  // A closing tag, or one of the format's elements (in its place or not),
  // is the caller's; any other element stands where one of those must.
  const bool known = CompareToken("/") || MultiCompareToken(kValidTags);
  analyzer->PushBackToken();
  return known ? VYN_NO_ERROR : VYN_FIELD_NOT_MATCHED;
}

int VYN_xmlSpeaker::FindClosingXMLTag(const char* tag, int report) {
  if (tag == nullptr || !analyzer) return VYN_OUT_OF_RANGE;
  int res = VYN_NO_ERROR;
  while ((res = NextMarkup()) == VYN_NO_ERROR) {
    if (!CompareToken("/")) continue;
    analyzer->Match();
    if (Peek() != VYN_NO_ERROR || token.kind != kIdentifier || !CompareToken(tag)) continue;
    analyzer->Match();
    bool empty = false;
    res = SkipTagRest(empty);
    if (res == VYN_NO_ERROR) return res;
    break;
  }
  if (report != 0) return LogReadError(VYN_OUT_OF_RANGE, std::string("ERROR: [") + tag + "] : Tag Not found");
  return res;
}

int VYN_xmlSpeaker::SkipStatement() {
  if (!analyzer) return VYN_OUT_OF_RANGE;
  int res = VYN_NO_ERROR;
  while ((res = NextMarkup()) == VYN_NO_ERROR) {
    if (!CompareToken("/")) continue;
    analyzer->Match();
    bool empty = false;
    return SkipTagRest(empty);
  }
  return res;
}

int VYN_xmlSpeaker::EndOfBlock(const char* tag) {
  if (tag == nullptr || !analyzer) return 1;
  // Free text between elements means nothing; past it the input either ends
  // or a "<" follows.
  if (SkipToMarkup() != VYN_NO_ERROR) return 1;
  const char* const closing[] = {"<", "/", tag, ">"};
  return LookAhead(closing, 4);
}

int VYN_xmlSpeaker::TryPushingBack() {
  if (!analyzer || analyzer->PushBackToken() != VYN_NO_ERROR) return VYN_NO_MORE_TOKENS;
  for (int i = 0; i < 2; ++i) {
    if (Peek() != VYN_NO_ERROR) return VYN_NO_MORE_TOKENS;
    if (i == 0) analyzer->Match();
  }
  return VYN_NO_ERROR;
}

// Token tests

int VYN_xmlSpeaker::IsField(const char* const* table) {
  if (table == nullptr || !analyzer) return 0;
  for (; *table != nullptr; ++table) {
    const char* const open[] = {"<", *table};
    if (LookAhead(open, 2) == 1) return 1;
  }
  return 0;
}

int VYN_xmlSpeaker::IsNet() {
  const char* const names[] = {"NETWORK", nullptr};
  return IsField(names);
}

int VYN_xmlSpeaker::IsNode() {
  const char* const names[] = {"VARIABLE", nullptr};
  return IsField(names);
}

int VYN_xmlSpeaker::IsDefinition() {
  const char* const names[] = {"DEFINITION", nullptr};
  return IsField(names);
}

int VYN_xmlSpeaker::IsNetField() { return IsField(kNetFields); }
int VYN_xmlSpeaker::IsNodeField() { return IsField(kNodeFields); }
int VYN_xmlSpeaker::IsDefinitionField() { return IsField(kDefFields); }
int VYN_xmlSpeaker::IsNetStatement() { return IsField(kNetStatements); }

int VYN_xmlSpeaker::IsValidTag(const char*) { return MultiCompareToken(kValidTags); }

int VYN_xmlSpeaker::IsPunctuator(const char* text) {
  return token.kind == kPunctuator && text != nullptr && CompareToken(text) ? 1 : 0;
}

int VYN_xmlSpeaker::IsDivide() { return token.kind == VYN_TOKEN_SLASH && CompareToken("/") ? 1 : 0; }

int VYN_xmlSpeaker::IsMinusSign() { return token.kind == VYN_TOKEN_SIGN && CompareToken("-") ? 1 : 0; }

// Reading: tags and attributes

int VYN_xmlSpeaker::AcknowledgeOpeningTag(const char* tag) {
  if (tag == nullptr) return VYN_OUT_OF_RANGE;
  return Match(kIdentifier, tag);
}

int VYN_xmlSpeaker::ReadOpeningTag(const char* tag) {
  int res = Match(kPunctuator, "<");
  if (res == VYN_NO_ERROR) res = AcknowledgeOpeningTag(tag);
  if (res == VYN_NO_ERROR) res = Match(kPunctuator, ">");
  return res;
}

int VYN_xmlSpeaker::ReadClosingTag(const char* tag) {
  int res = Match(kPunctuator, "<");
  if (res == VYN_NO_ERROR) res = Match(kPunctuator, "/");
  if (res == VYN_NO_ERROR) res = AcknowledgeOpeningTag(tag);
  if (res == VYN_NO_ERROR) res = Match(kPunctuator, ">");
  return res;
}

int VYN_xmlSpeaker::ExpectClosingTag(const char* tag) {
  // At the end of the input the first piece reports it.
  int res = MatchError(kPunctuator, "<");
  if (res == VYN_NO_ERROR) res = MatchError(kPunctuator, "/");
  if (res == VYN_NO_ERROR) res = MatchError(kIdentifier, tag);
  if (res == VYN_NO_ERROR) res = MatchError(kPunctuator, ">");
  return res;
}

int VYN_xmlSpeaker::CheckBIFVersion(const char* version) {
  int res = ReadField("VERSION", VYN_TOKEN_STRING);
  if (res != VYN_NO_ERROR) return res;
  const std::size_t n = std::strlen(token.text);
  if (version == nullptr || n == 0 || n > std::strlen(version) || std::strncmp(token.text, version, n) != 0) {
    return VYN_OUT_OF_RANGE;
  }
  return VYN_NO_ERROR;
}

int VYN_xmlSpeaker::IdentifyNodeType() {
  int res = ReadField("TYPE", VYN_TOKEN_STRING);
  if (res != VYN_NO_ERROR) return res;
  const std::size_t n = std::strlen(token.text);
  if (n == 0) return VYN_OUT_OF_RANGE;
  for (const NodeTypeWord& w : kNodeTypeWords) {
    if (n <= std::strlen(w.word) && std::strncmp(token.text, w.word, n) == 0) return w.type;
  }
  return VYN_OUT_OF_RANGE;
}

int VYN_xmlSpeaker::ReadBIFAttributes() {
  bool hasVersion = false;
  for (;;) {
    if (Peek() != VYN_NO_ERROR || (token.kind == kPunctuator && CompareToken(">"))) break;
    if (token.kind == kIdentifier && CompareToken("VERSION")) {
      int res = CheckBIFVersion("0.3");
      if (res == VYN_OUT_OF_RANGE) break;
      if (res != VYN_NO_ERROR) return res;
      hasVersion = true;
      continue;
    }
    // Another attribute (a namespace declaration, say): its name, which may
    // come in pieces ("xsi" ":" "schemaLocation"), "=" and its value.
    while (Peek() == VYN_NO_ERROR && !CompareToken("=") && !CompareToken(">")) analyzer->Match();
    if (!CompareToken("=")) break;
    analyzer->Match();
    int res = MatchError(VYN_TOKEN_STRING, nullptr);
    if (res != VYN_NO_ERROR) return res;
  }
  if (!hasVersion) return LogReadError(VYN_OUT_OF_RANGE, "ERROR: Incorrect BIF Version");
  return MatchError(kPunctuator, ">");
}

int VYN_xmlSpeaker::ReadTagIdData(const char* tag, std::string& out) {
  std::string raw;
  int line = 0;
  const int res = ReadElement(tag, raw, line);
  out = ElementText(raw);
  return res;
}

int VYN_xmlSpeaker::ReadElement(const char* tag, std::string& raw, int& line) {
  if (tag == nullptr || !analyzer) return VYN_OUT_OF_RANGE;
  const char* const open[] = {"<", tag};
  if (LookAhead(open, 2) != 1) return VYN_FIELD_NOT_MATCHED;
  analyzer->Match();
  analyzer->Match();
  raw.clear();
  line = GetLineNumber();
  // An empty element, "<TAG/>".
  if (Peek() == VYN_NO_ERROR && CompareToken("/")) {
    analyzer->Match();
    return MatchError(kPunctuator, ">");
  }
  int res = MatchError(kPunctuator, ">");
  if (res != VYN_NO_ERROR) return res;
  line = GetLineNumber();
  analyzer->ReadText("<", raw);
  return ExpectClosingTag(tag);
}

int VYN_xmlSpeaker::ReadTagDoubleListData(const char* tag, VYN_doubleArray& values) {
  std::string text;
  int line = 0;
  int res = ReadElement(tag, text, line);
  if (res != VYN_NO_ERROR) return res;
  // The numbers, each a word between blanks. A word that is no number is
  // reported on its own line.
  VYN_doubleArray numbers;
  int wordLine = line;
  std::size_t i = 0;
  while (i < text.size()) {
    if (IsBlank(text[i])) {
      if (text[i] == '\n') ++wordLine;
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < text.size() && !IsBlank(text[end])) ++end;
    const std::string word = text.substr(i, end - i);
    double value = 0;
    if (!ParseNumber(word, value)) {
      // The element is read whole: nothing is left to skip.
      skipped = true;
      return LogReadErrorAtLine(wordLine, VYN_SYNTAX_ERROR, "ERROR: '" + word + "' : Real Number expected");
    }
    res = numbers.Add(value);
    if (res != VYN_NO_ERROR) return LogFileReadingError(VYN_OUT_OF_MEMORY, nullptr);
    i = end;
  }
  for (int k = 0; k < numbers.NumItems(); ++k) {
    res = values.Add(numbers.Subscript(k));
    if (res != VYN_NO_ERROR) return LogFileReadingError(VYN_OUT_OF_MEMORY, nullptr);
  }
  return VYN_NO_ERROR;
}

int VYN_xmlSpeaker::SkipProperty() {
  const char* const open[] = {"<", "PROPERTY"};
  if (LookAhead(open, 2) != 1) return VYN_FIELD_NOT_MATCHED;
  analyzer->Match();
  analyzer->Match();
  // Free text of any form: read whole through its closing tag, never
  // reported.
  SkipElementBody("PROPERTY");
  return VYN_NO_ERROR;
}

int VYN_xmlSpeaker::PropertyOrUnknown(const char* what) {
  if (SkipProperty() == VYN_NO_ERROR) return VYN_NO_ERROR;
  Peek();
  return LogTokenError(what);
}

int VYN_xmlSpeaker::Recover(int res) {
  if (res == VYN_NO_ERROR || skipped) return VYN_NO_ERROR;
  return SkipStatement();
}

int VYN_xmlSpeaker::FindNamedNode(const std::string& text) const {
  if (text.empty()) return VYN_OUT_OF_RANGE;
  const auto named = fileNames.find(text);
  if (named != fileNames.end()) return named->second;
  std::vector<char> id(text.begin(), text.end());
  id.push_back('\0');
  VYN_header::MakeValidId(id.data());
  return network->FindNode(id.data());
}

// Reading: the document

int VYN_xmlSpeaker::ProbeFile(const char* path) {
  int res = StartAnalyser(VYN_LEXIC_GENERAL, path);
  if (res == VYN_NO_ERROR) res = FindRootElement();
  if (res != VYN_NO_ERROR) {
    EndAnalyser();
    return res;
  }
  // The read goes on after the BIF tag in the input opened here.
  KeepProbedInput(path);
  return VYN_NO_ERROR;
}

int VYN_xmlSpeaker::ReadNetwork(const char* path) {
  generatedIds = VYN_generatedIds(network);
  fileNames.clear();
  int res = VYN_NO_ERROR;
  if (!TakeProbedInput(path) || analyzer == nullptr) {
    res = StartAnalyser(VYN_LEXIC_GENERAL, path);
    if (res == VYN_NO_ERROR) res = FindRootElement();
  }
  networkBegun = false;
  if (res == VYN_NO_ERROR) res = ReadBIFAttributes();
  while (res == VYN_NO_ERROR && EndOfBlock("BIF") != 1) res = ReadXMLStatement();
  // An input that ends inside BIF before a network began was cut there (one
  // that ends inside NETWORK failed where it ended).
  if (res == VYN_NO_ERROR && inputStop == VYN_NO_ERROR && !networkBegun && Peek() == VYN_NO_MORE_TOKENS) {
    res = LogReadError(VYN_UNEXPECTED_END_OF_FILE, "ERROR: End of File : Expecting 'NETWORK'");
  }
  // Input that could not be read on (logged where it happened) ends the
  // read as a failure.
  if (res == VYN_NO_ERROR) res = inputStop;
  EndAnalyser();
  return res;
}

int VYN_xmlSpeaker::ReadXMLStatement() {
  int res = NextStatement();
  if (res == VYN_FIELD_NOT_MATCHED) return Misplaced();
  if (res != VYN_NO_ERROR) {
    // Only free text was left before the input ended.
    return res == VYN_NO_MORE_TOKENS ? VYN_NO_ERROR : res;
  }
  if (IsNet() == 1) {
    networkBegun = true;
    return ReadNet();
  }
  if (EndOfBlock("BIF") == 1) return VYN_NO_ERROR;
  return Misplaced();
}

int VYN_xmlSpeaker::ReadNet() {
  int res = Match(kPunctuator, "<");
  if (res == VYN_NO_ERROR) res = AcknowledgeOpeningTag("NETWORK");
  if (res == VYN_NO_ERROR) res = MatchError(kPunctuator, ">");
  if (res != VYN_NO_ERROR) return res;
  hasNetworkName = false;
  while (EndOfBlock("NETWORK") != 1) {
    skipped = false;
    res = ReadNetStatement();
    if (res != VYN_NO_ERROR && Recover(res) != VYN_NO_ERROR) break;
  }
  if (hasNetworkName) {
    // Set last, once the network's nodes are made (a file may name a node
    // as it names the network).
    LogFileReadingError(network->Header().SetName(networkName.c_str()), nullptr);
    std::vector<char> id(networkName.begin(), networkName.end());
    id.push_back('\0');
    VYN_header::MakeValidId(id.data());
    LogFileReadingError(network->Header().SetId(id.data()), nullptr);
  }
  const int next = Peek();
  res = ExpectClosingTag("NETWORK");
  // An input that ends inside the network leaves it incomplete.
  if (next == VYN_NO_MORE_TOKENS) return VYN_UNEXPECTED_END_OF_FILE;
  return next != VYN_NO_ERROR ? next : res;
}

int VYN_xmlSpeaker::ReadNetStatement() {
  int res = NextStatement();
  if (res == VYN_FIELD_NOT_MATCHED) return RefuseElement("Unknown Net Field");
  if (res != VYN_NO_ERROR) return res;
  // Free text skipped, the element may end here.
  if (EndOfBlock("NETWORK") == 1) return VYN_NO_ERROR;
  if (IsNetField() == 1) return ReadNetField();
  if (IsNode() == 1) {
    res = ReadNode();
    skipped = true;
    return res;
  }
  if (IsDefinition() == 1) {
    res = ReadDefinition();
    skipped = true;
    return res;
  }
  // Another of the format's elements, or a stray closing tag.
  return Misplaced();
}

int VYN_xmlSpeaker::ReadNetField() {
  std::string text;
  int res = ReadTagIdData("NAME", text);
  if (res == VYN_NO_ERROR) {
    hasNetworkName = true;
    networkName = text;
  }
  if (res != VYN_FIELD_NOT_MATCHED) return res;
  return PropertyOrUnknown("Unknown Net Field");
}

int VYN_xmlSpeaker::ReadNode() {
  const char* const open[] = {"<", "VARIABLE"};
  if (LookAhead(open, 2) != 1) return VYN_FIELD_NOT_MATCHED;
  analyzer->Match();
  analyzer->Match();
  int type = IdentifyNodeType();
  if (type < 0) {
    // The value, or the token where the attribute was expected.
    int res = LogReadError(VYN_OUT_OF_RANGE, "ERROR: " + std::string(token.text) + " : Unknown node type");
    SkipElementBody("VARIABLE");
    return res;
  }
  // An empty element makes a node with the defaults.
  bool empty = false;
  if (Peek() == VYN_NO_ERROR && CompareToken("/")) {
    analyzer->Match();
    empty = true;
  }
  int res = MatchError(kPunctuator, ">");
  if (res != VYN_NO_ERROR) {
    SkipElementBody("VARIABLE");
    return res;
  }
  const int handle = generatedIds.AddNode(type);
  if (handle < 0) {
    res = LogReadError(handle, "ERROR: Couldn't Create Node");
    if (!empty) FindClosingXMLTag("VARIABLE", 0);
    return res;
  }
  if (empty) return VYN_NO_ERROR;
  outcomeTexts.Flush();
  while (EndOfBlock("VARIABLE") != 1) {
    skipped = false;
    res = ReadNodeStatement(handle);
    if (res != VYN_NO_ERROR && Recover(res) != VYN_NO_ERROR) break;
  }
  // The outcome texts made valid, distinct identifiers in one pass (each
  // the text made valid, or numbered from 0 when an earlier one has it).
  VYN_idArray outcomeIds(false);
  int outcomes = outcomeIds.AddValidIds(outcomeTexts, outcomeTexts.NumItems());
  if (outcomes != VYN_NO_ERROR) {
    const char* text = outcomeTexts.Subscript(outcomeIds.NumItems());
    outcomes = LogReadError(outcomes, "ERROR: " + std::string(text != nullptr ? text : "") + " : Invalid outcome name");
  }
  VYN_nodeDefinition* def = network->GetNode(handle)->Definition();
  const int set = outcomeIds.NumItems() > 0 && def != nullptr ? def->SetNumberOfOutcomes(outcomeIds) : VYN_NO_ERROR;
  if (set == VYN_OUT_OF_MEMORY) {
    outcomes = LogFileReadingError(set, nullptr);
  } else if (set != VYN_NO_ERROR) {
    outcomes = LogReadError(VYN_OUT_OF_RANGE, "ERROR: Invalid Outcomes");
  }
  // The loop ends at the closing tag or where the input does.
  res = ExpectClosingTag("VARIABLE");
  return res != VYN_NO_ERROR ? res : outcomes;
}

int VYN_xmlSpeaker::ReadNodeStatement(int handle) {
  int res = NextStatement();
  if (res == VYN_FIELD_NOT_MATCHED) return RefuseElement("Unknown Node Field");
  if (res != VYN_NO_ERROR) return res;
  // Free text skipped, the element may end here.
  if (EndOfBlock("VARIABLE") == 1) return VYN_NO_ERROR;
  if (IsNodeField() == 1) return ReadNodeField(handle);
  return Misplaced();
}

int VYN_xmlSpeaker::ReadNodeField(int handle) {
  VYN_node* node = network->GetNode(handle);
  if (node == nullptr) return VYN_OUT_OF_RANGE;
  std::string text;
  int res = ReadTagIdData("NAME", text);
  if (res == VYN_NO_ERROR) {
    // The node keeps the text as its name; its identifier is the text made
    // valid. A refusal is reported and the node keeps the one it has.
    LogFileReadingError(node->Info()->header.SetName(text.c_str()), nullptr);
    std::vector<char> id(text.begin(), text.end());
    id.push_back('\0');
    VYN_header::MakeValidId(id.data());
    // Another node that was given the file's own identifier as a generated
    // or repaired one gives it up; a repaired identifier takes none.
    const bool own = text == id.data();
    if (own && generatedIds.Holder(id.data()) != handle) generatedIds.MakeWay(id.data());
    const int named = node->SetId(id.data());
    if (named == VYN_NO_ERROR && own) generatedIds.Named(handle);
    // A repaired identifier gives way in turn to a later node that the file
    // names so.
    if (named == VYN_NO_ERROR && !own) generatedIds.Repaired(handle);
    LogFileReadingError(named, nullptr);
    // FOR and GIVEN name the node by this text, whatever identifier it got;
    // the first node of a name keeps it.
    fileNames.emplace(text, handle);
    return VYN_NO_ERROR;
  }
  if (res != VYN_FIELD_NOT_MATCHED) return res;
  res = ReadTagIdData("OUTCOME", text);
  if (res == VYN_NO_ERROR) {
    // A utility has no outcomes; tools write a dummy one for it. The texts
    // become identifiers when the VARIABLE ends.
    if (node->Definition() == nullptr || node->Definition()->GetOutcomesNames() == nullptr) return res;
    if (outcomeTexts.Add(text.c_str()) != VYN_NO_ERROR) return LogFileReadingError(VYN_OUT_OF_MEMORY, nullptr);
    return VYN_NO_ERROR;
  }
  if (res != VYN_FIELD_NOT_MATCHED) return res;
  return PropertyOrUnknown("Unknown Node Field");
}

int VYN_xmlSpeaker::ReadDefinition() {
  const char* const open[] = {"<", "DEFINITION"};
  if (LookAhead(open, 2) != 1) return VYN_FIELD_NOT_MATCHED;
  analyzer->Match();
  analyzer->Match();
  const int line = GetLineNumber();
  int res = MatchError(kPunctuator, ">");
  if (res != VYN_NO_ERROR) {
    SkipElementBody("DEFINITION");
    return res;
  }
  forNode = -1;
  hadFor = false;
  hadTable = false;
  tableValues.Flush();
  parentHandles.Flush();
  while (EndOfBlock("DEFINITION") != 1) {
    skipped = false;
    res = ReadDefinitionStatement();
    if (res != VYN_NO_ERROR && Recover(res) != VYN_NO_ERROR) break;
  }
  res = ExpectClosingTag("DEFINITION");
  // A FOR naming an unknown node was reported with its name; a definition
  // cut short was reported where it ends.
  if (!hadFor && res == VYN_NO_ERROR) {
    return LogReadErrorAtLine(line, VYN_SYNTAX_ERROR, "ERROR: DEFINITION without [FOR] entry. Ignored.");
  }
  if (forNode < 0) return res;

  VYN_node* node = network->GetNode(forNode);
  for (int i = 0; i < parentHandles.NumItems(); ++i) {
    const int parent = parentHandles[i];
    const int added = network->AddArc(parent, forNode, VYN_ARC_NORMAL);
    if (added != VYN_NO_ERROR) {
      LogReadError(added, std::string("ERROR: Couldn't add arc from node [") + network->GetNode(parent)->GetId() +
                              "] to node [" + node->GetId() + "]");
    }
  }
  VYN_nodeDefinition* def = node->Definition();
  if (!hadTable || def == nullptr) return res;
  if (tableValues.NumItems() != def->GetSize()) {
    LogWrongCount(node->GetId(), def->GetSize(), tableValues.NumItems());
    return res;
  }
  const int set = def->SetDefinition(tableValues);
  return res != VYN_NO_ERROR ? res : set;
}

int VYN_xmlSpeaker::ReadDefinitionStatement() {
  int res = NextStatement();
  if (res == VYN_FIELD_NOT_MATCHED) return RefuseElement("Unknown Definition Field");
  if (res != VYN_NO_ERROR) return res;
  // Free text skipped, the element may end here.
  if (EndOfBlock("DEFINITION") == 1) return VYN_NO_ERROR;
  if (IsDefinitionField() == 1) return ReadDefinitionField();
  return Misplaced();
}

int VYN_xmlSpeaker::ReadDefinitionField() {
  std::string text;
  int res = ReadTagIdData("FOR", text);
  if (res == VYN_NO_ERROR) {
    hadFor = true;
    const int found = FindNamedNode(text);
    if (found < 0) {
      LogReadError(VYN_OUT_OF_RANGE, "ERROR: " + text + " : Node not found");
    } else if (forNode < 0) {
      forNode = found;
    } else if (found != forNode) {
      LogReadError(VYN_OUT_OF_RANGE, "ERROR: " + text + " : Extra [FOR] entry. Ignored.");
    }
    return VYN_NO_ERROR;
  }
  if (res != VYN_FIELD_NOT_MATCHED) return res;
  res = ReadTagIdData("GIVEN", text);
  if (res == VYN_NO_ERROR) {
    const int found = FindNamedNode(text);
    if (found < 0) {
      LogReadError(VYN_OUT_OF_RANGE, "ERROR: " + text + " : Invalid parent");
    } else if (parentHandles.Add(found) != VYN_NO_ERROR) {
      return LogFileReadingError(VYN_OUT_OF_MEMORY, nullptr);
    }
    return VYN_NO_ERROR;
  }
  if (res != VYN_FIELD_NOT_MATCHED) return res;
  res = ReadTagDoubleListData("TABLE", tableValues);
  if (res == VYN_NO_ERROR) hadTable = true;
  if (res != VYN_FIELD_NOT_MATCHED) return res;
  return PropertyOrUnknown("Unknown Definition Field");
}

// Writing

const char* VYN_xmlSpeaker::GetNodeKind(int bits) {
  if ((bits & VYN_TYPE_DECISION) != 0) return "decision";
  if ((bits & (VYN_TYPE_CHANCE | VYN_TYPE_DETERMINISTIC)) != 0) return "chance";
  if ((bits & VYN_TYPE_UTILITY) != 0) return "utility";
  ErrorH.LogError(VYN_OUT_OF_RANGE, "ERROR: Unsupported node type");
  return "Unknown";
}

int VYN_xmlSpeaker::CanWrite(int handle) const {
  VYN_node* node = network->GetNode(handle);
  VYN_nodeDefinition* def = node != nullptr ? node->Definition() : nullptr;
  if (def == nullptr) return 0;
  const int type = def->GetType();
  if (type == VYN_TABLE) return 1;
  if ((type & (VYN_TYPE_DECISION | VYN_TYPE_CHANCE | VYN_TYPE_DETERMINISTIC)) == 0 ||
      (type & VYN_TYPE_DISCRETE) == 0 || (type & VYN_TYPE_CONTINUOUS) != 0) {
    return 0;
  }
  const VYN_idArray* names = def->GetOutcomesNames();
  const int outcomes = def->GetNumberOfOutcomes();
  if (names == nullptr || outcomes < 1 || names->NumItems() != outcomes) return 0;
  if ((type & VYN_TYPE_DECISION) != 0) return 1;
  // A chance kind is written as its probability table: one entry per
  // parent configuration and outcome.
  // A derived table that cannot be built is CheckWrittenNumbers' refusal,
  // which says so.
  const auto* canonical = dynamic_cast<const VYN_ciDefinition*>(def);
  if (canonical != nullptr && !canonical->DerivedCptFits()) return 1;
  VYN_Dmatrix* table = nullptr;
  const int got = def->GetDefinition(&table);
  if (got == VYN_OUT_OF_MEMORY) return got;
  if (got != VYN_NO_ERROR || table == nullptr) return 0;
  long long expected = outcomes;
  const VYN_intArray& parents = network->GetParents(handle, VYN_ARC_NORMAL);
  for (int i = 0; i < parents.NumItems(); ++i) {
    VYN_node* parent = network->GetNode(parents[i]);
    VYN_nodeDefinition* pd = parent != nullptr ? parent->Definition() : nullptr;
    const int n = pd != nullptr ? pd->GetNumberOfOutcomes() : -1;
    if (n < 1) return 0;
    expected *= n;
    if (expected > table->GetSize()) return 0;
  }
  return expected == table->GetSize() ? 1 : 0;
}

bool VYN_xmlSpeaker::ReadsBackInfinity(int) const { return false; }

bool VYN_xmlSpeaker::WritesSubmodelId(int handle) const { return handle == VYN_MAIN_SUBMODEL; }

bool VYN_xmlSpeaker::BoundsWrittenIdentifiers() const { return false; }

int VYN_xmlSpeaker::WriteNetwork(const char* path) {
  for (int h = network->GetFirstNode(); h >= 0; h = network->GetNextNode(h)) {
    const int held = CanWrite(h);
    if (held == 1) continue;
    std::string text = std::string("ERROR: Node [") + network->GetNode(h)->GetId() +
                       "] cannot be written in the XMLBIF format";
    // Its table could not be had (the definition said why).
    if (held == VYN_OUT_OF_MEMORY) return ErrorH.LogError(held, (text + ": its table cannot be built").c_str());
    return RefuseNetwork(text.c_str(), h, "XMLBIF");
  }
  int res = CheckWrittenNumbers("XMLBIF");
  if (res == VYN_NO_ERROR) res = CheckWrittenIdentifiers("XMLBIF");
  if (res != VYN_NO_ERROR) return res;
  outputFile.SetIndentSize(1);
  return NoteTemporalLeftOut(WriteFileSafely(path, [this] { return WriteNet(); }), "XMLBIF");
}

int VYN_xmlSpeaker::WriteNet() {
  int res = WriteXMLBIFHeader();
  if (res == VYN_NO_ERROR) res = WriteXMLBIFVersion();
  if (res == VYN_NO_ERROR) res = WriteOpenningTag("NETWORK", 1);
  if (res != VYN_NO_ERROR) return res;
  outputFile.IncreaseIndent();
  res = WriteNetFields();
  if (res == VYN_NO_ERROR) res = WriteNetStatements();
  outputFile.DecreaseIndent();
  if (res == VYN_NO_ERROR) res = WriteClosingTag("NETWORK", 1);
  if (res == VYN_NO_ERROR) res = WriteClosingTag("BIF", 1);
  return res;
}

int VYN_xmlSpeaker::WriteXMLBIFHeader() {
  const std::string maker = std::string("\tProduced by MARVO/PELIX (") + kMakerAddress + ")\n";
  int res = VYN_NO_ERROR;
  for (const char* line : kHeaderLines) {
    res = outputFile.WriteWithoutBreaking(line != nullptr ? line : maker.c_str(), 0);
    if (res != VYN_NO_ERROR) return res;
  }
  return res;
}

int VYN_xmlSpeaker::WriteXMLBIFVersion() {
  outputFile.WriteWithoutBreaking("\n", 0);
  return outputFile.WriteWithoutBreaking("<BIF VERSION=\"0.3\">\n", 0);
}

int VYN_xmlSpeaker::WriteNetFields() {
  const char* id = network->Header().GetId();
  return WriteField("NAME", id != nullptr ? id : "");
}

int VYN_xmlSpeaker::WriteNetStatements() {
  int res = WriteNodes();
  if (res == VYN_NO_ERROR) res = WriteDefinitions();
  return res;
}

int VYN_xmlSpeaker::WriteNodes() {
  return WriteEachNode([this](int handle) { return WriteNode(handle); });
}

int VYN_xmlSpeaker::WriteDefinitions() {
  return WriteEachNode([this](int handle) { return WriteDefinition(handle); });
}

int VYN_xmlSpeaker::WriteNode(int handle) {
  VYN_node* node = network->GetNode(handle);
  VYN_nodeDefinition* def = node != nullptr ? node->Definition() : nullptr;
  if (def == nullptr) return VYN_OUT_OF_RANGE;
  const std::string open = std::string("VARIABLE TYPE=\"") + GetNodeKind(def->GetType() & 0xFF) + "\"";
  int res = WriteOpenningTag(open.c_str(), 1);
  if (res != VYN_NO_ERROR) return res;
  outputFile.IncreaseIndent();
  res = WriteField("NAME", node->GetId());
  const VYN_idArray* names = def->GetOutcomesNames();
  for (int i = 0; res == VYN_NO_ERROR && names != nullptr && i < names->NumItems(); ++i) {
    res = WriteField("OUTCOME", names->Subscript(i));
  }
  outputFile.DecreaseIndent();
  if (res != VYN_NO_ERROR) return res;
  return WriteClosingTag("VARIABLE", 1);
}

int VYN_xmlSpeaker::WriteDefinition(int handle) {
  VYN_node* node = network->GetNode(handle);
  VYN_nodeDefinition* def = node != nullptr ? node->Definition() : nullptr;
  if (def == nullptr) return VYN_OUT_OF_RANGE;
  int res = WriteOpenningTag("DEFINITION", 1);
  if (res != VYN_NO_ERROR) return res;
  outputFile.IncreaseIndent();
  res = WriteField("FOR", node->GetId());
  const VYN_intArray& parents = network->GetParents(handle, VYN_ARC_NORMAL);
  for (int i = 0; res == VYN_NO_ERROR && i < parents.NumItems(); ++i) {
    VYN_node* parent = network->GetNode(parents[i]);
    const char* id = parent != nullptr ? parent->GetId() : "";
    res = WriteField("GIVEN", id[0] != '\0' ? id : "UnknownParent");
  }
  // A decision has no table.
  VYN_Dmatrix* table = nullptr;
  if (res == VYN_NO_ERROR && def->GetDefinition(&table) == VYN_NO_ERROR && table != nullptr) {
    res = WriteOpenningTag("TABLE", 1);
    outputFile.IncreaseIndent();
    std::string line;
    char number[400];
    for (int i = 0; i < table->GetSize(); ++i) {
      DoubleToString(table->Subscript(i), number, static_cast<int>(sizeof number));
      line += number;
      line += ' ';
    }
    line += '\n';
    if (res == VYN_NO_ERROR) res = outputFile.WriteIndent();
    if (res == VYN_NO_ERROR) res = outputFile.WriteWithoutBreaking(line.c_str(), 0);
    outputFile.DecreaseIndent();
    if (res == VYN_NO_ERROR) res = WriteClosingTag("TABLE", 1);
  }
  outputFile.DecreaseIndent();
  if (res != VYN_NO_ERROR) return res;
  return WriteClosingTag("DEFINITION", 1);
}

int VYN_xmlSpeaker::WriteOpenningTag(const char* tag, int newline) {
  if (tag == nullptr) return VYN_OUT_OF_RANGE;
  outputFile.WriteIndent();
  const std::string text = std::string("<") + tag + ">" + (newline != 0 ? "\n" : "");
  return outputFile.WriteWithoutBreaking(text.c_str(), 0);
}

int VYN_xmlSpeaker::WriteClosingTag(const char* tag, int indent) {
  if (tag == nullptr) return VYN_OUT_OF_RANGE;
  if (indent != 0) outputFile.WriteIndent();
  const std::string text = std::string("</") + tag + ">\n";
  return outputFile.WriteWithoutBreaking(text.c_str(), 0);
}

int VYN_xmlSpeaker::WriteField(const char* tag, const char* text) {
  if (tag == nullptr) return VYN_OUT_OF_RANGE;
  outputFile.WriteIndent();
  const std::string line =
      std::string("<") + tag + ">" + (text != nullptr ? text : "") + "</" + tag + ">\n";
  return outputFile.WriteWithoutBreaking(line.c_str(), 0);
}

int VYN_xmlSpeaker::WriteDoubleList(const VYN_doubleArray& list, int whole) {
  return WriteNumberList(list, 0, whole != 0 ? list.GetSize() : list.NumItems(), ", ", false);
}

int VYN_xmlSpeaker::WritingLiteralString() { return outputFile.SetContinuingCharacters("\\ "); }

int VYN_xmlSpeaker::LiteralStringWroten() { return outputFile.SetContinuingCharacters(""); }
