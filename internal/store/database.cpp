/*
 * Runs statements and transactions on one shared connection. Each operation first acquires a
 * lease, then asks it for the open handle, and passes failures of either step to the caller. A
 * lease that is not handed on ends with the function, while a transaction or result set takes it
 * along and keeps the connection busy.
 */
#include "internal/store/database.h"

#include "internal/store/connection.h"
#include "internal/store/statement.h"

namespace qb::store {

Database::Database(std::shared_ptr<detail::Connection> connection) : connection_(std::move(connection)) {}

// A moved-from database has no connection left and closes nothing.
Database::~Database() {
  // Should something still hold the connection on this thread, the last
  // holder's release closes the handle instead.
  // A destructor has no one to report a failed close to.
  if (connection_) (void)Close();
}

Result<Transaction> Database::Begin(const Context& ctx) {
  auto lease = connection_->Acquire(ctx);
  if (!lease) return Fail(lease.error());
  auto handle = (*lease)->Handle();
  if (!handle) return Fail(handle.error());
  auto begun = (*lease)->Watched(detail::ExecText(*handle, ctx, "BEGIN", {}));
  if (!begun) return Fail(begun.error());
  // The lease moves only after BEGIN succeeded; an earlier return gives it up here.
  return Transaction(std::move(*lease));
}

// The background context sets no deadline, so this waits as long as another thread holds the
// connection.
Status Database::Close() {
  auto lease = connection_->Acquire(Context::Background());
  if (!lease) return Fail(lease.error());
  return (*lease)->Close();
}

void Database::SetDamageListener(std::function<void(const Error&)> listener) {
  connection_->SetDamageListener(std::move(listener));
}

Result<ExecResult> Database::DoExec(const Context& ctx, std::string_view sql, std::span<const Value> args) {
  auto lease = connection_->Acquire(ctx);
  if (!lease) return Fail(lease.error());
  auto handle = (*lease)->Handle();
  if (!handle) return Fail(handle.error());
  return (*lease)->Watched(detail::ExecText(*handle, ctx, sql, args, &(*lease)->Statements()));
}

Result<Rows> Database::DoQuery(const Context& ctx, std::string_view sql, std::span<const Value> args) {
  auto lease = connection_->Acquire(ctx);
  if (!lease) return Fail(lease.error());
  auto handle = (*lease)->Handle();
  if (!handle) return Fail(handle.error());
  auto statement = (*lease)->Watched(detail::Statement::PrepareSingle(*handle, sql, args, &(*lease)->Statements()));
  if (!statement) return Fail(statement.error());
  // The statement is prepared but no row is read yet; errors met while stepping show up in Rows.
  return Rows(std::move(*lease), std::move(*statement), ctx);
}

}  // namespace qb::store
