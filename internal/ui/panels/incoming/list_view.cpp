/*
 * Draws the incoming-orders list screen from top to bottom: heading with Refresh, the scan button,
 * filter chips, notice lines, the rows and the pager. layoutList copies the shared state into a
 * listFrame under mu_, then lays everything out from that copy with the lock released, so one
 * frame never mixes two states of the list. The smaller layout functions take what they need of
 * that copy as arguments and take no lock. Drawing also records which rows are on screen, because
 * a click is read one frame after the row it landed on was drawn.
 */
#include <fmt/format.h>

#include <array>
#include <string_view>

#include "internal/modules/incoming_orders/module.h"
#include "internal/ui/components/buttons/buttons.h"
#include "internal/ui/components/feedback/error_state.h"
#include "internal/ui/components/feedback/loading.h"
#include "internal/ui/components/palette.h"
#include "internal/ui/panels/incoming/order_card.h"
#include "internal/ui/panels/incoming/panel.h"
#include "internal/ui/panels/incoming/view_parts.h"
#include "internal/ui/toolkit/text/label.h"
#include "internal/ui/toolkit/layout/layout.h"

namespace qb::incoming {

namespace {

// Index-aligned with statusFilters.
constexpr std::array<std::string_view, 6> kChipLabels{"Needs Action", "All", "Pending", "Accepted", "Rejected",
                                                      "Expired"};
// Catches a filter added without a label, but compares lengths only; keeping the same order in
// both arrays is up to whoever edits them.
static_assert(kChipLabels.size() == incoming_orders::statusFilters.size());

// Takes precedence over kCheckingLine when both would apply, see cacheLine.
constexpr std::string_view kStaleLine = "Showing saved orders — couldn't reach Quarn. Retrying in the background.";
constexpr std::string_view kCheckingLine = "Showing saved orders — checking for new ones…";

// The list as one frame reads it under the lock.
struct listFrame {
  // Shared pointers to const data: taking them under the lock costs no copy of the orders, and the
  // vectors outlive the frame even if orders_ is given new ones meanwhile.
  std::shared_ptr<const std::vector<incoming_orders::IncomingOrderEntry>> rows;
  // Parallel to rows. The list body indexes it with the row's index and no check of its own, so it
  // must be at least as long as rows.
  std::shared_ptr<const std::vector<OrderCardTexts>> texts;
  // Point at the panel's own buttons and are used after the lock is released, so those buttons
  // must stay where they are until the frame is drawn.
  std::vector<toolkit::Clickable*> cards, badges;
  // page counts from 1; total counts the orders over all pages, not the rows held here.
  std::int64_t total = 0, page = 1;
  bool loading = false, fromCache = false, stale = false;
  std::string listErr;
  // Index into kChipLabels and filterBtns_; 0 is "Needs Action".
  int activeFilter = 0;
};

}  // namespace

toolkit::Dimensions Panel::layoutListHeader(toolkit::Context& ctx, const toolkit::Theme& theme, bool loading) {
  auto title = [&](toolkit::Context& c) { return screenHeading(c, theme, "Incoming Orders"); };
  auto refresh = [&](toolkit::Context& c) {
    return toolkit::Flex{.alignment = toolkit::Alignment::kMiddle}.Layout(
        c, {toolkit::Rigid([&](toolkit::Context& b) {
              // Zero size while idle, with the gap inside the same branch, so no empty space is
              // left before Refresh.
              if (!loading) return toolkit::Dimensions{};
              return toolkit::Inset{.right = 8}.Layout(
                  b, [&](toolkit::Context& ic) { return components::Spinner(ic, theme, 14, components::BrandPrimary); });
            }),
            toolkit::Rigid(
                [&](toolkit::Context& b) { return components::SmallGhostButton(b, theme, refreshBtn_, "Refresh"); })});
  };
  return toolkit::Inset{.bottom = 16}.Layout(ctx, [&](toolkit::Context& c) {
    return toolkit::Flex{.spacing = toolkit::Spacing::kBetween, .alignment = toolkit::Alignment::kMiddle}.Layout(
        c, {toolkit::Rigid(title), toolkit::Rigid(refresh)});
  });
}

// Draws the chips in kChipLabels order; the index picks both the button and its label, and the
// active one gets the filled style.
toolkit::Dimensions Panel::layoutChips(toolkit::Context& ctx, const toolkit::Theme& theme, int activeFilter) {
  auto chip = [&](std::size_t i) {
    // i is copied because it is a parameter of chip and gone once chip returns; the other captures
    // belong to layoutChips, which outlives the widgets.
    return [&, i](toolkit::Context& c) {
      return toolkit::Inset{.right = 8}.Layout(c, [&](toolkit::Context& ic) {
        if (static_cast<int>(i) == activeFilter) return components::PillButton(ic, theme, filterBtns_[i], kChipLabels[i]);
        return components::PillButtonGhost(ic, theme, filterBtns_[i], kChipLabels[i]);
      });
    };
  };
  // Written out one by one: a seventh filter needs a c6 here and in the row below, which the
  // static_assert above will not point out.
  auto c0 = chip(0), c1 = chip(1), c2 = chip(2), c3 = chip(3), c4 = chip(4), c5 = chip(5);
  return toolkit::Inset{.bottom = 16}.Layout(ctx, [&](toolkit::Context& c) {
    return toolkit::Flex{}.Layout(c, {toolkit::Rigid(c0), toolkit::Rigid(c1), toolkit::Rigid(c2), toolkit::Rigid(c3),
                                      toolkit::Rigid(c4), toolkit::Rigid(c5)});
  });
}

toolkit::Dimensions Panel::layoutPager(toolkit::Context& ctx, const toolkit::Theme& theme, std::int64_t page,
                                       std::int64_t total) {
  const std::string pageText = fmt::format("Page {}", page);
  return toolkit::Inset{.top = 12}.Layout(ctx, [&](toolkit::Context& c) {
    // Takes the full width so that kBetween has spare room to put between the three parts.
    c.constraints.min.x = c.constraints.max.x;
    return toolkit::Flex{.spacing = toolkit::Spacing::kBetween, .alignment = toolkit::Alignment::kMiddle}.Layout(
        c, {toolkit::Rigid([&](toolkit::Context& b) {
              // The empty widget still holds the first place, so the page text stays in the middle
              // instead of moving to the left edge.
              if (page <= 1) return toolkit::Dimensions{};
              return components::SmallSecondaryButton(b, theme, prevBtn_, "← Previous");
            }),
            toolkit::Rigid([&](toolkit::Context& b) {
              return toolkit::LayoutLabel(b, theme,
                                          {.sizeSp = theme.textSize * 12 / 16, .color = components::TextTer(theme)},
                                          pageText);
            }),
            toolkit::Rigid([&](toolkit::Context& b) {
              // Next shows only while orders remain past this page. If kPageSize were 20 and total
              // 45, page 2 reaches 40 and shows it, page 3 reaches 60 and does not; a total of
              // exactly 40 ends at page 2.
              if (page * kPageSize >= total) return toolkit::Dimensions{};
              return components::SmallSecondaryButton(b, theme, nextBtn_, "Next →");
            })});
  });
}

toolkit::Dimensions Panel::layoutList(toolkit::Context& ctx, const toolkit::Theme& theme, const detailState& snapshot) {
  listFrame f;
  {
    // One lock for the whole copy, so rows, texts, total and page belong to the same moment. No
    // layout runs while it is held.
    std::lock_guard lock(mu_);
    f.rows = orders_.rows;
    f.texts = orders_.texts;
    // Stops at the shorter of the two: 20 rows with 18 buttons give 18 cards, and the body skips
    // the rest.
    for (std::size_t i = 0; i < f.rows->size() && i < orderBtns_.size(); ++i) f.cards.push_back(&orderBtns_[i]);
    for (std::size_t i = 0; i < f.rows->size() && i < threadBtns_.size(); ++i) f.badges.push_back(&threadBtns_[i]);
    f.total = total_;
    f.page = page_;
    // A count rather than a flag: with two loads overlapping, the end of the first does not hide
    // the spinner.
    f.loading = runningLoads_ > 0;
    f.fromCache = fromCache_;
    f.stale = stale_;
    f.listErr = listErr_;
    f.activeFilter = activeFilter_;
  }
  // The next frame's clicks resolve against these rows.
  if (recordedRows_ != f.rows) {
    // Runs only when the pointer changed, not on each frame; a new vector counts as a change even
    // if its orders are equal.
    threadRows_.Record(*f.rows);
    // Holding the pointer also keeps the old vector alive, so a new one cannot land at the same
    // address and pass for it.
    recordedRows_ = f.rows;
  }
  const std::vector<incoming_orders::IncomingOrderEntry>& rows = *f.rows;

  const components::Palette& palette = components::PaletteFor(theme);
  // Picks at most one line: stale first, then saved rows with a load running. Saved rows with no
  // load running and no stale mark get no line and no space.
  auto cacheLine = [&](toolkit::Context& c) {
    std::string_view line;
    if (f.stale) {
      line = kStaleLine;
    } else if (f.fromCache && f.loading) {
      line = kCheckingLine;
    }
    if (line.empty()) return toolkit::Dimensions{};
    return toolkit::Inset{.bottom = 8}.Layout(c, [&](toolkit::Context& ic) {
      if (f.loading) return components::LoadingRow(ic, theme, line);
      return toolkit::LayoutLabel(ic, theme, {.sizeSp = theme.textSize * 12 / 16, .color = palette.TextSecondary},
                                  line);
    });
  };
  // The last action's message hides a list error until that message is cleared. The view points
  // into f or snapshot, both of which outlive the layout.
  auto messageLine = [&](toolkit::Context& c) {
    std::string_view text = f.listErr;
    toolkit::Color color = components::StatusDanger;
    if (!snapshot.actionMsg.empty()) {
      text = snapshot.actionMsg;
      color = snapshot.actionErr ? components::StatusDanger : components::StatusSuccess;
    }
    if (text.empty()) return toolkit::Dimensions{};
    return toolkit::Inset{.bottom = 8}.Layout(c, [&](toolkit::Context& ic) {
      return toolkit::LayoutLabel(ic, theme, {.sizeSp = theme.textSize * 14 / 16, .color = color}, text);
    });
  };
  // Rows win over everything else: a load or an error leaves the rows already there on screen.
  // Only an empty list falls through to the skeleton, then to the "No incoming orders" note, then
  // to the error with its retry button.
  auto body = [&](toolkit::Context& c) {
    if (!rows.empty()) {
      return listScroll_.Layout(c, theme, static_cast<int>(rows.size()), [&](toolkit::Context& lc, int index) {
        const auto i = static_cast<std::size_t>(index);
        // A row without a card or badge button takes no space; indexing on would read past the end
        // of cards or badges.
        if (i >= f.cards.size() || i >= f.badges.size()) return toolkit::Dimensions{};
        return toolkit::Inset{.bottom = 10}.Layout(lc, [&](toolkit::Context& ic) {
          return layoutOrderCard(ic, theme, rows[i], (*f.texts)[i], *f.cards[i], *f.badges[i]);
        });
      });
    }
    if (f.loading) return components::SkeletonList(c, theme, 5);
    if (f.listErr.empty()) {
      return centredInArea(c, [&](toolkit::Context& ic) {
        return toolkit::LayoutLabel(ic, theme, {.sizeSp = theme.textSize, .color = palette.TextSecondary},
                                    "No incoming orders");
      });
    }
    const components::ErrorAction retry[] = {{.Btn = &listRetryBtn_, .Label = "Try Again", .Primary = true}};
    return centredInArea(c, [&](toolkit::Context& ic) {
      return components::ErrorState(ic, theme, "Couldn't load incoming orders", f.listErr, retry);
    });
  };
  auto pager = [&](toolkit::Context& c) {
    // A total of exactly kPageSize fits on one page and needs no pager.
    if (f.total <= kPageSize) return toolkit::Dimensions{};
    return layoutPager(c, theme, f.page, f.total);
  };
  // Only the body is flexed: it gets the height the other parts leave, which keeps the pager at
  // the bottom and makes the list scroll within its own area.
  return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
      ctx, {toolkit::Rigid([&](toolkit::Context& c) { return layoutListHeader(c, theme, f.loading); }),
            toolkit::Rigid([&](toolkit::Context& c) {
              return toolkit::Inset{.bottom = 12}.Layout(c, [&](toolkit::Context& ic) {
                return toolkit::Flex{}.Layout(ic, {toolkit::Rigid([&](toolkit::Context& b) {
                                                return components::SmallSecondaryButton(b, theme, scheduledBtn_,
                                                                                        "Scan meal pass");
                                              })});
              });
            }),
            toolkit::Rigid([&](toolkit::Context& c) { return layoutChips(c, theme, f.activeFilter); }),
            toolkit::Rigid(cacheLine), toolkit::Rigid(messageLine), toolkit::Flexed(1, body), toolkit::Rigid(pager)});
}

}  // namespace qb::incoming
