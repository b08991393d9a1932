#include "internal/platform/selfupdate/tarball_updater.h"

#include <fmt/format.h>
#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <utility>

#include "internal/platform/executable.h"
#include "internal/platform/selfupdate/folder_swap.h"
#include "internal/platform/selfupdate/tool_run.h"
#include "internal/utf8/quote.h"

namespace qb::selfupdate {
namespace {

namespace fs = std::filesystem;

[[nodiscard]] Result<std::string> InstalledFolder(const std::string& configured) {
  if (!configured.empty()) {
    fs::path folder = fs::path(configured).lexically_normal();
    return (folder.has_filename() ? folder : folder.parent_path()).string();
  }
  auto executable = platform::ExecutablePath();
  if (!executable) return Fail(executable.error());
  return fs::path(*executable).parent_path().string();
}

// The whole folder is replaced and the old one deleted, so it must be the
// program's own, laid out as the archive lays it out: named after the program
// and holding it. A folder the program merely sits in (~/bin) is left alone.
[[nodiscard]] Status CheckOwnFolder(const fs::path& installed) {
  if (installed.filename() != kProgramFolder) {
    return Fail(fmt::format("refusing to install into {}: the program's folder must be its own, named {}",
                            utf8::Quote(installed.string()), utf8::Quote(kProgramFolder)));
  }
  std::error_code error;
  if (fs::symlink_status(installed / kProgramName, error).type() != fs::file_type::regular) {
    return Fail(fmt::format("refusing to install into {}: it does not hold the program {}",
                            utf8::Quote(installed.string()), utf8::Quote(kProgramName)));
  }
  return Ok();
}

// A new folder beside `installed`, so that the swap is a rename within one
// file system.
[[nodiscard]] Result<std::string> MakeStagingFolder(const fs::path& installed) {
  std::string pattern = (installed.parent_path() / ".quarn-brenk-update-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return Fail(fmt::format("mkdtemp {}: {}", pattern, std::strerror(errno)));
  return pattern;
}

[[nodiscard]] Status CheckUnpacked(const fs::path& folder) {
  std::error_code error;
  auto status = fs::symlink_status(folder, error);
  if (status.type() != fs::file_type::directory) {
    return Fail(fmt::format("program folder \"{}\" not found in archive (got err={})", kProgramFolder,
                            error ? error.message() : "<nil>"));
  }
  if (fs::symlink_status(folder / kProgramName, error).type() != fs::file_type::regular) {
    return Fail(fmt::format("program \"{}\" not found in the program folder", kProgramName));
  }
  return Ok();
}

}  // namespace

TarballSelfUpdater::TarballSelfUpdater(TarballOptions options) : options_(std::move(options)) {}

Status TarballSelfUpdater::Apply(const std::string& archive, const Relaunch& relaunch) {
  std::error_code error;
  if (!fs::exists(archive, error)) {
    return Fail(fmt::format("artifact missing: stat {}: {}", archive,
                            error ? error.message() : std::strerror(ENOENT)));
  }
  auto installed = InstalledFolder(options_.install_dir);
  if (!installed) return FailWrap(installed.error(), "find installed program");
  if (auto s = CheckOwnFolder(*installed); !s) return s;
  auto staging = MakeStagingFolder(*installed);
  if (!staging) return FailWrap(staging.error(), "create staging folder");
  // Whatever happens below, the staging folder (with the previous program
  // after a successful swap) goes.
  auto clean_up = [&] { fs::remove_all(*staging, error); };

  process::Command unpack{.program = "tar",
                          .args = {"--extract", "--gzip", "--file=" + archive, "--directory=" + *staging,
                                   "--no-same-owner"}};
  if (auto s = RunTool(unpack, "unpack archive"); !s) {
    clean_up();
    return s;
  }
  fs::path unpacked = fs::path(*staging) / kProgramFolder;
  if (auto s = CheckUnpacked(unpacked); !s) {
    clean_up();
    return s;
  }
  if (auto s = SwapIntoPlace(unpacked.string(), *installed, (fs::path(*staging) / "previous").string()); !s) {
    clean_up();
    return FailWrap(s.error(), "install program folder");
  }
  clean_up();
  return RelaunchAndExit((fs::path(*installed) / kProgramName).string(), relaunch, options_.control);
}

}  // namespace qb::selfupdate
