/*
 * Draws the screen of parked carts and acts on the taps it gets. Each frame puts the flash banner,
 * the void cards and the page under a dialog layer; the page takes a fresh list of tabs, gives
 * each its two clickables, handles their clicks, drops the clickables of tabs that went, then
 * draws. A row click ends in restore, a delete click in the two-tap flow or the cancel dialog. The
 * flash's text, deadline and timer share one mutex because other threads may set them.
 */
#include "internal/ui/panels/tabs/saved_tabs_panel.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "internal/modules/auth/module.h"
#include "internal/modules/checkout/cart/cart.h"
#include "internal/modules/checkout/module.h"
#include "internal/modules/checkout/tabs/draft_tab_manager.h"
#include "internal/modules/checkout/voids/requests/void_manager.h"
#include "internal/ui/components/feedback/notices.h"
#include "internal/ui/panels/sale_texts/cart_label.h"
#include "internal/ui/toolkit/layout/layout.h"

namespace qb::tabs_panel {
namespace {

using namespace std::chrono_literals;

constexpr clock::Duration kFlashShown = 5s;
// Just after the flash runs out, so that the frame it asks for no longer shows it.
constexpr clock::Duration kFlashRedraw = 5100ms;

// The cards keep the tab voids that are over; one under way shows on its row.
bool finishedTabVoid(const checkout::VoidRecord& record) {
  return record.Kind == checkout::kVoidKindTab && !record.TabPending();
}

// The signed-in store's currency; empty without one.
std::string storeCurrency(const checkout::Module& module) {
  const std::shared_ptr<auth::Module>& auth = module.Auth();
  if (!auth) return "";
  const std::optional<auth::StoreInfo> store = auth->State()->Store();
  return store ? store->Currency : "";
}

}  // namespace

// Keeps references to the host's window and clock, so both pointers must be set and must outlive
// the panel. The module is shared instead, and the delete flow and void cards hold their own
// shared pointers to it.
SavedTabsPanel::SavedTabsPanel(std::shared_ptr<checkout::Module> module, screen_kit::RegisterHost host,
                               logging::Logger logger)
    : module_(std::move(module)),
      window_(*host.window),
      clock_(*host.clock),
      logger_(std::move(logger)),
      tabDelete_{.tabs = [module = module_] { return module->DraftTabs(); },
                 .voids = [module = module_] { return module->Voids(); },
                 .openDialog = [this](const checkout::DraftTab& tab) { openTabVoid(tab); },
                 .now = [&clock = clock_] { return clock.SteadyNow(); },
                 .armedID = {},
                 .armedUntil = {}} {
  scrollList_.SetAxis(toolkit::Axis::kVertical);
  const register_panel::VoidHost voidHost{
      .window = host.window, .tasks = host.tasks, .clock = host.clock, .logger = logger_, .limits = {}};
  dialog_ = register_panel::newVoidDialog(voidHost);
  voidCards_ = register_panel::newVoidAttention(
      voidHost, [module = module_] { return module->Voids(); }, finishedTabVoid);
}

// The timer handle is copied under the lock but waited on after its release, so the wait does not
// hold up a thread that needs flashMu_. Afterwards no redraw callback is left to call the window.
SavedTabsPanel::~SavedTabsPanel() {
  clock::Timer timer;
  {
    std::lock_guard lock(flashMu_);
    timer = flashTimer_;
  }
  timer.StopAndWait();
}

void SavedTabsPanel::redraw() const { window_.RequestRedraw(); }

void SavedTabsPanel::navigate(std::string_view screenID) const {
  if (OnNavigate) OnNavigate(screenID);
}

// Replaces the text, its deadline and the timer under one lock, so a reader never pairs new text
// with an old deadline. Stopping the previous timer leaves one redraw for the latest flash: set at
// 0 s and again at 3 s, it comes at 8.1 s, not 5.1 s. The timer's callback holds the window, not
// the panel.
void SavedTabsPanel::setFlash(std::string text) {
  {
    std::lock_guard lock(flashMu_);
    flash_ = std::move(text);
    flashTill_ = clock_.SteadyNow() + kFlashShown;
    flashTimer_.Stop();
    flashTimer_ = clock_.AfterFunc(kFlashRedraw, [&window = window_] { window.RequestRedraw(); });
  }
  redraw();
}

std::string SavedTabsPanel::flashLine() const {
  std::lock_guard lock(flashMu_);
  // The text is not cleared on expiry; the deadline alone hides it. The comparison is strict, so
  // at exactly 5 s the flash still shows.
  return clock_.SteadyNow() > flashTill_ ? "" : flash_;
}

bool SavedTabsPanel::tabPending(std::string_view tabID) const {
  const std::shared_ptr<checkout::VoidManager> voids = module_->Voids();
  return voids && voids->TabPending(tabID);
}

void SavedTabsPanel::openTabVoid(const checkout::DraftTab& tab) {
  // The flash outlives neither the screen nor the cancel's task.
  auto flash = [screen = weak_from_this()](std::string text) {
    if (const std::shared_ptr<SavedTabsPanel> self = screen.lock()) self->setFlash(std::move(text));
  };
  // The dialog's tab source returns a copy, as the reference points into a list that lives for one
  // frame.
  register_panel::openTabVoidDialog(
      dialog_, module_, [copy = tab] { return std::optional(copy); }, std::move(flash), tab);
}

// A pending cancel stops the restore before the cart or the shown screen changes. Otherwise the
// register is shown either way, and only the switch depends on whether a payment is under way.
void SavedTabsPanel::restore(const checkout::DraftTab& tab) {
  if (tabPending(tab.ID)) {
    setFlash("Cancel pending approval for " + tab.Label);
    return;
  }
  // The cart under a payment stays; staff see the payment instead.
  if (!RegisterPaying || !RegisterPaying()) (void)module_->DraftTabs()->SwitchTo(*module_->Cart(), tab.ID);
  navigate("checkout");
  redraw();
}

toolkit::Dimensions SavedTabsPanel::Layout(toolkit::Context& ctx, const toolkit::Theme& theme) {
  ctx.constraints.min = ctx.constraints.max;
  auto flash = [&](toolkit::Context& c) {
    const std::string text = flashLine();
    if (text.empty()) return toolkit::Dimensions{};
    return toolkit::Inset{.bottom = 8}.Layout(c, [&](toolkit::Context& b) {
      return components::StatusBanner(b, theme, components::ToneInfo, {.Title = text, .Message = {}, .Trailing = {}});
    });
  };
  auto page = [&](toolkit::Context& c) {
    return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
        c, {toolkit::Rigid(flash), toolkit::Rigid([&](toolkit::Context& v) { return voidCards_->Layout(v, theme); }),
            toolkit::Flexed(1, [&](toolkit::Context& p) { return layoutPage(p, theme); })});
  };
  // The dialog draws nothing while closed; a delete may open it mid-frame.
  return toolkit::Stack{}.Layout(ctx, {toolkit::Stacked(page), toolkit::Expanded([&](toolkit::Context& o) {
                                         return dialog_->Layout(o, theme);
                                       })});
}

