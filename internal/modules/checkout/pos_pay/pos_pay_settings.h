#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "internal/modules/auth/sessions/user_info.h"

namespace qb::config {
class Provider;
}

namespace qb::checkout {

// The storefronts a customer-facing QR code may lead to. Their hosts are the
// only ones a session's till link may name.
struct StorefrontHosts {
  std::string Product;  // the consumer app's own storefront
  std::string Partner;  // the partner's storefront

  // Whether `host` is one of them; an unset host matches nothing.
  bool Allows(std::string_view host) const;

  friend bool operator==(const StorefrontHosts&, const StorefrontHosts&) = default;
};

// Settings supplied with the installation for app payments, all empty unless
// set: without hosts no till link is accepted, and an empty partner
// organisation matches no store.
struct PosPaySettings {
  std::string PartnerOrgID;
  StorefrontHosts Storefronts;

  // The `checkout` section's `partner_org_id`, `storefront_host` and
  // `partner_storefront_host`; hosts are compared in lower case.
  static PosPaySettings FromConfig(const config::Provider& section);

  friend bool operator==(const PosPaySettings&, const PosPaySettings&) = default;
};

// The brand shown next to the customer-facing QR code and its storefront.
struct CustomerBrandInfo {
  std::string Brand;
  std::string Host;

  friend bool operator==(const CustomerBrandInfo&, const CustomerBrandInfo&) = default;
};

// The partner's brand for a store of the partner organisation, otherwise
// (also without a store) the product's.
CustomerBrandInfo CustomerBrand(const PosPaySettings& settings, const std::optional<auth::StoreInfo>& store);

}  // namespace qb::checkout
