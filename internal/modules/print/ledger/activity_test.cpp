// The ledger's rows: attribution capture, listings, the upload rows and their
// acknowledgement, station expectations and the JSON form.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/modules/print/testing/ledger.h"
#include "internal/modules/print/receipt/receipt_json.h"

namespace qb::print::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Checks what the ledger reports about its rows: who a job is attributed to, how pages and lists
// are ordered, which changes still await upload and how rows look as JSON. Tests add jobs through
// the fixture, force particular column values with SetLedger, then call the activity's methods and
// compare job IDs or stored rows. Upload state rests on two numbers per row: a row is pending
// while its synced revision is behind its revision, and Acknowledge closes that gap.
std::vector<std::string> JobIDs(const Result<std::vector<PrintActivity>>& rows) {
  // ASSERT cannot be used in a function that returns a value, so a failed read is reported here
  // and yields an empty list. The message is built only on failure, when an error exists.
  EXPECT_TRUE(rows) << rows.error().Message();
  std::vector<std::string> ids;
  if (rows) {
    for (const auto& row : *rows) ids.push_back(row.JobID);
  }
  return ids;
}

TEST_F(ActivityTest, CaptureTakesTheTillAndForCloudJobsTheBackendsStaff) {
  Attribution requested;
  requested.StoreID = "other-store";
  requested.DeviceID = "other-device";
  requested.StaffID = "cloud-staff";
  requested.StaffName = "Cloud Staff";
  requested.CloudJobID = "cj-1";
  requested.ReprintOf = "job-0";
  requested.Kind = "receipt";
  requested.StationSnapshot.emplace();
  requested.StationSnapshot->Quality = "brenk";
  requested.StationSnapshot->OrderID = "A1";

  // A local capture takes its identity from the till and drops the requested cloud job and reprint
  // link; only the kind and the station snapshot pass through. PrintExternal therefore sets
  // ReprintOf after capturing.
  const Attribution local = activity_->Capture("local", "", requested);
  EXPECT_EQ(local.StoreID, "S1");
  EXPECT_EQ(local.DeviceID, "D1");
  EXPECT_EQ(local.StaffID, "U7");
  EXPECT_EQ(local.StaffName, "Ada Obi");
  EXPECT_EQ(local.Source, "local");
  EXPECT_EQ(local.CloudJobID, "");
  EXPECT_EQ(local.ReprintOf, "");
  EXPECT_EQ(local.Kind, "receipt");
  EXPECT_EQ(local.StationSnapshot, requested.StationSnapshot);

  const Attribution cloud = activity_->Capture("cloud", "", requested);
  EXPECT_EQ(cloud.StoreID, "S1") << "store and device are always this till's";
  EXPECT_EQ(cloud.StaffID, "cloud-staff");
  EXPECT_EQ(cloud.StaffName, "Cloud Staff");
  EXPECT_EQ(cloud.CloudJobID, "cj-1");
  EXPECT_EQ(cloud.ReprintOf, "job-0");
  // An explicit reprint argument wins over the link in the request: job-9 replaces job-0.
  EXPECT_EQ(activity_->Capture("cloud", "job-9", requested).ReprintOf, "job-9");

  // Without an identity source the capture still succeeds with empty fields. The JSON keeps those
  // empty identity fields but leaves out the kind, cloud job and reprint link.
  LedgerUnderTest anonymous(*db_, driver_, nullptr, clock_);
  const Attribution none = anonymous.Capture("local", "", Attribution{});
  EXPECT_EQ(ToJSON(none), R"({"store_id":"","device_id":"","staff_id":"","staff_name":"","source":"local"})");
}

class ActivityRowsTest : public ActivityTest {
 protected:
  void SetUp() override {
    ActivityTest::SetUp();
    // Only p1 has a backend ID, so jobs may name it either as p1 or as srv-1.
    AddPrinter("p1", "Front", "receipt", "srv-1");
    AddPrinter("p2", "Back", "receipt");
  }
};

