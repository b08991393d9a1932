/*
 * Runs the station fan-out and its relay against a real spooler, database, station configuration
 * and event bus, with a scripted server and a clock moved by hand. The fixture prepares a grill on
 * another till, a bar on this one, a product without a station and one with an unknown station.
 * Tests ring up a cart, script the relay's answer, print, and compare rows, counts, job keys and
 * the board. Those on waits move the clock or publish events, then poll, because settlement
 * happens on other threads. Two table tests at the end check the routing and key rules alone.
 */
#include "internal/modules/checkout/stations/station_tickets.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <future>
#include <stdexcept>
#include <thread>

#include "internal/events/in_memory_bus.h"
#include "internal/modules/checkout/receipts/receipt_service.h"
#include "internal/modules/checkout/stations/station_relay.h"
#include "internal/modules/checkout/testing/order_fixture.h"
#include "internal/modules/connect/client/api_error.h"
#include "internal/modules/connect/ws/topics.h"
#include "internal/modules/print/testing/ledger.h"

namespace qb::checkout {
namespace {

using testing::Json;
using namespace std::chrono_literals;

constexpr const char* kRelayPath = "/v1/api/brenk/print-jobs/relay/";

// This till is "till-me" and has the bar's printer (backend ID "srv-bar");
// the grill's printer hangs on the back till.
constexpr const char* kStations = R"({"store_id": 42, "device": {"id": "till-me", "name": "Front"},
  "station_printing": {"mode": "distributed"},
  "stations": [
    {"id": "grill", "name": "Grill", "host_device_id": "till-back", "host_device_name": "Back till",
     "printers": [{"printer_id": "p-remote", "role": "ticket", "priority": 1}]},
    {"id": "bar", "name": "Bar", "printers": [{"printer_id": "srv-bar", "role": "ticket", "priority": 1}]}]})";

// Polls until `done` holds, for at most 5 s.
using testsupport::Eventually;

// A service starts without routing, so until Route() is called its tickets print here. Calling
// NewService again drops the routing of the earlier service.
class StationTicketsTest : public testing::OrderTest {
 protected:
  void SetUp() override {
    OrderTest::SetUp();
    Pair();
    jobs_ = std::make_unique<print::ReceiptJobRepo>(*db_, *clock_);
    printers_ = std::make_unique<print::PrinterRepo>(*db_, *clock_);
    spooler_ = std::make_unique<print::ReceiptSpooler>(*jobs_, *printers_, driver_, nullptr, *bus_, log_.Logger(),
                                                       print::SpoolerConfig{}, print::DefaultReceiptConfig(), *clock_);
    stationSync_ = std::make_shared<connect::StationSync>(client_, db_, log_.Logger(), nullptr);
    catalog_ = std::make_shared<CheckoutProductStore>(db_, state_, client_, log_.Logger());
    // The printer's backend ID "srv-bar" is the one the configuration names, which makes the bar's
    // printer count as local.
    ASSERT_TRUE(db_->Exec(ctx_, "INSERT INTO printers (id, server_id, name, address, printer_type) "
                                "VALUES ('local-bar', 'srv-bar', 'Bar printer', 'Bar_Queue', 'receipt')"));
    // Two products have configured stations, one has none, and one points to a station the
    // configuration lacks, so a single cart reaches each kind of route.
    for (const auto& [product, station] : std::vector<std::pair<std::string, std::string>>{
             {"p-1", "grill"}, {"p-2", "bar"}, {"p-3", ""}, {"p-4", "zz-unknown-station"}}) {
      ASSERT_TRUE(db_->Exec(ctx_, "INSERT INTO checkout_products (product_id, name, station_id) VALUES (?, ?, ?)",
                            product, product, station));
    }
    ASSERT_TRUE(realBus_->Start());
    // Filling the station cache and the catalogue beforehand keeps the tests free of inline syncs,
    // except where one empties them on purpose.
    Configure(kStations);
    NewService(300ms);
  }
  void Configure(const std::string& config) {
    server_->Script("GET", "/v1/api/brenk/config/", {Json(200, config)});
    ASSERT_TRUE(stationSync_->Sync(ctx_));
  }
  void NewService(std::chrono::milliseconds relay_limit) {
    service_ = std::make_unique<ReceiptService>(ReceiptServiceDeps{.Spooler = spooler_.get(),
                                                                   .SignIn = signIn_,
                                                                   .Logger = log_.Logger(),
                                                                   .StationSync = stationSync_,
                                                                   .ProductStore = catalog_,
                                                                   .Clock = clock_,
                                                                   .SyncLimit = 300ms,
                                                                   .RelayLimit = relay_limit});
  }
  void TearDown() override {
    // The bus's workers may still be in the service's handlers, which an
    // unsubscribe does not wait for.
    realBus_->Stop();
    service_.reset();
  }

