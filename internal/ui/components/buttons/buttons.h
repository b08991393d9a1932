#pragma once

#include <string_view>

#include "internal/ui/components/clickables.h"
#include "internal/ui/toolkit/font_key.h"
#include "internal/ui/toolkit/layout/layout.h"
#include "internal/ui/toolkit/theme.h"

namespace qb::components {

using toolkit::Theme;

// The toolkit's button: a rounded fill (hover and disabled forms, ripples)
// under a label centred in the inset area.
struct ButtonStyle {
  Clickable* clickable = nullptr;
  std::string_view text;
  toolkit::Color background{};
  toolkit::Color color{};
  float textSizeSp = 14;
  toolkit::Weight weight = toolkit::Weight::kNormal;
  float cornerRadiusDp = 4;
  toolkit::Inset inset{};
};

// The theme's standard button: contrast colours, 14/16 of the text size.
ButtonStyle StandardButton(const Theme& theme, Clickable& click, std::string_view text);

// The fill of a button in its state: a disabled context moves it 176/256 to
// its own grey and scales its alpha by 160/255; hovered or focused moves it
// 32/256 to white (luminance 128 or below) or black, a transparent fill
// showing the grey veil.
toolkit::Color ButtonFill(toolkit::Color background, bool disabled, bool highlighted);

Dimensions LayoutButton(Context& ctx, const Theme& theme, const ButtonStyle& style);

// The button at least 44 dp high, with the hand cursor and the focus outline.
Dimensions ButtonWithCursor(Context& ctx, const Theme& theme, const ButtonStyle& style);

Dimensions PrimaryButton(Context& ctx, const Theme& theme, Clickable& click, std::string_view text);
Dimensions DangerButton(Context& ctx, const Theme& theme, Clickable& click, std::string_view text);
Dimensions GhostButton(Context& ctx, const Theme& theme, Clickable& click, std::string_view text);
Dimensions PillButton(Context& ctx, const Theme& theme, Clickable& click, std::string_view text);
Dimensions PillButtonGhost(Context& ctx, const Theme& theme, Clickable& click, std::string_view text);
Dimensions SmallButton(Context& ctx, const Theme& theme, Clickable& click, std::string_view text);
Dimensions SmallDangerButton(Context& ctx, const Theme& theme, Clickable& click, std::string_view text);
Dimensions SmallGhostButton(Context& ctx, const Theme& theme, Clickable& click, std::string_view text);

// Ring styles: a 1 px outline with the background showing inside, no
// disabled look of their own.
Dimensions SecondaryButton(Context& ctx, const Theme& theme, Clickable& click, std::string_view text);
Dimensions SmallSecondaryButton(Context& ctx, const Theme& theme, Clickable& click, std::string_view text);
// The ring at alpha 153 (opaque while hovered, the inside then tinted at 13/255).
Dimensions SmallOutlineButton(Context& ctx, const Theme& theme, Clickable& click, std::string_view text,
                              toolkit::Color color);

// A round close button 44 dp across; the icon turns StatusDanger on hover
// only when `dangerOnHover` is set.
Dimensions DismissButton(Context& ctx, const Theme& theme, Clickable& click, std::string_view description,
                         bool dangerOnHover);

}  // namespace qb::components
