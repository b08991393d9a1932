#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "tests/screens/stage_look.h"
#include "internal/base/error.h"
#include "tests/screens/printers_scenes.h"

namespace qb::screens {

// A hardware screen of tools mode in one state.
struct HardwareScene {
  enum class View : std::uint8_t {
    kReaderForm,     // the pairing form with the location hint and a refused pairing
    kReaderPairing,  // "Pairing…" while the backend is asked
    kReaderPaired,   // the paired view of a reader with nothing but its ID
    kScaleStatus,    // a manual weight set on the mock
    kScaleError,     // a test read of the unset mock
    kScaleMissing,   // no scale module
  };
  std::string_view name;
  View view;
};

std::span<const HardwareScene> HardwareScenes();

// The Card Reader or the Scale screen in the main layout, over a
// configuration file of its own: the card reader's service over the cloud
// link's REST client and a fake backend, the scale's module with the mock.
// The scene's state is reached by clicking and typing through a headless
// driver; the window then shoots it in both palettes.
class HardwareStage {
 public:
  [[nodiscard]] static Result<std::unique_ptr<HardwareStage>> New(const HardwareScene& scene, const StageLook& look);
  ~HardwareStage();

  [[nodiscard]] Result<PrintersShots> Shoot();

 private:
  struct Parts;
  HardwareStage();
  std::unique_ptr<Parts> parts_;
};

}  // namespace qb::screens