  // The empty FailoverTimeout selects the default of 10 s, which the clock steps in the tests rely
  // on. Leaving out the manager or the bus leads to the fallback paths.
  void Route(bool with_failover = true, bool with_bus = true) {
    if (with_failover) failover_ = print::failover::NewFailoverManager(nullptr, nullptr, realBus_, log_.Logger());
    service_->SetStationRouting({.Relay = std::make_shared<connectRelay>(client_, reachability_),
                                 .Failover = failover_,
                                 .Board = board_,
                                 .DeviceID = [] { return std::string("till-me"); },
                                 .Bus = with_bus ? realBus_ : nullptr,
                                 .FailoverTimeout = {}});
  }
  // Tea ×2 (grill), cake (bar), water (no station), soup (a station the
  // configuration does not know).
  void RingUp() {
    cart_.AddItem({.PublicID = "p-1", .Name = "Tea", .Price = "2.5", .Currency = "NGN"});
    cart_.AddItem({.PublicID = "p-2", .Name = "Cake", .Price = "10", .Currency = "NGN"});
    cart_.AddItem({.PublicID = "p-3", .Name = "Water", .Price = "1", .Currency = "NGN"});
    cart_.AddItem({.PublicID = "p-4", .Name = "Soup", .Price = "4", .Currency = "NGN"});
    cart_.IncrementQuantity("p-1", 1);
  }
  // The fixed ID makes the keys predictable: "order-ord-1" for the batch and
  // "order-ord-1-station-bar" for the bar's ticket.
  OrderResult Sale() {
    OrderResult order;
    order.ID = "ord-1";
    order.OrderNumber = "1001";
    order.TotalPrice = "22.00";
    order.Status = "paid";
    return order;
  }
  // The answer names the host "Back bar" while the configuration says "Back till", so a row shows
  // which of the two its host name came from.
  static std::string RemoteJob(const std::string& status, const std::string& failover_state = "") {
    return R"({"route": "remote", "target_device": {"id": "till-back", "name": "Back bar", "online": true},
               "job": {"id": "job-9", "status": ")" + status + R"(", "failover_state": ")" + failover_state +
           R"(", "idempotency_key": "order-ord-1-station-grill"}})";
  }
  // Reprint keys contain the clock's milliseconds. Tests that reprint more than once advance the
  // clock in between, or the second batch would reuse the first one's ID.
  StationFanOutResult Reprint() {
    auto result = service_->ReprintStationTickets(ctx_, Sale(), cart_, PaidInCash());
    EXPECT_TRUE(result);
    return result.value_or(StationFanOutResult{});
  }
  // The idempotency keys of the receipt jobs, oldest first.
  std::vector<std::string> JobKeys() {
    std::vector<std::string> keys;
    auto rows = db_->Query(ctx_, "SELECT idempotency_key FROM receipt_jobs ORDER BY rowid");
    while (rows && rows->Next()) keys.push_back(rows->Get<std::string>(0).value());
    return keys;
  }
  // The result points into `rows` and is null if the station is missing. With a temporary vector,
  // as from the board, it is good only within the same expression.
  const print::StationRow* Row(const std::vector<print::StationRow>& rows, const std::string& station) {
    for (const print::StationRow& row : rows) {
      if (row.StationID == station) return &row;
    }
    return nullptr;
  }

  std::shared_ptr<events::InMemoryBus> realBus_ = events::NewInMemoryBus(2, 64, logging::Discard());
  std::shared_ptr<print::testing::FakeBasicDriver> driver_ = std::make_shared<print::testing::FakeBasicDriver>();
  std::unique_ptr<print::ReceiptJobRepo> jobs_;
  std::unique_ptr<print::PrinterRepo> printers_;
  std::unique_ptr<print::ReceiptSpooler> spooler_;
  std::shared_ptr<connect::StationSync> stationSync_;
  std::shared_ptr<CheckoutProductStore> catalog_;
  std::shared_ptr<print::failover::FailoverManager> failover_;
  std::shared_ptr<print::StationBoard> board_ = print::NewStationBoard(nullptr);
  // Declared last and so destroyed first, before the spooler it holds a plain pointer to.
  std::unique_ptr<ReceiptService> service_;
};

