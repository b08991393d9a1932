#include "internal/modules/print/testprint/test_page.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <optional>
#include <string>

#include "internal/modules/print/render/image.h"
#include "internal/modules/print/render/image_decode.h"

namespace qb::print::testprint {
namespace {

using namespace std::chrono;
using Rows = std::array<std::uint8_t, 7>;

const storetime::Time kNow(sys_days(2026y / March / 1) + 14h + 5min + 9s, storetime::Zone::UTC());

std::optional<Image> Render(int dpi, double width_mm, double height_mm) {
  auto png = RenderTestPage(dpi, width_mm, height_mm, kNow);
  if (!png) {
    ADD_FAILURE() << png.error().Message();
    return std::nullopt;
  }
  auto image = decodeImage(png->Data);
  EXPECT_TRUE(!image || image->Height() == png->Height);
  if (!image) {
    ADD_FAILURE() << image.error().Message();
    return std::nullopt;
  }
  return std::move(*image);
}

bool Black(const Image& image, int x, int y) { return image.At(x, y) == kBlack; }

// Checks one character cell of the block font: every square of a set bit
// black, every other square and the spacing column after it white.
void ExpectGlyph(const Image& image, int x, int y, int scale, const Rows& rows, const std::string& what) {
  for (int row = 0; row < 7; ++row) {
    for (int col = 0; col < 6; ++col) {
      const bool set = col < 5 && (rows[row] >> (4 - col) & 1);
      for (int dy = 0; dy < scale; ++dy) {
        for (int dx = 0; dx < scale; ++dx) {
          const int px = x + col * scale + dx, py = y + row * scale + dy;
          ASSERT_EQ(Black(image, px, py), set) << what << " row " << row << " col " << col << " at " << px << ","
                                               << py;
        }
      }
    }
  }
}

TEST(TestPageTest, SizeFollowsTheLabelAndResolution) {
  struct Case {
    int dpi;
    double width_mm, height_mm;
    int width, height;
  };
  const Case cases[] = {
      {203, 50, 30, 399, 239},
      {0, 50, 30, 399, 239},  // no resolution: 203 dpi
      {203, 0, 0, 100, 100},  // no size: the smallest page
      {300, 25.4, 10, 300, 118},
  };
  for (const auto& c : cases) {
    auto page = Render(c.dpi, c.width_mm, c.height_mm);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->Width(), c.width) << c.dpi << " " << c.width_mm;
    EXPECT_EQ(page->Height(), c.height) << c.dpi << " " << c.height_mm;
  }
}

TEST(TestPageTest, DrawsFrameRuleDiagonalsAndCross) {
  auto page = Render(203, 50, 30);  // 399 × 239: rule at 59, diagonals from 119, cross at (199, 169)
  ASSERT_TRUE(page);
  struct Pixel {
    int x, y;
    bool black;
  };
  const Pixel pixels[] = {
      {0, 0, true},      {1, 238, true},    {398, 0, true},    {397, 120, true},  {200, 1, true},
      {200, 237, true},  {2, 100, false},   {396, 100, false}, {200, 2, false},   {9, 59, false},
      {10, 59, true},    {388, 60, true},   {389, 60, false},  {200, 61, false},  {20, 119, true},
      {21, 120, true},   {379, 119, true},  {380, 120, true},  {375, 218, true},  {24, 218, true},
      {179, 169, true},  {218, 169, true},  {219, 169, false}, {178, 169, false}, {199, 149, true},
      {199, 188, true},  {199, 189, false}, {199, 148, false}, {205, 175, false},
  };
  for (const auto& p : pixels) {
    EXPECT_EQ(Black(*page, p.x, p.y), p.black) << p.x << "," << p.y;
  }
}

TEST(TestPageTest, WritesTitleAndSizeLineInTheBlockFont) {
  auto page = Render(203, 50, 30);
  ASSERT_TRUE(page);
  const Rows solid = {0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F};
  // "QUARN BRENK" at (20, 20), scale 3; Q is not in the font.
  ExpectGlyph(*page, 20, 20, 3, solid, "Q");
  ExpectGlyph(*page, 38, 20, 3, {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}, "U");
  ExpectGlyph(*page, 56, 20, 3, {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}, "A");
  // "TEST PRINT" at (20, 59 + 20), scale 2.
  ExpectGlyph(*page, 20, 79, 2, {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}, "T");
  ExpectGlyph(*page, 32, 79, 2, {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}, "E");
  // "50x30mm 203dpi" at (20, 59 + 80), scale 1; the diagonals cross its end.
  const std::pair<char, Rows> size_line[] = {
      {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}}, {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}},
      {'x', {0x00, 0x00, 0x11, 0x0A, 0x04, 0x0A, 0x11}}, {'3', {0x0E, 0x11, 0x01, 0x06, 0x01, 0x11, 0x0E}},
      {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}}, {'m', {0x00, 0x00, 0x1A, 0x15, 0x15, 0x11, 0x11}},
      {'m', {0x00, 0x00, 0x1A, 0x15, 0x15, 0x11, 0x11}}, {' ', {}},
      {'2', {0x0E, 0x11, 0x01, 0x0E, 0x10, 0x10, 0x1F}},
  };
  for (std::size_t n = 0; n < std::size(size_line); ++n) {
    ExpectGlyph(*page, 20 + static_cast<int>(n) * 6, 139, 1, size_line[n].second, std::string(1, size_line[n].first));
  }
}

TEST(TestPageTest, RefusesPagesBeyondThePixelBound) {
  for (const auto& [width, height] : {std::pair{1e9, 30.0}, {50.0, 1e300}, {NAN, 30.0}, {5000.0, 5000.0}}) {
    auto png = RenderTestPage(203, width, height, kNow);
    ASSERT_FALSE(png) << width << "x" << height;
    EXPECT_TRUE(png.error().Message().starts_with("test page size out of range: ")) << png.error().Message();
  }
}

}  // namespace
}  // namespace qb::print::testprint
