/*
 * Fills a migrated database with rows dated by SQLite's own clock, calls PruneOldData and checks
 * which rows are left and what was logged. The store logs to the recording handler, so a test that
 * checks messages clears it after its inserts. Ages are given as offsets from now and lie close to
 * the 30-day retention on both sides, which shows where the cut-off falls.
 */
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>

#include "internal/store/migrate.h"
#include "internal/store/sqlite_store.h"
#include "internal/testsupport/testsupport.h"

namespace qb::store {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr std::chrono::days kRetention{30};

class PruneTest : public ::testing::Test {
 protected:
  // The migrations run with a discarding logger; log_ receives what the store itself logs.
  void SetUp() override {
    auto opened = Open(dir_.File("brenk.db"), logging::Logger(log_));
    ASSERT_TRUE(opened) << opened.error().Message();
    store_ = std::move(*opened);
    ASSERT_TRUE(RunMigrations(ctx_, store_->DB(), logging::Discard()));
    // Label jobs need their printer.
    ASSERT_TRUE(store_->Exec(ctx_, "INSERT INTO printers (id, name, address) VALUES ('p1', 'Front', 'Front')"));
  }

  // The statement must take the id first and then an offset such as "-31 days", which
  // datetime('now', ?) applies to the current time.
  void Insert(const char* sql, const std::string& id, int days_ago) {
    ASSERT_TRUE(store_->Exec(ctx_, sql, id, fmt::format("-{} days", days_ago)));
  }
  std::vector<std::string> Ids(const char* sql) {
    std::vector<std::string> ids;
    auto rows = store_->Query(ctx_, sql);
    while (rows && rows->Next()) ids.push_back(*rows->Get<std::string>(0));
    return ids;
  }

