// Renders the shell's screens offscreen and saves them as PNG files:
//   screens_gallery --out DIR [--density D]
// writes DIR/<scene>-light.png and DIR/<scene>-dark.png for each scene of
// every screen and of the sidebar, and the tray icon badged for one order and
// for ten (tray-badge-1.png, tray-badge-9plus.png).
#include <cstdlib>
#include <fstream>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <string_view>

#include "internal/ui/toolkit/screenshot.h"
#include "internal/ui/tray/tray_badge.h"
#include "tests/screens/banner_scenes.h"
#include "tests/screens/check_in_qr_scenes.h"
#include "tests/screens/confirm_stage.h"
#include "tests/screens/duties_stage.h"
#include "tests/screens/hardware_scenes.h"
#include "tests/screens/incoming_scenes.h"
#include "tests/screens/mealplan_scenes.h"
#include "tests/screens/label_scenes.h"
#include "tests/screens/lookup_stage.h"
#include "tests/screens/print_attention_scenes.h"
#include "tests/screens/history_scenes.h"
#include "tests/screens/printers_scenes.h"
#include "tests/screens/register_overlays.h"
#include "tests/screens/screen_stage.h"
#include "tests/screens/settings_stage.h"
#include "tests/screens/offline_stage.h"
#include "tests/screens/orders_stage.h"
#include "tests/screens/tabs_stage.h"
#include "tests/screens/till_stage.h"
#include "tests/screens/void_center_scenes.h"

