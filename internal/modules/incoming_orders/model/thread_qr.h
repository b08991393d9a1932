#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "internal/base/error.h"

namespace qb::incoming_orders {

// A 16-bit grey image, rows top to bottom.
struct GrayImage16 {
  int Width = 0;
  int Height = 0;
  std::vector<std::uint16_t> Pixels;

  std::uint16_t At(int x, int y) const { return Pixels[static_cast<std::size_t>(y) * Width + x]; }
};

// The QR code of a chat thread's link for a customer to scan: error
// correction M, dark modules on white, size × size pixels in whole modules.
// Fails with "encode thread qr: <cause>", or "scale thread qr: <cause>" when
// the size is below the code's module count.
[[nodiscard]] Result<GrayImage16> GenerateThreadQR(std::string_view link, int size);

}  // namespace qb::incoming_orders
