/*
 * Converts the receipt profile to and from JSON and picks the store name that a receipt prints.
 * ReadReceiptProfile and WriteReceiptProfile mirror each other key by key, and the nested settings
 * object goes through ReadPreferences and WritePreferences. A field added to one side must be
 * added to the other, or it is lost when a stored profile is read back. For names,
 * ReceiptStoreName matches the store and then asks DiscreetName, which consults AdultAudience
 * before it looks at the descriptor.
 */
#include "internal/modules/connect/endpoints/receipt_profile.h"

#include "internal/jsonx/object_reader.h"
#include "internal/jsonx/value.h"
#include "internal/jsonx/writer.h"
#include "internal/modules/connect/endpoints/endpoint_wire.h"
#include "internal/utf8/white_space.h"

namespace qb::connect {
namespace {

Status ReadPreferences(const jsonx::Value& value, const std::string& path, ReceiptPreferences& settings) {
  jsonx::ObjectReader r(value, path);
  r.Bool("auto_print_enabled", settings.AutoPrint);
  r.Int("default_receipt_copies", settings.Copies);
  r.Text("receipt_header_text", settings.Header);
  r.Text("receipt_footer_text", settings.Footer);
  r.Bool("show_logo_on_receipt", settings.ShowLogo);
  r.Bool("show_customer_name", settings.ShowCustomer);
  r.Bool("show_cashier_name", settings.ShowCashier);
  r.Bool("show_order_barcode", settings.ShowBarcode);
  r.Text("barcode_type", settings.BarcodeType);
  r.Text("discreet_descriptor", settings.DiscreetDescriptor);
  return r.Outcome();
}

// Skips the key together with its value. An absent key reads back as empty text, so nothing is
// lost by leaving it out.
void OmitEmpty(jsonx::Writer& out, std::string_view key, std::string_view text) {
  if (!text.empty()) WriteText(out, key, text);
}

void WritePreferences(jsonx::Writer& out, const ReceiptPreferences& settings) {
  out.BeginObject();
  WriteBool(out, "auto_print_enabled", settings.AutoPrint);
  // The number is written even when it is 0, as are the false flags and the empty header and
  // footer; only the descriptor can be absent.
  out.Key("default_receipt_copies");
  out.Int(settings.Copies);
  WriteText(out, "receipt_header_text", settings.Header);
  WriteText(out, "receipt_footer_text", settings.Footer);
  WriteBool(out, "show_logo_on_receipt", settings.ShowLogo);
  WriteBool(out, "show_customer_name", settings.ShowCustomer);
  WriteBool(out, "show_cashier_name", settings.ShowCashier);
  WriteBool(out, "show_order_barcode", settings.ShowBarcode);
  WriteText(out, "barcode_type", settings.BarcodeType);
  OmitEmpty(out, "discreet_descriptor", settings.DiscreetDescriptor);
  out.EndObject();
}

}  // namespace

bool AdultAudience(const std::optional<ReceiptProfile>& profile) {
  // One match is enough: an empty audience with the rating "adult" gives true. The comparison
  // respects case, so "Adults" does not count.
  return profile && (profile->Audience == "adults" || profile->ContentRating == "adult");
}

std::string DiscreetName(const std::optional<ReceiptProfile>& profile) {
  // Also guards the dereference below: AdultAudience is false without a profile, so the next line
  // always has one.
  if (!AdultAudience(profile)) return "";
  // A descriptor of white space alone becomes "", which ReceiptStoreName treats as no discreet
  // name.
  return std::string(utf8::TrimWhiteSpace(profile->Settings.DiscreetDescriptor));
}

std::string ReceiptStoreName(std::string_view store_id, std::string_view store_name,
                             const std::optional<ReceiptProfile>& profile) {
  // With a profile for store "7", a receipt of store "8" skips this block and keeps its own name,
  // even if the profile is for adults only.
  if (profile && profile->StoreID == store_id) {
    if (std::string discreet = DiscreetName(profile); !discreet.empty()) return discreet;
  }
  return std::string(store_name);
}

Status ReadReceiptProfile(const jsonx::Value& value, const std::string& path, ReceiptProfile& profile) {
  jsonx::ObjectReader r(value, path);
  r.Bool("settings_configured", profile.SettingsConfigured);
  r.Text("store_id", profile.StoreID);
  r.Text("store_name", profile.StoreName);
  r.Text("store_address", profile.StoreAddress);
  r.Text("store_phone", profile.StorePhone);
  r.Text("currency", profile.Currency);
  r.Text("logo_image_base64", profile.LogoImageBase64);
  r.Text("logo_url", profile.LogoURL);
  if (const jsonx::Value* settings = r.Member("settings")) {
    // Adopt carries the outcome of the nested read into this reader. Without it, a bad member
    // inside "settings" would not show in the Outcome returned below.
    r.Adopt(ReadPreferences(*settings, r.Path("settings"), profile.Settings));
  }
  r.Text("audience", profile.Audience);
  r.Text("content_rating", profile.ContentRating);
  return r.Outcome();
}

void WriteReceiptProfile(jsonx::Writer& out, const ReceiptProfile& profile) {
  out.BeginObject();
  WriteBool(out, "settings_configured", profile.SettingsConfigured);
  WriteText(out, "store_id", profile.StoreID);
  WriteText(out, "store_name", profile.StoreName);
  WriteText(out, "store_address", profile.StoreAddress);
  WriteText(out, "store_phone", profile.StorePhone);
  WriteText(out, "currency", profile.Currency);
  OmitEmpty(out, "logo_image_base64", profile.LogoImageBase64);
  OmitEmpty(out, "logo_url", profile.LogoURL);
  // Settings are written even when they hold nothing but defaults, so the stored form always has
  // this object.
  out.Key("settings");
  WritePreferences(out, profile.Settings);
  OmitEmpty(out, "audience", profile.Audience);
  OmitEmpty(out, "content_rating", profile.ContentRating);
  out.EndObject();
}

}  // namespace qb::connect
