#pragma once

#include <cstdint>
#include <memory>

#include "internal/base/error.h"
#include "internal/ui/components/palette.h"
#include "internal/ui/shell/theme/theme_mode.h"
#include "internal/ui/toolkit/theme.h"

namespace qb::toolkit {
class FontRegistry;
struct FontFaces;
enum class FontBaking : std::uint8_t;
}  // namespace qb::toolkit

namespace qb::shell {

// The window's one theme: the toolkit theme every screen draws with, the
// kit's palette of the current mode and the mode. It owns the fonts the
// toolkit theme points at, so it stays where it was made.
class QuarnTheme {
 public:
  QuarnTheme(const QuarnTheme&) = delete;
  QuarnTheme& operator=(const QuarnTheme&) = delete;
  ~QuarnTheme();

  toolkit::Theme Toolkit;
  components::Palette Quarn;
  ThemeMode Mode;

  // The dark palette for exactly "dark", the light one otherwise; screens
  // follow from the next frame, since the kit reads the mode off the
  // toolkit theme's background.
  void applyMode(const ThemeMode& mode);

  toolkit::FontRegistry& Fonts() { return *fonts_; }

 private:
  friend Result<std::unique_ptr<QuarnTheme>> NewQuarnTheme(const ThemeMode&, const toolkit::FontFaces&,
                                                           toolkit::FontBaking);
  friend std::unique_ptr<QuarnTheme> DefaultQuarnTheme(const ThemeMode&);
  explicit QuarnTheme(std::unique_ptr<toolkit::FontRegistry> fonts);

  std::unique_ptr<toolkit::FontRegistry> fonts_;
};

// The theme over the kit's embedded faces, baking fonts in the background
// as the window does. Fails, and makes no theme, when a face file does not
// parse: "parse <name> font: <cause>".
[[nodiscard]] Result<std::unique_ptr<QuarnTheme>> NewQuarnTheme(const ThemeMode& mode);
// When NewQuarnTheme fails: the toolkit's own faces as they are, unchecked,
// with the palette of `mode`.
std::unique_ptr<QuarnTheme> DefaultQuarnTheme(const ThemeMode& mode);
// The same over other faces, baked as `baking` says.
[[nodiscard]] Result<std::unique_ptr<QuarnTheme>> NewQuarnTheme(const ThemeMode& mode, const toolkit::FontFaces& faces,
                                                                toolkit::FontBaking baking);

}  // namespace qb::shell
