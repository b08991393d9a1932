// The print pipeline's tables as the migrations leave them: the ledger's
// triggers, the back-fill of older jobs and the indexes of its hot queries.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "internal/embed/file_tree.h"
#include "internal/modules/print/ledger/ledger_status.h"
#include "internal/modules/print/testing/database.h"
#include "internal/store/embedded_migrations.h"

namespace qb::print::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// Puts printer p1 in place before each test, once the base fixture is set up, for the job rows
// that name it.
class MigrationsTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    AddPrinter("p1", "Front", "both");
  }
};

TEST_F(MigrationsTest, InsertTriggersTakeAttributionKindAndOrderFromThePayload) {
  // Three minutes before the clock's present time, so the created_at and updated_at checks below
  // would fail if the trigger stamped the current time instead of copying the job's own.
  const Time created = clock_.Now() - std::chrono::minutes(3);
  AddLabelJob("plain", "p1", created, R"({"ProductName":"Tea"})");
  AddLabelJob("tag", "p1", created, R"({"_print":{"store_id":"S1","kind":"price_tag"}})");
  AddLabelJob("elsewhere", "p1", created, R"({"_print":{"store_id":"S1"}})", "printed");
  // srv-9 is not the ID of the printer this fixture adds; the ledger is expected to keep it as
  // given.
  AddReceiptJob("ticket", "srv-9", created, R"({"order_id":"A1","is_station_ticket":true,"_print":{"store_id":"S1"}})",
                "grill");
  AddReceiptJob("receipt", "p1", created, R"({"is_station_ticket":false})");

  // Without a `_print` object in the payload, the attribution falls back to an empty JSON object
  // and the kind to "label".
  const LedgerRow plain = Ledger("plain");
  EXPECT_EQ(plain.queue, "label");
  EXPECT_EQ(plain.attribution, "{}");
  EXPECT_EQ(plain.kind, "label");
  EXPECT_EQ(plain.status, "queued");
  EXPECT_EQ(plain.copies, 1);
  EXPECT_EQ(plain.created_at, Text(created));
  EXPECT_EQ(plain.updated_at, Text(created));
  EXPECT_EQ(plain.revision, 1);
  // Revision 1 against synced revision 0 makes a new row count as pending: the first query of the
  // index test below selects rows whose revision is greater than their synced_revision.
  EXPECT_EQ(plain.synced_revision, 0);
  // The epoch places a row that has not been checked yet ahead of checked ones when rows are read
  // in checked_at order, as the second query of the index test does.
  EXPECT_EQ(plain.checked_at, "1970-01-01 00:00:00");

  const LedgerRow tag = Ledger("tag");
  EXPECT_EQ(tag.kind, "price_tag");
  // Compared as text, so the whole `_print` object has to arrive with its keys in the payload's
  // order.
  EXPECT_EQ(tag.attribution, R"({"store_id":"S1","kind":"price_tag"})");
  EXPECT_EQ(Ledger("elsewhere").status, "submitted") << "a job printed elsewhere arrives as accepted";

  const LedgerRow ticket = Ledger("ticket");
  EXPECT_EQ(ticket.queue, "receipt");
  EXPECT_EQ(ticket.kind, "station_ticket");
  EXPECT_EQ(ticket.order_id, "A1");
  EXPECT_EQ(ticket.station_id, "grill");
  EXPECT_EQ(ticket.printer_id, "srv-9");
  EXPECT_EQ(ticket.status, "queued");

  const LedgerRow receipt = Ledger("receipt");
  // With is_station_ticket false the kind is plain "receipt", and the missing order_id reads back
  // as empty text.
  EXPECT_EQ(receipt.kind, "receipt");
  EXPECT_EQ(receipt.order_id, "");
  EXPECT_EQ(receipt.attribution, "{}");
}

