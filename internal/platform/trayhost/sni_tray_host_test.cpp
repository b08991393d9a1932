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
#include "internal/process/runner.h"
#include "internal/testsupport/testsupport.h"

namespace qb::trayhost {
namespace {

using namespace std::chrono_literals;

// A private session bus for this test program; the environment names it too,
// so that nothing reaches the user's.
class SessionBus : public ::testing::Environment {
 public:
  void SetUp() override {
    auto started = process::Run(Context::Background(),
                                {.program = "dbus-daemon",
                                 .args = {"--session", "--fork", "--print-address=1", "--print-pid=1",
                                          "--address=unix:path=" + (dir_.path() / "bus").string()}});
    ASSERT_TRUE(started && started->exit_code == 0) << (started ? started->combined : started.error().Message());
    std::istringstream lines(started->combined);
    ASSERT_TRUE(std::getline(lines, address_) && lines >> pid_) << started->combined;
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
  }
  void TearDown() override {
    if (pid_ > 0) ::kill(pid_, SIGTERM);
  }
  static const std::string& Address() { return address_; }

 private:
  testsupport::TempDir dir_;
  static inline std::string address_;
  pid_t pid_ = 0;
};
const auto* const kBus = ::testing::AddGlobalTestEnvironment(new SessionBus);

GDBusConnection* Connect() {
  GError* error = nullptr;
  GDBusConnection* c = g_dbus_connection_new_for_address_sync(
      SessionBus::Address().c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  EXPECT_NE(c, nullptr) << (error ? error->message : "");
  if (error) g_error_free(error);
  return c;
}

template <typename F>
bool Eventually(F done) {
  for (int i = 0; i < 500 && !done(); ++i) std::this_thread::sleep_for(10ms);
  return done();
}

// The desktop's watcher on a thread of its own: it records each item that
// registers.
class TestWatcher {
 public:
  TestWatcher() {
    std::promise<void> up;
    auto ready = up.get_future();
    thread_ = std::thread([this, up = std::move(up)]() mutable {
      GMainContext* context = g_main_context_new();
      g_main_context_push_thread_default(context);
      loop_ = g_main_loop_new(context, FALSE);
      bus_ = Connect();
      GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(
          R"(<node><interface name="org.kde.StatusNotifierWatcher">
               <method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
             </interface></node>)",
          nullptr);
      static const GDBusInterfaceVTable vtable = {
          [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* params,
             GDBusMethodInvocation* invocation, gpointer self) {
            const gchar* service = nullptr;
            g_variant_get(params, "(&s)", &service);
            auto* w = static_cast<TestWatcher*>(self);
            std::lock_guard lock(w->mu_);
            w->registered_.emplace_back(service);
            g_dbus_method_invocation_return_value(invocation, nullptr);
          },
          nullptr, nullptr, {}};
      const guint object = g_dbus_connection_register_object(bus_, "/StatusNotifierWatcher", info->interfaces[0],
                                                             &vtable, this, nullptr, nullptr);
      const guint owner = g_bus_own_name_on_connection(bus_, "org.kde.StatusNotifierWatcher",
                                                       G_BUS_NAME_OWNER_FLAGS_NONE, nullptr, nullptr, nullptr, nullptr);
      up.set_value();
      g_main_loop_run(loop_);
      // Gone from the bus before the next test looks for a watcher.
      g_bus_unown_name(owner);
      g_dbus_connection_unregister_object(bus_, object);
      g_dbus_connection_close_sync(bus_, nullptr, nullptr);
      g_dbus_node_info_unref(info);
      g_object_unref(bus_);
      g_main_loop_unref(loop_);
      g_main_context_pop_thread_default(context);
      g_main_context_unref(context);
    });
    ready.wait();
  }
  ~TestWatcher() {
    g_main_loop_quit(loop_);
    thread_.join();
  }
  std::vector<std::string> Registered() {
    std::lock_guard lock(mu_);
    return registered_;
  }

 private:
  std::thread thread_;
  GMainLoop* loop_ = nullptr;
  GDBusConnection* bus_ = nullptr;
  std::mutex mu_;
  std::vector<std::string> registered_;
};

// The panel's side: reads the item and clicks its menu, synchronously.
class TestClient {
 public:
  TestClient() : bus_(Connect()) {}
  ~TestClient() {
    g_dbus_connection_close_sync(bus_, nullptr, nullptr);
    g_object_unref(bus_);
  }

