#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "internal/base/error.h"

namespace qb::print {
class Image;
}

namespace qb::toolkit {

// An image uploaded for drawing. A plain handle: the store that made it frees it.
struct Texture {
  std::uint64_t id = 0;
  int width = 0;
  int height = 0;

  explicit operator bool() const { return id != 0; }
};

// Where images become textures. Textures are made on the UI thread; a
// release may come from any thread and is carried out at the next frame
// start, when no draw list refers to the texture any more.
class TextureStore {
 public:
  virtual ~TextureStore() = default;

  // UI thread only.
  [[nodiscard]] virtual Result<Texture> Create(const print::Image& image) = 0;

  // Any thread.
  void Release(Texture texture);

  // UI thread, at frame start: frees what was released.
  void FreeReleased();

 protected:
  virtual void Destroy(std::uint64_t id) = 0;

 private:
  std::mutex mu_;
  std::vector<std::uint64_t> released_;  // guarded by mu_
};

}  // namespace qb::toolkit