// The ledger's job IDs are unique across queues: here the row that is in the way belongs to
// "external". The ledger's constraint has to fail the job's own insert too, so no receipt job is
// left behind without a ledger row of its own.
TEST_F(MigrationsTest, AJobIDAlreadyInTheLedgerCannotBeInserted) {
  Exec("INSERT INTO print_activity (job_id, queue, kind, status, created_at, updated_at) "
       "VALUES ('dup', 'external', 'test', 'queued', '2025-01-01 00:00:00', '2025-01-01 00:00:00')");
  auto inserted = db_->Exec(ctx_,
                            "INSERT INTO receipt_jobs (id, idempotency_key, printer_id, payload) "
                            "VALUES ('dup', 'k', 'p1', '{}')");
  ASSERT_FALSE(inserted);
  EXPECT_THAT(inserted.error().Message(), HasSubstr("UNIQUE constraint failed"));
  EXPECT_THAT(Column("SELECT id FROM receipt_jobs"), ::testing::IsEmpty());
}

// How a spooler status reaches a ledger row that is in a given status.
struct UpdateCase {
  const char* queue;
  // Written straight into the ledger row after the job is inserted, so a case can start from a
  // status that the insert trigger would not give.
  const char* ledger_before;
  const char* spooler_status;
  const char* ledger_after;
};

// In these cases a spooler's "printed", and for receipts also "synced", becomes "submitted",
// unless the ledger already says unconfirmed or completed, which stay. A label's "pending" becomes
// "queued". Other statuses pass through under their own name, as "voided" does.
TEST_F(MigrationsTest, UpdateTriggersMirrorSpoolerStatusesWithoutOverwritingTheOSOutcome) {
  const UpdateCase cases[] = {
      {"label", "queued", "rendering", "rendering"},
      {"label", "printing", "printed", "submitted"},
      {"label", "submitting", "printed", "submitted"},
      {"label", "submitted", "printed", "submitted"},
      {"label", "unconfirmed", "printed", "unconfirmed"},
      {"label", "completed", "printed", "completed"},
      {"label", "retrying", "pending", "queued"},
      {"label", "printed", "voided", "voided"},
      {"label", "queued", "synced", "synced"},  // "synced" is a receipt status only
      {"receipt", "printing", "synced", "submitted"},
      {"receipt", "rendering", "printed", "submitted"},
      {"receipt", "unconfirmed", "printed", "unconfirmed"},
      {"receipt", "submitted", "synced", "submitted"},
      {"receipt", "queued", "pending", "pending"},  // no "pending" rule for receipts
      {"receipt", "printing", "failed", "failed"},
  };
  int n = 0;
  for (const auto& c : cases) {
    // Each case gets a job of its own, job0 to job14, so none sees another's ledger row. job0 is a
    // label job and is used again after the loop.
    const std::string id = fmt::format("job{}", n++);
    const bool receipt = std::string(c.queue) == "receipt";
    if (receipt) {
      AddReceiptJob(id, "p1", clock_.Now());
    } else {
      AddLabelJob(id, "p1", clock_.Now());
    }
    // Starting from revision 4, the check for 5 below shows that one spooler update raises the
    // revision by exactly one, even where the status stays the same, as in submitted + printed.
    SetLedger(id, "status = ?, revision = 4", c.ledger_before);
    Exec(fmt::format("UPDATE {} SET status = ?, attempts = 2, last_error = 'paper jam' WHERE id = ?",
                     receipt ? "receipt_jobs" : "print_jobs"),
         c.spooler_status, id);
    const LedgerRow row = Ledger(id);
    EXPECT_EQ(row.status, c.ledger_after) << c.queue << " " << c.ledger_before << " + " << c.spooler_status;
    EXPECT_EQ(row.revision, 5) << id;
    EXPECT_EQ(row.attempts, 2) << id;
    EXPECT_EQ(row.reason, "paper jam") << id;
  }

  // Only status and attempts are mirrored; a NULL error clears the reason.
  SetLedger("job0", "reason = 'x'");
  // Changing only the rendered image must leave the revision at 5, so that the row does not count
  // as changed when nothing the ledger mirrors has moved.
  Exec("UPDATE print_jobs SET rendered_image = x'00' WHERE id = 'job0'");
  EXPECT_EQ(Ledger("job0").revision, 5);
  // Attempts go from 2 to 3, which does reach the ledger: the revision moves from 5 to 6 and the
  // reason 'x' set above gives way to empty text.
  Exec("UPDATE print_jobs SET attempts = 3, last_error = NULL WHERE id = 'job0'");
  EXPECT_EQ(Ledger("job0").revision, 6);
  EXPECT_EQ(Ledger("job0").reason, "");
}

