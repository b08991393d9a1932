#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string_view>

#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/store/querier.h"
#include "internal/store/transaction.h"

namespace qb::store {

namespace detail {
class Connection;
}

// The raw handle on the process's one SQLite connection. Every statement,
// open result set and transaction takes the connection for itself; others
// wait (or give up when their context ends). A thread that already holds it
// gets ErrConnectionBusyInThread instead of waiting for itself.
class Database final : public Querier {
 public:
  // Made by Open from a configured connection.
  explicit Database(std::shared_ptr<detail::Connection> connection);
  Database(Database&&) noexcept = default;
  Database& operator=(Database&&) = delete;
  ~Database() override;

  // BEGIN on the connection, which the transaction then holds.
  [[nodiscard]] Result<Transaction> Begin(const Context& ctx);

  // Waits for the connection and closes it; later operations fail with
  // ErrClosed. Closing again does nothing.
  [[nodiscard]] Status Close();

  // Told of every failure that shows the file damaged (ErrDamaged), on the
  // thread that met it and while that thread holds the connection: it must
  // not use the database itself. Set before the database is shared.
  void SetDamageListener(std::function<void(const Error&)> listener);

 protected:
  [[nodiscard]] Result<ExecResult> DoExec(const Context& ctx, std::string_view sql, std::span<const Value> args) override;
  [[nodiscard]] Result<Rows> DoQuery(const Context& ctx, std::string_view sql, std::span<const Value> args) override;

 private:
  std::shared_ptr<detail::Connection> connection_;
};

}  // namespace qb::store
