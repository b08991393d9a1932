/*
 * Turns saved configuration texts into the label screen's choices and queues changed choices for
 * saving. Reading has no error result: an unusable text falls back to a default, part by part.
 * Writing goes through one private path that hands a self-contained task to the serial runner and
 * logs a failure either to start the task or to store the value. The mode texts must match what
 * the reader compares against, so both change together.
 */
#include "internal/ui/panels/print/label/label_choices.h"

#include <charconv>
#include <optional>

#include "internal/modules/telemetry/safe_go.h"

namespace qb::print_panels {

namespace {

// The saved whole number when it lies within [low, high].
std::optional<int> savedWithin(const config::Provider& cfg, std::string_view key, int low, int high) {
  const std::string text = cfg.GetString(key);
  int value = 0;
  // The parse must use up the whole text, so "12 " or "3x" counts as unusable, as do empty text
  // and a number too large for int.
  const auto [end, failed] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (failed != std::errc() || end != text.data() + text.size() || value < low || value > high) return std::nullopt;
  return value;
}

}  // namespace

LabelChoices ReadLabelChoices(const config::Provider& cfg, std::chrono::year_month_day today) {
  LabelChoices choices;
  const std::string batch = cfg.GetString(kBatchModeKey);
  choices.batchMode =
      batch == "new" ? BatchMode::kNew : (batch == "existing" ? BatchMode::kExisting : BatchMode::kNone);
  choices.includePrintDate = cfg.GetString(kIncludePrintDateKey) != "false";
  choices.showPrice = cfg.GetString(kShowPriceKey) != "false";
  choices.dateMode = cfg.GetString(kDateModeKey) == "custom" ? DateMode::kCustom : DateMode::kToday;
  const int year = static_cast<int>(today.year());
  choices.day = savedWithin(cfg, kDateDayKey, 1, 31).value_or(static_cast<int>(static_cast<unsigned>(today.day())));
  choices.month =
      savedWithin(cfg, kDateMonthKey, 1, 12).value_or(static_cast<int>(static_cast<unsigned>(today.month())));
  // The range moves with the current year: in 2027 it is 2027 to 2032, so a saved 2026 gives 2027.
  choices.year = savedWithin(cfg, kDateYearKey, year, year + kDateYearsAhead).value_or(year);
  return choices;
}

std::string_view BatchModeText(BatchMode mode) {
  switch (mode) {
    case BatchMode::kExisting:
      return "existing";
    case BatchMode::kNew:
      return "new";
    case BatchMode::kNone:
      break;
  }
  return "none";
}

std::string_view DateModeText(DateMode mode) { return mode == DateMode::kCustom ? "custom" : "today"; }

LabelChoiceWrites::LabelChoiceWrites(std::shared_ptr<config::Provider> cfg, clock::TaskRunner& serial,
                                     logging::Logger logger)
    : cfg_(std::dynamic_pointer_cast<config::WritableProvider>(std::move(cfg))),
      serial_(serial),
      logger_(std::move(logger)) {}

void LabelChoiceWrites::persistToggle(std::string key, bool value) {
  write(std::move(key), value ? "true" : "false", "persist toggle");
}

void LabelChoiceWrites::persistString(std::string key, std::string value) {
  write(std::move(key), std::move(value), "persist string");
}

void LabelChoiceWrites::write(std::string key, std::string value, const char* failure) {
  if (!cfg_) return;
  // The task copies what it needs, so it doesn't depend on this object when it runs. The key is
  // copied rather than moved because the start-failure log below still reads it.
  auto task = [cfg = cfg_, logger = logger_, key, value = std::move(value), failure] {
    if (Status set = cfg->Set(key, value); !set) logger.Error(failure, {{"key", key}, {"error", set.error()}});
  };
  if (Status started = telemetry::SafeGo(serial_, logger_, "label.persist", std::move(task)); !started) {
    logger_.Error(failure, {{"key", key}, {"error", started.error()}});
  }
}

}  // namespace qb::print_panels