// Runs the migrations before the ledger's, adds history, then the rest.
class BackfillTest : public ::testing::Test {
 protected:
  // Only opens the store; the test calls RunUpTo on both sides of its inserts, because the old
  // jobs must be in place when the ledger's migration runs.
  void SetUp() override {
    auto opened = store::Open((dir_.path() / "brenk.db").string(), logging::Discard());
    ASSERT_TRUE(opened) << opened.error().Message();
    db_ = std::move(*opened);
  }
  // Applies one half of the migration files: true for those before the ledger's, false for the
  // ledger's own and the later ones. Call it with true first. The split compares names as text, so
  // it relies on number prefixes of equal width.
  Status RunUpTo(bool before_ledger) {
    std::vector<embed::File> files;
    for (const auto& name : migrations::Files().List("migrations")) {
      // With before_ledger true, a name starting "029_" gives true != true and is kept, while
      // "030_print_activity.sql" is not less than itself, gives false != true and is skipped.
      if ((name < "030_print_activity.sql") != before_ledger) continue;
      files.push_back(*migrations::Files().Find("migrations/" + name));
    }
    return store::RunMigrationsFS(ctx_, db_->DB(), embed::FileTree(files), logging::Discard());
  }
  // ASSERT_TRUE returns from this helper only: a failed statement marks the test as failed, but
  // the test body goes on.
  void Exec(const std::string& sql) { ASSERT_TRUE(db_->Exec(ctx_, sql)) << sql; }

  testsupport::TempDir dir_;
  Context ctx_ = Context::Background();
  std::unique_ptr<store::SQLiteStore> db_;
};

TEST_F(BackfillTest, HistoryIsCopiedWithoutAttributionAndPrintedBecomesUnconfirmed) {
  ASSERT_TRUE(RunUpTo(true));
  Exec("INSERT INTO printers (id, name, address) VALUES ('p1', 'Front', 'Front')");
  // The payload of l-printed names store S1, yet its ledger row is expected with the attribution
  // {}: unlike the insert trigger, the back-fill does not take it over. Its 3 copies and its two
  // different times must survive.
  Exec("INSERT INTO print_jobs (id, idempotency_key, printer_id, status, payload, label_spec, attempts, copies, "
       "created_at, updated_at) VALUES "
       "('l-printed', 'k1', 'p1', 'printed', '{\"_print\":{\"store_id\":\"S1\"}}', '{}', 1, 3, "
       "'2024-05-01 10:00:00', '2024-05-01 10:01:00'), "
       "('l-pending', 'k2', 'p1', 'pending', '{}', '{}', 0, 1, '2024-05-02 10:00:00', '2024-05-02 10:00:00'), "
       "('l-failed', 'k3', 'p1', 'failed', '{}', '{}', 20, 1, '2024-05-03 10:00:00', '2024-05-03 10:00:00')");
  // Kind, order and station are still filled in for old receipts: r-synced has to arrive as a
  // station_ticket of order A7 at "bar".
  Exec("INSERT INTO receipt_jobs (id, idempotency_key, printer_id, station_id, status, payload, attempts, "
       "created_at, updated_at) VALUES "
       "('r-synced', 'k4', 'p1', 'bar', 'synced', '{\"order_id\":\"A7\",\"is_station_ticket\":true}', 0, "
       "'2024-05-04 10:00:00', '2024-05-04 10:00:00'), "
       "('r-printed', 'k5', 'p1', NULL, 'printed', '{}', 0, '2024-05-05 10:00:00', '2024-05-05 10:00:00'), "
       "('r-queued', 'k6', 'p1', '', 'queued', '{}', 2, '2024-05-06 10:00:00', '2024-05-06 10:00:00')");
  ASSERT_TRUE(RunUpTo(false));

  std::vector<std::string> rows;
  // In SQL, joining NULL with || gives NULL, so a single NULL column would lose the whole line.
  // r-printed, whose station_id is NULL, therefore also shows that the ledger holds empty text
  // instead.
  auto read = db_->Query(ctx_,
                         "SELECT job_id || '|' || queue || '|' || kind || '|' || status || '|' || attribution || '|' "
                         "|| copies || '|' || attempts || '|' || order_id || '|' || station_id || '|' || created_at "
                         "|| '|' || updated_at || '|' || revision FROM print_activity ORDER BY created_at");
  ASSERT_TRUE(read);
  while (read->Next()) rows.push_back(*read->Get<std::string>(0));
  // ElementsAre also checks the order. The jobs were created on six different days, 1 to 6 May, so
  // sorting by created_at leaves no ties.
  EXPECT_THAT(rows, ElementsAre("l-printed|label|label|unconfirmed|{}|3|1|||2024-05-01 10:00:00|2024-05-01 10:01:00|1",
                                "l-pending|label|label|queued|{}|1|0|||2024-05-02 10:00:00|2024-05-02 10:00:00|1",
                                "l-failed|label|label|failed|{}|1|20|||2024-05-03 10:00:00|2024-05-03 10:00:00|1",
                                "r-synced|receipt|station_ticket|unconfirmed|{}|1|0|A7|bar|2024-05-04 10:00:00|"
                                "2024-05-04 10:00:00|1",
                                "r-printed|receipt|receipt|unconfirmed|{}|1|0|||2024-05-05 10:00:00|"
                                "2024-05-05 10:00:00|1",
                                "r-queued|receipt|receipt|queued|{}|1|2|||2024-05-06 10:00:00|2024-05-06 10:00:00|1"));
}

