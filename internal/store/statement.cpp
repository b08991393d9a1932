/*
 * Runs SQL text on a SQLite handle as prepared statements. Text without arguments is prepared,
 * bound and stepped one statement at a time; text with arguments must hold exactly one statement,
 * which is checked before it runs. Each step watches the context and interrupts SQLite when the
 * context ends. SQLite errors are built from the handle right after the failing call, before
 * another call on it can replace them.
 */
#include "internal/store/statement.h"

#include <fmt/format.h>

#include <climits>
#include <mutex>

#include "internal/store/connection.h"

namespace qb::store::detail {
namespace {

// Interrupts the running statement when the context ends, and only while
// this guard lives: the handle is forgotten under the mutex before it goes.
class InterruptOnDone {
 public:
  // The callback owns a share of the target, not of the guard, so it may still run after the guard
  // is gone and then finds a null handle.
  InterruptOnDone(const Context& ctx, sqlite3* db) : target_(std::make_shared<Target>(db)) {
    registration_ = ctx.OnDone([target = target_] {
      std::lock_guard guard(target->mu);
      if (target->db) sqlite3_interrupt(target->db);
    });
  }
  ~InterruptOnDone() {
    // Waits for an interrupt under way. A later one could hit the next statement, since
    // sqlite3_interrupt acts on the whole connection.
    std::lock_guard guard(target_->mu);
    target_->db = nullptr;
  }
  InterruptOnDone(const InterruptOnDone&) = delete;
  InterruptOnDone& operator=(const InterruptOnDone&) = delete;

 private:
  struct Target {
    explicit Target(sqlite3* d) : db(d) {}
    std::mutex mu;
    sqlite3* db;
  };
  std::shared_ptr<Target> target_;
  Context::Registration registration_;
};

Error ArgumentCount(int expected, std::size_t given) {
  return Error(fmt::format("sql: expected {} arguments, got {}", expected, given));
}

Value ColumnValue(sqlite3_stmt* stmt, int column) {
  switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_INTEGER:
      return sqlite3_column_int64(stmt, column);
    case SQLITE_FLOAT:
      return sqlite3_column_double(stmt, column);
    case SQLITE_TEXT: {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
      // The length comes from SQLite, after the text pointer was fetched, so text with a NUL byte
      // inside is kept whole.
      return std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, column)));
    }
    case SQLITE_BLOB: {
      const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt, column));
      return Blob(bytes, bytes + sqlite3_column_bytes(stmt, column));
    }
    default:
      return Value();
  }
}

}  // namespace

Result<std::unique_ptr<Statement>> Statement::Prepare(sqlite3* db, std::string_view& sql) {
  if (sql.size() > static_cast<std::size_t>(INT_MAX)) return Fail("sql: statement text too long");
  sqlite3_stmt* stmt = nullptr;
  const char* tail = nullptr;
  int rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt, &tail);
  if (rc != SQLITE_OK) return Fail(SqliteError(db, rc));
  // For "SELECT 1; SELECT 2" the view is left at " SELECT 2", ready for the next call.
  sql.remove_prefix(static_cast<std::size_t>(tail - sql.data()));
  if (!stmt) return nullptr;
  return std::make_unique<Statement>(db, stmt);
}

Result<std::unique_ptr<Statement>> Statement::PrepareSingle(sqlite3* db, std::string_view sql,
                                                            std::span<const Value> args) {
  auto statement = Prepare(db, sql);
  if (!statement) return statement;
  if (!*statement) return Fail("sql: no statement in the text");
  // Preparing the rest runs nothing. "SELECT ?; -- note" passes because only a comment is left;
  // "SELECT ?; SELECT 2" is refused.
  auto next = Prepare(db, sql);
  if (!next) return Fail(next.error());
  if (*next) return Fail("sql: text holds more than one statement");
  if (auto bound = (*statement)->Bind(args); !bound) return Fail(bound.error());
  return statement;
}

