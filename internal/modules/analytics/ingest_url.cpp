/*
 * Accepts or refuses an ingest URL by its scheme, compared without regard to case, and by the host
 * cut out of the rest. An https URL needs only a non-empty host, while an http URL must name one
 * of three loopback spellings exactly.
 */
#include "internal/modules/analytics/ingest_url.h"

#include <algorithm>
#include <array>
#include <string>

#include "internal/base/text.h"

namespace qb::analytics {
namespace {

// The host of "scheme://[userinfo@]host[:port][/...]", brackets of an IPv6
// literal kept, lower-cased; empty when there is none.
std::string HostOf(std::string_view rest) {
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  if (auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  if (authority.starts_with('[')) {
    auto close = authority.find(']');
    if (close == std::string_view::npos) return {};
    std::string_view after = authority.substr(close + 1);
    // Only a port may follow the bracket: "[::1]x" yields no host instead of passing as "[::1]".
    if (!after.empty() && !after.starts_with(':')) return {};
    return AsciiLower(authority.substr(0, close + 1));
  }
  return AsciiLower(authority.substr(0, authority.find(':')));
}

}  // namespace

bool IsSafeIngestURL(std::string_view url) {
  std::string lower = AsciiLower(url);
  if (lower.starts_with("https://")) return !HostOf(std::string_view(url).substr(8)).empty();
  if (!lower.starts_with("http://")) return false;
  static constexpr std::array<std::string_view, 3> kLoopback = {"127.0.0.1", "[::1]", "localhost"};
  std::string host = HostOf(std::string_view(url).substr(7));
  return std::find(kLoopback.begin(), kLoopback.end(), host) != kLoopback.end();
}

}  // namespace qb::analytics
