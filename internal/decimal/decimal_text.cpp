// Reading and writing decimals as text.

#include <algorithm>
#include <charconv>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "internal/decimal/coefficient.h"
#include "internal/decimal/decimal.h"

namespace qb::decimal {

using detail::Access;
using detail::Big;

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Every failure of Parse is built here, so all its messages quote the full input before the
// reason.
std::unexpected<Error> Invalid(std::string_view text, std::string_view reason) {
  return Fail(fmt::format("invalid decimal \"{}\": {}", text, reason));
}

// For empty or all-zero input the search returns npos; the min turns that into the length, as
// substr throws when it starts past the end. "000" gives an empty view.
std::string_view WithoutLeadingZeros(std::string_view digits) {
  return digits.substr(std::min(digits.find_first_not_of('0'), digits.size()));
}

// The decimal whose coefficient has the digits of the integer part followed
// by those of the fraction.
Decimal Assemble(std::string_view integer, std::string_view fraction, bool negative, std::int64_t exponent) {
  // Leading zeros cost nothing to drop and would make Boost read octal.
  integer = WithoutLeadingZeros(integer);
  // Zeros after the point may go only when no integer digit precedes them: 0.05 has coefficient 5,
  // but 1.05 needs 105. The exponent was computed from the full fraction, so dropping them does
  // not shift the value.
  if (integer.empty()) fraction = WithoutLeadingZeros(fraction);
  // The loops below do not check for overflow, so this limit must not exceed 18 digits: a 19-digit
  // number can be larger than INT64_MAX. An all-zero text has no digits left and takes this branch
  // with coefficient 0.
  if (integer.size() + fraction.size() <= static_cast<std::size_t>(detail::kMaxSmallPow10)) {
    std::int64_t coefficient = 0;
    for (char c : integer) coefficient = coefficient * 10 + (c - '0');
    for (char c : fraction) coefficient = coefficient * 10 + (c - '0');
    return Access::Make(negative ? -coefficient : coefficient, exponent);
  }
  std::string digits;
  digits.reserve(integer.size() + fraction.size());
  digits.append(integer).append(fraction);
  Big coefficient(digits);
  if (negative) coefficient = -coefficient;
  return Access::Make(std::move(coefficient), exponent);
}

// The held digits of the coefficient's magnitude.
std::string MagnitudeDigits(const Decimal& value) {
  if (!Access::IsSmall(value)) return Big(boost::multiprecision::abs(Access::Coefficient(value))).str();
  std::int64_t small = Access::Small(value);
  // |small| ≤ INT64_MAX, so negating is safe.
  std::uint64_t magnitude = small < 0 ? static_cast<std::uint64_t>(-small) : static_cast<std::uint64_t>(small);
  // to_chars writes no terminator, hence the string is built from the returned end pointer.
  char buffer[20];
  auto end = std::to_chars(buffer, buffer + sizeof buffer, magnitude).ptr;
  return std::string(buffer, end);
}

// The value without exponent; trim drops trailing fractional zeros.
std::string Render(const Decimal& value, bool trim) {
  std::string digits = MagnitudeDigits(value);
  std::string out;
  // Zero has sign 0, so a parsed "-0.00" prints without a minus.
  if (value.Sign() < 0) out.push_back('-');
  if (value.Exponent() >= 0) {
    out.append(digits);
    if (!value.IsZero()) out.append(static_cast<std::size_t>(value.Exponent()), '0');
    return out;
  }
  // Widened before negating, so that the negation cannot overflow int32_t.
  std::size_t scale = static_cast<std::size_t>(-std::int64_t{value.Exponent()});
  // 1250 at scale 2 splits into "12" and "50". For 5 at scale 3 there is no integer part, the
  // fraction is "5" and two leading zeros are needed, giving 0.005.
  std::size_t integer_digits = digits.size() > scale ? digits.size() - scale : 0;
  std::string_view fraction = std::string_view(digits).substr(integer_digits);
  // Must be computed before trimming: 0.0010 is held as 10 at scale 4, which needs two zeros
  // before "10" and still two once it is cut to "1".
  std::size_t leading_zeros = scale - fraction.size();
  if (trim) {
    std::size_t last = fraction.find_last_not_of('0');
    fraction = last == std::string_view::npos ? std::string_view() : fraction.substr(0, last + 1);
  }
  out.reserve(out.size() + integer_digits + 2 + leading_zeros + fraction.size());
  if (integer_digits == 0) {
    out.push_back('0');
  } else {
    out.append(digits, 0, integer_digits);
  }
  if (!trim || !fraction.empty()) {
    out.push_back('.');
    out.append(leading_zeros, '0');
    out.append(fraction);
  }
  return out;
}

}  // namespace

