#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "internal/base/error.h"
#include "internal/ui/toolkit/font_key.h"

struct ImFont;
struct ImFontAtlas;

namespace qb::toolkit {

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
// in for this frame and the registry rebakes before the next.
struct FontUse {
  ImFont* font = nullptr;
  bool exact = false;
};

// Bakes fonts on demand into one atlas with the FreeType builder. A frame
// only notes what it lacks; the atlas is rebuilt between frames (never inside
// one) and the frame that noted the lack asks for one more.
class FontRegistry {
 public:
  explicit FontRegistry(const FontFaces& faces);
  ~FontRegistry();
  FontRegistry(const FontRegistry&) = delete;
  FontRegistry& operator=(const FontRegistry&) = delete;

  // Between frames: rebuilds the atlas when a font or character is missing.
  // True when it did (the texture must then be uploaded again). Fails when
  // the builder fails, which leaves no font baked.
  [[nodiscard]] Result<bool> Rebuild();
  // Whether a frame noted something missing since the last rebuild.
  bool Pending() const { return pending_; }

  // Fonts and characters to bake at the next rebuild besides what frames
  // ask for, so that the first frames that show them find them baked.
  void Preload(std::span<const FontKey> keys, std::span<const CharRange> characters);

  // For a label of this frame; characters above U+FFFF must already have
  // been replaced.
  FontUse Use(FontKey key, std::string_view text);

  ImFontAtlas* Atlas() { return atlas_.get(); }
  std::size_t BakedCount() const { return baked_.size(); }
  // Atlas builds so far.
  int Rebuilds() const { return rebuilds_; }

 private:
  struct Baked {
    FontKey key{};
    ImFont* font;
  };
  const Face* PrimaryFor(FontKey key) const;
  const Face* ArrowsFor(FontKey key) const;
  ImFont* Nearest(FontKey key) const;
  void Want(FontKey key);

  const FontFaces& faces_;
  std::unique_ptr<ImFontAtlas> atlas_;
  std::vector<Baked> baked_;
  std::vector<FontKey> wanted_;
  std::bitset<0x10000> chars_;     // characters every font is baked with
  std::vector<std::uint16_t> ranges_;  // the atlas keeps pointers into it
  std::vector<std::uint16_t> arrowRanges_;  // the arrows among them
  bool pending_ = true;
  int rebuilds_ = 0;
};

}  // namespace qb::toolkit
