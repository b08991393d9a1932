#pragma once

// Readers of the CUPS tools' text output, in the C locale's wording.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/error.h"
#include "internal/modules/print/drivers/printer_driver.h"

namespace qb::print {

inline constexpr std::string_view kOSDriverID = "os_driver";

// A "printer …" line of lpstat, after its first 8 bytes, split into the
// queue name and the rest (state words) at the first of " is ", " disabled"
// or " now printing " found after the name; nothing when none is.
struct PrinterLine {
  std::string_view name;
  std::string_view remainder;
};
std::optional<PrinterLine> splitPrinterLine(std::string_view rest);

// The queues of `lpstat -p -d`, in output order, with no default marked.
std::vector<PrinterInfo> parseLpstatPrinters(std::string_view output);
// The "system default destination: " of `lpstat -p -d`, if any.
std::optional<std::string> parseLpstatDefault(std::string_view output);
// Both, with the driver ID set and the default marked.
std::vector<PrinterInfo> parseLpstat(std::string_view output);
// Whether `lpstat -p -d` says that the scheduler has no queues at all (it
// then exits 1).
bool lpstatHasNoDestinations(std::string_view output);

// One queue's state from `lpstat -p <address>`; LastSeen is left unset.
PrinterStatus parseLpstatStatus(std::string_view output, std::string_view address);

// The response's "status-code" in ipptool's listing, as it reads there:
// "client-error-not-found (Job #9 does not exist.)".
std::optional<std::string> parseIPPStatusCode(std::string_view output);
// Whether ipptool's listing shows the job under exactly this name.
bool cupsJobNameMatches(std::string_view output, std::string_view document);
// A job of a Get-Jobs listing that may be the one of a given name.
struct IPPJobCandidate {
  std::int64_t number = 0;
  bool named = false;  // listed under the name; else listed without any name
};
// The jobs of ipptool's Get-Jobs listing that may be the one named exactly
// `document`, newest first: the newest listed under that name, after those
// newer ones listed with no name at all (the scheduler leaves the name out of
// a finished job until it reads that job back from its files). Empty when
// no job can be it.
std::vector<IPPJobCandidate> parseIPPJobCandidates(std::string_view output, std::string_view document);
// The scheduler answered without a job-state this driver knows.
extern const Error ErrJobStateUnavailable;  // "job state unavailable"

// The driver's state word for the first recognised job-state in ipptool's
// listing; ErrJobStateUnavailable without one.
Result<std::string> parseIPPJobState(std::string_view output);

// Whether ipptool's listing gives the job the reason "job-incoming": the
// scheduler still waits for its document.
bool parseIPPJobIncoming(std::string_view output);

// The error of a command that could not start because the tool is missing.
bool isNotFound(const Error& error);

}  // namespace qb::print
