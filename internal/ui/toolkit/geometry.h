#pragma once

#include <algorithm>
#include <cstdint>

// Whole-pixel geometry and colours of the window. Everything the toolkit lays
// out is in device pixels; lengths in dp and sp become pixels through Metric.
namespace qb::toolkit {

struct Point {
  int x = 0;
  int y = 0;

  Point operator+(Point o) const { return {x + o.x, y + o.y}; }
  Point operator-(Point o) const { return {x - o.x, y - o.y}; }
  friend bool operator==(const Point&, const Point&) = default;
};

// The pixels x0 <= x < x1, y0 <= y < y1.
struct Rect {
  int x0 = 0;
  int y0 = 0;
  int x1 = 0;
  int y1 = 0;

  static Rect FromSize(Point origin, Point size) {
    return {origin.x, origin.y, origin.x + size.x, origin.y + size.y};
  }
  int Width() const { return x1 - x0; }
  int Height() const { return y1 - y0; }
  Point Size() const { return {x1 - x0, y1 - y0}; }
  bool Empty() const { return x0 >= x1 || y0 >= y1; }
  bool Contains(Point p) const { return p.x >= x0 && p.x < x1 && p.y >= y0 && p.y < y1; }
  bool Encloses(const Rect& r) const { return r.x0 >= x0 && r.y0 >= y0 && r.x1 <= x1 && r.y1 <= y1; }
  Rect Offset(Point d) const { return {x0 + d.x, y0 + d.y, x1 + d.x, y1 + d.y}; }
  Rect Intersect(const Rect& o) const {
    Rect r{std::max(x0, o.x0), std::max(y0, o.y0), std::min(x1, o.x1), std::min(y1, o.y1)};
    if (r.Empty()) return {r.x0, r.y0, r.x0, r.y0};
    return r;
  }
  // The smallest rectangle holding both.
  Rect Union(const Rect& o) const {
    if (Empty()) return o;
    if (o.Empty()) return *this;
    return {std::min(x0, o.x0), std::min(y0, o.y0), std::max(x1, o.x1), std::max(y1, o.y1)};
  }
  friend bool operator==(const Rect&, const Rect&) = default;
};

// Pixels beyond each side of a rectangle.
struct EdgeInsets {
  int top = 0;
  int right = 0;
  int bottom = 0;
  int left = 0;
};

// 8-bit RGBA, straight alpha.
struct Color {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  std::uint8_t a = 0;

  friend bool operator==(const Color&, const Color&) = default;
};

// #RRGGBB, opaque.
constexpr Color Rgb(std::uint32_t rgb) {
  return {static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
          static_cast<std::uint8_t>(rgb), 255};
}
// The colour with its alpha scaled by a/255, remainder dropped.
constexpr Color ScaleAlpha(Color c, int a) {
  c.a = static_cast<std::uint8_t>(c.a * a / 255);
  return c;
}
// #RRGGBB with an alpha.
constexpr Color Rgba(std::uint32_t rgb, std::uint8_t alpha) {
  Color c = Rgb(rgb);
  c.a = alpha;
  return c;
}

}  // namespace qb::toolkit
