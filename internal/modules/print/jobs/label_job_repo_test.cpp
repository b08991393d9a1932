/*
 * Runs the label job repository against a test database and checks what its statements store,
 * select, order and refuse. The tests go through the repository for the step under test and use
 * raw SQL for rows or columns it would normalise or refuse to write, then read back through Get or
 * straight from the column. Time comes from the fixture's clock, or from one reading of the
 * current time taken at the start of a test, so expected stamps and orders can be worked out
 * exactly.
 */
#include "internal/modules/print/jobs/label_job_repo.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "internal/modules/print/testing/database.h"

namespace qb::print {
namespace {

using namespace std::chrono_literals;
using testing::WholeSecondsNow;

class JobRepoTest : public testing::DatabaseTest {
 protected:
  // Raw inserts and the Job helper both name printer "p1", so it is added before any test body
  // runs.
  void SetUp() override {
    DatabaseTest::SetUp();
    repo_ = std::make_unique<JobRepo>(*db_, clock_);
    AddPrinter("p1", "Labels", "label");
  }

  // An empty batch leaves BatchID unset instead of holding an empty string. Status is left alone
  // too, and Save turns anything but "printed" into "pending".
  PrintJob Job(const std::string& key, int copies = 1, const std::string& batch = "") {
    PrintJob job;
    job.IdempotencyKey = key;
    job.PrinterID = "p1";
    job.Copies = copies;
    job.MaxRetries = 20;
    if (!batch.empty()) job.BatchID = batch;
    return job;
  }
  // Takes the job by value: Save writes the new ID into this copy, so the caller gets it only
  // through the return value. EXPECT is used because ASSERT needs a function returning void.
  std::string SaveJob(PrintJob job) {
    auto saved = repo_->Save(ctx_, job);
    EXPECT_TRUE(saved) << saved.error().Message();
    return job.ID;
  }
  // Inside the fixture and its tests this name hides the Status result type, so results are held
  // with auto.
  std::string Status(const std::string& id) {
    auto job = repo_->Get(ctx_, id);
    EXPECT_TRUE(job) << job.error().Message();
    return job ? job->Status : "";
  }
  // Reduces a listing to its keys, in listing order. A failed query gives an empty list, but the
  // EXPECT has by then failed the test, so it can't pass for an expected empty result.
  std::vector<std::string> Keys(const Result<std::vector<PrintJob>>& jobs) {
    EXPECT_TRUE(jobs) << jobs.error().Message();
    std::vector<std::string> keys;
    if (jobs) {
      for (const auto& job : *jobs) keys.push_back(job.IdempotencyKey);
    }
    return keys;
  }

