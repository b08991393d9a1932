/*
 * Checks the timetext formatters and parsers against fixed instants and fixed texts. Most cases
 * sit in tables run by a loop and are built around one shared instant, kInstant: formatting is
 * compared with exact strings, parsing with exact time points, and then the two are chained to see
 * what survives a round trip. Refusals compare the whole error message, so a change of wording in
 * a parser fails here too. The nanosecond cases need a system_clock that ticks in nanoseconds,
 * since a coarser Time would not take them without a cast.
 */
#include "internal/timetext/timetext.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace qb::timetext {
namespace {

using namespace std::chrono;

// 2024-03-10 07:00:00 UTC, and the same instant with a fraction.
const Time kInstant = sys_days(2024y / March / 10) + 7h;

// The row 250 ms before the epoch shows that seconds are floored: -0.25 s lies in second -1, which
// is 23:59:59, and the fraction is counted forward from there, 1 - 0.25 = .75. Cutting toward zero
// would give 00:00:00 of the next day.
TEST(FormatTest, WritesUtcInEachForm) {
  struct Case {
    Time time;
    std::string sqlite, rfc3339, nano;
  };
  const Case cases[] = {
      {kInstant, "2024-03-10 07:00:00", "2024-03-10T07:00:00Z", "2024-03-10T07:00:00Z"},
      {kInstant + 123456789ns, "2024-03-10 07:00:00", "2024-03-10T07:00:00Z", "2024-03-10T07:00:00.123456789Z"},
      {kInstant + 500ms, "2024-03-10 07:00:00", "2024-03-10T07:00:00Z", "2024-03-10T07:00:00.5Z"},
      {kInstant + 1us, "2024-03-10 07:00:00", "2024-03-10T07:00:00Z", "2024-03-10T07:00:00.000001Z"},
      {Time{}, "1970-01-01 00:00:00", "1970-01-01T00:00:00Z", "1970-01-01T00:00:00Z"},
      // Before the epoch the second still counts down from the earlier whole second.
      {Time{} - 250ms, "1969-12-31 23:59:59", "1969-12-31T23:59:59Z", "1969-12-31T23:59:59.75Z"},
      {sys_days(2024y / February / 29) + 23h + 59min + 59s, "2024-02-29 23:59:59", "2024-02-29T23:59:59Z",
       "2024-02-29T23:59:59Z"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatSQLite(c.time), c.sqlite);
    EXPECT_EQ(FormatRFC3339(c.time), c.rfc3339);
    EXPECT_EQ(FormatRFC3339Nano(c.time), c.nano);
  }
}

// 250999 us must come out as .250, where rounding would give .251, and 4 ms must be padded to
// .004.
TEST(FormatTest, MillisKeepsThreeDigitsAndCutsTheRest) {
  EXPECT_EQ(FormatRFC3339Millis(kInstant), "2024-03-10T07:00:00.000Z");
  EXPECT_EQ(FormatRFC3339Millis(kInstant + 4ms), "2024-03-10T07:00:00.004Z");
  EXPECT_EQ(FormatRFC3339Millis(kInstant + 250999us), "2024-03-10T07:00:00.250Z");
  EXPECT_EQ(FormatRFC3339Millis(Time{} - 250ms), "1969-12-31T23:59:59.750Z");
  EXPECT_EQ(FormatSQLiteMillis(kInstant + 123999us), "2024-03-10 07:00:00.123");
  // 123 ms has nothing below the third digit, so the cut loses nothing and the same instant comes
  // back.
  EXPECT_EQ(ParseSQLite(FormatSQLiteMillis(kInstant + 123ms)).value(), kInstant + 123ms);
}

// An offset is taken away from the written time to reach UTC: 08:30 at +01:30 and 02:00 at -05:00
// are both 07:00. Thirteen digits of fraction give the same instant as the first nine.
TEST(ParseTest, ReadsEveryAcceptedForm) {
  struct Case {
    std::string_view text;
    Time want;
  };
  const Case rfc3339[] = {
      {"2024-03-10T07:00:00Z", kInstant},
      {"2024-03-10T02:00:00-05:00", kInstant},
      {"2024-03-10T08:30:00+01:30", kInstant},
      {"2024-03-10T07:00:00.5Z", kInstant + 500ms},
      {"2024-03-10T07:00:00.123456789Z", kInstant + 123456789ns},
      {"2024-03-10T07:00:00.1234567891234Z", kInstant + 123456789ns},
      {"2024-03-10T08:00:00.000000001+01:00", kInstant + 1ns},
      {"1969-12-31T23:59:59.75Z", Time{} - 250ms},
  };
  for (const auto& c : rfc3339) {
    auto got = ParseRFC3339(c.text);
    // ASSERT leaves the test on a refusal, so *got is read only when there is a value.
    ASSERT_TRUE(got) << c.text << ": " << got.error().Message();
    EXPECT_EQ(*got, c.want) << c.text;
  }
  const Case sqlite[] = {
      {"2024-03-10 07:00:00", kInstant},
      {"2024-03-10T07:00:00", kInstant},
      {"2024-03-10T07:00:00Z", kInstant},
      {"2024-03-10 07:00:00.250", kInstant + 250ms},
      {"2024-03-10T07:00:00.250Z", kInstant + 250ms},
      {"2024-03-10 09:00:00+02:00", kInstant},
  };
  for (const auto& c : sqlite) {
    auto got = ParseSQLite(c.text);
    ASSERT_TRUE(got) << c.text << ": " << got.error().Message();
    EXPECT_EQ(*got, c.want) << c.text;
  }
}

// The nano form keeps each tick, so t itself returns; the other two drop the fraction, so the
// whole second below t is expected. It has to be floor and not duration_cast: for 1 ns before the
// epoch floor gives -1 s, the cast 0. The 2262 instant lies close to the end of what signed 64-bit
// nanoseconds since 1970 can hold.
TEST(ParseTest, RoundTripsWhatFormatWrites) {
  for (Time t : {kInstant, kInstant + 1ns, kInstant + 999999999ns, Time{} - 1ns,
                 Time(sys_days(2262y / January / 1))}) {
    EXPECT_EQ(ParseRFC3339(FormatRFC3339Nano(t)), t);
    EXPECT_EQ(ParseRFC3339(FormatRFC3339(t)), floor<seconds>(t));
    EXPECT_EQ(ParseSQLite(FormatSQLite(t)), floor<seconds>(t));
  }
}

// Text of the wrong shape gets the message about the form, while text of the right shape with a
// bad field gets one naming that field. Second 60 is refused, so leap seconds cannot be read.
// 2262-04-12 is the first whole day past the range of 64-bit nanoseconds.
TEST(ParseTest, RefusesBadText) {
  struct Case {
    std::string_view text;
    std::string error;
  };
  const std::string rfc_form = "not in the form 2006-01-02T15:04:05Z07:00";
  const Case rfc3339[] = {
      {"", rfc_form},
      {"2024-03-10T07:00:00", rfc_form},       // the zone is required
      {"2024-03-10 07:00:00Z", rfc_form},      // only "T" separates
      {"2024-03-10t07:00:00z", rfc_form},
      {"2024-3-10T07:00:00Z", rfc_form},
      {"2024-03-10T07:00Z", rfc_form},
      {"2024-03-10T07:00:00.Z", rfc_form},
      {"2024-03-10T07:00:00+0100", rfc_form},
      {"2024-03-10T07:00:00+01", rfc_form},
      {"2024-03-10T07:00:00Z ", rfc_form},
      {" 2024-03-10T07:00:00Z", rfc_form},
      {"2024-03-1xT07:00:00Z", rfc_form},
      {"2024-13-10T07:00:00Z", "month out of range"},
      {"2024-00-10T07:00:00Z", "month out of range"},
      {"2023-02-29T07:00:00Z", "day out of range"},
      {"2024-04-31T07:00:00Z", "day out of range"},
      {"2024-03-10T24:00:00Z", "hour out of range"},
      {"2024-03-10T07:60:00Z", "minute out of range"},
      {"2024-03-10T07:00:60Z", "second out of range"},
      {"2024-03-10T07:00:00+24:00", "time zone offset out of range"},
      {"2024-03-10T07:00:00-01:60", "time zone offset out of range"},
      // Go's zero time: outside what the clock holds.
      {"0001-01-01T00:00:00Z", "year out of range"},
      {"2262-04-12T00:00:00Z", "year out of range"},
  };
  for (const auto& c : rfc3339) {
    auto got = ParseRFC3339(c.text);
    ASSERT_FALSE(got) << c.text;
    EXPECT_EQ(got.error().Message(), "parsing time \"" + std::string(c.text) + "\": " + c.error);
  }
  const std::string sqlite_form = "not in the form 2006-01-02 15:04:05";
  // A date alone, a zone name and a bare count of seconds are all refused, though SQLite can store
  // such values.
  const Case sqlite[] = {
      {"2024-03-10", sqlite_form},
      {"2024-03-10  07:00:00", sqlite_form},
      {"2024-03-10 07:00:00 UTC", sqlite_form},
      {"1710054000", sqlite_form},
      {"2024-02-30 07:00:00", "day out of range"},
  };
  for (const auto& c : sqlite) {
    auto got = ParseSQLite(c.text);
    ASSERT_FALSE(got) << c.text;
    EXPECT_EQ(got.error().Message(), "parsing time \"" + std::string(c.text) + "\": " + c.error);
  }
}

}  // namespace
}  // namespace qb::timetext
