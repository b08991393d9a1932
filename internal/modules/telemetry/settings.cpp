/*
 * Builds the crash-reporting settings from their configuration section, filling gaps from the
 * declared defaults.
 */
#include "internal/modules/telemetry/settings.h"

#include "internal/config/keys.h"
#include "internal/config/provider.h"

namespace qb::telemetry {

Settings Settings::FromConfig(const config::Provider& section) {
  Settings settings{.DSN = section.GetString("dsn"),
                    .Environment = section.GetString("environment"),
                    .SampleRate = section.GetFloat("sample_rate")};
  if (settings.Environment.empty()) settings.Environment = config::TextOf(config::DefaultOf("telemetry.environment"));
  // Rates out of range are replaced, not clamped: both 0 and 1.5 give the default, while exactly 1
  // is kept.
  if (settings.SampleRate <= 0 || settings.SampleRate > 1) {
    settings.SampleRate = config::ToFloat(config::DefaultOf("telemetry.sample_rate"));
  }
  return settings;
}

}  // namespace qb::telemetry
