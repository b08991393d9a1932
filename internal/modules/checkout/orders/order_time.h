#pragma once

#include <chrono>
#include <string_view>

namespace qb::checkout {

// A time the backend wrote for an order or a shift: RFC 3339 with or without
// a fraction, or "2006-01-02T15:04:05[.999999]" without a zone, read as UTC.
// The zero time when the text is none of these.
std::chrono::system_clock::time_point parseOrderTime(std::string_view text);

}  // namespace qb::checkout
