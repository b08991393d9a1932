#include "internal/modules/checkout/orders/order_service.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "internal/modules/checkout/cart/active_cart.h"
#include "internal/modules/checkout/cart/placement_journal.h"
#include "internal/modules/checkout/testing/order_fixture.h"

namespace qb::checkout {
namespace {

using testing::Json;
using testing::kPlacePath;

constexpr const char* kPaidOrder =
    R"({"id": "ord-1", "order_number": "1001", "total_price": "15.00", "status": "paid"})";

// Where the till dies during a placement.
enum class Crash { kBeforeTheSend, kBeforeTheReply, kBeforeTheClear };

// Passes every step on to the register's journal until the crash; from there
// on the placement stops, or its outcome is never heard of, as when the
// process is killed.
class CrashingJournal final : public PlacementJournal {
 public:
  CrashingJournal(std::shared_ptr<PlacementJournal> register_journal, Crash crash)
      : register_(std::move(register_journal)), crash_(crash) {}

  Status BeforePlacement(const Context& ctx, const Cart& cart, const CartSnapshot& sent) override {
    if (Status kept = register_->BeforePlacement(ctx, cart, sent); !kept) return kept;
    if (crash_ == Crash::kBeforeTheSend) return Fail("killed");
    return Ok();
  }
  void PlacementTaken(const Context& ctx, const Cart& cart, const CartSnapshot& sent) override {
    if (crash_ != Crash::kBeforeTheReply) register_->PlacementTaken(ctx, cart, sent);
  }

 private:
  std::shared_ptr<PlacementJournal> register_;
  Crash crash_;
};

// A crash is played by leaving the till's objects behind and building new
// ones over the same database, as a start does; no save tick runs but the
// one while the sale is rung up. The backend and the offline queue each keep
// one order per idempotency key.
class PlacementRestartTest : public testing::OrderTest {
 protected:
  // The register as a start builds it.
  struct Till {
    Cart cart;
    std::shared_ptr<ActiveCart> active;
  };

  std::unique_ptr<Till> Start() {
    auto till = std::make_unique<Till>();
    till->active = std::make_shared<ActiveCart>(till->cart, *db_, *clock_, log_.Logger());
    till->active->Restore(ctx_);
    return till;
  }

  // Pays `cart` in cash, with `journal` told of the placement.
  Result<OrderResult> Pay(Cart& cart, std::shared_ptr<PlacementJournal> journal) {
    OrderServiceDeps deps = Deps();
    deps.Journal = std::move(journal);
    PaymentState paid;
    paid.OrderTotal = cart.Total();
    paid.Splits.push_back({.MethodID = 3, .MethodCode = "cash", .MethodName = "Cash", .Amount = cart.Total()});
    return OrderService(deps).PlaceOrderResilient(ctx_, cart, paid, "");
  }

  // The keys of every sale the backend was sent from request `first` on and
  // the queue holds.
  std::set<std::string> OrderKeys(std::size_t first) {
    std::set<std::string> keys;
    const auto requests = server_->Requests();
    for (std::size_t i = first; i < requests.size(); ++i) {
      if (requests[i].path == kPlacePath) {
        keys.insert(nlohmann::json::parse(requests[i].body).value("idempotency_key", ""));
      }
    }
    auto queued = queue_->ListRecent(ctx_, 100);
    EXPECT_TRUE(queued);
    if (queued) {
      for (const auto& row : *queued) keys.insert(row.IdempotencyKey);
    }
    return keys;
  }
};

TEST_F(PlacementRestartTest, AKillAtAnyStepOfAPlacementLeavesOneOrder) {
  struct Case {
    const char* name;
    Crash crash;
    bool offline;
    bool shown_after_restart;
  };
  const Case cases[] = {
      {"killed before the send", Crash::kBeforeTheSend, false, true},
      {"killed after the send, before the reply", Crash::kBeforeTheReply, false, true},
      {"killed after the reply, before the clear", Crash::kBeforeTheClear, false, false},
      {"killed before the capture", Crash::kBeforeTheSend, true, true},
      {"killed after the capture, before it was heard of", Crash::kBeforeTheReply, true, true},
      {"killed after the capture, before the clear", Crash::kBeforeTheClear, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(db_->Exec(ctx_, "DELETE FROM offline_orders; DELETE FROM active_cart"));
    const std::size_t first_request = server_->Requests().size();
    server_->Script("POST", kPlacePath, {Json(201, kPaidOrder)});
    reachability_->Observe(!c.offline);

    auto first = Start();
    first->cart.AddItem({.PublicID = "p-2", .Name = "Cake", .Price = "10", .Currency = "NGN"});
    first->active->Save(ctx_);  // the save loop's tick while the sale is rung up
    auto journal = std::make_shared<CrashingJournal>(first->active, c.crash);
    auto outcome = Pay(first->cart, journal);
    EXPECT_EQ(outcome.has_value(), c.crash != Crash::kBeforeTheSend);

    auto restarted = Start();
    EXPECT_EQ(!restarted->cart.IsEmpty(), c.shown_after_restart);
    if (!restarted->cart.IsEmpty()) {
      auto paid_again = Pay(restarted->cart, restarted->active);
      ASSERT_TRUE(paid_again) << paid_again.error().Message();
    }
    EXPECT_EQ(OrderKeys(first_request).size(), 1u);
    EXPECT_TRUE(Start()->cart.IsEmpty()) << "a paid sale comes back";
  }
}

// The register's stored sale follows the placement, without a save tick.
TEST_F(PlacementRestartTest, TheStoredSaleCarriesItsKeyWhileSentAndGoesWhenTaken) {
  auto till = Start();
  till->cart.AddItem({.PublicID = "p-2", .Name = "Cake", .Price = "10", .Currency = "NGN"});
  server_->Script("POST", kPlacePath, {Json(400, R"({"detail": "closed"})"), Json(201, kPaidOrder)});

  ASSERT_FALSE(Pay(till->cart, till->active));
  // What a restart would show now: the sale under the key it was sent with.
  EXPECT_EQ(Start()->cart.Snapshot().StationReference, till->cart.Snapshot().StationReference);

  ASSERT_TRUE(Pay(till->cart, till->active));
  EXPECT_TRUE(Start()->cart.IsEmpty());
  // Still on the register for its receipt: the save loop does not bring it back.
  till->active->Save(ctx_);
  EXPECT_TRUE(Start()->cart.IsEmpty());
  // The next sale is stored as usual.
  till->cart.Clear();
  till->cart.AddItem({.PublicID = "p-3", .Name = "Tea", .Price = "2", .Currency = "NGN"});
  till->active->Save(ctx_);
  EXPECT_FALSE(Start()->cart.IsEmpty());

  // A cart other than the register's leaves the stored sale alone.
  Cart other;
  other.AddItem({.PublicID = "p-4", .Name = "Juice", .Price = "3", .Currency = "NGN"});
  ASSERT_TRUE(Pay(other, till->active));
  EXPECT_EQ(Start()->cart.Snapshot().Items.at(0).ProductID, "p-3");
}

}  // namespace
}  // namespace qb::checkout
