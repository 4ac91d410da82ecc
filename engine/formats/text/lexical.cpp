#include "formats/text/lexical.h"

#include "foundation/errorstrings.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

namespace {

constexpr int S = VYN_LEX_STRING;
constexpr int L = VYN_LEX_LINE_COMMENT;
constexpr int B = VYN_LEX_BLOCK_COMMENT;
constexpr int N = VYN_LEX_NESTED_COMMENT;
constexpr int X = VYN_LEX_ERROR;
constexpr int A = VYN_LEX_ACCEPT;

using Table = int[VYN_lexicalAnalizer::kStates][VYN_lexicalAnalizer::kClasses];

// Rows are states, columns character classes:
//   0 letters but E/e, 1 digits, 2 _, 3 /, 4 =, 5 *, 6 #, 7 ., 8 + -, 9 ",
//   10 other punctuation, 11 blank tab LF NUL, 12 other bytes, 13 %, 14 ,,
//   15 |, 16 E e.
const Table kGeneral = {
    {1, 2, 8, 4, 5, 8, 8, 7, 9, S, 8, 0, X, 8, 8, 8, 1},
    {1, 1, 1, A, A, A, A, A, A, A, A, A, X, A, A, A, 1},
    {A, 2, A, A, A, A, A, 7, A, A, A, A, A, A, A, A, 10},
    {A, 3, A, A, A, A, A, A, A, A, A, A, A, A, A, A, 11},
    {A, A, A, L, A, B, N, A, A, A, A, A, A, A, A, A, A},
    {A, A, A, A, 6, A, A, A, A, A, A, A, A, A, A, A, A},
    {A, A, A, A, X, A, A, A, A, A, A, A, A, A, A, A, A},
    {A, 3, A, A, A, A, A, A, A, A, A, A, A, A, A, A, A},
    {A, A, A, A, A, A, A, A, A, A, A, A, A, A, A, A, A},
    {A, 2, A, A, A, A, A, 3, A, A, A, A, A, A, A, A, A},
    {A, 14, A, A, A, A, A, A, 12, A, A, A, A, A, A, A, A},
    {A, 15, A, A, A, A, A, A, 13, A, A, A, A, A, A, A, A},
    {A, 14, A, A, A, A, A, A, A, A, A, A, A, A, A, A, A},
    {A, 15, A, A, A, A, A, A, A, A, A, A, A, A, A, A, A},
    {A, 14, A, A, A, A, A, A, A, A, A, A, A, A, A, A, A},
    {A, 15, A, A, A, A, A, A, A, A, A, A, A, A, A, A, A},
};

// Words of almost any printable characters; no strings, no comments.
const Table kErgo = {
    {1, 2, 1, 8, 1, 8, 1, 1, 9, 1, 1, 0, X, 1, 1, 1, 1},
    {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, A, X, 1, 1, 1, 1},
    {1, 2, 1, 1, 1, 1, 1, 7, 1, 1, 1, A, A, 1, 1, 1, 10},
    {1, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, A, A, 1, 1, 1, 11},
    {1, 1, 1, A, 1, A, 1, 1, 1, 1, 1, A, A, 1, 1, 1, A},
    {A, A, A, A, 6, A, A, A, A, A, A, A, A, A, A, A, A},
    {A, A, A, A, X, A, A, A, A, A, A, A, A, A, A, A, A},
    {1, 3, 1, A, 1, A, 1, 1, 1, 1, 1, A, A, 1, 1, 1, A},
    {1, 1, 1, A, 1, A, 1, 1, 1, 1, 1, A, A, 1, 1, 1, A},
    {1, 2, 1, A, 1, A, 1, 3, 1, 1, 1, A, A, 1, 1, 1, A},
    {A, 14, A, A, A, A, A, A, 12, A, A, A, A, A, A, A, A},
    {A, 15, A, A, A, A, A, A, 13, A, A, A, A, A, A, A, A},
    {A, 14, A, A, A, A, A, A, A, A, A, A, A, A, A, A, A},
    {A, 15, A, A, A, A, A, A, A, A, A, A, A, A, A, A, A},
    {A, 10, A, A, A, A, A, A, A, A, A, A, A, A, A, A, A},
    {A, 11, A, A, A, A, A, A, A, A, A, A, A, A, A, A, A},
};

// The Hugin, MSBN and algebra tables are the general table with a few cells
// changed.
struct Patch {
  int table;
  int state;
  int cls;
  int cell;
};

const Patch kPatches[] = {
    {VYN_LEXIC_HUGIN, 0, 13, L},  // "%" comments out the rest of the line
    {VYN_LEXIC_HUGIN, 14, 1, 10},
    {VYN_LEXIC_HUGIN, 15, 1, 11},
    {VYN_LEXIC_MICROSOFT, 0, 14, 0},  // commas and bars are skipped
    {VYN_LEXIC_MICROSOFT, 0, 15, 0},
    {VYN_LEXIC_MICROSOFT, 14, 1, 10},
    {VYN_LEXIC_MICROSOFT, 15, 1, 11},
    {VYN_LEXIC_ALGEBRA, 0, 8, 8},  // a sign is always a punctuator
};

constexpr int ClassOf(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return (c == 'e' || c == 'E') ? 16 : 0;
  if (c >= '0' && c <= '9') return 1;
  switch (c) {
    case '_': return 2;
    case '/': return 3;
    case '=': return 4;
    case '*': return 5;
    case '#': return 6;
    case '.': return 7;
    case '+':
    case '-': return 8;
    case '"': return 9;
    case '!': case '$': case '&': case '\'': case '(': case ')': case ':': case ';':
    case '<': case '>': case '?': case '[': case '\\': case ']': case '^': case '{':
    case '}': case '~': case '@': case '`':
      return 10;
    case ' ': case '\t': case '\n': case '\0': return 11;
    case '%': return 13;
    case ',': return 14;
    case '|': return 15;
    default: return 12;
  }
}

// The token kind of the state a token ended in; states outside 1..15 are
// answered unchanged.
constexpr int KindOfState(int s) {
  switch (s) {
    case 2:
    case 10:
    case 12:
    case 14:
      return VYN_TOKEN_INTEGER;
    case 3:
    case 11:
    case 13:
    case 15:
      return VYN_TOKEN_REAL_NUMBER;
    default:
      return s;  // 1 and 4 to 9 are their own kinds
  }
}

// Copies n bytes that do not overlap; most tokens are a few characters, so
// short texts are moved in a word or two without a call.
inline void CopyShort(char* to, const char* from, std::size_t n) {
  if (n > 16) {
    std::memcpy(to, from, n);
  } else if (n >= 8) {
    std::memcpy(to, from, 8);
    std::memcpy(to + n - 8, from + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(to, from, 4);
    std::memcpy(to + n - 4, from + n - 4, 4);
  } else {
    for (std::size_t i = 0; i < n; ++i) to[i] = from[i];
  }
}

// A table of 256 bytes, indexed by unsigned char.
struct ByteTable {
  unsigned char of[256];
};

constexpr ByteTable MakeClassTable() {
  ByteTable t{};
  for (int c = 0; c < 256; ++c) t.of[c] = static_cast<unsigned char>(ClassOf(static_cast<unsigned char>(c)));
  return t;
}

constexpr ByteTable kClassOf = MakeClassTable();

// The characters that end a run of plain characters inside a string.
constexpr ByteTable MakeStringStops() {
  ByteTable t{};
  t.of[0] = 1;
  t.of[static_cast<unsigned char>('"')] = 1;
  t.of[static_cast<unsigned char>('\n')] = 1;
  t.of[static_cast<unsigned char>('\r')] = 1;
  t.of[static_cast<unsigned char>('\\')] = 1;
  return t;
}

constexpr ByteTable kStringStops = MakeStringStops();

bool IsContinuationBlank(char c) { return c == ' ' || c == '\t' || c == '\b'; }

int LogWithLine(int code, const char* what, int line) {
  char message[96];
  std::snprintf(message, sizeof message, "ERROR: Line %d : %s", line, what);
  return ErrorH.LogError(code, message);
}

}  // namespace

VYN_lexicalAnalizer::VYN_lexicalAnalizer(int table)
    : transition{},
      stay{},
      endsAtOnce{},
      columnCount(0),
      tokenStart(0),
      scanPosition(0),
      lineEnded(true),
      lineNumber(0),
      textSlot(-1),
      mode(0),
      separators(" \t\n"),
      isSeparator{},
      changes(0),
      cacheFirst(0),
      cacheCount(0),
      cachePosition(-1),
      stopCode(VYN_NO_ERROR) {
  for (char c : separators) isSeparator[static_cast<unsigned char>(c)] = true;
  tokenText.reserve(kTokenTextSize);
  ReadTransitionTable(table);
}

VYN_lexicalAnalizer::~VYN_lexicalAnalizer() = default;

int VYN_lexicalAnalizer::ReadTransitionTable(int table) {
  const Table* source = table == VYN_LEXIC_ERGO ? &kErgo : &kGeneral;
  if (table < VYN_LEXIC_GENERAL || table > VYN_LEXIC_ALGEBRA) return VYN_OUT_OF_RANGE;
  for (int s = 0; s < kStates; s++) {
    for (int c = 0; c < kClasses; c++) transition[s][c] = static_cast<unsigned char>((*source)[s][c]);
  }
  for (const Patch& p : kPatches) {
    if (p.table == table) transition[p.state][p.cls] = static_cast<unsigned char>(p.cell);
  }
  for (int s = 1; s < kStates; s++) {
    for (int c = 1; c < 256; c++) stay[s][c] = transition[s][kClassOf.of[c]] == s ? 1 : 0;
    endsAtOnce[s] = true;
    for (int c = 0; c < kClasses; c++) endsAtOnce[s] = endsAtOnce[s] && transition[s][c] == VYN_LEX_ACCEPT;
  }
  columnCount = kClasses;
  changes++;
  SetFlag(VYN_OBJECT_READY);
  return VYN_NO_ERROR;
}

void VYN_lexicalAnalizer::ResetInput() {
  lineBuffer.clear();
  lineEnded = true;
  lastInputChar = '\0';
  lineNumber = 0;
  tokenStart = 0;
  scanPosition = 0;
  mode = 0;
  stopCode = VYN_NO_ERROR;
  cacheFirst = 0;
  cacheCount = 0;
  cachePosition = -1;
  changes++;
}

int VYN_lexicalAnalizer::AnalyzeFile(const char* path) {
  file.Close();
  ResetInput();
  int res = file.Open(path, VYN_FILE_READ);
  if (res != VYN_NO_ERROR) return res;
  mode = kModeFile;
  res = ReadLine();
  if (res == VYN_END_OF_FILE) {
    return ErrorH.LogError(res, (std::string("READ FILE FAILED: ") + path + " (empty file)").c_str());
  }
  // A byte-order mark that some editors put in front of UTF-8 text (its
  // bytes may come in more than one piece).
  static const std::string kMark = "\xEF\xBB\xBF";
  while (res == VYN_NO_ERROR && !lineEnded && lineBuffer.size() < kMark.size() &&
         kMark.compare(0, lineBuffer.size(), lineBuffer) == 0) {
    res = ExtendLine(0);
  }
  if (res == VYN_NO_ERROR && lineBuffer.compare(0, kMark.size(), kMark) == 0) lineBuffer.erase(0, kMark.size());
  return res;
}

int VYN_lexicalAnalizer::AnalyzeLine(const char* text) {
  if (text == nullptr) return ErrorH.LogError(VYN_OUT_OF_RANGE, "AnalyzeLine: no text given");
  ResetInput();
  // The line ends of a file, so that line comments and strings end alike.
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p != '\r') {
      lineBuffer.push_back(*p);
    } else if (p[1] != '\n') {
      lineBuffer.push_back('\n');
    }
  }
  mode = kModeLine;
  return VYN_NO_ERROR;
}

