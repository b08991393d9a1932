// Renders the shell's screens offscreen and saves them as PNG files:
//   screens_gallery --out DIR [--density D] [--size WxH] [--scene NAME]
// writes DIR/<scene>-light.png and DIR/<scene>-dark.png for each scene of
// every screen and of the sidebar (at its own size, or in a window of W x H
// dp; only the scene NAME when given), and the tray icon badged for one
// order and for ten (tray-badge-1.png, tray-badge-9plus.png).
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "internal/ui/toolkit/window/screenshot.h"
#include "internal/ui/tray/tray_badge.h"
#include "tests/screens/scene_catalogue.h"

int main(int argc, char** argv) {
  using namespace qb;
  std::string out = ".";
  float density = 2;
  std::optional<toolkit::Point> size;
  std::string only;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (i + 1 < argc && arg == "--out") {
      out = argv[++i];
    } else if (i + 1 < argc && arg == "--density") {
      density = std::strtof(argv[++i], nullptr);
    } else if (toolkit::Point wh; i + 1 < argc && arg == "--size" &&
                                  std::sscanf(argv[i + 1], "%dx%d", &wh.x, &wh.y) == 2) {
      size = wh;
      ++i;
    } else if (i + 1 < argc && arg == "--scene") {
      only = argv[++i];
    } else {
      std::cerr << "usage: screens_gallery --out DIR [--density D] [--size WxH] [--scene NAME]\n";
      return 2;
    }
  }
  if (!(density > 0)) density = 1;
  std::error_code ec;
  std::filesystem::create_directories(out, ec);
  using screens::Shoot;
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
  for (const screens::CataloguedScene& scene : screens::SceneCatalogue()) {
    if (!only.empty() && scene.name != only) continue;
    auto shoot = scene.stage(screens::StageLook(density, size, {}));
    if (!shoot) {
      std::cerr << scene.name << ": " << shoot.error().Message() << "\n";
      return 1;
    }
    if (!save(scene.name, *shoot)) return 1;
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
