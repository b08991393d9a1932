/*
 * Replaces the installed application bundle with the one in a disk image, leaving the mounting,
 * copying and attribute work to command line tools. Apply mounts the image on a fresh temporary
 * folder, copies the bundle into a staging folder, swaps it in by renames and then relaunches. A
 * failure on the way returns early: the Mount destructor detaches the image, while the staging
 * folder is removed by explicit calls.
 */
#include "internal/platform/selfupdate/dmg_updater.h"

#include <fmt/format.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>

#include "internal/platform/selfupdate/folder_swap.h"
#include "internal/platform/selfupdate/tool_run.h"

namespace qb::selfupdate {
namespace {

namespace fs = std::filesystem;

[[nodiscard]] Result<std::string> MakeTempFolder(const fs::path& parent, const std::string& prefix) {
  std::string pattern = (parent / (prefix + "XXXXXX")).string();
  // mkdtemp writes the chosen name over the X's in place, so afterwards `pattern` is the path of
  // the new folder.
  if (::mkdtemp(pattern.data()) == nullptr) return Fail(fmt::format("mkdtemp {}: {}", pattern, std::strerror(errno)));
  return pattern;
}

fs::path TempRoot() {
  const char* tmp = std::getenv("TMPDIR");
  // A TMPDIR that is set but empty counts as unset; it would otherwise give a relative path.
  return tmp != nullptr && *tmp != '\0' ? fs::path(tmp) : fs::path("/tmp");
}

// The mounted image, detached and its mount point removed when this ends.
class Mount {
 public:
  explicit Mount(std::string point) : point_(std::move(point)) {}
  ~Mount() {
    // Best effort: a volume left mounted is harmless and gone at the next boot.
    (void)process::Run(Context::Background(), {.program = "hdiutil", .args = {"detach", point_, "-quiet"}});
    std::error_code ignored;
    fs::remove_all(point_, ignored);
  }
  // A copy would detach the same mount point a second time.
  Mount(const Mount&) = delete;
  Mount& operator=(const Mount&) = delete;
  const std::string& point() const { return point_; }

 private:
  std::string point_;
};

}  // namespace

DmgSelfUpdater::DmgSelfUpdater(ProcessControl control) : control_(std::move(control)) {}

Status DmgSelfUpdater::Apply(const std::string& image, const Relaunch& relaunch) {
  struct stat info;
  if (::stat(image.c_str(), &info) != 0) {
    return Fail(fmt::format("artifact missing: stat {}: {}", image, std::strerror(errno)));
  }
  auto mount_point = MakeTempFolder(TempRoot(), "quarn-brenk-dmg-");
  if (!mount_point) return FailWrap(mount_point.error(), "create mount point");
  process::Command attach{.program = "hdiutil",
                          .args = {"attach", image, "-mountpoint", *mount_point, "-nobrowse", "-quiet"}};
  // No Mount exists until the attach has succeeded, so a failure here has to remove the folder
  // itself.
  if (auto s = RunTool(attach, "mount DMG"); !s) {
    std::error_code ignored;
    fs::remove_all(*mount_point, ignored);
    return s;
  }

  {
    // The scope closes before the relaunch because the default exit is std::_Exit, which runs no
    // destructors and would leave the image mounted.
    Mount mount(*mount_point);
    fs::path bundle = fs::path(mount.point()) / kBundleName;
    int examined = ::stat(bundle.c_str(), &info);
    if (examined != 0 || !S_ISDIR(info.st_mode)) {
      // When stat succeeds but the entry is no directory, errno says nothing about it, so the
      // cause reads "<nil>".
      std::string cause = examined != 0 ? fmt::format("stat {}: {}", bundle.string(), std::strerror(errno)) : "<nil>";
      return Fail(fmt::format("app bundle \"{}\" not found in DMG (got err={})", kBundleName, cause));
    }
    // The new bundle is copied whole beside the installed one before the
    // installed one is touched, so a failed copy leaves it as it was.
    fs::path installed(kInstalledBundle);
    // A rename cannot cross file systems, so staging sits in /Applications and not under
    // TempRoot().
    auto staging = MakeTempFolder(installed.parent_path(), ".quarn-brenk-update-");
    if (!staging) return FailWrap(staging.error(), "create staging folder");
    std::error_code error;
    // After a successful swap the staging folder holds the old bundle as "previous", so this
    // deletes that as well.
    auto clean_up = [&] { fs::remove_all(*staging, error); };
    fs::path staged = fs::path(*staging) / kBundleName;
    if (auto s = RunTool({.program = "ditto", .args = {bundle.string(), staged.string()}}, "copy app bundle"); !s) {
      clean_up();
      return s;
    }
    // Best effort: a bundle still marked as downloaded only asks once more.
    (void)process::Run(Context::Background(),
                       {.program = "xattr", .args = {"-dr", "com.apple.quarantine", staged.string()}});
    if (auto s = SwapIntoPlace(staged.string(), installed.string(), (fs::path(*staging) / "previous").string()); !s) {
      clean_up();
      return FailWrap(s.error(), "install app bundle");
    }
    clean_up();
  }
  return RelaunchAndExit((fs::path(kInstalledBundle) / "Contents" / "MacOS" / "quarn-brenk").string(), relaunch,
                         control_);
}

}  // namespace qb::selfupdate
