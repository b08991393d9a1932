/*
 * Defines the duplicate-key sentinel and tells permanent driver failures from others by their
 * message text.
 */
#include "internal/modules/print/jobs/job_errors.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "internal/base/text.h"

namespace qb::print {

const Error ErrDuplicateIdempotencyKey = Error::Sentinel("duplicate idempotency key");

bool isPermanentError(const Error& error) {
  static constexpr std::array<std::string_view, 6> kPermanent{
      "unsupported media", "invalid label", "unknown printer", "not found", "permission denied", "access denied"};
  // The markers are lowercase, so the message must be too: "Unknown Printer: X" then contains
  // "unknown printer" and counts as permanent.
  const std::string text = AsciiLower(error.Message());
  return std::any_of(kPermanent.begin(), kPermanent.end(),
                     [&](std::string_view marker) { return text.find(marker) != std::string::npos; });
}

}  // namespace qb::print
