/*
 * Tests the store clock for its fallback to the machine's zone, its refusal of unknown names, and
 * reads during concurrent changes. Most tests use a clock of their own; the last one goes through
 * the free functions and the shared clock.
 */
#include "internal/storetime/storetime.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace qb::storetime {
namespace {

using namespace std::chrono;

// Noon in UTC, so expected readings are 12:00 plus the zone's offset: 13:00 in Lagos, 21:00 in
// Tokyo.
const system_clock::time_point kNoon = sys_days(2024y / March / 10) + 12h;

TEST(StoreClockTest, UsesTheMachinesZoneUntilTheStoresIsSet) {
  StoreClock clock;
  EXPECT_EQ(clock.Location().Name(), Zone::Local().Name());
  EXPECT_EQ(clock.In(kNoon).Offset(), Time(kNoon, Zone::Local()).Offset());

  ASSERT_TRUE(clock.SetLocation("Africa/Lagos"));
  EXPECT_EQ(clock.Location().Name(), "Africa/Lagos");
  EXPECT_EQ(clock.In(kNoon).Format("%F %T %Z"), "2024-03-10 13:00:00 WAT");

  // Readings taken on both sides bound the clock's own, so no exact time is needed.
  auto before = system_clock::now();
  Time now = clock.Now();
  auto after = system_clock::now();
  EXPECT_GE(now.Instant(), before);
  EXPECT_LE(now.Instant(), after);
  EXPECT_EQ(now.Offset(), 1h);
}

TEST(StoreClockTest, KeepsTheZoneOnAnEmptyOrUnknownName) {
  StoreClock clock;
  ASSERT_TRUE(clock.SetLocation("America/New_York"));

  auto unknown = clock.SetLocation("Nowhere/Land");
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().Message(), R"(load timezone "Nowhere/Land": unknown time zone Nowhere/Land)");
  EXPECT_EQ(clock.Location().Name(), "America/New_York");

  EXPECT_TRUE(clock.SetLocation(""));
  EXPECT_EQ(clock.Location().Name(), "America/New_York");

  ASSERT_TRUE(clock.SetLocation("Asia/Tokyo"));
  EXPECT_EQ(clock.In(kNoon).Format("%H:%M %z"), "21:00 +0900");
}

TEST(StoreClockTest, ReadersSeeTheOldOrTheNewZoneWhileItChanges) {
  StoreClock clock;
  ASSERT_TRUE(clock.SetLocation("Africa/Lagos"));
  // Declared after the clock, so it is destroyed first, and its destructor joins the thread before
  // the clock goes away.
  std::jthread writer([&clock] {
    for (int i = 0; i < 2000; ++i) (void)clock.SetLocation(i % 2 ? "Africa/Lagos" : "Asia/Tokyo");
  });
  for (int i = 0; i < 2000; ++i) {
    seconds offset = clock.In(kNoon).Offset();
    // Lagos is one hour ahead of UTC and Tokyo nine; another offset would mean a zone that was
    // never set.
    ASSERT_TRUE(offset == 1h || offset == 9h) << offset.count();
  }
}

// Changes the process-wide clock and does not restore it, so Lagos stays set for whatever runs
// later in the same process.
TEST(ProcessStoreClockTest, FreeFunctionsShareTheProcessClock) {
  ASSERT_TRUE(SetLocation("Africa/Lagos"));
  EXPECT_EQ(Location().Name(), "Africa/Lagos");
  EXPECT_EQ(Process().Location().Name(), "Africa/Lagos");
  EXPECT_EQ(In(kNoon).Format("%H:%M"), "13:00");
  EXPECT_EQ(Now().Offset(), 1h);

  auto unknown = SetLocation("Nowhere/Land");
  ASSERT_FALSE(unknown);
  EXPECT_EQ(Location().Name(), "Africa/Lagos");
}

}  // namespace
}  // namespace qb::storetime
