/*
 * Shows the program in the desktop's tray over D-Bus, as a StatusNotifierItem with a dbusmenu
 * menu. A thread of its own runs a GLib main loop, on which the objects are exported, calls
 * answered and signals sent. The setters store new state under mu_ and then post a signal to that
 * loop; the desktop comes back to read the state through the property and menu calls. Start
 * exports the objects, and End takes them back and waits for that. Without a connection to the
 * session bus, NewTrayHost falls back to the host that shows nothing.
 */
#include "internal/platform/trayhost/sni_tray_host.h"

#include <gio/gio.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "internal/modules/print/render/image_decode.h"

namespace qb::trayhost {
namespace {

constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kMenuPath = "/MenuBar";
constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
constexpr const char* kMenuInterface = "com.canonical.dbusmenu";
constexpr const char* kWatcher = "org.kde.StatusNotifierWatcher";

// exportObjects takes the interfaces by position, so the item has to stay first and the menu
// second. GDBus checks incoming calls against these signatures before onMethod sees them, so the
// format strings there must change together with the types here.
constexpr const char* kIntrospection = R"xml(
<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="Activate"><arg type="i" direction="in"/><arg type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg type="i" direction="in"/><arg type="i" direction="in"/></method>
    <method name="ContextMenu"><arg type="i" direction="in"/><arg type="i" direction="in"/></method>
    <method name="Scroll"><arg type="i" direction="in"/><arg type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg type="s"/></signal>
  </interface>
  <interface name="com.canonical.dbusmenu">
    <property name="Version" type="u" access="read"/>
    <property name="TextDirection" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="IconThemePath" type="as" access="read"/>
    <method name="GetLayout">
      <arg type="i" direction="in"/><arg type="i" direction="in"/><arg type="as" direction="in"/>
      <arg type="u" direction="out"/><arg type="(ia{sv}av)" direction="out"/>
    </method>
    <method name="GetGroupProperties">
      <arg type="ai" direction="in"/><arg type="as" direction="in"/><arg type="a(ia{sv})" direction="out"/>
    </method>
    <method name="GetProperty">
      <arg type="i" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/>
    </method>
    <method name="Event">
      <arg type="i" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="in"/>
      <arg type="u" direction="in"/>
    </method>
    <method name="AboutToShow"><arg type="i" direction="in"/><arg type="b" direction="out"/></method>
    <signal name="LayoutUpdated"><arg type="u"/><arg type="i"/></signal>
    <signal name="ItemsPropertiesUpdated"><arg type="a(ia{sv})"/><arg type="a(ias)"/></signal>
  </interface>
</node>)xml";

// An entry's id is its index in entries_ plus 1. Entries are only appended, so an id once given
// stays valid.
struct MenuEntry {
  bool separator = false;
  std::string title;
  std::string tooltip;  // no dbusmenu property carries it
};

// The icon as the protocol wants it: ARGB32 in network byte order.
struct Pixmap {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> argb;
};

// An image that cannot be decoded gives an empty Pixmap, which is then offered as no icon at all.
Pixmap ToPixmap(const std::vector<std::uint8_t>& png) {
  auto image = print::decodeImage(png);
  if (!image) return {};
  Pixmap p{image->Width(), image->Height(), {}};
  p.argb.reserve(static_cast<std::size_t>(p.width) * p.height * 4);
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) {
      const print::Colour c = image->At(x, y);
      // Written byte by byte, so the order does not depend on the machine. A 2 by 1 image gives 8
      // bytes: A, R, G, B of the left pixel, then of the right.
      p.argb.insert(p.argb.end(), {c.a, c.r, c.g, c.b});
    }
  }
  return p;
}

// The protocol takes a list of sizes; this gives one, or none for an empty Pixmap. The bytes are
// copied, so `p` may change once this returns. The result is floating, and the reply it is put in
// takes it over.
GVariant* PixmapsVariant(const Pixmap& p) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("a(iiay)"));
  if (p.width > 0) {
    GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, p.argb.data(), p.argb.size(), 1);
    g_variant_builder_add(&builder, "(ii@ay)", p.width, p.height, bytes);
  }
  return g_variant_builder_end(&builder);
}

