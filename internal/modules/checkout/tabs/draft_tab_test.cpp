/*
 * Runs the tab manager and its repository together over a real SQLite file, then checks the age
 * text and the ID parser case by case. Each call to Start builds a new manager over the same
 * database, so a second call within a test acts as a restart, and only what was stored comes
 * through. The fake clock starts at a fixed instant, which lets the tests compare whole tab IDs.
 */
#include "internal/modules/checkout/tabs/draft_tab_manager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "internal/clock/fake_clock.h"
#include "internal/modules/checkout/cart/cart_snapshot_json.h"
#include "internal/store/migrate.h"
#include "internal/store/sqlite_store.h"
#include "internal/testsupport/testsupport.h"

namespace qb::checkout {
namespace {

using namespace std::chrono_literals;
using decimal::Decimal;

// The public ID comes back as the cart line's ProductID, by which the tests tell one parked sale
// from another.
SearchResult Product(std::string id, std::string price) {
  return SearchResult{.PublicID = std::move(id), .Name = "Item", .Price = std::move(price), .Currency = "NGN"};
}

// The database and the captured log belong to the fixture, so managers started one after another
// in a test share both.
class DraftTabTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = store::Open(dir_.File("brenk.db"), logging::Discard());
    ASSERT_TRUE(opened) << opened.error().Message();
    db_ = std::move(*opened);
    ASSERT_TRUE(store::RunMigrations(ctx_, db_->DB(), logging::Discard()));
  }

  // A manager over the database, as the module builds it at start.
  std::unique_ptr<DraftTabManager> Start() {
    auto manager = std::make_unique<DraftTabManager>(clock_);
    manager->SetRepo(std::make_shared<DraftTabRepo>(db_, log_.Logger()));
    manager->SetLogger(log_.Logger());
    // An ASSERT would not compile here, because it returns without a value and this method returns
    // the manager.
    EXPECT_TRUE(manager->LoadFromStore(ctx_));
    return manager;
  }

  void Ring(Cart& cart, std::string id, std::string price = "10") { cart.AddItem(Product(std::move(id), std::move(price))); }

  Context ctx_ = Context::Background();
  testsupport::TempDir dir_;
  testsupport::CapturedLog log_;
  // The start is 2026-01-01 00:00:00.123 UTC. Its odd milliseconds show whether the fraction
  // survives in IDs and rows.
  std::shared_ptr<clock::FakeClock> clock_ =
      std::make_shared<clock::FakeClock>(clock::SystemTime(std::chrono::milliseconds(1767225600123)));
  std::shared_ptr<store::SQLiteStore> db_;
};

TEST_F(DraftTabTest, ParkingNumbersTabsAndLabelsThemByCustomer) {
  auto tabs = Start();
  Cart cart;
  // Had the empty park used up a number, the next ID would start with "tab-2-".
  EXPECT_EQ(tabs->ParkCurrent(cart), "");
  Ring(cart, "p1");
  EXPECT_EQ(tabs->ParkCurrent(cart), "tab-1-1767225600123");
  EXPECT_TRUE(cart.IsEmpty());
  Ring(cart, "p2");
  cart.SetCustomer(Customer{.ID = "c1", .Name = "Ada"});
  // Moves the ID's time part from ...123 to ...128, the same fraction that is expected in the
  // stored row below.
  clock_->Advance(5ms);
  EXPECT_EQ(tabs->ParkCurrent(cart), "tab-2-1767225600128");
  Ring(cart, "p3");
  // A customer without a name falls back to the numbered label, and that number is 3 because Ada's
  // tab took 2.
  cart.SetCustomer(Customer{.ID = "c2"});
  tabs->ParkCurrent(cart);

  std::vector<std::string> labels;
  for (const DraftTab& tab : tabs->Tabs()) labels.push_back(tab.Label);
  EXPECT_EQ(labels, (std::vector<std::string>{"Tab 1", "Ada", "Tab 3"}));
  EXPECT_EQ(tabs->Count(), 3u);

  std::string created_at;
  ASSERT_TRUE(db_->QueryRow(ctx_, "SELECT created_at FROM draft_tabs WHERE id = ?", "tab-2-1767225600128")
                  .Scan(created_at));
  EXPECT_EQ(created_at, "2026-01-01 00:00:00.128");
}

