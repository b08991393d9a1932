#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "internal/clock/task_runner.h"
#include "internal/logging/logger.h"
#include "internal/ui/components/inputs/toggle.h"
#include "internal/ui/panels/hardware/scale_actions.h"
#include "internal/ui/panels/hardware/staged_work.h"
#include "internal/ui/shell/window/panel.h"
#include "internal/ui/toolkit/clickable.h"
#include "internal/ui/toolkit/text/editor.h"
#include "internal/ui/toolkit/window/window_host.h"

namespace qb::scale {
class Module;
}

namespace qb::hardware {

// What the shell builds the screen from; everything outlives the screen and
// the tasks it starts.
struct ScaleParts {
  std::shared_ptr<scale::Module> module;  // absent: the screen says it is missing
  toolkit::WindowHost* window = nullptr;
  clock::TaskRunner* tasks = nullptr;   // test reads, the manual weight, tare and zero
  clock::TaskRunner* writes = nullptr;  // saving rewrites the configuration, one write at a time
  logging::Logger logger = logging::Discard();
};

// Hardware → Scale: the counter scale's settings and a test bench for it.
// The editors take the saved settings on the first frame and keep what is
// typed after that. Each action runs off the frame with the texts as they
// were at the click, one at a time: clicks are dropped until its outcome is
// applied at the start of a later frame.
class ScalePanel final : public shell::Panel {
 public:
  explicit ScalePanel(ScaleParts parts);
  ScalePanel(const ScalePanel&) = delete;
  ScalePanel& operator=(const ScalePanel&) = delete;

  std::string ID() const override { return "scale"; }
  std::string Icon() const override { return "scale"; }
  std::string Title() const override { return "Hardware → Scale"; }
  toolkit::Dimensions Layout(toolkit::Context& ctx, const toolkit::Theme& theme) override;

  // What the screen shows, for its tests.
  const std::string& lastStatus() const { return lastStatus_; }
  const std::string& lastError() const { return lastError_; }
  bool busy() const { return work_.Busy(); }

 private:
  void loadDefaults();
  void applyOutcome();
  void handleClicks(const toolkit::Context& ctx);
  // Clears the last error and runs `action` on `runner`.
  void start(clock::TaskRunner& runner, const std::string& name, std::function<ScaleOutcome()> action);

  toolkit::Dimensions layoutForm(toolkit::Context& ctx, const toolkit::Theme& theme);
  toolkit::Dimensions layoutEditorRow(toolkit::Context& ctx, const toolkit::Theme& theme, std::string_view label,
                                      toolkit::Editor& editor, std::string_view hint);
  toolkit::Dimensions layoutRow(toolkit::Context& ctx, const toolkit::Theme& theme, std::string_view label,
                                toolkit::Widget control);
  toolkit::Dimensions layoutActions(toolkit::Context& ctx, const toolkit::Theme& theme);
  toolkit::Dimensions layoutBanner(toolkit::Context& ctx, const toolkit::Theme& theme);
  // When the scale last answered, and how it last failed.
  toolkit::Dimensions layoutHealth(toolkit::Context& ctx, const toolkit::Theme& theme);

  std::shared_ptr<scale::Module> module_;
  toolkit::WindowHost& window_;
  clock::TaskRunner& tasks_;
  clock::TaskRunner& writes_;
  logging::Logger logger_;

  components::Toggle enabled_;
  toolkit::Editor protocol_, port_, tare_, weight_, unit_;
  toolkit::Clickable saveBtn_, readBtn_, manualBtn_, tareBtn_, zeroBtn_;
  std::string lastStatus_;
  std::string lastError_;
  bool loaded_ = false;
  StagedWork<ScaleOutcome> work_;
};

}  // namespace qb::hardware
