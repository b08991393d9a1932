/*
 * Checks when the gate lets an alert be loud. The first group hands a schedule to setSchedule and
 * asks allowsAt about fixed instants, so neither network nor clock plays a part. The second group
 * builds the gate on a client and a scripted server, and drives refresh and Run through an
 * unpaired start, failing replies and the hourly tick. Many instants sit on an edge or one second
 * before it, because a range includes its first instant and excludes its end.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/clock/fake_clock.h"
#include "internal/modules/connect/testing/client_fixture.h"
#include "internal/modules/incoming_orders/polling/paired_store.h"
#include "internal/modules/incoming_orders/testing/arm_counting_clock.h"
#include "internal/modules/incoming_orders/polling/hours_gate.h"
#include "internal/storetime/storetime.h"
#include "internal/testsupport/testsupport.h"
#include "internal/timetext/timetext.h"

namespace qb::incoming_orders {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;
using connect::testing::Json;

Time At(const char* rfc3339) { return timetext::ParseRFC3339(rfc3339).value(); }

// Open Monday to Friday 09:00 to 17:00, Friday also 18:00 to 02:00.
OperatingHours Weekdays(std::string zone, std::int64_t grace = 0) {
  OperatingHours h;
  h.IsActive = true;
  h.Timezone = std::move(zone);
  h.GraceMinutes = grace;
  // Days count from Monday as 0, so 4 is Friday and 5 is Saturday.
  for (std::int64_t day = 0; day < 5; ++day) h.DaySchedules.push_back({day, false, "09:00", "17:00"});
  // The close is not after the open, so it belongs to the next day: Friday's second range runs
  // until 02:00 on Saturday.
  h.DaySchedules.push_back({4, false, "18:00", "02:00"});
  // Saturday carries times but is flagged closed; Sunday has no entry at all.
  h.DaySchedules.push_back({5, true, "09:00", "17:00"});
  return h;
}

bool Loud(const HoursGate& gate, const char* t) { return gate.allowsAt(At(t)); }

class HoursGateTest : public ::testing::Test {
 protected:
  clock::FakeClock clock_;
};

TEST(ClockTextTest, OnlyTwentyFourHourClockTimesParse) {
  const struct {
    const char* text;
    std::optional<seconds> value;
  } cases[] = {
      {"09:00", 9h},          {"9:05", 9h + 5min}, {"23:59:59", 23h + 59min + 59s}, {"00:00", 0s},
      {"24:00", {}},          {"9 am", {}},        {"", {}},                       {"09:5", {}},
      {"09:00:00.5", {}},     {"09:60", {}},       {"109:00", {}},                 {"09:00:00:00", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(parseClock(c.text), c.value) << c.text;
}

TEST_F(HoursGateTest, GraceWidensTheOpeningHours) {
  HoursGate gate({}, {}, logging::Discard(), clock_);
  gate.setSchedule(Weekdays("Africa/Lagos", 10));  // UTC+1, no daylight saving
  // Wednesday 2026-03-04, local times.
  EXPECT_FALSE(Loud(gate, "2026-03-04T08:49:59+01:00"));
  // 09:00 less the 10 minutes of grace is 08:50, and that instant is already inside. At the other
  // end 17:00 plus 10 minutes is 17:10, the first instant outside.
  EXPECT_TRUE(Loud(gate, "2026-03-04T08:50:00+01:00"));
  EXPECT_TRUE(Loud(gate, "2026-03-04T17:09:59+01:00"));
  EXPECT_FALSE(Loud(gate, "2026-03-04T17:10:00+01:00"));
}

// A moment is checked against the ranges of its own local date and of the day before, so special
// entries for either date can change the answer.
TEST_F(HoursGateTest, YesterdaysOvernightRangeAndClosedSpecialDays) {
  HoursGate gate({}, {}, logging::Discard(), clock_);
  OperatingHours hours = Weekdays("Africa/Lagos");
  // Friday 2026-03-06 closed by a special entry; Monday 2026-03-09 with
  // special hours of its own.
  hours.SpecialHours = {{"2026-03-06", true, "", ""}, {"2026-03-09", false, "12:00", "13:00"},
                        {"2026-03-09", false, "bad", "13:00"}};
  // The third entry does not parse and is left out, so Monday keeps just 12:00 to 13:00.
  gate.setSchedule(hours);
  EXPECT_FALSE(Loud(gate, "2026-03-05T17:30:00+01:00")) << "Thursday has no evening range";
  EXPECT_FALSE(Loud(gate, "2026-03-06T10:00:00+01:00")) << "the special entry closes the day";
  EXPECT_FALSE(Loud(gate, "2026-03-07T01:30:00+01:00")) << "Friday's overnight range went with Friday";
  // 10:00 is inside Monday's usual 09:00 to 17:00, but special entries replace the weekday's
  // ranges rather than add to them.
  EXPECT_FALSE(Loud(gate, "2026-03-09T10:00:00+01:00"));
  EXPECT_TRUE(Loud(gate, "2026-03-09T12:30:00+01:00"));

  hours.SpecialHours = {{"2026-03-07", true, "", ""}};
  // This replaces the whole earlier schedule, so Friday is open again and Saturday is the closed
  // date.
  gate.setSchedule(hours);
  EXPECT_TRUE(Loud(gate, "2026-03-07T01:30:00+01:00")) << "a closed Saturday keeps Friday night's range";
  EXPECT_FALSE(Loud(gate, "2026-03-07T02:00:00+01:00"));
}

TEST_F(HoursGateTest, GatesThatCannotTellStayLoud) {
  HoursGate unsynced({}, {}, logging::Discard(), clock_);
  EXPECT_TRUE(Loud(unsynced, "2026-03-08T03:00:00Z"));

  // 03:00 UTC is 04:00 on Sunday in Lagos, when the plain weekday schedule is quiet; a loud answer
  // therefore comes from the one field that each case changes.
  const auto loudAtSundayNight = [this](std::optional<OperatingHours> hours) {
    HoursGate gate({}, {}, logging::Discard(), clock_);
    gate.setSchedule(std::move(hours));
    return Loud(gate, "2026-03-08T03:00:00Z");
  };
  EXPECT_TRUE(loudAtSundayNight(std::nullopt));
  OperatingHours h = Weekdays("Africa/Lagos");
  EXPECT_FALSE(loudAtSundayNight(h));
  h.Is24Hours = true;
  EXPECT_TRUE(loudAtSundayNight(h));
  h = Weekdays("Africa/Lagos");
  h.IsActive = false;
  EXPECT_TRUE(loudAtSundayNight(h));
  h = Weekdays("Africa/Lagos");
  h.IsByAppointment = true;
  EXPECT_TRUE(loudAtSundayNight(h));

  testsupport::CapturedLog log;
  HoursGate unknownZone({}, {}, log.Logger(), clock_);
  unknownZone.setSchedule(Weekdays("Mars/Olympus_Mons"));
  EXPECT_TRUE(Loud(unknownZone, "2026-03-08T03:00:00Z"));
  EXPECT_TRUE(log.Has("store timezone unusable; hour gating disabled"));
}

TEST_F(HoursGateTest, OpeningHoursKeepTheirClockTimesWhenTheClocksChange) {
  HoursGate gate({}, {}, logging::Discard(), clock_);
  OperatingHours h = Weekdays("Europe/London");
  h.DaySchedules.push_back({6, false, "00:30", "01:30"});  // Sunday 29 March 2026: 01:00 GMT becomes 02:00 BST
  h.DaySchedules.push_back({6, false, "09:00", "17:00"});
  gate.setSchedule(h);
  // 09:00 BST is 08:00 UTC: a midnight-plus-nine-hours reading would open an hour late.
  EXPECT_FALSE(Loud(gate, "2026-03-29T07:59:59Z"));
  EXPECT_TRUE(Loud(gate, "2026-03-29T08:00:00Z"));
  EXPECT_TRUE(Loud(gate, "2026-03-29T15:59:59Z"));
  EXPECT_FALSE(Loud(gate, "2026-03-29T16:00:00Z"));
  // 01:30 does not exist that night: the range ends when the clocks jump.
  EXPECT_TRUE(Loud(gate, "2026-03-29T00:59:59Z"));
  // The skipped 01:30 counts as the instant after the gap, 01:00 UTC, so this range lasts half an
  // hour, from 00:30 UTC.
  EXPECT_FALSE(Loud(gate, "2026-03-29T01:00:00Z"));

  // 25 October 2026, 01:30 is shown twice: a range opening then opens at the first.
  HoursGate autumn({}, {}, logging::Discard(), clock_);
  OperatingHours a = Weekdays("Europe/London");
  // The first 01:30 is still summer time, 00:30 UTC, while 03:00 is winter time, 03:00 UTC, so the
  // range spans two and a half hours.
  a.DaySchedules.push_back({6, false, "01:30", "03:00"});
  autumn.setSchedule(a);
  EXPECT_FALSE(Loud(autumn, "2026-10-25T00:29:59Z"));
  EXPECT_TRUE(Loud(autumn, "2026-10-25T00:30:00Z"));
  EXPECT_TRUE(Loud(autumn, "2026-10-25T02:59:59Z"));
  EXPECT_FALSE(Loud(autumn, "2026-10-25T03:00:00Z"));
}

TEST_F(HoursGateTest, AScheduleWithoutAZoneIsReadInStoreTime) {
  // Must come before setSchedule, which settles the zone when it takes the schedule.
  ASSERT_TRUE(storetime::SetLocation("America/New_York"));
  HoursGate gate({}, {}, logging::Discard(), clock_);
  gate.setSchedule(Weekdays(""));
  EXPECT_TRUE(Loud(gate, "2026-03-04T09:30:00-05:00"));
  EXPECT_FALSE(Loud(gate, "2026-03-04T09:30:00Z"));
  // The store zone is shared by the whole process, so New York must not leak into the tests that
  // follow.
  ASSERT_TRUE(storetime::SetLocation("UTC"));
}

class HoursRefreshTest : public connect::testing::ClientTest {
 protected:
  static constexpr const char* kHoursPath = "/v1/api/operating-hours/42/";

  // The store ID is looked up through auth on each call, so a gate built before Pair() picks up
  // the pairing at its next refresh.
  HoursGate NewGate() {
    return HoursGate([client = client_](const Context& ctx, std::string_view store) { return client->GetOperatingHours(ctx, store); },
                     [auth = auth_](const Context& ctx) { return pairedStoreID(ctx, *auth); }, log_.Logger(),
                     counting_);
  }

  incoming_orders::testing::ArmCountingClock counting_;
};

// Closed all Sunday in Lagos.
constexpr const char* kWeekdayHours =
    R"({"is_active":true,"timezone":"Africa/Lagos","alert_grace_minutes":10,)"
    R"("day_schedules":[{"day":0,"is_closed":false,"open_time":"09:00","close_time":"17:00"}],"special_hours":[]})";

TEST_F(HoursRefreshTest, RefreshTakesTheBackendsHoursAndKeepsThemThroughFailures) {
  HoursGate gate = NewGate();
  gate.refresh(ctx_);
  EXPECT_TRUE(RequestsTo(kHoursPath).empty()) << "an unpaired till asks nothing";
  EXPECT_TRUE(Loud(gate, "2026-03-08T12:00:00Z"));

  Pair();
  // The scripted replies are used in order, one per refresh: 500, then the schedule, then 503.
  server_->Script("GET", kHoursPath, {Json(500, R"({"message":"down"})"), Json(200, kWeekdayHours),
                                      Json(503, R"({"message":"busy"})")});
  gate.refresh(ctx_);
  // The scripted schedule has no Sunday hours, so a loud answer at noon on a Sunday shows that
  // none was taken.
  EXPECT_TRUE(Loud(gate, "2026-03-08T12:00:00Z")) << "still unsynced";
  EXPECT_TRUE(log_.Has("operating hours refresh failed"));
  gate.refresh(ctx_);
  EXPECT_FALSE(Loud(gate, "2026-03-08T12:00:00Z")) << "a Sunday";
  EXPECT_TRUE(Loud(gate, "2026-03-09T07:50:00Z")) << "Monday 08:50 in Lagos, within the grace";
  gate.refresh(ctx_);
  EXPECT_FALSE(Loud(gate, "2026-03-08T12:00:00Z")) << "a failed refresh keeps the hours";
}

TEST_F(HoursRefreshTest, RunRefreshesAtOnceAndEveryHour) {
  Pair();
  server_->Script("GET", kHoursPath, {Json(200, kWeekdayHours)});
  HoursGate gate = NewGate();
  auto [ctx, cancel] = WithCancel(ctx_);
  std::jthread loop([&, ctx = ctx] { gate.Run(ctx); });
  // Advancing the fake clock before the loop has armed its timer could leave the first hour
  // measured from a later start.
  ASSERT_TRUE(counting_.WaitArmed(1));
  ASSERT_TRUE(server_->WaitForRequests(1, 10s));
  counting_.fake.Advance(59min);
  counting_.fake.Advance(1min);
  ASSERT_TRUE(counting_.WaitArmed(2));
  ASSERT_TRUE(server_->WaitForRequests(2, 10s));
  // Run returns only when its context ends, so joining without this would block.
  cancel();
  loop.join();
  EXPECT_EQ(RequestsTo(kHoursPath).size(), 2u);
}

}  // namespace
}  // namespace qb::incoming_orders
