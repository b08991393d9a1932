/*
 * Turns the JSON of one order into an IncomingOrderDetail and answers questions about it.
 * ParseDetail reads the entry's fields and then the remaining ones from the same root, handing
 * nested values to the Read functions, which serve as readers for the lists and optional parts. An
 * error from a reader ends the parse and no half-filled detail is returned. Detail, DisplayItems
 * and Notes work later on the stored values, looking up keys in the free objects only when asked.
 */
#include "internal/modules/incoming_orders/detail.h"

#include "internal/jsonx/document.h"
#include "internal/modules/incoming_orders/free_object.h"
#include "internal/modules/incoming_orders/order_fields.h"
#include "internal/text/plain_text.h"
#include "internal/utf8/white_space.h"

namespace qb::incoming_orders {
namespace {

Status ReadLineItem(const jsonx::Value& value, LineItem& line) {
  if (value.GetKind() != jsonx::Kind::kObject) {
    return Fail("cannot read " + std::string(jsonx::KindName(value.GetKind())) + " as a line item");
  }
  // Each spelling gets its own variable, so the choice between them does not depend on the order
  // of the members in the JSON.
  FlexQty qty;
  FlexQty quantity;
  FlexQty modified;
  Status read = fields::ReadFields(value, "a line item",
                                   {fields::Text("name", line.Name), fields::Qty("qty", qty),
                                    fields::Qty("quantity", quantity), fields::Qty("modified_quantity", modified),
                                    fields::Flex("price", line.Price), fields::Flex("line_total", line.LineTotal),
                                    fields::Bool("is_removed", line.IsRemoved)});
  if (!read) return read;
  // The modified quantity wins over "qty", and that over "quantity": a line with qty 3 and
  // modified_quantity 2 counts as 2. When none is set the result stays unset.
  line.Qty = modified.IsSet() ? modified : qty.IsSet() ? qty : quantity;
  return Ok();
}

Status ReadEvent(const jsonx::Value& value, FulfillmentEvent& event) {
  return fields::ReadFields(value, "a fulfillment event",
                            {fields::Text("status", event.Status), fields::Text("created_at", event.CreatedAt),
                             fields::Object("data_detail", event.DataDetail),
                             fields::Object("action_by", event.ActionBy)});
}

Status ReadFulfillment(const jsonx::Value& value, Fulfillment& f) {
  // The current status has the shape of a history event, so ReadEvent reads both.
  return fields::ReadFields(value, "a fulfillment",
                            {fields::Optional<FulfillmentEvent>("status", f.Status, ReadEvent),
                             fields::List<FulfillmentEvent>("history", f.History, ReadEvent),
                             fields::Flex("channel", f.Channel), fields::Flex("cost", f.Cost),
                             fields::OptionalText("date", f.Date), fields::OptionalText("time", f.Time)});
}

Status ReadStore(const jsonx::Value& value, EntryStore& store) {
  return fields::ReadFields(value, "a store", {fields::Flex("id", store.ID), fields::Text("name", store.Name)});
}

// Lenient: a bare string is both value and label; anything else that does
// not read as {value, label} leaves the option as it was.
Status ReadActionOption(const jsonx::Value& value, FulfillmentActionOption& option) {
  if (value.GetKind() == jsonx::Kind::kString) {
    option.Value = option.Label = std::string(*value.AsText());
    return Ok();
  }
  if (value.GetKind() != jsonx::Kind::kObject) return Ok();
  // Reads into a copy, so that a good value followed by an unreadable label does not leave the
  // option half changed.
  FulfillmentActionOption read = option;
  if (!fields::ReadFields(value, "an action", {fields::Text("value", read.Value), fields::Text("label", read.Label)})) {
    // Reports success all the same, as an error here would fail the whole order for one odd
    // action.
    return Ok();
  }
  // An action without a label shows its value: {"value": "ship"} is labelled "ship".
  if (read.Label.empty()) read.Label = read.Value;
  option = std::move(read);
  return Ok();
}

}  // namespace

std::string FulfillmentEvent::Detail(std::string_view key) const {
  const std::optional<std::string> json = MemberJSON(DataDetail, key);
  // A missing key and a JSON null look the same to the caller: both give "".
  if (!json || *json == "null") return "";
  if (std::optional<std::string> text = MemberText(DataDetail, key)) return *text;
  // A value that MemberText does not give as text is returned as its JSON, without white space
  // around it.
  return std::string(utf8::TrimWhiteSpace(*json));
}

std::vector<LineItem> IncomingOrderDetail::DisplayItems() const {
  // The summary stands in only when there are no items at all. The choice comes before removed
  // lines are left out, so an order whose items were all removed shows nothing, not its summary.
  const std::vector<LineItem>& lines = Items.empty() ? ItemSummary : Items;
  std::vector<LineItem> shown;
  for (const LineItem& line : lines) {
    if (!line.IsRemoved) shown.push_back(line);
  }
  return shown;
}

std::string IncomingOrderDetail::Notes() const {
  const std::optional<std::string> notes = MemberText(ChannelDetail, "notes");
  // Missing notes give "", and others pass through PlainText before anyone sees them.
  return notes ? text::PlainText(*notes) : "";
}

Result<IncomingOrderDetail> ParseDetail(std::string_view json) {
  Result<jsonx::Document> doc = jsonx::Parse(json);
  if (!doc) return Fail(doc.error());
  IncomingOrderDetail d;
  // Fills the part shared with the order list first; if that fails, the detail fields are not
  // read.
  if (Status read = ReadEntryFields(doc->Root(), d.Entry); !read) return Fail(read.error());
  Status read = fields::ReadFields(
      doc->Root(), "an incoming order",
      {fields::List<LineItem>("items", d.Items, ReadLineItem),
       fields::List<LineItem>("item_summary", d.ItemSummary, ReadLineItem),
       fields::Object("channel_detail", d.ChannelDetail), fields::Object("metadata", d.Metadata),
       fields::Optional<EntryStore>("store", d.Store, ReadStore),
       fields::Optional<Fulfillment>("fulfillment", d.Fulfillment, ReadFulfillment),
       fields::Flex("acted_on_by", d.ActedOnBy),
       fields::List<FulfillmentActionOption>("available_fulfillment_actions", d.AvailableFulfillmentActions,
                                             ReadActionOption),
       fields::Text("updated_at", d.UpdatedAt)});
  if (!read) return Fail(read.error());
  return d;
}

}  // namespace qb::incoming_orders
