/*
 * Parses a phone number with libphonenumber and returns its E.164 form and region if it is valid.
 */
#include "internal/modules/auth/identifiers/phone_number.h"

#include <phonenumbers/phonenumberutil.h>

namespace qb::auth {

using i18n::phonenumbers::PhoneNumber;
using i18n::phonenumbers::PhoneNumberUtil;

std::optional<ValidPhoneNumber> ParseValidPhoneNumber(std::string_view text, std::string_view default_region) {
  const PhoneNumberUtil& util = *PhoneNumberUtil::GetInstance();
  PhoneNumber number;
  // Parsing only needs a plausible number, so validity is asked separately: "07400 123456" parses
  // with NG but isn't valid there.
  if (util.Parse(std::string(text), std::string(default_region), &number) != PhoneNumberUtil::NO_PARSING_ERROR ||
      !util.IsValidNumber(number)) {
    return std::nullopt;
  }
  ValidPhoneNumber valid;
  util.Format(number, PhoneNumberUtil::E164, &valid.E164);
  util.GetRegionCodeForNumber(number, &valid.Region);
  return valid;
}

}  // namespace qb::auth
