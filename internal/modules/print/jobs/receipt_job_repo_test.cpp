/*
 * Drives ReceiptJobRepo against a test database and a clock the tests can move. Rows go in through
 * the repository's own calls, with raw SQL used to set a status the way the ledger would and to
 * look at stored columns directly. Together the tests pin down which writes are refused, which
 * succeed without changing anything, and which rows each list gives.
 */
#include "internal/modules/print/jobs/receipt_job_repo.h"

#include <gtest/gtest.h>

#include "internal/modules/print/testing/database.h"

namespace qb::print {
namespace {

using namespace std::chrono_literals;

class ReceiptJobRepoTest : public testing::DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    // The base SetUp has to run first, because the repository keeps references to the database and
    // the clock. Sharing clock_ is what lets a test shift the written times with Advance.
    repo_ = std::make_unique<ReceiptJobRepo>(*db_, clock_);
  }

  // Returns the caller's copy after Save has filled in its ID. It is not read back, so its Status
  // is not the stored one; use StatusOf for that. EXPECT is used because ASSERT cannot be used in
  // a function that returns a value.
  ReceiptJob Saved(const std::string& key, const std::string& printer_id = "P1") {
    ReceiptJob job;
    job.IdempotencyKey = key;
    job.PrinterID = printer_id;
    job.MaxRetries = 20;
    job.Payload.OrderID = "A1";
    auto saved = repo_->Save(ctx_, job);
    EXPECT_TRUE(saved) << saved.error().Message();
    return job;
  }
  // Dereferences the result unchecked, so the job must exist.
  std::string StatusOf(const std::string& id) { return repo_->Get(ctx_, id)->Status; }

  std::unique_ptr<ReceiptJobRepo> repo_;
};

TEST_F(ReceiptJobRepoTest, SaveStoresQueuedJobOnceAndOnlyKeyConflictsAreDuplicates) {
  ReceiptJob job;
  job.IdempotencyKey = "K";
  // A status other than "queued" and an empty Source are given on purpose: the row must read back
  // as "queued" and "cloud".
  job.Status = "printed";
  job.Payload.OrderID = "A1";
  job.Payload.Attribution.CloudJobID = "C1";
  job.MaxRetries = 7;
  ASSERT_TRUE(repo_->Save(ctx_, job));
  // A ULID is 26 characters long, and Save wrote it into the caller's job because the ID was
  // empty.
  EXPECT_EQ(job.ID.size(), 26u);

  auto read = repo_->GetByIdempotencyKey(ctx_, "K");
  ASSERT_TRUE(read) << read.error().Message();
  EXPECT_EQ(read->ID, job.ID);
  EXPECT_EQ(read->Status, "queued");
  EXPECT_EQ(read->Source, "cloud");
  EXPECT_EQ(read->MaxRetries, 7);
  EXPECT_EQ(read->Payload.OrderID, "A1");
  EXPECT_FALSE(read->NextRetryAt);
  EXPECT_EQ(repo_->GetByCloudJobID(ctx_, "C1")->ID, job.ID);

  ReceiptJob again;
  again.IdempotencyKey = "K";
  auto duplicate = repo_->Save(ctx_, again);
  ASSERT_FALSE(duplicate);
  EXPECT_TRUE(Is(duplicate.error(), ErrDuplicateIdempotencyKey));
  EXPECT_EQ(duplicate.error().Message(), "duplicate idempotency key");

  // The same ID under a new key did not print and must not pass for a repeat.
  ReceiptJob clash;
  clash.ID = job.ID;
  clash.IdempotencyKey = "K2";
  auto failed = repo_->Save(ctx_, clash);
  ASSERT_FALSE(failed);
  EXPECT_FALSE(Is(failed.error(), ErrDuplicateIdempotencyKey));
  EXPECT_TRUE(failed.error().Message().starts_with("save receipt job: ")) << failed.error().Message();
  // Neither refused save may leave a row behind.
  EXPECT_EQ(Column("SELECT COUNT(*) FROM receipt_jobs"), std::vector<std::string>{"1"});

  EXPECT_EQ(repo_->Get(ctx_, "nope").error().Message(), "receipt job \"nope\" not found");
  EXPECT_EQ(repo_->GetByCloudJobID(ctx_, "C9").error().Message(), "receipt job for cloud job \"C9\" not found");
}

