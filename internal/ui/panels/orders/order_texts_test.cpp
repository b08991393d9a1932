/*
 * Pins down the order texts with literal inputs and expected outputs, with no window, service or
 * network involved. The tables cover the status and discount rules, and the other tests change one
 * record step by step so that each fallback shows in turn. Several expectations also rest on the
 * record types' own name methods, so a change there can fail these tests too.
 */
#include "internal/ui/panels/orders/order_texts.h"

#include <gtest/gtest.h>

namespace qb::orders_panel {
namespace {

TEST(OrderTextsTest, StatusBadgesByStatusInAnyCase) {
  struct Case {
    const char* status;
    std::uint32_t base;
    const char* label;
  };
  // Upper and mixed case check the lowering in statusColors. "Awaiting_payment" against "On Hold"
  // shows that a space starts a new word for the title case and an underscore does not. The last
  // two rows reach the fallback blue.
  const Case cases[] = {
      {"draft", 0x94A3B8, "Draft"},
      {"pending", 0xF59E0B, "Pending"},
      {"awaiting_payment", 0xF59E0B, "Awaiting_payment"},
      {"COMPLETED", 0x10B981, "Completed"},
      {"Cancelled", 0xEF4444, "Cancelled"},
      {"refunded", 0xEF4444, "Refunded"},
      {"on hold", 0x3B82F6, "On Hold"},
      {"", 0x3B82F6, ""},
  };
  for (const Case& c : cases) {
    const StatusColors colors = statusColors(c.status);
    EXPECT_EQ(colors.text, toolkit::Rgb(c.base)) << c.status;
    EXPECT_EQ(colors.fill, toolkit::Rgba(c.base, 26)) << c.status;
    EXPECT_EQ(statusLabel(c.status), c.label);
  }
}

TEST(OrderTextsTest, CreationTimeIsCutOnlyWhenLongerThanFifteen) {
  EXPECT_EQ(rowCreatedAt("2026-03-04T09:15:00Z"), "2026-03-04 09:15");
  EXPECT_EQ(rowCreatedAt("2026-03-04T09:15:00.123456+01:00"), "2026-03-04 09:15");
  EXPECT_EQ(rowCreatedAt("2026-03-04"), "2026-03-04");
  // The shortest text that is cut: the date takes 10 characters, the separator 1 and the time 5,
  // so nothing is lost but the "T".
  EXPECT_EQ(rowCreatedAt("2026-03-04T09:15"), "2026-03-04 09:15") << "16 characters";
  EXPECT_EQ(rowCreatedAt("2026-03-04 09:1"), "2026-03-04 09:1") << "15 characters stay";
  EXPECT_EQ(rowCreatedAt(""), "");
}

TEST(OrderTextsTest, RowNamesTheCustomerAndTheCashier) {
  checkout::OrderSummary order;
  EXPECT_EQ(rowPeople(order), "Walk-in");
  order.CreatedBy = checkout::OrderUser{.DisplayName = "Ada L."};
  EXPECT_EQ(rowPeople(order), "Walk-in · Ada L.");
  order.Customer = checkout::OrderCustomer{.Name = "Bola"};
  // The cashier record is still set here; its empty name alone must drop the separator along with
  // the name.
  order.CreatedBy->DisplayName = "";
  EXPECT_EQ(rowPeople(order), "Bola");
}

TEST(OrderTextsTest, DiscountsAndSubtotals) {
  // Blank and padded amounts check the trimming; "0.000" and "-1" fix that only the listed
  // spellings of zero are refused.
  const std::pair<const char*, bool> discounts[] = {{"", false},    {"0", false},    {"0.0", false},
                                                   {"0.00", false}, {"  ", false},   {" 0.00 ", false},
                                                   {"0.000", true}, {"2.50", true},  {"-1", true}};
  for (const auto& [text, discount] : discounts) EXPECT_EQ(hasDiscount(text), discount) << "'" << text << "'";
  EXPECT_FALSE(subtotalShown("25", "25"));
  EXPECT_TRUE(subtotalShown("25", "25.00")) << "texts compared, not values";
  EXPECT_FALSE(subtotalShown("", "25"));
}

TEST(OrderTextsTest, CustomerNamesAndPaymentLabels) {
  checkout::OrderDetail order;
  EXPECT_EQ(customerCardName(order), "Walk-in customer");
  order.Customer = checkout::OrderCustomer{.Name = "Bola", .DisplayName = "Bola A."};
  EXPECT_EQ(customerCardName(order), "Bola A.");
  // Emptying one name at a time walks the fallbacks: display name, then name, then the walk-in
  // text.
  order.Customer->DisplayName = "";
  EXPECT_EQ(customerCardName(order), "Bola");
  order.Customer->Name = "";
  EXPECT_EQ(customerCardName(order), "Walk-in customer");

  checkout::OrderPayment payment{.PaymentMethod = checkout::OrderPaymentMethod{.Name = "Cash"}, .Status = "completed"};
  EXPECT_EQ(paymentLabel(payment), "Cash  ·  Completed");
  payment.Status = "";
  EXPECT_EQ(paymentLabel(payment), "Cash");
  // The status is already empty, so the label is just the text MethodName gives for a missing
  // method.
  payment.PaymentMethod.reset();
  EXPECT_EQ(paymentLabel(payment), "Unknown");
}

}  // namespace
}  // namespace qb::orders_panel
