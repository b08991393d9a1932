/*
 * Turns the backend's JSON for cancels into StoreVoid records and words their items for display. A
 * cancel is read in two passes over the same text: the void itself first, whose failure ends the
 * parse, then the inbox keys, whose failure is dropped. A blank subject is then filled from the
 * void's own fields. Envelope and list parsing both end in ParseStoreVoid, so the same rules hold
 * for a single answer and a listed cancel.
 */
#include "internal/modules/checkout/voids/inbox/store_void.h"

#include <fmt/format.h>

#include <utility>

#include "internal/base/text.h"
#include "internal/jsonx/document.h"
#include "internal/jsonx/object_reader.h"
#include "internal/jsonx/record_list.h"
#include "internal/modules/checkout/voids/records/void_lenient_text.h"

namespace qb::checkout {
namespace {

// The quantity may be a number or a string, so it goes through the lenient reader, which is built
// only on an object. Its failure carries the item's path.
Status readStoreVoidItem(const jsonx::Value& value, const std::string& path, StoreVoidItem& item) {
  jsonx::ObjectReader r(value, path);
  r.Text("name", item.Name);
  if (value.GetKind() == jsonx::Kind::kObject) {
    LenientText l(value);
    l.Text("quantity", item.Quantity);
    if (l.Failure()) return Fail(l.Failure()->Wrapped(r.Path("quantity")));
  }
  return r.Outcome();
}

// The inbox's own keys of one cancel, all or none.
void readExtras(std::string_view raw, StoreVoid& cancel) {
  auto document = jsonx::Parse(raw);
  if (!document) return;
  // Filled aside and copied over only once everything has read; otherwise a bad total would leave
  // the cancel with a subject and approval rights but no total.
  StoreVoid read;
  jsonx::ObjectReader r(document->Root());
  r.Text("subject", read.Subject);
  r.List("items", read.Items, readStoreVoidItem);
  r.Text("device_name", read.DeviceName);
  r.Bool("withdrawn", read.Withdrawn);
  r.Bool("can_approve", read.CanApprove);
  r.Bool("can_withdraw", read.CanWithdraw);
  if (!r.Outcome()) return;
  if (document->Root().GetKind() == jsonx::Kind::kObject) {
    LenientText l(document->Root());
    l.Text("total", read.Total);
    if (l.Failure()) return;
  }
  cancel.Subject = std::string(TrimSpace(read.Subject));
  cancel.Total = std::move(read.Total);
  cancel.Items = std::move(read.Items);
  cancel.DeviceName = std::string(TrimSpace(read.DeviceName));
  cancel.Withdrawn = read.Withdrawn;
  cancel.CanApprove = read.CanApprove;
  cancel.CanWithdraw = read.CanWithdraw;
}

std::string fallbackSubject(const VoidWire& wire) {
  if (!wire.OrderNumber.empty()) return "Order " + wire.OrderNumber;
  // An order ID without a number still means an order. Only a client reference with no order ID
  // gives "Tab".
  if (!wire.OrderID.empty() || wire.ClientRef.empty()) return "Order";
  return "Tab";
}

// "1.50" reads 1.5 and "1.0" reads 1; a whole number keeps its zeros.
std::string shortQuantity(std::string quantity) {
  // Without this check "10" would lose its zero and read 1.
  if (quantity.find('.') == std::string::npos) return quantity;
  while (quantity.ends_with('0')) quantity.pop_back();
  if (quantity.ends_with('.')) quantity.pop_back();
  return quantity;
}

// The member's array; null when it is absent or null.
Result<const jsonx::Value*> arrayMember(const jsonx::Value& object, std::string_view key) {
  const jsonx::Value* list = object.Find(key);
  if (list == nullptr || list->IsNull()) return nullptr;
  if (list->GetKind() != jsonx::Kind::kArray) return Fail(jsonx::KindError(*list, "an array").Wrapped(key));
  return list;
}

}  // namespace

Result<StoreVoid> ParseStoreVoid(std::string_view raw) {
  auto wire = ParseVoidWire(raw);
  if (!wire) return Fail(wire.error());
  StoreVoid cancel;
  static_cast<VoidWire&>(cancel) = std::move(*wire);
  readExtras(raw, cancel);
  if (cancel.Subject.empty()) cancel.Subject = fallbackSubject(cancel);
  return cancel;
}

Result<StoreVoid> parseStoreVoidEnvelope(std::string_view raw) { return ParseStoreVoid(voidEnvelopeBody(raw)); }

Result<std::vector<StoreVoid>> parseStoreVoidList(std::string_view raw, const jsonx::RecordListLog& log) {
  const std::string_view text = TrimSpace(raw);
  auto document = jsonx::Parse(text);
  if (!document) return FailWrap(document.error(), "parse cancellations");
  const jsonx::Value* list = &document->Root();
  // A bare array is the list itself. In an object both members are checked, so a "results" of the
  // wrong kind fails the reply even when "voids" has entries.
  if (!text.starts_with("[")) {
    if (list->GetKind() != jsonx::Kind::kObject) {
      return FailWrap(jsonx::KindError(*list, "an object"), "parse cancellations");
    }
    auto voids = arrayMember(*list, "voids");
    if (!voids) return FailWrap(voids.error(), "parse cancellations");
    auto results = arrayMember(*list, "results");
    if (!results) return FailWrap(results.error(), "parse cancellations");
    list = *voids != nullptr && !(*voids)->Items().empty() ? *voids : *results;
  }
  // No list at all, as in {"count": 0}, means no cancels and is not an error.
  if (list == nullptr) return std::vector<StoreVoid>();
  return jsonx::ReadRecordList<StoreVoid>(*list, log, jsonx::ReadRawWith(ParseStoreVoid));
}

std::string StoreVoid::ItemsLine(int max) const {
  std::vector<std::string> parts;
  for (std::size_t i = 0; i < Items.size(); ++i) {
    // The index counts blank names too. With a blank, Soup and Salad and a max of 2, the blank is
    // passed over, Soup is named, and at index 2 the rest is 3 - 2, so "+1 more".
    if (max > 0 && i == static_cast<std::size_t>(max)) {
      parts.push_back(fmt::format("+{} more", Items.size() - i));
      break;
    }
    const std::string_view name = TrimSpace(Items[i].Name);
    if (name.empty()) continue;
    const std::string quantity = shortQuantity(Items[i].Quantity);
    if (quantity.empty() || quantity == "1") {
      parts.emplace_back(name);
    } else {
      parts.push_back(quantity + " × " + std::string(name));
    }
  }
  return fmt::format("{}", fmt::join(parts, ", "));
}

}  // namespace qb::checkout
