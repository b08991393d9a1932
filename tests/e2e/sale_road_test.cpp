// A sale rung up on the register of the composed window and paid through
// its wizard as a cashier does it: placed online, captured while the backend
// is down and sent once when it is back, and split between cash and card;
// each time the receipt prints through the private CUPS scheduler.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "internal/decimal/decimal.h"
#include "internal/modules/checkout/cart/cart.h"
#include "internal/modules/checkout/cart/money_format.h"
#include "internal/modules/checkout/module.h"
#include "internal/modules/checkout/offline_sync_step.h"
#include "internal/modules/checkout/voids/requests/void_manager.h"
#include "internal/modules/connect/client/api_client.h"
#include "internal/modules/connect/module.h"
#include "internal/modules/connect/store_config/station_sync.h"
#include "internal/modules/offline_orders/repo.h"
#include "internal/modules/print/receipt/receipt_json.h"
#include "tests/e2e/cashier_steps.h"
#include "tests/e2e/till_backend.h"
#include "tests/e2e/window_harness.h"
#include "tests/fakes/idempotent_route.h"
#include "tests/fakes/pos_pay_backend.h"

namespace qb::e2e {
namespace {

using ::testing::ElementsAre;
using nlohmann::json;

constexpr const char* kTabVoidPath = "/v1/api/orders/2/tab-voids/";
constexpr const char* kSignInExpired =
    "Your sign-in has expired. Sign in again to place this sale; the cart is kept.";

// The till paired and signed in at Harbour, whose catalogue has a cola and
// a coffee; its receipt printer is a raw queue of the private scheduler.
class SaleRoadTest : public WindowHarness {
 protected:
  void SetUp() override {
    WindowHarness::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(queue_.Added()) << "lpadmin could not add " << queue_.name;
    ServeSales();
    Build();
    EnterMode("Checkout", false);
    PairTill();
    AfterPairing();
    if (HasFatalFailure()) return;
    SignIn();
    ASSERT_TRUE(app_->Deps().Store->Exec(Context::Background(),
                                         "INSERT INTO printers (id, name, address, printer_type, is_default) "
                                         "VALUES ('p-receipt', 'Front counter', ?, 'receipt', 1)",
                                         queue_.name));
    ASSERT_TRUE(FramesUntil([&] { return Shows("Cola") && Shows("Coffee"); })) << "the catalogue's cards";
  }

  // What a test sets up between the pairing and the sign-in.
  virtual void AfterPairing() {}
  // The routes of a sale at store 2. Placement keeps one order per
  // idempotency key, across restarts of the backend.
  void ServeSales() {
    Serve(SaleRoutes());
    backend_->On("POST", kSalePlacePath, placements_.Route(kSalePlacePath, fakes::InTurn({Json(201, kSalePlaced)})));
  }
  checkout::Cart& RegisterCart() { return *modules_.Checkout->Cart(); }
  // The cola by a click on its card, the coffee by its code and Enter.
  void RingUpSale() {
    TillHand hand = Hand();
    ASSERT_TRUE(e2e::RingUpSale(hand, RegisterCart()));
  }
  // Pay, no customer, and each method's amount typed into its field.
  void Tender(const std::vector<std::pair<std::string, std::string>>& amounts) {
    TillHand hand = Hand();
    ASSERT_TRUE(e2e::Tender(hand, amounts));
  }
  // The control described so, as the sidebar's rail draws its items.
  void ClickArea(std::string_view description) {
    EXPECT_TRUE(Hand().ClickArea(description)) << "no control " << description;
  }
  // The text drawn last of that name: the one on top.
  void ClickLastText(std::string_view text) { ASSERT_TRUE(Hand().ClickLastText(text)) << "no text " << text; }
  void NewOrder() {
    TillHand hand = Hand();
    ASSERT_TRUE(e2e::NewOrder(hand));
  }
  // Place Order, until the confirmation shows `heading`.
  void PlaceOrder(std::string_view heading) {
    ClickText("Place Order");
    ASSERT_TRUE(FramesUntil([&] { return Shows(heading); })) << heading;
  }
  // The sale's customer receipt once the scheduler has printed it.
  print::ReceiptPayload PrintedReceipt() {
    const char* printed = "SELECT COUNT(*) FROM receipt_jobs WHERE station_id = '' AND status = 'printed'";
    EXPECT_TRUE(FramesUntil([&] {
      return Count(printed) == 1 && print::testing::QueueJobSizes(queue_.name, "completed").size() == 1;
    })) << "the receipt's job";
    std::string payload;
    EXPECT_TRUE(app_->Deps().Store->QueryRow(Context::Background(),
                                             "SELECT payload FROM receipt_jobs WHERE station_id = ''")
                    .Scan(payload));
    return print::ParseReceiptPayload(payload).value_or(print::ReceiptPayload{});
  }
  // The receipt's amounts to two places: the cash taken, and each payment
  // as "<method> <amount>".
  static std::string Cents(std::string_view amount) {
    Result<decimal::Decimal> parsed = decimal::Decimal::Parse(amount);
    return parsed ? parsed->StringFixed(2) : "unparsable " + std::string(amount);
  }
  static std::vector<std::string> Tendered(const print::ReceiptPayload& receipt) {
    std::vector<std::string> payments;
    for (const print::ReceiptPayment& p : receipt.Payments) payments.push_back(p.Method + " " + Cents(p.Amount));
    return payments;
  }
  // Escape on the payment step closes the wizard over the sale.
  void LeavePayment() {
    driver_->Key(toolkit::Key::kEscape);
    ASSERT_TRUE(FramesUntil([&] { return Shows("Choose payment (F2)"); }));
  }
  // The sale paid in cash and captured while the backend is down, once the
  // till saw its payment methods while it was up.
  void CaptureOfflineSale() {
    RingUpSale();
    Tender({});
    LeavePayment();
    StopBackend();
    Tender({{"Cash", "6.50"}});
    PlaceOrder("Saved Offline");
  }
  // What the placement's tender paid, to the penny.
  static std::string PaidInBody(const json& body) {
    decimal::Decimal sum;
    for (const json& method : body["payment"]["payment_methods"]) {
      sum += decimal::Decimal::Parse(method["amount"].get<std::string>()).value_or(decimal::Decimal());
    }
    return sum.StringFixed(2);
  }
  std::vector<json> Placements() const {
    std::vector<json> bodies;
    for (const fakes::RecordedRequest& r : backend_->Requests()) {
      if (r.method == "POST" && r.path == kSalePlacePath) bodies.push_back(json::parse(r.body));
    }
    return bodies;
  }
  // The fake stopped with its port closed, or started again on that port.
  void StopBackend() {
    port_ = backend_->Port();
    identity_.reset();
    backend_.reset();
  }
  void RestartBackend() {
    backend_ = fakes::HttpFake::Start(std::nullopt, static_cast<std::uint16_t>(port_));
    ServeTill();
    ServeSales();
  }
  // One pass of the offline sale sync over the rows still to send; how many
  // it sent.
  std::size_t SyncPass() {
    offline_orders::Repo& queue = *modules_.Checkout->OfflineRepo();
    auto rows = queue.ListUnsynced(Context::Background(), 100);
    EXPECT_TRUE(rows) << rows.error().Message();
    if (!rows) return 0;
    for (const offline_orders::OfflineOrder& row : *rows) {
      checkout::SyncQueuedOrder(Context::Background(), *modules_.Checkout->Orders(), queue, row, logging::Discard());
    }
    return rows->size();
  }
  std::string Text(const std::string& sql) {
    std::string value;
    EXPECT_TRUE(app_->Deps().Store->QueryRow(Context::Background(), sql).Scan(value)) << sql;
    return value;
  }

