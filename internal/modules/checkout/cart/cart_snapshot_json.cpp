/*
 * Turns a cart snapshot into JSON text and back, with one write helper and one read helper for
 * each nested type. Encoding streams members in a fixed order, so equal snapshots give equal text.
 * Decoding parses the whole text first, then fills a new snapshot through object readers that
 * carry the path of the value being read. A failure travels up as a Status and reaches the caller
 * with that path in its message.
 */
#include "internal/modules/checkout/cart/cart_snapshot_json.h"

#include "internal/jsonx/document.h"
#include "internal/jsonx/object_reader.h"
#include "internal/jsonx/writer.h"
#include "internal/timetext/timetext.h"

namespace qb::checkout {
namespace {

using decimal::Decimal;
using jsonx::ObjectReader;
using jsonx::Value;
using jsonx::Writer;

// The string keeps every digit, where a bare JSON number could lose some in a reader that uses
// binary floating point. Shortest text also makes 12.50 and 12.5 encode alike.
void writeDecimal(Writer& w, std::string_view key, const Decimal& value) {
  w.Key(key);
  w.String(value.String());
}

void writeText(Writer& w, std::string_view key, std::string_view value) {
  w.Key(key);
  w.String(value);
}

void writeBool(Writer& w, std::string_view key, bool value) {
  w.Key(key);
  w.Bool(value);
}

void writeOption(Writer& w, const SelectedOption& option) {
  w.BeginObject();
  writeText(w, "OptionID", option.OptionID);
  writeText(w, "Name", option.Name);
  writeText(w, "GroupName", option.GroupName);
  writeDecimal(w, "Quantity", option.Quantity);
  writeDecimal(w, "UnitPrice", option.UnitPrice);
  w.EndObject();
}

void writeItem(Writer& w, const CartItem& item) {
  w.BeginObject();
  writeText(w, "LineID", item.LineID);
  writeText(w, "ProductID", item.ProductID);
  writeText(w, "Name", item.Name);
  writeDecimal(w, "BasePrice", item.BasePrice);
  writeDecimal(w, "UnitPrice", item.UnitPrice);
  writeDecimal(w, "Quantity", item.Quantity);
  writeDecimal(w, "DiscountAmt", item.DiscountAmt);
  writeText(w, "Currency", item.Currency);
  writeText(w, "Barcode", item.Barcode);
  writeText(w, "ImageURL", item.ImageURL);
  writeText(w, "ProductType", item.ProductType);
  writeBool(w, "VariablePrice", item.VariablePrice);
  writeBool(w, "AllowFractions", item.AllowFractions);
  writeText(w, "AvailableStock", item.AvailableStock);
  writeBool(w, "OnDemand", item.OnDemand);
  // Written even when empty, as [], unlike the two optional members that follow.
  w.Key("Options");
  w.BeginArray();
  for (const SelectedOption& option : item.Options) writeOption(w, option);
  w.EndArray();
  if (!item.ContentClasses.empty()) {
    w.Key("ContentClasses");
    w.BeginArray();
    for (const std::string& content_class : item.ContentClasses) w.String(content_class);
    w.EndArray();
  }
  // Only 0 is left out, being the field's default; a negative value would still be written and
  // read back.
  if (item.MinAge != 0) {
    w.Key("MinAge");
    w.Int(item.MinAge);
  }
  if (item.IsExplicit) writeBool(w, "IsExplicit", true);
  w.EndObject();
}

void writeCustomer(Writer& w, const std::optional<Customer>& customer) {
  w.Key("Customer");
  // The key is already out, so a value has to follow it; returning without the null would leave
  // the object malformed.
  if (!customer) return w.Null();
  w.BeginObject();
  writeText(w, "id", customer->ID);
  writeText(w, "name", customer->Name);
  writeText(w, "phone", customer->Phone);
  w.EndObject();
}

void writeCoupon(Writer& w, const std::optional<AppliedCoupon>& coupon) {
  w.Key("Coupon");
  if (!coupon) return w.Null();
  w.BeginObject();
  writeText(w, "code", coupon->Code);
  writeText(w, "deal_id", coupon->DealID);
  writeText(w, "deal_name", coupon->DealName);
  writeDecimal(w, "discount_amount", coupon->DiscountAmount);
  writeBool(w, "free_delivery", coupon->FreeDelivery);
  w.EndObject();
}

// An empty string is a failure here, not zero; only a missing or null member leaves a decimal at
// its default.
Result<Decimal> parseDecimal(std::string_view text) { return Decimal::Parse(text); }

// The calls on the reader return nothing to check: a failure is kept inside it and comes out of
// Outcome, which therefore has to be the return value. The path prefixes the member name, as in
// "Items[1].Options[0].UnitPrice".
Status readOption(const Value& value, const std::string& path, SelectedOption& option) {
  ObjectReader r(value, path);
  r.Text("OptionID", option.OptionID);
  r.Text("Name", option.Name);
  r.Text("GroupName", option.GroupName);
  r.Scalar("Quantity", option.Quantity, parseDecimal);
  r.Scalar("UnitPrice", option.UnitPrice, parseDecimal);
  return r.Outcome();
}

// Keys have to stay in step with writeItem. One that is written there but not read here counts as
// unknown, so decoding succeeds and the field is lost without an error.
Status readItem(const Value& value, const std::string& path, CartItem& item) {
  ObjectReader r(value, path);
  r.Text("LineID", item.LineID);
  r.Text("ProductID", item.ProductID);
  r.Text("Name", item.Name);
  r.Scalar("BasePrice", item.BasePrice, parseDecimal);
  r.Scalar("UnitPrice", item.UnitPrice, parseDecimal);
  r.Scalar("Quantity", item.Quantity, parseDecimal);
  r.Scalar("DiscountAmt", item.DiscountAmt, parseDecimal);
  r.Text("Currency", item.Currency);
  r.Text("Barcode", item.Barcode);
  r.Text("ImageURL", item.ImageURL);
  r.Text("ProductType", item.ProductType);
  r.Bool("VariablePrice", item.VariablePrice);
  r.Bool("AllowFractions", item.AllowFractions);
  r.Text("AvailableStock", item.AvailableStock);
  r.Bool("OnDemand", item.OnDemand);
  r.List("Options", item.Options, readOption);
  r.List("ContentClasses", item.ContentClasses, jsonx::ReadText);
  // A fraction such as 1.5 is a failure; it is not cut to 1.
  r.Int("MinAge", item.MinAge);
  r.Bool("IsExplicit", item.IsExplicit);
  return r.Outcome();
}

// Stored customer and coupon keys are lower case, unlike those of the lines, but the reader also
// accepts another letter case: "ID" fills the same field as "id".
Status readCustomer(const Value& value, const std::string& path, Customer& customer) {
  ObjectReader r(value, path);
  r.Text("id", customer.ID);
  r.Text("name", customer.Name);
  r.Text("phone", customer.Phone);
  return r.Outcome();
}

Status readCoupon(const Value& value, const std::string& path, AppliedCoupon& coupon) {
  ObjectReader r(value, path);
  r.Text("code", coupon.Code);
  r.Text("deal_id", coupon.DealID);
  r.Text("deal_name", coupon.DealName);
  r.Scalar("discount_amount", coupon.DiscountAmount, parseDecimal);
  r.Bool("free_delivery", coupon.FreeDelivery);
  return r.Outcome();
}

// Restriction key → RFC 3339 time stamp.
void readAgeChecks(ObjectReader& parent, AgeChecks& checks) {
  // Walked by hand because the keys of this object are data, the restriction keys, and not a fixed
  // set of field names.
  const Value* value = parent.Member("AgeChecks");
  if (value == nullptr) return;
  if (value->GetKind() != jsonx::Kind::kObject) return parent.Fail("AgeChecks", jsonx::KindError(*value, "an object"));
  for (const jsonx::Member& member : value->Members()) {
    auto text = member.value.AsText();
    // A value that is not text is turned into a failed time, so the one check below handles both a
    // wrong kind and an unreadable time stamp.
    auto confirmed = text ? timetext::ParseRFC3339(*text) : Result<Time>(qb::Fail(text.error()));
    // Adding the restriction key gives a message such as "AgeChecks: adult: …". Entries read
    // before the bad one stay in the map, but the reader's outcome is now a failure.
    if (!confirmed) return parent.Fail("AgeChecks", Wrap(confirmed.error(), member.key));
    // A repeated key's last value wins, as for every other member.
    checks.insert_or_assign(member.key, *confirmed);
  }
}

}  // namespace

// Writes exactly one value, so it can stand wherever the caller's document expects one. Reordering
// the members changes the text of each cart, though not what is read back from it.
void WriteCartSnapshot(Writer& w, const CartSnapshot& snapshot) {
  w.BeginObject();
  w.Key("Items");
  w.BeginArray();
  for (const CartItem& item : snapshot.Items) writeItem(w, item);
  w.EndArray();
  writeCustomer(w, snapshot.Customer);
  writeDecimal(w, "DiscountAmount", snapshot.DiscountAmount);
  writeText(w, "DiscountType", snapshot.DiscountType);
  writeText(w, "Notes", snapshot.Notes);
  writeText(w, "ServiceType", snapshot.ServiceType);
  writeCoupon(w, snapshot.Coupon);
  writeText(w, "Cashier", snapshot.Cashier);
  writeBool(w, "StationFired", snapshot.StationFired);
  writeText(w, "StationReference", snapshot.StationReference);
  if (!snapshot.AgeChecks.empty()) {
    w.Key("AgeChecks");
    w.BeginObject();
    // The map is iterated in key order, so the text does not depend on the order in which the
    // checks were confirmed.
    for (const auto& [key, at] : snapshot.AgeChecks) writeText(w, key, timetext::FormatRFC3339Nano(at));
    w.EndObject();
  }
  w.EndObject();
}

std::string EncodeCartSnapshot(const CartSnapshot& snapshot) {
  Writer w;
  WriteCartSnapshot(w, snapshot);
  return w.Take();
}

// Pass in a fresh snapshot, as DecodeCartSnapshot does: a missing "AgeChecks" leaves the map as it
// was, and entries that are present are added to it. After a failure the snapshot may be partly
// filled and should be dropped.
Status ReadCartSnapshot(const Value& value, const std::string& path, CartSnapshot& snapshot) {
  ObjectReader r(value, path);
  r.List("Items", snapshot.Items, readItem);
  r.Optional("Customer", snapshot.Customer, readCustomer);
  r.Scalar("DiscountAmount", snapshot.DiscountAmount, parseDecimal);
  r.Text("DiscountType", snapshot.DiscountType);
  r.Text("Notes", snapshot.Notes);
  r.Text("ServiceType", snapshot.ServiceType);
  r.Optional("Coupon", snapshot.Coupon, readCoupon);
  r.Text("Cashier", snapshot.Cashier);
  r.Bool("StationFired", snapshot.StationFired);
  r.Text("StationReference", snapshot.StationReference);
  readAgeChecks(r, snapshot.AgeChecks);
  return r.Outcome();
}

Result<CartSnapshot> DecodeCartSnapshot(std::string_view text) {
  auto document = jsonx::Parse(text);
  if (!document) return FailWrap(document.error(), "decode cart snapshot");
  CartSnapshot snapshot;
  // The empty path makes messages start at the member itself, as in "decode cart snapshot:
  // Items[0].MinAge: …".
  if (Status read = ReadCartSnapshot(document->Root(), "", snapshot); !read) {
    return FailWrap(read.error(), "decode cart snapshot");
  }
  return snapshot;
}

}  // namespace qb::checkout