TEST_F(ReceiptJobRepoTest, UpdateStatusKeepsLedgerStatusesAndDropsImagesOfFinalJobs) {
  for (const std::string owned : {"held", "cancelled", "unconfirmed"}) {
    auto job = Saved("K-" + owned);
    Exec("UPDATE receipt_jobs SET status = ? WHERE id = ?", owned, job.ID);
    // The call succeeds even though the row stays as it was, so the return value does not tell a
    // caller whether the status was written.
    ASSERT_TRUE(repo_->UpdateStatus(ctx_, job.ID, "printing", ""));
    EXPECT_EQ(StatusOf(job.ID), owned);
  }

  auto job = Saved("K");
  const std::vector<std::uint8_t> png{1, 2, 3};
  ASSERT_TRUE(repo_->UpdateStatus(ctx_, job.ID, "retrying", "paper out"));
  ASSERT_TRUE(repo_->CacheImage(ctx_, job.ID, png));
  EXPECT_EQ(repo_->Get(ctx_, job.ID)->LastError, std::optional<std::string>("paper out"));
  // An empty error text clears "paper out", but the image stays because "printing" is not a final
  // status.
  ASSERT_TRUE(repo_->UpdateStatus(ctx_, job.ID, "printing", ""));
  auto printing = repo_->Get(ctx_, job.ID);
  EXPECT_FALSE(printing->LastError);
  EXPECT_EQ(printing->RenderedImage, png);

  ASSERT_TRUE(repo_->UpdateStatus(ctx_, job.ID, "printed", ""));
  auto printed = repo_->Get(ctx_, job.ID);
  EXPECT_TRUE(printed->RenderedImage.empty());
  EXPECT_EQ(printed->Payload.OrderID, "A1");

  // A job the ledger failed keeps its image until it is swept.
  auto failed = Saved("K-failed");
  ASSERT_TRUE(repo_->CacheImage(ctx_, failed.ID, png));
  // Raw SQL goes around UpdateStatus, which would have dropped the image itself and left nothing
  // for the sweep to prove.
  Exec("UPDATE receipt_jobs SET status = 'failed' WHERE id = ?", failed.ID);
  auto waiting = Saved("K-waiting");
  ASSERT_TRUE(repo_->CacheImage(ctx_, waiting.ID, png));
  // Without an ID the sweep covers every final job; the queued one must keep its image.
  ASSERT_TRUE(repo_->ClearFinishedImages(ctx_));
  EXPECT_TRUE(repo_->Get(ctx_, failed.ID)->RenderedImage.empty());
  EXPECT_EQ(repo_->Get(ctx_, waiting.ID)->RenderedImage, png);
}

TEST_F(ReceiptJobRepoTest, RequeueOnlyFromTheStatusItWasListedIn) {
  auto job = Saved("K");
  ASSERT_TRUE(repo_->UpdateStatus(ctx_, job.ID, "retrying", "paper out"));
  auto requeued = repo_->Requeue(ctx_, job.ID, "retrying");
  ASSERT_TRUE(requeued);
  EXPECT_TRUE(*requeued);
  EXPECT_EQ(StatusOf(job.ID), "queued");
  EXPECT_FALSE(repo_->Get(ctx_, job.ID)->LastError);

  // A worker printed it meanwhile: the outcome stays.
  ASSERT_TRUE(repo_->UpdateStatus(ctx_, job.ID, "printed", ""));
  // The caller's view is out of date here, as the row is already "printed". That is reported as a
  // successful result holding false, not as an error.
  requeued = repo_->Requeue(ctx_, job.ID, "queued");
  ASSERT_TRUE(requeued);
  EXPECT_FALSE(*requeued);
  EXPECT_EQ(StatusOf(job.ID), "printed");
}

