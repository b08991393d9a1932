#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>

#include "internal/modules/checkout/cart/cart.h"
#include "internal/modules/checkout/tabs/draft_tab_manager.h"
#include "internal/modules/connect/store_config/station_sync.h"
#include "internal/modules/print/drivers/cups_driver.h"
#include "internal/modules/print/drivers/testing/cups_scheduler.h"
#include "internal/modules/print/render/renderer.h"
#include "internal/modules/print/testing/ledger.h"
#include "internal/testsupport/testsupport.h"
#include "internal/ui/panels/register/testing/register_fixture.h"
#include "internal/ui/panels/register/testing/station_printing.h"

namespace qb::register_panel {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using testing::Json;
using testing::Probe;
using testing::kRelayPath;

checkout::SearchResult KitchenDish(std::string id, std::string name) {
  return {.PublicID = std::move(id), .Name = std::move(name), .Price = "1500", .Currency = "NGN"};
}

// The sale parked by a kitchen send, as the tab manager keeps it.
class KitchenSendTest : public testing::RegisterTest {
 protected:
  checkout::Cart& Cart() { return *module_->Cart(); }
  std::vector<checkout::DraftTab> Tabs() { return module_->DraftTabs()->Tabs(); }
  static std::vector<std::string> Names(const std::vector<checkout::CartItem>& lines) {
    std::vector<std::string> names;
    for (const checkout::CartItem& line : lines) names.push_back(line.Name);
    return names;
  }
  // Rings up two dishes and taps send twice, as a hurried cashier does.
  std::string SendTwice() {
    Cart().AddItem(KitchenDish("d1", "Suya"));
    Cart().AddItem(KitchenDish("d2", "Pepper soup"));
    Frame();
    const std::string reference = Cart().StationReference();
    Probe::SendToKitchen(*panel_);
    Probe::SendToKitchen(*panel_);
    EXPECT_TRUE(Cart().IsEmpty()) << "the next sale can begin at once";
    return reference;
  }
};

TEST_F(KitchenSendTest, WithoutAReceiptServiceTheTabIsParkedUnsent) {
  Open({.idle = true});
  ASSERT_FALSE(module_->Receipt());
  const std::string reference = SendTwice();
  Settle();
  ASSERT_EQ(Tabs().size(), 1u) << "one tap, one tab";
  EXPECT_FALSE(Tabs()[0].Snapshot.StationFired);
  EXPECT_EQ(Tabs()[0].Snapshot.StationReference, reference);
  EXPECT_THAT(Names(Tabs()[0].Snapshot.Items), ElementsAre("Suya", "Pepper soup"));
  EXPECT_EQ(Probe::ActionFlash(*panel_), "Tab parked (printing unavailable)");
}

// A module with the window's spooler, by default over a driver that only
// records; the store's products are routed to no station.
class KitchenSendSpoolerTest : public KitchenSendTest {
 protected:
  virtual std::shared_ptr<print::PrinterDriver> Driver() { return printer_; }
  virtual std::shared_ptr<const print::Renderer> Renderer() { return nullptr; }
  void BeforeStart(checkout::Module& module) override {
    spooler_ = std::make_unique<testing::TestSpooler>(*db_, *clock_, *bus_, Driver(), Renderer());
    module.SetReceiptSpooler(&spooler_->spooler);
  }
  void TearDown() override {
    KitchenSendTest::TearDown();
    spooler_.reset();
  }
  std::shared_ptr<print::testing::FakeBasicDriver> printer_ = std::make_shared<print::testing::FakeBasicDriver>();
  std::unique_ptr<testing::TestSpooler> spooler_;
};

TEST_F(KitchenSendSpoolerTest, NothingToPrintLeavesTheTabUnsentAndLinesAddedMeanwhileInTheNewSale) {
  Open({.idle = true});
  ASSERT_TRUE(module_->Receipt());
  SendTwice();
  const std::string tabID = Tabs().at(0).ID;
  EXPECT_TRUE(Probe::KitchenSendUnderWay(*panel_, tabID));
  // The next sale starts while the send runs.
  Cart().AddItem(KitchenDish("d3", "Chapman"));
  Settle();
  EXPECT_FALSE(Probe::KitchenSendUnderWay(*panel_, tabID));
  ASSERT_EQ(Tabs().size(), 1u);
  EXPECT_FALSE(Tabs()[0].Snapshot.StationFired) << "nothing reached a station";
  EXPECT_THAT(Names(Tabs()[0].Snapshot.Items), ElementsAre("Suya", "Pepper soup"));
  EXPECT_THAT(Names(Cart().Items()), ElementsAre("Chapman"));
  EXPECT_FALSE(Cart().StationFired());
  EXPECT_THAT(Probe::ActionFlash(*panel_), ::testing::StartsWith("Tab parked — "));
  EXPECT_TRUE(printer_->Prints().empty()) << "no ticket printed";
}

TEST_F(KitchenSendSpoolerTest, ATabWhoseSendIsUnderWayIsNeitherSwitchedToNorClosed) {
  Open({.idle = true});
  SendTwice();
  const std::string tabID = Tabs().at(0).ID;
  Frame();
  for (auto* button : {&Probe::TabChip, &Probe::TabClose}) {
    ClickArea(button(*panel_, tabID));
    Frame();
    EXPECT_EQ(Probe::ActionFlash(*panel_), "Tab 1 is still being sent to the kitchen");
    EXPECT_TRUE(Cart().IsEmpty());
    EXPECT_EQ(Tabs().size(), 1u);
  }
  Settle();
  ClickArea(Probe::TabChip(*panel_, tabID));
  Frame();
  EXPECT_THAT(Names(Cart().Items()), ElementsAre("Suya", "Pepper soup")) << "once the send has ended";
}

fakes::Reply RelayedToTheBackTill(std::chrono::milliseconds delay = {}) {
  fakes::Reply reply = Json(201, R"({"route":"remote","target_device":{"id":"till-back","name":"Back till"},)"
                                 R"("job":{"id":"job-1","status":"queued"}})");
  reply.delay = delay;
  return reply;
}

// The real print path: station routing from the store configuration the
// backend serves, this till's station tickets printed through the spooler
// to a raw queue of the scheduler, the others relayed through the backend.
class KitchenSendCUPSTest : public KitchenSendSpoolerTest {
 protected:
  std::shared_ptr<print::PrinterDriver> Driver() override { return print::NewCUPSDriver(logging::Discard(), *clock_); }
  std::shared_ptr<const print::Renderer> Renderer() override {
    auto renderer = print::NewRenderer();
    EXPECT_TRUE(renderer) << renderer.error().Message();
    return renderer.value_or(nullptr);
  }
  void SetUp() override {
    if (!scheduler_.Use()) return;
    static std::atomic<int> next{0};
    const std::string queue = fmt::format("qbk-{}-{}", ::getpid(), next++);
    ASSERT_TRUE(print::testing::AddRawQueue(queue));
    queue_ = queue;
    KitchenSendSpoolerTest::SetUp();
    // Suya is made at the grill, pepper soup at the bar.
    ServeCatalogue(R"([{"id":"d1","name":"Suya","price":"1500","station_id":"grill"},
                       {"id":"d2","name":"Pepper soup","price":"1500","station_id":"bar"}])");
    ASSERT_TRUE(db_->Exec(ctx_, "INSERT INTO printers (id, server_id, name, address, printer_type) "
                                "VALUES ('kitchen', 'srv-here', 'Kitchen printer', ?, 'receipt')",
                          queue_));
    ASSERT_TRUE(spooler_->spooler.Start(ctx_));
  }
  void BeforeStart(checkout::Module& module) override {
    KitchenSendSpoolerTest::BeforeStart(module);
    Pair();  // the store configuration and the relays are the paired till's
  }
  void TearDown() override {
    if (queue_.empty()) return;
    KitchenSendSpoolerTest::TearDown();
    print::testing::RemoveQueue(queue_);
  }
  // The store's stations, as the backend's configuration gives them.
  void Configure(bool grillHere, bool barHere) {
    server_->Script("GET", testing::kStoreConfigPath, {Json(200, testing::StationConfig(grillHere, barHere))});
    const Status synced = connect_->StationSync()->Sync(ctx_);
    ASSERT_TRUE(synced) << synced.error().Message();
  }
  // The jobs the spooler queued, and those the scheduler got.
  std::int64_t SpooledJobs() {
    std::int64_t count = -1;
    EXPECT_TRUE(db_->QueryRow(ctx_, "SELECT COUNT(*) FROM receipt_jobs").Scan(count));
    return count;
  }
  std::size_t JobsAtTheQueue() { return print::testing::QueueJobSizes(queue_, "all").size(); }

