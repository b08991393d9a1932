/*
 * Compares a printer's Type exactly, so an empty or unknown type supports neither kind.
 */
#include "internal/modules/print/printer.h"

namespace qb::print {

bool Printer::SupportsLabel() const { return Type == kPrinterTypeLabel || Type == kPrinterTypeBoth; }

bool Printer::SupportsReceipt() const { return Type == kPrinterTypeReceipt || Type == kPrinterTypeBoth; }

}  // namespace qb::print
