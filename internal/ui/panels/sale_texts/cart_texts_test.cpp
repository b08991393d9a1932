/*
 * Pins the exact wording of the cart texts and the rules for naming a cashier, mostly through
 * tables of inputs and expected strings. The cases sit at the edges where a small change would
 * show: trailing zeros, byte limits inside a character, and which cashier stamp may be replaced.
 */
#include "internal/ui/panels/sale_texts/cart_texts.h"

#include <gtest/gtest.h>

#include "internal/modules/checkout/receipts/receipt_service.h"
#include "internal/ui/panels/sale_texts/cashier_names.h"

namespace qb::sale_texts {
namespace {

// For literals that are valid numbers; a text that fails to parse has no value to return.
decimal::Decimal D(std::string_view text) { return decimal::Decimal::Parse(text).value(); }

TEST(CartTextsTest, MoneyAndQuantitiesFromTheShortestText) {
  checkout::CartItem line{.Name = "Jollof", .UnitPrice = D("1250.50"), .Quantity = D("2.000"), .Currency = "NGN"};
  EXPECT_EQ(CompactPriceLine(line), "₦1,250.5 × 2  ·  ₦2,501");
  EXPECT_EQ(UnitTimesQuantity(line), "₦1,250.5 × 2");
  // 1250.50 × 2 is 2501, less 1.00 makes 2500; the unit price is left alone.
  line.DiscountAmt = D("1.00");
  EXPECT_EQ(CartMoney(line.LineTotal(), line.Currency), "₦2,500") << "the discount only lowers the total";
  EXPECT_EQ(CartMoney(D("1200.00"), "NGN"), "₦1,200");
  EXPECT_EQ(CartMoney(D("12.50"), "NGN"), "₦12.5");
}

// Only the exact text "1" is singular. "1,000" shows that the total arrives already formatted and
// is passed through as it stands.
TEST(CartTextsTest, TheItemCountPill) {
  for (auto [total, text] : std::initializer_list<std::pair<const char*, const char*>>{
           {"1", "1 item"}, {"1.5", "1.5 items"}, {"2", "2 items"}, {"1,000", "1,000 items"}, {"0.5", "0.5 items"}}) {
    EXPECT_EQ(ItemCountText(total), text) << total;
  }
}

// A repeated option is listed each time, so a double portion stays visible.
TEST(CartTextsTest, OptionNamesInLineOrderEvenTwice) {
  checkout::CartItem line;
  EXPECT_EQ(OptionNames(line), "");
  line.Options = {{.Name = "Extra cheese"}, {.Name = "Bacon"}, {.Name = "Extra cheese"}};
  EXPECT_EQ(OptionNames(line), "Extra cheese · Bacon · Extra cheese");
}

TEST(CartTextsTest, StockLimits) {
  EXPECT_EQ(StockLimit(false, "3"), D("3"));
  EXPECT_EQ(StockLimit(false, "2.5"), D("2.5"));
  EXPECT_EQ(StockLimit(true, "3"), std::nullopt) << "on demand";
  EXPECT_EQ(StockLimit(false, ""), std::nullopt);
  EXPECT_EQ(StockLimit(false, "lots"), std::nullopt);
}

TEST(CartTextsTest, KitchenSendMessages) {
  using Fired = Result<checkout::StationFanOutResult>;
  EXPECT_EQ(KitchenSendMessage(Fired(Fail("printer on fire"))), "Kitchen send failed: printer on fire");
  EXPECT_EQ(KitchenSendMessage(Fired(checkout::StationFanOutResult{.Submitted = 2})),
            "Sent 2 station ticket(s) to kitchen — tab parked");
  EXPECT_EQ(KitchenSendMessage(Fired(checkout::StationFanOutResult{.Reason = "no stations configured"})),
            "Tab parked — no stations configured");
  // Relayed tickets alone change nothing in this message: with no submitted count and no reason it
  // falls through to the plain text.
  EXPECT_EQ(KitchenSendMessage(Fired(checkout::StationFanOutResult{.Relayed = 1})), "Tab parked");
}

// The "@" cases differ by position: inside the text it ends the name, at the very start it is
// kept. "Émile" passes through whole because only an ASCII first letter is upper-cased.
TEST(CashierNamesTest, FirstNames) {
  for (auto [name, first] : std::initializer_list<std::pair<const char*, const char*>>{
           {"mary ann", "Mary"},
           {"  Ada Lovelace ", "Ada"},
           {"jane.doe@shop.test", "Jane.doe"},
           {"@handle", "@handle"},
           {"", ""},
           {"   ", ""},
           {"Émile Zola", "Émile"}}) {
    EXPECT_EQ(FirstName(name), first) << name;
  }
}

TEST(CashierNamesTest, TheCashierStamp) {
  auth::UserInfo ada{.Email = "ada@shop.test", .FirstName = "Ada", .LastName = "Lovelace"};
  EXPECT_EQ(CashierName(ada), "Ada Lovelace");
  // A first name of one space and an empty last name trim to nothing, so the e-mail stands in.
  EXPECT_EQ(CashierName(auth::UserInfo{.Email = "ada@shop.test", .FirstName = " ", .LastName = ""}), "ada@shop.test");
  EXPECT_EQ(CashierName(std::nullopt), "");

  struct Case {
    const char* current;
    const char* stamped;
    std::optional<std::string> stamp;
  };
  // An empty stamp takes the current name, and an e-mail stamp gives way only to its own user's
  // name, in any letter case. The last two rows give none because there is no better name to
  // write: the current one is itself an e-mail, or is empty.
  for (const Case& c : std::initializer_list<Case>{
           {"Ada Lovelace", "", "Ada Lovelace"},
           {"Ada Lovelace", "ADA@shop.test", "Ada Lovelace"},  // the user's own e-mail is upgraded
           {"Ada Lovelace", "grace@shop.test", std::nullopt},  // another cashier's stays
           {"Ada Lovelace", "Grace Hopper", std::nullopt},
           {"ada@shop.test", "ada@shop.test", std::nullopt},
           {"", "", std::nullopt}}) {
    EXPECT_EQ(CashierStamp(c.current, c.stamped, ada.Email), c.stamp) << c.current << " over " << c.stamped;
  }
}

// The limit counts bytes, not characters. "Jardim Zé" is nine characters in 10 bytes and stays
// whole; "Jardim Zoé" is 11, and cutting at 10 would split the "é", so the cut falls back to 9.
TEST(CartTextsTest, TabChipNamesCutTheLabelAtWholeCharacters) {
  struct Case {
    const char* label;
    std::size_t lines;
    bool pending;
    const char* name;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"Tab 3", 2, false, "Tab 3 (2)"},
           {"Window table 12", 1, false, "Window tab.. (1)"},
           {"Table 1234", 3, false, "Table 1234 (3)"},           // exactly 10 bytes
           {"Jardim Zé", 1, false, "Jardim Zé (1)"},             // 10 bytes, the last two one character
           {"Jardim Zoé", 1, false, "Jardim Zo.. (1)"},          // "é" takes bytes 10 and 11
           {"Tab 3", 2, true, "Tab 3 · Cancel pending approval"},
           {"Window table 12", 1, true, "Window tab.. · Cancel pending approval"}}) {
    EXPECT_EQ(TabChipName(c.label, c.lines, c.pending), c.name) << c.label;
  }
}

TEST(CartTextsTest, TheDiscountRowNamesTheCoupon) {
  EXPECT_EQ(DiscountLabel(std::nullopt), "Discount");
  EXPECT_EQ(DiscountLabel(checkout::AppliedCoupon{.Code = "SAVE10"}), "Coupon (SAVE10)");
}

}  // namespace
}  // namespace qb::sale_texts
