/*
 * Writes indented XML text either to a file it opens itself or to a stream it borrows, and Put is
 * the only path to the bytes. PushAttribute queues attributes, and the next tag OpenElement writes
 * takes them all; depth tracks nesting for tab indentation. A write error does not stop the
 * writer: Fail keeps the first failure, and EndStream or CloseFile report it once at the end. Text
 * goes through WriteEscaped, which turns markup characters into entities and treats control
 * characters differently in content and in attribute values.
 */
#include "formats/xml/xmlwriterimpl.h"

#include "foundation/errorstrings.h"
#include "foundation/general.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace {

// The characters written as entities, and their entities in the same order.
const std::string& EntityCharacters() {
  // Searched with find, so a character's position selects its entity in kEntities; the two lists
  // must keep the same order.
  static const std::string kCharacters = "<>&\"'";
  return kCharacters;
}

const char* const kEntities[] = {"&lt;", "&gt;", "&amp;", "&quot;", "&apos;"};

const char* OrEmpty(const char* text) { return text != nullptr ? text : ""; }

}  // namespace

XmlWriter::XmlWriter() = default;

XmlWriter::~XmlWriter() = default;

void XmlWriter::Delete() { delete this; }

// Only the first failure is kept; a non-negative status is recorded as VYN_FILE_IO_FAILED, so a
// failure never reads as success.
void XmlWriter::Fail(int status) {
  if (failure == VYN_NO_ERROR) failure = status < 0 ? status : VYN_FILE_IO_FAILED;
}

void XmlWriter::Put(const char* text, std::size_t length) {
  // A borrowed stream takes precedence over the owned file; when there is neither, output is
  // silently dropped.
  FILE* stream = borrowed != nullptr ? borrowed : output.Stream();
  if (stream == nullptr || length == 0) return;
  // A short write records a failure, but later writes still go ahead.
  if (std::fwrite(text, 1, length, stream) != length) Fail(VYN_FILE_IO_FAILED);
}

void XmlWriter::Put(const char* text) { Put(text, std::strlen(text)); }

void XmlWriter::Put(char c) { Put(&c, 1); }

bool XmlWriter::OpenFileWithoutXmlTag(const char* path) {
  depth = 0;
  failure = VYN_NO_ERROR;
  pending.clear();
  borrowed = nullptr;
  return output.Open(path) == VYN_NO_ERROR;
}

void XmlWriter::BeginStream(FILE* stream) {
  depth = 0;
  // A null stream is recorded as a failure at once, and Put then writes nothing.
  failure = stream != nullptr ? VYN_NO_ERROR : VYN_FILE_IO_FAILED;
  pending.clear();
  borrowed = stream;
  Put("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n");
}

int XmlWriter::EndStream() {
  const int status = failure;
  failure = VYN_NO_ERROR;
  pending.clear();
  borrowed = nullptr;
  return status;
}

bool XmlWriter::OpenFile(const char* path) {
  if (!OpenFileWithoutXmlTag(path)) return false;
  Put("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n");
  return true;
}

bool XmlWriter::OpenFile(const char* path, const char* stylesheet) {
  if (!OpenFile(path)) return false;
  Put("<?xml-stylesheet type=\"text/xsl\" href=\"");
  Put(OrEmpty(stylesheet));
  Put("\"?>\n");
  return true;
}

bool XmlWriter::OpenFileWithDTD(const char* path, const char* rootName, const char* dtd) {
  if (!OpenFile(path)) return false;
  Put("<!DOCTYPE ");
  Put(OrEmpty(rootName));
  Put(" SYSTEM \"");
  Put(OrEmpty(dtd));
  Put("\">\n");
  return true;
}

// The recorded failure is handed to Finish, which decides the result; returns false when no file
// is open.
bool XmlWriter::CloseFile() {
  if (output.Stream() == nullptr) return false;
  const int status = failure;
  failure = VYN_NO_ERROR;
  pending.clear();
  return output.Finish(status) == VYN_NO_ERROR;
}

void XmlWriter::WriteIndent() {
  static const char kTabs[] = "\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t";
  // Tabs are written in chunks of up to 16, so a depth of 20 gives one chunk of 16 and one of 4.
  const std::size_t chunk = sizeof kTabs - 1;
  for (std::size_t left = depth > 0 ? static_cast<std::size_t>(depth) : 0; left > 0;) {
    const std::size_t n = left < chunk ? left : chunk;
    Put(kTabs, n);
    left -= n;
  }
}

void XmlWriter::OpenElement(const char* name) { OpenElement(name, 1); }

