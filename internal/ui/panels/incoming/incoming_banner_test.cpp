/*
 * Drives the banner through headless frames against a scripted backend, a real tracker and a real
 * bus, and checks what is drawn, which redraws are requested and which requests go out. A test
 * adds orders, calls Frame, clicks on drawn text and draws again, because a click takes effect in
 * the frame after it. Acknowledges wait in tasks_ until RunAll, so a test can look at the banner
 * while one is pending. Bus messages arrive on a worker, so Drain has to come before their
 * recorders are read.
 */
#include "internal/ui/panels/incoming/incoming_banner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "internal/events/topic.h"
#include "internal/modules/incoming_orders/model/topics.h"
#include "internal/modules/incoming_orders/polling/tracker.h"
#include "internal/modules/incoming_orders/testing/bus_recorder.h"
#include "internal/testsupport/testsupport.h"
#include "internal/timetext/timetext.h"
#include "internal/ui/components/palette.h"
#include "internal/ui/panels/incoming/panel.h"
#include "internal/ui/panels/incoming/testing/backend_world.h"
#include "internal/ui/panels/incoming/testing/tracked_orders.h"
#include "internal/ui/shell/window/testing/support.h"
#include "internal/ui/toolkit/clickable.h"
#include "internal/ui/toolkit/testing/area_moves.h"
#include "internal/ui/toolkit/testing/headless.h"

namespace qb::incoming {
namespace {

using namespace std::chrono_literals;
using incoming_orders::IncomingOrderEntry;
using incoming_orders::testing::Recorded;
using ::testing::ElementsAre;
using toolkit::DrawnItem;

// A whole number of pulse periods since 1970: the pulse is at its low point.
constexpr clock::SystemTime kStart{1100ms * 1'600'000'000LL};
// Half of the 1100 ms period, so kStart plus this is the pulse's high point.
constexpr auto kPulseHigh = 550ms;

// A monitor that has not started.
class NotStarted final : public IncomingOrderSource {
 public:
  std::shared_ptr<incoming_orders::Service> Service() const override { return nullptr; }
  Result<std::string> StoreID(const Context&) const override { return Fail("not started"); }
  std::shared_ptr<incoming_orders::Tracker> Tracker() const override { return nullptr; }
};

// The flags combine freely, so one order can be both unresolved and open to acknowledgement. An
// absent age gives the order an empty createdAt, which differs from an age of zero.
struct OrderKind {
  bool unresolved = false, acknowledge = false, accept = false;
  std::optional<std::chrono::seconds> age = 30s;  // none: no placing time
};

// Members are destroyed in reverse order, so the banner's pointer goes before the tasks and the
// driver it refers to, and the recorders go before the world that owns their bus.
class BannerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(world_.Ready()) << world_.Ready().error().Message();
    ASSERT_TRUE(world_.Pair());
    // Add dates orders back from kStart, so with the wall clock here an order's wait equals the
    // age it was given.
    driver_->Wall().Set(kStart);
  }
  void TearDown() override {
    if (banner_) banner_->Cleanup();
    // Every handler has returned before the recorders go.
    world_.Bus()->Stop();
  }

