#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "internal/base/error.h"

namespace qb::toolkit {
struct FontFaces;
}

namespace qb::shell {

// One font file of the theme under the name its parse error gives.
struct NamedFace {
  std::string name;  // "Public Sans Medium"
  std::span<const std::byte> data;
};

// The theme's font files within the kit's faces, in the theme's order:
// Public Sans Regular to Bold, Schibsted Grotesk Regular to ExtraBold,
// JetBrains Mono Regular to Bold, then Noto Sans, Noto Sans Symbols,
// Symbols 2 and Math. There is no emoji face: this build's characters stop
// at U+FFFF, below every emoji of the faces Debian has.
std::vector<NamedFace> ThemeFaceFiles(const toolkit::FontFaces& faces);

// Parses every file with FreeType as a font collection (a single font is a
// collection of one) and returns how many faces they hold; the first file
// that fails gives "parse <name> font: <cause>".
[[nodiscard]] Result<std::size_t> ParseFaceFiles(std::span<const NamedFace> files);

}  // namespace qb::shell
