#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/modules/incoming_orders/model/detail.h"
#include "internal/modules/incoming_orders/model/timeline.h"
#include "internal/ui/toolkit/geometry.h"

// What the cards of an open order show, derived from its detail record: the
// small text rules the cards share, and every card's texts made once per
// loaded detail rather than every frame.
namespace qb::incoming {

// "ready_for_pickup" → "Ready for pickup", "PICK_UP" → "Pick up".
std::string prettyStatus(std::string_view status);
// Grey for pending, green when done, red when it failed, else violet.
toolkit::Color fulfillmentColor(std::string_view status);
// The ID without "-", its last 8 characters when longer.
std::string shortID(std::string_view id);
// A member of a JSON object text: "" for no object, a missing key or null;
// a string's text; any other value as the backend wrote it, so that an
// amount keeps its digits ("12.50", not "12.5").
std::string mapStr(std::string_view object, std::string_view key);
// "12.50" → "12.5", "15.0" → "15"; a text without "." unchanged.
std::string trimZeros(std::string_view text);
// The back-office order this one is linked to: the channel's
// "linked_order_id", else its "order_id", the first that is not blank.
std::string linkedOrderID(const incoming_orders::IncomingOrderDetail& detail);

// One line of the payment summary; `bold` for the payout.
struct feeRow {
  std::string label;
  std::string value;  // formatted as money
  bool bold = false;
};

// A labelled value of a card.
struct kvText {
  std::string label;
  std::string value;
};

struct itemText {
  std::string name;
  std::string quantity;  // "2×"
  std::string amount;    // "" when the line has none
};

struct fulfillmentTexts {
  std::string badge;  // "" draws none
  toolkit::Color badgeColor{};
  std::vector<kvText> rows;  // only those with a value
};

struct paymentTexts {
  std::vector<feeRow> rows;
  std::string note;
};

// The texts of one detail's cards and header.
struct detailTexts {
  std::string notes;  // plain text of the channel's notes
  std::vector<itemText> items;
  std::string total;
  std::optional<fulfillmentTexts> fulfillment;  // none: no fulfilment card
  std::string customerName;
  std::string customerPhone;
  // None without a fee or a paid object; the permission is the frame's.
  std::optional<paymentTexts> payment;
  std::string linkedOrderID;  // "" draws no linked-order card
  std::string linkText;       // "View order #1a2b3c4d"
  std::string channelBadge, statusBadge;
  toolkit::Color channelColor{}, statusColor{};
  std::string storeName;
  std::string mealPlanLine;  // "" without a meal plan
};

detailTexts makeDetailTexts(const incoming_orders::IncomingOrderDetail& detail);

// One event of the timeline card.
struct timelineText {
  std::string label;
  std::string when;  // the time, and the actor after "  ·  " when known
  bool terminal = false;
};

std::vector<timelineText> makeTimelineTexts(const std::vector<incoming_orders::TimelineEvent>& events);

// The texts of the detail and timeline last drawn, rebuilt only when another
// detail object or another timeline comes: the notes' conversion, money and
// time formats are the dearest part of a frame. Frame thread.
class detailTextCache {
 public:
  const detailTexts& For(const std::shared_ptr<const incoming_orders::IncomingOrderDetail>& detail);
  const std::vector<timelineText>& For(const std::vector<incoming_orders::TimelineEvent>& timeline);
  // How many details' texts were made so far.
  int Builds() const { return builds_; }

 private:
  // Held, so that a new detail at a freed one's address is never taken for it.
  std::shared_ptr<const incoming_orders::IncomingOrderDetail> detailFor_;
  detailTexts texts_;
  int builds_ = 0;
  std::vector<incoming_orders::TimelineEvent> timelineFor_;
  std::vector<timelineText> timeline_;
};

}  // namespace qb::incoming