int VYN_lexicalAnalizer::ReadLine() {
  changes++;
  tokenStart = 0;
  scanPosition = 0;
  // What is left of a line read in part is passed over piece by piece.
  while (!lineEnded) {
    lineBuffer.clear();
    const int res = NextPiece();
    if (res != VYN_NO_ERROR) {
      lineBuffer.clear();
      return res;
    }
  }
  lineBuffer.clear();
  // Counted first, so that a zero byte at its start is reported on it.
  lineNumber++;
  const int res = NextPiece();
  if (res != VYN_NO_ERROR) {
    if (res != VYN_LEXICAL_ERROR) lineNumber--;
    lineBuffer.clear();
  }
  return res;
}

int VYN_lexicalAnalizer::NextPiece() {
  changes++;
  const std::size_t before = lineBuffer.size();
  const int res = file.ReadPiece(lineBuffer, pieceSize, lineEnded);
  if (res != VYN_NO_ERROR) {
    lineEnded = true;
    return res;
  }
  // Nothing given and no end of the line: the file stands on a zero byte.
  if (lineBuffer.size() == before && !lineEnded) {
    lineEnded = true;
    return stopCode = LogWithLine(VYN_LEXICAL_ERROR, "UNKNOWN CHARACTER", lineNumber);
  }
  if (lineBuffer.size() > before) lastInputChar = lineBuffer.back();
  return VYN_NO_ERROR;
}

