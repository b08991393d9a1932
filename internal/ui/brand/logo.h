#pragma once

#include <cstdint>
#include <span>

#include "internal/ui/toolkit/context.h"
#include "internal/ui/toolkit/texture.h"

namespace qb::toolkit {
class WindowHost;
}

namespace qb::brand {

// The product logo as embedded: a 669 x 269 PNG with alpha.
std::span<const std::uint8_t> LogoPNG();
// The logo mark alone, for narrow places: a 180 x 180 PNG with alpha.
std::span<const std::uint8_t> LogoMarkPNG();
// The partner brand's logo: a 360 x 104 PNG with alpha.
std::span<const std::uint8_t> PartnerLogoPNG();

// A screen's copy of the logo, decoded into a texture of its window once,
// when the screen is built (UI thread); its texture is released with it.
class Logo {
 public:
  explicit Logo(toolkit::WindowHost& host, std::span<const std::uint8_t> png = LogoPNG());
  ~Logo();
  Logo(const Logo&) = delete;
  Logo& operator=(const Logo&) = delete;

  // The image's pixel size; width 0 when it could not be decoded.
  toolkit::Point Size() const { return {texture_.width, texture_.height}; }

  // The logo min(widthDp, offered width) wide, its height in proportion;
  // without a decoded image nothing is drawn and no space taken.
  toolkit::Dimensions Layout(toolkit::Context& ctx, float widthDp) const;

 private:
  toolkit::WindowHost& host_;
  toolkit::Texture texture_;
};

}  // namespace qb::brand
