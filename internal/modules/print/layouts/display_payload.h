#pragma once

#include "internal/modules/print/receipt/receipt_payload.h"

namespace qb::print {

// A copy of the document with every money amount in display form
// (money::DisplayMoney with the document's currency and locale): each line's unit
// price, total, discount and option prices, each payment's and tax line's
// amount, and the document's subtotal, discount, tax, delivery, total,
// amount received, change, balance due and customer fees. Loyalty points are
// not money and stay as they are.
ReceiptPayload receiptDisplayPayload(const ReceiptPayload& document);

}  // namespace qb::print
