#pragma once

#include <filesystem>
#include <memory>
#include <span>
#include <string_view>

#include "internal/base/error.h"
#include "internal/clock/fake_clock.h"
#include "internal/modules/print/render/image.h"
#include "internal/ui/toolkit/geometry.h"

namespace qb::shell {
class AppWindow;
class QuarnTheme;
}  // namespace qb::shell
namespace qb::store {
class SQLiteStore;
}
namespace qb::toolkit {
class Window;
}

// Screens as the window shows them, for looking at and for screenshot tests.
namespace qb::screens {

// One screen shown in the main layout, in a mode.
struct ScreenScene {
  std::string_view name;
  toolkit::Point sizeDp;
  std::string_view mode;      // the sidebar's table
  std::string_view screenID;  // the active screen
};

std::span<const ScreenScene> Scenes();

// The real window on SDL's offscreen driver with the shell in it, over a
// migrated database of its own; every screen is a placeholder until its own
// screen is registered here.
class ScreenStage {
 public:
  [[nodiscard]] static Result<std::unique_ptr<ScreenStage>> New(toolkit::Point sizeDp, float density);
  ~ScreenStage();

  // The scene in the light or dark palette, once its page entry has settled.
  [[nodiscard]] Result<print::Image> Shoot(const ScreenScene& scene, bool dark);

  shell::QuarnTheme& Theme() { return *theme_; }

 private:
  ScreenStage() = default;

  std::filesystem::path dir_;
  std::shared_ptr<store::SQLiteStore> db_;
  std::unique_ptr<shell::QuarnTheme> theme_;
  clock::FakeClock clock_;
  std::unique_ptr<toolkit::Window> window_;
  std::unique_ptr<shell::AppWindow> app_;
};

}  // namespace qb::screens