// The whole path of a first print: the receipt and two tickets are queued here and one ticket is
// relayed. Water has no station and appears on no ticket.
TEST_F(StationTicketsTest, ASaleGoesOutAsOneTicketPerStationRelayedOrPrintedHere) {
  Route();
  RingUp();
  server_->Script("POST", kRelayPath, {Json(201, RemoteJob("queued"))});
  OrderReceiptPrint printed = service_->PrintOrderReceipt(ctx_, Sale(), cart_, PaidInCash());
  ASSERT_TRUE(printed.Receipt) << printed.Receipt.error().Message();
  const StationFanOutResult& result = printed.Stations;

  EXPECT_EQ(result.BatchID, "order-ord-1");
  // The bar and the unknown station print here; the grill is the relayed one.
  EXPECT_EQ(result.Submitted, 2);
  EXPECT_EQ(result.Relayed, 1);
  EXPECT_EQ(result.Skipped + result.FailedOver, 0);
  EXPECT_EQ(result.Reason, "");
  ASSERT_EQ(result.Rows.size(), 3u);
  // Stations in byte order; the bar prints on this till's own printer, the
  // unknown station under its fallback name on the default printer.
  EXPECT_EQ(result.Rows[0], (print::StationRow{.StationID = "bar", .StationName = "Bar", .State = "queued",
                                               .LocalKey = "order-ord-1-station-bar"}));
  EXPECT_EQ(result.Rows[1], (print::StationRow{.StationID = "grill", .StationName = "Grill", .Remote = true,
                                               .HostName = "Back bar", .State = "sent",
                                               .LocalKey = "order-ord-1-station-grill", .CloudJobID = "job-9"}));
  EXPECT_EQ(result.Rows[2].StationName, "Station zz-unkno");
  EXPECT_EQ(board_->Rows("order-ord-1"), result.Rows);

  auto keys = JobKeys();
  // The receipt and the tickets are submitted from different threads, so their order in the table
  // is not fixed and the keys are sorted first.
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(keys, (std::vector<std::string>{"order-ord-1", "order-ord-1-station-bar",
                                            "order-ord-1-station-zz-unknown-station"}));
  auto bar = jobs_->GetByIdempotencyKey(ctx_, "order-ord-1-station-bar");
  ASSERT_TRUE(bar);
  EXPECT_EQ(bar->PrinterID, "srv-bar");

  auto relays = RequestsTo(kRelayPath);
  ASSERT_EQ(relays.size(), 1u);
  auto body = nlohmann::json::parse(relays[0].body);
  EXPECT_EQ(body["idempotency_key"], "order-ord-1-station-grill");
  EXPECT_EQ(body["kind"], "station_ticket");
  EXPECT_EQ(body["station_id"], "grill");
  EXPECT_TRUE(body["order_id"].is_null());  // "ord-1" is no UUID
  EXPECT_EQ(body["reprint_of"], "");
  const auto& ticket = body["payload"];
  EXPECT_EQ(ticket["is_station_ticket"], true);
  EXPECT_EQ(ticket["station_name"], "Grill");
  EXPECT_EQ(ticket["order_number"], "1001");
  ASSERT_EQ(ticket["line_items"].size(), 1u);
  EXPECT_EQ(ticket["line_items"][0]["name"], "Tea");
  // Tea was added once and incremented by one: quantity 2 at 2.50 gives 5.00, and the price "2.5"
  // gets its second decimal.
  EXPECT_EQ(ticket["line_items"][0]["quantity"], "2");
  EXPECT_EQ(ticket["line_items"][0]["unit_price"], "2.50");
  EXPECT_EQ(ticket["line_items"][0]["total"], "5.00");
  EXPECT_EQ(ticket["line_items"][0]["evidence_key"], "PRODUCT:p-1");
  // Passes when payments are absent or empty, so a ticket for the kitchen carries none.
  EXPECT_FALSE(ticket.contains("payments") && !ticket["payments"].empty());
  // The snapshot's order ID is the sale's reference, which for this sale equals its ID.
  EXPECT_EQ(ticket["_print"]["station_snapshot"]["order_id"], "ord-1");
}

// Runs the possible answers of the relay through the same cart, so only the grill's row and the
// counts can change between cases.
TEST_F(StationTicketsTest, EachRelayAnswerGivesItsRowAndCount) {
  struct Case {
    std::string name;
    fakes::Reply reply;
    std::string state;
    bool remote;
    std::string reason;  // of the failover raised, "" for none
  };
  // The 400 is a clear refusal and fails over without a wait. A "dispatched" job counts as
  // relayed, though its row already says "confirmed".
  const std::vector<Case> cases = {
      {"backend failed it over", Json(201, RemoteJob("queued", "pending")), "rerouted", true, "host_offline"},
      {"routed back", Json(200, R"({"route": "local"})"), "queued", false, ""},
      {"refused", Json(400, R"({"message": "no"})"), "rerouted", true, "relay_error"},
      {"printed already", Json(201, RemoteJob("dispatched")), "confirmed", true, ""},
  };
  Route();
  RingUp();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_->Script("POST", kRelayPath, {c.reply});
    // The manager keeps the items of earlier cases, so each case compares against the number it
    // started with.
    const std::size_t before = failover_->Items().size();
    StationFanOutResult result = Reprint();
    const print::StationRow* grill = Row(result.Rows, "grill");
    ASSERT_NE(grill, nullptr);
    EXPECT_EQ(grill->State, c.state);
    EXPECT_EQ(grill->Remote, c.remote);
    EXPECT_EQ(result.FailedOver, c.state == "rerouted" ? 1 : 0);
    // The bar and the unknown station are submitted each time. The grill makes it three only when
    // the backend routes it back.
    EXPECT_EQ(result.Submitted, c.remote ? 2 : 3);
    auto items = failover_->Items();
    ASSERT_EQ(items.size(), before + (c.reason.empty() ? 0 : 1));
    if (!c.reason.empty()) {
      EXPECT_EQ(items.back().Reason, c.reason);
    }
    // A new time gives the next reprint a batch ID and ticket keys of its own.
    clock_->Advance(1s);
  }
}

