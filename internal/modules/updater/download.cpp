/*
 * Fetches an update artifact and lets it appear under its final name only after its digest has
 * matched. DownloadArtifactTo checks the arguments, looks for a file that already fits, and
 * handles the partial file's removal and rename. In between, downloadTo makes the request: each
 * body chunk passes the size limit, then a ProgressWriter, whose sink writes to the OutputFile and
 * feeds the Sha256. The file is closed and the digest compared before downloadTo reports success,
 * so the rename acts on a finished file.
 */
#include "internal/modules/updater/download.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>

#include "internal/fsx/files.h"
#include "internal/modules/updater/digest.h"
#include "internal/modules/updater/manifest.h"
#include "internal/modules/updater/url_rule.h"

namespace qb::updater {
namespace {

using namespace std::chrono_literals;

constexpr auto kDownloadTimeout = 10min;

std::string ErrnoText(int error) { return std::strerror(error); }

// The partial file, written through and closed once.
class OutputFile {
 public:
  static Result<OutputFile> Create(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return Fail(fmt::format("open {}: {}", path, ErrnoText(errno)));
    return OutputFile(path, fd);
  }
  // The source is left with -1, so its destructor does not close the descriptor that now belongs
  // to this object.
  OutputFile(OutputFile&& other) noexcept : path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1)) {}
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile() {
    if (fd_ >= 0) ::close(fd_);
  }

  // One write() may take only part of the bytes, so the loop goes on with the rest: if 4 of 10 are
  // taken, 6 remain. An interrupted call is repeated with nothing dropped.
  Status Write(std::string_view bytes) {
    while (!bytes.empty()) {
      ssize_t n = ::write(fd_, bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return Fail(fmt::format("write {}: {}", path_, ErrnoText(errno)));
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return Ok();
  }

  Status Close() {
    // The descriptor is given up before close() runs, so the destructor will not close it again
    // even if close() fails. A second Close() would fail on -1.
    int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0) return Fail(fmt::format("close {}: {}", path_, ErrnoText(errno)));
    return Ok();
  }

 private:
  OutputFile(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}
  std::string path_;
  int fd_;
};

std::optional<std::int64_t> ContentLength(const httpx::Response& response) {
  auto header = response.Header("Content-Length");
  if (!header) return std::nullopt;
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(header->data(), header->data() + header->size(), value);
  // The whole header must be a number: "12x" stops before the end and counts as no length, as do a
  // negative and an overflowing value.
  if (ec != std::errc() || end != header->data() + header->size() || value < 0) return std::nullopt;
  return value;
}

Error TooLarge(std::int64_t size) {
  return Error(fmt::format("update artifact of {} bytes exceeds the limit of {} bytes", size, kMaxArtifactBytes));
}

bool FileExists(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0;
}

}  // namespace

[[nodiscard]] Result<std::string> DownloadArtifactTo(const Context& ctx, httpx::Client& client, clock::Clock& clock,
                                       std::string_view url, std::string_view sha256,
                                       const std::string& destination, const ProgressFunc& progress) {
  if (auto s = validateHTTPSURL(url); !s) return Fail(s.error());
  if (auto s = validateSHA256(sha256); !s) return Fail(s.error());
  if (FileExists(destination)) {
    // A file with another digest, or one that cannot be read, is no error here: the download goes
    // ahead and the rename replaces it.
    if (auto existing = hashFile(destination); existing && *existing == sha256) return destination;
  }
  std::string folder = std::filesystem::path(destination).parent_path().string();
  if (auto s = fsx::MakeDirs(folder, kUpdatesDirMode); !s) return FailWrap(s.error(), "create target dir");

  // The partial file sits in the destination's own folder because rename() cannot cross file
  // systems.
  std::string partial = destination + ".partial";
  std::remove(partial.c_str());
  if (auto s = downloadTo(ctx, client, clock, url, partial, sha256, progress); !s) {
    std::remove(partial.c_str());
    return Fail(s.error());
  }
  if (::rename(partial.c_str(), destination.c_str()) != 0) {
    // The message is built before the removal below, which could change errno.
    Error error(fmt::format("rename {} {}: {}", partial, destination, ErrnoText(errno)));
    std::remove(partial.c_str());
    return FailWrap(error, "finalize artifact");
  }
  return destination;
}

[[nodiscard]] Status downloadTo(const Context& ctx, httpx::Client& client, clock::Clock& clock, std::string_view url,
                  const std::string& partial, std::string_view sha256, const ProgressFunc& progress) {
  auto [download_ctx, cancel] = WithTimeout(ctx, kDownloadTimeout);
  auto file = OutputFile::Create(partial);
  if (!file) return FailWrap(file.error(), "create destination");

  Sha256 digest;
  // Why the body stopped flowing, when it was our side that stopped it.
  std::optional<Error> sink_error;
  // The file comes first and the digest second, so only bytes that were written are hashed. The
  // total starts as -1, meaning unknown, until on_progress below learns it.
  ProgressWriter writer(
      [&](std::string_view bytes) -> Status {
        if (auto s = file->Write(bytes); !s) return FailWrap(s.error(), "write artifact");
        digest.Update(bytes);
        return Ok();
      },
      -1, progress, clock);

  httpx::Request request;
  request.url = std::string(url);
  request.timeout = kDownloadTimeout;
  request.max_body_bytes = static_cast<std::uint64_t>(kMaxArtifactBytes);
  request.on_progress = [&writer](std::uint64_t, std::uint64_t total) {
    // A total of 0 is taken as not known and leaves the writer's -1 in place.
    if (total > 0) writer.SetTotal(static_cast<std::int64_t>(total));
  };
  request.on_body = [&](std::string_view chunk) -> Status {
    // Counted before the chunk is written, so a chunk that would cross the limit never reaches the
    // file; exactly kMaxArtifactBytes still passes. An announced total of 2147483648 is refused on
    // the first chunk, however small, and the larger of the two numbers goes into the message.
    std::int64_t after = writer.Written() + static_cast<std::int64_t>(chunk.size());
    if (writer.Total() > kMaxArtifactBytes || after > kMaxArtifactBytes) {
      sink_error = TooLarge(std::max(writer.Total(), after));
    } else if (auto s = writer.Write(chunk); !s) {
      sink_error = s.error();
    }
    if (sink_error) return Fail(*sink_error);
    return Ok();
  };

  auto response = client.Do(download_ctx, request);
  cancel();
  // A failure of our own callback is returned as it was recorded, so a full disk or an oversized
  // artifact is not reported as a "download" failure.
  if (!response) return Fail(sink_error ? *sink_error : Wrap(response.error(), "download"));
  if (response->status != 200) return Fail(fmt::format("download returned HTTP {}", response->status));
  // Closed explicitly because the destructor ignores the result of close(), and a write error may
  // surface only there.
  if (auto s = file->Close(); !s) return FailWrap(s.error(), "close destination");

  // This last report gives the final count even if the writer held back its latest one. It comes
  // before the digest check, so a full count does not yet mean the artifact is accepted.
  std::int64_t total = writer.Total() >= 0 ? writer.Total() : ContentLength(*response).value_or(-1);
  if (progress) progress(writer.Written(), total);

  std::string got = digest.HexDigest();
  if (got != sha256) return Fail(fmt::format("checksum mismatch: got {}, want {}", got, sha256));
  return Ok();
}

}  // namespace qb::updater
