#include "internal/storetime/zone.h"

#include <date/tz.h>
#include <fmt/format.h>

#include <chrono>
#include <cstdlib>
#include <sstream>

#include "internal/storetime/local_zone.h"

namespace qb::storetime {
namespace {

constexpr std::string_view kZoneInfoDir = "/usr/share/zoneinfo/";

// Reads the zone's file now, so that a broken file is an error of the lookup
// rather than an exception later, when a time is shown.
[[nodiscard]] Status Prime(const date::time_zone& zone) {
  try {
    zone.get_info(date::sys_seconds{});
    return Ok();
  } catch (const std::exception& e) {
    return Fail(fmt::format("read time zone {}: {}", zone.name(), e.what()));
  }
}

}  // namespace

Result<Zone> Zone::Load(std::string_view name) {
  try {
    date::get_tzdb();
  } catch (const std::exception& e) {
    return Fail(fmt::format("read time zone database: {}", e.what()));
  }
  const date::time_zone* zone = nullptr;
  try {
    zone = date::locate_zone(name);
  } catch (const std::exception&) {
    return Fail(fmt::format("unknown time zone {}", name));
  }
  if (auto primed = Prime(*zone); !primed) return std::unexpected(primed.error());
  return Zone(zone);
}

Zone Zone::NamedByTZ(std::string_view name) {
  if (name.starts_with(':')) name.remove_prefix(1);
  if (name.starts_with(kZoneInfoDir)) name.remove_prefix(kZoneInfoDir.size());
  if (name.empty()) return UTC();
  auto zone = Load(name);
  return zone ? *zone : UTC();
}

Zone Zone::System() {
  try {
    const date::time_zone* zone = date::current_zone();
    if (Prime(*zone)) return Zone(zone);
  } catch (const std::exception&) {
    // No readable /etc/localtime: UTC, as the C library does.
  }
  return UTC();
}

Zone Zone::Local() {
  // One for the process, as TZ and /etc/localtime are; list screens ask for
  // the zone once per row, and the system's zone costs a path resolution.
  // Never destroyed: a thread may still show a time while the process exits.
  static LocalZone* const local = new LocalZone(
      {.named_by_tz = NamedByTZ, .system = System, .now = std::chrono::steady_clock::now}, std::chrono::seconds(1));
  return local->Get(std::getenv("TZ"));
}

Zone Zone::UTC() { return Zone(nullptr); }

std::string_view Zone::Name() const { return zone_ ? std::string_view(zone_->name()) : "UTC"; }

Time::Time(std::chrono::system_clock::time_point instant, Zone zone) : instant_(instant), zone_(zone) {
  if (zone.zone_ == nullptr) {
    abbreviation_ = "UTC";
    return;
  }
  date::sys_info info = zone.zone_->get_info(instant);
  offset_ = info.offset;
  abbreviation_ = std::move(info.abbrev);
}

std::chrono::local_time<std::chrono::system_clock::duration> Time::LocalTime() const {
  return std::chrono::local_time<std::chrono::system_clock::duration>(instant_.time_since_epoch() + offset_);
}

std::string Time::Format(std::string_view layout) const {
  auto wall = std::chrono::floor<std::chrono::seconds>(LocalTime().time_since_epoch());
  std::ostringstream out;
  date::to_stream(out, std::string(layout).c_str(), date::local_seconds(wall), &abbreviation_, &offset_);
  return out.str();
}

std::string Time::RFC3339() const {
  const std::string wall = Format("%Y-%m-%dT%H:%M:%S");
  const long long offset = offset_.count();
  if (offset == 0) return wall + "Z";
  const long long minutes = (offset < 0 ? -offset : offset) / 60;
  return fmt::format("{}{}{:02}:{:02}", wall, offset < 0 ? '-' : '+', minutes / 60, minutes % 60);
}

}  // namespace qb::storetime
