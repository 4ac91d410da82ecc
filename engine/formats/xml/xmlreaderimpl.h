#ifndef VYN_FORMATS_XML_XMLREADERIMPL_H
#define VYN_FORMATS_XML_XMLREADERIMPL_H

#include <cstddef>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

struct XML_ParserStruct;

// Binding flags (CreateBinding): a bit set, or the single value
// XMLBIND_INHERIT.
constexpr int XMLBIND_STRICT_ATTRIBUTES = 1;  // an undeclared attribute stops the parse
constexpr int XMLBIND_STRICT_CHILDREN = 2;    // an undeclared child element stops the parse
constexpr int XMLBIND_INHERIT = 4;            // the parent's effective flags (3 on the root)

// Child flags (AddChild): 0 means optional and at most once.
constexpr int XMLCHILD_REQUIRED = 1;
constexpr int XMLCHILD_REPEATABLE = 2;

class IXmlReader;

// The XML layer's interfaces have no virtual destructor: objects made behind
// them are released with Delete.

// One element of the document's grammar: its handler, the attributes it
// accepts and the child elements it accepts.
class IXmlBinding {
 public:
  virtual void AddChild(const IXmlBinding* child, int childFlags) = 0;
  virtual void AddAttribute(const char* name, bool required) = 0;
  virtual void Delete() = 0;

 protected:
  ~IXmlBinding() = default;
};

// Receives the events of the elements of its binding. A handler whose
// ContainsList answers true makes its element a list element: the element's
// text arrives item by item (white-space separated) through OnListItem.
class IXmlHandler {
 public:
  virtual void OnStartElement(IXmlReader* reader) = 0;
  virtual void OnEndElement(IXmlReader* reader) = 0;
  virtual void OnListItem(IXmlReader* reader);
  virtual bool ContainsList() const;

 protected:
  ~IXmlHandler() = default;
};

// Receives the errors (which stop the parse) and the warnings of a parse,
// each with expat's line and column.
class IXmlErrorHandler {
 public:
  virtual void OnParseError(const char* message, int line, int column) = 0;
  virtual void OnUnknownElement(const char* element, const char* parent, int line, int column) = 0;
  virtual void OnUnknownAttribute(const char* element, const char* attribute, int line,
                                  int column) = 0;

 protected:
  ~IXmlErrorHandler() = default;
};

class IXmlReader {
 public:
  // True when the whole file was read and nothing stopped the parse. A null
  // error handler hears nothing.
  virtual bool Parse(const char* path, const IXmlBinding* root, IXmlErrorHandler* handler) = 0;
  // Reports the message as an error and stops the parse; handlers call it
  // from any event and then return.
  virtual void StopParse(const char* message) = 0;
  virtual void GetCurrentPosition(int& line, int& column) = 0;
  // The innermost element's text in Latin-1: its whole text in
  // OnEndElement, the current item in OnListItem.
  virtual const std::string& GetContent() = 0;
  // GetContent with the backslash pairs resolved ("\n" newline, "\t" tab,
  // "\" and any other character that character).
  virtual void GetUnescapedContent(std::string& out) = 0;
  // Attributes of the element being entered; valid only in OnStartElement.
  // The string form gives the Latin-1 value, "" when absent.
  virtual void GetAttribute(const char* name, std::string& out) = 0;
  // The typed forms give the default when the attribute is absent; a value
  // that does not convert stops the parse and answers false.
  virtual bool GetAttribute(const char* name, bool& out, bool defaultValue) = 0;
  virtual bool GetAttribute(const char* name, int& out, int defaultValue) = 0;
  virtual bool GetAttribute(const char* name, double& out, double defaultValue) = 0;
  // A new binding owned by the caller (Delete); null when no memory can be
  // had.
  virtual IXmlBinding* CreateBinding(IXmlHandler* handler, const char* name, int flags) = 0;
  virtual void Delete() = 0;

 protected:
  ~IXmlReader() = default;
};

// A binding as XmlReader makes it. The handler and the children are not
// owned, so one binding may be the child of several bindings and of itself.
// Whoever made the bindings deletes each of them after the parse.
class XmlBinding : public IXmlBinding {
 public:
  using Child = std::pair<const XmlBinding*, int>;

  XmlBinding(IXmlHandler* handler, const char* name, int flags);
  XmlBinding(const XmlBinding&) = delete;
  XmlBinding& operator=(const XmlBinding&) = delete;

  // Children must be XmlBindings (or derived from them); others are ignored.
  void AddChild(const IXmlBinding* child, int childFlags) override;
  void AddAttribute(const char* name, bool required) override;
  void Delete() override;
  virtual ~XmlBinding();

