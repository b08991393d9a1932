#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qb::config {
class Provider;
}

// The hosts a store's receipt logo may be fetched from.
namespace qb::connect {

struct LogoHost {
  std::string Host;         // lower case
  bool Subdomains = false;  // also every subdomain of Host

  bool operator==(const LogoHost&) const = default;
};

// The backend operator's media host (that host only) and the public cloud
// storage host with its subdomains.
std::vector<LogoHost> DefaultLogoHosts();

// The `receipt_logo_hosts` key of the `connect` section: host names separated
// by commas or blanks, "*.example.com" standing for example.com and every
// subdomain of it; the defaults when the key is absent or blank.
std::vector<LogoHost> LogoHostsFromConfig(const config::Provider& section);

// Whether a logo may be fetched from `url`: https (in any case) with no user
// information and no explicit port, on an allowed host or, for an entry that
// admits them, one of its subdomains. A host of other characters than
// letters, digits, "-" and "." is refused, so that no parser can read it as
// another host.
bool LogoAddressAllowed(std::string_view url, const std::vector<LogoHost>& hosts);

}  // namespace qb::connect
