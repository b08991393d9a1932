/*
 * Keeps the zone as one atomic pointer, null until a zone is set, and reads it anew for each time
 * it builds. The free functions forward to one shared clock.
 */
#include "internal/storetime/storetime.h"

#include <fmt/format.h>

namespace qb::storetime {

static_assert(std::atomic<const date::time_zone*>::is_always_lock_free);

Status StoreClock::SetLocation(std::string_view name) {
  if (name.empty()) return Ok();
  auto zone = Zone::Load(name);
  if (!zone) return FailWrap(zone.error(), fmt::format("load timezone {:?}", name));
  zone_.store(zone->zone_, std::memory_order_release);
  return Ok();
}

Zone StoreClock::Location() const {
  // Loaded once, so the null check and the zone returned agree even if another thread stores in
  // between.
  const date::time_zone* zone = zone_.load(std::memory_order_acquire);
  return zone ? Zone(zone) : Zone::Local();
}

Time StoreClock::Now() const { return In(std::chrono::system_clock::now()); }

Time StoreClock::In(std::chrono::system_clock::time_point instant) const { return Time(instant, Location()); }

StoreClock& Process() {
  // Made on first use; the language makes this initialization thread-safe.
  static StoreClock clock;
  return clock;
}

[[nodiscard]] Status SetLocation(std::string_view name) { return Process().SetLocation(name); }
Zone Location() { return Process().Location(); }
Time Now() { return Process().Now(); }
Time In(std::chrono::system_clock::time_point instant) { return Process().In(instant); }

}  // namespace qb::storetime
