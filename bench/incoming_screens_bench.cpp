// One headless frame of the Incoming Orders list showing 25 cards (channel
// and status badges, hints, unread badges, both accents), beside a frame of
// 25 plain kit rows (a rounded box and a label each) in a list of the same
// size; and a frame of an open order with 100 item lines and 50 timeline
// events beside 150 plain rows. Each ratio is what the screen costs over the
// plainest rows. Target: within 3x.
//
// One frame of the incoming-orders banner over 50 tracked orders, beside
// the same strip, header and three rows drawn with kit calls from texts made
// beforehand. Targets: within 3x, and under 0.2 ms a frame.
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <array>
#include <chrono>
#include <string>
#include <vector>

#include "bench/frame_timing.h"
#include "bench/ratio_reporter.h"
#include "internal/timetext/timetext.h"
#include "internal/ui/components/feedback/badges.h"
#include "internal/ui/components/buttons/buttons.h"
#include "internal/ui/components/clickables.h"
#include "internal/ui/components/color.h"
#include "internal/ui/components/icons.h"
#include "internal/ui/components/layers.h"
#include "internal/ui/components/palette.h"
#include "internal/ui/panels/incoming/incoming_banner.h"
#include "internal/ui/panels/incoming/panel.h"
#include "internal/ui/panels/incoming/testing/backend_world.h"
#include "internal/ui/panels/incoming/testing/tracked_orders.h"
#include "internal/ui/shell/window/testing/support.h"
#include "internal/ui/toolkit/text/label.h"
#include "internal/ui/toolkit/layout/layout.h"
#include "internal/ui/toolkit/layout/list.h"
#include "internal/ui/toolkit/paint.h"
#include "internal/ui/toolkit/testing/headless.h"

