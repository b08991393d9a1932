#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/error.h"
#include "internal/modules/incoming_orders/plans/plan_records.h"
#include "internal/modules/incoming_orders/plans/scheduled_request.h"

// The pass actions the meal-plan counter sends, each with a new idempotency
// key (a random UUID) so that its journaled retry is safe.
namespace qb::incoming_orders {

enum class OccurrenceAction { kCheckIn, kRelease, kHandover };

// "check-in", "release", "handover": the action's path segment.
std::string_view PathName(OccurrenceAction action);
// "check_in", "release", "handover": its name in an allowed-actions list.
std::string AllowedName(OccurrenceAction action);

// The action on the occurrence, expecting its current version. A handover
// names its recipient, confirmed by staff.
[[nodiscard]] Result<ScheduledRequest> NewOccurrenceAction(std::string_view actorID, std::string_view storeID,
                                                           const PlanOccurrence& occurrence, OccurrenceAction action,
                                                           std::string_view resolutionToken,
                                                           std::string_view recipientName = {});

// What staff chose for a walk-in meal.
struct WalkInChoice {
  std::optional<std::string> MenuVersionID;  // null for a fixed menu
  std::vector<std::string> SelectionIDs;
  std::vector<PlanItem> Items;
  std::int64_t FulfillmentChannelID = 0;
  std::string AcceptEstimatedReadyAt;
};

// A walk-in meal served from the subscription, expecting its version.
[[nodiscard]] Result<ScheduledRequest> NewWalkIn(std::string_view actorID, std::string_view storeID,
                                                 const PlanSubscription& subscription,
                                                 std::string_view resolutionToken, const WalkInChoice& choice);

}  // namespace qb::incoming_orders
