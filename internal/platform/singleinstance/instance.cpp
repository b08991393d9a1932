#include "internal/platform/singleinstance/instance.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "internal/base/text.h"
#include "internal/platform/appid/appid.h"
#include "internal/platform/singleinstance/holder_check.h"
#include "internal/platform/singleinstance/lock_file.h"

namespace qb::singleinstance {
namespace fs = std::filesystem;
namespace {

std::string ErrnoText(int error) { return std::strerror(error); }

std::string LockPath(const std::string& dir) { return (fs::path(dir) / kLockFileName).string(); }

// The file's whole content; nothing when it cannot be read, with the errno.
std::optional<std::string> ReadFile(const std::string& path, int* error) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    *error = errno;
    return std::nullopt;
  }
  std::string content;
  char buffer[256];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0) content.append(buffer, static_cast<std::size_t>(n));
  *error = n < 0 ? errno : 0;
  ::close(fd);
  if (n < 0) return std::nullopt;
  return content;
}

// A process ID as the lock file holds it: a decimal number from 1 to the
// largest pid_t. Anything else names no process; cast to pid_t it could even
// read as 0 or -1, which signal whole groups of processes.
std::optional<pid_t> ParsePid(const std::string& text) {
  std::string_view trimmed = TrimSpace(text);
  long long value = 0;
  auto [end, ec] = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), value);
  if (trimmed.empty() || ec != std::errc() || end != trimmed.data() + trimmed.size()) return std::nullopt;
  if (value < 1 || value > std::numeric_limits<pid_t>::max()) return std::nullopt;
  return static_cast<pid_t>(value);
}

// A process with this ID exists (one we may not signal exists too).
bool ProcessExists(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

bool Removed(const Result<lockfile::Removal>& removal) {
  return removal && *removal == lockfile::Removal::kRemoved;
}

void CleanStaleLock(const std::string& path, const logging::Logger& logger) {
  int error = 0;
  auto content = ReadFile(path, &error);
  if (!content) return;
  auto pid = ParsePid(*content);
  if (!pid) {
    if (Removed(lockfile::UnlinkIfUnlocked(path))) {
      logger.Info("removing unparseable lock file", {{"path", path}, {"content", *content}});
    }
    return;
  }
  if (*pid == ::getpid() || ProcessExists(*pid)) return;
  if (Removed(lockfile::UnlinkIfUnlocked(path))) {
    logger.Info("removing stale lock file from dead process", {{"pid", *pid}, {"path", path}});
  }
}

// Polls every 50 ms until the process is gone or the time is up.
bool WaitForExit(pid_t pid, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (!ProcessExists(pid)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return !ProcessExists(pid);
}

// Whether the lock is still held by `pid`, as the lock file and the lock say.
[[nodiscard]] Result<bool> HeldBy(const std::string& dir, pid_t pid, const logging::Logger& logger) {
  int error = 0;
  auto content = ReadFile(LockPath(dir), &error);
  if (!content) {
    if (error == ENOENT) return false;
    return Fail(ErrnoText(error));
  }
  auto named = ParsePid(*content);
  if (!named || *named != pid) return false;
  auto acquired = TryAcquire(dir, logger);
  if (!acquired) return Fail(acquired.error());
  if (acquired->instance) {
    // Taken only to test the lock; Release logs its own failures.
    (void)acquired->instance->Release();
    return false;
  }
  return true;
}

// Takes the lock in `dir`, creating the folder and cleaning a stale file
// first: the locked descriptor, its file naming this process, or -1 when
// another process holds the lock.
[[nodiscard]] Result<int> TakeLock(const std::string& dir, const logging::Logger& logger) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return Fail("create data dir: " + ec.message());
  // Only this user may reach the lock and the command socket.
  fs::permissions(dir, fs::perms(0700), fs::perm_options::replace, ec);

  std::string path = LockPath(dir);
  CleanStaleLock(path, logger);
  auto fd = lockfile::OpenLocked(path);
  if (!fd || *fd < 0) return fd;
  // Best effort: the lock, not the content, decides who runs.
  if (::ftruncate(*fd, 0) == 0) {
    std::string pid_line = std::to_string(::getpid()) + "\n";
    [[maybe_unused]] auto written = ::pwrite(*fd, pid_line.data(), pid_line.size(), 0);
    ::fsync(*fd);
  }
  return fd;
}

}  // namespace

std::string DataDir() { return appid::DataDir(); }

Instance::Instance(std::string dir, int lock_fd, logging::Logger logger)
    : dir_(std::move(dir)), lock_fd_(lock_fd), logger_(std::move(logger)) {}

Instance::~Instance() {
  if (lock_fd_ >= 0) ::close(lock_fd_);
}

Status Instance::Release() {
  if (lock_fd_ < 0) return Ok();
  // Deleted while the lock is still held, so no starting process can have
  // taken this file in between; and only while the path still names it, so
  // that a file another process holds is never removed.
  std::string path = LockPath(dir_);
  auto ours = lockfile::IsAt(lock_fd_, path);
  if (!ours) {
    logger_.Warn("lock file remove error", {{"path", path}, {"error", ours.error()}});
  } else if (*ours && ::unlink(path.c_str()) != 0 && errno != ENOENT) {
    logger_.Warn("lock file remove error", {{"path", path}, {"error", ErrnoText(errno)}});
  }
  // The descriptor is gone whatever close answers: closing the number again
  // could close a file opened since by someone else.
  if (::close(std::exchange(lock_fd_, -1)) != 0) {
    Error error(ErrnoText(errno));
    logger_.Warn("lock file close error", {{"error", error}});
    return Fail(error);
  }
  return Ok();
}