  // A raw queue of the scheduler of its own, so that its jobs are this
  // test's alone.
  struct OwnQueue {
    std::string name = "qb-sale-road-" + std::to_string(::getpid());
    bool added = false;
    bool Added() { return added = print::testing::AddRawQueue(name); }
    ~OwnQueue() {
      if (added) print::testing::RemoveQueue(name);
    }
  };
  OwnQueue queue_;
  fakes::IdempotencyLedger placements_;
  int port_ = 0;
};

TEST_F(SaleRoadTest, ACashSaleIsPlacedOncePrintsTheCashTakenAndLeavesTheCartEmpty) {
  RingUpSale();
  Tender({{"Cash", "6.50"}});
  const std::string reference = RegisterCart().StationReference();
  PlaceOrder("Order Placed!");
  EXPECT_TRUE(Shows("Order #1001"));

  const std::vector<json> placed = Placements();
  ASSERT_EQ(placed.size(), 1u);
  EXPECT_EQ(placed[0]["idempotency_key"], reference);
  EXPECT_EQ(placed[0]["payment"]["payment_methods"], json::parse(R"([{"payment_method_id": 1, "amount": "6.50"}])"));
  EXPECT_EQ(Cents(PrintedReceipt().AmountReceived), "6.50");

  NewOrder();
  EXPECT_TRUE(RegisterCart().Items().empty());
  EXPECT_EQ(Placements().size(), 1u);
}

// The backend turns the staff member's ID token away until they sign in
// again; the payment step says so in plain words and offers the sign-in,
// after which the same cart is placed.
TEST_F(SaleRoadTest, APlacementRefusedForAnExpiredSignInIsPlacedAfterSigningInAgain) {
  auto expired = std::make_shared<std::atomic<bool>>(true);
  backend_->On("POST", kSalePlacePath,
               placements_.Route(kSalePlacePath, [expired](const fakes::RecordedRequest&) {
                 return *expired ? Json(401, R"({"message": "Invalid or expired ID token."})")
                                 : Json(201, kSalePlaced);
               }));
  RingUpSale();
  Tender({{"Cash", "6.50"}});
  ClickText("Place Order");
  ASSERT_TRUE(FramesUntil([&] { return ShowsWrapped(kSignInExpired); })) << "the plain words";
  EXPECT_FALSE(ShowsWrapped("Invalid or expired ID token."));
  EXPECT_EQ(RegisterCart().Items().size(), 2u) << "the cart is kept";

  ClickText("Sign in again");
  expired->store(false);
  SignIn();
  ASSERT_TRUE(FramesUntil([&] { return Shows("Place Order"); })) << "back on the payment step";
  EXPECT_FALSE(ShowsWrapped(kSignInExpired));
  EXPECT_EQ(RegisterCart().Items().size(), 2u);
  PlaceOrder("Order Placed!");
  EXPECT_TRUE(Shows("Order #1001"));
}

TEST_F(SaleRoadTest, ASaleWhileTheBackendIsDownIsCapturedPrintedAndSentOnceWhenItIsBack) {
  CaptureOfflineSale();
  ASSERT_EQ(Count("SELECT COUNT(*) FROM offline_orders"), 1);
  EXPECT_EQ(Text("SELECT status FROM offline_orders"), "queued");
  const std::string localRef = Text("SELECT local_ref FROM offline_orders");
  const std::string key = Text("SELECT idempotency_key FROM offline_orders");
  EXPECT_TRUE(Shows("Order #" + localRef)) << localRef;
  EXPECT_EQ(Cents(PrintedReceipt().AmountReceived), "6.50");

  // Back on the same port: the next request that reaches it tells the
  // window, whose sync loop sends the sale.
  RestartBackend();
  modules_.Connect->APIClient()->ProbeReachability(Context::Background());
  ASSERT_TRUE(FramesUntil([&] { return Text("SELECT status FROM offline_orders") == "synced"; }));
  EXPECT_EQ(Text("SELECT synced_order_number FROM offline_orders"), "1001");
  std::vector<json> placed = Placements();
  ASSERT_EQ(placed.size(), 1u);
  EXPECT_EQ(placed[0]["idempotency_key"], key);

  EXPECT_EQ(SyncPass(), 0u);
  EXPECT_EQ(Placements().size(), 1u) << "a second pass sends nothing";
}

// A sale saved offline keeps its confirmation until New Order, through
// visits to other screens. Once the queue has sent it, the confirmation says
// so on the return to Checkout, rather than promising a sync that happened.
TEST_F(SaleRoadTest, AnOfflineSalesConfirmationSaysItWasSentOnceTheQueueSentIt) {
  constexpr const char* kWillSync = "No connection — this sale will sync automatically once you're back online.";
  CaptureOfflineSale();
  EXPECT_TRUE(ShowsWrapped(kWillSync));

  ClickArea("Offline Orders");
  RestartBackend();
  modules_.Connect->APIClient()->ProbeReachability(Context::Background());
  ASSERT_TRUE(FramesUntil([&] { return Shows("Synced · 1001"); })) << "the queue sent it";
  ClickArea("Checkout");
  ASSERT_TRUE(FramesUntil([&] { return ShowsWrapped("Synced — this sale was sent as order #1001."); }))
      << "the confirmation on the return";
  EXPECT_FALSE(ShowsWrapped(kWillSync));
  EXPECT_TRUE(Shows("Order #" + Text("SELECT local_ref FROM offline_orders"))) << "still the sale's own confirmation";

  NewOrder();
  EXPECT_FALSE(ShowsWrapped("Synced — this sale was sent as order #1001."));
}

// The queue gives up on an offline sale the backend turns down for good: its
// confirmation says it was not sent and where staff find it.
TEST_F(SaleRoadTest, AnOfflineSaleTheQueueGaveUpOnSaysOnItsConfirmationThatItWasNotSent) {
  CaptureOfflineSale();
  RestartBackend();
  backend_->On("POST", kSalePlacePath,
               placements_.Route(kSalePlacePath, fakes::InTurn({Json(400, R"({"detail": "Till closed."})")})));
  modules_.Connect->APIClient()->ProbeReachability(Context::Background());
  ASSERT_TRUE(FramesUntil([&] { return Text("SELECT status FROM offline_orders") == "failed"; })) << "given up";
  EXPECT_TRUE(FramesUntil([&] {
    return ShowsWrapped("Not sent — this sale could not be synced. Find it under Offline Orders, where it needs "
                        "attention.");
  })) << "the confirmation";
  EXPECT_FALSE(ShowsWrapped("will sync automatically"));
  EXPECT_TRUE(Shows("Order #" + Text("SELECT local_ref FROM offline_orders"))) << "still the sale's own confirmation";
}

TEST_F(SaleRoadTest, ASplitTenderSendsCashAndCardInTheirOrderAndPrintsBoth) {
  RingUpSale();
  Tender({{"Card", "4.00"}, {"Cash", "2.50"}});
  PlaceOrder("Order Placed!");
  const std::vector<json> placed = Placements();
  ASSERT_EQ(placed.size(), 1u);
  EXPECT_EQ(placed[0]["payment"]["payment_methods"], json::parse(R"([{"payment_method_id": 1, "amount": "2.50"},
                                                                      {"payment_method_id": 3, "amount": "4.00"}])"));
  EXPECT_THAT(Tendered(PrintedReceipt()), ElementsAre("Cash 2.50", "Card 4.00"));
}

// Killed the moment its confirmation shows, online or captured offline, a
// sale has ended for good: the register starts again empty and says how the
// sale ended, in case the cashier never saw it, and the next sale is an
// order of its own.
TEST_F(SaleRoadTest, ASaleKilledAsItsConfirmationShowsNeverComesBackAsAnOpenCart) {
  constexpr const char* kStoredCart = "SELECT COUNT(*) FROM active_cart WHERE id = 'current'";
  RingUpSale();
  Tender({{"Cash", "6.50"}});
  const std::string placedKey = RegisterCart().StationReference();
  ASSERT_TRUE(FramesUntil([&] { return Count(kStoredCart) == 1; })) << "the register's save tick";
  PlaceOrder("Order Placed!");
  // What a kill at this moment leaves.
  EXPECT_EQ(Count(kStoredCart), 0) << "the placed sale is still the stored cart";
  CrashAndRebuild();
  EnterMode("Checkout", false);
  ASSERT_TRUE(FramesUntil([&] { return Shows("Cola"); })) << "the register after the restart";
  EXPECT_TRUE(RegisterCart().Items().empty()) << "the placed sale is an open cart again";
  EXPECT_TRUE(ShowsWrapped("This sale was placed: order 1001")) << "the cashier may not have seen it end";

  RingUpSale();
  Tender({});
  LeavePayment();
  ASSERT_EQ(Placements().size(), 1u);
  EXPECT_EQ(Placements()[0]["idempotency_key"], placedKey);
  StopBackend();
  Tender({{"Cash", "6.50"}});
  const std::string capturedKey = RegisterCart().StationReference();
  ASSERT_TRUE(FramesUntil([&] { return Count(kStoredCart) == 1; })) << "the register's save tick";
  PlaceOrder("Saved Offline");
  EXPECT_EQ(Count(kStoredCart), 0) << "the captured sale is still the stored cart";
  CrashAndRebuild();
  EnterMode("Checkout", false);
  ASSERT_TRUE(FramesUntil([&] { return Shows("No items yet"); })) << "the register after the restart";
  EXPECT_TRUE(RegisterCart().Items().empty()) << "the captured sale is an open cart again";
  EXPECT_TRUE(ShowsWrapped("This sale was saved offline: " + Text("SELECT local_ref FROM offline_orders")));

  RestartBackend();
  modules_.Connect->APIClient()->ProbeReachability(Context::Background());
  ASSERT_TRUE(FramesUntil([&] { return Text("SELECT status FROM offline_orders") == "synced"; }));
  const std::vector<json> placed = Placements();
  ASSERT_EQ(placed.size(), 1u) << "sent once when the backend is back";
  EXPECT_EQ(placed[0]["idempotency_key"], capturedKey);
}

// Killed while the backend holds the reply, a sale's end is unknown: the
// restart settles it with the same body under the same key and says how it
// ended, and the register never offers it for payment again.
TEST_F(SaleRoadTest, ASaleKilledWhileTheBackendHoldsItsReplyIsSettledAtTheRestart) {
  fakes::Reply held = Json(201, kSalePlaced);
  held.delay = std::chrono::seconds(10);  // past the till's wait, cut short when the fake stops
  backend_->On("POST", kSalePlacePath, placements_.Route(kSalePlacePath, fakes::InTurn({held, Json(201, kSalePlaced)})));
  RingUpSale();
  Tender({{"Cash", "6.50"}});
  const std::string key = RegisterCart().StationReference();
  ClickText("Place Order");
  ASSERT_TRUE(FramesUntil([&] { return Placements().size() == 1; })) << "the sale on its way";
  CrashAndRebuild();
  EnterMode("Checkout", false);
  ASSERT_TRUE(FramesUntil([&] { return ShowsWrapped("This sale was placed: order 1001"); })) << "the settled sale";
  EXPECT_TRUE(RegisterCart().Items().empty());
  const std::vector<json> placed = Placements();
  ASSERT_EQ(placed.size(), 2u);
  EXPECT_EQ(placed[1], placed[0]) << "the key went out again with another body";
  EXPECT_EQ(placements_.Accepted(kSalePlacePath).size(), 1u);
  ClickText("Dismiss");
  ASSERT_TRUE(FramesUntil([&] { return !ShowsWrapped("This sale was placed"); })) << "the notice dismissed";
}

// A placement the backend refused made no order under its key: the cart,
// changed afterwards, goes out under a new key with its own tender.
TEST_F(SaleRoadTest, ARefusedSaleChangedAndPlacedAgainGoesOutUnderANewKey) {
  backend_->On("POST", kSalePlacePath,
               placements_.Route(kSalePlacePath, fakes::InTurn({Json(400, R"({"detail": "Till closed."})"),
                                                                Json(201, kSalePlaced)})));
  RingUpSale();
  Tender({{"Cash", "6.50"}});
  const std::string refusedKey = RegisterCart().StationReference();
  ClickText("Place Order");
  ASSERT_TRUE(FramesUntil([&] { return ShowsWrapped("Till closed."); })) << "the refusal";
  LeavePayment();
  ClickText("Cola");
  ASSERT_TRUE(FramesUntil([&] { return RegisterCart().Total().StringFixed(2) == "9.00"; })) << "a second cola";
  Tender({{"Cash", "9.00"}});
  PlaceOrder("Order Placed!");

  const std::vector<json> placed = Placements();
  ASSERT_EQ(placed.size(), 2u);
  EXPECT_EQ(placed[0]["idempotency_key"], refusedKey);
  EXPECT_NE(placed[1]["idempotency_key"], refusedKey) << "the changed cart went out under the refused key";
  EXPECT_EQ(placed[1]["payment"]["payment_methods"], json::parse(R"([{"payment_method_id": 1, "amount": "9.00"}])"));
}


// A void of the sale from the Orders screen whose reply is lost: the dialog
// and the order's card say it is not confirmed, and the void engine sends it
// again under the same key until the backend answers.
TEST_F(SaleRoadTest, AVoidWhoseReplyIsLostIsNotConfirmedUntilTheBackendAnswersItsResend) {
  constexpr const char* kVoidPath = "/v1/api/orders/2/ord-1/actions/void/";
  backend_->Script("GET", "/v1/api/stores/2/orders/",
                   {Json(200, R"({"count": 1, "results": [{"id": "ord-1", "order_number": "1001",
                       "total_price": "6.50", "status": "paid", "created_at": "2026-03-04T09:15:00Z"}]})")});
  backend_->Script("GET", "/v1/api/orders/2/order/ord-1/",
                   {Json(200, R"({"id": "ord-1", "order_number": "1001", "status": "paid", "total_price": "6.50",
                       "created_at": "2026-03-04T09:15:00Z", "total_price_currency": "GBP",
                       "payments": [{"payment_method": {"id": 1, "name": "Cash"}, "amount": "6.50",
                                     "status": "completed"}]})")});
  // Every send is taken and its reply lost until the backend answers.
  auto answering = std::make_shared<std::atomic<bool>>(false);
  backend_->On("POST", kVoidPath, [answering](const fakes::RecordedRequest&) {
    if (!*answering) return fakes::Reply{.drop = true};
    return Json(200, R"({"void": {"id": "v-1", "order_id": "ord-1", "status": "completed"}})");
  });
  RingUpSale();
  Tender({{"Cash", "6.50"}});
  PlaceOrder("Order Placed!");
  NewOrder();
  ClickArea("Orders");
  ASSERT_TRUE(FramesUntil([&] { return Shows("#1001"); })) << "the orders list";
  ClickText("#1001");
  ASSERT_TRUE(FramesUntil([&] { return Shows("Void sale"); })) << "the order's detail";
  ClickText("Void sale");
  ASSERT_TRUE(FramesUntil([&] { return Shows("Void sale · Order 1001") && Shows("Wrong items rung up"); }));
  ClickText("Wrong items rung up");
  ClickLastText("Void sale");
  ClickText("Tap again to confirm");

  ASSERT_TRUE(FramesUntil([&] { return Shows("The server has not confirmed this void yet."); })) << "the dialog";
  EXPECT_TRUE(Shows("It will be checked again."));
  ClickText("Close");
  ASSERT_TRUE(FramesUntil([&] { return Shows("Void not confirmed yet · Order 1001"); })) << "the order's card";
  EXPECT_FALSE(Shows("Void sale")) << "the void is still under way";
  EXPECT_EQ(Count("SELECT COUNT(*) FROM order_voids WHERE phase = 'sending' AND attempts >= 1"), 1);

  // The backend answers from now on; the engine's next pass sends it again.
  *answering = true;
  int frames = 0;
  ASSERT_TRUE(FramesUntil([&] {
    // Every 200 frames: the backend is seen again and the engine asked for a pass.
    if (frames++ % 200 == 0) {
      modules_.Connect->APIClient()->ProbeReachability(Context::Background());
      modules_.Checkout->Voids()->Kick();
    }
    return Shows("Order 1001 voided");
  })) << "the card once the backend answered";
  EXPECT_EQ(Count("SELECT COUNT(*) FROM order_voids WHERE phase = 'synced' AND status = 'completed'"), 1);
  std::vector<std::string> sent;
  for (const fakes::RecordedRequest& r : backend_->Requests()) {
    if (r.method == "POST" && r.path == kVoidPath) sent.push_back(r.body);
  }
  ASSERT_GE(sent.size(), 2u);
  EXPECT_FALSE(json::parse(sent[0]).value("client_request_id", "").empty());
  for (const std::string& body : sent) EXPECT_EQ(body, sent[0]) << "one key, with the body it was first sent with";
}


// What a store charges under its tax ruleset, for the sale of 6.50.
struct TaxCase {
  const char* name;
  const char* tax;      // the store configuration's "tax"; null for none
  const char* placed;   // the backend's answer to the placement
  const char* payable;  // the customer's due, to the penny
  bool taxRow;          // the register shows VAT on top of the prices
  bool online;
};

constexpr const char* kVAT = R"({"enabled": true, "rounding_strategy": "half_up_line", "places": 2,
    "lines": [{"rate": "7.5", "charge_base": "grand_total", "label": "VAT"}], "is_inclusive": )";
const std::string kExclusiveVAT = std::string(kVAT) + "false}";
const std::string kInclusiveVAT = std::string(kVAT) + "true}";
// The backend's order: the lines' total, with the tax it works out beside it.
constexpr const char* kPlacedExclusive =
    R"({"id": "ord-{seq}", "order_number": "100{seq}", "total_price": "6.50", "tax_total": "0.49",
        "tax_inclusive_total": "0.00", "status": "paid", "total_price_currency": "GBP"})";
