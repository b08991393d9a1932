/*
 * Sorts payment methods into the fixed classes, answers money and status questions about a void
 * target, and turns the target into JSON text and back. Classification cuts a code or name into
 * words and tests them in a fixed order, so the first matching rule decides. Encoding streams
 * through one writer; decoding parses the whole text, lets one reader gather the field errors, and
 * returns a target once both that outcome and the creation time are good. The two directions share
 * nothing but the spelling of the keys, so a key changed on one side must change on the other.
 */
#include "internal/modules/checkout/voids/records/void_target.h"

#include <algorithm>
#include <utility>

#include "internal/base/text.h"
#include "internal/jsonx/document.h"
#include "internal/jsonx/object_reader.h"
#include "internal/jsonx/writer.h"
#include "internal/modules/checkout/voids/records/void_time.h"
#include "internal/utf8/letter_case.h"

namespace qb::checkout {
namespace {

// The lower-cased text cut at every ASCII character that is neither a letter
// nor a digit; bytes of other scripts count as letters.
std::vector<std::string> words(std::string_view text) {
  std::vector<std::string> out;
  std::string word;
  for (char c : utf8::LowerEachRune(text)) {
    auto byte = static_cast<unsigned char>(c);
    // Bytes from 0x80 up belong to multi-byte UTF-8 characters. The unsigned copy is needed
    // because a plain char may be signed, and such a byte would then compare as negative.
    if (byte >= 0x80 || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      word += c;
    } else if (!word.empty()) {
      out.push_back(std::move(word));
      // A moved-from string holds an unspecified value, so it is cleared before the next word
      // grows in it.
      word.clear();
    }
  }
  // A word that runs to the end of the text has no separator after it and is kept here; "cash"
  // alone takes this path.
  if (!word.empty()) out.push_back(std::move(word));
  return out;
}

// Matches whole words, so "giftcard" is not a card and ends as other. The order of the rules
// matters: "cash_wallet" is cash because that test comes before the wallet one.
std::string classify(const std::vector<std::string>& words) {
  auto has = [&](std::string_view w) { return std::find(words.begin(), words.end(), w) != words.end(); };
  // The word "app" blocks the cash class: "app-cash" passes this rule, meets no later one and
  // becomes other, so it is not counted as cash to hand back.
  if (has("cash") && !has("app")) return std::string(kPayCash);
  if (has("store") && has("credit")) return std::string(kPayStoreCredit);
  if (has("wallet")) return std::string(kPayWallet);
  // "app_credit" lands here, as the rule above needs the word "store" beside "credit".
  if (has("app") && has("credit")) return std::string(kPayWallet);
  if (has("transfer") || has("bank")) return std::string(kPayTransfer);
  if (has("card") || has("pos") || has("terminal") || has("stripe")) return std::string(kPayCard);
  return std::string(kPayOther);
}

void writeItem(jsonx::Writer& w, const VoidItem& item) {
  w.BeginObject();
  w.Key("name");
  w.String(item.Name);
  w.Key("quantity");
  w.String(item.Quantity);
  // The pairs point into the item, so no string is copied into the list. An empty value is left
  // out of the JSON, and reading it back leaves the field at its empty default, so the round trip
  // still compares equal.
  for (auto [key, value] : {std::pair<std::string_view, const std::string*>{"unit_price", &item.UnitPrice},
                            {"total", &item.Total},
                            {"product_id", &item.ProductID},
                            {"station_id", &item.StationID}}) {
    if (value->empty()) continue;
    w.Key(key);
    w.String(*value);
  }
  w.EndObject();
}

void writePayment(jsonx::Writer& w, const VoidPayment& payment) {
  w.BeginObject();
  w.Key("id");
  w.String(payment.ID);
  w.Key("method");
  w.String(payment.Method);
  w.Key("name");
  w.String(payment.Name);
  w.Key("amount");
  w.String(payment.Amount);
  w.Key("paid");
  w.Bool(payment.Paid);
  w.EndObject();
}

// Has the shape List expects of an element reader: it fills one item and returns the outcome, with
// the path telling the reader where in the document the element sits.
Status readVoidItem(const jsonx::Value& value, const std::string& path, VoidItem& item) {
  jsonx::ObjectReader r(value, path);
  r.Text("name", item.Name);
  r.Text("quantity", item.Quantity);
  r.Text("unit_price", item.UnitPrice);
  r.Text("total", item.Total);
  r.Text("product_id", item.ProductID);
  r.Text("station_id", item.StationID);
  return r.Outcome();
}

Status readPayment(const jsonx::Value& value, const std::string& path, VoidPayment& payment) {
  jsonx::ObjectReader r(value, path);
  r.Text("id", payment.ID);
  r.Text("method", payment.Method);
  r.Text("name", payment.Name);
  r.Text("amount", payment.Amount);
  r.Bool("paid", payment.Paid);
  return r.Outcome();
}

Status readActor(const jsonx::Value& value, const std::string& path, analytics::Attribution& actor) {
  jsonx::ObjectReader r(value, path);
  r.Text("user_id", actor.UserID);
  r.Text("store_id", actor.StoreID);
  r.Text("org_id", actor.OrgID);
  r.Text("session_id", actor.SessionID);
  return r.Outcome();
}

}  // namespace

// The code wins as soon as it holds one word, even if that word classifies as other: "voucher"
// named "Cash" is other. A code such as "--" yields no words, so there the name decides.
std::string ClassifyPaymentMethod(std::string_view code, std::string_view name) {
  auto code_words = words(code);
  if (!code_words.empty()) return classify(code_words);
  return classify(words(name));
}

// Expects a non-cash class. Anything not listed, kPayOther and kPayCash included, gets the general
// wording.
std::string_view PaymentClassLabel(std::string_view method) {
  if (method == kPayCard) return "card";
  if (method == kPayWallet) return "app wallet";
  if (method == kPayTransfer) return "transfer";
  if (method == kPayStoreCredit) return "store credit";
  return "a non-cash method";
}

// Returns copies in their original order, of whatever class; a paid entry with an unreadable
// amount is included too.
std::vector<VoidPayment> VoidTarget::PaidPayments() const {
  std::vector<VoidPayment> paid;
  std::copy_if(Payments.begin(), Payments.end(), std::back_inserter(paid), [](const VoidPayment& p) { return p.Paid; });
  return paid;
}

// With paid cash of "10.5" and "oops", unpaid cash of "3" and a paid card amount of "5", the sum
// is 10.5. With no paid cash it is zero.
decimal::Decimal VoidTarget::CashToReturn() const {
  decimal::Decimal sum;
  for (const VoidPayment& payment : Payments) {
    if (!payment.Paid || payment.Method != kPayCash) continue;
    if (auto amount = decimal::Decimal::Parse(payment.Amount)) sum += *amount;
  }
  return sum;
}

// Trimming and lower-casing let a status such as " Refunded " match.
bool VoidTarget::IsClosed() const {
  std::string status = AsciiLower(TrimSpace(Status));
  return status == "cancelled" || status == "refunded";
}

std::string EncodeVoidTarget(const VoidTarget& target) {
  jsonx::Writer w;
  w.BeginObject();
  w.Key("analytics_actor");
  w.BeginObject();
  w.Key("user_id");
  w.String(target.AnalyticsActor.UserID);
  w.Key("store_id");
  w.String(target.AnalyticsActor.StoreID);
  w.Key("org_id");
  w.String(target.AnalyticsActor.OrgID);
  w.Key("session_id");
  w.String(target.AnalyticsActor.SessionID);
  w.EndObject();
  // Unlike the optional item fields, these keys are written even when their value is empty.
  for (auto [key, value] : {std::pair<std::string_view, const std::string*>{"OrderID", &target.OrderID},
                            {"OrderNumber", &target.OrderNumber},
                            {"OfflineKey", &target.OfflineKey},
                            {"StationRef", &target.StationRef},
                            {"CreatedByID", &target.CreatedByID},
                            {"CreatedByEmail", &target.CreatedByEmail}}) {
    w.Key(key);
    w.String(*value);
  }
  w.Key("CreatedAt");
  // An unknown, zero creation time is stored as 0001-01-01T00:00:00Z and decodes to zero again.
  w.String(FormatJSONTime(target.CreatedAt));
  w.Key("Status");
  w.String(target.Status);
  w.Key("Total");
  w.String(target.Total);
  w.Key("Currency");
  w.String(target.Currency);
  w.Key("Items");
  w.BeginArray();
  for (const VoidItem& item : target.Items) writeItem(w, item);
  w.EndArray();
  w.Key("Payments");
  w.BeginArray();
  for (const VoidPayment& payment : target.Payments) writePayment(w, payment);
  w.EndArray();
  w.Key("Marketplace");
  w.Bool(target.Marketplace);
  w.Key("PosPayBound");
  w.Bool(target.PosPayBound);
  w.EndObject();
  return w.Take();
}

Result<VoidTarget> DecodeVoidTarget(std::string_view text) {
  auto document = jsonx::Parse(text);
  if (!document) return Fail(document.error());
  VoidTarget target;
  jsonx::ObjectReader r(document->Root());
  // The nested reader's outcome is adopted by the outer one, so the single check below also covers
  // the actor.
  if (const jsonx::Value* actor = r.Member("analytics_actor")) r.Adopt(readActor(*actor, r.Path("analytics_actor"), target.AnalyticsActor));
  r.Text("OrderID", target.OrderID);
  r.Text("OrderNumber", target.OrderNumber);
  r.Text("OfflineKey", target.OfflineKey);
  r.Text("StationRef", target.StationRef);
  r.Text("CreatedByID", target.CreatedByID);
  r.Text("CreatedByEmail", target.CreatedByEmail);
  std::string created_at;
  r.Text("CreatedAt", created_at);
  r.Text("Status", target.Status);
  r.Text("Total", target.Total);
  r.Text("Currency", target.Currency);
  r.List("Items", target.Items, readVoidItem);
  r.List("Payments", target.Payments, readPayment);
  r.Bool("Marketplace", target.Marketplace);
  r.Bool("PosPayBound", target.PosPayBound);
  // Field errors are reported before the time is parsed, so a damaged document is not blamed on
  // CreatedAt.
  if (auto outcome = r.Outcome(); !outcome) return Fail(outcome.error());
  auto created = ParseJSONTime(created_at);
  // A time that cannot be parsed fails the whole decode, and the error names the key.
  if (!created) return FailWrap(created.error(), "CreatedAt");
  target.CreatedAt = *created;
  return target;
}

}  // namespace qb::checkout
