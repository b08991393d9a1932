/*
 * Drives the register panel through clicks, keys and a clock moved by hand, and checks the cards,
 * requests, log entries and feed state that follow. The fixture serves a small catalogue before
 * the panel opens, so each test starts with the first sync done. Tests about search order take the
 * waiting browse tasks out of held_ and run them themselves, in whatever order they need.
 * Elsewhere Settle lets the pending work finish before anything is checked.
 */
#include <gtest/gtest.h>

#include "internal/ui/panels/register/testing/register_fixture.h"

namespace qb::register_panel {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;

// The names overlap on purpose of the searches: "co" matches Cola, Coffee and Cocoa, "cola" only
// one, and "co" within category 4 leaves two. They are served out of alphabetical order, while the
// cards are expected sorted by name.
constexpr const char* kCatalogue = R"([
  {"id":"p1","name":"Cola","price":"2.50","barcode":"4006381333931","category_id":"3","available_stock":"8"},
  {"id":"p2","name":"Coffee","price":"4","barcode":"111","category_id":"4"},
  {"id":"p3","name":"Cocoa","price":"6","barcode":"222","category_id":"4"},
  {"id":"p4","name":"Tea","price":"3","barcode":"333","category_id":"4"}])";
// The IDs match the products' category_id. Behind "All products" they take positions 1 and 2, so
// position and ID differ.
constexpr const char* kCategories =
    R"([{"id":3,"name":"Cold","slug":"cold","child_ids":[]},{"id":4,"name":"Hot","slug":"hot","child_ids":[]}])";

class CatalogueSearchTest : public testing::RegisterTest {
 protected:
  // The catalogue has to be served before Open, because the first frame already syncs it.
  void SetUp() override {
    RegisterTest::SetUp();
    ServeCatalogue(kCatalogue, kCategories);
    Open();
  }
  std::vector<std::string> CategoryNames() {
    std::vector<std::string> names;
    for (const auto& c : testing::Probe::Categories(*panel_)) names.push_back(c.Name);
    return names;
  }
  // The index is the position in the panel's list, so 0 is "All products" and 2 is "Hot", whose ID
  // is 4.
  void ClickCategory(int index) {
    ClickArea(testing::Probe::CategoryButton(*panel_, index));
    Frame();
  }
  // Focuses the search field with a click, as a cashier would.
  void FocusSearch() {
    ClickArea(&testing::Probe::SearchField(*panel_).Editor);
    Frame();
  }
};

// SetUp has already opened the panel; the body only checks what that set off, including that the
// products were requested just once.
TEST_F(CatalogueSearchTest, TheFirstFrameSyncsTheCatalogueAndBrowsesAllProductsUnderTheCategories) {
  EXPECT_THAT(CategoryNames(), ElementsAre("All products", "Cold", "Hot"));
  EXPECT_THAT(Cards(), ElementsAre("Cocoa", "Coffee", "Cola", "Tea"));
  EXPECT_EQ(RequestsTo(kProductsPath).size(), 1u);
  EXPECT_TRUE(Shows("just now"));
  EXPECT_TRUE(log_.Has("checkout products synced"));
  EXPECT_TRUE(log_.Has("checkout customers preloaded"));
}

TEST_F(CatalogueSearchTest, FourKeystrokesSearchOnce300msAfterTheLast) {
  FocusSearch();
  for (const char* letter : {"c", "o", "l", "a"}) {
    Type(letter);
    // One millisecond short of the debounce: each letter arrives before the previous timer fires
    // and restarts it.
    driver_->Steady().Advance(299ms);
    EXPECT_TRUE(held_.Take().empty()) << "no search while typing";
  }
  EXPECT_TRUE(testing::Probe::Searching(*panel_));
  // Completes 299 + 1 = 300 ms since the last letter, so exactly one browse is due.
  driver_->Steady().Advance(1ms);
  std::vector<clock::Task> browses = held_.Take();
  ASSERT_EQ(browses.size(), 1u);
  browses[0]();
  Settle();
  EXPECT_THAT(Cards(), ElementsAre("Cola"));
}

TEST_F(CatalogueSearchTest, AResultOfAnOlderSlowerSearchIsNeverShown) {
  FocusSearch();
  Type("co");
  driver_->Steady().Advance(300ms);
  Type("la");
  driver_->Steady().Advance(300ms);
  std::vector<clock::Task> browses = held_.Take();
  ASSERT_EQ(browses.size(), 2u);
  // Runs the newer "cola" browse first, then the older "co" one, which would show three cards if
  // its generation were not checked.
  browses[1]();
  Settle();
  EXPECT_THAT(Cards(), ElementsAre("Cola"));
  browses[0]();
  Settle();
  EXPECT_THAT(Cards(), ElementsAre("Cola"));
  EXPECT_FALSE(Shows("Loading products...")) << "the current search has ended";
}

TEST_F(CatalogueSearchTest, ACategoryClickSearchesAtOnceAndTheStaleDebounceStartsNothing) {
  FocusSearch();
  Type("co");
  // Clicked while the debounce for "co" is still running, so the click's search takes the newer
  // generation.
  ClickCategory(2);
  std::vector<clock::Task> browses = held_.Take();
  ASSERT_EQ(browses.size(), 1u) << "no debounce for a category";
  browses[0]();
  Settle();
  EXPECT_THAT(Cards(), ElementsAre("Cocoa", "Coffee"));
  // The click keeps the typed text and adds the category's ID, not its position 2.
  EXPECT_EQ(testing::Probe::Feed(*panel_).searchInputs(), (std::pair<std::string, std::string>{"co", "4"}));

  driver_->Steady().Advance(300ms);
  EXPECT_TRUE(held_.Take().empty()) << "the timer's search was stale";
}

