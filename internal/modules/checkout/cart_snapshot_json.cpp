/*
 * Writes a cart as one JSON object and reads it back. EncodeCartSnapshot walks the cart with the
 * write helpers; DecodeCartSnapshot parses the text and hands its root to an ObjectReader. Nested
 * objects get a reader of their own with a longer path, and its outcome goes back to the parent.
 * The first failure stops the reads after it and discards the whole snapshot. Member names must
 * match on both sides: a missing member is no error, so a name changed on one side only would
 * silently lose its value.
 */
#include "internal/modules/checkout/cart_snapshot_json.h"

#include <fmt/format.h>

#include "internal/jsonx/document.h"
#include "internal/jsonx/writer.h"
#include "internal/timetext/timetext.h"

namespace qb::checkout {
namespace {

using decimal::Decimal;
using jsonx::Value;
using jsonx::Writer;

// The amount goes out quoted, so a parser that turns bare numbers into doubles cannot round it.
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
  w.Key("Options");
  w.BeginArray();
  for (const SelectedOption& option : item.Options) writeOption(w, option);
  w.EndArray();
  // An empty list is left out, as are a zero MinAge and a false IsExplicit below. The reader does
  // not touch absent members, so the round trip relies on a new CartItem starting with these same
  // values.
  if (!item.ContentClasses.empty()) {
    w.Key("ContentClasses");
    w.BeginArray();
    for (const std::string& content_class : item.ContentClasses) w.String(content_class);
    w.EndArray();
  }
  if (item.MinAge != 0) {
    w.Key("MinAge");
    w.Int(item.MinAge);
  }
  if (item.IsExplicit) writeBool(w, "IsExplicit", true);
  w.EndObject();
}

void writeCustomer(Writer& w, const std::optional<Customer>& customer) {
  w.Key("Customer");
  // Null stands for a cart without a customer; ObjectReader::Member treats it like a missing key,
  // so both read back as no customer.
  if (!customer) return w.Null();
  w.BeginObject();
  writeText(w, "id", customer->ID);
  writeText(w, "name", customer->Name);
  writeText(w, "phone", customer->Phone);
  w.EndObject();
}

// The keys inside this object and the customer's are lower case, unlike those of the cart and its
// items; readCoupon and readCustomer spell them the same way.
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

// `what` brings its own article, as in "an array", and completes the sentence that starts with the
// value's actual kind.
Error notAn(std::string_view what, const Value& value) {
  return Error(fmt::format("cannot read {} as {}", jsonx::KindName(value.GetKind()), what));
}

// The error prefixed with the path of the field it came from; the document
// itself has an empty path.
Error at(const std::string& path, const Error& error) { return path.empty() ? error : Wrap(error, path); }

// Reads the members of one object into fields, as the encoder named them.
// The first failure is kept, wrapped with the path of its field ("Items[2].
// Quantity"); later reads do nothing.
class ObjectReader {
 public:
  // Null is let through like an object, while another kind, such as an array, sets the error at
  // once, so Member never looks into it.
  ObjectReader(const Value& object, std::string path) : object_(object), path_(std::move(path)) {
    if (object.GetKind() != jsonx::Kind::kObject && !object.IsNull()) error_ = at(path_, notAn("an object", object));
  }

  // The member's value when it is present and not null.
  const Value* Member(std::string_view key) const {
    // The typed reads, List and the nested readers all come through here, so one kept error stops
    // them: once an item's Quantity has failed, its DiscountAmt is not even looked up.
    if (error_) return nullptr;
    const Value* value = object_.Find(key);
    return value != nullptr && !value->IsNull() ? value : nullptr;
  }
  // "Quantity" under "Items[2]" gives "Items[2].Quantity"; at the root, where the path is empty,
  // "Notes" stays "Notes" without a leading dot.
  std::string Path(std::string_view key) const { return path_.empty() ? std::string(key) : path_ + "." + std::string(key); }

