/*
 * Shared machinery of the text network formats, in two halves. The reader pulls tokens from a
 * lexical analyser by peeking, matches them against expected kinds and texts, and reads fields,
 * lists and node blocks. It logs errors with the current line, and once inputStop holds an input
 * error it stays silent about what follows from it. The writer checks the whole network before any
 * file is opened, then writes fields and lists through outputFile with its line-breaking rules.
 * VYN_safeOutput carries every write: it either fills a new temporary file beside the target and
 * renames it into place, or buffers in memory and writes in place at Finish. ProbeFile may leave
 * an open analyser that the next StartNetwork on the same path reuses.
 */
#include "formats/text/fileformat.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <unordered_set>

#include "foundation/dmatrix.h"
#include "foundation/doublearray.h"
#include "foundation/errorstrings.h"
#include "foundation/general.h"
#include "foundation/idarray.h"
#include "foundation/intarray.h"
#include "foundation/stringarray.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodedef.h"
#include "network/submodel.h"

namespace {

// The file that a symbolic link finally names, followed link by link so that
// a dangling link gives the missing file it points to; a path that is no link
// is its own answer. Empty for a loop of links or a link that cannot be read.
std::string FinalLinkTarget(const std::string& path) {
  std::string current = path;
  // At most 40 links are followed; a longer chain is taken for a loop and gives the empty answer.
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    // lstat looks at the link itself, not at what it names. A path whose lstat fails, because
    // nothing exists there, is returned as it stands, so a dangling link yields the missing name
    // it points to.
    if (lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
    // For a link, st_size is the length of its text, but the link can change before readlink runs.
    // The 256 spare bytes leave room for that, and a result that fills the whole buffer is treated
    // as cut short.
    std::string link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 0) + 256, '\0');
    ssize_t n = readlink(current.c_str(), &link[0], link.size());
    if (n < 0 || static_cast<std::size_t>(n) >= link.size()) return std::string();
    link.resize(static_cast<std::size_t>(n));
    // An empty link text names nothing to follow.
    if (link.empty()) return std::string();
    if (link[0] == '/') {
      current = link;
    } else {
      // A relative link is resolved against the folder of the link that holds it. For current
      // "/a/b/lnk" with text "c/d" the next path is "/a/b/c/d"; for current "lnk" without a slash
      // it is "c/d" itself, taken from the working folder.
      const std::size_t slash = current.find_last_of('/');
      current = slash == std::string::npos ? link : current.substr(0, slash + 1) + link;
    }
  }
  return std::string();
}

// A number for the next temporary file of this process: a counter mixed with
// the clock, so that names of different processes, or of a process that
// reuses an id, do not follow the same sequence.
unsigned long long NextTemporaryNumber() {
  // One counter for the whole process, shared by all threads.
  static std::atomic<unsigned long long> counter{0};
  struct timespec now = {0, 0};
  clock_gettime(CLOCK_REALTIME, &now);
  // fetch_add gives each call its own count even across threads. The multiplication spreads
  // consecutive counts over many bits.
  unsigned long long x = counter.fetch_add(1) * 0x9E3779B97F4A7C15ULL;
  // The seconds are shifted by 30 because tv_nsec stays below 10^9, which is less than 2^30. The
  // two parts then overlap only in how the mix combines them.
  x ^= static_cast<unsigned long long>(now.tv_nsec) ^ (static_cast<unsigned long long>(now.tv_sec) << 30);
  // A final mix (splitmix64) spreads the bits over the whole number.
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
  return x ^ (x >> 31);
}

// Creates a file of a new name in the folder of `target`, so that a rename
// can put it in the target's place, with the owner (where the process may)
// and the mode of the existing target `existing` (null: a new file, with the
// process's default mode). The name holds the process id and a number never
// used before by the process; a name that exists (another writer's, or one
// left by a process that ended) is passed over for the next. Its
// descriptor, open for writing, with its name in `temp`; -1 with errno set
// when none can be made (a missing or read-only folder). `temp` is set only
// once the file exists, and nothing throws after that.
int CreateTemporaryFile(const std::string& target, const struct stat* existing, std::string& temp) {
  // The stem lies in the target's folder. For target "/d/net.erg" and process 42 it is
  // "/d/.vyn42_"; for "net.erg" without a slash it is ".vyn42_" in the working folder.
  const std::size_t slash = target.find_last_of('/');
  std::string name(target, 0, slash == std::string::npos ? 0 : slash + 1);
  name += ".vyn" + std::to_string(static_cast<long>(getpid())) + "_";
  const std::size_t stemLength = name.size();
  char number[24];
  // Room for the number, so that no name of the loop allocates.
  name.reserve(stemLength + sizeof number + 4);
  for (int attempt = 0; attempt < 10000; ++attempt) {
    // Sixteen hex digits, zero-padded, so every name of one process has the same length.
    std::snprintf(number, sizeof number, "%016llx", NextTemporaryNumber());
    name.resize(stemLength);
    name += number;
    name += ".tmp";
    // O_EXCL makes the open fail when the name already exists, so an existing file is never taken
    // over. The 0666 is further reduced by the process's umask.
    int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      // Name taken: try the next number.
      if (errno == EEXIST) continue;
      // Any other failure ends the search at once, and errno keeps its reason.
      return -1;
    }
    temp.swap(name);
    if (existing != nullptr) {
      // Only a privileged process may give a file away; otherwise the new
      // file stays the writer's. The mode comes after, since a change of
      // owner clears the set-id bits.
      if (fchown(fd, existing->st_uid, existing->st_gid) != 0) {
        // not permitted: the file stays the writer's
      }
      // Only the permission, set-id and sticky bits are copied; the file-type bits of st_mode are
      // masked off.
      fchmod(fd, existing->st_mode & 07777);
    }
    return fd;
  }
  // Ten thousand names in a row were taken; this is reported as EEXIST.
  errno = EEXIST;
  return -1;
}

// Writes all `size` bytes to fd: 0, or the errno of the failed write. A
// reader that goes away (a FIFO, a pipe) makes the write fail with EPIPE
// instead of ending the process with SIGPIPE.
int WriteAll(int fd, const char* data, std::size_t size) {
  sigset_t pipeSignal, saved;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  // SIGPIPE is blocked only for the calling thread, and only until the saved mask is restored at
  // the end.
  pthread_sigmask(SIG_BLOCK, &pipeSignal, &saved);
  // A SIGPIPE already pending before the write belongs to someone else and must not be consumed
  // below.
  const bool wasPending = [&] {
    sigset_t pending;
    return sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
  }();
  int error = 0;
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    // A write interrupted before it wrote anything is retried.
    if (n < 0 && errno == EINTR) continue;
    // A write that returns 0 for a non-empty request is reported as EIO, so the loop cannot spin
    // without progress.
    if (n <= 0) {
      error = n < 0 ? errno : EIO;
      break;
    }
    // Partial writes advance through the data until every byte is written.
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  if (error == EPIPE && !wasPending) {
    // Take the SIGPIPE this write raised, so that it does not arrive later.
    const struct timespec none = {0, 0};
    while (sigtimedwait(&pipeSignal, nullptr, &none) < 0 && errno == EINTR) {
    }
  }
  // The caller's signal mask is restored on every path, including after a failure.
  pthread_sigmask(SIG_SETMASK, &saved, nullptr);
  return error;
}

// Whether word starts with the `count` characters of text (which holds no
// zero byte), ignoring ASCII case.
bool StartsWithNoCase(const char* word, const char* text, std::size_t count) {
  // A shorter word stops the loop at its terminator, which never equals a character of text. No
  // byte past the word's end is read.
  for (std::size_t i = 0; i < count; ++i) {
    // Files mostly write keywords as the readers spell them: equal bytes
    // need no case folding.
    if (word[i] != text[i] && VYN_fileFormat::LowerAscii(word[i]) != VYN_fileFormat::LowerAscii(text[i])) {
      return false;
    }
  }
  return true;
}

// Whether word equals the `count` characters of text (which holds no zero
// byte): exactly, or ignoring ASCII case. Neither text is measured first:
// most words differ at their first character.
bool EqualsText(const char* word, const char* text, std::size_t count, bool exact) {
  // For word "abc", text "ab" and count 2, both loops pass, but word[2] is 'c', so the final test
  // refuses it.
  if (exact) {
    for (std::size_t i = 0; i < count; ++i) {
      if (word[i] != text[i]) return false;
    }
  } else if (!StartsWithNoCase(word, text, count)) {
    return false;
  }
  // The word must end exactly where the compared characters end.
  return word[count] == '\0';
}

// The name of a token kind in "... expected" messages; null for a kind that
// has no such name.
const char* KindName(int kind) {
  switch (kind) {
    case VYN_TOKEN_IDENTIFIER:
      return "Identifier";
    case VYN_TOKEN_INTEGER:
      return "Integer";
    case VYN_TOKEN_REAL_NUMBER:
      return "Real Number";
    case VYN_TOKEN_PUNCTUATOR:
      return "Punctuator";
    case VYN_TOKEN_STRING:
      return "String";
    default:
      return nullptr;
  }
}

// Gives "'='" for a given text, otherwise the kind's name, such as "Integer", and "" for a kind
// with no name.
std::string Expectation(int kind, const char* text) {
  if (text != nullptr) return std::string("'") + text + "'";
  const char* name = KindName(kind);
  return name != nullptr ? name : "";
}

// The escape of a character in written strings, or 0 when it is written as
// it is.
char EscapeOf(char c) {
  // Tab, newline, carriage return, quote and backslash become a backslash pair such as \t; every
  // other character is written as it is.
  switch (c) {
    case '\t':
      return 't';
    case '\n':
      return 'n';
    case '\r':
      return 'r';
    case '"':
      return '"';
    case '\\':
      return '\\';
    default:
      return 0;
  }
}

// Number of items a list writer writes: the capacity or the item count.
int CountOf(int size, int items, int whole) { return whole != 0 ? size : items; }

}  // namespace

// A nonzero caseFlag makes CompareToken match words exactly, case included.
VYN_fileFormat::VYN_fileFormat(VYN_network* net) : network(net), caseFlag(1) {
  token.kind = VYN_TOKEN_NONE;
  token.text = nullptr;
  token.length = 0;
  message[0] = '\0';
  SetFlag(VYN_OBJECT_READY);
}

