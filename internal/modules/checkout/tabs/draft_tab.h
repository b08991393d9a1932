#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "internal/modules/checkout/cart/cart_snapshot.h"

namespace qb::checkout {

// A parked cart.
struct DraftTab {
  using Time = std::chrono::system_clock::time_point;

  std::string ID;     // "tab-<number>-<milliseconds since 1970>"
  std::string Label;  // "Tab <number>", or the customer's name
  CartSnapshot Snapshot;
  Time CreatedAt;

  std::chrono::system_clock::duration Age(Time now) const { return now - CreatedAt; }
  bool IsStale(Time now, std::chrono::system_clock::duration limit) const { return Age(now) >= limit; }
  // "now" under a minute, then whole minutes ("5m"), then whole hours ("2h").
  std::string AgeDisplay(Time now) const;

  bool operator==(const DraftTab&) const = default;
};

// The number in a tab ID ("tab-3-1700000000000" → 3); 0 for any other ID.
std::int64_t TabNumber(std::string_view id);

}  // namespace qb::checkout
