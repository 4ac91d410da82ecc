#include "foundation/textfile.h"

#include "foundation/errorstrings.h"
#include "foundation/general.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <string>

namespace {

constexpr int kDefaultMaxLineLength = 70;
// IncreaseIndent refuses once the indentation exceeds this many blanks.
constexpr long long kMaxIndentBefore = 1018;
// With an indent size of 0 the width test never refuses; the level is capped
// so that a later SetIndentSize cannot make the width overflow.
constexpr int kMaxIndentLevel = 1019;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Characters that a reader skips at the start of a continued string line.
bool SkippedAfterBreak(char c) { return c == ' ' || c == '\t' || c == '\b'; }

// Whether a line that starts at `begin` (a point between escape pairs) may
// end before text[s]: text[s] is not skipped by the reader, and text[s - 1]
// does not open an escape pair (an odd run of backslashes ends there).
bool SafeLiteralBreak(const char* text, size_t len, size_t begin, size_t s) {
  if (s < len && SkippedAfterBreak(text[s])) return false;
  size_t run = 0;
  while (s - run > begin && text[s - 1 - run] == '\\') run++;
  return run % 2 == 0;
}

}  // namespace

VYN_textFile::VYN_textFile()
    : file(nullptr),
      status(VYN_FILE_IO_FAILED),
      lineNumber(0),
      maxLineLength(kDefaultMaxLineLength),
      column(0),
      indentLevel(0),
      indentSize(1),
      literal(false) {
  SetFlag(VYN_OBJECT_READY);
}

int VYN_textFile::LogFileFailure(const char* what, const char* path, int error) {
  std::string text = std::string(what) + (path != nullptr ? path : "");
  if (error != 0) text += std::string(" (") + std::strerror(error) + ")";
  return ErrorH.LogError(status, text.c_str());
}

int VYN_textFile::StartReading() {
  readPosition = 0;
  readEnd = 0;
  readFailed = false;
  blockHasZero = false;
  blockHasCR = true;
  afterCR = false;
  lineUnderWay = false;
  status = VYN_NO_ERROR;
  lineNumber = 0;
  column = 0;
  return VYN_NO_ERROR;
}

int VYN_textFile::LineOutOfMemory(std::string& line) {
  line.clear();
  line.shrink_to_fit();
  status = VYN_OUT_OF_MEMORY;
  return LogFileFailure("READ FILE FAILED: ", filePath.c_str(), ENOMEM);
}

VYN_textFile::~VYN_textFile() {
  if (file != nullptr && ownsFile) std::fclose(file);
  file = nullptr;
}

int VYN_textFile::Open(const char* path, int mode) {
  if (mode != VYN_FILE_READ && mode != VYN_FILE_WRITE) {
    status = VYN_FILE_IO_FAILED;
    return VYN_FILE_IO_FAILED;
  }
  if (file != nullptr) {
    // The open file stays as it is; the caller must Close it first.
    return ErrorH.LogError(VYN_FILE_IO_FAILED, "OPEN FILE FAILED: another file is still open");
  }
  if (path == nullptr) {
    status = VYN_FILE_IO_FAILED;
    return ErrorH.LogError(VYN_FILE_IO_FAILED, "OPEN FILE FAILED: no file name");
  }
  FILE* f = std::fopen(path, mode == VYN_FILE_READ ? "r" : "w");
  int failure = f == nullptr ? errno : 0;
  struct stat st;
  if (f != nullptr && fstat(fileno(f), &st) == 0 && S_ISDIR(st.st_mode)) {
    // A folder opens for reading, but the first read would fail.
    std::fclose(f);
    f = nullptr;
    failure = EISDIR;
  }
  if (f == nullptr) {
    status = VYN_FILE_IO_FAILED;
    return LogFileFailure("OPEN FILE FAILED: ", path, failure);
  }
  file = f;
  filePath = path;
  ownsFile = true;
  inputSize = -1;
  if (fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode)) inputSize = static_cast<long long>(st.st_size);
  return StartReading();
}

