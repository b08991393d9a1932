/*
 * Exercises the customers panel against a scripted fake backend, checking both the queries it
 * sends and the texts it draws. A test sets the reply first, then draws or clicks so that the
 * panel starts a load, and calls Finish to have it answered. Where the order of answers matters,
 * the tests take the held tasks and run them by hand. The probe gives access to the panel's
 * private buttons, rows and state.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "internal/ui/panels/lookups/testing/lookup_fixture.h"

namespace qb::lookups_panel::testing {
namespace {

using CP = CustomersPanelProbe;

// The ID goes in without quotes, as a JSON number. Any extra fields must begin with a comma
// because they follow the name directly.
std::string CustomerJson(std::string_view id, std::string_view name, std::string_view extra = "") {
  return fmt::format(R"({{"id":{},"display_name":"{}"{}}})", id, name, extra);
}

// A page reply of `rows` customers named "C<n>" out of `count`.
std::string PageJson(int count, int rows, std::string_view prefix = "C") {
  std::string items;
  // IDs and names count from 1. The total is separate from the number of rows, so one row can
  // stand for a page out of 21.
  for (int i = 0; i < rows; ++i) {
    if (i > 0) items += ",";
    items += CustomerJson(std::to_string(i + 1), fmt::format("{}{}", prefix, i + 1));
  }
  return fmt::format(R"({{"count":{},"results":[{}]}})", count, items);
}

class CustomersPanelTest : public LookupTest {
 protected:
  void SetUp() override {
    LookupTest::SetUp();
    // The reply is in place before the panel exists, so a test that scripts nothing gets two
    // customers.
    ServeCustomers(PageJson(2, 2));
    customers_ = NewCustomersPanel(auth_, Host(), log_.Logger());
    screen_ = customers_.get();
  }
  void TearDown() override {
    // The panel goes first, while the module and host it was built with are still set up.
    customers_.reset();
    LookupTest::TearDown();
  }
  void ServeCustomers(std::string body, int status = 200) {
    server_->Script("GET", kCustomersPath, {Json(status, std::move(body))});
  }
  // The first frame's load, answered.
  void Open() {
    Draw();
    Finish();
  }
  void Search(const std::string& text) {
    // The panel notices a text change only in a frame, so the Draw is what starts the load.
    CP::Search(*customers_).Editor.SetText(text);
    Draw();
  }
  std::string LastQuery() const {
    // The marker text tells "no request at all" from a request with an empty query.
    auto queries = QueriesTo(kCustomersPath);
    return queries.empty() ? std::string("<none>") : queries.back();
  }
  // Opens the detail of row `i`.
  void OpenDetail(int i) {
    Click(*CP::Row(*customers_, i));
    ASSERT_EQ(CP::View(*customers_), "detail");
    Draw();
  }

  std::shared_ptr<CustomersPanel> customers_;
};

TEST_F(CustomersPanelTest, SearchTextGoesOutAsOneEscapedQueryValue) {
  Open();
  EXPECT_EQ(LastQuery(), "page_size=20&page=1");
  const struct {
    std::string typed;
    std::string query;
  } cases[] = {
      {"ada lovelace", "page_size=20&page=1&search=ada+lovelace"},
      {"  ada  ", "page_size=20&page=1&search=ada"},
      {"a&page=9#x?y", "page_size=20&page=1&search=a%26page%3D9%23x%3Fy"},
      {"Zoë 50%+", "page_size=20&page=1&search=Zo%C3%AB+50%25%2B"},
      {"   ", "page_size=20&page=1"},
  };
  // The cases share one panel and their order matters: each trimmed text differs from the one
  // before, so each starts a load. The last leaves the remembered text empty for the check that
  // follows.
  for (const auto& c : cases) {
    Search(c.typed);
    Finish();
    EXPECT_EQ(LastQuery(), c.query) << c.typed;
  }
  // Spaces only while the remembered text is already empty: no load.
  const std::size_t sent = QueriesTo(kCustomersPath).size();
  Search("  ");
  Finish();
  EXPECT_EQ(QueriesTo(kCustomersPath).size(), sent);
}

TEST_F(CustomersPanelTest, StoreIdIsOneEscapedPathSegmentAndNothingGoesWithoutAStore) {
  // Unescaped, the slash would split the segment, the question mark would begin the query and the
  // hash a fragment.
  staff_->SetSession("session-1", auth::UserInfo{.ID = "7"}, auth::StoreInfo{.ID = "4/2?x#y", .Currency = "NGN"});
  server_->Script("GET", "/v1/api/stores/4%2F2%3Fx%23y/customers/", {Json(200, PageJson(1, 1))});
  Open();
  EXPECT_EQ(QueriesTo("/v1/api/stores/4%2F2%3Fx%23y/customers/").size(), 1u);
  EXPECT_TRUE(Shows("C1"));

  // Without a session there is no store, so the refresh has to end in an error without a request
  // being sent.
  staff_->Clear();
  // Other work of the module (the store's voids) may reach the backend meanwhile.
  const auto customerRequests = [&] {
    return std::ranges::count_if(server_->Requests(), [](const fakes::RecordedRequest& request) {
      return request.path.find("/customers/") != std::string::npos;
    });
  };
  const auto before = customerRequests();
  Click(CP::ListRefresh(*customers_));
  Finish();
  EXPECT_EQ(customerRequests(), before);
  EXPECT_TRUE(Shows("Customers unavailable"));
  EXPECT_TRUE(Shows("No store selected"));
  EXPECT_TRUE(Shows("C1")) << "the rows shown before stay";
}

TEST_F(CustomersPanelTest, OnlyTheNewestTextIsShownWhicheverFinishesLast) {
  // The reply depends on the query, so the row's name tells which request's answer is on screen:
  // "AB1" for the newest, "A1" for the others.
  server_->On("GET", kCustomersPath, [](const fakes::RecordedRequest& r) {
    return Json(200, PageJson(1, 1, r.query.ends_with("search=ab") ? "AB" : "A"));
  });
  for (bool newestFirst : {true, false}) {
    SCOPED_TRACE(newestFirst ? "newest first" : "oldest first");
    Search("");
    Search("a");
    Search("ab");
    std::vector<clock::Task> held = held_.Take();
    // The first pass also starts the panel's opening load, so the number of tasks differs between
    // passes. The last two belong to "a" and "ab" in both.
    ASSERT_GE(held.size(), 2u);
    clock::Task& newest = held.back();
    clock::Task& older = held[held.size() - 2];
    (newestFirst ? newest : older)();
    Draw();
    // An outdated load that finishes first must not end the loading state; the panel still waits
    // for the newest.
    EXPECT_EQ(CP::Loading(*customers_), newestFirst ? false : true);
    (newestFirst ? older : newest)();
    Draw();
    EXPECT_FALSE(CP::Loading(*customers_));
    ASSERT_EQ(CP::Rows(*customers_).size(), 1u);
    EXPECT_EQ(CP::Rows(*customers_)[0].DisplayName, "AB1");
    // Empties the search and settles that load, so the next pass starts with nothing under way.
    Search("");
    Finish();
  }
}

TEST_F(CustomersPanelTest, ANewerKeystrokeCancelsTheRequestInFlight) {
  // The older request would hang until the server stops; only its
  // cancellation lets its task end.
  server_->On("GET", kCustomersPath, [](const fakes::RecordedRequest& r) {
    fakes::Reply reply = Json(200, PageJson(1, 1, r.query.ends_with("search=ab") ? "AB" : "A"));
    if (r.query.ends_with("search=a")) reply.delay = std::chrono::hours(1);
    return reply;
  });
  Open();
  Search("a");
  std::vector<clock::Task> first = held_.Take();
  // Open has settled the opening load, so the one task held here is the search for "a".
  ASSERT_EQ(first.size(), 1u);
  // The older load blocks while it waits for its reply, so it needs a thread of its own.
  std::jthread older(std::move(first[0]));
  while (QueriesTo(kCustomersPath).size() < 2) std::this_thread::yield();
  // The server has now seen two requests, the opening one and "a", so this change meets a request
  // that is really in flight.
  Search("ab");
  Finish();
  older.join();
  Draw();
  const auto queries = QueriesTo(kCustomersPath);
  // The opening load, "a" and "ab": the cancelled request is not sent a second time.
  ASSERT_EQ(queries.size(), 3u);
  EXPECT_EQ(queries[1], "page_size=20&page=1&search=a");
  EXPECT_EQ(queries[2], "page_size=20&page=1&search=ab");
  EXPECT_FALSE(CP::Loading(*customers_));
  ASSERT_EQ(CP::Rows(*customers_).size(), 1u);
  EXPECT_EQ(CP::Rows(*customers_)[0].DisplayName, "AB1");
}

TEST_F(CustomersPanelTest, PagerAroundItsThresholds) {
  Open();
  const struct {
    int count;
    bool pager;
    std::string label;
  } cases[] = {{0, false, ""}, {20, false, ""}, {21, true, "Page 1 of 2"}, {40, true, "Page 1 of 2"},
               {41, true, "Page 1 of 3"}};
  for (const auto& c : cases) {
    // A page carries at most 20 rows, so a count of 41 comes with 20 of them. The refresh keeps
    // the page number, so the whole loop stays on page 1.
    ServeCustomers(PageJson(c.count, std::min(c.count, 20)));
    Click(CP::ListRefresh(*customers_));
    Finish();
    SCOPED_TRACE(c.count);
    if (c.pager) {
      EXPECT_TRUE(Shows(c.label));
    }
    EXPECT_EQ(Shows("Next →"), c.pager);
    EXPECT_FALSE(Shows("← Previous"));
    // An empty store gets the general sentence in place of "0 customer profiles".
    EXPECT_EQ(Shows(fmt::format("{} customer profiles in the active store.", c.count)), c.count > 0);
    EXPECT_EQ(Shows("Search customer profiles and transaction context."), c.count == 0);
  }

  // The loop ended with a count of 41, so Next still works from page 1. The new total of 21 then
  // makes page 2 the last one, and the Next button goes away.
  ServeCustomers(PageJson(21, 1));
  Click(CP::Next(*customers_));
  Finish();
  EXPECT_EQ(LastQuery(), "page_size=20&page=2");
  EXPECT_TRUE(Shows("Page 2 of 2"));
  EXPECT_TRUE(Shows("← Previous"));
  EXPECT_FALSE(Shows("Next →"));
  Click(CP::Prev(*customers_));
  Finish();
  EXPECT_EQ(LastQuery(), "page_size=20&page=1");
}

TEST_F(CustomersPanelTest, TextChangeOnALaterPageAndRefreshGoBackToPageOne) {
  // 61 customers make 4 pages, so Next can be clicked twice to reach page 3 and is still offered
  // after the search has gone back to page 1.
  ServeCustomers(PageJson(61, 20));
  Open();
  Click(CP::Next(*customers_));
  Finish();
  Click(CP::Next(*customers_));
  Finish();
  EXPECT_EQ(LastQuery(), "page_size=20&page=3");
  Search("ada");
  Finish();
  EXPECT_EQ(LastQuery(), "page_size=20&page=1&search=ada");

  Click(CP::Next(*customers_));
  Finish();
  // Refresh now has two things to undo: the open detail view and page 2.
  OpenDetail(0);
  customers_->Refresh();
  Draw();
  Finish();
  EXPECT_EQ(CP::View(*customers_), "list");
  EXPECT_EQ(LastQuery(), "page_size=20&page=1&search=ada");
  EXPECT_EQ(CP::Search(*customers_).Text(), "ada");
}

TEST_F(CustomersPanelTest, AFailedLoadShowsItsBannerOverTheRowsShownBefore) {
  // A total of 21 gives the second page that the first failure below needs.
  ServeCustomers(PageJson(21, 20));
  Open();
  const struct {
    int status;
    std::string body;
  } failures[] = {{404, R"({"detail":"nope"})"}, {500, "oops"}, {200, R"({"count":"many"})"}, {200, "{not json"}};
  // Covers two HTTP errors, a well-formed reply whose count has the wrong type, and a body that is
  // not JSON.
  for (const auto& f : failures) {
    SCOPED_TRACE(f.body);
    ServeCustomers(f.body, f.status);
    // The first failure happens while moving to page 2. The page number stays at 2 although the
    // load failed, so the later cases reload that page.
    if (CP::Page(*customers_) == 1) {
      Click(CP::Next(*customers_));
    } else {
      Click(CP::ListRefresh(*customers_));
    }
    Finish();
    EXPECT_TRUE(Shows("Customers unavailable"));
    // Page 2 would hold a single row; 20 rows show that page 1's are still there.
    EXPECT_EQ(CP::Rows(*customers_).size(), 20u);
    EXPECT_TRUE(Shows("Page 2 of 2")) << "the new page number over the old rows";
    const auto& items = driver_->Record().items;
    EXPECT_TRUE(std::any_of(items.begin(), items.end(), [](const toolkit::DrawnItem& item) {
      return item.text.starts_with("Failed to load customers: ");
    }));
  }
  ServeCustomers(PageJson(21, 1));
  Click(CP::ListRefresh(*customers_));
  EXPECT_FALSE(Shows("Customers unavailable")) << "gone once the next load starts";
  Finish();
  EXPECT_FALSE(Shows("Customers unavailable"));
}

TEST_F(CustomersPanelTest, DetailHidesZeroDebtAndCreditAndFallsBackForPhone) {
  const struct {
    std::string amount;
    bool shown;
  } cases[] = {{R"("")", false}, {R"("0")", false}, {R"("0.00")", false}, {"0", false},
               {R"("0.000")", true}, {R"("-0")", true}, {R"("1250.5")", true}, {"12.50", true}};
  // The amounts are raw JSON, so quoted texts and bare numbers are both tried. The rule compares
  // text: "0.00" is hidden, while "0.000" and "-0" are shown.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.amount);
    ServeCustomers(fmt::format(
        R"({{"count":1,"results":[{}]}})",
        CustomerJson("1", "Ada", fmt::format(R"(,"total_debt":{0},"store_credit":{0},"total_orders":3)", c.amount))));
    // Leaves the previous case's detail view, so that row 0 is there to be clicked again.
    customers_->Refresh();
    Draw();
    Finish();
    OpenDetail(0);
    EXPECT_EQ(Shows("Outstanding Debt"), c.shown);
    EXPECT_EQ(Shows("Store Credit"), c.shown);
    EXPECT_TRUE(Shows("Total Orders"));
    EXPECT_TRUE(Shows("3"));
    EXPECT_TRUE(Shows("—")) << "no phone and no e-mail";
  }
  // The last case's detail view is still on screen: the bare number 12.50 has kept its final zero.
  EXPECT_TRUE(Shows("₦12.50"));

  ServeCustomers(fmt::format(R"({{"count":2,"results":[{},{}]}})",
                             CustomerJson("1", "Ada", R"(,"primary_phone_number":"+2348000000001")"),
                             CustomerJson("2", "Bo", R"(,"primary_phone_number":"+2348000000002",)"
                                                     R"("pretty_number":"0800 000 0002","email":"bo@example.com")")));
  customers_->Refresh();
  Draw();
  Finish();
  EXPECT_TRUE(Shows("+2348000000001"));
  EXPECT_TRUE(Shows("0800 000 0002"));
  // The formatted number replaces the raw one in the list, while the first customer, who has no
  // formatted number, is shown with the raw one.
  EXPECT_FALSE(Shows("+2348000000002"));
  OpenDetail(1);
  EXPECT_TRUE(Shows("0800 000 0002"));
  EXPECT_TRUE(Shows("bo@example.com"));
  EXPECT_FALSE(Shows("—"));
}

TEST_F(CustomersPanelTest, AnUnreadableCustomerIsLeftOutAndAnUnreadableCreditOnlyHidden) {
  // Bola's order count is a text, which costs the whole record. Chi's credit is an object, which
  // costs the credit alone. Dayo has no credit field, which is not an error.
  ServeCustomers(R"({"count":4,"results":[)" + CustomerJson("1", "Ada", R"(,"store_credit":"5.00")") + "," +
                 CustomerJson("2", "Bola", R"(,"total_orders":"many")") + "," +
                 CustomerJson("3", "Chi", R"(,"store_credit":{"amount":"5"})") + "," + CustomerJson("4", "Dayo") +
                 "]}");
  Open();
  std::vector<std::string> names;
  for (const Customer& customer : CP::Rows(*customers_)) names.push_back(customer.DisplayName + "=" + customer.StoreCredit);
  EXPECT_EQ(names, (std::vector<std::string>{"Ada=5.00", "Chi=", "Dayo="}));
  const auto left_out = log_.WithMessage("unreadable list record left out");
  // One entry for Bola and, below, one for Chi; Dayo's absent credit is not logged.
  ASSERT_EQ(left_out.size(), 1u);
  EXPECT_NE(left_out[0].find(R"("id":"2")"), std::string::npos) << left_out[0];
  const auto kept = log_.WithMessage("list record kept with unreadable fields unknown");
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_NE(kept[0].find(R"("id":"3")"), std::string::npos) << kept[0];
}

TEST_F(CustomersPanelTest, DetailRefreshKeepsTheSelectionByIdText) {
  // The two IDs differ in their last digit and exceed 64 bits. Read as floating-point numbers they
  // would be equal, and the wrong customer could be taken for the selected one.
  constexpr std::string_view kBig = "123456789012345678901234567890";
  ServeCustomers(fmt::format(R"({{"count":2,"results":[{},{}]}})", CustomerJson("123456789012345678901234567891", "Other"),
                             CustomerJson(kBig, "Ada")));
  Open();
  OpenDetail(1);
  EXPECT_EQ(CP::Selected(*customers_)->ID, kBig);

  // Ada moves from the second row to the first, so a selection kept by row number would now show
  // the other customer.
  ServeCustomers(fmt::format(R"({{"count":2,"results":[{},{}]}})", CustomerJson(kBig, "Ada Renamed"),
                             CustomerJson("123456789012345678901234567891", "Other")));
  Click(CP::DetailRefresh(*customers_));
  EXPECT_TRUE(Shows("Refreshing…"));
  EXPECT_FALSE(Shows("Refresh")) << "no second load while one runs";
  Finish();
  EXPECT_TRUE(Shows("Ada Renamed"));

  // This page holds just the customer with ID 1, so the selected one is not found on it.
  ServeCustomers(PageJson(1, 1));
  Click(CP::DetailRefresh(*customers_));
  Finish();
  EXPECT_EQ(CP::View(*customers_), "detail");
  EXPECT_TRUE(Shows("Ada Renamed")) << "not on the page: the copy stays";

  Click(CP::Back(*customers_));
  EXPECT_EQ(CP::View(*customers_), "list");
  EXPECT_FALSE(CP::Selected(*customers_).has_value());
}

TEST_F(CustomersPanelTest, ListRefreshLoadsAgainWhileALoadRuns) {
  Open();
  // The second click comes while the first load is still held. Both tasks are there because the
  // list's refresh does not look at the loading state.
  Click(CP::ListRefresh(*customers_));
  Click(CP::ListRefresh(*customers_));
  EXPECT_EQ(held_.Take().size(), 2u);
}

}  // namespace
}  // namespace qb::lookups_panel::testing