constexpr const char* kPlacedInclusive =
    R"({"id": "ord-{seq}", "order_number": "100{seq}", "total_price": "6.50", "tax_total": "0.45",
        "tax_inclusive_total": "0.45", "status": "paid", "total_price_currency": "GBP"})";

const TaxCase kTaxCases[] = {
    {"ExclusiveOnline", kExclusiveVAT.c_str(), kPlacedExclusive, "6.99", true, true},
    {"ExclusiveOffline", kExclusiveVAT.c_str(), kPlacedExclusive, "6.99", true, false},
    {"InclusiveOnline", kInclusiveVAT.c_str(), kPlacedInclusive, "6.50", false, true},
    {"InclusiveOffline", kInclusiveVAT.c_str(), kPlacedInclusive, "6.50", false, false},
    {"UntaxedOnline", nullptr, kSalePlaced, "6.50", false, true},
    {"UntaxedOffline", nullptr, kSalePlaced, "6.50", false, false},
};

// The sale rung up, paid with "Use remaining" and placed, under the store's
// tax ruleset as the store configuration brings it.
class PayableRoadTest : public SaleRoadTest, public ::testing::WithParamInterface<TaxCase> {
 protected:
  void SetUp() override {
    SaleRoadTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    const TaxCase& c = GetParam();
    const std::string tax = std::string(R"({"store_id": 2)") + (c.tax ? std::string(R"(, "tax": )") + c.tax : "") + "}";
    backend_->Script("GET", "/v1/api/brenk/config/", {Json(200, tax)});
    backend_->On("POST", kSalePlacePath, placements_.Route(kSalePlacePath, fakes::InTurn({Json(201, c.placed)})));
    ASSERT_TRUE(modules_.Connect->StationSync()->Sync(Context::Background()));
    ASSERT_EQ(modules_.Connect->StationSync()->GetTaxRuleset().has_value(), c.tax != nullptr);
  }

