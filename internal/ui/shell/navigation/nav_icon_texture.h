#pragma once

#include <cstddef>
#include <span>

#include "internal/ui/toolkit/geometry.h"
#include "internal/ui/toolkit/texture.h"

namespace qb::shell {

// A navigation item's icon as a texture of the window: made on the item's
// first draw and released with the item. UI thread only.
class NavIconTexture {
 public:
  NavIconTexture() = default;
  ~NavIconTexture();
  NavIconTexture(const NavIconTexture&) = delete;
  NavIconTexture& operator=(const NavIconTexture&) = delete;

  // Decodes `png` into a texture of `textures` unless that is done. Data
  // that is empty, not a PNG or does not decode leaves it undecoded, so the
  // next call tries again.
  void Ensure(toolkit::TextureStore& textures, std::span<const std::byte> png);

  const toolkit::Texture& Texture() const { return texture_; }
  // In pixels; width 0 until decoded.
  toolkit::Point Size() const { return {texture_.width, texture_.height}; }

 private:
  toolkit::TextureStore* store_ = nullptr;
  toolkit::Texture texture_;
};

}  // namespace qb::shell
