/*
 * Puts one Database behind the store's calls. Statements and queries pass straight through, while
 * Tx() runs a callback between begin and commit and rolls back when it returns a failure or
 * throws. Errors the database reports as damage go to a DamageWatch, which is stopped before the
 * connection closes.
 */
#include "internal/store/sqlite_store.h"

#include <fmt/format.h>

namespace qb::store {

SQLiteStore::SQLiteStore(Database db, std::string db_path, logging::Logger logger)
    : db_(std::move(db)),
      db_path_(std::move(db_path)),
      logger_(std::move(logger)),
      damage_(std::make_shared<DamageWatch>(db_, db_path_, logger_)) {
  // The listener holds the watch weakly, so it does not keep it alive and does nothing once it is
  // gone.
  db_.SetDamageListener([watch = std::weak_ptr(damage_)](const Error& error) {
    if (const std::shared_ptr<DamageWatch> w = watch.lock()) w->Suspect(error);
  });
}

SQLiteStore::~SQLiteStore() { damage_->Stop(); }

Status SQLiteStore::Close() {
  // Its check would run on a closed connection.
  damage_->Stop();
  return db_.Close();
}

Status SQLiteStore::Tx(const Context& ctx, const TxFunc& fn) {
  auto tx = db_.Begin(ctx);
  if (!tx) return FailWrap(tx.error(), "begin tx");
  Status done = Ok();
  try {
    done = fn(*tx);
  } catch (...) {
    // The exception is what the caller must see, not the rollback's outcome.
    (void)tx->Rollback();
    throw;
  }
  if (!done) {
    if (auto rolled_back = tx->Rollback(); !rolled_back) {
      return Fail(done.error().Retexted(fmt::format("rollback failed: {} (original error: {})",
                                                    rolled_back.error().Message(), done.error().Message())));
    }
    return done;
  }
  // A failed commit is returned to the caller even though the callback succeeded.
  return tx->Commit();
}

Result<ExecResult> SQLiteStore::DoExec(const Context& ctx, std::string_view sql, std::span<const Value> args) {
  return db_.Exec(ctx, sql, args);
}

Result<Rows> SQLiteStore::DoQuery(const Context& ctx, std::string_view sql, std::span<const Value> args) {
  return db_.Query(ctx, sql, args);
}

}  // namespace qb::store