TEST_F(DraftTabTest, SwitchingNeverLosesACartAndKeepsWhatTheTabHeld) {
  auto tabs = Start();
  Cart cart;
  Ring(cart, "first");
  cart.SetCoupon(AppliedCoupon{.Code = "SAVE", .DiscountAmount = Decimal::Parse("1").value()});
  const std::string reference = cart.StationReference();
  const std::string first = tabs->ParkCurrent(cart);

  Ring(cart, "second");
  // The unknown ID makes the switch fail, but "second" has been parked by then, hence the empty
  // cart and two tabs.
  EXPECT_FALSE(tabs->SwitchTo(cart, "tab-99-1"));
  EXPECT_TRUE(cart.IsEmpty());
  ASSERT_EQ(tabs->Count(), 2u);

  Ring(cart, "third");
  // "third" is parked at the end of the list before "first" leaves it, so "second" and "third"
  // remain in that order.
  ASSERT_TRUE(tabs->SwitchTo(cart, first));
  EXPECT_EQ(cart.Items().at(0).ProductID, "first");
  EXPECT_EQ(cart.StationReference(), reference);
  EXPECT_EQ(cart.Coupon()->Code, "SAVE");
  std::vector<std::string> parked;
  for (const DraftTab& tab : tabs->Tabs()) parked.push_back(tab.Snapshot.Items.at(0).ProductID);
  EXPECT_EQ(parked, (std::vector<std::string>{"second", "third"}));

  tabs->Remove(tabs->Tabs().at(0).ID);
  tabs->Remove("tab-unknown");
  EXPECT_EQ(tabs->Count(), 1u);
  // A new manager also finds one tab, which proves that the rows of the resumed and the removed
  // tab were deleted and not just their entries in memory.
  EXPECT_EQ(Start()->Count(), 1u);
}

TEST_F(DraftTabTest, MarkingSentFindsTheSaleWhereverItIsNow) {
  auto tabs = Start();
  Cart cart;
  Ring(cart, "parked");
  const std::string parkedRef = cart.StationReference();
  const std::string parked = tabs->ParkCurrent(cart);
  Ring(cart, "resumed");
  const std::string resumedRef = cart.StationReference();
  const std::string resumed = tabs->ParkCurrent(cart);
  // Leaves one sale parked and puts the other in the cart, so that the two marks below take the
  // two different branches.
  ASSERT_TRUE(tabs->SwitchTo(cart, resumed));

  EXPECT_TRUE(tabs->MarkStationFired(cart, parkedRef));
  EXPECT_TRUE(tabs->MarkStationFired(cart, resumedRef));
  EXPECT_FALSE(tabs->MarkStationFired(cart, "no-such-sale"));
  EXPECT_FALSE(tabs->MarkStationFired(cart, ""));

  EXPECT_TRUE(cart.StationFired());
  // The stored row carries the mark over a restart.
  auto restarted = Start();
  // One tab remains because switching to the resumed sale deleted its row.
  ASSERT_EQ(restarted->Count(), 1u);
  EXPECT_EQ(restarted->Tabs().at(0).ID, parked);
  EXPECT_TRUE(restarted->Tabs().at(0).Snapshot.StationFired);
}

TEST_F(DraftTabTest, AResumedTabKeepsItsAgeConfirmations) {
  auto tabs = Start();
  Cart cart;
  SearchResult wine = Product("wine", "20");
  wine.MinAge = 18;
  cart.AddItem(wine);
  ASSERT_TRUE(cart.ConfirmAgeCheck("wine", clock_->Now()));
  // Copied before the park, which clears the cart.
  const auto confirmed = cart.AgeConfirmation();
  ASSERT_TRUE(confirmed);
  const std::string id = tabs->ParkCurrent(cart);

  // Resuming through a new manager forces the confirmation through the stored snapshot instead of
  // the one in memory.
  auto restarted = Start();
  ASSERT_TRUE(restarted->SwitchTo(cart, id));
  EXPECT_EQ(cart.AgeConfirmation(), confirmed);
  EXPECT_FALSE(cart.NeedsAgeCheck("wine"));
}