Status Instance::Reacquire() {
  if (lock_fd_ >= 0) return Ok();
  auto fd = TakeLock(dir_, logger_);
  if (!fd) return Fail(fd.error());
  if (*fd < 0) return Fail(std::string("another process holds the lock"));
  lock_fd_ = *fd;
  return Ok();
}

[[nodiscard]] Result<Acquired> TryAcquire(const std::string& dir, const logging::Logger& logger) {
  auto fd = TakeLock(dir, logger);
  if (!fd) return Fail(fd.error());
  if (*fd < 0) return Acquired{nullptr, true};
  return Acquired{std::make_unique<Instance>(dir, *fd, logger), false};
}

void ForceRemoveLock(const std::string& dir, const logging::Logger& logger) {
  std::string path = LockPath(dir);
  auto removed = lockfile::UnlinkIfUnlocked(path);
  if (!removed) {
    if (fs::exists(path)) logger.Warn("force-remove lock file failed", {{"path", path}, {"error", removed.error()}});
    return;
  }
  switch (*removed) {
    case lockfile::Removal::kRemoved:
      logger.Info("force-removed lock file", {{"path", path}});
      break;
    case lockfile::Removal::kHeld:
      logger.Warn("force-remove lock file failed",
                  {{"path", path}, {"error", "the lock is held by a running process"}});
      break;
    case lockfile::Removal::kReplaced:
      logger.Warn("force-remove lock file failed",
                  {{"path", path}, {"error", "the lock file was replaced by another process"}});
      break;
  }
}

namespace {

// The stop of an instance whose lock file names no valid PID: only the
// command socket can reach it, and its lock tells when it has gone.
StopOutcome StopWithoutPid(const std::string& dir, std::chrono::milliseconds timeout, const logging::Logger& logger) {
  const Error invalid("runtime lock contains an invalid PID");
  StopOutcome outcome;
  auto released = [&]() -> Result<bool> {
    auto acquired = TryAcquire(dir, logger);
    if (!acquired) return Fail(acquired.error());
    if (!acquired->instance) return false;
    if (auto let_go = acquired->instance->Release(); !let_go) return Fail(let_go.error());
    return true;
  };
  auto free = released();
  if (!free) {
    outcome.error = Wrap(free.error(), "check running instance");
    return outcome;
  }
  if (*free) return outcome;  // nothing runs: the file was a left-over

  outcome.was_running = true;
  if (auto stop = NotifyStop(dir); !stop) {
    outcome.error = Wrap(stop.error(), "graceful stop failed, and " + invalid.Message());
    return outcome;
  }
  auto deadline = std::chrono::steady_clock::now() + timeout;
  do {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    free = released();
    if (!free) {
      outcome.error = Wrap(free.error(), "recheck running instance");
      return outcome;
    }
  } while (!*free && std::chrono::steady_clock::now() < deadline);
  if (!*free) outcome.error = Error("the running instance did not stop, and " + invalid.Message() + " to end it by force");
  return outcome;
}

}  // namespace

StopOutcome StopExisting(const std::string& dir, std::chrono::milliseconds timeout, const logging::Logger& logger,
                         std::string_view program) {
  if (timeout.count() <= 0) timeout = std::chrono::seconds(3);
  StopOutcome outcome;
  int error = 0;
  auto content = ReadFile(LockPath(dir), &error);
  if (!content) {
    if (error != ENOENT) outcome.error = Error("read runtime lock: " + ErrnoText(error));
    return outcome;
  }
  auto pid = ParsePid(*content);
  if (!pid) return StopWithoutPid(dir, timeout, logger);
  if (*pid == ::getpid()) {
    outcome.error = Error("refusing to stop the control process itself");
    return outcome;
  }
  auto acquired = TryAcquire(dir, logger);
  if (!acquired) {
    outcome.error = Wrap(acquired.error(), "check running instance");
    return outcome;
  }
  if (acquired->instance) {
    // Taken only to test the lock; Release logs its own failures.
    (void)acquired->instance->Release();
    return outcome;
  }

  outcome.was_running = true;
  outcome.pid = *pid;
  Status stop = NotifyStop(dir);
  if (stop && WaitForExit(*pid, timeout)) return outcome;

  auto held = HeldBy(dir, *pid, logger);
  if (!held) {
    outcome.error = Wrap(held.error(), "recheck running instance");
    return outcome;
  }
  if (!*held) return outcome;
  std::string expected = program.empty() ? OwnProgramName() : std::string(program);
  if (!IsProgramHolding(*pid, expected, LockPath(dir))) {
    outcome.error = Error(fmt::format("refusing to force-stop process {}: it is not {} holding the runtime lock", *pid,
                                      expected.empty() ? "this program" : expected));
    return outcome;
  }

  if (::kill(*pid, SIGKILL) != 0) {
    Error kill_error(fmt::format("terminate process {}: {}", *pid, ErrnoText(errno)));
    outcome.error = stop ? Wrap(kill_error, "force stop failed")
                         : kill_error.Retexted(fmt::format("graceful stop failed ({}); force stop failed: {}",
                                                           stop.error().Message(), kill_error.Message()));
    return outcome;
  }
  outcome.forced = true;
  if (!WaitForExit(*pid, timeout)) {
    outcome.error = Error(fmt::format("process {} did not exit after force stop", *pid));
  }
  return outcome;
}

}  // namespace qb::singleinstance
