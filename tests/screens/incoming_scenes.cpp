/*
 * Stages the Incoming Orders screen in a table of fixed states and renders each to an image. New
 * scripts a fake backend for the scene's state, picks the runner on which the panel does its loads
 * and builds the panel over both. Shoot asks the window for the image and passes it prepare, which
 * makes the clicks or opens the order that leads to the state. Those clicks go through a headless
 * driver that lays out the same panel object the window holds, so what they change appears in the
 * image. The destructor takes the parts down in a set order, because a request may still be held
 * and a worker still busy.
 */
#include "tests/screens/incoming_scenes.h"

#include <chrono>
#include <string>
#include <vector>

#include "internal/clock/task_pool.h"
#include "internal/modules/incoming_orders/polling/cache.h"
#include "internal/modules/print/jobs/receipt_job_repo.h"
#include "internal/modules/print/jobs/receipt_spooler.h"
#include "internal/modules/print/printer_repo.h"
#include "internal/modules/print/testing/ledger.h"
#include "internal/timetext/timetext.h"
#include "internal/ui/panels/incoming/panel.h"
#include "internal/ui/panels/incoming/testing/backend_world.h"
#include "internal/ui/shell/window/app_window.h"
#include "internal/ui/shell/window/testing/support.h"
#include "internal/ui/toolkit/testing/headless.h"
#include "tests/screens/click_text.h"
#include "tests/screens/screen_stage.h"

