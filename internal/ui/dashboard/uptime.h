#pragma once

#include <chrono>
#include <string>

namespace qb::dashboard {

// `d` cut to whole seconds in the compact form 45s, 12m5s, 3h4m5s: hours and
// minutes only once reached, inner zero units kept (1h0m5s); zero and
// negative durations are 0s.
std::string CompactDuration(std::chrono::nanoseconds d);

}  // namespace qb::dashboard
