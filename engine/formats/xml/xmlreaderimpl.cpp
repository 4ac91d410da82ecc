/*
 * Implements the XML reader on top of expat. Each element is matched against a tree of XmlBinding
 * objects that give its name, its allowed and required attributes and its child flags, and the
 * element's events go to that binding's IXmlHandler. BeginParse opens the file and feeds blocks
 * until the root's start tag, which is held with its attributes and position while expat is
 * suspended; FinishParse delivers it and resumes to the end. A stack of BindingState records
 * follows the open elements with their gathered text and the children already seen, and an element
 * without a binding pushes a null record so that its subtree is skipped. Text reaches the handlers
 * converted to Latin-1, and errors go to an IXmlErrorHandler; XmlErrorHandler logs them through
 * ErrorH with the line and column.
 */
#include "formats/xml/xmlreaderimpl.h"

#include "foundation/errorstrings.h"
#include "foundation/general.h"

#include <expat.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#ifndef VYN_DOWNLOAD_ADDRESS
#define VYN_DOWNLOAD_ADDRESS "https://example.com/marvo-pelix/download"
#endif

// Every callback handles XML_Char text as plain char bytes.
static_assert(sizeof(XML_Char) == 1, "the reader expects expat to deliver UTF-8");

const char* XmlOutOfMemoryText() { return VYN_errorStringHandler::GetDefaultErrorString(VYN_OUT_OF_MEMORY); }

namespace {

// 1 MiB upper bound for SetBlockSize.
constexpr std::size_t kMaxBlockSize = std::size_t{1} << 20;
// 1 GiB upper bound for SetMaxHeldBytes.
constexpr std::size_t kMaxHeldLimit = std::size_t{1} << 30;

// expat counts lines and columns in XML_Size (64 bits here).
int ToInt(XML_Size value) { return value > static_cast<XML_Size>(INT_MAX) ? INT_MAX : static_cast<int>(value); }

// A null text shows as ''.
std::string Quoted(const char* text) { return std::string("'") + (text != nullptr ? text : "") + "'"; }

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};

}  // namespace

// Handler defaults

void IXmlHandler::OnListItem(IXmlReader*) {}

// By default a handler takes no list items, so its text is gathered whole.
bool IXmlHandler::ContainsList() const { return false; }

// Text conversions

bool XmlIsSpace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Example: "é" arrives as C3 A9. C3 gives value 3 and expects 1 more byte, then 3*64 + 0x29 = 233,
// written as the byte 0xE9. A three-byte sequence such as E2 82 AC adds up to 8364, which is above
// 255 and becomes '?'.
void XmlUtf8ToLatin1(std::string& text) {
  std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n && static_cast<unsigned char>(text[i]) < 0x80) ++i;
  // Pure ASCII text is left as it is.
  if (i == n) return;
  // The result is never longer than the text: convert in place.
  std::size_t out = i;
  while (i < n) {
    const unsigned char first = static_cast<unsigned char>(text[i++]);
    unsigned long value;
    int expected;
    if (first < 0x80) {
      value = first;
      expected = 0;
    } else if (first < 0xC0) {  // a stray continuation byte
      // A stray continuation byte starts a sequence of its own that swallows up to four
      // continuation bytes after it.
      value = first & 0x3Fu;
      expected = 4;
    } else if (first < 0xE0) {
      value = first & 0x1Fu;
      expected = 1;
    } else if (first < 0xF0) {
      value = first & 0x0Fu;
      expected = 2;
    } else if (first < 0xF8) {
      value = first & 0x07u;
      expected = 3;
    } else if (first < 0xFC) {
      value = first & 0x03u;
      expected = 4;
    } else {
      value = first & 0x01u;
      expected = 5;
    }
    // A byte that is no continuation, or the end of the text, ends the
    // sequence early.
    for (int k = 0; k < expected && i < n; ++k) {
      const unsigned char next = static_cast<unsigned char>(text[i]);
      if ((next & 0xC0u) != 0x80u) break;
      value = value * 64 + (next & 0x3Fu);
      ++i;
    }
    text[out++] = value <= 255 ? static_cast<char>(static_cast<unsigned char>(value)) : '?';
  }
  text.resize(out);
}

// XmlBinding

