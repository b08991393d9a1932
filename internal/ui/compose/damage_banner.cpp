/*
 * Draws the damage strip from the report, which is read afresh on each layout, while a listener on
 * that same report asks the window for the redraw.
 */
#include "internal/ui/compose/damage_banner.h"

#include <fmt/format.h>

#include <string>

#include "internal/store/damage.h"
#include "internal/ui/components/feedback/notices.h"

namespace qb::compose {

// The listener is registered through report_, not the parameter, which has been moved from by
// then; report_ must therefore stay declared before stopListening_.
DamageBanner::DamageBanner(std::shared_ptr<const store::DamageReport> report, toolkit::WindowHost& window)
    : report_(std::move(report)),
      stopListening_(report_->OnFound([&window](const store::Damage&) { window.RequestRedraw(); })) {}

DamageBanner::~DamageBanner() { stopListening_(); }

toolkit::Dimensions DamageBanner::Layout(toolkit::Context& ctx, const toolkit::Theme& theme) {
  const std::optional<store::Damage> found = report_->Found();
  if (!found) return {};
  // With no kept copy there is no place to name, so the finding itself is shown.
  const std::string message = found->KeptCopy.empty()
                                  ? found->Finding
                                  : fmt::format("What was found is kept at {}", found->KeptCopy);
  return components::StatusBanner(ctx, theme, components::ToneDanger,
                                  {.Title = store::kDamagedNotice, .Message = message});
}

}  // namespace qb::compose
