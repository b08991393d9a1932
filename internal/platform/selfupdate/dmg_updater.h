#pragma once

#include "internal/platform/selfupdate/relaunch.h"
#include "internal/platform/selfupdate/self_updater.h"

namespace qb::selfupdate {

inline constexpr const char* kBundleName = "Quarn Brenk.app";
inline constexpr const char* kInstalledBundle = "/Applications/Quarn Brenk.app";

// Installs a disk image holding the application bundle: the image is
// mounted, the bundle copied beside the installed one, cleared of the
// quarantine attribute and swapped into place, and the image detached.
class DmgSelfUpdater final : public SelfUpdater {
 public:
  explicit DmgSelfUpdater(ProcessControl control = {});
  [[nodiscard]] Status Apply(const std::string& image, const Relaunch& relaunch) override;

 private:
  ProcessControl control_;
};

}  // namespace qb::selfupdate