XmlBinding::XmlBinding(IXmlHandler* h, const char* n, int f)
    : handler(h), name(n != nullptr ? n : ""), flags(f) {}

XmlBinding::~XmlBinding() = default;

// A child that is not an XmlBinding is ignored. A failure to store one marks the binding
// incomplete, and EnterElement later refuses an incomplete binding with the out-of-memory text.
void XmlBinding::AddChild(const IXmlBinding* child, int childFlags) {
  const XmlBinding* c = dynamic_cast<const XmlBinding*>(child);
  if (c == nullptr) return;
  try {
    children.emplace_back(c, childFlags);
  } catch (const std::bad_alloc&) {
    complete = false;
  }
}

void XmlBinding::AddAttribute(const char* attribute, bool required) {
  if (attribute == nullptr) return;
  try {
    attributes.emplace_back(attribute, required);
  } catch (const std::bad_alloc&) {
    complete = false;
  }
}

void XmlBinding::Delete() { delete this; }

bool XmlBinding::FindAttribute(const char* attribute) const {
  if (attribute == nullptr) return false;
  for (const auto& a : attributes) {
    if (a.first == attribute) return true;
  }
  return false;
}

XmlBinding::Child XmlBinding::FindChild(const char* element) const {
  if (element != nullptr) {
    for (const Child& c : children) {
      if (c.first->GetName() == element) return c;
    }
  }
  return Child(nullptr, 0);
}

std::string XmlBinding::FindMissingAttribute(const char* const* given) const {
  for (const auto& a : attributes) {
    if (!a.second) continue;
    bool found = false;
    // given is expat's list of alternating names and values ending in null, so only the even
    // entries are names.
    for (int i = 0; given != nullptr && given[i] != nullptr; i += 2) {
      if (a.first == given[i]) {
        found = true;
        break;
      }
    }
    if (!found) return a.first;
  }
  return std::string();
}

const XmlBinding* XmlBinding::FindMissingChild(const std::set<std::string>& seen) const {
  for (const Child& c : children) {
    // A required child counts as present when its name is in the element's seen set, which
    // StartElement fills.
    if ((c.second & XMLCHILD_REQUIRED) != 0 && seen.count(c.first->GetName()) == 0) return c.first;
  }
  return nullptr;
}

// XmlReader: expat's callbacks. Nothing may unwind through expat's C frames:
// every exception ends the parse here.

struct XmlReader::Callbacks {
  static void XMLCALL Start(void* data, const XML_Char* name, const XML_Char** atts) {
    XmlReader* reader = static_cast<XmlReader*>(data);
    // Once the parse is stopped, no further event reaches the handlers.
    if (reader->stopped) return;
    try {
      reader->StartElement(name, atts);
    } catch (const std::bad_alloc&) {
      // An allocation failure is reported with the out-of-memory text, which XmlErrorHandler turns
      // into VYN_OUT_OF_MEMORY.
      reader->StopAfterException(true);
    } catch (...) {
      reader->StopAfterException(false);
    }
  }
  static void XMLCALL End(void* data, const XML_Char*) {
    XmlReader* reader = static_cast<XmlReader*>(data);
    if (reader->stopped) return;
    try {
      reader->EndElement();
    } catch (const std::bad_alloc&) {
      reader->StopAfterException(true);
    } catch (...) {
      reader->StopAfterException(false);
    }
  }
  static void XMLCALL Characters(void* data, const XML_Char* text, int length) {
    XmlReader* reader = static_cast<XmlReader*>(data);
    if (reader->stopped || length <= 0) return;
    try {
      reader->CharacterData(text, static_cast<std::size_t>(length));
    } catch (const std::bad_alloc&) {
      reader->StopAfterException(true);
    } catch (...) {
      reader->StopAfterException(false);
    }
  }
};

XmlReader::XmlReader() = default;

XmlReader::~XmlReader() {
  if (parser != nullptr) XML_ParserFree(parser);
}

void XmlReader::Delete() { delete this; }

void XmlReader::SetBlockSize(std::size_t size) {
  // Clamped to 1 through 1 MiB; a size of 0 becomes 1.
  blockSize = size < 1 ? 1 : (size > kMaxBlockSize ? kMaxBlockSize : size);
}

