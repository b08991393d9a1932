/*
 * Tests the tray through a recording host and, in the last test, over a real session bus. Clicks
 * and published counts take effect on other threads, so the tests poll with Eventually before they
 * assert. The orders module and the tray share one fake clock, which lets a test run a mute out
 * without waiting. Where the number of closes matters, the tray is destroyed first, because its
 * destructor waits for the menu handler.
 */
#include "internal/ui/tray/tray.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "internal/events/topic.h"
#include "internal/modules/incoming_orders/model/topics.h"
#include "internal/modules/incoming_orders/module.h"
#include "internal/modules/print/render/image_decode.h"
#include "internal/platform/trayhost/sni_tray_host.h"
#include "internal/platform/trayhost/testing/recording_tray_host.h"
#include "internal/platform/trayhost/testing/session_bus.h"
#include "internal/ui/shell/window/testing/app_window_fixture.h"

namespace qb::tray {
namespace {

using namespace std::chrono_literals;
using trayhost::testing::RecordedItem;
using trayhost::testing::RecordingTrayHost;
using testsupport::Eventually;

// Registered during static initialisation, so googletest sets the bus up before the first test
// runs and tears it down after the last; googletest owns the object. The variable exists just to
// make the call happen.
const auto* const kBus = ::testing::AddGlobalTestEnvironment(new trayhost::testing::SessionBus);

// A count below zero reads like zero, and 1 takes the singular.
TEST(TrayTextsTest, TheMuteTitleAndTheTooltipFollowTheirState) {
  EXPECT_EQ(muteMenuTitle(false), "Mute Sounds (30 min)");
  EXPECT_EQ(muteMenuTitle(true), "Unmute Sounds");
  const struct {
    std::int64_t count;
    const char* want;
  } cases[] = {{-1, "Quarn Brenk — Running"},
               {0, "Quarn Brenk — Running"},
               {1, "Quarn Brenk — 1 order needing attention"},
               {2, "Quarn Brenk — 2 orders needing attention"},
               {12, "Quarn Brenk — 12 orders needing attention"}};
  for (const auto& c : cases) EXPECT_EQ(badgeTooltip(c.count), c.want) << c.count;
}

// Adds an orders module, a fake clock and a tray to the window fixture, and counts how often the
// window's close callback runs.
class TrayTest : public shell::testing::AppWindowTest {
 protected:
  void SetUp() override {
    AppWindowTest::SetUp();
    auto parts = Parts();
    // A second close shows up as a count of 2, which the shutdown tests rely on.
    parts.onClose = [this] { ++closes_; };
    Make(std::move(parts));
  }
  void TearDown() override {
    // The tray holds a reference to the window, so it has to go before the base fixture takes the
    // window down.
    tray_.reset();
    AppWindowTest::TearDown();
  }
  // For hosts that report readiness themselves; Setup is the variant that calls Ready by hand.
  void SetupOver(std::unique_ptr<trayhost::TrayHost> host) {
    tray_ = SetupTray(*window_, {.host = std::move(host),
                                 .orders = orders_,
                                 .bus = bus_,
                                 .clock = orderClock_.get(),
                                 .logger = log_.Logger()});
  }
  RecordingTrayHost& Setup(bool withOrders = true) {
    auto host = std::make_unique<RecordingTrayHost>();
    // The tray takes ownership of the host, so host_ and the returned reference are valid only
    // until tray_ is reset. End leaves the host alive.
    host_ = host.get();
    tray_ = SetupTray(*window_, {.host = std::move(host),
                                 .orders = withOrders ? orders_ : nullptr,
                                 .bus = bus_,
                                 .clock = orderClock_.get(),
                                 .logger = log_.Logger()});
    host_->Ready();
    return *host_;
  }
  // Separators are recorded as items too: Show is 0, a separator 1, Open Incoming Orders 2 and the
  // mute item 3.
  std::string MuteTitle() const { return host_->Items()[3].title; }

