#include "foundation/general.h"

#include "foundation/errorstrings.h"

#include <locale.h>

#include <cfenv>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

// The C locale, made once; null if it cannot be had (then the process
// locale is used, which is the C locale unless someone changed it).
locale_t CLocale() {
  static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return c;
}

// Switches the calling thread to the C locale for its lifetime.
class CLocaleScope {
 public:
  CLocaleScope() : previous(CLocale() != nullptr ? uselocale(CLocale()) : nullptr) {}
  ~CLocaleScope() {
    if (previous != nullptr) uselocale(previous);
  }
  CLocaleScope(const CLocaleScope&) = delete;
  CLocaleScope& operator=(const CLocaleScope&) = delete;

 private:
  locale_t previous;
};

struct SpecialValue {
  double value;
  const char* fileText;
  const char* userText;
};

const SpecialValue kSpecials[] = {
    {VYN_UNDEF, "0.0E-2", "UNDEF."},
    {VYN_ILLEGAL, "0.0E-3", "ILLEGAL"},
    {VYN_NA, "0.0E-4", "NA"},
};

// Whether the two texts are equal; most texts differ at their first
// characters, so they are compared here rather than through a call.
bool SameText(const char* a, const char* b) {
  while (*a == *b && *a != '\0') {
    ++a;
    ++b;
  }
  return *a == *b;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The end of the plain decimal number at the start of s: an optional minus,
// digits with at most one point among them (one digit at least), and an
// exponent when digits follow its "e" and sign. Null when s starts otherwise,
// or as a hexadecimal number ("0x"), which strtod reads differently.
const char* PlainDecimalEnd(const char* s) {
  const char* p = s;
  if (*p == '-') ++p;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) return nullptr;
  const char* digits = p;
  while (IsDigit(*p)) ++p;
  bool any = p != digits;
  if (*p == '.') {
    const char* fraction = ++p;
    while (IsDigit(*p)) ++p;
    any = any || p != fraction;
  }
  if (!any) return nullptr;
  if (*p == 'e' || *p == 'E') {
    const char* q = p + 1;
    if (*q == '+' || *q == '-') ++q;
    const char* exponent = q;
    while (IsDigit(*q)) ++q;
    if (q != exponent) p = q;
  }
  return p;
}

const SpecialValue* FindSpecial(double x) {
  for (const SpecialValue& s : kSpecials) {
    if (x == s.value) return &s;
  }
  return nullptr;
}

// "%.8f" of the largest doubles takes over 300 characters, so the text is
// built in a string of its own size first.
std::string FormatFixed8(double x) { return VYN_FormatNumber("%.8f", x); }

// From this size on a number's file text is in exponent form: eight decimals
// add nothing there (every double from 2^53 on is a whole number), and the
// fixed text grows to over 300 characters, longer than a line of the text
// formats.
constexpr double kExponentFormFrom = 1e15;

// The exponent form with the fewest decimals (one at least, so that every
// lexical table takes it for one real number) that reads back as the same
// double: "1.0e+60", "-1.7976931348623157e+308". Sixteen decimals always do.
std::string FormatExponent(double x) {
  std::string text;
  for (int decimals = 1; decimals <= 16; ++decimals) {
    text = VYN_FormatNumber("%.*e", decimals, x);
    if (VYN_ParseDouble(text.c_str(), nullptr) == x) break;
  }
  return text;
}

// Copies text into the caller's buffer of size characters, cutting it when it
// does not fit; a cut text is reported with VYN_OUT_OF_RANGE.
int CopyBounded(const char* who, const std::string& text, char* buf, int size) {
  if (buf == nullptr || size < 1) {
    return ErrorH.LogError(VYN_OUT_OF_RANGE, "No buffer to write the number into", who);
  }
  size_t room = static_cast<size_t>(size) - 1;
  size_t n = text.size() < room ? text.size() : room;
  std::memcpy(buf, text.data(), n);
  buf[n] = '\0';
  if (text.size() > room) {
    char message[128];
    std::snprintf(message, sizeof message,
                  "The number text of %zu characters does not fit a buffer of %d",
                  text.size(), size);
    return ErrorH.LogError(VYN_OUT_OF_RANGE, message, who);
  }
  return VYN_NO_ERROR;
}

}  // namespace

int StringToDouble(const char* s, double& x) {
  if (s == nullptr) {
    x = 0;
    return VYN_OUT_OF_RANGE;
  }
  for (const SpecialValue& sv : kSpecials) {
    if (SameText(s, sv.fileText) || SameText(s, sv.userText)) {
      x = sv.value;
      return VYN_NO_ERROR;
    }
  }
  char* end = nullptr;
  x = VYN_ParseDouble(s, &end);
  if (end == s) {
    x = 0;
    return VYN_OUT_OF_RANGE;
  }
  return VYN_NO_ERROR;
}

int DoubleToString(double x, char* buf, int size) {
  const SpecialValue* sv = FindSpecial(x);
  std::string text;
  if (sv != nullptr) {
    text = sv->fileText;
  } else if (std::isinf(x)) {
    // "%.8f" would give "inf", which no reader takes for a number; a number
    // too large for a double reads back as the infinity.
    text = x > 0 ? "1e999" : "-1e999";
  } else if (std::fabs(x) >= kExponentFormFrom) {
    text = FormatExponent(x);
  } else {
    text = FormatFixed8(x);
  }
  return CopyBounded("DoubleToString: ", text, buf, size);
}

