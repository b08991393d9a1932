#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "internal/base/error.h"

// Times of the job tables, stored as SQLite UTC text.
namespace qb::print {

using JobTime = std::chrono::system_clock::time_point;

// What an unset retry time is stored as (the zero time of the peers that
// share these tables); it sorts before every real time.
inline constexpr std::string_view kZeroJobTime = "0001-01-01 00:00:00";

// NULL, empty and the zero time read as no time; other text must parse
// ("<column>: <cause>" otherwise).
[[nodiscard]] Result<std::optional<JobTime>> ReadJobTime(std::string_view column, const std::optional<std::string>& text);
// The stored text of a retry time: the zero time when there is none.
std::string RetryTimeText(const std::optional<JobTime>& time);

}  // namespace qb::print
