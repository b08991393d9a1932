/*
 * Turns void times into text and back in two forms that differ in the zero time: a year-one
 * timestamp for JSON, an empty text for columns.
 */
#include "internal/modules/checkout/voids/records/void_time.h"

#include "internal/timetext/timetext.h"

namespace qb::checkout {
namespace {
constexpr std::string_view kZeroJSONTime = "0001-01-01T00:00:00Z";
}  // namespace

std::string FormatJSONTime(VoidTime time) {
  if (time == VoidTime{}) return std::string(kZeroJSONTime);
  return timetext::FormatRFC3339Nano(time);
}

Result<VoidTime> ParseJSONTime(std::string_view text) {
  if (text.empty() || text == kZeroJSONTime) return VoidTime{};
  return timetext::ParseRFC3339(text);
}

std::string rfc3339(VoidTime time) {
  if (time == VoidTime{}) return "";
  return timetext::FormatRFC3339Nano(time);
}

VoidTime parseColumnTime(std::string_view text) {
  auto parsed = timetext::ParseRFC3339(text);
  // The parse error is dropped, so damaged text cannot be told from a zero time.
  return parsed ? *parsed : VoidTime{};
}

}  // namespace qb::checkout
