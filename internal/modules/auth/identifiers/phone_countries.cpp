/*
 * Answers questions about phone countries from two sources: libphonenumber supplies the regions,
 * calling codes, example numbers and formats, and ICU supplies the English names. The set of
 * supported regions is built on first use and shared by the listing and the lookups. A listed
 * country must be known to both libraries; IsSupportedPhoneCountry asks only the first, so a code
 * it accepts may still have no PhoneCountry.
 */
#include "internal/modules/auth/identifiers/phone_countries.h"

#include <phonenumbers/phonenumberutil.h>
#include <unicode/locid.h>
#include <unicode/region.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <set>

#include "internal/base/text.h"
#include "internal/utf8/white_space.h"

namespace qb::auth {
namespace {

using i18n::phonenumbers::PhoneNumber;
using i18n::phonenumbers::PhoneNumberUtil;

const PhoneNumberUtil& Util() { return *PhoneNumberUtil::GetInstance(); }

// The metadata never changes while the program runs.
const std::set<std::string>& SupportedRegions() {
  // Initialising a local static is thread-safe, so the set is filled once and then only read.
  static const std::set<std::string> regions = [] {
    std::set<std::string> out;
    Util().GetSupportedRegions(&out);
    return out;
  }();
  return regions;
}

bool IsRegionSubtag(const std::string& code) {
  UErrorCode status = U_ZERO_ERROR;
  return icu::Region::getInstance(code.c_str(), status) != nullptr && U_SUCCESS(status);
}

std::string EnglishRegionName(const std::string& code) {
  icu::UnicodeString name;
  // ICU answers with the code itself when it has no name for the region.
  icu::Locale("", code.c_str()).getDisplayCountry(icu::Locale::getEnglish(), name);
  std::string out;
  name.toUTF8String(out);
  return out;
}

// For a code already known to be supported.
PhoneCountry CountryOf(const std::string& code) {
  return {code, EnglishRegionName(code), Util().GetCountryCodeForRegion(code)};
}

}  // namespace

std::string NormalizeCountryCode(std::string_view code) { return AsciiUpper(utf8::TrimWhiteSpace(code)); }

bool IsSupportedPhoneCountry(std::string_view code) { return SupportedRegions().contains(NormalizeCountryCode(code)); }

std::vector<PhoneCountry> SupportedPhoneCountries() {
  std::vector<PhoneCountry> countries;
  for (const std::string& code : SupportedRegions()) {
    if (IsRegionSubtag(code)) countries.push_back(CountryOf(code));
  }
  std::ranges::sort(countries, [](const PhoneCountry& a, const PhoneCountry& b) {
    // Names are compared as UTF-8 bytes, so an accented first letter sorts after Z: "Åland
    // Islands" comes after "Zimbabwe".
    return a.Name != b.Name ? a.Name < b.Name : a.Code < b.Code;
  });
  return countries;
}

std::optional<PhoneCountry> PhoneCountryForCode(std::string_view code) {
  const std::string normalized = NormalizeCountryCode(code);
  // CountryOf expects a supported code, so both checks come before it; "UK" stops here, as the
  // region code is "GB".
  if (!SupportedRegions().contains(normalized) || !IsRegionSubtag(normalized)) return std::nullopt;
  return CountryOf(normalized);
}

std::string ExampleNationalPhone(std::string_view code) {
  PhoneNumber example;
  if (!Util().GetExampleNumberForType(AsciiUpper(code), PhoneNumberUtil::MOBILE, &example)) return "Phone number";
  std::string out;
  Util().Format(example, PhoneNumberUtil::NATIONAL, &out);
  return out;
}

std::string NationalPhoneDisplay(std::string_view number, std::string_view code) {
  PhoneNumber parsed;
  // A number with "+" is read by its own calling code: "+447400123456" with "ng" shows as "07400
  // 123456".
  if (Util().Parse(std::string(number), AsciiUpper(code), &parsed) != PhoneNumberUtil::NO_PARSING_ERROR) {
    return std::string(number);
  }
  std::string out;
  Util().Format(parsed, PhoneNumberUtil::NATIONAL, &out);
  return out;
}

}  // namespace qb::auth
