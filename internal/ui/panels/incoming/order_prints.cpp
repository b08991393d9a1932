// The open order's customer receipt and its kitchen send: the backend fans
// the order out to the station printers, and a kitchen ticket is printed on
// this till when it cannot.
#include <fmt/format.h>

#include <chrono>
#include <utility>

#include "internal/modules/auth/module.h"
#include "internal/modules/auth/sessions/auth_state.h"
#include "internal/modules/connect/endpoints/receipt_profile.h"
#include "internal/modules/connect/module.h"
#include "internal/modules/incoming_orders/kitchen/kitchen_send.h"
#include "internal/modules/incoming_orders/model/labels.h"
#include "internal/modules/incoming_orders/module.h"
#include "internal/modules/incoming_orders/service/service.h"
#include "internal/modules/print/jobs/receipt_spooler.h"
#include "internal/money/currency.h"
#include "internal/ui/panels/incoming/detail_texts.h"
#include "internal/ui/panels/incoming/panel.h"

namespace qb::incoming {

namespace {

constexpr std::string_view kNoPrinter = "Printer not available";
// Starts in lower case because it is appended to a prefix that ends in a dash, never shown alone.
constexpr std::string_view kLocalTicket = "kitchen ticket queued on this till's printer";

// The order's lines as the documents print them.
std::vector<print::ReceiptLineItem> documentLines(const incoming_orders::IncomingOrderDetail& detail, bool amounts) {
  std::vector<print::ReceiptLineItem> lines;
  // Lines marked as removed do not come out of DisplayItems(), so an order holding nothing else
  // gives an empty list, which printKitchenTicket turns down.
  for (const incoming_orders::LineItem& item : detail.DisplayItems()) {
    print::ReceiptLineItem line;
    line.Name = item.Name;
    line.Quantity = item.Qty.Display();
    // The kitchen ticket passes false and leaves Total unset, so no prices reach the kitchen.
    if (amounts) line.Total = item.Amount().String();
    lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace

// Empty while there is no auth module or no signed-in state. Both documents are printed even so,
// just without the store's fields.
std::optional<auth::StoreInfo> Panel::selectedStore() const {
  if (!authModule_ || !authModule_->State()) return std::nullopt;
  return authModule_->State()->Store();
}

// The millisecond time makes a later click a new key, such as "incoming-a-1773000000000", so a
// deliberate second print is queued as a job of its own. The kind keeps a receipt and a kitchen
// ticket of one order apart.
std::string Panel::printKey(std::string_view kind, const std::string& entryID) const {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(clock_.Now().time_since_epoch()).count();
  return fmt::format("{}-{}-{}", kind, entryID, ms);
}

// Uses spooler_ unchecked, so callers must have tested it first, as printReceipt and sendToKitchen
// do. Ok means the spooler took the job, not that paper has come out.
Status Panel::submitDocument(std::string key, print::ReceiptPayload payload) {
  print::ReceiptSubmitRequest request;
  request.IdempotencyKey = std::move(key);
  request.Payload = std::move(payload);
  request.Copies = 1;
  request.Source = "local";
  auto [ctx, cancel] = callContext();
  auto submitted = spooler_->Submit(ctx, request);
  // Called before the result is looked at, so the call's context is released on success and on
  // failure alike.
  cancel();
  if (!submitted) return Fail(submitted.error());
  return Ok();
}

void Panel::printReceipt(const incoming_orders::IncomingOrderDetail& detail) {
  if (!spooler_) {
    ds_.setActionResult(std::string(kNoPrinter), true);
    window_.RequestRedraw();
    return;
  }
  const incoming_orders::IncomingOrderEntry& entry = detail.Entry;
  print::ReceiptPayload receipt;
  // The printed order number and the QR code carry the reference people see; the entry's ID goes
  // into the idempotency key.
  receipt.OrderID = entry.Reference;
  receipt.OrderDate = entry.CreatedAt;
  receipt.Total = entry.Total.String();
  receipt.FooterText = "Incoming Order — " + incoming_orders::ChannelLabel(entry.Channel);
  receipt.BarcodeData = entry.Reference;
  receipt.BarcodeType = "qr";
  if (const std::optional<auth::StoreInfo> store = selectedStore()) {
    // The receipt's name goes through the receipt profile, while the kitchen ticket takes the
    // store's plain name.
    receipt.StoreName = connect::ReceiptStoreName(store->ID, store->Name, receiptProfile());
    receipt.CurrencySymbol = money::CurrencySymbol(store->Currency);
  }
  receipt.CustomerName = entry.CustomerName;
  receipt.OrderNotes = detail.Notes();
  receipt.LineItems = documentLines(detail, true);
  const Status printed = submitDocument(printKey("incoming", entry.ID), std::move(receipt));
  if (printed) {
    ds_.setActionResult("Receipt sent to printer", false);
  } else {
    ds_.setActionResult("Print failed: " + printed.error().Message(), true);
  }
  window_.RequestRedraw();
}

Status Panel::printKitchenTicket(const incoming_orders::IncomingOrderDetail& detail) {
  std::vector<print::ReceiptLineItem> lines = documentLines(detail, false);
  // Checked before anything is built or submitted, so an order with nothing to cook leaves no
  // blank ticket in the queue.
  if (lines.empty()) return Fail("order has no items");
  const incoming_orders::IncomingOrderEntry& entry = detail.Entry;
  print::ReceiptPayload ticket;
  ticket.IsStationTicket = true;
  ticket.StationName = "KITCHEN — " + incoming_orders::ChannelLabel(entry.Channel);
  ticket.OrderID = entry.Reference;
  ticket.OrderNumber = entry.Reference;
  ticket.OrderDate = entry.CreatedAt;
  if (const std::optional<auth::StoreInfo> store = selectedStore()) ticket.StoreName = store->Name;
  ticket.CustomerName = entry.CustomerName;
  ticket.OrderNotes = detail.Notes();
  ticket.LineItems = std::move(lines);
  return submitDocument(printKey("incoming-kitchen", entry.ID), std::move(ticket));
}

// Tries the station printers first if the order has a linked sale, and falls through to a ticket
// on this till if they fail or have nothing to print. Each branch that returns early does so
// because printing here as well would duplicate the ticket or is not this till's job.
void Panel::sendToKitchen(const incoming_orders::IncomingOrderDetail& detail) {
  auto show = [&](std::string text, bool isErr) {
    ds_.setActionResult(std::move(text), isErr);
    window_.RequestRedraw();
  };
  // Comes before the printer check and the fan-out, so for a scheduled order this button prints
  // nothing on any printer.
  if (detail.Entry.ScheduledCommerce) {
    return show("Scheduled preparation is released and printed by the server. Refresh to check its status; use "
                "printer job recovery for a failed ticket.",
                true);
  }
  // Also comes before the fan-out: a till that could not print the fallback ticket does not ask
  // the stations either.
  if (!spooler_) return show(std::string(kNoPrinter), true);
  const std::string linkedOrder = mapStr(detail.ChannelDetail, "order_id");
  // Says why the till had to step in. It is filled when the fan-out fails or routes nothing, and
  // then the result is shown as an error even though the ticket was queued.
  std::string prefix;
  if (!linkedOrder.empty()) {
    Result<std::string> store = storeID();
    if (!store) {
      logger_.Warn("store id unavailable for station fan-out, printing local kitchen ticket",
                   {{"error", store.error()}});
    } else {
      const std::shared_ptr<connect::Module>& link = module_->ConnectModule();
      const std::string origin = link ? link->ServerDeviceID() : "";
      auto [ctx, cancel] = callContext();
      Result<incoming_orders::StationFanOutResponse> fanned =
          service_->FanOutStationTickets(ctx, *store, linkedOrder, origin);
      cancel();
      if (!fanned) {
        logger_.Warn("backend station fan-out failed, printing local kitchen ticket",
                     {{"order_id", linkedOrder}, {"error", fanned.error()}});
        prefix = "Couldn't reach the station printers — ";
      } else if (!fanned->JobsReported) {
        // A reply whose jobs are null or absent says nothing about their fate, so the stations are
        // taken to have the tickets and no local copy is printed.
        return show("Station tickets requested — check the kitchen printers", false);
      } else if (!fanned->Jobs.empty()) {
        auto send = incoming_orders::NewKitchenSend(detail.Entry.ID, fanned->Jobs);
        {
          // The lock covers just the swap of the pointer. The summary below is read through the
          // local `send`, outside the lock.
          std::lock_guard lock(kitchenMu_);
          // Replaces the send before it, so status updates are followed for the latest send alone.
          kitchenSend_ = send;
        }
        auto [text, bad] = send->Summary();
        return show(std::move(text), bad);
      } else {
        logger_.Info("backend station fan-out routed nothing, printing local kitchen ticket",
                     {{"order_id", linkedOrder}});
        // An empty list, unlike a missing one, is a definite answer that no station took the
        // items, so the ticket is printed here.
        prefix = "No station is set up for these items — ";
      }
    }
  }
  if (const Status printed = printKitchenTicket(detail); !printed) {
    // The prefix is kept, so both causes can be read: "Couldn't reach the station printers —
    // Kitchen send failed: ..." followed by the spooler's message.
    return show(fmt::format("{}Kitchen send failed: {}", prefix, printed.error().Message()), true);
  }
  if (prefix.empty()) return show("Kitchen ticket queued on this till's printer", false);
  show(prefix + std::string(kLocalTicket), true);
}

}  // namespace qb::incoming
