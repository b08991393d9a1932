#pragma once

#include <filesystem>
#include <string>

#include "internal/base/error.h"
#include "internal/platform/autostart.h"
#include "internal/platform/fs_util.h"

namespace qb::platform {

// A login entry kept as one file per label. The forms differ only in where
// the file lives and what it says; existence, writing and removal are shared.
class AutoStartFile : public AutoStartManager {
 public:
  [[nodiscard]] Status Disable() override;
  [[nodiscard]] Status Enable() override;
  [[nodiscard]] Result<bool> IsEnabled() override;

 protected:
  // The entry's full path; the folders above it are looked up on every call.
  [[nodiscard]] virtual Result<std::filesystem::path> FilePath() const = 0;
  // The entry's text for the given absolute executable path.
  virtual std::string Content(const std::string& executable) const = 0;
  // The step named when the entry's folder cannot be created.
  virtual std::string DirStep() const = 0;
};

}  // namespace qb::platform
