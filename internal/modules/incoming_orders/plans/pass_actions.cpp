/*
 * Builds the requests for actions on a plan occurrence and for walk-ins on a subscription. Each
 * builder writes a JSON body that opens with the shared authorisation members, then passes it with
 * an escaped path to NewScheduledRequest. The expected version comes from the record the caller
 * holds.
 */
#include "internal/modules/incoming_orders/plans/pass_actions.h"

#include <fmt/format.h>

#include "internal/ids/uuid.h"
#include "internal/jsonx/document.h"
#include "internal/jsonx/writer.h"
#include "internal/urlx/escape.h"

namespace qb::incoming_orders {
namespace {

// The members every pass action begins with.
void Authorisation(jsonx::Writer& w, std::string_view resolutionToken, std::int64_t expectedVersion) {
  w.Key("resolution_token");
  w.String(resolutionToken);
  w.Key("idempotency_key");
  // A fresh key is made on every build, so repeating an action under the same key means reusing
  // the built request, not building it again.
  w.String(ids::NewUUIDv4());
  w.Key("expected_version");
  w.Int(expectedVersion);
}

void OptionalInt(jsonx::Writer& w, const std::optional<std::int64_t>& value) {
  if (value) {
    w.Int(*value);
  } else {
    w.Null();
  }
}

// A missing product is written as null, while a missing bundle leaves its key out. On failure the
// object stays unclosed, so the caller must drop the writer.
Status WriteItem(jsonx::Writer& w, const PlanItem& item) {
  w.BeginObject();
  w.Key("product_id");
  OptionalInt(w, item.ProductID);
  w.Key("quantity");
  w.String(item.Quantity);
  w.Key("unit");
  w.String(item.Unit);
  w.Key("options");
  if (item.Options.empty()) {
    w.Null();
  } else {
    // The stored text is parsed before it is embedded, so malformed options fail the item instead
    // of corrupting the whole body.
    Result<jsonx::Document> options = jsonx::Parse(item.Options);
    if (!options) return Fail(notJSON("item options", options.error()));
    w.Raw(options->Root());
  }
  if (item.BundleID) {
    w.Key("bundle_id");
    w.Int(*item.BundleID);
  }
  w.EndObject();
  return Ok();
}

}  // namespace

std::string_view PathName(OccurrenceAction action) {
  switch (action) {
    case OccurrenceAction::kCheckIn:
      return "check-in";
    case OccurrenceAction::kRelease:
      return "release";
    case OccurrenceAction::kHandover:
      return "handover";
  }
  // Reached only by a value outside the enumerators.
  return "";
}

// Derived from the path name, so the two spellings stay in step: "check-in" becomes "check_in",
// the others are unchanged.
std::string AllowedName(OccurrenceAction action) {
  std::string name(PathName(action));
  for (char& c : name) {
    if (c == '-') c = '_';
  }
  return name;
}

Result<ScheduledRequest> NewOccurrenceAction(std::string_view actorID, std::string_view storeID,
                                             const PlanOccurrence& occurrence, OccurrenceAction action,
                                             std::string_view resolutionToken, std::string_view recipientName) {
  jsonx::Writer w;
  w.BeginObject();
  Authorisation(w, resolutionToken, occurrence.Version);
  // For the other actions the recipient name is ignored.
  if (action == OccurrenceAction::kHandover) {
    w.Key("recipient_name");
    w.String(recipientName);
    w.Key("recipient_confirmed");
    w.Bool(true);
  }
  w.EndObject();
  // Escaping keeps the ID a single path segment, even if it contains a slash.
  return NewScheduledRequest(
      actorID, storeID,
      fmt::format("occurrences/{}/actions/{}", urlx::PathSegmentEscape(occurrence.ID), PathName(action)), w.Take());
}

Result<ScheduledRequest> NewWalkIn(std::string_view actorID, std::string_view storeID,
                                   const PlanSubscription& subscription, std::string_view resolutionToken,
                                   const WalkInChoice& choice) {
  jsonx::Writer w;
  w.BeginObject();
  Authorisation(w, resolutionToken, subscription.Version);
  w.Key("menu_version_id");
  if (choice.MenuVersionID) {
    w.String(*choice.MenuVersionID);
  } else {
    w.Null();
  }
  w.Key("selection_ids");
  w.BeginArray();
  // With no selections the body still carries an empty array, not null.
  for (const std::string& id : choice.SelectionIDs) w.String(id);
  w.EndArray();
  w.Key("items");
  w.BeginArray();
  for (const PlanItem& item : choice.Items) {
    // One unreadable item abandons the half-written body, and no request is made.
    if (Status written = WriteItem(w, item); !written) return Fail(written.error());
  }
  w.EndArray();
  w.Key("fulfillment_channel_id");
  w.Int(choice.FulfillmentChannelID);
  w.Key("accept_estimated_ready_at");
  w.String(choice.AcceptEstimatedReadyAt);
  w.EndObject();
  return NewScheduledRequest(
      actorID, storeID, fmt::format("subscriptions/{}/actions/walk-in", urlx::PathSegmentEscape(subscription.ID)),
      w.Take());
}

}  // namespace qb::incoming_orders
