#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/logging/logger.h"
#include "internal/store/damage.h"
#include "internal/store/database.h"

namespace qb::store {

// Looks for damage in the database file: PRAGMA quick_check at start, and
// again after SQLite met damage at run time, then on a task of its own so
// that the statement that met it (on whatever thread) never waits for the
// check. Damage found is logged, the file as found is copied aside, the
// report records it; nothing else changes, so the till goes on with what
// it can still read and send.
class DamageWatch {
 public:
  // `db` is the database at `path` and outlives the watch.
  DamageWatch(Database& db, std::string path, logging::Logger logger);
  // Stop.
  ~DamageWatch();
  DamageWatch(const DamageWatch&) = delete;
  DamageWatch& operator=(const DamageWatch&) = delete;

  // The start's check, on the calling thread: damage found when the file was
  // opened, a copy kept of damage found before (reported until support takes
  // it away), else quick_check's findings.
  void CheckAtStart(const Context& ctx);
  // Damage found by other means (an empty file where a database was).
  void Found(std::string finding, std::string kept_copy);
  // SQLite reported the file damaged: checked on the watch's task. Any
  // thread, while it holds the connection too; returns at once.
  void Suspect(const Error& error);
  // Ends the task; a check under way is cut short.
  void Stop();

  std::shared_ptr<const DamageReport> Report() const { return report_; }

 private:
  // quick_check's findings ("" when it found none), or SQLite's error when
  // the check itself met damage; none when it could not run.
  std::optional<std::string> QuickCheck(const Context& ctx);
  // Keeps a copy of the file as found, holding the connection meanwhile.
  std::string KeepCopy(const Context& ctx);
  void CheckAfter(const Error& error);

  Database& db_;
  std::string path_;
  logging::Logger logger_;
  std::shared_ptr<DamageReport> report_ = std::make_shared<DamageReport>();

  std::mutex mu_;  // guards the rest
  std::optional<Error> suspected_;  // waiting for the task
  bool checking_ = false;           // the start's check runs
  bool stopped_ = false;
  std::condition_variable wake_;
  std::pair<Context, CancelFunc> run_ = WithCancel(Context::Background());
  std::jthread task_;  // started by the first suspicion
};

}  // namespace qb::store
