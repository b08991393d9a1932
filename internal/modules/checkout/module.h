#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/base/shared_slot.h"
#include "internal/clock/clock.h"
#include "internal/clock/task_group.h"
#include "internal/core/module.h"
#include "internal/logging/logger.h"
#include "internal/modules/checkout/pos_pay/pos_pay_recovery.h"
#include "internal/modules/checkout/pos_pay/pos_pay_settings.h"
#include "internal/modules/checkout/pos_pay/pos_pay_watch.h"
#include "internal/modules/checkout/voids/records/void_target.h"

namespace qb::auth {
class Module;
}
namespace qb::connect {
class Module;
struct TaxRulesetWire;
}
namespace qb::events {
class Bus;
}
namespace qb::offline_orders {
class Repo;
struct OfflineOrder;
}  // namespace qb::offline_orders
namespace qb::print {
class ReceiptSpooler;
class StationBoard;
namespace failover {
class FailoverManager;
}
}  // namespace qb::print
namespace qb::store {
class Store;
}

namespace qb::checkout {

class ActiveCart;
class Cart;
class CheckoutProductStore;
class CouponService;
class CustomerService;
class DraftTabManager;
class FulfillmentService;
class OrderService;
class PayablePerRevision;
class PaymentService;
class PosPayService;
class ReceiptService;
class SearchService;
class TerminalDriver;
class VoidInbox;
class VoidManager;
struct CartPayable;
struct CartSnapshot;
struct OrderDetail;
struct PaymentMethod;
struct SettleNotice;
struct VoidDeps;
struct VoidInboxDeps;

// Whether the till can sell for the selected store.
enum class StoreConfigState : std::uint8_t {
  kHeld = 0,      // it holds that store's configuration (or no store is selected)
  kFetching = 1,  // it holds another store's and is asking the backend again
  kMissing = 2,   // it holds another store's: no sale for this one
};

// What the module is built with besides its parts; tests replace them.
struct ModuleOptions {
  std::shared_ptr<clock::Clock> Clock;  // the real clock when absent
  clock::Duration PlaceLimit = std::chrono::seconds(8);  // a placement's wait before capture; tests shorten it
};

// The checkout engine as one running whole: the till's one cart and its
// parked tabs, the offline order queue, and the services that Start builds
// over the sign-in and cloud-link modules. Start also restores what a
// restart left behind (tabs, stuck offline sends, the sale being rung up),
// starts station routing when the window handed in its receipt spooler, the
// void engine, and the background tasks: the periodic catalogue sync, the
// active-cart save and, when a restart found sales sent but not settled,
// their settling. Signing in or switching store needs no restart: every
// service reads the staff state at the moment of use.
//
// Screens may ask for a service while Start is still building: a getter
// gives nothing until the engine has started, and then the finished object.
class Module final : public core::Module {
 public:
  Module(std::shared_ptr<checkout::Cart> cart, std::shared_ptr<DraftTabManager> tabs, std::shared_ptr<auth::Module> auth,
         std::shared_ptr<connect::Module> connect, ModuleOptions options = {});
  ~Module() override;
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;

  std::vector<std::string> Dependencies() const override { return {"auth", "connect"}; }
  core::HealthStatus HealthCheck() override { return {core::kHealthOK, ""}; }
  std::string ID() const override { return "checkout"; }
  [[nodiscard]] Status Init(const Context& ctx, const core::ModuleDeps& deps) override;
  std::string Name() const override { return "Checkout"; }
  // Never fails: a step that fails is logged and the next one runs. Inert
  // without the sign-in or the cloud-link module.
  [[nodiscard]] Status Start(const Context& ctx) override;
  // Never fails; waits for the module's own tasks.
  [[nodiscard]] Status Stop(const Context& ctx) override;

