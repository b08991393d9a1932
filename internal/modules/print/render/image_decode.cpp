/*
 * Turns the bytes of a PNG, JPEG, WebP or TIFF file into a straight-alpha RGBA Image, or reads
 * just the size its header announces. The first bytes choose the library, the header gives a size,
 * checkSize bounds it, and only then are pixels decoded. stb_image and libwebp results pass
 * through copyRGBA, which holds them to the checked size. TIFF goes through TiffReader, whose Open
 * must succeed before Decode because it creates the handle that Decode reads from.
 */
#include "internal/modules/print/render/image_decode.h"

#include <fmt/format.h>
#include <stb_image.h>
#include <tiffio.h>
#include <webp/decode.h>

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <memory>
#include <string>

#include "internal/modules/print/render/bounds.h"
#include "internal/modules/print/render/png_check.h"

namespace qb::print {
namespace {

// The length is tested before the bytes are compared, so data too short for the magic does not
// match and is not read past its end: "WEBP" at 8 needs at least 12 bytes.
bool startsWith(std::span<const std::uint8_t> data, std::size_t at, std::string_view magic) {
  return data.size() >= at + magic.size() &&
         std::memcmp(data.data() + at, magic.data(), magic.size()) == 0;
}

// An image from a decoder's tightly packed RGBA rows, which must have the
// size the header announced (and that was checked).
[[nodiscard]] Result<Image> copyRGBA(const std::uint8_t* pixels, ImageSize decoded, ImageSize announced) {
  // Only the announced size went through checkSize, so a decoder that reports another one is
  // refused before anything is allocated for it.
  if (decoded.width != announced.width || decoded.height != announced.height) {
    return Fail("image size differs from its header");
  }
  Result<Image> image = Image::New(decoded.width, decoded.height);
  if (!image) return image;
  // Both sides use width × 4 bytes per row, so the image's stride also steps through the source:
  // at width 5, row 2 starts at byte 40.
  for (int y = 0; y < decoded.height; ++y) {
    std::memcpy(image->Row(y), pixels + static_cast<std::size_t>(y) * image->Stride(),
                image->Stride());
  }
  return image;
}

// ---- PNG and JPEG (stb_image) ----

std::string stbFailure() {
  // The reason may be null, and a std::string must not be built from a null pointer.
  const char* reason = stbi_failure_reason();
  return reason != nullptr ? reason : "invalid image data";
}

// The cast to int needs data of at most INT32_MAX bytes, which decodeImageHeader checks before it
// calls this.
[[nodiscard]] Result<ImageSize> stbHeader(std::span<const std::uint8_t> data) {
  int width = 0, height = 0, channels = 0;
  if (stbi_info_from_memory(data.data(), static_cast<int>(data.size()), &width, &height,
                            &channels) == 0) {
    return Fail(stbFailure());
  }
  return ImageSize{width, height};
}

[[nodiscard]] Result<Image> stbDecode(std::span<const std::uint8_t> data, ImageSize size) {
  int width = 0, height = 0, channels = 0;
  // The final 4 asks for RGBA whatever the file holds, which gives the rows copyRGBA expects;
  // `channels` receives the file's own count and is not used. The unique_ptr frees the buffer with
  // stb_image's own function on each way out.
  std::unique_ptr<stbi_uc, void (*)(void*)> pixels(
      stbi_load_from_memory(data.data(), static_cast<int>(data.size()), &width, &height,
                            &channels, 4),
      stbi_image_free);
  if (pixels == nullptr) return Fail(stbFailure());
  return copyRGBA(pixels.get(), {width, height}, size);
}

// ---- WebP (libwebp) ----

[[nodiscard]] Result<ImageSize> webpHeader(std::span<const std::uint8_t> data) {
  int width = 0, height = 0;
  if (WebPGetInfo(data.data(), data.size(), &width, &height) == 0) {
    return Fail("invalid WebP header");
  }
  return ImageSize{width, height};
}

[[nodiscard]] Result<Image> webpDecode(std::span<const std::uint8_t> data, ImageSize size) {
  int width = 0, height = 0;
  // libwebp allocates the buffer and returns null on failure; it has to be released with WebPFree.
  std::unique_ptr<std::uint8_t, void (*)(void*)> pixels(
      WebPDecodeRGBA(data.data(), data.size(), &width, &height), WebPFree);
  if (pixels == nullptr) return Fail("invalid WebP data");
  return copyRGBA(pixels.get(), {width, height}, size);
}

// ---- TIFF (libtiff) ----

// A TIFF file read from memory, with libtiff's messages kept instead of
// printed.
class TiffReader {
 public:
  // Keeps a view of the bytes, which must outlive the reader.
  explicit TiffReader(std::span<const std::uint8_t> data) : data_(data) {}
  // libtiff holds `this` as its client handle, so the reader must stay at one address.
  TiffReader(const TiffReader&) = delete;
  TiffReader& operator=(const TiffReader&) = delete;
  // TIFFClose calls back into this object, which works here because the members are still alive in
  // the destructor's body. After a failed open there is no handle to close.
  ~TiffReader() {
    if (tiff_ != nullptr) TIFFClose(tiff_);
  }