  std::unique_ptr<JobRepo> repo_;
};

TEST_F(JobRepoTest, SaveStoresOneRowPerKeyAndReadsItBack) {
  // Zero copies and the status "failed" are values Save doesn't keep: the row must come back with
  // 1 copy and "pending".
  PrintJob job = Job("k1", 0);
  job.Status = "failed";
  job.Payload.Attribution.StoreID = "S1";
  job.Payload.ProductName = "Bread";
  job.Payload.Price = "2.50";
  // The zero byte at the end, and the 0x89 that isn't valid text, show whether binary data
  // survives storage in the payload whole.
  job.Payload.LogoImage = {0x89, 'P', 'N', 'G', 0};
  job.Payload.BarcodeType = "ean13";
  job.LabelSpec = {.WidthMM = 50.5, .HeightMM = 30, .DPI = 300, .Layout = "sidebyside"};
  job.ItemType = "product";
  ASSERT_TRUE(repo_->Save(ctx_, job));
  EXPECT_EQ(job.ID.size(), 26u);

  auto read = repo_->Get(ctx_, job.ID);
  ASSERT_TRUE(read) << read.error().Message();
  EXPECT_EQ(read->Status, "pending");
  EXPECT_EQ(read->Copies, 1);
  EXPECT_EQ(read->Payload, job.Payload);
  EXPECT_EQ(read->LabelSpec, job.LabelSpec);
  EXPECT_EQ(read->ItemType, "product");
  EXPECT_FALSE(read->BatchID);
  EXPECT_FALSE(read->NextRetryAt);
  // Reads the column itself because Get also turns a stored 0 into 1, as the next test shows; only
  // the raw value proves that Save wrote 1.
  EXPECT_EQ(Column("SELECT copies FROM print_jobs"), std::vector<std::string>{"1"});

  // Three copies differ from the stored 1, so a second save that overwrote the row would show in
  // the column.
  PrintJob again = Job("k1", 3);
  auto duplicate = repo_->Save(ctx_, again);
  ASSERT_FALSE(duplicate);
  EXPECT_TRUE(Is(duplicate.error(), ErrDuplicateIdempotencyKey));
  EXPECT_EQ(Column("SELECT copies FROM print_jobs"), std::vector<std::string>{"1"});

  PrintJob elsewhere = Job("k2");
  elsewhere.Status = "printed";
  EXPECT_EQ(Status(SaveJob(elsewhere)), "printed");

  auto missing = repo_->Get(ctx_, "nope");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().Message(), "print job \"nope\" not found");
}

TEST_F(JobRepoTest, UnreadableColumnsReadAsEmptyFields) {
  // Save would store 1 copy and a well-formed spec, so the odd row is inserted by hand. The spec's
  // "dpi" is text where a number belongs.
  Exec("INSERT INTO print_jobs (id, idempotency_key, printer_id, payload, label_spec, copies) "
       "VALUES ('j1', 'k1', 'p1', '{}', '{\"widthmm\": 40, \"dpi\": \"x\"}', 0)");
  // The ledger's insert trigger reads the payload, so it is spoilt afterwards.
  Exec("UPDATE print_jobs SET payload = 'not json' WHERE id = 'j1'");
  auto job = repo_->Get(ctx_, "j1");
  ASSERT_TRUE(job) << job.error().Message();
  EXPECT_EQ(job->Payload, LabelPayload{});
  // One bad field doesn't cost the others: the width of 40 is kept, although its key is in lower
  // case, and DPI stays at its default.
  EXPECT_EQ(job->LabelSpec, (LabelSpec{.WidthMM = 40}));
  EXPECT_EQ(job->Copies, 1);
}

TEST_F(JobRepoTest, StatusUpdatesLeaveLedgerOwnedJobsAlone) {
  const auto pending = SaveJob(Job("k1"));
  const auto held = SaveJob(Job("k2"));
  // Save would store "held" as "pending", so the status is set directly.
  Exec("UPDATE print_jobs SET status = 'held' WHERE id = ?", held);

  EXPECT_TRUE(repo_->UpdateStatus(ctx_, pending, "retrying", "boom"));
  // Updating a held or unknown job still succeeds; only reading the row back tells that nothing
  // changed.
  EXPECT_TRUE(repo_->UpdateStatus(ctx_, held, "printing", ""));
  EXPECT_TRUE(repo_->UpdateStatus(ctx_, "unknown", "printing", ""));
  EXPECT_EQ(Status(pending), "retrying");
  EXPECT_EQ(repo_->Get(ctx_, pending)->LastError, "boom");
  EXPECT_EQ(Status(held), "held");

  EXPECT_TRUE(repo_->UpdateStatus(ctx_, pending, "printing", ""));
  EXPECT_FALSE(repo_->Get(ctx_, pending)->LastError);
}

TEST_F(JobRepoTest, IncrementAttemptsStoresTheRetryTimeInUTC) {
  // With this zone set, a conversion to local time would store 14:00:05 instead of 13:00:05.
  env_.Set("TZ", "Europe/Amsterdam");
  const auto id = SaveJob(Job("k1"));
  // 14:00:05 at UTC+1 on a winter day.
  const auto local = std::chrono::sys_days{std::chrono::January / 10 / 2026} + 13h + 5s;
  ASSERT_TRUE(repo_->IncrementAttempts(ctx_, id, local));
  EXPECT_EQ(Column("SELECT attempts || ' ' || next_retry_at FROM print_jobs"),
            std::vector<std::string>{"1 2026-01-10 13:00:05"});
  EXPECT_EQ(repo_->Get(ctx_, id)->NextRetryAt, local);

  // Without a retry time the attempt still counts, from 1 to 2. The column gets the zero time,
  // which Get reads back as no time at all.
  ASSERT_TRUE(repo_->IncrementAttempts(ctx_, id, std::nullopt));
  EXPECT_EQ(Column("SELECT attempts || ' ' || next_retry_at FROM print_jobs"),
            std::vector<std::string>{"2 0001-01-01 00:00:00"});
  EXPECT_FALSE(repo_->Get(ctx_, id)->NextRetryAt);
}

TEST_F(JobRepoTest, ListsSelectAndOrderJobs) {
  const auto now = WholeSecondsNow();
  // Oldest first by key: a, b, c, d, e.
  const std::vector<std::pair<std::string, std::string>> jobs = {
      {"a", "retrying"}, {"b", "pending"}, {"c", "retrying"}, {"d", "printed"}, {"e", "held"}};
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    // Job a is created 10 minutes ago and e 6 minutes ago. The index is unsigned, so 10 - i would
    // wrap round if the list grew past eleven entries.
    const auto created = now - std::chrono::minutes(10 - i);
    // SQLite numbers a bare ? one above the highest number used so far: after ?1, which fills both
    // ID and key, the two others take the status and the creation time.
    Exec("INSERT INTO print_jobs (id, idempotency_key, printer_id, status, payload, label_spec, created_at) "
         "VALUES (?1, ?1, 'p1', ?, '{}', '{}', ?)",
         jobs[i].first, jobs[i].second, Text(created));
  }
  // Job a fell due a minute ago and c falls due in an hour, so c joins the ready list only when
  // asked for two hours ahead.
  Exec("UPDATE print_jobs SET next_retry_at = ? WHERE id = 'a'", Text(now - 1min));
  Exec("UPDATE print_jobs SET next_retry_at = ? WHERE id = 'c'", Text(now + 1h));

