#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "internal/ui/components/motion.h"
#include "internal/ui/shell/navigation/nav_icon_texture.h"
#include "internal/ui/toolkit/clickable.h"

namespace qb::shell {

// The navigation icons: 48 x 48 PNGs, a dark grey glyph on transparent.
enum class NavIcon : std::uint8_t {
  kCart,
  kBulletedPage,
  kTrayDown,
  kTwoPages,
  kClock,
  kBarChart,
  kGrid,
  kPerson,
  kPrinter,
  kGear,
};

// The PNG file of an icon, compiled into the program.
std::span<const std::byte> NavIconData(NavIcon icon);

// One entry of the sidebar's navigation. Its click and hover state live
// here, so an item stays where its table put it.
struct NavItem {
  std::string Section;  // the heading the item is listed under
  std::string Label;
  std::string PanelID;  // the screen it opens
  std::span<const std::byte> IconData;
  NavIconTexture Icon;  // IconData decoded, once it is drawn
  int Badge = 0;        // below 1 shows none
  toolkit::Clickable Click;
  components::InteractionMotion Motion;

  // Both forms of the item call this before they draw it.
  void ensureIcon(toolkit::TextureStore& textures) { Icon.Ensure(textures, IconData); }
};

// Fresh tables of the two modes: no badges, no click or hover state.
std::vector<NavItem> checkoutNavItems();
std::vector<NavItem> toolsNavItems();

}  // namespace qb::shell
