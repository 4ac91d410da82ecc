// The XML reader: the same events and messages whatever the block size and
// the line ends, the validation rules of the bindings, list elements, typed
// attributes, Latin-1 delivery, stops and exceptions in handlers, and the
// standard error handler's records.
//
// The test grammar (root `doc`, not strict unless a case says otherwise):
//
//   doc
//   +-- list*        list element: items one by one
//   +-- text*        text element
//   +-- item*        attributes s, i (int), f (double), flag (bool)
//   +-- strictitem*  strict attributes; declares a
//   +-- req*         required attribute must
//   +-- once         at most once
//   +-- parent*      required child need, optional child opt
//   +-- group*       recursive: group*, text*, list*, item*, stop*
//   +-- strict*      strict children: text*, inh*  (inh inherits: text*)
//   +-- stop*, stopend*      their handler stops the parse at start / end
//   +-- throw*, throwend*    their handler throws at start / end
//   +-- ver*         checks its version attribute against "1.0"
//   +-- esc*         records its unescaped content
//   +-- nested*      starts a second parse on the running reader
//   +-- domain*      stops the parse without a message
#include <climits>
#include <filesystem>
#include <memory>
#include <new>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "formats/xml/xmlreaderimpl.h"
#include "foundation/errorstrings.h"
#include "foundation/general.h"
#include "vyntest.h"
#include "xmltest.h"

namespace xmlreader_test {
namespace {

using xmltest::Printable;

// What a Recorder does after it logs its line. Each binding of the Grammar gets one Action, and
// kNone only records.
enum class Action {
  kNone, kStopOnStart, kStopOnEnd, kThrowOnStart, kThrowOnEnd, kVersion, kUnescape, kNested, kDomainError
};

// Records every event of its element as a line of text.
class Recorder final : public IXmlHandler {
 public:
  // `element` names every logged line. `list` is what ContainsList reports. `events` is the
  // Grammar's shared log, which the Recorder does not own. `positions` adds "@line:column" to
  // start lines so the block-size and line-end tables can compare positions too.
  Recorder(std::string element, bool list, Action todo, std::vector<std::string>* events, bool positions)
      : name(std::move(element)), isList(list), action(todo), log(events), withPositions(positions) {}

  // Builds "start <name>" from the optional position, then the string attributes s, a, must and
  // version, then i, f and flag, each only if present in the tag. For example, `<item s="x"
  // i="12abc"/>` gives "start item s='x' i=12". The line is pushed before the action runs, so a
  // stop or a throw still leaves the start recorded.
  void OnStartElement(IXmlReader* reader) override {
    std::string line = "start " + name;
    if (withPositions) {
      int l = 0;
      int c = 0;
      // Lines count from 1 and columns from 0. The element indented by two spaces on the third
      // line of the line-end document logs "@3:2".
      reader->GetCurrentPosition(l, c);
      line += "@" + std::to_string(l) + ":" + std::to_string(c);
    }
    // GetRawAttribute and OnDomainError exist only on XmlReader. The Grammar's reader is an
    // XmlReader, and that reader is the one passed here.
    XmlReader* raw = dynamic_cast<XmlReader*>(reader);
    for (const char* a : {"s", "a", "must", "version"}) {
      // The raw lookup tells an absent attribute from an empty one, so absent attributes never
      // show in the line.
      if (raw->GetRawAttribute(a) == nullptr) continue;
      std::string value;
      reader->GetAttribute(a, value);
      line += std::string(" ") + a + "='" + Printable(value) + "'";
    }
    if (raw->GetRawAttribute("i") != nullptr) {
      int value = -1;
      // A false return means the value could not be read as an integer. "!" marks it, and the
      // table expects a -103 error and a stopped parse then (i="abc", i="0x"). Out-of-range values
      // clamp instead: "4294967296" gives INT_MAX.
      line += reader->GetAttribute("i", value, -1) ? " i=" + std::to_string(value) : " i=!";
    }
    if (raw->GetRawAttribute("f") != nullptr) {
      double value = -1;
      // %g prints "1e3x" read as 1000 as "1000" and 2.5 as "2.5".
      line += reader->GetAttribute("f", value, -1.0) ? " f=" + VYN_FormatNumber("%g", value) : " f=!";
    }
    if (raw->GetRawAttribute("flag") != nullptr) {
      bool value = false;
      // Only the exact words "true" and "false" are accepted. "TRUE" returns false and stops the
      // parse.
      line += reader->GetAttribute("flag", value, false) ? (value ? " flag=true" : " flag=false") : " flag=!";
    }
    log->push_back(line);
    switch (action) {
      case Action::kStopOnStart:
        // The message is reported as a -103 error at the element's start tag. No further event of
        // any element follows, not even "end doc".
        reader->StopParse("stopped by handler");
        break;
      case Action::kThrowOnStart:
        // The reader turns a bad_alloc from a handler into "-42 Error ... OUT OF MEMORY" and
        // stops.
        throw std::bad_alloc();
      case Action::kVersion: {
        std::string version;
        reader->GetAttribute("version", version);
        // CheckVersion stops the parse for "1.1" against "1.0", with the download notice added to
        // the message. "1.0", "0.9" and the non-number "abc" all pass.
        CheckVersion(reader, version.c_str(), "1.0");
        break;
      }
      case Action::kDomainError:
        // Stops the parse like StopParse, but the edge table expects no record at all in the log.
        raw->OnDomainError();
        break;
      case Action::kNested:
        // Re-entrant Parse on the reader already running. The null error handler keeps the refusal
        // out of the log, and the outer parse then goes on to succeed.
        log->push_back(reader->Parse("nested.xml", nullptr, nullptr) ? "nested parse ran" : "nested parse refused");
        break;
      default:
        break;
    }
  }
  // The content at the end is the element's text. For a list element, it is what is left after the
  // items were delivered: "a b" ends with 'b', while "1 2 " ends with ''. The end line is logged
  // before a stop or throw, so it appears in those cases.
  void OnEndElement(IXmlReader* reader) override {
    std::string content = reader->GetContent();
    if (action == Action::kUnescape) reader->GetUnescapedContent(content);
    log->push_back("end " + name + " '" + Printable(content) + "'");
    if (action == Action::kStopOnEnd) reader->StopParse("stopped at the end");
    // Any exception other than bad_alloc is reported as "Unexpected failure while handling an
    // element" at the end tag's position.
    if (action == Action::kThrowOnEnd) throw std::runtime_error("handler failure");
  }
  // Called once per white-space-separated item, with entities already resolved: "a&amp;b &#x41;"
  // gives 'a&b' and then 'A'. Empty or all-blank lists give no item at all.
  void OnListItem(IXmlReader* reader) override {
    log->push_back("item " + name + " '" + Printable(reader->GetContent()) + "'");
  }
  // Only the list binding returns true, and only then does the reader split the text into
  // OnListItem calls.
  bool ContainsList() const override { return isList; }

