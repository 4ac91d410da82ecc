// The file-format base: token tests, field, list and block readers, recovery,
// reading messages, and the string, field, list and block writers.
#include "formats/text/fileformat.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "foundation/doublearray.h"
#include "foundation/errorstrings.h"
#include "foundation/general.h"
#include "foundation/intarray.h"
#include "foundation/stringarray.h"
#include "vyntest.h"

namespace fileformat_test {
namespace {

// A speaker that exposes the base to the tests: it reads a given text with
// the general lexical table and writes into a file of the test's folder.
class TestSpeaker : public VYN_fileFormat {
 public:
  // Hands the base a null pointer; the two network entry points report success without doing
  // anything, so the tests exercise only the base's token, field, list and block code.
  TestSpeaker() : VYN_fileFormat(nullptr) {}
  int ReadNetwork(const char*) override { return VYN_NO_ERROR; }
  int WriteNetwork(const char*) override { return VYN_NO_ERROR; }

  int Start(const std::string& text) {
    std::string path = (vyntest::TempDir() / "input.txt").string();
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the analyser opens it; binary mode keeps the text's line ends byte for byte.
    std::ofstream(path, std::ios::binary) << text;
    return StartAnalyser(VYN_LEXIC_GENERAL, path.c_str());
  }
  int OpenOutput() {
    // The path is kept so that Output can reread the file once it is closed.
    outputPath = (vyntest::TempDir() / "output.txt").string();
    return outputFile.Open(outputPath.c_str(), VYN_FILE_WRITE);
  }
  // Closes the output and answers what was written.
  std::string Output() {
    // Closing first pushes everything written to disk; reading before that could miss buffered
    // text.
    outputFile.Close();
    std::ifstream in(outputPath, std::ios::binary);
    // Reads the whole file unchanged, line ends included, into one string.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  VYN_textFile& Out() { return outputFile; }

 private:
  std::string outputPath;
};

// Each test gets a fresh fixture, hence a speaker with no analyser started and no output open.
class FileFormatTest : public vyntest::VynTest {
 protected:
  TestSpeaker speaker;
};

TEST_F(FileFormatTest, MatchIgnoresCaseWhileKeywordTestsFollowTheCaseFlag) {
  ASSERT_EQ(speaker.Start("header Header HEADER"), VYN_NO_ERROR);
  // Case sensitivity starts on: the lowercase first token fails the uppercase test until the flag
  // is cleared.
  EXPECT_EQ(speaker.IsToken("HEADER"), 0);
  speaker.SetCaseSensitive(false);
  EXPECT_EQ(speaker.IsToken("HEADER"), 1);
  speaker.SetCaseSensitive(true);
  // Match compares without regard to case even with the flag set, and consumes "header";
  // CurrentToken still shows the matched token afterwards.
  EXPECT_EQ(speaker.Match(VYN_TOKEN_IDENTIFIER, "HEADER"), VYN_NO_ERROR);
  EXPECT_STREQ(speaker.CurrentToken().text, "header");
  EXPECT_EQ(speaker.Match(VYN_TOKEN_IDENTIFIER, "HEADER"), VYN_NO_ERROR);
  // The third token is spelled exactly, so the case-sensitive test passes; like IsOneOf below, it
  // only looks and does not consume.
  EXPECT_EQ(speaker.IsToken("HEADER"), 1);
  const char* const words[] = {"NET", "HEADER", nullptr};
  EXPECT_EQ(speaker.IsOneOf(words), 1);
  // No prefix match: "HEADERS" fails against "HEADER", and like the wrong kind on the next line it
  // leaves the token in place, so the null-text match after them still consumes it.
  EXPECT_EQ(speaker.Match(VYN_TOKEN_IDENTIFIER, "HEADERS"), VYN_SYNTAX_ERROR);
  EXPECT_EQ(speaker.Match(VYN_TOKEN_INTEGER, nullptr), VYN_SYNTAX_ERROR);
  EXPECT_EQ(speaker.Match(VYN_TOKEN_IDENTIFIER, nullptr), VYN_NO_ERROR);
  // With the input exhausted, Match and the keyword tests return the analyser's end code rather
  // than a syntax error or 0.
  EXPECT_EQ(speaker.Match(VYN_TOKEN_IDENTIFIER, nullptr), VYN_NO_MORE_TOKENS);
  EXPECT_EQ(speaker.IsToken("x"), VYN_NO_MORE_TOKENS);
}

TEST_F(FileFormatTest, ExpectedPunctuatorIsMetByTheEqualSignButNotTheDoubleOne) {
  ASSERT_EQ(speaker.Start("= == ("), VYN_NO_ERROR);
  EXPECT_EQ(speaker.Match(VYN_TOKEN_PUNCTUATOR, "="), VYN_NO_ERROR);
  EXPECT_EQ(speaker.CurrentToken().kind, VYN_TOKEN_EQUAL);
  // A failed match does not consume: CurrentToken now shows the "==" met, read as one double-equal
  // token rather than two equal signs.
  EXPECT_EQ(speaker.Match(VYN_TOKEN_PUNCTUATOR, "="), VYN_SYNTAX_ERROR);
  EXPECT_EQ(speaker.CurrentToken().kind, VYN_TOKEN_DOUBLE_EQUAL);
  // A null text accepts any token of the given kind.
  EXPECT_EQ(speaker.Match(VYN_TOKEN_DOUBLE_EQUAL, nullptr), VYN_NO_ERROR);
  EXPECT_EQ(speaker.IsParentheses(), 1);
  EXPECT_EQ(speaker.IsComma(), 0);
}

TEST_F(FileFormatTest, ReadFieldLeavesAnotherNameAndReportsAMissingEqualSign) {
  ExpectMessages();
  ASSERT_EQ(speaker.Start("Y = 3;\nX 3"), VYN_NO_ERROR);
  int value = 0;
  // Another field name is not an error: the reader returns FIELD_NOT_MATCHED, logs nothing and
  // leaves "Y" to be read.
  EXPECT_EQ(speaker.ReadIntField("X", value), VYN_FIELD_NOT_MATCHED);
  EXPECT_EQ(speaker.IsToken("Y"), 1);
  EXPECT_EQ(ErrorH.GetErrorMessage(0), nullptr);
  EXPECT_EQ(speaker.ReadIntField("Y", value), VYN_NO_ERROR);
  EXPECT_EQ(value, 3);
  // The field reader stops after the value; the semicolon is matched separately.
  EXPECT_EQ(speaker.Match(VYN_TOKEN_PUNCTUATOR, ";"), VYN_NO_ERROR);
  EXPECT_EQ(speaker.ReadField("X", VYN_TOKEN_INTEGER), VYN_SYNTAX_ERROR);
  // The message gives the line of the offending token, the second, and quotes the token found
  // where '=' belonged.
  EXPECT_STREQ(ErrorH.GetLastErrorMessage(), "(line 2) : ERROR: '3' : '=' expected");
  EXPECT_EQ(ErrorH.GetLastError(), VYN_SYNTAX_ERROR);
  // A null name is refused with OUT_OF_RANGE.
  EXPECT_EQ(speaker.ReadField(nullptr, VYN_TOKEN_INTEGER), VYN_OUT_OF_RANGE);
}

TEST_F(FileFormatTest, BooleanFieldsAndTheirMessage) {
  ExpectMessages();
  ASSERT_EQ(speaker.Start("A = TRUE B = FALSE C = yes D = 4"), VYN_NO_ERROR);
  int value = -1;
  EXPECT_EQ(speaker.ReadBooleanField("A", value), VYN_NO_ERROR);
  EXPECT_EQ(value, 1);
  EXPECT_EQ(speaker.ReadBooleanField("B", value), VYN_NO_ERROR);
  EXPECT_EQ(value, 0);
  // An identifier other than TRUE or FALSE gets "Boolean Expected" with its text quoted; a number
  // fails earlier, as a non-identifier.
  EXPECT_EQ(speaker.ReadBooleanField("C", value), VYN_SYNTAX_ERROR);
  EXPECT_STREQ(ErrorH.GetLastErrorMessage(), "(line 1) : ERROR: (\"yes\") : Boolean Expected");
  EXPECT_EQ(speaker.ReadBooleanField("D", value), VYN_SYNTAX_ERROR);
  EXPECT_STREQ(ErrorH.GetLastErrorMessage(), "(line 1) : ERROR: '4' : Identifier expected");
  // Neither failed read touched the value, which still holds the 0 from B.
  EXPECT_EQ(value, 0);
}

TEST_F(FileFormatTest, ListReaders) {
  ASSERT_EQ(speaker.Start("() (a, b) (\"x y\", \"\") (1, -2.5, 0.0E-4) (7, 8) (1, x)"),
            VYN_NO_ERROR);
  VYN_intArray ints;
  EXPECT_EQ(speaker.ReadIntegerList(ints), VYN_NO_ERROR);
  EXPECT_EQ(ints.NumItems(), 0);

  VYN_stringArray names;
  names.Add("kept");
  // String lists append: the item added beforehand stays at index 0 and the two names follow it.
  EXPECT_EQ(speaker.ReadStringList(names), VYN_NO_ERROR);
  ASSERT_EQ(names.NumItems(), 3);
  EXPECT_STREQ(names.Subscript(1), "a");
  EXPECT_STREQ(names.Subscript(2), "b");

  VYN_stringArray texts;
  // Literals lose their quotes, and an empty literal gives an empty item.
  EXPECT_EQ(speaker.ReadStringLiteralList(texts), VYN_NO_ERROR);
  ASSERT_EQ(texts.NumItems(), 2);
  EXPECT_STREQ(texts.Subscript(0), "x y");
  EXPECT_STREQ(texts.Subscript(1), "");

  VYN_doubleArray numbers;
  EXPECT_EQ(speaker.ReadDoubleList(numbers), VYN_NO_ERROR);
  ASSERT_EQ(numbers.NumItems(), 3);
  EXPECT_EQ(numbers[0], 1.0);
  EXPECT_EQ(numbers[1], -2.5);
  // 0.0E-4 is read as the VYN_NA marker, not as zero.
  EXPECT_EQ(numbers[2], VYN_NA);

  // Appends 7 and 8 to the array, still empty after the first list.
  EXPECT_EQ(speaker.ReadIntegerList(ints), VYN_NO_ERROR);
  // A bad element ends the list at once, without a message; what came
  // before it stays.
  EXPECT_EQ(speaker.ReadIntegerList(ints), VYN_SYNTAX_ERROR);
  ASSERT_EQ(ints.NumItems(), 3);
  EXPECT_EQ(ints[0], 7);
  EXPECT_EQ(ints[1], 8);
  EXPECT_EQ(ints[2], 1);
}

TEST_F(FileFormatTest, SkipStatementStopsAtItsOwnSemicolonOrTheEnclosingBrace) {
  ExpectMessages();
  ASSERT_EQ(speaker.Start("A = { B = 1; C = { D; }; }; next = 2 }; tail"), VYN_NO_ERROR);
  // Skips all of A's statement, nested braces included, and stops before its own semicolon rather
  // than at an inner one.
  EXPECT_EQ(speaker.SkipStatement(), VYN_NO_ERROR);
  EXPECT_EQ(speaker.Match(VYN_TOKEN_PUNCTUATOR, ";"), VYN_NO_ERROR);
  EXPECT_EQ(speaker.IsToken("next"), 1);
  // A statement that runs into the enclosing block's end stops before it.
  EXPECT_EQ(speaker.SkipBlock(), VYN_NO_ERROR);
  // EndOfBlock sees the brace without consuming it; ReadEndBlock then takes it.
  EXPECT_EQ(speaker.EndOfBlock(), 1);
  EXPECT_EQ(speaker.ReadEndBlock(), VYN_NO_ERROR);
  EXPECT_EQ(speaker.Match(VYN_TOKEN_PUNCTUATOR, ";"), VYN_NO_ERROR);
  EXPECT_EQ(speaker.Match(VYN_TOKEN_IDENTIFIER, "tail"), VYN_NO_ERROR);
  EXPECT_EQ(ErrorH.GetErrorMessage(0), nullptr);
  // At the end of the input the analyser's code is logged and returned.
  EXPECT_EQ(speaker.SkipStatement(), VYN_NO_MORE_TOKENS);
  EXPECT_STREQ(ErrorH.GetLastErrorMessage(), "NO MORE TOKENS");
}

TEST_F(FileFormatTest, EndOfInputEndsBlocksAndIsReported) {
  ExpectMessages();
  ASSERT_EQ(speaker.Start("x\n"), VYN_NO_ERROR);
  EXPECT_EQ(speaker.EndOfBlock(), 0);
  EXPECT_EQ(speaker.Match(VYN_TOKEN_IDENTIFIER, "x"), VYN_NO_ERROR);
  // Once the input is exhausted EndOfBlock answers 1, as for a brace, yet ReadEndBlock still fails
  // and logs that a '}' was expected.
  EXPECT_EQ(speaker.EndOfBlock(), 1);
  EXPECT_EQ(speaker.ReadEndBlock(), VYN_SYNTAX_ERROR);
  EXPECT_STREQ(ErrorH.GetLastErrorMessage(), "(line 1) : ERROR: End of File : Expecting '}'");
  EXPECT_EQ(speaker.MatchError(VYN_TOKEN_SIGN, nullptr), VYN_SYNTAX_ERROR);
  // At the end of input MatchError logs an end-of-file message instead of quoting a token.
  EXPECT_STREQ(ErrorH.GetLastErrorMessage(), "(line 1) : ERROR: Unexpected End of File");
}

TEST_F(FileFormatTest, MessagesWithoutAnalyserAndForLongTokens) {
  ExpectMessages();
  // No Start yet, so there is no analyser: MatchError logs a message without a line number and
  // Match returns OUT_OF_RANGE.
  EXPECT_EQ(speaker.MatchError(VYN_TOKEN_IDENTIFIER, nullptr), VYN_SYNTAX_ERROR);
  EXPECT_STREQ(ErrorH.GetLastErrorMessage(), "ERROR: Unable to parse file");
  EXPECT_EQ(speaker.Match(VYN_TOKEN_IDENTIFIER, nullptr), VYN_OUT_OF_RANGE);
  // VYN_NO_ERROR is passed straight back.
  EXPECT_EQ(speaker.LogFileReadingError(VYN_NO_ERROR, "nothing"), VYN_NO_ERROR);

  // The composed message is cut to the buffer; the token itself is whole.
  ASSERT_EQ(speaker.Start(std::string(5000, 'w') + " +"), VYN_NO_ERROR);
  EXPECT_EQ(speaker.MatchError(VYN_TOKEN_INTEGER, nullptr), VYN_SYNTAX_ERROR);
  EXPECT_EQ(std::strlen(speaker.GetMessage()),
            static_cast<std::size_t>(VYN_fileFormat::kMessageSize - 1));
  EXPECT_EQ(std::string(ErrorH.GetLastErrorMessage()),
            "(line 1) : ERROR: '" + std::string(VYN_fileFormat::kMessageSize - 1 - 8, 'w'));
  EXPECT_EQ(std::strlen(speaker.CurrentToken().text), 5000u);
  // MatchError returns NO_ERROR on a match and consumes the long word, so the '+' comes next.
  EXPECT_EQ(speaker.MatchError(VYN_TOKEN_IDENTIFIER, nullptr), VYN_NO_ERROR);
  EXPECT_EQ(speaker.MatchError(VYN_TOKEN_DOT, nullptr), VYN_SYNTAX_ERROR);
  EXPECT_STREQ(ErrorH.GetLastErrorMessage(), "(line 1) : ERROR: '+' : Unexpected");
}

TEST_F(FileFormatTest, NumbersAndTextsOfTokens) {
  ASSERT_EQ(speaker.Start("0.0E-2 12 -3 \"a\\tb\" name"), VYN_NO_ERROR);
  double d = 0;
  // 0.0E-2 reads as the VYN_UNDEF marker, the spelling the writers below use for it.
  EXPECT_EQ(speaker.GetDouble(d), VYN_NO_ERROR);
  EXPECT_EQ(d, VYN_UNDEF);
  // An integer token is accepted as a double.
  EXPECT_EQ(speaker.GetDouble(d), VYN_NO_ERROR);
  EXPECT_EQ(d, 12.0);
  int i = 0;
  EXPECT_EQ(speaker.GetInteger(i), VYN_NO_ERROR);
  EXPECT_EQ(i, -3);
  std::string text;
  // GetToken refuses a string literal without consuming it, so GetString still reads it, removing
  // the quotes and turning the backslash-t escape into a tab.
  EXPECT_EQ(speaker.GetToken(text), VYN_SYNTAX_ERROR);
  EXPECT_EQ(speaker.GetString(text), VYN_NO_ERROR);
  EXPECT_EQ(text, "a\tb");
  EXPECT_EQ(speaker.GetToken(text), VYN_NO_ERROR);
  EXPECT_EQ(text, "name");
}

TEST_F(FileFormatTest, TranslateStringNeverWritesPastItsTarget) {
  const char* source = "a\"b\\c\td\ne\rf";
  std::string whole;
  // The whole translation is 16 characters: the six letters plus a backslash pair for each quote,
  // backslash, tab, newline and carriage return.
  VYN_fileFormat::TranslateString(source, whole);
  EXPECT_EQ(whole, "a\\\"b\\\\c\\td\\ne\\rf");

  // A guard after the target shows every write stays inside it; a pair is
  // never cut in two.
  for (std::size_t size = 1; size <= whole.size() + 2; ++size) {
    std::string buffer(size + 8, '#');
    int res = VYN_fileFormat::TranslateString(source, &buffer[0], size);
    EXPECT_EQ(buffer.substr(size), std::string(8, '#')) << size;
    std::string written(buffer.c_str());
    // The written text is always shorter than the size, leaving room for its terminator.
    EXPECT_LT(written.size(), size);
    EXPECT_EQ(whole.compare(0, written.size(), written), 0) << size;
    // Counts trailing backslashes; an odd count would mean a pair cut in two. Example: size 3
    // leaves room for 2 characters, "a\" would split the pair, so only "a" is written.
    std::size_t trailing = written.size() - (written.find_last_not_of('\\') + 1);
    EXPECT_EQ(trailing % 2, 0u) << size;
    // OUT_OF_RANGE up to size 16; from 17 on the 16 characters and the terminator fit.
    EXPECT_EQ(res, size > whole.size() ? VYN_NO_ERROR : VYN_OUT_OF_RANGE) << size;
  }
  char target[4] = "xyz";
  // A null source gives an empty target and no error.
  EXPECT_EQ(VYN_fileFormat::TranslateString(nullptr, target, sizeof target), VYN_NO_ERROR);
  EXPECT_STREQ(target, "");
  EXPECT_EQ(VYN_fileFormat::TranslateString(source, nullptr, 10), VYN_OUT_OF_RANGE);
}

TEST_F(FileFormatTest, FieldListAndBlockWriters) {
  ASSERT_EQ(speaker.OpenOutput(), VYN_NO_ERROR);
  // One level of indentation shows as a single leading space on each line below.
  speaker.Out().IncreaseIndent();
  VYN_stringArray empty;
  VYN_stringArray names;
  names.Add("a");
  names.Add("b");
  VYN_intArray ints;
  ints.Add(3);
  ints.Add(-4);
  VYN_doubleArray numbers;
  numbers.Add(1.0 / 3.0);
  numbers.Add(VYN_UNDEF);
  numbers.Add(VYN_ILLEGAL);
  numbers.Add(VYN_NA);
  numbers.Add(-0.25);
  // An empty list is still written, as "()".
  EXPECT_EQ(speaker.WriteStringList("E", empty, 0), VYN_NO_ERROR);
  EXPECT_EQ(speaker.WriteStringList("N", names, 0), VYN_NO_ERROR);
  EXPECT_EQ(speaker.WriteStringLiteralList("L", names, 0), VYN_NO_ERROR);
  EXPECT_EQ(speaker.WriteIntList("I", ints, 0), VYN_NO_ERROR);
  // Doubles get eight decimals; VYN_UNDEF, VYN_ILLEGAL and VYN_NA are written 0.0E-2, 0.0E-3 and
  // 0.0E-4.
  EXPECT_EQ(speaker.WriteDoubleList("D", numbers, 0), VYN_NO_ERROR);
  // The value 2 is written as TRUE.
  EXPECT_EQ(speaker.WriteBooleanField("B", 2), VYN_NO_ERROR);
  EXPECT_EQ(speaker.WriteBooleanField("F", 0), VYN_NO_ERROR);
  EXPECT_EQ(speaker.WriteIntField("V", -17), VYN_NO_ERROR);
  // WriteField writes the value as given, unquoted.
  EXPECT_EQ(speaker.WriteField("ID", "bare", 0, 0), VYN_NO_ERROR);
  // String fields are quoted, with quotes and backslashes escaped as TranslateString does.
  EXPECT_EQ(speaker.WriteStringField("S", "say \"hi\"\\"), VYN_NO_ERROR);
  // A null value writes no line, and a null name on the next call writes none either.
  EXPECT_EQ(speaker.WriteStringField("Null", nullptr), VYN_NO_ERROR);
  EXPECT_EQ(speaker.WriteIntField(nullptr, 1), VYN_NO_ERROR);
  speaker.Out().IncreaseIndent();
  // With the level raised to two, the brace and semicolon appear at one space and the level reads
  // zero afterwards.
  EXPECT_EQ(speaker.WriteEndBlock(), VYN_NO_ERROR);
  EXPECT_EQ(speaker.Out().GetIndentLevel(), 0);
  EXPECT_EQ(speaker.Output(),
            " E = ();\n"
            " N = (a, b);\n"
            " L = (\"a\", \"b\");\n"
            " I = (3, -4);\n"
            " D = (0.33333333, 0.0E-2, 0.0E-3, 0.0E-4, -0.25000000);\n"
            " B = TRUE;\n"
            " F = FALSE;\n"
            " V = -17;\n"
            " ID = bare;\n"
            " S = \"say \\\"hi\\\"\\\\\";\n"
            " };\n");
}

TEST_F(FileFormatTest, LongListsBreakWithinTheLineLength) {
  ASSERT_EQ(speaker.OpenOutput(), VYN_NO_ERROR);
  speaker.Out().IncreaseIndent();
  VYN_doubleArray numbers;
  for (int i = 0; i < 8; ++i) numbers.Add(0.125 * i);
  VYN_stringArray texts;
  for (const char* t : {"first text", "second text", "third text", "fourth text", "fifth"})
    texts.Add(t);
  EXPECT_EQ(speaker.WriteDoubleList("PROBABILITIES", numbers, 0), VYN_NO_ERROR);
  EXPECT_EQ(speaker.WriteStringLiteralList("STATECOMMENTS", texts, 0), VYN_NO_ERROR);
  std::string out = speaker.Output();
  // Lines end at the limit (a blank kept at the break may stand after it);
  // joining the continuation lines gives the statements back.
  std::size_t start = 0;
  int lines = 0;
  for (std::size_t lf = out.find('\n'); lf != std::string::npos; lf = out.find('\n', start)) {
    // Each line, newline excluded, is at most 71 characters.
    EXPECT_LE(lf - start, 71u) << out;
    start = lf + 1;
    ++lines;
  }
  // Two statements, each broken once.
  EXPECT_EQ(lines, 4) << out;
  std::string joined;
  for (std::size_t i = 0; i < out.size(); ++i) {
    // A newline not after a semicolon and not at the very end marks a continuation; out[i - 1] is
    // in range because the output starts with its indentation space.
    if (out[i] == '\n' && i + 2 < out.size() && out[i - 1] != ';') {
      ++i;  // the continuation line's indentation
      continue;
    }
    joined += out[i];
  }
  EXPECT_EQ(joined,
            " PROBABILITIES = (0.00000000, 0.12500000, 0.25000000, 0.37500000, 0.50000000, "
            "0.62500000, 0.75000000, 0.87500000);\n"
            " STATECOMMENTS = (\"first text\", \"second text\", \"third text\", \"fourth text\", "
            "\"fifth\");\n");
}

// A number list is broken between numbers only, whatever the column it
// starts at and however deep the indentation: where a number does not fit a
// line after the indentation it goes whole on a line of its own. The list
// reads back unchanged.
TEST_F(FileFormatTest, NumberListsNeverCutANumber) {
  VYN_doubleArray numbers;
  for (double v : {-1.7976931348623157e308, 0.5, 1e60, -999999999999999.875, 123.0, 5.5e94, -1e15,
                   1.2345678901234567e-5, 1e300, -0.25, 123456789012345678.0, 7.0}) {
    numbers.Add(v);
  }
  // Set once before the loop; each level then indents by four characters.
  ASSERT_EQ(speaker.Out().SetIndentSize(4), VYN_NO_ERROR);
  for (int level = 0; level <= 16; ++level) {
    for (int prefix = 0; prefix <= 70; ++prefix) {
      SCOPED_TRACE("indentation level " + std::to_string(level) + ", prefix " + std::to_string(prefix));
      ASSERT_EQ(speaker.OpenOutput(), VYN_NO_ERROR);
      while (speaker.Out().GetIndentLevel() < level) speaker.Out().IncreaseIndent();
      // A prefix of x's shifts where the list starts by up to 70 columns.
      speaker.Out().WriteWithoutBreaking(std::string(static_cast<std::size_t>(prefix), 'x').c_str(), 2);
      EXPECT_EQ(speaker.WriteDoubleList(numbers, 0), VYN_NO_ERROR);
      while (speaker.Out().GetIndentLevel() > 0) speaker.Out().DecreaseIndent();
      const std::string out = speaker.Output();

      // Lines keep to the limit (71 characters, and the blank at a break),
      // or hold one number (and its comma) on a line of its own.
      const std::size_t indent = static_cast<std::size_t>(level) * 4;
      std::size_t start = 0;
      for (std::size_t lf = out.find('\n'); lf != std::string::npos; lf = out.find('\n', start)) {
        // 72 is the 71-character limit plus the blank kept at a break; indent + 26 admits a line
        // of indentation holding one number alone. At level 16 the indent is 64, so the bound is
        // 90.
        EXPECT_LE(lf - start, std::max<std::size_t>(72, indent + 26)) << out;
        start = lf + 1;
      }
      ASSERT_EQ(speaker.Start(out), VYN_NO_ERROR);
      // With an empty prefix no identifier precedes the list.
      if (prefix > 0) {
        ASSERT_EQ(speaker.Match(VYN_TOKEN_IDENTIFIER, nullptr), VYN_NO_ERROR);
      }
      VYN_doubleArray back;
      ASSERT_EQ(speaker.ReadDoubleList(back), VYN_NO_ERROR) << out;
      ASSERT_EQ(back.NumItems(), numbers.NumItems()) << out;
      for (int i = 0; i < numbers.NumItems(); ++i) {
        // Eight decimals below 1e15.
        EXPECT_NEAR(back.Subscript(i), numbers.Subscript(i), 5e-9) << out;
        // From 1e15 up the value must come back exactly.
        if (std::fabs(numbers.Subscript(i)) >= 1e15) {
          EXPECT_EQ(back.Subscript(i), numbers.Subscript(i)) << out;
        }
      }
    }
  }
}

TEST_F(FileFormatTest, WriteStringWritesAtMostItsLimit) {
  ASSERT_EQ(speaker.OpenOutput(), VYN_NO_ERROR);
  std::string text(20000, 'x');
  EXPECT_EQ(speaker.WriteString(text.c_str(), 0), VYN_NO_ERROR);
  std::string out = speaker.Output();
  std::size_t xs = 0;
  for (char c : out) xs += c == 'x' ? 1 : 0;
  // Only the x's are counted, so whatever else is written around them does not matter; exactly
  // kMaxWrittenString of them appear.
  EXPECT_EQ(xs, static_cast<std::size_t>(VYN_fileFormat::kMaxWrittenString));
  // Output closed the file, so a further write fails.
  EXPECT_EQ(speaker.WriteString("no file", 0), VYN_FILE_IO_FAILED);
}

}  // namespace
}  // namespace fileformat_test
