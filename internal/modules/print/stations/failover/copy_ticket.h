#pragma once

#include <string>
#include <string_view>

#include "internal/modules/print/stations/failover_item.h"
#include "internal/modules/print/receipt/receipt_payload.h"

// The duplicate of a station ticket that this till prints in place of the
// station's host.
namespace qb::print::failover {

// "DUPLICATE — <station> did not confirm", the station name trimmed
// ("Station" when blank).
std::string DuplicateBannerText(std::string_view station_name);

// The idempotency key of the item's copy number `copy` (from 1): the ticket's
// key followed by "-failover" (or "job-<job ID>-failover" without one), and
// from the second copy on a hyphen and the copy's number. Each copy is a
// receipt job of its own, so a copy printed before is never printed again.
std::string failoverCopyKey(const FailoverItem& item, int copy);

// The document of a copy: the ticket under the duplicate banner, printed as a
// station ticket unless it is a cancel ticket.
ReceiptPayload CopyTicket(const FailoverItem& item);

}  // namespace qb::print::failover
