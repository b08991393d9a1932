/*
 * Drives the offline orders panel in a headless window and checks what it draws, logs, exports and
 * asks of its callbacks. Sales go into the module's real repository, through its own methods or by
 * direct SQL for states and dates those methods do not set. The panel's background work waits in a
 * held task pool, so a test sees a change only after a frame has started the work, the pool has
 * run it and another frame has drawn the result. The panel's clock moves only when a test advances
 * it, which fixes ages, export file names and reload times. The last test runs reloads on the
 * event bus worker instead, against frames drawn on the test thread.
 */
#include "internal/ui/panels/offline_orders/offline_orders_panel.h"

#include <gtest/gtest.h>

#include <fmt/chrono.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "internal/events/topic.h"
#include "internal/modules/checkout/voids/records/void_repo.h"
#include "internal/modules/checkout/voids/requests/void_manager.h"
#include "internal/modules/offline_orders/repo.h"
#include "internal/modules/offline_orders/topics.h"
#include "internal/platform/desktop.h"
#include "internal/testsupport/testsupport.h"
#include "internal/ui/components/color.h"
#include "internal/ui/components/palette.h"
#include "internal/ui/panels/register/testing/register_fixture.h"
#include "internal/ui/panels/register/voids/testing/void_sales.h"

namespace qb::offline_orders_panel {

// The screen's state and controls, for the tests that read and tap them.
struct OfflineOrdersPanelProbe {
  static const OfflineView& Shown(const OfflineOrdersPanel& p) { return p.offline_; }
  // Gives null for a row that has no button, which Tap turns into a test failure instead of an
  // out-of-range read.
  static toolkit::Clickable* Row(OfflineOrdersPanel& p, std::size_t at) {
    return at < p.rowBtns_.size() ? &p.rowBtns_[at] : nullptr;
  }
  static toolkit::Clickable& Sync(OfflineOrdersPanel& p) { return p.syncBtn_; }
  static toolkit::Clickable& Download(OfflineOrdersPanel& p) { return p.exportBtn_; }
  static toolkit::Clickable& OpenDir(OfflineOrdersPanel& p) { return p.openDirBtn_; }
  static toolkit::Clickable& Back(OfflineOrdersPanel& p) { return p.backBtn_; }
  static toolkit::Clickable& OpenOrder(OfflineOrdersPanel& p) { return p.openOrderBtn_; }
  static toolkit::Clickable& Void(OfflineOrdersPanel& p) { return p.voidBtn_; }
  static bool DialogOpen(const OfflineOrdersPanel& p) { return p.voidDialog_->IsOpen(); }
  // Sets the folder as a finished export would, so "Open folder" can be tested without writing
  // files.
  static void Exported(OfflineOrdersPanel& p, std::string dir) { p.lastExportDir_ = std::move(dir); }
};

namespace {

using namespace std::chrono_literals;
using connect::testing::Json;
using offline_orders::OfflineOrder;
using Screen = OfflineOrdersPanelProbe;

// The folders "Open folder" asked for; refuses them when told to.
class RecordingDesktop final : public platform::Desktop {
 public:
  Status OpenURL(std::string_view) override { return Ok(); }
  Status OpenPath(std::string_view path) override {
    // The path is recorded before the answer is chosen, so a refused request still counts as asked
    // for.
    opened.emplace_back(path);
    return refuse ? Fail("no opener") : Ok();
  }
  Result<std::string> OpenFileDialog(std::string_view, const std::vector<std::string>&) override { return ""; }
  Result<std::string> OpenFolderDialog(std::string_view) override { return ""; }

  std::vector<std::string> opened;
  // Read on each call, so a test can switch it between two taps on the same panel.
  bool refuse = false;
};

// Builds a sale body with `items` empty cart entries and one payment method per amount.
// Paid({"1500"}) gives {"cart_items":[{}],"payment":{"payment_methods":[{"amount":"1500"}]}}. The
// texts go in unescaped, so a quote or backslash in an amount would break the JSON. The discount
// member is left out altogether when `discount` is empty.
std::string Paid(std::vector<std::string> amounts, int items = 1, std::string discount = "") {
  std::string body = R"({"cart_items":[)";
  for (int i = 0; i < items; ++i) body += i == 0 ? "{}" : ",{}";
  body += R"(],"payment":{)";
  if (!discount.empty()) body += R"("discount_amount":")" + discount + R"(",)";
  body += R"("payment_methods":[)";
  for (std::size_t i = 0; i < amounts.size(); ++i) {
    body += (i == 0 ? "" : ",") + std::string(R"({"amount":")") + amounts[i] + "\"}";
  }
  return body + "]}}";
}

// A captured sale and where its sync got to.
struct Capture {
  std::string ref = "OFFLINE-0001";
  std::string body = Paid({"1500"});
  // Chooses the one Mark call that Add makes after enqueueing. orderID, orderNumber and
  // stockFlagged are used only for kSynced, and error only for kFailed.
  enum Outcome { kQueued, kSyncing, kSynced, kFailed } outcome = kQueued;
  std::string orderID;
  std::string orderNumber;
  bool stockFlagged = false;
  std::string error;
  int retries = 0;
  // Counted back from kNow, not from the clock as Load has moved it: the default gives a capture
  // time of 14:07:00.
  clock::SystemTime::duration age = 10min;
};

// Fixture that builds the panel over the register fixture's module, task pool and log, with
// helpers to seed the queue, draw frames and tap controls. Tests usually add sales, call Load, and
// only then look at the screen, because a sale added afterwards stays unseen until the next
// reload.
class OfflineOrdersTest : public register_panel::testing::RegisterTest {
 protected:
  void SetUp() override {
    RegisterTest::SetUp();
    // The times and file names below are written in UTC.
    env_.Set("TZ", "UTC");
    driver_ = toolkit::testing::Headless::New({.sizeDp = {900, 1200}, .density = 1});
    // Sets the time before the panel is built on this same clock, so the panel never sees another
    // starting time.
    driver_->Steady().Set(kNow);
    screen_ = NewOfflineOrdersPanel(module_, {.window = driver_.get(), .tasks = &held_, .clock = &driver_->Steady()},
                                    desktop_, log_.Logger());
  }
  void TearDown() override {
    // The panel goes first, while the module, task pool and window it was built on still exist.
    screen_.reset();
    RegisterTest::TearDown();
  }

