#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "tests/screens/stage_look.h"
#include "internal/base/error.h"
#include "internal/modules/print/render/image.h"

namespace qb::screens {

// What the open tabs screen shows in a scene.
enum class TabsView : std::uint8_t {
  kEmpty,
  kOne,
  kSeveral,     // four tabs of different ages and sizes, one named after its customer
  kOld,         // a tab parked over an hour ago beside a fresh one
  kSent,        // a tab the kitchen has beside one it never got
  kPending,     // a tab whose cancel waits for a manager
  kFlash,       // the first tap of a delete
  kVoidCard,    // the card of a cancelled tab above the list
  kVoidDialog,  // the cancel of a tab the kitchen has
};

struct TabsScene {
  std::string_view name;
  TabsView view;
};

std::span<const TabsScene> TabsScenes();

// The open tabs screen in the main layout of checkout mode, over a checkout
// engine that has not started: the scene's tabs are parked on the stage's
// clock and its tab voids restored from the database. Taps go through a
// headless driver; the window then shoots what the screen shows.
class TabsStage {
 public:
  [[nodiscard]] static Result<std::unique_ptr<TabsStage>> New(const TabsScene& scene, const StageLook& look);
  ~TabsStage();

  [[nodiscard]] Result<print::Image> Shoot(bool dark);

 private:
  struct Parts;
  TabsStage();
  // Parks the scene's tabs and restores its tab voids.
  [[nodiscard]] Status stageTabs();
  // The scene's taps.
  [[nodiscard]] Status reachView();

  TabsScene scene_{};
  std::unique_ptr<Parts> parts_;
};

}  // namespace qb::screens
