#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "internal/logging/logger.h"
#include "internal/ui/components/inputs/text_field.h"
#include "internal/ui/panels/lookups/customer_records.h"
#include "internal/ui/panels/screen_kit/clickable_pool.h"
#include "internal/ui/panels/screen_kit/latest_request.h"
#include "internal/ui/panels/screen_kit/lookup_host.h"
#include "internal/ui/shell/window/panel.h"
#include "internal/ui/toolkit/clickable.h"
#include "internal/ui/toolkit/layout/list.h"

namespace qb::auth {
class Module;
}

namespace qb::lookups_panel {

struct CustomersPanelProbe;

// "customers": a paged, searchable list of the selected store's customer
// profiles, 20 a page, and a read-only detail view of one. Every change of
// the trimmed search text loads page 1 at once; only the newest load's
// outcome is shown. Frame thread only.
class CustomersPanel final : public shell::Panel, public shell::Refreshable {
 public:
  static constexpr int kPageSize = 20;

  CustomersPanel(std::shared_ptr<auth::Module> auth, screen_kit::LookupHost host, logging::Logger logger);
  CustomersPanel(const CustomersPanel&) = delete;
  CustomersPanel& operator=(const CustomersPanel&) = delete;

  std::string ID() const override { return "customers"; }
  std::string Title() const override { return "Customers"; }
  std::string Icon() const override { return ""; }
  // Back to the list on page 1, reloaded at the next frame with the search
  // text kept.
  void Refresh() override;
  toolkit::Dimensions Layout(toolkit::Context& ctx, const toolkit::Theme& theme) override;

 private:
  friend struct CustomersPanelProbe;

  void applyOutcome();
  void handleInput(const toolkit::Context& ctx);
  void loadCustomers();
  int pageCount() const;

  // The two views (customers_views.cpp).
  toolkit::Dimensions layoutList(toolkit::Context& ctx, const toolkit::Theme& theme);
  toolkit::Dimensions layoutRows(toolkit::Context& ctx, const toolkit::Theme& theme);
  toolkit::Dimensions layoutPager(toolkit::Context& ctx, const toolkit::Theme& theme);
  toolkit::Dimensions layoutCustomerRow(toolkit::Context& ctx, const toolkit::Theme& theme, int index);
  toolkit::Dimensions layoutDetail(toolkit::Context& ctx, const toolkit::Theme& theme);

  const std::shared_ptr<auth::Module> auth_;
  const screen_kit::LookupHost host_;
  logging::Logger logger_;
  // Shared with the loads under way.
  const std::shared_ptr<screen_kit::LatestRequest<CustomerPage>> loads_ =
      std::make_shared<screen_kit::LatestRequest<CustomerPage>>();

  std::vector<Customer> customers_;
  screen_kit::ClickablePool customerBtns_;
  bool loading_ = false;
  bool loaded_ = false;
  std::string errorMsg_;
  int page_ = 1;
  std::int64_t totalCount_ = 0;
  toolkit::Clickable prevBtn_;
  toolkit::Clickable nextBtn_;
  components::TextField searchField_;
  std::string lastQuery_;
  std::string view_ = "list";
  std::optional<Customer> selectedCustomer_;
  toolkit::Clickable backBtn_;
  toolkit::Clickable refreshBtn_;
  toolkit::Clickable detailRefreshBtn_;
  toolkit::List scrollList_;
};

std::shared_ptr<CustomersPanel> NewCustomersPanel(std::shared_ptr<auth::Module> auth, screen_kit::LookupHost host,
                                                  logging::Logger logger);

}  // namespace qb::lookups_panel