  std::vector<std::string> AmountsFor(std::string_view label) { return Hand().AmountsFor(label); }
  void ClickBeside(std::string_view label, std::string_view text) {
    EXPECT_TRUE(Hand().ClickBeside(label, text)) << "no " << text << " beside " << label;
  }
  // The first order the backend placed, as its order list and its detail
  // give it back.
  void ServePlacedOrder() {
    std::string order = GetParam().placed;
    const std::pair<std::string, std::string> fields[] = {{"{seq}", "1"}, {"{paid}", GetParam().payable}};
    for (const auto& [field, value] : fields) {
      for (std::size_t at; (at = order.find(field)) != std::string::npos;) order.replace(at, field.size(), value);
    }
    backend_->Script("GET", "/v1/api/stores/2/orders/", {Json(200, R"({"count": 1, "results": [)" + order + "]}")});
    backend_->Script("GET", "/v1/api/orders/2/order/ord-1/", {Json(200, order)});
  }
  // The sale on the screen `screen`: its row, headed `row`, and the Total of
  // its detail show `payable`.
  void ExpectListed(std::string_view screen, const std::string& row, const std::string& payable) {
    ClickArea(screen);
    ASSERT_TRUE(FramesUntil([&] { return Shows(row); })) << screen;
    EXPECT_THAT(AmountsFor(row), ElementsAre(payable)) << "the row on " << screen;
    ClickText(row);
    ASSERT_TRUE(FramesUntil([&] { return Shows("Total"); })) << "the detail on " << screen;
    EXPECT_THAT(AmountsFor("Total"), ElementsAre(payable)) << "the detail on " << screen;
  }
  std::vector<json> TabVoids() const {
    std::vector<json> bodies;
    for (const fakes::RecordedRequest& r : backend_->Requests()) {
      if (r.method == "POST" && r.path == kTabVoidPath) bodies.push_back(json::parse(r.body));
    }
    return bodies;
  }
};

