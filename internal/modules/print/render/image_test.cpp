/*
 * Checks images from drawing to file and back: clipping and blending on canvases, format
 * detection, decoding, fitting and PNG encoding. Input files are built in memory, by encoders or
 * chunk by chunk, and some are then patched or cut to provoke one particular failure. Each test
 * builds its own images, so their order does not matter. Several tests compare whole error
 * messages, so rewording one in the renderer breaks them.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "internal/modules/print/render/image.h"
#include "internal/modules/print/render/image_decode.h"
#include "internal/modules/print/render/image_fit.h"
#include "internal/modules/print/render/png.h"
#include "internal/modules/print/render/testing/image_files.h"

namespace qb::print {
namespace {

using testing::jpegOf;
using testing::tiffOf;
using testing::webpOf;
using Bytes = std::vector<std::uint8_t>;

// A plain literal ends at its first zero byte, so inputs that contain one are passed with an
// explicit length.
Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

// A small picture with opaque, half-transparent and transparent pixels.
Image samplePicture() {
  // The pixels not set below stay opaque white; the JPEG check relies on that at (4, 0).
  Image image = *Image::New(5, 3, kWhite);
  image.Set(0, 0, {200, 100, 50, 255});
  image.Set(1, 0, {10, 20, 30, 128});
  image.Set(2, 1, {0, 0, 0, 0});
  image.Set(4, 2, {0, 0, 255, 255});
  return image;
}

// Overwrites bytes that must already exist: 10000 in two bytes becomes 0x27 0x10.
void putBigEndian(Bytes& bytes, std::size_t at, std::uint32_t value, int size) {
  for (int i = 0; i < size; ++i) bytes[at + i] = (value >> (8 * (size - 1 - i))) & 0xff;
}

// A PNG chunk with its length and CRC.
void appendChunk(Bytes& png, std::string_view type, const Bytes& body) {
  const std::size_t at = png.size();
  // Four bytes of length, four of type, the body and four of CRC: the 13-byte IHDR body makes a
  // 25-byte chunk.
  png.resize(at + 8 + body.size() + 4);
  putBigEndian(png, at, static_cast<std::uint32_t>(body.size()), 4);
  std::memcpy(png.data() + at + 4, type.data(), 4);
  std::copy(body.begin(), body.end(), png.begin() + static_cast<std::ptrdiff_t>(at + 8));
  // The CRC covers the type and the body but not the length, so it starts at `at` + 4.
  const auto crc = crc32(crc32(0, nullptr, 0), png.data() + at + 4, static_cast<uInt>(4 + body.size()));
  putBigEndian(png, at + 8 + body.size(), static_cast<std::uint32_t>(crc), 4);
}

// A 1x1 RGBA PNG whose pixel data inflates to `inflated` bytes.
Bytes pngInflatingTo(std::size_t inflated) {
  Bytes png = bytesOf(std::string_view("\x89PNG\r\n\x1a\n", 8));
  Bytes ihdr(13, 0);
  // Width and height are both 1. The bytes after the colour type stay 0: compression, filter
  // method and no interlacing.
  putBigEndian(ihdr, 0, 1, 4);
  putBigEndian(ihdr, 4, 1, 4);
  ihdr[8] = 8;  // bit depth
  ihdr[9] = 6;  // RGBA
  appendChunk(png, "IHDR", ihdr);
  // All zeros, so the first byte reads as filter type "none" and the next four as one transparent
  // black pixel; 5 bytes are exactly what the header calls for.
  const Bytes raw(inflated, 0);
  // compressBound gives the worst case to allocate; compress then overwrites `size` with the real
  // length, and the resize drops the unused tail.
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  Bytes idat(size);
  compress(idat.data(), &size, raw.data(), static_cast<uLong>(raw.size()));
  idat.resize(size);
  appendChunk(png, "IDAT", idat);
  appendChunk(png, "IEND", {});
  return png;
}

// The offset of the first match, or npos when the marker does not occur.
std::size_t find(const Bytes& bytes, std::string_view marker) {
  return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()).find(marker);
}

TEST(ImageTest, NewRefusesOversizedCanvasAndFills) {
  // 4899 × 4899 is 24000201, just 201 pixels over the limit.
  Result<Image> refused = Image::New(4899, 4899);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().Message(), "canvas of 4899x4899 pixels exceeds the limit of 24000000 pixels");
  EXPECT_FALSE(Image::New(-1, 10));

  Result<Image> image = Image::New(3, 2, kWhite);
  ASSERT_TRUE(image);
  // The last pixel, which shows that the fill reaches the end of the buffer.
  EXPECT_EQ(image->At(2, 1), kWhite);
  // A side of zero is allowed and gives an image without pixels.
  EXPECT_EQ(Image::New(0, 0)->Pixels().size(), 0u);
}

TEST(ImageTest, CanvasClipsToItsAreaAndBlends) {
  Image image = *Image::New(10, 4, kWhite);
  Canvas area(image, {2, 0, 6, 4});
  // The rectangle spans the whole width of row 1, but the area lets through only x = 2 to 5.
  area.Fill({0, 1, 10, 2}, kBlack);
  for (int x = 0; x < 10; ++x) EXPECT_EQ(image.At(x, 1), x >= 2 && x < 6 ? kBlack : kWhite) << x;
  // Sub intersects with the parent's area, which leaves x = 4 and 5, and coordinates are still
  // those of the image.
  area.Sub({4, 0, 100, 100}).Fill({0, 3, 10, 4}, kBlack);
  EXPECT_EQ(image.At(3, 3), kWhite);
  EXPECT_EQ(image.At(4, 3), kBlack);
  EXPECT_EQ(image.At(6, 3), kWhite);

  area.Blend(9, 0, kBlack, 255);  // outside the area
  EXPECT_EQ(image.At(9, 0), kWhite);
  area.Blend(2, 0, kBlack, 128);  // half ink on paper
  // Black at coverage 128 leaves 255 × (255 - 128) / 255 = 127 of the white, and the page stays
  // opaque.
  EXPECT_EQ(image.At(2, 0), (Colour{127, 127, 127, 255}));
  area.Blend(3, 0, kWhite, 255);
  EXPECT_EQ(image.At(3, 0), kWhite);

  Image clear = *Image::New(1, 1, kTransparent);
  Canvas(clear).Blend(0, 0, {10, 20, 30, 255}, 64);
  // Over a transparent pixel the colour is kept whole and the coverage becomes the alpha, as
  // straight alpha requires; premultiplied colour would come out darker.
  EXPECT_EQ(clear.At(0, 0), (Colour{10, 20, 30, 64}));
}

TEST(ImageTest, GreyCanvasDrawsWhatAnRGBACanvasDrawsOnGreyPaper) {
  // Paper of every grey level (x) under every coverage (y), inked in black,
  // white, a grey and a translucent grey; then, clipped to an area, a grey
  // image composited with every alpha, and one pasted that is opaque or
  // transparent.
  std::vector<std::uint8_t> coverage(256 * 256);
  Image picture = *Image::New(256, 256);
  Image stencil = *Image::New(256, 256);
  for (int y = 0; y < 256; ++y) {
    for (int x = 0; x < 256; ++x) {
      coverage[static_cast<std::size_t>(y) * 256 + x] = static_cast<std::uint8_t>(y);
      // 7 and 256 share no factor, so each row runs through all 256 levels once, at the one alpha
      // of that row.
      const auto level = static_cast<std::uint8_t>((x * 7 + y) % 256);
      picture.Set(x, y, {level, level, level, static_cast<std::uint8_t>(y)});
      // Paste writes alpha as it is, and a grey canvas takes only opaque colours, so the stencil
      // has no alpha between 0 and 255.
      stencil.Set(x, y, {level, level, level, static_cast<std::uint8_t>(x % 3 == 0 ? 0 : 255)});
    }
  }
  // The canvas is passed by value but is only a view, so the fills land in the image behind it.
  auto paper = [](Canvas canvas) {
    for (int x = 0; x < 256; ++x) {
      const auto level = static_cast<std::uint8_t>(x);
      canvas.Fill({x, 0, x + 1, 256}, {level, level, level, 255});
    }
  };
  const Colour inks[] = {kBlack, kWhite, {90, 90, 90, 255}, {90, 90, 90, 128}};
  // Steps 0 to 3 blend the four inks, step 4 composites and step 5 pastes, each on fresh paper.
  for (int step = 0; step < 6; ++step) {
    SCOPED_TRACE(step);
    Image rgba = *Image::New(256, 256);
    GreyImage grey = *GreyImage::New(256, 256, 0);
    for (Canvas canvas : {Canvas(rgba), Canvas(grey)}) {
      paper(canvas);
      if (step < 4) canvas.BlendMask(0, 0, coverage, 256, inks[step]);
      // With the picture's corner at (5, 3), the area shows its columns 5 to 194 and rows 17 to
      // 246, so both the offset and the clipping count.
      if (step == 4) canvas.Sub({10, 20, 200, 250}).Composite(picture, 5, 3);
      if (step == 5) canvas.Sub({10, 20, 200, 250}).Paste(stencil, 5, 3);
    }
    for (int y = 0; y < 256; ++y) {
      for (int x = 0; x < 256; ++x) {
        const std::uint8_t level = grey.Row(y)[x];
        // The comparison is exact, with no rounding allowance between the two kinds of canvas.
        // ASSERT stops at the first difference instead of reporting up to 65536 of them.
        ASSERT_EQ(rgba.At(x, y), (Colour{level, level, level, 255})) << x << "," << y;
      }
    }
  }
}

TEST(ImageTest, DetectsFormatByMagicBytesOnly) {
  struct Case {
    std::string bytes;
    ImageFormat format;
  };
  // Strings with a zero byte carry their length, since the literal alone would be cut there. The
  // file name shows that an extension in the text counts for nothing.
  const Case cases[] = {
      {std::string("\x89PNG\r\n\x1a\n", 8) + "rest", ImageFormat::kPNG},
      {"\xff\xd8\xff\xe0", ImageFormat::kJPEG},
      {std::string("RIFF\x10\0\0\0WEBPVP8 ", 16), ImageFormat::kWebP},
      {std::string("II*\0", 4), ImageFormat::kTIFF},
      {std::string("MM\0*", 4), ImageFormat::kTIFF},
      {"\x89PNG\r\n", ImageFormat::kUnknown},              // cut short
      {std::string("RIFF\x10\0\0\0WAVEfmt ", 16), ImageFormat::kUnknown},  // RIFF, no WebP
      {"GIF89a", ImageFormat::kUnknown},
      {"BM", ImageFormat::kUnknown},
      {"logo.png", ImageFormat::kUnknown},
      {"", ImageFormat::kUnknown},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(detectImageFormat(bytesOf(c.bytes)), c.format) << c.bytes;
  }
}

TEST(ImageTest, DecodesEveryFormat) {
  const Image picture = samplePicture();
  const Bytes png = *encodePNG(picture);
  struct Case {
    std::string name;
    Bytes bytes;
    // Whether the format gives every byte back, transparent pixels included.
    bool exact;
  };
  const Case cases[] = {
      {"png", png, true},
      {"webp", webpOf(picture), true},
      {"tiff", tiffOf(picture), false},  // alpha goes through premultiplied colour
      {"jpeg", jpegOf(picture), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result<ImageSize> header = decodeImageHeader(c.bytes);
    ASSERT_TRUE(header) << header.error().Message();
    EXPECT_EQ(header->width, 5);
    EXPECT_EQ(header->height, 3);
    Result<Image> image = decodeImage(c.bytes);
    ASSERT_TRUE(image) << image.error().Message();
    ASSERT_EQ(image->Width(), 5);
    ASSERT_EQ(image->Height(), 3);
    if (c.exact) {
      // The three-iterator form does not compare lengths; the size assertions above make them
      // equal.
      EXPECT_TRUE(std::equal(image->Pixels().begin(), image->Pixels().end(), picture.Pixels().begin()));
    } else if (c.name == "tiff") {
      // At alpha 255 the division by alpha gives back the same value, so an opaque pixel must
      // match exactly.
      EXPECT_EQ(image->At(0, 0), picture.At(0, 0));
      const Colour half = image->At(1, 0);
      // At alpha 128 one premultiplied step is worth about two straight ones, hence the tolerance
      // of 2.
      EXPECT_NEAR(half.r, 10, 2);
      EXPECT_NEAR(half.g, 20, 2);
      EXPECT_NEAR(half.b, 30, 2);
      EXPECT_EQ(half.a, 128);
    } else {
      EXPECT_NEAR(image->At(4, 0).r, 255, 8);  // white paper survives JPEG
      // JPEG has no alpha, so the decoder must fill in an opaque one.
      EXPECT_EQ(image->At(4, 0).a, 255);
    }
  }
}

TEST(ImageTest, RefusesOversizedHeadersBeforeDecoding) {
  const Image picture = samplePicture();
  Bytes png = *encodePNG(picture);
  // The width follows the 8-byte signature, the chunk length and the type. The chunk's CRC no
  // longer matches, so the message expected below also shows that the size is judged before the
  // checksums.
  putBigEndian(png, 16, 10000, 4);  // IHDR width
  putBigEndian(png, 20, 10000, 4);  // IHDR height

  Bytes jpeg = jpegOf(picture);
  // The baseline frame header: after the marker come two bytes of length and one of precision,
  // then height at +5 and width at +7.
  const std::size_t frame = find(jpeg, "\xff\xc0");
  ASSERT_NE(frame, std::string::npos);
  putBigEndian(jpeg, frame + 5, 10000, 2);
  putBigEndian(jpeg, frame + 7, 10000, 2);

  Bytes webp = webpOf(picture);
  ASSERT_EQ(find(webp, "VP8L"), 12u);
  // Lossless WebP stores each side minus one in 14 bits, width first, then the alpha flag at bit
  // 28. The four bytes go in lowest first, after the chunk header and one signature byte.
  const std::uint32_t vp8l = 9999u | (9999u << 14) | (1u << 28);
  for (int i = 0; i < 4; ++i) webp[21 + i] = (vp8l >> (8 * i)) & 0xff;

  Bytes tiff = tiffOf(picture);
  // Relies on tiffOf writing a little-endian file with its directory right behind the 8-byte
  // header: entries of 12 bytes start at 10 and 22, each with its value 8 bytes in.
  for (std::size_t at : {std::size_t{18}, std::size_t{30}}) {  // width and length values
    tiff[at] = 10000 & 0xff;
    tiff[at + 1] = 10000 >> 8;
  }

  for (const auto& [name, bytes] : {std::pair{"png", png}, {"jpeg", jpeg}, {"webp", webp}, {"tiff", tiff}}) {
    Result<Image> image = decodeImage(bytes);
    ASSERT_FALSE(image) << name;
    // One wording for all four formats, because the limit comes from checkSize and not from the
    // libraries.
    EXPECT_EQ(image.error().Message(),
              "decode image: image of 10000x10000 pixels exceeds the limit of 24000000 pixels")
        << name;
  }
}

TEST(ImageTest, DecodeFailures) {
  Result<Image> unknown = decodeImage(bytesOf("GIF89a......"));
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().Message(), "decode image: unknown image format");

  Bytes png = *encodePNG(samplePicture());
  // The signature and the IHDR chunk take 33 bytes, so 40 ends inside the header of the next
  // chunk.
  png.resize(40);  // header intact, pixel data cut off
  // Ten strips of ten rows, the last nine cut off: libtiff would carry on
  // with the rows it has and hand out a picture with copied rows.
  Bytes cut_tiff = tiffOf(*Image::New(10, 100, kWhite), 10);
  // Shows that the uncut file decodes, so the failure below can only come from the cut.
  ASSERT_TRUE(decodeImage(cut_tiff)) << "the whole picture in strips reads";
  // Nine strips of ten rows, ten pixels wide at four bytes each, are 3600 bytes. This relies on
  // tiffOf putting uncompressed pixels at the end of the file.
  cut_tiff.resize(cut_tiff.size() - 9 * 10 * 10 * 4);
  // The JPEG and WebP inputs have the right magic but no usable header, and the short TIFF points
  // to a directory far beyond its end.
  for (const Bytes& broken : {png, bytesOf("\xff\xd8\xff garbage"), bytesOf(std::string("RIFF\0\0\0\0WEBPVP8 x", 17)),
                              bytesOf(std::string("II*\0\xff\xff\xff\x7f", 8)), cut_tiff}) {
    Result<Image> image = decodeImage(broken);
    ASSERT_FALSE(image);
    // Only the prefix is compared, since the cause may be a library's own text.
    EXPECT_TRUE(image.error().Message().starts_with("decode image: ")) << image.error().Message();
  }
}

TEST(ImageTest, PNGDataMustMatchItsHeaderAndChecksums) {
  // One pixel: a filter byte and four bytes of colour.
  Result<Image> exact = decodeImage(pngInflatingTo(5));
  ASSERT_TRUE(exact) << exact.error().Message();
  EXPECT_EQ(exact->At(0, 0), (Colour{0, 0, 0, 0}));

  // Megabytes behind a one-pixel header: refused before the decoder sees it.
  Result<Image> bomb = decodeImage(pngInflatingTo(8 * 1024 * 1024));
  ASSERT_FALSE(bomb);
  EXPECT_EQ(bomb.error().Message(), "decode image: PNG image data exceeds the size its header announces");

  Bytes damaged = *encodePNG(samplePicture());
  // The compressed data starts 4 bytes after the type's first letter, so this flips one bit in its
  // third byte and leaves the stored CRC as it was.
  damaged[find(damaged, "IDAT") + 6] ^= 0x01;
  Result<Image> corrupt = decodeImage(damaged);
  ASSERT_FALSE(corrupt);
  EXPECT_EQ(corrupt.error().Message(), "decode image: PNG chunk CRC mismatch");
}

TEST(ImageTest, FitWithinBounds) {
  struct Case {
    int width, height, largest_width, largest_height, fitted_width, fitted_height;
  };
  // The smaller factor wins: 2000x500 gives min(0.132, 0.238), so 264x66, while 2000x1000 gives
  // min(0.132, 0.119), so 238x119. For 1000x1 the factor 0.01 would round the height to 0.
  const Case cases[] = {
      {2000, 500, 264, 119, 264, 66},
      {2000, 1000, 264, 119, 238, 119},
      {100, 50, 100, 50, 100, 50},  // already fits: unchanged
      {30, 20, 300, 200, 30, 20},   // never enlarged
      {1000, 1, 10, 10, 10, 1},     // a side never drops below 1
  };
  for (const Case& c : cases) {
    Image image = *Image::New(c.width, c.height, {90, 60, 30, 255});
    Image fitted = fitWithinBounds(image, c.largest_width, c.largest_height);
    EXPECT_EQ(fitted.Width(), c.fitted_width) << c.width << "x" << c.height;
    EXPECT_EQ(fitted.Height(), c.fitted_height) << c.width << "x" << c.height;
    // Resampling a flat colour must give that colour back unchanged.
    EXPECT_EQ(fitted.At(fitted.Width() / 2, fitted.Height() / 2), (Colour{90, 60, 30, 255}));
  }

  // Transparent parts stay transparent and do not bleed dark into the rest.
  Image half = *Image::New(400, 100, kTransparent);
  Canvas(half).Fill({200, 0, 400, 100}, kWhite);
  // The factor is 0.1, so the edge at x = 200 lands at x = 20.
  Image fitted = fitWithinBounds(half, 40, 40);
  ASSERT_EQ(fitted.Width(), 40);
  ASSERT_EQ(fitted.Height(), 10);
  EXPECT_EQ(fitted.At(5, 5).a, 0);
  EXPECT_EQ(fitted.At(35, 5), kWhite);
  // Column 21 lies just right of the edge, within reach of the kernel. Its red stays near 255 only
  // if the transparent black beside it carries no weight.
  EXPECT_GE(fitted.At(21, 5).r, 250);
}

TEST(ImageTest, EncodePNGKeepsEveryPixelInTheSmallestColourType) {
  Image grey = *Image::New(7, 4, kWhite);
  grey.Set(1, 1, {0, 0, 0, 255});
  grey.Set(5, 3, {128, 128, 128, 255});
  Image coloured = grey;
  coloured.Set(2, 2, {200, 100, 50, 255});
  // The encoder reads two pixels at a time; an odd row's last one is alone.
  Image coloured_last = grey;
  // Blue differs by a single step, the least that makes a pixel coloured.
  coloured_last.Set(6, 3, {128, 128, 129, 255});
  Image translucent_last = grey;
  // Alpha 254 is the least departure from opaque, and it sits in the last column of the odd-width
  // row.
  translucent_last.Set(6, 0, {255, 255, 255, 254});
  // PNG byte 25 is the colour type: 0 grey, 2 RGB, 6 RGBA.
  const struct {
    const char* name;
    Image image;
    int colour_type;
  } cases[] = {{"grey", grey, 0},
               {"coloured", coloured, 2},
               {"coloured last pixel", coloured_last, 2},
               {"translucent last pixel", translucent_last, 6},
               {"transparent", samplePicture(), 6}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes png = *encodePNG(c.image);
    ASSERT_GT(png.size(), 25u);
    EXPECT_EQ(png[25], c.colour_type);
    const Image decoded = *decodeImage(png);
    ASSERT_EQ(decoded.Width(), c.image.Width());
    ASSERT_EQ(decoded.Height(), c.image.Height());
    // The smaller colour type must lose nothing, so the decoded RGBA bytes are compared exactly,
    // alpha included.
    EXPECT_TRUE(std::ranges::equal(decoded.Pixels(), c.image.Pixels())) << "the printed pixels stay the same";
  }
}

TEST(ImageTest, EncodePNGRefusesEmptyImage) {
  // Image::New allows a side of zero, so the encoder has to refuse it itself.
  Result<Bytes> png = encodePNG(*Image::New(0, 7));
  ASSERT_FALSE(png);
  EXPECT_EQ(png.error().Message(), "invalid image size 0x7");
  // The counterpart: a picture with pixels encodes to bytes that the detector recognises as PNG.
  EXPECT_EQ(detectImageFormat(*encodePNG(samplePicture())), ImageFormat::kPNG);
}

}  // namespace
}  // namespace qb::print
