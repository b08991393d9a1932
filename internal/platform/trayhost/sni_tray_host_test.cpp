/*
 * Runs the StatusNotifierItem host against a test bus and looks at it from outside, as a panel
 * would. The fixture starts a host and gathers its clicks and log; the tests feed it an icon,
 * texts and menu entries and read them back over D-Bus. The host works on a thread of its own, so
 * effects are mostly polled with Eventually. The last test covers a refused address and the null
 * host.
 */
#include "internal/platform/trayhost/sni_tray_host.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "internal/modules/print/render/png.h"
#include "internal/platform/trayhost/testing/session_bus.h"
#include "internal/testsupport/testsupport.h"

namespace qb::trayhost {
namespace {

using namespace std::chrono_literals;

// gtest takes ownership of the environment; registering it during static initialisation puts its
// set-up ahead of the first test.
const auto* const kBus = ::testing::AddGlobalTestEnvironment(new testing::SessionBus);

using testing::SessionBus;
using testing::TestClient;
using testing::TestWatcher;
using testsupport::Eventually;

class SNITrayHostTest : public ::testing::Test {
 protected:
  // Sets the click listener before Start, as the interface demands, then waits up to five seconds
  // for onReady, after which the item may be filled. Null when the host could not be made.
  std::unique_ptr<TrayHost> Start() {
    auto made = NewSNITrayHost(SessionBus::Address(), log_.Logger());
    EXPECT_TRUE(made) << made.error().Message();
    if (!made) return nullptr;
    std::unique_ptr<TrayHost> host = std::move(*made);
    host->OnClick([this](ItemID id) {
      std::lock_guard lock(mu_);
      clicks_.push_back(id);
    });
    std::promise<void> ready;
    host->Start([&] { ready.set_value(); }, [this] { exited_ = true; });
    EXPECT_EQ(ready.get_future().wait_for(5s), std::future_status::ready);
    return host;
  }
  std::vector<ItemID> Clicks() {
    std::lock_guard lock(mu_);
    return clicks_;
  }

  // The host is a local of the test body, so it is destroyed before these members, which its
  // callbacks use.
  testsupport::CapturedLog log_;
  std::mutex mu_;
  std::vector<ItemID> clicks_;
  std::atomic<bool> exited_{false};
};

TEST_F(SNITrayHostTest, ExportsTheItemAndItsMenuAndReportsClicks) {
  TestWatcher watcher;
  auto host = Start();
  ASSERT_TRUE(host);
  auto image = print::Image::New(3, 2, {10, 20, 30, 255});
  ASSERT_TRUE(image);
  // The last pixel of the 3 by 2 image: index 1 * 3 + 2 = 5, so its four bytes start at offset 20
  // of 24. Its own colour shows both the pixel order and the turn from RGBA to ARGB.
  image->Set(2, 1, {200, 100, 50, 128});
  host->SetIcon(*print::encodePNG(*image));
  host->SetTitle("Quarn Brenk");
  host->SetTooltip("Quarn Brenk — Running");
  const ItemID show = host->AddItem("Show", "Show the window");
  host->AddSeparator();
  const ItemID mute = host->AddItem("Mute", "Mute it");

  TestClient client;
  ASSERT_TRUE(Eventually([&] { return client.HasOwner(); }));
  ASSERT_TRUE(Eventually([&] { return !watcher.Registered().empty(); }));
  EXPECT_EQ(watcher.Registered().front(), TestClient::kName());

  EXPECT_EQ(client.Text("Id"), "quarn-brenk");
  EXPECT_EQ(client.Text("Title"), "Quarn Brenk");
  EXPECT_EQ(client.Text("Status"), "Active");
  EXPECT_EQ(client.Text("Category"), "ApplicationStatus");

  const TestClient::Pixmap icon = client.Icon();
  EXPECT_EQ(icon.width, 3);
  EXPECT_EQ(icon.height, 2);
  ASSERT_EQ(icon.argb.size(), 24u);
  EXPECT_EQ(std::vector<std::uint8_t>(icon.argb.begin(), icon.argb.begin() + 4),
            (std::vector<std::uint8_t>{255, 10, 20, 30}));
  EXPECT_EQ(std::vector<std::uint8_t>(icon.argb.begin() + 20, icon.argb.end()),
            (std::vector<std::uint8_t>{128, 200, 100, 50}));

  GVariant* tooltip = client.Property("ToolTip");
  ASSERT_NE(tooltip, nullptr);
  const gchar* body = nullptr;
  g_variant_get_child(tooltip, 3, "&s", &body);
  EXPECT_STREQ(body, "Quarn Brenk — Running");
  g_variant_unref(tooltip);

  EXPECT_EQ(client.Menu(), (std::vector<std::string>{"Show", "-", "Mute"}));
  host->SetItemTitle(mute, "Unmute");
  EXPECT_TRUE(Eventually([&] { return client.Menu() == std::vector<std::string>{"Show", "-", "Unmute"}; }));

  client.Click(show);
  client.Click(2);  // the separator: no click
  client.Click(mute);
  // A click let through for the separator would sit between the two, so the exact compare catches
  // it although the wait stops at two.
  ASSERT_TRUE(Eventually([&] { return Clicks().size() >= 2; }));
  EXPECT_EQ(Clicks(), (std::vector<ItemID>{show, mute}));

  host->End();
  // No polling here: onExit must have run by the time End returns.
  EXPECT_TRUE(exited_);
  EXPECT_TRUE(Eventually([&] { return !client.HasOwner(); })) << "the item is gone";
}

TEST_F(SNITrayHostTest, RegistersWhenAWatcherAppearsLater) {
  auto host = Start();
  ASSERT_TRUE(host);
  TestClient client;
  ASSERT_TRUE(Eventually([&] { return client.HasOwner(); }));
  EXPECT_TRUE(Eventually([&] { return log_.Has("tray: no status notifier watcher; the item waits for one"); }));
  // Created after the log line, so the host has already found no watcher and must notice this one
  // arriving.
  TestWatcher watcher;
  EXPECT_TRUE(Eventually([&] { return !watcher.Registered().empty(); }));
}

TEST(TrayHostTest, WithoutABusTheNullHostStandsIn) {
  auto refused = NewSNITrayHost("unix:path=/nonexistent/qb-bus", logging::Discard());
  EXPECT_FALSE(refused);
  testsupport::CapturedLog log;
  auto host = NewNullTrayHost(log.Logger());
  bool ready = false;
  host->Start([&] { ready = true; }, nullptr);
  // The second Start must not log again; the count of one below checks it.
  host->Start([&] { ready = true; }, nullptr);
  EXPECT_EQ(host->AddItem("Show", ""), 1);
  host->SetItemTitle(1, "x");
  host->End();
  EXPECT_FALSE(ready) << "nothing shows, so nothing is ready";
  EXPECT_EQ(log.WithMessage("no tray on this desktop, continuing without tray").size(), 1u);
}

}  // namespace
}  // namespace qb::trayhost