  [[nodiscard]] Result<ImageSize> Open() {
    std::unique_ptr<TIFFOpenOptions, void (*)(TIFFOpenOptions*)> options(TIFFOpenOptionsAlloc(),
                                                                        TIFFOpenOptionsFree);
    // The handlers belong to this one handle, not to the process, so each reader collects its own
    // messages.
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), &TiffReader::OnError, this);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), &TiffReader::OnWarning, this);
    // Strips and tiles are read whole; this bounds what a malformed file can
    // make libtiff allocate on top of the checked raster.
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), tmsize_t{128} << 20);
    // The "m" turns off memory mapping, so libtiff gets at the bytes through Read and Seek.
    tiff_ = TIFFClientOpenExt("image", "rm", this, &Read, &Write, &Seek, &Close, &Size, &Map,
                              &Unmap, options.get());
    if (tiff_ == nullptr) return Fail(Message("invalid TIFF header"));
    std::uint32_t width = 0, height = 0;
    if (TIFFGetField(tiff_, TIFFTAG_IMAGEWIDTH, &width) != 1 ||
        TIFFGetField(tiff_, TIFFTAG_IMAGELENGTH, &height) != 1) {
      return Fail(Message("TIFF without an image size"));
    }
    // TIFF sizes are unsigned 32-bit; a width of 3000000000 would turn negative when narrowed to
    // int, so it is refused here with the wording of a size limit.
    if (width > INT32_MAX || height > INT32_MAX) {
      return Fail(fmt::format("image of {}x{} pixels exceeds the limit of {} pixels", width,
                              height, kMaxCanvasPixels));
    }
    return ImageSize{static_cast<int>(width), static_cast<int>(height)};
  }

  // Reads the first picture; Open must have succeeded and its size been
  // checked.
  [[nodiscard]] Result<Image> Decode(ImageSize size) {
    // libtiff expects room for 1024 characters for this message.
    char reason[1024] = "";
    if (TIFFRGBAImageOK(tiff_, reason) != 1) return Fail(std::string(reason));
    Result<Image> image = Image::New(size.width, size.height);
    if (!image) return image;
    // One 32-bit word per pixel, held beside the image until the conversion ends, so decoding
    // takes eight bytes per pixel in all. The cast makes the product a size_t, not an int.
    std::vector<std::uint32_t> raster(static_cast<std::size_t>(size.width) * size.height);
    // Stop at the first damaged strip: carrying on would hand out a picture
    // whose missing rows repeat earlier ones.
    if (TIFFReadRGBAImageOriented(tiff_, static_cast<std::uint32_t>(size.width),
                                  static_cast<std::uint32_t>(size.height), raster.data(),
                                  ORIENTATION_TOPLEFT, 1) != 1 ||
        !first_error_.empty()) {
      return Fail(Message("invalid TIFF data"));
    }
    // The raster was requested with its origin at the top left, so its row y is the image's row y.
    for (int y = 0; y < size.height; ++y) {
      for (int x = 0; x < size.width; ++x) {
        const std::uint32_t abgr = raster[static_cast<std::size_t>(y) * size.width + x];
        const std::uint32_t a = TIFFGetA(abgr);
        // libtiff hands out premultiplied colour; the image keeps it straight.
        auto straight = [a](std::uint32_t c) {
          // Divides the alpha back out, rounding to nearest: 5 at alpha 128 gives (1275 + 64) /
          // 128 = 10. A colour above its alpha would pass 255 and is capped, and alpha 0 gives 0
          // instead of a division by zero.
          return static_cast<std::uint8_t>(a == 0 ? 0 : std::min<std::uint32_t>(255, (c * 255 + a / 2) / a));
        };
        image->Set(x, y, {straight(TIFFGetR(abgr)), straight(TIFFGetG(abgr)),
                          straight(TIFFGetB(abgr)), static_cast<std::uint8_t>(a)});
      }
    }
    return image;
  }

 private:
  // libtiff's own first message says more than the fallback, which serves when none was reported.
  std::string Message(std::string_view fallback) const {
    return first_error_.empty() ? std::string(fallback) : first_error_;
  }

  // Keeps the first message only, cut to 511 characters. Decode also takes a recorded message as a
  // failure, even when libtiff reports success. Returning 1 marks the message as handled, so
  // libtiff does not print it.
  static int OnError(TIFF*, void* self, const char*, const char* format, va_list args) {
    auto* reader = static_cast<TiffReader*>(self);
    if (reader->first_error_.empty()) {
      char text[512];
      std::vsnprintf(text, sizeof text, format, args);
      reader->first_error_ = text;
    }
    return 1;
  }
  // Warnings are swallowed and do not make Decode fail.
  static int OnWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

  static tmsize_t Read(thandle_t self, void* buffer, tmsize_t size) {
    auto* reader = static_cast<TiffReader*>(self);
    // The min keeps the subtraction from wrapping when Seek has moved past the end: of 100 bytes,
    // position 90 leaves 10 and position 150 leaves 0. libtiff sees the end of the data as a short
    // count.
    const std::size_t left = reader->data_.size() - std::min(reader->position_, reader->data_.size());
    const std::size_t n = std::min(left, static_cast<std::size_t>(std::max<tmsize_t>(size, 0)));
    std::memcpy(buffer, reader->data_.data() + reader->position_, n);
    reader->position_ += n;
    return static_cast<tmsize_t>(n);
  }
  static tmsize_t Write(thandle_t, void*, tmsize_t) { return 0; }
  // SEEK_SET keeps base 0. A negative offset arrives as a huge unsigned value, and the addition
  // wraps round to the intended position. Positions past the end are accepted; Read then returns
  // 0.
  static toff_t Seek(thandle_t self, toff_t offset, int whence) {
    auto* reader = static_cast<TiffReader*>(self);
    std::uint64_t base = 0;
    if (whence == SEEK_CUR) base = reader->position_;
    if (whence == SEEK_END) base = reader->data_.size();
    reader->position_ = static_cast<std::size_t>(base + offset);
    return reader->position_;
  }
  // The bytes belong to the caller, so there is nothing to release.
  static int Close(thandle_t) { return 0; }
  static toff_t Size(thandle_t self) { return static_cast<TiffReader*>(self)->data_.size(); }
  // Returning 0 says that no mapping is available.
  static int Map(thandle_t, void**, toff_t*) { return 0; }
  static void Unmap(thandle_t, void*, toff_t) {}

  std::span<const std::uint8_t> data_;
  std::size_t position_ = 0;
  TIFF* tiff_ = nullptr;
  std::string first_error_;
};

