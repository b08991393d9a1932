/*
 * Makes an icon's texture on demand and gives it back, on destruction, to the store it came from,
 * which must therefore outlive this object.
 */
#include "internal/ui/shell/navigation/nav_icon_texture.h"

#include <cstdint>

#include "internal/modules/print/render/image_decode.h"

namespace qb::shell {

NavIconTexture::~NavIconTexture() {
  if (texture_) store_->Release(texture_);
}

void NavIconTexture::Ensure(toolkit::TextureStore& textures, std::span<const std::byte> png) {
  if (texture_.width > 0 || png.empty()) return;
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(png.data()), png.size());
  if (print::detectImageFormat(bytes) != print::ImageFormat::kPNG) return;
  auto image = print::decodeImage(bytes);
  if (!image) return;
  auto texture = textures.Create(*image);
  if (!texture) return;
  // Both members are set after every step has succeeded, so a failure leaves no half-made state
  // and the destructor has a store whenever it has a texture.
  store_ = &textures;
  texture_ = *texture;
}

}  // namespace qb::shell
