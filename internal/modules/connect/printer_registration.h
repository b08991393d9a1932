#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "internal/modules/connect/endpoints/endpoint_records.h"
#include "internal/modules/print/printer.h"

// How this till's printers are announced to the backend's printer registry:
// one registration per address, with the kind of printer and the way it is
// reached read from its name, driver and address.
namespace qb::connect {

// The printers that share one address (a label and a receipt printer on one
// queue), registered as one.
struct PrinterGroup {
  std::string Address;                   // trimmed
  std::vector<print::Printer> Printers;  // in list order; the first represents the group
};

// Groups by trimmed address in order of first occurrence; printers without an
// address are left out.
std::vector<PrinterGroup> GroupByAddress(const std::vector<print::Printer>& printers);

// "a4" when the name, driver and address mention "a4" or "pdf" in any letter
// case, else "thermal".
std::string DerivePrinterType(std::string_view name, std::string_view driver, std::string_view address);

// "ipp" for ipp://, ipps://, http:// and https:// addresses; "tcp" for
// socket:// and tcp:// ones and a bare host:port; else "usb".
std::string DeriveConnection(std::string_view trimmed_address);

// What the group's representative registers.
RegisterPrinterRequest RegistrationFor(const PrinterGroup& group);

// 32 lower-case hexadecimal characters naming what identifies a registration:
// the name, address, type and connection sent, and the paired store and
// device. The driver is not part of it.
std::string RegistrationHash(const RegisterPrinterRequest& request, std::string_view store_id,
                             std::string_view device_id);

}  // namespace qb::connect
