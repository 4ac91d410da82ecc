#ifndef VYN_FORMATS_XML_XMLWRITERIMPL_H
#define VYN_FORMATS_XML_XMLWRITERIMPL_H

#include "formats/text/fileformat.h"

#include <cstddef>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

// Writes an XML document as a stream, element by element. Attributes pushed
// before a start tag belong to that tag. The interfaces have no virtual
// destructor: objects made behind them are released with Delete.
class IXmlWriter {
 public:
  virtual bool OpenFile(const char* path) = 0;
  virtual bool CloseFile() = 0;
  // A start tag for an element with child elements; one tab deeper after it.
  virtual void OpenElement(const char* name) = 0;
  virtual void CloseElement(const char* name) = 0;
  // A whole element on one line: with content the text between the tags
  // (backslash pairs for newline, tab and backslash when escapeControl is
  // set), with null content an empty-element tag.
  virtual void WriteElement(const char* name, const char* content, bool escapeControl) = 0;
  // Pending attributes of the next start tag, in push order. An int is
  // written with "%d", a bool as "true" or "false", a double with "%.16g"
  // (VYN_FormatDouble16); a null value is written as "".
  virtual void PushAttribute(const char* name, const char* value) = 0;
  virtual void PushAttribute(const char* name, int value) = 0;
  virtual void PushAttribute(const char* name, bool value) = 0;
  virtual void PushAttribute(const char* name, double value) = 0;
  virtual void Delete() = 0;

 protected:
  ~IXmlWriter() = default;
};

// A section that another part writes into a document (the writer's caller
// opens and closes the element around it).
class IXmlWriterExtension {
 public:
  virtual void WriteExtension(IXmlWriter* writer) = 0;
  virtual void Delete() = 0;

 protected:
  ~IXmlWriterExtension() = default;
};

// The XML writer: declaration with the encoding ISO-8859-1, one tab of
// indentation per open element, the five special characters as entities.
// Bytes are written as they are (Latin-1). Nesting is not validated.
//
// The document goes through a VYN_safeOutput: the target is replaced only by
// a successful CloseFile, which fails on any write, flush or close error; a
// writer deleted (or reopened) before that abandons the document and the
// target stays as it was. A speaker writes instead into the stream of its
// own safe write (BeginStream, EndStream).
class XmlWriter : public IXmlWriter {
 public:
  XmlWriter();
  XmlWriter(const XmlWriter&) = delete;
  XmlWriter& operator=(const XmlWriter&) = delete;

  // Depth 0, then the declaration and a newline; false when the file cannot
  // be opened (logged by the safe output as "WRITE FILE FAILED: <path>").
  bool OpenFile(const char* path) override;
  // False when no file is open or anything failed since OpenFile (logged,
  // the target unchanged); else the document takes the target's place.
  bool CloseFile() override;
  void OpenElement(const char* name) override;
  void CloseElement(const char* name) override;
  void WriteElement(const char* name, const char* content, bool escapeControl) override;
  void PushAttribute(const char* name, const char* value) override;
  void PushAttribute(const char* name, int value) override;
  void PushAttribute(const char* name, bool value) override;
  void PushAttribute(const char* name, double value) override;
  void Delete() override;
  virtual ~XmlWriter();

  // Start tag with the pending attributes: mode 0 an empty element (" />"
  // and a newline), 1 an element with children (">" and a newline, one level
  // deeper), 2 text follows (">" alone).
  void OpenElement(const char* name, int mode);
  // Mode 1 as CloseElement(name); mode 2 the end tag and a newline without
  // indentation; other modes nothing.
  void CloseElement(const char* name, int mode);
  // Element text: entities for the special characters; with escapeControl a
  // newline as backslash "n", a tab as backslash "t", a backslash doubled and
  // a carriage return dropped. Other bytes below 0x20 cannot stand in XML 1.0
  // and are dropped.
  void WriteContent(const char* text, bool escapeControl);
  // The values separated by single blanks between the tags.
  void WriteStringArray(const char* name, const char** values, int count);
  // The values with "%.16g" (VYN_FormatDouble16) separated by single
  // blanks; with specialText a value equal to specialValue is written as
  // that text.
  void WriteDoubleArray(const char* name, const double* values, int count, const char* specialText,
                        double specialValue);
  // OpenFile, then the processing instruction that names an XSL stylesheet.
  bool OpenFile(const char* path, const char* stylesheet);
  // OpenFile, then "<!DOCTYPE <root> SYSTEM "<dtd>">".
  bool OpenFileWithDTD(const char* path, const char* root, const char* dtd);
  // Opens the file without writing the declaration.
  bool OpenFileWithoutXmlTag(const char* path);
  // Writes the document into `stream` (not owned, left open; the caller's
  // safe output decides what becomes of the bytes) rather than a file of
  // its own: depth 0, then the declaration and a newline. Not while a file
  // is open. A null stream fails the document.
  void BeginStream(FILE* stream);
  // Ends the document begun by BeginStream: 0, or the status of the first
  // failure (a failed write -103, or what Fail was given); the stream is no
  // longer used. Nothing is logged.
  int EndStream();
  // Depth tabs.
  void WriteIndent();

  // Makes the next CloseFile fail with `status` (a negative code): for
  // whoever writes through the writer and hits a failure it cannot report
  // otherwise (an allocation failure).
  void Fail(int status);
  int GetDepth() const { return depth; }

 private:
  // How WriteEscaped writes newline, tab and carriage return (and, with the
  // escapes, backslash).
  enum Controls {
    kRawControls,        // as they are
    kControlEscapes,     // backslash pairs, the carriage return dropped
    kControlReferences,  // character references
  };
  // Attribute values: a newline, tab or carriage return as a character
  // reference (a parser would turn the raw byte into a blank).
  void WriteAttributeValue(const char* text);
  // Entities for the special characters, the controls as asked, other bytes
  // below 0x20 dropped.
  void WriteEscaped(const char* text, Controls controls);
  void Put(const char* text, std::size_t length);
  void Put(const char* text);
  void Put(char c);

  VYN_safeOutput output;
  FILE* borrowed = nullptr;  // the stream of BeginStream, not owned
  std::vector<std::pair<std::string, std::string>> pending;
  int depth = 0;
  int failure = 0;  // the status the next CloseFile answers with
};

#endif
