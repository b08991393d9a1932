#pragma once

#include <functional>
#include <string>
#include <vector>

#include "internal/ui/components/check_box.h"
#include "internal/ui/toolkit/clickable.h"
#include "internal/ui/toolkit/context.h"
#include "internal/ui/toolkit/editor.h"
#include "internal/ui/toolkit/theme.h"

namespace qb::incoming {

class scheduledPanel;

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
  void secondary(toolkit::Clickable& click, std::string label);
  void check(components::CheckBox& box, std::string label);
  void editor(toolkit::Editor& field, std::string hint);

  void header();
  void pendingBanners();
  void statusBanner();
  void scanView();
  void managerLookup();
  void customerView();

  // The widget with input turned off while the screen is busy.
  toolkit::Dimensions disabled(toolkit::Context& ctx, const rowWidget& widget) const;
  toolkit::Dimensions layoutRows(toolkit::Context& ctx) const;

  scheduledPanel& s;
  const toolkit::Theme& th;
  std::vector<row> rows;
};

}  // namespace qb::incoming