  testsupport::TempDir dir_;
  std::shared_ptr<testsupport::RecordingHandler> log_ = std::make_shared<testsupport::RecordingHandler>();
  Context ctx_ = Context::Background();
  std::unique_ptr<SQLiteStore> store_;
};

TEST_F(PruneTest, RemovesOnlyOldRowsThatAreDone) {
  // Six statuses just past the retention, of which only the first three count as done, and one
  // finished job that is still a day inside it.
  struct Job {
    const char* status;
    int days_ago;
  } jobs[] = {{"printed", 31}, {"failed", 31}, {"skipped", 31}, {"voided", 31},
              {"queued", 31},  {"retrying", 31}, {"printed", 29}};
  for (const auto& j : jobs) {
    // ?1 fills both id and idempotency_key, which keeps the keys distinct. A plain "?" takes the
    // number after the highest used so far, so the next two are ?2, the status, and ?3, the
    // offset. The first job becomes "printed-31" with "-31 days".
    ASSERT_TRUE(store_->Exec(ctx_, "INSERT INTO print_jobs (id, idempotency_key, printer_id, status, payload, label_spec, created_at) "
                             "VALUES (?1, ?1, 'p1', ?, '{}', '{}', datetime('now', ?))",
                             fmt::format("{}-{}", j.status, j.days_ago), j.status,
                             fmt::format("-{} days", j.days_ago)));
  }
  Insert("INSERT INTO events_log (event_type, payload, created_at) VALUES (?, '{}', datetime('now', ?))", "old", 31);
  Insert("INSERT INTO events_log (event_type, payload, created_at) VALUES (?, '{}', datetime('now', ?))", "new", 29);
  Insert("INSERT INTO printed_keys (idempotency_key, job_id, printed_at) VALUES (?, 'j', datetime('now', ?))", "old",
         31);
  Insert("INSERT INTO printed_keys (idempotency_key, job_id, printed_at) VALUES (?, 'j', datetime('now', ?))", "new",
         29);
  // A printed receipt past the retention stays: pruning has no step for receipt_jobs.
  Insert("INSERT INTO receipt_jobs (id, idempotency_key, printer_id, status, payload, created_at) "
         "VALUES (?1, ?1, 'p1', 'printed', '{}', datetime('now', ?))", "receipt", 31);
  // A sent offline sale stays as the record of what was sent.
  Insert("INSERT INTO offline_orders (id, idempotency_key, local_ref, store_id, payload, status, created_at, synced_at) "
         "VALUES (?1, ?1, 'OFFLINE-00AA', 'S1', '{}', 'synced', datetime('now', ?2), datetime('now', ?2))", "offline",
         31);
  log_->Clear();

  ASSERT_TRUE(store_->PruneOldData(ctx_, std::chrono::system_clock::now(), kRetention));

  // Of seven jobs, the three done ones aged 31 days are gone; the finished one of 29 days and the
  // three unfinished or voided ones remain.
  EXPECT_THAT(Ids("SELECT id FROM print_jobs ORDER BY id"),
              ElementsAre("printed-29", "queued-31", "retrying-31", "voided-31"));
  EXPECT_THAT(Ids("SELECT event_type FROM events_log"), ElementsAre("new"));
  EXPECT_THAT(Ids("SELECT idempotency_key FROM printed_keys"), ElementsAre("new"));
  EXPECT_THAT(Ids("SELECT id FROM receipt_jobs"), ElementsAre("receipt"));
  EXPECT_THAT(Ids("SELECT id FROM offline_orders"), ElementsAre("offline"));
  auto records = log_->Records();
  ASSERT_THAT(log_->Messages(), ElementsAre("pruned events_log", "pruned print_jobs", "pruned printed_keys"));
  // The counts follow the order of the steps: one event, three jobs, one key.
  EXPECT_EQ(testsupport::AttrOf(records[0], "deleted"), logging::Value(std::int64_t{1}));
  EXPECT_EQ(testsupport::AttrOf(records[1], "deleted"), logging::Value(std::int64_t{3}));
  EXPECT_EQ(testsupport::AttrOf(records[2], "deleted"), logging::Value(std::int64_t{1}));

  log_->Clear();
  // The second call finds nothing past the cut-off.
  ASSERT_TRUE(store_->PruneOldData(ctx_, std::chrono::system_clock::now(), kRetention));
  EXPECT_THAT(log_->Messages(), IsEmpty());  // nothing deleted, nothing logged
}

TEST_F(PruneTest, CutOffIsUtcTextWhateverTheLocalZone) {
  testsupport::ScopedEnv env;
  env.Set("TZ", "Pacific/Kiritimati");  // UTC+14: a local cut-off would take both rows
  // The rows lie 5 seconds on either side of the cut-off. As the cut-off moves on with the clock,
  // "inside" survives only if pruning starts within those 5 seconds.
  ASSERT_TRUE(store_->Exec(ctx_,
                           "INSERT INTO events_log (event_type, payload, created_at) VALUES "
                           "('inside', '{}', datetime('now', '-30 days', '+5 seconds')), "
                           "('outside', '{}', datetime('now', '-30 days', '-5 seconds'))"));
  ASSERT_TRUE(store_->PruneOldData(ctx_, std::chrono::system_clock::now(), kRetention));
  EXPECT_THAT(Ids("SELECT event_type FROM events_log"), ElementsAre("inside"));
}

TEST_F(PruneTest, TheCutOffCountsBackFromTheGivenTime) {
  ASSERT_TRUE(store_->Exec(ctx_, "INSERT INTO events_log (event_type, payload, created_at) VALUES "
                                 "('old', '{}', datetime('now', '-31 days'))"));
  const auto now = std::chrono::system_clock::now();
  // The cut-off is 2 + 30 = 32 days back, so the row of 31 days is newer and stays. With the real
  // time below it is 30 days back, and the row goes.
  ASSERT_TRUE(store_->PruneOldData(ctx_, now - std::chrono::hours(24 * 2), kRetention));
  EXPECT_THAT(Ids("SELECT event_type FROM events_log"), ElementsAre("old")) << "29 days old two days ago";
  ASSERT_TRUE(store_->PruneOldData(ctx_, now, kRetention));
  EXPECT_THAT(Ids("SELECT event_type FROM events_log"), IsEmpty());
}

TEST_F(PruneTest, TheFirstFailureStopsAndIsReturned) {
  // Breaks the second of the three steps, so the error must carry that step's text in front of
  // SQLite's message.
  ASSERT_TRUE(store_->Exec(ctx_, "DROP TABLE print_jobs"));
  Status pruned = store_->PruneOldData(ctx_, std::chrono::system_clock::now(), kRetention);
  ASSERT_FALSE(pruned);
  EXPECT_EQ(pruned.error().Message(), "prune print_jobs: no such table: print_jobs");
}

}  // namespace
}  // namespace qb::store
