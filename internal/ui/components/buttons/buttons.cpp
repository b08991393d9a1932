/*
 * Draws the kit's buttons in two families. The filled ones take the standard style, have colours
 * and a look laid over it by Filled, and go through ButtonWithCursor to LayoutButton, where the
 * fill reacts to hover, focus and the disabled state. The ringed ones go through Ringed, which
 * paints an outline beneath a padded label; DismissButton draws a round icon button by itself.
 * Styles are built anew on each call, while hover and press state stays in the caller's Clickable.
 */
#include "internal/ui/components/buttons/buttons.h"

#include "internal/ui/components/color.h"
#include "internal/ui/components/icons.h"
#include "internal/ui/components/ink.h"
#include "internal/ui/components/layers.h"
#include "internal/ui/components/palette.h"
#include "internal/ui/toolkit/text/label.h"
#include "internal/ui/toolkit/paint.h"

namespace qb::components {
namespace {

using toolkit::Color;
using toolkit::Rect;
using toolkit::Weight;

// What a filled or text style changes of the standard button.
struct FilledLook {
  float textSizeSp;
  Weight weight;
  float cornerRadiusDp;
  toolkit::Inset inset;
};

constexpr FilledLook kLarge{15, Weight::kSemiBold, 10, {14, 28, 14, 28}};
constexpr FilledLook kGhost{14, Weight::kSemiBold, 10, {10, 20, 10, 20}};
constexpr FilledLook kPill{13, Weight::kSemiBold, 8, {8, 16, 8, 16}};
constexpr FilledLook kPillGhost{13, Weight::kMedium, 8, {8, 16, 8, 16}};
constexpr FilledLook kSmall{12, Weight::kMedium, 6, {6, 14, 6, 14}};

// Only the clickable and the text of the standard style survive; each visual field is replaced.
// The text size is therefore the look's own and does not follow theme.textSize as StandardButton's
// does.
Dimensions Filled(Context& ctx, const Theme& theme, Clickable& click, std::string_view text, Color fill, Color ink,
                  const FilledLook& look) {
  ButtonStyle style = StandardButton(theme, click, text);
  style.background = fill;
  style.color = ink;
  style.textSizeSp = look.textSizeSp;
  style.weight = look.weight;
  style.cornerRadiusDp = look.cornerRadiusDp;
  style.inset = look.inset;
  return ButtonWithCursor(ctx, theme, style);
}

// Zero alpha is a signal as well as a colour: ButtonFill answers it with kVeil when highlighted,
// and Ringed skips the inner fill.
constexpr Color kTransparent{};

Dimensions Label(Context& ctx, const Theme& theme, std::string_view text, Color color, float sizeSp, Weight weight) {
  return toolkit::LayoutLabel(ctx, theme,
                              {.weight = weight, .sizeSp = sizeSp, .color = color, .align = toolkit::TextAlign::kMiddle},
                              text);
}

// A ring style: the ring (and a hover tint inside) beneath the padded label.
Dimensions Ringed(Context& ctx, Clickable& click, float radiusDp, Color ring, Color inside, Widget label) {
  return PointerClickable(ctx, click, [&](Context& c) {
    auto under = [&](Context& uc, Point size) {
      const float r = static_cast<float>(uc.Dp(radiusDp));
      const Rect all = Rect::FromSize({}, size);
      // The tint is drawn 1 px in on each side with a radius 1 px smaller, so it follows the inner
      // edge of the ring. The max keeps a radius below 1 from turning negative.
      if (inside.a != 0) toolkit::FillRounded(uc, {1, 1, size.x - 1, size.y - 1}, std::max(r - 1, 0.0f), inside);
      toolkit::Ring(uc, all, r, 1, ring);
    };
    return LayoutOver(c, under, label);
  });
}

// The weights add up to 1, so the result fits a byte; the fraction is cut, and pure red gives 54.
// Alpha plays no part.
std::uint8_t Luminance(Color c) {
  return static_cast<std::uint8_t>(0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b);
}

}  // namespace

// The style holds a pointer to the clickable, which must live until the button is laid out. With a
// theme text size of 16 the label is 14 sp.
ButtonStyle StandardButton(const Theme& theme, Clickable& click, std::string_view text) {
  return {.clickable = &click,
          .text = text,
          .background = theme.palette.contrastBg,
          .color = theme.palette.contrastFg,
          .textSizeSp = theme.textSize * 14 / 16,
          .weight = Weight::kNormal,
          .cornerRadiusDp = 4,
          .inset = {10, 12, 10, 12}};
}

// Disabled is tested first and so wins over highlighted. A disabled transparent button stays
// without a fill, because the grey takes over the background's zero alpha.
Color ButtonFill(Color background, bool disabled, bool highlighted) {
  if (disabled) {
    const std::uint8_t l = Luminance(background);
    Color grey = MixColor(background, {l, l, l, background.a}, 176.0f / 256);
    return MulAlpha(grey, 160);
  }
  if (!highlighted) return background;
  // Mixing below keeps the background's alpha, so a transparent button would show no highlight
  // without the veil.
  if (background.a == 0) return kVeil;
  // Dark fills get lighter and light ones darker, by an eighth (32 / 256): luminance 128 still
  // goes towards white, 129 towards black.
  const std::uint8_t towards = Luminance(background) <= 128 ? 255 : 0;
  return MixColor(background, {towards, towards, towards, background.a}, 32.0f / 256);
}

// A style without a clickable is drawn as a plain picture: no highlight, no ripples, no input.
// Only the fill shows the disabled state; the label keeps style.color.
Dimensions LayoutButton(Context& ctx, const Theme& theme, const ButtonStyle& style) {
  auto body = [&](Context& c) {
    auto under = [&](Context& uc, Point size) {
      const bool highlighted = style.clickable != nullptr &&
                               (style.clickable->Hovered() || HasKeyboardFocus(uc, *style.clickable));
      const Rect all = Rect::FromSize({}, size);
      const float r = static_cast<float>(uc.Dp(style.cornerRadiusDp));
      // The clip keeps ripples inside the rounded corners and must be popped before the label is
      // drawn. The fill goes first, since ripples painted before it would be covered.
      toolkit::PushClip(uc, all, r);
      toolkit::FillRounded(uc, all, r, ButtonFill(style.background, !uc.source.Enabled(), highlighted));
      if (style.clickable != nullptr) PaintRipples(uc, *style.clickable, all);
      toolkit::PopClip(uc);
    };
    return LayoutOver(c, under, [&](Context& lc) {
      return style.inset.Layout(lc, [&](Context& ic) {
        return toolkit::Center(ic, [&](Context& tc) {
          return Label(tc, theme, style.text, style.color, style.textSizeSp, style.weight);
        });
      });
    });
  };
  if (style.clickable == nullptr) return body(ctx);
  return style.clickable->Layout(ctx, body);
}

// The cursor area and the focus outline need the final size, so they follow the layout. Drawn
// here, the outline is also outside the button's own clip and is not cut off by it.
Dimensions ButtonWithCursor(Context& ctx, const Theme& theme, const ButtonStyle& style) {
  Context c = WithMinTarget(ctx, false, true);
  Dimensions d = LayoutButton(c, theme, style);
  toolkit::AddCursorArea(c, Rect::FromSize({}, d.size));
  if (style.clickable != nullptr && HasKeyboardFocus(c, *style.clickable)) paintFocusOutline(c, d.size);
  return d;
}

Dimensions PrimaryButton(Context& ctx, const Theme& theme, Clickable& click, std::string_view text) {
  return Filled(ctx, theme, click, text, BrandPrimary, OnAccent, kLarge);
}
Dimensions DangerButton(Context& ctx, const Theme& theme, Clickable& click, std::string_view text) {
  return Filled(ctx, theme, click, text, StatusDanger, OnAccent, kLarge);
}
Dimensions GhostButton(Context& ctx, const Theme& theme, Clickable& click, std::string_view text) {
  return Filled(ctx, theme, click, text, kTransparent, BrandPrimary, kGhost);
}
Dimensions PillButton(Context& ctx, const Theme& theme, Clickable& click, std::string_view text) {
  return Filled(ctx, theme, click, text, BrandPrimary, OnAccent, kPill);
}
// Takes its ink from the theme's palette, where the other ghost styles use the brand colour.
Dimensions PillButtonGhost(Context& ctx, const Theme& theme, Clickable& click, std::string_view text) {
  return Filled(ctx, theme, click, text, kTransparent, P(theme).TextSecondary, kPillGhost);
}
Dimensions SmallButton(Context& ctx, const Theme& theme, Clickable& click, std::string_view text) {
  return Filled(ctx, theme, click, text, BrandPrimary, OnAccent, kSmall);
}
Dimensions SmallDangerButton(Context& ctx, const Theme& theme, Clickable& click, std::string_view text) {
  return Filled(ctx, theme, click, text, StatusDanger, OnAccent, kSmall);
}
Dimensions SmallGhostButton(Context& ctx, const Theme& theme, Clickable& click, std::string_view text) {
  return Filled(ctx, theme, click, text, kTransparent, BrandPrimary, kSmall);
}

// Repeats kLarge's numbers by hand (radius 10, insets 14 and 28, 15 sp semi-bold), as Ringed takes
// no FilledLook; change both together to keep it matching PrimaryButton. The ring is the brand
// colour at about 30 % (77 / 255), with no tint on hover.
Dimensions SecondaryButton(Context& ctx, const Theme& theme, Clickable& click, std::string_view text) {
  return Ringed(ctx, click, 10, MulAlpha(BrandPrimary, 77), kTransparent, [&](Context& c) {
    return toolkit::Inset{14, 28, 14, 28}.Layout(c, [&](Context& ic) {
      return toolkit::Center(ic, [&](Context& tc) { return Label(tc, theme, text, BrandPrimary, 15, Weight::kSemiBold); });
    });
  });
}

Dimensions SmallSecondaryButton(Context& ctx, const Theme& theme, Clickable& click, std::string_view text) {
  return Ringed(ctx, click, 6, MulAlpha(BrandPrimary, 77), kTransparent, [&](Context& c) {
    return compactActionLabel(c, [&](Context& tc) { return Label(tc, theme, text, BrandPrimary, 12, Weight::kMedium); });
  });
}

Dimensions SmallOutlineButton(Context& ctx, const Theme& theme, Clickable& click, std::string_view text, Color color) {
  // Hover state is this frame's once the clickable has seen the frame's input.
  (void)click.Clicks(ctx);
  const bool hovered = click.Hovered();
  Color ring = color;
  // Replaces the alpha of `color` instead of scaling it: 60 % at rest (153 / 255), solid under the
  // pointer.
  ring.a = hovered ? 255 : 153;
  return Ringed(ctx, click, 6, ring, hovered ? MulAlpha(color, 13) : kTransparent, [&](Context& c) {
    return compactActionLabel(c, [&](Context& tc) { return Label(tc, theme, text, color, 12, Weight::kMedium); });
  });
}

Dimensions DismissButton(Context& ctx, const Theme& theme, Clickable& click, std::string_view description,
                         bool dangerOnHover) {
  // As above: only for this frame's hover state.
  (void)click.Clicks(ctx);
  const Color secondary = P(theme).TextSecondary;
  // Tests hover alone, so keyboard focus lights the disc but does not turn it to the danger
  // colour.
  const Color c = dangerOnHover && click.Hovered() ? StatusDanger : secondary;
  return PointerClickable(
      ctx, click,
      [&](Context& pc) {
        // Three centred shapes: the square target of side s, a 36 dp disc and a 20 dp icon, which
        // leaves 8 dp between the icon's box and the disc's edge.
        const int s = pc.Dp(kMinTargetDp);
        const int d = pc.Dp(36);
        const int at = (s - d) / 2;
        const bool lit = click.Hovered() || HasKeyboardFocus(pc, click);
        toolkit::FillRounded(pc, Rect::FromSize({at, at}, {d, d}), static_cast<float>(d) / 2,
                             lit ? MulAlpha(c, 28) : MulAlpha(secondary, 12));
        const int icon = pc.Dp(20);
        toolkit::Place(pc, toolkit::Constraints::Exact({icon, icon}), {(s - icon) / 2, (s - icon) / 2},
                       [&](Context& ic) { return LayoutIcon(ic, Icons().close, 20, c); });
        // Reports the whole target and not just the disc, so neighbours are laid out clear of the
        // area that takes presses.
        return Dimensions{{s, s}};
      },
      description);
}

}  // namespace qb::components