namespace qb::screens {

// A receipt spooler over the world's database, its workers not started.
struct IncomingPrints {
  // Built from the world's database and bus. IncomingStage declares its world before its prints,
  // so these are destroyed while the world still stands.
  explicit IncomingPrints(incoming::testing::BackendWorld& world)
      : jobs(*world.DB(), clock),
        printers(*world.DB(), clock),
        spooler(std::make_shared<print::ReceiptSpooler>(jobs, printers,
                                                        std::make_shared<print::testing::FakeBasicDriver>(), nullptr,
                                                        *world.Bus(), logging::Discard(), print::SpoolerConfig{},
                                                        print::DefaultReceiptConfig(), clock)) {}
  // Members are initialised in the order they are declared, and each one here needs those above
  // it: the two repos take the clock, and the spooler takes the repos and the clock. Moving the
  // clock down would hand the repos an object not yet built.
  clock::FakeClock clock;
  print::ReceiptJobRepo jobs;
  print::PrinterRepo printers;
  std::shared_ptr<print::ReceiptSpooler> spooler;
};

namespace {

using namespace std::chrono_literals;
using incoming::testing::Order;

// Used by the scenes of an open order in place of the 1280 by 800 that IncomingScene defaults to.
// The one-column scene is the exception and names a narrower size of its own.
constexpr toolkit::Point kDetailSizeDp{1440, 1000};
// The status group whose first page is scripted for the error, checking and stale scenes. They
// stay on the tab the screen opens with, so the text has to match what the panel asks for there;
// the card and pager scenes click "All" instead.
constexpr std::string_view kUnresolvedGroup = "pending_acceptance,pending_modification,needs_attention";

// Two rows share kDetailFull and differ in window size alone, so a scene is told apart by its name
// and not by its state.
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
    // The body takes two columns from 1040 dp, beside the sidebar.
    {"incoming-detail-two-columns", IncomingState::kDetailFull, kDetailSizeDp},
    {"incoming-detail-one-column", IncomingState::kDetailFull, {1280, 900}},
    {"incoming-detail-meal-plan", IncomingState::kDetailMealPlan, kDetailSizeDp},
    {"incoming-detail-loading", IncomingState::kDetailLoading, kDetailSizeDp},
    {"incoming-detail-error", IncomingState::kDetailError, kDetailSizeDp},
    {"incoming-detail-gone", IncomingState::kDetailGone, kDetailSizeDp},
    {"incoming-detail-actions", IncomingState::kDetailActions, kDetailSizeDp},
    {"incoming-detail-note", IncomingState::kDetailNote, kDetailSizeDp},
    {"incoming-reject-dialog", IncomingState::kRejectDialog, kDetailSizeDp},
    {"incoming-handoff", IncomingState::kHandoff, kDetailSizeDp},
    {"incoming-handoff-placeholder", IncomingState::kHandoffPlaceholder, kDetailSizeDp},
    {"incoming-detail-kitchen", IncomingState::kDetailKitchen, kDetailSizeDp},
};

// The order every detail scene opens.
constexpr std::string_view kDetailID = "1042";

// Counts back from the real clock, so an order keeps its age from run to run although its
// timestamp changes. At 10:00, placedAgo(4min) gives 09:56, which fits the "4 min ago" written
// beside it. Hours convert to minutes on the way in: 26h arrives as 1560.
std::string placedAgo(std::chrono::minutes age) {
  return timetext::FormatRFC3339(std::chrono::system_clock::now() - age);
}

// An order of each hint, channel badge and status badge, both accents, an
// unread chat and a grey unknown channel and status.
std::vector<Order> everyKindOfCard() {
  // The checking and stale scenes keep only the first four rows, 1042 to 1039, so moving rows
  // changes those scenes too. Some rows leave members out to show the card without them: 1037 has
  // no customer, 1035 no time of placing, and from 1038 down there is no since text. The nine rows
  // match the total of 9 that New gives with them.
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

// A marketplace order with something for every card: a note in HTML, lines
// (one removed), a delivery under way, fees and what the customer paid, a
// linked back-office order and a timeline that ends in a cancellation.
std::string fullDetail() {
  // The lines come in different shapes: a quantity as the number qty or as the text quantity, a
  // price without a line total, and a line with neither. The amounts hang together, so change them
  // as a set: 6000 of rice and 1.5 chickens at 4000 make 12000, of which 7.50 percent is the 900
  // commission, and 12500 less 900, 180 and 1500 leaves the 9920 payout.
  return Order{.id = std::string(kDetailID), .channel = "marketplace", .status = "accepted",
               .customer = "Ada Obi", .items = 3, .total = "12500.00", .unread = 2,
               .since = "4 min ago"}
      .DetailJSON(R"("customer_phone":"+234 801 234 5678","fulfillment_method":"delivery","order_status":"processing",)"
                  R"("store":{"id":42,"name":"Ikeja"},)"
                  R"("items":[{"name":"Jollof rice","qty":2,"price":"3000.00","line_total":"6000.00"},)"
                  R"({"name":"Grilled chicken","quantity":"1.5","price":"4000.00"},)"
                  R"({"name":"Chapman","qty":1,"price":"2500.00","is_removed":true},{"name":"Plantain","qty":3}],)"
                  R"("fulfillment":{"channel":"home_delivery","status":{"status":"in_transit",)"
                  R"("data_detail":{"recipient_name":"Tunde Bello","recipient_phone":"+234 803 555 0101",)"
                  R"("delivery_address":"12 Allen Avenue, Ikeja, Lagos","delivery_instructions":"Call at the gate",)"
                  R"("scheduled_date":"2026-03-10","scheduled_time":"18:45"}}},)"
                  R"("channel_detail":{"notes":"<p>Please <b>no pepper</b> in the rice.</p><ul><li>Ring twice</li></ul>",)"
                  R"("linked_order_id":"3f2a9c1e-77b0-4d2e-9a51-0c6e5b1d8f42",)"
                  R"("fee_breakdown":{"commission_rate":"7.50","commission_amount":"900.00",)"
                  R"("estimated_processing_fee":"180.00","fulfillment_cost":"1500.00","estimated_net_payout":"9920.00",)"
                  R"("note":"Estimated; the payout settles weekly."},)"
                  R"("customer_paid":{"subtotal":"11000.00","service_charge":"0","total_paid":"12500.00"}})");
}

// Events run in order of time, from 09:00 to 09:45. Who caused an event comes in three forms: a
// name, an email without a name, and nothing. The times are fixed, unlike those made by placedAgo.
constexpr std::string_view kFullTimeline =
    R"([{"event_type":"order.created","created_at":"2026-03-10T09:00:00Z","created_by":{"name":"Ada Obi"}},)"
    R"({"event_type":"order.paid","created_at":"2026-03-10T09:00:30Z"},)"
    R"({"event_type":"order.accepted","created_at":"2026-03-10T09:02:00Z","created_by":{"email":"bola@quarn.ng"}},)"
    R"({"event_type":"fulfillment.ready_for_pickup","created_at":"2026-03-10T09:30:00Z"},)"
    R"({"event_type":"order.cancelled","created_at":"2026-03-10T09:45:00Z","created_by":{"name":"Support"}}])";

std::string mealPlanDetail() {
  // The scheduled_commerce member marks this as a meal plan's order; it is ready but has a null
  // received_at. Unlike fullDetail it carries no customer_paid member, and its line has a total
  // but no price.
  return Order{.id = std::string(kDetailID), .channel = "marketplace", .status = "accepted",
               .customer = "Chioma Eze", .items = 1, .total = "3500.00", .since = "12 min ago"}
      .DetailJSON(R"("scheduled_commerce":{"occurrence_id":"occ-7","service_kind":"meal_plan","version":3,)"
                  R"("execution_status":"ready","received_at":null},)"
                  R"("items":[{"name":"Lunch bowl","qty":1,"line_total":"3500.00"}])");
}

// A Chowdeck order of one line in the status, with `more` members.
std::string actionableDetail(std::string_view status, std::string_view more) {
  // The text in more is joined on straight after the items array, so unless it is empty it must
  // open with a comma, as kEveryAction does. Without the comma the reply would not be valid JSON.
  return Order{.id = std::string(kDetailID), .channel = "chowdeck", .status = std::string(status),
               .customer = "Ada Obi", .items = 1, .total = "4500.00", .since = "2 min ago"}
      .DetailJSON(R"("items":[{"name":"Jollof rice","qty":1,"line_total":"4500.00"}])" + std::string(more));
}

// Every kind of action button, and a chat.
constexpr std::string_view kEveryAction =
    R"(,"capabilities":{"can_resolve_stock_conflict":true,"can_acknowledge":true},)"
    R"("available_fulfillment_actions":["mark_processing","mark_ready_for_pickup"],)"
    R"("thread_ref":{"channel_id":"ch-1042","unread_count":3})";

// Builds one page of an 80-order list, newest id first. The ids run on from page to page without
// gaps or repeats: page 1 holds 2000 to 1976, page 2 starts at 1975, and page 4 holds 1925 to
// 1921.
std::vector<Order> pageOf(int page) {
  std::vector<Order> orders;
  // Three pages of 25 make 75, which leaves 5 for page 4. The sum has to agree with the total of
  // 80 that New reports with every page.
  const int rows = page == 4 ? 5 : 25;
  for (int i = 0; i < rows; ++i) {
    const int n = 2000 - (page - 1) * 25 - i;
    // The age is 30 to 79 minutes, taken from the id: 2000 % 50 is 0, so order 2000 is 30 minutes
    // old, and 1975 % 50 is 25, so order 1975 is 55.
    orders.push_back({.id = std::to_string(n), .status = "accepted", .customer = "Customer " + std::to_string(n),
                      .createdAt = placedAgo(std::chrono::minutes(30 + n % 50)), .total = "4500.00"});
  }
  return orders;
}

}  // namespace

std::span<const IncomingScene> IncomingScenes() { return kIncomingScenes; }

// Everything the panel will ask for is scripted before the panel is made. A failure on the way
// returns early and destroys the half-built stage, so the destructor has to cope with a world or a
// panel that was never set.
Result<std::unique_ptr<IncomingStage>> IncomingStage::New(const IncomingScene& scene, const StageLook& look) {
  // Plain new, because the constructor is private and std::make_unique could not reach it.
  std::unique_ptr<IncomingStage> s(new IncomingStage());
  s->state_ = scene.state;
  auto stage = ScreenStage::New(scene.sizeDp, look);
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
    // Both scenes start from a page that is already in the cache. In one the backend's answer is
    // held back, in the other the connection is dropped later, by prepare.
    case IncomingState::kChecking:
    case IncomingState::kStale: {
      std::vector<Order> saved = everyKindOfCard();
      saved.resize(4);
      world.SetPage(unresolved, 1, saved, 4);
      std::vector<incoming_orders::IncomingOrderEntry> entries;
      // The cached entries are parsed from the orders' own JSON, so cache and backend page
      // describe the same four orders.
      for (const Order& o : saved) entries.push_back(incoming_orders::ParseEntry(o.JSON()).value());
      // Written before the panel exists, so that its first load can already find the page.
      if (auto written = world.Module()->Cache()->Save(Context::Background(), "42", "needs_action", entries, 4);
          !written) {
        return FailWrap(written.error(), "save the page");
      }
      break;
    }
    case IncomingState::kPagerFirst:
    case IncomingState::kPagerMiddle:
    case IncomingState::kPagerLast:
      // The three pager scenes get the same four pages; what sets them apart is how often prepare
      // presses "Next →".
      for (int page = 1; page <= 4; ++page) world.SetPage("", page, pageOf(page), 80);
      break;
    case IncomingState::kDetailFull:
      // The only state that scripts a timeline along with the order.
      world.Server().Script("GET", incoming::testing::DetailPath(kDetailID), {incoming::testing::JsonReply(fullDetail())});
      world.Server().Script("GET", incoming::testing::TimelinePath(kDetailID),
                            {incoming::testing::JsonReply(std::string(kFullTimeline))});
      break;
    case IncomingState::kDetailMealPlan:
      world.Server().Script("GET", incoming::testing::DetailPath(kDetailID),
                            {incoming::testing::JsonReply(mealPlanDetail())});
      break;
    case IncomingState::kDetailError:
      world.Server().Script("GET", incoming::testing::DetailPath(kDetailID),
                            {incoming::testing::JsonReply(R"({"detail":"Service unavailable"})", 503)});
      break;
    case IncomingState::kDetailGone:
      // The body is a bare null where an order object would stand, which is how this scene has the
      // order be gone.
      world.Server().Script("GET", incoming::testing::DetailPath(kDetailID), {incoming::testing::JsonReply("null")});
      break;
    case IncomingState::kDetailActions:
    case IncomingState::kRejectDialog:
    case IncomingState::kHandoff:
      world.Server().Script("GET", incoming::testing::DetailPath(kDetailID),
                            {incoming::testing::JsonReply(actionableDetail("pending_acceptance", kEveryAction))});
      // Meant for kDetailActions, the one state of the three whose prepare presses the restock
      // button. The 400 makes that accept fail, so the screen shows the failure together with the
      // buttons.
      world.Server().Script("POST", incoming::testing::DetailPath(kDetailID) + "restock-and-accept/",
                            {incoming::testing::JsonReply(R"({"detail":"Stock still short"})", 400)});
      break;
    case IncomingState::kDetailNote:
      world.Server().Script("GET", incoming::testing::DetailPath(kDetailID),
                            {incoming::testing::JsonReply(actionableDetail("expired", ""))});
      break;
    case IncomingState::kHandoffPlaceholder:
      // A channel id of 3000 characters makes the chat link too long to draw as a code, so the
      // placeholder takes its place.
      world.Server().Script(
          "GET", incoming::testing::DetailPath(kDetailID),
          {incoming::testing::JsonReply(actionableDetail(
              "accepted", R"(,"thread_ref":{"channel_id":")" + std::string(3000, 'x') + R"(","unread_count":0})"))});
      break;
    case IncomingState::kDetailKitchen:
      world.Server().Script("GET", incoming::testing::DetailPath(kDetailID),
                            {incoming::testing::JsonReply(actionableDetail(
                                "accepted", R"(,"channel_detail":{"order_id":"sale-77"})"))});
      world.Server().Script("POST", "/v1/api/print-jobs/42/station-tickets/",
                            {incoming::testing::JsonReply(R"({"routed":2})")});
      // Only this scene prints, so only here does the panel get a spooler; elsewhere it is given
      // null. It must be made before NewPanel below, which takes it.
      s->prints_ = std::make_unique<IncomingPrints>(world);
      break;
    // Nothing is scripted: the empty scene shows what the world answers unprompted, and the other
    // two never get as far as an answer.
    case IncomingState::kSkeleton:
    case IncomingState::kEmpty:
    case IncomingState::kDetailLoading:
      break;
  }
  // The loads run on the frame thread, so that a shot shows what they
  // brought; the two scenes of a load under way keep theirs running.
  if (scene.state == IncomingState::kSkeleton || scene.state == IncomingState::kDetailLoading) {
    // Nothing here lets the held tasks go, so the load stays under way for as long as the stage
    // lives.
    s->tasks_ = std::make_unique<shell::testing::HeldTasks>();
  } else if (scene.state == IncomingState::kChecking) {
    // The lists are held before any load can start, so the check cannot finish early. The load
    // needs a thread of its own: on the frame thread, waiting for the held reply would block the
    // drawing as well.
    world.HoldLists();
    s->tasks_ = std::make_unique<clock::TaskPool>(1, 4);
  }
  clock::TaskRunner& tasks = s->tasks_ ? *s->tasks_ : s->stage_->FrameTasks();
  s->panel_ = incoming::NewPanel({.module = world.Module(),
                                  .bus = world.Bus(),
                                  .window = &s->stage_->Host(),
                                  .tasks = &tasks,
                                  .spooler = s->prints_ ? s->prints_->spooler : nullptr});
  // The payment summary shows as to finance staff.
  s->panel_->ShowFees = [] { return true; };
  s->stage_->App().RegisterPanel(s->panel_);
  // The same size and density as the window, so the buttons the driver clicks are laid out as they
  // are in the image.
  s->driver_ = toolkit::testing::Headless::New({.sizeDp = scene.sizeDp, .density = look.density});
  return s;
}

