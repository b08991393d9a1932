// Renders the shell's screens offscreen and saves them as PNG files:
//   screens_gallery --out DIR [--density D]
// writes DIR/<scene>-light.png and DIR/<scene>-dark.png for each scene.
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>

#include "internal/ui/toolkit/screenshot.h"
#include "tests/screens/screen_stage.h"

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
  for (const screens::ScreenScene& scene : screens::Scenes()) {
    auto stage = screens::ScreenStage::New(scene.sizeDp, density);
    if (!stage) {
      std::cerr << stage.error().Message() << "\n";
      return 1;
    }
    for (bool dark : {false, true}) {
      auto image = (*stage)->Shoot(scene, dark);
      if (!image) {
        std::cerr << scene.name << ": " << image.error().Message() << "\n";
        return 1;
      }
      const std::string path =
          (std::filesystem::path(out) / (std::string(scene.name) + (dark ? "-dark.png" : "-light.png"))).string();
      if (auto saved = toolkit::SavePNG(*image, path); !saved) {
        std::cerr << saved.error().Message() << "\n";
        return 1;
      }
      std::cout << path << "\n";
    }
  }
  return 0;
}