TEST_F(ReceiptJobRepoTest, RetryListsAttemptsAndLastPrinted) {
  // The dereference opens the Result; what is tested is the optional inside, which is empty while
  // nothing has printed.
  EXPECT_FALSE(*repo_->LastPrinted(ctx_));
  auto queued = Saved("Q");
  auto due = Saved("D");
  auto later = Saved("L");
  auto never = Saved("N");
  ASSERT_TRUE(repo_->IncrementAttempts(ctx_, due.ID, testing::WholeSecondsNow() - 1s));
  ASSERT_TRUE(repo_->IncrementAttempts(ctx_, later.ID, testing::WholeSecondsNow() + 1h));
  ASSERT_TRUE(repo_->IncrementAttempts(ctx_, never.ID, std::nullopt));
  // Counting an attempt sets the retry time, while the retry lists also go by status, so these two
  // are moved to "retrying" separately.
  for (const auto* job : {&due, &later}) ASSERT_TRUE(repo_->UpdateStatus(ctx_, job->ID, "retrying", "x"));
  ASSERT_TRUE(repo_->UpdateStatus(ctx_, never.ID, "printed", ""));

  // Two hours ahead, the queued job and both retrying ones are ready, which makes 3. At the
  // present time the one due in an hour drops out, leaving 2. The printed job is in neither list.
  EXPECT_EQ(repo_->ListRetryReady(ctx_, testing::WholeSecondsNow() + 2h)->size(), 3u);
  auto ready = repo_->ListRetryReady(ctx_, testing::WholeSecondsNow());
  ASSERT_TRUE(ready) << ready.error().Message();
  ASSERT_EQ(ready->size(), 2u);
  EXPECT_EQ((*ready)[0].ID, queued.ID);
  EXPECT_EQ((*ready)[1].ID, due.ID);
  EXPECT_EQ((*ready)[1].Attempts, 1);
  // No retry time is stored as the year-one text and not as NULL; Get has to turn it back into an
  // empty optional.
  EXPECT_EQ(Column("SELECT next_retry_at FROM receipt_jobs WHERE id = '" + never.ID + "'"),
            std::vector<std::string>{"0001-01-01 00:00:00"});
  EXPECT_FALSE(repo_->Get(ctx_, never.ID)->NextRetryAt);

  // Both retrying jobs are listed whatever their retry time, including the one not due for an
  // hour.
  auto retrying = repo_->ListRetryingForPrinter(ctx_, "P1");
  ASSERT_EQ(retrying->size(), 2u);
  EXPECT_EQ(repo_->ListByStatus(ctx_, {"queued", "printed"})->size(), 2u);
  EXPECT_TRUE(repo_->ListByStatus(ctx_, {})->empty());
  EXPECT_EQ((*repo_->LastPrinted(ctx_))->ID, never.ID);
}

