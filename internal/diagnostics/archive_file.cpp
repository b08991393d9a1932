#include "internal/diagnostics/archive_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include <fmt/format.h>

namespace qb::diagnostics {
namespace {

// Names tried before giving up: enough for many exports within one second,
// few enough that a folder filled with decoys ends the attempt quickly.
constexpr int kMaxNames = 100;

Error OsError(std::string_view op, std::string_view path, int error) {
  return Error(fmt::format("{} {}: {}", op, path, std::error_code(error, std::generic_category()).message()));
}

}  // namespace

Result<ArchiveFile> ArchiveFile::Create(const std::filesystem::path& dir, std::string_view stem,
                                        std::string_view extension) {
  std::string path;
  for (int attempt = 1; attempt <= kMaxNames; ++attempt) {
    std::string name = attempt == 1 ? fmt::format("{}{}", stem, extension)
                                    : fmt::format("{}-{}{}", stem, attempt, extension);
    path = (dir / name).string();
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) return ArchiveFile(fd, std::move(path));
    if (errno != EEXIST) return Fail(OsError("open", path, errno));
  }
  return Fail(OsError("open", path, EEXIST));
}

ArchiveFile::ArchiveFile(ArchiveFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

ArchiveFile::~ArchiveFile() {
  if (fd_ >= 0) ::close(fd_);
}

Status ArchiveFile::Write(std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd_, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(OsError("write", path_, errno));
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return Ok();
}

Status ArchiveFile::Close() {
  if (fd_ < 0) return Ok();
  // The descriptor is gone after close even when it reports an error.
  int closed = ::close(std::exchange(fd_, -1));
  if (closed != 0 && errno != EINTR) return Fail(OsError("close", path_, errno));
  return Ok();
}

}  // namespace qb::diagnostics
