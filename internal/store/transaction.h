#pragma once

#include <memory>
#include <span>
#include <string_view>

#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/store/querier.h"

namespace qb::store {

namespace detail {
class Lease;
}

// A transaction on the one connection. It holds the connection from BEGIN
// until it is committed or rolled back (or destroyed, which rolls back), so
// nothing else can run in between; use only the transaction meanwhile.
class Transaction final : public Querier {
 public:
  // Made by Database::Begin after BEGIN succeeded under `lease`.
  explicit Transaction(std::shared_ptr<detail::Lease> lease) : lease_(std::move(lease)) {}
  Transaction(Transaction&&) noexcept = default;
  Transaction& operator=(Transaction&&) = delete;
  ~Transaction() override;

  // A failed commit rolls back, so the connection never stays inside a
  // transaction. After either, every operation fails with ErrTxDone.
  [[nodiscard]] Status Commit();
  [[nodiscard]] Status Rollback();

 protected:
  [[nodiscard]] Result<ExecResult> DoExec(const Context& ctx, std::string_view sql, std::span<const Value> args) override;
  [[nodiscard]] Result<Rows> DoQuery(const Context& ctx, std::string_view sql, std::span<const Value> args) override;

 private:
  [[nodiscard]] Status Finish(const char* sql);

  std::shared_ptr<detail::Lease> lease_;  // null once finished
};

}  // namespace qb::store
