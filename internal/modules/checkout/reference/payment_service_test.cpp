/*
 * Checks PaymentService for fetching, filtering, caching and falling back, with a scripted server
 * in place of the backend. Tests prepare the cache by letting a short-lived service fetch once,
 * and then look at a fresh service that shares nothing with it but the fixture. Rows are counted
 * in the table itself to tell what was stored from what was returned. The last test calls one
 * service from several threads at once.
 */
#include "internal/modules/checkout/reference/payment_service.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "internal/modules/checkout/testing/service_fixture.h"

namespace qb::checkout {
namespace {

// The voucher is inactive, so two of the three methods should come through. Its type also lacks a
// name and a flag, which is allowed.
constexpr const char* kMethods = R"([
  {"is_instant_confirmation": true, "id": 1, "name": "Card", "is_active": true,
   "type": {"id": 10, "code": "card", "name": "Card", "is_active": true}},
  {"id": 2, "name": "Old voucher", "is_active": false, "type": {"id": 20, "code": "voucher"}},
  {"id": 3, "name": "Cash", "is_active": true, "type": {"id": 30, "code": "cash", "name": "Cash", "is_active": true}}
])";

class PaymentServiceTest : public testing::ServiceTest {
 protected:
  std::unique_ptr<PaymentService> NewService() {
    return std::make_unique<PaymentService>(signIn_, db_, log_.Logger());
  }
  // Takes the store id as it appears in the path, so an id with a slash has to be given in escaped
  // form.
  void Serve(const std::string& store_segment, std::vector<fakes::Reply> replies) {
    server_->Script("GET", "/v1/api/payment-methods/store/" + store_segment + "/", std::move(replies));
  }
  // Counts one store's rows. The starting value of -1 keeps a failed query from looking like a
  // store without rows.
  std::int64_t CachedRows(const std::string& store_id) {
    std::int64_t count = -1;
    EXPECT_TRUE(db_->QueryRow(ctx_, "SELECT COUNT(*) FROM payment_methods_cache WHERE store_id = ?", store_id)
                    .Scan(count));
    return count;
  }
};

TEST_F(PaymentServiceTest, FetchesActiveMethodsOncePerStore) {
  SelectStore("42");
  Serve("42", {testing::Json(200, kMethods)});
  Serve("a%2Fb", {testing::Json(200, R"([{"id": 9, "name": "Till", "is_active": true, "type": {"code": "cash"}}])")});
  auto service = NewService();

  // The second round must give the same list from memory, including the instant confirmation flag,
  // which the table would have lost.
  for (int round = 0; round < 2; ++round) {
    auto methods = service->FetchMethods(ctx_);
    ASSERT_TRUE(methods) << methods.error().Message();
    ASSERT_EQ(methods->size(), 2u);
    EXPECT_EQ((*methods)[0].ID, 1);
    EXPECT_TRUE((*methods)[0].IsInstantConfirmation);
    EXPECT_TRUE((*methods)[1].IsCash());
  }
  EXPECT_EQ(RequestsTo("/v1/api/payment-methods/store/42/").size(), 1u);
  EXPECT_EQ(CachedRows("42"), 2);
  EXPECT_EQ(service->CachedMethods().size(), 2u);

  // The slash in this id would split the path if it were sent unescaped. The service gets the
  // plain id and the server sees "a%2Fb".
  SelectStore("a/b");
  auto other = service->FetchMethods(ctx_);
  ASSERT_TRUE(other) << other.error().Message();
  ASSERT_EQ(other->size(), 1u);
  EXPECT_EQ((*other)[0].ID, 9);
  EXPECT_EQ(RequestsTo("/v1/api/payment-methods/store/a%2Fb/").size(), 1u);
  // Storing the methods of the second store leaves the two rows of store 42 in place.
  EXPECT_EQ(CachedRows("42"), 2);

  service->ClearCache();
  EXPECT_TRUE(service->CachedMethods().empty());
}

TEST_F(PaymentServiceTest, AfterARestartWithoutTheBackendTheCachedMethodsStandIn) {
  SelectStore("42");
  // The first reply fills the table. The 503 shows that an error status leads to the cache just as
  // a lost connection does.
  Serve("42", {testing::Json(200, kMethods), testing::Json(503, R"({"detail": "down"})")});
  ASSERT_TRUE(NewService()->FetchMethods(ctx_));

  auto restarted = NewService();
  auto methods = restarted->FetchMethods(ctx_);
  ASSERT_TRUE(methods) << methods.error().Message();
  ASSERT_EQ(methods->size(), 2u);
  // Looks the card up by id because the order of the rows read back is not what is being tested.
  const PaymentMethod& card = *std::ranges::find(*methods, 1, &PaymentMethod::ID);
  // The reply had instant confirmation set to true, but the expected value leaves it at false
  // because the table does not store it.
  EXPECT_EQ(card, (PaymentMethod{.ID = 1, .Name = "Card", .IsActive = true,
                                 .Type = {.ID = 10, .Code = "card", .Name = "Card", .IsActive = true}}));
  EXPECT_TRUE(log_.Has("payment methods fetch failed — using cached list"));

  // Hydrating alone fills memory, with no fetch in between.
  auto hydrated = NewService();
  hydrated->Hydrate(ctx_);
  EXPECT_EQ(hydrated->CachedMethods().size(), 2u);
  EXPECT_TRUE(log_.Has("payment methods hydrated from cache"));
}

