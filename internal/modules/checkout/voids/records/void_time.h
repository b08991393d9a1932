#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "internal/base/error.h"

// The two text forms of the void engine's times.
namespace qb::checkout {

using VoidTime = std::chrono::system_clock::time_point;

// Inside stored JSON (targets, shift memos): RFC 3339 in UTC with the
// fraction, the zero time as "0001-01-01T00:00:00Z" as the backend's own
// encoder writes it. Reading takes that form, an empty text as zero, and any
// RFC 3339 time; anything else fails.
std::string FormatJSONTime(VoidTime time);
[[nodiscard]] Result<VoidTime> ParseJSONTime(std::string_view text);

// The void tables' time columns: RFC 3339 in UTC with the fraction, the zero
// time as "". A text that does not read is the zero time.
std::string rfc3339(VoidTime time);
VoidTime parseColumnTime(std::string_view text);

}  // namespace qb::checkout