TEST_P(PayableRoadTest, EveryTotalShownAndCollectedIsThePayable) {
  const TaxCase& c = GetParam();
  const std::string payable = c.payable;
  RingUpSale();
  Frame();
  EXPECT_THAT(AmountsFor("Total"), ElementsAre(payable)) << "the register's totals";
  EXPECT_THAT(AmountsFor("ORDER TOTAL"), ElementsAre(payable));
  EXPECT_EQ(AmountsFor("VAT"), c.taxRow ? std::vector<std::string>{"0.49"} : std::vector<std::string>{});
  if (!c.online) {
    // The till saw its payment methods while the backend was up.
    Tender({});
    LeavePayment();
    StopBackend();
  }
  Tender({});
  EXPECT_THAT(AmountsFor("Cart Total"), ElementsAre(payable));
  EXPECT_THAT(AmountsFor("Remaining"), ElementsAre(payable));
  EXPECT_THAT(AmountsFor("Total"), ElementsAre(payable)) << "the order summary";
  ClickBeside("Cash", "Use remaining");
  EXPECT_THAT(AmountsFor("Remaining"), ElementsAre("0.00"));
  PlaceOrder(c.online ? "Order Placed!" : "Saved Offline");
  const std::string number = c.online ? "1001" : Text("SELECT local_ref FROM offline_orders");
  EXPECT_THAT(AmountsFor("Order #" + number), ElementsAre(payable)) << "the confirmation";
  // Beside it, the placed sale's own summary, though the register's cart is
  // cleared, in the frames after the one that took the placement up.
  Frame();
  EXPECT_THAT(AmountsFor("Total"), ElementsAre(payable)) << "the placed sale's summary";
  EXPECT_TRUE(Shows("Cola") && Shows("Coffee") && Shows("2 items")) << "the placed sale's lines";
  EXPECT_FALSE(Shows("Review items before placing order"));

  const print::ReceiptPayload receipt = PrintedReceipt();
  EXPECT_EQ(Cents(receipt.Total), c.payable);
  EXPECT_EQ(Cents(receipt.AmountReceived), c.payable);
  EXPECT_THAT(Tendered(receipt), ElementsAre("Cash " + std::string(c.payable)));
  if (c.online) {
    const std::vector<json> placed = Placements();
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_EQ(PaidInBody(placed[0]), c.payable);
    ServePlacedOrder();
    ExpectListed("Orders", "#1001", payable);
  } else {
    EXPECT_EQ(PaidInBody(json::parse(Text("SELECT payload FROM offline_orders"))), c.payable);
    ExpectListed("Offline Orders", number, payable);
  }
}

