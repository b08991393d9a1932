#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "internal/base/error.h"

namespace date {
class time_zone;
}

namespace qb::storetime {

// A time zone of the IANA database, read from the system's zoneinfo files.
// Cheap to copy: the zone data itself lives as long as the process.
class Zone {
 public:
  // Looks up an IANA name such as "Africa/Lagos". A name the database does
  // not hold fails with "unknown time zone <name>".
  [[nodiscard]] static Result<Zone> Load(std::string_view name);

  // The machine's zone: the one TZ names when it is set (a leading ":" and the
  // zoneinfo folder are allowed, empty means UTC), else the system's
  // /etc/localtime; UTC when neither names a zone the database holds. A
  // change of TZ counts at once, one of /etc/localtime within a second.
  static Zone Local();

  // UTC; needs no zoneinfo files.
  static Zone UTC();

  // The IANA name, "UTC" for UTC().
  std::string_view Name() const;

 private:
  friend class Time;
  friend class StoreClock;

  explicit Zone(const date::time_zone* zone) : zone_(zone) {}

  // The zone a set TZ names: a leading ":" and the zoneinfo folder are
  // allowed; UTC for an empty name or one the database does not hold.
  static Zone NamedByTZ(std::string_view tz);
  // The zone /etc/localtime names; UTC when there is none.
  static Zone System();

  const date::time_zone* zone_ = nullptr;  // null: UTC
};

// One instant as the clocks of one zone show it.
class Time {
 public:
  Time(std::chrono::system_clock::time_point instant, Zone zone);

  std::chrono::system_clock::time_point Instant() const { return instant_; }
  Zone Location() const { return zone_; }

  // The wall-clock reading: the instant shifted by the zone's offset.
  std::chrono::local_time<std::chrono::system_clock::duration> LocalTime() const;

  // The offset from UTC in force at this instant, positive east of Greenwich.
  std::chrono::seconds Offset() const { return offset_; }

  // The zone's abbreviation in force at this instant: "WAT", "EST", "EDT".
  const std::string& Abbreviation() const { return abbreviation_; }

  // The wall-clock reading through strftime-style conversions ("%d.%m.%Y
  // %H:%M", "%Z", "%z"); seconds are whole, names English.
  std::string Format(std::string_view layout) const;

  // RFC 3339 with whole seconds and the offset in force: "Z" for a zero
  // offset, else "+hh:mm" ("2024-07-04T23:05:09+01:00").
  std::string RFC3339() const;

 private:
  std::chrono::system_clock::time_point instant_;
  Zone zone_;
  std::chrono::seconds offset_{0};
  std::string abbreviation_;
};

}  // namespace qb::storetime
