#include "internal/store/connection.h"

#include <cerrno>

#include "internal/store/errors.h"

namespace qb::store::detail {

Connection::~Connection() {
  statements_.Clear();
  if (handle_) sqlite3_close_v2(handle_);
}

Result<std::shared_ptr<Lease>> Connection::Acquire(const Context& ctx) {
  if (auto live = ctx.Check(); !live) return Fail(live.error());
  const std::thread::id me = std::this_thread::get_id();
  // Dropped after the lock: the wake-up takes it.
  Context::Registration wake;
  std::unique_lock lock(mu_);
  if (held_) {
    if (owner_ == me) return Fail(ErrConnectionBusyInThread);
    // The context may end on this very thread (a passed deadline is noticed
    // by whoever asks), so the wake-up only sets a flag and never asks the
    // context anything while the gate's mutex is held.
    auto ended = std::make_shared<bool>(false);
    lock.unlock();
    wake = ctx.OnDone([self = shared_from_this(), ended] {
      std::lock_guard guard(self->mu_);
      *ended = true;
      self->cv_.notify_all();
    });
    lock.lock();
    cv_.wait(lock, [&] { return !held_ || *ended; });
    if (held_) {
      lock.unlock();
      return Fail(ctx.Err().value_or(ErrCanceled));
    }
  }
  held_ = true;
  owner_ = me;
  return std::make_shared<Lease>(shared_from_this());
}

void Connection::Release() {
  {
    std::lock_guard guard(mu_);
    held_ = false;
    owner_ = {};
  }
  cv_.notify_one();
}

Result<sqlite3*> Lease::Handle() const {
  if (!connection_->handle_) return Fail(ErrClosed);
  return connection_->handle_;
}

Status Lease::Close() {
  sqlite3*& handle = connection_->handle_;
  if (!handle) return Ok();
  connection_->statements_.Clear();
  if (int rc = sqlite3_close(handle); rc != SQLITE_OK) return Fail(SqliteError(handle, rc));
  handle = nullptr;
  return Ok();
}

void Connection::Noticed(const Error& error) const {
  if (damage_listener_ && error.Is(ErrDamaged)) damage_listener_(error);
}

Error SqliteError(sqlite3* handle, int code) {
  std::string text = handle ? sqlite3_errmsg(handle) : sqlite3_errstr(code);
  const int extended = handle ? sqlite3_extended_errcode(handle) : code;
  // A short read is a file shorter than SQLite wrote it: a log or database
  // cut short under the running till.
  if (ClassifyFailure(code, 0) == FailureKind::kCorrupt || extended == SQLITE_IOERR_SHORT_READ) {
    return ErrDamaged.Retexted(std::move(text));
  }
  return Error(std::move(text));
}

[[nodiscard]] Result<std::shared_ptr<Connection>> OpenConnection(const std::string& path) {
  sqlite3* handle = nullptr;
  // The lease already gives the handle to one holder at a time; SQLite's own
  // mutex would only add a lock to every step and column read.
  // (sqlite3_interrupt, the one call made from elsewhere, needs none.)
  int rc = sqlite3_open_v2(path.c_str(), &handle,
                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    Error error = SqliteError(handle, rc);
    sqlite3_close_v2(handle);
    return Fail(error);
  }
  return std::make_shared<Connection>(handle);
}

FailureKind ClassifyFailure(int code, int system_errno) {
  switch (code & 0xff) {
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
      return FailureKind::kCorrupt;
    case SQLITE_PERM:
    case SQLITE_READONLY:
    case SQLITE_AUTH:
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_FULL:
      return FailureKind::kEnvironment;
    default:
      break;
  }
  switch (system_errno) {
    case EACCES:
    case EPERM:
    case EROFS:
    case ENOSPC:
    case EDQUOT:
      return FailureKind::kEnvironment;
    default:
      return FailureKind::kRecoverable;
  }
}

std::expected<void, ConfigureFailure> Configure(Connection& connection) {
  auto lease = connection.Acquire(Context::Background());
  if (!lease) return std::unexpected(ConfigureFailure{lease.error(), FailureKind::kEnvironment});
  auto handle = (*lease)->Handle();
  if (!handle) return std::unexpected(ConfigureFailure{handle.error(), FailureKind::kEnvironment});
  sqlite3* db = *handle;
  sqlite3_busy_timeout(db, 5000);
  // Closing a connection folds the write-ahead log into the file and deletes
  // it; after a failed first access that would rewrite what recovery is
  // about to look at, so it waits until the file has proved readable.
  sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  // The schema read is what touches the file (and its -wal and -shm) first.
  // The page cache holds 64 MiB rather than the default 2: a large sale
  // catalogue is bigger than that, and its searches would read the file
  // again at every keystroke. Pages are held only once read.
  for (const char* sql : {"PRAGMA cache_size=-65536", "PRAGMA journal_mode=WAL", "PRAGMA foreign_keys=ON",
                          "SELECT count(*) FROM sqlite_schema"}) {
    if (int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr); rc != SQLITE_OK) {
      return std::unexpected(ConfigureFailure{
          SqliteError(db, rc), ClassifyFailure(sqlite3_extended_errcode(db), sqlite3_system_errno(db))});
    }
  }
  sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
  return {};
}

}  // namespace qb::store::detail
