#include "internal/modules/print/receipt/receipt_payload.h"
#include "internal/modules/print/receipt/unicode_text.h"

namespace qb::print {

bool ReceiptPayload::IsPrepLayout() const {
  return IsStationTicket || !receipt_detail::TrimSpace(CancelBanner).empty();
}

}  // namespace qb::print