int VYN_textFile::AttachStream(FILE* stream) {
  if (file != nullptr) {
    return ErrorH.LogError(VYN_FILE_IO_FAILED, "OPEN FILE FAILED: another file is still open");
  }
  if (stream == nullptr) {
    status = VYN_FILE_IO_FAILED;
    return ErrorH.LogError(VYN_FILE_IO_FAILED, "OPEN FILE FAILED");
  }
  file = stream;
  filePath.clear();
  ownsFile = false;
  inputSize = -1;
  return StartReading();
}

int VYN_textFile::Close() {
  if (file != nullptr && ownsFile) std::fclose(file);
  file = nullptr;
  status = VYN_FILE_IO_FAILED;
  return status;
}

int VYN_textFile::CloseChecked() {
  if (file == nullptr) {
    status = VYN_FILE_IO_FAILED;
    return status;
  }
  // stdio buffers: a full disk may only show when the buffer is flushed.
  bool failed = status == VYN_FILE_IO_FAILED;
  if (std::fflush(file) != 0 || std::ferror(file) != 0) failed = true;
  if (ownsFile && std::fclose(file) != 0) failed = true;
  file = nullptr;
  status = VYN_FILE_IO_FAILED;
  return failed ? VYN_FILE_IO_FAILED : VYN_NO_ERROR;
}

bool VYN_textFile::FillBlock() {
  if (readPosition < readEnd) return true;
  readPosition = 0;
  readEnd = std::fread(readBlock, 1, kReadBlock, file);
  readFailed = std::ferror(file) != 0;
  blockHasZero = std::memchr(readBlock, '\0', readEnd) != nullptr;
  blockHasCR = std::memchr(readBlock, '\r', readEnd) != nullptr;
  return readEnd > 0;
}

bool VYN_textFile::GetChunk(char* buf, std::size_t size) {
  std::size_t n = 0;
  while (n < size - 1 && FillBlock()) {
    const char* begin = readBlock + readPosition;
    std::size_t take = readEnd - readPosition;
    if (take > size - 1 - n) take = size - 1 - n;
    const void* lf = std::memchr(begin, '\n', take);
    if (lf != nullptr) take = static_cast<std::size_t>(static_cast<const char*>(lf) - begin) + 1;
    std::memcpy(buf + n, begin, take);
    n += take;
    readPosition += take;
    if (lf != nullptr) break;
  }
  buf[n] = '\0';
  // As stdio's fgets: a stream that has seen a read error gives nothing.
  return n > 0 && !readFailed;
}

int VYN_textFile::Read(char* buf, int size) {
  if (file == nullptr) {
    status = VYN_FILE_IO_FAILED;
    return status;
  }
  if (buf == nullptr || size < 2) {
    return ErrorH.LogError(VYN_OUT_OF_RANGE, "Read: the line buffer must hold at least 2 characters");
  }
  if (GetChunk(buf, static_cast<std::size_t>(size))) {
    lineNumber++;
    status = VYN_NO_ERROR;
    return status;
  }
  buf[0] = '\0';
  if (std::feof(file)) {
    status = VYN_END_OF_FILE;
    return status;
  }
  status = VYN_FILE_IO_FAILED;
  return LogFileFailure("READ FILE FAILED: ", filePath.c_str(), errno);
}

int VYN_textFile::Read(std::string& line) {
  line.clear();
  if (file == nullptr) {
    status = VYN_FILE_IO_FAILED;
    return status;
  }
  // A whole line in the block, without a zero byte: taken at once (chunk by
  // chunk below gives the same).
  const char* begin = readBlock + readPosition;
  const void* lf = readFailed ? nullptr : std::memchr(begin, '\n', readEnd - readPosition);
  if (lf != nullptr) {
    const std::size_t n = static_cast<std::size_t>(static_cast<const char*>(lf) - begin) + 1;
    if (!blockHasZero || std::memchr(begin, '\0', n) == nullptr) {
      readPosition += n;
      try {
        line.append(begin, n);  // the line is empty: a plain copy, cheaper than assign
      } catch (const std::bad_alloc&) {
        return LineOutOfMemory(line);
      }
      lineNumber++;
      status = VYN_NO_ERROR;
      return status;
    }
  }
  // Chunks of at most 4095 bytes, each cut at its first zero byte, until one
  // ends the line.
  char chunk[4096];
  bool any = false;
  while (GetChunk(chunk, sizeof chunk)) {
    any = true;
    size_t n = std::strlen(chunk);
    try {
      line.append(chunk, n);
    } catch (const std::bad_alloc&) {
      return LineOutOfMemory(line);
    }
    if (n > 0 && chunk[n - 1] == '\n') break;
  }
  if (std::ferror(file)) {
    status = VYN_FILE_IO_FAILED;
    return LogFileFailure("READ FILE FAILED: ", filePath.c_str(), errno);
  }
  if (!any) {
    status = std::feof(file) ? VYN_END_OF_FILE : VYN_FILE_IO_FAILED;
    return status;
  }
  lineNumber++;
  status = VYN_NO_ERROR;
  return status;
}

