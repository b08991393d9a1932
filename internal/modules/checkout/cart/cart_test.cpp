/*
 * Drives a Cart through its public calls and checks what its reads give back: how added products
 * merge into lines, which changes drop a line, how totals come out and when the revision moves.
 * Several tests compare whole snapshots, so a field that should have stayed put is caught as well.
 * Ready-made lines go in through Restore, which is how identities that an add would not make get
 * into a cart. The last test reads the total while a second thread swaps the cart's state.
 */
#include "internal/modules/checkout/cart/cart.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "internal/decimal/testing/literal.h"

namespace qb::checkout {
namespace {

using decimal::Decimal;

using decimal::testing::D;

// With variable_price set, the price given to the add becomes part of the line's identity.
SearchResult Product(std::string id, bool variable_price = false) {
  SearchResult product;
  product.PublicID = std::move(id);
  product.Name = "Jollof";
  product.Price = "10.00";
  product.Currency = "NGN";
  product.VariablePrice = variable_price;
  return product;
}

SelectedOption Option(std::string id, std::string_view quantity, std::string_view price = "1") {
  return {.OptionID = std::move(id), .Name = "opt", .GroupName = "grp", .Quantity = D(quantity), .UnitPrice = D(price)};
}

// Builds a line as Restore takes it, without an add, so line_id can be empty or name options that
// the line does not hold.
CartItem StoredLine(std::string line_id, std::string product_id, std::string_view quantity) {
  CartItem line;
  line.LineID = std::move(line_id);
  line.ProductID = std::move(product_id);
  line.UnitPrice = D("10");
  line.BasePrice = D("10");
  line.Quantity = D(quantity);
  return line;
}

struct Add {
  SearchResult product;
  std::string price;
  std::vector<SelectedOption> options;
};

struct Line {
  std::string line_id, quantity, unit_price;
};

// A line's identity is the product, then "price=" and the price at 2 decimals when the price is
// variable, then each option as its id, "x" and its quantity, ordered by id. An add whose identity
// is already in the cart raises that line's quantity by one and leaves its price as it is.
TEST(CartTest, LineIdentityAndMerging) {
  struct Case {
    std::string name;
    std::vector<CartItem> stored;
    std::vector<Add> adds;
    std::vector<Line> lines;
  };
  const SearchResult fixed = Product("p1");
  const SearchResult variable = Product("p1", true);
  // A unit price is the base plus each option's price times its quantity: a7 twice and b2 once on
  // 10 give 10 + 2 + 1 = 13. Options of quantity 0 and −1 are charged once, so 5 + 2 × 1.5 + 0.5 +
  // 0.25 = 8.75, while the identity keeps their quantities as given. In the last case the stored
  // line goes from 1.5 to 2.5 and stays at 10, not the 11 a new line would have.
  const Case cases[] = {
      {"fixed price twice", {}, {{fixed, "10", {}}, {fixed, "10", {}}}, {{"p1", "2", "10"}}},
      {"an option makes a second line",
       {},
       {{fixed, "10", {}}, {fixed, "10", {Option("b2", "1")}}},
       {{"p1", "1", "10"}, {"p1|b2x1", "1", "11"}}},
      {"options in another order",
       {},
       {{fixed, "10", {Option("b2", "1"), Option("a7", "2")}}, {fixed, "10", {Option("a7", "2"), Option("b2", "1")}}},
       {{"p1|a7x2|b2x1", "2", "13"}}},
      {"an option's quantity",
       {},
       {{fixed, "10", {Option("a7", "2")}}, {fixed, "10", {Option("a7", "1")}}},
       {{"p1|a7x2", "1", "12"}, {"p1|a7x1", "1", "11"}}},
      {"variable prices",
       {},
       {{variable, "10.00", {}}, {variable, "12.50", {}}},
       {{"p1|price=10.00", "1", "10"}, {"p1|price=12.50", "1", "12.5"}}},
      {"prices fixing to the same cents keep the first",
       {},
       {{variable, "12.344", {}}, {variable, "12.341", {}}},
       {{"p1|price=12.34", "2", "12.344"}}},
      {"variable price with options",
       {},
       {{variable, "1250", {Option("b2", "1"), Option("a7", "2")}}},
       {{"p1|price=1250.00|a7x2|b2x1", "1", "1253"}}},
      {"option quantities of zero or less count once",
       {},
       {{fixed, "5", {Option("a", "2", "1.5"), Option("b", "0", "0.5"), Option("c", "-1", "0.25")}}},
       {{"p1|ax2|bx0|cx-1", "1", "8.75"}}},
      {"a stored line without identity takes the bare product",
       {StoredLine("", "p1", "1")},
       {{fixed, "10", {}}},
       {{"", "2", "10"}}},
      {"a stored line without identity is not a configured line",
       {StoredLine("", "p1", "1")},
       {{fixed, "10", {Option("b2", "1")}}, {variable, "10", {}}},
       {{"", "1", "10"}, {"p1|b2x1", "1", "11"}, {"p1|price=10.00", "1", "10"}}},
      {"a stored identity still matches",
       {StoredLine("p1|b2x1", "p1", "1.5")},
       {{fixed, "10", {Option("b2", "1")}}},
       {{"p1|b2x1", "2.5", "10"}}},
  };
  for (const Case& c : cases) {
    Cart cart;
    if (!c.stored.empty()) cart.Restore({.Items = c.stored});
    for (const Add& add : c.adds) cart.AddConfiguredItem(add.product, D(add.price), add.options);
    const std::vector<CartItem> items = cart.Items();
    // The loop below indexes both lists by the same position, so a wrong number of lines has to
    // end the test here.
    ASSERT_EQ(items.size(), c.lines.size()) << c.name;
    for (std::size_t i = 0; i < items.size(); ++i) {
      EXPECT_EQ(items[i].LineID, c.lines[i].line_id) << c.name << " line " << i;
      EXPECT_EQ(items[i].Quantity, D(c.lines[i].quantity)) << c.name << " line " << i;
      EXPECT_EQ(items[i].UnitPrice, D(c.lines[i].unit_price)) << c.name << " line " << i;
    }
  }
}

TEST(CartTest, NewLineCopiesTheProduct) {
  SearchResult product = Product("p9");
  // A price that cannot be read does not stop the add: the line goes in with its prices left at
  // their default, since expected sets none.
  product.Price = "not a price";
  product.Barcode = "5012345678900";
  product.ImageURL = "https://img.example/p9.png";
  product.AvailableStock = "3.5";
  product.OnDemand = true;
  product.AllowFractions = true;
  product.ContentClasses = {"alcohol", "snacks"};
  product.MinAge = 18;
  product.IsExplicit = true;
  product.Category = "Drinks";
  Cart cart;
  cart.AddItem(product);
  CartItem expected;
  expected.LineID = "p9";
  expected.ProductID = "p9";
  expected.Name = "Jollof";
  expected.Quantity = Decimal(1);
  expected.Currency = "NGN";
  expected.Barcode = product.Barcode;
  expected.ImageURL = product.ImageURL;
  // The product was given no type, and such a line becomes "PRODUCT"; a type that is set is kept,
  // as the second add shows.
  expected.ProductType = "PRODUCT";
  expected.AllowFractions = true;
  expected.AvailableStock = "3.5";
  expected.OnDemand = true;
  expected.ContentClasses = product.ContentClasses;
  expected.MinAge = 18;
  expected.IsExplicit = true;
  EXPECT_EQ(cart.Items(), std::vector<CartItem>{expected});

  product.ProductType = "SERVICE";
  product.PublicID = "p10";
  cart.AddItem(product);
  EXPECT_EQ(cart.Items().back().ProductType, "SERVICE");
}

TEST(CartTest, ChangesThatRemoveALine) {
  Cart cart;
  cart.AddItem(Product("p1"));
  // The option gives this add a line of its own, so p1 stands on two lines and its product
  // quantity sums both.
  cart.AddConfiguredItem(Product("p1"), D("10"), std::vector{Option("b2", "1")});
  cart.AddItem(Product("p2"));
  EXPECT_EQ(cart.QuantityForProduct("p1"), D("2"));

  cart.RemoveItem("p1");  // the first line of p1
  ASSERT_EQ(cart.ItemCount(), 2u);
  EXPECT_EQ(cart.Items()[0].LineID, "p1|b2x1");
  EXPECT_EQ(cart.QuantityForProduct("p1"), D("1"));

  cart.SetQuantity("p1|b2x1", D("2.5"));
  // 2.5 − 2 leaves 0.5, and a fraction above zero keeps the line.
  cart.IncrementQuantity("p1|b2x1", -2);
  EXPECT_EQ(cart.Items()[0].Quantity, D("0.5"));
  cart.IncrementQuantity("p1|b2x1", -1);  // 0.5 − 1 is below zero
  EXPECT_EQ(cart.ItemCount(), 1u);

  cart.IncrementQuantity("p2", 2);
  cart.SetLineDiscount("p2", D("-4"));  // any sign is taken
  EXPECT_EQ(cart.Items()[0].Quantity, D("3"));
  // 3 × 10 − (−4) = 34: a negative line discount raises the line's total.
  EXPECT_EQ(cart.Subtotal(), D("34"));
  cart.IncrementQuantity("p2", -3);
  EXPECT_TRUE(cart.IsEmpty());

  for (std::string_view quantity : {"0", "-1"}) {
    cart.AddItem(Product("p3"));
    cart.SetQuantity("p3", D(quantity));
    EXPECT_TRUE(cart.IsEmpty()) << quantity;
  }

  cart.AddItem(Product("p4"));
  // Each of the four calls ignores an unknown line, also where the value would remove a known one,
  // as quantity 0 does.
  const CartSnapshot before = cart.Snapshot();
  cart.RemoveItem("nope");
  cart.SetQuantity("nope", D("0"));
  cart.IncrementQuantity("nope", -5);
  cart.SetLineDiscount("nope", D("1"));
  EXPECT_EQ(cart.Snapshot(), before);
}

TEST(CartTest, Totals) {
  struct Case {
    std::string name, discount, discount_type;
    std::optional<std::string> coupon;
    std::string subtotal, total;
  };
  // 33.33 less 10 percent is 33.33 − 3.333 = 29.997: totals are not rounded to cents. The type is
  // compared with its case, so "Percentage" takes off 10. The percentage is of the subtotal before
  // the coupon, which then comes off in full: 33.33 − 3.333 − 5 = 24.997. A discount of 50 gives
  // −16.67, as there is no floor at zero.
  const Case cases[] = {
      {"percentage", "10", "percentage", std::nullopt, "33.33", "29.997"},
      {"amount", "10", "", std::nullopt, "33.33", "23.33"},
      {"any other type is an amount", "10", "Percentage", std::nullopt, "33.33", "23.33"},
      {"percentage and coupon", "10", "percentage", "5", "33.33", "24.997"},
      {"amount and coupon", "10", "fixed", "5", "33.33", "18.33"},
      {"discount above the subtotal", "50", "", std::nullopt, "33.33", "-16.67"},
      {"the whole subtotal", "100", "percentage", std::nullopt, "0.01", "0"},
  };
  for (const Case& c : cases) {
    Cart cart;
    SearchResult product = Product("p1");
    product.Price = c.subtotal;
    cart.AddItem(product);
    cart.SetOrderDiscount(D(c.discount), c.discount_type);
    if (c.coupon) cart.SetCoupon(AppliedCoupon{.Code = "SAVE", .DiscountAmount = D(*c.coupon)});
    EXPECT_EQ(cart.Subtotal(), D(c.subtotal)) << c.name;
    EXPECT_EQ(cart.Total(), D(c.total)) << c.name;
    EXPECT_EQ(cart.Subtotal() - cart.Discount(), cart.Total()) << c.name;
    const CartAmounts amounts = cart.Amounts();
    EXPECT_EQ(amounts.Subtotal, cart.Subtotal()) << c.name;
    EXPECT_EQ(amounts.Discount, cart.Discount()) << c.name;
    EXPECT_EQ(amounts.Total(), cart.Total()) << c.name;
    EXPECT_EQ(amounts.LineTotals, std::vector<Decimal>{D(c.subtotal)}) << c.name;
  }

  Cart cart;
  cart.AddItem(Product("p1"));
  cart.SetQuantity("p1", D("3"));
  cart.SetLineDiscount("p1", D("2.5"));
  cart.SetOrderDiscount(D("10"), "percentage");
  // 3 × 10 − 2.5 = 27.5, and the order's 10 percent is taken after the line discount: 27.5 − 2.75
  // = 24.75.
  EXPECT_EQ(cart.Subtotal(), D("27.5"));
  EXPECT_EQ(cart.Total(), D("24.75"));
  // A percentage that does not divide evenly is cut at 16 places.
  cart.SetOrderDiscount(D("1"), "percentage");
  cart.SetLineDiscount("p1", D("29.97"));  // subtotal 0.03
  EXPECT_EQ(cart.Discount().String(), "0.0003");
  // The line discount has to go first: with 29.97 still on it, the tiny quantity would give a
  // negative subtotal.
  cart.SetLineDiscount("p1", D("0"));
  cart.SetQuantity("p1", D("0.0000000000000001"));  // 10⁻¹⁵ subtotal
  EXPECT_EQ(cart.Discount().String(), "0");         // 10⁻¹⁷ rounds away at 16 places
}

// Copies of the cart's state are kept for as long as the revision stays.
TEST(CartTest, EveryChangeMovesTheRevisionAndNoReadDoes) {
  Cart cart;
  cart.AddItem(Product("p1"));
  const std::vector<SelectedOption> options = {Option("o1", "1")};
  // The entries run in order on one cart: p2 is added before it is removed, and clear comes last
  // because it empties the cart. The first ask for a station reference counts as a change since it
  // makes the reference, and restoring the cart's own snapshot counts although the state stays the
  // same.
  const std::vector<std::pair<const char*, std::function<void()>>> changes = {
      {"add", [&] { cart.AddItem(Product("p2")); }},
      {"add configured", [&] { cart.AddConfiguredItem(Product("p3"), D("4"), options); }},
      {"quantity", [&] { cart.SetQuantity("p1", D("2")); }},
      {"increment", [&] { cart.IncrementQuantity("p1", 1); }},
      {"line discount", [&] { cart.SetLineDiscount("p1", D("1")); }},
      {"order discount", [&] { cart.SetOrderDiscount(D("5"), "percentage"); }},
      {"coupon", [&] { cart.SetCoupon(AppliedCoupon{.Code = "SAVE", .DiscountAmount = D("1")}); }},
      {"customer", [&] { cart.SetCustomer(Customer{.ID = "c1", .Name = "Ada"}); }},
      {"notes", [&] { cart.SetNotes("no onions"); }},
      {"service type", [&] { cart.SetServiceType("Takeaway"); }},
      {"cashier", [&] { cart.SetCashier("Bola"); }},
      {"station fired", [&] { cart.SetStationFired(true); }},
      {"station reference", [&] { (void)cart.StationReference(); }},
      {"remove", [&] { cart.RemoveItem("p2"); }},
      {"restore", [&] { cart.Restore(cart.Snapshot()); }},
      {"clear", [&] { cart.Clear(); }},
  };
  for (const auto& [name, change] : changes) {
    const std::uint64_t before = cart.Revision();
    change();
    // PayablePerRevision serves its stored payable while the revision is the same, so a change
    // that did not move it would leave an old amount on screen.
    EXPECT_GT(cart.Revision(), before) << name;
  }
  cart.AddItem(Product("p1"));
  const std::uint64_t revision = cart.Revision();
  (void)cart.Snapshot();
  (void)cart.Amounts();
  (void)cart.Items();
  (void)cart.Total();
  (void)cart.TotalQuantityDisplay();
  EXPECT_EQ(cart.Revision(), revision);
}

TEST(CartTest, EmptyCartAndQuantities) {
  Cart cart;
  EXPECT_EQ(cart.Subtotal(), Decimal());
  EXPECT_EQ(cart.Total(), Decimal());
  EXPECT_EQ(cart.Currency(), "");
  EXPECT_EQ(cart.TotalQuantityDisplay(), "0");
  EXPECT_EQ(cart.TotalQuantity(), 0);

  SearchResult product = Product("p1");
  product.Currency = "GHS";
  cart.AddItem(product);
  cart.SetQuantity("p1", D("1234.5"));
  cart.AddItem(Product("p2"));
  // The cart takes the currency of its first line; p2 is in NGN.
  EXPECT_EQ(cart.Currency(), "GHS");
  // 1234.5 + 1 = 1235.5: the whole count drops the half, while the display keeps it.
  EXPECT_EQ(cart.TotalQuantity(), 1235);
  EXPECT_EQ(cart.TotalQuantityDisplay(), "1,235.5");
  EXPECT_EQ(cart.Items()[0].QuantityDisplay(), "1,234.5");
}

TEST(CartTest, SaleAttributesAndStationReference) {
  Cart cart;
  const CartSnapshot fresh = cart.Snapshot();
  EXPECT_EQ(fresh.StationReference, "");

  cart.AddItem(Product("p1"));
  cart.SetCustomer(Customer{.ID = "c1", .Name = "Ada", .Phone = "+234"});
  cart.SetNotes("no onions");
  cart.SetServiceType("Takeaway");
  cart.SetCashier("Bola");
  cart.SetStationFired(true);
  cart.SetOrderDiscount(D("5"), "percentage");
  cart.SetCoupon(AppliedCoupon{.Code = "SAVE"});
  EXPECT_EQ(cart.Customer()->Name, "Ada");
  EXPECT_EQ(cart.Notes(), "no onions");
  EXPECT_EQ(cart.ServiceType(), "Takeaway");
  EXPECT_EQ(cart.Cashier(), "Bola");
  EXPECT_TRUE(cart.StationFired());
  EXPECT_EQ(cart.Coupon()->Code, "SAVE");

  EXPECT_EQ(cart.Snapshot().StationReference, "");  // a snapshot makes none
  const std::string reference = cart.StationReference();
  EXPECT_EQ(reference.size(), 36u);
  // 36 characters with a 4 at index 14 fit the text form of a version 4 UUID, whose version digit
  // stands there.
  EXPECT_EQ(reference[14], '4');
  EXPECT_EQ(cart.StationReference(), reference);
  EXPECT_EQ(cart.Snapshot().StationReference, reference);

  cart.SetCoupon(std::nullopt);
  cart.SetCustomer(std::nullopt);
  EXPECT_FALSE(cart.Coupon());
  EXPECT_FALSE(cart.Customer());

  cart.Clear();
  // fresh was taken before anything was set, so equality shows that Clear resets all that was set
  // above, the station reference included.
  EXPECT_EQ(cart.Snapshot(), fresh);
  const std::string next = cart.StationReference();
  EXPECT_NE(next, reference);
}

TEST(CartTest, SnapshotAndRestoreAreCopies) {
  Cart cart;
  SearchResult product = Product("p1");
  // The class is what gets the age check below recorded, so that clearing AgeChecks in the copy
  // makes a real difference.
  product.ContentClasses = {"alcohol"};
  cart.AddConfiguredItem(product, D("10"), std::vector{Option("a1", "1")});
  cart.SetCustomer(Customer{.ID = "c1"});
  cart.ConfirmAgeCheck("p1|a1x1", Time(std::chrono::seconds(100)));
  (void)cart.StationReference();

  CartSnapshot snapshot = cart.Snapshot();
  const CartSnapshot kept = snapshot;
  // The edits reach into nested lists and the customer, which a copy sharing its inner data with
  // the cart would pass on.
  snapshot.Items[0].Options[0].Name = "changed";
  snapshot.Items[0].ContentClasses.clear();
  snapshot.Customer->Name = "changed";
  snapshot.AgeChecks.clear();
  std::vector<CartItem> items = cart.Items();
  items[0].Quantity = D("9");
  EXPECT_EQ(cart.Snapshot(), kept);

  Cart other;
  // A line and a coupon of its own, which Restore has to replace and not merge with.
  other.AddItem(Product("p2"));
  other.SetCoupon(AppliedCoupon{.Code = "OLD"});
  other.ConfirmAgeCheck("p2", Time());  // no restriction: nothing recorded
  other.Restore(kept);
  EXPECT_EQ(other.Snapshot(), kept);
  EXPECT_FALSE(other.Coupon());
  EXPECT_EQ(other.StationReference(), kept.StationReference);
}

// Total is taken from one state: a cart switching between two states never
// yields the subtotal of one with the discount of the other.
TEST(CartTest, TotalReadsOneState) {
  // The two states are picked so that a mix shows: the large subtotal with the small discount
  // gives 190 and the small subtotal without a discount 100, neither of which is accepted.
  CartSnapshot small, large;
  small.Items = {StoredLine("p1", "p1", "10")};  // 100 − 10
  small.DiscountAmount = D("10");
  large.Items = {StoredLine("p1", "p1", "20")};  // 200 − 0
  Cart cart;
  // The cart must hold one of the two states before the first read, as an empty cart's total of 0
  // would fail the check.
  cart.Restore(small);
  std::atomic<bool> done = false;
  std::jthread writer([&] {
    for (int i = 0; !done; ++i) cart.Restore(i % 2 == 0 ? large : small);
  });
  for (int i = 0; i < 20000; ++i) {
    const Decimal total = cart.Total();
    ASSERT_TRUE(total == D("90") || total == D("200")) << total.String();
  }
  // Ends the writer's loop, which the jthread waits for when it goes out of scope.
  done = true;
}

}  // namespace
}  // namespace qb::checkout