toolkit::Dimensions SavedTabsPanel::layoutPage(toolkit::Context& ctx, const toolkit::Theme& theme) {
  // A copy for the whole frame: a tab restored or deleted below is still listed and drawn in this
  // one, and goes on the next.
  const std::vector<checkout::DraftTab> tabs = module_->DraftTabs()->Tabs();
  // Each listed tab's two clickables, in list order; map nodes stay put.
  std::vector<RowButtons> buttons;
  buttons.reserve(tabs.size());
  for (const checkout::DraftTab& tab : tabs) {
    buttons.push_back({.restore = &restoreBtns_.try_emplace(tab.ID).first->second,
                       .remove = &deleteBtns_.try_emplace(tab.ID).first->second});
  }
  // Clicks are handled before the rows are drawn, and not at all while the dialog is open over
  // them.
  if (!dialog_->IsOpen()) {
    for (std::size_t i = 0; i < tabs.size(); ++i) {
      if (buttons[i].restore->Clicked(ctx)) restore(tabs[i]);
    }
    for (std::size_t i = 0; i < tabs.size(); ++i) {
      if (!buttons[i].remove->Clicked(ctx)) continue;
      if (std::string flash = tabDelete_.Request(tabs[i]); !flash.empty()) setFlash(std::move(flash));
      redraw();
    }
  }
  // Every listed tab has its clickables now: more of them means some tab went.
  if (restoreBtns_.size() > tabs.size() || deleteBtns_.size() > tabs.size()) {
    std::unordered_set<std::string_view> listed;
    for (const checkout::DraftTab& tab : tabs) listed.insert(tab.ID);
    auto gone = [&](const auto& entry) { return !listed.contains(entry.first); };
    // Erasing from a map leaves its other nodes in place, so the pointers in buttons to listed
    // tabs still hold when the rows are drawn.
    std::erase_if(restoreBtns_, gone);
    std::erase_if(deleteBtns_, gone);
  }

  const std::string currency = storeCurrency(*module_);
  auto body = [&](toolkit::Context& c) {
    if (tabs.empty()) return layoutEmpty(c, theme);
    return scrollList_.Layout(c, theme, static_cast<int>(tabs.size()), [&](toolkit::Context& r, int i) {
      const auto at = static_cast<std::size_t>(i);
      return layoutTabRow(r, theme, tabs[at], buttons[at], currency);
    });
  };
  return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
      ctx, {toolkit::Rigid([&](toolkit::Context& h) { return layoutHeader(h, theme, tabs.size()); }),
            toolkit::Flexed(1, body)});
}

std::shared_ptr<SavedTabsPanel> NewSavedTabsPanel(std::shared_ptr<checkout::Module> module,
                                                  screen_kit::RegisterHost host, logging::Logger logger) {
  // The panel must be owned by a shared pointer: openTabVoid takes a weak one from it, which would
  // otherwise lock to nothing and lose the flash.
  return std::make_shared<SavedTabsPanel>(std::move(module), host, std::move(logger));
}

}  // namespace qb::tabs_panel
