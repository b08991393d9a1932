#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/error.h"
#include "internal/modules/print/render/image.h"

namespace qb::tray {

// The badge's 3 × 5 font, one byte a row from the top; bit 2 is the left
// column. A character without a glyph has none.
std::optional<std::array<std::uint8_t, 5>> digitGlyphs(char c);

// `text` in the badge font centred on (cx, cy), scaled to the radius `r`;
// characters without a glyph are skipped, pixels outside the image dropped.
void drawDigitLabel(print::Image& image, int cx, int cy, int r, std::string_view text, print::Colour colour);

// The icon with a red disc in its top right corner carrying `label`, as PNG.
[[nodiscard]] Result<std::vector<std::uint8_t>> generateBadgeIcon(const print::Image& icon, std::string_view label);

// The tray icon with its count badges: the icon is decoded on first use, and
// each label is drawn and encoded once. Any thread.
class BadgeIcons {
 public:
  // `png` outlives the object.
  explicit BadgeIcons(std::span<const std::uint8_t> png) : png_(png) {}

  // The icon badged "1" to "9", or "9+" from 10 on; the plain icon for 0 or
  // less, and for every count when the icon cannot be decoded or badged.
  std::vector<std::uint8_t> TrayIconWithBadge(std::int64_t count);
  // Labels drawn so far.
  std::size_t Cached() const;

 private:
  std::span<const std::uint8_t> png_;
  std::once_flag decodeOnce_;
  std::optional<print::Image> decoded_;  // set once, under decodeOnce_
  mutable std::mutex cacheMu_;
  std::map<std::string, std::vector<std::uint8_t>, std::less<>> badgeIconCache_;  // guarded by cacheMu_
};

// The program's tray icon, 180 × 180 with alpha.
std::span<const std::uint8_t> trayIconPNG();

}  // namespace qb::tray
