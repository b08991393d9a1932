#include "internal/ui/imagecache/cache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <semaphore>
#include <thread>

#include "internal/httpx/client.h"
#include "internal/modules/print/render/png.h"
#include "internal/modules/print/render/testing/image_files.h"
#include "internal/ui/toolkit/testing/headless.h"
#include "tests/fakes/http_fake.h"

namespace qb::imagecache {
namespace {

using namespace std::chrono_literals;
using fakes::HttpFake;
using fakes::Reply;

std::string Body(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

print::Image Picture(int w, int h) {
  print::Image image = *print::Image::New(w, h, {20, 120, 220, 255});
  for (int x = 0; x < w; x += 3) image.Set(x, 0, {250, 10, 10, 255});
  return image;
}

// Pixels no compressor shrinks, so the PNG is as large as the raw image.
print::Image Noise(int w, int h) {
  print::Image image = *print::Image::New(w, h);
  std::uint32_t seed = 12345;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      seed = seed * 1664525u + 1013904223u;
      image.Set(x, y, {static_cast<std::uint8_t>(seed >> 24), static_cast<std::uint8_t>(seed >> 16),
                       static_cast<std::uint8_t>(seed >> 8), 255});
    }
  }
  return image;
}

// A TIFF whose header claims `w` x `h` pixels over one pixel of data.
std::string TiffClaiming(std::uint32_t w, std::uint32_t h) {
  auto bytes = print::testing::tiffOf(Picture(1, 1));
  auto put = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  put(18, w);  // ImageWidth's value
  put(30, h);  // ImageLength's value
  return Body(bytes);
}

Reply Image(const std::string& body) { return {.body = body, .content_type = "image/octet-stream"}; }

// Textures as ids, with what was made and freed.
class RecordingTextures final : public toolkit::TextureStore {
 public:
  qb::Result<toolkit::Texture> Create(const print::Image& image) override {
    created.push_back({image.Width(), image.Height()});
    return toolkit::Texture{++next, image.Width(), image.Height()};
  }
  std::vector<toolkit::Point> created;
  std::vector<std::uint64_t> destroyed;

 protected:
  void Destroy(std::uint64_t id) override { destroyed.push_back(id); }

 private:
  std::uint64_t next = 0;
};

// Counts the downloads running at once and those that have returned.
class CountingClient final : public httpx::Client {
 public:
  qb::Result<httpx::Response> Do(const Context& ctx, const httpx::Request& request) override {
    const int now = ++running;
    int seen = most.load();
    while (now > seen && !most.compare_exchange_weak(seen, now)) {
    }
    auto r = inner->Do(ctx, request);
    --running;
    ++finished;
    return r;
  }
  std::shared_ptr<httpx::Client> inner = httpx::NewClient();
  std::atomic<int> running{0};
  std::atomic<int> most{0};
  std::atomic<int> finished{0};
};

// How long a wait may take before the test gives up: far above what a busy
// machine needs, so that only a fault reaches it.
constexpr auto kPatience = 30s;

class CacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server->On("GET", "/a.png", [this](const auto&) {
      AwaitLeave();
      return Image(Body(*print::encodePNG(Picture(40, 30))));
    });
    server->On("GET", "/b.jpg", [this](const auto&) {
      AwaitLeave();
      return Image(Body(print::testing::jpegOf(Picture(16, 8))));
    });
    server->On("GET", "/c.webp", [this](const auto&) {
      AwaitLeave();
      return Image(Body(print::testing::webpOf(Picture(9, 9))));
    });
    server->On("GET", "/d.tiff", [this](const auto&) {
      AwaitLeave();
      return Image(Body(print::testing::tiffOf(Picture(5, 7))));
    });
  }
  std::unique_ptr<Cache> Make(Options options = {}) {
    if (!options.client) options.client = httpx::NewClient();
    return Cache::NewWithOptions(driver.get(), options);
  }
  std::string Url(const std::string& path) const { return server->BaseUrl() + path; }
  // Draws frames until `done` holds; false when it has not after kPatience.
  bool FramesUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (std::chrono::steady_clock::now() < deadline) {
      NextFrame();
      if (done()) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }
  void NextFrame() { EXPECT_TRUE(driver->Frame([](toolkit::Context&) {})); }
  int Redraws() const { return driver->RedrawRequests(); }
  bool WaitReady(Cache& cache, const std::string& url) {
    return FramesUntil([&] { return cache.Get(url).Ready; });
  }
  std::size_t RequestsFor(const std::string& path) const {
    std::size_t n = 0;
    for (const auto& r : server->Requests()) n += r.path == path;
    return n;
  }

  // While `hold` is set, each image answer waits for a release of `leave`.
  void AwaitLeave() {
    if (hold) leave.acquire();
  }

  std::atomic<bool> hold{false};
  std::counting_semaphore<> leave{0};
  std::unique_ptr<HttpFake> server = HttpFake::Start();
  RecordingTextures textures;
  // The window's stand-in; the test draws its frames.
  std::unique_ptr<toolkit::testing::Headless> driver = [this] {
    auto d = toolkit::testing::Headless::New({});
    d->SetTextures(&textures);
    return d;
  }();
};

