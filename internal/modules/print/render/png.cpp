#include "internal/modules/print/render/png.h"

#include <fmt/format.h>
#include <png.h>

#include <csetjmp>

namespace qb::print {
namespace {

// The colour type a lossless file needs: grey when every pixel is opaque
// grey (a receipt, most labels), RGB when every pixel is opaque, else RGBA.
int ColourTypeOf(const Image& image) {
  bool grey = true;
  const auto pixels = image.Pixels();
  for (std::size_t i = 0; i < pixels.size(); i += 4) {
    if (pixels[i + 3] != 255) return PNG_COLOR_TYPE_RGB_ALPHA;
    grey = grey && pixels[i] == pixels[i + 1] && pixels[i] == pixels[i + 2];
  }
  return grey ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB;
}

// One output row of that colour type from an RGBA row.
void PackRow(const std::uint8_t* rgba, int width, int colour_type, std::vector<std::uint8_t>& row) {
  const int channels = colour_type == PNG_COLOR_TYPE_GRAY ? 1 : colour_type == PNG_COLOR_TYPE_RGB ? 3 : 4;
  row.resize(static_cast<std::size_t>(width) * channels);
  for (int x = 0; x < width; ++x) {
    for (int c = 0; c < channels; ++c) row[static_cast<std::size_t>(x) * channels + c] = rgba[x * 4 + c];
  }
}

void Append(png_structp png, png_bytep data, png_size_t size) {
  auto& sink = *static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  sink.insert(sink.end(), data, data + size);
}

void Flush(png_structp) {}

}  // namespace

[[nodiscard]] Result<std::vector<std::uint8_t>> encodePNG(const Image& image) {
  if (image.Width() <= 0 || image.Height() <= 0) {
    return Fail(fmt::format("invalid image size {}x{}", image.Width(), image.Height()));
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return Fail("PNG writer failed");
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return Fail("PNG writer failed");
  }
  std::vector<std::uint8_t> out;
  std::vector<std::uint8_t> row;
  const int colour_type = ColourTypeOf(image);
  // libpng reports its failures by a long jump; nothing below owns a
  // resource that the jump would leak.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return Fail("PNG writer failed");
  }
  png_set_write_fn(png, &out, Append, Flush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.Width()), static_cast<png_uint_32>(image.Height()), 8,
               colour_type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // Measured on receipts and labels (bench/): no row filter at level 2
  // encodes a receipt about four times faster than libpng's adaptive filters
  // at level 6, for a file some 7 % larger; text on white gains little from
  // the filters.
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_set_compression_level(png, 2);
  png_write_info(png, info);
  for (int y = 0; y < image.Height(); ++y) {
    PackRow(image.Row(y), image.Width(), colour_type, row);
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

[[nodiscard]] Result<PNGPage> encodePNGPage(const Image& image) {
  Result<std::vector<std::uint8_t>> png = encodePNG(image);
  if (!png) return std::unexpected(png.error());
  return PNGPage{.Data = std::move(*png), .Height = image.Height()};
}

}  // namespace qb::print
