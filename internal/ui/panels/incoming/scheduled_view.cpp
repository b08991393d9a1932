/*
 * Draws the meal collection screen in two passes. First the section methods read the panel's state
 * and append closures to `rows`; then the scroll area calls layoutRows, which runs those closures
 * from top to bottom. Texts are held in the closures by value, while buttons, boxes and editors
 * are held by reference to the panel, where their state outlives the view. The closures also
 * capture `this`, so the view must stay in place until Layout returns. Nothing here reacts to a
 * click; the code only draws the controls and keeps the lists of buttons in step with the data.
 */
#include "internal/ui/panels/incoming/scheduled_view.h"

#include <algorithm>
#include <map>
#include <utility>

#include "internal/ui/components/buttons/buttons.h"
#include "internal/ui/components/feedback/loading.h"
#include "internal/ui/components/feedback/notices.h"
#include "internal/ui/components/palette.h"
#include "internal/ui/components/inputs/text_field.h"
#include "internal/ui/panels/incoming/plan_texts.h"
#include "internal/ui/panels/incoming/scheduled_panel.h"
#include "internal/ui/toolkit/text/label.h"
#include "internal/ui/toolkit/layout/layout.h"

namespace qb::incoming {

namespace {

// Used by add() for ordinary rows; headings bypass it and carry their spacing in an inset.
constexpr float kRowGapDp = 12;

}  // namespace

toolkit::Dimensions displayText(toolkit::Context& ctx, const toolkit::Theme& th, float sizeSp, toolkit::Weight weight,
                                std::string_view text) {
  // Sizes scale with the theme: at a base text size of 16 a 24 sp title stays 24, and at a base of
  // 20 it becomes 30.
  return toolkit::LayoutLabel(ctx, th,
                              {.stack = toolkit::FontStack::kHeading,
                               .weight = weight,
                               .sizeSp = th.textSize * sizeSp / 16,
                               .color = components::PaletteFor(th).TextPrimary},
                              text);
}

// Rows are appended in the order they appear on screen, and `rows` is not cleared here, so a
// second call on the same view would append the whole screen again.
toolkit::Dimensions scheduledView::Layout(toolkit::Context& ctx) {
  header();
  pendingBanners();
  statusBanner();
  if (s.resolution) {
    customerView();
  } else {
    scanView();
  }
  // The whole column is the scroll area's single item, so its rows scroll together and layoutRows
  // alone decides their spacing.
  return s.scroll.Layout(ctx, th, 1, [&](toolkit::Context& lc, int) { return layoutRows(lc); });
}

toolkit::Dimensions scheduledView::layoutRows(toolkit::Context& ctx) const {
  // Loose across, so that buttons keep their own width and boxes take the column's.
  const int width = ctx.constraints.max.x;
  int y = 0;
  for (const row& r : rows) {
    // The room left shrinks by what is already placed: with 800 px and a first row of 40 px plus a
    // 12 px gap, the next row gets 748. The clamp keeps the maximum from going negative once the
    // rows pass the end.
    const toolkit::Constraints room{{0, 0}, {width, std::max(0, ctx.constraints.max.y - y)}};
    const toolkit::Dimensions placed = toolkit::Place(ctx, room, {0, y}, r.draw);
    // A row that draws nothing takes no gap either, so an empty row leaves no hole in the column.
    // The last row's gap does count towards the height returned.
    y += placed.size.y + (placed.size.y > 0 ? ctx.Dp(r.gapBelowDp) : 0);
  }
  return {{width, y}};
}

// The widget is drawn in both cases and takes its usual place; while busy it only gets a context
// copy with input off, which leaves the caller's context enabled for whatever it draws next.
toolkit::Dimensions scheduledView::disabled(toolkit::Context& ctx, const rowWidget& widget) const {
  if (!s.busy) return widget(ctx);
  toolkit::Context off = ctx.Disabled();
  return widget(off);
}

void scheduledView::add(rowWidget draw) { rows.push_back({std::move(draw), kRowGapDp}); }

void scheduledView::body(std::string text) {
  add([this, text = std::move(text)](toolkit::Context& c) {
    return toolkit::LayoutLabel(c, th, {.sizeSp = th.textSize, .color = components::PaletteFor(th).TextPrimary}, text);
  });
}

void scheduledView::muted(std::string text) {
  add([this, text = std::move(text)](toolkit::Context& c) {
    return toolkit::LayoutLabel(c, th, {.sizeSp = th.textSize * 14 / 16, .color = components::TextSec(th)}, text);
  });
}

void scheduledView::heading(std::string text) {
  // Pushed directly so that the gap below is 0: the inset alone puts 8 dp under the heading, and
  // after an ordinary row the space above is 12 + 8 = 20 dp.
  rows.push_back({[this, text = std::move(text)](toolkit::Context& c) {
    return toolkit::Inset{.top = 8, .bottom = 8}.Layout(
        c, [&](toolkit::Context& ic) { return displayText(ic, th, 20, toolkit::Weight::kSemiBold, text); });
  }});
}

void scheduledView::notice(std::string text) {
  add([this, text = std::move(text)](toolkit::Context& c) {
    return components::StatusBanner(c, th, components::ToneWarning, {.Title = text, .Message = {}, .Trailing = {}});
  });
}

void scheduledView::primary(toolkit::Clickable& click, std::string label) {
  add([this, &click, label = std::move(label)](toolkit::Context& c) {
    return disabled(c, [&](toolkit::Context& dc) { return components::PrimaryButton(dc, th, click, label); });
  });
}

void scheduledView::secondaryLarge(toolkit::Clickable& click, std::string label) {
  add([this, &click, label = std::move(label)](toolkit::Context& c) {
    return disabled(c, [&](toolkit::Context& dc) { return components::SecondaryButton(dc, th, click, label); });
  });
}

void scheduledView::secondary(toolkit::Clickable& click, std::string label) {
  add([this, &click, label = std::move(label)](toolkit::Context& c) {
    return disabled(c, [&](toolkit::Context& dc) { return components::SmallSecondaryButton(dc, th, click, label); });
  });
}

void scheduledView::check(components::CheckBox& box, std::string label) {
  // The label is stored in the box itself, which belongs to the panel, so the closure needs
  // nothing but the reference.
  box.Label = std::move(label);
  add([this, &box](toolkit::Context& c) { return disabled(c, [&](toolkit::Context& dc) { return box.Layout(dc, th); }); });
}

void scheduledView::editor(toolkit::Editor& field, std::string hint) {
  add([this, &field, hint = std::move(hint)](toolkit::Context& c) {
    return disabled(c, [&](toolkit::Context& dc) {
      return components::BorderedEditor(dc, th, false, toolkit::DefaultEditorStyle(th, &field, hint));
    });
  });
}

void scheduledView::header() {
  add([this](toolkit::Context& c) {
    // layoutRows passes a minimum width of 0; raising it to the maximum makes the header span the
    // column, with the flexed title pushing the last two slots to the right edge.
    c.constraints.min.x = c.constraints.max.x;
    return toolkit::Flex{.alignment = toolkit::Alignment::kMiddle}.Layout(
        c, {toolkit::Rigid([&](toolkit::Context& b) {
              return disabled(b, [&](toolkit::Context& dc) { return components::SmallGhostButton(dc, th, s.back, "← Incoming Orders"); });
            }),
            toolkit::Flexed(1,
                            [&](toolkit::Context& b) {
                              return toolkit::Inset{.left = 16}.Layout(b, [&](toolkit::Context& ic) {
                                return displayText(ic, th, 24, toolkit::Weight::kBold, "Collect a meal");
                              });
                            }),
            toolkit::Rigid([&](toolkit::Context& b) {
              // The spinner and "Check again" share this slot. The button needs no `disabled`
              // wrapper, because it is reached only when the screen is not busy.
              if (s.busy) {
                return toolkit::Inset{.left = 8}.Layout(
                    b, [&](toolkit::Context& ic) { return components::Spinner(ic, th, 18, components::BrandPrimary); });
              }
              if (!s.resolution || s.lastCheck.empty()) return toolkit::Dimensions{};
              return toolkit::Inset{.left = 8}.Layout(
                  b, [&](toolkit::Context& ic) { return components::SmallGhostButton(ic, th, s.refresh, "Check again"); });
            }),
            toolkit::Rigid([&](toolkit::Context& b) {
              // Unlike "Check again", this button stays visible during a request, so it has to go
              // through `disabled`.
              if (!s.resolution) return toolkit::Dimensions{};
              return toolkit::Inset{.left = 8}.Layout(b, [&](toolkit::Context& ic) {
                return disabled(ic, [&](toolkit::Context& dc) { return components::SmallSecondaryButton(dc, th, s.reset, "Next customer"); });
              });
            })});
  });
}

void scheduledView::pendingBanners() {
  // Rebuilt from the pending list, each resource keeping its clickable.
  std::map<std::string, toolkit::Clickable> kept;
  for (const incoming_orders::ScheduledRequest& request : s.pending) {
    const std::string resource = request.Resource();
    // Extracting moves the map node itself, so the clickable is neither copied nor rebuilt and a
    // press begun in an earlier frame is not lost. Two requests for one resource share a
    // clickable: the second finds nothing to extract, and try_emplace leaves the entry already
    // kept.
    if (auto held = s.retryBtns.extract(resource)) {
      kept.insert(std::move(held));
    } else {
      kept.try_emplace(resource);
    }
  }
  // Clickables of resources no longer pending are destroyed here. This must come before the second
  // loop, whose rows keep references into the map until they are drawn.
  s.retryBtns = std::move(kept);
  for (const incoming_orders::ScheduledRequest& request : s.pending) {
    std::string label = request.Label;
    if (label.empty()) {
      std::string_view path = request.Path;
      // The action name is the last path segment: "occurrences/occ-9/actions/check-in/" gives
      // "check-in". With the trailing slash left on, the segment after the last slash would be
      // empty.
      if (path.ends_with('/')) path.remove_suffix(1);
      label = actionTitle(path.substr(path.rfind('/') + 1));
    }
    toolkit::Clickable& retry = s.retryBtns.at(request.Resource());
    add([this, &retry, title = "Not confirmed yet: " + label](toolkit::Context& c) {
      return components::StatusBanner(
          c, th, components::ToneWarning,
          {.Title = title,
           .Message = "The server didn't answer. Retry is safe: it never repeats the action.",
           .Trailing = [this, &retry](toolkit::Context& tc) {
             return disabled(tc, [&](toolkit::Context& dc) { return components::SmallSecondaryButton(dc, th, retry, "Retry"); });
           }});
    });
  }
}

void scheduledView::statusBanner() {
  // The message alone decides whether the banner shows; a detail without a message is not drawn.
  if (s.message.empty()) return;
  add([this](toolkit::Context& c) {
    return components::StatusBanner(c, th, s.tone, {.Title = s.message, .Message = s.detail, .Trailing = {}});
  });
}

void scheduledView::scanView() {
  if (s.context) {
    const std::string customer = s.context->customer.empty() ? "the customer" : s.context->customer;
    add([this, title = "Collecting order " + s.context->orderLabel() + " for " + customer](toolkit::Context& c) {
      return components::StatusBanner(c, th, components::ToneInfo,
                                      {.Title = title, .Message = "Scan their pass to confirm it's them.", .Trailing = {}});
    });
  }
  heading("Scan the pass");
  muted("Scan the QR code or type the 6-digit code from the customer's app. Checking a pass never charges or hands "
        "anything over.");
  editor(s.code, "Scan or type code");
  primary(s.resolve, "Check pass");
  heading("No pass? Manager check");
  muted("A manager checks the customer's ID, then finds their meal plan.");
  // With an order to collect, the lookup gives way to one line naming that order, until a
  // subscriber is chosen or the manual ID box is ticked. Without an order the lookup is always
  // shown, since nothing else says whose plan is meant.
  if (!s.context || s.chosen || s.manualID.Value) {
    managerLookup();
  } else {
    body("Using order " + s.context->orderLabel() + ".");
  }
  editor(s.reason, "How did you check their ID? (e.g. driver's licence)");
  check(s.identity, "I checked the customer's ID myself");
  secondary(s.assisted, "Verify without pass");
}

void scheduledView::managerLookup() {
  editor(s.lookup, "Customer name or phone number");
  secondary(s.search, "Find customer");
  // Sized before the loop, because the rows keep references to the elements and a later resize
  // could move them. Buttons go by position, not by subscriber, so button i belongs to whatever
  // match i currently is.
  s.subscriberBtns.resize(s.matches.size());
  for (std::size_t i = 0; i < s.matches.size(); ++i) {
    const incoming_orders::PlanSubscriber& match = s.matches[i];
    // Compared by ID, so the mark follows the subscriber when a new search returns the matches in
    // another order.
    const bool picked = s.chosen && s.chosen->ID == match.ID;
    secondary(s.subscriberBtns[i], (picked ? "Selected · " : "") + subscriberLabel(match));
  }
  if (s.context) secondary(s.useOrderBtn, "Use order " + s.context->orderLabel() + " instead");
  check(s.manualID, "Enter an ID from Ostrel instead");
  // The kind choice and the ID field exist only while the box is ticked, so they must stay last in
  // this method.
  if (!s.manualID.Value) return;
  s.lookupKind.LabelSp = 14;
  add([this](toolkit::Context& c) { return disabled(c, [&](toolkit::Context& dc) { return s.lookupKind.Layout(dc, th); }); });
  editor(s.reference, "Paste the ID");
}

}  // namespace qb::incoming
