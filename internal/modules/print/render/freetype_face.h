#pragma once

// What a face is made of, shared by the face and the font set that makes it.
// Kept out of face.h so that FreeType's headers stay out of the callers.

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "internal/modules/print/render/face.h"
#include "internal/modules/print/render/gpos_kerning.h"

namespace qb::print {

// One FreeType library for all faces of a renderer. FreeType allows faces of
// one library to be used from several threads, one face per thread, as long
// as making and releasing faces is serialised.
//
// A face that is done with goes back to the library, to be sized anew for
// the next face of its font: opening a face parses the font, which costs
// more than the text of a label's line that is measured with it. Each of
// those faces is with one Face at a time.
struct FreeTypeLibrary {
  FT_Library library = nullptr;
  std::mutex mutex;
  // By font (Font's value); guarded by the mutex.
  std::array<std::vector<FT_Face>, 3> idle;

  ~FreeTypeLibrary() {
    for (const std::vector<FT_Face>& faces : idle) {
      for (FT_Face face : faces) FT_Done_Face(face);
    }
    if (library != nullptr) FT_Done_FreeType(library);
  }

  // Keeps the face for its font; the caller holds the mutex.
  void GiveBack(std::size_t font, FT_Face face) noexcept {
    try {
      idle[font].push_back(face);
    } catch (const std::bad_alloc&) {
      FT_Done_Face(face);
    }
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

  Impl(std::shared_ptr<FreeTypeLibrary> library, std::size_t font, FT_Face face, const PairKerning& kerning)
      : library(std::move(library)), font(font), face(face), kerning(&kerning) {}
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;
  ~Impl() {
    std::lock_guard lock(library->mutex);
    library->GiveBack(font, face);
  }

  const Glyph& GlyphOf(char32_t c);
  const Bitmap& BitmapOf(FT_UInt index);
  // The pair kerning between two glyphs, 26.6 in whole pixels.
  std::int32_t KerningOf(FT_UInt left, FT_UInt right);

  std::shared_ptr<FreeTypeLibrary> library;
  std::size_t font;
  FT_Face face;
  const PairKerning* kerning;
  int line_height = 0;
  int ascent = 0;
  std::unordered_map<char32_t, Glyph> glyphs;
  // The glyphs of ASCII characters once looked up, most of a receipt's
  // text, without hashing; they point into `glyphs`, whose nodes stay put.
  std::array<const Glyph*, 128> ascii{};
  std::unordered_map<FT_UInt, Bitmap> bitmaps;
  // By left glyph × 65536 + right glyph: measuring asks for the same pairs
  // over and over as it wraps lines.
  std::unordered_map<std::uint32_t, std::int32_t> kerning_pixels;
};

}  // namespace qb::print
