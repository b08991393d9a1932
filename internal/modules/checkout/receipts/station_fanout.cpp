/*
 * Turns a sale's, a tab's or a past order's lines into one ticket per station and sends each to a
 * printer here or to the relay. Four entry points build the payload and the lines, then meet in
 * one fan-out, which syncs empty caches, groups the lines, fixes a key and a route per ticket and
 * gathers one row for each. Those rows feed both the station board and the counts. Remote tickets
 * run on threads of their own, local ones on the fan-out's thread. An error returned for one
 * ticket stays in its row, so the other stations still get theirs.
 */
#include <exception>
#include <future>
#include <map>
#include <utility>

#include "internal/modules/checkout/cart/money_format.h"
#include "internal/modules/checkout/orders/receipt_rules.h"
#include "internal/modules/checkout/receipts/receipt_service.h"

// A sale's station tickets: its lines split by station, one ticket each,
// printed here or relayed, with the station board kept up to date.
namespace qb::checkout {

namespace {

constexpr const char* kNoSpooler = "Receipt spooler not available";

// A fan-out that ended before any ticket was made.
StationFanOutResult Unsent(std::string reason) {
  // Rows and BatchID stay empty, so a caller tells this result from a finished fan-out by its
  // missing batch and reads the cause from Reason.
  StationFanOutResult result;
  result.Reason = std::move(reason);
  return result;
}

// An ID shorter than eight characters is used whole. "zz-unknown-station" becomes "Station
// zz-unkno".
std::string FallbackStationName(const std::string& station_id) {
  return "Station " + station_id.substr(0, 8);
}

}  // namespace

// Milliseconds since the epoch on the service's clock. They make the batch IDs of repeated fires
// and reprints differ; two within the same millisecond for the same reference would share their
// batch ID and ticket keys.
std::string ReceiptService::batchMillis() const {
  return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(now().time_since_epoch()).count());
}

// Submits the receipt on the calling thread while the station tickets go out on another, and
// returns when both are done. The two outcomes are separate: a receipt that fails leaves the
// tickets alone, and the reverse.
OrderReceiptPrint ReceiptService::PrintOrderReceipt(const Context& ctx, const OrderResult& order, const Cart& cart,
                                                    const PaymentState& payment) {
  // Receipt keeps its default here, which reads as success, so only the reason in Stations tells
  // the caller that nothing was printed.
  if (deps_.Spooler == nullptr) {
    deps_.Logger.Warn("receipt spooler not available, skipping print");
    OrderReceiptPrint skipped;
    skipped.Stations = Unsent(kNoSpooler);
    return skipped;
  }
  print::ReceiptPayload document = buildOrderPayload(order, cart, &payment);
  // The cart is read once, before the task starts, so the task works on fixed lines and does not
  // touch the cart from its own thread.
  std::vector<stationLine> lines = cartStationLines(cart.Snapshot());
  // The task owns its copies; whichever way it ends, the future is ready.
  std::future<StationFanOutResult> fan_out =
      std::async(std::launch::async, [this, ctx, order, lines = std::move(lines), base = document] {
        try {
          return fanOutStationTickets(ctx, SaleKey(order), order.ID, order.OrderNumber, "order", lines,
                                      base);
        } catch (const std::exception& e) {
          deps_.Logger.Error("station fan-out ended abnormally",
                             {{"order_number", order.OrderNumber}, {"error", std::string(e.what())}});
        } catch (...) {
          deps_.Logger.Error("station fan-out ended abnormally", {{"order_number", order.OrderNumber}});
        }
        // Reached only after an exception. Catching it above keeps get() from rethrowing, so a
        // broken fan-out costs the caller the station result but not the receipt's. The result has
        // no rows, no batch ID and no reason.
        return StationFanOutResult{};
      });

  auto jobs = submitOriginal(ctx, order, std::move(document));
  OrderReceiptPrint printed;
  if (!jobs) {
    printed.Receipt = FailWrap(jobs.error(), "submit receipt");
  } else {
    deps_.Logger.Info("receipt queued for printing",
                      {{"order_number", order.OrderNumber}, {"job_ids", joinIDs(*jobs)}});
  }
  // Blocks until the last ticket has its row, relays included, so the call can take as long as the
  // slowest relay.
  printed.Stations = fan_out.get();
  return printed;
}

