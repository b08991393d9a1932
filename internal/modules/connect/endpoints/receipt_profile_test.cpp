/*
 * Checks which stores get a discreet name, which receipts it applies to, and how a profile looks
 * as JSON. The cases build their profiles with the Profile helper and vary one condition at a
 * time. The JSON test compares exact text first and then decodes a filled profile to compare it
 * with the original.
 */
#include "internal/modules/connect/endpoints/receipt_profile.h"

#include <gtest/gtest.h>

#include "internal/modules/connect/endpoints/brenk_config.h"

namespace qb::connect {
namespace {

// Gives every profile the store id "7", which the name tests rely on when they ask for store "7"
// or "8". Fields not set here keep their defaults.
ReceiptProfile Profile(std::string audience, std::string rating, std::string descriptor) {
  ReceiptProfile profile{.StoreID = "7", .StoreName = "Velvet Lounge"};
  profile.Audience = std::move(audience);
  profile.ContentRating = std::move(rating);
  profile.Settings.DiscreetDescriptor = std::move(descriptor);
  return profile;
}

TEST(ReceiptProfileTest, DiscreetNamesOnlyForAdultStores) {
  struct Case {
    std::optional<ReceiptProfile> profile;
    bool adult;
    std::string discreet;
  };
  // The capitalised rows show that the match is exact. The last row shows that the two answers are
  // separate: the store still counts as adult, but its blank descriptor yields no name.
  for (const Case& c : std::vector<Case>{{std::nullopt, false, ""},
                                         {Profile("adults", "", "  VL Store \n"), true, "VL Store"},
                                         {Profile("", "adult", "\tVL Store"), true, "VL Store"},
                                         {Profile("Adults", "", "VL Store"), false, ""},
                                         {Profile("", "Adult", "VL Store"), false, ""},
                                         {Profile("adults", "", "   "), true, ""}}) {
    EXPECT_EQ(AdultAudience(c.profile), c.adult);
    EXPECT_EQ(DiscreetName(c.profile), c.discreet);
  }
}

TEST(ReceiptProfileTest, ReceiptStoreNameAppliesOnlyToTheProfilesOwnStore) {
  // The spaces around the descriptor check that the trimmed form is what reaches the receipt.
  const std::optional<ReceiptProfile> adult = Profile("adults", "", " VL Store ");
  EXPECT_EQ(ReceiptStoreName("7", "Velvet Lounge", adult), "VL Store");
  EXPECT_EQ(ReceiptStoreName("8", "Other Store", adult), "Other Store");
  EXPECT_EQ(ReceiptStoreName("7", "Velvet Lounge", Profile("adults", "", "")), "Velvet Lounge");
  EXPECT_EQ(ReceiptStoreName("7", "Velvet Lounge", std::nullopt), "Velvet Lounge");
}

TEST(ReceiptProfileTest, TheStoredFormLeavesOutEmptyOptionalKeysAndReadsBack) {
  ReceiptProfile profile = Profile("", "", "");
  profile.Settings.Copies = 3;
  // Pins the key order and the treatment of empty values: "store_address" stays as "", while the
  // logo, audience, rating and descriptor keys are absent.
  EXPECT_EQ(EncodeReceiptProfile(profile),
            R"({"settings_configured":false,"store_id":"7","store_name":"Velvet Lounge","store_address":"",)"
            R"("store_phone":"","currency":"","settings":{"auto_print_enabled":false,"default_receipt_copies":3,)"
            R"("receipt_header_text":"","receipt_footer_text":"","show_logo_on_receipt":false,)"
            R"("show_customer_name":false,"show_cashier_name":false,"show_order_barcode":false,"barcode_type":""}})");
  EXPECT_EQ(EncodeReceiptProfile(std::nullopt), "null");

  // Now each key that can be left out has a value, so the comparison after decoding would notice
  // one that is written but not read.
  profile = Profile("adults", "adult", "VL");
  profile.LogoImageBase64 = "iVBORw0KGgo=";
  profile.LogoURL = "https://media.dresk.cloud/l.png";
  auto decoded = DecodeReceiptProfile(EncodeReceiptProfile(profile));
  ASSERT_TRUE(decoded) << decoded.error().Message();
  EXPECT_EQ(*decoded, profile);
  // The counterpart of the "null" encoding above: no profile survives the round trip as no
  // profile.
  EXPECT_EQ(*DecodeReceiptProfile("null"), std::nullopt);
}

}  // namespace
}  // namespace qb::connect
