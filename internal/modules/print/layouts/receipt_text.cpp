/*
 * Works on the text alone, character by character from the right, so a quantity is never parsed as
 * a number or rounded.
 */
#include "internal/modules/print/layouts/receipt_text.h"

#include "internal/utf8/white_space.h"

namespace qb::print {

std::string stripTrailingZeros(std::string_view text) {
  std::string_view trimmed = utf8::TrimWhiteSpace(text);
  // Without this return "100" would lose its whole-number zeros and become "1".
  if (trimmed.find('.') == std::string_view::npos) return std::string(trimmed);
  while (!trimmed.empty() && trimmed.back() == '0') trimmed.remove_suffix(1);
  while (!trimmed.empty() && trimmed.back() == '.') trimmed.remove_suffix(1);
  return trimmed.empty() ? "0" : std::string(trimmed);
}

}  // namespace qb::print
