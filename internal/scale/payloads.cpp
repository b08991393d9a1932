/*
 * Decodes the JSON bodies of the scale's routes, lays a decoded configuration over the current
 * one, and looks up names in a query string. Both decoders go through Decode, which parses under a
 * size limit, lets a callback read the members and asks for the outcome once at the end.
 */
#include "internal/scale/payloads.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>

#include "internal/jsonx/document.h"
#include "internal/jsonx/object_reader.h"
#include "internal/urlx/escape.h"

namespace qb::scale {
namespace {

// Bodies are a handful of members; a larger tree is no payload of ours.
constexpr jsonx::ParseLimits kPayloadLimits{.max_values = 64};

// Works on the number's text, so a literal no double can hold, such as 1e400, is reported under
// its key. A missing member leaves `field` empty and is no failure.
void ReadFloat(jsonx::ObjectReader& reader, std::string_view key, std::optional<double>& field) {
  const jsonx::Value* value = reader.Member(key);
  if (value == nullptr) return;
  auto literal = value->AsLiteralNumber();
  if (!literal) return reader.Fail(key, literal.error());
  double number = 0;
  const auto [end, error] = std::from_chars(literal->data(), literal->data() + literal->size(), number);
  if (error != std::errc() || end != literal->data() + literal->size() || !std::isfinite(number)) {
    return reader.Fail(key, Error(fmt::format("cannot read the number {} as a float", *literal)));
  }
  field = number;
}

template <typename Payload, typename Fields>
Result<Payload> Decode(std::string_view body, Fields fields) {
  auto document = jsonx::Parse(body, kPayloadLimits);
  if (!document) return Fail(document.error());
  jsonx::ObjectReader reader(document->Root());
  Payload payload;
  fields(reader, payload);
  // The reads return nothing themselves; their failures show here, and the half-filled payload is
  // dropped.
  if (Status read = reader.Outcome(); !read) return Fail(read.error());
  return payload;
}

}  // namespace

Result<ConfigPayload> DecodeConfigPayload(std::string_view body) {
  return Decode<ConfigPayload>(body, [](jsonx::ObjectReader& reader, ConfigPayload& payload) {
    // Presence is asked for first, so that {"enabled": false} gives a set false and not an empty
    // optional, which Merged would ignore.
    if (reader.Member("enabled") != nullptr) {
      bool enabled = false;
      reader.Bool("enabled", enabled);
      payload.Enabled = enabled;
    }
    reader.Text("protocol", payload.Protocol);
    reader.Text("port", payload.Port);
    reader.Int32("baud", payload.Baud);
    ReadFloat(reader, "tare_offset_grams", payload.TareOffsetG);
    reader.Text("unit_override", payload.UnitOverride);
  });
}

Result<ManualWeightPayload> DecodeManualWeightPayload(std::string_view body) {
  return Decode<ManualWeightPayload>(body, [](jsonx::ObjectReader& reader, ManualWeightPayload& payload) {
    std::optional<double> value;
    ReadFloat(reader, "value", value);
    payload.Value = value.value_or(0);
    reader.Text("unit", payload.Unit);
    reader.Bool("stable", payload.Stable);
  });
}

Config Merged(Config current, const ConfigPayload& payload) {
  if (payload.Enabled) current.Enabled = *payload.Enabled;
  if (!payload.Protocol.empty()) current.Protocol = payload.Protocol;
  if (!payload.Port.empty()) current.Port = payload.Port;
  if (payload.Baud > 0) current.Baud = payload.Baud;
  // Tested for presence, not value: a posted 0 replaces an offset of 1.5, while a posted baud of 0
  // keeps the old rate.
  if (payload.TareOffsetG) current.TareOffsetG = *payload.TareOffsetG;
  if (!payload.UnitOverride.empty()) current.UnitOverride = payload.UnitOverride;
  return current;
}

bool HasQueryParam(std::string_view query, std::string_view name) {
  while (!query.empty()) {
    const std::size_t amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    query.remove_prefix(amp == std::string_view::npos ? query.size() : amp + 1);
    if (pair.empty()) continue;
    // "x=1&stable" gives the keys "x" and "stable": without '=' the whole pair is the key. A key
    // that cannot be unescaped is passed over.
    auto key = urlx::QueryUnescape(pair.substr(0, pair.find('=')));
    if (key && *key == name) return true;
  }
  return false;
}

}  // namespace qb::scale
