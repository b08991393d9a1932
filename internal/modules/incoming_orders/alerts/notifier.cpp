/*
 * Turns new and still-waiting orders into desktop notifications. notificationText and
 * describeEntry build the wording from cleaned order texts and leave out what is empty; notify and
 * send both go through post, but notify returns a refusal to its caller while send only logs it.
 * notifyWaiting, whose parameters match the alerter's escalation hook, uses send and so has
 * nothing to report back.
 */
#include "internal/modules/incoming_orders/alerts/notifier.h"

#include <fmt/format.h>

#include <algorithm>

#include "internal/base/text.h"
#include "internal/modules/incoming_orders/model/labels.h"
#include "internal/money/amount_bound.h"
#include "internal/utf8/controls.h"

namespace qb::incoming_orders {
namespace {

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
  return fmt::format("{}", fmt::join(parts, separator));
}

// The order's texts come from outside: a line break or a bidi override in a
// customer's name must not rewrite what the notification says.
std::string outside(std::string_view text) { return utf8::OneLine(text); }

}  // namespace

// A `delta` of 0 or 1 gives the singular title. The body's parts keep a fixed order: reference,
// customer, amount, number waiting.
std::pair<std::string, std::string> notificationText(std::int64_t delta, std::int64_t total, std::string_view channel,
                                                     const IncomingOrderEntry* entry) {
  std::string title = delta > 1 ? fmt::format("{} New Incoming Orders", delta) : "New Incoming Order";
  if (!channel.empty()) title += " · " + outside(ChannelLabel(channel));

  std::vector<std::string> parts;
  if (entry != nullptr) {
    // Given a name because `shown` is only a view and needs a text that outlives it.
    const std::string reference = outside(entry->Reference);
    if (std::string_view shown = TrimSpace(reference); !shown.empty()) parts.push_back("#" + std::string(shown));
    const std::string customer = outside(entry->CustomerName);
    if (std::string_view shown = TrimSpace(customer); !shown.empty()) parts.emplace_back(shown);
    // An amount that is no money (NaN, 1e400) is left out rather than shown.
    const std::string_view amount = TrimSpace(entry->Total.String());
    if (!amount.empty() && money::ReadShowableAmount(amount)) {
      // Without a currency the sum starts with a blank, " 12.50", which the trim removes. A
      // currency without an amount is never shown.
      parts.emplace_back(TrimSpace(outside(entry->Currency) + " " + std::string(amount)));
    }
  }
  if (total > 0) parts.push_back(total == 1 ? "1 order waiting" : fmt::format("{} orders waiting", total));
  // Reached when the entry tells nothing and `total` is 0 or less, so the body is never empty.
  if (parts.empty()) return {title, "Open Quarn Brenk to review."};
  return {title, joined(parts, "  ·  ")};
}

// Names no amount, and cleans the texts without trimming them: a reference of " A12" keeps its
// blank.
std::string describeEntry(const IncomingOrderEntry& entry) {
  std::vector<std::string> parts;
  for (std::string text : {ChannelLabel(entry.Channel), entry.Reference, entry.CustomerName}) {
    if (std::string shown = outside(text); !shown.empty()) parts.push_back(std::move(shown));
  }
  if (std::string age = outside(entry.TimeSincePlaced); !age.empty()) parts.push_back("waiting " + age);
  if (parts.empty()) return "An order is waiting to be reviewed.";
  return joined(parts, " · ");
}

// A missing service becomes an ordinary failure, so notify and send handle it like a refused post.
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
  // The first match is the oldest only because the entries arrive oldest first among the
  // unresolved; nothing is sorted here.
  const auto oldest = std::ranges::find_if(entries, &IncomingOrderEntry::IsUnresolved);
  if (oldest == entries.end()) return;
  std::string body = describeEntry(*oldest);
  const auto unresolved = std::ranges::count_if(entries, &IncomingOrderEntry::IsUnresolved);
  // The count includes the order named above, so with just one unresolved the line is left out.
  if (unresolved >= 2) body += fmt::format("\n{} orders are still unaccepted.", unresolved);
  send(level < AlertUrgent ? "Order still waiting" : "URGENT — order not accepted", body);
}

void notifier::send(std::string_view title, std::string_view body) {
  // Ends the failure here, at debug level: a lost notification must not stop the caller.
  if (Status posted = post(title, body); !posted) {
    logger_.Debug("failed to send OS notification", {{"error", posted.error().Message()}});
  }
}

}  // namespace qb::incoming_orders