// A 503 leaves the outcome open. One wait is ended by the backend's word, the next one by the
// timeout.
TEST_F(StationTicketsTest, AnUnknownOutcomeWaitsForTheBackendsWordOrFailsOverAtTheTimeout) {
  Route();
  RingUp();
  server_->Script("POST", kRelayPath, {Json(503, "{}")});
  StationFanOutResult settled = Reprint();
  const print::StationRow* waiting = Row(settled.Rows, "grill");
  ASSERT_NE(waiting, nullptr);
  EXPECT_EQ(waiting->State, "sent");
  // No answer named a host, so the text uses the name from the configuration.
  EXPECT_EQ(waiting->Detail, "Checking with Back till…");
  EXPECT_EQ(settled.Relayed, 1);

  // The backend's word on the job settles the first sale's wait.
  print::CloudJob job{.ID = "job-5", .Status = "printed"};
  // The row's key can stand in for the relay key because it is shorter than the 200 characters at
  // which keys get shortened.
  job.IdempotencyKey = waiting->LocalKey;
  ASSERT_TRUE(events::Publish(*realBus_, ctx_, connect::kJobUpdate, job));
  ASSERT_TRUE(Eventually([&] { return Row(board_->Rows(settled.BatchID), "grill")->State == "printed"; }));
  EXPECT_EQ(Row(board_->Rows(settled.BatchID), "grill")->CloudJobID, "job-5");

  // Nobody confirms the second: it fails over when the timeout passes.
  clock_->Advance(1s);
  StationFanOutResult expired = Reprint();
  // Nine seconds fall short of the second wait's ten. They also bring the clock to ten seconds
  // after the first wait began, so the empty list shows that a settled wait no longer expires.
  clock_->Advance(9s);
  EXPECT_TRUE(failover_->Items().empty());
  clock_->Advance(1s);
  ASSERT_TRUE(Eventually([&] { return Row(board_->Rows(expired.BatchID), "grill")->State == "rerouted"; }));
  ASSERT_EQ(failover_->Items().size(), 1u);
  EXPECT_EQ(failover_->Items()[0].Reason, "unconfirmed");
  EXPECT_EQ(failover_->Items()[0].HostName, "Back till");

  // A word after the expiry changes nothing.
  job.IdempotencyKey = Row(expired.Rows, "grill")->LocalKey;
  ASSERT_TRUE(events::Publish(*realBus_, ctx_, connect::kJobUpdate, job));
  // There is no change to poll for, so the bus simply gets time to deliver the event.
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(Row(board_->Rows(expired.BatchID), "grill")->State, "rerouted");
}

// Covers both sides of Stop: a wait already open is dropped, and one that would start afterwards
// fails over at once.
TEST_F(StationTicketsTest, AfterStopNoWaitIsLeftBehind) {
  Route();
  RingUp();
  server_->Script("POST", kRelayPath, {Json(503, "{}")});
  Reprint();
  service_->Stop();
  // Past the default timeout, so a timer that was still running would have raised an item.
  clock_->Advance(11s);
  std::this_thread::sleep_for(50ms);
  EXPECT_TRUE(failover_->Items().empty());  // the stopped wait neither settles nor expires

  clock_->Advance(1s);
  // The answer leaves the outcome open again, but a stopped service cannot settle a wait, so the
  // row is rerouted without any clock step.
  StationFanOutResult after = Reprint();
  EXPECT_EQ(Row(after.Rows, "grill")->State, "rerouted");
  ASSERT_EQ(failover_->Items().size(), 1u);
  EXPECT_EQ(failover_->Items()[0].Reason, "unconfirmed");
}

// Follows both fallbacks in turn: without a bus there is no wait, and without a manager the
// failover becomes a plain submit here. The ticket planned as remote ends up as a local row.
TEST_F(StationTicketsTest, WithoutManagerOrBusAFailedRelayPrintsHere) {
  Route(/*with_failover=*/false, /*with_bus=*/false);
  RingUp();
  server_->Script("POST", kRelayPath, {Json(503, "{}")});
  StationFanOutResult result = Reprint();
  const print::StationRow* grill = Row(result.Rows, "grill");
  ASSERT_NE(grill, nullptr);
  EXPECT_FALSE(grill->Remote);
  EXPECT_EQ(grill->State, "queued");
  EXPECT_EQ(result.Submitted, 3);
  auto job = jobs_->GetByIdempotencyKey(ctx_, grill->LocalKey);
  ASSERT_TRUE(job);
  // The failover path names no printer, so the job is stored with an empty printer ID.
  EXPECT_EQ(job->PrinterID, "");
}