  print::testing::CUPSScheduler scheduler_;
  std::string queue_;
};

// Each outcome of a send over the real print path. The hurried cashier taps
// twice, then rings up the next sale's chapman while the send runs.
TEST_F(KitchenSendCUPSTest, TheParkedTabIsMarkedSentWhenATicketMayHaveReachedAStation) {
  struct Case {
    std::string name;
    bool grillHere, barHere;
    std::vector<fakes::Reply> relays;
    clock::Duration limit;
    std::string flash;
    std::size_t ticketsHere, relayed;
  };
  const std::vector<Case> cases = {
      {"tickets submitted", true, true, {}, 30s, "Sent 2 station ticket(s) to kitchen — tab parked", 2, 0},
      {"relayed only", false, false, {RelayedToTheBackTill(), RelayedToTheBackTill()}, 30s, "Tab parked", 0, 2},
      // The backend holds the bar's relay past the send's limit, after the
      // grill's ticket went out here.
      {"engine error", true, false, {RelayedToTheBackTill(5s)}, 2s,
       "Kitchen send failed: context deadline exceeded", 1, 1},
  };
  Open({.idle = true});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Configure(c.grillHere, c.barHere);
    server_->Script("POST", kRelayPath, c.relays);
    const std::size_t relaysBefore = RequestsTo(kRelayPath).size();
    const std::int64_t jobsBefore = SpooledJobs();
    const std::size_t atTheQueueBefore = JobsAtTheQueue();
    Probe::SetKitchenSendLimit(*panel_, c.limit);

    const std::string reference = SendTwice();
    Cart().AddItem(KitchenDish("d3", "Chapman"));
    Settle();

    ASSERT_EQ(Tabs().size(), 1u) << "one tap, one tab";
    const checkout::DraftTab tab = Tabs()[0];
    EXPECT_TRUE(tab.Snapshot.StationFired);
    EXPECT_EQ(tab.Snapshot.StationReference, reference);
    EXPECT_THAT(Names(tab.Snapshot.Items), ElementsAre("Suya", "Pepper soup"));
    EXPECT_THAT(Names(Cart().Items()), ElementsAre("Chapman")) << "the next sale";
    EXPECT_FALSE(Cart().StationFired());
    EXPECT_EQ(Probe::ActionFlash(*panel_), c.flash);
    EXPECT_EQ(RequestsTo(kRelayPath).size() - relaysBefore, c.relayed);
    EXPECT_EQ(SpooledJobs() - jobsBefore, static_cast<std::int64_t>(c.ticketsHere)) << "one set of tickets";
    EXPECT_TRUE(testsupport::Eventually([&] { return JobsAtTheQueue() - atTheQueueBefore == c.ticketsHere; }, 30s))
        << JobsAtTheQueue() - atTheQueueBefore << " job(s) at the scheduler";

    module_->DraftTabs()->Remove(tab.ID);
    Cart().Clear();
  }
}

// The send marks the sale where it is when it ends: back in the cart.
TEST_F(KitchenSendCUPSTest, ATabTakenBackWhileItsSendRunsIsMarkedInTheCart) {
  Configure(true, true);
  Open({.idle = true});
  SendTwice();
  ASSERT_TRUE(module_->DraftTabs()->SwitchTo(Cart(), Tabs().at(0).ID));
  Settle();
  EXPECT_TRUE(Tabs().empty());
  EXPECT_TRUE(Cart().StationFired());
  EXPECT_THAT(Names(Cart().Items()), ElementsAre("Suya", "Pepper soup"));
  EXPECT_EQ(Probe::ActionFlash(*panel_), "Sent 2 station ticket(s) to kitchen — tab parked");
}

}  // namespace
}  // namespace qb::register_panel
