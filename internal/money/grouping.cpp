/*
 * Groups the integer digits of a number's text and copies its sign and fraction around them.
 */
#include "internal/money/grouping.h"

namespace qb::money {

std::string GroupThousands(std::string_view number, Separators separators) {
  const std::size_t point = number.find('.');
  std::string_view integer = number.substr(0, point);
  std::string out;
  if (integer.starts_with('-')) {
    out.push_back('-');
    integer.remove_prefix(1);
  }
  const std::size_t first_digit = integer.find_first_not_of('0');
  integer = first_digit == std::string_view::npos ? std::string_view("0") : integer.substr(first_digit);
  for (std::size_t i = 0; i < integer.size(); ++i) {
    // The digits left, this one included, decide the mark: "1234567" gets one at i = 1 (6 left)
    // and at i = 4 (3 left).
    if (i > 0 && (integer.size() - i) % 3 == 0) out.append(separators.thousands);
    out.push_back(integer[i]);
  }
  if (point != std::string_view::npos) {
    out.append(separators.decimal);
    out.append(number.substr(point + 1));
  }
  return out;
}

}  // namespace qb::money
