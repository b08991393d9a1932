/*
 * Reads voids from backend JSON into VoidWire and keeps them in a stored JSON form. Backend text
 * goes through voidEnvelopeBody, which unwraps an optional outer object, then ParseVoidWire, which
 * decodes leniently, normalises a few fields and insists on an id and a status; parseVoidList
 * sends each element down the same path. EncodeStoredVoidWire and DecodeStoredVoidWire share none
 * of that leniency and must name the same keys, or a field is lost on the way back.
 */
#include "internal/modules/checkout/voids/records/void_wire.h"

#include <utility>

#include "internal/base/text.h"
#include "internal/jsonx/document.h"
#include "internal/jsonx/object_reader.h"
#include "internal/jsonx/record_list.h"
#include "internal/jsonx/writer.h"
#include "internal/modules/checkout/voids/records/void_lenient_text.h"

namespace qb::checkout {
namespace {

// A lenient failure goes into the shared slot instead of the returned status, so decodeLenient can
// report it ahead of plain type errors.
Status readPerson(const jsonx::Value& value, const std::string& path, VoidPerson& person,
                  std::optional<Error>& lenient) {
  jsonx::ObjectReader r(value, path);
  if (value.GetKind() == jsonx::Kind::kObject) {
    LenientText l(value);
    l.Text("id", person.ID);
    // The first failure wins: a bad id in requested_by is not replaced by a later one in a refund.
    if (!lenient && l.Failure()) lenient = l.Failure();
  }
  r.Text("name", person.Name);
  return r.Outcome();
}

// The ids, the amount and the confirmation time accept bare numbers, so an amount sent as 10.00 is
// kept as the text "10.00", trailing zeros included. The other four fields use the plain text
// reader, where a number fails.
Status readRefund(const jsonx::Value& value, const std::string& path, TillRefund& refund,
                  std::optional<Error>& lenient) {
  jsonx::ObjectReader r(value, path);
  if (value.GetKind() == jsonx::Kind::kObject) {
    LenientText l(value);
    l.Text("payment_id", refund.PaymentID);
    l.Text("amount", refund.Amount);
    l.Text("confirmed_by_id", refund.ConfirmedBy);
    l.Text("confirmed_at", refund.ConfirmedAt);
    if (!lenient && l.Failure()) lenient = l.Failure();
  }
  r.Text("method", refund.Method);
  r.Text("currency", refund.Currency);
  r.Text("status", refund.Status);
  r.Text("reference", refund.Reference);
  return r.Outcome();
}

// The backend's decoding of one void: lenient texts, plain types elsewhere.
Result<VoidWire> decodeLenient(const jsonx::Value& root) {
  VoidWire wire;
  jsonx::ObjectReader r(root);
  std::optional<Error> lenient;
  std::string requested_device, requested_device_id;
  if (root.GetKind() == jsonx::Kind::kObject) {
    LenientText l(root);
    l.Text("id", wire.ID);
    l.Text("order_id", wire.OrderID);
    l.Text("order_number", wire.OrderNumber);
    l.Text("decided_at", wire.DecidedAt);
    l.Text("cash_to_return", wire.CashToReturn);
    l.Text("change_request_id", wire.ChangeRequestID);
    l.Text("created_at", wire.CreatedAt);
    l.Text("executed_at", wire.ExecutedAt);
    l.Text("requested_device", requested_device);
    l.Text("requested_device_id", requested_device_id);
    l.Text("client_request_id", wire.ClientRequestID);
    // Root failures are stored before the people and refunds are read, so they take precedence
    // over nested ones.
    lenient = l.Failure();
  }
  r.Text("client_ref", wire.ClientRef);
  r.Text("status", wire.Status);
  r.Text("approval_mode", wire.ApprovalMode);
  r.Text("reason_code", wire.ReasonCode);
  r.Text("reason_note", wire.ReasonNote);
  r.Text("decision_note", wire.DecisionNote);
  r.Text("currency", wire.Currency);
  r.Bool("station_sent", wire.StationSent);
  r.Text("error", wire.Error);
  auto person = [&](const jsonx::Value& v, const std::string& path, VoidPerson& p) {
    return readPerson(v, path, p, lenient);
  };
  r.Optional("requested_by", wire.RequestedBy, person);
  r.Optional("decided_by", wire.DecidedBy, person);
  r.List("till_refunds", wire.TillRefunds, [&](const jsonx::Value& v, const std::string& path, TillRefund& t) {
    return readRefund(v, path, t, lenient);
  });
  // Lenient failures are checked before the reader's own. A void with an object as order_number
  // and a number as status reports the order_number.
  if (lenient) return Fail(*lenient);
  if (auto outcome = r.Outcome(); !outcome) return Fail(outcome.error());

  for (std::optional<VoidPerson>* p : {&wire.RequestedBy, &wire.DecidedBy}) {
    if (*p) (*p)->Name = std::string(TrimSpace((*p)->Name));
  }
  // The id key wins unless it is blank. Trimming serves just the test: " b " is kept with its
  // spaces, while "  " falls back to requested_device.
  if (!TrimSpace(requested_device_id).empty()) {
    wire.RequestedDevice = requested_device_id;
  } else if (!TrimSpace(requested_device).empty()) {
    wire.RequestedDevice = requested_device;
  }
  // IsCash compares with lower-case "cash", so "  Cash " has to become "cash" here. Status is left
  // as sent, so "Required" does not count as required.
  for (TillRefund& refund : wire.TillRefunds) refund.Method = AsciiLower(TrimSpace(refund.Method));
  return wire;
}

bool emptyOrNull(std::string_view text) {
  text = TrimSpace(text);
  return text.empty() || text == "null";
}

// An absent person is written as null, so the key is in the stored text either way.
void writePerson(jsonx::Writer& w, std::string_view key, const std::optional<VoidPerson>& person) {
  w.Key(key);
  if (!person) return w.Null();
  w.BeginObject();
  w.Key("id");
  w.String(person->ID);
  w.Key("name");
  w.String(person->Name);
  w.EndObject();
}

void writeText(jsonx::Writer& w, std::string_view key, const std::string& value) {
  w.Key(key);
  w.String(value);
}

Status readStoredPerson(const jsonx::Value& value, const std::string& path, VoidPerson& person) {
  jsonx::ObjectReader r(value, path);
  r.Text("id", person.ID);
  r.Text("name", person.Name);
  return r.Outcome();
}

Status readStoredRefund(const jsonx::Value& value, const std::string& path, TillRefund& refund) {
  jsonx::ObjectReader r(value, path);
  r.Text("payment_id", refund.PaymentID);
  r.Text("method", refund.Method);
  r.Text("amount", refund.Amount);
  r.Text("currency", refund.Currency);
  r.Text("status", refund.Status);
  r.Text("reference", refund.Reference);
  r.Text("confirmed_by_id", refund.ConfirmedBy);
  r.Text("confirmed_at", refund.ConfirmedAt);
  return r.Outcome();
}

}  // namespace

std::vector<TillRefund> VoidWire::RequiredRefunds() const {
  std::vector<TillRefund> required;
  for (const TillRefund& refund : TillRefunds) {
    if (refund.Required()) required.push_back(refund);
  }
  return required;
}

std::string VoidWire::RequestedByName() const { return RequestedBy ? RequestedBy->Name : ""; }
std::string VoidWire::DecidedByName() const { return DecidedBy ? DecidedBy->Name : ""; }

Result<VoidWire> ParseVoidWire(std::string_view raw) {
  // Checked before parsing so that a blank or null reply gives its own message instead of a parse
  // error.
  if (emptyOrNull(raw)) return Fail("empty void");
  auto document = jsonx::Parse(raw);
  if (!document) return FailWrap(document.error(), "parse void");
  auto wire = decodeLenient(document->Root());
  if (!wire) return FailWrap(wire.error(), "parse void");
  if (wire->ID.empty()) return Fail("void has no id");
  if (wire->Status.empty()) return Fail("void has no status");
  return wire;
}

// Text that does not parse, or is not an object, comes back unchanged, leaving ParseVoidWire to
// report the trouble. The result is an owned copy because the parsed document ends with the if
// statement.
std::string voidEnvelopeBody(std::string_view raw) {
  if (auto document = jsonx::Parse(raw); document && document->Root().GetKind() == jsonx::Kind::kObject) {
    const jsonx::Value* inner = document->Root().Find("void");
    if (inner != nullptr && !emptyOrNull(inner->Raw())) return std::string(inner->Raw());
  }
  return std::string(raw);
}

// The temporary string lives until ParseVoidWire returns, and the wire owns its strings, so the
// result does not point into it.
Result<VoidWire> parseVoidEnvelope(std::string_view raw) { return ParseVoidWire(voidEnvelopeBody(raw)); }

Result<std::vector<VoidWire>> parseVoidList(std::string_view raw, const jsonx::RecordListLog& log) {
  auto document = jsonx::Parse(TrimSpace(raw));
  if (!document) return FailWrap(document.error(), "parse void list");
  const jsonx::Value& root = document->Root();
  // Each element is read from its raw text through the envelope parser, so a list may mix bare and
  // wrapped voids.
  const auto read = jsonx::ReadRawWith(parseVoidEnvelope);
  if (TrimSpace(raw).starts_with("[")) return jsonx::ReadRecordList<VoidWire>(root, log, read);
  if (root.GetKind() != jsonx::Kind::kObject) return FailWrap(jsonx::KindError(root, "an object"), "parse void list");
  std::vector<VoidWire> voids;
  // The order here, not in the document, sets the order of the result. An object with neither key
  // gives an empty list, not an error.
  for (std::string_view key : {"voids", "results"}) {
    const jsonx::Value* list = root.Find(key);
    if (list == nullptr || list->IsNull()) continue;
    // An element that does not read is left out, but a value that is not a list, such as {"voids":
    // {...}}, fails the whole call with its key wrapped into the cause.
    auto listed = jsonx::ReadRecordList<VoidWire>(*list, log, read, std::string(key));
    if (!listed) return FailWrap(listed.error().Wrapped(key), "parse void list");
    voids.insert(voids.end(), std::make_move_iterator(listed->begin()), std::make_move_iterator(listed->end()));
  }
  return voids;
}

// Keys are written in a fixed order, so equal wires encode to equal text. A new field needs a line
// here, in DecodeStoredVoidWire and, if the backend sends it, in decodeLenient.
std::string EncodeStoredVoidWire(const VoidWire& wire) {
  jsonx::Writer w;
  w.BeginObject();
  writeText(w, "id", wire.ID);
  writeText(w, "order_id", wire.OrderID);
  writeText(w, "order_number", wire.OrderNumber);
  writeText(w, "client_ref", wire.ClientRef);
  writeText(w, "status", wire.Status);
  writeText(w, "approval_mode", wire.ApprovalMode);
  writeText(w, "reason_code", wire.ReasonCode);
  writeText(w, "reason_note", wire.ReasonNote);
  writePerson(w, "requested_by", wire.RequestedBy);
  writePerson(w, "decided_by", wire.DecidedBy);
  writeText(w, "decided_at", wire.DecidedAt);
  writeText(w, "decision_note", wire.DecisionNote);
  w.Key("till_refunds");
  // An empty refund list is stored as null, which reads back as an empty list.
  if (wire.TillRefunds.empty()) {
    w.Null();
  } else {
    w.BeginArray();
    for (const TillRefund& refund : wire.TillRefunds) {
      w.BeginObject();
      writeText(w, "payment_id", refund.PaymentID);
      writeText(w, "method", refund.Method);
      writeText(w, "amount", refund.Amount);
      writeText(w, "currency", refund.Currency);
      writeText(w, "status", refund.Status);
      writeText(w, "reference", refund.Reference);
      writeText(w, "confirmed_by_id", refund.ConfirmedBy);
      writeText(w, "confirmed_at", refund.ConfirmedAt);
      w.EndObject();
    }
    w.EndArray();
  }
  writeText(w, "cash_to_return", wire.CashToReturn);
  writeText(w, "currency", wire.Currency);
  w.Key("station_sent");
  w.Bool(wire.StationSent);
  writeText(w, "error", wire.Error);
  writeText(w, "change_request_id", wire.ChangeRequestID);
  writeText(w, "created_at", wire.CreatedAt);
  writeText(w, "executed_at", wire.ExecutedAt);
  // These two keys are written just when set; the reader leaves an absent one empty, so the round
  // trip still gives an equal wire.
  if (!wire.RequestedDevice.empty()) writeText(w, "requested_device", wire.RequestedDevice);
  if (!wire.ClientRequestID.empty()) writeText(w, "client_request_id", wire.ClientRequestID);
  w.EndObject();
  return w.Take();
}

// Applies no trimming, lower-casing, device choice or id and status checks: what was stored is
// returned as it stands.
Result<VoidWire> DecodeStoredVoidWire(std::string_view text) {
  auto document = jsonx::Parse(text);
  if (!document) return Fail(document.error());
  VoidWire wire;
  jsonx::ObjectReader r(document->Root());
  r.Text("id", wire.ID);
  r.Text("order_id", wire.OrderID);
  r.Text("order_number", wire.OrderNumber);
  r.Text("client_ref", wire.ClientRef);
  r.Text("status", wire.Status);
  r.Text("approval_mode", wire.ApprovalMode);
  r.Text("reason_code", wire.ReasonCode);
  r.Text("reason_note", wire.ReasonNote);
  r.Optional("requested_by", wire.RequestedBy, readStoredPerson);
  r.Optional("decided_by", wire.DecidedBy, readStoredPerson);
  r.Text("decided_at", wire.DecidedAt);
  r.Text("decision_note", wire.DecisionNote);
  r.List("till_refunds", wire.TillRefunds, readStoredRefund);
  r.Text("cash_to_return", wire.CashToReturn);
  r.Text("currency", wire.Currency);
  r.Bool("station_sent", wire.StationSent);
  r.Text("error", wire.Error);
  r.Text("change_request_id", wire.ChangeRequestID);
  r.Text("created_at", wire.CreatedAt);
  r.Text("executed_at", wire.ExecutedAt);
  r.Text("requested_device", wire.RequestedDevice);
  r.Text("client_request_id", wire.ClientRequestID);
  if (auto outcome = r.Outcome(); !outcome) return Fail(outcome.error());
  return wire;
}

}  // namespace qb::checkout
