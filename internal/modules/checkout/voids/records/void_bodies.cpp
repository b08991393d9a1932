/*
 * Builds the JSON texts for voiding a sale, voiding an open tab and confirming a returned payment.
 * Each builder fills its own writer in a fixed key order and takes the text once its objects are
 * closed. The two void bodies share writeRequest, and payment ids go through writePaymentID.
 */
#include "internal/modules/checkout/voids/records/void_bodies.h"

#include <algorithm>
#include <vector>

#include "internal/base/text.h"
#include "internal/decimal/decimal.h"
#include "internal/jsonx/writer.h"
#include "internal/timetext/timetext.h"

namespace qb::checkout {
namespace {

// Adds keys to an object the caller has already opened, and leaves it open.
void writeRequest(jsonx::Writer& w, const VoidRequestFields& request) {
  w.Key("reason_code");
  w.String(request.ReasonCode);
  w.Key("reason_note");
  w.String(TrimSpace(request.ReasonNote));
  w.Key("client_request_id");
  w.String(request.ClientRequestID);
  w.Key("device_id");
  if (request.DeviceID) {
    w.String(*request.DeviceID);
  } else {
    w.Null();
  }
}

void writePaymentID(jsonx::Writer& w, std::string_view payment_id) {
  auto number = decimal::Decimal::Parse(payment_id);
  // Ids such as "4.5" or "p-9" are no whole numbers and go out quoted, just as they were given.
  if (number && number->IsInteger()) return w.Number(number->String());
  w.String(payment_id);
}

}  // namespace

std::string OrderVoidBody(const OrderVoidBodyFields& fields) {
  jsonx::Writer w;
  w.BeginObject();
  writeRequest(w, fields.Request);
  w.Key("offline");
  w.Bool(fields.Offline);
  w.Key("occurred_at");
  // The key is present either way; online it is null and OccurredAt is ignored.
  if (fields.Offline) {
    w.String(timetext::FormatRFC3339(fields.OccurredAt));
  } else {
    w.Null();
  }
  // Unlike "occurred_at", this key is left out altogether when it does not apply.
  if (fields.Offline && !fields.ActingCashierEmail.empty()) {
    w.Key("acting_cashier_email");
    w.String(fields.ActingCashierEmail);
  }
  w.EndObject();
  return w.Take();
}

std::string TabVoidBody(std::string_view client_ref, const VoidRequestFields& request, const VoidTarget& tab) {
  jsonx::Writer w;
  w.BeginObject();
  w.Key("client_ref");
  w.String(client_ref);
  writeRequest(w, request);
  w.Key("snapshot");
  w.BeginObject();
  w.Key("label");
  std::string_view label = TrimSpace(tab.OrderNumber);
  // A blank or all-space label becomes "Open tab".
  w.String(label.empty() ? "Open tab" : label);
  w.Key("items");
  w.BeginArray();
  std::vector<std::string> stations;
  for (const VoidItem& item : tab.Items) {
    w.BeginObject();
    w.Key("name");
    w.String(item.Name);
    w.Key("quantity");
    w.String(item.Quantity);
    w.Key("station_id");
    w.String(item.StationID);
    w.EndObject();
    // Stations are listed once, in order of first use: kitchen, bar, kitchen gives kitchen, bar.
    // An item without a station still writes its empty "station_id" but adds nothing here.
    if (!item.StationID.empty() && std::find(stations.begin(), stations.end(), item.StationID) == stations.end()) {
      stations.push_back(item.StationID);
    }
  }
  w.EndArray();
  w.Key("station_ids");
  w.BeginArray();
  for (const std::string& station : stations) w.String(station);
  w.EndArray();
  w.Key("total");
  auto total = decimal::Decimal::Parse(tab.Total);
  // "12.5" is sent as "12.50", and a total that does not parse as "0.00".
  w.String(total ? total->StringFixed(2) : "0.00");
  w.Key("currency");
  w.String(tab.Currency);
  w.EndObject();
  w.EndObject();
  return w.Take();
}

std::string ConfirmReturnBody(std::string_view payment_id, std::string_view reference) {
  jsonx::Writer w;
  w.BeginObject();
  w.Key("payment_id");
  writePaymentID(w, payment_id);
  w.Key("reference");
  w.String(reference);
  w.EndObject();
  return w.Take();
}

std::string wirePaymentID(std::string_view payment_id) {
  // The writer takes a lone value here, with no object around it.
  jsonx::Writer w;
  writePaymentID(w, payment_id);
  return w.Take();
}

}  // namespace qb::checkout
