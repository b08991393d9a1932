/*
 * Shoots each check-in QR scene in the light and the dark palette and checks the pictures by
 * counting pixels of telling colours and by decoding the QR codes. Shots of the product's own
 * brand are kept by kind, so that two of them can be compared after the loop.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "internal/ui/components/palette.h"
#include "internal/ui/panels/payment/testing/qr_reading.h"
#include "tests/screens/check_in_qr_scenes.h"
#include "tests/screens/palette_gallery.h"
#include "tests/screens/screen_stage.h"
#include "tests/screens/shot_checks.h"

namespace qb::screens {
namespace {

using Kind = CheckInQRScene::Kind;

constexpr toolkit::Color kBlack{0, 0, 0, 255};
constexpr toolkit::Color kPartnerTeal{0x0E, 0x9F, 0x8A, 255};

class CheckInQRGalleryTest : public PaletteGalleryTest {};

// The code reads as the session's link once it is in, and stays under its
// veil while it fades in; the card carries the brand's logo; the discovery
// code reads as the brand's address; the buttons are the kit's.
TEST_P(CheckInQRGalleryTest, EachSceneShowsInThePalette) {
  const bool dark = GetParam();
  std::map<Kind, print::Image> shots;
  for (const CheckInQRScene& scene : CheckInQRScenes()) {
    SCOPED_TRACE(scene.name);
    // A new stage for each scene keeps clock changes and window state from carrying over to the
    // next.
    auto stage = ScreenStage::New(kCheckInQRSceneDp, 1);
    ASSERT_TRUE(stage) << stage.error().Message();
    auto shot = ShootCheckInQR(**stage, scene, dark);
    ASSERT_TRUE(shot) << shot.error().Message();
    const toolkit::Rect whole{0, 0, shot->Width(), shot->Height()};
    // These must equal the host constants in the scenes' source, which go into the staged links.
    const std::string host = scene.partner ? "pay.vokari.example" : "pay.quarn.example";
    const int teal = CountColour(*shot, whole, kPartnerTeal);
    const int black = CountNear(*shot, kBlack);
    switch (scene.kind) {
      case Kind::kWaiting:
        EXPECT_EQ(black, 0) << "no code yet";
        EXPECT_GT(CountNear(*shot, components::BrandPrimary), 20) << "the spinner";
        break;
      case Kind::kRevealing:
        EXPECT_LT(black, 50) << "the veil lies over the code";
        break;
      case Kind::kReady:
        EXPECT_GT(black, 5000);
        // The staged link has no "/H"; the decoded text is expected to end in it.
        EXPECT_EQ(payment_panel::testing::ReadQRCode(*shot), "https://" + host + "/t/8f3k2q/H");
        break;
      case Kind::kDiscovery:
        EXPECT_EQ(payment_panel::testing::ReadQRCode(*shot), "https://" + host + "/H");
        break;
      case Kind::kRecognised:
      case Kind::kSaved:
        EXPECT_GT(CountColour(*shot, whole, components::BrandPrimary), 200) << "the primary button";
        EXPECT_EQ(black, 0);
        break;
      case Kind::kClosing:
      case Kind::kUnavailable:
        EXPECT_EQ(black, 0) << "no code while it is being closed or after a failure";
        break;
    }
    if (scene.kind == Kind::kWaiting || scene.kind == Kind::kRevealing || scene.kind == Kind::kReady) {
      // This checks both ways: a partner card needs more than 100 teal pixels, and the product's
      // own card may have at most 100.
      EXPECT_EQ(teal > 100, scene.partner) << "the partner's logo on its stores' card alone";
    }
    // Partner scenes repeat a kind, and the map holds one shot for each. The move empties the
    // shot, so it comes after the last check.
    if (!scene.partner) shots.emplace(scene.kind, std::move(*shot));
  }
  EXPECT_GT(Differing(shots.at(Kind::kClosing), shots.at(Kind::kUnavailable)), 500)
      << "the failure has its own message and retry";
}

INSTANTIATE_TEST_SUITE_P(Palettes, CheckInQRGalleryTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Dark" : "Light"; });

}  // namespace
}  // namespace qb::screens
