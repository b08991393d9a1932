#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "internal/base/context.h"
#include "internal/clock/task_pool.h"
#include "internal/ui/imagecache/decode_budget.h"
#include "internal/modules/print/render/image.h"
#include "internal/ui/toolkit/geometry.h"
#include "internal/ui/toolkit/texture.h"
#include "internal/ui/toolkit/window/window_host.h"

namespace qb::httpx {
class Client;
}

// Product thumbnails: downloaded and decoded in the background, kept in
// memory in least-recently-used order, uploaded as textures on the UI thread.
namespace qb::imagecache {

// What Get answers: the image to draw and its size in pixels once Ready.
struct Result {
  toolkit::Texture Op{};
  toolkit::Point Size{};
  bool Ready = false;
};

struct Options {
  // Finished entries (images and failures) kept; below 1 counts as 1.
  int capacity = 256;
  std::shared_ptr<httpx::Client> client{};  // none: a client of the cache's own
  std::chrono::milliseconds timeout{std::chrono::seconds(10)};
  std::size_t downloads = 4;        // at once; the others wait their turn
  std::size_t uploadsPerFrame = 4;  // textures made per frame
};

// At most `capacity` finished entries; each URL is downloaded once (a failed
// one is not asked for again until it has been evicted). Only http and https
// URLs are fetched, at most 2,097,152 bytes of each; PNG, JPEG, WebP and TIFF
// images up to 16,777,216 pixels are decoded and kept at most 256 px on their
// longer side, so 256 entries hold at most 64 MiB. Decodes in flight hold at
// most 64 MiB between them, however many downloads finish at once: JPEG and
// WebP pictures are decoded at reduced size, PNG and TIFF ones whole (twice
// their RGBA size, with the decoder's buffer), so those above 8,388,608
// pixels are refused. Get and Len run on the UI thread; downloads run on the
// cache's own pool and are cancelled and waited for when the cache goes.
class Cache {
 public:
  static std::unique_ptr<Cache> New(toolkit::WindowHost* window);
  static std::unique_ptr<Cache> NewWithCapacity(toolkit::WindowHost* window, int capacity);
  static std::unique_ptr<Cache> NewWithOptions(toolkit::WindowHost* window, Options options);
  ~Cache();
  Cache(const Cache&) = delete;
  Cache& operator=(const Cache&) = delete;

  // Never waits for the network: a URL not seen yet starts its download and
  // answers not ready. A decoded image becomes a texture here, within the
  // frame's budget; until then it answers not ready and asks for a frame.
  Result Get(std::string_view url);
  // Entries, those still loading included.
  std::size_t Len() const;

  // The most bytes decodes have held at once so far.
  std::size_t PeakDecodeBytes() const;

  static constexpr std::size_t kMaxBytes = 2'097'152;
  static constexpr std::int64_t kMaxPixels = 16'777'216;
  static constexpr int kMaxSide = 256;
  static constexpr std::size_t kDecodeBytes = 64 * 1024 * 1024;

 private:
  struct entry {
    std::string url;
    toolkit::Texture op{};
    toolkit::Point size{};
    bool ready = false;
    bool loading = false;
    bool failed = false;
    std::optional<print::Image> decoded{};  // waiting for its texture
    std::optional<std::list<entry*>::iterator> el{};
  };

  Cache(toolkit::WindowHost* window, Options options);
  void fetch(const std::string& url);
  void store(const std::string& url, print::Image image);
  void markFailed(const std::string& url);
  void evictLocked();
  void uploadLocked(entry& e);
  void toFrontLocked(entry& e);

  // Looks URLs up without copying them into a string.
  struct UrlHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view url) const { return std::hash<std::string_view>{}(url); }
  };

  mutable std::mutex mu;
  std::unordered_map<std::string, std::unique_ptr<entry>, UrlHash, std::equal_to<>> entries;  // guarded by mu
  std::list<entry*> recency;                                        // guarded by mu
  const std::size_t capacity;
  toolkit::WindowHost* const window;
  const std::shared_ptr<httpx::Client> client;
  const std::chrono::milliseconds timeout;
  const std::size_t uploadsPerFrame;
  // UI thread only: the frame the budget counts for and what it has used.
  std::uint64_t budgetFrame = UINT64_MAX;
  std::size_t uploads = 0;
  // Every download runs under it; the destructor cancels it.
  const std::pair<Context, CancelFunc> root;
  DecodeBudget decodes;
  clock::TaskPool pool;
};

}  // namespace qb::imagecache
