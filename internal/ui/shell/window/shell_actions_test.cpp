/*
 * Drives the shell's actions through a real window over the fixture's database, with background
 * work held in tasks_ until RunAll. This lets each test check the state before and after the task:
 * a handler returns with its work still queued, and a result meant for the window also needs a
 * frame to arrive. Printing and the server are replaced by a fake driver and scripted replies.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/modules/auth/service.h"
#include "internal/modules/offline_orders/repo.h"
#include "internal/modules/print/jobs/receipt_spooler.h"
#include "internal/modules/print/testing/ledger.h"
#include "internal/modules/print/testing/receipts.h"
#include "internal/ui/shell/window/testing/app_window_fixture.h"

namespace qb::shell {
namespace {

using ::testing::ElementsAre;

class ShellActionsTest : public testing::AppWindowTest {
 protected:
  void SetUp() override {
    // The base goes first because the repos below use its database and clock.
    AppWindowTest::SetUp();
    jobs_ = std::make_unique<print::ReceiptJobRepo>(*db_, *clock_);
    printers_ = std::make_unique<print::PrinterRepo>(*db_, *clock_);
    // Its workers never start: what it was handed stays in the table.
    spooler_ = std::make_shared<print::ReceiptSpooler>(*jobs_, *printers_, driver_print_, nullptr, *bus_,
                                                       log_.Logger(), print::SpoolerConfig{},
                                                       print::DefaultReceiptConfig(), *clock_);
  }
  // A receipt printed on P1 for station S2.
  void Printed(const std::string& key) {
    print::ReceiptSubmitRequest request{.IdempotencyKey = key, .PrinterID = "P1", .StationID = "S2",
                                        .Payload = print::testing::Receipt()};
    ASSERT_TRUE(spooler_->Submit(ctx_, request));
    // With no worker to print the job, its status is set by hand so that the last-printed lookup
    // finds it.
    ASSERT_TRUE(db_->Exec(ctx_, "UPDATE receipt_jobs SET status = 'printed' WHERE idempotency_key = ?", key));
  }
  // Gives each job as one line of key, printer, station, source and the order ID from its payload,
  // oldest first; rowid settles equal creation times.
  std::vector<std::string> Jobs() {
    std::vector<std::string> jobs;
    auto rows = db_->Query(ctx_,
                           "SELECT idempotency_key || ' ' || printer_id || ' ' || station_id || ' ' || source || ' ' "
                           "|| json_extract(payload, '$.order_id') FROM receipt_jobs ORDER BY created_at, rowid");
    while (rows && rows->Next()) jobs.push_back(*rows->Get<std::string>(0));
    return jobs;
  }

  std::shared_ptr<print::testing::FakeBasicDriver> driver_print_ = std::make_shared<print::testing::FakeBasicDriver>();
  // The spooler is built on references to both repos, so they are declared before it and destroyed
  // after it.
  std::unique_ptr<print::ReceiptJobRepo> jobs_;
  std::unique_ptr<print::PrinterRepo> printers_;
  std::shared_ptr<print::ReceiptSpooler> spooler_;
};

TEST_F(ShellActionsTest, TheLastPrintedReceiptIsReprintedOnceUnderItsReprintKey) {
  AppWindowParts parts = Parts();
  parts.receiptSpooler = spooler_;
  AppWindow& window = Make(std::move(parts));

  // With no job in the table, the action logs and submits nothing.
  window.handleReprintLastReceipt();
  tasks_.RunAll();
  EXPECT_TRUE(log_.Has("no recent receipt to reprint"));
  EXPECT_TRUE(Jobs().empty());

  Printed("sale-1");
  window.handleReprintLastReceipt();
  EXPECT_EQ(Jobs().size(), 1u) << "the database work waits for its task";
  tasks_.RunAll();
  // The original was submitted without a source and reads "cloud", while the reprint reads
  // "local". Printer, station and order are carried over.
  EXPECT_THAT(Jobs(), ElementsAre("sale-1 P1 S2 cloud A1", "sale-1:reprint P1 S2 local A1"));
  const auto logged = log_.WithMessage("reprinting last receipt");
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_THAT(logged[0], ::testing::HasSubstr(R"("original_job":")" + spooler_->JobByKey(ctx_, "sale-1")->ID));

  // The first reprint is still unprinted, so "sale-1" remains the last printed job and the request
  // carries "sale-1:reprint" again.
  window.handleReprintLastReceipt();
  tasks_.RunAll();
  EXPECT_EQ(Jobs().size(), 2u) << "the same key again: the spooler makes no second job";
}

TEST_F(ShellActionsTest, TheOfflineBadgeCountsWhatIsStillToSendAndWhatFailed) {
  // The queued, syncing and failed rows count and the synced one does not: 2 + 1 + 1 = 4.
  for (const auto& [id, status] : std::vector<std::pair<std::string, std::string>>{
           {"1", "queued"}, {"2", "syncing"}, {"3", "failed"}, {"4", "synced"}, {"5", "queued"}}) {
    ASSERT_TRUE(db_->Exec(ctx_,
                          "INSERT INTO offline_orders (id, idempotency_key, local_ref, store_id, payload, status) "
                          "VALUES (?, ?, 'OFFLINE-0001', '7', '{}', ?)",
                          id, "key-" + id, status));
  }
  AppWindowParts parts = Parts();
  // Without the sign-in parts no sign-in gate stands before checkout, so nobody has to be signed
  // in.
  parts.signIn.reset();
  parts.offlineRepo = std::make_shared<offline_orders::Repo>(db_);
  AppWindow& window = Make(std::move(parts));
  Choose("checkout");  // a fresh table: no badges
  window.refreshOfflineBadge();
  tasks_.RunAll();
  // Returns -1 when the sidebar has no such item, so a missing item cannot pass for a badge of 0.
  const auto badge = [&] {
    for (const NavItem& item : window.sidebar().Items) {
      if (item.PanelID == "offline_orders") return item.Badge;
    }
    return -1;
  };
  EXPECT_EQ(badge(), 0) << "the count lands at the next frame";
  // The task only hands the count over; the callback that sets the badge runs in this frame.
  Frame();
  EXPECT_EQ(badge(), 4);
}

TEST_F(ShellActionsTest, SwitchingUserSignsOutOnABackgroundTask) {
  // The sign-out request gets an empty 204 reply.
  server_->Script("DELETE", "/v1/api/auth/sessions/current/", {connect::testing::Json(204, "")});
  auto service = std::make_shared<auth::Service>(
      auth::ServiceDeps{.Client = client_, .State = state_, .Bus = bus_, .Logger = log_.Logger(), .Clock = clock_});
  AppWindowParts parts = Parts();
  // The window asks this function for the service when the action runs, and the task then holds
  // its own shared pointer.
  parts.signIn->service = [service] { return service; };
  AppWindow& window = Make(std::move(parts));
  SignInStaff();
  SignIn();

  window.handleSwitchUser();
  // Nothing may reach the server from the handler itself, since the call would block the frame
  // thread.
  EXPECT_TRUE(RequestsTo("/v1/api/auth/sessions/current/").empty());
  tasks_.RunAll();
  EXPECT_EQ(RequestsTo("/v1/api/auth/sessions/current/").size(), 1u);
  // The session must be gone locally as well as on the server.
  EXPECT_FALSE(state_->IsAuthenticated());
}

}  // namespace
}  // namespace qb::shell
