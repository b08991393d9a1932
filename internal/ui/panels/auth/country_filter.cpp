/*
 * Narrows the country list to what a typed search matches by name, country code or calling code,
 * answering with positions in the given list so that callers can index arrays kept parallel to it.
 */
#include <string>

#include "internal/base/text.h"
#include "internal/ui/panels/auth/login_screen.h"
#include "internal/utf8/letter_case.h"

namespace qb::login {

std::vector<int> FilterCountries(const std::vector<auth::PhoneCountry>& countries, std::string_view search) {
  const std::string query = utf8::LowerEachRune(TrimSpace(search));
  std::vector<int> matching;
  std::string lowered;
  for (std::size_t i = 0; i < countries.size(); ++i) {
    const auth::PhoneCountry& country = countries[i];
    // An empty query keeps the whole list, in its order.
    bool match = query.empty();
    if (!match) {
      lowered.clear();
      utf8::AppendLowerEachRune(lowered, country.Name);
      match = lowered.find(query) != std::string::npos;
    }
    if (!match) match = AsciiLower(country.Code).find(query) != std::string::npos;
    // The plus is part of the searched text: calling code 49 is found by "49" and by "+4".
    if (!match) match = ("+" + std::to_string(country.CallingCode)).find(query) != std::string::npos;
    if (match) matching.push_back(static_cast<int>(i));
  }
  return matching;
}

}  // namespace qb::login