// The output file is closed and the analyser dropped, so an unfinished read or write leaves
// nothing open.
VYN_fileFormat::~VYN_fileFormat() {
  outputFile.Close();
  analyzer.reset();
}

bool VYN_fileFormat::SuppressIdInUse() const { return false; }

bool VYN_fileFormat::SuppressAcyclic() const { return false; }

void VYN_fileFormat::SetUserExtension(void*) {}

// A format without a lexical table accepts any file unread. Otherwise the start of the network is
// read. On success the analyser stays open and the path is kept, so the read that follows
// continues from there; on failure the analyser is dropped.
int VYN_fileFormat::ProbeFile(const char* path) {
  if (InputTable() == 0) return VYN_NO_ERROR;
  int res = StartNetwork(path);
  if (res != VYN_NO_ERROR) {
    EndAnalyser();
    return res;
  }
  KeepProbedInput(path);
  return VYN_NO_ERROR;
}

void VYN_fileFormat::KeepProbedInput(const char* path) {
  // A null path keeps nothing.
  probedInput = path != nullptr;
  if (probedInput) probedPath = path;
}

// The kept input can be taken only once: the flag is cleared whatever the answer, so a later
// StartNetwork opens the file again.
bool VYN_fileFormat::TakeProbedInput(const char* path) {
  const bool taken = probedInput && path != nullptr && probedPath == path;
  probedInput = false;
  return taken;
}

int VYN_fileFormat::InputTable() const { return 0; }

int VYN_fileFormat::PrepareInput() { return VYN_NO_ERROR; }

int VYN_fileFormat::StartsNetwork() { return 1; }

int VYN_fileFormat::StartNetwork(const char* path) {
  // The probe's analyser is reused only for the same path and only while it still exists.
  if (TakeProbedInput(path) && analyzer != nullptr) return VYN_NO_ERROR;
  int res = StartAnalyser(InputTable(), path);
  // PrepareInput runs only after the analyser has opened the file.
  if (res == VYN_NO_ERROR) res = PrepareInput();
  if (res != VYN_NO_ERROR) return res;
  // A first token that cannot be lexed is a failed read (logged by the
  // analyser); an input of comments and blanks, or one that starts with
  // anything but this format's opening, holds no network. The writers write
  // the opening for an empty network too.
  res = Peek();
  if (res != VYN_NO_ERROR && res != VYN_NO_MORE_TOKENS) return res;
  // StartsNetwork decides from the peeked first token; the base accepts any token.
  if (res == VYN_NO_MORE_TOKENS || StartsNetwork() != 1) {
    const std::string text = std::string("No network found in ") + (path != nullptr ? path : "");
    return ErrorH.LogError(VYN_OUT_OF_RANGE, text.c_str());
  }
  return VYN_NO_ERROR;
}

// Analyser and tokens

int VYN_fileFormat::StartAnalyser(int table, const char* path) {
  // Dropping the old analyser also clears the probe flag and the input stop, so each analysis
  // starts clean.
  EndAnalyser();
  // With nothrow, a failed allocation gives a null pointer instead of an exception.
  analyzer.reset(new (std::nothrow) VYN_lexicalAnalizer(table));
  if (!analyzer) {
    ErrorH.LogError(VYN_OUT_OF_MEMORY);
    // The analyser cannot start, and the read is marked stopped for want of memory.
    return NoteOutOfMemory();
  }
  return analyzer->AnalyzeFile(path);
}

void VYN_fileFormat::EndAnalyser() {
  // Every token field pointing into the analyser's text is cleared together with it, so no field
  // is left pointing at freed text.
  analyzer.reset();
  probedInput = false;
  inputStop = VYN_NO_ERROR;
  tokenText = "";
  tokenLength = 0;
  heldChanges = 0;
  token.kind = VYN_TOKEN_NONE;
  token.text = nullptr;
  token.length = 0;
}

// 0 when no analyser is open.
int VYN_fileFormat::GetLineNumber() const { return analyzer ? analyzer->GetLineNumber() : 0; }

// Fetches the next token into token without moving past it. Once inputStop is set, every later
// peek returns that stop code without asking the analyser again.
int VYN_fileFormat::PeekNext() {
  VYN_token next;
  int res = inputStop;
  if (res == VYN_NO_ERROR) {
    // With no analyser open the peek fails with VYN_OUT_OF_RANGE.
    res = analyzer ? analyzer->GetToken(&next) : VYN_OUT_OF_RANGE;
    // Without memory for the next token the read cannot go on either: a
    // block would seem to end there.
    if (res == VYN_OUT_OF_MEMORY) LogFileReadingError(res, nullptr);
  }
  // Only these three codes stop the input for good. Other failures, such as running out of tokens,
  // leave later peeks free to ask again.
  if (res == VYN_LEXICAL_ERROR || res == VYN_UNEXPECTED_END_OF_FILE || res == VYN_FILE_IO_FAILED) {
    // The analyser (or the file) logged why the input cannot be read on.
    inputStop = res;
  }
  // After a failed peek the token is NONE with empty text, so comparisons fail and messages show
  // an empty token.
  if (res != VYN_NO_ERROR) {
    tokenText = "";
    tokenLength = 0;
    heldChanges = 0;
    token.kind = VYN_TOKEN_NONE;
    token.text = tokenText;
    token.length = 0;
    return res;
  }
  // The analyser's cached copy, not copied again: only a peek makes the
  // analyser cache new tokens, and it keeps the last five.
  tokenText = next.text != nullptr ? next.text : "";
  tokenLength = next.text != nullptr ? analyzer->GetTextLength() : 0;
  heldChanges = analyzer->GetChangeCount();
  token.kind = next.kind;
  token.text = tokenText;
  token.length = static_cast<int>(tokenLength);
  return VYN_NO_ERROR;
}

void VYN_fileFormat::SetMessage(const std::string& text) {
  std::size_t n = text.size();
  // Longer text is cut to kMessageSize - 1 characters, leaving room for the terminator.
  if (n > static_cast<std::size_t>(kMessageSize - 1)) n = kMessageSize - 1;
  std::memcpy(message, text.data(), n);
  message[n] = '\0';
}

// The expected text is compared with the token's length in characters, ignoring case whatever
// caseFlag says. Expected "begin" therefore matches the token "BEGIN".
bool VYN_fileFormat::TokenMatches(int kind, const char* text) const {
  const std::size_t len = tokenLength;
  if (token.kind == kind) {
    if (text == nullptr) return true;
    if (EqualsText(text, tokenText, len, false)) return true;
  }
  // An expected punctuator text is met by any token that equals its
  // beginning (so "=" accepts the equal-sign token).
  if (kind == VYN_TOKEN_PUNCTUATOR && text != nullptr && len > 0) {
    return StartsWithNoCase(text, tokenText, len);
  }
  return false;
}

int VYN_fileFormat::MatchError(int kind, const char* text) {
  // Without an analyser nothing can be matched, and the failure is logged at once.
  if (!analyzer) {
    SetMessage("ERROR: Unable to parse file");
    return ErrorH.LogError(VYN_SYNTAX_ERROR, message);
  }
  int res = Match(kind, text);
  if (res == VYN_NO_ERROR) return res;
  return LogExpectation(kind, text, res);
}

int VYN_fileFormat::LogExpectation(int kind, const char* text, int res) {
  // A syntax error means a wrong token stood there; any other failure is reported as an early end
  // of file. Either way the code returned is VYN_SYNTAX_ERROR.
  if (res == VYN_SYNTAX_ERROR) {
    ComposeErrorMessage1(kind, text);
  } else {
    ComposeErrorMessage2(kind, text);
  }
  return LogFileReadingError(VYN_SYNTAX_ERROR, message);
}

// The result reads like "ERROR: 'foo' : Integer expected", or "ERROR: 'x' : '=' expected" when a
// text was expected.
void VYN_fileFormat::ComposeErrorMessage1(int kind, const char* text) {
  const char* shown = token.text != nullptr ? token.text : "";
  if (KindName(kind) != nullptr) {
    SetMessage(std::string("ERROR: '") + shown + "' : " + Expectation(kind, text) + " expected");
  } else {
    SetMessage(std::string("ERROR: '") + shown + "' : Unexpected");
  }
}

// The same expectations, for input that ended before the token came.
void VYN_fileFormat::ComposeErrorMessage2(int kind, const char* text) {
  if (KindName(kind) != nullptr) {
    SetMessage("ERROR: End of File : Expecting " + Expectation(kind, text));
  } else {
    SetMessage("ERROR: Unexpected End of File");
  }
}

// Compares the whole token, exactly when caseFlag is set and otherwise ignoring ASCII case; a null
// word never matches.
int VYN_fileFormat::CompareToken(const char* word) const {
  if (word == nullptr) return 0;
  return EqualsText(word, tokenText, tokenLength, caseFlag != 0) ? 1 : 0;
}

// The list ends at a null pointer; the answer is 1 at the first word that matches.
int VYN_fileFormat::MultiCompareToken(const char* const* words) const {
  if (words == nullptr) return 0;
  for (; *words != nullptr; ++words) {
    if (CompareToken(*words) == 1) return 1;
  }
  return 0;
}

// Each Is* test peeks first. When the peek fails it returns VYN_NO_MORE_TOKENS rather than 0, so
// callers testing for 1 treat the end of input as no match.
int VYN_fileFormat::IsToken(const char* word) {
  if (Peek() != VYN_NO_ERROR) return VYN_NO_MORE_TOKENS;
  return CompareToken(word);
}

int VYN_fileFormat::IsOneOf(const char* const* words) {
  if (Peek() != VYN_NO_ERROR) return VYN_NO_MORE_TOKENS;
  return MultiCompareToken(words);
}

int VYN_fileFormat::IsComma() {
  if (Peek() != VYN_NO_ERROR) return VYN_NO_MORE_TOKENS;
  return token.kind == VYN_TOKEN_PUNCTUATOR && CompareToken(",") ? 1 : 0;
}

