#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/clock/clock.h"
#include "internal/clock/task_group.h"
#include "internal/core/module.h"
#include "internal/events/bus.h"
#include "internal/logging/logger.h"
#include "internal/modules/incoming_orders/alerts/alert_level.h"
#include "internal/modules/incoming_orders/alerts/alerter.h"
#include "internal/modules/incoming_orders/model/entry.h"
#include "internal/storetime/zone.h"

namespace qb::connect {
class Module;
}
namespace qb::notifications {
class Notifications;
}
namespace qb::platform {
class Desktop;
class KeyStore;
}
namespace qb::store {
class Store;
}

namespace qb::incoming_orders {

class Cache;
class HoursGate;
class Prefetcher;
class Service;
class Tracker;
class notifier;
class ordersWSClient;
class pairingGate;
class poller;
class soundPlayer;

// "connect module not set": the entry point gave the module no cloud link.
extern const Error ErrConnectModuleNotSet;

// The status filters of the online-order list, in the order the screens show
// them; the empty one lists every order.
inline constexpr std::array<std::string_view, 6> statusFilters{
    "needs_action", "", "pending_acceptance", "accepted", "rejected", "expired"};
// What the prefetcher keeps warm: the first two of them.
inline constexpr std::array<std::string_view, 2> prefetchFilters{statusFilters[0], statusFilters[1]};

// "incoming_orders.<key>": a key's full name, as messages give it.
std::string QualifiedKey(std::string_view key);

// How long one mute of the alert sounds lasts.
inline constexpr std::chrono::minutes kMuteDuration{30};

// Raises the shell's window; the level and the waiting orders come with it.
// Called from any thread.
using attentionHook = escalationHook;

// What the module is built with besides ModuleDeps; tests replace them.
struct ModuleOptions {
  std::shared_ptr<clock::Clock> Clock;                          // the real clock when absent
  std::shared_ptr<platform::Desktop> Desktop;                   // this platform's when absent
  std::shared_ptr<notifications::Notifications> Notifications;  // the desktop's service when absent
  std::shared_ptr<platform::KeyStore> Keys;                     // this platform's key store when absent
};

// The online order monitor. At Init it builds the list cache, the desktop
// notifier and the sound player; at Start (when `enabled`) the REST service,
// the tracker of orders that need action, the count poller, the list
// prefetcher, the orders WebSocket, the business-hours gate and the alerter,
// runs their loops and
// turns the monitor's bus topics into alerts, badge counts and refreshes. It
// also opens the store's pages in the back office.
class Module final : public core::Module {
 public:
  explicit Module(ModuleOptions options = {});
  ~Module() override;
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;

  std::vector<std::string> Dependencies() const override { return {"connect"}; }
  core::HealthStatus HealthCheck() override;
  std::string ID() const override { return "incoming_orders"; }
  // Never fails. Without a cloud link set before, takes the declared one
  // when there is one.
  [[nodiscard]] Status Init(const Context& ctx, const core::ModuleDeps& deps) override;
  std::string Name() const override { return "Incoming Orders"; }
  // Does nothing (and succeeds) when `enabled` is false; fails with
  // ErrConnectModuleNotSet without a cloud link.
  [[nodiscard]] Status Start(const Context& ctx) override;
  // Never fails: ends the loops and waits for them, drops the subscriptions
  // and closes the audio output.
  [[nodiscard]] Status Stop(const Context& ctx) override;

  // Before Init.
  void SetConnectModule(std::shared_ptr<connect::Module> connect) { connect_ = std::move(connect); }

  // Set before the loops start and unchanged afterwards. Tracker, Service
  // and Prefetch are absent until an enabled Start; Cache is there from Init.
  const std::shared_ptr<connect::Module>& ConnectModule() const { return connect_; }
  const std::shared_ptr<incoming_orders::Tracker>& Tracker() const { return tracker_; }
  const std::shared_ptr<incoming_orders::Service>& Service() const { return service_; }
  const std::shared_ptr<incoming_orders::Cache>& Cache() const { return cache_; }
  const std::shared_ptr<Prefetcher>& Prefetch() const { return prefetch_; }

