/*
 * Converts an online order between JSON and its record, and decides from its capabilities and
 * placing time whether it is waiting for staff. ParseEntry and ParseListResponse parse text and
 * pass the root to the matching Read function; both end up in ReadEntryFields, which fills one
 * entry. WriteEntryFields is its counterpart and uses the same keys in the same order, so a new
 * field has to be added to both. The time predicates take the current time as an argument and
 * share CreatedTime, each settling for itself what an unknown time means.
 */
#include "internal/modules/incoming_orders/model/entry.h"

#include "internal/jsonx/document.h"
#include "internal/modules/incoming_orders/model/order_fields.h"
#include "internal/timetext/timetext.h"

namespace qb::incoming_orders {
namespace {

using namespace std::chrono_literals;

// After this long an order no longer asks for acknowledgement, even if the backend still allows
// it.
constexpr auto kAcknowledgementWindow = 12h;

Status ReadScheduledLink(const jsonx::Value& value, const std::string& path, ScheduledLink& link) {
  jsonx::ObjectReader r(value, path);
  r.Text("occurrence_id", link.OccurrenceID);
  r.Text("service_kind", link.ServiceKind);
  r.Int("version", link.Version);
  r.Text("execution_status", link.ExecutionStatus);
  r.Optional("received_at", link.ReceivedAt, jsonx::ReadText);
  return r.Outcome();
}

Status ReadCapabilities(const jsonx::Value& value, const std::string& path, IncomingOrderCapabilities& c) {
  jsonx::ObjectReader r(value, path);
  r.Bool("can_resolve_stock_conflict", c.CanResolveStockConflict);
  r.Bool("is_unresolved", c.IsUnresolved);
  r.Bool("can_accept", c.CanAccept);
  r.Bool("can_reject", c.CanReject);
  r.Bool("can_modify", c.CanModify);
  r.Bool("can_acknowledge", c.CanAcknowledge);
  r.Bool("can_progress_fulfillment", c.CanProgressFulfillment);
  return r.Outcome();
}

// Lenient as a whole: a reference that does not read keeps what it had.
Status ReadThreadRef(const jsonx::Value& value, const std::string& path, ThreadRef& ref) {
  jsonx::ObjectReader r(value, path);
  // Both members are read into locals and copied over only after the whole reference has been
  // read, so a bad count cannot leave a new channel beside an old count.
  FlexString channel(ref.ChannelID);
  FlexQty unread;
  fields::Flex(r, "channel_id", channel);
  fields::Qty(r, "unread_count", unread);
  if (!r.Outcome()) return Ok();
  ref.ChannelID = channel.String();
  // Any fraction is cut off: an unread count of 2.7 is stored as 2.
  ref.UnreadCount = unread.Int();
  return Ok();
}

// Folds a missing and an unreadable time into one "unknown" answer. IsRecentAt takes that as
// recent, WaitedForAt as not known.
std::optional<Time> CreatedTime(const IncomingOrderEntry& entry) {
  if (entry.CreatedAt.empty()) return std::nullopt;
  Result<Time> created = timetext::ParseRFC3339(entry.CreatedAt);
  if (!created) return std::nullopt;
  return *created;
}

void WriteOptionalText(jsonx::Writer& w, std::string_view key, const std::optional<std::string>& text) {
  // The key is written even without a text, as null, which keeps an absent text distinct from an
  // empty one.
  w.Key(key);
  if (text) {
    w.String(*text);
  } else {
    w.Null();
  }
}

}  // namespace

bool IncomingOrderEntry::IsRecentAt(std::chrono::nanoseconds window, Time now) const {
  const std::optional<Time> created = CreatedTime(*this);
  // Errs on the side of showing the order: one that can be acknowledged but has no usable time
  // keeps asking for it.
  if (!created) return true;
  // The limit itself is outside the window: with 12 hours, an order placed at 08:00 is recent at
  // 19:59 and no longer at 20:00. A placing time in the future gives a negative age and counts as
  // recent.
  return now - *created < window;
}

bool IncomingOrderEntry::NeedsAcknowledgementAt(Time now) const {
  return CanAcknowledgeNow() && IsRecentAt(kAcknowledgementWindow, now);
}

std::pair<std::chrono::nanoseconds, bool> IncomingOrderEntry::WaitedForAt(Time now) const {
  const std::optional<Time> created = CreatedTime(*this);
  if (!created) return {0ns, false};
  const auto waited = std::chrono::duration_cast<std::chrono::nanoseconds>(now - *created);
  // The till's clock can run behind the backend's. An order placed 5 seconds after `now` yields 0
  // and true: the wait is known, it just has not begun.
  return {waited > 0ns ? waited : 0ns, true};
}

bool IncomingOrderEntry::PaidUpfront() const {
  // Has to come before the channel test, since a meal-plan order may also carry one of the two
  // channels below.
  if (ScheduledCommerce) return false;
  return Channel == "marketplace" || Channel == "chowdeck";
}

std::string IncomingOrderEntry::UnreadBadgeLabel() const {
  if (!Thread) return "";
  // The cap starts at 100, so 99 still shows as "99". A thread with nothing unread gives "0", not
  // an empty label; HasUnread tells the two apart.
  if (Thread->UnreadCount >= 100) return "99+";
  return std::to_string(Thread->UnreadCount);
}

// Returns nothing itself: errors gather in the reader, and the caller must check its Outcome once
// it has read its own members too.
void ReadEntryFields(jsonx::ObjectReader& r, IncomingOrderEntry& e) {
  r.Optional("scheduled_commerce", e.ScheduledCommerce, ReadScheduledLink);
  r.Text("id", e.ID);
  r.Text("reference", e.Reference);
  r.Text("channel", e.Channel);
  r.Text("status", e.Status);
  r.Text("customer_name", e.CustomerName);
  fields::Flex(r, "customer_phone", e.CustomerPhone);
  r.Int("item_count", e.ItemCount);
  fields::Flex(r, "total", e.Total);
  r.Text("currency", e.Currency);
  r.Text("time_since_placed", e.TimeSincePlaced);
  r.Bool("requires_acceptance", e.RequiresAcceptance);
  if (const jsonx::Value* capabilities = r.Member("capabilities")) {
    // The nested object has a reader of its own, so its outcome is handed to this one; otherwise a
    // bad flag inside it would go unnoticed. When the member is absent the capabilities stay as
    // they were, all false in a new entry.
    r.Adopt(ReadCapabilities(*capabilities, r.Path("capabilities"), e.Capabilities));
  }
  fields::Flex(r, "fulfillment_method", e.FulfillmentMethod);
  fields::Flex(r, "order_status", e.OrderStatus);
  r.Int("sibling_store_count", e.SiblingStoreCount);
  r.Optional("expires_at", e.ExpiresAt, jsonx::ReadText);
  r.Optional("acknowledged_at", e.AcknowledgedAt, jsonx::ReadText);
  r.Text("created_at", e.CreatedAt);
  r.Optional("thread_ref", e.Thread, ReadThreadRef);
}

Status ReadEntry(const jsonx::Value& value, const std::string& path, IncomingOrderEntry& entry) {
  jsonx::ObjectReader r(value, path);
  ReadEntryFields(r, entry);
  return r.Outcome();
}

Result<IncomingOrderEntry> ParseEntry(std::string_view json) {
  Result<jsonx::Document> doc = jsonx::Parse(json);
  if (!doc) return Fail(doc.error());
  IncomingOrderEntry entry;
  // The empty path marks the entry as the root of the document.
  if (Status read = ReadEntry(doc->Root(), "", entry); !read) return Fail(read.error());
  return entry;
}

Status ReadListResponse(const jsonx::Value& value, ListResponse& list, const jsonx::RecordListLog& log) {
  jsonx::ObjectReader r(value);
  r.Int("count", list.Count);
  // ReadEntry's status is what tells a usable record from one to leave out, so a field made strict
  // there can cost the list a whole order.
  jsonx::ReadRecordsMember(r, "results", list.Results, log, ReadEntry);
  return r.Outcome();
}

Result<ListResponse> ParseListResponse(std::string_view json, const jsonx::RecordListLog& log) {
  Result<jsonx::Document> doc = jsonx::Parse(json);
  if (!doc) return Fail(doc.error());
  ListResponse list;
  if (Status read = ReadListResponse(doc->Root(), list, log); !read) return Fail(read.error());
  return list;
}

// Writes members only: the caller must have begun the object and must end it, which lets it add
// members of its own.
void WriteEntryFields(jsonx::Writer& w, const IncomingOrderEntry& e) {
  const auto text = [&w](std::string_view key, const std::string& value) {
    w.Key(key);
    w.String(value);
  };
  const auto flex = [&w](std::string_view key, const FlexString& value) {
    w.Key(key);
    value.Write(w);
  };
  const auto flag = [&w](std::string_view key, bool value) {
    w.Key(key);
    w.Bool(value);
  };
  const auto integer = [&w](std::string_view key, std::int64_t value) {
    w.Key(key);
    w.Int(value);
  };

  // Written as null rather than left out when there is no link, so that the set of top-level keys
  // is the same for every entry.
  w.Key("scheduled_commerce");
  if (const auto& link = e.ScheduledCommerce) {
    w.BeginObject();
    text("occurrence_id", link->OccurrenceID);
    text("service_kind", link->ServiceKind);
    integer("version", link->Version);
    text("execution_status", link->ExecutionStatus);
    WriteOptionalText(w, "received_at", link->ReceivedAt);
    w.EndObject();
  } else {
    w.Null();
  }
  text("id", e.ID);
  text("reference", e.Reference);
  text("channel", e.Channel);
  text("status", e.Status);
  text("customer_name", e.CustomerName);
  flex("customer_phone", e.CustomerPhone);
  integer("item_count", e.ItemCount);
  flex("total", e.Total);
  text("currency", e.Currency);
  text("time_since_placed", e.TimeSincePlaced);
  flag("requires_acceptance", e.RequiresAcceptance);
  w.Key("capabilities");
  w.BeginObject();
  const IncomingOrderCapabilities& c = e.Capabilities;
  flag("can_resolve_stock_conflict", c.CanResolveStockConflict);
  flag("is_unresolved", c.IsUnresolved);
  flag("can_accept", c.CanAccept);
  flag("can_reject", c.CanReject);
  flag("can_modify", c.CanModify);
  flag("can_acknowledge", c.CanAcknowledge);
  flag("can_progress_fulfillment", c.CanProgressFulfillment);
  w.EndObject();
  flex("fulfillment_method", e.FulfillmentMethod);
  flex("order_status", e.OrderStatus);
  integer("sibling_store_count", e.SiblingStoreCount);
  WriteOptionalText(w, "expires_at", e.ExpiresAt);
  WriteOptionalText(w, "acknowledged_at", e.AcknowledgedAt);
  text("created_at", e.CreatedAt);
  w.Key("thread_ref");
  // Tests for the thread itself, not HasThread, so a thread with an empty channel ID is still
  // written as an object.
  if (e.Thread) {
    w.BeginObject();
    text("channel_id", e.Thread->ChannelID);
    integer("unread_count", e.Thread->UnreadCount);
    w.EndObject();
  } else {
    w.Null();
  }
}

// Supplies the enclosing object that WriteEntryFields expects to be open.
std::string EntryJSON(const IncomingOrderEntry& entry) {
  jsonx::Writer w;
  w.BeginObject();
  WriteEntryFields(w, entry);
  w.EndObject();
  return w.Take();
}

}  // namespace qb::incoming_orders