int VYN_lexicalAnalizer::ExtendLine(std::size_t keepFrom) {
  if (keepFrom > lineBuffer.size()) keepFrom = lineBuffer.size();
  if (keepFrom > 0) {
    lineBuffer.erase(0, keepFrom);
    tokenStart = tokenStart > keepFrom ? tokenStart - keepFrom : 0;
    scanPosition = scanPosition > keepFrom ? scanPosition - keepFrom : 0;
  }
  return NextPiece();
}

int VYN_lexicalAnalizer::AddSeparators(const char* chars) {
  if (chars == nullptr) return VYN_OUT_OF_RANGE;
  separators += chars;
  for (const char* c = chars; *c != '\0'; ++c) isSeparator[static_cast<unsigned char>(*c)] = true;
  changes++;
  return VYN_NO_ERROR;
}

int VYN_lexicalAnalizer::GetToken(VYN_token* token) {
  if (token == nullptr) return ErrorH.LogError(VYN_OUT_OF_RANGE, "GetToken: no token given");
  if (columnCount == 0) {
    return ErrorH.LogError(VYN_OBJECT_NOT_READY, "ERROR: the lexical analyser has no transition table");
  }
  bool pending = (mode & kModePending) != 0;
  if (pending || (cachePosition >= 0 && cachePosition < cacheCount - 1)) {
    *token = cache[CacheSlot(cachePosition)];
    return VYN_NO_ERROR;
  }
  if (stopCode != VYN_NO_ERROR) {
    token->kind = VYN_TOKEN_NONE;
    token->text = tokenText.c_str();
    token->length = static_cast<int>(tokenText.size());
    return stopCode;
  }
  return Scan(token);
}