// Prints the tickets of a tab that is not yet a sale. There is no order ID and no payment, so the
// cart's own reference identifies the batch, as in "fire-<millis>-client:<reference>". The time in
// the prefix gives a later fire of the same cart new ticket keys.
Result<StationFanOutResult> ReceiptService::FireStationTickets(const Context& ctx, const std::string& tab_label,
                                                               Cart& cart) {
  if (deps_.Spooler == nullptr) {
    deps_.Logger.Warn("receipt spooler not available, skipping kitchen fire");
    return Unsent(kNoSpooler);
  }
  OrderResult tab;
  tab.ID = tab_label;
  // Only the shown number gets the "Open Tab" text; the ID stays empty for an unnamed tab.
  tab.OrderNumber = tab_label.empty() ? "Open Tab" : tab_label;
  const print::ReceiptPayload base = buildOrderPayload(tab, cart, nullptr);
  StationFanOutResult result = fanOutStationTickets(ctx, "client:" + cart.StationReference(), "", tab.OrderNumber,
                                                    "fire-" + batchMillis(), cartStationLines(cart.Snapshot()), base);
  deps_.Logger.Info("kitchen fire submitted", {{"ref", tab_label},
                                               {"submitted", std::int64_t{result.Submitted}},
                                               {"skipped", std::int64_t{result.Skipped}}});
  return result;
}

// Sends a sale's tickets again under new keys. The "reprint-" prefix does more than name the
// batch: the fan-out tests for it to mark each ticket as a reprint of "order:" plus the reference,
// so the two places must change together.
Result<StationFanOutResult> ReceiptService::ReprintStationTickets(const Context& ctx, const OrderResult& order,
                                                                  const Cart& cart, const PaymentState& payment) {
  if (deps_.Spooler == nullptr) {
    deps_.Logger.Warn("receipt spooler not available, skipping station reprint");
    return Unsent(kNoSpooler);
  }
  const print::ReceiptPayload base = buildOrderPayload(order, cart, &payment);
  StationFanOutResult result =
      fanOutStationTickets(ctx, SaleKey(order), order.ID, order.OrderNumber, "reprint-" + batchMillis(),
                           cartStationLines(cart.Snapshot()), base);
  deps_.Logger.Info("station reprint submitted", {{"order_number", order.OrderNumber},
                                                  {"submitted", std::int64_t{result.Submitted}},
                                                  {"skipped", std::int64_t{result.Skipped}}});
  return result;
}

// Reprints from a stored order, without a cart. The payload header is therefore filled in here
// field by field, and the store must be known for its name and currency. The order ID serves as
// reference and as order ID, which leaves the expectation key empty.
Result<StationFanOutResult> ReceiptService::PrintOrderDetailStationTickets(const Context& ctx,
                                                                           const OrderDetail& order) {
  if (deps_.Spooler == nullptr) {
    deps_.Logger.Warn("receipt spooler not available, skipping station reprint");
    return Unsent(kNoSpooler);
  }
  auto store = deps_.SignIn->Store();
  // This is a real error, unlike the missing spooler above, which comes back as a successful
  // result with a reason.
  if (!store || store->ID.empty()) return Fail(ErrNoStoreSelected);
  print::ReceiptPayload base;
  base.StoreName = store->Name;
  base.OrderID = base.BarcodeData = order.OrderNumber;
  base.BarcodeType = "qr";
  base.OrderDate = receiptHistoricalTime(order.CreatedAt, *deps_.StoreClock, now());
  base.CurrencySymbol = CurrencySymbol(store->Currency);
  base.Total = order.TotalPrice;
  base.CustomerName = order.CustomerDisplayName();
  StationFanOutResult result = fanOutStationTickets(ctx, order.ID, order.ID, order.OrderNumber,
                                                    "reprint-" + batchMillis(), detailStationLines(order), base);
  deps_.Logger.Info("station reprint queued from order detail", {{"order_number", order.OrderNumber},
                                                                 {"submitted", std::int64_t{result.Submitted}},
                                                                 {"skipped", std::int64_t{result.Skipped}}});
  return result;
}

