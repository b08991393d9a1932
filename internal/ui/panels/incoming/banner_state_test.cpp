/*
 * Checks the banner's severity, pulse, texts and row actions against a fixed frame time, so that
 * no result depends on the real clock. Entries are built from their age before that time. All
 * tests but the one for the row detail walk a table of cases, with values on both sides of each
 * threshold where a wait decides the outcome.
 */
#include "internal/ui/panels/incoming/banner_state.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "internal/timetext/timetext.h"

namespace qb::incoming {
namespace {

using namespace std::chrono_literals;
using incoming_orders::IncomingOrderEntry;

const clock::SystemTime kFrameTime = timetext::ParseRFC3339("2026-03-10T12:00:00Z").value();

// An order placed `age` before kFrameTime; none leaves its placing time out.
IncomingOrderEntry Placed(std::optional<std::chrono::seconds> age, bool unresolved = true) {
  // CreatedAt holds text, so the age is turned into an RFC 3339 time. Left empty, it gives an
  // entry whose wait is unknown.
  IncomingOrderEntry entry;
  entry.ID = "e";
  entry.Capabilities.IsUnresolved = unresolved;
  if (age) entry.CreatedAt = timetext::FormatRFC3339(kFrameTime - *age);
  return entry;
}

TEST(BannerStateTest, TheLongestKnownWaitOfAnUnresolvedOrderSetsTheSeverity) {
  struct Case {
    const char* name;
    std::vector<IncomingOrderEntry> entries;
    bannerSeverity severity;
    std::chrono::seconds longest;
    int unresolved;
  };
  // The pairs 119/120 s and 299/300 s pin each threshold to the louder severity. The mixed case
  // counts three unresolved entries but takes its 200 s from those with a known wait, and a
  // placing time in the future must not push the longest wait below 0.
  const Case cases[] = {
      {"nothing unresolved", {Placed(20min, false), Placed(1h, false)}, bannerNone, 0s, 0},
      {"just placed", {Placed(0s)}, bannerCalm, 0s, 1},
      {"under two minutes", {Placed(119s)}, bannerCalm, 119s, 1},
      {"two minutes", {Placed(120s)}, bannerWarm, 120s, 1},
      {"under five minutes", {Placed(299s)}, bannerWarm, 299s, 1},
      {"five minutes", {Placed(300s)}, bannerUrgent, 300s, 1},
      {"waits unknown", {Placed(std::nullopt), Placed(std::nullopt)}, bannerCalm, 0s, 2},
      {"the longest of the known", {Placed(std::nullopt), Placed(30s), Placed(200s)}, bannerWarm, 200s, 3},
      {"resolved ones do not count", {Placed(10min, false), Placed(30s)}, bannerCalm, 30s, 1},
      {"placed in the future", {Placed(-60s)}, bannerCalm, 0s, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bannerState state = bannerStateOf(c.entries, kFrameTime);
    EXPECT_EQ(state.severity, c.severity);
    EXPECT_EQ(state.longest, c.longest);
    EXPECT_EQ(state.unresolved, c.unresolved);
  }
}

TEST(BannerStateTest, ThePulseRisesAndFallsOverOnePointOneSeconds) {
  // A whole number of periods since 1970.
  const clock::SystemTime start{1100ms * 1'600'000'000LL};
  struct Case {
    std::chrono::milliseconds at;
    float pulse;
  };
  // As `start` lies on a whole period, the phase equals `at`: 275 ms is a quarter of 1100 ms, so
  // the pulse is 0.5 - 0.5 * cos(90°) = 0.5, and 1100 ms wraps to phase 0.
  for (const Case& c : {Case{0ms, 0}, Case{275ms, 0.5f}, Case{550ms, 1}, Case{825ms, 0.5f}, Case{1100ms, 0}}) {
    EXPECT_NEAR(bannerPulse(start + c.at), c.pulse, 1e-4) << c.at.count() << " ms";
  }
}

TEST(BannerStateTest, Headlines) {
  struct Case {
    int entries, unresolved;
    const char* headline;
  };
  // With 5 entries of which 2 are unresolved, 5 - 2 = 3 are left to acknowledge. The two-part
  // headline appears only when both groups have entries.
  const Case cases[] = {
      {1, 0, "1 new order to acknowledge"},
      {2, 0, "2 new orders to acknowledge"},
      {1, 1, "1 order needs your attention"},
      {3, 3, "3 orders need your attention"},
      {4, 1, "1 order needs your attention  ·  3 to acknowledge"},
      {5, 2, "2 orders need your attention  ·  3 to acknowledge"},
  };
  for (const Case& c : cases) EXPECT_EQ(bannerHeadline(c.entries, c.unresolved), c.headline);
}

TEST(BannerStateTest, WaitTextsAcrossEachUnit) {
  struct Case {
    std::chrono::nanoseconds wait;
    const char* text;
  };
  // The waits sit around the changes of format at 1, 10 and 60 minutes. 59.9 s must read "59s", as
  // fractions are cut off, and from 10 minutes on the seconds are dropped.
  const Case cases[] = {
      {0s, "0s"},          {59s + 900ms, "59s"}, {60s, "1m 00s"},  {61s, "1m 01s"},
      {9min + 59s, "9m 59s"}, {10min, "10m"},    {59min + 59s, "59m"}, {60min, "1h 0m"},
      {61min, "1h 1m"},    {26h + 5min, "26h 5m"},
  };
  for (const Case& c : cases) EXPECT_EQ(formatWait(c.wait), c.text);
}

TEST(BannerStateTest, TheRowActionIsTheFirstThatApplies) {
  struct Case {
    const char* name;
    incoming_orders::IncomingOrderCapabilities can;
    std::chrono::hours age;
    const char* action;
  };
  // The acknowledge, stock conflict and accept cases also switch on actions checked later, so a
  // changed order of checks fails here. At 13 h the acknowledge capability no longer counts: an
  // unresolved entry falls through to "View", any other to no label.
  const Case cases[] = {
      {"acknowledge first", {.CanResolveStockConflict = true, .IsUnresolved = true, .CanAccept = true,
                             .CanAcknowledge = true}, 1h, "Acknowledge"},
      {"acknowledge only within 12 h", {.IsUnresolved = true, .CanAcknowledge = true}, 13h, "View"},
      {"an old acknowledge alone", {.CanAcknowledge = true}, 13h, ""},
      {"stock conflict", {.CanResolveStockConflict = true, .IsUnresolved = true, .CanAccept = true}, 1h, "Resolve"},
      {"accept", {.IsUnresolved = true, .CanAccept = true, .CanReject = true}, 1h, "Review & accept"},
      {"reject only", {.CanReject = true}, 1h, "View"},
      {"unresolved only", {.IsUnresolved = true}, 1h, "View"},
      {"nothing", {}, 1h, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IncomingOrderEntry entry = Placed(c.age);
    // Replaces the whole set that Placed filled in, so its default unresolved flag does not leak
    // into the cases.
    entry.Capabilities = c.can;
    EXPECT_EQ(bannerRowAction(entry, kFrameTime), c.action);
  }
}

TEST(BannerStateTest, TheRowDetailJoinsWhatTheOrderHas) {
  IncomingOrderEntry full = Placed(65s);
  full.Total = incoming_orders::FlexString("4500.00");
  full.Currency = "NGN";
  full.ItemCount = 2;
  full.CustomerName = "Ada Obi";
  full.TimeSincePlaced = "1 min ago";
  full.Status = "needs_attention";
  // 65 s reads "1m 05s". TimeSincePlaced is set as well but must not appear, because a known wait
  // takes precedence over it.
  EXPECT_EQ(bannerRowDetail(full, kFrameTime), "₦4,500.00  ·  2 items  ·  Ada Obi  ·  waiting 1m 05s  ·  stock conflict");

  // Without a placing time, customer or status, only the amount and the item count are left. The
  // amount keeps the decimals it came with: "800" gains none, while "4500.00" above keeps its two.
  IncomingOrderEntry bare = Placed(std::nullopt);
  bare.Total = incoming_orders::FlexString("800");
  bare.Currency = "NGN";
  bare.ItemCount = 1;
  EXPECT_EQ(bannerRowDetail(bare, kFrameTime), "₦800  ·  1 item") << "no wait and no backend wording";
  bare.TimeSincePlaced = "3 min ago";
  EXPECT_EQ(bannerRowDetail(bare, kFrameTime), "₦800  ·  1 item  ·  3 min ago") << "the backend's wording stands in";
}

}  // namespace
}  // namespace qb::incoming
