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

// The register's print attention: one failover banner per state, five
// failovers with the overflow line, and a stuck and a failed receipt alert.
struct PrintAttentionScene {
  enum class Kind : std::uint8_t { kFailover, kOverflow, kAlert };
  std::string_view name;
  Kind kind;
  std::string_view state;  // the failover's; for an alert, "failed" or "retrying"
  bool printerProblem = false;
  components::StatusTone tone = components::ToneWarning;  // the banner's
};

std::span<const PrintAttentionScene> PrintAttentionScenes();

// The scene drawn alone on the palette's background in the stage's window.
[[nodiscard]] Result<print::Image> ShootPrintAttention(ScreenStage& stage, const PrintAttentionScene& scene, bool dark);

}  // namespace qb::screens
