#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "internal/base/error.h"
#include "internal/logging/logger.h"

// One running instance per profile: an exclusive lock on a file in the
// profile's data directory, and a unix socket on which a second launch asks
// the running instance to "activate" or "stop".
namespace qb::singleinstance {

inline constexpr const char* kLockFileName = "quarn-brenk.lock";
inline constexpr const char* kSocketFileName = "quarn-brenk.sock";

// The profile's data directory, where the lock and the socket always live.
std::string DataDir();

struct CommandHandlers {
  std::function<void()> Activate;  // may be empty
  std::function<void()> Stop;      // may be empty
};

// Ends listening, deletes the socket file and waits for the commands under
// way, so that no handler runs once it has returned; called from a handler it
// does not wait. Safe to call more than once.
using CloseFunc = std::function<void()>;

// The held lock. Destroying it without Release drops the lock but leaves the
// file, as a crash would; the next start cleans it.
class Instance {
 public:
  Instance(std::string dir, int lock_fd, logging::Logger logger);
  ~Instance();
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  const std::string& Dir() const { return dir_; }

  // Closes the lock file (dropping the lock) and deletes it; a second call
  // does nothing, also after a failed close.
  [[nodiscard]] Status Release();

  // Takes the lock again after Release, for a process that runs on after
  // all (a relaunch whose new program did not start). Fails when another
  // process has taken it meanwhile; does nothing while the lock is held.
  [[nodiscard]] Status Reacquire();

  // Listens on the socket and answers commands on background tasks.
  [[nodiscard]] Result<CloseFunc> ListenForCommands(CommandHandlers handlers);

 private:
  std::string dir_;
  int lock_fd_;
  logging::Logger logger_;
};

struct Acquired {
  std::unique_ptr<Instance> instance;  // set when the lock was taken
  bool already_running = false;        // set when another process holds it
};

[[nodiscard]] Result<Acquired> TryAcquire(const std::string& dir, const logging::Logger& logger = logging::Default());

[[nodiscard]] Status NotifyExisting(const std::string& dir);
[[nodiscard]] Status NotifyStop(const std::string& dir);

// Deletes a lock file that no live process holds locked (a left-over that
// the stale cleaning could not judge). A file whose lock is held stays: two
// instances must never run on one profile.
void ForceRemoveLock(const std::string& dir, const logging::Logger& logger = logging::Default());

struct StopOutcome {
  bool was_running = false;
  bool forced = false;
  std::optional<int> pid;  // the running instance's, when its lock file names it
  std::optional<Error> error;
};

// Asks the running instance to stop, waits up to `timeout` (3 s when not
// positive) and ends it by force when it does not, but only when the PID the
// lock file names is a process of `program` (empty: this executable's name)
// that has the lock file open. A lock file without a valid PID still lets
// the stop through the command socket; when no process holds it, nothing
// runs and it is cleaned away.
StopOutcome StopExisting(const std::string& dir, std::chrono::milliseconds timeout,
                         const logging::Logger& logger = logging::Default(), std::string_view program = {});

}  // namespace qb::singleinstance
