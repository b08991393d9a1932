/*
 * Checks receipt uploads from the stored print job to the request the fake backend received. Some
 * tests call syncOnce directly and move the fake clock between passes; others start the loop,
 * publish connection events or ask for a sync, and poll until the job's stored state changes.
 * Replies are set up before the socket connects, so the first upload finds its route. Keys are
 * numbered in print order across a test, which is why the tests can name them outright.
 */
#include "internal/offline_sync/receipt_sync.h"

#include <gtest/gtest.h>

#include "internal/localapi/server.h"
#include "internal/localapi/testing/local_api_fixture.h"
#include "internal/modules/connect/ws/topics.h"
#include "internal/modules/print/receipt/receipt_json.h"
#include "internal/offline_sync/testing/sync_fixture.h"
#include "internal/timetext/timetext.h"

namespace qb::offline_sync {
namespace {

using testing::Json;
using testing::kReceiptPath;
using testing::kRequestLimit;

class ReceiptSyncTest : public testing::SyncTest {
 protected:
  // The result borrows jobs_ and clock_ as plain pointers. Held in a test's local variable, it is
  // destroyed, and so stopped, before TearDown takes the fixture apart.
  std::unique_ptr<OfflineSync> NewSync(int max_batch = 100) {
    return std::make_unique<OfflineSync>(ReceiptSyncDeps{.Jobs = jobs_.get(),
                                                         .Client = client_,
                                                         .Connection = ws_,
                                                         .Bus = bus_,
                                                         .Logger = log_.Logger(),
                                                         .Clock = clock_.get(),
                                                         .MaxBatch = max_batch,
                                                         .RequestLimit = kRequestLimit});
  }
};

TEST_F(ReceiptSyncTest, NothingIsSentWhileTheDeviceSocketIsDown) {
  const auto ids = PrintLocalReceipts(1);
  ServeReceipts({Json(201, "{}")});
  // Connect() was not called, so the pass returns at its state check before listing a job. The 201
  // stands ready, so an upload sent by mistake would show up as a key and a synced job.
  NewSync()->syncOnce(ctx_);
  EXPECT_TRUE(KeysSent(kReceiptPath).empty());
  EXPECT_EQ(Job(ids[0]).SyncAttempts, 0);
  EXPECT_EQ(Job(ids[0]).Status, "printed");
}

// Only receipts printed here for the local API go, oldest first, a batch
// per pass, each in the upload's own form.
TEST_F(ReceiptSyncTest, PrintedLocalReceiptsGoOldestFirstInBatches) {
  // The cloud receipt takes number 1, so the local ones are 2, 3 and 4. With a batch of 2, the
  // first pass sends 2 and 3, the second sends 4 and the third finds nothing.
  PrintLocalReceipts(1, "cloud");
  const auto ids = PrintLocalReceipts(3);
  const print::ReceiptJob first = Job(ids[0]);
  ServeReceipts({Json(201, "{}")});
  ASSERT_TRUE(Connect());
  auto sync = NewSync(2);
  sync->syncOnce(ctx_);
  EXPECT_EQ(KeysSent(kReceiptPath), (std::vector<std::string>{"local-receipt-2", "local-receipt-3"}));
  sync->syncOnce(ctx_);
  sync->syncOnce(ctx_);
  EXPECT_EQ(KeysSent(kReceiptPath).size(), 3u);
  for (const auto& id : ids) EXPECT_EQ(Job(id).Status, "synced");

  const auto sent = RequestsTo(kReceiptPath);
  ASSERT_FALSE(sent.empty());
  // The whole body is compared as text, so a change in field order, or a station field sent empty,
  // fails here too.
  EXPECT_EQ(sent[0].body, R"({"idempotency_key":"local-receipt-2","kind":"customer_receipt","payload":)" +
                              print::ToJSON(first.Payload) + R"(,"printer_id":")" + printerID_ +
                              R"(","printed_at":")" + timetext::FormatRFC3339(first.UpdatedAt) + R"("})")
      << "no station, so none is sent";
  // Three passes leave two records, because a pass that synced nothing does not log this message.
  const auto synced = Logged("synced offline receipt jobs");
  ASSERT_EQ(synced.size(), 2u);
  EXPECT_EQ(synced[0]["synced"], 2);
  EXPECT_EQ(synced[0]["total"], 2);
}

