/*
 * Converts between times and two text forms, the SQLite one and RFC 3339, writing in UTC. Both
 * readers share one parser, steered by a small description of what each form accepts, and the
 * writers share one function for date and whole seconds, to which some add a fraction. The parser
 * first checks the shape of the whole text and then the ranges of date and time of day, so
 * malformed text is reported as such before a bad month is. Failures come back as errors that
 * quote the text.
 */
#include "internal/timetext/timetext.h"

#include "internal/timetext/scanner.h"

#include <fmt/format.h>

#include <cstdint>
#include <optional>

namespace qb::timetext {
namespace {

using std::chrono::days;
using std::chrono::floor;
using std::chrono::nanoseconds;
using std::chrono::seconds;

// What one of the two text forms accepts.
struct Form {
  bool space_separator;  // " " as well as "T" between date and time
  bool zone_required;    // without "Z" or an offset the text is refused; else UTC
  // Used only in the error message; the parser does not read it.
  std::string_view layout;
};

constexpr Form kSQLite{true, false, "2006-01-02 15:04:05"};
constexpr Form kRFC3339{false, true, "2006-01-02T15:04:05Z07:00"};

std::unexpected<Error> ParseError(std::string_view text, std::string_view reason) {
  // The {:?} format quotes and escapes the text, so control characters in it stay visible.
  return Fail(fmt::format("parsing time {:?}: {}", text, reason));
}

[[nodiscard]] Result<Time> Parse(std::string_view text, const Form& form) {
  auto bad_form = [&] { return ParseError(text, fmt::format("not in the form {}", form.layout)); };
  Scanner in(text);
  auto year = in.Digits(4);
  if (!year || !in.Take('-')) return bad_form();
  auto month = in.Digits(2);
  if (!month || !in.Take('-')) return bad_form();
  auto day = in.Digits(2);
  if (!day || !(in.Take('T') || (form.space_separator && in.Take(' ')))) return bad_form();
  auto hour = in.Digits(2);
  if (!hour || !in.Take(':')) return bad_form();
  auto minute = in.Digits(2);
  if (!minute || !in.Take(':')) return bad_form();
  auto second = in.Digits(2);
  if (!second) return bad_form();

  std::int64_t fraction = 0;
  // Accepted in both forms, although neither layout shows a fraction.
  if (in.Take('.')) {
    auto read = in.Fraction();
    if (!read) return bad_form();
    fraction = *read;
  }

  int offset_seconds = 0;
  if (in.Take('Z')) {
    // UTC, as without any zone
  } else if (bool east = in.Take('+'); east || in.Take('-')) {
    auto offset_hours = in.Digits(2);
    if (!offset_hours || !in.Take(':')) return bad_form();
    auto offset_minutes = in.Digits(2);
    if (!offset_minutes) return bad_form();
    if (*offset_hours > 23 || *offset_minutes > 59) return ParseError(text, "time zone offset out of range");
    // "+05:30" gives (5 * 60 + 30) * 60 = 19800 seconds and "-05:00" gives -18000. It is
    // subtracted below, since a clock east of UTC is ahead of it.
    offset_seconds = (*offset_hours * 60 + *offset_minutes) * 60 * (east ? 1 : -1);
  } else if (form.zone_required) {
    return bad_form();
  }
  // Anything left over, even a trailing space, makes the text invalid.
  if (!in.Done()) return bad_form();

  std::chrono::year_month_day date{std::chrono::year(*year), std::chrono::month(*month), std::chrono::day(*day)};
  // Tested ahead of the whole date, which would otherwise blame the day for a bad month. The next
  // check knows month lengths and leap years, so 29 February 2023 is refused.
  if (!date.month().ok()) return ParseError(text, "month out of range");
  if (!date.ok()) return ParseError(text, "day out of range");
  if (*hour > 23) return ParseError(text, "hour out of range");
  if (*minute > 59) return ParseError(text, "minute out of range");
  // A leap second written as 60 is refused too.
  if (*second > 59) return ParseError(text, "second out of range");

  // Years 0000 to 9999 reach past what the clock's nanosecond count holds
  // (about 1678 to 2262); such a time is refused rather than wrapped around.
  std::int64_t whole = std::int64_t{std::chrono::sys_days(date).time_since_epoch().count()} * 86400 +
                       *hour * 3600 + *minute * 60 + *second - offset_seconds;
  std::int64_t count = 0;
  // The fraction always counts forward, also before 1970: for 1969-12-31 23:59:59.5 in UTC, whole
  // is -1 and the count becomes -1000000000 + 500000000 = -500000000.
  if (__builtin_mul_overflow(whole, std::int64_t{1'000'000'000}, &count) ||
      __builtin_add_overflow(count, fraction, &count)) {
    return ParseError(text, "year out of range");
  }
  return Time(std::chrono::duration_cast<Time::duration>(nanoseconds(count)));
}

// Date and time of day in UTC, the separator between them given.
std::string FormatWhole(Time time, char separator) {
  // Rounds down, not towards zero, so the time of day is never negative. One and a half seconds
  // before 1970 falls on 1969-12-31 and shows as 23:59:58.
  auto day = floor<days>(time);
  std::chrono::year_month_day date(day);
  std::chrono::hh_mm_ss clock(floor<seconds>(time - day));
  return fmt::format("{:04}-{:02}-{:02}{}{:02}:{:02}:{:02}", int(date.year()), unsigned(date.month()),
                     unsigned(date.day()), separator, clock.hours().count(), clock.minutes().count(),
                     clock.seconds().count());
}

}  // namespace

std::string FormatSQLite(Time time) { return FormatWhole(time, ' '); }

[[nodiscard]] Result<Time> ParseSQLite(std::string_view text) { return Parse(text, kSQLite); }

std::string FormatRFC3339(Time time) { return FormatWhole(time, 'T') + "Z"; }

std::string FormatRFC3339Nano(Time time) {
  std::string out = FormatWhole(time, 'T');
  auto fraction = std::chrono::duration_cast<nanoseconds>(time - floor<seconds>(time)).count();
  if (fraction != 0) {
    // Padding to nine digits keeps the place value: 50ms is 050000000 and is written as "05". A
    // digit other than 0 is certain here, so the trim leaves at least one.
    std::string digits = fmt::format("{:09}", fraction);
    digits.erase(digits.find_last_not_of('0') + 1);
    out += '.';
    out += digits;
  }
  out += 'Z';
  return out;
}

namespace {

std::string FormatMillis(Time time, char separator) {
  // Cut, not rounded, so 999.9ms gives 999 and never carries into a second already written. The
  // three digits are there even when zero.
  auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(time - floor<seconds>(time)).count();
  return fmt::format("{}.{:03}", FormatWhole(time, separator), millis);
}

}  // namespace

std::string FormatSQLiteMillis(Time time) { return FormatMillis(time, ' '); }

std::string FormatRFC3339Millis(Time time) { return FormatMillis(time, 'T') + "Z"; }

Result<Time> ParseRFC3339(std::string_view text) { return Parse(text, kRFC3339); }

}  // namespace qb::timetext