TEST_F(ActivityRowsTest, PagesShowOpenRowsFirstAndNameThePrinterByItsLocalID) {
  const Time t0 = clock_.Now() - std::chrono::hours(1);
  AddReceiptJob("r-local", "p1", t0);
  AddReceiptJob("r-backend", "srv-1", t0 + std::chrono::minutes(1));
  AddReceiptJob("r-done", "p1", t0 + std::chrono::minutes(2));
  AddReceiptJob("r-other", "p2", t0 + std::chrono::minutes(3));
  AddReceiptJob("r-unknown", "gone", t0 + std::chrono::minutes(4));
  // Newer than r-local and r-backend, yet a finished row must sort after both.
  SetLedger("r-done", "status = 'completed'");
  // Adds a row that pages must leave out, since it expects a ticket and is no print itself.
  ASSERT_TRUE(activity_->ExpectStation(ctx_, "A1", "grill"));

  // Asking by local ID also finds the job stored under srv-1. Open rows come newest first, then
  // the finished one.
  auto page = activity_->Page(ctx_, "p1", 0);
  EXPECT_THAT(JobIDs(page), ElementsAre("r-backend", "r-local", "r-done"));
  ASSERT_TRUE(page);
  EXPECT_EQ((*page)[0].PrinterID, "p1") << "a backend ID is shown as the local ID";
  EXPECT_EQ((*page)[0].PrinterName, "Front");

  // A negative offset counts as 0. A job of an unknown printer stays listed with its stored ID and
  // an empty name.
  auto all = activity_->Page(ctx_, "", -5);
  EXPECT_THAT(JobIDs(all), ElementsAre("r-unknown", "r-other", "r-backend", "r-local", "r-done"));
  ASSERT_TRUE(all);
  EXPECT_EQ((*all)[0].PrinterID, "gone");
  EXPECT_EQ((*all)[0].PrinterName, "");
  // The last argument is an offset: skipping three of the five rows leaves two.
  EXPECT_THAT(JobIDs(activity_->Page(ctx_, "", 3)), ElementsAre("r-local", "r-done"));
  // A backend ID matches only rows stored under it; it does not widen to the printer's local ID.
  EXPECT_THAT(JobIDs(activity_->Page(ctx_, "srv-1", 0)), ElementsAre("r-backend"));

  // List orders by the last change; only the unsynced list shows expectations.
  SetLedger("r-local", "updated_at = ?", Text(clock_.Now()));
  EXPECT_THAT(JobIDs(activity_->List(ctx_, false)),
              ElementsAre("r-local", "r-unknown", "r-other", "r-backend", "r-done"));
  auto unsynced = activity_->List(ctx_, true);
  // Five receipt jobs and the expectation, none of them acknowledged yet.
  EXPECT_EQ(JobIDs(unsynced).size(), 6u);
  SetLedger("r-other", "synced_revision = revision");
  EXPECT_EQ(JobIDs(activity_->List(ctx_, true)).size(), 5u);

  auto printers = activity_->Printers(ctx_);
  ASSERT_TRUE(printers);
  ASSERT_EQ(printers->size(), 2u);
  EXPECT_EQ((*printers)[0].Name, "Back");
}

TEST_F(ActivityRowsTest, ReasonsAreCutTo1000CharactersAndBadAttributionsFailTheRead) {
  AddReceiptJob("r1", "p1", clock_.Now());
  std::string reason;
  // Two-byte letters tell a cut by characters from one by bytes: 1500 letters take 3000 bytes and
  // 2000 remain, where a cut at 1000 bytes would leave only 500 letters.
  for (int i = 0; i < 1500; ++i) reason += "é";
  SetLedger("r1", "reason = ?", reason);
  auto rows = activity_->Page(ctx_, "", 0);
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 1u);
  EXPECT_EQ((*rows)[0].Reason, reason.substr(0, 2000)) << "1000 characters of two bytes each";

  SetLedger("r1", "attribution = 'not json'");
  // One unreadable attribution fails the whole page; the row is not silently skipped.
  EXPECT_FALSE(activity_->Page(ctx_, "", 0));
}

TEST_F(ActivityRowsTest, PendingListsThisPairingsChangesUntilAcknowledged) {
  const Time t0 = clock_.Now() - std::chrono::hours(1);
  // Inserted before mine-early on purpose, so that only the later updated_at can put it second.
  AddReceiptJob("mine-late", "p1", t0);
  AddReceiptJob("mine-early", "p1", t0);
  AddReceiptJob("other-store", "p1", t0, R"({"_print":{"store_id":"S2","device_id":"D1"}})");
  AddReceiptJob("other-device", "p1", t0, R"({"_print":{"store_id":"S1","device_id":"D2"}})");
  AddReceiptJob("no-attribution", "p1", t0, "{}");
  SetLedger("mine-late", "updated_at = ?", Text(t0 + std::chrono::minutes(5)));

  EXPECT_THAT(JobIDs(activity_->Pending(ctx_, "S1", "D1")), ElementsAre("mine-early", "mine-late"));
  // Empty IDs match nothing, not even the job that carries no attribution.
  EXPECT_THAT(JobIDs(activity_->Pending(ctx_, "", "")), IsEmpty());

  SetLedger("mine-early", "revision = 5");
  // Acknowledging 3 of 5 records progress, but the row stays pending because revisions 4 and 5
  // have not been uploaded.
  ASSERT_TRUE(activity_->Acknowledge(ctx_, "mine-early", 3));
  EXPECT_EQ(Ledger("mine-early").synced_revision, 3);
  EXPECT_THAT(JobIDs(activity_->Pending(ctx_, "S1", "D1")), ElementsAre("mine-early", "mine-late"));
  // Revision 6 lies beyond the row's 5. The call succeeds without effect; storing it would hide
  // the next real change from the upload.
  ASSERT_TRUE(activity_->Acknowledge(ctx_, "mine-early", 6));
  EXPECT_EQ(Ledger("mine-early").synced_revision, 3) << "a revision the row never had is not acknowledged";
  ASSERT_TRUE(activity_->Acknowledge(ctx_, "mine-early", 5));
  ASSERT_TRUE(activity_->Acknowledge(ctx_, "mine-early", 4));
  EXPECT_EQ(Ledger("mine-early").synced_revision, 5) << "an older acknowledgement never lowers it";
  EXPECT_THAT(JobIDs(activity_->Pending(ctx_, "S1", "D1")), ElementsAre("mine-late"));

  // A change to the spooler's row carries over to the ledger with a new revision, so the
  // acknowledged job is pending again, now last as the most recent change.
  Exec("UPDATE receipt_jobs SET status = 'printing' WHERE id = 'mine-early'");
  EXPECT_THAT(JobIDs(activity_->Pending(ctx_, "S1", "D1")), ElementsAre("mine-late", "mine-early"));
  // Acknowledging a job that has no row is no error.
  ASSERT_TRUE(activity_->Acknowledge(ctx_, "missing", 1));
}