class SNITrayHost final : public TrayHost {
 public:
  SNITrayHost(GDBusConnection* bus, logging::Logger logger)
      : bus_(bus), logger_(std::move(logger)), context_(g_main_context_new()),
        loop_(g_main_loop_new(context_, FALSE)),
        name_("org.kde.StatusNotifierItem-" + std::to_string(::getpid()) + "-1") {
    thread_ = std::jthread([this] {
      // GDBus delivers calls and name changes to the context that is the thread's default at
      // registration. Without this they would go to the global one, which this loop does not run.
      g_main_context_push_thread_default(context_);
      g_main_loop_run(loop_);
      g_main_context_pop_thread_default(context_);
    });
  }
  // Must not run on the host's own thread, for instance from a click listener, as a thread cannot
  // join itself. End comes first: its work is done on the loop, so the loop is already running
  // when told to quit, and the objects are gone before the bus reference is dropped.
  ~SNITrayHost() override {
    End();
    g_main_loop_quit(loop_);
    thread_.join();
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
    g_object_unref(bus_);
  }

  void Start(std::function<void()> onReady, std::function<void()> onExit) override {
    onExit_ = std::move(onExit);
    // Called from another thread, Start returns without waiting for the export. onReady runs on
    // the host's thread, and not at all when the export fails.
    invoke([this, onReady = std::move(onReady)] {
      if (!exportObjects()) return;
      if (onReady) onReady();
    });
  }

  void End() override {
    // The first call does the work. The destructor calls End again, and onExit must not run twice.
    if (ended_.exchange(true)) return;
    if (g_main_context_is_owner(context_)) {
      unexport();
    } else {
      // Waits: the objects go before the caller goes on.
      std::promise<void> done;
      // Queued behind the calls already posted, so those run first. The caller must not hold a
      // lock that the host's thread needs, or both would wait for ever.
      invoke([this, &done] {
        unexport();
        done.set_value();
      });
      done.get_future().wait();
    }
    if (onExit_) onExit_();
  }

  void SetIcon(std::vector<std::uint8_t> png) override {
    // Decoded before mu_ is taken, so that a large image does not hold up the host's answers.
    Pixmap pixmap = ToPixmap(png);
    {
      std::lock_guard lock(mu_);
      icon_ = std::move(pixmap);
    }
    // Sent once the new icon is stored: the signal carries no value, and the desktop reads the
    // property after getting it.
    emitItem("NewIcon");
  }
  void SetTitle(std::string title) override {
    {
      std::lock_guard lock(mu_);
      title_ = std::move(title);
    }
    emitItem("NewTitle");
  }
  void SetTooltip(std::string tooltip) override {
    {
      std::lock_guard lock(mu_);
      tooltip_ = std::move(tooltip);
    }
    emitItem("NewToolTip");
  }
  ItemID AddItem(std::string title, std::string tooltip) override {
    return addEntry({false, std::move(title), std::move(tooltip)});
  }
  void AddSeparator() override { addEntry({true, "", ""}); }
  void SetItemTitle(ItemID item, std::string title) override {
    {
      std::lock_guard lock(mu_);
      // An unknown id is ignored, with no signal and no new revision.
      if (item < 1 || item > static_cast<ItemID>(entries_.size())) return;
      entries_[item - 1].title = std::move(title);
      ++revision_;
    }
    // mu_ has to be released by now: on the host's thread invoke runs the function at once, and
    // propertiesOf locks mu_ again, which a plain mutex does not allow.
    invoke([this, item] {
      GVariantBuilder updated;
      g_variant_builder_init(&updated, G_VARIANT_TYPE("a(ia{sv})"));
      g_variant_builder_add_value(&updated, entryProperties(item));
      emit(kMenuPath, kMenuInterface, "ItemsPropertiesUpdated",
           g_variant_new("(a(ia{sv})a(ias))", &updated, nullptr));
      emitLayoutUpdated();
    });
  }
  void OnClick(std::function<void(ItemID)> listener) override {
    std::lock_guard lock(mu_);
    onClick_ = std::move(listener);
  }

