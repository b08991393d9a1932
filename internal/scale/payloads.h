#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "internal/base/error.h"
#include "internal/scale/config.h"

// The bodies the scale's routes take, and what they do to the settings.
namespace qb::scale {

// POST "/config": lower-case snake-case keys, any of them left out.
struct ConfigPayload {
  std::optional<bool> Enabled;
  std::string Protocol;
  std::string Port;
  std::int32_t Baud = 0;
  std::optional<double> TareOffsetG;
  std::string UnitOverride;
};

// POST "/manual-weight".
struct ManualWeightPayload {
  double Value = 0;
  std::string Unit;
  bool Stable = false;
};

// One JSON object each; the decoder's message on failure.
[[nodiscard]] Result<ConfigPayload> DecodeConfigPayload(std::string_view body);
[[nodiscard]] Result<ManualWeightPayload> DecodeManualWeightPayload(std::string_view body);

// `current` with what the payload sets: "enabled" and "tare_offset_grams"
// when present (whatever their value), the texts when not empty, the baud
// when above 0. So a port cannot be cleared this way.
Config Merged(Config current, const ConfigPayload& payload);

// Whether the query ("a=1&stable") has a parameter of that name, of any value.
bool HasQueryParam(std::string_view query, std::string_view name);

}  // namespace qb::scale
