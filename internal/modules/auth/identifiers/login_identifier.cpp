/*
 * Checks what staff type to sign in and brings it into one form: a lower-cased e-mail address or
 * an E.164 phone number. Both parsers trim first, tell blank input from invalid input, and refuse
 * with the sentinel errors defined here. FriendlyLoginValidationError turns those sentinels into
 * sentences, so it is the error's identity that counts and not its wording.
 */
#include "internal/modules/auth/identifiers/login_identifier.h"

#include <array>
#include <utility>

#include "internal/modules/auth/identifiers/email_address.h"
#include "internal/modules/auth/identifiers/phone_countries.h"
#include "internal/modules/auth/identifiers/phone_number.h"
#include "internal/utf8/letter_case.h"
#include "internal/utf8/white_space.h"

namespace qb::auth {

const Error ErrEmailRequired = Error::Sentinel("email address is required");
const Error ErrEmailInvalid = Error::Sentinel("email address is invalid");
const Error ErrPhoneRequired = Error::Sentinel("phone number is required");
const Error ErrPhoneInvalid = Error::Sentinel("phone number is invalid");
const Error ErrIdentifierRequired = Error::Sentinel("email address or phone number is required");
const Error ErrIdentifierInvalid = Error::Sentinel("email address or international phone number is invalid");

std::string_view LoginIdentifier::DeliveryLabel() const { return Kind == kLoginPhone ? "text messages" : "email"; }

Result<LoginIdentifier> ParseEmailIdentifier(std::string_view text) {
  const std::string_view trimmed = utf8::TrimWhiteSpace(text);
  if (trimmed.empty()) return Fail(ErrEmailRequired);
  if (!IsBareEmailAddress(trimmed)) return Fail(ErrEmailInvalid);
  return LoginIdentifier{std::string(kLoginEmail), utf8::ToLower(trimmed)};
}

Result<PhoneIdentifier> ParsePhoneIdentifier(std::string_view text, std::string_view country) {
  const std::string_view trimmed = utf8::TrimWhiteSpace(text);
  if (trimmed.empty()) return Fail(ErrPhoneRequired);
  std::string region = NormalizeCountryCode(country);
  // An unknown or empty country falls back before parsing, so a national number such as "0802 123
  // 4567" still has a region to be read in.
  if (!IsSupportedPhoneCountry(region)) region = kDefaultPhoneCountry;
  auto number = ParseValidPhoneNumber(trimmed, region);
  if (!number) return Fail(ErrPhoneInvalid);
  // "+44 7400 123456" read with NG ends as GB. "+800 1234 5678" belongs to "001", which is not a
  // supported country, so the chosen one stays.
  if (IsSupportedPhoneCountry(number->Region)) region = number->Region;
  return PhoneIdentifier{{std::string(kLoginPhone), std::move(number->E164)}, std::move(region)};
}

std::string_view FriendlyLoginValidationError(const Error& error) {
  // Holds pointers because Is matches the sentinel itself, also beneath wrapping; a new sentinel
  // needs a row here, or staff see the general hint.
  static const std::array<std::pair<const Error*, std::string_view>, 6> kTexts{{
      {&ErrEmailRequired, "Enter your email address."},
      {&ErrEmailInvalid, "Enter a valid email address."},
      {&ErrPhoneRequired, "Enter your phone number."},
      {&ErrPhoneInvalid, "Enter a valid phone number."},
      {&ErrIdentifierRequired, "Enter your email address or phone number."},
      {&ErrIdentifierInvalid,
       "Enter a valid email address or an international phone number, such as +234 801 234 5678."},
  }};
  for (const auto& [sentinel, text] : kTexts) {
    if (error.Is(*sentinel)) return text;
  }
  return "Check your sign-in details and try again.";
}

}  // namespace qb::auth
