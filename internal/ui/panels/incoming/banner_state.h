#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "internal/clock/clock.h"
#include "internal/modules/incoming_orders/model/entry.h"
#include "internal/ui/toolkit/geometry.h"
#include "internal/ui/toolkit/theme.h"

// What the incoming-orders banner decides from the tracker's entries and the
// frame time alone: its urgency and look, and its texts.
namespace qb::incoming {

// How loud the banner is, by the longest wait of an unresolved order.
enum bannerSeverity : std::uint8_t {
  bannerNone,    // no unresolved order
  bannerCalm,    // under 2 minutes
  bannerWarm,    // from 2 to under 5 minutes
  bannerUrgent,  // 5 minutes or more
};

inline constexpr std::chrono::seconds kWarmWait{120};
inline constexpr std::chrono::seconds kUrgentWait{300};

// The look of a severity.
struct severityLook {
  toolkit::Color accent;  // opaque
  float stripDp;          // the strip down the left side
  int tintBase;           // the light palette's tint, before the pulse
  bool pulses;
};

const severityLook& lookOf(bannerSeverity severity);
inline toolkit::Color accent(bannerSeverity severity) { return lookOf(severity).accent; }
inline bool pulses(bannerSeverity severity) { return lookOf(severity).pulses; }

// The severity, the longest known wait and the number of unresolved
// entries among `entries` at `now`.
struct bannerState {
  bannerSeverity severity = bannerNone;
  std::chrono::nanoseconds longest{0};
  int unresolved = 0;
};
bannerState bannerStateOf(std::span<const incoming_orders::IncomingOrderEntry> entries, clock::SystemTime now);

// 0 to 1 and back over 1.1 s of wall time.
float bannerPulse(clock::SystemTime now);
// The surface beneath the banner's content: the accent as a tint in the
// light palette, the elevated surface blended toward it in the dark one;
// the pulse moves both while the severity pulses.
toolkit::Color bannerSurface(const toolkit::Theme& theme, bannerSeverity severity, float pulse);

// "%d %s" with `one` for 1, else `many`.
std::string plural(std::int64_t n, std::string_view one, std::string_view many);
std::string bannerHeadline(int entries, int unresolved);
// "42s", "1m 05s", "12m", "2h 3m".
std::string formatWait(std::chrono::nanoseconds wait);
// The amount, then the items, customer, wait and stock conflict that apply.
std::string bannerRowDetail(const incoming_orders::IncomingOrderEntry& entry, clock::SystemTime now);
// The label of a row's one-click action; "" when none applies.
std::string_view bannerRowAction(const incoming_orders::IncomingOrderEntry& entry, clock::SystemTime now);

}  // namespace qb::incoming
