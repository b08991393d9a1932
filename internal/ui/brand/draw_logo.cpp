// Draws the product logo, internal/ui/brand/logo.png: a 669 x 269 RGBA
// picture of a brand tile with a ring mark and the wordmark in the kit's
// heading face; and the logo mark, logo_mark.png: the tile alone, 180 x 180.
// Run it to rewrite the PNGs; the output is the same every run.
//   draw_logo FACE.ttf LOGO.png MARK.png
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string_view>

#include "internal/modules/print/render/image.h"
#include "internal/modules/print/render/png.h"

namespace {

using qb::print::Colour;
using qb::print::Image;

constexpr int kWidth = 669, kHeight = 269;
constexpr int kMarkSize = 180;
// The tile's side in the logo, where it sits at (16, 32).
constexpr double kTile = 205;
constexpr Colour kBrand{0x8B, 0x5C, 0xF6, 255};
constexpr Colour kWhite{255, 255, 255, 255};
constexpr Colour kSlate{0x8A, 0x85, 0x9E, 255};

// Source-over with `coverage` (0..1) of `c` onto the pixel.
void Blend(Image& img, int x, int y, Colour c, double coverage) {
  if (x < 0 || y < 0 || x >= img.Width() || y >= img.Height() || coverage <= 0) return;
  const Colour d = img.At(x, y);
  const double sa = coverage * c.a / 255.0, da = d.a / 255.0;
  const double oa = sa + da * (1 - sa);
  auto mix = [&](int s, int t) { return static_cast<std::uint8_t>(std::lround((s * sa + t * da * (1 - sa)) / oa)); };
  img.Set(x, y, {mix(c.r, d.r), mix(c.g, d.g), mix(c.b, d.b), static_cast<std::uint8_t>(std::lround(oa * 255))});
}

// Fills where `inside` holds, with 4 x 4 samples a pixel for smooth edges.
template <typename F>
void Paint(Image& img, Colour c, F inside) {
  for (int y = 0; y < img.Height(); ++y) {
    for (int x = 0; x < img.Width(); ++x) {
      int hits = 0;
      for (int sy = 0; sy < 4; ++sy) {
        for (int sx = 0; sx < 4; ++sx) hits += inside(x + (sx + 0.5) / 4, y + (sy + 0.5) / 4) ? 1 : 0;
      }
      Blend(img, x, y, c, hits / 16.0);
    }
  }
}

bool RoundedBox(double x, double y, double x0, double y0, double x1, double y1, double r) {
  if (x < x0 || x > x1 || y < y0 || y > y1) return false;
  const double cx = std::clamp(x, x0 + r, x1 - r), cy = std::clamp(y, y0 + r, y1 - r);
  return std::hypot(x - cx, y - cy) <= r;
}

// Distance from (x, y) to the segment (ax, ay)-(bx, by).
double ToSegment(double x, double y, double ax, double ay, double bx, double by) {
  const double dx = bx - ax, dy = by - ay;
  const double t = std::clamp(((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
  return std::hypot(x - ax - t * dx, y - ay - t * dy);
}

bool Text(Image& img, FT_Face face, std::string_view text, int x, int baseline, Colour c) {
  FT_UInt previous = 0;
  for (char ch : text) {
    const FT_UInt glyph = FT_Get_Char_Index(face, static_cast<unsigned char>(ch));
    if (previous != 0) {
      FT_Vector kern;
      if (FT_Get_Kerning(face, previous, glyph, FT_KERNING_DEFAULT, &kern) == 0) x += static_cast<int>(kern.x >> 6);
    }
    if (FT_Load_Glyph(face, glyph, FT_LOAD_RENDER) != 0) return false;
    const FT_GlyphSlot g = face->glyph;
    for (unsigned row = 0; row < g->bitmap.rows; ++row) {
      for (unsigned col = 0; col < g->bitmap.width; ++col) {
        const unsigned char a = g->bitmap.buffer[row * static_cast<unsigned>(g->bitmap.pitch) + col];
        Blend(img, x + g->bitmap_left + static_cast<int>(col), baseline - g->bitmap_top + static_cast<int>(row), c,
              a / 255.0);
      }
    }
    x += static_cast<int>(g->advance.x >> 6);
    previous = glyph;
  }
  return true;
}

// The tile, and on it a ring with a tail: the mark, `scale` times its size
// in the logo, its top-left corner at (x0, y0).
void PaintMark(Image& img, double x0, double y0, double scale) {
  auto at = [&](double v) { return v * scale; };
  Paint(img, kBrand, [&](double x, double y) {
    return RoundedBox(x, y, x0, y0, x0 + at(kTile), y0 + at(kTile), at(52));
  });
  Paint(img, kWhite, [&](double x, double y) {
    return std::abs(std::hypot(x - x0 - at(98), y - y0 - at(98)) - at(52)) <= at(12) ||
           ToSegment(x, y, x0 + at(120), y0 + at(124), x0 + at(154), y0 + at(160)) <= at(12);
  });
}

bool Save(const Image& img, const char* path) {
  auto png = qb::print::encodePNG(img);
  if (!png) return false;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: draw_logo FACE.ttf LOGO.png MARK.png\n", stderr);
    return 2;
  }
  auto img = Image::New(kWidth, kHeight);
  if (!img) return 1;
  PaintMark(*img, 16, 32, 1);

  FT_Library library;
  FT_Face face;
  if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, argv[1], 0, &face) != 0 ||
      FT_Set_Pixel_Sizes(face, 0, 108) != 0) {
    std::fprintf(stderr, "cannot load %s\n", argv[1]);
    return 1;
  }
  const bool drawn = Text(*img, face, "Quarn", 252, 124, kBrand) && Text(*img, face, "Brenk", 252, 234, kSlate);
  FT_Done_Face(face);
  FT_Done_FreeType(library);
  if (!drawn || !Save(*img, argv[2])) return 1;

  auto mark = Image::New(kMarkSize, kMarkSize);
  if (!mark) return 1;
  PaintMark(*mark, 0, 0, kMarkSize / kTile);
  return Save(*mark, argv[3]) ? 0 : 1;
}
