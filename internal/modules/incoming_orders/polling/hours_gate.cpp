/*
 * Decides whether an instant falls within a store's opening hours, using a schedule fetched at the
 * start and then hourly. A refresh resolves the time zone and stores schedule, zone and grace
 * together under a lock; a check copies them and tests the local day and the one before it. Ranges
 * are kept as wall-clock times and become instants only when compared. Whenever no usable schedule
 * is held, the answer is to allow.
 */
#include "internal/modules/incoming_orders/polling/hours_gate.h"

#include <date/tz.h>
#include <fmt/format.h>

#include <mutex>

#include "internal/clock/ticker.h"
#include "internal/modules/incoming_orders/service/bounded_pass.h"
#include "internal/storetime/storetime.h"

namespace qb::incoming_orders {
namespace {

using namespace std::chrono;

// The instant at which the zone's clocks show the local time.
Time instantOf(local_time<seconds> local, const storetime::Zone& zone) {
  // Answered without the time-zone database, which the other zones need.
  if (zone.Name() == "UTC") return Time(local.time_since_epoch());
  try {
    // earliest: of a time shown twice, the first; of a skipped one, the
    // transition that ends the gap.
    return Time(date::locate_zone(zone.Name())
                    ->to_sys(date::local_seconds{local.time_since_epoch()}, date::choose::earliest));
  } catch (const std::exception&) {
    // When the zone cannot be looked up, the local time is taken as if it were UTC.
    return Time(local.time_since_epoch());
  }
}

// "2026-03-29", as special hours name their date.
std::string dateText(year_month_day day) {
  return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(day.year()), static_cast<unsigned>(day.month()),
                     static_cast<unsigned>(day.day()));
}

// Digits only, of the given widths.
std::optional<int> number(std::string_view text, std::size_t minDigits, std::size_t maxDigits) {
  // The width limit also keeps the value within an int, as the callers here allow two digits at
  // most.
  if (text.size() < minDigits || text.size() > maxDigits) return std::nullopt;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

}  // namespace

std::optional<clockTime> parseClock(std::string_view text) {
  std::vector<std::string_view> parts;
  // Empty parts are kept, so "9:" splits into "9" and "" and then fails on the width of its
  // minutes.
  for (std::size_t start = 0;;) {
    const std::size_t colon = text.find(':', start);
    parts.push_back(text.substr(start, colon == std::string_view::npos ? std::string_view::npos : colon - start));
    if (colon == std::string_view::npos) break;
    start = colon + 1;
  }
  if (parts.size() != 2 && parts.size() != 3) return std::nullopt;
  const std::optional<int> h = number(parts[0], 1, 2);
  const std::optional<int> m = number(parts[1], 2, 2);
  const std::optional<int> s = parts.size() == 3 ? number(parts[2], 2, 2) : std::optional<int>(0);
  // "9:30" and "09:30:15" pass; "9:5" fails on its width and "24:00" on the hour limit.
  if (!h || !m || !s || *h > 23 || *m > 59 || *s > 59) return std::nullopt;
  return hours(*h) + minutes(*m) + seconds(*s);
}

std::optional<hourRange> parseRange(std::string_view open, std::string_view close) {
  const std::optional<clockTime> from = parseClock(open);
  const std::optional<clockTime> to = parseClock(close);
  // One unreadable end drops the whole range, so a half-known range is never used.
  if (!from || !to) return std::nullopt;
  return hourRange{*from, *to};
}

// Special hours for the date replace the weekly ones entirely. Several entries for one day each
// add a range, so a day may open more than once.
std::vector<hourRange> rangesFor(const OperatingHours& schedule, year_month_day day) {
  std::vector<hourRange> ranges;
  const std::string date = dateText(day);
  bool special = false;
  for (const OperatingSpecial& s : schedule.SpecialHours) {
    if (s.Date != date) continue;
    // Set before the closed check, so that a special day that is closed, or whose times do not
    // parse, yields no ranges instead of falling back to the weekly hours.
    special = true;
    if (s.IsClosed) continue;
    if (auto range = parseRange(s.OpenTime, s.CloseTime)) ranges.push_back(*range);
  }
  if (special) return ranges;
  // C++ counts weekdays from Sunday, the schedule from Monday.
  const unsigned fromMonday = (weekday(sys_days(day)).c_encoding() + 6) % 7;
  for (const OperatingDay& d : schedule.DaySchedules) {
    // Sunday's 0 has become 6 and Monday's 1 has become 0, to match the schedule's numbering.
    if (d.Day != fromMonday || d.IsClosed) continue;
    if (auto range = parseRange(d.OpenTime, d.CloseTime)) ranges.push_back(*range);
  }
  return ranges;
}

// The start is included and the end is not, each widened by the grace: 09:00 to 17:00 with 15
// minutes covers 08:45 up to, but not including, 17:15.
bool coversLocal(Time t, year_month_day day, clockTime open, clockTime close, nanoseconds grace,
                 const storetime::Zone& zone) {
  const local_days midnight{day};
  const Time start = instantOf(midnight + open, zone);
  // A close at or before the open belongs to the next day: 18:00 to 02:00 ends at 02:00 tomorrow,
  // and equal times span a full day. The day is added to the local date before conversion, so the
  // close keeps its wall-clock time across a clock change.
  const Time end = instantOf((close <= open ? midnight + days(1) : midnight) + close, zone);
  return t >= start - grace && t < end + grace;
}

void HoursGate::Run(const Context& ctx) {
  refresh(ctx);
  clock::Ticker hourly(clock_, hours(1));
  while (hourly.Wait(ctx)) refresh(ctx);
}

// A failed lookup or fetch leaves the earlier schedule in force.
void HoursGate::refresh(const Context& ctx) {
  if (!fetch_ || !storeID_) return;
  const boundedPass pass(ctx);
  Result<std::string> storeID = storeID_(pass.ctx());
  if (!storeID) return;
  Result<OperatingHours> hours = fetch_(pass.ctx(), *storeID);
  if (!hours) {
    logger_.Debug("operating hours refresh failed", {{"error", hours.error().Message()}});
    return;
  }
  setSchedule(std::move(*hours));
}

void HoursGate::setSchedule(std::optional<OperatingHours> schedule) {
  // The zone used when the schedule names none.
  storetime::Zone zone = storetime::Location();
  minutes grace{0};
  if (schedule && !schedule->Timezone.empty()) {
    Result<storetime::Zone> loaded = storetime::Zone::Load(schedule->Timezone);
    if (!loaded) {
      logger_.Warn("store timezone unusable; hour gating disabled",
                   {{"timezone", schedule->Timezone}, {"error", loaded.error()}});
      // Dropping the schedule makes allowsAt allow everything, rather than judge the hours in a
      // wrong zone.
      schedule.reset();
    } else {
      zone = *loaded;
    }
  }
  if (schedule) grace = minutes(schedule->GraceMinutes);
  // Taken only after the zone is loaded, so readers wait just for the assignments and never see a
  // new schedule with an old zone or grace.
  std::unique_lock lock(mu_);
  schedule_ = std::move(schedule);
  loc_ = zone;
  grace_ = grace;
  synced_ = true;
}

bool HoursGate::allowsAt(Time t) const {
  std::optional<OperatingHours> schedule;
  storetime::Zone zone = storetime::Zone::UTC();
  minutes grace{0};
  {
    std::shared_lock lock(mu_);
    if (!synced_ || !schedule_) return true;
    // Copied so that the calendar work below runs without the lock, on values from one and the
    // same refresh.
    schedule = schedule_;
    zone = loc_;
    grace = grace_;
  }
  // An inactive schedule means no gating, not a closed store.
  if (!schedule->IsActive || schedule->Is24Hours || schedule->IsByAppointment) return true;
  const local_days today = floor<days>(storetime::Time(t, zone).LocalTime());
  // Yesterday counts because its range may run past midnight: at 01:00, an 18:00 to 02:00 opening
  // of the day before still applies.
  for (const local_days local : {today - days(1), today}) {
    const year_month_day day{local};
    for (const hourRange& range : rangesFor(*schedule, day)) {
      if (coversLocal(t, day, range.open, range.close, grace, zone)) return true;
    }
  }
  return false;
}

}  // namespace qb::incoming_orders
