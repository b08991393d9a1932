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

// A document's page, measured and ready to draw.
struct MeasuredReceipt {
  ReceiptPage page;
  ReceiptSections sections;
  ReceiptFonts fonts;
  int height = 0;

  template <typename PageImage>
  [[nodiscard]] Result<PageImage> Draw() {
    return drawReceiptPage<PageImage>(sections, page, height, fonts);
  }

  // The page drawn as PageImage, as its PNG.
  template <typename PageImage>
  [[nodiscard]] Result<PNGPage> PrintFile() {
    Result<PageImage> image = Draw<PageImage>();
    if (!image) return std::unexpected(image.error());
    Result<PNGPage> png = encodePNGPage(*image);
    if (!png) return FailWrap(png.error(), "encode receipt PNG");
    return png;
  }
};

[[nodiscard]] Result<MeasuredReceipt> measureReceipt(const Renderer& renderer, const ReceiptPayload& document,
                                                     const ReceiptConfig& profile) {
  const ReceiptConfig o = withDefaults(profile);
  // The bounds keep every length drawable: a resolution the fonts take, and
  // margins that leave room between them.
  if (Status bounds = validateReceiptBounds(o, document); !bounds) return std::unexpected(bounds.error());
  const ReceiptPage page{px(o.EffectiveWidthMM(), o.DPI), px(o.MarginMM, o.DPI), o.DPI};

  const ReceiptPayload display = receiptDisplayPayload(document);
  ReceiptSections sections = display.IsPrepLayout()
                                 ? buildStationTicketSections(display)
                                 : buildReceiptSections(display, px(o.LogoMaxHeightMM, o.DPI));
  Result<ReceiptFonts> fonts = ReceiptFonts::New(renderer, o.DPI);
  if (!fonts) return std::unexpected(fonts.error());
  Result<int> height = measureReceiptPage(sections, page, *fonts);
  if (!height) return std::unexpected(height.error());
  return MeasuredReceipt{page, std::move(sections), std::move(*fonts), *height};
}

}  // namespace

[[nodiscard]] Result<Image> RenderReceiptImage(const Renderer& renderer, const ReceiptPayload& document,
                                 const ReceiptConfig& profile) {
  Result<MeasuredReceipt> receipt = measureReceipt(renderer, document, profile);
  if (!receipt) return std::unexpected(receipt.error());
  return receipt->Draw<Image>();
}

[[nodiscard]] Result<PNGPage> RenderReceipt(const Renderer& renderer,
                                                const ReceiptPayload& document,
                                                const ReceiptConfig& profile) {
  Result<MeasuredReceipt> receipt = measureReceipt(renderer, document, profile);
  if (!receipt) return std::unexpected(receipt.error());
  // A page without colour, the usual receipt, is drawn in grey: its file is
  // grey either way, and the grey page is a quarter of the RGBA one and is
  // encoded as it is.
  return receiptDrawsColour(receipt->sections) ? receipt->PrintFile<Image>() : receipt->PrintFile<GreyImage>();
}

}  // namespace qb::print
