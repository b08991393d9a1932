#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "internal/base/error.h"

namespace qb::jsonx {
class Value;
class Writer;
}  // namespace qb::jsonx

// The store's receipt identity and preferences, as the store configuration
// carries them and as the "receipt_profile" setting keeps them.
namespace qb::connect {

struct ReceiptPreferences {
  bool AutoPrint = false;          // "auto_print_enabled"
  std::int64_t Copies = 0;         // "default_receipt_copies"; used when above 0
  std::string Header;              // "receipt_header_text"
  std::string Footer;              // "receipt_footer_text"
  bool ShowLogo = false;           // "show_logo_on_receipt"; also whether a logo is prepared
  bool ShowCustomer = false;       // "show_customer_name"
  bool ShowCashier = false;        // "show_cashier_name"
  bool ShowBarcode = false;        // "show_order_barcode"
  std::string BarcodeType;         // "barcode_type"
  std::string DiscreetDescriptor;  // "discreet_descriptor", left out when empty

  bool operator==(const ReceiptPreferences&) const = default;
};

struct ReceiptProfile {
  bool SettingsConfigured = false;  // "settings_configured"
  std::string StoreID;              // "store_id": the profile applies to this store's receipts only
  std::string StoreName;
  std::string StoreAddress;
  std::string StorePhone;
  std::string Currency;
  // "logo_image_base64": base64 of the prepared grayscale PNG; left out when empty.
  std::string LogoImageBase64;
  std::string LogoURL;  // "logo_url": where the prepared logo came from; left out when empty
  ReceiptPreferences Settings;
  std::string Audience;       // "audience", left out when empty
  std::string ContentRating;  // "content_rating", left out when empty

  bool operator==(const ReceiptProfile&) const = default;
};

// Whether the profile's store serves adults only: audience exactly "adults"
// or content rating exactly "adult" (false without a profile).
bool AdultAudience(const std::optional<ReceiptProfile>& profile);
// The name printed in place of the store's for such a store: its discreet
// descriptor without surrounding white space (possibly empty); otherwise "".
std::string DiscreetName(const std::optional<ReceiptProfile>& profile);
// The store name a receipt of `store_id` prints: the profile's discreet name
// when the profile belongs to that store and the name is not empty, else
// `store_name`.
std::string ReceiptStoreName(std::string_view store_id, std::string_view store_name,
                             const std::optional<ReceiptProfile>& profile);

[[nodiscard]] Status ReadReceiptProfile(const jsonx::Value& value, const std::string& path, ReceiptProfile& profile);
void WriteReceiptProfile(jsonx::Writer& out, const ReceiptProfile& profile);

}  // namespace qb::connect