  // Built on first use, so a test can still replace source_ or limit_ beforehand; once the banner
  // exists, changing them has no effect on it.
  IncomingBanner& Banner() {
    if (!banner_) {
      banner_ = NewIncomingBanner({.source = source_,
                                   .bus = world_.Bus(),
                                   .window = driver_.get(),
                                   .tasks = &tasks_,
                                   .logger = log_.Logger(),
                                   .acknowledgeLimit = limit_});
      // Storing the number of held tasks, not just a mark, shows whether an acknowledge had
      // already been started when the screen was opened.
      banner_->OnOpenPanel = [this] { opened_.push_back(tasks_.Held()); };
    }
    return *banner_;
  }
  // An order of that kind, placed its age before kStart.
  void Add(const std::string& id, const OrderKind& kind) {
    orders_->Add({.id = id,
                  .unresolved = kind.unresolved,
                  .accept = kind.accept,
                  .acknowledge = kind.acknowledge,
                  .createdAt = kind.age ? timetext::FormatRFC3339(kStart - *kind.age) : "",
                  .items = 0});
  }
  // Builds the banner if need be, lays it out once and keeps its size in drawn_. With disabled
  // set, the banner gets a context without input, as opposed to one without orders.
  const toolkit::DrawRecord& Frame(bool disabled = false) {
    auto frame = driver_->Frame([&](toolkit::Context& ctx) {
      // As the main layout offers it: the column's width, its own height.
      toolkit::Context c = disabled ? ctx.Disabled() : ctx;
      // Loose removes the minimum size, so an empty banner can report a height of 0 instead of
      // being stretched to the window.
      c.constraints = toolkit::Constraints::Loose(ctx.constraints.max);
      drawn_ = Banner().Layout(c, driver_->theme());
    });
    EXPECT_TRUE(frame) << frame.error().Message();
    return driver_->Record();
  }
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const DrawnItem& item : driver_->Record().items) {
      if (item.kind == DrawnItem::Kind::kText) texts.push_back(item.text);
    }
    return texts;
  }
  // Matches the whole text and returns the first hit, so asking for "Acknowledge" does not find
  // "Couldn't acknowledge ORD-c". ShowsPart is the one that looks inside texts.
  std::optional<DrawnItem> Text(std::string_view text) const {
    for (const DrawnItem& item : driver_->Record().items) {
      if (item.kind == DrawnItem::Kind::kText && item.text == text) return item;
    }
    return std::nullopt;
  }
  bool Shows(std::string_view text) const { return Text(text).has_value(); }
  bool ShowsPart(std::string_view part) const {
    return std::ranges::any_of(Texts(), [&](const std::string& t) { return t.find(part) != std::string::npos; });
  }
  // Clicks the text; the next frame takes the click.
  void Press(std::string_view text) {
    const std::optional<DrawnItem> item = Text(text);
    // A missing text fails the test and returns from Press before anything is clicked.
    ASSERT_TRUE(item) << "no text " << text;
    // Aims at the middle of the drawn text: a rectangle from x 100 to 180 is clicked at 140.
    driver_->Click({(item->rect.x0 + item->rect.x1) / 2, (item->rect.y0 + item->rect.y1) / 2});
  }
  void Click(std::string_view text) {
    Press(text);
    Frame();
  }
  // The order IDs asked for over the bus. opened_ counts the screen switches instead, and a switch
  // without an order adds to opened_ only.
  std::vector<std::string> Opened() const {
    std::vector<std::string> ids;
    for (const auto& payload : openRequests_.All()) ids.push_back(payload.EntryID);
    return ids;
  }
  std::vector<fakes::RecordedRequest> Acknowledges() {
    std::vector<fakes::RecordedRequest> found;
    for (auto& r : world_.Server().Requests()) {
      if (r.path.ends_with("/acknowledge/")) found.push_back(r);
    }
    return found;
  }
  static std::string AcknowledgePath(std::string_view id) { return testing::DetailPath(id) + "acknowledge/"; }
  // Waits until the bus's one worker has handled what was published before.
  void Drain() {
    // Counted before publishing, so the wait is for this very marker: with 1 already seen it waits
    // for the second. As the single worker takes messages in turn, the earlier ones are done by
    // then.
    const std::size_t seen = drained_.All().size();
    ASSERT_TRUE(events::Publish(*world_.Bus(), Context::Background(), kDrained));
    drained_.WaitFor(seen + 1);
  }

  testsupport::CapturedLog log_;
  testing::BackendWorld world_;
  std::shared_ptr<testing::TrackedOrders> orders_ = std::make_shared<testing::TrackedOrders>(world_, kStart);
  // Refers to the tracker of orders_, so it still works in a test that points source_ elsewhere.
  incoming_orders::Tracker& tracker_ = *orders_->Tracker();
  std::shared_ptr<IncomingOrderSource> source_ = orders_;
  std::unique_ptr<toolkit::testing::Headless> driver_ = toolkit::testing::Headless::New({.sizeDp = {1100, 700}});
  // Holds started tasks until RunAll, which gives a test time to draw the busy state or click
  // again before the acknowledge runs.
  shell::testing::HeldTasks tasks_;
  Context::Clock::duration limit_ = kAcknowledgeLimit;
  Recorded<incoming_orders::OpenEntryPayload> openRequests_{*world_.Bus(), incoming_orders::kOpenEntryRequested};
  Recorded<incoming_orders::ActionableChangedPayload> changed_{*world_.Bus(), incoming_orders::kActionableChanged};
  static constexpr events::Topic<events::NoPayload> kDrained{"test.drained"};
  Recorded<events::NoPayload> drained_{*world_.Bus(), kDrained};
  std::shared_ptr<IncomingBanner> banner_;
  std::vector<std::size_t> opened_;  // tasks held at each OnOpenPanel
  toolkit::Dimensions drawn_;
};

