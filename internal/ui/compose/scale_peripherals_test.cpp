/*
 * Runs the peripheral listing against real scale modules, with a pseudo-terminal as the port that
 * can be opened. Each case lays a few keys over the default configuration, builds a module from
 * them and compares the entry's name and connection state, folded into one string.
 */
#include "internal/ui/compose/scale_peripherals.h"

#include <gtest/gtest.h>

#include "internal/clock/real_clock.h"
#include "internal/config/defaults.h"
#include "internal/config/file_provider.h"
#include "internal/scale/module.h"
#include "internal/scale/registry.h"
#include "internal/scale/testing/pty_scale.h"

namespace qb::compose {
namespace {

TEST(ScalePeripheralsTest, TheScaleIsListedWhenEnabledAndConnectedWhenItHasADriver) {
  scale::testing::PtyScale pty;
  clock::RealClock clock;
  struct Case {
    std::string name;
    std::vector<std::pair<std::string, config::Value>> keys;
    std::string want;  // "<name> connected|disconnected"; empty for no entry
  };
  // The disabled case has a usable port, so only the flag can keep it off the list. /dev/null
  // exists but is no terminal, so the scale is listed with its port yet disconnected. The unknown
  // protocol yields no entry although its keys enable the scale.
  const std::vector<Case> cases = {
      {"disabled", {{"scale.enabled", false}, {"scale.port", pty.Path()}}, ""},
      {"the mock", {{"scale.enabled", true}}, "Scale (manual entry) connected"},
      {"the NCI 7800 on its port",
       {{"scale.enabled", true}, {"scale.protocol", std::string("nci_7800")}, {"scale.port", pty.Path()}},
       "Scale (nci_7800) on " + pty.Path() + " connected"},
      {"the NCI 7800 without a port",
       {{"scale.enabled", true}, {"scale.protocol", std::string("nci_7800")}},
       "Scale (nci_7800) disconnected"},
      {"a port that does not open",
       {{"scale.enabled", true}, {"scale.protocol", std::string("nci_7800")}, {"scale.port", std::string("/dev/null")}},
       "Scale (nci_7800) on /dev/null disconnected"},
      {"no driver, so the default settings", {{"scale.enabled", true}, {"scale.protocol", std::string("weird")}}, ""},
  };
  for (const Case& c : cases) {
    config::Store store;
    config::LoadDefaults(store);
    // Keys given by a case replace the defaults; the others keep their default value.
    for (const auto& [key, value] : c.keys) store.insert_or_assign(key, value);
    auto module = scale::NewModule(config::NewProvider(std::move(store), ""), scale::NewBuiltinRegistry(clock),
                                   logging::Discard(), clock);
    const std::vector<connect::Peripheral> listed = scalePeripherals(module.get());
    if (c.want.empty()) {
      EXPECT_TRUE(listed.empty()) << c.name;
      continue;
    }
    // This must be an ASSERT, since the next lines read listed[0], which an empty list doesn't
    // have.
    ASSERT_EQ(listed.size(), 1u) << c.name;
    EXPECT_EQ(listed[0].Kind, "scale") << c.name;
    EXPECT_EQ(listed[0].Name + (listed[0].Connected ? " connected" : " disconnected"), c.want) << c.name;
  }
  // The table always builds a module, so the null case is checked apart from it.
  EXPECT_TRUE(scalePeripherals(nullptr).empty());
}

}  // namespace
}  // namespace qb::compose
