/*
 * Pins the exact wording of the shift texts: how times are cut, which result and colour a variance
 * status gives, and which detail lines appear in what order. The cases are tables of plain values
 * or small shifts built in place, with no screen or theme behind them. Whole results are compared
 * through the structs' defaulted equality, so a changed label, colour or order fails.
 */
#include "internal/ui/panels/till/till_texts.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/ui/components/palette.h"

namespace qb::till_panel {
namespace {

using ::testing::ElementsAreArray;

// The cases sit on both sides of the limit, 15 and 16 characters. In the accented one, ten
// two-byte characters fill the first part, the "-" at index 10 is dropped and "abcde" follows; a
// cut at byte 10 would keep only five of them.
TEST(TillTextsTest, TimesLongerThanFifteenCharactersAreCut) {
  const struct {
    const char* time;
    const char* shown;
  } cases[] = {
      {"2026-11-18T02:24:13Z", "2026-11-18 02:24"},
      {"2026-11-18T02:24:13.123456+01:00", "2026-11-18 02:24"},
      {"2026-11-18T02:2", "2026-11-18T02:2"},    // exactly 15: unchanged
      {"2026-11-18T02:24", "2026-11-18 02:24"},  // 16: the first length cut
      {"2026-11-18", "2026-11-18"},
      {"", ""},
      // Characters, not bytes: each "é" is one.
      {"éééééééééé-abcdefgh", "éééééééééé abcde"},
  };
  for (const auto& c : cases) EXPECT_EQ(ShiftTimeText(c.time), c.shown) << c.time;
}

// Covers the title with and without a register, then the result. The amounts keep the sign they
// came with, so a short shift reads "Short ₦-1,500.00", with the minus inside the text.
TEST(TillTextsTest, TheRowNamesItsRegisterAndItsResult) {
  const till::CashRegister front{.ID = "r-1", .RegisterNumber = "2"};
  EXPECT_EQ(ShiftRowTitle({.Status = "CLOSED", .Register = front}), "Register 2 · CLOSED");
  EXPECT_EQ(ShiftRowTitle({.Status = "CLOSED"}), "CLOSED");

  // An expected std::nullopt means the row shows no result. The OPEN row carries both a variance
  // and "OVER", which proves that the shift's status is checked before the variance status.
  const struct {
    const char* status;
    const char* variance;
    const char* varianceStatus;
    std::optional<ShiftResult> result;
  } cases[] = {
      {"CLOSED", "12.50", "OVER", ShiftResult{"Over ₦12.50", components::StatusWarning}},
      {"CLOSED", "-1500.00", "SHORT", ShiftResult{"Short ₦-1,500.00", components::StatusDanger}},
      {"CLOSED", "0.00", "BALANCED", ShiftResult{"Balanced", components::StatusSuccess}},
      // Compared exactly: another case is not over.
      {"CLOSED", "12.50", "over", ShiftResult{"Balanced", components::StatusSuccess}},
      {"CLOSED", "12.50", "", ShiftResult{"Balanced", components::StatusSuccess}},
      {"CLOSED", "", "OVER", std::nullopt},
      {"OPEN", "12.50", "OVER", std::nullopt},
  };
  for (const auto& c : cases) {
    // Names the failing row by its three inputs, since the loop reports the same line for each of
    // them.
    SCOPED_TRACE(std::string(c.status) + " " + c.variance + " " + c.varianceStatus);
    EXPECT_EQ(ShiftRowResult({.Status = c.status, .Variance = c.variance, .VarianceStatus = c.varianceStatus}, "NGN"),
              c.result);
  }
}

// One shift is checked twice, first open and then closed, so the second list differs by the lines
// that closing adds.
TEST(TillTextsTest, TheDetailsShowOptionalLinesOnlyWhenSet) {
  const till::CashShift open{.Status = "OPEN",
                             .OpeningFloat = "50.00",
                             .ExpectedCash = "1250.5",
                             .TotalSales = "1200.50",
                             .TotalSafeDrops = "",
                             .OpenedAt = "2026-11-18T02:24:13Z"};
  // Amounts are grouped by thousands but not padded: "1250.5" becomes "£1,250.5", with one
  // decimal. The closing time, counted cash and variance were never set, so they have no line
  // here.
  EXPECT_THAT(ShiftDetailLines(open, "GBP"), ElementsAreArray(std::vector<DetailLine>{
                                                 {"Status", "OPEN"},
                                                 {"Opened", "2026-11-18 02:24"},
                                                 {"Opening Float", "£50.00"},
                                                 {"Expected Cash", "£1,250.5"},
                                                 {"Total Sales", "£1,200.50"},
                                                 {"Total Safe Drops", ""},
                                             }));
  // A copy, so the opening time, float and totals carry over and only the fields set below change.
  till::CashShift closed = open;
  closed.Status = "CLOSED";
  closed.ClosedAt = "2026-11-18T10:05:00Z";
  closed.ActualCash = "1240.50";
  closed.Variance = "-10.00";
  closed.VarianceStatus = "SHORT";
  EXPECT_THAT(ShiftDetailLines(closed, ""), ElementsAreArray(std::vector<DetailLine>{
                                                {"Status", "CLOSED"},
                                                {"Opened", "2026-11-18 02:24"},
                                                {"Closed", "2026-11-18 10:05"},
                                                {"Opening Float", "50.00"},
                                                {"Expected Cash", "1,250.5"},
                                                {"Counted Cash", "1,240.50"},
                                                {"Variance (SHORT)", "-10.00"},
                                                {"Total Sales", "1,200.50"},
                                                {"Total Safe Drops", ""},
                                            }));
  closed.VarianceStatus = "";
  // Index 6 holds the variance only because Closed and Counted Cash are both present before it;
  // dropping either line would move it to 5.
  EXPECT_EQ(ShiftDetailLines(closed, "")[6].label, "Variance ()");
}

}  // namespace
}  // namespace qb::till_panel
