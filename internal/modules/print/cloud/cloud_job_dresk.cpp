// The backend's own ticket forms, read and translated into receipt documents.
#include <fmt/format.h>

#include <string>
#include <vector>

#include "internal/jsonx/document.h"
#include "internal/modules/print/cloud/cloud_job_fields.h"
#include "internal/modules/print/cloud/cloud_job_receipt.h"
#include "internal/modules/print/cloud/cloud_job_ticket_text.h"
#include "internal/text/plain_text.h"
#include "internal/utf8/quote.h"
#include "internal/utf8/white_space.h"

namespace qb::print {
namespace {

using cloud_detail::Flex;
using cloud_detail::List;
using cloud_detail::ReadFields;
using cloud_detail::Text;
using utf8::TrimWhiteSpace;

constexpr std::string_view kCancelBanner = "CANCELLED — DO NOT PREPARE";

// Quantity and price stay text, so a number prints just as the backend wrote it: 1.50 does not
// become 1.5.
struct dreskStationOption {
  std::string name, group, quantity, price;
};

struct dreskStationItem {
  std::string type, name, quantity, price;
  std::vector<dreskStationOption> options;
  std::string bundleName;
};

struct dreskStationTicket {
  std::string type, orderID, orderNumber, stationID, stationName;
  std::vector<dreskStationItem> items;
  std::string createdAt, customerName, orderType, notes;
};

// Options are finished labels here, because ReadOptionLabel turns each one into text while the
// form is being read.
struct dreskAmendmentItem {
  std::string name, quantity;
  std::vector<std::string> options;  // labels
};

struct dreskAmendment {
  std::string type, action, orderID, orderNumber, clientRef, stationID, stationName;
  std::vector<dreskAmendmentItem> items;
  std::string reason, cancelledBy, cancelledAt;
};

// Serves both forms: the options of a station item, and amendment options that come as objects. A
// null option leaves all its fields empty.
[[nodiscard]] Status ReadOption(const jsonx::Value& v, dreskStationOption& o) {
  return ReadFields(v, "an option",
                    {Text("name", o.name), Text("group", o.group), Flex("quantity", o.quantity),
                     Flex("price", o.price)});
}

// A null entry in "items" is no error; it stays a blank item and still becomes a ticket line, with
// quantity 1.
[[nodiscard]] Status ReadStationItem(const jsonx::Value& v, dreskStationItem& item) {
  return ReadFields(v, "an item",
                    {Text("type", item.type), Text("name", item.name),
                     Flex("quantity", item.quantity), Flex("price", item.price),
                     List<dreskStationOption>("options", item.options, ReadOption),
                     Text("bundle_name", item.bundleName)});
}

// The fields hold references into t and are used only during this call. The first member that
// cannot be read, at any depth, ends the read with its error.
[[nodiscard]] Status ReadStationTicket(const jsonx::Value& v, dreskStationTicket& t) {
  return ReadFields(v, "a station ticket",
                    {Text("type", t.type), Flex("order_id", t.orderID),
                     Flex("order_number", t.orderNumber), Flex("station_id", t.stationID),
                     Text("station_name", t.stationName),
                     List<dreskStationItem>("items", t.items, ReadStationItem),
                     Text("created_at", t.createdAt), Text("customer_name", t.customerName),
                     Text("order_type", t.orderType), Text("notes", t.notes)});
}

// flexOptionLabel: an option's label as text, or as an option object of the
// station-ticket form.
[[nodiscard]] Status ReadOptionLabel(const jsonx::Value& v, std::string& label) {
  // The kind is checked first, so taking the text of a string below cannot fail.
  switch (v.GetKind()) {
    case jsonx::Kind::kNull:
      label.clear();
      return Ok();
    case jsonx::Kind::kString:
      label = std::string(TrimWhiteSpace(*v.AsText()));
      return Ok();
    case jsonx::Kind::kObject: {
      dreskStationOption o;
      // Builds the label with the same optionLabel call the station ticket uses, so an option
      // reads alike on a ticket and on its cancellation.
      if (Status s = ReadOption(v, o); !s) return s;
      label = cloud_detail::optionLabel(o.name, o.group, o.quantity, o.price);
      return Ok();
    }
    default:
      return Fail(fmt::format("expected option label or object, got {}", TrimWhiteSpace(v.Raw())));
  }
}

[[nodiscard]] Status ReadAmendmentItem(const jsonx::Value& v, dreskAmendmentItem& item) {
  return ReadFields(v, "an item",
                    {Text("name", item.name), Flex("quantity", item.quantity),
                     List<std::string>("options", item.options, ReadOptionLabel)});
}

[[nodiscard]] Status ReadAmendment(const jsonx::Value& v, dreskAmendment& a) {
  return ReadFields(v, "an amendment",
                    {Text("type", a.type), Text("action", a.action), Flex("order_id", a.orderID),
                     Flex("order_number", a.orderNumber), Text("client_ref", a.clientRef),
                     Flex("station_id", a.stationID), Text("station_name", a.stationName),
                     List<dreskAmendmentItem>("items", a.items, ReadAmendmentItem),
                     Text("reason", a.reason), Text("cancelled_by", a.cancelledBy),
                     Text("cancelled_at", a.cancelledAt)});
}

// Form is deduced from the reader passed in. The form starts empty, so keys the payload lacks stay
// empty strings, and it holds copies of the text, so it can outlive the parsed document. Errors go
// back without a prefix, for the caller to name the kind of payload.
template <typename Form>
[[nodiscard]] Result<Form> Decode(std::string_view payload, Status (*read)(const jsonx::Value&, Form&)) {
  Result<jsonx::Document> doc = jsonx::Parse(payload);
  if (!doc) return std::unexpected(doc.error());
  Form form;
  if (Status s = read(doc->Root(), form); !s) return std::unexpected(s.error());
  return form;
}

// A printed quantity: the trimmed text, 1 when there is none.
std::string Quantity(std::string_view text) {
  // A blank text gives "1", but a "0" that was sent stays "0".
  const std::string_view q = TrimWhiteSpace(text);
  return q.empty() ? "1" : std::string(q);
}

}  // namespace

// Decodes the whole form before building anything, so a payload with one bad field gives an error
// and never a partial ticket.
[[nodiscard]] Result<ReceiptPayload> ConvertDreskStationTicket(std::string_view payload) {
  Result<dreskStationTicket> ticket = Decode(payload, ReadStationTicket);
  if (!ticket) return FailWrap(ticket.error(), "invalid station ticket payload");

  ReceiptPayload doc;
  doc.IsStationTicket = true;
  // With no number and the ID 81, the ticket prints 81. The document's OrderID takes the printed
  // value too; the backend's own ID goes into the snapshot below.
  doc.OrderNumber = ticket->orderNumber.empty() ? ticket->orderID : ticket->orderNumber;
  doc.OrderID = doc.OrderNumber;
  doc.StationName = ticket->stationName;
  doc.OrderDate = cloud_detail::formatTicketTime(ticket->createdAt);
  doc.CustomerName = ticket->customerName;
  doc.OrderType = ticket->orderType;
  doc.OrderNotes = text::PlainText(ticket->notes);
  for (const dreskStationItem& item : ticket->items) {
    ReceiptLineItem line;
    line.Name = std::string(TrimWhiteSpace(item.name));
    line.Quantity = Quantity(item.quantity);
    line.UnitPrice = item.price;
    // Added before the options so that it stands first under the item: a bundle named "Lunch"
    // gives "Part of Lunch".
    if (const std::string_view bundle = TrimWhiteSpace(item.bundleName); !bundle.empty()) {
      line.Options.push_back(fmt::format("Part of {}", bundle));
    }
    for (const dreskStationOption& o : item.options) {
      line.Options.push_back(cloud_detail::optionLabel(o.name, o.group, o.quantity, o.price));
    }
    doc.LineItems.push_back(std::move(line));
  }
  // The backend reconciles by its own order ID, even where the ticket prints
  // the order number.
  StationSnapshot snapshot = doc.StationEvidence();
  // StationEvidence is called on the finished document, so new fields should be set above it.
  // Without an order ID the snapshot keeps the one it was given there.
  if (!ticket->orderID.empty()) snapshot.OrderID = ticket->orderID;
  doc.Attribution.StationSnapshot = std::move(snapshot);
  return doc;
}

[[nodiscard]] Result<ReceiptPayload> ConvertDreskAmendment(std::string_view payload) {
  Result<dreskAmendment> amendment = Decode(payload, ReadAmendment);
  if (!amendment) return FailWrap(amendment.error(), "invalid amendment payload");
  const std::string_view action = TrimWhiteSpace(amendment->action);
  // A missing action counts as a cancellation. Any other must stop here, since everything built
  // below carries the cancel banner. The comparison is exact, so "Cancelled" is refused too.
  if (!action.empty() && action != "cancelled") {
    // Quoted, so an odd action reads unambiguously.
    return Fail(fmt::format("unsupported amendment action {}", utf8::Quote(action)));
  }

  ReceiptPayload doc;
  doc.CancelBanner = std::string(kCancelBanner);
  const std::string_view number = TrimWhiteSpace(amendment->orderNumber);
  // Keeps the order number from ever being empty; the order ID gets the same text.
  doc.OrderNumber = number.empty() ? "Open tab" : std::string(number);
  doc.OrderID = doc.OrderNumber;
  // May be empty; Convert then fills in the station name of the job.
  doc.StationName = amendment->stationName;
  doc.OrderDate = cloud_detail::formatTicketTime(amendment->cancelledAt);
  for (const dreskAmendmentItem& item : amendment->items) {
    ReceiptLineItem line;
    line.Name = std::string(TrimWhiteSpace(item.name));
    line.Quantity = Quantity(item.quantity);
    for (const std::string& option : item.options) {
      // Drops blank labels, among them those ReadOptionLabel leaves for a null.
      if (const std::string_view o = TrimWhiteSpace(option); !o.empty()) line.Options.emplace_back(o);
    }
    doc.LineItems.push_back(std::move(line));
  }

  // The reason, if there is one, comes before the line on who cancelled and when.
  if (const std::string_view reason = TrimWhiteSpace(amendment->reason); !reason.empty()) {
    doc.CancelNotes.push_back(fmt::format("Reason: {}", reason));
  }
  const std::string_view by = TrimWhiteSpace(amendment->cancelledBy);
  // Blank is tested here, so a missing time leaves the note out whatever formatTicketTime makes of
  // an empty text.
  const std::string when = TrimWhiteSpace(amendment->cancelledAt).empty()
                               ? std::string()
                               : cloud_detail::formatTicketTime(amendment->cancelledAt);
  // The dot joins the two only when both are known: "Cancelled by Till 2" stands alone without a
  // time, and with neither no line is added.
  if (!by.empty() && !when.empty()) {
    doc.CancelNotes.push_back(fmt::format("Cancelled by {} · {}", by, when));
  } else if (!by.empty()) {
    doc.CancelNotes.push_back(fmt::format("Cancelled by {}", by));
  } else if (!when.empty()) {
    doc.CancelNotes.push_back(fmt::format("Cancelled {}", when));
  }
  return doc;
}

}  // namespace qb::print
