/*
 * Parks sales through the real cart and tab manager, draws frames, and checks the texts, colours
 * and click areas that the driver recorded. A change of time, pointer or tabs shows in the record
 * after the next Frame(), so the tests call it before they look. Time is moved by hand on the
 * driver's steady clock, which makes ages exact. The cases cover the chip's parts, the one-hour
 * limit, the precedence of the pending, old and hovered looks, the pruning of clickables, and the
 * redraw after a change of the voids.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "internal/events/topic.h"
#include "internal/modules/checkout/cart/cart.h"
#include "internal/modules/checkout/tabs/draft_tab_manager.h"
#include "internal/modules/checkout/voids/requests/void_manager.h"
#include "internal/modules/checkout/voids/requests/void_topics.h"
#include "internal/ui/components/color.h"
#include "internal/ui/components/palette.h"
#include "internal/ui/components/tones.h"
#include "internal/ui/panels/register/testing/register_fixture.h"

namespace qb::register_panel {
namespace {

using namespace std::chrono_literals;
using testing::Probe;
using Counts = std::pair<std::size_t, std::size_t>;

class TabBarTest : public testing::RegisterTest {
 protected:
  void SetUp() override {
    RegisterTest::SetUp();
    Open({.idle = true});
    // The screen's wall clock reads the engine's time, so that tabs age as
    // the screen's clock moves on.
    driver_->Steady().Advance(std::chrono::duration_cast<clock::Duration>(clock_->Now() - driver_->Steady().Now()));
  }
  checkout::Cart& Cart() { return *module_->Cart(); }
  std::vector<checkout::DraftTab> Tabs() { return module_->DraftTabs()->Tabs(); }
  // Parks a sale of `lines` lines at ₦1,500 each, named after its customer
  // when `customer` is given, with the sale's kitchen reference made.
  std::string Park(int lines, std::string cashier, std::string customer = "") {
    // The ids d0, d1 and so on differ, so that the sale has as many lines as asked for; two lines
    // come to ₦3,000.
    for (int i = 0; i < lines; ++i) {
      const std::string id = "d" + std::to_string(i);
      Cart().AddItem({.PublicID = id, .Name = "Dish " + id, .Price = "1500", .Currency = "NGN"});
    }
    if (!customer.empty()) Cart().SetCustomer(checkout::Customer{.ID = "c1", .Name = customer});
    // Must come before the parking, since the chip reads the cashier from the tab's snapshot.
    Cart().SetCashier(cashier);
    (void)Cart().StationReference();
    return module_->DraftTabs()->ParkCurrent(Cart());
  }
  // The tab's cancellation sent and waiting for a manager's approval.
  void PendCancellation(const std::string& tabID) {
    // The scripted answer is what leaves the request waiting: its status is pending_approval, not
    // a finished cancellation.
    server_->Script("POST", "/v1/api/orders/42/tab-voids/", {testing::Json(201, R"({"id":"v5","status":"pending_approval"})")});
    for (const checkout::DraftTab& tab : Tabs()) {
      if (tab.ID != tabID) continue;
      checkout::VoidRequestOutcome sent = module_->Voids()->RequestTabVoid(ctx_, "customer_changed_mind", "", tab);
      ASSERT_TRUE(sent.Outcome) << sent.Outcome.error().Message();
    }
    // Also catches an unknown `tabID`, for which the loop sends nothing. A failed ASSERT leaves
    // this helper only; the calling test runs on.
    ASSERT_TRUE(module_->Voids()->TabPending(tabID));
  }
  // A missing text fails the test but does not stop it, and the default colour stands in for the
  // one not found.
  toolkit::Color Colour(std::string_view text) {
    const toolkit::DrawnItem* item = DrawnText(text);
    EXPECT_NE(item, nullptr) << text;
    return item == nullptr ? toolkit::Color{} : item->color;
  }
  // The outline and the fill drawn under the chip whose name reads `name`.
  std::pair<toolkit::Color, toolkit::Color> ChipBackground(std::string_view name) {
    // The chip is found by the top left corner of its name: of the rings and rounded fills that
    // contain this point, the last one drawn of each kind wins. A missing name gives default
    // colours and no failure of its own.
    const toolkit::DrawnItem* text = DrawnText(name);
    std::pair<toolkit::Color, toolkit::Color> found{};
    if (text == nullptr) return found;
    for (const toolkit::DrawnItem& item : driver_->Record().items) {
      if (!item.rect.Contains({text->rect.x0, text->rect.y0})) continue;
      if (item.kind == toolkit::DrawnItem::Kind::kRing) found.first = item.color;
      if (item.kind == toolkit::DrawnItem::Kind::kRoundedFill) found.second = item.color;
    }
    return found;
  }
  // Aims 4 px in from the left edge at half height, away from the close button at the right end.
  // The frame afterwards paints the hovered look.
  void Hover(const void* owner) {
    for (const auto& area : driver_->Record().areas) {
      if (area.owner == owner) driver_->Move({area.rect.x0 + 4, (area.rect.y0 + area.rect.y1) / 2});
    }
    Frame();
  }
  const toolkit::Theme& Theme() { return driver_->theme(); }
};

TEST_F(TabBarTest, AChipShowsItsNameLinesTotalAgeAndCashier) {
  Park(2, "front desk");
  Park(1, "ada@shop.co", "Window table 12");
  Park(1, "");
  driver_->Steady().Advance(30s);
  Frame();
  EXPECT_TRUE(Shows("Tab 1 (2)"));
  EXPECT_TRUE(Shows("₦3,000.00")) << "parked totals keep two decimals";
  // The name is cut to its first ten characters, followed by two dots.
  EXPECT_TRUE(Shows("Window tab.. (1)"));
  EXPECT_TRUE(Shows("· Front"));
  EXPECT_TRUE(Shows("· Ada")) << "an e-mail's part before the @";
  EXPECT_TRUE(Shows("Tab 3 (1)")) << "a customer's tab takes a number too";
  int cashiers = 0, closes = 0;
  for (const toolkit::DrawnItem& item : driver_->Record().items) {
    if (item.kind == toolkit::DrawnItem::Kind::kText && item.text.starts_with("· ")) ++cashiers;
    EXPECT_NE(item.text, "now") << "no age under a minute";
  }
  for (const auto& area : driver_->Record().areas) closes += area.description == "Close tab";
  EXPECT_EQ(cashiers, 2) << "no cashier part for an empty cashier";
  EXPECT_EQ(closes, 3);
  const components::Palette& palette = components::P(Theme());
  EXPECT_EQ(Colour("Tab 1 (2)"), palette.TextSecondary);
  EXPECT_EQ(ChipBackground("Tab 1 (2)"), std::pair(palette.Border, palette.SurfaceSubtle));
}

TEST_F(TabBarTest, FromAnHourOnATabTurnsRed) {
  Park(1, "front desk");
  driver_->Steady().Advance(59min);
  Frame();
  const components::Palette& palette = components::P(Theme());
  EXPECT_EQ(Colour("59m"), palette.TextTertiary);
  EXPECT_EQ(Colour("Tab 1 (1)"), palette.TextSecondary);
  EXPECT_EQ(Colour("₦1,500.00"), Theme().palette.fg);

  // 59 minutes and 1 more make exactly one hour, so this checks that the limit itself already
  // counts as old.
  driver_->Steady().Advance(1min);
  Frame();
  EXPECT_FALSE(Shows("60m"));
  EXPECT_EQ(Colour("1h"), components::MulAlpha(components::StatusDanger, 170));
  EXPECT_EQ(Colour("Tab 1 (1)"), components::StatusDanger);
  EXPECT_EQ(Colour("₦1,500.00"), components::StatusDanger);
  EXPECT_EQ(ChipBackground("Tab 1 (1)"), std::pair(components::MulAlpha(components::StatusDanger, 102),
                                                   components::MulAlpha(components::StatusDanger, 8)));
}

TEST_F(TabBarTest, APendingCancellationShowsAndKeepsTheTabParked) {
  const std::string tabID = Park(2, "front desk");
  PendCancellation(tabID);
  Frame();
  const std::string name = "Tab 1 · Cancel pending approval";
  EXPECT_EQ(Colour(name), components::WarningColors(Theme()).Foreground);
  // The chip's clickable exists because the frame above has drawn the bar; before that the probe
  // would return null.
  Hover(Probe::TabChip(*panel_, tabID));
  EXPECT_EQ(Colour(name), components::BrandPrimary);
  EXPECT_EQ(ChipBackground(name).first, components::BrandPrimary);
  // The pointer stays where it is, so the chip is now old, pending and hovered at once.
  driver_->Steady().Advance(1h);
  Frame();
  EXPECT_EQ(Colour(name), components::StatusDanger) << "hovered and old";
  EXPECT_EQ(ChipBackground(name), std::pair(components::StatusDanger, components::RowHoverBg(Theme())));
  driver_->Move({0, 0});
  Frame();
  EXPECT_EQ(Colour(name), components::WarningColors(Theme()).Foreground) << "old, the warning tone still";

  // The click is refused: it flashes a message, and the tab stays parked instead of moving into
  // the cart.
  ClickArea(Probe::TabChip(*panel_, tabID));
  Frame();
  EXPECT_EQ(Probe::ActionFlash(*panel_), "Cancel pending approval for Tab 1");
  EXPECT_TRUE(Cart().IsEmpty());
  ASSERT_EQ(Tabs().size(), 1u);
  EXPECT_EQ(Tabs()[0].ID, tabID);
}

TEST_F(TabBarTest, SwitchingTabsPrunesTheirClickables) {
  const std::string first = Park(2, "front desk");
  const std::string second = Park(1, "front desk");
  Frame();
  EXPECT_EQ(Probe::TabClickables(*panel_), (Counts{2, 2}));

  ClickArea(Probe::TabChip(*panel_, first));
  Frame();
  EXPECT_EQ(Cart().ItemCount(), 2u) << "the tab is back in the cart";
  EXPECT_EQ(Probe::LinePools(*panel_), 2u);
  EXPECT_EQ(Probe::TabClickables(*panel_), (Counts{1, 1}));
  // Null means that the entry itself has left the map, not just that the chip is undrawn.
  EXPECT_EQ(Probe::TabChip(*panel_, first), nullptr);

  // A cart with lines is parked as a tab of its own on the way.
  ClickArea(Probe::TabChip(*panel_, second));
  Frame();
  EXPECT_EQ(Cart().ItemCount(), 1u);
  ASSERT_EQ(Tabs().size(), 1u);
  // The first sale, with its two lines, was parked again under a new number; 1 and 2 are not given
  // out again.
  EXPECT_TRUE(Shows("Tab 3 (2)"));

  // Removed through the manager without a click, which leaves the bar empty while the second tab's
  // sale is in the cart.
  module_->DraftTabs()->Remove(Tabs()[0].ID);
  Frame();
  EXPECT_FALSE(Shows("Tab 3 (2)"));
  EXPECT_EQ(Probe::TabClickables(*panel_), (Counts{1, 1}))
      << "without tabs the bar is not drawn and prunes nothing";
}

// A chip's pending state follows the void engine without input.
TEST_F(TabBarTest, AChangeOfTheVoidsAsksForAFrame) {
  // Counted before the publishing, so that requests made while the screen opened do not pass for
  // the one expected.
  const int before = driver_->RedrawRequests();
  ASSERT_TRUE(events::Publish(*bus_, ctx_, checkout::kVoidsChanged));
  // Waits in steps of 10 ms, for about 5 s at the least before giving up, and stops as soon as a
  // request arrives. No frame is drawn meanwhile, so the request cannot come from drawing.
  for (int i = 0; i < 500 && driver_->RedrawRequests() == before; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_GT(driver_->RedrawRequests(), before);
}

}  // namespace
}  // namespace qb::register_panel
