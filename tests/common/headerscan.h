// The public methods that an engine header declares, read from its text:
// for each class or struct at namespace level, every declaration in a public
// section that has a parameter list, but constructors, destructors and
// deleted functions, as "Class::Name(type, type) const" (parameter names,
// default values and the words virtual, static, inline, explicit,
// constexpr, override and final left out). The engine's headers are written
// in one style (clang-format), which this reader relies on.
#ifndef VYN_TESTS_HEADERSCAN_H
#define VYN_TESTS_HEADERSCAN_H

#include <cctype>
#include <cstddef>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace vyntest {

namespace headerscan {

inline std::string WithoutComments(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 2, "//") == 0) {
      while (i < text.size() && text[i] != '\n') ++i;
      out += '\n';
    } else if (text.compare(i, 2, "/*") == 0) {
      const std::size_t end = text.find("*/", i + 2);
      i = end == std::string::npos ? text.size() : end + 1;
      out += ' ';
    } else if (text[i] == '"') {
      // String literals (default arguments) keep no braces or semicolons.
      out += '"';
      for (++i; i < text.size() && text[i] != '"'; ++i) {
        if (text[i] == '\\') ++i;
      }
      out += '"';
    } else {
      out += text[i];
    }
  }
  return out;
}

inline std::string Trim(const std::string& s) {
  std::size_t b = 0;
  std::size_t e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

// Runs of white space as one blank, none beside punctuation.
inline std::string Squeezed(const std::string& s) {
  std::string out;
  bool space = false;
  for (char c : s) {
    if (std::isspace(static_cast<unsigned char>(c))) {
      space = true;
      continue;
    }
    const bool word = std::isalnum(static_cast<unsigned char>(c)) || c == '_';
    if (space && !out.empty()) {
      const char last = out.back();
      const bool lastWord = std::isalnum(static_cast<unsigned char>(last)) || last == '_';
      if (word && lastWord) out += ' ';
    }
    space = false;
    out += c;
  }
  return out;
}

inline bool IsIdentifierChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Splits at the top-level commas of a parameter list.
inline std::vector<std::string> SplitParameters(const std::string& list) {
  std::vector<std::string> out;
  int depth = 0;
  std::string current;
  for (char c : list) {
    if (c == '(' || c == '<' || c == '[' || c == '{') ++depth;
    if (c == ')' || c == '>' || c == ']' || c == '}') --depth;
    if (c == ',' && depth == 0) {
      out.push_back(Trim(current));
      current.clear();
    } else {
      current += c;
    }
  }
  if (!Trim(current).empty()) out.push_back(Trim(current));
  return out;
}

// A parameter's type: its default value and name dropped.
inline std::string ParameterType(std::string p) {
  int depth = 0;
  for (std::size_t i = 0; i < p.size(); ++i) {
    const char c = p[i];
    if (c == '(' || c == '<' || c == '[') ++depth;
    if (c == ')' || c == '>' || c == ']') --depth;
    if (c == '=' && depth == 0) {
      p = Trim(p.substr(0, i));
      break;
    }
  }
  // A function pointer or reference keeps its shape: the name inside the
  // first parentheses goes.
  const std::size_t star = p.find("(*");
  const std::size_t amp = p.find("(&");
  const std::size_t inner = star != std::string::npos ? star : amp;
  if (inner != std::string::npos) {
    std::size_t i = inner + 2;
    std::size_t j = i;
    while (j < p.size() && IsIdentifierChar(p[j])) ++j;
    return Squeezed(p.substr(0, i) + p.substr(j));
  }
  // The last word is the name where something stands before it.
  std::size_t end = p.size();
  std::size_t begin = end;
  while (begin > 0 && IsIdentifierChar(p[begin - 1])) --begin;
  const std::string last = p.substr(begin, end - begin);
  const std::string before = Trim(p.substr(0, begin));
  static const char* const kTypeWords[] = {"int", "double", "bool", "char", "long", "float", "unsigned",
                                           "short", "void", "size_t", "const"};
  bool typeWord = false;
  for (const char* w : kTypeWords) typeWord = typeWord || last == w;
  if (!before.empty() && !typeWord && before != "const" && before != "unsigned") return Squeezed(before);
  return Squeezed(p);
}

// The signature of one declaration, or "" when it declares no method.
inline std::string Signature(const std::string& cls, std::string decl) {
  decl = Trim(decl);
  if (decl.empty() || decl.find('(') == std::string::npos) return "";
  for (const char* skip : {"using ", "friend ", "typedef ", "enum ", "static_assert"}) {
    if (decl.compare(0, std::char_traits<char>::length(skip), skip) == 0) return "";
  }
  if (decl.find("= delete") != std::string::npos) return "";
  // A template's head goes.
  if (decl.compare(0, 8, "template") == 0) {
    int depth = 0;
    std::size_t i = 8;
    for (; i < decl.size(); ++i) {
      if (decl[i] == '<') ++depth;
      if (decl[i] == '>' && --depth == 0) break;
    }
    decl = Trim(decl.substr(i + 1));
  }
  // The name: the word (or operator) before the first parameter list.
  std::size_t open = std::string::npos;
  const std::size_t op = decl.find("operator");
  if (op != std::string::npos && (op == 0 || !IsIdentifierChar(decl[op - 1]))) {
    open = decl.find('(', op + 8);
    if (decl.compare(op, 10, "operator()") == 0) open = decl.find('(', op + 10);
  } else {
    open = decl.find('(');
  }
  if (open == std::string::npos) return "";
  std::string name;
  if (op != std::string::npos && op < open && (op == 0 || !IsIdentifierChar(decl[op - 1]))) {
    name = Squeezed(decl.substr(op, open - op));
  } else {
    std::size_t e = open;
    while (e > 0 && std::isspace(static_cast<unsigned char>(decl[e - 1]))) --e;
    std::size_t b = e;
    while (b > 0 && (IsIdentifierChar(decl[b - 1]) || decl[b - 1] == '~')) --b;
    name = decl.substr(b, e - b);
    // A member whose type is a function pointer is no method.
    if (name.empty()) return "";
  }
  const std::string plain = name[0] == '~' ? name.substr(1) : name;
  if (plain == cls) return "";
  // The parameters, to the matching parenthesis.
  int depth = 0;
  std::size_t close = open;
  for (; close < decl.size(); ++close) {
    if (decl[close] == '(') ++depth;
    if (decl[close] == ')' && --depth == 0) break;
  }
  std::string out = cls + "::" + name + "(";
  const std::vector<std::string> params = SplitParameters(decl.substr(open + 1, close - open - 1));
  for (std::size_t i = 0; i < params.size(); ++i) {
    if (params[i] == "void") continue;
    out += (i > 0 ? ", " : "") + ParameterType(params[i]);
  }
  out += ")";
  const std::string rest = decl.substr(close + 1);
  std::istringstream words(rest);
  std::string word;
  while (words >> word) {
    if (word == "const") out += " const";
  }
  return out;
}

}  // namespace headerscan

