/*
 * Runs Repo against a real SQLite file, which is opened and migrated anew for each test. Rows
 * enter through Enqueue, or through raw SQL where a test needs a state or a number of rows that
 * would take many calls to reach. The tests then read them back through Repo's lists, counts and
 * overview. Together they fix the queue's rules: one row per idempotency key, twelve tries at
 * most, and which statuses count as pending, failed or outstanding.
 */
#include "internal/modules/offline_orders/repo.h"

#include <gtest/gtest.h>

#include <string>

#include "internal/store/migrate.h"
#include "internal/store/sqlite_store.h"
#include "internal/testsupport/testsupport.h"

namespace qb::offline_orders {
namespace {

class RepoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The migrations must run before a test touches Repo, since they create the tables it reads. A
    // failed ASSERT here also keeps the test body from running, so db_ and repo_ are not used
    // while null.
    auto opened = store::Open((dir_.path() / "brenk.db").string(), logging::Discard());
    ASSERT_TRUE(opened) << opened.error().Message();
    db_ = std::move(*opened);
    ASSERT_TRUE(store::RunMigrations(ctx_, db_->DB(), logging::Discard()));
    repo_ = std::make_unique<Repo>(db_);
  }

  // Returns the order after Enqueue has filled in its ID and status, so tests can pass the ID to
  // the Mark calls. It uses EXPECT because ASSERT needs a function that returns void.
  OfflineOrder Add(const std::string& key) {
    OfflineOrder order{.IdempotencyKey = key, .LocalRef = "OFFLINE-AB12", .StoreID = "42", .Payload = "{}"};
    auto added = repo_->Enqueue(ctx_, order);
    EXPECT_TRUE(added) << added.error().Message();
    return order;
  }
  OfflineOrder Get(const std::string& key) {
    auto found = repo_->GetByIdempotencyKey(ctx_, key);
    // The outer check says the read worked, the inner one that a row exists. On failure the caller
    // gets a blank order, so the test goes on without dereferencing nothing.
    EXPECT_TRUE(found && *found) << key;
    return found && *found ? **found : OfflineOrder{};
  }
  // A failed ASSERT leaves only this helper; the test is marked failed but its body continues.
  void Exec(const std::string& sql) { ASSERT_TRUE(db_->Exec(ctx_, sql)) << sql; }
  // A failed listing gives -1, which no expected count equals. Limit 0 asks for the default limit.
  std::int64_t Unsynced(std::int64_t limit = 0) {
    auto listed = repo_->ListUnsynced(ctx_, limit);
    EXPECT_TRUE(listed) << listed.error().Message();
    return listed ? static_cast<std::int64_t>(listed->size()) : -1;
  }

  // Members are destroyed in reverse order, so repo_ and db_ are released before the directory
  // that holds the database file.
  Context ctx_ = Context::Background();
  testsupport::TempDir dir_;
  std::shared_ptr<store::SQLiteStore> db_;
  std::unique_ptr<Repo> repo_;
};

TEST_F(RepoTest, EnqueueStoresTheRowQueuedAndRefusesARepeatedKey) {
  OfflineOrder first = Add("key-1");
  EXPECT_EQ(first.ID.size(), 26u);
  EXPECT_EQ(first.Status, Status::kQueued);

  // Only the key repeats; the other fields differ, so the checks on the stored row below show that
  // the refused call left the first order untouched.
  OfflineOrder again{.IdempotencyKey = "key-1", .LocalRef = "OFFLINE-FFFF", .StoreID = "9", .Payload = "[]"};
  auto repeated = repo_->Enqueue(ctx_, again);
  ASSERT_FALSE(repeated);
  // The error must still be recognised after a caller has wrapped it in its own context.
  EXPECT_TRUE(Is(Wrap(repeated.error(), "queue offline order"), ErrAlreadyQueued));
  EXPECT_EQ(repeated.error().Message(), "offline order already queued");

  OfflineOrder stored = Get("key-1");
  EXPECT_EQ(stored.ID, first.ID);
  EXPECT_EQ(stored.LocalRef, "OFFLINE-AB12");
  EXPECT_EQ(stored.StoreID, "42");
  EXPECT_EQ(stored.Attempts, 0);
  EXPECT_FALSE(stored.LastError);
  EXPECT_FALSE(stored.SyncedAt);
  EXPECT_LT(std::chrono::abs(std::chrono::system_clock::now() - stored.CreatedAt), std::chrono::seconds(5));

  // An unknown key is a successful read with an empty optional, not an error.
  auto missing = repo_->GetByIdempotencyKey(ctx_, "nope");
  ASSERT_TRUE(missing);
  EXPECT_FALSE(*missing);
}

