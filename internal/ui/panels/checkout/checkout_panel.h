#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "internal/clock/clock.h"
#include "internal/clock/task_runner.h"
#include "internal/logging/logger.h"
#include "internal/modules/checkout/catalog/catalog_records.h"
#include "internal/modules/checkout/cart/search_result.h"
#include "internal/ui/components/text_field.h"
#include "internal/ui/panels/checkout/catalogue_feed.h"
#include "internal/ui/panels/checkout/clickable_pool.h"
#include "internal/ui/panels/checkout/serial_runner.h"
#include "internal/ui/shell/panel.h"
#include "internal/ui/toolkit/clickable.h"
#include "internal/ui/toolkit/icon.h"
#include "internal/ui/toolkit/list.h"
#include "internal/ui/toolkit/window_host.h"

namespace qb::checkout {
class Module;
}
namespace qb::config {
class Provider;
}
namespace qb::imagecache {
class Cache;
}

namespace qb::checkout_panel {

struct CheckoutPanelProbe;

// Where the register runs: the window it draws in and whose frame queue
// hands results to its frames, the window's task pool for blocking work, and
// the clock of its timers. All of it outlives the screen.
struct RegisterHost {
  toolkit::WindowHost* window = nullptr;
  clock::TaskRunner* tasks = nullptr;
  clock::Clock* clock = nullptr;
};

// The register screen, "checkout": the catalogue pane (categories, search,
// barcode entry, product cards) on the left, the cart pane on the right.
// One object for the life of the window. Its frame thread is the window's;
// blocking work (catalogue reads, barcode lookups, syncs) runs on the
// window's tasks and reaches the frames through the window's frame queue.
class CheckoutPanel final : public shell::Panel, public shell::Refreshable {
 public:
  CheckoutPanel(std::shared_ptr<checkout::Module> module, RegisterHost host, logging::Logger logger,
                std::shared_ptr<const config::Provider> cfg);
  // Stops the timers, waiting for one that is running.
  ~CheckoutPanel() override;
  CheckoutPanel(const CheckoutPanel&) = delete;
  CheckoutPanel& operator=(const CheckoutPanel&) = delete;

  std::string ID() const override { return "checkout"; }
  std::string Title() const override { return "Checkout"; }
  std::string Icon() const override { return ""; }
  // On every switch to the screen: categories until the first frame has
  // fetched them, a catalogue sync, and the search again while one shows.
  void Refresh() override;
  toolkit::Dimensions Layout(toolkit::Context& ctx, const toolkit::Theme& theme) override;

  // F5 signs the staff member out; F8 reprints the last receipt.
  void SetSwitchUserCallback(std::function<void()> callback) { onSwitchUser_ = std::move(callback); }
  void SetReprintLastCallback(std::function<void()> callback) { onReprintLast_ = std::move(callback); }
  void StopAutoRefresh();

 private:
  friend struct CheckoutPanelProbe;
  enum class ViewMode : std::uint8_t { kCategory, kSearch };
  using Self = std::weak_ptr<CheckoutPanel*>;

  // Frame work (checkout_panel.cpp).
  void firstFrameWork();
  toolkit::Dimensions layoutMainRow(toolkit::Context& ctx, const toolkit::Theme& theme);
  toolkit::Dimensions layoutCartPanel(toolkit::Context& ctx, const toolkit::Theme& theme);

  // Events and shortcuts (register_events.cpp).
  void handleEvents(toolkit::Context& ctx);
  void handleShortcuts(const toolkit::Context& ctx);
  void handleSearchFieldEvents(toolkit::Context& ctx);
  void onSearchEdited();
  void moveHighlight(int step);

  // Catalogue, search and barcode lookup (catalogue_search.cpp).
  std::string activeCategoryID() const;
  void fetchCategories();
  void syncCheckoutProducts();
  void preloadCustomers();
  void startAutoRefresh();
  void armAutoRefresh();
  void triggerDebouncedSearch(std::string text);
  void doSearchGeneration(std::string text, std::uint64_t generation);
  void doSearchCurrent();
  void clearProductSearch();
  void handleSearchSubmit();
  void tryScanThenSearch(std::string text);
  void drainStaged();
  void setScanFlash(std::string text);
  // Blocking work on `runner`; false, and logged, when it refuses it.
  bool inBackground(clock::TaskRunner& runner, const std::string& name, std::function<void()> work);
  // Hands `apply` to the frame thread, where it runs unless the screen has
  // gone by then; from any thread.
  static void onFrame(toolkit::WindowHost& window, const Self& self, std::function<void(CheckoutPanel&)> apply);