// Covers both early returns of Layout: a source whose tracker is null, and a tracker without
// entries.
TEST_F(BannerTest, NothingIsDrawnWithoutATrackerOrWithoutEntries) {
  source_ = std::make_shared<NotStarted>();
  Frame();
  EXPECT_EQ(drawn_.size.y, 0);
  EXPECT_TRUE(driver_->Record().items.empty());
  banner_->Cleanup();
  // The banner took its source when it was built, so it is dropped here and the next Frame builds
  // another one around orders_.
  banner_.reset();
  source_ = orders_;
  const toolkit::DrawRecord& empty = Frame();
  EXPECT_EQ(drawn_.size.y, 0);
  EXPECT_TRUE(empty.items.empty());
  EXPECT_TRUE(empty.redraws.empty()) << "no entries, no redraws";
}

// The strip, the surface and the headline per severity, at the pulse's low
// and high points, in both palettes.
TEST_F(BannerTest, TheSeveritySetsAccentStripTintAndPulse) {
  struct Case {
    const char* name;
    OrderKind kind;
    toolkit::Color accent;
    int stripDp;
    int tintBase;
    bool pulses;
  };
  // The first order only needs an acknowledge and has no severity. The ages 119 s and 120 s lie on
  // either side of the step from calm to warm; the 550 ms added for the high point make 119.55 s,
  // which is still calm.
  const Case cases[] = {
      {"none", {.acknowledge = true}, components::AccentIndigo, 4, 34, false},
      {"calm", {.unresolved = true, .age = 119s}, components::StatusWarning, 4, 34, false},
      {"warm", {.unresolved = true, .age = 120s}, components::StatusWarning, 6, 48, true},
      {"urgent", {.unresolved = true, .age = 300s}, components::StatusDanger, 10, 60, true},
  };
  for (const Case& c : cases) {
    for (const bool dark : {false, true}) {
      for (const auto at : {0ms, kPulseHigh}) {
        SCOPED_TRACE(::testing::Message() << c.name << (dark ? " dark" : " light") << " at " << at.count() << " ms");
        // One banner and one tracker serve every pass, so the order of the previous pass is taken
        // out before the next kind is added under the same ID.
        tracker_.Remove("a");
        Add("a", c.kind);
        driver_->theme().palette = components::ToolkitPalette(dark ? components::kDarkPalette : components::kLightPalette);
        driver_->Wall().Set(kStart + at);
        const toolkit::DrawRecord& record = Frame();
        ASSERT_GE(record.items.size(), 2u);
        // The surface is drawn first and the strip on top of it, so they are the first two items
        // of the record.
        const DrawnItem& surface = record.items[0];
        const DrawnItem& strip = record.items[1];
        EXPECT_EQ(surface.rect.x1, driver_->SizePx().x) << "across the whole column";
        EXPECT_EQ(strip.color, c.accent);
        // A width in dp is compared with one in pixels, so this relies on the driver drawing one
        // pixel per dp.
        EXPECT_EQ(strip.rect.x1 - strip.rect.x0, c.stripDp);
        EXPECT_EQ(strip.rect.y1 - strip.rect.y0, surface.rect.y1 - surface.rect.y0);
        // Stays 0 for the severities that don't pulse, so their colours must be the same at both
        // points in time.
        const float pulse = c.pulses && at == kPulseHigh ? 1.0f : 0.0f;
        toolkit::Color expected;
        if (dark) {
          const toolkit::Color own = components::kDarkPalette.SurfaceElevated;
          // In the dark palette the accent is mixed into an opaque surface, from a share of 0.1 at
          // the low point to 0.28 at the high one. A channel of 30 under an accent of 230 thus
          // goes from about 50 to about 86.
          const float f = 0.1f + 0.18f * pulse;
          auto blend = [&](std::uint8_t o, std::uint8_t a) {
            return static_cast<std::uint8_t>(static_cast<float>(o) * (1 - f) + static_cast<float>(a) * f);
          };
          expected = c.pulses ? toolkit::Color{blend(own.r, c.accent.r), blend(own.g, c.accent.g),
                                               blend(own.b, c.accent.b), 255}
                              : own;
        } else {
          // In the light palette the surface is the accent itself and only its alpha moves,
          // between 60% and 100% of the base: warm goes from 28 (28.8 cut off) to 48, urgent from
          // 36 to 60.
          const int h = c.pulses ? static_cast<int>((0.6f + 0.4f * pulse) * static_cast<float>(c.tintBase)) : c.tintBase;
          expected = c.accent;
          expected.a = static_cast<std::uint8_t>(h);
        }
        // Blended channels may differ by one through rounding; the alpha below must match exactly.
        EXPECT_NEAR(surface.color.r, expected.r, 1);
        EXPECT_NEAR(surface.color.g, expected.g, 1);
        EXPECT_NEAR(surface.color.b, expected.b, 1);
        EXPECT_EQ(surface.color.a, expected.a);
        const std::string headline =
            c.kind.unresolved ? "1 order needs your attention" : "1 new order to acknowledge";
        const std::optional<DrawnItem> title = Text(headline);
        ASSERT_TRUE(title);
        const bool urgent = std::string_view(c.name) == "urgent";
        EXPECT_EQ(title->color, urgent ? c.accent : driver_->theme().palette.fg);
        EXPECT_EQ(title->font.weight, urgent ? toolkit::Weight::kBold : toolkit::Weight::kSemiBold);
      }
    }
  }
}

