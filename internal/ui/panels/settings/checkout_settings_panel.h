#pragma once

#include <memory>
#include <string>

#include "internal/clock/task_runner.h"
#include "internal/config/provider.h"
#include "internal/logging/logger.h"
#include "internal/ui/components/inputs/toggle.h"
#include "internal/ui/shell/window/panel.h"
#include "internal/ui/toolkit/layout/list.h"

namespace qb::settings {

// What the shell builds the screen from; everything outlives the screen and
// the writes it hands on.
struct CheckoutSettingsParts {
  std::shared_ptr<config::WritableProvider> cfg;  // absent: the switch shows off and writes nothing
  logging::Logger logger = logging::Discard();
  clock::TaskRunner* writes = nullptr;  // one task at a time, in order
};

// The checkout mode's own settings page: whether the register's cart shows
// the Dine-in / Takeaway picker. The switch is read once, on the first
// frame, and each change is written off the frame; a failed write is logged
// and the switch keeps its new position.
class CheckoutSettingsPanel final : public shell::Panel {
 public:
  explicit CheckoutSettingsPanel(CheckoutSettingsParts parts);

  std::string ID() const override { return "checkout_settings"; }
  std::string Icon() const override { return ""; }
  std::string Title() const override { return "Checkout Settings"; }
  toolkit::Dimensions Layout(toolkit::Context& ctx, const toolkit::Theme& theme) override;

  bool serviceTypeEnabled() const { return serviceTypeToggle_.Value; }

 private:
  void handleEvents();
  toolkit::Dimensions layoutServiceTypeRow(toolkit::Context& ctx, const toolkit::Theme& theme);

  std::shared_ptr<config::WritableProvider> cfg_;
  logging::Logger logger_;
  clock::TaskRunner& writes_;
  components::Toggle serviceTypeToggle_;
  toolkit::List formList_;
  bool initialized_ = false;
};

}  // namespace qb::settings
