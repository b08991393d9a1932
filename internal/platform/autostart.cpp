#include "internal/platform/autostart.h"

#include "internal/platform/appid/appid.h"
#ifdef __APPLE__
#include "internal/platform/darwin_autostart.h"
#else
#include "internal/platform/xdg_autostart.h"
#endif

namespace qb::platform {
namespace {

// One fixed identifier for every build, so an upgrade finds its own entry.
constexpr const char* kLabelBase = "com.quarnbrenk.runtime";

// The label of the profile in force when the process started.
const std::string kStartLabel = AutostartLabel();

}  // namespace

std::string AutostartLabel() {
  std::string profile = appid::Profile();
  return profile.empty() ? kLabelBase : std::string(kLabelBase) + "." + profile;
}

std::unique_ptr<AutoStartManager> NewAutoStartManager() {
#ifdef __APPLE__
  return std::make_unique<DarwinAutoStart>(kStartLabel);
#else
  return std::make_unique<XdgAutoStart>(kStartLabel);
#endif
}

}  // namespace qb::platform
