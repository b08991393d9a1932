/*
 * Builds themes from the embedded fonts and checks the palette each mode text selects, the font
 * files behind them and the errors a bad file gives. Colours are compared both in the shell's
 * palette and in the kit's, since screens read them through either. The last test needs no theme:
 * it runs the three mode text rules side by side over the same inputs.
 */
#include "internal/ui/shell/theme/theme.h"

#include <gtest/gtest.h>

#include <vector>

#include "internal/ui/shell/theme/theme_faces.h"
#include "internal/ui/toolkit/text/font_registry.h"

namespace qb::shell {
namespace {

using components::Palette;
using toolkit::FontBaking;
using toolkit::FontFaces;

// A failed build is recorded here and comes back as null, so a caller has to assert on the pointer
// before using it.
std::unique_ptr<QuarnTheme> ThemeOver(const ThemeMode& mode, const FontFaces& faces = toolkit::EmbeddedFaces()) {
  auto theme = NewQuarnTheme(mode, faces, FontBaking::kBetweenFrames);
  EXPECT_TRUE(theme) << theme.error().Message();
  return theme ? std::move(*theme) : nullptr;
}

// Compares a sample of colours rather than the whole palette. The two contrast colours are
// literals because they are the same in light and dark.
void ExpectColours(const QuarnTheme& theme, const Palette& palette) {
  EXPECT_EQ(theme.Quarn.Background, palette.Background);
  EXPECT_EQ(theme.Quarn.SidebarHover, palette.SidebarHover);
  EXPECT_EQ(theme.Toolkit.palette.bg, palette.Background);
  EXPECT_EQ(theme.Toolkit.palette.fg, palette.TextPrimary);
  EXPECT_EQ(theme.Toolkit.palette.contrastBg, toolkit::Rgb(0x8B5CF6));
  EXPECT_EQ(theme.Toolkit.palette.contrastFg, toolkit::Rgb(0xFFFFFF));
  // Every screen finds the same palette through the kit.
  EXPECT_EQ(components::PaletteFor(theme.Toolkit).TextSecondary, palette.TextSecondary);
}

TEST(ThemeTest, OnlyExactlyDarkGivesTheDarkPaletteAndTheModeIsKept) {
  struct Case {
    const char* mode;
    bool dark;
  } cases[] = {{"light", false}, {"dark", true}, {"Dark", false}, {"", false}, {"blue", false}};
  // An unknown mode is drawn light but not rewritten: "blue" gets the light palette while Mode
  // still reads "blue".
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    std::unique_ptr<QuarnTheme> theme = ThemeOver(c.mode);
    ASSERT_NE(theme, nullptr);
    EXPECT_EQ(theme->Mode, c.mode);
    ExpectColours(*theme, c.dark ? components::DarkPalette() : components::LightPalette());
    EXPECT_EQ(theme->Toolkit.textSize, 16);
    EXPECT_EQ(theme->Toolkit.fonts, &theme->Fonts());
  }
}

TEST(ThemeTest, ApplyModeSwitchesBackAndForthOnTheSameFonts) {
  auto made = NewQuarnTheme("light");  // the window's form: embedded faces, background baking
  ASSERT_TRUE(made) << made.error().Message();
  QuarnTheme& theme = **made;
  // Taken before the switches: the kit has to hold this same registry after both, so changing
  // colours does not load fonts again.
  toolkit::FontRegistry* fonts = theme.Toolkit.fonts;
  theme.applyMode("dark");
  EXPECT_EQ(theme.Mode, "dark");
  ExpectColours(theme, components::DarkPalette());
  theme.applyMode("light");
  ExpectColours(theme, components::LightPalette());
  EXPECT_EQ(theme.Toolkit.fonts, fonts);
}

TEST(ThemeTest, ParsesTheSeventeenFacesInOrder) {
  const std::vector<NamedFace> files = ThemeFaceFiles(toolkit::EmbeddedFaces());
  std::vector<std::string> names;
  for (const NamedFace& f : files) names.push_back(f.name);
  EXPECT_EQ(names, (std::vector<std::string>{
                       "Public Sans Regular", "Public Sans Medium", "Public Sans SemiBold", "Public Sans Bold",
                       "Schibsted Grotesk Regular", "Schibsted Grotesk Medium", "Schibsted Grotesk SemiBold",
                       "Schibsted Grotesk Bold", "Schibsted Grotesk ExtraBold", "JetBrains Mono Regular",
                       "JetBrains Mono Medium", "JetBrains Mono SemiBold", "JetBrains Mono Bold",
                       "Noto Sans Regular", "Noto Sans Symbols", "Noto Sans Symbols 2", "Noto Sans Math"}));
  Result<std::size_t> parsed = ParseFaceFiles(files);
  ASSERT_TRUE(parsed) << parsed.error().Message();
  // 4 Public Sans, 5 Schibsted Grotesk, 4 JetBrains Mono and 4 Noto files make 17, so the face
  // count equals the file count.
  EXPECT_EQ(*parsed, 17u);
}

TEST(ThemeTest, AFaceThatDoesNotParseFailsTheThemeWithItsName) {
  // Opens like an OpenType file and ends after six bytes. It is static so that the captureless
  // lambdas below, stored as plain function pointers, can name it.
  static constexpr std::byte kNotAFont[] = {std::byte{'O'}, std::byte{'T'}, std::byte{'T'}, std::byte{'O'},
                                            std::byte{0}, std::byte{1}};
  struct Case {
    const char* name;
    void (*corrupt)(FontFaces&);
  } cases[] = {
      {"parse Public Sans Medium font: ", [](FontFaces& f) { f.body[1].data = kNotAFont; }},
      {"parse Noto Sans Math font: ", [](FontFaces& f) { f.fallbacks[3] = {}; }},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case, so that the damage of the first does not fail the second under
    // the wrong name.
    FontFaces faces = toolkit::EmbeddedFaces();
    c.corrupt(faces);
    auto theme = NewQuarnTheme("dark", faces, FontBaking::kBetweenFrames);
    ASSERT_FALSE(theme);
    const std::string& message = theme.error().Message();
    EXPECT_TRUE(message.starts_with(c.name)) << message;
    // The prefix alone would pass the check above; a longer message shows that a cause was
    // appended.
    EXPECT_GT(message.size(), std::string_view(c.name).size()) << "the cause follows";
  }
}

TEST(ThemeModeTest, ToggleStoredAndConfiguredModes) {
  struct Case {
    std::string_view text;
    ThemeMode toggled;
    std::optional<ThemeMode> stored;
    ThemeMode configured;
  } cases[] = {
      {"light", "dark", "light", "light"},
      {"dark", "light", "dark", "dark"},
      {"Dark", "light", std::nullopt, "light"},
      {"LIGHT", "light", std::nullopt, "light"},
      {"", "light", std::nullopt, "light"},
      {" dark", "light", std::nullopt, "light"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ToggledMode(c.text), c.toggled);
    EXPECT_EQ(StoredMode(c.text), c.stored);
    EXPECT_EQ(ConfiguredMode(c.text), c.configured);
  }
}

}  // namespace
}  // namespace qb::shell