int VYN_fileFormat::IsParentheses() {
  if (Peek() != VYN_NO_ERROR) return VYN_NO_MORE_TOKENS;
  return token.kind == VYN_TOKEN_PUNCTUATOR && CompareToken("(") ? 1 : 0;
}

int VYN_fileFormat::IsIdentifier() {
  if (Peek() != VYN_NO_ERROR) return VYN_NO_MORE_TOKENS;
  return token.kind == VYN_TOKEN_IDENTIFIER ? 1 : 0;
}

int VYN_fileFormat::IsInteger() {
  if (Peek() != VYN_NO_ERROR) return VYN_NO_MORE_TOKENS;
  return token.kind == VYN_TOKEN_INTEGER ? 1 : 0;
}

int VYN_fileFormat::IsString() {
  if (Peek() != VYN_NO_ERROR) return VYN_NO_MORE_TOKENS;
  return token.kind == VYN_TOKEN_STRING ? 1 : 0;
}

// Integers count as doubles too, as GetDouble accepts them.
int VYN_fileFormat::IsDouble() {
  if (Peek() != VYN_NO_ERROR) return VYN_NO_MORE_TOKENS;
  return token.kind == VYN_TOKEN_INTEGER || token.kind == VYN_TOKEN_REAL_NUMBER ? 1 : 0;
}

int VYN_fileFormat::IsNumber() { return IsDouble(); }

// A real number is tried first. If the token is only of the wrong kind, an integer is tried; other
// failures, such as the end of input, are not retried.
int VYN_fileFormat::GetDouble(double& value) {
  int res = Match(VYN_TOKEN_REAL_NUMBER, nullptr);
  if (res == VYN_SYNTAX_ERROR) res = Match(VYN_TOKEN_INTEGER, nullptr);
  if (res != VYN_NO_ERROR) return res;
  StringToDouble(tokenText, value);
  return VYN_NO_ERROR;
}

int VYN_fileFormat::GetInteger(int& value) {
  int res = Match(VYN_TOKEN_INTEGER, nullptr);
  if (res != VYN_NO_ERROR) return res;
  StringToInt(tokenText, value);
  return VYN_NO_ERROR;
}

// Any failure is logged as a missing Real Number, even when the token held an integer-like text.
int VYN_fileFormat::GetDoubleError(double& value) {
  int res = GetDouble(value);
  return res == VYN_NO_ERROR ? res : LogExpectation(VYN_TOKEN_REAL_NUMBER, nullptr, res);
}

int VYN_fileFormat::GetIntegerError(int& value) {
  int res = GetInteger(value);
  return res == VYN_NO_ERROR ? res : LogExpectation(VYN_TOKEN_INTEGER, nullptr, res);
}

// Exactly tokenLength bytes of the token are copied.
int VYN_fileFormat::GetString(std::string& text) {
  int res = Match(VYN_TOKEN_STRING, nullptr);
  if (res != VYN_NO_ERROR) return res;
  text.assign(tokenText, tokenLength);
  return VYN_NO_ERROR;
}

int VYN_fileFormat::GetToken(std::string& text) {
  int res = Match(VYN_TOKEN_IDENTIFIER, nullptr);
  if (res != VYN_NO_ERROR) return res;
  text.assign(tokenText, tokenLength);
  return VYN_NO_ERROR;
}

// Recovery and blocks

int VYN_fileFormat::SkipStatement() {
  int depth = 0;
  for (;;) {
    int res = Peek();
    // The end of input is logged unless the input has already stopped.
    if (res != VYN_NO_ERROR) return LogNoToken(res);
    if (token.kind == VYN_TOKEN_PUNCTUATOR) {
      if (CompareToken("{")) {
        depth++;
      } else if (CompareToken("}")) {
        // The brace that closes the enclosing block: skipping past it would
        // read the rest of the file at the wrong level.
        if (depth == 0) return VYN_NO_ERROR;
        depth--;
      } else if (depth == 0 && CompareToken(";")) {
        return VYN_NO_ERROR;
      }
    }
    // The analyser takes the peeked token, and the loop peeks at the next one.
    analyzer->Match();
  }
}

int VYN_fileFormat::SkipBlock() { return SkipStatement(); }

// Silent once the input has stopped, since the first error already explains this one.
int VYN_fileFormat::LogNoToken(int res) { return inputStop != VYN_NO_ERROR ? res : ErrorH.LogError(res); }

int VYN_fileFormat::StopRead(int code) {
  // The first stop code is kept; later ones do not replace it.
  if (inputStop == VYN_NO_ERROR) inputStop = code;
  return code;
}

// An id the header refuses, for any reason other than memory, is replaced by the fallback, and the
// fallback's result is returned. Running out of memory is logged at the current line and stops the
// read.
int VYN_fileFormat::TakeNetworkId(const char* id, const char* fallback) {
  int res = network->Header().SetId(id);
  if (res != VYN_NO_ERROR && res != VYN_OUT_OF_MEMORY) res = network->Header().SetId(fallback);
  return res == VYN_OUT_OF_MEMORY ? LogFileReadingError(res, nullptr) : res;
}

int VYN_fileFormat::NoteOutOfMemory() {
  outOfMemory = true;
  return StopRead(VYN_OUT_OF_MEMORY);
}

int VYN_fileFormat::EndOfBlock() {
  // The end of input counts as the end of a block, so loops reading a block's statements end there
  // too.
  if (Peek() != VYN_NO_ERROR) return 1;
  return CompareToken("}");
}

int VYN_fileFormat::ReadStartBlock(const char*) { return VYN_NO_ERROR; }

int VYN_fileFormat::ReadEndBlock() { return MatchError(VYN_TOKEN_PUNCTUATOR, "}"); }

int VYN_fileFormat::LogFileReadingError(int code, const char* text) {
  if (code == VYN_NO_ERROR) return VYN_NO_ERROR;
  // After an input error only that error is reported: what the reader then
  // misses follows from it.
  if (inputStop == VYN_NO_ERROR) {
    char prefix[32];
    std::snprintf(prefix, sizeof prefix, "(line %d) : ", GetLineNumber());
    ErrorH.LogError(code, text, prefix);
  }
  // Running out of memory stops the read even when the message itself was not logged.
  if (code == VYN_OUT_OF_MEMORY) NoteOutOfMemory();
  return code;
}

int VYN_fileFormat::LogReadError(int code, const std::string& text) {
  SetMessage(text);
  return LogFileReadingError(code, message);
}

// Logs whatever inputStop says; callers that must stay quiet after an input error check it first,
// as ReadParentArcs does.
int VYN_fileFormat::LogReadErrorAtLine(int line, int code, const std::string& text) {
  if (code == VYN_NO_ERROR) return VYN_NO_ERROR;
  SetMessage(text);
  char prefix[32];
  std::snprintf(prefix, sizeof prefix, "(line %d) : ", line);
  return ErrorH.LogError(code, message, prefix);
}

int VYN_fileFormat::LogTokenError(const char* what) {
  const char* shown = token.text != nullptr ? token.text : "";
  return LogReadError(VYN_SYNTAX_ERROR, std::string("ERROR: '") + shown + "' : " + what);
}

int VYN_fileFormat::ReportListFailure(int res) {
  // Only a list element whose own match failed is reported here, and only once: the mark is
  // cleared before logging.
  if (res == VYN_NO_ERROR || failedListElement == 0) return res;
  // The element's match failed: the token is still the current one.
  const int kind = failedListElement;
  failedListElement = 0;
  LogExpectation(kind, nullptr, res);
  return res;
}

// For id "A", size 4, count 3 and what "probabilities" the message is "ERROR: Node [A] was
// expecting 4 probabilities but 3 were read".
int VYN_fileFormat::LogWrongCount(const char* id, long long size, long long count, const char* what,
                                  int code) {
  return LogReadError(code, "ERROR: Node [" + std::string(id != nullptr ? id : "") +
                                            "] was expecting " + std::to_string(size) + " " + what + " but " +
                                            std::to_string(count) + " were read");
}

// One byte of marks per node handle. The vector grows with zeros up to the handle, and marks are
// ORed, so a table and a parent list can both be noted. Negative handles are ignored.
void VYN_fileFormat::NoteGiven(int handle, char what) {
  if (handle < 0) return;
  const std::size_t at = static_cast<std::size_t>(handle);
  if (at >= given.size()) given.resize(at + 1, 0);
  given[at] = static_cast<char>(given[at] | what);
}

void VYN_fileFormat::NoteTableGiven(int handle) { NoteGiven(handle, kTableGiven); }

void VYN_fileFormat::NoteParentsGiven(int handle) { NoteGiven(handle, kParentsGiven); }

// Only reports, without changing the network, and goes on through every node. A list node without
// parents gets one message. A probability table or a table node whose table was never read gets
// another, saying what it was left as.
void VYN_fileFormat::ReportNodesWithoutTables() {
  for (int h = network->GetFirstNode(); h >= 0; h = network->GetNextNode(h)) {
    const std::size_t at = static_cast<std::size_t>(h);
    const char what = at < given.size() ? given[at] : 0;
    const VYN_node* node = network->GetNode(h);
    const VYN_nodeDefinition* def = node != nullptr ? node->Definition() : nullptr;
    if (def == nullptr) continue;
    const int type = def->GetType();
    const std::string named = "ERROR: Node [" + std::string(node->GetId() != nullptr ? node->GetId() : "") + "] ";
    if (type == VYN_LIST && (what & kParentsGiven) == 0) {
      LogReadError(VYN_OUT_OF_RANGE, named + "has no parent list in the file; it is left without parents");
    }
    if ((type != VYN_CPT && type != VYN_TABLE) || (what & kTableGiven) != 0) continue;
    LogReadError(VYN_OUT_OF_RANGE,
                 named + "has no table in the file; it is left " + (type == VYN_TABLE ? "at 0" : "uniform"));
  }
}

bool VYN_fileFormat::TruncateToInt(double value, int& out) {
  // Also false for NaN: every comparison with it fails.
  if (!(value > static_cast<double>(INT_MIN) - 1.0 && value < static_cast<double>(INT_MAX) + 1.0)) {
    return false;
  }
  out = static_cast<int>(value);
  return true;
}

