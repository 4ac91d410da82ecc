// The XML writer: documents byte for byte (every one parses again with the
// reader), the four openings, texts that come back unchanged through the
// reader, and the safe write: the target changes only with a successful
// CloseFile.
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "formats/xml/xmlreaderimpl.h"
#include "formats/xml/xmlwriterimpl.h"
#include "foundation/errorstrings.h"
#include "foundation/general.h"
#include "vyntest.h"
#include "xmltest.h"

namespace xmlwriter_test {
namespace {

// Each opening except the one without a declaration writes this line first, so the expected files
// are built on top of it.
const std::string kDeclaration = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n";

class XmlWriterTest : public vyntest::VynTest {};

// The names of the files in a folder.
std::vector<std::string> FilesIn(const std::filesystem::path& dir) {
  std::vector<std::string> out;
  // The listing is not recursive and its order is unspecified; the tests compare it only with
  // one-name vectors, so order never matters. A leftover temporary file beside the target would
  // show up here.
  for (const auto& entry : std::filesystem::directory_iterator(dir)) out.push_back(entry.path().filename().string());
  return out;
}

// Documents byte for byte: the body is written inside a root element `doc`.

struct WriteCase {
  const char* name;
  std::function<void(XmlWriter&)> write;
  // Children of `doc` sit at depth one, so every expected line starts with one tab.
  std::string body;  // what the writer must put between "<doc>\n" and "</doc>\n"
};

// GoogleTest finds this overload by argument lookup and prints the case name instead of the
// struct's raw bytes.
void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

const double kNumbers[] = {0, VYN_NA, 2.5, 0.1, 1e-5, 1.0 / 3};
const char* kWords[] = {"ok", "flat", "a<b"};

const WriteCase kWriteCases[] = {
    {"empty_element_with_attributes_in_push_order",
     [](XmlWriter& w) {
       w.PushAttribute("b", "1");
       w.PushAttribute("a", 2);
       w.WriteElement("e", nullptr, false);
       // `f` comes out bare, so the pending attributes are used up by the first element written.
       w.WriteElement("f", nullptr, false);  // the pending list was emptied
     },
     "\t<e b=\"1\" a=\"2\" />\n\t<f />\n"},
    {"typed_and_null_attributes",
     [](XmlWriter& w) {
       w.PushAttribute("t", true);
       w.PushAttribute("u", false);
       w.PushAttribute("d", 0.5);
       // Large doubles come out in exponent form, here "1e+300".
       w.PushAttribute("g", 1e300);
       w.PushAttribute("n", -7);
       // A null value becomes an empty attribute, not a skipped one.
       w.PushAttribute("z", static_cast<const char*>(nullptr));
       w.WriteElement("e", nullptr, false);
     },
     "\t<e t=\"true\" u=\"false\" d=\"0.5\" g=\"1e+300\" n=\"-7\" z=\"\" />\n"},
    {"five_entities",
     [](XmlWriter& w) {
       w.PushAttribute("v", "<>&\"'");
       w.WriteElement("e", "<>&\"'", false);
     },
     "\t<e v=\"&lt;&gt;&amp;&quot;&apos;\">&lt;&gt;&amp;&quot;&apos;</e>\n"},
    {"control_escapes", [](XmlWriter& w) { w.WriteElement("e", "a\r\nb\tc\\d", true); }, "\t<e>a\\nb\\tc\\\\d</e>\n"},
    {"no_control_escapes", [](XmlWriter& w) { w.WriteElement("e", "a\r\nb\tc\\d", false); },
     "\t<e>a\r\nb\tc\\d</e>\n"},
    {"attribute_line_ends_as_references",
     [](XmlWriter& w) {
       // Line ends and tabs in attributes become character references, because a reader's
       // attribute normalization would otherwise turn them into spaces.
       w.PushAttribute("v", "a\nb\tc\rd");
       w.WriteElement("e", nullptr, false);
     },
     "\t<e v=\"a&#10;b&#9;c&#13;d\" />\n"},
    {"other_control_bytes_dropped",
     [](XmlWriter& w) {
       // The literal is split because "\x01b" would read as a single hex escape; the same holds
       // for "\x02d" below.
       w.PushAttribute("v", "a\x01" "b\x1F");
       // Bytes below 0x20 other than tab, newline and carriage return are dropped; 0x7F and 0xE9
       // pass through unchanged.
       w.WriteElement("e", "c\x02" "d\x7F\xE9", true);
     },
     "\t<e v=\"ab\">cd\x7F\xE9</e>\n"},
    {"nested_element_with_attribute_at_depth_two",
     [](XmlWriter& w) {
       w.OpenElement("outer");
       // An attribute pushed after OpenElement lands on the next element written, `name`, not on
       // `outer`.
       w.PushAttribute("id", "a<b");
       w.WriteElement("name", "x\ty", true);
       w.CloseElement("outer");
     },
     "\t<outer>\n\t\t<name id=\"a&lt;b\">x\\ty</name>\n\t</outer>\n"},
    {"double_array_with_special_text",
     [](XmlWriter& w) {
       // Six values: VYN_NA prints as the special text "n/a", 1e-5 as "1e-05" and 1.0/3 with 16
       // significant digits.
       w.WriteDoubleArray("cost", kNumbers, 6, "n/a", VYN_NA);
       // With no special text, the NA value is written as a plain number.
       w.WriteDoubleArray("plain", kNumbers, 2, nullptr, VYN_NA);
       w.WriteDoubleArray("one", kNumbers + 2, 1, "n/a", VYN_NA);
       // A zero count still gives an open and close pair, not a self-closing tag.
       w.WriteDoubleArray("none", kNumbers, 0, "n/a", VYN_NA);
     },
     "\t<cost>0 n/a 2.5 0.1 1e-05 0.3333333333333333</cost>\n\t<plain>0 8.900295434028806e-308</plain>\n"
     "\t<one>2.5</one>\n\t<none></none>\n"},
    {"string_arrays",
     [](XmlWriter& w) {
       w.WriteStringArray("empty", kWords, 0);
       w.WriteStringArray("states", kWords, 2);
       w.WriteStringArray("odd", kWords + 2, 1);
     },
     "\t<empty></empty>\n\t<states>ok flat</states>\n\t<odd>a&lt;b</odd>\n"},
    {"nesting_and_closing_at_depth_one",
     [](XmlWriter& w) {
       w.OpenElement("a");
       // The indent matches the current depth, two tabs inside `doc` and `a`, and WriteContent
       // adds none of its own.
       w.WriteIndent();
       w.WriteContent("x\n", false);
       // Mode 2 keeps `b` inline, so "y" follows the tag with no line break; CloseElement must be
       // given the same mode.
       w.OpenElement("b", 2);
       w.WriteContent("y", false);
       w.CloseElement("b", 2);
       // The expected bytes show no output for mode 7, and `a` is then closed by the plain call.
       w.CloseElement("a", 7);  // no such mode: nothing
       w.CloseElement("a");
     },
     "\t<a>\n\t\tx\n\t\t<b>y</b>\n\t</a>\n"},
};

class XmlWriteCaseTest : public vyntest::VynTest, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(XmlWriteCaseTest, WritesExactBytesThatParseAgain) {
  const WriteCase& c = GetParam();
  const std::string path = (vyntest::TempDir() / "doc.xml").string();
  XmlWriter writer;
  ASSERT_TRUE(writer.OpenFile(path.c_str()));
  writer.OpenElement("doc");
  c.write(writer);
  writer.CloseElement("doc");
  // A depth back at zero shows that every OpenElement in the case was matched.
  EXPECT_EQ(writer.GetDepth(), 0);
  ASSERT_TRUE(writer.CloseFile());
  // Both sides go through Printable so that a mismatch shows control bytes as \xNN.
  EXPECT_EQ(xmltest::Printable(vyntest::ReadWholeFile(path)),
            xmltest::Printable(kDeclaration + "<doc>\n" + c.body + "</doc>\n"));
  // Only well-formedness and the root name are checked, so the case bodies need no binding of
  // their own.
  EXPECT_TRUE(xmltest::ParsesCleanly(path, "doc"));
}

// The case name becomes the test name, so it must stay a valid identifier of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, XmlWriteCaseTest, ::testing::ValuesIn(kWriteCases),
                         [](const ::testing::TestParamInfo<WriteCase>& param) { return std::string(param.param.name); });

// The openings

struct OpeningCase {
  const char* name;
  // Returns the opening call's result and receives the target path.
  std::function<bool(XmlWriter&, const char*)> open;
  // The exact bytes expected before the root element.
  std::string head;
};

void PrintTo(const OpeningCase& c, std::ostream* os) { *os << c.name; }

const OpeningCase kOpenings[] = {
    {"declaration", [](XmlWriter& w, const char* p) { return w.OpenFile(p); }, kDeclaration},
    {"stylesheet", [](XmlWriter& w, const char* p) { return w.OpenFile(p, "net.xsl"); },
     kDeclaration + "<?xml-stylesheet type=\"text/xsl\" href=\"net.xsl\"?>\n"},
    {"dtd", [](XmlWriter& w, const char* p) { return w.OpenFileWithDTD(p, "doc", "doc.dtd"); },
     kDeclaration + "<!DOCTYPE doc SYSTEM \"doc.dtd\">\n"},
    {"without_declaration", [](XmlWriter& w, const char* p) { return w.OpenFileWithoutXmlTag(p); }, ""},
};

class XmlOpeningTest : public vyntest::VynTest, public ::testing::WithParamInterface<OpeningCase> {};

TEST_P(XmlOpeningTest, WritesItsHeadAndParsesAgain) {
  const std::string path = (vyntest::TempDir() / "doc.xml").string();
  XmlWriter writer;
  ASSERT_TRUE(GetParam().open(writer, path.c_str()));
  // Pushed before OpenElement, the attribute lands on `doc`, so pending attributes apply to opened
  // elements too.
  writer.PushAttribute("id", "x");
  writer.OpenElement("doc");
  writer.WriteElement("e", "1", false);
  writer.CloseElement("doc");
  ASSERT_TRUE(writer.CloseFile());
  // No Printable here, because every expected byte is already printable.
  EXPECT_EQ(vyntest::ReadWholeFile(path), GetParam().head + "<doc id=\"x\">\n\t<e>1</e>\n</doc>\n");
  EXPECT_TRUE(xmltest::ParsesCleanly(path, "doc"));
}

INSTANTIATE_TEST_SUITE_P(Openings, XmlOpeningTest, ::testing::ValuesIn(kOpenings),
                         [](const ::testing::TestParamInfo<OpeningCase>& param) { return std::string(param.param.name); });

// Texts through the writer and back through the reader

// Keeps the attribute `v` and the unescaped text of its element.
class Keeper final : public IXmlHandler {
 public:
  // The document has only `doc`, so the kept values are its own.
  void OnStartElement(IXmlReader* reader) override { reader->GetAttribute("v", attribute); }
  // The unescaped content has the writer's control escapes (\n, \t, \\) undone.
  void OnEndElement(IXmlReader* reader) override { reader->GetUnescapedContent(text); }
  std::string attribute;
  std::string text;
};

TEST_F(XmlWriterTest, AttributesAndEscapedTextsComeBackUnchanged) {
  // The value mixes line ends, a tab, all five entity characters and bytes above 0x7F.
  const std::string value = "two\nlines\tand a tab\r, <&> \"quoted\" 'single' \xE9\xFF";
  const std::string path = (vyntest::TempDir() / "doc.xml").string();
  XmlWriter writer;
  ASSERT_TRUE(writer.OpenFile(path.c_str()));
  writer.PushAttribute("v", value.c_str());
  // The true flag turns the text's control characters into backslash escapes.
  writer.WriteElement("doc", "line one\r\nline two\twith \\ backslash \xE9", true);
  ASSERT_TRUE(writer.CloseFile());

  Keeper keeper;
  XmlReader reader;
  XmlBinding doc(&keeper, "doc", XMLBIND_STRICT_ATTRIBUTES | XMLBIND_STRICT_CHILDREN);
  doc.AddAttribute("v", true);
  ASSERT_TRUE(reader.Parse(path.c_str(), &doc, nullptr));
  // Through references the carriage return survives in the attribute, unlike in the text below.
  EXPECT_EQ(xmltest::Printable(keeper.attribute), xmltest::Printable(value));
  // The carriage return is dropped: the newline carries the line break.
  EXPECT_EQ(xmltest::Printable(keeper.text), xmltest::Printable("line one\nline two\twith \\ backslash \xE9"));
}

// The safe write

TEST_F(XmlWriterTest, TargetChangesOnlyWithASuccessfulClose) {
  const std::filesystem::path dir = vyntest::TempDir();
  // The old contents show whether the target was replaced.
  const std::string path = xmltest::WriteText(dir / "net.xml", "old contents");
  {
    XmlWriter writer;
    ASSERT_TRUE(writer.OpenFile(path.c_str()));
    writer.WriteElement("doc", "new", false);
    // While the document is being written the target is untouched, so the output goes elsewhere
    // until close.
    EXPECT_EQ(vyntest::ReadWholeFile(path), "old contents");
    // Deleted without CloseFile: the document is abandoned.
  }
  EXPECT_EQ(vyntest::ReadWholeFile(path), "old contents");
  // No temporary file is left beside the target after abandoning.
  EXPECT_EQ(FilesIn(dir), std::vector<std::string>{"net.xml"});

  // Allocated on the heap so that it can be released through the interface's Delete.
  XmlWriter* writer = new XmlWriter();
  ASSERT_TRUE(writer->OpenFile(path.c_str()));
  writer->WriteElement("doc", "new", false);
  EXPECT_TRUE(writer->CloseFile());
  EXPECT_FALSE(writer->CloseFile());  // nothing open any more
  static_cast<IXmlWriter*>(writer)->Delete();
  EXPECT_EQ(vyntest::ReadWholeFile(path), kDeclaration + "<doc>new</doc>\n");
  EXPECT_EQ(FilesIn(dir), std::vector<std::string>{"net.xml"});
}

TEST_F(XmlWriterTest, FailuresKeepTheTargetAndAreLogged) {
  ExpectMessages();
  const std::filesystem::path dir = vyntest::TempDir();
  const std::string missing = (dir / "no-such-folder" / "net.xml").string();
  XmlWriter writer;
  // A missing folder makes the open fail, and a close with nothing open fails too.
  EXPECT_FALSE(writer.OpenFile(missing.c_str()));
  EXPECT_FALSE(writer.CloseFile());
  EXPECT_EQ(ErrorH.GetError(0), VYN_FILE_IO_FAILED);
  // The logged message carries the path and the system's error text.
  EXPECT_EQ(ErrorH.GetErrorMessage(0), "WRITE FILE FAILED: " + missing + " (No such file or directory)");
  ErrorH.Flush();

  // A failure the writer's user reports (no memory in an extension) makes
  // the close fail; the target stays.
  const std::string path = xmltest::WriteText(dir / "net.xml", "old contents");
  ASSERT_TRUE(writer.OpenFile(path.c_str()));
  writer.WriteElement("doc", "new", false);
  // The error code recorded here decides the close: CloseFile returns false and logs a message
  // naming the path.
  writer.Fail(VYN_OUT_OF_MEMORY);
  EXPECT_FALSE(writer.CloseFile());
  EXPECT_EQ(ErrorH.GetError(0), VYN_OUT_OF_MEMORY);
  EXPECT_EQ(ErrorH.GetErrorMessage(0), "Not enough memory to write " + path);
  EXPECT_EQ(vyntest::ReadWholeFile(path), "old contents");
  EXPECT_EQ(FilesIn(dir), std::vector<std::string>{"net.xml"});
  ErrorH.Flush();

  // The next document starts clean.
  ASSERT_TRUE(writer.OpenFile(path.c_str()));
  // Null content gives a self-closing element, and the reused writer now replaces the target.
  writer.WriteElement("doc", nullptr, false);
  EXPECT_TRUE(writer.CloseFile());
  EXPECT_EQ(vyntest::ReadWholeFile(path), kDeclaration + "<doc />\n");
}

}  // namespace
}  // namespace xmlwriter_test