// The cases that end before a ticket exists. They are successful results with a reason, not
// errors, and have neither rows nor a batch ID.
TEST_F(StationTicketsTest, EarlyReasons) {
  Route();
  Cart unrouted;
  unrouted.AddItem({.PublicID = "p-3", .Name = "Water", .Price = "1", .Currency = "NGN"});
  auto none = service_->ReprintStationTickets(ctx_, Sale(), unrouted, PaidInCash());
  ASSERT_TRUE(none);
  EXPECT_EQ(none->Reason, "No items in this order are routed to a station");
  EXPECT_TRUE(none->Rows.empty());
  EXPECT_EQ(none->BatchID, "");

  Cart empty;
  EXPECT_EQ(service_->FireStationTickets(ctx_, "", empty)->Reason, "Cart has no items");

  // Without a spooler the call returns before it needs any of the other dependencies left unset
  // here.
  ReceiptService headless(ReceiptServiceDeps{.SignIn = signIn_, .Logger = log_.Logger()});
  EXPECT_EQ(headless.ReprintStationTickets(ctx_, Sale(), cart_, PaidInCash())->Reason,
            "Receipt spooler not available");
}

// A tab has no order yet, so the cart's reference takes the place of the order ID in the batch.
TEST_F(StationTicketsTest, AKitchenFireKeysItsTicketsByTheCartReference) {
  Route();
  RingUp();
  server_->Script("POST", kRelayPath, {Json(201, RemoteJob("queued"))});
  auto fired = service_->FireStationTickets(ctx_, "", cart_);
  ASSERT_TRUE(fired);
  const std::string reference = "client:" + cart_.StationReference();
  // The milliseconds stand between prefix and reference, so the test checks both ends and leaves
  // the middle open.
  EXPECT_TRUE(fired->BatchID.starts_with("fire-"));
  EXPECT_TRUE(fired->BatchID.ends_with("-" + reference));
  EXPECT_EQ(Row(fired->Rows, "bar")->LocalKey, fired->BatchID + "-station-bar");
  auto body = nlohmann::json::parse(RequestsTo(kRelayPath).at(0).body);
  // The fan-out is given an empty order ID, which is no UUID and is therefore sent as null.
  EXPECT_TRUE(body["order_id"].is_null());
  EXPECT_EQ(body["payload"]["order_number"], "Open Tab");
}

// The exception leaves the relay's thread through get() in the fan-out and is caught in the task
// that PrintOrderReceipt started. The receipt still succeeds and the station result comes back
// empty.
TEST_F(StationTicketsTest, PrintOrderReceiptWaitsForAFanOutThatThrows) {
  struct ThrowingRelay final : StationRelay {
    bool Offline() override { return false; }
    Result<connect::RelayPrintJobResponse> Relay(const Context&, const connect::RelayPrintJobRequest&) override {
      // The pause makes the relay outlast the receipt's submit, so a call that did not wait for
      // the fan-out would return before the error is logged.
      std::this_thread::sleep_for(100ms);
      throw std::runtime_error("relay broke");
    }
  };
  service_->SetStationRouting({.Relay = std::make_shared<ThrowingRelay>(),
                               .DeviceID = [] { return std::string("till-me"); }});
  RingUp();
  OrderReceiptPrint printed = service_->PrintOrderReceipt(ctx_, Sale(), cart_, PaidInCash());
  EXPECT_TRUE(printed.Receipt);
  EXPECT_TRUE(printed.Stations.Rows.empty());
  EXPECT_TRUE(log_.Has("station fan-out ended abnormally"));
  // The bar's ticket was submitted before the relay broke.
  EXPECT_EQ(JobKeys().size(), 3u);
}

// The order carries no failover state in its job. The handler fills in "pending", which is what
// turns the row to rerouted instead of an ordinary remote state.
TEST_F(StationTicketsTest, ABackendFailoverOrderSettlesAWaitAsRerouted) {
  Route();
  RingUp();
  server_->Script("POST", kRelayPath, {Json(500, "{}")});
  StationFanOutResult result = Reprint();
  print::CloudFailover order{.Job = {.ID = "job-7", .Status = "queued"}, .Mode = "auto", .Reason = "host_offline"};
  order.Job.IdempotencyKey = Row(result.Rows, "grill")->LocalKey;
  ASSERT_TRUE(events::Publish(*realBus_, ctx_, connect::kJobFailover, order));
  ASSERT_TRUE(Eventually([&] { return Row(board_->Rows(result.BatchID), "grill")->State == "rerouted"; }));
  EXPECT_EQ(Row(board_->Rows(result.BatchID), "grill")->CloudJobID, "job-7");
  // The manager raises a backend failover itself; the wait only shows it.
  EXPECT_TRUE(failover_->Items().empty());
  // Goes past the ten seconds of the wait, to show that the settlement also ended its timer.
  clock_->Advance(11s);
  std::this_thread::sleep_for(50ms);
  EXPECT_TRUE(failover_->Items().empty());
}