  bool FindAttribute(const char* name) const;
  // The first child of that name with its flags, or {null, 0}.
  Child FindChild(const char* name) const;
  // The first required attribute, in declaration order, missing from an
  // expat attribute array (name/value pairs ended by a null name); "" when
  // none is.
  std::string FindMissingAttribute(const char* const* attributes) const;
  // The first required child, in AddChild order, whose name is not in seen;
  // null when none.
  const XmlBinding* FindMissingChild(const std::set<std::string>& seen) const;

  IXmlHandler* GetHandler() const { return handler; }
  const std::string& GetName() const { return name; }
  int GetFlags() const { return flags; }
  // False when memory ran out while the binding was being declared; the
  // reader refuses to enter such an element.
  bool IsComplete() const { return complete; }

 private:
  IXmlHandler* handler;
  std::string name;
  std::vector<Child> children;
  std::vector<std::pair<std::string, bool>> attributes;
  int flags;
  bool complete = true;
};

// Reads one XML file through expat against a tree of bindings: one record
// per open element on a stack, all text delivered in Latin-1, errors and
// warnings with line and column to the error handler. Input goes to expat in
// blocks (4096 bytes unless set otherwise); while expat holds an unfinished
// token (a long tag, comment or name) the next block is as large as what it
// holds, so a token is scanned again only after its bytes have doubled and a
// long token costs time linear in its length. No token, and no element text
// (a whole text, or one item of a list), may exceed the held-bytes limit
// (64 MiB unless set otherwise): the parse stops with "Token longer than
// <limit> bytes" at the token, or "Element text longer than <limit> bytes"
// at the element's start tag. The file is
// opened once and read once from its start, so a pipe serves as well as a
// file. One reader parses one file at a time, and may parse several one
// after the other.
class XmlReader : public IXmlReader {
 public:
  static constexpr std::size_t kDefaultBlockSize = 4096;
  static constexpr std::size_t kDefaultMaxHeldBytes = std::size_t{64} << 20;

  XmlReader();
  XmlReader(const XmlReader&) = delete;
  XmlReader& operator=(const XmlReader&) = delete;

  // BeginParse followed by FinishParse.
  bool Parse(const char* path, const IXmlBinding* root, IXmlErrorHandler* handler) override;
  // A parse in two steps, for a caller that must know that the file is a
  // document of the expected root before it acts on it. BeginParse opens
  // the file and parses it up to the start tag of the root element, which
  // it checks by name and holds back; false after reporting why (a file
  // that cannot be opened, expat's message for one that is empty or not
  // XML, "Unknown root element ..."), and the parse is over. After true,
  // FinishParse delivers the root element (its messages at the position of
  // its start tag) and parses the rest; it answers as Parse does. The file
  // stays open in between (a reader deleted in between closes it).
  bool BeginParse(const char* path, const IXmlBinding* root, IXmlErrorHandler* handler);
  bool FinishParse();
  void StopParse(const char* message) override;
  void GetCurrentPosition(int& line, int& column) override;
  const std::string& GetContent() override;
  void GetUnescapedContent(std::string& out) override;
  void GetAttribute(const char* name, std::string& out) override;
  bool GetAttribute(const char* name, bool& out, bool defaultValue) override;
  bool GetAttribute(const char* name, int& out, int defaultValue) override;
  bool GetAttribute(const char* name, double& out, double defaultValue) override;
  IXmlBinding* CreateBinding(IXmlHandler* handler, const char* name, int flags) override;
  void Delete() override;
  virtual ~XmlReader();

  // Reports the message with the current position; unless `cont` is set the
  // parse stops at once (no further callbacks, no further expat message).
  void OnParseError(const char* message, bool cont);
  // Hand the warnings to the error handler with the current position.
  void OnUnknownElement(const char* element, const char* parent);
  void OnUnknownAttribute(const char* element, const char* attribute);
  // Stops the parse without a message.
  void OnDomainError();
  // The unconverted value of an attribute of the element being entered, or
  // null.
  const char* GetRawAttribute(const char* name) const;

  // The size of the blocks handed to expat (at least 1, at most 1 MiB); for
  // tests of block boundaries.
  void SetBlockSize(std::size_t size);
  std::size_t GetBlockSize() const { return blockSize; }
  // The held-bytes limit (at least 1, at most 1 GiB); for tests of the
  // limit. A token within one block is parsed whole, so the limit is meant
  // to be larger than the block size.
  void SetMaxHeldBytes(std::size_t size);

 private:
  struct BindingState {
    const XmlBinding* binding;  // null inside a skipped subtree
    std::set<std::string> seen;
    std::string content;
    int flags;
    int line;  // of the start tag (of an element with a binding)
    int column;
  };
  struct Callbacks;
  struct FileCloser {
    void operator()(std::FILE* file) const;
  };
  // Where the root element stands: not met yet while BeginParse runs, held
  // back until FinishParse delivers it, then delivered.
  enum class Root { kAwaited, kHeld, kDelivered };

