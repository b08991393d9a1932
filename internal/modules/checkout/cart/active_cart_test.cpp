/*
 * Tests how ActiveCart keeps the cart's JSON snapshot in the "current" row of active_cart, using a
 * real SQLite file, a fake clock and a captured log. The fixture opens and migrates the store,
 * then builds the ActiveCart on the cart, store, clock and log it holds. The earlier tests call
 * Save, Restore and EndSale directly, while the last two run the save loop on its own thread and
 * step the clock by hand. Rows written with StoreRow bypass ActiveCart, which lets a test tell a
 * skipped write from a repeated one.
 */
#include "internal/modules/checkout/cart/active_cart.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "internal/clock/fake_clock.h"
#include "internal/modules/checkout/cart/cart.h"
#include "internal/modules/checkout/cart/cart_snapshot_json.h"
#include "internal/store/migrate.h"
#include "internal/store/sqlite_store.h"
#include "internal/testsupport/testsupport.h"

namespace qb::checkout {
namespace {

using namespace std::chrono_literals;
using decimal::Decimal;

// Puts the table back after a test has dropped it, since migrations run only in Open(). The
// primary key on id is what makes INSERT OR REPLACE overwrite a row.
constexpr char kCreateTable[] =
    "CREATE TABLE active_cart (id TEXT PRIMARY KEY, snapshot TEXT NOT NULL, "
    "updated_at DATETIME DEFAULT (datetime('now')))";

SearchResult PricedProduct(std::string id, std::string price) {
  SearchResult product;
  product.PublicID = std::move(id);
  product.Name = "Item";
  product.Price = std::move(price);
  product.Currency = "NGN";
  return product;
}

// A migrated database file that a test can reopen, as a restart does.
class ActiveCartTest : public ::testing::Test {
 protected:
  void SetUp() override { Open(); }

  // The old ActiveCart goes before the store it was built on. cart_ is not touched, so a test that
  // plays a restart must clear it itself. A failed ASSERT returns from Open() alone and leaves
  // active_ null.
  void Open() {
    active_.reset();
    db_.reset();
    auto opened = store::Open(dir_.File("brenk.db"), logging::Discard());
    ASSERT_TRUE(opened) << opened.error().Message();
    db_ = std::move(*opened);
    ASSERT_TRUE(store::RunMigrations(ctx_, db_->DB(), logging::Discard()));
    active_ = std::make_unique<ActiveCart>(cart_, *db_, clock_, log_.Logger());
  }

  void Exec(const std::string& sql) { ASSERT_TRUE(db_->Exec(ctx_, sql)) << sql; }
  void StoreRow(const std::string& id, const std::string& snapshot) {
    ASSERT_TRUE(db_->Exec(ctx_, "INSERT OR REPLACE INTO active_cart (id, snapshot) VALUES (?, ?)", id, snapshot));
  }
  // A failed query gives nullopt just as a missing row does, so a dropped table also reads as "no
  // row".
  std::optional<std::string> Row(const std::string& id) {
    std::string snapshot;
    if (!db_->QueryRow(ctx_, "SELECT snapshot FROM active_cart WHERE id = ?", id).Scan(snapshot)) return std::nullopt;
    return snapshot;
  }

