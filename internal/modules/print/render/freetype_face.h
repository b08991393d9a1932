#pragma once

// What a face is made of, shared by the face and the font set that makes it.
// Kept out of face.h so that FreeType's headers stay out of the callers.

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "internal/modules/print/render/face.h"
#include "internal/modules/print/render/gpos_kerning.h"

namespace qb::print {

// One FreeType library for all faces of a renderer. FreeType allows faces of
// one library to be used from several threads, one face per thread, as long
// as making and releasing faces is serialised.
struct FreeTypeLibrary {
  FT_Library library = nullptr;
  std::mutex mutex;

  ~FreeTypeLibrary() {
    if (library != nullptr) FT_Done_FreeType(library);
  }
};

// The text of a FreeType error code.
std::string freeTypeError(FT_Error error);

struct Face::Impl {
  struct Glyph {
    FT_UInt index = 0;
    GlyphAdvance advance;
  };
  struct Bitmap {
    int left = 0;
    int top = 0;
    int width = 0;
    int rows = 0;
    std::vector<std::uint8_t> coverage;
  };

  Impl(std::shared_ptr<FreeTypeLibrary> library, FT_Face face, const PairKerning& kerning)
      : library(std::move(library)), face(face), kerning(&kerning) {}
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;
  ~Impl() {
    std::lock_guard lock(library->mutex);
    FT_Done_Face(face);
  }

  const Glyph& GlyphOf(char32_t c);
  const Bitmap& BitmapOf(FT_UInt index);

  std::shared_ptr<FreeTypeLibrary> library;
  FT_Face face;
  const PairKerning* kerning;
  int line_height = 0;
  int ascent = 0;
  std::unordered_map<char32_t, Glyph> glyphs;
  std::unordered_map<FT_UInt, Bitmap> bitmaps;
};

}  // namespace qb::print
