/*
 * Checks the badge pixel by pixel against positions worked out by hand for the 180-pixel icon,
 * where the disc has radius 32 about (147, 33) and a glyph block is 8 pixels wide. The icons are
 * decoded back from PNG, so drawing and encoding are tested together. Other tests cover the label
 * cache under several threads, an icon that cannot be decoded, and labels that partly leave the
 * image.
 */
#include "internal/ui/tray/tray_badge.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "internal/modules/print/render/image_decode.h"

namespace qb::tray {
namespace {

constexpr print::Colour kRed{0xDC, 0x26, 0x26, 0xFF};

// A failed decode is recorded as a test failure and replaced by a 1 × 1 image, so the caller still
// has something to hold; tests that read further pixels check the width first.
print::Image Decoded(const std::vector<std::uint8_t>& png) {
  auto image = print::decodeImage(png);
  EXPECT_TRUE(image) << image.error().Message();
  return image ? std::move(*image) : *print::Image::New(1, 1);
}

// Whether the badge's glyph block (column m, row l of glyph k) is white.
bool Block(const print::Image& image, int x0, int m, int l) {
  // A quarter of the radius 32, as drawDigitLabel scales it; y0 is then 33 - 20 = 13.
  constexpr int s = 8;
  constexpr int y0 = 33 - (5 * s) / 2;
  for (int y = y0 + s * l; y < y0 + s * (l + 1); ++y) {
    for (int x = x0 + s * m; x < x0 + s * (m + 1); ++x) {
      if (image.At(x, y) != print::kWhite) return false;
    }
  }
  return true;
}

TEST(TrayIconTest, IsASquareIconWithAlpha) {
  const print::Image icon = Decoded({trayIconPNG().begin(), trayIconPNG().end()});
  EXPECT_EQ(icon.Width(), 180);
  EXPECT_EQ(icon.Height(), 180);
  EXPECT_EQ(icon.At(0, 0).a, 0) << "a transparent corner";
  EXPECT_EQ(icon.At(90, 170).a, 255);
}

TEST(BadgeIconsTest, DrawsTheDiscAndTheLabelAtTheirGeometry) {
  const std::vector<std::uint8_t> plain(trayIconPNG().begin(), trayIconPNG().end());
  const print::Image icon = Decoded(plain);
  // One glyph starts at 147 - 12 = 135. Two span 56 pixels and start at 147 - 28 = 119, the second
  // 32 further on at 151.
  const struct {
    std::int64_t count;
    std::vector<std::pair<int, std::array<std::uint8_t, 5>>> glyphs;  // x0 and the rows
  } cases[] = {
      {-2, {}},
      {0, {}},
      {1, {{135, {2, 6, 2, 2, 7}}}},
      {9, {{135, {7, 5, 7, 1, 7}}}},
      {10, {{119, {7, 5, 7, 1, 7}}, {151, {0, 2, 7, 2, 0}}}},
      {12, {{119, {7, 5, 7, 1, 7}}, {151, {0, 2, 7, 2, 0}}}},
  };
  BadgeIcons badges(trayIconPNG());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    const std::vector<std::uint8_t> png = badges.TrayIconWithBadge(c.count);
    if (c.glyphs.empty()) {
      EXPECT_EQ(png, plain) << "the plain icon, unchanged";
      continue;
    }
    const print::Image badged = Decoded(png);
    ASSERT_EQ(badged.Width(), 180);
    // The disc: r 32 about (147, 33), opaque red where no glyph is.
    EXPECT_EQ(badged.At(147, 33 - 32), kRed) << "its top";
    EXPECT_EQ(badged.At(147 + 32, 33), kRed) << "its right";
    EXPECT_EQ(badged.At(147 - 32, 33), kRed) << "its left";
    EXPECT_EQ(badged.At(147, 33 + 32), kRed) << "its bottom";
    // This corner of the disc's bounding square is 32 away in both directions, so it lies beyond
    // the radius.
    EXPECT_EQ(badged.At(147 - 32, 33 - 32), icon.At(147 - 32, 33 - 32)) << "outside it, the icon";
    EXPECT_EQ(badged.At(147, 0), icon.At(147, 0)) << "row 0 is left alone";
    EXPECT_EQ(badged.At(20, 150), icon.At(20, 150));
    for (const auto& [x0, rows] : c.glyphs) {
      for (int l = 0; l < 5; ++l) {
        for (int m = 0; m < 3; ++m) {
          const bool on = (rows[l] >> (2 - m) & 1) != 0;
          EXPECT_EQ(Block(badged, x0, m, l), on) << "glyph at " << x0 << ", row " << l << ", column " << m;
          // Only the centre of an unlit block is sure to be red. The top right block of "+"
          // reaches (174, 13), where 27² + 20² = 1129 exceeds 32² = 1024, while its centre (171,
          // 17) gives 24² + 16² = 832.
          if (!on) EXPECT_EQ(badged.At(x0 + 8 * m + 4, 13 + 8 * l + 4), kRed);
        }
      }
    }
  }
  EXPECT_EQ(badges.Cached(), 3u) << "\"1\", \"9\" and \"9+\", each made once";
  // 25 shares the label "9+" with 10, so the cache does not grow.
  EXPECT_EQ(badges.TrayIconWithBadge(25), badges.TrayIconWithBadge(10));
  EXPECT_EQ(badges.Cached(), 3u);
}

TEST(BadgeIconsTest, CachesEachLabelOnceAcrossThreads) {
  BadgeIcons badges(trayIconPNG());
  std::vector<std::jthread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int n = 0; n <= 12; ++n) badges.TrayIconWithBadge(n);
    });
  }
  // Destroying the jthreads joins them, so the count is read after the last call.
  threads.clear();
  EXPECT_EQ(badges.Cached(), 10u) << "\"1\" to \"9\" and \"9+\"";
}

TEST(BadgeIconsTest, AnIconThatCannotBeDecodedStaysPlain) {
  const std::vector<std::uint8_t> broken{'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g'};
  BadgeIcons badges(broken);
  // The input bytes come back unchanged even for counts that would get a badge.
  for (std::int64_t count : {0, 1, 12}) EXPECT_EQ(badges.TrayIconWithBadge(count), broken) << count;
  EXPECT_EQ(badges.Cached(), 0u);
}

TEST(DrawDigitLabelTest, SkipsCharactersWithoutAGlyphAndPixelsOutside) {
  auto image = print::Image::New(12, 12, print::kBlack);
  ASSERT_TRUE(image);
  // r 4: s 1; "x7" is "7" alone, centred on (1, 2): x0 = 0, y0 = 0.
  drawDigitLabel(*image, 1, 2, 4, "x7", print::kWhite);
  // The rows of '7' are 7, 1, 1, 1, 1; the extra column and row must stay black.
  const char* want[] = {"###.", "..#.", "..#.", "..#.", "..#.", "...."};
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 4; ++x) {
      EXPECT_EQ(image->At(x, y) == print::kWhite, want[y][x] == '#') << x << "," << y;
    }
  }
  // Here x0 = -2 and y0 = -4, so (0, 0) is the one pixel of the glyph inside the image.
  drawDigitLabel(*image, -1, -2, 4, "8", print::kWhite);  // mostly outside: no fault
  EXPECT_FALSE(digitGlyphs('a'));
  EXPECT_TRUE(digitGlyphs('+'));
}

}  // namespace
}  // namespace qb::tray
