/*
 * Decides which addresses a receipt logo may be fetched from. Configured text is split into
 * lower-case host entries, with the built-in setting as fallback, and an address is then cut down
 * to its authority and compared with them. Both sides are lowered first, so the comparisons
 * themselves are exact.
 */
#include "internal/modules/connect/store_config/logo_hosts.h"

#include <algorithm>

#include "internal/base/text.h"
#include "internal/config/keys.h"
#include "internal/config/provider.h"

namespace qb::connect {
namespace {

// Accepts lower case only, so callers lower the text first. ":", "@", "[" and "\" fail here, which
// is how ports and user information are refused.
bool IsHostCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

LogoHost ParseEntry(std::string_view entry) {
  std::string host = AsciiLower(entry);
  if (host.starts_with("*.")) return {host.substr(2), true};
  return {host, false};
}

// Host entries separated by commas or blanks; blank entries are skipped.
std::vector<LogoHost> ParseHosts(std::string_view listed) {
  std::vector<LogoHost> hosts;
  std::size_t at = 0;
  while (at < listed.size()) {
    const std::size_t start = listed.find_first_not_of(", \t", at);
    if (start == std::string::npos) break;
    const std::size_t end = std::min(listed.find_first_of(", \t", start), listed.size());
    LogoHost entry = ParseEntry(std::string_view(listed).substr(start, end - start));
    // An entry of just "*." leaves an empty host and is dropped.
    if (!entry.Host.empty()) hosts.push_back(std::move(entry));
    at = end;
  }
  return hosts;
}

}  // namespace

std::vector<LogoHost> DefaultLogoHosts() {
  return ParseHosts(config::TextOf(config::DefaultOf("connect.receipt_logo_hosts")));
}

std::vector<LogoHost> LogoHostsFromConfig(const config::Provider& section) {
  std::vector<LogoHost> hosts = ParseHosts(section.GetString("receipt_logo_hosts"));
  return hosts.empty() ? DefaultLogoHosts() : hosts;
}

bool LogoAddressAllowed(std::string_view url, const std::vector<LogoHost>& hosts) {
  const std::size_t scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos || AsciiLower(url.substr(0, scheme_end)) != "https") return false;
  const std::string_view rest = url.substr(scheme_end + 3);
  const std::string_view authority = rest.substr(0, std::min(rest.find_first_of("/?#"), rest.size()));
  // User information and ports are refused outright; every remaining
  // character must be one a host name may hold.
  const std::string host = AsciiLower(authority);
  if (host.empty() || !std::ranges::all_of(host, IsHostCharacter)) return false;
  return std::ranges::any_of(hosts, [&](const LogoHost& allowed) {
    // The added dot keeps the match on a label boundary: for cdn.example, "a.cdn.example" passes
    // and "evilcdn.example" does not.
    return host == allowed.Host || (allowed.Subdomains && host.ends_with("." + allowed.Host));
  });
}

}  // namespace qb::connect
