/*
 * Turns a parked tab's age into short display text and reads the number back out of a tab ID.
 */
#include "internal/modules/checkout/tabs/draft_tab.h"

#include <charconv>
#include <string>

namespace qb::checkout {

std::string DraftTab::AgeDisplay(Time now) const {
  using namespace std::chrono;
  const auto age = Age(now);
  // A negative age, as after the clock is set back, also lands here.
  if (age < minutes(1)) return "now";
  if (age < hours(1)) return std::to_string(duration_cast<minutes>(age).count()) + "m";
  return std::to_string(duration_cast<hours>(age).count()) + "h";
}

std::int64_t TabNumber(std::string_view id) {
  constexpr std::string_view kPrefix = "tab-";
  if (!id.starts_with(kPrefix)) return 0;
  const std::string_view rest = id.substr(kPrefix.size());
  const auto dash = rest.find('-');
  if (dash == std::string_view::npos) return 0;
  const std::string_view digits = rest.substr(0, dash);
  std::int64_t number = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  // Parsing stops at the first non-digit, so "3x" leaves `end` short and gives 0, as do empty
  // digits and a number too large for 64 bits.
  if (error != std::errc() || end != digits.data() + digits.size()) return 0;
  return number;
}

}  // namespace qb::checkout
