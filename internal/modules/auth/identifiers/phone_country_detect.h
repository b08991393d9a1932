#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "internal/base/context.h"

namespace qb::auth {

// The region a locale names itself ("en_GB.UTF-8" and "en-GB@rg=..." give
// "GB"), upper case; empty when the locale does not parse as a language tag
// or states no region (a language alone never implies one).
std::string RegionOfLocale(std::string_view locale);

// The first candidate's region that is a supported phone country, else "NG".
std::string DetectPhoneCountryFrom(const std::vector<std::string>& candidates);

// The till's locales, most telling first: on macOS the system's AppleLocale
// (left out when it cannot be read), then LC_ALL, LC_MESSAGES and LANG (empty
// when unset).
std::vector<std::string> LocaleCandidates(const Context& ctx);

// The till's own phone country from its locales. Starts a process on macOS:
// call it only when no country has been saved.
std::string DetectPhoneCountry(const Context& ctx);

}  // namespace qb::auth
