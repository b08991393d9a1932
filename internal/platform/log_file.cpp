#include "internal/platform/log_file.h"

#include <mutex>
#include <utility>

namespace qb::platform {
namespace {

// The process's one log file, when open. The writer owns the file, so the
// file closes once the hook and every caller's copy have let go of it.
struct LogFileHook {
  std::mutex mutex;
  std::optional<logging::Writer> writer;
};

LogFileHook& Hook() {
  static LogFileHook hook;
  return hook;
}

}  // namespace

std::optional<logging::Writer> GetLogWriter() {
  std::lock_guard lock(Hook().mutex);
  return Hook().writer;
}

void CloseLogFile() {
  std::optional<logging::Writer> closing;
  {
    std::lock_guard lock(Hook().mutex);
    closing.swap(Hook().writer);
  }
}

}  // namespace qb::platform
