#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "internal/storetime/zone.h"

// The one display form of times on the screens ("05 Mar 2025, 2:07 PM"),
// from the several text forms time stamps arrive in.
namespace qb::components {

// A time as read from text: the instant (UTC seconds and the fraction) and
// the offset it was written in (zero for UTC or no zone). Seconds rather
// than the system clock's nanoseconds, since the time-of-day forms read as
// year 0.
struct ReadTime {
  std::chrono::sys_seconds utc{};
  std::chrono::nanoseconds fraction{0};
  std::chrono::seconds offset{0};

  // The clock reading where it was written.
  std::chrono::local_seconds Written() const { return std::chrono::local_seconds(utc.time_since_epoch() + offset); }
  // The instant on the system clock, held to the range it can express.
  std::chrono::system_clock::time_point Instant() const;
};

namespace detail {

struct ParsedTime {
  ReadTime time{};
  bool storeZone = false;  // a date with a time of day: shown in the store's zone
};

// Reads the trimmed text in the first of the accepted forms that takes all of it.
std::optional<ParsedTime> parseTime(std::string_view text);

// The clock reading to show: in the store's zone when asked, else as read in UTC.
std::chrono::local_seconds forDisplay(const ReadTime& time, bool storeZone);

}  // namespace detail

std::optional<ReadTime> ParseTime(std::string_view text);

// "05 Mar 2025, 2:07 PM"; text it cannot read comes back unchanged.
std::string FormatTimestamp(std::string_view text);
// "05 Mar 2025"; text it cannot read comes back unchanged.
std::string FormatDate(std::string_view text);
// An instant in the zone of the time-zone database named, UTC for a name it
// does not hold, on the 24-hour clock with the zone's abbreviation:
// "05 Mar 2026, 14:30 WAT".
std::string FormatInZone(std::chrono::system_clock::time_point instant, std::string_view zoneName);
// The same in a zone looked up before, for a caller that formats many times.
std::string FormatInZone(std::chrono::system_clock::time_point instant, const storetime::Zone& zone);
// An instant as its UTC clock reading, the day without a leading zero:
// "5 Mar 2026, 2:07 PM".
std::string FormatUTCShort(std::chrono::system_clock::time_point instant);
// A date and a time of day held as two texts, as "05 Mar 2024, 6:45 PM"; the
// time part shows the clock time as written.
std::string JoinDateTime(std::string_view date, std::string_view time);

}  // namespace qb::components
