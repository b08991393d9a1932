// The Offline Orders screen of the composed window as staff use it after an
// outage: the sales that failed and the receipts whose upload was given up,
// shown with a Sync now that sends them at once, and the sidebar's badge
// counting what is still to send from the start and across mode changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "internal/modules/print/receipt/receipt_json.h"
#include "internal/store/damage.h"
#include "internal/store/sqlite_store.h"
#include "tests/e2e/till_backend.h"
#include "tests/e2e/window_harness.h"
#include "tests/fakes/idempotent_route.h"

namespace qb::e2e {
namespace {

constexpr const char* kReceiptSyncPath = "/v1/api/brenk/jobs/sync-receipt/";

// The till paired and signed in at Harbour, on the register.
class OfflineSyncRoadTest : public WindowHarness {
 protected:
  void SetUp() override {
    WindowHarness::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    Serve(SaleRoutes());
    backend_->On("POST", kSalePlacePath, keys_.Route(kSalePlacePath, fakes::InTurn({Json(201, kSalePlaced)})));
    backend_->On("POST", kReceiptSyncPath, keys_.Route(kReceiptSyncPath, fakes::InTurn({Json(201, "{}")})));
    Build();
    EnterMode("Checkout", false);
    PairTill();
    SignIn();
    ASSERT_TRUE(FramesUntil([&] { return Shows("Cola"); })) << "the register";
  }

  // Sales at Harbour the backend refused, as the replay leaves them.
  void FailedSales(int count) {
    for (int i = 1; i <= count; ++i) {
      const std::string key = "offline-key-" + std::to_string(i);
      const std::string body = R"({"idempotency_key":")" + key +
                               R"(","cart_items":[{}],"payment":{"payment_methods":[{"payment_method_id":1,"amount":"6.50"}]}})";
      ASSERT_TRUE(app_->Deps().Store->Exec(
          Context::Background(),
          "INSERT INTO offline_orders (id, idempotency_key, local_ref, store_id, payload, status, attempts, last_error) "
          "VALUES (?, ?, ?, '2', ?, 'failed', 1, 'Till closed.')",
          "row-" + std::to_string(i), key, "OFFLINE-000" + std::to_string(i), body));
    }
  }
  // Receipts the local API printed whose upload was given up after ten
  // refusals.
  void GivenUpReceipts(int count) {
    print::ReceiptPayload receipt;
    receipt.OrderID = "A1";
    const std::string payload = print::ToJSON(receipt);
    for (int i = 1; i <= count; ++i) {
      ASSERT_TRUE(app_->Deps().Store->Exec(
          Context::Background(),
          "INSERT INTO receipt_jobs (id, idempotency_key, printer_id, status, payload, sync_attempts, last_error, source) "
          "VALUES (?, ?, 'p-receipt', 'printed', ?, 10, 'Receipt rejected.', 'local')",
          "job-" + std::to_string(i), "local-receipt-" + std::to_string(i), payload));
    }
  }
  void ClickArea(std::string_view description) {
    ASSERT_TRUE(Hand().ClickArea(description)) << "no control " << description;
  }
  // The texts drawn inside the control of that description: a rail item's
  // badge.
  std::vector<std::string> TextsOn(std::string_view description) {
    std::vector<std::string> texts;
    const toolkit::DrawRecord& record = driver_->Record();
    for (const auto& area : record.areas) {
      if (area.description != description) continue;
      for (const auto& item : record.items) {
        const toolkit::Point middle{(item.rect.x0 + item.rect.x1) / 2, (item.rect.y0 + item.rect.y1) / 2};
        if (item.kind == toolkit::DrawnItem::Kind::kText && area.rect.Contains(middle)) texts.push_back(item.text);
      }
    }
    return texts;
  }
  bool BadgeReads(std::string_view label, const std::string& count) {
    return FramesUntil([&] {
      const std::vector<std::string> texts = TextsOn(label);
      return std::ranges::find(texts, count) != texts.end();
    });
  }
  std::string Text(const std::string& sql) {
    std::string value;
    EXPECT_TRUE(app_->Deps().Store->QueryRow(Context::Background(), sql).Scan(value)) << sql;
    return value;
  }
  std::size_t Sent(const std::string& path) {
    std::size_t n = 0;
    for (const fakes::KeyedArrival& arrival : keys_.Arrivals()) n += arrival.path == path;
    return n;
  }

  fakes::IdempotencyLedger keys_;
};

