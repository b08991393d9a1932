// The QR card of a scan checkout: the brand's logo, the code fading in once
// it is made, and the line that names the code or the brand.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <span>

#include "internal/modules/checkout/module.h"
#include "internal/modules/print/render/image_decode.h"
#include "internal/ui/brand/logo.h"
#include "internal/ui/components/layout/cards.h"
#include "internal/ui/components/feedback/loading.h"
#include "internal/ui/components/palette.h"
#include "internal/ui/panels/payment/app_payment.h"
#include "internal/ui/panels/payment/payment_wizard.h"
#include "internal/ui/panels/sale_texts/cart_label.h"
#include "internal/ui/toolkit/layout/layout.h"
#include "internal/ui/toolkit/paint.h"
#include "internal/ui/toolkit/window/window_host.h"

namespace qb::payment_panel {

namespace {

// Matched exactly against the brand's name. It picks the partner's logo and also leaves out the
// white plate behind it.
constexpr const char* kPartnerBrand = "Vokari";
constexpr float kCardMaxDp = 340;
constexpr float kLogoWidthDp = 180, kLogoHeightDp = 52;
// With a margin on both sides the white square is at most 200 + 2 * 20 = 240 dp wide.
constexpr float kQRMaxDp = 200, kQRMarginDp = 20;
constexpr std::chrono::milliseconds kRevealFor{160};
constexpr toolkit::Color kWhite{255, 255, 255, 255};

toolkit::Dimensions CentredText(toolkit::Context& ctx, const toolkit::Theme& theme, float sizeSp,
                                toolkit::Weight weight, toolkit::Color color, std::string_view text) {
  // The label has to span the full width, or the text would be centred only within its own width.
  ctx.constraints.min.x = ctx.constraints.max.x;
  return sale_texts::CartLabel(ctx, theme, toolkit::FontStack::kDefault, sizeSp, weight, color, text,
                               toolkit::TextAlign::kMiddle);
}

// `texture` scaled to fit inside `box` from its top-left corner.
void DrawFitted(toolkit::Context& ctx, const toolkit::Texture& texture, toolkit::Point box) {
  // There may be no logo yet, when loading it failed. The size checks also keep the divisions
  // below from dividing by zero.
  if (!texture || texture.width <= 0 || texture.height <= 0) return;
  // The smaller ratio keeps the proportions and fits both sides: 360x104 in a 180x52 box scales by
  // 0.5 and fills it, while 669x269 is limited by its height and comes out about 129 wide.
  const double scale = std::min(static_cast<double>(box.x) / texture.width, static_cast<double>(box.y) / texture.height);
  const toolkit::Point size{static_cast<int>(texture.width * scale), static_cast<int>(texture.height * scale)};
  toolkit::DrawImage(ctx, texture, toolkit::Rect::FromSize({}, size), {0, 0, 1, 1});
}

}  // namespace

// Runs on every layout but works only when the brand has changed. The name is stored last, after a
// successful upload, so a failed decode or upload is tried again on the next layout.
void AppPayment::loadBrandLogo(const std::string& brand) {
  if (brandLogoName_ == brand) return;
  const std::span<const std::uint8_t> png = brand == kPartnerBrand ? brand::PartnerLogoPNG() : brand::LogoPNG();
  Result<print::Image> image = print::decodeImage(png);
  if (!image) return;
  toolkit::TextureStore& textures = flow_.window_.Textures();
  Result<toolkit::Texture> uploaded = textures.Create(*image);
  if (!uploaded) return;
  // The old texture is released only once its replacement exists, so a failed change of brand
  // leaves the earlier logo to draw.
  if (brandLogo_) textures.Release(brandLogo_);
  brandLogo_ = *uploaded;
  brandLogoName_ = brand;
}

toolkit::Dimensions AppPayment::layoutQRCode(toolkit::Context& ctx, const toolkit::Theme& theme) {
  // Asked anew on each layout, so a change of brand reaches the logo, caption and host line
  // together.
  const checkout::CustomerBrandInfo brand = flow_.module_->CustomerBrand();
  loadBrandLogo(brand.Brand);
  const toolkit::Color secondary = components::TextSec(theme);
  auto logo = [&](toolkit::Context& c) {
    // Only the width gives way on a narrow card; DrawFitted then scales the logo down to match.
    const toolkit::Point box{std::min(c.Dp(kLogoWidthDp), c.constraints.max.x), c.Dp(kLogoHeightDp)};
    // The product's logo is dark ink on clear: a dark theme needs a plate.
    if (brand.Brand != kPartnerBrand && components::IsDark(theme)) {
      toolkit::FillRounded(c, toolkit::Rect::FromSize({}, box), static_cast<float>(c.Dp(6)), kWhite);
    }
    DrawFitted(c, brandLogo_, box);
    // The whole box is claimed even when no logo was drawn, so the lines below don't move once it
    // loads.
    return toolkit::Dimensions{.size = box};
  };
  std::string caption = "Preparing QR…";
  // A code that is ready shows its short code, such as "Code K7Q2". Without a session or a short
  // code the line names the brand instead.
  if (qrReady_) {
    caption = session_ && !session_->ShortCode.empty() ? "Code " + session_->ShortCode : "Explore " + brand.Brand;
  }
  auto card = [&](toolkit::Context& c) {
    return components::Card(c, theme, [&](toolkit::Context& in) {
      return toolkit::Flex{.axis = toolkit::Axis::kVertical, .alignment = toolkit::Alignment::kMiddle}.Layout(
          in, {toolkit::Rigid([&](toolkit::Context& l) { return toolkit::Inset{.bottom = 16}.Layout(l, logo); }),
               toolkit::Rigid([&](toolkit::Context& t) {
                 return CentredText(t, theme, 20, toolkit::Weight::kMedium, theme.palette.fg,
                                    "Your profile. Your perks.");
               }),
               toolkit::Rigid([&](toolkit::Context& t) {
                 return toolkit::Inset{.top = 8, .bottom = 12}.Layout(t, [&](toolkit::Context& l) {
                   return CentredText(l, theme, 14, toolkit::Weight::kNormal, secondary,
                                      "Scan with your phone to get started.");
                 });
               }),
               toolkit::Rigid([&](toolkit::Context& q) { return layoutQRSquare(q, theme); }),
               toolkit::Rigid([&](toolkit::Context& t) {
                 // Reserves at least 28 sp for the caption, limited to the height on offer so that
                 // the minimum can't pass the maximum.
                 t.constraints.min.y = std::max(t.constraints.min.y, std::min(t.Sp(28), t.constraints.max.y));
                 return CentredText(t, theme, 16, toolkit::Weight::kNormal, theme.palette.fg, caption);
               }),
               toolkit::Rigid([&](toolkit::Context& t) {
                 return toolkit::Inset{.top = 8}.Layout(t, [&](toolkit::Context& l) {
                   return CentredText(l, theme, 14, toolkit::Weight::kNormal, secondary, brand.Host);
                 });
               })});
    });
  };
  // The column takes the full width so that the narrower card can be centred in it.
  ctx.constraints.min.x = ctx.constraints.max.x;
  return toolkit::Flex{.axis = toolkit::Axis::kVertical, .alignment = toolkit::Alignment::kMiddle}.Layout(
      ctx, {toolkit::Rigid([&](toolkit::Context& c) {
        // The maximum is lowered first, because the next line limits the minimum to the new value.
        c.constraints.max.x = std::min(c.constraints.max.x, c.Dp(kCardMaxDp));
        c.constraints.min.x = std::min(c.constraints.min.x, c.constraints.max.x);
        return card(c);
      })});
}

toolkit::Dimensions AppPayment::layoutQRSquare(toolkit::Context& ctx, const toolkit::Theme& theme) {
  const int margin = ctx.Dp(kQRMarginDp);
  // The margins come off the offered width before the code gets its share: 152 dp leaves 152 - 40
  // = 112 for the code, and 32 dp leaves -8, so nothing is drawn.
  const int side = std::min(ctx.Dp(kQRMaxDp), ctx.constraints.max.x - 2 * margin);
  if (side <= 0) return {};
  const toolkit::Point plate{side + 2 * margin, side + 2 * margin};
  // White in dark themes too, so the code always has a light margin around it.
  toolkit::Fill(ctx, toolkit::Rect::FromSize({}, plate), kWhite);
  const toolkit::Rect code = toolkit::Rect::FromSize({margin, margin}, {side, side});
  if (!qrReady_) {
    // The waiting sign is held to the exact area of the code, and both paths return the same plate
    // size, so the card keeps its layout when the code arrives.
    toolkit::Place(ctx, toolkit::Constraints::Exact(code.Size()), {code.x0, code.y0}, [&](toolkit::Context& c) {
      return toolkit::Center(c, [&](toolkit::Context& s) {
        if (components::ReducedMotion()) {
          // The text colour comes from the light palette whatever the theme, because it stands on
          // the white plate.
          return sale_texts::CartLabel(s, theme, toolkit::FontStack::kDefault, 14, toolkit::Weight::kNormal,
                                       components::kLightPalette.TextSecondary, "Preparing…");
        }
        return components::Spinner(s, theme, 28, components::BrandPrimary);
      });
    });
    return {.size = plate};
  }
  toolkit::DrawImage(ctx, qr_, code, {0, 0, 1, 1});
  // Asked for only once the code is ready, so the time spent waiting is not counted into the fade.
  const float revealed = qrReveal_.Value(ctx, 1, kRevealFor);
  if (revealed < 1) {
    // The code is drawn at full strength and a white veil over it thins out: at 0.25 revealed its
    // alpha is 255 * 0.75, rounded to 191. The clamp keeps the result within what eight bits hold.
    const auto alpha = static_cast<std::uint8_t>(std::lround(255 * (1 - std::clamp(revealed, 0.0f, 1.0f))));
    toolkit::Fill(ctx, code, {255, 255, 255, alpha});
  }
  return {.size = plate};
}

}  // namespace qb::payment_panel
