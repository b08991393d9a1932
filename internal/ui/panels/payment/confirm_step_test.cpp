/*
 * Drives the payment wizard's last step in a headless window and checks what it draws, which
 * reprint jobs it queues and what it remembers afterwards. A test stages a confirmation through
 * the probe, draws, presses buttons by their text and then runs the held tasks by hand, so a
 * task's outcome shows only in a later frame. The first fixture has no receipt spooler. The second
 * adds one over the database, with scripted relay answers, so that queued jobs can be read back.
 * Both share a log handler that records entries and can crash a task at a chosen message.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "internal/events/topic.h"
#include "internal/modules/checkout/cart/cart.h"
#include "internal/modules/checkout/cart/money_format.h"
#include "internal/modules/checkout/receipts/receipt_service.h"
#include "internal/modules/connect/store_config/station_sync.h"
#include "internal/modules/print/jobs/topics.h"
#include "internal/modules/print/receipt/receipt_json.h"
#include "internal/modules/print/stations/station_board.h"
#include "internal/modules/print/testing/ledger.h"
#include "internal/testsupport/testsupport.h"
#include "internal/ui/components/press_guard.h"
#include "internal/ui/components/tones.h"
#include "internal/ui/panels/payment/testing/payment_wizard_probe.h"
#include "internal/ui/panels/register/testing/register_fixture.h"
#include "internal/ui/panels/register/testing/station_printing.h"
#include "internal/ui/panels/sale_texts/reprint_status.h"

namespace qb::payment_panel {
namespace {

using namespace std::chrono_literals;
using connect::testing::Json;
using register_panel::testing::kRelayPath;
using ::testing::ElementsAre;
using Wizard = PaymentWizardProbe;

// Crashes() filters the log by this exact text, so it has to change together with the message the
// wizard logs.
constexpr const char* kCrashLog = "payment wizard background task failed";

// A plate costs 1500, so two of them make the 3000 that PlacedOrder and Sale use. The currency can
// be set because the confirmation takes it from the placed cart.
checkout::SearchResult Plate(std::string id, std::string name, std::string currency = "NGN") {
  return {.PublicID = std::move(id), .Name = std::move(name), .Price = "1500", .Currency = std::move(currency)};
}

// The cart as it was placed, held apart from the register's.
checkout::CartSnapshot PlacedCart(std::vector<checkout::SearchResult> dishes) {
  checkout::Cart cart;
  // An empty list is allowed: it gives the cart without a currency that the currency test uses to
  // reach the store's own.
  for (const checkout::SearchResult& dish : dishes) cart.AddItem(dish);
  return cart.Snapshot();
}

// The tests rely on these values: the id turns up in the reprint keys ("reprint-ord-1-") and the
// number in the payload of the queued jobs ("1001").
checkout::OrderResult PlacedOrder() {
  return {.ID = "ord-1", .OrderNumber = "1001", .TotalPrice = "3000", .Status = "paid"};
}

// Records every entry, and throws from the one whose message is armed, as a
// crash inside a task would.
class TripwireHandler final : public logging::Handler {
 public:
  // No level is filtered out, so a message can be armed whatever its level.
  bool Enabled(logging::Level) const override { return true; }
  void Handle(const logging::Record& record) override {
    // Recording comes before the check, so the entry that trips is kept in the records too.
    records_.Handle(record);
    std::lock_guard lock(mu_);
    // The whole message must match. An empty armed_ matches nothing, so Arm("") disarms the
    // handler; until then each matching entry throws.
    if (!armed_.empty() && record.message == armed_) throw std::runtime_error("tripped on " + armed_);
  }
  // Takes the same lock as Handle, so arming is sound even while a task logs on another thread.
  void Arm(std::string message) {
    std::lock_guard lock(mu_);
    armed_ = std::move(message);
  }
  testsupport::RecordingHandler& Records() { return records_; }

 private:
  testsupport::RecordingHandler records_;
  std::mutex mu_;
  std::string armed_;
};

// The wizard of the register over the real checkout module, drawn alone in
// the headless window; its tasks wait for the test. A module without a
// receipt spooler, so without receipt service and station board.
class ConfirmStepTest : public register_panel::testing::RegisterTest {
 protected:
  void SetUp() override {
    RegisterTest::SetUp();
    // The window is made before the wizard, whose host keeps plain pointers to it, to its clock
    // and to the held tasks.
    driver_ = toolkit::testing::Headless::New({.sizeDp = {600, 900}});
    wizard_ = std::make_unique<PaymentWizard>(
        module_, screen_kit::RegisterHost{.window = driver_.get(), .tasks = &held_, .clock = &driver_->Steady()},
        logging::Logger(log_handler_));
    wizard_->Start();
    // Dropping these keeps the later counts exact: two presses must leave 2 held tasks, with
    // nothing from the opening among them.
    held_.Take();  // the opening's prefetch is not this step's concern
  }
  void TearDown() override {
    // The wizard goes first, while the window, the tasks and the module it was built on still
    // exist.
    wizard_.reset();
    RegisterTest::TearDown();
  }
  PaymentWizard& W() { return *wizard_; }
  // A failed ASSERT ends only this helper and not the calling test, which runs on with the failure
  // recorded.
  void Draw() {
    auto drawn = driver_->Frame([&](toolkit::Context& ctx) { wizard_->LayoutInline(ctx, driver_->theme()); });
    ASSERT_TRUE(drawn) << drawn.error().Message();
  }
  // Runs the held work, then draws the frame that takes its outcome up.
  void Finish() {
    held_.RunAll();
    Draw();
  }
  // The confirmation, and a moment after it appeared, when its buttons take presses.
  void Confirm(Wizard::Confirmation confirmation) {
    Wizard::StageConfirmation(W(), std::move(confirmation));
    // The first frame stamps the time at which the sale appeared, and the second is laid out once
    // the guard's span has passed. Without the first, the stamp would be taken after the advance
    // and the buttons would still be guarded.
    Draw();
    driver_->Steady().Advance(components::kPressGuard);
    Draw();
  }
  // Paid in full: the tender's total is the order's.
  Wizard::Confirmation Sale(std::vector<checkout::SearchResult> dishes, bool offline = false) {
    // The payment stays at 3000 however many dishes are given. The step draws its total from the
    // payment, so even Sale({}) shows 3000.
    return {.order = PlacedOrder(),
            .offline = offline,
            .cart = PlacedCart(std::move(dishes)),
            .payment = checkout::NewPaymentState(decimal::Decimal(3000), {})};
  }
  // Looks the text up in the last drawn frame, so a Draw must come before. The click goes to the
  // middle of the text: one from x 200 to 400 is hit at 300. The closing Draw lets the button see
  // the click; a task it starts stays held until the test runs it.
  void Press(std::string_view text) {
    const toolkit::DrawnItem* item = DrawnText(text);
    ASSERT_NE(item, nullptr) << "not drawn: " << text;
    driver_->Click({(item->rect.x0 + item->rect.x1) / 2, (item->rect.y0 + item->rect.y1) / 2});
    Draw();
  }
  std::vector<std::string> Crashes() {
    std::vector<std::string> where;
    // Gives the task names of all crashes since the test began, since the records are not cleared
    // between the cases of a loop.
    for (const logging::Record& r : log_handler_->Records().WithMessage(kCrashLog)) {
      where.push_back(std::get<std::string>(testsupport::AttrOf(r, "where")));
    }
    return where;
  }
  // A wrapped text by its first line.
  bool ShowsLineStarting(std::string_view start) const {
    const auto& items = driver_->Record().items;
    return std::any_of(items.begin(), items.end(), [&](const toolkit::DrawnItem& item) {
      return item.kind == toolkit::DrawnItem::Kind::kText && item.text.starts_with(start);
    });
  }
  // The tone of the banner whose first line starts so; -1 when none is drawn.
  components::StatusTone BannerTone(std::string_view start) const {
    for (const toolkit::DrawnItem& item : driver_->Record().items) {
      if (item.kind != toolkit::DrawnItem::Kind::kText || !item.text.starts_with(start)) continue;
      // A drawn item carries a colour but no tone, so the tone is found by comparing colours. A
      // text that starts right but has neither colour is passed over and the search goes on.
      for (components::StatusTone tone : {components::ToneDanger, components::ToneSuccess}) {
        if (item.color == components::ToneForeground(driver_->theme(), tone)) return tone;
      }
    }
    return -1;
  }
  // The strip is recognised by its heading, so this holds whatever rows are in it.
  bool ShowsStrip() const { return Shows("STATION TICKETS"); }

  // Shared with the wizard's logger, so that the test can arm the very handler the wizard writes
  // to and read its records.
  std::shared_ptr<TripwireHandler> log_handler_ = std::make_shared<TripwireHandler>();
  std::unique_ptr<PaymentWizard> wizard_;
};

TEST_F(ConfirmStepTest, TheTitlesSayWhetherTheSaleWasPlacedOrSavedOffline) {
  struct Case {
    bool offline;
    const char* title;
  };
  // Both cases run on the same wizard, so the second also shows that staging a new confirmation
  // replaces the titles of the one before.
  for (const Case& c : {Case{false, "Order Placed!"}, Case{true, "Saved Offline"}}) {
    SCOPED_TRACE(c.title);
    Confirm(Sale({Plate("d1", "Suya")}, c.offline));
    EXPECT_TRUE(Shows(c.title));
    EXPECT_FALSE(Shows(c.offline ? "Order Placed!" : "Saved Offline"));
    // Comparing with c.offline checks both directions: the note is there for the offline sale and
    // missing for the placed one.
    EXPECT_EQ(ShowsLineStarting("No connection — this sale will sync"), c.offline);
    EXPECT_TRUE(Shows("Order #1001"));
    EXPECT_TRUE(Shows(checkout::FormatMoney("3000", "NGN")));
    EXPECT_TRUE(Shows("New Order"));
  }
}

TEST_F(ConfirmStepTest, TheTotalIsInThePlacedCartsCurrencyElseTheStores) {
  // The dish is in dollars while the store sells in naira, so a dollar total can only come from
  // the placed cart.
  Confirm(Sale({Plate("d1", "Suya", "USD")}));
  EXPECT_TRUE(Shows(checkout::FormatMoney("3000", "USD")));
  Confirm(Sale({}));
  EXPECT_TRUE(Shows(checkout::FormatMoney("3000", "NGN"))) << "the store sells in naira";
  // Guards the test itself: if both currencies were written alike, the checks above would pass
  // whichever one was used.
  ASSERT_NE(checkout::FormatMoney("3000", "USD"), checkout::FormatMoney("3000", "NGN"));
}

TEST_F(ConfirmStepTest, WithoutAnOrderTheStepDrawsNothing) {
  // The message is set on purpose. The step returns before drawing when it has no order, so not
  // even the banner may appear.
  Wizard::StageConfirmation(W(), {.message = "Queued 1 station ticket"});
  Draw();
  EXPECT_FALSE(Shows("New Order"));
  EXPECT_FALSE(Shows("Queued 1 station ticket"));
}

TEST_F(ConfirmStepTest, WithoutReceiptPrintingThereAreNoReprintButtonsAndNoStrip) {
  ASSERT_FALSE(module_->Receipt());
  Wizard::Confirmation sale = Sale({Plate("d1", "Suya")});
  sale.message = "Receipt printing unavailable";
  sale.isError = true;
  // A batch is given as well, so that the missing strip is down to the missing board and not to an
  // empty batch.
  sale.batch = "order-ord-1";
  Confirm(std::move(sale));
  EXPECT_TRUE(Shows("Order Placed!"));
  EXPECT_FALSE(Shows("Reprint Receipt"));
  EXPECT_FALSE(Shows("Reprint Station Tickets"));
  EXPECT_TRUE(Shows("Receipt printing unavailable"));
  EXPECT_FALSE(ShowsStrip()) << "no board";
}

TEST_F(ConfirmStepTest, AStationReprintWithoutTheReceiptServiceSaysItIsUnavailable) {
  Confirm(Sale({Plate("d1", "Suya")}));
  // Called through the probe, because without a receipt service the step draws no button to press.
  Wizard::ReprintStationTickets(W());
  EXPECT_TRUE(Wizard::StationMessage(W()).empty()) << "staged for the next frame";
  Finish();
  EXPECT_EQ(BannerTone("Reprint unavailable: receipt service not ready"), components::ToneDanger);
  EXPECT_TRUE(Wizard::StationIsError(W()));
  EXPECT_FALSE(log_handler_->Records().WithMessage("receipt service not available for station reprint").empty());
}

TEST_F(ConfirmStepTest, NewOrderClearsTheSaleAndTheNextOpeningBeginsWithTheCustomer) {
  // Fills the register's cart first; otherwise the IsEmpty check after the press would hold even
  // if nothing had been cleared.
  module_->Cart()->AddItem(Plate("d1", "Suya"));
  Wizard::Confirmation sale = Sale({Plate("d1", "Suya")});
  sale.message = "Queued 1 station ticket";
  sale.batch = "order-ord-1";
  Confirm(std::move(sale));
  Press("New Order");
  EXPECT_FALSE(W().active());
  EXPECT_TRUE(module_->Cart()->IsEmpty());
  EXPECT_FALSE(Wizard::HoldsConfirmedCopies(W()));
  EXPECT_TRUE(Wizard::StationLineEmpty(W()));
  // Opening again must not return to the confirmation: the step is the customer's, and the old
  // title is gone from the next frame.
  W().Start();
  EXPECT_EQ(Wizard::Step(W()), kCustomerStep);
  Draw();
  EXPECT_FALSE(Shows("Order Placed!"));
}

// The back till's answer to a relay: it took the job, or it is offline and
// the job fails over to this till.
fakes::Reply Relayed(bool failover) {
  // Both answers are a 201 with a remote route and differ only in failover_state. With "none" the
  // bar's row reads "Sent"; with "pending" it reads "Rerouted" and the banner counts it as needing
  // a reprint here.
  return Json(201, std::string(R"({"route":"remote","target_device":{"id":"till-back","name":"Back till"},)") +
                       R"("job":{"id":"job-1","status":"queued","failover_state":")" + (failover ? "pending" : "none") +
                       R"("}})");
}

// The module with the receipt spooler over the migrated database, its
// workers not started, so that what is queued stays as jobs to read back;
// station routing from the configuration the backend serves: the grill on
// this till, the bar on the back till.
class ConfirmPrintingTest : public ConfirmStepTest {
 protected:
  // The module gets a plain pointer into spooler_, so the spooler has to outlive it. TearDown
  // therefore resets spooler_ only after the base fixture is done.
  void BeforeStart(checkout::Module& module) override {
    spooler_ = std::make_unique<register_panel::testing::TestSpooler>(*db_, *clock_, *bus_, printer_, nullptr);
    module.SetReceiptSpooler(&spooler_->spooler);
    Pair();
  }
  void SetUp() override {
    ConfirmStepTest::SetUp();
    // One dish for each routing case: the grill, the bar, and a chapman without a station for the
    // reprint that queues nothing.
    ServeCatalogue(R"([{"id":"d1","name":"Suya","price":"1500","station_id":"grill"},
                       {"id":"d2","name":"Pepper soup","price":"1500","station_id":"bar"},
                       {"id":"d3","name":"Chapman","price":"1500"}])");
    ASSERT_TRUE(db_->Exec(ctx_, "INSERT INTO printers (id, server_id, name, address, printer_type) "
                                "VALUES ('kitchen', 'srv-here', 'Kitchen printer', 'kitchen-queue', 'receipt')"));
    // The answer must be scripted before the Sync below asks for it.
    server_->Script("GET", register_panel::testing::kStoreConfigPath,
                    {Json(200, register_panel::testing::StationConfig(true, false))});
    const Status synced = connect_->StationSync()->Sync(ctx_);
    ASSERT_TRUE(synced) << synced.error().Message();
    // The tests use both without a null check, so the set-up stops here if either is missing.
    ASSERT_TRUE(module_->Receipt());
    ASSERT_TRUE(module_->StationBoard());
  }
  void TearDown() override {
    ConfirmStepTest::TearDown();
    spooler_.reset();
  }
  // The sale of a suya and a pepper soup, printed as the submission prints
  // it, on the confirmation step with its banner and batch.
  Wizard::Confirmation PrintedSale(fakes::Reply relay = Relayed(false)) {
    // Printing the sale relays the bar's ticket to the back till, so the answer has to be in place
    // before PrintOrderReceipt runs.
    server_->Script("POST", kRelayPath, {relay});
    Wizard::Confirmation sale = Sale({Plate("d1", "Suya"), Plate("d2", "Pepper soup")});
    checkout::Cart cart;
    // Prints from a cart restored from the placed copy, so the register's own cart is neither read
    // nor changed.
    cart.Restore(*sale.cart);
    const checkout::OrderReceiptPrint printed = module_->Receipt()->PrintOrderReceipt(ctx_, *sale.order, cart, *sale.payment);
    sale_texts::StationReprintMessage said = sale_texts::formatStationReprintMessage(printed.Stations);
    sale.message = said.text;
    sale.isError = said.isError;
    sale.batch = printed.Stations.BatchID;
    return sale;
  }
  // The queued jobs, oldest first: key, station and the order shown.
  struct Job {
    std::string key;
    std::string station;
    std::string order;
  };
  std::vector<Job> Jobs() {
    std::vector<Job> jobs;
    // Ordering by rowid puts new jobs at the end. A test that notes the size before a press finds
    // what the press added from that index on.
    auto rows = db_->Query(ctx_, "SELECT idempotency_key, station_id, payload FROM receipt_jobs ORDER BY rowid");
    EXPECT_TRUE(rows);
    // EXPECT does not stop the test, so rows is checked again here; a failed query gives an empty
    // list.
    while (rows && rows->Next()) {
      std::string key, station, payload;
      EXPECT_TRUE(rows->Scan(key, station, payload));
      // A payload that cannot be parsed gives an empty order, which then fails the test's
      // comparison.
      jobs.push_back({key, station, print::ParseReceiptPayload(payload).value_or(print::ReceiptPayload{}).OrderID});
    }
    return jobs;
  }
  std::vector<print::StationRow> BoardRows(const std::string& batch) { return module_->StationBoard()->Rows(batch); }
  // Station names of the strip, top to bottom.
  std::vector<std::string> StripNames() {
    std::vector<std::string> names;
    for (const toolkit::DrawnItem& item : driver_->Record().items) {
      // Items are read in the order they were drawn, and only texts that are exactly a station
      // name count.
      if (item.kind == toolkit::DrawnItem::Kind::kText && (item.text == "grill" || item.text == "bar")) {
        names.push_back(item.text);
      }
    }
    return names;
  }

  std::shared_ptr<print::testing::FakeBasicDriver> printer_ = std::make_shared<print::testing::FakeBasicDriver>();
  std::unique_ptr<register_panel::testing::TestSpooler> spooler_;
};

TEST_F(ConfirmPrintingTest, TheStripShowsThePrintedBatchInBatchOrderWithTheBanner) {
  Confirm(PrintedSale());
  EXPECT_TRUE(Shows("Reprint Receipt"));
  EXPECT_TRUE(Shows("Reprint Station Tickets"));
  EXPECT_EQ(BannerTone("Station tickets: 1 printing here, 1 sent to other tills"), components::ToneSuccess);
  ASSERT_TRUE(ShowsStrip());
  // The suya, a grill dish, was added first, yet the bar leads: the strip follows the batch's
  // order and not the cart's.
  EXPECT_THAT(StripNames(), ElementsAre("bar", "grill"));
  EXPECT_TRUE(Shows("Back till"));
  EXPECT_TRUE(Shows("This till"));
  EXPECT_TRUE(Shows("Queued"));
}

TEST_F(ConfirmPrintingTest, AStateChangeOnTheBusShowsInTheNextFrame) {
  Wizard::Confirmation sale = PrintedSale();
  // Copied out because the sale is moved into the wizard on the next line.
  const std::string batch = sale.batch;
  Confirm(std::move(sale));
  ASSERT_FALSE(Shows("Submitted to printer"));
  std::string grillKey;
  for (const print::StationRow& row : BoardRows(batch)) {
    // The event below names the job by its idempotency key, so the key is taken from the grill's
    // own row on the board.
    if (row.StationID == "grill") grillKey = row.LocalKey;
  }
  ASSERT_FALSE(grillKey.empty());
  // As the spooler announces a printed job, delivered by a bus worker.
  ASSERT_TRUE(events::Publish(*bus_, ctx_, print::kReceiptJobPrinted,
                              print::ReceiptJobEvent{.JobID = "j1", .IdempotencyKey = grillKey, .Status = "printed"}));
  // Delivery happens on another thread, so the board is polled until the row has changed. Drawing
  // right after publishing could still show the old state.
  ASSERT_TRUE(testsupport::Eventually([&] {
    for (const print::StationRow& row : BoardRows(batch)) {
      if (row.StationID == "grill") return row.State == "printed";
    }
    return false;
  }));
  // No task is run in between: the layout reads the board in each frame, so a redraw is enough.
  Draw();
  EXPECT_TRUE(Shows("Submitted to printer"));
}

TEST_F(ConfirmPrintingTest, TheStripIsAbsentWithoutABatchAndForABatchTheBoardHasEvicted) {
  Wizard::Confirmation sale = PrintedSale();
  // Only the wizard's batch is cleared. The board still holds the rows, so the strip's absence
  // follows from the empty id.
  sale.batch.clear();
  Confirm(sale);
  EXPECT_FALSE(ShowsStrip()) << "no batch";

  Wizard::Confirmation evicted = PrintedSale();
  const std::string batch = evicted.batch;
  // Tracks as many newer batches as the board can hold, which pushes the printed one out. The
  // ASSERT after the loop confirms it.
  for (std::size_t i = 0; i < print::StationBoard::kMaxBatches; ++i) {
    module_->StationBoard()->Track("later-" + std::to_string(i), {{.StationID = "grill", .StationName = "grill"}});
  }
  ASSERT_TRUE(BoardRows(batch).empty());
  Confirm(std::move(evicted));
  EXPECT_FALSE(ShowsStrip()) << "evicted";
  EXPECT_TRUE(Shows("Station tickets: 1 printing here, 1 sent to other tills")) << "the banner stays";
}

TEST_F(ConfirmPrintingTest, TwoReceiptPressesQueueTwoReprintsAndLeaveTheRegistersCartAlone) {
  Confirm(PrintedSale());
  module_->Cart()->AddItem(Plate("d3", "Chapman"));  // the next sale has begun
  const std::size_t before = Jobs().size();
  Press("Reprint Receipt");
  Press("Reprint Receipt");
  ASSERT_EQ(held_.Held(), 2u) << "no busy state";
  // A task that has run leaves the list, so the second press is at index 0 in its turn. The clock
  // moves between the two so that they do not run at the same moment; their keys must differ.
  held_.RunAt(0);
  clock_->Advance(1s);
  held_.RunAt(0);
  Draw();
  const std::vector<Job> jobs = Jobs();
  ASSERT_EQ(jobs.size(), before + 2);
  // Looks only at the jobs added by the presses. Their station is empty because they are receipts
  // and not station tickets.
  for (std::size_t i = before; i < jobs.size(); ++i) {
    EXPECT_TRUE(jobs[i].key.starts_with("reprint-ord-1-")) << jobs[i].key;
    EXPECT_EQ(jobs[i].station, "");
    EXPECT_EQ(jobs[i].order, "1001");
  }
  EXPECT_NE(jobs[before].key, jobs[before + 1].key);
  EXPECT_EQ(log_handler_->Records().WithMessage("receipt reprinted").size(), 2u);
  ASSERT_EQ(module_->Cart()->Items().size(), 1u);
  EXPECT_EQ(module_->Cart()->Items()[0].Name, "Chapman");
  EXPECT_EQ(Wizard::StationMessage(W()), "Station tickets: 1 printing here, 1 sent to other tills")
      << "a receipt reprint changes nothing on the step";
}

// Each reprint's outcome moves the banner, and the strip to the batch it
// made: the bar's ticket relayed, or failed over to this till.
TEST_F(ConfirmPrintingTest, AStationReprintMovesTheStripToItsBatch) {
  struct Case {
    const char* name;
    bool failover;
    std::string banner;
    bool isError;
    std::string barState;
  };
  const std::vector<Case> cases = {
      {"relayed", false, "Station tickets: 1 printing here, 1 sent to other tills", false, "Sent"},
      {"failed over", true, "Station tickets: 1 printing here, 1 need reprinting here", true, "Rerouted"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Wizard::Confirmation sale = PrintedSale();
    const std::string printedBatch = sale.batch;
    Confirm(std::move(sale));
    // The reprint relays the bar's ticket a second time, after the sale's own printing, and this
    // answer decides the case.
    server_->Script("POST", kRelayPath, {Relayed(c.failover)});
    clock_->Advance(1s);
    const std::size_t before = Jobs().size();
    Press("Reprint Station Tickets");
    EXPECT_EQ(Wizard::StationBatch(W()), printedBatch) << "until the reprint has finished";
    Finish();
    EXPECT_TRUE(Wizard::StationBatch(W()).starts_with("reprint-")) << Wizard::StationBatch(W());
    EXPECT_NE(Wizard::StationBatch(W()), printedBatch);
    EXPECT_EQ(Wizard::StationMessage(W()), c.banner);
    EXPECT_EQ(Wizard::StationIsError(W()), c.isError);
    // Searches for the part both banners begin with, so that one check serves both tones.
    EXPECT_EQ(BannerTone("Station tickets: 1 printing here"), c.isError ? components::ToneDanger : components::ToneSuccess);
    EXPECT_TRUE(Shows(c.barState));
    const std::vector<Job> jobs = Jobs();
    ASSERT_GT(jobs.size(), before);
    // The grill is on this till, so its ticket is queued here in both cases, whatever the back
    // till answers.
    EXPECT_EQ(jobs[before].station, "grill");
    // Ties the job to the strip: its key starts with the batch the wizard now shows.
    EXPECT_TRUE(jobs[before].key.starts_with(Wizard::StationBatch(W()))) << jobs[before].key;
  }
}

TEST_F(ConfirmPrintingTest, AStationReprintThatQueuesNothingKeepsTheStripOnItsBatch) {
  // The copy holds only a chapman, which no station makes.
  Wizard::Confirmation sale = PrintedSale();
  const std::string printedBatch = sale.batch;
  // Only the cart is replaced, while the message and batch of the real printing stay. The reprint
  // must work from this copy.
  sale.cart = PlacedCart({Plate("d3", "Chapman")});
  Confirm(std::move(sale));
  Press("Reprint Station Tickets");
  Finish();
  EXPECT_EQ(Wizard::StationMessage(W()), "No station tickets queued: No items in this order are routed to a station");
  EXPECT_TRUE(Wizard::StationIsError(W()));
  EXPECT_EQ(BannerTone("No station tickets queued"), components::ToneDanger);
  // Nothing was queued, so there is no new batch to move to. The banner changes alone and the
  // strip keeps the rows of the first printing.
  EXPECT_EQ(Wizard::StationBatch(W()), printedBatch);
  EXPECT_TRUE(ShowsStrip());
}

TEST_F(ConfirmPrintingTest, TwoStationReprintsShowTheOneThatFinishedLast) {
  Confirm(PrintedSale());
  // The answers are used in the order the tasks run, not the order of the presses. The second
  // press runs first and is relayed; the first press runs last and fails over, so its banner must
  // be the one that stays.
  server_->Script("POST", kRelayPath, {Relayed(false), Relayed(true)});
  Press("Reprint Station Tickets");
  Press("Reprint Station Tickets");
  ASSERT_EQ(held_.Held(), 2u);
  clock_->Advance(1s);
  held_.RunAt(1);
  clock_->Advance(1s);
  held_.RunAt(0);
  Draw();
  EXPECT_EQ(Wizard::StationMessage(W()), "Station tickets: 1 printing here, 1 need reprinting here");
  EXPECT_TRUE(Shows("Rerouted"));
}

TEST_F(ConfirmPrintingTest, ACrashOfEitherReprintLeavesTheStepAsItWas) {
  struct Case {
    const char* button;
    const char* trip;
    const char* task;
  };
  // Each case pairs a button with the log message that is made to throw inside its task, and with
  // the name the crash is logged under.
  for (const Case& c : {Case{"Reprint Receipt", "receipt reprinted", "reprintReceipt"},
                        Case{"Reprint Station Tickets", "station tickets reprinted", "reprintStationTickets"}}) {
    SCOPED_TRACE(c.task);
    Wizard::Confirmation sale = PrintedSale();
    const std::string batch = sale.batch;
    const std::string message = sale.message;
    Confirm(std::move(sale));
    clock_->Advance(1s);
    log_handler_->Arm(c.trip);
    Press(c.button);
    Finish();
    // Disarmed before the next case, which logs through the same handler.
    log_handler_->Arm("");
    // Uses Contains because the list grows over the loop: in the second case it still holds the
    // crash of the first.
    EXPECT_THAT(Crashes(), ::testing::Contains(c.task));
    EXPECT_TRUE(W().active());
    EXPECT_EQ(Wizard::Step(W()), kConfirmStep);
    EXPECT_EQ(Wizard::StationBatch(W()), batch);
    EXPECT_EQ(Wizard::StationMessage(W()), message);
    EXPECT_TRUE(Shows("Order Placed!"));
  }
}

}  // namespace
}  // namespace qb::payment_panel
