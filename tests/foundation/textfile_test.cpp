/*
 * Exercises VYN_textFile against real files in the test's temporary folder, writing through its
 * layout settings and reading back by whole lines, caller-sized chunks, pieces and header
 * searches. A writing test sets the maximum line length, indent size, indent level and continuing
 * characters after Open, makes its calls, closes the file and compares the bytes with Slurp. A
 * reading test first lays the bytes down with Spit and then checks each result, the line number
 * and the status after every call. The reading tests check either fixed expectations or stdio's
 * fgets reading the same file beside it. Calls made without an open file, failing opens, too-small
 * buffers and setter limits are checked for their codes and logged messages.
 */
#include "foundation/textfile.h"

#include "foundation/errorstrings.h"
#include "vyntest.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace textfile_test {
namespace {

// Both helpers use binary streams, so a line feed is compared as the single byte the writer
// produced, with no translation on either side.
class TextFileTest : public vyntest::VynTest {
 protected:
  // Every call with the same name gives the same path, so the cases of one test overwrite a single
  // file in turn.
  std::string PathOf(const char* name) { return (vyntest::TempDir() / name).string(); }

  static std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }

  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // the test opens the file to read it; the byte count comes from the string, so zero bytes are
  // written as well.
  static void Spit(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
};

// One layout case: the file's settings, the calls made in order, the bytes.
struct LayoutCase {
  const char* name;
  // With the limit at 10 a line carries up to 11 characters before a break, and a word too long
  // for any line is cut after 12 characters.
  int maxLineLength;
  int indentSize;
  // The level is reached by calling IncreaseIndent that many times, because there is no setter for
  // it.
  int indentLevel;
  // Written after the text of a broken line and before its line feed; "" means a break adds only
  // the line feed.
  const char* continuing;
  std::function<void(VYN_textFile&)> calls;
  std::string expected;
};

TEST_F(TextFileTest, LayoutIsExactToTheByte) {
  // 30 letters at a limit of 10 are cut hard into 12 + 12 + 6, which gives the three lines of the
  // "long word cut hard" case.
  const std::string word30 = "abcdefghijklmnopqrstuvwxyzABCD";
  const std::vector<LayoutCase> cases = {
      {"break at the last blank", 10, 1, 0, "",
       [](VYN_textFile& f) { f.Write("alpha beta gamma", 2); }, "alpha beta \ngamma"},
      {"continuation after the blank", 10, 1, 0, "\\ ",
       [](VYN_textFile& f) { f.Write("alpha beta gamma", 2); }, "alpha beta \\ \ngamma"},
      {"next character a blank", 10, 1, 0, "&",
       [](VYN_textFile& f) { f.Write("abcdefghijk lmn", 2); }, "abcdefghijk &\nlmn"},
      {"next character a tab", 10, 1, 0, "&",
       [](VYN_textFile& f) { f.Write("abcdefghijk\tlmn", 2); }, "abcdefghijk\t&\nlmn"},
      {"long word cut hard", 10, 1, 0, "\\",
       [&word30](VYN_textFile& f) { f.Write(word30.c_str(), 2); },
       "abcdefghijkl\\\nmnopqrstuvwx\\\nyzABCD"},
      {"word given up when it did not start the line", 10, 1, 0, "\\",
       [](VYN_textFile& f) {
         // "abc " leaves the line open at column 4.
         f.Write("abc ", 2);
         // The 13-letter word cannot fit behind "abc ", so the line breaks there and the word
         // starts again on a new line, where it is cut after 12 letters and leaves "p".
         f.Write("defghijklmnop", 2);
       },
       "abc \\\ndefghijklmno\\\np"},
      {"full line ended by the next write", 10, 1, 0, "\\",
       [](VYN_textFile& f) {
         // Eleven characters fill the line, but the break with its continuation is written only
         // when the next write arrives.
         f.Write("abcdefghijk", 2);
         f.Write("x", 2);
       },
       "abcdefghijk\\\nx"},
      {"line feed right after a full line", 10, 1, 0, "\\",
       [](VYN_textFile& f) { f.Write("abcdefghijk\nxy", 2); }, "abcdefghijk\nxy"},
      {"line feed indents the next line in mode 2", 70, 4, 2, "",
       [](VYN_textFile& f) { f.Write("a\nb", 2); }, "a\n        b"},
      {"trailing line feed indents nothing", 70, 4, 2, "",
       [](VYN_textFile& f) { f.Write("a\n", 2); }, "a\n"},
      {"mode 0 does not indent", 70, 4, 2, "",
       [](VYN_textFile& f) { f.Write("a\nb", 0); }, "a\nb"},
      {"breaks indent in mode 2", 10, 2, 1, "\\",
       [](VYN_textFile& f) { f.WriteIndented("alpha beta gamma delta", 2); },
       "  alpha \\\n  beta \\\n  gamma \\\n  delta"},
      {"breaks do not indent in mode 0", 10, 2, 1, "\\",
       [](VYN_textFile& f) { f.WriteIndented("alpha beta gamma delta", 0); },
       "  alpha \\\nbeta gamma \\\ndelta"},
      {"without breaking", 10, 3, 1, "\\",
       [](VYN_textFile& f) {
         // Mode 2 indents the line after the line feed by level 1 × size 3 = 3 blanks, and the
         // 35-character line stays whole despite the limit of 10.
         f.WriteWithoutBreaking("a very long line that is not broken\nb", 2);
         // Mode 0 writes the line after this line feed without indentation.
         f.WriteWithoutBreaking("\nc", 0);
       },
       "a very long line that is not broken\n   b\nc"},
  };
  for (const LayoutCase& c : cases) {
    // Names the failing case in the assertion output, because all cases share one loop.
    SCOPED_TRACE(c.name);
    std::string path = PathOf("layout.txt");
    VYN_textFile f;
    ASSERT_EQ(f.Open(path.c_str(), VYN_FILE_WRITE), VYN_NO_ERROR);
    ASSERT_EQ(f.SetMaxLineLength(c.maxLineLength), VYN_NO_ERROR);
    ASSERT_EQ(f.SetIndentSize(c.indentSize), VYN_NO_ERROR);
    for (int i = 0; i < c.indentLevel; i++) ASSERT_EQ(f.IncreaseIndent(), VYN_NO_ERROR);
    ASSERT_EQ(f.SetContinuingCharacters(c.continuing), VYN_NO_ERROR);
    c.calls(f);
    // Close comes before Slurp so that everything written has reached the file when it is
    // compared.
    f.Close();
    EXPECT_EQ(Slurp(path), c.expected);
  }
}

// The column counts the characters since the last line feed: "abc" gives 3, and "de\nfgh" resets
// it and counts 3 again.
TEST_F(TextFileTest, ColumnFollowsTheOutput) {
  std::string path = PathOf("column.txt");
  VYN_textFile f;
  ASSERT_EQ(f.Open(path.c_str(), VYN_FILE_WRITE), VYN_NO_ERROR);
  EXPECT_EQ(f.Write("abc", 2), VYN_NO_ERROR);
  EXPECT_EQ(f.GetColumn(), 3);
  EXPECT_EQ(f.WriteWithoutBreaking("de\nfgh", 0), VYN_NO_ERROR);
  EXPECT_EQ(f.GetColumn(), 3);
  ASSERT_EQ(f.IncreaseIndent(), VYN_NO_ERROR);
  // At level 1 with the default size of 1, one blank is written, which brings the column to 4.
  EXPECT_EQ(f.WriteIndent(), VYN_NO_ERROR);
  EXPECT_EQ(f.GetColumn(), 4);
  // A null text is accepted and writes nothing, so the column stays 4 and the file ends in "fgh ".
  EXPECT_EQ(f.Write(nullptr, 2), VYN_NO_ERROR);
  EXPECT_EQ(f.WriteIndented(nullptr, 2), VYN_NO_ERROR);
  EXPECT_EQ(f.GetColumn(), 4);
  f.Close();
  EXPECT_EQ(Slurp(path), "abcde\nfgh ");
}

TEST_F(TextFileTest, LongContinuationAndLongLinesFitNoFixedBuffer) {
  // The longest line (1019 + 1) plus the longest continuation (1020) and the
  // line feed: more than any fixed 1021-character line buffer could hold.
  std::string path = PathOf("long.txt");
  VYN_textFile f;
  ASSERT_EQ(f.Open(path.c_str(), VYN_FILE_WRITE), VYN_NO_ERROR);
  ASSERT_EQ(f.SetMaxLineLength(5000), VYN_NO_ERROR);
  // 5000 is not refused but clamped to 1019.
  EXPECT_EQ(f.GetMaxLineLength(), 1019);
  ASSERT_EQ(f.SetContinuingCharacters(std::string(3000, 'c').c_str()), VYN_NO_ERROR);
  // The 3000 characters are cut to 1020.
  EXPECT_EQ(std::string(f.GetContinuingCharacters()), std::string(1020, 'c'));
  const std::string word(1100, 'w');
  EXPECT_EQ(f.Write(word.c_str(), 2), VYN_NO_ERROR);
  f.Close();
  // The hard cut comes after 1019 + 2 = 1021 characters, and 1100 − 1021 = 79 characters are left
  // for the second line.
  EXPECT_EQ(Slurp(path), std::string(1021, 'w') + std::string(1020, 'c') + "\n" + std::string(79, 'w'));
}

TEST_F(TextFileTest, SettersKeepTheirLimits) {
  VYN_textFile f;
  EXPECT_EQ(f.GetMaxLineLength(), 70);
  EXPECT_EQ(f.GetIndentSize(), 1);
  // The defaults are 70 and 1; a limit of 1 and a negative limit are refused.
  EXPECT_EQ(f.SetMaxLineLength(1), VYN_OUT_OF_RANGE);
  EXPECT_EQ(f.SetMaxLineLength(-5), VYN_OUT_OF_RANGE);
  // The indent size must stay below the maximum line length: 70 fails at a limit of 70 and 69
  // passes.
  EXPECT_EQ(f.SetIndentSize(70), VYN_OUT_OF_RANGE);
  EXPECT_EQ(f.SetIndentSize(69), VYN_NO_ERROR);
  EXPECT_EQ(f.SetIndentSize(-1), VYN_OUT_OF_RANGE);
  // Once the size is 69, the limit cannot drop to 69.
  EXPECT_EQ(f.SetMaxLineLength(69), VYN_OUT_OF_RANGE);
  // Decreasing is refused at level 0, and the level stays 0.
  EXPECT_EQ(f.DecreaseIndent(), VYN_OUT_OF_RANGE);
  EXPECT_EQ(f.GetIndentLevel(), 0);

  // The level may grow while the indentation is at most 1018 blanks.
  ASSERT_EQ(f.SetMaxLineLength(1019), VYN_NO_ERROR);
  ASSERT_EQ(f.SetIndentSize(1018), VYN_NO_ERROR);
  EXPECT_EQ(f.IncreaseIndent(), VYN_NO_ERROR);
  EXPECT_EQ(f.IncreaseIndent(), VYN_NO_ERROR);
  // The first two increases pass at indentations of 0 and 1018 blanks; the third is refused
  // because level 2 already holds 2036 blanks.
  EXPECT_EQ(f.IncreaseIndent(), VYN_OUT_OF_RANGE);
  EXPECT_EQ(f.GetIndentLevel(), 2);
  EXPECT_EQ(f.DecreaseIndent(), VYN_NO_ERROR);
  EXPECT_EQ(f.GetIndentLevel(), 1);

  // A null pointer clears the continuation, which then reads back as "".
  EXPECT_EQ(f.SetContinuingCharacters(nullptr), VYN_NO_ERROR);
  EXPECT_STREQ(f.GetContinuingCharacters(), "");
}

// A default-constructed object has no file, so every I/O entry point answers VYN_FILE_IO_FAILED,
// and so do GetStatus and Close.
TEST_F(TextFileTest, WithoutAFileEverythingAnswersIoFailed) {
  VYN_textFile f;
  char buf[16];
  std::string line;
  EXPECT_EQ(f.GetStatus(), VYN_FILE_IO_FAILED);
  EXPECT_EQ(f.Read(buf, sizeof buf), VYN_FILE_IO_FAILED);
  EXPECT_EQ(f.Read(line), VYN_FILE_IO_FAILED);
  EXPECT_EQ(f.FindHeader("[x]"), VYN_FILE_IO_FAILED);
  EXPECT_EQ(f.Write("x", 2), VYN_FILE_IO_FAILED);
  EXPECT_EQ(f.WriteSplitLine("x", 2), VYN_FILE_IO_FAILED);
  EXPECT_EQ(f.WriteIndented("x", 2), VYN_FILE_IO_FAILED);
  EXPECT_EQ(f.WriteWithoutBreaking("x", 2), VYN_FILE_IO_FAILED);
  EXPECT_EQ(f.WriteIndent(), VYN_FILE_IO_FAILED);
  EXPECT_EQ(f.Close(), VYN_FILE_IO_FAILED);
}

TEST_F(TextFileTest, OpenFailures) {
  VYN_textFile f;
  std::string path = PathOf("x.txt");
  // Mode 0 asks for neither reading nor writing and is refused without logging anything.
  EXPECT_EQ(f.Open(path.c_str(), 0), VYN_FILE_IO_FAILED);
  EXPECT_EQ(ErrorH.GetErrorMessage(0), nullptr);

  // From here on, logged messages are expected and are checked through ErrorH.
  ExpectMessages();
  const std::string missing = (vyntest::TempDir() / "missing.txt").string();
  EXPECT_EQ(f.Open(missing.c_str(), VYN_FILE_READ), VYN_FILE_IO_FAILED);
  EXPECT_EQ(ErrorH.GetLastError(), VYN_FILE_IO_FAILED);
  EXPECT_EQ(std::string(ErrorH.GetLastErrorMessage()),
            "OPEN FILE FAILED: " + missing + " (No such file or directory)");
  EXPECT_EQ(f.GetStatus(), VYN_FILE_IO_FAILED);
  // A folder opens for reading with stdio; it is refused at once.
  const std::string folder = vyntest::TempDir().string();
  // fopen accepts a directory for reading, so Open must detect it itself and leave the object
  // closed.
  EXPECT_EQ(f.Open(folder.c_str(), VYN_FILE_READ), VYN_FILE_IO_FAILED);
  EXPECT_EQ(std::string(ErrorH.GetLastErrorMessage()), "OPEN FILE FAILED: " + folder + " (Is a directory)");
  EXPECT_FALSE(f.IsOpen());
  EXPECT_EQ(f.Open(nullptr, VYN_FILE_READ), VYN_FILE_IO_FAILED);
  EXPECT_STREQ(ErrorH.GetLastErrorMessage(), "OPEN FILE FAILED: no file name");

  ASSERT_EQ(f.Open(path.c_str(), VYN_FILE_WRITE), VYN_NO_ERROR);
  // A second Open while a file is open is refused and keeps the first file open and writable.
  EXPECT_EQ(f.Open(path.c_str(), VYN_FILE_WRITE), VYN_FILE_IO_FAILED);
  EXPECT_STREQ(ErrorH.GetLastErrorMessage(), "OPEN FILE FAILED: another file is still open");
  EXPECT_TRUE(f.IsOpen());
  EXPECT_EQ(f.Write("still here", 2), VYN_NO_ERROR);
  f.Close();
  EXPECT_EQ(Slurp(path), "still here");
}

// Read into a string returns each whole line with its line feed, however long the line is; the
// last line has none.
TEST_F(TextFileTest, ReadsLinesOfAnyLength) {
  std::string path = PathOf("in.txt");
  const std::string longLine(1500, 'x');
  Spit(path, "first\n" + longLine + "\nlast");

  VYN_textFile f;
  ASSERT_EQ(f.Open(path.c_str(), VYN_FILE_READ), VYN_NO_ERROR);
  std::string line;
  const std::vector<std::string> expected = {"first\n", longLine + "\n", "last"};
  for (size_t i = 0; i < expected.size(); i++) {
    ASSERT_EQ(f.Read(line), VYN_NO_ERROR);
    EXPECT_EQ(line, expected[i]);
    EXPECT_EQ(f.GetLineNumber(), static_cast<int>(i) + 1);
  }
  // After the end the status is VYN_END_OF_FILE but the file stays open, and further reads keep
  // answering the end.
  EXPECT_EQ(f.Read(line), VYN_END_OF_FILE);
  EXPECT_EQ(f.GetStatus(), VYN_END_OF_FILE);
  EXPECT_TRUE(f.IsOpen());
  EXPECT_EQ(f.Read(line), VYN_END_OF_FILE);
  f.Close();

  // Into a caller's buffer a long line comes in chunks, each counted.
  ASSERT_EQ(f.Open(path.c_str(), VYN_FILE_READ), VYN_NO_ERROR);
  EXPECT_EQ(f.GetLineNumber(), 0);
  // The 1024-byte buffer holds 1023 characters plus the terminator, so the 1500-character line
  // arrives as 1023 and then 477 followed by the line feed.
  char buf[1024];
  std::vector<std::string> chunks;
  while (f.Read(buf, sizeof buf) == VYN_NO_ERROR) chunks.push_back(buf);
  EXPECT_EQ(chunks, (std::vector<std::string>{"first\n", std::string(1023, 'x'),
                                              std::string(477, 'x') + "\n", "last"}));
  // Each chunk counts as a line, so three lines read as four chunks give 4.
  EXPECT_EQ(f.GetLineNumber(), 4);
  EXPECT_EQ(f.GetStatus(), VYN_END_OF_FILE);
  // The read that reaches the end leaves an empty string in the buffer.
  EXPECT_STREQ(buf, "");
  f.Close();
}

TEST_F(TextFileTest, ReadRefusesATinyBuffer) {
  std::string path = PathOf("in.txt");
  Spit(path, "abc\n");
  VYN_textFile f;
  ASSERT_EQ(f.Open(path.c_str(), VYN_FILE_READ), VYN_NO_ERROR);
  char buf[1];
  ExpectMessages();
  // A buffer of size 1 or a null buffer is refused with VYN_OUT_OF_RANGE; no line is consumed, so
  // the next valid read still returns "abc\n".
  EXPECT_EQ(f.Read(buf, 1), VYN_OUT_OF_RANGE);
  EXPECT_EQ(f.Read(nullptr, 10), VYN_OUT_OF_RANGE);
  EXPECT_EQ(ErrorH.GetLastError(), VYN_OUT_OF_RANGE);
  EXPECT_STREQ(ErrorH.GetLastErrorMessage(), "Read: the line buffer must hold at least 2 characters");
  EXPECT_EQ(f.GetLineNumber(), 0);
  char ok[8];
  EXPECT_EQ(f.Read(ok, sizeof ok), VYN_NO_ERROR);
  EXPECT_STREQ(ok, "abc\n");
}

TEST_F(TextFileTest, FindHeaderIgnoresCaseAndCountsChunks) {
  std::string path = PathOf("sections.txt");
  // The 2000-character line is read as two chunks of at most 1019.
  Spit(path, std::string(2000, 'y') + "\n[NET]\nafter\n");
  VYN_textFile f;
  ASSERT_EQ(f.Open(path.c_str(), VYN_FILE_READ), VYN_NO_ERROR);
  // The search ignores case; 1019 + 981 characters are two chunks, and the header is the third.
  EXPECT_EQ(f.FindHeader("[net]"), VYN_NO_ERROR);
  EXPECT_EQ(f.GetLineNumber(), 3);
  char buf[64];
  ASSERT_EQ(f.Read(buf, sizeof buf), VYN_NO_ERROR);
  EXPECT_STREQ(buf, "after\n");
  // Searching again after "after" reaches the end and answers VYN_OUT_OF_RANGE, which also becomes
  // the status.
  EXPECT_EQ(f.FindHeader("[net]"), VYN_OUT_OF_RANGE);
  EXPECT_EQ(f.GetStatus(), VYN_OUT_OF_RANGE);
  f.Close();

  ASSERT_EQ(f.Open(path.c_str(), VYN_FILE_READ), VYN_NO_ERROR);
  EXPECT_EQ(f.FindHeader("[nodes]"), VYN_OUT_OF_RANGE);
  // A search that fails counts every chunk it passed: 2 + 1 + 1 = 4.
  EXPECT_EQ(f.GetLineNumber(), 4);
}

// The file is read in blocks of its own; lines, chunks and a header search
// come out as stdio's fgets gives them, which reads the same file beside it
// as the oracle: lines across block boundaries, longer than a block, zero
// bytes (each cuts its chunk of at most 4095 bytes), no final line feed.
TEST_F(TextFileTest, ReadsAsStdioDoesAcrossBlocks) {
  struct ContentCase {
    const char* name;
    int lines;
    int longest;       // bytes of a line, line feed not counted
    int zeroPerMille;  // chance of a zero byte at each position
    bool finalLineFeed;
  };
  const ContentCase cases[] = {
      {"short lines", 6000, 40, 0, true},
      {"long lines", 40, 40000, 0, true},
      {"zero bytes", 3000, 9000, 3, false},
      {"empty lines and no final line feed", 5000, 3, 0, false},
  };
  for (const ContentCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The same seed in every case makes both the content and the sequence of calls repeatable.
    std::mt19937 rng(2026);
    std::string bytes;
    for (int i = 0; i < c.lines; ++i) {
      // The header sits in the middle, so the single search either finds it or, if reading already
      // passed it, answers VYN_OUT_OF_RANGE.
      if (i == c.lines / 2) bytes += "[Mark]\n";
      // Line lengths run from 0 to longest inclusive.
      const int length = static_cast<int>(rng() % static_cast<unsigned>(c.longest + 1));
      for (int k = 0; k < length; ++k) {
        const bool zero = static_cast<int>(rng() % 1000) < c.zeroPerMille;
        bytes.push_back(zero ? '\0' : static_cast<char>('a' + rng() % 26));
      }
      if (i + 1 < c.lines || c.finalLineFeed) bytes.push_back('\n');
    }
    const std::string path = PathOf("blocks.txt");
    Spit(path, bytes);

    VYN_textFile f;
    ASSERT_EQ(f.Open(path.c_str(), VYN_FILE_READ), VYN_NO_ERROR);
    FILE* oracle = std::fopen(path.c_str(), "r");
    ASSERT_NE(oracle, nullptr);
    int oracleLines = 0;
    // Whole lines mostly, chunks of two sizes, and once the header search.
    for (int step = 0;; ++step) {
      SCOPED_TRACE(step);
      // rng() % 9 never gives 9, so the header search runs only at step 40; otherwise 7 in 9 calls
      // read whole lines and 2 in 9 read chunks.
      const unsigned call = step == 40 ? 9 : rng() % 9;
      if (call < 7) {
        std::string line;
        const int res = f.Read(line);
        std::string expected;
        bool any = false;
        char chunk[4096];
        // Builds the expected line from fgets chunks of at most 4095 bytes until one ends in a
        // line feed; strlen stops at a zero byte, so what follows it in a chunk is dropped.
        while (std::fgets(chunk, sizeof chunk, oracle) != nullptr) {
          any = true;
          const size_t n = std::strlen(chunk);
          expected.append(chunk, n);
          if (n > 0 && chunk[n - 1] == '\n') break;
        }
        if (!any) {
          EXPECT_EQ(res, VYN_END_OF_FILE);
          break;
        }
        ASSERT_EQ(res, VYN_NO_ERROR);
        ASSERT_EQ(line, expected);
        // A whole line counts once, however many oracle chunks built it.
        oracleLines++;
      } else if (call < 9) {
        // A size of 2 takes one character per call.
        const int size = call == 7 ? 2 : 1000;
        char got[1000];
        char expected[1000];
        const int res = f.Read(got, size);
        if (std::fgets(expected, size, oracle) == nullptr) {
          EXPECT_EQ(res, VYN_END_OF_FILE);
          break;
        }
        ASSERT_EQ(res, VYN_NO_ERROR);
        ASSERT_STREQ(got, expected);
        oracleLines++;
      } else {
        const int res = f.FindHeader("[mARK]");
        // At kMaxLineLength + 1, fgets reads the same chunks as FindHeader, and each one counts as
        // a line.
        char chunk[VYN_textFile::kMaxLineLength + 1];
        bool found = false;
        while (!found && std::fgets(chunk, sizeof chunk, oracle) != nullptr) {
          oracleLines++;
          found = std::strcmp(chunk, "[Mark]\n") == 0;
        }
        EXPECT_EQ(res, found ? VYN_NO_ERROR : VYN_OUT_OF_RANGE);
      }
      ASSERT_EQ(f.GetLineNumber(), oracleLines);
    }
    // The reading always got past the middle of the file.
    EXPECT_GT(oracleLines, c.lines / 2);
    std::fclose(oracle);
    f.Close();
  }
}

// A line in pieces of at most `max` bytes: each line end (LF, CR LF or a
// lone CR, also when a piece boundary splits CR from LF) is given as one line
// feed and ends its line; the end of the file ends a last line without one;
// the reading stops before a zero byte and stays there.
TEST_F(TextFileTest, ReadsLinesInPieces) {
  struct Piece {
    std::string text;
    bool lineEnded;
  };
  struct PieceCase {
    const char* name;
    std::string bytes;
    std::size_t max;
    std::vector<Piece> pieces;
    int lines;      // counted when the pieces are read
    bool atZero;    // the reading ends on a zero byte (else at the end)
  };
  const std::vector<PieceCase> cases = {
      {"whole lines", "ab\ncd\n", 100, {{"ab\n", true}, {"cd\n", true}}, 2, false},
      {"a long line", "abcdefg\nh", 3, {{"abc", false}, {"def", false}, {"g\n", true}, {"h", true}}, 2, false},
      {"every line end", "a\r\nb\rc\n\r\n", 100, {{"a\n", true}, {"b\n", true}, {"c\n", true}, {"\n", true}}, 4,
       false},
      {"carriage return and line feed apart", "a\r\nb\r\r\n", 1,
       {{"a", false}, {"\n", true}, {"b", false}, {"\n", true}, {"\n", true}}, 3, false},
      {"a zero byte", std::string("ab\0cd\n", 6), 100, {{"ab", false}}, 0, true},
      {"a zero byte first", std::string("\0x", 2), 100, {}, 0, true},
      {"an empty file", "", 100, {}, 0, false},
  };
  for (const PieceCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = PathOf("pieces.txt");
    Spit(path, c.bytes);
    VYN_textFile f;
    ASSERT_EQ(f.Open(path.c_str(), VYN_FILE_READ), VYN_NO_ERROR);
    // For a regular file the input size is its byte count, 0 for the empty file.
    EXPECT_EQ(f.GetInputSize(), static_cast<long long>(c.bytes.size()));
    for (const Piece& expected : c.pieces) {
      // ReadPiece appends to the string, which the "kept:" prefix shows.
      std::string piece = "kept:";
      // The flag starts opposite to the expected value, so the check shows that ReadPiece wrote
      // it.
      bool lineEnded = !expected.lineEnded;
      ASSERT_EQ(f.ReadPiece(piece, c.max, lineEnded), VYN_NO_ERROR);
      EXPECT_EQ(piece, "kept:" + expected.text);
      EXPECT_EQ(lineEnded, expected.lineEnded) << expected.text;
    }
    // With a maximum of 1, "a\r\nb\r\r\n" gives the pieces a, \n, b, \n, \n: the line feed after a
    // carriage return in the next piece adds no line, so 3 lines are counted.
    EXPECT_EQ(f.GetLineNumber(), c.lines);
    // Two more calls show the reading stays put: at a zero byte they answer VYN_NO_ERROR with an
    // empty piece, at the end VYN_END_OF_FILE; either way the flag is false.
    for (int again = 0; again < 2; ++again) {
      std::string piece;
      bool lineEnded = true;
      EXPECT_EQ(f.ReadPiece(piece, c.max, lineEnded), c.atZero ? VYN_NO_ERROR : VYN_END_OF_FILE);
      EXPECT_EQ(piece, "");
      EXPECT_FALSE(lineEnded);
      EXPECT_EQ(f.AtZeroByte(), c.atZero);
    }
  }
  // Only a regular file has a size beforehand.
  VYN_textFile device;
  ASSERT_EQ(device.Open("/dev/null", VYN_FILE_READ), VYN_NO_ERROR);
  EXPECT_EQ(device.GetInputSize(), -1);
  VYN_textFile none;
  std::string piece;
  bool lineEnded = true;
  // Without an open file ReadPiece answers VYN_FILE_IO_FAILED.
  EXPECT_EQ(none.ReadPiece(piece, 10, lineEnded), VYN_FILE_IO_FAILED);
}

}  // namespace
}  // namespace textfile_test
