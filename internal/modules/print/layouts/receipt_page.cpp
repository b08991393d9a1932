/*
 * Lays a list of sections out on one page in two passes, measuring and then drawing. Both start at
 * the top margin and use the same content width, resolution and fonts, and the height from the
 * first pass sizes the page of the second. composeReceiptPage runs the two in order for an RGBA
 * page; a caller that picks the page type itself must measure first.
 */
#include "internal/modules/print/layouts/receipt_page.h"

#include <algorithm>
#include <cstdint>
#include <type_traits>

#include "internal/modules/print/render/length.h"

namespace qb::print {
namespace {

// The measured part of a page (its top margin and sections) holds at most
// this many pixels.
constexpr std::int64_t kMaxPagePixels = 24'000'000;
constexpr double kMinPageMM = 20;

constexpr std::string_view kTooLong = "receipt exceeds supported page length; split the document";

}  // namespace

[[nodiscard]] Result<int> measureReceiptPage(const ReceiptSections& sections, const ReceiptPage& page,
                                             ReceiptFonts& fonts) {
  const int content = page.width - 2 * page.margin;
  // A page 639 pixels wide may measure 37,558 rows; the 1 keeps a width of 0 from dividing by
  // zero.
  const std::int64_t limit = kMaxPagePixels / std::max(1, page.width);
  std::int64_t y = page.margin;
  for (const auto& section : sections) {
    y += section->Height(content, page.dpi, fonts);
    if (y > limit) return Fail(std::string(kTooLong));
  }
  if (!fonts.Error()) return std::unexpected(fonts.Error().error());
  return static_cast<int>(std::max<std::int64_t>(px(kMinPageMM, page.dpi), y + page.margin));
}

bool receiptDrawsColour(const ReceiptSections& sections) {
  return std::ranges::any_of(sections, [](const auto& section) { return section->DrawsColour(); });
}

template <typename PageImage>
[[nodiscard]] Result<PageImage> drawReceiptPage(const ReceiptSections& sections, const ReceiptPage& page,
                                                int height, ReceiptFonts& fonts) {
  const int content = page.width - 2 * page.margin;
  // The page holds the measured limit plus its bottom margin, which may take
  // it past the renderer's usual canvas bound.
  const std::int64_t bound =
      std::max(kMaxPagePixels + static_cast<std::int64_t>(page.margin) * page.width, kMaxCanvasPixels);
  Result<PageImage> image = [&] {
    if constexpr (std::is_same_v<PageImage, GreyImage>) {
      return GreyImage::New(page.width, height, kWhite.r, bound);
    } else {
      return Image::New(page.width, height, kWhite, bound);
    }
  }();
  if (!image) return Fail(std::string(kTooLong));

  const Canvas area(*image, {page.margin, 0, page.margin + content, height});
  int drawn = page.margin;
  for (const auto& section : sections) {
    drawn = section->Draw(area, drawn, content, page.dpi, fonts);
    // Each section returns the row where the next one starts, and the end of the last must not
    // reach into the bottom margin.
    if (drawn > height - page.margin) return Fail("receipt layout exceeded measured height");
  }
  if (!fonts.Error()) return std::unexpected(fonts.Error().error());
  return image;
}

// The body of the template is in this file, so a page type not listed here fails to link.
template Result<Image> drawReceiptPage<Image>(const ReceiptSections&, const ReceiptPage&, int, ReceiptFonts&);
template Result<GreyImage> drawReceiptPage<GreyImage>(const ReceiptSections&, const ReceiptPage&, int,
                                                      ReceiptFonts&);

[[nodiscard]] Result<Image> composeReceiptPage(const ReceiptSections& sections, const ReceiptPage& page,
                                 ReceiptFonts& fonts) {
  Result<int> height = measureReceiptPage(sections, page, fonts);
  if (!height) return std::unexpected(height.error());
  return drawReceiptPage<Image>(sections, page, *height, fonts);
}

}  // namespace qb::print
