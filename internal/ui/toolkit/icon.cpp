/*
 * Parses the text form of a vector icon into shapes with coordinates from 0 to 1. Decode splits
 * the text at semicolons, has the words after an item's name read as numbers, checks their count
 * and range, and divides them by the box size. The first error ends the decoding, and no partial
 * icon is returned.
 */
#include "internal/ui/toolkit/icon.h"

#include <charconv>
#include <cmath>
#include <string>

#include "internal/utf8/white_space.h"

namespace qb::toolkit {
namespace {

Result<std::vector<float>> Numbers(const std::vector<std::string_view>& words, std::size_t from) {
  std::vector<float> out;
  for (std::size_t i = from; i < words.size(); ++i) {
    float v = 0;
    auto [end, ec] = std::from_chars(words[i].data(), words[i].data() + words[i].size(), v);
    // The whole word must be used up, so "12px" fails at the "p". The check for finite values is
    // needed because from_chars also accepts "inf" and "nan".
    if (ec != std::errc() || end != words[i].data() + words[i].size() || !std::isfinite(v)) {
      return Fail("bad number \"" + std::string(words[i]) + "\"");
    }
    out.push_back(v);
  }
  return out;
}

// Whether the polygon turns the same way at every corner.
bool Convex(const std::vector<PointF>& p) {
  int sign = 0;
  for (std::size_t i = 0; i < p.size(); ++i) {
    const PointF& a = p[i];
    const PointF& b = p[(i + 1) % p.size()];
    const PointF& c = p[(i + 2) % p.size()];
    // The sign of the cross product tells which way the path turns at b. For (0,0), (1,0), (1,1)
    // it is 1 * 1 - 0 * 0 = 1.
    float cross = (b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x);
    // Points in a straight line, or repeated ones, give zero and don't decide. If no corner turns,
    // `sign` stays 0 and the polygon is refused.
    if (cross == 0) continue;
    int s = cross > 0 ? 1 : -1;
    if (sign != 0 && s != sign) return false;
    sign = s;
  }
  return sign != 0;
}

}  // namespace

Result<VectorIcon> VectorIcon::Decode(std::string_view encoded) {
  VectorIcon icon;
  float box = 0;
  std::size_t start = 0;
  // `start` may equal the size, where substr still gives an empty item; after the last item it is
  // one past the size and the loop ends.
  while (start <= encoded.size()) {
    std::size_t stop = encoded.find(';', start);
    if (stop == std::string_view::npos) stop = encoded.size();
    std::vector<std::string_view> words = utf8::SplitWords(encoded.substr(start, stop - start));
    start = stop + 1;
    // Empty items are skipped, so a trailing semicolon does no harm.
    if (words.empty()) continue;
    auto numbers = Numbers(words, 1);
    if (!numbers) return Fail(numbers.error());
    const std::vector<float>& n = *numbers;
    const std::string_view item = words[0];
    if (item == "box") {
      if (n.size() != 1 || n[0] <= 0) return Fail("bad box");
      box = n[0];
      continue;
    }
    if (box == 0) return Fail("no box before the shapes");
    // Widths and radii are checked here too, so after the division they also lie between 0 and 1.
    for (float v : n) {
      if (v < 0 || v > box) return Fail("number outside the box");
    }
    auto points = [&](std::size_t from) {
      std::vector<PointF> pts;
      for (std::size_t i = from; i + 1 < n.size(); i += 2) pts.push_back({n[i] / box, n[i + 1] / box});
      return pts;
    };
    Shape shape{};
    if (item == "F") {
      if (n.size() < 6 || n.size() % 2 != 0) return Fail("a polygon needs three or more points");
      shape = {Shape::Kind::kFill, points(0)};
      if (!Convex(shape.points)) return Fail("polygon is not convex");
    } else if (item == "S" || item == "C") {
      // A width plus pairs makes an odd count. With "box 24;S 2 6 12 18 12" there are five
      // numbers: the width is 2/24, and the points are (0.25, 0.5) and (0.75, 0.5).
      if (n.size() < 5 || n.size() % 2 == 0) return Fail("a line needs a width and two or more points");
      shape = {item == "S" ? Shape::Kind::kStroke : Shape::Kind::kClosedStroke, points(1)};
      shape.width = n[0] / box;
    } else if (item == "D" || item == "O") {
      if (n.size() != (item == "D" ? 3u : 4u)) return Fail("bad circle");
      shape = {item == "D" ? Shape::Kind::kDisc : Shape::Kind::kCircle, {{n[0] / box, n[1] / box}}};
      shape.radius = n[2] / box;
      if (item == "O") shape.width = n[3] / box;
    } else {
      return Fail("unknown shape \"" + std::string(item) + "\"");
    }
    icon.shapes_.push_back(std::move(shape));
  }
  if (icon.shapes_.empty()) return Fail("icon has no shapes");
  return icon;
}

}  // namespace qb::toolkit
