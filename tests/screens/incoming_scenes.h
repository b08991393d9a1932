#pragma once

#include <memory>
#include <span>
#include <string_view>

#include "tests/screens/stage_look.h"
#include "internal/base/error.h"
#include "internal/modules/print/render/image.h"
#include "internal/ui/toolkit/geometry.h"

namespace qb::clock {
class TaskRunner;
}
namespace qb::incoming {
class Panel;
namespace testing {
class BackendWorld;
}
}  // namespace qb::incoming
namespace qb::toolkit::testing {
class Headless;
}

// The Incoming Orders screen in the window, over the fake backend.
namespace qb::screens {

class ScreenStage;
struct IncomingPrints;

enum class IncomingState {
  kCards,        // every hint, badge and accent, under "All"
  kSkeleton,     // the first load still running
  kEmpty,
  kError,        // the first load failed
  kChecking,     // the saved page 1 while the backend is asked
  kStale,        // rows shown, the backend out of reach
  kPagerFirst,   // 80 orders under "All", on page 1
  kPagerMiddle,  // page 2
  kPagerLast,    // page 4
  // An open order:
  kDetailFull,         // a marketplace order with every card
  kDetailMealPlan,     // a meal plan's order: its line, no PAID
  kDetailLoading,      // its first load still running
  kDetailError,        // its load failed
  kDetailGone,         // the backend no longer has it
  kDetailActions,      // every kind of action button, after an accept that failed
  kDetailNote,         // an expired order: the bar's note in place of actions
  kRejectDialog,
  kHandoff,            // the chat hand-off with its code
  kHandoffPlaceholder, // a link too long for a code
  kDetailKitchen,      // the stations took the order: the result line in green
};

struct IncomingScene {
  std::string_view name;
  IncomingState state;
  toolkit::Point sizeDp{1280, 800};
};

std::span<const IncomingScene> IncomingScenes();

class IncomingStage {
 public:
  [[nodiscard]] static Result<std::unique_ptr<IncomingStage>> New(const IncomingScene& scene, const StageLook& look);
  ~IncomingStage();

  // The scene in the light or dark palette.
  [[nodiscard]] Result<print::Image> Shoot(bool dark);

 private:
  IncomingStage() = default;
  // The scene's clicks, made through a headless driver of its own.
  void prepare();
  void click(std::string_view text);

  IncomingState state_{};
  std::unique_ptr<incoming::testing::BackendWorld> world_;
  std::unique_ptr<IncomingPrints> prints_;  // the receipt spooler the screen prints with
  std::unique_ptr<clock::TaskRunner> tasks_;
  std::unique_ptr<toolkit::testing::Headless> driver_;
  std::unique_ptr<ScreenStage> stage_;
  std::shared_ptr<incoming::Panel> panel_;
};

}  // namespace qb::screens