TEST_F(CacheTest, EachFormatIsFetchedOnceAndAsksForOneRedraw) {
  auto cache = Make();
  EXPECT_FALSE(cache->Get("").Ready);
  EXPECT_EQ(cache->Len(), 0u);
  const struct {
    const char* path;
    toolkit::Point size;
  } images[] = {{"/a.png", {40, 30}}, {"/b.jpg", {16, 8}}, {"/c.webp", {9, 9}}, {"/d.tiff", {5, 7}}};
  // Each download is held until the image has answered not ready twice.
  hold = true;
  for (const auto& image : images) {
    SCOPED_TRACE(image.path);
    const int redraws = Redraws();
    EXPECT_FALSE(cache->Get(Url(image.path)).Ready);
    EXPECT_FALSE(cache->Get(Url(image.path)).Ready);
    leave.release();
    ASSERT_TRUE(WaitReady(*cache, Url(image.path)));
    const Result r = cache->Get(Url(image.path));
    EXPECT_EQ(r.Size, image.size);
    EXPECT_EQ(r.Op.width, image.size.x);
    EXPECT_NE(r.Op.id, 0u);
    EXPECT_EQ(Redraws(), redraws + 1);
    EXPECT_EQ(RequestsFor(image.path), 1u);
  }
  EXPECT_EQ(cache->Len(), 4u);
  EXPECT_EQ(textures.created.size(), 4u);
}

