#pragma once

#include "internal/ui/toolkit/context.h"
#include "internal/ui/toolkit/texture.h"
#include "internal/ui/toolkit/theme.h"

// The scenes of the kit's widgets, one file each, listed in scenes.cpp.
namespace qb::gallery {

// Every button and link style in each state: normal, hovered, focused,
// pressed and disabled.
void ButtonsScene(toolkit::Context& ctx, const toolkit::Theme& theme);

// Cards, a section header, a statistic card and the selection mark; an
// empty card at kEmptyCardAt (dp) for screenshot tests.
inline constexpr toolkit::Point kEmptyCardAt{24, 24};
void CardsScene(toolkit::Context& ctx, const toolkit::Theme& theme);

// Badges and dots; a 12 dp StatusDanger dot at kDotAt and a StatusSuccess
// badge at kBadgeAt (dp) for screenshot tests.
inline constexpr toolkit::Point kDotAt{24, 24};
inline constexpr toolkit::Point kBadgeAt{60, 20};
void BadgesScene(toolkit::Context& ctx, const toolkit::Theme& theme);

// Spinners, a loading row and a skeleton list at one wall-clock instant.
void LoadingScene(toolkit::Context& ctx, const toolkit::Theme& theme);

// Tone boxes in the four tones, banners and an empty state; the info tone
// box, 300 dp wide and 40 dp high, at kToneBoxAt and a plain warning banner
// at kBannerAt (dp) for screenshot tests.
inline constexpr toolkit::Point kToneBoxAt{24, 24};
inline constexpr toolkit::Point kBannerAt{24, 84};
void NoticesScene(toolkit::Context& ctx, const toolkit::Theme& theme);

// An error state with its two actions.
void ErrorScene(toolkit::Context& ctx, const toolkit::Theme& theme);

// A dialog at progress kDialogProgress over a page of buttons.
inline constexpr float kDialogProgress = 1;
void DialogScene(toolkit::Context& ctx, const toolkit::Theme& theme);

// A page frame with a header, and the action bar in its wide and narrow form.
void PageScene(toolkit::Context& ctx, const toolkit::Theme& theme);

// One page with every widget of the kit's frame, buttons, notices, badges,
// loading indicators, a tooltip, the inputs, a fallback tile and an open
// dialog on top.
void WidgetsPage(toolkit::Context& ctx, const toolkit::Theme& theme);

// Text fields, code inputs, steppers, toggles, check boxes, dropdowns and
// radio groups, each empty,
// typed, focused, invalid and disabled; the focused column's dropdown open.
void InputsScene(toolkit::Context& ctx, const toolkit::Theme& theme);

// Product thumbnails: fallback tiles at three sizes, and a loaded image over
// its tile (ThumbnailsWithImages; ThumbnailsScene shows it still loading).
// The loaded 96 dp thumbnail lies at kThumbnailAt (dp).
inline constexpr toolkit::Point kThumbnailAt{24, 120};
void ThumbnailsScene(toolkit::Context& ctx, const toolkit::Theme& theme);
void ThumbnailsWithImages(toolkit::Context& ctx, const toolkit::Theme& theme, toolkit::TextureStore& textures);

// A clipped sidebar whose control shows its tooltip over the screen beside it.
void TooltipScene(toolkit::Context& ctx, const toolkit::Theme& theme);

}  // namespace qb::gallery
