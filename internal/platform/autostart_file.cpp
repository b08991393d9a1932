#include "internal/platform/autostart_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "internal/platform/executable.h"
#include "internal/platform/fs_util.h"

namespace qb::platform {
namespace {

namespace fs = std::filesystem;

[[nodiscard]] Status WriteFile(const fs::path& path, std::string_view content, mode_t mode) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return Fail(PathError("open", path, errno));
  std::size_t written = 0;
  while (written < content.size()) {
    ssize_t n = ::write(fd, content.data() + written, content.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int error = errno;
      ::close(fd);
      return Fail(PathError("write", path, error));
    }
    written += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) return Fail(PathError("close", path, errno));
  return Ok();
}

}  // namespace

Result<bool> AutoStartFile::IsEnabled() {
  auto path = FilePath();
  if (!path) return Fail(path.error());
  struct stat info;
  if (::stat(path->c_str(), &info) == 0) return true;
  if (errno == ENOENT) return false;
  return Fail(PathError("stat", *path, errno));
}

Status AutoStartFile::Enable() {
  auto path = FilePath();
  if (!path) return Fail(path.error());
  auto executable = ExecutablePath();
  if (!executable) return FailWrap(executable.error(), "get executable path");
  if (auto made = MakeDirs(path->parent_path(), 0755); !made) return FailWrap(made.error(), DirStep());
  return WriteFile(*path, Content(*executable), 0644);
}

Status AutoStartFile::Disable() {
  auto path = FilePath();
  if (!path) return Fail(path.error());
  if (::unlink(path->c_str()) == 0 || errno == ENOENT) return Ok();
  return Fail(PathError("remove", *path, errno));
}

}  // namespace qb::platform