TEST_F(PaymentServiceTest, FailsWithoutAStoreOrAnyMethod) {
  auto service = NewService();
  auto none = service->FetchMethods(ctx_);
  ASSERT_FALSE(none);
  EXPECT_TRUE(Is(none.error(), ErrNoStoreSelected));
  // The missing store is noticed before any request goes out.
  EXPECT_TRUE(server_->Requests().empty());

  SelectStore("42");
  Serve("42", {testing::Json(500, R"({"detail": "boom"})")});
  auto failed = service->FetchMethods(ctx_);
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().Message().starts_with("fetch payment methods: ")) << failed.error().Message();
  // The failed fetch stored nothing, so there is nothing to hydrate from and memory stays empty.
  service->Hydrate(ctx_);
  EXPECT_TRUE(service->CachedMethods().empty());
}

TEST_F(PaymentServiceTest, AnUnreadableReplyChangesNothing) {
  SelectStore("42");
  Serve("42", {testing::Json(200, kMethods)});
  ASSERT_TRUE(NewService()->FetchMethods(ctx_));

  // Payment methods are read only as a bare array, so this wrapped list counts as unreadable.
  Serve("42", {testing::Json(200, R"({"results": [{"id": 4, "is_active": true}]})")});
  auto service = NewService();
  auto methods = service->FetchMethods(ctx_);
  // The call succeeds all the same: the two methods cached earlier are returned, and their rows
  // are not replaced.
  ASSERT_TRUE(methods) << methods.error().Message();
  EXPECT_EQ(methods->size(), 2u);
  EXPECT_EQ(CachedRows("42"), 2);
}

TEST_F(PaymentServiceTest, AnUnreadableMethodIsLeftOutAndTheOthersLoad) {
  SelectStore("42");
  // Two records are bad in different places: one has text as its id, and the other has text for
  // the flag inside its type. Both are dropped whole, which leaves 1 and 4.
  Serve("42", {testing::Json(200, R"([
    {"id": 1, "name": "Card", "is_active": true, "type": {"code": "card"}},
    {"id": "two", "name": "Voucher", "is_active": true, "type": {"code": "voucher"}},
    {"id": 3, "name": "Cash", "is_active": true, "type": {"code": "cash", "is_active": "yes"}},
    {"id": 4, "name": "Transfer", "is_active": true, "type": {"code": "bank_transfer"}}
  ])")});
  auto methods = NewService()->FetchMethods(ctx_);
  ASSERT_TRUE(methods) << methods.error().Message();
  std::vector<std::int64_t> ids;
  for (const PaymentMethod& method : *methods) ids.push_back(method.ID);
  EXPECT_EQ(ids, (std::vector<std::int64_t>{1, 4}));
  EXPECT_EQ(CachedRows("42"), 2);
  const auto logged = log_.WithMessage("unreadable list record left out");
  ASSERT_EQ(logged.size(), 2u);
  EXPECT_NE(logged[0].find(R"("id":"two")"), std::string::npos) << logged[0];
  // The id is logged as quoted text although the reply sent the number 3.
  EXPECT_NE(logged[1].find(R"("id":"3")"), std::string::npos) << logged[1];
}

TEST_F(PaymentServiceTest, OverlappingFetchesAgree) {
  SelectStore("42");
  Serve("42", {testing::Json(200, kMethods)});
  auto service = NewService();
  std::vector<std::jthread> tasks;
  std::atomic<int> good = 0;
  for (int i = 0; i < 6; ++i) {
    tasks.emplace_back([&] {
      auto methods = service->FetchMethods(ctx_);
      // Threads only count their successes, and the assertion is made once on the main thread.
      if (methods && methods->size() == 2) ++good;
    });
  }
  // Destroying the threads joins them, so the counter and the table are read only after all six
  // fetches are done.
  tasks.clear();
  EXPECT_EQ(good.load(), 6);
  // However the fetches overlapped, the table ends up with one set of two rows and no duplicates.
  EXPECT_EQ(CachedRows("42"), 2);
}

}  // namespace
}  // namespace qb::checkout
