/*
 * Checks an app payment session: its ID must be a UUID, and it must belong to the given store, be
 * in NGN, have amounts that fit together and carry an acceptable till link or none.
 * ValidatePosPaySession joins these into one answer and reports a failure with the same sentinel,
 * without saying which check failed. CheckSessionID tests a bare ID and gives messages of its own.
 */
#include "internal/modules/checkout/pos_pay/pos_pay_validation.h"

#include <algorithm>

#include "internal/base/text.h"
#include "internal/ids/uuid.h"
#include "internal/urlx/escape.h"

namespace qb::checkout {

const Error ErrInvalidPosPayResponse = Error::Sentinel("invalid app payment response");

namespace {

bool IsControl(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }

// An https link without user information to a storefront host, with a
// (decoded) path of more than "/t/" under /t/.
bool TillURLAllowed(std::string_view url, const StorefrontHosts& storefronts) {
  if (std::ranges::any_of(url, IsControl)) return false;
  const std::size_t scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos || AsciiLower(url.substr(0, scheme_end)) != "https") return false;
  const std::string_view rest = url.substr(scheme_end + 3);
  const std::string_view authority = rest.substr(0, std::min(rest.find_first_of("/?#"), rest.size()));
  if (authority.find('@') != std::string_view::npos) return false;
  if (!storefronts.Allows(AsciiLower(authority))) return false;
  const std::string_view after_authority = rest.substr(authority.size());
  // Decoding comes before the prefix test, so "/%74/abc" counts as "/t/abc". The query and
  // fragment are cut off first and do not count towards the length.
  const auto path = urlx::PathUnescape(after_authority.substr(0, after_authority.find_first_of("?#")));
  return path && path->size() > 3 && path->starts_with("/t/");
}

// Each part of the amount within what is left of it.
bool AmountsAddUp(const PosPaySession& s) {
  if (s.AmountMinor < 0 || s.Revision < 0 || s.RewardsMinor < 0 || s.AppCreditMinor < 0) return false;
  // Subtracting avoids a sum that could overflow, and the first test keeps the difference from
  // going negative. With an amount of 1000 and rewards of 600, 400 is left, so app credit of 500
  // is refused.
  if (s.RewardsMinor > s.AmountMinor || s.AppCreditMinor > s.AmountMinor - s.RewardsMinor) return false;
  return s.RemainderMinor >= 0 && s.RemainderMinor <= s.AmountMinor;
}

}  // namespace

Status CheckSessionID(std::string_view session_id) {
  if (session_id.size() != 36) return Fail("invalid UUID length: " + std::to_string(session_id.size()));
  if (!ids::IsUUID(session_id)) return Fail("invalid UUID format");
  return Ok();
}

Status ValidatePosPaySession(const PosPaySession& session, std::string_view store_id,
                             const StorefrontHosts& storefronts) {
  const bool valid = ids::IsUUID(session.ID) && session.StoreID == store_id && session.Currency == "NGN" &&
                     AmountsAddUp(session) &&
                     (session.TillURL.empty() || TillURLAllowed(session.TillURL, storefronts));
  if (!valid) return Fail(ErrInvalidPosPayResponse);
  return Ok();
}

}  // namespace qb::checkout
