#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qb::incoming_orders {

// The store's opening hours as the backend's operating-hours reply gives them.
struct OperatingDay {
  std::int64_t Day = 0;  // 0 = Monday … 6 = Sunday
  bool IsClosed = false;
  std::string OpenTime;   // "09:00" or "09:00:00"
  std::string CloseTime;
};

// Hours of one date that replace the weekly ones.
struct OperatingSpecial {
  std::string Date;  // "2026-12-24"
  bool IsClosed = false;
  std::string OpenTime;
  std::string CloseTime;
};

struct OperatingHours {
  bool IsActive = false;
  bool Is24Hours = false;
  bool IsByAppointment = false;
  std::vector<OperatingDay> DaySchedules;
  std::vector<OperatingSpecial> SpecialHours;
  std::string Timezone;  // IANA name; empty: the store's time zone
  bool IsOpenNow = false;
  std::int64_t AlertGraceMinutes = 0;
};

}  // namespace qb::incoming_orders
