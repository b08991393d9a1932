/*
 * Works out where a label's autostart entry belongs and what it holds; nothing here writes the
 * file.
 */
#include "internal/platform/xdg_autostart.h"

#include "internal/platform/desktop_entry.h"

namespace qb::platform {

XdgAutoStart::XdgAutoStart(const std::string& label)
    : label_(label), below_config_(std::filesystem::path("autostart") / (label + ".desktop")) {}

// Looks up the config directory on each call and passes its error on.
Result<std::filesystem::path> XdgAutoStart::FilePath() const {
  auto config = UserConfigDir();
  if (!config) return Fail(config.error());
  return *config / below_config_;
}

std::string XdgAutoStart::Content(const std::string& executable) const {
  return AutostartDesktopEntry(label_, executable);
}

}  // namespace qb::platform