// Lets the timeout and the backend's word meet in each round. Which one wins is open, but each
// wait must be acted on exactly once.
TEST_F(StationTicketsTest, SettlementAndExpiryRacingActOnce) {
  Route();
  RingUp();
  server_->Script("POST", kRelayPath, {Json(503, "{}")});
  constexpr int kRounds = 8;
  for (int round = 0; round < kRounds; ++round) {
    clock_->Advance(1s);
    StationFanOutResult result = Reprint();
    print::CloudJob job{.ID = "job-" + std::to_string(round), .Status = "printed"};
    job.IdempotencyKey = Row(result.Rows, "grill")->LocalKey;
    // Ten seconds is just the default timeout, so this step fires the round's timer while the
    // event is being published. The jthread joins at the end of the round, before the clock is
    // moved again.
    std::jthread expiry([&] { clock_->Advance(10s); });
    ASSERT_TRUE(events::Publish(*realBus_, ctx_, connect::kJobUpdate, job));
  }
  // A settlement leaves a log entry and an expiry leaves a failover item, so their sum counts the
  // actions whichever side won.
  const auto acted = [&] {
    return log_.WithMessage("unconfirmed station relay settled by dresk").size() + failover_->Items().size();
  };
  ASSERT_TRUE(Eventually([&] { return acted() >= kRounds; }));
  // Leaves time for a second action on some wait to show up; the exact count after it would then
  // exceed eight.
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(acted(), static_cast<std::size_t>(kRounds));
}

// Both stations hang on the other till, so one sale has two relays at the same time.
TEST_F(StationTicketsTest, RelaysOfOneSaleRunInParallel) {
  Configure(R"({"store_id": 42, "device": {"id": "till-me"}, "station_printing": {"mode": "distributed"},
    "stations": [
      {"id": "grill", "name": "Grill", "host_device_id": "till-back", "printers": [{"printer_id": "p-g", "role": "ticket"}]},
      {"id": "bar", "name": "Bar", "host_device_id": "till-back", "printers": [{"printer_id": "p-b", "role": "ticket"}]}]})");
  // The answers take 1500 ms, which the fixture's usual limit of 300 ms would cut off. The new
  // service has no routing yet, so Route() must follow.
  NewService(3s);
  Route();
  RingUp();
  fakes::Reply slow = Json(201, RemoteJob("queued"));
  slow.delay = 1500ms;
  server_->Script("POST", kRelayPath, {slow});
  // Taken after the configuration request, so the two requests awaited below are the relays.
  const std::size_t before = server_->Requests().size();
  auto fan_out = std::async(std::launch::async, [&] { return Reprint(); });
  // Both relays arrive while the first is still unanswered.
  EXPECT_TRUE(server_->WaitForRequests(before + 2, 1000ms));
  StationFanOutResult result = fan_out.get();
  EXPECT_EQ(result.Relayed, 2);
}

// Both syncs meet a server that answers after 2 s, with a limit of 300 ms each. An empty catalogue
// then ends the fan-out, while an empty station list only costs the stations their names.
TEST_F(StationTicketsTest, InlineSyncsEndAtTheirLimit) {
  ASSERT_TRUE(db_->Exec(ctx_, "DELETE FROM checkout_products"));
  fakes::Reply late = Json(200, "[]");
  late.delay = 2s;
  server_->Script("GET", "/v1/api/orders/42/checkout-products/", {late});
  Route();
  RingUp();
  const auto started = std::chrono::steady_clock::now();
  StationFanOutResult empty = Reprint();
  EXPECT_EQ(empty.Reason, "No items in this order are routed to a station");
  EXPECT_TRUE(log_.Has("station fan-out: inline checkout product sync failed"));

  // No stations known: the sync is tried, and the tickets print here under
  // fallback names.
  ASSERT_TRUE(db_->Exec(ctx_, "INSERT INTO checkout_products (product_id, name, station_id) VALUES ('p-1', 'Tea', "
                              "'grill-station')"));
  // A separate sync object that knows no stations, as the fixture's own has already loaded its
  // configuration.
  auto bare = std::make_shared<connect::StationSync>(client_, nullptr, log_.Logger(), nullptr);
  fakes::Reply late_config = Json(200, kStations);
  late_config.delay = 2s;
  server_->Script("GET", "/v1/api/brenk/config/", {late_config});
  ReceiptService service(ReceiptServiceDeps{.Spooler = spooler_.get(),
                                            .SignIn = signIn_,
                                            .Logger = log_.Logger(),
                                            .StationSync = bare,
                                            .ProductStore = catalog_,
                                            .Clock = clock_,
                                            .SyncLimit = 300ms});
  auto fired = service.ReprintStationTickets(ctx_, Sale(), cart_, PaidInCash());
  ASSERT_TRUE(fired);
  EXPECT_TRUE(log_.Has("station fan-out: inline station sync failed, continuing with fallback"));
  ASSERT_EQ(fired->Rows.size(), 1u);
  // The first eight characters of "grill-station" form the fallback name.
  EXPECT_EQ(fired->Rows[0].StationName, "Station grill-st");
  EXPECT_EQ(fired->Submitted, 1);
  // Two limits of 300 ms leave ample room below this bound, while waiting for even one full answer
  // would take 2 s.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 1900ms);
}