// The six kinds that the table-based text formats can hold.
bool VYN_fileFormat::IsTableFormatKind(int type) {
  switch (type) {
    case VYN_TABLE:
    case VYN_LIST:
    case VYN_CPT:
    case VYN_TRUTHTABLE:
    case VYN_NOISY_MAX:
    case VYN_NOISY_ADDER:
      return true;
    default:
      return false;
  }
}

bool VYN_fileFormat::HasNodeOfType(int type) const { return FindNodeOfType(type) >= 0; }

// Gives the first matching handle in the network's node order, or -1 when there is none.
int VYN_fileFormat::FindNodeOfType(int type) const {
  return FindFirstNode([type](const VYN_nodeDefinition* def) { return def != nullptr && def->GetType() == type; });
}

namespace {

const char* IdOrUnnamed(const VYN_node& node) {
  return node.GetId() != nullptr && node.GetId()[0] != '\0' ? node.GetId() : "_Unnamed_Node_";
}

}  // namespace

// The first node with no definition, or of a kind outside the six, is refused with two entries: a
// short one naming the node and its format, then LogRefusedKind's detail.
int VYN_fileFormat::CheckTableFormatKinds(const char* format) const {
  const int refused = FindFirstNode(
      [](const VYN_nodeDefinition* def) { return def == nullptr || !IsTableFormatKind(def->GetType()); });
  if (refused < 0) return VYN_NO_ERROR;
  const VYN_node& node = *network->GetNode(refused);
  const std::string text = std::string("ERROR: '") + IdOrUnnamed(node) + "' : Node type not supported by " + format;
  ErrorH.LogError(VYN_OUT_OF_RANGE, text.c_str());
  return LogRefusedKind(node, format, VYN_OUT_OF_RANGE);
}

// Null nodes are skipped; the test receives the definition, which may be null.
int VYN_fileFormat::FindFirstNode(const std::function<bool(const VYN_nodeDefinition*)>& test) const {
  for (int h = network->GetFirstNode(); h >= 0; h = network->GetNextNode(h)) {
    const VYN_node* node = network->GetNode(h);
    if (node != nullptr && test(node->Definition())) return h;
  }
  return -1;
}

// Shows the kind's name, or its number when the kind has no name.
int VYN_fileFormat::LogRefusedKind(const VYN_node& node, const char* format, int code) {
  const VYN_nodeDefinition* def = node.Definition();
  std::string text = std::string("ERROR: Node [") + IdOrUnnamed(node) + "] ";
  if (def == nullptr) {
    text += "has no definition";
  } else {
    const char* kind = def->GetTypeName();
    text += "is of kind " + (kind != nullptr ? std::string(kind) : std::to_string(def->GetType()));
  }
  text += std::string(", which the ") + format + " format cannot hold";
  return ErrorH.LogError(code, text.c_str());
}

// Logs the caller's own refusal text first, then the refused node's detail when that node exists.
int VYN_fileFormat::RefuseNetwork(const char* refusal, int handle, const char* format) const {
  ErrorH.LogError(VYN_OUT_OF_RANGE, refusal);
  const VYN_node* node = network->GetNode(handle);
  return node != nullptr ? LogRefusedKind(*node, format, VYN_OUT_OF_RANGE) : VYN_OUT_OF_RANGE;
}

// By default an infinity reads back, so only NaN is refused.
bool VYN_fileFormat::ReadsBackInfinity(int) const { return true; }

// A node without a definition or a table has nothing to check. Only running out of memory while
// building the table is an error.
int VYN_fileFormat::VisitWrittenNumbers(VYN_node& node, const std::function<void(double)>& visit) const {
  VYN_Dmatrix* table = nullptr;
  if (node.Definition() == nullptr) return VYN_NO_ERROR;
  const int res = node.Definition()->GetDefinition(&table);
  if (res == VYN_OUT_OF_MEMORY) return res;
  if (res != VYN_NO_ERROR || table == nullptr) return VYN_NO_ERROR;
  for (int i = 0; i < table->GetSize(); ++i) visit(table->Subscript(i));
  return VYN_NO_ERROR;
}

// Null: by default no table is refused for its form.
const char* VYN_fileFormat::TableNotReadBack(VYN_node&) const { return nullptr; }

// Goes through every node and stops at the first one it refuses. NaN, then an infinity the format
// cannot read back, then TableNotReadBack's reason are checked in that order. Only the first bad
// value of a table is kept.
int VYN_fileFormat::CheckWrittenNumbers(const char* format) const {
  for (int h = network->GetFirstNode(); h >= 0; h = network->GetNextNode(h)) {
    VYN_node* node = network->GetNode(h);
    if (node == nullptr) continue;
    const bool infinityKept =
        ReadsBackInfinity(node->Definition() != nullptr ? node->Definition()->GetType() : -1);
    const char* held = nullptr;
    const int built = VisitWrittenNumbers(*node, [&held, infinityKept](double value) {
      if (held != nullptr) return;
      if (std::isnan(value)) {
        held = "NaN";
      } else if (std::isinf(value) && !infinityKept) {
        held = value > 0 ? "infinity" : "-infinity";
      }
    });
    if (built != VYN_NO_ERROR) {
      const std::string text = std::string("ERROR: Node [") + IdOrUnnamed(*node) + "] cannot be written in the " +
                               format + " format: its table cannot be built";
      return ErrorH.LogError(built, text.c_str());
    }
    if (held == nullptr) held = TableNotReadBack(*node);
    if (held == nullptr) continue;
    const std::string text = std::string("ERROR: Node [") + IdOrUnnamed(*node) + "] cannot be written in the " +
                             format + " format: it holds " + held;
    return ErrorH.LogError(VYN_OUT_OF_RANGE, text.c_str());
  }
  return VYN_NO_ERROR;
}

namespace {

// An identifier as a refusal shows it: at most 64 characters, a longer one
// cut and marked.
std::string ShownId(const char* id, const char* unnamed) {
  if (id == nullptr || id[0] == '\0') return unnamed;
  const std::string text(id);
  return text.size() <= 64 ? text : text.substr(0, 64) + "...";
}

bool TooLong(const char* id) {
  return id != nullptr && std::strlen(id) > static_cast<std::size_t>(VYN_fileFormat::kMaxWrittenString);
}

// Null and empty identifiers are written as the format's stand-ins.
bool Invalid(const char* id) { return id != nullptr && id[0] != '\0' && !VYN_idArray::IsValidIdentifier(id); }

}  // namespace

// Logs an illegal identifier and answers false, leaving it to the caller to skip the id.
bool VYN_fileFormat::TakesFileIdentifier(const char* id) {
  if (VYN_idArray::IsValidIdentifier(id)) return true;
  ErrorH.LogError(VYN_ILLEGAL_IDENTIFIER, "Illegal identifier");
  return false;
}

// Checks each node's id, then its outcome names, then the ids of the submodels the format writes,
// and refuses the first unreadable one with the given code. Null and empty ids pass. The length
// limit applies only when BoundsWrittenIdentifiers says so.
int VYN_fileFormat::CheckWrittenIdentifiers(const char* format, int code) const {
  const std::string refusal = std::string(" cannot be written in the ") + format + " format: an identifier ";
  const std::string tooLong = "is longer than " + std::to_string(kMaxWrittenString) + " characters";
  const char* const invalid = "is not a letter followed by letters, digits and underscores";
  const bool bounded = BoundsWrittenIdentifiers();
  // The reason an identifier is not read back, or null.
  auto unread = [bounded, &tooLong, invalid](const char* id) -> const char* {
    if (bounded && TooLong(id)) return tooLong.c_str();
    return Invalid(id) ? invalid : nullptr;
  };
  for (int h = network->GetFirstNode(); h >= 0; h = network->GetNextNode(h)) {
    VYN_node* node = network->GetNode(h);
    if (node == nullptr) continue;
    const char* reason = unread(node->GetId());
    VYN_idArray* outcomes = node->Definition() != nullptr ? node->Definition()->GetOutcomesNames() : nullptr;
    for (int i = 0; reason == nullptr && outcomes != nullptr && i < outcomes->NumItems(); ++i) {
      reason = unread(outcomes->Subscript(i));
    }
    if (reason != nullptr) {
      const std::string text = "ERROR: Node [" + ShownId(node->GetId(), "_Unnamed_Node_") + "]" + refusal + reason;
      return ErrorH.LogError(code, text.c_str());
    }
  }
  const VYN_submodelHandler& submodels = network->Submodels();
  for (int s = submodels.GetFirstSubmodel(); s >= 0; s = submodels.GetNextSubmodel(s)) {
    const VYN_submodel* submodel = submodels.GetSubmodel(s);
    if (submodel == nullptr || !WritesSubmodelId(s)) continue;
    const char* reason = unread(submodel->header.GetId());
    if (reason == nullptr) continue;
    // The main submodel's identifier is the network's.
    const char* what = s == VYN_MAIN_SUBMODEL ? "ERROR: Network [" : "ERROR: Submodel [";
    const std::string text = what + ShownId(submodel->header.GetId(), "") + "]" + refusal + reason;
    return ErrorH.LogError(code, text.c_str());
  }
  return VYN_NO_ERROR;
}

bool VYN_fileFormat::BoundsWrittenIdentifiers() const { return true; }

bool VYN_fileFormat::WritesSubmodelId(int) const { return false; }

bool VYN_fileFormat::ReadsAsNodeField(const char*) const { return false; }

// A user property named like a node field would read back as that field, so such a network is
// refused before it is written.
int VYN_fileFormat::CheckWrittenProperties(const char* format) const {
  for (int h = network->GetFirstNode(); h >= 0; h = network->GetNextNode(h)) {
    const VYN_node* node = network->GetNode(h);
    if (node == nullptr || node->Info() == nullptr) continue;
    const VYN_userProperties& properties = node->Info()->userProperties;
    for (int i = 0; i < properties.GetNumberOfProperties(); ++i) {
      const char* name = properties.GetPropertyName(i);
      if (name == nullptr || !ReadsAsNodeField(name)) continue;
      const std::string text = "ERROR: Node [" + ShownId(node->GetId(), "_Unnamed_Node_") +
                               "] cannot be written in the " + format + " format: its user property [" + name +
                               "] has the name of a node field";
      return ErrorH.LogError(VYN_OUT_OF_RANGE, text.c_str());
    }
  }
  return VYN_NO_ERROR;
}