 private:
  // Runs `fn` on the host's thread.
  void invoke(std::function<void()> fn) {
    // The C interface passes on a single pointer, so the function lives on the heap. The destroy
    // callback deletes it, even when the loop ends before it has run.
    auto* heap = new std::function<void()>(std::move(fn));
    g_main_context_invoke_full(
        context_, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          (*static_cast<std::function<void()>*>(data))();
          return G_SOURCE_REMOVE;
        },
        heap, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  }

  ItemID addEntry(MenuEntry entry) {
    ItemID id;
    {
      std::lock_guard lock(mu_);
      entries_.push_back(std::move(entry));
      // Taken after the push, so the first id is 1 and 0 stays free for the menu's root.
      // Separators use up ids too: an item, a separator and an item get 1, 2 and 3.
      id = static_cast<ItemID>(entries_.size());
      ++revision_;
    }
    invoke([this] { emitLayoutUpdated(); });
    return id;
  }

  void emit(const char* path, const char* interface, const char* signal, GVariant* args) {
    if (!exported_) {
      // Sending would have taken over the floating args; here they have to be sunk and freed by
      // hand.
      if (args != nullptr) g_variant_unref(g_variant_ref_sink(args));
      return;
    }
    g_dbus_connection_emit_signal(bus_, nullptr, path, interface, signal, args, nullptr);
  }
  // The pointer is kept past this call, so `signal` must be a string literal.
  void emitItem(const char* signal) {
    invoke([this, signal] { emit(kItemPath, kItemInterface, signal, nullptr); });
  }
  void emitLayoutUpdated() {
    std::uint32_t revision;
    {
      std::lock_guard lock(mu_);
      revision = revision_;
    }
    emit(kMenuPath, kMenuInterface, "LayoutUpdated", g_variant_new("(ui)", revision, 0));
  }

  // Host thread.
  bool exportObjects() {
    GError* error = nullptr;
    info_ = g_dbus_node_info_new_for_xml(kIntrospection, &error);
    if (info_ == nullptr) {
      logger_.Warn("tray: introspection", {{"error", std::string(error->message)}});
      g_error_free(error);
      return false;
    }
    static const GDBusInterfaceVTable vtable = {&SNITrayHost::onMethod, &SNITrayHost::onGetProperty, nullptr, {}};
    itemID_ =
        g_dbus_connection_register_object(bus_, kItemPath, info_->interfaces[0], &vtable, this, nullptr, &error);
    if (itemID_ != 0) {
      menuID_ =
          g_dbus_connection_register_object(bus_, kMenuPath, info_->interfaces[1], &vtable, this, nullptr, &error);
    }
    // A half-finished export is left in place; unexport checks each id and takes back what was
    // registered.
    if (itemID_ == 0 || menuID_ == 0) {
      logger_.Warn("tray: export objects", {{"error", std::string(error->message)}});
      g_error_free(error);
      return false;
    }
    exported_ = true;
    // The name and the watcher come after the objects: the watcher may read the item as soon as it
    // hears of it, and the objects must answer by then.
    ownerID_ = g_bus_own_name_on_connection(bus_, name_.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE, nullptr, nullptr,
                                            nullptr, nullptr);
    watchID_ = g_bus_watch_name_on_connection(bus_, kWatcher, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                              &SNITrayHost::onWatcherAppeared, &SNITrayHost::onWatcherVanished,
                                              this, nullptr);
    return true;
  }
  void unexport() {
    if (watchID_ != 0) g_bus_unwatch_name(watchID_);
    if (ownerID_ != 0) g_bus_unown_name(ownerID_);
    if (itemID_ != 0) g_dbus_connection_unregister_object(bus_, itemID_);
    if (menuID_ != 0) g_dbus_connection_unregister_object(bus_, menuID_);
    if (info_ != nullptr) g_dbus_node_info_unref(info_);
    watchID_ = ownerID_ = itemID_ = menuID_ = 0;
    info_ = nullptr;
    exported_ = false;
  }