// Order a has waited 200 s, shown as 3m 20s. Order b is older at 400 s but not unresolved, so it
// must not set the wait. With a replaced by an order without a placing time, the counts stay and
// the wait text goes.
TEST_F(BannerTest, TheHeaderTellsTheLongestWaitOnlyWhenItIsKnown) {
  Add("a", {.unresolved = true, .age = 200s});
  Add("b", {.acknowledge = true, .age = 400s});
  Frame();
  EXPECT_TRUE(Shows("1 order needs your attention  ·  1 to acknowledge"));
  EXPECT_TRUE(Shows("WAITING 3m 20s")) << "the acknowledgeable order's wait does not count";
  tracker_.Remove("a");
  Add("c", {.unresolved = true, .age = std::nullopt});
  Frame();
  EXPECT_TRUE(Shows("1 order needs your attention  ·  1 to acknowledge"));
  EXPECT_FALSE(ShowsPart("WAITING")) << "an unknown wait stays 0";
}

TEST_F(BannerTest, RedrawsEverySecondWhileCalmAndEverySixtyMillisecondsWhileItPulses) {
  struct Case {
    const char* name;
    std::optional<OrderKind> kind;
    bool disabled;
    std::optional<std::chrono::milliseconds> next;
  };
  const Case cases[] = {
      {"nothing unresolved", OrderKind{.acknowledge = true}, false, 1000ms},
      {"calm", OrderKind{.unresolved = true, .age = 10s}, false, 1000ms},
      {"warm", OrderKind{.unresolved = true, .age = 150s}, false, 60ms},
      {"urgent", OrderKind{.unresolved = true, .age = 10min}, false, 60ms},
      {"no entries", std::nullopt, false, std::nullopt},
      {"input disabled", OrderKind{.unresolved = true, .age = 10min}, true, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Also what empties the tracker for the "no entries" case, which follows one that left an
    // order behind.
    tracker_.Remove("a");
    if (c.kind) Add("a", *c.kind);
    // Moves time on between cases, so a redraw time left from the case before could not pass for
    // this one's.
    driver_->Steady().Advance(5s);
    const toolkit::DrawRecord& record = Frame(c.disabled);
    const clock::SteadyTime now = driver_->Steady().SteadyNow();
    if (!c.next) {
      EXPECT_TRUE(record.redraws.empty());
      continue;
    }
    ASSERT_FALSE(record.redraws.empty());
    // The earliest request decides when the next frame comes, so later ones in the same record
    // don't matter.
    EXPECT_EQ(*std::ranges::min_element(record.redraws), now + *c.next);
  }
}

TEST_F(BannerTest, ThreeRowsAndTheRestCounted) {
  // Order 0 is the oldest at 100 s, shown as 1m 40s, and order 4 the youngest at 96 s. Five orders
  // less three rows leave the two that are only counted.
  for (int i = 0; i < 5; ++i) Add(std::to_string(i), {.unresolved = true, .age = std::chrono::seconds(100 - i)});
  Frame();
  std::vector<std::string> refs;
  for (const std::string& t : Texts()) {
    if (t.starts_with("ORD-")) refs.push_back(t);
  }
  EXPECT_THAT(refs, ElementsAre("ORD-0", "ORD-1", "ORD-2")) << "oldest first";
  EXPECT_TRUE(Shows("+2 more waiting"));
  EXPECT_TRUE(Shows("₦4,500.00  ·  waiting 1m 40s"));
}

// A screen of product cards, six rows of two, from its top.
class CardsScreen final : public shell::Panel {
 public:
  std::string ID() const override { return "checkout"; }
  std::string Icon() const override { return ""; }
  std::string Title() const override { return "Checkout"; }
  toolkit::Dimensions Layout(toolkit::Context& ctx, const toolkit::Theme&) override {
    for (std::size_t i = 0; i < cards_.size(); ++i) {
      // Two columns 220 dp apart and rows 80 dp apart: card 5 sits in column 1 of row 2, at 220 by
      // 160 dp.
      const toolkit::Point at{ctx.Dp(static_cast<float>(i % 2) * 220), ctx.Dp(static_cast<float>(i / 2) * 80)};
      toolkit::Place(ctx, toolkit::Constraints::Exact({ctx.Dp(200), ctx.Dp(64)}), at, [&](toolkit::Context& c) {
        // The content takes all the room it is offered, so each card fills its 200 by 64 dp and
        // has an area whose move can be noticed.
        return cards_[i].Layout(c, [](toolkit::Context& b) { return toolkit::Dimensions{b.constraints.max, 0}; });
      });
    }
    return {ctx.constraints.max, 0};
  }

 private:
  std::array<toolkit::Clickable, 12> cards_;
};

// An online order arrives on the register in the main layout: over the next
// 3 s the banner shows, and not one card of the screen under it moves.
TEST_F(BannerTest, AnArrivingOrderMovesNothingOfTheScreenUnderIt) {
  CardsScreen screen;
  components::Tween entry;
  entry.Reset(1);
  shell::BannerBand band;
  shell::Banner* const banners[] = {&Banner()};
  const auto layout = [&](toolkit::Context& ctx) {
    shell::LayoutMain(ctx, driver_->theme(),
                      {.sidebar = [](toolkit::Context& c) { return toolkit::Dimensions{{c.Dp(64), c.constraints.max.y}, 0}; },
                       .banners = banners,
                       .activeID = screen.ID(),
                       .active = &screen,
                       .pageEntry = &entry,
                       .band = &band});
  };
  ASSERT_TRUE(driver_->Frame(layout));
  // A copy of the frame without orders, which the later frames are compared with; the orders are
  // added only after it.
  const toolkit::DrawRecord before = driver_->Record();
  Add("o-1", {.accept = true});
  Add("o-2", {.unresolved = true});
  EXPECT_THAT(toolkit::testing::MovesOver(*driver_, layout, before, 3s), ::testing::IsEmpty());
  // Without this the test would also pass if the banner had never appeared, since then nothing
  // would move either.
  EXPECT_TRUE(ShowsPart("need")) << "the banner came";
}

// Follows seen_ and collapsed_ through three stages: unchanged orders keep the banner collapsed, a
// new one expands it, and a frame with an empty tracker forgets both the listed orders and the
// feedback.
TEST_F(BannerTest, ANewOrderExpandsTheCollapsedBannerAndAnEmptiedOneForgetsWhatItListed) {
  Add("a", {.unresolved = true});
  Frame();
  Click("Collapse");
  EXPECT_FALSE(Shows("ORD-a"));
  Frame();
  Frame();
  EXPECT_TRUE(Shows("Expand")) << "the same orders leave it collapsed";
  EXPECT_FALSE(Shows("ORD-a"));

  Add("b", {.unresolved = true});
  Frame();
  EXPECT_TRUE(Shows("ORD-b")) << "a new order opens it";
  EXPECT_TRUE(Shows("Collapse"));

  // A failed acknowledge leaves a feedback line; emptying the tracker clears it.
  world_.Server().Script("POST", AcknowledgePath("c"), {testing::JsonReply(R"({"detail":"nope"})", 500)});
  Add("c", {.acknowledge = true});
  Frame();
  Click("Acknowledge");
  // The acknowledge has only been held so far; it fails here, and the frame after it draws the
  // message.
  tasks_.RunAll();
  Frame();
  EXPECT_TRUE(ShowsPart("Couldn't acknowledge ORD-c"));
  Click("Collapse");
  EXPECT_FALSE(ShowsPart("Couldn't acknowledge")) << "hidden while collapsed";
  for (const char* id : {"a", "b", "c"}) tracker_.Remove(id);
  // This empty frame is needed: it clears seen_ and the feedback. Without it, a would still be in
  // seen_ when it returns and the banner would stay collapsed.
  Frame();
  Add("a", {.unresolved = true});
  Frame();
  EXPECT_TRUE(Shows("ORD-a")) << "an order seen before the tracker emptied counts as new";
  EXPECT_FALSE(ShowsPart("Couldn't acknowledge"));
}

// A click belongs to the rows that were on view when it was made. By the time it is handled z has
// taken the top row, so looking the row up in the new list would open z instead of a.
TEST_F(BannerTest, ARowClickActsOnTheOrderDrawnThereEvenAfterTheTrackerChanged) {
  Add("a", {.unresolved = true, .age = 30s});
  Add("b", {.unresolved = true, .age = 20s});
  Frame();
  Press("ORD-a");
  // An older order arrives between the frame that drew the rows and the click's.
  Add("z", {.unresolved = true, .age = 90s});
  Frame();
  Drain();
  EXPECT_THAT(Opened(), ElementsAre("a"));
  EXPECT_EQ(opened_.size(), 1u);
  EXPECT_TRUE(Text("ORD-z")->rect.y0 < Text("ORD-a")->rect.y0) << "the new order is on top now";

  Click("View all");
  Press("3 orders need your attention");
  Frame();
  Drain();
  // One switch for the row, one for "View all" and one for the headline. The last two pass an
  // empty ID, so no second order request is published.
  EXPECT_EQ(opened_.size(), 3u) << "View all and the headline open the screen";
  EXPECT_THAT(Opened(), ElementsAre("a")) << "without an order";
}

// Both clicks are made before a single frame, so one pass of handleEvents gets the row and its
// button together and has to open the screen first.
TEST_F(BannerTest, TheRowBodyOpensBeforeItsActionRunsInTheSameFrame) {
  world_.Server().Script("POST", AcknowledgePath("a"), {testing::JsonReply("{}")});
  Add("a", {.acknowledge = true});
  Frame();
  Press("ORD-a");
  Press("Acknowledge");
  Frame();
  EXPECT_THAT(opened_, ElementsAre(0u)) << "the screen opened before the acknowledge started";
  EXPECT_EQ(tasks_.Held(), 1u);
  // The held task owns a shared pointer to the banner, so it is run before the fixture is taken
  // down.
  tasks_.RunAll();
}

TEST_F(BannerTest, AnOrderOnlyTheScreenCanActOnOpensIt) {
  // Acknowledgeable, but placed 13 hours ago: the action is the next rule's.
  Add("old", {.unresolved = true, .acknowledge = true, .age = 13h});
  Add("new", {.unresolved = true, .accept = true});
  Frame();
  EXPECT_FALSE(Shows("Acknowledge"));
  EXPECT_TRUE(Shows("Review & accept"));
  // The button of the old order; Text compares whole texts, so "View all" is not hit by mistake.
  // Both clicks go through runInlineAction, which finds nothing to acknowledge and opens the
  // screen with the order's ID.
  Click("View");
  Click("Review & accept");
  Drain();
  EXPECT_THAT(Opened(), ElementsAre("old", "new"));
  EXPECT_EQ(tasks_.Held(), 0u);
  EXPECT_TRUE(Acknowledges().empty());
}

// The inline acknowledge against the backend: it succeeds, fails, or hangs
// past its limit.
TEST_F(BannerTest, TheInlineAcknowledgeAndItsOutcomes) {
  struct Case {
    const char* name;
    fakes::Reply reply;
    bool acknowledged;
    const char* feedback;
  };
  const Case cases[] = {
      {"success", testing::JsonReply("{}"), true, "ORD-a acknowledged"},
      {"refused", testing::JsonReply(R"({"detail":"Order already handled"})", 500), false,
       "Couldn't acknowledge ORD-a: acknowledge order: "},
      {"hung", {.status = 200, .body = "{}", .delay = 60s}, false, "Couldn't acknowledge ORD-a: acknowledge order: "},
  };
  // Set before the first Frame, which builds the banner with it. The hung reply takes 60 s, far
  // beyond these 300 ms.
  limit_ = 300ms;
  // Stays listed, so that the banner still shows once "a" is acknowledged.
  Add("b", {.unresolved = true});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    world_.Server().Script("POST", AcknowledgePath("a"), {c.reply});
    // The server and the recorder keep counting across the cases, so each case compares with the
    // totals it started from.
    const std::size_t sent = Acknowledges().size();
    const std::size_t changes = changed_.All().size();
    Add("a", {.acknowledge = true});
    Frame();
    Click("Acknowledge");
    // The click's own frame already shows this, because the order is claimed while clicks are
    // handled, before the rows are laid out.
    EXPECT_TRUE(Shows("Working…"));
    EXPECT_FALSE(Shows("Acknowledge"));
    // Clicks the busy button while the first acknowledge is still held; claim refuses the order,
    // so the count of held tasks stays at one.
    Press("Working…");
    Frame();
    ASSERT_EQ(tasks_.Held(), 1u) << "a second click sends nothing";

    const auto started = std::chrono::steady_clock::now();
    tasks_.RunAll();
    // Real time is measured here. The bound is wide enough for a slow machine, yet well short of
    // the 60 s the hung reply would take.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s) << "the limit, not the reply";
    EXPECT_EQ(Acknowledges().size(), sent + 1);
    Frame();
    const std::optional<DrawnItem> line = [&]() -> std::optional<DrawnItem> {
      for (const DrawnItem& item : driver_->Record().items) {
        // Compares only the start, since the failure texts go on with the error that the service
        // returned.
        if (item.kind == DrawnItem::Kind::kText && item.text.starts_with(c.feedback)) return item;
      }
      return std::nullopt;
    }();
    ASSERT_TRUE(line) << c.feedback;
    EXPECT_EQ(line->color, c.acknowledged ? components::StatusSuccess : components::StatusDanger);
    const auto ids = tracker_.Entries();
    EXPECT_EQ(std::ranges::count(ids, std::string("a"), &IncomingOrderEntry::ID), c.acknowledged ? 0 : 1);
    if (c.acknowledged) {
      // The removal is announced through the bus, so the worker must catch up before the changes
      // are counted. One change is allowed for the arrival of a, and the removal has to add
      // another.
      Drain();
      EXPECT_GT(changed_.All().size(), changes + 1) << "the removal is announced";
      // The acknowledged order has no row any more, so there is no button left to check.
      continue;
    }
    EXPECT_TRUE(Shows("Acknowledge")) << "released: the action is offered again";
    EXPECT_FALSE(Shows("Working…"));
  }
  // One warning each for the refused and the hung case, none for the success.
  EXPECT_EQ(log_.WithMessage("banner acknowledge failed").size(), 2u);
  // The refused and the hung case share the same message start, so this is what tells that the
  // last failure came from the time limit.
  EXPECT_TRUE(ShowsPart("context deadline exceeded")) << "the hung request ends with the limit's error";
}

