/*
 * Keeps shipping label PDFs as temporary files for as long as a viewer may need them. SaveLabelPDF
 * creates each file under a fixed prefix and suffix, and RemoveLabelPDFs later finds old ones by
 * that same pair, so the two constants must change together.
 */
#include "internal/ui/panels/print/shipping/label_pdf_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace qb::print_panels {

namespace {

constexpr std::string_view kPrefix = "quarn-shipping-label-";
constexpr std::string_view kSuffix = ".pdf";

Error errnoError(std::string_view op, const std::string& path, int error) {
  return Error(std::string(op) + " " + path + ": " + std::strerror(error));
}

}  // namespace

bool IsPDF(std::string_view bytes) { return bytes.starts_with("%PDF-"); }

std::filesystem::path TempFolder() {
  const char* tmpdir = std::getenv("TMPDIR");
  return tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp";
}

Result<std::string> SaveLabelPDF(const std::filesystem::path& folder, std::string_view bytes) {
  // mkostemps overwrites the six X's in place, so path must be a mutable string and holds the real
  // name afterwards. The suffix length, 4, tells it to leave ".pdf" alone.
  std::string path = (folder / (std::string(kPrefix) + "XXXXXX" + std::string(kSuffix))).string();
  // A new file of its own name, never one that was there before.
  const int fd = ::mkostemps(path.data(), static_cast<int>(kSuffix.size()), O_CLOEXEC);
  if (fd < 0) return Fail(errnoError("open", path, errno));
  ::fchmod(fd, 0600);
  // A write may take only part: if 4096 of 10000 bytes go out, the view shrinks to the remaining
  // 5904.
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Saved first, because close may overwrite errno.
      const int error = errno;
      ::close(fd);
      return Fail(errnoError("write", path, error));
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  // An interrupted close counts as done and is not retried, since Linux has already released the
  // descriptor.
  if (::close(fd) != 0 && errno != EINTR) return Fail(errnoError("close", path, errno));
  return path;
}

int RemoveLabelPDFs(const std::filesystem::path& folder, std::filesystem::file_time_type before) {
  std::error_code ec;
  int removed = 0;
  // A folder that cannot be opened gives an empty iteration and the result 0.
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with(kPrefix) || !name.ends_with(kSuffix)) continue;
    // Not through a link: only a file of this program's own.
    if (!entry.is_regular_file(ec) || entry.is_symlink(ec)) continue;
    const auto written = entry.last_write_time(ec);
    // A file whose time cannot be read stays, as does one written exactly at `before`.
    if (ec || written >= before) continue;
    if (std::filesystem::remove(entry.path(), ec)) ++removed;
  }
  return removed;
}

}  // namespace qb::print_panels
