// The chat hand-off: a QR code of the back-office link to the order's chat,
// for staff to carry the conversation on on their phone.
#include <algorithm>
#include <utility>

#include "internal/config/keys.h"
#include "internal/config/value.h"
#include "internal/modules/incoming_orders/model/thread_qr.h"
#include "internal/modules/incoming_orders/module.h"
#include "internal/modules/incoming_orders/links/ostrel_link.h"
#include "internal/modules/print/render/image.h"
#include "internal/ui/components/buttons/buttons.h"
#include "internal/ui/components/layout/cards.h"
#include "internal/ui/components/palette.h"
#include "internal/ui/panels/incoming/panel.h"
#include "internal/ui/panels/incoming/view_parts.h"
#include "internal/ui/toolkit/text/label.h"
#include "internal/ui/toolkit/layout/layout.h"
#include "internal/ui/toolkit/text/line_label.h"
#include "internal/ui/toolkit/paint.h"

namespace qb::incoming {

namespace {

// The code is made this many pixels square, and drawn in a square of kCodeDp.
constexpr int kCodePx = 480;
// At a density of 2 this comes to 440 pixels, still under the 480 the code is made at, so the
// image is scaled down rather than stretched.
constexpr float kCodeDp = 220;
constexpr float kCardMaxDp = 360;

// The grey code as an opaque RGBA image.
Result<print::Image> codeImage(const incoming_orders::GrayImage16& code) {
  // A size that the image type refuses comes back as the error, before a pixel is written.
  Result<print::Image> image = print::Image::New(code.Width, code.Height);
  if (!image) return image;
  for (int y = 0; y < code.Height; ++y) {
    for (int x = 0; x < code.Width; ++x) {
      // The high byte of the 16-bit grey is kept: 65535 becomes 255 and 0 stays 0. The same level
      // goes to red, green and blue, which leaves the pixel grey.
      const auto level = static_cast<std::uint8_t>(code.At(x, y) >> 8);
      image->Set(x, y, {level, level, level, 255});
    }
  }
  return image;
}

}  // namespace

// The link that the code encodes and that is also printed under it. The monitor builds it when
// there is one; otherwise the path is put together here, as "/chat/ch-7" for the channel "ch-7".
std::string Panel::deepLink(std::string_view channelID) const {
  if (module_) return module_->ThreadDeepLink(channelID);
  // Without the monitor, the back office's built-in origin.
  const std::string origin = config::TextOf(config::DefaultOf("incoming_orders.backoffice_origin"));
  return incoming_orders::ostrelLinkFor("", "", "/chat/" + std::string(channelID), origin);
}

// Builds the whole hand-off in a local value and swaps it in at the end. A failed code does not
// stop it: the hand-off still opens, with `ready` false, and shows its link as text.
void Panel::openThreadHandoff(const std::string& reference, const std::optional<incoming_orders::ThreadRef>& thread) {
  // Without a channel there is nothing to link to. Returning here leaves a hand-off that is
  // already open as it was.
  if (!thread || thread->ChannelID.empty()) return;
  threadHandoff opened{.active = true, .reference = reference, .channelID = thread->ChannelID,
                       .url = deepLink(thread->ChannelID), .code = {}, .ready = false};
  // The return type is spelled out because the two returns differ in type: a failure from the
  // generator and the result of codeImage.
  Result<print::Image> image = [&]() -> Result<print::Image> {
    Result<incoming_orders::GrayImage16> code = incoming_orders::GenerateThreadQR(opened.url, kCodePx);
    if (!code) return Fail(code.error());
    return codeImage(*code);
  }();
  // An image error is passed on as a texture error, so that a failure at any of the three steps
  // ends in the one warning below.
  Result<toolkit::Texture> texture = image ? window_.Textures().Create(*image) : Result<toolkit::Texture>(Fail(image.error()));
  if (texture) {
    opened.code = *texture;
    opened.ready = true;
  } else {
    logger_.Warn("thread handoff qr generation failed", {{"channel_id", opened.channelID}, {"error", texture.error()}});
  }
  // The old texture has to go before the new state is moved in. The other way round, the old
  // handle would be overwritten unreleased, and this call would release the new one.
  closeThreadHandoff();
  handoff_ = std::move(opened);
}

// Releases the texture first, since the reset drops the only handle kept here. The test skips a
// hand-off that never got a texture.
void Panel::closeThreadHandoff() {
  if (handoff_.code) window_.Textures().Release(handoff_.code);
  handoff_ = {};
}

// Both branches fill the same square and the same size is returned, so the link below stays in
// place whether or not there is a code.
toolkit::Dimensions Panel::layoutHandoffQR(toolkit::Context& ctx, const toolkit::Theme& theme) {
  const int side = ctx.Dp(kCodeDp);
  const toolkit::Rect square = toolkit::Rect::FromSize({}, {side, side});
  if (handoff_.ready) {
    // The last argument takes in the whole texture, from corner 0,0 to corner 1,1.
    toolkit::DrawImage(ctx, handoff_.code, square, {0, 0, 1, 1});
  } else {
    toolkit::Place(ctx, toolkit::Constraints::Exact({side, side}), {}, [&](toolkit::Context& c) {
      return centredInArea(c, [&](toolkit::Context& ic) {
        return toolkit::LayoutLabel(ic, theme,
                                    {.sizeSp = theme.textSize * 14 / 16,
                                     .color = components::TextSec(theme),
                                     .align = toolkit::TextAlign::kMiddle},
                                    "Couldn't generate the QR code");
      });
    });
  }
  return {{side, side}};
}

// Draws from handoff_ alone. The back button takes its own height at the top, and the card is
// centred in what is left.
toolkit::Dimensions Panel::layoutThreadHandoff(toolkit::Context& ctx, const toolkit::Theme& theme) {
  const components::Palette& palette = components::PaletteFor(theme);
  const std::string sentence =
      handoff_.reference.empty()
          ? std::string("Scan to continue this conversation on your phone.")
          : "Scan to continue the conversation on " + handoff_.reference + " from your phone.";
  // Works on a copy of the style, so that callers give only font, size and colour and the
  // alignment is set in one place.
  auto centred = [&](toolkit::Context& c, const toolkit::LabelStyle& style, std::string_view text) {
    toolkit::LabelStyle s = style;
    s.align = toolkit::TextAlign::kMiddle;
    return toolkit::LayoutLabel(c, theme, s, text);
  };
  auto content = [&](toolkit::Context& c) {
    return toolkit::Flex{.axis = toolkit::Axis::kVertical, .alignment = toolkit::Alignment::kMiddle}.Layout(
        c, {toolkit::Rigid([&](toolkit::Context& b) {
              return toolkit::Inset{.bottom = 6}.Layout(b, [&](toolkit::Context& ic) {
                // Sizes are in proportion to the theme's text: a base of 16 gives a title of 20,
                // and a base of 20 gives 25.
                return centred(ic,
                               {.stack = toolkit::FontStack::kHeading,
                                .weight = toolkit::Weight::kSemiBold,
                                .sizeSp = theme.textSize * 20 / 16,
                                .color = palette.TextPrimary},
                               "Reply on your phone");
              });
            }),
            toolkit::Rigid([&](toolkit::Context& b) {
              return toolkit::Inset{.bottom = 20}.Layout(b, [&](toolkit::Context& ic) {
                return centred(ic, {.sizeSp = theme.textSize * 14 / 16, .color = palette.TextSecondary}, sentence);
              });
            }),
            toolkit::Rigid([&](toolkit::Context& b) {
              return toolkit::Inset{.bottom = 16}.Layout(b, [&](toolkit::Context& ic) { return layoutHandoffQR(ic, theme); });
            }),
            toolkit::Rigid([&](toolkit::Context& b) {
              // An empty link takes no room in the column.
              if (handoff_.url.empty()) return toolkit::Dimensions{};
              // One line: a link too long for a code would run the card off the window.
              return toolkit::LayoutLineLabel(b, theme,
                                              {.sizeSp = theme.textSize * 12 / 16,
                                               .color = palette.TextTertiary,
                                               .align = toolkit::TextAlign::kMiddle},
                                              handoff_.url);
            })});
  };
  auto card = [&](toolkit::Context& c) {
    // The limits are changed on a copy, so the caller's context keeps its own.
    toolkit::Context narrow = c;
    // A minimum handed down from the area around it could be wider than the card's maximum; with
    // none, the card can shrink to its content.
    narrow.constraints.min = {};
    // With 1100 dp to fill the card stops at 360; with 300 it takes the 300.
    narrow.constraints.max.x = std::min(c.constraints.max.x, c.Dp(kCardMaxDp));
    return components::Card(narrow, theme, content);
  };
  return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
      ctx, {toolkit::Rigid([&](toolkit::Context& c) {
              return toolkit::Inset{.bottom = 16}.Layout(c, [&](toolkit::Context& ic) {
                return leftAligned(ic, [&](toolkit::Context& b) {
                  return components::SmallGhostButton(b, theme, handoffCloseBtn_, "← Back");
                });
              });
            }),
            toolkit::Flexed(1, [&](toolkit::Context& c) { return centredInArea(c, card); })});
}

}  // namespace qb::incoming
