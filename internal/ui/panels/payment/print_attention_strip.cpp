/*
 * Draws a card of station tickets, each row holding a coloured dot, the station's name over where
 * its ticket prints, and a state label. layoutStationStrip builds the card and hands each row to
 * layoutStationRow, which takes its colours from stationRowColor and its second line from
 * stationRowLocation; LocationLines then wraps that line and cuts it. Nothing is kept between
 * calls, so a changed row shows the next time the strip is laid out.
 */
#include "internal/ui/panels/payment/print_attention_strip.h"

#include <algorithm>

#include "internal/ui/components/feedback/badges.h"
#include "internal/ui/components/layout/cards.h"
#include "internal/ui/components/palette.h"
#include "internal/ui/components/layout/rows.h"
#include "internal/ui/panels/screen_kit/lookup_widgets.h"
#include "internal/ui/toolkit/text/label.h"
#include "internal/ui/toolkit/layout/layout.h"
#include "internal/ui/toolkit/paint.h"
#include "internal/ui/toolkit/text/text_metrics.h"

namespace qb::payment_panel {

namespace {

constexpr int kLocationLines = 2;

// The location wrapped to the width, its lines past the second cut off.
toolkit::Dimensions LocationLines(toolkit::Context& ctx, const toolkit::Theme& theme, const std::string& text) {
  // Three quarters of the theme's text size: a theme size of 16 gives 12.
  const toolkit::LabelStyle style{.sizeSp = theme.textSize * 12 / 16, .color = components::TextSec(theme)};
  // `drawable` below is a view that owns no text, so this buffer has to live at least as long as
  // it does.
  std::string scratch;
  const std::string_view drawable = toolkit::DrawableText(text, scratch);
  const toolkit::LineFont font = toolkit::ResolveFont(ctx, theme, style.stack, style.weight, style.sizeSp, drawable);
  // The cap is two line heights or the height offered, whichever is less: a 20 px line caps 300 px
  // at 40, but leaves an offer of 30 at 30.
  ctx.constraints.max.y = std::min(ctx.constraints.max.y, font.lineHeight * kLocationLines);
  // The caller's minimum may now lie above the lowered maximum, and constraints need min <= max.
  ctx.constraints.min.y = std::min(ctx.constraints.min.y, ctx.constraints.max.y);
  // The label is still given its whole text, so the clip is what hides the ink past the cap. It
  // must be popped before returning, or later drawing would be cut too.
  toolkit::PushClip(ctx, toolkit::Rect::FromSize({}, ctx.constraints.max));
  const toolkit::Dimensions drawn = toolkit::LayoutLabel(ctx, theme, style, text);
  toolkit::PopClip(ctx);
  return drawn;
}

}  // namespace

// States are matched exactly, and one not listed here falls through to info. A reroute is told
// apart by the start of its detail, case included, so rewording that detail changes the colour.
components::ToneColors stationRowColor(const toolkit::Theme& theme, const print::StationRow& row) {
  if (row.State == "failed") return components::DangerColors(theme);
  if (row.State == "printed") return components::SuccessColors(theme);
  if (row.State == "retrying") return components::WarningColors(theme);
  if (row.State == "rerouted") {
    return row.Detail.starts_with("Waiting") ? components::WarningColors(theme) : components::SuccessColors(theme);
  }
  return components::InfoColors(theme);
}

std::string stationRowLocation(const print::StationRow& row) {
  // Remote is asked first, so a host name on a local row is ignored.
  std::string where = !row.Remote ? "This till" : row.HostName.empty() ? "Another till" : row.HostName;
  if (!row.Detail.empty()) where += " · " + row.Detail;
  return where;
}

toolkit::Dimensions layoutStationStrip(toolkit::Context& ctx, const toolkit::Theme& theme,
                                       const std::vector<print::StationRow>& rows) {
  // Without this return an empty list would still draw the card and its caption.
  if (rows.empty()) return {};
  return components::Card(ctx, theme, [&](toolkit::Context& card) {
    return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
        card, {toolkit::Rigid([&](toolkit::Context& c) {
                 return toolkit::Inset{.bottom = 6}.Layout(c, [&](toolkit::Context& t) {
                   return screen_kit::LookupText(t, theme, 12, toolkit::Weight::kSemiBold, components::TextSec(theme),
                                                 "STATION TICKETS");
                 });
               }),
               toolkit::Rigid([&](toolkit::Context& c) {
                 return components::LayoutColumn(c, rows.size(), [&](toolkit::Context& r, std::size_t i) {
                   // The 4 below one row and the 4 above the next add up to 8 between neighbours.
                   return toolkit::Inset{.top = 4, .bottom = 4}.Layout(
                       r, [&](toolkit::Context& one) { return layoutStationRow(one, theme, rows[i]); });
                 });
               })});
  });
}

toolkit::Dimensions layoutStationRow(toolkit::Context& ctx, const toolkit::Theme& theme, const print::StationRow& row) {
  const components::ToneColors tone = stationRowColor(theme, row);
  // Filling the width gives the flexed middle part slack to take up, which pushes the state label
  // to the right edge.
  ctx.constraints.min.x = ctx.constraints.max.x;
  return toolkit::Flex{.alignment = toolkit::Alignment::kMiddle}.Layout(
      ctx, {toolkit::Rigid([&](toolkit::Context& c) {
              return toolkit::Inset{.right = 10}.Layout(
                  c, [&](toolkit::Context& d) { return components::StatusDot(d, 8, tone.Solid); });
            }),
            toolkit::Flexed(1,
                            [&](toolkit::Context& c) {
                              // This column gets the width left over by the dot and the label, so
                              // a long location wraps here instead of pushing the label out.
                              return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
                                  c, {toolkit::Rigid([&](toolkit::Context& t) {
                                        return screen_kit::LookupText(t, theme, 14, toolkit::Weight::kSemiBold,
                                                                      theme.palette.fg, row.StationName);
                                      }),
                                      toolkit::Rigid([&](toolkit::Context& t) {
                                        return LocationLines(t, theme, stationRowLocation(row));
                                      })});
                            }),
            toolkit::Rigid([&](toolkit::Context& c) {
              return toolkit::Inset{.left = 10}.Layout(c, [&](toolkit::Context& t) {
                return screen_kit::LookupText(t, theme, 12, toolkit::Weight::kSemiBold, tone.Foreground, row.Label());
              });
            })});
}

}  // namespace qb::payment_panel