void XmlWriter::OpenElement(const char* name, int mode) {
  WriteIndent();
  Put('<');
  Put(OrEmpty(name));
  for (const auto& attribute : pending) {
    Put(' ');
    Put(attribute.first.c_str(), attribute.first.size());
    Put("=\"");
    WriteAttributeValue(attribute.second.c_str());
    Put('"');
  }
  pending.clear();
  // Mode 0 writes a self-closing tag; mode 1 writes a block tag on its own line and raises depth;
  // any other mode writes an inline tag left open for content on the same line.
  switch (mode) {
    case 0:
      Put(" />\n");
      break;
    case 1:
      Put(">\n");
      ++depth;
      break;
    default:
      Put('>');
      break;
  }
}

void XmlWriter::CloseElement(const char* name) { CloseElement(name, 1); }

void XmlWriter::CloseElement(const char* name, int mode) {
  // Mode 1 lowers depth before indenting so the close lines up with its open; mode 2 closes
  // inline; other modes write nothing.
  if (mode == 1) {
    if (depth > 0) --depth;
    WriteIndent();
  } else if (mode != 2) {
    return;
  }
  Put("</");
  Put(OrEmpty(name));
  Put(">\n");
}

void XmlWriter::WriteElement(const char* name, const char* content, bool escapeControl) {
  if (content == nullptr) {
    OpenElement(name, 0);
    return;
  }
  OpenElement(name, 2);
  WriteContent(content, escapeControl);
  CloseElement(name, 2);
}

void XmlWriter::WriteContent(const char* text, bool escapeControl) {
  WriteEscaped(text, escapeControl ? kControlEscapes : kRawControls);
}

void XmlWriter::WriteAttributeValue(const char* text) { WriteEscaped(text, kControlReferences); }

void XmlWriter::WriteEscaped(const char* text, Controls controls) {
  if (text == nullptr) return;
  const std::string& special = EntityCharacters();
  for (const char* p = text; *p != '\0'; ++p) {
    const char c = *p;
    // For example, `a<b` is written as `a&lt;b`.
    const std::size_t entity = special.find(c);
    if (entity != std::string::npos) {
      Put(kEntities[entity]);
      continue;
    }
    const bool lineControl = c == '\n' || c == '\t' || c == '\r';
    // In escaped content, a carriage return followed by a newline becomes a backslash and `n`, a
    // tab becomes a backslash and `t`, and a backslash is doubled.
    if (controls == kControlEscapes && (lineControl || c == '\\')) {
      // A carriage return is dropped: the newline that follows carries the
      // line break.
      if (c != '\r') Put(c == '\n' ? "\\n" : (c == '\t' ? "\\t" : "\\\\"));
    } else if (controls == kControlReferences && lineControl) {
      // In attribute values, line controls become character references, so XML attribute-value
      // normalization does not turn them into spaces.
      Put(c == '\n' ? "&#10;" : (c == '\t' ? "&#9;" : "&#13;"));
    } else if (static_cast<unsigned char>(c) >= 0x20 || lineControl) {
      Put(c);
    }
    // Other bytes below 0x20 cannot stand in an XML 1.0 document: dropped.
  }
}

void XmlWriter::WriteStringArray(const char* name, const char** values, int count) {
  OpenElement(name, 2);
  for (int i = 0; values != nullptr && i < count; ++i) {
    if (i > 0) Put(' ');
    // Identifiers pass unchanged; anything else must still leave the
    // document well formed.
    WriteContent(OrEmpty(values[i]), false);
  }
  CloseElement(name, 2);
}

void XmlWriter::WriteDoubleArray(const char* name, const double* values, int count,
                                 const char* specialText, double specialValue) {
  OpenElement(name, 2);
  char number[64];
  for (int i = 0; values != nullptr && i < count; ++i) {
    if (i > 0) Put(' ');
    // The comparison is exact: only values equal to specialValue are written as specialText.
    if (specialText != nullptr && values[i] == specialValue) {
      Put(specialText);
    } else {
      VYN_FormatDouble16(number, sizeof number, values[i]);
      Put(number);
    }
  }
  CloseElement(name, 2);
}

void XmlWriter::PushAttribute(const char* name, const char* value) {
  if (name == nullptr) return;
  try {
    // A failed allocation drops this attribute and records VYN_OUT_OF_MEMORY.
    pending.emplace_back(name, OrEmpty(value));
  } catch (const std::bad_alloc&) {
    Fail(VYN_OUT_OF_MEMORY);
  }
}

void XmlWriter::PushAttribute(const char* name, int value) {
  char number[16];
  VYN_FormatNumber(number, sizeof number, "%d", value);
  PushAttribute(name, static_cast<const char*>(number));
}

void XmlWriter::PushAttribute(const char* name, bool value) {
  PushAttribute(name, value ? "true" : "false");
}

void XmlWriter::PushAttribute(const char* name, double value) {
  char number[64];
  VYN_FormatDouble16(number, sizeof number, value);
  PushAttribute(name, static_cast<const char*>(number));
}
