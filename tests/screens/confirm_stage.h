#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "tests/screens/stage_look.h"
#include "internal/base/error.h"
#include "internal/modules/print/render/image.h"

namespace qb::screens {

// The payment wizard's confirmation step of a placed sale, in one of its
// looks.
struct ConfirmScene {
  enum class Banner : std::uint8_t { kNone, kSuccess, kDanger };
  std::string_view name;
  bool offline = false;   // captured offline
  bool printing = true;   // the till prints receipts
  Banner banner = Banner::kNone;
  bool strip = false;     // a row of each tone, here and on other tills
};

std::span<const ConfirmScene> ConfirmScenes();

// The register over a started checkout engine, with the receipt spooler
// (its workers idle) when the scene prints, its wizard on the confirmation
// step as order submission leaves it; the strip's rows are on the engine's
// station board.
class ConfirmStage {
 public:
  [[nodiscard]] static Result<std::unique_ptr<ConfirmStage>> New(const ConfirmScene& scene, const StageLook& look);
  ~ConfirmStage();
  [[nodiscard]] Result<print::Image> Shoot(bool dark);

 private:
  struct Parts;
  ConfirmStage();
  std::unique_ptr<Parts> parts_;
};

}  // namespace qb::screens
