#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/logging/logger.h"
#include "internal/modules/connect/mirrors/pull_cursor.h"
#include "internal/modules/connect/mirrors/pull_run.h"
#include "internal/store/store.h"
#include "internal/timetext/timetext.h"

namespace qb::connect {

class APIClient;

// Reads a failed fetch as "the backend does not offer this listing": the run
// then ends as a success without a completion record.
struct ListingAlwaysOffered {
  bool operator()(const Error&) const { return false; }
};

// What the product, asset, batch and collection mirrors share: one table
// pulled page by page from its cursor, each page written in one transaction
// of its own, until a page says there is no next one. Pages written stay
// when a later one fails; the cursor then stays where the run started.
class PagedMirror {
 public:
  // The largest `synced_at` of the table; none when it is empty.
  std::optional<timetext::Time> LastSyncAt(const Context& ctx) { return LastSyncedAt(ctx, *db_, table_); }

 protected:
  // `table` is the mirror table, `name` the sync's name in its log records
  // ("product").
  PagedMirror(std::shared_ptr<store::Store> db, std::shared_ptr<APIClient> api, logging::Logger logger,
              PullLimits limits, std::string table, std::string name)
      : db_(std::move(db)),
        api_(std::move(api)),
        logger_(std::move(logger)),
        cursor_(db_, table, logger_),
        limits_(limits),
        table_(std::move(table)),
        name_(std::move(name)) {}

  std::string Cursor(const Context& ctx) const { return cursor_.Read(ctx); }

  // Pulls from `since`: `fetch` (since, page) → Result<Page>, `write`
  // (transaction, page) → Status.
  template <typename Fetch, typename Write, typename Absent = ListingAlwaysOffered>
  Status Pull(const Context& ctx, const std::string& since, Fetch fetch, Write write, Absent absent = {}) {
    PullRun run(logger_, name_, limits_);
    for (std::int64_t page = 1;; ++page) {
      auto reply = fetch(since, page);
      if (!reply) {
        if (absent(reply.error())) return Ok();
        return Unfinished(ctx, since, run.Failed("fetch page", page, reply.error()));
      }
      if (Status written = db_->Tx(ctx, [&](store::Transaction& tx) { return write(tx, *reply); }); !written) {
        return Unfinished(ctx, since, run.Failed("write page", page, written.error()));
      }
      auto more = run.Next(page, reply->Results.size(), reply->HasNext);
      if (!more) return Unfinished(ctx, since, run.Failed("follow pages", page, more.error()));
      if (!*more) break;
    }
    cursor_.Release(ctx);
    run.Succeeded();
    return Ok();
  }

  std::shared_ptr<store::Store> db_;
  std::shared_ptr<APIClient> api_;
  logging::Logger logger_;

 private:
  Status Unfinished(const Context& ctx, const std::string& since, const Error& error) {
    cursor_.Hold(ctx, since);
    return Fail(error);
  }

  PullCursor cursor_;
  PullLimits limits_;
  std::string table_;
  std::string name_;
};

}  // namespace qb::connect