  // The paired store: ErrConnectModuleNotSet without a cloud link, the
  // credentials' load error as it comes, or the not-paired error when they
  // name no store.
  [[nodiscard]] Result<std::string> StoreID(const Context& ctx) const;
  // The last count of orders, from the backend's poll or the actionable set,
  // whichever came last.
  std::int64_t PendingCount() const { return pendingCount_.load(); }

  // True mutes the sounds for 30 minutes from now (again from now when
  // muted already); false ends the mute.
  void SetMuted(bool muted);
  bool IsMuted() const;
  // The end of the mute in store time; the zero instant when not muted.
  storetime::Time MutedUntil() const;
  // A sample alert for the settings screen; fails before Init and while the
  // monitor is switched off.
  [[nodiscard]] Status TestAlert();
  void SetAttentionHook(attentionHook hook);

  // The back office: the display panel and a linked order open in the
  // browser; a chat thread's link for the screens to open.
  void OpenDisplayPanel();
  void OpenOrderInOstrel(std::string_view orderID);
  std::string ThreadDeepLink(std::string_view channelID) const;
  // The link of `path` in the back office with neither the backend's
  // address nor a store: what the screens show without a module.
  std::string OstrelLinkPreview(std::string_view path) const;
  // The link of `path` under the paired store in the back office of the
  // backend in use.
  std::string ostrelLink(std::string_view path) const;

  // The reaction to "incoming_orders.new_orders": notification, sound and
  // window attention, and one record of what was done and why not.
  void raiseAlert(std::int64_t delta, std::int64_t total, std::string_view channel, const IncomingOrderEntry* entry);
  // The alerter's report of a rise: attention, and at the waiting and urgent
  // levels a notification.
  void onAlertEscalated(AlertLevel level, const std::vector<IncomingOrderEntry>& entries);
  // The count poller's report that the list may have changed.
  void onListMayHaveChanged();

 private:
  bool enabled() const;
  // The configuration file named in messages.
  std::string configPath() const;
  void requestAttention(AlertLevel level, const std::vector<IncomingOrderEntry>& entries);
  void build();
  void subscribe();
  void startTasks(const Context& ctx);
  void go(std::string name, std::function<void()> loop);
  // A tracker refresh and a prefetch, neither waiting.
  void refreshAndPrefetch();
  // The store of the loaded credentials; "" without a cloud link or when
  // they cannot be loaded.
  std::string pairedStoreID() const;
  // The configured origin of the back office, else the built-in one.
  std::string backOfficeOrigin() const;
  void openBrowser(const std::string& url);

  ModuleOptions options_;
  logging::Logger logger_ = logging::Discard();
  std::shared_ptr<events::Bus> bus_;
  std::shared_ptr<const config::Provider> cfg_;
  std::string configFile_;
  std::shared_ptr<store::Store> db_;
  std::string appVersion_;
  std::shared_ptr<connect::Module> connect_;

  std::shared_ptr<incoming_orders::Cache> cache_;
  std::unique_ptr<notifier> notifier_;
  std::unique_ptr<soundPlayer> sound_;
  std::shared_ptr<incoming_orders::Service> service_;
  std::shared_ptr<incoming_orders::Tracker> tracker_;
  std::unique_ptr<pairingGate> pairing_;
  std::unique_ptr<poller> poller_;
  std::shared_ptr<Prefetcher> prefetch_;
  std::unique_ptr<ordersWSClient> wsClient_;
  std::unique_ptr<HoursGate> hours_;
  std::unique_ptr<alerter> alerter_;

  std::vector<events::UnsubscribeFunc> unsubscribes_;
  std::atomic<std::int32_t> pendingCount_{0};
  std::atomic<std::int64_t> mutedUntil_{0};  // Unix nanoseconds; 0: not muted

  std::mutex attentionMu_;  // guards attention_
  attentionHook attention_;

  CancelFunc cancel_;  // of the loops' context; empty until Start built them
  // Last: the loops end before anything they use goes.
  clock::TaskGroup tasks_;
};

inline std::shared_ptr<Module> NewModule(ModuleOptions options = {}) {
  return std::make_shared<Module>(std::move(options));
}

}  // namespace qb::incoming_orders