  offline_orders::Repo& Queue() { return *module_->OfflineRepo(); }
  // Enqueues one sale, moves it to the wanted state and backdates it. The returned struct is the
  // local copy: its ID and key can be used, but the later marks and the new created_at are only in
  // the database. The key is derived from the reference, so sales in one test need different
  // references.
  OfflineOrder Add(const Capture& c) {
    OfflineOrder sale{.IdempotencyKey = "key-" + c.ref, .LocalRef = c.ref, .StoreID = "42", .Payload = c.body};
    EXPECT_TRUE(Queue().Enqueue(ctx_, sale));
    // Runs before the final mark, so the attempts add up: two retries and then a failure are shown
    // as three sync attempts.
    for (int i = 0; i < c.retries; ++i) EXPECT_TRUE(Queue().MarkRetry(ctx_, sale.ID, i, "timeout"));
    switch (c.outcome) {
      // Enqueue already leaves a sale queued, so there is nothing to mark.
      case Capture::kQueued: break;
      case Capture::kSyncing: EXPECT_TRUE(Queue().MarkSyncing(ctx_, sale.ID)); break;
      case Capture::kSynced:
        EXPECT_TRUE(Queue().MarkSynced(ctx_, sale.ID, c.orderID, c.orderNumber, c.stockFlagged));
        break;
      case Capture::kFailed: EXPECT_TRUE(Queue().MarkFailed(ctx_, sale.ID, c.error)); break;
    }
    // Cut to whole seconds because %S would otherwise print the fraction of a finer clock type
    // too, and the column is compared as text.
    const auto created = std::chrono::floor<std::chrono::seconds>(kNow - c.age);
    // The capture time is overwritten by SQL so that ages and the newest-first order depend on
    // `age`, not on when the test runs.
    EXPECT_TRUE(db_->Exec(ctx_, "UPDATE offline_orders SET created_at = ? WHERE id = ?",
                          fmt::format("{:%Y-%m-%d %H:%M:%S}", created), sale.ID));
    return sale;
  }
  // `count` queued sales of 10.00 each, older than any added one.
  void AddMany(int count, std::string_view status = "queued") {
    // One statement inserts all rows. i runs from 0 to count - 1, and each row is i seconds older
    // than 2026-01-01, so their order is fixed. The status is part of the id and key, which keeps
    // two calls with different statuses apart; a second call with the same status would repeat
    // them. The first row comes from the seed SELECT, so a count of 0 still inserts one.
    ASSERT_TRUE(db_->Exec(
        ctx_,
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ? - 1) "
        "INSERT INTO offline_orders (id, idempotency_key, local_ref, store_id, payload, status, created_at) "
        "SELECT printf('M%s%04d', ?, i), printf('many-%s-%04d', ?, i), 'OFFLINE-MANY', '42', ?, ?, "
        "datetime('2026-01-01', printf('-%d seconds', i)) FROM n",
        count, std::string(status), std::string(status), Paid({"10"}), std::string(status)));
  }

  void Draw() {
    // Lays out the panel for one frame; clicks made since the last frame are handled here. A
    // failed assertion ends only this helper, not the test that called it.
    auto drawn = driver_->Frame([&](toolkit::Context& ctx) { screen_->Layout(ctx, driver_->theme()); });
    ASSERT_TRUE(drawn) << drawn.error().Message();
  }
  // A frame, the reload it started, and the frame that shows it.
  void Load() {
    // Moves the panel's clock before the frame that is to start the reload. Draw alone leaves the
    // clock still, so after one Load the panel's time is 14:17:02, and each further Load adds 2 s.
    driver_->Steady().Advance(2s);
    Draw();
    // Runs the held read here on the test thread; without it the second frame would draw the old
    // list again.
    held_.RunAll();
    Draw();
  }
  void Tap(const toolkit::Clickable* button) {
    ASSERT_NE(button, nullptr);
    // The click is only placed here; the frame drawn next is the one that acts on it.
    ClickArea(button);
    Draw();
  }
  void Open(std::size_t row) {
    Tap(Screen::Row(*screen_, row));
    // A second frame, so the checks read a screen laid out entirely after the row was chosen.
    Draw();
  }
  // The panel's own list as the last reload left it, including rows that may not be drawn.
  const std::vector<OfflineRow>& Rows() { return Screen::Shown(*screen_).rows; }