bool VYN_lexicalAnalizer::AppendToText(const char* text, std::size_t n) {
  const std::size_t room = static_cast<std::size_t>(kTokenTextSize - 1) - tokenText.size();
  if (n > room) {
    tokenText.append(text, room);
    return false;
  }
  tokenText.append(text, n);
  return true;
}

int VYN_lexicalAnalizer::RefuseLongToken(VYN_token* token) {
  // Refused rather than cut: a cut identifier or string would silently stand
  // for another one. The analysis stops here.
  stopCode = LogWithLine(VYN_LEXICAL_ERROR, "TOKEN TOO LONG", lineNumber);
  token->kind = VYN_TOKEN_NONE;
  token->text = tokenText.c_str();
  token->length = static_cast<int>(tokenText.size());
  return stopCode;
}

inline void VYN_lexicalAnalizer::CommitCacheEntry(int slot, int kind, bool hasText, std::size_t n,
                                                  int length, VYN_token* token) {
  TextBuffer& target = cachedTexts[slot];
  target.text[n] = '\0';
  target.size = n;
  // A full cache drops its oldest entry (whose slot this is).
  if (cacheCount == kCacheSize) {
    cacheFirst = CacheSlot(1);
  } else {
    cacheCount++;
  }
  const VYN_token entry{kind, hasText ? target.text.get() : nullptr, length};
  cache[slot] = entry;
  cachePosition = cacheCount - 1;
  *token = entry;
}

