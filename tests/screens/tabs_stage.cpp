/*
 * Stages parked sales and tab voids on a fake clock and shoots the saved tabs screen that lists
 * them. New builds the checkout stage and the panel, lets stageTabs fill in the scene's data, and
 * only then registers the panel with the app. Shoot hands reachView to the checkout stage as a
 * callback, which clicks a delete button where the scene needs one. The clicks go through the
 * headless driver but act on the same panel object the app has registered.
 */
#include "tests/screens/tabs_stage.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "internal/modules/checkout/cart/cart.h"
#include "internal/modules/checkout/module.h"
#include "internal/modules/checkout/tabs/draft_tab_manager.h"
#include "internal/modules/checkout/voids/records/void_record.h"
#include "internal/ui/panels/tabs/saved_tabs_panel.h"
#include "internal/ui/toolkit/testing/headless.h"
#include "tests/screens/checkout_stage.h"

namespace qb::screens {

namespace {

using namespace std::chrono_literals;

constexpr toolkit::Point kSize{1280, 800};

constexpr TabsScene kTabsScenes[] = {
    {"tabs-empty", TabsView::kEmpty},         {"tabs-one", TabsView::kOne},
    {"tabs-several", TabsView::kSeveral},     {"tabs-old", TabsView::kOld},
    {"tabs-sent", TabsView::kSent},           {"tabs-pending", TabsView::kPending},
    {"tabs-flash", TabsView::kFlash},         {"tabs-void-card", TabsView::kVoidCard},
    {"tabs-void-dialog", TabsView::kVoidDialog},
};

// A parked sale: its lines from the menu below, whether the kitchen has it
// and the customer it is named after.
struct Parked {
  int lines = 1;
  bool sent = false;
  std::optional<std::string> customer;
};

// park takes items from the top of this list, so the order here decides what a sale holds.
const checkout::SearchResult kMenu[] = {
    {.PublicID = "jollof", .Name = "Jollof rice", .Price = "3500", .Currency = "NGN"},
    {.PublicID = "suya", .Name = "Suya", .Price = "2500", .Currency = "NGN"},
    {.PublicID = "chapman", .Name = "Chapman", .Price = "1800", .Currency = "NGN"},
    {.PublicID = "plantain", .Name = "Fried plantain", .Price = "1200", .Currency = "NGN"},
    {.PublicID = "pepper-soup", .Name = "Pepper soup", .Price = "4200", .Currency = "NGN"},
};

}  // namespace

// The panel is built from the base's module and host, so it is declared after the base and
// destroyed before it.
struct TabsStage::Parts {
  std::unique_ptr<CheckoutStage> base;
  std::shared_ptr<tabs_panel::SavedTabsPanel> panel;