Status Statement::Bind(std::span<const Value> args) {
  const int expected = sqlite3_bind_parameter_count(stmt_);
  // SQLite's count is the highest placeholder index, so a text with only ?2 expects two arguments.
  if (args.size() != static_cast<std::size_t>(expected)) return Fail(ArgumentCount(expected, args.size()));
  for (int i = 0; i < expected; ++i) {
    // SQLite numbers placeholders from 1, the span from 0.
    const int slot = i + 1;
    const auto& value = args[static_cast<std::size_t>(i)].Get();
    int rc = SQLITE_OK;
    if (std::holds_alternative<std::monostate>(value)) {
      rc = sqlite3_bind_null(stmt_, slot);
    } else if (auto* integer = std::get_if<std::int64_t>(&value)) {
      rc = sqlite3_bind_int64(stmt_, slot, *integer);
    } else if (auto* real = std::get_if<double>(&value)) {
      rc = sqlite3_bind_double(stmt_, slot, *real);
    } else if (auto* text = std::get_if<std::string>(&value)) {
      // SQLITE_TRANSIENT makes SQLite copy the bytes, so the arguments need not outlive this call.
      rc = sqlite3_bind_text64(stmt_, slot, text->data(), text->size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    } else {
      // An empty vector may have no buffer, which SQLite would bind as NULL.
      const Blob& blob = std::get<Blob>(value);
      rc = blob.empty() ? sqlite3_bind_zeroblob(stmt_, slot, 0)
                        : sqlite3_bind_blob64(stmt_, slot, blob.data(), blob.size(), SQLITE_TRANSIENT);
    }
    if (rc != SQLITE_OK) return Fail(SqliteError(db_, rc));
  }
  return Ok();
}

Result<bool> Statement::Step(const Context& ctx) {
  if (auto live = ctx.Check(); !live) return Fail(live.error());
  int rc;
  {
    InterruptOnDone interrupt(ctx, db_);
    rc = sqlite3_step(stmt_);
  }
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  // An interrupt that comes with an ended context is reported as the context's error; any other
  // stays SQLite's own.
  if (rc == SQLITE_INTERRUPT) {
    if (auto ended = ctx.Err()) return Fail(*ended);
  }
  return Fail(SqliteError(db_, rc));
}

// Copies the values out, because the next step invalidates SQLite's column buffers. Rows of one
// statement share the name list.
Fields Statement::Current() const {
  const int count = sqlite3_column_count(stmt_);
  std::vector<Value> values;
  values.reserve(static_cast<std::size_t>(count));
  for (int column = 0; column < count; ++column) values.push_back(ColumnValue(stmt_, column));
  return Fields(std::move(values), ColumnNames());
}

const std::shared_ptr<const std::vector<std::string>>& Statement::ColumnNames() const {
  if (!names_) {
    std::vector<std::string> names;
    const int count = sqlite3_column_count(stmt_);
    for (int column = 0; column < count; ++column) {
      const char* name = sqlite3_column_name(stmt_, column);
      names.emplace_back(name ? name : "");
    }
    names_ = std::make_shared<const std::vector<std::string>>(std::move(names));
  }
  return names_;
}

[[nodiscard]] Result<ExecResult> ExecText(sqlite3* db, const Context& ctx, std::string_view sql, std::span<const Value> args) {
  auto run = [&](Statement& statement) -> Status {
    for (;;) {
      auto row = statement.Step(ctx);
      if (!row) return Fail(row.error());
      if (!*row) return Ok();
    }
  };
  // SQLite keeps both numbers from earlier writes, so a CREATE TABLE after an INSERT still reports
  // that insert's count and row id.
  auto done = [&] {
    return ExecResult{.rows_affected = sqlite3_changes64(db), .last_insert_id = sqlite3_last_insert_rowid(db)};
  };
  if (!args.empty()) {
    auto statement = Statement::PrepareSingle(db, sql, args);
    if (!statement) return Fail(statement.error());
    if (auto ran = run(**statement); !ran) return Fail(ran.error());
    return done();
  }
  ExecResult result;
  // Each statement is prepared only after the one before it has run, so "CREATE TABLE t (x);
  // INSERT INTO t VALUES (1)" finds its table. A failure stops the loop, which itself undoes
  // nothing that ran earlier.
  for (;;) {
    auto statement = Statement::Prepare(db, sql);
    if (!statement) return Fail(statement.error());
    if (!*statement) return result;
    // Refuses text with placeholders but no arguments; SQLite would read unbound ones as NULL.
    if (auto bound = (*statement)->Bind({}); !bound) return Fail(bound.error());
    if (auto ran = run(**statement); !ran) return Fail(ran.error());
    result = done();
  }
}

}  // namespace qb::store::detail
