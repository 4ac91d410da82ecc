/*
 * Keeps the engine's error log. LogError joins prefix and message, then either hands the record to
 * an installed redirect or appends it to parallel code and message vectors. After each stored
 * record, KeepRoom reserves vector capacity and spare 255-character strings ahead of need. So when
 * building a record throws std::bad_alloc, LogWithoutMemory can still store a cut text without
 * growing anything. DropRedirect deletes only a redirect the log made itself in RedirectToFile.
 */
#include "foundation/errorstrings.h"

#include <new>
#include <string>
#include <utility>

VYN_errorStringHandler ErrorH;

VYN_errorStringFileRedirect::VYN_errorStringFileRedirect(FILE* f, const char* fmt)
    : file(f), format(fmt) {}

void VYN_errorStringFileRedirect::LogError(int code, const char* message) {
  // A null stream prints nothing and does not fail.
  if (file == nullptr) return;
  const char* fmt = format != nullptr ? format : "%d: %s\n";
  // The format is the caller's by design; it takes the code and then the text.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  std::fprintf(file, fmt, code, message != nullptr ? message : "");
#pragma GCC diagnostic pop
}

VYN_errorStringHandler::~VYN_errorStringHandler() { DropRedirect(); }

const char* VYN_errorStringHandler::GetDefaultErrorString(int code) {
  switch (code) {
    case VYN_OUT_OF_RANGE:
      return "OUT OF RANGE";
    case VYN_ILLEGAL_IDENTIFIER:
      return "ILLEGAL IDENTIFIER";
    case VYN_DUPLICATED_IDENTIFIER:
      return "DUPLICATED IDENTIFIER";
    case VYN_OUT_OF_MEMORY:
      return "OUT OF MEMORY";
    case VYN_WRONG_NODE_TYPE:
      return "WRONG NODE TYPE";
    case VYN_FILE_IO_FAILED:
      return "FILE I/O FAILED";
    case VYN_NO_MORE_TOKENS:
      return "NO MORE TOKENS";
    case VYN_LEXICAL_ERROR:
      return "LEXICAL ERROR. CHARACTER UNKNOWN";
    case VYN_UNEXPECTED_END_OF_FILE:
      return "UNEXPECTED END OF FILE";
    case VYN_NO_ERROR:
    case VYN_FAILED:
    case VYN_NOT_FOUND:
    case VYN_INVALID_VALUE:
    case VYN_NO_USEFUL_SAMPLES:
    case VYN_NODE_HAS_CHILDREN:
    case VYN_FILE_READ:
    case VYN_FILE_WRITE:
    case VYN_END_OF_FILE:
    case VYN_SYNTAX_ERROR:
    case VYN_OBJECT_NOT_READY:
    case VYN_OBJECT_NOT_CONSISTENT:
      return "NO ERROR";
    default:
      return "UNKNOWN ERROR CODE";
  }
}

int VYN_errorStringHandler::LogError(int code, const char* message, const char* prefix) {
  if (code == VYN_NO_ERROR) return VYN_NO_ERROR;
  // Counted before anything can throw, so records that are themselves made without memory are
  // counted too.
  if (code == VYN_OUT_OF_MEMORY) ++outOfMemoryRecords;
  if (message == nullptr) message = GetDefaultErrorString(code);
  try {
    // Joined in a growable string: a long prefix and message are kept whole.
    std::string text;
    if (prefix != nullptr) text = prefix;
    text += message;
    if (redirect != nullptr) {
      // A redirected record skips the vectors and KeepRoom altogether.
      redirect->LogError(code, text.c_str());
      return code;
    }
    codes.push_back(code);
    messages.push_back(std::move(text));
    KeepRoom();
  } catch (const std::bad_alloc&) {
    // Only the original pointers reach the fallback, since the joined string may be what could not
    // be allocated.
    LogWithoutMemory(code, message, prefix);
  }
  return code;
}

