#ifndef VYN_FORMATS_TEXT_LEXICAL_H
#define VYN_FORMATS_TEXT_LEXICAL_H

#include "foundation/textfile.h"
#include "foundation/vynobject.h"

#include <cstddef>
#include <memory>
#include <string>

// Lexical tables: which automaton an analyser runs.
constexpr int VYN_LEXIC_GENERAL = 1;    // native text, KI, Netica, XMLBIF
constexpr int VYN_LEXIC_ERGO = 2;
constexpr int VYN_LEXIC_HUGIN = 3;
constexpr int VYN_LEXIC_MICROSOFT = 4;  // MSBN
constexpr int VYN_LEXIC_ALGEBRA = 5;

// Token kinds.
constexpr int VYN_TOKEN_IDENTIFIER = 1;
constexpr int VYN_TOKEN_INTEGER = 2;
constexpr int VYN_TOKEN_REAL_NUMBER = 3;
constexpr int VYN_TOKEN_SLASH = 4;
constexpr int VYN_TOKEN_EQUAL = 5;
constexpr int VYN_TOKEN_DOUBLE_EQUAL = 6;
constexpr int VYN_TOKEN_DOT = 7;
constexpr int VYN_TOKEN_PUNCTUATOR = 8;
constexpr int VYN_TOKEN_SIGN = 9;
constexpr int VYN_TOKEN_STRING = 70;
constexpr int VYN_TOKEN_NONE = 90;

// Actions of a transition-table cell; cells 1 to 15 are states, 0 skips the
// character.
constexpr int VYN_LEX_STRING = 70;
constexpr int VYN_LEX_LINE_COMMENT = 75;
constexpr int VYN_LEX_BLOCK_COMMENT = 80;
constexpr int VYN_LEX_NESTED_COMMENT = 85;
constexpr int VYN_LEX_ERROR = 90;
constexpr int VYN_LEX_ACCEPT = 95;

// One token as the analyser delivers it. The text is owned by the analyser:
// its cached copy (valid while the token stays in the cache), or its token
// buffer for a refused token (valid until the next scan).
struct VYN_token {
  int kind = VYN_TOKEN_NONE;
  const char* text = nullptr;
  int length = 0;
};

// What SkipText passed over: its length and its first and last characters
// ('\0' for an empty text).
struct VYN_textSpan {
  std::size_t length = 0;
  char first = '\0';
  char last = '\0';
};

// Table-driven tokenizer of the text formats. Reads a file line by line (or
// one given text) and cuts it into tokens with a 16-state automaton over 17
// character classes, chosen by table id. A line longer than a piece
// (kPieceSize bytes) is read in pieces: a token, string or comment that
// reaches the end of a piece is taken up again with the next one, so nothing
// is cut at a piece boundary, and the line buffer holds at most a piece and
// the longest token, however long the line. Line numbers count whole lines.
// A line ends at a line feed, a carriage return and line feed, or a lone
// carriage return (old Mac files), each counted as one line and handed to
// the automaton as a line feed; a UTF-8 byte-order mark at the start of a
// file is dropped. A zero byte in a file stops the analysis where it is met
// ("ERROR: Line <n> : UNKNOWN CHARACTER", -126). Tokens are peeked with
// GetToken and consumed with Match; the last five are cached so a reader can
// step back. Owns its input file, line buffer and cached texts.
class VYN_lexicalAnalizer : public VYN_object {
 public:
  static constexpr int kClasses = 17;
  static constexpr int kStates = 16;
  // A token text holds at most kTokenTextSize - 1 = 10210 characters, the
  // most a writer writes of a text (VYN_fileFormat::kMaxWrittenString), so
  // that what the text formats write reads back and what they read can be
  // written; a longer token is refused (see GetToken).
  static constexpr int kTokenTextSize = 10211;
  static constexpr int kCacheSize = 5;
  static constexpr std::size_t kPieceSize = 65536;
  // The longest text ReadText keeps after construction (64 MiB).
  static constexpr std::size_t kMaxTextSize = std::size_t{64} << 20;

  // An unknown id builds no table: the analyser is then not ready and
  // GetToken refuses with -567.
  explicit VYN_lexicalAnalizer(int table);
  VYN_lexicalAnalizer(const VYN_lexicalAnalizer&) = delete;
  VYN_lexicalAnalizer& operator=(const VYN_lexicalAnalizer&) = delete;
  ~VYN_lexicalAnalizer() override;