int VYN_textFile::ReadPiece(std::string& piece, std::size_t max, bool& lineEnded) {
  lineEnded = false;
  if (file == nullptr) {
    status = VYN_FILE_IO_FAILED;
    return status;
  }
  if (max == 0) max = 1;
  std::size_t taken = 0;
  while (taken < max) {
    if (!FillBlock()) break;
    const char* begin = readBlock + readPosition;
    if (afterCR) {
      afterCR = false;
      if (*begin == '\n') {
        readPosition++;
        continue;
      }
    }
    std::size_t n = readEnd - readPosition;
    if (n > max - taken) n = max - taken;
    // The first line end or zero byte within the n bytes; the searches for
    // the rarer two run only in blocks that hold them.
    const void* lf = std::memchr(begin, '\n', n);
    if (lf != nullptr) n = static_cast<std::size_t>(static_cast<const char*>(lf) - begin);
    if (blockHasCR) {
      const void* cr = std::memchr(begin, '\r', n);
      if (cr != nullptr) n = static_cast<std::size_t>(static_cast<const char*>(cr) - begin);
    }
    if (blockHasZero) {
      const void* zero = std::memchr(begin, '\0', n);
      if (zero != nullptr) n = static_cast<std::size_t>(static_cast<const char*>(zero) - begin);
    }
    try {
      piece.append(begin, n);
    } catch (const std::bad_alloc&) {
      return LineOutOfMemory(piece);
    }
    readPosition += n;
    taken += n;
    if (n > 0) lineUnderWay = true;
    if (readPosition == readEnd || taken == max) continue;
    const char end = readBlock[readPosition];
    if (end == '\0') break;
    readPosition++;
    afterCR = end == '\r';
    try {
      piece.push_back('\n');
    } catch (const std::bad_alloc&) {
      return LineOutOfMemory(piece);
    }
    lineEnded = true;
    lineUnderWay = false;
    lineNumber++;
    status = VYN_NO_ERROR;
    return status;
  }
  if (AtZeroByte() || taken == max) {
    status = VYN_NO_ERROR;
    return status;
  }
  if (readFailed) {
    status = VYN_FILE_IO_FAILED;
    return LogFileFailure("READ FILE FAILED: ", filePath.c_str(), errno);
  }
  // The end of the file ends a line under way.
  if (!lineUnderWay) {
    status = VYN_END_OF_FILE;
    return status;
  }
  lineEnded = true;
  lineUnderWay = false;
  lineNumber++;
  status = VYN_NO_ERROR;
  return status;
}

int VYN_textFile::FindHeader(const char* text) {
  if (file == nullptr) {
    status = VYN_FILE_IO_FAILED;
    return status;
  }
  if (text == nullptr) {
    status = VYN_OUT_OF_RANGE;
    return ErrorH.LogError(VYN_OUT_OF_RANGE, "FindHeader: no header text given");
  }
  // Lines are compared in chunks of at most kMaxLineLength characters; a
  // longer line counts as several.
  char chunk[kMaxLineLength + 1];
  while (GetChunk(chunk, sizeof chunk)) {
    lineNumber++;
    size_t n = std::strlen(chunk);
    if (n > 0 && chunk[n - 1] == '\n') chunk[n - 1] = '\0';
    if (VYN_EqualNoCase(chunk, text)) {
      status = VYN_NO_ERROR;
      return status;
    }
  }
  status = VYN_OUT_OF_RANGE;
  return status;
}

