#pragma once

// The flow shared by the reference data a sale needs offline (payment
// methods, fulfilment channels, customers): a list in memory for one store,
// mirrored per store into a cache table and read back from it when the
// backend cannot be reached.

#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/logging/logger.h"
#include "internal/store/store.h"
#include "internal/store/value.h"

namespace qb::checkout {

// Marks a fetch whose reply could not be read when that failure is to be
// returned as it is rather than answered from the cache table.
extern const Error ErrReplyUnreadable;

// A list that belongs to one store. Its lock is held only to read or replace
// it, never across a request or a statement.
template <typename Item>
class StoreList {
 public:
  // The list when it is for `store_id` and not empty.
  std::optional<std::vector<Item>> For(const std::string& store_id) const {
    std::lock_guard lock(mu_);
    if (storeID_ != store_id || items_.empty()) return std::nullopt;
    return items_;
  }
  std::vector<Item> Copy() const {
    std::lock_guard lock(mu_);
    return items_;
  }
  void Replace(std::string store_id, std::vector<Item> items) {
    std::lock_guard lock(mu_);
    storeID_ = std::move(store_id);
    items_ = std::move(items);
  }
  void Clear() { Replace("", {}); }

 private:
  mutable std::mutex mu_;
  std::string storeID_;
  std::vector<Item> items_;
};

// Replaces the store's rows of a cache table in one transaction: `delete_sql`
// takes the store ID, `insert_sql` the store ID and then the columns that
// `columns` gives for each item.
template <typename Item>
[[nodiscard]] Status ReplaceStoreRows(const Context& ctx, store::Store& db, std::string_view delete_sql,
                                      std::string_view insert_sql, const std::string& store_id,
                                      const std::vector<Item>& items,
                                      const std::function<std::vector<store::Value>(const Item&)>& columns) {
  return db.Tx(ctx, [&](store::Transaction& tx) -> Status {
    if (auto deleted = tx.Exec(ctx, delete_sql, store_id); !deleted) return Fail(deleted.error());
    for (const Item& item : items) {
      std::vector<store::Value> values{store::Value(store_id)};
      for (store::Value& column : columns(item)) values.push_back(std::move(column));
      if (auto inserted = tx.Exec(ctx, insert_sql, std::span<const store::Value>(values)); !inserted) {
        return Fail(inserted.error());
      }
    }
    return Ok();
  });
}

// The texts of reading one cache table back.
struct CacheReadTexts {
  std::string_view query_failed;  // the query or the walk through its rows failed
  std::string_view scan_failed;   // a row could not be read
};

// The store's rows of a cache table, each read by `scan` (rows, item); any
// failure is logged and gives nothing, not even the rows read before it.
template <typename Item>
std::vector<Item> LoadStoreRows(const Context& ctx, store::Store& db, std::string_view select_sql,
                                const std::string& store_id,
                                const std::function<Status(const store::Rows&, Item&)>& scan,
                                const CacheReadTexts& texts, const logging::Logger& logger) {
  auto rows = db.Query(ctx, select_sql, store_id);
  if (!rows) {
    logger.Warn(texts.query_failed, {{"error", rows.error()}});
    return {};
  }
  std::vector<Item> items;
  while (rows->Next()) {
    Item item{};
    if (auto read = scan(*rows, item); !read) {
      logger.Warn(texts.scan_failed, {{"error", read.error()}});
      return {};
    }
    items.push_back(std::move(item));
  }
  if (auto failed = rows->Err(); !failed) {
    logger.Warn(texts.query_failed, {{"error", failed.error()}});
    return {};
  }
  return items;
}

// The texts of one kind of reference data.
struct CachedFetchTexts {
  std::string_view fallback_warning;  // logged when the cached rows stand in
  std::string_view failure_context;   // wraps the backend's error when no row does
};

// The steps of one kind of reference data for FetchThroughCache.
template <typename Item>
struct CachedFetchSteps {
  std::function<Result<std::vector<Item>>(const Context&)> fetch;  // already filtered
  std::function<void(const Context&, const std::vector<Item>&)> persist;
  std::function<std::vector<Item>(const Context&)> load;
};

// Answers from memory for the store; else fetches, keeps and mirrors; else
// falls back to the cache table's rows for the store. A failure marked with
// ErrReplyUnreadable is returned unchanged and leaves memory and table alone.
template <typename Item>
[[nodiscard]] Result<std::vector<Item>> FetchThroughCache(const Context& ctx, StoreList<Item>& list,
                                                          const std::string& store_id,
                                                          const CachedFetchSteps<Item>& steps,
                                                          const CachedFetchTexts& texts,
                                                          const logging::Logger& logger) {
  if (auto held = list.For(store_id)) return std::move(*held);
  auto fetched = steps.fetch(ctx);
  if (fetched) {
    list.Replace(store_id, *fetched);
    steps.persist(ctx, *fetched);
    return std::move(*fetched);
  }
  if (Is(fetched.error(), ErrReplyUnreadable)) return Fail(fetched.error());
  std::vector<Item> cached = steps.load(ctx);
  if (cached.empty()) return FailWrap(fetched.error(), texts.failure_context);
  logger.Warn(texts.fallback_warning, {{"error", fetched.error()}, {"count", cached.size()}});
  list.Replace(store_id, cached);
  return cached;
}

}  // namespace qb::checkout
