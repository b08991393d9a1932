#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace qb::diagnostics {

using SystemTime = std::chrono::system_clock::time_point;

// Whole seconds as hours, minutes and seconds with unit letters, leading
// zero units left out: 45s, 2m3s, 1h0m5s; "0s" for nothing, "-" before a
// negative span.
std::string FormatUptime(std::chrono::seconds span);

// The lines of system-info.txt: version, build platform, build runtime,
// uptime since `start`, the local time `now` in RFC 3339, and the number of
// logical processors.
std::vector<std::string> SystemInfoLines(std::string_view version, SystemTime start, SystemTime now);

}  // namespace qb::diagnostics
