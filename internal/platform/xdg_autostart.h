#pragma once

#include <filesystem>
#include <string>

#include "internal/platform/autostart_file.h"

namespace qb::platform {

// Launch at login through an XDG autostart entry:
// $XDG_CONFIG_HOME/autostart/<label>.desktop (~/.config when that is unset).
class XdgAutoStart final : public AutoStartFile {
 public:
  explicit XdgAutoStart(const std::string& label);

 protected:
  [[nodiscard]] Result<std::filesystem::path> FilePath() const override;
  std::string Content(const std::string& executable) const override;
  std::string DirStep() const override { return "create autostart dir"; }

 private:
  std::string label_;
  std::filesystem::path below_config_;  // autostart/<label>.desktop
};

}  // namespace qb::platform
