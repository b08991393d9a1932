#pragma once

// Package-private: the SQLite handle behind Database, and who may use it.

#include <sqlite3.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/store/statement_cache.h"

namespace qb::store::detail {

class Lease;

// The process's one SQLite connection. Whoever holds a Lease has it to
// itself: one statement, one open result set or one transaction at a time.
class Connection : public std::enable_shared_from_this<Connection> {
 public:
  explicit Connection(sqlite3* handle) : handle_(handle) {}
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Waits until the connection is free, or the context ends. Fails at once
  // with ErrConnectionBusyInThread when this thread already holds it.
  [[nodiscard]] Result<std::shared_ptr<Lease>> Acquire(const Context& ctx);

  // See Database::SetDamageListener.
  void SetDamageListener(std::function<void(const Error&)> listener) { damage_listener_ = std::move(listener); }

 private:
  friend class Lease;
  void Release();
  void Noticed(const Error& error) const;

  sqlite3* handle_;  // only a lease holder touches it; null once closed
  StatementCache statements_;  // likewise; emptied before the handle closes
  std::mutex mu_;
  std::condition_variable cv_;
  bool held_ = false;
  std::thread::id owner_;
  std::function<void(const Error&)> damage_listener_;
};

// The right to use the connection; released on destruction.
class Lease {
 public:
  explicit Lease(std::shared_ptr<Connection> connection) : connection_(std::move(connection)) {}
  ~Lease() { connection_->Release(); }
  Lease(const Lease&) = delete;
  Lease& operator=(const Lease&) = delete;

  // The open handle, or ErrClosed.
  [[nodiscard]] Result<sqlite3*> Handle() const;
  // Closes the handle for good.
  [[nodiscard]] Status Close();
  // The connection's kept statements.
  StatementCache& Statements() const { return connection_->statements_; }
  // `result` unchanged; a failure that shows the file damaged is told to the
  // connection's damage listener first.
  template <typename T>
  Result<T> Watched(Result<T> result) const {
    if (!result) connection_->Noticed(result.error());
    return result;
  }

 private:
  std::shared_ptr<Connection> connection_;
};

// An error carrying SQLite's own text for `code`; ErrDamaged's identity too
// when the code (or the handle's extended code) says the file is damaged.
Error SqliteError(sqlite3* handle, int code);

// Opens (creating when missing) the database file. Settings are applied by
// Configure, which is also the first real access to the file.
[[nodiscard]] Result<std::shared_ptr<Connection>> OpenConnection(const std::string& path);

// How a failed first access should be answered.
enum class FailureKind {
  kRecoverable,  // possibly a bad shared-memory index: worth moving it aside
  kCorrupt,      // SQLite reports a corrupt database or not a database
  kEnvironment,  // permission, busy/locked, disk full: moving files cannot help
};
FailureKind ClassifyFailure(int code, int system_errno);

struct ConfigureFailure {
  Error error;
  FailureKind kind;
};
// Applies busy timeout 5000 ms, WAL and foreign keys, then reads the schema,
// which proves the file can be used.
std::expected<void, ConfigureFailure> Configure(Connection& connection);

}  // namespace qb::store::detail
