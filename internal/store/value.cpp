/*
 * Turns a stored value into the C++ type asked for by testing which variant alternative it holds
 * and converting that one. Text meant as a number goes through one strict parser. A held type that
 * no branch takes, NULL included, ends in a shared error naming it. The overloads for expiring
 * values handle only an exact type match and leave the rest to the copying ones.
 */
#include "internal/store/value.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <utility>

namespace qb::store {
namespace {

std::unexpected<Error> CannotRead(const Value& value, std::string_view target) {
  return Fail(fmt::format("cannot read {} as {}", TypeName(value.Type()), target));
}

// The whole text must be the number: "17" gives 17, while "4x" stops before the end and gives
// nothing. Leading spaces and a plus sign are refused by from_chars, and a number too large for
// the type comes back through ec.
template <typename Number>
std::optional<Number> ParseWhole(const std::string& text) {
  Number number{};
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, number);
  if (ec != std::errc() || ptr != end || text.empty()) return std::nullopt;
  return number;
}

}  // namespace

std::string_view TypeName(ValueType type) {
  switch (type) {
    case ValueType::kNull:
      return "NULL";
    case ValueType::kInteger:
      return "integer";
    case ValueType::kReal:
      return "real";
    case ValueType::kText:
      return "text";
    case ValueType::kBlob:
      return "blob";
  }
  return "unknown";
}

[[nodiscard]] Result<std::int64_t> AsInteger(const Value& value) {
  const auto& v = value.Get();
  if (auto* i = std::get_if<std::int64_t>(&v)) return *i;
  if (auto* d = std::get_if<double>(&v)) {
    // 2^63 is exact as a double; every integral double below it fits.
    if (std::isfinite(*d) && std::trunc(*d) == *d && *d >= -9223372036854775808.0 && *d < 9223372036854775808.0) {
      // Casting a double that is out of range is undefined, so the checks must come first: 3.0
      // gives 3, while 2.5 and 1e19 go on to the error.
      return static_cast<std::int64_t>(*d);
    }
    return Fail("cannot read a non-integral real as integer");
  }
  if (auto* s = std::get_if<std::string>(&v)) {
    if (auto parsed = ParseWhole<std::int64_t>(*s)) return *parsed;
    return Fail("cannot read non-numeric text as integer");
  }
  return CannotRead(value, "integer");
}

[[nodiscard]] Result<double> AsReal(const Value& value) {
  const auto& v = value.Get();
  if (auto* d = std::get_if<double>(&v)) return *d;
  // Beyond 2^53 the result may be rounded, as a double cannot hold every integer there.
  if (auto* i = std::get_if<std::int64_t>(&v)) return static_cast<double>(*i);
  if (auto* s = std::get_if<std::string>(&v)) {
    if (auto parsed = ParseWhole<double>(*s)) return *parsed;
    return Fail("cannot read non-numeric text as real");
  }
  return CannotRead(value, "real");
}

[[nodiscard]] Result<std::string> AsText(const Value& value) {
  const auto& v = value.Get();
  if (auto* s = std::get_if<std::string>(&v)) return *s;
  if (auto* b = std::get_if<Blob>(&v)) return std::string(b->begin(), b->end());
  if (auto* i = std::get_if<std::int64_t>(&v)) return fmt::format("{}", *i);
  if (auto* d = std::get_if<double>(&v)) return fmt::format("{}", *d);
  return CannotRead(value, "text");
}

// Only held text is moved out; a blob or number is still converted by copy.
[[nodiscard]] Result<std::string> AsText(Value&& value) {
  if (auto* s = std::get_if<std::string>(&value.Get())) return std::move(*s);
  return AsText(std::as_const(value));
}

[[nodiscard]] Result<Blob> AsBlob(const Value& value) {
  const auto& v = value.Get();
  if (auto* b = std::get_if<Blob>(&v)) return *b;
  if (auto* s = std::get_if<std::string>(&v)) return Blob(s->begin(), s->end());
  return CannotRead(value, "blob");
}

[[nodiscard]] Result<Blob> AsBlob(Value&& value) {
  if (auto* b = std::get_if<Blob>(&value.Get())) return std::move(*b);
  return AsBlob(std::as_const(value));
}

// Only integers qualify: text "1" and the real 1.0 get the shared error.
[[nodiscard]] Result<bool> AsBool(const Value& value) {
  if (auto* i = std::get_if<std::int64_t>(&value.Get())) {
    if (*i == 0 || *i == 1) return *i == 1;
    return Fail("cannot read an integer other than 0 or 1 as bool");
  }
  return CannotRead(value, "bool");
}

}  // namespace qb::store
