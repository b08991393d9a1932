#pragma once

// Order placement and receipts run against the fake backend, the real
// Reachability fed by the client, the offline queue in the migrated database,
// a recording bus and the analytics facade over its recording sink.

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "internal/events/testing/recording_bus.h"
#include "internal/modules/analytics/facade.h"
#include "internal/modules/analytics/testing/fakes.h"
#include "internal/modules/checkout/cart/cart.h"
#include "internal/modules/checkout/orders/order_service.h"
#include "internal/modules/checkout/testing/service_fixture.h"

namespace qb::checkout::testing {

// Where the placements of the fixture's store go.
inline constexpr const char* kPlacePath = "/v1/api/orders/42/place-order/";

class OrderTest : public ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    client_->SetReachability(reachability_);
    queue_ = std::make_shared<offline_orders::Repo>(db_);
    state_->SetAnalytics(root_);
    state_->SetFirebaseUID("firebase-ada");
    state_->SetSession("session-1",
                       auth::UserInfo{.ID = "7", .Email = "ada@example.com", .FirstName = "Ada", .LastName = "Lovelace"},
                       auth::StoreInfo{.ID = "42", .Name = "High Street", .Currency = "NGN", .OrganizationID = "org-1"});
  }

  OrderServiceDeps Deps() {
    return OrderServiceDeps{.SignIn = signIn_,
                            .Bus = bus_,
                            .Logger = log_.Logger(),
                            .Reachability = reachability_,
                            .TaxRules = [this](std::string_view) -> Result<std::optional<connect::TaxRulesetWire>> {
                              return ruleset_;
                            },
                            .Queue = queue_,
                            .Clock = clock_,
                            .PlaceLimit = std::chrono::milliseconds(300)};
  }
  std::unique_ptr<OrderService> NewService() { return std::make_unique<OrderService>(Deps()); }

  // Two lines of 2 × 2.50 and 1 × 10 in NGN.
  void FillCart() {
    cart_.AddConfiguredItem({.PublicID = "p-1", .Name = "Tea", .Price = "2.50", .Currency = "NGN"},
                            decimal::Decimal(250, -2), {});
    cart_.IncrementQuantity("p-1", 1);
    cart_.AddItem({.PublicID = "p-2", .Name = "Cake", .Price = "10", .Currency = "NGN"});
  }
  // A tender that pays what the sale costs under ruleset_ in cash.
  PaymentState PaidInCash() {
    const decimal::Decimal owed = cartPayable(ruleset_, cart_.Snapshot()).Amount;
    PaymentState paid;
    paid.OrderTotal = owed;
    paid.Splits.push_back({.MethodID = 3, .MethodCode = "cash", .MethodName = "Cash", .Amount = owed});
    paid.CashTendered = decimal::Decimal(20);
    return paid;
  }

  std::int64_t QueuedRows() {
    std::int64_t count = -1;
    EXPECT_TRUE(db_->QueryRow(ctx_, "SELECT COUNT(*) FROM offline_orders").Scan(count));
    return count;
  }
  // The analytics events of that name, as sent.
  std::vector<nlohmann::json> Tracked(const std::string& name) const {
    std::vector<nlohmann::json> found;
    for (const auto& line : sink_->Events()) {
      auto event = nlohmann::json::parse(line);
      if (event["event_name"] == name) found.push_back(std::move(event));
    }
    return found;
  }

  std::shared_ptr<events::testing::RecordingBus> bus_ = std::make_shared<events::testing::RecordingBus>();
  std::shared_ptr<connect::Reachability> reachability_ = connect::NewReachability(nullptr, std::nullopt, clock_);
  std::shared_ptr<offline_orders::Repo> queue_;  // over the migrated database
  std::shared_ptr<analytics::testing::RecordingSink> sink_ = std::make_shared<analytics::testing::RecordingSink>();
  analytics::Facade root_ = analytics::NewFacade(sink_, "device-1", "1.0.0", logging::Discard(), clock_);
  std::optional<connect::TaxRulesetWire> ruleset_;
  Cart cart_;
};

}  // namespace qb::checkout::testing
