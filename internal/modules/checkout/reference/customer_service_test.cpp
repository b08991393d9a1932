/*
 * Runs CustomerService against a scripted HTTP server and a store database, and reads the cache
 * table and the log directly to see what each call left behind. The services a test makes share
 * the fixture's sign-in, database and log, but each starts with its own empty memory. A second
 * service therefore stands for a restarted till: only the table survives. Replies have to be
 * scripted before the call that requests them, and the request counts then show whether an answer
 * came from memory or from the backend.
 */
#include "internal/modules/checkout/reference/customer_service.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "internal/modules/checkout/testing/service_fixture.h"

namespace qb::checkout {
namespace {

// The three records differ in form as well as content: store credit arrives as text, as a number
// and not at all, and one phone number is empty. The upper-case name and the accented one are
// there for the case-insensitive searches.
constexpr const char* kCustomers = R"([
  {"id": "c1", "display_name": "MAIN STREET DELI", "pretty_number": "+234 801 234 5678", "store_credit": "12.50"},
  {"id": "c2", "display_name": "Ada Obi", "pretty_number": "", "store_credit": 0},
  {"id": "c3", "display_name": "Émile Zola", "pretty_number": "+33 6 12 34 56 78"}
])";

class CustomerServiceTest : public testing::ServiceTest {
 protected:
  // Every test starts with store 42 selected, because loading fails without a selected store.
  // Tests that need another store switch afterwards.
  void SetUp() override {
    ServiceTest::SetUp();
    SelectStore("42");
  }
  std::unique_ptr<CustomerService> NewService() {
    return std::make_unique<CustomerService>(signIn_, db_, log_.Logger());
  }
  // Replies are used in order, so a list followed by a dropped connection means one good load and
  // then a failed one.
  void Serve(const std::string& store_id, std::vector<fakes::Reply> replies) {
    server_->Script("GET", "/v1/api/customers/" + store_id + "/checkout/", std::move(replies));
  }
  // Gives the matching ids in result order, so tests can check ranking and limits too. A failed
  // search is recorded as a test failure and yields an empty list, which keeps the helper from
  // reading a value that is not there.
  std::vector<std::string> Found(CustomerService& service, std::string_view query) {
    auto found = service.Search(ctx_, query);
    EXPECT_TRUE(found) << found.error().Message();
    std::vector<std::string> ids;
    for (const CustomerResult& customer : found.value_or(std::vector<CustomerResult>{})) ids.push_back(customer.ID);
    return ids;
  }
  // Reads the table without going through the service, so it shows what was really written. The
  // ORDER BY makes the comparison independent of insertion order.
  std::vector<std::string> CachedIDs(const std::string& store_id) {
    std::vector<std::string> ids;
    auto rows = db_->Query(ctx_, "SELECT customer_id FROM customers_cache WHERE store_id = ? ORDER BY customer_id",
                           store_id);
    EXPECT_TRUE(rows);
    while (rows->Next()) ids.push_back(rows->Current().Get<std::string>(0).value());
    return ids;
  }
};

