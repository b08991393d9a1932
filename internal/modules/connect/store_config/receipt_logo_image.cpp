#include <algorithm>

#include "internal/base64/base64.h"
#include "internal/modules/connect/store_config/receipt_logo.h"
#include "internal/modules/print/render/image_decode.h"
#include "internal/modules/print/render/image_fit.h"
#include "internal/modules/print/render/png.h"

namespace qb::connect {
namespace {

constexpr std::int64_t kMaxLogoPixels = 4'000'000;

// The largest size within the receipt's logo box, in integer steps: first the
// width, then the height.
print::ImageSize LogoSize(print::ImageSize source) {
  std::int64_t width = source.width, height = source.height;
  if (width > kReceiptLogoWidth) {
    height = height * kReceiptLogoWidth / width;
    width = kReceiptLogoWidth;
  }
  if (height > kReceiptLogoHeight) {
    width = width * kReceiptLogoHeight / height;
    height = kReceiptLogoHeight;
  }
  return {static_cast<int>(std::max<std::int64_t>(width, 1)), static_cast<int>(std::max<std::int64_t>(height, 1))};
}

// Every pixel composited over white and replaced by its luma (0.299, 0.587,
// 0.114 in 16-bit fixed point), opaque.
void FlattenToGrey(print::Image& image) {
  for (int y = 0; y < image.Height(); ++y) {
    std::uint8_t* pixel = image.Row(y);
    for (int x = 0; x < image.Width(); ++x, pixel += 4) {
      const std::uint32_t alpha = pixel[3];
      auto over_white = [alpha](std::uint32_t c) { return (c * alpha + 255 * (255 - alpha) + 127) / 255; };
      const std::uint32_t luma =
          (19595 * over_white(pixel[0]) + 38470 * over_white(pixel[1]) + 7471 * over_white(pixel[2]) + 32768) >> 16;
      const auto grey = static_cast<std::uint8_t>(std::min<std::uint32_t>(luma, 255));
      pixel[0] = pixel[1] = pixel[2] = grey;
      pixel[3] = 255;
    }
  }
}

}  // namespace

Result<std::string> PrepareReceiptLogo(std::span<const std::uint8_t> data) {
  auto header = print::decodeImageHeader(data);
  if (!header) return Fail(header.error());
  if (header->width <= 0 || header->height <= 0 || header->width > kMaxLogoPixels / header->height) {
    return Fail("logo exceeds 4 megapixels");
  }
  auto decoded = print::decodeImage(data);
  if (!decoded) return Fail(decoded.error());
  const print::ImageSize size = LogoSize(*header);
  Result<print::Image> logo = std::move(decoded);
  // A logo already within the box keeps its pixels: at scale 1 the kernel
  // would reproduce them.
  if (size.width != logo->Width() || size.height != logo->Height()) {
    logo = print::resampleImage(*logo, size.width, size.height);
    if (!logo) return Fail(logo.error());
  }
  FlattenToGrey(*logo);
  auto png = print::encodePNG(*logo);
  if (!png) return Fail(png.error());
  return base64::Encode(*png);
}

}  // namespace qb::connect
