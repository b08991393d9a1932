/*
 * Reads an order's history from JSON and words each event for display. Parsing goes from the text
 * to a document, then record by record through one event reader, whose failure concerns that
 * record alone. Labels, actors and the terminal state are worked out from the stored texts on each
 * call, so nothing has to be kept in step.
 */
#include "internal/modules/incoming_orders/model/timeline.h"

#include <utility>

#include "internal/base/text.h"
#include "internal/jsonx/document.h"
#include "internal/modules/incoming_orders/model/free_object.h"
#include "internal/modules/incoming_orders/model/order_fields.h"

namespace qb::incoming_orders {
namespace {

constexpr std::pair<std::string_view, std::string_view> kEventLabels[] = {
    {"paid", "Payment received"}, {"created", "Order placed"},     {"expired", "Expired"},
    {"accepted", "Accepted"},     {"rejected", "Rejected"},        {"cancelled", "Cancelled"},
    {"acknowledged", "Acknowledged"}, {"modification_proposed", "Change proposed"},
};

Status ReadEvent(const jsonx::Value& value, const std::string& path, TimelineEvent& event) {
  jsonx::ObjectReader r(value, path);
  r.Text("event_type", event.EventType);
  fields::Object(r, "event_data", event.EventData);
  r.Text("created_at", event.CreatedAt);
  fields::Object(r, "created_by", event.CreatedBy);
  // Failures of the fields above surface only here, so the outcome must be returned.
  return r.Outcome();
}

}  // namespace

std::string TimelineEvent::Label() const {
  const std::size_t dot = EventType.rfind('.');
  const std::string_view event =
      dot == std::string::npos ? std::string_view(EventType) : std::string_view(EventType).substr(dot + 1);
  // "order." has nothing after its dot. Returning early also keeps the access to the first
  // character below within bounds.
  if (event.empty()) return EventType;
  for (const auto& [name, label] : kEventLabels) {
    if (name == event) return std::string(label);
  }
  // For example, "order.ready_for_pickup" gives "ready for pickup" and then "Ready for pickup".
  std::string words(event);
  for (char& c : words) {
    if (c == '_') c = ' ';
  }
  words[0] = AsciiUpper(words[0]);
  return words;
}

std::string TimelineEvent::ActorName() const {
  for (std::string_view key : {"name", "display_name", "full_name", "email"}) {
    // Absent, empty and non-text values fall through to the next key. Each try parses the
    // creator's text again.
    std::optional<std::string> text = MemberText(CreatedBy, key);
    if (text && !text->empty()) return *text;
  }
  return "";
}

bool TimelineEvent::IsTerminal() const {
  // The dot is part of the match, so a bare "expired" is not terminal.
  return EventType.ends_with(".rejected") || EventType.ends_with(".cancelled") || EventType.ends_with(".expired");
}

Status ReadTimeline(const jsonx::Value& root, std::vector<TimelineEvent>& events, const jsonx::RecordListLog& log) {
  return jsonx::ReadRecordListInto(root, events, log,
                                   [](const jsonx::Value& value, const std::string& path, TimelineEvent& event) {
                                     return ReadEvent(value, path, event);
                                   });
}

Result<std::vector<TimelineEvent>> ParseTimeline(std::string_view json, const jsonx::RecordListLog& log) {
  Result<jsonx::Document> doc = jsonx::Parse(json);
  if (!doc) return Fail(doc.error());
  std::vector<TimelineEvent> events;
  if (Status read = ReadTimeline(doc->Root(), events, log); !read) return Fail(read.error());
  return events;
}

}  // namespace qb::incoming_orders
