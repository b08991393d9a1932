/*
 * Queues released texture ids under a lock, then swaps the list out so that destroying them does
 * not hold up other threads' releases.
 */
#include "internal/ui/toolkit/texture.h"

namespace qb::toolkit {

void TextureStore::Release(Texture texture) {
  if (!texture) return;
  std::lock_guard lock(mu_);
  released_.push_back(texture.id);
}

void TextureStore::FreeReleased() {
  std::vector<std::uint64_t> ids;
  {
    std::lock_guard lock(mu_);
    ids.swap(released_);
  }
  for (std::uint64_t id : ids) Destroy(id);
}

}  // namespace qb::toolkit
