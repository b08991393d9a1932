/*
 * Builds the path and body of each incoming-order request, sends it through doWithFallback and
 * reads the reply into a local of the calling method. Failures come back wrapped with a short text
 * naming the operation, while the cause stays reachable underneath. The five order actions share
 * postAction, which ignores the reply's content. The needs_action list takes another way: it goes
 * out to listNeedsAction, which calls back into ListIncomingOrders for each status group.
 */
#include "internal/modules/incoming_orders/service/service.h"

#include <fmt/format.h>

#include "internal/base/text.h"
#include "internal/jsonx/object_reader.h"
#include "internal/jsonx/record_list.h"
#include "internal/jsonx/writer.h"
#include "internal/modules/connect/client/api_client.h"
#include "internal/urlx/escape.h"

namespace qb::incoming_orders {
namespace {

// Ends in a slash because the store segment is appended directly.
constexpr std::string_view kOrdersPath = "/v1/api/stores/incoming-orders/";

// "/v1/api/stores/incoming-orders/<store>/<entry>/<action>", each
// identifier one segment.
std::string entryPath(std::string_view storeID, std::string_view entryID, std::string_view action = {}) {
  // The action is inserted as it is, unescaped, so it must be a fixed text with its own trailing
  // slash. "accept/" gives ".../12/e1/accept/", and an empty action gives the detail path
  // ".../12/e1/".
  return fmt::format("{}{}/{}/{}", kOrdersPath, urlx::PathSegmentEscape(storeID), urlx::PathSegmentEscape(entryID),
                     action);
}

// An object with one text member.
std::string textBody(std::string_view key, std::string_view value) {
  // An empty value still writes its key, so an empty reason is sent as {"reason":""}.
  jsonx::Writer w;
  w.BeginObject();
  w.Key(key);
  w.String(value);
  w.EndObject();
  return w.Take();
}

}  // namespace

std::string listIncomingOrdersPath(std::string_view storeID, std::string_view status, std::string_view channel,
                                   std::int64_t page, std::int64_t pageSize) {
  // The page goes out as given, without a range check: -3 is sent as page=-3. A page size of 0 or
  // less is left out instead.
  urlx::Values query{{"page", {std::to_string(page)}}};
  if (pageSize > 0) query["page_size"] = {std::to_string(pageSize)};
  if (!status.empty()) query["status"] = {std::string(status)};
  if (!channel.empty()) query["channel"] = {std::string(channel)};
  // The two escapes differ: a blank becomes %20 in the store segment but + in the query, so the
  // status "a b,c" is sent as a+b%2Cc.
  return fmt::format("{}{}/?{}", kOrdersPath, urlx::PathSegmentEscape(storeID), urlx::EncodeQuery(query));
}

// The out callback is handed over for both attempts and may therefore run more than once, so it
// should start by clearing what it fills. When it is left out, the caller learns the status alone.
Status Service::doWithFallback(const Context& ctx, std::string_view method, std::string_view path,
                               const std::optional<std::string>& body, const Output& out) {
  return client_->DoDeviceThenStaff(ctx, method, path, body, out,
                                    {.debug_record = "FartiZuihsy auth failed, falling back to user session", .call = {}});
}

Result<ListResponse> Service::ListIncomingOrders(const Context& ctx, std::string_view storeID, std::string_view status,
                                                 std::string_view channel, std::int64_t page, std::int64_t pageSize) {
  // Must come before the request, since this status is resolved on this side. The merge calls this
  // method again with the status groups, which differ from kNeedsAction, so the recursion ends
  // after one level. Its errors carry its own prefix, not the one below.
  if (status == kNeedsAction) return listNeedsAction(ctx, *this, storeID, channel, page, pageSize);
  ListResponse list;
  Status sent = doWithFallback(ctx, "GET", listIncomingOrdersPath(storeID, status, channel, page, pageSize),
                               std::nullopt, [&](const jsonx::Value& reply) {
                                 list = {};  // the staff attempt reads afresh
                                 return ReadListResponse(reply, list, {logger_, "incoming orders"});
                               });
  // A 502 with the message "upstream" reads "list incoming orders: upstream", and its status code
  // can still be found through the wrapping.
  if (!sent) return FailWrap(sent.error(), "list incoming orders");
  return list;
}

Result<IncomingOrderDetail> Service::GetIncomingOrderDetail(const Context& ctx, std::string_view storeID,
                                                            std::string_view entryID) {
  IncomingOrderDetail detail;
  Status sent = doWithFallback(ctx, "GET", entryPath(storeID, entryID), std::nullopt, [&](const jsonx::Value& reply) {
    // Clears the record so that nothing from an earlier attempt mixes with this reply.
    detail = {};
    return ReadDetail(reply, detail);
  });
  if (!sent) return FailWrap(sent.error(), "get incoming order detail");
  return detail;
}

Result<std::vector<TimelineEvent>> Service::GetTimeline(const Context& ctx, std::string_view storeID,
                                                        std::string_view entryID) {
  std::vector<TimelineEvent> events;
  Status sent = doWithFallback(ctx, "GET", entryPath(storeID, entryID, "timeline/"), std::nullopt,
                               [&](const jsonx::Value& reply) {
                                 return ReadTimeline(reply, events, {logger_, "incoming order timeline"});
                               });
  if (!sent) return FailWrap(sent.error(), "get incoming order timeline");
  return events;
}

// Sends one order action. The failure text becomes the prefix of the error, and the body is passed
// on as given: no body at all and "{}" are different requests.
Status Service::postAction(const Context& ctx, std::string_view storeID, std::string_view entryID,
                           std::string_view action, const std::optional<std::string>& body, std::string_view failure) {
  Status sent = doWithFallback(ctx, "POST", entryPath(storeID, entryID, action), body);
  if (!sent) return FailWrap(sent.error(), failure);
  return Ok();
}

Status Service::AcceptOrder(const Context& ctx, std::string_view storeID, std::string_view entryID,
                            const std::optional<AcceptPayload>& payload) {
  jsonx::Writer w;
  w.BeginObject();
  // Tests for presence, not value. No payload and a payload without a method both send {}, while a
  // method ID of 0 would be sent.
  if (payload && payload->PaymentMethodID) {
    w.Key("payment_method_id");
    w.Int(*payload->PaymentMethodID);
  }
  w.EndObject();
  return postAction(ctx, storeID, entryID, "accept/", w.Take(), "accept order");
}

Status Service::TransitionFulfillment(const Context& ctx, std::string_view storeID, std::string_view entryID,
                                      std::string_view action) {
  // The action travels in the body, so each transition uses the same path.
  return postAction(ctx, storeID, entryID, "fulfillment/transition/", textBody("action", action),
                    "update fulfillment");
}

Status Service::RestockAndAccept(const Context& ctx, std::string_view storeID, std::string_view entryID) {
  return postAction(ctx, storeID, entryID, "restock-and-accept/", "{}", "restock and accept");
}

Status Service::RejectOrder(const Context& ctx, std::string_view storeID, std::string_view entryID,
                            std::string_view reason) {
  return postAction(ctx, storeID, entryID, "reject/", textBody("reason", reason), "reject order");
}

Status Service::AcknowledgeOrder(const Context& ctx, std::string_view storeID, std::string_view entryID) {
  // Passes no body, unlike RestockAndAccept, which sends an empty object.
  return postAction(ctx, storeID, entryID, "acknowledge/", std::nullopt, "acknowledge order");
}

Result<StationFanOutResponse> Service::FanOutStationTickets(const Context& ctx, std::string_view storeID,
                                                            std::string_view orderID,
                                                            std::string_view originDeviceID) {
  jsonx::Writer w;
  w.BeginObject();
  w.Key("order_id");
  w.String(orderID);
  // The key is left out when the device is unknown, so an empty ID is never sent.
  if (!originDeviceID.empty()) {
    w.Key("origin_device_id");
    w.String(originDeviceID);
  }
  w.EndObject();

  StationFanOutResponse result;
  Status sent = doWithFallback(ctx, "POST",
                               fmt::format("/v1/api/print-jobs/{}/station-tickets/", urlx::PathSegmentEscape(storeID)),
                               w.Take(), [&](const jsonx::Value& reply) {
                                 result = {};
                                 // A reply that is no object, such as [] or null, leaves the
                                 // cleared result and still succeeds: nothing routed and no jobs
                                 // reported.
                                 if (!TrimSpace(reply.Raw()).starts_with('{')) return Ok();
                                 std::int64_t routed = 0;
                                 jsonx::ObjectReader r(reply);
                                 // Read before the outcome is tested, so an unreadable count
                                 // discards the jobs too: {"routed":"two","jobs":[{"id":1}]} gives
                                 // an empty result.
                                 r.Int("routed", routed);
                                 // A reply of another shape tells nothing, and is no failure.
                                 if (r.Outcome()) result = parseStationFanOut(r.Member("jobs"), routed, logger_);
                                 return Ok();
                               });
  if (!sent) return FailWrap(sent.error(), "fan out station tickets");
  return result;
}

StationFanOutResponse parseStationFanOut(const jsonx::Value* jobs, std::int64_t routed, const logging::Logger& logger) {
  StationFanOutResponse result;
  result.Routed = routed;
  // The routed count survives without a job list: {"routed":3,"jobs":null} gives Routed 3 and
  // JobsReported false.
  if (jobs == nullptr || jobs->GetKind() != jsonx::Kind::kArray) return result;
  // Set before the entries are read, so an empty array, or one whose jobs are all unreadable,
  // still differs from no array. Routed is not recomputed: two jobs of which one is unreadable
  // leave one in Jobs beside a Routed of 2.
  result.JobsReported = true;
  auto read = jsonx::ReadRecordList<print::CloudJob>(*jobs, {logger, "station fan-out jobs"},
                                                     jsonx::ReadRawWith(print::ParseCloudJob));
  if (read) result.Jobs = std::move(*read);
  return result;
}

}  // namespace qb::incoming_orders
