/*
 * Converts configuration values between the type they are stored in and the type a caller asks
 * for. A value already of the wanted type is returned directly; any other goes through TextOf and
 * is judged by that text, so 2.7 and "2.7" both give the integer 2. ShortestFloat therefore shapes
 * conversions as well as display, because ToInt parses its output and ToBool compares it. Failures
 * are not reported: they come back as 0 or false.
 */
#include "internal/config/value.h"

#include <charconv>
#include <cmath>
#include <string_view>
#include <system_error>

#include <fmt/format.h>

namespace qb::config {
namespace {

// A leading "+" is accepted like a "-" would be; from_chars takes neither
// sign prefix nor blanks, which matches the strict parse wanted here.
std::string_view WithoutPlus(std::string_view text) {
  // "+-5" and "++5" keep their plus, as does a lone "+", so that from_chars rejects them.
  if (text.size() > 1 && text[0] == '+' && text[1] != '-' && text[1] != '+') text.remove_prefix(1);
  return text;
}

bool ParseInt(std::string_view text, std::int64_t& out) {
  text = WithoutPlus(text);
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out, 10);
  // Both checks are needed: "3.9" stops at the dot without an error but has already written 3 to
  // out, so out counts only when this returns true.
  return ec == std::errc() && end == text.data() + text.size();
}

bool ParseFloat(std::string_view text, double& out) {
  text = WithoutPlus(text);
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

std::string ShortestFloat(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "+Inf" : "-Inf";
  char buf[64];
  auto sci = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  std::string_view scientific(buf, static_cast<std::size_t>(sci.ptr - buf));
  int exponent = 0;
  auto e = scientific.find('e');
  std::string_view digits = scientific.substr(e + 1);
  // from_chars refuses a plus but reads a minus, so only the plus is stepped over: "1e+06" gives 6
  // and stays scientific, while "1e-04" gives -4 and is written again as "0.0001".
  std::from_chars(digits.data() + (digits[0] == '+' ? 1 : 0), digits.data() + digits.size(), exponent);
  if (exponent < -4 || exponent >= 6) return std::string(scientific);
  auto fixed = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  return std::string(buf, fixed.ptr);
}

std::string TextOf(const Value& value) {
  struct {
    std::string operator()(const std::string& v) const { return v; }
    std::string operator()(std::int64_t v) const { return fmt::format("{}", v); }
    std::string operator()(double v) const { return ShortestFloat(v); }
    std::string operator()(bool v) const { return v ? "true" : "false"; }
  } visitor;
  return std::visit(visitor, value);
}

std::int64_t ToInt(const Value& value) {
  if (const auto* i = std::get_if<std::int64_t>(&value)) return *i;
  std::string text = TextOf(value);
  std::int64_t parsed = 0;
  if (ParseInt(text, parsed)) return parsed;
  double decimal = 0;
  // Only values an integer can hold are truncated; others are unconvertible.
  constexpr double kLimit = 9223372036854775808.0;  // 2^63
  // ParseFloat accepts "NaN" and "+Inf", hence the finite check. The bounds come before the cast
  // because casting a double outside the integer's range is undefined; 1e20 gives 0.
  if (ParseFloat(text, decimal) && std::isfinite(decimal) && decimal > -kLimit && decimal < kLimit) {
    return static_cast<std::int64_t>(std::trunc(decimal));
  }
  return 0;
}

double ToFloat(const Value& value) {
  if (const auto* d = std::get_if<double>(&value)) return *d;
  double parsed = 0;
  return ParseFloat(TextOf(value), parsed) ? parsed : 0;
}

bool ToBool(const Value& value) {
  if (const auto* b = std::get_if<bool>(&value)) return *b;
  std::string text = TextOf(value);
  // The match is exact and works on the text form, so the integer 1 and the float 1.0, both
  // written "1", are true, while 42 and "yes" are false.
  for (const char* yes : {"1", "t", "T", "true", "TRUE", "True"}) {
    if (text == yes) return true;
  }
  return false;
}

}  // namespace qb::config