TEST_F(CacheTest, AFailedUrlIsNeverFetchedAgainUntilEvicted) {
  server->On("GET", "/missing", [](const auto&) { return Reply{.status = 404}; });
  server->On("GET", "/text", [](const auto&) { return Reply{.body = "not an image"}; });
  server->On("GET", "/huge", [](const auto&) { return Image(Body(*print::encodePNG(Noise(1024, 1024)))); });
  server->On("GET", "/claims", [](const auto&) { return Image(TiffClaiming(5000, 4000)); });
  // Answered long after the one short time-out below; cut when the server stops.
  server->On("GET", "/slow", [&](const auto&) { return Reply{.body = "x", .delay = 10 * kPatience}; });
  server->On("GET", "/moved", [](const auto&) { return Reply{.status = 302, .headers = {{"Location", "/missing"}}}; });
  server->On("GET", "/moved-ok", [](const auto&) { return Reply{.status = 301, .headers = {{"Location", "/a.png"}}}; });
  const struct {
    const char* name;
    std::string url;
    std::size_t requests;
    std::chrono::milliseconds timeout = Options{}.timeout;
  } cases[] = {
      {"404", Url("/missing"), 1},
      {"not an image", Url("/text"), 1},
      {"over 2 MiB, cut at the limit", Url("/huge"), 1},
      {"header above 16,777,216 pixels", Url("/claims"), 1},
      {"slower than the time-out", Url("/slow"), 1, 200ms},
      {"redirected to a 404", Url("/moved"), 2},
      {"another scheme", "ftp://127.0.0.1:" + std::to_string(server->Port()) + "/a.png", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto counting = std::make_shared<CountingClient>();
    auto cache = Make({.client = counting, .timeout = c.timeout});
    const std::size_t before = server->Requests().size();
    // A URL of another scheme fails without a download.
    const int downloads = c.requests > 0 ? 1 : 0;
    ASSERT_TRUE(FramesUntil([&] {
      EXPECT_FALSE(cache->Get(c.url).Ready);
      return counting->finished == downloads;
    }));
    // Once failed, later frames do not ask again.
    for (int i = 0; i < 20; ++i) {
      NextFrame();
      EXPECT_FALSE(cache->Get(c.url).Ready);
      std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(counting->finished, downloads);
    EXPECT_EQ(server->Requests().size() - before, c.requests);
    EXPECT_EQ(cache->Len(), 1u);
  }
  // A redirect is followed to its image.
  auto cache = Make();
  EXPECT_TRUE(WaitReady(*cache, Url("/moved-ok")));
  EXPECT_EQ(cache->Get(Url("/moved-ok")).Size, (toolkit::Point{40, 30}));
}

TEST_F(CacheTest, LeastRecentlyUsedGoesFirstAndHitsMoveForward) {
  auto cache = Make({.capacity = 3});
  server->On("GET", "/missing", [](const auto&) { return Reply{.status = 404}; });
  // A failure counts as a finished entry, in the order it finished.
  cache->Get(Url("/missing"));
  ASSERT_TRUE(server->WaitForRequests(1, kPatience));
  for (const char* p : {"/a.png", "/b.jpg"}) ASSERT_TRUE(WaitReady(*cache, Url(p)));
  cache->Get(Url("/missing"));  // now the most recent
  ASSERT_TRUE(WaitReady(*cache, Url("/c.webp")));  // evicts a.png
  EXPECT_EQ(cache->Len(), 3u);
  ASSERT_TRUE(WaitReady(*cache, Url("/d.tiff")));  // evicts b.jpg
  EXPECT_EQ(RequestsFor("/missing"), 1u);
  ASSERT_TRUE(WaitReady(*cache, Url("/a.png")));  // evicts the failure
  EXPECT_EQ(RequestsFor("/a.png"), 2u);
  // Evicted textures are freed at the next frame start: a.png's and b.jpg's.
  NextFrame();
  EXPECT_EQ(textures.destroyed.size(), 2u);
  cache->Get(Url("/missing"));
  ASSERT_TRUE(server->WaitForRequests(RequestsFor("/a.png") + RequestsFor("/b.jpg") + RequestsFor("/c.webp") +
                                          RequestsFor("/d.tiff") + 2,
                                      kPatience));
  EXPECT_EQ(RequestsFor("/missing"), 2u);
}

TEST_F(CacheTest, AtMostFourDownloadsRunAtOnce) {
  auto counting = std::make_shared<CountingClient>();
  for (int i = 0; i < 10; ++i) {
    server->On("GET", "/slow" + std::to_string(i), [](const auto&) {
      return Reply{.body = Body(*print::encodePNG(Picture(2, 2))), .delay = 200ms};
    });
  }
  auto cache = Make({.client = counting});
  for (int i = 0; i < 10; ++i) cache->Get(Url("/slow" + std::to_string(i)));
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(WaitReady(*cache, Url("/slow" + std::to_string(i))));
  EXPECT_EQ(counting->most.load(), 4);
  EXPECT_EQ(server->Requests().size(), 10u);
}

TEST_F(CacheTest, LargeImagesAreKeptAt256PixelsAndUploadedFourPerFrame) {
  for (int i = 0; i < 6; ++i) {
    server->On("GET", "/big" + std::to_string(i), [](const auto&) { return Image(Body(*print::encodePNG(Picture(1000, 500)))); });
  }
  auto cache = Make();
  for (int i = 0; i < 6; ++i) cache->Get(Url("/big" + std::to_string(i)));
  // Wait until all six are decoded: six redraws, with no Get in between.
  ASSERT_TRUE(FramesUntil([&] { return Redraws() >= 6; }));
  ASSERT_EQ(Redraws(), 6);
  NextFrame();
  int ready = 0;
  for (int i = 0; i < 6; ++i) ready += cache->Get(Url("/big" + std::to_string(i))).Ready;
  EXPECT_EQ(ready, 4);
  EXPECT_GT(Redraws(), 6);  // the two left ask for another frame
  NextFrame();
  for (int i = 0; i < 6; ++i) {
    const Result r = cache->Get(Url("/big" + std::to_string(i)));
    EXPECT_TRUE(r.Ready);
    EXPECT_EQ(r.Size, (toolkit::Point{256, 128}));
  }
  for (toolkit::Point p : textures.created) EXPECT_EQ(p, (toolkit::Point{256, 128}));
}

// Four large pictures downloading at once: the decodes never hold more than the
// budget between them, and each still becomes a 256 px thumbnail. A PNG too
// large to decode whole within the budget is refused.
TEST_F(CacheTest, LargePicturesDecodeWithinTheBudget) {
  const struct {
    const char* path;
    std::string body;
    toolkit::Point size;
  } pictures[] = {
      {"/16mp.jpg", Body(print::testing::jpegOf(Picture(4096, 4096))), {256, 256}},
      {"/wide.jpg", Body(print::testing::jpegOf(Picture(5792, 2896))), {256, 128}},
      {"/16mp.webp", Body(print::testing::webpOf(Picture(4096, 4096))), {256, 256}},
      {"/8mp.png", Body(*print::encodePNG(Picture(2800, 2800))), {256, 256}},
  };
  for (const auto& p : pictures) {
    ASSERT_LE(p.body.size(), Cache::kMaxBytes) << p.path;
    server->On("GET", p.path, [&](const auto&) { return Image(p.body); });
  }
  const std::string png16 = Body(*print::encodePNG(Picture(4096, 4096)));
  server->On("GET", "/16mp.png", [&](const auto&) { return Image(png16); });
  auto cache = Make();
  for (const auto& p : pictures) cache->Get(Url(p.path));
  for (const auto& p : pictures) {
    SCOPED_TRACE(p.path);
    ASSERT_TRUE(WaitReady(*cache, Url(p.path)));
    EXPECT_EQ(cache->Get(Url(p.path)).Size, p.size);
  }
  EXPECT_GT(cache->PeakDecodeBytes(), 0u);
  EXPECT_LE(cache->PeakDecodeBytes(), Cache::kDecodeBytes);

  const std::size_t before = server->Requests().size();
  for (int i = 0; i < 100 && server->Requests().size() == before; ++i) {
    cache->Get(Url("/16mp.png"));
    std::this_thread::sleep_for(10ms);
  }
  std::this_thread::sleep_for(100ms);
  NextFrame();
  EXPECT_FALSE(cache->Get(Url("/16mp.png")).Ready);
  EXPECT_LE(cache->PeakDecodeBytes(), Cache::kDecodeBytes);
}

TEST_F(CacheTest, ACapacityBelowOneKeepsOneImage) {
  auto cache = Cache::NewWithCapacity(driver.get(), 0);
  ASSERT_TRUE(WaitReady(*cache, Url("/a.png")));
  EXPECT_TRUE(cache->Get(Url("/a.png")).Ready);
  EXPECT_EQ(RequestsFor("/a.png"), 1u);
}

TEST_F(CacheTest, DestroyingTheCacheCancelsRunningDownloads) {
  for (int i = 0; i < 8; ++i) {
    server->On("GET", "/stuck" + std::to_string(i), [](const auto&) { return Reply{.body = "x", .delay = 10s}; });
  }
  auto cache = Make();
  for (int i = 0; i < 8; ++i) cache->Get(Url("/stuck" + std::to_string(i)));
  ASSERT_TRUE(server->WaitForRequests(4, kPatience));
  const auto start = std::chrono::steady_clock::now();
  cache.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
  EXPECT_EQ(Redraws(), 0);
}

}  // namespace
}  // namespace qb::imagecache
