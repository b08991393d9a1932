#pragma once

#include <functional>
#include <optional>

#include "internal/ui/toolkit/frame/draw_record.h"
#include "internal/ui/toolkit/geometry.h"

namespace qb::screens {

// How a stage's window shows its scene: at a density, at the scene's own
// size or at one a check gives, and either shot as pixels or, for checks
// that read what was drawn, only recorded: each settled shot's draw record
// then goes to `settled`.
struct StageLook {
  using Settled = std::function<void(bool dark, const toolkit::DrawRecord& record)>;

  // A density alone, as the gallery and most tests give it.
  StageLook(float density) : density(density) {}  // NOLINT(google-explicit-constructor)
  StageLook(float density, std::optional<toolkit::Point> sizeDp, Settled settled)
      : density(density), sizeDp(sizeDp), settled(std::move(settled)) {}

  float density = 1;
  std::optional<toolkit::Point> sizeDp;
  Settled settled;
};

}  // namespace qb::screens