// Nothing but Sync now sends a failed sale again: the tick is minutes away.
TEST_F(OfflineSyncRoadTest, SyncNowShowsWithAFailedSaleAndSendsItAtOnce) {
  FailedSales(1);
  ClickArea("Offline Orders");
  ASSERT_TRUE(FramesUntil([&] { return Shows("Failed — needs attention"); })) << "the failed sale";
  ASSERT_TRUE(Shows("Sync now"));
  EXPECT_EQ(Sent(kSalePlacePath), 0u);
  ClickText("Sync now");
  ASSERT_TRUE(FramesUntil([&] { return Shows("Synced · 1001"); })) << "sent and shown synced";
  EXPECT_EQ(Text("SELECT status FROM offline_orders"), "synced");
  EXPECT_EQ(Sent(kSalePlacePath), 1u);
  EXPECT_EQ(keys_.Arrivals().front().key, "offline-key-1");
}

TEST_F(OfflineSyncRoadTest, GivenUpReceiptsAreShownWithTheirReasonAndSyncNowSendsThem) {
  GivenUpReceipts(3);
  ClickArea("Offline Orders");
  ASSERT_TRUE(FramesUntil([&] { return Shows("3 printed receipts not sent to Quarn"); })) << "the receipts line";
  EXPECT_TRUE(Shows("Receipt rejected."));
  ClickText("Sync now");
  ASSERT_TRUE(FramesUntil([&] { return Sent(kReceiptSyncPath) == 3; })) << "the three uploaded";
  // Each is marked synced as its reply comes, and the line counts down with
  // them ("1 printed receipt ..."): it is gone once all three are.
  ASSERT_TRUE(FramesUntil([&] { return Count("SELECT COUNT(*) FROM receipt_jobs WHERE status = 'synced'") == 3; }))
      << "the three marked synced";
  ASSERT_TRUE(FramesUntil([&] { return !ShowsWrapped("not sent to Quarn"); })) << "the line gone";
}

// The database goes bad under the running till: staff are told, and the
// sale still waiting leaves all the same.
TEST_F(OfflineSyncRoadTest, ADamagedDatabaseIsShownAndItsFailedSaleStillLeaves) {
  FailedSales(1);
  store::Store& db = *app_->Deps().Store;
  const Context ctx = Context::Background();
  ASSERT_TRUE(db.Exec(ctx, "PRAGMA wal_checkpoint(TRUNCATE)"));
  auto root = db.QueryRow(ctx, "SELECT rootpage FROM sqlite_schema WHERE name = 'events_log'").Get<std::int64_t>(0);
  ASSERT_TRUE(root);
  {
    std::fstream file(dynamic_cast<store::SQLiteStore&>(db).Path(), std::ios::in | std::ios::out | std::ios::binary);
    file.seekp((*root - 1) * 4096);
    file << std::string(4096, '\xff');
  }
  // The till reads the page afresh, as a module's read of the table does.
  ASSERT_TRUE(db.Exec(ctx, "PRAGMA shrink_memory"));
  ASSERT_FALSE(db.QueryRow(ctx, "SELECT payload FROM events_log LIMIT 1").Err());
  ASSERT_TRUE(FramesUntil([&] { return ShowsWrapped(store::kDamagedNotice); })) << "the notice over the register";

  ClickArea("Offline Orders");
  ASSERT_TRUE(FramesUntil([&] { return Shows("Failed — needs attention"); })) << "the failed sale";
  // The notice moved the screen down, which takes no press for a moment:
  // Sync now is tapped until the sync says it runs.
  ASSERT_TRUE(FramesUntil([&] {
    if (!ShowsWrapped("Syncing…") && Shows("Sync now")) (void)Hand().ClickText("Sync now");
    return ShowsWrapped("Syncing…") || Shows("Synced · 1001");
  })) << "the sync started";
  ASSERT_TRUE(FramesUntil([&] { return Shows("Synced · 1001"); })) << "sent and shown synced";
  EXPECT_EQ(Sent(kSalePlacePath), 1u);
  EXPECT_TRUE(ShowsWrapped(store::kDamagedNotice)) << "until support has dealt with it";
}

// Three failed sales after a restart, and again after the till went to
// tools and back to checkout, before anything in the queue changed.
TEST_F(OfflineSyncRoadTest, TheBadgeCountsTheFailedSalesAfterARestartAndAModeChange) {
  FailedSales(3);
  CrashAndRebuild();
  EnterMode("Checkout", false);
  ASSERT_TRUE(FramesUntil([&] { return Shows("Cola"); })) << "the register after the restart";
  EXPECT_TRUE(BadgeReads("Offline Orders", "3")) << "after the restart";

  ClickArea("Expand");
  ClickText("Change Mode");
  EnterMode("Tools", false);
  ASSERT_TRUE(FramesUntil([&] { return Shows("Dashboard"); })) << "the tools";
  ClickText("Change Mode");
  EnterMode("Checkout", false);
  ASSERT_TRUE(FramesUntil([&] { return Shows("Cola"); })) << "the register again";
  EXPECT_TRUE(BadgeReads("Offline Orders", "3")) << "after the mode change";
}

}  // namespace
}  // namespace qb::e2e