long long VYN_textFile::IndentWidth() const {
  return static_cast<long long>(indentLevel) * indentSize;
}

int VYN_textFile::IncreaseIndent() {
  if (IndentWidth() > kMaxIndentBefore || indentLevel >= kMaxIndentLevel) return VYN_OUT_OF_RANGE;
  indentLevel++;
  return VYN_NO_ERROR;
}

int VYN_textFile::DecreaseIndent() {
  if (indentLevel <= 0) return VYN_OUT_OF_RANGE;
  indentLevel--;
  return VYN_NO_ERROR;
}

int VYN_textFile::SetIndentSize(int n) {
  if (n < 0 || n > maxLineLength - 1) return VYN_OUT_OF_RANGE;
  indentSize = n;
  return VYN_NO_ERROR;
}

int VYN_textFile::SetMaxLineLength(int n) {
  if (n < 0 || n < indentSize + 1) return VYN_OUT_OF_RANGE;
  maxLineLength = n < kMaxLineLength ? n : kMaxLineLength;
  return VYN_NO_ERROR;
}

int VYN_textFile::SetContinuingCharacters(const char* s) {
  if (s == nullptr) {
    continuingCharacters.clear();
  } else {
    continuingCharacters.assign(s, strnlen(s, kMaxContinuing));
  }
  return VYN_NO_ERROR;
}

bool VYN_textFile::Put(const std::string& s) {
  if (s.empty()) return true;
  if (std::fwrite(s.data(), 1, s.size(), file) != s.size()) {
    status = VYN_FILE_IO_FAILED;
    return false;
  }
  return true;
}

int VYN_textFile::WriteIndent() {
  if (file == nullptr) {
    status = VYN_FILE_IO_FAILED;
    return status;
  }
  static const std::string kBlanks(256, ' ');
  long long left = IndentWidth();
  while (left > 0) {
    long long n = left < 256 ? left : 256;
    if (std::fwrite(kBlanks.data(), 1, static_cast<size_t>(n), file) != static_cast<size_t>(n)) {
      status = VYN_FILE_IO_FAILED;
      return status;
    }
    left -= n;
    column += static_cast<int>(n);
  }
  return VYN_NO_ERROR;
}

void VYN_textFile::WriteIndentUnchecked() { WriteIndent(); }

int VYN_textFile::Write(const char* text, int mode) {
  if (file == nullptr) return VYN_FILE_IO_FAILED;
  if (text == nullptr) return VYN_NO_ERROR;
  return WriteSplitLine(text, mode);
}

int VYN_textFile::WriteIndented(const char* text, int mode) {
  if (file == nullptr) return VYN_FILE_IO_FAILED;
  if (text == nullptr) return VYN_NO_ERROR;
  int res = WriteIndent();
  if (res != VYN_NO_ERROR) return res;
  return Write(text, mode);
}

int VYN_textFile::WriteWithoutBreaking(const char* text, int mode) {
  if (file == nullptr) return VYN_FILE_IO_FAILED;
  if (text == nullptr) return VYN_NO_ERROR;
  const char* p = text;
  while (*p != '\0') {
    const char* lf = std::strchr(p, '\n');
    size_t n = lf != nullptr ? static_cast<size_t>(lf - p) + 1 : std::strlen(p);
    lineBuffer.assign(p, n);
    if (!Put(lineBuffer)) return VYN_FILE_IO_FAILED;
    p += n;
    if (lf == nullptr) {
      column += static_cast<int>(n);
      break;
    }
    column = 0;
    if (mode == 2 && *p != '\0') {
      int res = WriteIndent();
      if (res != VYN_NO_ERROR) return res;
    }
  }
  return VYN_NO_ERROR;
}

