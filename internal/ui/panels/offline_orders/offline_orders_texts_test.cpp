/*
 * Checks the words, colours, ages and sums that the offline orders screen shows for a captured
 * sale. The tests run small tables of input through the text functions and compare exact results,
 * so a change of wording, rounding or rule order shows up here. Sales are built in place with just
 * the fields a case needs, and the amount cases feed one stored body to the formatted amount, the
 * bare sum and the breakdown in turn. The tests share no state and can run in any order.
 */
#include "internal/ui/panels/offline_orders/offline_orders_texts.h"

#include <gtest/gtest.h>

#include <chrono>

#include "internal/ui/components/palette.h"
#include "internal/ui/toolkit/theme.h"

namespace qb::offline_orders_panel {
namespace {

using namespace std::chrono_literals;
using offline_orders::OfflineOrder;
using offline_orders::Status;

// The secondary text colour depends on the theme, so the queued case needs a theme with a real
// palette; the expected value is read from this same theme.
toolkit::Theme Light() {
  toolkit::Theme theme;
  theme.palette = components::ToolkitPalette(components::kLightPalette);
  return theme;
}

TEST(OfflineOrdersTexts, TheStatusTextAndColourFollowTheFirstRuleThatApplies) {
  const toolkit::Theme theme = Light();
  struct Case {
    const char* name;
    OfflineOrder sale;
    std::string text;
    toolkit::Color colour;
  };
  // Several cases set more fields than their status needs, to pin the order of the rules: a failed
  // sale stays failed although it has a number, and the stock flag beats the number once synced
  // but changes nothing while queued.
  const Case cases[] = {
      {"failed", {.Status = Status::kFailed, .SyncedOrderNumber = "1042"}, "Failed — needs attention",
       components::StatusDanger},
      {"stock flagged over the number",
       {.Status = Status::kSynced, .StockFlagged = true, .SyncedOrderNumber = "1042"},
       "Synced · stock flagged for review", components::StatusWarning},
      {"synced with a number", {.Status = Status::kSynced, .SyncedOrderNumber = "1042"}, "Synced · 1042",
       components::StatusSuccess},
      {"synced with an empty number", {.Status = Status::kSynced, .SyncedOrderNumber = ""}, "Synced",
       components::StatusSuccess},
      {"synced without a number", {.Status = Status::kSynced}, "Synced", components::StatusSuccess},
      {"syncing", {.Status = Status::kSyncing}, "Syncing…", components::BrandPrimary},
      {"queued", {.Status = Status::kQueued, .StockFlagged = true}, "Waiting to sync",
       components::P(theme).TextSecondary},
  };
  for (const Case& c : cases) {
    const OfflineStatus shown = offlineStatusDisplay(theme, c.sale);
    EXPECT_EQ(shown.text, c.text) << c.name;
    EXPECT_EQ(shown.colour, c.colour) << c.name;
  }
}

TEST(OfflineOrdersTexts, AmountsAndTheBreakdownComeFromTheStoredBody) {
  struct Case {
    const char* name;
    const char* body;
    std::string total;
    OfflineBreakdown breakdown;
  };
  // 1000 + 500.25 + 0.755 is 1501.005, which must show as 1,501.01: the sum is rounded once at the
  // end, with the half going up. A method without an amount is still listed, as an empty text.
  const Case cases[] = {
      {"one tender", R"({"cart_items":[{},{}],"payment":{"payment_methods":[{"amount":"1500.5"}]}})", "₦1,500.50",
       {.items = 2, .tenders = {"1500.5"}, .discount = ""}},
      {"three tenders and a discount",
       R"({"cart_items":[{}],"payment":{"discount_amount":"200.00","payment_methods":[{"amount":"1000"},)"
       R"({"amount":"500.25"},{"amount":"0.755"}]}})",
       "₦1,501.01", {.items = 1, .tenders = {"1000", "500.25", "0.755"}, .discount = "200.00"}},
      {"a tender that is no number is listed but not summed",
       R"({"payment":{"payment_methods":[{"amount":"abc"},{"amount":"20"},{"amount":""},{}]}})", "₦20.00",
       {.items = 0, .tenders = {"abc", "20", "", ""}, .discount = ""}},
      {"no payment methods", R"({"cart_items":[{}],"payment":{"discount_amount":"0"}})", "",
       {.items = 1, .tenders = {}, .discount = "0"}},
      {"an empty list of methods", R"({"payment":{"payment_methods":[]}})", "", {}},
      {"not JSON", "{cart_items", "", {}},
  };
  for (const Case& c : cases) {
    const OfflineOrder sale{.Payload = c.body};
    EXPECT_EQ(offlineOrderAmount("NGN", sale), c.total) << c.name;
    EXPECT_EQ(offlineAmount(sale).has_value(), !c.total.empty()) << c.name;
    EXPECT_EQ(offlineBreakdown(sale), c.breakdown) << c.name;
  }
}

TEST(OfflineOrdersTexts, AgesRoundDownAtEachUnit) {
  const clock::SystemTime captured = std::chrono::sys_days{std::chrono::year{2026} / 3 / 5};
  struct Case {
    clock::SystemTime::duration elapsed;
    const char* want;
  };
  // A capture time ahead of the clock, here by five minutes, reads as "just now" and not as a
  // negative age. The pairs 59s/60s, 3599s/3600s and 86399s/86400s sit on both sides of each
  // change of unit.
  const Case cases[] = {
      {-5min, "just now"}, {0s, "just now"},  {59s, "just now"},    {60s, "1m ago"},  {3599s, "59m ago"},
      {3600s, "1h ago"},   {86399s, "23h ago"}, {86400s, "1d ago"}, {30 * 24h + 5h, "30d ago"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ageDisplay(captured, captured + c.elapsed), c.want)
        << std::chrono::duration_cast<std::chrono::seconds>(c.elapsed).count();
  }
}

TEST(OfflineOrdersTexts, TotalsKeepWaitingAndFailedApartAndLeaveTheRestOut) {
  using offline_orders::OutstandingTender;
  // Waiting takes 10 + 2.5 - 0.50 = 12.00 and skips "x"; failed takes 7 and skips the empty text.
  // The synced 100 and the unknown 9 belong to neither sum.
  const std::vector<OutstandingTender> tenders{
      {Status::kQueued, "10"}, {Status::kSyncing, "2.5"}, {Status::kFailed, "7"},  {Status::kSynced, "100"},
      {Status::kQueued, "x"},  {Status::kUnknown, "9"},   {Status::kFailed, ""},   {Status::kQueued, "-0.50"}};
  // The counts differ on purpose from the four waiting and two failed tenders above: they must
  // come back as given, not be counted from the list.
  const OfflineTotals totals = offlineTotals(3, 1, tenders);
  EXPECT_EQ(totals.waiting, 3);
  EXPECT_EQ(totals.waitingSum.StringFixed(2), "12.00");
  EXPECT_EQ(totals.failed, 1);
  EXPECT_EQ(totals.failedSum.StringFixed(2), "7.00");
  EXPECT_EQ(offlineTotals(0, 0, {}).waitingSum.StringFixed(2), "0.00");
}

}  // namespace
}  // namespace qb::offline_orders_panel
