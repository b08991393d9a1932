/*
 * Tests the desktop poster through the real libnotify against a notification service that runs
 * inside the test program on a private session bus. The first test to call Server() starts the
 * service's thread, which takes the well-known bus name and records each Notify. Tests post, then
 * wait for the record to appear. Server and records are shared and never reset, so later tests
 * count from what is already there.
 */
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <atomic>
#include <future>
#include <thread>

#include "internal/platform/notifications/notifications.h"
#include "internal/testsupport/session_bus.h"
#include "internal/testsupport/testsupport.h"

namespace qb::notifications {
namespace {

using namespace std::chrono_literals;

using testsupport::SessionBus;

// The object is registered from this description. In Notify the arguments at index 3 and 4 are the
// summary and the body, which Call reads by position.
constexpr const char* kIntrospection = R"(
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
    </method>
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/>
    </method>
  </interface>
</node>)";

struct Shown {
  std::string summary;
  std::string body;
};

// The desktop's notification service on the private bus, in a thread of its
// own: it records every Notify, and answers it unless told to stay silent.
// One serves the whole program: libnotify keeps talking to the owner it
// found first.
class NotificationServer {
 public:
  NotificationServer() {
    std::promise<bool> owned;
    auto ready = owned.get_future();
    // The promise moves into the thread, so it outlives this constructor even if the wait below
    // gives up.
    thread_ = std::thread([this, owned = std::move(owned)]() mutable { Serve(owned); });
    EXPECT_EQ(ready.wait_for(10s), std::future_status::ready);
    EXPECT_TRUE(ready.get()) << "could not own the notification service's name";
  }
  ~NotificationServer() {
    // Runs the quit on the server's thread, which owns the context, and the join then waits for
    // Serve to clean up.
    g_main_context_invoke(context_, [](gpointer loop) { g_main_loop_quit(static_cast<GMainLoop*>(loop)); return G_SOURCE_REMOVE; },
                          loop_);
    thread_.join();
  }

  // A silent server keeps its callers waiting until it answers again; they
  // then get an error.
  void SetAnswers(bool answers) {
    // The flag is set before the flush, so a call handled after the flush is answered and none
    // stays parked.
    answers_ = answers;
    if (answers) {
      g_main_context_invoke(context_, [](gpointer self) {
        static_cast<NotificationServer*>(self)->FailUnanswered();
        return G_SOURCE_REMOVE;
      }, this);
    }
  }

  // `count` is the total since the server started, so 0 returns at once with the records so far.
  // After a timeout the list still comes back, too short, which is why callers check its size.
  std::vector<Shown> WaitFor(std::size_t count) {
    std::unique_lock lock(mu_);
    EXPECT_TRUE(cv_.wait_for(lock, 10s, [&] { return shown_.size() >= count; }));
    return shown_;
  }

 private:
  void Serve(std::promise<bool>& owned) {
    // Must come before the object is registered, as GDBus delivers its calls to the context that
    // is the thread's default at that time. It also makes this thread the context's owner, so
    // functions invoked from other threads are queued to run here.
    g_main_context_push_thread_default(context_);
    GError* error = nullptr;
    // A connection of its own and not the process's shared one, so that it can be closed at the
    // end.
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
        SessionBus::Address().c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (connection == nullptr) {
      g_error_free(error);
      // Reports the failure at once, so the constructor does not sit out its wait.
      owned.set_value(false);
      return;
    }
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
    static const GDBusInterfaceVTable vtable{&NotificationServer::Call, nullptr, nullptr, {}};
    // The object is there before the name is requested, so a caller that finds the name also finds
    // the object.
    const guint object = g_dbus_connection_register_object(connection, "/org/freedesktop/Notifications",
                                                           node->interfaces[0], &vtable, this, nullptr, nullptr);
    GVariant* reply = g_dbus_connection_call_sync(
        connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", "org.freedesktop.Notifications", 0u), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000,
        nullptr, nullptr);
    // Stays 0 when the request fails, which counts below as not owning the name.
    guint32 outcome = 0;
    if (reply != nullptr) {
      g_variant_get(reply, "(u)", &outcome);
      g_variant_unref(reply);
    }
    owned.set_value(outcome == 1);  // primary owner
    g_main_loop_run(loop_);

    // The loop no longer runs, so calls still parked are answered here, while the connection is
    // open.
    FailUnanswered();
    g_dbus_connection_unregister_object(connection, object);
    g_dbus_connection_close_sync(connection, nullptr, nullptr);
    g_object_unref(connection);
    g_dbus_node_info_unref(node);
    g_main_context_pop_thread_default(context_);
  }

  void FailUnanswered() {
    // Answering hands the invocation back to GDBus, so the pointers must not be used again and the
    // list is emptied.
    for (GDBusMethodInvocation* unanswered : unanswered_) {
      g_dbus_method_invocation_return_dbus_error(unanswered, "org.freedesktop.DBus.Error.Failed", "gone");
    }
    unanswered_.clear();
  }

