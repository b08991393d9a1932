/*
 * Drives the saved tabs screen through a test window and clock, with a scripted server behind the
 * cancel requests. A test parks carts through the module's cart and tab manager, draws a frame so
 * that the rows' clickables exist, taps one, and then reads the drawn text, the flash line, the
 * parked list or the stored rows. Clicks act in the frame drawn after them, and the dialog's
 * background work waits in a held queue until a test runs it. The tests cover what rows show,
 * restoring, deleting, cancelling, cards, flash timing and the upkeep of the clickables.
 */
#include "internal/ui/panels/tabs/saved_tabs_panel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "internal/modules/checkout/cart/cart.h"
#include "internal/modules/checkout/tabs/draft_tab_manager.h"
#include "internal/modules/checkout/voids/requests/void_manager.h"
#include "internal/ui/components/color.h"
#include "internal/ui/components/palette.h"
#include "internal/ui/components/tones.h"
#include "internal/ui/panels/register/testing/recording_payment_flow.h"
#include "internal/ui/panels/register/testing/register_fixture.h"
#include "internal/ui/panels/register/voids/testing/void_probe.h"

namespace qb::tabs_panel {

// The screen's clickables and dialog, for the tests that tap them.
struct SavedTabsPanelProbe {
  static toolkit::Clickable* Restore(SavedTabsPanel& p, std::string_view id) { return find(p.restoreBtns_, id); }
  static toolkit::Clickable* Delete(SavedTabsPanel& p, std::string_view id) { return find(p.deleteBtns_, id); }
  // The tab ids of each map.
  static std::pair<std::set<std::string>, std::set<std::string>> Keys(const SavedTabsPanel& p) {
    std::pair<std::set<std::string>, std::set<std::string>> keys;
    for (const auto& entry : p.restoreBtns_) keys.first.insert(entry.first);
    for (const auto& entry : p.deleteBtns_) keys.second.insert(entry.first);
    return keys;
  }
  static register_panel::voidDialog& Dialog(SavedTabsPanel& p) { return *p.dialog_; }

 private:
  // The maps compare with std::less<>, so a string_view is looked up without building a string.
  // Null means the last frame left no clickable for that id, which Tap turns into a failure.
  static toolkit::Clickable* find(std::map<std::string, toolkit::Clickable, std::less<>>& map, std::string_view id) {
    auto at = map.find(id);
    return at == map.end() ? nullptr : &at->second;
  }
};

namespace {

using namespace std::chrono_literals;
using connect::testing::Json;
using ::testing::ElementsAre;
using Tabs = SavedTabsPanelProbe;
using register_panel::testing::Probe;
using Dialog = register_panel::VoidDialogProbe;

constexpr const char* kTabVoidPath = "/v1/api/orders/42/tab-voids/";

// What a tab holds when it is parked.
struct Sale {
  int lines = 1;
  bool fired = false;
  // Whether the cart asks for its station reference before parking. A fired tab without one is
  // deleted by two taps; with one it opens the cancel dialog.
  bool reference = true;
};

class SavedTabsTest : public register_panel::testing::RegisterTest {
 protected:
  void SetUp() override {
    RegisterTest::SetUp();
    Open({.idle = true});
    // The dialog's work goes to held_ and stays there until RunHeld, so a test decides when a
    // request runs.
    tabs_ = NewSavedTabsPanel(module_, {.window = driver_.get(), .tasks = &held_, .clock = &driver_->Steady()},
                              log_.Logger());
    tabs_->OnNavigate = [this](std::string_view id) { navigated_.emplace_back(id); };
    tabs_->RegisterPaying = [this] { return panel_->Paying(); };
  }
  void TearDown() override {
    // The panel goes first because it keeps references to the driver's window and clock.
    tabs_.reset();
    RegisterTest::TearDown();
  }