// Numbers, then identifiers, then properties; the first failure is returned, and later checks are
// skipped.
int VYN_fileFormat::CheckTextWritable(const char* format) const {
  int res = CheckWrittenNumbers(format);
  if (res == VYN_NO_ERROR) res = CheckWrittenIdentifiers(format);
  return res != VYN_NO_ERROR ? res : CheckWrittenProperties(format);
}

// Runs only after a successful write. The first node of a temporal type gives one notice for the
// whole network, and the status is returned unchanged, so the notice never fails the write.
int VYN_fileFormat::NoteTemporalLeftOut(int status, const char* format) const {
  if (status != VYN_NO_ERROR) return status;
  for (int h = network->GetFirstNode(); h >= 0; h = network->GetNextNode(h)) {
    if (network->GetTemporalType(h) == VYN_TEMPORAL_NORMAL) continue;
    const char* id = network->Header().GetId();
    // The file is written: without memory for the text the notice is its
    // code alone.
    try {
      const std::string text = std::string("Network [") + (id != nullptr && id[0] != '\0' ? id : "_Unnamed_Network_") +
                               "] is dynamic: temporal types, temporal arcs, per-order definitions and the "
                               "slice count are not written in the " +
                               format + " format";
      ErrorH.LogError(VYN_FAILED, text.c_str());
    } catch (const std::bad_alloc&) {
      ErrorH.LogError(VYN_FAILED);
    }
    break;
  }
  return status;
}

int VYN_fileFormat::WriteCheckedFile(const char* path, int refusedNode, const char* refusal,
                                     const char* format, const std::function<int()>& write) {
  // refusedNode is the caller's own check, made before the kind checks; a non-negative handle
  // refuses the network at once.
  if (refusedNode >= 0) return RefuseNetwork(refusal, refusedNode, format);
  // Every node is checked before the file is opened: a write never stops
  // half-way at a node it cannot hold.
  int res = CheckTableFormatKinds(format);
  if (res == VYN_NO_ERROR) res = CheckTextWritable(format);
  if (res != VYN_NO_ERROR) return res;
  res = WriteFileSafely(path, [this, &write] {
    // The indent size is set at the start of each write.
    outputFile.SetIndentSize(4);
    return write();
  });
  return NoteTemporalLeftOut(res, format);
}

// Stops at the first node whose write fails; otherwise the result is the output file's status.
// Each node's text is framed by line breaks.
int VYN_fileFormat::WriteEachNode(const std::function<int(int)>& write) {
  VYN_intArray order;
  // A partial ordering that misses nodes fails the whole write before anything is written.
  const int ordered = GetWriteOrder(order);
  if (ordered != VYN_NO_ERROR) return ordered;
  for (int i = 0; i < order.NumItems(); ++i) {
    outputFile.WriteWithoutBreaking("\n", 2);
    int res = write(order.Subscript(i));
    if (res != VYN_NO_ERROR) return res;
    outputFile.WriteWithoutBreaking("\n", 2);
  }
  return outputFile.GetStatus();
}

namespace {

// Indent level 2 with size 4 gives 8 columns.
long long IndentWidth(const VYN_textFile& file) {
  return static_cast<long long>(file.GetIndentLevel()) * file.GetIndentSize();
}

}  // namespace

bool VYN_fileFormat::FitsALine(const std::string& text) const {
  // With lines of 80 and an indent of 8, text of up to 72 characters fits.
  return static_cast<long long>(text.size()) <= outputFile.GetMaxLineLength() - IndentWidth(outputFile);
}

int VYN_fileFormat::WriteWhole(const std::string& text) {
  // Text that fits goes through the breaking write, which may move it whole to the next line.
  if (FitsALine(text)) return outputFile.Write(text.c_str(), 2);
  // The splitting write would cut it: it goes on a line of its own.
  if (outputFile.GetColumn() > IndentWidth(outputFile)) {
    outputFile.WriteWithoutBreaking("\n", 2);
    outputFile.WriteIndent();
  }
  return outputFile.WriteWithoutBreaking(text.c_str(), 2);
}

// The text callback fills value for item i. Each item that fits is written together with its
// separator in one breaking write; a longer one is written whole on a line of its own.
int VYN_fileFormat::WriteSeparatedItems(int count, const char* separator,
                                        const std::function<void(int, std::string&)>& text,
                                        bool parenthesised) {
  if (parenthesised) outputFile.WriteWithoutBreaking("(", 2);
  std::string item;
  std::string value;
  for (int i = 0; i < count; ++i) {
    text(i, value);
    const char* before = i > 0 ? separator : "";
    if (FitsALine(value)) {
      // The separator's blank is where the line breaks before the item.
      item.assign(before);
      item += value;
      outputFile.Write(item.c_str(), 2);
    } else {
      outputFile.Write(before, 2);
      WriteWhole(value);
    }
  }
  return parenthesised ? outputFile.WriteWithoutBreaking(")", 2) : outputFile.GetStatus();
}

// Writes items first to first + count - 1, each through DoubleToString.
int VYN_fileFormat::WriteNumberList(const VYN_doubleArray& items, int first, int count,
                                    const char* separator, bool parenthesised) {
  return WriteSeparatedItems(
      count, separator,
      [&items, first](int i, std::string& text) {
        char buffer[400];
        DoubleToString(items.Subscript(first + i), buffer, static_cast<int>(sizeof buffer));
        text = buffer;
      },
      parenthesised);
}

int VYN_fileFormat::WriteIntegerList(const VYN_intArray& items, int count, const char* separator) {
  return WriteSeparatedItems(count, separator, [&items](int i, std::string& text) {
    char buffer[16];
    IntToString(items.Subscript(i), buffer);
    text = buffer;
  });
}

// Never breaks the line; each string is quoted and escaped, and a null one is written as "".
int VYN_fileFormat::WriteQuotedList(const VYN_stringArray& items, int count, const char* separator) {
  outputFile.WriteWithoutBreaking("(", 2);
  for (int i = 0; i < count; ++i) {
    if (i > 0) outputFile.WriteWithoutBreaking(separator, 2);
    outputFile.WriteWithoutBreaking("\"", 2);
    const char* text = items.Subscript(i);
    WriteUnbrokenString(text != nullptr ? text : "", 1);
    outputFile.WriteWithoutBreaking("\"", 2);
  }
  return outputFile.WriteWithoutBreaking(")", 2);
}

int VYN_fileFormat::WriteUnbrokenString(const char* text, int escaped) {
  if (text == nullptr) return VYN_NO_ERROR;
  // The text is cut to kMaxWrittenString bytes before escaping, so the escaped text can be up to
  // twice that long.
  const std::string cut(text, strnlen(text, kMaxWrittenString));
  if (escaped == 0) return outputFile.WriteWithoutBreaking(cut.c_str(), 2);
  std::string translated;
  TranslateString(cut.c_str(), translated);
  // The literal hooks frame only the escaped text, not the quotes written around it.
  WritingLiteralString();
  const int res = outputFile.WriteWithoutBreaking(translated.c_str(), 2);
  LiteralStringWroten();
  return res;
}

int VYN_fileFormat::ContinueLiteralsWithBackslash(bool on) {
  outputFile.SetContinuingCharacters(on ? "\\ " : "");
  outputFile.SetLiteralMode(on);
  return VYN_NO_ERROR;
}

int VYN_fileFormat::WriteFieldWithSign(const char* sign, const char* name, const char* text,
                                       int quoted, int escaped) {
  // Name " = " and quoted text "a" give `name = "a";` followed by a newline.
  if (name == nullptr || text == nullptr) return VYN_NO_ERROR;
  outputFile.WriteIndented(name, 2);
  outputFile.WriteWithoutBreaking(sign, 2);
  if (quoted != 0) outputFile.WriteWithoutBreaking("\"", 2);
  WriteUnbrokenString(text, escaped);
  if (quoted != 0) outputFile.WriteWithoutBreaking("\"", 2);
  return outputFile.WriteWithoutBreaking(";\n", 2);
}

// Strings stand one after another between the parentheses, without separators. The list ends at
// the first token that is not a string, which must be ')'.
int VYN_fileFormat::ReadSeparatedStrings(VYN_stringArray& list) {
  if (!list.IsReady()) return VYN_OBJECT_NOT_READY;
  int res = MatchError(VYN_TOKEN_PUNCTUATOR, "(");
  if (res != VYN_NO_ERROR) return res;
  while (IsString() == 1) {
    // The match cannot fail here, as IsString has just seen a string.
    Match(VYN_TOKEN_STRING, nullptr);
    if (list.Add(tokenText) != VYN_NO_ERROR) return LogFileReadingError(VYN_OUT_OF_MEMORY, nullptr);
  }
  return MatchError(VYN_TOKEN_PUNCTUATOR, ")");
}

int VYN_fileFormat::ReadSeparatedNumbers(VYN_doubleArray& list) {
  int res = MatchError(VYN_TOKEN_PUNCTUATOR, "(");
  if (res != VYN_NO_ERROR) return res;
  while (IsNumber() == 1) {
    double value = 0;
    GetDouble(value);
    if (list.Add(value) != VYN_NO_ERROR) return LogFileReadingError(VYN_OUT_OF_MEMORY, nullptr);
  }
  return MatchError(VYN_TOKEN_PUNCTUATOR, ")");
}

int VYN_fileFormat::ReadSeparatedIntegers(VYN_intArray& list) {
  int res = MatchError(VYN_TOKEN_PUNCTUATOR, "(");
  if (res != VYN_NO_ERROR) return res;
  while (IsInteger() == 1) {
    int value = 0;
    GetInteger(value);
    if (list.Add(value) != VYN_NO_ERROR) return LogFileReadingError(VYN_OUT_OF_MEMORY, nullptr);
  }
  return MatchError(VYN_TOKEN_PUNCTUATOR, ")");
}

