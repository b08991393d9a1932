/*
 * Reads the JSON of one order into a detail record and answers questions that depend on several of
 * its fields. ParseDetail parses the text and hands the root to ReadDetail, which fills the
 * list-entry members, then the lines, store and fulfilment through the small readers above it.
 * Those readers return their ObjectReader's outcome, except that a malformed action option is
 * passed over. Free-form objects are kept as JSON text and searched only when Detail or Notes asks
 * for a key.
 */
#include "internal/modules/incoming_orders/model/detail.h"

#include "internal/jsonx/document.h"
#include "internal/modules/incoming_orders/model/free_object.h"
#include "internal/modules/incoming_orders/model/order_fields.h"
#include "internal/text/plain_text.h"
#include "internal/utf8/white_space.h"

namespace qb::incoming_orders {
namespace {

Status ReadLineItem(const jsonx::Value& value, const std::string& path, LineItem& line) {
  if (value.GetKind() != jsonx::Kind::kObject) return Fail(Wrap(jsonx::KindError(value, "a line item"), path));
  jsonx::ObjectReader r(value, path);
  FlexQty qty;
  FlexQty quantity;
  FlexQty modified;
  r.Text("name", line.Name);
  fields::Qty(r, "qty", qty);
  fields::Qty(r, "quantity", quantity);
  fields::Qty(r, "modified_quantity", modified);
  fields::Flex(r, "price", line.Price);
  fields::Flex(r, "line_total", line.LineTotal);
  r.Bool("is_removed", line.IsRemoved);
  // Chosen by whether a quantity was set, not by its size: "qty" 3 with "modified_quantity" 0
  // gives 0, and a null "modified_quantity" falls back to 3.
  line.Qty = modified.IsSet() ? modified : qty.IsSet() ? qty : quantity;
  return r.Outcome();
}

Status ReadEvent(const jsonx::Value& value, const std::string& path, FulfillmentEvent& event) {
  jsonx::ObjectReader r(value, path);
  r.Text("status", event.Status);
  r.Text("created_at", event.CreatedAt);
  fields::Object(r, "data_detail", event.DataDetail);
  fields::Object(r, "action_by", event.ActionBy);
  return r.Outcome();
}

Status ReadFulfillment(const jsonx::Value& value, const std::string& path, Fulfillment& f) {
  jsonx::ObjectReader r(value, path);
  r.Optional("status", f.Status, ReadEvent);
  r.List("history", f.History, ReadEvent);
  fields::Flex(r, "channel", f.Channel);
  fields::Flex(r, "cost", f.Cost);
  r.Optional("date", f.Date, jsonx::ReadText);
  r.Optional("time", f.Time, jsonx::ReadText);
  return r.Outcome();
}

Status ReadStore(const jsonx::Value& value, const std::string& path, EntryStore& store) {
  jsonx::ObjectReader r(value, path);
  fields::Flex(r, "id", store.ID);
  r.Text("name", store.Name);
  return r.Outcome();
}

// Lenient: a bare string is both value and label; anything else that does
// not read as {value, label} leaves the option as it was.
Status ReadActionOption(const jsonx::Value& value, const std::string& path, FulfillmentActionOption& option) {
  if (value.GetKind() == jsonx::Kind::kString) {
    option.Value = option.Label = std::string(*value.AsText());
    return Ok();
  }
  // Read into a copy, so that a good "value" beside a bad "label" cannot leave the option half
  // changed.
  FulfillmentActionOption read = option;
  jsonx::ObjectReader r(value, path);
  r.Text("value", read.Value);
  r.Text("label", read.Label);
  if (!r.Outcome()) return Ok();
  // Gives staff something to read when only the value was sent, as with a bare string.
  if (read.Label.empty()) read.Label = read.Value;
  option = std::move(read);
  return Ok();
}

}  // namespace

std::string FulfillmentEvent::Detail(std::string_view key) const {
  const std::optional<std::string> json = MemberJSON(DataDetail, key);
  // A JSON null must be caught here, or the last line would return the word "null" as if it were
  // data.
  if (!json || *json == "null") return "";
  if (std::optional<std::string> text = MemberText(DataDetail, key)) return *text;
  return std::string(utf8::TrimWhiteSpace(*json));
}

std::vector<LineItem> IncomingOrderDetail::DisplayItems() const {
  // The choice is made before removed lines are dropped, so an order whose Items are all removed
  // shows no lines rather than falling back to ItemSummary.
  const std::vector<LineItem>& lines = Items.empty() ? ItemSummary : Items;
  std::vector<LineItem> shown;
  for (const LineItem& line : lines) {
    if (!line.IsRemoved) shown.push_back(line);
  }
  return shown;
}

std::string IncomingOrderDetail::Notes() const {
  const std::optional<std::string> notes = MemberText(ChannelDetail, "notes");
  return notes ? text::PlainText(*notes) : "";
}

std::vector<FulfillmentActionOption> IncomingOrderDetail::SafeFulfillmentActions() const {
  if (!Entry.ScheduledCommerce) return AvailableFulfillmentActions;
  std::vector<FulfillmentActionOption> safe;
  for (const FulfillmentActionOption& option : AvailableFulfillmentActions) {
    // Matched on the value alone, so a different label does not let the option through; the others
    // keep their order.
    if (option.Value != "mark_fulfilled") safe.push_back(option);
  }
  return safe;
}

Status ReadDetail(const jsonx::Value& value, IncomingOrderDetail& d) {
  jsonx::ObjectReader r(value);
  // The same reader serves the entry's members and the detail's own, so the single outcome at the
  // end covers both. On failure d may already hold some of the fields.
  ReadEntryFields(r, d.Entry);
  r.List("items", d.Items, ReadLineItem);
  r.List("item_summary", d.ItemSummary, ReadLineItem);
  fields::Object(r, "channel_detail", d.ChannelDetail);
  fields::Object(r, "metadata", d.Metadata);
  r.Optional("store", d.Store, ReadStore);
  r.Optional("fulfillment", d.Fulfillment, ReadFulfillment);
  fields::Flex(r, "acted_on_by", d.ActedOnBy);
  r.List("available_fulfillment_actions", d.AvailableFulfillmentActions, ReadActionOption);
  r.Text("updated_at", d.UpdatedAt);
  return r.Outcome();
}

Result<IncomingOrderDetail> ParseDetail(std::string_view json) {
  Result<jsonx::Document> doc = jsonx::Parse(json);
  if (!doc) return Fail(doc.error());
  IncomingOrderDetail d;
  // The record is local until the read succeeds, so a caller gets either a full detail or the
  // error, not a partly filled one.
  if (Status read = ReadDetail(doc->Root(), d); !read) return Fail(read.error());
  return d;
}

}  // namespace qb::incoming_orders
