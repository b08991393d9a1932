/*
 * Keeps the registered panels by ID and makes one of them the active screen. Every move, including
 * the back and forward keys, ends in switchPanelWithHistory, which updates the active ID, sidebar
 * highlight, history and panel in that order. Steps through the history pass record as false, so
 * walking it does not add entries to it. mu_ is held here only around the panel map, while the
 * active ID and the history are touched without it.
 */
#include "internal/modules/auth/sessions/auth_state.h"
#include "internal/ui/shell/navigation/history_keys.h"
#include "internal/ui/shell/navigation/screens.h"
#include "internal/ui/shell/window/app_window.h"

namespace qb::shell {

void AppWindow::RegisterPanel(std::shared_ptr<Panel> panel) {
  // The ID is read before the lock is taken, so the panel's own code does not run under mu_. A
  // second panel with the same ID replaces the first.
  std::string id = panel->ID();
  std::lock_guard lock(mu_);
  panels_.insert_or_assign(std::move(id), std::move(panel));
}

std::vector<std::shared_ptr<Panel>> AppWindow::Panels() {
  std::lock_guard lock(mu_);
  std::vector<std::shared_ptr<Panel>> panels;
  for (const auto& [id, panel] : panels_) panels.push_back(panel);
  return panels;
}

std::shared_ptr<Panel> AppWindow::panel(std::string_view id) {
  std::lock_guard lock(mu_);
  const auto found = panels_.find(id);
  return found == panels_.end() ? nullptr : found->second;
}

void AppWindow::switchPanelWithHistory(std::string_view id, bool record) {
  // The history or a screen's link may still point at the register.
  if (id == kCheckoutScreen.ID && checkoutDenied()) return;
  // Compared before activeID_ is overwritten. Showing the active screen again restarts no slide
  // and reports no screen view, but still refreshes the panel.
  const bool changed = id != activeID_;
  activeID_ = std::string(id);
  if (changed) pageFX_ = {};  // the new screen slides in from its first frame
  // An ID without a sidebar item leaves the previous highlight in place.
  for (std::size_t i = 0; i < sidebar_->Items.size(); ++i) {
    if (sidebar_->Items[i].PanelID == id) {
      sidebar_->ActiveIndex = static_cast<int>(i);
      break;
    }
  }
  if (record) history_.Record(id);
  // panel() returns a copy of the pointer and releases mu_, so Refresh runs unlocked and the panel
  // stays alive meanwhile. An ID with no panel still becomes active.
  if (const std::shared_ptr<Panel> shown = panel(id)) {
    if (changed && signIn_) signIn_->state->Analytics().Screen(id);
    if (auto* refreshable = dynamic_cast<Refreshable*>(shown.get())) refreshable->Refresh();
  }
  host_.RequestRedraw();
}

void AppWindow::handleGlobalKeys(const toolkit::Context& ctx) {
  for (const toolkit::KeyEvent& key : ctx.source.Keys()) {
    switch (HistoryStepFor(key)) {
      case HistoryStep::kBack:
        navigateBack();
        break;
      case HistoryStep::kForward:
        navigateForward();
        break;
      case HistoryStep::kNone:
        break;
    }
  }
}

void AppWindow::navigateBack() {
  if (auto id = history_.Back()) switchPanelWithHistory(*id, false);
}

void AppWindow::navigateForward() {
  if (auto id = history_.Forward()) switchPanelWithHistory(*id, false);
}

}  // namespace qb::shell