  void Text(std::string_view key, std::string& field) {
    if (const Value* value = Member(key)) take(key, value->AsText(), field);
  }
  void Bool(std::string_view key, bool& field) {
    if (const Value* value = Member(key)) take(key, value->AsBool(), field);
  }
  void Int(std::string_view key, std::int64_t& field) {
    if (const Value* value = Member(key)) take(key, value->AsInt64(), field);
  }
  // A string of decimal text or a bare number, never through a double.
  void Number(std::string_view key, Decimal& field) {
    const Value* value = Member(key);
    if (value == nullptr) return;
    auto text = value->AsLiteralNumberOrText();
    // Getting the text and parsing it as a decimal can each fail; both failures are reported under
    // the same member.
    if (!text) return fail(key, text.error());
    take(key, Decimal::Parse(*text), field);
  }
  // An array whose items `read` takes in turn, given each item's path.
  template <typename Item, typename Read>
  void List(std::string_view key, std::vector<Item>& field, Read read) {
    const Value* value = Member(key);
    if (value == nullptr) return;
    if (value->GetKind() != jsonx::Kind::kArray) return fail(key, notAn("an array", *value));
    // Sizing the vector first gives each item a slot that `read` fills in place. The loop ends at
    // the first failure and leaves the later slots as they were made.
    field.resize(value->Items().size());
    for (std::size_t i = 0; i < field.size() && !error_; ++i) {
      // Paths grow with the nesting: the second option of the first item is read under
      // "Items[0].Options[1]".
      Adopt(read(value->Items()[i], fmt::format("{}[{}]", Path(key), i), field[i]));
    }
  }

  // Keeps the failure of a nested read, already wrapped with its path.
  void Adopt(Status status) {
    // An error already held wins, so the message points at the first bad field in reading order.
    if (!status && !error_) error_ = status.error();
  }
  void Fail(std::string_view key, const Error& error) { fail(key, error); }
  // The qb:: prefix is needed, because inside this class plain Fail finds the member above, which
  // returns nothing.
  Status Outcome() const { return error_ ? Status(qb::Fail(*error_)) : Ok(); }

 private:
  template <typename T, typename Field>
  void take(std::string_view key, Result<T> read, Field& field) {
    // The field is assigned only after a good read, so a failed one leaves its value alone. The
    // explicit conversion lets the type read differ from the field's type.
    if (!read) return fail(key, read.error());
    field = Field(*read);
  }
  void fail(std::string_view key, const Error& error) {
    if (!error_) error_ = at(Path(key), error);
  }