IncomingStage::~IncomingStage() {
  // Comes first, because the pool's worker may be waiting for a held list, and stopping the pool
  // before that could wait on it for good.
  if (world_) world_->Release();
  // Only the checking scene has a pool. The cast gives null for held tasks and for a stage that
  // has no runner of its own.
  if (auto* pool = dynamic_cast<clock::TaskPool*>(tasks_.get())) pool->Stop();
  // The window goes before the cleanup, so it cannot draw a panel that has been cleaned up. The
  // panel itself lives on through panel_.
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
      // Three presses lead from page 1 to page 4, the short one.
      for (int i = 0; i < 3; ++i) click("Next →");
      break;
    case IncomingState::kStale:
      // Set here and not in New, so that the first load succeeds and only the refresh loses its
      // connection. The rows are then on screen when the backend drops out.
      world_->SetPageReply(std::string(kUnresolvedGroup), 1, {.drop = true});
      click("Refresh");
      break;
    // The request goes out from the pool's thread, so this one has to wait for it. The wait lasts
    // 10 seconds at most and its result is dropped.
    case IncomingState::kChecking:
      // Until the saved page is shown and the backend has been asked.
      (void)world_->Server().WaitForRequests(1, 10s);
      break;
    case IncomingState::kDetailFull:
    case IncomingState::kDetailMealPlan:
    case IncomingState::kDetailLoading:
    case IncomingState::kDetailError:
    case IncomingState::kDetailGone:
    case IncomingState::kDetailNote:
      // Opening the order is all these scenes need; they differ in the reply that New scripted, or
      // in the runner that holds it back.
      panel_->fetchDetail(std::string(kDetailID));
      break;
    case IncomingState::kDetailActions:
      panel_->fetchDetail(std::string(kDetailID));
      click("Restocked — Accept");
      break;
    case IncomingState::kRejectDialog:
      panel_->fetchDetail(std::string(kDetailID));
      click("Reject");
      break;
    case IncomingState::kDetailKitchen:
      panel_->fetchDetail(std::string(kDetailID));
      click("Send to Kitchen");
      break;
    case IncomingState::kHandoff:
    case IncomingState::kHandoffPlaceholder:
      panel_->fetchDetail(std::string(kDetailID));
      // Both scenes press the same button. The length of the scripted channel id decides between
      // the code and the placeholder.
      click("Reply on Phone");
      break;
    case IncomingState::kSkeleton:
    // The screen's first load, or the lack of its answer, already gives these states.
    case IncomingState::kEmpty:
    case IncomingState::kError:
      break;
  }
}

Result<print::Image> IncomingStage::Shoot(bool dark) {
  return stage_->ShootScreen("tools", "incoming_orders", dark, [&] { prepare(); });
}

}  // namespace qb::screens