TEST_F(ActivityRowsTest, ExpectStationRecordsOneRowPerStoreOrderAndStation) {
  ASSERT_TRUE(activity_->ExpectStation(ctx_, "A1", "grill"));
  ASSERT_TRUE(activity_->ExpectStation(ctx_, "A1", "grill"));
  ASSERT_TRUE(activity_->ExpectStation(ctx_, "A1", "bar"));
  auto ids = Column("SELECT job_id FROM print_activity ORDER BY rowid");
  ASSERT_EQ(ids.size(), 2u);
  // Pinned literally because the ID is derived from the expectation, not random. A different
  // derivation would record known expectations a second time under new IDs.
  EXPECT_EQ(ids[0], "expect-a9fbe13e5c9258926c9459446fa8eeda3fc13a8968a02fb44800d55193d56917");

  const LedgerRow row = Ledger(ids[0]);
  EXPECT_EQ(row.queue, "expectation");
  EXPECT_EQ(row.kind, "station_expectation");
  EXPECT_EQ(row.status, "expected");
  EXPECT_EQ(row.order_id, "A1");
  EXPECT_EQ(row.station_id, "grill");
  EXPECT_EQ(row.created_at, Text(clock_.Now()));
  EXPECT_EQ(row.attribution,
            R"({"store_id":"S1","device_id":"D1","staff_id":"U7","staff_name":"Ada Obi","source":"local"})");
  // Both rows were created at the same clock time, so their order is left open.
  EXPECT_THAT(JobIDs(activity_->Pending(ctx_, "S1", "D1")), ::testing::UnorderedElementsAre(ids[0], ids[1]));
}

TEST_F(ActivityRowsTest, ExpectStationTellsSalesUnderOneNumberApartByTheirKey) {
  // Four calls leave three rows: the repeated k1 falls on its first row, while k2 and the sale
  // without a key each get their own.
  for (const char* sale : {"client:k1", "client:k1", "client:k2", ""}) {
    ASSERT_TRUE(activity_->ExpectStation(ctx_, "OFFLINE-AB12", "grill", sale));
  }
  EXPECT_EQ(Column("SELECT job_id FROM print_activity").size(), 3u);
}

TEST_F(ActivityRowsTest, TheJSONFormNamesEveryReportedField) {
  const Time created = std::chrono::sys_days{std::chrono::year{2025} / 6 / 1} + std::chrono::hours(9);
  AddReceiptJob("r1", "srv-1", created,
                R"({"order_id":"A1","is_station_ticket":true,"_print":{"store_id":"S1","device_id":"D1",)"
                R"("staff_id":"U7","staff_name":"Ada","source":"cloud","cloud_job_id":"cj-1"}})",
                "grill");
  // Sets one value for each column the JSON has to render, including quotes that need escaping.
  SetLedger("r1",
            "status = 'submitted', os_ref = 'ref-1', printer_address = 'Front_Queue', submission_confirmed = 1, "
            "reason = 'a \"quoted\" reason', updated_at = '2025-06-01 09:00:30', reviewed_until = '2025-06-01 10:00:00'");
  auto rows = activity_->Page(ctx_, "", 0);
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 1u);
  // The address and the review time are read into the row but do not appear in the JSON below, so
  // they are checked here.
  EXPECT_EQ((*rows)[0].PrinterAddress, "Front_Queue");
  ASSERT_TRUE((*rows)[0].ReviewedUntil);
  // Compared as exact text, so field order counts. The stored srv-1 appears as p1, times gain the
  // T and Z of UTC timestamps, and an empty completion source is still written.
  EXPECT_EQ(ToJSON(*rows),
            R"([{"job_id":"r1","queue":"receipt","attribution":{"store_id":"S1","device_id":"D1","staff_id":"U7",)"
            R"("staff_name":"Ada","source":"cloud","cloud_job_id":"cj-1"},"kind":"station_ticket","copies":1,)"
            R"("order_id":"A1","station_id":"grill","printer_id":"p1","printer_name":"Front","status":"submitted",)"
            R"("attempts":0,"reason":"a \"quoted\" reason","os_ref":"ref-1","completion_source":"",)"
            R"("submission_confirmed":true,"created_at":"2025-06-01T09:00:00Z","updated_at":"2025-06-01T09:00:30Z",)"
            R"("revision":1}])");
}

}  // namespace
}  // namespace qb::print::testing
