/*
 * Turns the texts typed on the scale screen into calls on the scale module or its current driver,
 * and the result of each call into one message. Texts are trimmed and numbers parsed before the
 * module is called, so bad input returns early and changes nothing. A failure fills only Error and
 * a success only Status, which is how the caller tells them apart. No state is kept here between
 * calls.
 */
#include "internal/ui/panels/hardware/scale_actions.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <memory>
#include <optional>

#include "internal/base/text.h"
#include "internal/config/value.h"
#include "internal/scale/config.h"
#include "internal/scale/driver.h"
#include "internal/scale/module.h"
#include "internal/scale/reading.h"

namespace qb::hardware {
namespace {

ScaleOutcome Failed(std::string error) { return {.Status = {}, .Error = std::move(error)}; }
ScaleOutcome Done(std::string status) { return {.Status = std::move(status), .Error = {}}; }

// A decimal number, white space around it trimmed and one leading "+"
// allowed. NaN and the infinities are no weight: they read as nothing.
std::optional<double> ParseNumber(std::string_view text) {
  text = TrimSpace(text);
  // from_chars takes a leading minus but no plus, so "+2" has to lose its sign to read as 2.
  if (text.starts_with('+')) text.remove_prefix(1);
  double value = 0;
  const char* end = text.data() + text.size();
  const auto [at, failed] = std::from_chars(text.data(), end, value, std::chars_format::general);
  // from_chars stops at the first character it cannot use, so `at != end` is what turns down
  // "12kg". It also accepts "nan" and "inf", hence the isfinite test.
  if (text.empty() || failed != std::errc() || at != end || !std::isfinite(value)) return std::nullopt;
  return value;
}

}  // namespace

ScaleOutcome SaveScaleSettings(scale::Module& module, const ScaleSettingsFields& fields,
                               const logging::Logger& logger) {
  scale::Config settings;
  settings.Enabled = fields.Enabled;
  // A blank protocol keeps the default of scale::Config, while a blank port is stored blank.
  if (std::string_view protocol = TrimSpace(fields.Protocol); !protocol.empty()) settings.Protocol = protocol;
  settings.Port = TrimSpace(fields.Port);
  if (!TrimSpace(fields.Tare).empty()) {
    std::optional<double> tare = ParseNumber(fields.Tare);
    if (!tare) return Failed("Tare must be a number");
    settings.TareOffsetG = *tare;
  }
  if (Status saved = module.SaveAndReconfigure(settings); !saved) return Failed(saved.error().Message());
  logger.Info("scale config saved", {{"protocol", settings.Protocol}});
  return Done(fmt::format("Saved (protocol={})", settings.Protocol));
}

ScaleOutcome SetManualWeight(scale::Module& module, std::string_view weight, std::string_view unit) {
  std::optional<double> value = ParseNumber(weight);
  if (!value) return Failed("Weight must be a number");
  std::string typedUnit(TrimSpace(unit));
  if (typedUnit.empty()) typedUnit = "kg";
  // `true` marks the reading stable.
  if (Status set = module.SetManualWeight(*value, typedUnit, true); !set) return Failed(set.error().Message());
  return Done(fmt::format("Manual weight set: {} {}", config::ShortestFloat(*value), typedUnit));
}

ScaleOutcome TestRead(const qb::Context& ctx, scale::Module& module) {
  // This shared pointer keeps the driver alive until the read returns, even if the module drops it
  // meanwhile.
  std::shared_ptr<scale::Driver> driver = module.Driver();
  if (!driver) return Failed(scale::ErrNotConfigured.Message());
  auto [bounded, cancel] = WithTimeout(ctx, kTestReadLimit);
  scale::ReadResult read = driver->Read(bounded);
  cancel();
  if (read.error) return Failed(read.error->Message());
  return Done(fmt::format("Read: {} {} ({})", config::ShortestFloat(read.reading.Value), read.reading.Unit,
                          read.reading.Status));
}

ScaleOutcome RunDriverAction(scale::Module& module, std::string_view name, DriverAction action) {
  std::shared_ptr<scale::Driver> driver = module.Driver();
  if (!driver) return Failed(scale::ErrNotConfigured.Message());
  // Only a failure of the action itself carries the name, as in "tare: scale: not configured"; a
  // missing driver is told without it.
  if (Status done = ((*driver).*action)(); !done) return Failed(fmt::format("{}: {}", name, done.error().Message()));
  return Done(std::string(name) + " ok");
}

std::string TareText(double grams) { return config::ShortestFloat(grams); }

}  // namespace qb::hardware
