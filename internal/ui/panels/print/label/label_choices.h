#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "internal/clock/task_runner.h"
#include "internal/config/provider.h"
#include "internal/logging/logger.h"
#include "internal/ui/panels/print/label/label_form.h"

// The Print Label screen's choices that outlast a run: read once when the
// screen is built, written each time staff change one.
namespace qb::print_panels {

inline constexpr std::string_view kBatchModeKey = "print.batch_mode";
inline constexpr std::string_view kIncludePrintDateKey = "print.include_print_date";
inline constexpr std::string_view kShowPriceKey = "print.show_price";
inline constexpr std::string_view kDateModeKey = "print.date_mode";
inline constexpr std::string_view kDateDayKey = "print.date_day";
inline constexpr std::string_view kDateMonthKey = "print.date_month";
inline constexpr std::string_view kDateYearKey = "print.date_year";

// How many years after the current one the year stepper offers.
inline constexpr int kDateYearsAhead = 5;

struct LabelChoices {
  BatchMode batchMode = BatchMode::kNone;
  bool includePrintDate = true;
  bool showPrice = true;
  DateMode dateMode = DateMode::kToday;
  int day = 1, month = 1, year = 2000;
};

// The saved choices; a missing or unusable value takes its default, and a
// date part outside its stepper's range takes today's (the store's date).
LabelChoices ReadLabelChoices(const config::Provider& cfg, std::chrono::year_month_day today);

// The saved texts of the two modes.
std::string_view BatchModeText(BatchMode mode);
std::string_view DateModeText(DateMode mode);

// Writes the choices, one task at a time on `serial` in the order they were
// asked for, never on the caller's thread. A configuration that cannot be
// written takes nothing; a failed write is logged at error level.
class LabelChoiceWrites {
 public:
  LabelChoiceWrites(std::shared_ptr<config::Provider> cfg, clock::TaskRunner& serial, logging::Logger logger);

  // "true" or "false"; a failure logs "persist toggle".
  void persistToggle(std::string key, bool value);
  // A failure logs "persist string".
  void persistString(std::string key, std::string value);

 private:
  void write(std::string key, std::string value, const char* failure);

  std::shared_ptr<config::WritableProvider> cfg_;  // null: not writable
  clock::TaskRunner& serial_;
  logging::Logger logger_;
};

}  // namespace qb::print_panels
