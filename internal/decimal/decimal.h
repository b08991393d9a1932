#pragma once

#include <compare>
#include <concepts>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "internal/base/error.h"

namespace qb::decimal {

namespace detail {
struct BigCoefficient;
struct Access;
}  // namespace detail

// "decimal division by zero"
extern const Error ErrDivisionByZero;

// The largest exponent magnitude Parse accepts. Outside text with an exponent
// like 1e999999999 would otherwise turn into gigabytes of digits the first
// time it is printed or compared.
inline constexpr std::int32_t kMaxParsedExponent = 10000;

// How Round, Divide and StringFixed settle the digits they drop.
enum class RoundingMode {
  kHalfAwayFromZero,  // 2.5 → 3, -2.5 → -3
  kHalfEven,          // 2.5 → 2, 3.5 → 4 (banker's rounding)
  kTruncate,          // toward zero: 2.9 → 2, -2.9 → -2
};

// An exact decimal number: coefficient × 10^exponent with an unbounded
// coefficient. The exponent is kept as written or as arithmetic produced it,
// so 12.50 has coefficient 1250 and exponent -2 and prints back as 12.50 with
// Text(); comparisons are by value, so 12.50 == 12.5.
//
// A value whose coefficient fits 63 bits is stored inline; larger ones share
// an immutable heap coefficient, so copying is always cheap.
//
// Exponents are 32-bit. An operation whose result exponent would leave that
// range (only reachable by multiplying values with extreme exponents, or by
// rounding to an absurd number of places) throws std::overflow_error, the
// same kind of programming fault as signed integer overflow.
class Decimal {
 public:
  // Zero.
  Decimal() = default;
  explicit Decimal(std::int64_t value);
  // coefficient × 10^exponent.
  Decimal(std::int64_t coefficient, std::int32_t exponent);
  // A binary float is never exact money; parse its text instead.
  template <std::floating_point F>
  Decimal(F) = delete;

  // Decimal text: an optional sign, digits with an optional "." and fraction
  // (at least one digit on either side), and an optional exponent "e" or "E"
  // with an optional sign. The written scale is kept: "12.50" has exponent
  // -2, "1.5e3" has coefficient 15 and exponent 2. No white space, no NaN or
  // infinities; the resulting exponent must lie within ±kMaxParsedExponent.
  [[nodiscard]] static Result<Decimal> Parse(std::string_view text);

  std::int32_t Exponent() const { return exponent_; }
  // Digits after the point as held: -Exponent(); negative for values held
  // with a positive exponent.
  std::int32_t Scale() const { return -exponent_; }

  // -1, 0 or 1.
  int Sign() const;
  bool IsZero() const { return small_ == 0 && big_ == nullptr; }
  // True when the value has no fractional part (12.00 is an integer).
  bool IsInteger() const;

  // Exact. Sums and differences keep the larger scale of the operands;
  // products have the sum of the scales (1.50 × 2.0 = 3.000).
  friend Decimal operator+(const Decimal& a, const Decimal& b);
  friend Decimal operator-(const Decimal& a, const Decimal& b);
  friend Decimal operator*(const Decimal& a, const Decimal& b);
  Decimal& operator+=(const Decimal& other) { return *this = *this + other; }
  Decimal& operator-=(const Decimal& other) { return *this = *this - other; }
  Decimal& operator*=(const Decimal& other) { return *this = *this * other; }
  // Negation and absolute value keep the scale.
  Decimal operator-() const;
  Decimal Abs() const;

  // This value divided by divisor, rounded to `places` digits after the point
  // (exponent -places); ErrDivisionByZero when divisor is zero.
  [[nodiscard]] Result<Decimal> Divide(const Decimal& divisor, std::int32_t places,
                         RoundingMode mode = RoundingMode::kHalfAwayFromZero) const;

  // The value rounded to `places` digits after the point, held with exactly
  // that scale (1.5 rounded to 2 places is 1.50). Negative places round to
  // tens, hundreds and so on.
  Decimal Round(std::int32_t places, RoundingMode mode = RoundingMode::kHalfAwayFromZero) const;

  // Value comparison across scales.
  friend bool operator==(const Decimal& a, const Decimal& b);
  friend std::weak_ordering operator<=>(const Decimal& a, const Decimal& b);

  // The shortest text without exponent: trailing fractional zeros and a
  // lone point dropped, "0" for any zero ("1200.00" → "1200", "0.50" → "0.5",
  // "-0.00" → "0", 1.2e3 → "1200").
  std::string String() const;
  // Exactly `places` digits after the point after rounding half away from
  // zero (12.345 → "12.35", 5 → "5.00"); no point for places ≤ 0.
  std::string StringFixed(std::int32_t places) const;
  // The value at its held scale, without exponent ("12.50" → "12.50",
  // "-0.00" → "0.00", 1.5e3 → "1500").
  std::string Text() const;

  // The nearest double, for display and other inexact uses only.
  double ToDouble() const;
  // The value as an int64; an error when it has a fractional part or does
  // not fit.
  [[nodiscard]] Result<std::int64_t> ToInt64() const;

 private:
  friend struct detail::Access;

  // The coefficient when big_ is null, within ±INT64_MAX so that negation
  // cannot overflow.
  std::int64_t small_ = 0;
  std::int32_t exponent_ = 0;
  // The coefficient when it does not fit small_; never shared mutably.
  std::shared_ptr<const detail::BigCoefficient> big_;
};

// Whether the text is a decimal written plainly, as staff type amounts and
// spreadsheets read numbers: an optional "+" or "-", digits, and an
// optional "." followed by digits; no exponent, blank or grouping mark.
bool IsPlainDecimal(std::string_view text);

}  // namespace qb::decimal