// A tab never goes through the payment or its capture: each ruleset once.
class ParkedTabRoadTest : public PayableRoadTest {};

// Parked with the kitchen holding it: the chip, the Open Tabs row, the
// cancel's preview and the cancel sent for it.
TEST_P(ParkedTabRoadTest, AParkedTabIsShownAndCancelledAtThePayable) {
  const std::string payable = GetParam().payable;
  backend_->Script("POST", kTabVoidPath, {Json(201, R"({"id": "v-1", "status": "pending_approval"})")});
  RingUpSale();
  // As a kitchen send leaves the cart: under its reference, marked sent.
  (void)RegisterCart().StationReference();
  RegisterCart().SetStationFired(true);
  ClickText("Park (F4)");
  ASSERT_TRUE(FramesUntil([&] { return Shows("Tab 1 (2)"); })) << "the tab's chip";
  EXPECT_THAT(AmountsFor("Tab 1 (2)"), ElementsAre(payable)) << "the tab's chip";
  ClickArea("Open Tabs");
  ASSERT_TRUE(FramesUntil([&] { return Shows("Tab 1"); })) << "the open tabs";
  EXPECT_THAT(AmountsFor("Tab 1"), ElementsAre(payable)) << "the tab's row";
  ClickArea("Delete saved tab");
  ASSERT_TRUE(FramesUntil([&] { return Shows("Cancel tab · Tab 1"); })) << "the cancel's dialog";
  EXPECT_TRUE(Shows("This will cancel Tab 1 (£" + payable + ").")) << "the cancel's preview";
  ClickText("Wrong items rung up");
  ClickText("Cancel tab");
  ASSERT_TRUE(FramesUntil([&] { return Shows("Tap again to confirm"); })) << "the cancel armed";
  ClickText("Tap again to confirm");
  ASSERT_TRUE(FramesUntil([&] { return !TabVoids().empty(); })) << "the cancel sent";
  EXPECT_EQ(TabVoids()[0]["snapshot"]["total"], payable) << "the cancel's target";
}

std::string CaseName(const ::testing::TestParamInfo<TaxCase>& info) { return info.param.name; }
std::vector<TaxCase> OnlineCases() {
  std::vector<TaxCase> online;
  std::ranges::copy_if(kTaxCases, std::back_inserter(online), &TaxCase::online);
  return online;
}

INSTANTIATE_TEST_SUITE_P(Rulesets, PayableRoadTest, ::testing::ValuesIn(kTaxCases), CaseName);
INSTANTIATE_TEST_SUITE_P(Rulesets, ParkedTabRoadTest, ::testing::ValuesIn(OnlineCases()), CaseName);


// The configurations the backend may send this till: Dockside's (store 7,
// where it was paired), with a sales tax of 20 %, and Harbour's (store 2,
// where Ann signs in), with VAT of 7.5 %; each with its own registration and
// receipt profile.
constexpr const char* kConfigPath = "/v1/api/brenk/config/";
const std::string kDocksideConfig =
    R"({"store_id": 7, "store_name": "Dockside", "receipt_profile": {"store_id": "7", "store_name": "Dockside Traders"},
        "tax": {"enabled": true, "rounding_strategy": "half_up_line", "places": 2, "is_inclusive": false,
                "lines": [{"rate": "20", "charge_base": "grand_total", "label": "Sales tax"}],
                "registrations": [{"jurisdiction_code": "GB", "number": "GB-DOCK-7"}]}})";
