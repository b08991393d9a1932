/*
 * Turns an analytics envelope into compact JSON text. CanonicalJSON copies the fixed fields and
 * hands the properties to FromProperties, which calls ToJson for each value; ToJson goes back to
 * FromProperties for a nested map and to itself for list items. A path such as properties.a[2]
 * grows along the way, so the first value that cannot be written ends the whole conversion with an
 * error that names its place.
 */
#include "internal/modules/analytics/envelope.h"

#include <fmt/format.h>

#include <cmath>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string_view>

#include "internal/timetext/timetext.h"

namespace qb::analytics {
namespace {

// nlohmann::json keeps object members in a std::map, which orders them by
// byte value: exactly the canonical order.
using Json = nlohmann::json;

// Declared ahead because FromProperties and ToJson call each other.
[[nodiscard]] Result<Json> ToJson(const std::any& value, std::string_view where);

// The pointer form of any_cast gives null on a mismatch instead of throwing. It matches the exact
// stored type without conversions: a long is not found as an int, so ToJson has to try each type
// by itself.
template <typename T>
const T* As(const std::any& value) {
  return std::any_cast<T>(&value);
}

[[nodiscard]] Result<Json> FromProperties(const Properties& properties, std::string_view where) {
  Json object = Json::object();
  for (const auto& [name, value] : properties) {
    auto member = ToJson(value, fmt::format("{}.{}", where, name));
    if (!member) return Fail(member.error());
    object[name] = std::move(*member);
  }
  return object;
}

template <typename T>
bool TryInteger(const std::any& value, Json& out) {
  if (const T* number = As<T>(value)) {
    out = *number;
    return true;
  }
  return false;
}

// The fold stops at the first type that matches, so out is written at most once and stays
// untouched when none does.
template <typename... Ts>
bool AnyInteger(const std::any& value, Json& out) {
  return (TryInteger<Ts>(value, out) || ...);
}

[[nodiscard]] Result<Json> FromFloat(double number, std::string_view where) {
  // JSON has no number for NaN or infinity, and the library would write them as null, so they are
  // refused here.
  if (!std::isfinite(number)) return Fail(fmt::format("property {} has no JSON form: {}", where, number));
  return Json(number);
}

[[nodiscard]] Result<Json> ToJson(const std::any& value, std::string_view where) {
  if (!value.has_value() || As<std::nullptr_t>(value)) return Json(nullptr);
  if (const bool* flag = As<bool>(value)) return Json(*flag);
  Json integer;
  if (AnyInteger<int, long, long long, unsigned, unsigned long, unsigned long long, short, unsigned short,
                 std::int8_t, std::uint8_t>(value, integer)) {
    return integer;
  }
  if (const double* number = As<double>(value)) return FromFloat(*number, where);
  // Widening to double is exact but shows the float's rounding: 0.1f is written as
  // 0.10000000149011612.
  if (const float* number = As<float>(value)) return FromFloat(*number, where);
  if (const std::string* text = As<std::string>(value)) return Json(*text);
  // A null pointer becomes an empty string, since a string cannot be built from it.
  if (const char* const* text = As<const char*>(value)) return Json(*text ? *text : "");
  if (const std::string_view* text = As<std::string_view>(value)) return Json(std::string(*text));
  if (const Properties* nested = As<Properties>(value)) return FromProperties(*nested, where);
  if (const PropertyList* list = As<PropertyList>(value)) {
    Json array = Json::array();
    for (std::size_t i = 0; i < list->size(); ++i) {
      auto item = ToJson((*list)[i], fmt::format("{}[{}]", where, i));
      if (!item) return Fail(item.error());
      array.push_back(std::move(*item));
    }
    return array;
  }
  if (const Json* json = As<Json>(value)) return *json;
  return Fail(fmt::format("property {} has no JSON form (type {})", where, value.type().name()));
}

}  // namespace

[[nodiscard]] Result<std::string> CanonicalJSON(const Envelope& envelope) {
  Json out = Json::object();
  out["event_id"] = envelope.EventID;
  out["event_name"] = envelope.EventName;
  out["schema_version"] = envelope.SchemaVersion;
  out["client_ts"] = timetext::FormatRFC3339Millis(envelope.ClientTS);
  out["anonymous_id"] = envelope.AnonymousID;
  if (!envelope.UserID.empty()) out["user_id"] = envelope.UserID;
  if (!envelope.StoreID.empty()) out["store_id"] = envelope.StoreID;
  if (!envelope.OrgID.empty()) out["org_id"] = envelope.OrgID;
  out["session_id"] = envelope.SessionID;
  out["surface"] = envelope.Surface;
  out["platform"] = envelope.Platform;
  out["app_version"] = envelope.AppVersion;
  out["consent"] = envelope.Consent;
  if (!envelope.Properties.empty()) {
    auto properties = FromProperties(envelope.Properties, "properties");
    if (!properties) return Fail(properties.error());
    out["properties"] = std::move(*properties);
  }
  try {
    // Invalid UTF-8 in a caller's text becomes U+FFFD rather than losing the event.
    return out.dump(-1, ' ', false, Json::error_handler_t::replace);
  } catch (const std::exception& e) {
    return Fail(e.what());
  }
}

}  // namespace qb::analytics
