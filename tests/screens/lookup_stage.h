#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "tests/screens/stage_look.h"
#include "internal/base/error.h"
#include "internal/modules/print/render/image.h"

namespace qb::screens {

// The customers or inventory screen in one of its states.
struct LookupScene {
  enum class State : std::uint8_t {
    kCustomersLoading,
    kCustomersListed,  // three pages: the pager
    kCustomersEmpty,
    kCustomersBanner,  // a failed reload over the rows
    kCustomerDetail,   // with debt and store credit
    kCustomerDetailPlain,
    kInventoryFind,  // nothing typed, nothing found
    kInventoryNoMatch,
    kInventoryListed,  // one product of each stock label
    kInventoryBanner,
  };
  std::string_view name;
  State state;
};

std::span<const LookupScene> LookupScenes();

// The screen over the real sign-in module and the fake backend, its state
// reached through a headless driver with its requests run there, then shown
// as it stands in the main layout of the offscreen window.
class LookupStage {
 public:
  [[nodiscard]] static Result<std::unique_ptr<LookupStage>> New(const LookupScene& scene, const StageLook& look);
  ~LookupStage();

  [[nodiscard]] Result<print::Image> Shoot(bool dark);

 private:
  struct Parts;
  LookupStage();
  std::unique_ptr<Parts> parts_;
};

}  // namespace qb::screens
