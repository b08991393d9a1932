#include "internal/ui/imagecache/thumbnail_decode.h"

// jpeglib.h needs size_t and FILE declared first.
#include <cstdio>
#include <jpeglib.h>
#include <webp/decode.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <optional>
#include <string>

#include "internal/modules/print/render/image_fit.h"

namespace qb::imagecache {
namespace {

constexpr std::size_t kRgba = 4;

std::size_t RgbaBytes(std::int64_t width, std::int64_t height) {
  return static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * kRgba;
}

// The size fitWithinBounds gives a picture for a square of `side`.
print::ImageSize Fitted(print::ImageSize size, int side) {
  if (size.width <= side && size.height <= side) return size;
  const double factor = std::min(static_cast<double>(side) / size.width, static_cast<double>(side) / size.height);
  return {std::max(1, static_cast<int>(std::lround(size.width * factor))),
          std::max(1, static_cast<int>(std::lround(size.height * factor)))};
}

// ---- JPEG (libjpeg), decoded in eighths ----

// libjpeg reports failures by calling error_exit, which must not return:
// it jumps back to the reader's set point with the message kept.
struct JpegErrors {
  jpeg_error_mgr manager{};
  std::jmp_buf jump{};
  char message[JMSG_LENGTH_MAX] = "";
};

[[noreturn]] void OnJpegError(j_common_ptr info) {
  auto* errors = reinterpret_cast<JpegErrors*>(info->err);
  info->err->format_message(info, errors->message);
  std::longjmp(errors->jump, 1);
}
void OnJpegMessage(j_common_ptr, int) {}

// The smallest scale in eighths at which the longer side stays at least `side`.
int EighthsFor(print::ImageSize size, int side) {
  const int longer = std::max(size.width, size.height);
  for (int eighths = 1; eighths < 8; ++eighths) {
    if ((static_cast<std::int64_t>(longer) * eighths + 7) / 8 >= side) return eighths;
  }
  return 8;
}

// What the decoder holds besides its output: a progressive picture keeps
// every coefficient of every component until its last scan.
std::size_t JpegCoefficientBytes(const jpeg_decompress_struct& info) {
  if (!info.progressive_mode) return 0;
  std::size_t bytes = 0;
  for (int c = 0; c < info.num_components; ++c) {
    bytes += static_cast<std::size_t>(info.comp_info[c].width_in_blocks) * info.comp_info[c].height_in_blocks *
             DCTSIZE2 * sizeof(JCOEF);
  }
  return bytes;
}

// Reads the header into the plan, and the pixels into `pixels` when it is
// given. Only C frames lie between the set point and libjpeg's jump back.
bool ReadJpeg(std::span<const std::uint8_t> bytes, int side, ThumbnailPlan& plan,
              std::optional<print::Image>* pixels, std::string& failure) {
  jpeg_decompress_struct info{};
  JpegErrors errors;
  info.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = OnJpegError;
  errors.manager.emit_message = OnJpegMessage;
  if (setjmp(errors.jump) != 0) {
    jpeg_destroy_decompress(&info);
    failure = errors.message;
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&info, TRUE);
  plan.picture = {static_cast<int>(info.image_width), static_cast<int>(info.image_height)};
  info.scale_num = static_cast<unsigned>(EighthsFor(plan.picture, side));
  info.scale_denom = 8;
  info.out_color_space = JCS_EXT_RGBA;
  jpeg_calc_output_dimensions(&info);
  const print::ImageSize scaled{static_cast<int>(info.output_width), static_cast<int>(info.output_height)};
  const print::ImageSize fitted = Fitted(scaled, side);
  plan.decodeBytes = RgbaBytes(scaled.width, scaled.height) + JpegCoefficientBytes(info) +
                     RgbaBytes(fitted.width, fitted.height);
  if (pixels != nullptr) {
    qb::Result<print::Image> image = print::Image::New(scaled.width, scaled.height);
    if (!image) {
      jpeg_destroy_decompress(&info);
      failure = image.error().Message();
      return false;
    }
    pixels->emplace(std::move(*image));
    jpeg_start_decompress(&info);
    while (info.output_scanline < info.output_height) {
      JSAMPROW row = (*pixels)->Row(static_cast<int>(info.output_scanline));
      jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
  }
  jpeg_destroy_decompress(&info);
  return true;
}

qb::Result<print::Image> DecodeJpeg(std::span<const std::uint8_t> bytes, int side) {
  ThumbnailPlan plan;
  std::optional<print::Image> image;
  std::string failure;
  if (!ReadJpeg(bytes, side, plan, &image, failure)) return Fail("decode image: " + failure);
  return print::fitWithinBounds(*image, side, side);
}

// ---- WebP (libwebp), scaled while decoding ----

qb::Result<print::Image> DecodeWebp(std::span<const std::uint8_t> bytes, const ThumbnailPlan& plan, int side) {
  const print::ImageSize fitted = Fitted(plan.picture, side);
  qb::Result<print::Image> image = print::Image::New(fitted.width, fitted.height);
  if (!image) return image;
  WebPDecoderConfig config;
  if (WebPInitDecoderConfig(&config) == 0) return Fail("decode image: WebP decoder version");
  if (fitted.width != plan.picture.width || fitted.height != plan.picture.height) {
    config.options.use_scaling = 1;
    config.options.scaled_width = fitted.width;
    config.options.scaled_height = fitted.height;
  }
  config.output.colorspace = MODE_RGBA;
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = image->Row(0);
  config.output.u.RGBA.stride = static_cast<int>(image->Stride());
  config.output.u.RGBA.size = image->Stride() * static_cast<std::size_t>(image->Height());
  if (WebPDecode(bytes.data(), bytes.size(), &config) != VP8_STATUS_OK) return Fail("decode image: invalid WebP data");
  return image;
}

}  // namespace

qb::Result<ThumbnailPlan> PlanThumbnail(std::span<const std::uint8_t> bytes, int side) {
  ThumbnailPlan plan;
  plan.format = print::detectImageFormat(bytes);
  if (plan.format == print::ImageFormat::kJPEG) {
    std::string failure;
    if (!ReadJpeg(bytes, side, plan, nullptr, failure)) return Fail("decode image: " + failure);
    return plan;
  }
  auto header = print::decodeImageHeader(bytes);
  if (!header) return Fail(header.error());
  plan.picture = *header;
  const print::ImageSize fitted = Fitted(plan.picture, side);
  // WebP scales rows as they come, holding a few rows besides its output.
  plan.decodeBytes = plan.format == print::ImageFormat::kWebP
                         ? RgbaBytes(fitted.width, fitted.height) + RgbaBytes(plan.picture.width, 32)
                         : 2 * RgbaBytes(plan.picture.width, plan.picture.height) + RgbaBytes(fitted.width, fitted.height);
  return plan;
}

qb::Result<print::Image> DecodeThumbnail(std::span<const std::uint8_t> bytes, const ThumbnailPlan& plan, int side) {
  if (plan.format == print::ImageFormat::kJPEG) return DecodeJpeg(bytes, side);
  if (plan.format == print::ImageFormat::kWebP) return DecodeWebp(bytes, plan, side);
  auto image = print::decodeImage(bytes);
  if (!image) return Fail(image.error());
  return print::fitWithinBounds(*image, side, side);
}

}  // namespace qb::imagecache
