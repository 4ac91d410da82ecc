// Helpers of the XML layer's tests: files from text, the error log as
// "<code> <message>" lines, and a plain well-formedness check.
#ifndef VYN_TESTS_FORMATS_XML_XMLTEST_H
#define VYN_TESTS_FORMATS_XML_XMLTEST_H

#include "formats/xml/xmlreaderimpl.h"
#include "foundation/errorstrings.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace xmltest {

inline std::string WriteText(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
  return path.string();
}

// Bytes outside printable ASCII as \xNN, so that failures read well.
inline std::string Printable(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out;
}

// The error log, one "<code> <message>" per record; " while loading <path>"
// is taken out of the messages when a path is given.
inline std::vector<std::string> LogEntries(const std::string& path = "") {
  std::vector<std::string> out;
  const std::string loading = " while loading " + path;
  for (int i = 0; ErrorH.GetErrorMessage(i) != nullptr; ++i) {
    std::string message = ErrorH.GetErrorMessage(i);
    if (!path.empty()) {
      const std::size_t at = message.find(loading);
      if (at != std::string::npos) message.erase(at, loading.size());
    }
    out.push_back(std::to_string(ErrorH.GetError(i)) + " " + Printable(message));
  }
  return out;
}

// Whether the file is a well-formed document with the root element `root`
// (nothing below it is checked, nothing is reported).
inline bool ParsesCleanly(const std::string& path, const char* root) {
  XmlReader reader;
  XmlBinding binding(nullptr, root, 0);
  return reader.Parse(path.c_str(), &binding, nullptr);
}

}  // namespace xmltest

#endif  // VYN_TESTS_FORMATS_XML_XMLTEST_H