  EXPECT_EQ(Keys(repo_->ListRetryReady(ctx_, now)), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(Keys(repo_->ListRetryReady(ctx_, now + 2h)), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(Keys(repo_->ListRetryingForPrinter(ctx_, "p1")), (std::vector<std::string>{"a", "c"}));
  // The result follows creation time, not the order in which the statuses are passed.
  EXPECT_EQ(Keys(repo_->ListByStatus(ctx_, {"held", "pending"})), (std::vector<std::string>{"b", "e"}));
  EXPECT_EQ(Keys(repo_->ListByStatus(ctx_, {})), std::vector<std::string>{});
  EXPECT_EQ(Keys(repo_->ListRecent(ctx_, 2, {})), (std::vector<std::string>{"e", "d"}));
  EXPECT_EQ(Keys(repo_->ListRecent(ctx_, 0, {"retrying"})), (std::vector<std::string>{"c", "a"}));

  // With the five rows above this makes 65, enough for a limit of 0 to show its default of 50.
  for (int i = 0; i < 60; ++i) SaveJob(Job(fmt::format("bulk{}", i)));
  EXPECT_EQ(repo_->ListRecent(ctx_, 0, {})->size(), 50u);
}

TEST_F(JobRepoTest, CountTodayCountsPrintedJobsOfTheUTCDate) {
  const auto now = WholeSecondsNow();
  const auto today = std::chrono::floor<std::chrono::days>(now);
  // j1 sits exactly on midnight UTC and j2 one second before it, which tests both sides of the
  // date boundary. j3 is of today but failed, so it must not count.
  Exec("INSERT INTO print_jobs (id, idempotency_key, printer_id, status, payload, label_spec, created_at) VALUES "
       "('j1', 'k1', 'p1', 'printed', '{}', '{}', ?), ('j2', 'k2', 'p1', 'printed', '{}', '{}', ?), "
       "('j3', 'k3', 'p1', 'failed', '{}', '{}', ?)",
       Text(today), Text(today - 1s), Text(now));
  EXPECT_EQ(repo_->CountToday(ctx_, now), 1);
  EXPECT_EQ(repo_->CountToday(ctx_, today - 1s), 1) << "the day before";
  EXPECT_EQ(repo_->CountToday(ctx_, today + 24h), 0);
}

TEST_F(JobRepoTest, VoidingAndValidLabelCount) {
  const auto full = SaveJob(Job("full", 5, "b1"));
  const auto partial = SaveJob(Job("partial", 3, "b1"));
  const auto voided = SaveJob(Job("voided", 4, "b1"));
  const auto pending = SaveJob(Job("pending", 2, "b1"));
  // Only printed jobs can be voided; the pending one is left as it is to be refused below.
  Exec("UPDATE print_jobs SET status = 'printed' WHERE id IN (?, ?, ?)", full, partial, voided);

  auto refused = repo_->VoidJob(ctx_, pending, "wrong price");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().Message(), fmt::format("job \"{}\" not found or not in printed state", pending));
  ASSERT_TRUE(repo_->VoidJob(ctx_, voided, "wrong price"));
  auto read = repo_->Get(ctx_, voided);
  EXPECT_EQ(read->Status, "voided");
  EXPECT_EQ(read->VoidedCopies, 4);
  EXPECT_EQ(read->VoidReason, "wrong price");
  EXPECT_TRUE(read->VoidedAt);

  ASSERT_TRUE(repo_->PartialVoidJob(ctx_, partial, 2, "smudged"));
  EXPECT_EQ(Status(partial), "printed");
  // Voiding 5 of 5 copies is refused, as a partial void must leave at least one. The job keeps all
  // its copies, which the count below relies on.
  auto too_many = repo_->PartialVoidJob(ctx_, full, 5, "all");
  ASSERT_FALSE(too_many);
  EXPECT_EQ(too_many.error().Message(),
            fmt::format("job \"{}\" not found, not printed, or voided_copies >= copies", full));

  // 5 copies of the full job, 3 - 2 = 1 of the partial one and 4 - 4 = 0 of the voided one make 6;
  // the pending job's 2 are left out.
  EXPECT_EQ(repo_->ValidLabelCount(ctx_, "b1"), 6);
  EXPECT_EQ(repo_->ValidLabelCount(ctx_, "none"), 0);
  EXPECT_EQ(Keys(repo_->ListByBatch(ctx_, "b1")).size(), 4u);
}

TEST_F(JobRepoTest, PrintedKeysKeepTheFirstJob) {
  EXPECT_EQ(repo_->HasPrintedKey(ctx_, "k1"), false);
  ASSERT_TRUE(repo_->RecordPrintedKey(ctx_, "k1", "j1"));
  // A repeated key is no error, but the row keeps j1.
  ASSERT_TRUE(repo_->RecordPrintedKey(ctx_, "k1", "j2"));
  EXPECT_EQ(repo_->HasPrintedKey(ctx_, "k1"), true);
  EXPECT_EQ(Column("SELECT job_id FROM printed_keys"), std::vector<std::string>{"j1"});
}

TEST_F(JobRepoTest, EveryStampComesFromTheClock) {
  // Far from the machine's time, so a stamp of SQLite's own clock shows.
  const auto saved_at = std::chrono::sys_days{std::chrono::year{2031} / 3 / 4} + 10h;
  clock_.Set(saved_at);
  const auto id = SaveJob(Job("k1", 3));
  clock_.Advance(90s);
  // The partial void below needs a printed job, so this update must come first. Both happen at
  // 10:01:30, while created_at has to stay at 10:00:00.
  ASSERT_TRUE(repo_->UpdateStatus(ctx_, id, "printed", ""));
  ASSERT_TRUE(repo_->RecordPrintedKey(ctx_, "k1", id));
  ASSERT_TRUE(repo_->PartialVoidJob(ctx_, id, 1, "smudged"));
  const auto later = Text(saved_at + 90s);
  EXPECT_EQ(Column("SELECT created_at || ' ' || updated_at || ' ' || voided_at FROM print_jobs"),
            std::vector<std::string>{Text(saved_at) + " " + later + " " + later});
  EXPECT_EQ(Column("SELECT printed_at FROM printed_keys"), std::vector<std::string>{later});
}

TEST_F(JobRepoTest, CancelActiveFailsOnlyUnfinishedJobs) {
  const std::vector<std::string> statuses = {"pending", "rendering", "printing", "retrying",
                                             "printed", "held",      "voided"};
  for (const auto& status : statuses) {
    // The one bound value serves as ID, key and status, so each row's ID still tells its first
    // status after the cancel.
    Exec("INSERT INTO print_jobs (id, idempotency_key, printer_id, status, payload, label_spec) "
         "VALUES (?1, ?1, 'p1', ?1, '{}', '{}')",
         status);
  }
  EXPECT_EQ(repo_->CancelActive(ctx_, "cancelled by staff"), 4);
  // Joining text with NULL gives NULL in SQL, hence the "-" for a missing error. The rowid keeps
  // the order of insertion.
  EXPECT_EQ(Column("SELECT id || ' ' || status || ' ' || COALESCE(last_error, '-') FROM print_jobs ORDER BY rowid"),
            (std::vector<std::string>{"pending failed cancelled by staff", "rendering failed cancelled by staff",
                                      "printing failed cancelled by staff", "retrying failed cancelled by staff",
                                      "printed printed -", "held held -", "voided voided -"}));
}

}  // namespace
}  // namespace qb::print
