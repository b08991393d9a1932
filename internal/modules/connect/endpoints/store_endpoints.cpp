/*
 * Fetches a store's opening hours and its number of incoming orders. Both calls go through
 * DoDeviceThenStaff, which tries the device's credentials and can fall back to the user session.
 * The reply callback may therefore run more than once, so it clears its result before reading. The
 * result is returned only if the call as a whole succeeded.
 */
#include "internal/jsonx/object_reader.h"
#include "internal/jsonx/value.h"
#include "internal/modules/connect/client/api_client.h"
#include "internal/modules/connect/endpoints/endpoint_records.h"
#include "internal/urlx/escape.h"

namespace qb::connect {
namespace {

// Reads one element of "day_schedules". The times stay as the text that was sent, with no check of
// their form or order.
Status ReadDay(const jsonx::Value& value, const std::string& path, OperatingDay& day) {
  jsonx::ObjectReader reader(value, path);
  reader.Int("day", day.Day);
  reader.Bool("is_closed", day.IsClosed);
  reader.Text("open_time", day.OpenTime);
  reader.Text("close_time", day.CloseTime);
  return reader.Outcome();
}

Status ReadSpecial(const jsonx::Value& value, const std::string& path, OperatingSpecial& special) {
  jsonx::ObjectReader reader(value, path);
  reader.Text("date", special.Date);
  reader.Bool("is_closed", special.IsClosed);
  reader.Text("open_time", special.OpenTime);
  reader.Text("close_time", special.CloseTime);
  return reader.Outcome();
}

Status ReadOperatingHours(const jsonx::Value& reply, OperatingHours& hours) {
  jsonx::ObjectReader reader(reply);
  reader.Bool("is_active", hours.IsActive);
  reader.Bool("is_24_hours", hours.Is24Hours);
  reader.Bool("is_by_appointment", hours.IsByAppointment);
  // Each element goes through the given function, so the two lists differ only in their record: a
  // day is keyed by number and a special by date.
  reader.List("day_schedules", hours.DaySchedules, ReadDay);
  reader.List("special_hours", hours.SpecialHours, ReadSpecial);
  reader.Text("timezone", hours.Timezone);
  reader.Bool("is_open_now", hours.IsOpenNow);
  reader.Int("alert_grace_minutes", hours.GraceMinutes);
  return reader.Outcome();
}

}  // namespace

Result<OperatingHours> APIClient::GetOperatingHours(const Context& ctx, std::string_view store_id) {
  OperatingHours hours;
  // The store id is escaped as one path segment, so a slash in it cannot change the route.
  auto sent = DoDeviceThenStaff(
      ctx, "GET", "/v1/api/operating-hours/" + urlx::PathSegmentEscape(store_id) + "/", std::nullopt,
      [&](const jsonx::Value& reply) {
        hours = {};  // the staff attempt reads afresh
        return ReadOperatingHours(reply, hours);
      },
      {.debug_record = "FartiZuihsy auth failed for operating hours, falling back to user session",
       .call = "operating hours"});
  if (!sent) return Fail(sent.error());
  return hours;
}

Result<std::int64_t> APIClient::GetIncomingOrderCount(const Context& ctx, std::string_view store_id) {
  std::int64_t count = 0;
  auto sent = DoDeviceThenStaff(
      ctx, "GET", "/v1/api/stores/incoming-orders/" + urlx::PathSegmentEscape(store_id) + "/count/", std::nullopt,
      [&](const jsonx::Value& reply) {
        // If the device attempt had read 5 and then failed, a staff reply without "count" would
        // otherwise return that 5.
        count = 0;
        jsonx::ObjectReader reader(reply);
        // A reply that lacks the key gives 0, so callers cannot tell it from a store with no
        // incoming orders.
        reader.Int("count", count);
        return reader.Outcome();
      },
      {.debug_record = "FartiZuihsy auth failed for incoming orders count, falling back to user session",
       .call = "incoming orders count"});
  if (!sent) return Fail(sent.error());
  return count;
}

}  // namespace qb::connect
