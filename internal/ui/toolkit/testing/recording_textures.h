#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "internal/base/error.h"
#include "internal/modules/print/render/image.h"
#include "internal/ui/toolkit/texture.h"

namespace qb::toolkit::testing {

// Keeps every image made a texture, by the texture's ID, and the IDs
// freed; for tests that check what a screen uploads and lets go.
class RecordingTextures final : public TextureStore {
 public:
  Result<Texture> Create(const print::Image& image) override {
    if (refusals > 0) {
      --refusals;
      return Fail("texture refused");
    }
    images.emplace(++last, image);
    return Texture{.id = last, .width = image.Width(), .height = image.Height()};
  }

  std::map<std::uint64_t, print::Image> images;
  std::vector<std::uint64_t> destroyed;
  std::uint64_t last = 0;
  int refusals = 0;  // how many of the next uploads fail

 protected:
  void Destroy(std::uint64_t id) override { destroyed.push_back(id); }
};

}  // namespace qb::toolkit::testing
