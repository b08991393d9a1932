#pragma once

#include <atomic>
#include <chrono>
#include <string_view>

#include "internal/base/error.h"
#include "internal/storetime/zone.h"

// The clock of the store's time zone rather than the machine's: tickets, test
// pages, label print dates and the screens' dates all show store time.
namespace qb::storetime {

// Holds the store's zone, absent until first set. Readers on any task see the
// old or the new zone; the zone is swapped atomically and never locked.
class StoreClock {
 public:
  // An empty name does nothing. Otherwise the zone is looked up in the
  // system's zone database and replaces the current one; a name the database
  // does not hold fails with "load timezone \"<name>\": <cause>" and keeps
  // the current zone.
  [[nodiscard]] Status SetLocation(std::string_view name);

  // The store's zone, or the machine's local zone while none has been set.
  Zone Location() const;

  // The current time in Location().
  Time Now() const;

  // The same instant in Location().
  Time In(std::chrono::system_clock::time_point instant) const;

 private:
  std::atomic<const date::time_zone*> zone_{nullptr};
};

// The one store clock of the process. The cloud link sets its zone when the
// store configuration arrives and when it is restored at start; the functions
// below act on it.
StoreClock& Process();

[[nodiscard]] Status SetLocation(std::string_view name);
Zone Location();
Time Now();
Time In(std::chrono::system_clock::time_point instant);

}  // namespace qb::storetime
