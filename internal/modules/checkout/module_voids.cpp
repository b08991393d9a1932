/*
 * Gathers the functions through which the void engine and its inbox read the rest of the till, and
 * turns orders into void targets. User, store, device and connection are looked up on each call,
 * so a change shows at once, while the slip printer, the draft tabs and the offline lookup are
 * fixed when voidDeps runs. The inbox reuses the engine's API, store, actor and offline functions,
 * so both see the same state.
 */
#include <string>
#include <vector>

#include "internal/base/text.h"
#include "internal/modules/auth/sessions/auth_state.h"
#include "internal/modules/auth/module.h"
#include "internal/modules/auth/permissions/permission_checker.h"
#include "internal/modules/auth/service.h"
#include "internal/modules/checkout/cart/cart_tax.h"
#include "internal/modules/checkout/module.h"
#include "internal/modules/checkout/module_services.h"
#include "internal/modules/checkout/orders/order_time.h"
#include "internal/modules/checkout/voids/requests/void_deps.h"
#include "internal/modules/checkout/voids/requests/void_slip.h"
#include "internal/modules/checkout/voids/records/void_station_sent.h"
#include "internal/modules/checkout/voids/records/void_targets.h"
#include "internal/modules/connect/module.h"
#include "internal/modules/connect/client/reachability.h"
#include "internal/modules/connect/endpoints/receipt_profile.h"
#include "internal/modules/connect/store_config/station_sync.h"
#include "internal/modules/till/service.h"
#include "internal/utf8/letter_case.h"

// What the void engine reads of the rest of the till.
namespace qb::checkout {

VoidDeps Module::voidDeps(const std::shared_ptr<CheckoutProductStore>& catalogue) const {
  // Local copies let the functions below share ownership of what they read. Those that capture
  // this instead, for currency and payable amount, may be called only while the module lives.
  const std::shared_ptr<auth::Module> auth = auth_;
  const std::shared_ptr<connect::Module> connect = connect_;
  const std::shared_ptr<auth::AuthState> state = auth_->State();
  auto till = std::make_shared<till::Service>(state, connect_->APIClient(), logger_);
  return VoidDeps{
      .Analytics = [state] { return state->Analytics(); },
      .AnalyticsRoot = [state] { return state->AnalyticsRoot(); },
      .API = [auth]() -> std::shared_ptr<VoidAPI> {
        const auto service = auth->Service();
        // Null means that there is no client at present; otherwise each call wraps the current
        // one, so a replaced client is not kept in use.
        if (!service || !service->Client()) return nullptr;
        return std::make_shared<APIClientVoidAPI>(service->Client());
      },
      .StoreID = [state] {
        const auto store = state->Store();
        return store ? store->ID : std::string();
      },
      .StoreName = [state, connect] {
        const auto store = state->Store();
        if (!store) return std::string();
        const auto stationSync = connect->StationSync();
        return connect::ReceiptStoreName(store->ID, store->Name,
                                         stationSync ? stationSync->ReceiptProfile() : std::nullopt);
      },
      .Currency = [this] { return storeCurrency(); },
      .Payable = [this](const CartSnapshot& sale) { return Payable(sale).Amount; },
      .DeviceID = [connect] { return connect->ServerDeviceID(); },
      .Actor = [state] {
        const auto user = state->User();
        if (!user) return VoidActor{};
        // Trimming matters when one name is missing: "Ada" and "" join to "Ada ", which becomes
        // "Ada".
        return VoidActor{.ID = user->ID,
                         .Email = user->Email,
                         .Name = std::string(TrimSpace(user->FirstName + " " + user->LastName)),
                         .Role = user->Role};
      },
      .Offline = [connect] {
        const auto reachability = connect->Reachability();
        // With no reachability object the till counts as not offline.
        return reachability && reachability->DefinitelyOffline();
      },
      .Printer = receiptSpooler_ ? std::make_shared<SpoolerSlipPrinter>(*receiptSpooler_) : nullptr,
      .Tabs = draftTabs_,
      .OfflineOrders = offline_ ? std::make_shared<RepoOfflineOrderLookup>(offline_) : nullptr,
      .StationSent = [db = db_](const Context& ctx, const VoidTarget& target) {
        return LocalStationSent(ctx, db.get(), target);
      },
      .ShiftOpenedAt = [till](const Context& ctx) -> Result<std::chrono::system_clock::time_point> {
        auto shift = till->CurrentOpenShift(ctx);
        if (!shift) return std::unexpected(shift.error());
        // No open shift is a success with the clock's epoch, so callers can tell it from a failed
        // lookup, which returns the error.
        if (!*shift) return std::chrono::system_clock::time_point{};
        return parseOrderTime((*shift)->OpenedAt);
      },
      .StationsFor = [catalogue](const Context& ctx, const std::vector<std::string>& product_ids) {
        if (!catalogue) return std::map<std::string, std::string>();
        // A failed lookup gives an empty map, the same as having no catalogue.
        return catalogue->GetStationMap(ctx, product_ids).value_or(std::map<std::string, std::string>());
      },
  };
}

VoidInboxDeps Module::voidInboxDeps(const VoidDeps& voids) const {
  return VoidInboxDeps{
      .API = voids.API,
      .StoreID = voids.StoreID,
      .Approver = [auth = auth_] {
        const auto permissions = auth->Permissions();
        // Without permissions loaded nobody counts as an approver.
        return permissions && permissions->Can("change_requests", "approve_standard_change");
      },
      .UserKey = [actor = voids.Actor] {
        const VoidActor who = actor();
        // Lowercasing makes the key independent of how the mail address was typed: ID "7" with
        // Email "ADA" gives "7|ada". Signed out it is just "|".
        return who.ID + "|" + utf8::LowerEachRune(who.Email);
      },
      .Offline = voids.Offline,
      .Voids = [this] { return Voids(); },
  };
}

std::vector<PaymentMethod> Module::paymentMethods() const {
  const auto built = services();
  // Before the services are built the list is empty, and void targets are made without payment
  // methods.
  return built ? built->payment->CachedMethods() : std::vector<PaymentMethod>();
}

VoidTarget Module::VoidTargetForOrder(const OrderDetail& detail) const {
  return VoidTargetFromDetail(detail, paymentMethods(), storeCurrency());
}

VoidTarget Module::VoidTargetForOffline(const Context& ctx, const offline_orders::OfflineOrder& order) const {
  return voidTargetFromOffline(ctx, db_.get(), order, paymentMethods(), storeCurrency());
}

}  // namespace qb::checkout