  static void Call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                   GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self_ptr) {
    auto* self = static_cast<NotificationServer*>(self_ptr);
    const std::string name = method;
    if (name == "GetCapabilities") {
      const gchar* caps[] = {"body", nullptr};
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", caps));
    } else if (name == "GetServerInformation") {
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(ssss)", "test", "qb", "1", "1.2"));
    } else {
      const gchar* summary = nullptr;
      const gchar* body = nullptr;
      // "&s" lends a pointer into the parameters; the record below copies the text.
      g_variant_get_child(parameters, 3, "&s", &summary);
      g_variant_get_child(parameters, 4, "&s", &body);
      {
        std::lock_guard lock(self->mu_);
        self->shown_.push_back({summary, body});
      }
      // The record is made and announced before the answer is decided, so WaitFor sees a post the
      // server stays silent on.
      self->cv_.notify_all();
      if (self->answers_) {
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", 1u));
      } else {
        self->unanswered_.push_back(invocation);
      }
    }
  }

  // Written by the test's thread and read by the server's.
  std::atomic<bool> answers_{true};
  GMainContext* context_ = g_main_context_new();
  GMainLoop* loop_ = g_main_loop_new(context_, false);
  // Started in the constructor's body, when the members below, which the thread uses, already
  // exist.
  std::thread thread_;
  std::vector<GDBusMethodInvocation*> unanswered_;  // touched only by the server's thread
  // Guards shown_.
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<Shown> shown_;
};

// Built on first use, hence after main's environment has set up the bus.
NotificationServer& Server() {
  static NotificationServer server;
  return server;
}

TEST(DesktopNotificationsTest, SummaryAndBodyReachTheService) {
  NotificationServer& server = Server();
  auto notifications = NewDesktopNotifications("Quarn Brenk test");
  Status posted = notifications->Post("New Incoming Order", "#A12  ·  Ada", "");
  ASSERT_TRUE(posted) << posted.error().Message();
  auto shown = server.WaitFor(1);
  // Exactly one, because this test is the first to post to the shared server.
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].summary, "New Incoming Order");
  EXPECT_EQ(shown[0].body, "#A12  ·  Ada");
}

TEST(DesktopNotificationsTest, OrderTextReachesTheServiceAsTextNotMarkup) {
  NotificationServer& server = Server();
  const std::size_t before = server.WaitFor(0).size();
  auto notifications = NewDesktopNotifications("Quarn Brenk test");
  // The length is given since the text holds a NUL: 42 bytes before it, the NUL, and 17 after it.
  const std::string body = std::string("#A12  \xc2\xb7  <a href=\"https://x.test\">Ada</a>\0<img src=\"y.png\">", 60);
  Status posted = notifications->Post("New Incoming Order", body, "");
  ASSERT_TRUE(posted) << posted.error().Message();
  auto shown = server.WaitFor(before + 1);
  ASSERT_EQ(shown.size(), before + 1);
  EXPECT_EQ(shown.back().body, "#A12  \xc2\xb7  &lt;a href=\"https://x.test\"&gt;Ada&lt;/a&gt;&lt;img src=\"y.png\"&gt;");
}

TEST(DesktopNotificationsTest, WithoutASessionBusAPostFailsAtOnce) {
  const std::string address = SessionBus::Address();
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // Copied, as the pointer from getenv need not survive the unsetenv below.
  const std::string savedRuntime = runtime != nullptr ? runtime : "";
  ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  ::unsetenv("XDG_RUNTIME_DIR");
  const auto start = std::chrono::steady_clock::now();
  Status posted = NewDesktopNotifications("Quarn Brenk test")->Post("t", "b", "");
  const auto took = std::chrono::steady_clock::now() - start;
  ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
  // Both variables are back before the first assertion, since a failed one leaves the test and
  // later tests need the bus.
  if (runtime != nullptr) ::setenv("XDG_RUNTIME_DIR", savedRuntime.c_str(), 1);
  ASSERT_FALSE(posted);
  EXPECT_EQ(posted.error().Message(), "no session bus");
  EXPECT_LT(took, 100ms);
}

TEST(DesktopNotificationsTest, ASilentServiceIsRefusedWithinTheLimit) {
  NotificationServer& server = Server();
  const std::size_t before = server.WaitFor(0).size();
  server.SetAnswers(false);
  const auto start = std::chrono::steady_clock::now();
  Status posted = NewDesktopNotifications("Quarn Brenk test", 300ms)->Post("t", "b", "");
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(posted);
  EXPECT_EQ(posted.error().Message(), "notification timed out");
  // The lower bound shows that the post waited for its limit and did not fail early for another
  // reason.
  EXPECT_GE(took, 300ms);
  EXPECT_LT(took, 2s);
  // Shows that the post did reach the service, and keeps its record from arriving during a later
  // test.
  server.WaitFor(before + 1);
  // Fails the parked call, which frees the one worker thread still blocked in it for later posts.
  server.SetAnswers(true);
}

}  // namespace
}  // namespace qb::notifications

// A main of its own, because the bus must be registered before the tests run. GoogleTest takes
// ownership of the environment and deletes it.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new qb::testsupport::SessionBus);
  return RUN_ALL_TESTS();
}
