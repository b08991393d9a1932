#pragma once

#include <memory>
#include <span>
#include <string_view>

#include "tests/screens/stage_look.h"
#include "internal/base/error.h"
#include "internal/modules/print/render/image.h"

namespace qb::incoming {
class IncomingBanner;
namespace testing {
class BackendWorld;
class TrackedOrders;
}  // namespace testing
}  // namespace qb::incoming
namespace qb::shell::testing {
class HeldTasks;
}
namespace qb::toolkit::testing {
class Headless;
}

// The incoming-orders banner above the dashboard, over the fake backend.
namespace qb::screens {

class ScreenStage;

enum class BannerState {
  kNone,        // two orders to acknowledge
  kCalm,        // one unresolved order, under two minutes
  kWarmLow,     // waiting three minutes, the pulse at its low point
  kWarmHigh,    // and at its high point
  kUrgentLow,   // waiting seven minutes
  kUrgentHigh,
  kCollapsed,   // the calm banner collapsed
  kMoreWaiting,  // five orders: three rows and the rest counted
  kWorking,     // an acknowledge in flight
  kAcknowledged,  // the success line
  kFailed,      // the failure line
};

struct BannerScene {
  std::string_view name;
  BannerState state;
};

std::span<const BannerScene> BannerScenes();

class BannerStage {
 public:
  [[nodiscard]] static Result<std::unique_ptr<BannerStage>> New(const BannerScene& scene, const StageLook& look);
  ~BannerStage();

  // The scene in the light or dark palette.
  [[nodiscard]] Result<print::Image> Shoot(bool dark);

 private:
  BannerStage() = default;
  // The scene's clicks and the pulse's phase at the shot.
  void prepare();
  void click(std::string_view text);

  BannerState state_{};
  std::unique_ptr<incoming::testing::BackendWorld> world_;
  std::shared_ptr<incoming::testing::TrackedOrders> orders_;
  std::unique_ptr<shell::testing::HeldTasks> tasks_;
  std::unique_ptr<toolkit::testing::Headless> driver_;
  std::shared_ptr<incoming::IncomingBanner> banner_;
  std::unique_ptr<ScreenStage> stage_;
};

}  // namespace qb::screens
