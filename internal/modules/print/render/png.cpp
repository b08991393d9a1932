#include "internal/modules/print/render/png.h"

#include <fmt/format.h>
#include <png.h>

#include <bit>
#include <csetjmp>
#include <cstring>

namespace qb::print {
namespace {

// The colour type a lossless file needs: grey when every pixel is opaque
// grey (a receipt, most labels), RGB when every pixel is opaque, else RGBA.
int ColourTypeOf(const Image& image) {
  // Two pixels to a little-endian word, red in the lowest byte.
  static_assert(std::endian::native == std::endian::little);
  constexpr std::uint64_t kAlphas = 0xff000000ff000000u;
  constexpr std::uint64_t kRedGreenAndGreenBlue = 0x0000ffff0000ffffu;
  bool grey = true;
  for (int y = 0; y < image.Height(); ++y) {
    // Whole rows at a time, without branches.
    const std::uint8_t* row = image.Row(y);
    const std::size_t bytes = image.Stride();
    std::uint64_t alpha = kAlphas;
    std::uint64_t differs = 0;
    std::size_t i = 0;
    for (; i + 8 <= bytes; i += 8) {
      std::uint64_t pixels;
      std::memcpy(&pixels, row + i, 8);
      alpha &= pixels;
      differs |= (pixels ^ (pixels >> 8)) & kRedGreenAndGreenBlue;
    }
    bool opaque = alpha == kAlphas;
    if (i < bytes) {  // the last pixel of an odd row
      opaque = opaque && row[i + 3] == 255;
      differs |= static_cast<std::uint64_t>((row[i] ^ row[i + 1]) | (row[i + 1] ^ row[i + 2]));
    }
    if (!opaque) return PNG_COLOR_TYPE_RGB_ALPHA;
    grey = grey && differs == 0;
  }
  return grey ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB;
}

// One output row of `channels` (1 grey, 3 RGB) from an RGBA row, into a
// buffer of four bytes a pixel: RGB copies whole pixels, each overwriting
// the alpha of the one before.
template <int channels>
void PackRow(const std::uint8_t* rgba, int width, std::uint8_t* row) {
  if constexpr (channels == 1) {
    for (int x = 0; x < width; ++x) row[x] = rgba[x * 4];
  } else {
    for (int x = 0; x < width; ++x) std::memcpy(row + x * 3, rgba + x * 4, 4);
  }
}

void Append(png_structp png, png_bytep data, png_size_t size) {
  auto& sink = *static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  sink.insert(sink.end(), data, data + size);
}

void Flush(png_structp) {}

// The PNG of a width × height image in 8 bits of `colour_type`, its rows
// from `row_at(y, scratch)`, which returns the row in the file's layout
// (written into `scratch` when it has to be converted).
template <typename RowAt>
[[nodiscard]] Result<std::vector<std::uint8_t>> writePNG(int width, int height, int colour_type, RowAt row_at) {
  if (width <= 0 || height <= 0) return Fail(fmt::format("invalid image size {}x{}", width, height));
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return Fail("PNG writer failed");
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return Fail("PNG writer failed");
  }
  std::vector<std::uint8_t> out;
  std::vector<std::uint8_t> scratch(static_cast<std::size_t>(width) * 4);
  // libpng reports its failures by a long jump; nothing below owns a
  // resource that the jump would leak.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return Fail("PNG writer failed");
  }
  png_set_write_fn(png, &out, Append, Flush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, colour_type,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // Measured on receipts and labels (bench/): no row filter at level 2
  // encodes a receipt about four times faster than libpng's adaptive filters
  // at level 6, for a file some 7 % larger; text on white gains little from
  // the filters.
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_set_compression_level(png, 2);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) png_write_row(png, row_at(y, scratch.data()));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

}  // namespace

[[nodiscard]] Result<std::vector<std::uint8_t>> encodePNG(const Image& image) {
  const int colour_type = image.Width() > 0 && image.Height() > 0 ? ColourTypeOf(image) : PNG_COLOR_TYPE_GRAY;
  return writePNG(image.Width(), image.Height(), colour_type,
                  [&](int y, std::uint8_t* scratch) -> const std::uint8_t* {
                    const std::uint8_t* rgba = image.Row(y);
                    if (colour_type == PNG_COLOR_TYPE_RGB_ALPHA) return rgba;
                    if (colour_type == PNG_COLOR_TYPE_GRAY) {
                      PackRow<1>(rgba, image.Width(), scratch);
                    } else {
                      PackRow<3>(rgba, image.Width(), scratch);
                    }
                    return scratch;
                  });
}

[[nodiscard]] Result<std::vector<std::uint8_t>> encodePNG(const GreyImage& image) {
  return writePNG(image.Width(), image.Height(), PNG_COLOR_TYPE_GRAY,
                  [&](int y, std::uint8_t*) { return image.Row(y); });
}

namespace {

template <typename AnyImage>
[[nodiscard]] Result<PNGPage> pageOf(const AnyImage& image) {
  Result<std::vector<std::uint8_t>> png = encodePNG(image);
  if (!png) return std::unexpected(png.error());
  return PNGPage{.Data = std::move(*png), .Height = image.Height()};
}

}  // namespace

[[nodiscard]] Result<PNGPage> encodePNGPage(const Image& image) { return pageOf(image); }

[[nodiscard]] Result<PNGPage> encodePNGPage(const GreyImage& image) { return pageOf(image); }

}  // namespace qb::print
