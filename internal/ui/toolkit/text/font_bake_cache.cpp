/*
 * Keeps finished atlases in a multimap under a hash of what they were baked from, so one mutex
 * guards every lookup and insertion. A registry calls Find first and, on a miss, bakes without
 * holding the lock and hands the result to Keep. Entries are not removed here, so the cache's
 * share keeps each atlas alive.
 */
#include "internal/ui/toolkit/text/font_bake_cache.h"

#include <algorithm>
#include <functional>

namespace qb::toolkit {

std::size_t FontBakeCache::Hash(const FontFaces& faces, std::span<const FontKey> keys, const Chars& chars) {
  // Faces count by address, not content: two equal FontFaces objects get separate entries.
  std::size_t hash = std::hash<Chars>{}(chars) ^ std::hash<const FontFaces*>{}(&faces);
  for (FontKey key : keys) {
    std::size_t k = (static_cast<std::size_t>(key.stack) << 40) ^ (static_cast<std::size_t>(key.weight) << 20) ^
                    static_cast<std::size_t>(key.px);
    // Multiplying before mixing in a key makes the hash depend on the order of the fonts.
    hash = hash * 1099511628211u ^ k;
  }
  return hash;
}

std::shared_ptr<FontBake> FontBakeCache::Find(const FontFaces& faces, std::span<const FontKey> keys,
                                              const Chars& chars) const {
  const std::size_t hash = Hash(faces, keys, chars);
  std::lock_guard lock(mutex_);
  auto [first, last] = entries_.equal_range(hash);
  for (auto it = first; it != last; ++it) {
    const Entry& e = it->second;
    if (e.faces == &faces && std::ranges::equal(e.keys, keys) && e.chars == chars) return e.bake;
  }
  return nullptr;
}

void FontBakeCache::Keep(const FontFaces& faces, std::span<const FontKey> keys, const Chars& chars,
                         std::shared_ptr<FontBake> bake) {
  const std::size_t hash = Hash(faces, keys, chars);
  std::lock_guard lock(mutex_);
  // Another registry may have baked the same atlas meanwhile.
  auto [first, last] = entries_.equal_range(hash);
  for (auto it = first; it != last; ++it) {
    const Entry& e = it->second;
    // The first bake stays; the caller goes on with its own copy.
    if (e.faces == &faces && std::ranges::equal(e.keys, keys) && e.chars == chars) return;
  }
  entries_.emplace(hash, Entry{&faces, {keys.begin(), keys.end()}, chars, std::move(bake)});
}

}  // namespace qb::toolkit
