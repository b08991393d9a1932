#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "internal/base/error.h"
#include "internal/config/provider.h"
#include "internal/logging/logger.h"
#include "internal/modules/incoming_orders/alerts/alert_level.h"
#include "internal/modules/incoming_orders/model/entry.h"
#include "internal/platform/notifications/notifications.h"

namespace qb::incoming_orders {

// Desktop notifications of new online orders and of orders still waiting.
// Holds no state of its own: safe from several threads at once.
class notifier {
 public:
  // Without `os` every post is refused.
  notifier(std::shared_ptr<const config::Provider> cfg, logging::Logger logger,
           std::shared_ptr<notifications::Notifications> os)
      : cfg_(std::move(cfg)), logger_(std::move(logger)), os_(std::move(os)) {}

  // Announces `delta` new orders, `total` needing action, the newest from
  // `channel` (`entry` when known). A refusal comes back as
  // "os notification rejected: <cause>".
  [[nodiscard]] Status notify(std::int64_t delta, std::int64_t total, std::string_view channel,
                              const IncomingOrderEntry* entry);
  // Tells of the oldest unresolved order still waiting; nothing when none is
  // unresolved. A refusal is only logged.
  void notifyWaiting(AlertLevel level, const std::vector<IncomingOrderEntry>& entries);
  // Posts without an icon; a refusal is logged.
  void send(std::string_view title, std::string_view body);

 private:
  Status post(std::string_view title, std::string_view body);

  std::shared_ptr<const config::Provider> cfg_;  // kept for the module; no setting is read here
  logging::Logger logger_;
  std::shared_ptr<notifications::Notifications> os_;
};

// The new-order notification's title and body.
std::pair<std::string, std::string> notificationText(std::int64_t delta, std::int64_t total, std::string_view channel,
                                                     const IncomingOrderEntry* entry);
// "Chat · A12 · Ada · waiting 3 min", of what the entry tells.
std::string describeEntry(const IncomingOrderEntry& entry);

}  // namespace qb::incoming_orders
