/*
 * Decides through /proc whether a PID belongs to a given program that has a given file open; the
 * executable's name and an open descriptor must both match.
 */
#include "internal/platform/singleinstance/holder_check.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

namespace qb::singleinstance {
namespace fs = std::filesystem;
namespace {

// The executable's file name; a program replaced on disk since it started
// still counts under its name.
std::string ProgramNameOf(const fs::path& exe_link) {
  std::error_code ec;
  fs::path target = fs::read_symlink(exe_link, ec);
  if (ec) return "";
  std::string name = target.filename().string();
  constexpr std::string_view kDeleted = " (deleted)";
  if (name.ends_with(kDeleted)) name.resize(name.size() - kDeleted.size());
  return name;
}

}  // namespace

std::string OwnProgramName() { return ProgramNameOf("/proc/self/exe"); }

bool IsProgramHolding(pid_t pid, std::string_view program, const std::string& path) {
  const fs::path proc = fs::path("/proc") / std::to_string(pid);
  // An empty name is refused first: ProgramNameOf also gives "" for a link it cannot read, and the
  // two would compare equal.
  if (program.empty() || ProgramNameOf(proc / "exe") != program) return false;
  struct stat lock {};
  if (::stat(path.c_str(), &lock) != 0) return false;
  std::error_code ec;
  for (fs::directory_iterator it(proc / "fd", ec), end; !ec && it != end; it.increment(ec)) {
    struct stat opened {};
    // Device and inode together identify a file, whatever path the descriptor was opened through.
    if (::stat(it->path().c_str(), &opened) == 0 && opened.st_dev == lock.st_dev && opened.st_ino == lock.st_ino) {
      return true;
    }
  }
  return false;
}

}  // namespace qb::singleinstance