  // Fills the module's cart, parks it and returns the new tab's ID, which a void record needs to
  // refer to that tab. With lines = 4 the cart gets jollof, suya, chapman and plantain; past five
  // the modulo starts the menu again.
  std::string park(const Parked& sale) {
    checkout::Cart& cart = *base->module->Cart();
    for (int i = 0; i < sale.lines; ++i) cart.AddItem(kMenu[i % std::size(kMenu)]);
    if (sale.customer) cart.SetCustomer(checkout::Customer{.ID = "c1", .Name = *sale.customer});
    (void)cart.StationReference();
    // Set for unsent sales too, so that the flag cannot carry over from the sale before.
    cart.SetStationFired(sale.sent);
    return base->module->DraftTabs()->ParkCurrent(cart);
  }
  // Both timestamps take the clock's present time, so a call after an Advance dates the void later
  // than the parking. The phase is the same for each record; the status passed in is what sets
  // scenes apart.
  checkout::VoidRecord tabVoid(std::string id, std::string label, std::string tabID, std::string status) const {
    checkout::VoidRecord record;
    record.ClientRequestID = std::move(id);
    record.Kind = std::string(checkout::kVoidKindTab);
    record.OrderNumber = std::move(label);
    record.TabID = std::move(tabID);
    record.Phase = std::string(checkout::kPhaseSynced);
    record.Status = std::move(status);
    record.CreatedAt = record.UpdatedAt = base->stage->Clock().Now();
    return record;
  }
};

std::span<const TabsScene> TabsScenes() { return kTabsScenes; }

TabsStage::TabsStage() : parts_(std::make_unique<Parts>()) {}

// The window and the shell first: they draw with the rest.
TabsStage::~TabsStage() { parts_->base->stage.reset(); }

// The base is checked before a TabsStage exists, because the destructor reaches through
// parts_->base and would crash on a null one. Once the base is set, a failure in stageTabs can
// return early and still clean up.
Result<std::unique_ptr<TabsStage>> TabsStage::New(const TabsScene& scene, const StageLook& look) {
  auto base = CheckoutStage::New(kSize, look, false);
  if (!base) return Fail(base.error());
  std::unique_ptr<TabsStage> tabs(new TabsStage());
  tabs->scene_ = scene;
  Parts& parts = *tabs->parts_;
  parts.base = std::move(*base);
  parts.panel = tabs_panel::NewSavedTabsPanel(parts.base->module, parts.base->Host(), logging::Discard());
  if (auto staged = tabs->stageTabs(); !staged) return Fail(Wrap(staged.error(), std::string(scene.name)));
  parts.base->stage->App().RegisterPanel(parts.panel);
  return tabs;
}

// A tab's age is the sum of the advances that follow its park call, so moving a call or an advance
// changes the ages shown.
Status TabsStage::stageTabs() {
  Parts& p = *parts_;
  clock::FakeClock& clock = p.base->stage->Clock();
  switch (scene_.view) {
    case TabsView::kEmpty:
      return Ok();
    case TabsView::kOne:
    case TabsView::kFlash:
      p.park({.lines = 3});
      clock.Advance(2min);
      return Ok();
    // When this returns, the tabs are 65 min 20 s, 17 min 20 s, 4 min 20 s and 20 s old, in the
    // order parked.
    case TabsView::kSeveral:
      p.park({.lines = 5, .sent = true});
      clock.Advance(48min);
      p.park({.lines = 2, .customer = "Window table 12"});
      clock.Advance(13min);
      p.park({.lines = 1});
      clock.Advance(4min);
      p.park({.lines = 4, .sent = true});
      clock.Advance(20s);
      return Ok();
    case TabsView::kOld:
      p.park({.lines = 4, .sent = true});
      clock.Advance(65min);
      p.park({.lines = 2});
      clock.Advance(1min);
      return Ok();
    // For the void dialog, the sent tab's delete button has to be recorded before the other's,
    // since reachView clicks the first one it finds.
    case TabsView::kSent:
    case TabsView::kVoidDialog:
      p.park({.lines = 3, .sent = true});
      p.park({.lines = 1});
      clock.Advance(7min);
      return Ok();
    case TabsView::kPending: {
      // The ID is kept so that the void below names this very tab.
      const std::string pending = p.park({.lines = 2, .sent = true, .customer = "Window table 12"});
      p.park({.lines = 1});
      clock.Advance(9min);
      return p.base->RestoreVoids({p.tabVoid("gallery-pending", "Window table 12", pending, "pending_approval")});
    }
    case TabsView::kVoidCard:
      p.park({.lines = 2});
      clock.Advance(3min);
      return p.base->RestoreVoids({p.tabVoid("gallery-cancelled", "Tab 7", "tab-7-1735689600000", "completed")});
  }
  return Ok();
}

// Views that need no click return before a frame is drawn. For the others, one frame records where
// the buttons are and a second lets the panel act on the click.
Status TabsStage::reachView() {
  if (scene_.view != TabsView::kFlash && scene_.view != TabsView::kVoidDialog) return Ok();
  Parts& p = *parts_;
  toolkit::testing::Headless& driver = *p.base->driver;
  auto frame = [&]() -> Status {
    auto drawn = driver.Frame([&](toolkit::Context& ctx) { p.panel->Layout(ctx, driver.theme()); });
    if (!drawn) return Fail(drawn.error());
    return Ok();
  };
  if (auto drawn = frame(); !drawn) return drawn;
  // The first tab's delete: armed for one the kitchen never got, the
  // cancel dialog for one it has.
  for (const toolkit::RecordedArea& area : driver.Record().areas) {
    if (area.description != "Delete saved tab") continue;
    // Clicks the middle of the area: x from 100 to 140 gives 120. Returning straight after leaves
    // the other tabs' buttons alone.
    driver.Click({(area.rect.x0 + area.rect.x1) / 2, (area.rect.y0 + area.rect.y1) / 2});
    return frame();
  }
  // Failing here keeps a scene from being shot as though its click had happened.
  return Fail("no delete button");
}

Result<print::Image> TabsStage::Shoot(bool dark) {
  return parts_->base->Shoot(dark, "saved_tabs", scene_.name, [&] { return reachView(); });
}

}  // namespace qb::screens
