// The register's input of a frame: staged results, the catalogue's clicks,
// the search field's edits and the keyboard shortcuts.
#include "internal/base/text.h"
#include "internal/ui/panels/checkout/checkout_panel.h"

namespace qb::checkout_panel {
namespace {

// A lone "/" that reached no editor is the search shortcut, not typing.
bool onlySearchShortcut(const std::vector<toolkit::InputEvent>& stray) {
  return stray.size() == 1 && stray[0].kind == toolkit::InputEvent::Kind::kText && stray[0].text == "/";
}

}  // namespace

void CheckoutPanel::handleEvents(toolkit::Context& ctx) {
  drainStaged();
  if (std::exchange(focusSearchField_, false)) searchField_.Editor.Focus(ctx);
  while (refreshBtn_.Clicked(ctx)) {
    if (feed_->isSyncing()) continue;
    syncCheckoutProducts();
    fetchCategories();
  }
  while (searchClearBtn_.Clicked(ctx)) clearProductSearch();
  handleSearchFieldEvents(ctx);
  for (int i = 0; i < static_cast<int>(categories_.size()); ++i) {
    toolkit::Clickable* button = categoryBtns_.At(i);
    // Clicks on one row in one frame select it once.
    if (button == nullptr || button->Clicks(ctx) == 0) continue;
    activeCategoryIdx_ = i;
    feed_->setCategoryInput(activeCategoryID());
    doSearchGeneration(searchField_.Text(), feed_->nextGeneration());
    window_.RequestRedraw();
  }
}

void CheckoutPanel::handleSearchFieldEvents(toolkit::Context& ctx) {
  // Typing that reached no editor, after a click on a card or a category
  // for instance, is the search field's: a scan is never typed into nothing.
  const std::vector<toolkit::InputEvent> stray = ctx.source.Stray();
  if (!stray.empty() && !onlySearchShortcut(stray)) ctx.source.Adopt(&searchField_.Editor);
  for (const toolkit::EditorEvent& event : searchField_.Editor.Events(ctx)) {
    if (event.kind == toolkit::EditorEvent::Kind::kChange) {
      onSearchEdited();
    } else {
      handleSearchSubmit();
    }
  }
}

void CheckoutPanel::onSearchEdited() {
  selectedResultIdx_ = -1;
  highlightedFor_.clear();
  viewMode_ = searchField_.Text().empty() ? ViewMode::kCategory : ViewMode::kSearch;
  triggerDebouncedSearch(searchField_.Text());
}

void CheckoutPanel::handleShortcuts(const toolkit::Context& ctx) {
  for (const toolkit::KeyEvent& key : ctx.source.Keys()) {
    if (!key.pressed || key.modifiers != 0) continue;
    switch (key.key) {
      case toolkit::Key::kF3:
        focusSearchField_ = true;
        window_.RequestRedraw();
        break;
      case toolkit::Key::kCharacter:
        if (key.character != U'/') break;
        focusSearchField_ = true;
        window_.RequestRedraw();
        break;
      case toolkit::Key::kF5:
        if (onSwitchUser_) onSwitchUser_();
        break;
      case toolkit::Key::kF8:
        if (onReprintLast_) onReprintLast_();
        break;
      case toolkit::Key::kEscape:
        if (!TrimSpace(searchField_.Text()).empty()) clearProductSearch();
        break;
      case toolkit::Key::kUp:
        if (searchField_.Editor.Focused(ctx)) moveHighlight(-1);
        break;
      case toolkit::Key::kDown:
        if (searchField_.Editor.Focused(ctx)) moveHighlight(1);
        break;
      default: break;
    }
  }
}

void CheckoutPanel::moveHighlight(int step) {
  const int count = static_cast<int>(results_.size());
  if (count == 0) return;
  if (step < 0) {
    selectedResultIdx_ = selectedResultIdx_ <= 0 ? count - 1 : selectedResultIdx_ - 1;
  } else {
    selectedResultIdx_ = (selectedResultIdx_ + 1) % count;
  }
  highlightedFor_ = std::string(TrimSpace(searchField_.Text()));
  window_.RequestRedraw();
}

}  // namespace qb::checkout_panel
