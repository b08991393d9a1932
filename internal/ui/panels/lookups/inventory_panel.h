#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "internal/logging/logger.h"
#include "internal/ui/components/inputs/text_field.h"
#include "internal/ui/panels/lookups/inventory_records.h"
#include "internal/ui/panels/screen_kit/latest_request.h"
#include "internal/ui/panels/screen_kit/lookup_host.h"
#include "internal/ui/shell/window/panel.h"
#include "internal/ui/toolkit/clickable.h"
#include "internal/ui/toolkit/layout/list.h"

namespace qb::checkout {
class Module;
}

namespace qb::lookups_panel {

struct InventoryPanelProbe;

// "inventory": a read-only stock lookup of the selected store, up to 50
// products for the search text and one of four stock filters. Every change
// of the trimmed text searches at once; only the newest search's outcome is
// shown. Frame thread only.
class InventoryPanel final : public shell::Panel, public shell::Refreshable {
 public:
  static constexpr std::size_t kFilters = 4;

  InventoryPanel(std::shared_ptr<checkout::Module> module, screen_kit::LookupHost host, logging::Logger logger);
  InventoryPanel(const InventoryPanel&) = delete;
  InventoryPanel& operator=(const InventoryPanel&) = delete;

  std::string ID() const override { return "inventory"; }
  std::string Title() const override { return "Inventory"; }
  std::string Icon() const override { return ""; }
  // A search with the empty text at the next frame; the field keeps its text.
  void Refresh() override { needsLoad_ = true; }
  toolkit::Dimensions Layout(toolkit::Context& ctx, const toolkit::Theme& theme) override;

 private:
  friend struct InventoryPanelProbe;

  void applyOutcome();
  void handleInput(const toolkit::Context& ctx);
  void doSearch(std::string text);

  toolkit::Dimensions layoutPage(toolkit::Context& ctx, const toolkit::Theme& theme);
  toolkit::Dimensions layoutFilters(toolkit::Context& ctx, const toolkit::Theme& theme);
  toolkit::Dimensions layoutResults(toolkit::Context& ctx, const toolkit::Theme& theme);
  toolkit::Dimensions layoutProductRow(toolkit::Context& ctx, const toolkit::Theme& theme, std::string_view currency,
                                       int index);

  const std::shared_ptr<checkout::Module> module_;
  const screen_kit::LookupHost host_;
  logging::Logger logger_;
  // Shared with the searches under way.
  const std::shared_ptr<screen_kit::LatestRequest<std::vector<invProduct>>> searches_ =
      std::make_shared<screen_kit::LatestRequest<std::vector<invProduct>>>();

  components::TextField searchField_;
  std::string lastQuery_;
  std::vector<invProduct> products_;
  bool loading_ = false;
  std::string errorMsg_;
  std::string stockFilter_;
  std::array<toolkit::Clickable, kFilters> filterBtns_;
  static constexpr std::array<std::string_view, kFilters> filterLabels_{"All", "In Stock", "Low Stock",
                                                                        "Out of Stock"};
  static constexpr std::array<std::string_view, kFilters> filterValues_{"", "in_stock", "low_stock",
                                                                        "out_of_stock"};
  toolkit::Clickable refreshBtn_;
  toolkit::List scrollList_;
  bool needsLoad_ = true;
};

std::shared_ptr<InventoryPanel> NewInventoryPanel(std::shared_ptr<checkout::Module> module, screen_kit::LookupHost host,
                                                  logging::Logger logger);

}  // namespace qb::lookups_panel
