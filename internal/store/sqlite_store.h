#pragma once

#include <chrono>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/logging/logger.h"
#include "internal/store/damage_watch.h"
#include "internal/store/database.h"
#include "internal/store/store.h"

namespace qb::store {

// The store over one SQLite file, on one connection for the whole process:
// write-ahead log, busy timeout 5000 ms, foreign keys on. Statements of all
// tasks run one after another (see Database).
class SQLiteStore final : public Store {
 public:
  SQLiteStore(Database db, std::string db_path, logging::Logger logger);
  // Waits for a damage check under way.
  ~SQLiteStore() override;

  [[nodiscard]] Status Close() override;
  Database& DB() override { return db_; }
  [[nodiscard]] Status Tx(const Context& ctx, const TxFunc& fn) override;

  // Deletes rows older than the retention before `now` (the caller's clock):
  // events_log entries, print_jobs that ended (printed, failed, skipped) and
  // printed_keys.
  [[nodiscard]] Status PruneOldData(const Context& ctx, std::chrono::system_clock::time_point now,
                                    std::chrono::seconds retention);

  const std::string& Path() const { return db_path_; }
  // What is known of damage to the file, and the checks that find it.
  DamageWatch& DamageChecks() { return *damage_; }

 protected:
  [[nodiscard]] Result<ExecResult> DoExec(const Context& ctx, std::string_view sql, std::span<const Value> args) override;
  [[nodiscard]] Result<Rows> DoQuery(const Context& ctx, std::string_view sql, std::span<const Value> args) override;

 private:
  Database db_;
  std::string db_path_;
  logging::Logger logger_;
  std::shared_ptr<DamageWatch> damage_;  // told by db_ of what it meets
};

// Opens (creating it, mode 0600, and its folder when missing) the database
// at `path`. A new database is made under another name and moved into
// place once it holds SQLite's header, so an empty file at `path` is damage
// (a truncation), never a new till: it is moved aside with its companions
// under a kept name, a new database takes its place, and DamageChecks() reports
// it. When the first access fails, the "-shm" index is moved aside and
// the open retried once; the "-wal" log is moved aside too only when SQLite
// reports the database corrupt (damage DamageChecks() reports when the retry
// succeeds), and put back when the retry fails as well.
// Permission, busy and disk-full failures move nothing. Moved files keep
// their content under backup names beside the database.
[[nodiscard]] Result<std::unique_ptr<SQLiteStore>> Open(const std::string& path, logging::Logger logger);
[[nodiscard]] Result<std::unique_ptr<SQLiteStore>> Open(const std::string& path);

// <profile data directory>/brenk.db.
std::string DefaultDBPath();
// DefaultDBPath() when `dir` is empty, else `dir`/brenk.db.
std::string ResolveDBPath(const std::string& dir);

}  // namespace qb::store
