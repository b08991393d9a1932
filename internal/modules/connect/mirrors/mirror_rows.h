#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/store/fields.h"
#include "internal/store/querier.h"
#include "internal/store/rows.h"
#include "internal/store/value.h"

// Writing the backend's records into the mirror tables and reading them back
// into the records the label screen uses.
namespace qb::connect {

// Runs `sql` once for each item with the arguments `bind` (item) gives (an
// array of store::Value); the first failure ends it.
template <typename Item, typename Bind>
Status ExecEach(const Context& ctx, store::Querier& db, std::string_view sql, const std::vector<Item>& items,
                Bind bind) {
  for (const Item& item : items) {
    const auto args = bind(item);
    if (auto done = db.Exec(ctx, sql, std::span<const store::Value>(args)); !done) return Fail(done.error());
  }
  return Ok();
}

// Reads the columns of one row in order; the first failure is kept and ends
// the row (Done).
class ColumnReader {
 public:
  explicit ColumnReader(const store::Fields& fields) : fields_(fields) {}

  // NULL reads as empty text.
  std::string Text();
  std::optional<std::string> OptionalText();
  std::int64_t Int();
  std::optional<std::int64_t> OptionalInt();
  // True only for the value 1.
  bool Flag();
  store::Value Value();

  template <typename T>
  Result<T> Done(T record) const {
    if (!status_) return Fail(status_.error());
    return record;
  }

 private:
  template <typename T>
  T Read(T fallback) {
    if (!status_) return fallback;
    auto value = fields_.Get<T>(next_++);
    if (!value) {
      status_ = Fail(value.error());
      return fallback;
    }
    return std::move(*value);
  }

  const store::Fields& fields_;
  std::size_t next_ = 0;
  Status status_;
};

// Every row of a query, each read by `read` (ColumnReader&) → Result<T>; a
// failed query or row read is the error.
template <typename T, typename Read>
Result<std::vector<T>> ReadRows(Result<store::Rows> rows, Read read) {
  if (!rows) return Fail(rows.error());
  std::vector<T> records;
  while (rows->Next()) {
    ColumnReader columns(rows->Current());
    auto record = read(columns);
    if (!record) return Fail(record.error());
    records.push_back(std::move(*record));
  }
  if (Status failed = rows->Err(); !failed) return Fail(failed.error());
  return records;
}

// The first row, or none when the query found nothing.
template <typename T, typename Read>
Result<std::optional<T>> ReadFirst(Result<store::Rows> rows, Read read) {
  auto records = ReadRows<T>(std::move(rows), read);
  if (!records) return Fail(records.error());
  if (records->empty()) return std::optional<T>();
  return std::optional<T>(std::move(records->front()));
}

// A limit the caller left at 0 or below becomes `fallback`.
inline int LimitOr(int limit, int fallback) { return limit > 0 ? limit : fallback; }

}  // namespace qb::connect
