#pragma once

#include <string>
#include <string_view>

#include "internal/base/error.h"

namespace qb::auth {

// How the sign-in code is delivered: kLoginEmail or kLoginPhone.
using LoginIdentifierKind = std::string;
inline constexpr std::string_view kLoginEmail = "email";
inline constexpr std::string_view kLoginPhone = "phone";

// What a staff member signs in with.
struct LoginIdentifier {
  LoginIdentifierKind Kind;
  std::string Value;  // the lower-cased e-mail address, or the phone number in E.164 form

  // "text messages" for a phone, "email" otherwise; completes "we sent a code by ...".
  std::string_view DeliveryLabel() const;
};

// A phone identifier and the country the number belongs to.
struct PhoneIdentifier {
  LoginIdentifier Identifier;
  std::string Region;
};

// The refusals of the parsers below, and two of the combined sign-in field.
extern const Error ErrEmailRequired;           // "email address is required"
extern const Error ErrEmailInvalid;            // "email address is invalid"
extern const Error ErrPhoneRequired;           // "phone number is required"
extern const Error ErrPhoneInvalid;            // "phone number is invalid"
extern const Error ErrIdentifierRequired;      // "email address or phone number is required"
extern const Error ErrIdentifierInvalid;       // "email address or international phone number is invalid"

// One bare address (no display name, brackets or comments), trimmed and
// lower-cased.
[[nodiscard]] Result<LoginIdentifier> ParseEmailIdentifier(std::string_view text);

// A number valid by the numbering metadata, read in `country` unless it is
// written with "+" and a calling code; an unsupported country reads as "NG".
// The region is the number's own when that is a supported country, else the
// country it was read in.
[[nodiscard]] Result<PhoneIdentifier> ParsePhoneIdentifier(std::string_view text, std::string_view country);

// The sentence shown to staff for a refusal above (also when wrapped); a
// general hint for any other error.
std::string_view FriendlyLoginValidationError(const Error& error);

}  // namespace qb::auth
