/*
 * Pins the payment step's texts to exact strings, including separators, currency signs and
 * rounding, so a change of wording has to be made here as well. Amounts are built from decimal
 * literals through D, which keeps binary floating point out of the expectations. The functions
 * under test hold no state, so the cases can run in any order; the larger sets are tables walked
 * by a loop.
 */
#include "internal/ui/panels/payment/payment_step_texts.h"

#include <gtest/gtest.h>

namespace qb::payment_panel {
namespace {

// For literals known to parse: the value is taken without a check.
decimal::Decimal D(const char* text) { return decimal::Decimal::Parse(text).value(); }

TEST(PaymentStepTextsTest, QuantityLine) {
  EXPECT_EQ(QuantityLine("1"), "1 item");
  EXPECT_EQ(QuantityLine("2"), "2 items");
  EXPECT_EQ(QuantityLine("1.5"), "1.5 items");
  EXPECT_EQ(QuantityLine("1,001"), "1,001 items");
}

TEST(PaymentStepTextsTest, CouponDetailShowsTheExactDiscount) {
  // Three decimals in and three out: rounding to two, as Money2 does, would break this case.
  EXPECT_EQ(CouponDetail({.Code = "SAVE", .DealName = "Lunch deal", .DiscountAmount = D("250.125")}, "NGN"),
            "Lunch deal • −₦250.125");
  // DealName is left out of the initializer and so stays empty, which brings in "Applied".
  EXPECT_EQ(CouponDetail({.Code = "SAVE", .DiscountAmount = D("1500")}, "NGN"), "Applied • −₦1,500");
}

TEST(PaymentStepTextsTest, OfflineMessageNamesTheMethodsOfferedAndCountsTheWaitingSales) {
  const checkout::PaymentMethod cash{.Name = "Cash"}, card{.Name = "Card"}, bank{.Name = "Bank Transfer"};
  struct Case {
    std::vector<checkout::PaymentMethod> offered;
    std::int64_t queued;
    std::string message;
  };
  // The lists of three, two, one and no methods cover the comma, the ampersand, the bare name and
  // the short "Offline." opening.
  const Case cases[] = {
      {{cash, card, bank}, 0,
       "Offline — Cash, Card & Bank Transfer only. This sale saves on-device and syncs automatically when you're back "
       "online."},
      {{cash, bank}, 3, "Offline — Cash & Bank Transfer only. 3 sale(s) waiting to sync. This one saves on-device too."},
      {{cash}, 0, "Offline — Cash only. This sale saves on-device and syncs automatically when you're back online."},
      {{}, 1, "Offline. 1 sale(s) waiting to sync. This one saves on-device too."},
  };
  for (const Case& c : cases) EXPECT_EQ(OfflineMessage(c.queued, c.offered), c.message);
}

TEST(PaymentStepTextsTest, ChannelLineFallsBackToInStore) {
  const std::vector<checkout::FulfillmentChannel> channels{{.ID = "5", .Name = "Pickup"}, {.ID = "6", .Name = "Delivery"}};
  EXPECT_EQ(ChannelLine(channels, 0), "Fulfillment: Pickup");
  EXPECT_EQ(ChannelLine(channels, 1), "Fulfillment: Delivery");
  // Index 2 equals the list's size, the first value past its end.
  EXPECT_EQ(ChannelLine(channels, 2), "Fulfillment: In Store");
  EXPECT_EQ(ChannelLine(channels, -1), "Fulfillment: In Store");
  EXPECT_EQ(ChannelLine({}, 0), "Fulfillment: In Store");
}

TEST(PaymentStepTextsTest, StoreCreditLabelNamesTheAppliedPartWhileOn) {
  EXPECT_EQ(StoreCreditLabel(D("30"), D("0"), false, "NGN"), "Apply store credit (₦30.00)");
  EXPECT_EQ(StoreCreditLabel(D("30"), D("30"), true, "NGN"), "Apply store credit (₦30.00) — applied ₦30.00");
  EXPECT_EQ(StoreCreditLabel(D("1500.5"), D("1200"), true, "NGN"),
            "Apply store credit (₦1,500.50) — applied ₦1,200.00");
  // The toggle is on but nothing is applied, so the caption has no second part.
  EXPECT_EQ(StoreCreditLabel(D("30"), D("0"), true, "NGN"), "Apply store credit (₦30.00)");
}

TEST(PaymentStepTextsTest, TenderedAmount) {
  struct Case {
    const char* text;
    std::optional<const char*> amount;
  };
  // The currency sign, the comma and the spaces around the number are accepted, but "12abc" gives
  // none rather than its leading 12.
  for (const Case& c : {Case{"60", "60"}, Case{" 60.50 ", "60.50"}, Case{"₦1,200.50", "1200.50"}, Case{"$ 5", "5"},
                        Case{"", std::nullopt}, Case{"  ", std::nullopt}, Case{"0", std::nullopt},
                        Case{"0.00", std::nullopt}, Case{"-5", std::nullopt}, Case{"abc", std::nullopt},
                        Case{"12abc", std::nullopt}, Case{"₦", std::nullopt}}) {
    SCOPED_TRACE(c.text);
    const std::optional<decimal::Decimal> amount = TenderedAmount(c.text);
    // A fatal check, so that the amounts below are compared only when both or neither are there.
    ASSERT_EQ(amount.has_value(), c.amount.has_value());
    if (amount) {
      EXPECT_EQ(*amount, D(*c.amount));
    }
  }
}

TEST(PaymentStepTextsTest, FilledRemainingPaysTheRestOfTheTotal) {
  struct Case {
    const char* field;
    const char* remaining;  // with every field counted
    std::optional<std::string> filled;
  };
  // In the second case a total of 100 has 60 in the field and 40 left, so the field becomes
  // 100.00. In the last, 10 + 33.335 = 43.335 is rounded after the addition, to 43.34.
  for (const Case& c : {Case{"", "100", "100.00"}, Case{"60", "40", "100.00"}, Case{"60", "0", std::nullopt},
                        Case{"60", "-20", std::nullopt}, Case{"abc", "40", "40.00"}, Case{"-5", "40", "40.00"},
                        Case{"₦1,000", "0.5", "1000.50"}, Case{"10", "33.335", "43.34"}}) {
    SCOPED_TRACE(std::string(c.field) + " / " + c.remaining);
    EXPECT_EQ(FilledRemaining(c.field, D(c.remaining)), c.filled);
  }
}

}  // namespace
}  // namespace qb::payment_panel
