/*
 * Steps a statement through its result while a shared lease keeps the connection held. Next()
 * moves on and closes everything at the end or on a failure, leaving err_ readable afterwards.
 * Current() caches the row it reads until the next step, whereas Scan() reads the statement
 * afresh, so both depend on Next() having returned true.
 */
#include "internal/store/rows.h"

#include "internal/store/connection.h"
#include "internal/store/statement.h"

namespace qb::store {

Rows::Rows() : ctx_(Context::Background()) {}

Rows::Rows(std::shared_ptr<detail::Lease> lease, std::unique_ptr<detail::Statement> statement, Context ctx)
    : lease_(std::move(lease)), statement_(std::move(statement)), ctx_(std::move(ctx)) {}

Rows::Rows(Rows&& other) noexcept : ctx_(other.ctx_) { *this = std::move(other); }

Rows& Rows::operator=(Rows&& other) noexcept {
  if (this != &other) {
    // The old statement has to go before its lease; assigning lease_ first could release the
    // connection while that statement is still open.
    Close();
    lease_ = std::move(other.lease_);
    statement_ = std::move(other.statement_);
    ctx_ = other.ctx_;
    current_ = std::exchange(other.current_, std::nullopt);
    has_row_ = std::exchange(other.has_row_, false);
    err_ = std::move(other.err_);
  }
  return *this;
}

Rows::~Rows() { Close(); }

bool Rows::Next() {
  has_row_ = false;
  if (!statement_) return false;
  auto row = lease_->Watched(statement_->Step(ctx_));
  if (!row || !*row) {
    if (!row) err_ = Fail(row.error());
    Close();
    return false;
  }
  current_.reset();
  has_row_ = true;
  return true;
}

const Fields& Rows::Current() const {
  if (!current_) current_ = ReadRow();
  return *current_;
}

Fields Rows::ReadRow() const { return has_row_ ? statement_->Current() : Fields(); }

void Rows::Close() {
  current_.reset();
  statement_.reset();
  lease_.reset();
  has_row_ = false;
}

std::vector<std::string> Rows::Columns() const {
  if (!statement_) return {};
  return *statement_->ColumnNames();
}

Status Rows::HasRow() const {
  if (has_row_) return Ok();
  return Fail("sql: no current row");
}

Status Row::Err() const {
  if (!fields_) return Fail(fields_.error());
  return Ok();
}

}  // namespace qb::store