int VYN_lexicalAnalizer::Scan(VYN_token* token) {
  constexpr std::size_t kLongest = static_cast<std::size_t>(kTokenTextSize - 1);
  changes++;
  for (;;) {
    // Taken again on every round: reading a line may move the buffer.
    const char* buf = lineBuffer.c_str();
    std::size_t start = tokenStart;
    while (isSeparator[static_cast<unsigned char>(buf[start])]) start++;
    tokenStart = start;
    if (buf[start] == '\0') {
      if ((mode & kModeFile) == 0) return VYN_NO_MORE_TOKENS;
      // The rest of a line that goes on, or the next line.
      int read = lineEnded ? ReadLine() : ExtendLine(start);
      if (read == VYN_END_OF_FILE) return VYN_NO_MORE_TOKENS;
      // A read error (logged by the file) ends the input as an error.
      if (read != VYN_NO_ERROR) {
        SettleTokenText();
        return stopCode = read;
      }
      continue;
    }

    // The automaton. A token is the characters from tokenStart to p; the
    // cells of state 0 that skip a character move tokenStart past it.
    std::size_t p = start;
    int s = 0;
    int cell = 0;
    char c = '\0';
    for (;;) {
      c = buf[p];
      cell = transition[s][kClassOf.of[static_cast<unsigned char>(c)]];
      if (cell == 0) {
        // The zero byte ends the buffer: the outer round reads on or stops.
        if (c == '\0') break;
        tokenStart = ++p;
        continue;
      }
      if (cell >= kStates || c == '\0') break;
      s = cell;
      if (endsAtOnce[s]) {
        // A state that accepts whatever comes next (a punctuator).
        p++;
        cell = VYN_LEX_ACCEPT;
        break;
      }
      // This character and those after it that keep the state.
      std::size_t end = p + 1;
      const unsigned char* keeps = stay[s];
      while (keeps[static_cast<unsigned char>(buf[end])] != 0) end++;
      if (end - tokenStart > kLongest) {
        // The character at the limit would make the token too long.
        scanPosition = tokenStart + kLongest;
        textSlot = -1;
        tokenText.assign(buf + tokenStart, kLongest);
        return RefuseLongToken(token);
      }
      p = end;
    }
    scanPosition = p;
    if (c == '\0' && !lineEnded) {
      // The piece ends inside the token (or before what decides its end):
      // the token is scanned again from its start with the next piece.
      int read = ExtendLine(tokenStart);
      if (read != VYN_NO_ERROR) {
        SettleTokenText();
        return stopCode = read;
      }
      continue;
    }
    if (cell == 0) continue;

    if (cell != VYN_LEX_ACCEPT && cell >= kStates) {
      // The token text holds what the automaton read before the action.
      textSlot = -1;
      tokenText.assign(buf + tokenStart, p - tokenStart);
    }
    int res = VYN_NO_ERROR;
    switch (cell) {
      case VYN_LEX_STRING:
        res = AnalyzeString();
        // A string that could not be had whole: too long, or cut by a zero
        // byte or a read error (already logged).
        if (res == VYN_LEXICAL_ERROR && stopCode == VYN_NO_ERROR) return RefuseLongToken(token);
        if (res != VYN_NO_ERROR) return res;
        res = CacheToken(VYN_TOKEN_STRING, tokenText.data(), tokenText.size(),
                         static_cast<int>(tokenText.size()), token);
        if (res == VYN_NO_ERROR) mode |= kModePending;
        return res;
      case VYN_LEX_LINE_COMMENT:
        res = SkipComment1();
        break;
      case VYN_LEX_BLOCK_COMMENT:
        res = SkipComment2();
        break;
      case VYN_LEX_NESTED_COMMENT:
        res = SkipComment3();
        break;
      case VYN_LEX_ERROR:
        // The text holds the character too, one more than the length.
        tokenText.push_back(c);
        token->kind = VYN_TOKEN_NONE;
        token->text = tokenText.c_str();
        token->length = static_cast<int>(p - tokenStart);
        return LogWithLine(VYN_LEXICAL_ERROR, "UNKNOWN CHARACTER", lineNumber);
      default: {
        // Accept (also a state cell met on the zero byte): the token ends
        // before this character.
        const std::size_t n = p - tokenStart;
        const int slot = CacheSlot(cacheCount < kCacheSize ? cacheCount : 0);
        TextBuffer& target = cachedTexts[slot];
        if (n <= target.capacity && slot != textSlot && target.text) {
          // The common case of CacheToken: the slot's buffer holds the text.
          CopyShort(target.text.get(), buf + tokenStart, n);
          CommitCacheEntry(slot, KindOfState(s), true, n, static_cast<int>(n), token);
        } else {
          res = CacheToken(KindOfState(s), buf + tokenStart, n, static_cast<int>(n), token);
          if (res != VYN_NO_ERROR) return res;
        }
        // The token text is now the new entry's (copied only when needed).
        textSlot = CacheSlot(cachePosition);
        mode |= kModePending;
        return VYN_NO_ERROR;
      }
    }
    if (res != VYN_NO_ERROR) return res;
  }
}

int VYN_lexicalAnalizer::NextStringLine() {
  if ((mode & kModeFile) == 0) return UnterminatedString();
  const int res = ReadLine();
  if (res == VYN_NO_ERROR) return VYN_NO_ERROR;
  if (res == VYN_OUT_OF_MEMORY) return stopCode = res;
  return stopCode != VYN_NO_ERROR ? stopCode : UnterminatedString();
}

int VYN_lexicalAnalizer::NoNextLine(int read, int atEnd) {
  if (stopCode == VYN_LEXICAL_ERROR) return stopCode;
  // The file logged that it could not hold the line: the input stops here.
  if (read == VYN_OUT_OF_MEMORY) return stopCode = read;
  return atEnd;
}

int VYN_lexicalAnalizer::UnterminatedString() {
  return ErrorH.LogError(VYN_UNEXPECTED_END_OF_FILE,
                         "ERROR: UNEXPECTED END OF FILE. UNTERMINATED STRING");
}