  // Starts reading path (closing a file still open; the cache is emptied).
  // -103 when it cannot be opened (the text file logs
  // "OPEN FILE FAILED: <path> (<reason>)"), -102 for an empty file (logged
  // as "READ FILE FAILED: <path> (empty file)"), -126 for a file that
  // starts with a zero byte (logged), else 0.
  int AnalyzeFile(const char* path);
  // Starts analysing text, kept whole with its line ends made line feeds
  // (the cache is emptied). 0; -2 with a message for a null text.
  int AnalyzeLine(const char* text);
  // Reads the next line of the file, or its first piece when it is longer
  // (a whole line ends in a line feed: it ended at a line feed, a carriage
  // return and line feed, or a lone carriage return), passing over what is
  // left of the current line; the token start and scan position go to its
  // beginning. The read's code on failure (the buffer is then empty): -102
  // at the end of the file, -103, or -126 at a zero byte (logged; the
  // analysis stops there).
  int ReadLine();
  // The size of the pieces a long line is read in (at least 1; kPieceSize
  // after construction); for tests of piece boundaries.
  void SetPieceSize(std::size_t size) { pieceSize = size < 1 ? 1 : size; }
  // The text limit of ReadText; for tests of the limit.
  void SetMaxTextSize(std::size_t size) { maxTextSize = size; }
  // The size of the file read in bytes, or -1 when it is not a regular file
  // (a pipe, a device) or no file is read.
  long long GetInputSize() const { return (mode & kModeFile) != 0 ? file.GetInputSize() : -1; }

  // Peeks the next token without consuming it. 0; -111 at the end of the
  // input; -126 for an unknown character (logged, the token has kind 90 and
  // the next call meets the character again) or for a token longer than
  // kTokenTextSize - 1 characters (logged once; every later scan answers -126);
  // -128 (logged) when a string or comment runs into the end of the input;
  // -2 for a null token, -567 without a table (both logged).
  int GetToken(VYN_token* token);
  // Consumes the token last delivered. 0.
  int Match();
  // Steps back one cached token; -2 at the first entry or with none.
  int PushBackToken();
  // -2 when the position is at the newest entry or none; else copies the
  // entry at the position and answers 0.
  int CheckCache(VYN_token* token) const;
  // Copies the entry at the position; -2 when there is none.
  int GetLastCachedToken(VYN_token* token) const;
  // Appends a copy of token to the cache (the oldest of five is dropped) and
  // makes it the current entry. 0, -2 for null, -42 when memory fails.
  int AddTokenToCache(const VYN_token* token);
  // A count of the calls that may have changed what GetToken delivers next
  // (every call but GetToken's own answers from the cache and the const
  // ones). While it stays the same after a GetToken that answered 0, the
  // next GetToken delivers that token again, so a reader holding a copy
  // need not ask.
  unsigned long long GetChangeCount() const { return changes; }
  // The length of the text of the token GetToken delivered last (its cache
  // entry's; 0 for a null text or none).
  std::size_t GetTextLength() const {
    if (cachePosition < 0 || cachePosition >= cacheCount) return 0;
    const int slot = CacheSlot(cachePosition);
    return cache[slot].text != nullptr ? cachedTexts[slot].size : 0;
  }

  // Rebuilds the transition table of that id; -2 (nothing changed) for an
  // unknown id.
  int ReadTransitionTable(int table);
  // The character class of *c (a null pointer counts as the zero byte).
  static int GetEntryType(const char* c);
  // The token kind of the state a token ended in; states outside 1..15 are
  // answered unchanged.
  static int IdentifyTokenType(int state);
  // Moves the token start over separators; 1 when the buffer ends there.
  int RestOfLineIsEmpty();
  // Free text instead of tokens (the content of a markup element): appends to
  // text every character from after the last consumed token up to the first
  // occurrence of `stop` (a text within one line), across lines; the stop
  // text stays to be read as tokens. 0; -111 when the input ends first (text
  // then holds the rest); -2 for a null or empty stop and while a peeked or
  // stepped-back token waits to be consumed (nothing read); -126 at a zero
  // byte (logged), and for a text longer than the text limit (kMaxTextSize;
  // text then holds as much as the limit; logged as "ERROR: Line <n> :
  // TOKEN TOO LONG"); either stops the analysis. The cache is emptied: no step
  // back reaches a token before the text.
  int ReadText(const char* stop, std::string& text);
  // ReadText for a text that is not kept (a comment, text between markup):
  // span tells its length and its first and last characters, so a text of
  // any length costs no memory.
  int SkipText(const char* stop, VYN_textSpan& span);

  // Appends characters to the separators skipped before a token (blank, tab
  // and line feed initially). 0; -2 for null.
  int AddSeparators(const char* chars);
  const char* GetSeparators() const { return separators.c_str(); }
  // The lines read from the file (0 in line mode).
  int GetLineNumber() const { return lineNumber; }
  // Whether the last character read from the file is no separator (a file
  // whose last line has no line end, nor a blank or tab after its last
  // character). Once the input has ended, for a table without comments, the
  // file's last token ran into its end: a format whose every token is
  // followed by a separator as written takes the file as cut inside it.
  bool EndsWithoutSeparator() const {
    return lastInputChar != '\0' && !isSeparator[static_cast<unsigned char>(lastInputChar)];
  }

  // Scanners of the automaton's actions; the scan position is on the opening
  // quote (AnalyzeString), past the "//" (SkipComment1), on the "*" of "/*"
  // (SkipComment2) or on the "#" of "/#" (SkipComment3). Each answers 0 and
  // leaves the token start and scan position after what it read, or the
  // failure code of GetToken.
  int AnalyzeString();
  int SkipComment1();
  int SkipComment2();
  int SkipComment3();