  GVariant* Call(const char* path, const char* interface, const char* method, GVariant* args) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(bus_, kName().c_str(), path, interface, method, args, nullptr,
                                                  G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    EXPECT_NE(reply, nullptr) << method << ": " << (error ? error->message : "");
    if (error) g_error_free(error);
    return reply;
  }
  GVariant* Property(const char* name) {
    GVariant* reply = Call("/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get",
                           g_variant_new("(ss)", "org.kde.StatusNotifierItem", name));
    if (reply == nullptr) return nullptr;
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    g_variant_unref(reply);
    return value;
  }
  std::string Text(const char* name) {
    GVariant* v = Property(name);
    if (v == nullptr) return "";
    std::string s = g_variant_get_string(v, nullptr);
    g_variant_unref(v);
    return s;
  }
  // The menu's entries as "label" or "-" for a separator.
  std::vector<std::string> Menu() {
    std::vector<std::string> out;
    GVariant* reply = Call("/MenuBar", "com.canonical.dbusmenu", "GetLayout",
                           g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)));
    if (reply == nullptr) return out;
    GVariant* root = g_variant_get_child_value(reply, 1);
    GVariant* children = g_variant_get_child_value(root, 2);
    for (gsize i = 0; i < g_variant_n_children(children); ++i) {
      GVariant* boxed = g_variant_get_child_value(children, i);
      GVariant* child = g_variant_get_variant(boxed);
      GVariant* props = g_variant_get_child_value(child, 1);
      const gchar* label = nullptr;
      const gchar* type = nullptr;
      if (g_variant_lookup(props, "type", "&s", &type) && std::string_view(type) == "separator") {
        out.emplace_back("-");
      } else if (g_variant_lookup(props, "label", "&s", &label)) {
        out.emplace_back(label);
      }
      g_variant_unref(props);
      g_variant_unref(child);
      g_variant_unref(boxed);
    }
    g_variant_unref(children);
    g_variant_unref(root);
    g_variant_unref(reply);
    return out;
  }
  void Click(int id) {
    GVariant* reply = Call("/MenuBar", "com.canonical.dbusmenu", "Event",
                           g_variant_new("(isvu)", id, "clicked", g_variant_new_int32(0), 0));
    if (reply) g_variant_unref(reply);
  }
  bool HasOwner() {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "NameHasOwner",
                                                  g_variant_new("(s)", kName().c_str()), nullptr,
                                                  G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    if (error) g_error_free(error);
    if (reply == nullptr) return false;
    gboolean has = FALSE;
    g_variant_get(reply, "(b)", &has);
    g_variant_unref(reply);
    return has;
  }
  static std::string kName() { return "org.kde.StatusNotifierItem-" + std::to_string(::getpid()) + "-1"; }

 private:
  GDBusConnection* bus_;
};

class SNITrayHostTest : public ::testing::Test {
 protected:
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

  GVariant* pixmaps = client.Property("IconPixmap");
  ASSERT_NE(pixmaps, nullptr);
  ASSERT_EQ(g_variant_n_children(pixmaps), 1u);
  gint32 w = 0, h = 0;
  GVariant* bytes = nullptr;
  g_variant_get_child(pixmaps, 0, "(ii@ay)", &w, &h, &bytes);
  gsize n = 0;
  const auto* argb = static_cast<const std::uint8_t*>(g_variant_get_fixed_array(bytes, &n, 1));
  EXPECT_EQ(w, 3);
  EXPECT_EQ(h, 2);
  ASSERT_EQ(n, 24u);
  EXPECT_EQ(std::vector<std::uint8_t>(argb, argb + 4), (std::vector<std::uint8_t>{255, 10, 20, 30}));
  EXPECT_EQ(std::vector<std::uint8_t>(argb + 20, argb + 24), (std::vector<std::uint8_t>{128, 200, 100, 50}));
  g_variant_unref(bytes);
  g_variant_unref(pixmaps);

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
  ASSERT_TRUE(Eventually([&] { return Clicks().size() >= 2; }));
  EXPECT_EQ(Clicks(), (std::vector<ItemID>{show, mute}));

  host->End();
  EXPECT_TRUE(exited_);
  EXPECT_TRUE(Eventually([&] { return !client.HasOwner(); })) << "the item is gone";
}

TEST_F(SNITrayHostTest, RegistersWhenAWatcherAppearsLater) {
  auto host = Start();
  ASSERT_TRUE(host);
  TestClient client;
  ASSERT_TRUE(Eventually([&] { return client.HasOwner(); }));
  EXPECT_TRUE(Eventually([&] { return log_.Has("tray: no status notifier watcher; the item waits for one"); }));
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
  host->Start([&] { ready = true; }, nullptr);
  EXPECT_EQ(host->AddItem("Show", ""), 1);
  host->SetItemTitle(1, "x");
  host->End();
  EXPECT_FALSE(ready) << "nothing shows, so nothing is ready";
  EXPECT_EQ(log.WithMessage("no tray on this desktop, continuing without tray").size(), 1u);
}

}  // namespace
}  // namespace qb::trayhost
