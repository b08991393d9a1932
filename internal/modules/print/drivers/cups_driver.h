#pragma once

#include <memory>
#include <string>

#include "internal/clock/clock.h"
#include "internal/logging/logger.h"
#include "internal/modules/print/drivers/printer_driver.h"

namespace qb::print {

// The CUPS command-line tools the driver runs; a name without "/" is looked
// up in PATH. The CUPS tools find their scheduler through CUPS_SERVER, and
// the job requests through ipptool (query and cancel) address the same one.
struct CUPSTools {
  std::string lp = "lp";
  std::string lpstat = "lpstat";
  std::string ipptool = "ipptool";
};

// The driver over the operating system's CUPS tools. It keeps no state
// between calls and may be used from any number of tasks at once. Jobs are
// followed and controlled only while the scheduler shows them under the
// name they were submitted with.
class CUPSDriver final : public PrinterDriver, public TrackedPrinterDriver, public HoldablePrinterDriver {
 public:
  // The clock stamps each status it reads and must outlive the driver.
  CUPSDriver(logging::Logger logger, clock::Clock& clock, CUPSTools tools = {});

  // The logger the shell passed in; the driver itself writes nothing.
  const logging::Logger& Logger() const { return logger_; }

  [[nodiscard]] Result<std::vector<PrinterInfo>> Discover(const Context& ctx) override;
  std::string ID() const override;
  ::qb::Status Print(const Context& ctx, std::string_view address, std::span<const std::uint8_t> data,
                     const PrintOpts& opts) override;
  ::qb::Status PrintPDF(const Context& ctx, std::string_view address, std::span<const std::uint8_t> data,
                        const PrintOpts& opts) override;
  ::qb::Status PrintRaw(const Context& ctx, std::string_view address, std::span<const std::uint8_t> data,
                        const PrintOpts& opts) override;
  // Never fails: every failure is an offline status with its reason.
  [[nodiscard]] Result<PrinterStatus> Status(const Context& ctx, std::string_view address) override;

  ::qb::Status CancelJob(const Context& ctx, std::string_view address, std::string_view ref) override;
  [[nodiscard]] Result<std::string> JobStatus(const Context& ctx, std::string_view address, std::string_view ref) override;
  [[nodiscard]] Result<std::string> PrintTracked(const Context& ctx, std::string_view address, std::span<const std::uint8_t> data,
                                   const PrintOpts& opts) override;
  [[nodiscard]] Result<FoundJob> FindJob(const Context& ctx, std::string_view address,
                                         std::string_view document) override;

  ::qb::Status HoldJob(const Context& ctx, std::string_view address, std::string_view ref) override;
  ::qb::Status ResumeJob(const Context& ctx, std::string_view address, std::string_view ref) override;

 private:
  ::qb::Status controlJob(const Context& ctx, std::string_view address, std::string_view ref,
                          std::string_view action);

  logging::Logger logger_;
  clock::Clock& clock_;
  CUPSTools tools_;
};

std::shared_ptr<CUPSDriver> NewCUPSDriver(logging::Logger logger, clock::Clock& clock);
// The driver of this platform: the CUPS driver.
std::shared_ptr<PrinterDriver> NewDefaultDriver(logging::Logger logger, clock::Clock& clock);

}  // namespace qb::print
