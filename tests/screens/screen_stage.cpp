#include "tests/screens/screen_stage.h"

#include <stdlib.h>

#include <string>

#include "internal/clock/task_pool.h"
#include "internal/store/migrate.h"
#include "internal/store/sqlite_store.h"
#include "internal/ui/components/type_scale.h"
#include "internal/ui/shell/app_window.h"
#include "internal/ui/shell/placeholder.h"
#include "internal/ui/mode_screen/mode_screen.h"
#include "internal/ui/shell/screens.h"
#include "internal/ui/shell/settings_rows.h"
#include "internal/ui/toolkit/window.h"

namespace qb::screens {
namespace {

constexpr ScreenScene kScenes[] = {
    {"tools-dashboard", {1280, 800}, "tools", "dashboard"},
    {"tools-printers", {1280, 800}, "tools", "printers"},
    {"checkout", {1280, 800}, "checkout", "checkout"},
};

constexpr ModeScene kModeScenes[] = {
    {"mode", {1280, 800}, ""},
    {"mode-last-used", {1280, 800}, "checkout"},
    {"mode-narrow", {480, 800}, ""},
    {"mode-narrow-last-used", {480, 800}, "tools"},
};

}  // namespace

std::span<const ScreenScene> Scenes() { return kScenes; }
std::span<const ModeScene> ModeScenes() { return kModeScenes; }

Result<std::unique_ptr<ScreenStage>> ScreenStage::Open(toolkit::Point sizeDp, float density) {
  std::unique_ptr<ScreenStage> stage(new ScreenStage());
  std::error_code ec;
  std::string folder = (std::filesystem::temp_directory_path(ec) / "qb-screens-XXXXXX").string();
  if (ec || ::mkdtemp(folder.data()) == nullptr) return Fail("screen stage folder: cannot be made");
  stage->dir_ = folder;
  auto opened = store::Open((stage->dir_ / "brenk.db").string(), logging::Discard());
  if (!opened) return FailWrap(opened.error(), "open database");
  stage->db_ = std::move(*opened);
  if (auto migrated = store::RunMigrations(Context::Background(), stage->db_->DB(), logging::Discard()); !migrated) {
    return FailWrap(migrated.error(), "migrate");
  }
  auto theme = shell::NewQuarnTheme(std::string(shell::kLightMode));
  if (!theme) return Fail(theme.error());
  stage->theme_ = std::move(*theme);
  components::PreloadKitFonts(stage->theme_->Fonts(), {density, density});
  auto window = toolkit::Window::New(
      {.sizeDp = sizeDp, .offscreen = true, .density = density, .clock = &stage->clock_, .logger = logging::Discard()},
      stage->theme_->Fonts());
  if (!window) return FailWrap(window.error(), "open window");
  stage->window_ = std::move(*window);
  return stage;
}

shell::AppWindowParts ScreenStage::Parts() {
  shell::AppWindowParts parts;
  parts.host = window_.get();
  parts.theme = theme_.get();
  parts.store = db_;
  parts.clock = &clock_;
  parts.version = "0.0.0";
  parts.startTime = clock_.Now();
  return parts;
}

Result<std::unique_ptr<ScreenStage>> ScreenStage::New(toolkit::Point sizeDp, float density) {
  auto stage = Open(sizeDp, density);
  if (!stage) return stage;
  // No sign-in module and no mode screen: the main layout at once.
  auto& s = **stage;
  s.app_ = std::make_unique<shell::AppWindow>(s.Parts());
  for (const shell::ScreenInfo& screen : shell::kScreens) {
    s.app_->RegisterPanel(std::make_shared<shell::PlaceholderPanel>(screen));
  }
  return stage;
}

Result<std::unique_ptr<ScreenStage>> ScreenStage::NewMode(const ModeScene& scene, float density) {
  auto stage = Open(scene.sizeDp, density);
  if (!stage) return stage;
  auto& s = **stage;
  if (!scene.lastMode.empty()) {
    if (auto written = shell::SettingsRows(*s.db_).Write(mode_screen::kLastModeKey, scene.lastMode); !written) {
      return Fail(written.error());
    }
  }
  s.writes_ = std::make_unique<clock::TaskPool>(1, 4);
  shell::AppWindowParts parts = s.Parts();
  parts.modeScreen = mode_screen::NewModeScreen(s.db_, *s.window_, logging::Discard(), *s.writes_);
  s.app_ = std::make_unique<shell::AppWindow>(std::move(parts));
  return stage;
}

ScreenStage::~ScreenStage() {
  app_.reset();
  if (writes_) writes_->Stop();
  window_.reset();
  db_.reset();
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

Result<print::Image> ScreenStage::Shoot(const ScreenScene& scene, bool dark) {
  app_->setThemeMode(std::string(dark ? shell::kDarkMode : shell::kLightMode));
  app_->handleModeSwitch(std::string(scene.mode));
  auto layout = [&](toolkit::Context& ctx) { app_->layoutFrame(ctx); };
  // The first frame enters the mode; then the screen, once it has slid in.
  if (auto entered = window_->Capture(layout); !entered) return entered;
  app_->switchPanel(scene.screenID);
  if (auto shown = window_->Capture(layout); !shown) return shown;
  clock_.Advance(std::chrono::seconds(1));
  return window_->Capture(layout);
}

Result<print::Image> ScreenStage::ShootMode(bool dark) {
  app_->setThemeMode(std::string(dark ? shell::kDarkMode : shell::kLightMode));
  auto layout = [&](toolkit::Context& ctx) { app_->layoutFrame(ctx); };
  if (auto first = window_->Capture(layout); !first) return first;
  clock_.Advance(std::chrono::seconds(1));
  return window_->Capture(layout);
}

}  // namespace qb::screens
