/*
 * Blankness only steers the choice; the chosen text is returned with its surrounding spaces.
 */
#include "internal/modules/print/receipt/receipt_payload.h"
#include "internal/utf8/white_space.h"

namespace qb::print {

std::string ReceiptPayload::OrderReference() const {
  if (!utf8::IsBlank(OrderNumber)) return OrderNumber;
  if (!utf8::IsBlank(OrderID)) return OrderID;
  return {};
}

}  // namespace qb::print