int VYN_lexicalAnalizer::ExtendString(std::size_t& p) {
  // The string's start stays while the part of it in the buffer is short,
  // so that a string that the input ends in is met again from its start;
  // a longer one (blanks after a continuation, which are not kept) lets
  // its start go.
  const std::size_t keep = p - tokenStart <= kStringKept ? tokenStart : p;
  const int res = ExtendLine(keep);
  p -= keep;
  return res;
}

int VYN_lexicalAnalizer::AnalyzeString() {
  changes++;
  const char* buf = lineBuffer.c_str();
  tokenText.clear();
  std::size_t p = scanPosition + 1;
  // After a continuation escape blanks, tabs and backspaces are dropped, across
  // line breaks, until another character comes.
  bool continuation = false;
  for (;;) {
    char c = buf[p];
    if (c == '\0' && !lineEnded) {
      // The line goes on in its next piece.
      const int res = ExtendString(p);
      if (res != VYN_NO_ERROR) return res;
      buf = lineBuffer.c_str();
      continue;
    }
    if (continuation) {
      if (IsContinuationBlank(c)) {
        p++;
        continue;
      }
      if (c == '\n') {
        const int res = NextStringLine();
        if (res != VYN_NO_ERROR) return res;
        buf = lineBuffer.c_str();
        p = 0;
        continue;
      }
      continuation = false;
    }
    if (c == '\0') return UnterminatedString();
    if (c == '"') {
      scanPosition = p + 1;
      return VYN_NO_ERROR;
    }
    if (c == '\n' || c == '\r') {
      const int res = NextStringLine();
      if (res != VYN_NO_ERROR) return res;
      buf = lineBuffer.c_str();
      p = 0;
      continue;
    }
    if (c != '\\') {
      // A run of plain characters at once.
      std::size_t end = p + 1;
      while (kStringStops.of[static_cast<unsigned char>(buf[end])] == 0) end++;
      if (!AppendToText(buf + p, end - p)) return VYN_LEXICAL_ERROR;
      p = end;
      continue;
    }
    char next = buf[p + 1];
    char stored = '\0';
    bool storeBoth = false;
    switch (next) {
      case '\0':
        if (!lineEnded) {
          // The escaped character comes with the next piece.
          const int res = ExtendString(p);
          if (res != VYN_NO_ERROR) return res;
          buf = lineBuffer.c_str();
          continue;
        }
        return UnterminatedString();
      case 't': stored = '\t'; break;
      case 'r': stored = '\r'; break;
      case 'n': stored = '\n'; break;
      case 'b': stored = '\b'; break;
      case '\\':
      case '"': stored = next; break;
      case '\n': {
        const int res = NextStringLine();
        if (res != VYN_NO_ERROR) return res;
        buf = lineBuffer.c_str();
        p = 0;
        continuation = true;
        continue;
      }
      case ' ':
      case '\t':
      case '\b':
      case '\r':
        continuation = true;
        break;
      case '|':
        break;
      default:
        storeBoth = true;
        break;
    }
    if (storeBoth && !AppendToText("\\", 1)) return VYN_LEXICAL_ERROR;
    const char kept = storeBoth ? next : stored;
    if ((stored != '\0' || storeBoth) && !AppendToText(&kept, 1)) return VYN_LEXICAL_ERROR;
    p += 2;
  }
}

int VYN_lexicalAnalizer::SkipComment1() {
  changes++;
  if ((mode & kModeFile) != 0) {
    // The rest of the line, in pieces, and on to the next one.
    const int read = ReadLine();
    if (read == VYN_NO_ERROR) return VYN_NO_ERROR;
    return NoNextLine(read, VYN_NO_MORE_TOKENS);
  }
  const char* buf = lineBuffer.c_str();
  const char* lf = std::strchr(buf + scanPosition, '\n');
  if (lf == nullptr) return VYN_NO_MORE_TOKENS;
  scanPosition = static_cast<std::size_t>(lf - buf) + 1;
  tokenStart = scanPosition;
  return VYN_NO_ERROR;
}

int VYN_lexicalAnalizer::SkipComment2() {
  changes++;
  std::size_t p = scanPosition;
  for (;;) {
    const char* buf = lineBuffer.c_str();
    const char* end = std::strstr(buf + p, "*/");
    if (end != nullptr) {
      scanPosition = static_cast<std::size_t>(end - buf) + 2;
      tokenStart = scanPosition;
      return VYN_NO_ERROR;
    }
    if (!lineEnded) {
      // The last character may be the asterisk of the end.
      const std::size_t size = lineBuffer.size();
      const int res = ExtendLine(size > p + 1 ? size - 1 : p);
      if (res != VYN_NO_ERROR) return res;
      p = 0;
      continue;
    }
    if ((mode & kModeFile) == 0) return VYN_NO_MORE_TOKENS;
    const int read = ReadLine();
    if (read != VYN_NO_ERROR) {
      if (stopCode == VYN_LEXICAL_ERROR || read == VYN_OUT_OF_MEMORY) return NoNextLine(read, read);
      return ErrorH.LogError(VYN_UNEXPECTED_END_OF_FILE, "ERROR: UNEXPECTED END OF FILE. UNMATCHED '/*'");
    }
    p = 0;
  }
}