// Refreshes the product catalogue or the station list on the caller's thread, for at most
// SyncLimit. A failure is only logged: the caller goes on with whatever the cache holds, so a sale
// is held up for a bounded time and not refused.
void ReceiptService::syncInline(const Context& ctx, const std::string& order_number, bool catalogue) {
  auto [limited, cancel] = WithTimeout(ctx, deps_.SyncLimit);
  const Status synced = catalogue ? deps_.ProductStore->Sync(limited) : deps_.StationSync->Sync(limited);
  cancel();
  if (synced) return;
  deps_.Logger.Warn(catalogue ? "station fan-out: inline checkout product sync failed"
                              : "station fan-out: inline station sync failed, continuing with fallback",
                    {{"order_number", order_number}, {"error", synced.error().Message()}});
}

// Does the work for the four entry points. The steps build on each other: products are mapped to
// stations, lines are grouped, the routes are fixed, the board is shown the starting rows, and
// only then is anything sent. The early returns happen before the first ticket exists, so they
// leave nothing on the board and carry no batch ID.
StationFanOutResult ReceiptService::fanOutStationTickets(const Context& ctx, const std::string& reference,
                                                         const std::string& order_id, const std::string& order_number,
                                                         const std::string& batch_prefix,
                                                         const std::vector<stationLine>& lines,
                                                         const print::ReceiptPayload& base) {
  if (!deps_.ProductStore || !deps_.StationSync) {
    deps_.Logger.Warn("station fan-out: dependency unavailable, skipping",
                      {{"product_store_nil", !deps_.ProductStore},
                       {"station_sync_nil", !deps_.StationSync},
                       {"order_number", order_number}});
    return Unsent("Print or sync subsystem not ready");
  }
  if (lines.empty()) {
    deps_.Logger.Debug("station fan-out: no cart lines", {{"order_number", order_number}});
    return Unsent("Cart has no items");
  }
  std::vector<std::string> product_ids;
  for (const stationLine& line : lines) {
    if (!line.ProductID.empty()) product_ids.push_back(line.ProductID);
  }
  // Only a completely empty catalogue is synced. A product missing from a filled one simply has no
  // station, and its line goes on no ticket.
  if (deps_.ProductStore->Count(ctx) == 0) {
    deps_.Logger.Info("station fan-out: checkout product cache empty, triggering inline sync",
                      {{"order_number", order_number}});
    syncInline(ctx, order_number, true);
  }
  auto station_map = deps_.ProductStore->GetStationMap(ctx, product_ids);
  if (!station_map) {
    deps_.Logger.Warn("station fan-out: product lookup failed", {{"error", station_map.error().Message()}});
    return Unsent("Product lookup failed: " + station_map.error().Message());
  }
  // Also the end of the road when the catalogue was empty and its sync failed, since the lookup
  // then finds nothing.
  if (station_map->empty()) {
    deps_.Logger.Info("station fan-out: no station-routed products in cart",
                      {{"order_number", order_number}, {"cart_product_ids", joinIDs(product_ids)}});
    return Unsent("No items in this order are routed to a station");
  }
  // std::map keeps the stations in byte order of their IDs.
  std::map<std::string, std::vector<print::ReceiptLineItem>> by_station;
  // Each station's items keep the order of the lines. With tea for the grill, cake for the bar and
  // water without a station, this gives two groups, and water is left out.
  for (const stationLine& line : lines) {
    if (auto it = station_map->find(line.ProductID); it != station_map->end()) {
      by_station[it->second].push_back(line.Line);
    }
  }
  if (deps_.StationSync->GetStations().empty()) {
    deps_.Logger.Info("station fan-out: station cache empty, triggering inline sync",
                      {{"order_number", order_number}});
    syncInline(ctx, order_number, false);
  }

  // The batch ID is the stem of the ticket keys: "order" and "ord-1" give "order-ord-1", and the
  // bar's ticket gets "order-ord-1-station-bar". A sale's first print has no time in its prefix,
  // so the same sale yields the same keys again.
  const std::string batch_id = batch_prefix + "-" + reference;
  const auto printing = deps_.StationSync->StationPrinting();
  const bool distributed = printing && printing->Mode == "distributed";
  // A backend order's number is its own; a capture's shown reference and a
  // tab's label repeat, so their expectations are told apart by the reference.
  const std::string expectation_key = reference == order_id ? std::string() : reference;
  // An unset DeviceID leaves this empty, and a till that does not know itself relays nothing.
  const std::string this_till = routing_.DeviceID ? routing_.DeviceID() : "";
  const auto is_local = [&](std::string_view printer_id) { return deps_.Spooler->IsLocalPrinter(ctx, printer_id); };

  std::vector<stationTicket> tickets;
  for (const auto& [station_id, items] : by_station) {
    // The expectation is recorded before its ticket is sent, and failing to record it does not
    // hold the ticket back. It goes under the payload's order ID, not under the reference.
    if (Status expected = deps_.Spooler->ExpectStation(ctx, base.OrderID, station_id, expectation_key);
        !expected) {
      deps_.Logger.Warn("record station print expectation", {{"error", expected.error().Message()}});
    }
    std::string name;
    if (auto station = deps_.StationSync->FindStation(station_id)) {
      name = station->Name;
    } else {
      name = FallbackStationName(station_id);
      deps_.Logger.Warn("station fan-out: station not in local cache, printing with fallback name",
                        {{"station_id", station_id}, {"fallback_name", name}, {"order_number", order_number}});
    }
    // The route is decided here once and kept in the ticket, so the sending loop and the relay
    // code act on the same decision.
    stationTicket ticket{.stationID = station_id,
                         .stationName = name,
                         .orderNumber = order_number,
                         .dreskOrderID = order_id,
                         .key = batch_id + "-station-" + station_id,
                         .reprintOf = batch_prefix.starts_with("reprint-") ? "order:" + reference : "",
                         .payload = buildStationPayload(name, items, base),
                         .items = static_cast<int>(items.size()),
                         .decision = classifyStation(deps_.StationSync->RouteStation(station_id), distributed,
                                                     this_till, is_local),
                         .batchID = batch_id};
    // The snapshot pointer is dereferenced unchecked, so buildStationPayload must have set it. The
    // reference replaces the shown order ID because it tells two sales with the same shown number
    // apart.
    ticket.payload.Attribution.StationSnapshot->OrderID = reference;
    if (ticket.decision.printerID.empty()) {
      deps_.Logger.Info("station fan-out: no local station printer, using the default receipt printer",
                        {{"station_id", station_id},
                         {"station_name", name},
                         {"order_number", order_number},
                         {"remote", ticket.decision.remote}});
    }
    tickets.push_back(std::move(ticket));
  }

  std::vector<print::StationRow> rows;
  // One row per ticket at the same index. The vector has its full size before any thread starts,
  // so rows do not move while the relays write to them.
  for (const stationTicket& ticket : tickets) rows.push_back(initialStationRow(ticket));
  if (routing_.Board) routing_.Board->Track(batch_id, rows);

  // Each relay writes only its own slot; local tickets go one after another.
  std::vector<std::future<void>> relays;
  // A remote ticket starts its thread and the loop moves on, so a slow till delays neither the
  // local tickets nor the other relays.
  for (std::size_t i = 0; i < tickets.size(); ++i) {
    if (tickets[i].decision.remote) {
      relays.push_back(std::async(std::launch::async,
                                  [this, &ctx, &tickets, &rows, i] { rows[i] = relayStationTicket(ctx, tickets[i]); }));
    } else {
      rows[i] = submitStationTicket(ctx, tickets[i], tickets[i].decision.printerID);
    }
  }
  // The relays hold references to ctx, tickets and rows. All of them are finished before the first
  // get(), which rethrows what a relay threw and may leave this function.
  for (std::future<void>& relay : relays) relay.wait();
  for (std::future<void>& relay : relays) relay.get();

  StationFanOutResult result = countRows(tickets, rows);
  if (routing_.Board) {
    routing_.Board->Track(batch_id, result.Rows);
    if (routing_.Failover) {
      for (const print::FailoverItem& item : routing_.Failover->Items()) routing_.Board->ApplyFailover(item);
    }
  }
  // Nothing went out in any form. Errors holds an entry for each failed row, so it tells failed
  // tickets from having had none.
  if (result.Submitted == 0 && result.Relayed == 0 && result.FailedOver == 0 && result.Reason.empty()) {
    result.Reason = result.Errors.empty() ? "Nothing to print" : "All station tickets failed to queue";
  }
  deps_.Logger.Info("station fan-out complete", {{"order_number", order_number},
                                                 {"stations_in_cart", static_cast<std::int64_t>(tickets.size())},
                                                 {"tickets_submitted", std::int64_t{result.Submitted}},
                                                 {"tickets_relayed", std::int64_t{result.Relayed}},
                                                 {"tickets_failed_over", std::int64_t{result.FailedOver}},
                                                 {"tickets_skipped", std::int64_t{result.Skipped}}});
  result.BatchID = batch_id;
  return result;
}

