#include "internal/ui/toolkit/testing/layout_faults.h"

#include <fmt/format.h>

#include <optional>

namespace qb::toolkit::testing {
namespace {

constexpr int kSlackPx = 1;
constexpr int kLineSlackPx = 2;  // a line's height over the ink it holds

std::string Show(const Rect& r) { return fmt::format("[{},{} {},{}]", r.x0, r.y0, r.x1, r.y1); }

bool Holds(const Rect& outer, const Rect& inner, int slack = 0) {
  return inner.x0 >= outer.x0 - slack && inner.y0 >= outer.y0 - slack && inner.x1 <= outer.x1 + slack &&
         inner.y1 <= outer.y1 + slack;
}

bool IsBox(const DrawnItem& item) {
  return (item.kind == DrawnItem::Kind::kFill || item.kind == DrawnItem::Kind::kRoundedFill ||
          item.kind == DrawnItem::Kind::kRing) &&
         item.color.a > 0 && !item.rect.Intersect(item.clip).Empty();
}

// The box of the text at `index`, as TextFaults defines it.
std::optional<Rect> BoxOf(const DrawRecord& record, std::size_t index) {
  const DrawnItem& text = record.items[index];
  const Rect& r = text.rect;
  const Rect firstSquare{r.x0, r.y0, r.x0 + std::min(r.Height(), r.Width()), r.y1};
  for (std::size_t i = index; i-- > 0;) {
    const DrawnItem& item = record.items[i];
    if (IsBox(item) && item.deferred == text.deferred &&
        Holds(item.rect.Intersect(item.clip), firstSquare, kLineSlackPx)) {
      return item.rect;
    }
  }
  return std::nullopt;
}

bool CutAtAScrolledViewsEdge(const DrawRecord& record, const Rect& text, const Rect& shown) {
  for (const RecordedArea& area : record.areas) {
    if (area.wheel && Holds(area.rect, shown) && !Holds(area.rect, text, kSlackPx)) return true;
  }
  return false;
}

// The area's description, or else the text drawn in it.
std::string NameOf(const DrawRecord& record, const RecordedArea& area) {
  if (!area.description.empty()) return area.description;
  for (const DrawnItem& item : record.items) {
    if (item.kind != DrawnItem::Kind::kText || item.deferred != area.deferred) continue;
    const Point middle{(item.rect.x0 + item.rect.x1) / 2, (item.rect.y0 + item.rect.y1) / 2};
    if (area.rect.Contains(middle) && !item.rect.Intersect(item.clip).Empty()) return item.text;
  }
  return "";
}

bool TakesPresses(const RecordedArea& area) { return !area.wheel && !area.rect.Empty(); }

// Where the area at `index` takes taps: its rectangle less what areas of
// other owners drawn after it cover across its whole width or height (a
// press there reaches them); empty when they cover it whole, or when it
// takes no taps (only the wheel, or a modal area's).
Rect Reachable(const std::vector<RecordedArea>& areas, std::size_t index) {
  const RecordedArea& area = areas[index];
  if (!TakesPresses(area) || area.modal) return {};
  Rect r = area.rect;
  for (std::size_t i = index + 1; i < areas.size() && !r.Empty(); ++i) {
    const RecordedArea& over = areas[i];
    if (!TakesPresses(over) || over.owner == area.owner || over.rect.Intersect(r).Empty()) continue;
    const Rect& o = over.rect;
    if (o.x0 <= r.x0 && o.x1 >= r.x1) {
      if (o.y0 <= r.y0) r.y0 = std::max(r.y0, o.y1);
      else if (o.y1 >= r.y1) r.y1 = std::min(r.y1, o.y0);
    } else if (o.y0 <= r.y0 && o.y1 >= r.y1) {
      if (o.x0 <= r.x0) r.x0 = std::max(r.x0, o.x1);
      else if (o.x1 >= r.x1) r.x1 = std::min(r.x1, o.x0);
    }
  }
  return r.Empty() ? Rect{} : r;
}

}  // namespace

std::vector<std::string> TextFaults(const DrawRecord& record) {
  std::vector<std::string> faults;
  for (std::size_t i = 0; i < record.items.size(); ++i) {
    const DrawnItem& item = record.items[i];
    if (item.kind != DrawnItem::Kind::kText || item.text.find_first_not_of(' ') == std::string::npos) continue;
    const Rect shown = item.rect.Intersect(item.clip);
    if (shown.Empty()) continue;
    // A text that a scrolled view's edge cuts reads whole once scrolled, in
    // its box as under its clip.
    const bool scrolledOut = CutAtAScrolledViewsEdge(record, item.rect, shown);
    if (const std::optional<Rect> box = BoxOf(record, i); box && !Holds(*box, item.rect, kSlackPx) && !scrolledOut) {
      faults.push_back(fmt::format("text \"{}\" {} extends past its box {}", item.text, Show(item.rect), Show(*box)));
    }
    if (!Holds(item.clip, item.rect, kSlackPx) && !scrolledOut) {
      faults.push_back(fmt::format("text \"{}\" {} is cut by its clip {}", item.text, Show(item.rect), Show(item.clip)));
    }
  }
  return faults;
}

std::vector<std::string> ClickableOverlaps(const DrawRecord& record) {
  std::vector<std::string> faults;
  const std::vector<RecordedArea>& areas = record.areas;
  std::vector<Rect> reach(areas.size());
  for (std::size_t i = 0; i < areas.size(); ++i) reach[i] = Reachable(areas, i);
  for (std::size_t a = 0; a < areas.size(); ++a) {
    if (reach[a].Empty()) continue;
    for (std::size_t b = a + 1; b < areas.size(); ++b) {
      if (reach[b].Empty() || areas[a].owner == areas[b].owner) continue;
      const Rect shared = reach[a].Intersect(reach[b]);
      if (shared.Empty() || Holds(reach[a], reach[b]) || Holds(reach[b], reach[a])) continue;
      bool covered = false;
      for (std::size_t m = a + 1; m < areas.size() && !covered; ++m) {
        covered = areas[m].modal && Holds(areas[m].rect, shared);
      }
      if (covered) continue;
      faults.push_back(fmt::format("clickables \"{}\" {} and \"{}\" {} overlap", NameOf(record, areas[a]),
                                   Show(reach[a]), NameOf(record, areas[b]), Show(reach[b])));
    }
  }
  return faults;
}

}  // namespace qb::toolkit::testing
