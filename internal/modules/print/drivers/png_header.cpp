#include "internal/modules/print/drivers/png_header.h"

#include <array>
#include <cstring>

namespace qb::print {
namespace {

constexpr std::array<std::uint8_t, 8> kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
constexpr std::size_t kIHDRLength = 13;
// signature, chunk length and type, IHDR data, CRC
constexpr std::size_t kHeaderBytes = 8 + 8 + kIHDRLength + 4;

std::uint32_t BigEndian32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | std::uint32_t{p[3]};
}

// The CRC-32 of PNG chunks (ISO 3309), over the chunk type and data.
std::uint32_t ChunkCRC(std::span<const std::uint8_t> bytes) {
  std::uint32_t crc = 0xffffffffu;
  for (std::uint8_t byte : bytes) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
  }
  return crc ^ 0xffffffffu;
}

bool KnownPixelFormat(std::uint8_t depth, std::uint8_t colour_type) {
  switch (colour_type) {
    case 0:  // grey
      return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case 3:  // palette
      return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    case 2:  // RGB
    case 4:  // grey and alpha
    case 6:  // RGBA
      return depth == 8 || depth == 16;
    default:
      return false;
  }
}

}  // namespace

std::optional<PNGSize> decodePNGHeader(std::span<const std::uint8_t> data) {
  if (data.size() < kHeaderBytes) return std::nullopt;
  if (std::memcmp(data.data(), kSignature.data(), kSignature.size()) != 0) return std::nullopt;
  const std::uint8_t* chunk = data.data() + kSignature.size();
  if (BigEndian32(chunk) != kIHDRLength || std::memcmp(chunk + 4, "IHDR", 4) != 0) return std::nullopt;
  const std::uint8_t* ihdr = chunk + 8;
  if (ChunkCRC({chunk + 4, 4 + kIHDRLength}) != BigEndian32(ihdr + kIHDRLength)) return std::nullopt;
  // Dimensions are 31-bit values; a set top bit is not a valid size.
  auto width = static_cast<std::int32_t>(BigEndian32(ihdr));
  auto height = static_cast<std::int32_t>(BigEndian32(ihdr + 4));
  if (width <= 0 || height <= 0) return std::nullopt;
  std::uint8_t depth = ihdr[8], colour_type = ihdr[9], compression = ihdr[10], filter = ihdr[11], interlace = ihdr[12];
  if (!KnownPixelFormat(depth, colour_type) || compression != 0 || filter != 0 || interlace > 1) return std::nullopt;
  return PNGSize{width, height};
}

}  // namespace qb::print
