#pragma once

#include <string>

#include "internal/modules/checkout/receipts/receipt_service.h"

// The one-line outcome of a sale's station tickets, as the confirmation step
// and the orders screen show it.
namespace qb::sale_texts {

struct StationReprintMessage {
  std::string text;
  bool isError = false;  // shown as a danger banner rather than a success one
};

// The fan-out's counts in words. Tickets that went to or came from another
// till are counted by where they print; otherwise the first reason or error
// says why nothing was queued. Pure; any thread.
StationReprintMessage formatStationReprintMessage(const checkout::StationFanOutResult& result);

// Whether the fan-out has anything to say: a ticket submitted, skipped,
// relayed or failed over, or an error.
bool StationFanOutReports(const checkout::StationFanOutResult& result);

}  // namespace qb::sale_texts
