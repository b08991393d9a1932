#include "internal/modules/checkout/orders/order_service.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "internal/modules/checkout/cart/active_cart.h"
#include "internal/modules/checkout/cart/placement_journal.h"
#include "internal/modules/checkout/orders/sale_settler.h"
#include "internal/modules/checkout/testing/order_fixture.h"

namespace qb::checkout {
namespace {

using testing::Json;
using testing::kPlacePath;

constexpr const char* kPaidOrder =
    R"({"id": "ord-1", "order_number": "1001", "total_price": "10.00", "status": "paid"})";

// Where the till dies during a placement; kAfterTheEnd: once its end was
// noted, before its confirmation showed.
enum class Crash { kBeforeTheKeep, kBeforeTheSend, kBeforeTheReply, kBeforeTheEnd, kAfterTheEnd };

// Passes every step on to the register's journal until the crash; from there
// on the placement stops, or its end is never heard of, as when the process
// is killed.
class CrashingJournal final : public PlacementJournal {
 public:
  CrashingJournal(std::shared_ptr<PlacementJournal> register_journal, Crash crash)
      : register_(std::move(register_journal)), crash_(crash) {}

  Status BeforePlacement(const Context& ctx, const SentSale& sent) override {
    if (crash_ == Crash::kBeforeTheKeep) return Fail("killed");
    if (Status kept = register_->BeforePlacement(ctx, sent); !kept) return kept;
    if (crash_ == Crash::kBeforeTheSend) return Fail("killed");
    return Ok();
  }
  void PlacementEnded(const Context& ctx, const SentSale& sent, PlacementEnd end,
                      std::string_view order_name) override {
    if (crash_ == Crash::kBeforeTheReply || crash_ == Crash::kBeforeTheEnd) return;
    register_->PlacementEnded(ctx, sent, end, order_name);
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
  // The register as a start builds it, with what it settles.
  struct Till {
    Cart cart;
    std::shared_ptr<ActiveCart> active;
    std::unique_ptr<OrderService> orders;
    std::unique_ptr<SaleSettler> settler;
  };

  std::unique_ptr<Till> Start() {
    auto till = std::make_unique<Till>();
    till->active = std::make_shared<ActiveCart>(till->cart, *db_, *clock_, log_.Logger());
    till->active->Restore(ctx_);
    OrderServiceDeps deps = Deps();
    deps.Journal = till->active;
    till->orders = std::make_unique<OrderService>(deps);
    till->settler = std::make_unique<SaleSettler>(*till->orders, till->cart, *db_, *clock_, nullptr, log_.Logger());
    return till;
  }
  // The start's settling, and staff reading its notice; every case here
  // settles at its first try.
  std::string Settle(Till& till) {
    if (!till.settler->Load(ctx_)) return "";
    till.settler->Run(ctx_);
    auto notice = till.settler->Notice();
    EXPECT_TRUE(notice && notice->Settled);
    till.settler->Dismiss(ctx_);
    return notice ? notice->Lines.at(0) : "";
  }

  static PaymentState Cash(const Cart& cart) {
    PaymentState paid;
    paid.OrderTotal = cart.Total();
    paid.Splits.push_back({.MethodID = 3, .MethodCode = "cash", .MethodName = "Cash", .Amount = cart.Total()});
    return paid;
  }
  // Pays `cart` in cash, with `journal` told of the placement.
  Result<OrderResult> Pay(Cart& cart, std::shared_ptr<PlacementJournal> journal) {
    OrderServiceDeps deps = Deps();
    deps.Journal = std::move(journal);
    return OrderService(deps).PlaceOrderResilient(ctx_, cart, Cash(cart), "");
  }

  // The bodies the backend was sent from request `first` on, by key.
  std::multiset<std::string> SentKeys(std::size_t first) {
    std::multiset<std::string> keys;
    const auto requests = server_->Requests();
    for (std::size_t i = first; i < requests.size(); ++i) {
      if (requests[i].path == kPlacePath) {
        keys.insert(nlohmann::json::parse(requests[i].body).value("idempotency_key", ""));
      }
    }
    return keys;
  }
  // The keys of every sale the backend was sent from request `first` on and
  // the queue holds.
  std::set<std::string> OrderKeys(std::size_t first) {
    const std::multiset<std::string> sent = SentKeys(first);
    std::set<std::string> keys(sent.begin(), sent.end());
    auto queued = queue_->ListRecent(ctx_, 100);
    EXPECT_TRUE(queued);
    if (queued) {
      for (const auto& row : *queued) keys.insert(row.IdempotencyKey);
    }
    return keys;
  }
  std::int64_t Unsettled() {
    std::int64_t rows = -1;
    EXPECT_TRUE(db_->QueryRow(ctx_, "SELECT COUNT(*) FROM unsettled_placements").Scan(rows));
    return rows;
  }
};

TEST_F(PlacementRestartTest, AKillAtAnyStepOfAPlacementLeavesOneOrderAndNeverAnOpenCartUnderASentKey) {
  struct Case {
    const char* name;
    Crash crash;
    bool offline;
    const char* settled;  // how the restart settles it; empty: the cart is open again
  };
  const Case cases[] = {
      {"killed before the sale was kept", Crash::kBeforeTheKeep, false, ""},
      {"killed before the send", Crash::kBeforeTheSend, false, "This sale was placed: order 1001"},
      {"killed after the send, before the reply", Crash::kBeforeTheReply, false, "This sale was placed: order 1001"},
      {"killed after the reply, before the end was noted", Crash::kBeforeTheEnd, false,
       "This sale was placed: order 1001"},
      {"killed after the end was noted, before the confirmation showed", Crash::kAfterTheEnd, false,
       "This sale was placed: order 1001"},
      {"killed before the capture", Crash::kBeforeTheSend, true, "This sale was saved offline: OFFLINE-"},
      {"killed after the capture, before it was heard of", Crash::kBeforeTheReply, true,
       "This sale was saved offline: OFFLINE-"},
      {"killed after the capture was noted, before the confirmation showed", Crash::kAfterTheEnd, true,
       "This sale was saved offline: OFFLINE-"},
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
    (void)Pay(first->cart, journal);  // its outcome dies with the process

    auto restarted = Start();
    const std::string said = Settle(*restarted);
    EXPECT_EQ(said.substr(0, std::string(c.settled).size()), c.settled);
    EXPECT_EQ(restarted->cart.IsEmpty(), *c.settled != '\0');
    if (!restarted->cart.IsEmpty()) {
      auto paid_again = Pay(restarted->cart, restarted->active);
      ASSERT_TRUE(paid_again) << paid_again.error().Message();
      restarted->active->LastSaleSeen(ctx_);  // staff leave its confirmation
    }
    EXPECT_EQ(OrderKeys(first_request).size(), 1u);
    EXPECT_EQ(Unsettled(), 0);
    auto third = Start();
    EXPECT_TRUE(third->cart.IsEmpty()) << "a paid sale comes back";
    EXPECT_EQ(Settle(*third), "") << "a sale staff saw end is told again";
  }
}

// A sale the backend refused placed nothing under its key: the lines come
// back into the register under a new key, so that an edited cart is never
// sent under the old one.
TEST_F(PlacementRestartTest, ARefusedSaleGoesOutAgainUnderANewKeyAndATakenOneStaysGone) {
  auto till = Start();
  till->cart.AddItem({.PublicID = "p-2", .Name = "Cake", .Price = "10", .Currency = "NGN"});
  const std::string refused_key = till->cart.StationReference();
  server_->Script("POST", kPlacePath,
                  {Json(401, R"({"detail": "Invalid or expired ID token."})"), Json(201, kPaidOrder)});

  ASSERT_FALSE(Pay(till->cart, till->active));
  EXPECT_EQ(Unsettled(), 0);
  till->cart.AddItem({.PublicID = "p-3", .Name = "Tea", .Price = "2", .Currency = "NGN"});
  ASSERT_TRUE(Pay(till->cart, till->active));
  const std::multiset<std::string> keys = SentKeys(0);
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys.count(refused_key), 1u) << "the edited cart went out under the refused key";

