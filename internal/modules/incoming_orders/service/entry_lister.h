#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/modules/incoming_orders/model/entry.h"

// What the monitor's loops need to list a store's orders.
namespace qb::incoming_orders {

// Lists one page of a store's online orders; an empty status or channel
// filters nothing. The REST service offers it; tests give their own.
class entryLister {
 public:
  virtual ~entryLister() = default;
  [[nodiscard]] virtual Result<ListResponse> ListIncomingOrders(const Context& ctx, std::string_view storeID,
                                                                std::string_view status, std::string_view channel,
                                                                std::int64_t page, std::int64_t pageSize) = 0;
};

// The paired store's ID, or why there is none.
using storeIDFunc = std::function<Result<std::string>(const Context& ctx)>;

// The status groups behind "needs_action": what the backend still holds
// unresolved, and what may still await acknowledgement.
inline constexpr std::string_view kUnresolvedStatuses = "pending_acceptance,pending_modification,needs_attention";
inline constexpr std::string_view kAcknowledgeStatuses = "accepted,modified";
inline constexpr std::string_view kNeedsAction = "needs_action";

}  // namespace qb::incoming_orders
