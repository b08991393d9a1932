#pragma once

#include <filesystem>
#include <string>

#include "internal/platform/autostart_file.h"

namespace qb::platform {

// Launch at login through a per-user launch agent:
// ~/Library/LaunchAgents/<label>.plist, read by launchd at the next login.
class DarwinAutoStart final : public AutoStartFile {
 public:
  explicit DarwinAutoStart(const std::string& label);

 protected:
  [[nodiscard]] Result<std::filesystem::path> FilePath() const override;
  std::string Content(const std::string& executable) const override;
  std::string DirStep() const override { return "create LaunchAgents dir"; }

 private:
  std::string label_;
  std::filesystem::path below_home_;  // Library/LaunchAgents/<label>.plist
};

}  // namespace qb::platform
