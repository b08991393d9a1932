#pragma once

#include <string>

#include "internal/platform/selfupdate/relaunch.h"
#include "internal/platform/selfupdate/self_updater.h"

namespace qb::selfupdate {

// The archive holds the program's folder under this name at its top, with
// the program of the same name inside it.
inline constexpr const char* kProgramFolder = "quarn-brenk";
inline constexpr const char* kProgramName = "quarn-brenk";

struct TarballOptions {
  // The installed program's folder; empty: the folder of the running program.
  std::string install_dir;
  ProcessControl control;
};

// Installs a .tar.gz of the program's folder: unpacked into a staging folder
// beside the installed one, checked, swapped into place by renames, and the
// previous folder removed only once the new one is in place. The installed
// folder must be the program's own (named kProgramFolder, holding
// kProgramName); any other is refused untouched.
class TarballSelfUpdater final : public SelfUpdater {
 public:
  explicit TarballSelfUpdater(TarballOptions options = {});
  [[nodiscard]] Status Apply(const std::string& archive, const Relaunch& relaunch) override;

 private:
  TarballOptions options_;
};

}  // namespace qb::selfupdate