  EXPECT_TRUE(Start()->cart.IsEmpty());
  // Still on the register for its receipt: the save loop does not bring it back.
  till->active->Save(ctx_);
  EXPECT_TRUE(Start()->cart.IsEmpty());
  // The next sale is stored as usual.
  till->cart.Clear();
  till->cart.AddItem({.PublicID = "p-4", .Name = "Juice", .Price = "3", .Currency = "NGN"});
  till->active->Save(ctx_);
  EXPECT_FALSE(Start()->cart.IsEmpty());
}

// With no reply and no queue to keep it, a sale's end is unknown: its key
// may carry that body again, never another one.
TEST_F(PlacementRestartTest, AKeyWhoseEndIsUnknownNeverCarriesAnotherBody) {
  auto till = Start();
  till->cart.AddItem({.PublicID = "p-2", .Name = "Cake", .Price = "10", .Currency = "NGN"});
  server_->Script("POST", kPlacePath, {{.drop = true}});
  OrderServiceDeps unqueued = Deps();
  unqueued.Queue = nullptr;
  unqueued.Journal = till->active;
  ASSERT_FALSE(OrderService(unqueued).PlaceOrderResilient(ctx_, till->cart, Cash(till->cart), ""));
  EXPECT_EQ(Unsettled(), 1);

  Cart edited;
  edited.Restore(till->cart.Snapshot());
  edited.AddItem({.PublicID = "p-3", .Name = "Tea", .Price = "2", .Currency = "NGN"});
  auto refused = OrderService(unqueued).PlaceOrderResilient(ctx_, edited, Cash(edited), "");
  ASSERT_FALSE(refused);
  EXPECT_TRUE(Is(refused.error(), ErrEarlierSendUnanswered)) << refused.error().Message();
}

TEST_F(PlacementRestartTest, ASaleTheBackendRefusesWhenSettledComesBackUnderANewKey) {
  auto first = Start();
  first->cart.AddItem({.PublicID = "p-2", .Name = "Cake", .Price = "10", .Currency = "NGN"});
  const std::string key = first->cart.StationReference();
  (void)Pay(first->cart, std::make_shared<CrashingJournal>(first->active, Crash::kBeforeTheSend));

  server_->Script("POST", kPlacePath, {Json(400, R"({"detail": "Store closed."})")});
  auto restarted = Start();
  EXPECT_EQ(Settle(*restarted), "The last sale was not placed: Store closed. Its items are back in the cart.");
  ASSERT_EQ(restarted->cart.ItemCount(), 1u);
  EXPECT_NE(restarted->cart.StationReference(), key);
  EXPECT_EQ(Unsettled(), 0);
}

}  // namespace
}  // namespace qb::checkout