int VYN_lexicalAnalizer::SkipComment3() {
  changes++;
  std::size_t p = scanPosition;
  int depth = 1;
  for (;;) {
    const char* buf = lineBuffer.c_str();
    const std::size_t size = lineBuffer.size();
    // buf[p + 1] is readable whenever buf[p] is not the terminator. The last
    // character of a piece waits for the next one, which may complete its
    // pair.
    while (buf[p] != '\0' && (lineEnded || p + 1 < size)) {
      if (buf[p] == '/' && buf[p + 1] == '#') {
        depth++;
        p += 2;
      } else if (buf[p] == '#' && buf[p + 1] == '/') {
        p += 2;
        if (--depth == 0) {
          scanPosition = p;
          tokenStart = p;
          return VYN_NO_ERROR;
        }
      } else {
        p++;
      }
    }
    if (!lineEnded) {
      const int res = ExtendLine(p);
      if (res != VYN_NO_ERROR) return res;
      p = 0;
      continue;
    }
    if ((mode & kModeFile) == 0) return VYN_NO_MORE_TOKENS;
    const int read = ReadLine();
    if (read != VYN_NO_ERROR) {
      if (stopCode == VYN_LEXICAL_ERROR || read == VYN_OUT_OF_MEMORY) return NoNextLine(read, read);
      return ErrorH.LogError(VYN_UNEXPECTED_END_OF_FILE, "ERROR: UNEXPECTED END OF FILE. UNMATCHED '/#'");
    }
    p = 0;
  }
}

int VYN_lexicalAnalizer::Match() {
  changes++;
  if (cachePosition >= 0 && cachePosition < cacheCount - 1) {
    cachePosition++;
    mode |= kModePending;
  } else {
    mode &= ~kModePending;
    tokenStart = scanPosition;
  }
  return VYN_NO_ERROR;
}

int VYN_lexicalAnalizer::PushBackToken() {
  changes++;
  if (cachePosition <= 0) return VYN_OUT_OF_RANGE;
  cachePosition--;
  return VYN_NO_ERROR;
}

int VYN_lexicalAnalizer::CheckCache(VYN_token* token) const {
  if (token == nullptr || cachePosition < 0 || cachePosition >= cacheCount - 1) return VYN_OUT_OF_RANGE;
  *token = cache[CacheSlot(cachePosition)];
  return VYN_NO_ERROR;
}

int VYN_lexicalAnalizer::GetLastCachedToken(VYN_token* token) const {
  if (token == nullptr || cachePosition < 0) return VYN_OUT_OF_RANGE;
  *token = cache[CacheSlot(cachePosition)];
  return VYN_NO_ERROR;
}

int VYN_lexicalAnalizer::AddTokenToCache(const VYN_token* token) {
  if (token == nullptr) return VYN_OUT_OF_RANGE;
  const std::size_t n = token->text != nullptr ? std::strlen(token->text) : 0;
  VYN_token delivered;
  return CacheToken(token->kind, token->text, n, token->length, &delivered);
}

int VYN_lexicalAnalizer::CacheToken(int kind, const char* text, std::size_t n, int length,
                                    VYN_token* token) {
  // A full cache drops its oldest entry and reuses its slot.
  const int slot = CacheSlot(cacheCount < kCacheSize ? cacheCount : 0);
  TextBuffer& target = cachedTexts[slot];
  if (!target.text || n > target.capacity) {
    // A new buffer first, so that a failed allocation leaves the cache as it
    // was (and a text taken from the old buffer stays readable).
    std::size_t capacity = target.capacity * 2;
    if (capacity < n) capacity = n;
    if (capacity < 32) capacity = 32;
    std::unique_ptr<char[]> grown(new (std::nothrow) char[capacity + 1]);
    if (!grown) return VYN_OUT_OF_MEMORY;
    if (n > 0) std::memcpy(grown.get(), text, n);
    if (slot == textSlot) SettleTokenText();
    target.text = std::move(grown);
    target.capacity = capacity;
  } else {
    if (slot == textSlot) SettleTokenText();
    // memmove: the text may come from this very buffer.
    if (n > 0) std::memmove(target.text.get(), text, n);
  }
  CommitCacheEntry(slot, kind, text != nullptr, n, length, token);
  changes++;
  return VYN_NO_ERROR;
}

