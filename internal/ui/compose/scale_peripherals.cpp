/*
 * Turns the scale module's current settings and mode into at most one entry for the heartbeat.
 */
#include "internal/ui/compose/scale_peripherals.h"

#include "internal/scale/module.h"

namespace qb::compose {

std::vector<connect::Peripheral> scalePeripherals(const scale::Module* module) {
  if (module == nullptr) return {};
  const scale::Config settings = module->Config();
  if (!settings.Enabled) return {};
  const std::string mode = module->Mode();
  std::string name = "Scale (manual entry)";
  if (mode != scale::kModeMock) {
    // Protocol nci_7800 on port /dev/ttyS0 gives "Scale (nci_7800) on /dev/ttyS0"; with an empty
    // port it ends after the bracket.
    name = "Scale (" + settings.Protocol + ")";
    if (!settings.Port.empty()) name += " on " + settings.Port;
  }
  return {{.Kind = "scale", .Name = std::move(name), .Connected = mode != scale::kModeUnconfigured}};
}

}  // namespace qb::compose
