#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/logging/logger.h"

namespace qb::scale {
class Driver;
class Module;
}  // namespace qb::scale

// The scale screen's actions, each run on a background task with the
// editors' texts as they were at the click. They touch no widget: what they
// return is applied by the next frame.
namespace qb::hardware {

// How long a test read may take.
inline constexpr auto kTestReadLimit = std::chrono::milliseconds(1500);

// How an action ended: its error, else its status.
struct ScaleOutcome {
  std::string Status;
  std::string Error;

  friend bool operator==(const ScaleOutcome&, const ScaleOutcome&) = default;
};

// The settings as the screen shows them.
struct ScaleSettingsFields {
  bool Enabled = false;
  std::string Protocol, Port, Tare;
};

// Saves the settings over the defaults, so that the baud and the unit
// override go back to theirs, and rebuilds the driver. A tare that is not a
// number saves nothing.
ScaleOutcome SaveScaleSettings(scale::Module& module, const ScaleSettingsFields& fields, const logging::Logger& logger);

// Sets the mock's reading, stable, in the unit typed ("kg" when none).
ScaleOutcome SetManualWeight(scale::Module& module, std::string_view weight, std::string_view unit);

// A reading of the current driver within kTestReadLimit.
ScaleOutcome TestRead(const qb::Context& ctx, scale::Module& module);

// Tare or zero of the current driver, told by `name` ("tare", "zero").
using DriverAction = Status (scale::Driver::*)();
ScaleOutcome RunDriverAction(scale::Module& module, std::string_view name, DriverAction action);

// The tare in grams as its editor shows it ("0", "12.5").
std::string TareText(double grams);

}  // namespace qb::hardware
