/*
 * Walks the chunks of a PNG file in order and inflates its image data merely to count the bytes.
 * The header chunk sets the highest count allowed, so it has to come before the image data. One
 * zlib stream runs on across the image data chunks, and its output goes to a fixed buffer that is
 * overwritten each time, so memory use does not grow with the stream. The walk stops at IEND or at
 * the end of the data, and succeeds only if the zlib stream reached its own end.
 */
#include "internal/modules/print/render/png_check.h"

#include <zlib.h>

#include <array>
#include <cstring>
#include <memory>
#include <string_view>

namespace qb::print {
namespace {

constexpr std::size_t kSignatureSize = 8;

// Each byte is widened before its shift; as a plain int, a first byte of 0x80 or more would be
// shifted into the sign bit.
std::uint32_t bigEndian32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

int channelsOf(std::uint8_t colour_type) {
  switch (colour_type) {
    case 0: return 1;  // grey
    case 2: return 3;  // RGB
    case 3: return 1;  // palette index
    case 4: return 2;  // grey and alpha
    case 6: return 4;  // RGBA
    // No valid type has 0 channels, so the caller takes 0 as the error.
    default: return 0;
  }
}

// The most bytes the filtered scanlines of the image can take.
[[nodiscard]] Result<std::uint64_t> rawSizeBound(std::span<const std::uint8_t> ihdr) {
  if (ihdr.size() != 13) return Fail("invalid PNG header");
  const std::uint64_t width = bigEndian32(ihdr.data()), height = bigEndian32(ihdr.data() + 4);
  const int channels = channelsOf(ihdr[9]);
  if (channels == 0) return Fail("invalid PNG colour type");
  // Adding 7 rounds up to whole bytes: 10 pixels of 1-bit grey are 10 bits, (10 + 7) / 8 = 2
  // bytes.
  const std::uint64_t row_bytes = (width * static_cast<std::uint64_t>(channels) * ihdr[8] + 7) / 8;
  // The 1 is the filter byte in front of each row.
  std::uint64_t bound = height * (1 + row_bytes);
  // Interlacing splits the rows over seven passes, each row with its filter
  // byte and a partly used last byte.
  if (ihdr[12] != 0) bound += 4 * height + 32;
  return bound;
}

// Releases the zlib state on every return path; the flag keeps inflateEnd away from a stream whose
// set-up failed.
struct Inflater {
  z_stream stream{};
  bool started = false;
  ~Inflater() {
    if (started) inflateEnd(&stream);
  }
};

}  // namespace

[[nodiscard]] Status checkPNGStream(std::span<const std::uint8_t> data) {
  Inflater inflater;
  if (inflateInit(&inflater.stream) != Z_OK) return Fail("PNG check: zlib unavailable");
  inflater.started = true;
  std::array<std::uint8_t, 64 * 1024> scratch{};
  std::uint64_t bound = 0, inflated = 0;
  bool header_seen = false, ended = false;

  for (std::size_t at = kSignatureSize; at < data.size();) {
    // An empty chunk takes 12 bytes: length, type and CRC, four each.
    if (data.size() - at < 12) return Fail("truncated PNG chunk");
    const std::uint32_t length = bigEndian32(data.data() + at);
    // Compared by subtraction, which the check above keeps from going below zero.
    if (length > data.size() - at - 12) return Fail("truncated PNG chunk");
    const std::uint8_t* type = data.data() + at + 4;
    const std::span<const std::uint8_t> body(type + 4, length);
    const std::uint32_t crc = bigEndian32(body.data() + length);
    // The CRC covers the type and the body but not the length field, hence 4 + length bytes from
    // the type.
    if (crc32(crc32(0, nullptr, 0), type, 4 + length) != crc) return Fail("PNG chunk CRC mismatch");
    const std::string_view name(reinterpret_cast<const char*>(type), 4);
    at += 12 + length;

    if (name == "IHDR") {
      auto size = rawSizeBound(body);
      if (!size) return Fail(size.error());
      bound = *size;
      header_seen = true;
    } else if (name == "IDAT" && !ended) {
      if (!header_seen) return Fail("PNG image data before its header");
      z_stream& zs = inflater.stream;
      zs.next_in = const_cast<Bytef*>(body.data());
      zs.avail_in = length;
      // On while input is left, or while a full buffer says more output waits.
      do {
        zs.next_out = scratch.data();
        zs.avail_out = static_cast<uInt>(scratch.size());
        const int status = inflate(&zs, Z_NO_FLUSH);
        // When the last input exactly fills the buffer, the loop runs once more and may find
        // nothing to do; zlib reports that as Z_BUF_ERROR, which is no failure here.
        if (status == Z_BUF_ERROR && zs.avail_in == 0) break;  // wants the next chunk
        if (status != Z_OK && status != Z_STREAM_END) return Fail("invalid PNG image data");
        inflated += scratch.size() - zs.avail_out;
        // Checked after each buffer, so at most 64 KiB beyond the bound is ever inflated.
        if (inflated > bound) return Fail("PNG image data exceeds the size its header announces");
        ended = status == Z_STREAM_END;
      } while (!ended && (zs.avail_in > 0 || zs.avail_out == 0));
    } else if (name == "IEND") {
      break;
    }
  }
  // Also reached when the file has no image data at all.
  if (!ended) return Fail("truncated PNG image data");
  return Ok();
}

}  // namespace qb::print
