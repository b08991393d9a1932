/*
 * Gives tray tests both ends of the desktop over real D-Bus calls. TestWatcher serves the
 * watcher's name from its own thread and main loop and keeps the service strings sent to it;
 * TestClient makes blocking calls on its own connection. The client finds the item by a bus name
 * built from this process's ID, so the host has to run in the same process. Returned GVariant
 * pointers belong to the caller.
 */
#pragma once

// The private session bus of a test program, with the desktop's two sides of
// the tray: a watcher that records registrations and a panel client that
// reads the item and clicks its menu.

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "internal/testsupport/session_bus.h"

namespace qb::trayhost::testing {

using testsupport::SessionBus;

// Opens a separate connection on each call, so closing one leaves the others working. The
// message-bus flag makes GLib say Hello to the daemon, which must precede other bus traffic. On
// failure the test is marked failed and null is returned.
inline GDBusConnection* Connect() {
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

// The desktop's watcher on a thread of its own: it records each item that
// registers.
class TestWatcher {
 public:
  TestWatcher() {
    std::promise<void> up;
    auto ready = up.get_future();
    thread_ = std::thread([this, up = std::move(up)]() mutable {
      GMainContext* context = g_main_context_new();
      // Must come before the connection and the registrations: GLib delivers their callbacks to
      // the context that is the thread's default at that time, and this is the one the loop runs.
      g_main_context_push_thread_default(context);
      loop_ = g_main_loop_new(context, FALSE);
      bus_ = Connect();
      GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(
          R"(<node><interface name="org.kde.StatusNotifierWatcher">
               <method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
             </interface></node>)",
          nullptr);
      // Lambdas without captures turn into the C function pointers GLib wants, so the watcher
      // arrives through the user data.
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
      // The object is registered before the name is requested, so whoever sees the name finds the
      // method there.
      const guint owner = g_bus_own_name_on_connection(bus_, "org.kde.StatusNotifierWatcher",
                                                       G_BUS_NAME_OWNER_FLAGS_NONE, nullptr, nullptr, nullptr, nullptr);
      // From here loop_ and bus_ are set. The name is requested asynchronously, so the constructor
      // can return before the bus has granted it; tests poll for registrations.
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

  // Null, with the test marked failed, on an error or after 5000 ms. A floating `args` is
  // consumed; the caller unrefs the reply.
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
    // Get wraps the value in a variant; unpacking takes a reference of its own, so `reply` can go
    // first.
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
  // The first IconPixmap: width, height and its ARGB32 bytes.
  struct Pixmap {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> argb;
  };
  Pixmap Icon() {
    Pixmap p;
    GVariant* pixmaps = Property("IconPixmap");
    if (pixmaps == nullptr) return p;
    if (g_variant_n_children(pixmaps) > 0) {
      GVariant* bytes = nullptr;
      // @ay hands over the byte array itself as a new reference. `data` points into it, so the
      // bytes are copied out before the unref.
      g_variant_get_child(pixmaps, 0, "(ii@ay)", &p.width, &p.height, &bytes);
      gsize n = 0;
      const auto* data = static_cast<const std::uint8_t*>(g_variant_get_fixed_array(bytes, &n, 1));
      p.argb.assign(data, data + n);
      g_variant_unref(bytes);
    }
    g_variant_unref(pixmaps);
    return p;
  }
  // The menu's entries as "label" or "-" for a separator.
  std::vector<std::string> Menu() {
    std::vector<std::string> out;
    // Parent 0 is the root, depth -1 the whole tree, and an empty name list asks for all
    // properties.
    GVariant* reply = Call("/MenuBar", "com.canonical.dbusmenu", "GetLayout",
                           g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)));
    if (reply == nullptr) return out;
    // The reply is (revision, layout) and a layout is (id, properties, children), hence the
    // indexes 1 and 2 here and 1 for each child's properties.
    GVariant* root = g_variant_get_child_value(reply, 1);
    GVariant* children = g_variant_get_child_value(root, 2);
    for (gsize i = 0; i < g_variant_n_children(children); ++i) {
      GVariant* boxed = g_variant_get_child_value(children, i);
      GVariant* child = g_variant_get_variant(boxed);
      GVariant* props = g_variant_get_child_value(child, 1);
      const gchar* label = nullptr;
      const gchar* type = nullptr;
      // An entry with neither a separator type nor a label is left out, so positions in the result
      // need not match IDs.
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
  // Asks the bus daemon rather than the item, so a missing item gives false and no test failure. A
  // failed call also counts as false.
  bool HasOwner() {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "NameHasOwner",
                                                  g_variant_new("(s)", kName().c_str()), nullptr,
                                                  G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    if (error) g_error_free(error);
    if (reply == nullptr) return false;
    // The "b" format writes a gboolean, which is an int and wider than the usual C++ bool.
    gboolean has = FALSE;
    g_variant_get(reply, "(b)", &has);
    g_variant_unref(reply);
    return has;
  }
  // For process 1234 this is org.kde.StatusNotifierItem-1234-1.
  static std::string kName() { return "org.kde.StatusNotifierItem-" + std::to_string(::getpid()) + "-1"; }

 private:
  GDBusConnection* bus_;
};

}  // namespace qb::trayhost::testing
