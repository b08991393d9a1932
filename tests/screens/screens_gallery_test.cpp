#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "internal/testsupport/testsupport.h"
#include "internal/ui/components/palette.h"
#include "internal/ui/components/tones.h"
#include "internal/ui/shell/sidebar/sidebar.h"
#include "internal/ui/shell/theme/theme.h"
#include "internal/ui/toolkit/testing/image_compare.h"
#include "internal/ui/toolkit/unit.h"
#include "tests/screens/history_scenes.h"
#include "tests/screens/label_scenes.h"
#include "tests/screens/lookup_stage.h"
#include "tests/screens/palette_gallery.h"
#include "tests/screens/printers_scenes.h"
#include "tests/screens/screen_stage.h"
#include "tests/screens/settings_stage.h"
#include "tests/screens/shot_checks.h"

namespace qb::screens {
namespace {

void ExpectNear(print::Colour got, toolkit::Color want, const char* what) {
  EXPECT_NEAR(got.r, want.r, 3) << what;
  EXPECT_NEAR(got.g, want.g, 3) << what;
  EXPECT_NEAR(got.b, want.b, 3) << what;
}

class ScreensGalleryTest : public PaletteGalleryTest {};

// Each scene: the palette's background, the sidebar's own fill and its
// divider at the width of the scene's mode, and the placeholder's title in
// the middle of the content area.
TEST_P(ScreensGalleryTest, TheMainLayoutShowsEachPlaceholderInThePalette) {
  const bool dark = GetParam();
  const float density = 2;
  const toolkit::Metric m{density, density};
  const components::Palette& p = dark ? components::kDarkPalette : components::kLightPalette;
  for (const ScreenScene& scene : Scenes()) {
    if (scene.screenID == "dashboard") continue;
    SCOPED_TRACE(scene.name);
    auto stage = ScreenStage::New(scene.sizeDp, density);
    ASSERT_TRUE(stage) << stage.error().Message();
    auto shot = (*stage)->Shoot(scene, dark);
    ASSERT_TRUE(shot) << shot.error().Message();

    const int side = m.Dp(scene.mode == "checkout" ? shell::Sidebar::kCollapsedWidthDp
                                                   : shell::Sidebar::kExpandedWidthDp);
    const int bottom = shot->Height() - 2;
    toolkit::Color divider = p.Divider;
    divider.a = static_cast<std::uint8_t>(divider.a >> 1);
    ExpectNear(shot->At(side, bottom), Over(divider, p.Background), "the divider");
    ExpectNear(shot->At(side + m.Dp(1) + 2, bottom), p.Background, "the content's background");
    ExpectNear(shot->At(side / 2, bottom), p.SidebarBg, "below the sidebar's items");

    const int middleX = (side + m.Dp(1) + shot->Width()) / 2;
    const int middleY = shot->Height() / 2;
    EXPECT_TRUE(toolkit::testing::HasInk(
        *shot, {middleX - m.Dp(60), middleY - m.Dp(30), middleX + m.Dp(60), middleY + m.Dp(30)}, p.Background))
        << "the placeholder's title";
    EXPECT_FALSE(toolkit::testing::HasInk(*shot, {side + m.Dp(40), m.Dp(40), side + m.Dp(140), m.Dp(140)},
                                          p.Background))
        << "the rest of the content is empty";
  }
}

// The mode choice card on the palette's background; a mode used last adds
// the brand's accent bar, badge and stronger tile to its card.
TEST_P(ScreensGalleryTest, TheModeScreenShowsItsCardAndMarksTheLastMode) {
  const bool dark = GetParam();
  const float density = 2;
  const components::Palette& p = dark ? components::kDarkPalette : components::kLightPalette;
  std::map<std::string, int, std::less<>> brandPixels;
  for (const ModeScene& scene : ModeScenes()) {
    SCOPED_TRACE(scene.name);
    auto stage = ScreenStage::NewMode(scene, density);
    ASSERT_TRUE(stage) << stage.error().Message();
    auto shot = (*stage)->ShootMode(dark);
    ASSERT_TRUE(shot) << shot.error().Message();
    ExpectNear(shot->At(2, 2), p.Background, "around the card");
    ExpectNear(shot->At(shot->Width() / 2, shot->Height() - 2), p.Background, "below the card");
    int& brand = brandPixels[std::string(scene.name)];
    for (int y = 0; y < shot->Height(); ++y) {
      for (int x = 0; x < shot->Width(); ++x) {
        const print::Colour c = shot->At(x, y);
        brand += c.r == components::BrandPrimary.r && c.g == components::BrandPrimary.g &&
                 c.b == components::BrandPrimary.b;
      }
    }
  }
  // The accent bar alone is 3 dp high across the card less 32 dp.
  EXPECT_GT(brandPixels["mode-last-used"], brandPixels["mode"] + 6 * 200);
  EXPECT_GT(brandPixels["mode-narrow-last-used"], brandPixels["mode-narrow"] + 6 * 200);
}

// The pairing card on the palette's background; a running attempt and a
// refused code each change what the idle card shows.
TEST_P(ScreensGalleryTest, ThePairingScreenShowsItsStatesInThePalette) {
  const bool dark = GetParam();
  const components::Palette& p = dark ? components::kDarkPalette : components::kLightPalette;
  std::map<std::string, print::Image, std::less<>> shots;
  for (const PairingScene& scene : PairingScenes()) {
    SCOPED_TRACE(scene.name);
    auto stage = ScreenStage::NewPairing(scene, {1280, 960}, 1);
    ASSERT_TRUE(stage) << stage.error().Message();
    auto shot = (*stage)->ShootPairing(dark);
    ASSERT_TRUE(shot) << shot.error().Message();
    ExpectNear(shot->At(2, 2), p.Background, "around the card");
    EXPECT_TRUE(toolkit::testing::HasInk(*shot, {540, 100, 740, 180}, p.Background)) << "the logo";
    shots.emplace(std::string(scene.name), std::move(*shot));
  }
  ASSERT_EQ(shots.size(), 3u);
  EXPECT_GT(Differing(shots.at("pairing-running"), shots.at("pairing-idle")), 500) << "code and button text";
  EXPECT_GT(Differing(shots.at("pairing-error"), shots.at("pairing-running")), 500) << "the status line";
}

// The sign-in card on the palette's background in each of its states, each
// showing something the others do not; the picker lies over the card.
TEST_P(ScreensGalleryTest, TheSignInScreenShowsEachStepInThePalette) {
  const bool dark = GetParam();
  const components::Palette& p = dark ? components::kDarkPalette : components::kLightPalette;
  std::map<std::string, print::Image, std::less<>> shots;
  for (const SignInScene& scene : SignInScenes()) {
    SCOPED_TRACE(scene.name);
    auto stage = ScreenStage::NewSignIn(scene, {1280, 960}, 1);
    ASSERT_TRUE(stage) << stage.error().Message();
    auto shot = (*stage)->ShootSignIn(dark);
    ASSERT_TRUE(shot) << shot.error().Message();
    if (scene.road != SignInScene::Road::kPickerEmpty) {
      ExpectNear(shot->At(2, 2), p.Background, "around the card");
      EXPECT_TRUE(toolkit::testing::HasInk(*shot, {560, 60, 720, 400}, p.Background)) << "the card";
    }
    shots.emplace(std::string(scene.name), std::move(*shot));
  }
  ASSERT_EQ(shots.size(), SignInScenes().size());
  // The picker's card, wider than the sign-in card, over it.
  ExpectNear(shots.at("sign-in-picker-empty").At(380, 480), p.SurfaceElevated, "the picker's card");
  for (auto [a, b] : {std::pair{"sign-in-phone", "sign-in-email"}, std::pair{"sign-in-error", "sign-in-email"},
                      std::pair{"sign-in-code-typed", "sign-in-code"}, std::pair{"sign-in-verifying", "sign-in-code-typed"},
                      std::pair{"sign-in-stores-headed", "sign-in-stores"}}) {
    EXPECT_GT(Differing(shots.at(a), shots.at(b)), 200) << a << " against " << b;
  }
}

// The dashboard's header and cards, and figures that change what the cards
// show.
TEST_P(ScreensGalleryTest, TheDashboardShowsItsHeaderAndItsFigures) {
  const bool dark = GetParam();
  const float density = 2;
  const toolkit::Metric m{density, density};
  const components::Palette& p = dark ? components::kDarkPalette : components::kLightPalette;
  std::vector<print::Image> shots;
  for (const ScreenScene& scene : Scenes()) {
    if (scene.screenID != "dashboard") continue;
    SCOPED_TRACE(scene.name);
    auto stage = ScreenStage::New(scene.sizeDp, density);
    ASSERT_TRUE(stage) << stage.error().Message();
    auto shot = (*stage)->Shoot(scene, dark);
    ASSERT_TRUE(shot) << shot.error().Message();
    const int side = m.Dp(shell::Sidebar::kExpandedWidthDp);
    EXPECT_TRUE(toolkit::testing::HasInk(*shot, {side + m.Dp(20), m.Dp(20), side + m.Dp(400), m.Dp(140)},
                                         p.Background))
        << "the header";
    shots.push_back(std::move(*shot));
  }
  ASSERT_EQ(shots.size(), 2u) << "empty, and with figures";
  ASSERT_EQ(shots[0].Width(), shots[1].Width());
  int differing = 0;
  for (int y = 0; y < shots[0].Height(); ++y) {
    for (int x = 0; x < shots[0].Width(); ++x) {
      const print::Colour a = shots[0].At(x, y), b = shots[1].At(x, y);
      if (a.r != b.r || a.g != b.g || a.b != b.b) ++differing;
    }
  }
  EXPECT_GT(differing, 0) << "the figures show";
}

// A screen's shots in both palettes: the palette's background at the top
// right, and each shot different from every one before it.
void ExpectOnBackgroundAndNew(const PrintersShots& shot,
                              const std::vector<std::pair<std::string_view, PrintersShots>>& before) {
  ExpectNear(shot.light.At(shot.light.Width() - 2, 2), components::kLightPalette.Background, "light");
  ExpectNear(shot.dark.At(shot.dark.Width() - 2, 2), components::kDarkPalette.Background, "dark");
  for (const auto& [name, other] : before) {
    EXPECT_GT(Differing(shot.light, other.light), 100) << "the same as " << name;
    EXPECT_GT(Differing(shot.dark, other.dark), 100) << "the same as " << name;
  }
}

// Every state of the Printers screen shows on the palette's background,
// each different from every other.
TEST(PrintersGalleryTest, ThePrintersScreenShowsEachOfItsStates) {
  if (testsupport::GuiSkipped()) GTEST_SKIP() << "QB_SKIP_GUI=1";
  auto stage = PrintersStage::New(1);
  ASSERT_TRUE(stage) << stage.error().Message();
  std::vector<std::pair<std::string_view, PrintersShots>> shots;
  for (const PrintersScene& scene : PrintersScenes()) {
    SCOPED_TRACE(scene.name);
    auto shot = (*stage)->Shoot(scene);
    ASSERT_TRUE(shot) << shot.error().Message();
    ExpectOnBackgroundAndNew(*shot, shots);
    shots.emplace_back(scene.name, std::move(*shot));
  }
}

// Every state of the Job History and Shipping Labels screens shows on the
// palette's background, each different from every other.
TEST(HistoryGalleryTest, TheJobHistoryAndShippingScreensShowEachOfTheirStates) {
  if (testsupport::GuiSkipped()) GTEST_SKIP() << "QB_SKIP_GUI=1";
  auto stage = HistoryStage::New(1);
  ASSERT_TRUE(stage) << stage.error().Message();
  std::vector<std::pair<std::string_view, PrintersShots>> shots;
  for (const HistoryScene& scene : HistoryScenes()) {
    SCOPED_TRACE(scene.name);
    auto shot = (*stage)->Shoot(scene);
    ASSERT_TRUE(shot) << shot.error().Message();
    ExpectOnBackgroundAndNew(*shot, shots);
    shots.emplace_back(scene.name, std::move(*shot));
  }
}

// Every state of the Print Label screen shows on the palette's background,
// each different from every other; a failure's status line is red.
TEST(LabelGalleryTest, ThePrintLabelScreenShowsEachOfItsStates) {
  if (testsupport::GuiSkipped()) GTEST_SKIP() << "QB_SKIP_GUI=1";
  auto stage = LabelStage::New(1);
  ASSERT_TRUE(stage) << stage.error().Message();
  std::vector<std::pair<std::string_view, PrintersShots>> shots;
  for (const LabelScene& scene : LabelScenes()) {
    SCOPED_TRACE(scene.name);
    auto shot = (*stage)->Shoot(scene);
    ASSERT_TRUE(shot) << shot.error().Message();
    ExpectOnBackgroundAndNew(*shot, shots);
    const bool failure = scene.errors || scene.status == "failed";
    for (const print::Image* image : {&shot->light, &shot->dark}) {
      int red = 0;
      for (int y = 0; y < image->Height(); ++y) {
        for (int x = image->Width() / 2; x < image->Width(); ++x) {
          const print::Colour c = image->At(x, y);
          red += std::abs(c.r - 0xEF) < 8 && std::abs(c.g - 0x44) < 8 && std::abs(c.b - 0x44) < 8;
        }
      }
      EXPECT_EQ(red > 20, failure) << "the red status line, " << red << " pixels";
    }
    shots.emplace_back(scene.name, std::move(*shot));
  }
}

// The register's catalogue states: the cart pane on the right in the
// surface colour, the cards from the top of the results column or, without
// cards, the state's text in its middle; the failed browse in the danger
// colour.
TEST_P(ScreensGalleryTest, TheRegisterShowsItsCatalogueStates) {
  const bool dark = GetParam();
  const float density = 2;
  const toolkit::Metric m{density, density};
  const components::Palette& p = dark ? components::kDarkPalette : components::kLightPalette;
  using State = RegisterScene::State;
  for (const RegisterScene& scene : RegisterScenes()) {
    SCOPED_TRACE(scene.name);
    auto stage = ScreenStage::NewRegister(scene, density);
    ASSERT_TRUE(stage) << stage.error().Message();
    auto shot = (*stage)->Shoot({scene.name, scene.sizeDp, "checkout", "checkout"}, dark);
    ASSERT_TRUE(shot) << shot.error().Message();
    const int right = shot->Width() - m.Dp(16);
    ExpectNear(shot->At(right - m.Dp(60), shot->Height() / 2), p.Surface, "the cart pane");
    // The results column: past the sidebar, the inset and the category column.
    const int left = m.Dp(shell::Sidebar::kCollapsedWidthDp + 16 + 136 + 12) + 4;
    const int middle = shot->Height() / 2;
    const bool cards = scene.state == State::kBrowsing || scene.state == State::kSearching;
    const toolkit::Rect top{left, m.Dp(90), left + m.Dp(300), m.Dp(150)};
    const toolkit::Rect centre{left, middle - m.Dp(40), right - m.Dp(420), middle + m.Dp(40)};
    EXPECT_EQ(toolkit::testing::HasInk(*shot, top, p.Background), cards) << "a card at the top";
    // Three search results end above the middle; the shelf's seven reach it.
    EXPECT_EQ(toolkit::testing::HasInk(*shot, centre, p.Background), scene.state != State::kSearching)
        << "the middle";
    if (scene.state != State::kError) continue;
    bool danger = false;
    for (int y = centre.y0; y < centre.y1 && !danger; ++y) {
      for (int x = centre.x0; x < centre.x1 && !danger; ++x) {
        const print::Colour c = shot->At(x, y);
        danger = std::abs(c.r - components::StatusDanger.r) < 12 && std::abs(c.g - components::StatusDanger.g) < 12 &&
                 std::abs(c.b - components::StatusDanger.b) < 12;
      }
    }
    EXPECT_TRUE(danger) << "the error text";
  }
}

// Pixels of exactly that colour anywhere in the shot.
int CountOf(const print::Image& shot, toolkit::Color colour) {
  return CountColour(shot, {0, 0, shot.Width(), shot.Height()}, colour);
}

// The settings screen at its defaults, and each state changing what it
// shows: the amber banner and the red or green status line, the amber
// confirmation, the running rename, the unpaired form.
TEST_P(ScreensGalleryTest, TheSettingsScreenShowsItsStates) {
  const bool dark = GetParam();
  const components::Palette& p = dark ? components::kDarkPalette : components::kLightPalette;
  std::map<std::string, print::Image, std::less<>> shots;
  for (const SettingsScene& scene : SettingsScenes()) {
    SCOPED_TRACE(scene.name);
    auto stage = SettingsStage::New(scene, 1);
    ASSERT_TRUE(stage) << stage.error().Message();
    auto shot = (*stage)->Shoot(dark);
    ASSERT_TRUE(shot) << shot.error().Message();
    ExpectNear(shot->At(shot->Width() - 4, shot->Height() - 4), p.Background, "the page's background");
    shots.emplace(std::string(scene.name), std::move(*shot));
  }
  ASSERT_EQ(shots.size(), SettingsScenes().size());
  const print::Image& defaults = shots.at("settings");
  EXPECT_EQ(CountOf(defaults, components::AccentAmber), 0);
  EXPECT_GT(CountOf(shots.at("settings-restart-failure"), components::AccentRed), 20);
  EXPECT_GT(CountOf(shots.at("settings-restart-failure"), components::AccentAmber), 20);
  EXPECT_GT(CountOf(shots.at("settings-restart-success"), components::AccentEmerald), 20);
  EXPECT_GT(CountOf(shots.at("settings-unpair-confirm"), components::AccentAmber), 20);
  for (const char* name : {"settings-saving", "settings-unpaired", "settings-alerts", "settings-system",
                           "checkout-settings"}) {
    EXPECT_GT(Differing(shots.at(name), defaults), 200) << name;
  }
  // The sent test alert's green line; the chosen sounds change the rows.
  EXPECT_GT(CountOf(shots.at("settings-alert-sounds"), components::AccentEmerald), 20);
  EXPECT_GT(Differing(shots.at("settings-alert-sounds"), shots.at("settings-alerts")), 200);
  // Reset to Defaults is the one red control of the System section.
  EXPECT_GT(CountOf(shots.at("settings-system"), components::StatusDanger), 20);
}

// The customers and inventory screens in each state: the stock labels in
// their fixed colours, and each state changing what the screen shows.
TEST_P(ScreensGalleryTest, TheLookupScreensShowTheirStates) {
  const bool dark = GetParam();
  const components::Palette& p = dark ? components::kDarkPalette : components::kLightPalette;
  std::map<std::string, print::Image, std::less<>> shots;
  for (const LookupScene& scene : LookupScenes()) {
    SCOPED_TRACE(scene.name);
    auto stage = LookupStage::New(scene, 1);
    ASSERT_TRUE(stage) << stage.error().Message();
    auto shot = (*stage)->Shoot(dark);
    ASSERT_TRUE(shot) << shot.error().Message();
    ExpectNear(shot->At(shot->Width() - 4, shot->Height() - 4), p.Background, "the page's background");
    shots.emplace(std::string(scene.name), std::move(*shot));
  }
  ASSERT_EQ(shots.size(), LookupScenes().size());
  const print::Image& listed = shots.at("inventory-listed");
  // Within 24 of the label's colour: the cores of small glyphs.
  for (toolkit::Color label : {components::StatusSuccess, components::StatusWarning, components::StatusDanger}) {
    EXPECT_GT(CountNear(listed, label, 24), 3);
  }
  EXPECT_EQ(CountNear(shots.at("inventory-find"), components::StatusWarning, 24), 0);
  const struct {
    const char* scene;
    const char* against;
  } changes[] = {{"customers-loading", "customers-listed"},   {"customers-empty", "customers-listed"},
                 {"customers-banner", "customers-listed"},    {"customers-detail", "customers-detail-plain"},
                 {"inventory-no-match", "inventory-find"},    {"inventory-banner", "inventory-listed"}};
  for (const auto& c : changes) {
    EXPECT_GT(Differing(shots.at(c.scene), shots.at(c.against)), 200) << c.scene;
  }
}

// Each sidebar scene at its width in its own fill beside the divider; the
// rail's dot in the colour of the connection; a failed update's red card.
TEST_P(ScreensGalleryTest, TheSidebarScenesShowTheirFormAndState) {
  const bool dark = GetParam();
  const float density = 2;
  const toolkit::Metric m{density, density};
  const components::Palette& p = dark ? components::kDarkPalette : components::kLightPalette;
  auto stage = ScreenStage::NewSidebar(density);
  ASSERT_TRUE(stage) << stage.error().Message();
  for (const SidebarScene& scene : SidebarScenes()) {
    SCOPED_TRACE(scene.name);
    auto shot = (*stage)->ShootSidebar(scene, dark);
    ASSERT_TRUE(shot) << shot.error().Message();
    const int side = m.Dp(scene.collapsed ? shell::Sidebar::kCollapsedWidthDp : shell::Sidebar::kExpandedWidthDp);
    const int bottom = shot->Height() - 2;
    ExpectNear(shot->At(side - 3, bottom), p.SidebarBg, "the sidebar's fill");
    toolkit::Color divider = p.Divider;
    divider.a = static_cast<std::uint8_t>(divider.a >> 1);
    ExpectNear(shot->At(side, bottom), Over(divider, p.Background), "the divider");
    if (scene.collapsed) {
      const toolkit::Color dot = toolkit::Rgb(scene.connected ? 0x22C55E : 0xEF4444);
      ExpectNear(shot->At(side / 2, m.Dp(32 + 40 + 12 + 4)), dot, "the connection dot");
    }
    const toolkit::Rect column{0, 0, side, shot->Height()};
    const int red = CountColour(*shot, column, toolkit::Rgb(0xEF4444));
    if (scene.update == 5) {
      EXPECT_GT(red, 500) << "the retry button";
    } else if (scene.connected || !scene.collapsed) {
      EXPECT_LT(red, 20) << "nothing red";
    }
  }
}

// The cart pane's own scenes: striped lines at the top of the pane, or the
// bare card of an empty cart.
TEST_P(ScreensGalleryTest, TheCartPaneShowsItsLines) {
  const bool dark = GetParam();
  const float density = 2;
  const toolkit::Metric m{density, density};
  const components::Palette& p = dark ? components::kDarkPalette : components::kLightPalette;
  for (const RegisterScene& scene : RegisterScenes()) {
    if (scene.cart == RegisterScene::Cart::kAsCatalogue) continue;
    SCOPED_TRACE(scene.name);
    auto stage = ScreenStage::NewRegister(scene, density);
    ASSERT_TRUE(stage) << stage.error().Message();
    auto shot = (*stage)->Shoot({scene.name, scene.sizeDp, "checkout", "checkout"}, dark);
    ASSERT_TRUE(shot) << shot.error().Message();
    const int right = shot->Width() - m.Dp(16);
    // The first line's stripe, beside the remove button.
    const toolkit::Rect firstLine{right - m.Dp(300), m.Dp(16 + 20 + 40), right - m.Dp(80), m.Dp(16 + 20 + 60)};
    const int stripe = CountColour(*shot, firstLine, p.SurfaceSubtle);
    if (scene.cart == RegisterScene::Cart::kEmpty) {
      EXPECT_EQ(stripe, 0) << "no lines";
    } else {
      EXPECT_GT(stripe, firstLine.Width() * firstLine.Height() / 4) << "the first line is striped";
    }
  }
}

// The cart pane's foot and the order summary: the old tab's red and the
// pending tab's warning tone in the tab bar, the green flash of the armed
// clear, and the summary's card where the catalogue was.
TEST_P(ScreensGalleryTest, TheRegisterShowsItsTotalsTabsAndSummary) {
  const bool dark = GetParam();
  const float density = 2;
  const toolkit::Metric m{density, density};
  const components::Palette& p = dark ? components::kDarkPalette : components::kLightPalette;
  using Foot = RegisterScene::Foot;
  for (const RegisterScene& scene : RegisterFootScenes()) {
    SCOPED_TRACE(scene.name);
    auto stage = ScreenStage::NewRegister(scene, density);
    ASSERT_TRUE(stage) << stage.error().Message();
    auto shot = (*stage)->Shoot({scene.name, scene.sizeDp, "checkout", "checkout"}, dark);
    ASSERT_TRUE(shot) << shot.error().Message();
    const int right = shot->Width() - m.Dp(16);
    // The pending tab cancel puts the cancellations strip above the screen.
    const int strip = scene.foot == Foot::kTabs ? m.Dp(52) : 0;
    const toolkit::Rect cartTop{right - m.Dp(360), m.Dp(16) + strip, right, m.Dp(16 + 120) + strip};
    const toolkit::Rect cartFoot{right - m.Dp(360), shot->Height() - m.Dp(360), right, shot->Height() - m.Dp(16)};
    const int tabRed = CountColour(*shot, cartTop, components::StatusDanger);
    const int warning = CountColour(*shot, cartTop, components::WarningColors((*stage)->Theme().Toolkit).Foreground);
    EXPECT_EQ(tabRed > 20, scene.foot == Foot::kTabs) << "the old tab";
    EXPECT_EQ(warning > 20, scene.foot == Foot::kTabs) << "the pending tab";
    EXPECT_EQ(CountColour(*shot, cartFoot, components::StatusSuccess) > 20, scene.foot == Foot::kClearArmed)
        << "the flash";
    // The summary's card fills the catalogue pane, its background nowhere.
    const int left = m.Dp(shell::Sidebar::kCollapsedWidthDp + 16) + 4;
    ExpectNear(shot->At(left + m.Dp(40), shot->Height() / 2), scene.foot == Foot::kPaying ? p.Surface : p.Background,
               "the catalogue pane's middle");
  }
}

// The wizard's customer step in the cart pane: the search and its result
// area, the selected customer, the create form with its error, over the
// wizard's surface card.
TEST_P(ScreensGalleryTest, ThePaymentWizardShowsItsCustomerStep) {
  const bool dark = GetParam();
  const float density = 2;
  const toolkit::Metric m{density, density};
  const components::Palette& p = dark ? components::kDarkPalette : components::kLightPalette;
  for (const WizardScene& scene : WizardScenes()) {
    SCOPED_TRACE(scene.name);
    auto stage = ScreenStage::NewWizard(scene, density);
    ASSERT_TRUE(stage) << stage.error().Message();
    auto shot = (*stage)->Shoot({scene.name, {1280, 900}, "checkout", "checkout"}, dark);
    ASSERT_TRUE(shot) << shot.error().Message();
    const int right = shot->Width() - m.Dp(16);
    const toolkit::Rect pane{right - m.Dp(340), m.Dp(120), right - m.Dp(8), shot->Height() - m.Dp(120)};
    EXPECT_GT(CountColour(*shot, pane, p.Surface), 1000) << "the wizard's card";
    const bool credit = scene.view == WizardScene::View::kResults;
    EXPECT_EQ(CountColour(*shot, pane, components::StatusSuccess) > 20, credit) << "the credit label";
    const bool error = scene.view == WizardScene::View::kCreateError;
    EXPECT_EQ(CountColour(*shot, pane, components::StatusDanger) > 20, error) << "the create error";
  }
}

// The wizard's payment step in the cart pane: the remaining figure in the
// success colour only once the tender is whole, the warning banner only
// while offline.
TEST_P(ScreensGalleryTest, ThePaymentWizardShowsItsPaymentStep) {
  const bool dark = GetParam();
  const float density = 2;
  const toolkit::Metric m{density, density};
  const components::Palette& p = dark ? components::kDarkPalette : components::kLightPalette;
  using View = WizardScene::View;
  for (const WizardScene& scene : WizardPaymentScenes()) {
    SCOPED_TRACE(scene.name);
    auto stage = ScreenStage::NewWizard(scene, density);
    ASSERT_TRUE(stage) << stage.error().Message();
    auto shot = (*stage)->Shoot({scene.name, {1280, 900}, "checkout", "checkout"}, dark);
    ASSERT_TRUE(shot) << shot.error().Message();
    const int right = shot->Width() - m.Dp(16);
    const toolkit::Rect pane{right - m.Dp(440), m.Dp(40), right - m.Dp(8), shot->Height() - m.Dp(40)};
    EXPECT_GT(CountColour(*shot, pane, p.Surface), 1000) << "the wizard's card";
    const bool whole = scene.view == View::kPayFull || scene.view == View::kCreditFull ||
                       scene.view == View::kPayMessages || scene.view == View::kPlacing;
    EXPECT_EQ(CountColour(*shot, pane, components::StatusSuccess) > 20, whole) << "remaining settled";
    const bool refused = scene.view == View::kPayMessages;
    EXPECT_EQ(CountColour(*shot, pane, components::StatusDanger) > 20, !whole || refused) << "remaining open or refused";
    const toolkit::Color warning = components::WarningColors((*stage)->Theme().Toolkit).Foreground;
    EXPECT_EQ(CountColour(*shot, pane, warning) > 20, scene.offline) << "the offline banner";
  }
}

// The void dialog over the register: the scrim over the screen, the approval
// line once the preview is in, and the error line in the danger colour.
TEST_P(ScreensGalleryTest, TheRegisterShowsItsVoidDialog) {
  const bool dark = GetParam();
  const float density = 2;
  const toolkit::Metric m{density, density};
  const components::Palette& p = dark ? components::kDarkPalette : components::kLightPalette;
  using Void = RegisterScene::Void;
  for (const RegisterScene& scene : RegisterVoidScenes()) {
    SCOPED_TRACE(scene.name);
    auto stage = ScreenStage::NewRegister(scene, density);
    ASSERT_TRUE(stage) << stage.error().Message();
    auto shot = (*stage)->Shoot({scene.name, scene.sizeDp, "checkout", "checkout"}, dark);
    ASSERT_TRUE(shot) << shot.error().Message();
    const int left = m.Dp(shell::Sidebar::kCollapsedWidthDp + 16) + 4;
    const toolkit::Rect corner{left, shot->Height() - m.Dp(40), left + m.Dp(40), shot->Height() - m.Dp(20)};
    // The dark background is about the scrim's own colour: only the light one shows it.
    if (!dark) {
      EXPECT_EQ(CountColour(*shot, corner, p.Background), 0) << "the scrim covers the screen";
    }
    const toolkit::Rect card{shot->Width() / 2 - m.Dp(240), 0, shot->Width() / 2 + m.Dp(240), shot->Height()};
    const int warning = CountColour(*shot, card, components::WarningColors((*stage)->Theme().Toolkit).Foreground);
    EXPECT_EQ(warning > 20, scene.dialog != Void::kChecking) << "the approval line";
    EXPECT_GT(CountColour(*shot, card, components::StatusDanger), 20) << "the confirm button";
  }
}

// Each void card on the palette's background: its text in its own tone and
// in no other, and the filled refund buttons only where money is still owed.
TEST_P(ScreensGalleryTest, TheVoidCardsShowTheirTones) {
  const bool dark = GetParam();
  auto stage = ScreenStage::NewVoidCards(2);
  ASSERT_TRUE(stage) << stage.error().Message();
  const components::Theme& theme = (*stage)->Theme().Toolkit;
  for (const VoidCardScene& scene : VoidCardScenes()) {
    SCOPED_TRACE(scene.name);
    auto shot = (*stage)->ShootVoidCards(scene, dark);
    ASSERT_TRUE(shot) << shot.error().Message();
    for (components::StatusTone tone :
         {components::ToneInfo, components::ToneSuccess, components::ToneWarning, components::ToneDanger}) {
      const int ink = CountOf(*shot, components::ToneForeground(theme, tone));
      EXPECT_EQ(ink > 20, tone == scene.tone) << "the text in tone " << tone;
    }
    const bool owed = scene.tone == components::ToneWarning || scene.tone == components::ToneDanger;
    EXPECT_EQ(CountOf(*shot, components::BrandPrimary) > 200, owed) << "the refund buttons";
  }
}

INSTANTIATE_TEST_SUITE_P(Palettes, ScreensGalleryTest, ::testing::Values(false, true));

}  // namespace
}  // namespace qb::screens