// Scans once from left to right with i as the only position. Syntax errors are reported before the
// range check, so a stray character after a huge exponent is what gets named.
Result<Decimal> Decimal::Parse(std::string_view text) {
  if (text.empty()) return Invalid(text, "empty text");
  std::size_t i = 0;
  bool negative = false;
  if (text[i] == '+' || text[i] == '-') {
    negative = text[i] == '-';
    ++i;
  }
  std::size_t integer_begin = i;
  while (i < text.size() && IsDigit(text[i])) ++i;
  std::string_view integer = text.substr(integer_begin, i - integer_begin);
  std::string_view fraction;
  if (i < text.size() && text[i] == '.') {
    std::size_t fraction_begin = ++i;
    while (i < text.size() && IsDigit(text[i])) ++i;
    fraction = text.substr(fraction_begin, i - fraction_begin);
  }
  if (integer.empty() && fraction.empty()) {
    // Stopping at the end or at an exponent mark means digits are absent, as in "." or "e5";
    // anything else, as in " 1", is named by position.
    bool stray = i < text.size() && text[i] != 'e' && text[i] != 'E';
    return Invalid(text, stray ? fmt::format("unexpected character at position {}", i) : "no digits");
  }

  // The written exponent stops growing once far beyond any fraction length
  // (and before int64 overflows), so the range check below stays exact.
  constexpr std::int64_t kSaturated = detail::kPow10[17];
  std::int64_t written_exponent = 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool exponent_negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
      exponent_negative = text[i] == '-';
      ++i;
    }
    std::size_t exponent_begin = i;
    while (i < text.size() && IsDigit(text[i])) {
      // Digits past the cap are still consumed, so the syntax check covers the full text.
      if (written_exponent < kSaturated) written_exponent = written_exponent * 10 + (text[i] - '0');
      ++i;
    }
    if (i == exponent_begin) return Invalid(text, "exponent has no digits");
    if (exponent_negative) written_exponent = -written_exponent;
  }
  if (i != text.size()) return Invalid(text, fmt::format("unexpected character at position {}", i));

  // "0.1e10001" gives 10001 - 1 = 10000 and is accepted, since the limit applies to this
  // difference.
  std::int64_t exponent = written_exponent - static_cast<std::int64_t>(fraction.size());
  if (exponent < -kMaxParsedExponent || exponent > kMaxParsedExponent) {
    return Invalid(text, "exponent out of range");
  }
  return Assemble(integer, fraction, negative, exponent);
}

bool IsPlainDecimal(std::string_view text) {
  std::size_t i = text.starts_with('+') || text.starts_with('-') ? 1 : 0;
  // Advances the shared i past a run of digits and reports whether there was at least one; it
  // serves both sides of the point.
  auto digits = [&] {
    const std::size_t from = i;
    while (i < text.size() && IsDigit(text[i])) ++i;
    return i > from;
  };
  if (!digits()) return false;
  if (i < text.size() && text[i] == '.') {
    ++i;
    if (!digits()) return false;
  }
  return i == text.size();
}

std::string Decimal::String() const { return Render(*this, true); }

// Round leaves exactly the requested scale, padding included, so Text() needs no further
// adjustment.
std::string Decimal::StringFixed(std::int32_t places) const { return Round(places).Text(); }

std::string Decimal::Text() const { return Render(*this, false); }

}  // namespace qb::decimal