// All the parent identifiers are read first and the table size is checked. The arcs are then added
// in file order. A failed arc is logged at the line of its parent's identifier, and the next
// parent is still tried.
void VYN_fileFormat::ReadParentArcs(int child) {
  struct Parent {
    std::string id;
    int handle;
    int line;
  };
  std::vector<Parent> parents;
  std::vector<int> handles;
  try {
    // The list ends at the first token that is not an identifier, and that token is left for the
    // caller.
    while (IsIdentifier() == 1) {
      Match(VYN_TOKEN_IDENTIFIER, nullptr);
      std::string parentId(tokenText, tokenLength);
      const int handle = network->FindNode(parentId.c_str());
      parents.push_back({std::move(parentId), handle, GetLineNumber()});
      handles.push_back(handle);
    }
  } catch (const std::bad_alloc&) {
    LogFileReadingError(VYN_OUT_OF_MEMORY, nullptr);
    return;
  }
  // Added one by one, the arcs would grow the table step by step, each step
  // costing the table built so far: a table that cannot be had is refused
  // before the first.
  if (CheckParentTable(child, handles) != VYN_NO_ERROR) return;
  for (const Parent& parent : parents) {
    const int arc = network->AddArc(parent.handle, child, VYN_ARC_NORMAL);
    if (arc == VYN_NO_ERROR) continue;
    // As LogFileReadingError does, at the line of the parent's identifier.
    if (inputStop == VYN_NO_ERROR) {
      LogReadErrorAtLine(parent.line, arc, "ERROR: Couldn't add arc from parent node (\"" + parent.id + "\")");
    }
    if (arc == VYN_OUT_OF_MEMORY) NoteOutOfMemory();
  }
}

// Only probability tables, truth tables and table nodes are checked. The present parents and the
// new ones are counted once each, parents without a definition or without outcomes are skipped,
// and the node's own outcome count is added (1 for a table node). Parents of 3 and 4 states with 2
// own states give 24 entries.
int VYN_fileFormat::CheckParentTable(int child, const std::vector<int>& parents) {
  const VYN_node* node = network->GetNode(child);
  const VYN_nodeDefinition* def = node != nullptr ? node->Definition() : nullptr;
  const int type = def != nullptr ? def->GetType() : -1;
  if (type != VYN_CPT && type != VYN_TRUTHTABLE && type != VYN_TABLE) return VYN_NO_ERROR;
  std::vector<int> sizes;
  std::unordered_set<int> seen;
  auto add = [this, &sizes, &seen](int h) {
    const VYN_node* parent = h >= 0 ? network->GetNode(h) : nullptr;
    if (parent == nullptr || parent->Definition() == nullptr) return;
    if (!seen.insert(h).second) return;
    const int m = parent->Definition()->GetNumberOfOutcomes();
    if (m > 0) sizes.push_back(m);
  };
  try {
    const VYN_intArray& present = network->GetParents(child, VYN_ARC_NORMAL);
    for (int i = 0; i < present.NumItems(); ++i) add(present.Subscript(i));
    for (int h : parents) add(h);
    const int own = type == VYN_TABLE ? 1 : def->GetNumberOfOutcomes();
    sizes.push_back(own > 0 ? own : 1);
  } catch (const std::bad_alloc&) {
    return LogFileReadingError(VYN_OUT_OF_MEMORY, nullptr);
  }
  const long long entries = VYN_Dmatrix::CountEntries(sizes.data(), static_cast<int>(sizes.size()));
  // Larger than VYN_Dmatrix::kMaxEntries, the table is refused as out of memory before any arc is
  // added.
  if (entries <= VYN_Dmatrix::kMaxEntries) return VYN_NO_ERROR;
  return LogReadError(VYN_OUT_OF_MEMORY, std::string("ERROR: Node (\"") + IdOrUnnamed(*node) +
                                             "\") cannot take its parents: its table would hold " +
                                             VYN_Dmatrix::EntriesOverLimit(entries));
}

// handle stays -1 unless a ready node is kept. The node is made from its identifier and must be
// followed by '{'. Each statement of the body receives the new node's handle, and '}' must close
// the body.
int VYN_fileFormat::ReadNodeBody(int kind, const std::function<int(int)>& statement, int& handle,
                                 bool reportDeleted) {
  handle = -1;
  int res = MatchError(VYN_TOKEN_IDENTIFIER, nullptr);
  if (res != VYN_NO_ERROR) return res;
  const std::string id(tokenText, tokenLength);
  const int added = network->AddNode(kind, id.c_str());
  if (added < 0) return LogReadError(added, "ERROR: Couldn't Create Node (\"" + id + "\")");
  res = MatchError(VYN_TOKEN_PUNCTUATOR, "{");
  if (res != VYN_NO_ERROR) {
    // The node was made before its '{' was seen, so it is removed again.
    network->DeleteNode(added);
    return res;
  }
  ReadStatements([&statement, added] { return statement(added); });
  res = ReadEndBlock();
  if (res != VYN_NO_ERROR) return res;
  VYN_node* node = network->GetNode(added);
  if (node == nullptr) return VYN_NO_ERROR;
  // A node that is not valid once its body is read is deleted, yet the read goes on with no error;
  // the message is logged only when reportDeleted is set.
  node->CheckReadiness(1);
  if (!node->IsReady()) {
    const std::string text = "ERROR: Node not ready (valid). Node (\"" + id + "\") deleted";
    if (reportDeleted) ErrorH.LogError(VYN_OBJECT_NOT_READY, text.c_str());
    network->DeleteNode(added);
    return VYN_NO_ERROR;
  }
  handle = added;
  return VYN_NO_ERROR;
}

// Consumes tokens through the end of one object, with depth counting the braces already open. For
// "a { b { } } ;" at depth 0 the braces count up to 2 and back down, and the ';' after the last
// brace is taken as well. Input that ends first is an unexpected end of file.
int VYN_fileFormat::SkipObject(int depth) {
  for (;;) {
    int res = Peek();
    if (res == VYN_NO_MORE_TOKENS) return LogFileReadingError(VYN_UNEXPECTED_END_OF_FILE, nullptr);
    if (res != VYN_NO_ERROR) return res;
    analyzer->Match();
    if (token.kind != VYN_TOKEN_PUNCTUATOR) continue;
    if (CompareToken("{")) {
      depth++;
    } else if (CompareToken("}")) {
      if (--depth > 0) continue;
      // A ";" after a closing brace ends the same object.
      Match(VYN_TOKEN_PUNCTUATOR, ";");
      return VYN_NO_ERROR;
    } else if (depth == 0 && CompareToken(";")) {
      return VYN_NO_ERROR;
    }
  }
}

// Fields and lists (reading)

int VYN_fileFormat::ReadField(const char* name, int kind) {
  // A different field name returns VYN_FIELD_NOT_MATCHED without logging, so a caller can try
  // another name. Once the name has matched, the '=' and the value are required and logged when
  // missing.
  if (name == nullptr) return VYN_OUT_OF_RANGE;
  if (Match(VYN_TOKEN_IDENTIFIER, name) != VYN_NO_ERROR) return VYN_FIELD_NOT_MATCHED;
  int res = MatchError(VYN_TOKEN_PUNCTUATOR, "=");
  if (res != VYN_NO_ERROR) return res;
  return MatchError(kind, nullptr);
}

int VYN_fileFormat::MatchAssignment(const char* name, const char* sign) {
  if (Match(VYN_TOKEN_IDENTIFIER, name) != VYN_NO_ERROR) return VYN_FIELD_NOT_MATCHED;
  return MatchError(VYN_TOKEN_PUNCTUATOR, sign);
}

int VYN_fileFormat::ReadIntField(const char* name, int& value) {
  int res = ReadField(name, VYN_TOKEN_INTEGER);
  if (res != VYN_NO_ERROR) return res;
  // The value token is still the current one after ReadField.
  StringToInt(tokenText, value);
  return VYN_NO_ERROR;
}

int VYN_fileFormat::ReadBooleanField(const char* name, int& value) {
  int res = ReadField(name, VYN_TOKEN_IDENTIFIER);
  if (res != VYN_NO_ERROR) return res;
  // TRUE and FALSE follow caseFlag, unlike the field name.
  if (CompareToken("TRUE")) {
    value = 1;
  } else if (CompareToken("FALSE")) {
    value = 0;
  } else {
    SetMessage("ERROR: (\"" + std::string(tokenText, tokenLength) + "\") : Boolean Expected");
    return LogFileReadingError(VYN_SYNTAX_ERROR, message);
  }
  return VYN_NO_ERROR;
}

int VYN_fileFormat::ElementFailed(int kind, int code) {
  // Marks the failed element's kind so that ReportListFailure can log it later, once.
  failedListElement = kind;
  return code;
}

// Reads "(a, b, c)", and "()" gives an empty list. A comma must be followed by another identifier;
// otherwise the failure is marked, not logged, and returned.
int VYN_fileFormat::ReadStringList(VYN_stringArray& list) {
  failedListElement = 0;
  if (!list.IsReady()) return VYN_OBJECT_NOT_READY;
  int res = MatchError(VYN_TOKEN_PUNCTUATOR, "(");
  if (res != VYN_NO_ERROR) return res;
  if (IsIdentifier() == 1) {
    for (;;) {
      res = Match(VYN_TOKEN_IDENTIFIER, nullptr);
      if (res != VYN_NO_ERROR) return ElementFailed(VYN_TOKEN_IDENTIFIER, res);
      res = list.Add(tokenText);
      if (res != VYN_NO_ERROR) return LogFileReadingError(res, nullptr);
      if (IsComma() != 1) break;
      Match(VYN_TOKEN_PUNCTUATOR, ",");
    }
  }
  return MatchError(VYN_TOKEN_PUNCTUATOR, ")");
}