TEST_F(DraftTabTest, ARestartReturnsTabsOldestFirstAndNumbersAfterEveryStoredID) {
  // Writes rows directly, since Save could not produce the broken times and snapshots needed here.
  // A failed ASSERT inside leaves just the lambda, not the test.
  auto write = [&](std::string id, std::string snapshot, std::string created_at) {
    ASSERT_TRUE(db_->Exec(ctx_, "INSERT INTO draft_tabs (id, label, snapshot, created_at) VALUES (?, 'x', ?, ?)", id,
                          snapshot, created_at));
  };
  Cart cart;
  Ring(cart, "p1");
  const std::string good = EncodeCartSnapshot(cart.Snapshot());
  // Tab 7 goes in before the older tab 2, so insertion order would give a different result from
  // the expected order by time.
  write("tab-7-2", good, "2026-01-01 00:00:02.000");
  write("tab-2-1", good, "2026-01-01 00:00:01.500");
  // An ID without a readable number still loads as a tab; it counts as 0 towards the highest
  // number.
  write("tab-x-123", good, "2026-01-01 00:00:03.000");
  write("foreign", good, "2026-01-01 00:00:04.000");
  write("tab-9-5", "{not json", "2026-01-01 00:00:05.000");
  write("tab-11-6", good, "yesterday");

  auto tabs = Start();
  std::vector<std::string> ids;
  for (const DraftTab& tab : tabs->Tabs()) ids.push_back(tab.ID);
  EXPECT_EQ(ids, (std::vector<std::string>{"tab-2-1", "tab-7-2", "tab-x-123", "foreign"}));
  EXPECT_EQ(tabs->Tabs()[0].CreatedAt, clock::SystemTime(std::chrono::milliseconds(1767225601500)));
  EXPECT_EQ(log_.WithMessage("skipping draft tab with unreadable snapshot").size(), 1u);
  EXPECT_EQ(log_.WithMessage("skipping draft tab with unreadable time").size(), 1u);

  Ring(cart, "p2");
  // The 12 follows from "tab-11-6", a row that was itself skipped for its time.
  EXPECT_TRUE(tabs->ParkCurrent(cart).starts_with("tab-12-"));
  std::int64_t rows = 0;
  ASSERT_TRUE(db_->QueryRow(ctx_, "SELECT COUNT(*) FROM draft_tabs").Scan(rows));
  // Six rows written above plus the one just parked: the skipped rows are still there.
  EXPECT_EQ(rows, 7);

  // With no rows left the highest number is 0, so a restarted manager begins at 1 again.
  ASSERT_TRUE(db_->Exec(ctx_, "DELETE FROM draft_tabs"));
  Ring(cart, "p3");
  EXPECT_TRUE(Start()->ParkCurrent(cart).starts_with("tab-1-"));
}

TEST(DraftTabValueTest, AgeDisplayAndNumber) {
  const DraftTab::Time parked{std::chrono::hours(1000)};
  DraftTab tab{.CreatedAt = parked};
  struct Case {
    std::chrono::system_clock::duration age;
    std::string shown;
  };
  // The cases sit on the edges of each unit. Partial units are cut off, so 59 min 59 s shows
  // "59m", and hours are not turned into days, so 25 hours shows "25h".
  for (const Case& c : {Case{0s, "now"}, Case{59s, "now"}, Case{60s, "1m"}, Case{59min + 59s, "59m"},
                        Case{60min, "1h"}, Case{25h, "25h"}}) {
    EXPECT_EQ(tab.AgeDisplay(parked + c.age), c.shown) << c.shown;
  }
  // The limit itself counts as stale; one millisecond less does not.
  EXPECT_TRUE(tab.IsStale(parked + 10min, 10min));
  EXPECT_FALSE(tab.IsStale(parked + 10min - 1ms, 10min));


  // Nothing after the second dash is checked, so "tab-12-" gives 12. "tab-5" lacks that dash,
  // "tab--1" has no digits before it, and the prefix must match in lower case.
  for (const auto& [id, number] : std::vector<std::pair<std::string, std::int64_t>>{
           {"tab-3-1700000000000", 3}, {"tab-12-", 12}, {"tab-x-123", 0}, {"tab-5", 0}, {"tabs-5-1", 0},
           {"TAB-5-1", 0}, {"foreign", 0}, {"tab--1", 0}}) {
    EXPECT_EQ(TabNumber(id), number) << id;
  }
}

}  // namespace
}  // namespace qb::checkout
