#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "internal/clock/clock.h"
#include "internal/logging/logger.h"
#include "internal/ui/dashboard/dashboard_stats.h"

namespace qb::print {
class JobRepo;
class PrinterRepo;
}  // namespace qb::print

namespace qb::dashboard {

struct Figures {
  int printerCount = 0;
  dashJobStats jobStats;

  friend bool operator==(const Figures&, const Figures&) = default;
};

// The dashboard's figures and the reads that make them. Any thread may
// reload; the figures are handed over under the lock, and a reload that
// started before the last one stored keeps nothing.
class FigureSource {
 public:
  // The clock gives the current date of today's count.
  FigureSource(std::shared_ptr<print::PrinterRepo> printers, std::shared_ptr<print::JobRepo> jobs,
               clock::Clock& clock, logging::Logger logger);

  // The printer list, the 50 most recent label jobs and today's count. A read
  // that fails is logged and leaves its figures as they were.
  void refreshStats();
  Figures Current() const;

 private:
  std::shared_ptr<print::PrinterRepo> printers_;
  std::shared_ptr<print::JobRepo> jobs_;
  clock::Clock& clock_;
  logging::Logger logger_;

  mutable std::mutex mu_;
  Figures figures_;             // guarded by mu_
  std::uint64_t started_ = 0;   // guarded by mu_
  std::uint64_t stored_ = 0;    // guarded by mu_: the generation of figures_
};

}  // namespace qb::dashboard
