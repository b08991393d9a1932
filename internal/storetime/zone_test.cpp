/*
 * Checks zones and the times shown in them against fixed expected texts. Most tests load a zone by
 * name, pair it with an instant to make a Time, and compare its offset, abbreviation and formatted
 * text. The instants are built from calendar days at midnight UTC, so an expected wall clock is
 * that instant plus the zone's offset. The remaining tests cover names that must be refused and
 * how TZ picks the local zone.
 */
#include "internal/storetime/zone.h"

#include <gtest/gtest.h>

#include <string>

#include "internal/testsupport/testsupport.h"

namespace qb::storetime {
namespace {

using namespace std::chrono;

TEST(ZoneTest, ShowsEachZonesWallClockAcrossDaylightSavingChanges) {
  struct Case {
    std::string_view zone;
    system_clock::time_point instant;
    std::string wall;  // "%Y-%m-%d %H:%M:%S %Z %z"
    seconds offset;
  };
  // At -5h New York reaches 02:00 seven hours after UTC midnight, so the cases sit at 7h and one
  // second before it.
  const auto spring = sys_days(2024y / March / 10);    // New York: 02:00 EST -> 03:00 EDT
  // At -4h 02:00 falls at 06:00 UTC. The hour from 01:00 then runs twice, so 01:59:59 EDT is
  // followed by 01:00:00 EST.
  const auto autumn = sys_days(2024y / November / 3);  // New York: 02:00 EDT -> 01:00 EST
  const Case cases[] = {
      {"Africa/Lagos", spring + 12h, "2024-03-10 13:00:00 WAT +0100", 1h},
      {"America/New_York", spring + 6h + 59min + 59s, "2024-03-10 01:59:59 EST -0500", -5h},
      {"America/New_York", spring + 7h, "2024-03-10 03:00:00 EDT -0400", -4h},
      {"America/New_York", autumn + 5h + 59min + 59s, "2024-11-03 01:59:59 EDT -0400", -4h},
      {"America/New_York", autumn + 6h, "2024-11-03 01:00:00 EST -0500", -5h},
      {"Asia/Kolkata", spring + 500ms, "2024-03-10 05:30:00 IST +0530", 5h + 30min},
      {"Australia/Lord_Howe", spring, "2024-03-10 11:00:00 +11 +1100", 11h},
      {"UTC", spring, "2024-03-10 00:00:00 UTC +0000", 0s},
  };
  for (const auto& c : cases) {
    auto zone = Zone::Load(c.zone);
    // Stops the test before zone is dereferenced below, which needs a value.
    ASSERT_TRUE(zone) << zone.error().Message();
    EXPECT_EQ(zone->Name(), c.zone);
    Time time(c.instant, *zone);
    EXPECT_EQ(time.Instant(), c.instant);
    EXPECT_EQ(time.Location().Name(), c.zone);
    EXPECT_EQ(time.Offset(), c.offset) << c.wall;
    EXPECT_EQ(time.Format("%Y-%m-%d %H:%M:%S %Z %z"), c.wall);
    // The local time counts as if the wall clock were UTC, so it is ahead of the instant by
    // exactly the offset, with the 500ms of the Kolkata case kept.
    EXPECT_EQ(time.LocalTime().time_since_epoch(), c.instant.time_since_epoch() + c.offset) << c.wall;
  }
}

TEST(ZoneTest, FormatsTheWallClock) {
  auto lagos = Zone::Load("Africa/Lagos");
  ASSERT_TRUE(lagos);
  Time time(sys_days(2024y / July / 4) + 22h + 5min + 9s + 750ms, *lagos);
  EXPECT_EQ(time.Format("%d.%m.%Y %H:%M"), "04.07.2024 23:05");
  // %e pads the day with a space, hence two blanks before the 4, and %T leaves out the 750ms.
  EXPECT_EQ(time.Format("%a %e %b %T"), "Thu  4 Jul 23:05:09");
  EXPECT_EQ(time.Format("%Y-%m-%dT%H:%M:%S%z"), "2024-07-04T23:05:09+0100");
  EXPECT_EQ(time.Abbreviation(), "WAT");
  year_month_day date(floor<days>(time.LocalTime()));
  EXPECT_EQ(date, 2024y / July / 4);
}

TEST(ZoneTest, WritesRFC3339WithTheOffsetInForce) {
  // Midnight UTC is still the evening of 9 March in New York, so the date must move with the
  // offset. The half second must not appear in the text.
  const auto instant = sys_days(2024y / March / 10) + 500ms;
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"UTC", "2024-03-10T00:00:00Z"},
      {"America/New_York", "2024-03-09T19:00:00-05:00"},
      {"Asia/Kolkata", "2024-03-10T05:30:00+05:30"},
  };
  for (const auto& [name, want] : cases) {
    auto zone = Zone::Load(name);
    ASSERT_TRUE(zone) << zone.error().Message();
    EXPECT_EQ(Time(instant, *zone).RFC3339(), want);
  }
}

TEST(ZoneTest, UtcNeedsNoDatabase) {
  Time time(sys_days(2024y / January / 1), Zone::UTC());
  EXPECT_EQ(Zone::UTC().Name(), "UTC");
  EXPECT_EQ(time.Offset(), 0s);
  EXPECT_EQ(time.Format("%F %T %Z %z"), "2024-01-01 00:00:00 UTC +0000");
}

TEST(ZoneTest, RefusesNamesTheDatabaseDoesNotHold) {
  // The lookup has to be exact: wrong case, a path, an empty name or a trailing space is refused,
  // and the message repeats the name unchanged.
  for (std::string_view name : {"Nowhere/Land", "america/new_york", "../../../etc/passwd", "/etc/localtime", "",
                                "Africa/Lagos "}) {
    auto zone = Zone::Load(name);
    ASSERT_FALSE(zone) << name;
    EXPECT_EQ(zone.error().Message(), "unknown time zone " + std::string(name));
  }
}

TEST(ZoneTest, LocalFollowsTZ) {
  struct Case {
    std::string tz;
    std::string_view want;
  };
  const Case cases[] = {
      {"Asia/Tokyo", "Asia/Tokyo"},
      {":Europe/Paris", "Europe/Paris"},
      {"/usr/share/zoneinfo/America/New_York", "America/New_York"},
      {"", "UTC"},
      {"Nowhere/Land", "UTC"},
  };
  for (const auto& c : cases) {
    // Made anew in each round, so the previous TZ is back before the next case sets its own.
    testsupport::ScopedEnv env;
    env.Set("TZ", c.tz);
    EXPECT_EQ(Zone::Local().Name(), c.want) << c.tz;
  }
}

}  // namespace
}  // namespace qb::storetime