// A receipt the backend keeps refusing holds back none behind it, keeps the
// time it printed on every try, and is given up at its tenth refusal.
TEST_F(ReceiptSyncTest, ARefusedReceiptKeepsItsPrintTimeAndStopsAtItsTenthFailure) {
  const auto ids = PrintLocalReceipts(2);
  const std::string printed = timetext::FormatRFC3339(Job(ids[0]).UpdatedAt);
  server_->On("POST", kReceiptPath, keys_.Route(kReceiptPath, [](const fakes::RecordedRequest& request) {
    // The search includes the closing quote, so a longer number such as local-receipt-10 would not
    // match.
    const bool refused = request.body.find(R"("local-receipt-1")") != std::string::npos;
    return refused ? Json(422, R"({"detail": "bad receipt"})") : Json(201, "{}");
  }));
  ASSERT_TRUE(Connect());
  auto sync = NewSync();
  // Ten minutes is the longest back-off, so the refused receipt is due again in each pass. Passes
  // 1 to 10 use up its attempts, and the eleventh shows that it is no longer sent.
  for (int pass = 0; pass < 11; ++pass) {
    sync->syncOnce(ctx_);
    clock_->Advance(10min);
  }
  EXPECT_EQ(Job(ids[1]).Status, "synced");
  EXPECT_EQ(Job(ids[0]).Status, "printed");
  EXPECT_EQ(Job(ids[0]).SyncAttempts, 10);
  // A set folds equal times together, so a single element means that all of the refused receipt's
  // uploads carried the same print time.
  std::set<std::string> printed_at;
  for (const auto& request : RequestsTo(kReceiptPath)) {
    if (request.body.find(R"("local-receipt-1")") == std::string::npos) continue;
    printed_at.insert(nlohmann::json::parse(request.body)["printed_at"].get<std::string>());
  }
  EXPECT_EQ(printed_at, (std::set<std::string>{printed}));
  EXPECT_EQ(timetext::FormatRFC3339(Job(ids[0]).UpdatedAt), printed);
  EXPECT_EQ(KeysSent(kReceiptPath).size(), 11u) << "ten tries of the refused one, one of the other";
  const auto warnings = Logged("failed to sync receipt job");
  // The tenth refusal is logged as abandoned instead, so index 8 holds the last warning.
  ASSERT_EQ(warnings.size(), 9u);
  EXPECT_EQ(warnings[8]["attempt"], 9);
  const auto abandoned = Logged("receipt job sync abandoned after max attempts");
  ASSERT_EQ(abandoned.size(), 1u);
  EXPECT_EQ(abandoned[0]["attempts"], 10);
  EXPECT_EQ(abandoned[0]["job_id"], ids[0]);
}

// An hour of 503s: no receipt is given up, each is tried after 2, 4, 8 and
// then every 10 minutes however often the socket comes back, and Sync now
// sends at once what waits out its back-off and what was given up before.
TEST_F(ReceiptSyncTest, AnHourLongOutageGivesUpNothingAndSyncNowSendsAtOnce) {
  const auto ids = PrintLocalReceipts(2);
  ServeReceipts({Json(503, "{}")});
  ASSERT_TRUE(Connect());
  auto sync = NewSync();
  // Passes run at minutes 0 to 60, far more often than the back-off allows. The waits of 2, 4, 8
  // and then 10 minutes add up to eight sends per receipt; a ninth would fall at minute 64.
  for (int minute = 0; minute <= 60; ++minute) {
    sync->syncOnce(ctx_);
    clock_->Advance(1min);
  }
  EXPECT_EQ(KeysSent(kReceiptPath).size(), 2u * 8) << "at 0, 2, 6, 14, 24, 34, 44 and 54 minutes";
  for (const auto& id : ids) {
    EXPECT_EQ(Job(id).SyncAttempts, 0);
    EXPECT_EQ(Job(id).Status, "printed");
  }
  EXPECT_FALSE(log_.Has("receipt job sync abandoned after max attempts"));
  EXPECT_EQ(jobs_->ListGivenUpUploads(ctx_)->Count, 0);

  // One given up by an earlier build's count.
  ASSERT_TRUE(db_->Exec(ctx_, "UPDATE receipt_jobs SET sync_attempts = 10 WHERE id = ?", ids[1]));
  ASSERT_EQ(jobs_->ListGivenUpUploads(ctx_)->Count, 1);
  ServeReceipts({Json(201, "{}")});
  // The direct syncOnce calls end here: from now on the loop's own passes use backoff_.
  sync->Start(ctx_);
  // The clock stands at minute 61 and both receipts would wait until 64, so the upload depends on
  // the back-offs being cleared. The second also needs its attempts reset before it is listed
  // again.
  sync->TriggerSync();
  ASSERT_TRUE(testsupport::Eventually([&] { return Job(ids[0]).Status == "synced" && Job(ids[1]).Status == "synced"; }));
  // Stop waits for the pass under way, so the counts and log records read below no longer change.
  sync->Stop();
  EXPECT_EQ(jobs_->ListGivenUpUploads(ctx_)->Count, 0);
  const auto requeued = Logged("requeued given-up receipt jobs for manual sync");
  ASSERT_EQ(requeued.size(), 1u);
  // Only the receipt set to 10 attempts was requeued; the other was merely waiting and is not
  // counted.
  EXPECT_EQ(requeued[0]["count"], 1);
}

