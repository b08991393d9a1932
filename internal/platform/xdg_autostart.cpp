#include "internal/platform/xdg_autostart.h"

#include <cstdlib>

#include "internal/platform/desktop_entry.h"

namespace qb::platform {

XdgAutoStart::XdgAutoStart(const std::string& label)
    : label_(label), below_config_(std::filesystem::path("autostart") / (label + ".desktop")) {}

Result<std::filesystem::path> XdgAutoStart::FilePath() const {
  // A relative XDG_CONFIG_HOME is invalid and ignored.
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && config[0] == '/') {
    return std::filesystem::path(config) / below_config_;
  }
  auto home = UserHomeDir();
  if (!home) return Fail(home.error());
  return *home / ".config" / below_config_;
}

std::string XdgAutoStart::Content(const std::string& executable) const {
  return AutostartDesktopEntry(label_, executable);
}

}  // namespace qb::platform
