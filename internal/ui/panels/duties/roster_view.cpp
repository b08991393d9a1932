// The page: the input of its buttons, the roster's status block and one
// card per duty, and the back-office links.
#include "internal/modules/telemetry/safe_go.h"
#include "internal/platform/desktop.h"
#include "internal/ui/components/buttons/buttons.h"
#include "internal/ui/components/layout/cards.h"
#include "internal/ui/components/feedback/loading.h"
#include "internal/ui/components/feedback/notices.h"
#include "internal/ui/components/layout/page.h"
#include "internal/ui/components/palette.h"
#include "internal/ui/components/time_format.h"
#include "internal/ui/panels/duties/panel.h"
#include "internal/ui/panels/duties/texts.h"
#include "internal/ui/toolkit/text/label.h"
#include "internal/ui/toolkit/layout/layout.h"
#include "internal/urlx/escape.h"

namespace qb::duties {
namespace {

using toolkit::Rigid;

// Lays out `w` with a gap of `dp` under it. The gap belongs to the widget, so a part that returns
// empty dimensions instead of calling this leaves no blank space behind.
toolkit::Dimensions below(toolkit::Context& ctx, float dp, toolkit::Widget w) {
  return toolkit::Inset{.bottom = dp}.Layout(ctx, w);
}

// A card's button at its own width, `dp` above what follows.
toolkit::Dimensions cardButton(toolkit::Context& ctx, const toolkit::Theme& theme, float dp, toolkit::Clickable& click,
                               std::string_view text) {
  ctx.constraints.min.x = 0;
  return below(ctx, dp, [&](toolkit::Context& b) { return components::SecondaryButton(b, theme, click, text); });
}

// Any source other than the two known ones, an empty one included, reads as "Unknown" and is not
// shown raw.
std::string sourceLabel(std::string_view source) {
  if (source == "manual") return "Manual";
  if (source == "automatic") return "Automatic";
  return "Unknown";
}

// Exact, case-sensitive match. layoutDuty passes the status text it displays, so the wording of
// the status constants also decides which buttons appear.
bool oneOf(std::string_view status, std::initializer_list<std::string_view> wanted) {
  return std::find(wanted.begin(), wanted.end(), status) != wanted.end();
}

}  // namespace

// Clicks are handled before anything is drawn, and `busy` and form_ are read after that, so the
// frame that takes a click already shows the state it left.
toolkit::Dimensions Panel::Layout(toolkit::Context& ctx, const toolkit::Theme& theme) {
  Tick(ctx);
  handleInput(ctx);
  const bool busy = loading_ || pending_;
  return components::PageScaffold(
      ctx, theme,
      {.Kicker = "TEAM RESPONSIBILITY",
       .Title = "Duties",
       .Subtitle = "Published schedule responsibility, not attendance. Access is checked online for each action.",
       .Action =
           [&](toolkit::Context& c) {
             // The disabled context is a copy for the button alone; the rest of the page keeps
             // taking input while a request runs.
             toolkit::Context button = busy ? c.Disabled() : c;
             return components::SecondaryButton(button, theme, refreshBtn_, "Refresh");
           }},
      [&](toolkit::Context& c) {
        // A missing scope wins over both the form and the roster, so neither is drawn without a
        // staff account and store.
        if (!scopeComplete()) {
          return components::EmptyState(
              c, theme, "Sign in to view duties",
              "Select a staff account and store. Device pairing alone does not grant staff access.", std::nullopt);
        }
        return form_ ? layoutForm(c, theme) : layoutRoster(c, theme);
      });
}

// Clicked comes first in each condition, so every button is polled each frame even when its guard
// refuses the action. The guards on loading_ and pending_ are repeated here and do not rely on the
// button having been drawn disabled.
void Panel::handleInput(toolkit::Context& ctx) {
  const clock::SystemTime now = now_;
  if (refreshBtn_.Clicked(ctx) && !loading_ && !pending_) load(now);
  if (setupBtn_.Clicked(ctx) && scopeComplete()) openLink(kSetupPath);
  if (cancelBtn_.Clicked(ctx) && !pending_) closeForm();
  if (submitBtn_.Clicked(ctx)) submit(now);
  if (retryTasksBtn_.Clicked(ctx)) loadTasks();
  // layoutDuty adds a duty's controls when it draws the card, so before the first card there is
  // nothing to poll and the rows are not needed.
  if (controls_.empty()) return;
  const std::vector<dutyRow>& roster = rows();
  // Controls are keyed by duty id, not by position in the list, so a click stays with its duty
  // when the roster changes order.
  for (auto& [id, controls] : controls_) {
    const auto row = std::find_if(roster.begin(), roster.end(), [&](const dutyRow& r) { return r.duty->ID == id; });
    // All three buttons are polled before the row is checked. A click on a card whose duty has
    // left the roster is thus taken and dropped at the `continue` below.
    const bool countClicked = controls.count.Clicked(ctx);
    const bool unavailableClicked = controls.unavailable.Clicked(ctx);
    const bool handoverClicked = controls.handover.Clicked(ctx);
    if (row == roster.end()) continue;
    // The conditions for showing the button are tested again with the current time, because the
    // duty may have run out or the snapshot gone stale since the card was drawn.
    if (countClicked && !row->recent && own(*row->duty) && row->duty->CountInitiationHint(now, stale(now))) {
      openLink(kStockCountPath);
    }
    if (unavailableClicked) openForm(kModeUnavailable, now, *row->duty);
    if (handoverClicked) openForm(kModeHandover, now, *row->duty);
  }
}

void Panel::openLink(std::string_view path) {
  if (desktop_ == nullptr) return;
  std::string url = origin_ + "/" + urlx::PathSegmentEscape(scope_.StoreID) + std::string(path);
  // Whether a browser came up is the desktop's business.
  Status started = telemetry::SafeGo(tasks_, logger_, "duties.link",
                                     [desktop = desktop_, url = std::move(url)] { (void)desktop->OpenURL(url); });
  // Reached when the task could not be started at all; the user sees no message, only the log
  // records it.
  if (!started) logger_.Warn("duties link not opened", {{"error", started.error()}});
}

// A default-constructed time counts as missing, just like an empty optional, so an unset value is
// not printed as a real date. Other times are shown in zone_.
std::string Panel::timestamp(const std::optional<clock::SystemTime>& t) const {
  if (!t || *t == clock::SystemTime{}) return "Time unavailable";
  return components::FormatInZone(*t, zone_);
}

// One line of card or status text with a gap of 6 under it. The size follows the theme at 14/16 of
// its text size, so a theme size of 16 gives 14.
toolkit::Dimensions Panel::paragraph(toolkit::Context& ctx, const toolkit::Theme& theme, bool strong,
                                     std::string_view text) const {
  const components::Palette& p = components::P(theme);
  return below(ctx, 6, [&](toolkit::Context& c) {
    return toolkit::LayoutLabel(c, theme,
                                {.stack = toolkit::FontStack::kBody,
                                 .weight = strong ? toolkit::Weight::kSemiBold : toolkit::Weight::kNormal,
                                 .sizeSp = theme.textSize * 14 / 16,
                                 .color = strong ? p.TextPrimary : p.TextSecondary},
                                text);
  });
}

// The list holds the status block first, the duty cards next and the setup button last.
toolkit::Dimensions Panel::layoutRoster(toolkit::Context& ctx, const toolkit::Theme& theme) {
  const std::vector<dutyRow>& roster = rows();
  // The two extra items shift the cards by one: with 3 rows the count is 5, and indices 1 to 3 map
  // to roster[0] to roster[2]. An empty roster gives 2 items, so the status and the button remain
  // and the roster is never indexed.
  const int count = static_cast<int>(roster.size()) + 2;
  return list_.Layout(ctx, theme, count, [&](toolkit::Context& c, int index) {
    if (index == 0) return layoutStatus(c, theme);
    if (index == count - 1) {
      return toolkit::Inset{.top = 12}.Layout(c, [&](toolkit::Context& b) {
        return cardButton(b, theme, 0, setupBtn_, "Open advanced duty setup in Ostrel");
      });
    }
    return below(c, 12, [&](toolkit::Context& r) {
      return layoutDuty(r, theme, roster[static_cast<std::size_t>(index - 1)]);
    });
  });
}

// Draws the parts that apply, top to bottom; each of the others returns empty dimensions and takes
// no room.
toolkit::Dimensions Panel::layoutStatus(toolkit::Context& ctx, const toolkit::Theme& theme) {
  const clock::SystemTime now = now_;
  components::StatusBannerSpec warning{.Title = "", .Message = "", .Trailing = std::nullopt};
  // A load error takes precedence over the stale warning, so at most one warning shows. The empty
  // title set above is what marks "no warning" further down.
  if (!loadError_.empty()) {
    warning = {.Title = "Duty snapshot unavailable", .Message = loadError_, .Trailing = std::nullopt};
  } else if (snapshot_ && stale(now)) {
    warning = {.Title = "Out-of-date duty snapshot",
               .Message = "Refresh before relying on coverage. Expired holders and capabilities are never shown as "
                          "active.",
               .Trailing = std::nullopt};
  }
  std::string updated;
  // Depends on the snapshot alone, so after a failed refresh the age of the data still on screen
  // stays visible under the error.
  if (snapshot_) {
    updated = "Updated " + timestamp(snapshot_->AsOf) + " · " + snapshot_->Timezone;
    if (snapshot_->NextChangeAt) updated += " · Next handover " + timestamp(snapshot_->NextChangeAt);
  }
  return below(ctx, 12, [&](toolkit::Context& column) {
    return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
        column,
        {Rigid([&](toolkit::Context& c) {
           // The loading row is for the first load only; a refresh keeps the earlier snapshot on
           // screen without it.
           if (!loading_ || snapshot_) return toolkit::Dimensions{};
           return below(c, 8, [&](toolkit::Context& r) {
             return components::LoadingRow(r, theme, "Loading duty supervisors…");
           });
         }),
         Rigid([&](toolkit::Context& c) {
           if (warning.Title.empty()) return toolkit::Dimensions{};
           return below(c, 8, [&](toolkit::Context& b) {
             return components::StatusBanner(b, theme, components::ToneWarning, warning);
           });
         }),
         Rigid([&](toolkit::Context& c) {
           if (!snapshot_) return toolkit::Dimensions{};
           return paragraph(c, theme, false, updated);
         }),
         Rigid([&](toolkit::Context& c) {
           // Looks at current duties only. A member with just a past duty gets this message and
           // still sees the past card below it.
           if (!snapshot_ || !snapshot_->Duties.empty()) return toolkit::Dimensions{};
           return paragraph(c, theme, false, "No current duty coverage. Ask a manager to review the published roster.");
         }),
         Rigid([&](toolkit::Context& c) {
           // Independent of the warning, so a success banner can stand under a stale or failed
           // snapshot.
           if (actionMessage_.empty()) return toolkit::Dimensions{};
           return below(c, 8, [&](toolkit::Context& b) {
             return components::StatusBanner(b, theme, components::ToneSuccess,
                                             {.Title = "Duty updated", .Message = actionMessage_, .Trailing = std::nullopt});
           });
         })});
  });
}