  // 14:17 UTC on 5 March 2026, the moment every `age` is measured from.
  static constexpr clock::SystemTime kNow = std::chrono::sys_days{std::chrono::year{2026} / 3 / 5} + 14h + 17min;
  testsupport::ScopedEnv env_;
  RecordingDesktop desktop_;
  std::shared_ptr<OfflineOrdersPanel> screen_;
};

// With nothing captured there is no zero tile either, unlike a queue that holds only synced sales.
TEST_F(OfflineOrdersTest, AnEmptyQueueShowsTheEmptyStateAndNoActions) {
  Load();
  EXPECT_TRUE(Shows("Offline Orders"));
  EXPECT_TRUE(Shows("No offline sales"));
  EXPECT_TRUE(Shows("Sales rung up while offline appear here until they sync"));
  EXPECT_FALSE(Shows("Download"));
  EXPECT_FALSE(Shows("0 waiting to sync"));
}

TEST_F(OfflineOrdersTest, TheTilesCountTheWholeQueueWhileTheListKeepsTheNewest) {
  // These date from January, so both sales added below are newer and must lead the list.
  AddMany(150);
  Add({.ref = "OFFLINE-F001", .body = Paid({"7.5"}), .outcome = Capture::kFailed, .error = "refused"});
  // Five minutes old against the failed sale's default ten, which makes it the first row.
  Add({.ref = "OFFLINE-S001", .outcome = Capture::kSynced, .orderID = "o-1", .orderNumber = "1042", .age = 5min});
  Load();
  // There are 152 sales in the queue, so 52 of the older ones are cut from the list. The waiting
  // sum still covers all 150 queued ones: 150 × 10 = 1,500.00.
  ASSERT_EQ(Rows().size(), 100u);
  EXPECT_EQ(Rows().front().sale.LocalRef, "OFFLINE-S001") << "newest first";
  EXPECT_EQ(Queue().CountPending(ctx_).value_or(-1), 150);
  EXPECT_TRUE(Shows("150 waiting to sync"));
  EXPECT_TRUE(Shows("₦1,500.00"));
  EXPECT_TRUE(Shows("1 failed"));
  EXPECT_TRUE(Shows("₦7.50"));
  EXPECT_TRUE(Shows("Download"));
  EXPECT_FALSE(Shows("Sync now")) << "no sync without its callback";
}

// The store reads the tenders of the bodies; what it reads must be what
// parsing each whole body gives, over bodies of every shape and each state.
TEST_F(OfflineOrdersTest, TheStoresTendersAgreeWithParsingEachBody) {
  const std::pair<const char*, Capture::Outcome> bodies[] = {
      {R"({"payment":{"payment_methods":[{"amount":"1000"},{"amount":"500.25"}]}})", Capture::kQueued},
      {R"({"payment":{"payment_methods":[{"amount":"7.5"}]}})", Capture::kFailed},
      {R"({"payment":{"payment_methods":[{"amount":12.50},{"amount":1e2},{"amount":123456789012345678.123456789}]}})",
       Capture::kSyncing},
      {R"( { "payment" : { "payment_methods" : [ { "amount" : "1\u00305" } ] } } )", Capture::kQueued},
      {R"({"payment":{"payment_methods":["9",{"amount":true},{"amount":null},{},{"amount":{"value":"3"}},)"
       R"({"amount":"abc"},{"amount":"0.755"},{"amount":"-2"}]}})",
       Capture::kFailed},
      {R"({"payment":{"payment_methods":{"amount":"5"}}})", Capture::kQueued},
      {R"({"payment":[{"payment_methods":[{"amount":"6"}]}]})", Capture::kQueued},
      {R"([{"payment":{"payment_methods":[{"amount":"8"}]}}])", Capture::kQueued},
      {R"({"payment":{"payment_methods":[]}})", Capture::kFailed},
      {"not json", Capture::kQueued},
      {R"({"payment":{"payment_methods":[{"amount":"4"}]})", Capture::kFailed},
      {R"({"payment":{"payment_methods":[{"amount":"900"}]}})", Capture::kSynced},
  };
  int n = 0;
  for (const auto& [body, outcome] : bodies) {
    // Each sale is a minute older than the one before, so no two share a capture time and the
    // order of both lists is settled.
    Add({.ref = fmt::format("OFFLINE-{:04}", ++n), .body = body, .outcome = outcome, .age = std::chrono::minutes(n)});
  }
  Load();

  // The counts come from the repository; the sums start at zero and are built below from the
  // parsed bodies.
  OfflineTotals parsed{.waiting = Queue().CountPending(ctx_).value_or(-1),
                       .failed = Queue().CountFailed(ctx_).value_or(-1)};
  // Twelve sales fit well within the limit of 100, so summing over this list is the same as
  // summing over the whole queue.
  const std::vector<OfflineOrder> sales = Queue().ListRecent(ctx_, 100).value_or(std::vector<OfflineOrder>{});
  ASSERT_EQ(Rows().size(), sales.size());
  for (std::size_t i = 0; i < sales.size(); ++i) {
    const std::optional<decimal::Decimal> amount = offlineAmount(sales[i]);
    EXPECT_EQ(Rows()[i].sale, sales[i]);
    EXPECT_EQ(Rows()[i].amount, amount) << sales[i].Payload;
    // A body without readable tenders has no amount and adds zero to its sum, though its sale is
    // still counted.
    const decimal::Decimal sum = amount.value_or(decimal::Decimal{});
    if (sales[i].Status == offline_orders::Status::kFailed) parsed.failedSum += sum;
    if (sales[i].Status == offline_orders::Status::kQueued || sales[i].Status == offline_orders::Status::kSyncing) {
      parsed.waitingSum += sum;
    }
  }
  EXPECT_EQ(Screen::Shown(*screen_).totals, parsed);
  // 1500.25 from the first body, 12.50 + 100 + 123456789012345678.123456789 from the syncing one,
  // and 105 from the escaped one. The other waiting bodies add nothing. The full digits show that
  // no step went through floating point.
  EXPECT_EQ(parsed.waitingSum.String(), "123456789012347395.873456789");
  // 7.5 from the second body and 0.755 - 2 = -1.245 from the mixed one. The body missing its last
  // brace adds nothing, not 4.
  EXPECT_EQ(parsed.failedSum.String(), "6.255");
}

TEST_F(OfflineOrdersTest, OnlySyncedSalesShowAZeroWaitingTileAndNoSync) {
  // The callback is set so that the missing "Sync now" below comes from there being nothing to
  // send, not from the absent callback.
  screen_->OnSyncNow = [] {};
  Add({.outcome = Capture::kSynced, .orderID = "o-1", .orderNumber = "1042"});
  // Flagged and without an order number: the stock warning takes the place of the number in the
  // status text.
  Add({.ref = "OFFLINE-0002", .outcome = Capture::kSynced, .stockFlagged = true});
  Load();
  EXPECT_TRUE(Shows("₦0.00"));
  EXPECT_TRUE(Shows("0 waiting to sync"));
  EXPECT_FALSE(Shows("0 failed"));
  EXPECT_FALSE(Shows("Sync now"));
  EXPECT_TRUE(Shows("Synced · 1042"));
  EXPECT_TRUE(Shows("Synced · stock flagged for review"));
}

TEST_F(OfflineOrdersTest, AFailedRowIsTintedAndSyncNowAsksAndSaysSo) {
  int asked = 0;
  screen_->OnSyncNow = [&] { ++asked; };
  Add({.ref = "OFFLINE-0001", .age = 2h});
  Add({.ref = "OFFLINE-0002", .body = "not json", .outcome = Capture::kFailed, .error = "bad body", .age = 1h});
  // A syncing sale counts as waiting, so the tile shows two sales and 1,500 + 1,500 = 3,000.00.
  Add({.ref = "OFFLINE-0003", .outcome = Capture::kSyncing, .age = 30s});
  Load();
  EXPECT_TRUE(Shows("2 waiting to sync"));
  EXPECT_TRUE(Shows("₦3,000.00"));
  EXPECT_TRUE(Shows("1 failed"));
  EXPECT_TRUE(Shows("₦0.00")) << "a body that does not parse counts with nothing";
  EXPECT_TRUE(Shows("Failed — needs attention"));
  EXPECT_TRUE(Shows("Syncing…"));
  EXPECT_TRUE(Shows("Waiting to sync"));
  EXPECT_TRUE(Shows("just now"));
  EXPECT_TRUE(Shows("1h ago"));
  EXPECT_TRUE(Shows("2h ago"));
  const toolkit::DrawnItem* failed = DrawnText("Failed — needs attention");
  ASSERT_NE(failed, nullptr);
  EXPECT_EQ(failed->color, components::StatusDanger);
  const auto& items = driver_->Record().items;
  // Looks for a fill in the faint danger colour that covers the top left corner of the status
  // text, which ties the tint to that row and not just to somewhere on the screen.
  EXPECT_TRUE(std::any_of(items.begin(), items.end(), [&](const toolkit::DrawnItem& item) {
    return item.kind == toolkit::DrawnItem::Kind::kFill &&
           item.color == components::MulAlpha(components::StatusDanger, 8) &&
           item.rect.Contains({failed->rect.x0, failed->rect.y0});
  })) << "the failed row is tinted";

  Tap(&Screen::Sync(*screen_));
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(Shows("Syncing… this view updates as sales clear."));
  EXPECT_FALSE(held_.Take().empty()) << "the click reloads";
}

// Receipts whose upload was given up show with the newest one's reason, and
// Sync now sends them again, with no sale in the queue too.
TEST_F(OfflineOrdersTest, GivenUpReceiptsShowWithTheirReasonAndSyncNowSendsThem) {
  int asked = 0;
  screen_->OnSyncNow = [&] { ++asked; };
  print::GivenUpUploads givenUp{.Count = 3, .LastError = "bad receipt"};
  // Returns the captured variable as it is at the time of the call, so assigning to givenUp below
  // changes what the next Load reads.
  screen_->ReadGivenUpReceipts = [&]() -> Result<print::GivenUpUploads> { return givenUp; };
  Load();
  EXPECT_TRUE(Shows("3 printed receipts not sent to Quarn"));
  EXPECT_TRUE(Shows("bad receipt"));
  EXPECT_TRUE(Shows("No offline sales"));
  EXPECT_FALSE(Shows("Download")) << "nothing to download";
  Tap(&Screen::Sync(*screen_));
  EXPECT_EQ(asked, 1);

  givenUp = {.Count = 1, .LastError = ""};
  Load();
  EXPECT_TRUE(Shows("1 printed receipt not sent to Quarn"));
  // A count of zero removes the line, and "Sync now" goes with it because the queue has no sale to
  // send either.
  givenUp = {};
  Load();
  EXPECT_FALSE(Shows("1 printed receipt not sent to Quarn"));
  EXPECT_FALSE(Shows("Sync now"));
}

TEST_F(OfflineOrdersTest, AnUnknownStatusIsListedAsWaitingButCountsInNeitherTile) {
  Add({.ref = "OFFLINE-0001", .age = 3h});
  Add({.ref = "OFFLINE-0002", .body = Paid({"7.5"}), .outcome = Capture::kFailed, .error = "refused", .age = 2h});
  const OfflineOrder odd = Add({.ref = "OFFLINE-0DD1", .body = Paid({"2000"}), .age = 1h});
  // Written by SQL to get a status that Add has no outcome for.
  ASSERT_TRUE(db_->Exec(ctx_, "UPDATE offline_orders SET status = 'archived' WHERE id = ?", odd.ID));
  Load();
  ASSERT_EQ(Rows().size(), 3u) << "one odd row does not fail the read";
  EXPECT_EQ(Rows().front().sale.LocalRef, "OFFLINE-0DD1");
  // Only the queued 1,500 and the failed 7.5 (75 × 10^-1) are summed; the odd sale's 2,000 is in
  // neither.
  const OfflineTotals expected{.waiting = 1, .waitingSum = decimal::Decimal(1500), .failed = 1,
                               .failedSum = decimal::Decimal(75, -1)};
  EXPECT_EQ(Screen::Shown(*screen_).totals, expected);
  EXPECT_TRUE(Shows("1 waiting to sync"));
  EXPECT_TRUE(Shows("1 failed"));
  EXPECT_TRUE(Shows("₦2,000.00")) << "its row shows its total";
  // 1,500 + 2,000: the waiting sum if the odd sale were wrongly counted.
  EXPECT_FALSE(Shows("₦3,500.00"));
  // The queued row's status and the odd row's, alike.
  int waiting = 0;
  for (const toolkit::DrawnItem& item : driver_->Record().items) {
    if (item.kind != toolkit::DrawnItem::Kind::kText || item.text != "Waiting to sync") continue;
    ++waiting;
    EXPECT_EQ(item.color, components::TextSec(driver_->theme()));
  }
  EXPECT_EQ(waiting, 2);
}

TEST_F(OfflineOrdersTest, OpenFolderOnlyAfterAnExportAndItsFailureIsOnlyLogged) {
  Add({});
  Load();
  EXPECT_FALSE(Shows("Open folder"));
  // Only the folder is set, so the button's appearance depends on that alone; the draw after it
  // lays the button out so it can be tapped.
  Screen::Exported(*screen_, "/tmp/exports");
  Draw();
  ASSERT_TRUE(Shows("Open folder"));
  Tap(&Screen::OpenDir(*screen_));
  EXPECT_EQ(desktop_.opened, std::vector<std::string>{"/tmp/exports"});
  desktop_.refuse = true;
  // The refusal must leave the panel usable: the failure goes to the log and the screen's title is
  // still drawn.
  Tap(&Screen::OpenDir(*screen_));
  EXPECT_TRUE(log_.Has("open export folder failed"));
  EXPECT_TRUE(Shows("Offline Orders"));
}

// "Download" into a temporary downloads folder.
class OfflineOrdersExportTest : public OfflineOrdersTest {
 protected:
  // Points the downloads folder at a temporary directory, so exports never reach the real one.
  void SetUp() override {
    OfflineOrdersTest::SetUp();
    env_.Set("XDG_DOWNLOAD_DIR", downloads_.path().string());
  }
  std::filesystem::path Folder() const { return downloads_.path() / "Quarn"; }
  std::vector<std::string> Exported() const {
    std::vector<std::string> names;
    std::error_code none;
    // The error_code overload gives an empty range instead of throwing while the folder does not
    // exist yet, as before the first export has run. Directory order is unspecified, hence the
    // sort below.
    for (const auto& entry : std::filesystem::directory_iterator(Folder(), none)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  // The drawn text that starts with `prefix`; none when there is none.
  const toolkit::DrawnItem* TextStarting(std::string_view prefix) const {
    for (const toolkit::DrawnItem& item : driver_->Record().items) {
      // For messages whose tail is not fixed, such as an operating system error. The pointer leads
      // into the record of the last frame, so read it before drawing again.
      if (item.kind == toolkit::DrawnItem::Kind::kText && item.text.starts_with(prefix)) return &item;
    }
    return nullptr;
  }
  // A click, the export it started, and the frame that shows its outcome.
  void Download() {
    Tap(&Screen::Download(*screen_));
    held_.RunAll();
    Draw();
  }

  testsupport::TempDir downloads_;
};

TEST_F(OfflineOrdersExportTest, DownloadWritesBothFilesOffTheFrameSaysWhereAndOpensTheFolder) {
  Add({.ref = "OFFLINE-0001", .body = Paid({"1000", "500"})});
  Add({.ref = "OFFLINE-0002", .body = "not json", .outcome = Capture::kFailed, .error = "bad body", .age = 1h});
  Load();
  EXPECT_FALSE(Shows("Open folder"));

  // Tapped directly rather than through Download(), which would run the export at once and hide
  // the state between the click and the write.
  Tap(&Screen::Download(*screen_));
  EXPECT_EQ(held_.Held(), 1u) << "the export runs on the task pool";
  EXPECT_TRUE(Exported().empty());
  held_.RunAll();
  Draw();
  const std::string status = "Exported 2 order(s) to " + Folder().string();
  ASSERT_TRUE(Shows(status));
  EXPECT_EQ(DrawnText(status)->color, components::TextSec(driver_->theme()));
  // Named from the screen's clock, which the load moved on by 2 s.
  EXPECT_EQ(Exported(), (std::vector<std::string>{"Quarn Offline Orders 2026-03-05 14-17-02.csv",
                                                  "Quarn Offline Orders 2026-03-05 14-17-02.json"}));
  // The first sale's tenders add up to 1000 + 500 = 1500.00; the second body does not parse, so
  // its amount is blank, not zero. Newest comes first, as on the screen.
  EXPECT_EQ(testsupport::ReadFile(Folder() / "Quarn Offline Orders 2026-03-05 14-17-02.csv"),
            "local_ref,created_at,status,amount,synced_order_number,last_error\n"
            "OFFLINE-0001,2026-03-05T14:07:00Z,queued,1500.00,,\n"
            "OFFLINE-0002,2026-03-05T13:17:00Z,failed,,,bad body\n")
      << "the amount is the screen's own sum";
  EXPECT_TRUE(log_.Has("exported offline orders"));

  ASSERT_TRUE(Shows("Open folder"));
  Tap(&Screen::OpenDir(*screen_));
  EXPECT_EQ(desktop_.opened, std::vector<std::string>{Folder().string()});
}

// A sale's own texts may be hostile: an error that a spreadsheet would run,
// a tender too large to be money.
TEST_F(OfflineOrdersExportTest, HostileTextIsShownAndExportedAsText) {
  // This parses as a number, but written out in full it would have 401 digits.
  Add({.ref = "OFFLINE-0001", .body = Paid({"1e400"})});
  Add({.ref = "OFFLINE-0002", .outcome = Capture::kFailed, .error = "=HYPERLINK(\"http://x\",\"Fix\")", .age = 1h});
  Load();
  EXPECT_TRUE(Shows("Invalid amount"));
  // Bounds every drawn text at under 100 bytes, so the long form of the amount cannot slip into a
  // row, a tile or a message.
  for (const toolkit::DrawnItem& item : driver_->Record().items) {
    EXPECT_LT(item.text.size(), 100u) << item.text.substr(0, 40);
  }
  Download();
  // The apostrophe put before "=" makes a spreadsheet take the cell as text, and the quotes inside
  // are doubled as CSV requires.
  EXPECT_EQ(testsupport::ReadFile(Folder() / "Quarn Offline Orders 2026-03-05 14-17-02.csv"),
            "local_ref,created_at,status,amount,synced_order_number,last_error\n"
            "OFFLINE-0001,2026-03-05T14:07:00Z,queued,Invalid amount,,\n"
            "OFFLINE-0002,2026-03-05T13:17:00Z,failed,1500.00,,\"'=HYPERLINK(\"\"http://x\"\",\"\"Fix\"\")\"\n");
}

TEST_F(OfflineOrdersExportTest, TheFrameOfTheClickSaysTheDownloadStarted) {
  Add({});
  Load();
  Tap(&Screen::Download(*screen_));
  EXPECT_EQ(held_.Held(), 1u) << "the export has not run";
  // The notice must be in the very frame that handled the click, while the export is still held.
  const toolkit::DrawnItem* notice = DrawnText("Downloading…");
  ASSERT_NE(notice, nullptr);
  EXPECT_EQ(notice->color, components::TextSec(driver_->theme()));
  held_.RunAll();
  Draw();
  EXPECT_FALSE(Shows("Downloading…"));
  EXPECT_TRUE(Shows("Exported 1 order(s) to " + Folder().string()));
}

TEST_F(OfflineOrdersExportTest, ADownloadWhileOneRunsDoesNothing) {
  Add({});
  Load();
  Tap(&Screen::Download(*screen_));
  // The first export is still held, so this click must not queue another task.
  Tap(&Screen::Download(*screen_));
  EXPECT_EQ(held_.Held(), 1u);
  held_.RunAll();
  Draw();
  // The log is counted rather than the files, because the clock stands still and both exports take
  // their names from the same second.
  EXPECT_EQ(log_.WithMessage("exported offline orders").size(), 1u);

  Download();
  EXPECT_EQ(log_.WithMessage("exported offline orders").size(), 2u) << "once it is done, the next one runs";
}

TEST_F(OfflineOrdersExportTest, AFailedExportShowsItsErrorInTheDangerColourAndKeepsTheLastFolder) {
  Add({});
  Load();
  // A file where the export folder's parent should be.
  const std::filesystem::path blocker = downloads_.path() / "blocker";
  // A regular file cannot hold a directory, so creating "blocker/Quarn" fails on any platform and
  // for any user.
  testsupport::WriteFile(blocker, "");
  screen_->ExportDir = (blocker / "Quarn").string();
  Download();
  const toolkit::DrawnItem* failed = TextStarting("Export failed: create export dir: ");
  ASSERT_NE(failed, nullptr);
  EXPECT_EQ(failed->color, components::StatusDanger);
  EXPECT_FALSE(Shows("Open folder")) << "no export has given a folder";
  EXPECT_TRUE(log_.Has("export offline orders failed"));

  // An empty ExportDir brings back the default folder under downloads, and this export succeeds.
  screen_->ExportDir.clear();
  Download();
  ASSERT_TRUE(Shows("Exported 1 order(s) to " + Folder().string()));
  // A failure after a success: the error must replace the old message but not the remembered
  // folder.
  screen_->ExportDir = (blocker / "Quarn").string();
  Download();
  ASSERT_NE(TextStarting("Export failed: "), nullptr);
  EXPECT_FALSE(Shows("Exported 1 order(s) to " + Folder().string()));
  Tap(&Screen::OpenDir(*screen_));
  EXPECT_EQ(desktop_.opened, std::vector<std::string>{Folder().string()}) << "the last good folder stays";
}

TEST_F(OfflineOrdersTest, TheDetailListsTheFactsTendersAndError) {
  // Three tenders, one unreadable: the total is 1000 + 500, yet all three are listed. Two retries
  // and the failure make three attempts, and three hours before 14:17 is 11:17 AM.
  Add({.ref = "OFFLINE-0001", .body = Paid({"1000", "500", "abc"}, 3, "250.00"), .outcome = Capture::kFailed,
       .error = "Stock ran out", .retries = 2, .age = 3h});
  Load();
  Open(0);
  EXPECT_TRUE(Shows("← Offline Orders"));
  EXPECT_EQ(RowValue("Captured"), "5 Mar 2026, 11:17 AM");
  EXPECT_EQ(RowValue("Status"), "Failed — needs attention");
  EXPECT_EQ(RowValue("Total"), "₦1,500.00");
  EXPECT_EQ(RowValue("Discount"), "₦250.00");
  EXPECT_EQ(RowValue("Items"), "3");
  EXPECT_EQ(RowValue("Sync attempts"), "3");
  EXPECT_FALSE(Shows("Order"));
  EXPECT_TRUE(Shows("Tendered"));
  EXPECT_EQ(RowValue("Tender 1"), "₦1,000") << "as written";
  EXPECT_TRUE(Shows("Tender 3")) << "listed though it is no number";
  EXPECT_FALSE(Shows("Payment"));
  EXPECT_TRUE(Shows("Error"));
  EXPECT_TRUE(Shows("Stock ran out"));
  EXPECT_FALSE(Shows("Open order →"));

  Tap(&Screen::Back(*screen_));
  Draw();
  EXPECT_TRUE(Shows("1 failed"));
}

TEST_F(OfflineOrdersTest, ASyncedSaleOpensItsOrderAndShowsNoError) {
  std::vector<std::string> opened;
  screen_->OnOpenOrder = [&](std::string_view id) { opened.emplace_back(id); };
  // A single tender is shown as "Payment" instead of a numbered list, and a first-time sync shows
  // no attempt count.
  Add({.body = Paid({"1500"}, 1, "0.00"), .outcome = Capture::kSynced, .orderID = "o-7", .orderNumber = "1042"});
  Load();
  Open(0);
  EXPECT_EQ(RowValue("Payment"), "₦1,500");
  EXPECT_FALSE(Shows("Tender 1"));
  EXPECT_FALSE(Shows("Discount")) << "a zero discount";
  EXPECT_FALSE(Shows("Sync attempts"));
  EXPECT_EQ(RowValue("Order"), "1042");
  EXPECT_FALSE(Shows("Error"));
  Tap(&Screen::OpenOrder(*screen_));
  EXPECT_EQ(opened, std::vector<std::string>{"o-7"});
}

TEST_F(OfflineOrdersTest, TheDetailFallsBackToTheListWhenItsSaleLeavesTheList) {
  // Captured on 3 March, so it is in the list only as long as fewer than 100 sales are newer.
  Add({.ref = "OFFLINE-OLD1", .age = 48h});
  Load();
  Open(0);
  ASSERT_TRUE(Shows("← Offline Orders"));
  AddMany(100, "synced");
  // Moves the hundred synced sales to 14:00 on 5 March. They now fill the whole list and push the
  // open sale out, while it stays queued and is still counted in the tile.
  ASSERT_TRUE(db_->Exec(ctx_, "UPDATE offline_orders SET created_at = datetime('2026-03-05 14:00:00') "
                              "WHERE local_ref = 'OFFLINE-MANY'"));
  Load();
  Draw();
  EXPECT_FALSE(Shows("← Offline Orders"));
  EXPECT_TRUE(Shows("1 waiting to sync")) << "the tiles still count it";
}

TEST_F(OfflineOrdersTest, VoidSaleHidesWhileAVoidIsUnderWayAndReturnsAfterARejection) {
  const OfflineOrder sale = Add({.outcome = Capture::kSynced, .orderID = "o-1", .orderNumber = "1042"});
  Load();
  Open(0);
  ASSERT_TRUE(Shows("Void sale"));

  checkout::VoidTarget target = register_panel::testing::PaidSale();
  // The sale's idempotency key is what links a void to this sale; the rest of the target is the
  // fixture's.
  target.OfflineKey = sale.IdempotencyKey;
  // The answers are served in order: the first request is rejected, the second is left waiting for
  // approval.
  server_->Script("POST", register_panel::testing::kOrderVoidPath,
                  {Json(200, R"({"void":{"id":"v-1","status":"rejected"}})"),
                   Json(200, R"({"void":{"id":"v-2","status":"pending_approval"}})")});
  (void)module_->Voids()->RequestOrderVoid(ctx_, "wrong_items", "", target);
  // No reload is needed: the panel looks at the state of the voids when it draws.
  Draw();
  EXPECT_TRUE(Shows("Void sale")) << "the void was rejected";
  // The newer void is the one that counts.
  clock_->Advance(1s);
  (void)module_->Voids()->RequestOrderVoid(ctx_, "wrong_items", "", target);
  Draw();
  EXPECT_FALSE(Shows("Void sale")) << "a void awaits approval";
}

TEST_F(OfflineOrdersTest, VoidSaleFollowsTheNewestVoidOfTheSale) {
  const OfflineOrder sale = Add({});
  struct Case {
    const char* status;
    bool executedOffline;
    bool offered;
  };
  // A rejected or failed void leaves the sale open to another try, unless the failed one was
  // already executed offline. A pending or completed void closes it.
  const Case cases[] = {
      {"pending_approval", false, false}, {"completed", false, false}, {"rejected", false, true},
      {"failed", false, true},            {"failed", true, false},
  };
  Load();
  Open(0);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.status) + (c.executedOffline ? " offline" : ""));
    // The engine as it finds this one void of the sale at its start.
    ASSERT_TRUE(db_->Exec(ctx_, "DELETE FROM order_voids"));
    checkout::VoidRecord record;
    record.ClientRequestID = std::string("void-") + c.status;
    record.Kind = std::string(checkout::kVoidKindOrder);
    record.OrderNumber = sale.LocalRef;
    record.OfflineKey = sale.IdempotencyKey;
    // The phase is the same in each case, so only the status and the offline flag decide the
    // result.
    record.Phase = std::string(checkout::kPhaseSynced);
    record.Status = c.status;
    record.Offline = c.executedOffline;
    record.CreatedAt = record.UpdatedAt = clock_->Now();
    ASSERT_TRUE(checkout::voidRepo(db_).save(ctx_, record));
    // A new manager per case, filled by Restore from the one saved record, so nothing it held in
    // memory carries over. Restore comes before the manager is handed to the module, since the
    // next frame asks it about the sale.
    auto voids = std::make_shared<checkout::VoidManager>(checkout::VoidDeps{}, checkout::voidRepo(db_), nullptr,
                                                         logging::Discard(), clock_);
    ASSERT_TRUE(voids->Restore(ctx_));
    module_->UseVoids(std::move(voids));
    Draw();
    EXPECT_EQ(Shows("Void sale"), c.offered);
  }
}

