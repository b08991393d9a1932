/*
 * Supplies the selected store's active fulfillment channels from memory, the backend or the cache
 * table. FetchChannels fixes the store id and hands three steps to FetchThroughCache: fetch and
 * filter, write to the table, read back from the table. Hydrate takes the short way from the table
 * into memory and sends no request. Database trouble is logged and not returned, so it cannot turn
 * a successful fetch into an error.
 */
#include "internal/modules/checkout/reference/fulfillment_service.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "internal/jsonx/object_reader.h"
#include "internal/jsonx/record_list.h"
#include "internal/jsonx/value.h"
#include "internal/modules/connect/client/api_client.h"
#include "internal/urlx/escape.h"

namespace qb::checkout {

namespace {

// One field of the wrong kind fails the whole record through Outcome, and the list reader then
// leaves that channel out. A numeric id is such a case, because ids are read as text here.
Status ReadChannel(const jsonx::Value& value, const std::string& path, FulfillmentChannel& channel) {
  jsonx::ObjectReader r(value, path);
  r.Text("id", channel.ID);
  r.Text("name", channel.Name);
  r.Text("code", channel.Code);
  r.Bool("is_active", channel.IsActive);
  return r.Outcome();
}

}  // namespace

// Tries the bare array first and the "results" member second. If neither can be read, the caller
// gets the error of the first attempt.
Result<std::vector<FulfillmentChannel>> FulfillmentChannelsFromJSON(const jsonx::Value& reply,
                                                                   const jsonx::RecordListLog& log) {
  auto bare = jsonx::ReadRecordList<FulfillmentChannel>(reply, log, ReadChannel);
  if (bare) return bare;
  if (reply.GetKind() == jsonx::Kind::kObject) {
    std::vector<FulfillmentChannel> results;
    jsonx::ObjectReader r(reply);
    jsonx::ReadRecordsMember(r, "results", results, log, ReadChannel);
    // The member reader reports through r, so its outcome must be checked before the results are
    // used. A "results" that holds text, for instance, ends up at the error below.
    if (r.Outcome()) return results;
  }
  return bare;
}

FulfillmentService::FulfillmentService(std::shared_ptr<SignIn> sign_in, std::shared_ptr<store::Store> db,
                                       logging::Logger logger)
    : signIn_(std::move(sign_in)), db_(std::move(db)), logger_(std::move(logger)) {}

Result<std::vector<FulfillmentChannel>> FulfillmentService::FetchChannels(const Context& ctx) {
  // The id is read once and used for the request, the table and the memory key, so a change of
  // store during the request cannot file one store's channels under another.
  const std::string store_id = signIn_->StoreID();
  if (store_id.empty()) return Fail(ErrNoStoreSelected);
  // The steps capture local variables by reference, so they may be used only while this call is
  // running.
  CachedFetchSteps<FulfillmentChannel> steps{
      .fetch = [&](const Context& c) { return fetchActive(c, store_id); },
      .persist = [&](const Context& c, const std::vector<FulfillmentChannel>& channels) {
        persist(c, store_id, channels);
      },
      .load = [&](const Context& c) { return load(c, store_id); },
  };
  return FetchThroughCache(ctx, channels_, store_id, steps,
                           {.fallback_warning = "fulfillment channels fetch failed — using cached list",
                            .failure_context = "fetch channels"},
                           logger_);
}

void FulfillmentService::Hydrate(const Context& ctx) {
  const std::string store_id = signIn_->StoreID();
  if (store_id.empty()) return;
  auto cached = load(ctx, store_id);
  // An empty result also stands for a null database or a failed query. Returning here keeps what
  // memory already holds and does not pass off nothing as a loaded list.
  if (cached.empty()) return;
  // The count has to be logged before the next statement moves the list away.
  logger_.Info("fulfillment channels hydrated from cache", {{"count", cached.size()}});
  channels_.Replace(store_id, std::move(cached));
}

Result<std::vector<FulfillmentChannel>> FulfillmentService::fetchActive(const Context& ctx,
                                                                       const std::string& store_id) {
  std::vector<FulfillmentChannel> channels;
  // Holds a decoding error apart from a failed request, so that the two can be reported
  // differently after the call.
  std::optional<Error> unreadable;
  Status got = signIn_->Client().Get(ctx, "/v1/api/fulfillment/" + urlx::PathSegmentEscape(store_id) + "/channels/",
                                     [&](const jsonx::Value& reply) -> Status {
                                       auto decoded =
                                           FulfillmentChannelsFromJSON(reply, {logger_, "fulfillment channels"});
                                       if (!decoded) {
                                         unreadable = decoded.error();
                                         return Fail(decoded.error());
                                       }
                                       channels = std::move(*decoded);
                                       return Ok();
                                     });
  // Checked before the request status, so an unreadable reply gets its own kind of error and text
  // whatever Get returned.
  if (unreadable) {
    return Fail(ErrReplyUnreadable.Retexted("fetch channels: parse response: " + unreadable->Message()));
  }
  if (!got) return Fail(got.error());
  // Filtering happens before the list is returned, so memory and the table both receive active
  // channels only.
  std::erase_if(channels, [](const FulfillmentChannel& channel) { return !channel.IsActive; });
  return channels;
}

void FulfillmentService::persist(const Context& ctx, const std::string& store_id,
                                 const std::vector<FulfillmentChannel>& channels) {
  if (!db_) return;
  // The store id is passed separately and fills the first placeholder. The four values of each row
  // fill the rest, so their order must match the column list.
  Status written = ReplaceStoreRows<FulfillmentChannel>(
      ctx, *db_, "DELETE FROM fulfillment_channels_cache WHERE store_id = ?",
      "INSERT INTO fulfillment_channels_cache (store_id, channel_id, name, code, is_active, synced_at) "
      "VALUES (?, ?, ?, ?, ?, datetime('now'))",
      store_id, channels, [](const FulfillmentChannel& c) {
        return std::vector<store::Value>{c.ID, c.Name, c.Code, c.IsActive};
      });
  if (!written) logger_.Warn("persist fulfillment channels cache failed", {{"error", written.error()}});
}

std::vector<FulfillmentChannel> FulfillmentService::load(const Context& ctx, const std::string& store_id) {
  if (!db_) return {};
  return LoadStoreRows<FulfillmentChannel>(
      ctx, *db_, "SELECT channel_id, name, code, is_active FROM fulfillment_channels_cache WHERE store_id = ?",
      store_id,
      [](const store::Rows& rows, FulfillmentChannel& channel) -> Status {
        std::int64_t active = 0;
        // Scan fills its targets by position, so they must stay in the order of the SELECT list.
        // The flag is read as an integer, and anything but zero counts as active.
        if (auto read = rows.Scan(channel.ID, channel.Name, channel.Code, active); !read) return read;
        channel.IsActive = active != 0;
        return Ok();
      },
      {.query_failed = "load cached fulfillment channels failed",
       .scan_failed = "scan cached fulfillment channel failed"},
      logger_);
}

}  // namespace qb::checkout