  // Members are destroyed in reverse order: active_ before the store, log, cart and clock it was
  // built from, and the store before the directory that holds its file.
  Context ctx_ = Context::Background();
  testsupport::TempDir dir_;
  clock::FakeClock clock_;
  testsupport::CapturedLog log_;
  Cart cart_;
  std::unique_ptr<store::SQLiteStore> db_;
  std::unique_ptr<ActiveCart> active_;
};

TEST_F(ActiveCartTest, AChangeIsWrittenOnceAndAgainWhenItChanges) {
  cart_.AddItem(PricedProduct("p1", "12.50"));
  active_->Save(ctx_);
  EXPECT_EQ(Row("current"), EncodeCartSnapshot(cart_.Snapshot()));

  // Unchanged, the cart is not written again: a row changed behind its back stays.
  StoreRow("current", "{}");
  active_->Save(ctx_);
  EXPECT_EQ(Row("current"), "{}");

  cart_.SetQuantity("p1", Decimal(3));
  active_->Save(ctx_);
  EXPECT_EQ(Row("current"), EncodeCartSnapshot(cart_.Snapshot()));
  EXPECT_TRUE(log_.Lines().empty());
}

TEST_F(ActiveCartTest, AnEmptyCartDeletesTheRowOnEveryTick) {
  // A row under another id, to show at the end that clearing the cart touches "current" alone.
  StoreRow("pos-pay:u1:s1", "{\"kept\":true}");
  cart_.AddItem(PricedProduct("p1", "1"));
  active_->Save(ctx_);
  cart_.Clear();
  for (int tick = 0; tick < 2; ++tick) {
    active_->Save(ctx_);
    EXPECT_FALSE(Row("current")) << tick;
    // Puts a row back after the deletion, so the second pass fails if Save skips an empty cart it
    // has already cleared.
    StoreRow("current", "left by someone");
  }
  // The form was forgotten with the row, so the same sale is written again.
  cart_.AddItem(PricedProduct("p1", "1"));
  active_->Save(ctx_);
  EXPECT_EQ(Row("current"), EncodeCartSnapshot(cart_.Snapshot()));
  EXPECT_EQ(Row("pos-pay:u1:s1"), "{\"kept\":true}");
}

TEST_F(ActiveCartTest, FailedWritesAreLoggedAndTriedAgain) {
  cart_.AddItem(PricedProduct("p1", "1"));
  Exec("DROP TABLE active_cart");
  active_->Save(ctx_);
  EXPECT_TRUE(log_.Has("persist active cart failed"));
  Exec(kCreateTable);
  // The cart has not changed since the failed save, so this passes only if the failure was not
  // remembered as a write.
  active_->Save(ctx_);
  EXPECT_EQ(Row("current"), EncodeCartSnapshot(cart_.Snapshot()));

  cart_.Clear();
  Exec("DROP TABLE active_cart");
  active_->Save(ctx_);
  EXPECT_TRUE(log_.Has("clear active cart failed"));
  Exec(kCreateTable);
  // The new table starts empty; without this row the final check would pass even if no delete ran.
  StoreRow("current", "stale");
  active_->Save(ctx_);
  EXPECT_FALSE(Row("current"));
}

TEST_F(ActiveCartTest, ARestartBringsTheSaleBack) {
  SearchResult wine = PricedProduct("wine", "12.50");
  wine.ContentClasses = {"alcohol"};
  wine.MinAge = 18;
  cart_.AddItem(wine);
  cart_.AddConfiguredItem(
      PricedProduct("rice", "5"), Decimal::Parse("5").value(),
      std::vector<SelectedOption>{
          {.OptionID = "o1", .Name = "Egg", .GroupName = "Add", .Quantity = Decimal(2), .UnitPrice = Decimal(1)}});
  cart_.SetCoupon(AppliedCoupon{.Code = "FIVE", .DealID = "", .DealName = "", .DiscountAmount = Decimal(5)});
  cart_.SetCashier("Bola");
  const Time confirmed = clock_.Now() + 1500ms;
  ASSERT_TRUE(cart_.ConfirmAgeCheck("wine", confirmed));
  // The first call creates the reference, so it must come before the snapshot is taken; otherwise
  // `before` would lack it and differ from the restored cart.
  const std::string reference = cart_.StationReference();
  const CartSnapshot before = cart_.Snapshot();
  active_->Save(ctx_);

  // Empties the cart by hand, since it outlives the reopened store. No save follows, so the stored
  // row stays.
  cart_.Clear();
  Open();
  active_->Restore(ctx_);
  EXPECT_EQ(cart_.Snapshot(), before);
  EXPECT_EQ(cart_.StationReference(), reference);
  EXPECT_EQ(cart_.AgeConfirmation()->ConfirmedAt, confirmed);
  EXPECT_FALSE(cart_.NeedsAgeCheck("wine"));
  // Wine 12.50 plus rice 5 + 2 x 1 = 7 makes 19.50, and the coupon of 5 leaves 14.50.
  EXPECT_EQ(cart_.Total(), Decimal::Parse("14.5").value());
  const auto restored = log_.WithMessage("restored active cart from previous session");
  ASSERT_EQ(restored.size(), 1u);
  EXPECT_NE(restored[0].find("\"items\":2"), std::string::npos) << restored[0];

  // A cart that already has lines is left alone.
  cart_.RemoveItem("rice");
  active_->Restore(ctx_);
  EXPECT_EQ(cart_.ItemCount(), 1u);
}

TEST_F(ActiveCartTest, WhatCannotBeRestoredLeavesTheCartEmpty) {
  active_->Restore(ctx_);  // no row
  // Readable but without lines: the notes are not brought back either, and nothing is logged.
  StoreRow("current", R"({"Items":[],"Notes":"nothing sold"})");
  active_->Restore(ctx_);
  EXPECT_EQ(cart_.Snapshot(), CartSnapshot());
  EXPECT_TRUE(log_.Lines().empty());

  StoreRow("current", R"({"Items":[{"Quantity":"one"}]})");
  active_->Restore(ctx_);
  EXPECT_TRUE(cart_.IsEmpty());
  const auto warned = log_.WithMessage("restore active cart: bad snapshot json");
  ASSERT_EQ(warned.size(), 1u);
  EXPECT_NE(warned[0].find("Items[0].Quantity"), std::string::npos) << warned[0];
  // The cart is still empty, so an ordinary save removes the unreadable row.
  active_->Save(ctx_);
  EXPECT_FALSE(Row("current"));
}

TEST_F(ActiveCartTest, EndSaleHoldsSavesOff) {
  cart_.AddItem(PricedProduct("p1", "1"));
  active_->Save(ctx_);
  Status refused = active_->EndSale([] { return Status(Fail("database is locked")); });
  EXPECT_FALSE(refused);
  EXPECT_EQ(cart_.ItemCount(), 1u);

  // A save that comes while the sale ends waits, and then finds an empty cart.
  std::atomic<bool> saved_meanwhile = false;
  // Declared outside the callback because a jthread joins when destroyed: inside, it would wait
  // for a save that itself waits for EndSale to finish.
  std::jthread saver;
  ASSERT_TRUE(active_->EndSale([&]() -> Status {
    saver = std::jthread([&] {
      active_->Save(ctx_);
      saved_meanwhile = true;
    });
    // Gives the other thread real time to reach Save, so that the check below has something to
    // catch.
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(saved_meanwhile);
    auto deleted = db_->Exec(ctx_, "DELETE FROM active_cart WHERE id IN ('current', 'pos-pay:u1:s1')");
    return deleted ? Ok() : Status(Fail(deleted.error()));
  }));
  saver.join();
  EXPECT_TRUE(cart_.IsEmpty());
  EXPECT_FALSE(Row("current"));
}

TEST_F(ActiveCartTest, TheLoopSavesOnTicksAndNeverATornState) {
  // The two states differ in lines, notes and reference, so a mixture of them would encode to
  // neither form.
  CartSnapshot small, large;
  small.Items = {CartItem{.LineID = "a", .ProductID = "a", .Quantity = Decimal(1)}};
  small.Notes = "small";
  large.Items = {CartItem{.LineID = "b", .ProductID = "b", .Quantity = Decimal(7)},
                 CartItem{.LineID = "c", .ProductID = "c", .Quantity = Decimal(9)}};
  large.Notes = "large";
  large.StationReference = "ref";
  const std::string forms[] = {EncodeCartSnapshot(small), EncodeCartSnapshot(large)};
  cart_.Restore(small);

  auto [ctx, cancel] = WithCancel(ctx_);
  std::jthread loop([&, ctx = ctx] { active_->Run(ctx); });
  // The loop must be waiting on the clock before it moves, or the advance could pass unnoticed.
  ASSERT_TRUE(clock_.BlockUntil(ctx_, 1));
  clock_.Advance(1s);
  std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(Row("current"));  // nothing before the first tick

  std::atomic<bool> done = false;
  std::jthread writer([&] {
    for (int i = 0; !done; ++i) cart_.Restore(i % 2 == 0 ? large : small);
  });
  for (int tick = 0; tick < 20; ++tick) {
    clock_.Advance(ActiveCart::kSaveInterval);
    // Advancing the fake clock does not wait for the save it sets off, so the loop gets some real
    // time.
    std::this_thread::sleep_for(5ms);
    if (auto row = Row("current")) {
      EXPECT_TRUE(*row == forms[0] || *row == forms[1]) << *row;
    }
  }
  // Must be set before the join, since the writer runs until it sees the flag.
  done = true;
  writer.join();

  // The cart now stands still, but the row may hold the state before the writer's last one. Ticks
  // go on until they agree, for at most 200 x 10ms, about two seconds of sleeping.
  for (int tick = 0; tick < 200 && Row("current") != EncodeCartSnapshot(cart_.Snapshot()); ++tick) {
    clock_.Advance(ActiveCart::kSaveInterval);
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_EQ(Row("current"), EncodeCartSnapshot(cart_.Snapshot()));
  cancel();
  loop.join();  // ends on cancellation
}

TEST_F(ActiveCartTest, TheLoopSleepsWhileTheCartIsUnchanged) {
  StoreRow("current", "left by an earlier run");
  auto [ctx, cancel] = WithCancel(ctx_);
  std::jthread loop([&, ctx = ctx] { active_->Run(ctx); });
  ASSERT_TRUE(clock_.BlockUntil(ctx_, 1));
  clock_.Advance(ActiveCart::kSaveInterval);
  // No waiters on the clock means that the loop has no tick pending. Both conditions are polled
  // because the loop works on another thread.
  ASSERT_TRUE(testsupport::Eventually([&] { return !Row("current") && clock_.Waiters() == 0; }))
      << "the first tick clears the row, then nothing is scheduled";

  StoreRow("current", "written behind its back");
  // The cart is empty, so a save on one of these ticks would delete the row.
  for (int tick = 0; tick < 5; ++tick) clock_.Advance(ActiveCart::kSaveInterval);
  EXPECT_EQ(Row("current"), "written behind its back") << "no write without a change";

  // A change is saved on the next tick of the interval's phase, not at once.
  clock_.Advance(ActiveCart::kSaveInterval / 2);
  cart_.AddItem(PricedProduct("p1", "2"));
  // Waits for the change to make the loop schedule its tick. Half an interval has already passed,
  // so that tick is due after the other half: 1ms short of it nothing is written, and the last 1ms
  // sets off the save.
  ASSERT_TRUE(clock_.BlockUntil(ctx_, 1));
  clock_.Advance(ActiveCart::kSaveInterval / 2 - 1ms);
  EXPECT_EQ(Row("current"), "written behind its back");
  clock_.Advance(1ms);
  ASSERT_TRUE(testsupport::Eventually([&] { return Row("current") == EncodeCartSnapshot(cart_.Snapshot()); }));
  // Lets the loop go idle first, so that the waiter awaited after Clear() comes from that change.
  ASSERT_TRUE(testsupport::Eventually([&] { return clock_.Waiters() == 0; }));

  cart_.Clear();
  ASSERT_TRUE(clock_.BlockUntil(ctx_, 1));
  clock_.Advance(ActiveCart::kSaveInterval);
  ASSERT_TRUE(testsupport::Eventually([&] { return !Row("current"); }));
  cancel();
  loop.join();
}

}  // namespace
}  // namespace qb::checkout
