#include "internal/modules/analytics/queue_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>

#include "internal/base/text.h"
#include "internal/fsx/files.h"

namespace qb::analytics {
namespace {

constexpr mode_t kFileMode = 0600;
constexpr mode_t kFolderMode = 0755;

std::string ErrnoText(int error) { return std::strerror(error); }

}  // namespace

bool QueueFile::MakeFolder() const {
  if (auto made = fsx::MakeDirs(std::filesystem::path(path_).parent_path().string(), kFolderMode); !made) {
    logger_.Warn("analytics queue dir", {{"error", made.error()}});
    return false;
  }
  return true;
}

std::vector<std::string> QueueFile::Load() const {
  std::vector<std::string> lines;
  if (path_.empty()) return lines;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path_.c_str(), "rb"), &std::fclose);
  if (!file) return lines;

  std::size_t overlong = 0;
  std::string line;
  bool too_long = false;
  auto finish_line = [&] {
    if (too_long) {
      ++overlong;
    } else if (auto text = TrimSpace(line); !text.empty() && nlohmann::json::accept(text)) {
      lines.emplace_back(text);
    }
    line.clear();
    too_long = false;
  };
  char buffer[64 * 1024];
  while (std::size_t got = std::fread(buffer, 1, sizeof buffer, file.get())) {
    std::string_view chunk(buffer, got);
    while (!chunk.empty()) {
      auto end = chunk.find('\n');
      std::string_view segment = chunk.substr(0, end);
      // An over-long line is only counted, never held in memory whole.
      if (!too_long && line.size() + segment.size() > kMaxLineBytes) {
        too_long = true;
        line.clear();
      }
      if (!too_long) line.append(segment);
      if (end == std::string_view::npos) break;
      finish_line();
      chunk.remove_prefix(end + 1);
    }
  }
  if (!line.empty() || too_long) finish_line();
  if (overlong > 0) logger_.Warn("analytics queue line too long, skipped", {{"count", overlong}});
  return lines;
}

void QueueFile::Append(std::string_view event) const {
  if (path_.empty() || !MakeFolder()) return;
  int fd = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, kFileMode);
  if (fd < 0) {
    logger_.Warn("analytics queue append", {{"error", ErrnoText(errno)}});
    return;
  }
  std::string line(event);
  line += '\n';
  struct stat before {};
  const bool sized = ::fstat(fd, &before) == 0;
  // One write call, so that a line never interleaves with another writer's.
  ssize_t written = ::write(fd, line.data(), line.size());
  if (written != static_cast<ssize_t>(line.size())) {
    logger_.Warn("analytics queue write", {{"error", written < 0 ? ErrnoText(errno) : "short write"}});
    // A part of a line would swallow the next one appended after it. Cutting
    // it off is the best repair there is; the failed write is logged already.
    if (written > 0 && sized) (void)::ftruncate(fd, before.st_size);
  }
  if (::close(fd) != 0) logger_.Warn("analytics queue close", {{"error", ErrnoText(errno)}});
}

bool QueueFile::Rewrite(const std::deque<QueuedEvent>& events) const {
  if (path_.empty()) return true;
  if (!MakeFolder()) return false;
  std::string block;
  for (const QueuedEvent& event : events) {
    block += event.data;
    block += '\n';
  }
  // On disk before the rename, so that a power cut cannot leave an empty queue.
  std::string temp = path_ + ".tmp";
  if (auto written = fsx::WriteFileSynced(temp, block, kFileMode); !written) {
    logger_.Warn("analytics queue rewrite", {{"error", written.error()}});
    return false;
  }
  if (::rename(temp.c_str(), path_.c_str()) != 0) {
    logger_.Warn("analytics queue rename", {{"error", ErrnoText(errno)}});
    ::unlink(temp.c_str());
    return false;
  }
  return true;
}

}  // namespace qb::analytics
