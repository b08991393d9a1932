#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "internal/base/error.h"
#include "internal/modules/print/render/image.h"
#include "internal/ui/components/tones.h"
#include "internal/ui/toolkit/geometry.h"

namespace qb::screens {

class ScreenStage;

// The register's cancellations centre: its strip in each tone, the open
// centre with all three sections (an armed row, a busy one and one whose
// decision failed), and the open centre with nothing in it.
struct VoidCenterScene {
  enum class Kind : std::uint8_t { kStrip, kCentre, kEmpty };
  std::string_view name;
  toolkit::Point sizeDp;
  Kind kind;
  components::StatusTone tone = components::ToneInfo;  // the strip's
};

std::span<const VoidCenterScene> VoidCenterScenes();

// The scene drawn alone on the palette's background in the stage's window,
// which is the scene's size.
[[nodiscard]] Result<print::Image> ShootVoidCenter(ScreenStage& stage, const VoidCenterScene& scene, bool dark);

}  // namespace qb::screens