// Categories are kept by position: a shorter list falls back to "All
// products", a list that still reaches the position keeps it, and the
// filter follows the category now there.
TEST_F(CatalogueSearchTest, AReloadedCategoryListKeepsThePositionOnlyWhileItExists) {
  ClickCategory(2);
  Settle();
  ASSERT_EQ(testing::Probe::ActiveCategory(*panel_), 2);

  ServeCatalogue(kCatalogue, R"([{"id":7,"name":"Bakery","slug":"bakery","child_ids":[]},
                        {"id":3,"name":"Cold","slug":"cold","child_ids":[]},
                        {"id":4,"name":"Hot","slug":"hot","child_ids":[]}])");
  // The new list arrives through the sync, which ends by fetching the categories again.
  panel_->Refresh();
  Settle();
  EXPECT_THAT(CategoryNames(), ElementsAre("All products", "Bakery", "Cold", "Hot"));
  EXPECT_EQ(testing::Probe::ActiveCategory(*panel_), 2);
  // Position 2 was "Hot" with ID 4 and now holds "Cold", so the filter becomes "3".
  EXPECT_EQ(testing::Probe::Feed(*panel_).searchInputs().second, "3");

  ServeCatalogue(kCatalogue, R"([{"id":4,"name":"Hot","slug":"hot","child_ids":[]}])");
  panel_->Refresh();
  Settle();
  EXPECT_THAT(CategoryNames(), ElementsAre("All products", "Hot"));
  // Only positions 0 and 1 are left, so 2 falls back to 0 and the filter is empty.
  EXPECT_EQ(testing::Probe::ActiveCategory(*panel_), 0);
  EXPECT_EQ(testing::Probe::Feed(*panel_).searchInputs().second, "");
}

TEST_F(CatalogueSearchTest, ASyncThatFailsClearsTheFlagReloadsCategoriesAndKeepsTheLastSyncTime) {
  const clock::SystemTime synced = testing::Probe::Feed(*panel_).syncedAt();
  // A category the till holds that the register has not read yet: it shows
  // once the categories are read again.
  ASSERT_TRUE(db_->Exec(ctx_, "INSERT INTO checkout_categories (category_id, name, slug) VALUES ('9', 'Warm', 'warm')"));
  server_->Script("GET", kProductsPath, {testing::Json(500, R"({"detail":"down"})")});
  // Five minutes also pass the 180 s timer, which asks for a sync before Refresh does. Only one is
  // let through, so a single scripted 500 is enough.
  driver_->Steady().Advance(5min);
  panel_->Refresh();
  EXPECT_TRUE(testing::Probe::Feed(*panel_).isSyncing());
  Settle();
  EXPECT_FALSE(testing::Probe::Feed(*panel_).isSyncing());
  EXPECT_TRUE(log_.Has("failed to sync checkout products"));
  EXPECT_EQ(testing::Probe::Feed(*panel_).syncedAt(), synced);
  EXPECT_TRUE(Shows("5m ago"));
  EXPECT_THAT(CategoryNames(), ElementsAre("All products", "Cold", "Hot", "Warm")) << "the categories were read again";
}

// The first frame, a visit and the timer each ask for a sync; only one runs
// at a time, and the timer asks every 180 s.
TEST_F(CatalogueSearchTest, OneSyncRunsAtATimeAndTheAutoRefreshAsksEvery180Seconds) {
  panel_->Refresh();
  panel_->Refresh();
  driver_->Steady().Advance(180s);
  Settle();
  // One request from the first frame and one shared by both visits and the timer.
  EXPECT_EQ(RequestsTo(kProductsPath).size(), 2u);

  // The timer was armed again when it fired at 180 s, so 179 s more bring nothing and the next
  // second brings the third request.
  driver_->Steady().Advance(179s);
  Settle();
  EXPECT_EQ(RequestsTo(kProductsPath).size(), 2u);
  driver_->Steady().Advance(1s);
  Settle();
  EXPECT_EQ(RequestsTo(kProductsPath).size(), 3u);

  panel_->StopAutoRefresh();
  driver_->Steady().Advance(180s);
  Settle();
  EXPECT_EQ(RequestsTo(kProductsPath).size(), 3u);
}

TEST_F(CatalogueSearchTest, EscapeAndTheClearButtonReturnToTheCategory) {
  FocusSearch();
  Type("tea");
  Pause();
  EXPECT_THAT(Cards(), ElementsAre("Tea"));
  Press(toolkit::Key::kEscape);
  Settle();
  EXPECT_EQ(testing::Probe::SearchField(*panel_).Text(), "");
  EXPECT_FALSE(testing::Probe::Searching(*panel_));
  EXPECT_THAT(Cards(), ElementsAre("Cocoa", "Coffee", "Cola", "Tea"));

  // Types without clicking the field again, so this also depends on the field having the focus
  // after Escape.
  Type("cola");
  Pause();
  ClickOn("Clear product search");
  Frame();
  Settle();
  EXPECT_EQ(testing::Probe::SearchField(*panel_).Text(), "");
  EXPECT_THAT(Cards(), ElementsAre("Cocoa", "Coffee", "Cola", "Tea"));
}

}  // namespace
}  // namespace qb::register_panel
