/*
 * Builds path error texts and finds the user's folders, the configuration folder falling back on
 * the home folder.
 */
#include "internal/platform/fs_util.h"

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>

#include <fmt/format.h>

#include "internal/platform/appid/appid.h"

namespace qb::platform {

namespace fs = std::filesystem;

Error PathError(std::string_view op, const fs::path& path, int error) {
  return Error(fmt::format("{} {}: {}", op, path.string(), std::generic_category().message(error)));
}

Result<fs::path> UserHomeDir() {
  std::string home = appid::HomeDir();
  if (home.empty()) return Fail("user home dir: home directory is not known");
  return fs::path(home);
}

Result<fs::path> UserConfigDir() {
  // An empty value fails this test too, its first character being the terminator, so unset, empty
  // and relative values all go on to the home folder.
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && config[0] == '/') return fs::path(config);
  auto home = UserHomeDir();
  if (!home) return Fail(home.error());
  return *home / ".config";
}

}  // namespace qb::platform
