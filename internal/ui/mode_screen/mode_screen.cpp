/*
 * Keeps the mode screen's state apart from its drawing: the stored rows are read once at
 * construction, a choice is handed out once, and writes are queued. A choice updates memory first
 * and then queues both rows, so the UI thread does not wait for the database; a write that fails
 * is logged and the state in memory stays.
 */
#include "internal/ui/mode_screen/mode_screen.h"

#include <utility>

#include "internal/modules/telemetry/safe_go.h"
#include "internal/store/store.h"
#include "internal/ui/shell/window/settings_rows.h"

namespace qb::mode_screen {

ModeScreen::ModeScreen(std::shared_ptr<store::Store> db, toolkit::WindowHost& window, logging::Logger logger,
                       clock::TaskRunner& writes)
    : db_(std::move(db)), logger_(std::move(logger)), writes_(writes), logo_(window) {
  rememberCheck_.Label = "Remember my selection";
  rememberCheck_.LabelSp = 13;
  entryFX_.Reset(0);  // the first frame rises from below
  if (db_ == nullptr) return;
  shell::SettingsRows rows(*db_);
  lastMode_ = rows.Read(kLastModeKey).value_or("");
  if (rows.Read(kRememberModeKey) == "true") {
    remembered_ = true;
    rememberCheck_.Value = true;
    // A stored "true" without a stored mode ticks the box but leaves nothing pending, so the
    // screen is shown.
    if (!lastMode_.empty()) chosen_ = lastMode_;
  }
}

std::shared_ptr<ModeScreen> NewModeScreen(std::shared_ptr<store::Store> db, toolkit::WindowHost& window,
                                          logging::Logger logger, clock::TaskRunner& writes) {
  return std::make_shared<ModeScreen>(std::move(db), window, std::move(logger), writes);
}

std::string ModeScreen::Chosen() { return std::exchange(chosen_, {}); }

void ModeScreen::Reset() {
  // lastMode_ is left alone, so the badge stays on the previous mode after a reset.
  chosen_.clear();
  remembered_ = false;
  rememberCheck_.Value = false;
  persistRemember(false);
}

void ModeScreen::choose(std::string_view mode) {
  chosen_ = mode;
  persistLastMode(chosen_);
  persistRemember(rememberCheck_.Value);
}

void ModeScreen::persistLastMode(const shell::AppMode& mode) {
  if (db_ == nullptr) return;
  lastMode_ = mode;
  persist(kLastModeKey, mode, "failed to persist last mode");
}

void ModeScreen::persistRemember(bool remember) {
  if (db_ == nullptr) return;
  persist(kRememberModeKey, remember ? "true" : "false", "failed to persist remember mode");
}

// The task holds the database, the logger and the value only: it may run
// after the screen is gone.
void ModeScreen::persist(std::string_view key, std::string value, std::string_view failure) {
  // key and failure are captured as views and must point at storage that outlives the task; the
  // callers pass constants and literals. The value is owned by the task.
  auto write = [db = db_, logger = logger_, key, value = std::move(value), failure] {
    if (auto written = shell::SettingsRows(*db).Write(key, value); !written) {
      logger.Warn(failure, {{"error", written.error()}});
    }
  };
  if (auto started = telemetry::SafeGo(writes_, logger_, "mode_screen.persist", std::move(write)); !started) {
    logger_.Warn(failure, {{"error", started.error()}});
  }
}

}  // namespace qb::mode_screen
