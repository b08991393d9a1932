/*
 * Saves, lists and clears one staff member's scheduled actions for a store. The key is built from
 * actor, store and resource, and the value is the request as JSON, sealed on the way in and opened
 * on the way out. Saving, loading and clearing each check first that database and protector are
 * present. Loading and clearing also handle a bare key without the resource part, so the key
 * functions must stay in step with the query.
 */
#include <fmt/format.h>

#include "internal/jsonx/document.h"
#include "internal/jsonx/object_reader.h"
#include "internal/jsonx/writer.h"
#include "internal/modules/incoming_orders/plans/plan_errors.h"
#include "internal/modules/incoming_orders/polling/cache.h"
#include "internal/protect/protector.h"
#include "internal/store/errors.h"
#include "internal/timetext/timetext.h"
#include "internal/urlx/escape.h"

// The meal-plan action journal, in the settings table. A value holds the
// action's body and with it the pass's authorisation, so it is stored
// protected, and no log record or error repeats any part of it.
namespace qb::incoming_orders {

// Returned by journalAvailable, so callers can tell absent storage from a failed query.
const Error ErrRecoveryStorageUnavailable = Error::Sentinel("local recovery storage unavailable");

namespace {

constexpr std::string_view kKeyPrefix = "scheduled-request:";

void Skipped(const logging::Logger& logger, const std::string& key, std::string_view reason, const Error& error) {
  logger.Warn("skipped unusable scheduled-action journal row", {{"key", key}, {"reason", reason}, {"error", error}});
}

}  // namespace

// Query escaping turns a colon inside an ID into %3A, so the colons between the parts stay
// unambiguous: actor 7 and store 42 give scheduled-request:7:42.
std::string scheduledRequestKey(std::string_view actorID, std::string_view storeID) {
  return fmt::format("{}{}:{}", kKeyPrefix, urlx::QueryEscape(actorID), urlx::QueryEscape(storeID));
}

std::string scheduledResourceKey(const ScheduledRequest& request) {
  return fmt::format("{}:{}", scheduledRequestKey(request.ActorID, request.StoreID),
                     urlx::QueryEscape(request.Resource()));
}

Status Cache::journalAvailable() const {
  if (db_ == nullptr || protector_ == nullptr) return Fail(ErrRecoveryStorageUnavailable);
  return Ok();
}

// {"Path":…,"Body":<the body itself>,"ActorID":…,"StoreID":…,"Label":…},
// the label left out when empty, then protected.
Result<std::string> Cache::sealJournalValue(const ScheduledRequest& request) const {
  jsonx::Writer w;
  w.BeginObject();
  w.Key("Path");
  w.String(request.Path);
  w.Key("Body");
  // Empty text is not valid JSON, so it is written as null instead of being parsed.
  if (request.Body.empty()) {
    w.Null();
  } else {
    // Parsed first, so that broken text fails here and cannot spoil the surrounding object.
    Result<jsonx::Document> body = jsonx::Parse(request.Body);
    if (!body) return Fail(notJSON("action body", body.error()));
    w.Raw(body->Root());
  }
  w.Key("ActorID");
  w.String(request.ActorID);
  w.Key("StoreID");
  w.String(request.StoreID);
  if (!request.Label.empty()) {
    w.Key("Label");
    w.String(request.Label);
  }
  w.EndObject();
  return protector_->Protect(w.Take());
}

// A protected value, or a plain one written before values were protected.
Result<ScheduledRequest> Cache::openJournalValue(std::string_view stored) const {
  Result<std::string> plain = protector_->Reveal(stored);
  if (!plain) return Fail(plain.error());
  Result<jsonx::Document> doc = jsonx::Parse(*plain);
  if (!doc) return Fail(notJSON("journal value", doc.error()));
  ScheduledRequest request;
  jsonx::ObjectReader r(doc->Root());
  r.Text("Path", request.Path);
  if (const jsonx::Value* body = r.Member("Body")) request.Body = std::string(body->Raw());
  r.Text("ActorID", request.ActorID);
  r.Text("StoreID", request.StoreID);
  r.Text("Label", request.Label);
  if (Status read = r.Outcome(); !read) return Fail(read.error());
  return request;
}

Status Cache::SaveScheduledRequest(const Context& ctx, const ScheduledRequest& request) {
  if (Status available = journalAvailable(); !available) return available;
  Result<std::string> value = sealJournalValue(request);
  if (!value) return Fail(value.error());
  // There is one row per actor, store and resource: a second action on the same resource replaces
  // the first and takes a new updated_at, which moves it behind older rows when listing.
  Result<store::ExecResult> saved =
      db_->Exec(ctx, "INSERT OR REPLACE INTO settings (key, value, updated_at) VALUES (?, ?, ?)",
                scheduledResourceKey(request), *value, timetext::FormatSQLiteMillis(clock_->Now()));
  if (!saved) return Fail(saved.error());
  return Ok();
}

Result<ScheduledJournal> Cache::LoadScheduledRequests(const Context& ctx, std::string_view actorID,
                                                      std::string_view storeID) {
  if (Status available = journalAvailable(); !available) return Fail(available.error());
  const std::string bare = scheduledRequestKey(actorID, storeID);
  // The closing colon keeps store 42 from matching the keys of store 421.
  const std::string prefix = bare + ":";
  // substr compares the prefix literally, where LIKE would read a percent sign from the escaped
  // IDs as a wildcard. It counts characters, and escaped text is ASCII, so the byte length fits:
  // 23 for actor 7 and store 42.
  Result<store::Rows> rows = db_->Query(ctx,
                                        "SELECT key, value FROM settings WHERE key = ? OR substr(key, 1, ?) = ? "
                                        "ORDER BY updated_at, key",
                                        bare, static_cast<std::int64_t>(prefix.size()), prefix);
  if (!rows) return Fail(rows.error());
  const std::string storePath = planStorePath(storeID);
  ScheduledJournal journal;
  while (rows->Next()) {
    std::string key;
    std::string value;
    if (Status read = rows->Scan(key, value); !read) return Fail(read.error());
    Result<ScheduledRequest> request = openJournalValue(value);
    // One unreadable row must not hide the others, so it is logged and passed over.
    if (!request) {
      Skipped(logger_, key, "undecodable", request.error());
      continue;
    }
    // The identity inside the opened value has to agree with the one asked for, and the path has
    // to begin with this store's plan path.
    if (request->ActorID != actorID || request->StoreID != storeID || !request->Path.starts_with(storePath)) {
      Skipped(logger_, key, "identity mismatch", Error("the row belongs to another staff member, store or path"));
      continue;
    }
    journal.Requests.push_back(std::move(*request));
  }
  // An iteration error travels beside the rows read so far, so callers must look at Read even when
  // the result is a success.
  journal.Read = rows->Err();
  return journal;
}

Status Cache::ClearScheduledRequest(const Context& ctx, const ScheduledRequest& request) {
  if (Status available = journalAvailable(); !available) return available;
  Result<store::ExecResult> deleted =
      db_->Exec(ctx, "DELETE FROM settings WHERE key = ?", scheduledResourceKey(request));
  if (!deleted) return Fail(deleted.error());

  // A row written under the bare key goes only when it is this very action.
  const std::string bare = scheduledRequestKey(request.ActorID, request.StoreID);
  std::string value;
  // No bare row means there is nothing more to clear, which counts as success.
  if (Status read = db_->QueryRow(ctx, "SELECT value FROM settings WHERE key = ?", bare).Scan(value); !read) {
    if (Is(read.error(), store::ErrNoRows)) return Ok();
    return read;
  }
  Result<ScheduledRequest> stored = openJournalValue(value);
  // The bare key names no resource, so its row may hold another action; one that differs or cannot
  // be opened stays.
  if (!stored || stored->Path != request.Path || stored->Body != request.Body) return Ok();
  Result<store::ExecResult> cleared = db_->Exec(ctx, "DELETE FROM settings WHERE key = ?", bare);
  if (!cleared) return Fail(cleared.error());
  return Ok();
}

}  // namespace qb::incoming_orders
