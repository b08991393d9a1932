#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/modules/checkout/cart/cart_snapshot.h"
#include "internal/modules/checkout/orders/order_records.h"
#include "internal/modules/connect/endpoints/brenk_config.h"
#include "internal/modules/print/receipt/receipt_payload.h"
#include "internal/modules/print/stations/station_board.h"

// A sale's lines split by the station that prepares them, one ticket per
// station, and where each ticket is printed.
namespace qb::checkout {

// One sale line bound for a station.
struct stationLine {
  std::string ProductID;  // the key of the station map
  print::ReceiptLineItem Line;
};

// One line per cart line, in cart order: evidence key, name, quantity, unit
// price and total to two places, option labels.
std::vector<stationLine> cartStationLines(const CartSnapshot& sale);
// One line per item of the order's cart (none without a cart), as the
// rebuilt receipt shows it.
std::vector<stationLine> detailStationLines(const OrderDetail& order);

// The station's ticket: the base document with the station's lines, marked
// as a station ticket, without tender, totals, tax, marketing and logo, and
// with the station's evidence under "_print".
print::ReceiptPayload buildStationPayload(std::string_view station_name,
                                          const std::vector<print::ReceiptLineItem>& items,
                                          const print::ReceiptPayload& base);

// Where a station's ticket goes.
struct stationDecision {
  bool remote = false;    // relayed to the till hosting the station
  std::string printerID;  // a printer of this till; empty for the default receipt printer
  std::string hostID;     // the hosting till, remote only
  std::string hostName;
};

// Remote only when the store prints distributed and the route's ticket
// printer is not this till's while its host is a known other till; every
// other ticket prints here, on the route's printer when it is this till's.
stationDecision classifyStation(const connect::StationRoute& route, bool distributed, std::string_view this_device,
                                const std::function<bool(std::string_view)>& is_local_printer);

// One ticket of a fan-out.
struct stationTicket {
  std::string stationID;
  std::string stationName;
  std::string orderNumber;
  std::string dreskOrderID;  // empty for a kitchen fire
  std::string key;           // idempotency key
  std::string reprintOf;
  print::ReceiptPayload payload;
  int items = 0;
  stationDecision decision;
  std::string batchID;
};

// The board row of a ticket before it is sent: "sent"/"Sending" when remote,
// else "queued".
print::StationRow initialStationRow(const stationTicket& ticket);

}  // namespace qb::checkout
