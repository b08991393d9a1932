/*
 * Runs the order history panel in a headless window against a scripted backend and checks the
 * drawn texts, the queries sent and the panel's own state, which is read through a probe. Work the
 * panel starts waits in the `held_` runner until a test runs it, so a test decides when, and in
 * which order, replies arrive. A usual step is a click, `Finish()` to run the held work and bring
 * its outcome to the screen, then the expectations. Replies have to be scripted before the held
 * request runs, not before the click. Derived fixtures add a receipt spooler for reprints and a
 * helper that confirms a void.
 */
#include "internal/ui/panels/orders/orders_panel.h"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "internal/modules/checkout/voids/requests/void_manager.h"
#include "internal/modules/print/jobs/receipt_job_repo.h"
#include "internal/modules/print/jobs/receipt_spooler.h"
#include "internal/modules/print/printer_repo.h"
#include "internal/modules/print/testing/ledger.h"
#include "internal/ui/components/palette.h"
#include "internal/ui/panels/lookups/testing/lookup_fixture.h"
#include "internal/ui/panels/orders/order_texts.h"
#include "internal/ui/panels/orders/testing/orders_probe.h"
#include "internal/ui/panels/register/voids/testing/void_probe.h"
#include "internal/ui/panels/register/voids/testing/void_sales.h"

namespace qb::orders_panel {
namespace {

using connect::testing::Json;
using ::testing::ElementsAre;
using Orders = OrdersPanelProbe;
using Dialog = register_panel::VoidDialogProbe;

// The list and a single order live under differently shaped paths, both for store 42; list queries
// are checked apart from the path.
constexpr const char* kListPath = "/v1/api/stores/42/orders/";

std::string OrderPath(std::string_view id) { return fmt::format("/v1/api/orders/42/order/{}/", id); }

// One row of a page as the backend lists it.
struct Row {
  // Has no default because it also makes the order number: `r41` is listed as `Nr41` and drawn as
  // `#Nr41`.
  std::string id;
  std::string status = "completed";
  // Raw JSON, spliced in without quotes, so a test can pass an object or the bare word `null`. The
  // same goes for `cashier`.
  std::string customer = R"({"id":1,"name":"Bola"})";
  std::string cashier = R"({"id":2,"display_name":"Ada L."})";
  // A full timestamp is drawn as date and minutes, `2026-03-04 09:15`; a test may also give a bare
  // date, which is drawn as it stands.
  std::string createdAt = "2026-03-04T09:15:00Z";
};

std::string RowJson(const Row& row) {
  // Doubled braces are fmt's escape for a literal one. Status and time are put inside quotes here,
  // customer and cashier are not. Nothing is escaped, so values must not contain quotes of their
  // own.
  return fmt::format(R"({{"id":"{}","order_number":"N{}","total_price":"2500.00","status":"{}","customer":{},)"
                     R"("created_by":{},"created_at":"{}"}})",
                     row.id, row.id, row.status, row.customer, row.cashier, row.createdAt);
}

// `count` is the total over all pages and need not match the rows given: 20 rows with a count of
// 61 stand for the first of four pages.
std::string PageJson(const std::vector<Row>& rows, std::int64_t count) {
  std::string results;
  // The comma goes in front of a row once something has been written, so one row, or none, still
  // gives valid JSON.
  for (const Row& row : rows) results += (results.empty() ? "" : ",") + RowJson(row);
  return fmt::format(R"({{"count":{},"results":[{}]}})", count, results);
}

// `n` rows numbered from `first`.
std::vector<Row> Rows(int n, int first = 1) {
  std::vector<Row> rows;
  // `Rows(2, 41)` gives `r41` and `r42`, which lets a test tell from the ids which page was
  // installed.
  for (int i = 0; i < n; ++i) rows.push_back({.id = fmt::format("r{}", first + i)});
  return rows;
}

// Order 1042, o-1 at the backend: two dishes, paid in cash, discounted.
std::string DetailJson(std::string status = "completed", std::string extra = "") {
  // `extra` lands after the cart and before the closing brace, so it must be empty or start with a
  // comma. The amounts fit together: item subtotals of 2000.00 and 1000.00 make 3000, less the
  // 500.00 discount is the 2500.00 total. The second item has no product on purpose, to reach the
  // fallback name.
  return fmt::format(
      R"({{"id":"o-1","order_number":"1042","status":"{}","created_at":"2026-03-04T09:15:00Z",)"
      R"("total_price":"2500.00","discount_amount":"500.00","notes":"No onions",)"
      R"("customer":{{"id":1,"name":"Bola","display_name":"Bola A.","phone_number":"+2348000000000"}},)"
      R"("created_by":{{"id":2,"display_name":"Ada L."}},)"
      R"("payments":[{{"payment_method":{{"id":"cash","name":"Cash"}},"amount":"2500.00","status":"completed"}}],)"
      R"("cart":{{"id":"c-1","items":[{{"id":"i-1","product":{{"id":"p-1","name":"Jollof rice"}},"quantity":2,)"
      R"("item_price":"1000.00","subtotal":"2000.00"}},{{"id":"i-2","quantity":"1.5","item_price":"666.67",)"
      R"("subtotal":"1000.00"}}]}}{}}})",
      status, extra);
}

class OrdersTest : public lookups_panel::testing::LookupTest {
 protected:
  // Gives the tests a default backend of three listed orders and the order `o-1`; a test that
  // needs other replies scripts the same path again.
  void SetUp() override {
    LookupTest::SetUp();
    ServePage(Rows(3), 3);
    server_->Script("GET", OrderPath("o-1"), {Json(200, DetailJson())});
    Build();
  }
  // The panel goes first because it holds references to the window and the task runner, which
  // belong to the base fixture.
  void TearDown() override {
    orders_.reset();
    LookupTest::TearDown();
  }
  // A new panel starts on page 1 with no filter and nothing loaded, so tests call this between
  // cases to drop earlier state. `screen_` is a plain pointer to the panel the fixture draws and
  // must be set again whenever the panel is replaced.
  void Build() {
    orders_ = NewOrdersPanel(module_, {.window = driver_.get(), .tasks = &held_, .clock = &driver_->Steady()},
                             log_.Logger());
    screen_ = orders_.get();
  }
  // A window `widthDp` wide.
  void Resize(int widthDp) {
    // The panel keeps a reference to its window, so a new driver needs a new panel. At density 1 a
    // dp is one pixel, and drawn rectangles can be compared with dp widths directly.
    driver_ = toolkit::testing::Headless::New({.sizeDp = {widthDp, 800}, .density = 1});
    Build();
  }
  void ServePage(const std::vector<Row>& rows, std::int64_t count) {
    // The reply does not depend on the query: the same rows come back whatever offset or filter is
    // asked for. Tests that must tell pages apart install a handler instead.
    server_->Script("GET", kListPath, {Json(200, PageJson(rows, count))});
  }
  // The order shown after it was opened and its request run.
  void ShowOrder(std::string_view id = "o-1") {
    // The first frame starts the list request; finishing it before the order is opened leaves the
    // detail request as the one being waited for.
    Draw();
    Finish();
    orders_->OpenOrder(std::string(id));
    Finish();
  }
  std::vector<std::string> RowIDs() const {
    std::vector<std::string> ids;
    for (const checkout::OrderSummary& row : Orders::Rows(*orders_)) ids.push_back(row.ID);
    return ids;
  }
  toolkit::Color ColorOf(std::string_view text) const {
    const toolkit::DrawnItem* item = DrawnText(text);
    // A missing text fails the test here, and the default colour returned below avoids reading
    // through a null item so that the remaining checks still run.
    EXPECT_NE(item, nullptr) << text;
    return item == nullptr ? toolkit::Color{} : item->color;
  }