// The public methods of the classes the header at path declares, in
// declaration order.
inline std::vector<std::string> PublicMethods(const std::string& path) {
  std::ifstream in(path);
  std::stringstream buffer;
  buffer << in.rdbuf();
  const std::string text = headerscan::WithoutComments(buffer.str());
  std::vector<std::string> out;
  std::size_t pos = 0;
  while (true) {
    // A class or struct at namespace level (at the start of a line).
    std::size_t at = std::string::npos;
    for (const char* key : {"\nclass ", "\nstruct "}) {
      std::size_t f = text.find(key, pos);
      if (f != std::string::npos && (at == std::string::npos || f < at)) at = f;
    }
    if (at == std::string::npos) break;
    const bool isStruct = text.compare(at, 8, "\nstruct ") == 0;
    std::size_t nameBegin = at + (isStruct ? 8 : 7);
    std::size_t nameEnd = nameBegin;
    while (nameEnd < text.size() && headerscan::IsIdentifierChar(text[nameEnd])) ++nameEnd;
    const std::string cls = text.substr(nameBegin, nameEnd - nameBegin);
    const std::size_t brace = text.find_first_of("{;", nameEnd);
    if (brace == std::string::npos || text[brace] == ';') {
      pos = nameEnd;
      continue;
    }
    // The body, with the bodies of inline functions and nested types cut.
    bool publicSection = isStruct;
    int depth = 1;
    std::string decl;
    std::size_t i = brace + 1;
    for (; i < text.size() && depth > 0; ++i) {
      const char c = text[i];
      if (c == '{') {
        if (depth == 1) {
          // An inline body ends the declaration.
          const std::string sig = publicSection ? headerscan::Signature(cls, decl) : "";
          if (!sig.empty()) out.push_back(sig);
          decl.clear();
        }
        ++depth;
        continue;
      }
      if (c == '}') {
        --depth;
        if (depth == 1) decl.clear();
        continue;
      }
      if (depth > 1) continue;
      if (c == ';') {
        const std::string sig = publicSection ? headerscan::Signature(cls, decl) : "";
        if (!sig.empty()) out.push_back(sig);
        decl.clear();
        continue;
      }
      decl += c;
      // Access specifiers.
      for (const char* access : {"public:", "protected:", "private:"}) {
        const std::size_t len = std::char_traits<char>::length(access);
        if (decl.size() >= len && decl.compare(decl.size() - len, len, access) == 0 &&
            headerscan::Trim(decl.substr(0, decl.size() - len)).empty()) {
          publicSection = access[1] == 'u';
          decl.clear();
        }
      }
    }
    pos = i;
  }
  return out;
}

}  // namespace vyntest

#endif  // VYN_TESTS_HEADERSCAN_H
