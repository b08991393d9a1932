/*
 * Builds themes along two paths: NewQuarnTheme parses the face files first and can fail, while
 * DefaultQuarnTheme skips that check. Both then call applyMode before handing the theme out, since
 * the constructor sets up the fonts and no palette.
 */
#include "internal/ui/shell/theme/theme.h"

#include "internal/ui/shell/theme/theme_faces.h"
#include "internal/ui/toolkit/text/font_registry.h"

namespace qb::shell {

QuarnTheme::QuarnTheme(std::unique_ptr<toolkit::FontRegistry> fonts) : fonts_(std::move(fonts)) {
  Toolkit.fonts = fonts_.get();
}

// Defined here because the header only declares FontRegistry, and unique_ptr needs the complete
// type to delete it.
QuarnTheme::~QuarnTheme() = default;

void QuarnTheme::applyMode(const ThemeMode& mode) {
  Mode = mode;
  Quarn = mode == kDarkMode ? components::DarkPalette() : components::LightPalette();
  // Converted from Quarn, so it must follow the line that sets it.
  Toolkit.palette = components::ToolkitPalette(Quarn);
}

Result<std::unique_ptr<QuarnTheme>> NewQuarnTheme(const ThemeMode& mode) {
  return NewQuarnTheme(mode, toolkit::EmbeddedFaces(), toolkit::FontBaking::kInBackground);
}

std::unique_ptr<QuarnTheme> DefaultQuarnTheme(const ThemeMode& mode) {
  std::unique_ptr<QuarnTheme> theme(new QuarnTheme(
      std::make_unique<toolkit::FontRegistry>(toolkit::EmbeddedFaces(), toolkit::FontBaking::kInBackground)));
  theme->applyMode(mode);
  return theme;
}

Result<std::unique_ptr<QuarnTheme>> NewQuarnTheme(const ThemeMode& mode, const toolkit::FontFaces& faces,
                                                  toolkit::FontBaking baking) {
  // Checked before the registry is built, so a failure leaves nothing half made.
  if (Result<std::size_t> parsed = ParseFaceFiles(ThemeFaceFiles(faces)); !parsed) {
    return Fail(parsed.error());
  }
  std::unique_ptr<QuarnTheme> theme(new QuarnTheme(std::make_unique<toolkit::FontRegistry>(faces, baking)));
  theme->applyMode(mode);
  return theme;
}

}  // namespace qb::shell
