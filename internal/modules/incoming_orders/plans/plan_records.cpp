/*
 * Turns parsed JSON values into the meal-plan records. Each record reader opens an ObjectReader on
 * its value, names the members it wants and returns the reader's outcome, so callers must check
 * the Status before they use the record. Nested objects and lists go through further readers, with
 * the path handed down so that an error can name where it arose. Members that may be missing go to
 * std::optional fields, while Nested and Money fill records that exist in any case. The Allows
 * methods then answer from the action lists read here.
 */
#include "internal/modules/incoming_orders/plans/plan_records.h"

#include <algorithm>

#include "internal/jsonx/object_reader.h"
#include "internal/modules/incoming_orders/model/order_fields.h"

namespace qb::incoming_orders {
namespace {

using jsonx::ObjectReader;

// Has the signature that r.Optional expects of an element reader. The field is assigned after the
// conversion has succeeded, so a failed read leaves it as it was, and the error is wrapped in the
// path to say which member was at fault.
Status ReadInt(const jsonx::Value& value, const std::string& path, std::int64_t& field) {
  Result<std::int64_t> number = value.AsInt64();
  if (!number) return Fail(number.error().Wrapped(path));
  field = *number;
  return Ok();
}

// Any JSON value as its text as received.
Status ReadRaw(const jsonx::Value& value, const std::string&, std::string& field) {
  // Copied into a string of its own, so the record does not depend on the parsed document's
  // lifetime.
  field = std::string(value.Raw());
  return Ok();
}

// The counterpart of ReadRaw for a single named member. Without a value from Member the field is
// left alone, which for a fresh PlanItem means empty; an empty string therefore stands for absent
// options, while an empty JSON object would be stored as "{}".
void Raw(ObjectReader& r, std::string_view key, std::string& field) {
  if (const jsonx::Value* value = r.Member(key)) field = std::string(value->Raw());
}

// The amount goes through Flex because it is a FlexString, unlike the currency, which has to be
// text.
Status ReadMoney(const jsonx::Value& value, const std::string& path, PlanMoney& money) {
  ObjectReader r(value, path);
  fields::Flex(r, "amount", money.Amount);
  r.Text("currency", money.Currency);
  return r.Outcome();
}

// A missing amount is no error: the money keeps its defaults. Adopt passes a failure inside the
// object on to the outer reader, whose Outcome would otherwise not reflect it.
void Money(ObjectReader& r, std::string_view key, PlanMoney& money) {
  if (const jsonx::Value* value = r.Member(key)) r.Adopt(ReadMoney(*value, r.Path(key), money));
}

Status ReadCustomer(const jsonx::Value& value, const std::string& path, PlanCustomer& customer) {
  ObjectReader r(value, path);
  r.Int("id", customer.ID);
  r.Text("name", customer.Name);
  r.Text("phone_number", customer.PhoneNumber);
  return r.Outcome();
}

Status ReadChannel(const jsonx::Value& value, const std::string& path, PlanChannel& channel) {
  ObjectReader r(value, path);
  r.Int("id", channel.ID);
  r.Text("name", channel.Name);
  r.Text("location", channel.Location);
  r.Text("instructions", channel.Instructions);
  r.Text("estimated_ready_at", channel.EstimatedReadyAt);
  return r.Outcome();
}

Status ReadOptionLabel(const jsonx::Value& value, const std::string& path, PlanOptionLabel& label) {
  ObjectReader r(value, path);
  r.Text("option_id", label.OptionID);
  r.Text("name", label.Name);
  r.Text("group_name", label.GroupName);
  fields::Flex(r, "quantity", label.Quantity);
  return r.Outcome();
}

// Serves both an occurrence's items and a resolution's eligible selections. Product and bundle IDs
// are optional, so an unset one stays distinct from an ID of 0. Quantity is plain text here,
// whereas option labels and extras read theirs through Flex; the field types in the records differ
// accordingly.
Status ReadItem(const jsonx::Value& value, const std::string& path, PlanItem& item) {
  ObjectReader r(value, path);
  r.List("option_labels", item.OptionLabels, ReadOptionLabel);
  r.Text("notes", item.Notes);
  r.Optional("product_id", item.ProductID, ReadInt);
  r.Optional("bundle_id", item.BundleID, ReadInt);
  r.Text("quantity", item.Quantity);
  r.Text("unit", item.Unit);
  Raw(r, "options", item.Options);
  r.Text("name", item.Name);
  r.Text("name_snapshot", item.NameSnapshot);
  r.List("allergens", item.Allergens, jsonx::ReadText);
  r.Text("allergen_information_status", item.AllergenInformationStatus);
  r.Text("selection_id", item.SelectionID);
  r.Text("menu_version_id", item.MenuVersionID);
  r.Text("service_date", item.ServiceDate);
  r.Text("slot_label", item.SlotLabel);
  r.Bool("available", item.Available);
  return r.Outcome();
}

// The cart item ID is a FlexString, not an integer, so it is kept in that form and not converted
// to a number.
Status ReadExtra(const jsonx::Value& value, const std::string& path, PlanExtra& extra) {
  ObjectReader r(value, path);
  fields::Flex(r, "cart_item_id", extra.CartItemID);
  r.Text("name", extra.Name);
  fields::Flex(r, "quantity", extra.Quantity);
  Money(r, "amount", extra.Amount);
  return r.Outcome();
}

// Version matters beyond display: a walk-in sends it back as the expected version, so it has to be
// the one that came with this record.
Status ReadSubscription(const jsonx::Value& value, const std::string& path, PlanSubscription& subscription) {
  ObjectReader r(value, path);
  r.Text("timezone", subscription.Timezone);
  r.Text("id", subscription.ID);
  r.Int("version", subscription.Version);
  r.Int("available_units", subscription.AvailableUnits);
  r.Int("reserved_units", subscription.ReservedUnits);
  r.Text("use_by_date", subscription.UseByDate);
  r.Bool("in_grace", subscription.InGrace);
  r.Bool("paused", subscription.Paused);
  return r.Outcome();
}

Status ReadPlanName(const jsonx::Value& value, const std::string& path, PlanName& plan) {
  ObjectReader r(value, path);
  r.Text("name", plan.Name);
  return r.Outcome();
}

// A member read into a record that exists whether or not the member does.
template <typename Record, typename Read>
void Nested(ObjectReader& r, std::string_view key, Record& record, Read read) {
  // Use this for plain members and r.Optional for std::optional ones: here a missing member leaves
  // a default record, and the caller cannot tell that from one sent with empty fields. The path is
  // extended by the key, so an error in a customer's name points to the customer inside its
  // parent.
  if (const jsonx::Value* value = r.Member(key)) r.Adopt(read(*value, r.Path(key), record));
}

// Compares whole strings, case included, and is false for an empty list, so an action that was not
// listed is not offered.
bool Contains(const std::vector<std::string>& actions, std::string_view action) {
  return std::find(actions.begin(), actions.end(), action) != actions.end();
}

}  // namespace

// Expects the underscore spelling of the allowed-actions list, as AllowedName gives it, not the
// path segment.
bool PlanOccurrence::Allows(std::string_view action) const { return Contains(AllowedActions, action); }
bool PlanResolution::Allows(std::string_view action) const { return Contains(AllowedActions, action); }

// Reads one occurrence, on its own or as part of a resolution. The optional timestamps and IDs
// tell "not yet" from a value: a meal without checked_in_at has CheckedInAt unset, not an empty
// string. Blockers are kept as raw JSON, so an element of any kind can be stored without a record
// type for it.
Status ReadPlanOccurrence(const jsonx::Value& value, const std::string& path, PlanOccurrence& o) {
  ObjectReader r(value, path);
  r.Text("responsible_role", o.ResponsibleRole);
  r.Text("acknowledgement_deadline_at", o.AcknowledgementDeadlineAt);
  r.Text("id", o.ID);
  r.Int("version", o.Version);
  r.Text("service_kind", o.ServiceKind);
  r.Optional("subscription_id", o.SubscriptionID, jsonx::ReadText);
  r.Optional("execution_order_id", o.ExecutionOrderID, jsonx::ReadText);
  r.Optional("incoming_entry_id", o.IncomingEntryID, jsonx::ReadText);
  r.Text("fulfillment_start_at", o.FulfillmentStartAt);
  r.Text("fulfillment_end_at", o.FulfillmentEndAt);
  r.Text("timezone", o.Timezone);
  r.Text("execution_status", o.ExecutionStatus);
  r.Text("funding_status", o.FundingStatus);
  r.Optional("exception_code", o.ExceptionCode, jsonx::ReadText);
  Nested(r, "customer", o.Customer, ReadCustomer);
  r.List("items", o.Items, ReadItem);
  Nested(r, "fulfillment_channel", o.FulfillmentChannel, ReadChannel);
  r.Text("location", o.Location);
  r.Text("instructions", o.Instructions);
  r.Optional("checked_in_at", o.CheckedInAt, jsonx::ReadText);
  r.Optional("received_at", o.ReceivedAt, jsonx::ReadText);
  r.Optional("recipient_name", o.RecipientName, jsonx::ReadText);
  Money(r, "paid_amount", o.PaidAmount);
  Money(r, "outstanding_amount", o.OutstandingAmount);
  r.List("extras", o.Extras, ReadExtra);
  r.List("allowed_actions", o.AllowedActions, jsonx::ReadText);
  r.List("blockers", o.Blockers, ReadRaw);
  r.Text("estimated_ready_at", o.EstimatedReadyAt);
  return r.Outcome();
}

// Occurrence and subscription are optional because a pass may resolve without them; the lists of
// eligible occurrences and selections are read with the same element readers as the single
// records. The default channel is an ID to look up among the fulfillment channels, and this reader
// does not check that it is there.
Status ReadPlanResolution(const jsonx::Value& value, const std::string& path, PlanResolution& p) {
  ObjectReader r(value, path);
  r.Text("timezone", p.Timezone);
  r.Text("resolution_token", p.ResolutionToken);
  r.Text("resolution_expires_at", p.ResolutionExpiresAt);
  r.Int("store_id", p.StoreID);
  Nested(r, "customer", p.Customer, ReadCustomer);
  r.Optional("subscription", p.Subscription, ReadSubscription);
  r.Optional("occurrence", p.Occurrence, ReadPlanOccurrence);
  r.List("eligible_occurrences", p.EligibleOccurrences, ReadPlanOccurrence);
  r.List("eligible_selections", p.EligibleSelections, ReadItem);
  r.List("fulfillment_channels", p.FulfillmentChannels, ReadChannel);
  r.Optional("default_fulfillment_channel_id", p.DefaultFulfillmentChannelID, ReadInt);
  r.Text("estimated_ready_at", p.EstimatedReadyAt);
  r.List("allowed_actions", p.AllowedActions, jsonx::ReadText);
  r.List("blockers", p.Blockers, ReadRaw);
  return r.Outcome();
}

// The customer is optional here, unlike in an occurrence, since MatchSubscribers has to recognise
// and skip subscribers without one.
Status ReadPlanSubscriber(const jsonx::Value& value, const std::string& path, PlanSubscriber& s) {
  ObjectReader r(value, path);
  r.Text("id", s.ID);
  r.Optional("customer", s.Customer, ReadCustomer);
  Nested(r, "plan", s.Plan, ReadPlanName);
  r.Int("available_units", s.AvailableUnits);
  r.Text("use_by_date", s.UseByDate);
  r.Bool("paused", s.Paused);
  return r.Outcome();
}

// Both IDs may be missing and the read still succeeds, so a caller must check which of them it
// has.
Status ReadOccurrenceReference(const jsonx::Value& value, const std::string& path, OccurrenceReference& reference) {
  ObjectReader r(value, path);
  r.Optional("execution_order_id", reference.ExecutionOrderID, jsonx::ReadText);
  r.Optional("subscription_id", reference.SubscriptionID, jsonx::ReadText);
  return r.Outcome();
}

}  // namespace qb::incoming_orders