// With the stored credentials cleared, StoreID fails and acknowledge ends before it calls the
// service. The order is released and stays listed, and the backend receives no acknowledge.
TEST_F(BannerTest, WithoutAStoreTheAcknowledgeFailsAndTheOrderStays) {
  ASSERT_TRUE(world_.Module()->ConnectModule()->AuthStore()->Clear(Context::Background()));
  Add("a", {.acknowledge = true});
  Frame();
  Click("Acknowledge");
  tasks_.RunAll();
  Frame();
  EXPECT_TRUE(ShowsPart("Couldn't acknowledge ORD-a: "));
  EXPECT_TRUE(Acknowledges().empty());
  EXPECT_EQ(tracker_.Entries().size(), 1u);
}

// The shell shows the screen first; the screen then opens the order asked for.
TEST_F(BannerTest, TheScreenOpensTheOrderTheBannerAsksFor) {
  // The screen gets its own held tasks, so that its loading runs only when the test says so and
  // apart from the banner's.
  shell::testing::HeldTasks screenTasks;
  auto screen = NewPanel({.module = world_.Module(), .bus = world_.Bus(), .window = driver_.get(), .tasks = &screenTasks});
  world_.Server().Script("GET", testing::DetailPath("a"), {testing::JsonReply(testing::Order{.id = "a"}.JSON())});
  world_.Server().Script("GET", testing::TimelinePath("a"), {testing::JsonReply("[]")});
  // The switch takes a while: a request published before it would be
  // handled while it runs.
  std::atomic<bool> switched{false};
  std::vector<bool> switchedAtRequest;
  std::mutex mu;
  // A second subscriber notes whether the switch was complete when the request arrived. It runs on
  // the bus worker, hence the atomic flag and the mutex around the vector.
  auto unsubscribe = events::Subscribe(*world_.Bus(), incoming_orders::kOpenEntryRequested,
                                       [&](const Context&, const incoming_orders::OpenEntryPayload&) {
                                         std::lock_guard lock(mu);
                                         switchedAtRequest.push_back(switched.load());
                                         return Ok();
                                       });
  Add("a", {.unresolved = true});
  Banner().OnOpenPanel = [&] {
    // Makes a wrong order visible: a request published before the callback would be handled within
    // these 100 ms and record false.
    std::this_thread::sleep_for(100ms);
    switched = true;
  };
  Frame();
  Click("ORD-a");
  Drain();
  {
    std::lock_guard lock(mu);
    EXPECT_THAT(switchedAtRequest, ElementsAre(true));
  }
  // Ends the subscription while the locals its handler refers to still exist.
  unsubscribe();
  // The bus handler of the screen has run by now, so the load it started is waiting here to be
  // carried out.
  screenTasks.RunAll();
  EXPECT_TRUE(world_.Server().WaitForRequests(1, 10s));
  bool detail = false;
  for (const auto& r : world_.Server().Requests()) detail = detail || r.path == testing::DetailPath("a");
  EXPECT_TRUE(detail) << "the screen loads the order";
  screen->Cleanup();
}

}  // namespace
}  // namespace qb::incoming
