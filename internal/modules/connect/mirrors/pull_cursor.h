#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "internal/base/context.h"
#include "internal/logging/logger.h"
#include "internal/store/store.h"
#include "internal/timetext/timetext.h"

namespace qb::connect {

// Where a paged pull of one mirror table starts: the largest backend
// `updated_at` stored (compared as text), so that a run fetches only what
// changed. A run that ends unfinished holds the cursor it started from in
// `supply_sync_state` (named after the table) until a later run completes:
// the rows it did store may be newer than rows it never reached, and the
// largest of them would skip those for good.
class PullCursor {
 public:
  // `table` is one of the mirror tables, never outside input.
  PullCursor(std::shared_ptr<store::Store> db, std::string table, logging::Logger logger);

  // The held cursor, else MAX(updated_at); "" (a full pull) when neither
  // can be read.
  std::string Read(const Context& ctx) const;
  // After an unfinished run that started from `since`.
  void Hold(const Context& ctx, std::string_view since) const;
  // After a complete run.
  void Release(const Context& ctx) const;

 private:
  std::shared_ptr<store::Store> db_;
  std::string table_;
  logging::Logger logger_;
};

// The largest `synced_at` of `table` (a mirror table, never outside input),
// read as a SQLite time text in UTC; none when the table is empty or the text
// does not parse.
std::optional<timetext::Time> LastSyncedAt(const Context& ctx, store::Querier& db, std::string_view table);

}  // namespace qb::connect
