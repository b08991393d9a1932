#pragma once

#include <cstdint>

namespace qb::toolkit {
class TextureStore;
}

namespace qb::imagecache {

// What the cache needs of the window it serves.
class Host {
 public:
  virtual ~Host() = default;
  // Any thread: draw another frame soon.
  virtual void RequestRedraw() = 0;
  // UI thread: where decoded images become textures; it must outlive the cache.
  virtual toolkit::TextureStore& Textures() = 0;
  // UI thread: frames drawn so far, for the per-frame upload budget.
  virtual std::uint64_t Frame() const = 0;
};

}  // namespace qb::imagecache
