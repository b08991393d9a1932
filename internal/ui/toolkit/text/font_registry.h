#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "internal/base/error.h"
#include "internal/ui/toolkit/font_key.h"

struct ImFont;
struct ImFontAtlas;

namespace qb::toolkit {

class FontBakeCache;
struct FontBake;

// One face of a stack: TrueType data and the weight it was designed at.
struct Face {
  std::span<const std::byte> data;
  Weight weight = Weight::kNormal;
};

// The faces a registry bakes from: per stack the primary faces (one per
// weight they come in) and, for every stack, the fallback faces merged behind
// them in order.
struct FontFaces {
  std::vector<Face> heading;
  std::vector<Face> body;  // also the default face
  std::vector<Face> mono;
  // Arrows for the body stack, whose faces have none, in its weights;
  // merged before the fallbacks.
  std::vector<Face> bodyArrows;
  std::vector<std::span<const std::byte>> fallbacks;
};

// The kit's embedded faces: Schibsted Grotesk, Public Sans and JetBrains Mono,
// with Noto Sans, Noto Sans Symbols, Symbols 2 and Math behind each; Public
// Sans takes its arrows from Schibsted Grotesk in the same weight.
const FontFaces& EmbeddedFaces();

// The characters first..last (at most U+FFFF).
struct CharRange {
  char16_t first = 0;
  char16_t last = 0;
};

// A font found for a label: exact when it was baked at the size asked for
// with every character of the text; otherwise the nearest baked font stands
// in (a missing character draws as the fallback glyph) until the registry
// has baked what was asked for.
struct FontUse {
  ImFont* font = nullptr;
  bool exact = false;
};

// Where fonts missing after the first bake are baked: between frames on the
// UI thread (frames of tests follow each other predictably), or on a thread
// of their own while frames go on drawing with what exists (the window).
enum class FontBaking : std::uint8_t { kBetweenFrames, kInBackground };

// Bakes fonts on demand into an atlas with the FreeType builder. A frame only
// notes what it lacks; a new atlas is baked with everything asked for so far
// and takes the old one's place between frames (never inside one). The first
// bake always runs between frames, since frames need an atlas to draw with.
//
// With a cache, an atlas baked before with the same fonts and characters is
// taken from it instead of being baked again.
class FontRegistry {
 public:
  explicit FontRegistry(const FontFaces& faces, FontBaking baking = FontBaking::kBetweenFrames,
                        FontBakeCache* cache = nullptr);
  ~FontRegistry();
  FontRegistry(const FontRegistry&) = delete;
  FontRegistry& operator=(const FontRegistry&) = delete;

  // Between frames: puts a finished atlas in place, or starts baking one
  // when a font or character is missing (in the background, `baked` is
  // called from the baking thread when it is done). True when the atlas
  // changed: the texture must be uploaded again, and the ImGui context
  // pointed at Atlas(). Fails when the builder fails, which leaves the
  // fonts that were baked.
  [[nodiscard]] Result<bool> Rebuild(const std::function<void()>& baked = {});
  // Whether something a frame noted missing is not in the atlas yet.
  bool Pending() const { return pending_ || Baking(); }
  // Whether an atlas is being baked in the background.
  bool Baking() const { return next_.valid(); }
  // Waits until a background bake is done (it is put in place by the next
  // Rebuild).
  void AwaitBake() const;

  // Fonts and characters to bake at the next rebuild besides what frames
  // ask for, so that the first frames that show them find them baked.
  void Preload(std::span<const FontKey> keys, std::span<const CharRange> characters);

  // For a label of this frame; characters above U+FFFF must already have
  // been replaced.
  FontUse Use(FontKey key, std::string_view text);

  ImFontAtlas* Atlas();
  std::size_t BakedCount() const;
  // Atlases put in place so far.
  int Rebuilds() const { return rebuilds_; }

 private:
  using Chars = std::bitset<0x10000>;
  static Result<std::shared_ptr<FontBake>> BakeAtlas(const FontFaces& faces, std::vector<FontKey> keys,
                                                     const Chars& chars);
  static Result<std::shared_ptr<FontBake>> BakeOrReuse(const FontFaces& faces, std::vector<FontKey> keys,
                                                       const Chars& chars, FontBakeCache* cache);
  Result<bool> Install(Result<std::shared_ptr<FontBake>> bake);
  ImFont* Nearest(FontKey key) const;
  void Want(FontKey key);

  const FontFaces& faces_;
  const FontBaking baking_;
  FontBakeCache* const cache_;
  std::shared_ptr<FontBake> current_;  // the atlas frames draw with
  std::future<Result<std::shared_ptr<FontBake>>> next_;
  std::vector<FontKey> wanted_;  // asked for, not yet in the current atlas
  Chars chars_;                  // asked for so far; every font gets them all
  bool pending_ = true;          // asked for since the last bake started
  int rebuilds_ = 0;
};

}  // namespace qb::toolkit
