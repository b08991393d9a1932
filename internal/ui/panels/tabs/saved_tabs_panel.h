#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "internal/clock/clock.h"
#include "internal/logging/logger.h"
#include "internal/ui/panels/register/voids/void_ui.h"
#include "internal/ui/panels/screen_kit/register_host.h"
#include "internal/ui/shell/navigation/screens.h"
#include "internal/ui/shell/window/panel.h"
#include "internal/ui/toolkit/clickable.h"
#include "internal/ui/toolkit/layout/list.h"

namespace qb::checkout {
struct DraftTab;
class Module;
}  // namespace qb::checkout

namespace qb::tabs_panel {

struct SavedTabsPanelProbe;

// "saved_tabs": the carts parked on the register, oldest first. A row
// restores its tab into the register; its delete button removes a tab the
// kitchen never got after a second tap, and cancels one it did through the
// tab void dialog. Finished tab voids show as cards above the list. The tabs
// are the draft tab manager's, read every frame: the screen loads nothing.
// UI thread, except setFlash.
class SavedTabsPanel final : public shell::Panel,
                             public shell::Refreshable,
                             public std::enable_shared_from_this<SavedTabsPanel> {
 public:
  SavedTabsPanel(std::shared_ptr<checkout::Module> module, screen_kit::RegisterHost host, logging::Logger logger);
  // Stops the flash's redraw timer.
  ~SavedTabsPanel() override;
  SavedTabsPanel(const SavedTabsPanel&) = delete;
  SavedTabsPanel& operator=(const SavedTabsPanel&) = delete;

  std::string ID() const override { return std::string(shell::kSavedTabsScreen.ID); }
  std::string Title() const override { return std::string(shell::kSavedTabsScreen.Title); }
  std::string Icon() const override { return std::string(shell::kSavedTabsScreen.Icon); }
  // The tabs are read every frame: nothing to reload.
  void Refresh() override {}
  toolkit::Dimensions Layout(toolkit::Context& ctx, const toolkit::Theme& theme) override;

  // Any thread: shows `text` for 5 s.
  void setFlash(std::string text);
  // The flash, or "" once it has run out.
  std::string flashLine() const;

  // Set by the shell; may be unset.
  std::function<void(std::string_view screenID)> OnNavigate;
  // Whether the register is taking a payment: a tab restored then would
  // replace the cart being paid, so a row click only shows the register.
  // Unset counts as not paying.
  std::function<bool()> RegisterPaying;

 private:
  friend struct SavedTabsPanelProbe;

  // A row's restore and delete clickables.
  struct RowButtons {
    toolkit::Clickable* restore = nullptr;
    toolkit::Clickable* remove = nullptr;
  };

  bool tabPending(std::string_view tabID) const;
  void openTabVoid(const checkout::DraftTab& tab);
  void restore(const checkout::DraftTab& tab);
  void navigate(std::string_view screenID) const;
  void redraw() const;

  toolkit::Dimensions layoutPage(toolkit::Context& ctx, const toolkit::Theme& theme);
  // Rows and the parts around them (saved_tabs_rows.cpp).
  toolkit::Dimensions layoutHeader(toolkit::Context& ctx, const toolkit::Theme& theme, std::size_t tabCount);
  toolkit::Dimensions layoutEmpty(toolkit::Context& ctx, const toolkit::Theme& theme);
  toolkit::Dimensions layoutTabRow(toolkit::Context& ctx, const toolkit::Theme& theme, const checkout::DraftTab& tab,
                                   const RowButtons& buttons, std::string_view currency);

  const std::shared_ptr<checkout::Module> module_;
  toolkit::WindowHost& window_;
  clock::Clock& clock_;
  logging::Logger logger_;
  // By tab id, for exactly the tabs of the last frame.
  std::map<std::string, toolkit::Clickable, std::less<>> restoreBtns_;
  std::map<std::string, toolkit::Clickable, std::less<>> deleteBtns_;
  toolkit::List scrollList_;
  register_panel::tabDeleteFlow tabDelete_;
  // Shared with the cancel requests it starts.
  std::shared_ptr<register_panel::voidDialog> dialog_;
  std::unique_ptr<register_panel::voidAttention> voidCards_;

  mutable std::mutex flashMu_;
  std::string flash_;              // guarded by flashMu_
  clock::SteadyTime flashTill_{};  // guarded by flashMu_
  clock::Timer flashTimer_;        // guarded by flashMu_
};

// The screen over the checkout module, as the window builds it.
std::shared_ptr<SavedTabsPanel> NewSavedTabsPanel(std::shared_ptr<checkout::Module> module,
                                                  screen_kit::RegisterHost host, logging::Logger logger);

}  // namespace qb::tabs_panel