// Each ticket fails on its own and is counted, so one failing submit does not end the loop.
TEST_F(StationTicketsTest, FailedSubmissionsAreCountedWithTheirReasons) {
  RingUp();  // no routing: every ticket prints here
  // Without its table no job can be stored, so each submit returns an error.
  ASSERT_TRUE(db_->Exec(ctx_, "DROP TABLE receipt_jobs"));
  StationFanOutResult result = Reprint();
  EXPECT_EQ(result.Submitted, 0);
  EXPECT_EQ(result.Skipped, 3);
  ASSERT_EQ(result.Errors.size(), 3u);
  // Errors follow the order of the rows, bar first, and each is built from the station's name and
  // the detail of its row.
  EXPECT_TRUE(result.Errors[0].starts_with("Bar: ")) << result.Errors[0];
  EXPECT_EQ(result.Errors[0], "Bar: " + Row(result.Rows, "bar")->Detail);
  EXPECT_EQ(result.Reason, "All station tickets failed to queue");
}

// A stored order goes through the same fan-out without a cart. Its ID is a UUID, so unlike "ord-1"
// it is sent to the backend.
TEST_F(StationTicketsTest, AnOrderFromHistoryReprintsItsTickets) {
  Route();
  const std::string id = "0f8fad5b-d9cb-469f-a165-70867728950e";
  OrderDetail order;
  order.ID = id;
  order.OrderNumber = "2002";
  order.TotalPrice = "9.00";
  order.CreatedAt = "2026-03-01T13:05:09Z";
  order.Cart = OrderCart{.ID = "c", .Items = {
      OrderItem{.Product = OrderItemProduct{.ID = "p-1", .Name = "Tea"},
                .Quantity = {.Kind = OrderQuantity::Form::kNumber, .Text = "3"},
                .Subtotal = "7.50"},
      OrderItem{.Product = OrderItemProduct{.ID = "p-2", .Name = "Cake"},
                .Quantity = {.Kind = OrderQuantity::Form::kNumber, .Text = "1"},
                .Subtotal = "10"}}};
  server_->Script("POST", kRelayPath, {Json(201, RemoteJob("queued"))});
  auto result = service_->PrintOrderDetailStationTickets(ctx_, order);
  ASSERT_TRUE(result);
  EXPECT_TRUE(result->BatchID.starts_with("reprint-"));
  EXPECT_TRUE(result->BatchID.ends_with("-" + id));
  // The cake prints at the bar here and the tea is relayed to the grill.
  EXPECT_EQ(result->Submitted, 1);
  EXPECT_EQ(result->Relayed, 1);
  auto body = nlohmann::json::parse(RequestsTo(kRelayPath).at(0).body);
  EXPECT_EQ(body["order_id"], id);
  EXPECT_EQ(body["reprint_of"], "order:" + id);
  // The stored order has only a subtotal, so the unit price is worked out: 7.50 for 3 gives 2.5,
  // here without the second decimal a cart line gets.
  EXPECT_EQ(body["payload"]["line_items"][0]["unit_price"], "2.5");
  EXPECT_EQ(body["payload"]["order_number"], "2002");
  EXPECT_EQ(body["payload"]["store_name"], "High Street");

  // With no store selected the call returns an error, not a result with a reason.
  state_->Clear();
  auto no_store = service_->PrintOrderDetailStationTickets(ctx_, order);
  ASSERT_FALSE(no_store);
  EXPECT_TRUE(no_store.error().Is(ErrNoStoreSelected));
}

