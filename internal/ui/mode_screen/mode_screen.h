#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "internal/clock/task_runner.h"
#include "internal/logging/logger.h"
#include "internal/ui/brand/logo.h"
#include "internal/ui/components/inputs/check_box.h"
#include "internal/ui/components/motion.h"
#include "internal/ui/shell/navigation/app_mode.h"
#include "internal/ui/shell/window/gate_screens.h"
#include "internal/ui/toolkit/clickable.h"

namespace qb::store {
class Store;
}
namespace qb::toolkit {
class WindowHost;
}

namespace qb::mode_screen {

// The device-local rows the screen keeps in the settings table.
inline constexpr std::string_view kLastModeKey = "ui.last_mode";
inline constexpr std::string_view kRememberModeKey = "ui.remember_mode";

// The first screen of the window: what this terminal is used for, checkout
// or tools. It reports a choice and remembers it; a remembered choice is
// pending from construction, so the window never draws the screen. UI
// thread only, except the settings writes, which run on `writes`.
class ModeScreen final : public shell::ModeChoiceScreen {
 public:
  // `db` may be null: nothing is read or written. `writes` runs its tasks
  // one at a time in the order given, so that a later write of a row always
  // lands after an earlier one; it outlives the tasks handed to it.
  ModeScreen(std::shared_ptr<store::Store> db, toolkit::WindowHost& window, logging::Logger logger,
             clock::TaskRunner& writes);

  std::string Chosen() override;
  void Reset() override;
  toolkit::Dimensions Layout(toolkit::Context& ctx, const toolkit::Theme& theme) override;

  // The mode "Last used" marks, "" for none.
  const std::string& lastMode() const { return lastMode_; }
  bool remembered() const { return remembered_; }
  bool rememberTicked() const { return rememberCheck_.Value; }

  // The two settings writes, started in order on `writes`.
  void persistLastMode(const shell::AppMode& mode);
  void persistRemember(bool remember);

 private:
  void persist(std::string_view key, std::string value, std::string_view failure);
  void choose(std::string_view mode);
  toolkit::Dimensions layoutCard(toolkit::Context& ctx, const toolkit::Theme& theme, bool narrow);
  toolkit::Dimensions layoutFooter(toolkit::Context& ctx, const toolkit::Theme& theme, bool narrow);

  std::shared_ptr<store::Store> db_;
  logging::Logger logger_;
  clock::TaskRunner& writes_;
  brand::Logo logo_;
  toolkit::Clickable checkoutBtn_, toolsBtn_;
  components::InteractionMotion checkoutFX_, toolsFX_;
  components::Tween entryFX_;
  std::string lastMode_;
  components::CheckBox rememberCheck_;
  bool remembered_ = false;
  shell::AppMode chosen_;
};

std::shared_ptr<ModeScreen> NewModeScreen(std::shared_ptr<store::Store> db, toolkit::WindowHost& window,
                                          logging::Logger logger, clock::TaskRunner& writes);

}  // namespace qb::mode_screen
