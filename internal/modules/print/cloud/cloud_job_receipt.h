#pragma once

#include <string_view>

#include "internal/base/error.h"
#include "internal/modules/print/cloud/cloud_job.h"
#include "internal/modules/print/receipt/receipt_payload.h"

// Backend jobs as receipt documents. A job's payload is a receipt document in
// its JSON form, or one of the backend's own forms (station ticket,
// amendment), which are translated field by field. A failure leaves no partial
// document.
namespace qb::print {

// The document a job prints. Fails with "job has no payload", "invalid receipt
// payload: <cause>" or the error of the backend form's conversion. A blank
// store name becomes storeName, or "Quarn" when that is blank too.
[[nodiscard]] Result<ReceiptPayload> CloudJobReceipt(const CloudJob& job, std::string_view storeName);

// The backend's station-ticket form as a station ticket carrying its station
// snapshot. Fails with "invalid station ticket payload: <cause>".
[[nodiscard]] Result<ReceiptPayload> ConvertDreskStationTicket(std::string_view payload);

// The backend's amendment form as a cancel ticket. Fails with "invalid
// amendment payload: <cause>", or "unsupported amendment action \"<action>\""
// for an action other than "cancelled".
[[nodiscard]] Result<ReceiptPayload> ConvertDreskAmendment(std::string_view payload);

}  // namespace qb::print
