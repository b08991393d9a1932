/*
 * Turns image URLs into textures in two stages: pool workers download and decode, then Get makes
 * the texture. Get inserts a loading entry and submits fetch, which ends in store or markFailed;
 * both give the entry its place in the recency list and evict from the back. Entries and list are
 * shared between threads under mu, which the methods ending in Locked expect to be held. store
 * asks for a redraw, so that a later Get can upload the decoded image.
 */
#include "internal/ui/imagecache/cache.h"

#include <algorithm>
#include <span>
#include <vector>

#include "internal/base/text.h"
#include "internal/httpx/client.h"
#include "internal/ui/imagecache/thumbnail_decode.h"

namespace qb::imagecache {
namespace {

// Ends a download once it has read as much as the cache keeps.
const Error ErrEnoughRead = Error::Sentinel("image body read up to its limit");

// Downloads waiting for a worker; far more than a screen of thumbnails.
constexpr std::size_t kWaitingDownloads = 4096;

bool FetchableScheme(std::string_view url) {
  auto starts = [&](std::string_view scheme) { return AsciiEqualFold(url.substr(0, scheme.size()), scheme); };
  return starts("http://") || starts("https://");
}

}  // namespace

std::unique_ptr<Cache> Cache::New(toolkit::WindowHost* window) { return NewWithCapacity(window, 256); }

std::unique_ptr<Cache> Cache::NewWithCapacity(toolkit::WindowHost* window, int capacity) {
  return NewWithOptions(window, {.capacity = capacity});
}

std::unique_ptr<Cache> Cache::NewWithOptions(toolkit::WindowHost* window, Options options) {
  return std::unique_ptr<Cache>(new Cache(window, std::move(options)));
}

Cache::Cache(toolkit::WindowHost* window, Options options)
    : capacity(static_cast<std::size_t>(std::max(options.capacity, 1))),
      window(window),
      client(options.client ? options.client : httpx::NewClient()),
      timeout(options.timeout),
      uploadsPerFrame(options.uploadsPerFrame),
      root(WithCancel(Context::Background())),
      decodes(kDecodeBytes),
      pool(options.downloads, kWaitingDownloads) {}

Cache::~Cache() {
  // Cancelling comes first, so that Stop need not wait out running downloads or waits for decode
  // budget. After Stop no worker touches entries, so the loop below takes no lock.
  root.second();
  pool.Stop();
  if (window == nullptr) return;
  for (auto& [url, e] : entries) window->Textures().Release(e->op);
}

std::size_t Cache::PeakDecodeBytes() const { return decodes.Peak(); }

std::size_t Cache::Len() const {
  std::lock_guard lock(mu);
  return entries.size();
}

Result Cache::Get(std::string_view url) {
  if (url.empty()) return {};
  std::optional<Result> hit;
  bool waiting = false;  // decoded, without its texture yet
  {
    std::lock_guard lock(mu);
    if (auto it = entries.find(url); it != entries.end()) {
      entry& e = *it->second;
      if (e.el) recency.splice(recency.begin(), recency, *e.el);
      if (e.decoded) uploadLocked(e);
      // Read after the upload, which clears decoded when the frame's budget had room; if it is
      // still set, another frame is needed.
      waiting = e.decoded.has_value();
      hit = Result{e.op, e.size, e.ready};
    } else {
      // Inserted before the download is submitted, so a second Get for the same URL finds it and
      // starts nothing.
      auto e = std::make_unique<entry>();
      e->url = url;
      e->loading = true;
      entries.emplace(e->url, std::move(e));
    }
  }
  if (hit) {
    if (waiting && window != nullptr) window->RequestRedraw();
    return *hit;
  }
  std::string key(url);
  // When the pool takes no more, the entry goes, so that a later Get tries again.
  if (!pool.Submit([this, key] { fetch(key); })) {
    std::lock_guard lock(mu);
    entries.erase(key);
  }
  return {};
}

// Makes at most uploadsPerFrame textures per frame number: with a budget of 4 and six decoded
// images, four are uploaded now and two keep their pixels for a later frame.
void Cache::uploadLocked(entry& e) {
  if (window == nullptr) return;
  const std::uint64_t frame = window->Frames();
  if (frame != budgetFrame) {
    budgetFrame = frame;
    uploads = 0;
  }
  if (uploads >= uploadsPerFrame) return;
  ++uploads;
  auto texture = window->Textures().Create(*e.decoded);
  // Cleared even when no texture was made, so a refused picture is not tried again on each Get.
  e.decoded.reset();
  if (texture) {
    e.op = *texture;
    e.ready = true;
  } else {
    e.failed = true;
  }
}

void Cache::toFrontLocked(entry& e) {
  if (e.el) {
    recency.splice(recency.begin(), recency, *e.el);
  } else {
    recency.push_front(&e);
    e.el = recency.begin();
  }
}

void Cache::fetch(const std::string& url) {
  if (!FetchableScheme(url)) return markFailed(url);
  std::vector<std::uint8_t> body;
  httpx::Request request{.url = url, .timeout = timeout, .follow_redirects = true};
  request.on_body = [&](std::string_view chunk) -> Status {
    // body never grows past kMaxBytes, so the subtraction cannot wrap. With 100 bytes of room, a
    // 300-byte chunk adds 100 and ends the download.
    const std::size_t room = kMaxBytes - body.size();
    body.insert(body.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(std::min(room, chunk.size())));
    if (chunk.size() >= room) return Fail(ErrEnoughRead);
    return {};
  };
  auto response = client->Do(root.first, request);
  // A body cut at the limit is decoded as far as it was read.
  if (!response && !Is(response.error(), ErrEnoughRead)) return markFailed(url);
  if (response && response->status != 200) return markFailed(url);
  auto plan = PlanThumbnail(body, kMaxSide);
  if (!plan) return markFailed(url);
  const print::ImageSize picture = plan->picture;
  // Widened before multiplying, so that two large sides cannot overflow an int; 5000 x 4000 gives
  // 20,000,000 and is refused.
  if (static_cast<std::int64_t>(picture.width) * picture.height > kMaxPixels) return markFailed(url);
  // Waits while other decodes hold the budget; none for a picture that
  // alone needs more than all of it.
  auto reservation = decodes.Reserve(root.first, plan->decodeBytes);
  if (!reservation) return markFailed(url);
  auto image = DecodeThumbnail(body, *plan, kMaxSide);
  if (!image) return markFailed(url);
  store(url, std::move(*image));
}

void Cache::store(const std::string& url, print::Image image) {
  {
    std::lock_guard lock(mu);
    auto it = entries.find(url);
    if (it == entries.end()) {
      auto e = std::make_unique<entry>();
      e->url = url;
      it = entries.emplace(url, std::move(e)).first;
    }
    entry& e = *it->second;
    e.size = {image.Width(), image.Height()};
    e.decoded = std::move(image);
    e.loading = false;
    // Moved to the front before evicting: as capacity is at least 1, the entry just finished is
    // not the one removed.
    toFrontLocked(e);
    evictLocked();
  }
  if (window != nullptr) window->RequestRedraw();
}

// The failed entry stays in the map and takes up a place in the list, so Get finds it and submits
// no new download.
void Cache::markFailed(const std::string& url) {
  std::lock_guard lock(mu);
  auto it = entries.find(url);
  if (it == entries.end()) return;
  entry& e = *it->second;
  e.loading = false;
  e.failed = true;
  if (!e.el) toFrontLocked(e);
  evictLocked();
}

// Entries still loading are not in the list, so they neither count against capacity nor disappear
// while their fetch runs.
void Cache::evictLocked() {
  while (recency.size() > capacity) {
    entry* last = recency.back();
    recency.pop_back();
    if (window != nullptr) window->Textures().Release(last->op);
    entries.erase(last->url);
  }
}

}  // namespace qb::imagecache