void XmlReader::SetMaxHeldBytes(std::size_t size) {
  // expat counts a block's bytes in an int.
  maxHeldBytes = size < 1 ? 1 : (size > kMaxHeldLimit ? kMaxHeldLimit : size);
}

IXmlBinding* XmlReader::CreateBinding(IXmlHandler* handler, const char* name, int flags) {
  try {
    // Even with nothrow new, the constructor's copy of the name can throw, hence the catch.
    return new (std::nothrow) XmlBinding(handler, name, flags);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

bool XmlReader::Parse(const char* path, const IXmlBinding* rootBinding, IXmlErrorHandler* handler) {
  // FinishParse runs only when BeginParse reached and held the root.
  return BeginParse(path, rootBinding, handler) && FinishParse();
}

bool XmlReader::BeginParse(const char* path, const IXmlBinding* rootBinding, IXmlErrorHandler* handler) {
  // Handlers must not start another parse on the reader that runs them.
  if (parser != nullptr) {
    if (handler != nullptr) handler->OnParseError("A parse is already running on this reader", 0, 0);
    return false;
  }
  // Per-parse state is reset. A root that is not an XmlBinding becomes null here and is reported
  // by Open.
  errorHandler = handler;
  stopped = false;
  attributes = nullptr;
  root = dynamic_cast<const XmlBinding*>(rootBinding);
  rootState = Root::kAwaited;
  bool result = false;
  try {
    // BeginParse succeeds only when the root's start tag was reached and held; input that ends
    // before it gives false.
    result = Open(path) && Feed() && rootState == Root::kHeld;
  } catch (const std::bad_alloc&) {
    StopAfterException(true);
    result = false;
  }
  // On failure everything is released at once, so a later BeginParse can start again.
  if (!result) EndParse();
  return result;
}

bool XmlReader::FinishParse() {
  // Valid only after a BeginParse that returned true.
  if (parser == nullptr || rootState != Root::kHeld) return false;
  bool result = false;
  try {
    result = DeliverRoot();
    if (result) {
      // On from the token after the root's start tag.
      if (XML_ResumeParser(parser) == XML_STATUS_ERROR) {
        result = ExpatFailed();
      } else {
        result = !stopped && Feed();
      }
    }
  } catch (const std::bad_alloc&) {
    StopAfterException(true);
    result = false;
  }
  // Whatever the outcome, the parser and file are released.
  EndParse();
  return result;
}

void XmlReader::FileCloser::operator()(std::FILE* file) const { std::fclose(file); }

bool XmlReader::Open(const char* path) {
  inputName = path != nullptr ? path : "";
  fed = 0;
  finalFed = false;
  // Binary mode passes the file's bytes to expat unchanged.
  input.reset(path != nullptr ? std::fopen(path, "rb") : nullptr);
  if (input == nullptr) {
    if (errorHandler != nullptr) errorHandler->OnParseError(("Can't open file " + inputName).c_str(), 0, 0);
    return false;
  }
  // Checked after the file is opened, so a missing file is reported first.
  if (root == nullptr) {
    if (errorHandler != nullptr) errorHandler->OnParseError("No binding for the root element", 0, 0);
    return false;
  }
  // A null encoding lets expat take the encoding from the document.
  parser = XML_ParserCreate(nullptr);
  if (parser == nullptr) {
    if (errorHandler != nullptr) errorHandler->OnParseError(XmlOutOfMemoryText(), 0, 0);
    return false;
  }
  // The reader is the user data that every callback casts back.
  XML_SetUserData(parser, this);
  XML_SetElementHandler(parser, Callbacks::Start, Callbacks::End);
  XML_SetCharacterDataHandler(parser, Callbacks::Characters);
#if XML_MAJOR_VERSION > 2 || (XML_MAJOR_VERSION == 2 && XML_MINOR_VERSION >= 6)
  // Feed grows its blocks itself; expat's own deferral would hold back
  // bytes that Feed counts as an unfinished token.
  XML_SetReparseDeferralEnabled(parser, XML_FALSE);
#endif
  return true;
}

unsigned long long XmlReader::Unparsed() const {
  // Outside a callback expat's current byte is the start of what it has not
  // parsed yet.
  const XML_Index at = XML_GetCurrentByteIndex(parser);
  // An index that is negative or beyond what was fed counts as nothing held.
  if (at < 0 || static_cast<unsigned long long>(at) > fed) return 0;
  return fed - static_cast<unsigned long long>(at);
}

bool XmlReader::ExpatFailed() {
  // A stop was reported where it happened; expat's abort is not news.
  if (stopped) return false;
  const char* text = XML_ErrorString(XML_GetErrorCode(parser));
  OnParseError(text != nullptr ? text : "XML parse error", true);
  return false;
}

bool XmlReader::Feed() {
  while (!finalFed) {
    // expat scans an unfinished token again from its start with every block:
    // a block as large as what it holds keeps that linear. The block never
    // takes the token more than a byte past the limit, which it then fails.
    const unsigned long long held = Unparsed();
    // Example: a limit of 10000 with a token already holding 10001 bytes fails here.
    if (held > maxHeldBytes) {
      OnParseError(("Token longer than " + VYN_FormatNumber("%zu", maxHeldBytes) + " bytes").c_str(), false);
      return false;
    }
    std::size_t want = blockSize;
    if (held > 0) {
      if (held > want) want = static_cast<std::size_t>(held);
      // Example: block size 4096, limit 10000, held 6000. want grows to 6000, then room = 4001
      // cuts it to 4001, so at most 10001 bytes are held.
      const std::size_t room = maxHeldBytes - static_cast<std::size_t>(held) + 1;
      if (want > room) want = room;
    }
    // A null buffer means expat could not allocate, and its error is reported.
    void* block = XML_GetBuffer(parser, static_cast<int>(want));
    if (block == nullptr) return ExpatFailed();
    const std::size_t got = std::fread(block, 1, want, input.get());
    if (got < want && std::ferror(input.get()) != 0) {
      OnParseError(("Can't read file " + inputName).c_str(), false);
      return false;
    }
    // A short block is the last one; a file whose size is a multiple of the
    // block size ends with an empty one.
    finalFed = got < want;
    fed += got;
    // expat is told on the last block that no more input follows.
    const XML_Status status = XML_ParseBuffer(parser, static_cast<int>(got), finalFed ? 1 : 0);
    if (status == XML_STATUS_ERROR) return ExpatFailed();
    // A handler or error stopped the parse inside this block.
    if (stopped) return false;
    // Suspended at the root's start tag: the BeginParse phase ends here.
    if (status == XML_STATUS_SUSPENDED) return true;
  }
  return true;
}

bool XmlReader::DeliverRoot() {
  std::vector<const char*> atts;
  atts.reserve(heldAttributes.size() + 1);
  // The pointers stay valid because heldAttributes is not changed until EndParse.
  for (const std::string& text : heldAttributes) atts.push_back(text.c_str());
  atts.push_back(nullptr);
  rootState = Root::kDelivered;
  struct HeldPosition {
    bool& at;
    ~HeldPosition() { at = false; }
  } position{atHeldRoot};
  atHeldRoot = true;
  // The root always enters with strict attributes and children.
  EnterElement(heldName.c_str(), root, XMLBIND_STRICT_ATTRIBUTES | XMLBIND_STRICT_CHILDREN, atts.data());
  if (stopped) return false;
  // An empty root's end tag was seen while the root was held, so it is ended now.
  if (heldEnded) EndElement();
  return !stopped;
}

void XmlReader::EndParse() {
  // Returns the reader to its idle state so that BeginParse can run again.
  stack.clear();
  attributes = nullptr;
  root = nullptr;
  errorHandler = nullptr;
  if (parser != nullptr) XML_ParserFree(parser);
  parser = nullptr;
  input.reset();
  rootState = Root::kDelivered;
  heldName.clear();
  heldAttributes.clear();
  heldEnded = false;
  atHeldRoot = false;
}

void XmlReader::Halt() {
  // Clearing the callbacks stops any further events. XML_FALSE aborts rather than suspends, so the
  // parse cannot be resumed.
  stopped = true;
  if (parser != nullptr) {
    XML_SetElementHandler(parser, nullptr, nullptr);
    XML_SetCharacterDataHandler(parser, nullptr);
    XML_StopParser(parser, XML_FALSE);
  }
}

void XmlReader::StopAfterException(bool outOfMemory) noexcept {
  // Cleared so that no handler reads the attributes of the failed element.
  attributes = nullptr;
  try {
    OnParseError(outOfMemory ? XmlOutOfMemoryText() : "Unexpected failure while handling an element", false);
  } catch (...) {
    // If reporting throws as well, the parse is still stopped; noexcept keeps any exception from
    // reaching expat's C frames.
    Halt();
  }
}

void XmlReader::OnParseError(const char* message, bool cont) {
  int line = 0;
  int column = 0;
  GetCurrentPosition(line, column);
  // The parse is halted before the handler runs. cont is true only for expat's own errors, which
  // have already ended its parse.
  if (!cont) Halt();
  if (errorHandler != nullptr) errorHandler->OnParseError(message != nullptr ? message : "", line, column);
}

void XmlReader::StopParse(const char* message) { OnParseError(message, false); }

// Stops without a report.
void XmlReader::OnDomainError() { Halt(); }

void XmlReader::OnUnknownElement(const char* element, const char* parent) {
  if (errorHandler == nullptr) return;
  int line = 0;
  int column = 0;
  GetCurrentPosition(line, column);
  errorHandler->OnUnknownElement(element, parent, line, column);
}

void XmlReader::OnUnknownAttribute(const char* element, const char* attribute) {
  if (errorHandler == nullptr) return;
  int line = 0;
  int column = 0;
  GetCurrentPosition(line, column);
  errorHandler->OnUnknownAttribute(element, attribute, line, column);
}

void XmlReader::GetCurrentPosition(int& line, int& column) {
  if (atHeldRoot) {
    line = heldLine;
    column = heldColumn;
    return;
  }
  if (parser == nullptr) {
    line = 0;
    column = 0;
    return;
  }
  // expat's 64-bit counts are clamped to INT_MAX.
  line = ToInt(XML_GetCurrentLineNumber(parser));
  column = ToInt(XML_GetCurrentColumnNumber(parser));
}

// Elements

void XmlReader::PushRecord(const XmlBinding* binding, int flags) {
  std::unique_ptr<BindingState> record(new BindingState{binding, {}, {}, flags, 0, 0});
  // Only bound elements record their start position, which AppendContent uses for its report.
  if (binding != nullptr) GetCurrentPosition(record->line, record->column);
  stack.push_back(std::move(record));
}

void XmlReader::StartElement(const char* name, const char** atts) {
  if (stack.empty()) {
    // The first element must carry the root binding's name.
    if (root->GetName() != name) {
      StopParse(("Unknown root element " + Quoted(name) + ", expected " + Quoted(root->GetName().c_str()))
                    .c_str());
      return;
    }
    if (rootState == Root::kAwaited) {
      // Held back with its position until FinishParse; expat stops after
      // this tag and goes on from there when resumed.
      heldName = name;
      for (int i = 0; atts != nullptr && atts[i] != nullptr; ++i) heldAttributes.emplace_back(atts[i]);
      GetCurrentPosition(heldLine, heldColumn);
      rootState = Root::kHeld;
      // XML_TRUE suspends, so FinishParse can resume after the start tag.
      XML_StopParser(parser, XML_TRUE);
      return;
    }
    EnterElement(name, root, XMLBIND_STRICT_ATTRIBUTES | XMLBIND_STRICT_CHILDREN, atts);
    return;
  }
  BindingState& parent = *stack.back();
  if (parent.binding == nullptr) {  // inside a skipped subtree
    // Everything below a skipped element is skipped too.
    PushRecord(nullptr, 0);
    return;
  }
  const XmlBinding::Child child = parent.binding->FindChild(name);
  if (child.first != nullptr) {
    // Example: a second child with the same name stops the parse unless its child flags include
    // XMLCHILD_REPEATABLE.
    const bool first = parent.seen.insert(name).second;
    if (!first && (child.second & XMLCHILD_REPEATABLE) == 0) {
      StopParse(("Multiple occurences of " + Quoted(name) + " not allowed in " +
                 Quoted(parent.binding->GetName().c_str()))
                    .c_str());
      return;
    }
    EnterElement(name, child.first, parent.flags, atts);
    return;
  }
  if ((parent.flags & XMLBIND_STRICT_CHILDREN) != 0) {
    StopParse(("Unknown element " + Quoted(name) + " in " + Quoted(parent.binding->GetName().c_str())).c_str());
    return;
  }
  // In lenient mode an unknown element is reported as a warning and its subtree is skipped, unless
  // the error handler stops the parse.
  OnUnknownElement(name, parent.binding->GetName().c_str());
  if (stopped) return;
  PushRecord(nullptr, 0);
}

void XmlReader::EnterElement(const char* name, const XmlBinding* binding, int parentFlags,
                             const char** atts) {
  // A binding left incomplete by a failed AddChild or AddAttribute ends the parse as out of
  // memory.
  if (!binding->IsComplete()) {
    StopParse(XmlOutOfMemoryText());
    return;
  }
  const int flags = binding->GetFlags() == XMLBIND_INHERIT ? parentFlags : binding->GetFlags();
  // Required attributes are checked before unknown ones.
  const std::string missing = binding->FindMissingAttribute(atts);
  if (!missing.empty()) {
    StopParse(("Required attribute " + Quoted(missing.c_str()) + " not found in element " + Quoted(name))
                  .c_str());
    return;
  }
  for (int i = 0; atts != nullptr && atts[i] != nullptr; i += 2) {
    if (binding->FindAttribute(atts[i])) continue;
    if ((flags & XMLBIND_STRICT_ATTRIBUTES) != 0) {
      StopParse(("Unknown attribute " + Quoted(atts[i]) + " in element " + Quoted(name)).c_str());
      return;
    }
    OnUnknownAttribute(name, atts[i]);
    if (stopped) return;
  }
  IXmlHandler* handler = binding->GetHandler();
  if (handler != nullptr) {
    // The attributes are expat's; they live only during this callback.
    struct AttributeScope {
      const char**& current;
      ~AttributeScope() { current = nullptr; }
    } scope{attributes};
    // GetAttribute can see the attributes only during OnStartElement; the scope clears them on
    // every exit.
    attributes = atts;
    handler->OnStartElement(this);
  }
  if (stopped) return;
  // The record is pushed after the start handler, so GetContent inside OnStartElement still
  // returns the parent's text.
  PushRecord(binding, flags);
}

void XmlReader::EndElement() {
  if (stack.empty()) {
    // The end of an empty root element comes with its start tag.
    if (rootState == Root::kHeld) heldEnded = true;
    return;
  }
  BindingState& top = *stack.back();
  if (top.binding != nullptr) {
    // Converted before the handlers read it through GetContent.
    XmlUtf8ToLatin1(top.content);
    IXmlHandler* handler = top.binding->GetHandler();
    if (handler != nullptr) {
      // The last list item of an element is delivered here, before the end handler.
      if (handler->ContainsList() && !top.content.empty()) {
        handler->OnListItem(this);
        if (stopped) return;
      }
      handler->OnEndElement(this);
      if (stopped) return;
    }
    // Required children are checked after the end handler has run.
    const XmlBinding* missing = top.binding->FindMissingChild(top.seen);
    if (missing != nullptr) {
      StopParse(("Required element " + Quoted(missing->GetName().c_str()) + " not present in element " +
                 Quoted(top.binding->GetName().c_str()))
                    .c_str());
      return;
    }
  }
  stack.pop_back();
}

bool XmlReader::AppendContent(BindingState& element, const char* text, std::size_t length) {
  std::string& content = element.content;
  // The size is tested first, so the subtraction cannot wrap.
  if (content.size() > maxHeldBytes || length > maxHeldBytes - content.size()) {
    // Reported at the element's start tag, wherever the text passed the limit.
    const std::string message = "Element text longer than " + VYN_FormatNumber("%zu", maxHeldBytes) + " bytes";
    Halt();
    if (errorHandler != nullptr) errorHandler->OnParseError(message.c_str(), element.line, element.column);
    return false;
  }
  content.append(text, length);
  return true;
}

void XmlReader::CharacterData(const char* text, std::size_t length) {
  if (stack.empty()) return;
  BindingState& top = *stack.back();
  if (top.binding == nullptr) return;  // skipped text is not kept
  IXmlHandler* handler = top.binding->GetHandler();
  // Without a list handler, the whole text is gathered for GetContent.
  if (handler == nullptr || !handler->ContainsList()) {
    AppendContent(top, text, length);
    return;
  }
  // Example: "1 2 3" delivers "1" and "2" here; "3" reaches the end of the chunk and is delivered
  // by EndElement. If "12" is split as "1" and "2", the content is not empty at the second chunk,
  // so leading spaces are not skipped and the item becomes "12".
  std::size_t i = 0;
  while (i < length) {
    if (top.content.empty()) {
      while (i < length && XmlIsSpace(static_cast<unsigned char>(text[i]))) ++i;
      if (i == length) break;
    }
    const std::size_t begin = i;
    while (i < length && !XmlIsSpace(static_cast<unsigned char>(text[i]))) ++i;
    if (!AppendContent(top, text + begin, i - begin)) return;
    // An item that reaches the end of the chunk may go on in the next one.
    if (i == length) break;
    // Each item is converted to Latin-1 before its handler reads it.
    XmlUtf8ToLatin1(top.content);
    handler->OnListItem(this);
    if (stopped) return;
    // Cleared so that the next item starts empty and its leading spaces are skipped.
    top.content.clear();
  }
}

// Content and attributes

const std::string& XmlReader::GetContent() {
  // With no open element, an empty static string is returned.
  static const std::string kNone;
  return stack.empty() ? kNone : stack.back()->content;
}

void XmlReader::GetUnescapedContent(std::string& out) {
  const std::string& content = GetContent();
  std::string text;
  text.reserve(content.size());
  for (std::size_t i = 0; i < content.size(); ++i) {
    char c = content[i];
    // A backslash takes the next character: "\n" and "\t" become newline and tab, any other
    // character stands for itself. A backslash at the very end is kept.
    if (c == '\\' && i + 1 < content.size()) {
      c = content[++i];
      if (c == 'n') {
        c = '\n';
      } else if (c == 't') {
        c = '\t';
      }
    }
    text += c;
  }
  // Swapped so that out is changed only once the text is complete.
  out.swap(text);
}

const char* XmlReader::GetRawAttribute(const char* name) const {
  if (name == nullptr || attributes == nullptr) return nullptr;
  for (int i = 0; attributes[i] != nullptr; i += 2) {
    if (std::strcmp(attributes[i], name) == 0) return attributes[i + 1];
  }
  return nullptr;
}

void XmlReader::GetAttribute(const char* name, std::string& out) {
  const char* raw = GetRawAttribute(name);
  // A missing attribute leaves out empty.
  out = raw != nullptr ? raw : "";
  XmlUtf8ToLatin1(out);
}

bool XmlReader::TypeError(const char* text, const char* name) {
  StopParse((std::string(text) + " " + Quoted(name)).c_str());
  return false;
}

bool XmlReader::GetAttribute(const char* name, bool& out, bool defaultValue) {
  out = defaultValue;
  const char* raw = GetRawAttribute(name);
  // A missing attribute keeps the default and succeeds.
  if (raw == nullptr) return true;
  if (std::strcmp(raw, "true") == 0) {
    out = true;
  } else if (std::strcmp(raw, "false") == 0) {
    out = false;
  } else {
    return TypeError("'true' or 'false' expected as value of boolean attribute", name);
  }
  return true;
}

bool XmlReader::GetAttribute(const char* name, int& out, int defaultValue) {
  out = defaultValue;
  const char* raw = GetRawAttribute(name);
  if (raw == nullptr) return true;
  // Parsed in 64 bits and clamped to the int range.
  char* end = nullptr;
  // Example: "5000000000" becomes INT_MAX, and "12abc" gives 12 without an error.
  const long long value = std::strtoll(raw, &end, 10);
  out = value > INT_MAX ? INT_MAX : (value < INT_MIN ? INT_MIN : static_cast<int>(value));
  // A non-zero number may be followed by anything; a zero must stand alone.
  if (value == 0 && *end != '\0') {
    out = 0;
    return TypeError("Integer value expected for attribute", name);
  }
  return true;
}

bool XmlReader::GetAttribute(const char* name, double& out, double defaultValue) {
  out = defaultValue;
  const char* raw = GetRawAttribute(name);
  if (raw == nullptr) return true;
  char* end = nullptr;
  out = VYN_ParseDouble(raw, &end);
  // The same rule as for integers: only a zero result with text left over is refused.
  if (out == 0 && *end != '\0') {
    out = 0;
    return TypeError("Floating point value expected for attribute", name);
  }
  return true;
}

// XmlErrorHandler

namespace {

std::string Position(int line, int column) {
  return VYN_FormatNumber("%d", line) + ", " + VYN_FormatNumber("%d", column);
}

}  // namespace

// Resets the flags for each new file.
void XmlErrorHandler::Init(const char* p) {
  path = p;
  unknownContent = false;
  outOfMemory = false;
}

void XmlErrorHandler::OnParseError(const char* message, int line, int column) {
  // Once set, outOfMemory stays set until Init, so later errors are logged with VYN_OUT_OF_MEMORY
  // too.
  if (message != nullptr && std::strcmp(message, XmlOutOfMemoryText()) == 0) outOfMemory = true;
  const int code = outOfMemory ? VYN_OUT_OF_MEMORY : VYN_FILE_IO_FAILED;
  try {
    const std::string text = "Error at " + Position(line, column) + " while loading " +
                             (path != nullptr ? path : "") + ": " + (message != nullptr ? message : "");
    ErrorH.LogError(code, text.c_str());
  } catch (const std::bad_alloc&) {
    // When the message itself cannot be built, the raw message is logged as out of memory.
    outOfMemory = true;
    ErrorH.LogError(VYN_OUT_OF_MEMORY, message);
  }
}

void XmlErrorHandler::OnUnknownElement(const char* element, const char*, int line, int column) {
  // Recorded for CheckAndDisplayNewVerWarning.
  unknownContent = true;
  try {
    const std::string text = "Warning: Ignored unknown element " + Quoted(element) + " at " +
                             Position(line, column) + " while loading " + (path != nullptr ? path : "");
    ErrorH.LogError(VYN_FILE_READ, text.c_str());
  } catch (const std::bad_alloc&) {
    ErrorH.LogError(VYN_FILE_READ, element);
  }
}

void XmlErrorHandler::OnUnknownAttribute(const char* element, const char* attribute, int line,
                                         int column) {
  unknownContent = true;
  try {
    const std::string text = "Warning: Ignored unknown attribute " + Quoted(attribute) + " in " +
                             Quoted(element) + " at " + Position(line, column) + " while loading " +
                             (path != nullptr ? path : "");
    ErrorH.LogError(VYN_FILE_READ, text.c_str());
  } catch (const std::bad_alloc&) {
    ErrorH.LogError(VYN_FILE_READ, attribute);
  }
}

void XmlErrorHandler::CheckAndDisplayNewVerWarning() {
  // The warning is logged only when an unknown element or attribute was met.
  if (!unknownContent) return;
  try {
    const std::string text =
        std::string("File contains unknown elements and/or attributes. ") + GetDownloadNewVersionMessage();
    ErrorH.LogError(VYN_FILE_READ, text.c_str());
  } catch (const std::bad_alloc&) {
    ErrorH.LogError(VYN_FILE_READ, GetDownloadNewVersionMessage());
  }
}

// Version

const char* GetDownloadNewVersionMessage() {
  return "Please download most recent version of MARVO/PELIX from:\n" VYN_DOWNLOAD_ADDRESS;
}

bool CheckVersion(IXmlReader* reader, const char* fileVersion, const char* supported) {
  const double file = VYN_ParseDouble(fileVersion != nullptr ? fileVersion : "", nullptr);
  const double known = VYN_ParseDouble(supported != nullptr ? supported : "", nullptr);
  // Example: file "1.1" against "1.0" stops the parse, while "1.0" or "0.9" is accepted.
  if (!(file > known)) return true;
  if (reader != nullptr) {
    try {
      const std::string text = "Invalid version number " + Quoted(fileVersion) + ", expected " +
                               (supported != nullptr ? supported : "") + "\n" +
                               GetDownloadNewVersionMessage();
      reader->StopParse(text.c_str());
    } catch (const std::bad_alloc&) {
      // When the message cannot be built, the parse still stops, with the out-of-memory text.
      reader->StopParse(XmlOutOfMemoryText());
    }
  }
  return false;
}
