#include "internal/store/migrate.h"

#include <fmt/format.h>

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "internal/store/embedded_migrations.h"

namespace qb::store {
namespace {

constexpr std::string_view kFolder = "migrations";

constexpr std::string_view kCreateRecords =
    "CREATE TABLE IF NOT EXISTS _migrations ("
    "id INTEGER PRIMARY KEY, "
    "name TEXT NOT NULL UNIQUE, "
    "applied_at DATETIME DEFAULT (datetime('now')))";

[[nodiscard]] Result<std::vector<std::string>> MigrationNames(const embed::FileTree& files) {
  std::vector<std::string> listed = files.List(kFolder);
  // The tree holds files only, so a folder without any is a missing folder.
  if (listed.empty()) return Fail(fmt::format("open {}: file does not exist", kFolder));
  std::vector<std::string> names;
  for (std::string& name : listed) {
    if (name.ends_with(".sql")) names.push_back(std::move(name));
  }
  return names;  // List gives ascending byte order
}

// None when the table _migrations is not there yet.
[[nodiscard]] Result<std::set<std::string>> AppliedNames(const Context& ctx, Database& db) {
  auto tables = db.QueryRow(ctx, "SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND name = '_migrations'")
                    .Get<std::int64_t>(0);
  if (!tables) return FailWrap(tables.error(), "look for _migrations table");
  if (*tables == 0) return std::set<std::string>();
  auto rows = db.Query(ctx, "SELECT name FROM _migrations");
  if (!rows) return FailWrap(rows.error(), "query applied migrations");
  std::set<std::string> applied;
  while (rows->Next()) {
    std::string name;
    if (auto read = rows->Scan(name); !read) return FailWrap(read.error(), "scan migration name");
    applied.insert(std::move(name));
  }
  if (auto failed = rows->Err(); !failed) return FailWrap(failed.error(), "iterate migrations");
  return applied;
}

// Runs the script and records it, inside `tx`.
[[nodiscard]] Status ExecAndRecord(const Context& ctx, Transaction& tx, const std::string& name,
                                   std::string_view script) {
  if (auto ran = tx.Exec(ctx, script); !ran) return FailWrap(ran.error(), fmt::format("execute migration {}", name));
  if (auto recorded = tx.Exec(ctx, "INSERT INTO _migrations (name) VALUES (?)", name); !recorded) {
    return FailWrap(recorded.error(), fmt::format("record migration {}", name));
  }
  return Ok();
}

[[nodiscard]] Result<std::string_view> Script(const embed::FileTree& files, const std::string& name) {
  const std::string path = fmt::format("{}/{}", kFolder, name);
  auto file = files.Find(path);
  if (!file) return Fail(Error(fmt::format("read migration {}: open {}: file does not exist", name, path)));
  return file->Text();
}

[[nodiscard]] Status Apply(const Context& ctx, Database& db, const std::string& name, std::string_view script) {
  auto tx = db.Begin(ctx);
  if (!tx) return FailWrap(tx.error(), fmt::format("begin tx for migration {}", name));
  if (auto done = ExecAndRecord(ctx, *tx, name, script); !done) {
    // The failed step is the error to report; a failed rollback is undone
    // by SQLite when the transaction's connection goes.
    (void)tx->Rollback();
    return done;
  }
  if (auto committed = tx->Commit(); !committed) {
    return FailWrap(committed.error(), fmt::format("commit migration {}", name));
  }
  return Ok();
}

// The migrations of a database that has none applied, in one transaction
// with the table of their records and the records: a new database waits for
// the disk once, at the one commit, and a failure leaves it as it was.
[[nodiscard]] Status ApplyAsOne(const Context& ctx, Database& db, const embed::FileTree& files,
                                const std::vector<std::string>& names, const logging::Logger& logger) {
  auto tx = db.Begin(ctx);
  if (!tx) return FailWrap(tx.error(), "begin tx for migrations");
  Status done = [&]() -> Status {
    if (auto created = tx->Exec(ctx, kCreateRecords); !created) {
      return FailWrap(created.error(), "create _migrations table");
    }
    for (const std::string& name : names) {
      auto script = Script(files, name);
      if (!script) return Fail(script.error());
      logger.Info("applying migration", {{"name", name}});
      if (auto ran = ExecAndRecord(ctx, *tx, name, *script); !ran) return ran;
    }
    return Ok();
  }();
  if (!done) {
    // As in Apply: the failed step is the error to report.
    (void)tx->Rollback();
    return done;
  }
  if (auto committed = tx->Commit(); !committed) return FailWrap(committed.error(), "commit migrations");
  for (const std::string& name : names) logger.Info("migration applied", {{"name", name}});
  return Ok();
}

// Lets the commits of a run's migrations skip waiting for the disk, so that
// an upgrade syncs once, at the commit after Restore, rather than once per
// migration. A run that fails midway restores the level without that sync.
class DeferredSync {
 public:
  [[nodiscard]] static Result<DeferredSync> Begin(const Context& ctx, Database& db) {
    auto level = db.QueryRow(ctx, "PRAGMA synchronous").Get<std::int64_t>(0);
    if (!level) return FailWrap(level.error(), "read synchronous level");
    if (auto off = db.Exec(ctx, "PRAGMA synchronous = OFF"); !off) return FailWrap(off.error(), "defer syncs");
    return DeferredSync(ctx, db, *level);
  }
  DeferredSync(DeferredSync&& other) noexcept
      : ctx_(other.ctx_), db_(other.db_), level_(other.level_), restored_(std::exchange(other.restored_, true)) {}
  DeferredSync(const DeferredSync&) = delete;
  DeferredSync& operator=(const DeferredSync&) = delete;
  ~DeferredSync() { (void)Restore(); }

