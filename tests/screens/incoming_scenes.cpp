#include "tests/screens/incoming_scenes.h"

#include <chrono>
#include <string>
#include <vector>

#include "internal/clock/task_pool.h"
#include "internal/modules/incoming_orders/cache.h"
#include "internal/timetext/timetext.h"
#include "internal/ui/panels/incoming/panel.h"
#include "internal/ui/panels/incoming/testing/backend_world.h"
#include "internal/ui/shell/app_window.h"
#include "internal/ui/shell/testing/support.h"
#include "internal/ui/toolkit/testing/headless.h"
#include "tests/screens/click_text.h"
#include "tests/screens/screen_stage.h"

namespace qb::screens {
namespace {

using namespace std::chrono_literals;
using incoming::testing::Order;

constexpr toolkit::Point kIncomingSizeDp{1280, 800};
constexpr std::string_view kUnresolvedGroup = "pending_acceptance,pending_modification,needs_attention";

constexpr IncomingScene kIncomingScenes[] = {
    {"incoming-cards", IncomingState::kCards},
    {"incoming-skeleton", IncomingState::kSkeleton},
    {"incoming-empty", IncomingState::kEmpty},
    {"incoming-error", IncomingState::kError},
    {"incoming-cache-checking", IncomingState::kChecking},
    {"incoming-cache-stale", IncomingState::kStale},
    {"incoming-pager-first", IncomingState::kPagerFirst},
    {"incoming-pager-middle", IncomingState::kPagerMiddle},
    {"incoming-pager-last", IncomingState::kPagerLast},
};

std::string placedAgo(std::chrono::minutes age) {
  return timetext::FormatRFC3339(std::chrono::system_clock::now() - age);
}

// An order of each hint, channel badge and status badge, both accents, an
// unread chat and a grey unknown channel and status.
std::vector<Order> everyKindOfCard() {
  return {
      {.id = "1042", .channel = "chowdeck", .status = "pending_acceptance", .customer = "Ada Obi", .unresolved = true,
       .accept = true, .createdAt = placedAgo(4min), .items = 3, .total = "12500.00", .since = "4 min ago"},
      {.id = "1041", .channel = "chat", .status = "needs_attention", .customer = "Tunde Bello", .unresolved = true,
       .createdAt = placedAgo(9min), .items = 1, .total = "3200.00", .unread = 120, .since = "9 min ago"},
      {.id = "1040", .channel = "quarn_menu", .status = "pending_modification", .customer = "Chioma Eze",
       .createdAt = placedAgo(15min), .items = 2, .total = "7800.50", .since = "15 min ago"},
      {.id = "1039", .channel = "marketplace", .status = "accepted", .customer = "Musa Ali", .acknowledge = true,
       .createdAt = placedAgo(40min), .items = 5, .total = "21000.00", .unread = 2, .since = "40 min ago"},
      {.id = "1038", .channel = "assisted", .status = "modified", .customer = "Grace Okafor",
       .createdAt = placedAgo(3h), .items = 12, .total = "45000.00"},
      {.id = "1037", .channel = "custom", .status = "acknowledged", .createdAt = placedAgo(5h), .items = 0,
       .total = "1500.00"},
      {.id = "1036", .channel = "quarn_menu", .status = "rejected", .customer = "Ibrahim Musa",
       .createdAt = placedAgo(26h), .items = 4, .total = "9900.00"},
      {.id = "1035", .channel = "marketplace", .status = "expired", .customer = "Ngozi Ade", .items = 1,
       .total = "2500.00"},
      {.id = "1034", .channel = "whatsapp_beta", .status = "on_hold", .customer = "Femi Ojo",
       .createdAt = placedAgo(30h), .items = 2, .total = "6000.00"},
  };
}

std::vector<Order> pageOf(int page) {
  std::vector<Order> orders;
  const int rows = page == 4 ? 5 : 25;
  for (int i = 0; i < rows; ++i) {
    const int n = 2000 - (page - 1) * 25 - i;
    orders.push_back({.id = std::to_string(n), .status = "accepted", .customer = "Customer " + std::to_string(n),
                      .createdAt = placedAgo(std::chrono::minutes(30 + n % 50)), .total = "4500.00"});
  }
  return orders;
}

}  // namespace

std::span<const IncomingScene> IncomingScenes() { return kIncomingScenes; }

Result<std::unique_ptr<IncomingStage>> IncomingStage::New(const IncomingScene& scene, float density) {
  std::unique_ptr<IncomingStage> s(new IncomingStage());
  s->state_ = scene.state;
  auto stage = ScreenStage::New(kIncomingSizeDp, density);
  if (!stage) return Fail(stage.error());
  s->stage_ = std::move(*stage);
  s->world_ = std::make_unique<incoming::testing::BackendWorld>();
  if (!s->world_->Ready()) return FailWrap(s->world_->Ready().error(), "incoming stage");
  if (auto paired = s->world_->Pair(); !paired) return FailWrap(paired.error(), "pair");
  incoming::testing::BackendWorld& world = *s->world_;
  const std::string unresolved(kUnresolvedGroup);
  switch (scene.state) {
    case IncomingState::kCards:
      world.SetPage("", 1, everyKindOfCard(), 9);
      break;
    case IncomingState::kError:
      world.SetPageReply(unresolved, 1, incoming::testing::JsonReply(R"({"detail":"Service unavailable"})", 503));
      break;
    case IncomingState::kChecking:
    case IncomingState::kStale: {
      std::vector<Order> saved = everyKindOfCard();
      saved.resize(4);
      world.SetPage(unresolved, 1, saved, 4);
      std::vector<incoming_orders::IncomingOrderEntry> entries;
      for (const Order& o : saved) entries.push_back(incoming_orders::ParseEntry(o.JSON()).value());
      if (auto written = world.Module()->Cache()->Save(Context::Background(), "42", "needs_action", entries, 4);
          !written) {
        return FailWrap(written.error(), "save the page");
      }
      break;
    }
    case IncomingState::kPagerFirst:
    case IncomingState::kPagerMiddle:
    case IncomingState::kPagerLast:
      for (int page = 1; page <= 4; ++page) world.SetPage("", page, pageOf(page), 80);
      break;
    case IncomingState::kSkeleton:
    case IncomingState::kEmpty:
      break;
  }
  // The loads run on the frame thread, so that a shot shows what they
  // brought; the two scenes of a load under way keep theirs running.
  if (scene.state == IncomingState::kSkeleton) {
    s->tasks_ = std::make_unique<shell::testing::HeldTasks>();
  } else if (scene.state == IncomingState::kChecking) {
    world.HoldLists();
    s->tasks_ = std::make_unique<clock::TaskPool>(1, 4);
  }
  clock::TaskRunner& tasks = s->tasks_ ? *s->tasks_ : s->stage_->FrameTasks();
  s->panel_ = incoming::NewPanel(
      {.module = world.Module(), .bus = world.Bus(), .window = &s->stage_->Host(), .tasks = &tasks});
  s->stage_->App().RegisterPanel(s->panel_);
  s->driver_ = toolkit::testing::Headless::New({.sizeDp = kIncomingSizeDp, .density = density});
  return s;
}

IncomingStage::~IncomingStage() {
  if (world_) world_->Release();
  if (auto* pool = dynamic_cast<clock::TaskPool*>(tasks_.get())) pool->Stop();
  stage_.reset();
  if (panel_) panel_->Cleanup();
}

void IncomingStage::click(std::string_view text) {
  ClickText(*driver_, [&](toolkit::Context& ctx) { panel_->Layout(ctx, driver_->theme()); }, text);
}

void IncomingStage::prepare() {
  switch (state_) {
    case IncomingState::kCards:
    case IncomingState::kPagerFirst:
      click("All");
      break;
    case IncomingState::kPagerMiddle:
      click("All");
      click("Next →");
      break;
    case IncomingState::kPagerLast:
      click("All");
      for (int i = 0; i < 3; ++i) click("Next →");
      break;
    case IncomingState::kStale:
      world_->SetPageReply(std::string(kUnresolvedGroup), 1, {.drop = true});
      click("Refresh");
      break;
    case IncomingState::kChecking:
      // Until the saved page is shown and the backend has been asked.
      (void)world_->Server().WaitForRequests(1, 10s);
      break;
    case IncomingState::kSkeleton:
    case IncomingState::kEmpty:
    case IncomingState::kError:
      break;
  }
}

Result<print::Image> IncomingStage::Shoot(bool dark) {
  return stage_->ShootScreen("tools", "incoming_orders", dark, [&] { prepare(); });
}

}  // namespace qb::screens
