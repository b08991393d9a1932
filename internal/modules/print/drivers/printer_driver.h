#pragma once

// The printer driver every print path goes through, with its optional job
// tracking and holding. The types live in qb::print because the whole print
// pipeline (spoolers, ledger, print service, screens) passes them around.

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/context.h"
#include "internal/base/error.h"

namespace qb::print {

// What every submission carries.
struct PrintOpts {
  std::string DocumentName{};  // the job name the operating system shows
  int Copies = 0;            // below 1 is printed once
  double LabelWidth = 0;     // media width in mm; 0 or less when unset
  double LabelHeight = 0;    // media height in mm; 0 or less when unset
  int DPI = 0;               // resolution of the submitted image; 0 or less when unset
  int ImageHeight = 0;       // the submitted image's height in pixels; 0 or less when unknown
};

// One print queue that a discovery found.
struct PrinterInfo {
  std::string Name{};  // the queue name, used as the printer's address
  std::string Driver{};  // the ID of the driver that found it
  bool IsDefault = false;
  bool IsOnline = false;
  std::vector<std::string> Capabilities{};
};

// The state of one queue at one moment.
struct PrinterStatus {
  bool Online = false;
  bool PaperOut = false;
  std::string Error{};  // why the queue is not usable; empty when it is
  std::chrono::system_clock::time_point LastSeen{};
};

// The payload of "printer.status.changed".
struct PrinterStatusEvent {
  std::string PrinterID{};
  PrinterStatus Status{};
};

// A driver declines a document kind with one of these (callers test with Is).
extern const Error ErrPDFUnsupported;  // "direct PDF printing is not supported by this driver"
extern const Error ErrRawUnsupported;  // "raw pass-through printing is not supported by this driver"
// The queue refused the document, so no job was made; it may be sent again.
extern const Error ErrNotAccepting;  // "printer queue is not accepting jobs"

// Every driver. The context bounds the external work of each call. An
// address is the operating system's queue name of the printer.
class PrinterDriver {
 public:
  virtual ~PrinterDriver() = default;

  // The queues the operating system offers.
  virtual Result<std::vector<PrinterInfo>> Discover(const Context& ctx) = 0;
  virtual std::string ID() const = 0;
  // Prints a PNG image.
  virtual ::qb::Status Print(const Context& ctx, std::string_view address, std::span<const std::uint8_t> data,
                             const PrintOpts& opts) = 0;
  virtual ::qb::Status PrintPDF(const Context& ctx, std::string_view address, std::span<const std::uint8_t> data,
                                const PrintOpts& opts) = 0;
  // Sends printer-language bytes (ZPL) unchanged.
  virtual ::qb::Status PrintRaw(const Context& ctx, std::string_view address, std::span<const std::uint8_t> data,
                                const PrintOpts& opts) = 0;
  virtual Result<PrinterStatus> Status(const Context& ctx, std::string_view address) = 0;
};

// A driver that can follow the jobs it submitted. A job reference is an
// opaque text that PrintTracked returns and callers hand back unchanged.
// A job found in a queue under its document name.
struct FoundJob {
  std::string ref;  // "" when the queue shows no such job
  // The scheduler still waits for the job's document: its hand-over was cut
  // before the document was whole, and nothing of it can have printed.
  bool incoming = false;
};

class TrackedPrinterDriver {
 public:
  virtual ~TrackedPrinterDriver() = default;

  virtual ::qb::Status CancelJob(const Context& ctx, std::string_view address, std::string_view ref) = 0;
  // "submitted", "processing", "completed", "cancelled", "failed", or
  // "unconfirmed" when the scheduler answers with no usable state; a query
  // that gets no answer is an error.
  virtual Result<std::string> JobStatus(const Context& ctx, std::string_view address, std::string_view ref) = 0;
  // Prints a PNG image and returns its job reference, or "" when the
  // scheduler's answer named no job.
  virtual Result<std::string> PrintTracked(const Context& ctx, std::string_view address,
                                           std::span<const std::uint8_t> data, const PrintOpts& opts) = 0;
  // The job submitted to the queue under `document`, found by that name
  // among the queue's jobs, finished ones included; an empty reference when
  // the queue shows none. For a submission whose answer was lost.
  virtual Result<FoundJob> FindJob(const Context& ctx, std::string_view address, std::string_view document) = 0;
};

// A driver that can hold its jobs in the operating system's queue.
class HoldablePrinterDriver {
 public:
  virtual ~HoldablePrinterDriver() = default;

  virtual ::qb::Status HoldJob(const Context& ctx, std::string_view address, std::string_view ref) = 0;
  virtual ::qb::Status ResumeJob(const Context& ctx, std::string_view address, std::string_view ref) = 0;
};

// The optional faces of a driver, found at run time; null when it lacks them.
TrackedPrinterDriver* AsTracked(PrinterDriver* driver);
HoldablePrinterDriver* AsHoldable(PrinterDriver* driver);

}  // namespace qb::print
