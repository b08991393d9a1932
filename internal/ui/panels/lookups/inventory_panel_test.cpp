/*
 * Tests the inventory screen through drawn frames and recorded requests, and the stock label and
 * price functions directly. The fixture's helpers change the field or click a button, and Finish
 * then sees the started search through, so a test can look at the screen both before and after a
 * reply. Checks read the texts drawn, the query strings sent to the inventory path and, through
 * the probe, the panel's own state. The last test runs the held tasks itself to choose the order
 * in which they end.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "internal/ui/components/palette.h"
#include "internal/ui/panels/lookups/testing/lookup_fixture.h"

namespace qb::lookups_panel::testing {
namespace {

using IP = InventoryPanelProbe;

// The extra text goes straight after the name, so it must begin with a comma. ProductJson("Gum")
// gives {"id":"p-Gum","name":"Gum"}; the doubled braces in the format are literal ones.
std::string ProductJson(std::string_view name, std::string_view extra = "") {
  return fmt::format(R"({{"id":"p-{0}","name":"{0}"{1}}})", name, extra);
}

TEST(StockLabelTest, ByStockTextAndOnDemand) {
  // The cases sit around two limits. Stock above zero but below 5 is a warning, even "0.5", which
  // is cut to "0 left"; from 5 on it is available. Text that can't be read as an amount counts as
  // zero, and on demand wins whatever the stock.
  const struct {
    std::string stock;
    bool onDemand;
    StockLabel label;
  } cases[] = {
      {"4.9", false, {"4 left", components::StatusWarning}},
      {"0.5", false, {"0 left", components::StatusWarning}},
      {"1", false, {"1 left", components::StatusWarning}},
      {"5", false, {"5 available", components::StatusSuccess}},
      {"5.00", false, {"5 available", components::StatusSuccess}},
      {"1,200", false, {"1200 available", components::StatusSuccess}},
      {"₦ 12", false, {"12 available", components::StatusSuccess}},
      {"123456789012345678901234567890.7", false, {"123456789012345678901234567890 available", components::StatusSuccess}},
      {"0", false, {"Out of Stock", components::StatusDanger}},
      {"-3", false, {"Out of Stock", components::StatusDanger}},
      {"", false, {"Out of Stock", components::StatusDanger}},
      {"lots", false, {"Out of Stock", components::StatusDanger}},
      {"0", true, {"On Demand", components::StatusSuccess}},
      {"4", true, {"On Demand", components::StatusSuccess}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StockLabelFor({.AvailStock = c.stock, .OnDemand = c.onDemand}), c.label) << c.stock << " " << c.onDemand;
  }
}

class InventoryPanelTest : public LookupTest {
 protected:
  // The base must be set up first, because the panel is built from its module and host. screen_ is
  // a plain pointer to the panel, and inventory_ keeps the panel alive.
  void SetUp() override {
    LookupTest::SetUp();
    inventory_ = NewInventoryPanel(module_, Host(), log_.Logger());
    screen_ = inventory_.get();
  }
  void TearDown() override {
    inventory_.reset();
    LookupTest::TearDown();
  }
  // The first frame starts the initial load, since needsLoad_ begins as true.
  void Open() {
    Draw();
    Finish();
  }
  // Draws one frame so that handleInput sees the new text; the search is left under way until the
  // test finishes it.
  void Search(const std::string& text) {
    IP::Search(*inventory_).Editor.SetText(text);
    Draw();
  }
  std::string LastQuery() const {
    auto queries = QueriesTo(kInventoryPath);
    return queries.empty() ? std::string("<none>") : queries.back();
  }

  std::shared_ptr<InventoryPanel> inventory_;
};

TEST_F(InventoryPanelTest, QueryComesBeforeTheStockFilterAndIsEscaped) {
  Open();
  EXPECT_EQ(LastQuery(), "page_size=50");
  EXPECT_TRUE(Shows("Find a product"));
  const struct {
    std::string typed;
    std::size_t pill;
    std::string query;
  } cases[] = {
      {"cola", 2, "page_size=50&query=cola&stock_status=low_stock"},
      {"diet cola", 1, "page_size=50&query=diet+cola&stock_status=in_stock"},
      {"a&stock_status=x#", 3, "page_size=50&query=a%26stock_status%3Dx%23&stock_status=out_of_stock"},
      {"Café", 0, "page_size=50&query=Caf%C3%A9"},
      {"", 3, "page_size=50&stock_status=out_of_stock"},
  };
  // State carries over between cases: the text is first searched with the previous case's filter,
  // and the pill click then sends the query that is compared. The "a&stock_status=x#" case shows
  // that typed separators are escaped and can't add a parameter.
  for (const auto& c : cases) {
    Search(c.typed);
    Finish();
    Click(IP::Pill(*inventory_, c.pill));
    Finish();
    EXPECT_EQ(LastQuery(), c.query) << c.typed;
  }
  // The pill already chosen searches again.
  const std::size_t sent = QueriesTo(kInventoryPath).size();
  Click(IP::Pill(*inventory_, 3));
  Finish();
  EXPECT_EQ(QueriesTo(kInventoryPath).size(), sent + 1);
}

TEST_F(InventoryPanelTest, RefreshSearchesTheEmptyTextWhileTheFieldKeepsItsText) {
  Open();
  Click(IP::Pill(*inventory_, 2));
  Finish();
  Search("cola");
  Finish();
  // Refresh drops the text from one search but keeps the filter. The field and lastQuery_ both
  // still hold "cola", so the next Draw sends nothing, while the refresh button searches for
  // "cola" again.
  inventory_->Refresh();
  Draw();
  Finish();
  EXPECT_EQ(LastQuery(), "page_size=50&stock_status=low_stock");
  EXPECT_EQ(IP::Search(*inventory_).Text(), "cola");
  const std::size_t sent = QueriesTo(kInventoryPath).size();
  Draw();
  EXPECT_EQ(QueriesTo(kInventoryPath).size(), sent) << "no search until something changes";
  Click(IP::Refresh(*inventory_));
  Finish();
  EXPECT_EQ(LastQuery(), "page_size=50&query=cola&stock_status=low_stock");
}

TEST_F(InventoryPanelTest, RowsShowPriceFallbackBarcodeAndStockLabel) {
  // Fanta has an empty price, so its raw price is shown, and its stock is a JSON number where the
  // others are strings. Pie has no stock but is on demand.
  ServeInventory(ProductJson("Cola", R"(,"price":"1200.00","barcode":"5012345678900","available_stock":"4.9")") + "," +
                 ProductJson("Fanta", R"(,"price":"","raw_price":"350","available_stock":1200)") + "," +
                 ProductJson("Pie", R"(,"available_stock":"0","on_demand":true)") + "," +
                 ProductJson("Gum", R"(,"available_stock":"-1")"));
  Open();
  for (std::string_view text : {"Cola", "₦1,200.00", "5012345678900", "4 left", "Fanta", "₦350", "1200 available",
                                "Pie", "On Demand", "Gum", "Out of Stock"}) {
    EXPECT_TRUE(Shows(text)) << text;
  }
  EXPECT_EQ(ProductPrice({}, "NGN"), "") << "no price at all leaves the line empty";
}

TEST_F(InventoryPanelTest, AnUnreadableProductIsLeftOutAndTheOthersShow) {
  // Broken has a string where a boolean is expected, and Pie an object where the price should be a
  // scalar. Each costs its own record and one log entry, not the whole reply.
  ServeInventory(ProductJson("Cola") + "," + ProductJson("Broken", R"(,"enabled":"yes")") + "," +
                 ProductJson("Pie", R"(,"price":{"amount":1})") + "," + ProductJson("Gum"));
  Open();
  std::vector<std::string> names;
  for (const invProduct& product : IP::Rows(*inventory_)) names.push_back(product.Name);
  EXPECT_EQ(names, (std::vector<std::string>{"Cola", "Gum"}));
  const auto logged = log_.WithMessage("unreadable list record left out");
  ASSERT_EQ(logged.size(), 2u);
  EXPECT_NE(logged[0].find(R"("id":"p-Broken")"), std::string::npos) << logged[0];
  EXPECT_NE(logged[1].find(R"("id":"p-Pie")"), std::string::npos) << logged[1];
}

TEST_F(InventoryPanelTest, TheTwoEmptyStates) {
  ServeInventory("");
  Open();
  EXPECT_TRUE(Shows("Find a product"));
  EXPECT_TRUE(Shows("Search by name, SKU, or barcode, or choose a stock filter."));
  Search("zzz");
  Finish();
  EXPECT_TRUE(Shows("No matching products"));
  EXPECT_TRUE(Shows("Try a broader search or a different stock filter."));
  Search("");
  Finish();
  // With the text empty again, a chosen filter alone is enough to count as a search, so the "no
  // match" wording stays.
  Click(IP::Pill(*inventory_, 1));
  Finish();
  EXPECT_TRUE(Shows("No matching products"));
}

TEST_F(InventoryPanelTest, FailuresShowTheirBannerAndKeepTheRows) {
  ServeInventory(ProductJson("Cola"));
  Open();
  // The cases cover two error statuses, a 200 reply whose "results" isn't a list, and a 200 reply
  // that isn't JSON. Cola stays in the rows through all of them.
  const struct {
    int status;
    std::string body;
  } failures[] = {{403, R"({"detail":"no"})"}, {502, "bad gateway"}, {200, R"({"results":{}})"}, {200, "]"}};
  for (const auto& f : failures) {
    SCOPED_TRACE(f.body);
    server_->Script("GET", kInventoryPath, {Json(f.status, f.body)});
    Click(IP::Refresh(*inventory_));
    EXPECT_TRUE(Shows("Searching..."));
    Finish();
    EXPECT_TRUE(Shows("Inventory unavailable"));
    EXPECT_TRUE(Shows("Cola"));
    const auto& items = driver_->Record().items;
    EXPECT_TRUE(std::any_of(items.begin(), items.end(), [](const toolkit::DrawnItem& item) {
      return item.text.starts_with("Search failed: ");
    }));
  }
  // With staff_ cleared there is no store to search, so the click brings up a message and sends no
  // request.
  staff_->Clear();
  const std::size_t before = QueriesTo(kInventoryPath).size();
  Click(IP::Refresh(*inventory_));
  Finish();
  EXPECT_EQ(QueriesTo(kInventoryPath).size(), before);
  EXPECT_TRUE(Shows("No store selected"));
  EXPECT_TRUE(Shows("Cola"));
}

TEST_F(InventoryPanelTest, OnlyTheNewestTextIsShownWhicheverFinishesLast) {
  // The reply is named after the query it answers, so the row shown tells which search it came
  // from.
  server_->On("GET", kInventoryPath, [](const fakes::RecordedRequest& r) {
    return Json(200, R"({"results":[)" + ProductJson(r.query.find("query=ab") != std::string::npos ? "AB" : "A") + "]}");
  });
  Open();
  for (bool newestFirst : {true, false}) {
    SCOPED_TRACE(newestFirst ? "newest first" : "oldest first");
    Search("a");
    Search("ab");
    std::vector<clock::Task> held = held_.Take();
    ASSERT_EQ(held.size(), 2u);
    held[newestFirst ? 1 : 0]();
    Draw();
    // If the newest ran first, its outcome has ended the loading. If the older one ran first, its
    // outcome is dropped and the panel still waits.
    EXPECT_EQ(IP::Loading(*inventory_), !newestFirst);
    held[newestFirst ? 0 : 1]();
    Draw();
    EXPECT_FALSE(IP::Loading(*inventory_));
    ASSERT_EQ(IP::Rows(*inventory_).size(), 1u);
    EXPECT_EQ(IP::Rows(*inventory_)[0].Name, "AB");
    // The empty search puts "A" back in the rows, so "AB" in the second round must come from that
    // round.
    Search("");
    Finish();
  }
}

}  // namespace
}  // namespace qb::lookups_panel::testing
