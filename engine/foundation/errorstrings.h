#ifndef VYN_FOUNDATION_ERRORSTRINGS_H
#define VYN_FOUNDATION_ERRORSTRINGS_H

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

// Status codes: the int results of the engine's operations that can fail.
constexpr int VYN_NO_ERROR = 0;
constexpr int VYN_FAILED = -1;
constexpr int VYN_OUT_OF_RANGE = -2;
constexpr int VYN_NOT_FOUND = -3;
constexpr int VYN_INVALID_VALUE = -4;
constexpr int VYN_NO_USEFUL_SAMPLES = -5;
constexpr int VYN_NODE_HAS_CHILDREN = -19;
constexpr int VYN_CONFLICTING_EVIDENCE = -26;
constexpr int VYN_ILLEGAL_IDENTIFIER = -30;
constexpr int VYN_DUPLICATED_IDENTIFIER = -32;
constexpr int VYN_OUT_OF_MEMORY = -42;
constexpr int VYN_WRONG_NODE_TYPE = -51;
constexpr int VYN_WRONG_ELEMENT_TYPE = -52;
constexpr int VYN_WRONG_MESSAGE_TYPE = -53;
constexpr int VYN_WRONG_SAMPLE_NODE_TYPE = -54;
constexpr int VYN_FILE_READ = -100;
constexpr int VYN_FILE_WRITE = -101;
constexpr int VYN_END_OF_FILE = -102;
constexpr int VYN_FILE_IO_FAILED = -103;
constexpr int VYN_NO_MORE_TOKENS = -111;
constexpr int VYN_LEXICAL_ERROR = -126;
constexpr int VYN_SYNTAX_ERROR = -127;
constexpr int VYN_UNEXPECTED_END_OF_FILE = -128;
constexpr int VYN_FIELD_NOT_MATCHED = -129;
constexpr int VYN_OBJECT_NOT_READY = -567;
constexpr int VYN_OBJECT_NOT_CONSISTENT = -568;

// Receives the error log's records instead of the log storing them.
class VYN_errorStringRedirect {
 public:
  virtual ~VYN_errorStringRedirect() = default;
  virtual void LogError(int code, const char* message) = 0;
};

// Prints every record to a stdio stream with a printf format that takes the
// code (%d) and then the message (%s). Neither the stream nor the format text
// is owned or copied: both must outlive the redirect. The stream is never
// closed or flushed here.
class VYN_errorStringFileRedirect : public VYN_errorStringRedirect {
 public:
  // A null format means "%d: %s\n".
  VYN_errorStringFileRedirect(FILE* file, const char* format);
  void LogError(int code, const char* message) override;

 private:
  FILE* file;
  const char* format;
};

// The engine's error log: parallel lists of codes and messages that accumulate
// until Flush, or a redirect that receives every record instead.
class VYN_errorStringHandler {
 public:
  // Makes room for the first records (see LogError).
  VYN_errorStringHandler();
  VYN_errorStringHandler(const VYN_errorStringHandler&) = delete;
  VYN_errorStringHandler& operator=(const VYN_errorStringHandler&) = delete;
  ~VYN_errorStringHandler();

  // The default text of a status code ("UNKNOWN ERROR CODE" for unlisted ones).
  static const char* GetDefaultErrorString(int code);

  // Records prefix + message (the code's default text when message is null)
  // and returns code. Code 0 records nothing. With a redirect installed the
  // record goes there and nothing is stored. The log keeps room for eight
  // more records with texts of up to 255 characters, so that the records a
  // call makes while no memory can be had still go in (each text cut to
  // that length; later ones with the code's default text, while room lasts).
  int LogError(int code, const char* message = nullptr, const char* prefix = nullptr);

  // The last stored message, or "NO ERRORS SO FAR" while nothing is stored.
  const char* GetLastErrorMessage() const;
  // The last stored code, or 0 while nothing is stored.
  int GetLastError() const;
  // The code at index, or 0 outside the stored entries.
  int GetError(int index) const;
  // The message at index, or null outside the stored entries.
  const char* GetErrorMessage(int index) const;

  // How many records of VYN_OUT_OF_MEMORY were made since the program
  // started, stored, redirected or flushed since (a call that runs out of
  // memory in a step and answers another code then answers -42).
  long OutOfMemoryRecords() const { return outOfMemoryRecords; }

  // Forgets every stored record (and makes the room for records made
  // without memory again).
  void Flush();
  // Installs r without taking ownership (null restores storing in memory);
  // a previous redirect is deleted only if the log owned it.
  void Redirect(VYN_errorStringRedirect* r);
  // Installs an owned file redirect for a non-null file; a null file leaves no
  // redirect. A previous redirect is deleted only if the log owned it.
  void RedirectToFile(FILE* file, const char* format = nullptr);

 private:
  void DropRedirect();
  // Room for one more record and the spare text, where memory allows.
  void KeepRoom();
  // LogError for a record whose text no memory can be had for.
  void LogWithoutMemory(int code, const char* message, const char* prefix);

  static constexpr std::size_t kSpareText = 255;
  static constexpr std::size_t kSpareRecords = 8;

  std::vector<std::string> messages;
  std::vector<int> codes;
  long outOfMemoryRecords = 0;
  // Spare texts of kSpareText characters for records made without memory.
  std::string spare[kSpareRecords];
  VYN_errorStringRedirect* redirect = nullptr;
  bool ownsRedirect = false;
};

// The one process-wide error log.
extern VYN_errorStringHandler ErrorH;

#endif