 private:
  std::string name;
  bool isList;
  Action action;
  // Points at Grammar::events. The Grammar owns both this vector and the Recorder, so it outlives
  // every call.
  std::vector<std::string>* log;
  bool withPositions;
};

// The test grammar with its handlers and the events they record.
class Grammar {
 public:
  // Binds the tree drawn at the top of the file. The order of the Bind calls fixes the indexes:
  // bindings[0] is the root `doc` and bindings[1] is `list`. The text, item, list and stop
  // bindings are shared by several parents. `rootFlags` goes to `doc` alone, so a case can make
  // only the root strict or inheriting.
  explicit Grammar(int rootFlags = 0, bool positions = false) : withPositions(positions) {
    IXmlBinding* doc = Bind("doc", rootFlags);
    Add(doc, Bind("list", 0, Action::kNone, true), XMLCHILD_REPEATABLE);
    IXmlBinding* text = Bind("text", 0);
    Add(doc, text, XMLCHILD_REPEATABLE);
    IXmlBinding* item = Bind("item", 0);
    // Declares the attributes as optional, so they are not reported as unknown. The `true` passed
    // for `must` below makes that one required whatever the binding's flags.
    for (const char* a : {"s", "i", "f", "flag"}) item->AddAttribute(a, false);
    Add(doc, item, XMLCHILD_REPEATABLE);
    IXmlBinding* strictItem = Bind("strictitem", XMLBIND_STRICT_ATTRIBUTES);
    strictItem->AddAttribute("a", false);
    Add(doc, strictItem, XMLCHILD_REPEATABLE);
    IXmlBinding* req = Bind("req", 0);
    req->AddAttribute("must", true);
    Add(doc, req, XMLCHILD_REPEATABLE);
    // Flags 0 allow at most one, optional `once`. A second one is an error at its start tag, after
    // the first one's end event.
    Add(doc, Bind("once", 0), 0);
    IXmlBinding* parent = Bind("parent", 0);
    // A missing required child is reported at the parent's end tag, after the parent's end handler
    // has run.
    Add(parent, Bind("need", 0), XMLCHILD_REQUIRED);
    Add(parent, Bind("opt", 0), 0);
    Add(doc, parent, XMLCHILD_REPEATABLE);
    IXmlBinding* group = Bind("group", 0);
    // A binding can be its own child, which makes `group` recursive to any depth.
    Add(group, group, XMLCHILD_REPEATABLE);
    Add(group, text, XMLCHILD_REPEATABLE);
    // Relies on `list` being the second Bind call. Adding a Bind before it would silently attach
    // another binding here.
    Add(group, bindings[1], XMLCHILD_REPEATABLE);  // list
    Add(group, item, XMLCHILD_REPEATABLE);
    Add(doc, group, XMLCHILD_REPEATABLE);
    IXmlBinding* strict = Bind("strict", XMLBIND_STRICT_CHILDREN);
    // XMLBIND_INHERIT takes the strictness of the parent, which is `strict` here, so an unknown
    // child of `inh` is an error too. On the root, which has no parent, the table expects it to
    // act as strict.
    IXmlBinding* inh = Bind("inh", XMLBIND_INHERIT);
    Add(inh, text, XMLCHILD_REPEATABLE);
    Add(strict, text, XMLCHILD_REPEATABLE);
    Add(strict, inh, XMLCHILD_REPEATABLE);
    Add(doc, strict, XMLCHILD_REPEATABLE);
    IXmlBinding* stop = Bind("stop", 0, Action::kStopOnStart);
    Add(doc, stop, XMLCHILD_REPEATABLE);
    // `stop` is also a child of `group`, so a parse can be stopped while several elements are
    // still open, as the reuse case does.
    Add(group, stop, XMLCHILD_REPEATABLE);
    Add(doc, Bind("stopend", 0, Action::kStopOnEnd), XMLCHILD_REPEATABLE);
    Add(doc, Bind("throw", 0, Action::kThrowOnStart), XMLCHILD_REPEATABLE);
    Add(doc, Bind("throwend", 0, Action::kThrowOnEnd), XMLCHILD_REPEATABLE);
    IXmlBinding* ver = Bind("ver", 0, Action::kVersion);
    ver->AddAttribute("version", false);
    Add(doc, ver, XMLCHILD_REPEATABLE);
    Add(doc, Bind("esc", 0, Action::kUnescape), XMLCHILD_REPEATABLE);
    Add(doc, Bind("nested", 0, Action::kNested), XMLCHILD_REPEATABLE);
    Add(doc, Bind("domain", 0, Action::kDomainError), XMLCHILD_REPEATABLE);
  }
  Grammar(const Grammar&) = delete;
  Grammar& operator=(const Grammar&) = delete;
  ~Grammar() {
    // The bindings come from reader.CreateBinding and are released with Delete here. That happens
    // before any member is destroyed, while `reader` still exists.
    for (IXmlBinding* b : bindings) b->Delete();
  }

  // Parses with the standard error handler; the events go to `events`.
  bool Parse(const std::string& path, std::size_t blockSize = XmlReader::kDefaultBlockSize) {
    // A fresh handler each call. Init with the path marks every message of this load with the
    // file, which LogEntries(path) then selects.
    XmlErrorHandler errors;
    errors.Init(path.c_str());
    // The block size stays set on the reader until the next call, and every Parse through this
    // helper sets it again.
    reader.SetBlockSize(blockSize);
    return reader.Parse(path.c_str(), bindings[0], &errors);
  }

