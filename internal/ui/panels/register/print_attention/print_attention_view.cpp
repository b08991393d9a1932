// The print attention's frame: the taps of the last frame, then the first
// failover banners, the count of the others and the newest receipt alerts.
#include <algorithm>
#include <set>
#include <string>

#include "internal/ui/components/buttons/buttons.h"
#include "internal/ui/components/feedback/notices.h"
#include "internal/ui/components/palette.h"
#include "internal/ui/components/layout/rows.h"
#include "internal/ui/panels/register/print_attention/print_attention.h"
#include "internal/ui/toolkit/text/label.h"
#include "internal/ui/toolkit/layout/layout.h"

namespace qb::register_panel {
namespace {

// Failovers past the third are not drawn one by one but counted in a single line under the
// banners.
constexpr std::size_t kBannersShown = 3;
// Alerts past this number get no row, and the count line leaves them out, as it is about failovers
// only.
constexpr std::size_t kAlertsShown = 2;

// How a failover's banner looks in its state: its tone and its trailing buttons.
struct failoverLook {
  components::StatusTone tone = components::ToneWarning;
  std::string_view printLabel;    // the filled button; none when empty
  std::string_view dismissLabel;  // the secondary button; none when empty
  bool closeButton = false;       // the round close button in place of both
};

// The states match those in failoverTitle and failoverDetail, so a new state needs a case in all
// three. An unknown state gets the defaults: a warning tone and no buttons.
failoverLook lookFor(const print::FailoverItem& item) {
  if (item.State == "failed") return {components::ToneDanger, "Try again", "Dismiss", false};
  if (item.State == "pending") return {components::ToneWarning, "Print here", "Dismiss", false};
  if (item.State == "printed") return {components::ToneSuccess, {}, {}, true};
  // The stuck case is tested before plain printing, or staff would have no button to stop the
  // retries.
  if (item.State == "printing" && item.PrinterProblem) return {components::ToneWarning, {}, "Dismiss", false};
  if (item.State == "printing") return {components::ToneInfo, {}, {}, false};
  return {};
}

// 8 dp under each row.
toolkit::Dimensions spaced(toolkit::Context& ctx, const toolkit::Widget& row) {
  return toolkit::Inset{.bottom = 8}.Layout(ctx, row);
}

}  // namespace

// Taps are collected from all three button maps first and acted on afterwards. Alerts are
// dismissed even without a failover source, while print and dismiss taps are then dropped.
void printAttention::handleInput(toolkit::Context& ctx, const std::shared_ptr<failoverSource>& source) {
  // Every click is read, so that none is left for a later frame.
  auto tapped = [&](Buttons& buttons) {
    // The ids are copied out, so no action runs while the map is being walked. Several clicks on
    // one button in a frame give its id once.
    std::vector<std::string> ids;
    for (auto& [id, button] : buttons) {
      if (button.Clicks(ctx) > 0) ids.push_back(id);
    }
    return ids;
  };
  const std::vector<std::string> printTaps = tapped(printBtns_);
  const std::vector<std::string> dismissTaps = tapped(dismissBtns_);
  for (const std::string& jobID : tapped(alertBtns_)) dismissAlert(jobID);
  if (!source) return;
  for (const std::string& id : printTaps) act(source, id, true);
  for (const std::string& id : dismissTaps) act(source, id, false);
}

// Buttons live in maps across frames, because a click on one is read in the next frame. Without
// this step the maps would keep an entry for every ticket ever shown. One set of ids serves all
// three maps, so an id in either list keeps its buttons.
void printAttention::pruneButtons(const std::vector<print::FailoverItem>& items,
                                  const std::vector<printAlert>& alerts) {
  std::set<std::string, std::less<>> keep;
  for (const print::FailoverItem& item : items) keep.insert(item.ID);
  for (const printAlert& alert : alerts) keep.insert(alert.jobID);
  auto gone = [&](const auto& entry) { return !keep.contains(entry.first); };
  std::erase_if(printBtns_, gone);
  std::erase_if(dismissBtns_, gone);
  std::erase_if(alertBtns_, gone);
}

// Input comes first, so the items and alerts read after it already reflect the taps. Without items
// or alerts nothing is drawn and the size is zero.
toolkit::Dimensions printAttention::Layout(toolkit::Context& ctx, const toolkit::Theme& theme) {
  // Both an unset resolver and a null source are allowed: the area then shows receipt alerts only.
  const std::shared_ptr<failoverSource> source = resolve_ ? resolve_() : nullptr;
  handleInput(ctx, source);
  const std::vector<print::FailoverItem> items = source ? source->Items() : std::vector<print::FailoverItem>{};
  const std::vector<printAlert> alerts = alertSnapshot();
  // Pruning stands before the early return, so that the buttons of the last ticket go too once
  // both lists are empty.
  pruneButtons(items, alerts);
  if (items.empty() && alerts.empty()) return {};

  // With 5 items and 3 alerts, banners is 3, more is 2, moreRow is 1 and shownAlerts is 2, which
  // makes 6 rows: 0 to 2 are banners, 3 is the count line, and 4 and 5 are alerts.
  const std::size_t banners = std::min(items.size(), kBannersShown);
  const std::size_t more = items.size() - banners;
  const std::size_t shownAlerts = std::min(alerts.size(), kAlertsShown);
  const std::size_t moreRow = more > 0 ? 1 : 0;
  auto moreLine = [&](toolkit::Context& c) {
    return toolkit::LayoutLabel(c, theme,
                                {.sizeSp = theme.textSize * 12 / 16, .color = components::P(theme).TextSecondary},
                                std::to_string(more) + " more station ticket(s) waiting");
  };
  return components::LayoutColumn(ctx, banners + moreRow + shownAlerts, [&](toolkit::Context& c, std::size_t i) {
    if (i < banners) return spaced(c, [&](toolkit::Context& b) { return layoutFailover(b, theme, items[i]); });
    if (i < banners + moreRow) return spaced(c, moreLine);
    // The rows above are taken off to get the alert's own index: row 4 in a column of 3 banners
    // and a count line is alert 4 - 3 - 1 = 0.
    const printAlert& alert = alerts[i - banners - moreRow];
    return spaced(c, [&](toolkit::Context& a) { return layoutAlert(a, theme, alert); });
  });
}

// The texts and the look are each worked out from the item's state anew in every frame; only the
// buttons are kept, under the item's ID.
toolkit::Dimensions printAttention::layoutFailover(toolkit::Context& ctx, const toolkit::Theme& theme,
                                                   const print::FailoverItem& item) {
  const failoverLook look = lookFor(item);
  const std::string title = failoverTitle(item);
  const std::string detail = failoverDetail(item);
  auto close = [&](toolkit::Context& c) {
    // The close button shares the map of the Dismiss buttons, so handleInput treats a tap on
    // either in the same way.
    return components::DismissButton(c, theme, dismissBtns_[item.ID], "Clear notice", false);
  };
  auto buttons = [&](toolkit::Context& c) {
    auto print = [&](toolkit::Context& p) {
      // An empty label takes no room and makes no entry in printBtns_.
      if (look.printLabel.empty()) return toolkit::Dimensions{};
      return components::SmallButton(p, theme, printBtns_[item.ID], look.printLabel);
    };
    auto dismiss = [&](toolkit::Context& d) {
      // The 8 dp gap is there only when a print button stands to the left.
      return toolkit::Inset{.left = look.printLabel.empty() ? 0.0f : 8.0f}.Layout(d, [&](toolkit::Context& s) {
        return components::SmallSecondaryButton(s, theme, dismissBtns_[item.ID], look.dismissLabel);
      });
    };
    return toolkit::Flex{.alignment = toolkit::Alignment::kMiddle}.Layout(
        c, {toolkit::Rigid(print), toolkit::Rigid(dismiss)});
  };
  components::StatusBannerSpec banner{.Title = title, .Message = detail, .Trailing = std::nullopt};
  // Testing the dismiss label is enough for the button row, since each look with a print label has
  // a dismiss label too. An item that is printing without a problem gets nothing at the end of its
  // banner.
  if (look.closeButton) {
    banner.Trailing = close;
  } else if (!look.dismissLabel.empty()) {
    banner.Trailing = buttons;
  }
  return components::StatusBanner(ctx, theme, look.tone, banner);
}

// The close button is kept under the job's ID, the same key that handleInput passes to
// dismissAlert and pruneButtons keeps.
toolkit::Dimensions printAttention::layoutAlert(toolkit::Context& ctx, const toolkit::Theme& theme,
                                                const printAlert& alert) {
  auto close = [&](toolkit::Context& c) {
    return components::DismissButton(c, theme, alertBtns_[alert.jobID], "Dismiss print alert", false);
  };
  return components::StatusBanner(ctx, theme, alert.danger ? components::ToneDanger : components::ToneWarning,
                                  {.Title = alert.title, .Message = alert.detail, .Trailing = close});
}

}  // namespace qb::register_panel
