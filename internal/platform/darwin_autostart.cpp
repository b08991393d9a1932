/*
 * Supplies the launch agent's path and property list to the shared file handling; the same label
 * names the file and goes into its content.
 */
#include "internal/platform/darwin_autostart.h"

#include "internal/platform/launch_agent.h"

namespace qb::platform {

DarwinAutoStart::DarwinAutoStart(const std::string& label)
    : label_(label), below_home_(std::filesystem::path("Library") / "LaunchAgents" / (label + ".plist")) {}

Result<std::filesystem::path> DarwinAutoStart::FilePath() const {
  auto home = UserHomeDir();
  if (!home) return Fail(home.error());
  // Only the part below the home directory is fixed at construction.
  return *home / below_home_;
}

std::string DarwinAutoStart::Content(const std::string& executable) const {
  return LaunchAgentPlist(label_, executable);
}

}  // namespace qb::platform
