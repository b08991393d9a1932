#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qb::auth {

// The country the sign-in falls back to when none is known or supported.
inline constexpr std::string_view kDefaultPhoneCountry = "NG";

// A country the phone field offers.
struct PhoneCountry {
  std::string Code;  // ISO 3166 two-letter region, upper case
  std::string Name;  // English display name
  int CallingCode = 0;

  bool operator==(const PhoneCountry&) const = default;
};

// The code trimmed and in upper case, the form countries are compared in.
std::string NormalizeCountryCode(std::string_view code);

// Whether the numbering metadata knows the region (compared normalised).
bool IsSupportedPhoneCountry(std::string_view code);

// Every supported region that is also a valid region subtag, by English name,
// ties by code. Walks the whole metadata: build the list once and keep it.
std::vector<PhoneCountry> SupportedPhoneCountries();

// The country of a supported code (compared normalised); nothing otherwise.
std::optional<PhoneCountry> PhoneCountryForCode(std::string_view code);

// The country's example mobile number in national form, the phone field's
// hint; "Phone number" when the metadata has none.
std::string ExampleNationalPhone(std::string_view code);

// The number read in the country and shown in national form; the input
// unchanged when it cannot be read (its validity is not checked).
std::string NationalPhoneDisplay(std::string_view number, std::string_view code);

}  // namespace qb::auth
