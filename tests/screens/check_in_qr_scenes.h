#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "internal/base/error.h"
#include "internal/modules/print/render/image.h"
#include "internal/ui/toolkit/geometry.h"

namespace qb::screens {

class ScreenStage;

// The payment wizard's customer check-in QR: the QR card waiting for its
// code, fading it in and showing it, for the product brand and for the
// partner brand; the brand's discovery code; the checked-in customer; the
// block closing an earlier code, and unavailable after a failure; and the
// register's card of a saved checkout.
struct CheckInQRScene {
  enum class Kind : std::uint8_t {
    kWaiting, kRevealing, kReady, kDiscovery, kRecognised, kClosing, kUnavailable, kSaved
  };
  std::string_view name;
  Kind kind;
  bool partner = false;  // a store of the partner organisation
};

inline constexpr toolkit::Point kCheckInQRSceneDp{420, 680};

std::span<const CheckInQRScene> CheckInQRScenes();

// The scene drawn alone on the palette's background in the stage's window,
// which is kCheckInQRSceneDp large.
[[nodiscard]] Result<print::Image> ShootCheckInQR(ScreenStage& stage, const CheckInQRScene& scene, bool dark);

}  // namespace qb::screens
