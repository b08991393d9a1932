/*
 * Pins the stored JSON form of a cart, checking exact text on encoding and values or error
 * messages on decoding. One fully filled snapshot serves both the encoding test and the round
 * trip, which goes on to restore it into a live cart. The other tests cover defaults, looser input
 * that must still be read, and input that must fail with the path of the bad value.
 */
#include "internal/modules/checkout/cart/cart_snapshot_json.h"

#include <gtest/gtest.h>

#include <string>

#include "internal/decimal/testing/literal.h"
#include "internal/modules/checkout/cart/cart.h"

namespace qb::checkout {
namespace {

using namespace std::chrono_literals;
using decimal::Decimal;

using decimal::testing::D;

// The half second makes the encoder write a fraction: 10:15:30.5 UTC.
const Time kConfirmed = Time(std::chrono::sys_days{std::chrono::year{2026} / 3 / 1}) + 10h + 15min + 30s + 500ms;

// Gives each member of the snapshot, its line, option and coupon a value other than the default,
// so that one forgotten by the writer or the reader breaks a test. Set any new field here too.
CartSnapshot EveryField() {
  CartItem line;
  // Has to equal the identity that the cart builds for product p1 at 12.50 with two of option a7;
  // the round trip test merges into this line by it.
  line.LineID = "p1|price=12.50|a7x2";
  line.ProductID = "p1";
  line.Name = "Wine <red> & \"dry\"";
  line.BasePrice = D("12.50");
  // The trailing zeros are there to be dropped: 13.500 is stored as "13.5".
  line.UnitPrice = D("13.500");
  line.Quantity = D("1.250");
  line.DiscountAmt = D("-3.25");
  line.Currency = "NGN";
  line.Barcode = "123";
  line.ImageURL = "https://img/p1";
  line.ProductType = "PRODUCT";
  line.VariablePrice = true;
  line.AllowFractions = true;
  // This field is plain text, so its zeros survive, unlike those of the decimals.
  line.AvailableStock = "4.000";
  line.OnDemand = true;
  line.Options = {{.OptionID = "a7", .Name = "Large", .GroupName = "Size", .Quantity = D("2"), .UnitPrice = D("0.50")}};
  line.ContentClasses = {"alcohol"};
  line.MinAge = 18;
  line.IsExplicit = true;
  CartSnapshot snapshot;
  snapshot.Items = {line};
  snapshot.Customer = Customer{.ID = "c1", .Name = "Ada", .Phone = "+2348000000000"};
  snapshot.DiscountAmount = D("10.00");
  snapshot.DiscountType = "percentage";
  snapshot.Notes = "no ice";
  snapshot.ServiceType = "Dine-in";
  snapshot.Coupon = AppliedCoupon{
      .Code = "SAVE5", .DealID = "d1", .DealName = "Five off", .DiscountAmount = D("5.00"), .FreeDelivery = true};
  snapshot.Cashier = "Bola";
  snapshot.StationFired = true;
  snapshot.StationReference = "0b8e6f1c-3c1e-4d59-9a53-0c7f6a1b2c3d";
  // Listed out of key order, and the second time falls on 10:15:00 exactly, so the expected text
  // shows both the sorting and a time without a fraction.
  snapshot.AgeChecks = {{"min_age:18", kConfirmed}, {"alcohol", kConfirmed - 30s - 500ms}};
  return snapshot;
}

// A mismatch here means the stored form has changed, which also affects carts that are already
// saved.
TEST(CartSnapshotJSONTest, EveryFieldEncodesToOneText) {
  EXPECT_EQ(
      EncodeCartSnapshot(EveryField()),
      R"({"Items":[{"LineID":"p1|price=12.50|a7x2","ProductID":"p1","Name":"Wine \u003cred\u003e \u0026 \"dry\"",)"
      R"("BasePrice":"12.5","UnitPrice":"13.5","Quantity":"1.25","DiscountAmt":"-3.25","Currency":"NGN",)"
      R"("Barcode":"123","ImageURL":"https://img/p1","ProductType":"PRODUCT","VariablePrice":true,)"
      R"("AllowFractions":true,"AvailableStock":"4.000","OnDemand":true,"Options":[{"OptionID":"a7",)"
      R"("Name":"Large","GroupName":"Size","Quantity":"2","UnitPrice":"0.5"}],"ContentClasses":["alcohol"],)"
      R"("MinAge":18,"IsExplicit":true}],"Customer":{"id":"c1","name":"Ada","phone":"+2348000000000"},)"
      R"("DiscountAmount":"10","DiscountType":"percentage","Notes":"no ice","ServiceType":"Dine-in",)"
      R"("Coupon":{"code":"SAVE5","deal_id":"d1","deal_name":"Five off","discount_amount":"5",)"
      R"("free_delivery":true},"Cashier":"Bola","StationFired":true,)"
      R"("StationReference":"0b8e6f1c-3c1e-4d59-9a53-0c7f6a1b2c3d",)"
      R"("AgeChecks":{"alcohol":"2026-03-01T10:15:00Z","min_age:18":"2026-03-01T10:15:30.5Z"}})");
}

TEST(CartSnapshotJSONTest, EmptyFieldsLeaveTheirKeysOutOrEmpty) {
  EXPECT_EQ(EncodeCartSnapshot(CartSnapshot()),
            R"({"Items":[],"Customer":null,"DiscountAmount":"0","DiscountType":"","Notes":"","ServiceType":"",)"
            R"("Coupon":null,"Cashier":"","StationFired":false,"StationReference":""})");
  CartSnapshot snapshot;
  snapshot.Items.resize(1);
  snapshot.Items[0].Quantity = D("0.00");
  // A customer with only an ID is still written as an object, its other members empty; null is
  // kept for having no customer.
  snapshot.Customer = Customer{.ID = "c9"};
  EXPECT_EQ(EncodeCartSnapshot(snapshot),
            R"({"Items":[{"LineID":"","ProductID":"","Name":"","BasePrice":"0","UnitPrice":"0","Quantity":"0",)"
            R"("DiscountAmt":"0","Currency":"","Barcode":"","ImageURL":"","ProductType":"","VariablePrice":false,)"
            R"("AllowFractions":false,"AvailableStock":"","OnDemand":false,"Options":[]}],)"
            R"("Customer":{"id":"c9","name":"","phone":""},"DiscountAmount":"0","DiscountType":"","Notes":"",)"
            R"("ServiceType":"","Coupon":null,"Cashier":"","StationFired":false,"StationReference":""})");
}

TEST(CartSnapshotJSONTest, ReadingBackKeepsIdentitiesAndTotals) {
  const CartSnapshot snapshot = EveryField();
  auto decoded = DecodeCartSnapshot(EncodeCartSnapshot(snapshot));
  ASSERT_TRUE(decoded) << decoded.error().Message();
  // Decimals compare by value, so 13.500 equals the 13.5 read back.
  EXPECT_EQ(*decoded, snapshot);
  EXPECT_EQ(decoded->Items[0].UnitPrice.String(), "13.5");
  // The line comes to 13.5 × 1.25 + 3.25 = 20.125. The discount is 10% of that, 2.0125, plus the
  // coupon's 5, which leaves 13.1125.
  EXPECT_EQ(decoded->Total(), snapshot.Total());
  EXPECT_EQ(EncodeCartSnapshot(*decoded), EncodeCartSnapshot(snapshot));

  // A restored cart merges into its lines and keeps its confirmations.
  Cart cart;
  cart.Restore(*decoded);
  SearchResult product;
  product.PublicID = "p1";
  product.VariablePrice = true;
  // Only the option's ID and quantity are given: its name, group and price take no part in the
  // line's identity. The price 12.5 is fixed to 12.50 before it is compared.
  cart.AddConfiguredItem(product, D("12.5"), std::vector<SelectedOption>{{.OptionID = "a7", .Quantity = D("2")}});
  EXPECT_EQ(cart.ItemCount(), 1u);
  // The stored 1.25 plus the one unit added.
  EXPECT_EQ(cart.Items()[0].Quantity, D("2.25"));
  EXPECT_FALSE(cart.NeedsAgeCheck("p1"));
  // The two restrictions were confirmed at different times, and the earlier one, 10:15:00, is
  // reported.
  EXPECT_EQ(cart.AgeConfirmation()->ConfirmedAt, kConfirmed - 30s - 500ms);
}

TEST(CartSnapshotJSONTest, ReadsWhatOtherWritersLeave) {
  // Mixes bare numbers, an exponent, nulls, unknown members and keys in another letter case, all
  // of which have to be accepted.
  auto decoded = DecodeCartSnapshot(
      R"({"Items":[{"ProductID":"p1","UnitPrice":12.50,"Quantity":1e1,"Options":null,"Extra":{"x":[1]},)"
      R"("ContentClasses":null,"Name":null}],"customer":{"ID":"c1"},"Coupon":null,)"
      R"("DiscountAmount":"0.1000000000000000055511151231257827","Unknown":true,)"
      R"("AgeChecks":{"adult":"2026-03-01T11:15:00+01:00"}})");
  ASSERT_TRUE(decoded) << decoded.error().Message();
  ASSERT_EQ(decoded->Items.size(), 1u);
  const CartItem& line = decoded->Items[0];
  EXPECT_EQ(line.LineID, "");
  EXPECT_EQ(line.UnitPrice.String(), "12.5");
  EXPECT_EQ(line.Quantity.String(), "10");
  EXPECT_TRUE(line.Options.empty());
  EXPECT_EQ(decoded->Customer, (Customer{.ID = "c1"}));
  EXPECT_FALSE(decoded->Coupon);
  // Has more digits than a double can hold, so a conversion through floating point would show
  // here.
  EXPECT_EQ(decoded->DiscountAmount.String(), "0.1000000000000000055511151231257827");
  // 11:15 at an offset of +01:00 is 10:15 UTC.
  EXPECT_EQ(decoded->AgeChecks.at("adult"), Time(std::chrono::sys_days{std::chrono::year{2026} / 3 / 1}) + 10h + 15min);

  auto bare = DecodeCartSnapshot("{}");
  ASSERT_TRUE(bare);
  EXPECT_EQ(*bare, CartSnapshot());
}

TEST(CartSnapshotJSONTest, UnreadableFormsFail) {
  // Expected texts that end in a colon and a space fix only the path; the wording after it belongs
  // to the parser that failed.
  const std::pair<std::string, std::string> cases[] = {
      {"", "decode cart snapshot: parse error"},
      {"[]", "decode cart snapshot: cannot read an array as an object"},
      {R"({"Items":{}})", "decode cart snapshot: Items: cannot read an object as an array"},
      {R"({"Items":[{"Quantity":"1,5"}]})", "decode cart snapshot: Items[0].Quantity: "},
      {R"({"Items":[{},{"Options":[{"UnitPrice":true}]}]})",
       "decode cart snapshot: Items[1].Options[0].UnitPrice: cannot read a boolean as a number or text"},
      {R"({"Items":[{"MinAge":1.5}]})", "decode cart snapshot: Items[0].MinAge: "},
      {R"({"Customer":{"name":5}})", "decode cart snapshot: Customer.name: cannot read a number as text"},
      {R"({"Coupon":{"discount_amount":""}})", "decode cart snapshot: Coupon.discount_amount: "},
      {R"({"AgeChecks":{"adult":"yesterday"}})", "decode cart snapshot: AgeChecks: adult: "},
      {R"({"StationFired":"yes"})", "decode cart snapshot: StationFired: cannot read a string as a boolean"},
  };
  for (const auto& [text, message] : cases) {
    auto decoded = DecodeCartSnapshot(text);
    // Has to stop the test, since the next line reads the error, which exists only after a
    // failure.
    ASSERT_FALSE(decoded) << text;
    EXPECT_TRUE(decoded.error().Message().starts_with(message)) << decoded.error().Message();
  }
}

}  // namespace
}  // namespace qb::checkout
