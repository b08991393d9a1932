#pragma once

#include <bitset>
#include <cstddef>
#include <memory>
#include <mutex>
#include <span>
#include <unordered_map>
#include <vector>

#include "internal/ui/toolkit/font_key.h"

namespace qb::toolkit {

struct FontFaces;
struct FontBake;

// Atlases baked before, by what decides an atlas: the faces, the fonts in
// their order and the characters. Registries that bake the same atlases over
// and over (the frame drivers of tests, one for each scene) take the one
// baked before instead of baking it again; what they draw is the same. Only
// for registries whose frames no renderer draws: a renderer gives the atlas
// a texture of its own. Safe from any thread.
class FontBakeCache {
 public:
  using Chars = std::bitset<0x10000>;

  std::shared_ptr<FontBake> Find(const FontFaces& faces, std::span<const FontKey> keys, const Chars& chars) const;
  void Keep(const FontFaces& faces, std::span<const FontKey> keys, const Chars& chars, std::shared_ptr<FontBake> bake);

 private:
  struct Entry {
    const FontFaces* faces = nullptr;
    std::vector<FontKey> keys;
    Chars chars;
    std::shared_ptr<FontBake> bake;
  };
  static std::size_t Hash(const FontFaces& faces, std::span<const FontKey> keys, const Chars& chars);

  mutable std::mutex mutex_;
  std::unordered_multimap<std::size_t, Entry> entries_;
};

}  // namespace qb::toolkit
