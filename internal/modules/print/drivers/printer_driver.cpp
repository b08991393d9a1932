/*
 * Defines the shared sentinel errors and finds a driver's optional tracking and holding interfaces
 * with dynamic_cast, so the object's own class decides what it supports and a null driver gives
 * null.
 */
#include "internal/modules/print/drivers/printer_driver.h"

namespace qb::print {

const Error ErrPDFUnsupported = Error::Sentinel("direct PDF printing is not supported by this driver");
const Error ErrRawUnsupported = Error::Sentinel("raw pass-through printing is not supported by this driver");
const Error ErrNotAccepting = Error::Sentinel("printer queue is not accepting jobs");

TrackedPrinterDriver* AsTracked(PrinterDriver* driver) { return dynamic_cast<TrackedPrinterDriver*>(driver); }

HoldablePrinterDriver* AsHoldable(PrinterDriver* driver) { return dynamic_cast<HoldablePrinterDriver*>(driver); }

}  // namespace qb::print