int DoubleToStringUser(double x, char* buf, int size) {
  const SpecialValue* sv = FindSpecial(x);
  if (sv != nullptr) return CopyBounded("DoubleToStringUser: ", sv->userText, buf, size);
  // Round to eight decimals first, so that what vanishes at eight decimals is 0.
  double rounded = VYN_ParseDouble(FormatFixed8(x).c_str(), nullptr);
  char text[64];
  VYN_FormatNumber(text, sizeof text, "%.8g", rounded);
  return CopyBounded("DoubleToStringUser: ", text, buf, size);
}

int StringToInt(const char* s, int& v) {
  if (s == nullptr) {
    v = 0;
    return VYN_OUT_OF_RANGE;
  }
  // A plain integer (a minus and up to 18 digits, so no overflow) is read
  // here; anything else (blanks, a plus sign, more digits) by strtol.
  const char* p = s[0] == '-' ? s + 1 : s;
  const char* digits = p;
  long long plain = 0;
  while (IsDigit(*p) && p - digits < 18) plain = plain * 10 + (*p++ - '0');
  // Clamped to the int range, as strtol does with a 32-bit long.
  long value = 0;
  if (p != digits && !IsDigit(*p)) {
    value = static_cast<long>(s[0] == '-' ? -plain : plain);
  } else {
    value = std::strtol(s, nullptr, 10);
  }
  if (value > INT_MAX) {
    v = INT_MAX;
  } else if (value < INT_MIN) {
    v = INT_MIN;
  } else {
    v = static_cast<int>(value);
  }
  return VYN_NO_ERROR;
}

int IntToString(int v, char* buf) {
  if (buf == nullptr) return VYN_OUT_OF_RANGE;
  VYN_FormatNumber(buf, 12, "%d", v);
  return VYN_NO_ERROR;
}

int VYN_FormatNumber(char* buf, size_t size, const char* format, ...) {
  CLocaleScope c;
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(buf, size, format, args);
  va_end(args);
  return n;
}

std::string VYN_FormatNumber(const char* format, ...) {
  CLocaleScope c;
  char small[64];
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  int n = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  std::string out;
  if (n >= 0 && static_cast<size_t>(n) < sizeof small) {
    out.assign(small, static_cast<size_t>(n));
  } else if (n >= 0) {
    out.assign(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(&out[0], out.size(), format, again);
    out.resize(static_cast<size_t>(n));
  }
  va_end(again);
  return out;
}

std::string VYN_MessageNumber(double x) { return std::isnan(x) ? std::string("NaN") : VYN_FormatNumber("%g", x); }

int VYN_FormatDouble16(char* buf, size_t size, double x) {
  const int n = VYN_FormatNumber(buf, size, "%.16g", x);
  // Only next to the largest double can 16 digits round past it.
  if (std::fabs(x) > 1.79e308 && std::isfinite(x) && n > 0 && static_cast<size_t>(n) < size &&
      std::isinf(VYN_ParseDouble(buf, nullptr))) {
    return VYN_FormatNumber(buf, size, "%.17g", x);
  }
  return n;
}

double VYN_ParseDouble(const char* s, char** end) {
  // A plain decimal number, the common case, is converted without strtod's
  // locale switch and its slower conversion: from_chars never depends on a
  // locale and rounds to the nearest double exactly, as strtod does in that
  // rounding mode, so both give the same double. Anything else (blanks, a
  // plus sign, hexadecimal, infinity, a value out of range, another rounding
  // mode) goes to strtod.
  const char* last = PlainDecimalEnd(s);
  if (last != nullptr && std::fegetround() == FE_TONEAREST) {
    double value = 0;
    const std::from_chars_result read = std::from_chars(s, last, value);
    if (read.ec == std::errc() && read.ptr == last) {
      if (end != nullptr) *end = const_cast<char*>(last);
      return value;
    }
  }
  CLocaleScope c;
  return std::strtod(s, end);
}

bool VYN_EqualNoCase(const char* a, const char* b) {
  if (a == nullptr || b == nullptr) return false;
  for (;; ++a, ++b) {
    unsigned char ca = static_cast<unsigned char>(*a);
    unsigned char cb = static_cast<unsigned char>(*b);
    if (ca >= 'A' && ca <= 'Z') ca = static_cast<unsigned char>(ca - 'A' + 'a');
    if (cb >= 'A' && cb <= 'Z') cb = static_cast<unsigned char>(cb - 'A' + 'a');
    if (ca != cb) return false;
    if (ca == '\0') return true;
  }
}

double RoundProbability(double x, int digits) {
  double f = std::pow(10.0, digits);
  // trunc instead of a cast to int: the same for every value an int holds,
  // and defined for the rest.
  return std::trunc(x * f + 0.5) / f;
}

long VYN_clock() { return static_cast<long>(std::clock()); }

long VYN_time(long* t) {
  long now = static_cast<long>(std::time(nullptr));
  if (t != nullptr) *t = now;
  return now;
}