// A failure a later upload can pass costs nothing; ten refusals give the
// receipt up, until it is put back for the upload.
TEST_F(ReceiptJobRepoTest, GivenUpUploadsAreCountedAndPutBack) {
  std::vector<ReceiptJob> jobs;
  for (const char* key : {"A", "B", "C"}) {
    ReceiptJob job;
    job.IdempotencyKey = key;
    job.PrinterID = "P1";
    job.Source = "local";
    ASSERT_TRUE(repo_->Save(ctx_, job));
    ASSERT_TRUE(repo_->UpdateStatus(ctx_, job.ID, "printed", ""));
    jobs.push_back(job);
    // Spacing the jobs one second apart gives each a different update time, so that the newest is
    // well defined.
    clock_.Advance(1s);
  }
  // Thirty is three times the limit of ten, so a failure counted by mistake would give the receipt
  // up.
  for (int i = 0; i < 30; ++i) ASSERT_TRUE(repo_->NoteSyncFailure(ctx_, jobs[0].ID, "503"));
  EXPECT_EQ(repo_->Get(ctx_, jobs[0].ID)->SyncAttempts, 0);
  EXPECT_EQ(repo_->Get(ctx_, jobs[0].ID)->LastError, "503");
  EXPECT_EQ(repo_->ListGivenUpUploads(ctx_)->Count, 0);
  // A and B reach exactly ten refusals and are given up; C has none and is the one job
  // ListUnsynced still returns.
  for (const ReceiptJob* job : {&jobs[0], &jobs[1]}) {
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(repo_->IncrementSyncAttempts(ctx_, job->ID, "refused " + job->IdempotencyKey));
  }
  Result<GivenUpUploads> given_up = repo_->ListGivenUpUploads(ctx_);
  ASSERT_TRUE(given_up) << given_up.error().Message();
  EXPECT_EQ(given_up->Count, 2);
  // B printed a second after A, so its error is the one reported. C is newer still but was not
  // given up.
  EXPECT_EQ(given_up->LastError, "refused B");
  ASSERT_EQ(repo_->ListUnsynced(ctx_, 100)->size(), 1u);

  // The -1 keeps a failed call apart from a true count of 0, which the second call below expects.
  EXPECT_EQ(repo_->RequeueGivenUpUploads(ctx_).value_or(-1), 2);
  EXPECT_EQ(repo_->ListGivenUpUploads(ctx_)->Count, 0);
  EXPECT_EQ(repo_->ListUnsynced(ctx_, 100)->size(), 3u);
  EXPECT_EQ(repo_->RequeueGivenUpUploads(ctx_).value_or(-1), 0);
}

TEST_F(ReceiptJobRepoTest, PrintedKeysKeepTheFirstJob) {
  EXPECT_FALSE(*repo_->HasPrintedKey(ctx_, "K"));
  ASSERT_TRUE(repo_->RecordPrintedKey(ctx_, "K", "J1"));
  // Recording the key again succeeds but must not replace J1.
  ASSERT_TRUE(repo_->RecordPrintedKey(ctx_, "K", "J2"));
  EXPECT_TRUE(*repo_->HasPrintedKey(ctx_, "K"));
  EXPECT_EQ(Column("SELECT job_id FROM receipt_printed_keys"), std::vector<std::string>{"J1"});
}

TEST_F(ReceiptJobRepoTest, OnlyFirstPrintsOfCustomerReceiptsAreKept) {
  // Builds a document that would be kept, then lets the caller change it, so each case below
  // breaks a single condition.
  auto receipt = [](auto change) {
    ReceiptPayload doc;
    doc.StoreID = "S1";
    doc.SaleID = "SALE";
    doc.Total = "1.00";
    change(doc);
    return doc;
  };
  const std::vector<ReceiptPayload> never{
      receipt([](ReceiptPayload& d) { d.ReprintedAt = "2025-01-01"; }),
      receipt([](ReceiptPayload& d) { d.IsStationTicket = true; }),
      receipt([](ReceiptPayload& d) { d.CancelBanner = "CANCELLED"; }),
      receipt([](ReceiptPayload& d) { d.VoidBanner = "VOID"; }),
      receipt([](ReceiptPayload& d) { d.StoreID.clear(); }),
      receipt([](ReceiptPayload& d) { d.SaleID.clear(); }),
  };
  for (const auto& doc : never) ASSERT_TRUE(repo_->SaveReceiptOriginal(ctx_, doc));
  EXPECT_FALSE(*repo_->ReceiptOriginal(ctx_, "S1", "SALE"));

  // A banner of blanks counts as no banner, so this copy with total 1.00 is kept and the later one
  // with 2.00 does not replace it.
  ASSERT_TRUE(repo_->SaveReceiptOriginal(ctx_, receipt([](ReceiptPayload& d) { d.CancelBanner = "  "; })));
  ASSERT_TRUE(repo_->SaveReceiptOriginal(ctx_, receipt([](ReceiptPayload& d) { d.Total = "2.00"; })));
  auto kept = repo_->ReceiptOriginal(ctx_, "S1", "SALE");
  ASSERT_TRUE(kept && *kept);
  EXPECT_EQ((*kept)->Total, "1.00");
}

}  // namespace
}  // namespace qb::print