void VYN_lexicalAnalizer::SettleTokenText() {
  if (textSlot < 0) return;
  tokenText.assign(cachedTexts[textSlot].text.get(), cachedTexts[textSlot].size);
  textSlot = -1;
}

int VYN_lexicalAnalizer::GetEntryType(const char* c) {
  return ClassOf(c == nullptr ? 0 : static_cast<unsigned char>(*c));
}

int VYN_lexicalAnalizer::IdentifyTokenType(int s) { return KindOfState(s); }

int VYN_lexicalAnalizer::RestOfLineIsEmpty() {
  changes++;
  for (;;) {
    const char* buf = lineBuffer.c_str();
    while (isSeparator[static_cast<unsigned char>(buf[tokenStart])]) tokenStart++;
    if (buf[tokenStart] != '\0') return 0;
    if (lineEnded) return 1;
    // The line goes on; a zero byte (logged) is not empty.
    if (ExtendLine(tokenStart) != VYN_NO_ERROR) return 0;
  }
}

int VYN_lexicalAnalizer::ReadText(const char* stop, std::string& text) { return PassText(stop, &text, nullptr); }

int VYN_lexicalAnalizer::SkipText(const char* stop, VYN_textSpan& span) {
  span = VYN_textSpan();
  return PassText(stop, nullptr, &span);
}

int VYN_lexicalAnalizer::PassText(const char* stop, std::string* text, VYN_textSpan* span) {
  if (stop == nullptr || stop[0] == '\0') return VYN_OUT_OF_RANGE;
  if ((mode & kModePending) != 0 || cachePosition != cacheCount - 1) return VYN_OUT_OF_RANGE;
  if (stopCode != VYN_NO_ERROR) return stopCode;
  changes++;
  cacheFirst = 0;
  cacheCount = 0;
  cachePosition = -1;
  const std::size_t stopLength = std::strlen(stop);
  std::size_t kept = 0;
  // Hands the characters [tokenStart, end) over and moves past them; false
  // when a kept text would grow past its limit (logged; the analysis stops).
  auto pass = [&](std::size_t end) {
    if (end > tokenStart) {
      if (text != nullptr) {
        if (end - tokenStart > maxTextSize - kept) {
          text->append(lineBuffer, tokenStart, maxTextSize - kept);
          stopCode = LogWithLine(VYN_LEXICAL_ERROR, "TOKEN TOO LONG", lineNumber);
          return false;
        }
        text->append(lineBuffer, tokenStart, end - tokenStart);
        kept += end - tokenStart;
      }
      if (span != nullptr) {
        if (span->length == 0) span->first = lineBuffer[tokenStart];
        span->last = lineBuffer[end - 1];
        span->length += end - tokenStart;
      }
    }
    tokenStart = end;
    scanPosition = end;
    return true;
  };
  for (;;) {
    const std::size_t at = lineBuffer.find(stop, tokenStart);
    if (at != std::string::npos) return pass(at) ? VYN_NO_ERROR : stopCode;
    const std::size_t size = lineBuffer.size();
    if (!lineEnded) {
      // The stop text may begin in the last characters: they wait for the
      // next piece.
      const std::size_t keep = size > tokenStart + stopLength - 1 ? size - (stopLength - 1) : tokenStart;
      if (!pass(keep)) return stopCode;
      const int res = ExtendLine(keep);
      if (res != VYN_NO_ERROR) return res;
      continue;
    }
    if (!pass(size)) return stopCode;
    if ((mode & kModeFile) == 0) return VYN_NO_MORE_TOKENS;
    const int read = ReadLine();
    if (read != VYN_NO_ERROR) return NoNextLine(read, VYN_NO_MORE_TOKENS);
  }
}

int VYN_lexicalAnalizer::IsExponent(char c) { return c == 'E' || c == 'e'; }

int VYN_lexicalAnalizer::IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

int VYN_lexicalAnalizer::IsNumber(char c) { return c >= '0' && c <= '9'; }

int VYN_lexicalAnalizer::IsSeparator(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\0'; }

int VYN_lexicalAnalizer::IsPunctuator(char c) {
  return c != '\0' && std::strchr("!#$%&'()*+,-./:;<=>?[\\]^{}~@`|", c) != nullptr;
}
