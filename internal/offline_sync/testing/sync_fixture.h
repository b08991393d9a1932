#pragma once

// The sync loops' tests run over real parts: a migrated SQLite file, sales
// captured by the real OrderService while the backend was judged offline,
// receipts printed by the real receipt spooler (over a recording driver),
// the real REST client, Reachability and device WebSocket against the fake
// backend, whose order and receipt routes keep one answer per idempotency
// key. One fake clock runs every timer.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "internal/modules/checkout/testing/order_fixture.h"
#include "internal/modules/connect/ws/ws_client.h"
#include "internal/modules/offline_orders/topics.h"
#include "internal/modules/print/jobs/receipt_job_repo.h"
#include "internal/modules/print/jobs/receipt_spooler.h"
#include "internal/modules/print/jobs/topics.h"
#include "internal/modules/print/printer_repo.h"
#include "internal/modules/print/testing/ledger.h"
#include "internal/modules/print/testing/receipts.h"
#include "internal/testsupport/testsupport.h"
#include "tests/fakes/idempotent_route.h"

namespace qb::offline_sync::testing {

using namespace std::chrono_literals;
using checkout::testing::Json;

inline constexpr const char* kReceiptPath = "/v1/api/brenk/jobs/sync-receipt/";
inline constexpr const char* kSocketPath = "/ws/brenk/dev-1/";
// An order per accepted key, numbered by the fake.
inline constexpr const char* kPlacedTemplate =
    R"({"id": "ord-{seq}", "order_number": "10{seq}", "total_price": "10.00", "status": "paid"})";
// Short, so that a reply held past it keeps the tests quick.
inline constexpr auto kRequestLimit = 500ms;

class SyncTest : public checkout::testing::OrderTest {
 protected:
  void SetUp() override {
    OrderTest::SetUp();
    Pair();
    orders_ = NewService();
    printers_ = std::make_shared<print::PrinterRepo>(*db_, *clock_);
    jobs_ = std::make_unique<print::ReceiptJobRepo>(*db_, *clock_);
    print::Printer printer{.Name = "Front", .Address = "front-q", .Type = std::string(print::kPrinterTypeReceipt)};
    ASSERT_TRUE(printers_->Save(ctx_, printer));
    printerID_ = printer.ID;
    server_->OnWebSocket(kSocketPath);
    ws_ = std::make_shared<connect::WSClient>(server_->BaseUrl(), auth_, nullptr, log_.Logger(), "1.2.3", clock_);
  }
  void TearDown() override {
    if (spooler_) spooler_->Stop();
    stopSocket_();
    if (socket_.joinable()) socket_.join();
    // The fake answers through keys_, which goes before the fixture's base
    // does: its thread ends here, with any reply still held.
    server_.reset();
  }

  // The order and receipt routes answer with `replies` in turn, and every
  // key's first accepted answer to its repeats.
  void ServeOrders(std::vector<fakes::Reply> replies) {
    server_->On("POST", checkout::testing::kPlacePath,
                keys_.Route(checkout::testing::kPlacePath, fakes::InTurn(std::move(replies))));
  }
  void ServeReceipts(std::vector<fakes::Reply> replies) {
    server_->On("POST", kReceiptPath, keys_.Route(kReceiptPath, fakes::InTurn(std::move(replies))));
  }

  // Sales taken while the backend was judged offline; their queue rows, oldest first.
  std::vector<offline_orders::OfflineOrder> CaptureSales(int count) {
    reachability_->Observe(false);
    for (int i = 0; i < count; ++i) {
      checkout::Cart cart;
      cart.AddItem({.PublicID = "p-2", .Name = "Cake", .Price = "10", .Currency = "NGN"});
      checkout::PaymentState paid;
      paid.OrderTotal = cart.Total();
      paid.Splits.push_back({.MethodID = 3, .MethodCode = "cash", .MethodName = "Cash", .Amount = cart.Total()});
      paid.CashTendered = decimal::Decimal(20);
      auto placed = orders_->PlaceOrderResilient(ctx_, cart, paid, "");
      EXPECT_TRUE(placed && placed->Status == "offline_pending") << (placed ? placed->Status : placed.error().Message());
      clock_->Advance(1s);  // oldest first, by capture time
    }
    reachability_->Observe(true);
    return Rows();
  }
  std::vector<offline_orders::OfflineOrder> Rows() {
    auto rows = queue_->ListRecent(ctx_, 1000);
    EXPECT_TRUE(rows);
    std::vector<offline_orders::OfflineOrder> oldest_first = rows.value_or(std::vector<offline_orders::OfflineOrder>{});
    std::ranges::reverse(oldest_first);
    return oldest_first;
  }

