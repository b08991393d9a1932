/*
 * Backend replies about app payments are read into plain records here, and a session can be
 * written out again as JSON. Each reader goes through its members by key and returns one outcome
 * for the whole object. ToJSON uses the same keys as ReadPosPaySession, so a member added to the
 * session has to go into both or it is lost on the way. The backend's "store_credit" keys map to
 * the fields named Rewards, in both directions.
 */
#include "internal/modules/checkout/pos_pay/pos_pay_records.h"

#include "internal/jsonx/object_reader.h"
#include "internal/jsonx/writer.h"
#include "internal/modules/connect/endpoints/endpoint_wire.h"

namespace qb::checkout {
namespace {

using jsonx::ObjectReader;

// Called for each element of "till_refunds"; the path it is given places the element within the
// reply.
Status ReadTillRefund(const jsonx::Value& value, const std::string& path, PosPayTillRefund& refund) {
  ObjectReader r(value, path);
  r.Text("payment_id", refund.PaymentID);
  r.Int("amount_minor", refund.AmountMinor);
  r.Text("status", refund.Status);
  return r.Outcome();
}

void WriteInt(jsonx::Writer& w, std::string_view key, std::int64_t value) {
  w.Key(key);
  w.Int(value);
}

// Absent and empty stay distinct: no value gives null, while an empty text gives "".
void WriteNullableText(jsonx::Writer& w, std::string_view key, const std::optional<std::string>& value) {
  w.Key(key);
  if (value) return w.String(*value);
  w.Null();
}

}  // namespace

bool PosPaySession::Paid() const {
  // An order without an ID cannot be read back, so it does not count as made.
  const bool order_made = OrderID.has_value() && !OrderID->empty();
  // All the conditions are needed. RemainderMinor is also 0 in a fresh session or when the reply
  // lacks the member, so zero alone proves nothing. A "completed" session with OrderPaid true and
  // a remainder of 0 still gives false while OrderID is absent or "".
  return OrderPaid && RemainderMinor == 0 && order_made && (Status == "completed" || Status == "closed");
}

Status ReadPosPaySession(const jsonx::Value& reply, PosPaySession& session) {
  ObjectReader r(reply);
  r.Text("id", session.ID);
  r.Text("store_id", session.StoreID);
  r.Text("store_name", session.StoreName);
  r.Text("status", session.Status);
  r.Int("revision", session.Revision);
  r.Text("currency", session.Currency);
  r.Int("amount_minor", session.AmountMinor);
  // Applied amounts, balance and offer are separate figures: this one is already used on the sale,
  // while the balance and the offer further down are read from their own keys. Nothing is added up
  // or checked against the sale's amount here.
  r.Int("store_credit_applied_minor", session.RewardsMinor);
  r.Int("app_credit_applied_minor", session.AppCreditMinor);
  r.Int("remainder_minor", session.RemainderMinor);
  // Optional, so that a session without an order is told apart from one whose order ID is an empty
  // text; Paid accepts neither.
  r.Optional("order_id", session.OrderID, jsonx::ReadText);
  r.Optional("order_number", session.OrderNumber, jsonx::ReadText);
  r.Bool("order_paid", session.OrderPaid);
  r.Optional("customer_name", session.CustomerName, jsonx::ReadText);
  r.Int("store_credit_balance_minor", session.RewardsBalanceMinor);
  r.Int("store_credit_offer_minor", session.RewardsOfferMinor);
  r.Text("till_url", session.TillURL);
  r.Text("short_code", session.ShortCode);
  r.Text("invitation_status", session.InvitationStatus);
  r.List("till_refunds", session.TillRefunds, ReadTillRefund);
  // The session may be partly filled when this fails, so a caller should use it only after a good
  // outcome.
  return r.Outcome();
}

Status ReadPosPayCapability(const jsonx::Value& reply, PosPayCapability& capability) {
  ObjectReader r(reply);
  r.Bool("enabled", capability.Enabled);
  r.Text("reason", capability.Reason);
  r.Text("app_brand", capability.AppBrand);
  r.Text("credit_name", capability.CreditName);
  r.Text("browser_url", capability.BrowserURL);
  return r.Outcome();
}

Status ReadPosPayLookup(const jsonx::Value& reply, PosPayLookup& lookup) {
  ObjectReader r(reply);
  // Stays without a value when the backend gives no name, while the two amounts fall back to the 0
  // they start with.
  r.Optional("customer_name", lookup.CustomerName, jsonx::ReadText);
  r.Int("store_credit_balance_minor", lookup.RewardsBalanceMinor);
  r.Int("store_credit_offer_minor", lookup.RewardsOfferMinor);
  return r.Outcome();
}

std::string ToJSON(const PosPaySession& session) {
  jsonx::Writer w;
  w.BeginObject();
  connect::WriteText(w, "id", session.ID);
  connect::WriteText(w, "store_id", session.StoreID);
  connect::WriteText(w, "store_name", session.StoreName);
  connect::WriteText(w, "status", session.Status);
  WriteInt(w, "revision", session.Revision);
  connect::WriteText(w, "currency", session.Currency);
  WriteInt(w, "amount_minor", session.AmountMinor);
  WriteInt(w, "store_credit_applied_minor", session.RewardsMinor);
  WriteInt(w, "app_credit_applied_minor", session.AppCreditMinor);
  WriteInt(w, "remainder_minor", session.RemainderMinor);
  // Written even when absent, as null, so the key is present in every session's JSON.
  WriteNullableText(w, "order_id", session.OrderID);
  WriteNullableText(w, "order_number", session.OrderNumber);
  w.Key("order_paid");
  w.Bool(session.OrderPaid);
  WriteNullableText(w, "customer_name", session.CustomerName);
  WriteInt(w, "store_credit_balance_minor", session.RewardsBalanceMinor);
  WriteInt(w, "store_credit_offer_minor", session.RewardsOfferMinor);
  // These two are dropped rather than written empty; reading such JSON back into a fresh session
  // gives the same empty texts.
  if (!session.TillURL.empty()) connect::WriteText(w, "till_url", session.TillURL);
  if (!session.ShortCode.empty()) connect::WriteText(w, "short_code", session.ShortCode);
  connect::WriteText(w, "invitation_status", session.InvitationStatus);
  // The array is written even without refunds, as [].
  w.Key("till_refunds");
  w.BeginArray();
  for (const PosPayTillRefund& refund : session.TillRefunds) {
    w.BeginObject();
    connect::WriteText(w, "payment_id", refund.PaymentID);
    WriteInt(w, "amount_minor", refund.AmountMinor);
    connect::WriteText(w, "status", refund.Status);
    w.EndObject();
  }
  w.EndArray();
  w.EndObject();
  // Takes the finished text out of the writer, so every object and array must be closed by now.
  return w.Take();
}

}  // namespace qb::checkout
