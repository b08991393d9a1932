#pragma once

#include <chrono>

#include "internal/timetext/timetext.h"

namespace qb::checkout::testing {

// The instant an RFC 3339 text names; the text must parse.
inline std::chrono::system_clock::time_point At(const char* text) { return *timetext::ParseRFC3339(text); }

}  // namespace qb::checkout::testing