  bool Open(const char* path);
  // Feeds the file to expat until it ends (true), the parse fails or stops
  // (false), or expat suspends at the root's start tag (true).
  bool Feed();
  // The bytes fed to expat that it holds unparsed (an unfinished token).
  unsigned long long Unparsed() const;
  // Reports expat's error unless the parse was stopped; false.
  bool ExpatFailed();
  bool DeliverRoot();
  // Closes the file, frees the parser and forgets the parse.
  void EndParse();
  // Appends to the content of an element; false (stopped, reported at the
  // element's start tag) past the limit.
  bool AppendContent(BindingState& element, const char* text, std::size_t length);
  void StartElement(const char* name, const char** attributes);
  void EnterElement(const char* name, const XmlBinding* binding, int parentFlags,
                    const char** attributes);
  void EndElement();
  void CharacterData(const char* text, std::size_t length);
  void PushRecord(const XmlBinding* binding, int flags);
  // Stops expat at once; no allocation.
  void Halt();
  // The callbacks' way out after an exception: stop, reporting when possible.
  void StopAfterException(bool outOfMemory) noexcept;
  // The typed getters' failure: stops with "<text> '<name>'".
  bool TypeError(const char* text, const char* name);

  std::vector<std::unique_ptr<BindingState>> stack;  // innermost last
  const XmlBinding* root = nullptr;
  const char** attributes = nullptr;
  XML_ParserStruct* parser = nullptr;
  bool stopped = false;
  IXmlErrorHandler* errorHandler = nullptr;
  std::size_t blockSize = kDefaultBlockSize;
  std::size_t maxHeldBytes = kDefaultMaxHeldBytes;
  std::unique_ptr<std::FILE, FileCloser> input;
  std::string inputName;       // the path, for messages
  unsigned long long fed = 0;  // bytes handed to expat
  bool finalFed = false;       // the file's last block is with expat
  Root rootState = Root::kDelivered;
  // The root's start tag, held back by BeginParse: its name, its attributes
  // (name, value, ...), where it stands, and whether expat has ended the
  // element already (an empty element tag).
  std::string heldName;
  std::vector<std::string> heldAttributes;
  int heldLine = 0;
  int heldColumn = 0;
  bool heldEnded = false;
  bool atHeldRoot = false;  // positions are the held root's
};

// The text of VYN_OUT_OF_MEMORY, which every step of a parse that runs out
// of memory stops it with: the error handler knows that failure by it.
const char* XmlOutOfMemoryText();

// The standard error handler: every error and warning goes to ErrorH with
// the position and the file's path (not copied; set by Init).
class XmlErrorHandler : public IXmlErrorHandler {
 public:
  // -103 "Error at <line>, <column> while loading <path>: <message>"; -42
  // when the message is the text of VYN_OUT_OF_MEMORY, which every step that
  // runs out of memory stops the parse with (RanOutOfMemory then tells).
  void OnParseError(const char* message, int line, int column) override;
  // -100 "Warning: Ignored unknown element '<element>' at <line>, <column>
  // while loading <path>"; sets the unknown-content flag.
  void OnUnknownElement(const char* element, const char* parent, int line, int column) override;
  // -100 "Warning: Ignored unknown attribute '<attribute>' in '<element>' at
  // <line>, <column> while loading <path>"; sets the unknown-content flag.
  void OnUnknownAttribute(const char* element, const char* attribute, int line,
                          int column) override;
  virtual ~XmlErrorHandler() = default;

  // Stores the path and clears the unknown-content flag; called before Parse.
  void Init(const char* path);
  // When a warning was given: -100 "File contains unknown elements and/or
  // attributes. " followed by the download notice.
  void CheckAndDisplayNewVerWarning();
  bool HasUnknownContent() const { return unknownContent; }
  bool RanOutOfMemory() const { return outOfMemory; }

 private:
  const char* path = nullptr;
  bool unknownContent = false;
  bool outOfMemory = false;
};

// "Please download most recent version of MARVO/PELIX from:", a newline and
// the download address set by the build.
const char* GetDownloadNewVersionMessage();

// Stops the parse with "Invalid version number '<fileVersion>', expected
// <supported>", a newline and the download notice, and answers false, when
// the file's version is a greater number than the supported one; else true.
bool CheckVersion(IXmlReader* reader, const char* fileVersion, const char* supported);

// Text conversions of the reader, for its users and tests.
// UTF-8 to Latin-1: each sequence becomes one byte, "?" above 255; a text
// without bytes of 128 or more is left as it is.
void XmlUtf8ToLatin1(std::string& text);
// White space as the C locale's isspace sees it, whatever the process
// locale.
bool XmlIsSpace(unsigned char c);

#endif
