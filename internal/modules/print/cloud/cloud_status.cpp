#include "internal/modules/print/cloud/cloud_status.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace qb::print {

std::string CloudStatusForState(std::string_view state) {
  std::string lower(state);
  std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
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
  return {};
}

}  // namespace qb::print
