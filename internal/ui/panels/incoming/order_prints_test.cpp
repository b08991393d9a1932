/*
 * Drives the print buttons of the open order from click to result line and checks what was queued.
 * Each test opens an order from scripted JSON, presses a button, and then reads the text on
 * screen, its colour and the rows of receipt_jobs. The fan-out reply is scripted on the fake
 * server, which decides whether the till prints its own ticket. Time stands still unless a test
 * advances fake_, and the job keys are built from it.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "internal/clock/fake_clock.h"
#include "internal/modules/connect/ws/topics.h"
#include "internal/modules/print/cloud/cloud_job.h"
#include "internal/modules/print/jobs/receipt_job_repo.h"
#include "internal/modules/print/jobs/receipt_spooler.h"
#include "internal/modules/print/printer_repo.h"
#include "internal/modules/print/testing/ledger.h"
#include "internal/ui/components/palette.h"
#include "internal/ui/panels/incoming/testing/panel_fixture.h"

namespace qb::incoming {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::JsonReply;
using toolkit::DrawnItem;

constexpr const char* kFanOutPath = "/v1/api/print-jobs/42/station-tickets/";
// A fragment without outer braces, so a test can add further members after a comma. It holds a
// removed line, "Gone", that must not be printed, and a quantity of "1.50" that is expected as
// "1.5".
constexpr std::string_view kLines =
    R"("items":[{"name":"Jollof","qty":2,"price":"1500.00","line_total":"3000.00"},)"
    R"({"name":"Gone","qty":1,"is_removed":true},{"name":"Water","quantity":"1.50","price":"500"}])";

// The till's receipt spooler over the world's database, its workers not
// started: what it is given stays in receipt_jobs.
class OrderPrintsTest : public testing::PairedPanelTest {
 protected:
  // The clock and the spooler are put in place before Show(), so that the panel's job keys come
  // from fake_ and its documents land in this test's database.
  void SetUp() override {
    PairedPanelTest::SetUp();
    fake_.Set(std::chrono::sys_seconds(std::chrono::seconds(1'773'000'000)));
    clock_ = &fake_;
    spooler_ = std::make_shared<print::ReceiptSpooler>(
        jobs_, printers_, std::make_shared<print::testing::FakeBasicDriver>(), nullptr, *world_.Bus(),
        logging::Discard(), print::SpoolerConfig{}, print::DefaultReceiptConfig(), fake_);
    Show();
  }
  // The spooler was built on jobs_, printers_ and fake_, which belong to this class and are
  // destroyed before the base's members. Panel and spooler are therefore released here, while
  // those three still exist.
  void TearDown() override {
    panel_.reset();
    spooler_.reset();
  }
  struct job {
    std::string key, payload;
  };
  // Sorted by rowid, so the jobs come in the order they were queued. A failed query marks the test
  // as failed and gives an empty list.
  std::vector<job> Jobs() {
    std::vector<job> found;
    auto rows = world_.DB()->Query(qb::Context::Background(), "SELECT idempotency_key, payload FROM receipt_jobs ORDER BY rowid");
    EXPECT_TRUE(rows) << rows.error().Message();
    if (!rows) return found;
    while (rows->Next()) {
      job j;
      EXPECT_TRUE(rows->Scan(j.key, j.payload));
      found.push_back(std::move(j));
    }
    return found;
  }
  // The result line's colour.
  std::optional<toolkit::Color> LineColor(std::string_view text) const {
    for (const DrawnItem& item : driver_->Record().items) {
      if (item.kind == DrawnItem::Kind::kText && item.text.find(text) != std::string::npos) return item.color;
    }
    return std::nullopt;
  }
  // The first frame lets the panel handle the click, RunAll carries out the work it queued, and
  // the second frame draws the result line the tests read.
  void Press(std::string_view text) {
    Click(text);
    Frame();
    tasks_.RunAll();
    Frame();
  }

  // Declared ahead of the two repositories because members are initialised in this order and both
  // take it.
  clock::FakeClock fake_;
  print::ReceiptJobRepo jobs_{*world_.DB(), fake_};
  print::PrinterRepo printers_{*world_.DB(), fake_};
};

TEST_F(OrderPrintsTest, TheReceiptPrintsTheOrderAndEveryClickPrintsAgain) {
  // The notes contain markup on purpose: "<p>No <b>pepper</b></p>" has to reach the paper as "No
  // pepper".
  OpenDetail({.id = "a", .channel = "chowdeck", .customer = "Ada Obi", .createdAt = "2026-03-10T09:00:00Z"},
             std::string(kLines) + R"(,"channel_detail":{"notes":"<p>No <b>pepper</b></p>"})");
  Press("Print Receipt");
  EXPECT_TRUE(Shows("Receipt sent to printer"));
  EXPECT_EQ(LineColor("Receipt sent"), components::StatusSuccess);
  // Moves the key from 1773000000000 to 1773000001000 milliseconds, which is what makes the second
  // click a job of its own.
  fake_.Advance(std::chrono::seconds(1));
  Press("Print Receipt");
  const std::vector<job> jobs = Jobs();
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_EQ(jobs[0].key, "incoming-a-1773000000000");
  EXPECT_EQ(jobs[1].key, "incoming-a-1773000001000");
  for (std::string_view member :
       {R"("order_id":"ORD-a")", R"("order_date":"2026-03-10T09:00:00Z")", R"("total":"4500.00")",
        R"("footer_text":"Incoming Order — Chowdeck")", R"("barcode_data":"ORD-a")", R"("barcode_type":"qr")",
        R"("customer_name":"Ada Obi")", R"("order_notes":"No pepper")", R"("name":"Jollof")", R"("total":"3000.00")",
        R"("quantity":"1.5")", R"("total":"500")"}) {
    EXPECT_THAT(jobs[0].payload, HasSubstr(member));
  }
  EXPECT_THAT(jobs[0].payload, ::testing::Not(HasSubstr("Gone")));
  EXPECT_THAT(jobs[0].payload, ::testing::Not(HasSubstr(R"("store_name":"x)")));
}

TEST_F(OrderPrintsTest, TheKitchenSendFallsBackToAnOwnTicketOnlyWhenTheStationsCannotTakeIt) {
  // The cases differ in what the server says about jobs. Null or absent jobs count as sent and an
  // empty list as nothing routed, so the first two print no local ticket and the last one does.
  // `error` is about the line's colour: a fallback shows as a problem although its ticket was
  // queued.
  const struct {
    const char* name;
    std::string_view extra;
    fakes::Reply fanOut;
    std::string_view text;
    bool error;
    int localTickets;
  } cases[] = {
      {"no linked sale", kLines, JsonReply("{}"), "Kitchen ticket queued on this till's printer", false, 1},
      {"jobs reported as null", R"("channel_detail":{"order_id":"s-1"})", JsonReply(R"({"routed":2,"jobs":null})"),
       "Station tickets requested — check the kitchen printers", false, 0},
      {"no jobs key", R"("channel_detail":{"order_id":"s-1"})", JsonReply(R"({"routed":2})"),
       "Station tickets requested — check the kitchen printers", false, 0},
      {"nothing routed", R"("channel_detail":{"order_id":"s-1"})", JsonReply(R"({"routed":0,"jobs":[]})"),
       "No station is set up for these items — kitchen ticket queued on this till's printer", true, 1},
      {"stations out of reach", R"("channel_detail":{"order_id":"s-1"})", JsonReply(R"({"detail":"down"})", 500),
       "Couldn't reach the station printers — kitchen ticket queued on this till's printer", true, 1},
      {"jobs to follow", R"("channel_detail":{"order_id":"s-1"})",
       JsonReply(R"({"routed":1,"jobs":[{"id":"j1","station_name":"Grill","status":"dispatched"}]})"),
       "Station tickets — Grill: received, printing", false, 0},
  };
  // A running total, because the rows of earlier cases stay in the table; just the two fallbacks
  // and the unlinked order add to it.
  int queued = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    world_.Server().Script("POST", kFanOutPath, {c.fanOut});
    // The first case names kLines itself as its extra, so it is not appended twice. That order has
    // no channel_detail, hence no linked sale, and its scripted reply does not affect the result.
    const std::string extra =
        c.extra == kLines ? std::string(kLines) : std::string(kLines) + "," + std::string(c.extra);
    OpenDetail({.id = "a"}, extra);
    Press("Send to Kitchen");
    EXPECT_TRUE(Shows(c.text));
    EXPECT_EQ(LineColor(c.text), c.error ? components::StatusDanger : components::StatusSuccess);
    queued += c.localTickets;
    EXPECT_EQ(static_cast<int>(Jobs().size()), queued);
    // All cases open the same order "a", so the next local ticket needs a later time to get a
    // different key.
    fake_.Advance(std::chrono::seconds(1));
  }
  EXPECT_THAT(Jobs().front().key, ::testing::StartsWith("incoming-kitchen-a-"));
  EXPECT_THAT(Jobs().front().payload, HasSubstr(R"("station_name":"KITCHEN — Quarn Menu")"));
  EXPECT_THAT(Jobs().front().payload, ::testing::Not(HasSubstr(R"("total":"3000.00")"))) << "no amounts";

  // An order whose lines are all removed has nothing for the kitchen.
  OpenDetail({.id = "b"}, R"("items":[{"name":"Gone","is_removed":true}],"item_summary":[{"name":"Old"}])");
  // The item_summary entry does not stand in for the removed line. The refusal comes before
  // anything is submitted, so the number of jobs stays the same.
  Press("Send to Kitchen");
  EXPECT_TRUE(Shows("Kitchen send failed: order has no items"));
  EXPECT_EQ(static_cast<int>(Jobs().size()), queued);
}

// The station tickets of the last send follow their jobs' updates, shown
// only while that order is open.
TEST_F(OrderPrintsTest, StationTicketsFollowTheirJobsWhileTheOrderIsOpen) {
  world_.Server().Script(
      "POST", kFanOutPath,
      {JsonReply(R"({"routed":1,"jobs":[{"id":"j1","station_name":"Grill","status":"dispatched"}]})")});
  OpenDetail({.id = "a"}, std::string(kLines) + R"(,"channel_detail":{"order_id":"s-1"})");
  Press("Send to Kitchen");
  ASSERT_TRUE(Shows("Station tickets — Grill: received, printing"));
  // Publishes a job update as the connection would and draws a frame, so the line is read after
  // the panel has seen it.
  auto update = [&](std::string id, std::string status) {
    print::CloudJob job;
    job.ID = std::move(id);
    job.Status = std::move(status);
    Publish(connect::kJobUpdate, job);
    Frame();
  };
  // An update for a job that is not part of this send must leave the line as it was.
  update("j9", "failed");
  EXPECT_TRUE(Shows("Station tickets — Grill: received, printing")) << "a job it does not hold";
  update("j1", "printed");
  EXPECT_TRUE(Shows("Station tickets — Grill: printed"));

  // The update still belongs to order "a", so nothing about it may appear while "b" is open.
  OpenDetail({.id = "b"}, kLines);
  update("j1", "failed");
  EXPECT_FALSE(ShowsPart("Station tickets")) << "another order is open";
  OpenDetail({.id = "a"}, kLines);
  EXPECT_FALSE(ShowsPart("Station tickets")) << "not until the next change";
  // Opening the order again does not bring the line back by itself; this next update does, in the
  // danger colour because "retrying" counts as a printer problem.
  update("j1", "retrying");
  EXPECT_TRUE(Shows("Station tickets — Grill: printer problem"));
  EXPECT_EQ(LineColor("Station tickets"), components::StatusDanger);
}

}  // namespace
}  // namespace qb::incoming