  // Not owned: the parsed document must outlive the reader.
  const Value& object_;
  std::string path_;
  std::optional<Error> error_;
};

Status readOption(const Value& value, const std::string& path, SelectedOption& option) {
  ObjectReader r(value, path);
  r.Text("OptionID", option.OptionID);
  r.Text("Name", option.Name);
  r.Text("GroupName", option.GroupName);
  r.Number("Quantity", option.Quantity);
  r.Number("UnitPrice", option.UnitPrice);
  return r.Outcome();
}

// Has the shape that List expects of `read`, like readItem and readOption. A null entry keeps its
// slot as an empty string, so ["a", null] gives two entries.
Status readText(const Value& value, const std::string& path, std::string& text) {
  if (value.IsNull()) return Ok();
  auto read = value.AsText();
  if (!read) return qb::Fail(at(path, read.error()));
  text = *read;
  return Ok();
}

Status readItem(const Value& value, const std::string& path, CartItem& item) {
  ObjectReader r(value, path);
  r.Text("LineID", item.LineID);
  r.Text("ProductID", item.ProductID);
  r.Text("Name", item.Name);
  r.Number("BasePrice", item.BasePrice);
  r.Number("UnitPrice", item.UnitPrice);
  r.Number("Quantity", item.Quantity);
  r.Number("DiscountAmt", item.DiscountAmt);
  r.Text("Currency", item.Currency);
  r.Text("Barcode", item.Barcode);
  r.Text("ImageURL", item.ImageURL);
  r.Text("ProductType", item.ProductType);
  r.Bool("VariablePrice", item.VariablePrice);
  r.Bool("AllowFractions", item.AllowFractions);
  r.Text("AvailableStock", item.AvailableStock);
  r.Bool("OnDemand", item.OnDemand);
  r.List("Options", item.Options, readOption);
  r.List("ContentClasses", item.ContentClasses, readText);
  r.Int("MinAge", item.MinAge);
  r.Bool("IsExplicit", item.IsExplicit);
  return r.Outcome();
}

void readCustomer(ObjectReader& parent, std::optional<Customer>& customer) {
  const Value* value = parent.Member("Customer");
  // A missing or null member leaves the cart without a customer, while an empty object still makes
  // one, with its fields at their defaults.
  if (value == nullptr) return;
  ObjectReader r(*value, parent.Path("Customer"));
  Customer read;
  r.Text("id", read.ID);
  r.Text("name", read.Name);
  r.Text("phone", read.Phone);
  // Set even when a member failed to read; the error adopted next makes DecodeCartSnapshot return
  // no snapshot, so a half-read customer does not get out.
  customer = std::move(read);
  parent.Adopt(r.Outcome());
}

void readCoupon(ObjectReader& parent, std::optional<AppliedCoupon>& coupon) {
  const Value* value = parent.Member("Coupon");
  if (value == nullptr) return;
  // Starting from the parent's path makes a bad amount show up as "Coupon.discount_amount".
  ObjectReader r(*value, parent.Path("Coupon"));
  AppliedCoupon read;
  r.Text("code", read.Code);
  r.Text("deal_id", read.DealID);
  r.Text("deal_name", read.DealName);
  r.Number("discount_amount", read.DiscountAmount);
  r.Bool("free_delivery", read.FreeDelivery);
  coupon = std::move(read);
  parent.Adopt(r.Outcome());
}

// Restriction key → RFC 3339 time stamp.
void readAgeChecks(ObjectReader& parent, AgeChecks& checks) {
  const Value* value = parent.Member("AgeChecks");
  if (value == nullptr) return;
  if (value->GetKind() != jsonx::Kind::kObject) return parent.Fail("AgeChecks", notAn("an object", *value));
  // The keys here are data, not member names known beforehand, so the members are walked directly
  // instead of being asked for by name.
  for (const jsonx::Member& member : value->Members()) {
    auto text = member.value.AsText();
    // A failed text read becomes a failed Result<Time>, so the one check below covers both a wrong
    // kind and a bad time stamp.
    auto confirmed = text ? timetext::ParseRFC3339(*text) : Result<Time>(qb::Fail(text.error()));
    if (!confirmed) return parent.Fail("AgeChecks", Wrap(confirmed.error(), member.key));
    // A repeated key's last value wins, as for every other member.
    checks.insert_or_assign(member.key, *confirmed);
  }
}

}  // namespace

std::string EncodeCartSnapshot(const CartSnapshot& snapshot) {
  Writer w;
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
    // Inside this loop `at` is the time of the check and hides the error helper of the same name.
    for (const auto& [key, at] : snapshot.AgeChecks) writeText(w, key, timetext::FormatRFC3339Nano(at));
    w.EndObject();
  }
  w.EndObject();
  return w.Take();
}

Result<CartSnapshot> DecodeCartSnapshot(std::string_view text) {
  // Must stay alive until the last read below, since the readers hold references into it.
  auto document = jsonx::Parse(text);
  if (!document) return FailWrap(document.error(), "decode cart snapshot");
  CartSnapshot snapshot;
  ObjectReader r(document->Root(), "");
  r.List("Items", snapshot.Items, readItem);
  readCustomer(r, snapshot.Customer);
  r.Number("DiscountAmount", snapshot.DiscountAmount);
  r.Text("DiscountType", snapshot.DiscountType);
  r.Text("Notes", snapshot.Notes);
  r.Text("ServiceType", snapshot.ServiceType);
  readCoupon(r, snapshot.Coupon);
  r.Text("Cashier", snapshot.Cashier);
  r.Bool("StationFired", snapshot.StationFired);
  r.Text("StationReference", snapshot.StationReference);
  readAgeChecks(r, snapshot.AgeChecks);
  // The reads above are not checked one by one; the reader has kept the first failure of them all,
  // nested ones included.
  if (Status read = r.Outcome(); !read) return FailWrap(read.error(), "decode cart snapshot");
  return snapshot;
}

}  // namespace qb::checkout