  // By the window, after Init and before Start; headless runs have none, and
  // then print no receipts and route no station tickets. The spooler must
  // outlive the module.
  void SetReceiptSpooler(print::ReceiptSpooler* spooler) { receiptSpooler_ = spooler; }
  // Before Start.
  void SetAuthModule(std::shared_ptr<auth::Module> auth) { auth_ = std::move(auth); }
  void SetConnectModule(std::shared_ptr<connect::Module> connect) { connect_ = std::move(connect); }
  void SetStore(std::shared_ptr<store::Store> db) { db_ = std::move(db); }
  // Start builds its own, in place of this one.
  void SetPosPayService(std::shared_ptr<PosPayService> service) { posPay_.Store(std::move(service)); }
  void UseStationRouting(std::shared_ptr<print::failover::FailoverManager> failover,
                         std::shared_ptr<print::StationBoard> board);
  void UseVoids(std::shared_ptr<VoidManager> voids) { voids_.Store(std::move(voids)); }
  void UseVoidInbox(std::shared_ptr<checkout::VoidInbox> inbox) { voidInbox_.Store(std::move(inbox)); }

  // Built by Start; none before.
  std::shared_ptr<SearchService> Search() const;
  std::shared_ptr<OrderService> Orders() const;
  std::shared_ptr<PosPayService> PosPay() const { return posPay_.Load(); }
  std::shared_ptr<PaymentService> Payment() const;
  std::shared_ptr<TerminalDriver> Terminal() const;
  // Also none without a receipt spooler.
  std::shared_ptr<ReceiptService> Receipt() const;
  std::shared_ptr<CustomerService> Customers() const;
  std::shared_ptr<FulfillmentService> Fulfillment() const;
  std::shared_ptr<CouponService> Coupons() const;
  std::shared_ptr<VoidManager> Voids() const { return voids_.Load(); }
  std::shared_ptr<checkout::VoidInbox> VoidInbox() const { return voidInbox_.Load(); }
  std::shared_ptr<print::failover::FailoverManager> Failover() const { return failover_.Load(); }
  std::shared_ptr<print::StationBoard> StationBoard() const { return stationBoard_.Load(); }

  // Set at construction or Init; never change afterwards.
  const std::shared_ptr<checkout::Cart>& Cart() const { return cart_; }
  const std::shared_ptr<DraftTabManager>& DraftTabs() const { return draftTabs_; }
  const std::shared_ptr<offline_orders::Repo>& OfflineRepo() const { return offline_; }
  const std::shared_ptr<auth::Module>& Auth() const { return auth_; }
  const std::shared_ptr<events::Bus>& Bus() const { return bus_; }

  // What the customer owes for the sale under the store's tax ruleset: the
  // one figure every total shown or collected is. The cart's Total alone
  // before Start.
  CartPayable Payable(const CartSnapshot& sale) const;
  // The same for the till's cart as it stands, worked out again only once
  // the cart or the ruleset changed.
  CartPayable Payable() const;

  // Whether the store configuration the till holds is the selected store's,
  // whose tax and receipt its sales take; kHeld before Start.
  StoreConfigState SelectedStoreConfig() const;
  // Asks the backend for the store configuration again, on a task of the
  // module, unless the till holds the selected store's or a fetch runs. Each
  // sign-in to a store does so by itself.
  void FetchStoreConfig();

  // What the register says of the sales a restart found sent but not
  // settled; none when there were none, once dismissed, and before Start.
  std::optional<checkout::SettleNotice> LastSalesNotice() const;
  // Hides the notice once every sale in it is settled. Writes to the
  // database: not for the frame thread.
  void DismissLastSalesNotice(const Context& ctx) const;
  // Staff saw how the last sale ended (they left its confirmation): a
  // restart need not tell them. Writes to the database: not for the frame
  // thread.
  void LastSaleSeen(const Context& ctx) const;

  // The cloud link's judgement; true without one.
  bool IsOnline() const;
  // Offline sales queued or being sent; 0 when they cannot be counted.
  std::int64_t OfflineQueuedCount(const Context& ctx) const;

  // What a void of a placed order or of a sale captured offline acts on, in
  // the selected store's currency.
  VoidTarget VoidTargetForOrder(const OrderDetail& detail) const;
  VoidTarget VoidTargetForOffline(const Context& ctx, const offline_orders::OfflineOrder& order) const;

