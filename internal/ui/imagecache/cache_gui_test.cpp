/*
 * Runs the whole path of a thumbnail, from a local HTTP server through the cache to pixels read
 * back from an offscreen window. The layout calls Get in each captured frame and draws the image
 * over the fallback once it is ready. Frames are captured until the cache reports ready, and one
 * last capture is then checked by colour.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "internal/modules/print/render/png.h"
#include "internal/testsupport/testsupport.h"
#include "internal/ui/components/layout/product_image.h"
#include "internal/ui/imagecache/cache.h"
#include "internal/ui/toolkit/text/font_registry.h"
#include "internal/ui/toolkit/layout/layout.h"
#include "internal/ui/toolkit/paint.h"
#include "internal/ui/toolkit/window/window.h"
#include "tests/fakes/http_fake.h"

namespace qb::imagecache {
namespace {

using namespace std::chrono_literals;

// A downloaded thumbnail becomes a real GL texture and is drawn over the
// fallback tile, on SDL's offscreen driver.
TEST(CacheGuiTest, ADownloadedImageIsDrawnOverTheFallbackTile) {
  if (testsupport::GuiSkipped()) GTEST_SKIP() << "QB_SKIP_GUI=1";
  auto server = fakes::HttpFake::Start();
  print::Image red = *print::Image::New(8, 8, {230, 20, 20, 255});
  auto png = *print::encodePNG(red);
  server->On("GET", "/red.png", [&](const auto&) { return fakes::Reply{.body = std::string(png.begin(), png.end())}; });
  toolkit::FontRegistry fonts(toolkit::EmbeddedFaces());
  auto window = toolkit::Window::New({.sizeDp = {120, 120}, .offscreen = true, .density = 1}, fonts);
  ASSERT_TRUE(window) << window.error().Message();
  // Declared after the window, so it is destroyed first; its destructor still releases textures
  // through the window.
  auto cache = Cache::New(window->get());
  toolkit::Theme theme{.fonts = &fonts};
  const std::string url = server->BaseUrl() + "/red.png";
  auto layout = [&](toolkit::Context& ctx) {
    toolkit::Fill(ctx, {0, 0, 120, 120}, {255, 255, 255, 255});
    toolkit::Place(ctx, toolkit::Constraints::Loose({64, 64}), {20, 20}, [&](toolkit::Context& c) {
      toolkit::Dimensions d = components::ProductImageFallback(c, theme, "Red apple", 64);
      const Result r = cache->Get(url);
      if (r.Ready && r.Size.x > 0) {
        toolkit::PushClip(c, {0, 0, 64, 64}, static_cast<float>(c.Dp(6)));
        toolkit::DrawImage(c, r.Op, {0, 0, 64, 64}, {0, 0, 1, 1});
        toolkit::PopClip(c);
      }
      return d;
    });
  };
  bool ready = false;
  // Up to 300 rounds with a 10 ms sleep, so about three seconds plus drawing time before the test
  // gives up.
  for (int i = 0; i < 300 && !ready; ++i) {
    auto shot = (*window)->Capture(layout);
    ASSERT_TRUE(shot) << shot.error().Message();
    ready = cache->Get(url).Ready;
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_TRUE(ready);
  // The Get after a capture may be the one that made the texture, so the loop's last shot can lack
  // the image.
  auto shot = (*window)->Capture(layout);
  ASSERT_TRUE(shot) << shot.error().Message();
  // The tile starts at 20 and is 64 wide, so its centre is 20 + 32 = 52 at density 1.
  const print::Colour centre = shot->At(52, 52);
  EXPECT_GT(centre.r, 200);
  // Low green rules out the white page, whose red is also above 200.
  EXPECT_LT(centre.g, 60);
  // Outside the rounded corner the tile's outline or the page shows.
  EXPECT_NE(shot->At(20, 20), centre);
}

}  // namespace
}  // namespace qb::imagecache
