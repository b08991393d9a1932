/*
 * Draws the shipping labels screen and turns its clicks into background work. Each frame, Layout
 * copies the state from ShippingWork, adopts newly loaded printers, starts the first loads,
 * handles clicks and then draws from that copy. Loading and printing belong to ShippingWork, whose
 * results show up when a later frame calls State or TakePrinters. Row buttons are tied to labels
 * by index alone, which is why the order of steps in Layout matters.
 */
#include "internal/ui/panels/print/shipping/shipping_panel.h"

#include "internal/timetext/timetext.h"
#include "internal/ui/components/feedback/badges.h"
#include "internal/ui/components/buttons/buttons.h"
#include "internal/ui/components/layout/cards.h"
#include "internal/ui/components/feedback/notices.h"
#include "internal/ui/components/layout/page.h"
#include "internal/ui/components/palette.h"
#include "internal/ui/panels/print/common/panel_text.h"
#include "internal/ui/panels/print/common/time_ago.h"

namespace qb::print_panels {

namespace {

constexpr toolkit::Color kNotPrintedGrey = toolkit::Rgb(0x9CA3AF);

// "UPS  ·  1Z999", or "(unknown carrier)" alone.
std::string carrierLine(const connect::ShippingLabelListItem& label) {
  std::string line = label.Carrier.empty() ? "(unknown carrier)" : label.Carrier;
  if (!label.TrackingNumber.empty()) line += "  \u00b7  " + label.TrackingNumber;
  return line;
}

}  // namespace

std::chrono::system_clock::time_point ParseShippingTime(std::string_view text) {
  auto parsed = timetext::ParseRFC3339(text);
  return parsed ? *parsed : std::chrono::system_clock::time_point{};
}

// desktop, window, tasks and clock default to null in ShippingParts but are dereferenced here, so
// the caller has to set all four.
ShippingPanel::ShippingPanel(ShippingParts parts)
    : work_(std::make_shared<ShippingWork>(parts.connectModule, parts.printerRepo, parts.driver, *parts.desktop,
                                           *parts.window, *parts.tasks, parts.logger, parts.backendTimeout)),
      clock_(*parts.clock) {
  printerDropdown_.Label = "Printer";
  printerDropdown_.Selected = 0;  // the first printer once they load
  list_.SetAxis(toolkit::Axis::kVertical);
  work_->RemoveOldPDFs(kPDFsKept);
}

void ShippingPanel::SetActivity(print::Activity* activity) { work_->SetActivity(activity); }

void ShippingPanel::Refresh() {
  work_->LoadPrinters();
  // Cleared before the labels are requested, so that a message set by the new load is not wiped.
  work_->ClearStatus();
  work_->LoadLabels();
}

void ShippingPanel::applyPrinters(std::vector<print::Printer> printers) {
  printers_ = std::move(printers);
  printerDropdown_.Items.clear();
  for (const print::Printer& printer : printers_) printerDropdown_.Items.push_back(printer.Name);
  // The selection is kept by position: with index 2 chosen, a new list of two printers sets it
  // back to 0. The max keeps a negative index from turning into a huge unsigned number in the
  // cast.
  if (!printers_.empty() && static_cast<std::size_t>(std::max(printerDropdown_.Selected, 0)) >= printers_.size()) {
    printerDropdown_.Selected = 0;
  }
}

// Returns a copy, so a print does not depend on printers_ staying as it is. Without a valid choice
// the result is empty, and handleClicks passes that on for the print call to decide.
std::optional<print::Printer> ShippingPanel::selectedPrinter() const {
  const int at = printerDropdown_.Selected;
  if (at < 0 || static_cast<std::size_t>(at) >= printers_.size()) return std::nullopt;
  return printers_[static_cast<std::size_t>(at)];
}

void ShippingPanel::handleClicks(const toolkit::Context& ctx) {
  while (refreshBtn_.Clicked(ctx)) work_->LoadLabels();
  // The button deques are at least as long as rows_: Layout grows them before it records the rows
  // and does not shrink them.
  for (int i = 0; i < rows_.Len(); ++i) {
    const std::size_t at = static_cast<std::size_t>(i);
    // While a row prints, every print click is ignored.
    while (printZPLBtns_[at].Clicked(ctx)) {
      // printingIdx is -1 while nothing prints. Setting it on the local copy as soon as a print
      // starts blocks further clicks in this same frame, before State is read again.
      if (state_.printingIdx == -1 && work_->PrintZPL(i, *rows_.At(i), selectedPrinter())) state_.printingIdx = i;
    }
    while (printPDFBtns_[at].Clicked(ctx)) {
      if (state_.printingIdx == -1 && work_->PrintPDF(i, *rows_.At(i), selectedPrinter())) state_.printingIdx = i;
    }
  }
}

toolkit::Dimensions ShippingPanel::Layout(toolkit::Context& ctx, const toolkit::Theme& theme) {
  state_ = work_->State();
  if (auto printers = work_->TakePrinters()) applyPrinters(std::move(*printers));
  // The flag is set before the load starts, so later frames do not start another; after that, only
  // Refresh reloads the printers.
  if (!printersReady_) {
    printersReady_ = true;
    work_->LoadPrinters();
  }
  // While a load is already running, this first one waits instead of starting beside it.
  if (!loaded_ && !state_.loading) {
    loaded_ = true;
    work_->LoadLabels();
  }
  // Growing a deque at its end leaves existing elements where they are, so the buttons already
  // drawn keep their addresses and state.
  for (auto* buttons : {&printZPLBtns_, &printPDFBtns_}) {
    if (buttons->size() < state_.labels.size()) buttons->resize(state_.labels.size());
  }
  // Clicks belong to the rows of the last frame, so they are handled before Record replaces them.
  // If A and B were drawn and the labels are now C, A, B, a click on the second row still prints
  // B, though state_.labels[1] is A.
  handleClicks(ctx);
  rows_.Record(state_.labels);

  const bool paired = work_->Paired();
  return components::PageScaffold(
      ctx, theme,
      {.Kicker = "FULFILMENT",
       .Title = "Shipping labels",
       .Subtitle = "Print cached carrier labels and see what still needs attention.",
       .Action =
           [&](toolkit::Context& c) {
             return components::GhostButton(c, theme, refreshBtn_, state_.loading ? "Refreshing..." : "Refresh");
           }},
      [&](toolkit::Context& c) { return layoutBody(c, theme, paired); });
}

toolkit::Dimensions ShippingPanel::layoutBody(toolkit::Context& ctx, const toolkit::Theme& theme, bool paired) {
  auto printer = [&](toolkit::Context& c) {
    return toolkit::Inset{.bottom = 12}.Layout(c, [&](toolkit::Context& in) {
      if (!printers_.empty()) {
        return FixedWidth(in, 280, [&](toolkit::Context& w) { return printerDropdown_.Layout(w, theme); });
      }
      return components::StatusBanner(
          in, theme, components::ToneWarning,
          {.Title = "No label printer configured", .Message = "Add one on the Printers page first.", .Trailing = std::nullopt});
    });
  };
  auto status = [&](toolkit::Context& c) {
    // An empty size, returned ahead of the inset, so that no 12 dp gap remains without a message.
    if (state_.statusMsg.empty()) return toolkit::Dimensions{};
    return toolkit::Inset{.bottom = 12}.Layout(c, [&](toolkit::Context& in) {
      return components::StatusBanner(in, theme, state_.statusErr ? components::ToneDanger : components::ToneSuccess,
                                      {.Title = state_.statusMsg, .Message = "", .Trailing = std::nullopt});
    });
  };
  auto labels = [&](toolkit::Context& c) {
    constexpr std::string_view kCached = "Carrier labels are cached for offline reprints when available.";
    // Tested before the empty list, so an unpaired device is told to pair rather than that there
    // are no labels.
    if (!paired) {
      return components::EmptyState(c, theme, "Pair this device", "Connect Brenk to Ostrel to see shipping labels.",
                                    std::nullopt);
    }
    if (state_.labels.empty()) {
      return components::EmptyState(c, theme, state_.loading ? "Loading shipping labels..." : "No shipping labels yet.",
                                    kCached, std::nullopt);
    }
    return list_.Layout(c, theme, static_cast<int>(state_.labels.size()), [&](toolkit::Context& in, int i) {
      return toolkit::Inset{.bottom = 8}.Layout(in, [&](toolkit::Context& r) { return layoutLabelRow(r, theme, i); });
    });
  };
  // Printer choice and status take their own height and the labels get the rest, so only the list
  // scrolls.
  return kColumn.Layout(ctx, {toolkit::Rigid(printer), toolkit::Rigid(status), toolkit::Flexed(1, labels)});
}

// `index` must lie within state_.labels. The closures below hold locals by reference, so none of
// them may be kept beyond this call.
toolkit::Dimensions ShippingPanel::layoutLabelRow(toolkit::Context& ctx, const toolkit::Theme& theme, int index) {
  const std::size_t at = static_cast<std::size_t>(index);
  const connect::ShippingLabelListItem& label = state_.labels[at];
  // Changes the captions of both buttons in this row; other rows keep theirs, although
  // handleClicks ignores their print clicks meanwhile.
  const bool printing = state_.printingIdx == index;
  auto titleRow = [&](toolkit::Context& c) {
    return kMiddleRow.Layout(
        c, {toolkit::Rigid(SpacedRight(8, [&](toolkit::Context& d) {
              return components::StatusDot(d, 10, label.Printed ? kSuccessGreen : kNotPrintedGrey);
            })),
            toolkit::Flexed(1, [&](toolkit::Context& t) { return BodyText(t, theme, carrierLine(label), 16, theme.palette.fg); }),
            toolkit::Rigid([&](toolkit::Context& t) {
              // A missing or unreadable creation time reaches TimeAgo as the zero time.
              return BodyText(t, theme, TimeAgo(ParseShippingTime(label.CreatedAt), clock_.Now()), 12,
                              components::TextSec(theme));
            })});
  };
  // In a row of its own, so that the pill keeps its own width.
  auto badge = [&](toolkit::Context& c) {
    return kMiddleRow.Layout(c, {toolkit::Rigid([&](toolkit::Context& b) {
                               return label.Printed ? components::StatusBadge(b, theme, "PRINTED", kSuccessGreen)
                                                    : components::StatusBadge(b, theme, "NOT PRINTED", kNotPrintedGrey);
                             })});
  };
  auto buttons = [&](toolkit::Context& c) {
    auto zpl = [&](toolkit::Context& b) {
      return components::SmallSecondaryButton(b, theme, printZPLBtns_[at], printing ? "Printing..." : "Print ZPL");
    };
    auto pdf = [&](toolkit::Context& b) {
      return components::SmallButton(b, theme, printPDFBtns_[at], printing ? "Printing..." : "Print PDF");
    };
    return kMiddleRow.Layout(c, {toolkit::Rigid(SpacedRight(8, zpl)), toolkit::Rigid(pdf)});
  };
  return components::Card(ctx, theme, [&](toolkit::Context& c) {
    return kColumn.Layout(c, {toolkit::Rigid(titleRow), toolkit::Rigid(SpacedAbove(4, badge)),
                              toolkit::Rigid(SpacedAbove(8, buttons))});
  });
}

std::shared_ptr<ShippingPanel> NewShippingPanel(ShippingParts parts) {
  return std::make_shared<ShippingPanel>(std::move(parts));
}

}  // namespace qb::print_panels
