#ifndef VYN_FOUNDATION_TEXTFILE_H
#define VYN_FOUNDATION_TEXTFILE_H

#include "foundation/vynobject.h"

#include <cstddef>
#include <cstdio>
#include <string>

// One stdio text file of the text formats. Reading goes by lines and counts
// them for error messages; the file is read in blocks of its own, so a line
// costs no stdio call. Writing lays out chunks of text: it tracks the
// current column, indents new lines by level times size blanks, and breaks
// lines that would grow past the maximum length, preferably at a blank,
// ending each broken line with the continuation characters. Owns the stream.
class VYN_textFile : public VYN_object {
 public:
  static constexpr int kMaxLineLength = 1019;
  static constexpr int kMaxContinuing = 1020;

  VYN_textFile();
  VYN_textFile(const VYN_textFile&) = delete;
  VYN_textFile& operator=(const VYN_textFile&) = delete;
  // Closes an open file.
  ~VYN_textFile() override;

  // mode VYN_FILE_READ or VYN_FILE_WRITE (text mode, truncating). Another mode
  // answers -103 silently; a file that cannot be opened (a folder included,
  // or a file already open) logs a message under -103:
  // "OPEN FILE FAILED: <path> (<reason>)". Resets the line count and the
  // column.
  int Open(const char* path, int mode);
  // Writes to a stream that the caller opened and keeps owning (the safe
  // output of the file formats): like Open for writing, but Close and
  // CloseChecked only flush and check it, never close it. -103 with a message
  // for a null stream or while a file is open.
  int AttachStream(FILE* stream);
  // Closes an open file; always answers -103 (no file).
  int Close();
  // Flushes and closes the file: 0 when everything written reached it, -103
  // when a write, the flush or the close failed, or no file was open. The file
  // is closed in every case (an attached stream is flushed and let go).
  int CloseChecked();

  // One line of at most size - 1 characters, the line feed included when it
  // fits (a longer line comes in chunks, each counted as a line). 0, -102 at
  // the end of the file, -103 on a read error (logged as
  // "READ FILE FAILED: <path> (<reason>)") or without a file; -2 with a
  // message when buf is null or size below 2.
  int Read(char* buf, int size);
  // One whole line of any length, the line feed included when the file has
  // one; results as above, and -42 (logged) when the line does not fit in
  // memory.
  int Read(std::string& line);
  // Reads on in the current line: appends to piece its next bytes, at most
  // max (at least 1), through the end of the line. A line ends at a line
  // feed, a carriage return and line feed, or a lone carriage return, each
  // given as one line feed; lineEnded tells that the piece holds the end of
  // its line (also of a last line without a line feed). A zero byte is
  // never given: the piece stops before it, and while the file stands on
  // it (AtZeroByte) nothing is appended and the line has not ended. 0;
  // -102 at the end of the file when no line is under way; -103 on a read
  // error (logged as for Read) or without a file. A line counts when it
  // ends. Mixing this with the other readers of one file is not supported.
  int ReadPiece(std::string& piece, std::size_t max, bool& lineEnded);
  // Whether the next byte of the file is a zero byte (known only once
  // ReadPiece stopped before it).
  bool AtZeroByte() const { return readPosition < readEnd && readBlock[readPosition] == '\0'; }
  // The size in bytes of the opened file when it is a regular file; -1 for
  // any other input (a pipe, a device), whose size is not known beforehand.
  long long GetInputSize() const { return inputSize; }
  // Reads lines (chunks of at most 1019 characters) until one, without its
  // line feed, equals text ignoring case; the file then stands after it.
  // 0 when found, -2 at the end of the file or on an error, -103 without a
  // file.
  int FindHeader(const char* text);

