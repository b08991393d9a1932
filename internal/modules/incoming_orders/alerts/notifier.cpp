#include "internal/modules/incoming_orders/alerts/notifier.h"

#include <fmt/format.h>

#include <algorithm>

#include "internal/base/text.h"
#include "internal/modules/incoming_orders/model/labels.h"

namespace qb::incoming_orders {
namespace {

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
  return fmt::format("{}", fmt::join(parts, separator));
}

}  // namespace

std::pair<std::string, std::string> notificationText(std::int64_t delta, std::int64_t total, std::string_view channel,
                                                     const IncomingOrderEntry* entry) {
  std::string title = delta > 1 ? fmt::format("{} New Incoming Orders", delta) : "New Incoming Order";
  if (!channel.empty()) title += " · " + ChannelLabel(channel);

  std::vector<std::string> parts;
  if (entry != nullptr) {
    if (std::string_view reference = TrimSpace(entry->Reference); !reference.empty()) {
      parts.push_back("#" + std::string(reference));
    }
    if (std::string_view customer = TrimSpace(entry->CustomerName); !customer.empty()) parts.emplace_back(customer);
    if (std::string_view amount = TrimSpace(entry->Total.String()); !amount.empty()) {
      parts.emplace_back(TrimSpace(entry->Currency + " " + std::string(amount)));
    }
  }
  if (total > 0) parts.push_back(total == 1 ? "1 order waiting" : fmt::format("{} orders waiting", total));
  if (parts.empty()) return {title, "Open Quarn Brenk to review."};
  return {title, joined(parts, "  ·  ")};
}

std::string describeEntry(const IncomingOrderEntry& entry) {
  std::vector<std::string> parts;
  if (!entry.Channel.empty()) parts.push_back(ChannelLabel(entry.Channel));
  if (!entry.Reference.empty()) parts.push_back(entry.Reference);
  if (!entry.CustomerName.empty()) parts.push_back(entry.CustomerName);
  if (!entry.TimeSincePlaced.empty()) parts.push_back("waiting " + entry.TimeSincePlaced);
  if (parts.empty()) return "An order is waiting to be reviewed.";
  return joined(parts, " · ");
}

Status notifier::post(std::string_view title, std::string_view body) {
  if (!os_) return Fail("no notification service");
  return os_->Post(title, body, "");
}

Status notifier::notify(std::int64_t delta, std::int64_t total, std::string_view channel,
                        const IncomingOrderEntry* entry) {
  const auto [title, body] = notificationText(delta, total, channel, entry);
  if (Status posted = post(title, body); !posted) return FailWrap(posted.error(), "os notification rejected");
  return Ok();
}

void notifier::notifyWaiting(AlertLevel level, const std::vector<IncomingOrderEntry>& entries) {
  const auto oldest = std::ranges::find_if(entries, &IncomingOrderEntry::IsUnresolved);
  if (oldest == entries.end()) return;
  std::string body = describeEntry(*oldest);
  const auto unresolved = std::ranges::count_if(entries, &IncomingOrderEntry::IsUnresolved);
  if (unresolved >= 2) body += fmt::format("\n{} orders are still unaccepted.", unresolved);
  send(level < AlertUrgent ? "Order still waiting" : "URGENT — order not accepted", body);
}

void notifier::send(std::string_view title, std::string_view body) {
  if (Status posted = post(title, body); !posted) {
    logger_.Debug("failed to send OS notification", {{"error", posted.error().Message()}});
  }
}

}  // namespace qb::incoming_orders
