/*
 * Tests what a kitchen send does to the sale: the cart empties at once, its lines wait in a parked
 * tab, and the outcome appears in the action flash. The first fixture runs without a receipt
 * service; the second gives the module a spooler over a recording driver before it starts. The
 * send's result is read after Settle, while checks placed between SendTwice and Settle see the
 * send still under way.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/modules/checkout/cart/cart.h"
#include "internal/modules/checkout/tabs/draft_tab_manager.h"
#include "internal/modules/print/jobs/receipt_job_repo.h"
#include "internal/modules/print/jobs/receipt_spooler.h"
#include "internal/modules/print/printer_repo.h"
#include "internal/modules/print/testing/ledger.h"
#include "internal/ui/panels/checkout/testing/register_fixture.h"

namespace qb::checkout_panel {
namespace {

using ::testing::ElementsAre;
using testing::Probe;

checkout::SearchResult KitchenDish(std::string id, std::string name) {
  return {.PublicID = std::move(id), .Name = std::move(name), .Price = "1500", .Currency = "NGN"};
}

// The sale parked by a kitchen send, as the tab manager keeps it.
class KitchenSendTest : public testing::RegisterTest {
 protected:
  checkout::Cart& Cart() { return *module_->Cart(); }
  // Returned by value, so each check asks again and sees the tabs as they are then.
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
    // Read before the sends, which empty the cart; the parked tab must carry this same reference.
    const std::string reference = Cart().StationReference();
    Probe::SendToKitchen(*panel_);
    // This call meets a cart the first one has already parked, and must not add a second tab.
    Probe::SendToKitchen(*panel_);
    EXPECT_TRUE(Cart().IsEmpty()) << "the next sale can begin at once";
    return reference;
  }
};

TEST_F(KitchenSendTest, WithoutAReceiptServiceTheTabIsParkedUnsent) {
  Open({.idle = true});
  // Guards the premise: this fixture hands the module no spooler, whereas the derived one does and
  // expects a service.
  ASSERT_FALSE(module_->Receipt());
  const std::string reference = SendTwice();
  Settle();
  ASSERT_EQ(Tabs().size(), 1u) << "one tap, one tab";
  EXPECT_FALSE(Tabs()[0].Snapshot.StationFired);
  EXPECT_EQ(Tabs()[0].Snapshot.StationReference, reference);
  EXPECT_THAT(Names(Tabs()[0].Snapshot.Items), ElementsAre("Suya", "Pepper soup"));
  EXPECT_EQ(Probe::ActionFlash(*panel_), "Tab parked (printing unavailable)");
}

// A module with the window's spooler over a driver that only records; the
// store's products are routed to no station.
class KitchenSendSpoolerTest : public KitchenSendTest {
 protected:
  void BeforeStart(checkout::Module& module) override {
    jobs_ = std::make_unique<print::ReceiptJobRepo>(*db_, *clock_);
    printers_ = std::make_unique<print::PrinterRepo>(*db_, *clock_);
    spooler_ = std::make_unique<print::ReceiptSpooler>(*jobs_, *printers_, printer_, nullptr, *bus_, logging::Discard(),
                                                       print::SpoolerConfig{}, print::DefaultReceiptConfig(), *clock_);
    // The module gets a bare pointer; the fixture keeps ownership, so the spooler has to last as
    // long as the module may use it.
    module.SetReceiptSpooler(spooler_.get());
  }
  void TearDown() override {
    KitchenSendTest::TearDown();
    // Reset only after the base teardown, so the spooler is still there while that runs.
    spooler_.reset();
  }
  std::shared_ptr<print::testing::FakeBasicDriver> printer_ = std::make_shared<print::testing::FakeBasicDriver>();
  std::unique_ptr<print::ReceiptJobRepo> jobs_;
  std::unique_ptr<print::PrinterRepo> printers_;
  // Declared after the repositories it was built on, so that it would be destroyed before them.
  std::unique_ptr<print::ReceiptSpooler> spooler_;
};

TEST_F(KitchenSendSpoolerTest, NothingToPrintLeavesTheTabUnsentAndLinesAddedMeanwhileInTheNewSale) {
  Open({.idle = true});
  ASSERT_TRUE(module_->Receipt());
  SendTwice();
  // at() throws if no tab was parked, which fails the test instead of reading past the end.
  const std::string tabID = Tabs().at(0).ID;
  EXPECT_TRUE(Probe::KitchenSendUnderWay(*panel_, tabID));
  // The next sale starts while the send runs.
  Cart().AddItem(KitchenDish("d3", "Chapman"));
  // The send finishes here, with Chapman already in the cart: the result must neither pull that
  // line into the parked tab nor mark the new sale as fired.
  Settle();
  EXPECT_FALSE(Probe::KitchenSendUnderWay(*panel_, tabID));
  ASSERT_EQ(Tabs().size(), 1u);
  EXPECT_FALSE(Tabs()[0].Snapshot.StationFired) << "nothing reached a station";
  EXPECT_THAT(Names(Tabs()[0].Snapshot.Items), ElementsAre("Suya", "Pepper soup"));
  EXPECT_THAT(Names(Cart().Items()), ElementsAre("Chapman"));
  EXPECT_FALSE(Cart().StationFired());
  // Only the start is compared, leaving the reason after the dash open.
  EXPECT_THAT(Probe::ActionFlash(*panel_), ::testing::StartsWith("Tab parked — "));
  EXPECT_TRUE(printer_->Prints().empty()) << "no ticket printed";
}

TEST_F(KitchenSendSpoolerTest, ATabWhoseSendIsUnderWayIsNeitherSwitchedToNorClosed) {
  Open({.idle = true});
  SendTwice();
  const std::string tabID = Tabs().at(0).ID;
  Frame();
  // Switching and closing must be refused alike: the same flash, a cart still empty and the tab
  // still there.
  for (auto* button : {&Probe::TabChip, &Probe::TabClose}) {
    ClickArea(button(*panel_, tabID));
    Frame();
    EXPECT_EQ(Probe::ActionFlash(*panel_), "Tab 1 is still being sent to the kitchen");
    EXPECT_TRUE(Cart().IsEmpty());
    EXPECT_EQ(Tabs().size(), 1u);
  }
  Settle();
  // The chip refused above now works, bringing the parked lines back into the cart; the refusal
  // lasts only as long as the send.
  ClickArea(Probe::TabChip(*panel_, tabID));
  Frame();
  EXPECT_THAT(Names(Cart().Items()), ElementsAre("Suya", "Pepper soup")) << "once the send has ended";
}

}  // namespace
}  // namespace qb::checkout_panel
