#pragma once

#include <chrono>
#include <string>

namespace qb::print_panels {

// How long ago `then` was at `now`, as the print screens' rows show it:
// "just now", "%d min ago", "%d hr ago" or "%d days ago", each truncated.
// A time later than `now` reads "just now".
std::string TimeAgo(std::chrono::system_clock::time_point then, std::chrono::system_clock::time_point now);

}  // namespace qb::print_panels