  std::shared_ptr<OrdersPanel> orders_;
};

TEST_F(OrdersTest, EachFilterAndPageAsksForItsPage) {
  Draw();
  Draw();
  EXPECT_THAT(QueriesTo(kListPath), ElementsAre()) << "the request waits in the runner";
  EXPECT_EQ(held_.Held(), 1u) << "a second frame during the load starts none";
  Finish();
  // With a total of 61 there are four pages, so Next can still be clicked on page 2 and again
  // later under the filters.
  ServePage(Rows(20), 61);
  Click(Orders::ListRefresh(*orders_));
  Finish();
  Click(Orders::Next(*orders_));
  Finish();
  Click(Orders::Next(*orders_));
  Finish();
  EXPECT_EQ(Orders::Page(*orders_), 3);
  Click(Orders::Filter(*orders_, 2));  // Pending, from page 3
  Finish();
  Click(Orders::Filter(*orders_, 2));  // the active pill reloads page 1
  Finish();
  Click(Orders::Next(*orders_));
  Finish();
  Click(Orders::Prev(*orders_));
  Finish();
  Click(Orders::Filter(*orders_, 1));
  Finish();
  Click(Orders::Filter(*orders_, 3));
  Finish();
  Click(Orders::Filter(*orders_, 0));
  Finish();
  // The offset is (page - 1) × 20, so page 3 asks for 40. Changing the filter starts at offset 0
  // again even from page 3, while Next and Previous keep the filter. The first pill sends no
  // status at all.
  EXPECT_THAT(QueriesTo(kListPath),
              ElementsAre("limit=20&offset=0", "limit=20&offset=0", "limit=20&offset=20", "limit=20&offset=40",
                          "limit=20&offset=0&status=pending", "limit=20&offset=0&status=pending",
                          "limit=20&offset=20&status=pending", "limit=20&offset=0&status=pending",
                          "limit=20&offset=0&status=completed", "limit=20&offset=0&status=draft",
                          "limit=20&offset=0"));
}

TEST_F(OrdersTest, PagerAroundItsThresholds) {
  struct Case {
    std::int64_t total;
    int page;
    bool pager, previous, next;
  };
  // The pager appears once the total exceeds one page of 20. Next depends on whether rows remain:
  // on page 2, 40 rows are covered, so a total of 21 is at its end and 41 is not.
  const Case cases[] = {
      {20, 1, false, false, false},
      {21, 1, true, false, true},
      {21, 2, true, true, false},
      {41, 2, true, true, true},
  };
  for (const Case& c : cases) {
    ServePage(Rows(c.page == 1 ? 20 : static_cast<int>(c.total - 20)), c.total);
    // Paging starts from page 1 in each case, so the panel is built again and then clicked forward
    // `page - 1` times.
    Build();
    Draw();
    Finish();
    for (int page = 1; page < c.page; ++page) {
      Click(Orders::Next(*orders_));
      Finish();
    }
    const std::string label = fmt::format("Page {}", c.page);
    EXPECT_EQ(Shows(label), c.pager) << c.total << " on page " << c.page;
    EXPECT_EQ(Shows("← Previous"), c.previous) << c.total << " on page " << c.page;
    EXPECT_EQ(Shows("Next →"), c.next) << c.total << " on page " << c.page;
  }
}

TEST_F(OrdersTest, AFailedPageKeepsThePagerAndTheNextOneClearsTheBanner) {
  ServePage(Rows(20), 45);
  Draw();
  Finish();
  Click(Orders::Next(*orders_));
  Finish();
  // From here the list path answers with a server error. The refresh asks for page 2 again, the
  // page that was on screen.
  server_->Script("GET", kListPath, {Json(500, R"({"detail":"boom"})")});
  Click(Orders::ListRefresh(*orders_));
  Finish();
  EXPECT_TRUE(Shows("Orders unavailable"));
  // Rows and their buttons are emptied together; a button left over would open an order that is no
  // longer listed.
  EXPECT_TRUE(Orders::Rows(*orders_).empty());
  EXPECT_EQ(Orders::RowButtons(*orders_), 0u);
  EXPECT_TRUE(Shows("No orders in this view"));
  EXPECT_TRUE(Shows("Page 2")) << "the page and the total stay";
  EXPECT_TRUE(Shows("Next →"));
  // The search is by prefix because the rest of the message comes from the order service and is
  // not fixed by this test.
  const auto& records = driver_->Record().items;
  EXPECT_TRUE(std::any_of(records.begin(), records.end(), [](const toolkit::DrawnItem& item) {
    return item.kind == toolkit::DrawnItem::Kind::kText && item.text.starts_with("list orders: ");
  })) << "the order service's text";

  // Page 3 of 45 orders holds the last five. Next can be clicked although no rows are shown,
  // because the total of 45 outlived the failure.
  ServePage(Rows(5, 21), 45);
  Click(Orders::Next(*orders_));
  Finish();
  EXPECT_FALSE(Shows("Orders unavailable"));
  EXPECT_EQ(RowIDs().size(), 5u);
  EXPECT_EQ(QueriesTo(kListPath).back(), "limit=20&offset=40");
}

TEST_F(OrdersTest, ShellRefreshWithTheDetailOpenReloadsPageOneBehindIt) {
  ServePage(Rows(20), 45);
  Draw();
  Finish();
  Click(Orders::Next(*orders_));
  Finish();
  orders_->OpenOrder("o-1");
  Finish();
  orders_->Refresh();
  // `Refresh()` leaves the reload to the next frame, so without this draw there would be no held
  // request for `Finish()` to run.
  Draw();
  EXPECT_TRUE(Orders::ShowDetail(*orders_));
  ASSERT_TRUE(Orders::Detail(*orders_));
  EXPECT_TRUE(Shows("#1042"));
  Finish();
  EXPECT_EQ(Orders::Page(*orders_), 1);
  EXPECT_EQ(QueriesTo(kListPath).back(), "limit=20&offset=0");
  EXPECT_TRUE(Shows("#1042")) << "the order stays on screen";
}

TEST_F(OrdersTest, OutcomesFinishedOutOfOrderLeaveTheNewestOnScreen) {
  // Answers by the offset asked for, two rows per page: offset 0 gives `r1` and `r2`, offset 40
  // gives `r41` and `r42`. The ids on screen then show whose reply was used.
  server_->On("GET", kListPath, [](const fakes::RecordedRequest& request) {
    // Skips the seven characters of `offset=`; `std::stoi` stops at the first character that is
    // not a digit, so a status parameter after the number does no harm.
    const int offset = std::stoi(request.query.substr(request.query.find("offset=") + 7));
    return Json(200, PageJson(Rows(2, offset + 1), 61));
  });
  Draw();
  Finish();
  // Two clicks with no work run in between: Next stays usable during a load, and both requests are
  // now held, page 2 at index 0 and page 3 at index 1.
  Click(Orders::Next(*orders_));
  Click(Orders::Next(*orders_));
  ASSERT_EQ(held_.Held(), 2u);
  held_.RunAt(1);  // page 3 first
  held_.RunAt(0);  // then page 2, which nobody wants any more
  Draw();
  EXPECT_EQ(Orders::Page(*orders_), 3);
  EXPECT_THAT(RowIDs(), ElementsAre("r41", "r42"));
  // Loading ends when the requests still running reach zero, so the dropped reply has to be
  // counted as finished too; otherwise the panel would stay in its loading state.
  EXPECT_FALSE(Orders::Loading(*orders_)) << "both requests have ended";
  EXPECT_TRUE(Shows("#Nr41"));

  // The same for a filter changed while a page loads.
  Click(Orders::Filter(*orders_, 1));
  // Moves to page 2 of the new filter before its page 1 has arrived; the total of 61 from the
  // previous list still allows it. Index 0 is then the outdated page 1 request.
  Click(Orders::Next(*orders_));
  held_.RunAt(0);
  Draw();
  EXPECT_TRUE(Orders::Loading(*orders_)) << "the wanted page is still loading";
  EXPECT_THAT(RowIDs(), ElementsAre("r41", "r42"));
  Finish();
  EXPECT_THAT(RowIDs(), ElementsAre("r21", "r22"));
  EXPECT_FALSE(Orders::Loading(*orders_));

  server_->Script("GET", OrderPath("o-2"), {Json(200, R"({"id":"o-2","order_number":"1043","status":"pending"})")});
  orders_->OpenOrder("o-1");
  orders_->OpenOrder("o-2");
  // The later opening, `o-2`, is answered and drawn first. The reply for `o-1` comes after it and
  // must not replace it.
  held_.RunAt(1);
  Draw();
  held_.RunAt(0);
  Draw();
  ASSERT_TRUE(Orders::Detail(*orders_));
  EXPECT_EQ(Orders::Detail(*orders_)->ID, "o-2");
  EXPECT_FALSE(Orders::DetailLoading(*orders_));

  // Reopening the same order drops the earlier opening's reply too.
  orders_->OpenOrder("o-2");
  // Both openings carry the same id, so the id cannot tell them apart; the opening's generation
  // does. Running index 0 ends the earlier one, whose reply is dropped although it is for the
  // right order.
  orders_->OpenOrder("o-2");
  held_.RunAt(0);
  Draw();
  EXPECT_FALSE(Orders::Detail(*orders_)) << "the newest opening is still loading";
  EXPECT_TRUE(Shows("Loading order…"));
  Finish();
  EXPECT_TRUE(Orders::Detail(*orders_));

  // A reply after going back is dropped.
  orders_->OpenOrder("o-1");
  Click(Orders::Back(*orders_));
  Finish();
  EXPECT_FALSE(Orders::ShowDetail(*orders_));
  EXPECT_FALSE(Orders::Detail(*orders_));
  EXPECT_FALSE(Orders::DetailLoading(*orders_));
}

TEST_F(OrdersTest, RowsNameCustomerCashierStatusAndTime) {
  // The four rows cover the name line's combinations: both names, neither, a customer with an
  // empty name, and a cashier with an empty name. An empty name counts the same as a missing one,
  // and a missing customer becomes `Walk-in`.
  ServePage({{.id = "a", .status = "COMPLETED"},
             {.id = "b", .status = "awaiting_payment", .customer = "null", .cashier = "null"},
             {.id = "c", .status = "on_hold", .customer = R"({"id":3,"name":""})",
              .cashier = R"({"id":2,"display_name":"Ada L."})", .createdAt = "2026-03-04"},
             {.id = "d", .status = "cancelled", .cashier = R"({"id":2,"display_name":""})"}},
            4);
  Draw();
  Finish();
  EXPECT_TRUE(Shows("#Na"));
  EXPECT_TRUE(Shows("Bola · Ada L."));
  EXPECT_TRUE(Shows("Walk-in"));
  EXPECT_TRUE(Shows("Walk-in · Ada L."));
  EXPECT_TRUE(Shows("Bola"));
  EXPECT_TRUE(Shows("2026-03-04 09:15"));
  EXPECT_TRUE(Shows("2026-03-04"));
  EXPECT_TRUE(Shows("₦2,500.00"));
  EXPECT_FALSE(Shows("No orders in this view"));
  struct Badge {
    const char* label;
    std::uint32_t color;
  };
  // Labels get a capital first letter and lower case after it, with underscores kept: `COMPLETED`
  // becomes `Completed` and `on_hold` becomes `On_hold`.
  for (const Badge& badge : {Badge{"Completed", 0x10B981}, Badge{"Awaiting_payment", 0xF59E0B},
                             Badge{"On_hold", 0x3B82F6}, Badge{"Cancelled", 0xEF4444}}) {
    EXPECT_EQ(ColorOf(badge.label), toolkit::Rgb(badge.color)) << badge.label;
  }

  // Row index 1 is order `b`, so the click must lead to exactly one request for that id. What the
  // reply holds does not matter here.
  Click(*Orders::Row(*orders_, 1));
  EXPECT_TRUE(Orders::ShowDetail(*orders_));
  EXPECT_TRUE(Shows("Loading order…"));
  Finish();
  EXPECT_EQ(RequestsTo(OrderPath("b")).size(), 1u);
}

TEST_F(OrdersTest, TheDetailViewsFourStates) {
  server_->Script("GET", OrderPath("gone"), {Json(404, R"({"detail":"Not found."})")});
  Draw();
  Finish();
  orders_->OpenOrder("");
  EXPECT_FALSE(Orders::ShowDetail(*orders_)) << "an empty id is ignored";

  orders_->OpenOrder("gone");
  EXPECT_TRUE(Orders::ShowDetail(*orders_)) << "at once, before the reply";
  Draw();
  EXPECT_TRUE(Shows("Loading order…"));
  Finish();
  EXPECT_TRUE(Shows("Couldn't open this order"));
  EXPECT_TRUE(Shows("Try Again"));
  EXPECT_TRUE(Shows("← Back to Orders"));
  // The retry asks for the same order again, so the path now gets a reply that succeeds; the two
  // requests counted below are the failed one and this one.
  server_->Script("GET", OrderPath("gone"), {Json(200, "{}")});
  Click(Orders::Retry(*orders_));
  Finish();
  EXPECT_EQ(RequestsTo(OrderPath("gone")).size(), 2u);
  EXPECT_TRUE(Shows("#")) << "an empty body is an order without a number";

  // The replies above end in an error or an order, so the remaining state, an opening with neither
  // and no load running, is staged through the probe.
  Orders::StageOpening(*orders_, "gone", false, "");
  Draw();
  EXPECT_TRUE(Shows("This order is no longer available"));
  Click(Orders::Back(*orders_));
  EXPECT_FALSE(Orders::ShowDetail(*orders_));
  EXPECT_TRUE(Shows("Orders"));
}

TEST_F(OrdersTest, TheShownOrdersCards) {
  Resize(1000);  // one column, so that a row's right end is its own
  ShowOrder();
  EXPECT_TRUE(Shows("#1042"));
  EXPECT_EQ(ColorOf("#1042"), components::BrandPrimary);
  EXPECT_TRUE(Shows("Completed"));
  EXPECT_TRUE(Shows("Jollof rice"));
  EXPECT_TRUE(Shows("Unknown")) << "an item without a product";
  EXPECT_TRUE(Shows("2 × ₦1,000.00"));
  EXPECT_TRUE(Shows("1.5 × ₦666.67"));
  // The items' own subtotals are added, 2000.00 + 1000.00, rather than quantity times price, which
  // would give 1000.005 for the second item.
  EXPECT_EQ(RowValue("Subtotal"), "₦3,000") << "the items' sum, whose text differs from the total's";
  EXPECT_EQ(RowValue("Discount"), "-₦500.00");
  EXPECT_EQ(ColorOf("Discount"), components::StatusSuccess);
  EXPECT_EQ(RowValue("Total"), "₦2,500.00");
  EXPECT_TRUE(Shows("NOTES"));
  EXPECT_TRUE(Shows("No onions"));
  EXPECT_TRUE(Shows("Bola A."));
  EXPECT_TRUE(Shows("+2348000000000"));
  EXPECT_EQ(RowValue("Cash  ·  Completed"), "₦2,500.00");
  EXPECT_TRUE(Shows("Ada L."));
  // Counts the cart's lines, not the quantities: 2 and 1.5 units are still two items.
  EXPECT_EQ(RowValue("Items"), "2");

  // Odd rows, counted from 1, on the subtle surface.
  const toolkit::DrawnItem* first = DrawnText("Jollof rice");
  const toolkit::DrawnItem* second = DrawnText("Unknown");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  // Finds the row background behind a text: a rounded fill in the subtle colour that covers the
  // text's full height and starts at or left of it.
  auto tintedUnder = [&](const toolkit::DrawnItem& text) {
    const toolkit::Color subtle = components::PaletteFor(driver_->theme()).SurfaceSubtle;
    const auto& items = driver_->Record().items;
    return std::any_of(items.begin(), items.end(), [&](const toolkit::DrawnItem& item) {
      return item.kind == toolkit::DrawnItem::Kind::kRoundedFill && item.color == subtle &&
             item.rect.y0 <= text.rect.y0 && item.rect.y1 >= text.rect.y1 && item.rect.x0 <= text.rect.x0;
    });
  };
  EXPECT_TRUE(tintedUnder(*first));
  EXPECT_FALSE(tintedUnder(*second));
}

TEST_F(OrdersTest, CardsLeaveOutWhatTheOrderLacks) {
  struct Case {
    std::string json;
    std::vector<std::string> shown;
    std::vector<std::string> absent;
  };
  // Subtotal and discount are judged by their text, not their value. A subtotal of `25` is left
  // out beside a total of `25` but shown beside `25.00`; a discount of `0.00` is left out while
  // `0.000` is drawn. Notes made of spaces count as none, and an item subtotal that is not a
  // number leaves the subtotal line out without affecting the total.
  const std::vector<Case> cases = {
      {R"({"id":"o-1","order_number":"1","total_price":"25","notes":"  ","discount_amount":"0.00"})",
       {"No items on this order", "Walk-in customer"},
       {"NOTES", "PAYMENT", "Subtotal", "Discount", "Cashier"}},
      {R"({"id":"o-1","order_number":"1","total_price":"25","discount_amount":"0.000",)"
       R"("cart":{"items":[{"subtotal":"25"}]},"payments":[{"amount":"25"}]})",
       {"PAYMENT", "Discount"},
       {"Subtotal", "No items on this order"}},
      {R"({"id":"o-1","order_number":"1","total_price":"25.00","cart":{"items":[{"subtotal":"25"}]},)"
       R"("customer":{"name":"Bola"}})",
       {"Subtotal", "Bola"},
       {"Walk-in customer"}},
      {R"({"id":"o-1","order_number":"1","total_price":"25","cart":{"items":[{"subtotal":"x"}]}})",
       {"Total"},
       {"Subtotal"}},
  };
  for (const Case& c : cases) {
    server_->Script("GET", OrderPath("o-1"), {Json(200, c.json)});
    Build();
    ShowOrder();
    for (const std::string& text : c.shown) EXPECT_TRUE(Shows(text)) << text << " in " << c.json;
    for (const std::string& text : c.absent) EXPECT_FALSE(Shows(text)) << text << " in " << c.json;
  }
  // The last case is still on screen, with one item in its cart.
  EXPECT_EQ(RowValue("Items"), "1");
}

TEST_F(OrdersTest, TwoColumnsFromTheWidthThreshold) {
  // 1040 is the first width with two columns and 1039 the last with one, so the pair pins the
  // threshold to the dp.
  for (const int width : {1040, 1039}) {
    Resize(width);
    ShowOrder();
    const toolkit::DrawnItem* items = DrawnText("Items");
    const toolkit::DrawnItem* customer = DrawnText("CUSTOMER");
    ASSERT_NE(items, nullptr);
    ASSERT_NE(customer, nullptr);
    if (width == 1040) {
      // The first item drawn gives the view's left edge; a customer card more than 500 dp right of
      // it can only be in the second column.
      EXPECT_GT(customer->rect.x0, driver_->Record().items.front().rect.x0 + 500) << "beside the items";
      EXPECT_LT(customer->rect.y0, DrawnText("No onions")->rect.y0);
    } else {
      EXPECT_GT(customer->rect.y0, DrawnText("No onions")->rect.y0) << "under the notes";
      EXPECT_LT(customer->rect.x0, 200);
    }
  }
}

class OrdersReprintTest : public OrdersTest {
 protected:
  // The module gets a plain pointer to the spooler, which this fixture owns. Having a spooler is
  // what lets a reprint reach the queue instead of reporting that the receipt service is not
  // ready.
  void BeforeStart(checkout::Module& module) override {
    jobs_ = std::make_unique<print::ReceiptJobRepo>(*db_, *clock_);
    printers_ = std::make_unique<print::PrinterRepo>(*db_, *clock_);
    spooler_ = std::make_unique<print::ReceiptSpooler>(*jobs_, *printers_, printer_, nullptr, *bus_,
                                                       logging::Discard(), print::SpoolerConfig{},
                                                       print::DefaultReceiptConfig(), *clock_);
    module.SetReceiptSpooler(spooler_.get());
  }
  // The base teardown runs first, while the spooler the module was given still exists; the spooler
  // is released after it.
  void TearDown() override {
    OrdersTest::TearDown();
    spooler_.reset();
  }
  // The keys of the receipts queued, in order; the workers never run.
  std::vector<std::string> Queued() {
    std::vector<std::string> keys;
    auto rows = db_->Query(ctx_, "SELECT idempotency_key FROM receipt_jobs ORDER BY rowid");
    EXPECT_TRUE(rows);
    // A failed query is reported above, and the check on `rows` then yields an empty list instead
    // of reading from a missing result.
    while (rows && rows->Next()) {
      std::string key;
      EXPECT_TRUE(rows->Scan(key));
      keys.push_back(key);
    }
    return keys;
  }

