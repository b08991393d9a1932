#include "internal/modules/print/layouts/receipt_renderer.h"

#include <fmt/format.h>

#include <cmath>
#include <optional>

#include "internal/modules/print/layouts/display_payload.h"
#include "internal/modules/print/layouts/receipt_fonts.h"
#include "internal/modules/print/layouts/receipt_layout.h"
#include "internal/modules/print/layouts/receipt_page.h"
#include "internal/modules/print/render/bounds.h"
#include "internal/modules/print/render/length.h"
#include "internal/modules/print/render/png.h"

namespace qb::print {
namespace {

constexpr int kDefaultDPI = 203;
constexpr double kDefaultPaperWidthMM = 80;
constexpr double kDefaultMarginMM = 3;
constexpr double kDefaultLogoMaxHeightMM = 15;

ReceiptRenderOptions withDefaults(ReceiptRenderOptions o) {
  if (o.DPI <= 0) o.DPI = kDefaultDPI;
  if (o.PaperWidthMM <= 0) o.PaperWidthMM = kDefaultPaperWidthMM;
  if (o.MarginMM <= 0) o.MarginMM = kDefaultMarginMM;
  if (o.LogoMaxHeightMM <= 0) o.LogoMaxHeightMM = kDefaultLogoMaxHeightMM;
  return o;
}

// The pixels of a length, when it is one the page arithmetic can hold.
std::optional<int> pixelLength(double mm, int dpi) {
  if (!std::isfinite(mm) || mm < 0 || mm * dpi / 25.4 > static_cast<double>(kMaxCanvasPixels)) {
    return std::nullopt;
  }
  return px(mm, dpi);
}

struct Geometry {
  ReceiptPage page;
  int logoMaxHeight = 0;
};

// What the renderer itself needs, whatever bounds the caller enforces: a
// resolution it draws at, finite lengths and room between the margins.
Result<Geometry> geometryOf(const ReceiptRenderOptions& o) {
  const double widthMM = o.EffectiveWidthMM();
  if (o.DPI >= kMinDpi && o.DPI <= kMaxDpi) {
    const std::optional<int> width = pixelLength(widthMM, o.DPI);
    const std::optional<int> margin = pixelLength(o.MarginMM, o.DPI);
    const std::optional<int> logo = pixelLength(o.LogoMaxHeightMM, o.DPI);
    if (width && margin && logo && *width - 2 * *margin >= 1) {
      return Geometry{{*width, *margin, o.DPI}, *logo};
    }
  }
  return Fail(fmt::format(
      "unsupported receipt page geometry: {} mm wide, {} mm margins, {} mm logo at {} dpi", widthMM,
      o.MarginMM, o.LogoMaxHeightMM, o.DPI));
}

}  // namespace

double ReceiptRenderOptions::EffectiveWidthMM() const {
  return PrintableWidthMM > 0 ? PrintableWidthMM : PaperWidthMM;
}

Result<Image> RenderReceiptImage(const Renderer& renderer, const ReceiptPayload& document,
                                 const ReceiptRenderOptions& options) {
  const ReceiptRenderOptions profile = withDefaults(options);
  if (profile.CheckBounds) {
    if (Status bounds = profile.CheckBounds(profile, document); !bounds) {
      return std::unexpected(bounds.error());
    }
  }
  Result<Geometry> geometry = geometryOf(profile);
  if (!geometry) return std::unexpected(geometry.error());

  const ReceiptPayload display = receiptDisplayPayload(document);
  const ReceiptSections sections = display.IsPrepLayout()
                                       ? buildStationTicketSections(display)
                                       : buildReceiptSections(display, geometry->logoMaxHeight);
  Result<ReceiptFonts> fonts = ReceiptFonts::New(renderer, profile.DPI);
  if (!fonts) return std::unexpected(fonts.error());
  return composeReceiptPage(sections, geometry->page, *fonts);
}

Result<std::vector<std::uint8_t>> RenderReceipt(const Renderer& renderer,
                                                const ReceiptPayload& document,
                                                const ReceiptRenderOptions& options) {
  Result<Image> page = RenderReceiptImage(renderer, document, options);
  if (!page) return std::unexpected(page.error());
  Result<std::vector<std::uint8_t>> png = encodePNG(*page);
  if (!png) return FailWrap(png.error(), "encode receipt PNG");
  return png;
}

}  // namespace qb::print
