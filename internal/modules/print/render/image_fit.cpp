#include "internal/modules/print/render/image_fit.h"

#include <stb_image_resize.h>

#include <algorithm>
#include <cmath>

namespace qb::print {

Image fitWithinBounds(const Image& image, int largest_width, int largest_height) {
  const int width = image.Width(), height = image.Height();
  if ((width <= largest_width && height <= largest_height) || width == 0 || height == 0) {
    return image;
  }
  const double factor = std::min(static_cast<double>(largest_width) / width,
                                 static_cast<double>(largest_height) / height);
  // The image exceeds a bound, so factor < 1 and the result is no larger than
  // the image, which New already admitted: it cannot be refused.
  const int fitted_width = std::max(1L, std::lround(width * factor));
  const int fitted_height = std::max(1L, std::lround(height * factor));
  return *resampleImage(image, fitted_width, fitted_height);
}

Result<Image> resampleImage(const Image& image, int width, int height) {
  Result<Image> resampled = Image::New(std::max(1, width), std::max(1, height), kTransparent);
  if (!resampled || image.Width() == 0 || image.Height() == 0) return resampled;
  // Alpha is channel 3: the resampler weights colour by it.
  stbir_resize_uint8_generic(image.Row(0), image.Width(), image.Height(), static_cast<int>(image.Stride()),
                             resampled->Row(0), resampled->Width(), resampled->Height(),
                             static_cast<int>(resampled->Stride()), 4, 3, 0, STBIR_EDGE_CLAMP,
                             STBIR_FILTER_CATMULLROM, STBIR_COLORSPACE_LINEAR, nullptr);
  return resampled;
}

}  // namespace qb::print
