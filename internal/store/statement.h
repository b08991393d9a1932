#pragma once

// Package-private: prepared statements, argument binding and stepping.

#include <sqlite3.h>

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/store/fields.h"
#include "internal/store/querier.h"
#include "internal/store/statement_cache.h"
#include "internal/store/value.h"

namespace qb::store::detail {

class Statement {
 public:
  // Prepares the first statement of `sql` and moves `sql` past it; null when
  // only blanks and comments remain.
  [[nodiscard]] static Result<std::unique_ptr<Statement>> Prepare(sqlite3* db, std::string_view& sql);
  // The one statement of `sql` with `args` bound to its placeholders; text
  // holding a second statement is refused before anything runs. With a
  // cache, the statement is taken from it when kept there and goes back to
  // it when done.
  [[nodiscard]] static Result<std::unique_ptr<Statement>> PrepareSingle(sqlite3* db, std::string_view sql,
                                                          std::span<const Value> args,
                                                          StatementCache* cache = nullptr);

  Statement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // Binds exactly as many arguments as the statement has placeholders.
  [[nodiscard]] Status Bind(std::span<const Value> args);
  // True when a row is ready, false when the statement has finished. A
  // context that ends interrupts the statement and is the error then.
  [[nodiscard]] Result<bool> Step(const Context& ctx);
  // The row the last Step made ready.
  Fields Current() const;
  const std::shared_ptr<const std::vector<std::string>>& ColumnNames() const;

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_;
  StatementCache* cache_ = nullptr;  // where it goes back to, with its text
  std::string text_;
  mutable std::shared_ptr<const std::vector<std::string>> names_;
};

// Runs every statement of `sql`, or the single statement `args` are bound to.
// A single statement with arguments goes through `cache` when one is given.
[[nodiscard]] Result<ExecResult> ExecText(sqlite3* db, const Context& ctx, std::string_view sql, std::span<const Value> args,
                            StatementCache* cache = nullptr);

}  // namespace qb::store::detail
