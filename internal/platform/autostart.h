#pragma once

#include <memory>
#include <string>

#include "internal/base/error.h"

// Launch at login, one entry per profile.
namespace qb::platform {

class AutoStartManager {
 public:
  virtual ~AutoStartManager() = default;
  // Removes the login entry; one that is already gone is not an error.
  [[nodiscard]] virtual Status Disable() = 0;
  // Writes (or replaces) the login entry for the running executable. It takes
  // effect at the next login; the running program is not affected.
  [[nodiscard]] virtual Status Enable() = 0;
  // True when the login entry exists.
  [[nodiscard]] virtual Result<bool> IsEnabled() = 0;
};

// The login entry's label for the profile in force now: the base identifier
// for production, "<base>.<profile>" for any other profile.
std::string AutostartLabel();

// This platform's form (a launch agent on macOS, an XDG autostart entry
// elsewhere), for the label formed when the process started, so a profile
// change in the environment later does not move the entry.
std::unique_ptr<AutoStartManager> NewAutoStartManager();

}  // namespace qb::platform
