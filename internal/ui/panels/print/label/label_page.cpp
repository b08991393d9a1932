// The Print Label screen's page: the scaffold, the form column's sections
// and the print settings column.
#include "internal/ui/components/buttons/buttons.h"
#include "internal/ui/components/layout/cards.h"
#include "internal/ui/components/layout/page.h"
#include "internal/ui/components/palette.h"
#include "internal/ui/panels/print/common/panel_text.h"
#include "internal/ui/panels/print/label/label_panel.h"
#include "internal/ui/panels/print/label/label_widgets.h"
#include "internal/ui/toolkit/layout/layout.h"

namespace qb::print_panels {

// Both columns are flexed with weight 1, so they share the width equally, and the gap of 16
// between them is taken out of the left half. Layout calls this last, after the clicks and edits
// of the frame are handled, so the page shows the state they left.
toolkit::Dimensions LabelPanel::layoutPage(toolkit::Context& ctx, const toolkit::Theme& theme, bool isPaired) {
  return components::PageScaffold(
      ctx, theme,
      {.Kicker = "PRINT",
       .Title = "Print label",
       .Subtitle = "Build product, material, asset, or manual labels with a live preview.",
       .Action = std::nullopt},
      [&](toolkit::Context& c) {
        return toolkit::Flex{}.Layout(
            c, {toolkit::Flexed(1,
                                [&](toolkit::Context& left) {
                                  return toolkit::Inset{.right = 16}.Layout(left, [&](toolkit::Context& in) {
                                    return layoutFormColumn(in, theme, isPaired);
                                  });
                                }),
                toolkit::Flexed(1, [&](toolkit::Context& right) { return layoutPrintColumn(right, theme); })});
      });
}

// The order of the vector is the order on screen. A paired panel in product mode with a product
// picked shows six sections: modes, item, batch, label, barcode, options. Before the pick it shows
// two, modes and item. An unpaired panel shows item, label, barcode and options, as
// hasSelectedItem then counts the typed fields as the item.
std::vector<LabelPanel::Section> LabelPanel::sections(bool isPaired) const {
  std::vector<Section> shown;
  shown.reserve(6);
  if (isPaired) shown.push_back(Section::kModes);
  shown.push_back(Section::kItem);
  const bool batched = labelMode_ == LabelMode::kProduct || labelMode_ == LabelMode::kMaterial;
  // The pairing is tested here as well because hasSelectedItem(false) is true whatever the mode: a
  // panel that lost its pairing while in product mode would otherwise show batches with no product
  // picked.
  if (isPaired && batched && hasSelectedItem(isPaired)) shown.push_back(Section::kBatch);
  if (hasSelectedItem(isPaired)) {
    for (Section form : {Section::kLabel, Section::kBarcode, Section::kOptions}) shown.push_back(form);
  }
  return shown;
}

toolkit::Dimensions LabelPanel::layoutFormColumn(toolkit::Context& ctx, const toolkit::Theme& theme, bool isPaired) {
  // The sections are worked out once per pass, so the count given to the list and the index it
  // hands back refer to the same vector.
  const std::vector<Section> shown = sections(isPaired);
  return formList_.Layout(ctx, theme, static_cast<int>(shown.size()), [&](toolkit::Context& c, int i) {
    return toolkit::Inset{.bottom = 20}.Layout(c, [&](toolkit::Context& in) {
      return layoutSection(in, theme, shown[static_cast<std::size_t>(i)], isPaired);
    });
  });
}

toolkit::Dimensions LabelPanel::layoutSection(toolkit::Context& ctx, const toolkit::Theme& theme, Section section,
                                              bool isPaired) {
  switch (section) {
    case Section::kModes:
      return layoutModePills(ctx, theme);
    case Section::kItem:
      return layoutItemSection(ctx, theme, isPaired);
    case Section::kBatch:
      return layoutBatchSection(ctx, theme);
    case Section::kLabel:
      return layoutLabelSection(ctx, theme);
    case Section::kBarcode:
      return layoutBarcodeSection(ctx, theme);
    case Section::kOptions:
      return layoutOptionsSection(ctx, theme);
  }
  // Reached just for a value outside the enumerators above; it draws nothing and takes no room.
  return {};
}

toolkit::Dimensions LabelPanel::layoutModePills(toolkit::Context& ctx, const toolkit::Theme& theme) {
  // The last value of an entry marks the pill of the current mode. Drawing does not switch the
  // mode: handleClicks reads these same buttons at the start of a later frame.
  return PillRow(ctx, theme,
                 {{&productModeBtn_, "Product", labelMode_ == LabelMode::kProduct},
                  {&materialModeBtn_, "Material", labelMode_ == LabelMode::kMaterial},
                  {&assetModeBtn_, "Asset", labelMode_ == LabelMode::kAsset},
                  {&manualModeBtn_, "Manual", labelMode_ == LabelMode::kManual}});
}

toolkit::Dimensions LabelPanel::layoutItemSection(toolkit::Context& ctx, const toolkit::Theme& theme, bool isPaired) {
  // This test has to come first. hasSelectedItem is true for an unpaired panel and for manual
  // mode, so asking it earlier would lead to the item card with nothing picked.
  if (!isPaired || labelMode_ == LabelMode::kManual) return layoutManualFields(ctx, theme);
  if (hasSelectedItem(isPaired)) return layoutItemCard(ctx, theme);
  return layoutSearchSection(ctx, theme);
}

toolkit::Dimensions LabelPanel::layoutPrintColumn(toolkit::Context& ctx, const toolkit::Theme& theme) {
  auto printerRow = [&](toolkit::Context& c) {
    // End alignment puts the bottom edges of the dropdown and the Refresh button on one line,
    // though their heights may differ.
    return toolkit::Flex{.alignment = toolkit::Alignment::kEnd}.Layout(
        c, {toolkit::Flexed(1, [&](toolkit::Context& d) { return printerDropdown_.Layout(d, theme); }),
            toolkit::Rigid([&](toolkit::Context& b) {
              return toolkit::Inset{.left = 8}.Layout(b, [&](toolkit::Context& in) {
                return components::GhostButton(in, theme, refreshPrintersBtn_, "Refresh");
              });
            })});
  };
  auto copiesRow = [&](toolkit::Context& c) {
    return toolkit::Flex{.alignment = toolkit::Alignment::kMiddle}.Layout(
        c, {toolkit::Rigid([&](toolkit::Context& l) {
              return toolkit::Inset{.right = 8}.Layout(l, [&](toolkit::Context& in) {
                return BodyText(in, theme, "Copies:", 14, components::TextSec(theme));
              });
            }),
            toolkit::Rigid([&](toolkit::Context& s) { return copyStepper_.Layout(s, theme); })});
  };
  // Asked once, so the disabled button and the reason under it agree within a frame. The view
  // stays valid for the lambdas below, since printBlocker returns string literals or an empty
  // view.
  const std::string_view blocker = printBlocker();
  auto buttons = [&](toolkit::Context& c) {
    return toolkit::Flex{}.Layout(c, {toolkit::Rigid([&](toolkit::Context& b) {
                                        return toolkit::Inset{.right = 8}.Layout(b, [&](toolkit::Context& in) {
                                          // The disabled context is a separate one used for Print
                                          // alone; Clear Form keeps working while printing is
                                          // blocked.
                                          toolkit::Context print = blocker.empty() ? in : in.Disabled();
                                          return components::PrimaryButton(print, theme, printBtn_, "Print");
                                        });
                                      }),
                                      toolkit::Rigid([&](toolkit::Context& b) {
                                        return components::GhostButton(b, theme, clearBtn_, "Clear Form");
                                      })});
  };
  auto reason = [&](toolkit::Context& c) {
    // Returning empty dimensions before the inset is made also drops its top margin of 8, so a
    // missing reason leaves no gap. The status line below does the same.
    if (blocker.empty()) return toolkit::Dimensions{};
    return toolkit::Inset{.top = 8}.Layout(
        c, [&](toolkit::Context& in) { return BodyText(in, theme, blocker, 13, components::TextSec(theme)); });
  };
  auto status = [&](toolkit::Context& c) {
    if (statusMsg_.empty()) return toolkit::Dimensions{};
    return toolkit::Inset{.top = 8}.Layout(
        c, [&](toolkit::Context& in) { return StatusLine(in, theme, statusMsg_, statusErr_); });
  };
  // Both arguments are captured by value because the returned widget runs after this call has
  // ended; a reference to w would dangle by then.
  auto spaced = [](float below, toolkit::Widget w) {
    return [below, w](toolkit::Context& c) { return toolkit::Inset{.bottom = below}.Layout(c, w); };
  };
  auto header = [&](toolkit::Context& c) { return components::SectionHeader(c, theme, "PRINT SETTINGS"); };
  auto layout = [&](toolkit::Context& c) { return layoutDropdown_.Layout(c, theme); };
  // The children are stacked from top to bottom in this order. The reason and the status come
  // last, so their appearing or wrapping does not move the controls above them.
  return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
      ctx, {toolkit::Rigid([&](toolkit::Context& c) { return layoutPreview(c, theme); }), toolkit::Rigid(header),
            toolkit::Rigid(spaced(8, layout)), toolkit::Rigid(spaced(8, printerRow)),
            toolkit::Rigid(spaced(16, copiesRow)), toolkit::Rigid(buttons), toolkit::Rigid(reason),
            toolkit::Rigid(status)});
}

}  // namespace qb::print_panels
