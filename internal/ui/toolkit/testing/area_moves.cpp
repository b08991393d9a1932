#include "internal/ui/toolkit/testing/area_moves.h"

#include <fmt/format.h>

#include <algorithm>
#include <map>

namespace qb::toolkit::testing {
namespace {

std::string Shown(Rect r) { return fmt::format("[{},{} {},{}]", r.x0, r.y0, r.x1, r.y1); }

std::map<Tag, std::vector<const RecordedArea*>> ByOwner(const DrawRecord& record) {
  std::map<Tag, std::vector<const RecordedArea*>> owners;
  for (const RecordedArea& area : record.areas) {
    if (!area.rect.Empty()) owners[area.owner].push_back(&area);
  }
  return owners;
}

}  // namespace

std::vector<std::string> MovedAreas(const DrawRecord& before, const DrawRecord& after) {
  const auto later = ByOwner(after);
  std::vector<std::string> moved;
  for (const auto& [owner, areas] : ByOwner(before)) {
    const auto found = later.find(owner);
    for (std::size_t i = 0; i < areas.size(); ++i) {
      const RecordedArea& was = *areas[i];
      const std::string name = was.description.empty() ? std::string("area") : was.description;
      if (found == later.end() || i >= found->second.size()) {
        moved.push_back(fmt::format("{} {} -> gone", name, Shown(was.rect)));
      } else if (found->second[i]->rect != was.rect) {
        moved.push_back(fmt::format("{} {} -> {}", name, Shown(was.rect), Shown(found->second[i]->rect)));
      }
    }
  }
  return moved;
}

std::vector<std::string> MovesOver(Headless& driver, FrameLayout layout, const DrawRecord& before,
                                   clock::Duration span, clock::Duration step) {
  std::vector<std::string> moves;
  for (clock::Duration waited{}; waited <= span; waited += step) {
    auto drawn = driver.Frame(layout);
    if (!drawn) return {"frame failed: " + drawn.error().Message()};
    for (std::string& move : MovedAreas(before, driver.Record())) {
      // Once per area: the part before the arrow names it.
      const std::string area = move.substr(0, move.find(" -> "));
      const bool seen = std::any_of(moves.begin(), moves.end(),
                                    [&](const std::string& m) { return m.starts_with(area + " -> "); });
      if (!seen) moves.push_back(fmt::format("{} (after {} ms)", move,
                                             std::chrono::duration_cast<std::chrono::milliseconds>(waited).count()));
    }
    driver.Steady().Advance(step);
  }
  return moves;
}

}  // namespace qb::toolkit::testing
