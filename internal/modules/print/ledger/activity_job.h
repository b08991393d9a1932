#pragma once

// Package-private: what the controls read of one ledger row, and the small
// helpers the ledger's files share.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/modules/print/ledger/activity.h"

namespace qb::print {

struct Activity::Job {
  std::string queue;
  std::string status;
  std::string reason;
  std::string kind;
  std::string os_ref;
  std::string printer_id;
  std::string printer_address;
  std::chrono::system_clock::time_point created_at;
  std::optional<std::chrono::system_clock::time_point> reviewed_until;
  std::int64_t revision = 0;
};

namespace detail {

using namespace std::chrono_literals;

// A station ticket older than this waits for staff review.
inline constexpr auto kOldTicketAge = 30min;
// How long a staff release lets such a ticket through.
inline constexpr auto kReviewWindow = 30min;
// Each call that asks the driver about, or acts on, one job or queue.
inline constexpr auto kDriverCallLimit = 5s;

// Runs `call` with a context that ends after `limit` (or with `ctx`).
template <typename Call>
auto WithLimit(const Context& ctx, std::chrono::steady_clock::duration limit, Call&& call) {
  auto [limited, cancel] = WithTimeout(ctx, limit);
  auto result = call(limited);
  cancel();
  return result;
}

// A ledger time column (datetime('now') text), or the failure naming it.
[[nodiscard]] Result<std::chrono::system_clock::time_point> ParseTime(std::string_view column, std::string_view text);

}  // namespace detail
}  // namespace qb::print
