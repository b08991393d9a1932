#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/store/fields.h"

namespace qb::store {

namespace detail {
class Lease;
class Statement;
}  // namespace detail

// A result set, read one row at a time:
//
//   auto rows = store.Query(ctx, "SELECT id, note FROM print_jobs");
//   if (!rows) return Fail(rows.error());
//   while (rows->Next()) {
//     std::string id;
//     std::optional<std::string> note;
//     if (auto read = rows->Scan(id, note); !read) return read;
//   }
//   if (auto failed = rows->Err(); !failed) return failed;
//
// While open it holds the one connection: read to the end or Close() before
// the same task runs another statement. Closing is idempotent and happens on
// destruction and when Next() returns false.
class Rows {
 public:
  Rows();
  // Made by Query: the statement is ready to step under `lease`.
  Rows(std::shared_ptr<detail::Lease> lease, std::unique_ptr<detail::Statement> statement, Context ctx);
  Rows(Rows&& other) noexcept;
  Rows& operator=(Rows&& other) noexcept;
  ~Rows();

  // Moves to the next row; false at the end or on a failure (see Err).
  bool Next();
  // The failure that ended the rows early, if any.
  [[nodiscard]] Status Err() const { return err_; }
  void Close();

  // The column names of the result (empty once closed).
  std::vector<std::string> Columns() const;

  // The current row (valid after Next() returned true), read from the
  // statement when first asked for.
  const Fields& Current() const;
  template <typename T>
  [[nodiscard]] Result<T> Get(std::size_t index) const {
    if (auto ready = HasRow(); !ready) return Fail(ready.error());
    return Current().Get<T>(index);
  }
  // Reads the row straight into `out`: each text is copied once.
  template <typename... T>
  [[nodiscard]] Status Scan(T&... out) const {
    if (auto ready = HasRow(); !ready) return ready;
    return ReadRow().Scan(out...);
  }

 private:
  [[nodiscard]] Status HasRow() const;
  // The columns of the current row, as the statement has them now.
  Fields ReadRow() const;

  std::shared_ptr<detail::Lease> lease_;  // released after the statement is finalized
  std::unique_ptr<detail::Statement> statement_;
  Context ctx_;
  mutable std::optional<Fields> current_;  // the current row once asked for
  bool has_row_ = false;
  Status err_;
};

// The outcome of QueryRow: the first row, or the failure that surfaces when
// it is read (ErrNoRows when nothing matched).
class Row {
 public:
  explicit Row(Result<Fields> fields) : fields_(std::move(fields)) {}

  [[nodiscard]] Status Err() const;
  template <typename T>
  [[nodiscard]] Result<T> Get(std::size_t index) const {
    if (!fields_) return Fail(fields_.error());
    return fields_->Get<T>(index);
  }
  template <typename... T>
  [[nodiscard]] Status Scan(T&... out) const {
    if (!fields_) return Fail(fields_.error());
    return fields_->Scan(out...);
  }

 private:
  Result<Fields> fields_;
};

}  // namespace qb::store
