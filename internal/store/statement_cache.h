#pragma once

// Package-private: prepared statements kept for reuse on the one connection.

#include <sqlite3.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>

namespace qb::store::detail {

// Idle prepared statements by their exact text, so that a statement run on
// every keystroke or for every row of a bulk insert is prepared once. Only
// the holder of the connection's lease touches it, so it needs no lock.
class StatementCache {
 public:
  StatementCache() = default;
  ~StatementCache() { Clear(); }
  StatementCache(const StatementCache&) = delete;
  StatementCache& operator=(const StatementCache&) = delete;

  // The idle statement for `sql`, taken out of the cache; null when none.
  sqlite3_stmt* Take(std::string_view sql);
  // Resets `stmt`, clears its bindings and keeps it for `sql`; finalizes it
  // when one is kept already or the cache is full.
  void Give(std::string sql, sqlite3_stmt* stmt);
  // Finalizes every kept statement (before the connection closes).
  void Clear();

 private:
  static constexpr std::size_t kCapacity = 128;
  std::unordered_map<std::string, sqlite3_stmt*> idle_;
};

}  // namespace qb::store::detail
