/*
 * Stages the incoming-orders banner in a chosen state and shoots it above the dashboard. New pairs
 * a fake backend, scripts its answer to an acknowledge, has the banner created while the
 * ScreenStage is built, and fills in orders aged back from the expected shot time. Shoot hands
 * prepare to the stage, which clicks the banner into its state through a separate headless driver
 * and moves the stage's clock to the wanted point of the pulse. The stage, the order tracker and
 * the driver each have a clock, and New lines them up on the same shot time.
 */
#include "tests/screens/banner_scenes.h"

#include <chrono>
#include <string>
#include <vector>

#include "internal/timetext/timetext.h"
#include "internal/ui/panels/incoming/incoming_banner.h"
#include "internal/ui/panels/incoming/testing/backend_world.h"
#include "internal/ui/panels/incoming/testing/tracked_orders.h"
#include "internal/ui/shell/navigation/screens.h"
#include "internal/ui/shell/window/testing/support.h"
#include "internal/ui/toolkit/testing/headless.h"
#include "tests/screens/click_text.h"
#include "tests/screens/screen_stage.h"

namespace qb::screens {
namespace {

using namespace std::chrono_literals;
using incoming::testing::Order;

constexpr toolkit::Point kBannerSizeDp{1280, 800};
// Half of this, 550 ms, is the offset prepare uses for the pulse's high point, so the two must
// change together.
constexpr std::int64_t kPulsePeriodNs = 1'100'000'000;

// Each BannerState has one row. A new state needs a row here, a case in ordersOf and, if clicks
// lead to it, a case in prepare.
constexpr BannerScene kBannerScenes[] = {
    {"banner-none", BannerState::kNone},
    {"banner-calm", BannerState::kCalm},
    {"banner-warm-low", BannerState::kWarmLow},
    {"banner-warm-high", BannerState::kWarmHigh},
    {"banner-urgent-low", BannerState::kUrgentLow},
    {"banner-urgent-high", BannerState::kUrgentHigh},
    {"banner-collapsed", BannerState::kCollapsed},
    {"banner-more-waiting", BannerState::kMoreWaiting},
    {"banner-working", BannerState::kWorking},
    {"banner-acknowledged", BannerState::kAcknowledged},
    {"banner-failed", BannerState::kFailed},
};

// The orders of a scene, their ages counted back from `now`.
std::vector<Order> ordersOf(BannerState state, clock::SystemTime now) {
  auto placed = [&](std::chrono::seconds age) { return timetext::FormatRFC3339(now - age); };
  const Order toAcknowledge{.id = "2051", .channel = "marketplace", .status = "accepted", .customer = "Musa Ali",
                            .acknowledge = true, .createdAt = placed(95s), .items = 5, .total = "21000.00"};
  const Order second{.id = "2050", .channel = "chat", .status = "accepted", .customer = "Grace Okafor",
                     .acknowledge = true, .createdAt = placed(40s), .items = 1, .total = "3200.00"};
  auto waiting = [&](std::chrono::seconds age) {
    return Order{.id = "2052", .channel = "chowdeck", .customer = "Ada Obi", .unresolved = true, .accept = true,
                 .createdAt = placed(age), .items = 3, .total = "12500.00"};
  };
  // The waiting order's age sets the calm, warm and urgent scenes apart: 45 s, 200 s and 420 s.
  // Low and high share their orders and differ only in the clock phase. The working, acknowledged
  // and failed scenes start from the same two orders as kNone and get their look from the click
  // and the scripted reply.
  switch (state) {
    case BannerState::kNone:
    case BannerState::kWorking:
    case BannerState::kAcknowledged:
    case BannerState::kFailed:
      return {toAcknowledge, second};
    case BannerState::kCalm:
    case BannerState::kCollapsed:
      return {waiting(45s), toAcknowledge};
    case BannerState::kWarmLow:
    case BannerState::kWarmHigh:
      return {waiting(200s), toAcknowledge};
    case BannerState::kUrgentLow:
    case BannerState::kUrgentHigh:
      return {waiting(7min), toAcknowledge};
    case BannerState::kMoreWaiting: {
      std::vector<Order> orders{waiting(150s), toAcknowledge, second};
      orders.push_back({.id = "2049", .channel = "quarn_menu", .status = "needs_attention", .customer = "Tunde Bello",
                        .unresolved = true, .createdAt = placed(100s), .total = "7800.50"});
      orders.push_back({.id = "2048", .channel = "assisted", .status = "accepted", .acknowledge = true,
                        .createdAt = placed(20s), .total = "1500.00"});
      return orders;
    }
  }
  // Each enumerator returns above, so only a value outside the enum gets here.
  return {};
}

// How far to move the clock so that it is `offset` into a pulse.
clock::Duration toPhase(clock::SystemTime now, std::chrono::nanoseconds offset) {
  const std::int64_t at = std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count();
  // In C++ the remainder takes the sign of the dividend, so one period is added and the remainder
  // taken again. With the clock at 1500 ms and an offset of 550 ms, -950 becomes 150, and 1650 ms
  // is 550 ms into the second pulse. The result is at least zero and less than a period, so the
  // clock never moves back.
  return std::chrono::nanoseconds(((offset.count() - at) % kPulsePeriodNs + kPulsePeriodNs) % kPulsePeriodNs);
}

}  // namespace

std::span<const BannerScene> BannerScenes() { return kBannerScenes; }

Result<std::unique_ptr<BannerStage>> BannerStage::New(const BannerScene& scene, const StageLook& look) {
  // The constructor is private, which rules out std::make_unique.
  std::unique_ptr<BannerStage> s(new BannerStage());
  s->state_ = scene.state;
  s->world_ = std::make_unique<incoming::testing::BackendWorld>();
  if (!s->world_->Ready()) return FailWrap(s->world_->Ready().error(), "banner stage");
  if (auto paired = s->world_->Pair(); !paired) return FailWrap(paired.error(), "pair");
  // The id must be that of toAcknowledge in ordersOf, or the click would post to a path with no
  // scripted reply.
  const std::string acknowledge = incoming::testing::DetailPath("2051") + "acknowledge/";
  s->world_->Server().Script("POST", acknowledge,
                             {scene.state == BannerState::kFailed
                                  ? incoming::testing::JsonReply(R"({"detail":"Order already handled"})", 500)
                                  : incoming::testing::JsonReply("{}")});
  s->tasks_ = std::make_unique<shell::testing::HeldTasks>();
  // Stays null if the stage is built without calling the factory below; the check after it turns
  // that into an error.
  incoming::IncomingBanner* made = nullptr;
  auto stage = ScreenStage::New(kBannerSizeDp, look, [&](toolkit::WindowHost& host) {
    s->orders_ = std::make_shared<incoming::testing::TrackedOrders>(*s->world_, clock::SystemTime{});
    s->banner_ = incoming::NewIncomingBanner(
        {.source = s->orders_, .bus = s->world_->Bus(), .window = &host, .tasks = s->tasks_.get()});
    made = s->banner_.get();
    return s->banner_;
  });
  if (!stage) return Fail(stage.error());
  s->stage_ = std::move(*stage);
  if (made == nullptr) return Fail("banner stage: no banner");
  // The orders' ages count back from the shot, a second after the scene is prepared.
  const clock::SystemTime shot = s->stage_->Clock().Now() + 1s;
  // The tracker was created with a zero time, since the stage's clock cannot be reached until
  // ScreenStage::New has returned.
  s->orders_->Clock().Set(shot);
  for (const Order& order : ordersOf(scene.state, shot)) s->orders_->Add(order);
  // The driver matches the stage in size and density and shows the shot's time, so the banner it
  // clicks on is laid out as in the picture.
  s->driver_ = toolkit::testing::Headless::New({.sizeDp = kBannerSizeDp, .density = look.density});
  s->driver_->Wall().Set(shot);
  return s;
}

// This also runs for a half-built stage when New returns an error, so banner_ may still be null.
BannerStage::~BannerStage() {
  // The banner leaves the bus first: a change it hears asks the window,
  // which goes with the stage, for a frame.
  if (banner_) banner_->Cleanup();
  stage_.reset();
}

// The click goes through the driver, not the stage's window. Both draw the same banner object, so
// what the click changes shows up in the shot.
void BannerStage::click(std::string_view text) {
  // As the main layout offers it: the column's width, its own height.
  ClickText(
      *driver_,
      [&](toolkit::Context& ctx) {
        toolkit::Context loose = ctx;
        loose.constraints = toolkit::Constraints::Loose(ctx.constraints.max);
        banner_->Layout(loose, driver_->theme());
      },
      text);
}

void BannerStage::prepare() {
  switch (state_) {
    case BannerState::kCollapsed:
      click("Collapse");
      break;
    case BannerState::kWorking:
      // The tasks are left held, so the acknowledge stays in flight for the shot. The next case
      // makes the same click and runs them, and the reply scripted in New decides between success
      // and failure.
      click("Acknowledge");
      break;
    case BannerState::kAcknowledged:
    case BannerState::kFailed:
      click("Acknowledge");
      tasks_->RunAll();
      break;
    default:
      break;
  }
  // The shot comes a second after this: at the pulse's low or high point.
  const bool high = state_ == BannerState::kWarmHigh || state_ == BannerState::kUrgentHigh;
  clock::FakeClock& clock = stage_->Clock();
  // The phase is worked out for one second ahead, when the shot is taken, but the advance is
  // applied now; the second that follows then ends exactly on the chosen point.
  clock.Advance(toPhase(clock.Now() + 1s, high ? 550ms : 0ms));
}

Result<print::Image> BannerStage::Shoot(bool dark) {
  return stage_->ShootScreen("tools", shell::kDashboardScreen.ID, dark, [&] { prepare(); });
}

}  // namespace qb::screens
