/*
 * Exercises the list snapshots against the fixture's database, reading rows back both through the
 * cache and with direct SQL where the cache hides a detail. The tests cover order and gaps, saving
 * over an earlier snapshot, rollback, unreadable rows and the reach of an invalidation. Each test
 * starts with a cache that has no database and switches to a real one when it needs it.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/modules/incoming_orders/polling/cache.h"
#include "internal/modules/incoming_orders/testing/store_fixture.h"
#include "internal/timetext/timetext.h"

namespace qb::incoming_orders {
namespace {

using ::testing::ElementsAre;

// The fixed total gives whole-entry comparisons a value that must survive the trip through JSON as
// well as the ID and reference.
IncomingOrderEntry SavedEntry(std::string id, std::string reference = "") {
  IncomingOrderEntry e;
  e.ID = std::move(id);
  e.Reference = std::move(reference);
  e.Total = FlexString("12.50");
  return e;
}

class CacheTest : public testing::StoreTest {
 protected:
  // Gives an empty list both for a missing snapshot and for a failed load, but the failed load is
  // also recorded as a test failure.
  std::vector<std::string> IDs(std::string_view store, std::string_view filter) {
    auto loaded = cache_.Load(ctx_, store, filter);
    EXPECT_TRUE(loaded) << loaded.error().Message();
    std::vector<std::string> ids;
    if (loaded && *loaded) {
      for (const IncomingOrderEntry& e : (*loaded)->Entries) ids.push_back(e.ID);
    }
    return ids;
  }

  // Reads the table directly, because a loaded list keeps the order of the entries but not their
  // stored positions.
  std::vector<std::int64_t> Positions(std::string_view store, std::string_view filter) {
    std::vector<std::int64_t> positions;
    auto rows = db_->Query(ctx_,
                           "SELECT position FROM incoming_order_cache WHERE store_id = ? AND status_filter = ? "
                           "ORDER BY position",
                           std::string(store), std::string(filter));
    while (rows && rows->Next()) positions.push_back(*rows->Get<std::int64_t>(0));
    return positions;
  }

  // Starts without a database; Real() assigns a working cache over this same object, so references
  // to it stay valid.
  Cache cache_{nullptr, logging::Discard(), clock_};
  Cache& Real() { return cache_ = Cache(db_, log_.Logger(), clock_); }
};

TEST_F(CacheTest, ASnapshotLoadsBackInOrderWithGapsWhereIDsWereMissing) {
  Cache& cache = Real();
  clock_->Advance(std::chrono::nanoseconds(123456789));  // a stamp with nine digits of fraction
  const Time saved_at = clock_->Now();
  // The total of 57 differs from the three entries given and the two stored, so it can only come
  // back from the saved column.
  ASSERT_TRUE(cache.Save(ctx_, "s1", "needs_action", {SavedEntry("b", "R-B"), SavedEntry(""), SavedEntry("a")}, 57));
  EXPECT_THAT(Positions("s1", "needs_action"), ElementsAre(0, 2));
  auto loaded = cache.Load(ctx_, "s1", "needs_action");
  ASSERT_TRUE(loaded && *loaded);
  const CachedList& list = **loaded;
  ASSERT_EQ(list.Entries.size(), 2u);
  EXPECT_EQ(list.Entries[0], SavedEntry("b", "R-B"));
  EXPECT_EQ(list.Entries[1].ID, "a");
  EXPECT_EQ(list.Total, 57);
  // Stored to the nanosecond and read back as the same instant.
  EXPECT_EQ(list.SyncedAt, saved_at);
  EXPECT_EQ(list.AgeAt(saved_at + std::chrono::seconds(90)), std::chrono::seconds(90));

  // Saving no entries still deletes the rows written above, which is why the next load finds
  // nothing.
  ASSERT_TRUE(cache.Save(ctx_, "s1", "needs_action", {}, 0));
  auto emptied = cache.Load(ctx_, "s1", "needs_action");
  ASSERT_TRUE(emptied);
  EXPECT_FALSE(*emptied) << "an empty page deletes the snapshot";
}

TEST_F(CacheTest, WithoutADatabaseOrAStoreIDNothingHappens) {
  EXPECT_TRUE(cache_.Save(ctx_, "s1", "", {SavedEntry("a")}, 1));
  auto none = cache_.Load(ctx_, "s1", "");
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);
  EXPECT_TRUE(cache_.Invalidate(ctx_, "s1"));

  // With a database present, the empty store ID alone must stop the write; the direct query
  // confirms that no row was made.
  Cache& cache = Real();
  EXPECT_TRUE(cache.Save(ctx_, "", "", {SavedEntry("a")}, 1));
  EXPECT_TRUE(Positions("", "").empty());
  auto absent = cache.Load(ctx_, "", "");
  ASSERT_TRUE(absent);
  EXPECT_FALSE(*absent);
}

TEST_F(CacheTest, ADuplicatedIDRollsTheSaveBackAndKeepsThePreviousSnapshot) {
  Cache& cache = Real();
  ASSERT_TRUE(cache.Save(ctx_, "s1", "", {SavedEntry("a"), SavedEntry("b")}, 2));
  // By the time the second "c" is refused, the old rows have been deleted and the first "c"
  // inserted, so finding "a" and "b" again shows that the whole transaction was undone.
  EXPECT_FALSE(cache.Save(ctx_, "s1", "", {SavedEntry("c"), SavedEntry("c")}, 2));
  EXPECT_THAT(IDs("s1", ""), ElementsAre("a", "b"));
}

TEST_F(CacheTest, UnreadableRowsAreSkippedAndAnUnreadableTimeLeavesTheAgeZero) {
  Cache& cache = Real();
  // Row x has a payload that is no JSON, y has a good payload but an unreadable time, and z is
  // JSON whose item_count does not parse as an entry.
  ASSERT_TRUE(db_->Exec(ctx_,
                        "INSERT INTO incoming_order_cache VALUES "
                        "('s1', '', 'x', 0, 'not json', 9, '2026-01-01T00:00:00Z'), "
                        "('s1', '', 'y', 1, '{\"id\": \"y\"}', 3, 'yesterday'), "
                        "('s2', '', 'z', 0, '{\"id\": \"z\", \"item_count\": \"2\"}', 1, '2026-01-01T00:00:00Z')"));
  auto loaded = cache.Load(ctx_, "s1", "");
  ASSERT_TRUE(loaded && *loaded);
  ASSERT_EQ((*loaded)->Entries.size(), 1u);
  EXPECT_EQ((*loaded)->Entries[0].ID, "y");
  EXPECT_EQ((*loaded)->Total, 3) << "the skipped row's count is not used";
  EXPECT_EQ((*loaded)->SyncedAt, Time{});
  EXPECT_EQ((*loaded)->AgeAt(clock_->Now()), std::chrono::nanoseconds::zero());
  EXPECT_EQ(log_.WithMessage("incoming order cache: skipping unreadable row").size(), 1u);

  // With its only row skipped, the store reports no snapshot rather than an empty list.
  auto onlyUnreadable = cache.Load(ctx_, "s2", "");
  ASSERT_TRUE(onlyUnreadable);
  EXPECT_FALSE(*onlyUnreadable);
}

TEST_F(CacheTest, InvalidateRemovesEveryFilterOfOneStoreOnly) {
  Cache& cache = Real();
  // Entry "a" is saved under two filters of one store, which the table accepts because the filters
  // are separate snapshots.
  ASSERT_TRUE(cache.Save(ctx_, "s1", "needs_action", {SavedEntry("a")}, 1));
  ASSERT_TRUE(cache.Save(ctx_, "s1", "", {SavedEntry("a"), SavedEntry("b")}, 2));
  ASSERT_TRUE(cache.Save(ctx_, "s2", "", {SavedEntry("c")}, 1));
  ASSERT_TRUE(cache.Invalidate(ctx_, "s1"));
  EXPECT_TRUE(IDs("s1", "needs_action").empty());
  EXPECT_TRUE(IDs("s1", "").empty());
  EXPECT_THAT(IDs("s2", ""), ElementsAre("c"));
}

}  // namespace
}  // namespace qb::incoming_orders