// Reserves before the first record, so even a first record made without memory finds room.
VYN_errorStringHandler::VYN_errorStringHandler() { KeepRoom(); }

void VYN_errorStringHandler::KeepRoom() {
  try {
    // By doubling, so that a long log is kept in linear time.
    const std::size_t room = messages.size() < 16 ? 32 : 2 * messages.size();
    if (codes.size() + kSpareRecords >= codes.capacity()) codes.reserve(room);
    if (messages.size() + kSpareRecords >= messages.capacity()) messages.reserve(room);
    for (std::string& text : spare) {
      // A spare that LogWithoutMemory used holds only a short string's capacity and gets its 255
      // characters back here.
      if (text.capacity() < kSpareText) text.reserve(kSpareText);
    }
  } catch (const std::bad_alloc&) {
    // The room is made again at the next record.
  }
}

void VYN_errorStringHandler::LogWithoutMemory(int code, const char* message, const char* prefix) {
  if (redirect != nullptr) {
    redirect->LogError(code, message);
    return;
  }
  // Both lists must take the record without growing, so that they stay
  // parallel.
  if (codes.size() >= codes.capacity() || messages.size() >= messages.capacity()) return;
  // A spare buffer takes the text as far as it reaches, without growing;
  // without one a short default text still fits a string's own room.
  std::string text;
  std::string* buffer = nullptr;
  for (std::string& candidate : spare) {
    // The last spare still at full capacity is taken. Swapping leaves it an empty string, so each
    // spare serves one record until KeepRoom refills it.
    if (candidate.capacity() >= kSpareText) buffer = &candidate;
  }
  if (buffer != nullptr) {
    text.swap(*buffer);
    text.clear();
    for (const char* part : {prefix, message}) {
      if (part == nullptr) continue;
      const std::size_t room = text.capacity() - text.size();
      const std::size_t length = std::char_traits<char>::length(part);
      // Each part is cut to the capacity left, so append never reallocates. With capacity 255, a
      // 10-character prefix leaves 245 characters of a 300-character message.
      text.append(part, length < room ? length : room);
    }
  } else {
    const char* fallback = GetDefaultErrorString(code);
    // Only the empty string's own capacity is available here; a default text longer than that
    // leaves the record out.
    if (std::char_traits<char>::length(fallback) > text.capacity()) return;
    text.append(fallback);
  }
  codes.push_back(code);
  messages.push_back(std::move(text));
}

const char* VYN_errorStringHandler::GetLastErrorMessage() const {
  if (messages.empty()) return "NO ERRORS SO FAR";
  return messages.back().c_str();
}

int VYN_errorStringHandler::GetLastError() const {
  if (codes.empty()) return VYN_NO_ERROR;
  return codes.back();
}

int VYN_errorStringHandler::GetError(int index) const {
  // The negative check comes before the cast, so a negative index cannot wrap to a large size_t.
  if (index < 0 || static_cast<size_t>(index) >= codes.size()) return VYN_NO_ERROR;
  return codes[static_cast<size_t>(index)];
}

const char* VYN_errorStringHandler::GetErrorMessage(int index) const {
  if (index < 0 || static_cast<size_t>(index) >= messages.size()) return nullptr;
  return messages[static_cast<size_t>(index)].c_str();
}

void VYN_errorStringHandler::Flush() {
  codes.clear();
  messages.clear();
  KeepRoom();
}

void VYN_errorStringHandler::DropRedirect() {
  if (ownsRedirect) delete redirect;
  redirect = nullptr;
  ownsRedirect = false;
}

void VYN_errorStringHandler::Redirect(VYN_errorStringRedirect* r) {
  DropRedirect();
  redirect = r;
}

void VYN_errorStringHandler::RedirectToFile(FILE* file, const char* format) {
  DropRedirect();
  if (file == nullptr) return;
  // If this allocation fails, no redirect is installed and records are stored in memory again.
  redirect = new (std::nothrow) VYN_errorStringFileRedirect(file, format);
  ownsRedirect = redirect != nullptr;
}
