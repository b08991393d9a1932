#pragma once

#include <string>
#include <string_view>

#include "internal/clock/clock.h"
#include "internal/modules/incoming_orders/model/entry.h"
#include "internal/ui/toolkit/clickable.h"
#include "internal/ui/toolkit/context.h"
#include "internal/ui/toolkit/theme.h"

// One online order as a card of the list, and the texts and colours it is
// drawn with; all derived from the entry at the frame's time.
namespace qb::incoming {

// The badge colours of the backend's channel and status values; a value
// the tables do not list is grey.
toolkit::Color channelBadgeColor(std::string_view channel);
toolkit::Color statusBadgeColor(std::string_view status);

// Unresolved, or acknowledgeable and placed within the last 12 hours.
bool needsActionHighlight(const incoming_orders::IncomingOrderEntry& entry, clock::SystemTime now);
// Amber for an unresolved order, else indigo.
toolkit::Color cardAccent(const incoming_orders::IncomingOrderEntry& entry);

// Customer, the backend's age text and the placing time, those present,
// joined by "  ·  "; "—" when none is.
std::string orderCardSubtitle(const incoming_orders::IncomingOrderEntry& entry);
// What the order waits for ("Stock conflict", "Needs accepting", ...); ""
// when nothing.
std::string orderCardHint(const incoming_orders::IncomingOrderEntry& entry, clock::SystemTime now);
// "" for none, "1 item", "12 items".
std::string itemCountText(std::int64_t count);

// The texts of a card that depend on the entry alone, made once per loaded
// page rather than every frame: the placing time's zone lookup and the money
// format are the dearest part of a card.
struct OrderCardTexts {
  std::string subtitle;
  std::string amount;
  std::string itemCount;
};
OrderCardTexts orderCardTexts(const incoming_orders::IncomingOrderEntry& entry);

// The card: the whole of it is `card`, its unread badge (when the chat has
// unread messages) is `badge`. The frame's wall time decides the hint.
toolkit::Dimensions layoutOrderCard(toolkit::Context& ctx, const toolkit::Theme& theme,
                                    const incoming_orders::IncomingOrderEntry& entry, const OrderCardTexts& texts,
                                    toolkit::Clickable& card, toolkit::Clickable& badge);

}  // namespace qb::incoming