  int IncreaseIndent();  // -2 when the indentation already exceeds 1018
  int DecreaseIndent();  // -2 at level 0
  // -2 unless 0 <= n <= GetMaxLineLength() - 1.
  int SetIndentSize(int n);
  // -2 when n < GetIndentSize() + 1; larger values are capped at 1019.
  int SetMaxLineLength(int n);
  // The first 1020 characters of s; null means none.
  int SetContinuingCharacters(const char* s);
  // Literal mode, for the inside of an escaped string that a reader joins
  // across broken lines, dropping the blanks, tabs and backspaces that start
  // the next line: Write then never breaks a line between the two characters
  // of an escape pair (a backslash and the character after it, counted from
  // the start of each text) nor where the next line would start with such a
  // character. Where no such break point exists the line grows past the
  // maximum. Off after construction.
  void SetLiteralMode(bool on) { literal = on; }
  bool IsLiteralMode() const { return literal; }

  // Writes the indentation; 0 or -103.
  int WriteIndent();
  // Lays text out on the current line, breaking it past the maximum length;
  // mode 2 indents every new line the text starts. 0, or -103 without a file
  // or when the stream reports an error. Null text writes nothing.
  int Write(const char* text, int mode);
  // WriteIndent, then Write.
  int WriteIndented(const char* text, int mode);
  // Writes text unchanged, counting columns; mode 2 indents the lines that
  // follow a line feed inside the text.
  int WriteWithoutBreaking(const char* text, int mode);
  // The layout of Write.
  int WriteSplitLine(const char* text, int mode);

  int GetStatus() const { return status; }
  int GetLineNumber() const { return lineNumber; }
  int GetMaxLineLength() const { return maxLineLength; }
  int GetColumn() const { return column; }
  int GetIndentLevel() const { return indentLevel; }
  int GetIndentSize() const { return indentSize; }
  const char* GetContinuingCharacters() const { return continuingCharacters.c_str(); }
  bool IsOpen() const { return file != nullptr; }

 private:
  // Logs what failed, the path and the reason (errno `error`, 0: none)
  // under the status; returns the status.
  int LogFileFailure(const char* what, const char* path, int error);
  // A newly opened or attached file: no block read, line 0. 0.
  int StartReading();
  // A line that memory could not hold: emptied, VYN_OUT_OF_MEMORY logged.
  int LineOutOfMemory(std::string& line);
  long long IndentWidth() const;
  // Writes the indentation without checking the stream; a failure only shows
  // in status.
  void WriteIndentUnchecked();
  // Writes s; false (status -103) when the stream reports an error.
  bool Put(const std::string& s);
  // Reads the next block of the file when the block is used up; false when
  // nothing more could be read (the end of the file or a read error).
  bool FillBlock();
  // fgets on the block: at most size - 1 bytes (size >= 2), up to and
  // including a line feed, then a zero byte. False when not one byte could
  // be read or the stream has seen a read error.
  bool GetChunk(char* buf, std::size_t size);
  // Literal mode: where the line that holds text[begin, pos) and is full
  // should end: the index at which the next line starts, `begin` to give
  // the collection up, or std::string::npos when no break point is safe.
  size_t LiteralBreak(const char* text, size_t len, size_t begin, size_t pos,
                      bool mayGiveUp) const;

  FILE* file;
  std::string filePath;  // the opened file's path, for messages
  // The bytes readBlock[readPosition, readEnd) are read from the file and not
  // handed out yet; readFailed mirrors the stream's error flag after a read,
  // blockHasZero and blockHasCR tell whether the block holds a zero byte
  // or a carriage return anywhere.
  static constexpr std::size_t kReadBlock = 16384;
  char readBlock[kReadBlock];
  std::size_t readPosition = 0;
  std::size_t readEnd = 0;
  bool readFailed = false;
  bool blockHasZero = false;
  bool blockHasCR = true;
  bool ownsFile = true;  // false for an attached stream
  // ReadPiece: a line feed right after a carriage return that ended a line
  // is passed over; lineUnderWay: bytes of the current line were given.
  bool afterCR = false;
  bool lineUnderWay = false;
  long long inputSize = -1;
  int status;
  int lineNumber;
  int maxLineLength;
  int column;
  int indentLevel;
  int indentSize;
  bool literal;
  std::string lineBuffer;            // the output line being assembled
  std::string continuingCharacters;  // written at the end of every broken line
};

#endif
