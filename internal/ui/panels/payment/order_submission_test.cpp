/*
 * Runs Place Order from the typed amounts to the confirmation and the print queue, on the real
 * wizard and checkout module against scripted replies. A test scripts the backend's answer, fills
 * the amounts with Tender and presses with PlaceOrder, which leaves the task in `held_`; Finish or
 * FinishWith then runs it, so the reply must be scripted before that. What happened is read from
 * the drawn texts, the recorded requests, the cart and the database. HookedWindow lets a test act,
 * or throw, in the middle of the task. The printing tests add a spooler and a kitchen station and
 * count the queued jobs.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "internal/modules/checkout/cart/cart.h"
#include "internal/modules/connect/store_config/station_sync.h"
#include "internal/modules/print/receipt/receipt_json.h"
#include "internal/modules/print/stations/station_board.h"
#include "internal/modules/print/testing/ledger.h"
#include "internal/ui/components/press_guard.h"
#include "internal/ui/components/tones.h"
#include "internal/ui/panels/payment/testing/payment_wizard_probe.h"
#include "internal/ui/panels/register/testing/register_fixture.h"
#include "internal/ui/panels/register/testing/station_printing.h"
#include "internal/ui/toolkit/window/window_host.h"

namespace qb::payment_panel {
namespace {

using Wizard = PaymentWizardProbe;
using connect::testing::Json;
using nlohmann::json;

constexpr const char* kPlacePath = "/v1/api/orders/42/place-order/";
constexpr const char* kPlaced =
    R"({"id": "ord-1", "order_number": "1001", "total_price": "100.00", "status": "paid",
        "total_price_currency": "NGN"})";

// The headless window that runs a hook at the next redraw request, on the
// thread that asks: the wizard's task stopped between its steps, or a crash
// inside it.
class HookedWindow final : public toolkit::WindowHost {
 public:
  explicit HookedWindow(toolkit::WindowHost& inner) : inner_(inner) {}
  // Armed for one request only; a second call before that request replaces the first hook.
  void AtNextRedraw(std::function<void()> hook) {
    std::lock_guard lock(mu_);
    hook_ = std::move(hook);
  }
  void RequestRedraw() override {
    std::function<void()> hook;
    {
      std::lock_guard lock(mu_);
      // Taken out under the lock but run after it is released: a hook may draw frames and so ask
      // for a redraw itself, which would block on `mu_`. Emptying the slot keeps that inner
      // request from running the hook again.
      hook = std::exchange(hook_, nullptr);
    }
    // A hook that throws does so into the caller, here the wizard's task, and the inner window is
    // then not asked to redraw.
    if (hook) hook();
    inner_.RequestRedraw();
  }
  toolkit::FrameQueue& Queue() override { return inner_.Queue(); }
  toolkit::TextureStore& Textures() override { return inner_.Textures(); }
  std::uint64_t Frames() const override { return inner_.Frames(); }
  void OnConfig(std::function<void(const toolkit::WindowConfig&)> listener) override {
    inner_.OnConfig(std::move(listener));
  }
  void Show() override { inner_.Show(); }
  void Raise() override { inner_.Raise(); }
  void Flash() override { inner_.Flash(); }
  void Close() override { inner_.Close(); }

 private:
  toolkit::WindowHost& inner_;
  std::mutex mu_;
  std::function<void()> hook_;  // guarded by mu_
};

// Place Order on the real wizard in the register, over the real checkout
// module and the fake backend, for a sale of 100; its work is held until
// the test runs it.
class OrderSubmissionTest : public register_panel::testing::RegisterTest {
 protected:
  void SetUp() override {
    // The longest wait for the reply to a placement; the late reply further down is measured
    // against it.
    placeLimit_ = std::chrono::milliseconds(300);
    RegisterTest::SetUp();
    server_->Script("GET", kMethodsPath, {Json(200, kCashCreditCard)});
    server_->Script("GET", kChannelsPath,
                    {Json(200, R"([{"id": "5", "name": "Pickup", "is_active": true}])")});
    server_->Script("GET", "/v1/api/pos-pay/store/42/capability/", {Json(200, R"({"enabled": false})")});
    Open({.sizeDp = {1280, 1100}, .idle = true});
    wizardWindow_ = std::make_unique<HookedWindow>(*driver_);
    // The panel's own wizard is replaced by one with the hooked window, the held tasks and the
    // driver's clock. Only this wizard asks through the hooked window, so redraws of the rest of
    // the register don't set off a hook.
    register_panel::testing::Probe::UsePaymentFlow(
        *panel_,
        std::make_unique<PaymentWizard>(
            module_,
            screen_kit::RegisterHost{.window = wizardWindow_.get(), .tasks = &held_, .clock = &driver_->Steady()},
            log_.Logger()));
    // One line of 100 is the whole sale; the amounts and remaining figures in the tests are
    // counted against it.
    module_->Cart()->AddItem({.PublicID = "d1", .Name = "Suya", .Price = "100", .Currency = "NGN"});
    Frame();
  }
  PaymentWizard& W() { return Wizard::Of(*panel_); }

  // Clicks the middle of the drawn text. A failed ASSERT leaves this helper only, not the test
  // that called it.
  void ClickText(std::string_view text) {
    const toolkit::DrawnItem* item = DrawnText(text);
    ASSERT_NE(item, nullptr) << "not drawn: " << text;
    driver_->Click({(item->rect.x0 + item->rect.x1) / 2, (item->rect.y0 + item->rect.y1) / 2});
  }
  // The payment step without a customer, the amounts typed by visible
  // method (Cash, Card).
  void Tender(const std::vector<std::string>& amounts) {
    Press(toolkit::Key::kF2);
    Settle();
    ClickText("Anonymous Checkout");
    Frame();
    ASSERT_EQ(Wizard::Step(W()), kPaymentStep);
    Settle();  // the count of the sales waiting
    for (std::size_t i = 0; i < amounts.size(); ++i) {
      // An empty text leaves its field untouched, which is not the same as typing "0".
      if (amounts[i].empty()) continue;
      ClickArea(&Wizard::AmountField(W(), i).Editor);
      Frame();
      Type(amounts[i]);
    }
    Frame();
  }
  // Place Order pressed; its task is held.
  void PlaceOrder() {
    ClickText("Place Order");
    Frame();
  }
  // Runs the held work, and what it started, drawing what it staged.
  void Finish() { Settle(); }
  // The same, `hook` run at the placement's first redraw request.
  void FinishWith(std::function<void()> hook) {
    // With a single task held, the first redraw request after this is the placement's own. Other
    // held work could ask first and use up the hook.
    ASSERT_EQ(held_.Held(), 1u) << "the placement alone";
    wizardWindow_->AtNextRedraw(std::move(hook));
    held_.RunAll();
    Settle();
  }
  // The exception passes through RequestRedraw into the placement task, so the wizard's crash
  // handler runs as it would for a failure in the task.
  void FinishCrashing() {
    FinishWith([] { throw std::runtime_error("tripped at a redraw"); });
  }
  std::vector<fakes::RecordedRequest> Placed() const { return RequestsTo(kPlacePath); }
  json Payments(const fakes::RecordedRequest& request) { return json::parse(request.body)["payment"]["payment_methods"]; }
  std::vector<std::string> CartNames() {
    std::vector<std::string> names;
    for (const checkout::CartItem& line : module_->Cart()->Items()) names.push_back(line.Name);
    return names;
  }
  // The sale placed against `reply` is saved offline and printed as placed.
  void ExpectCaptured(const fakes::Reply& reply) {
    server_->Script("POST", kPlacePath, {reply});
    Tender({"100"});
    PlaceOrder();
    Finish();
    EXPECT_EQ(Wizard::Step(W()), kConfirmStep);
    EXPECT_TRUE(Shows("Saved Offline"));
    EXPECT_EQ(OfflineRows("queued"), 1u);
    EXPECT_TRUE(CartNames().empty());
  }
  std::size_t OfflineRows(const std::string& status) {
    auto rows = db_->Query(ctx_, "SELECT COUNT(*) FROM offline_orders WHERE status = ?", status);
    std::int64_t count = 0;
    EXPECT_TRUE(rows && rows->Next() && rows->Scan(count));
    return static_cast<std::size_t>(count);
  }

  std::unique_ptr<HookedWindow> wizardWindow_;  // the wizard's, over the driver
};

// None of these cases may start a task. In "negative" the two amounts add up to exactly 100, so a
// check of the sum alone would let them pass; the minus sign is refused first, and the remaining
// figure is 100 - 110 = -10. In "only zeros" the "0" is skipped as text and the "0.00" after
// parsing, which leaves no split and the full 100 open.
TEST_F(OrderSubmissionTest, TheChecksRefuseWhatDoesNotPayTheTotalExactly) {
  struct Case {
    const char* name;
    std::vector<std::string> typed;
    std::string message;
    std::string remaining;  // the live figure afterwards
  };
  const Case cases[] = {
      {"unparsable", {"60", "abc"}, "Invalid amount for Card: abc", "₦40.00"},
      {"short", {"50"}, "Remaining: ₦50.00 — allocate full amount", "₦50.00"},
      {"over", {"110"}, "Remaining: ₦-10.00 — allocate full amount", "₦-10.00"},
      {"negative", {"110", "-10"}, "Invalid amount for Card: -10", "₦-10.00"},
      {"only zeros", {"0", "0.00"}, "Remaining: ₦100.00 — allocate full amount", "₦100.00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tender(c.typed);
    PlaceOrder();
    // Taking the held work right after the press shows that the refusal came on the UI thread,
    // before any task was spawned.
    EXPECT_TRUE(held_.Take().empty()) << "nothing placed";
    Frame();
    EXPECT_TRUE(Shows(c.message));
    EXPECT_TRUE(Shows(c.remaining));
    EXPECT_TRUE(Shows("Place Order"));
    EXPECT_EQ(Wizard::Step(W()), kPaymentStep);
    // Closes the wizard, so the next case opens it again with F2 over the same cart.
    Press(toolkit::Key::kEscape);
  }
  EXPECT_TRUE(Placed().empty());
}

TEST_F(OrderSubmissionTest, ACashSaleIsPlacedOnceUnderItsReferenceAndTheCartIsCleared) {
  server_->Script("POST", kPlacePath, {Json(201, kPlaced)});
  Tender({"100", "0.00"});
  // Read before the press, since the placement clears the cart. The key in the request can only
  // match if submitting keeps this reference instead of making a new one.
  const std::string reference = module_->Cart()->StationReference();
  PlaceOrder();
  EXPECT_TRUE(Shows("Placing..."));
  ClickText("Placing...");  // a second press while placing
  Frame();
  Finish();

  const std::vector<fakes::RecordedRequest> placed = Placed();
  ASSERT_EQ(placed.size(), 1u);
  EXPECT_EQ(json::parse(placed[0].body)["idempotency_key"], reference);
  EXPECT_EQ(Payments(placed[0]), json::parse(R"([{"payment_method_id": 1, "amount": "100.00"}])"))
      << "the zero card amount is left out";
  EXPECT_EQ(Wizard::Step(W()), kConfirmStep);
  EXPECT_TRUE(Shows("Order Placed!"));
  EXPECT_TRUE(Shows("Order #1001"));
  EXPECT_TRUE(CartNames().empty());
  // This fixture sets no spooler, so there is no receipt service: the print step only logs, and
  // neither a banner nor a station batch is staged.
  EXPECT_TRUE(log_.Has("receipt service is nil — auto-print skipped"));
  EXPECT_TRUE(Wizard::StationMessage(W()).empty());
  EXPECT_TRUE(Wizard::StationBatch(W()).empty());
}

// Amounts are matched to the visible methods by position: the first field is Cash with ID 1, the
// second Card with ID 3. Both splits must appear in the request, 60 + 40 making up the total.
TEST_F(OrderSubmissionTest, ASplitTenderGoesInTheOrderOfTheVisibleMethods) {
  server_->Script("POST", kPlacePath, {Json(201, kPlaced)});
  Tender({"60", "40"});
  PlaceOrder();
  Finish();
  const std::vector<fakes::RecordedRequest> placed = Placed();
  ASSERT_EQ(placed.size(), 1u);
  EXPECT_EQ(Payments(placed[0]), json::parse(R"([{"payment_method_id": 1, "amount": "60.00"},
                                                 {"payment_method_id": 3, "amount": "40.00"}])"));
}

// A reply that refuses the sale, even a 500, is an answer: the wizard stays on the payment step
// and nothing is confirmed, unlike a dropped connection, which captures the sale offline. The
// validation case mixes a plain text and an object with a message, and both have to come out as a
// line of their own.
TEST_F(OrderSubmissionTest, RefusalsShowTheirLinesAndKeepTheSale) {
  struct Case {
    const char* name;
    fakes::Reply reply;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"validation", Json(400, R"({"errors": ["Out of stock", {"message": "Bad price"}]})"), {"• Out of stock", "• Bad price"}},
      {"server error", Json(500, R"({"detail": "boom"})"), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_->Script("POST", kPlacePath, {c.reply});
    Tender({"100"});
    PlaceOrder();
    Finish();
    EXPECT_EQ(Wizard::Step(W()), kPaymentStep);
    EXPECT_TRUE(Shows("Place Order"));
    for (const std::string& line : c.lines) EXPECT_TRUE(Shows(line)) << line;
    if (c.lines.empty()) {
      // Only the start of the text is fixed, so the drawn items are searched by prefix.
      bool shown = false;
      for (const toolkit::DrawnItem& item : driver_->Record().items) {
        shown = shown || (item.kind == toolkit::DrawnItem::Kind::kText && item.text.starts_with("place order: "));
      }
      EXPECT_TRUE(shown) << "the engine's text";
    }
    // The cart must survive the refusal, as the next case pays for the same sale.
    EXPECT_EQ(CartNames(), std::vector<std::string>{"Suya"});
    Press(toolkit::Key::kEscape);
  }
}

// Closing the wizard after a refusal and opening it again starts the sale
// over: no message of the refused try is left on the payment step.
TEST_F(OrderSubmissionTest, AReopenedWizardShowsNoRefusalOfTheLastTry) {
  server_->Script("POST", kPlacePath, {Json(400, R"({"errors": ["Out of stock"]})")});
  Tender({"100"});
  PlaceOrder();
  Finish();
  // The message has to be seen first; otherwise its absence after reopening would prove nothing.
  ASSERT_TRUE(Shows("Out of stock"));
  Press(toolkit::Key::kEscape);
  ASSERT_FALSE(W().active());

  // No amounts: this only walks back to the payment step.
  Tender({});
  EXPECT_FALSE(Shows("Out of stock"));
  EXPECT_TRUE(Shows("Place Order"));
}

TEST_F(OrderSubmissionTest, ADroppedConnectionCapturesTheSaleOffline) {
  ExpectCaptured(fakes::Reply{.drop = true});
}

TEST_F(OrderSubmissionTest, AReplyPastTheLimitCapturesTheSaleOffline) {
  // The reply itself would be a success; only its delay of 5 s makes the placement give up waiting
  // and save the sale.
  fakes::Reply late = Json(201, kPlaced);
  late.delay = std::chrono::seconds(5);  // against the 300 ms limit
  ExpectCaptured(late);
}

TEST_F(OrderSubmissionTest, ACrashWhilePlacingKeepsTheSaleOnThePaymentStepButNeverTakesAPlacedOrderBack) {
  constexpr const char* kCrashLine = "Something went wrong placing the order. Please try again.";
  // Before the order is staged: the redraw after a refusal throws.
  server_->Script("POST", kPlacePath, {Json(500, R"({"detail": "boom"})")});
  Tender({"100"});
  PlaceOrder();
  // The refusal is already staged when the redraw throws, but `staged` is still false, as it is
  // set for placed orders only. The crash handler therefore replaces the refusal with its own
  // line.
  FinishCrashing();
  EXPECT_EQ(Wizard::Step(W()), kPaymentStep);
  EXPECT_TRUE(Shows(kCrashLine));
  EXPECT_TRUE(Shows("Place Order")) << "no longer placing";
  EXPECT_EQ(CartNames(), std::vector<std::string>{"Suya"});
  EXPECT_EQ(log_.WithMessage("payment wizard background task failed").size(), 1u);

  // After it is staged: the redraw that announces the order throws.
  server_->Script("POST", kPlacePath, {Json(201, kPlaced)});
  // Pressed again without Tender: the wizard never left the payment step, and the 100 is still in
  // its field.
  PlaceOrder();
  // `staged` is set just before this redraw, so the handler returns early and the order's
  // confirmation stands.
  FinishCrashing();
  EXPECT_EQ(Wizard::Step(W()), kConfirmStep);
  EXPECT_TRUE(Shows("Order Placed!"));
  EXPECT_FALSE(Shows(kCrashLine));
  EXPECT_TRUE(CartNames().empty());
  // One request for each press; the crash itself sends nothing again.
  EXPECT_EQ(Placed().size(), 2u);
  EXPECT_EQ(log_.WithMessage("payment wizard background task failed").size(), 2u);
}

// Covers both sides of working on a private copy: the request must hold the sale as it was at the
// press, and the finished placement must leave the newer sale alone.
TEST_F(OrderSubmissionTest, WhilePlacingEscapeAndF5DoNothingAndF1StartsTheNextSaleApart) {
  server_->Script("POST", kPlacePath, {Json(201, kPlaced)});
  Tender({"100"});
  PlaceOrder();
  for (toolkit::Key key : {toolkit::Key::kEscape, toolkit::Key::kF5, toolkit::Key::kF1}) {
    Press(key);
    EXPECT_TRUE(W().active());
    EXPECT_TRUE(Shows("Placing..."));
  }
  // The next sale, rung up while the last one is still being placed.
  module_->Cart()->Clear();
  // The cleared cart no longer carries the placed sale's reference, so the comparison in
  // applyPlacement fails and this line is kept.
  module_->Cart()->AddItem({.PublicID = "d2", .Name = "Chapman", .Price = "50", .Currency = "NGN"});
  Finish();

  const std::vector<fakes::RecordedRequest> placed = Placed();
  ASSERT_EQ(placed.size(), 1u);
  // One line, d1: had the task read the register's cart when it ran, d2 would have been sent
  // instead.
  EXPECT_EQ(json::parse(placed[0].body)["cart_items"].size(), 1u);
  EXPECT_NE(placed[0].body.find("\"d1\""), std::string::npos) << "the sale paid for";
  EXPECT_EQ(Wizard::Step(W()), kConfirmStep);
  EXPECT_EQ(CartNames(), std::vector<std::string>{"Chapman"}) << "the next sale stays";
}

TEST_F(OrderSubmissionTest, StoreCreditCoveringTheTotalReadsNoFieldAndReloadsTheCustomers) {
  server_->Script("POST", kPlacePath, {Json(201, kPlaced)});
  Press(toolkit::Key::kF2);
  Settle();
  // A credit of 100 against a total of 100 covers everything, so splitsFromFields returns before
  // it reads a field. The "abc" typed next would otherwise be refused, as in the first test.
  Wizard::StagePayment(W(), {.methods = Wizard::Methods(W()),
                             .customer = checkout::CustomerResult{.ID = "c1", .Name = "Ada Obi",
                                                                  .StoreCredit = decimal::Decimal(100)},
                             .storeCredit = true});
  Wizard::AmountField(W(), 0).Editor.SetText("abc");  // not read: the credit pays all
  Frame();
  // The customers have been loaded before this point, so the reload is counted as one request more
  // than now.
  const std::size_t loads = RequestsTo(kCheckoutCustomersPath).size();
  PlaceOrder();
  Finish();
  const std::vector<fakes::RecordedRequest> placed = Placed();
  ASSERT_EQ(placed.size(), 1u);
  EXPECT_TRUE(Payments(placed[0]).empty());
  EXPECT_EQ(json::parse(placed[0].body)["payment"]["use_store_credit"], true);
  EXPECT_EQ(Wizard::Step(W()), kConfirmStep);
  EXPECT_EQ(RequestsTo(kCheckoutCustomersPath).size(), loads + 1) << "balances reloaded";
}

// The same, with the window's receipt spooler (workers idle, so that jobs
// stay to be read) and station routing from the served configuration: the
// grill on this till.
class OrderPrintingTest : public OrderSubmissionTest {
 protected:
  // The spooler is handed over before the module starts, which is what gives these tests a receipt
  // service. The catalogue ties d1 to the grill, so the sale has something for the kitchen.
  void BeforeStart(checkout::Module& module) override {
    ServeCatalogue(R"([{"id":"d1","name":"Suya","price":"100","station_id":"grill"}])");
    spooler_ = std::make_unique<register_panel::testing::TestSpooler>(*db_, *clock_, *bus_, printer_, nullptr);
    module.SetReceiptSpooler(&spooler_->spooler);
    Pair();
  }
  void SetUp() override {
    OrderSubmissionTest::SetUp();
    ASSERT_TRUE(db_->Exec(ctx_, "INSERT INTO printers (id, server_id, name, address, printer_type) "
                                "VALUES ('kitchen', 'srv-here', 'Kitchen printer', 'kitchen-queue', 'receipt')"));
    server_->Script("GET", register_panel::testing::kStoreConfigPath,
                    {Json(200, register_panel::testing::StationConfig(true, false))});
    // Brings the station configuration scripted above into the local database; the printer row has
    // to be there for the grill's tickets to have somewhere to go.
    const Status synced = connect_->StationSync()->Sync(ctx_);
    ASSERT_TRUE(synced) << synced.error().Message();
    // Without the service each print would be skipped with a log line, so its absence is caught
    // here rather than as missing jobs later.
    ASSERT_TRUE(module_->Receipt());
    server_->Script("POST", kPlacePath, {Json(201, kPlaced)});
  }
  void TearDown() override {
    OrderSubmissionTest::TearDown();
    // Released after the base has torn down, because the module was given a bare pointer into it.
    spooler_.reset();
  }
  struct Job {
    // Empty for the customer's receipt, the station's ID for a kitchen ticket.
    std::string station;
    std::string received;  // the receipt's cash line
    std::vector<std::string> items;  // the names of its lines
  };
  std::vector<Job> Jobs() {
    std::vector<Job> jobs;
    // Sorted by row, so the jobs come in the order they were queued.
    auto rows = db_->Query(ctx_, "SELECT station_id, payload FROM receipt_jobs ORDER BY rowid");
    EXPECT_TRUE(rows);
    while (rows && rows->Next()) {
      std::string station, payload;
      EXPECT_TRUE(rows->Scan(station, payload));
      // A payload that can't be parsed becomes an empty receipt, which then fails the comparisons
      // of the test instead of stopping the read.
      const print::ReceiptPayload receipt = print::ParseReceiptPayload(payload).value_or(print::ReceiptPayload{});
      std::vector<std::string> items;
      for (const print::ReceiptLineItem& line : receipt.LineItems) items.push_back(line.Name);
      jobs.push_back({station, receipt.AmountReceived, std::move(items)});
    }
    return jobs;
  }

  std::shared_ptr<print::testing::FakeBasicDriver> printer_ = std::make_shared<print::testing::FakeBasicDriver>();
  std::unique_ptr<register_panel::testing::TestSpooler> spooler_;
};

// One sale gives two jobs, the receipt and the grill's ticket. They are told apart by the station,
// so the test doesn't depend on which is queued first.
TEST_F(OrderPrintingTest, ThePlacedSalePrintsItsReceiptWithTheCashTakenAndItsStationTickets) {
  Tender({"100"});
  PlaceOrder();
  Finish();
  ASSERT_EQ(Wizard::Step(W()), kConfirmStep);
  const std::vector<Job> jobs = Jobs();
  ASSERT_EQ(jobs.size(), 2u);
  std::size_t receipts = 0;
  for (const Job& job : jobs) {
    if (!job.station.empty()) {
      EXPECT_EQ(job.station, "grill");
      continue;
    }
    ++receipts;
    // The amount comes from the first cash split, which SetCashTendered copies into the payment
    // before the task starts.
    EXPECT_EQ(job.received, "100") << "the cash line reads the cash taken";
  }
  EXPECT_EQ(receipts, 1u);
  EXPECT_TRUE(log_.Has("auto-print receipt submitted"));
  EXPECT_FALSE(Wizard::StationMessage(W()).empty());
  EXPECT_FALSE(Wizard::StationIsError(W()));
  ASSERT_FALSE(Wizard::StationBatch(W()).empty());
  // The batch staged with the banner leads to the board's rows: one station, one row.
  EXPECT_EQ(module_->StationBoard()->Rows(Wizard::StationBatch(W())).size(), 1u);
}

// Place Order tapped twice: the confirmation comes up under the second tap,
// in the till's window with Reprint Receipt where Place Order was, and its
// buttons take no press for a moment.
TEST_F(OrderPrintingTest, TheConfirmationsButtonsTakeNoPressAsItAppears) {
  Tender({"100"});
  PlaceOrder();
  Finish();
  ASSERT_EQ(Wizard::Step(W()), kConfirmStep);
  const std::size_t printed = Jobs().size();
  ClickText("Reprint Receipt");
  Frame();
  // A reprint would show up as held work, so an empty queue means the tap was ignored.
  EXPECT_EQ(held_.Held(), 0u) << "a tap as the confirmation appears reprinted";

  // The wizard measures the guard on this clock, which the test moves itself; advancing it by
  // exactly the guard's length is enough to open the buttons.
  driver_->Steady().Advance(components::kPressGuard);
  Frame();
  ClickText("Reprint Receipt");
  Frame();
  EXPECT_EQ(held_.Held(), 1u) << "a tap once the moment has passed reprints";
  Finish();
  // A reprint adds the receipt alone, with no second ticket for the grill.
  EXPECT_EQ(Jobs().size(), printed + 1);
}

// The hook stops the task after the order is staged and before anything prints. Inside it the
// confirmation is drawn, left with New Order, and the next sale begun; printing resumes only when
// the hook returns.
TEST_F(OrderPrintingTest, ANextSaleStartedBeforeThePrintingEndsKeepsItsLines) {
  Tender({"100"});
  PlaceOrder();
  // The confirmation shows before printing, and the cashier moves on.
  FinishWith([&] {
    // This frame applies the staged placement: it clears the cart and moves to the confirmation.
    Frame();
    ASSERT_EQ(Wizard::Step(W()), kConfirmStep);
    driver_->Steady().Advance(components::kPressGuard);  // its buttons take presses from then on
    Frame();
    ClickText("New Order");
    Frame();
    module_->Cart()->AddItem({.PublicID = "d2", .Name = "Chapman", .Price = "50", .Currency = "NGN"});
  });
  EXPECT_FALSE(W().active());
  EXPECT_EQ(CartNames(), std::vector<std::string>{"Chapman"});
  const std::vector<Job> jobs = Jobs();
  ASSERT_EQ(jobs.size(), 2u);
  // Both jobs list the placed sale, since the task prints from its own restored cart and not from
  // the register's, which holds Chapman by now.
  for (const Job& job : jobs) EXPECT_EQ(job.items, std::vector<std::string>{"Suya"}) << "what was placed";
}

TEST_F(OrderPrintingTest, AKitchenFiredCartPrintsTheReceiptOnly) {
  // Set before the press, so that the snapshot carries the flag into the task's private cart,
  // where the print step reads it.
  module_->Cart()->SetStationFired(true);
  Tender({"100"});
  PlaceOrder();
  Finish();
  ASSERT_EQ(Wizard::Step(W()), kConfirmStep);
  const std::vector<Job> jobs = Jobs();
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_TRUE(jobs[0].station.empty());
  // A receipt printed without error stages no outcome in this case, so there is no banner either.
  EXPECT_TRUE(Wizard::StationMessage(W()).empty());
  EXPECT_TRUE(Wizard::StationBatch(W()).empty()) << "no fan-out of its own";
}

TEST_F(OrderPrintingTest, AReceiptThatCannotBeQueuedShowsTheDangerBannerOverThePlacedOrder) {
  // Without its table the spooler can't store a job, which makes the print fail while the
  // placement still succeeds. The order must stay confirmed, with the failure told only in the
  // banner and the log.
  ASSERT_TRUE(db_->Exec(ctx_, "DROP TABLE receipt_jobs"));
  Tender({"100"});
  PlaceOrder();
  Finish();
  ASSERT_EQ(Wizard::Step(W()), kConfirmStep);
  EXPECT_TRUE(Shows("Order Placed!"));
  EXPECT_TRUE(Wizard::StationMessage(W()).starts_with("Auto-print failed: ")) << Wizard::StationMessage(W());
  EXPECT_TRUE(Wizard::StationIsError(W()));
  EXPECT_TRUE(log_.Has("failed to auto-print receipt"));
}

}  // namespace
}  // namespace qb::payment_panel