const std::string kHarbourConfig =
    R"({"store_id": 2, "store_name": "Harbour", "receipt_profile": {"store_id": "2", "store_name": "Harbour Quay Ltd"},
        "tax": {"enabled": true, "rounding_strategy": "half_up_line", "places": 2, "is_inclusive": false,
                "lines": [{"rate": "7.5", "charge_base": "grand_total", "label": "VAT"}],
                "registrations": [{"jurisdiction_code": "GB", "number": "GB-HARB-2"}]}})";
constexpr const char* kNoSaleAtHarbour = "This till cannot sell for Harbour yet";

// Ann signs in to Harbour on a till that holds Dockside's configuration; from
// then on the backend sends `atSignIn_`.
class AnotherStoreRoadTest : public SaleRoadTest {
 protected:
  void AfterPairing() override {
    connect::StationSync& held = *modules_.Connect->StationSync();
    ASSERT_TRUE(FramesUntil([&] { return held.ConfigStoreID() == "2"; })) << "the first sync of the pairing";
    backend_->Script("GET", kConfigPath, {Json(200, kDocksideConfig)});
    ASSERT_TRUE(held.Sync(Context::Background()));
    backend_->Script("GET", kConfigPath, {Json(200, atSignIn_)});
    backend_->On("POST", kSalePlacePath,
                 placements_.Route(kSalePlacePath, fakes::InTurn({Json(201, kPlacedExclusive)})));
  }
  bool HoldsHarbours() { return modules_.Connect->StationSync()->ConfigStoreID() == "2"; }
  // The sale rung up paid in cash with "Use remaining", and placed.
  void PayInCash() {
    Tender({});
    EXPECT_TRUE(Hand().ClickBeside("Cash", "Use remaining"));
    PlaceOrder("Order Placed!");
  }

  std::string atSignIn_ = kHarbourConfig;
};

// The backend has nothing but Dockside's for the till until a test says.
class UnconfiguredStoreRoadTest : public AnotherStoreRoadTest {
 protected:
  UnconfiguredStoreRoadTest() { atSignIn_ = kDocksideConfig; }
};

TEST_F(AnotherStoreRoadTest, ASaleAtAnotherStoreThanThePairedOneIsTaxedAndPrintedAsThatStores) {
  EXPECT_TRUE(FramesUntil([&] { return HoldsHarbours() && Shows("Cola"); }))
      << "Harbour's configuration fetched at the sign-in";
  RingUpSale();
  Frame();
  EXPECT_THAT(Hand().AmountsFor("VAT"), ElementsAre("0.49"));
  EXPECT_THAT(Hand().AmountsFor("Total"), ElementsAre("6.99"));
  EXPECT_FALSE(Shows(kNoSaleAtHarbour));
  PayInCash();

  const std::vector<json> placed = Placements();
  ASSERT_EQ(placed.size(), 1u);
  EXPECT_EQ(PaidInBody(placed[0]), "6.99");
  const print::ReceiptPayload receipt = PrintedReceipt();
  EXPECT_EQ(receipt.StoreName, "Harbour Quay Ltd");
  EXPECT_EQ(receipt.TaxRegistrations, std::vector<std::string>{"GB-HARB-2"});
  EXPECT_EQ(Cents(receipt.TaxAmount), "0.49");
  EXPECT_EQ(Cents(receipt.Total), "6.99");
}

TEST_F(UnconfiguredStoreRoadTest, NoSaleIsTakenForAStoreUntilTheTillHoldsItsConfiguration) {
  ASSERT_TRUE(FramesUntil([&] { return Shows(kNoSaleAtHarbour) && Shows("Try again") && Shows("Cola"); }))
      << "the register says so";
  RingUpSale();
  ClickText("Choose payment (F2)");
  Frame();
  EXPECT_FALSE(Shows("Anonymous Checkout")) << "the payment opened";
  EXPECT_TRUE(Placements().empty());

  // Once the backend sends Harbour's, Try again brings it and the sale goes
  // ahead under it.
  backend_->Script("GET", kConfigPath, {Json(200, kHarbourConfig)});
  ClickText("Try again");
  ASSERT_TRUE(FramesUntil([&] { return HoldsHarbours() && !Shows("Try again"); })) << "Harbour's configuration";
  PayInCash();
  const std::vector<json> placed = Placements();
  ASSERT_EQ(placed.size(), 1u);
  EXPECT_EQ(PaidInBody(placed[0]), "6.99");
  EXPECT_EQ(PrintedReceipt().TaxRegistrations, std::vector<std::string>{"GB-HARB-2"});
}


constexpr const char* kScanRoadSession = "8c6f1d2e-3b4a-4f5e-9d8c-7b6a5f4e3d2c";
constexpr const char* kScanRoadOrderPath = "/v1/api/orders/2/order/ord-scan-1/";
constexpr const char* kScanRoadOrder =
    R"({"id": "ord-scan-1", "order_number": "2077", "total_price": "6.50", "status": "paid",
        "created_at": "2026-12-17T08:00:00Z", "total_price_currency": "GBP",
        "payments": [{"id": "pay-1", "payment_method": {"id": "1", "name": "Cash"}, "amount": "6.50", "status": "paid"}]})";
constexpr const char* kScanRoadLost = "Could not confirm checkout. Reconnect and retry the same request.";

// The sale paid by scan checkout: the check-in QR on the wizard mints a
// session at the fake's pos-pay routes for store 2, which the fake then hands
// to the till for the money.
class ScanRoadTest : public SaleRoadTest {
 protected:
  void SetUp() override {
    SaleRoadTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // In place of the disabled capability of a plain sale.
    pay_ = std::make_unique<fakes::PosPayBackend>(*backend_, "2", kStorefrontHost, kScanRoadSession);
    pay_->Script({Session("open", 1)});
    backend_->Script("GET", kScanRoadOrderPath, {Json(200, kScanRoadOrder)});
  }