// Image::New accepts a side of zero, so an empty picture has to be refused here.
[[nodiscard]] Status checkSize(ImageSize size) {
  if (size.width <= 0 || size.height <= 0) {
    return Fail(fmt::format("invalid image size {}x{}", size.width, size.height));
  }
  return checkPixelCount("image", size.width, size.height);
}

}  // namespace

ImageFormat detectImageFormat(std::span<const std::uint8_t> data) {
  if (startsWith(data, 0, "\x89PNG\r\n\x1a\n")) return ImageFormat::kPNG;
  if (startsWith(data, 0, "\xff\xd8\xff")) return ImageFormat::kJPEG;
  // RIFF is a container for other formats too, so the type at byte 8 decides; bytes 4 to 7 hold a
  // length and are skipped.
  if (startsWith(data, 0, "RIFF") && startsWith(data, 8, "WEBP")) return ImageFormat::kWebP;
  // Both byte orders of TIFF. The explicit length is needed because the magic contains a zero
  // byte, at which a plain literal would end.
  if (startsWith(data, 0, std::string_view("II*\0", 4)) ||
      startsWith(data, 0, std::string_view("MM\0*", 4))) {
    return ImageFormat::kTIFF;
  }
  return ImageFormat::kUnknown;
}

// Returns the size as announced; the pixel limit is applied by decodeImage, not here.
[[nodiscard]] Result<ImageSize> decodeImageHeader(std::span<const std::uint8_t> data) {
  // stb_image counts in int.
  if (data.size() > static_cast<std::size_t>(INT32_MAX)) return Fail("image data too large");
  switch (detectImageFormat(data)) {
    case ImageFormat::kPNG:
    case ImageFormat::kJPEG: return stbHeader(data);
    case ImageFormat::kWebP: return webpHeader(data);
    case ImageFormat::kTIFF: return TiffReader(data).Open();
    case ImageFormat::kUnknown: break;
  }
  return Fail("unknown image format");
}

[[nodiscard]] Result<Image> decodeImage(std::span<const std::uint8_t> data) {
  // The lambda gathers the early returns, so the "decode image" prefix is added in one place.
  auto decode = [&]() -> Result<Image> {
    const ImageFormat format = detectImageFormat(data);
    if (format == ImageFormat::kTIFF) {
      // One reader serves both header and pixels, so the file is opened once; going through
      // decodeImageHeader would open it a second time.
      TiffReader reader(data);
      Result<ImageSize> size = reader.Open();
      if (!size) return std::unexpected(size.error());
      if (Status bound = checkSize(*size); !bound) return std::unexpected(bound.error());
      return reader.Decode(*size);
    }
    Result<ImageSize> size = decodeImageHeader(data);
    if (!size) return std::unexpected(size.error());
    if (Status bound = checkSize(*size); !bound) return std::unexpected(bound.error());
    if (format == ImageFormat::kWebP) return webpDecode(data, *size);
    if (format == ImageFormat::kPNG) {
      // Refuses a chunk with a wrong CRC, or pixel data that inflates beyond the announced size,
      // before stb_image gets the bytes.
      if (Status sound = checkPNGStream(data); !sound) return std::unexpected(sound.error());
    }
    // Only PNG and JPEG get this far, because an unknown format has already failed in
    // decodeImageHeader.
    return stbDecode(data, *size);
  };
  Result<Image> image = decode();
  if (!image) return FailWrap(image.error(), "decode image");
  return image;
}

}  // namespace qb::print