int main(int argc, char** argv) {
  using namespace qb;
  std::string out = ".";
  float density = 2;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (i + 1 < argc && arg == "--out") {
      out = argv[++i];
    } else if (i + 1 < argc && arg == "--density") {
      density = std::strtof(argv[++i], nullptr);
    } else {
      std::cerr << "usage: screens_gallery --out DIR [--density D]\n";
      return 2;
    }
  }
  if (!(density > 0)) density = 1;
  std::error_code ec;
  std::filesystem::create_directories(out, ec);
  using Shoot = std::function<Result<print::Image>(bool dark)>;
  // Saves the scene in both palettes; false after an error.
  auto save = [&](std::string_view name, const Shoot& shoot) {
    for (bool dark : {false, true}) {
      auto image = shoot(dark);
      if (!image) {
        std::cerr << name << ": " << image.error().Message() << "\n";
        return false;
      }
      const std::string path =
          (std::filesystem::path(out) / (std::string(name) + (dark ? "-dark.png" : "-light.png"))).string();
      if (auto saved = toolkit::SavePNG(*image, path); !saved) {
        std::cerr << saved.error().Message() << "\n";
        return false;
      }
      std::cout << path << "\n";
    }
    return true;
  };
  for (const screens::ScreenScene& scene : screens::Scenes()) {
    auto stage = screens::ScreenStage::New(scene.sizeDp, density);
    if (!stage) {
      std::cerr << stage.error().Message() << "\n";
      return 1;
    }
    if (!save(scene.name, [&](bool dark) { return (*stage)->Shoot(scene, dark); })) return 1;
  }
  for (auto scenes : {screens::RegisterScenes(), screens::RegisterFootScenes(), screens::RegisterOverlayScenes(),
                      screens::RegisterVoidScenes()}) {
    for (const screens::RegisterScene& scene : scenes) {
      auto stage = screens::ScreenStage::NewRegister(scene, density);
      if (!stage) {
        std::cerr << stage.error().Message() << "\n";
        return 1;
      }
      const screens::ScreenScene shown{scene.name, scene.sizeDp, "checkout", "checkout"};
      if (!save(scene.name, [&](bool dark) { return (*stage)->Shoot(shown, dark); })) return 1;
    }
  }
  for (auto scenes : {screens::WizardScenes(), screens::WizardPaymentScenes()}) {
    for (const screens::WizardScene& scene : scenes) {
      auto stage = screens::ScreenStage::NewWizard(scene, density);
      if (!stage) {
        std::cerr << stage.error().Message() << "\n";
        return 1;
      }
      const screens::ScreenScene shown{scene.name, {1280, 900}, "checkout", "checkout"};
      if (!save(scene.name, [&](bool dark) { return (*stage)->Shoot(shown, dark); })) return 1;
    }
  }
  for (const screens::ScanScene& scene : screens::ScanScenes()) {
    auto stage = screens::ScreenStage::NewScan(scene, density);
    if (!stage) {
      std::cerr << stage.error().Message() << "\n";
      return 1;
    }
    const screens::ScreenScene shown{scene.name, {1280, 900}, "checkout", "checkout"};
    if (!save(scene.name, [&](bool dark) { return (*stage)->Shoot(shown, dark); })) return 1;
  }
  for (const screens::ConfirmScene& scene : screens::ConfirmScenes()) {
    auto stage = screens::ConfirmStage::New(scene, density);
    if (!stage) {
      std::cerr << stage.error().Message() << "\n";
      return 1;
    }
    if (!save(scene.name, [&](bool dark) { return (*stage)->Shoot(dark); })) return 1;
  }
  auto voidCardStage = screens::ScreenStage::NewVoidCards(density);
  if (!voidCardStage) {
    std::cerr << voidCardStage.error().Message() << "\n";
    return 1;
  }
  for (const screens::VoidCardScene& scene : screens::VoidCardScenes()) {
    if (!save(scene.name, [&](bool dark) { return (*voidCardStage)->ShootVoidCards(scene, dark); })) return 1;
  }
  for (const screens::VoidCenterScene& scene : screens::VoidCenterScenes()) {
    auto stage = screens::ScreenStage::New(scene.sizeDp, density);
    if (!stage) {
      std::cerr << stage.error().Message() << "\n";
      return 1;
    }
    if (!save(scene.name, [&](bool dark) { return screens::ShootVoidCenter(**stage, scene, dark); })) return 1;
  }
  for (const screens::CheckInQRScene& scene : screens::CheckInQRScenes()) {
    auto stage = screens::ScreenStage::New(screens::kCheckInQRSceneDp, density);
    if (!stage) {
      std::cerr << stage.error().Message() << "\n";
      return 1;
    }
    if (!save(scene.name, [&](bool dark) { return screens::ShootCheckInQR(**stage, scene, dark); })) return 1;
  }
  for (const screens::PrintAttentionScene& scene : screens::PrintAttentionScenes()) {
    auto stage = screens::ScreenStage::New({760, 520}, density);
    if (!stage) {
      std::cerr << stage.error().Message() << "\n";
      return 1;
    }
    if (!save(scene.name, [&](bool dark) { return screens::ShootPrintAttention(**stage, scene, dark); })) return 1;
  }
  for (const screens::ModeScene& scene : screens::ModeScenes()) {
    auto stage = screens::ScreenStage::NewMode(scene, density);
    if (!stage) {
      std::cerr << stage.error().Message() << "\n";
      return 1;
    }
    if (!save(scene.name, [&](bool dark) { return (*stage)->ShootMode(dark); })) return 1;
  }
  for (const screens::PairingScene& scene : screens::PairingScenes()) {
    auto stage = screens::ScreenStage::NewPairing(scene, {1280, 960}, density);
    if (!stage) {
      std::cerr << stage.error().Message() << "\n";
      return 1;
    }
    if (!save(scene.name, [&](bool dark) { return (*stage)->ShootPairing(dark); })) return 1;
  }
  auto printersStage = screens::PrintersStage::New(density);
  if (!printersStage) {
    std::cerr << printersStage.error().Message() << "\n";
    return 1;
  }
  for (const screens::PrintersScene& scene : screens::PrintersScenes()) {
    auto shots = (*printersStage)->Shoot(scene);
    if (!shots) {
      std::cerr << scene.name << ": " << shots.error().Message() << "\n";
      return 1;
    }
    if (!save(scene.name, [&](bool dark) { return Result<print::Image>(dark ? shots->dark : shots->light); })) return 1;
  }
  auto labelStage = screens::LabelStage::New(density);
  if (!labelStage) {
    std::cerr << labelStage.error().Message() << "\n";
    return 1;
  }
  for (const screens::LabelScene& scene : screens::LabelScenes()) {
    auto shots = (*labelStage)->Shoot(scene);
    if (!shots) {
      std::cerr << scene.name << ": " << shots.error().Message() << "\n";
      return 1;
    }
    if (!save(scene.name, [&](bool dark) { return Result<print::Image>(dark ? shots->dark : shots->light); })) return 1;
  }
  auto historyStage = screens::HistoryStage::New(density);
  if (!historyStage) {
    std::cerr << historyStage.error().Message() << "\n";
    return 1;
  }
  for (const screens::HistoryScene& scene : screens::HistoryScenes()) {
    auto shots = (*historyStage)->Shoot(scene);
    if (!shots) {
      std::cerr << scene.name << ": " << shots.error().Message() << "\n";
      return 1;
    }
    if (!save(scene.name, [&](bool dark) { return Result<print::Image>(dark ? shots->dark : shots->light); })) return 1;
  }
  for (const screens::SignInScene& scene : screens::SignInScenes()) {
    auto stage = screens::ScreenStage::NewSignIn(scene, {1280, 960}, density);
    if (!stage) {
      std::cerr << scene.name << ": " << stage.error().Message() << "\n";
      return 1;
    }
    if (!save(scene.name, [&](bool dark) { return (*stage)->ShootSignIn(dark); })) return 1;
  }
  for (const screens::SettingsScene& scene : screens::SettingsScenes()) {
    auto stage = screens::SettingsStage::New(scene, density);
    if (!stage) {
      std::cerr << stage.error().Message() << "\n";
      return 1;
    }
    if (!save(scene.name, [&](bool dark) { return (*stage)->Shoot(dark); })) return 1;
  }
  for (const screens::LookupScene& scene : screens::LookupScenes()) {
    auto stage = screens::LookupStage::New(scene, density);
    if (!stage) {
      std::cerr << stage.error().Message() << "\n";
      return 1;
    }
    if (!save(scene.name, [&](bool dark) { return (*stage)->Shoot(dark); })) return 1;
  }
  auto sidebarStage = screens::ScreenStage::NewSidebar(density);
  if (!sidebarStage) {
    std::cerr << sidebarStage.error().Message() << "\n";
    return 1;
  }
  for (const screens::SidebarScene& scene : screens::SidebarScenes()) {
    if (!save(scene.name, [&](bool dark) { return (*sidebarStage)->ShootSidebar(scene, dark); })) return 1;
  }
  // A stage for each palette: a repaint of only what animates (the
  // spinners, the shimmer) would keep the other palette around them.
  for (const screens::IncomingScene& scene : screens::IncomingScenes()) {
    auto shoot = [&](bool dark) -> Result<print::Image> {
      auto stage = screens::IncomingStage::New(scene, density);
      if (!stage) return Fail(stage.error());
      return (*stage)->Shoot(dark);
    };
    if (!save(scene.name, shoot)) return 1;
  }
  // A stage for each palette, as for the Incoming Orders screen.
  for (const screens::MealPlanScene& scene : screens::MealPlanScenes()) {
    auto shoot = [&](bool dark) -> Result<print::Image> {
      auto stage = screens::MealPlanStage::New(scene, density);
      if (!stage) return Fail(stage.error());
      return (*stage)->Shoot(dark);
    };
    if (!save(scene.name, shoot)) return 1;
  }
  for (const screens::BannerScene& scene : screens::BannerScenes()) {
    auto shoot = [&](bool dark) -> Result<print::Image> {
      auto stage = screens::BannerStage::New(scene, density);
      if (!stage) return Fail(stage.error());
      return (*stage)->Shoot(dark);
    };
    if (!save(scene.name, shoot)) return 1;
  }
  for (const screens::TillScene& scene : screens::TillScenes()) {
    auto shoot = [&](bool dark) -> Result<print::Image> {
      auto stage = screens::TillStage::New(scene, density);
      if (!stage) return Fail(stage.error());
      return (*stage)->Shoot(dark);
    };
    if (!save(scene.name, shoot)) return 1;
  }
  for (const screens::OrdersScene& scene : screens::OrdersScenes()) {
    auto shoot = [&](bool dark) -> Result<print::Image> {
      auto stage = screens::OrdersStage::New(scene, density);
      if (!stage) return Fail(stage.error());
      return (*stage)->Shoot(dark);
    };
    if (!save(scene.name, shoot)) return 1;
  }
  for (const screens::OfflineScene& scene : screens::OfflineScenes()) {
    auto shoot = [&](bool dark) -> Result<print::Image> {
      auto stage = screens::OfflineStage::New(scene, density);
      if (!stage) return Fail(stage.error());
      return (*stage)->Shoot(dark);
    };
    if (!save(scene.name, shoot)) return 1;
  }
  for (const screens::TabsScene& scene : screens::TabsScenes()) {
    auto shoot = [&](bool dark) -> Result<print::Image> {
      auto stage = screens::TabsStage::New(scene, density);
      if (!stage) return Fail(stage.error());
      return (*stage)->Shoot(dark);
    };
    if (!save(scene.name, shoot)) return 1;
  }
  for (const screens::DutiesScene& scene : screens::DutiesScenes()) {
    auto shoot = [&](bool dark) -> Result<print::Image> {
      auto stage = screens::DutiesStage::New(scene, density);
      if (!stage) return Fail(stage.error());
      return (*stage)->Shoot(dark);
    };
    if (!save(scene.name, shoot)) return 1;
  }
  for (const screens::HardwareScene& scene : screens::HardwareScenes()) {
    auto stage = screens::HardwareStage::New(scene, density);
    if (!stage) {
      std::cerr << scene.name << ": " << stage.error().Message() << "\n";
      return 1;
    }
    auto shots = (*stage)->Shoot();
    if (!shots) {
      std::cerr << scene.name << ": " << shots.error().Message() << "\n";
      return 1;
    }
    if (!save(scene.name, [&](bool dark) { return Result<print::Image>(dark ? shots->dark : shots->light); })) return 1;
  }
  tray::BadgeIcons badges(tray::trayIconPNG());
  for (const auto& [count, name] : {std::pair{1, "tray-badge-1.png"}, std::pair{10, "tray-badge-9plus.png"}}) {
    const std::vector<std::uint8_t> png = badges.TrayIconWithBadge(count);
    const std::string path = (std::filesystem::path(out) / name).string();
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    if (!file) {
      std::cerr << path << ": cannot be written\n";
      return 1;
    }
    std::cout << path << "\n";
  }
  return 0;
}