// The row's way through the queue: each step's status, attempts and error.
TEST_F(RepoTest, EachStepMovesTheRowAsTheStateTableSays) {
  struct Step {
    const char* name;
    // Needs the qb:: prefix, as plain Status here means the queue status of a row.
    std::function<qb::Status(Repo&, const std::string&)> run;
    Status status;
    std::int64_t attempts;
    std::optional<std::string> error;
  };
  const Context& ctx = ctx_;
  // MarkRetry takes the tries made so far and stores one more, so 0 becomes 1. MarkSyncing leaves
  // count and error alone, and MarkUnsent changes the error but keeps the count at 1. MarkFailed
  // raises it to 2, and its empty text clears the old "503".
  const std::vector<Step> steps = {
      {"syncing", [&](Repo& r, const std::string& id) { return r.MarkSyncing(ctx, id); }, Status::kSyncing, 0, {}},
      {"retry", [&](Repo& r, const std::string& id) { return r.MarkRetry(ctx, id, 0, "timeout"); }, Status::kQueued,
       1, "timeout"},
      {"syncing again", [&](Repo& r, const std::string& id) { return r.MarkSyncing(ctx, id); }, Status::kSyncing, 1,
       "timeout"},
      {"unsent", [&](Repo& r, const std::string& id) { return r.MarkUnsent(ctx, id, "503"); }, Status::kQueued, 1,
       "503"},
      {"syncing once more", [&](Repo& r, const std::string& id) { return r.MarkSyncing(ctx, id); }, Status::kSyncing,
       1, "503"},
      {"refused with no text", [&](Repo& r, const std::string& id) { return r.MarkFailed(ctx, id, ""); },
       Status::kFailed, 2, std::nullopt},
  };
  const OfflineOrder order = Add("key-1");
  // The steps share one row, and each starts from the state the previous one left, so their order
  // matters.
  for (const Step& step : steps) {
    ASSERT_TRUE(step.run(*repo_, order.ID)) << step.name;
    OfflineOrder row = Get("key-1");
    EXPECT_EQ(row.Status, step.status) << step.name;
    EXPECT_EQ(row.Attempts, step.attempts) << step.name;
    EXPECT_EQ(row.LastError, step.error) << step.name;
  }

  // Continues with the row the last step failed, and returns how many rows were moved back to the
  // queue.
  auto requeued = repo_->RequeueFailed(ctx_);
  ASSERT_TRUE(requeued);
  EXPECT_EQ(*requeued, 1);
  ASSERT_TRUE(repo_->MarkSyncing(ctx_, order.ID));
  ASSERT_TRUE(repo_->MarkSynced(ctx_, order.ID, "ord-9", "1009", true));
  OfflineOrder synced = Get("key-1");
  EXPECT_EQ(synced.Status, Status::kSynced);
  EXPECT_EQ(synced.Attempts, 0);
  EXPECT_FALSE(synced.LastError);
  EXPECT_EQ(synced.SyncedOrderID, "ord-9");
  EXPECT_EQ(synced.SyncedOrderNumber, "1009");
  EXPECT_TRUE(synced.StockFlagged);
  EXPECT_TRUE(synced.SyncedAt);
  EXPECT_EQ(Unsynced(), 0);
}