// Counts each row exactly once; tickets and rows must match by index. The order of the tests
// matters: a failed row counts as skipped even when remote, and a local row as submitted whatever
// else its state says. What remains is relayed, including tickets still waiting for the backend's
// word. A queued bar, a sent remote grill and a queued third station give Submitted 2 and Relayed
// 1.
StationFanOutResult ReceiptService::countRows(const std::vector<stationTicket>& tickets,
                                              std::vector<print::StationRow> rows) const {
  StationFanOutResult result;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const print::StationRow& row = rows[i];
    if (row.State == "failed") {
      ++result.Skipped;
      result.Errors.push_back(tickets[i].stationName + ": " + row.Detail);
    } else if (!row.Remote) {
      ++result.Submitted;
    } else if (row.State == "rerouted") {
      ++result.FailedOver;
    } else {
      ++result.Relayed;
    }
  }
  result.Rows = std::move(rows);
  return result;
}

// Queues one ticket on this till. The relay code also comes here when a remote ticket ends up
// printing locally, so the printer is a parameter of its own and an empty one names no printer. A
// failed submit is reported in the row, not thrown.
print::StationRow ReceiptService::submitStationTicket(const Context& ctx, const stationTicket& ticket,
                                                      const std::string& printer_id) {
  print::StationRow row = initialStationRow(ticket);
  // A ticket planned as remote starts with a remote row. Clearing these fields makes it count as
  // submitted here instead of relayed.
  row.Remote = false;
  row.HostName.clear();
  row.State = "queued";
  row.Detail.clear();
  print::ReceiptSubmitRequest request;
  request.ReprintOf = ticket.reprintOf;
  request.IdempotencyKey = ticket.key;
  request.PrinterID = printer_id;
  request.StationID = ticket.stationID;
  request.Payload = ticket.payload;
  request.Copies = 1;
  request.Source = "local";
  auto jobs = deps_.Spooler->Submit(ctx, request);
  if (!jobs) {
    deps_.Logger.Error("station fan-out: submit failed", {{"station_id", ticket.stationID},
                                                          {"station_name", ticket.stationName},
                                                          {"printer_id", printer_id},
                                                          {"order_number", ticket.orderNumber},
                                                          {"error", jobs.error().Message()}});
    row.State = "failed";
    row.Detail = jobs.error().Message();
    return row;
  }
  deps_.Logger.Info("station ticket queued", {{"station_name", ticket.stationName},
                                              {"printer_id", printer_id},
                                              {"order_number", ticket.orderNumber},
                                              {"items", std::int64_t{ticket.items}},
                                              {"job_ids", joinIDs(*jobs)}});
  return row;
}

}  // namespace qb::checkout
