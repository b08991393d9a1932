#pragma once

#include <array>
#include <concepts>
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>

#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/store/rows.h"
#include "internal/store/value.h"

namespace qb::store {

// What a statement changed.
struct ExecResult {
  std::int64_t rows_affected = 0;
  std::int64_t last_insert_id = 0;
};

// A value that can be bound to a "?" placeholder.
template <typename T>
concept Argument = std::constructible_from<Value, T>;

// Runs statements: the store, the raw database handle and a transaction all
// offer these. Arguments are always bound to "?" placeholders, in order:
//
//   store.Exec(ctx, "UPDATE print_jobs SET status = ? WHERE id = ?", "printed", id);
//   auto rows = store.Query(ctx, "SELECT id, name FROM printers WHERE enabled = ?", true);
//   std::string value;
//   Status found = store.QueryRow(ctx, "SELECT value FROM settings WHERE key = ?", key).Scan(value);
//
// Exec without arguments runs every statement of the text in turn (a script);
// with arguments, and for Query and QueryRow, the text must hold exactly one
// statement.
class Querier {
 public:
  virtual ~Querier() = default;

  template <Argument... Args>
  [[nodiscard]] Result<ExecResult> Exec(const Context& ctx, std::string_view sql, Args&&... args) {
    const std::array<Value, sizeof...(Args)> values{Value(std::forward<Args>(args))...};
    return DoExec(ctx, sql, values);
  }
  [[nodiscard]] Result<ExecResult> Exec(const Context& ctx, std::string_view sql, std::span<const Value> args) {
    return DoExec(ctx, sql, args);
  }

  // The rows hold the connection until they are read to the end or closed.
  template <Argument... Args>
  [[nodiscard]] Result<Rows> Query(const Context& ctx, std::string_view sql, Args&&... args) {
    const std::array<Value, sizeof...(Args)> values{Value(std::forward<Args>(args))...};
    return DoQuery(ctx, sql, values);
  }
  [[nodiscard]] Result<Rows> Query(const Context& ctx, std::string_view sql, std::span<const Value> args) {
    return DoQuery(ctx, sql, args);
  }

  // The first row; any failure, ErrNoRows included, surfaces when it is read.
  template <Argument... Args>
  Row QueryRow(const Context& ctx, std::string_view sql, Args&&... args) {
    const std::array<Value, sizeof...(Args)> values{Value(std::forward<Args>(args))...};
    return QueryRow(ctx, sql, std::span<const Value>(values));
  }
  Row QueryRow(const Context& ctx, std::string_view sql, std::span<const Value> args);

 protected:
  [[nodiscard]] virtual Result<ExecResult> DoExec(const Context& ctx, std::string_view sql, std::span<const Value> args) = 0;
  [[nodiscard]] virtual Result<Rows> DoQuery(const Context& ctx, std::string_view sql, std::span<const Value> args) = 0;
};

}  // namespace qb::store
