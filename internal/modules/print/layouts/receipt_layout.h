#pragma once

#include "internal/modules/print/layouts/receipt_section.h"
#include "internal/modules/print/receipt/receipt_payload.h"

namespace qb::print {

// The sections of a customer receipt (also reprints and VOID slips), top to
// bottom, for the display copy of a document; the logo is at most
// `logoMaxHeight` pixels high.
ReceiptSections buildReceiptSections(const ReceiptPayload& display, int logoMaxHeight);

// The sections of a station, kitchen or cancel ticket: banners, the order
// block and the items, without money, payments, logo or store header.
ReceiptSections buildStationTicketSections(const ReceiptPayload& display);

}  // namespace qb::print
