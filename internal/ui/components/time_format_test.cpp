/*
 * Checks how texts and instants become the display forms of time, one table of inputs and expected
 * strings per rule. The fixture sets the store's zone through a free function, and the tests then
 * call the formatters, which take no zone argument except for FormatInZone. Berlin and New York
 * lie on either side of UTC, so a conversion with the wrong sign or a missing one gives a
 * different clock time, and near midnight a different day.
 */
#include "internal/ui/components/time_format.h"

#include <gtest/gtest.h>

#include "internal/storetime/storetime.h"

namespace qb::components {
namespace {

using namespace std::chrono;

// A zone one hour ahead of UTC in March (Berlin), and one five hours behind (New York).
class TimeFormatTest : public ::testing::Test {
 protected:
  // Nothing sets the zone back afterwards, so a test that depends on the store's zone calls this
  // first.
  void InZone(std::string_view zone) { ASSERT_TRUE(storetime::SetLocation(zone)); }
};

// The offset is taken off before the zone is added: 13:07 at +05:00 is 08:07 UTC, which is 9:07 AM
// in Berlin. In New York the season counts, five hours behind in March and four in July. Year 1
// falls under its local mean time, 4:56:02 behind UTC, so midnight becomes 19:03:58 the day before
// and shows as 7:03 PM with the seconds dropped.
TEST_F(TimeFormatTest, DateTimesShowInTheStoreZoneAheadAndBehind) {
  struct Case {
    const char* zone;
    const char* text;
    const char* want;
  } cases[] = {
      {"Europe/Berlin", "2024-03-05T13:07:00Z", "05 Mar 2024, 2:07 PM"},
      {"Europe/Berlin", "2024-03-05 13:07:00", "05 Mar 2024, 2:07 PM"},
      {"Europe/Berlin", "2024-03-05T13:07:00+05:00", "05 Mar 2024, 9:07 AM"},
      {"Europe/Berlin", "2024-03-05T13:07:00.123456789012Z", "05 Mar 2024, 2:07 PM"},
      {"Europe/Berlin", "2024-03-05T13:07:00.5", "05 Mar 2024, 2:07 PM"},
      {"Europe/Berlin", "2024-03-05T13:07:00", "05 Mar 2024, 2:07 PM"},
      {"Europe/Berlin", "  2024-03-05T9:07:00-02:30 ", "05 Mar 2024, 12:37 PM"},
      {"Europe/Berlin", "2024-03-05T23:30:00Z", "06 Mar 2024, 12:30 AM"},
      {"America/New_York", "2024-03-05T13:07:00Z", "05 Mar 2024, 8:07 AM"},
      {"America/New_York", "2024-03-05 02:00:00", "04 Mar 2024, 9:00 PM"},
      {"America/New_York", "2024-07-04T12:00:00Z", "04 Jul 2024, 8:00 AM"},
      {"America/New_York", "0001-01-01T00:00:00Z", "31 Dec 0000, 7:03 PM"},
  };
  for (const Case& c : cases) {
    InZone(c.zone);
    EXPECT_EQ(FormatTimestamp(c.text), c.want) << c.zone << " " << c.text;
  }
}

// A bare date stands for midnight and a bare time for 1 January of year 0. Shifting either by the
// zone would show a wrong day or hour: New York would turn 2024-03-05 into the evening of the 4th.
TEST_F(TimeFormatTest, DatesAndTimesOfDayAreNotConverted) {
  for (const char* zone : {"Europe/Berlin", "America/New_York", "Pacific/Kiritimati"}) {
    InZone(zone);
    EXPECT_EQ(FormatTimestamp("2024-03-05"), "05 Mar 2024, 12:00 AM") << zone;
    EXPECT_EQ(FormatDate("2024-03-05"), "05 Mar 2024") << zone;
    EXPECT_EQ(FormatTimestamp("14:30"), "01 Jan 0000, 2:30 PM") << zone;
    EXPECT_EQ(FormatTimestamp("00:05:09.25"), "01 Jan 0000, 12:05 AM") << zone;
    EXPECT_EQ(FormatTimestamp("12:00:00"), "01 Jan 0000, 12:00 PM") << zone;
  }
  InZone("Europe/Berlin");
  // A date with a time of day is converted even where just the day is shown: 23:30 UTC is 00:30 in
  // Berlin, on the 6th.
  EXPECT_EQ(FormatDate("2024-03-05T23:30:00Z"), "06 Mar 2024");
}

// Trimming serves the reading alone, so " 05/03/2024 " keeps its blanks in the result. The near
// misses mark the edges of the accepted forms: a day the calendar lacks, hour 24, minute 60, a T
// form without seconds, a one-digit offset hour, a point without digits, and text left over after
// a complete time.
TEST_F(TimeFormatTest, UnreadableTextComesBackUnchanged) {
  InZone("Europe/Berlin");
  for (const char* text : {"tomorrow", " 05/03/2024 ", "", "   ", "2024-3-05", "2024-02-30", "24:00",
                           "2024-03-05T13:07Z", "2024-03-05 13:07:00Z", "2024-03-05T13:07:00+5:00",
                           "2024-03-05T13:07:00.Z", "12:60", "2024-03-05T13:07:00Zjunk", "123:00"}) {
    EXPECT_EQ(FormatTimestamp(text), text) << '"' << text << '"';
    EXPECT_EQ(FormatDate(text), text) << '"' << text << '"';
    EXPECT_FALSE(ParseTime(text).has_value()) << '"' << text << '"';
  }
}

// The fraction stays out of utc, which holds whole seconds: 13:07:00.25 at +05:00 gives 08:07:00
// UTC, and Instant adds the 250 ms back.
TEST_F(TimeFormatTest, ParseTimeKeepsTheWrittenZone) {
  auto t = ParseTime("2024-03-05T13:07:00.25+05:00");
  ASSERT_TRUE(t);
  EXPECT_EQ(t->utc, sys_days(2024y / March / 5) + hours(8) + minutes(7));
  EXPECT_EQ(t->offset, hours(5));
  EXPECT_EQ(t->Instant(), system_clock::time_point(sys_days(2024y / March / 5) + hours(8) + minutes(7) + milliseconds(250)));
}

// Seconds are cut, not rounded, so 00:07:59 shows as 12:07 AM.
TEST_F(TimeFormatTest, FormatUTCShortIgnoresTheStoreZoneAndDropsTheDaysZero) {
  InZone("America/New_York");
  struct Case {
    sys_seconds at;
    const char* want;
  } cases[] = {
      {sys_days{2026y / March / 5} + 14h + 7min, "5 Mar 2026, 2:07 PM"},
      {sys_days{2026y / March / 5} + 7min + 59s, "5 Mar 2026, 12:07 AM"},
      {sys_days{2026y / December / 25} + 12h, "25 Dec 2026, 12:00 PM"},
      {sys_days{2027y / January / 1} + 23h + 59min, "1 Jan 2027, 11:59 PM"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatUTCShort(c.at), c.want) << c.want;
}

// The two parts follow different rules. A date part with a time is moved to the store's zone, so
// 02:00 UTC on the 5th gives the 4th in New York, while the time part beside it stays as written.
// An unreadable part is kept as text, and an empty one leaves no comma behind.
TEST_F(TimeFormatTest, JoinDateTime) {
  InZone("America/New_York");
  struct Case {
    const char* date;
    const char* time;
    const char* want;
  } cases[] = {
      {"2024-03-05", "18:45", "05 Mar 2024, 6:45 PM"},
      {"2024-03-05", "soon", "05 Mar 2024, soon"},
      {"", "09:00:00", "9:00 AM"},
      {"  ", " \t", ""},
      {"next week", "", "next week"},
      {" 2024-03-05 ", "", "05 Mar 2024"},
      // The time part shows the clock as written, whatever its zone.
      {"2024-03-05", "2024-03-05T18:45:00+05:00", "05 Mar 2024, 6:45 PM"},
      {"2024-03-05T02:00:00Z", "00:05", "04 Mar 2024, 12:05 AM"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(JoinDateTime(c.date, c.time), c.want) << '"' << c.date << "\" \"" << c.time << '"';
  }
}

// The named zone whatever the machine's, its abbreviation at that instant,
// and UTC for a name the database does not hold.
TEST_F(TimeFormatTest, FormatInZoneUsesTheNamedZone) {
  // The store's zone differs from the named one here, so a formatter that used it would be caught:
  // 13:30 UTC must read 14:30 in Lagos, not 08:30.
  InZone("America/New_York");
  struct Case {
    const char* zone;
    sys_seconds at;
    const char* want;
  } cases[] = {
      {"Africa/Lagos", sys_days(2026y / March / 5) + 13h + 30min, "05 Mar 2026, 14:30 WAT"},
      {"Europe/Berlin", sys_days(2026y / July / 1) + 22h + 5min, "02 Jul 2026, 00:05 CEST"},
      {"America/New_York", sys_days(2026y / January / 2) + 3h, "01 Jan 2026, 22:00 EST"},
      {"Mars/Olympus", sys_days(2026y / March / 5) + 9h + 7min, "05 Mar 2026, 09:07 UTC"},
      {"", sys_days(2026y / March / 5) + 9h + 7min, "05 Mar 2026, 09:07 UTC"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatInZone(c.at, c.zone), c.want) << '"' << c.zone << '"';
}

}  // namespace
}  // namespace qb::components
