#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "internal/base/error.h"

// The two text forms of an instant that cross the program's edges: SQLite's
// "2006-01-02 15:04:05" (UTC, what datetime() and CURRENT_TIMESTAMP store)
// and RFC 3339 (what the backend sends and expects).
namespace qb::timetext {

using Time = std::chrono::system_clock::time_point;

// "2006-01-02 15:04:05" in UTC; the fraction of the second is dropped.
std::string FormatSQLite(Time time);

// "2006-01-02 15:04:05.000" in UTC: always three digits of the fraction
// (cut, not rounded), so that such texts sort in time order.
std::string FormatSQLiteMillis(Time time);

// Reads "2006-01-02 15:04:05" as UTC. Also takes the other forms SQLite's date
// functions write or read: "T" instead of the space, a fraction of the second
// (".123"), and a trailing "Z" or "+07:00"/"-07:00".
[[nodiscard]] Result<Time> ParseSQLite(std::string_view text);

// "2006-01-02T15:04:05Z": UTC, whole seconds.
std::string FormatRFC3339(Time time);

// "2006-01-02T15:04:05.999999999Z": UTC with the fraction of the second,
// trailing zeros trimmed and no dot at all when the fraction is zero.
std::string FormatRFC3339Nano(Time time);

// "2006-01-02T15:04:05.000Z": UTC with always three digits of the fraction
// (cut, not rounded), for formats that fix the width.
std::string FormatRFC3339Millis(Time time);

// Reads "2006-01-02T15:04:05Z", "2006-01-02T15:04:05.5+01:00" and the like: an
// optional fraction (digits past the ninth are dropped) and "Z" or a numeric
// offset, which is required.
[[nodiscard]] Result<Time> ParseRFC3339(std::string_view text);

}  // namespace qb::timetext