  std::shared_ptr<print::testing::FakeBasicDriver> printer_ = std::make_shared<print::testing::FakeBasicDriver>();
  std::unique_ptr<print::ReceiptJobRepo> jobs_;
  std::unique_ptr<print::PrinterRepo> printers_;
  // Declared after the two repositories it refers to, so that it would also be destroyed before
  // them.
  std::unique_ptr<print::ReceiptSpooler> spooler_;
};

TEST_F(OrdersReprintTest, TheOrderAtTheClickIsTheOnePrinted) {
  ShowOrder();
  Click(Orders::Reprint(*orders_));
  // Leaves the order while its reprint is still held and opens another, so the task has to work
  // from the order as it was at the click and not from the one on screen when it runs.
  Click(Orders::Back(*orders_));
  server_->Script("GET", OrderPath("o-2"), {Json(200, R"({"id":"o-2","order_number":"1043"})")});
  orders_->OpenOrder("o-2");
  Finish();
  const std::vector<std::string> queued = Queued();
  ASSERT_EQ(queued.size(), 1u);
  EXPECT_TRUE(queued[0].starts_with("reprint-o-1-")) << queued[0];
  // The line arrives after the Back click above, since the task had not run yet, and so it shows
  // while `o-2` is open.
  EXPECT_EQ(Orders::ReprintLine(*orders_), std::pair(std::string("Customer receipt queued"), false));
  EXPECT_EQ(ColorOf("Customer receipt queued"), components::StatusSuccess);
  EXPECT_TRUE(log_.Has("reprint receipt requested"));
  EXPECT_TRUE(log_.Has("order receipt reprint submitted"));

  // A failure, then the station tickets' own line.
  staff_->Clear();
  // With the staff session cleared no store is selected, which makes the reprint fail inside the
  // task; the store is selected again before the station tickets are tried.
  Click(Orders::Reprint(*orders_));
  Finish();
  EXPECT_EQ(Orders::ReprintLine(*orders_), std::pair(std::string("Reprint failed: no store selected"), true));
  EXPECT_EQ(ColorOf("Reprint failed: no store selected"), components::StatusDanger);
  EXPECT_TRUE(log_.Has("failed to reprint order receipt"));
  SelectStore();
  Click(Orders::ReprintStation(*orders_));
  Finish();
  const auto [line, isErr] = Orders::ReprintLine(*orders_);
  // The exact wording is left open; the line must be there, must not be the receipt's failure text
  // and must be drawn.
  EXPECT_FALSE(line.empty());
  EXPECT_FALSE(line.starts_with("Reprint failed")) << line;
  EXPECT_TRUE(log_.Has("station tickets reprint submitted"));
  EXPECT_TRUE(Shows(line));

  Click(Orders::Back(*orders_));
  EXPECT_EQ(Orders::ReprintLine(*orders_), std::pair(std::string(), false)) << "only the back controls empty it";
}

TEST_F(OrdersTest, WithoutAReceiptServiceBothReprintsSaySo) {
  // States the precondition: this fixture sets no spooler, so the module has no receipt service.
  // If one were set up, the messages below would not apply.
  ASSERT_FALSE(module_->Receipt());
  ShowOrder();
  for (toolkit::Clickable* button : {&Orders::Reprint(*orders_), &Orders::ReprintStation(*orders_)}) {
    Click(*button);
    Finish();
    EXPECT_EQ(Orders::ReprintLine(*orders_),
              std::pair(std::string("Reprint unavailable: receipt service not ready"), true));
  }
  EXPECT_TRUE(log_.Has("receipt service not available for order reprint"));
  EXPECT_TRUE(log_.Has("receipt service not available for station reprint"));
  EXPECT_EQ(ColorOf("Reprint unavailable: receipt service not ready"), components::StatusDanger);
}

TEST_F(OrdersTest, VoidSaleOnlyWhereAVoidApplies) {
  struct Case {
    std::string status;
    std::string source;
    bool voidSale;
    bool hint;
  };
  // The status is compared without regard to case, as `Cancelled` shows. A marketplace sale that
  // could otherwise be voided gets the hint in place of the button; one already refunded gets
  // neither.
  const Case cases[] = {
      {"completed", "", true, false},          {"pending", "internal", true, false},
      {"draft", "", false, false},             {"Cancelled", "", false, false},
      {"refunded", "", false, false},          {"completed", "marketplace", false, true},
      {"refunded", "marketplace", false, false},
  };
  for (const Case& c : cases) {
    server_->Script("GET", OrderPath("o-1"),
                    {Json(200, DetailJson(c.status, fmt::format(R"(,"source_system":"{}")", c.source)))});
    Build();
    ShowOrder();
    EXPECT_EQ(Shows("Void sale"), c.voidSale) << c.status << " " << c.source;
    EXPECT_EQ(Shows("Use Reject in Incoming orders"), c.hint) << c.status << " " << c.source;
  }
  module_->UseVoids(nullptr);
  Build();
  ShowOrder();
  EXPECT_FALSE(Shows("Void sale")) << "without a void manager";
}

class OrdersVoidTest : public OrdersTest {
 protected:
  // Taps "Void sale", a reason and the confirm twice; the void is sent when
  // the held work runs.
  void ConfirmVoid() {
    Click(Orders::Void(*orders_));
    // An assertion that fails in a helper returns from the helper alone, so the calling test goes
    // on after it.
    ASSERT_TRUE(Orders::Dialog(*orders_).IsOpen());
    Draw();  // the dialog shows from the frame after the click
    Click(Dialog::Reason(Orders::Dialog(*orders_), "wrong_items"));
    Click(Dialog::Confirm(Orders::Dialog(*orders_)));
    Click(Dialog::Confirm(Orders::Dialog(*orders_)));
  }
};

TEST_F(OrdersVoidTest, ACompletedVoidReplacesTheShownOrder) {
  server_->Script("POST", register_panel::testing::kOrderVoidPath,
                  {Json(200, R"({"void":{"id":"v-1","status":"completed"}})")});
  // Two replies in order: the first answers the opening, the second the fetch that follows the
  // completed void. That second fetch is where the shown order's new status comes from.
  server_->Script("GET", OrderPath("o-1"), {Json(200, DetailJson()), Json(200, DetailJson("cancelled"))});
  ShowOrder();
  ConfirmVoid();
  held_.RunAll();
  Draw();
  Draw();
  // Confirm was clicked twice, yet exactly one void may reach the backend.
  EXPECT_EQ(RequestsTo(register_panel::testing::kOrderVoidPath).size(), 1u);
  ASSERT_TRUE(Orders::Detail(*orders_));
  EXPECT_EQ(Orders::Detail(*orders_)->Status, "cancelled");
  EXPECT_TRUE(Shows("Cancelled"));
  EXPECT_FALSE(Shows("Void sale"));
  EXPECT_TRUE(Shows("Order 1042 voided")) << "its card";
}

TEST_F(OrdersVoidTest, AFreshCopyIsDroppedAfterGoingBack) {
  server_->Script("POST", register_panel::testing::kOrderVoidPath,
                  {Json(200, R"({"void":{"id":"v-1","status":"completed"}})")});
  server_->Script("GET", OrderPath("o-1"), {Json(200, DetailJson()), Json(200, DetailJson("cancelled"))});
  ShowOrder();
  ConfirmVoid();
  // Ends the dialog by hand while the void is still held, so that the detail view's Back control
  // can be used before the void completes.
  Orders::Dialog(*orders_).Done(Orders::Dialog(*orders_).generation());
  Draw();
  Click(Orders::Back(*orders_));
  // The void and the fetch after it finish with the detail view already closed; the fresh copy
  // must not bring the order back.
  held_.RunAll();
  Draw();
  EXPECT_FALSE(Orders::Detail(*orders_));
  EXPECT_FALSE(Orders::ShowDetail(*orders_));
}

TEST_F(OrdersVoidTest, TheCardsListOnlyThisOrdersVoids) {
  server_->Script("POST", register_panel::testing::kOrderVoidPath,
                  {Json(200, R"({"void":{"id":"v-1","status":"pending_approval"}})")});
  // Requests the void through the module rather than the panel, so it exists before any order is
  // opened. It belongs to order 1042 and stays waiting for approval.
  ASSERT_TRUE(module_->Voids()->RequestOrderVoid(ctx_, "wrong_items", "", register_panel::testing::PaidSale()).Outcome);
  server_->Script("GET", OrderPath("o-2"), {Json(200, R"({"id":"o-2","order_number":"1043","status":"completed"})")});
  // Opens a different order first: the void of 1042 must neither show its card here nor take away
  // this order's own button.
  ShowOrder("o-2");
  EXPECT_FALSE(Shows("Waiting for approval · Order 1042"));
  EXPECT_TRUE(Shows("Void sale"));
  ShowOrder("o-1");
  EXPECT_TRUE(Shows("Waiting for approval · Order 1042"));
  EXPECT_FALSE(Shows("Void sale")) << "a void is under way";
}

}  // namespace
}  // namespace qb::orders_panel
