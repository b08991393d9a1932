/*
 * Opens the three print fonts through one shared FreeType library and makes sized faces from them.
 * Parse opens each font once, which catches a broken one early and leaves a first face idle;
 * OpenFace takes an idle face or opens another, sizes it and wraps it in a Face, whose end puts it
 * back. Faces share ownership of the library but only point at the set's kerning, so the set has
 * to outlive their kerning lookups.
 */
#include "internal/modules/print/render/font_set.h"

#include <fmt/format.h>

#include <cmath>

#include "internal/modules/print/render/bounds.h"
#include "internal/modules/print/render/freetype_face.h"

namespace qb::print {
namespace {

constexpr std::int64_t kMaxPixelsPerEm = 4096;

// A memory face with its Unicode character map selected; the caller holds the
// library's mutex.
[[nodiscard]] Result<FT_Face> openMemoryFace(FT_Library library, std::span<const std::byte> data) {
  // FreeType reads the bytes in place, so `data` has to stay alive as long as the face does.
  FT_Face face = nullptr;
  if (FT_Error error = FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(data.data()),
                                          static_cast<FT_Long>(data.size()), 0, &face);
      error != 0) {
    return Fail(freeTypeError(error));
  }
  if (!FT_IS_SCALABLE(face) || FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0) {
    FT_Done_Face(face);
    return Fail("not a scalable font with a Unicode character map");
  }
  return face;
}

}  // namespace

FontSet::FontSet(std::shared_ptr<FreeTypeLibrary> library, std::array<Parsed, 3> fonts)
    : library_(std::move(library)), fonts_(std::move(fonts)) {}

FontSet::~FontSet() = default;

Result<std::unique_ptr<FontSet>> FontSet::Parse(const FontFiles& files) {
  auto library = std::make_shared<FreeTypeLibrary>();
  if (FT_Error error = FT_Init_FreeType(&library->library); error != 0) {
    // A null handle keeps the destructor from shutting down a library that never started.
    library->library = nullptr;
    return Fail(fmt::format("start FreeType: {}", freeTypeError(error)));
  }
  // Ordered by Font's values: the index is cast to Font and names the idle slot.
  const std::array<std::span<const std::byte>, 3> data{files.interRegular, files.interBold,
                                                      files.notoSans};
  std::array<Parsed, 3> fonts;
  for (std::size_t i = 0; i < data.size(); ++i) {
    const Font font = static_cast<Font>(i);
    Result<FT_Face> face = openMemoryFace(library->library, data[i]);
    if (!face) return FailWrap(face.error(), fmt::format("parse {}", fontName(font)));
    // No lock is taken, as the library has not left this function yet. Once idle, the face is
    // released by the library if a later font fails.
    library->GiveBack(i, *face);
    fonts[i] = {data[i], PairKerning(data[i])};
  }
  return std::unique_ptr<FontSet>(new FontSet(std::move(library), std::move(fonts)));
}

Result<Face> FontSet::OpenFace(Font font, double points, int dpi) const {
  if (Status resolution = checkResolution(dpi); !resolution) {
    return std::unexpected(resolution.error());
  }
  const double pixels_per_em = points * dpi / 72.0;
  // Half of 1/64 still rounds up to 1 below, so the requested size is never 0.
  if (!std::isfinite(pixels_per_em) || pixels_per_em * 64 < 0.5 ||
      pixels_per_em > kMaxPixelsPerEm) {
    return Fail(fmt::format("font size {} pt at {} dpi is outside 1/64 to {} pixels per em",
                            points, dpi, kMaxPixelsPerEm));
  }
  const auto slot = static_cast<std::size_t>(font);
  const Parsed& parsed = fonts_[slot];
  FT_Face face = nullptr;
  {
    std::lock_guard lock(library_->mutex);
    if (std::vector<FT_Face>& idle = library_->idle[slot]; !idle.empty()) {
      face = idle.back();
      idle.pop_back();
    } else {
      Result<FT_Face> opened = openMemoryFace(library_->library, parsed.data);
      if (!opened) return FailWrap(opened.error(), fmt::format("open {}", fontName(font)));
      face = *opened;
    }
  }
  // The Impl owns the face from here, so a failed size request still hands it back. Its destructor
  // takes the mutex, which is why the lock above has ended.
  auto impl = std::make_unique<Face::Impl>(library_, slot, face, parsed.kerning);

  // 10 pt at 203 dpi is 28.194 pixels, or 1804.4 rounded to 1804 in 26.6.
  const auto fixed = static_cast<FT_Long>(std::llround(pixels_per_em * 64));
  FT_Size_RequestRec request{FT_SIZE_REQUEST_TYPE_NOMINAL, fixed, fixed, 0, 0};
  if (FT_Error error = FT_Request_Size(face, &request); error != 0) {
    return Fail(fmt::format("size {}: {}", fontName(font), freeTypeError(error)));
  }
  // Read after the request, since a reused face carries its previous size until then.
  const FT_Fixed y_scale = face->size->metrics.y_scale;
  impl->line_height = static_cast<int>(ceilPixels(FT_MulFix(face->height, y_scale)));
  impl->ascent = static_cast<int>(ceilPixels(FT_MulFix(face->ascender, y_scale)));
  return Face(std::move(impl));
}

}  // namespace qb::print