int VYN_fileFormat::ReadStringLiteralList(VYN_stringArray& list) {
  failedListElement = 0;
  if (!list.IsReady()) return VYN_OBJECT_NOT_READY;
  int res = MatchError(VYN_TOKEN_PUNCTUATOR, "(");
  if (res != VYN_NO_ERROR) return res;
  if (IsString() == 1) {
    for (;;) {
      res = Match(VYN_TOKEN_STRING, nullptr);
      if (res != VYN_NO_ERROR) return ElementFailed(VYN_TOKEN_STRING, res);
      res = list.Add(tokenText);
      if (res != VYN_NO_ERROR) return LogFileReadingError(res, nullptr);
      if (IsComma() != 1) break;
      Match(VYN_TOKEN_PUNCTUATOR, ",");
    }
  }
  return MatchError(VYN_TOKEN_PUNCTUATOR, ")");
}

// Each element may be an integer or a real number.
int VYN_fileFormat::ReadDoubleList(VYN_doubleArray& list) {
  failedListElement = 0;
  int res = MatchError(VYN_TOKEN_PUNCTUATOR, "(");
  if (res != VYN_NO_ERROR) return res;
  if (IsDouble() == 1) {
    for (;;) {
      double value = 0;
      res = GetDouble(value);
      if (res != VYN_NO_ERROR) return ElementFailed(VYN_TOKEN_REAL_NUMBER, res);
      res = list.Add(value);
      if (res != VYN_NO_ERROR) return LogFileReadingError(res, nullptr);
      if (IsComma() != 1) break;
      Match(VYN_TOKEN_PUNCTUATOR, ",");
    }
  }
  return MatchError(VYN_TOKEN_PUNCTUATOR, ")");
}

int VYN_fileFormat::ReadIntegerList(VYN_intArray& list) {
  failedListElement = 0;
  int res = MatchError(VYN_TOKEN_PUNCTUATOR, "(");
  if (res != VYN_NO_ERROR) return res;
  if (IsInteger() == 1) {
    for (;;) {
      int value = 0;
      res = GetInteger(value);
      if (res != VYN_NO_ERROR) return ElementFailed(VYN_TOKEN_INTEGER, res);
      res = list.Add(value);
      if (res != VYN_NO_ERROR) return LogFileReadingError(res, nullptr);
      if (IsComma() != 1) break;
      Match(VYN_TOKEN_PUNCTUATOR, ",");
    }
  }
  return MatchError(VYN_TOKEN_PUNCTUATOR, ")");
}

// Writing

int VYN_fileFormat::TranslateString(const char* source, char* target, std::size_t targetSize) {
  // The answer is VYN_OUT_OF_RANGE when the escaped text does not fit. target then holds the
  // escaped text so far, and a pair is never split. With size 4 and source a"b: 'a' takes 1 byte,
  // the quote's pair fits exactly (1 + 2 + 1 = 4), and 'b' is cut, leaving a\".
  if (target == nullptr || targetSize < 1) return VYN_OUT_OF_RANGE;
  target[0] = '\0';
  if (source == nullptr) return VYN_NO_ERROR;
  std::size_t out = 0;
  for (const char* p = source; *p != '\0'; ++p) {
    char esc = EscapeOf(*p);
    std::size_t need = esc != 0 ? 2 : 1;
    // Room for the character (or the whole pair) and the terminator.
    if (out + need + 1 > targetSize) {
      target[out] = '\0';
      return VYN_OUT_OF_RANGE;
    }
    if (esc != 0) {
      target[out++] = '\\';
      target[out++] = esc;
    } else {
      target[out++] = *p;
    }
  }
  target[out] = '\0';
  return VYN_NO_ERROR;
}

// The same escapes without a limit: target grows to whatever length is needed.
void VYN_fileFormat::TranslateString(const char* source, std::string& target) {
  target.clear();
  if (source == nullptr) return;
  for (const char* p = source; *p != '\0'; ++p) {
    char esc = EscapeOf(*p);
    if (esc != 0) {
      target.push_back('\\');
      target.push_back(esc);
    } else {
      target.push_back(*p);
    }
  }
}

int VYN_fileFormat::WriteString(const char* text, int escaped) {
  if (text == nullptr) return VYN_NO_ERROR;
  std::string cut(text, strnlen(text, kMaxWrittenString));
  // Unlike the unbroken variant, this goes through the breaking write, so the line may break
  // before the text.
  if (escaped == 0) return outputFile.Write(cut.c_str(), 2);
  std::string translated;
  TranslateString(cut.c_str(), translated);
  WritingLiteralString();
  int res = outputFile.Write(translated.c_str(), 2);
  LiteralStringWroten();
  return res;
}

int VYN_fileFormat::WriteStringIndented(const char* text, int escaped) {
  if (text == nullptr) return VYN_NO_ERROR;
  std::string cut(text, strnlen(text, kMaxWrittenString));
  if (escaped == 0) return outputFile.WriteIndented(cut.c_str(), 2);
  std::string translated;
  TranslateString(cut.c_str(), translated);
  return outputFile.WriteIndented(translated.c_str(), 2);
}

int VYN_fileFormat::SetMaxFileLineLength(int length) { return outputFile.SetMaxLineLength(length); }

// Text written neither quoted nor escaped bypasses WriteString, and with it the kMaxWrittenString
// cut.
int VYN_fileFormat::WriteField(const char* name, const char* text, int quoted, int escaped) {
  if (name == nullptr || text == nullptr) return VYN_NO_ERROR;
  outputFile.WriteIndented(name, 2);
  outputFile.WriteWithoutBreaking(" = ", 2);
  if (quoted != 0) outputFile.WriteWithoutBreaking("\"", 2);
  if (quoted != 0 || escaped != 0) {
    WriteString(text, escaped);
  } else {
    outputFile.WriteWithoutBreaking(text, 2);
  }
  if (quoted != 0) outputFile.WriteWithoutBreaking("\"", 2);
  return outputFile.WriteWithoutBreaking(";\n", 2);
}

// The value is converted into a 16-byte buffer.
int VYN_fileFormat::WriteIntField(const char* name, int value) {
  if (name == nullptr) return VYN_NO_ERROR;
  char buf[16];
  IntToString(value, buf);
  return WriteField(name, buf, 0, 0);
}

int VYN_fileFormat::WriteBooleanField(const char* name, int value) {
  if (name == nullptr) return VYN_NO_ERROR;
  return WriteField(name, value != 0 ? "TRUE" : "FALSE", 0, 0);
}

int VYN_fileFormat::WriteStringField(const char* name, const char* text) {
  return WriteField(name, text, 1, 1);
}

int VYN_fileFormat::WriteStartBlock(const char*) { return VYN_NO_ERROR; }

// The indent is lowered twice: once before "};", so the closing brace stands outside the block's
// body, and once after it.
int VYN_fileFormat::WriteEndBlock() {
  outputFile.DecreaseIndent();
  outputFile.WriteIndented("};", 2);
  int res = outputFile.WriteWithoutBreaking("\n", 2);
  outputFile.DecreaseIndent();
  return res;
}

// A nonzero whole writes the list's capacity (GetSize) rather than its item count; null entries
// are written as empty.
int VYN_fileFormat::WriteStringList(const VYN_stringArray& list, int whole) {
  int n = CountOf(list.GetSize(), list.NumItems(), whole);
  outputFile.WriteWithoutBreaking("(", 2);
  for (int i = 0; i < n; ++i) {
    if (i > 0) outputFile.WriteWithoutBreaking(", ", 2);
    const char* s = list.Subscript(i);
    outputFile.WriteWithoutBreaking(s != nullptr ? s : "", 2);
  }
  return outputFile.WriteWithoutBreaking(")", 2);
}

int VYN_fileFormat::WriteStringLiteralList(const VYN_stringArray& list, int whole) {
  int n = CountOf(list.GetSize(), list.NumItems(), whole);
  outputFile.WriteWithoutBreaking("(", 2);
  for (int i = 0; i < n; ++i) {
    if (i > 0) {
      outputFile.WriteWithoutBreaking(",", 2);
      // With fewer than 3 columns left after the comma, the next string starts on a new indented
      // line rather than leaving its opening quote at the end of this one.
      if (outputFile.GetMaxLineLength() - outputFile.GetColumn() < 3) {
        outputFile.WriteWithoutBreaking("\n", 2);
        outputFile.WriteIndented("\"", 2);
      } else {
        outputFile.WriteWithoutBreaking(" \"", 2);
      }
    } else {
      outputFile.WriteWithoutBreaking("\"", 2);
    }
    const char* s = list.Subscript(i);
    WriteString(s != nullptr ? s : "", 1);
    outputFile.WriteWithoutBreaking("\"", 2);
  }
  return outputFile.WriteWithoutBreaking(")", 2);
}

int VYN_fileFormat::WriteDoubleList(const VYN_doubleArray& list, int whole) {
  return WriteNumberList(list, 0, CountOf(list.GetSize(), list.NumItems(), whole), ", ");
}

int VYN_fileFormat::WriteIntList(const VYN_intArray& list, int whole) {
  return WriteIntegerList(list, CountOf(list.GetSize(), list.NumItems(), whole), ", ");
}

// Writes "name = (...);" and a newline, and writes nothing for a null name.
int VYN_fileFormat::WriteStringList(const char* name, const VYN_stringArray& list, int whole) {
  if (name == nullptr) return VYN_NO_ERROR;
  outputFile.WriteIndented(name, 2);
  outputFile.WriteWithoutBreaking(" = ", 2);
  WriteStringList(list, whole);
  return outputFile.WriteWithoutBreaking(";\n", 2);
}

int VYN_fileFormat::WriteStringLiteralList(const char* name, const VYN_stringArray& list,
                                           int whole) {
  if (name == nullptr) return VYN_NO_ERROR;
  outputFile.WriteIndented(name, 2);
  outputFile.WriteWithoutBreaking(" = ", 2);
  WriteStringLiteralList(list, whole);
  return outputFile.WriteWithoutBreaking(";\n", 2);
}

int VYN_fileFormat::WriteDoubleList(const char* name, const VYN_doubleArray& list, int whole) {
  if (name == nullptr) return VYN_NO_ERROR;
  outputFile.WriteIndented(name, 2);
  outputFile.WriteWithoutBreaking(" = ", 2);
  WriteDoubleList(list, whole);
  return outputFile.WriteWithoutBreaking(";\n", 2);
}