TEST_F(RepoTest, TheTwelfthFailedTryFailsTheRowForGood) {
  const OfflineOrder order = Add("key-1");
  // Sets the count directly instead of going through eleven retries. With 11 tries the row is
  // still listed.
  Exec("UPDATE offline_orders SET attempts = 11");
  EXPECT_EQ(Unsynced(), 1);
  ASSERT_TRUE(repo_->MarkSyncing(ctx_, order.ID));
  // 11 tries plus this one make 12, so MarkRetry sets the row to failed instead of queued.
  ASSERT_TRUE(repo_->MarkRetry(ctx_, order.ID, 11, "connection refused"));
  OfflineOrder row = Get("key-1");
  EXPECT_EQ(row.Status, Status::kFailed);
  EXPECT_EQ(row.Attempts, 12);
  EXPECT_EQ(Unsynced(), 0);

  // Even a row whose status says queued is not listed with 12 tries.
  Exec("UPDATE offline_orders SET status = 'queued'");
  EXPECT_EQ(Unsynced(), 0);
}

TEST_F(RepoTest, CountsRequeueAndRestartReset) {
  // The updates leave key-0 and key-1 failed, key-2 syncing, key-3 synced and key-4 queued.
  // Pending counts queued and syncing rows, here key-2 and key-4.
  for (int i = 0; i < 5; ++i) Add("key-" + std::to_string(i));
  Exec("UPDATE offline_orders SET status = 'failed', attempts = 3, last_error = 'x' "
       "WHERE idempotency_key IN ('key-0', 'key-1')");
  Exec("UPDATE offline_orders SET status = 'syncing', attempts = 4 WHERE idempotency_key = 'key-2'");
  Exec("UPDATE offline_orders SET status = 'synced' WHERE idempotency_key = 'key-3'");
  EXPECT_EQ(repo_->CountPending(ctx_).value_or(-1), 2);
  EXPECT_EQ(repo_->CountFailed(ctx_).value_or(-1), 2);

  // Unlike RequeueFailed, which starts the count again at 0, this keeps the 4 tries already made.
  ASSERT_TRUE(repo_->ResetSyncing(ctx_));
  OfflineOrder reset = Get("key-2");
  EXPECT_EQ(reset.Status, Status::kQueued);
  EXPECT_EQ(reset.Attempts, 4);

  EXPECT_EQ(repo_->RequeueFailed(ctx_).value_or(-1), 2);
  for (const char* key : {"key-0", "key-1"}) {
    OfflineOrder row = Get(key);
    EXPECT_EQ(row.Status, Status::kQueued) << key;
    EXPECT_EQ(row.Attempts, 0) << key;
    EXPECT_FALSE(row.LastError) << key;
  }
  // The two requeued rows join key-2 and key-4; synced key-3 stays out.
  EXPECT_EQ(repo_->CountPending(ctx_).value_or(-1), 4);
  EXPECT_EQ(repo_->CountFailed(ctx_).value_or(-1), 0);
}

TEST_F(RepoTest, ListsKeepTheirOrderAndLimits) {
  // Makes 120 rows, ID000 to ID119, each a second younger than the one before. Status and attempts
  // are left to the table's defaults.
  Exec("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 119) "
       "INSERT INTO offline_orders (id, idempotency_key, local_ref, store_id, payload, created_at) "
       "SELECT printf('ID%03d', i), printf('key-%03d', i), 'OFFLINE-0000', '42', '{}', "
       "datetime('2026-01-01', printf('+%d seconds', i)) FROM n");
  // Limit 0 stops at 100 of the 120 rows, and the oldest comes first.
  EXPECT_EQ(Unsynced(0), 100);
  EXPECT_EQ(Unsynced(7), 7);
  auto unsynced = repo_->ListUnsynced(ctx_, 2);
  ASSERT_TRUE(unsynced);
  EXPECT_EQ(unsynced->front().ID, "ID000");

  // Recent rows come newest first, 50 of them for limit 0, while a limit of 200 returns all 120.
  auto recent = repo_->ListRecent(ctx_, 0);
  ASSERT_TRUE(recent);
  EXPECT_EQ(recent->size(), 50u);
  EXPECT_EQ(recent->front().ID, "ID119");
  EXPECT_EQ(repo_->ListRecent(ctx_, 200).value_or(std::vector<OfflineOrder>{}).size(), 120u);
}