// The plans are matched by index name, so renaming an index, or changing a query's filter or sort
// order, can fail this test even though the rows returned are the same.
TEST_F(MigrationsTest, TheLedgersHotQueriesUseTheirIndexes) {
  // Joins the steps of SQLite's plan into one text; column 3 of EXPLAIN QUERY PLAN holds the
  // readable detail of a step.
  auto plan = [&](const std::string& sql) {
    std::string text;
    auto rows = db_->Query(ctx_, "EXPLAIN QUERY PLAN " + sql);
    // The streamed message is evaluated only when the check fails, so error() is not called on a
    // good result.
    EXPECT_TRUE(rows) << rows.error().Message();
    while (rows && rows->Next()) text += *rows->Get<std::string>(3) + "\n";
    return text;
  };
  EXPECT_THAT(plan("SELECT job_id FROM print_activity a WHERE a.revision > a.synced_revision "
                   "AND json_extract(a.attribution, '$.store_id') = 'S1' ORDER BY a.updated_at, a.job_id"),
              HasSubstr("USING INDEX print_activity_pending"));
  EXPECT_THAT(plan("SELECT job_id FROM print_activity a WHERE a.status IN ('submitted', 'processing', 'submitting') "
                   "ORDER BY a.checked_at, a.created_at, a.job_id LIMIT 200"),
              HasSubstr("USING INDEX print_activity_in_os_queue"));
  const std::string newestOfOrder = plan("SELECT job_id FROM print_activity WHERE kind = 'shipping_label' "
                                         "AND order_id = 'x' ORDER BY created_at DESC LIMIT 1");
  EXPECT_THAT(newestOfOrder, HasSubstr("USING INDEX idx_print_activity_order_kind (order_id=? AND kind=?)"));
  // SQLite reports a temporary B-tree when it has to sort. Without one, LIMIT 1 can stop at the
  // first index entry instead of reading all labels of the order.
  EXPECT_THAT(newestOfOrder, Not(HasSubstr("TEMP B-TREE")));
  // The activity page, open rows first: read in index order, never sorted.
  const std::string page = plan(fmt::format(
      "SELECT job_id FROM print_activity a WHERE a.queue <> 'expectation' "
      "ORDER BY CASE WHEN a.status IN {} THEN 0 ELSE 1 END, a.created_at DESC, a.job_id LIMIT 200 OFFSET 0",
      ledger::kOpenStatusesSQL));
  // SQLite uses an index on an expression only when the query spells the same expression. The
  // status list comes from kOpenStatusesSQL, so changing that constant without the index fails
  // here.
  EXPECT_THAT(page, HasSubstr("USING INDEX print_activity_page"));
  EXPECT_THAT(page, Not(HasSubstr("TEMP B-TREE")));
  EXPECT_THAT(plan("SELECT id FROM receipt_jobs WHERE json_extract(payload, '$._print.cloud_job_id') = 'c1' "
                   "ORDER BY created_at DESC LIMIT 1"),
              HasSubstr("USING INDEX idx_receipt_jobs_cloud_job"));
}

}  // namespace
}  // namespace qb::print::testing
