#include "internal/decimal/decimal.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <stdexcept>

#include <fmt/format.h>

#include "internal/decimal/coefficient.h"

namespace qb::decimal {

using detail::Access;
using detail::Big;
using detail::kPow10;
using detail::kSmallMax;
using detail::kMaxSmallPow10;

const Error ErrDivisionByZero = Error::Sentinel("decimal division by zero");

namespace detail {

Big Pow10(std::int64_t n) {
  if (n <= kMaxSmallPow10) return Big(kPow10[n]);
  return boost::multiprecision::pow(Big(10), static_cast<unsigned>(n));
}

std::int32_t CheckedExponent(std::int64_t exponent) {
  constexpr std::int64_t kLimit = std::numeric_limits<std::int32_t>::max();
  if (exponent < -kLimit || exponent > kLimit) {
    throw std::overflow_error(fmt::format("decimal exponent {} out of range", exponent));
  }
  return static_cast<std::int32_t>(exponent);
}

}  // namespace detail

namespace {

// c × 10^shift when it stays within the inline range.
std::optional<std::int64_t> ScaleSmall(std::int64_t c, std::int64_t shift) {
  if (c == 0) return 0;
  if (shift > kMaxSmallPow10) return std::nullopt;
  std::int64_t scaled;
  // A multiple of ten can never be INT64_MIN, so overflow is the only check.
  if (__builtin_mul_overflow(c, kPow10[shift], &scaled)) return std::nullopt;
  return scaled;
}

// Both coefficients brought to the smaller of the two exponents.
struct Aligned {
  Big a;
  Big b;
  std::int32_t exponent;
};

Aligned Align(const Decimal& a, const Decimal& b) {
  std::int32_t exponent = std::min(a.Exponent(), b.Exponent());
  Big ca = Access::Coefficient(a);
  Big cb = Access::Coefficient(b);
  if (a.Exponent() > exponent) ca *= detail::Pow10(std::int64_t{a.Exponent()} - exponent);
  if (b.Exponent() > exponent) cb *= detail::Pow10(std::int64_t{b.Exponent()} - exponent);
  return {std::move(ca), std::move(cb), exponent};
}

// The inline coefficients of a and b at their smaller exponent, when both fit.
struct AlignedSmall {
  std::int64_t a;
  std::int64_t b;
  std::int32_t exponent;
};

std::optional<AlignedSmall> AlignSmall(const Decimal& a, const Decimal& b) {
  if (!Access::IsSmall(a) || !Access::IsSmall(b)) return std::nullopt;
  std::int32_t exponent = std::min(a.Exponent(), b.Exponent());
  auto ca = ScaleSmall(Access::Small(a), std::int64_t{a.Exponent()} - exponent);
  auto cb = ScaleSmall(Access::Small(b), std::int64_t{b.Exponent()} - exponent);
  if (!ca || !cb) return std::nullopt;
  return AlignedSmall{*ca, *cb, exponent};
}

Decimal AddSigned(const Decimal& a, const Decimal& b, bool subtract) {
  if (auto s = AlignSmall(a, b)) {
    std::int64_t result;
    bool overflow = subtract ? __builtin_sub_overflow(s->a, s->b, &result)
                             : __builtin_add_overflow(s->a, s->b, &result);
    if (!overflow && result >= -kSmallMax) return Access::Make(result, s->exponent);
  }
  Aligned big = Align(a, b);
  if (subtract) return Access::Make(big.a - big.b, big.exponent);
  return Access::Make(big.a + big.b, big.exponent);
}

// True when 2 × |value| < 10^n, so that value rounds to zero at 10^n in every
// mode; it spares building a huge power: 10^n > 2^(3n) ≥ 2^(msb + 2).
bool HalfBelowPow10(const Big& value, std::int64_t n) {
  if (value.is_zero()) return true;
  return 3 * n >= static_cast<std::int64_t>(boost::multiprecision::msb(Big(boost::multiprecision::abs(value)))) + 2;
}

// Whether a quotient truncated toward zero moves one unit away from zero.
// half_cmp compares twice the dropped remainder's magnitude with the
// divisor's magnitude: below, at or past the halfway point.
bool RoundsAway(RoundingMode mode, int half_cmp, bool quotient_odd) {
  switch (mode) {
    case RoundingMode::kTruncate:
      return false;
    case RoundingMode::kHalfAwayFromZero:
      return half_cmp >= 0;
    case RoundingMode::kHalfEven:
      return half_cmp > 0 || (half_cmp == 0 && quotient_odd);
  }
  return false;
}

int Compare3(const Big& a, const Big& b) {
  int c = a.compare(b);
  return (c > 0) - (c < 0);
}

// numerator ÷ denominator rounded to an integer by mode; denominator ≠ 0.
Big DivideRounded(const Big& numerator, const Big& denominator, RoundingMode mode) {
  Big quotient;
  Big remainder;
  boost::multiprecision::divide_qr(numerator, denominator, quotient, remainder);
  if (remainder.is_zero()) return quotient;
  Big twice = boost::multiprecision::abs(remainder) * 2;
  int half_cmp = Compare3(twice, boost::multiprecision::abs(denominator));
  if (RoundsAway(mode, half_cmp, quotient % 2 != 0)) {
    quotient += numerator.sign() * denominator.sign();
  }
  return quotient;
}

}  // namespace

Decimal::Decimal(std::int64_t value) : Decimal(value, 0) {}

Decimal::Decimal(std::int64_t coefficient, std::int32_t exponent) {
  *this = coefficient >= -kSmallMax ? Access::Make(coefficient, exponent)
                                    : Access::Make(Big(coefficient), exponent);
}

int Decimal::Sign() const {
  if (big_) return big_->value.sign();
  return (small_ > 0) - (small_ < 0);
}

bool Decimal::IsInteger() const {
  if (exponent_ >= 0 || IsZero()) return true;
  std::int64_t drop = -std::int64_t{exponent_};
  if (!big_) {
    // |small_| < 10^19, so a nonzero one has a fraction below 10^-19.
    return drop <= kMaxSmallPow10 && small_ % kPow10[drop] == 0;
  }
  if (HalfBelowPow10(big_->value, drop)) return false;
  return big_->value % detail::Pow10(drop) == 0;
}

Decimal operator+(const Decimal& a, const Decimal& b) { return AddSigned(a, b, false); }

Decimal operator-(const Decimal& a, const Decimal& b) { return AddSigned(a, b, true); }

Decimal operator*(const Decimal& a, const Decimal& b) {
  std::int64_t exponent = std::int64_t{a.Exponent()} + b.Exponent();
  if (Access::IsSmall(a) && Access::IsSmall(b)) {
    std::int64_t product;
    if (!__builtin_mul_overflow(Access::Small(a), Access::Small(b), &product) && product >= -kSmallMax) {
      return Access::Make(product, exponent);
    }
  }
  return Access::Make(Access::Coefficient(a) * Access::Coefficient(b), exponent);
}

Decimal Decimal::operator-() const {
  if (!big_) return Access::Make(-small_, exponent_);
  return Access::Make(Big(-big_->value), exponent_);
}

Decimal Decimal::Abs() const { return Sign() < 0 ? -*this : *this; }

Result<Decimal> Decimal::Divide(const Decimal& divisor, std::int32_t places, RoundingMode mode) const {
  if (divisor.IsZero()) return Fail(ErrDivisionByZero);
  // The quotient's coefficient at exponent -places is
  // a × 10^(ea - eb + places) ÷ b; a negative power moves to the divisor.
  std::int64_t target = -std::int64_t{places};
  std::int64_t shift = std::int64_t{exponent_} - divisor.exponent_ - target;
  Big numerator = Access::Coefficient(*this);
  Big denominator = Access::Coefficient(divisor);
  if (shift >= 0) {
    numerator *= detail::Pow10(shift);
  } else {
    denominator *= detail::Pow10(-shift);
  }
  return Access::Make(DivideRounded(numerator, denominator, mode), target);
}

Decimal Decimal::Round(std::int32_t places, RoundingMode mode) const {
  std::int64_t target = -std::int64_t{places};
  if (target <= exponent_) {
    std::int64_t shift = exponent_ - target;
    if (!big_) {
      if (auto scaled = ScaleSmall(small_, shift)) return Access::Make(*scaled, target);
    }
    return Access::Make(Access::Coefficient(*this) * detail::Pow10(shift), target);
  }
  std::int64_t drop = target - exponent_;
  if (!big_ && drop <= kMaxSmallPow10) {
    std::int64_t divisor = kPow10[drop];
    std::int64_t quotient = small_ / divisor;
    std::int64_t twice = 2 * (small_ % divisor);  // below 2 × 10^18: no overflow
    if (twice < 0) twice = -twice;
    int half_cmp = (twice > divisor) - (twice < divisor);
    if (RoundsAway(mode, half_cmp, quotient % 2 != 0)) quotient += small_ > 0 ? 1 : -1;
    return Access::Make(quotient, target);
  }
  if (HalfBelowPow10(big_ ? big_->value : Big(small_), drop)) return Access::Make(std::int64_t{0}, target);
  return Access::Make(DivideRounded(Access::Coefficient(*this), detail::Pow10(drop), mode), target);
}

std::weak_ordering operator<=>(const Decimal& a, const Decimal& b) {
  int sa = a.Sign();
  int sb = b.Sign();
  if (sa != sb || sa == 0) return sa <=> sb;
  if (auto s = AlignSmall(a, b)) return s->a <=> s->b;
  Aligned big = Align(a, b);
  return Compare3(big.a, big.b) <=> 0;
}

bool operator==(const Decimal& a, const Decimal& b) { return (a <=> b) == 0; }

double Decimal::ToDouble() const {
  // strtod rounds correctly; the text has no point, so the locale is moot.
  std::string text = big_ ? fmt::format("{}e{}", big_->value.str(), exponent_)
                          : fmt::format("{}e{}", small_, exponent_);
  return std::strtod(text.c_str(), nullptr);
}

Result<std::int64_t> Decimal::ToInt64() const {
  if (!IsInteger()) return Fail("decimal has a fractional part");
  if (IsZero()) return 0;
  if (!big_ && exponent_ <= 0) {
    // IsInteger bounds the dropped digits to at most 18.
    return exponent_ == 0 ? small_ : small_ / kPow10[-std::int64_t{exponent_}];
  }
  // Any nonzero coefficient times 10^19 is beyond the range.
  if (exponent_ > kMaxSmallPow10 + 1) return Fail("decimal is out of the 64-bit integer range");
  Big value = Access::Coefficient(*this);
  if (exponent_ > 0) {
    value *= detail::Pow10(exponent_);
  } else {
    value /= detail::Pow10(-std::int64_t{exponent_});
  }
  if (value < std::numeric_limits<std::int64_t>::min() || value > std::numeric_limits<std::int64_t>::max()) {
    return Fail("decimal is out of the 64-bit integer range");
  }
  return value.convert_to<std::int64_t>();
}

}  // namespace qb::decimal
