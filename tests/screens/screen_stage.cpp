#include "tests/screens/screen_stage.h"

#include <stdlib.h>

#include <string>

#include "internal/store/migrate.h"
#include "internal/store/sqlite_store.h"
#include "internal/ui/components/type_scale.h"
#include "internal/ui/shell/app_window.h"
#include "internal/ui/shell/placeholder.h"
#include "internal/ui/shell/screens.h"
#include "internal/ui/toolkit/window.h"

namespace qb::screens {
namespace {

constexpr ScreenScene kScenes[] = {
    {"tools-dashboard", {1280, 800}, "tools", "dashboard"},
    {"tools-printers", {1280, 800}, "tools", "printers"},
    {"checkout", {1280, 800}, "checkout", "checkout"},
};

}  // namespace

std::span<const ScreenScene> Scenes() { return kScenes; }

Result<std::unique_ptr<ScreenStage>> ScreenStage::New(toolkit::Point sizeDp, float density) {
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

  // No sign-in module and no mode screen: the main layout at once.
  shell::AppWindowParts parts;
  parts.host = stage->window_.get();
  parts.theme = stage->theme_.get();
  parts.store = stage->db_;
  parts.clock = &stage->clock_;
  parts.version = "0.0.0";
  parts.startTime = stage->clock_.Now();
  stage->app_ = std::make_unique<shell::AppWindow>(std::move(parts));
  for (const shell::ScreenInfo& screen : shell::kScreens) {
    stage->app_->RegisterPanel(std::make_shared<shell::PlaceholderPanel>(screen));
  }
  return stage;
}

ScreenStage::~ScreenStage() {
  app_.reset();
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

}  // namespace qb::screens
