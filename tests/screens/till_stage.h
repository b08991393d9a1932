#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "tests/screens/stage_look.h"
#include "internal/base/error.h"
#include "internal/modules/print/render/image.h"
#include "internal/ui/toolkit/geometry.h"

namespace qb::auth {
class AuthState;
}
namespace qb::fakes {
class HttpFake;
}
namespace qb::testsupport {
class TempDir;
}
namespace qb::till_panel {
class TillPanel;
}
namespace qb::toolkit::testing {
class Headless;
}

namespace qb::screens {

class ScreenStage;
class SceneTasks;

// What the till screen shows in a scene.
enum class TillView : std::uint8_t {
  kHome,
  kHistoryLoading,  // the first load still under way
  kOpenError,       // the open form refusing its float
  kCloseError,      // the close form refusing its count
  kSafeDropError,   // the safe-drop form refusing its amount
  kDetailFull,      // a closed shift with every line
  kDetailFewest,    // a closed shift whose record has no count nor close time
  kFailedBanner,    // home after a refused close
};

struct TillScene {
  std::string_view name;
  toolkit::Point sizeDp;
  bool shifts = false;  // an open shift and closed ones (over, short, balanced); else none
  TillView view = TillView::kHome;
};

std::span<const TillScene> TillScenes();

// The till screen in the main layout of checkout mode, over the real
// cash-shift client and a fake backend scripted for the scene. Its views
// are reached by clicking and typing through a headless driver; the window
// then shoots what the screen shows.
class TillStage {
 public:
  [[nodiscard]] static Result<std::unique_ptr<TillStage>> New(const TillScene& scene, const StageLook& look);
  ~TillStage();

  [[nodiscard]] Result<print::Image> Shoot(bool dark);

 private:
  TillStage() = default;
  // Clicks and types its way to the scene's view.
  [[nodiscard]] Status reachView();

  TillScene scene_{};
  std::unique_ptr<testsupport::TempDir> keys_;
  std::unique_ptr<fakes::HttpFake> backend_;
  std::unique_ptr<ScreenStage> stage_;
  std::unique_ptr<SceneTasks> tasks_;
  std::shared_ptr<auth::AuthState> staff_;
  std::shared_ptr<till_panel::TillPanel> panel_;
  std::unique_ptr<toolkit::testing::Headless> driver_;
};

}  // namespace qb::screens
