/*
 * Turns the installation's configuration into the storefront hosts and partner organisation, and
 * picks from them the brand and host shown to a customer.
 */
#include "internal/modules/checkout/pos_pay/pos_pay_settings.h"

#include "internal/base/text.h"
#include "internal/config/provider.h"
#include "internal/modules/checkout/orders/receipt_rules.h"

namespace qb::checkout {

// An exact comparison, so callers pass the host in lower case.
bool StorefrontHosts::Allows(std::string_view host) const {
  return !host.empty() && (host == Product || host == Partner);
}

PosPaySettings PosPaySettings::FromConfig(const config::Provider& section) {
  // " Pay.Quarn.Test " becomes "pay.quarn.test", the form Allows compares.
  const auto host = [](const std::string& value) { return AsciiLower(TrimSpace(value)); };
  return PosPaySettings{.PartnerOrgID = std::string(TrimSpace(section.GetString("partner_org_id"))),
                        .Storefronts = {.Product = host(section.GetString("storefront_host")),
                                        .Partner = host(section.GetString("partner_storefront_host"))}};
}

CustomerBrandInfo CustomerBrand(const PosPaySettings& settings, const std::optional<auth::StoreInfo>& store) {
  std::string brand = receiptBrand(store ? std::string_view(store->OrganizationID) : std::string_view(),
                                   settings.PartnerOrgID);
  // The host follows the brand's text: a brand other than "Quarn" gets the partner's host.
  std::string storefront = brand == "Quarn" ? settings.Storefronts.Product : settings.Storefronts.Partner;
  return {std::move(brand), std::move(storefront)};
}

}  // namespace qb::checkout
