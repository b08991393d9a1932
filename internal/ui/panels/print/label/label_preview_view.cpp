// The Print Label screen's live preview: telling a changed form, drawing
// the label once the form rests, and the preview box.
#include <algorithm>
#include <utility>

#include "internal/ui/components/palette.h"
#include "internal/ui/panels/print/common/panel_text.h"
#include "internal/ui/panels/print/label/label_panel.h"
#include "internal/ui/panels/print/label/label_work.h"
#include "internal/ui/toolkit/layout/layout.h"
#include "internal/ui/toolkit/paint.h"

namespace qb::print_panels {

namespace {

constexpr float kBoxHeightDp = 200;

// The soft shadow under the label: by how much each layer exceeds the
// image (and drops below it), and how dark it is.
struct ShadowLayer {
  float excessDp;
  std::uint8_t alpha;
};
// Painted from the widest and faintest to the narrowest and darkest. The layers overlap, so the
// shadow is strongest next to the label and fades outwards.
constexpr ShadowLayer kShadow[] = {{4, 8}, {2, 16}, {1, 24}};

// The box as wide as the column with the label scaled to fit, centred over
// its shadow; the placeholder until the first label is drawn.
toolkit::Dimensions previewBox(toolkit::Context& ctx, const toolkit::Theme& theme, const toolkit::Texture& label) {
  const toolkit::Point box{ctx.constraints.max.x, ctx.Dp(kBoxHeightDp)};
  toolkit::FillRounded(ctx, toolkit::Rect::FromSize({}, box), static_cast<float>(ctx.Dp(8)),
                       components::P(theme).SurfaceElevated);
  // Also keeps the divisions below away from a zero width or height. The box size returned is the
  // same in both cases, so the layout does not jump when the first label arrives.
  if (!label || label.width <= 0 || label.height <= 0) {
    toolkit::Context inBox = ctx;
    inBox.constraints = toolkit::Constraints::Exact(box);
    toolkit::Center(inBox, [&](toolkit::Context& c) {
      return BodyText(c, theme, "Preview will appear here", 14, components::TextTer(theme));
    });
    return {box};
  }
  // The smaller ratio wins, so the whole label fits with its proportions kept. A 354 by 236 label
  // in a 400 by 200 box has ratios 1.13 and 0.85, and is drawn about 300 by 200 with some 50
  // pixels free on each side.
  const double scale = std::min(static_cast<double>(box.x) / label.width, static_cast<double>(box.y) / label.height);
  const toolkit::Point size{static_cast<int>(label.width * scale), static_cast<int>(label.height * scale)};
  const toolkit::Rect image = toolkit::Rect::FromSize({(box.x - size.x) / 2, (box.y - size.y) / 2}, size);
  for (const ShadowLayer& layer : kShadow) {
    const int e = ctx.Dp(layer.excessDp);
    // The top edge stays level with the label while the bottom drops by twice the excess: an
    // excess of 4 pixels adds 4 on each side and 8 below. The image is drawn last and covers the
    // middle.
    toolkit::FillRounded(ctx, {image.x0 - e, image.y0, image.x1 + e, image.y1 + 2 * e}, static_cast<float>(ctx.Dp(2)),
                         toolkit::Rgba(0x000000, layer.alpha));
  }
  toolkit::DrawImage(ctx, label, image, {0, 0, 1, 1});
  return {box};
}

}  // namespace

PreviewInputs LabelPanel::previewInputs() const {
  return {.productName = productName_.Text(),
          .price = price_.Text(),
          .currency = currencyDropdown_.Selected,
          .title = labelTitle_.Text(),
          .description = description_.Text(),
          .barcode = barcodeDropdown_.Selected,
          .layout = layoutDropdown_.Selected,
          .barcodeValue = barcodeValue_.Text(),
          .logoBytes = logoData_.size(),
          .batch = batchDropdown_.Selected,
          .includePrintDate = includePrintDate_.Value,
          .batchMode = batchMode_,
          .showPrice = showPrice_.Value,
          .dateMode = dateMode_,
          .day = dateDayStepper_.Value,
          .month = dateMonthStepper_.Value,
          .year = dateYearStepper_.Value};
}

// Compares the current inputs with those last seen and restarts the delay when they differ.
void LabelPanel::checkInputChanges() {
  std::string hash = inputHash(previewInputs());
  if (hash == lastInput_) return;
  // Stored before scheduling and whatever scheduling does, so a form that yields no label is not
  // tried again until it changes.
  lastInput_ = std::move(hash);
  schedulePreview();
}

// Replaces a waiting preview with one for the form as it is now. The payload and the label size
// are fixed here, not when the timer fires.
void LabelPanel::schedulePreview() {
  // Stopped ahead of the early returns, so clearing the form also cancels a preview that was still
  // waiting.
  if (previewTimer_) previewTimer_->Stop();
  previewTimer_.reset();
  if (!renderer_) return;
  // A form without a label keeps the last preview on screen.
  std::optional<print::LabelPayload> payload = buildPayload(formValues(), storeDate(clock_.Now()));
  if (!payload) return;
  PreviewRequest request{.payload = std::move(*payload),
                         .spec = previewSpec(printers_, printerDropdown_.Selected, layoutDropdown_.Selected == 1)};
  // The callback captures its own copies of what it needs and not the panel, so later edits to the
  // form cannot alter the request.
  previewTimer_ = clock_.AfterFunc(
      kPreviewDelay, [work = work_, renderer = renderer_, request = std::move(request)] {
        work->RenderPreview(renderer, request);
      });
}

void LabelPanel::showPreview(const print::Image& image) {
  // A failed upload is only logged; the texture already on screen stays in use.
  if (auto shown = previewOp_.Show(window_.Textures(), image); !shown) {
    logger_.Error("preview texture error", {{"error", shown.error()}});
  }
}

toolkit::Dimensions LabelPanel::layoutPreview(toolkit::Context& ctx, const toolkit::Theme& theme) {
  return toolkit::Inset{.bottom = 20}.Layout(ctx, [&](toolkit::Context& c) {
    return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
        c, {toolkit::Rigid([&](toolkit::Context& b) { return previewBox(b, theme, previewOp_.Texture()); }),
            toolkit::Rigid([&](toolkit::Context& n) {
              return toolkit::Inset{.top = 4}.Layout(n, [&](toolkit::Context& in) {
                return BodyText(in, theme, "Preview is approximate. Actual print may vary slightly.", 12,
                                components::TextSec(theme));
              });
            })});
  });
}

}  // namespace qb::print_panels
