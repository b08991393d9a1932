#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace qb::print {

struct PNGSize {
  int width = 0;
  int height = 0;
};

// The size a PNG's header declares, read without decoding its pixels. Nothing
// when the data does not start with a well-formed PNG header (signature, then
// an intact IHDR chunk with positive dimensions and a known pixel format).
std::optional<PNGSize> decodePNGHeader(std::span<const std::uint8_t> data);

}  // namespace qb::print
