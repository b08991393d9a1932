#pragma once

#include <memory>
#include <span>
#include <string>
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
class StaffSignIn;
}  // namespace testing
}  // namespace qb::incoming
namespace qb::toolkit::testing {
class Headless;
}

// The meal-plan pass screen inside the Incoming Orders screen, a staff
// member signed in, over the fake backend.
namespace qb::screens {

class ScreenStage;

enum class MealPlanState {
  kScan,             // opened by "Scan meal pass"
  kScanForOrder,     // opened by "Verify collection" on an order
  kManagerMatches,   // a search's matches, one of them picked
  kManagerTypedID,   // an ID typed by hand, of a meal plan
  kBusy,             // a check under way
  kInfo,             // the pass checked
  kWarning,          // "Check pass" with no code
  kDanger,           // a check refused
  kRelease,          // a meal to send to the kitchen
  kCheckIn,          // a meal to check in
  kHandoverCustomer, // a meal handed to the customer
  kHandoverOther,    // a meal handed to someone collecting for them
  kWalkInFixed,      // a walk-in of the purchased basket
  kWalkInFree,       // a walk-in of picked items, at one of two counters
  kTwoPending,       // two actions of earlier customers not confirmed
  kSent,             // the meal sent to the kitchen
  kHandedOver,       // the meal handed over
  kConfirmed,        // a retry for a customer no longer on screen confirmed
  kNoAnswer,         // an action's reply lost
  kRefused,          // an action refused
  kRefusedUncleared, // refused, its retry record kept
  kDoneUncleared,    // done, its retry record kept
  kUnsaved,          // no retry record could be saved
  kUnconfirmed,      // an action on a customer whose last one is unconfirmed
  kJournalUnreadable,  // the retry records could not be read
};

struct MealPlanScene {
  std::string_view name;
  MealPlanState state;
  toolkit::Point sizeDp{1280, 900};
};

std::span<const MealPlanScene> MealPlanScenes();

class MealPlanStage {
 public:
  [[nodiscard]] static Result<std::unique_ptr<MealPlanStage>> New(const MealPlanScene& scene, const StageLook& look);
  ~MealPlanStage();

  // The scene in the light or dark palette.
  [[nodiscard]] Result<print::Image> Shoot(bool dark);

 private:
  MealPlanStage() = default;
  // The scene's clicks and typing, made through a headless driver of its own.
  void prepare();
  void frame();
  void click(std::string_view text);
  void type(std::string_view hint, const std::string& text);
  void checkPass();
  // An earlier action of the staff member left unconfirmed in the journal.
  [[nodiscard]] Status journal(std::string_view occurrenceID, std::string label);
  void sql(std::string_view statement);

  MealPlanState state_{};
  std::unique_ptr<incoming::testing::BackendWorld> world_;
  std::unique_ptr<incoming::testing::StaffSignIn> staff_;
  std::unique_ptr<clock::TaskRunner> tasks_;
  std::unique_ptr<toolkit::testing::Headless> driver_;
  std::unique_ptr<ScreenStage> stage_;
  std::shared_ptr<incoming::Panel> panel_;
};

}  // namespace qb::screens