// Draws one duty. The displayed status is settled first, and the buttons are then chosen from that
// same text, so the card cannot offer an action that contradicts the status it shows.
toolkit::Dimensions Panel::layoutDuty(toolkit::Context& ctx, const toolkit::Theme& theme, const dutyRow& row) {
  const clock::SystemTime now = now_;
  const connect::DutyAssignment& duty = *row.duty;
  const bool isStale = stale(now);
  std::string status = duty.DisplayStatus(now, isStale);
  // A past row whose status is neither ended nor replaced is not presented as running. The
  // replacement text is also absent from the list in `actions`, so such a card gets no unavailable
  // or handover button.
  if (row.recent && status != kEnded && status != kReplaced) status = "Past duty — status unconfirmed";
  const bool mine = own(duty);
  // Creates the entry on the first draw; handleInput walks the same map on later frames to collect
  // the clicks.
  rowControls& controls = controls_[duty.ID];
  const std::string title = std::string(row.recent ? "Past duty · " : "") + connect::DutyKindLabel(duty.Kind) + " · " +
                            duty.DepartmentName.value_or("Store");
  const std::string holder = duty.Name.value_or("No holder") + (mine ? " · Your duty" : "") + " · " + status;
  const std::string interval = timestamp(duty.StartsAt) + " to " + timestamp(duty.EndsAt);
  const std::string source = sourceLabel(duty.Source) + " assignment · " + duty.Reason;
  const bool countHint = !row.recent && duty.CountInitiationHint(now, isStale);
  // Only the holder gets actions, and a stale snapshot removes them all. For a current row,
  // scheduled now gives both buttons, upcoming only the unavailable one, and ended or replaced
  // only the handover.
  const bool actions = mine && !isStale && oneOf(status, {kScheduledNow, kUpcoming, kEnded, kReplaced});
  return components::Card(ctx, theme, [&](toolkit::Context& card) {
    return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
        card,
        {Rigid([&](toolkit::Context& c) { return paragraph(c, theme, true, title); }),
         Rigid([&](toolkit::Context& c) { return paragraph(c, theme, true, holder); }),
         Rigid([&](toolkit::Context& c) { return paragraph(c, theme, false, interval); }),
         Rigid([&](toolkit::Context& c) { return paragraph(c, theme, false, source); }),
         Rigid([&](toolkit::Context& c) {
           // The hint appears on any holder's card so others can see who may start counts; the
           // button after it is for the member's own duty.
           if (!countHint) return toolkit::Dimensions{};
           return paragraph(c, theme, false,
                            "May start stock counts for " + duty.DepartmentName.value_or("this store") + " until " +
                                timestamp(duty.EndsAt) +
                                ". No approval, review or adjustment authority. Online server validation is "
                                "required.");
         }),
         Rigid([&](toolkit::Context& c) {
           if (!countHint || !mine) return toolkit::Dimensions{};
           return cardButton(c, theme, 8, controls.count, "Start a scoped count in Ostrel");
         }),
         Rigid([&](toolkit::Context& c) {
           // A past row never offers this, whatever its status; at most the handover is left.
           if (!actions || row.recent || !oneOf(status, {kScheduledNow, kUpcoming})) return toolkit::Dimensions{};
           return cardButton(c, theme, 8, controls.unavailable, "I’m unavailable");
         }),
         Rigid([&](toolkit::Context& c) {
           // An upcoming duty has no work to hand over yet, while an ended or replaced one may
           // still have some.
           if (!actions || status == kUpcoming) return toolkit::Dimensions{};
           return cardButton(c, theme, 0, controls.handover, "Hand over duty work");
         })});
  });
}

}  // namespace qb::duties