  // An app payment in progress, kept per staff member and store until it is
  // paid (CompletePosPay, which also ends the sale on the register) or left
  // before anything reached the backend (ClearPosPay).
  [[nodiscard]] Status SavePosPay(const Context& ctx, const PosPayRecovery& record) const;
  [[nodiscard]] Result<std::optional<PosPayRecovery>> LoadPosPay(const Context& ctx) const;
  [[nodiscard]] Status ClearPosPay(const Context& ctx, std::string_view store_id, std::string_view actor_id) const;
  [[nodiscard]] Status CompletePosPay(const Context& ctx, std::string_view store_id, std::string_view actor_id) const;
  // Whom an app payment belongs to; empty while nobody is signed in.
  std::string PosPayActorID() const;
  // The brand and storefront shown next to the customer-facing QR code.
  CustomerBrandInfo CustomerBrand() const;
  // Revision hints for the session an app-payment screen shows; the screen
  // calls the returned function when it closes.
  events::UnsubscribeFunc WatchPosPay(std::string session_id, PosPayRevisionCallback callback) const;

 private:
  struct Services;

  std::shared_ptr<const Services> services() const { return services_.Load(); }
  // One service of the started engine; none before Start.
  template <typename T>
  std::shared_ptr<T> built(std::shared_ptr<T> Services::*service) const;
  // The payment methods the payment service holds; none before Start.
  std::vector<PaymentMethod> paymentMethods() const;
  // The selected store's currency; empty when none is selected.
  std::string storeCurrency() const;
  // The tax rules a sale at the selected store is taxed under: none before
  // Start, while the till holds another store's configuration, or without
  // enabled rules.
  std::optional<connect::TaxRulesetWire> taxRules() const;
  // Builds the failover manager and the station board over the spooler and
  // hands them to the receipt service.
  void startStationRouting(ReceiptService& receipt);
  // What the void engine reads of the till, each part read at use.
  VoidDeps voidDeps(const std::shared_ptr<CheckoutProductStore>& catalogue) const;
  // The inbox shares the backend, store and offline parts with `voids`.
  VoidInboxDeps voidInboxDeps(const VoidDeps& voids) const;
  void catalogueLoop(const Context& ctx, const std::shared_ptr<CheckoutProductStore>& catalogue);
  // The recovery records over what the module holds at this moment.
  PosPayRecoveryStore posPayRecovery() const;
  // The selected store's ID; empty when none is selected.
  std::string storeID() const;
  // Runs `task` on the module's tasks; false, and logged, when it cannot start.
  bool go(std::string name, std::function<void()> task);

  logging::Logger logger_ = logging::Discard();
  std::shared_ptr<events::Bus> bus_;
  std::shared_ptr<store::Store> db_;
  std::shared_ptr<auth::Module> auth_;
  std::shared_ptr<connect::Module> connect_;
  const std::shared_ptr<checkout::Cart> cart_;
  const std::unique_ptr<PayablePerRevision> cartPayable_;  // of cart_
  const std::shared_ptr<DraftTabManager> draftTabs_;
  const std::shared_ptr<clock::Clock> clock_;
  const clock::Duration placeLimit_;
  print::ReceiptSpooler* receiptSpooler_ = nullptr;
  std::shared_ptr<offline_orders::Repo> offline_;
  PosPaySettings posPaySettings_;  // from the configuration, at Init

  // Published whole by Start.
  SharedSlot<const Services> services_;
  SharedSlot<PosPayService> posPay_;
  SharedSlot<print::failover::FailoverManager> failover_;
  SharedSlot<print::StationBoard> stationBoard_;
  SharedSlot<VoidManager> voids_;
  SharedSlot<checkout::VoidInbox> voidInbox_;

  // The module's own tasks and what ends them.
  CancelFunc cancel_;
  Context own_ = Context::Background();  // the tasks' context, from Start
  clock::TaskGroup tasks_;
  std::atomic<bool> fetchingConfig_{false};
  events::UnsubscribeFunc unsubscribeSignIn_;
};

// As the program builds it: an empty cart and no parked tabs.
std::shared_ptr<Module> NewModule(std::shared_ptr<auth::Module> auth, std::shared_ptr<connect::Module> connect,
                                  ModuleOptions options = {});

}  // namespace qb::checkout
