#include "internal/store/statement_cache.h"

#include <utility>

namespace qb::store::detail {

sqlite3_stmt* StatementCache::Take(std::string_view sql) {
  auto found = idle_.find(std::string(sql));
  if (found == idle_.end()) return nullptr;
  sqlite3_stmt* stmt = found->second;
  idle_.erase(found);
  return stmt;
}

void StatementCache::Give(std::string sql, sqlite3_stmt* stmt) {
  // A reset also ends the statement's read of the database, so an idle one
  // holds no lock.
  sqlite3_reset(stmt);
  sqlite3_clear_bindings(stmt);
  if (idle_.size() >= kCapacity || idle_.contains(sql)) {
    sqlite3_finalize(stmt);
    return;
  }
  idle_.emplace(std::move(sql), stmt);
}

void StatementCache::Clear() {
  for (auto& [sql, stmt] : idle_) sqlite3_finalize(stmt);
  idle_.clear();
}

}  // namespace qb::store::detail