  [[nodiscard]] Status Restore() {
    if (std::exchange(restored_, true)) return Ok();
    if (auto back = db_.Exec(ctx_, fmt::format("PRAGMA synchronous = {}", level_)); !back) {
      return FailWrap(back.error(), "restore synchronous level");
    }
    return Ok();
  }

 private:
  DeferredSync(const Context& ctx, Database& db, std::int64_t level) : ctx_(ctx), db_(db), level_(level) {}

  Context ctx_;
  Database& db_;
  std::int64_t level_;
  bool restored_ = false;
};

}  // namespace

[[nodiscard]] Status RunMigrationsFS(const Context& ctx, Database& db, const embed::FileTree& files,
                       const logging::Logger& logger) {
  auto names = MigrationNames(files);
  if (!names) return FailWrap(names.error(), "read migrations dir");
  auto applied = AppliedNames(ctx, db);
  if (!applied) return Fail(applied.error());
  std::vector<std::string> pending;
  for (const std::string& name : *names) {
    if (!applied->contains(name)) pending.push_back(name);
  }
  if (pending.empty()) return Ok();
  if (applied->empty()) return ApplyAsOne(ctx, db, files, pending, logger);
  auto deferred = DeferredSync::Begin(ctx, db);
  if (!deferred) return Fail(deferred.error());
  for (const std::string& name : pending) {
    auto script = Script(files, name);
    if (!script) return Fail(script.error());
    // The last commit of the run syncs what the others left unsynced.
    if (name == pending.back()) {
      if (auto restored = deferred->Restore(); !restored) return restored;
    }
    logger.Info("applying migration", {{"name", name}});
    if (auto done = Apply(ctx, db, name, *script); !done) return done;
    logger.Info("migration applied", {{"name", name}});
  }
  return Ok();
}

[[nodiscard]] Status RunMigrations(const Context& ctx, Database& db, const logging::Logger& logger) {
  return RunMigrationsFS(ctx, db, migrations::Files(), logger);
}

}  // namespace qb::store
