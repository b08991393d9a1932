#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/logging/logger.h"
#include "internal/modules/incoming_orders/model/detail.h"
#include "internal/modules/incoming_orders/model/entry.h"
#include "internal/modules/incoming_orders/service/entry_lister.h"
#include "internal/modules/incoming_orders/plans/plan_records.h"
#include "internal/modules/incoming_orders/plans/scheduled_request.h"
#include "internal/modules/incoming_orders/model/timeline.h"
#include "internal/modules/print/cloud/cloud_job.h"

namespace qb::connect {
class APIClient;
}

// The backend's incoming-order endpoints: the list, an order's detail and
// timeline, the order actions and the station-ticket fan-out, each sent in
// the device form first and as the signed-in staff member after a 401 or
// 403; and the meal-plan pass calls, as staff only. Every identifier in a
// path is escaped as one segment.
namespace qb::incoming_orders {

struct AcceptPayload {
  std::optional<std::int64_t> PaymentMethodID;  // "payment_method_id", left out when absent
};

// What the backend did with a station-ticket fan-out.
struct StationFanOutResponse {
  std::vector<print::CloudJob> Jobs;  // one per ticket created, in the reply's order
  std::int64_t Routed = 0;
  // The reply carried a readable "jobs" array (even an empty one).
  bool JobsReported = false;
};

// Holds no state of its own: safe to use from several tasks at once.
class Service final : public entryLister {
 public:
  Service(std::shared_ptr<connect::APIClient> client, logging::Logger logger)
      : client_(std::move(client)), logger_(std::move(logger)) {}

  // "needs_action" is merged here from its two status groups
  // (listNeedsAction); any other status is the backend's own filter.
  [[nodiscard]] Result<ListResponse> ListIncomingOrders(const Context& ctx, std::string_view storeID,
                                                        std::string_view status, std::string_view channel,
                                                        std::int64_t page, std::int64_t pageSize) override;
  [[nodiscard]] Result<IncomingOrderDetail> GetIncomingOrderDetail(const Context& ctx, std::string_view storeID,
                                                                   std::string_view entryID);
  [[nodiscard]] Result<std::vector<TimelineEvent>> GetTimeline(const Context& ctx, std::string_view storeID,
                                                               std::string_view entryID);
  // Without a payload the body is "{}".
  [[nodiscard]] Status AcceptOrder(const Context& ctx, std::string_view storeID, std::string_view entryID,
                                   const std::optional<AcceptPayload>& payload);
  [[nodiscard]] Status TransitionFulfillment(const Context& ctx, std::string_view storeID, std::string_view entryID,
                                             std::string_view action);
  [[nodiscard]] Status RestockAndAccept(const Context& ctx, std::string_view storeID, std::string_view entryID);
  [[nodiscard]] Status RejectOrder(const Context& ctx, std::string_view storeID, std::string_view entryID,
                                   std::string_view reason);
  [[nodiscard]] Status AcknowledgeOrder(const Context& ctx, std::string_view storeID, std::string_view entryID);
  // Asks the backend to print the order's station tickets; a reply it
  // cannot read gives an empty or partial result, never an error.
  [[nodiscard]] Result<StationFanOutResponse> FanOutStationTickets(const Context& ctx, std::string_view storeID,
                                                                   std::string_view orderID,
                                                                   std::string_view originDeviceID);

  // Meal-plan passes (plan_service.cpp): always as the signed-in staff
  // member, store and occurrence IDs escaped as path segments, the REST
  // client's errors returned as they are.

  // Checks a pass (a ScanPayload body) or, when assisted, a manager's check
  // of the customer's identity. A resolution for another store, or without
  // an authorisation token, is refused.
  [[nodiscard]] Result<PlanResolution> ResolvePlanPass(const Context& ctx, std::string_view storeID,
                                                       std::string_view body, bool assisted);
  // Sends the action's body byte for byte; a reply without the occurrence's
  // ID leaves its outcome unknown and fails.
  [[nodiscard]] Result<PlanOccurrence> ExecuteScheduled(const Context& ctx, const ScheduledRequest& request);
  // The store's active subscribers, from a bare list or a page's "results".
  [[nodiscard]] Result<std::vector<PlanSubscriber>> ListActiveSubscribers(const Context& ctx,
                                                                          std::string_view storeID);
  [[nodiscard]] Result<incoming_orders::OccurrenceReference> OccurrenceReference(const Context& ctx,
                                                                                 std::string_view storeID,
                                                                                 std::string_view occurrenceID);

 private:
  using Output = std::function<Status(const jsonx::Value& reply)>;
  // The device form, then the staff form on a 401 or 403.
  Status doWithFallback(const Context& ctx, std::string_view method, std::string_view path,
                        const std::optional<std::string>& body, const Output& out = {});
  Status postAction(const Context& ctx, std::string_view storeID, std::string_view entryID, std::string_view action,
                    const std::optional<std::string>& body, std::string_view failure);

  std::shared_ptr<connect::APIClient> client_;
  logging::Logger logger_;
};

// "/v1/api/stores/incoming-orders/<store>/?<query>": page always, page_size
// when above 0, status and channel when not empty, keys in byte order.
std::string listIncomingOrdersPath(std::string_view storeID, std::string_view status, std::string_view channel,
                                   std::int64_t page, std::int64_t pageSize);

// The "needs_action" list, merged on this side within 20 s: the unresolved
// orders and the recent ones awaiting acknowledgement (pages of 200, the
// second group stopping at the first order older than 12 hours), each ID
// once, newest first, then cut to the caller's page.
[[nodiscard]] Result<ListResponse> listNeedsAction(const Context& ctx, entryLister& lister, std::string_view storeID,
                                                   std::string_view channel, std::int64_t page, std::int64_t pageSize);

// Reads the fan-out reply's "jobs" (none when absent or null) with the print
// pipeline's job reader; a value that is no array reports no jobs, and an
// unreadable job is left out and logged.
StationFanOutResponse parseStationFanOut(const jsonx::Value* jobs, std::int64_t routed, const logging::Logger& logger);

}  // namespace qb::incoming_orders
