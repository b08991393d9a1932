#include "internal/fsx/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include <fmt/format.h>

namespace qb::fsx {

const Error ErrCreateTemporary = Error::Sentinel("create temporary file");
const Error ErrReadOnly = Error::Sentinel("file is read-only");

namespace {

std::string ErrnoText() { return std::error_code(errno, std::generic_category()).message(); }

Error OsError(std::string_view op, std::string_view path) {
  return Error(fmt::format("{} {}: {}", op, path, ErrnoText()));
}

[[nodiscard]] Status WriteAll(int fd, std::string_view data, const std::string& path) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(OsError("write", path));
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return Ok();
}

// Gives the open file `mode` and `data`, syncs it and closes it; on failure
// it is closed and removed.
[[nodiscard]] Status FillAndClose(int fd, const std::string& path, std::string_view data, mode_t mode) {
  auto abandon = [&](Error error) {
    ::close(fd);
    ::unlink(path.c_str());
    return Fail(std::move(error));
  };
  if (::fchmod(fd, mode) != 0) return abandon(OsError("chmod", path));
  if (auto written = WriteAll(fd, data, path); !written) return abandon(written.error());
  if (::fsync(fd) != 0) return abandon(OsError("sync", path));
  if (::close(fd) != 0) {
    Error error = OsError("close", path);
    ::unlink(path.c_str());
    return Fail(error);
  }
  return Ok();
}

// Makes a rename durable; a folder that cannot be synced is no reason to
// report the write as failed, since the rename itself has happened.
void SyncDir(const std::string& dir) {
  int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// The process's file-creation mask. Linux shows it in /proc without changing
// it; setting it to read it back would race with other threads creating files.
mode_t CurrentUmask() {
  if (auto status = ReadFile("/proc/self/status")) {
    const std::string_view text = *status;
    if (const std::size_t at = text.find("\nUmask:"); at != std::string_view::npos) {
      return static_cast<mode_t>(std::strtoul(text.data() + at + 8, nullptr, 8));
    }
  }
  const mode_t mask = ::umask(022);
  ::umask(mask);
  return mask;
}

// Links followed before giving up, as the kernel does (its MAXSYMLINKS).
constexpr int kMaxLinkHops = 40;

// The file a chain of symbolic links at `path` ends at (which need not
// exist); `path` itself when it is no link.
[[nodiscard]] Result<std::string> LinkTarget(const std::string& path) {
  std::filesystem::path at = path;
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    struct stat info {};
    if (::lstat(at.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return at.string();
    std::error_code error;
    std::filesystem::path next = std::filesystem::read_symlink(at, error);
    if (error) return Fail(Error(fmt::format("read link {}: {}", at.string(), error.message())));
    at = next.is_absolute() ? next : at.parent_path() / next;
  }
  return Fail(Error(fmt::format("read link {}: {}", path, std::error_code(ELOOP, std::generic_category()).message())));
}

}  // namespace

[[nodiscard]] Result<std::string> ReadFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Fail(OsError("open", path));
  std::string data;
  char buf[8192];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      Error error = OsError("read", path);
      ::close(fd);
      return Fail(error);
    }
    if (n == 0) break;
    data.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return data;
}

[[nodiscard]] Status WriteFileSynced(const std::string& path, std::string_view data, mode_t mode) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return Fail(OsError("open", path));
  return FillAndClose(fd, path, data, mode);
}

[[nodiscard]] Status WriteFileAtomic(const std::string& path, std::string_view data, mode_t mode) {
  std::string dir = std::filesystem::path(path).parent_path().string();
  std::vector<char> temp(path.begin(), path.end());
  for (char c : std::string_view(".tmp-XXXXXX")) temp.push_back(c);
  temp.push_back('\0');
  int fd = ::mkstemp(temp.data());
  if (fd < 0) return Fail(ErrCreateTemporary.Retexted(OsError("create temporary file for", path).Message()));
  std::string temp_path(temp.data());
  if (auto filled = FillAndClose(fd, temp_path, data, mode); !filled) return filled;
  if (::rename(temp_path.c_str(), path.c_str()) != 0) {
    Error error = OsError("rename to", path);
    ::unlink(temp_path.c_str());
    return Fail(error);
  }
  SyncDir(dir);
  return Ok();
}

[[nodiscard]] Status WriteFileAtomicUnderUmask(const std::string& path, std::string_view data, mode_t mode) {
  return WriteFileAtomic(path, data, mode & ~CurrentUmask());
}

[[nodiscard]] Status RewriteFileAtomic(const std::string& path, std::string_view data, mode_t mode) {
  auto target = LinkTarget(path);
  if (!target) return Fail(target.error());
  struct stat info {};
  if (::stat(target->c_str(), &info) != 0) {
    if (errno != ENOENT) return Fail(OsError("stat", *target));
    return WriteFileAtomic(*target, data, mode);
  }
  // Replacing the file needs only its folder to be writable, so its own
  // permission is asked for, as writing it in place would.
  if (::faccessat(AT_FDCWD, target->c_str(), W_OK, AT_EACCESS) != 0) {
    if (errno == EACCES || errno == EPERM || errno == EROFS) {
      return Fail(ErrReadOnly.Retexted(fmt::format("write {}: {}", *target, ErrReadOnly.Message())));
    }
    return Fail(OsError("access", *target));
  }
  return WriteFileAtomic(*target, data, info.st_mode & mode & 07777);
}

[[nodiscard]] Status MakeDirs(const std::string& dir, mode_t mode) {
  if (dir.empty()) return Ok();  // the working directory
  std::filesystem::path partial;
  for (const auto& part : std::filesystem::path(dir)) {
    partial /= part;
    if (part.empty() || part == "/" || part == "." || part == "..") continue;
    if (::mkdir(partial.c_str(), mode) == 0) continue;
    if (errno != EEXIST) return Fail(OsError("mkdir", partial.string()));
    // Something is there already: it must be a folder, or lead to one.
    struct stat info {};
    if (::stat(partial.c_str(), &info) != 0) return Fail(OsError("mkdir", partial.string()));
    if (!S_ISDIR(info.st_mode)) return Fail(Error(fmt::format("mkdir {}: not a directory", partial.string())));
  }
  return Ok();
}

}  // namespace qb::fsx
