/*
 * Checks that a change of palette repaints the window while a loader keeps asking for frames. Each
 * case in the table builds its own stage and hands back one function that shoots it, so the test
 * can treat screens with different stage types alike. The test calls that function twice, first in
 * one palette and then in the other, and counts background pixels in both pictures.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string_view>

#include "internal/ui/components/palette.h"
#include "tests/screens/check_in_qr_scenes.h"
#include "tests/screens/lookup_stage.h"
#include "tests/screens/palette_gallery.h"
#include "tests/screens/screen_stage.h"
#include "tests/screens/shot_checks.h"

namespace qb::screens {
namespace {

using Shoot = std::function<Result<print::Image>(bool dark)>;

// A scene whose loader keeps asking for frames: its stage, and how the
// gallery shoots it.
struct LoaderCase {
  std::string_view name;
  // Called from the test body, after SetUp has had its chance to skip, so filling the table builds
  // no stage.
  std::function<Result<Shoot>()> stage;
};

// Callers have to name Stage: a lambda is not a std::function, so deducing it from the second
// argument would fail. The returned function owns the stage, which lives until the last copy of
// that function is gone.
template <typename Stage>
Shoot Keep(std::unique_ptr<Stage> stage, std::function<Result<print::Image>(Stage&, bool)> shoot) {
  // std::function needs a callable it can copy, and a captured unique_ptr would make this lambda
  // move-only, hence the shared_ptr.
  return [stage = std::shared_ptr<Stage>(std::move(stage)), shoot](bool dark) { return shoot(*stage, dark); };
}

const LoaderCase kLoaderCases[] = {
    {"checkin-qr-waiting",
     [] -> Result<Shoot> {
       auto stage = ScreenStage::New(kCheckInQRSceneDp, 1);
       if (!stage) return Fail(stage.error());
       return Keep<ScreenStage>(std::move(*stage), [](ScreenStage& s, bool dark) {
         return ShootCheckInQR(s, CheckInQRScenes()[0], dark);
       });
     }},
    {"wizard-customer-empty",
     [] -> Result<Shoot> {
       const WizardScene& scene = WizardScenes()[0];
       auto stage = ScreenStage::NewWizard(scene, 1);
       if (!stage) return Fail(stage.error());
       return Keep<ScreenStage>(std::move(*stage), [&scene](ScreenStage& s, bool dark) {
         return s.Shoot({scene.name, {1280, 900}, "checkout", "checkout"}, dark);
       });
     }},
    {"register-loading",
     [] -> Result<Shoot> {
       const RegisterScene& scene = RegisterScenes()[3];
       auto stage = ScreenStage::NewRegister(scene, 1);
       if (!stage) return Fail(stage.error());
       return Keep<ScreenStage>(std::move(*stage), [&scene](ScreenStage& s, bool dark) {
         return s.Shoot({scene.name, scene.sizeDp, "checkout", "checkout"}, dark);
       });
     }},
    {"customers-loading",
     [] -> Result<Shoot> {
       auto stage = LookupStage::New(LookupScenes()[0], 1);
       if (!stage) return Fail(stage.error());
       return Keep<LookupStage>(std::move(*stage), [](LookupStage& s, bool dark) { return s.Shoot(dark); });
     }},
};

// A fixture of its own, so that the named instantiation below applies to this test alone.
class PaletteSwitchGalleryTest : public PaletteGalleryTest {};

// A scene with a loader running, shot in one palette and then in the other
// on the same stage, as the gallery shoots it: the second shot holds no
// pixel of the first palette's background, only the second's.
TEST_P(PaletteSwitchGalleryTest, TheSecondPaletteRepaintsAroundARunningLoader) {
  const bool darkFirst = GetParam();
  const components::Palette& first = darkFirst ? components::kDarkPalette : components::kLightPalette;
  const components::Palette& second = darkFirst ? components::kLightPalette : components::kDarkPalette;
  for (const LoaderCase& loader : kLoaderCases) {
    SCOPED_TRACE(loader.name);
    auto shoot = loader.stage();
    ASSERT_TRUE(shoot) << shoot.error().Message();
    auto before = (*shoot)(darkFirst);
    ASSERT_TRUE(before) << before.error().Message();
    // Without this check, a first shot that never drew its palette would let the zero count below
    // pass for nothing.
    ASSERT_GT(CountColour(*before, {0, 0, before->Width(), before->Height()}, first.Background), 0)
        << "the first shot is on its own background";
    auto after = (*shoot)(!darkFirst);
    ASSERT_TRUE(after) << after.error().Message();
    const toolkit::Rect whole{0, 0, after->Width(), after->Height()};
    // One leftover pixel is enough to fail. The count after it rules out a picture that holds
    // neither background.
    EXPECT_EQ(CountColour(*after, whole, first.Background), 0) << "the first palette's background left behind";
    EXPECT_GT(CountColour(*after, whole, second.Background), 0) << "the second palette's background";
  }
}

// The parameter says which palette comes first: false shoots light then dark and is named
// LightFirst.
INSTANTIATE_TEST_SUITE_P(Palettes, PaletteSwitchGalleryTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "DarkFirst" : "LightFirst"; });

}  // namespace
}  // namespace qb::screens
