/*
 * Reads time stamps in several written forms and formats them for screens. parseTime tries a date
 * first and a bare time of day second, and returns a UTC time with a flag that says whether it is
 * to be shown in the store's zone. forDisplay applies that flag, and the Append helpers write the
 * resulting local time. FormatTimestamp and FormatDate return text they cannot read unchanged,
 * while FormatUTCShort and FormatInZone start from an instant and skip the parsing.
 */
#include "internal/ui/components/time_format.h"

#include <algorithm>
#include <limits>

#include "internal/storetime/storetime.h"
#include "internal/timetext/scanner.h"
#include "internal/utf8/white_space.h"

namespace qb::components {
namespace {

using namespace std::chrono;

// Hours have one or two digits.
std::optional<int> Hour(timetext::Scanner& in) {
  // Two digits are tried first, since reading one from "14:30" would leave "4" where the colon
  // must be. The second try relies on a failed Digits leaving the scanner in place.
  auto h = in.Digits(2);
  if (!h) h = in.Digits(1);
  return h;
}

struct Clock {
  int hour = 0, minute = 0, second = 0;
  nanoseconds fraction{0};
  bool hasSeconds = false;
};

// H(H):MM[:SS[.fraction]]; seconds only when `needSeconds`.
std::optional<Clock> ReadClock(timetext::Scanner& in, bool needSeconds) {
  Clock c;
  auto h = Hour(in);
  if (!h || !in.Take(':')) return std::nullopt;
  auto m = in.Digits(2);
  if (!m) return std::nullopt;
  c.hour = *h;
  c.minute = *m;
  if (in.Take(':')) {
    // Once a second colon is taken the seconds must follow, so "14:30:" is refused even where
    // seconds are optional.
    auto s = in.Digits(2);
    if (!s) return std::nullopt;
    c.second = *s;
    c.hasSeconds = true;
    if (in.Take('.')) {
      auto ns = in.Fraction();
      if (!ns) return std::nullopt;
      c.fraction = nanoseconds(*ns);
    }
  } else if (needSeconds) {
    return std::nullopt;
  }
  // 24:00 and a leap second written as :60 are refused.
  if (c.hour > 23 || c.minute > 59 || c.second > 59) return std::nullopt;
  return c;
}

// Z or ±hh:mm; none when the text has no zone.
std::optional<std::optional<seconds>> ReadZone(timetext::Scanner& in) {
  // The outer optional tells whether the text is well formed, the inner one whether it names a
  // zone. No sign gives an inner none and reading goes on; a sign followed by a bad offset gives
  // an outer none and fails the whole text.
  if (in.Take('Z')) return std::optional<seconds>(seconds(0));
  bool east = in.Take('+');
  if (!east && !in.Take('-')) return std::optional<seconds>();
  auto h = in.Digits(2);
  if (!h || !in.Take(':')) return std::nullopt;
  auto m = in.Digits(2);
  if (!m || *h > 23 || *m > 59) return std::nullopt;
  // "-05:30" gives (5 x 60 + 30) x 60 x -1 = -19800 seconds.
  return std::optional<seconds>(seconds((*h * 60 + *m) * 60 * (east ? 1 : -1)));
}

std::optional<sys_days> ReadDate(timetext::Scanner& in) {
  auto y = in.Digits(4);
  if (!y || !in.Take('-')) return std::nullopt;
  auto m = in.Digits(2);
  if (!m || !in.Take('-')) return std::nullopt;
  auto d = in.Digits(2);
  if (!d) return std::nullopt;
  year_month_day date{year(*y), month(static_cast<unsigned>(*m)), day(static_cast<unsigned>(*d))};
  // Without this check 2025-02-30 would convert to 2 March instead of being refused.
  if (!date.ok()) return std::nullopt;
  return sys_days(date);
}

detail::ParsedTime Make(sys_days date, const Clock& c, seconds offset, bool storeZone) {
  sys_seconds written = date + hours(c.hour) + minutes(c.minute) + seconds(c.second);
  // The offset is subtracted to reach UTC: 14:30 written with +02:00 is 12:30 UTC.
  return {{written - offset, c.fraction, offset}, storeZone};
}

constexpr std::string_view kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The display forms are written by hand: screens format many times a frame.
void AppendDigits(std::string& out, int value, int width) {
  char buf[12];
  int n = 0;
  // Digits are collected lowest first and written out in reverse. The loop runs at least once so
  // that 0 gives a digit, and the value must not be negative. With width 2, 7 becomes "07"; a
  // longer number is not cut.
  do {
    buf[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0);
  for (int i = n; i < width; ++i) out.push_back('0');
  while (n > 0) out.push_back(buf[--n]);
}

// "05 Mar 2025", or "5 Mar 2025" with a day width of 1.
void AppendDate(std::string& out, local_seconds t, int dayWidth = 2) {
  year_month_day d{floor<days>(t)};
  AppendDigits(out, static_cast<int>(unsigned(d.day())), dayWidth);
  out.push_back(' ');
  out.append(kMonths[unsigned(d.month()) - 1]);
  out.push_back(' ');
  AppendDigits(out, int(d.year()), 4);
}

// "2:07 PM"
void AppendClock(std::string& out, local_seconds t) {
  // floor, unlike a cast that rounds towards zero, keeps the minutes within 0 to 1439 for times
  // before 1970 too.
  auto since = duration_cast<minutes>(t - floor<days>(t)).count();
  int h = static_cast<int>(since / 60);
  int m = static_cast<int>(since % 60);
  // Hours 0 and 12 are both written as 12: 00:05 is "12:05 AM" and 12:05 is "12:05 PM".
  AppendDigits(out, h % 12 == 0 ? 12 : h % 12, 1);
  out.push_back(':');
  AppendDigits(out, m, 2);
  out.append(h < 12 ? " AM" : " PM");
}

// "14:30"
void AppendClock24(std::string& out, local_seconds t) {
  auto since = duration_cast<minutes>(t - floor<days>(t)).count();
  AppendDigits(out, static_cast<int>(since / 60), 2);
  out.push_back(':');
  AppendDigits(out, static_cast<int>(since % 60), 2);
}

// Trimmed text; most time stamps start and end with an ASCII character that
// is not blank and need no scan.
std::string_view Trim(std::string_view text) {
  auto plain = [](char c) {
    // char may be signed, so the cast keeps bytes from 0x80 up out of the plain range. Such a byte
    // may belong to a Unicode blank, which needs the full trim.
    auto u = static_cast<unsigned char>(c);
    return u > ' ' && u < 0x80;
  };
  if (!text.empty() && plain(text.front()) && plain(text.back())) return text;
  return utf8::TrimWhiteSpace(text);
}

}  // namespace

system_clock::time_point ReadTime::Instant() const {
  using Tp = system_clock::time_point;
  // Parsed years run from 0 to 9999, but a clock with nanosecond ticks covers only about 1677 to
  // 2262. The comparison is made in whole seconds, before the cast that could overflow, and the
  // second kept free at each end leaves room for the fraction.
  const auto lo = floor<seconds>(Tp::min()) + seconds(1);
  const auto hi = floor<seconds>(Tp::max()) - seconds(1);
  if (utc < lo) return Tp::min();
  if (utc > hi) return Tp::max();
  return Tp(duration_cast<Tp::duration>(utc.time_since_epoch())) + duration_cast<Tp::duration>(fraction);
}

namespace detail {

std::optional<ParsedTime> parseTime(std::string_view raw) {
  std::string_view text = Trim(raw);
  if (text.empty()) return std::nullopt;
  {
    // Forms 1 to 6: a date first.
    timetext::Scanner in(text);
    // Once a date has been read, a later mismatch is final. Without one, the text is read again
    // from its start by a new scanner, because this one may have moved.
    if (auto date = ReadDate(in)) {
      // A bare date is not tied to the store's zone; shifting its midnight by a negative offset
      // would show the day before.
      if (in.Done()) return ParsedTime{{*date, nanoseconds(0), seconds(0)}, false};
      // Only the T form may carry a zone. After a space, a trailing Z is left over and fails the
      // Done check, and a stamp without a zone counts as UTC in both forms.
      bool t = in.Take('T');
      if (!t && !in.Take(' ')) return std::nullopt;
      auto clock = ReadClock(in, true);
      if (!clock) return std::nullopt;
      std::optional<seconds> offset;
      if (t) {
        auto zone = ReadZone(in);
        if (!zone) return std::nullopt;
        offset = *zone;
      }
      if (!in.Done()) return std::nullopt;
      return Make(*date, *clock, offset.value_or(seconds(0)), true);
    }
  }
  // Forms 7 to 9: a time of day on 1 January of year 0.
  timetext::Scanner in(text);
  auto clock = ReadClock(in, false);
  if (!clock || !in.Done()) return std::nullopt;
  return Make(sys_days(year(0) / January / 1), *clock, seconds(0), false);
}

local_seconds forDisplay(const ReadTime& time, bool storeZone) {
  if (!storeZone) return local_seconds(time.utc.time_since_epoch());
  // The zone's offset at the instant (held to the clock's range for far years).
  seconds offset = storetime::In(time.Instant()).Offset();
  // The offset is added to the unclamped UTC value, so a far year keeps its own date even though
  // Instant was held to the clock's range.
  return local_seconds(time.utc.time_since_epoch() + offset);
}

}  // namespace detail

std::optional<ReadTime> ParseTime(std::string_view text) {
  auto parsed = detail::parseTime(text);
  if (!parsed) return std::nullopt;
  return parsed->time;
}

std::string FormatTimestamp(std::string_view text) {
  auto parsed = detail::parseTime(text);
  if (!parsed) return std::string(text);
  local_seconds shown = detail::forDisplay(parsed->time, parsed->storeZone);
  std::string out;
  out.reserve(24);
  AppendDate(out, shown);
  out.append(", ");
  AppendClock(out, shown);
  return out;
}

std::string FormatDate(std::string_view text) {
  auto parsed = detail::parseTime(text);
  if (!parsed) return std::string(text);
  std::string out;
  AppendDate(out, detail::forDisplay(parsed->time, parsed->storeZone));
  return out;
}

std::string FormatUTCShort(system_clock::time_point instant) {
  const local_seconds shown(floor<seconds>(instant).time_since_epoch());
  std::string out;
  out.reserve(24);
  AppendDate(out, shown, 1);
  out.append(", ");
  AppendClock(out, shown);
  return out;
}

std::string FormatInZone(system_clock::time_point instant, std::string_view zoneName) {
  // A zone name that cannot be loaded falls back to UTC, and the abbreviation at the end of the
  // text then comes from UTC as well.
  auto zone = storetime::Zone::Load(zoneName);
  return FormatInZone(instant, zone ? *zone : storetime::Zone::UTC());
}

std::string FormatInZone(system_clock::time_point instant, const storetime::Zone& zone) {
  const storetime::Time t(instant, zone);
  const local_seconds shown = floor<seconds>(t.LocalTime());
  std::string out;
  out.reserve(28);
  AppendDate(out, shown);
  out.append(", ");
  AppendClock24(out, shown);
  out.push_back(' ');
  out.append(t.Abbreviation());
  return out;
}

std::string JoinDateTime(std::string_view rawDate, std::string_view rawTime) {
  std::string_view date = Trim(rawDate);
  std::string_view time = Trim(rawTime);
  if (date.empty() && time.empty()) return {};
  if (time.empty()) return FormatDate(date);
  std::string out;
  if (!date.empty()) out = FormatDate(date) + ", ";
  // The time is written without forDisplay, so no store offset is added: "2025-03-05" with "14:07"
  // gives "05 Mar 2025, 2:07 PM". A time that cannot be read is appended as it stands, trimmed.
  if (auto t = ParseTime(time)) {
    AppendClock(out, t->Written());
  } else {
    out.append(time);
  }
  return out;
}

}  // namespace qb::components
