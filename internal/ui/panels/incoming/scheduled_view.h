#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/modules/incoming_orders/plans/plan_records.h"
#include "internal/ui/components/inputs/check_box.h"
#include "internal/ui/toolkit/clickable.h"
#include "internal/ui/toolkit/context.h"
#include "internal/ui/toolkit/text/editor.h"
#include "internal/ui/toolkit/theme.h"

namespace qb::incoming {

class scheduledPanel;

// A text of the screen in the display face; sizes at the base text size of 16 sp.
toolkit::Dimensions displayText(toolkit::Context& ctx, const toolkit::Theme& th, float sizeSp, toolkit::Weight weight,
                                std::string_view text);

// The one action the shown meal offers: "handover", else "release", else
// "check-in" while it is not checked in; empty for none or no meal.
std::string_view nextOccurrenceAction(const incoming_orders::PlanOccurrence* occurrence);

// The pass screen as one frame draws it from the screen's state: header,
// unconfirmed actions, the status banner, then the customer view when a
// pass is checked, else the scan view, in one scrolling column. Its inputs
// are drawn through `disabled`, so that none takes input while a request
// runs. Built afresh each frame.
class scheduledView {
 public:
  scheduledView(scheduledPanel& s, const toolkit::Theme& th) : s(s), th(th) {}

  toolkit::Dimensions Layout(toolkit::Context& ctx);

 private:
  using rowWidget = std::function<toolkit::Dimensions(toolkit::Context&)>;
  struct row {
    rowWidget draw;
    float gapBelowDp = 0;
  };

  // Appends a row with 12 dp below it.
  void add(rowWidget draw);
  void body(std::string text);
  void muted(std::string text);
  void heading(std::string text);
  void notice(std::string text);
  void primary(toolkit::Clickable& click, std::string label);
  // A full-size SecondaryButton.
  void secondaryLarge(toolkit::Clickable& click, std::string label);
  void secondary(toolkit::Clickable& click, std::string label);
  void check(components::CheckBox& box, std::string label);
  void editor(toolkit::Editor& field, std::string hint);

  void header();
  void pendingBanners();
  void statusBanner();
  void scanView();
  void managerLookup();
  void customerView();
  // True when the meal offered an action of its own.
  bool occurrenceActions(const std::string& customer);
  void occurrenceDetail(const incoming_orders::PlanOccurrence& shown);
  void otherMeals();
  void handoverControls(const std::string& customer);
  void walkInSection(bool primaryButton);

  // The widget with input turned off while the screen is busy.
  toolkit::Dimensions disabled(toolkit::Context& ctx, const rowWidget& widget) const;
  toolkit::Dimensions layoutRows(toolkit::Context& ctx) const;

  scheduledPanel& s;
  const toolkit::Theme& th;
  std::vector<row> rows;
};

}  // namespace qb::incoming
