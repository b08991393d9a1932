/*
 * Runs the program from its command line to its exit code. Help, bad flags, -version, -paths and
 * -stop-running all finish before this process tries to take the single-instance lock. A normal
 * start sets up logging, takes the lock or hands over to the instance that holds it, and calls
 * RunApp; afterwards crash reports are flushed and the lock is released. The exit code is 0 for
 * success or a handover, 1 for a failure and 2 for a bad command line.
 */
#include "cmd/quarn-brenk/startup.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "cmd/quarn-brenk/build_info.h"
#include "internal/config/load.h"
#include "internal/logging/logger.h"
#include "internal/modules/auth/module.h"
#include "internal/modules/telemetry/panic.h"
#include "internal/modules/auth/sessions/persist.h"
#include "internal/modules/telemetry/reporter.h"
#include "internal/platform/appid/appid.h"
#include "internal/platform/log_file.h"

namespace qb::cli {
namespace {

using namespace std::chrono_literals;

// How long a second launch keeps asking a running but silent instance to
// come to the front before it gives up (it may still be preparing).
constexpr auto kActivationPatience = 10s;
constexpr auto kActivationRetry = 500ms;

// An empty profile name stands for production, so messages show that word instead of a blank.
std::string ProfileLabel() {
  std::string profile = appid::Profile();
  return profile.empty() ? "production" : profile;
}

// Finding nothing to stop counts as success and returns 0; only an error from StopExisting gives
// 1.
int StopRunning() {
  std::string label = ProfileLabel();
  auto outcome = singleinstance::StopExisting(singleinstance::DataDir(), 5s);
  if (outcome.error) {
    std::fprintf(stderr, "Failed to stop Quarn Brenk (%s profile): %s\n", label.c_str(),
                 outcome.error->Message().c_str());
    return 1;
  }
  // The missing PID is handled before the forced case, because both messages after it dereference
  // the PID.
  if (!outcome.was_running) {
    std::printf("No Quarn Brenk runtime is running for the %s profile.\n", label.c_str());
  } else if (!outcome.pid) {
    std::printf("Stopped Quarn Brenk runtime for the %s profile through its command socket (its lock file names "
                "no process).\n",
                label.c_str());
  } else if (outcome.forced) {
    std::printf("Stopped Quarn Brenk runtime for the %s profile (PID %d, forced compatibility fallback).\n",
                label.c_str(), *outcome.pid);
  } else {
    std::printf("Stopped Quarn Brenk runtime for the %s profile (PID %d).\n", label.c_str(), *outcome.pid);
  }
  return 0;
}

// The process-wide logger before the configuration is loaded.
void SetUpEarlyLogging(bool debug) {
  // With debug on, a missing log writer falls back to standard error. With debug off and no
  // writer, the default logger is left as it is.
  auto writer = platform::GetLogWriter();
  if (debug) {
    logging::SetDefault(logging::Logger(logging::NewJsonHandler(writer ? *writer : logging::StderrWriter(),
                                                                std::make_shared<logging::LevelVar>(logging::Level::kDebug))));
  } else if (writer) {
    logging::SetDefault(logging::Logger(logging::NewJsonHandler(*writer, std::make_shared<logging::LevelVar>())));
  }
}

// kHandedOver is a good end: the running instance was notified, and this process exits with 0.
enum class LockOutcome { kAcquired, kHandedOver, kFailed };

// Takes the lock, or hands over to the running instance. A live holder that
// does not answer is asked again until our patience runs out; its lock is
// never removed, so two instances never run on one profile.
LockOutcome AcquireOrHandOver(const std::string& data_dir, std::unique_ptr<singleinstance::Instance>& instance) {
  logging::Logger log = logging::Default();
  log.Debug("phase: acquiring single-instance lock");
  // There are three results: an error, an instance (the lock is ours), or a success without an
  // instance (another process holds the lock).
  auto acquired = singleinstance::TryAcquire(data_dir);
  if (!acquired) {
    log.Error("single-instance check failed", {{"error", acquired.error()}});
    return LockOutcome::kFailed;
  }
  if (acquired->instance) {
    instance = std::move(acquired->instance);
    return LockOutcome::kAcquired;
  }

  log.Info("another instance is already running, signalling activation");
  // Taken before the first notification, so time spent in that call counts too. The steady clock
  // keeps changes of the system time out of the wait.
  auto give_up = std::chrono::steady_clock::now() + kActivationPatience;
  Status notified = singleinstance::NotifyExisting(data_dir);
  bool warned = false;
  while (!notified) {
    // Warns once only, since ten seconds of retries every 500 ms could otherwise log about twenty
    // such lines.
    if (!warned) {
      log.Warn("could not notify existing instance", {{"error", notified.error()}});
      warned = true;
    }
    // Checked before the sleep, so each sleep is followed by one more try. If a try fails at 9.8
    // s, the next comes at about 10.3 s, and only when that fails too does the loop give up.
    if (std::chrono::steady_clock::now() >= give_up) {
      log.Error("cannot recover from stuck instance",
                {{"error", fmt::format("another instance holds the lock but does not answer: {}; stop it with "
                                       "-stop-running",
                                       notified.error().Message())}});
      return LockOutcome::kFailed;
    }
    std::this_thread::sleep_for(kActivationRetry);
    // Tries the lock again before notifying: if the holder has ended, nobody is left to answer and
    // this process should start up itself.
    auto retry = singleinstance::TryAcquire(data_dir);
    if (!retry) {
      log.Error("cannot recover from stuck instance", {{"error", retry.error()}});
      return LockOutcome::kFailed;
    }
    if (retry->instance) {  // the holder ended meanwhile
      instance = std::move(retry->instance);
      return LockOutcome::kAcquired;
    }
    notified = singleinstance::NotifyExisting(data_dir);
  }
  return LockOutcome::kHandedOver;
}

}  // namespace

int Run0(int argc, char** argv) {
  // Skips the program name. The same list goes to RunApp later.
  std::vector<std::string> args(argv + 1, argv + argc);
  Parsed parsed = ParseCommandLine(argc > 0 ? argv[0] : "quarn-brenk", args);
  if (parsed.outcome != Outcome::kRun) {
    std::fputs(parsed.diagnostics.c_str(), stderr);
    return parsed.outcome == Outcome::kHelp ? 0 : 2;
  }
  const Options& options = parsed.options;
  auth::SetPersistAuthDisabled(options.no_persist_auth);

  // These options are tested in a fixed order, whatever their order on the command line, so
  // "-paths -version" prints the version alone.
  if (options.version) {
    std::printf("quarn-brenk %s (commit: %s, built: %s)\n", build::kVersion, build::kCommit, build::kBuildDate);
    return 0;
  }
  if (options.paths) {
    std::printf("profile=%s\n", appid::Profile().c_str());
    std::printf("config_file=%s\n", config::ConfigPath().c_str());
    std::printf("data_dir=%s\n", singleinstance::DataDir().c_str());
    return 0;
  }
  if (options.stop_running) return StopRunning();

  std::string data_dir = singleinstance::DataDir();
  // Closes the log file on each return below. It is declared before instance, and locals are
  // destroyed in reverse order, so the instance is gone before the file closes.
  struct CloseLogFileOnReturn {
    ~CloseLogFileOnReturn() { platform::CloseLogFile(); }
  } close_log_file;

  // Comes before the lock is tried, so that the messages of AcquireOrHandOver already go to this
  // logger.
  SetUpEarlyLogging(options.debug);
  logging::Default().Info("quarn-brenk starting", {{"version", build::kVersion},
                                                    {"commit", build::kCommit},
                                                    {"build_date", build::kBuildDate},
                                                    {"pid", ::getpid()},
                                                    {"data_dir", data_dir},
                                                    {"debug", options.debug}});

  std::unique_ptr<singleinstance::Instance> instance;
  // Fills instance only for kAcquired; the other two outcomes return here, so it is not null from
  // here on.
  switch (AcquireOrHandOver(data_dir, instance)) {
    case LockOutcome::kFailed:
      return 1;
    case LockOutcome::kHandedOver:
      return 0;
    case LockOutcome::kAcquired:
      break;
  }
  logging::Default().Info("single-instance lock acquired");

  int exit_code = 0;
  try {
    // An error returned by RunApp is an expected kind of failure and is only logged here, while an
    // exception goes to the catch block and is reported as a crash too.
    if (auto ran = RunApp(options, args, *instance); !ran) {
      // Asks for the default logger again, as it may have been replaced while the app ran.
      logging::Default().Error("app exited with error", {{"error", ran.error()}});
      exit_code = 1;
    }
  } catch (...) {
    // Catching everything keeps the exception from leaving main, which would terminate the process
    // before the flush and the release below.
    telemetry::LogAndReportPanic(logging::Default(), "panic on the start-up thread", "main", 2s);
    exit_code = 1;
  }
  // Reached with or without an exception, so reports made during an ordinary run get time to go
  // out as well.
  telemetry::FlushReports(2s);
  // The process ends next, which drops the lock anyway; Release logs failures.
  (void)instance->Release();
  return exit_code;
}

}  // namespace qb::cli