namespace {

using namespace qb;
using incoming::testing::Order;

// Times headless frames of the incoming-orders list, of one long order and of the banner, each
// against plain kit drawing of a like amount. The list and the banner are fed from the same
// generated orders, the long order from JSON built by hand. Each screen needs a ready, paired
// backend world before it is built, and its data must be confirmed before the timing starts, so a
// load that failed ends in a skip and not in a fast, empty frame. Panel work goes to a held task
// queue, which the benchmarks run by hand outside the timed frames.
constexpr int kCards = 25;
// Tall enough that every card is in view.
constexpr toolkit::Point kView{1280, 2600};
// These two counts also add up to the row count of the plain baseline, so both sides change
// together. At 74 dp a row, 150 rows need 11,100 dp of the detail view's 11,200, so raising either
// count means raising that height too.
constexpr int kItemLines = 100;
constexpr int kTimelineEvents = 50;
// Tall enough that all 150 plain rows are drawn, as all the order's are.
constexpr toolkit::Point kDetailView{1280, 11200};

// Recording is off, so the timings leave out the cost of keeping a record of what was drawn.
std::unique_ptr<toolkit::testing::Headless> Driver(toolkit::Point view = kView) {
  return toolkit::testing::Headless::New({.sizeDp = view, .record = false});
}

// Every fifth order waits to be accepted and the others to be acknowledged;
// every third has unread messages.
std::vector<Order> Orders() {
  const char* channels[] = {"chowdeck", "chat", "quarn_menu", "marketplace", "assisted"};
  std::vector<Order> orders;
  const auto now = std::chrono::system_clock::now();
  for (int i = 0; i < kCards; ++i) {
    // The channel and this flag both follow i % 5, so the 5 waiting orders among the 25 all come
    // from the first channel.
    const bool pending = i % 5 == 0;
    // Order 3, for example, gets id 5003, an age of 8 minutes, 3 items, a total of 1311.50 and 4
    // unread messages; order 4 has no items and nothing unread.
    orders.push_back({.id = std::to_string(5000 + i),
                      .channel = channels[i % 5],
                      .status = pending ? "pending_acceptance" : "accepted",
                      .customer = fmt::format("Customer {}", i),
                      .unresolved = pending,
                      .accept = pending,
                      .acknowledge = !pending,
                      .createdAt = timetext::FormatRFC3339(now - std::chrono::minutes(5 + i)),
                      .items = i % 4,
                      .total = fmt::format("{}.50", 1200 + 37 * i),
                      .unread = i % 3 == 0 ? i + 1 : 0,
                      .since = fmt::format("{} min ago", 5 + i)});
  }
  return orders;
}

void BM_IncomingOrdersList(benchmark::State& state) {
  incoming::testing::BackendWorld world;
  if (!world.Ready() || !world.Pair()) {
    state.SkipWithError("the backend world was not made");
    return;
  }
  // The first chip's list: each of them needs staff now.
  world.SetPage("pending_acceptance,pending_modification,needs_attention", 1, Orders(), kCards);
  auto driver = Driver();
  shell::testing::HeldTasks tasks;
  auto panel = incoming::NewPanel(
      {.module = world.Module(), .bus = world.Bus(), .window = driver.get(), .tasks = &tasks});
  // The same closure serves the loading frame, the warm-up frames and the timed ones, so what is
  // timed is what was loaded.
  auto frame = [&](toolkit::Context& ctx) { panel->Layout(ctx, driver->theme()); };
  (void)driver->Frame(frame);
  // The frame before this gives the panel its chance to ask for the page; the held work then runs
  // here, outside the timing. Without this call the cards would not arrive.
  tasks.RunAll();
  // Fonts are baked before the timing starts.
  for (int i = 0; i < 2; ++i) (void)driver->Frame(frame);
  // A list with cards missing would draw faster and make the ratio look better than it is, so any
  // count but 25 skips the run.
  if (panel->orderCount() != kCards) {
    state.SkipWithError("the cards did not load");
    return;
  }
  for (auto _ : state) {
    auto drawn = driver->Frame(frame);
    if (!drawn) state.SkipWithError(drawn.error().Message().c_str());
  }
  // Called while the module, bus, window and task queue that the panel was given are still alive.
  panel->Cleanup();
}
BENCHMARK(BM_IncomingOrdersList)->Unit(benchmark::kMicrosecond);

// A marketplace order of `kItemLines` lines with fees, a delivery and a
// note, as the backend sends it.
std::string LongDetail() {
  std::vector<std::string> lines;
  for (int i = 0; i < kItemLines; ++i) {
    lines.push_back(fmt::format(R"({{"name":"Dish {}","qty":{},"price":"{}.50","line_total":"{}.00"}})", i, 1 + i % 3,
                                1200 + i, (1200 + i) * (1 + i % 3)));
  }
  const Order order{.id = "9000", .channel = "marketplace", .status = "accepted", .customer = "Ada Obi",
                    .items = kItemLines, .total = "250000.00", .since = "4 min ago"};
  // The argument is a run of JSON members without outer braces, for DetailJSON to set inside its
  // own object. The fees agree with the total: 7.5% of 250,000.00 is 18,750.00, which leaves a
  // payout of 231,250.00.
  return order.DetailJSON(fmt::format(R"("items":[{}],"fulfillment_method":"delivery",)"
                                      R"("channel_detail":{{"notes":"<p>Ring <b>twice</b></p>","linked_order_id":"L-77",)"
                                      R"("fee_breakdown":{{"commission_rate":"7.5","commission_amount":"18750.00",)"
                                      R"("estimated_net_payout":"231250.00"}}}})",
                                      fmt::join(lines, ",")));
}

std::string LongTimeline() {
  std::vector<std::string> events;
  for (int i = 0; i < kTimelineEvents; ++i) {
    // Event 7 becomes order.step_7 at 09:07. The minute is padded to two digits to keep the
    // timestamp well formed, and 50 events end at 09:49; from the 61st event on, the remainder
    // would start the minutes over and break the rising order.
    events.push_back(fmt::format(R"({{"event_type":"order.step_{}","created_at":"2026-03-10T09:{:02}:00Z",)"
                                 R"("created_by":{{"name":"Staff {}"}}}})",
                                 i, i % 60, i));
  }
  return fmt::format("[{}]", fmt::join(events, ","));
}

void BM_IncomingOrderDetail(benchmark::State& state) {
  incoming::testing::BackendWorld world;
  if (!world.Ready() || !world.Pair()) {
    state.SkipWithError("the backend world was not made");
    return;
  }
  // Both replies are in place before any task runs, and their paths carry the same id that is
  // passed to fetchDetail below.
  world.Server().Script("GET", incoming::testing::DetailPath("9000"), {incoming::testing::JsonReply(LongDetail())});
  world.Server().Script("GET", incoming::testing::TimelinePath("9000"),
                        {incoming::testing::JsonReply(LongTimeline())});
  auto driver = Driver(kDetailView);
  shell::testing::HeldTasks tasks;
  auto panel = incoming::NewPanel(
      {.module = world.Module(), .bus = world.Bus(), .window = driver.get(), .tasks = &tasks});
  // Lets the fee breakdown that LongDetail carries count towards the drawn order.
  panel->ShowFees = [] { return true; };
  auto frame = [&](toolkit::Context& ctx) { panel->Layout(ctx, driver->theme()); };
  // The fetch is started directly, so unlike the list this screen needs no frame before its tasks
  // are run.
  panel->fetchDetail("9000");
  // Both reads happen in this call. The check that follows looks at the path of the last request,
  // so a run that stopped after the detail is skipped as well.
  tasks.RunAll();
  // The detail and then its timeline were read.
  if (world.Server().Requests().empty() ||
      world.Server().Requests().back().path != incoming::testing::TimelinePath("9000")) {
    state.SkipWithError("the order did not load");
    return;
  }
  qb::bench::TimeFrames(state, *driver, frame);
  panel->Cleanup();
}
BENCHMARK(BM_IncomingOrderDetail)->Unit(benchmark::kMicrosecond);

// `count` rows of a rounded box and a label each, in a list.
void PlainKitRows(benchmark::State& state, int count, toolkit::Point view) {
  // Texts are formatted before the first frame, so the baseline measures layout and drawing and
  // not string building.
  std::vector<std::string> texts;
  for (int i = 0; i < count; ++i) texts.push_back(fmt::format("ORD-{}  Customer {}", 5000 + i, i));
  auto driver = Driver(view);
  toolkit::List list;
  auto frame = [&](toolkit::Context& ctx) {
    list.Layout(ctx, driver->theme(), count, [&](toolkit::Context& c, int i) {
      // A row takes 74 dp, of which the box fills 64 and leaves a 10 dp gap below. The 25 rows of
      // the list baseline need 1,850 dp and so fit the 2,600 dp view.
      const toolkit::Point size{c.constraints.max.x, c.Dp(74)};
      toolkit::FillRounded(c, toolkit::Rect::FromSize({}, {size.x, size.y - c.Dp(10)}), static_cast<float>(c.Dp(12)),
                           components::kLightPalette.SurfaceElevated);
      toolkit::Place(c, toolkit::Constraints::Loose(size), {c.Dp(16), c.Dp(14)}, [&](toolkit::Context& lc) {
        return toolkit::LayoutLabel(lc, driver->theme(), {.sizeSp = 16, .color = components::kLightPalette.TextPrimary},
                                    texts[static_cast<std::size_t>(i)]);
      });
      return toolkit::Dimensions{size};
    });
  };
  qb::bench::TimeFrames(state, *driver, frame);
}

void BM_PlainKitRows(benchmark::State& state) { PlainKitRows(state, kCards, kView); }
BENCHMARK(BM_PlainKitRows)->Unit(benchmark::kMicrosecond);

// Must be a multiple of kCards, because the banner benchmark adds kTracked / kCards whole copies
// of the 25 orders. With 60 the division would still give 2 copies, and the count check would skip
// the run at 50 orders.
constexpr int kTracked = 50;
constexpr toolkit::Point kBannerView{1280, 400};

void BM_IncomingBanner(benchmark::State& state) {
  incoming::testing::BackendWorld world;
  if (!world.Ready() || !world.Pair()) {
    state.SkipWithError("the backend world was not made");
    return;
  }
  auto driver = toolkit::testing::Headless::New({.sizeDp = kBannerView, .record = false});
  const auto now = std::chrono::system_clock::now();
  // The window's wall clock is set to the same moment the tracked orders are given, so waiting
  // times start from the real ages of 5 to 29 minutes.
  driver->Wall().Set(now);
  auto orders = std::make_shared<incoming::testing::TrackedOrders>(world, now);
  for (const Order& order : Orders()) {
    for (int copy = 0; copy < kTracked / kCards; ++copy) {
      Order tracked = order;
      // The suffix keeps ids distinct between copies: order 5000 is added as 5000-0 and 5000-1.
      // The count check after the loop confirms that all 50 are held.
      tracked.id = fmt::format("{}-{}", order.id, copy);
      orders->Add(tracked);
    }
  }
  if (orders->Tracker()->Count() != kTracked) {
    state.SkipWithError("the orders were not tracked");
    return;
  }
  // Never run in this benchmark, so work the banner posts here stays out of the timed frames.
  shell::testing::HeldTasks tasks;
  auto banner = incoming::NewIncomingBanner({.source = orders, .window = driver.get(), .tasks = &tasks});
  qb::bench::TimeFrames(state, *driver, [&](toolkit::Context& ctx) {
    toolkit::Context loose = ctx;
    // Drops any minimum size the frame sets, so the banner can take its own height and is not
    // stretched to the 400 dp view.
    loose.constraints = toolkit::Constraints::Loose(ctx.constraints.max);
    banner->Layout(loose, driver->theme());
  });
}
BENCHMARK(BM_IncomingBanner)->Unit(benchmark::kMicrosecond);

// Draws by hand what the banner shows for the same orders, with each text fixed beforehand. The
// gap between the two is then the banner's own work of choosing orders and making texts, on top of
// the drawing.
void BM_PlainBannerKit(benchmark::State& state) {
  auto driver = toolkit::testing::Headless::New({.sizeDp = kBannerView, .record = false});
  const toolkit::Theme& theme = driver->theme();
  // The figures follow from Orders(): 5 of the 25 are waiting and 20 are to be acknowledged, and
  // two copies of each make 10 and 40. The amounts below are those of its first three orders, 1200
  // + 37 * i with 50 after the point.
  const std::string headline = "10 orders need your attention  ·  40 to acknowledge";
  const std::string details[] = {"₦1,200.50  ·  Customer 0  ·  waiting 5m", "₦1,237.50  ·  1 item  ·  Customer 1",
                                 "₦1,274.50  ·  2 items  ·  Customer 2  ·  waiting 7m"};
  // Kept outside the frame closure because click state has to last from one frame to the next,
  // with a separate one for each button and row.
  toolkit::Clickable header, viewAll, collapse;
  std::array<toolkit::Clickable, 3> bodies, actions;
  auto frame = [&](toolkit::Context& ctx) {
    toolkit::Context full = ctx;
    full.constraints = toolkit::Constraints::Loose(ctx.constraints.max);
    // A minimum width equal to the maximum makes the strip span the view, while its height stays
    // free to follow the content.
    full.constraints.min.x = full.constraints.max.x;
    // Takes the size of the finished content, so the tint and the 10 dp bar on the left edge cover
    // exactly the strip's height.
    auto under = [&](toolkit::Context& c, toolkit::Point size) {
      toolkit::Fill(c, toolkit::Rect::FromSize({}, size), components::MulAlpha(components::StatusDanger, 60));
      toolkit::Fill(c, {0, 0, c.Dp(10), size.y}, components::StatusDanger);
    };
    auto lead = [&](toolkit::Context& c) {
      return toolkit::Flex{.alignment = toolkit::Alignment::kMiddle}.Layout(
          c, {toolkit::Rigid([&](toolkit::Context& b) {
                return components::LayoutIcon(b, components::Icons().bannerHeader, 28, components::StatusDanger);
              }),
              toolkit::Rigid([&](toolkit::Context& b) {
                return toolkit::LayoutLabel(b, theme, {.weight = toolkit::Weight::kBold, .sizeSp = 20,
                                                       .color = components::StatusDanger}, headline);
              }),
              toolkit::Rigid([&](toolkit::Context& b) {
                return components::StatusBadge(b, theme, "WAITING 30m", components::StatusDanger);
              })});
    };
    auto headerRow = [&](toolkit::Context& c) {
      // The lead part is flexed and takes the width the two buttons leave, which makes that whole
      // stretch one click target.
      return toolkit::Flex{.alignment = toolkit::Alignment::kMiddle}.Layout(
          c, {toolkit::Flexed(1, [&](toolkit::Context& b) { return components::PointerClickable(b, header, lead); }),
              toolkit::Rigid([&](toolkit::Context& b) { return components::SmallGhostButton(b, theme, viewAll, "View all"); }),
              toolkit::Rigid([&](toolkit::Context& b) { return components::SmallGhostButton(b, theme, collapse, "Collapse"); })});
    };
    auto row = [&](toolkit::Context& c, std::size_t i) {
      // Captures the row index by reference, so this closure is valid only during the call to row
      // that made it.
      auto body = [&](toolkit::Context& b) {
        return toolkit::Flex{.alignment = toolkit::Alignment::kMiddle}.Layout(
            b, {toolkit::Rigid([&](toolkit::Context& r) { return components::StatusBadge(r, theme, "Chowdeck", components::AccentEmerald); }),
                toolkit::Rigid([&](toolkit::Context& r) {
                  return toolkit::LayoutLabel(r, theme, {.weight = toolkit::Weight::kMedium, .sizeSp = 14, .color = theme.palette.fg}, "ORD-5000");
                }),
                toolkit::Rigid([&](toolkit::Context& r) {
                  return toolkit::LayoutLabel(r, theme, {.sizeSp = 12, .color = components::TextSec(theme)}, details[i]);
                })});
      };
      return toolkit::Flex{.alignment = toolkit::Alignment::kMiddle}.Layout(
          c, {toolkit::Flexed(1, [&](toolkit::Context& b) { return components::PointerClickable(b, bodies[i], body); }),
              toolkit::Rigid([&](toolkit::Context& b) {
                return components::SmallOutlineButton(b, theme, actions[i], "Review & accept", components::BrandPrimary);
              })});
    };
    // The content is a header, three rows and a closing line inside a 16 dp inset. The closing
    // line's 47 is the 50 tracked orders less the 3 rows shown.
    components::LayoutOver(full, under, [&](toolkit::Context& c) {
      return toolkit::Inset::Uniform(16).Layout(c, [&](toolkit::Context& ic) {
        return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
            ic, {toolkit::Rigid(headerRow), toolkit::Rigid([&](toolkit::Context& b) { return row(b, 0); }),
                 toolkit::Rigid([&](toolkit::Context& b) { return row(b, 1); }),
                 toolkit::Rigid([&](toolkit::Context& b) { return row(b, 2); }),
                 toolkit::Rigid([&](toolkit::Context& b) {
                   return toolkit::LayoutLabel(b, theme, {.sizeSp = 12, .color = components::TextSec(theme)}, "+47 more waiting");
                 })});
      });
    });
  };
  qb::bench::TimeFrames(state, *driver, frame);
}
BENCHMARK(BM_PlainBannerKit)->Unit(benchmark::kMicrosecond);

void BM_PlainKitRows150(benchmark::State& state) { PlainKitRows(state, kItemLines + kTimelineEvents, kDetailView); }
BENCHMARK(BM_PlainKitRows150)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // The pairs are matched by text: each name must equal the function name given to BENCHMARK, so
  // renaming a benchmark means changing it here too. The measured screen comes first and its
  // baseline second, in the order the label reads.
  return qb::bench::RunWithRatio(
      argc, argv,
      qb::bench::RatioReporter({{"BM_IncomingOrdersList", "BM_PlainKitRows", "25 cards / 25 plain rows"},
                                {"BM_IncomingBanner", "BM_PlainBannerKit", "banner over 50 orders / plain kit banner"},
                                {"BM_IncomingOrderDetail", "BM_PlainKitRows150",
                                 "an order of 100 lines and 50 events / 150 plain rows"}}));
}
