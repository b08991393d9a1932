/*
 * Moves the scale's settings between the configuration provider, the struct and JSON. Load starts
 * from the struct's defaults and replaces a value only if the stored one is usable, while Save and
 * Encode write the fields as they stand. A baud of 0 can thus be saved, but loads as 9600.
 */
#include "internal/scale/config.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "internal/base/text.h"
#include "internal/config/provider.h"
#include "internal/config/value.h"
#include "internal/jsonx/writer.h"

namespace qb::scale {

Config Load(const config::Provider& cfg) {
  Config scale;
  // Asked for first, so that a key that is not set leaves the default in place.
  if (cfg.Get("scale.enabled")) scale.Enabled = cfg.GetBool("scale.enabled");
  if (std::string protocol = cfg.GetString("scale.protocol"); !protocol.empty()) {
    scale.Protocol = AsciiLower(TrimSpace(protocol));
  }
  scale.Port = cfg.GetString("scale.port");
  // Checked while still 64 bits wide; 2147483648 would not fit an int and leaves the default.
  if (const std::int64_t baud = cfg.GetInt("scale.baud"); baud > 0 && baud <= std::numeric_limits<int>::max()) {
    scale.Baud = static_cast<int>(baud);
  }
  // NaN already fails the comparison with 0, so isfinite is there for infinity.
  if (const double tare = cfg.GetFloat("scale.tare_offset_grams"); tare > 0 && std::isfinite(tare)) {
    scale.TareOffsetG = tare;
  }
  if (std::string unit = cfg.GetString("scale.unit_override"); !unit.empty()) scale.UnitOverride = AsciiLower(unit);
  return scale;
}

Status Save(const Config& scale, config::WritableProvider& cfg) {
  return cfg.SetMany({{"scale.enabled", scale.Enabled},
                      {"scale.protocol", scale.Protocol},
                      {"scale.port", scale.Port},
                      {"scale.baud", std::int64_t{scale.Baud}},
                      {"scale.tare_offset_grams", scale.TareOffsetG},
                      {"scale.unit_override", scale.UnitOverride}});
}

std::string Encode(const Config& scale) {
  jsonx::Writer out;
  out.BeginObject();
  out.Key("Enabled");
  out.Bool(scale.Enabled);
  out.Key("Protocol");
  out.String(scale.Protocol);
  out.Key("Port");
  out.String(scale.Port);
  out.Key("Baud");
  out.Int(scale.Baud);
  out.Key("TareOffsetG");
  out.Number(config::ShortestFloat(scale.TareOffsetG));
  out.Key("UnitOverride");
  out.String(scale.UnitOverride);
  out.EndObject();
  return out.Take();
}

}  // namespace qb::scale