// Four hexadecimal digits repeat within a few hundred captures: two sales
// under one shown reference each expect, print and track their own tickets.
TEST_F(StationTicketsTest, CapturesSharingAShownReferenceKeepTheirTicketsApart) {
  print::testing::LedgerUnderTest ledger(*db_, driver_, [] { return print::Attribution{}; }, *clock_);
  // The ledger records station expectations, which the query below reads. It lives on this test's
  // stack, so the spooler has to let go of it before the test ends.
  spooler_->SetActivity(&ledger);
  Route();
  RingUp();
  server_->Script("POST", kRelayPath, {Json(201, RemoteJob("queued")), Json(201, RemoteJob("queued"))});
  std::vector<std::string> batches;
  for (const char* key : {"client:key-1", "client:key-2"}) {
    OrderResult capture;
    capture.ID = capture.OrderNumber = "OFFLINE-AB12";
    capture.Status = "offline_pending";
    capture.Offline = true;
    // This reference, not the shared shown number, becomes the sale's key, so the two batches and
    // their ticket keys differ.
    capture.StationReference = key;
    const StationFanOutResult stations = service_->PrintOrderReceipt(ctx_, capture, cart_, PaidInCash()).Stations;
    EXPECT_EQ(stations.Submitted + stations.Relayed, 3) << key;
    EXPECT_EQ(board_->Rows(stations.BatchID).size(), 3u) << key;
    batches.push_back(stations.BatchID);
  }
  EXPECT_EQ(batches, (std::vector<std::string>{"order-client:key-1", "order-client:key-2"}));

  std::vector<std::string> expected;
  auto rows = db_->Query(ctx_, "SELECT order_id || '/' || station_id FROM print_activity "
                               "WHERE kind = 'station_expectation' ORDER BY rowid");
  while (rows && rows->Next()) expected.push_back(rows->Get<std::string>(0).value());
  const std::vector<std::string> per_sale = {"OFFLINE-AB12/bar", "OFFLINE-AB12/grill",
                                             "OFFLINE-AB12/zz-unknown-station"};
  // Six entries in all: the second sale's three expectations are recorded beside the first one's
  // instead of being taken for repeats.
  std::vector<std::string> both = per_sale;
  both.insert(both.end(), per_sale.begin(), per_sale.end());
  EXPECT_EQ(expected, both);  // the printed number stays what the rows show
  spooler_->SetActivity(nullptr);
}

// A ticket is remote only in distributed mode, with a ticket printer that is not local, and with
// host and this till both known and different. A local printer wins in any mode. In the other
// cases the decision stays empty, which means printing here with no printer named.
TEST(StationRules, ClassifyStation) {
  struct Case {
    std::string name;
    bool distributed;
    std::string printer;
    std::string host;
    std::string thisTill;
    stationDecision want;
  };
  const auto local = [](std::string_view id) { return id == "mine"; };
  const std::vector<Case> cases = {
      {"relayed", true, "theirs", "till-b", "till-a", {.remote = true, .hostID = "till-b", .hostName = "B"}},
      {"own printer in any mode", true, "mine", "till-b", "till-a", {.printerID = "mine"}},
      {"own printer, not distributed", false, "mine", "till-b", "till-a", {.printerID = "mine"}},
      {"not distributed", false, "theirs", "till-b", "till-a", {}},
      {"host is this till", true, "theirs", "till-a", "till-a", {}},
      {"host unknown", true, "theirs", "", "till-a", {}},
      {"this till unknown", true, "theirs", "till-b", "", {}},
      {"no ticket printer", true, "", "till-b", "till-a", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const connect::StationRoute route{.TicketPrinterID = c.printer, .HostDeviceID = c.host, .HostDeviceName = "B"};
    const stationDecision got = classifyStation(route, c.distributed, c.thisTill, local);
    EXPECT_EQ(got.remote, c.want.remote);
    EXPECT_EQ(got.printerID, c.want.printerID);
    EXPECT_EQ(got.hostID, c.want.hostID);
    // The host is reported for remote decisions only; the route names "B" in each case, yet the
    // local ones expect an empty name.
    EXPECT_EQ(got.hostName, c.want.hostName);
  }
}

// Checks the length limit of relay keys and which errors leave a relay's outcome open.
TEST(StationRules, RelayKeyAndUnknownOutcomes) {
  const std::string exact(200, 'k');
  // Exactly 200 characters still pass unchanged; shortening starts above that.
  EXPECT_EQ(relayKey(exact), exact);
  const std::string key = relayKey(std::string(250, 'k'));
  ASSERT_EQ(key.size(), 200u);
  // A long key keeps its first 183 characters, then a dash and 16 hexadecimal digits: 183 + 1 + 16
  // = 200.
  EXPECT_EQ(key.substr(0, 184), std::string(183, 'k') + "-");
  EXPECT_EQ(key.find_first_not_of("0123456789abcdef", 184), std::string::npos);
  // The two keys differ only in their last character, which the cut removes. The digits must
  // therefore depend on the whole key, or two tickets would share one relay key.
  EXPECT_NE(relayKey(std::string(249, 'k') + "j"), key);

  // A server error and a passed deadline are recognised even when wrapped in another error. A 404
  // or a refused connection means the job was not taken, so nothing is awaited.
  EXPECT_TRUE(relayOutcomeUnknown(Wrap(connect::NewAPIError(503, "{}", "u", "POST"), "relay print job")));
  EXPECT_FALSE(relayOutcomeUnknown(connect::NewAPIError(404, "{}", "u", "POST")));
  EXPECT_TRUE(relayOutcomeUnknown(Wrap(ErrDeadlineExceeded, "POST u")));
  EXPECT_FALSE(relayOutcomeUnknown(Error("connection refused")));
}

}  // namespace
}  // namespace qb::checkout