  // For BeginParse, which takes the root binding directly.
  IXmlBinding* Root() const { return bindings[0]; }

  // Public so cases can call SetMaxHeldBytes, BeginParse and FinishParse on the same reader.
  XmlReader reader;
  std::vector<std::string> events;

 private:
  // The Recorder goes into `handlers` first. Its unique_ptr keeps the address passed to
  // CreateBinding valid while the vector grows. `withPositions` is already set here, because the
  // constructor body runs after the member initialisers.
  IXmlBinding* Bind(const char* name, int flags, Action action = Action::kNone, bool list = false) {
    handlers.push_back(std::make_unique<Recorder>(name, list, action, &events, withPositions));
    bindings.push_back(reader.CreateBinding(handlers.back().get(), name, flags));
    return bindings.back();
  }
  // AddChild flags: XMLCHILD_REPEATABLE for many, XMLCHILD_REQUIRED for at least one, 0 for at
  // most one and optional.
  static void Add(IXmlBinding* parent, IXmlBinding* child, int flags) { parent->AddChild(child, flags); }

  bool withPositions;
  std::vector<std::unique_ptr<Recorder>> handlers;
  std::vector<IXmlBinding*> bindings;
};

class XmlReaderTest : public vyntest::VynTest {};

// Block sizes

// The documents of the block-size table are made in code: long lists, many
// multi-byte characters and exact sizes do not read well inline.
std::string LongList() {
  // Five kinds of separator, CRLF among them, so list items are split at every white-space form
  // and at any block boundary.
  const char* const gaps[] = {" ", "\n", "\t  ", "   ", "\r\n"};
  std::string text = "<?xml version=\"1.0\"?>\n<doc>\n<list>";
  // i*7919 % 100003 varies the item lengths: i=1 gives 7919, and i=13 gives 102947-100003 = 2944.
  // At most 2999*7919 = 23,749,081, which fits in an int.
  for (int i = 0; i < 3000; ++i) text += std::to_string(i * 7919 % 100003) + gaps[i % 5];
  return text + "</list>\n<text>tail</text>\n</doc>\n";
}

// 150 groups of 2-, 3- and 4-byte sequences, more than 8192 bytes in all, so small and odd block
// sizes cut many characters in the middle.
std::string MultiByte() {
  std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<doc>\n";
  for (int i = 0; i < 150; ++i) {
    text += "<group><text>caf\xC3\xA9 \xE2\x82\xAC \xF0\x9D\x84\x9E \xC3\xBF</text>\n";
    text += "<list>\xC3\xA9t\xC3\xA9 \xE2\x82\xAC\xF0\x9D\x84\x9E na\xC3\xAFve " + std::to_string(i) + "</list>\n";
    text += "<item s=\"\xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9E x\"/></group>\n";
  }
  return text + "</doc>\n";
}

// Padding text elements up to about `bytes`, then `tail`.
std::string Padded(std::size_t bytes, const std::string& tail) {
  std::string text = "<doc>\n";
  while (text.size() + 40 < bytes) text += "<text>padding padding padding</text>\n";
  return text + tail;
}

std::string StopThenMalformed() {
  // After the stop, the rest is not well-formed. At every block size the log must hold only the
  // one "stopped by handler" record, so nothing past the stop may be read as an error.
  return Padded(4080, "<stop/>\n<text>never</text>\n<<&&bad& </doc>\n<more>");
}

// For 8200 the padding ends at 6 + 221*37 = 8183, so the mismatched </dox> lies across the 8192
// mark.
std::string ErrorNearEnd() { return Padded(8200, "<text>last</text>\n</dox>\n"); }

// A document of exactly `size` bytes.
std::string ExactSize(std::size_t size) {
  const std::string head = "<doc><text>";
  const std::string tail = "</text></doc>\n";
  // `size` must be at least 25 (11 bytes of head, 14 of tail) for the subtraction to stay
  // positive. 4096 gives 4071 x's.
  return head + std::string(size - head.size() - tail.size(), 'x') + tail;
}

// Tokens much longer than a block, the root's start tag among them, before
// an error near the end.
std::string LongTokens() {
  // Every token is 20000 bytes, far above any block size tried. The two records are the warning
  // for the undeclared root attribute `note` and the mismatched-tag error.
  const std::string n(20000, 'n');
  return "<?xml version=\"1.0\"?>\n<doc note=\"" + n + "\">\n<!-- " + n + " -->\n<item s=\"" + n +
         "\"/>\n<?pi " + n + "?>\n<text>" + n + "</text>\n</dox>\n";
}

// Three records: the unknown `zzz`, skipped with its whole subtree, the unknown attribute, and
// `parent` without its required `need`. The last one fails the parse.
std::string Warnings() {
  return Padded(5000,
                "<zzz a=\"1\"><deep b=\"2\">skipped<deeper/></deep></zzz>\n"
                "<item s=\"x\" unknown=\"1\"/>\n<parent><opt/></parent>\n</doc>\n");
}

struct BlockCase {
  const char* name;
  // Captureless lambdas convert to this pointer, as in the exact-size rows.
  std::string (*make)();
  bool parses;
  std::size_t logged;  // records in the error log
};

// The expected parse results and record counts are checked only at the whole-file block. Every
// other block size must then match that run exactly.
const BlockCase kBlockCases[] = {
    {"long_list", &LongList, true, 0},
    {"multi_byte", &MultiByte, true, 0},
    {"stop_then_malformed", &StopThenMalformed, false, 1},
    {"expat_error_near_end", &ErrorNearEnd, false, 1},
    {"exactly_4096", [] { return ExactSize(4096); }, true, 0},
    {"exactly_8192", [] { return ExactSize(8192); }, true, 0},
    {"warnings_and_missing_child", &Warnings, false, 3},
    {"long_tokens", &LongTokens, false, 2},
};

// Used by gtest to print a case as its name alone.
void PrintTo(const BlockCase& c, std::ostream* os) { *os << c.name; }

class XmlBlockSizeTest : public vyntest::VynTest, public ::testing::WithParamInterface<BlockCase> {};

TEST_P(XmlBlockSizeTest, EveryBlockSizeGivesTheSameEventsAndMessages) {
  ExpectMessages();
  const BlockCase& c = GetParam();
  const std::string text = c.make();
  const std::string path = xmltest::WriteText(vyntest::TempDir() / "doc.xml", text);

  struct Outcome {
    bool parsed;
    std::vector<std::string> events;
    std::vector<std::string> log;
  };
  // A fresh Grammar each run, so events do not accumulate. The Flush clears records of the
  // previous run before LogEntries reads them.
  auto run = [&path](std::size_t block) {
    Grammar grammar(0, true);
    ErrorH.Flush();
    Outcome o;
    o.parsed = grammar.Parse(path, block);
    o.events = grammar.events;
    o.log = xmltest::LogEntries();
    return o;
  };
  // A block as large as the file reads it in one go, which gives the reference run.
  const Outcome whole = run(text.size());
  EXPECT_EQ(whole.parsed, c.parses);
  EXPECT_EQ(whole.log.size(), c.logged) << ::testing::PrintToString(whole.log);
  // Sizes 1 to 7 split every token and multi-byte character. 4095 to 4097 fall around the 4096 and
  // 8192 marks of the exact-size and padded documents.
  for (std::size_t block : {1, 2, 3, 7, 64, 4095, 4096, 4097}) {
    SCOPED_TRACE("block size " + std::to_string(block));
    const Outcome o = run(block);
    EXPECT_EQ(o.parsed, whole.parsed);
    EXPECT_EQ(o.events, whole.events);
    EXPECT_EQ(o.log, whole.log);
  }
  ErrorH.Flush();
}

INSTANTIATE_TEST_SUITE_P(Documents, XmlBlockSizeTest, ::testing::ValuesIn(kBlockCases),
                         [](const ::testing::TestParamInfo<BlockCase>& param) { return std::string(param.param.name); });

TEST_F(XmlReaderTest, SizesOfTheBlockTableAreExact) {
  // The table relies on these sizes, so a change to a generator must keep them.
  EXPECT_EQ(ExactSize(4096).size(), 4096u);
  EXPECT_EQ(ExactSize(8192).size(), 8192u);
  EXPECT_GT(LongList().size(), 8192u);
  EXPECT_GT(MultiByte().size(), 8192u);
}

// What the block table's documents must give, beyond being the same.
TEST_F(XmlReaderTest, BlockTableDocumentsGiveTheirResults) {
  ExpectMessages();
  const std::filesystem::path dir = vyntest::TempDir();
  {
    Grammar grammar;
    ASSERT_TRUE(grammar.Parse(xmltest::WriteText(dir / "list.xml", LongList()), 1));
    int items = 0;
    // rfind with position 0 is a starts-with check.
    for (const std::string& e : grammar.events) items += e.rfind("item list", 0) == 0 ? 1 : 0;
    EXPECT_EQ(items, 3000);
  }
  {
    Grammar grammar;
    ASSERT_TRUE(grammar.Parse(xmltest::WriteText(dir / "mb.xml", MultiByte()), 3));
    // Events 0 to 2 are the starts of doc, group and text. Bytes up to 255 print as escapes, and
    // characters above 255 arrive as '?'.
    EXPECT_EQ(grammar.events[3], "end text 'caf\\xE9 ? ? \\xFF'");
    EXPECT_EQ(grammar.events[5], "item list '\\xE9t\\xE9'");
    EXPECT_EQ(grammar.events[6], "item list '?" "?'");
    EXPECT_EQ(grammar.events[7], "item list 'na\\xEFve'");
    EXPECT_EQ(grammar.events[10], "start item s='\\xE9?? x'");
  }
  {
    const std::string path = xmltest::WriteText(dir / "stop.xml", StopThenMalformed());
    Grammar grammar;
    // Block size 7 still stops at <stop/>, and the malformed rest leaves no record.
    EXPECT_FALSE(grammar.Parse(path, 7));
    EXPECT_EQ(grammar.events.back(), "start stop");
    ASSERT_EQ(xmltest::LogEntries(path).size(), 1u);
    EXPECT_NE(xmltest::LogEntries(path)[0].find(": stopped by handler"), std::string::npos);
  }
  ErrorH.Flush();
}

// Line ends

TEST_F(XmlReaderTest, LineEndsAndByteOrderMarkGiveTheSameEventsAndLines) {
  ExpectMessages();
  const std::string lf =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<doc>\n"
      "  <text>line one\nline two</text>\n"
      "  <zzz/>\n"
      "  <list>1\n2</list>\n"
      "  <item s=\"a\" other=\"b\"/>\n"
      "  <parent>\n"
      "  </parent>\n"
      "</doc>\n";
  auto replaced = [&lf](const std::string& with) {
    std::string out;
    // Replaces every '\n', including the one inside the text element. The events must still equal
    // the LF ones, so the content arrives as a single LF in every variant.
    for (char c : lf) out += c == '\n' ? with : std::string(1, c);
    return out;
  };
  const std::vector<std::pair<std::string, std::string>> variants = {
      {"lf", lf}, {"crlf", replaced("\r\n")}, {"cr", replaced("\r")}, {"bom", "\xEF\xBB\xBF" + lf}};
  const std::filesystem::path dir = vyntest::TempDir();
  std::vector<std::string> firstEvents;
  std::vector<std::string> firstLog;
  for (const auto& v : variants) {
    SCOPED_TRACE(v.first);
    const std::string path = xmltest::WriteText(dir / "doc.xml", v.second);
    // Each variant is run with one-byte blocks and default blocks. The first run of all becomes
    // the reference the others must equal.
    for (std::size_t block : {std::size_t{1}, XmlReader::kDefaultBlockSize}) {
      Grammar grammar(0, true);
      ErrorH.Flush();
      EXPECT_FALSE(grammar.Parse(path, block));  // the missing child `need`
      if (firstEvents.empty()) {
        firstEvents = grammar.events;
        firstLog = xmltest::LogEntries(path);
        continue;
      }
      EXPECT_EQ(grammar.events, firstEvents);
      EXPECT_EQ(xmltest::LogEntries(path), firstLog);
    }
  }
  EXPECT_EQ(firstEvents[1], "start text@3:2");
  EXPECT_EQ(firstEvents[2], "end text 'line one\\x0Aline two'");
  EXPECT_EQ(firstLog, (std::vector<std::string>{
                          "-100 Warning: Ignored unknown element 'zzz' at 5, 2",
                          "-100 Warning: Ignored unknown attribute 'other' in 'item' at 8, 2",
                          "-103 Error at 10, 2: Required element 'need' not present in element 'parent'",
                      }));
  ErrorH.Flush();
}

// The rules of the bindings, list elements, attributes, texts and stops, as
// one table of one-line documents.

struct EdgeCase {
  const char* name;
  std::string document;
  bool parses;
  // "start doc" is added by the test whenever the document has a doc tag.
  std::vector<std::string> events;  // after "start doc"
  std::vector<std::string> log;     // "<code> <message>", the path taken out
  // Left at 0 by rows with five initialisers.
  int rootFlags = 0;
};

// Built once at load and compared in the version row and in the error-handler case.
const std::string kNotice = GetDownloadNewVersionMessage();

// Columns are the zero-based offset of the tag's '<'. In "<doc><once/><once/>" the second `once`
// starts at 12. In "<doc><parent><opt/></parent>" the </parent> tag starts at 5+8+6 = 19, where
// the missing `need` is reported. Rows whose element fails on its own tag, such as strictitem and
// req, record no start for it.
const EdgeCase kEdgeCases[] = {
    {"list_two_items", "<doc><list>  1   2 </list></doc>", true,
     {"start list", "item list '1'", "item list '2'", "end list ''", "end doc ''"}, {}},
    {"list_last_item_before_end", "<doc><list>a b</list></doc>", true,
     {"start list", "item list 'a'", "item list 'b'", "end list 'b'", "end doc ''"}, {}},
    {"list_empty", "<doc><list></list><list> \n\t </list></doc>", true,
     {"start list", "end list ''", "start list", "end list ''", "end doc ''"}, {}},
    {"list_items_with_entities", "<doc><list>a&amp;b &#x41;</list></doc>", true,
     {"start list", "item list 'a&b'", "item list 'A'", "end list 'A'", "end doc ''"}, {}},
    {"text_keeps_white_space", "<doc><text> a\tb \n</text></doc>", true,
     {"start text", "end text ' a\\x09b \\x0A'", "end doc ''"}, {}},
    {"unknown_child_skipped_with_its_subtree",
     "<doc><zzz a=\"1\"><deep b=\"2\">text<deeper/></deep></zzz><text>t</text></doc>", true,
     {"start text", "end text 't'", "end doc ''"},
     {"-100 Warning: Ignored unknown element 'zzz' at 1, 5"}},
    {"unknown_attribute_warned", "<doc><item zz=\"1\" s=\"x\"/></doc>", true,
     {"start item s='x'", "end item ''", "end doc ''"},
     {"-100 Warning: Ignored unknown attribute 'zz' in 'item' at 1, 5"}},
    {"repeated_child_stops_at_second_start", "<doc><once/><once/></doc>", false,
     {"start once", "end once ''"},
     {"-103 Error at 1, 12: Multiple occurences of 'once' not allowed in 'doc'"}},
    {"missing_required_child_stops_after_end_handler", "<doc><parent><opt/></parent><text/></doc>", false,
     {"start parent", "start opt", "end opt ''", "end parent ''"},
     {"-103 Error at 1, 19: Required element 'need' not present in element 'parent'"}},
    {"required_child_present", "<doc><parent><need/></parent></doc>", true,
     {"start parent", "start need", "end need ''", "end parent ''", "end doc ''"}, {}},
    {"strict_children", "<doc><strict><text>a</text><zz/></strict></doc>", false,
     {"start strict", "start text", "end text 'a'"},
     {"-103 Error at 1, 27: Unknown element 'zz' in 'strict'"}},
    {"inherited_strictness", "<doc><strict><inh><zz/></inh></strict></doc>", false,
     {"start strict", "start inh"}, {"-103 Error at 1, 18: Unknown element 'zz' in 'inh'"}},
    {"inherit_on_the_root_means_strict", "<doc><zz/></doc>", false, {},
     {"-103 Error at 1, 5: Unknown element 'zz' in 'doc'"}, XMLBIND_INHERIT},
    {"strict_attributes", "<doc><strictitem a=\"1\" b=\"2\"/></doc>", false, {},
     {"-103 Error at 1, 5: Unknown attribute 'b' in element 'strictitem'"}},
    {"required_attribute_whatever_the_flags", "<doc><req/></doc>", false, {},
     {"-103 Error at 1, 5: Required attribute 'must' not found in element 'req'"}},
    {"unknown_root", "<other><text/></other>", false, {}, {"-103 Error at 1, 0: Unknown root element 'other', expected 'doc'"}},
    {"empty_root", "<doc/>", true, {"end doc ''"}, {}},
    {"root_warning_at_its_tag", "\n <doc zz=\"1\"><text/></doc>", true, {"start text", "end text ''", "end doc ''"},
     {"-100 Warning: Ignored unknown attribute 'zz' in 'doc' at 2, 1"}},
    {"stop_in_start_handler_ends_every_event", "<doc><stop/><text>never</text></doc>", false, {"start stop"},
     {"-103 Error at 1, 5: stopped by handler"}},
    {"stop_in_end_handler", "<doc><stopend>x</stopend><text/></doc>", false, {"start stopend", "end stopend 'x'"},
     {"-103 Error at 1, 15: stopped at the end"}},
    {"bad_alloc_in_handler", "<doc><throw/><text>never</text></doc>", false, {"start throw"},
     {"-42 Error at 1, 5: OUT OF MEMORY"}},
    {"other_exception_in_handler", "<doc><throwend>x</throwend><text/></doc>", false,
     {"start throwend", "end throwend 'x'"}, {"-103 Error at 1, 16: Unexpected failure while handling an element"}},
    {"domain_error_stops_without_message", "<doc><domain/><text>never</text></doc>", false, {"start domain"}, {}},
    {"nested_parse_refused", "<doc><nested/></doc>", true,
     {"start nested", "nested parse refused", "end nested ''", "end doc ''"}, {}},
    {"latin1_delivery",
     "<?xml version=\"1.0\" encoding=\"UTF-8\"?><doc><text>caf\xC3\xA9 \xE2\x82\xAC</text>"
     "<item s=\"\xC3\xA9\xF0\x9D\x84\x9E\"/><list>\xC3\xA9 x</list></doc>",
     true,
     {"start text", "end text 'caf\\xE9 ?'", "start item s='\\xE9?'", "end item ''", "start list",
      "item list '\\xE9'", "item list 'x'", "end list 'x'", "end doc ''"},
     {}},
    {"latin1_document", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><doc><text>\xE9\xFF</text></doc>", true,
     {"start text", "end text '\\xE9\\xFF'", "end doc ''"}, {}},
    {"escapes_resolved", "<doc><esc>a\\nb\\tc\\\\d\\qe\\</esc></doc>", true,
     {"start esc", "end esc 'a\\x0Ab\\x09c\\dqe\\'", "end doc ''"}, {}},
    {"empty_file", "", false, {}, {"-103 Error at 1, 0: no element found"}},
    {"expat_error", "<doc><text>a</doc>", false, {"start text"}, {"-103 Error at 1, 14: mismatched tag"}},
    {"version_greater_stops", "<doc><ver version=\"1.1\"/></doc>", false, {"start ver version='1.1'"},
     {"-103 Error at 1, 5: Invalid version number '1.1', expected 1.0\\x0A" + xmltest::Printable(kNotice)}},
    {"version_equal_smaller_or_no_number_pass",
     "<doc><ver version=\"1.0\"/><ver version=\"0.9\"/><ver version=\"abc\"/></doc>", true,
     {"start ver version='1.0'", "end ver ''", "start ver version='0.9'", "end ver ''", "start ver version='abc'",
      "end ver ''", "end doc ''"},
     {}},
    {"int_attributes",
     "<doc><item i=\"\"/><item i=\"12abc\"/><item i=\"0\"/><item i=\" 7\"/><item i=\"4294967296\"/>"
     "<item i=\"-4294967296\"/></doc>",
     true,
     {"start item i=0", "end item ''", "start item i=12", "end item ''", "start item i=0", "end item ''",
      "start item i=7", "end item ''", "start item i=" + std::to_string(INT_MAX), "end item ''",
      "start item i=" + std::to_string(INT_MIN), "end item ''", "end doc ''"},
     {}},
    {"int_attribute_abc", "<doc><item i=\"abc\"/></doc>", false, {"start item i=!"},
     {"-103 Error at 1, 5: Integer value expected for attribute 'i'"}},
    {"int_attribute_0x", "<doc><item i=\"0x\"/></doc>", false, {"start item i=!"},
     {"-103 Error at 1, 5: Integer value expected for attribute 'i'"}},
    {"double_attributes", "<doc><item f=\"2.5\"/><item f=\"1e3x\"/><item f=\"\"/></doc>", true,
     {"start item f=2.5", "end item ''", "start item f=1000", "end item ''", "start item f=0", "end item ''",
      "end doc ''"},
     {}},
    {"double_attribute_abc", "<doc><item f=\"abc\"/></doc>", false, {"start item f=!"},
     {"-103 Error at 1, 5: Floating point value expected for attribute 'f'"}},
    {"bool_attributes", "<doc><item flag=\"true\"/><item flag=\"false\"/></doc>", true,
     {"start item flag=true", "end item ''", "start item flag=false", "end item ''", "end doc ''"}, {}},
    {"bool_attribute_other_word", "<doc><item flag=\"TRUE\"/></doc>", false, {"start item flag=!"},
     {"-103 Error at 1, 5: 'true' or 'false' expected as value of boolean attribute 'flag'"}},
};

void PrintTo(const EdgeCase& c, std::ostream* os) { *os << c.name; }

class XmlEdgeCaseTest : public vyntest::VynTest, public ::testing::WithParamInterface<EdgeCase> {};

TEST_P(XmlEdgeCaseTest, EventsAndMessages) {
  ExpectMessages();
  const EdgeCase& c = GetParam();
  const std::string path = xmltest::WriteText(vyntest::TempDir() / "doc.xml", c.document);
  Grammar grammar(c.rootFlags);
  EXPECT_EQ(grammar.Parse(path), c.parses);
  std::vector<std::string> expected = c.events;
  // `doc` gets its start event even in failing rows. Only unknown_root and empty_file never see
  // it.
  if (c.document.find("<doc") != std::string::npos) expected.insert(expected.begin(), "start doc");
  EXPECT_EQ(grammar.events, expected);
  EXPECT_EQ(xmltest::LogEntries(path), c.log);
  ErrorH.Flush();
}

INSTANTIATE_TEST_SUITE_P(Cases, XmlEdgeCaseTest, ::testing::ValuesIn(kEdgeCases),
                         [](const ::testing::TestParamInfo<EdgeCase>& param) { return std::string(param.param.name); });

// Files, reuse, the error handler

TEST_F(XmlReaderTest, MissingFileFailsAtLineZero) {
  ExpectMessages();
  const std::string path = (vyntest::TempDir() / "absent.xml").string();
  Grammar grammar;
  EXPECT_FALSE(grammar.Parse(path));
  EXPECT_TRUE(grammar.events.empty());
  // Only one record: the failed open is reported at 0, 0 with the file IO code, and slot 1 is
  // empty.
  EXPECT_EQ(ErrorH.GetError(0), VYN_FILE_IO_FAILED);
  EXPECT_STREQ(ErrorH.GetErrorMessage(0),
               ("Error at 0, 0 while loading " + path + ": Can't open file " + path).c_str());
  EXPECT_EQ(ErrorH.GetErrorMessage(1), nullptr);
  ErrorH.Flush();
}

TEST_F(XmlReaderTest, OneReaderParsesFilesOneAfterTheOther) {
  ExpectMessages();
  const std::filesystem::path dir = vyntest::TempDir();
  const std::string bad = xmltest::WriteText(dir / "bad.xml", "<doc><group><group><stop/></group></group></doc>");
  const std::string good = xmltest::WriteText(dir / "good.xml", "<doc><text>a</text></doc>");
  Grammar grammar;
  // Stops inside two open groups. The next Parse must start clean, from "start doc" and with no
  // record.
  EXPECT_FALSE(grammar.Parse(bad));  // leaves open elements behind
  ErrorH.Flush();
  grammar.events.clear();
  EXPECT_TRUE(grammar.Parse(good));
  EXPECT_EQ(grammar.events, (std::vector<std::string>{"start doc", "start text", "end text 'a'", "end doc ''"}));
  EXPECT_EQ(ErrorH.GetErrorMessage(0), nullptr);
}

TEST_F(XmlReaderTest, WithoutErrorHandlerNothingIsReported) {
  const std::string path = xmltest::WriteText(vyntest::TempDir() / "doc.xml", "<doc><once/><once/></doc>");
  XmlReader reader;
  // No children are declared and children are strict, so the first `once` is already an
  // unknown-element error. All three failures return false without an error handler.
  XmlBinding doc(nullptr, "doc", XMLBIND_STRICT_CHILDREN);
  EXPECT_FALSE(reader.Parse(path.c_str(), &doc, nullptr));
  EXPECT_FALSE(reader.Parse((path + ".absent").c_str(), &doc, nullptr));
  EXPECT_FALSE(reader.Parse(path.c_str(), nullptr, nullptr));  // no root binding
}

// No token (a tag, a comment) and no element text (a whole text, or one
// item of a list) may exceed the held-bytes limit: the parse stops at the
// token, or at the element's start tag. (A token within one block is parsed
// whole: the blocks here are smaller than the limit, as the default ones
// are.)
TEST_F(XmlReaderTest, HeldBytesAreBounded) {
  ExpectMessages();
  struct LimitCase {
    const char* name;
    std::string document;
    std::vector<std::string> log;
  };
  // 1001 bytes is one over the limit and 1000 is exactly at it. In the last row the tag is 9+980+3
  // = 992 bytes and the comment 4+990+3 = 997 bytes, so every token and text stays within 1000.
  const std::string over(1001, 'x');
  const std::string at(1000, 'x');
  const LimitCase cases[] = {
      {"attribute", "<doc>\n<item s=\"" + over + "\"/></doc>", {"-103 Error at 2, 0: Token longer than 1000 bytes"}},
      {"comment", "<doc>\n <!--" + over + "--></doc>", {"-103 Error at 2, 1: Token longer than 1000 bytes"}},
      {"root tag", "<doc s=\"" + over + "\"></doc>", {"-103 Error at 1, 0: Token longer than 1000 bytes"}},
      {"text", "<doc><text>" + at + "</text>\n<text>" + over + "</text></doc>",
       {"-103 Error at 2, 0: Element text longer than 1000 bytes"}},
      {"list item", "<doc>\n <list>" + at + " 2 " + over + "</list></doc>",
       {"-103 Error at 2, 1: Element text longer than 1000 bytes"}},
      {"at the limit", "<doc><item s=\"" + std::string(980, 'x') + "\"/><!--" + std::string(990, 'x') +
                           "--><text>" + at + "</text><list>" + at + " " + at + "</list></doc>",
       {}},
  };
  for (const LimitCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = xmltest::WriteText(vyntest::TempDir() / "doc.xml", c.document);
    for (std::size_t block : {std::size_t{1}, std::size_t{7}, std::size_t{512}}) {
      SCOPED_TRACE("block size " + std::to_string(block));
      ErrorH.Flush();
      Grammar grammar;
      grammar.reader.SetMaxHeldBytes(1000);
      // Each row either fails with its one record or passes with none.
      EXPECT_EQ(grammar.Parse(path, block), c.log.empty());
      EXPECT_EQ(xmltest::LogEntries(path), c.log);
    }
  }
  ErrorH.Flush();
}

// The parse in two steps: up to the root's start tag nothing is delivered,
// then the same events and messages as one Parse, the root's at its tag.
TEST_F(XmlReaderTest, ParsesInTwoSteps) {
  ExpectMessages();
  const std::filesystem::path dir = vyntest::TempDir();
  const std::string path =
      xmltest::WriteText(dir / "doc.xml", "<?xml version=\"1.0\"?>\n<!-- a -->\n  <doc zz=\"1\">\n<text>t</text></doc>\n");
  Grammar once(0, true);
  ASSERT_TRUE(once.Parse(path));
  const std::vector<std::string> log = xmltest::LogEntries(path);
  EXPECT_EQ(log, std::vector<std::string>{"-100 Warning: Ignored unknown attribute 'zz' in 'doc' at 3, 2"});
  ErrorH.Flush();

  Grammar steps(0, true);
  XmlErrorHandler errors;
  errors.Init(path.c_str());
  // BeginParse reads up to the root's start tag and delivers nothing, not even the root's
  // unknown-attribute warning.
  ASSERT_TRUE(steps.reader.BeginParse(path.c_str(), steps.Root(), &errors));
  EXPECT_TRUE(steps.events.empty());
  EXPECT_EQ(ErrorH.GetErrorMessage(0), nullptr);
  // The parse under way is not disturbed by another.
  EXPECT_FALSE(steps.reader.Parse(path.c_str(), steps.Root(), &errors));
  // The refusal is logged at 0, 0 through the passed handler and leaves the started parse able to
  // finish.
  EXPECT_EQ(xmltest::LogEntries(path), std::vector<std::string>{"-103 Error at 0, 0: A parse is already running on this reader"});
  ErrorH.Flush();
  // FinishParse delivers the root at its tag, "start doc@3:2", and the warning, just as one Parse
  // does.
  EXPECT_TRUE(steps.reader.FinishParse());
  EXPECT_EQ(steps.events, once.events);
  EXPECT_EQ(steps.events[0], "start doc@3:2");
  EXPECT_EQ(xmltest::LogEntries(path), log);
  EXPECT_FALSE(steps.reader.FinishParse());  // nothing under way
  ErrorH.Flush();

  // The first step fails where the file is no document of this root, and
  // the second finds nothing to do.
  const std::string other = xmltest::WriteText(dir / "other.xml", "<other/>");
  // A root other than the bound one fails the first step with the file IO code, and nothing is
  // left for FinishParse.
  EXPECT_FALSE(steps.reader.BeginParse(other.c_str(), steps.Root(), &errors));
  EXPECT_EQ(ErrorH.GetError(0), VYN_FILE_IO_FAILED);
  EXPECT_FALSE(steps.reader.FinishParse());
  ErrorH.Flush();

  // An empty root element ends with its start tag: its required child is
  // missed at that tag.
  XmlReader reader;
  XmlBinding child(nullptr, "c", 0);
  // Bindings on the stack with no handler, not made by CreateBinding.
  XmlBinding root(nullptr, "r", 0);
  root.AddChild(&child, XMLCHILD_REQUIRED);
  const std::string empty = xmltest::WriteText(dir / "empty.xml", "\n\n   <r/>");
  XmlErrorHandler emptyErrors;
  emptyErrors.Init(empty.c_str());
  ASSERT_TRUE(reader.BeginParse(empty.c_str(), &root, &emptyErrors));
  EXPECT_FALSE(reader.FinishParse());
  EXPECT_EQ(xmltest::LogEntries(empty),
            std::vector<std::string>{"-103 Error at 3, 3: Required element 'c' not present in element 'r'"});
  ErrorH.Flush();

  // A reader left after the first step closes its file.
  auto left = std::make_unique<XmlReader>();
  // No error handler is passed. Destroying the reader between the steps must not need a
  // FinishParse.
  ASSERT_TRUE(left->BeginParse(path.c_str(), steps.Root(), nullptr));
  left.reset();
}

TEST_F(XmlReaderTest, ErrorHandlerRecordsCodesAndTexts) {
  ExpectMessages();
  XmlErrorHandler handler;
  handler.Init("/data/net.xvyn");
  // With no unknown element or attribute recorded yet, the warning is not written.
  handler.CheckAndDisplayNewVerWarning();  // nothing unknown yet
  EXPECT_EQ(ErrorH.GetErrorMessage(0), nullptr);
  handler.OnParseError("Something failed", 12, 7);
  handler.OnUnknownElement("newer", "node", 3, 4);
  handler.OnUnknownAttribute("node", "colour", 5, 6);
  // After the unknown element and attribute reported above, the notice is written with code -100.
  handler.CheckAndDisplayNewVerWarning();
  const std::vector<std::string> expected = {
      "-103 Error at 12, 7 while loading /data/net.xvyn: Something failed",
      "-100 Warning: Ignored unknown element 'newer' at 3, 4 while loading /data/net.xvyn",
      "-100 Warning: Ignored unknown attribute 'colour' in 'node' at 5, 6 while loading /data/net.xvyn",
      "-100 File contains unknown elements and/or attributes. " + xmltest::Printable(kNotice),
  };
  EXPECT_EQ(xmltest::LogEntries(), expected);
  EXPECT_EQ(kNotice.rfind("Please download most recent version of MARVO/PELIX from:\n", 0), 0u);
  ErrorH.Flush();
  // Init starts a new load and clears what was recorded, so the check writes nothing.
  handler.Init("/data/other.xvyn");  // a new load forgets the warnings
  handler.CheckAndDisplayNewVerWarning();
  EXPECT_EQ(ErrorH.GetErrorMessage(0), nullptr);
}

// UTF-8 to Latin-1

struct Utf8Case {
  const char* name;
  std::string in;
  std::string out;
};

// A two-byte sequence gives one byte and anything above 255 gives '?'. One stray continuation byte
// gives a zero byte, two give one '?'. A cut or broken sequence keeps what was read so far: "\xC3"
// alone gives "\x03". Five- and six-byte forms give a zero byte each.
const Utf8Case kUtf8Cases[] = {
    {"ascii_unchanged", "plain text 123", "plain text 123"},
    {"two_bytes", "\xC3\xA9\xC3\xBF", "\xE9\xFF"},
    {"above_255", "\xC4\x80 \xE2\x82\xAC \xF0\x9D\x84\x9E", "? ? ?"},
    {"stray_continuation", "a\x80" "b", std::string("a\0b", 3)},
    {"stray_continuation_takes_more", "\xBF\xBF", "?"},
    {"cut_at_the_end", "ab\xE2\x82", "ab\x82"},
    {"lead_byte_at_the_end", "ab\xC3", "ab\x03"},
    {"non_continuation_ends_early", "\xC3" "A", "\x03" "A"},
    {"five_and_six_byte_forms", "\xF8\x80\x80\x80\x80 \xFC\x80\x80\x80\x80\x80", std::string("\0 \0", 3)},
};

void PrintTo(const Utf8Case& c, std::ostream* os) { *os << c.name; }

class XmlUtf8Test : public vyntest::VynTest, public ::testing::WithParamInterface<Utf8Case> {};

TEST_P(XmlUtf8Test, ConvertsToLatin1) {
  std::string text = GetParam().in;
  // Converts in place, and the string can only get shorter.
  XmlUtf8ToLatin1(text);
  // Both sides go through Printable, so zero bytes and high bytes show in a failure message.
  EXPECT_EQ(Printable(text), Printable(GetParam().out));
}

INSTANTIATE_TEST_SUITE_P(Cases, XmlUtf8Test, ::testing::ValuesIn(kUtf8Cases),
                         [](const ::testing::TestParamInfo<Utf8Case>& param) { return std::string(param.param.name); });

TEST_F(XmlReaderTest, WhiteSpaceIsTheCLocalesWhateverTheLocale) {
  for (int c = 0; c < 256; ++c) {
    // The expected set is written out rather than taken from isspace. Bytes such as 0x85 and 0xA0
    // must not count as space whatever locale the process runs in.
    const bool expected = c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
    EXPECT_EQ(XmlIsSpace(static_cast<unsigned char>(c)), expected) << c;
  }
}

}  // namespace
}  // namespace xmlreader_test
