#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "tests/screens/stage_look.h"
#include "internal/base/error.h"
#include "internal/modules/print/render/image.h"

namespace qb::screens {

// What the orders screen shows in a scene.
enum class OrdersView : std::uint8_t {
  kList,           // a row of each badge colour, with the pager
  kListBanner,     // a failed page after a good one: the banner, no rows, the pager kept
  kListEmpty,
  kDetailLoading,
  kDetailFailed,
  kDetailOneColumn,
  kDetailTwoColumns,
  kDetailGone,     // no order, no request, no failure
  kReprintQueued,  // the success line of a receipt reprint
  kReprintFailed,
  kReprintStations,  // the station tickets' own line
  kVoidCard,       // a void of the shown order waiting for approval
};

struct OrdersScene {
  std::string_view name;
  OrdersView view;
};

std::span<const OrdersScene> OrdersScenes();

// The orders screen in the main layout of checkout mode, over a checkout
// engine that has not started: the scene's page or order is staged as a
// finished request leaves it, and its voids restored from the database.
class OrdersStage {
 public:
  [[nodiscard]] static Result<std::unique_ptr<OrdersStage>> New(const OrdersScene& scene, const StageLook& look);
  ~OrdersStage();

  [[nodiscard]] Result<print::Image> Shoot(bool dark);

 private:
  struct Parts;
  OrdersStage();
  [[nodiscard]] Status stageView();

  OrdersScene scene_{};
  std::unique_ptr<Parts> parts_;
};

}  // namespace qb::screens
