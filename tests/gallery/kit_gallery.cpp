// Renders the kit's gallery scenes offscreen and saves them as PNG files:
//   kit_gallery --out DIR [--density D] [--scene NAME]...
// writes DIR/<scene>-light.png and DIR/<scene>-dark.png for each scene (all
// scenes when none is named).
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "internal/ui/components/type_scale.h"
#include "internal/ui/toolkit/text/font_registry.h"
#include "internal/ui/toolkit/window/screenshot.h"
#include "tests/gallery/scenes.h"

// Parses the arguments, then draws each chosen scene twice, light before dark, saving one PNG per
// pass and printing its path. Bad arguments return 2 before anything is drawn; a failed capture or
// save returns 1 at once, and files already written stay in place.
int main(int argc, char** argv) {
  using namespace qb;
  std::string out = ".";
  float density = 2;
  std::vector<const gallery::Scene*> chosen;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    // Testing `i + 1 < argc` first keeps `argv[++i]` in range: a flag given last, with no value,
    // falls through to the usage message.
    if (i + 1 < argc && arg == "--out") {
      out = argv[++i];
    } else if (i + 1 < argc && arg == "--density") {
      density = std::strtof(argv[++i], nullptr);
    } else if (i + 1 < argc && arg == "--scene") {
      const gallery::Scene* s = gallery::FindScene(argv[++i]);
      if (s == nullptr) {
        std::cerr << "unknown scene " << argv[i] << "\n";
        return 2;
      }
      chosen.push_back(s);
    } else {
      std::cerr << "usage: kit_gallery --out DIR [--density D] [--scene NAME]...\n";
      return 2;
    }
  }
  // strtof yields 0 for text that is not a number. Written as a negated test, this also catches
  // NaN, which `density <= 0` would let through.
  if (!(density > 0)) density = 1;
  if (chosen.empty()) {
    // The pointers stay valid because the span covers a table with static storage.
    for (const gallery::Scene& s : gallery::Scenes()) chosen.push_back(&s);
  }
  std::error_code ec;
  std::filesystem::create_directories(out, ec);
  toolkit::FontRegistry fonts(toolkit::EmbeddedFaces(), toolkit::FontBaking::kInBackground);
  components::PreloadKitFonts(fonts, {density, density});
  for (const gallery::Scene* scene : chosen) {
    for (bool dark : {false, true}) {
      toolkit::Theme theme = gallery::ThemeFor(dark, fonts);
      // A scene with `drawImages` is drawn through it, since only this form of callback is handed
      // the texture store; the others use plain `draw`.
      auto image = scene->drawImages != nullptr
                       ? toolkit::CaptureOffscreen(scene->sizeDp, density, fonts,
                                                   [&](toolkit::Context& ctx, toolkit::TextureStore& textures) {
                                                     scene->drawImages(ctx, theme, textures);
                                                   })
                       : toolkit::CaptureOffscreen(scene->sizeDp, density, fonts,
                                                   [&](toolkit::Context& ctx) { scene->draw(ctx, theme); });
      if (!image) {
        std::cerr << scene->name << ": " << image.error().Message() << "\n";
        return 1;
      }
      std::string path = (std::filesystem::path(out) / (std::string(scene->name) + (dark ? "-dark.png" : "-light.png"))).string();
      if (auto saved = toolkit::SavePNG(*image, path); !saved) {
        std::cerr << saved.error().Message() << "\n";
        return 1;
      }
      std::cout << path << "\n";
    }
  }
  return 0;
}