  checkout::Cart& Cart() { return *module_->Cart(); }
  std::vector<checkout::DraftTab> Parked() { return module_->DraftTabs()->Tabs(); }
  std::vector<std::string> ParkedLabels() {
    std::vector<std::string> labels;
    for (const checkout::DraftTab& tab : Parked()) labels.push_back(tab.Label);
    return labels;
  }
  int StoredRows(std::string_view id) {
    // Starts at -1, so a query that fails cannot pass for a count of 0.
    int rows = -1;
    EXPECT_TRUE(db_->QueryRow(ctx_, "SELECT COUNT(*) FROM draft_tabs WHERE id = ?", std::string(id)).Scan(rows));
    return rows;
  }
  // Rings the sale up and parks it; the tab as listed.
  checkout::DraftTab Park(Sale sale = {}) {
    for (int i = 0; i < sale.lines; ++i) {
      // Ids run d0, d1 and so on, which keeps the lines apart in the cart and tells a parked sale
      // from the "walk-in" and "paying" items.
      Cart().AddItem({.PublicID = "d" + std::to_string(i), .Name = "Dish", .Price = "1500", .Currency = "NGN"});
    }
    if (sale.reference) (void)Cart().StationReference();
    Cart().SetStationFired(sale.fired);
    const std::string id = module_->DraftTabs()->ParkCurrent(Cart());
    for (const checkout::DraftTab& tab : Parked()) {
      if (tab.ID == id) return tab;
    }
    ADD_FAILURE() << "not parked";
    return {};
  }
  // The screen's wall time `age` after the tab was parked.
  void Age(const checkout::DraftTab& tab, clock::SystemTime::duration age) {
    // Counts from the tab's own creation time, so the age is exact whatever the clock read before.
    driver_->Steady().Set(tab.CreatedAt + age);
  }
  void Draw() {
    auto drawn = driver_->Frame([&](toolkit::Context& ctx) { tabs_->Layout(ctx, driver_->theme()); });
    ASSERT_TRUE(drawn) << drawn.error().Message();
  }
  // Taps a control of the frame drawn last and draws the frame that takes it.
  void Tap(const toolkit::Clickable* button) {
    ASSERT_NE(button, nullptr);
    ClickArea(button);
    // The screen reads clicks while laying out, so the tap has no effect until this frame.
    Draw();
  }
  void TapRow(const checkout::DraftTab& tab) {
    // Gives a newly parked tab its clickable and its place on screen before the tap.
    Draw();
    Tap(Tabs::Restore(*tabs_, tab.ID));
  }
  void TapDelete(const checkout::DraftTab& tab) {
    Draw();
    Tap(Tabs::Delete(*tabs_, tab.ID));
  }
  // Runs the held work and draws the frame that shows it.
  void RunHeld() {
    // A task may queue another, so the queue is emptied in rounds; ten at most, so work that keeps
    // queuing itself cannot hang the test.
    for (int round = 0; round < 10; ++round) {
      std::vector<clock::Task> work = held_.Take();
      if (work.empty()) break;
      for (clock::Task& task : work) task();
    }
    Draw();
  }
  // A reason picked and the two taps of confirm.
  void ConfirmCancel() {
    register_panel::voidDialog& dialog = Tabs::Dialog(*tabs_);
    Tap(&Dialog::Reason(dialog, "wrong_items"));
    Tap(&Dialog::Confirm(dialog));
    Tap(&Dialog::Confirm(dialog));
    // Confirming queued the request on held_; its answer reaches the dialog and the flash only
    // here.
    RunHeld();
  }
  toolkit::Color Colour(std::string_view text) {
    const toolkit::DrawnItem* item = DrawnText(text);
    EXPECT_NE(item, nullptr) << text;
    return item == nullptr ? toolkit::Color{} : item->color;
  }
  // Whether a fill of `colour` lies under the text.
  bool FilledUnder(std::string_view text, toolkit::Color colour) {
    const toolkit::DrawnItem* label = DrawnText(text);
    if (label == nullptr) return false;
    const auto& items = driver_->Record().items;
    return std::any_of(items.begin(), items.end(), [&](const toolkit::DrawnItem& item) {
      return item.kind == toolkit::DrawnItem::Kind::kFill && item.color == colour &&
             item.rect.Contains({label->rect.x0, label->rect.y0});
    });
  }
  // The 8 dp round dots of a colour.
  int Dots(toolkit::Color colour) {
    const auto& items = driver_->Record().items;
    return static_cast<int>(std::count_if(items.begin(), items.end(), [&](const toolkit::DrawnItem& item) {
      return item.kind == toolkit::DrawnItem::Kind::kRoundedFill && item.color == colour &&
             item.rect.x1 - item.rect.x0 == 8 && item.rect.y1 - item.rect.y0 == 8;
    }));
  }
  void Hover(const void* owner) {
    for (const auto& area : driver_->Record().areas) {
      if (area.owner == owner) driver_->Move({area.rect.x0 + 40, (area.rect.y0 + area.rect.y1) / 2});
    }
    Draw();
  }

