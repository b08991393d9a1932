#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "tests/screens/stage_look.h"
#include "internal/base/error.h"
#include "internal/modules/print/render/image.h"

namespace qb::screens {

// What the offline orders screen shows in a scene.
enum class OfflineView : std::uint8_t {
  kEmpty,
  kSynced,         // only sales that have synced
  kWaiting,        // sales waiting to sync, one of them failed
  kStatuses,       // one sale of each status text
  kFailedDetail,   // a failed sale's detail with its error
  kSyncedDetail,   // a synced sale's detail with its order
  kVoidDialog,     // the void of a captured sale
};

struct OfflineScene {
  std::string_view name;
  OfflineView view;
};

std::span<const OfflineScene> OfflineScenes();

// The offline orders screen in the main layout of checkout mode, over the
// stage's migrated database: the scene's sales are captured into the
// offline queue on the stage's clock. Taps go through a headless driver;
// the window then shoots what the screen shows.
class OfflineStage {
 public:
  [[nodiscard]] static Result<std::unique_ptr<OfflineStage>> New(const OfflineScene& scene, const StageLook& look);
  ~OfflineStage();

  [[nodiscard]] Result<print::Image> Shoot(bool dark);

 private:
  struct Parts;
  OfflineStage();
  [[nodiscard]] Status stageSales();
  // The scene's taps.
  [[nodiscard]] Status reachView();

  OfflineScene scene_{};
  std::unique_ptr<Parts> parts_;
};

}  // namespace qb::screens