  // Declared before orders_, whose initialiser copies it.
  std::shared_ptr<clock::FakeClock> orderClock_ = std::make_shared<clock::FakeClock>();
  std::shared_ptr<incoming_orders::Module> orders_ = incoming_orders::NewModule({.Clock = orderClock_});
  // Atomic because the window can be shut down from a thread other than the test's.
  std::atomic<int> closes_{0};
  RecordingTrayHost* host_ = nullptr;
  std::unique_ptr<Tray> tray_;
};

// Nothing is polled here: the item has to be complete by the time the Ready call in Setup returns.
TEST_F(TrayTest, TheReadyItemCarriesTheIconTheTitleAndTheMenu) {
  RecordingTrayHost& host = Setup();
  EXPECT_EQ(host.Starts(), 1);
  EXPECT_EQ(host.Icon(), std::vector<std::uint8_t>(trayIconPNG().begin(), trayIconPNG().end()));
  EXPECT_EQ(host.Title(), "Quarn Brenk");
  EXPECT_EQ(host.Tooltip(), "Quarn Brenk — Running");
  EXPECT_THAT(host.Items(),
              ::testing::ElementsAre(RecordedItem{false, "Show", "Show the Quarn Brenk window"}, RecordedItem{true},
                                     RecordedItem{false, "Open Incoming Orders", "Open the incoming orders display"},
                                     RecordedItem{false, "Mute Sounds (30 min)",
                                                  "Temporarily mute order sounds; they come back on their own"},
                                     RecordedItem{true}, RecordedItem{false, "Quit", "Quit Quarn Brenk"}));
  EXPECT_TRUE(log_.Has("systray initialized"));
}

TEST_F(TrayTest, TheBadgeAndTooltipFollowTheActionableCount) {
  RecordingTrayHost& host = Setup();
  BadgeIcons expected(trayIconPNG());
  // 3 then 0 checks that a badge is taken off again, and 1 and 12 that it comes back with another
  // label.
  for (std::int64_t count : {3, 0, 1, 12}) {
    SCOPED_TRACE(count);
    ASSERT_TRUE(events::Publish(*bus_, ctx_, incoming_orders::kActionableChanged, {.Count = count}));
    ASSERT_TRUE(Eventually([&] { return host.Tooltip() == badgeTooltip(count); }));
    // Read without polling once the tooltip matches, so the tray must have set the icon by the
    // time the new tooltip shows.
    EXPECT_EQ(host.Icon(), expected.TrayIconWithBadge(count));
  }
  // Another payload on the topic is ignored.
  ASSERT_TRUE(bus_->Publish(ctx_, events::Event{incoming_orders::kActionableChanged.Key(), std::string("7")}));
  // The tooltip last showed 12, so its change to 1 proves that the subscription survived the
  // string payload.
  ASSERT_TRUE(events::Publish(*bus_, ctx_, incoming_orders::kActionableChanged, {.Count = 1}));
  ASSERT_TRUE(Eventually([&] { return host.Tooltip() == badgeTooltip(1); }));
}

TEST_F(TrayTest, ShowRaisesTheWindow) {
  RecordingTrayHost& host = Setup();
  ASSERT_TRUE(host.Click("Show"));
  ASSERT_TRUE(Eventually([&] {
    // Each poll runs a frame before it looks at the operations the driver has recorded.
    Frame();
    return !driver_->Operations().empty();
  }));
  EXPECT_EQ(driver_->Operations().front(), toolkit::testing::WindowOp::kShow);
}

// Ends a mute in both ways, first by a second click and then by the clock. In both cases the title
// has to match IsMuted, since it tells the user what the next click does.
TEST_F(TrayTest, TheMuteItemTogglesAndItsTitleComesBackWhenTheMuteRunsOut) {
  RecordingTrayHost& host = Setup();
  ASSERT_TRUE(host.Click("Mute Sounds (30 min)"));
  ASSERT_TRUE(Eventually([&] { return MuteTitle() == "Unmute Sounds"; }));
  EXPECT_TRUE(orders_->IsMuted());
  ASSERT_TRUE(host.Click("Unmute Sounds"));
  ASSERT_TRUE(Eventually([&] { return MuteTitle() == "Mute Sounds (30 min)"; }));
  EXPECT_FALSE(orders_->IsMuted());

  ASSERT_TRUE(host.Click("Mute Sounds (30 min)"));
  ASSERT_TRUE(Eventually([&] { return MuteTitle() == "Unmute Sounds"; }));
  orderClock_->Advance(29min);
  // The clock stands at 29 of the 30 minutes, so the mute must still hold.
  EXPECT_EQ(MuteTitle(), "Unmute Sounds");
  orderClock_->Advance(1min);
  // Not polled: the fake clock has to run the timers that are due before Advance returns.
  EXPECT_FALSE(orders_->IsMuted());
  EXPECT_EQ(MuteTitle(), "Mute Sounds (30 min)") << "the title follows the mute's end";
  ASSERT_TRUE(host.Click("Mute Sounds (30 min)"));
  ASSERT_TRUE(Eventually([&] { return orders_->IsMuted(); })) << "a click then mutes, as its title says";
}

// Show serves as a marker. Clicks are handled in order, so once the window is raised the two
// clicks before it have been dealt with, and the unchanged title means something.
TEST_F(TrayTest, WithoutTheModuleItsItemsDoNothing) {
  RecordingTrayHost& host = Setup(false);
  ASSERT_TRUE(host.Click("Mute Sounds (30 min)"));
  ASSERT_TRUE(host.Click("Open Incoming Orders"));
  ASSERT_TRUE(host.Click("Show"));
  ASSERT_TRUE(Eventually([&] {
    Frame();
    return !driver_->Operations().empty();
  })) << "the clicks before Show were handled";
  EXPECT_EQ(MuteTitle(), "Mute Sounds (30 min)");
  EXPECT_EQ(closes_, 0);
}

TEST_F(TrayTest, QuitWhileTheWindowIsClosingShutsDownOnce) {
  RecordingTrayHost& host = Setup();
  // Runs at the same time as the Quit click, so either side may reach the shutdown first.
  std::jthread closing([&] { window_->shutdown(); });
  ASSERT_TRUE(host.Click("Quit"));
  closing.join();
  ASSERT_TRUE(Eventually([&] { return closes_ > 0; }));
  tray_->End();
  // Without this wait, a second close still under way in the handler could come after the check
  // below and go unseen.
  tray_.reset();  // waits for the menu handler
  EXPECT_EQ(closes_, 1);
}

TEST_F(TrayTest, EndRemovesTheItemAndEndsTheMenuHandler) {
  RecordingTrayHost& host = Setup();
  tray_->End();
  EXPECT_TRUE(host.Ended());
  tray_->End();
  // The result is not asserted, as the host may refuse a click after its end; what counts is that
  // the window stays open.
  host.Click("Quit");
  tray_.reset();
  EXPECT_EQ(closes_, 0) << "a click after the end does nothing";
}

TEST_F(TrayTest, AStartThatThrowsLeavesNoTray) {
  // Only Start does anything: it throws, as a host does that cannot set itself up. The other
  // overrides are there to make the class complete.
  class ThrowingHost final : public trayhost::TrayHost {
   public:
    void Start(std::function<void()>, std::function<void()>) override { throw std::runtime_error("no watcher"); }
    void End() override {}
    void SetIcon(std::vector<std::uint8_t>) override {}
    void SetTitle(std::string) override {}
    void SetTooltip(std::string) override {}
    trayhost::ItemID AddItem(std::string, std::string) override { return 0; }
    void AddSeparator() override {}
    void SetItemTitle(trayhost::ItemID, std::string) override {}
    void OnClick(std::function<void(trayhost::ItemID)>) override {}
  };
  // Orders, bus and clock keep their empty defaults, so this also covers a tray built without
  // them.
  tray_ = SetupTray(*window_, {.host = std::make_unique<ThrowingHost>(), .logger = log_.Logger()});
  EXPECT_TRUE(log_.Has("systray setup panicked, continuing without tray"));
  EXPECT_FALSE(log_.Has("systray initialized"));
  // SetupTray still returns an object, so callers can end it without checking whether the start
  // worked.
  tray_->End();
}

// The menu as the desktop's panel uses it, over a private session bus.
TEST_F(TrayTest, TheMenuWorksOverTheBus) {
  // Created before the host, so that it is there when the tray item comes to register.
  trayhost::testing::TestWatcher watcher;
  auto host = trayhost::NewSNITrayHost(trayhost::testing::SessionBus::Address(), log_.Logger());
  ASSERT_TRUE(host) << host.error().Message();
  SetupOver(std::move(*host));
  trayhost::testing::TestClient client;
  const std::vector<std::string> menu{"Show", "-", "Open Incoming Orders", "Mute Sounds (30 min)", "-", "Quit"};
  // HasOwner is tested first, so the menu is not asked for until the item's name is on the bus.
  ASSERT_TRUE(Eventually([&] { return client.HasOwner() && client.Menu() == menu; }));
  EXPECT_TRUE(Eventually([&] { return !watcher.Registered().empty(); }));
  EXPECT_EQ(client.Text("Title"), "Quarn Brenk");

  // The badge as the panel reads it: the icon of TrayIconWithBadge, ARGB32.
  BadgeIcons badges(trayIconPNG());
  // Ending with 0 checks that the panel gets the plain icon back after a badge.
  for (std::int64_t count : {3, 12, 0}) {
    SCOPED_TRACE(count);
    const auto want = print::decodeImage(badges.TrayIconWithBadge(count));
    ASSERT_TRUE(want);
    ASSERT_TRUE(events::Publish(*bus_, ctx_, incoming_orders::kActionableChanged, {.Count = count}));
    ASSERT_TRUE(Eventually([&] {
      const auto icon = client.Icon();
      // The size is checked before any pixel is read, which keeps the index below within the
      // 129600 bytes.
      if (icon.width != 180 || icon.height != 180 || icon.argb.size() != 180u * 180u * 4u) return false;
      for (int y = 0; y < 180; ++y) {
        for (int x = 0; x < 180; ++x) {
          const print::Colour c = want->At(x, y);
          // Four bytes a pixel, row by row: pixel (2, 1) starts at (180 + 2) * 4 = 728, with alpha
          // first.
          const std::uint8_t* got = &icon.argb[(static_cast<std::size_t>(y) * 180 + x) * 4];
          if (got[0] != c.a || got[1] != c.r || got[2] != c.g || got[3] != c.b) return false;
        }
      }
      return true;
    }));
  }

  // Ids count from 1 and separators use one as well, so the mute item is Click(4) but Menu()[3],
  // and Quit is 6.
  client.Click(1);  // Show
  EXPECT_TRUE(Eventually([&] {
    Frame();
    return !driver_->Operations().empty() && driver_->Operations().front() == toolkit::testing::WindowOp::kShow;
  }));
  client.Click(3);  // Open Incoming Orders: the module has no store, and the tray goes on
  // That the mute still toggles shows the handler outlived the failed open before it.
  client.Click(4);
  EXPECT_TRUE(Eventually([&] { return client.Menu()[3] == "Unmute Sounds"; }));
  EXPECT_TRUE(orders_->IsMuted());
  client.Click(4);
  EXPECT_TRUE(Eventually([&] { return client.Menu()[3] == "Mute Sounds (30 min)"; }));
  EXPECT_FALSE(orders_->IsMuted());

  // The same race as with the recording host, with Quit now arriving over the bus.
  std::jthread closing([&] { window_->shutdown(); });
  client.Click(6);  // Quit
  closing.join();
  EXPECT_TRUE(Eventually([&] { return closes_ > 0; }));
  tray_.reset();
  EXPECT_EQ(closes_, 1);
}

}  // namespace
}  // namespace qb::tray
