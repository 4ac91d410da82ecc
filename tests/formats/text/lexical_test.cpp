#include "formats/text/lexical.h"

#include "foundation/errorstrings.h"
#include "vyntest.h"

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace lexical_test {
namespace {

constexpr int ID = VYN_TOKEN_IDENTIFIER;
constexpr int INT = VYN_TOKEN_INTEGER;
constexpr int REAL = VYN_TOKEN_REAL_NUMBER;
constexpr int SLASH = VYN_TOKEN_SLASH;
constexpr int EQ = VYN_TOKEN_EQUAL;
constexpr int DEQ = VYN_TOKEN_DOUBLE_EQUAL;
constexpr int DOT = VYN_TOKEN_DOT;
constexpr int PUNCT = VYN_TOKEN_PUNCTUATOR;
constexpr int SIGN = VYN_TOKEN_SIGN;
constexpr int STR = VYN_TOKEN_STRING;

constexpr int GENERAL = VYN_LEXIC_GENERAL;
constexpr int ERGO = VYN_LEXIC_ERGO;
constexpr int HUGIN = VYN_LEXIC_HUGIN;
constexpr int MSBN = VYN_LEXIC_MICROSOFT;
constexpr int ALGEBRA = VYN_LEXIC_ALGEBRA;

// How the input reaches the analyser: a file, one given text, or both.
enum Feed { kFile = 1, kLine = 2, kBoth = 3 };

// A file's long lines are read in pieces: from one byte up, so that tokens,
// strings, comments and line ends meet a piece boundary everywhere, and the
// analyser's own size.
const std::size_t kPieceSizes[] = {1, 2, 3, 5, VYN_lexicalAnalizer::kPieceSize};

std::string PieceTrace(std::size_t size) { return "pieces of " + std::to_string(size); }

struct Tok {
  int kind;
  std::string text;
  bool operator==(const Tok& o) const { return kind == o.kind && text == o.text; }
};

std::ostream& operator<<(std::ostream& os, const Tok& t) { return os << t.kind << ":'" << t.text << "'"; }

class LexicalTest : public vyntest::VynTest {
 protected:
  // A new file in this test's folder holding text.
  std::string WriteInput(const std::string& text) {
    if (dir_.empty()) dir_ = vyntest::TempDir().string();
    std::string path = dir_ + "/input" + std::to_string(files_++) + ".txt";
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  int Start(VYN_lexicalAnalizer& lex, Feed feed, const std::string& text) {
    lex.SetPieceSize(pieceSize_);
    return feed == kFile ? lex.AnalyzeFile(WriteInput(text).c_str()) : lex.AnalyzeLine(text.c_str());
  }

  // The piece size of the files that Start starts.
  std::size_t pieceSize_ = VYN_lexicalAnalizer::kPieceSize;

  // Peeks (twice, the second from the cache) and consumes tokens until a peek
  // fails; answers its code and leaves the failing token in *last.
  static int Drain(VYN_lexicalAnalizer& lex, std::vector<Tok>* out, VYN_token* last = nullptr) {
    for (;;) {
      VYN_token t;
      int res = lex.GetToken(&t);
      if (last != nullptr) *last = t;
      if (res != VYN_NO_ERROR) return res;
      EXPECT_EQ(static_cast<size_t>(t.length), std::strlen(t.text)) << t.text;
      VYN_token again;
      EXPECT_EQ(lex.GetToken(&again), VYN_NO_ERROR);
      EXPECT_EQ(again.kind, t.kind);
      EXPECT_STREQ(again.text, t.text);
      out->push_back({t.kind, t.text});
      lex.Match();
    }
  }

 private:
  std::string dir_;
  int files_ = 0;
};

struct TokenCase {
  int table;
  Feed feed;
  std::string input;
  std::vector<Tok> tokens;
};

TEST_F(LexicalTest, CutsTextIntoTokensWithEachTable) {
  const std::vector<TokenCase> cases = {
      // General table: numbers.
      {GENERAL, kBoth, "-3.5E+2", {{REAL, "-3.5E+2"}}},
      {GENERAL, kBoth, "12E3 1e5 .5 +.5", {{INT, "12E3"}, {INT, "1e5"}, {REAL, ".5"}, {REAL, "+.5"}}},
      {GENERAL, kBoth, "7. - x", {{DOT, "7."}, {SIGN, "-"}, {ID, "x"}}},
      {GENERAL, kBoth, "1.2.3", {{REAL, "1.2"}, {REAL, ".3"}}},
      {GENERAL, kBoth, "1e23-4", {{INT, "1e23"}, {INT, "-4"}}},
      // Every table: the exponent form of the writers is one real number,
      // in the lists each format writes.
      {GENERAL,
       kBoth,
       "(1.0e+60, -1.7976931348623157e+308, 5.5e+94)",
       {{PUNCT, "("}, {REAL, "1.0e+60"}, {PUNCT, ","}, {REAL, "-1.7976931348623157e+308"}, {PUNCT, ","},
        {REAL, "5.5e+94"}, {PUNCT, ")"}}},
      {HUGIN,
       kBoth,
       "(1.0e+60 -1.7976931348623157e+308 5.5e+94)",
       {{PUNCT, "("}, {REAL, "1.0e+60"}, {REAL, "-1.7976931348623157e+308"}, {REAL, "5.5e+94"}, {PUNCT, ")"}}},
      {MSBN,
       kBoth,
       "(1) : 1.0e+60, -1.7976931348623157e+308;",
       {{PUNCT, "("}, {INT, "1"}, {PUNCT, ")"}, {PUNCT, ":"}, {REAL, "1.0e+60"}, {REAL, "-1.7976931348623157e+308"},
        {PUNCT, ";"}}},
      {ERGO,
       kBoth,
       "1.0e+60\t-1.7976931348623157e+308\t5.5e+94\t",
       {{REAL, "1.0e+60"}, {REAL, "-1.7976931348623157e+308"}, {REAL, "5.5e+94"}}},
      // General table: words and punctuation.
      {GENERAL, kBoth, "a==b", {{ID, "a"}, {DEQ, "=="}, {ID, "b"}}},
      {GENERAL, kBoth, "x = -12;", {{ID, "x"}, {EQ, "="}, {INT, "-12"}, {PUNCT, ";"}}},
      {GENERAL, kBoth, "a_1 _b Else", {{ID, "a_1"}, {PUNCT, "_"}, {ID, "b"}, {ID, "Else"}}},
      {GENERAL, kBoth, "a/b / c", {{ID, "a"}, {SLASH, "/"}, {ID, "b"}, {SLASH, "/"}, {ID, "c"}}},
      {GENERAL,
       kBoth,
       "(a,b|c)%{}",
       {{PUNCT, "("}, {ID, "a"}, {PUNCT, ","}, {ID, "b"}, {PUNCT, "|"}, {ID, "c"}, {PUNCT, ")"},
        {PUNCT, "%"}, {PUNCT, "{"}, {PUNCT, "}"}}},
      // General table: comments.
      {GENERAL, kBoth, "a // rest\nb", {{ID, "a"}, {ID, "b"}}},
      {GENERAL, kBoth, "a /* x\n y */ b", {{ID, "a"}, {ID, "b"}}},
      {GENERAL, kBoth, "a /*/ b", {{ID, "a"}, {ID, "b"}}},
      {GENERAL, kBoth, "/# x /# y #/ z #/ d", {{ID, "d"}}},
      {GENERAL, kBoth, "/#/ d", {{ID, "d"}}},
      {GENERAL, kFile, "/# a\n /# b #/\n #/ d", {{ID, "d"}}},
      // General table: strings.
      {GENERAL,
       kBoth,
       "\"a\\tb\" \"q\\\"x\\\\y\\n\\zend\" \"\"",
       {{STR, "a\tb"}, {STR, "q\"x\\y\n\\zend"}, {STR, ""}}},
      {GENERAL, kBoth, "\"x\\|y\" \"ab\\ \t  cd\"", {{STR, "xy"}, {STR, "abcd"}}},
      {GENERAL, kBoth, "\"caf\xC3\xA9\"", {{STR, "caf\xC3\xA9"}}},
      {GENERAL, kFile, "\"ab\\ \n    cd\"", {{STR, "abcd"}}},
      {GENERAL, kFile, "\"ab\\\n   cd\"", {{STR, "abcd"}}},
      {GENERAL, kFile, "\"ab\n  cd\"", {{STR, "ab  cd"}}},
      {GENERAL, kFile, "\"ab\\\n   \\|  cd\"", {{STR, "ab  cd"}}},
      // Windows line ends and a byte-order mark read as a Unix file would.
      {GENERAL,
       kFile,
       "\xEF\xBB\xBFnet x\r\n// c\r\ny 12\r\n",
       {{ID, "net"}, {ID, "x"}, {ID, "y"}, {INT, "12"}}},
      {GENERAL, kFile, "\"ab\r\n  cd\" \"ef\\\r\n   gh\"", {{STR, "ab  cd"}, {STR, "efgh"}}},
      // A lone carriage return ends a line as a line feed does, also in
      // strings, comments and continuations.
      {GENERAL, kBoth, "x\nabc\rdef\n", {{ID, "x"}, {ID, "abc"}, {ID, "def"}}},
      {GENERAL, kFile, "a // c\rb \"s\rt\" \"u\\\r  v\"", {{ID, "a"}, {ID, "b"}, {STR, "st"}, {STR, "uv"}}},
      {HUGIN, kBoth, "a % c\r\rb", {{ID, "a"}, {ID, "b"}}},
      // Hugin: "%" comments; every second exponent digit re-opens the sign.
      {HUGIN, kBoth, "a % comment\nb // c\nx", {{ID, "a"}, {ID, "b"}, {ID, "x"}}},
      {HUGIN, kBoth, "1e23-4 1e2", {{INT, "1e23-4"}, {INT, "1e2"}}},
      // MSBN: commas and bars are skipped.
      {MSBN, kBoth, "a, b|c", {{ID, "a"}, {ID, "b"}, {ID, "c"}}},
      {MSBN, kBoth, "(1,2) % x", {{PUNCT, "("}, {INT, "1"}, {INT, "2"}, {PUNCT, ")"}, {PUNCT, "%"}, {ID, "x"}}},
      // Algebra: a sign is a punctuator of its own.
      {ALGEBRA, kBoth, "-3+x", {{PUNCT, "-"}, {INT, "3"}, {PUNCT, "+"}, {ID, "x"}}},
      {ALGEBRA, kBoth, "a==b 2.5e-3", {{ID, "a"}, {DEQ, "=="}, {ID, "b"}, {REAL, "2.5e-3"}}},
      // Ergo: words of almost anything, no strings, no comments.
      {ERGO, kBoth, "1.5abc", {{ID, "1.5abc"}}},
      {ERGO, kBoth, "/* x */", {{PUNCT, "/"}, {PUNCT, "*"}, {ID, "x"}, {PUNCT, "*"}, {PUNCT, "/"}}},
      {ERGO, kBoth, "/*\tNode\t*/", {{PUNCT, "/"}, {PUNCT, "*"}, {ID, "Node"}, {PUNCT, "*"}, {PUNCT, "/"}}},
      {ERGO, kBoth, "a\"b c=d //x", {{ID, "a\"b"}, {ID, "c=d"}, {PUNCT, "/"}, {ID, "/x"}}},
      {ERGO,
       kBoth,
       "12 3.5 -7 -x 1e23-4 12/3",
       {{INT, "12"}, {REAL, "3.5"}, {INT, "-7"}, {ID, "-x"}, {INT, "1e23-4"}, {ID, "12/3"}}},
  };
  for (std::size_t piece : kPieceSizes) {
    SCOPED_TRACE(PieceTrace(piece));
    pieceSize_ = piece;
    for (const TokenCase& c : cases) {
      for (Feed feed : {kFile, kLine}) {
        if ((c.feed & feed) == 0) continue;
        SCOPED_TRACE("table " + std::to_string(c.table) + (feed == kFile ? " file: " : " line: ") + c.input);
        VYN_lexicalAnalizer lex(c.table);
        ASSERT_EQ(Start(lex, feed, c.input), VYN_NO_ERROR);
        std::vector<Tok> got;
        EXPECT_EQ(Drain(lex, &got), VYN_NO_MORE_TOKENS);
        EXPECT_EQ(got, c.tokens);
        VYN_token t;
        EXPECT_EQ(lex.GetToken(&t), VYN_NO_MORE_TOKENS);  // the end stays the end
      }
    }
  }
}

struct ErrorCase {
  int table;
  Feed feed;
  std::string input;
  std::vector<Tok> before;  // tokens delivered before the failure
  int code;
  const char* message;  // null: nothing logged
  std::string failText;  // the failing token, for -126
  int failLength;
  int nextCode;  // the answer of the following peek
};

TEST_F(LexicalTest, ReportsLexicalErrorsWithCodeAndMessage) {
  ExpectMessages();
  const char* kUnterminated = "ERROR: UNEXPECTED END OF FILE. UNTERMINATED STRING";
  const std::vector<ErrorCase> cases = {
      {GENERAL, kFile, "===", {}, VYN_LEXICAL_ERROR, "ERROR: Line 1 : UNKNOWN CHARACTER", "===", 2,
       VYN_LEXICAL_ERROR},
      // Other control characters are unknown, reported before the identifier
      // they end.
      {GENERAL, kFile, "x\nabc\x01" "def\n", {{ID, "x"}}, VYN_LEXICAL_ERROR, "ERROR: Line 2 : UNKNOWN CHARACTER",
       "abc\x01", 3, VYN_LEXICAL_ERROR},
      // A byte-order mark is skipped at the start of a file only.
      {GENERAL, kFile, "a\n\xEF\xBB\xBF", {{ID, "a"}}, VYN_LEXICAL_ERROR, "ERROR: Line 2 : UNKNOWN CHARACTER",
       "\xEF", 0, VYN_LEXICAL_ERROR},
      {GENERAL, kFile, "caf\xC3\xA9", {}, VYN_LEXICAL_ERROR, "ERROR: Line 1 : UNKNOWN CHARACTER",
       "caf\xC3", 3, VYN_LEXICAL_ERROR},
      {ERGO, kFile, "ok\na\x01", {{ID, "ok"}}, VYN_LEXICAL_ERROR, "ERROR: Line 2 : UNKNOWN CHARACTER",
       "a\x01", 1, VYN_LEXICAL_ERROR},
      // The last line without a line feed: the string is met again.
      {GENERAL, kFile, "x \"abc", {{ID, "x"}}, VYN_UNEXPECTED_END_OF_FILE, kUnterminated, "", 0,
       VYN_UNEXPECTED_END_OF_FILE},
      {GENERAL, kFile, "\"abc\ndef\n", {}, VYN_UNEXPECTED_END_OF_FILE, kUnterminated, "", 0,
       VYN_NO_MORE_TOKENS},
      {GENERAL, kFile, "\"abc\\", {}, VYN_UNEXPECTED_END_OF_FILE, kUnterminated, "", 0,
       VYN_UNEXPECTED_END_OF_FILE},
      {GENERAL, kFile, "/* abc\n\n", {}, VYN_UNEXPECTED_END_OF_FILE,
       "ERROR: UNEXPECTED END OF FILE. UNMATCHED '/*'", "", 0, VYN_NO_MORE_TOKENS},
      {GENERAL, kFile, "/# /# #/\n", {}, VYN_UNEXPECTED_END_OF_FILE,
       "ERROR: UNEXPECTED END OF FILE. UNMATCHED '/#'", "", 0, VYN_NO_MORE_TOKENS},
      {GENERAL, kFile, "a // only a comment", {{ID, "a"}}, VYN_NO_MORE_TOKENS, nullptr, "", 0,
       VYN_NO_MORE_TOKENS},
      // One given text cannot continue on a next line.
      {GENERAL, kLine, "\"ab\ncd\"", {}, VYN_UNEXPECTED_END_OF_FILE, kUnterminated, "", 0,
       VYN_UNEXPECTED_END_OF_FILE},
      {GENERAL, kLine, "\"ab\\\ncd\"", {}, VYN_UNEXPECTED_END_OF_FILE, kUnterminated, "", 0,
       VYN_UNEXPECTED_END_OF_FILE},
      {GENERAL, kLine, "a /* x", {{ID, "a"}}, VYN_NO_MORE_TOKENS, nullptr, "", 0, VYN_NO_MORE_TOKENS},
      {GENERAL, kLine, "/# x", {}, VYN_NO_MORE_TOKENS, nullptr, "", 0, VYN_NO_MORE_TOKENS},
      {GENERAL, kLine, "// x", {}, VYN_NO_MORE_TOKENS, nullptr, "", 0, VYN_NO_MORE_TOKENS},
  };
  for (std::size_t piece : kPieceSizes) {
    SCOPED_TRACE(PieceTrace(piece));
    pieceSize_ = piece;
    for (const ErrorCase& c : cases) {
      SCOPED_TRACE((c.feed == kFile ? "file: " : "line: ") + c.input);
      ErrorH.Flush();
      VYN_lexicalAnalizer lex(c.table);
      ASSERT_EQ(Start(lex, c.feed, c.input), VYN_NO_ERROR);
      std::vector<Tok> got;
      VYN_token failed;
      EXPECT_EQ(Drain(lex, &got, &failed), c.code);
      EXPECT_EQ(got, c.before);
      if (c.code == VYN_LEXICAL_ERROR) {
        EXPECT_EQ(failed.kind, VYN_TOKEN_NONE);
        EXPECT_EQ(std::string(failed.text), c.failText);
        EXPECT_EQ(failed.length, c.failLength);
      }
      if (c.message == nullptr) {
        EXPECT_EQ(ErrorH.GetErrorMessage(0), nullptr);
      } else {
        EXPECT_EQ(ErrorH.GetError(0), c.code);
        EXPECT_STREQ(ErrorH.GetErrorMessage(0), c.message);
      }
      VYN_token t;
      EXPECT_EQ(lex.GetToken(&t), c.nextCode);
    }
  }
}

// The line of each token and of a final unknown character. A long line
// counts once; each of LF, CR LF and a lone CR ends one line, so an old Mac
// file (CR only) is one physical line of the file yet many lines here.
TEST_F(LexicalTest, CountsLines) {
  ExpectMessages();
  struct LineCase {
    const char* name;
    std::string input;
    std::vector<std::pair<Tok, int>> tokens;
    int errorLine;
  };
  const LineCase cases[] = {
      {"long lines count once",
       "a\n\n  b /* x\n\n */ c\n\"s\\\n t\" d\n" + std::string(40000, ' ') + "\nz\n\x01",
       {{{ID, "a"}, 1}, {{ID, "b"}, 3}, {{ID, "c"}, 5}, {{STR, "st"}, 7}, {{ID, "d"}, 7}, {{ID, "z"}, 9}},
       10},
      {"every kind of line end",
       "a\rb\r\nc\nd\r\r\"s\rt\" e\r\x01",
       {{{ID, "a"}, 1}, {{ID, "b"}, 2}, {{ID, "c"}, 3}, {{ID, "d"}, 4}, {{STR, "st"}, 7}, {{ID, "e"}, 7}},
       8},
      // The file is read in blocks of 16384 bytes: carriage returns only in
      // a later block, and only in the first.
      {"carriage returns after a block without them",
       "a\n" + std::string(20000, '\n') + "b\rc\r\nd\n\x01",
       {{{ID, "a"}, 1}, {{ID, "b"}, 20002}, {{ID, "c"}, 20003}, {{ID, "d"}, 20004}},
       20005},
      {"carriage returns before a block without them",
       "a\rb\r\n" + std::string(20000, '\n') + "c\n\x01",
       {{{ID, "a"}, 1}, {{ID, "b"}, 2}, {{ID, "c"}, 20003}},
       20004},
  };
  for (std::size_t piece : kPieceSizes) {
    SCOPED_TRACE(PieceTrace(piece));
    pieceSize_ = piece;
    for (const LineCase& c : cases) {
      SCOPED_TRACE(c.name);
      VYN_lexicalAnalizer lex(GENERAL);
      ASSERT_EQ(Start(lex, kFile, c.input), VYN_NO_ERROR);
      for (const auto& e : c.tokens) {
        VYN_token t;
        ASSERT_EQ(lex.GetToken(&t), VYN_NO_ERROR);
        EXPECT_EQ((Tok{t.kind, t.text}), e.first);
        EXPECT_EQ(lex.GetLineNumber(), e.second) << t.text;
        lex.Match();
      }
      VYN_token t;
      EXPECT_EQ(lex.GetToken(&t), VYN_LEXICAL_ERROR);
      const std::string message = "ERROR: Line " + std::to_string(c.errorLine) + " : UNKNOWN CHARACTER";
      EXPECT_STREQ(ErrorH.GetLastErrorMessage(), message.c_str());
    }
  }
}

// One-line tables of large CPTs: tokens that a fixed buffer of 32000 would
// have cut at its boundaries arrive whole, also where a piece of the line
// ends inside them.
TEST_F(LexicalTest, TokensOfVeryLongLinesArriveWhole) {
  // Each text starts before a multiple of the piece size and ends after it.
  const std::vector<std::pair<std::string, Tok>> pieces = {
      {"0.123456789", {REAL, "0.123456789"}},
      {"identifier_across", {ID, "identifier_across"}},
      {"\"a string\"", {STR, "a string"}},
      {"7.", {DOT, "7."}}};
  std::string line;
  std::vector<Tok> expected;
  std::size_t boundary = 0;
  for (const auto& [text, tok] : pieces) {
    boundary += VYN_lexicalAnalizer::kPieceSize;
    line.append(boundary - text.size() / 2 - line.size(), ' ');
    line += text + " ";
    expected.push_back(tok);
  }
  line += "\n";
  VYN_lexicalAnalizer lex(GENERAL);
  ASSERT_EQ(Start(lex, kFile, line + "z\n"), VYN_NO_ERROR);
  std::vector<Tok> got;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    VYN_token t;
    ASSERT_EQ(lex.GetToken(&t), VYN_NO_ERROR);
    got.push_back({t.kind, t.text});
    EXPECT_EQ(lex.GetLineNumber(), 1);
    lex.Match();
  }
  EXPECT_EQ(got, expected);
  VYN_token t;
  ASSERT_EQ(lex.GetToken(&t), VYN_NO_ERROR);
  EXPECT_STREQ(t.text, "z");
  EXPECT_EQ(lex.GetLineNumber(), 2);
}

TEST_F(LexicalTest, LongTokensAreKeptUpToTheBufferAndRefusedBeyond) {
  const int kMax = VYN_lexicalAnalizer::kTokenTextSize - 1;  // 10210
  struct LongCase {
    Feed feed;
    std::string input;
    std::string expected;  // the whole token text; empty: refused
    int line = 1;          // of the refusal, in a file
  };
  const std::string id10000(10000, 'a');
  const std::string idMax = "b" + std::string(kMax - 1, '1');
  const std::string half(5000, 'q');
  const std::vector<LongCase> cases = {
      {kBoth, id10000 + " next", id10000},
      {kBoth, idMax + " next", idMax},
      {kBoth, "\"" + std::string(10000, 's') + "\" next", std::string(10000, 's')},
      {kFile, "\"" + half + "\n" + half + "\" next", half + half},
      {kBoth, std::string(kMax + 1, 'c') + " next", ""},
      {kBoth, "\"" + std::string(kMax + 1, 's') + "\" next", ""},
      {kFile, "\"" + std::string(8000, 's') + "\n" + std::string(8000, 's') + "\" next", "", 2},
  };
  for (std::size_t piece : {std::size_t{7}, VYN_lexicalAnalizer::kPieceSize}) {
    for (const LongCase& c : cases) {
      for (Feed feed : {kFile, kLine}) {
        if ((c.feed & feed) == 0) continue;
        SCOPED_TRACE(std::string(feed == kFile ? "file, " : "line, ") + std::to_string(c.input.size()) + " chars, " +
                     PieceTrace(piece));
        pieceSize_ = piece;
        ErrorH.Flush();
        VYN_lexicalAnalizer lex(GENERAL);
        ASSERT_EQ(Start(lex, feed, c.input), VYN_NO_ERROR);
        VYN_token t;
        if (!c.expected.empty()) {
          ASSERT_EQ(lex.GetToken(&t), VYN_NO_ERROR);
          EXPECT_EQ(t.text, c.expected);
          EXPECT_EQ(t.length, static_cast<int>(c.expected.size()));
          lex.Match();
          ASSERT_EQ(lex.GetToken(&t), VYN_NO_ERROR);
          EXPECT_STREQ(t.text, "next");
          EXPECT_EQ(ErrorH.GetErrorMessage(0), nullptr);
          continue;
        }
        // Refused with one message; the analysis stops there.
        EXPECT_EQ(lex.GetToken(&t), VYN_LEXICAL_ERROR);
        EXPECT_EQ(t.kind, VYN_TOKEN_NONE);
        EXPECT_EQ(t.length, kMax);
        EXPECT_EQ(std::strlen(t.text), static_cast<size_t>(kMax));
        EXPECT_EQ(lex.GetToken(&t), VYN_LEXICAL_ERROR);
        EXPECT_EQ(ErrorH.GetError(0), VYN_LEXICAL_ERROR);
        const std::string message =
            "ERROR: Line " + std::to_string(feed == kFile ? c.line : 0) + " : TOKEN TOO LONG";
        EXPECT_STREQ(ErrorH.GetErrorMessage(0), message.c_str());
        EXPECT_EQ(ErrorH.GetErrorMessage(1), nullptr);
      }
    }
  }
  ErrorH.Flush();
  ExpectMessages();
}

TEST_F(LexicalTest, LongCommentsAreSkippedWhole) {
  const std::string body(50000, 'x');  // longer than a token
  // Longer than a piece, each comment's end across a piece boundary.
  const std::string line(VYN_lexicalAnalizer::kPieceSize - 1, 'y');
  const std::string text = "/* " + body + "\n" + body + " */ a // " + body + "\n/# " + body + " #/ b" + " /*" +
                           line + "*/ c /#" + line + "#/ d //" + line + "\ne";
  for (std::size_t piece : kPieceSizes) {
    SCOPED_TRACE(PieceTrace(piece));
    pieceSize_ = piece;
    VYN_lexicalAnalizer lex(GENERAL);
    ASSERT_EQ(Start(lex, kFile, text), VYN_NO_ERROR);
    std::vector<Tok> got;
    EXPECT_EQ(Drain(lex, &got), VYN_NO_MORE_TOKENS);
    EXPECT_EQ(got, (std::vector<Tok>{{ID, "a"}, {ID, "b"}, {ID, "c"}, {ID, "d"}, {ID, "e"}}));
    EXPECT_EQ(lex.GetLineNumber(), 4);
  }
}

TEST_F(LexicalTest, CacheStepsBackAndForward) {
  VYN_lexicalAnalizer lex(GENERAL);
  VYN_token t;
  EXPECT_EQ(lex.PushBackToken(), VYN_OUT_OF_RANGE);
  EXPECT_EQ(lex.GetLastCachedToken(&t), VYN_OUT_OF_RANGE);
  EXPECT_EQ(lex.CheckCache(&t), VYN_OUT_OF_RANGE);
  ASSERT_EQ(lex.AnalyzeLine("a b c d e f g"), VYN_NO_ERROR);

  // Peek a, consume it, peek b: a push-back brings a again, then b, then c.
  ASSERT_EQ(lex.GetToken(&t), VYN_NO_ERROR);
  lex.Match();
  ASSERT_EQ(lex.GetToken(&t), VYN_NO_ERROR);
  EXPECT_STREQ(t.text, "b");
  EXPECT_EQ(lex.PushBackToken(), VYN_NO_ERROR);
  EXPECT_EQ(lex.PushBackToken(), VYN_OUT_OF_RANGE);
  std::string walked;
  for (int i = 0; i < 7; i++) {
    ASSERT_EQ(lex.GetToken(&t), VYN_NO_ERROR);
    walked += t.text;
    lex.Match();
  }
  EXPECT_EQ(walked, "abcdefg");

  // Only the last five stay: g f e d c.
  for (int i = 0; i < 4; i++) EXPECT_EQ(lex.PushBackToken(), VYN_NO_ERROR);
  EXPECT_EQ(lex.PushBackToken(), VYN_OUT_OF_RANGE);
  ASSERT_EQ(lex.CheckCache(&t), VYN_NO_ERROR);
  EXPECT_STREQ(t.text, "c");
  walked.clear();
  VYN_token end;
  while (lex.GetToken(&t) == VYN_NO_ERROR) {
    walked += t.text;
    lex.Match();
  }
  EXPECT_EQ(walked, "cdefg");
  EXPECT_EQ(lex.GetToken(&end), VYN_NO_MORE_TOKENS);
  EXPECT_EQ(lex.CheckCache(&t), VYN_OUT_OF_RANGE);  // at the newest entry

  VYN_token extra{VYN_TOKEN_IDENTIFIER, "zz", 2};
  ASSERT_EQ(lex.AddTokenToCache(&extra), VYN_NO_ERROR);
  ASSERT_EQ(lex.GetLastCachedToken(&t), VYN_NO_ERROR);
  EXPECT_STREQ(t.text, "zz");
  EXPECT_NE(t.text, extra.text);  // an owned copy
  EXPECT_EQ(lex.PushBackToken(), VYN_NO_ERROR);
  ASSERT_EQ(lex.GetToken(&t), VYN_NO_ERROR);
  EXPECT_STREQ(t.text, "g");
}

TEST_F(LexicalTest, OpeningFailuresAndMissingTable) {
  ExpectMessages();
  VYN_lexicalAnalizer lex(GENERAL);
  VYN_token t;
  EXPECT_EQ(Start(lex, kFile, ""), VYN_END_OF_FILE);
  ASSERT_NE(ErrorH.GetErrorMessage(0), nullptr);
  EXPECT_EQ(ErrorH.GetError(0), VYN_END_OF_FILE);
  EXPECT_EQ(std::string(ErrorH.GetErrorMessage(0)).rfind("READ FILE FAILED: "), 0u);
  EXPECT_NE(std::string(ErrorH.GetErrorMessage(0)).find(" (empty file)"), std::string::npos);
  EXPECT_EQ(lex.GetToken(&t), VYN_NO_MORE_TOKENS);
  ErrorH.Flush();

  const std::string missing = (vyntest::TempDir() / "missing.txt").string();
  EXPECT_EQ(lex.AnalyzeFile(missing.c_str()), VYN_FILE_IO_FAILED);
  EXPECT_EQ(ErrorH.GetError(0), VYN_FILE_IO_FAILED);
  EXPECT_EQ(std::string(ErrorH.GetErrorMessage(0)),
            "OPEN FILE FAILED: " + missing + " (No such file or directory)");
  EXPECT_EQ(lex.GetToken(&t), VYN_NO_MORE_TOKENS);

  // A new input forgets the old one's tokens.
  ASSERT_EQ(lex.AnalyzeLine("old"), VYN_NO_ERROR);
  ASSERT_EQ(lex.GetToken(&t), VYN_NO_ERROR);
  ASSERT_EQ(lex.AnalyzeLine("new"), VYN_NO_ERROR);
  ASSERT_EQ(lex.GetToken(&t), VYN_NO_ERROR);
  EXPECT_STREQ(t.text, "new");

  ErrorH.Flush();
  VYN_lexicalAnalizer none(7);
  EXPECT_FALSE(none.IsReady());
  ASSERT_EQ(none.AnalyzeLine("a"), VYN_NO_ERROR);
  EXPECT_EQ(none.GetToken(&t), VYN_OBJECT_NOT_READY);
  EXPECT_STREQ(ErrorH.GetLastErrorMessage(), "ERROR: the lexical analyser has no transition table");
  EXPECT_EQ(none.ReadTransitionTable(0), VYN_OUT_OF_RANGE);
  ASSERT_EQ(none.ReadTransitionTable(VYN_LEXIC_GENERAL), VYN_NO_ERROR);
  ASSERT_EQ(none.GetToken(&t), VYN_NO_ERROR);
  EXPECT_STREQ(t.text, "a");
}

TEST_F(LexicalTest, SeparatorsAndRestOfLine) {
  VYN_lexicalAnalizer lex(GENERAL);
  ASSERT_EQ(lex.AddSeparators(",|"), VYN_NO_ERROR);
  ASSERT_EQ(lex.AnalyzeLine("a , b|c,d"), VYN_NO_ERROR);
  std::vector<Tok> got;
  EXPECT_EQ(Drain(lex, &got), VYN_NO_MORE_TOKENS);
  EXPECT_EQ(got, (std::vector<Tok>{{ID, "a"}, {ID, "b"}, {ID, "c"}, {ID, "d"}}));

  for (Feed feed : {kFile, kLine}) {
    for (std::size_t piece : kPieceSizes) {
      SCOPED_TRACE(std::string(feed == kFile ? "file, " : "line, ") + PieceTrace(piece));
      pieceSize_ = piece;
      VYN_lexicalAnalizer line(GENERAL);
      VYN_token t;
      ASSERT_EQ(Start(line, feed, "a  b \t\nc"), VYN_NO_ERROR);
      ASSERT_EQ(line.GetToken(&t), VYN_NO_ERROR);
      line.Match();
      EXPECT_EQ(line.RestOfLineIsEmpty(), 0);
      ASSERT_EQ(line.GetToken(&t), VYN_NO_ERROR);
      line.Match();
      // In a file the line ends before c; one given text is one line.
      EXPECT_EQ(line.RestOfLineIsEmpty(), feed == kFile ? 1 : 0);
    }
  }
}

// Free text between tokens, taken whole up to a stop text, lines and
// characters the tables refuse included.
TEST_F(LexicalTest, FreeTextIsReadUpToItsStop) {
  for (std::size_t piece : kPieceSizes) {
    for (Feed feed : {kFile, kLine}) {
      SCOPED_TRACE(std::string(feed == kFile ? "file, " : "line, ") + PieceTrace(piece));
      pieceSize_ = piece;
      VYN_lexicalAnalizer lex(GENERAL);
      ASSERT_EQ(Start(lex, feed, "<a> caf\xC3\xA9 \"// x\n  y <b> z"), VYN_NO_ERROR);
      VYN_token t;
      // A token waits: nothing is read.
      ASSERT_EQ(lex.GetToken(&t), VYN_NO_ERROR);
      std::string text = "kept";
      EXPECT_EQ(lex.ReadText("<b", text), VYN_OUT_OF_RANGE);
      EXPECT_EQ(text, "kept");
      for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(lex.GetToken(&t), VYN_NO_ERROR);
        lex.Match();
      }
      text.clear();
      ASSERT_EQ(lex.ReadText("<b", text), VYN_NO_ERROR);
      EXPECT_EQ(text, " caf\xC3\xA9 \"// x\n  y ");
      // The stop is the next token; nothing before it can be stepped back to.
      ASSERT_EQ(lex.GetToken(&t), VYN_NO_ERROR);
      EXPECT_STREQ(t.text, "<");
      EXPECT_EQ(lex.PushBackToken(), VYN_OUT_OF_RANGE);
      lex.Match();
      text.clear();
      EXPECT_EQ(lex.ReadText(">", text), VYN_NO_ERROR);
      EXPECT_EQ(text, "b");
      // Without the stop: the rest, and the end of the input.
      text.clear();
      EXPECT_EQ(lex.ReadText("<", text), VYN_NO_MORE_TOKENS);
      EXPECT_EQ(text, "> z");
      EXPECT_EQ(lex.ReadText("", text), VYN_OUT_OF_RANGE);
      EXPECT_EQ(lex.ReadText(nullptr, text), VYN_OUT_OF_RANGE);
    }
  }
}

// Free text is kept up to its limit: a longer text stops the analysis as an
// over-long token, once.
TEST_F(LexicalTest, FreeTextIsKeptUpToItsLimit) {
  ExpectMessages();
  for (std::size_t piece : kPieceSizes) {
    SCOPED_TRACE(PieceTrace(piece));
    pieceSize_ = piece;
    ErrorH.Flush();
    VYN_lexicalAnalizer lex(GENERAL);
    lex.SetMaxTextSize(20);
    ASSERT_EQ(Start(lex, kFile, "12345678901234567890<a>\n123456789\n12345678901<b>"), VYN_NO_ERROR);
    std::string text;
    ASSERT_EQ(lex.ReadText("<", text), VYN_NO_ERROR);
    EXPECT_EQ(text, "12345678901234567890");
    VYN_token t;
    for (const char* expected : {"<", "a", ">"}) {
      ASSERT_EQ(lex.GetToken(&t), VYN_NO_ERROR);
      EXPECT_STREQ(t.text, expected);
      lex.Match();
    }
    text.clear();
    EXPECT_EQ(lex.ReadText("<", text), VYN_LEXICAL_ERROR);
    EXPECT_EQ(text, "\n123456789\n123456789");
    EXPECT_EQ(lex.GetToken(&t), VYN_LEXICAL_ERROR);
    EXPECT_EQ(lex.ReadText("<", text), VYN_LEXICAL_ERROR);
    EXPECT_EQ(vyntest::LoggedMessages(), std::vector<std::string>{"ERROR: Line 3 : TOKEN TOO LONG"});
  }
}

// Text that is passed over, not kept: its length and its first and last
// characters, across lines and pieces.
TEST_F(LexicalTest, SkippedTextIsMeasuredNotKept) {
  const std::string line(VYN_lexicalAnalizer::kPieceSize + 10, 'm');
  for (std::size_t piece : kPieceSizes) {
    SCOPED_TRACE(PieceTrace(piece));
    pieceSize_ = piece;
    VYN_lexicalAnalizer lex(GENERAL);
    ASSERT_EQ(Start(lex, kFile, "<!-- a\n" + line + " -->x<>"), VYN_NO_ERROR);
    VYN_textSpan span;
    ASSERT_EQ(lex.SkipText("-->", span), VYN_NO_ERROR);
    EXPECT_EQ(span.length, 7 + line.size() + 1);
    EXPECT_EQ(span.first, '<');
    EXPECT_EQ(span.last, ' ');
    // The stop is read as tokens; an empty text is measured as empty.
    VYN_token t;
    for (const char* expected : {"-", "-", ">", "x", "<"}) {
      ASSERT_EQ(lex.GetToken(&t), VYN_NO_ERROR);
      EXPECT_STREQ(t.text, expected);
      lex.Match();
    }
    ASSERT_EQ(lex.SkipText(">", span), VYN_NO_ERROR);
    EXPECT_EQ(span.length, 0u);
    EXPECT_EQ(span.first, '\0');
    lex.Match();  // nothing waits: the stop is scanned next
    ASSERT_EQ(lex.GetToken(&t), VYN_NO_ERROR);
    EXPECT_STREQ(t.text, ">");
    lex.Match();
    EXPECT_EQ(lex.SkipText("<", span), VYN_NO_MORE_TOKENS);
    EXPECT_EQ(span.length, 0u);
  }
}

// A zero byte in a file is no text: the analysis stops where it is met,
// with the line, in strings and comments too, reported before a token it
// ends (as other control characters are), once.
TEST_F(LexicalTest, ZeroBytesStopTheAnalysis) {
  ExpectMessages();
  struct ZeroCase {
    const char* name;
    std::string input;
    std::vector<Tok> before;
    int line;
  };
  const std::string z(1, '\0');
  const ZeroCase cases[] = {
      {"between tokens", "a " + z + " b", {{ID, "a"}}, 1},
      {"after a token", "x\nab" + z + "c", {{ID, "x"}}, 2},
      {"in a string", "s \"ab" + z + "c\"", {{ID, "s"}}, 1},
      {"in a block comment", "s /* a\n" + z + " */ b", {{ID, "s"}}, 2},
      {"in a line comment", "s // a" + z + "\nb", {{ID, "s"}}, 1},
      {"in a nested comment", "s\n\n/# " + z + " #/ b", {{ID, "s"}}, 3},
      {"starting a line", "s\n" + z, {{ID, "s"}}, 2},
  };
  for (std::size_t piece : kPieceSizes) {
    SCOPED_TRACE(PieceTrace(piece));
    pieceSize_ = piece;
    for (const ZeroCase& c : cases) {
      SCOPED_TRACE(c.name);
      ErrorH.Flush();
      VYN_lexicalAnalizer lex(GENERAL);
      ASSERT_EQ(Start(lex, kFile, c.input), VYN_NO_ERROR);
      std::vector<Tok> got;
      VYN_token failed;
      EXPECT_EQ(Drain(lex, &got, &failed), VYN_LEXICAL_ERROR);
      EXPECT_EQ(got, c.before);
      EXPECT_EQ(failed.kind, VYN_TOKEN_NONE);
      VYN_token t;
      EXPECT_EQ(lex.GetToken(&t), VYN_LEXICAL_ERROR);
      std::string text;
      EXPECT_EQ(lex.ReadText("<", text), VYN_LEXICAL_ERROR);
      const std::string message = "ERROR: Line " + std::to_string(c.line) + " : UNKNOWN CHARACTER";
      EXPECT_EQ(vyntest::LoggedMessages(), std::vector<std::string>{message});
      EXPECT_EQ(ErrorH.GetError(0), VYN_LEXICAL_ERROR);
    }
    // Free text stops there too, and so does a file that starts with one.
    ErrorH.Flush();
    VYN_lexicalAnalizer lex(GENERAL);
    ASSERT_EQ(Start(lex, kFile, "<a>text" + z + "<b>"), VYN_NO_ERROR);
    VYN_token t;
    for (int i = 0; i < 3; ++i) {
      ASSERT_EQ(lex.GetToken(&t), VYN_NO_ERROR);
      lex.Match();
    }
    VYN_textSpan span;
    EXPECT_EQ(lex.SkipText("<", span), VYN_LEXICAL_ERROR);
    VYN_lexicalAnalizer first(GENERAL);
    EXPECT_EQ(Start(first, kFile, z + "net"), VYN_LEXICAL_ERROR);
    EXPECT_EQ(first.GetToken(&t), VYN_LEXICAL_ERROR);
    EXPECT_EQ(vyntest::LoggedMessages(), (std::vector<std::string>{"ERROR: Line 1 : UNKNOWN CHARACTER",
                                                                    "ERROR: Line 1 : UNKNOWN CHARACTER"}));
  }
}

TEST_F(LexicalTest, CharacterClassesAndKinds) {
  for (int c = 128; c < 256; c++) {
    char ch = static_cast<char>(c);
    EXPECT_EQ(VYN_lexicalAnalizer::GetEntryType(&ch), 12) << c;
    EXPECT_EQ(VYN_lexicalAnalizer::IsPunctuator(ch), 0) << c;
  }
  const std::string punctuators = "!#$%&'()*+,-./:;<=>?[\\]^{}~@`|";
  for (int c = 1; c < 128; c++) {
    bool expected = punctuators.find(static_cast<char>(c)) != std::string::npos;
    EXPECT_EQ(VYN_lexicalAnalizer::IsPunctuator(static_cast<char>(c)), expected ? 1 : 0) << c;
  }
  const int folded[][2] = {{1, ID},  {2, INT},   {10, INT},  {12, INT},  {14, INT}, {3, REAL},
                           {11, REAL}, {13, REAL}, {15, REAL}, {4, SLASH}, {9, SIGN}, {95, 95}};
  for (const auto& f : folded) EXPECT_EQ(VYN_lexicalAnalizer::IdentifyTokenType(f[0]), f[1]) << f[0];
}

}  // namespace
}  // namespace lexical_test
