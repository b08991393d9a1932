#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/decimal/decimal.h"
#include "internal/modules/analytics/facade.h"
#include "internal/modules/checkout/voids/records/void_record.h"
#include "internal/modules/checkout/voids/records/void_target.h"
#include "internal/modules/checkout/voids/requests/void_slip.h"
#include "internal/modules/connect/client/api_client.h"
#include "internal/modules/offline_orders/offline_order.h"
#include "internal/modules/offline_orders/repo.h"

// What the void engine needs of the rest of the till. The checkout module
// fills every function so that it reads the staff state at the moment of use:
// a sign-in or store switch after start is seen without a restart.
namespace qb::checkout {

class DraftTabManager;
class VoidManager;
struct CartSnapshot;

// The backend as the void engine calls it.
class VoidAPI {
 public:
  virtual ~VoidAPI() = default;
  [[nodiscard]] virtual Status Get(const Context& ctx, std::string_view path, const connect::Output& out) = 0;
  [[nodiscard]] virtual Status Post(const Context& ctx, std::string_view path, const connect::Body& body,
                                    const connect::Output& out) = 0;
};

// A client that can also sign a post with this till's device key. The void
// engine asks for it at the moment of sending and refuses without it.
class DeviceProvenVoidAPI : public VoidAPI {
 public:
  [[nodiscard]] virtual Status PostWithDeviceProof(const Context& ctx, std::string_view path,
                                                   const connect::Body& body, const connect::Output& out) = 0;
};

// The backend REST client as the void engine's API.
class APIClientVoidAPI final : public DeviceProvenVoidAPI {
 public:
  explicit APIClientVoidAPI(std::shared_ptr<connect::APIClient> client) : client_(std::move(client)) {}
  [[nodiscard]] Status Get(const Context& ctx, std::string_view path, const connect::Output& out) override {
    return client_->Get(ctx, path, out);
  }
  [[nodiscard]] Status Post(const Context& ctx, std::string_view path, const connect::Body& body,
                            const connect::Output& out) override {
    return client_->Post(ctx, path, body, out);
  }
  [[nodiscard]] Status PostWithDeviceProof(const Context& ctx, std::string_view path, const connect::Body& body,
                                           const connect::Output& out) override {
    return client_->PostWithDeviceProof(ctx, path, body, out);
  }

 private:
  std::shared_ptr<connect::APIClient> client_;
};

// Finds a sale captured offline by the key it was placed under.
class OfflineOrderLookup {
 public:
  virtual ~OfflineOrderLookup() = default;
  [[nodiscard]] virtual Result<std::optional<offline_orders::OfflineOrder>> GetByIdempotencyKey(
      const Context& ctx, std::string_view key) = 0;
};

// The offline order queue as the lookup.
class RepoOfflineOrderLookup final : public OfflineOrderLookup {
 public:
  explicit RepoOfflineOrderLookup(std::shared_ptr<offline_orders::Repo> repo) : repo_(std::move(repo)) {}
  [[nodiscard]] Result<std::optional<offline_orders::OfflineOrder>> GetByIdempotencyKey(
      const Context& ctx, std::string_view key) override {
    return repo_->GetByIdempotencyKey(ctx, key);
  }

 private:
  std::shared_ptr<offline_orders::Repo> repo_;
};

struct VoidDeps {
  std::function<analytics::Facade()> Analytics;
  std::function<analytics::Facade()> AnalyticsRoot;
  std::function<std::shared_ptr<VoidAPI>()> API;  // null when there is no client
  std::function<std::string()> StoreID;
  std::function<std::string()> StoreName;
  std::function<std::string()> Currency;
  // What the customer owes for a sale under the store's tax ruleset; without
  // it, the sale's Total.
  std::function<decimal::Decimal(const CartSnapshot&)> Payable;
  std::function<std::string()> DeviceID;
  std::function<VoidActor()> Actor;
  std::function<bool()> Offline;
  std::shared_ptr<VoidSlipPrinter> Printer;  // null without a receipt spooler
  std::shared_ptr<DraftTabManager> Tabs;
  std::shared_ptr<OfflineOrderLookup> OfflineOrders;  // null without an offline queue
  std::function<bool(const Context&, const VoidTarget&)> StationSent;
  // The opening time of the signed-in member's open cash shift; the zero time
  // when none is open.
  std::function<Result<std::chrono::system_clock::time_point>(const Context&)> ShiftOpenedAt;
  // Product ID to station ID for the given products.
  std::function<std::map<std::string, std::string>(const Context&, const std::vector<std::string>&)> StationsFor;
};

struct VoidInboxDeps {
  std::function<std::shared_ptr<VoidAPI>()> API;
  std::function<std::string()> StoreID;
  std::function<bool()> Approver;
  std::function<std::string()> UserKey;  // "<actor id>|<lower-case e-mail>"
  std::function<bool()> Offline;
  std::function<std::shared_ptr<VoidManager>()> Voids;
};

}  // namespace qb::checkout
