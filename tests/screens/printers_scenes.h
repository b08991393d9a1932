#pragma once

#include <memory>
#include <span>
#include <string_view>

#include "tests/screens/stage_look.h"
#include "internal/base/error.h"
#include "internal/modules/print/render/image.h"

namespace qb::shell::testing {
class HeldTasks;
}

namespace qb::screens {

// The Printers screen in one state, as the window shows it in tools mode.
struct PrintersScene {
  std::string_view name;
  bool printers = true;         // one printer of each type and status stored
  std::string_view form;        // "add", "edit" or none
  std::string_view type;        // the type chosen in the form, or edited
  bool errors = false;          // Save pressed on the empty add form
  bool confirmDelete = false;   // the first printer's deletion asked
  int banner = -1;              // none, or hosted (0, 1: no) by distributed (0, 2: no)
};

std::span<const PrintersScene> PrintersScenes();

// The scene in the light and in the dark palette.
struct PrintersShots {
  print::Image light;
  print::Image dark;
};

class ScreenStage;
struct ScreenScene;

// The scene in both palettes, each shot followed by the work its frames
// handed to `tasks`.
[[nodiscard]] Result<PrintersShots> ShootBothPalettes(ScreenStage& stage, const ScreenScene& scene,
                                                      shell::testing::HeldTasks& tasks);

class PrintersParts;

// The Printers screen in the main layout of one window, made again for each
// scene over the same database, whose printers the scene sets.
class PrintersStage {
 public:
  [[nodiscard]] static Result<std::unique_ptr<PrintersStage>> New(const StageLook& look);
  ~PrintersStage();

  [[nodiscard]] Result<PrintersShots> Shoot(const PrintersScene& scene);

 private:
  PrintersStage() = default;

  std::unique_ptr<PrintersParts> parts_;
};

}  // namespace qb::screens
