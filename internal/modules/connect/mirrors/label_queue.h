#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/logging/logger.h"
#include "internal/modules/connect/endpoints/endpoint_records.h"
#include "internal/store/store.h"
#include "internal/store/value.h"

namespace qb::connect {

// Where one kind of label edit is queued and how it is reported. The names
// are this program's own tables and columns, never outside input.
struct LabelQueueSpec {
  std::string_view queue;       // the queue table
  std::string_view key_column;  // its column naming the edited item
  // The catalogue table that shows an edit at once, by its key column;
  // empty when the queue leaves the catalogue alone.
  std::string_view mirror;
  std::string_view mirror_key;
  std::string_view pending;  // the condition of an entry still to send
  // Whether an accepted entry's synced_at is RFC 3339 ("...Z") rather than
  // SQLite's datetime('now').
  bool rfc3339_synced_at = true;
  std::string_view kind;        // log texts: "<kind> writeback failed", "<kind> writeback flushed"
  std::string_view key_attr;    // attribute naming the item in those records
  std::string_view error_attr;  // attribute holding the failure
  bool summary = true;          // whether a flush that sent something says so
};

// Sends one edit of the item named by `key` to the backend.
using LabelSender = std::function<Status(const Context& ctx, const store::Value& key, const LabelFields& fields)>;

// A queue of label edits made at the till, kept until the backend has them.
// An edit the backend refuses is tried again on later flushes and gives up
// for good ('failed') after five refusals, so that it never holds up the
// edits behind it.
class LabelQueue {
 public:
  static constexpr std::int64_t kMaxAttempts = 5;
  static constexpr int kFlushBatch = 50;

  LabelQueue(LabelQueueSpec spec, std::shared_ptr<store::Store> db, LabelSender send, logging::Logger logger);

  // Queues the edit (a field not given stays as it is) and shows it in the
  // catalogue row at once; only a failed queue insert is an error.
  [[nodiscard]] Status Queue(const Context& ctx, const store::Value& key, const LabelFields& fields);
  // Sends the oldest pending edits, at most kFlushBatch. A refusal is
  // recorded on its entry and never fails the flush; an unreadable queue does.
  [[nodiscard]] Status Flush(const Context& ctx);
  // Entries still to send; 0 when the count cannot be read.
  std::int64_t PendingCount(const Context& ctx);

 private:
  void ShowInCatalogue(const Context& ctx, const store::Value& key, const LabelFields& fields);
  // A failed write here costs the till nothing it cannot redo, but a
  // maintainer needs to see it.
  void WarnIfUnwritten(const Result<store::ExecResult>& written, std::string_view what, const store::Value& key) const;

  LabelQueueSpec spec_;
  std::shared_ptr<store::Store> db_;
  LabelSender send_;
  logging::Logger logger_;
};

}  // namespace qb::connect