int VYN_textFile::WriteSplitLine(const char* text, int mode) {
  // Also checked here: writing to a missing stream would crash.
  if (file == nullptr) return VYN_FILE_IO_FAILED;
  if (text == nullptr) return VYN_NO_ERROR;
  if (column > maxLineLength && !(literal && SkippedAfterBreak(text[0]))) {
    // An earlier write filled the line to the limit: end it first (not in
    // front of a literal's blank, which the reader would drop).
    if (!Put(continuingCharacters + "\n")) return VYN_FILE_IO_FAILED;
    column = 0;
  }
  const size_t len = std::strlen(text);
  size_t pos = 0;
  for (;;) {
    // Collect characters until the text ends, a line feed comes or the line
    // holds maxLineLength + 1 characters.
    const size_t begin = pos;
    const int startColumn = column;
    lineBuffer.clear();
    while (pos < len && text[pos] != '\n' && column <= maxLineLength) {
      lineBuffer += text[pos++];
      column++;
    }
    if (pos == len) {
      return Put(lineBuffer) ? VYN_NO_ERROR : VYN_FILE_IO_FAILED;
    }
    if (text[pos] == '\n') {
      // A line feed of the text ends the line, also one right after a full
      // line (breaking there would put the continuation on a line of its own).
      lineBuffer += '\n';
      if (!Put(lineBuffer)) return VYN_FILE_IO_FAILED;
      column = 0;
      pos++;
      if (mode == 2 && pos < len) WriteIndentUnchecked();
      continue;
    }
    // The line is full and text remains: break it.
    bool giveUp = false;
    if (literal) {
      const size_t cut = LiteralBreak(text, len, begin, pos, startColumn > IndentWidth());
      if (cut == std::string::npos) {
        // No break point keeps the literal intact: the line grows.
        lineBuffer.append(text + pos, len - pos);
        column += static_cast<int>(len - pos);
        return Put(lineBuffer) ? VYN_NO_ERROR : VYN_FILE_IO_FAILED;
      }
      giveUp = cut == begin;
      if (!giveUp) {
        lineBuffer.assign(text + begin, cut - begin);
        pos = cut;
      }
    } else {
      const char next = text[pos];
      if (IsBlank(next)) {
        lineBuffer += next;
        pos++;
      } else {
        const size_t blank = lineBuffer.find_last_of(" \t");
        if (blank != std::string::npos) {
          // The characters after the last blank start the next line.
          lineBuffer.resize(blank + 1);
          pos = begin + blank + 1;
        } else if (startColumn > IndentWidth()) {
          giveUp = true;
        } else {
          // A word longer than a line is cut hard after the next character.
          lineBuffer += next;
          pos++;
        }
      }
    }
    if (giveUp) {
      // The word did not start the line: end the line before it and write
      // the word again on the next one.
      lineBuffer = continuingCharacters + "\n";
      if (std::fwrite(lineBuffer.data(), 1, lineBuffer.size(), file) != lineBuffer.size()) {
        status = VYN_FILE_IO_FAILED;
      }
      column = 0;
      pos = begin;
      if (mode == 2) WriteIndentUnchecked();
      continue;
    }
    lineBuffer += continuingCharacters;
    lineBuffer += '\n';
    if (!Put(lineBuffer)) return VYN_FILE_IO_FAILED;
    column = 0;
    if (mode == 2) WriteIndentUnchecked();
  }
}

size_t VYN_textFile::LiteralBreak(const char* text, size_t len, size_t begin, size_t pos,
                                  bool mayGiveUp) const {
  // The plain rules first, each only where the reader gets the text back
  // unchanged: after the blank that comes next, after the last blank.
  if (IsBlank(text[pos]) && SafeLiteralBreak(text, len, begin, pos + 1)) return pos + 1;
  for (size_t b = pos; b-- > begin;) {
    if (IsBlank(text[b]) && SafeLiteralBreak(text, len, begin, b + 1)) return b + 1;
  }
  if (mayGiveUp && SafeLiteralBreak(text, len, begin, begin)) return begin;
  // The hard cut, or the longest shorter line that is safe, or the shortest
  // longer one.
  for (size_t s = pos + 1; s > begin; --s) {
    if (SafeLiteralBreak(text, len, begin, s)) return s;
  }
  for (size_t s = pos + 2; s < len; ++s) {
    if (SafeLiteralBreak(text, len, begin, s)) return s;
  }
  return std::string::npos;
}
