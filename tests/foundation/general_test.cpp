#include "vyntest.h"

#include "foundation/general.h"

#include <climits>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace general_test {
namespace {

using ConversionTest = vyntest::VynTest;

std::uint64_t Bits(double x) {
  std::uint64_t b;
  std::memcpy(&b, &x, sizeof b);
  return b;
}

std::string ToFile(double x) {
  char buf[400];
  EXPECT_EQ(DoubleToString(x, buf, sizeof buf), 0);
  return buf;
}

std::string ToUser(double x) {
  char buf[64];
  EXPECT_EQ(DoubleToStringUser(x, buf, sizeof buf), 0);
  return buf;
}

TEST_F(ConversionTest, SpecialValuesInBothForms) {
  struct Case {
    double value;
    std::uint64_t bits;
    const char* fileText;
    const char* userText;
  };
  const Case cases[] = {
      {VYN_UNDEF, 0x0020000000000000ULL, "0.0E-2", "UNDEF."},
      {VYN_ILLEGAL, 0x0028000000000000ULL, "0.0E-3", "ILLEGAL"},
      {VYN_NA, 0x0030000000000000ULL, "0.0E-4", "NA"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.userText);
    EXPECT_EQ(Bits(c.value), c.bits);
    EXPECT_EQ(ToFile(c.value), c.fileText);
    EXPECT_EQ(ToUser(c.value), c.userText);
    for (const char* text : {c.fileText, c.userText}) {
      double x = 1;
      EXPECT_EQ(StringToDouble(text, x), 0);
      EXPECT_EQ(Bits(x), c.bits);
    }
  }
}

TEST_F(ConversionTest, StringToDouble) {
  struct Case {
    const char* text;
    int result;
    double value;
  };
  const Case cases[] = {
      {"0.0E-2 ", 0, 0.0},  // not exactly the special text: an ordinary zero
      {"undef.", VYN_OUT_OF_RANGE, 0.0},  // special texts are matched with case
      {"abc", VYN_OUT_OF_RANGE, 0.0},
      {"", VYN_OUT_OF_RANGE, 0.0},
      {"1.5x", 0, 1.5},
      {"  -2.25e3", 0, -2250.0},
      {"0.125", 0, 0.125},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    double x = 7;
    EXPECT_EQ(StringToDouble(c.text, x), c.result);
    EXPECT_EQ(x, c.value);
  }
}

TEST_F(ConversionTest, DoubleToStringWritesEightDecimals) {
  EXPECT_EQ(ToFile(0.1), "0.10000000");
  EXPECT_EQ(ToFile(-0.000000004), "-0.00000000");
  EXPECT_EQ(ToFile(1.0), "1.00000000");
  EXPECT_EQ(ToFile(123456.123456789), "123456.12345679");
  EXPECT_EQ(ToFile(0.0), "0.00000000");

  // Read back, a file text gives the number to eight decimals.
  double x = 0;
  EXPECT_EQ(StringToDouble(ToFile(0.123456789).c_str(), x), 0);
  EXPECT_EQ(x, 0.12345679);

  // The infinities as numbers too large for a double, which read back as
  // the infinities ("inf" is no number to the readers).
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(ToFile(inf), "1e999");
  EXPECT_EQ(ToFile(-inf), "-1e999");
  EXPECT_EQ(StringToDouble(ToFile(inf).c_str(), x), 0);
  EXPECT_EQ(x, inf);
  EXPECT_EQ(StringToDouble(ToFile(-inf).c_str(), x), 0);
  EXPECT_EQ(x, -inf);
}

// From 1e15 on, where eight decimals add nothing and the fixed text grows to
// over 300 characters, a number is written in exponent form with the fewest
// decimals (one at least) that read back as the same double.
TEST_F(ConversionTest, DoubleToStringWritesLargeNumbersInExponentForm) {
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {
      {999999999999999.875, "999999999999999.87500000"},  // the largest below: fixed
      {-999999999999999.875, "-999999999999999.87500000"},
      {1e15, "1.0e+15"},
      {-1e15, "-1.0e+15"},
      {1e60, "1.0e+60"},
      {-1e60, "-1.0e+60"},
      {5.5e94, "5.5e+94"},
      {1e300, "1.0e+300"},
      {123456789012345678.0, "1.2345678901234568e+17"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
      {-std::numeric_limits<double>::max(), "-1.7976931348623157e+308"},
      {1e-300, "0.00000000"},  // below eight decimals: 0, as before
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ToFile(c.value), c.text);
  }

  // Every double from 1e15 on reads back unchanged from at most 24
  // characters.
  std::mt19937_64 random(20240611);
  std::uniform_int_distribution<std::uint64_t> bits(Bits(1e15), Bits(std::numeric_limits<double>::max()));
  for (int i = 0; i < 20000; ++i) {
    double x = 0;
    const std::uint64_t b = bits(random) | (i % 2 == 0 ? 0 : 0x8000000000000000ULL);
    std::memcpy(&x, &b, sizeof x);
    const std::string text = ToFile(x);
    ASSERT_LE(text.size(), 24u) << text;
    double back = 0;
    ASSERT_EQ(StringToDouble(text.c_str(), back), 0);
    ASSERT_EQ(Bits(back), Bits(x)) << text;
    ASSERT_NE(text.find(".", 0), std::string::npos) << text;
  }
}

// The network XML form: "%.16g", with 17 digits where 16 would round past
// the largest double and read back as the infinity.
TEST_F(ConversionTest, SixteenDigitsNeverTurnAFiniteNumberInfinite) {
  const double max = std::numeric_limits<double>::max();
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {
      {0.1, "0.1"},
      {1.0 / 3.0, "0.3333333333333333"},
      {1e60, "9.999999999999999e+59"},
      {1.79e308, "1.79e+308"},
      {1.7976931348623155e308, "1.7976931348623155e+308"},  // "1.797693134862316e+308" is too large
      {max, "1.7976931348623157e+308"},
      {-max, "-1.7976931348623157e+308"},
      {std::numeric_limits<double>::infinity(), "inf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    char buf[64];
    EXPECT_EQ(VYN_FormatDouble16(buf, sizeof buf, c.value), static_cast<int>(std::strlen(c.text)));
    EXPECT_STREQ(buf, c.text);
  }
}

// The JVM sets the process locale from its environment; under a decimal
// comma every conversion still writes and reads the point, and the process
// locale is left as it was.
TEST_F(ConversionTest, NumbersIgnoreACommaLocale) {
  VYN_WITH_COMMA_LOCALE(locale);
  char probe[16];
  std::snprintf(probe, sizeof probe, "%.1f", 0.5);
  ASSERT_STREQ(probe, "0,5") << "the locale does not use a decimal comma";

  EXPECT_EQ(ToFile(0.8), "0.80000000");
  EXPECT_EQ(ToFile(123456.123456789), "123456.12345679");
  EXPECT_EQ(ToUser(1234.56789012), "1234.5679");
  double x = 0;
  EXPECT_EQ(StringToDouble("0.12345679", x), 0);
  EXPECT_EQ(x, 0.12345679);
  EXPECT_EQ(StringToDouble("0,5", x), 0);  // a comma ends the number
  EXPECT_EQ(x, 0.0);
  EXPECT_EQ(VYN_FormatNumber("%.3f|%g|%.16g", 2.5, 0.25, 0.1), "2.500|0.25|0.1");
  char* end = nullptr;
  const char* text = "1.75e2 rest";
  EXPECT_EQ(VYN_ParseDouble(text, &end), 175.0);
  EXPECT_STREQ(end, " rest");
  char buf[12];
  EXPECT_EQ(IntToString(-1234567, buf), 0);
  EXPECT_STREQ(buf, "-1234567");
  int n = 0;
  EXPECT_EQ(StringToInt("-1234567", n), 0);
  EXPECT_EQ(n, -1234567);

  std::snprintf(probe, sizeof probe, "%.1f", 0.5);
  EXPECT_STREQ(probe, "0,5") << "the process locale was changed";
}

TEST_F(ConversionTest, DoubleToStringUser) {
  EXPECT_EQ(ToUser(1234.56789012), "1234.5679");
  EXPECT_EQ(ToUser(0.000000001), "0");
  EXPECT_EQ(ToUser(0.5), "0.5");
  EXPECT_EQ(ToUser(0.123456789), "0.12345679");
  EXPECT_EQ(ToUser(1e300), "1e+300");
}

// The size argument bounds the write: a text that does not fit is cut,
// terminated, reported with -2, and nothing past the buffer is touched.
TEST_F(ConversionTest, WritesStayInsideTheBuffer) {
  ExpectMessages();
  char buf[16];
  std::memset(buf, '#', sizeof buf);
  EXPECT_EQ(DoubleToString(100000000000000.0, buf, 8), VYN_OUT_OF_RANGE);
  EXPECT_STREQ(buf, "1000000");
  EXPECT_EQ(buf[8], '#');
  EXPECT_EQ(ErrorH.GetLastError(), VYN_OUT_OF_RANGE);
  EXPECT_STREQ(ErrorH.GetLastErrorMessage(),
               "DoubleToString: The number text of 24 characters does not fit a buffer of 8");

  std::memset(buf, '#', sizeof buf);
  EXPECT_EQ(DoubleToStringUser(VYN_ILLEGAL, buf, 4), VYN_OUT_OF_RANGE);
  EXPECT_STREQ(buf, "ILL");
  EXPECT_EQ(buf[4], '#');

  std::memset(buf, '#', sizeof buf);
  EXPECT_EQ(DoubleToString(0.5, buf, 0), VYN_OUT_OF_RANGE);
  EXPECT_EQ(buf[0], '#');
  EXPECT_EQ(DoubleToString(0.5, nullptr, 10), VYN_OUT_OF_RANGE);
  EXPECT_STREQ(ErrorH.GetLastErrorMessage(), "DoubleToString: No buffer to write the number into");

  // An exact fit is no error.
  ErrorH.Flush();
  EXPECT_EQ(DoubleToString(0.1, buf, 11), 0);
  EXPECT_STREQ(buf, "0.10000000");
  EXPECT_EQ(ErrorH.GetErrorMessage(0), nullptr);
}

TEST_F(ConversionTest, StringToIntClampsToTheIntRange) {
  struct Case {
    const char* text;
    int value;
  };
  const Case cases[] = {
      {"42", 42},
      {"  -17abc", -17},
      {"abc", 0},
      {"", 0},
      {"2147483647", INT_MAX},
      {"2147483648", INT_MAX},
      {"-2147483648", INT_MIN},
      {"-2147483649", INT_MIN},
      {"99999999999999999999999", INT_MAX},
      {"-99999999999999999999999", INT_MIN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    int v = 5;
    EXPECT_EQ(StringToInt(c.text, v), 0);
    EXPECT_EQ(v, c.value);
  }
}

// Plain decimal numbers are converted without strtod; every text, plain or
// not, must give what strtod (in the C locale of the tests) and strtol give:
// the same bits, the same end. Edge cases, then 20,000 seeded random texts.
TEST_F(ConversionTest, ParseDoubleAndStringToIntReadAsStrtodDoes) {
  std::vector<std::string> texts = {
      "", "-", ".", "-.", "0", "-0", "0.", ".5", "-.5", "00012.500", "1e", "1e+", "1e-5x",
      "1E5", "1e+400", "-1e+400", "1e-400", "4.9e-324", "2.4703282292062327e-324",
      "2.2250738585072011e-308", "1.7976931348623157e308", "1.7976931348623159e308",
      "9007199254740993", "0.1e1000000000000000000", "1e-99999999999", "0x1p3", "0X10", "-0x",
      "0x", "inf", "-infinity", "nan", "NAN(12)", "  12", "+3", "\t-1", "1.5x", "12abc",
      "0.0E-2", "7.", "1.2.3", "1e5e5", "--1", "-+1", "2147483648", "-2147483649",
      "999999999999999999", "1000000000000000000", "-999999999999999999999",
      "123456789012345678901234567890", "1" + std::string(400, '0'),
      "0." + std::string(400, '0') + "1", "3." + std::string(300, '3') + "e-300"};
  std::mt19937_64 rng(2026);
  const char pieces[] = "0123456789.-+eE x";
  for (int i = 0; i < 20000; ++i) {
    std::string text;
    const int length = 1 + static_cast<int>(rng() % 24);
    // Mostly digits, so that most texts are plain numbers.
    for (int k = 0; k < length; ++k) {
      text += rng() % 3 != 0 ? static_cast<char>('0' + rng() % 10) : pieces[rng() % (sizeof pieces - 1)];
    }
    texts.push_back(text);
  }
  for (int i = 0; i < 2000; ++i) {
    // Round trips of random doubles, subnormal to huge.
    double value;
    const std::uint64_t bits = rng() & 0x7FEFFFFFFFFFFFFFULL;
    std::memcpy(&value, &bits, sizeof value);
    char buf[64];
    std::snprintf(buf, sizeof buf, i % 2 == 0 ? "%.17g" : "%.8f", i % 4 < 2 ? value : -value);
    texts.push_back(buf);
  }
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    char* expectedEnd = nullptr;
    const double expected = std::strtod(text.c_str(), &expectedEnd);
    char* end = nullptr;
    const double got = VYN_ParseDouble(text.c_str(), &end);
    ASSERT_EQ(Bits(got), Bits(expected));
    ASSERT_EQ(end, expectedEnd);
    const long wide = std::strtol(text.c_str(), nullptr, 10);
    const int clamped = wide > INT_MAX ? INT_MAX : wide < INT_MIN ? INT_MIN : static_cast<int>(wide);
    int n = 5;
    ASSERT_EQ(StringToInt(text.c_str(), n), 0);
    ASSERT_EQ(n, clamped);
  }
}

TEST_F(ConversionTest, IntToString) {
  char buf[12];
  EXPECT_EQ(IntToString(INT_MIN, buf), 0);
  EXPECT_STREQ(buf, "-2147483648");
  EXPECT_EQ(IntToString(305, buf), 0);
  EXPECT_STREQ(buf, "305");
}

TEST_F(ConversionTest, RoundProbability) {
  struct Case {
    double x;
    int digits;
    double expected;
  };
  const Case cases[] = {
      {0.123456, 3, 0.123}, {0.1236, 3, 0.124}, {0.5, 0, 1.0},
      {0.25, 1, 0.3},       {0.0, 4, 0.0},      {0.99999, 2, 1.0},
      // Beyond the int range the rounding still holds.
      {3e12, 2, 3e12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    EXPECT_NEAR(RoundProbability(c.x, c.digits), c.expected, 1e-12);
  }
}

TEST_F(ConversionTest, ClockAndTime) {
  long stored = 0;
  long now = VYN_time(&stored);
  EXPECT_EQ(stored, now);
  EXPECT_GT(now, 1500000000L);
  EXPECT_GE(VYN_clock(), 0L);
}

}  // namespace
}  // namespace general_test
