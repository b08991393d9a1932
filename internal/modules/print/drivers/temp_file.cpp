#include "internal/modules/print/drivers/temp_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace qb::print {
namespace {

std::string ErrnoText(std::string_view op, const std::string& path, int error) {
  return std::string(op) + " " + path + ": " + std::strerror(error);
}

}  // namespace

Result<TempFile> TempFile::Create(std::string_view prefix, std::string_view suffix) {
  // TMPDIR as given: a folder that is missing makes the creation fail.
  const char* tmpdir = ::getenv("TMPDIR");
  std::filesystem::path dir = tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp";
  std::string path = (dir / (std::string(prefix) + "XXXXXX" + std::string(suffix))).string();
  int fd = ::mkostemps(path.data(), static_cast<int>(suffix.size()), O_CLOEXEC);
  if (fd < 0) return Fail(ErrnoText("open", path, errno));
  // mkostemps already asks for 0600; this makes it so whatever the umask.
  ::fchmod(fd, 0600);
  return TempFile(std::move(path), fd);
}

TempFile::TempFile(TempFile&& other) noexcept : path_(std::move(other.path_)), fd_(other.fd_) {
  other.path_.clear();
  other.fd_ = -1;
}

TempFile::~TempFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!path_.empty()) ::unlink(path_.c_str());
}

Status TempFile::Write(std::span<const std::uint8_t> data) {
  if (fd_ < 0) return Fail(ErrnoText("write", path_, EBADF));
  while (!data.empty()) {
    ssize_t n = ::write(fd_, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Fail(ErrnoText("write", path_, errno));
    data = data.subspan(static_cast<std::size_t>(n));
  }
  return Ok();
}

Status TempFile::Close() {
  if (fd_ < 0) return Ok();
  int rc = ::close(fd_);
  fd_ = -1;
  // A failed close still releases the descriptor; only report it.
  if (rc != 0 && errno != EINTR) return Fail(ErrnoText("close", path_, errno));
  return Ok();
}

}  // namespace qb::print