  static int IsExponent(char c);
  static int IsLetter(char c);
  static int IsNumber(char c);
  static int IsSeparator(char c);
  static int IsPunctuator(char c);

 private:
  static constexpr int kModeFile = 0x1;
  static constexpr int kModeLine = 0x2;
  static constexpr int kModePending = 0x4;

  int Scan(VYN_token* token);
  // Appends the n characters at text to the token text; false (with as many
  // of them as fit appended) when the text would grow past its limit.
  bool AppendToText(const char* text, std::size_t n);
  // Appends the n characters at text (or a null text) to the cache, as
  // AddTokenToCache does, and delivers the entry to token.
  int CacheToken(int kind, const char* text, std::size_t n, int length, VYN_token* token);
  // Makes the slot, whose buffer already holds the n bytes of the text (and
  // its end), the newest cache entry and delivers it as the current one.
  void CommitCacheEntry(int slot, int kind, bool hasText, std::size_t n, int length,
                        VYN_token* token);
  int RefuseLongToken(VYN_token* token);
  // Copies the cached text that the token text stands for (see textSlot).
  void SettleTokenText();
  // The slot of cache entry `entry` (0 the oldest).
  int CacheSlot(int entry) const {
    const int slot = cacheFirst + entry;
    return slot < kCacheSize ? slot : slot - kCacheSize;
  }
  // The next line of a string that crosses a line break: 0; at the end of
  // the input (and always in line mode) the unterminated-string failure, or
  // the failure that stopped the analysis.
  int NextStringLine();
  // The answer of a scan that found no next line (ReadLine answered read):
  // a lexical error that stopped the analysis, or the file's failure to hold
  // the line for lack of memory (it logged it; the analysis stops there),
  // else atEnd.
  int NoNextLine(int read, int atEnd);
  int UnterminatedString();
  void ResetInput();
  // Appends the next piece of the current line to the line buffer: 0; -103
  // or -42 from the file; -126 at a zero byte (logged, and the analysis
  // stops: stopCode).
  int NextPiece();
  // Drops the line buffer's characters before keepFrom (the token start and
  // scan position move with the rest) and appends the next piece of the
  // line, which must not have ended yet; the codes of NextPiece.
  int ExtendLine(std::size_t keepFrom);
  // ExtendLine for a string whose scan stands at p (moved with the buffer).
  int ExtendString(std::size_t& p);
  static constexpr std::size_t kStringKept = 4 * static_cast<std::size_t>(kTokenTextSize);
  // ReadText into text or SkipText into span (one of them null).
  int PassText(const char* stop, std::string* text, VYN_textSpan* span);

  // transition[state][class]: the next state or the action.
  unsigned char transition[kStates][kClasses];
  // stay[state][c] is 1 when the character c (unsigned char) leaves the
  // automaton in that state (never for state 0 or the zero byte): such runs
  // are passed over without a transition each.
  unsigned char stay[kStates][256];
  // States in which every next character ends the token.
  bool endsAtOnce[kStates];
  int columnCount;
  std::size_t tokenStart;
  std::size_t scanPosition;
  // The current line, or the part of it read so far that is still needed;
  // its terminating zero ends the scan (the file gives no zero byte). It
  // changes with every piece, so pointers into it are taken again after
  // every ReadLine and ExtendLine.
  std::string lineBuffer;
  // The line buffer holds the end of its line (always in line mode).
  bool lineEnded;
  // The last character that a piece of the file brought ('\n' for a line
  // end), '\0' before the first.
  char lastInputChar = '\0';
  std::size_t pieceSize = kPieceSize;
  std::size_t maxTextSize = kMaxTextSize;
  int lineNumber;
  VYN_textFile file;
  // The text of the latest token scanned (a refused token and an unknown
  // character included; capacity reserved once). After an accepted token it
  // is that token's cache slot textSlot (-1: none), and is only copied here
  // when the slot is about to be reused or the text is delivered.
  std::string tokenText;
  int textSlot;
  int mode;
  std::string separators;
  bool isSeparator[256];  // by unsigned char; never the zero byte
  // The cache, a ring of kCacheSize slots: entry i (0 the oldest) is in slot
  // CacheSlot(i). A slot's text is null or its buffer, which it keeps from
  // token to token, so the cache takes tokens without allocating.
  struct TextBuffer {
    std::unique_ptr<char[]> text;
    std::size_t size = 0;
    std::size_t capacity = 0;  // characters, the terminator not counted
  };
  VYN_token cache[kCacheSize];
  TextBuffer cachedTexts[kCacheSize];
  unsigned long long changes;
  int cacheFirst;  // the slot of entry 0
  int cacheCount;
  int cachePosition;
  int stopCode;  // non-zero after a refused over-long token, a zero byte or a read error
};

#endif