  // Runs at the start if a watcher is there, and again whenever one comes back, since a restarted
  // watcher knows nothing of the item.
  static void onWatcherAppeared(GDBusConnection* bus, const gchar*, const gchar* owner, gpointer self) {
    auto* host = static_cast<SNITrayHost*>(self);
    g_dbus_connection_call(bus, owner, "/StatusNotifierWatcher", kWatcher, "RegisterStatusNotifierItem",
                           g_variant_new("(s)", host->name_.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
                           nullptr, nullptr);
    host->logger_.Debug("tray: registered with the watcher");
  }
  static void onWatcherVanished(GDBusConnection*, const gchar*, gpointer self) {
    static_cast<SNITrayHost*>(self)->logger_.Info("tray: no status notifier watcher; the item waits for one");
  }

  // The properties of menu entry `id` (0: the root), floating.
  GVariant* propertiesOf(ItemID id) {
    GVariantBuilder props;
    g_variant_builder_init(&props, G_VARIANT_TYPE("a{sv}"));
    std::lock_guard lock(mu_);
    if (id == 0) {
      g_variant_builder_add(&props, "{sv}", "children-display", g_variant_new_string("submenu"));
    } else if (id <= static_cast<ItemID>(entries_.size())) {
      const MenuEntry& e = entries_[id - 1];
      if (e.separator) {
        g_variant_builder_add(&props, "{sv}", "type", g_variant_new_string("separator"));
      } else {
        g_variant_builder_add(&props, "{sv}", "label", g_variant_new_string(e.title.c_str()));
      }
    }
    return g_variant_builder_end(&props);
  }
  GVariant* entryProperties(ItemID id) { return g_variant_new("(i@a{sv})", id, propertiesOf(id)); }
  GVariant* layout() {
    GVariantBuilder children;
    g_variant_builder_init(&children, G_VARIANT_TYPE("av"));
    std::size_t count;
    {
      std::lock_guard lock(mu_);
      count = entries_.size();
    }
    // mu_ is not held across the loop, because propertiesOf takes it. Entries added meanwhile are
    // left out, and the ids up to `count` stay valid.
    for (std::size_t i = 1; i <= count; ++i) {
      const auto id = static_cast<ItemID>(i);
      // The null gives an entry no children: the menu is one level deep.
      g_variant_builder_add(&children, "v", g_variant_new("(i@a{sv}av)", id, propertiesOf(id), nullptr));
    }
    return g_variant_new("(i@a{sv}av)", 0, propertiesOf(0), &children);
  }

  static void onMethod(GDBusConnection*, const gchar*, const gchar*, const gchar* interface, const gchar* method,
                       GVariant* params, GDBusMethodInvocation* invocation, gpointer self) {
    auto* host = static_cast<SNITrayHost*>(self);
    const std::string_view name = method;
    // The item's methods return nothing, so an empty reply fits them all. They start no action:
    // ItemIsMenu tells the desktop that a click is to open the menu.
    if (std::string_view(interface) == kItemInterface) {
      g_dbus_method_invocation_return_value(invocation, nullptr);
      return;
    }
    if (name == "GetLayout") {
      // Read before the layout. An entry added in between goes out under the older number, and the
      // LayoutUpdated that follows makes the desktop ask again; the other order could pass off an
      // old layout as the new one.
      std::uint32_t revision;
      {
        std::lock_guard lock(host->mu_);
        revision = host->revision_;
      }
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(u@(ia{sv}av))", revision, host->layout()));
    } else if (name == "GetGroupProperties") {
      GVariantIter* ids = nullptr;
      g_variant_get(params, "(aias)", &ids, nullptr);
      GVariantBuilder out;
      g_variant_builder_init(&out, G_VARIANT_TYPE("a(ia{sv})"));
      gint32 id;
      while (g_variant_iter_next(ids, "i", &id)) g_variant_builder_add_value(&out, host->entryProperties(id));
      g_variant_iter_free(ids);
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(a(ia{sv}))", &out));
    } else if (name == "GetProperty") {
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", g_variant_new_string("")));
    } else if (name == "Event") {
      gint32 id;
      const gchar* event = nullptr;
      g_variant_get(params, "(i&svu)", &id, &event, nullptr, nullptr);
      std::function<void(ItemID)> listener;
      {
        std::lock_guard lock(host->mu_);
        const bool item = id >= 1 && id <= static_cast<ItemID>(host->entries_.size()) &&
                          !host->entries_[id - 1].separator;
        // Copied so that it can be called without mu_: a listener may use SetItemTitle or OnClick,
        // which lock it.
        if (item && std::string_view(event) == "clicked") listener = host->onClick_;
      }
      // Answered first, so that the desktop does not wait for the listener. That runs on the
      // host's thread and holds up further calls until it returns.
      g_dbus_method_invocation_return_value(invocation, nullptr);
      if (listener) listener(id);
    } else if (name == "AboutToShow") {
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", FALSE));
    } else {
      g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod", method);
    }
  }

  static GVariant* onGetProperty(GDBusConnection*, const gchar*, const gchar*, const gchar* interface,
                                 const gchar* property, GError**, gpointer self) {
    auto* host = static_cast<SNITrayHost*>(self);
    const std::string_view name = property;
    std::lock_guard lock(host->mu_);
    if (std::string_view(interface) == kMenuInterface) {
      if (name == "Version") return g_variant_new_uint32(3);
      if (name == "IconThemePath") return g_variant_new_strv(nullptr, 0);
      if (name == "TextDirection") return g_variant_new_string("ltr");
      return g_variant_new_string("normal");
    }
    if (name == "Category") return g_variant_new_string("ApplicationStatus");
    if (name == "Id") return g_variant_new_string("quarn-brenk");
    if (name == "Title") return g_variant_new_string(host->title_.c_str());
    if (name == "Status") return g_variant_new_string("Active");
    if (name == "IconName") return g_variant_new_string("");
    if (name == "IconPixmap") return PixmapsVariant(host->icon_);
    if (name == "ItemIsMenu") return g_variant_new_boolean(TRUE);
    if (name == "Menu") return g_variant_new_object_path(kMenuPath);
    if (name == "ToolTip") {
      // Icon name, pixmaps, title and text, in that order; the tooltip brings no picture of its
      // own.
      return g_variant_new("(s@a(iiay)ss)", "", PixmapsVariant({}), host->title_.c_str(), host->tooltip_.c_str());
    }
    return nullptr;
  }

  GDBusConnection* bus_;
  logging::Logger logger_;
  GMainContext* context_;
  GMainLoop* loop_;
  const std::string name_;
  std::function<void()> onExit_;  // set by Start, before the loop uses it
  std::atomic<bool> ended_{false};

  // Host thread.
  GDBusNodeInfo* info_ = nullptr;
  guint itemID_ = 0, menuID_ = 0, ownerID_ = 0, watchID_ = 0;
  bool exported_ = false;

  std::mutex mu_;
  Pixmap icon_;                          // guarded by mu_
  std::string title_, tooltip_;          // guarded by mu_
  std::vector<MenuEntry> entries_;       // guarded by mu_
  std::uint32_t revision_ = 1;           // guarded by mu_
  std::function<void(ItemID)> onClick_;  // guarded by mu_

  std::jthread thread_;  // last: it runs the loop over the rest
};

}  // namespace

