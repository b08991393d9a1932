/*
 * Pins down Decimal's public behaviour: parsing, printing, arithmetic, rounding, division,
 * comparison and conversion. The tests are mostly tables whose operands are written as text,
 * turned into values by D and checked in one loop, with SCOPED_TRACE naming the row that failed.
 * Results are usually compared through Text() rather than ==, because == ignores scale and would
 * let 12.5 pass for 12.50. Many rows sit on the border between the inline int64 coefficient and
 * the heap one, where the arithmetic changes its representation. Parse and Text() therefore carry
 * much of the suite, so a fault in either can show up as failures in unrelated tests.
 */
#include "internal/decimal/decimal.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>
#include <ostream>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace qb::decimal {

// Failure messages show the held text rather than raw bytes.
void PrintTo(const Decimal& value, std::ostream* out) { *out << value.Text(); }

namespace {

using ::testing::HasSubstr;

// A bad literal records a non-fatal failure with the parser's message and yields zero, so the
// calling test runs on and may report a second mismatch for the same row.
Decimal D(std::string_view text) {
  auto parsed = Decimal::Parse(text);
  if (!parsed) {
    ADD_FAILURE() << parsed.error().Message();
    return Decimal();
  }
  return *parsed;
}

// Integers convert to the int64_t constructor, while the deleted floating-point template catches a
// double as the better match. Without that template a double would convert to int64_t implicitly
// and lose its fraction, so 2.5 would become 2.
static_assert(std::is_constructible_v<Decimal, int>);
static_assert(!std::is_constructible_v<Decimal, double>, "a binary float is never exact money");

// Coefficients this long leave the inline int64 storage.
constexpr std::string_view kForty = "1234567890123456789012345678901234567890";

// Each row gives the coefficient and exponent expected from the text, so "12.5E-2" must become 125
// with exponent -3: the written -2 less one fraction digit. The two long fractions and the
// zero-padded integer show that leading zeros do not count towards the coefficient's length.
TEST(DecimalParseTest, KeepsTheWrittenScale) {
  struct Case {
    std::string_view text;
    std::int64_t coefficient;
    std::int32_t exponent;
    std::string_view held;
  };
  const Case cases[] = {
      {"12.50", 1250, -2, "12.50"},
      {"-3.25", -325, -2, "-3.25"},
      {"1200", 1200, 0, "1200"},
      {"1.5e3", 15, 2, "1500"},
      {"12.5E-2", 125, -3, "0.125"},
      {"1e+2", 1, 2, "100"},
      {"-0.00", 0, -2, "0.00"},
      {"+7", 7, 0, "7"},
      {".5", 5, -1, "0.5"},
      {"5.", 5, 0, "5"},
      {"00012.3400", 123400, -4, "12.3400"},
      {"0.0000000000000000000000001", 1, -25, "0.0000000000000000000000001"},
      {"0.000000000000000000000000089", 89, -27, "0.000000000000000000000000089"},
      {"-00000000000000000000012345", -12345, 0, "-12345"},
      {"1e20", 1, 20, "100000000000000000000"},
      {"1e10000", 1, 10000, ""},
      {"0.1e10001", 1, 10000, ""},
      {"-1e-10000", -1, -10000, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto parsed = Decimal::Parse(c.text);
    // ASSERT leaves the whole test at the first row that fails to parse, since the lines below
    // dereference the result.
    ASSERT_TRUE(parsed.has_value()) << parsed.error().Message();
    // Equality is by value and would also accept a different scale; the exponent check that
    // follows is what fixes the scale.
    EXPECT_EQ(*parsed, Decimal(c.coefficient, c.exponent));
    EXPECT_EQ(parsed->Exponent(), c.exponent);
    EXPECT_EQ(parsed->Scale(), -c.exponent);
    // A row with an empty held text skips the printing check, which for 1e10000 would need a
    // literal of 10001 digits.
    if (!c.held.empty()) {
      EXPECT_EQ(parsed->Text(), c.held);
    }
  }
}

// Round trips through Parse and Text(). Besides the 40-digit and longer values, the list has
// -9223372036854775808, which fits int64_t but lies one past the symmetric inline range of
// ±INT64_MAX, and its positive twin, which does not fit int64_t at all.
TEST(DecimalParseTest, ReadsLongCoefficientsExactly) {
  for (std::string text : {std::string(kForty), "-" + std::string(kForty) + ".0987654321",
                           std::string("-9223372036854775808"), std::string("9223372036854775808"),
                           "0." + std::string(kForty)}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(D(text).Text(), text);
  }
  // A fraction as long as the exponent is large: only the difference counts.
  Decimal shifted = D("0." + std::string(9990, '0') + "1e10000");
  // The fraction has 9990 zeros and a 1, so 9991 digits, and 10000 - 9991 leaves exponent 9. Both
  // the written exponent and the fraction length are near the limit, yet the result is well inside
  // it.
  EXPECT_EQ(shifted, Decimal(1, 9));
  EXPECT_EQ(shifted.Exponent(), 9);
}

// Positions count from zero over the whole text, sign included: in "1.2.3" the second point is at
// 3. The range limit looks at the exponent and not at the value, so "0e99999" and a zero with
// 10001 fraction digits are refused although both equal zero.
TEST(DecimalParseTest, RejectsMalformedText) {
  struct Case {
    std::string text;
    std::string reason;
  };
  const Case cases[] = {
      {"", "empty text"},
      {"-", "no digits"},
      {"+", "no digits"},
      {".", "no digits"},
      {"-.e5", "no digits"},
      {"e5", "no digits"},
      {"1.2.3", "unexpected character at position 3"},
      {"1 000", "unexpected character at position 1"},
      {" 1", "unexpected character at position 0"},
      {"1 ", "unexpected character at position 1"},
      {"1,000", "unexpected character at position 1"},
      {"--1", "unexpected character at position 1"},
      {"0x10", "unexpected character at position 1"},
      {"1e5.5", "unexpected character at position 3"},
      {"NaN", "unexpected character at position 0"},
      {"Inf", "unexpected character at position 0"},
      {"-Infinity", "unexpected character at position 1"},
      {"1e", "exponent has no digits"},
      {"1e+", "exponent has no digits"},
      {"1e10001", "exponent out of range"},
      {"1e-10001", "exponent out of range"},
      {"1e99999999999999999999999999", "exponent out of range"},
      {"0." + std::string(10001, '0'), "exponent out of range"},
      {"0e99999", "exponent out of range"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto parsed = Decimal::Parse(c.text);
    ASSERT_FALSE(parsed.has_value());
    // The complete message is compared, quoted input included, so any change to the wording in
    // Parse has to be made here as well.
    EXPECT_EQ(parsed.error().Message(), "invalid decimal \"" + c.text + "\": " + c.reason);
  }
}

// IsPlainDecimal is stricter than Parse: ".5", "5." and "1e3" are valid for Parse but not plain,
// because digits are required on both sides of a point and no exponent is allowed.
TEST(DecimalParseTest, PlainDecimalsHaveNoExponentBlankOrGrouping) {
  const struct {
    const char* text;
    bool plain;
  } cases[] = {
      {"0", true},    {"-5.00", true}, {"+5", true},  {"12.345", true}, {"", false},    {"-", false},
      {".5", false},  {"5.", false},   {"1e3", false}, {"1,000", false}, {" 5", false},  {"--5", false},
      {"-.5", false}, {"=1+2", false}, {"0x10", false}, {"nan", false},  {"5 5", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsPlainDecimal(c.text), c.plain) << c.text;
}

// Only fractional zeros may go: "1200.00" loses its two decimals but keeps the zeros of 1200. For
// a positive exponent zeros are added instead, so 1.2e3, held as 12 with exponent 2, prints as
// 1200. Zero prints as a bare "0" whatever its sign or exponent was.
TEST(DecimalTextTest, ShortestTextDropsTrailingZerosAndNeverUsesAnExponent) {
  struct Case {
    std::string_view text;
    std::string_view shortest;
  };
  const Case cases[] = {
      {"1200.00", "1200"},
      {"0.50", "0.5"},
      {"-0.00", "0"},
      {"-0", "0"},
      {"2.00", "2"},
      {"-3.250", "-3.25"},
      {"0.001", "0.001"},
      {"-0.0010", "-0.001"},
      {"1.2e3", "1200"},
      {"12e-1", "1.2"},
      {"0e5", "0"},
      {"1e20", "100000000000000000000"},
      {"-1234567890123456789012345678901234567890.1234567890",
       "-1234567890123456789012345678901234567890.123456789"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(D(c.text).String(), c.shortest);
  }
}

// StringFixed rounds first and prints afterwards, so -0.004 at two places has become zero by the
// time it is printed and shows no minus sign. With -2 places 1234 becomes 12 hundreds and prints
// as 1200.
TEST(DecimalTextTest, FixedTextRoundsHalfAwayFromZero) {
  struct Case {
    std::string_view text;
    std::int32_t places;
    std::string_view fixed;
  };
  const Case cases[] = {
      {"12.345", 2, "12.35"},
      {"-12.345", 2, "-12.35"},
      {"5", 2, "5.00"},
      {"1234567.5", 2, "1234567.50"},
      {"-1234.5", 3, "-1234.500"},
      {"1500", 0, "1500"},
      {"2.5", 0, "3"},
      {"0.005", 2, "0.01"},
      {"-0.004", 2, "0.00"},
      {"1234", -2, "1200"},
      {"12.344", 2, "12.34"},
      {"1250", 2, "1250.00"},
      {"0.125", 4, "0.1250"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(D(c.text).StringFixed(c.places), c.fixed);
  }
}

// The scale is checked along with the value: 1.1 - 1.10 must print 0.00, and 33.33 × 0 keeps two
// places even though the product is zero. In 1 + 1e-19 both operands are small, but bringing 1 to
// 19 places needs the coefficient 10^19, which is above INT64_MAX.
TEST(DecimalArithmeticTest, KeepsTheScaleRules) {
  struct Case {
    std::string_view a;
    char op;
    std::string_view b;
    std::string_view held;
  };
  const Case cases[] = {
      {"12.50", '+', "0.5", "13.00"},
      {"1.1", '-', "1.10", "0.00"},
      {"0", '+', "1.50", "1.50"},
      {"1e2", '+', "1", "101"},
      {"10", '-', "10.005", "-0.005"},
      {"1.50", '*', "2.0", "3.000"},
      {"-3.25", '*', "4", "-13.00"},
      {"0.5", '*', "-0.5", "-0.25"},
      {"1e2", '*', "1e3", "100000"},
      {"33.33", '*', "0", "0.00"},
      // Crossing the inline range in both directions.
      {"9223372036854775807", '+', "1", "9223372036854775808"},
      {"-9223372036854775807", '-', "1", "-9223372036854775808"},
      {"9223372036854775808", '-', "1", "9223372036854775807"},
      {"4294967296", '*', "4294967296", "18446744073709551616"},
      {"1", '+', "1e-19", "1.0000000000000000001"},
      {"123456789012345678901234567890.123456789", '+', "0.000000001", "123456789012345678901234567890.123456790"},
      {"123456789012345678901234567890.123456789", '+', "-98765432109876543210.98765",
       "123456788913580246791358024679.135806789"},
      {"123456789012345678901234567890.123456789", '-', "-98765432109876543210.98765",
       "123456789111111111011111111101.111106789"},
      {"123456789012345678901234567890.123456789", '*', "-98765432109876543210.98765",
       "-12193263113702179522618502739917700273990550701087.80678478765585"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " " + c.op + " " + std::string(c.b));
    Decimal a = D(c.a);
    Decimal b = D(c.b);
    Decimal result = c.op == '+' ? a + b : c.op == '-' ? a - b : a * b;
    EXPECT_EQ(result.Text(), c.held);
    // The compound forms work on a copy and must give the same text as the binary ones, scale
    // included.
    Decimal compound = a;
    if (c.op == '+') compound += b;
    if (c.op == '-') compound -= b;
    if (c.op == '*') compound *= b;
    EXPECT_EQ(compound.Text(), c.held);
  }
}

// Negating -9223372036854775808 gives a magnitude that int64_t cannot hold, so it must not pass
// through plain int64_t negation. Negated zero stays unsigned, since a zero coefficient has no
// sign to keep.
TEST(DecimalArithmeticTest, NegationAndAbsoluteValueKeepTheScale) {
  EXPECT_EQ((-D("12.50")).Text(), "-12.50");
  EXPECT_EQ((-D("-12.50")).Text(), "12.50");
  EXPECT_EQ(D("-0.50").Abs().Text(), "0.50");
  EXPECT_EQ(D("0.50").Abs().Text(), "0.50");
  EXPECT_EQ((-D("-9223372036854775808")).Text(), "9223372036854775808");
  EXPECT_EQ(D("-" + std::string(kForty)).Abs().Text(), kForty);
  EXPECT_EQ((-D("0.00")).Text(), "0.00");
}

// A 40-digit value is held on the heap and the copy shares that coefficient. The += must give the
// copy a new coefficient; writing into the shared one would change original too.
TEST(DecimalArithmeticTest, CopiesOfLongValuesAreIndependent) {
  Decimal original = D(kForty);
  Decimal copy = original;
  copy += Decimal(1);
  EXPECT_EQ(original.Text(), kForty);
  EXPECT_EQ(copy.Text(), "1234567890123456789012345678901234567891");
}

// The product would need exponent 2^31 - 1 + 1, and Round to INT32_MIN places would need exponent
// 2^31, both one above the int32_t range. An exponent of INT32_MIN would itself fit, but Scale()
// could not negate it, so the constructor refuses it too.
TEST(DecimalArithmeticTest, ExponentOverflowIsAProgrammingFault) {
  EXPECT_THROW(Decimal(1, std::numeric_limits<std::int32_t>::max()) * Decimal(1, 1), std::overflow_error);
  EXPECT_THROW(Decimal(1, std::numeric_limits<std::int32_t>::min()), std::overflow_error);
  EXPECT_THROW(D("1").Round(std::numeric_limits<std::int32_t>::min()), std::overflow_error);
}

TEST(DecimalRoundTest, SettlesHalvesByMode) {
  constexpr auto kAway = RoundingMode::kHalfAwayFromZero;
  constexpr auto kEven = RoundingMode::kHalfEven;
  constexpr auto kTrunc = RoundingMode::kTruncate;
  struct Case {
    std::string_view text;
    std::int32_t places;
    std::string_view away;
    std::string_view even;
    std::string_view truncated;
  };
  // With 0.5 held to 19 places the coefficient 5×10^18 still fits int64_t, but the power 10^19
  // used to drop the digits does not. The rows around 12345678901234567890.5 check that evenness
  // is judged on the last digit kept even for heap coefficients, and 9.5 checks the carry into a
  // new digit.
  const Case cases[] = {
      {"2.5", 0, "3", "2", "2"},
      {"3.5", 0, "4", "4", "3"},
      {"-2.5", 0, "-3", "-2", "-2"},
      {"-3.5", 0, "-4", "-4", "-3"},
      {"0.125", 2, "0.13", "0.12", "0.12"},
      {"0.135", 2, "0.14", "0.14", "0.13"},
      {"-0.125", 2, "-0.13", "-0.12", "-0.12"},
      {"2.4999", 0, "2", "2", "2"},
      {"2.5001", 0, "3", "3", "2"},
      {"-2.5001", 0, "-3", "-3", "-2"},
      {"9.5", 0, "10", "10", "9"},
      {"-0.004", 2, "0.00", "0.00", "0.00"},
      {"1.5", 2, "1.50", "1.50", "1.50"},
      {"1250", -2, "1300", "1200", "1200"},
      {"1350", -2, "1400", "1400", "1300"},
      {"0.0000000000000000000000005", 0, "0", "0", "0"},
      // 0.5 held with a 19-digit coefficient, and with 31 places.
      {"0.5000000000000000000", 0, "1", "0", "0"},
      {"0.0000000000000000000000000000005", 30, "0.000000000000000000000000000001",
       "0.000000000000000000000000000000", "0.000000000000000000000000000000"},
      {"12345678901234567890.5", 0, "12345678901234567891", "12345678901234567890", "12345678901234567890"},
      {"12345678901234567891.5", 0, "12345678901234567892", "12345678901234567892", "12345678901234567891"},
      {"-9999999999999999999.5", 0, "-10000000000000000000", "-10000000000000000000", "-9999999999999999999"},
      {"1e-10000", 2, "0.00", "0.00", "0.00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " to " + std::to_string(c.places));
    Decimal value = D(c.text);
    EXPECT_EQ(value.Round(c.places, kAway).Text(), c.away);
    EXPECT_EQ(value.Round(c.places, kEven).Text(), c.even);
    EXPECT_EQ(value.Round(c.places, kTrunc).Text(), c.truncated);
    EXPECT_EQ(value.Round(c.places).Text(), c.away) << "half away from zero is the default";
  }
}

// The quotient is rounded once from the exact value: 1/8 is 0.125, a true tie that the modes
// settle differently, while 20/3 is above the half and only truncation gives 6.66. Exact quotients
// are still padded, so 333.3/100 at 16 places ends in zeros.
TEST(DecimalDivideTest, RoundsTheQuotientToTheGivenPlaces) {
  constexpr auto kAway = RoundingMode::kHalfAwayFromZero;
  constexpr auto kEven = RoundingMode::kHalfEven;
  constexpr auto kTrunc = RoundingMode::kTruncate;
  struct Case {
    std::string_view a;
    std::string_view b;
    std::int32_t places;
    RoundingMode mode;
    std::string_view held;
  };
  const Case cases[] = {
      {"10", "3", 2, kAway, "3.33"},
      {"20", "3", 2, kAway, "6.67"},
      {"-20", "3", 2, kAway, "-6.67"},
      {"20", "-3", 2, kAway, "-6.67"},
      {"-20", "-3", 2, kAway, "6.67"},
      {"20", "3", 2, kTrunc, "6.66"},
      {"1", "8", 2, kAway, "0.13"},
      {"1", "8", 2, kEven, "0.12"},
      {"3", "8", 2, kEven, "0.38"},
      {"-1", "8", 2, kAway, "-0.13"},
      {"1", "3", 0, kAway, "0"},
      {"2", "3", 0, kAway, "1"},
      {"1.5", "0.5", 0, kAway, "3"},
      {"1", "3", 16, kAway, "0.3333333333333333"},
      {"333.3", "100", 16, kAway, "3.3330000000000000"},
      {"100", "1.075", 20, kAway, "93.02325581395348837209"},
      {"1e-5", "3", 2, kAway, "0.00"},
      {"0", "7", 2, kAway, "0.00"},
      {"1234", "1", -2, kAway, "1200"},
      {"123456789012345678901234567890.123456789", "-98765432109876543210.98765", 5, kAway, "-1249999988.60938"},
      {"123456789012345678901234567890.123456789", "-98765432109876543210.98765", 5, kTrunc, "-1249999988.60937"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + std::string(c.b));
    auto quotient = D(c.a).Divide(D(c.b), c.places, c.mode);
    ASSERT_TRUE(quotient.has_value()) << quotient.error().Message();
    EXPECT_EQ(quotient->Text(), c.held);
  }
}

// Zero is recognised at any scale and with a positive exponent. The error must match
// ErrDivisionByZero through Is as well as by its text, so callers can test for the kind.
TEST(DecimalDivideTest, DivisionByZeroIsAnError) {
  for (std::string_view zero : {"0", "0.00", "-0e3"}) {
    auto quotient = D("1").Divide(D(zero), 2);
    ASSERT_FALSE(quotient.has_value());
    EXPECT_TRUE(Is(quotient.error(), ErrDivisionByZero));
    EXPECT_EQ(quotient.error().Message(), "decimal division by zero");
  }
}

TEST(DecimalCompareTest, ComparesValuesAcrossScales) {
  struct Case {
    std::string_view a;
    std::string_view b;
    int order;  // sign of a − b
  };
  const Case cases[] = {
      {"12.5", "12.50", 0},
      {"0", "-0.00", 0},
      {"1e2", "100.0", 0},
      {"1", "0.999", 1},
      {"-1", "-0.999", -1},
      {"-0.001", "0", -1},
      {"2", "10", -1},
      {"12345678901234567890", "12345678901234567889.99", 1},
      {"-1e30", "1", -1},
      {"1e-10000", "0", 1},
      {"1e10000", "1e-10000", 1},
      {kForty, std::string_view("1234567890123456789012345678901234567890.000"), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + std::string(c.b));
    Decimal a = D(c.a);
    Decimal b = D(c.b);
    EXPECT_EQ(a == b, c.order == 0);
    EXPECT_EQ(a < b, c.order < 0);
    EXPECT_EQ(a > b, c.order > 0);
    // Swapping the operands checks that the order is antisymmetric.
    EXPECT_EQ(b < a, c.order > 0);
    // For 1e10000 and 1e-10000 this builds an exact difference of 20000 digits, the most costly
    // row here.
    EXPECT_EQ((a - b).Sign(), c.order) << "ordering agrees with subtraction";
  }
}

// IsInteger looks at the value and not the scale: 12.00 has exponent -2 and is whole. For 1e-19
// the divisor 10^19 is beyond int64_t, and 1e-10000 is far beyond it, but both must still be
// reported as fractional.
TEST(DecimalPropertiesTest, SignZeroAndIntegrality) {
  struct Case {
    std::string_view text;
    int sign;
    bool integer;
  };
  const Case cases[] = {
      {"0", 0, true},         {"-0.000", 0, true},      {"12.00", 1, true},  {"12.01", 1, false},
      {"-1e3", -1, true},     {"-0.5", -1, false},      {"1e-19", 1, false}, {"1e-10000", 1, false},
      {"12345678901234567890.0", 1, true}, {"-12345678901234567890.5", -1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Decimal value = D(c.text);
    EXPECT_EQ(value.Sign(), c.sign);
    EXPECT_EQ(value.IsZero(), c.sign == 0);
    EXPECT_EQ(value.IsInteger(), c.integer);
  }
  EXPECT_TRUE(Decimal().IsZero());
  EXPECT_EQ(Decimal().Text(), "0");
}

// The result has to fit, not the coefficient: 9223372036854775807.000 is held with a 22-digit
// coefficient and still converts, and INT64_MIN converts although it is outside the inline range.
TEST(DecimalConversionTest, ToInt64OnlyForWholeValuesInRange) {
  struct Case {
    std::string_view text;
    std::int64_t value;
  };
  const Case whole[] = {
      {"12.00", 12},
      {"-7", -7},
      {"1.5e1", 15},
      {"0e-50", 0},
      {"1e18", 1000000000000000000},
      {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
      {"9223372036854775807.000", std::numeric_limits<std::int64_t>::max()},
  };
  for (const auto& c : whole) {
    SCOPED_TRACE(c.text);
    auto value = D(c.text).ToInt64();
    ASSERT_TRUE(value.has_value()) << value.error().Message();
    EXPECT_EQ(*value, c.value);
  }
  EXPECT_THAT(D("12.5").ToInt64().error().Message(), HasSubstr("fractional part"));
  // One past each end of the range, then two whole values whose size comes from the exponent
  // alone.
  for (std::string_view text : {"9223372036854775808", "-9223372036854775809", "1e19", "1e10000"}) {
    SCOPED_TRACE(text);
    EXPECT_THAT(D(text).ToInt64().error().Message(), HasSubstr("out of the 64-bit integer range"));
  }
}

// Comparison is exact, not approximate, because the nearest double is the one the compiler picks
// for the same literal. Beyond the range of double there is no error: 1e-10000 becomes 0 and
// -1e400 becomes negative infinity.
TEST(DecimalConversionTest, ToDoubleIsTheNearestDouble) {
  EXPECT_EQ(D("12.5").ToDouble(), 12.5);
  EXPECT_EQ(D("-0.1").ToDouble(), -0.1);
  EXPECT_EQ(D("1.5e3").ToDouble(), 1500.0);
  EXPECT_EQ(D(kForty).ToDouble(), 1.2345678901234568e39);
  EXPECT_EQ(D("1e-10000").ToDouble(), 0.0);
  EXPECT_EQ(D("-1e400").ToDouble(), -std::numeric_limits<double>::infinity());
}

}  // namespace
}  // namespace qb::decimal
