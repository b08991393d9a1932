/*
 * Fetches a query's first row by stepping once, then closes the rows to release the connection.
 */
#include "internal/store/querier.h"

#include "internal/store/errors.h"

namespace qb::store {

Row Querier::QueryRow(const Context& ctx, std::string_view sql, std::span<const Value> args) {
  auto rows = DoQuery(ctx, sql, args);
  if (!rows) return Row(Fail(rows.error()));
  if (!rows->Next()) {
    // Next gives false both on failure and without a row; Err tells which.
    if (auto failed = rows->Err(); !failed) return Row(Fail(failed.error()));
    return Row(Fail(ErrNoRows));
  }
  Row row(rows->Current());
  rows->Close();
  return row;
}

}  // namespace qb::store
