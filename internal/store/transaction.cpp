#include "internal/store/transaction.h"

#include "internal/store/connection.h"
#include "internal/store/errors.h"
#include "internal/store/statement.h"

namespace qb::store {

Transaction::~Transaction() {
  // Not committed: undone. A destructor cannot report, and a failed rollback
  // leaves SQLite to undo the work when the connection closes.
  if (lease_) (void)Rollback();
}

Status Transaction::Commit() { return Finish("COMMIT"); }

Status Transaction::Rollback() { return Finish("ROLLBACK"); }

Status Transaction::Finish(const char* sql) {
  if (!lease_) return Fail(ErrTxDone);
  // Rows still open on this transaction share the lease and keep the
  // connection until they close.
  std::shared_ptr<detail::Lease> lease = std::move(lease_);
  auto handle = lease->Handle();
  if (!handle) return Fail(handle.error());
  sqlite3* db = *handle;
  Status finished = Ok();
  if (int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr); rc != SQLITE_OK) {
    finished = Fail(detail::SqliteError(db, rc));
  }
  if (!sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  return lease->Watched(std::move(finished));
}

Result<ExecResult> Transaction::DoExec(const Context& ctx, std::string_view sql, std::span<const Value> args) {
  if (!lease_) return Fail(ErrTxDone);
  auto handle = lease_->Handle();
  if (!handle) return Fail(handle.error());
  return lease_->Watched(detail::ExecText(*handle, ctx, sql, args, &lease_->Statements()));
}

Result<Rows> Transaction::DoQuery(const Context& ctx, std::string_view sql, std::span<const Value> args) {
  if (!lease_) return Fail(ErrTxDone);
  auto handle = lease_->Handle();
  if (!handle) return Fail(handle.error());
  auto statement = lease_->Watched(detail::Statement::PrepareSingle(*handle, sql, args, &lease_->Statements()));
  if (!statement) return Fail(statement.error());
  return Rows(lease_, std::move(*statement), ctx);
}

}  // namespace qb::store