// The socket coming back while a receipt waits out its back-off: one printed
// meanwhile goes at once, the waiting one is neither sent again nor charged.
TEST_F(ReceiptSyncTest, AReconnectDuringTheBackOffSendsOnlyWhatIsNotWaiting) {
  const auto ids = PrintLocalReceipts(1);
  server_->On("POST", kReceiptPath, keys_.Route(kReceiptPath, [](const fakes::RecordedRequest& request) {
    const bool down = request.body.find(R"("local-receipt-1")") != std::string::npos;
    return down ? Json(503, "{}") : Json(201, "{}");
  }));
  ASSERT_TRUE(Connect());
  auto sync = NewSync();
  sync->Start(ctx_);
  ASSERT_TRUE(bus_->Publish(ctx_, {connect::kConnectionChanged.Key(), std::string("connected")}));
  // LastError appears once the failed upload has been noted, so the first receipt has had its try
  // before the next one is printed.
  ASSERT_TRUE(testsupport::Eventually([&] { return Job(ids[0]).LastError.has_value(); }));
  // Printing moves the clock by one second, far less than the two minutes the first receipt has to
  // wait.
  const auto later = PrintLocalReceipts(1);
  ASSERT_TRUE(bus_->Publish(ctx_, {connect::kConnectionChanged.Key(), std::string("connected")}));
  ASSERT_TRUE(testsupport::Eventually([&] { return Job(later[0]).Status == "synced"; }));
  sync->Stop();
  EXPECT_EQ(Job(ids[0]).SyncAttempts, 0);
  // The later receipt reaching "synced" proves that a second pass ran, so a count of 1 means the
  // first receipt was held back, not that nothing happened.
  EXPECT_EQ(std::ranges::count(KeysSent(kReceiptPath), std::string("local-receipt-1")), 1);
}

// The connection coming back starts a pass; the uploaded job's event stream
// on the local API then ends at "synced".
TEST_F(ReceiptSyncTest, TheConnectionComingBackUploadsAndEndsTheJobsStream) {
  const auto ids = PrintLocalReceipts(1);
  ServeReceipts({Json(201, "{}")});
  auto sync = NewSync();
  sync->Start(ctx_);
  // The event says "connected", but the handler asks the client for its state and triggers no
  // pass.
  ASSERT_TRUE(bus_->Publish(ctx_, {connect::kConnectionChanged.Key(), std::string("connected")}));
  clock_->Advance(10s);
  EXPECT_TRUE(KeysSent(kReceiptPath).empty()) << "the socket itself is still down";
  ASSERT_TRUE(Connect());
  ASSERT_TRUE(bus_->Publish(ctx_, {connect::kConnectionChanged.Key(), std::string("connected")}));
  ASSERT_TRUE(testsupport::Eventually([&] { return Job(ids[0]).Status == "synced"; }));
  sync->Stop();
  EXPECT_TRUE(log_.Has("connection restored, syncing offline receipt jobs"));

  // The server starts only after the upload, so the stream opens on a finished job. Port 0 lets
  // the system pick a free port, which Addr() then reports.
  auto api = localapi::NewServer({.Spooler = spooler_,
                                  .Printers = printers_,
                                  .Logger = log_.Logger(),
                                  .Cfg = {.Enabled = true, .Port = 0, .ReadTimeout = 30s, .WriteTimeout = 60s}},
                                 *clock_);
  ASSERT_TRUE(api->Start(ctx_));
  localapi::testing::EventStreamClient stream("http://" + api->Addr() + "/api/v1/print/jobs/" + ids[0] + "/events");
  ASSERT_TRUE(testsupport::Eventually([&] { return stream.Ended(); }));
  // The job is already at "synced" when the client connects, so one event is sent and the stream
  // ends.
  ASSERT_EQ(stream.Events().size(), 1u);
  EXPECT_NE(stream.Events()[0].find(R"("synced")"), std::string::npos) << stream.Events()[0];
  (void)api->Stop(ctx_);
}

}  // namespace
}  // namespace qb::offline_sync
