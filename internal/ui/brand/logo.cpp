/*
 * Hands out the embedded brand images as bytes and turns such bytes into a texture a screen can
 * draw. Decoding happens once, in the constructor; Layout only scales the finished texture, and
 * the destructor gives it back to the same host, which therefore has to outlive the Logo.
 */
#include "internal/ui/brand/logo.h"

#include <algorithm>
#include <string_view>

#include "internal/embed/file_tree.h"
#include "internal/modules/print/render/image_decode.h"
#include "internal/ui/toolkit/paint.h"
#include "internal/ui/toolkit/window/window_host.h"

namespace qb::brand {

const embed::FileTree& BrandFiles();

namespace {

// An unknown name gives an empty span, not an error.
std::span<const std::uint8_t> BrandFile(std::string_view name) {
  const auto file = BrandFiles().Find(name);
  if (!file) return {};
  return {reinterpret_cast<const std::uint8_t*>(file->data.data()), file->data.size()};
}

}  // namespace

std::span<const std::uint8_t> LogoPNG() { return BrandFile("logo.png"); }
std::span<const std::uint8_t> LogoMarkPNG() { return BrandFile("logo_mark.png"); }
std::span<const std::uint8_t> PartnerLogoPNG() { return BrandFile("partner_logo.png"); }

Logo::Logo(toolkit::WindowHost& host, std::span<const std::uint8_t> png) : host_(host) {
  auto image = print::decodeImage(png);
  if (!image) return;
  if (auto texture = host_.Textures().Create(*image)) texture_ = *texture;
}

Logo::~Logo() {
  if (texture_) host_.Textures().Release(texture_);
}

toolkit::Dimensions Logo::Layout(toolkit::Context& ctx, float widthDp) const {
  if (!texture_ || texture_.width <= 0) return {};
  const int w = std::min(ctx.Dp(widthDp), ctx.constraints.max.x);
  // Multiplied before dividing, in 64 bits, so the ratio is not cut early: 136 wide gives 136 *
  // 269 / 669 = 54.
  const int h = static_cast<int>(static_cast<long long>(w) * texture_.height / texture_.width);
  toolkit::DrawImage(ctx, texture_, toolkit::Rect::FromSize({}, {w, h}), {0, 0, 1, 1});
  return {{w, h}};
}

}  // namespace qb::brand
