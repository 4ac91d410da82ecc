#ifndef VYN_FOUNDATION_GENERAL_H
#define VYN_FOUNDATION_GENERAL_H

#include <cstddef>
#include <string>
#include <vector>

// Number and string conversion for the file formats and user texts, and the
// clock readings used for random seeds.
//
// Three special doubles, a few times the smallest normal double, mark table
// entries as undefined, illegal or not applicable. They are compared by exact
// equality. In files they are written as texts that any other program reads as
// zero ("0.0E-2", "0.0E-3", "0.0E-4"); people see "UNDEF.", "ILLEGAL", "NA".
constexpr double VYN_UNDEF = 0x1p-1021;    // bits 0x0020000000000000
constexpr double VYN_ILLEGAL = 0x1.8p-1021;  // bits 0x0028000000000000
constexpr double VYN_NA = 0x1p-1020;       // bits 0x0030000000000000

// A special value's file or user text sets x to it and answers 0. Otherwise s
// is parsed as a decimal floating-point number from its start (leading white
// space skipped, trailing text ignored); x gets the value (0 when nothing could
// be parsed) and the answer is VYN_OUT_OF_RANGE when no character was used.
int StringToDouble(const char* s, double& x);

// The file form: a special value's file text, the infinities as "1e999" and
// "-1e999" (read back as the infinities), a value below 1e15 in magnitude
// with "%.8f", a larger one in exponent form with the fewest decimals (one
// at least) that read back as the same double ("1.0e+60",
// "-1.7976931348623157e+308"), so no number text is longer than 25
// characters. At most size characters (terminator included) are written; a
// text that does not fit is cut. Answers 0 (VYN_OUT_OF_RANGE for a null
// buffer or size < 1).
int DoubleToString(double x, char* buf, int size);

// The user form: a special value's user text, any other value rounded to eight
// decimals and then written with "%.8g". Bounded by size like DoubleToString.
int DoubleToStringUser(double x, char* buf, int size);

// v becomes the decimal integer at the start of s (0 when there is none),
// clamped to the int range. Always answers 0.
int StringToInt(const char* s, int& v);

// Writes v with "%d"; buf must hold 12 characters, enough for any int.
int IntToString(int v, char* buf);

// Whether the two texts are equal when ASCII letters are compared without
// regard to case (whatever the process locale); false when either is null.
bool VYN_EqualNoCase(const char* a, const char* b);

// Rounds half up to digits decimals: trunc(x * 10^digits + 0.5) / 10^digits.
double RoundProbability(double x, int digits);

// Locale-independent number text. The JVM sets the process locale from the
// environment, and a comma decimal separator would corrupt every file: all
// number writing and reading of the engine goes through these (or the
// conversions above, which use them), always in the C locale.
//
// vsnprintf in the C locale: the count snprintf answers.
int VYN_FormatNumber(char* buf, size_t size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// The same into a string of the needed length.
std::string VYN_FormatNumber(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A number as a message shows it: "%g" in the C locale, NaN as "NaN"
// whatever its sign bit.
std::string VYN_MessageNumber(double x);
// "%.16g" in the C locale, the 16 significant digits of the network XML
// format; a finite number that 16 digits round past the largest double
// (which would read back as the infinity) gets 17. The count snprintf
// answers.
int VYN_FormatDouble16(char* buf, size_t size, double x);
// strtod in the C locale.
double VYN_ParseDouble(const char* s, char** end);

// Processor time used by the process, as clock() reports it.
long VYN_clock();
// Calendar time in seconds, as time() reports it; also stored through t when
// it is not null.
long VYN_time(long* t);

// Room for one more item in v, the capacity doubling, so that items added
// one at a time cost linear time in all; may throw std::bad_alloc, and v is
// then as it was. A step that must not fail half way makes its room first.
template <class T>
void VYN_RoomForOneMore(std::vector<T>& v) {
  if (v.size() == v.capacity()) v.reserve(v.empty() ? 4 : 2 * v.size());
}

#endif