// One service answers every query here, first for store 42 and then for store 43, so the test also
// covers a change of store in a running service.
TEST_F(CustomerServiceTest, SearchesTheLoadedListByNameAndPhone) {
  Serve("42", {testing::Json(200, kCustomers)});
  auto service = NewService();
  struct Case {
    std::string_view query;
    std::vector<std::string> ids;
  };
  // Queries are trimmed, and blank ones match nothing. Phone matching ignores spaces on both
  // sides: "612 34" becomes 61234, which occurs in 33612345678. "0801234" finds nothing because
  // the local leading zero does not occur in 2348012345678. Accented letters are matched without
  // regard to case as well.
  for (const Case& c : {Case{"  deli ", {"c1"}}, Case{"801 234", {"c1"}}, Case{"0801234", {}}, Case{"", {}},
                        Case{"   ", {}}, Case{"émile", {"c3"}}, Case{"ÉMILE", {"c3"}}, Case{"612 34", {"c3"}},
                        Case{"a", {"c1", "c2", "c3"}}}) {
    EXPECT_EQ(Found(*service, c.query), c.ids) << c.query;
  }
  // Nine searches cost a single request: the first loads the list and the others use memory.
  EXPECT_EQ(RequestsTo("/v1/api/customers/42/checkout/").size(), 1u);
  EXPECT_EQ(service->CustomerCount(), 3u);
  EXPECT_EQ(CachedIDs("42"), (std::vector<std::string>{"c1", "c2", "c3"}));

  auto first = service->Search(ctx_, "deli").value().at(0);
  EXPECT_EQ(first.StoreCredit, decimal::Decimal::Parse("12.5").value());
  EXPECT_EQ(first.DisplayLabel(), "MAIN STREET DELI | +234 801 234 5678");
  // This customer has an empty phone number, so the label is the bare name without the separator.
  EXPECT_EQ(service->Search(ctx_, "ada").value().at(0).DisplayLabel(), "Ada Obi");

  // Builds eleven matching records, m0 to m10, to go one past the limit. Ten come back in list
  // order, so m10 is the one cut off.
  std::string many = "[";
  for (int i = 0; i < 11; ++i) many += (i ? "," : "") + std::string(R"({"id": "m)") + std::to_string(i) + R"(", "display_name": "Deli"})";
  Serve("43", {testing::Json(200, many + "]")});
  SelectStore("43");
  auto ten = Found(*service, "deli");
  ASSERT_EQ(ten.size(), 10u);
  EXPECT_EQ(ten.front(), "m0");
  EXPECT_EQ(ten.back(), "m9");
  // Writing the rows of store 43 must leave those of store 42 alone, since the cache is replaced
  // per store.
  EXPECT_EQ(CachedIDs("42").size(), 3u);
}

TEST_F(CustomerServiceTest, OfflineSearchesUseTheSelectedStoresCache) {
  // The first reply fills the cache table and the second makes the next load fail.
  Serve("42", {testing::Json(200, kCustomers), fakes::Reply{.drop = true}});
  ASSERT_TRUE(NewService()->LoadCustomers(ctx_));

  // Memory is empty and the request is dropped, so this match can come only from the table.
  auto restarted = NewService();
  EXPECT_EQ(Found(*restarted, "deli"), (std::vector<std::string>{"c1"}));
  EXPECT_TRUE(log_.Has("customer load failed — using cached list"));

  auto hydrated = NewService();
  hydrated->Hydrate(ctx_);
  EXPECT_EQ(hydrated->CustomerCount(), 3u);
  // Comparing the request count before and after the search proves that a hydrated service does
  // not contact the backend.
  const auto requests = server_->Requests().size();
  EXPECT_EQ(Found(*hydrated, "ada"), (std::vector<std::string>{"c2"}));
  EXPECT_EQ(server_->Requests().size(), requests);

  // Nothing is cached for store 43 while memory still holds the customers of store 42. The search
  // has to fail rather than offer another store's customers.
  SelectStore("43");
  Serve("43", {fakes::Reply{.drop = true}});
  // A failed load is not remembered: each attempt sends its own request, hence two in the count
  // below.
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto none = hydrated->Search(ctx_, "deli");
    ASSERT_FALSE(none);
    EXPECT_TRUE(none.error().Message().starts_with("load checkout customers: ")) << none.error().Message();
  }
  EXPECT_EQ(RequestsTo("/v1/api/customers/43/checkout/").size(), 2u);
  state_->Clear();
  EXPECT_TRUE(Is(hydrated->LoadCustomers(ctx_).error(), ErrNoStoreSelected));
}

// Two records share the id "d". Both are kept in memory, so "two" finds the second, but the table
// refuses them. The three earlier rows are still there afterwards, so a failed replacement must
// not leave the old rows deleted.
TEST_F(CustomerServiceTest, DuplicateIDsLoadButKeepThePreviousCache) {
  Serve("42", {testing::Json(200, kCustomers),
               testing::Json(200, R"([{"id": "d", "display_name": "One"}, {"id": "d", "display_name": "Two"}])")});
  auto service = NewService();
  ASSERT_TRUE(service->LoadCustomers(ctx_));
  ASSERT_TRUE(service->Reload(ctx_));
  EXPECT_EQ(Found(*service, "two"), (std::vector<std::string>{"d"}));
  EXPECT_EQ(CachedIDs("42"), (std::vector<std::string>{"c1", "c2", "c3"}));
  EXPECT_TRUE(log_.Has("persist customers cache failed"));

  // Customers are accepted only as a bare array. An object with "results" makes the reload fail,
  // and the cached rows stay.
  Serve("42", {testing::Json(200, R"({"results": [{"id": "5"}]})")});
  EXPECT_FALSE(service->Reload(ctx_));
  EXPECT_EQ(CachedIDs("42"), (std::vector<std::string>{"c1", "c2", "c3"}));
}

