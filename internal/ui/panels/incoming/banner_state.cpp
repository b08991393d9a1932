/*
 * Turns the tracker's entries and a frame time into what the banner shows, keeping nothing between
 * calls. One pass over the entries counts the unresolved ones and finds their longest known wait;
 * that wait picks a severity, which indexes a table of looks. The surface colour combines the
 * look, the theme and a pulse worked out from the clock. Row texts and row actions ask each entry
 * directly, so callers should pass the same `now` for all of them.
 */
#include "internal/ui/panels/incoming/banner_state.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "internal/modules/checkout/cart/money_format.h"
#include "internal/ui/components/color.h"
#include "internal/ui/components/palette.h"

namespace qb::incoming {

namespace {

using namespace std::chrono_literals;

// Indexed by bannerSeverity, so the rows must keep the enum's order: none, calm, warm, urgent.
// lookOf does no range check, so a new severity needs its row here.
constexpr severityLook kLooks[] = {
    {components::AccentIndigo, 4, 34, false},
    {components::StatusWarning, 4, 34, false},
    {components::StatusWarning, 6, 48, true},
    {components::StatusDanger, 10, 60, true},
};

constexpr std::int64_t kPulsePeriodNs = 1'100'000'000;

}  // namespace

const severityLook& lookOf(bannerSeverity severity) { return kLooks[severity]; }

bannerState bannerStateOf(std::span<const incoming_orders::IncomingOrderEntry> entries, clock::SystemTime now) {
  bannerState state;
  for (const auto& entry : entries) {
    if (!entry.IsUnresolved()) continue;
    ++state.unresolved;
    // An entry with an unknown wait still counts as unresolved but leaves `longest` alone. If no
    // wait is known, `longest` stays 0 and the severity comes out calm.
    if (auto [waited, known] = entry.WaitedForAt(now); known) state.longest = std::max(state.longest, waited);
  }
  if (state.unresolved == 0) {
    state.severity = bannerNone;
  } else if (state.longest >= kUrgentWait) {
    state.severity = bannerUrgent;
  } else if (state.longest < kWarmWait) {
    state.severity = bannerCalm;
  } else {
    state.severity = bannerWarm;
  }
  return state;
}

float bannerPulse(clock::SystemTime now) {
  const std::int64_t ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count();
  // The remainder stays positive before 1970 too.
  const std::int64_t phase = ((ns % kPulsePeriodNs) + kPulsePeriodNs) % kPulsePeriodNs;
  const double p = static_cast<double>(phase) / static_cast<double>(kPulsePeriodNs);
  // A raised cosine: p = 0 gives 0, 0.25 gives 0.5 and 0.5 gives 1, then it falls back to 0, so
  // there is no jump where the phase wraps.
  return static_cast<float>(0.5 - 0.5 * std::cos(2 * std::numbers::pi * p));
}

toolkit::Color bannerSurface(const toolkit::Theme& theme, bannerSeverity severity, float pulse) {
  const severityLook& look = lookOf(severity);
  if (components::IsDark(theme)) {
    const toolkit::Color surface = components::PaletteFor(theme).SurfaceElevated;
    if (!look.pulses) return surface;
    return components::MixColor(surface, look.accent, 0.1f + 0.18f * pulse);
  }
  int tint = look.tintBase;
  // In the light palette the tint is an alpha that swings between 60% and 100% of its base: the
  // warm 48 runs from 28 (28.8, cut off) to 48.
  if (look.pulses) tint = static_cast<int>((0.6f + 0.4f * pulse) * static_cast<float>(tint));
  return components::MulAlpha(look.accent, static_cast<std::uint8_t>(tint));
}

std::string plural(std::int64_t n, std::string_view one, std::string_view many) {
  return fmt::format("{} {}", n, n == 1 ? one : many);
}

std::string bannerHeadline(int entries, int unresolved) {
  constexpr std::string_view kOne = "order needs your attention";
  constexpr std::string_view kMany = "orders need your attention";
  if (unresolved == 0) return plural(entries, "new order to acknowledge", "new orders to acknowledge");
  if (unresolved == entries) return plural(entries, kOne, kMany);
  return fmt::format("{}  ·  {} to acknowledge", plural(unresolved, kOne, kMany), entries - unresolved);
}

std::string formatWait(std::chrono::nanoseconds wait) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(wait).count();
  if (wait < 60s) return fmt::format("{}s", seconds);
  if (wait < 10min) return fmt::format("{}m {:02}s", seconds / 60, seconds % 60);
  if (wait < 60min) return fmt::format("{}m", seconds / 60);
  // Hours are not folded into days: 26 h 5 min is 93900 s, and 93900 / 3600 = 26, 93900 / 60 % 60
  // = 5.
  return fmt::format("{}h {}m", seconds / 3600, seconds / 60 % 60);
}

std::string bannerRowDetail(const incoming_orders::IncomingOrderEntry& entry, clock::SystemTime now) {
  std::vector<std::string> parts{checkout::FormatMoney(entry.Total.String(), entry.Currency)};
  if (entry.ItemCount > 0) parts.push_back(plural(entry.ItemCount, "item", "items"));
  if (!entry.CustomerName.empty()) parts.push_back(entry.CustomerName);
  if (auto [waited, known] = entry.WaitedForAt(now); known) {
    parts.push_back("waiting " + formatWait(waited));
  } else if (!entry.TimeSincePlaced.empty()) {
    parts.push_back(entry.TimeSincePlaced);
  }
  if (entry.Status == "needs_attention") parts.emplace_back("stock conflict");
  return fmt::format("{}", fmt::join(parts, "  ·  "));
}

// The first match wins, so the order of the checks is the priority: an entry that can be both
// acknowledged and accepted offers "Acknowledge".
std::string_view bannerRowAction(const incoming_orders::IncomingOrderEntry& entry, clock::SystemTime now) {
  if (entry.NeedsAcknowledgementAt(now)) return "Acknowledge";
  if (entry.CanResolveStockConflictNow()) return "Resolve";
  if (entry.CanAcceptNow()) return "Review & accept";
  if (entry.IsUnresolved() || entry.CanRejectNow()) return "View";
  return "";
}

}  // namespace qb::incoming