TEST_F(RepoTest, TheOverviewHoldsTheTendersOfEveryRowNotThrough) {
  // 150 rows, every fifth synced and every seventh failed, beyond any list
  // limit; row i tenders "i" and the number literal i.50.
  Exec("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 149) "
       "INSERT INTO offline_orders (id, idempotency_key, local_ref, store_id, payload, status, created_at) "
       "SELECT printf('ID%03d', i), printf('key-%03d', i), 'OFFLINE-0000', '42', "
       "printf('{\"payment\":{\"payment_methods\":[{\"amount\":\"%d\"},{\"amount\":%d.50}]}}', i, i), "
       "CASE WHEN i % 5 = 0 THEN 'synced' WHEN i % 7 = 0 THEN 'failed' WHEN i % 2 = 0 THEN 'syncing' "
       "ELSE 'queued' END, datetime('2026-01-01', printf('-%d seconds', i)) FROM n");
  // The CASE tests 5 before 7, so row 35 is synced, not failed. Creation times run backwards,
  // which makes ID000 the newest row.
  auto overview = repo_->ReadOverview(ctx_, 100);
  ASSERT_TRUE(overview) << overview.error().Message();
  const std::vector<OfflineOrder> recent = repo_->ListRecent(ctx_, 100).value_or(std::vector<OfflineOrder>{});
  ASSERT_EQ(overview->recent.size(), recent.size());
  for (std::size_t i = 0; i < recent.size(); ++i) {
    EXPECT_EQ(overview->recent[i].order, recent[i]) << i;
    // Turns the ID back into the row's number: ID007 gives "7" and tenders "7" and "7.50". For
    // ID000 nothing but zeros is found, the whole text is erased, and the next line puts "0" back.
    const std::string n = recent[i].ID.substr(2).erase(0, recent[i].ID.substr(2).find_first_not_of('0'));
    const std::string whole = n.empty() ? "0" : n;
    EXPECT_EQ(overview->recent[i].tenders, (std::vector<std::string>{whole, whole + ".50"})) << recent[i].ID;
  }
  EXPECT_EQ(overview->pending, repo_->CountPending(ctx_).value_or(-1));
  EXPECT_EQ(overview->failed, repo_->CountFailed(ctx_).value_or(-1));
  EXPECT_EQ(static_cast<std::int64_t>(overview->outstanding.size()), 2 * (overview->pending + overview->failed));
  // 30 of the 150 rows are synced; the other 120, 103 pending and 17 failed, have two tenders
  // each. The limit of 100 applies to the recent rows only.
  EXPECT_EQ(overview->outstanding.size(), 240u);
  for (const OutstandingTender& tender : overview->outstanding) EXPECT_NE(tender.status, Status::kSynced);
}

TEST_F(RepoTest, AnUnreadableRowEndsTheReadWithNoRows) {
  Add("key-1");
  // This text cannot be read as a time, so the whole list fails instead of leaving the row out.
  Exec("UPDATE offline_orders SET created_at = 'lost'");
  auto listed = repo_->ListRecent(ctx_, 0);
  ASSERT_FALSE(listed);
  EXPECT_TRUE(listed.error().Message().starts_with("scan offline order: ")) << listed.error().Message();
}

TEST_F(RepoTest, AnUnknownStatusIsReadButNeitherCountedNorSent) {
  Add("key-1");
  Add("key-2");
  Exec("UPDATE offline_orders SET status = 'archived' WHERE idempotency_key = 'key-2'");
  auto recent = repo_->ListRecent(ctx_, 0);
  ASSERT_TRUE(recent) << recent.error().Message();
  ASSERT_EQ(recent->size(), 2u);
  EXPECT_EQ(Get("key-2").Status, Status::kUnknown);
  EXPECT_EQ(Get("key-1").Status, Status::kQueued);
  EXPECT_EQ(Unsynced(), 1);
  // Both rows get the same tender, yet one comes back: the row with the unknown status adds
  // nothing to the outstanding ones.
  Exec(R"(UPDATE offline_orders SET payload = '{"payment":{"payment_methods":[{"amount":"5"}]}}')");
  EXPECT_EQ(repo_->ReadOverview(ctx_, 0).value_or(QueueOverview{}).outstanding,
            (std::vector<OutstandingTender>{{Status::kQueued, "5"}}));
  EXPECT_EQ(repo_->CountPending(ctx_).value_or(-1), 1);
  EXPECT_EQ(repo_->CountFailed(ctx_).value_or(-1), 0);
}

}  // namespace
}  // namespace qb::offline_orders
