#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qb::auth {

// A number the metadata considers valid.
struct ValidPhoneNumber {
  std::string E164;
  std::string Region;  // the number's own region; "001" and the like for non-geographic numbers
};

// Reads the text with `default_region` for numbers written without "+";
// nothing when it cannot be read or is not a valid number.
std::optional<ValidPhoneNumber> ParseValidPhoneNumber(std::string_view text, std::string_view default_region);

}  // namespace qb::auth
