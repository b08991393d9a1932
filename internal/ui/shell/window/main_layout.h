#pragma once

#include <span>
#include <string_view>

#include "internal/ui/components/motion.h"
#include "internal/ui/components/press_guard.h"
#include "internal/ui/shell/window/panel.h"
#include "internal/ui/toolkit/layout/layout.h"

namespace qb::shell {

// A strip at the top of the content (incoming orders, duties), at its own
// height; one that has nothing to say draws nothing.
class Banner {
 public:
  virtual ~Banner() = default;
  virtual toolkit::Dimensions Layout(toolkit::Context& ctx, const toolkit::Theme& theme) = 0;
};

// What the banners covered in the frames before, kept by the window: a
// banner that comes or grows lies over the screen, and for a moment takes
// no press (components::GuardPresses), so a tap aimed at what was there
// before is not taken by it.
struct BannerBand {
  int heightPx = 0;
  clock::SteadyTime grewAt{};
  // The alert's height: when it changes the screen moves, and takes no
  // press for a moment either.
  int alertPx = 0;
  clock::SteadyTime movedAt{};
};

// What the main layout is made of this frame.
struct MainLayoutParts {
  toolkit::Widget sidebar;  // at its own width
  // Above the screen, in a space of its own: it stays up while it has
  // something to say, so it must not lie over what staff tap.
  Banner* alert = nullptr;
  std::span<Banner* const> banners;
  std::string_view activeID;
  Panel* active = nullptr;  // null: the content area stays empty
  components::Tween* pageEntry = nullptr;
  BannerBand* band = nullptr;  // none: no press guard
};

// The active screen slides in from the right by this much and for this long.
inline constexpr float kPageEntryShiftDp = 8;
inline constexpr components::Nanoseconds kPageEntryDuration = std::chrono::milliseconds(160);

// The space around the active screen: the register's is even.
toolkit::Inset ContentInset(std::string_view activeID);
// The rule between sidebar and content: the palette's divider at half its alpha.
toolkit::Color SidebarDividerColor(const toolkit::Theme& theme);
// The page-entry shift in whole pixels at the tween's value `v`.
int PageEntryOffsetPx(const toolkit::Context& ctx, float v);

// The banners stacked down from `at`, each at most `room` wide, over an
// opaque backing that takes the presses the banner's controls do not; the
// height they took.
int LayoutBanners(toolkit::Context& ctx, const toolkit::Theme& theme, std::span<Banner* const> banners,
                  toolkit::Point at, toolkit::Point room);

// A row of the sidebar, a 1 dp divider the full height, and the content: the
// alert at its top, the active screen in the rest, inset and shifted by the
// page-entry offset, and the banners stacked over the screen's top. Banners
// come and go with orders and duties, never with the cashier's taps, so they
// never move the screen.
toolkit::Dimensions LayoutMain(toolkit::Context& ctx, const toolkit::Theme& theme, const MainLayoutParts& parts);

}  // namespace qb::shell
