#include "internal/ui/toolkit/testing/area_moves.h"

#include <fmt/format.h>

#include <algorithm>
#include <functional>
#include <map>
#include <thread>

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

// Whether `after` has a control of the same kind at that very place: a
// screen that draws a list from a pool of clickables may hand a line's
// button to another owner when a line is added.
bool StillThere(const RecordedArea& was, const DrawRecord& after) {
  return std::any_of(after.areas.begin(), after.areas.end(), [&](const RecordedArea& a) {
    return a.rect == was.rect && a.role == was.role && a.description == was.description;
  });
}

}  // namespace

std::vector<std::string> MovedAreas(const DrawRecord& before, const DrawRecord& after) {
  const auto later = ByOwner(after);
  std::vector<std::string> moved;
  for (const auto& [owner, areas] : ByOwner(before)) {
    const auto found = later.find(owner);
    for (std::size_t i = 0; i < areas.size(); ++i) {
      const RecordedArea& was = *areas[i];
      if (StillThere(was, after)) continue;
      const std::string name = was.description.empty() ? std::string("area") : was.description;
      if (found == later.end() || i >= found->second.size()) {
        moved.push_back(fmt::format("{} {} -> gone", name, Shown(was.rect)));
      } else if (!found->second[i]->rect.Encloses(was.rect)) {
        // Moved or shrunk, so that a tap aimed at it may miss; one that grew
        // in place (a banner listing one more order) still takes it.
        moved.push_back(fmt::format("{} {} -> {}", name, Shown(was.rect), Shown(found->second[i]->rect)));
      }
    }
  }
  return moved;
}

namespace {

// Frames until `elapsed` has reached `span`, with `pass` letting a step of
// time go by after each.
std::vector<std::string> MovesWhile(Headless& driver, const FrameLayout& layout, const DrawRecord& before,
                                    clock::Duration span, const std::function<clock::Duration()>& elapsed,
                                    const std::function<void()>& pass) {
  std::vector<std::string> moves;
  for (;;) {
    const clock::Duration waited = elapsed();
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
    pass();
    if (waited >= span) return moves;
  }
}

}  // namespace

std::vector<std::string> MovesOver(Headless& driver, FrameLayout layout, const DrawRecord& before,
                                   clock::Duration span, clock::Duration step) {
  const clock::SteadyTime start = driver.Steady().SteadyNow();
  return MovesWhile(
      driver, layout, before, span, [&] { return driver.Steady().SteadyNow() - start; },
      [&] { driver.Steady().Advance(step); });
}

std::vector<std::string> MovesOver(Headless& driver, FrameLayout layout, const DrawRecord& before,
                                   const clock::Clock& frames, clock::Duration span, clock::Duration step) {
  const clock::SteadyTime start = frames.SteadyNow();
  return MovesWhile(
      driver, layout, before, span, [&] { return frames.SteadyNow() - start; },
      [&] { std::this_thread::sleep_for(step); });
}

}  // namespace qb::toolkit::testing