  std::shared_ptr<SavedTabsPanel> tabs_;
  std::vector<std::string> navigated_;
};

TEST_F(SavedTabsTest, TheHeaderCountsTheTabsAndAnEmptyListSaysSo) {
  Draw();
  EXPECT_TRUE(Shows("Open Tabs"));
  EXPECT_TRUE(Shows("No open tabs"));
  EXPECT_TRUE(Shows("Parked carts will appear here"));
  EXPECT_FALSE(Shows("0 tabs"));
  Park();
  Draw();
  EXPECT_TRUE(Shows("1 tabs"));
  EXPECT_FALSE(Shows("No open tabs"));
  Park();
  Park();
  Draw();
  EXPECT_TRUE(Shows("3 tabs"));
  EXPECT_EQ(Colour("3 tabs"), components::BrandPrimary);
}

// Ages round down to whole minutes or hours: 3599 s holds 59 full minutes and stays plain, while
// 3600 s reads "1h ago" and turns red. 2 h 59 min is still "2h ago".
TEST_F(SavedTabsTest, ARowShowsItsSaleAndItsAgeAndTurnsRedAtAnHour) {
  struct Case {
    const char* name;
    clock::SystemTime::duration age;
    std::string shown;
    bool old;
  };
  const Case cases[] = {
      {"59 s", 59s, "now", false},          {"a minute", 60s, "1m ago", false}, {"5 min", 5min, "5m ago", false},
      {"just below the hour", 3599s, "59m ago", false}, {"exactly an hour", 1h, "1h ago", true},
      {"two hours", 2h + 59min, "2h ago", true},
  };
  const checkout::DraftTab tab = Park({.lines = 2, .fired = true});
  const components::Palette& palette = components::P(driver_->theme());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Age(tab, c.age);
    Draw();
    // The pointer rests on the row in every case, so the fill checks can tell the hover shade from
    // the red tint that takes its place on an old tab.
    Hover(Tabs::Restore(*tabs_, tab.ID));
    EXPECT_TRUE(Shows(tab.Label));
    EXPECT_EQ(RowValue(tab.Label), "₦3,000.00");
    EXPECT_TRUE(Shows("2 items · Sent to kitchen"));
    EXPECT_EQ(RowValue("2 items · Sent to kitchen"), c.shown);
    EXPECT_EQ(Dots(components::StatusDanger), c.old ? 1 : 0);
    EXPECT_EQ(Colour(tab.Label), c.old ? components::StatusDanger : driver_->theme().palette.fg);
    EXPECT_EQ(Colour("₦3,000.00"), c.old ? components::StatusDanger : driver_->theme().palette.fg);
    EXPECT_EQ(Colour(c.shown), c.old ? components::MulAlpha(components::StatusDanger, 170) : palette.TextTertiary);
    EXPECT_EQ(FilledUnder(tab.Label, components::MulAlpha(components::StatusDanger, 8)), c.old);
    EXPECT_EQ(FilledUnder(tab.Label, components::RowHoverBg(driver_->theme())), !c.old) << "hover only when not old";
  }
  Age(tab, 0s);
  Park({.lines = 1, .fired = false});
  Draw();
  EXPECT_TRUE(Shows("1 items")) << "entries, and no kitchen mark for a tab never sent";
}

// Three sales are in play: two parked and a walk-in in the register. Restoring the first takes it
// off the list and out of the table, and the walk-in is parked behind the second, so two tabs
// remain: second, walk-in.
TEST_F(SavedTabsTest, ARestoredTabBecomesTheRegisterCartAndTheRegisterShows) {
  const checkout::DraftTab first = Park({.lines = 3});
  const checkout::DraftTab second = Park({.lines = 1});
  Cart().AddItem({.PublicID = "walk-in", .Name = "Tea", .Price = "300", .Currency = "NGN"});
  TapRow(first);
  EXPECT_EQ(Cart().ItemCount(), 3u);
  EXPECT_EQ(StoredRows(first.ID), 0);
  const std::vector<checkout::DraftTab> parked = Parked();
  ASSERT_EQ(parked.size(), 2u);
  EXPECT_EQ(parked[0].ID, second.ID);
  EXPECT_EQ(parked[1].Snapshot.Items.size(), 1u) << "the walk-in sale, parked at the end";
  EXPECT_EQ(parked[1].Snapshot.Items[0].ProductID, "walk-in");
  EXPECT_EQ(StoredRows(parked[1].ID), 1);
  EXPECT_THAT(navigated_, ElementsAre("checkout"));
}

// The cancel is requested straight from the void manager, so the screen learns of it only by
// asking whether the tab is pending. Neither button may act then: the row click flashes and the
// delete opens no dialog.
TEST_F(SavedTabsTest, ATabWithACancelPendingFlashesAndLeavesTheCart) {
  server_->Script("POST", kTabVoidPath, {Json(200, R"({"void":{"id":"v-9","status":"pending_approval"}})")});
  const checkout::DraftTab sent = Park({.fired = true});
  ASSERT_TRUE(module_->Voids()->RequestTabVoid(ctx_, "wrong_items", "", sent).Outcome);
  Draw();
  EXPECT_TRUE(Shows("Cancel pending approval")) << "on the row";
  EXPECT_FALSE(Shows("1 items · Sent to kitchen"));
  TapRow(sent);
  EXPECT_TRUE(Cart().IsEmpty());
  EXPECT_EQ(Parked().size(), 1u);
  EXPECT_TRUE(navigated_.empty());
  EXPECT_EQ(tabs_->flashLine(), "Cancel pending approval for " + sent.Label);
  // The flash was set while the page was laid out, after the banner's place in the same frame, so
  // the banner needs one more frame to show.
  Draw();
  EXPECT_TRUE(Shows("Cancel pending approval for " + sent.Label));
  TapDelete(sent);
  EXPECT_EQ(Parked().size(), 1u);
  EXPECT_FALSE(Tabs::Dialog(*tabs_).IsOpen());
}

// A restore then would swap the cart being paid for; the row shows the payment.
TEST_F(SavedTabsTest, WhileTheRegisterIsPayingARowOnlyShowsTheRegister) {
  const checkout::DraftTab tab = Park({.lines = 2});
  Cart().AddItem({.PublicID = "paying", .Name = "Tea", .Price = "300", .Currency = "NGN"});
  // The register has to be drawn before its pay button has a place to click; the frame after the
  // click opens the wizard.
  Frame();
  ClickArea(&Probe::PayButton(*panel_));
  Frame();
  ASSERT_TRUE(Probe::PaymentFlowOf(*panel_).active()) << "the wizard is open";
  TapRow(tab);
  EXPECT_THAT(navigated_, ElementsAre("checkout"));
  EXPECT_EQ(Cart().Items()[0].ProductID, "paying");
  EXPECT_EQ(StoredRows(tab.ID), 1);

  // A hidden scan checkout does not count as paying. The held sheet keeps the "paying" cart and
  // the stored tab; the hidden one lets the restore through, so the cart starts with d0 and the
  // stored count drops to 0. The hidden case runs last because it uses up the tab.
  struct Case {
    const char* name;
    bool hidden;
  };
  for (const Case c : {Case{"a scan checkout held", false}, Case{"a scan checkout hidden", true}}) {
    SCOPED_TRACE(c.name);
    navigated_.clear();
    auto calls = std::make_shared<register_panel::testing::PaymentFlowCalls>();
    calls->sheet = payment_panel::AppPaymentSheet{.hidden = c.hidden};
    Probe::UsePaymentFlow(*panel_, std::make_unique<register_panel::testing::RecordingPaymentFlow>(calls));
    TapRow(tab);
    EXPECT_THAT(navigated_, ElementsAre("checkout"));
    EXPECT_EQ(Cart().Items()[0].ProductID, c.hidden ? "d0" : "paying");
    EXPECT_EQ(StoredRows(tab.ID), c.hidden ? 0 : 1);
  }
}

// Follows the one arm the screen holds. It is set on a, has run out at 4.1 s and is set again; the
// tap on b moves it, so a's next tap only arms and the one after it deletes.
TEST_F(SavedTabsTest, DeleteTakesASecondTapWithinFourSeconds) {
  const checkout::DraftTab a = Park({.reference = false});
  const checkout::DraftTab b = Park();
  TapDelete(a);
  EXPECT_EQ(tabs_->flashLine(), "Tap delete again to remove " + a.Label);
  EXPECT_TRUE(navigated_.empty()) << "the delete is not a row click";
  driver_->Steady().Advance(4100ms);
  TapDelete(a);
  EXPECT_EQ(Parked().size(), 2u) << "the arm ran out: armed again";
  TapDelete(b);
  EXPECT_EQ(tabs_->flashLine(), "Tap delete again to remove " + b.Label);
  TapDelete(a);
  EXPECT_EQ(Parked().size(), 2u) << "arming b moved the arm off a";
  TapDelete(a);
  EXPECT_EQ(tabs_->flashLine(), a.Label + " deleted");
  EXPECT_THAT(ParkedLabels(), ElementsAre(b.Label));
  EXPECT_EQ(StoredRows(a.ID), 0);

  // Fired without a station reference, this tab skips the cancel dialog and takes the two-tap
  // path, with a flash that adds the warning about the kitchen.
  const checkout::DraftTab blind = Park({.fired = true, .reference = false});
  TapDelete(blind);
  EXPECT_EQ(tabs_->flashLine(),
            "Tap delete again to remove " + blind.Label + ". Tell the kitchen: it gets no cancel ticket.");
  TapDelete(blind);
  EXPECT_THAT(ParkedLabels(), ElementsAre(b.Label));
}

TEST_F(SavedTabsTest, ATabTheKitchenHasOpensTheDialogAndRowsWaitForIt) {
  const checkout::DraftTab sent = Park({.lines = 2, .fired = true});
  const checkout::DraftTab other = Park();
  const std::string flashBefore = tabs_->flashLine();
  TapDelete(sent);
  ASSERT_TRUE(Tabs::Dialog(*tabs_).IsOpen());
  EXPECT_TRUE(Shows("Cancel tab · " + sent.Label));
  EXPECT_TRUE(Shows("This will cancel " + sent.Label + " (₦3,000.00)."));
  EXPECT_TRUE(Shows("The kitchen gets a CANCELLED ticket once it is done."));
  EXPECT_EQ(tabs_->flashLine(), flashBefore) << "no flash of its own";
  EXPECT_EQ(Parked().size(), 2u);

  // Rows under the dialog: neither restore nor delete acts.
  auto clickUnder = [&](const toolkit::Clickable* button) {
    // Clicks where the row's button was recorded in the last frame, with the dialog open over it.
    // The second frame leaves room for an effect that would show one frame late.
    for (const auto& area : driver_->Record().areas) {
      if (area.owner == button) driver_->Click({(area.rect.x0 + area.rect.x1) / 2, (area.rect.y0 + area.rect.y1) / 2});
    }
    Draw();
    Draw();
  };
  clickUnder(Tabs::Restore(*tabs_, other.ID));
  clickUnder(Tabs::Delete(*tabs_, other.ID));
  EXPECT_TRUE(Tabs::Dialog(*tabs_).IsOpen());
  EXPECT_TRUE(navigated_.empty());
  EXPECT_TRUE(Cart().IsEmpty());
  EXPECT_EQ(tabs_->flashLine(), flashBefore);
  EXPECT_EQ(Parked().size(), 2u);
}

// Each case parks its own tab and scripts one reply. Completed and pending approval both close the
// dialog and speak through the flash; the 400 leaves it open with the server's message, and Keep
// then closes it.
TEST_F(SavedTabsTest, ATabVoidEndsAsTheVoidEngineAnswers) {
  struct Case {
    const char* name;
    fakes::Reply reply;
    bool closes;
    std::function<std::string(const std::string& label)> shown;  // the flash, or the dialog's error
  };
  const std::vector<Case> cases = {
      {"accepted", Json(200, R"({"void":{"id":"v-1","status":"completed"}})"), true,
       [](const std::string& label) { return label + " cancelled"; }},
      {"needing approval", Json(200, R"({"void":{"id":"v-2","status":"pending_approval"}})"), true,
       [](const std::string& label) { return "Cancel pending approval · " + label; }},
      {"refused", Json(400, R"({"message":"Reason not allowed"})"), false,
       [](const std::string&) { return std::string("Reason not allowed"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_->Script("POST", kTabVoidPath, {c.reply});
    const checkout::DraftTab sent = Park({.fired = true});
    TapDelete(sent);
    ASSERT_TRUE(Tabs::Dialog(*tabs_).IsOpen());
    ConfirmCancel();
    EXPECT_EQ(Tabs::Dialog(*tabs_).IsOpen(), !c.closes);
    if (c.closes) {
      EXPECT_EQ(tabs_->flashLine(), c.shown(sent.Label));
    } else {
      EXPECT_TRUE(Shows(c.shown(sent.Label)));
      Tap(&Dialog::Keep(Tabs::Dialog(*tabs_)));
      Draw();
      EXPECT_FALSE(Tabs::Dialog(*tabs_).IsOpen());
    }
  }
}

// Confirming finds the cancel already pending and sends nothing: one reply is scripted and the
// count at the end stays 1. The dialog closes with the same words as for a cancel it asked for
// itself.
TEST_F(SavedTabsTest, ACancelAlreadyUnderWayClosesTheDialogWithItsHeadline) {
  server_->Script("POST", kTabVoidPath, {Json(200, R"({"void":{"id":"v-3","status":"pending_approval"}})")});
  const checkout::DraftTab sent = Park({.fired = true});
  TapDelete(sent);
  ASSERT_TRUE(Tabs::Dialog(*tabs_).IsOpen());
  // The register asked first, while the dialog stood open here.
  ASSERT_TRUE(module_->Voids()->RequestTabVoid(ctx_, "wrong_items", "", sent).Outcome);
  ConfirmCancel();
  EXPECT_FALSE(Tabs::Dialog(*tabs_).IsOpen());
  EXPECT_EQ(tabs_->flashLine(), "Cancel pending approval · " + sent.Label);
  EXPECT_EQ(RequestsTo(kTabVoidPath).size(), 1u);
}

// The replies are handed out in request order, so the first tab is the rejected one. A rejected
// void is over and gets a card; the pending one is kept off the cards and speaks from its row.
TEST_F(SavedTabsTest, CardsShowTheTabVoidsThatAreOverAndRowsTheOnesUnderWay) {
  server_->Script("POST", kTabVoidPath,
                  {Json(200, R"({"void":{"id":"v-4","status":"rejected"}})"),
                   Json(200, R"({"void":{"id":"v-5","status":"pending_approval"}})")});
  const checkout::DraftTab rejected = Park({.fired = true});
  const checkout::DraftTab waiting = Park({.fired = true});
  ASSERT_TRUE(module_->Voids()->RequestTabVoid(ctx_, "wrong_items", "", rejected).Outcome);
  ASSERT_TRUE(module_->Voids()->RequestTabVoid(ctx_, "wrong_items", "", waiting).Outcome);
  Draw();
  EXPECT_TRUE(Shows("Void rejected")) << "the card of the one that is over";
  EXPECT_FALSE(Shows("Cancel pending approval · " + waiting.Label)) << "no card for the one under way";
  EXPECT_TRUE(Shows("Cancel pending approval")) << "its row says it";
}

TEST_F(SavedTabsTest, AFlashGoesFiveSecondsAfterItWasSetWithoutInput) {
  const checkout::DraftTab a = Park();
  const checkout::DraftTab b = Park();
  TapDelete(a);
  Draw();
  ASSERT_TRUE(Shows("Tap delete again to remove " + a.Label));
  driver_->Steady().Advance(3s);
  TapDelete(b);
  Draw();
  ASSERT_TRUE(Shows("Tap delete again to remove " + b.Label));
  auto pump = [&] {
    // Draws a frame only if one is due and says whether it did; a failed frame also reads as none.
    auto drawn = driver_->Pump([&](toolkit::Context& ctx) { tabs_->Layout(ctx, driver_->theme()); });
    EXPECT_TRUE(drawn);
    return drawn && *drawn;
  };
  // The frames due now, and none after them.
  auto rest = [&] {
    // Capped at 20, so a screen that asks for a new frame each time cannot loop for ever.
    for (int i = 0; i < 20 && pump(); ++i) {
    }
  };
  rest();
  // 5.1 s after the first flash the second still shows, for its own 5 s.
  driver_->Steady().Advance(2100ms);
  (void)pump();
  EXPECT_EQ(tabs_->flashLine(), "Tap delete again to remove " + b.Label);
  driver_->Steady().Advance(2900ms);
  rest();
  Draw();
  EXPECT_TRUE(Shows("Tap delete again to remove " + b.Label)) << "5 s after it was set";
  // Taken once no frame is due, so a rise after the advance comes from the timer.
  const int redraws = driver_->RedrawRequests();
  driver_->Steady().Advance(200ms);
  EXPECT_GT(driver_->RedrawRequests(), redraws) << "the timer asked for a frame";
  EXPECT_TRUE(pump());
  EXPECT_FALSE(Shows("Tap delete again to remove " + b.Label));
  EXPECT_EQ(tabs_->flashLine(), "");
}

TEST_F(SavedTabsTest, TheClickablesAreExactlyThoseOfTheListedTabs) {
  const checkout::DraftTab a = Park();
  const checkout::DraftTab b = Park();
  const checkout::DraftTab c = Park();
  // Both maps must hold the same ids, no fewer and no more: a leftover would be a clickable for a
  // tab that is gone.
  auto expect = [&](std::set<std::string> ids) {
    const auto [restore, remove] = Tabs::Keys(*tabs_);
    EXPECT_EQ(restore, ids);
    EXPECT_EQ(remove, ids);
  };
  Draw();
  expect({a.ID, b.ID, c.ID});
  // Removed without a tap on the screen; the next frame finds three clickables for two tabs and
  // drops b's.
  module_->DraftTabs()->Remove(b.ID);
  Draw();
  expect({a.ID, c.ID});
  // The cart is empty, so restoring a parks nothing in its place and c alone is left.
  TapRow(a);
  // The frame of the click listed a still; the next one no longer does.
  Draw();
  expect({c.ID});
}

}  // namespace
}  // namespace qb::tabs_panel