Result<std::unique_ptr<TrayHost>> NewSNITrayHost(const std::string& busAddress, logging::Logger logger) {
  GError* error = nullptr;
  GDBusConnection* bus = nullptr;
  if (busAddress.empty()) {
    bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    // GLib ends the process when the shared session connection closes, unless told not to; losing
    // the bus is to cost only the tray.
    if (bus != nullptr) g_dbus_connection_set_exit_on_close(bus, FALSE);
  } else {
    bus = g_dbus_connection_new_for_address_sync(
        busAddress.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
  }
  if (bus == nullptr) {
    std::string cause = error != nullptr ? error->message : "no session bus";
    if (error != nullptr) g_error_free(error);
    return Fail("tray: session bus: " + cause);
  }
  // The host takes over the reference to `bus` and drops it in its destructor.
  return std::unique_ptr<TrayHost>(std::make_unique<SNITrayHost>(bus, std::move(logger)));
}

std::unique_ptr<TrayHost> NewTrayHost(logging::Logger logger) {
  // Passes a copy of the logger, as the fallback still needs it. A bus without a watcher counts as
  // success: the item then waits for one.
  if (auto host = NewSNITrayHost("", logger)) return std::move(*host);
  return NewNullTrayHost(std::move(logger));
}

}  // namespace qb::trayhost
