#include "internal/modules/print/render/fonts.h"

namespace qb::print {

std::string_view fontName(Font font) {
  switch (font) {
    case Font::kInterRegular: return "Inter-Regular";
    case Font::kInterBold: return "Inter-Bold";
    case Font::kNotoSans: return "NotoSans-Regular";
  }
  return "unknown font";
}

FontFiles embeddedFontFiles() {
  const embed::FileTree& tree = EmbeddedFonts();
  // The build embeds exactly these files, so Find cannot come back empty.
  auto data = [&](std::string_view path) { return tree.Find(path)->data; };
  return {data("Inter-Regular.otf"), data("Inter-Bold.otf"), data("NotoSans-Regular.ttf")};
}

}  // namespace qb::print
