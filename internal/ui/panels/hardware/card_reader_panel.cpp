/*
 * Draws the screen frame by frame and starts its actions from clicks. Layout takes in a finished
 * task's result, then handles clicks, then chooses the form or the paired view from the service's
 * cached pairing. A click sends a lambda through work_ to a task runner, and the Staged value it
 * returns comes back through work_.Take() in a later frame, so the widgets are changed on the
 * frame side alone. The three actions share one work_, so while one is busy the others do not
 * start.
 */
#include "internal/ui/panels/hardware/card_reader_panel.h"

#include <algorithm>
#include <utility>

#include "internal/base/text.h"
#include "internal/card_reader/service.h"
#include "internal/ui/components/buttons/buttons.h"
#include "internal/ui/components/layout/cards.h"
#include "internal/ui/components/clickables.h"
#include "internal/ui/components/icons.h"
#include "internal/ui/components/palette.h"
#include "internal/ui/panels/hardware/hardware_layout.h"
#include "internal/ui/toolkit/text/label.h"
#include "internal/ui/toolkit/layout/layout.h"

namespace qb::hardware {
namespace {

using toolkit::Context;
using toolkit::Dimensions;
using toolkit::Rigid;

// Caps the form's column and the paired card alike; the headings and introductions above them use
// the full width.
constexpr float kColumnDp = 460;

// `content` no wider than `dp`.
Dimensions AtMost(Context& ctx, float dp, const toolkit::Widget& content) {
  // Works on a copy, so the caller's constraints stay as they were for whatever is laid out next.
  Context narrow = ctx;
  narrow.constraints.max.x = std::min(narrow.constraints.max.x, ctx.Dp(dp));
  // The minimum has to come down with the maximum. With a minimum of 600 and a cap of 460 pixels
  // it would otherwise exceed the maximum; here both end at 460.
  narrow.constraints.min.x = std::min(narrow.constraints.min.x, narrow.constraints.max.x);
  return content(narrow);
}

Dimensions Above(Context& ctx, float dp, toolkit::Widget content) {
  return toolkit::Inset{.bottom = dp}.Layout(ctx, content);
}

// Spaces alone count as nothing and give the dash; other text comes back trimmed.
std::string OrDash(std::string_view text) {
  const std::string_view trimmed = TrimSpace(text);
  return trimmed.empty() ? "—" : std::string(trimmed);
}

}  // namespace

// The window and both runners are dereferenced here and must not be null, while the service may
// be. Members are initialized in the order the class declares them, so window_ and logger_ have to
// stay declared before work_, which is built from them.
CardReaderPanel::CardReaderPanel(CardReaderParts parts)
    : service_(std::move(parts.service)),
      resolver_(std::move(parts.resolver)),
      window_(*parts.window),
      tasks_(*parts.tasks),
      writes_(*parts.writes),
      logger_(std::move(parts.logger)),
      work_(window_, logger_) {
  page_.SetAxis(toolkit::Axis::kVertical);
}

// Runs once, from the first Layout. The flag keeps later frames from setting the fields up again.
void CardReaderPanel::setUpFields() {
  fieldsSetUp_ = true;
  codeField_.Label = "Registration code";
  codeField_.Hint = "e.g. puppies-plug-again";
  codeField_.Required = true;
  labelField_.Label = "Reader label";
  labelField_.Hint = "e.g. Front counter";
  locationField_.Label = "Terminal location ID";
  locationField_.Hint = "tml_...";
  for (components::TextField* field : {&codeField_, &labelField_, &locationField_}) field->Editor.SetSingleLine(true);
}

Dimensions CardReaderPanel::Layout(Context& ctx, const toolkit::Theme& theme) {
  if (!fieldsSetUp_) setUpFields();
  // Returns before any click is handled, because the actions dereference the service.
  if (!service_) return layoutMissingService(ctx, theme, "Card reader module not initialised.");
  // Comes before the drawing, so a result shows in the same frame that takes it in.
  applyStaged();
  handleClicks(ctx);
  // A copy taken once per frame: the choice of view and the rows drawn agree even if a task
  // changes the pairing meanwhile.
  const card_reader::Config pairing = service_->Cached();
  return page_.Layout(ctx, theme, 1, [&](Context& c, int) {
    return toolkit::Inset::Uniform(4).Layout(
        c, [&](Context& in) { return pairing.IsPaired() ? layoutPaired(in, theme, pairing) : layoutForm(in, theme); });
  });
}

void CardReaderPanel::applyStaged() {
  std::optional<Staged> staged = work_.Take();
  if (!staged) return;
  if (staged->pair) {
    // Assigned even when empty, so an outcome without a code error removes an older one.
    codeField_.Error = staged->pair->CodeError;
    // A missing code brings no status, and the line then stays empty as startPair left it.
    if (staged->pair->Status) setStatus(*staged->pair->Status);
    if (staged->pair->ClearCode) codeField_.Editor.SetText("");
  }
  if (staged->locations) {
    // Also replaced by an empty hint, so after a failed fetch only the status line speaks.
    locationHint_ = staged->locations->Hint;
    if (staged->locations->Status) setStatus(*staged->locations->Status);
    // FetchLocations judged the text from the click. The user may have typed since, and that text
    // must not be overwritten.
    if (staged->locations->FillLocation && TrimSpace(locationField_.Text()).empty()) {
      locationField_.Editor.SetText(*staged->locations->FillLocation);
    }
  }
  // Set by unpairing, which has no field to change and so needs no outcome type of its own.
  if (staged->status) setStatus(*staged->status);
  window_.RequestRedraw();
}

void CardReaderPanel::handleClicks(const Context& ctx) {
  // Clicks made while an action runs are dropped.
  while (pairBtn_.Clicked(ctx)) {
    if (!work_.Busy()) startPair();
  }
  while (fetchBtn_.Clicked(ctx)) {
    if (!work_.Busy()) startFetchLocations();
  }
  while (unpairBtn_.Clicked(ctx)) {
    if (!work_.Busy()) startUnpair();
  }
}

void CardReaderPanel::startPair() {
  // The last attempt's message and field error go away at once, so they do not stand beside a
  // running attempt as if they were its result.
  statusMsg_.clear();
  statusErr_ = false;
  codeField_.Error.clear();
  PairFields fields{.Code = codeField_.Text(), .Label = labelField_.Text(), .LocationID = locationField_.Text()};
  // The lambda captures copies and shared pointers but not this, so the task can still run after
  // the panel has been destroyed.
  work_.Start(tasks_, "cardReader.pair", [service = service_, resolver = resolver_, fields = std::move(fields)] {
    // Written with qb:: because plain Context means the toolkit's layout context here. The
    // background context sets no deadline; PairReader adds kPairLimit itself.
    return Staged{.pair = PairReader(qb::Context::Background(), *service, resolver, fields)};
  });
}

void CardReaderPanel::startFetchLocations() {
  // Only the hint is cleared. An earlier status message stays and is replaced if the fetch fails.
  locationHint_.clear();
  work_.Start(tasks_, "cardReader.fetchLocations",
              [service = service_, resolver = resolver_, location = locationField_.Text()] {
                return Staged{.locations = FetchLocations(qb::Context::Background(), *service, resolver, location)};
              });
}

void CardReaderPanel::startUnpair() {
  // Uses writes_ where the other two actions use tasks_. The label and location fields are not
  // touched, so their texts are still there when the form returns.
  work_.Start(writes_, "cardReader.unpair", [service = service_] {
    Staged staged;
    if (auto unpaired = service->Unpair(); !unpaired) {
      staged.status = StatusLine{.Text = "Failed to unpair: " + unpaired.error().Message(), .Error = true};
    } else {
      staged.status = StatusLine{.Text = "Reader unpaired.", .Error = false};
    }
    return staged;
  });
}

void CardReaderPanel::setStatus(const StatusLine& status) {
  statusMsg_ = status.Text;
  statusErr_ = status.Error;
}

// Shared by both views. The title is scaled from the theme: a text size of 16 gives 20.
Dimensions CardReaderPanel::layoutHeader(Context& ctx, const toolkit::Theme& theme, std::string_view title) {
  return toolkit::Flex{.alignment = toolkit::Alignment::kMiddle}.Layout(
      ctx, {Rigid([&](Context& c) {
              return components::LayoutIcon(c, components::Icons().cardReader, 24, components::BrandPrimary);
            }),
            Rigid([&](Context& c) {
              return toolkit::Inset{.left = 10}.Layout(c, [&](Context& t) {
                return toolkit::LayoutLabel(t, theme,
                                            {.stack = toolkit::FontStack::kHeading,
                                             .weight = toolkit::Weight::kSemiBold,
                                             .sizeSp = theme.textSize * 20 / 16,
                                             .color = theme.palette.fg},
                                            title);
              });
            })});
}

// Drawn by both views, so "Reader unpaired." is still seen after the switch back to the form.
// Without a message it takes no room, not even the gap above it.
Dimensions CardReaderPanel::layoutStatus(Context& ctx, const toolkit::Theme& theme) {
  if (statusMsg_.empty()) return {};
  return toolkit::Inset{.top = 14}.Layout(ctx, [&](Context& c) {
    return toolkit::LayoutLabel(
        c, theme, {.sizeSp = 14, .color = statusErr_ ? components::StatusDanger : components::StatusSuccess},
        statusMsg_);
  });
}

Dimensions CardReaderPanel::layoutForm(Context& ctx, const toolkit::Theme& theme) {
  // Kept apart from the heading and introduction so that AtMost can narrow it alone.
  auto column = [&](Context& narrow) {
    return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
        narrow, {Rigid([&](Context& c) { return Above(c, 14, [&](Context& f) { return codeField_.Layout(f, theme); }); }),
                 Rigid([&](Context& c) { return Above(c, 14, [&](Context& f) { return labelField_.Layout(f, theme); }); }),
                 Rigid([&](Context& c) { return Above(c, 6, [&](Context& f) { return locationField_.Layout(f, theme); }); }),
                 Rigid([&](Context& c) {
                   return Above(c, 16, [&](Context& b) {
                     return components::SmallGhostButton(b, theme, fetchBtn_, "Fetch locations");
                   });
                 }),
                 Rigid([&](Context& c) {
                   // Returns before Above, so without a hint its bottom gap disappears as well.
                   if (locationHint_.empty()) return Dimensions{};
                   return Above(c, 14, [&](Context& h) {
                     return toolkit::LayoutLabel(h, theme, {.sizeSp = 12, .color = components::TextTer(theme)},
                                                 locationHint_);
                   });
                 }),
                 Rigid([&](Context& c) {
                   return components::PrimaryButton(c, theme, pairBtn_, work_.Busy() ? "Pairing…" : "Pair reader");
                 }),
                 Rigid([&](Context& c) { return layoutStatus(c, theme); })});
  };
  return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
      ctx, {Rigid([&](Context& c) {
              return Above(c, 4, [&](Context& h) { return layoutHeader(h, theme, "In-person card reader (Stripe)"); });
            }),
            Rigid([&](Context& c) {
              return Above(c, 20, [&](Context& t) {
                return toolkit::LayoutLabel(
                    t, theme, {.sizeSp = 14, .color = components::TextSec(theme)},
                    "Pair a Stripe card reader (e.g. BBPOS WisePOS E) to accept in-person payments. Enter the code the "
                    "reader shows in its settings screen, choose its Terminal location, then pair. Ostrel and Kiosk on "
                    "this terminal will use the paired reader automatically.");
              });
            }),
            Rigid([&](Context& c) { return AtMost(c, kColumnDp, column); })});
}