TEST_F(OfflineOrdersTest, VoidSaleOpensTheDialogTitledWithTheLocalReference) {
  // A queued sale has no order number yet, so the dialog's title uses the local reference.
  Add({});
  Load();
  Open(0);
  Tap(&Screen::Void(*screen_));
  EXPECT_TRUE(Screen::DialogOpen(*screen_));
  Draw();
  EXPECT_TRUE(Shows("Void sale · Order OFFLINE-0001"));
  EXPECT_TRUE(Shows("← Offline Orders")) << "the detail stays under the dialog";
}

TEST_F(OfflineOrdersTest, ReloadsFromABusWorkerRacingFramesShowOneWholeListAtATime) {
  // As the window follows the queue: each change reloads the screen, and the
  // read runs on the bus worker that delivered it. A handler may still run
  // after the test's body, so it holds nothing of the body's own.
  const events::UnsubscribeFunc unsubscribe = events::Subscribe(
      *bus_, offline_orders::kChanged,
      [this, screen = std::weak_ptr<OfflineOrdersPanel>(screen_)](const Context&, const events::NoPayload&) {
        // The weak pointer lets a late handler find the panel gone and skip it, instead of keeping
        // it alive past the test.
        if (const std::shared_ptr<OfflineOrdersPanel> self = screen.lock()) self->loadOffline();
        // Runs the read that loadOffline handed to the pool, here on the bus worker, while the
        // test thread is drawing.
        held_.RunAll();
        return Ok();
      });
  // Every row is queued: a frame whose list and tiles come from one reload
  // counts as many rows as its tile says.
  std::atomic<bool> done = false;
  std::thread writer([&] {
    for (int i = 0; i < 40; ++i) {
      // Forty sales of 1 each stay below the list's limit of 100, so rows, count and sum must be
      // the same number in every frame.
      OfflineOrder sale{.IdempotencyKey = "race-" + std::to_string(i), .LocalRef = "OFFLINE-R", .StoreID = "42",
                        .Payload = Paid({"1"})};
      EXPECT_TRUE(Queue().Enqueue(ctx_, sale));
      EXPECT_TRUE(events::Publish(*bus_, ctx_, offline_orders::kChanged));
    }
    done = true;
  });
  bool sawRows = false;
  auto frameShowsOneReload = [&] {
    Draw();
    const OfflineView& shown = Screen::Shown(*screen_);
    EXPECT_EQ(static_cast<std::int64_t>(shown.rows.size()), shown.totals.waiting);
    EXPECT_EQ(shown.totals.waitingSum, decimal::Decimal(static_cast<std::int64_t>(shown.rows.size())));
    sawRows = sawRows || !shown.rows.empty();
    // Both are needed: the writer must have finished, and the reload for its last event must have
    // arrived.
    return done && shown.rows.size() == 40u;
  };
  while (!done) frameShowsOneReload();
  // Joined before the final wait because the thread uses `done` and the fixture by reference. Its
  // last event may still be on its way to the handler, so the wait goes on drawing frames.
  writer.join();
  EXPECT_TRUE(testsupport::Eventually(frameShowsOneReload, 30s)) << "the last change is shown";
  unsubscribe();
  // Guards against a run in which every frame was empty and the comparisons proved nothing.
  EXPECT_TRUE(sawRows);
}

}  // namespace
}  // namespace qb::offline_orders_panel
