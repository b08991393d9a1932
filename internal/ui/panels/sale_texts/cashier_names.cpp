/*
 * Derives the name a cart carries for its cashier and decides when a stamp already on the cart may
 * be replaced. It works on trimmed text and ASCII letter case only.
 */
#include "internal/ui/panels/sale_texts/cashier_names.h"

#include "internal/base/text.h"

namespace qb::sale_texts {

std::string CashierName(const std::optional<auth::UserInfo>& user) {
  if (!user) return "";
  // Trimming after the join removes the space left over when either name is missing.
  std::string name(TrimSpace(user->FirstName + " " + user->LastName));
  return name.empty() ? user->Email : name;
}

std::string FirstName(std::string_view name) {
  std::string_view text = TrimSpace(name);
  // An "@" that starts the text is no e-mail's separator.
  if (const std::size_t at = text.find('@', 1); at != std::string_view::npos) text = text.substr(0, at);
  const std::size_t end = text.find_first_of(" \t\r\n\v\f");
  // Without whitespace `end` is npos, and substr then takes the whole text.
  std::string word(text.substr(0, end));
  if (!word.empty()) word[0] = AsciiUpper(word[0]);
  return word;
}

std::optional<std::string> CashierStamp(std::string_view current, std::string_view stamped,
                                        std::string_view userEmail) {
  if (current.empty()) return std::nullopt;
  if (stamped.empty()) return std::string(current);
  // All three must hold, so an e-mail never replaces an e-mail and another cashier's stamp stays.
  const bool upgradesEmail = current.find('@') == std::string_view::npos &&
                             stamped.find('@') != std::string_view::npos && AsciiEqualFold(stamped, userEmail);
  if (upgradesEmail) return std::string(current);
  return std::nullopt;
}

}  // namespace qb::sale_texts
