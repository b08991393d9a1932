#include "internal/platform/executable.h"

#include <cstring>
#include <filesystem>
#include <system_error>

#ifdef __APPLE__
#include <mach-o/dyld.h>

#include <cstdint>
#else
#include <fmt/format.h>
#endif

namespace qb::platform {
namespace {

[[nodiscard]] Result<std::string> WorkingDir() {
  std::error_code error;
  auto dir = std::filesystem::current_path(error);
  if (error) return Fail("getwd: " + error.message());
  return dir.string();
}

// Taken at load time: a relative start path means relative to where the
// program was started, not to wherever it has moved since.
const Result<std::string> kStartDir = WorkingDir();

// The executable's path as the system reports it; "" when it reports none.
[[nodiscard]] Result<std::string> ReportedPath() {
#ifdef __APPLE__
  std::string buffer(1024, '\0');
  auto size = static_cast<std::uint32_t>(buffer.size());
  if (_NSGetExecutablePath(buffer.data(), &size) != 0) {
    buffer.assign(size, '\0');
    if (_NSGetExecutablePath(buffer.data(), &size) != 0) return std::string();
  }
  buffer.resize(std::strlen(buffer.c_str()));
  return buffer;
#else
  std::error_code error;
  auto target = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error == std::errc::no_such_file_or_directory) return std::string();
  if (error) return Fail(fmt::format("readlink /proc/self/exe: {}", error.message()));
  std::string path = target.string();
  // A program replaced on disk (by an update) still runs; its path is still the one to start.
  constexpr std::string_view kDeleted = " (deleted)";
  if (path.ends_with(kDeleted)) path.resize(path.size() - kDeleted.size());
  return path;
#endif
}

}  // namespace

[[nodiscard]] Result<std::string> ResolveExecutablePath(std::string_view reported, const Result<std::string>& start_dir) {
  if (reported.empty()) return Fail("cannot find executable path");
  if (reported.front() == '/') return std::string(reported);
  if (!start_dir) return Fail(start_dir.error());
  if (reported.size() > 2 && reported.starts_with("./")) reported.remove_prefix(2);
  return *start_dir + "/" + std::string(reported);
}

[[nodiscard]] Result<std::string> ExecutablePath() {
  auto reported = ReportedPath();
  if (!reported) return Fail(reported.error());
  return ResolveExecutablePath(*reported, kStartDir);
}

}  // namespace qb::platform
