/*
 * Stores label edits in a queue table and sends them to the backend in batches. Queue inserts an
 * entry and, if the spec names a catalogue table, shows the edit there too. Flush reads the oldest
 * pending entries, passes each to the sender and writes the outcome back to its row. That row's
 * status and attempt count, together with the spec's pending condition, decide whether a later
 * flush picks it up again. Failures to write anything but the initial insert are logged and do not
 * stop the work.
 */
#include "internal/modules/connect/mirrors/label_queue.h"

#include <fmt/format.h>

#include <vector>

#include "internal/modules/connect/mirrors/mirror_rows.h"
#include "internal/timetext/timetext.h"

namespace qb::connect {
namespace {

// One queue row held in memory: `id` finds the row again for the outcome, while `key` names the
// edited item to the sender.
struct Entry {
  std::int64_t id = 0;
  store::Value key;
  LabelFields fields;
};

// The item's key as a log attribute: a number stays a number.
logging::Attr KeyAttr(std::string_view name, const store::Value& key) {
  if (const auto* number = std::get_if<std::int64_t>(&key.Get())) return {std::string(name), *number};
  return {std::string(name), store::AsText(key).value_or("")};
}

}  // namespace

// The spec holds string views, so the texts behind them must outlive the queue; string literals
// do.
LabelQueue::LabelQueue(LabelQueueSpec spec, std::shared_ptr<store::Store> db, LabelSender send, logging::Logger logger)
    : spec_(spec), db_(std::move(db)), send_(std::move(send)), logger_(std::move(logger)) {}

Status LabelQueue::Queue(const Context& ctx, const store::Value& key, const LabelFields& fields) {
  // Table and column names cannot be bound as SQL parameters, so they are formatted in from the
  // spec; the key and the texts are bound. A field not given is left to be read back as absent by
  // Flush.
  auto queued = db_->Exec(ctx,
                          fmt::format("INSERT INTO {} ({}, label_title, label_description) VALUES (?, ?, ?)",
                                      spec_.queue, spec_.key_column),
                          key, fields.Title, fields.Description);
  if (!queued) return Fail(queued.error());
  ShowInCatalogue(ctx, key, fields);
  return Ok();
}

// The queued entry carries the edit whatever happens here.
void LabelQueue::ShowInCatalogue(const Context& ctx, const store::Value& key, const LabelFields& fields) {
  // An empty table name means there is no catalogue row to change, as in the asset queue's spec.
  if (spec_.mirror.empty()) return;
  const auto update = [&](std::string_view column, const std::string& text) {
    WarnIfUnwritten(db_->Exec(ctx, fmt::format("UPDATE {} SET {} = ? WHERE {} = ?", spec_.mirror, column,
                                               spec_.mirror_key),
                              text, key),
                    "catalogue update failed", key);
  };
  // Each given field has its own UPDATE, so an absent one keeps its column, and a failure of one
  // does not prevent the other.
  if (fields.Title) update("label_title", *fields.Title);
  if (fields.Description) update("label_description", *fields.Description);
}

Status LabelQueue::Flush(const Context& ctx) {
  // The batch is read into memory before anything is sent, so the updates below do not run while
  // the query's rows are being walked. Ordering by id as well settles entries with equal
  // created_at.
  auto entries = ReadRows<Entry>(
      db_->Query(
          ctx,
          fmt::format("SELECT id, {}, label_title, label_description FROM {} WHERE {} ORDER BY created_at, id LIMIT ?",
                      spec_.key_column, spec_.queue, spec_.pending),
          kFlushBatch),
      [](ColumnReader& c) -> Result<Entry> {
        Entry entry;
        entry.id = c.Int();
        entry.key = c.Value();
        entry.fields.Title = c.OptionalText();
        entry.fields.Description = c.OptionalText();
        return c.Done(std::move(entry));
      });
  if (!entries) return Fail(entries.error());
  std::int64_t accepted = 0;
  for (const Entry& entry : *entries) {
    if (Status sent = send_(ctx, entry.key, entry.fields); !sent) {
      logger_.Warn(fmt::format("{} writeback failed", spec_.kind),
                   {KeyAttr(spec_.key_attr, entry.key), {std::string(spec_.error_attr), sent.error()}});
      // SQLite evaluates the right-hand sides against the old row, hence `attempts + 1` in both
      // places. With 3 attempts stored, 4 >= 5 is false and the entry stays pending; with 4
      // stored, 5 >= 5 marks it failed. If this update itself fails, the refusal is not counted.
      WarnIfUnwritten(
          db_->Exec(ctx,
                    fmt::format("UPDATE {} SET attempts = attempts + 1, error_message = ?, "
                                "status = CASE WHEN attempts + 1 >= ? THEN 'failed' ELSE 'pending' END WHERE id = ?",
                                spec_.queue),
                    sent.error().Message(), kMaxAttempts, entry.id),
          "refusal not recorded", entry.key);
      continue;
    }
    ++accepted;
    // The RFC 3339 form has one placeholder more than the other, so the calls below must bind the
    // time first and then the id.
    const auto synced = fmt::format("UPDATE {} SET status = 'synced', synced_at = {} WHERE id = ?", spec_.queue,
                                    spec_.rfc3339_synced_at ? "?" : "datetime('now')");
    // Left pending, the entry is sent once more on the next flush.
    WarnIfUnwritten(spec_.rfc3339_synced_at
                        ? db_->Exec(ctx, synced, timetext::FormatRFC3339(std::chrono::system_clock::now()), entry.id)
                        : db_->Exec(ctx, synced, entry.id),
                    "accepted entry not marked synced", entry.key);
  }
  // `total` also counts the refused entries of this batch, so it can exceed `synced`; a flush in
  // which nothing was accepted logs no summary.
  if (spec_.summary && accepted > 0) {
    logger_.Info(fmt::format("{} writeback flushed", spec_.kind),
                 {{"synced", accepted}, {"total", static_cast<std::int64_t>(entries->size())}});
  }
  return Ok();
}

// Takes the result of a write directly, so callers can wrap the Exec call; a success returns
// without logging.
void LabelQueue::WarnIfUnwritten(const Result<store::ExecResult>& written, std::string_view what,
                                 const store::Value& key) const {
  if (written) return;
  logger_.Warn(fmt::format("{} writeback: {}", spec_.kind, what),
               {KeyAttr(spec_.key_attr, key), {std::string(spec_.error_attr), written.error()}});
}

// Uses the same condition as Flush but without its limit, so the count can be larger than one
// batch.
std::int64_t LabelQueue::PendingCount(const Context& ctx) {
  std::int64_t count = 0;
  if (!db_->QueryRow(ctx, fmt::format("SELECT COUNT(*) FROM {} WHERE {}", spec_.queue, spec_.pending)).Scan(count)) {
    return 0;
  }
  return count;
}

}  // namespace qb::connect