  // Receipts printed through the spooler as the local API submits them;
  // their job IDs, oldest first.
  std::vector<std::string> PrintLocalReceipts(int count, const std::string& source = "local") {
    if (!spooler_) {
      spooler_ = std::make_shared<print::ReceiptSpooler>(*jobs_, *printers_, driver_, print::testing::SharedRenderer(),
                                                         *bus_, log_.Logger(), print::SpoolerConfig{},
                                                         print::DefaultReceiptConfig(), *clock_);
      EXPECT_TRUE(spooler_->Start(ctx_));
    }
    std::vector<std::string> ids;
    for (int i = 0; i < count; ++i) {
      print::ReceiptSubmitRequest request{.IdempotencyKey = source + "-receipt-" + std::to_string(next_++),
                                          .PrinterID = printerID_,
                                          .Payload = print::testing::Receipt(),
                                          .Source = source};
      auto made = spooler_->Submit(ctx_, request);
      EXPECT_TRUE(made && made->size() == 1u);
      if (made) ids.insert(ids.end(), made->begin(), made->end());
      clock_->Advance(1s);
    }
    for (const std::string& id : ids) {
      EXPECT_TRUE(testsupport::Eventually([&] { return Job(id).Status == "printed"; })) << id;
    }
    return ids;
  }
  print::ReceiptJob Job(const std::string& id) {
    auto job = jobs_->Get(ctx_, id);
    EXPECT_TRUE(job) << job.error().Message();
    return job.value_or(print::ReceiptJob{});
  }

  // Runs the device WebSocket until the test ends; true once connected.
  bool Connect() {
    auto [run_ctx, stop] = WithCancel(ctx_);
    stopSocket_ = stop;
    socket_ = std::thread([ws = ws_, run_ctx = run_ctx] { ws->Run(run_ctx); });
    return testsupport::Eventually([&] { return ws_->State() == connect::kStateConnected; });
  }

  // The records with that message, parsed.
  std::vector<nlohmann::json> Logged(std::string_view message) const {
    std::vector<nlohmann::json> records;
    for (const std::string& line : log_.WithMessage(message)) records.push_back(nlohmann::json::parse(line));
    return records;
  }

  // The keys that reached `path`, in order of arrival.
  std::vector<std::string> KeysSent(const std::string& path) const {
    std::vector<std::string> keys;
    for (const fakes::KeyedArrival& arrival : keys_.Arrivals()) {
      if (arrival.path == path) keys.push_back(arrival.key);
    }
    return keys;
  }
  std::size_t ChangedEvents() const {
    return static_cast<std::size_t>(std::ranges::count(bus_->All(), offline_orders::kChanged.Key(), &events::Event::Type));
  }

  std::shared_ptr<checkout::OrderService> orders_;
  std::shared_ptr<print::PrinterRepo> printers_;
  std::unique_ptr<print::ReceiptJobRepo> jobs_;
  std::shared_ptr<print::testing::FakeBasicDriver> driver_ = std::make_shared<print::testing::FakeBasicDriver>();
  std::shared_ptr<print::ReceiptSpooler> spooler_;
  std::string printerID_;
  std::shared_ptr<connect::WSClient> ws_;
  fakes::IdempotencyLedger keys_;
  CancelFunc stopSocket_ = [] {};
  std::thread socket_;
  int next_ = 1;
};

}  // namespace qb::offline_sync::testing
