/*
 * Turns each plan call into one client_->DoUserAuth request and checks the decoded record before
 * returning it. The client hands the reply to a callback, which fills a local of the calling
 * method. Transport and read errors are returned first and unchanged, so the checks on content
 * look at a reply that was read without error.
 */
#include <fmt/format.h>

#include "internal/jsonx/object_reader.h"
#include "internal/jsonx/record_list.h"
#include "internal/modules/connect/client/api_client.h"
#include "internal/modules/incoming_orders/plans/plan_errors.h"
#include "internal/modules/incoming_orders/service/service.h"
#include "internal/urlx/escape.h"

// The meal-plan calls of the Service, made as the signed-in staff member only.
namespace qb::incoming_orders {

// Shared sentinels, so that a caller can match the failure with Is and need not compare message
// texts.
const Error ErrPassOtherStore = Error::Sentinel("pass response belongs to another store");
const Error ErrPassNotAuthorized = Error::Sentinel("server returned no pass authorization; scan again");
const Error ErrScheduledResultIncomplete =
    Error::Sentinel("server result incomplete; retry the same request to recover");

namespace {

// Reads a reply into a fresh record on every call, as a repeated attempt
// reads afresh.
template <typename Record, typename Read>
connect::Output Into(Record& record, Read read) {
  // The record is held by reference, so the callback must not outlive the caller's local. The
  // reader is copied in.
  return [&record, read](const jsonx::Value& reply) {
    record = Record{};
    return read(reply, "", record);
  };
}

Status ReadSubscriberList(const jsonx::Value& reply, std::vector<PlanSubscriber>& subscribers,
                          const jsonx::RecordListLog& log) {
  // A bare list first; a page's "results" next; else the list's own failure.
  if (reply.IsNull()) return Ok();
  auto bare = jsonx::ReadRecordList<PlanSubscriber>(reply, log, ReadPlanSubscriber);
  if (bare) {
    subscribers = std::move(*bare);
    return Ok();
  }
  // An object such as {"count":1,"results":[...]} fails as a list and is tried here as a page.
  jsonx::ObjectReader page(reply);
  jsonx::ReadRecordsMember(page, "results", subscribers, log, ReadPlanSubscriber);
  if (page.Outcome()) return Ok();
  // Drops whatever the page attempt left. The error returned is the first one, so
  // {"results":"none"} reports an object that cannot be read as an array.
  subscribers.clear();
  return Fail(bare.error());
}

}  // namespace

Result<PlanResolution> Service::ResolvePlanPass(const Context& ctx, std::string_view storeID, std::string_view body,
                                                bool assisted) {
  const std::string path =
      fmt::format("{}{}/", planStorePath(storeID), assisted ? "passes/assisted-resolve" : "passes/resolve");
  PlanResolution resolution;
  Status sent = client_->DoUserAuth(ctx, "POST", path, std::string(body), Into(resolution, ReadPlanResolution));
  if (!sent) return Fail(sent.error());
  // Compared as text, so a reply for store 7 is refused when the caller asked for "07".
  if (std::to_string(resolution.StoreID) != storeID) return Fail(ErrPassOtherStore);
  if (resolution.ResolutionToken.empty()) return Fail(ErrPassNotAuthorized);
  return resolution;
}

Result<PlanOccurrence> Service::ExecuteScheduled(const Context& ctx, const ScheduledRequest& request) {
  PlanOccurrence occurrence;
  Status sent = client_->DoUserAuth(ctx, "POST", request.Path, request.Body, Into(occurrence, ReadPlanOccurrence));
  if (!sent) return Fail(sent.error());
  // An empty body also ends here, since the occurrence then keeps its default, empty ID. The
  // action may already have been carried out, hence an error of its own.
  if (occurrence.ID.empty()) return Fail(ErrScheduledResultIncomplete);
  return occurrence;
}

Result<std::vector<PlanSubscriber>> Service::ListActiveSubscribers(const Context& ctx, std::string_view storeID) {
  std::vector<PlanSubscriber> subscribers;
  // Tells a reply that lists nobody from a callback that never ran; without it both would look
  // like an empty list.
  bool answered = false;
  Status sent = client_->DoUserAuth(ctx, "GET", planStorePath(storeID) + "subscriptions/?status=Active", std::nullopt,
                                    [&](const jsonx::Value& reply) {
                                      answered = true;
                                      subscribers.clear();
                                      return ReadSubscriberList(reply, subscribers, {logger_, "plan subscribers"});
                                    });
  if (!sent) return Fail(sent.error());
  if (!answered) return Fail("subscriber list reply is empty");
  return subscribers;
}

Result<incoming_orders::OccurrenceReference> Service::OccurrenceReference(const Context& ctx, std::string_view storeID,
                                                                          std::string_view occurrenceID) {
  incoming_orders::OccurrenceReference reference;
  Status sent = client_->DoUserAuth(
      ctx, "GET", fmt::format("{}occurrences/{}/", planStorePath(storeID), urlx::PathSegmentEscape(occurrenceID)),
      std::nullopt, Into(reference, ReadOccurrenceReference));
  if (!sent) return Fail(sent.error());
  return reference;
}

}  // namespace qb::incoming_orders