Dimensions CardReaderPanel::layoutPaired(Context& ctx, const toolkit::Theme& theme, const card_reader::Config& pairing) {
  // A reader without a label is shown as "Card reader"; the dash cannot occur here, and OrDash
  // only trims.
  const std::string reader = TrimSpace(pairing.ReaderLabel).empty() ? "Card reader" : OrDash(pairing.ReaderLabel);
  auto row = [&](Context& c, std::string_view label, const std::string& value) {
    return layoutSplitRow(
        c, 0.35f,
        [&](Context& l) {
          return toolkit::LayoutLabel(l, theme, {.sizeSp = theme.textSize, .color = components::TextTer(theme)}, label);
        },
        [&](Context& v) {
          return toolkit::LayoutLabel(
              v, theme, {.weight = toolkit::Weight::kMedium, .sizeSp = theme.textSize, .color = theme.palette.fg},
              value);
        });
  };
  // Built before the row lambdas, which capture them by reference, and alive until the layout
  // below has finished. A pairing without a location shows a dash in that row.
  const std::string readerID = OrDash(pairing.ReaderID), location = OrDash(pairing.LocationID),
                    store = OrDash(pairing.StoreID);
  auto rows = [&](Context& in) {
    return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
        in, {Rigid([&](Context& c) { return row(c, "Reader", reader); }),
             Rigid([&](Context& c) { return row(c, "Reader ID", readerID); }),
             Rigid([&](Context& c) { return row(c, "Location", location); }),
             Rigid([&](Context& c) { return row(c, "Store", store); })});
  };
  return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
      ctx, {Rigid([&](Context& c) {
              return Above(c, 4, [&](Context& h) { return layoutHeader(h, theme, "Card reader paired"); });
            }),
            Rigid([&](Context& c) {
              return Above(c, 16, [&](Context& t) {
                return toolkit::LayoutLabel(t, theme, {.sizeSp = 14, .color = components::TextSec(theme)},
                                            "This terminal is paired with a Stripe card reader. Ostrel and Kiosk will "
                                            "select it automatically for in-person card payments.");
              });
            }),
            Rigid([&](Context& c) {
              return AtMost(c, kColumnDp, [&](Context& narrow) { return components::Card(narrow, theme, rows); });
            }),
            Rigid([&](Context& c) {
              return toolkit::Inset{.top = 18}.Layout(c, [&](Context& b) {
                return components::SmallDangerButton(b, theme, unpairBtn_, "Unpair / Change reader");
              });
            }),
            Rigid([&](Context& c) { return layoutStatus(c, theme); })});
}

}  // namespace qb::hardware
