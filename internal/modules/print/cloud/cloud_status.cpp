/*
 * Translates local job states into the backend's statuses by lowering the letter case and
 * searching a fixed table.
 */
#include "internal/modules/print/cloud/cloud_status.h"

#include <array>
#include <utility>

#include "internal/base/text.h"

namespace qb::print {

std::string CloudStatusForState(std::string_view state) {
  const std::string lower = AsciiLower(state);
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 12> kTable{{
      {"printed", kCloudPrinted},
      {"skipped", kCloudPrinted},
      {"synced", kCloudPrinted},
      {"completed", kCloudPrinted},
      {"submitted", kCloudPrinted},
      {"processing", kCloudPrinted},
      {"submitting", kCloudPrinted},
      {"failed", kCloudFailed},
      {"unconfirmed", kCloudFailed},
      {"retrying", kCloudRetrying},
      {"held", kCloudRetrying},
      {"cancelled", kCloudCancelled},
  }};
  for (const auto& [local, reported] : kTable) {
    if (lower == local) return std::string(reported);
  }
  // States without an entry, such as "queued", "rendering" or "printing", end here, and callers
  // must treat the empty result as no final status yet.
  return {};
}

}  // namespace qb::print