int VYN_fileFormat::WriteIntList(const char* name, const VYN_intArray& list, int whole) {
  if (name == nullptr) return VYN_NO_ERROR;
  outputFile.WriteIndented(name, 2);
  outputFile.WriteWithoutBreaking(" = ", 2);
  WriteIntList(list, whole);
  return outputFile.WriteWithoutBreaking(";\n", 2);
}

int VYN_fileFormat::WritingLiteralString() { return VYN_NO_ERROR; }

int VYN_fileFormat::LiteralStringWroten() { return VYN_NO_ERROR; }

// Safe output

VYN_safeOutput::~VYN_safeOutput() { Abandon(); }

void VYN_safeOutput::NoteFailure(int error) {
  // The first error is kept, since later failures usually follow from it.
  if (failure == 0) failure = error;
}

// Write function of the stdio stream. A full write reports every byte as written.
ssize_t VYN_safeOutput::WriteTemporary(void* cookie, const char* data, std::size_t size) {
  auto* out = static_cast<VYN_safeOutput*>(cookie);
  const int error = WriteAll(out->temporaryFd, data, size);
  if (error == 0) return static_cast<ssize_t>(size);
  // 0 marks the stream as failed; the reason is kept for the message.
  out->NoteFailure(error);
  return 0;
}

int VYN_safeOutput::CloseTemporary(void* cookie) {
  auto* out = static_cast<VYN_safeOutput*>(cookie);
  // The descriptor is forgotten before it is closed, so Abandon never closes it a second time.
  const int fd = out->temporaryFd;
  out->temporaryFd = -1;
  if (fd >= 0 && close(fd) != 0) {
    out->NoteFailure(errno);
    return -1;
  }
  return 0;
}

bool VYN_safeOutput::OpenTemporary(const struct stat* existing) {
  // The temporary file is named after target, which Open has already resolved.
  temporaryFd = CreateTemporaryFile(target, existing, temporary);
  if (temporaryFd < 0) {
    NoteFailure(errno);
    return false;
  }
  // Written through the descriptor by WriteTemporary, which keeps the reason
  // of a failed write (a full disk, a size limit) for the message.
  const cookie_io_functions_t io = {nullptr, &VYN_safeOutput::WriteTemporary, nullptr,
                                    &VYN_safeOutput::CloseTemporary};
  stream = fopencookie(this, "w", io);
  if (stream == nullptr) NoteFailure(ENOMEM);
  return stream != nullptr;
}

void VYN_safeOutput::Abandon() {
  // Closing the stream runs CloseTemporary, which closes the temporary descriptor too.
  if (stream != nullptr) std::fclose(stream);
  stream = nullptr;
  if (temporaryFd >= 0) close(temporaryFd);
  temporaryFd = -1;
  std::free(buffer);
  buffer = nullptr;
  bufferSize = 0;
  if (targetFd >= 0) close(targetFd);
  targetFd = -1;
  cutTarget = false;
  // Any temporary file left is removed. After a successful rename, Finish has cleared the name
  // first, so the renamed file stays.
  if (!temporary.empty()) std::remove(temporary.c_str());
  temporary.clear();
}

int VYN_safeOutput::Failed(int code) {
  // The reason is taken before the clean-up, which may fail on its own.
  const int error = failure;
  Abandon();
  try {
    std::string text;
    if (code == VYN_OUT_OF_MEMORY) {
      text = "Not enough memory to write " + shown;
    } else {
      text = "WRITE FILE FAILED: " + shown + " (" +
             (error != 0 ? std::string(std::strerror(error)) : "writing stopped with status " + std::to_string(code)) +
             ")";
    }
    return ErrorH.LogError(code, text.c_str());
  } catch (const std::bad_alloc&) {
    return ErrorH.LogError(code);
  }
}

// There are four paths. A directory is refused. A regular file with a single link is written to a
// temporary file and renamed over it. Any other existing file is buffered in memory and written in
// place. A missing file is made through a temporary file at the final target of its links.
int VYN_safeOutput::Open(const char* path) {
  Abandon();
  failure = 0;
  if (path == nullptr) return ErrorH.LogError(VYN_FILE_IO_FAILED, "WRITE FILE FAILED: no file name");
  shown = path;
  struct stat st;
  // A regular file with more than one link takes the in-place path, since a rename would leave its
  // other names on the old contents.
  if (stat(path, &st) == 0) {
    if (S_ISDIR(st.st_mode)) {
      NoteFailure(EISDIR);
    } else if (S_ISREG(st.st_mode) && st.st_nlink == 1) {
      // The rename that replaces the file needs only the folder's
      // permission: a file the caller may not write is refused here, as the
      // shell's ">" refuses it (by the effective ids, as open would check).
      if (faccessat(AT_FDCWD, path, W_OK, AT_EACCESS) != 0) {
        NoteFailure(errno);
      } else {
        // Freed also when the copy below runs out of memory.
        const std::unique_ptr<char, void (*)(void*)> real(realpath(path, nullptr), &std::free);
        // realpath makes the rename replace the file that a symbolic link names, not the link.
        target = real != nullptr ? real.get() : path;
        OpenTemporary(&st);
      }
    } else {
      // Never replaced: opened as it is (a FIFO without a reader fails here
      // rather than blocking), without truncation, written when the writing
      // is done.
      targetFd = open(path, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
      if (targetFd < 0) {
        NoteFailure(errno);
      } else {
        const int flags = fcntl(targetFd, F_GETFL);
        // O_NONBLOCK served only the open; later writes block as usual.
        if (flags >= 0) fcntl(targetFd, F_SETFL, flags & ~O_NONBLOCK);
        // Only a regular file is truncated to the new length after writing; a FIFO or a device is
        // not.
        cutTarget = S_ISREG(st.st_mode);
        stream = open_memstream(&buffer, &bufferSize);
        if (stream == nullptr) return Failed(VYN_OUT_OF_MEMORY);
      }
    }
  } else if (errno == ENOENT && path[0] != '\0') {
    // A missing file, or a dangling link: the file is made where the last
    // link points; the links stay. (An empty path names no file.)
    target = FinalLinkTarget(path);
    if (target.empty()) {
      NoteFailure(ELOOP);
    } else {
      OpenTemporary(nullptr);
    }
  } else {
    NoteFailure(errno);
  }
  // Every failure above leaves stream null, so this single test covers them all.
  if (stream == nullptr) return Failed(VYN_FILE_IO_FAILED);
  return VYN_NO_ERROR;
}

bool VYN_safeOutput::WriteInPlace() {
  // The whole buffer is written from the start of the file. Truncation then removes any old tail:
  // an old file of 100 bytes and a new text of 60 end at 60.
  int error = WriteAll(targetFd, buffer, bufferSize);
  if (error == 0 && cutTarget && ftruncate(targetFd, static_cast<off_t>(bufferSize)) != 0) error = errno;
  // A failed close counts only when nothing failed before it.
  if (close(targetFd) != 0 && error == 0) error = errno;
  targetFd = -1;
  if (error != 0) NoteFailure(error);
  return error == 0;
}

int VYN_safeOutput::Finish(int status) {
  // A failed Open never made a stream; a status of 0 is then reported as an input or output
  // failure.
  if (stream == nullptr) return Failed(status != VYN_NO_ERROR ? status : VYN_FILE_IO_FAILED);
  if (status == VYN_NO_ERROR) {
    // stdio buffers: a full disk may only show when the buffer is flushed.
    bool failed = std::fflush(stream) != 0 || std::ferror(stream) != 0;
    if (std::fclose(stream) != 0) failed = true;
    stream = nullptr;
    // A memory stream fails only for want of memory; the temporary file's
    // stream noted its reason.
    if (failed) NoteFailure(targetFd >= 0 ? ENOMEM : EIO);
    // The in-place target gets the buffered bytes; otherwise the temporary file replaces the
    // target in one rename.
    if (!failed && targetFd >= 0) {
      failed = !WriteInPlace();
    } else if (!failed && std::rename(temporary.c_str(), target.c_str()) != 0) {
      NoteFailure(errno);
      failed = true;
    }
    if (failed) status = VYN_FILE_IO_FAILED;
  }
  if (status != VYN_NO_ERROR) return Failed(status);
  // Clearing the name keeps Abandon from removing the file that now has the target's name.
  temporary.clear();
  Abandon();
  return VYN_NO_ERROR;
}

int VYN_fileFormat::WriteStreamSafely(const char* path, const std::function<int(FILE*)>& write) {
  VYN_safeOutput out;
  int res = out.Open(path);
  if (res != VYN_NO_ERROR) return res;
  // A write that runs out of memory stops where it is: its bytes never take
  // the target's place.
  try {
    // Whatever the write returns decides whether Finish keeps the output or throws it away.
    res = write(out.Stream());
  } catch (const std::bad_alloc&) {
    res = VYN_OUT_OF_MEMORY;
  }
  return out.Finish(res);
}

int VYN_fileFormat::WriteFileSafely(const char* path, const std::function<int()>& write) {
  return WriteStreamSafely(path, [this, &write](FILE* stream) {
    // outputFile writes into the safe stream for the length of this write.
    int res = outputFile.AttachStream(stream);
    if (res != VYN_NO_ERROR) return res;
    // writeFailure is reset for each write. A failure noted there during writing is returned even
    // when the write itself reported success.
    writeFailure = VYN_NO_ERROR;
    try {
      res = write();
    } catch (const std::bad_alloc&) {
      res = VYN_OUT_OF_MEMORY;
    }
    if (res == VYN_NO_ERROR) res = writeFailure;
    // The output file is flushed and closed in every case, and its own failure counts only when
    // all else succeeded.
    const int flushed = outputFile.CloseChecked();
    return res != VYN_NO_ERROR ? res : flushed;
  });
}

int VYN_fileFormat::GetWriteOrder(VYN_intArray& order) const {
  // A copy: the network refills its ordering on every call. An ordering or a
  // copy without memory misses nodes, and a file without them is no file of
  // the network.
  const int res = (order = network->PartialOrdering());
  if (res != VYN_NO_ERROR || order.NumItems() != network->GetNumberOfNodes()) return VYN_OUT_OF_MEMORY;
  return VYN_NO_ERROR;
}
