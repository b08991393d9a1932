#include "internal/modules/print/jobs/job_errors.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <string_view>

namespace qb::print {

const Error ErrDuplicateIdempotencyKey = Error::Sentinel("duplicate idempotency key");

bool isPermanentError(const Error& error) {
  static constexpr std::array<std::string_view, 6> kPermanent{
      "unsupported media", "invalid label", "unknown printer", "not found", "permission denied", "access denied"};
  std::string text = error.Message();
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return std::any_of(kPermanent.begin(), kPermanent.end(),
                     [&](std::string_view marker) { return text.find(marker) != std::string::npos; });
}

}  // namespace qb::print
