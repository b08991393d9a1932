// One headless frame of the payment wizard's payment step in a 480 x 900 dp
// pane with 20 visible methods, a coupon on the cart and store credit
// applied, beside a frame of 20 plain kit rows, a rounded box and a label
// each, drawn in the same run. Target: within 3x of the plain rows, and
// under 1 ms a frame. Likewise the confirmation step with its banner and a
// strip of 10 station rows read from the board, beside 10 plain rows.
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <string>
#include <vector>

#include "bench/frame_timing.h"
#include "bench/inline_tasks.h"
#include "bench/ratio_reporter.h"
#include "internal/modules/checkout/cart/cart.h"
#include "internal/modules/checkout/module.h"
#include "internal/modules/print/stations/station_board.h"
#include "internal/ui/components/palette.h"
#include "internal/ui/panels/payment/testing/payment_wizard_probe.h"
#include "internal/ui/toolkit/text/label.h"
#include "internal/ui/toolkit/layout/layout.h"
#include "internal/ui/toolkit/paint.h"
#include "internal/ui/toolkit/testing/headless.h"

namespace {

using namespace qb;

// Sets both the number of methods staged in the payment step and the number of plain rows it is
// measured against, so the two stay comparable. kStations does the same for the confirmation step.
constexpr int kMethods = 20;
constexpr int kStations = 10;
constexpr toolkit::Point kPane{480, 900};
// Frames drawn before the timing starts, so that the fonts are baked.
constexpr int kWarmup = 3;

std::unique_ptr<toolkit::testing::Headless> Driver() {
  return toolkit::testing::Headless::New({.sizeDp = kPane, .record = false});
}

// The cart is filled before the wizard is built, the wizard is started, and only then is the
// payment view staged, so the timed frames draw prepared data. The driver and the task runner are
// declared before the wizard because it receives pointers to them and must be destroyed first.
void BM_PaymentStepFrame(benchmark::State& state) {
  auto driver = Driver();
  qb::bench::InlineTasks tasks;
  auto module = checkout::NewModule(nullptr, nullptr);
  module->Cart()->AddItem({.PublicID = "d1", .Name = "Jollof Rice", .Price = "35000", .Currency = "NGN"});
  module->Cart()->SetCoupon(checkout::AppliedCoupon{
      .Code = "SAVE500", .DealID = "d9", .DealName = "Lunch deal", .DiscountAmount = decimal::Decimal(500)});
  payment_panel::PaymentWizard wizard(module, {.window = driver.get(), .tasks = &tasks, .clock = &driver->Steady()},
                                      logging::Discard());
  wizard.Start();
  using Probe = payment_panel::PaymentWizardProbe;
  Probe::PaymentView view{.customer = checkout::CustomerResult{.ID = "c1", .Name = "Bola Ade",
                                                               .StoreCredit = decimal::Decimal(1000)},
                          .storeCredit = true};
  // Methods and amounts grow together, so index n in one belongs to index n in the other. Method 1
  // is cash and the rest are cards; the first three have 1000, 2000 and 3000 entered and the other
  // 17 are blank.
  for (std::int64_t id = 1; id <= kMethods; ++id) {
    view.methods.push_back({.ID = id, .Name = fmt::format("Method {}", id), .IsActive = true,
                            .Type = {.ID = id, .Code = id == 1 ? "cash" : "card", .IsActive = true}});
    view.amounts.push_back(id <= 3 ? fmt::format("{}", 1000 * id) : "");
  }
  view.channels = {{.ID = "1", .Name = "In Store"}, {.ID = "5", .Name = "Pickup"}};
  // The view is moved into the wizard and must not be used after this.
  Probe::StagePayment(wizard, std::move(view));
  // Only the layout call is handed over to be timed; building the module, cart and view is already
  // done.
  qb::bench::TimeFrames(state, *driver, [&](toolkit::Context& ctx) { wizard.LayoutInline(ctx, driver->theme()); },
                        kWarmup);
}
BENCHMARK(BM_PaymentStepFrame)->Unit(benchmark::kMicrosecond);

// Stages a finished order instead of placing one. The station rows are put on the board and the
// board is attached to the module before the wizard is created.
void BM_ConfirmStepFrame(benchmark::State& state) {
  auto driver = Driver();
  qb::bench::InlineTasks tasks;
  auto module = checkout::NewModule(nullptr, nullptr);
  auto board = print::NewStationBoard(nullptr);
  std::vector<print::StationRow> rows;
  const char* states[] = {"queued", "sent", "printed", "failed", "retrying"};
  // The remainders mix the cases across the ten rows: each state occurs twice, odd rows are
  // remote, and rows 1, 5 and 9 name a host. Row 3 is remote without a host name, failed and out
  // of paper; row 4 is local and retrying with no detail. The five local and five remote rows
  // agree with the staged message.
  for (int i = 0; i < kStations; ++i) {
    rows.push_back({.StationID = fmt::format("s{:02}", i), .StationName = fmt::format("Station {}", i),
                    .Remote = i % 2 == 1, .HostName = i % 4 == 1 ? "Back till" : "",
                    .State = states[i % 5], .Detail = i % 3 == 0 ? "Out of paper" : ""});
  }
  // The key must equal the batch given to StageConfirmation below, as that is what ties the
  // confirmation to these rows.
  board->Track("order-ord-1", rows);
  module->UseStationRouting(nullptr, board);
  payment_panel::PaymentWizard wizard(module, {.window = driver.get(), .tasks = &tasks, .clock = &driver->Steady()},
                                      logging::Discard());
  wizard.Start();
  // A cart of its own, separate from the module's, which stays empty here. The confirmation gets a
  // snapshot of it.
  checkout::Cart placed;
  placed.AddItem({.PublicID = "d1", .Name = "Jollof Rice", .Price = "35000", .Currency = "NGN"});
  payment_panel::PaymentWizardProbe::StageConfirmation(
      wizard, {.order = checkout::OrderResult{.ID = "ord-1", .OrderNumber = "1042", .TotalPrice = "35000"},
               .cart = placed.Snapshot(),
               .payment = checkout::PaymentState{},
               .message = "Station tickets: 5 printing here, 5 sent to other tills",
               .batch = "order-ord-1"});
  qb::bench::TimeFrames(state, *driver, [&](toolkit::Context& ctx) { wizard.LayoutInline(ctx, driver->theme()); },
                        kWarmup);
}
BENCHMARK(BM_ConfirmStepFrame)->Unit(benchmark::kMicrosecond);

// `count` plain kit rows, a rounded box and a label each.
void PlainKitRows(benchmark::State& state, int count) {
  auto driver = Driver();
  std::vector<std::string> texts;
  // The texts are formatted up front, so the baseline frames pay for drawing labels and not for
  // building strings.
  for (int i = 0; i < count; ++i) texts.push_back(fmt::format("Method {}  ₦{}.00", i, 1000 * i));
  qb::bench::TimeFrames(state, *driver, [&](toolkit::Context& ctx) {
    const int width = ctx.constraints.max.x;
    for (int i = 0; i < count; ++i) {
      // Rows are 48 high and start 58 apart, which leaves a gap of 10: row 3 covers 174 to 222 and
      // row 4 starts at 232.
      toolkit::Place(ctx, toolkit::Constraints::Loose({width, 48}), {0, i * 58}, [&](toolkit::Context& c) {
        // The box is filled before the label is laid out, so the text ends up on top of it.
        toolkit::FillRounded(c, toolkit::Rect::FromSize({}, {width, 48}), 10, components::kLightPalette.SurfaceSubtle);
        toolkit::Place(c, toolkit::Constraints::Loose({width, 48}), {16, 14}, [&](toolkit::Context& l) {
          return toolkit::LayoutLabel(l, driver->theme(), {.color = components::kLightPalette.TextPrimary},
                                      texts[static_cast<std::size_t>(i)]);
        });
        // Reports the fixed row size whatever the label measured, so text length does not affect a
        // row's dimensions.
        return toolkit::Dimensions{.size = {width, 48}};
      });
    }
  }, kWarmup);
}

void BM_PlainKitRows(benchmark::State& state) { PlainKitRows(state, kMethods); }
BENCHMARK(BM_PlainKitRows)->Unit(benchmark::kMicrosecond);

// A second baseline with ten rows, because dividing the ten-station strip by the 20-row frame
// would make the confirmation step look cheaper than it is.
void BM_PlainKitRows10(benchmark::State& state) { PlainKitRows(state, kStations); }
BENCHMARK(BM_PlainKitRows10)->Unit(benchmark::kMicrosecond);

}  // namespace

// Each step is divided by the baseline with its own row count. The names have to match the
// registered functions exactly for the pairs to be found.
int main(int argc, char** argv) {
  return qb::bench::RunWithRatio(
      argc, argv,
      qb::bench::RatioReporter({{"BM_PaymentStepFrame", "BM_PlainKitRows", "payment step / plain rows"},
                                {"BM_ConfirmStepFrame", "BM_PlainKitRows10", "confirmation step / 10 plain rows"}}));
}