TEST_F(CustomerServiceTest, AnUnreadableCustomerCostsOnlyItselfAndAnUnreadableCreditOnlyTheToggle) {
  // Only c4 has an unreadable name, so only c4 is dropped. The credits of c2, c3 and c5 cannot be
  // read and count as zero, even " 12.50 " with its surrounding spaces. A missing credit, as in
  // c6, is no error and is not logged.
  Serve("42", {testing::Json(200, R"([
    {"id": "c1", "display_name": "Deli One", "store_credit": "12.50"},
    {"id": "c2", "display_name": "Deli Two", "store_credit": "n/a"},
    {"id": "c3", "display_name": "Deli Three", "store_credit": " 12.50 "},
    {"id": "c4", "display_name": 7},
    {"id": "c5", "display_name": "Deli Five", "store_credit": {"amount": "3"}},
    {"id": "c6", "display_name": "Deli Six"}
  ])")});
  auto service = NewService();
  EXPECT_EQ(Found(*service, "deli"), (std::vector<std::string>{"c1", "c2", "c3", "c5", "c6"}));
  struct Case {
    std::string_view query;
    std::string credit;
  };
  for (const Case& c : {Case{"one", "12.5"}, Case{"two", "0"}, Case{"three", "0"}, Case{"five", "0"}}) {
    EXPECT_EQ(service->Search(ctx_, c.query).value().at(0).StoreCredit.String(), c.credit) << c.query;
  }
  const auto left_out = log_.WithMessage("unreadable list record left out");
  ASSERT_EQ(left_out.size(), 1u);
  EXPECT_NE(left_out[0].find(R"("id":"c4")"), std::string::npos) << left_out[0];
  const auto kept = log_.WithMessage("list record kept with unreadable fields unknown");
  ASSERT_EQ(kept.size(), 3u);
  // The log lines follow the order of the records in the reply, so the index pairs each line with
  // its id.
  for (std::size_t i = 0; i < kept.size(); ++i) {
    EXPECT_NE(kept[i].find(std::string(R"("id":")") + std::vector{"c2", "c3", "c5"}[i]), std::string::npos) << kept[i];
  }
  EXPECT_EQ(CachedIDs("42"), (std::vector<std::string>{"c1", "c2", "c3", "c5", "c6"}));
}

TEST_F(CustomerServiceTest, ACreatedCustomerIsFoundWithoutAReload) {
  Serve("42", {testing::Json(200, kCustomers)});
  server_->Script("POST", "/v1/api/stores/42/customers/",
                  {testing::Json(201, R"({"id": 77, "display_name": "Bola Ade", "pretty_number": "+234 802",
                                          "store_credit": "0"})"),
                   fakes::Reply{.drop = true}});
  auto service = NewService();
  ASSERT_TRUE(service->LoadCustomers(ctx_));
  auto created = service->CreateCustomer(ctx_, "+2348020000000", "Bola", "Ade");
  ASSERT_TRUE(created) << created.error().Message();
  // The backend sends the id as the number 77, and the service holds it as text.
  EXPECT_EQ(*created, (CustomerResult{"77", "Bola Ade", "+234 802", decimal::Decimal()}));
  EXPECT_EQ(RequestsTo("/v1/api/stores/42/customers/").at(0).body,
            R"({"phone_number":"+2348020000000","first_name":"Bola","last_name":"Ade"})");
  // The new customer is found although the list was requested only once, so it was added to the
  // list in memory. The table still has three rows: creating a customer does not write to it.
  EXPECT_EQ(Found(*service, "bola"), (std::vector<std::string>{"77"}));
  EXPECT_EQ(RequestsTo("/v1/api/customers/42/checkout/").size(), 1u);
  EXPECT_EQ(CachedIDs("42").size(), 3u);

  auto offline = service->CreateCustomer(ctx_, "1", "No", "Body");
  ASSERT_FALSE(offline);
  EXPECT_TRUE(offline.error().Message().starts_with("create customer: ")) << offline.error().Message();
}

TEST_F(CustomerServiceTest, OverlappingFirstSearchesLoadOnce) {
  // The delay keeps the first load under way while the other searches start, so they have to wait
  // for it instead of sending requests of their own.
  Serve("42", {fakes::Reply{.status = 200, .body = kCustomers, .content_type = "application/json",
                            .delay = std::chrono::milliseconds(100)}});
  auto service = NewService();
  std::atomic<int> good = 0;
  {
    // The inner block ends the life of the threads: each jthread joins in its destructor, so all
    // six searches are finished before the counter is read.
    std::vector<std::jthread> tasks;
    for (int i = 0; i < 6; ++i) {
      tasks.emplace_back([&] {
        auto found = service->Search(ctx_, "deli");
        if (found && found->size() == 1) ++good;
      });
    }
  }
  EXPECT_EQ(good.load(), 6);
  EXPECT_EQ(RequestsTo("/v1/api/customers/42/checkout/").size(), 1u);
}

}  // namespace
}  // namespace qb::checkout
