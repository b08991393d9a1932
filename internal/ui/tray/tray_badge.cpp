/*
 * Turns a count into a badged tray icon. The count becomes a short label, which is looked up in a
 * cache; on a miss a red disc and the label's glyphs are painted on a copy of the decoded icon,
 * and the result is encoded as PNG and kept. When decoding or encoding fails, callers get the
 * plain icon's bytes.
 */
#include "internal/ui/tray/tray_badge.h"

#include <algorithm>

#include "internal/embed/file_tree.h"
#include "internal/modules/print/render/image_decode.h"
#include "internal/modules/print/render/png.h"

namespace qb::tray {

const embed::FileTree& TrayIconFiles();

namespace {

constexpr print::Colour kBadgeRed{0xDC, 0x26, 0x26, 0xFF};

}  // namespace

// Each row is a 3-bit mask: the 6 in the second row of '1' is binary 110, which lights the left
// and middle columns.
std::optional<std::array<std::uint8_t, 5>> digitGlyphs(char c) {
  switch (c) {
    case '0': return {{7, 5, 5, 5, 7}};
    case '1': return {{2, 6, 2, 2, 7}};
    case '2': return {{7, 1, 7, 4, 7}};
    case '3': return {{7, 1, 7, 1, 7}};
    case '4': return {{5, 5, 7, 1, 1}};
    case '5': return {{7, 4, 7, 1, 7}};
    case '6': return {{7, 4, 7, 5, 7}};
    case '7': return {{7, 1, 1, 1, 1}};
    case '8': return {{7, 5, 7, 5, 7}};
    case '9': return {{7, 5, 7, 1, 7}};
    case '+': return {{0, 2, 7, 2, 0}};
    default: return std::nullopt;
  }
}

void drawDigitLabel(print::Image& image, int cx, int cy, int r, std::string_view text, print::Colour colour) {
  const int s = static_cast<int>(std::max(r * 0.25, 1.0));
  std::vector<std::array<std::uint8_t, 5>> glyphs;
  for (char c : text) {
    // Filtering first makes n count just the drawable characters, so a skipped one leaves no gap
    // and the rest stays centred.
    if (auto glyph = digitGlyphs(c)) glyphs.push_back(*glyph);
  }
  const int n = static_cast<int>(glyphs.size());
  const int y0 = cy - (5 * s) / 2;
  for (int k = 0; k < n; ++k) {
    // A glyph is 3 columns plus a gap of one, so n glyphs span s * (4n - 1) pixels: with cx 147
    // and s 8, one glyph starts at 135, two at 119 and 151.
    const int x0 = cx + 4 * s * k - (s * (4 * n - 1)) / 2;
    for (int l = 0; l < 5; ++l) {
      for (int m = 0; m < 3; ++m) {
        if ((glyphs[k][l] >> (2 - m) & 1) == 0) continue;
        for (int y = y0 + s * l; y < y0 + s * (l + 1); ++y) {
          for (int x = x0 + s * m; x < x0 + s * (m + 1); ++x) {
            if (image.Bounds().Contains(x, y)) image.Set(x, y, colour);
          }
        }
      }
    }
  }
}

Result<std::vector<std::uint8_t>> generateBadgeIcon(const print::Image& icon, std::string_view label) {
  print::Image badged = icon;  // a copy, not a blend
  const int w = badged.Width();
  // Width 180 gives r 32 and the centre (147, 33), so the disc reaches the last column, 179, and
  // leaves row 0 free.
  const int r = static_cast<int>(std::max(0.18 * w, 6.0));
  const int cx = w - r - 1;
  const int cy = r + 1;
  for (int y = 1; y <= 2 * r + 1; ++y) {
    for (int x = w - 2 * r - 1; x <= w - 1; ++x) {
      if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r && badged.Bounds().Contains(x, y)) {
        badged.Set(x, y, kBadgeRed);
      }
    }
  }
  drawDigitLabel(badged, cx, cy, r, label, print::kWhite);
  return print::encodePNG(badged);
}

std::vector<std::uint8_t> BadgeIcons::TrayIconWithBadge(std::int64_t count) {
  std::call_once(decodeOnce_, [this] {
    // A failed decode still completes the once_flag, so decoded_ stays empty and no later call
    // tries again.
    if (auto decoded = print::decodeImage(png_)) decoded_ = std::move(*decoded);
  });
  const std::vector<std::uint8_t> plain(png_.begin(), png_.end());
  if (!decoded_ || count <= 0) return plain;
  const std::string label = count >= 10 ? "9+" : std::to_string(count);
  // Held while drawing as well, so threads asking for the same new label draw it once.
  std::lock_guard lock(cacheMu_);
  if (auto cached = badgeIconCache_.find(label); cached != badgeIconCache_.end()) return cached->second;
  auto made = generateBadgeIcon(*decoded_, label);
  if (!made) return plain;
  return badgeIconCache_.emplace(label, std::move(*made)).first->second;
}

std::size_t BadgeIcons::Cached() const {
  std::lock_guard lock(cacheMu_);
  return badgeIconCache_.size();
}

std::span<const std::uint8_t> trayIconPNG() {
  const auto file = TrayIconFiles().Find("tray_icon.png");
  if (!file) return {};
  return {reinterpret_cast<const std::uint8_t*>(file->data.data()), file->data.size()};
}

}  // namespace qb::tray
