/*
 * A banner of only white space trims to nothing and does not count.
 */
#include "internal/modules/print/receipt/receipt_payload.h"
#include "internal/utf8/white_space.h"

namespace qb::print {

bool ReceiptPayload::IsPrepLayout() const {
  return IsStationTicket || !utf8::TrimWhiteSpace(CancelBanner).empty();
}

}  // namespace qb::print