  // The catalogue pane (catalogue_pane.cpp).
  toolkit::Dimensions layoutLeftPanel(toolkit::Context& ctx, const toolkit::Theme& theme);
  toolkit::Dimensions layoutTabSwitcher(toolkit::Context& ctx, const toolkit::Theme& theme);
  toolkit::Dimensions layoutRefreshButton(toolkit::Context& ctx, const toolkit::Theme& theme);
  toolkit::Dimensions layoutCategoryPanel(toolkit::Context& ctx, const toolkit::Theme& theme);
  toolkit::Dimensions layoutCategorySidebar(toolkit::Context& ctx, const toolkit::Theme& theme);
  toolkit::Dimensions layoutCategoryRow(toolkit::Context& ctx, const toolkit::Theme& theme, int index);
  toolkit::Dimensions layoutNoticeStrip(toolkit::Context& ctx, const toolkit::Theme& theme);
  toolkit::Dimensions layoutPendingNotice(toolkit::Context& ctx, const toolkit::Theme& theme, std::string_view text);
  toolkit::Dimensions layoutScanFlash(toolkit::Context& ctx, const toolkit::Theme& theme);
  toolkit::Dimensions layoutResultsArea(toolkit::Context& ctx, const toolkit::Theme& theme);
  toolkit::Dimensions layoutProductGrid(toolkit::Context& ctx, const toolkit::Theme& theme);
  toolkit::Dimensions layoutProductCard(toolkit::Context& ctx, const toolkit::Theme& theme,
                                        const checkout::SearchResult& product, toolkit::Clickable& button);

  const std::shared_ptr<checkout::Module> module_;
  toolkit::WindowHost& window_;
  clock::TaskRunner& tasks_;
  clock::Clock& clock_;
  logging::Logger logger_;
  // Read by the service-type segments of the cart pane.
  const std::shared_ptr<const config::Provider> cfg_;
  // Barcode lookups, one at a time in the order of the Enters.
  SerialRunner lookups_;
  // Shared with the work under way, which may outlive a frame.
  const std::shared_ptr<CatalogueFeed> feed_ = std::make_shared<CatalogueFeed>();

  ViewMode viewMode_ = ViewMode::kCategory;
  std::vector<checkout::CheckoutCategory> categories_;
  ClickablePool categoryBtns_;
  int activeCategoryIdx_ = 0;
  toolkit::List categoryList_;
  bool categoriesLoaded_ = false;
  bool productsSynced_ = false;
  toolkit::Clickable refreshBtn_;
  std::optional<toolkit::VectorIcon> refreshIcon_;
  components::TextField searchField_;
  toolkit::Clickable searchClearBtn_;
  clock::Timer searchTimer_;  // frame thread
  std::vector<checkout::SearchResult> results_;
  ClickablePool resultBtns_;
  int selectedResultIdx_ = -1;
  // The search field's text when the highlight was made: Enter on that text
  // alone may take the highlighted product.
  std::string highlightedFor_;
  toolkit::List searchList_;
  std::string scanFlash_;
  clock::SteadyTime scanFlashUntil_{};
  bool focusSearchField_ = true;
  std::unique_ptr<imagecache::Cache> imgCache_;
  std::function<void()> onSwitchUser_;
  std::function<void()> onReprintLast_;

  std::mutex refreshMu_;
  clock::Timer refreshTimer_;     // guarded by refreshMu_
  bool autoRefreshOn_ = false;    // guarded by refreshMu_
  // Work handed to the frame thread checks this first: the screen may be gone.
  std::shared_ptr<CheckoutPanel*> self_ = std::make_shared<CheckoutPanel*>(this);
};

// The register screen over the checkout module, as the window builds it.
std::shared_ptr<CheckoutPanel> NewCheckoutPanel(std::shared_ptr<checkout::Module> module, RegisterHost host,
                                                logging::Logger logger, std::shared_ptr<const config::Provider> cfg);

}  // namespace qb::checkout_panel
