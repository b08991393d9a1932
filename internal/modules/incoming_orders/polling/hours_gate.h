#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <shared_mutex>
#include <string_view>
#include <vector>

#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/clock/clock.h"
#include "internal/logging/logger.h"
#include "internal/modules/connect/endpoints/endpoint_records.h"
#include "internal/modules/incoming_orders/model/entry.h"
#include "internal/modules/incoming_orders/service/entry_lister.h"
#include "internal/storetime/zone.h"

// Whether the shop is open, so that an order outside business hours gets only
// a quiet alert and nothing is repeated or escalated.
namespace qb::incoming_orders {

using connect::OperatingDay;
using connect::OperatingHours;
using connect::OperatingSpecial;

// The store's opening hours from the backend (the cloud link's
// GetOperatingHours).
using hoursFunc = std::function<Result<OperatingHours>(const Context& ctx, std::string_view storeID)>;

// A time of day as the time since local midnight.
using clockTime = std::chrono::seconds;

struct hourRange {
  clockTime open{0};
  clockTime close{0};
};

class HoursGate {
 public:
  // Without `fetch` or `storeID` it keeps only what setSchedule gives it.
  // The clock must outlive the gate.
  HoursGate(hoursFunc fetch, storeIDFunc storeID, logging::Logger logger, clock::Clock& clock)
      : fetch_(std::move(fetch)), storeID_(std::move(storeID)), logger_(std::move(logger)), clock_(clock) {}

  // Refreshes at once, then every hour, until the context ends.
  void Run(const Context& ctx);
  // Asks the backend for the hours (within 20 s); a failure keeps what the
  // gate knew.
  void refresh(const Context& ctx);

  // Takes a successful operating-hours reply (none: the store has no
  // schedule). Its zone is loaded here; a name that cannot be loaded drops
  // the schedule with a warning, so that every alert stays loud. A reply
  // without a zone is read in the store's time zone.
  void setSchedule(std::optional<OperatingHours> schedule);

  // Loud at all hours until the first reply, without a schedule, and for an
  // inactive, round-the-clock or by-appointment store; otherwise only within
  // one of today's or yesterday's opening ranges, widened by the grace.
  bool allowsAt(Time t) const;
  bool AllowsLoudAlert() const { return allowsAt(clock_.Now()); }

 private:
  hoursFunc fetch_;
  storeIDFunc storeID_;
  logging::Logger logger_;
  clock::Clock& clock_;

  mutable std::shared_mutex mu_;  // guards the four fields below
  std::optional<OperatingHours> schedule_;
  storetime::Zone loc_ = storetime::Zone::UTC();
  std::chrono::minutes grace_{0};
  bool synced_ = false;
};

// The opening ranges of a local date: its special entries when it has any
// (a closed one closes the day), else the weekday's entries; ranges whose
// times do not parse are left out.
std::vector<hourRange> rangesFor(const OperatingHours& schedule, std::chrono::year_month_day day);

// Both times parse (parseClock).
std::optional<hourRange> parseRange(std::string_view open, std::string_view close);

// "9:05", "09:05" or "09:05:30", hours 0 to 23; nothing else ("24:00",
// "9 am", "09:05:30.5").
std::optional<clockTime> parseClock(std::string_view text);

// Whether t lies in the range of the local date, from open less the grace up
// to close plus the grace. Open and close are the clock times of that date in
// the zone (a close not after the open is the next day's): a time that the
// clocks skip counts as the instant after the gap, a time they show twice as
// the earlier instant.
bool coversLocal(Time t, std::chrono::year_month_day day, clockTime open, clockTime close,
                 std::chrono::nanoseconds grace, const storetime::Zone& zone);

}  // namespace qb::incoming_orders
