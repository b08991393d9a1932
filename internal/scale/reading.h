#pragma once

#include <string>
#include <string_view>

#include "internal/base/error.h"
#include "internal/clock/clock.h"

// What a weighing scale reports, and how its failures are told apart.
namespace qb::scale {

// The statuses a reading carries.
inline constexpr std::string_view kStatusStable = "stable";
inline constexpr std::string_view kStatusMotion = "motion";
inline constexpr std::string_view kStatusZero = "zero";
inline constexpr std::string_view kStatusUnderCapacity = "under_capacity";
inline constexpr std::string_view kStatusOverCapacity = "over_capacity";

// "scale: not configured": there is no working scale (the reason follows it).
extern const Error ErrNotConfigured;
// "scale: reading not stable": the reading that comes with it is valid but
// must not be charged.
extern const Error ErrNotStable;
// "scale: unknown protocol": no driver is registered under the name.
extern const Error ErrUnknownProtocol;
// "scale: busy": the scale was taken by other exchanges for as long as the
// caller could wait; nothing was sent to it.
extern const Error ErrScaleBusy;

struct WeightReading {
  double Value = 0;
  std::string Unit;    // "kg", "g", "lb", "oz"; the mock keeps what it was given
  std::string Status;  // one of the kStatus texts
  clock::SystemTime Timestamp{};

  // A weight that may be charged: settled and above zero.
  bool Stable() const;
};

// {"value":1.25,"unit":"kg","status":"stable","timestamp":"2026-01-02T03:04:05.5Z"}
std::string Encode(const WeightReading& reading);

}  // namespace qb::scale
