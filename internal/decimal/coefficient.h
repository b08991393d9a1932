#pragma once

// Private to the decimal package: the bridge between Decimal's compact
// storage and arbitrary-precision arithmetic. Only the package's .cpp files
// include it, so Boost stays out of every other translation unit.

#include <array>
#include <cstdint>
#include <limits>
#include <utility>

// GCC 12 reports cpp_int's inline limb storage as maybe-uninitialized once
// copies of it are inlined; the storage is always written before use.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <boost/multiprecision/cpp_int.hpp>
#pragma GCC diagnostic pop

#include "internal/decimal/decimal.h"

namespace qb::decimal::detail {

using Big = boost::multiprecision::cpp_int;

struct BigCoefficient {
  explicit BigCoefficient(Big v) : value(std::move(v)) {}
  Big value;
};

inline constexpr std::int64_t kSmallMax = std::numeric_limits<std::int64_t>::max();

// 10^0 to 10^18: the powers of ten an int64 holds.
inline constexpr int kMaxSmallPow10 = 18;
inline constexpr std::array<std::int64_t, kMaxSmallPow10 + 1> kPow10 = [] {
  std::array<std::int64_t, kMaxSmallPow10 + 1> powers{};
  std::int64_t p = 1;
  for (std::size_t i = 0; i < powers.size(); ++i) {
    if (i > 0) p *= 10;
    powers[i] = p;
  }
  return powers;
}();

// 10^n for any n ≥ 0.
Big Pow10(std::int64_t n);

// The exponent narrowed to the held range, ±INT32_MAX; throws
// std::overflow_error outside it.
std::int32_t CheckedExponent(std::int64_t exponent);

struct Access {
  static bool IsSmall(const Decimal& d) { return d.big_ == nullptr; }
  static std::int64_t Small(const Decimal& d) { return d.small_; }
  static Big Coefficient(const Decimal& d) { return d.big_ ? d.big_->value : Big(d.small_); }

  // Requires |coefficient| ≤ kSmallMax.
  static Decimal Make(std::int64_t coefficient, std::int64_t exponent) {
    Decimal d;
    d.small_ = coefficient;
    d.exponent_ = CheckedExponent(exponent);
    return d;
  }

  // Stores the coefficient inline whenever it fits, so a value has one form.
  static Decimal Make(Big coefficient, std::int64_t exponent) {
    Decimal d;
    d.exponent_ = CheckedExponent(exponent);
    if (coefficient >= -kSmallMax && coefficient <= kSmallMax) {
      d.small_ = coefficient.convert_to<std::int64_t>();
    } else {
      d.big_ = std::make_shared<const BigCoefficient>(std::move(coefficient));
    }
    return d;
  }
};

}  // namespace qb::decimal::detail
