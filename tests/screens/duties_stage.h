#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "tests/screens/stage_look.h"
#include "internal/base/error.h"
#include "internal/modules/print/render/image.h"
#include "internal/ui/toolkit/geometry.h"

namespace qb::duties {
class Panel;
}

namespace qb::screens {

class ScreenStage;

// What the duties screen shows in a scene.
enum class DutiesView : std::uint8_t {
  kSignedOut,
  kLoading,            // the first load still under way
  kRoster,             // a duty of each status, the member's own among them
  kStale,              // a roster over two minutes old
  kFailed,             // the load refused
  kCountHint,          // the member's duty that may start stock counts
  kUnavailableForm,    // "I’m unavailable" on the member's duty
  kHandoverForm,       // "Hand over duty work" with its tasks
  kTasksLoading,       // the handover's tasks still loading
  kTaskError,          // the handover's tasks refused
  kSelectionChanged,   // a checked task gone from the reloaded list
  kUpdated,            // a handover accepted
  kBanner,             // the banner above another screen
};

struct DutiesScene {
  std::string_view name;
  DutiesView view;
};

std::span<const DutiesScene> DutiesScenes();

// The duties screen in the main layout of checkout mode, its banner above
// every screen, over the real sign-in and cloud-link modules and a fake
// backend scripted for the scene. Its views are reached by clicking through
// a headless driver; the window then shoots what the screen shows.
class DutiesStage {
 public:
  [[nodiscard]] static Result<std::unique_ptr<DutiesStage>> New(const DutiesScene& scene, const StageLook& look);
  ~DutiesStage();

  [[nodiscard]] Result<print::Image> Shoot(bool dark);

 private:
  struct Parts;
  DutiesStage();
  [[nodiscard]] Status reachView();

  DutiesScene scene_{};
  std::unique_ptr<Parts> parts_;
};

}  // namespace qb::screens
