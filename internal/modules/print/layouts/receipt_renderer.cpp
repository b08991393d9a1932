#include "internal/modules/print/layouts/receipt_renderer.h"

#include "internal/modules/print/layouts/display_payload.h"
#include "internal/modules/print/layouts/receipt_fonts.h"
#include "internal/modules/print/layouts/receipt_layout.h"
#include "internal/modules/print/layouts/receipt_page.h"
#include "internal/modules/print/render/length.h"
#include "internal/modules/print/render/png.h"

namespace qb::print {
namespace {

constexpr int kDefaultDPI = 203;
constexpr double kDefaultPaperWidthMM = 80;
constexpr double kDefaultMarginMM = 3;
constexpr double kDefaultLogoMaxHeightMM = 15;

ReceiptConfig withDefaults(ReceiptConfig o) {
  if (o.DPI <= 0) o.DPI = kDefaultDPI;
  if (o.PaperWidthMM <= 0) o.PaperWidthMM = kDefaultPaperWidthMM;
  if (o.MarginMM <= 0) o.MarginMM = kDefaultMarginMM;
  if (o.LogoMaxHeightMM <= 0) o.LogoMaxHeightMM = kDefaultLogoMaxHeightMM;
  return o;
}

}  // namespace

[[nodiscard]] Result<Image> RenderReceiptImage(const Renderer& renderer, const ReceiptPayload& document,
                                 const ReceiptConfig& profile) {
  const ReceiptConfig o = withDefaults(profile);
  // The bounds keep every length drawable: a resolution the fonts take, and
  // margins that leave room between them.
  if (Status bounds = validateReceiptBounds(o, document); !bounds) return std::unexpected(bounds.error());
  const ReceiptPage page{px(o.EffectiveWidthMM(), o.DPI), px(o.MarginMM, o.DPI), o.DPI};

  const ReceiptPayload display = receiptDisplayPayload(document);
  const ReceiptSections sections = display.IsPrepLayout()
                                       ? buildStationTicketSections(display)
                                       : buildReceiptSections(display, px(o.LogoMaxHeightMM, o.DPI));
  Result<ReceiptFonts> fonts = ReceiptFonts::New(renderer, o.DPI);
  if (!fonts) return std::unexpected(fonts.error());
  return composeReceiptPage(sections, page, *fonts);
}

[[nodiscard]] Result<PNGPage> RenderReceipt(const Renderer& renderer,
                                                const ReceiptPayload& document,
                                                const ReceiptConfig& profile) {
  Result<Image> page = RenderReceiptImage(renderer, document, profile);
  if (!page) return std::unexpected(page.error());
  Result<PNGPage> png = encodePNGPage(*page);
  if (!png) return FailWrap(png.error(), "encode receipt PNG");
  return png;
}

}  // namespace qb::print
