/*
 * Turns a sale or a stored order into lines keyed by product, builds a ticket from the lines given
 * for one station, and decides whether that ticket prints on this till or is relayed. Both line
 * builders give the same shape, so later steps need not know the source. The decision travels in
 * the ticket and initialStationRow derives the first board row from it, so classifyStation has to
 * run before that.
 */
#include "internal/modules/checkout/stations/station_tickets.h"

#include "internal/modules/checkout/cart/cart_item.h"
#include "internal/modules/checkout/orders/receipt_rules.h"

namespace qb::checkout {

std::vector<stationLine> cartStationLines(const CartSnapshot& sale) {
  std::vector<stationLine> lines;
  lines.reserve(sale.Items.size());
  for (const CartItem& item : sale.Items) {
    print::ReceiptLineItem line;
    // An item without a type counts as PRODUCT, so product 42 gets "PRODUCT:42".
    line.EvidenceKey = (item.ProductType.empty() ? std::string("PRODUCT") : item.ProductType) + ":" + item.ProductID;
    line.Name = item.Name;
    line.Quantity = FormatQuantity(item.Quantity);
    line.UnitPrice = item.UnitPrice.StringFixed(2);
    line.Total = item.LineTotal().StringFixed(2);
    for (const SelectedOption& option : item.Options) {
      line.Options.push_back(receiptOptionLabel(option.Name, option.GroupName, option.Quantity));
    }
    lines.push_back({item.ProductID, std::move(line)});
  }
  return lines;
}

std::vector<stationLine> detailStationLines(const OrderDetail& order) {
  std::vector<stationLine> lines;
  for (const OrderItem& item : order.Items()) {
    // An item without a product keeps its line under an empty ID, so the result still has one line
    // per item.
    lines.push_back({item.Product ? item.Product->ID : "", detailReceiptLine(item)});
  }
  return lines;
}

print::ReceiptPayload buildStationPayload(std::string_view station_name,
                                          const std::vector<print::ReceiptLineItem>& items,
                                          const print::ReceiptPayload& base) {
  print::ReceiptPayload ticket = base;
  // The evidence comes from a second copy of the base, with the station's lines but the tender and
  // totals still in place; the clearing below touches only the ticket.
  print::ReceiptPayload evidence = base;
  evidence.LineItems = items;
  ticket.Attribution.StationSnapshot = evidence.StationEvidence();
  ticket.IsStationTicket = true;
  ticket.StationName = station_name;
  ticket.OrderNumber = base.OrderID;
  ticket.LineItems = items;
  // What the kitchen does not need: tender, totals, tax and marketing.
  ticket.Payments.clear();
  ticket.AmountReceived.clear();
  ticket.Change.clear();
  ticket.Subtotal.clear();
  ticket.Total.clear();
  ticket.DiscountAmount.clear();
  ticket.DiscountLabel.clear();
  ticket.TaxAmount.clear();
  ticket.TaxLabel.clear();
  ticket.TaxLines.clear();
  ticket.BalanceDue.clear();
  ticket.CustomerFees.clear();
  ticket.FulfillmentCost.clear();
  ticket.CustomerBrand.clear();
  ticket.LoyaltyPoints.clear();
  ticket.LoyaltyTotal.clear();
  ticket.PromoText.clear();
  ticket.FeedbackURL.clear();
  ticket.FeedbackLabel.clear();
  ticket.BarcodeData.clear();
  ticket.BarcodeType.clear();
  ticket.LogoImageBase64.clear();
  return ticket;
}

stationDecision classifyStation(const connect::StationRoute& route, bool distributed, std::string_view this_device,
                                const std::function<bool(std::string_view)>& is_local_printer) {
  // The lookup runs only for a route that names a printer, so is_local_printer is not asked about
  // an empty ID.
  const bool printer_here = !route.TicketPrinterID.empty() && is_local_printer(route.TicketPrinterID);
  // Anything unknown keeps the ticket here. With distributed printing, a printer that is not this
  // till's, host B and this till A, the ticket is remote; with host A or an empty device ID it
  // prints here, and printerID stays empty for the default printer.
  const bool remote = distributed && !route.TicketPrinterID.empty() && !printer_here && !route.HostDeviceID.empty() &&
                      !this_device.empty() && route.HostDeviceID != this_device;
  stationDecision decision;
  if (remote) {
    decision.remote = true;
    decision.hostID = route.HostDeviceID;
    decision.hostName = route.HostDeviceName;
  } else if (printer_here) {
    decision.printerID = route.TicketPrinterID;
  }
  return decision;
}

print::StationRow initialStationRow(const stationTicket& ticket) {
  print::StationRow row;
  row.StationID = ticket.stationID;
  row.StationName = ticket.stationName;
  row.Remote = ticket.decision.remote;
  row.HostName = ticket.decision.hostName;
  row.State = row.Remote ? "sent" : "queued";
  row.Detail = row.Remote ? "Sending" : "";
  row.LocalKey = ticket.key;
  return row;
}

}  // namespace qb::checkout