  static fakes::PosPayState Session(std::string status, std::int64_t revision) {
    return {.status = std::move(status), .revision = revision, .amountMinor = 650, .remainderMinor = 650};
  }
  // The session's new revision, as the backend announces it on the till's
  // realtime channel.
  void Announce(std::int64_t revision) {
    const std::string update = std::string(R"({"type":"pay_session.updated","session_id":")") + kScanRoadSession +
                               R"(","revision":)" + std::to_string(revision) + "}";
    for (std::size_t socket = 0; socket < backend_->Sockets(); ++socket) backend_->Push(socket, update);
  }
  // Taps `text` until the fake has one more collection request: the screen's
  // buttons are off while the session is read, as it is after each opening.
  void TapUntilCollected(std::string_view text) {
    const std::size_t before = pay_->Bodies("collect").size();
    ASSERT_TRUE(FramesUntil([&] {
      if (Shows(text)) ClickText(text);
      return pay_->Bodies("collect").size() > before;
    })) << text;
  }
  void TypeUnder(std::string_view label, const std::string& text) {
    ASSERT_TRUE(Hand().TypeUnder(label, text)) << "the field under " << label;
  }
  // Pay: the check-in QR mints the session, and the fake moves it to the
  // till, which brings the scan screen.
  void PayIntoScanScreen() {
    ClickText("Choose payment (F2)");
    ASSERT_TRUE(FramesUntil([&] { return pay_->Count("mint") == 1 && Shows("Code K7Q2"); })) << "the check-in QR";
    pay_->Script({Session("cash_handoff", 2)});
    Announce(2);
    ASSERT_TRUE(FramesUntil([&] { return Shows("Collect payment at the till"); })) << "the scan screen";
  }
  // Cash, the whole total, confirmed; the fake records the collection and
  // drops its reply.
  void CollectCashLosingTheReply() {
    ClickText("Cash");
    ASSERT_TRUE(FramesUntil([&] { return Shows("Cash (selected)"); }));
    TypeUnder("Amount actually received", "6.50");
    pay_->FailNext("collect", {.drop = true, .times = 1000});
    TapUntilCollected("Confirm payment received");
    ASSERT_TRUE(FramesUntil([&] { return ShowsWrapped(kScanRoadLost); })) << "the lost reply";
    ASSERT_EQ(pay_->Collections().size(), 1u);
    pay_->Mend("collect");
  }
  // After the crash: the register over the same profile, its cart back from
  // the saved active cart, and Pay on the same session's scan screen.
  void RestartIntoScanScreen() {
    // The register saves its cart on a tick after each change.
    ASSERT_TRUE(FramesUntil([&] { return Count("SELECT COUNT(*) FROM active_cart WHERE id = 'current'") == 1; }))
        << "the saved active cart";
    CrashAndRebuild();
    EnterMode("Checkout", false);
    ASSERT_TRUE(FramesUntil([&] { return RegisterCart().Items().size() == 2 && Shows("Choose payment (F2)"); }))
        << "the cart as it was";
    ClickText("Choose payment (F2)");
    ASSERT_TRUE(FramesUntil([&] { return Shows("Retry the same collection"); })) << "the same session";
    EXPECT_EQ(pay_->Mints().size(), 1u) << "no second session";
  }
  std::int64_t ScanRecords() { return Count("SELECT COUNT(*) FROM active_cart WHERE id LIKE 'pos-pay:%'"); }

  std::unique_ptr<fakes::PosPayBackend> pay_;
};

TEST_F(ScanRoadTest, ACollectionLostInACrashIsRetriedAfterTheRestartAndCompletesTheSaleOnce) {
  RingUpSale();
  PayIntoScanScreen();
  CollectCashLosingTheReply();
  if (HasFatalFailure()) return;
  const std::vector<std::string> lost = pay_->Bodies("collect");
  ASSERT_FALSE(lost.empty());
  ASSERT_EQ(ScanRecords(), 1);

  RestartIntoScanScreen();
  if (HasFatalFailure()) return;
  pay_->Script({{.status = "completed", .revision = 3, .amountMinor = 650, .remainderMinor = 0,
                 .orderID = "ord-scan-1", .orderPaid = true}});
  TapUntilCollected("Retry the same collection");
  ASSERT_TRUE(FramesUntil([&] { return Shows("Order Placed!"); })) << "the confirmation";
  EXPECT_TRUE(Shows("Order #2077"));
  const std::vector<std::string> sent = pay_->Bodies("collect");
  ASSERT_GT(sent.size(), lost.size());
  EXPECT_EQ(sent.back(), lost.front()) << "the same request key, method and amount";
  EXPECT_EQ(json::parse(sent.back())["payment_method_id"], 1);
  EXPECT_EQ(json::parse(sent.back())["amount_minor"], 650);
  EXPECT_THAT(Tendered(PrintedReceipt()), ElementsAre("Cash 6.50"));
  EXPECT_EQ(ScanRecords(), 0);
  EXPECT_EQ(pay_->Collections().size(), 1u) << "one collection";
  EXPECT_EQ(pay_->Mints().size(), 1u) << "one session, so one order";
  EXPECT_EQ(Requests("GET", kScanRoadOrderPath), 1u);
  EXPECT_TRUE(Placements().empty()) << "no ordinary placement";
}

TEST_F(ScanRoadTest, AfterTheRestartSaveAndLeaveKeepsTheCheckoutPendingOnTheRegister) {
  RingUpSale();
  PayIntoScanScreen();
  CollectCashLosingTheReply();
  RestartIntoScanScreen();

  ClickText("Save and leave");
  ASSERT_TRUE(FramesUntil([&] { return Shows("Checkout saved") && Shows("Resume checkout"); }));
  ClickText("Cola");
  driver_->Key(toolkit::Key::kF2);
  Frame();
  EXPECT_FALSE(Shows("Retry the same collection")) << "the register ignores its own input";
  EXPECT_EQ(RegisterCart().Items().size(), 2u);
  EXPECT_EQ(ScanRecords(), 1);
  ClickText("Resume checkout");
  ASSERT_TRUE(FramesUntil([&] { return Shows("Retry the same collection"); })) << "back on the scan screen";
  EXPECT_EQ(pay_->Collections().size(), 1u);
}

}  // namespace
}  // namespace qb::e2e
