#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "internal/base/error.h"
#include "internal/jsonx/record_list.h"

namespace qb::jsonx {
class Value;
}

// The history of an online order as its timeline endpoint returns it.
namespace qb::incoming_orders {

struct TimelineEvent {
  std::string EventType;  // a subject, a dot and the event: "order.accepted"
  std::string EventData;  // free JSON objects as their text; empty when absent
  std::string CreatedAt;
  std::string CreatedBy;

  // What staff read for the event: "Order placed", "Change proposed", or the
  // event's own words ("Ready for pickup").
  std::string Label() const;
  // The first non-empty text of the creator's "name", "display_name",
  // "full_name" or "email".
  std::string ActorName() const;
  // The order was rejected, cancelled or expired.
  bool IsTerminal() const;

  friend bool operator==(const TimelineEvent&, const TimelineEvent&) = default;
};

// The reply is a JSON array of events; an event that cannot be read is left
// out and logged.
[[nodiscard]] Status ReadTimeline(const jsonx::Value& value, std::vector<TimelineEvent>& events,
                                  const jsonx::RecordListLog& log);
[[nodiscard]] Result<std::vector<TimelineEvent>> ParseTimeline(std::string_view json, const jsonx::RecordListLog& log);

}  // namespace qb::incoming_orders
