#include "internal/platform/singleinstance/lock_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

namespace qb::singleinstance::lockfile {
namespace {

// Replacing the file takes a holder's release or a stale cleaning each time;
// more in a row than this means something else keeps deleting it.
constexpr int kMaxOpenAttempts = 8;

std::string ErrnoText(int error) { return std::strerror(error); }

}  // namespace

[[nodiscard]] Result<Attempt> TryLock(int fd) {
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return Attempt::kAcquired;
  if (errno == EWOULDBLOCK) return Attempt::kHeld;
  return Fail(ErrnoText(errno));
}

[[nodiscard]] Result<bool> IsAt(int fd, const std::string& path) {
  struct stat opened, named;
  if (::fstat(fd, &opened) != 0) return Fail(ErrnoText(errno));
  if (::stat(path.c_str(), &named) != 0) {
    if (errno == ENOENT) return false;
    return Fail(ErrnoText(errno));
  }
  return opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

[[nodiscard]] Result<int> OpenLocked(const std::string& path, const Gap& gap) {
  for (int attempt = 0; attempt < kMaxOpenAttempts; ++attempt) {
    // Never through a link: a link put in its place could make the holder
    // truncate and write into any file the user may write.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0 && errno == ELOOP) {
      return Fail(fmt::format("open lock file: {} is a symbolic link, not a lock file of this program", path));
    }
    if (fd < 0) return Fail("open lock file: " + ErrnoText(errno));
    if (gap) gap();
    auto locked = TryLock(fd);
    if (!locked) {
      ::close(fd);
      return FailWrap(locked.error(), "lock file");
    }
    if (*locked == Attempt::kHeld) {
      ::close(fd);
      return -1;
    }
    auto current = IsAt(fd, path);
    if (current && *current) return fd;
    ::close(fd);
    if (!current) return FailWrap(current.error(), "lock file");
  }
  return Fail(fmt::format("lock file: {} was replaced while its lock was taken, {} times in a row", path,
                          kMaxOpenAttempts));
}

[[nodiscard]] Result<Removal> UnlinkIfUnlocked(const std::string& path, const Gap& gap) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return Fail(ErrnoText(errno));
  if (gap) gap();
  auto removal = [&]() -> Result<Removal> {
    auto locked = TryLock(fd);
    if (!locked) return Fail(locked.error());
    if (*locked == Attempt::kHeld) return Removal::kHeld;
    auto current = IsAt(fd, path);
    if (!current) return Fail(current.error());
    if (!*current) return Removal::kReplaced;
    if (::unlink(path.c_str()) != 0) return Fail(ErrnoText(errno));
    return Removal::kRemoved;
  }();
  ::close(fd);
  return removal;
}

}  // namespace qb::singleinstance::lockfile
