#include "internal/modules/print/receipt/money_sum.h"

#include <algorithm>
#include <boost/multiprecision/cpp_int.hpp>

namespace qb::print::receipt_detail {
namespace {

using boost::multiprecision::cpp_int;

// value = coefficient / 10^scale
struct Amount {
  cpp_int coefficient;
  std::size_t scale = 0;
};

cpp_int PowerOfTen(std::size_t n) {
  cpp_int p = 1;
  for (std::size_t i = 0; i < n; ++i) p *= 10;
  return p;
}

std::optional<Amount> ParseAmount(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  const std::size_t point = text.find('.');
  std::string digits(text.substr(0, point));
  std::size_t scale = 0;
  if (point != std::string_view::npos) {
    const std::string_view fraction = text.substr(point + 1);
    digits.append(fraction);
    scale = fraction.size();
  }
  if (digits.empty() || !std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  // Without its leading zeros, which the conversion would read as octal.
  const std::size_t significant = std::min(digits.find_first_not_of('0'), digits.size() - 1);
  Amount a{cpp_int(digits.substr(significant)), scale};
  if (negative) a.coefficient = -a.coefficient;
  return a;
}

}  // namespace

std::optional<std::string> SumToCents(const std::vector<std::string_view>& amounts) {
  std::vector<Amount> parsed;
  std::size_t scale = 2;
  for (const std::string_view text : amounts) {
    std::optional<Amount> a = ParseAmount(text);
    if (!a) return std::nullopt;
    scale = std::max(scale, a->scale);
    parsed.push_back(std::move(*a));
  }
  cpp_int sum = 0;
  for (const Amount& a : parsed) sum += a.coefficient * PowerOfTen(scale - a.scale);

  // To cents: the division truncates toward zero and the remainder keeps the
  // sign of the sum, so a remainder of at least half moves away from zero.
  const cpp_int unit = PowerOfTen(scale - 2);
  cpp_int cents = sum / unit;
  const cpp_int remainder = sum % unit;
  if (2 * abs(remainder) >= unit) cents += sum < 0 ? -1 : 1;

  std::string digits = cpp_int(abs(cents)).str();
  if (digits.size() < 3) digits.insert(0, 3 - digits.size(), '0');
  digits.insert(digits.size() - 2, 1, '.');
  return cents < 0 ? "-" + digits : digits;
}

}  // namespace qb::print::receipt_detail
