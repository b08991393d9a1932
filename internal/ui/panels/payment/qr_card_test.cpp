/*
 * Checks the QR card by drawing it alone from a scan checkout that the fixture stages. Minting
 * starts the checkout with its code still pending, Settle brings the code in, and DrawCard renders
 * one frame and returns the driver's record. The static helpers pick texts, images, the fading
 * veil and the spinner out of that record. A test that needs the waiting card must therefore draw
 * before it calls Settle.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "internal/ui/components/palette.h"
#include "internal/ui/panels/payment/testing/scan_checkout_fixture.h"

namespace qb::payment_panel {
namespace {

using toolkit::DrawnItem;

class QRCardTest : public testing::ScanCheckoutTest {
 protected:
  // The variable belongs to the process and not to the test, so leaving it set would carry reduced
  // motion into later tests.
  void TearDown() override {
    unsetenv("QUARN_BRENK_REDUCED_MOTION");
    ScanCheckoutTest::TearDown();
  }
  // A scan checkout of the cart whose mint is still held.
  AppPayment& Minting() {
    // Staged before the checkout starts, under "42", the same store ID that SelectPartnerStore
    // uses.
    PaymentWizardProbe::Capability(W()).set("42", true);
    PaymentWizardProbe::StartAppPayment(W());
    EXPECT_NE(Scan(), nullptr);
    return *Scan();
  }
  // One frame of the card alone, `widthDp` offered.
  const toolkit::DrawRecord& DrawCard(AppPayment& holder, int widthDp = 600) {
    auto drawn = driver_->Frame([&](toolkit::Context& ctx) {
      // Loose constraints let the card choose its own width, which the size test relies on.
      ctx.constraints = toolkit::Constraints::Loose({ctx.Dp(static_cast<float>(widthDp)), ctx.Dp(800)});
      holder.layoutQRCode(ctx, driver_->theme());
    });
    EXPECT_TRUE(drawn);
    return driver_->Record();
  }
  // The texts keep their drawing order, so index 2 is the caption under the code and the last one
  // is the host.
  static std::vector<std::string> Texts(const toolkit::DrawRecord& record) {
    std::vector<std::string> texts;
    for (const DrawnItem& item : record.items) {
      if (item.kind == DrawnItem::Kind::kText) texts.push_back(item.text);
    }
    return texts;
  }
  static std::vector<const DrawnItem*> Images(const toolkit::DrawRecord& record) {
    std::vector<const DrawnItem*> images;
    for (const DrawnItem& item : record.items) {
      if (item.kind == DrawnItem::Kind::kImage) images.push_back(&item);
    }
    return images;
  }
  // The white fill over the code while it fades in; none once it is in.
  static const DrawnItem* Veil(const toolkit::DrawRecord& record, const toolkit::Texture& qr) {
    const DrawnItem* image = nullptr;
    for (const DrawnItem& item : record.items) {
      // The image has to come first: a fill counts as the veil only when drawn after the code and
      // with exactly its rectangle. The white plate is drawn earlier and is larger, so it never
      // matches.
      if (item.kind == DrawnItem::Kind::kImage && item.texture == qr.id) image = &item;
      if (image && item.kind == DrawnItem::Kind::kFill && item.rect == image->rect) return &item;
    }
    return nullptr;
  }
  static bool Spins(const toolkit::DrawRecord& record) {
    for (const DrawnItem& item : record.items) {
      // Any stroke is taken for the spinner, so this holds only while nothing else on the card is
      // stroked.
      if (item.kind == DrawnItem::Kind::kStroke) return true;
    }
    return false;
  }
  // The store stays "42"; it is the organization ID that brings in the partner's brand.
  void SelectPartnerStore() {
    staff_->SetSession("session-1", auth::UserInfo{.ID = "7", .Email = "Ada@Shop.co", .FirstName = "Ada"},
                       auth::StoreInfo{.ID = "42", .Name = "Main", .Currency = "NGN",
                                       .OrganizationID = testing::kPartnerOrgID});
  }
};

TEST_F(QRCardTest, TheCardWaitsForItsCodeThenFadesItInUnderItsShortCode) {
  AppPayment& scan = Minting();
  const std::vector<std::string> waiting = Texts(DrawCard(scan));
  EXPECT_EQ(waiting, (std::vector<std::string>{"Your profile. Your perks.", "Scan with your phone to get started.",
                                               "Preparing QR…", testing::kScanHost}));
  EXPECT_TRUE(Spins(driver_->Record()));
  // One image means that no code is drawn while the mint is pending.
  EXPECT_EQ(Images(driver_->Record()).size(), 1u) << "the logo alone";

  Settle();
  const toolkit::Texture qr = AppPaymentProbe::QR(scan);
  // The waits add up to 0, 40, 80 and 160 ms. At 40 ms a quarter of the time is gone and 0.75^3 of
  // the veil is left, 255 * 0.42 or 108; at 80 ms it is 0.5^3, which gives 32; at 160 ms the veil
  // is gone.
  struct Step {
    int afterMs;
    int veilAlpha;  // -1: no veil
  };
  // The reveal eases out over 160 ms: 1 - (1 - t)^3 of the way.
  for (const Step& step : {Step{0, 255}, Step{40, 108}, Step{40, 32}, Step{80, -1}}) {
    SCOPED_TRACE(step.afterMs);
    // The clock moves before the frame is drawn. The first step adds nothing, so that frame starts
    // the reveal under a full veil.
    driver_->Steady().Advance(std::chrono::milliseconds(step.afterMs));
    const toolkit::DrawRecord& record = DrawCard(scan);
    const DrawnItem* veil = Veil(record, qr);
    if (step.veilAlpha < 0) {
      EXPECT_EQ(veil, nullptr);
    } else {
      ASSERT_NE(veil, nullptr);
      EXPECT_EQ(veil->color.a, step.veilAlpha);
      EXPECT_EQ(veil->color.r, 255);
    }
    EXPECT_FALSE(Spins(record));
    EXPECT_EQ(Texts(record)[2], "Code K7Q2");
  }
  EXPECT_EQ(driver_->NextFrame(), std::nullopt) << "no frames asked for once the code is in";

  // With the short code gone the caption falls back to the brand, though the session is still
  // there.
  AppPaymentProbe::Session(scan)->ShortCode.clear();
  EXPECT_EQ(Texts(DrawCard(scan))[2], "Explore Quarn");
}

TEST_F(QRCardTest, UnderReducedMotionItSaysPreparingAndShowsTheCodeAtOnce) {
  // Set before the first frame, so that the waiting card is already drawn without motion; TearDown
  // clears it.
  setenv("QUARN_BRENK_REDUCED_MOTION", "on", 1);
  AppPayment& scan = Minting();
  const std::vector<std::string> waiting = Texts(DrawCard(scan));
  // Whole strings are compared, so the caption "Preparing QR…" can't stand in for the "Preparing…"
  // on the plate.
  EXPECT_NE(std::find(waiting.begin(), waiting.end(), "Preparing…"), waiting.end());
  EXPECT_FALSE(Spins(driver_->Record()));
  Settle();
  // This is the first frame with the code, so a fade would show its veil here.
  EXPECT_EQ(Veil(DrawCard(scan), AppPaymentProbe::QR(scan)), nullptr);
}

TEST_F(QRCardTest, TheBrandChoosesTheLogoAndItsPlateAndEachLogoIsDecodedOnce) {
  struct Case {
    const char* name;
    bool partner;
    bool dark;
    toolkit::Point logoPx;
    const char* host;
    bool plate;
  };
  // The cases are grouped by brand so that it changes just once, from product to partner; the
  // theme changes within each group and must not cause another upload.
  const Case cases[] = {
      {"product, light", false, false, {669, 269}, testing::kScanHost, false},
      {"product, dark", false, true, {669, 269}, testing::kScanHost, true},
      {"partner, dark", true, true, {360, 104}, testing::kPartnerScanHost, false},
      {"partner, light", true, false, {360, 104}, testing::kPartnerScanHost, false},
  };
  AppPayment& scan = Minting();
  std::size_t uploads = 0;
  bool partnerBefore = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.partner) SelectPartnerStore();
    driver_->theme().palette.bg = c.dark ? components::kDarkPalette.Background : components::kLightPalette.Background;
    // An extra frame before the one examined: a logo decoded on each frame would push the image
    // count past `uploads`.
    DrawCard(scan);
    const toolkit::DrawRecord& record = DrawCard(scan);
    // Counts the first case and each change of brand, so the expected total runs 1, 1, 2, 2.
    uploads += c.partner != partnerBefore || uploads == 0 ? 1 : 0;
    partnerBefore = c.partner;
    EXPECT_EQ(textures_.images.size(), uploads) << "decoded once a brand";
    const std::vector<const DrawnItem*> images = Images(record);
    ASSERT_EQ(images.size(), 1u);
    const toolkit::Point shown = images[0]->rect.Size();
    // A fitted logo stays inside the box and touches it on at least one side, which rules out both
    // overflow and needless shrinking.
    EXPECT_TRUE(shown.x <= 180 && shown.y <= 52 && (shown.x == 180 || shown.y == 52)) << shown.x << "x" << shown.y;
    EXPECT_EQ(textures_.images.at(images[0]->texture).Width(), c.logoPx.x);
    EXPECT_EQ(textures_.images.at(images[0]->texture).Height(), c.logoPx.y);
    EXPECT_EQ(Texts(record).back(), c.host);
    bool plate = false;
    for (const DrawnItem& item : record.items) {
      // The card's background may be a rounded fill as well, so the plate is recognised by its
      // exact 180x52 box at the logo's corner.
      plate = plate || (item.kind == DrawnItem::Kind::kRoundedFill && item.color == toolkit::Color{255, 255, 255, 255} &&
                        item.rect == toolkit::Rect::FromSize({images[0]->rect.x0, images[0]->rect.y0}, {180, 52}));
    }
    EXPECT_EQ(plate, c.plate);
  }
  EXPECT_EQ(textures_.destroyed.size(), 1u) << "the product logo let go for the partner's";
}

TEST_F(QRCardTest, ALogoThatCouldNotBeUploadedIsTriedAgainOnTheNextFrame) {
  AppPayment& scan = Minting();
  // One refused upload: the first frame has no logo to draw, and the second succeeds because a
  // failed load doesn't store the brand's name.
  textures_.refusals = 1;
  EXPECT_TRUE(Images(DrawCard(scan)).empty());
  EXPECT_EQ(Images(DrawCard(scan)).size(), 1u);
}

TEST_F(QRCardTest, TheCodeSquareTakesWhatTheCardLeavesUpToItsSize) {
  // Offered 600, the card takes 340, its inside is 292, and the code reaches its limit of 200, so
  // the plate is 240. Offered 200, the inside is 152 and so is the plate. Offered 80, the inside
  // is 32, less than the two margins, and no plate is drawn.
  struct Case {
    int offeredDp;
    int cardDp;   // the card's width
    int plateDp;  // the white square's side; 0: none
  };
  // The card is 340 dp at most and pads 24 dp; the code keeps 20 dp of white
  // around it and is at most 200 dp.
  for (const Case& c : {Case{600, 340, 240}, Case{200, 200, 152}, Case{80, 80, 0}}) {
    SCOPED_TRACE(c.offeredDp);
    AppPayment& scan = Minting();
    Settle();
    const toolkit::DrawRecord& record = DrawCard(scan, c.offeredDp);
    int plate = 0, card = 0;
    for (const DrawnItem& item : record.items) {
      if (item.kind == DrawnItem::Kind::kRoundedFill) card = std::max(card, item.rect.Width());
      if (item.kind == DrawnItem::Kind::kFill && item.color == toolkit::Color{255, 255, 255, 255} &&
          item.rect.Width() == item.rect.Height()) {
        // The widest match is kept because the veil is a square white fill too, opaque on the
        // first frame, but only as wide as the code.
        plate = std::max(plate, item.rect.Width());
      }
    }
    EXPECT_EQ(card, c.cardDp);
    EXPECT_EQ(plate, c.plateDp);
    const std::vector<const DrawnItem*> images = Images(record);
    EXPECT_EQ(images.size(), c.plateDp > 0 ? 2u : 1u);
    if (c.plateDp > 0) {
      // The 40 is the 20 dp margin on either side of the code.
      EXPECT_EQ(images.back()->rect.Width(), c.plateDp - 40);
    }
  }
}

}  // namespace
}  // namespace qb::payment_panel
